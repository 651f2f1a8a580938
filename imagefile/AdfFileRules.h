#pragma once
// What an ADF file's size and first bytes say of it: its density, or that it is no sector
// image at all. Pure rules, checked without a board.
#include <cstdint>
#include <span>

namespace Tarvelin {

inline constexpr uint64_t LargestDdAdfBytes = 923648;  // 82 cylinders of 11 sectors
inline constexpr uint64_t HdAdfBytes80 = 1802240, HdAdfBytes82 = 1847296;

// A file larger than any DD image is an HD image only at one of the two HD sizes; any other
// such size (an 84-cylinder DD image, say) says nothing certain about its density.
inline constexpr bool isUnknownAdfSize(uint64_t fileBytes) {
    return fileBytes > LargestDdAdfBytes && fileBytes != HdAdfBytes80 && fileBytes != HdAdfBytes82;
}

// "UAE--ADF" at the start: an extended ADF, which holds raw tracks rather than sectors.
bool isExtendedAdf(std::span<const uint8_t> firstBytes);

}  // namespace Tarvelin
