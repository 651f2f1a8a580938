#pragma once
// Turning the board's flux stream bytes into flux samples, byte by byte as they arrive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Tarvelin {

// One flux interval of the stream: its time and how many MFM cells it spans.
struct FluxSample {
    uint16_t time = 0;  // ns since the previous transition
    uint8_t code = 0;   // 0, 1, 2: 2, 3, 4 cells ending in a transition; 3: 5 cells, no transition
};

struct StreamSample {
    FluxSample sample;
    bool isIndex = false;  // the index pulse came with this sample
};

// The three forms the board streams in: "{" on a high-density link, "{" on a double-density
// link, and the high-accuracy "F" form of a double-density link.
enum class FluxStreamKind { HighDensity, DoubleDensity, HighAccuracy };

inline constexpr uint8_t HighAccuracyStartByte = 0xC3;
inline constexpr size_t MaxSamplesPerStreamByte = 4;

class FluxStreamDecoder {
public:
    explicit FluxStreamDecoder(FluxStreamKind kind) { reset(kind); }

    // Starts a new stream; a high-accuracy stream expects its start byte again.
    void reset(FluxStreamKind kind);

    // Decodes one stream byte into out and returns how many samples it gave (0 to 4). The
    // first byte of a high-accuracy pair gives none; neither does anything after a bad
    // start byte, which startRejected() then reports (the reader stops the stream).
    size_t decodeByte(uint8_t byte, std::span<StreamSample, MaxSamplesPerStreamByte> out);

    // Decodes bytes in order, calling onByte(std::span<const StreamSample>) once per byte,
    // with no samples as well. onByte returns false to stop (the stream is being stopped,
    // e.g. after startRejected() turned true); the result is how many bytes were taken, the
    // one that stopped included. What follows is the caller's: a stopped stream's end marker.
    template <typename OnByte>
    size_t decode(std::span<const uint8_t> bytes, OnByte&& onByte) {
        std::array<StreamSample, MaxSamplesPerStreamByte> samples;
        size_t taken = 0;
        while (taken < bytes.size()) {
            size_t count = decodeByte(bytes[taken++], samples);
            if (!onByte(std::span<const StreamSample>(samples.data(), count))) break;
        }
        return taken;
    }

    bool startRejected() const { return startRejected_; }
    FluxStreamKind kind() const { return kind_; }

private:
    FluxStreamKind kind_ = FluxStreamKind::DoubleDensity;
    bool expectStart_ = false;
    bool startRejected_ = false;
    bool havePairFirst_ = false;
    uint8_t pairFirst_ = 0;
};

}  // namespace Tarvelin
