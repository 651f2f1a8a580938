/*
 * Draws the sector map as text for a fixed-width display: a legend, two rows of cylinder digits, a
 * row per sector for the lower and then the upper side, and a line of totals. The digit rows and
 * the sector rows start with a label of the same width, so a text column is the same cylinder
 * throughout. A table gives the mark for each state, except that good sectors recovered from flux
 * get their own.
 */
#include "report/SectorMapText.h"

#include <array>

namespace Tarvelin {
namespace {

constexpr int LabelWidth = 18;
constexpr char FluxMark = 'F';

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

// "Lower side  0     ": the side on its first row, the sector number, up to the marks.
std::string label(const char* side, int sector) {
    std::string text = side;
    text.resize(11, ' ');
    const std::string number = std::to_string(sector);
    // Right-aligned to two places, so 9 and 10 end in the same column. The size test keeps the
    // unsigned subtraction from wrapping on longer numbers.
    text += std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number;
    text.resize(LabelWidth, ' ');
    return text;
}

// Must apply the same test as the rows in sectorMapText, or the legend and the marks would
// disagree. A bad sector with flux as its origin does not count.
bool anyFromFlux(const SectorMap& map) {
    for (int t = 0; t < map.trackCount(); ++t)
        for (int n = 0; n < map.sectorsPerTrack(); ++n)
            if (map.track(t).sectors[size_t(n)] == SectorState::Good &&
                map.track(t).origins[size_t(n)] == SectorOrigin::Flux)
                return true;
    return false;
}

}  // namespace

char sectorMark(SectorState state) {
    for (const Mark& m : Marks)
        if (m.state == state) return m.mark;
    return '?';
}

std::string sectorTotalsText(const SectorTotals& totals) {
    std::string text = std::to_string(totals.good) + " good, " + std::to_string(totals.bad) + " bad checksum, " +
                       std::to_string(totals.missing) + " missing";
    // Mentioned only when there are some, so the line for a fully read disk stays short.
    if (totals.notRead > 0) text += ", " + std::to_string(totals.notRead) + " not read";
    return text;
}

std::string sectorMapText(const SectorMap& map) {
    // Sectors the flux fallback recovered are good, marked apart; the legend names them only
    // when there are any.
    const bool flux = anyFromFlux(map);
    std::string text = std::string("Sector map: . good  ") + (flux ? "F good from flux  " : "") +
                       "X bad checksum  - missing (zero-filled)  (blank) not read\n";
    std::string tens(LabelWidth, ' '), units = "Cylinder";
    units.resize(LabelWidth, ' ');
    for (int c = 0; c < map.cylinders(); ++c) {
        // Cylinder 20 puts 2 here and 0 below it, cylinder 21 a blank and 1. The digit for
        // cylinder 0 is what stops the trimming below.
        tens += c % 10 == 0 ? char('0' + c / 10 % 10) : ' ';
        units += char('0' + c % 10);
    }
    while (tens.back() == ' ') tens.pop_back();
    text += tens + "\n" + units + "\n";
    for (int head = 0; head < DiskHeads; ++head) {
        for (int sector = 0; sector < map.sectorsPerTrack(); ++sector) {
            std::string row = label(sector == 0 ? (head == 0 ? "Lower side" : "Upper side") : "", sector);
            for (int c = 0; c < map.cylinders(); ++c) {
                // Tracks alternate sides, so cylinder 5 has track 10 below and track 11 above.
                const TrackRecord& track = map.track(c * 2 + head);
                const bool fromFlux = track.sectors[size_t(sector)] == SectorState::Good &&
                                      track.origins[size_t(sector)] == SectorOrigin::Flux;
                // Not-read sectors are blanks, so those at the end of a row are trimmed off with
                // the spaces.
                row += fromFlux ? FluxMark : sectorMark(map.state(c, head, sector));
            }
            while (!row.empty() && row.back() == ' ') row.pop_back();
            text += row + "\n";
        }
    }
    text += "Sectors: " + sectorTotalsText(map.totals()) + "\n";
    return text;
}

}  // namespace Tarvelin
