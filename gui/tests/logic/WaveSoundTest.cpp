// The completion sound in memory: the WAVE image it is kept as, decoded back into what the
// audio layer is handed, and the damaged or foreign files that must come to nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/logic/WaveSound.h"

namespace {

using namespace Tarvelin;
using Bytes = std::vector<uint8_t>;

// Stands in for the audio layer and keeps each sound it is handed, so a test can see what was
// played and how often.
class RecordingAudio : public AudioOutput {
public:
    void play(PcmSound sound) override { played.push_back(std::move(sound)); }
    std::vector<PcmSound> played;
};

// Stores the low byte first, as WAVE fields require. The caller must make sure that at + 1 lies
// inside the buffer.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

PcmSound stereo8(size_t frames) {
    PcmSound sound{11025, 2, 8, {}};
    // Two one-byte samples per frame. The values wrap at 256 (i = 7 gives 259, stored as 3), and
    // neighbouring bytes differ, so shifted or swapped data shows up in a comparison.
    for (size_t i = 0; i < frames * 2; ++i) sound.frames.push_back(uint8_t(i * 37));
    return sound;
}

TEST(WaveSound, TheChimeIsAShortMonoSoundThatDecodesAsItWasMade) {
    const PcmSound chime = completionChime();
    EXPECT_EQ(chime.sampleRate, 22050u);
    EXPECT_EQ(chime.channels, 1u);
    EXPECT_EQ(chime.bitsPerSample, 16u);
    // One second of sound: 22050 frames of one 2-byte sample, 44100 bytes.
    EXPECT_EQ(chime.frames.size(), 22050u * 2);
    // Audible, and silent at its very end (no click when it stops).
    int loudest = 0;
    // Joins each pair of bytes, low byte first; the int16_t cast brings back the sign before the
    // absolute value is taken.
    for (size_t i = 0; i + 1 < chime.frames.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(chime.frames[i] | chime.frames[i + 1] << 8))));
    EXPECT_GT(loudest, 3000);
    EXPECT_EQ(int16_t(chime.frames[chime.frames.size() - 2] | chime.frames.back() << 8), 0);

    const Bytes wave = encodeWave(chime);
    // The header takes 44 bytes. This must hold before the lines below index into the data.
    ASSERT_EQ(wave.size(), 44 + chime.frames.size());
    EXPECT_EQ(std::memcmp(wave.data(), "RIFF", 4), 0);
    // The size field leaves out the first 8 bytes: 44144 in all gives 44136.
    EXPECT_EQ(wave[4] | wave[5] << 8 | wave[6] << 16 | wave[7] << 24, int(wave.size() - 8));
    EXPECT_EQ(decodeWave(wave), chime);
}

TEST(WaveSound, OtherChunksAreSkippedAndAnOddChunkIsPadded) {
    const PcmSound sound = stereo8(5);  // 10 bytes of frames
    Bytes wave = encodeWave(sound);
    // A "LIST" chunk of odd size, with its pad byte, between the format and the data.
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where the data chunk begins, after 12 bytes of RIFF header and 24 of format
    // chunk. The list chunk states 3 bytes but takes up 4, so a reader that ignores the pad byte
    // would miss the data chunk.
    wave.insert(wave.begin() + 36, list.begin(), list.end());
    EXPECT_EQ(decodeWave(wave), sound);
}

TEST(WaveSound, DataCutShortKeepsTheWholeFramesThatAreThere) {
    const PcmSound sound = stereo8(6);
    Bytes wave = encodeWave(sound);
    // Of 12 data bytes 9 remain, and the decoder keeps 8, which is 4 whole frames of 2 bytes. The
    // chunk's own size field still says 12.
    wave.resize(wave.size() - 3);  // the last frame and a half are gone
    const std::optional<PcmSound> decoded = decodeWave(wave);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.size(), 8u);
    EXPECT_TRUE(std::equal(decoded->frames.begin(), decoded->frames.end(), sound.frames.begin()));
}

TEST(WaveSound, FilesThatAreNoPlainPcmDecodeToNothing) {
    const Bytes good = encodeWave(stereo8(4));
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Each row spoils one part of a good file: the format tag is at 20, the channel count at 22,
    // the bits per sample at 34 and the data chunk's name at 36. Changing byte 12 hides the format
    // chunk's name, so the data chunk arrives with no format known.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"not RIFF", [](Bytes& b) { b[0] = 'X'; }},
        {"not WAVE", [](Bytes& b) { b[8] = 'A'; }},
        {"compressed", [](Bytes& b) { put16(b, 20, 2); }},
        {"24-bit", [](Bytes& b) { put16(b, 34, 24); }},
        {"six channels", [](Bytes& b) { put16(b, 22, 6); }},
        {"no channels", [](Bytes& b) { put16(b, 22, 0); }},
        {"no data chunk", [](Bytes& b) { b[36] = 'd', b[37] = 'u', b[38] = 'm', b[39] = 'b'; }},
        {"data before format", [](Bytes& b) { b[12] = 'x'; }},
        {"format cut short", [](Bytes& b) { b.resize(30); }},
        {"chunk larger than the file", [](Bytes& b) { b[16] = 0xFF, b[17] = 0xFF, b[18] = 0xFF, b[19] = 0x7F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps the damage from adding up.
        Bytes wave = good;
        c.damage(wave);
        EXPECT_FALSE(decodeWave(wave).has_value());
        RecordingAudio audio;
        // Playing must report failure and also leave the audio layer uncalled.
        EXPECT_FALSE(playWaveFromMemory(audio, wave));
        EXPECT_TRUE(audio.played.empty());
    }
}

TEST(WaveSound, PlayingFromMemoryHandsTheDecodedSoundToTheAudioLayer) {
    RecordingAudio audio;
    const PcmSound sound = stereo8(3);
    EXPECT_TRUE(playWaveFromMemory(audio, encodeWave(sound)));
    // Checked first because the next line reads element 0.
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(audio.played[0], sound);
}

}  // namespace
