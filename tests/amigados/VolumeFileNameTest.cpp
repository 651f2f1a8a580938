// Volume names as the names of their images.
#include <gtest/gtest.h>

#include <string>

#include "amigados/VolumeFileName.h"

namespace Tarvelin {
namespace {

// Characters a file name cannot hold become one underscore each, while trailing dots and spaces
// are dropped, so ".." comes out as empty as "" does. Reserved device names get an underscore in
// front, even when an extension follows.
TEST(VolumeFileName, VolumeNamesAsFileNames) {
    struct Case {
        const char* volume;
        const char* file;
    };
    const Case cases[] = {
        {"Workbench", "Workbench"},       {"Work: Disk 1/2", "Work_ Disk 1_2"}, {"a*b?c\"d<e>f|g\\h", "a_b_c_d_e_f_g_h"},
        {"Tail. ", "Tail"},               {"..", ""},                          {"", ""},
        {"CON", "_CON"},                  {"com1.x", "_com1.x"},               {"Console", "Console"},
        {"D\xC3\xBCsseldorf", "D\xC3\xBCsseldorf"}, {"tab\there", "tab_here"}, {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    // Cut to 64 bytes, never inside a character.
    EXPECT_EQ(safeFileName(std::string(63, 'a') + "\xC3\xA9z"), std::string(63, 'a'));
    // 62 letters and the two bytes of the accented e make exactly 64, so the character stays and
    // only the z is cut.
    EXPECT_EQ(safeFileName(std::string(62, 'a') + "\xC3\xA9z"), std::string(62, 'a') + "\xC3\xA9");
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.volume), c.file) << c.volume;
}

}  // namespace
}  // namespace Tarvelin
