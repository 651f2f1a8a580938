// The file system seam on Linux and the other POSIX systems. A wide name becomes the bytes
// the file system knows it by through toUtf8, which gives back unchanged the bytes that were
// not UTF-8 when the name came in.
#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/WideText.h"

namespace Tarvelin {
namespace {

constexpr mode_t NewFileMode = 0666;  // less the umask, as any new file

FileHandle streamOf(int fd, const char* mode) {
    if (fd < 0) return {};
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return FileHandle(file);
}

bool isRegular(const struct stat& facts) { return S_ISREG(facts.st_mode); }

FileHandle openRegularForReading(const std::string& path) {
    // Look before opening: opening a device can do things (a serial port may reset its board),
    // and opening a pipe waits for a writer. The open itself cannot wait either, and what it
    // opened is looked at again in case the name changed meanwhile.
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !isRegular(facts)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    if (::fstat(fd, &facts) != 0 || !isRegular(facts)) {
        ::close(fd);
        return {};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return {};
    }
    return streamOf(fd, "rb");
}

}  // namespace

FileHandle openFile(const std::wstring& name, FileAccess access) {
    const std::string path = toUtf8(name);
    switch (access) {
        case FileAccess::ReadExisting: return openRegularForReading(path);
        case FileAccess::CreateNew:
            return streamOf(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode), "w+b");
        case FileAccess::Overwrite:
            return streamOf(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NewFileMode), "wb");
    }
    return {};
}

bool closeFile(FileHandle file) { return file && std::fclose(file.release()) == 0; }

FileFacts lookAtFile(const std::wstring& name) {
    FileFacts facts;
    facts.realName = name;
    const std::string path = toUtf8(name);
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return facts;
    facts.kind = S_ISREG(target.st_mode)   ? FileKind::Regular
                 : S_ISDIR(target.st_mode) ? FileKind::Directory
                                           : FileKind::Other;
    facts.writable = ::access(path.c_str(), W_OK) == 0;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            facts.realName = fromUtf8(real);
            std::free(real);
        }
    }
    return facts;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    const std::string source = toUtf8(from), target = toUtf8(to);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        // Only the superuser may hand a file to another owner; anyone else keeps the new one.
        [[maybe_unused]] const int owned = ::chown(source.c_str(), old.st_uid, old.st_gid);
        if (::chmod(source.c_str(), old.st_mode & 07777) != 0) return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool removeFile(const std::wstring& name) { return ::unlink(toUtf8(name).c_str()) == 0; }

bool readFileAt(std::FILE* file, uint64_t offset, std::span<uint8_t> out) {
    const int fd = ::fileno(file);
    size_t done = 0;
    while (done < out.size()) {
        if (offset + done > uint64_t(std::numeric_limits<off_t>::max())) return false;
        const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

}  // namespace Tarvelin
