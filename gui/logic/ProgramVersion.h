#pragma once
// The program's own version: the project version of the build (2.8.5 unless the build says
// otherwise), standing in for the version resource of a Windows program file.
namespace Tarvelin {

// True with major, minor and build of the product version; false when the build gave none.
bool getProgramVersion(unsigned& major, unsigned& minor, unsigned& build);

}  // namespace Tarvelin
