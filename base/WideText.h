#pragma once
// Port and file names are wide strings in the API; the OS calls take UTF-8.
#include <string>

namespace Tarvelin {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace Tarvelin
