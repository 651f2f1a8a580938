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
constexpr uint32_t MaxStreamBatch = 64;
constexpr size_t BlockBatchBytes = 4096;
constexpr uint32_t LeftoverReadMs = 2000;
constexpr std::array<uint8_t, 5> StreamEndMarker = {'X', 'Y', 'Z', 'x', '1'};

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

LinkResult readBlockForm(ArduinoLink& link, uint8_t* scratch, size_t length, uint8_t option, size_t& stored) {
    SerialIO& serial = link.serial();
    if (link.runCommand('<') != LinkResult::Ok) {
        // Data left over from an earlier transfer may be in the way: drop it and ask again.
        // The per-byte time-out is left out of this one read: a silent board would otherwise
        // keep it waiting 200 ms for each of the length bytes.
        if (serial.isOpen()) {
            std::unique_ptr<uint8_t[]> discard(new (std::nothrow) uint8_t[length]);
            serial.setReadTimeouts(LeftoverReadMs, 0);
            if (discard) serial.read(discard.get(), length);
            link.restoreWorkTimeouts();
        }
        LinkResult again = link.runCommand('<');
        if (again != LinkResult::Ok) return again;
    }
    if (serial.write(&option, 1) != 1) return link.store(LinkResult::SendParameterFailed);

    // What has already arrived is taken in one read; only an empty queue waits (and may time
    // out) on a single byte. The board sends nothing after its zero byte.
    int failures = 0;
    size_t received = 0;
    uint8_t batch[BlockBatchBytes];
    for (;;) {
        uint32_t waiting = 0;
        size_t wanted = 1;
        if (serial.bytesWaiting(waiting) && waiting > 1) wanted = std::min<size_t>(waiting, sizeof batch);
        const size_t got = serial.isOpen() ? serial.read(batch, wanted) : 0;
        if (got == 0) {
            if (++failures >= MaxBlockReadFailures) return link.store(LinkResult::ReadResponseFailed);
            continue;
        }
        for (size_t i = 0; i < got; ++i) {
            if (batch[i] == 0) return LinkResult::Ok;
            if (stored < length) scratch[stored++] = batch[i];
        }
        received += got;
        if (received > MaxTransferBytes) {
            serial.purge();
            return link.store(LinkResult::ReadResponseFailed);
        }
    }
}

// Reads (and drops) what the board still sends until its end marker, or until it has been
// quiet for as many reads as a stream may stay empty.
void awaitEndMarker(SerialIO& serial) {
    std::array<uint8_t, 5> window{};
    int emptyReads = 0;
    size_t received = 0;
    while (emptyReads <= MaxEmptyStreamReads && received <= MaxTransferBytes) {
        uint8_t byte = 0;
        if (!serial.isOpen() || serial.read(&byte, 1) != 1) {
            ++emptyReads;
            continue;
        }
        ++received;
        std::rotate(window.begin(), window.begin() + 1, window.end());
        window.back() = byte;
        if (window == StreamEndMarker) break;
    }
    serial.purge();
}

LinkResult readStreamForm(ArduinoLink& link, uint8_t* scratch, size_t length, size_t& stored) {
    SerialIO& serial = link.serial();
    link.setLastCommand(LinkCommand::ReadTrackStream);
    if (link.runCommand('{') != LinkResult::Ok) {
        LinkResult again = link.runCommand('{');
        if (again != LinkResult::Ok) return again;
    }

    std::array<uint8_t, 5> window{};
    int emptyReads = 0;
    size_t received = 0;
    link.streamStopSent = false;
    link.streamAbortRequested = false;
    link.streamRunning = true;
    link.useStreamTimeouts();

    auto finish = [&](LinkResult result) {
        link.streamRunning = false;
        link.restoreWorkTimeouts();
        return link.store(result);
    };

    uint8_t batch[MaxStreamBatch];
    while (link.streamRunning) {
        uint32_t wanted = 1;
        if (!link.streamAbortRequested) {
            uint32_t waiting = 1;
            if (!serial.bytesWaiting(waiting)) waiting = 1;
            wanted = std::clamp<uint32_t>(waiting, 1, MaxStreamBatch);
        }
        size_t got = serial.isOpen() ? serial.read(batch, wanted) : 0;

        for (size_t i = 0; i < got; ++i) {
            if (link.streamAbortRequested) {
                std::rotate(window.begin(), window.begin() + 1, window.end());
                window.back() = batch[i];
                if (window == StreamEndMarker) {
                    serial.purge();
                    return finish(LinkResult::Ok);
                }
            } else if (stored < length) {
                scratch[stored++] = streamTranslation[batch[i]];
                if (stored == length) link.stopStream();
            }
        }

        received += got;
        if (received > MaxTransferBytes) {
            // Endless bytes and no end marker: stop asking, forget what is still coming.
            link.stopStream();
            serial.purge();
            return finish(LinkResult::ReadResponseFailed);
        }

        if (got == 0) {
            if (++emptyReads > MaxEmptyStreamReads) {
                link.streamStopSent = false;
                link.stopStream();
                // The board answers the stop with the end marker; left in the input it would
                // be taken for the disk check's reply.
                awaitEndMarker(serial);
                finish(LinkResult::ReadResponseFailed);
                // Silence usually means the disk has gone; say so when it has.
                LinkResult disk = link.checkForDisk();
                return link.store(disk != LinkResult::Ok ? disk : LinkResult::ReadResponseFailed);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return finish(LinkResult::Ok);
}

}  // namespace

LinkResult readCurrentTrack(ArduinoLink& link, uint8_t* buffer, size_t length, uint8_t option) {
    link.setLastCommand(LinkCommand::ReadTrack);
    if ((length == DdTrackBytes && link.isHD()) || (length == HdTrackBytes && !link.isHD()) || length > ScratchBytes)
        return link.store(LinkResult::MediaMismatch);

    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[ScratchBytes]);
    if (!scratch) return link.store(LinkResult::ErrorResponse);

    size_t stored = 0;
    LinkResult result = link.isHD() ? readStreamForm(link, scratch.get(), length, stored)
                                    : readBlockForm(link, scratch.get(), length, option, stored);
    if (result != LinkResult::Ok) return result;

    expandFluxCodes(scratch.get(), stored, buffer, length);
    return link.store(LinkResult::Ok);
}

void expandFluxCodes(const uint8_t* codes, size_t codeCount, uint8_t* out, size_t length) {
    std::fill(out, out + length, uint8_t(0));
    size_t position = 0;
    uint32_t pending = 0;  // bits not yet written, the newest in the low end
    int pendingCount = 0;
    codeCount = std::min(codeCount, length);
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
