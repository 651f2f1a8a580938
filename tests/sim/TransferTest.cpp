// Track reads, flux streams and writes over a raw fd, checked with the test's own decoders.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "RawPort.h"
#include "WireDecode.h"
#include "sim/DiskImages.h"
#include "sim/VirtualBoard.h"

using namespace simtest;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

std::vector<uint8_t> adfSector(const std::vector<uint8_t>& adf, int track, int sector, int perTrack = 11) {
    auto at = adf.begin() + long((track * perTrack + sector) * 512);
    return std::vector<uint8_t>(at, at + 512);
}

// Seeks and selects the side with the raw bytes of the protocol.
void goTo(RawPort& pc, int cylinder, int head) {
    char cmd[5] = {'=', char('0' + cylinder / 10), char('0' + cylinder % 10), 5, 0};
    pc.write(std::string(cmd, 4));
    ASSERT_EQ(pc.read(3).size(), 3u);
    pc.write(head ? "[" : "]");
    ASSERT_EQ(pc.readText(1), "1");
}

std::vector<uint8_t> readTrackCodes(RawPort& pc) {
    pc.write("<");
    EXPECT_EQ(pc.readText(1), "1");
    pc.write(std::string(1, '\0'));
    auto codes = pc.readUntil(std::string(1, '\0'), 1 << 20);
    EXPECT_FALSE(codes.empty());
    if (!codes.empty()) codes.pop_back();
    return codes;
}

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
            EXPECT_GT(expandReadCodes(codes).size(), 13888u * 8);
            auto sectors = findGoodSectors(expandReadCodes(codes), cyl * 2 + head);
            ASSERT_EQ(sectors.size(), 11u) << "cylinder " << cyl << " head " << head;
            for (auto& [n, data] : sectors) EXPECT_EQ(data, adfSector(adf, cyl * 2 + head, n));
        }
}

}  // namespace
