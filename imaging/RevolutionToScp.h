#pragma once
// A revolution of a disk's flux capture, as the rotation extractor gives it, turned into the
// values of an SCP track block (imagefile/ScpWriter.h).
#include <cstddef>
#include <span>

#include "imagefile/ScpWriter.h"
#include "transfer/RotationExtractor.h"

namespace Tarvelin {

// The flux values of one revolution of bitCount MFM bits: each 1 bit ends an interval of
// the bit times since the previous 1 (halved for high density). Time after the last 1 is
// dropped. out is overwritten; its storage is reused from track to track.
void revolutionToScp(std::span<const RotationExtractor::MFMSample> revolution, size_t bitCount, bool hd,
                     ScpRevolution& out);

}  // namespace Tarvelin
