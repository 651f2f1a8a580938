// Writing an ADF file to the disk, track side by track side, with optional read-back.
#include <cstring>
#include <fstream>
#include <vector>

#include "imaging/AdfTrackImage.h"
#include "imaging/DiskImager.h"
#include "imaging/SectorCodec.h"
#include "base/WideText.h"
#include "transfer/TrackRead.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr std::streamsize LargestDdAdfBytes = 923648;  // 82 cylinders of 11 sectors
constexpr int LastCylinder = 81;
constexpr int PrecompFromCylinder = 40;
constexpr int AttemptsPerSeries = 5;
constexpr int ReadsPerVerify = 10;
constexpr char ExtendedAdfMagic[8] = {'U', 'A', 'E', '-', '-', 'A', 'D', 'F'};

class AdfWriteJob {
public:
    AdfWriteJob(ArduinoLink& link, bool hd, bool verify, bool usePrecomp, bool eraseFirst, bool indexAlign,
                const WriteCallback& callback)
        : link_(link),
          hd_(hd),
          verify_(verify),
          usePrecomp_(usePrecomp),
          eraseFirst_(eraseFirst),
          indexAlign_(indexAlign),
          callback_(callback),
          sectors_(geometryFor(hd).sectorsPerTrack) {}

    WriteDiskResult run(const std::wstring& fileName);

private:
    WriteResponse report(int cylinder, DiskSurface side, CallbackOperation operation, bool verifyError = false) {
        return callback_ ? callback_(cylinder, side, verifyError, operation) : WriteResponse::Continue;
    }
    WriteDiskResult checkFile(std::ifstream& file);
    WriteDiskResult writeTracks(std::ifstream& file);
    WriteDiskResult writeTrack(int cylinder, DiskSurface side, const AdfTrackImage& image);
    void erase();
    bool readBackMatches(int cylinder, DiskSurface side, bool& aborted);

    ArduinoLink& link_;
    const bool hd_, verify_, usePrecomp_, eraseFirst_, indexAlign_;
    const WriteCallback& callback_;
    const int sectors_;
    bool fluxErase_ = false;
    bool verifyErrors_ = false;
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
    fluxErase_ = firmwareHas(link_.firmwareInfo(), FirmwareGate::FluxErase);

    std::ifstream file(toUtf8(fileName), std::ios::binary);
    if (!file) return WriteDiskResult::FileOpenError;
    if (WriteDiskResult refused = checkFile(file); refused != WriteDiskResult::Success) return refused;

    if (link_.setDiskDensity(hd_) != LinkResult::Ok) return WriteDiskResult::Aborted;
    // Older firmware cannot tell; only a missing disk stops the job.
    if (link_.checkForDisk() == LinkResult::NoDiskInDrive) return WriteDiskResult::CommunicationError;
    return writeTracks(file);
}

WriteDiskResult AdfWriteJob::checkFile(std::ifstream& file) {
    file.seekg(0, std::ios::end);
    const std::streamsize size = file.tellg();
    if (size < 0) return WriteDiskResult::FileOpenError;
    file.seekg(0, std::ios::beg);
    char magic[sizeof ExtendedAdfMagic] = {};
    file.read(magic, sizeof magic);
    if (file.gcount() == sizeof magic && std::memcmp(magic, ExtendedAdfMagic, sizeof magic) == 0)
        return WriteDiskResult::ExtendedADF;

    if (hd_ && size <= LargestDdAdfBytes) return WriteDiskResult::DensityMismatch;
    // Firmware before 1.9 cannot report the disk's density, so an HD-sized file needs a newer one.
    if (!hd_ && size > LargestDdAdfBytes)
        return firmwareHas(link_.firmwareInfo(), FirmwareGate::SpeedAndDensity) ? WriteDiskResult::DensityMismatch
                                                  : WriteDiskResult::FirmwareTooOld;
    file.clear();
    file.seekg(0, std::ios::beg);
    return WriteDiskResult::Success;
}

WriteDiskResult AdfWriteJob::writeTracks(std::ifstream& file) {
    const std::streamsize trackBytes = static_cast<std::streamsize>(sectors_ * SectorDataBytes);
    trackData_.assign(static_cast<size_t>(trackBytes), 0);
    readBack_.assign(geometryFor(hd_).trackBytes, 0);
    AdfTrackImage image(hd_);

    for (int cylinder = 0; cylinder <= LastCylinder; ++cylinder) {
        for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper}) {
            file.read(reinterpret_cast<char*>(trackData_.data()), trackBytes);
            const std::streamsize got = file.gcount();
            if (got < trackBytes) {
                if (file.bad()) return WriteDiskResult::FileReadError;
                // The whole tracks are on the disk; an empty file, or one that stops inside a
                // track (a cut-off download), is still not a complete image.
                const bool empty = got == 0 && cylinder == 0 && side == DiskSurface::Lower;
                if (got > 0 || empty) return WriteDiskResult::IncompleteFile;
                return verifyErrors_ ? WriteDiskResult::VerifyErrors : WriteDiskResult::Success;
            }
            if (link_.selectTrack(cylinder, 1) != LinkResult::Ok || link_.selectSurface(side) != LinkResult::Ok)
                return WriteDiskResult::CommunicationError;
            if (report(cylinder, side, CallbackOperation::ReadingFile) == WriteResponse::Abort)
                return WriteDiskResult::Aborted;
            image.build(cylinder, side, trackData_.data());
            store_.clear();
            if (WriteDiskResult result = writeTrack(cylinder, side, image); result != WriteDiskResult::Success)
                return result;
        }
    }
    return verifyErrors_ ? WriteDiskResult::VerifyErrors : WriteDiskResult::Success;
}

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

WriteDiskResult AdfWriteJob::writeTrack(int cylinder, DiskSurface side, const AdfTrackImage& image) {
    const uint8_t* data = image.sendData(indexAlign_);
    const size_t length = image.sendLength(indexAlign_);
    const uint8_t align = indexAlign_ ? 1 : 0;
    const bool precomp = usePrecomp_ && cylinder >= PrecompFromCylinder;
    int attempt = 0;
    for (;;) {
        erase();
        const CallbackOperation writing =
            attempt == 0 ? CallbackOperation::WritingCylinder : CallbackOperation::RewritingCylinder;
        if (report(cylinder, side, writing) == WriteResponse::Abort) return WriteDiskResult::Aborted;

        LinkResult written = writeCurrentTrackPrecomp(link_, std::span(data, length), align, precomp);
        if (written == LinkResult::OldFirmware) written = writeCurrentTrack(link_, std::span(data, length), align);
        if (written == LinkResult::DiskWriteProtected) return WriteDiskResult::WriteProtected;
        if (written != LinkResult::Ok) return WriteDiskResult::CommunicationError;
        if (!verify_) return WriteDiskResult::Success;

        bool aborted = false;
        const bool matches = readBackMatches(cylinder, side, aborted);
        if (aborted) return WriteDiskResult::Aborted;
        if (matches) return WriteDiskResult::Success;
        if (++attempt < AttemptsPerSeries) continue;

        // Without anyone to ask, the track is taken as it is.
        if (!callback_) return WriteDiskResult::Success;
        switch (report(cylinder, side, CallbackOperation::ReverifyingCylinder, true)) {
            case WriteResponse::Abort: return WriteDiskResult::Aborted;
            case WriteResponse::Skip: verifyErrors_ = true; return WriteDiskResult::Success;
            default: attempt = 0; break;
        }
    }
}

bool AdfWriteJob::readBackMatches(int cylinder, DiskSurface side, bool& aborted) {
    const size_t wanted = static_cast<size_t>(sectors_);
    if (report(cylinder, side, CallbackOperation::VerifyingCylinder) == WriteResponse::Abort) {
        aborted = true;
        return false;
    }
    // Good sectors from earlier attempts on this track still count.
    for (int read = 0; read < ReadsPerVerify && store_.good.size() < wanted; ++read) {
        if (readCurrentTrack(link_, readBack_, 0) == LinkResult::Ok)
            findSectors(readBack_.data(), hd_, cylinder, side, store_, false);
        if (store_.good.size() >= wanted) break;
        if (report(cylinder, side, CallbackOperation::ReverifyingCylinder) == WriteResponse::Abort) {
            aborted = true;
            return false;
        }
    }
    if (store_.good.size() < wanted) return false;

    for (int number = 0; number < sectors_; ++number) {
        const DecodedSector* found = nullptr;
        for (const DecodedSector& sector : store_.good)
            if (sector.sectorNumber() == number) found = &sector;
        if (!found || std::memcmp(found->data.data(), trackData_.data() + number * SectorDataBytes,
                                  SectorDataBytes) != 0) {
            store_.good.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

WriteDiskResult DiskImager::adfToDisk(const std::wstring& fileName, bool hd, bool verify, bool usePrecomp,
                                      bool eraseFirst, bool indexAlign, const WriteCallback& callback) {
    AdfWriteJob job(link_, hd, verify, usePrecomp, eraseFirst, indexAlign, callback);
    return job.run(fileName);
}

}  // namespace Tarvelin
