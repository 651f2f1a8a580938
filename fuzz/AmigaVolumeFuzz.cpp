// The AmigaDOS reader over an image of any content, and the map of damaged blocks onto it.
//
// Input: flags (bit 0 HD, bit 1 82 cylinders), then blocks of the image, each a block number
// (2 bytes, big-endian, taken modulo the image's blocks), a length (2 bytes, at most 512) and
// the bytes; the rest of the image is zeros. The image is read once as it is and once with the
// blocks the input wrote taken as damaged.
//
// Holds: the reader ends; a DOS volume has one owner per block of the image, every owner's
// entry exists, directories lie less than 100 deep, and a volume whose bitmap agrees has no
// block both free and in use; the damage map puts every block of the image into exactly one
// part, and none into free space without a readable bitmap.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "amigados/AmigaVolume.h"
#include "amigados/VolumeDamage.h"

using namespace Tarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const size_t blocks = size_t(flags & 1 ? 44 : 22) * (flags & 2 ? 82 : 80);
    std::vector<uint8_t> image(blocks * AmigaBlockBytes, 0);
    std::vector<uint32_t> written;
    for (size_t at = 1; at + 4 <= size;) {
        const size_t block = (size_t(data[at]) << 8 | data[at + 1]) % blocks;
        written.push_back(uint32_t(block));
        size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (length > AmigaBlockBytes) length = AmigaBlockBytes;
        if (length > size - at) length = size - at;
        std::copy_n(data + at, length, image.begin() + long(block * AmigaBlockBytes));
        at += length;
    }

    std::vector<uint32_t> all(blocks);
    for (size_t b = 0; b < blocks; ++b) all[b] = uint32_t(b);
    for (const std::vector<uint32_t>& damaged : {std::vector<uint32_t>{}, written}) {
        const AmigaVolume volume = readAmigaVolume(image, damaged);
        if (!volume.dos) return 0;
        FUZZ_CHECK(volume.owners.size() == blocks);
        for (const BlockOwner& owner : volume.owners) FUZZ_CHECK(owner.entry < int(volume.entries.size()));
        for (const VolumeEntry& entry : volume.entries) FUZZ_CHECK(entry.depth < 100 && !entry.path.empty());
        if (volume.bitmapAgrees()) FUZZ_CHECK(volume.freeButUsed == 0);

        size_t counted = 0;
        const std::vector<DamagedPart> parts = damagedParts(volume, all);
        for (const DamagedPart& part : parts) {
            counted += part.blocks.size();
            FUZZ_CHECK(part.kind != DamageKind::FreeSpace || volume.bitmapReadable);
        }
        FUZZ_CHECK(counted == blocks);
        whyFilesMayBeLost(volume, parts);
    }
    return 0;
}
