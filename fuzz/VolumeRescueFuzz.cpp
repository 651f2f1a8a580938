// Saving a volume's files from an image of any content, with any map of damaged blocks.
//
// Input: as fuzz_amiga_volume's (flags, then blocks: number, length, bytes), with two more flag
// bits (bit 2 undelete, bit 3 the bad-sector filler for lost bytes); a block given with length 0
// is named damaged.
//
// Holds: the rescue ends; all files' bytes together stay within four times the disk; every
// lost range lies inside its file, in order, apart from the next; every entry's directory comes
// before it and is a directory; every name made for either host is one name inside its folder.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "amigados/VolumeRescue.h"
#include "base/HostNames.h"

using namespace Tarvelin;

namespace {

bool oneName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const size_t blocks = size_t(flags & 1 ? 44 : 22) * (flags & 2 ? 82 : 80);
    std::vector<uint8_t> image(blocks * AmigaBlockBytes, 0);
    std::vector<uint32_t> damaged;
    for (size_t at = 1; at + 4 <= size;) {
        const size_t block = (size_t(data[at]) << 8 | data[at + 1]) % blocks;
        size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (length == 0) damaged.push_back(uint32_t(block));
        if (length > AmigaBlockBytes) length = AmigaBlockBytes;
        if (length > size - at) length = size - at;
        std::copy_n(data + at, length, image.begin() + long(block * AmigaBlockBytes));
        at += length;
    }

    const RescueOptions options{(flags & 4) != 0, flags & 8 ? MissingFill::BadSectorFiller : MissingFill::Zeros, true};
    const RescuedVolume volume = rescueVolume(image, damaged, options);
    uint64_t total = 0;
    for (size_t i = 0; i < volume.entries.size(); ++i) {
        const RescuedEntry& e = volume.entries[i];
        total += e.data.size();
        FUZZ_CHECK(!e.amigaPath.empty());
        FUZZ_CHECK(e.parent < int(i));
        if (e.parent >= 0) FUZZ_CHECK(volume.entries[size_t(e.parent)].kind == EntryKind::Directory);
        uint64_t end = 0;
        for (const ByteRange& r : e.lost) {
            FUZZ_CHECK(r.from >= end && r.from < r.to && r.to <= e.data.size());
            end = r.to + 1;
        }
        FUZZ_CHECK(oneName(safeHostName(e.name, HostNameRules::Posix)));
        FUZZ_CHECK(oneName(safeHostName(e.name, HostNameRules::Windows)));
    }
    FUZZ_CHECK(total <= 4 * uint64_t(blocks) * AmigaBlockBytes);
    return 0;
}
