#pragma once
// Capturing the flux of the track under the head: the board streams flux timings, and every
// whole revolution, aligned on the side's signature, goes to the caller as MFM bits with the
// time of each bit until the caller has enough.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "board/ArduinoLink.h"
#include "transfer/FluxStreamDecoder.h"
#include "transfer/RotationExtractor.h"

namespace Tarvelin {

// Called with each revolution (the caller's array) and the number of bits in it; false when
// no further revolutions are wanted.
using RevolutionCallback =
    std::function<bool(std::span<const RotationExtractor::MFMSample> revolution, size_t bitCount)>;

// The stream form the link asks for: the high-accuracy form on a double-density link whose
// firmware has it, else the plain form of the link's density.
FluxStreamKind fluxStreamKindFor(const ArduinoLink& link);

// What the bytes of one stream come to, taken one at a time: samples for the extractor, and
// each revolution it can cut for the callback. Plain data in, no link, so that the reading
// loop's work can be tested and timed without a board.
class FluxStreamCapture {
public:
    // Starts the extractor on a new track side with the side's signature, which is written
    // back after every revolution.
    FluxStreamCapture(FluxStreamKind kind, RotationExtractor& extractor,
                      std::span<RotationExtractor::MFMSample> revolution, RotationSignature& signature,
                      const RevolutionCallback& onRevolution);

    // Takes one stream byte. False when the stream is to be stopped: the callback has had
    // enough, no revolution came within the stream time allowed, or a high-accuracy stream
    // began with the wrong byte.
    bool takeByte(uint8_t byte);

    // The stream brought no revolution in time or began wrongly: a failed capture.
    bool failed() const { return failed_; }
    int revolutions() const { return revolutions_; }

private:
    FluxStreamDecoder decoder_;
    RotationExtractor& extractor_;
    std::span<RotationExtractor::MFMSample> revolution_;
    RotationSignature& signature_;
    const RevolutionCallback& onRevolution_;
    bool failed_ = false;
    int revolutions_ = 0;
};

// Streams the selected track's flux until onRevolution wants no more, the stream is stopped
// from another thread (stopStream), or the board falls silent. revolution is the caller's
// array (RotationExtractor::RevolutionRecords records); signature the side's alignment
// reference, which the caller clears before a new side. Ok once the stream has ended with its
// end marker; ErrorResponse when it ended without bringing a revolution in time, or began
// with the wrong byte; ReadResponseFailed when the board stopped sending (or never stopped).
LinkResult readFluxStream(ArduinoLink& link, RotationExtractor& extractor,
                          std::span<RotationExtractor::MFMSample> revolution, RotationSignature& signature,
                          const RevolutionCallback& onRevolution);

}  // namespace Tarvelin
