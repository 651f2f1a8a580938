// Track reads, flux streams and writes over a raw fd, checked with the test's own decoders.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "RawPort.h"
#include "WireDecode.h"
#include "sim/AmigaTrack.h"
#include "sim/DiskImages.h"
#include "sim/VirtualBoard.h"

using namespace simtest;

namespace {

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// in the checks that follow.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// Sectors lie in the image track by track, 512 bytes each. Track 35, sector 3 of an HD image with
// 22 sectors per track starts at (35 * 22 + 3) * 512 = 395776. The range is not checked: the image
// must be complete and the numbers within it.
std::vector<uint8_t> adfSector(const std::vector<uint8_t>& adf, int track, int sector, int perTrack = 11) {
    auto at = adf.begin() + long((track * perTrack + sector) * 512);
    return std::vector<uint8_t>(at, at + 512);
}

// Seeks and selects the side with the raw bytes of the protocol.
void goTo(RawPort& pc, int cylinder, int head) {
    // The cylinder goes out as two decimal digits, 41 as '4' and '1', so it must lie between 0 and
    // 99. A failed ASSERT in here leaves only this function, and the calling test goes on.
    char cmd[5] = {'=', char('0' + cylinder / 10), char('0' + cylinder % 10), 5, 0};
    pc.write(std::string(cmd, 4));
    ASSERT_EQ(pc.read(3).size(), 3u);
    pc.write(head ? "[" : "]");
    ASSERT_EQ(pc.readText(1), "1");
}

// Reads one track block and returns it without the zero byte that ends it. The checks are EXPECTs
// because a fatal assertion cannot be used in a function that returns a value.
std::vector<uint8_t> readTrackCodes(RawPort& pc) {
    pc.write("<");
    EXPECT_EQ(pc.readText(1), "1");
    pc.write(std::string(1, '\0'));
    auto codes = pc.readUntil(std::string(1, '\0'), 1 << 20);
    EXPECT_FALSE(codes.empty());
    if (!codes.empty()) codes.pop_back();
    return codes;
}

// Nothing on the track finishes the last code byte; the block must end all the same, wherever
// the disk has turned to when the read starts.
TEST(Transfer, AnErasedTrackStillEndsItsBlock) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    for (int head : {0, 1}) {
        goTo(pc, 41, head);
        pc.write("X");
        ASSERT_EQ(pc.readText(3), "1Y1");
        // Repeated reads start at different places of the turning disk, and none of them may hang
        // or run on.
        for (int read = 0; read < 6; ++read) {
            SCOPED_TRACE(read);
            pc.write("<");
            ASSERT_EQ(pc.readText(1), "1");
            pc.write(std::string(1, '\0'));
            // This reads the wire itself instead of using readTrackCodes, which would strip the
            // very end byte that is tested.
            auto codes = pc.readUntil(std::string(1, '\0'), 1 << 20, 2000);
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), 0);
            // With no flux there is hardly anything to encode, so a longer block would mean that
            // the erase did not take.
            EXPECT_LT(codes.size(), 16u);
            // A seek of one step moves the disk on by a few ms before the next read.
            goTo(pc, 41, head);
        }
    }
}

// Reads single tracks from the inner, outer and middle cylinders on both sides, decodes them with
// the test's own code and compares each sector with the ADF that holds the same data.
TEST(Transfer, DdReadOfEveryFixtureTrackGivesTheSourceSectors) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
    auto adf = readFile(fixture("dd-random.adf"));
    ASSERT_EQ(adf.size(), 901120u);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    for (int cyl : {0, 1, 40, 79})
        for (int head : {0, 1}) {
            goTo(pc, cyl, head);
            auto codes = readTrackCodes(pc);
            // The limit is 111104 cells. At 2 us a cell that is 222 ms, more than a revolution of
            // 200 ms, so a sector cut in two at the start of the read comes round again whole.
            EXPECT_GT(expandReadCodes(codes).size(), 13888u * 8);
            auto sectors = findGoodSectors(expandReadCodes(codes), cyl * 2 + head);
            // The count is asserted first because the loop below only looks at sectors that were
            // found and would pass on an empty result.
            ASSERT_EQ(sectors.size(), 11u) << "cylinder " << cyl << " head " << head;
            for (auto& [n, data] : sectors) EXPECT_EQ(data, adfSector(adf, cyl * 2 + head, n));
        }
}

}  // namespace

namespace {

TEST(Transfer, HdStreamOfAFixtureTrackGivesTheSourceSectors) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("hd-random.scp"), &error)) << error;
    EXPECT_TRUE(board.disk().highDensity);
    auto adf = readFile(fixture("hd-random.adf"));
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    // The density is set before the stream starts, as the same "{" serves both DD and HD.
    pc.write("H");
    ASSERT_EQ(pc.readText(1), "1");
    goTo(pc, 17, 1);
    // Each byte holds four samples of 2 bits, so this is 111104 samples. Even at the shortest
    // interval of 2 us they span 222 ms, which is more than one revolution and so must contain an
    // index mark.
    auto data = streamBytes(pc, "{", 27776);
    auto sectors = findGoodSectors(expandHdStream(data), 35);
    ASSERT_EQ(sectors.size(), 22u);
    for (auto& [n, d] : sectors) EXPECT_EQ(d, adfSector(adf, 35, n, 22));
    // A revolution of 200 ms at 2..4 us per interval carries one index code (3).
    size_t indexCodes = 0;
    // The shift binds tighter than the &, so this takes the four 2-bit codes of a byte one after
    // the other, lowest bits first.
    for (uint8_t b : data)
        for (int s = 0; s < 8; s += 2) indexCodes += (b >> s & 3) == 3;
    EXPECT_GE(indexCodes, 1u);
}

// Rebuilds flux from stream samples: no-flux samples add to the next interval.
std::vector<uint32_t> samplesToFlux(const std::vector<Sample>& samples, std::vector<size_t>* indexAt) {
    // A sample with code 3 marks time and not a transition, so its length is carried over: 10000
    // ns without flux followed by an interval of 4000 ns becomes one entry of 14000. Time left
    // over at the end is dropped, since no transition closes it.
    std::vector<uint32_t> flux;
    uint32_t pending = 0;
    for (const Sample& s : samples) {
        // The size at this moment is the position of the interval still being gathered, so the
        // mark points at the interval it falls into.
        if (s.index && indexAt) indexAt->push_back(flux.size());
        pending += s.ns;
        if (s.code == 3) continue;
        flux.push_back(pending);
        pending = 0;
    }
    return flux;
}

// One revolution of the read flux, from the first index mark to the second.
std::vector<uint32_t> oneRevolution(const std::vector<uint32_t>& flux, const std::vector<size_t>& index) {
    // Without two marks there is no complete revolution. The empty result then fails the size
    // check of the caller.
    if (index.size() < 2) return {};
    return std::vector<uint32_t>(flux.begin() + long(index[0]), flux.begin() + long(index[1]));
}

// Every interval of b lies within one cell of the interval of a at the same place.
void expectWithinOneCell(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t cell) {
    // Compares two interval lists in two steps: first find how far b is shifted against a, then
    // count misfits over their common length at that shift.
    ASSERT_FALSE(a.empty());
    // b may start a little off: find the alignment with the fewest misfits near the start.
    size_t bestShift = 0, bestBad = SIZE_MAX;
    for (size_t shift = 0; shift < 64 && shift < b.size(); ++shift) {
        size_t bad = 0;
        // The values are unsigned, so they are widened to signed 64 bits before subtracting;
        // otherwise 3900 - 4000 would wrap to a huge difference.
        for (size_t i = 0; i < 2000 && i + shift < b.size() && i < a.size(); ++i)
            bad += std::abs(int64_t(a[i]) - int64_t(b[i + shift])) > int64_t(cell);
        // The strict comparison keeps the smallest shift when several fit equally well.
        if (bad < bestBad) bestBad = bad, bestShift = shift;
    }
    // The last 8 intervals are left out of the comparison. The subtraction is unsigned, so both
    // lists must be longer than the shift plus 8.
    size_t n = std::min(a.size(), b.size() - bestShift) - 8;
    // The first interval runs across the index, where the two start differently: not compared.
    size_t bad = 0;
    for (size_t i = 1; i < n; ++i) bad += std::abs(int64_t(a[i]) - int64_t(b[i + bestShift])) > int64_t(cell);
    EXPECT_EQ(bad, 0u) << "of " << n << " intervals";
}

// A stream command together with the feature byte the board has to report for it. The two cases
// differ in bit 0, which is set for "F".
struct StreamForm {
    const char* name;
    const char* command;
    uint8_t features;
};

void PrintTo(const StreamForm& c, std::ostream* os) { *os << c.name; }

class DdStreams : public testing::TestWithParam<StreamForm> {};

// The acceptance round trip: a fixture track through the board's read path (stream) and its
// write path (flux write) comes back with every transition within one cell.
TEST_P(DdStreams, RoundTripThroughReadAndFluxWriteKeepsEveryTransitionWithinACell) {
    sim::BoardConfig config;
    config.firmware.features = GetParam().features;
    sim::VirtualBoard board(config);
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
    // This is a copy taken before anything is written, so it stays the reference for both
    // comparisons below.
    const sim::Track original = board.track(3, 0);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    goTo(pc, 3, 0);
    auto data = streamBytes(pc, GetParam().command, 120000);
    std::vector<size_t> index;
    // The two commands send different encodings, but both decoders give the same kind of samples,
    // so everything after this line is shared.
    auto samples = std::string(GetParam().command) == "F" ? decodeHighAccuracyStream(data) : decodeDdStream(data);
    if (std::string(GetParam().command) == "F") {
        ASSERT_EQ(data[0], 0xC3);
    }
    auto flux = samplesToFlux(samples, &index);
    auto rev = oneRevolution(flux, index);
    // Rules out a missing index or a near-empty track before the comparison, which relies on long
    // lists.
    ASSERT_GT(rev.size(), 30000u);
    // One DD cell is 2000 ns. This checks the read path alone, so a failure here is not the fault
    // of the write below.
    expectWithinOneCell(original.flux, rev, 2000);

    // Write the revolution back to cylinder 4 from the index, then compare what lies there.
    goTo(pc, 4, 0);
    pc.write("W");
    ASSERT_EQ(pc.readText(2), "1Y");
    // The length 4 is needed because the literal contains zeros and would otherwise end at the
    // first. The last byte is the start flag, and 1 means to begin at the index.
    pc.write(std::string("\0\0\0\1", 4));
    pc.write(fluxWriteData(rev));
    // The board answers after the write is done. It has to wait for the index and then write a
    // full revolution, so the limit is longer than the default.
    EXPECT_EQ(pc.readText(1, 2000), "1");
    auto w = board.lastWrite();
    EXPECT_EQ(w.command, 'W');
    // Cylinder 4, head 0 is track 4 * 2 + 0 = 8.
    EXPECT_EQ(w.track, 8);
    EXPECT_TRUE(w.indexAligned);
    expectWithinOneCell(original.flux, board.track(4, 0).flux, 2000);
}

INSTANTIATE_TEST_SUITE_P(Forms, DdStreams,
                         testing::Values(StreamForm{"plain", "{", 0x08}, StreamForm{"highAccuracy", "F", 0x09}),
                         [](const auto& info) { return std::string(info.param.name); });

// The form picks three things in the test: the density, how the MFM is packed for the wire and
// which header announces it.
struct TrackWriteForm {
    const char* name;
    char form;  // 'p' plain ">", 'n' nibbles "}", 'h' HD ">"
};

void PrintTo(const TrackWriteForm& c, std::ostream* os) { *os << c.name; }

class TrackWrites : public testing::TestWithParam<TrackWriteForm> {};

// Turns MFM into the distances between its one bits, stored as distance minus 2, two to a byte
// with the earlier one in the low half. For 0x44 the ones sit at cells 2 and 6, which gives
// distances 2 and 4 and codes 0 and 2. With the leading and closing zero that is 0, 0, 2, 0, sent
// as 0x00 0x02. Cells after the last one bit are dropped.
std::vector<uint8_t> nibblesOf(const std::vector<uint8_t>& mfm) {
    std::vector<int> cells;
    int n = 0;
    for (uint8_t b : mfm)
        for (int i = 7; i >= 0; --i) {
            ++n;
            // Distances are held to 2 to 5 cells so that the code always fits into 0 to 3. The
            // comma keeps the reset of n under the if, so zeros go on counting.
            if (b >> i & 1) cells.push_back(std::clamp(n, 2, 5)), n = 0;
        }
    std::vector<uint8_t> nib{0};  // the first nibble carries no interval
    for (int c : cells) nib.push_back(uint8_t(c - 2));
    nib.push_back(0);
    // Two nibbles share a byte, so an odd count gets one more zero; the packing loop reads nib[i +
    // 1] without a check.
    if (nib.size() % 2) nib.push_back(0);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < nib.size(); i += 2) out.push_back(uint8_t(nib[i] | nib[i + 1] << 4));
    return out;
}

// Writes one track in the form under test to a blank disk, then reads it back through the board
// and compares every sector found with the source data.
TEST_P(TrackWrites, WrittenSectorsReadBack) {
    const bool hd = GetParam().form == 'h';
    sim::VirtualBoard board;
    board.loadBlank(hd);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write(hd ? "H" : "D");
    ASSERT_EQ(pc.readText(1), "1");
    goTo(pc, 10, 1);
    const int sectors = hd ? 22 : 11;
    std::vector<uint8_t> data(size_t(sectors) * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 1);
    // The board's own builder makes the MFM; only the wire form differs between the cases.
    auto mfm = sim::buildAmigaTrackMfm(21, hd, data.data());
    std::vector<uint8_t> payload;
    if (GetParam().form == 'p') {
        pc.write(">");
        ASSERT_EQ(pc.readText(2), "1Y");
        // Length in bytes, high byte first, then 1 to start at the index. The braces keep zero
        // bytes in the string.
        pc.write(std::string{char(mfm.size() >> 8), char(mfm.size() & 0xFF), 1});
        payload = mfm;
    } else if (GetParam().form == 'n') {
        payload = nibblesOf(mfm);
        pc.write("}");
        ASSERT_EQ(pc.readText(2), "1Y");
        // The length is that of the packed nibbles and not of the MFM they came from.
        pc.write(std::string{char(payload.size() >> 8), char(payload.size() & 0xFF), 1});
    } else {
        payload = mfmToHdCodes(mfm);
        pc.write(">");
        ASSERT_EQ(pc.readText(2), "1Y");
        // The HD form sends no length, just the start flag.
        pc.write(std::string(1, '\1'));
    }
    // The data must not go out before the "!" that asks for it.
    ASSERT_EQ(pc.readText(1), "!");
    pc.write(payload);
    EXPECT_EQ(pc.readText(1, 2000), "1");
    // Cylinder 10, head 1 is track 10 * 2 + 1 = 21. The same number was built into the sector
    // headers of the MFM, and the decoder below looks for it.
    EXPECT_EQ(board.lastWrite().track, 21);
    EXPECT_TRUE(board.lastWrite().indexAligned);

    std::vector<uint8_t> bits;
    // HD is read back as a flux stream and DD with the track read; both end up as the same list of
    // cells.
    if (hd) {
        bits = expandHdStream(streamBytes(pc, "{", 60000));
    } else {
        bits = expandReadCodes(readTrackCodes(pc));
    }
    auto found = findGoodSectors(bits, 21);
    // The count needs its own check, as the loop below would pass if no sector were found.
    EXPECT_EQ(found.size(), size_t(sectors));
    for (auto& [n, d] : found)
        EXPECT_EQ(d, std::vector<uint8_t>(data.begin() + n * 512, data.begin() + n * 512 + 512));
}

INSTANTIATE_TEST_SUITE_P(Forms, TrackWrites,
                         testing::Values(TrackWriteForm{"plain", 'p'}, TrackWriteForm{"nibbles", 'n'},
                                         TrackWriteForm{"highDensity", 'h'}),
                         [](const auto& info) { return std::string(info.param.name); });

// Overwrites the first 1.6 ms of a recorded track and checks that the rest kept its flux to the
// nanosecond.
TEST(Transfer, WriteKeepsTheRestOfTheTrack) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
    auto before = board.track(0, 0);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    goTo(pc, 0, 0);
    // 100 bytes of 0xAA from the index: 800 cells, 1.6 ms.
    pc.write(">");
    ASSERT_EQ(pc.readText(2), "1Y");
    pc.write(std::string{0, 100, 1});
    ASSERT_EQ(pc.readText(1), "!");
    pc.write(std::vector<uint8_t>(100, 0xAA));
    EXPECT_EQ(pc.readText(1), "1");
    auto after = board.track(0, 0);
    // Adds up intervals until 1.7 ms have passed, which is 0.1 ms beyond the end of the written
    // stretch. After the loop t is the time of a transition and i the interval behind it.
    uint64_t t = 0;
    size_t i = 0;
    while (t < 1'700'000) t += after.flux[i++];
    // Beyond the written stretch the old transitions are where they were.
    uint64_t tb = 0;
    // The interval counts of the two tracks differ in the written part, so the old track is walked
    // by time and gets its own position j.
    size_t j = 0;
    while (tb < t) tb += before.flux[j++];
    // Both walks must end on a transition at the same moment. If not, the written part has shifted
    // what follows it.
    ASSERT_EQ(tb, t);
    // With both ends given, the remaining lists must agree in length as well as in content.
    EXPECT_TRUE(std::equal(after.flux.begin() + long(i), after.flux.end(), before.flux.begin() + long(j), before.flux.end()));
}

// Saves a disk made from an ADF, checks the header of the file by hand and then loads it again, so
// an error that saving and loading share can still be noticed.
TEST(Transfer, SavedScpLoadsBackTheSameDisk) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadAdf(fixture("dd-random.adf"), &error)) << error;
    std::string path = simtest::uniqueTempPath("sim-save.scp");
    ASSERT_TRUE(board.saveScp(path, &error)) << error;
    auto bytes = readFile(path);
    // The SCP header of 16 bytes and its table of 168 track offsets of 4 bytes take up 688; track
    // data has to follow.
    ASSERT_GT(bytes.size(), 688u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "SCP");
    EXPECT_EQ(bytes[4], 0x04);
    // The number of the last track, counted from 0, for 160 tracks.
    EXPECT_EQ(bytes[7], 159);
    uint32_t sum = 0;
    // The checksum covers everything after the 16-byte header and is stored low byte first in
    // bytes 12 to 15. The sum wraps at 32 bits, as the type is unsigned.
    for (size_t i = 16; i < bytes.size(); ++i) sum += bytes[i];
    // The last byte is cast before the shift because a value of 128 or more would not fit a signed
    // int once moved up by 24.
    EXPECT_EQ(sum, uint32_t(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24));
    sim::Disk loaded;
    ASSERT_TRUE(sim::loadScp(path, loaded, &error)) << error;
    auto original = board.disk();
    for (int t = 0; t < 160; ++t) {
        // The match has to be exact here, with no tolerance of a cell, so saving may not round any
        // interval.
        ASSERT_EQ(loaded.tracks[size_t(t)].flux, original.tracks[size_t(t)].flux) << t;
        ASSERT_EQ(loaded.tracks[size_t(t)].lengthNs, original.tracks[size_t(t)].lengthNs);
    }
    std::remove(path.c_str());
}

// A disk written at 291 rpm holds intervals that are no whole number of 25 ns ticks (4 us
// become 3880 ns of track time): every transition must come back within half a tick of its
// place, or the two ends of a sector across the index drift apart by the error added up.
TEST(Transfer, SavedScpKeepsEveryTransitionInItsPlace) {
    sim::Disk disk;
    sim::Track& track = disk.tracks[2];
    for (uint64_t at = 3880; at + 3880 < track.lengthNs; at += 3880) track.flux.push_back(3880);
    std::string error, path = simtest::uniqueTempPath("sim-places.scp");
    ASSERT_TRUE(sim::saveScp(path, disk, &error)) << error;
    sim::Disk loaded;
    ASSERT_TRUE(sim::loadScp(path, loaded, &error)) << error;
    const std::vector<uint32_t>& back = loaded.tracks[2].flux;
    ASSERT_EQ(back.size(), track.flux.size());
    int64_t was = 0, now = 0, worst = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        was += track.flux[i];
        now += back[i];
        worst = std::max(worst, std::abs(now - was));
    }
    EXPECT_LE(worst, 13);
    std::remove(path.c_str());
}

TEST(Transfer, EveryFixtureLoads) {
    for (const char* name : {"dd-random.scp", "hd-random.scp", "dd-formatted.scp", "dd-badsector.scp",
                             "dd-random.adf", "hd-random.adf", "dd-formatted.adf"}) {
        sim::Disk d;
        std::string error;
        std::string path = fixture(name);
        // The ending of the name picks the loader, and its start tells the density expected below.
        bool ok = path.ends_with(".scp") ? sim::loadScp(path, d, &error) : sim::loadAdf(path, d, &error);
        EXPECT_TRUE(ok) << name << ": " << error;
        EXPECT_EQ(d.highDensity, std::string(name).starts_with("hd")) << name;
        // Track 159 is cylinder 79, head 1, the last one, so flux on it shows that loading got to
        // the end of the disk.
        EXPECT_FALSE(d.tracks[159].flux.empty()) << name;
    }
}

// Each damaged file must be refused with a message and not merely give an empty disk.
TEST(Transfer, BadInputFilesAreRefused) {
    std::string path = simtest::uniqueTempPath("sim-bad.scp");
    auto good = readFile(fixture("dd-random.scp"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The header and the offset table are whole in the first 5000 bytes, but the track data they
    // point to is cut off.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 5000);
    std::vector<uint8_t> badOffset(good.begin(), good.begin() + 800);
    // Bytes 16 to 18 are the low three bytes of the first table entry. With all of them 0xFF the
    // offset is at least 16777215, far beyond the 800 bytes of the file.
    badOffset[16] = 0xFF, badOffset[17] = 0xFF, badOffset[18] = 0xFF;
    for (const Case& c : {Case{"empty", {}}, Case{"notScp", std::vector<uint8_t>(1000, 'A')},
                          Case{"truncated", truncated}, Case{"badOffset", badOffset}}) {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the loader opens it. Each case replaces the content of the one before.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), long(c.bytes.size()));
        sim::Disk d;
        std::string error;
        EXPECT_FALSE(sim::loadScp(path, d, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::ofstream(path, std::ios::binary).write("abc", 3);
    sim::Disk d;
    // Three bytes are no disk image. The null pointer also checks that a caller may leave out the
    // error text.
    EXPECT_FALSE(sim::loadAdf(path, d, nullptr));
    std::remove(path.c_str());
}

}  // namespace
