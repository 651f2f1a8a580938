// Morvane with gzip-compressed ADF images (.adz) in every job: reads into them, writes from
// them, conversions between .adz, .adf and .scp, --info, --extract and --merge. What it writes is checked
// with gzip itself; a damaged .adz is refused with its reason before the board is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "base/Gzip.h"
#include "base/Sha256.h"
#include "tests/console/SectorMapChecks.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = sim::SectorFault::Kind;

// The DD image most tests start from: 1760 sectors of 512 bytes, 901120 in all. It holds no
// AmigaDOS file system, so tests that need files build a Disk instead.
const fs::path SourceAdf = Fixtures / "dd-random.adf";

// What gzip itself unpacks a file to; empty when it refuses the file.
Bytes unpackedByGzip(const fs::path& file) {
    // The file comes in on standard input, so gzip judges the content and not the name's ending.
    // The quotes keep a name with a space, such as "Rescue Me-2.adz", in one piece; exec makes the
    // exit code gzip's own.
    const ProgramRun run = runProgram("/bin/sh", {"-c", "exec gzip -dc < '" + file.string() + "'"});
    // A warning counts as a refusal too, as gzip then also exits with something other than 0.
    // Output it gave before failing is dropped, so a partly good file cannot pass for a whole one.
    if (run.exitCode != 0) return {};
    return Bytes(run.output.begin(), run.output.end());
}

// The assertion inside needs a function that returns void. When it fails it leaves only this
// helper: the test is marked as failed but goes on.
void packWithGzip(const fs::path& adf, const fs::path& adz) {
    const ProgramRun run = runProgram("/bin/sh", {"-c", "gzip -9 -c '" + adf.string() + "' > '" + adz.string() + "'"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
}

std::string digestOf(const Bytes& bytes) { return sha256Hex(bytes.data(), bytes.size()); }

// A plain search for a substring. Where a test means a whole line, it puts the line breaks into
// the part it looks for.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The .adz files a user may be handed, each wrong in its own way, and the words that name it.
struct DamagedAdz {
    // Used as the file's name in the test's directory, and as the trace that tells which kind
    // failed.
    const char* name;
    Bytes bytes;
    // What follows the file's path and one space in the program's message. The tests build the
    // full line around it, as the words before the path differ from job to job.
    const char* reason;
};

// Made from one good file, so that each differs from a valid .adz in a single respect and only the
// reason meant for it fits.
std::vector<DamagedAdz> damagedAdzFiles() {
    const Bytes source = bytesOf(SourceAdf);
    const Bytes good = gzipped(source);
    // The first third keeps the gzip header whole, so the file is still known as gzip and fails
    // only where its data stops.
    Bytes cut(good.begin(), good.begin() + long(good.size() / 3));
    Bytes badCrc = good;
    // A gzip file ends with a four-byte CRC and a four-byte length. Six from the end is the third
    // byte of the CRC, so the data and the length stay right and the checksum alone is wrong.
    badCrc[good.size() - 6] ^= 0x40;
    Bytes trailing = good;
    // The gzip data before these four bytes is complete and correct; only what comes after it is
    // wrong.
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    // The plain image is refused for its content in spite of its name. The 3 MB of zeros pack into
    // a small file, so the size that counts against the 2 MB limit is the unpacked one.
    return {
        {"cut.adz", cut, "is cut off: it ends inside its compressed data."},
        {"crc.adz", badCrc, "is damaged: what it unpacks to does not match the checksum it carries."},
        {"plain.adz", source, "is not gzip-compressed, as an .adz file must be."},
        {"trailing.adz", trailing, "holds other data after its compressed image."},
        {"bomb.adz", gzipped(Bytes(3 * 1024 * 1024, 0)), "is no ADF image: it unpacks to more than 2 MB."},
        {"empty.adz", {}, "is empty."},
    };
}

// A Workbench-like disk, for the files the damage hits.
struct Disk {
    Disk() : writer({false, false, false, true, "Rescue Me"}) {
        const uint32_t system = writer.addDirectory(writer.root(), "System");
        // At 488 content bytes to a block this takes 25 data blocks, the 25 that the --info test
        // expects to read. Each block starts 24 higher than the one before (488 * 31 modulo 256),
        // which repeats only after 32 blocks, so no two of them are alike.
        Bytes content(12000);
        for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + 7);
        format = writer.addFile(system, "Format", content);
        // A copy of the disk as it is now. A test that adds a file through the writer later has to
        // take the image again.
        image = writer.image();
    }
    AmigaImageWriter writer;
    // What addFile() returned for System/Format; dataBlocks() takes it to tell which blocks hold
    // the file's content.
    uint32_t format;
    Bytes image;
};

// Every file and directory under a folder but the manifest (which names its image): its path
// from there, and a file's bytes.
std::map<std::string, std::string> savedFilesIn(const fs::path& top) {
    // A map, so two trees compare equal whatever order the directories were walked in.
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(e.path(), top).string();
        // Only the manifest at the top is passed over; one further down would have a longer path
        // here and be compared like any other file.
        if (path == "manifest.json") continue;
        const Bytes bytes = e.is_directory() ? Bytes{} : bytesOf(e.path());
        // The slash keeps a folder apart from an empty file of the same name: both have no bytes,
        // but "System/" and "System" are different keys.
        tree[e.is_directory() ? path + "/" : path] = std::string(bytes.begin(), bytes.end());
    }
    return tree;
}

TEST(AdzProgram, AReadIntoAnAdzIsTheDiskCompressedAndItsReportDescribesTheImageInside) {
    // Both densities, since the size of the image and the number of sectors in a track differ
    // between them.
    for (const char* fixture : {"dd-random.adf", "hd-random.adf"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, {}, fixture));
        const ProgramRun run = runOnBoard(board, {(dir / "disk.adz").string(), "--report", (dir / "disk.json").string()});
        EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
        EXPECT_TRUE(has(run.output, "\nCreate ADZ (gzip-compressed ADF) from disk mode\n"));
        EXPECT_TRUE(has(run.output, finalLine("File created successfully.")));
        const Bytes source = bytesOf(Fixtures / fixture);
        EXPECT_TRUE(unpackedByGzip(dir / "disk.adz") == source);
        // Data that does not shrink may grow a little from gzip's own framing. One percent is
        // allowed: for the DD image the file must stay below 901120 + 9011 = 910131 bytes.
        EXPECT_LT(fs::file_size(dir / "disk.adz"), source.size() + source.size() / 100);
        // Taken over the unpacked bytes: a digest of the .adz itself would change with the way it
        // was compressed.
        EXPECT_EQ(reportOf(dir / "disk.json").at("imageSha256"), digestOf(source));
        // The whole list is compared, so a .partial file left behind by the writer would fail
        // here.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk.adz", "disk.json"}));
    }
}

// Ctrl-C part way: an .adz that was there stays as it was, and the tracks read are a whole,
// valid .adz beside it; where none was, the name given holds one.
TEST(AdzProgram, AnInterruptedReadLeavesAWholeAdzOfTheTracksRead) {
    for (const bool fileExisted : {true, false}) {
        SCOPED_TRACE(fileExisted ? "over an old file" : "no file before");
        TempDir dir;
        const fs::path out = dir / "disk.adz";
        // Three tracks only, fewer than the interrupted read must yield, so the old file and the
        // new one cannot be mistaken for each other.
        const Bytes old = gzipped(firstTracksOf("dd-random.adf", 3));
        if (fileExisted) writeBytes(out, old);
        sim::VirtualBoard board;
        // A track takes its revolutions, so the read is still going when the signal comes.
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.realtime = true; }));
        RunningProgram program(Program, {board.devicePath(), out.string()});
        ASSERT_TRUE(program.started());
        // The signal waits for this line because by then both sides of tracks 0 and 1 have been
        // read, which gives the four tracks of data asked for further down.
        ASSERT_TRUE(program.waitForOutput("Reading DD Track 2, ", 60s)) << program.output();
        // The signal a terminal sends for Ctrl-C.
        program.signal(SIGINT);
        ASSERT_TRUE(program.waitForExit(20s)) << "the read went on after the signal";
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(has(program.output(), finalLine("File aborted."))) << tailOf(program.output());

        // With an old file in place the tracks go under the interrupted name and stay there;
        // without one they are under the name given from the start.
        const fs::path kept = fileExisted ? dir / "disk.interrupted.adz" : out;
        EXPECT_EQ(dir.entries(), fileExisted ? (std::vector<std::string>{"disk.adz", "disk.interrupted.adz"})
                                             : std::vector<std::string>{"disk.adz"});
        if (fileExisted) {
            EXPECT_TRUE(bytesOf(out) == old) << "the old image was replaced";
            EXPECT_TRUE(has(program.output(), "the tracks read are in " + kept.string() + "."));
        }
        // unpackedByGzip() gives nothing for a file without its proper end, so the size check
        // below also proves that the stopped read finished its gzip data.
        const Bytes tracks = unpackedByGzip(kept);
        ASSERT_GE(tracks.size(), 4 * DdTrackData) << "not a whole gzip file";
        // The image has to end on a track boundary: a track under way when the signal came is left
        // out, not written in part.
        EXPECT_EQ(tracks.size() % DdTrackData, 0u);
        EXPECT_TRUE(tracks == firstTracksOf("dd-random.adf", tracks.size() / DdTrackData));
    }
}

TEST(AdzProgram, AnAdzFromGzipIsWrittenAndVerifiedAndTheDiskReadsBackAsItsImage) {
    TempDir dir;
    packWithGzip(SourceAdf, dir / "disk.adz");
    sim::VirtualBoard board;
    // The blank disk is loaded first and the board started with no fixture, so the disk that gets
    // written is this one.
    board.loadBlank(false);
    ASSERT_TRUE(startBoard(board, {}, nullptr));
    const ProgramRun written = runOnBoard(board, {(dir / "disk.adz").string(), "WRITE", "VERIFY"});
    EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
    EXPECT_TRUE(has(written.output, "\nWrite disk from ADZ (gzip-compressed ADF) mode\n"));
    EXPECT_TRUE(has(written.output, "\nFile written to disk" + std::string(63, ' ')));
    // The same board, still holding the disk just written. Reading into an .adf takes compression
    // out of this half, so a difference comes from the write or the read.
    const ProgramRun back = runOnBoard(board, {(dir / "back.adf").string()});
    EXPECT_EQ(back.exitCode, 0) << tailOf(back.output);
    EXPECT_TRUE(bytesOf(dir / "back.adf") == bytesOf(SourceAdf));
}

TEST(AdzProgram, ADamagedAdzIsRefusedWithItsReasonBeforeTheBoardIsTouched) {
    TempDir dir;
    for (const DamagedAdz& damaged : damagedAdzFiles()) {
        SCOPED_TRACE(damaged.name);
        const fs::path file = dir / damaged.name;
        writeBytes(file, damaged.bytes);
        // A new board for each file, so that the empty record of received bytes speaks for this
        // file alone.
        sim::VirtualBoard board;
        board.loadBlank(false);
        ASSERT_TRUE(startBoard(board, {}, nullptr));
        const ProgramRun run = runOnBoard(board, {file.string(), "WRITE", "VERIFY"});
        // Two lines on standard error: the job's, then the file and what is wrong with it.
        const std::string said = "The ADZ file cannot be used.\n" + file.string() + " " + damaged.reason + "\n";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(has(run.errors, said)) << run.errors;
        EXPECT_FALSE(has(run.output, "cannot be used")) << tailOf(run.output);
        // Not even the handshake may have been sent: the file has to be unpacked and checked in
        // full before the port is used.
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";

        // The same words from a conversion and from --info, and no output file.
        for (const char* output : {"out.scp", "out.adf"}) {
            // Here standard error must hold these two lines and nothing else, while the run on a
            // board only has to contain them.
            const ProgramRun converted = runProgram(Program, {"--convert", file.string(), (dir / output).string()});
            EXPECT_EQ(converted.exitCode, 1);
            EXPECT_EQ(converted.errors, said);
            EXPECT_FALSE(fs::exists(dir / output));
        }
        const ProgramRun info = runProgram(Program, {"--info", file.string()});
        EXPECT_EQ(info.exitCode, 1);
        // --info puts it in one line that starts with the image, where the other jobs first name
        // the ADZ file as unusable.
        EXPECT_TRUE(has(info.errors, "The image " + file.string() + " " + damaged.reason)) << info.errors;
    }
}

TEST(AdzProgram, ConversionsBetweenAdzAdfAndScp) {
    TempDir dir;
    const Bytes source = bytesOf(SourceAdf);
    packWithGzip(SourceAdf, dir / "packed.adz");
    // Three tracks and a bit: copied as they are, and said to be no whole image.
    const Bytes cut(source.begin(), source.begin() + long(3 * DdTrackData + 100));
    writeBytes(dir / "cut.adf", cut);
    // Each row gives an input, the output to make from it, and what the run must say and return.
    // The outputs are kept and compared after the loop, so no two rows may share a name.
    const struct {
        const char* what;
        fs::path input;
        const char* output;
        std::vector<std::string> options;
        const char* mode;
        const char* shown;
        int exitCode;
        const char* final;
    } cases[] = {
        {"ADF to ADZ", SourceAdf, "a.adz", {"--info"}, "Convert ADF file to ADZ mode",
         "Image: DD, 901120 bytes, copied as it is.\n\nThis image is not an AmigaDOS disk", 0, "File created successfully."},
        {"ADZ to ADF", dir / "packed.adz", "b.adf", {}, "Convert ADZ file to ADF mode", "", 0, "File created successfully."},
        {"SCP to ADZ", Fixtures / "dd-random.scp", "c.adz", {}, "Convert SCP file to ADZ mode", "Sectors: 1760 good", 0,
         "File created successfully."},
        {"ADZ to SCP", dir / "packed.adz", "d.scp", {}, "Convert ADZ file to SCP mode", "Flux image: 160 tracks", 0,
         "File created successfully."},
        {"a cut-off ADF to ADZ", dir / "cut.adf", "f.adz", {}, "Convert ADF file to ADZ mode",
         "Image: DD, 16996 bytes, copied as it is.", 1,
         "The image is empty or ends part way through a track: it was copied as it is."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two file names come directly after --convert, and further options only after them.
        std::vector<std::string> arguments{"--convert", c.input.string(), (dir / c.output).string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runProgram(Program, arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << tailOf(run.output);
        EXPECT_TRUE(has(run.output, std::string("\n") + c.mode + "\n")) << run.output;
        EXPECT_TRUE(has(run.output, c.shown)) << run.output;
        // The final line of a conversion that was done on standard output, of one that was not
        // on standard error.
        if (c.exitCode == 0)
            EXPECT_TRUE(has(run.output, finalLine(c.final))) << tailOf(run.output);
        else
            EXPECT_EQ(run.errors, std::string(c.final) + "\n");
    }
    // This conversion exited with 1 and still had to write its output, holding the 16996 bytes
    // just as they were.
    EXPECT_TRUE(unpackedByGzip(dir / "f.adz") == cut);
    EXPECT_TRUE(unpackedByGzip(dir / "a.adz") == source);
    EXPECT_TRUE(bytesOf(dir / "b.adf") == source);
    // The flux file was decoded to sectors on the way, so this also shows that decoding gives back
    // the image.
    EXPECT_TRUE(unpackedByGzip(dir / "c.adz") == source);
    // The flux made from the .adz is the flux made from its ADF.
    ASSERT_EQ(runProgram(Program, {"--convert", SourceAdf.string(), (dir / "e.scp").string()}).exitCode, 0);
    // Equal byte for byte, so nothing in the flux file may depend on the name of the input or on
    // its having been compressed.
    EXPECT_TRUE(bytesOf(dir / "d.scp") == bytesOf(dir / "e.scp"));

    // A conversion's report, too, gives the digest of the image inside.
    const ProgramRun bad = runProgram(Program, {"--convert", (Fixtures / "dd-badsector.scp").string(),
                                                (dir / "bad.adz").string(), "--report", (dir / "bad.json").string()});
    // Exit code 3 goes with an image that was written but has bad sectors; it is no refusal, so
    // both the image and its report exist.
    EXPECT_EQ(bad.exitCode, 3) << tailOf(bad.output);
    EXPECT_EQ(reportOf(dir / "bad.json").at("imageSha256"), digestOf(unpackedByGzip(dir / "bad.adz")));
}

// These are faults of the command line, answered with exit code 2, where an unusable input file
// gives 1. The first row also shows that the ending counts in capitals. A report is refused
// between ADF and ADZ only: from an SCP file, as in the test above, it is accepted.
TEST(AdzProgram, ConversionsThatMakeNoSense) {
    TempDir dir;
    packWithGzip(SourceAdf, dir / "packed.adz");
    const std::string in = (dir / "packed.adz").string();
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"--convert", in, (dir / "again.ADZ").string()}, "--convert turns an SCP file into an ADF or ADZ file"},
        {{"--convert", SourceAdf.string(), (dir / "x.adf").string()}, "--convert turns an SCP file into an ADF or ADZ file"},
        {{"--convert", in, (dir / "x.adf").string(), "--map", (dir / "m.png").string()},
         "--map is not for --convert between ADF and ADZ"},
        {{"--convert", SourceAdf.string(), (dir / "x.adz").string(), "--report", (dir / "r.json").string()},
         "--report is not for --convert between ADF and ADZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ProgramRun run = runProgram(Program, c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(has(run.errors, c.line)) << run.errors;
    }
    // The input is still the only file: no image, map or report was begun before the refusal.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"packed.adz"});
}

// --info on an .adz with the report of the read that made it names the file the damage hit;
// the same report serves the image unpacked, as its digest is of the image.
TEST(AdzProgram, InfoOnAnAdzWithItsReportAndOnTheSameImageUnpacked) {
    TempDir dir;
    Disk disk;
    // The index counts from 0 and the program's message from 1, so this is its "data block 4".
    const uint32_t data = disk.writer.dataBlocks(disk.format)[3];
    sim::VirtualBoard board;
    board.loadAdfBytes(disk.image, false);
    sim::BoardConfig config = board.config();
    // A DD disk has 11 sectors on a side and 22 on a cylinder, so a block number splits into
    // cylinder, side and sector. Block 880, for example, is cylinder 40, side 0, sector 0.
    config.drive.sectors = {{int(data / 22), int(data / 11 % 2), int(data % 11), Kind::Bad, 1}};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    // One retry and no question on an error let the read run to its end unattended, with the bad
    // sector noted in the report.
    const ProgramRun read = runOnBoard(board, {(dir / "out.adz").string(), "--report", (dir / "out.json").string(),
                                               "--retries", "1", "--on-error", "ignore", "--quiet"});
    ASSERT_EQ(read.exitCode, 3) << tailOf(read.output);
    const Bytes image = unpackedByGzip(dir / "out.adz");
    // Also stops the test when gzip refused the file: the image would then be empty, and changing
    // its byte 100 below would reach outside it.
    ASSERT_EQ(image.size(), disk.image.size());
    writeBytes(dir / "out.adf", image);
    // The image alone does not show that this block was read badly, so the line can only come from
    // the report.
    const std::string hit = "  System/Format: data block 4 of 25 (block " + std::to_string(data) + ")\n";
    for (const char* name : {"out.adz", "out.adf"}) {
        SCOPED_TRACE(name);
        const ProgramRun info = runProgram(Program, {"--info", (dir / name).string(), "--report", (dir / "out.json").string()});
        EXPECT_EQ(info.exitCode, 3) << info.errors;
        EXPECT_TRUE(has(info.output, "Volume \"Rescue Me\"")) << info.output;
        EXPECT_TRUE(has(info.output, hit)) << info.output;
    }
    // An .adz of another image is not believed with that report.
    Bytes other = image;
    // One bit is enough to change the digest. The bytes are packed again afterwards, so the gzip
    // checksum is right and the report's digest is the only thing that does not match.
    other[100] ^= 1;
    writeBytes(dir / "other.adz", gzipped(other));
    const ProgramRun mismatch =
        runProgram(Program, {"--info", (dir / "other.adz").string(), "--report", (dir / "out.json").string()});
    EXPECT_EQ(mismatch.exitCode, 1);
    EXPECT_TRUE(has(mismatch.errors, "the image's SHA-256 differs.")) << mismatch.errors;
}

// --batch --adz: each disk an .adz named after its volume; with --scp the decoded image too.
TEST(AdzProgram, ABatchWritesAdzImages) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
    } cases[] = {
        {{"--adz"}, {"disk-1.adz", "disk-2.adz", "table.csv"}},
        {{"--scp", "--adz"}, {"disk-1.adz", "disk-1.scp", "disk-2.adz", "disk-2.scp", "table.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        TempDir dir;
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));  // dd-random: no file system, so disk-1, disk-2
        ProgramOptions keys;
        // The keys are queued up before the program asks for them. The escape must stay last in
        // the string: a hex digit after \x1b would be taken into the same character.
        keys.input = "n\x1b";  // the next disk, then the end
        std::vector<std::string> arguments{"--batch", dir.path().string(), "--summary", (dir / "table.csv").string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runOnBoard(board, arguments, keys);
        EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
        EXPECT_TRUE(has(run.output, "ADZ images.")) << run.output;
        EXPECT_EQ(dir.entries(), c.files);
        // The disk is never changed between the two reads, so the second image has to equal the
        // source as well.
        EXPECT_TRUE(unpackedByGzip(dir / "disk-2.adz") == bytesOf(SourceAdf));
        const Bytes table = bytesOf(dir / "table.csv");
        // The leading line break ties this to the start of a row: the second disk's row begins
        // with its number and the name of its file.
        EXPECT_TRUE(has(std::string(table.begin(), table.end()), "\n2,disk-2.adz,"));
    }
}

// Reads a disk with one faulty sector and does not stop to ask about it. The board belongs to the
// caller, who can count the reads of a track on it afterwards.
ProgramRun readWithFault(const sim::SectorFault& fault, std::vector<std::string> arguments, sim::VirtualBoard& board) {
    if (!startBoard(board, [&](sim::BoardConfig& c) { c.drive.sectors = {fault}; })) return {};
    arguments.insert(arguments.end(), {"--retries", "1", "--on-error", "ignore"});
    return runOnBoard(board, arguments);
}

TEST(AdzProgram, AReadMergesWithAnEarlierAdzAndADamagedOneIsRefusedFirst) {
    TempDir dir;
    sim::VirtualBoard first;
    // The first disk is bad in track 3 side 0, the second in track 7 side 1. Each read has whole
    // what the other lacks, so the merge can give a complete image.
    ASSERT_EQ(readWithFault({3, 0, 2, Kind::Bad, 1}, {(dir / "first.adz").string(), "--report", (dir / "first.json").string()},
                            first)
                  .exitCode,
              3);
    sim::VirtualBoard second;
    const ProgramRun merged =
        readWithFault({7, 1, 9, Kind::Bad, 1}, {(dir / "second.adz").string(), "--merge", (dir / "first.adz").string()}, second);
    // Exit code 0 although the second disk has a bad sector too: that sector lies in a track the
    // merge took from the first image.
    EXPECT_EQ(merged.exitCode, 0) << tailOf(merged.output);
    EXPECT_TRUE(unpackedByGzip(dir / "second.adz") == bytesOf(SourceAdf));
    EXPECT_EQ(second.readsOfTrack(7, 1), 0u) << "a track the earlier read had whole was read again";

    const Bytes whole = bytesOf(dir / "first.adz");
    // The report beside it stays as it was, so the refusal that follows is due to the compressed
    // data alone.
    writeBytes(dir / "first.adz", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    sim::VirtualBoard third;
    ASSERT_TRUE(startBoard(third));
    const ProgramRun refused = runOnBoard(third, {(dir / "third.adf").string(), "--merge", (dir / "first.adz").string(),
                                                  "--merge-report", (dir / "first.json").string()});
    // A merge image that cannot be used gives 2, where a damaged .adz as the input of a job gives
    // 1.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(has(refused.errors, "The image to merge with, " + (dir / "first.adz").string() +
                                        ", is cut off: it ends inside its compressed data."))
        << refused.errors;
    EXPECT_TRUE(third.bytesFromPc().empty()) << "the board was touched";
    EXPECT_FALSE(fs::exists(dir / "third.adf"));
}

// --extract saves the files of the image inside an .adz: on its own, with the report of the
// read that made it, and after every job that writes one. What it saves is what the same image
// as an ADF gives.
TEST(AdzProgram, TheFilesOfAnAdzAreSavedAsThoseOfItsAdf) {
    TempDir dir;
    Disk disk;
    const Bytes fine(700, 0x5a);
    // Added after the Disk took its image, which is why the image is taken again on the next line.
    disk.writer.addFile(disk.writer.root(), "ReadMe", fine);
    disk.image = disk.writer.image();
    writeBytes(dir / "disk.adf", disk.image);
    writeBytes(dir / "disk.adz", gzipped(disk.image));
    ASSERT_EQ(runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "plain").string()}).exitCode, 0);
    // What the plain ADF gives is the measure for every .adz below, so it is saved before the rows
    // run.
    const std::map<std::string, std::string> sound = savedFilesIn(dir / "plain");
    ASSERT_EQ(sound.size(), 3u) << "System/, System/Format, ReadMe";
    ASSERT_EQ(runProgram(Program, {"--convert", (dir / "disk.adf").string(), (dir / "disk.scp").string()}).exitCode, 0);

    // Each line ends where the folder belongs, so the loop only has to append it. A folder per row
    // keeps the files of one job from standing in for those of the next.
    const struct {
        const char* what;
        std::vector<std::string> line;  // the folder comes after --extract
        const char* folder;
    } cases[] = {
        {"on its own", {"--extract", (dir / "disk.adz").string()}, "alone"},
        {"after SCP to ADZ", {"--convert", (dir / "disk.scp").string(), (dir / "fromscp.adz").string(), "--extract"}, "scp"},
        {"after ADF to ADZ", {"--convert", (dir / "disk.adf").string(), (dir / "copy.adz").string(), "--extract"}, "adf"},
        {"after ADZ to ADF", {"--convert", (dir / "disk.adz").string(), (dir / "back.adf").string(), "--extract"}, "adz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> line = c.line;
        line.push_back((dir / c.folder).string());
        const ProgramRun run = runProgram(Program, line);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        // The count is of files only, so it says 2 while the tree compared below has three entries
        // with the System folder.
        EXPECT_TRUE(has(run.output, "Files saved in " + (dir / c.folder).string() + ": 2 whole, 0 damaged")) << run.output;
        EXPECT_EQ(savedFilesIn(dir / c.folder), sound);
    }
    EXPECT_TRUE(unpackedByGzip(dir / "copy.adz") == disk.image);
    EXPECT_TRUE(bytesOf(dir / "back.adf") == disk.image);

    // A read into an .adz with a bad sector in Format: the read saves Format as damaged, and the
    // .adz with the read's report saves the same.
    const uint32_t hit = disk.writer.dataBlocks(disk.format)[3];
    sim::VirtualBoard board;
    board.loadAdfBytes(disk.image, false);
    ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& c) {
        c.drive.sectors = {{int(hit / 22), int(hit / 11 % 2), int(hit % 11), Kind::Bad, 1}};
    }, nullptr));
    const ProgramRun read = runOnBoard(board, {(dir / "read.adz").string(), "--report", (dir / "read.json").string(),
                                               "--extract", (dir / "read").string(), "--retries", "1", "--on-error",
                                               "ignore", "--quiet"});
    EXPECT_EQ(read.exitCode, 3) << tailOf(read.output) << read.errors;
    // ReadMe lies in other blocks, so one bad sector must leave it whole and damage Format alone.
    EXPECT_TRUE(has(read.output, "Files saved in " + (dir / "read").string() + ": 1 whole, 1 damaged")) << read.output;
    const std::map<std::string, std::string> damaged = savedFilesIn(dir / "read");
    // A damaged file is still saved, but under a name that says so. A missing entry would make the
    // at() below throw.
    EXPECT_EQ(damaged.count("System/Format.damaged"), 1u);
    EXPECT_EQ(damaged.at("ReadMe"), std::string(fine.begin(), fine.end()));
    // No board takes part here. Which sectors were bad is known from the report only, so without
    // it the program could not tell that Format is damaged.
    const ProgramRun again = runProgram(Program, {"--extract", (dir / "read.adz").string(), (dir / "again").string(),
                                                  "--report", (dir / "read.json").string()});
    EXPECT_EQ(again.exitCode, 3) << again.output << again.errors;
    EXPECT_EQ(savedFilesIn(dir / "again"), damaged);
}

// A damaged .adz saves nothing: the one line on standard error names what is wrong with it,
// with a report as without, and no folder is made.
TEST(AdzProgram, TheFilesOfADamagedAdzAreNotSaved) {
    TempDir dir;
    Disk disk;
    writeBytes(dir / "sound.adz", gzipped(disk.image));
    // The same disk converts without complaint, so the refusals below are due to the damage and
    // not to the image.
    ASSERT_EQ(runProgram(Program, {"--convert", (dir / "sound.adz").string(), (dir / "sound.adf").string()}).exitCode, 0);
    sim::VirtualBoard board;
    board.loadAdfBytes(disk.image, false);
    ASSERT_TRUE(startBoard(board, {}, nullptr));
    // A report of a read without errors, to show that a good report does not help a damaged .adz.
    ASSERT_EQ(runOnBoard(board, {(dir / "read.adz").string(), "--report", (dir / "read.json").string()}).exitCode, 0);
    for (const DamagedAdz& damaged : damagedAdzFiles()) {
        SCOPED_TRACE(damaged.name);
        const fs::path file = dir / damaged.name;
        writeBytes(file, damaged.bytes);
        const std::string said = "The image " + file.string() + " " + damaged.reason + "\n";
        const ProgramRun alone = runProgram(Program, {"--extract", file.string(), (dir / "files").string()});
        EXPECT_EQ(alone.exitCode, 1);
        // Without a report the line begins by saying that no files can be saved; with one it is
        // only the line about the image, compared below.
        EXPECT_EQ(alone.errors, "No files can be saved. " + said);
        const ProgramRun reported =
            runProgram(Program, {"--extract", file.string(), (dir / "files").string(), "--report", (dir / "read.json").string()});
        EXPECT_EQ(reported.exitCode, 1);
        EXPECT_EQ(reported.errors, said);
        EXPECT_FALSE(fs::exists(dir / "files"));
        // Removed so that the list after the loop shows just what the test made on purpose, and a
        // file left by any refusal would stand out.
        fs::remove(file);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"read.adz", "read.json", "sound.adf", "sound.adz"}));
}

// --batch --adz --extract: each disk's files in a folder named as its .adz, beside it; with
// --scp from the image decoded from the flux.
TEST(AdzProgram, ABatchOfAdzImagesSavesEachDisksFiles) {
    // Both rows read this one disk. As it comes up twice in a batch, its volume name is taken the
    // second time and gets "-2".
    const Disk disk;
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> entries;
    } cases[] = {
        {{"--adz"}, {"Rescue Me", "Rescue Me-2", "Rescue Me-2.adz", "Rescue Me.adz", "table.csv"}},
        {{"--scp", "--adz"},
         {"Rescue Me", "Rescue Me-2", "Rescue Me-2.adz", "Rescue Me-2.scp", "Rescue Me.adz", "Rescue Me.scp", "table.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        TempDir dir;
        sim::VirtualBoard board;
        board.loadAdfBytes(disk.image, false);
        // The board starts with no fixture, so the named volume loaded above stays in the drive.
        ASSERT_TRUE(startBoard(board, {}, nullptr));
        ProgramOptions keys;
        keys.input = "n\x1b";  // the same disk once more, then the end
        std::vector<std::string> arguments{"--batch", dir.path().string(), "--summary", (dir / "table.csv").string(),
                                           "--extract", "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runOnBoard(board, arguments, keys);
        EXPECT_EQ(run.exitCode, 0) << tailOf(run.output) << run.errors;
        // Image and folder must carry the same number, and with --scp the flux file too. The list
        // covers the top level only, so what was saved inside the folders is checked separately.
        EXPECT_EQ(dir.entries(), c.entries);
        EXPECT_TRUE(unpackedByGzip(dir / "Rescue Me-2.adz") == disk.image);
        for (const char* folder : {"Rescue Me", "Rescue Me-2"}) {
            SCOPED_TRACE(folder);
            EXPECT_TRUE(has(run.output, "Files saved in " + (dir / folder).string() + ": 1 whole, 0 damaged")) << run.output;
            // The manifest is not counted, as savedFilesIn() passes over it.
            EXPECT_EQ(savedFilesIn(dir / folder).size(), 2u) << "System/ and System/Format";
        }
    }
}

}  // namespace
}  // namespace Tarvelin
