// Writing an IPF image to a double-density disk. The CAPS image library decodes each track
// into bit cells; they go to the board as flux intervals, one track side at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/FileSystem.h"
#include "base/WideText.h"
#include "board/FirmwareGates.h"
#include "codec/FluxSplice.h"
#include "codec/TrackGap.h"
#include "imagefile/CapsLibrary.h"
#include "imagefile/IpfTrackFlux.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxVerify.h"
#include "imaging/TrackWalk.h"
#include "transfer/FluxWrite.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

// One image in the library for the length of a job. What was taken is given back on every way
// out, the latest first: the track lock, the image lock, the image id. An image that was locked
// but did not load is freed by removing it alone. A release that fails changes nothing.
class IpfImageHold {
public:
    explicit IpfImageHold(const CapsSlots& caps) : caps_(caps) {}
    ~IpfImageHold() {
        unlockTrack();
        if (loaded_ && caps_.CAPSUnlockImage) caps_.CAPSUnlockImage(id_);
        if (id_ >= 0 && caps_.CAPSRemImage) caps_.CAPSRemImage(id_);
    }
    IpfImageHold(const IpfImageHold&) = delete;
    IpfImageHold& operator=(const IpfImageHold&) = delete;

    // CAPSAddImage; false when it is missing or gives no id.
    bool add() {
        if (!caps_.CAPSAddImage) return false;
        id_ = caps_.CAPSAddImage();
        return id_ >= 0;
    }
    // CAPSLockImage and CAPSLoadImage. The library opens the file itself, by its name in UTF-8.
    bool open(const std::wstring& fileName) {
        std::string name = toUtf8(fileName);
        if (!caps_.CAPSLockImage || caps_.CAPSLockImage(id_, name.data()) != caps::Ok) return false;
        if (!caps_.CAPSLoadImage || caps_.CAPSLoadImage(id_, caps::LockFlags) != caps::Ok) return false;
        loaded_ = true;
        return true;
    }
    bool imageInfo(caps::CapsImageInfo& info) const {
        info = {};
        return caps_.CAPSGetImageInfo && caps_.CAPSGetImageInfo(&info, id_) == caps::Ok;
    }
    bool lockTrack(caps::CapsTrackInfoT2& record, uint32_t cylinder, uint32_t head) {
        record = {};
        record.type = caps::TrackInfoType2;
        if (!caps_.CAPSLockTrack || caps_.CAPSLockTrack(&record, id_, cylinder, head, caps::LockFlags) != caps::Ok)
            return false;
        lockedTrack_ = {cylinder, head};
        return true;
    }
    bool weakArea(uint32_t cylinder, uint32_t head, uint32_t index, IpfWeakArea& area) const {
        caps::CapsDataInfo info{};
        if (!caps_.CAPSGetInfo || caps_.CAPSGetInfo(&info, id_, cylinder, head, caps::InfoWeakArea, index) != caps::Ok)
            return false;
        area = {info.start, info.size};
        return true;
    }
    void unlockTrack() {
        if (!lockedTrack_) return;
        if (caps_.CAPSUnlockTrack) caps_.CAPSUnlockTrack(id_, lockedTrack_->first, lockedTrack_->second);
        lockedTrack_.reset();
    }

private:
    const CapsSlots& caps_;
    int32_t id_ = -1;
    bool loaded_ = false;
    std::optional<std::pair<uint32_t, uint32_t>> lockedTrack_;
};

// A track as the library gave it, converted before anything on the disk is touched.
struct PreparedTrack {
    uint32_t cylinder = 0, head = 0;
    IpfTrackFlux flux;  // NoData: the image holds nothing for the track
    SplicedTrack spliced;               // what is written
    std::vector<FluxSector> expected;  // the track's good AmigaDOS sectors, for the verify
};

SplicedTrack splicedIpfTrack(const FluxSectors& sectors, float rpm);

class IpfWriteJob {
public:
    IpfWriteJob(ArduinoLink& link, const CapsSlots& caps, float rpm, EraseFirst eraseFirst, Verify verify,
                const WriteCallback& callback, FluxWriteReport& report)
        : link_(link),
          image_(caps),
          rpm_(rpm),
          eraseFirst_(eraseFirst.on),
          verify_(verify.on),
          callback_(callback),
          report_(report) {}

    WriteDiskResult run(const std::wstring& fileName);

private:
    WriteDiskResult prepare(const IpfTrackRange& range);
    TrackStep writeTrack(const TrackPlace& place);
    TrackStep writeFlux(const TrackPlace& place, const PreparedTrack& track);
    bool writeOnce(const FluxWriteRequest& request);

    ArduinoLink& link_;
    IpfImageHold image_;
    const float rpm_;
    const bool eraseFirst_;
    const bool verify_;
    const WriteCallback& callback_;
    FluxWriteReport& report_;
    std::vector<PreparedTrack> tracks_;
    size_t next_ = 0;
    bool verifyErrors_ = false;
    WriteDiskResult result_ = WriteDiskResult::Success;
};

WriteDiskResult IpfWriteJob::run(const std::wstring& fileName) {
    if (!image_.add()) return WriteDiskResult::CapsLibraryMissing;
    if (!image_.open(fileName)) return WriteDiskResult::CapsLibraryMissing;
    caps::CapsImageInfo info;
    if (!image_.imageInfo(info)) return WriteDiskResult::FileOpenError;

    const IpfTrackRange range = ipfTrackRange(info);
    if (range.empty()) return WriteDiskResult::Success;
    // Every track is locked and converted first: an image that fails part way through is
    // refused with the disk untouched.
    if (WriteDiskResult prepared = prepare(range); prepared != WriteDiskResult::Success) return prepared;
    // Firmware that erases but cannot write flux would fail at the first track with data, the
    // tracks before it already erased: refused here instead, for the same reason.
    const bool fluxWritten = std::any_of(tracks_.begin(), tracks_.end(),
                                         [](const PreparedTrack& t) { return t.flux.kind != IpfTrackWrite::NoData; });
    if (fluxWritten && !firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxWrite)) {
        link_.setLastCommand(LinkCommand::WriteFlux);
        link_.storeResult(LinkResult::OldFirmware);
        return WriteDiskResult::CommunicationError;
    }
    TrackWork work;
    work.onTrack = [this](const TrackPlace& place) { return writeTrack(place); };
    const WalkEnd end = walkTracks(link_,
                                   TrackSet::cylindersAndHeads(int(range.firstCylinder), int(range.lastCylinder),
                                                               int(range.firstHead), int(range.lastHead)),
                                   SeekEach::Cylinder, work);
    if (end.reason == WalkEnd::Reason::SeekFailed || end.reason == WalkEnd::Reason::SideFailed)
        return WriteDiskResult::CommunicationError;
    if (result_ == WriteDiskResult::Success && verifyErrors_) return WriteDiskResult::VerifyErrors;
    return result_;
}

WriteDiskResult IpfWriteJob::prepare(const IpfTrackRange& range) {
    for (uint32_t cylinder = range.firstCylinder; cylinder <= range.lastCylinder; ++cylinder) {
        for (uint32_t head = range.firstHead; head <= range.lastHead; ++head) {
            PreparedTrack& track = tracks_.emplace_back();
            track.cylinder = cylinder;
            track.head = head;
            caps::CapsTrackInfoT2 record;
            if (!image_.lockTrack(record, cylinder, head)) return WriteDiskResult::FileOpenError;
            const IpfTrackBits bits = ipfTrackBits(record);
            if (!bits.bits.empty()) {
                std::vector<IpfWeakArea> weakAreas(bits.weakAreaCount);
                for (uint32_t i = 0; i < bits.weakAreaCount; ++i)
                    if (!image_.weakArea(cylinder, head, i, weakAreas[i])) return WriteDiskResult::CapsLibraryMissing;
                track.flux = ipfTrackFlux(bits, weakAreas);
                const DiskSurface side = head == 0 ? DiskSurface::Lower : DiskSurface::Upper;
                FluxSectors sectors = decodeFluxSectors(track.flux.intervals, 0, int(cylinder), side);
                track.spliced = splicedIpfTrack(sectors, rpm_);
                track.expected = std::move(sectors.good);
                std::vector<uint32_t>().swap(track.flux.intervals);  // the spliced copy is what is written
            }
            image_.unlockTrack();
        }
    }
    return WriteDiskResult::Success;
}

TrackStep IpfWriteJob::writeTrack(const TrackPlace& place) {
    auto stopWith = [this](WriteDiskResult result) {
        result_ = result;
        return TrackStep::Stop;
    };
    if (callback_ && callback_(place.cylinder, place.side, false, CallbackOperation::WritingCylinder) ==
                         WriteResponse::Abort)
        return stopWith(WriteDiskResult::Aborted);
    if (next_ >= tracks_.size()) return stopWith(WriteDiskResult::CommunicationError);
    const PreparedTrack& track = tracks_[next_++];
    if (track.flux.kind == IpfTrackWrite::NoData) {
        // Unformatted in the image: nothing but an erased track.
        if (eraseTrackFlux(link_) != LinkResult::Ok) return stopWith(WriteDiskResult::CommunicationError);
        return TrackStep::Next;
    }
    return writeFlux(place, track);
}

// The library's splice is where the write starts and ends. The track is fitted to one
// revolution of this drive there: in the gap on both sides of the splice when its AmigaDOS
// sectors show a gap there long enough for it, else as a whole (another format, copy
// protection, a gap too short), every transition kept.
SplicedTrack splicedIpfTrack(const FluxSectors& sectors, float rpm) {
    const std::vector<uint32_t>& intervals = sectors.intervals;
    const size_t n = intervals.size();
    const std::optional<TrackGap> gap = findTrackGap(sectors, gapNeededNs(intervals, rpm));
    if (!gap || !(gap->first == 0 || gap->first + gap->count > n)) {
        SplicedTrack whole;
        whole.intervals = fittedWhole(intervals, rpm);
        return whole;
    }
    const size_t tailGap = gap->first == 0 ? 0 : n - gap->first;
    const size_t headGap = gap->first + gap->count - (gap->first == 0 ? 0 : n);
    return fitAtSplice(intervals, headGap, tailGap, rpm);
}

TrackStep IpfWriteJob::writeFlux(const TrackPlace& place, const PreparedTrack& track) {
    auto stopWith = [this](WriteDiskResult result) {
        result_ = result;
        return TrackStep::Stop;
    };
    FluxWriteRequest request;
    request.intervals = track.spliced.intervals;
    request.indexOffset = uint32_t(std::min<uint64_t>(track.flux.indexOffset + track.spliced.startNs, UINT32_MAX));
    request.fitToRevolution = false;  // fitted at the splice above
    request.indexAligned = track.flux.indexAligned ? 1 : 0;
    request.rpm = rpm_;
    if (!writeOnce(request)) return stopWith(WriteDiskResult::CommunicationError);
    if (!verify_) return TrackStep::Next;
    const FluxVerifyOutcome verified =
        verifyFluxTrack(link_, place, track.expected, callback_, [&] { return writeOnce(request); });
    report_.imageSectors += int(track.expected.size());
    report_.verifiedSectors += verified.matched;
    switch (verified.verdict) {
        case FluxVerdict::Verified: break;
        case FluxVerdict::NotVerified: report_.notVerified.push_back(place.trackNumber()); break;
        case FluxVerdict::Accepted: verifyErrors_ = true; break;
        case FluxVerdict::Aborted: return stopWith(WriteDiskResult::Aborted);
        case FluxVerdict::WriteFailed: return stopWith(WriteDiskResult::CommunicationError);
    }
    return TrackStep::Next;
}

// A track without transitions goes to the flux write as an empty list, which erases it.
bool IpfWriteJob::writeOnce(const FluxWriteRequest& first) {
    // The erases only clear the way; the write reports any real trouble.
    if (eraseFirst_) {
        link_.eraseTrack();
        eraseTrackFlux(link_);
    }
    eraseTrackFlux(link_);
    LinkResult written = writeTrackFlux(link_, first);
    // Data lost on the way to the board: once more on a freshly erased track, from wherever the
    // disk has turned to rather than waiting for the index again.
    if (written == LinkResult::SerialOverrun || written == LinkResult::BoardReceivedBadData) {
        eraseTrackFlux(link_);
        FluxWriteRequest again = first;
        again.indexAligned = 0;
        written = writeTrackFlux(link_, again);
    }
    return written == LinkResult::Ok;
}

}  // namespace

WriteDiskResult DiskImager::ipfToDisk(const std::wstring& fileName, EraseFirst eraseFirst,
                                      const WriteCallback& callback) {
    return ipfToDisk(fileName, eraseFirst, Verify{false}, callback);
}

WriteDiskResult DiskImager::ipfToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify,
                                      const WriteCallback& callback) {
    fluxReport_ = {};
    if (!link_.isOpen()) return WriteDiskResult::CommunicationError;
    // The flux erase came with 1.9.18; it is the oldest firmware the job runs on.
    if (!firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxErase)) return WriteDiskResult::FirmwareTooOld;
    link_.checkForDisk();
    if (!link_.diskPresent()) return WriteDiskResult::CommunicationError;
    float first = 0, second = 0;
    if (link_.measureRPM(first) != LinkResult::Ok || link_.measureRPM(second) != LinkResult::Ok)
        return WriteDiskResult::CommunicationError;
    const float rpm = std::ceil((first + second) * 0.5f);

    if (!caps_) caps_.emplace();
    if (caps_->load() == CapsLoadResult::LibraryMissing) {
        caps_.reset();
        return WriteDiskResult::CapsLibraryMissing;
    }
    // A library whose CAPSInit failed stays loaded, but nothing more is asked of it.
    if (caps_->load() != CapsLoadResult::Ready) return WriteDiskResult::CapsLibraryMissing;

    // The library opens the file with the C library's own calls; a pipe would keep it waiting
    // for a writer, and a directory or device is no image. A name that leads nowhere is the
    // library's to refuse.
    const FileKind kind = lookAtFile(fileName).kind;
    if (kind != FileKind::Regular && kind != FileKind::Missing) return WriteDiskResult::FileOpenError;

    IpfWriteJob job(link_, CapsLibrary::slots(), rpm, eraseFirst, verify, callback, fluxReport_);
    return job.run(fileName);
}

}  // namespace Tarvelin
