// The file system seam on Linux and the other POSIX systems: a wide name becomes the bytes the
// file system knows it by through toUtf8.
#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace

FileHandle openFile(const std::wstring& name, FileAccess access) {
    const std::string path = toUtf8(name);
    switch (access) {
        case FileAccess::ReadExisting: return streamOf(::open(path.c_str(), O_RDONLY | O_CLOEXEC), "rb");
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

}  // namespace Tarvelin
