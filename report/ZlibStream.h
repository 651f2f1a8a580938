#pragma once
// The two checks and the stream a PNG file is made of: CRC-32 of its chunks and the zlib
// stream of its image data. The stream is deflated with zlib where the build has it; without
// zlib it is the same kind of stream in stored (uncompressed) blocks, larger but read by every
// PNG reader alike.
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin {

uint32_t crc32Of(std::span<const uint8_t> bytes);
std::vector<uint8_t> zlibStream(std::span<const uint8_t> bytes);
// The stream without zlib, in stored blocks.
std::vector<uint8_t> storedZlibStream(std::span<const uint8_t> bytes);

}  // namespace Tarvelin
