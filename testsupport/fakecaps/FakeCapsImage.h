#pragma once
// Writes the test descriptions that the fake CAPS library opens as images (the format is
// drawn in FakeCapsControl.h).
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fakecaps {

struct WeakArea {
    uint32_t start;  // bits from the index
    uint32_t size;
};

struct Track {
    uint32_t cylinder = 0;
    uint32_t head = 0;
    bool hasBuffer = true;
    std::vector<uint8_t> bits;  // MSB first
    uint32_t lengthBits = 0;
    int32_t overlap = 0;
    std::vector<uint32_t> timing;
    std::vector<WeakArea> weakAreas;

    // A track from a string of cells, '1' a transition, '0' none (other characters skipped).
    static Track fromCells(uint32_t cylinder, uint32_t head, std::string_view cells, int32_t overlap = 0) {
        Track t;
        t.cylinder = cylinder;
        t.head = head;
        t.overlap = overlap;
        for (char c : cells) {
            if (c != '0' && c != '1') continue;
            if (t.lengthBits % 8 == 0) t.bits.push_back(0);
            if (c == '1') t.bits.back() |= uint8_t(0x80 >> (t.lengthBits % 8));
            ++t.lengthBits;
        }
        return t;
    }
    // A track the library has no data for.
    static Track unformatted(uint32_t cylinder, uint32_t head) {
        Track t;
        t.cylinder = cylinder;
        t.head = head;
        t.hasBuffer = false;
        return t;
    }
};

struct Failure {
    std::string entryPoint;  // e.g. "CAPSLockTrack"
    int32_t code;
    std::optional<uint32_t> cylinder, head, index;
};

struct Image {
    uint32_t lowestCylinder = 0, highestCylinder = 79, lowestHead = 0, highestHead = 1;
    std::string adfPath;  // AmigaDOS tracks for the whole range from this ADF, when set
    int32_t adfOverlap = 0;
    std::vector<Track> tracks;  // described after the ADF's, so they replace its tracks
    std::vector<Failure> failures;

    std::string text() const {
        std::ostringstream out;
        out << "fakecaps 1\nrange " << lowestCylinder << ' ' << highestCylinder << ' ' << lowestHead << ' '
            << highestHead << '\n';
        if (!adfPath.empty()) out << "adf " << adfOverlap << ' ' << adfPath << '\n';
        for (const Track& t : tracks) {
            out << "track " << t.cylinder << ' ' << t.head << ' ' << t.lengthBits << ' ' << t.overlap << '\n';
            if (t.hasBuffer) {
                static const char hex[] = "0123456789abcdef";
                out << "bits ";
                for (uint8_t b : t.bits) out << hex[b >> 4] << hex[b & 15];
                out << '\n';
            }
            if (!t.timing.empty()) {
                out << "timing";
                for (uint32_t v : t.timing) out << ' ' << v;
                out << '\n';
            }
            for (const WeakArea& w : t.weakAreas) out << "weak " << w.start << ' ' << w.size << '\n';
        }
        for (const Failure& f : failures) {
            out << "fail " << f.entryPoint << ' ' << f.code;
            if (f.cylinder) out << ' ' << *f.cylinder << ' ' << f.head.value_or(0);
            if (f.cylinder && f.index) out << ' ' << *f.index;
            out << '\n';
        }
        return out.str();
    }

    bool writeTo(const std::string& path) const {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text();
        return bool(file.flush());
    }
};

}  // namespace fakecaps
