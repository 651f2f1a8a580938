/*
 * Reads floppy disks one after another into image files in a folder and ends with a table of how
 * each disk went. A run opens the board, then alternates between reading the disk in the drive and
 * waiting for the next until the user stops or the board fails. Each disk is read under a
 * temporary name, its volume is looked at, and then the image gets a free name taken from that
 * volume, so naming has to come after reading. The outcome is kept as one record per disk, from
 * which the console lines, the CSV or JSON table and the exit code are made. A failure flag shared
 * by the steps lets the batch carry on after a bad disk and still report failure at the end.
 */
#include "console/ConsoleBatch.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "amigados/VolumeFileName.h"
#include "base/FileSystem.h"
#include "base/ReplacingFile.h"
#include "base/WideText.h"
#include "board/FirmwareGates.h"
#include "console/ConsoleExtract.h"
#include "console/ConsoleJobs.h"
#include "imagefile/ImageFile.h"
#include "imaging/FluxConversion.h"
#include "report/JsonText.h"
#include "report/SectorMapText.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

using namespace std::chrono_literals;

constexpr auto RemovalPoll = 250ms;     // as the diagnostic's disk-change step checks for removal
constexpr auto InsertionPoll = 1000ms;  // each poll is a seek, which refreshes the disk-change line
constexpr auto SettleTime = 500ms;      // a disk just pushed in, before the motor starts
// The longest sleep between two looks at the stop request, so a wait of a second still reacts
// quickly to Ctrl-C.
constexpr auto StopCheck = 50ms;

// A folder counts as existing too, which freeName relies on when it looks for a folder of
// extracted files.
bool exists(const std::wstring& name) { return lookAtFile(name).kind != FileKind::Missing; }

// Adds a slash only where one is needed: "out" and "a.adf" give "out/a.adf", "out\" gives
// "out\a.adf", and an empty folder gives the bare name.
std::wstring inFolder(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    const wchar_t last = folder.back();
    return (last == L'/' || last == L'\\') ? folder + name : folder + L"/" + name;
}

std::string baseName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return toUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// Sleeps in short steps; false when the user asked to stop meanwhile.
bool pause(ConsoleIO& io, std::chrono::milliseconds time) {
    // A 250ms pause is five steps of 50ms. The request is looked at before each step and once more
    // after the last, so a stop during the final sleep also counts.
    for (auto slept = 0ms; slept < time; slept += StopCheck) {
        if (io.stopRequested()) return false;
        std::this_thread::sleep_for(StopCheck);
    }
    return !io.stopRequested();
}

class Batch {
public:
    Batch(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io)
        : c_(command), o_(command.options), imager_(imager), link_(imager.link()), io_(io) {
        // With neither format asked for, ADF is written; --scp alone turns it off, and --scp with
        // --adf gives both. At least one of the two flags is therefore set.
        writeAdf_ = o_.batchAdf || o_.batchAdz || !o_.batchScp;
        writeScp_ = o_.batchScp;
        adfEnding_ = o_.batchAdz ? L".adz" : L".adf";
    }

    ExitCode run() {
        if (lookAtFile(o_.batchFolder).kind != FileKind::Directory) {
            io_.error("The batch folder is not a folder: " + toUtf8(o_.batchFolder) + "\n");
            return ExitCode::Failed;
        }
        // While connecting, Ctrl-C ends the program at once, as for a single read.
        io_.setConnecting(true);
        const bool opened = imager_.openAndPrepareDrive(c_.portName, [this] { io_.setConnecting(false); });
        // Cleared again here so that the connecting state is off however the call ended, including
        // when the callback did not run.
        io_.setConnecting(false);
        if (!opened) {
            io_.error("\rError opening COM port: " + link_.lastResultText() + "  ");
            io_.error(noBoardLine(link_, c_.portName));
            return ExitCode::Failed;
        }
        const FirmwareInfo& firmware = link_.firmwareInfo();
        // Decides how disks are changed for the whole batch: by watching the drive, or by asking
        // for a key press. The firmware must support the check and also have the signal itself,
        // through the modification or the pin.
        changeSignal_ = firmwareHas(firmware, FirmwareGate::DiskStateChecks) &&
                        (firmware.diskChangeMod || firmware.has(DiskChangePin));
        io_.note(std::string("\nBatch mode: one disk after another into ") + toUtf8(o_.batchFolder) + ", as " +
                  (writeAdf_ && writeScp_ ? "SCP and " + adfKind() : writeScp_ ? std::string("SCP") : adfKind()) +
                  " images. " +
                  (changeSignal_ ? "Ctrl-C ends the batch.\n" : "Escape ends the batch.\n"));
        // Without the signal the first disk is read at once, with no prompt; the key press is
        // asked for from the second disk on.
        bool going = !changeSignal_ || waitForDisk(false);
        while (going) {
            // readOne adds one record per call, so the numbers run 1, 2, 3 without a gap, failed
            // disks included.
            readOne(int(disks_.size()) + 1);
            // Checked before nextDisk so that a stopped read leads straight to the table, which
            // still lists the interrupted disk.
            if (io_.stopRequested()) break;
            going = nextDisk();
        }
        link_.closePort();
        return finish();
    }

private:
    // Waits for a disk to go in (after one went out); false when the user stops or the board fails.
    bool waitForDisk(bool afterRemoval) {
        link_.checkForDisk();
        // A disk already in the drive is good enough at the start. After a removal this shortcut
        // is skipped, and presence is judged after a fresh seek.
        if (link_.diskPresent() && !afterRemoval) return true;
        io_.print(afterRemoval ? "Put the next disk in.\n" : "Put the first disk in.\n");
        // 5 - track swaps between 2 and 3, so every poll really moves the head; selecting the same
        // track again might not step.
        for (int track = 2;; track = 5 - track) {
            if (!pause(io_, InsertionPoll)) return false;
            if (link_.selectTrack(track, 1) != LinkResult::Ok) return boardFailed();
            if (link_.diskPresent()) break;
        }
        if (!pause(io_, SettleTime)) return false;
        if (link_.enableReading(true, true) != LinkResult::Ok) return boardFailed();
        return true;
    }

    // Returns true once another disk is ready to read, false to end the batch. A negative key,
    // meaning none could be had, ends it just as Escape does.
    bool nextDisk() {
        if (!changeSignal_) {
            io_.print("\nPut the next disk in and press a key (Escape ends the batch).\n");
            const int key = io_.readKey();
            if (key < 0 || key == ConsoleKey::Escape) return false;
            return link_.enableReading(true, true) == LinkResult::Ok || boardFailed();
        }
        io_.print("\nTake the disk out (Ctrl-C ends the batch).\n");
        // Reading is off while the drive is empty; waitForDisk turns it on again after the new
        // disk has settled.
        link_.enableReading(false, false);
        for (;;) {
            // Ok here means the disk is still in, so the loop goes on polling. NoDiskInDrive is
            // the awaited answer, and any other result is a board failure.
            const LinkResult result = link_.checkForDisk();
            if (result == LinkResult::NoDiskInDrive) break;
            if (result != LinkResult::Ok) return boardFailed();
            if (!pause(io_, RemovalPoll)) return false;
        }
        return waitForDisk(true);
    }

    // Returns false in every case, so that callers can report the failure and end their own step
    // in one return.
    bool boardFailed() {
        io_.error("\nThe batch stops: " + link_.lastResultText() + "\n");
        failed_ = true;
        return false;
    }

    // Takes one disk from reading to its record. A failed read is recorded as well, and the batch
    // goes on to the next disk.
    void readOne(int number) {
        BatchDisk disk;
        disk.number = number;
        const std::wstring part = inFolder(o_.batchFolder, L".morvane-batch-" + std::to_wstring(number));
        // When SCP is wanted the disk is read once, as SCP, even if ADF is wanted too; the ADF is
        // then decoded from that file. Disk 3 would be read to ".morvane-batch-3.scp".
        const std::wstring partRead = part + (writeScp_ ? L".scp" : adfEnding_);
        SectorMap map;
        disk.code = readDiskToFile(imager_, partRead, io_, o_, map);

        VolumeLook look;
        std::vector<uint8_t> decoded;
        bool looked = false;
        if (writeScp_) {
            looked = decodeFlux(partRead, map, decoded);
            if (looked) look = lookAtImageBytes(decoded, &map);
        } else if (exists(partRead)) {
            std::string why;
            looked = lookAtImage(partRead, &map, look, why);
        }
        disk.density = map.trackCount() > 0 ? (map.hd() ? "HD" : "DD") : "";
        disk.totals = map.totals();
        // The name is taken only from a readable root. Otherwise it stays empty, which makes
        // freeName fall back to "disk-N" and the summary say "volume unknown" or "not DOS".
        if (looked && look.volume.dos && look.volume.rootReadable) disk.volume = look.volume.volumeName;
        if (looked) disk.hit = partsHit(look);
        disk.dos = looked && look.volume.dos;

        // One base name is chosen before either file is placed, so the SCP and ADF of a disk share
        // it.
        const std::wstring base = freeName(disk.volume);
        if (writeScp_ && exists(partRead)) disk.scpFile = place(partRead, base + L".scp");
        if (writeAdf_ && !writeScp_ && exists(partRead)) disk.adfFile = place(partRead, base + adfEnding_);
        if (writeAdf_ && writeScp_ && looked) disk.adfFile = writeDecoded(decoded, base + adfEnding_);
        if (looked) io_.print("\n" + (look.volume.dos ? volumeDamageText(look) : "Not an AmigaDOS disk.\n"));
        // Needs an image name because the folder is named after it, and comes before the result is
        // worked out because saving files can worsen disk.code.
        if (o_.extract && looked && !disk.adfFile.empty()) saveFiles(disk, decoded, map);
        // A stop request outranks the exit code, so a disk is listed as aborted whatever its read
        // returned.
        disk.result = io_.stopRequested() ? "aborted"
                      : disk.code == ExitCode::Success ? "success"
                      : disk.code == ExitCode::AcceptedErrors ? "partial success" : "failed";
        if (disk.code == ExitCode::Failed) failed_ = true;
        io_.print(summaryLine(disk) + "\n");
        disks_.push_back(std::move(disk));
    }

    // Each disk's files go into a folder named as its image, beside it.
    void saveFiles(BatchDisk& disk, const std::vector<uint8_t>& decoded, const SectorMap& map) {
        // "out/Games.adf" becomes "out/Games", the folder name that freeName found unused.
        std::wstring folder = disk.adfFile;
        const size_t dot = folder.rfind(L'.');
        if (dot != std::wstring::npos) folder.erase(dot);
        if (!checkExtractFolder(folder, io_)) {
            failed_ = true;
            return;
        }
        // With SCP the decoded bytes are still in memory and are used directly; otherwise the
        // image just placed is read back.
        const ExitCode saved = writeScp_ ? saveImageFiles(decoded, map, disk.adfFile, folder, o_, io_)
                                         : saveImageFiles(disk.adfFile, &map, folder, o_, io_);
        if (saved == ExitCode::Failed) failed_ = true;
        disk.code = worseOf(disk.code, saved);
    }

    // The image's volume, and the ADF of --adf, from the flux the read saved; the read has shown
    // the map of its sectors already, and judged the disk by them.
    bool decodeFlux(const std::wstring& scp, SectorMap& map, std::vector<uint8_t>& adf) {
        // map and adf are replaced only when decoding succeeds at least in part. On failure the
        // caller keeps the map that the read filled in, so density and totals still describe the
        // disk.
        ScpToAdfOutcome out = decodeScpFile(scp, DensityChoice::FromImage,
                                            o_.badSectorFiller ? MissingFill::BadSectorFiller : MissingFill::Zeros);
        if (out.result != ConversionResult::Success && out.result != ConversionResult::PartialSuccess) return false;
        map = std::move(out.map);
        adf = std::move(out.adf);
        return true;
    }

    // The first name of the volume's, or for a disk that is not DOS "disk-N", that no image
    // of the kinds written holds yet (nor, with --extract, a folder of its files).
    std::wstring freeName(const std::string& volume) {
        const std::string safe = safeFileName(volume);
        // A volume "Games" tries Games, Games-2, Games-3. With no usable name it tries disk-1,
        // disk-2, so that number is the first free one and not the disk's number in the batch.
        for (int k = 1;; ++k) {
            const std::string name = safe.empty() ? "disk-" + std::to_string(k) : k == 1 ? safe : safe + "-" + std::to_string(k);
            const std::wstring path = inFolder(o_.batchFolder, fromUtf8(name));
            if ((!writeAdf_ || !exists(path + adfEnding_)) && (!writeScp_ || !exists(path + L".scp")) &&
                (!o_.extract || !exists(path)))
                return path;
        }
    }

    // Returns the name the image really ends up with. If it cannot be renamed, the temporary file
    // stays and is the one listed in the table.
    std::wstring place(const std::wstring& part, const std::wstring& name) {
        if (replaceFile(part, name)) return name;
        io_.error("The image cannot be given its name and stays as " + toUtf8(part) + "\n");
        failed_ = true;
        return part;
    }

    std::wstring writeDecoded(const std::vector<uint8_t>& adf, const std::wstring& name) {
        ImageFileWriter file;
        // keep comes last and is reached only after all bytes were written; on failure the empty
        // name leaves this image out of the record.
        if (file.create(name) && file.write(adf) && file.keep()) return name;
        io_.error("The " + adfKind() + " image cannot be written: " + toUtf8(name) + "\n");
        failed_ = true;
        return {};
    }

    std::string summaryLine(const BatchDisk& d) const {
        std::string line = "Disk " + std::to_string(d.number) + ": ";
        std::string files;
        for (const std::wstring* f : {&d.adfFile, &d.scpFile})
            if (!f->empty()) files += (files.empty() ? "" : " and ") + baseName(*f);
        line += (files.empty() ? "no image" : files) + ", " +
                (!d.volume.empty() ? "volume \"" + d.volume + "\"" : d.dos ? std::string("volume unknown") : std::string("not DOS")) +
                ", " + d.result + "; " +
                sectorTotalsText(d.totals);
        if (!d.hit.empty()) {
            line += "; damaged:";
            for (const std::string& h : d.hit) line += " " + h;
        }
        return line;
    }

    // Gives the exit code of the batch: a failure anywhere wins, then accepted errors on any disk,
    // then success. Disks ending in success, accepted errors and success give AcceptedErrors.
    ExitCode finish() {
        std::string table = "\n\nBatch of " + std::to_string(disks_.size()) + (disks_.size() == 1 ? " disk" : " disks") + ":\n";
        for (const BatchDisk& d : disks_) table += "  " + summaryLine(d) + "\n";
        io_.print(table);
        ExitCode code = failed_ ? ExitCode::Failed : ExitCode::Success;
        for (const BatchDisk& d : disks_)
            if (d.code == ExitCode::AcceptedErrors && code == ExitCode::Success) code = ExitCode::AcceptedErrors;
        // With no disk read, no table file is written, even if one was named.
        if (disks_.empty()) return code;

        std::wstring name = o_.summaryFile;
        // Runs only when no summary file was named, and finds the first unused of
        // batch-summary.csv, batch-summary-2.csv and so on, so earlier tables stay.
        for (int k = 1; name.empty(); ++k) {
            const std::wstring candidate =
                inFolder(o_.batchFolder, k == 1 ? L"batch-summary.csv" : L"batch-summary-" + std::to_wstring(k) + L".csv");
            if (!exists(candidate)) name = candidate;
        }
        const size_t dot = name.rfind(L'.');
        // Only an ending of exactly ".json" selects JSON; any other ending, or none, gets CSV.
        const bool json = dot != std::wstring::npos && toUtf8(name.substr(dot)) == ".json";
        const std::string text = json ? batchJson(disks_) : batchCsv(disks_);
        ReplacingFile file;
        if (file.create(name) && std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size() && file.keep()) {
            io_.print("The batch's table: " + toUtf8(name));
        } else {
            io_.error("\nThe batch's table cannot be written: " + toUtf8(name));
            code = ExitCode::Failed;
        }
        return code;
    }

    // These references are not owned and must outlive the batch; o_ points into c_, and link_
    // belongs to imager_.
    const ConsoleCommand& c_;
    const ConsoleOptions& o_;
    DiskImager& imager_;
    ArduinoLink& link_;
    ConsoleIO& io_;
    std::string adfKind() const { return o_.batchAdz ? "ADZ" : "ADF"; }

    bool writeAdf_ = true, writeScp_ = false;
    std::wstring adfEnding_ = L".adf";  // or .adz: the sector images compressed
    bool changeSignal_ = false;
    // Set by any failing step and never cleared, so a later good disk does not hide it.
    bool failed_ = false;
    std::vector<BatchDisk> disks_;
};

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles inner quotes: a "b"
// becomes "a ""b""".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : between) + item;
    return text;
}

}  // namespace

std::string batchCsv(const std::vector<BatchDisk>& disks) {
    // The order here must match the values joined below. Density and result go in unquoted because
    // readOne sets them to fixed words without commas.
    std::string csv = "disk,adf,scp,volume,density,result,exit code,good,bad checksum,missing,not read,damaged\n";
    for (const BatchDisk& d : disks)
        csv += std::to_string(d.number) + "," + csvField(baseName(d.adfFile)) + "," + csvField(baseName(d.scpFile)) + "," +
               csvField(d.volume) + "," + d.density + "," + d.result + "," + std::to_string(int(d.code)) + "," +
               std::to_string(d.totals.good) + "," + std::to_string(d.totals.bad) + "," + std::to_string(d.totals.missing) +
               "," + std::to_string(d.totals.notRead) + "," + csvField(joined(d.hit, "; ")) + "\n";
    return csv;
}

// Carries the same values as the CSV, but the damaged parts stay a list instead of being joined
// into one text.
std::string batchJson(const std::vector<BatchDisk>& disks) {
    JsonObject table = JsonObject::array();
    for (const BatchDisk& d : disks)
        table.push_back({{"disk", d.number},
                         {"adf", baseName(d.adfFile)},
                         {"scp", baseName(d.scpFile)},
                         {"volume", d.volume},
                         {"density", d.density},
                         {"result", d.result},
                         {"exitCode", int(d.code)},
                         {"good", d.totals.good},
                         {"bad", d.totals.bad},
                         {"missing", d.totals.missing},
                         {"notRead", d.totals.notRead},
                         {"damaged", d.hit}});
    return jsonText(table);
}

ExitCode batchRip(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io) {
    return Batch(command, imager, io).run();
}

}  // namespace Tarvelin
