// The flux stream bytes, as the board sends them (times in ns):
//
// High density ("{" on an HD link), one byte, four fields, bits 7-6 first in time:
//      7  6   5  4   3  2   1  0
//     [ 1st ][ 2nd ][ 3rd ][ 4th ]     v = 0..2: code v, 4000 + 2000 v
//                                      v = 3:    the index pulse, code 0, 4000
//
// Double density ("{"), one byte, two samples:
//      7    6  5   4  3   2  1  0
//     [ix][  A  ][  B  ][ fraction f ]   A then B: code = x - 1 for x = 1..3, else 3;
//                                        time 3000 + 2000 code + 250 f; index with A
//
// Double density, high accuracy ("F"): the start byte C3, then pairs of bytes, four samples:
//     byte 1:  [ 1st ][ 2nd ][ 3rd ][ 4th ]      fields coded as A and B above
//     byte 2:  [ix][      fraction g      ]      time 3000 + 2000 code + g * 2000 / 128;
//               7   6                    0       index with the 1st
//
// Times run from 3000 to 10750 ns. Code 3 is five cells without a transition: the stream's
// way of covering a long gap, whose rest follows as further samples.
#include "transfer/FluxStreamDecoder.h"

namespace Tarvelin {

namespace {

constexpr uint8_t NoTransitionCode = 3;

uint8_t ddCode(unsigned field) { return field == 0 ? NoTransitionCode : uint8_t(field - 1); }

unsigned field(uint8_t byte, unsigned slot) { return (byte >> (6 - 2 * slot)) & 3u; }

}  // namespace

void FluxStreamDecoder::reset(FluxStreamKind kind) {
    kind_ = kind;
    expectStart_ = kind == FluxStreamKind::HighAccuracy;
    startRejected_ = false;
    havePairFirst_ = false;
    pairFirst_ = 0;
}

size_t FluxStreamDecoder::decodeByte(uint8_t byte, std::span<StreamSample, MaxSamplesPerStreamByte> out) {
    switch (kind_) {
        case FluxStreamKind::HighDensity:
            for (unsigned slot = 0; slot < 4; ++slot) {
                unsigned v = field(byte, slot);
                if (v == 3)
                    out[slot] = {{4000, 0}, true};
                else
                    out[slot] = {{uint16_t(4000 + 2000 * v), uint8_t(v)}, false};
            }
            return 4;

        case FluxStreamKind::DoubleDensity: {
            const unsigned fraction = byte & 7u;
            const uint8_t a = ddCode((byte >> 5) & 3u);
            const uint8_t b = ddCode((byte >> 3) & 3u);
            out[0] = {{uint16_t(3000 + 2000 * a + 250 * fraction), a}, (byte & 0x80) != 0};
            out[1] = {{uint16_t(3000 + 2000 * b + 250 * fraction), b}, false};
            return 2;
        }

        case FluxStreamKind::HighAccuracy:
            if (startRejected_) return 0;
            if (expectStart_) {
                expectStart_ = false;
                startRejected_ = byte != HighAccuracyStartByte;
                return 0;
            }
            if (!havePairFirst_) {
                pairFirst_ = byte;
                havePairFirst_ = true;
                return 0;
            }
            havePairFirst_ = false;
            {
                const unsigned fractionNs = (unsigned(byte & 0x7F) * 2000u) / 128u;
                for (unsigned slot = 0; slot < 4; ++slot) {
                    const uint8_t code = ddCode(field(pairFirst_, slot));
                    out[slot] = {{uint16_t(3000 + 2000 * code + fractionNs), code}, slot == 0 && (byte & 0x80) != 0};
                }
            }
            return 4;
    }
    return 0;
}

}  // namespace Tarvelin
