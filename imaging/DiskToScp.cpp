// Reading a disk into an SCP flux image (the layout is drawn in imagefile/ScpLayout.h):
//
//      0  header           53 43 50 00 04 03 00 LL FF 00 00 00 + checksum, 0 until the end
//     16  offset table     168 entries, each set once its track's block is written
//    688  track blocks     in capture order: cylinder by cylinder, lower side first
//
// Each side is streamed until three revolutions, aligned on the side's first one, have come;
// each becomes SCP values as it arrives, so the stream never waits for the file. When asked,
// the side's three revolutions are then decoded into its AmigaDOS sectors, so that the user
// learns at once whether the capture holds good ones, and a side whose AmigaDOS sectors do not
// all decode makes the read partial (imaging/FluxReadOutcome.h). A capture that ends early
// keeps the blocks written so far, with checksum 0 in the header.
#include <climits>
#include <cstdio>
#include <vector>

#include "base/ReplacingFile.h"
#include "imagefile/ScpWriter.h"
#include "imaging/AdfReadRecord.h"
#include "imaging/CapturedFlux.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxReadOutcome.h"
#include "imaging/RevolutionToScp.h"
#include "imaging/TrackWalk.h"
#include "transfer/FluxCapture.h"

namespace Tarvelin {

namespace {

constexpr int MaxCylinders = 82;
constexpr int StreamCalls = 4;  // one stream and up to three more while they fail
constexpr size_t RevolutionsPerTrack = ScpWrittenRevolutions;

// The writer's bytes into the job's file, each at its offset.
class FileSink : public ScpSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        if (offset > uint64_t(LONG_MAX)) return false;
        return std::fseek(file_, long(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

private:
    std::FILE* file_;
};

class ScpReadJob {
public:
    ScpReadJob(ArduinoLink& link, bool hd, const ReadCallback& callback, ScpImageWriter& writer,
               AdfReadRecord* record)
        : link_(link),
          hd_(hd),
          callback_(callback),
          writer_(writer),
          record_(record),
          decoder_(hd),
          revolution_(RotationExtractor::RevolutionRecords),
          revolutions_(RevolutionsPerTrack),
          onRevolution_([this](std::span<const RotationExtractor::MFMSample> r, size_t bits) {
              return takeRevolution(r, bits);
          }) {}

    // Captures one track side and appends its block to the file.
    TrackStep captureTrack(const TrackPlace& place);
    ReadDiskResult failure() const { return failure_; }

private:
    TrackStep fail(ReadDiskResult result) {
        failure_ = result;
        return TrackStep::Stop;
    }
    // Converted at once; the third is the last one wanted.
    bool takeRevolution(std::span<const RotationExtractor::MFMSample> revolution, size_t bitCount) {
        if (stored_ >= RevolutionsPerTrack) return false;
        revolutionToScp(revolution, bitCount, hd_, revolutions_[stored_++]);
        return stored_ < RevolutionsPerTrack;
    }

    ArduinoLink& link_;
    const bool hd_;
    const ReadCallback& callback_;
    ScpImageWriter& writer_;
    AdfReadRecord* const record_;
    CapturedFluxDecoder decoder_;
    // One extractor and one revolution array serve the whole disk.
    RotationExtractor extractor_;
    std::vector<RotationExtractor::MFMSample> revolution_;
    RotationSignature signature_;
    std::vector<ScpRevolution> revolutions_;
    size_t stored_ = 0;
    const RevolutionCallback onRevolution_;
    ReadDiskResult failure_ = ReadDiskResult::Success;
};

TrackStep ScpReadJob::captureTrack(const TrackPlace& place) {
    stored_ = 0;
    if (callback_ && callback_(place.cylinder, place.side, 0, 0, 0, 0, CallbackOperation::ReadingCylinder) ==
                         WriteResponse::Abort)
        return fail(ReadDiskResult::Aborted);

    // The side's first revolution becomes the reference the others are aligned on. Revolutions
    // of a stream that failed are kept, and the next stream is aligned on the same reference.
    signature_.set = false;
    LinkResult result = LinkResult::Ok;
    for (int call = 0; call < StreamCalls; ++call) {
        result = readFluxStream(link_, extractor_, revolution_, signature_, onRevolution_);
        if (result == LinkResult::Ok) break;
    }
    if (stored_ < RevolutionsPerTrack) {
        // A stream that ended well without its third revolution was stopped by another thread.
        return fail(result == LinkResult::Ok ? ReadDiskResult::Aborted : ReadDiskResult::CommunicationError);
    }
    if (!writer_.writeTrack(place.trackNumber(), revolutions_)) return fail(ReadDiskResult::FileWriteError);
    if (record_) {
        decoder_.decode(place, revolutions_);
        record_->recordTrack(place, decoder_.record());
    }
    return TrackStep::Next;
}

ReadDiskResult resultOf(const WalkEnd& end, const ScpReadJob& job) {
    switch (end.reason) {
        case WalkEnd::Reason::Finished: return ReadDiskResult::Success;
        case WalkEnd::Reason::Stopped: return job.failure();
        // The file holds the tracks captured before the drive failed to get there.
        case WalkEnd::Reason::SeekFailed:
        case WalkEnd::Reason::SideFailed: return ReadDiskResult::PartialSuccess;
    }
    return ReadDiskResult::Success;
}

}  // namespace

ReadDiskResult DiskImager::diskToSCP(const std::wstring& fileName, bool hd, int cylinders, int /*revolutions*/,
                                     const ReadCallback& callback, ReadCoverage* coverage, AdfReadRecord* record) {
    if (coverage) *coverage = {};
    if (!link_.isOpen()) return ReadDiskResult::CommunicationError;
    if (callback && callback(0, DiskSurface::Lower, 0, 0, 0, 0, CallbackOperation::PreparingInterface) ==
                        WriteResponse::Abort)
        return ReadDiskResult::Aborted;
    if (!firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxStream)) return ReadDiskResult::FirmwareTooOld;
    if (link_.setDiskDensity(hd) != LinkResult::Ok) return ReadDiskResult::Aborted;
    if (cylinders > MaxCylinders || cylinders < 1) return ReadDiskResult::CommunicationError;

    // The user's old file stays as it is until a track has been captured to replace it.
    ReplacingFile file;
    if (!file.create(fileName)) return ReadDiskResult::FileCreateError;
    FileSink sink(file.stream());
    ScpImageWriter writer(sink, cylinders, hd);
    if (!writer.begin()) {
        file.discard();
        return ReadDiskResult::FileWriteError;
    }

    ScpReadJob job(link_, hd, callback, writer, record);
    const TrackSet tracks = TrackSet::cylinders(cylinders);
    TrackWork work;
    work.onTrack = [&job](const TrackPlace& place) { return job.captureTrack(place); };
    const WalkEnd end = walkTracks(link_, tracks, SeekEach::Cylinder, work);
    if (coverage) *coverage = {end.tracksDone, tracks.count()};

    ReadDiskResult result = resultOf(end, job);
    if (result == ReadDiskResult::Success && !writer.finish()) result = ReadDiskResult::FileWriteError;
    if (result == ReadDiskResult::FileWriteError || end.tracksDone == 0) {
        file.discard();
        return result;
    }
    // Data still buffered is only on disk once the close succeeds.
    if (!file.keep()) return ReadDiskResult::FileWriteError;
    // A whole capture of a disk whose sectors did not all decode did not get the disk's data.
    return record ? fluxReadResult(result, record->map()) : result;
}

}  // namespace Tarvelin
