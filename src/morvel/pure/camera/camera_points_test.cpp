// CTest label: camera_planner
#include "morvel/pure/camera/camera_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"

namespace cam = morvel::camera;
namespace fs = std::filesystem;

namespace {

using cam::Vec3;
using V = std::vector<Vec3>;

// The settings folder, a fixed wall clock and UTC for the "saved" stamp.
class PointsFile : public ::testing::Test {
protected:
    // The "saved" stamp is local time, so the zone must be fixed before a test saves; tzset makes
    // the C library take up the new TZ. The earlier value is copied first, because setenv may
    // invalidate the pointer getenv gave.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Puts back the exact earlier state: a TZ that was unset is unset again, not set to an empty
    // text, which the C library treats differently. The closing tzset keeps UTC from lasting into
    // later tests of the same process.
    void TearDown() override {
        if (old_tz_)
            ::setenv("TZ", old_tz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Asks for the path on each call, so it follows a change of MORVEL_SETTINGS_DIR made inside a
    // test.
    std::string file_text() { return util::read_file(cam::points_path()); }
    // Binary mode keeps the bytes as given, which the bad UTF-8 and byte-order-mark cases need.
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before load_points opens the file.
    void write(const std::string& text) { std::ofstream(cam::points_path(), std::ios::binary) << text; }

    morvel::testing::SettingsDir settings_;
    util::ScopedClock clock_{std::make_shared<util::FakeClock>()};  // 2025-01-01 09:30 UTC
    // Empty when TZ was not set before the test; TearDown relies on the difference.
    std::optional<std::string> old_tz_;
};

TEST_F(PointsFile, WrittenWholeAsAsciiJson) {
    std::string why;
    ASSERT_TRUE(cam::save_points(V{{120, 85.5, 0}, {10.123456, -12.25, 0}}, V{{1, 2, 3}}, "Sp\u00fcle \U0001F373", &why))
        << why;
    EXPECT_EQ(cam::points_path(), settings_.path() / "photoshoot_points.json");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/imagery/testdata/camera_points.golden", file_text()), "");
    // Another reader takes it as JSON, in order, and the file is plain ASCII.
    const std::string py = morvel::testing::python_run(
        "import json, sys\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "d = json.loads(raw.decode('ascii'))\n"
        "print(list(d), d['label'] == 'Sp\\u00fcle \\U0001F373', d['points'][1], d['aims'])\n",
        {cam::points_path().string()});
    // 10.123456 comes back as 10.1235. The 0.0 and 1.0 matter too: Python would print 0 and 1 if
    // the file held whole numbers without a decimal point.
    EXPECT_EQ(py, "['schema', 'saved', 'label', 'points', 'aims'] True [10.1235, -12.25, 0.0] [[1.0, 2.0, 3.0]]\n");

    const auto back = cam::load_points(&why);
    // The set read back equals the rounded values, not the ones handed in, so a save and a load do
    // not give 10.123456 again.
    EXPECT_EQ(back.points, (std::vector<Vec3>{{120, 85.5, 0}, {10.1235, -12.25, 0.0}}));
    EXPECT_EQ(back.aims, (std::vector<Vec3>{{1, 2, 3}}));
    EXPECT_EQ(back.saved, "2025-01-01 09:30");
}

// Text and numbers may be mixed within one point. The second half checks that a refused text names
// the place by a zero-based index, and that the check comes before the earlier file is touched.
TEST_F(PointsFile, CoordinatesGivenAsText) {
    ASSERT_TRUE(cam::save_points(cam::PointRows{{"12.5", 0.0, 1.0}}));
    EXPECT_EQ(cam::load_points().points, (std::vector<Vec3>{{12.5, 0, 1}}));
    const std::string before = file_text();
    std::string why;
    EXPECT_FALSE(cam::save_points(cam::PointRows{{"twelve", 0.0, 1.0}}, {}, "", &why));
    EXPECT_NE(why.find("holds no number"), std::string::npos) << why;
    EXPECT_NE(why.find("in points[0]"), std::string::npos) << why;
    EXPECT_EQ(file_text(), before) << "the earlier file is kept";
}

TEST_F(PointsFile, NonFiniteCoordinatesAreRefused) {
    ASSERT_TRUE(cam::save_points(V{{1, 2, 3}}));
    const std::string before = file_text();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The text "inf" is the subtle case: it does read as a number, so it must be refused as not
    // finite and not with the "holds no number" reason that "twelve" gets.
    for (const cam::PointRows& rows :
         {cam::PointRows{{nan, 0.0, 0.0}}, cam::PointRows{{0.0, inf, 0.0}}, cam::PointRows{{"inf", 0.0, 0.0}}}) {
        std::string why;
        EXPECT_FALSE(cam::save_points(rows, {}, "", &why));
        EXPECT_NE(why.find("not a finite number"), std::string::npos) << why;
        EXPECT_EQ(file_text(), before);
    }
    // The same rule through the Vec3 overload and for an aim point, with valid points in front of
    // it.
    EXPECT_FALSE(cam::save_points(V{{1, 2, 3}}, V{{0, 0, nan}}));
    EXPECT_EQ(file_text().find("NaN"), std::string::npos);
}

TEST_F(PointsFile, AFailedWriteKeepsWhatWasThere) {
    // The file's place is taken by a folder with something in it: the rename cannot replace it.
    fs::create_directories(cam::points_path() / "keep");
    std::string why;
    EXPECT_FALSE(cam::save_points(V{{1, 2, 3}}, V{}, "", &why));
    EXPECT_NE(why.find("were not saved to"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_directory(cam::points_path() / "keep"));
    std::size_t leftovers = 0;
    // Counts each entry of the settings folder except the blocked path itself, so a temporary file
    // left beside it by the failed rename would make the sum 1.
    for (const auto& e : fs::directory_iterator(settings_.path())) leftovers += e.path() != cam::points_path();
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
    EXPECT_TRUE(cam::load_points().points.empty());
}

TEST_F(PointsFile, EmptySetsAndOtherLengths) {
    ASSERT_TRUE(cam::save_points(V{}));
    // An empty list stays on one line as [], unlike a filled one, and the last member is followed
    // by a line break and the brace.
    EXPECT_NE(file_text().find("\"points\": [],\n  \"aims\": []\n}"), std::string::npos) << file_text();
    ASSERT_TRUE(cam::save_points(cam::PointRows{{1.0, 2.0}, {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0, 4.0}}));
    // Six spaces are three levels of indent: the object, the list of points and the point. There
    // is no comma after 4.0 because it is the point's last coordinate.
    EXPECT_NE(file_text().find("      4.0\n"), std::string::npos) << "written with all its coordinates";
    EXPECT_EQ(cam::load_points().points, (std::vector<Vec3>{{1, 2, 3}})) << "and skipped when read";
}

TEST_F(PointsFile, WhereTheFolderIs) {
    ::setenv("MORVEL_SETTINGS_DIR", "", 1);
    // A variable set to an empty text counts as not set, so the folder under the home directory is
    // used; the fixture keeps that home inside its own root.
    EXPECT_EQ(cam::settings_dir(), settings_.root() / "home" / "Documents" / "Morvel_Settings");
    EXPECT_TRUE(fs::is_directory(cam::settings_dir()));

    // A folder that cannot be made (its parent is a file): the path still comes back.
    const fs::path blocker = settings_.root() / "plain_file";
    std::ofstream(blocker) << "x";
    ::setenv("MORVEL_SETTINGS_DIR", (blocker / "settings").c_str(), 1);
    EXPECT_EQ(cam::settings_dir(), blocker / "settings");
    std::string why;
    // The failure to make the folder, silent in settings_dir, surfaces here as a failed save with
    // a reason, while the load below just gives the empty set.
    EXPECT_FALSE(cam::save_points(V{{1, 2, 3}}, V{}, "", &why));
    EXPECT_FALSE(why.empty());
    const auto got = cam::load_points();
    EXPECT_TRUE(got.points.empty() && got.aims.empty() && got.saved.empty());
}

TEST_F(PointsFile, ReadingOutsideInput) {
    std::string why;
    const auto none = cam::load_points(&why);
    EXPECT_TRUE(none.points.empty() && none.aims.empty() && none.saved.empty());
    EXPECT_EQ(why, "") << "no file is no failure";

    // `refused` is kept apart from the expected points because an empty set alone does not tell a
    // refused file from an accepted one with nothing in it.
    struct Case {
        std::string text;
        std::vector<Vec3> points, aims;
        std::string saved;
        bool refused;
        const char* what;
    };
    // The first four texts are accepted, the rest refused. Several refused ones start with a valid
    // [1, 2, 3] to show that one bad entry discards the whole set and not just itself. 1e400 is
    // valid JSON but exceeds the largest double, about 1.8e308, and the last text is valid apart
    // from its size.
    const std::vector<Case> cases = {
        {R"({"aims": [[1, 2, 3]]})", {}, {{1, 2, 3}}, "", false, "points missing, aims present"},
        {R"({"points": [[1, 2, 3]], "saved": 5})", {{1, 2, 3}}, {}, "5", false, "saved as a number"},
        {R"({"points": [[1, 2, 3]], "saved": 2.5})", {{1, 2, 3}}, {}, "2.5", false, "saved as a real"},
        {R"({"schema": 2, "points": [[1, 2], [4, 5, 6]]})", {{4, 5, 6}}, {}, "", false, "a short entry is skipped"},
        {"not json", {}, {}, "", true, "not JSON"},
        {"[[1, 2, 3]]", {}, {}, "", true, "an array at the top"},
        {R"({"points": 5})", {}, {}, "", true, "a bare number for the list"},
        {R"({"points": null})", {}, {}, "", true, "null for the list"},
        {R"({"points": "abc"})", {}, {}, "", true, "a text for the list"},
        {R"({"points": {"a": 1, "b": 2, "c": 3}})", {}, {}, "", true, "an object for the list"},
        {R"({"points": [[1, 2, 3], 7]})", {}, {}, "", true, "a bare number entry empties everything"},
        {R"({"points": [[1, 2, 3], "xyz"]})", {}, {}, "", true, "a text entry"},
        {R"({"points": [[1, 2, 3], {"x": 1, "y": 2, "z": 3}]})", {}, {}, "", true, "an object entry"},
        {R"({"points": [[1, 2, 3], [1, null, 3]]})", {}, {}, "", true, "null as a coordinate"},
        {R"({"points": [[1, 2, 3], [1, "2", 3]]})", {}, {}, "", true, "a text as a coordinate"},
        {R"({"points": [[1, 2, 3], [1, true, 3]]})", {}, {}, "", true, "true as a coordinate"},
        {R"({"points": [[1, 2, 3], [1, [2], 3]]})", {}, {}, "", true, "a list as a coordinate"},
        {R"({"points": [[1e400, 2, 3]]})", {}, {}, "", true, "an overflowing coordinate"},
        {"\xEF\xBB\xBF{\"points\": []}", {}, {}, "", true, "a byte-order mark"},
        {"{\"label\": \"\xC3\", \"points\": [[1, 2, 3]]}", {}, {}, "", true, "bad UTF-8"},
        {"{\"points\": " + std::string(40, '[') + std::string(40, ']') + "}", {}, {}, "", true, "nested too deep"},
        {"{\"points\": [[1, 2, 3]], \"pad\": \"" + std::string(cam::MAX_POINTS_FILE_BYTES, ' ') + "\"}", {}, {}, "",
         true, "over 1 MiB"},
    };
    for (const Case& c : cases) {
        write(c.text);
        // A new string for each case, so that a reason left by the case before cannot pass for
        // this one.
        std::string reason;
        const auto got = cam::load_points(&reason);
        EXPECT_EQ(got.points, c.points) << c.what;
        EXPECT_EQ(got.aims, c.aims) << c.what;
        EXPECT_EQ(got.saved, c.saved) << c.what;
        EXPECT_EQ(reason.empty(), !c.refused) << c.what << ": " << reason;
    }
}

}  // namespace
