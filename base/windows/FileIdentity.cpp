// Files by volume serial number and file index. A name that leads nowhere yet is its folder's
// identity and the name's last part in upper case, as the file system compares names.
#include "base/FileIdentity.h"

#include <windows.h>

#include <vector>

#include "base/windows/FullPath.h"

namespace Tarvelin {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring folded(const std::wstring& name) {
    if (name.empty()) return name;
    std::wstring upper(name.size() * 2 + 8, L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), int(name.size()),
                                     upper.data(), int(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) return name;
    upper.resize(size_t(length));
    return upper;
}

// Opens nothing but the file's facts: no access is asked, and folders open too.
HANDLE openForFacts(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool idOf(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(handle, &facts)) return false;
    id = {facts.dwVolumeSerialNumber, (uint64_t(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow};
    return true;
}

bool idOf(const std::wstring& path, FileId& id) {
    HANDLE handle = openForFacts(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = idOf(handle, id);
    CloseHandle(handle);
    return known;
}

// The path a handle leads to, links followed.
std::wstring finalPathOf(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= buffer.size()) return {};
    return std::wstring(buffer.data(), length);
}

void split(std::wstring path, std::wstring& folder, std::wstring& last) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const size_t slash = path.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + (slash > 0 && path[slash - 1] == L':'));
    last = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileIdentity identifyFile(const std::wstring& name) {
    FileIdentity identity;
    const std::wstring full = windows::fullPathOf(name);
    // A device ("COM3", "NUL", "\\.\...") is never opened to be looked at: opening a serial
    // port can reset the board behind it.
    if (full.empty() || windows::namesDevice(full)) return identity;
    std::wstring folder, last;
    HANDLE handle = openForFacts(full);
    if (handle != INVALID_HANDLE_VALUE) {
        const bool known = idOf(handle, identity.file);
        const std::wstring real = finalPathOf(handle);
        CloseHandle(handle);
        if (!known) return identity;
        split(real.empty() ? full : real, folder, last);
        identity.state = FileIdentity::State::Existing;
        idOf(folder, identity.folder);
        identity.name = folded(last);
        return identity;
    }
    split(full, folder, last);
    if (last.empty() || !idOf(folder, identity.folder)) return identity;
    identity.state = FileIdentity::State::New;
    identity.name = folded(last);
    return identity;
}

}  // namespace Tarvelin
