/*
 * Hands out the version numbers fixed at build time, leaving the outputs untouched when the build
 * gave none.
 */
#include "gui/logic/ProgramVersion.h"

#include "gui/ProgramVersionNumbers.h"

namespace Tarvelin {

bool getProgramVersion(unsigned& major, unsigned& minor, unsigned& buildNumber) {
    if (!build::ProgramVersionKnown) return false;
    major = build::ProgramMajor;
    minor = build::ProgramMinor;
    buildNumber = build::ProgramBuild;
    return true;
}

}  // namespace Tarvelin
