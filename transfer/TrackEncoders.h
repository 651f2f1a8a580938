#pragma once
// The two compact forms a track is written in, as plain functions over bytes: high-density
// 2-bit interval codes and double-density 4-bit nibbles (with precompensation marks when
// asked). Each returns false when the output would overflow its budget of four bytes per MFM
// byte plus 16. The code form ends with its zero byte.
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin {

bool encodeHdCodes(std::span<const uint8_t> mfm, std::vector<uint8_t>& codes);
bool encodeDdNibbles(std::span<const uint8_t> mfm, bool usePrecomp, std::vector<uint8_t>& nibbles);

}  // namespace Tarvelin
