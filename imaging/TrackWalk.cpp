/*
 * Takes the drive head over a chosen set of tracks and lets a job do its work on each. walkTracks
 * asks the TrackSet about both sides of each cylinder in its range, then positions the head
 * between the job's two callbacks. The first Stop or failed link call ends the walk, and the
 * WalkEnd says where and why.
 */
#include "imaging/TrackWalk.h"

namespace Tarvelin {
namespace {

constexpr int ReseatDistance = 30;  // cylinders away and back
constexpr int ReseatBelow = 40;     // below this cylinder the head moves inwards, else outwards
constexpr int QuickSeek = 0;        // seek modes: 0 does not wait for the head to settle
constexpr int SettledSeek = 1;

}  // namespace

// A count of 0 gives the range 0 to -1, which is an empty set.
TrackSet TrackSet::cylinders(int count) { return cylindersAndHeads(0, count - 1, 0, 1); }

TrackSet TrackSet::cylindersAndHeads(int firstCylinder, int lastCylinder, int firstHead, int lastHead) {
    TrackSet set;
    set.firstCylinder_ = firstCylinder;
    set.lastCylinder_ = lastCylinder;
    set.firstHead_ = firstHead;
    set.lastHead_ = lastHead;
    return set;
}

TrackSet TrackSet::trackNumbers(int firstTrack, int lastTrack) {
    // Both heads stay in range because the track limits trim the ends: tracks 3 to 6 give
    // cylinders 1 to 3, and contains then refuses tracks 2 and 7.
    TrackSet set = cylindersAndHeads(firstTrack / 2, lastTrack / 2, 0, 1);
    set.firstTrack_ = firstTrack;
    set.lastTrack_ = lastTrack;
    return set;
}

bool TrackSet::contains(int cylinder, int head) const {
    const int track = cylinder * 2 + head;
    return cylinder >= firstCylinder_ && cylinder <= lastCylinder_ && head >= firstHead_ && head <= lastHead_ &&
           track >= firstTrack_ && track <= lastTrack_;
}

int TrackSet::count() const {
    int count = 0;
    for (int cylinder = firstCylinder_; cylinder <= lastCylinder_; ++cylinder)
        for (int head = 0; head < DiskHeads; ++head) count += contains(cylinder, head);
    return count;
}

WalkEnd walkTracks(ArduinoLink& link, const TrackSet& tracks, SeekEach seekEach, const TrackWork& work) {
    WalkEnd end;
    auto endWith = [&](WalkEnd::Reason reason) {
        end.reason = reason;
        return end;
    };
    for (int cylinder = tracks.firstCylinder(); cylinder <= tracks.lastCylinder(); ++cylinder) {
        // Reset for each cylinder and set only after a seek, so a cylinder whose lower side is
        // outside the set still gets its seek on the upper side.
        bool onCylinder = false;
        for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper}) {
            const TrackPlace place{cylinder, side};
            if (!tracks.contains(cylinder, place.head())) continue;
            // Set before anything can fail, so a walk that ends early reports the place it was
            // working on.
            end.at = place;
            if (work.beforePositioning && work.beforePositioning(place) == TrackStep::Stop)
                return endWith(WalkEnd::Reason::Stopped);
            if (seekEach == SeekEach::Side || !onCylinder) {
                if (link.selectTrack(cylinder, SettledSeek) != LinkResult::Ok)
                    return endWith(WalkEnd::Reason::SeekFailed);
                onCylinder = true;
            }
            if (link.selectSurface(side) != LinkResult::Ok) return endWith(WalkEnd::Reason::SideFailed);
            if (work.onTrack && work.onTrack(place) == TrackStep::Stop) return endWith(WalkEnd::Reason::Stopped);
            ++end.tracksDone;
        }
    }
    return endWith(WalkEnd::Reason::Finished);
}

void reseatHead(ArduinoLink& link, int cylinder) {
    // The split at 40 keeps the target on the disk side of cylinder 0: 39 goes to 69, 40 goes to
    // 10. This seek need not settle, since nothing is read there.
    link.selectTrack(cylinder < ReseatBelow ? cylinder + ReseatDistance : cylinder - ReseatDistance, QuickSeek);
    link.selectTrack(cylinder, SettledSeek);
}

}  // namespace Tarvelin
