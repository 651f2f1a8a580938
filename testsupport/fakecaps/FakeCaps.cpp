// A fake CAPS image library: the published CAPS* entry points over test descriptions.
// Declared here from the published interface on its own, not from the system's headers, so
// that a wrong declaration on either side shows up in the tests.
//
// Records, 1-byte packing (pointers unaligned), offsets on 64-bit:
//   image info 72 bytes:  type 0, release 4, revision 8, cylinders 12..16, heads 20..24,
//                         creation time 28 (7 x u32), platforms 56 (4 x u32)
//   track info type 1:    type 0, cylinder 4, head 8, sector count 12, sector size 16,
//                         track buffer 20 (u8*), length 28, timing length 32,
//                         timing buffer 36 (u32*), overlap 44 (s32)          = 48 bytes
//   track info type 2:    type 1 + start bit 48, weak seed 52, weak count 56 = 60 bytes
//   data info 12 bytes:   type 0, start 4, size 8
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FakeCapsControl.h"
#include "sim/AmigaTrack.h"

extern "C" {
#pragma pack(push, 1)
// The fields are all 4 bytes wide: 7 + 7 + 4 of them make the 72 bytes. CAPSGetImageInfo fills in
// the type, the ranges and the first platform; the rest stays 0.
struct CapsImageInfo {
    uint32_t type, release, revision, mincylinder, maxcylinder, minhead, maxhead;
    uint32_t crdt[7];
    uint32_t platform[4];
};
// The caller sets type to 2 before CAPSLockTrack, which overwrites it with the track's own type.
// Both buffers belong to the library and must not be freed by the caller. Packing puts trackbuf at
// offset 20, which is no multiple of 8.
struct CapsTrackInfoT2 {
    uint32_t type, cylinder, head, sectorcnt, sectorsize;
    uint8_t* trackbuf;
    uint32_t tracklen, timelen;
    uint32_t* timebuf;
    int32_t overlap;
    uint32_t startbit, wseed, weakcnt;
};
// CAPSGetInfo fills one of these for each weak area asked for, with start and size just as the
// description's "weak" line gave them.
struct CapsDataInfo {
    uint32_t type, start, size;
};
// Answered with zeros throughout, whatever the track.
struct CapsRevolutionInfo {
    int32_t next, last, real, max;
};
#pragma pack(pop)
}

static_assert(sizeof(CapsImageInfo) == 72);
// The documented offsets hold for 8-byte pointers only. With 4-byte pointers the record shrinks to
// 52 bytes and startbit moves to 40, so these two checks pass unconditionally there.
static_assert(sizeof(void*) != 8 || sizeof(CapsTrackInfoT2) == 60);
static_assert(sizeof(void*) != 8 || offsetof(CapsTrackInfoT2, startbit) == 48);
static_assert(sizeof(CapsDataInfo) == 12);

namespace {

// These are the codes the fake chooses by itself. A test can have any other number answered,
// through a "fail" line or FakeCaps_ForceResult.
constexpr int32_t imgeOk = 0;
constexpr int32_t imgeGeneric = 2;
constexpr int32_t imgeOutOfRange = 3;
constexpr int32_t imgeOpen = 5;
constexpr int32_t imgeType = 6;
constexpr int32_t imgeIncompatible = 14;
constexpr int32_t imgeUnsupportedType = 15;

// Timing is handed out only when the caller sets this flag; without it even a track with timing
// entries is reported as ctitAuto.
constexpr uint32_t DI_LOCK_DENVAR = 0x0004;
// CAPSLockTrack insists on this flag and counts a call without it as a misuse.
constexpr uint32_t DI_LOCK_TYPE = 0x0200;
// This flag and the next choose the unit of the overlap and of the track length: bits when set,
// bytes when not.
constexpr uint32_t DI_LOCK_OVLBIT = 0x0800;
constexpr uint32_t DI_LOCK_TRKBIT = 0x1000;
constexpr uint32_t ctitAuto = 2;
constexpr uint32_t ctitVar = 3;
// Joined to the type by OR, so a caller has to mask it off before comparing: a track with timing
// and weak areas answers 0x80000003.
constexpr uint32_t CTIT_FLAG_FLAKEY = 0x80000000u;
constexpr uint32_t cgiitSector = 1;
constexpr uint32_t cgiitWeak = 2;
constexpr uint32_t cgiitRevolution = 3;
constexpr uint32_t cditWeak = 1;
// 5632 bytes, so an image of 901120 bytes holds 160 whole tracks.
constexpr size_t AdfTrackBytes = 11 * 512;

// One track as described. hasBuffer is kept apart from bits so that a track can have a length and
// still answer a null buffer; lengthBits need not match the number of bytes in bits.
struct TrackDesc {
    bool hasBuffer = false;
    std::vector<uint8_t> bits;
    uint32_t lengthBits = 0;
    int32_t overlap = 0;
    uint32_t sectorCount = 0;
    std::vector<uint32_t> timing;
    std::vector<std::pair<uint32_t, uint32_t>> weak;
};

// A failure limited to the places it names. An unset cylinder, head or index matches every call,
// so a line with only a name and a code fails that call everywhere.
struct FailDesc {
    std::string call;
    int32_t code = 0;
    std::optional<uint32_t> cylinder, head, index;
};

// The range holds the lowest and highest cylinder, then the lowest and highest head, both ends
// included. Left at zeros it covers cylinder 0, head 0 alone.
struct Description {
    uint32_t range[4] = {0, 0, 0, 0};
    std::map<std::pair<uint32_t, uint32_t>, TrackDesc> tracks;
    std::vector<FailDesc> failures;
};

// What a lock hands out: the library's own copy, valid until the track is unlocked.
struct LockedTrack {
    std::vector<uint8_t> bits;
    std::vector<uint32_t> timing;  // with the extra 0 after the last entry
};

// The id given to callers is the position in State::images. A slot goes from inUse to locked, when
// desc is filled, and then to loaded. The entries of locks own the buffers that callers hold
// pointers into.
struct Image {
    bool inUse = false;
    bool locked = false;
    bool loaded = false;
    Description desc;
    std::map<std::pair<uint32_t, uint32_t>, LockedTrack> locks;
};

// Everything the library remembers, shared by all threads and touched only while lock is held.
// CAPSExit drops the images but keeps forced, counts, log and misuses; those last until
// FakeCaps_Reset.
struct State {
    std::mutex lock;
    bool initialised = false;
    std::vector<Image> images;
    std::map<std::string, int32_t> forced;
    // Counts calls that were made, including those answered with a forced result.
    std::map<std::string, unsigned> counts;
    std::string log;
    unsigned misuses = 0;
};

// Built at the first call, which the language makes once only even when several threads arrive
// together.
State& state() {
    static State s;
    return s;
}

// Two digits make a byte, in either case: "4aF0" gives 0x4A, 0xF0. An odd number of digits or any
// other character fails; an empty text succeeds with no bytes.
bool parseHex(const std::string& text, std::vector<uint8_t>& out) {
    if (text.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

// The whole of a regular file; nothing for a directory, a device or a pipe (which would wait
// for a writer), and no exception may leave the library.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::error_code ec;
    // The form taking an error code answers false for a missing path where the other form would
    // throw.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), {});
    } catch (...) {
        return std::nullopt;
    }
}

// Encodes the sectors of a plain disk image into tracks for the range read so far, so a "range"
// line has to stand before the "adf" line. Tracks described earlier at the same places are
// replaced.
bool addAdfTracks(Description& d, int32_t overlap, const std::string& path) {
    const std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) return false;
    const std::vector<uint8_t> adf(bytes->begin(), bytes->end());
    for (uint32_t c = d.range[0]; c <= d.range[1]; ++c) {
        for (uint32_t h = d.range[2]; h <= d.range[3]; ++h) {
            // Tracks lie in the file by cylinder, then head: cylinder 1, head 1 is number 3 and
            // starts at byte 16896.
            const size_t number = size_t(c) * 2 + h;
            // A track the file does not hold in full gets no description, and a later lock finds
            // it without a buffer.
            if ((number + 1) * AdfTrackBytes > adf.size()) continue;
            TrackDesc& t = d.tracks[{c, h}];
            t = TrackDesc{};
            t.hasBuffer = true;
            t.bits = sim::buildAmigaTrackMfm(int(number), false, adf.data() + number * AdfTrackBytes);
            t.lengthBits = uint32_t(t.bits.size() * 8);
            t.overlap = overlap;
            t.sectorCount = 11;
        }
    }
    return true;
}

// Reads the description line by line; one unknown word or bad number rejects the whole text.
// "bits", "timing" and "weak" belong to the last "track" line and are rejected before the first
// one.
bool parseDescription(const std::string& text, Description& d) {
    std::istringstream in(text);
    std::string line;
    // The line is compared exactly, so a carriage return at its end is enough to refuse the text.
    if (!std::getline(in, line) || line != "fakecaps 1") return false;
    TrackDesc* track = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "range") {
            if (!(words >> d.range[0] >> d.range[1] >> d.range[2] >> d.range[3])) return false;
        } else if (word == "adf") {
            int32_t overlap;
            std::string path;
            if (!(words >> overlap)) return false;
            // Takes the rest of the line, so the path may contain spaces.
            std::getline(words >> std::ws, path);
            if (!addAdfTracks(d, overlap, path)) return false;
        } else if (word == "track") {
            uint32_t c, h;
            TrackDesc t;
            if (!(words >> c >> h >> t.lengthBits >> t.overlap)) return false;
            // Map entries do not move when others are added, so the pointer stays good while later
            // lines are read. Describing the same track again starts it afresh.
            track = &(d.tracks[{c, h}] = t);
        } else if (word == "bits" && track) {
            std::string hex;
            words >> hex;
            if (!parseHex(hex, track->bits)) return false;
            // Set even when no digits follow: the track then has a buffer of zeros, sized by its
            // length.
            track->hasBuffer = true;
        } else if (word == "timing" && track) {
            for (uint32_t v; words >> v;) track->timing.push_back(v);
        } else if (word == "weak" && track) {
            uint32_t start, size;
            if (!(words >> start >> size)) return false;
            track->weak.emplace_back(start, size);
        } else if (word == "fail") {
            FailDesc f;
            if (!(words >> f.call >> f.code)) return false;
            // The three places are optional from the right. After a failed read the stream stays
            // failed, so a head is read only behind a cylinder and an index only behind a head.
            uint32_t v;
            if (words >> v) f.cylinder = v;
            if (words >> v) f.head = v;
            if (words >> v) f.index = v;
            d.failures.push_back(f);
        } else {
            return false;
        }
    }
    return true;
}

// Answers the code of the first matching line, so a narrow failure must stand before a general one
// to be seen. A line that names a cylinder does not match a call that passes none, such as
// CAPSLockImage.
std::optional<int32_t> describedFailure(const Description& d, const char* call, std::optional<uint32_t> cylinder = {},
                                        std::optional<uint32_t> head = {}, std::optional<uint32_t> index = {}) {
    for (const FailDesc& f : d.failures) {
        if (f.call != call) continue;
        if (f.cylinder && f.cylinder != cylinder) continue;
        if (f.head && f.head != head) continue;
        if (f.index && f.index != index) continue;
        return f.code;
    }
    return std::nullopt;
}

// Every entry point starts here: counts and logs the call, answers a forced result.
class Call {
public:
    // The lock is taken before the body runs and held until the entry point returns. It is not
    // recursive: an entry point must not call another one, or a FakeCaps_ function, while its Call
    // exists.
    Call(const char* name, const std::string& args) : s_(state()), guard_(s_.lock), name_(name) {
        ++s_.counts[name];
        s_.log += name;
        if (!args.empty()) s_.log += ' ' + args;
        s_.log += '\n';
    }
    State& s() { return s_; }
    // Each entry point returns this before doing its work, so a forced 0 reports success without
    // changing anything.
    std::optional<int32_t> forced() const {
        auto it = s_.forced.find(name_);
        return it == s_.forced.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    // Adds a "! reason" line below the call's own line in the log, and passes the answer through
    // so that callers can return it directly.
    int32_t misuse(const char* why, int32_t answer) {
        ++s_.misuses;
        s_.log += std::string("! ") + why + '\n';
        return answer;
    }
    // The image of id, or null (a misuse) when id is unknown or the library is not started.
    Image* image(int32_t id) {
        if (!s_.initialised) {
            misuse("library not initialised", 0);
            return nullptr;
        }
        if (id < 0 || size_t(id) >= s_.images.size() || !s_.images[size_t(id)].inUse) {
            misuse("unknown image id", 0);
            return nullptr;
        }
        return &s_.images[size_t(id)];
    }

private:
    State& s_;
    std::lock_guard<std::mutex> guard_;
    const char* name_;
};

// An empty part still gets its space when something stands before it: locking image 0 without a
// file name logs "0 " behind the name.
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::string hexFlags(uint32_t flags) {
    std::ostringstream out;
    out << "0x" << std::hex << flags;
    return out.str();
}

// Shared by both ways of locking. The description is parsed into a local first, so a failure
// leaves the image with what it had. "fail" lines name CAPSLockImage here even when the text came
// from memory.
int32_t lockDescription(Image* img, const std::optional<std::string>& text) {
    if (!img) return imgeOutOfRange;
    if (!text) return imgeOpen;
    Description d;
    if (!parseDescription(*text, d)) return imgeType;
    if (auto f = describedFailure(d, "CAPSLockImage")) return *f;
    img->desc = std::move(d);
    img->locked = true;
    img->loaded = false;
    // Locking an image again frees the track buffers of the earlier lock, so pointers into them
    // are dead from here on.
    img->locks.clear();
    return imgeOk;
}

// inUse stays set: the id remains the caller's and can be locked again until CAPSRemImage gives it
// up.
void releaseImage(Image& img) {
    img.locks.clear();
    img.locked = false;
    img.loaded = false;
    img.desc = Description{};
}

}  // namespace

extern "C" {

#ifndef FAKE_CAPS_PARTIAL
// Left out, like CAPSGetInfo, when FAKE_CAPS_PARTIAL is defined. A second call keeps the images
// already added.
int32_t CAPSInit() {
    Call call("CAPSInit", "");
    if (auto f = call.forced()) return *f;
    call.s().initialised = true;
    return imgeOk;
}
#endif

int32_t CAPSExit() {
    Call call("CAPSExit", "");
    if (auto f = call.forced()) return *f;
    // Frees the remaining images and their track buffers, so every id handed out before is unknown
    // afterwards.
    call.s().images.clear();
    call.s().initialised = false;
    return imgeOk;
}

int32_t CAPSAddImage() {
    Call call("CAPSAddImage", "");
    if (auto f = call.forced()) return *f;
    if (!call.s().initialised) return call.misuse("library not initialised", -1);
    std::vector<Image>& images = call.s().images;
    // The lowest free slot is used again: with ids 0, 1 and 2 given out and 1 removed, the next
    // answer is 1.
    auto free = std::find_if(images.begin(), images.end(), [](const Image& i) { return !i.inUse; });
    // The vector may move when it grows, so the iterator is taken anew from insert.
    if (free == images.end()) free = images.insert(images.end(), Image{});
    *free = Image{};
    free->inUse = true;
    return int32_t(free - images.begin());
}

int32_t CAPSRemImage(int32_t id) {
    Call call("CAPSRemImage", std::to_string(id));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    // Failure is -1 here and not one of the result codes, because success is the id itself, which
    // may be 0.
    if (!img) return -1;
    *img = Image{};
    return id;
}

int32_t CAPSLockImage(int32_t id, char* fileName) {
    // A null name becomes an empty one, which is no regular file, so the answer is imgeOpen.
    const std::string name = fileName ? fileName : "";
    Call call("CAPSLockImage", join({std::to_string(id), name}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    return lockDescription(img, readWholeFile(name));
}

int32_t CAPSLockImageMemory(int32_t id, uint8_t* buffer, uint32_t length, uint32_t flags) {
    Call call("CAPSLockImageMemory", join({std::to_string(id), std::to_string(length), hexFlags(flags)}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    std::optional<std::string> text;
    // Copied with its length, so the buffer needs no terminator and may be released after the
    // call. A null buffer leaves text unset and ends as imgeOpen; an empty one fails in parsing
    // with imgeType.
    if (buffer) text = std::string(reinterpret_cast<const char*>(buffer), length);
    return lockDescription(img, text);
}

int32_t CAPSUnlockImage(int32_t id) {
    Call call("CAPSUnlockImage", std::to_string(id));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    // An image that was added but not locked is accepted here and counts as no misuse.
    if (!img) return imgeOutOfRange;
    releaseImage(*img);
    return imgeOk;
}

int32_t CAPSLoadImage(int32_t id, uint32_t flags) {
    Call call("CAPSLoadImage", join({std::to_string(id), hexFlags(flags)}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    if (!img->locked) return call.misuse("image not locked", imgeGeneric);
    if (auto f = describedFailure(img->desc, "CAPSLoadImage")) return *f;
    // From now on CAPSGetInfo answers for every track, locked or not. The flags are only logged.
    img->loaded = true;
    return imgeOk;
}

int32_t CAPSGetImageInfo(CapsImageInfo* info, int32_t id) {
    Call call("CAPSGetImageInfo", std::to_string(id));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    if (!info) return call.misuse("no record", imgeGeneric);
    // Cleared before the checks below, so a caller that overlooks their error reads zeros and not
    // old contents.
    std::memset(info, 0, sizeof *info);
    if (!img->locked) return call.misuse("image not locked", imgeGeneric);
    if (auto f = describedFailure(img->desc, "CAPSGetImageInfo")) return *f;
    info->type = 1;
    info->mincylinder = img->desc.range[0];
    info->maxcylinder = img->desc.range[1];
    info->minhead = img->desc.range[2];
    info->maxhead = img->desc.range[3];
    // Number 1 is the entry "Amiga" in CAPSGetPlatformName.
    info->platform[0] = 1;
    return imgeOk;
}

int32_t CAPSLockTrack(void* info, int32_t id, uint32_t cylinder, uint32_t head, uint32_t flags) {
    Call call("CAPSLockTrack",
              join({std::to_string(id), std::to_string(cylinder), std::to_string(head), hexFlags(flags)}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    if (!info) return call.misuse("no record", imgeGeneric);
    if (!img->locked) return call.misuse("image not locked", imgeGeneric);
    // Without the type flag the real library writes its largest record, past a type-2 one.
    if (!(flags & DI_LOCK_TYPE)) return call.misuse("record type flag missing", imgeIncompatible);
    uint32_t type;
    // Copied byte by byte because the caller's packed record need not be aligned; the finished
    // record goes back the same way.
    std::memcpy(&type, info, sizeof type);
    if (type > 2) {
        // The highest type on offer is written back, so the caller can learn it from the failed
        // call.
        const uint32_t two = 2;
        std::memcpy(info, &two, sizeof two);
        return call.misuse("record type above 2", imgeUnsupportedType);
    }
    if (type != 2) return call.misuse("record type other than 2", imgeIncompatible);
    const Description& d = img->desc;
    // Asked before the range check, so a described failure also applies to a track outside the
    // range.
    if (auto f = describedFailure(d, "CAPSLockTrack", cylinder, head)) return *f;
    if (cylinder < d.range[0] || cylinder > d.range[1] || head < d.range[2] || head > d.range[3])
        return imgeOutOfRange;

    // A track inside the range without a description still locks successfully, with no buffer and
    // length 0, and has to be unlocked like any other.
    static const TrackDesc none;
    auto it = d.tracks.find({cylinder, head});
    const TrackDesc& t = it == d.tracks.end() ? none : it->second;
    LockedTrack& locked = img->locks[{cylinder, head}];
    // Locking the same track twice replaces its buffers: pointers from the first lock are dead,
    // and one unlock is enough.
    locked = LockedTrack{};
    if (t.hasBuffer) {
        // The library's buffer always holds the whole length, whatever the description gives.
        locked.bits = t.bits;
        // With 100 bits of length and 5 bytes described, the buffer has 13 bytes, the last 8 of
        // them zero. At least one byte is kept so that data() is not null for an empty track.
        locked.bits.resize(std::max<size_t>({t.bits.size(), (size_t(t.lengthBits) + 7) / 8, 1}));
    }
    if (!t.timing.empty() && (flags & DI_LOCK_DENVAR)) {
        locked.timing = t.timing;
        locked.timing.push_back(0);
    }

    CapsTrackInfoT2 record;
    std::memset(&record, 0, sizeof record);
    record.type = (locked.timing.empty() ? ctitAuto : ctitVar) | (t.weak.empty() ? 0 : CTIT_FLAG_FLAKEY);
    record.cylinder = cylinder;
    record.head = head;
    record.sectorcnt = t.sectorCount;
    record.trackbuf = t.hasBuffer ? locked.bits.data() : nullptr;
    // In bytes the length is rounded up: 100 bits give 13.
    record.tracklen = (flags & DI_LOCK_TRKBIT) ? t.lengthBits : (t.lengthBits + 7) / 8;
    // The closing 0 is in the buffer but not in the count: three described entries answer 3 and
    // leave four to read.
    record.timelen = locked.timing.empty() ? 0 : uint32_t(locked.timing.size() - 1);
    record.timebuf = locked.timing.empty() ? nullptr : locked.timing.data();
    // A negative overlap is passed on unchanged, as dividing would turn -1 into 0, a real
    // position. Otherwise bytes are rounded down: 100 bits give 12.
    record.overlap = ((flags & DI_LOCK_OVLBIT) || t.overlap < 0) ? t.overlap : t.overlap / 8;
    record.weakcnt = uint32_t(t.weak.size());
    std::memcpy(info, &record, sizeof record);
    return imgeOk;
}

int32_t CAPSUnlockTrack(int32_t id, uint32_t cylinder, uint32_t head) {
    Call call("CAPSUnlockTrack", join({std::to_string(id), std::to_string(cylinder), std::to_string(head)}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    // A described failure returns before the erase, so the track stays locked and still shows in
    // FakeCaps_LockedTracks.
    if (auto f = describedFailure(img->desc, "CAPSUnlockTrack", cylinder, head)) return *f;
    // The caller gets imgeOk all the same; the slip shows only in the misuse count and the log.
    if (img->locks.erase({cylinder, head}) == 0) return call.misuse("track not locked", imgeOk);
    return imgeOk;
}

int32_t CAPSUnlockAllTracks(int32_t id) {
    Call call("CAPSUnlockAllTracks", std::to_string(id));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    // Having no locked track is no misuse here, unlike in CAPSUnlockTrack.
    img->locks.clear();
    return imgeOk;
}

char* CAPSGetPlatformName(uint32_t platform) {
    Call call("CAPSGetPlatformName", std::to_string(platform));
    // The array is static and writable because the interface returns char*. The caller gets a
    // pointer into it and must not free it; numbers from 10 on answer null. Forced results are not
    // looked up here.
    static char names[][16] = {"N/A",       "Amiga",     "Atari ST", "PC",      "Amstrad CPC",
                               "Spectrum",  "Sam Coupe", "Archimedes", "C64",   "Atari (8-bit)"};
    return platform < std::size(names) ? names[platform] : nullptr;
}

#ifndef FAKE_CAPS_PARTIAL
int32_t CAPSGetInfo(void* info, int32_t id, uint32_t cylinder, uint32_t head, uint32_t infoType, uint32_t infoId) {
    Call call("CAPSGetInfo", join({std::to_string(id), std::to_string(cylinder), std::to_string(head),
                                   std::to_string(infoType), std::to_string(infoId)}));
    if (auto f = call.forced()) return *f;
    Image* img = call.image(id);
    if (!img) return imgeOutOfRange;
    if (!info) return call.misuse("no record", imgeGeneric);
    // Either a loaded image or a lock on this very track will do. An image that was not locked has
    // neither and ends here too.
    if (!img->loaded && !img->locks.count({cylinder, head})) return call.misuse("track not decoded", imgeOutOfRange);
    if (auto f = describedFailure(img->desc, "CAPSGetInfo", cylinder, head, infoId)) return *f;
    auto it = img->desc.tracks.find({cylinder, head});
    if (infoType == cgiitWeak) {
        // The index counts from 0, so a caller can ask for 0, 1, 2 and so on until this answer
        // ends the list.
        if (it == img->desc.tracks.end() || infoId >= it->second.weak.size()) return imgeOutOfRange;
        const CapsDataInfo data{cditWeak, it->second.weak[infoId].first, it->second.weak[infoId].second};
        std::memcpy(info, &data, sizeof data);
        return imgeOk;
    }
    if (infoType == cgiitRevolution) {
        const CapsRevolutionInfo revolutions{0, 0, 0, 0};
        std::memcpy(info, &revolutions, sizeof revolutions);
        return imgeOk;
    }
    // The kind is known but there is no sector to report, which differs from the answer for an
    // unknown kind below.
    if (infoType == cgiitSector) return imgeOutOfRange;
    return imgeUnsupportedType;
}
#endif

// The test-facing functions of FakeCapsControl.h.

void FakeCaps_Reset() {
    // Takes the lock directly, without a Call, so the control functions leave no trace in the
    // counts or the log. Buffers handed out by track locks are freed here.
    State& s = state();
    std::lock_guard guard(s.lock);
    s.initialised = false;
    s.images.clear();
    s.forced.clear();
    s.counts.clear();
    s.log.clear();
    s.misuses = 0;
}

void FakeCaps_ForceResult(const char* entryPoint, int32_t code) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Stays in force for every later call of that name until FakeCaps_Reset; forcing it again
    // replaces the code.
    s.forced[entryPoint] = code;
}

unsigned FakeCaps_CallCount(const char* entryPoint) {
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.counts.find(entryPoint);
    // A misspelt name answers 0, just like an entry point that was not called.
    return it == s.counts.end() ? 0 : it->second;
}

size_t FakeCaps_CallLog(char* out, size_t capacity) {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (out && capacity) {
        // Answers the full length without the terminator, so a null buffer asks for the size. With
        // capacity 10 and a log of 25 characters, 9 are copied and 25 is returned; an answer not
        // below the capacity means the text was cut.
        const size_t n = std::min(capacity - 1, s.log.size());
        std::memcpy(out, s.log.data(), n);
        out[n] = '\0';
    }
    return s.log.size();
}

unsigned FakeCaps_Misuses() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.misuses;
}

int FakeCaps_ImagesInUse() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Removed slots stay in the vector, so its size would count too many.
    return int(std::count_if(s.images.begin(), s.images.end(), [](const Image& i) { return i.inUse; }));
}

int FakeCaps_LockedImages() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return int(std::count_if(s.images.begin(), s.images.end(), [](const Image& i) { return i.inUse && i.locked; }));
}

int FakeCaps_LockedTracks() {
    State& s = state();
    std::lock_guard guard(s.lock);
    size_t n = 0;
    // Counts places, not calls: a track locked twice is one entry.
    for (const Image& i : s.images) n += i.locks.size();
    return int(n);
}

}  // extern "C"
