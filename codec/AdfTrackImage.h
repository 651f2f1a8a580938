#pragma once
// The MFM image of one whole track as the ADF writer sends it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/DiskSurface.h"

namespace Tarvelin {

class AdfTrackImage {
public:
    static constexpr size_t LeadInBytes = 1652;
    static constexpr size_t DdImageBytes = 13630;
    static constexpr size_t HdImageBytes = 25598;

    explicit AdfTrackImage(bool hd);

    // Encodes the track's sectors (sectors per track x 512 bytes) into the image.
    void build(int cylinder, DiskSurface side, std::span<const uint8_t> trackData);

    // With index alignment the board starts at the index pulse and the lead-in is left out.
    const uint8_t* sendData(bool indexAlign) const { return image_.data() + (indexAlign ? LeadInBytes : 0); }
    size_t sendLength(bool indexAlign) const { return image_.size() - (indexAlign ? LeadInBytes : 0); }

    const std::vector<uint8_t>& bytes() const { return image_; }

private:
    bool hd_;
    int sectors_;
    std::vector<uint8_t> image_;
};

}  // namespace Tarvelin
