// The diagnostic's disk test.
//
// The track written (cylinder 41, one side per pass):
//      0  lead-in      1654 bytes of AA
//   1654  sectors      11 (DD) or 22 (HD) AmigaDOS sectors of 1088 bytes, back to back;
//                      sector s holds 512 bytes, byte i = test text[(i + s) mod 23]
//    end  run-out      8 bytes of AA            (13630 bytes DD, 25598 HD)
// A pass has verified when a sector read back holds the whole test text.
#include "diagnostics/DiagnosticDiskTest.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/TrackGeometry.h"
#include "board/FirmwareGates.h"
#include "codec/SectorCodec.h"
#include "transfer/TrackRead.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

// Decoding expects this cylinder number, but the read test doesn't step the head there: the drive
// must already stand on it.
constexpr int ReadTestCylinder = 40;
constexpr int WriteTestCylinder = 41;
constexpr int ReadsPerSide = 10;
constexpr int AttemptsPerPass = 10;
constexpr uint8_t ReadTestOption = 1;
constexpr uint8_t VerifyReadOption = 0;
constexpr uint8_t NotIndexAligned = 0;

constexpr size_t LeadInBytes = 1654;
constexpr size_t RunOutBytes = 8;
constexpr uint8_t GapByte = 0xAA;

// Ends the separate write-protect check; declining the write test or the first write-enable prompt
// shows WriteTestAborted instead.
constexpr const char* Aborted = "Diagnostics aborted";
constexpr const char* WriteTestAborted = "Diagnostic aborted.";

constexpr std::array<const char*, 7> WriteFailureReasons{
    "1.  Please check the following PINS on the Arduino: 3, A0, A1",
    "2.  Please check the Arduino IDE config has not been modified from stock.  This was tested using 1.8.4, "
    "compiler settings may affect performance",
    "3.  Check for poor connections, typically on a breadboard they may be intermittent which may pass the above "
    "results but still not work.",
    "4.  Check for an electrically noisy environment.  It is possible that electronic noise (eg: from a cell phone) "
    "may cause errors reading and writing to the disk",
    "5.  Shorten the floppy disk cable to help reduce noise.",
    "6.  Ensure your power supply is strong enough to power the floppy drive.  This drive may need too much power "
    "for the USB port",
    "7.  You can contact me for help, but some basic electronics diagnostics will help, checkout YouTube for "
    "guides.",
};
// Added to the list above only when the read test failed too.
constexpr const char* ReadingAlsoFailedReason =
    "8.  Reading also failed, so this may be the first area to look. Check Arduino pin 4 (and the 1K resistor).";

// Shown when a written track verified although the test disk could not be read: the drive reads
// its own tracks but not those of another drive.
constexpr std::array<const char*, 5> HeadAlignmentLines{
    "The good news is your Arduino/Morvane board is working correctly.",
    "The bad news is that your drive looks like it has a head-alignment issue.",
    "It is unlikely this drive will be able to read any disks inserted and",
    "any disks written will probably not read on another drive or an Amiga.",
    "I recommend you try another drive or investigate how to re-align the drive head.",
};

// One side's read test. The same track is decoded for side first and then for otherSide, which
// tells an unreadable disk from a side select that doesn't work.
struct ReadTestSide {
    DiskSurface side;
    DiskSurface otherSide;
    const char* failedLine;
    const char* continueQuestion;
};

constexpr ReadTestSide UpperReadTest{
    DiskSurface::Upper, DiskSurface::Lower, "Failed to detect valid data on the current disk on Track 40, Upper Side",
    "Failed to detect valid data on Track 40, upper side.\nIf you are sure the disk is OK then there may be a drive "
    "head alignment issue.\nThis can be confirmed by performing the write test.\n\nDo you want to continue?"};
constexpr ReadTestSide LowerReadTest{
    DiskSurface::Lower, DiskSurface::Upper, "Failed to detect valid data on the current disk on Track 40, Lower Side",
    "Failed to detect valid data on Track 40, lower side.\nIf you are sure the disk is OK then there may be a drive "
    "head alignment issue.\nThis can be confirmed by performing the write test.\n\nDo you want to continue?"};

struct WritePass {
    DiskSurface side;
    bool precomp;
    const char* message;
};

// The plain passes come first, so firmware without precompensation still gets both sides tested.
// The order also matters for retries: once one pass has verified, a later one gets a single write.
constexpr std::array<WritePass, 4> WritePasses{{
    {DiskSurface::Lower, false, "Writing and Verifying Track 41 (Lower Side)..."},
    {DiskSurface::Upper, false, "Writing and Verifying Track 41 (Upper Side)..."},
    {DiskSurface::Lower, true, "Writing and Verifying Track 41 Precomp Mode (Lower Side)..."},
    {DiskSurface::Upper, true, "Writing and Verifying Track 41 Precomp Mode (Upper Side)..."},
}};

// The text may start at any byte. With a 23-byte text, sector 1 starts at the text's second
// character, so its first whole copy begins at byte 22. The cast to uint8_t keeps characters above
// 0x7F comparable where char is signed.
bool holdsText(const std::array<uint8_t, SectorDataBytes>& data, std::string_view text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end(),
                       [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); }) != data.end();
}

// Holds the state of one run: the two buffers and the three flags from which testWriting draws its
// verdict. The flags are not reset, so each run needs a new object.
class DiskTest {
public:
    DiskTest(DiagnosticDialogue& dialogue, const DiskTestSettings& settings)
        : dialogue_(dialogue), settings_(settings), hd_(settings.hd) {}

    // The order is fixed: testReading sizes the buffers that the write passes use, and
    // prepareWriting moves the head to their cylinder. A stage that returns false ends the run,
    // and a stop is looked for between the stages.
    bool run() {
        return testReading() && !dialogue_.stopped() && prepareWriting() && !dialogue_.stopped() && testWriting();
    }

private:
    ArduinoLink& link() { return dialogue_.link; }

    // The part of the buffer a track of this density fills.
    std::span<uint8_t> trackRead() { return std::span(track_).first(geometryFor(hd_).trackBytes); }
    // Both versions need track_ to be at its full size already, which testReading sees to before
    // the first read.
    std::span<const uint8_t> trackRead() const { return std::span(track_).first(geometryFor(hd_).trackBytes); }

    // The one place the diagnostic reads a track.
    LinkResult readTrack(uint8_t option) {
        // Each read overwrites the same buffer, so a track has to be decoded before the next one
        // is read.
        return readCurrentTrack(link(), trackRead(), option);
    }

    // The one place it writes one: plain for the first two passes, precompensated for the others.
    LinkResult writeTrack(bool precomp) {
        if (precomp) return writeCurrentTrackPrecomp(link(), image_, NotIndexAligned, true);
        return writeCurrentTrack(link(), image_, NotIndexAligned);
    }

    // The store is new on each call, so sectors from an earlier read can't count for this one. It
    // leaves the buffer as it is, so one read can be decoded for both sides.
    SectorStore decodeTrack(int cylinder, DiskSurface side) const {
        SectorStore store;
        findSectors(trackRead(), hd_, cylinder, side, store, true);
        return store;
    }

    // Good sectors and sector numbers with a bad copy both count: the disk has data on this side.
    bool anySectors(const SectorStore& store) const {
        // A sector number may be counted twice, once as good and once for its candidates; only
        // whether the sum is above zero matters.
        size_t found = store.good.size();
        for (int sector = 0; sector < geometryFor(hd_).sectorsPerTrack; ++sector)
            found += store.candidates[size_t(sector)].empty() ? 0 : 1;
        return found > 0;
    }

    bool goodSectorHoldsText(const SectorStore& store) const {
        return std::any_of(store.good.begin(), store.good.end(),
                           [&](const DecodedSector& sector) { return holdsText(sector.data, settings_.testText); });
    }

    // The weaker proof, used only after no good sector held the text: a copy counted as a
    // candidate will do if the whole text can be read in it.
    bool candidateHoldsText(const SectorStore& store) const {
        for (int sector = 0; sector < geometryFor(hd_).sectorsPerTrack; ++sector)
            for (const DecodedSector& copy : store.candidates[size_t(sector)])
                if (holdsText(copy.data, settings_.testText)) return true;
        return false;
    }

    // Up to ten reads of cylinder 40 on one side; data found only on the other side is a fault.
    bool readTestTrack(const ReadTestSide& test) {
        // A read without any sectors is tried again, but a link failure or data for the other side
        // ends the test at once, since repeating the read would not change the wiring.
        for (int read = 0; read < ReadsPerSide; ++read) {
            if (readTrack(ReadTestOption) != LinkResult::Ok) return dialogue_.linkFailed();
            if (anySectors(decodeTrack(ReadTestCylinder, test.side))) {
                dialogue_.say("Tracks found!");
                return true;
            }
            if (anySectors(decodeTrack(ReadTestCylinder, test.otherSide))) {
                dialogue_.say("Tracks found but on the wrong side.  Please check the following PINS on the Arduino: 9");
                return false;
            }
        }
        // Stays set even when the user goes on: it changes the closing message of the read test
        // and, after a verified write, the final verdict.
        readFailed_ = true;
        dialogue_.complain(test.failedLine);
        // A yes counts as passed here, so the write test can still show whether the heads are the
        // cause.
        return dialogue_.ask(test.continueQuestion);
    }

    // The test disk, upper side then lower side.
    bool testReading() {
        if (link().selectSurface(DiskSurface::Upper) != LinkResult::Ok) return dialogue_.linkFailed();
        dialogue_.say("Attempting to read a track from the UPPER side of the disk");
        try {
            // Both buffers get the HD size whatever the density, 25598 bytes for the image. Later
            // assigns to image_ fit the reserved space, so a lack of memory shows here and not
            // between an erase and a write.
            track_.assign(HdTrackBytes, 0);
            image_.reserve(LeadInBytes + size_t(HdSectorsPerTrack) * MfmSectorBytes + RunOutBytes);
        } catch (const std::bad_alloc&) {
            dialogue_.complain("Error, out of memory");
            return false;
        }
        if (!readTestTrack(UpperReadTest)) return false;
        dialogue_.say("Attempting to read a track from the LOWER side of the disk");
        if (link().selectSurface(DiskSurface::Lower) != LinkResult::Ok) return dialogue_.linkFailed();
        if (!readTestTrack(LowerReadTest)) return false;
        // Reached with readFailed_ set when the user chose to continue after a side without data.
        dialogue_.say(readFailed_ ? "Reading errors occured" : "Reading was successful!");
        if (link().enableReading(false, false) != LinkResult::Ok) return dialogue_.linkFailed();
        return true;
    }

    // A write-enabled disk, at cylinder 41.
    bool prepareWriting() {
        // A stop also counts as no here; complain then stays silent.
        if (!dialogue_.ask(
                "Would you like to test writing to a disk?  Please insert a WRITE ENABLED disk that you *do not mind* "
                "being overwritten")) {
            dialogue_.complain(WriteTestAborted);
            return false;
        }
        // Only a write-protected disk is worth another try, after the user has changed it; other
        // failures end the sequence.
        for (;;) {
            const LinkResult enabled = link().enableWriting(true);
            if (enabled == LinkResult::Ok) break;
            if (enabled != LinkResult::DiskWriteProtected) return dialogue_.linkFailed();
            if (!dialogue_.prompt("Please write-enable the disk and try again.")) {
                dialogue_.complain(WriteTestAborted);
                return false;
            }
        }
        // A second check, made only when the settings ask for it. The disk is checked again after
        // each "done"; a cancel or a stop ends the test.
        if (settings_.checkWriteProtect) {
            while (link().checkIfWriteProtected() != LinkResult::Ok) {
                if (!dialogue_.prompt(
                        "Inserted disk is write protected. If it isn't, then check Arduino Pin A0. Please insert "
                        "a write *enabled* disk in the drive")) {
                    dialogue_.complain(Aborted);
                    return false;
                }
            }
        }
        // The head moves once, for all passes; from here on they only change the surface.
        if (link().selectTrack(WriteTestCylinder, 1) != LinkResult::Ok) return dialogue_.linkFailed();
        return true;
    }

    // Builds the image for one side, because the side is part of what encodeSector is given.
    // Filling everything with the gap byte first leaves the lead-in and run-out in place once the
    // sectors are written between them.
    void buildTrackImage(DiskSurface side) {
        const int sectors = geometryFor(hd_).sectorsPerTrack;
        image_.assign(LeadInBytes + size_t(sectors) * MfmSectorBytes + RunOutBytes, GapByte);
        const std::string_view text = settings_.testText;
        std::array<uint8_t, SectorDataBytes> data{};
        // Lives outside the loop because in MFM the first clock bit of a sector depends on the
        // data bit before it. Starting at 0 fits the lead-in, whose AA bytes end in a 0 bit.
        uint8_t previousByte = 0;
        for (int sector = 0; sector < sectors; ++sector) {
            // Shifts the text by one character per sector: with 23 characters, byte 20 of sector 3
            // is text[(20 + 3) mod 23], the first one again. The text must not be empty, as its
            // length is the divisor.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(text[(i + size_t(sector)) % text.size()]);
            encodeSector(WriteTestCylinder, side, hd_, sector, data,
                         std::span(image_).subspan(LeadInBytes + size_t(sector) * MfmSectorBytes, MfmSectorBytes),
                         previousByte);
        }
    }

    // Returns false like linkFailed, so a step can report and leave in one statement.
    bool writeStepFailed() {
        return dialogue_.linkFailed("This can also be caused by insufficient power to the drive");
    }

    // One pass of the write test; false only when the link failed (the sequence then ends).
    bool writeAndVerify(const WritePass& pass) {
        dialogue_.say(pass.message);
        if (link().selectSurface(pass.side) != LinkResult::Ok) return dialogue_.linkFailed();
        buildTrackImage(pass.side);
        // An attempt is erase, read back, write, read back. The first read proves that the old
        // text is gone, the second that the new one arrived; without the first, a drive that can't
        // write would pass on a track left by an earlier run.
        for (int attempt = 0; attempt < AttemptsPerPass; ++attempt) {
            if (link().eraseTrack() != LinkResult::Ok) return writeStepFailed();
            if (readTrack(VerifyReadOption) != LinkResult::Ok) return writeStepFailed();
            // Test sectors still there after the erase would verify a write that never happened.
            eraseOk_ = !goodSectorHoldsText(decodeTrack(WriteTestCylinder, pass.side));
            // A failed erase uses up an attempt without writing. Such attempts are repeated even
            // after an earlier pass has verified, because the shortcut below is reached only after
            // a write.
            if (!eraseOk_) continue;
            if (writeTrack(pass.precomp) != LinkResult::Ok) return writeStepFailed();
            if (readTrack(VerifyReadOption) != LinkResult::Ok) return writeStepFailed();
            const SectorStore store = decodeTrack(WriteTestCylinder, pass.side);
            if (goodSectorHoldsText(store)) {
                verified_ = true;
                return true;
            }
            // Once a pass has verified, later passes are not retried.
            if (verified_) return true;
            // Comes after the check of verified_, so candidates are searched only while no pass
            // has verified yet.
            if (candidateHoldsText(store)) {
                verified_ = true;
                return true;
            }
        }
        // Running out of attempts is no link failure: the next pass still runs, and the flags
        // carry the outcome to the verdict.
        return true;
    }

    // The four passes, then the verdict. Firmware without precompensation refuses the last two,
    // so they are left out and the verdict follows the plain passes.
    bool testWriting() {
        const bool precomp = firmwareHas(link().firmwareInfo(), FirmwareGate::PrecompTrackWrite);
        bool skipNoted = false;
        for (const WritePass& pass : WritePasses) {
            if (pass.precomp && !precomp) {
                if (!skipNoted)
                    dialogue_.say("This firmware has no write precompensation: the precompensated passes are skipped.");
                skipNoted = true;
                continue;
            }
            // A lost link ends the test without a verdict; its own error has been shown by then.
            if (!writeAndVerify(pass)) return false;
        }
        // The verdict below needs only the flags. After this trackRead() must not be called again,
        // as the buffer no longer has a track's length.
        track_ = {};
        image_ = {};
        const std::string chat(settings_.supportChat);
        // One verified pass out of the four is enough, but the last erase must have worked too. An
        // erase failure is named first, because without an erased track nothing was written that
        // could be found.
        if (!eraseOk_ || !verified_) {
            dialogue_.complain(
                !eraseOk_ ? "Unable to erase a track.  This could be for one of the following reasons:"
                          : "Unable to detect written track.  This could be for one of the following reasons:");
            for (const char* reason : WriteFailureReasons) dialogue_.complain(reason);
            if (readFailed_) dialogue_.complain(ReadingAlsoFailedReason);
            dialogue_.say("Please join my Discord server at " + chat);
            // The result is ignored: the verdict is already given and doesn't depend on it.
            link().enableWriting(false);
            return false;
        }
        // Writing verified, so the board works; the earlier failure to read the test disk then
        // points to the drive's heads.
        if (readFailed_) {
            for (const char* line : HeadAlignmentLines) dialogue_.say(line);
            dialogue_.say("Please join my Discord server at " + chat);
            return false;
        }
        dialogue_.say("Hurray! Writing was successful.  Your Arduino is ready for use! - Send us a photo");
        dialogue_.say("or join my Discord server at " + chat);
        link().enableWriting(false);
        return true;
    }

    // Both references are kept and not copied, so the dialogue and the settings must outlive the
    // test.
    DiagnosticDialogue& dialogue_;
    const DiskTestSettings& settings_;
    const bool hd_;
    // Set when either side gave no data in all its reads, and not cleared when the other side
    // reads well.
    bool readFailed_ = false;
    // Set by the first pass that finds its text, then kept: it shortens the later passes and
    // decides the verdict.
    bool verified_ = false;
    // Tells only of the latest erase: a good one in a later pass clears an earlier failure, and a
    // failure in the last pass outweighs earlier successes.
    bool eraseOk_ = true;
    std::vector<uint8_t> track_;
    // The raw track to write, rebuilt once per pass and used unchanged for all its attempts.
    std::vector<uint8_t> image_;
};

}  // namespace

// True only when both sides were readable and a write verified. A refusal, a stop or a link
// failure gives false just as a failed test does; the dialogue has told the user which, unless it
// was stopped.
bool runDiskTest(DiagnosticDialogue& dialogue, const DiskTestSettings& settings) {
    return DiskTest(dialogue, settings).run();
}

}  // namespace Tarvelin
