#pragma once
#include <cstdint>

namespace Tarvelin {

// Result of opening and configuring a serial connection.
enum class SerialResult : int {
    SerialOk = 0,
    SerialInUse = 1,     // exists but another program holds it
    SerialNotFound = 2,  // no port or FTDI device of that name
    SerialFailed = 3,    // any other failure
    // Linux only: the user lacks permission to open the device (not in the dialout group).
    // On Windows "access denied" means another holder, which stays SerialInUse.
    SerialAccessDenied = 4,
};

struct SerialConfig {
    uint32_t baudRate = 2000000;
    bool ctsFlowControl = true;
};

}  // namespace Tarvelin
