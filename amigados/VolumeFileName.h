#pragma once
// A volume's name as the name of its image on any system the programs run on.
#include <string>

namespace Tarvelin {

// No path or reserved characters, no control characters, no leading or trailing dots or
// spaces, no device names, at most 64 bytes of whole UTF-8 characters; "" when nothing is left.
std::string safeFileName(const std::string& volumeName);

}  // namespace Tarvelin
