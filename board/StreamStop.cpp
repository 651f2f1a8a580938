#include "board/ArduinoLink.h"

namespace Tarvelin {

// Stops a running flux stream; safe to call from another thread while the stream is read.
bool ArduinoLink::stopStream() {
    if (!firmwareHas(firmwareInfo_, FirmwareGate::FluxStream)) return false;
    if (!streamRunning) return true;
    std::lock_guard guard(streamLock_);
    if (streamStopSent) return true;
    streamAbortRequested = true;
    static constexpr uint8_t stop = 'x';
    if (serial_.write(&stop, 1) != 1) return false;
    streamStopSent = true;
    return true;
}

}  // namespace Tarvelin
