// The sector map as text and as a report: the totals count what the map shows, a report reads
// back as the map it was made from, and a report that is not one is refused whatever it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "report/JsonText.h"
#include "report/ReadReport.h"
#include "report/SectorMapText.h"
#include "report/ZlibStream.h"

#if MORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace Tarvelin {
namespace {

// Checks the text drawing of a sector map, the JSON report written from a map and read back, and
// the JSON and zlib writers, the latter against zlib where the build has it. The map tests start
// from randomMap, whose seeded generator gives the same map on each run: a track that is not done
// is NotRead throughout, the others draw states 1 to 3. Both ReadReport tests use one temp file
// name made from the process id, so each writes the file before reading it and removes it at its
// end.
SectorMap randomMap(bool hd, int cylinders, uint32_t seed) {
    SectorMap map(hd, cylinders);
    std::mt19937 random(seed);
    for (int t = 0; t < map.trackCount(); ++t) {
        TrackRecord& track = map.track(t);
        track.done = random() % 8 != 0;
        track.retries = int(random() % 30);
        for (int n = 0; n < map.sectorsPerTrack(); ++n)
            track.sectors[size_t(n)] = !track.done ? SectorState::NotRead : SectorState(1 + random() % 3);
    }
    return map;
}

TEST(SectorMapText, TheTotalsCountTheMarksAndEveryMarkIsInItsPlace) {
    for (bool hd : {false, true}) {
        const SectorMap map = randomMap(hd, hd ? 80 : 82, 3);
        const std::string text = sectorMapText(map);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        const int sectors = map.sectorsPerTrack();
        // Three heading lines, a row for each sector of both sides, then the totals: 26 lines for
        // 11 sectors. The code below indexes lines by this layout, so a wrong count has to stop
        // the test.
        ASSERT_EQ(lines.size(), size_t(3 + 2 * sectors + 1));
        std::map<char, int> marks;
        for (int head = 0; head < 2; ++head)
            for (int n = 0; n < sectors; ++n) {
                std::string row = lines[size_t(3 + head * sectors + n)].substr(18);
                row.resize(size_t(map.cylinders()), ' ');  // trailing blanks are cut
                for (int c = 0; c < map.cylinders(); ++c) {
                    EXPECT_EQ(row[size_t(c)], sectorMark(map.state(c, head, n)));
                    ++marks[row[size_t(c)]];
                }
            }
        const SectorTotals totals = map.totals();
        EXPECT_EQ(marks['.'], totals.good);
        EXPECT_EQ(marks['X'], totals.bad);
        EXPECT_EQ(marks['-'], totals.missing);
        // Blanks cut from the end of a row count here because the resize above put them back.
        EXPECT_EQ(marks[' '], totals.notRead);
        EXPECT_EQ(lines.back(), "Sectors: " + sectorTotalsText(totals));
        // The last heading line numbers the columns by the cylinder's units digit, starting where
        // the marks do; with 82 cylinders it ends in 0 and 1.
        EXPECT_EQ(lines[2].substr(18), [&] {
            std::string units;
            for (int c = 0; c < map.cylinders(); ++c) units += char('0' + c % 10);
            return units;
        }());
    }
}

TEST(ReadReport, ReadsBackAsTheMapItWasMadeFrom) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("morvane-report-" + std::to_string(getpid()));
    // 82 cylinders is the most a disk has: such a report must read back for a merge.
    for (const auto& [hd, cylinders] : {std::pair{false, 80}, std::pair{true, 80}, std::pair{false, 82}}) {
        SectorMap map = randomMap(hd, cylinders, 9);
        const SectorOrigin origins[] = {SectorOrigin::Clean, SectorOrigin::Retried, SectorOrigin::Voted,
                                        SectorOrigin::Disagreeing, SectorOrigin::Flux, SectorOrigin::None};
        // Six different origins on one track make the order of the letters checkable: the string
        // must start with CRVDF- and, with 11 sectors, go on with five more dashes.
        for (size_t n = 0; n < 6; ++n) map.track(3).origins[n] = origins[n];
        const std::string sha(64, 'b');
        ASSERT_TRUE(writeReport(file.wstring(), map, {"read", "disk \"1\".adf", "disk", "partial success", 3, {}, sha}));
        SectorMap back;
        std::string backSha;
        ASSERT_TRUE(readReportMap(file.wstring(), back, &backSha));
        EXPECT_EQ(backSha, sha);
        EXPECT_EQ(back.hd(), hd);
        EXPECT_EQ(back.cylinders(), cylinders);
        ASSERT_EQ(back.trackCount(), map.trackCount());
        for (int t = 0; t < map.trackCount(); ++t) {
            EXPECT_EQ(back.track(t).done, map.track(t).done);
            EXPECT_EQ(back.track(t).sectors, map.track(t).sectors);
        }
        nlohmann::json parsed;
        std::ifstream in(file);
        ASSERT_TRUE(parseJson(std::string(std::istreambuf_iterator<char>(in), {}), parsed));
        EXPECT_EQ(parsed.at("image"), "disk \"1\".adf");
        EXPECT_EQ(int(parsed.at("totals").at("bad")), map.totals().bad);
        // How each sector was had, one letter each; a sector without one is "-".
        EXPECT_EQ(parsed.at("tracks")[3].at("obtained"),
                  "CRVDF-" + std::string(size_t(map.sectorsPerTrack()) - 6, '-'));
    }
    std::filesystem::remove(file);
}

TEST(ReadReport, AnythingButAReportIsRefused) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("morvane-report-" + std::to_string(getpid()));
    std::string good = reportJson(randomMap(false, 80, 1), {});
    std::string wrongLetter = good;
    // Twelve is the length of the text searched for, so this replaces the first state letter of
    // the first track in the file.
    wrongLetter[wrongLetter.find("\"sectors\": \"") + 12] = 'Q';
    std::string tooFewLetters = good;
    tooFewLetters.erase(tooFewLetters.find("\"sectors\": \"") + 12, 1);
    std::string trackBeyond = good;
    // 80 cylinders of two sides give tracks 0 to 159, so 160 is the first number out of range.
    trackBeyond.replace(trackBeyond.find("\"track\": 0,"), 11, "\"track\": 160,");
    // From text that is no JSON, over JSON of the wrong shape, to reports with a single wrong
    // value. 83 cylinders is one more than the largest count that reads back, and the 100000 open
    // brackets would overflow the stack of a recursive parser without a depth limit.
    const std::string cases[] = {
        "", "{", "[]", "null", "{\"density\": \"DD\"}", std::string(100000, '['), good.substr(0, good.size() / 2),
        wrongLetter, tooFewLetters, trackBeyond, std::string("{\"density\": \"DD\", \"cylinders\": 90, \"tracks\": []}"),
        std::string("{\"density\": \"DD\", \"cylinders\": 83, \"tracks\": []}"),
        std::string("\xff\xfe{}", 4),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before it is read; opening it also drops the previous case's text.
        std::ofstream(file, std::ios::binary) << text;
        SectorMap map;
        EXPECT_FALSE(readReportMap(file.wstring(), map));
    }
    std::filesystem::remove(file);
}

TEST(JsonText, StringsRoundTripAndBytesThatAreNoUtf8BecomeReplacementCharacters) {
    struct Case {
        // written is the exact JSON string expected for text, and readBack is what parsing that
        // gives. The two ends differ only where a byte that is no UTF-8, or a sequence cut short,
        // became EF BF BD, which is U+FFFD.
        std::string text, written, readBack;
    };
    const Case cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"quote \" back \\ tab \t bell \a", "\"quote \\\" back \\\\ tab \\t bell \\u0007\"", "quote \" back \\ tab \t bell \a"},
        {"Disk Ã", "\"Disk Ã\"", "Disk Ã"},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\"", "bad \xef\xbf\xbd byte"},
        {"cut \xc3", "\"cut \xef\xbf\xbd\"", "cut \xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        const std::string written = jsonText({{"name", c.text}});
        EXPECT_EQ(written, "{\n  \"name\": " + c.written + "\n}\n");
        nlohmann::json value;
        ASSERT_TRUE(parseJson(written, value)) << written;
        EXPECT_EQ(value.at("name"), c.readBack);
    }
    nlohmann::json value;
    EXPECT_TRUE(parseJson(" { \"a\" : [1, 2.5e1, true, false, null, {}], \"b\": \"\\/\" } ", value));
    EXPECT_EQ(value.at("a").size(), 6u);
    EXPECT_EQ(value.at("a").at(1), 25.0);
    EXPECT_EQ(value.at("b"), "/");
    for (const std::string& bad : {std::string("{\"a\" 1}"), std::string("[1,]"), std::string("\"open"), std::string("tru"),
                                   std::string("{} x"), std::string("[\"\\q\"]"), std::string("\"\x01\""),
                                   std::string(34, '[') + std::string(34, ']')})
        EXPECT_FALSE(parseJson(bad, value)) << bad;
    // 33 levels parse and the 34 above do not, which fixes the limit exactly. The brackets balance
    // in both, so depth is the only difference.
    EXPECT_TRUE(parseJson(std::string(33, '[') + std::string(33, ']'), value));
}

// The layout people read: the outer object a member a line, an array of objects an element a
// line (nested, too), everything else on its member's line.
TEST(JsonText, TheOuterObjectAndArraysOfObjectsTakeALineEach) {
    const JsonObject report = {{"job", "read"},
                               {"totals", {{"good", 2}, {"bad", 0}}},
                               {"empty", JsonObject::array()},
                               {"fileSystem", {{"dos", true}, {"damaged", {{{"path", "a"}}, {{"path", "b"}}}}}},
                               {"tracks", {{{"track", 0}, {"badSectors", {1, 2}}}, {{"track", 1}, {"badSectors", JsonObject::array()}}}}};
    // Members keep the order they were listed in, not sorted by name. An array one object deeper
    // moves in by two: the elements of tracks have four spaces before them, those of damaged six.
    EXPECT_EQ(jsonText(report),
              "{\n"
              "  \"job\": \"read\",\n"
              "  \"totals\": { \"good\": 2, \"bad\": 0 },\n"
              "  \"empty\": [],\n"
              "  \"fileSystem\": { \"dos\": true, \"damaged\": [\n"
              "      { \"path\": \"a\" },\n"
              "      { \"path\": \"b\" }\n"
              "    ] },\n"
              "  \"tracks\": [\n"
              "    { \"track\": 0, \"badSectors\": [1, 2] },\n"
              "    { \"track\": 1, \"badSectors\": [] }\n"
              "  ]\n"
              "}\n");
}

// The picture's checks and its stream without zlib, against zlib itself.
TEST(ZlibStream, TheStreamWithoutZlibIsOneZlibReads) {
#if MORVANE_HAVE_ZLIB
    // A stored deflate block holds at most 65535 bytes, so the sizes lie on both sides of that
    // edge: 65536 needs a second block, 200000 a fourth (3 * 65535 = 196605). Size 0 must still
    // give a complete stream.
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(200000)}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 300);
        EXPECT_EQ(crc32Of(bytes), uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(size)))) << size;
        for (const std::vector<uint8_t>& stream : {storedZlibStream(bytes), zlibStream(bytes)}) {
            // One byte more than needed, so a stream that unpacks one byte too long shows in got,
            // and the buffer is not empty for size 0.
            std::vector<uint8_t> back(size + 1);
            uLongf got = uLongf(back.size());
            EXPECT_EQ(uncompress(back.data(), &got, stream.data(), uLong(stream.size())), Z_OK) << size;
            back.resize(got);
            EXPECT_TRUE(back == bytes) << size;
        }
    }
#else
    GTEST_SKIP() << "built without zlib to check against";
#endif
}

}  // namespace
}  // namespace Tarvelin
