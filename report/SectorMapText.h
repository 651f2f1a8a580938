#pragma once
// The sector map as text for the console: cylinders across, the sectors of the lower side
// and then of the upper side down, one mark per sector (F for a good sector the flux fallback
// recovered, named in the legend when there is one), and totals that count the marks.
//
//   Sector map: . good  X bad checksum  - missing (zero-filled)  (blank) not read
//                     0         1         2   ...
//   Cylinder          0123456789012345678901234...
//   Lower side  0     ..........................
//               1     ..........X...............
//   ...
//   Sectors: 1759 good, 1 bad checksum, 0 missing
#include <string>

#include "codec/SectorMap.h"

namespace Tarvelin {

// The mark of each state, shared by the text and the report.
char sectorMark(SectorState state);

std::string sectorMapText(const SectorMap& map);
// "1759 good, 1 bad checksum, 0 missing" and ", 22 not read" when some were not.
std::string sectorTotalsText(const SectorTotals& totals);

}  // namespace Tarvelin
