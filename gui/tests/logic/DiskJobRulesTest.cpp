// The disk jobs' rules without a board: what the user is told for every result, the density
// and image choices, the firmware boundaries and the status lines.
#include <gtest/gtest.h>

#include "gui/logic/DiskJobRules.h"

namespace {

using namespace Tarvelin;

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
    for (Case c : {Case{0, 9, false, false}, Case{1, 0, false, true}, Case{1, 8, false, true}, Case{1, 9, true, false},
                   Case{1, 12, true, false}, Case{2, 0, true, false}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(firmwareAtLeast19(firmware(c.major, c.minor)), c.atLeast19);
        EXPECT_EQ(firmwareIsEarly1x(firmware(c.major, c.minor)), c.early1x);
    }
}

TEST(DiskJobRules, AForcedDiskTypeWinsAndAutoAsksTheBoardOnlyFromFirmware19) {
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
        ASSERT_EQ(plan.refusal.has_value(), c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_EQ(plan.refusal->text, c.refusal);
            EXPECT_EQ(plan.refusal->caption, L"Error");
            EXPECT_EQ(plan.refusal->icon, MessageIcon::Warning);
            continue;
        }
        EXPECT_EQ(plan.image, c.image);
        EXPECT_EQ(plan.density, c.density);
    }
}

TEST(DiskJobRules, StatusLines) {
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
        ASSERT_EQ(outcome.kind, c.kind);
        if (c.kind == K::Completion) {
            EXPECT_EQ(outcome.completion, c.completion);
        }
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
        bool hd, verify;
        JobOutcome::Kind kind;
        CompletionKind completion;
        const wchar_t* caption;
        const wchar_t* text;
    };
    using K = JobOutcome::Kind;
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
        facts.lastResult = 24;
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
    EXPECT_EQ(responseTo(MessageAnswer::Cancel), WriteResponse::Abort);  // a box that could not be shown

    const MessageBoxText note = firmwareUpgradeNote();
    EXPECT_EQ(note.caption, L"Firmware Upgrade Note");
    EXPECT_EQ(note.icon, MessageIcon::Information);
    EXPECT_EQ(note.text, L"Tolvar strongly recommends updating the firmware on your Morvane to at least V1.9.\n"
                         L"That version is even better at reading old disks.");
}

}  // namespace
