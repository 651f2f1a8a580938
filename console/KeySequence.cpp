// The sequences terminals send for the keys that have no character:
//
//   ESC [ params final       CSI: arrows "ESC [ A", Home "ESC [ H" or "ESC [ 1 ~", End
//                            "ESC [ F" or "ESC [ 4 ~", F5 "ESC [ 1 5 ~", modified "ESC [ 1 ; 5 A";
//                            params and intermediates are 0x20-0x3F, the final byte 0x40-0x7E
//   ESC [ [ letter           Linux console F1-F5 ("ESC [ [ A")
//   ESC O letter             SS3: F1-F4 "ESC O P".."ESC O S", Home/End in application mode
//   ESC ESC ...              Alt with one of the above on some terminals
//   ESC byte                 Alt with an ordinary key
#include "console/KeySequence.h"

#include "console/ConsoleIO.h"

namespace Tarvelin {
namespace {

constexpr int LongestSequence = 16;  // more parameter bytes than any key sends

bool isFinalByte(int byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

int keyFromBytes(int first, const std::function<int()>& nextByte) {
    if (first != ConsoleKey::Escape) return first;
    int byte = nextByte();
    if (byte < 0) return ConsoleKey::Escape;
    if (byte == ConsoleKey::Escape) byte = nextByte();
    if (byte == '[') {
        byte = nextByte();
        if (byte == '[') {
            nextByte();
            return ConsoleKey::Other;
        }
        for (int length = 0; byte >= 0 && !isFinalByte(byte) && length < LongestSequence; ++length) byte = nextByte();
    } else if (byte == 'O') {
        nextByte();
    }
    return ConsoleKey::Other;
}

}  // namespace Tarvelin
