/*
 * Writes an output file whole, tests beforehand whether a file can be read or written, and puts
 * failures into words. Writing and the write test both go through a ReplacingFile: the first keeps
 * it once all bytes are in, the second discards it.
 */
#include "report/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ReplacingFile.h"

namespace Tarvelin {

std::string systemReason(int error) {
    // strerror(0) would describe a success, and a failed call may leave no error number.
    if (error == 0) return "the cause is not known";
    return std::strerror(error);
}

bool writeOutputFile(const std::wstring& fileName, const uint8_t* bytes, size_t size, std::string& reason) {
    ReplacingFile file;
    if (!file.create(fileName)) {
        reason = systemReason(file.error());
        return false;
    }
    // Cleared so that a short write is not explained by an older error.
    errno = 0;
    if (std::fwrite(bytes, 1, size, file.stream()) != size) {
        reason = systemReason(errno);
        return false;
    }
    if (!file.keep()) {
        reason = systemReason(file.error());
        return false;
    }
    return true;
}

bool canReadFile(const std::wstring& fileName, std::string& reason) {
    errno = 0;
    const FileFacts facts = lookAtFile(fileName);
    // Saved at once, before a later call can change errno.
    const int lookError = errno;
    switch (facts.kind) {
        case FileKind::Missing: reason = systemReason(lookError != 0 ? lookError : ENOENT); return false;
        case FileKind::Directory: reason = systemReason(EISDIR); return false;
        case FileKind::Other: reason = "not a regular file (a device, a pipe or a socket)"; return false;
        case FileKind::Regular: break;
    }
    errno = 0;
    if (openFile(fileName, FileAccess::ReadExisting)) return true;
    // EACCES stands in when the failed open left no error number.
    reason = systemReason(errno != 0 ? errno : EACCES);
    return false;
}

bool canWriteFile(const std::wstring& fileName, std::string& reason) {
    // A device or a pipe is written directly; opening one to try could wait for a reader.
    if (lookAtFile(fileName).kind == FileKind::Other) return true;
    ReplacingFile file;
    if (!file.create(fileName)) {
        reason = systemReason(file.error());
        return false;
    }
    file.discard();
    return true;
}

}  // namespace Tarvelin
