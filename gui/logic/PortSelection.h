#pragma once
// Which entry of the port drop-down to select, from a stored or remembered text.
#include <string>
#include <vector>

namespace Tarvelin {

// Older versions stored the port as its COM number: a value that parses as a non-zero
// number n stands for "COMn"; any other value is the entry's text as it was shown.
std::wstring storedPortText(const std::wstring& value);

// The entry that begins with text, compared without regard to case, searched from the second
// entry onwards and round to the first (so an empty text picks the second entry when there is
// one); the first entry when none matches; -1 for an empty list.
int choosePortEntry(const std::vector<std::wstring>& entries, const std::wstring& text);

// An FTDI adapter listed before its details could be read shows as "FTDI: ()"; the list is then
// read again shortly.
bool hasUnreadyFtdiEntry(const std::vector<std::wstring>& entries);

}  // namespace Tarvelin
