// The file system seam on Windows. Names stay UTF-16 all the way to the wide API, so any name
// the user can type (or that Explorer shows) opens as it is; nothing goes through the ANSI code
// page. A file opened with CreateFileW becomes a stdio stream through its C run-time descriptor.
#include "base/FileSystem.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <vector>

#include "base/windows/FullPath.h"

namespace Tarvelin {
namespace {

// Files are shared for reading, writing and deleting like the C run time's own: an image that
// another program looks at is no reason to fail, and a file being written can still be renamed.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle streamOf(HANDLE handle, int descriptorFlags, const char* mode) {
    if (handle == INVALID_HANDLE_VALUE) return {};
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), descriptorFlags | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return {};
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return FileHandle(file);
}

bool namesDevice(const std::wstring& name) { return windows::namesDevice(windows::fullPathOf(name)); }

FileHandle openRegularForReading(const std::wstring& name) {
    // Look before opening: opening a serial port can reset the board behind it, and a pipe's
    // server may make the reader wait. What was opened is looked at again in case the name
    // changed meanwhile.
    if (namesDevice(name)) return {};
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION facts{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return {};
    }
    return streamOf(handle, _O_RDONLY, "rb");
}

// The file a symbolic link or junction leads to, without the "\\?\" the system puts in front.
std::wstring finalNameOf(const std::wstring& name) {
    HANDLE handle = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return name;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(handle);
    if (length == 0 || length >= buffer.size()) return name;
    std::wstring finalName(buffer.data(), length);
    if (finalName.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + finalName.substr(8);
    if (finalName.rfind(L"\\\\?\\", 0) == 0) return finalName.substr(4);
    return finalName;
}

}  // namespace

FileHandle openFile(const std::wstring& name, FileAccess access) {
    switch (access) {
        case FileAccess::ReadExisting: return openRegularForReading(name);
        case FileAccess::CreateNew:
            return streamOf(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr),
                            _O_RDWR, "w+b");
        case FileAccess::Overwrite:
            return streamOf(CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr),
                            _O_WRONLY, "wb");
    }
    return {};
}

bool closeFile(FileHandle file) { return file && std::fclose(file.release()) == 0; }

FileFacts lookAtFile(const std::wstring& name) {
    FileFacts facts;
    facts.realName = name;
    if (namesDevice(name)) {
        facts.kind = FileKind::Other;
        facts.writable = true;
        return facts;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
    facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
    facts.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) facts.realName = finalNameOf(name);
    return facts;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    // The new file keeps the old one's attributes and security, as the permission bits carry
    // over elsewhere: ReplaceFileW does both on Windows; the attributes are also set beforehand,
    // for file systems (and Wine) where it keeps only the content. Without an old file, or when
    // ReplaceFileW cannot do it, a rename.
    const DWORD old = GetFileAttributesW(to.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        constexpr DWORD Carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if ((old & Carried) != 0) SetFileAttributesW(from.c_str(), old & Carried);
        if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
    }
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const std::wstring& name) { return DeleteFileW(name.c_str()) != 0; }

bool readFileAt(std::FILE* file, uint64_t offset, std::span<uint8_t> out) {
    // A read at an offset of its own; the handle's position is not what the stream relies on.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = offset + done;
        OVERLAPPED place{};
        place.Offset = DWORD(at & 0xFFFFFFFFu);
        place.OffsetHigh = DWORD(at >> 32);
        const size_t left = out.size() - done;
        const DWORD wanted = DWORD(left < (size_t(1) << 30) ? left : size_t(1) << 30);
        DWORD got = 0;
        if (!ReadFile(handle, out.data() + done, wanted, &got, &place) || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace Tarvelin
