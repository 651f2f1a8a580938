#pragma once
// A key that sends several bytes is one key press. Arrows, Home, End and the function keys send
// an escape sequence: ESC followed at once by more bytes. ESC on its own is the Escape key.
#include <functional>

namespace Tarvelin {

// How long the bytes of one sequence may lie apart. Terminals send a sequence in one piece;
// a person cannot press another key after Escape this quickly.
inline constexpr int KeySequenceGapMs = 25;

// The key that begins with byte first. nextByte returns the next byte of input if one comes
// within KeySequenceGapMs, and a negative value otherwise; it is asked only for bytes that
// belong to the key. Gives first itself for a key of one byte, ConsoleKey::Escape for a lone
// ESC and ConsoleKey::Other for a sequence.
int keyFromBytes(int first, const std::function<int()>& nextByte);

}  // namespace Tarvelin
