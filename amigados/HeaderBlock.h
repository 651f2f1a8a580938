#pragma once
// What a header block (file, directory or link) says of its entry, for saving the entry on
// another system. Beside the fields AmigaBlock.h draws, by byte offset:
//
//   320  protection bits: 0 delete, 1 execute, 2 write, 3 read (each set when it is denied),
//        4 archived, 5 pure, 6 script, 7 hold
//   328  comment: length byte and up to 79 Latin-1 characters
//
// A header is taken only when it holds: checksum, type 2, its own block number, a known
// secondary type and a name of 1 to 30 characters without a zero byte.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "amigados/AmigaBlock.h"
#include "amigados/AmigaVolume.h"

namespace Tarvelin {

struct HeaderFacts {
    int32_t secondaryType = 0;
    std::string latin1Name;
    std::string latin1Comment;
    uint32_t size = 0;  // a file's length in bytes
    uint32_t protection = 0;
    uint32_t parent = 0;
    uint32_t hashNext = 0;
    uint32_t realEntry = 0;  // a hard link's entry
    AmigaDate date;
};

// The header in block n (bytes: that block's 512), or nothing when it does not hold.
std::optional<HeaderFacts> readHeaderBlock(std::span<const uint8_t> bytes, uint32_t n);

// "----rwed", as AmigaDOS lists the bits h s p a r w e d.
std::string protectionText(uint32_t protection);

// The disk's Latin-1 as UTF-8, up to the first zero byte.
std::string latin1AsUtf8(std::span<const uint8_t> latin1);
std::string latin1AsUtf8(std::string_view latin1);

}  // namespace Tarvelin
