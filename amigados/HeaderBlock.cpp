/*
 * Decodes a header block into HeaderFacts and turns protection bits and Latin-1 text into
 * printable strings. readHeaderBlock tests the block before it fills in the facts, so a caller can
 * try it on any block of a disk. Names and comments stay Latin-1 until they are passed through
 * latin1AsUtf8.
 */
#include "amigados/HeaderBlock.h"

#include <algorithm>

namespace Tarvelin {
namespace {

using namespace amigados;

// A word index (80 * 4 is byte 320), whereas CommentAt is a byte offset.
constexpr int AtProtection = 80;
constexpr size_t CommentAt = 328;
constexpr size_t LongestComment = 79;

bool knownSecondary(int32_t type) {
    return type == SecondaryDirectory || type == SecondaryFile || type == SecondarySoftLink ||
           type == SecondaryDirectoryLink || type == SecondaryFileLink;
}

// Text stored as a length byte and its characters. The cap keeps a wrong length from reading into
// the fields behind it.
std::string counted(const Block& b, size_t at, size_t longest) {
    const size_t length = std::min<size_t>(b.byte(at), longest);
    const std::span<const uint8_t> text = b.bytes().subspan(at + 1, length);
    return std::string(text.begin(), text.end());
}

}  // namespace

std::optional<HeaderFacts> readHeaderBlock(std::span<const uint8_t> bytes, uint32_t n) {
    if (bytes.size() != AmigaBlockBytes) return std::nullopt;
    const Block b(bytes);
    // The block's own number must match n, which turns down a header copied to another place.
    if (!b.sumHolds() || b.signedWord(AtType) != TypeHeader || b.word(AtOwnBlock) != n ||
        !knownSecondary(b.signedWord(AtSecondaryType)))
        return std::nullopt;
    HeaderFacts facts;
    facts.latin1Name = counted(b, size_t(AtName) * 4, LongestName);
    // counted has already cut the name, so the length byte itself is tested: an overlong name
    // rejects the header instead of being shortened.
    if (facts.latin1Name.empty() || b.byte(size_t(AtName) * 4) > LongestName ||
        facts.latin1Name.find('\0') != std::string::npos)
        return std::nullopt;
    facts.secondaryType = b.signedWord(AtSecondaryType);
    facts.latin1Comment = counted(b, CommentAt, LongestComment);
    // A zero byte only ends the comment; unlike one in the name, it does not reject the header.
    facts.latin1Comment.erase(std::find(facts.latin1Comment.begin(), facts.latin1Comment.end(), '\0'),
                              facts.latin1Comment.end());
    facts.size = b.word(AtFileSize);
    facts.protection = b.word(AtProtection);
    facts.parent = b.word(AtParent);
    facts.hashNext = b.word(AtHashChain);
    facts.realEntry = b.word(AtRealEntry);
    facts.date = {b.signedWord(AtDate), b.signedWord(AtDate + 1), b.signedWord(AtDate + 2)};
    return facts;
}

std::string protectionText(uint32_t protection) {
    // h s p a are set when they apply; r w e d when they are denied.
    constexpr char Letters[] = "hsparwed";
    std::string text;
    for (int bit = 7; bit >= 0; --bit) {
        const bool set = (protection >> bit) & 1;
        // The low four bits deny, so they are shown when clear: 0 gives "----rwed", 0x11 gives
        // "---arwe-".
        const bool shown = bit >= 4 ? set : !set;
        text += shown ? Letters[7 - bit] : '-';
    }
    return text;
}

std::string latin1AsUtf8(std::string_view latin1) {
    return latin1AsUtf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(latin1.data()), latin1.size()));
}

std::string latin1AsUtf8(std::span<const uint8_t> latin1) {
    std::string text;
    for (uint8_t c : latin1) {
        if (c == 0) break;
        if (c < 0x80) {
            text += char(c);
        } else {
            // Latin-1 codes are Unicode code points, and those from 0x80 up take two bytes in
            // UTF-8: 0xE9 becomes 0xC3 0xA9.
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace Tarvelin
