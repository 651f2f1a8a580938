// Names from an Amiga disk as names of files here: changed as little as each host needs, and
// one name inside its folder whatever the disk holds; names equal up to case kept apart.
#include <gtest/gtest.h>

#include "base/HostNames.h"

namespace Tarvelin {
namespace {

TEST(HostNames, EachHostChangesOnlyWhatItCannotTake) {
    struct Case {
        const char* name;
        const char* posix;
        const char* windows;
    };
    // Under the Windows rules each dot or space in a trailing run becomes an underscore, so ". ."
    // gives three. A device name gets its underscore before the extension, because con.txt is
    // still reserved; "NUL." needs only the one that replaces its dot.
    const Case cases[] = {
        {"Startup-Sequence", "Startup-Sequence", "Startup-Sequence"},
        {"D\xc3\xbcsseldorf.info", "D\xc3\xbcsseldorf.info", "D\xc3\xbcsseldorf.info"},
        {"a/b", "a_b", "a_b"},
        {"../../etc/passwd", ".._.._etc_passwd", ".._.._etc_passwd"},
        {".", "_", "_"},
        {"..", "__", "__"},
        {"", "_", "_"},
        {".hidden", ".hidden", ".hidden"},
        {"what?", "what?", "what_"},
        {"a\\b:c*d\"e<f>g|h", "a\\b:c*d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"tab\there", "tab\there", "tab_here"},
        {"trailing. .", "trailing. .", "trailing___"},
        {"CON", "CON", "CON_"},
        {"con.txt", "con.txt", "con_.txt"},
        {"Aux", "Aux", "Aux_"},
        {"COM1", "COM1", "COM1_"},
        {"lpt9.doc", "lpt9.doc", "lpt9_.doc"},
        {"COM0", "COM0", "COM0"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
        {"NUL.", "NUL.", "NUL_"},
    };
    for (const Case& c : cases) {
        // The rules are passed in, so both columns are checked whatever host runs the test.
        EXPECT_EQ(safeHostName(c.name, HostNameRules::Posix), c.posix) << c.name;
        EXPECT_EQ(safeHostName(c.name, HostNameRules::Windows), c.windows) << c.name;
    }
}

TEST(HostNames, NamesEqualUpToCaseGetANumberBeforeTheirExtension) {
    // One object remembers the names it gave out, so the results below depend on the order of the
    // calls.
    HostFolderNames names;
    EXPECT_EQ(names.take("Readme.txt"), "Readme.txt");
    EXPECT_EQ(names.take("README.TXT"), "README~2.TXT");
    // README~2.TXT already holds number 2 up to case, so the count goes on to 3.
    EXPECT_EQ(names.take("readme.txt"), "readme~3.txt");
    EXPECT_EQ(names.take("readme~2.txt"), "readme~2~2.txt") << "the name the second one took is taken";
    EXPECT_EQ(names.take("\xc3\xa4rger"), "\xc3\xa4rger");
    // C3 A4 and C3 84 are the small and capital form of one letter; folding ASCII alone would miss
    // this clash.
    EXPECT_EQ(names.take("\xc3\x84RGER"), "\xc3\x84RGER~2") << "Latin-1 letters fold as the Amiga folds them";
    EXPECT_EQ(names.take(".profile"), ".profile");
    EXPECT_EQ(names.take(".PROFILE"), ".PROFILE~2") << "a leading dot is no extension";
}

}  // namespace
}  // namespace Tarvelin
