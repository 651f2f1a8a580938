#pragma once
// The files a job writes beside its image (the report, the map's picture): written
// whole in place of the old file, and checked before the board is touched, so a name that
// cannot be written is found before a long read rather than after it. And the reason a file
// cannot be read or written, for the line that names it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarvelin {

// The system's words for an error number ("No space left on device").
std::string systemReason(int error);

// Writes bytes as the whole of fileName, which it replaces only once they are all written;
// false with the system's reason.
bool writeOutputFile(const std::wstring& fileName, const uint8_t* bytes, size_t size, std::string& reason);

// Whether fileName is a regular file that can be opened for reading; false with the system's
// reason.
bool canReadFile(const std::wstring& fileName, std::string& reason);

// Whether fileName can be created or replaced now, by making the file that would take its place
// and removing it again; false with the system's reason. Nothing else is changed.
bool canWriteFile(const std::wstring& fileName, std::string& reason);

}  // namespace Tarvelin
