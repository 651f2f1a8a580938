#pragma once
// How the console reads its command line: mode words and the port name of the settings modes.
#include <string>
#include <string_view>

namespace Tarvelin {

// Whole-word match without regard to case; only A to Z are folded, so "SETTİNGS" is no match.
bool isModeWord(std::wstring_view argument, std::wstring_view word);

// The settings modes read the port as a number first, so "3" names COM3: leading white space
// and a sign are allowed, reading stops at the first non-digit, and a number of 0 (or none)
// leaves the argument as it stands.
std::wstring settingsPortName(const std::wstring& argument);

// True when the text after the last "." of fileName is extension, compared as mode words.
bool hasExtension(const std::wstring& fileName, std::wstring_view extension);
// True when fileName has no "." at all.
bool lacksExtension(const std::wstring& fileName);

}  // namespace Tarvelin
