// Saving a volume's files from images of our own making: the bytes of sound and damaged files,
// what is found where the tree is lost, deleted files, and images made to mislead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "amigados/AmigaBlock.h"
#include "amigados/VolumeRescue.h"
#include "base/BadSectorFiller.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin::testing {
namespace {

using Bytes = AmigaImageWriter::Bytes;

Bytes contentOf(size_t size, uint8_t seed = 1) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 13 + seed + i / 509);
    return bytes;
}

const RescuedEntry* entryAt(const RescuedVolume& volume, const std::string& path, FoundBy found = FoundBy::Directory) {
    for (const RescuedEntry& e : volume.entries)
        if (e.amigaPath == path && e.found == found) return &e;
    return nullptr;
}

std::string notesOf(const RescuedEntry& e) {
    std::string text;
    for (const std::string& n : e.notes) text += n + "\n";
    return text;
}

void zeroBlock(Bytes& image, uint32_t block) { std::fill_n(image.begin() + long(block) * 512, 512, uint8_t(0)); }

RescuedVolume rescued(const Bytes& image, const std::vector<uint32_t>& damaged = {}, RescueOptions options = {}) {
    return rescueVolume(image, damaged, options);
}

// Bytes [from, to) of a file as lost, the rest as given.
void expectLostExactly(const RescuedEntry& e, const Bytes& content, std::vector<ByteRange> lost, uint8_t fill = 0) {
    ASSERT_EQ(e.data.size(), content.size());
    ASSERT_EQ(e.lost.size(), lost.size()) << notesOf(e);
    for (size_t i = 0; i < lost.size(); ++i) {
        EXPECT_EQ(e.lost[i].from, lost[i].from);
        EXPECT_EQ(e.lost[i].to, lost[i].to);
    }
    for (size_t at = 0; at < content.size(); ++at) {
        const bool gone = std::any_of(lost.begin(), lost.end(), [&](const ByteRange& r) { return at >= r.from && at < r.to; });
        if (!gone) {
            ASSERT_EQ(e.data[at], content[at]) << "byte " << at;
        } else if (fill == 0) {
            ASSERT_EQ(e.data[at], 0) << "byte " << at;
        }
    }
}

struct Flavour {
    bool ffs, hd, international;
};

// Every kind of entry of a sound disk comes back as written, in all flavours.
TEST(VolumeRescue, SoundDisksGiveBackEveryEntry) {
    for (const Flavour f : {Flavour{false, false, false}, Flavour{true, false, true}, Flavour{false, true, true},
                            Flavour{true, true, false}}) {
        SCOPED_TRACE(std::string(f.ffs ? "FFS" : "OFS") + (f.hd ? " HD" : " DD") + (f.international ? " intl" : ""));
        AmigaImageWriter writer({f.ffs, f.hd, f.international, true, "Sound"});
        const uint32_t per = f.ffs ? 512 : 488;
        const uint32_t work = writer.addDirectory(writer.root(), "Work");
        const std::string longName = "A name of thirty characters..";
        const Bytes big = contentOf(73 * per, 5), exact = contentOf(72 * per, 9), one = contentOf(per, 3);
        writer.addFile(writer.root(), "empty", {});
        const uint32_t oneFile = writer.addFile(work, "one block", one);
        writer.addFile(work, longName + "x", exact);
        writer.addFile(work, "extended", big);
        writer.addSoftLink(writer.root(), "Link", "Work/extended");
        writer.addHardLink(writer.root(), "Again", oneFile);
        Bytes image = writer.image();
        // Protection bits and a comment, as the Amiga keeps them in the header.
        AmigaImageWriter::setWordSummed(image, oneFile, 80, 0x42);
        image[size_t(oneFile) * 512 + 328] = 5;
        std::copy_n("Hello", 5, image.begin() + long(oneFile) * 512 + 329);
        AmigaImageWriter::setWordSummed(image, oneFile, 81, per);

        const RescuedVolume v = rescued(image);
        ASSERT_TRUE(v.readable) << v.why;
        EXPECT_EQ(v.volumeName, "Sound");
        ASSERT_EQ(v.entries.size(), 7u);
        const struct {
            std::string path;
            const Bytes* content;
        } files[] = {{"empty", nullptr}, {"Work/one block", &one}, {"Work/" + longName + "x", &exact}, {"Work/extended", &big}};
        for (const auto& file : files) {
            const RescuedEntry* e = entryAt(v, file.path);
            ASSERT_NE(e, nullptr) << file.path;
            EXPECT_EQ(e->state, RescueState::Whole) << file.path << "\n" << notesOf(*e);
            EXPECT_EQ(e->data, file.content ? *file.content : Bytes{}) << file.path;
            EXPECT_TRUE(e->lost.empty());
        }
        const RescuedEntry* oneEntry = entryAt(v, "Work/one block");
        EXPECT_EQ(oneEntry->protection, 0x42u);
        EXPECT_EQ(oneEntry->comment, "Hello");
        EXPECT_EQ(oneEntry->date.days, 6000);
        EXPECT_EQ(v.entries[size_t(oneEntry->parent)].amigaPath, "Work");
        const RescuedEntry* soft = entryAt(v, "Link");
        ASSERT_NE(soft, nullptr);
        EXPECT_EQ(soft->kind, EntryKind::SoftLink);
        EXPECT_EQ(soft->linkTarget, "Work/extended");
        const RescuedEntry* hard = entryAt(v, "Again");
        ASSERT_NE(hard, nullptr);
        EXPECT_EQ(hard->kind, EntryKind::FileLink);
        EXPECT_EQ(hard->linkTarget, "Work/one block");
        EXPECT_EQ(hard->data, one);
    }
}

// A damaged block costs its own bytes and no others: from the map on both flavours, from its
// own checks on OFS even without one; the filler marks the gap when asked.
TEST(VolumeRescue, DamagedBlocksLeaveTheirRangesFilled) {
    for (const bool ffs : {false, true}) {
        SCOPED_TRACE(ffs ? "FFS" : "OFS");
        AmigaImageWriter writer({ffs, false, false, true, "Hurt"});
        const uint32_t per = ffs ? 512 : 488;
        const Bytes content = contentOf(10 * per + 100);
        const uint32_t file = writer.addFile(writer.root(), "notes", content);
        Bytes image = writer.image();
        const std::vector<uint32_t> data = writer.dataBlocks(file);

        // Blocks 3 and 4 (from 0) and the short last one named by the map.
        const RescuedVolume mapped = rescued(image, {data[3], data[4], data[10]}, {false, MissingFill::Zeros, true});
        const RescuedEntry* e = entryAt(mapped, "notes");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->state, RescueState::Damaged);
        expectLostExactly(*e, content, {{3 * per, 5 * per}, {10 * per, 10 * per + 100}});
        EXPECT_NE(notesOf(*e).find("Data blocks 4, 5, 11 of 11 are hit by bad or missing sectors"), std::string::npos)
            << notesOf(*e);

        const RescuedVolume filled = rescued(image, {data[3]}, {false, MissingFill::BadSectorFiller, true});
        const RescuedEntry* f = entryAt(filled, "notes");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::string(f->data.begin() + 3 * per, f->data.begin() + 3 * per + 16), BadSectorFillerText);

        // Without a map: a block kept with a bad checksum, and one written as zeros.
        Bytes hurt = image;
        hurt[size_t(data[6]) * 512 + 200] ^= 0x10;
        zeroBlock(hurt, data[7]);
        const RescuedVolume unmapped = rescued(hurt);
        const RescuedEntry* g = entryAt(unmapped, "notes");
        ASSERT_NE(g, nullptr);
        if (ffs) {
            EXPECT_EQ(g->state, RescueState::Whole) << "plain data: nothing tells";
        } else {
            expectLostExactly(*g, content, {{6 * per, 8 * per}});
        }
    }
}

// Past 72 data blocks the list goes on in extension blocks. With one lost, OFS blocks are found
// by their own headers and the file comes back whole; FFS loses what only that list named.
TEST(VolumeRescue, AnExtensionBlockLost) {
    for (const bool ffs : {false, true}) {
        SCOPED_TRACE(ffs ? "FFS" : "OFS");
        AmigaImageWriter writer({ffs, false, false, true, "Long"});
        const uint32_t per = ffs ? 512 : 488;
        const Bytes content = contentOf(80 * per);
        const uint32_t file = writer.addFile(writer.root(), "long", content);
        Bytes image = writer.image();
        const uint32_t extension = writer.extensionBlocks(file).at(0);
        zeroBlock(image, extension);
        const RescuedVolume v = rescued(image, {extension}, {false, MissingFill::Zeros, true});
        const RescuedEntry* e = entryAt(v, "long");
        ASSERT_NE(e, nullptr);
        if (ffs) {
            EXPECT_EQ(e->state, RescueState::Damaged);
            expectLostExactly(*e, content, {{72 * per, 80 * per}});
        } else {
            EXPECT_EQ(e->state, RescueState::Whole) << notesOf(*e);
            EXPECT_EQ(e->data, content);
            EXPECT_NE(notesOf(*e).find("8 data blocks were found by its own header"), std::string::npos) << notesOf(*e);
        }
    }
}

// With the root lost nothing is reached from the top: every header that holds is found, the
// directories with what they hold, in lost+found with the block of the parent they name.
TEST(VolumeRescue, WhatTheTreeLostIsFound) {
    AmigaImageWriter writer({true, false, false, true, "Lost"});
    const uint32_t work = writer.addDirectory(writer.root(), "Work");
    const uint32_t inner = writer.addDirectory(work, "Inner");
    const Bytes a = contentOf(3000), b = contentOf(700, 9);
    writer.addFile(inner, "deep file", a);
    const uint32_t top = writer.addFile(writer.root(), "Top file", b);
    Bytes image = writer.image();
    zeroBlock(image, writer.root());

    const RescuedVolume v = rescued(image, {writer.root()}, {false, MissingFill::Zeros, true});
    ASSERT_TRUE(v.readable) << v.why;
    const RescuedEntry* w = entryAt(v, "Work", FoundBy::LostAndFound);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parent, -1);
    EXPECT_EQ(w->parentBlock, writer.root());
    EXPECT_TRUE(w->parentKnown) << "the root's block is known where the root is";
    const RescuedEntry* deep = entryAt(v, "Work/Inner/deep file", FoundBy::LostAndFound);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->data, a);
    EXPECT_EQ(v.entries[size_t(v.entries[size_t(deep->parent)].parent)].amigaPath, "Work");
    const RescuedEntry* t = entryAt(v, "Top file", FoundBy::LostAndFound);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->headerBlock, top);
    EXPECT_EQ(t->data, b);
    EXPECT_EQ(v.entries.size(), 4u) << "each entry once";

    // A hash chain broken by a bad header: the entries behind it are found, named after the
    // directory their headers give.
    AmigaImageWriter chain({false, false, false, true, "Chain"});
    const uint32_t dir = chain.addDirectory(chain.root(), "Dir");
    // Same hash slot: "ab" and "ba"? Names of one length whose letters sum alike collide less
    // reliably; find two that share a slot.
    std::string first = "f0", second;
    for (int i = 1; i < 1000 && second.empty(); ++i)
        if (chain.hashOf("f" + std::to_string(i)) == chain.hashOf(first)) second = "f" + std::to_string(i);
    ASSERT_FALSE(second.empty());
    chain.addFile(dir, first, contentOf(100));
    const uint32_t broken = chain.addFile(dir, second, contentOf(200));  // first in the chain
    Bytes chained = chain.image();
    chained[size_t(broken) * 512 + 40] ^= 1;
    const RescuedVolume c = rescued(chained);
    const RescuedEntry* behind = entryAt(c, "Dir/" + first, FoundBy::LostAndFound);
    ASSERT_NE(behind, nullptr) << "the chain behind the bad header";
    EXPECT_TRUE(behind->parentKnown);
    EXPECT_EQ(behind->parentPath, "Dir");
    EXPECT_EQ(behind->data, contentOf(100));
    ASSERT_NE(entryAt(c, "Dir/" + second), nullptr);
    EXPECT_EQ(entryAt(c, "Dir/" + second)->state, RescueState::Unreadable);
}

// A deleted file: out of its directory, its blocks free in the bitmap. Kept only when asked.
TEST(VolumeRescue, DeletedFilesOnlyWhenAsked) {
    AmigaImageWriter writer({false, false, false, true, "Deleted"});
    const Bytes gone = contentOf(1500);
    const uint32_t file = writer.addFile(writer.root(), "gone", gone);
    writer.addFile(writer.root(), "kept", contentOf(10));
    Bytes image = writer.image();
    // Out of the root's table, and its blocks marked free, as the Amiga deletes.
    const uint32_t slot = 6 + writer.hashOf("gone");
    AmigaImageWriter::setWordSummed(image, writer.root(), int(slot), 0);
    for (uint32_t b : std::vector<uint32_t>{file, writer.dataBlocks(file)[0], writer.dataBlocks(file)[1],
                                            writer.dataBlocks(file)[2], writer.dataBlocks(file)[3]}) {
        const uint32_t bit = b - 2;
        image[size_t(writer.bitmapBlock()) * 512 + 4 + (bit / 32) * 4 + 3 - (bit % 32) / 8] |= uint8_t(1u << (bit % 8));
    }
    AmigaImageWriter::setWordSummed(image, writer.bitmapBlock(), 0, 0);
    uint32_t sum = 0;
    for (int i = 0; i < 128; ++i) sum += amigados::Block(std::span<const uint8_t>(image).subspan(size_t(writer.bitmapBlock()) * 512, 512)).word(i);
    AmigaImageWriter::setWordIn(image, writer.bitmapBlock(), 0, uint32_t(0) - sum);

    const RescuedVolume plain = rescued(image);
    EXPECT_EQ(plain.deletedLeft, 1u);
    EXPECT_EQ(plain.entries.size(), 1u);
    const RescuedVolume undeleted = rescued(image, {}, {true, MissingFill::Zeros, false});
    const RescuedEntry* e = entryAt(undeleted, "gone", FoundBy::Deleted);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data, gone);
    EXPECT_EQ(undeleted.deletedLeft, 0u);
}

// Images made to mislead: every loop ends, nothing points outside the image, and no file grows
// past what the disk holds.
TEST(VolumeRescue, MisleadingStructuresEnd) {
    AmigaImageWriter writer({true, false, false, true, "Hostile"});
    const uint32_t dir = writer.addDirectory(writer.root(), "Dir");
    const uint32_t huge = writer.addFile(dir, "huge", contentOf(600));
    const uint32_t loop = writer.addFile(dir, "loop", contentOf(80 * 512));
    const uint32_t wild = writer.addFile(writer.root(), "wild", contentOf(3 * 512));
    Bytes image = writer.image();
    AmigaImageWriter::setWordSummed(image, huge, 81, 0xFFFFFFFFu);  // 4 GB
    const uint32_t ext = writer.extensionBlocks(loop).at(0);
    AmigaImageWriter::setWordSummed(image, ext, 126, ext);  // an extension that leads to itself
    AmigaImageWriter::setWordSummed(image, loop, 126, ext);
    AmigaImageWriter::setWordSummed(image, wild, 6 + 71, 0x7FFFFFFF);  // its first block far outside
    AmigaImageWriter::setWordSummed(image, wild, 6 + 70, wild);         // ... its second its own header
    // The directory's own chain leading back into itself, and a lost directory holding itself.
    AmigaImageWriter::setWordSummed(image, huge, 124, dir);

    const RescuedVolume v = rescued(image);
    ASSERT_TRUE(v.readable);
    uint64_t total = 0;
    for (const RescuedEntry& e : v.entries) total += e.data.size();
    EXPECT_LE(total, 4ull * 1760 * 512);
    const RescuedEntry* h = entryAt(v, "Dir/huge");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->state, RescueState::Damaged);
    EXPECT_EQ(h->data.size(), 2u * 512) << "as far as its list reaches";
    const RescuedEntry* w = entryAt(v, "wild");
    ASSERT_NE(w, nullptr);
    expectLostExactly(*w, contentOf(3 * 512), {{0, 2 * 512}});
}

}  // namespace
}  // namespace Tarvelin::testing
