// CTest label: orchestrator
// CTest label: bad_inputs
// `morvel-host build` on drawings it cannot build: a run that builds no
// cabinet of the profiles drawn fails with the reason on stderr, and a corner
// drawn out of range is told as such at any magnitude, whether or not the
// sketch can still close a profile around it. The planners' subcommands take
// as many cabinets as one build does, and refuse one more before planning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;

// One drawn sketch: a closed outline through `corners` (cm) with `code`
// written inside near its first corner.
struct Drawn {
    std::string sketch;
    std::vector<std::pair<double, double>> corners;
    std::string code = "720mm";
};

// A design file of the sketches drawn.
std::string design_of(const std::vector<Drawn>& drawn) {
    nlohmann::json sketches = nlohmann::json::array();
    for (const Drawn& d : drawn) {
        nlohmann::json points = nlohmann::json::array(), curves = nlohmann::json::array();
        for (std::size_t i = 0; i < d.corners.size(); ++i) {
            points.push_back({{"p", {d.corners[i].first, d.corners[i].second, 0}}});
            curves.push_back({{"type", "line"}, {"start", i}, {"end", (i + 1) % d.corners.size()}});
        }
        const double x = d.corners[0].first, y = d.corners[0].second;
        sketches.push_back(
            {{"name", d.sketch},
             {"originPlane", "xy"},
             {"frame", {{"origin", {0, 0, 0}}, {"x", {1, 0, 0}}, {"y", {0, 1, 0}}, {"n", {0, 0, 1}}}},
             {"points", points},
             {"curves", curves},
             {"texts", {{{"text", d.code}, {"height", 2}, {"corner", {x + 4, y + 10, 0}}, {"diagonal", {x + 24, y + 13, 0}}}}}});
    }
    return nlohmann::json{{"format", "morvel-host-design"},
                          {"version", 1},
                          {"designIntent", 2},
                          {"components", {{{"name", "Root"}, {"sketches", sketches}}}}}
        .dump();
}

// A design file whose sketch "Run" holds one closed outline.
std::string outline_design(const std::vector<std::pair<double, double>>& corners) {
    return design_of({{"Run", corners}});
}

morvel::test::RunResult build(const std::string& design_text, const fs::path& dir, const std::string& out = "out") {
    const fs::path file = dir / "drawn.morvel.json";
    EXPECT_TRUE(util::atomic_write(file, design_text));
    return morvel::test::run_program(
        {morvel::test::build_program("morvel-host").string(), "build", file.string(), (dir / out).string()}, false);
}

}  // namespace

// A 60 x 60 rectangle whose far side lies at x: at the 10 km bound it
// builds; past it, at every magnitude up to the largest double either way,
// the corner is named.
TEST(BuildDriver, ACornerOutOfRangeIsToldAtAnyMagnitude) {
    morvel::test::TempDir dir("build_driver");
    {
        const auto r = build(outline_design({{999940, 0}, {1e6, 0}, {1e6, 60}, {999940, 60}}), dir.path());
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_NE(r.output.find("Built 1 cabinet"), std::string::npos) << r.output;
    }
    const struct {
        double x;
        const char* told;  // the corner as the line prints it
    } far[] = {{1000000.5, "(1000000.5, "}, {2e6, "(2000000.0, "}, {1e20, "(1e+20, "},
               {1e200, "(1e+200, "},     {1e308, "(1e+308, "},   {-1e308, "(-1e+308, "}};
    for (const auto& f : far) {
        SCOPED_TRACE(f.x);
        const double x0 = f.x > 0 ? 0 : f.x, x1 = f.x > 0 ? f.x : 0;
        const auto r = build(outline_design({{x0, 0}, {x1, 0}, {x1, 60}, {x0, 60}}), dir.path(), "far");
        EXPECT_EQ(r.status, 1) << r.output;
        // A refusal writes nothing: not even the settings the add-in starts with.
        EXPECT_FALSE(fs::exists(dir.path() / "far"));
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_NE(r.errors.find("a corner lies out of range (a length is at most 10 km): " + std::string(f.told)),
                  std::string::npos)
            << r.errors;
    }
}

TEST(BuildDriver, NoCabinetBuiltOfTheProfilesDrawnFails) {
    morvel::test::TempDir dir("build_driver");
    // A triangle of plain lines (an arrow drawn as a profile) is told how an
    // arrow is drawn; an outline of five sides is no cabinet either.
    const struct {
        std::vector<std::pair<double, double>> corners;
        const char* why;
    } cases[] = {
        {{{0, 0}, {60, 0}, {0, 60}},
         "a triangle of plain lines is a profile of its own, not a cabinet: draw an orientation arrow with "
         "construction lines, inside the rectangle whose front it turns"},
        {{{0, 0}, {60, 0}, {60, 60}, {30, 80}, {0, 60}},
         "only rectangles and L outlines of straight sides are built from a sketch"},
    };
    for (const auto& c : cases) {
        const auto r = build(outline_design(c.corners), dir.path());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Built 0 cabinets. 1 not built."), std::string::npos) << r.output;
        EXPECT_EQ(r.errors, "morvel-host build: no cabinet was built of the 1 profile(s) picked: Cabinet 1 (sketch "
                            "\"Run\"): " + std::string(c.why) + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
    // Into a folder of the user's: it is left as it was.
    fs::create_directories(dir.path() / "mine");
    EXPECT_EQ(build(outline_design({{0, 0}, {60, 0}, {0, 60}}), dir.path(), "mine").status, 1);
    EXPECT_TRUE(fs::is_empty(dir.path() / "mine"));
}

TEST(BuildDriver, ThePlannersTakeAsManyCabinetsAsOneBuild) {
    morvel::test::TempDir dir("build_driver");
    // n cabinets of 60 x 60 cm on a 70 cm grid, 50 to a row, in a room.
    auto batch = [&](int n) {
        nlohmann::json cabinets = nlohmann::json::array();
        for (int i = 0; i < n; ++i)
            cabinets.push_back({{"name", "K" + std::to_string(i)},
                                {"frame", {{"pos", {(i % 50) * 70, (i / 50) * 70, 0}}, {"W", 60}, {"D", 60}}},
                                {"texts", {"775mm"}}});
        const fs::path file = dir.path() / ("batch_" + std::to_string(n) + ".json");
        const nlohmann::json room = {{"boundary", {{-100, -100}, {3600, -100}, {3600, 800}, {-100, 800}}}};
        EXPECT_TRUE(util::atomic_write(file, nlohmann::json{{"cabinets", cabinets}, {"room", room}}.dump()));
        return file;
    };
    const fs::path at_bound = batch(500), past = batch(501);
    for (const char* planner : {"plan-island", "plan-room", "plan-covers", "orient"}) {
        SCOPED_TRACE(planner);
        const std::string host = morvel::test::build_program("morvel-host").string();
        const auto ok = morvel::test::run_program({host, planner, at_bound.string()}, false);
        EXPECT_EQ(ok.status, 0) << ok.errors;
        const auto r = morvel::test::run_program({host, planner, past.string()}, false);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, "morvel-host " + std::string(planner) +
                                ": the file holds 501 cabinets; one plan takes at most 500, as one build does: plan "
                                "the kitchen in parts\n");
    }
}

// A design past the build's bound of profiles is refused before its curves
// are arranged, on the line the build's own refusal gives, writing nothing.
// Loops that touch others are not counted then: such a design is refused
// once arranged, by its profiles' exact count.
TEST(BuildDriver, ADesignOfMoreProfilesThanOneBuildIsRefusedOnOneLine) {
    morvel::test::TempDir dir("build_driver");
    // n 60 x 60 squares in one sketch, 50 to a row, 10 cm apart; with
    // `nested`, one more square with a smaller one inside it (two profiles).
    auto squares = [](int n, bool nested) {
        std::vector<std::array<double, 4>> rects;
        for (int i = 0; i < n; ++i) {
            const double x = (i % 50) * 70.0, y = (i / 50) * 70.0;
            rects.push_back({x, y, x + 60, y + 60});
        }
        if (nested) rects.push_back({-200, 0, -140, 60}), rects.push_back({-190, 10, -170, 30});
        return morvel::test::drawn_rectangles(rects);
    };
    const auto line = [](int n) {
        return "morvel-host build: no cabinet was built of the " + std::to_string(n) + " profile(s) picked: the pick: " +
               std::to_string(n) + " profiles are picked; one build takes at most 500: build the kitchen in parts of "
               "fewer profiles\n";
    };
    for (const auto& [n, nested, refused] : {std::tuple{501, false, 501}, {10000, false, 10000}, {500, true, 502}}) {
        SCOPED_TRACE(n);
        const auto r = build(squares(n, nested), dir.path());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.errors, line(refused));
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
}

// The same rectangle drawn in two sketches is two cabinets in one box: the
// build says so. Its neighbour in another sketch is no such slip.
TEST(BuildDriver, TheSameOutlineInTwoSketchesIsTold) {
    morvel::test::TempDir dir("build_driver");
    const std::vector<std::pair<double, double>> square = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    const auto twice = build(design_of({{"Run", square}, {"Run again", square}}), dir.path());
    EXPECT_EQ(twice.status, 0) << twice.errors;
    EXPECT_NE(twice.output.find("\n  Cabinet 2 lies on Cabinet 1 (the same outline in two sketches)\n"),
              std::string::npos)
        << twice.output;
    const auto beside = build(design_of({{"Run", square}, {"Next", {{60, 0}, {120, 0}, {120, 60}, {60, 60}}}}), dir.path());
    EXPECT_EQ(beside.status, 0) << beside.errors;
    EXPECT_NE(beside.output.find("Built 2 cabinets"), std::string::npos) << beside.output;
    EXPECT_EQ(beside.output.find(" lies on "), std::string::npos) << beside.output;
}

// A batch file's interior is one of the dialog's: another text is refused,
// naming the ones there are, before any cabinet is planned.
TEST(BuildDriver, ABatchOfAnInteriorNoDialogOffersIsRefused) {
    morvel::test::TempDir dir("build_driver");
    const std::string host = morvel::test::build_program("morvel-host").string();
    for (const char* interior : {"Drawers", "Shelves", "drawers"}) {
        SCOPED_TRACE(interior);
        const fs::path file = dir.path() / "batch.json";
        const nlohmann::json cabinet = {{"frame", {{"pos", {0, 0, 0}}, {"W", 60}, {"D", 60}}}, {"texts", {"775mm"}}};
        ASSERT_TRUE(util::atomic_write(
            file, nlohmann::json{{"settings", {{"interior", interior}}}, {"cabinets", {cabinet}}}.dump()));
        const auto r = morvel::test::run_program({host, "plan-covers", file.string()}, false);
        if (std::string(interior) == "Drawers") {
            EXPECT_EQ(r.status, 0) << r.errors;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, "morvel-host plan-covers: settings.interior: expected one of \"Shelf\", \"None (Structure "
                            "Only)\", \"Drawers\", \"Combo\", \"CookerPlan\", \"LiftUp\"\n");
    }
}
