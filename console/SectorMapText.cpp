/*
 * Turns a decoded disk's sector map into plain text for the console. A legend and a two-line
 * cylinder ruler come first, then one row per head and sector with one character per cylinder, and
 * last the totals. The ruler and the rows line up because both start with a prefix of the same
 * width.
 */
#include "console/SectorMapText.h"

#include <array>
#include <cstdio>

namespace Tarvelin {
namespace {

// Must equal the width label() prints: 11 for the side, 2 for the sector number and 5 spaces.
constexpr int LabelWidth = 18;

struct Mark {
    SectorState state;
    char mark;
};
constexpr std::array<Mark, 4> Marks = {{
    {SectorState::Good, '.'},
    {SectorState::BadChecksum, 'X'},
    {SectorState::Missing, '-'},
    {SectorState::NotRead, ' '},
}};

std::string label(const char* side, int sector) {
    char text[LabelWidth + 1];
    std::snprintf(text, sizeof text, "%-11s%2d     ", side, sector);
    return text;
}

}  // namespace

// A state without an entry in Marks shows as '?', so it can't pass for a blank.
char sectorMark(SectorState state) {
    for (const Mark& m : Marks)
        if (m.state == state) return m.mark;
    return '?';
}

std::string sectorTotalsText(const SectorTotals& totals) {
    std::string text = std::to_string(totals.good) + " good, " + std::to_string(totals.bad) + " bad checksum, " +
                       std::to_string(totals.missing) + " missing";
    if (totals.notRead > 0) text += ", " + std::to_string(totals.notRead) + " not read";
    return text;
}

std::string sectorMapText(const SectorMap& map) {
    std::string text = "Sector map: . good  X bad checksum  - missing (zero-filled)  (blank) not read\n";
    std::string tens(LabelWidth, ' '), units = "Cylinder";
    units.resize(LabelWidth, ' ');
    for (int c = 0; c < map.cylinders(); ++c) {
        // The tens digit stands only above each tenth cylinder: 40 gives '4' over '0', 41 a space
        // over '1'.
        tens += c % 10 == 0 ? char('0' + c / 10 % 10) : ' ';
        units += char('0' + c % 10);
    }
    while (tens.back() == ' ') tens.pop_back();
    text += tens + "\n" + units + "\n";
    for (int head = 0; head < DiskHeads; ++head) {
        for (int sector = 0; sector < map.sectorsPerTrack(); ++sector) {
            std::string row = label(sector == 0 ? (head == 0 ? "Lower side" : "Upper side") : "", sector);
            for (int c = 0; c < map.cylinders(); ++c) row += sectorMark(map.state(c, head, sector));
            while (!row.empty() && row.back() == ' ') row.pop_back();
            text += row + "\n";
        }
    }
    text += "Sectors: " + sectorTotalsText(map.totals()) + "\n";
    return text;
}

}  // namespace Tarvelin
