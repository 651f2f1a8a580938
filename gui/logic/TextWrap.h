#pragma once
// Lines of text fitted to a width, for the notes under the completion picture, which must not
// make the dialog wider than its picture: broken at spaces, and a word too wide on its own (a
// file's path) after a "/" or "\" in it, or else where it has to be.
#include <functional>
#include <string>

namespace Tarvelin {

// measure gives the width of a piece of text; the lines already in text stay lines.
std::wstring wrapText(const std::wstring& text, int width, const std::function<int(const std::wstring&)>& measure);

}  // namespace Tarvelin
