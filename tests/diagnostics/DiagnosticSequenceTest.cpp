// Whole runs of the diagnostic on the virtual board: a good board from the first line to the
// last, what it leaves on the disk, and the steps older firmware leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DiagnosticRunTest.h"
#include "codec/SectorCodec.h"
#include "transfer/TrackRead.h"

namespace Tarvelin::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string WriteQuestion =
    "ASK Would you like to test writing to a disk?  Please insert a WRITE ENABLED disk that you *do not mind* "
    "being overwritten";

Lines goodRunLines(const std::string& density) {
    return {
        "MSG Attempting to open and use FTDI:S (D) without CTS",
        "MSG Testing CTS pin",
        "MSG CTS OK.  Reconnecting with CTS enabled",
        "MSG Board is running firmware version 1.9.22  (modded for DiskChange support)\n",
        "MSG Fetching latest firmware version...",
        "MSG Firmware is up-to-date",
        "MSG Features Set: ",
        "MSG       o Disk Change Pin Support",
        "MSG       o Morvane Classic",
        "MSG       o HD/DD Detect Enabled",
        "MSG Testing USB->Serial transfer speed (read)",
        "MSG Read speed test passed.  USB to serial converter is functioning correctly!",
        "MSG Testing write-protect signal",
        "PROMPT Please insert a *write protected* disk in the drive that was ideally not written using this "
        "tool.\r\nUse a disk that you don't mind being erased.\nThis disk must contain data/formatted as an AmigaDOS "
        "disk",
        "MSG Enabling the drive (please listen and watch the drive)",
        "ASK Did the floppy disk start spinning, and did the drive LED switch on?",
        "MSG Checking for INDEX pulse from drive",
        "MSG Measuring Drive RPM...",
        "MSG Drive RPM measured as 300.00 RPM\n",
        "MSG Checking board type...",
        "MSG Board EEPROM setting matches detected board type.",
        "MSG Asking the Arduino to find Track 0",
        "MSG Track 0 was found.  Asking the Arduino to find Track 70",
        "ASK Could you hear the head moving quite a distance?",
        "MSG Testing Disk Change pin.",
        "MSG *** Please remove disk from drive *** (you have 30 seconds)",
        "MSG *** Please re-insert disk into drive *** (you have 30 seconds)",
        "MSG Disk change is working correctly",
        "MSG Starting drive, and seeking to track 40.",
        "MSG Disk inserted was detected as " + density,
        "MSG Checking for DATA from drive",
        "MSG Attempting to read a track from the UPPER side of the disk",
        "MSG Tracks found!",
        "MSG Attempting to read a track from the LOWER side of the disk",
        "MSG Tracks found!",
        "MSG Reading was successful!",
        WriteQuestion,
        "MSG Writing and Verifying Track 41 (Lower Side)...",
        "MSG Writing and Verifying Track 41 (Upper Side)...",
        "MSG Writing and Verifying Track 41 Precomp Mode (Lower Side)...",
        "MSG Writing and Verifying Track 41 Precomp Mode (Upper Side)...",
        "MSG Hurray! Writing was successful.  Your Arduino is ready for use! - Send us a photo",
        "MSG or join my Discord server at " + SupportChat,
    };
}

// Reads cylinder 41 of one side back through the open link and decodes it.
SectorStore readBack(ArduinoLink& link, DiskSurface side, bool hd) {
    std::vector<uint8_t> track(geometryFor(hd).trackBytes);
    SectorStore store;
    if (link.selectTrack(41, 1) != LinkResult::Ok || link.selectSurface(side) != LinkResult::Ok) return store;
    if (readCurrentTrack(link, track, 0) != LinkResult::Ok) return store;
    findSectors(track, hd, 41, side, store, false);
    return store;
}

struct GoodDisk {
    const char* name;
    const char* scp;
    bool hd;
};

class GoodBoard : public DiagnosticRun, public ::testing::WithParamInterface<GoodDisk> {};

TEST_P(GoodBoard, PassesEveryStepAndLeavesTheTestSectorsOnCylinder41) {
    const GoodDisk& disk = GetParam();
    start(goodBoard(), disk.scp);
    EXPECT_TRUE(run());
    EXPECT_EQ(user.transcript, goodRunLines(disk.hd ? "HIGH DENSITY" : "DOUBLE DENSITY"));

    // The CTS test on a port without flow control, ten readings of the line, then the port
    // opened again with flow control.
    std::vector<std::string> calls = fake->deviceCalls();
    auto at = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) - calls.begin(); };
    EXPECT_LT(at("FT_SetFlowControl 0 0 0"), at("FT_GetModemStatus"));
    EXPECT_LT(at("FT_GetModemStatus"), at("FT_SetFlowControl 256 0 0"));
    EXPECT_LT(at("FT_SetFlowControl 256 0 0"), long(calls.size()));
    EXPECT_EQ(fake->calls("FT_GetModemStatus"), 10u);

    // Out at the first presence check, back at the first seek after it.
    EXPECT_EQ(clock, std::chrono::milliseconds(250 + 2000));
    // The motor goes off at the end; the port stays open for the caller.
    std::vector<uint8_t> sent = board->bytesFromPc();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), '-');
    EXPECT_TRUE(link->isOpen());
    // The last pass wrote with precompensation (HD tracks have only the code form).
    sim::WriteRecord last = board->lastWrite();
    if (disk.hd) {
        EXPECT_EQ(last.command, '>');
    } else {
        EXPECT_EQ(last.command, '}');
        EXPECT_GT(last.earlyMarks + last.lateMarks, 0);
    }

    // Sector s holds the test text turned by s, on both sides.
    const int sectors = geometryFor(disk.hd).sectorsPerTrack;
    for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper}) {
        SectorStore store = readBack(*link, side, disk.hd);
        ASSERT_EQ(store.good.size(), size_t(sectors));
        for (const DecodedSector& sector : store.good) {
            const int s = sector.sectorNumber();
            SCOPED_TRACE(s);
            for (size_t i = 0; i < SectorDataBytes; i += 97)
                EXPECT_EQ(sector.data[i], uint8_t(TestText[(i + size_t(s)) % 23]));
            EXPECT_EQ(sector.data[SectorDataBytes - 1], uint8_t(TestText[(511 + size_t(s)) % 23]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, GoodBoard,
                         ::testing::Values(GoodDisk{"doubleDensity", "dd-random.scp", false},
                                           GoodDisk{"highDensity", "hd-random.scp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticRun, FirmwareOneSevenSkipsWhatItCannotDo) {
    sim::BoardConfig old = goodBoard();
    old.firmware.minor = 7;
    old.firmware.commaSeparator = false;
    start(old);
    latest.reset();
    user.answer("Would you like to test writing", false);
    EXPECT_FALSE(run());
    // No feature list, adapter speed, write-protect signal, drive speed, board type or density;
    // without a published version the old firmware is called out of date.
    const Lines expected = {
        "MSG Attempting to open and use FTDI:S (D) without CTS",
        "MSG Testing CTS pin",
        "MSG CTS OK.  Reconnecting with CTS enabled",
        "MSG Board is running firmware version 1.7.0 \n",
        "MSG Fetching latest firmware version...",
        "MSG This firmware is out of date.  Please update it!",
        "PROMPT Please insert a *write protected* disk in the drive that was ideally not written using this "
        "tool.\r\nUse a disk that you don't mind being erased.\nThis disk must contain data/formatted as an AmigaDOS "
        "disk",
        "MSG Enabling the drive (please listen and watch the drive)",
        "ASK Did the floppy disk start spinning, and did the drive LED switch on?",
        "MSG Checking for INDEX pulse from drive",
        "MSG Asking the Arduino to find Track 0",
        "MSG Track 0 was found.  Asking the Arduino to find Track 70",
        "ASK Could you hear the head moving quite a distance?",
        "MSG Starting drive, and seeking to track 40.",
        "MSG Checking for DATA from drive",
        "MSG Attempting to read a track from the UPPER side of the disk",
        "MSG Tracks found!",
        "MSG Attempting to read a track from the LOWER side of the disk",
        "MSG Tracks found!",
        "MSG Reading was successful!",
        WriteQuestion,
        "ERR Diagnostic aborted.",
    };
    EXPECT_EQ(user.transcript, expected);
    // The seeks took the old form: "#", two digits, no flag byte.
    std::vector<uint8_t> sent = board->bytesFromPc();
    const std::string seek40 = "#40";
    EXPECT_NE(std::search(sent.begin(), sent.end(), seek40.begin(), seek40.end()), sent.end());
}

}  // namespace
}  // namespace Tarvelin::testing
