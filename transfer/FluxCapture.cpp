// Flux capture on the wire (stream byte layouts in transfer/FluxStreamDecoder.cpp):
//
//   PC "F" (double density, firmware with the high-accuracy bit)    board "1" C3 pairs...
//   PC "{" (otherwise, in the link's density)                       board "1" bytes...
//   PC "x" once enough revolutions came          board ... what was on its way, "XYZx1"
//
// The bytes are read as they arrive, up to 1024 at a time; a revolution is cut out and handed
// on as soon as the extractor holds one, so the callback's work overlaps the stream. Once the
// stop is asked for (here or from another thread) only the end marker matters, and no read
// takes a byte past it.
#include "transfer/FluxCapture.h"

#include <array>
#include <chrono>
#include <thread>

namespace Tarvelin {

namespace {

constexpr size_t MaxBatch = 1024;
constexpr int MaxEmptyReads = 30;  // about half a second of silence on the stream time-outs
// A board that goes on streaming after the stop would keep us reading forever: give up after
// a second's worth of the line (2,000,000 bit/s, 10 bits a byte) without the end marker.
constexpr size_t MaxBytesAfterStop = 200000;

}  // namespace

FluxStreamKind fluxStreamKindFor(const ArduinoLink& link) {
    if (link.isHD()) return FluxStreamKind::HighDensity;
    return link.firmwareInfo().has(HighAccuracyScp) ? FluxStreamKind::HighAccuracy : FluxStreamKind::DoubleDensity;
}

FluxStreamCapture::FluxStreamCapture(FluxStreamKind kind, RotationExtractor& extractor,
                                     std::span<RotationExtractor::MFMSample> revolution,
                                     RotationSignature& signature, const RevolutionCallback& onRevolution)
    : decoder_(kind),
      extractor_(extractor),
      revolution_(revolution),
      signature_(signature),
      onRevolution_(onRevolution) {
    extractor_.startTrack(kind == FluxStreamKind::HighDensity, signature_);
}

bool FluxStreamCapture::takeByte(uint8_t byte) {
    std::array<StreamSample, MaxSamplesPerStreamByte> samples;
    const size_t count = decoder_.decodeByte(byte, samples);
    if (decoder_.startRejected()) {
        // Not the stream asked for: nothing in it can be trusted.
        failed_ = true;
        return false;
    }
    for (size_t i = 0; i < count; ++i) extractor_.submitSample(samples[i].sample, samples[i].isIndex);

    // Checked after every byte, also the first of a high-accuracy pair, which adds nothing.
    if (extractor_.canExtract()) {
        bool more = true;
        size_t bits = 0;
        if (extractor_.extractRevolution(revolution_, bits)) {
            ++revolutions_;
            more = onRevolution_ && onRevolution_(revolution_, bits);
        }
        signature_ = extractor_.signature();
        return more;
    }
    if (extractor_.revolutionOverdue()) {
        failed_ = true;
        return false;
    }
    return true;
}

LinkResult readFluxStream(ArduinoLink& link, RotationExtractor& extractor,
                          std::span<RotationExtractor::MFMSample> revolution, RotationSignature& signature,
                          const RevolutionCallback& onRevolution) {
    link.setLastCommand(LinkCommand::ReadTrackStream);
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::FluxStream)) return link.storeResult(LinkResult::OldFirmware);
    if (revolution.empty()) return link.storeResult(LinkResult::ErrorResponse);

    const FluxStreamKind kind = fluxStreamKindFor(link);
    if (LinkResult started = link.runCommand(kind == FluxStreamKind::HighAccuracy ? 'F' : '{');
        started != LinkResult::Ok)
        return started;

    ArduinoLink::StreamSession stream(link);
    const RevolutionCallback deliver = [&link, &onRevolution](std::span<const RotationExtractor::MFMSample> r,
                                                              size_t bits) {
        link.setDiskPresent(true);
        return onRevolution && onRevolution(r, bits);
    };
    FluxStreamCapture capture(kind, extractor, revolution, signature, deliver);

    std::array<uint8_t, MaxBatch> batch;
    int emptyReads = 0;
    size_t bytesAfterStop = 0;
    for (;;) {
        // After the stop no more is taken than the end marker still needs, so nothing that
        // might follow it is taken.
        const size_t got = link.readWaiting(
            stream.stopRequested() ? std::span(batch).first(stream.endMarkerBytesStillNeeded()) : std::span(batch));

        for (size_t i = 0; i < got; ++i) {
            if (stream.stopRequested()) {
                if (stream.endMarkerCompletedBy(batch[i])) {
                    link.purge();
                    stream.end();
                    return link.storeResult(capture.failed() ? LinkResult::ErrorResponse : LinkResult::Ok);
                }
                if (++bytesAfterStop > MaxBytesAfterStop) {
                    link.purge();
                    stream.end();
                    return link.reportFailure(LinkCommand::ReadTrackStream, LinkResult::ReadResponseFailed);
                }
            } else if (!capture.takeByte(batch[i])) {
                stream.stop();
            }
        }

        if (got != 0) {
            emptyReads = 0;
            continue;
        }
        if (++emptyReads > MaxEmptyReads) {
            // Stop once more, whatever was sent before: the board may have missed it. Its end
            // marker, should it come, must not be taken for the reply to the next command.
            stream.stopAgain();
            stream.awaitEndMarker(MaxEmptyReads, MaxBytesAfterStop);
            link.purge();
            stream.end();
            return link.reportFailure(LinkCommand::ReadTrackStream, LinkResult::ReadResponseFailed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace Tarvelin
