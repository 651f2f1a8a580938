// Reading a disk into an ADF file. The file is the sector data alone, track after track:
//
//   offset = ((cylinder * 2 + head) * sectorsPerTrack + sector) * 512     head 0 = lower side
//   DD: 11 sectors, 5632 bytes a track (80 cylinders 901120, 82 cylinders 923648 bytes)
//   HD: 22 sectors, 11264 bytes a track (80 cylinders 1802240, 82 cylinders 1847296 bytes)
//
// Each track side is read until all its sectors have a good data checksum; the callback sees
// every attempt and decides when to accept bad copies (Skip) or give up (Abort).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "imaging/DiskImager.h"
#include "imaging/SectorCodec.h"
#include "base/WideText.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {

namespace {

constexpr int MaxCylinders = 82;
constexpr int ReseatEvery = 6;      // the 6th, 12th ... read of a track moves the head first
constexpr int ReseatDistance = 30;  // cylinders away and back
constexpr int ReseatBelow = 40;     // below this cylinder the head moves inwards, else outwards
// Without a callback nobody can answer for a track that will not read: do what the console's
// user is asked to decide after this many retries, and accept what was read (twice, so that
// sectors never found are zero-filled).
constexpr int UnattendedRetryLimit = 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

}  // namespace

ReadDiskResult DiskImager::diskToADF(const std::wstring& fileName, bool hd, int cylinders,
                                     const ReadCallback& callback) {
    if (!link_.isOpen()) return ReadDiskResult::CommunicationError;
    if (callback && callback(0, DiskSurface::Lower, 0, 0, 0, 0, CallbackOperation::PreparingInterface) ==
                        WriteResponse::Abort)
        return ReadDiskResult::Aborted;
    if (cylinders > MaxCylinders) return ReadDiskResult::CommunicationError;

    File file(std::fopen(toUtf8(fileName).c_str(), "wb"));
    if (!file) return ReadDiskResult::FileCreateError;
    if (link_.setDiskDensity(hd) != LinkResult::Ok) return ReadDiskResult::Aborted;

    const TrackGeometry& geometry = geometryFor(hd);
    const int sectorsPerTrack = geometry.sectorsPerTrack;
    const size_t trackBytes = geometry.trackBytes;
    std::vector<uint8_t> track(trackBytes);
    SectorStore store;
    bool partial = false;

    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        if (link_.selectTrack(cylinder, 1) != LinkResult::Ok) return ReadDiskResult::PartialSuccess;
        for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper}) {
            if (link_.selectSurface(side) != LinkResult::Ok) return ReadDiskResult::PartialSuccess;
            store.clear();
            int retry = 0;
            bool ignoreMode = false;
            bool skippedBefore = false;

            while (int(store.good.size()) < sectorsPerTrack) {
                WriteResponse answer = WriteResponse::Continue;
                if (callback) {
                    int bad = store.badCount(sectorsPerTrack);
                    if (retry % ReseatEvery == ReseatEvery - 1) {
                        link_.selectTrack(cylinder < ReseatBelow ? cylinder + ReseatDistance
                                                                 : cylinder - ReseatDistance,
                                          0);
                        link_.selectTrack(cylinder, 1);
                    }
                    answer = callback(cylinder, side, retry, int(store.good.size()), bad, sectorsPerTrack,
                                      retry == 0 ? CallbackOperation::ReadingCylinder
                                                 : CallbackOperation::RereadingCylinder);
                } else if (retry > UnattendedRetryLimit) {
                    answer = WriteResponse::Skip;
                }

                switch (answer) {
                    case WriteResponse::Abort: return ReadDiskResult::Aborted;
                    case WriteResponse::Skip:
                        if (skippedBefore) {
                            // A sector never found at all is written as zeros: the track is
                            // incomplete, so the disk is too.
                            size_t before = store.good.size();
                            fillMissingSectors(store, sectorsPerTrack);
                            if (store.good.size() != before) partial = true;
                        }
                        skippedBefore = true;
                        ignoreMode = true;
                        retry = 0;
                        break;
                    case WriteResponse::Retry: retry = 0; break;
                    case WriteResponse::Continue: break;
                }

                if (readCurrentTrack(link_, track, 0) != LinkResult::Ok)
                    return ReadDiskResult::CommunicationError;
                findSectors(track.data(), hd, cylinder, side, store, ignoreMode);
                ++retry;
                if (ignoreMode && acceptBadCopies(store, sectorsPerTrack)) partial = true;
            }

            std::sort(store.good.begin(), store.good.end(), [](const DecodedSector& a, const DecodedSector& b) {
                return a.sectorNumber() < b.sectorNumber();
            });
            for (int n = 0; n < sectorsPerTrack; ++n) {
                const auto& data = store.good[size_t(n)].data;
                if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size())
                    return ReadDiskResult::FileWriteError;
            }
        }
    }

    // Data still buffered is only on disk once the close succeeds.
    if (std::fclose(file.release()) != 0) return ReadDiskResult::FileWriteError;
    return partial ? ReadDiskResult::PartialSuccess : ReadDiskResult::Success;
}

}  // namespace Tarvelin
