/*
 * Builds a std::string from a printf-style call by running vsnprintf twice, first to measure and
 * then to write.
 */
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "console/ConsoleIO.h"

namespace Tarvelin {

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // Measuring uses up the list it is given, so it gets the copy and args stays fresh for the
    // second run.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // Empty output (0) and a formatting error (negative) both give an empty string.
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
        out.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}

}  // namespace Tarvelin
