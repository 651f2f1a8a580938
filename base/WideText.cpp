/*
 * Text is converted between wide strings and bytes, with bytes that are not UTF-8 carried through
 * as lone surrogates. fromUtf8() asks validSequence() at each position and escapes one byte when
 * the answer is 0. toUtf8() undoes this by testing for the escape range before it encodes
 * anything. The two must agree on that range, or names would not survive the round trip.
 */
#include "base/WideText.h"

#include <cstdint>

namespace Tarvelin {
namespace {

constexpr uint32_t EscapedByteBase = 0xDC00;  // U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF
constexpr uint32_t Replacement = 0xFFFD;

// Picks the surrogate pair handling at compile time; with a wider wchar_t one element holds any
// code point.
constexpr bool WideIsUtf16 = sizeof(wchar_t) == 2;

bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Only 0x80 and up is needed, because a byte below 0x80 is valid by itself and is never escaped.
bool isEscapedByte(uint32_t c) { return c >= EscapedByteBase + 0x80 && c <= EscapedByteBase + 0xFF; }

// The length of the valid UTF-8 sequence at text[i] with its code point, or 0. Overlong forms,
// surrogates and values above U+10FFFF are not valid: decoding them would let two byte strings
// give one name.
size_t validSequence(const std::string& text, size_t i, uint32_t& code) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t lowest;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead >> 5) == 0x6) {
        length = 2, lowest = 0x80, code = lead & 0x1Fu;
    } else if ((lead >> 4) == 0xE) {
        length = 3, lowest = 0x800, code = lead & 0x0Fu;
    } else if ((lead >> 3) == 0x1E) {
        length = 4, lowest = 0x10000, code = lead & 0x07u;
    } else {
        // Continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF cannot start a sequence.
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // U+00E9.
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lowest value per length catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (code < lowest || code > 0x10FFFF || isSurrogate(code)) return 0;
    return length;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<uint32_t>(text[i]);
        if (WideIsUtf16 && isHighSurrogate(c) && i + 1 < text.size()) {
            const auto low = static_cast<uint32_t>(text[i + 1]);
            if (isLowSurrogate(low)) {
                // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // This must come before the surrogate test below, which would turn the escaped byte into
        // U+FFFD.
        if (isEscapedByte(c)) {
            out += static_cast<char>(c - EscapedByteBase);
            continue;
        }
        if (c > 0x10FFFF || isSurrogate(c)) c = Replacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        if (const size_t length = validSequence(text, i, code)) {
            if (WideIsUtf16 && code >= 0x10000) {
                code -= 0x10000;
                out += static_cast<wchar_t>(0xD800 + (code >> 10));
                out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
            } else {
                out += static_cast<wchar_t>(code);
            }
            i += length;
        } else {
            // Only one byte is consumed, so decoding resumes at the next one: a lone E9 becomes
            // U+DCE9 and the text after it is read normally.
            out += static_cast<wchar_t>(EscapedByteBase + static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return out;
}

}  // namespace Tarvelin
