// The fake CAPS library, called through the system's binding and record declarations: the
// descriptions that tests write come back as the library's records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "imagefile/CapsLibrary.h"
#include "imagefile/IpfTrackFlux.h"
#include "sim/AmigaTrack.h"

namespace {

using fakecaps::FakeCapsSession;
using Tarvelin::CapsLibrary;
using Tarvelin::CapsLoadResult;
namespace caps = Tarvelin::caps;

// Holds the binding for one test and opens one image through it.
class FakeCapsImage : public ::testing::Test {
protected:
    // A failed assertion leaves this function early with held still false. gtest calls TearDown()
    // even then, so held tells it whether there is a reference to give back.
    void SetUp() override {
        ASSERT_TRUE(fake.loaded());
        ASSERT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
        held = true;
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the binding lets go while the fake
        // session still exists.
        if (held) CapsLibrary::release();
    }
    const Tarvelin::CapsSlots& lib() const { return CapsLibrary::slots(); }

    // Takes an image through add, lock and load, the order the library's calls need. The checks
    // are EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value.
    int32_t open(const fakecaps::Image& image) {
        std::string path = fake.writeImage(image);
        const int32_t id = lib().CAPSAddImage();
        EXPECT_GE(id, 0);
        EXPECT_EQ(lib().CAPSLockImage(id, path.data()), 0);
        EXPECT_EQ(lib().CAPSLoadImage(id, caps::LockFlags), 0);
        return id;
    }
    // Expects a locked image, since the unlock must answer 0. CAPSRemImage reports success by
    // returning the id, not 0.
    void close(int32_t id) {
        EXPECT_EQ(lib().CAPSUnlockImage(id), 0);
        EXPECT_EQ(lib().CAPSRemImage(id), id);
    }
    int32_t lockTrack(caps::CapsTrackInfoT2& record, int32_t id, uint32_t cylinder, uint32_t head) {
        // The fill pattern makes a field that the library leaves unwritten show up as garbage
        // instead of a plausible zero.
        std::memset(&record, 0xA5, sizeof record);  // whatever was there before
        // Must follow the fill: the library reads the type to learn which record it was given, and
        // refuses one it does not know.
        record.type = caps::TrackInfoType2;
        return lib().CAPSLockTrack(&record, id, cylinder, head, caps::LockFlags);
    }

    FakeCapsSession fake;
    bool held = false;
};

TEST_F(FakeCapsImage, GivesBackTheDescribedTracks) {
    fakecaps::Image image;
    image.lowestCylinder = 1;
    image.highestCylinder = 83;
    image.lowestHead = 0;
    image.highestHead = 1;
    // 38 cells, which is not a whole number of bytes, so rounding mistakes in the length would
    // show.
    fakecaps::Track t = fakecaps::Track::fromCells(1, 0, "0100 0100 1001 0001 0010 0100 0100 0100 0100 01", 12);
    // One value for each of the five bytes that 38 cells take up.
    t.timing = {1000, 1100, 950, 1000, 1020};
    t.weakAreas = {{3, 5}, {30, 4}};
    image.tracks.push_back(t);
    image.tracks.push_back(fakecaps::Track::unformatted(2, 1));
    // Described but without cells, which is a different case from an unformatted track and from
    // one not described at all.
    fakecaps::Track zeroLength = fakecaps::Track::fromCells(3, 0, "");
    image.tracks.push_back(zeroLength);
    const int32_t id = open(image);

    caps::CapsImageInfo info;
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(lib().CAPSGetImageInfo(&info, id), 0);
    EXPECT_EQ(info.lowestCylinder, 1u);
    EXPECT_EQ(info.highestCylinder, 83u);
    EXPECT_EQ(info.lowestHead, 0u);
    EXPECT_EQ(info.highestHead, 1u);
    EXPECT_EQ(info.platforms[0], 1u);

    caps::CapsTrackInfoT2 record;
    ASSERT_EQ(lockTrack(record, id, 1, 0), 0);
    EXPECT_EQ(record.cylinder, 1u);
    EXPECT_EQ(record.head, 0u);
    EXPECT_EQ(record.trackLength, 38u);
    EXPECT_EQ(record.overlap, 12);
    // Pointers in the packed record are unaligned: copy them out before use.
    const uint8_t* const buffer = record.trackBuffer;
    const uint32_t* const timing = record.timingBuffer;
    ASSERT_NE(buffer, nullptr);
    // 38 bits round up to 5 bytes, the last one only partly used.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), t.bits);
    ASSERT_EQ(record.timingLength, 5u);
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(timing, timing + 5), t.timing);
    EXPECT_EQ(record.weakCount, 2u);
    EXPECT_NE(record.type & 0x80000000u, 0u);  // weak data

    caps::CapsDataInfo weak{};
    // Areas are numbered from 0, so index 1 is the second one, {30, 4}, and index 2 is already
    // past the end.
    ASSERT_EQ(lib().CAPSGetInfo(&weak, id, 1, 0, caps::InfoWeakArea, 1), 0);
    EXPECT_EQ(weak.start, 30u);
    EXPECT_EQ(weak.size, 4u);
    EXPECT_EQ(lib().CAPSGetInfo(&weak, id, 1, 0, caps::InfoWeakArea, 2), 3);  // out of range

    // What the conversion reads of the record is what was described.
    const Tarvelin::IpfTrackBits bits = Tarvelin::ipfTrackBits(record);
    EXPECT_EQ(bits.lengthBits, 38u);
    EXPECT_EQ(bits.timing.size(), 5u);
    EXPECT_EQ(bits.weakAreaCount, 2u);

    // Three kinds of track without data: unformatted, zero length, and inside the image's range
    // but not described. Each locks with success and yields no bits, so callers must look at the
    // bits and not only at the answer.
    for (auto [cylinder, head] : {std::pair{2u, 1u}, std::pair{3u, 0u}, std::pair{40u, 1u}}) {
        ASSERT_EQ(lockTrack(record, id, cylinder, head), 0);
        EXPECT_TRUE(Tarvelin::ipfTrackBits(record).bits.empty()) << cylinder << "." << head;
        EXPECT_EQ(record.weakCount, 0u);
    }
    // Track 1.0 and the three from the loop.
    EXPECT_EQ(fake.lockedTracks(), 4);
    EXPECT_EQ(lib().CAPSUnlockTrack(id, 1, 0), 0);
    EXPECT_EQ(fake.lockedTracks(), 3);
    // The image ends at cylinder 83.
    EXPECT_EQ(lockTrack(record, id, 84, 0), 3);  // outside the image
    close(id);
    EXPECT_EQ(fake.imagesInUse(), 0);
    // Three tracks were still locked, so closing the image also frees its tracks.
    EXPECT_EQ(fake.lockedTracks(), 0);
}

TEST_F(FakeCapsImage, FailsTheCallsTheDescriptionNames) {
    fakecaps::Image image;
    image.tracks.push_back(fakecaps::Track::fromCells(5, 1, "0100 0100", 0));
    image.tracks.back().weakAreas = {{1, 2}, {5, 1}};
    // Each entry gives a function, its answer, and then cylinder, head and index to narrow it
    // down. The first hits only track 7.0, the second only weak area 1 of track 5.1; the calls
    // below check a neighbour of each that still works.
    image.failures = {{"CAPSLockTrack", 10, 7u, 0u, {}}, {"CAPSGetInfo", 2, 5u, 1u, 1u}};
    const int32_t id = open(image);
    caps::CapsTrackInfoT2 record;
    EXPECT_EQ(lockTrack(record, id, 7, 0), 10);
    EXPECT_EQ(lockTrack(record, id, 7, 1), 0);
    ASSERT_EQ(lockTrack(record, id, 5, 1), 0);
    caps::CapsDataInfo weak{};
    EXPECT_EQ(lib().CAPSGetInfo(&weak, id, 5, 1, caps::InfoWeakArea, 0), 0);
    EXPECT_EQ(lib().CAPSGetInfo(&weak, id, 5, 1, caps::InfoWeakArea, 1), 2);
    close(id);

    image.failures = {{"CAPSLoadImage", 6, {}, {}, {}}};
    std::string path = fake.writeImage(image);
    // Written out instead of using open(), which expects the load to succeed.
    int32_t other = lib().CAPSAddImage();
    EXPECT_EQ(lib().CAPSLockImage(other, path.data()), 0);
    EXPECT_EQ(lib().CAPSLoadImage(other, caps::LockFlags), 6);
    // The failed load leaves the image locked, so the full close with its unlock is still due.
    close(other);

    image.failures = {{"CAPSGetImageInfo", 13, {}, {}, {}}};
    other = open(image);
    caps::CapsImageInfo info{};
    EXPECT_EQ(lib().CAPSGetImageInfo(&info, other), 13);
    close(other);

    image.failures = {{"CAPSLockImage", 7, {}, {}, {}}};
    path = fake.writeImage(image);
    other = lib().CAPSAddImage();
    EXPECT_EQ(lib().CAPSLockImage(other, path.data()), 7);
    EXPECT_EQ(fake.lockedImages(), 0);
    // The refused lock left nothing to unlock, so the image is only removed; close() would expect
    // the unlock to succeed.
    EXPECT_EQ(lib().CAPSRemImage(other), other);
}

TEST_F(FakeCapsImage, UnreadableFilesAndForcedAnswers) {
    const int32_t id = lib().CAPSAddImage();
    std::string missing = fake.dir() + "/missing.ipf";
    // A file that is not there answers 5, one that exists but holds no usable description answers
    // 6.
    EXPECT_EQ(lib().CAPSLockImage(id, missing.data()), 5);
    std::string other = fake.dir() + "/other.ipf";
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the library opens the file.
    std::ofstream(other) << "CAPS\n";
    EXPECT_EQ(lib().CAPSLockImage(id, other.data()), 6);
    // Two failed locks have not used up the id.
    EXPECT_EQ(lib().CAPSRemImage(id), id);
    EXPECT_EQ(fake.imagesInUse(), 0);

    fake.forceResult("CAPSAddImage", -1);
    EXPECT_EQ(lib().CAPSAddImage(), -1);
    // The forced answer replaces the real work: no image was created that would need removing.
    EXPECT_EQ(fake.imagesInUse(), 0);
}

TEST_F(FakeCapsImage, DescriptionFromMemory) {
    fakecaps::Image image;
    image.highestCylinder = 9;
    std::string text = image.text();
    const int32_t id = lib().CAPSAddImage();
    // Takes the same text a description file would hold. The image information is then available
    // without CAPSLoadImage.
    ASSERT_EQ(lib().CAPSLockImageMemory(id, reinterpret_cast<uint8_t*>(text.data()), uint32_t(text.size()), 0), 0);
    caps::CapsImageInfo info{};
    ASSERT_EQ(lib().CAPSGetImageInfo(&info, id), 0);
    EXPECT_EQ(info.highestCylinder, 9u);
    close(id);
    EXPECT_STREQ(lib().CAPSGetPlatformName(1), "Amiga");
    EXPECT_EQ(lib().CAPSGetPlatformName(99), nullptr);
}

struct MisuseCase {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores.
    const char* name;
    uint32_t flags;
    uint32_t recordType;
    int32_t answer;
};

class FakeCapsMisuse : public FakeCapsImage, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(FakeCapsMisuse, LockTrackRefusesWhatWouldOverrunARecord) {
    const MisuseCase& c = GetParam();
    // Announces that the wrong call is intended; the session counts it, and the test expects
    // exactly one.
    fake.allowMisuse();
    fakecaps::Image image;
    image.tracks.push_back(fakecaps::Track::fromCells(0, 0, "0100 0100", 0));
    const int32_t id = open(image);
    caps::CapsTrackInfoT2 record{};
    record.type = c.recordType;
    EXPECT_EQ(lib().CAPSLockTrack(&record, id, 0, 0, c.flags), c.answer);
    EXPECT_EQ(fake.misuses(), 1u);
    if (c.recordType > 2) {
        // For a type that is too new, the library writes back the highest one it can fill: 3
        // becomes 2.
        EXPECT_EQ(record.type, 2u);
    }
    close(id);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeCapsMisuse,
                         ::testing::Values(MisuseCase{"withoutTypeFlag", caps::LockFlags & ~0x200u, 2, 14},
                                           MisuseCase{"recordType0", caps::LockFlags, 0, 14},
                                           MisuseCase{"recordType3", caps::LockFlags, 3, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeCapsImage, LengthAndOverlapInBytesWithoutTheBitFlags) {
    fakecaps::Image image;
    // 101 cells and an overlap of 45, neither a multiple of 8, so the rounding is visible below.
    image.tracks.push_back(fakecaps::Track::fromCells(0, 0, std::string(100, '0') + "1", 45));
    const int32_t id = open(image);
    caps::CapsTrackInfoT2 record{};
    record.type = 2;
    // Keeps the 0x200 flag, without which the call would be refused, and leaves out those that ask
    // for bits.
    ASSERT_EQ(lib().CAPSLockTrack(&record, id, 0, 0, 0x0204), 0);
    // The length rounds up, 101 / 8 to 13, so the last cell is covered; the overlap rounds down,
    // 45 / 8 to 5.
    EXPECT_EQ(record.trackLength, 13u);
    EXPECT_EQ(record.overlap, 5);
    ASSERT_EQ(lockTrack(record, id, 0, 0), 0);
    EXPECT_EQ(record.trackLength, 101u);
    EXPECT_EQ(record.overlap, 45);
    close(id);
}

// A file that cannot be opened gives an empty vector, which the caller's size check catches.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every track of an ADF, carried as AmigaDOS tracks of the fake library and converted to
// flux, reads back as the ADF's sectors through the virtual board's own decoder.
TEST_F(FakeCapsImage, AdfTracksConvertToFluxThatDecodesToTheAdf) {
    const std::string adfPath = std::string(MORVANE_FIXTURES_DIR) + "/dd-random.adf";
    const std::vector<uint8_t> adf = readFile(adfPath);
    // 160 tracks of 11 sectors of 512 bytes. The comparison below indexes into this data without
    // further checks.
    ASSERT_EQ(adf.size(), 901120u);
    fakecaps::Image image;
    image.adfPath = adfPath;
    image.adfOverlap = 1000;
    const int32_t id = open(image);

    for (uint32_t cylinder = 0; cylinder < 80; ++cylinder) {
        for (uint32_t head = 0; head < 2; ++head) {
            const int track = int(cylinder * 2 + head);
            caps::CapsTrackInfoT2 record;
            ASSERT_EQ(lockTrack(record, id, cylinder, head), 0);
            ASSERT_EQ(record.sectorCount, 11u);
            const Tarvelin::IpfTrackFlux flux = Tarvelin::ipfTrackFlux(Tarvelin::ipfTrackBits(record), {});
            // Checked before the flux is used, as a track can also turn out to have nothing to
            // write.
            ASSERT_EQ(flux.kind, Tarvelin::IpfTrackWrite::Write) << track;
            EXPECT_FALSE(flux.indexAligned);
            // An overlap of 1000 cells at 2000 ns each lies 2,000,000 ns after the index; the
            // tolerance is one percent.
            EXPECT_NEAR(double(flux.indexOffset), 2'000'000.0, 20'000.0) << track;

            sim::Track written;
            written.flux = flux.intervals;
            const sim::TrackBits bits = sim::trackToBits(written, 2000);
            // 100,000 cells of 2000 ns make 200 ms, one revolution at 300 RPM.
            ASSERT_EQ(bits.bits.size(), 100000u) << track;
            const std::vector<sim::SectorPlace> places = sim::findSectorPlaces(bits);
            ASSERT_EQ(places.size(), 11u) << track;
            for (const sim::SectorPlace& place : places) {
                // The track number found with the sector must match, or data written to the wrong
                // track could pass as a good read.
                ASSERT_EQ(place.track, track);
                uint8_t data[sim::SectorBytes];
                ASSERT_TRUE(sim::decodeSectorData(bits, place, data)) << track << "." << place.sector;
                // Sectors may turn up in any order, so the place in the ADF comes from the
                // sector's own number: track 3, sector 5 is (33 + 5) * 512 = 19456.
                const size_t at = (size_t(track) * 11 + size_t(place.sector)) * sim::SectorBytes;
                ASSERT_EQ(std::memcmp(data, adf.data() + at, sim::SectorBytes), 0) << track << "." << place.sector;
            }
            // Unlocked in each round, so locked tracks do not pile up over the 160 passes.
            EXPECT_EQ(lib().CAPSUnlockTrack(id, cylinder, head), 0);
        }
    }
    close(id);
}

}  // namespace
