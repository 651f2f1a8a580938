// Built as part of report/: it sits below both programs that show what it makes, so the
// console's folder is out of its sight and this must not compile.
#include "console/Terminal.h"
#include "report/SectorMapText.h"

namespace Tarvelin {

bool arrowCheckReportSeesTheConsole(const SectorMap& map) { return !sectorMapText(map).empty(); }

}  // namespace Tarvelin
