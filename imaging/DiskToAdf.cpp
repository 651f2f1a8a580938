// Reading a disk into an ADF file. The file is the sector data alone, track after track:
//
//   offset = ((cylinder * 2 + head) * sectorsPerTrack + sector) * 512     head 0 = lower side
//   DD: 11 sectors, 5632 bytes a track (80 cylinders 901120, 82 cylinders 923648 bytes)
//   HD: 22 sectors, 11264 bytes a track (80 cylinders 1802240, 82 cylinders 1847296 bytes)
//
// Each track side is read until all its sectors have a good data checksum; the callback sees
// every attempt and decides when to accept bad copies (Skip) or give up (Abort). A name ending
// in .adz gets the same bytes gzip-compressed (imagefile/ImageFile.h).
#include <algorithm>
#include <optional>
#include <vector>

#include "codec/SectorCodec.h"
#include "imagefile/ImageFile.h"
#include "imaging/AdfReadRecord.h"
#include "imaging/CapturedFlux.h"
#include "imaging/DiskImager.h"
#include "imaging/TrackWalk.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {

namespace {

constexpr int MaxCylinders = 82;
constexpr int ReseatEvery = 6;  // the 6th, 12th ... read of a track moves the head first
// Without a callback nobody can answer for a track that will not read: do what the console's
// user is asked to decide after this many retries, and accept what was read (twice, so that
// sectors never found are zero-filled).
constexpr int UnattendedRetryLimit = 20;
constexpr size_t FallbackRevolutions = 5;

void fillMissingSectors(SectorStore& store, int sectorsPerTrack) {
    for (int n = 0; n < sectorsPerTrack; ++n) {
        if (store.holds(n)) continue;
        DecodedSector blank;
        blank.header[2] = uint8_t(n);
        store.good.push_back(blank);
    }
}

// Bad copies become the track's sectors; true when there were any.
bool acceptBadCopies(SectorStore& store, int sectorsPerTrack) {
    bool any = false;
    for (int n = 0; n < sectorsPerTrack; ++n) {
        auto& copies = store.candidates[size_t(n)];
        if (copies.empty()) continue;
        any = true;
        store.good.push_back(copies.front());
        copies.clear();
    }
    return any;
}

class AdfReadJob {
public:
    AdfReadJob(ArduinoLink& link, bool hd, const ReadCallback& callback, ImageFileWriter& file, AdfReadRecord* record,
               FluxFallback fallback)
        : link_(link),
          hd_(hd),
          callback_(callback),
          file_(file),
          record_(record),
          sectorsPerTrack_(geometryFor(hd).sectorsPerTrack),
          track_(geometryFor(hd).trackBytes) {
        if (fallback.on) {
            capture_.emplace(link, hd);
            flux_.emplace(hd);
        }
    }

    // Reads one track side until it is complete and appends it to the file.
    TrackStep readTrack(const TrackPlace& place);
    ReadDiskResult failure() const { return failure_; }
    bool partial() const { return partial_; }

private:
    TrackStep fail(ReadDiskResult result) {
        failure_ = result;
        return TrackStep::Stop;
    }
    uint32_t fillFromFlux(const TrackPlace& place);

    ArduinoLink& link_;
    const bool hd_;
    const ReadCallback& callback_;
    ImageFileWriter& file_;
    AdfReadRecord* const record_;
    const int sectorsPerTrack_;
    std::vector<uint8_t> track_;
    std::vector<uint8_t> trackData_;  // the sector data of the track, as it goes into the file
    SectorStore store_;
    std::optional<FluxTrackCapture> capture_;
    std::optional<CapturedFluxDecoder> flux_;
    bool partial_ = false;
    ReadDiskResult failure_ = ReadDiskResult::Success;
};

// The good sectors the track's flux decodes to, for those the reads did not get right; the
// sector numbers filled, one bit each.
uint32_t AdfReadJob::fillFromFlux(const TrackPlace& place) {
    if (!capture_->capture(FallbackRevolutions)) return 0;
    const TrackFluxOutcome& outcome = flux_->decode(place, capture_->revolutions());
    uint32_t filled = 0;
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        if (outcome.states[size_t(n)] != SectorState::Good || store_.holds(n)) continue;
        DecodedSector sector;  // both checksums 0: good
        sector.header = {0xFF, uint8_t(place.trackNumber()), uint8_t(n), uint8_t(sectorsPerTrack_ - n)};
        std::copy_n(outcome.data.begin() + long(size_t(n) * SectorDataBytes), SectorDataBytes, sector.data.begin());
        store_.good.push_back(sector);
        store_.candidates[size_t(n)].clear();
        filled |= 1u << n;
    }
    return filled;
}

TrackStep AdfReadJob::readTrack(const TrackPlace& place) {
    const int cylinder = place.cylinder;
    store_.clear();
    if (record_) record_->beginTrack(place, store_);
    int retry = 0;
    int reads = 0;
    bool ignoreMode = false;
    bool skippedBefore = false;
    uint32_t fromFlux = 0;

    while (int(store_.good.size()) < sectorsPerTrack_) {
        WriteResponse answer = WriteResponse::Continue;
        if (callback_) {
            int bad = store_.badCount(sectorsPerTrack_);
            if (retry % ReseatEvery == ReseatEvery - 1) reseatHead(link_, cylinder);
            if (record_) record_->noteReads(place, store_);
            answer = callback_(cylinder, place.side, retry, int(store_.good.size()), bad, sectorsPerTrack_,
                               retry == 0 ? CallbackOperation::ReadingCylinder : CallbackOperation::RereadingCylinder);
        } else if (retry > UnattendedRetryLimit) {
            answer = WriteResponse::Skip;
        }

        switch (answer) {
            case WriteResponse::Abort: return fail(ReadDiskResult::Aborted);
            case WriteResponse::Skip:
                // The reads are over for this track: its flux may still hold what they missed.
                if (!skippedBefore && capture_) {
                    fromFlux = fillFromFlux(place);
                    if (int(store_.good.size()) >= sectorsPerTrack_) continue;
                }
                if (skippedBefore) {
                    // A sector never found at all is written as zeros: the track is
                    // incomplete, so the disk is too.
                    size_t before = store_.good.size();
                    fillMissingSectors(store_, sectorsPerTrack_);
                    if (store_.good.size() != before) partial_ = true;
                }
                skippedBefore = true;
                ignoreMode = true;
                retry = 0;
                break;
            case WriteResponse::Retry: retry = 0; break;
            case WriteResponse::Continue: break;
        }

        if (readCurrentTrack(link_, track_, 0) != LinkResult::Ok)
            return fail(ReadDiskResult::CommunicationError);
        findSectors(track_, hd_, cylinder, place.side, store_, ignoreMode);
        ++retry;
        ++reads;
        if (ignoreMode && acceptBadCopies(store_, sectorsPerTrack_)) partial_ = true;
    }

    std::sort(store_.good.begin(), store_.good.end(),
              [](const DecodedSector& a, const DecodedSector& b) { return a.sectorNumber() < b.sectorNumber(); });
    if (record_) record_->endTrack(place, store_.good, reads, fromFlux);
    // A track at a time: each write of a compressed image is a flush point of its own.
    trackData_.clear();
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        const auto& data = store_.good[size_t(n)].data;
        trackData_.insert(trackData_.end(), data.begin(), data.end());
    }
    if (!file_.write(trackData_)) return fail(ReadDiskResult::FileWriteError);
    return TrackStep::Next;
}

ReadDiskResult resultOf(const WalkEnd& end, const AdfReadJob& job) {
    switch (end.reason) {
        case WalkEnd::Reason::Finished: break;
        case WalkEnd::Reason::Stopped: return job.failure();
        // The file holds the tracks read before the drive failed to get there.
        case WalkEnd::Reason::SeekFailed:
        case WalkEnd::Reason::SideFailed: return ReadDiskResult::PartialSuccess;
    }
    return job.partial() ? ReadDiskResult::PartialSuccess : ReadDiskResult::Success;
}

}  // namespace

ReadDiskResult DiskImager::diskToADF(const std::wstring& fileName, bool hd, int cylinders,
                                     const ReadCallback& callback, ReadCoverage* coverage, AdfReadRecord* record,
                                     FluxFallback fallback) {
    if (coverage) *coverage = {};
    if (!link_.isOpen()) return ReadDiskResult::CommunicationError;
    if (callback && callback(0, DiskSurface::Lower, 0, 0, 0, 0, CallbackOperation::PreparingInterface) ==
                        WriteResponse::Abort)
        return ReadDiskResult::Aborted;
    if (cylinders > MaxCylinders) return ReadDiskResult::CommunicationError;

    // The user's old file stays as it is until there is something to put in its place.
    ImageFileWriter file;
    if (!file.create(fileName)) return ReadDiskResult::FileCreateError;
    if (link_.setDiskDensity(hd) != LinkResult::Ok) return ReadDiskResult::Aborted;

    const bool canStream = firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxStream);
    AdfReadJob job(link_, hd, callback, file, record, FluxFallback{fallback.on && canStream});
    const TrackSet tracks = TrackSet::cylinders(cylinders);
    TrackWork work;
    work.onTrack = [&job](const TrackPlace& place) { return job.readTrack(place); };
    const WalkEnd end = walkTracks(link_, tracks, SeekEach::Cylinder, work);
    if (coverage) *coverage = {end.tracksDone, tracks.count()};

    const ReadDiskResult result = resultOf(end, job);
    const bool anythingToKeep = end.tracksDone > 0 || end.reason == WalkEnd::Reason::Finished;
    if (result == ReadDiskResult::FileWriteError || !anythingToKeep) {
        file.discard();
        return result;
    }
    // Data still buffered is only on disk once the close succeeds.
    return file.keep() ? result : ReadDiskResult::FileWriteError;
}

}  // namespace Tarvelin
