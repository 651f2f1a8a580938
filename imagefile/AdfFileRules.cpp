/*
 * Recognises an extended ADF image by its first eight bytes.
 */
#include "imagefile/AdfFileRules.h"

#include <algorithm>

namespace Tarvelin {
namespace {

constexpr uint8_t ExtendedAdfMagic[8] = {'U', 'A', 'E', '-', '-', 'A', 'D', 'F'};

}  // namespace

bool isExtendedAdf(std::span<const uint8_t> firstBytes) {
    // The size comes first because std::equal reads eight bytes unchecked; shorter or empty input
    // gives false.
    return firstBytes.size() >= sizeof ExtendedAdfMagic &&
           std::equal(std::begin(ExtendedAdfMagic), std::end(ExtendedAdfMagic), firstBytes.begin());
}

}  // namespace Tarvelin
