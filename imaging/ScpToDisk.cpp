// Writing an SCP flux image to a double-density disk: for each track of the file's range, one
// revolution's intervals go through the flux write. An AmigaDOS track is written from the
// middle of its gap, where the drive that made it started and ended, index-aligned at the
// same angle, and fitted to one revolution of this drive in the gap alone; any other track is
// written from the index and fitted by the flux write.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/FileSystem.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxSplice.h"
#include "imaging/FluxVerify.h"
#include "imaging/ScpReader.h"
#include "imaging/TrackGap.h"
#include "imaging/TrackWalk.h"
#include "transfer/FluxWrite.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr float AssumedRpm = 300;
constexpr double NominalRevolutionNs = 200'000'000;  // the index offset is an angle at 300 rpm
constexpr uint8_t AmigaHighDensityDiskType = 0x08;
// Files of other makers use 0x08 for normalised flux; beside 0x80 (made by a third-party
// device) it is the high-density mark of this program's own captures.
constexpr uint8_t ThirdPartyFlag = 0x80;

bool imageIsHighDensity(const ScpHeader& header) {
    const uint8_t ownHighDensityMark = ThirdPartyFlag | ScpFlagHighDensity;
    return header.diskType == AmigaHighDensityDiskType || (header.flags & ownHighDensityMark) == ownHighDensityMark;
}

class ScpWriteJob {
public:
    ScpWriteJob(ArduinoLink& link, EraseFirst eraseFirst, Verify verify, const WriteCallback& callback,
                std::vector<int>& notVerified)
        : link_(link), eraseFirst_(eraseFirst.on), verify_(verify.on), callback_(callback), notVerified_(notVerified) {}

    WriteDiskResult run(const std::wstring& fileName);

private:
    WriteResponse report(int cylinder, DiskSurface side, CallbackOperation operation) {
        return callback_ ? callback_(cylinder, side, false, operation) : WriteResponse::Continue;
    }
    WriteDiskResult checkDensity(const ScpHeader& header);
    WriteDiskResult writeTracks(ScpReader& reader);
    WriteDiskResult writeTrack(const TrackPlace& place, ScpReader& reader);
    LinkResult write(const FluxWriteRequest& request);

    ArduinoLink& link_;
    const bool eraseFirst_;
    const bool verify_;
    const WriteCallback& callback_;
    std::vector<int>& notVerified_;
    bool verifyErrors_ = false;
    float rpm_ = AssumedRpm;
    std::vector<uint32_t> intervals_;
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
    if (WriteDiskResult read = reader.readHeader(); read != WriteDiskResult::Success) return read;

    if (report(0, DiskSurface::Lower, CallbackOperation::PreparingInterface) == WriteResponse::Abort)
        return WriteDiskResult::Aborted;
    rpm_ = AssumedRpm;
    if (link_.measureRPM(rpm_) != LinkResult::Ok) return WriteDiskResult::CommunicationError;

    if (WriteDiskResult checked = reader.checkHeader(); checked != WriteDiskResult::Success) return checked;
    if (WriteDiskResult density = checkDensity(reader.header()); density != WriteDiskResult::Success) return density;
    if (WriteDiskResult table = reader.readOffsetTable(); table != WriteDiskResult::Success) return table;
    if (WriteDiskResult blocks = reader.checkTrackBlocks(); blocks != WriteDiskResult::Success) return blocks;
    return writeTracks(reader);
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

WriteDiskResult ScpWriteJob::writeTracks(ScpReader& reader) {
    WriteDiskResult result = WriteDiskResult::Success;
    TrackWork work;
    work.onTrack = [&](const TrackPlace& place) {
        result = writeTrack(place, reader);
        return result == WriteDiskResult::Success ? TrackStep::Next : TrackStep::Stop;
    };
    const ScpHeader& header = reader.header();
    // A range reaching cylinder 82 or beyond ends at that seek, which the link refuses.
    const WalkEnd end =
        walkTracks(link_, TrackSet::trackNumbers(header.firstTrack, header.lastTrack), SeekEach::Side, work);
    if (end.reason == WalkEnd::Reason::SeekFailed || end.reason == WalkEnd::Reason::SideFailed)
        return WriteDiskResult::CommunicationError;
    if (result == WriteDiskResult::Success && verifyErrors_) return WriteDiskResult::VerifyErrors;
    return result;
}

WriteDiskResult ScpWriteJob::writeTrack(const TrackPlace& place, ScpReader& reader) {
    if (report(place.cylinder, place.side, CallbackOperation::WritingCylinder) == WriteResponse::Abort)
        return WriteDiskResult::Aborted;
    if (WriteDiskResult read = reader.readTrackIntervals(place.trackNumber(), intervals_);
        read != WriteDiskResult::Success)
        return read;

    if (intervals_.empty()) {
        // Nothing on the track in the image: the flux write erases it.
        const LinkResult erased = write({});
        return erased == LinkResult::Ok ? WriteDiskResult::Success : WriteDiskResult::CommunicationError;
    }
    // The interval across the index is cut there: its part before the index is the time the
    // revolution's duration has beyond its values. Joined up again, the track is a ring that
    // can be written from anywhere.
    uint64_t revolutionNs = 0;
    for (uint32_t ns : intervals_) revolutionNs += ns;
    uint64_t beforeIndex = 0;
    if (reader.revolutionNs() > revolutionNs) {
        beforeIndex = std::min<uint64_t>(reader.revolutionNs() - revolutionNs, UINT32_MAX - intervals_.front());
        intervals_.front() += uint32_t(beforeIndex);
        revolutionNs += beforeIndex;
    }
    const FluxSectors image = decodeFluxSectors(intervals_, place.cylinder, place.side);
    const std::optional<TrackGap> gap = findTrackGap(image);

    FluxWriteRequest request;
    request.rpm = rpm_;
    request.indexAligned = 1;
    SplicedTrack spliced;
    if (gap) {
        const size_t tailGap = gap->count / 2;
        const size_t splice = (gap->first + tailGap) % intervals_.size();
        spliced = fitAtSplice(turnedToStartAt(intervals_, splice), gap->count - tailGap, tailGap, rpm_);
        uint64_t startNs = spliced.startNs + revolutionNs - beforeIndex;
        for (size_t i = 0; i < splice; ++i) startNs += intervals_[i];
        // The same angle after the index as in the image, whatever speed it was taken at.
        request.indexOffset = uint32_t(double(startNs % revolutionNs) * NominalRevolutionNs / double(revolutionNs));
        request.intervals = spliced.intervals;
    } else {
        intervals_.front() -= uint32_t(beforeIndex);
        request.intervals = intervals_;
        request.fitToRevolution = true;
    }
    const LinkResult written = write(request);
    if (written == LinkResult::MediaMismatch) return WriteDiskResult::DensityMismatch;
    if (written != LinkResult::Ok) return WriteDiskResult::CommunicationError;
    if (!verify_) return WriteDiskResult::Success;

    LinkResult rewritten = LinkResult::Ok;
    const auto rewrite = [&] { return (rewritten = write(request)) == LinkResult::Ok; };
    switch (verifyFluxTrack(link_, place, image, callback_, rewrite)) {
        case FluxVerdict::Verified: break;
        case FluxVerdict::NotVerified: notVerified_.push_back(place.trackNumber()); break;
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
    notVerified_.clear();
    ScpWriteJob job(link_, eraseFirst, verify, callback, notVerified_);
    return job.run(fileName);
}

}  // namespace Tarvelin
