// gzip files in memory: every way a file can be wrong has its own answer, and data larger than
// the caller takes is refused however well it compresses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/Gzip.h"

#define ZLIB_CONST
#include <zlib.h>

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

// Track-shaped data: a compressible stretch and a random one.
Bytes sampleData(size_t size, uint32_t seed = 3) {
    Bytes data(size);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i) data[i] = i % 5632 < 2000 ? uint8_t(i / 512) : uint8_t(random());
    return data;
}

// As much as zlib's gzip reader makes of the start of a file.
Bytes inflatedPrefix(const Bytes& file) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
    Bytes out(1 << 20);
    z.next_in = file.data();
    z.avail_in = uInt(file.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A member with the optional header fields the writer leaves out, put together by hand around
// the deflate data and trailer of a plain member.
Bytes memberWithFields(const Bytes& data, uint8_t flags, bool goodHeaderCrc = true) {
    const Bytes plain = gzipped(data);
    Bytes header(plain.begin(), plain.begin() + 10);
    header[3] = flags;
    if (flags & 4) header.insert(header.end(), {5, 0, 'A', 'P', 2, 0, 'x'});  // one extra subfield
    if (flags & 8) header.insert(header.end(), {'d', 'i', 's', 'k', '.', 'a', 'd', 'f', 0});
    if (flags & 16) header.insert(header.end(), {'W', 'o', 'r', 'k', 'b', 'e', 'n', 'c', 'h', 0});
    if (flags & 2) {
        // CRC-32 of the header so far, the low 16 bits; computed here bit by bit.
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t byte : header) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        if (!goodHeaderCrc) c ^= 1;
        header.insert(header.end(), {uint8_t(c), uint8_t(c >> 8)});
    }
    header.insert(header.end(), plain.begin() + 10, plain.end());
    return header;
}

TEST(Gzip, MembersComeBackAsTheirDataWithEveryHeaderField) {
    const Bytes data = sampleData(3 * 5632);
    const Bytes second = sampleData(700, 9);
    Bytes joined = data;
    joined.insert(joined.end(), second.begin(), second.end());
    Bytes twoMembers = gzipped(data);
    const Bytes tail = gzipped(second);
    twoMembers.insert(twoMembers.end(), tail.begin(), tail.end());
    const struct {
        const char* what;
        Bytes file;
        Bytes data;
    } cases[] = {
        {"as written", gzipped(data), data},
        {"empty data", gzipped({}), {}},
        {"name, comment, extra field and header check", memberWithFields(data, 2 | 4 | 8 | 16), data},
        {"text flag and a name", memberWithFields(data, 1 | 8), data},
        {"two members, joined", twoMembers, joined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out{1, 2, 3};
        EXPECT_EQ(gunzip(c.file, 1 << 20, out), GunzipResult::Ok);
        EXPECT_TRUE(out == c.data);
    }
}

TEST(Gzip, EachFaultOfAFileHasItsOwnAnswer) {
    const Bytes data = sampleData(2 * 5632);
    const Bytes good = gzipped(data);
    const size_t trailer = good.size() - 8;
    auto changed = [&](size_t at, uint8_t x) {
        Bytes b = good;
        b[at] ^= x;
        return b;
    };
    auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + long(size)); };
    auto followedBy = [&](Bytes more) {
        Bytes b = good;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    Bytes wrongLength = good;
    putLe32(wrongLength, trailer + 4, uint32_t(data.size() + 1));
    const Bytes named = memberWithFields(data, 8);
    // A deflate block of the reserved type 3 right after the header.
    Bytes reservedBlock(good.begin(), good.begin() + 10);
    reservedBlock.insert(reservedBlock.end(), {0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        const char* what;
        Bytes file;
        GunzipResult result;
    } cases[] = {
        {"nothing", {}, GunzipResult::Empty},
        {"a plain ADF", data, GunzipResult::NotGzip},
        {"another method than deflate", changed(2, 0x01), GunzipResult::NotGzip},
        {"a reserved flag", changed(3, 0x20), GunzipResult::NotGzip},
        {"the magic alone", cut(2), GunzipResult::CutOff},
        {"inside the fixed header", cut(7), GunzipResult::CutOff},
        {"inside the name", Bytes(named.begin(), named.begin() + 14), GunzipResult::CutOff},
        {"inside the data", cut(good.size() / 2), GunzipResult::CutOff},
        {"the data without its trailer", cut(trailer), GunzipResult::CutOff},
        {"inside the trailer", cut(good.size() - 3), GunzipResult::CutOff},
        {"a reserved block type", reservedBlock, GunzipResult::Damaged},
        {"a wrong header check", memberWithFields(data, 2 | 8, false), GunzipResult::Damaged},
        {"a CRC-32 one bit off", changed(trailer + 1, 0x10), GunzipResult::BadChecksum},
        {"a length one more", wrongLength, GunzipResult::BadChecksum},
        {"a zero byte after it", followedBy({0}), GunzipResult::TrailingData},
        {"text after it", followedBy({'o', 'k', '\n'}), GunzipResult::TrailingData},
        {"a second member cut off", followedBy(Bytes(good.begin(), good.begin() + 20)), GunzipResult::CutOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out{1, 2, 3};
        EXPECT_EQ(gunzip(c.file, 1 << 20, out), c.result);
        EXPECT_TRUE(out.empty());
    }
}

// A few kilobytes that inflate to gigabytes must cost no more than the largest image.
TEST(Gzip, DataBeyondTheLargestIsRefusedWhereverItEnds) {
    const size_t largest = 1847296;
    const Bytes exact(largest, 0);
    Bytes out;
    EXPECT_EQ(gunzip(gzipped(exact), largest, out), GunzipResult::Ok);
    EXPECT_EQ(out.size(), largest);
    EXPECT_EQ(gunzip(gzipped(Bytes(largest + 1, 0)), largest, out), GunzipResult::TooLarge);
    // Two members, each within the limit, that together are not.
    Bytes two = gzipped(Bytes(largest / 2 + 1, 7));
    const Bytes copy = two;
    two.insert(two.end(), copy.begin(), copy.end());
    EXPECT_EQ(gunzip(two, largest, out), GunzipResult::TooLarge);
    // A bomb: 64 MB of zeros in about 64 KB, made without holding them.
    GzipWriter writer;
    Bytes bomb;
    const Bytes megabyte(1 << 20, 0);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(writer.add(megabyte, bomb));
    ASSERT_TRUE(writer.finish(bomb));
    EXPECT_LT(bomb.size(), 256u * 1024);
    EXPECT_EQ(gunzip(bomb, largest, out), GunzipResult::TooLarge);
    EXPECT_TRUE(out.empty());
}

// What a writer put out piece by piece is one member of everything added, and what it put out
// before it was finished already inflates to what was added so far.
TEST(Gzip, AWriterFlushesEachPiece) {
    const Bytes data = sampleData(6 * 5632);
    GzipWriter writer;
    ASSERT_TRUE(writer.ready());
    Bytes file;
    std::vector<size_t> ends;
    for (size_t at = 0; at < data.size(); at += 5632) {
        ASSERT_TRUE(writer.add({data.data() + at, 5632}, file));
        ends.push_back(file.size());
    }
    ASSERT_TRUE(writer.finish(file));
    EXPECT_FALSE(writer.add(data, file)) << "added after the end";
    Bytes out;
    ASSERT_EQ(gunzip(file, 1 << 20, out), GunzipResult::Ok);
    EXPECT_TRUE(out == data);

    // Each piece ends on a flush point: zlib's own gzip reader gets all the data of the pieces
    // before a cut there, as gzip does from a file whose writer was killed.
    EXPECT_EQ(gunzip(Bytes(file.begin(), file.begin() + long(ends[2])), 1 << 20, out), GunzipResult::CutOff);
    for (size_t piece = 0; piece < ends.size(); ++piece) {
        SCOPED_TRACE(piece);
        const Bytes got = inflatedPrefix(Bytes(file.begin(), file.begin() + long(ends[piece])));
        EXPECT_TRUE(got == Bytes(data.begin(), data.begin() + long((piece + 1) * 5632)));
    }
}

}  // namespace
}  // namespace Tarvelin
