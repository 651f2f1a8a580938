#pragma once
// The full path the system makes of a name, shared by the Windows sides of base/'s seams.
// Reserved device names ("COM3", "NUL", "con.adf") and "\\.\" names become "\\.\..." here,
// which is how a device is told from a file before anything is opened.
#include <windows.h>

#include <string>
#include <vector>

namespace Tarvelin::windows {

inline std::wstring fullPathOf(const std::wstring& name) {
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(name.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    return std::wstring(buffer.data(), length);
}

inline bool namesDevice(const std::wstring& fullPath) { return fullPath.rfind(L"\\\\.\\", 0) == 0; }

}  // namespace Tarvelin::windows
