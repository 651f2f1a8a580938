#pragma once
// Where the program's sounds go: the platform's audio (gui/SystemAudio.h), or what a test
// puts in its place.
#include <cstdint>
#include <vector>

namespace Tarvelin {

struct PcmSound {
    unsigned sampleRate = 0;
    unsigned channels = 0;
    unsigned bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
    std::vector<uint8_t> frames;

    bool operator==(const PcmSound&) const = default;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts playing and returns at once; a sound still playing stops. Without an audio
    // device, or when the device refuses the sound, nothing is heard and nothing is reported.
    virtual void play(PcmSound sound) = 0;
};

}  // namespace Tarvelin
