#pragma once
// Everything the board knows, shared between its serving thread and the test's thread.
// Every field is guarded by `mutex`; the serving thread takes it for short moments only.
#include <array>
#include <cstdint>
#include <mutex>

#include "sim/BoardConfig.h"
#include "sim/Eeprom.h"

namespace sim {

struct BoardState {
    mutable std::mutex mutex;
    BoardConfig config;
    EepromBytes eeprom{};
    bool ctsHigh = true;
    uint64_t commandsServed = 0;

    BoardConfig snapshot() const {
        std::lock_guard lock(mutex);
        return config;
    }
};

}  // namespace sim
