// The whole-disk walk on the wire: which seeks and side selections go out around the job's
// work, for each shape of track set, and where a failing drive or the work ends it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "imaging/TrackWalk.h"
#include "tests/transfer/TrackReadScriptedBoard.h"

namespace Tarvelin {
namespace {

using testing::ScriptedBoard;

// Seeks show as "=CC/mode", side selections as "L" and "U", a refused one with a "!" after it.
class WalkBoard {
public:
    // Hands board_ a callback into this object. board_ is declared last, so the mutex, the trace
    // and the failure settings exist before serve() can use them and outlive the board when the
    // object is destroyed.
    WalkBoard() : board_([this](ScriptedBoard& b, uint8_t c) { serve(b, c); }) {}

    std::wstring portName() const { return board_.portName(); }
    // The failure settings are plain fields outside mutex_, so set them before the port is opened,
    // as the walk test does.
    void failSeekTo(int cylinder) { failSeek_ = cylinder; }
    void failSideAt(int cylinder, char side) {
        failSideCylinder_ = cylinder;
        failSide_ = side;
    }
    // Called from serve() and from the test's own callbacks, so one string holds wire commands and
    // work in the order they happened. The lock keeps the two sides from mixing entries.
    void note(const std::string& entry) {
        std::lock_guard lock(mutex_);
        trace_ += (trace_.empty() ? "" : " ") + entry;
    }
    std::string trace() {
        std::lock_guard lock(mutex_);
        return trace_;
    }
    // Empties only the trace; the current cylinder and the failure settings stay.
    void clear() {
        std::lock_guard lock(mutex_);
        trace_.clear();
    }

private:
    // Answers one command. Only a seek has bytes after it: two digits and a flag, which must all
    // be read here or they would be taken for commands.
    void serve(ScriptedBoard& b, uint8_t command) {
        if (command == '=') {
            const int tens = b.readByte(), units = b.readByte(), flag = b.readByte();
            // The digits '8' and '1' give 81. The cylinder is stored even when the seek is
            // refused, and later side selections are judged by it.
            cylinder_ = (tens - '0') * 10 + (units - '0');
            const bool fails = cylinder_ == failSeek_;
            // A flag byte of 4 shows as "/0" and 5 as "/1". The entry is noted before the answer
            // goes out, so the host cannot go on and note its work ahead of the seek it waited
            // for.
            note("=" + std::string{char(tens), char(units)} + "/" + std::to_string(flag - 4) + (fails ? "!" : ""));
            b.send(fails ? "0" : "110");
        } else if (command == '[' || command == ']') {
            const char side = command == '[' ? 'U' : 'L';
            const bool fails = cylinder_ == failSideCylinder_ && side == failSide_;
            note(std::string{side} + (fails ? "!" : ""));
            b.send(fails ? "0" : "1");
        }
    }

    std::mutex mutex_;
    std::string trace_;
    int cylinder_ = 0;
    // Two decimal digits never give -1, so nothing is refused unless a test asks for it.
    int failSeek_ = -1;
    int failSideCylinder_ = -1;
    char failSide_ = 0;
    ScriptedBoard board_;
};

// The table fills these fields by position, so a new field or a changed order shifts the values in
// every row.
struct WalkCase {
    const char* name;
    TrackSet tracks;
    SeekEach seekEach;
    int failSeek = -1;       // cylinder whose seek is refused
    int failSide = -1;       // track number whose side selection is refused
    int stopBefore = -1;     // track number whose beforePositioning says Stop
    int stopOn = -1;         // track number whose work says Stop
    const char* trace;       // "bN" before positioning, "wN" the work, N the track number
    WalkEnd::Reason reason;
    // The last track worked on after a full walk, otherwise the track at which the walk ended.
    int endTrack;
    // Counts tracks whose work let the walk go on: when the work stops on track 1, only track 0
    // counts.
    int tracksDone;
};

using Reason = WalkEnd::Reason;

TEST(TrackWalk, VisitsTheSetInDiskOrderAndEndsWhereTheDriveOrTheWorkSays) {
    // A track number is cylinder times two plus one for the upper side, so tracks 3 to 6 run from
    // cylinder 1 upper to cylinder 3 lower.
    const WalkCase cases[] = {
        {"two cylinders, one seek each", TrackSet::cylinders(2), SeekEach::Cylinder, -1, -1, -1, -1,
         "=00/1 L w0 U w1 =01/1 L w2 U w3", Reason::Finished, 3, 4},
        {"two cylinders, a seek per side", TrackSet::cylinders(2), SeekEach::Side, -1, -1, -1, -1,
         "=00/1 L w0 =00/1 U w1 =01/1 L w2 =01/1 U w3", Reason::Finished, 3, 4},
        {"tracks 3 to 6 start and end mid-cylinder", TrackSet::trackNumbers(3, 6), SeekEach::Cylinder, -1, -1, -1,
         -1, "=01/1 U w3 =02/1 L w4 U w5 =03/1 L w6", Reason::Finished, 6, 4},
        {"upper heads only", TrackSet::cylindersAndHeads(80, 81, 1, 1), SeekEach::Side, -1, -1, -1, -1,
         "=80/1 U w161 =81/1 U w163", Reason::Finished, 163, 2},
        {"the file ends before the third track", TrackSet::cylinders(3), SeekEach::Side, -1, -1, 2, -1,
         "b0 =00/1 L w0 b1 =00/1 U w1 b2", Reason::Stopped, 2, 2},
        {"seek to cylinder 1 refused", TrackSet::cylinders(3), SeekEach::Cylinder, 1, -1, -1, -1,
         "=00/1 L w0 U w1 =01/1!", Reason::SeekFailed, 2, 2},
        {"upper side of cylinder 1 refused", TrackSet::cylinders(3), SeekEach::Cylinder, -1, 3, -1, -1,
         "=00/1 L w0 U w1 =01/1 L w2 U!", Reason::SideFailed, 3, 3},
        {"the work stops on track 1", TrackSet::cylinders(3), SeekEach::Cylinder, -1, -1, -1, 1,
         "=00/1 L w0 U w1", Reason::Stopped, 1, 1},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkBoard board;
        if (c.failSeek >= 0) board.failSeekTo(c.failSeek);
        // Track 3 becomes cylinder 1 (3 / 2), side 'U' (remainder 1).
        if (c.failSide >= 0) board.failSideAt(c.failSide / 2, c.failSide % 2 ? 'U' : 'L');
        ArduinoLink link;
        ASSERT_EQ(link.openPort(board.portName(), true), LinkResult::Ok);
        // Drops whatever opening the port left in the trace, so the comparison starts with the
        // walk.
        board.clear();

        TrackWork work;
        const bool withBefore = c.stopBefore >= 0;
        // The callback stays unset in the other rows, which shows that the walk accepts work
        // without it and keeps "b" entries out of their traces.
        if (withBefore)
            work.beforePositioning = [&](const TrackPlace& place) {
                board.note("b" + std::to_string(place.trackNumber()));
                return place.trackNumber() == c.stopBefore ? TrackStep::Stop : TrackStep::Next;
            };
        work.onTrack = [&](const TrackPlace& place) {
            board.note("w" + std::to_string(place.trackNumber()));
            return place.trackNumber() == c.stopOn ? TrackStep::Stop : TrackStep::Next;
        };
        const WalkEnd end = walkTracks(link, c.tracks, c.seekEach, work);
        EXPECT_EQ(board.trace(), c.trace);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(end.at.trackNumber(), c.endTrack);
        EXPECT_EQ(end.tracksDone, c.tracksDone);
    }
}

TEST(TrackWalk, SetsCountTheirTracks) {
    EXPECT_EQ(TrackSet::cylinders(80).count(), 160);
    EXPECT_EQ(TrackSet::cylinders(82).count(), 164);
    EXPECT_EQ(TrackSet::cylinders(0).count(), 0);
    // Both ends belong to the range: 3, 4, 5 and 6.
    EXPECT_EQ(TrackSet::trackNumbers(3, 6).count(), 4);
    EXPECT_EQ(TrackSet::trackNumbers(0, 0).count(), 1);
    EXPECT_EQ(TrackSet::cylindersAndHeads(0, 81, 0, 0).count(), 82);
    // Cylinder 1 lower is track 2, just before the range; its upper side is track 3, the first one
    // in it.
    EXPECT_FALSE(TrackSet::trackNumbers(3, 6).contains(1, 0));
    EXPECT_TRUE(TrackSet::trackNumbers(3, 6).contains(1, 1));
    EXPECT_FALSE(TrackSet::cylindersAndHeads(0, 81, 1, 1).contains(40, 0));
}

TEST(TrackWalk, ReseatMovesThirtyCylindersInwardsBelowFortyAndOutwardsFromIt) {
    WalkBoard board;
    ArduinoLink link;
    ASSERT_EQ(link.openPort(board.portName(), true), LinkResult::Ok);
    board.clear();
    // 39 and 40 sit on either side of the switch: 39 goes to 69 and back, 40 goes to 10 and back.
    // The way out uses mode 0 and the return mode 1, with no side selection.
    for (int cylinder : {0, 39, 40, 81}) reseatHead(link, cylinder);
    EXPECT_EQ(board.trace(), "=30/0 =00/1 =69/0 =39/1 =10/0 =40/1 =51/0 =81/1");
}

}  // namespace
}  // namespace Tarvelin
