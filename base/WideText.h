#pragma once
// Port and file names are wide strings in the API; the OS calls take bytes, UTF-8 where the
// bytes are UTF-8. A byte that is not part of valid UTF-8 (a name in another encoding, or no
// encoding at all) becomes the lone surrogate U+DC80 to U+DCFF and turns back into that same
// byte, so a name travels through a wide string byte for byte. Where wchar_t is 16 bits
// (Windows) a wide string is UTF-16: characters above U+FFFF are surrogate pairs.
#include <string>

namespace Tarvelin {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace Tarvelin
