#pragma once
// Sounds in memory: the WAVE form the completion sound is kept in, and the plain samples the
// audio output plays.
//
// A WAVE file, all numbers little-endian:
//    0  "RIFF"   file size - 8 (32 bits)   "WAVE"
//   12  chunks, each: id (4 bytes), body size (32 bits), body, a pad byte after an odd size
//       "fmt "  format 1 = PCM (16), channels (16), samples per second (32),
//               bytes per second (32), bytes per frame (16), bits per sample (16)
//       "data"  the frames, channels interleaved; 8-bit samples unsigned, 16-bit signed
//       any other chunk is skipped
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gui/logic/AudioOutput.h"

namespace Tarvelin {

std::vector<uint8_t> encodeWave(const PcmSound& sound);
// Plain PCM only, 8 or 16 bits, 1 or 2 channels; nothing for anything else or a damaged file.
// A data chunk that claims more than the file holds is cut to what is there.
std::optional<PcmSound> decodeWave(std::span<const uint8_t> wave);

// The completion sound: a short rising chime of three bell-like notes, made here rather than
// kept as a recording.
PcmSound completionChime();

// Decodes wave and hands it to output; false (and nothing played) when it does not decode.
bool playWaveFromMemory(AudioOutput& output, std::span<const uint8_t> wave);

}  // namespace Tarvelin
