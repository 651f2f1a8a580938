// Writing an SCP flux image to a double-density disk: for each track of the file's range, one
// revolution's intervals go through the flux write. An AmigaDOS track is written from the
// middle of its gap, where the drive that made it started and ended, index-aligned at the
// same angle, and fitted to one revolution of this drive in the gap alone; any other track is
// written from the index and fitted by the flux write.
#include <algorithm>
#include <cstdio>
#include <string>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/FileSystem.h"
#include "codec/CleanFluxTrack.h"
#include "codec/FluxDecoder.h"
#include "codec/FluxSplice.h"
#include "codec/FluxWriteEncoder.h"
#include "codec/TrackGap.h"
#include "imagefile/ScpReader.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxVerify.h"
#include "imaging/TrackWalk.h"
#include "transfer/FluxWrite.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr float AssumedRpm = 300;
// The longest revolution a drive gives (240 rpm): a longer one is a damaged file, whatever its
// flux holds, and no fit makes it one revolution of a drive. A shorter one is given gap.
constexpr uint64_t LongestRevolutionNs = 250'000'000;
constexpr int LastWritableTrack = 163;  // cylinder 81, upper side
// More transitions than a revolution holds even at high density (1 us cells, 2 cells the
// shortest interval, 250 ms): a damaged or crafted file, which would only cost memory.
constexpr size_t MostIntervals = 262144;
constexpr double NominalRevolutionNs = 200'000'000;  // the index offset is an angle at 300 rpm
constexpr uint8_t AmigaHighDensityDiskType = 0x08;
// Files of other makers use 0x08 for normalised flux; beside 0x80 (made by a third-party
// device) it is the high-density mark of this program's own captures.
constexpr uint8_t ThirdPartyFlag = 0x80;

template <typename... Args>
std::string textOf(const char* pattern, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// What the reader found, in the write's words.
WriteDiskResult writeResultOf(ScpReadResult r) {
    switch (r) {
        case ScpReadResult::Success:
            return WriteDiskResult::Success;
        case ScpReadResult::ReadError:
            return WriteDiskResult::FileReadError;
        case ScpReadResult::BadFile:
            break;
    }
    return WriteDiskResult::BadSCPFile;
}

bool imageIsHighDensity(const ScpHeader& header) {
    const uint8_t ownHighDensityMark = ThirdPartyFlag | ScpFlagHighDensity;
    return header.diskType == AmigaHighDensityDiskType || (header.flags & ownHighDensityMark) == ownHighDensityMark;
}

// A track made ready before anything on the disk is touched.
struct PreparedScpTrack {
    std::vector<uint32_t> intervals;  // as written; empty: the track is erased
    uint32_t indexOffset = 0;
    std::vector<FluxSector> expected;  // the image's good sectors, for the verify
};

class ScpWriteJob {
public:
    ScpWriteJob(ArduinoLink& link, EraseFirst eraseFirst, Verify verify, CleanTracks clean,
                const WriteCallback& callback, FluxWriteReport& report)
        : link_(link),
          eraseFirst_(eraseFirst.on),
          verify_(verify.on),
          clean_(clean.on),
          callback_(callback),
          report_(report) {}

    WriteDiskResult run(const std::wstring& fileName);

private:
    WriteResponse report(int cylinder, DiskSurface side, CallbackOperation operation) {
        return callback_ ? callback_(cylinder, side, false, operation) : WriteResponse::Continue;
    }
    WriteDiskResult checkDensity(const ScpHeader& header);
    WriteDiskResult prepareTracks(ScpReader& reader);
    WriteDiskResult prepareTrack(int track, ScpReader& reader, PreparedScpTrack& out);
    WriteDiskResult writeTracks(const ScpHeader& header);
    WriteDiskResult writeTrack(const TrackPlace& place, const PreparedScpTrack& track);
    LinkResult write(const FluxWriteRequest& request);
    FluxWriteRequest request(const PreparedScpTrack& track) const {
        FluxWriteRequest r;
        r.intervals = track.intervals;
        r.indexOffset = track.indexOffset;
        r.indexAligned = 1;
        r.rpm = rpm_;
        return r;
    }
    WriteDiskResult refuse(WriteDiskResult result, std::string problem) {
        report_.imageProblem = std::move(problem);
        return result;
    }

    ArduinoLink& link_;
    const bool eraseFirst_;
    const bool verify_;
    const bool clean_;
    const WriteCallback& callback_;
    FluxWriteReport& report_;
    bool verifyErrors_ = false;
    float rpm_ = AssumedRpm;
    std::vector<uint32_t> intervals_;
    std::vector<PreparedScpTrack> tracks_;
};

WriteDiskResult ScpWriteJob::run(const std::wstring& fileName) {
    if (!link_.isOpen()) return WriteDiskResult::CommunicationError;
    if (!firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxErase)) return WriteDiskResult::FirmwareTooOld;
    // Firmware that erases but cannot write flux fails at its first write, the first track
    // already erased: refused here instead, for the same reason.
    if (!firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxWrite)) {
        link_.setLastCommand(LinkCommand::WriteFlux);
        link_.storeResult(LinkResult::OldFirmware);
        return WriteDiskResult::CommunicationError;
    }
    link_.checkForDisk();
    if (!link_.diskPresent()) return WriteDiskResult::CommunicationError;

    const FileHandle file = openFile(fileName, FileAccess::ReadExisting);
    if (!file) return WriteDiskResult::FileOpenError;
    ScpFileSource source(file.get());
    if (!source.measure()) return WriteDiskResult::FileOpenError;
    ScpReader reader(source);
    if (WriteDiskResult read = writeResultOf(reader.readHeader()); read != WriteDiskResult::Success) return read;

    if (report(0, DiskSurface::Lower, CallbackOperation::PreparingInterface) == WriteResponse::Abort)
        return WriteDiskResult::Aborted;
    rpm_ = AssumedRpm;
    if (link_.measureRPM(rpm_) != LinkResult::Ok) return WriteDiskResult::CommunicationError;

    if (WriteDiskResult checked = writeResultOf(reader.checkHeader()); checked != WriteDiskResult::Success)
        return checked;
    if (WriteDiskResult density = checkDensity(reader.header()); density != WriteDiskResult::Success) return density;
    if (WriteDiskResult table = writeResultOf(reader.readOffsetTable()); table != WriteDiskResult::Success)
        return table;
    if (WriteDiskResult blocks = writeResultOf(reader.checkTrackBlocks()); blocks != WriteDiskResult::Success)
        return blocks;
    if (WriteDiskResult prepared = prepareTracks(reader); prepared != WriteDiskResult::Success) return prepared;
    return writeTracks(reader.header());
}

// The flux write refuses only what its histogram tells from noise, and it erases what looks
// like noise, which high-density data mostly does. So a file that says it is high density, or
// a high-density disk in the drive, is refused before anything is written.
WriteDiskResult ScpWriteJob::checkDensity(const ScpHeader& header) {
    if (imageIsHighDensity(header)) return WriteDiskResult::DensityMismatch;
    bool highDensityDisk = false;
    if (link_.checkDiskDensity(highDensityDisk) != LinkResult::Ok) return WriteDiskResult::CommunicationError;
    return highDensityDisk ? WriteDiskResult::DensityMismatch : WriteDiskResult::Success;
}

// Every track is read, decoded and encoded for the board first, so that a file the write
// cannot take is refused with the disk untouched, saying which track and why.
WriteDiskResult ScpWriteJob::prepareTracks(ScpReader& reader) {
    const ScpHeader& header = reader.header();
    tracks_.clear();
    // Tracks past cylinder 81 are never reached: the link refuses their seek.
    const int last = std::min<int>(header.lastTrack, LastWritableTrack);
    for (int t = header.firstTrack; t <= last; ++t)
        if (WriteDiskResult r = prepareTrack(t, reader, tracks_.emplace_back()); r != WriteDiskResult::Success)
            return r;
    return WriteDiskResult::Success;
}

WriteDiskResult ScpWriteJob::prepareTrack(int t, ScpReader& reader, PreparedScpTrack& out) {
    if (WriteDiskResult read = writeResultOf(reader.readTrackIntervals(t, intervals_)); read != WriteDiskResult::Success)
        return read;
    if (intervals_.empty()) return WriteDiskResult::Success;  // nothing on the track: it is erased
    const int cylinder = t / 2;
    const DiskSurface side = t % 2 ? DiskSurface::Upper : DiskSurface::Lower;
    uint64_t sum = 0;
    for (uint32_t ns : intervals_) sum += ns;
    const uint64_t durationNs = std::max<uint64_t>(sum, reader.revolutionNs());
    if (intervals_.size() > MostIntervals)
        return refuse(WriteDiskResult::BadSCPFile,
                      textOf("Track %i of the image holds %zu flux values; a revolution holds %zu at most.", t,
                             intervals_.size(), MostIntervals));
    if (durationNs > LongestRevolutionNs)
        return refuse(WriteDiskResult::BadSCPFile,
                      textOf("Track %i of the image is a revolution of %.1f ms; a drive turns once in %i ms at most.",
                             t, double(durationNs) / 1e6, int(LongestRevolutionNs / 1'000'000)));

    // High-density flux in a file that does not say so: the flux write would take it for noise
    // and erase the track.
    if (looksHighDensity(intervals_))
        return refuse(WriteDiskResult::DensityMismatch, textOf("Track %i of the image holds high-density flux.", t));
    // The interval across the index is cut there: its part before the index is the time the
    // revolution's duration has beyond its values. Joined up again (as the decoder has it),
    // the track is a ring that can be written from anywhere.
    FluxSectors image = decodeFluxSectors(intervals_, reader.revolutionNs(), cylinder, side);
    const std::vector<uint32_t>& ring = image.intervals;
    const uint64_t revolutionNs = image.revolutionNs;
    const std::optional<TrackGap> gap = findTrackGap(image, gapNeededNs(ring, rpm_));

    auto angleOf = [&](uint64_t startNs) {
        // startNs counts from the start of the joined first interval, before the index. The
        // same angle after the index as in the image, whatever speed it was taken at.
        const uint64_t fromIndex = (startNs + revolutionNs - image.joinedNs % revolutionNs) % revolutionNs;
        return uint32_t(double(fromIndex) * NominalRevolutionNs / double(revolutionNs));
    };
    std::optional<CleanFluxTrack> clean;
    if (clean_ && gap) clean = cleanFluxTrack(image, *gap, cylinder, side);
    if (clean) {
        const SplicedTrack spliced = fitAtSplice(clean->intervals, clean->headGap, clean->tailGap, rpm_);
        out.intervals = spliced.intervals;
        out.indexOffset = angleOf(clean->startNs + spliced.startNs);
        ++report_.cleanTracks;
    } else if (gap) {
        const size_t tailGap = gap->count / 2;
        const size_t splice = (gap->first + tailGap) % ring.size();
        const SplicedTrack spliced = fitAtSplice(turnedToStartAt(ring, splice), gap->count - tailGap, tailGap, rpm_);
        uint64_t startNs = spliced.startNs;
        for (size_t i = 0; i < splice; ++i) startNs += ring[i];
        out.intervals = spliced.intervals;
        out.indexOffset = angleOf(startNs);
    } else {
        // No gap to splice in: written from the index as the image has it, fitted as a whole.
        std::vector<uint32_t> fromIndex = intervals_;
        out.intervals = fittedWhole(fromIndex, rpm_);
    }
    out.expected = std::move(image.good);

    FluxWriteBytes bytes;
    switch (encodeFluxWrite(request(out), bytes)) {
        case FluxWritePlan::Write:
        case FluxWritePlan::Erase: break;
        case FluxWritePlan::NotDoubleDensity:
            return refuse(WriteDiskResult::DensityMismatch,
                          textOf("Track %i of the image does not hold double-density flux.", t));
        case FluxWritePlan::TooLong:
            return refuse(WriteDiskResult::BadSCPFile,
                          textOf("Track %i of the image holds more than two revolutions of flux.", t));
    }
    return WriteDiskResult::Success;
}

WriteDiskResult ScpWriteJob::writeTracks(const ScpHeader& header) {
    WriteDiskResult result = WriteDiskResult::Success;
    TrackWork work;
    work.onTrack = [&](const TrackPlace& place) {
        const size_t index = size_t(place.trackNumber() - header.firstTrack);
        if (index >= tracks_.size()) {
            result = WriteDiskResult::CommunicationError;
            return TrackStep::Stop;
        }
        result = writeTrack(place, tracks_[index]);
        return result == WriteDiskResult::Success ? TrackStep::Next : TrackStep::Stop;
    };
    // A range reaching cylinder 82 or beyond ends at that seek, which the link refuses.
    const WalkEnd end =
        walkTracks(link_, TrackSet::trackNumbers(header.firstTrack, header.lastTrack), SeekEach::Side, work);
    if (end.reason == WalkEnd::Reason::SeekFailed || end.reason == WalkEnd::Reason::SideFailed)
        return WriteDiskResult::CommunicationError;
    if (result == WriteDiskResult::Success && verifyErrors_) return WriteDiskResult::VerifyErrors;
    return result;
}

WriteDiskResult ScpWriteJob::writeTrack(const TrackPlace& place, const PreparedScpTrack& track) {
    if (report(place.cylinder, place.side, CallbackOperation::WritingCylinder) == WriteResponse::Abort)
        return WriteDiskResult::Aborted;
    const FluxWriteRequest request = this->request(track);
    const LinkResult written = write(request);
    if (written == LinkResult::MediaMismatch) return WriteDiskResult::DensityMismatch;
    if (written != LinkResult::Ok) return WriteDiskResult::CommunicationError;
    if (!verify_ || track.intervals.empty()) return WriteDiskResult::Success;

    LinkResult rewritten = LinkResult::Ok;
    const auto rewrite = [&] { return (rewritten = write(request)) == LinkResult::Ok; };
    const FluxVerifyOutcome verified = verifyFluxTrack(link_, place, track.expected, callback_, rewrite);
    report_.imageSectors += int(track.expected.size());
    report_.verifiedSectors += verified.matched;
    switch (verified.verdict) {
        case FluxVerdict::Verified: break;
        case FluxVerdict::NotVerified: report_.notVerified.push_back(place.trackNumber()); break;
        case FluxVerdict::Accepted: verifyErrors_ = true; break;
        case FluxVerdict::Aborted: return WriteDiskResult::Aborted;
        case FluxVerdict::WriteFailed:
            return rewritten == LinkResult::MediaMismatch ? WriteDiskResult::DensityMismatch
                                                          : WriteDiskResult::CommunicationError;
    }
    return WriteDiskResult::Success;
}

// One write of the track on freshly erased flux.
LinkResult ScpWriteJob::write(const FluxWriteRequest& request) {
    // Erase results do not matter: the write that follows reports any real trouble.
    if (eraseFirst_) {
        link_.eraseTrack();
        eraseTrackFlux(link_);
    }
    eraseTrackFlux(link_);
    LinkResult written = writeTrackFlux(link_, request);
    // Bytes lost or garbled on the way to the board: the track is erased and written once more.
    if (written == LinkResult::SerialOverrun || written == LinkResult::BoardReceivedBadData) {
        eraseTrackFlux(link_);
        written = writeTrackFlux(link_, request);
    }
    return written;
}

}  // namespace

WriteDiskResult DiskImager::scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst,
                                      const WriteCallback& callback) {
    return scpToDisk(fileName, eraseFirst, Verify{false}, callback);
}

WriteDiskResult DiskImager::scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify,
                                      const WriteCallback& callback) {
    return scpToDisk(fileName, eraseFirst, verify, CleanTracks{false}, callback);
}

WriteDiskResult DiskImager::scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify,
                                      CleanTracks clean, const WriteCallback& callback) {
    fluxReport_ = {};
    ScpWriteJob job(link_, eraseFirst, verify, clean, callback, fluxReport_);
    return job.run(fileName);
}

}  // namespace Tarvelin
