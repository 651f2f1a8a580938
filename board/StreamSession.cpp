// One flux stream and its stop, which may come from another thread at any moment.
//
//   PC "{" or "F"        board "1", then stream bytes ...
//   PC "x"               board ... the rest of what was on its way, then "X" "Y" "Z" "x" "1"
//
// The reading thread owns the session; a stopping thread only ever sends the one "x", under
// streamLock_, and only while the session runs. Starting and ending the session (with their
// time-out changes) take the same lock, so a stop sees a stream either fully begun or over.
#include "board/ArduinoLink.h"

#include <algorithm>

namespace Tarvelin {
namespace {

constexpr std::array<uint8_t, 5> StreamEndMarker = {'X', 'Y', 'Z', 'x', '1'};

}  // namespace

bool ArduinoLink::stopStream() {
    if (!streamStopSupported_) return false;
    if (!streamRunning_) return true;
    std::lock_guard guard(streamLock_);
    // The stream may have ended while we waited for the lock: nothing is left to stop.
    if (!streamRunning_ || streamStopSent_) return true;
    streamAbortRequested_ = true;
    static constexpr uint8_t stop = 'x';
    if (serial_.write(&stop, 1) != 1) return false;
    streamStopSent_ = true;
    return true;
}

ArduinoLink::StreamSession::StreamSession(ArduinoLink& link)
    : link_(link), timeouts_(link, ScopedTimeouts::Reads::Stream) {
    std::lock_guard guard(link_.streamLock_);
    link_.streamStopSent_ = false;
    link_.streamAbortRequested_ = false;
    link_.streamRunning_ = true;
}

bool ArduinoLink::StreamSession::stopRequested() const { return link_.streamAbortRequested_; }

bool ArduinoLink::StreamSession::stopAgain() {
    link_.streamStopSent_ = false;
    return link_.stopStream();
}

bool ArduinoLink::StreamSession::endMarkerCompletedBy(uint8_t byte) {
    std::rotate(window_.begin(), window_.begin() + 1, window_.end());
    window_.back() = byte;
    return window_ == StreamEndMarker;
}

size_t ArduinoLink::StreamSession::endMarkerBytesStillNeeded() const {
    // The longest start of the marker that the bytes so far end with.
    for (size_t matched = StreamEndMarker.size() - 1; matched > 0; --matched)
        if (std::equal(window_.end() - long(matched), window_.end(), StreamEndMarker.begin()))
            return StreamEndMarker.size() - matched;
    return StreamEndMarker.size();
}

bool ArduinoLink::StreamSession::awaitEndMarker(int maxEmptyReads, size_t maxBytes) {
    return link_.readUntil(StreamEndMarker, maxEmptyReads, maxBytes);
}

void ArduinoLink::StreamSession::end() {
    if (ended_) return;
    ended_ = true;
    {
        std::lock_guard guard(link_.streamLock_);
        link_.streamRunning_ = false;
    }
    timeouts_.restore();
}

}  // namespace Tarvelin
