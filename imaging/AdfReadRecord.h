#pragma once
// What a disk read into an ADF file keeps beside the file: the state of every sector it wrote,
// and, for a second read of the same disk, the sectors an earlier read got right. Those go
// into each track's store before its first read, so the finder passes over them and a track
// they complete is not read at all; the result is at least as good as either read.
#include <cstdint>
#include <vector>

#include "base/BadSectorFiller.h"
#include "codec/SectorCodec.h"
#include "codec/SectorMap.h"
#include "imaging/TrackWalk.h"

namespace Tarvelin {

// An earlier read: its ADF bytes and what became of each of its sectors.
struct EarlierRead {
    std::vector<uint8_t> image;
    SectorMap map;
};

class AdfReadRecord {
public:
    // earlier, when given, must be of the same density and outlive the record.
    AdfReadRecord(bool hd, int cylinders, const EarlierRead* earlier = nullptr);

    // With the track's store just emptied, before its first read.
    void beginTrack(const TrackPlace& place, SectorStore& store) const;
    // With the track complete and sorted, before it is written: records each sector's state
    // and the reads it took. A sector this read left missing that the earlier one kept with
    // a bad checksum gets that copy back. fromFlux: the sectors (one bit each) decoded from
    // the track's flux.
    void endTrack(const TrackPlace& place, std::vector<DecodedSector>& sectors, int reads, uint32_t fromFlux = 0);

    // A track whose sectors were decoded from a flux capture instead.
    void recordTrack(const TrackPlace& place, const TrackRecord& record);

    // Before each attempt at a track is reported: its sectors as the reads so far left them
    // (good, bad copies only, not found yet), so that a front end asking about the track can
    // show which sectors fail. Nothing of it reaches the map, which holds only what the image
    // holds; endTrack ends it.
    void noteReads(const TrackPlace& place, const SectorStore& store);
    struct TrackUnderWay {
        int track = -1;      // cylinder * 2 + head; -1 between tracks
        TrackRecord record;  // done is false
    };
    const TrackUnderWay& trackUnderWay() const { return underWay_; }

    const SectorMap& map() const { return map_; }
    // Sectors never found are zeros unless the filler is asked for.
    void setMissingFill(MissingFill fill) { fill_ = fill; }

private:
    bool covers(const TrackPlace& place) const { return place.trackNumber() < map_.trackCount(); }
    const uint8_t* earlierData(int track, int sector) const;

    SectorMap map_;
    TrackUnderWay underWay_;
    const EarlierRead* earlier_;
    MissingFill fill_ = MissingFill::Zeros;
};

// A good, bad or zero-filled entry of a track's good list, as the ADF reader leaves it.
SectorState stateOf(const DecodedSector& sector);

}  // namespace Tarvelin
