// The disk jobs' rules without a board: what the user is told for every result, the density
// and image choices, the firmware boundaries and the status lines.
#include <gtest/gtest.h>

#include "base/WideText.h"
#include "gui/logic/DiskJobRules.h"

namespace {

using namespace Tarvelin;

// The tests feed plain values to the rule functions and compare the returned choices, texts, icons
// and buttons, so no window or board takes part. Most of them walk a table whose rows pair the
// inputs with the expected answer, with a trace naming the row that failed. They follow a job from
// the firmware and density choices, through the status lines, to the outcome of each tabled
// result, then the questions asked on the way and the notes under the completion picture. Expected
// texts are compared whole, so a changed space or line break in a message fails here too. The
// helper below builds a version from its two numbers.
FirmwareInfo firmware(uint8_t major, uint8_t minor) {
    FirmwareInfo info;
    info.major = major;
    info.minor = minor;
    return info;
}

TEST(DiskJobRules, FirmwareBoundariesOfTheUpgradeNoteAndTheDensityQuestion) {
    struct Case {
        uint8_t major, minor;
        bool atLeast19, early1x;
    };
    // The minor number is compared as a whole number, not as a decimal fraction: 1.12 is newer
    // than 1.9. Version 0.9 is neither early 1.x nor at least 1.9, so the two answers are not
    // opposites of each other.
    for (Case c : {Case{0, 9, false, false}, Case{1, 0, false, true}, Case{1, 8, false, true}, Case{1, 9, true, false},
                   Case{1, 12, true, false}, Case{2, 0, true, false}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(firmwareAtLeast19(firmware(c.major, c.minor)), c.atLeast19);
        EXPECT_EQ(firmwareIsEarly1x(firmware(c.major, c.minor)), c.early1x);
    }
}

TEST(DiskJobRules, AForcedDiskTypeWinsAndAutoAsksTheBoardOnlyFromFirmware19) {
    // The first argument is the disk type drop-down's index: 0 leaves the choice to the program, 1
    // forces DD and 2 forces HD. The second says whether the firmware is at least 1.9, and it
    // makes a difference just for index 0, where older firmware falls back to DD.
    EXPECT_EQ(densityChoice(1, true), DensityChoice::DoubleDensity);
    EXPECT_EQ(densityChoice(2, false), DensityChoice::HighDensity);
    EXPECT_EQ(densityChoice(0, true), DensityChoice::Detect);
    EXPECT_EQ(densityChoice(0, false), DensityChoice::DoubleDensity);
    // A drop-down without a selection is no "Auto": it forces DD.
    EXPECT_EQ(densityChoice(-1, true), DensityChoice::DoubleDensity);
}

TEST(DiskJobRules, FluxImagesAreDoubleDensityOnly) {
    struct Case {
        int diskType;
        bool scp, ipf, atLeast19;
        const wchar_t* refusal;  // nullptr: none
        WriteImage image;
        DensityChoice density;
    };
    // A flux image with type 2 is refused, while with type 0 it goes straight to DD, even on
    // firmware that could detect the density. An ADF keeps the whole density choice: with type 0
    // it is detected or falls back to DD by firmware, and a forced HD holds on old firmware too.
    const Case cases[] = {
        {2, true, false, true, L"SCP writing is only supported for DD media.", WriteImage::Scp, DensityChoice::DoubleDensity},
        {2, false, true, true, L"IPF writing is only supported for DD media.", WriteImage::Ipf, DensityChoice::DoubleDensity},
        {1, true, false, true, nullptr, WriteImage::Scp, DensityChoice::DoubleDensity},
        {0, true, false, true, nullptr, WriteImage::Scp, DensityChoice::DoubleDensity},
        {0, false, true, true, nullptr, WriteImage::Ipf, DensityChoice::DoubleDensity},
        {0, false, false, true, nullptr, WriteImage::Adf, DensityChoice::Detect},
        {0, false, false, false, nullptr, WriteImage::Adf, DensityChoice::DoubleDensity},
        {2, false, false, false, nullptr, WriteImage::Adf, DensityChoice::HighDensity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.diskType << " scp " << c.scp << " ipf " << c.ipf);
        const WritePlan plan = planWrite(c.diskType, c.scp, c.ipf, c.atLeast19);
        // This has to be an ASSERT: the lines below dereference the refusal, so a row without the
        // expected one must end the test here.
        ASSERT_EQ(plan.refusal.has_value(), c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_EQ(plan.refusal->text, c.refusal);
            EXPECT_EQ(plan.refusal->caption, L"Error");
            EXPECT_EQ(plan.refusal->icon, MessageIcon::Warning);
            // A refused plan is not looked at further; the image and density in those rows merely
            // fill the columns.
            continue;
        }
        EXPECT_EQ(plan.image, c.image);
        EXPECT_EQ(plan.density, c.density);
    }
}

TEST(DiskJobRules, StatusLines) {
    // The read text takes the density first and the SCP flag second, and names both. Of the write
    // texts, just the ADF one names the density: the IPF line below is given HD and still says no
    // more than "disk".
    EXPECT_EQ(readStatusText(false, false), L"Reading DD disk and saving to ADF image file...");
    EXPECT_EQ(readStatusText(true, true), L"Reading HD disk and saving to SCP image file...");
    EXPECT_EQ(writeStatusText(WriteImage::Adf, true), L"Writing ADF file to HD disk...");
    EXPECT_EQ(writeStatusText(WriteImage::Adf, false), L"Writing ADF file to DD disk...");
    EXPECT_EQ(writeStatusText(WriteImage::Scp, false), L"Writing SCP file to disk...");
    EXPECT_EQ(writeStatusText(WriteImage::Ipf, true), L"Writing IPF file to disk...");
}

TEST(DiskJobRules, EveryReadResultEndsInOneBoxOrPictureOrNothing) {
    struct Case {
        int result;
        bool scp;
        JobOutcome::Kind kind;
        CompletionKind completion;
        const wchar_t* caption;
        const wchar_t* text;
    };
    using K = JobOutcome::Kind;
    // Success has a different picture for ADF and SCP, while result 4 shows the partial picture
    // for both. Result 6 carries the link's own message after a blank line. Results 1 and 5 end
    // silently, and so does 42, which stands for a value without a rule of its own.
    const Case cases[] = {
        {0, false, K::Completion, CompletionKind::ReadComplete, nullptr, nullptr},
        {0, true, K::Completion, CompletionKind::ScpReadComplete, nullptr, nullptr},
        {1, false, K::Nothing, {}, nullptr, nullptr},
        {2, false, K::Message, {}, L"Output File Error", L"Unable to open the specified file to write to it."},
        {3, true, K::Message, {}, L"Output File Error", L"An error occured writing to the specified file."},
        {4, false, K::Completion, CompletionKind::ReadPartial, nullptr, nullptr},
        {4, true, K::Completion, CompletionKind::ReadPartial, nullptr, nullptr},
        {5, false, K::Nothing, {}, nullptr, nullptr},
        {6, false, K::Message, {}, L"I/O Error",
         L"An error occured communicating with the Arduino interface:\r\n\r\nNo disk in drive"},
        {7, true, K::Message, {}, L"Firmware out of date", L"This requires firmware V1.8 or newer."},
        {42, false, K::Nothing, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " scp " << c.scp);
        const JobOutcome outcome = readJobOutcome(ReadDiskResult(c.result), c.scp, "No disk in drive");
        // The kind decides which other fields of the outcome mean anything, so a wrong kind stops
        // the test before they are compared.
        ASSERT_EQ(outcome.kind, c.kind);
        if (c.kind == K::Completion) {
            EXPECT_EQ(outcome.completion, c.completion);
        }
        // The other rows hold null captions and texts, which must not reach the string comparisons
        // below.
        if (c.kind != K::Message) continue;
        EXPECT_EQ(outcome.message.caption, c.caption);
        EXPECT_EQ(outcome.message.text, c.text);
        EXPECT_EQ(outcome.message.icon, MessageIcon::Warning);
        EXPECT_EQ(outcome.message.buttons, MessageButtons::Ok);
    }
}

TEST(DiskJobRules, EveryWriteResultEndsInOneBoxOrPictureOrNothing) {
    struct Case {
        int result;
        bool scp;
        int diskType;
        // hd is the density the job worked with, as opposed to the type the user forced; the two
        // are told apart in the rows for result 8.
        bool hd, verify;
        JobOutcome::Kind kind;
        CompletionKind completion;
        const wchar_t* caption;
        const wchar_t* text;
    };
    using K = JobOutcome::Kind;
    // Result 8 is the mismatch between disk and image, and its text is chosen in steps: an SCP
    // image comes first, whatever the type; then a forced type, 2 or 1, is blamed on the user's
    // choice; with type 0 the text says what was detected, taken from hd. Results 3 and 77 have no
    // text of their own here and share the unknown error box, which starts with SCP or ADF and
    // shows the result number.
    const Case cases[] = {
        {0, false, 0, false, true, K::Completion, CompletionKind::WriteVerified, nullptr, nullptr},
        {0, false, 0, false, false, K::Completion, CompletionKind::WriteUnverified, nullptr, nullptr},
        {0, true, 0, false, true, K::Completion, CompletionKind::WriteVerified, nullptr, nullptr},
        {1, false, 0, false, true, K::Nothing, {}, nullptr, nullptr},
        {2, false, 0, false, true, K::Message, {}, L"Input File Error", L"Unable to open the specified file to read from it."},
        {4, false, 0, false, true, K::Completion, CompletionKind::WriteWithErrors, nullptr, nullptr},
        {5, false, 0, false, true, K::Message, {}, L"Write Protection Error",
         L"Unable to write to the disk.  Disk is write protected."},
        {6, true, 0, false, true, K::Message, {}, L"I/O Error",
         L"An error occured communicating with the Arduino interface:\r\n\r\nDisk is write protected"},
        {7, false, 0, false, true, K::Message, {}, L"File Error",
         L"Cannot write this file, you need to upgrade the firmware first."},
        {8, true, 2, true, true, K::Message, {}, L"SCP File Error", L"SCP writing is only supported for DD disks and images."},
        {8, false, 2, true, true, K::Message, {}, L"ADF File Mismatch",
         L"You have forced the disk to be HD, but a DD ADF file supplied."},
        {8, false, 1, false, true, K::Message, {}, L"ADF File Mismatch",
         L"You have forced the disk to be DD, but an HD ADF file supplied."},
        {8, false, 0, true, true, K::Message, {}, L"ADF File Mismatch",
         L"Disk in drive was detected as HD, but a DD ADF file supplied."},
        {8, false, 0, false, true, K::Message, {}, L"ADF File Mismatch",
         L"Disk in drive was detected as DD, but an HD ADF file supplied."},
        {9, false, 0, false, true, K::Message, {}, L"ADF File Error", L"Extended ADF files are not currently supported."},
        {10, true, 0, false, true, K::Message, {}, L"File Error", L"Unsupported or incompatiable SCP file"},
        {11, false, 0, false, true, K::Message, {}, L"IPF Error",
         L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file"},
        {12, false, 0, false, true, K::Message, {}, L"Input File Error",
         L"The file is empty or ends part way through a track: only its whole tracks were written."},
        {14, false, 0, false, true, K::Message, {}, L"Input File Error",
         L"The ADZ file is cut off, damaged or not gzip-compressed: nothing was written."},
        {3, true, 0, false, true, K::Message, {}, L"Write Error",
         L"SCP writing aborted with unknown error (3,24)\r\n\r\n"
         L"If this happens again please post a screen shot of this dialog on Discord."},
        {77, false, 0, false, true, K::Message, {}, L"Write Error",
         L"ADF writing aborted with unknown error (77,24)\r\n\r\n"
         L"If this happens again please post a screen shot of this dialog on Discord."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " scp " << c.scp << " type " << c.diskType);
        WriteJobFacts facts;
        facts.isSCP = c.scp;
        facts.diskType = c.diskType;
        facts.hd = c.hd;
        facts.verify = c.verify;
        // The second number in the unknown error text: result 77 with this value reads "(77,24)".
        facts.lastResult = 24;
        // Given to every row, but it may appear just in the box for result 6; a text that picked
        // it up elsewhere would fail its comparison.
        facts.linkMessage = "Disk is write protected";
        const JobOutcome outcome = writeJobOutcome(WriteDiskResult(c.result), facts);
        ASSERT_EQ(outcome.kind, c.kind);
        if (c.kind == K::Completion) {
            EXPECT_EQ(outcome.completion, c.completion);
        }
        if (c.kind != K::Message) continue;
        EXPECT_EQ(outcome.message.caption, c.caption);
        EXPECT_EQ(outcome.message.text, c.text);
        EXPECT_EQ(outcome.message.icon, MessageIcon::Warning);
    }
}

TEST(DiskJobRules, QuestionsAndTheirAnswers) {
    const MessageBoxText read = readErrorQuestion();
    // The text ends in a blank line, so the version that names the track can append its line
    // directly. The verify question has no such ending, and its named version brings the line
    // breaks along.
    EXPECT_EQ(read.text, L"Disk has checksum errors/missing/damaged data.\r\n\r\n");
    EXPECT_EQ(read.caption, L"Disk Read Errors");
    EXPECT_EQ(read.icon, MessageIcon::None);
    EXPECT_EQ(read.buttons, MessageButtons::AbortRetryIgnore);
    const MessageBoxText verify = verifyErrorQuestion();
    EXPECT_EQ(verify.text, L"Verify error writing track.");
    EXPECT_EQ(verify.caption, L"Disk Write Error");
    EXPECT_EQ(verify.buttons, MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(responseTo(MessageAnswer::Abort), WriteResponse::Abort);
    EXPECT_EQ(responseTo(MessageAnswer::Retry), WriteResponse::Retry);
    EXPECT_EQ(responseTo(MessageAnswer::Ignore), WriteResponse::Skip);
    // Cancel is not among the box's three buttons, so it must map to the answer that stops the job
    // rather than to one that goes on writing.
    EXPECT_EQ(responseTo(MessageAnswer::Cancel), WriteResponse::Abort);  // a box that could not be shown

    const MessageBoxText named = verifyErrorQuestion(12, DiskSurface::Upper);
    // The named version changes the text alone: caption and buttons stay those of the plain
    // question.
    EXPECT_EQ(named.text, L"Verify error writing track.\r\n\r\nCylinder 12, Upper side does not read back as written.");
    EXPECT_EQ(named.caption, verify.caption);
    EXPECT_EQ(named.buttons, MessageButtons::AbortRetryIgnore);

    const MessageBoxText note = firmwareUpgradeNote();
    EXPECT_EQ(note.caption, L"Firmware Upgrade Note");
    EXPECT_EQ(note.icon, MessageIcon::Information);
    EXPECT_EQ(note.text, L"Tolvar strongly recommends updating the firmware on your Morvane to at least V1.9.\n"
                         L"That version is even better at reading old disks.");
}

// The read question's own line: the track, and its failing sectors as the reads so far left
// them, in runs where they run on; without them, how many sectors read good.
TEST(DiskJobRules, TheReadQuestionNamesTheTrackAndItsFailingSectors) {
    using S = SectorState;
    // Builds a record in which every sector is good except those listed, so a row states just its
    // failures.
    auto track = [](std::initializer_list<std::pair<int, S>> states) {
        TrackRecord record;
        record.sectors.fill(S::Good);
        for (const auto& [n, state] : states) record.sectors[size_t(n)] = state;
        return record;
    };
    // Three or more neighbours are joined as a run, while a pair is listed singly: 0, 1, 2, 5, 6,
    // 9 becomes "0 to 2, 5, 6 and 9". Bad checksums are named before missing sectors, with a
    // semicolon between, and the verb follows the number of sectors. The last row shows that
    // numbering runs from 0, up to 21 on a track of 22.
    const struct {
        const char* name;
        TrackRecord sectors;
        int sectorsPerTrack;
        const wchar_t* line;
    } cases[] = {
        {"one bad", track({{7, S::BadChecksum}}), 11, L"Cylinder 40, Lower side: sector 7 has a bad checksum."},
        {"two bad", track({{3, S::BadChecksum}, {7, S::BadChecksum}}), 11,
         L"Cylinder 40, Lower side: sectors 3 and 7 have bad checksums."},
        {"a run and two more", track({{0, S::Missing}, {1, S::Missing}, {2, S::Missing}, {5, S::Missing}, {6, S::Missing}, {9, S::Missing}}),
         11, L"Cylinder 40, Lower side: sectors 0 to 2, 5, 6 and 9 were not found."},
        {"bad and missing", track({{4, S::BadChecksum}, {10, S::Missing}}), 11,
         L"Cylinder 40, Lower side: sector 4 has a bad checksum; sector 10 was not found."},
        {"the last HD sector", track({{21, S::Missing}}), 22, L"Cylinder 40, Lower side: sector 21 was not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The final 0 is the count of good sectors. With a record given it must not show in the
        // text, which lists the failures instead.
        const MessageBoxText box = readErrorQuestion(40, DiskSurface::Lower, &c.sectors, c.sectorsPerTrack, 0);
        // The expected text builds on the plain question, whose exact wording is checked in the
        // test above, so this compares just the added line.
        EXPECT_EQ(box.text, readErrorQuestion().text + c.line);
        EXPECT_EQ(box.caption, L"Disk Read Errors");
        EXPECT_EQ(box.buttons, MessageButtons::AbortRetryIgnore);
    }
    // Without a record the failing sectors cannot be named, so the line falls back to the count
    // passed in, here 9 of 11.
    EXPECT_EQ(readErrorQuestion(0, DiskSurface::Upper, nullptr, 11, 9).text,
              readErrorQuestion().text + L"Cylinder 0, Upper side: 9 of 11 sectors read good.");
}

TEST(DiskJobRules, TheBoxesBeforeAJobSayWhatIsMissing) {
    EXPECT_EQ(densityUnknownMessage().text, L"Unable to work out the density of the disk inserted.");
    // A link result that explains the failure is added after a blank line; without one the
    // sentence stands alone.
    EXPECT_EQ(densityUnknownMessage(LinkResult::NoDiskInDrive).text,
              L"Unable to work out the density of the disk inserted.\r\n\r\nNo disk in drive");
    EXPECT_EQ(noDiskMessage().text, L"No disk in drive");
    EXPECT_EQ(noDiskMessage().caption, L"Error");
    const std::string unknown = "An unknown error occured attempting to open access to the specified COM port.";
    EXPECT_EQ(portOpenFailedMessage(unknown).text, L"Unable to open COM port:\r\n\r\n" + fromUtf8(unknown));
    // The flag tells that the port itself opened but nothing answered, and it adds a hint after
    // the reason instead of replacing it.
    EXPECT_EQ(portOpenFailedMessage(unknown, true).text, L"Unable to open COM port:\r\n\r\n" + fromUtf8(unknown) +
                                                             L"\r\n\r\nThe port opened, but no board answered on it: "
                                                             L"is this the board's port, and is the board powered?");
    const MessageBoxText caps = capsLibraryMissingMessage(CapsLoadResult::InitFailed);
    EXPECT_EQ(caps.caption, L"IPF Error");
    // The opening sentence is the same as for write result 11; the load result adds which step
    // failed.
    EXPECT_EQ(caps.text, L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with "
                         L"the file\r\n\r\nThe library was found, but it did not start.");
}

// What the completion picture adds: the tracks that did not verify, those a flux image gave no
// sectors to check, and where an aborted read's tracks are.
TEST(DiskJobRules, TheNotesUnderThePictureNameTheTracksAndTheFile) {
    WriteJobFacts facts;
    facts.verify = true;
    // Tracks are numbered with both sides of a cylinder in turn, even for lower and odd for upper:
    // 25 is 12 * 2 + 1, so cylinder 12, Upper side, and 80 is cylinder 40, Lower side.
    facts.skipped = {25, 80};
    JobOutcome outcome = writeJobOutcome(WriteDiskResult::VerifyErrors, facts);
    EXPECT_EQ(outcome.completion, CompletionKind::WriteWithErrors);
    EXPECT_EQ(outcome.note, L"Did not verify: cylinder 12, Upper side; cylinder 40, Lower side.");

    // The same facts are used again, so the skipped tracks go first; the note must then come from
    // the uncheckable ones alone.
    facts.skipped.clear();
    // Ten tracks are more than the note spells out: it names the first eight, 0 to 7, and counts
    // the rest as "2 more".
    for (int t = 0; t < 10; ++t) facts.uncheckable.push_back(t);
    outcome = writeJobOutcome(WriteDiskResult::Success, facts);
    EXPECT_EQ(outcome.completion, CompletionKind::WriteVerified);
    EXPECT_EQ(outcome.note, L"Not verified, the image holds no AmigaDOS sectors there: cylinder 0, Lower side; "
                            L"cylinder 0, Upper side; cylinder 1, Lower side; cylinder 1, Upper side; cylinder 2, Lower "
                            L"side; cylinder 2, Upper side; cylinder 3, Lower side; cylinder 3, Upper side and 2 more.");
    // The ten uncheckable tracks are still in the facts at this point, so the empty note shows
    // that verify being off is what silences them. Clearing the list first would leave nothing to
    // prove.
    facts.verify = false;  // nothing was to be verified
    EXPECT_EQ(writeJobOutcome(WriteDiskResult::Success, facts).note, L"");
    facts.uncheckable.clear();
    facts.verify = true;
    EXPECT_EQ(writeJobOutcome(WriteDiskResult::Success, facts).note, L"");

    // The read went to a file beside the one asked for, and the old file was kept. The note then
    // has three lines: the coverage, the full path of the file written, and the bare name of the
    // kept one.
    ReadTarget::Placed beside;
    beside.image = L"/disks/disk.interrupted.adf";
    beside.keptOld = true;
    outcome = abortedReadOutcome(ReadCoverage{54, 160}, beside, L"/disks/disk.adf");
    EXPECT_EQ(outcome.kind, JobOutcome::Kind::Completion);
    EXPECT_EQ(outcome.completion, CompletionKind::ReadPartial);
    EXPECT_EQ(outcome.note, L"Aborted: the file holds 54 of 160 tracks.\n/disks/disk.interrupted.adf\ndisk.adf is kept as it was.");
    // Here the image is the very file asked for and keptOld is left unset, so the line about a
    // kept file must be absent.
    ReadTarget::Placed given;
    given.image = L"/disks/disk.adf";
    EXPECT_EQ(abortedReadOutcome(ReadCoverage{1, 164}, given, L"/disks/disk.adf").note,
              L"Aborted: the file holds 1 of 164 tracks.\n/disks/disk.adf");
}

}  // namespace
