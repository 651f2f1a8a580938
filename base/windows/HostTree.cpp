// The host tree on Windows, through the wide API on "\\?\" paths: names stay UTF-16 all the
// way, no path is cut at 260 characters however deep the folders go, and nothing the system
// would reinterpret (a device name, a trailing dot) reaches it, as HostNames has changed those.
#include "base/HostTree.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/WideText.h"
#include "base/windows/FullPath.h"

namespace Tarvelin {

// Builds a tree of folders and files below one top folder, which must be new or empty, addressing
// everything by full extended paths. A successful open has to come first: it stores the top's path
// and makes the top node 0. makeFolder adds a node and returns its index, which later calls pass
// as the parent; Parts::pathOf climbs the nodes to turn that index back into a path. writeFile
// fills a file under a passing name and moves it into place once complete. Failures come back as
// false or -1 with a text in reason.
struct HostTree::Parts {
    struct Node {
        Folder parent;
        std::wstring name;
    };
    std::wstring topName;
    std::wstring topPath;  // "\\?\C:\...", no separator at the end
    std::vector<Node> nodes;
    unsigned serial = 0;

    std::wstring pathOf(Folder folder) const {
        std::wstring path;
        for (Folder f = folder; f != Top; f = nodes[size_t(f)].parent) path = L"\\" + nodes[size_t(f)].name + path;
        return topPath + path;
    }
};

namespace {

std::string reasonOf(DWORD error) {
    // The system allocates the text itself and stores its address here, hence the cast of a
    // pointer to a pointer below and the LocalFree afterwards.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Codes the system has no text for still give something readable, such as "error 1234".
    std::wstring message = length > 0 && text ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "Access is
    // denied", which fits into a longer message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return toUtf8(message);
}

// "C:\x" as "\\?\C:\x", "\\server\share\x" as "\\?\UNC\server\share\x".
std::wstring extendedPath(std::wstring full) {
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // This test must come before the next one, since "\\?\" also starts with two backslashes and
    // would be taken for a server's name.
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

FILETIME fileTimeOf(const HostTime& t) {
    // 100 ns units since 1601-01-01.
    constexpr int64_t From1601 = 11644473600LL;
    // The seconds count from 1970, so the shift comes first and keeps earlier dates positive;
    // dates before 1601 do not fit. One second and 250 ns give 116444736010000002, the last 50 ns
    // being dropped.
    const uint64_t units = uint64_t(t.seconds + From1601) * 10000000ULL + t.nanoseconds / 100;
    FILETIME time;
    time.dwLowDateTime = DWORD(units);
    time.dwHighDateTime = DWORD(units >> 32);
    return time;
}

bool isEmptyFolder(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    // A folder that lists not even "." finds no file and is empty. Any other failure counts as not
    // empty, so a folder that cannot be listed is refused.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

}  // namespace

HostTree::HostTree() : parts_(std::make_unique<Parts>()) {}
HostTree::~HostTree() = default;

HostNameRules HostTree::rules() { return HostNameRules::Windows; }

bool HostTree::canOpen(const std::wstring& folder, std::string& reason) {
    const std::wstring full = windows::fullPathOf(folder);
    // Device names must be stopped before extendedPath, which would take the two leading
    // backslashes of "\\.\" for a network share and build a different name.
    if (full.empty() || full.rfind(L"\\\\.\\", 0) == 0) {
        reason = "it names no folder";
        return false;
    }
    const std::wstring path = extendedPath(full);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            reason = "it exists and is not a folder";
            return false;
        }
        if (!isEmptyFolder(path)) {
            reason = "the folder exists and is not empty";
            return false;
        }
        return true;
    }
    const DWORD error = GetLastError();
    // This error means that just the last part is missing. A missing folder further up gives
    // ERROR_PATH_NOT_FOUND and is reported here.
    if (error != ERROR_FILE_NOT_FOUND) {
        reason = reasonOf(error);
        return false;
    }
    // The parent is looked up without making anything: "\\?\C:\a\out" leads to "\\?\C:\a". Whether
    // a folder may be created there shows when open tries.
    const size_t slash = path.find_last_of(L'\\');
    std::wstring above = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    if (!above.empty() && above.back() == L':') above += L'\\';  // a drive's root keeps its separator
    const DWORD parent = GetFileAttributesW(above.c_str());
    if (slash == std::wstring::npos || parent == INVALID_FILE_ATTRIBUTES || !(parent & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = reasonOf(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool HostTree::open(const std::wstring& folder, std::string& reason) {
    const std::wstring full = windows::fullPathOf(folder);
    if (full.empty() || full.rfind(L"\\\\.\\", 0) == 0) {
        reason = "it names no folder";
        return false;
    }
    const std::wstring path = extendedPath(full);
    // Creating first tells a new folder from an old one in one step; a folder just made skips the
    // checks below.
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            reason = reasonOf(error);
            return false;
        }
        // The same error comes back when a file has the name, so the kind is checked before the
        // contents.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            reason = "it exists and is not a folder";
            return false;
        }
        if (!isEmptyFolder(path)) {
            reason = "the folder exists and is not empty";
            return false;
        }
    }
    // A fresh Parts drops the nodes of an earlier tree, so its folder numbers no longer apply. The
    // failures above return before this and leave that tree in place.
    parts_ = std::make_unique<Parts>();
    parts_->topName = folder;
    parts_->topPath = path;
    parts_->nodes.push_back({Top, {}});
    return true;
}

HostTree::Folder HostTree::makeFolder(Folder parent, const std::string& name, std::string& reason) {
    const std::wstring wide = fromUtf8(name);
    // Fails if the name already exists, so a folder is not shared by two nodes.
    if (!CreateDirectoryW((parts_->pathOf(parent) + L"\\" + wide).c_str(), nullptr)) {
        reason = reasonOf(GetLastError());
        return -1;
    }
    parts_->nodes.push_back({parent, wide});
    return Folder(parts_->nodes.size() - 1);
}

bool HostTree::writeFile(Folder parent, const std::string& name, std::span<const uint8_t> bytes,
                         const HostTime& modified, std::string& reason) {
    const std::wstring folder = parts_->pathOf(parent);
    std::wstring passing;
    HANDLE file = INVALID_HANDLE_VALUE;
    while (file == INVALID_HANDLE_VALUE) {
        passing = folder + L"\\.morvane-" + std::to_wstring(++parts_->serial) + L".part";
        // If the file's own name equals this passing name, the final move would have nothing to
        // do; the next number is taken instead.
        if (passing == folder + L"\\" + fromUtf8(name)) continue;
        // CREATE_NEW refuses a name already in use, and the loop then tries the next number.
        // Sharing is 0, so no one else can open the file while it is being filled.
        file = CreateFileW(passing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            reason = reasonOf(GetLastError());
            return false;
        }
    }
    bool written = true;
    DWORD error = 0;
    for (size_t done = 0; written && done < bytes.size();) {
        // WriteFile counts in 32 bits, so the data goes out in pieces of at most 1 MiB: 2.5 MiB
        // takes three calls when each is written whole.
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) written = false, error = GetLastError();
        done += wrote;
    }
    const FILETIME time = fileTimeOf(modified);
    // Set after the last write, which would otherwise change the time, and before the close, as it
    // needs the handle.
    if (written && modified.known && !SetFileTime(file, nullptr, nullptr, &time)) written = false, error = GetLastError();
    // The handle must be closed before the move, because it shares nothing and would block the
    // rename. An earlier error is kept rather than overwritten.
    if (!CloseHandle(file) && written) written = false, error = GetLastError();
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace anything.
    if (written && !MoveFileExW(passing.c_str(), (folder + L"\\" + fromUtf8(name)).c_str(), 0))
        written = false, error = GetLastError();
    if (!written) {
        // The reason comes from the saved error, since this deletion may change the system's last
        // error.
        DeleteFileW(passing.c_str());
        reason = reasonOf(error);
    }
    return written;
}

bool HostTree::setFolderTime(Folder folder, const HostTime& modified, std::string& reason) {
    // An unknown time is no failure; the folder keeps the time it has.
    if (!modified.known) return true;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Call this after the
    // folder's contents are written, as new entries change its time.
    HANDLE handle = CreateFileW(parts_->pathOf(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = reasonOf(GetLastError());
        return false;
    }
    const FILETIME time = fileTimeOf(modified);
    const bool set = SetFileTime(handle, nullptr, nullptr, &time);
    // Read before CloseHandle, which may replace the last error.
    if (!set) reason = reasonOf(GetLastError());
    CloseHandle(handle);
    return set;
}

std::wstring HostTree::pathOf(Folder parent, const std::string& name) const {
    std::wstring path = fromUtf8(name);
    for (Folder f = parent; f != Top; f = parts_->nodes[size_t(f)].parent) path = parts_->nodes[size_t(f)].name + L"\\" + path;
    // Starts from the top as the caller gave it, not from the "\\?\" path. A separator is added
    // only where none stands: "D:\out" gets one, "D:/" does not.
    std::wstring top = parts_->topName;
    if (!top.empty() && top.back() != L'\\' && top.back() != L'/') top += L'\\';
    return top + path;
}

}  // namespace Tarvelin
