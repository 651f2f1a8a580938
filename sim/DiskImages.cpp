/*
 * Turns image files into Disk objects and a Disk back into an SCP file. Each loader reads the
 * whole file into memory, checks it, builds a separate Disk and assigns the caller's disk only on
 * success, so a failed load leaves it untouched. Sector images go through buildAmigaTrackMfm and
 * mfmToTrack; flux images are converted value by value. Failures return false and put the path and
 * the reason into error, which may be null.
 */
#include "sim/DiskImages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/AmigaTrack.h"

namespace sim {

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool fail(std::string* error, const std::string& path, const char* why) {
    if (error) *error = path + ": " + why;
    return false;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr size_t ScpHeader = 16;
constexpr size_t ScpTableEnd = ScpHeader + 4 * TrackCount;

}  // namespace

bool loadScp(const std::string& path, Disk& disk, std::string* error) {
    std::vector<uint8_t> f;
    if (!readFile(path, f, error)) return false;
    if (f.size() < ScpTableEnd || std::memcmp(f.data(), "SCP", 3) != 0) return fail(error, path, "not an SCP file");
    if (f[5] == 0) return fail(error, path, "no revolutions per track");
    if (f[9] != 0 && f[9] != 16) return fail(error, path, "flux values are not 16 bits");
    // Nanoseconds per tick: a resolution byte of 0 gives 25, 1 gives 50.
    const double tick = 25.0 * (f[11] + 1);
    Disk d;
    std::vector<uint32_t> all;
    for (int t = 0; t < TrackCount; ++t) {
        // An offset of 0 leaves the track blank. Only the first revolution's entry, at bytes 4 to
        // 15 of the block, is read, which is why 16 bytes must fit before anything else is looked
        // at.
        uint32_t off = le32(f, ScpHeader + 4 * size_t(t));
        if (off == 0) continue;
        if (uint64_t(off) + 16 > f.size() || std::memcmp(&f[off], "TRK", 3) != 0)
            return fail(error, path, "a track block is missing or damaged");
        if (f[off + 3] != t) return fail(error, path, "a track block carries the wrong track number");
        uint32_t duration = le32(f, off + 4);
        uint32_t count = le32(f, off + 8);
        uint32_t dataOff = le32(f, off + 12);
        // Added up in 64 bits, since the 32-bit offsets and counts of a damaged file could wrap
        // round and pass the check.
        if (uint64_t(off) + dataOff + 2ull * count > f.size()) return fail(error, path, "flux data runs past the end");
        Track& tr = d.tracks[size_t(t)];
        tr.flux.clear();
        uint64_t pending = 0, sum = 0;
        const uint8_t* p = &f[off + dataOff];
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
            // A 0 only carries 65536 ticks into the next value: 0 then 100 is one interval of
            // 65636 ticks, 1,640,900 ns at 25 ns a tick. Carried ticks with no value after them
            // add no transition.
            if (v == 0) {
                pending += 65536;
                continue;
            }
            uint64_t ns = uint64_t(std::llround(double(pending + v) * tick));
            pending = 0;
            if (ns > 0xFFFFFFFFu) ns = 0xFFFFFFFFu;
            tr.flux.push_back(uint32_t(ns));
            sum += ns;
        }
        uint64_t len = uint64_t(std::llround(double(duration) * tick));
        // A duration shorter than the flux it covers is stretched, so that the transitions fit
        // into the revolution.
        if (len < sum) len = sum;
        if (len == 0) len = NominalRevolutionNs;
        tr.lengthNs = uint32_t(std::min<uint64_t>(len, 0xFFFFFFFFu));
        all.insert(all.end(), tr.flux.begin(), tr.flux.end());
    }
    if (all.empty()) return fail(error, path, "no track holds any flux");
    // The media's density: the disk type says it; for other types the shortest common interval does.
    if (f[4] == 0x08) {
        d.highDensity = true;
    } else if (f[4] != 0x04) {
        // The interval a quarter of the way up the sorted list stands for the shortest common one,
        // past a few stray short ones. The shortest MFM spacing is two cells, 4000 ns on DD and
        // 2000 ns on HD, so 3000 parts them.
        std::nth_element(all.begin(), all.begin() + long(all.size() / 4), all.end());
        d.highDensity = all[all.size() / 4] < 3000;
    }
    disk = std::move(d);
    return true;
}

bool saveScp(const std::string& path, const Disk& disk, std::string* error) {
    std::vector<uint8_t> f(ScpTableEnd, 0);
    std::memcpy(f.data(), "SCP", 3);
    f[4] = disk.highDensity ? 0x08 : 0x04;
    f[5] = 1;
    f[8] = 0x01;  // index-cued: every revolution starts at the index
    int last = 0;
    for (int t = 0; t < TrackCount; ++t) {
        const Track& tr = disk.tracks[size_t(t)];
        if (tr.flux.empty()) continue;
        last = t;
        std::vector<uint16_t> values;
        // Each transition's place from the index is rounded to the tick, not each interval:
        // rounding intervals adds its error up round the track (an interval of 3880 ns loses
        // 5 ns every time), and the two ends of a sector across the index no longer meet.
        uint64_t ticks = 0, ns = 0;
        for (uint32_t interval : tr.flux) {
            ns += interval;
            // At least one tick, as 0 is the overflow mark. Three intervals of 3880 ns come out as
            // 155, 155 and 156 ticks, because the places 3880, 7760 and 11640 ns round to ticks
            // 155, 310 and 466.
            uint64_t v = std::max<uint64_t>(1, (ns + 12) / 25 > ticks ? (ns + 12) / 25 - ticks : 1);
            if (v % 65536 == 0) ++v;  // a whole multiple would merge with the next value
            ticks += v;
            while (v >= 65536) {
                values.push_back(0);
                v -= 65536;
            }
            values.push_back(uint16_t(v));
        }
        uint64_t duration = std::max<uint64_t>(ticks, (uint64_t(tr.lengthNs) + 12) / 25);
        size_t off = f.size();
        putLe32(f, ScpHeader + 4 * size_t(t), uint32_t(off));
        f.resize(off + 16 + 2 * values.size());
        std::memcpy(&f[off], "TRK", 3);
        f[off + 3] = uint8_t(t);
        putLe32(f, off + 4, uint32_t(duration));
        putLe32(f, off + 8, uint32_t(values.size()));
        putLe32(f, off + 12, 16);
        for (size_t i = 0; i < values.size(); ++i) {
            f[off + 16 + 2 * i] = uint8_t(values[i] >> 8);
            f[off + 17 + 2 * i] = uint8_t(values[i]);
        }
    }
    f[7] = uint8_t(last);
    // Summed last, since the checksum covers the offset table as well as the track blocks.
    uint32_t sum = 0;
    for (size_t i = ScpHeader; i < f.size(); ++i) sum += f[i];
    putLe32(f, 12, sum);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
    out.close();
    if (!out) return fail(error, path, "write failed");
    return true;
}

Disk diskFromAdfBytes(const std::vector<uint8_t>& bytes, bool highDensity) {
    Disk d;
    d.highDensity = highDensity;
    const size_t perTrack = (highDensity ? 22u : 11u) * SectorBytes;
    const uint32_t cell = highDensity ? 1000 : 2000;
    // A short image leaves the remaining tracks without flux; an incomplete last track is ignored.
    size_t tracks = std::min<size_t>(bytes.size() / perTrack, TrackCount);
    for (size_t t = 0; t < tracks; ++t) {
        auto mfm = buildAmigaTrackMfm(int(t), highDensity, bytes.data() + t * perTrack);
        d.tracks[t] = mfmToTrack(mfm, cell);
    }
    return d;
}

bool loadAdf(const std::string& path, Disk& disk, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    const size_t dd = 11 * SectorBytes, hd = 22 * SectorBytes;
    bool isHd;
    if (bytes.empty() || bytes.size() % dd != 0) return fail(error, path, "not a whole number of DD or HD tracks");
    // Size alone decides the density: up to 168 DD tracks, 946,176 bytes, counts as DD. An image
    // of 160 HD tracks, 1,802,240 bytes, is above that and a multiple of 11,264, so it is HD.
    if (bytes.size() <= dd * TrackCount) {
        isHd = false;
    } else if (bytes.size() % hd == 0 && bytes.size() <= hd * TrackCount) {
        isHd = true;
    } else {
        return fail(error, path, "too large for a disk");
    }
    disk = diskFromAdfBytes(bytes, isHd);
    return true;
}

}  // namespace sim
