/*
 * Converts sound between raw PCM frames and WAVE bytes, synthesises the completion chime and plays
 * a WAVE held in memory. Encoding and decoding share the little-endian helpers and header sizes,
 * so a change to the layout must be made on both sides. Playback decodes first and passes the
 * output only a sound whose format was accepted.
 */
#include "gui/logic/WaveSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Tarvelin {
namespace {

constexpr size_t RiffHeaderBytes = 12;
constexpr size_t ChunkHeaderBytes = 8;
constexpr size_t FormatBytes = 16;
constexpr uint16_t PcmFormat = 1;

// Low byte first, as WAVE requires; bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
void putId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// No bounds check here or in get32 and isId: callers make sure that the bytes exist.
uint32_t get16(std::span<const uint8_t> in, size_t at) { return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8; }
uint32_t get32(std::span<const uint8_t> in, size_t at) { return get16(in, at) | get16(in, at + 2) << 16; }
bool isId(std::span<const uint8_t> in, size_t at, const char* id) { return std::memcmp(in.data() + at, id, 4) == 0; }

}  // namespace

std::vector<uint8_t> encodeWave(const PcmSound& sound) {
    const uint32_t frameBytes = sound.channels * (sound.bitsPerSample / 8);
    const uint32_t dataBytes = uint32_t(sound.frames.size());
    // RIFF chunks start at even offsets, so an odd data length needs one filler byte.
    const bool pad = dataBytes % 2 != 0;
    std::vector<uint8_t> out;
    out.reserve(RiffHeaderBytes + 2 * ChunkHeaderBytes + FormatBytes + dataBytes + 1);
    putId(out, "RIFF");
    // Counts everything after the first 8 bytes, the filler included. For 44100 data bytes that is
    // 4 + 8 + 16 + 8 + 44100 = 44136, in a file of 44144 bytes.
    put32(out, uint32_t(4 + ChunkHeaderBytes + FormatBytes + ChunkHeaderBytes + dataBytes + (pad ? 1 : 0)));
    putId(out, "WAVE");
    putId(out, "fmt ");
    put32(out, FormatBytes);
    put16(out, PcmFormat);
    put16(out, sound.channels);
    put32(out, sound.sampleRate);
    put32(out, sound.sampleRate * frameBytes);
    put16(out, frameBytes);
    put16(out, sound.bitsPerSample);
    putId(out, "data");
    // The data length leaves out the filler byte, which is not sound.
    put32(out, dataBytes);
    out.insert(out.end(), sound.frames.begin(), sound.frames.end());
    if (pad) out.push_back(0);
    return out;
}

// Walks the chunks until the data chunk, skipping unknown ones. Gives nothing for a format other
// than PCM, 1 or 2 channels and 8 or 16 bits, or when no data chunk follows the format.
std::optional<PcmSound> decodeWave(std::span<const uint8_t> wave) {
    if (wave.size() < RiffHeaderBytes || !isId(wave, 0, "RIFF") || !isId(wave, 8, "WAVE")) return std::nullopt;
    std::optional<PcmSound> format;
    size_t at = RiffHeaderBytes;
    while (at + ChunkHeaderBytes <= wave.size()) {
        const size_t size = get32(wave, at + 4);
        const size_t body = at + ChunkHeaderBytes;
        // A chunk may claim more bytes than are left; limiting it here lets a cut-off data chunk
        // still yield the frames it has.
        const size_t available = std::min(size, wave.size() - body);
        if (isId(wave, at, "fmt ")) {
            if (available < FormatBytes || get16(wave, body) != PcmFormat) return std::nullopt;
            PcmSound sound;
            sound.channels = get16(wave, body + 2);
            sound.sampleRate = get32(wave, body + 4);
            sound.bitsPerSample = get16(wave, body + 14);
            if (sound.channels < 1 || sound.channels > 2 || (sound.bitsPerSample != 8 && sound.bitsPerSample != 16) ||
                sound.sampleRate == 0)
                return std::nullopt;
            format = std::move(sound);
        } else if (isId(wave, at, "data")) {
            if (!format) return std::nullopt;  // the format comes first
            const size_t frameBytes = format->channels * (format->bitsPerSample / 8);
            // Drops an incomplete last frame: with 16-bit stereo, 4 bytes a frame, 10 available
            // bytes give 8.
            const size_t whole = available - available % frameBytes;
            format->frames.assign(wave.begin() + long(body), wave.begin() + long(body + whole));
            return format;
        }
        // Compared by subtraction before at is advanced, so a huge size cannot overflow the sum.
        if (size > wave.size() - body) break;
        // Steps over the filler of an odd chunk too: a size of 5 moves 6 bytes past the body's
        // start.
        at = body + size + (size % 2);
    }
    return std::nullopt;
}

PcmSound completionChime() {
    constexpr unsigned Rate = 22050;
    struct Note {
        double frequency;  // Hz
        double start;      // seconds
    };
    // C6, E6, G6: a major triad going up, each note left ringing under the next.
    constexpr Note Notes[] = {{1046.50, 0.0}, {1318.51, 0.12}, {1567.98, 0.24}};
    constexpr double Length = 1.0, Decay = 5.0, Attack = 0.004, Volume = 0.22;
    const size_t count = size_t(Length * Rate);
    PcmSound sound;
    sound.sampleRate = Rate;
    sound.channels = 1;
    sound.bitsPerSample = 16;
    sound.frames.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / Rate;
        double value = 0;
        for (const Note& note : Notes) {
            const double local = t - note.start;
            if (local < 0) continue;
            // Rises in a straight line over the first 4 ms to avoid a click, while the exponential
            // lets the note die away, to about 37% after 0.2 s.
            const double envelope = std::min(1.0, local / Attack) * std::exp(-Decay * local);
            const double phase = 2 * std::numbers::pi * note.frequency * local;
            // A little of the octave above gives the bell its brightness.
            value += envelope * (std::sin(phase) + 0.25 * std::sin(2 * phase));
        }
        // The last 50 ms fade to silence, so the sound ends without a click.
        const double tail = std::min(1.0, (Length - t) / 0.05);
        // Each note stays within 1.25, so three reach at most 3.75 * 0.22 = 0.825. The clamp keeps
        // the value within 16 bits if the notes or volume are changed.
        const auto sample = int16_t(std::lround(std::clamp(value * Volume * tail, -1.0, 1.0) * 32767));
        // Low byte first, the order in which 16-bit WAVE frames are stored.
        sound.frames.push_back(uint8_t(uint16_t(sample)));
        sound.frames.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return sound;
}

// False means that the bytes could not be decoded and nothing was sent to the output.
bool playWaveFromMemory(AudioOutput& output, std::span<const uint8_t> wave) {
    std::optional<PcmSound> sound = decodeWave(wave);
    if (!sound) return false;
    output.play(std::move(*sound));
    return true;
}

}  // namespace Tarvelin
