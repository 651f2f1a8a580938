#pragma once
// The PC's side of the layouts, written again for the board's tests: expanding read codes
// into MFM bits, decoding stream bytes, and finding AmigaDOS sectors in MFM bits.
#include <cstdint>
#include <map>
#include <vector>

namespace simtest {

// "<" codes (1, 2, 3 = 2, 3, 4 cells; 0 = 4 cells without flux) as MFM bits.
std::vector<uint8_t> expandReadCodes(const std::vector<uint8_t>& codes);
// "{" high-density stream bytes as MFM bits (0, 1, 2, 3 = 2, 3, 4, 2 cells).
std::vector<uint8_t> expandHdStream(const std::vector<uint8_t>& bytes);

struct Sample {
    uint32_t ns;
    int code;  // 0, 1, 2 = 2, 3, 4 cells; 3 = 5 cells without flux
    bool index;
};
std::vector<Sample> decodeDdStream(const std::vector<uint8_t>& bytes);
std::vector<Sample> decodeHighAccuracyStream(const std::vector<uint8_t>& bytes);  // from the 0xC3 on

// Good sectors (data checksum right) found in MFM bits: sector number -> 512 bytes.
std::map<int, std::vector<uint8_t>> findGoodSectors(const std::vector<uint8_t>& bits, int expectedTrack);

// Encoders of the PC's write layouts, for feeding the board.
std::vector<uint8_t> mfmToHdCodes(const std::vector<uint8_t>& mfm);
std::vector<uint8_t> fluxWriteData(const std::vector<uint32_t>& intervalsNs);

}  // namespace simtest
