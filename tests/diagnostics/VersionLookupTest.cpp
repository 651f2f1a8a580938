// The address-to-version rules over a resolver that answers from a table, and the comparison.
#include <gtest/gtest.h>

#include <map>

#include "diagnostics/VersionLookup.h"
#include "tests/support/CaseNames.h"

namespace {

using Tarvelin::HostResolver;
using Tarvelin::isNewerVersion;
using Tarvelin::lookUpLatestVersion;
using Tarvelin::ResolvedHost;
using Tarvelin::VersionTriple;

// Stands in for name resolution, so the lookup rules can be tested with chosen addresses and
// without a network. A name missing from the table counts as a failed resolution.
class TableResolver : public HostResolver {
public:
    std::map<std::string, ResolvedHost> answers;
    std::optional<ResolvedHost> resolve(const std::string& hostName) const override {
        // Uses find because operator[] would insert an empty entry for an unknown name, and cannot
        // be called in a const method.
        auto found = answers.find(hostName);
        if (found == answers.end()) return std::nullopt;
        return found->second;
    }
};

// One answer for the resolver and the version it must yield; an empty optional means that no
// version may be reported. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct AddressCase {
    const char* name;
    ResolvedHost answer;
    std::optional<VersionTriple> expected;
};

class VersionFromAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(VersionFromAddress, ReadsTheFirstThreeBytesOfTheFirstAddress) {
    TableResolver resolver;
    resolver.answers["version.host"] = GetParam().answer;
    EXPECT_EQ(lookUpLatestVersion("version.host", resolver), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, VersionFromAddress,
    testing::Values(AddressCase{"firmware", {true, {{1, 9, 22, 7}}}, VersionTriple{1, 9, 22}},
                    AddressCase{"application", {true, {{2, 8, 5, 200}}}, VersionTriple{2, 8, 5}},
                    AddressCase{"high_bytes", {true, {{255, 254, 253, 0}}}, VersionTriple{255, 254, 253}},
                    AddressCase{"zero_first_byte", {true, {{0, 9, 30, 0}}}, std::nullopt},
                    AddressCase{"first_of_two", {true, {{2, 0, 1, 0}, {3, 0, 0, 0}}}, VersionTriple{2, 0, 1}},
                    AddressCase{"zero_first_then_good", {true, {{0, 1, 1, 1}, {3, 0, 0, 0}}}, std::nullopt},
                    AddressCase{"empty_list", {true, {}}, std::nullopt},
                    AddressCase{"not_ipv4", {false, {{1, 9, 22, 7}}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionLookup, UnresolvedNameGivesNothing) {
    TableResolver resolver;
    EXPECT_EQ(lookUpLatestVersion("missing.host", resolver), std::nullopt);
}

// Without a resolver argument the lookup asks the machine itself, so this test depends on its name
// resolution. The loopback address loses its last byte and becomes 127.0.0.
TEST(VersionLookup, SystemResolverOnThisMachine) {
    // localhost is 127.0.0.1 everywhere; a reserved .invalid name never resolves.
    EXPECT_EQ(lookUpLatestVersion("localhost"), (VersionTriple{127, 0, 0}));
    EXPECT_EQ(lookUpLatestVersion("firmware-version.invalid"), std::nullopt);
    EXPECT_EQ(lookUpLatestVersion(""), std::nullopt);
}

struct CompareCase {
    VersionTriple latest;
    VersionTriple running;
    bool newer;
};

class VersionCompare : public testing::TestWithParam<CompareCase> {};

TEST_P(VersionCompare, ComparesAsNumbersInOrder) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(isNewerVersion(c.latest, c.running), c.newer);
}

INSTANTIATE_TEST_SUITE_P(Lookup, VersionCompare,
                         testing::Values(CompareCase{{1, 9, 22}, {1, 9, 21}, true},
                                         CompareCase{{1, 9, 22}, {1, 9, 22}, false},
                                         CompareCase{{1, 9, 22}, {2, 0, 0}, false},
                                         CompareCase{{2, 9, 0}, {2, 8, 5}, true},
                                         CompareCase{{2, 8, 5}, {2, 8, 5}, false},
                                         CompareCase{{2, 10, 0}, {2, 9, 3}, true},
                                         CompareCase{{2, 9, 3}, {2, 10, 0}, false},
                                         CompareCase{{10, 0, 0}, {9, 9, 9}, true},
                                         CompareCase{{1, 10, 0}, {1, 9, 255}, true},
                                         CompareCase{{1, 8, 255}, {1, 9, 0}, false}),
                         [](const auto& info) {
                             // Underscores replace the dots, which GoogleTest does not accept in
                             // test names. The first case becomes Latest1_9_22_Running1_9_21;
                             // listing the same pair twice would produce a duplicate name.
                             auto text = [](const VersionTriple& v) {
                                 return std::to_string(v.major) + "_" + std::to_string(v.minor) + "_" +
                                        std::to_string(v.revision);
                             };
                             return "Latest" + text(info.param.latest) + "_Running" + text(info.param.running);
                         });

}  // namespace
