// The parts of the disk job runner that every job shares: readying the drive, finding out the
// density of the disk, and the words shown for each callback operation.
#include "imaging/DiskImager.h"

#include <array>
#include <chrono>
#include <thread>

namespace Tarvelin {

namespace {

constexpr std::array<const char*, 8> operationTexts = {
    "Preparing Interface...", "Reading cylinder...",    "Writing cylinder...",      "Verifying cylinder...",
    "Re-reading cylinder...", "Re-writing cylinder...", "Re-verifying cylinder...", "Reading file...",
};

// The board needs a moment after the port opens before it takes drive commands.
constexpr auto SettleAfterOpen = std::chrono::milliseconds(100);

}  // namespace

const char* callbackOperationText(CallbackOperation operation) {
    auto index = static_cast<size_t>(operation);
    return index < operationTexts.size() ? operationTexts[index] : "";
}

bool DiskImager::openAndPrepareDrive(const std::wstring& portName, const std::function<void()>& connected) {
    if (link_.openPort(portName, true) != LinkResult::Ok) return false;
    if (connected) connected();
    std::this_thread::sleep_for(SettleAfterOpen);
    if (link_.enableReading(true, true) != LinkResult::Ok) {
        // closePort keeps lastCommand and lastResult, so the caller can still say what failed.
        LinkCommand command = link_.lastCommand();
        LinkResult result = link_.lastResult();
        link_.closePort();
        link_.setLastCommand(command);
        link_.storeResult(result);
        return false;
    }
    return true;
}

int DiskImager::detectDiskDensity(bool& isHD) {
    if (!link_.isOpen()) return 6;
    if (link_.selectSurface(DiskSurface::Lower) != LinkResult::Ok) return 1;
    if (link_.selectTrack(0, 1) != LinkResult::Ok) return 1;
    bool highDensity = false;
    if (link_.checkDiskDensity(highDensity) != LinkResult::Ok) return 1;
    isHD = highDensity;
    return 0;
}

}  // namespace Tarvelin
