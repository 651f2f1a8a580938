// Writing an ADF file to the disk, track side by track side, with optional read-back. The
// whole image is read first (an .adz file inflated), so no fault of the file is found half way.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"
#include "imagefile/ImageFile.h"
#include "imaging/AdfWriteRules.h"
#include "imaging/DiskImager.h"
#include "imaging/TrackWalk.h"
#include "transfer/TrackRead.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

// Precompensation, when asked for, starts at this cylinder.
constexpr int PrecompFromCylinder = 40;
// Writes of one track side before the callback is asked what to do; with ten reads for each, that
// is up to 50 reads.
constexpr int AttemptsPerSeries = 5;
constexpr int ReadsPerVerify = 10;

class AdfWriteJob {
public:
    AdfWriteJob(ArduinoLink& link, bool hd, Verify verify, Precomp precomp, EraseFirst eraseFirst,
                IndexAlign indexAlign, const WriteCallback& callback)
        : link_(link),
          hd_(hd),
          verify_(verify.on),
          usePrecomp_(precomp.on),
          eraseFirst_(eraseFirst.on),
          indexAlignAsked_(indexAlign.on),
          callback_(callback),
          sectors_(geometryFor(hd).sectorsPerTrack) {}

    WriteDiskResult run(const std::wstring& fileName);

private:
    WriteResponse report(int cylinder, DiskSurface side, CallbackOperation operation, bool verifyError = false) {
        return callback_ ? callback_(cylinder, side, verifyError, operation) : WriteResponse::Continue;
    }
    WriteDiskResult readFile(const std::wstring& fileName);
    WriteDiskResult writeTracks();
    WriteDiskResult writeTrack(int cylinder, DiskSurface side, const AdfTrackImage& image);
    void erase();
    bool readBackMatches(int cylinder, DiskSurface side, bool& aborted);

    ArduinoLink& link_;
    const bool hd_, verify_, usePrecomp_, eraseFirst_, indexAlignAsked_;
    const WriteCallback& callback_;
    const int sectors_;
    bool fluxErase_ = false;
    bool indexAlign_ = false;  // asked for, and the firmware can do it
    bool verifyErrors_ = false;
    std::vector<uint8_t> image_;  // the whole file's image
    // What the side should hold: the image is built from it and the read-back compared with it.
    std::vector<uint8_t> trackData_;
    std::vector<uint8_t> readBack_;
    SectorStore store_;
};

WriteDiskResult AdfWriteJob::run(const std::wstring& fileName) {
    if (!link_.isOpen()) return WriteDiskResult::CommunicationError;
    if (report(0, DiskSurface::Lower, CallbackOperation::PreparingInterface) == WriteResponse::Abort)
        return WriteDiskResult::Aborted;
    // A write-protected disk is refused here; the link's lastResult says so.
    if (link_.enableWriting(true) != LinkResult::Ok) return WriteDiskResult::CommunicationError;
    const FirmwareInfo& firmware = link_.firmwareInfo();
    fluxErase_ = firmwareHas(firmware, FirmwareGate::FluxErase);
    // Older firmware writes the whole image, lead-in and all, from wherever the disk is.
    indexAlign_ = indexAlignAsked_ && firmwareHas(firmware, FirmwareGate::IndexAlignedWrite);

    if (WriteDiskResult refused = readFile(fileName); refused != WriteDiskResult::Success) return refused;

    if (link_.setDiskDensity(hd_) != LinkResult::Ok) return WriteDiskResult::Aborted;
    // Older firmware cannot tell; only a missing disk stops the job.
    if (link_.checkForDisk() == LinkResult::NoDiskInDrive) return WriteDiskResult::CommunicationError;
    return writeTracks();
}

WriteDiskResult AdfWriteJob::readFile(const std::wstring& fileName) {
    const ImageFileProblem problem = readImageFile(fileName, image_);
    if (problem == ImageFileProblem::CannotOpen) return WriteDiskResult::FileOpenError;
    if (problem == ImageFileProblem::CannotRead) return WriteDiskResult::FileReadError;
    if (problem != ImageFileProblem::None) return WriteDiskResult::BadCompressedImage;
    // A plain file too large for any image was read one byte past that: the size rule refuses it.
    const std::span<const uint8_t> start(image_.data(), std::min<size_t>(image_.size(), 8));
    return checkAdfFile(uint64_t(image_.size()), start, hd_, link_.firmwareInfo());
}

WriteDiskResult AdfWriteJob::writeTracks() {
    const size_t trackBytes = size_t(sectors_) * SectorDataBytes;
    trackData_.assign(trackBytes, 0);
    readBack_.assign(geometryFor(hd_).trackBytes, 0);
    AdfTrackImage image(hd_);
    WriteDiskResult result = WriteDiskResult::Success;

    TrackWork work;
    // The image is taken strictly in order; its end ends the walk before the head moves.
    size_t at = 0;
    work.beforePositioning = [&](const TrackPlace& place) {
        const size_t got = std::min(trackBytes, image_.size() - at);
        std::copy_n(image_.begin() + long(at), got, trackData_.begin());
        at += got;
        if (got == trackBytes) return TrackStep::Next;
        if (got > 0 || place.trackNumber() == 0) {
            // The whole tracks are on the disk; an empty file, or one that stops inside a
            // track (a cut-off download), is still not a complete image.
            result = WriteDiskResult::IncompleteFile;
        }
        return TrackStep::Stop;
    };
    work.onTrack = [&](const TrackPlace& place) {
        if (report(place.cylinder, place.side, CallbackOperation::ReadingFile) == WriteResponse::Abort) {
            result = WriteDiskResult::Aborted;
            return TrackStep::Stop;
        }
        image.build(place.cylinder, place.side, trackData_);
        store_.clear();
        result = writeTrack(place.cylinder, place.side, image);
        return result == WriteDiskResult::Success ? TrackStep::Next : TrackStep::Stop;
    };
    // The head is positioned before every side, not once per cylinder.
    const WalkEnd end = walkTracks(link_, TrackSet::cylinders(HighestCylinder + 1), SeekEach::Side, work);
    if (end.reason == WalkEnd::Reason::SeekFailed || end.reason == WalkEnd::Reason::SideFailed)
        return WriteDiskResult::CommunicationError;
    if (result != WriteDiskResult::Success) return result;
    return verifyErrors_ ? WriteDiskResult::VerifyErrors : WriteDiskResult::Success;
}

// With eraseFirst_ the track is erased four times, the second pass by flux where the firmware can.
// Otherwise it is erased once, after a flux pass if the write is index-aligned and the firmware
// has it.
void AdfWriteJob::erase() {
    // Erase results do not matter: the write that follows reports any real trouble.
    if (eraseFirst_) {
        link_.eraseTrack();
        if (fluxErase_)
            eraseTrackFlux(link_);
        else
            link_.eraseTrack();
        link_.eraseTrack();
        link_.eraseTrack();
        return;
    }
    if (fluxErase_ && indexAlign_) eraseTrackFlux(link_);
    link_.eraseTrack();
}

// Success here means the side is done with, not that it verified: it also covers writes without
// verifying and sides the user skipped.
WriteDiskResult AdfWriteJob::writeTrack(int cylinder, DiskSurface side, const AdfTrackImage& image) {
    // The start and length of what is sent both depend on the alignment, so the two calls must get
    // the same flag.
    const std::span<const uint8_t> data(image.sendData(indexAlign_), image.sendLength(indexAlign_));
    const uint8_t align = indexAlign_ ? 1 : 0;
    const bool precomp = usePrecomp_ && cylinder >= PrecompFromCylinder;
    int attempt = 0;
    for (;;) {
        // Every attempt erases again, rewrites included.
        erase();
        const CallbackOperation writing =
            attempt == 0 ? CallbackOperation::WritingCylinder : CallbackOperation::RewritingCylinder;
        if (report(cylinder, side, writing) == WriteResponse::Abort) return WriteDiskResult::Aborted;

        LinkResult written = writeCurrentTrackPrecomp(link_, data, align, precomp);
        // Firmware without the precompensated write gets the plain one, and precomp is then
        // dropped.
        if (written == LinkResult::OldFirmware) written = writeCurrentTrack(link_, data, align);
        if (written == LinkResult::DiskWriteProtected) return WriteDiskResult::WriteProtected;
        if (written != LinkResult::Ok) return WriteDiskResult::CommunicationError;
        if (!verify_) return WriteDiskResult::Success;

        bool aborted = false;
        const bool matches = readBackMatches(cylinder, side, aborted);
        if (aborted) return WriteDiskResult::Aborted;
        if (matches) return WriteDiskResult::Success;
        // Counts 1 to 4 write again at once; the fifth failure falls through to the question.
        if (++attempt < AttemptsPerSeries) continue;

        // Without anyone to ask, the track is taken as it is.
        if (!callback_) return WriteDiskResult::Success;
        switch (report(cylinder, side, CallbackOperation::ReverifyingCylinder, true)) {
            case WriteResponse::Abort: return WriteDiskResult::Aborted;
            case WriteResponse::Skip: verifyErrors_ = true; return WriteDiskResult::Success;
            // Any other answer starts a new series of five, whose first write is reported as a
            // plain write again.
            default: attempt = 0; break;
        }
    }
}

// Works in two stages: it reads until every sector has been found with good checksums, then
// compares their data with the file's, since a good checksum alone does not prove that this write
// made it.
bool AdfWriteJob::readBackMatches(int cylinder, DiskSurface side, bool& aborted) {
    const size_t wanted = static_cast<size_t>(sectors_);
    if (report(cylinder, side, CallbackOperation::VerifyingCylinder) == WriteResponse::Abort) {
        aborted = true;
        return false;
    }
    // Good sectors from earlier attempts on this track still count.
    for (int read = 0; read < ReadsPerVerify && store_.good.size() < wanted; ++read) {
        // A failed read is not an error here; it only uses up one of the ten.
        if (readCurrentTrack(link_, readBack_, 0) == LinkResult::Ok)
            findSectors(readBack_, hd_, cylinder, side, store_, false);
        // Leaves before the report, so a side that is complete is not announced as being read
        // again.
        if (store_.good.size() >= wanted) break;
        if (report(cylinder, side, CallbackOperation::ReverifyingCylinder) == WriteResponse::Abort) {
            aborted = true;
            return false;
        }
    }
    // The store keeps what it has, and the next attempt needs only the rest.
    if (store_.good.size() < wanted) return false;

    for (int number = 0; number < sectors_; ++number) {
        const DecodedSector* found = nullptr;
        for (const DecodedSector& sector : store_.good)
            if (sector.sectorNumber() == number) found = &sector;
        if (!found || std::memcmp(found->data.data(), trackData_.data() + number * SectorDataBytes,
                                  SectorDataBytes) != 0) {
            // A full store has to be emptied here: the next attempt would otherwise skip its reads
            // and compare the same old sectors again.
            store_.good.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

WriteDiskResult DiskImager::adfToDisk(const std::wstring& fileName, bool hd, Verify verify, Precomp precomp,
                                      EraseFirst eraseFirst, IndexAlign indexAlign, const WriteCallback& callback) {
    AdfWriteJob job(link_, hd, verify, precomp, eraseFirst, indexAlign, callback);
    return job.run(fileName);
}

}  // namespace Tarvelin
