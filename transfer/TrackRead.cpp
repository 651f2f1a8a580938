// Track read. The board times the gaps between flux transitions and sends each as a 2-bit
// code, four to a byte, the first code in bits 7-6:
//
//   code byte   [ c0 c0 | c1 c1 | c2 c2 | c3 c3 ]      c0 is first in time
//   code 1 -> 01     code 2 -> 001     code 3 -> 0001     code 0 -> 0000 (no transition)
//
// Double density, block form:  PC "<" option   board "1" code bytes... 00
//   (code bytes are never zero, so the zero byte ends the block)
// High density, stream form:   PC "{"          board "1" code bytes... until PC sends "x",
//   then board ... "X" "Y" "Z" "x" "1". The stream's codes 0, 1, 2, 3 mean 2, 3, 4 and 2 cells,
//   so each is translated to block-form code (0 if 3, else the code) + 1 before expansion.
#include "transfer/TrackRead.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

namespace Tarvelin {

namespace {

constexpr size_t ScratchBytes = HdTrackBytes;
// A board that never sends the end of a transfer (the zero byte, or the stream's end marker)
// would keep us reading forever; give up once this many bytes have come in.
constexpr size_t MaxTransferBytes = 4 * ScratchBytes;
constexpr int MaxBlockReadFailures = 5;
constexpr int MaxEmptyStreamReads = 30;
constexpr size_t MaxStreamBatch = 64;
constexpr size_t BlockBatchBytes = 4096;

struct CodeBits {
    uint8_t bits;
    uint8_t count;
};
constexpr CodeBits codeTable[4] = {{0b0000, 4}, {0b01, 2}, {0b001, 3}, {0b0001, 4}};

// Stream code byte to block code byte, for all 256 values.
constexpr std::array<uint8_t, 256> makeStreamTranslation() {
    std::array<uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        int out = 0;
        for (int shift = 6; shift >= 0; shift -= 2) {
            int v = (byte >> shift) & 3;
            out |= ((v == 3 ? 0 : v) + 1) << shift;
        }
        table[size_t(byte)] = uint8_t(out);
    }
    return table;
}
constexpr std::array<uint8_t, 256> streamTranslation = makeStreamTranslation();

LinkResult readBlockForm(ArduinoLink& link, std::span<uint8_t> codes, uint8_t option, size_t& stored) {
    if (link.runCommand('<') != LinkResult::Ok) {
        // Data left over from an earlier transfer may be in the way: drop it and ask again.
        // The per-byte time-out is left out of this one read: a silent board would otherwise
        // keep it waiting 200 ms for each of the length bytes.
        if (link.isOpen()) {
            std::unique_ptr<uint8_t[]> discard(new (std::nothrow) uint8_t[codes.size()]);
            ArduinoLink::ScopedTimeouts oneWait(link, ArduinoLink::ScopedTimeouts::Reads::SingleWait);
            if (discard) link.readExactly(std::span(discard.get(), codes.size()));
        }
        LinkResult again = link.runCommand('<');
        if (again != LinkResult::Ok) return again;
    }
    if (!link.sendByte(option)) return link.storeResult(LinkResult::SendParameterFailed);

    // What has already arrived is taken in one read; only an empty queue waits (and may time
    // out) on a single byte. The board sends nothing after its zero byte.
    int failures = 0;
    size_t received = 0;
    uint8_t batch[BlockBatchBytes];
    for (;;) {
        const size_t got = link.readWaiting(batch);
        if (got == 0) {
            if (++failures >= MaxBlockReadFailures) return link.storeResult(LinkResult::ReadResponseFailed);
            continue;
        }
        for (size_t i = 0; i < got; ++i) {
            if (batch[i] == 0) return LinkResult::Ok;
            if (stored < codes.size()) codes[stored++] = batch[i];
        }
        received += got;
        if (received > MaxTransferBytes) {
            link.purge();
            return link.storeResult(LinkResult::ReadResponseFailed);
        }
    }
}

LinkResult readStreamForm(ArduinoLink& link, std::span<uint8_t> codes, size_t& stored) {
    link.setLastCommand(LinkCommand::ReadTrackStream);
    if (link.runCommand('{') != LinkResult::Ok) {
        LinkResult again = link.runCommand('{');
        if (again != LinkResult::Ok) return again;
    }

    ArduinoLink::StreamSession stream(link);
    int emptyReads = 0;
    size_t received = 0;
    uint8_t batch[MaxStreamBatch];
    for (;;) {
        // Once the stop is asked for, single bytes, so that nothing past the end marker is taken.
        const size_t got = stream.stopRequested() ? link.readExactly(std::span(batch, 1)) : link.readWaiting(batch);

        for (size_t i = 0; i < got; ++i) {
            if (stream.stopRequested()) {
                if (stream.endMarkerCompletedBy(batch[i])) {
                    link.purge();
                    stream.end();
                    return link.storeResult(LinkResult::Ok);
                }
            } else if (stored < codes.size()) {
                codes[stored++] = streamTranslation[batch[i]];
                if (stored == codes.size()) stream.stop();
            }
        }

        received += got;
        if (received > MaxTransferBytes) {
            // Endless bytes and no end marker: stop asking, forget what is still coming.
            stream.stop();
            link.purge();
            stream.end();
            return link.storeResult(LinkResult::ReadResponseFailed);
        }

        if (got == 0) {
            if (++emptyReads > MaxEmptyStreamReads) {
                stream.stopAgain();
                // The board answers the stop with the end marker; left in the input it would
                // be taken for the disk check's reply.
                stream.awaitEndMarker(MaxEmptyStreamReads, MaxTransferBytes);
                link.purge();
                stream.end();
                link.storeResult(LinkResult::ReadResponseFailed);
                // Silence usually means the disk has gone; say so when it has. What failed is
                // still the stream read, and the message names it, not the check.
                const LinkResult disk = link.checkForDisk();
                return link.reportFailure(LinkCommand::ReadTrackStream,
                                          disk != LinkResult::Ok ? disk : LinkResult::ReadResponseFailed);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace

LinkResult readCurrentTrack(ArduinoLink& link, std::span<uint8_t> track, uint8_t option) {
    link.setLastCommand(LinkCommand::ReadTrack);
    const size_t length = track.size();
    if ((length == DdTrackBytes && link.isHD()) || (length == HdTrackBytes && !link.isHD()) || length > ScratchBytes)
        return link.storeResult(LinkResult::MediaMismatch);

    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[ScratchBytes]);
    if (!scratch) return link.storeResult(LinkResult::ErrorResponse);

    const std::span<uint8_t> codes(scratch.get(), length);
    size_t stored = 0;
    LinkResult result =
        link.isHD() ? readStreamForm(link, codes, stored) : readBlockForm(link, codes, option, stored);
    if (result != LinkResult::Ok) return result;

    expandFluxCodes(codes.first(stored), track);
    return link.storeResult(LinkResult::Ok);
}

void expandFluxCodes(std::span<const uint8_t> codes, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t(0));
    const size_t length = out.size();
    size_t position = 0;
    uint32_t pending = 0;  // bits not yet written, the newest in the low end
    int pendingCount = 0;
    const size_t codeCount = std::min(codes.size(), length);
    for (size_t i = 0; i < codeCount && position < length; ++i) {
        for (int shift = 6; shift >= 0; shift -= 2) {
            const CodeBits& code = codeTable[(codes[i] >> shift) & 3];
            pending = (pending << code.count) | code.bits;
            pendingCount += code.count;
        }
        while (pendingCount >= 8 && position < length) {
            pendingCount -= 8;
            out[position++] = uint8_t(pending >> pendingCount);
        }
        pending &= (1u << pendingCount) - 1;
    }
    // A last, unfinished byte holds its bits at the low end, as they were shifted in.
    if (pendingCount > 0 && position < length) out[position] = uint8_t(pending);
}

}  // namespace Tarvelin
