#pragma once
// How a whole-disk job visits the tracks of a disk: cylinder by cylinder from the lowest, on
// each the lower side before the upper, the head positioned before the job's work on a track.
// The Amiga and SCP track number of a place is cylinder * 2 + head, head 0 the lower side.
#include <functional>

#include "base/DiskSurface.h"
#include "base/TrackGeometry.h"
#include "board/ArduinoLink.h"

namespace Tarvelin {

struct TrackPlace {
    int cylinder = 0;
    DiskSurface side = DiskSurface::Lower;

    int head() const { return headOf(side); }
    int trackNumber() const { return cylinder * 2 + head(); }
};

// The tracks a job visits: a range of cylinders, on each a range of heads, the whole cut to a
// range of track numbers (a flux image may start or end on an upper side).
class TrackSet {
public:
    // Cylinders 0 to count - 1, both sides.
    static TrackSet cylinders(int count);
    static TrackSet cylindersAndHeads(int firstCylinder, int lastCylinder, int firstHead, int lastHead);
    static TrackSet trackNumbers(int firstTrack, int lastTrack);

    bool contains(int cylinder, int head) const;
    int count() const;
    int firstCylinder() const { return firstCylinder_; }
    int lastCylinder() const { return lastCylinder_; }

private:
    int firstCylinder_ = 0, lastCylinder_ = -1;
    int firstHead_ = 0, lastHead_ = 1;
    int firstTrack_ = 0, lastTrack_ = 2 * HighestCylinder + 1;
};

// The readers seek once per cylinder; the writers seek again before each side.
enum class SeekEach { Cylinder, Side };

enum class TrackStep { Next, Stop };

struct TrackWork {
    // Runs before the head moves for the track; Stop ends the walk without touching the drive
    // (the ADF writer stops here when its file has no more whole tracks). May be empty.
    std::function<TrackStep(const TrackPlace&)> beforePositioning;
    // Runs with the head on the track, after the seek and the side selection.
    std::function<TrackStep(const TrackPlace&)> onTrack;
};

struct WalkEnd {
    enum class Reason {
        Finished,    // every track of the set was done
        Stopped,     // the work said Stop
        SeekFailed,  // selectTrack failed; the link's lastResult says why
        SideFailed,  // selectSurface failed
    };
    Reason reason = Reason::Finished;
    TrackPlace at;       // the track the walk ended on (the last one when Finished)
    int tracksDone = 0;  // tracks whose onTrack said Next
};

WalkEnd walkTracks(ArduinoLink& link, const TrackSet& tracks, SeekEach seekEach, const TrackWork& work);

// Moves the head 30 cylinders away (inwards below cylinder 40, outwards from it) and back with
// a settling seek, to reseat it for a track that will not read. Results do not matter: the
// next read shows whether the head is where it should be.
void reseatHead(ArduinoLink& link, int cylinder);

}  // namespace Tarvelin
