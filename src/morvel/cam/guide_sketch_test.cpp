// CTest label: cam_geometry
// The guide sketch of a sheet: chains drawn as sketch lines, tab points as
// sketch points, what is skipped, and what a failure leaves (nothing).
#include "morvel/cam/guide_sketch.h"

#include <gtest/gtest.h>

#include "host/base.h"
#include "morvel/cam/test_support_machining.h"
#include "util/text.h"

namespace {

using namespace morvel::machining_setup;
using morvel::machining_test::MachiningTest;
using morvel::toolpath_rules::Chain;
using morvel::toolpath_rules::Point;
namespace test = host::test;
using Strings = std::vector<std::string>;

// Runs the build with a fixed label and the fixture's report. The fixture shares its name with the
// result struct, which is why the struct is written with its full namespace in here.
class GuideSketch : public MachiningTest {
protected:
    std::optional<morvel::machining_setup::GuideSketch> build(const std::vector<Chain>& chains,
                                                              const std::vector<Point>& tabs, double z0 = 0.0,
                                                              morvel::machining_setup::detail::Laps* laps = nullptr) {
        return _build_guide_sketch(host::core::Application::get(), chains, tabs, z0, "Nest - Ply / Sheet_1", report,
                                   laps);
    }
    // A line's ends in the model frame: ((x, y, z), (x, y, z)).
    static std::array<double, 6> ends(const Ptr<fusion::SketchLine>& l) {
        // World geometry makes the expected numbers model coordinates whichever way the points
        // were converted, and the z values show the height of the plane.
        auto g = l->worldGeometry();
        return {g->startPoint()->x(), g->startPoint()->y(), g->startPoint()->z(),
                g->endPoint()->x(),   g->endPoint()->y(),   g->endPoint()->z()};
    }
};

// An empty plan is no early exit: plane, sketch and all three laps are still made, and nothing is
// noted.
TEST_F(GuideSketch, AnEmptyPlanStillMakesTheNamedPlaneAndSketch) {
    detail::Laps laps;
    const auto g = build({}, {}, 1.8, &laps);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->sketch->name(), "Morvel CAM Guides - Nest - Ply / Sheet_1");
    auto plane = root->constructionPlanes()->itemByName("Morvel CAM Plane - Nest - Ply / Sheet_1");
    ASSERT_TRUE(plane);
    EXPECT_FALSE(plane->isLightBulbOn());
    EXPECT_TRUE(g->chain_lines.empty());
    EXPECT_TRUE(g->points.empty());
    EXPECT_TRUE(g->skipped.empty());
    EXPECT_TRUE(report.notes.empty());
    Strings booked;
    for (const auto& [name, seconds] : laps.t) booked.push_back(name);
    EXPECT_EQ(booked, (Strings{"guide: plane + sketch", "guide: lines + points", "guide: sketch solve"}));
    // The deferral must not outlive the call, even when there was nothing to draw.
    EXPECT_FALSE(g->sketch->isComputeDeferred());
}

// Covers both levels of skipping. The first four chains are degenerate as a whole and give empty
// lists; the fifth loses its middle segment and keeps two lines; the sixth sits exactly on the
// 0.02 cm limit and is drawn in full.
TEST_F(GuideSketch, ChainsBecomeLinesInTravelOrderAndTooShortItemsAreSkipped) {
    const std::vector<Chain> chains = {
        {{5, 5}},                                   // one point
        {},                                         // empty
        {{0, 0}, {0.01, 0}},                        // 0.01 cm in all
        {{0, 0}, {5, 0}, {0, 0}},                   // closed, no area
        {{0, 0}, {10, 0}, {10.01, 0.01}, {20, 0}},  // a middle segment too short
        {{0, 0}, {0.02, 0}, {10, 0}},               // 0.02 cm is drawn
    };
    const auto g = build(chains, {{3, 4}, {7, 8}}, 2.0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->chain_lines.size(), chains.size());
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(g->chain_lines[i].empty()) << i;
    ASSERT_EQ(g->chain_lines[4].size(), 2u);
    EXPECT_EQ(ends(g->chain_lines[4][0]), (std::array<double, 6>{0, 0, 2, 10, 0, 2}));
    // The second line starts at (10.01, 0.01), not at (10, 0): the skipped segment leaves its
    // small gap instead of being bridged.
    EXPECT_EQ(ends(g->chain_lines[4][1]), (std::array<double, 6>{10.01, 0.01, 2, 20, 0, 2}));
    ASSERT_EQ(g->chain_lines[5].size(), 2u);
    EXPECT_EQ(ends(g->chain_lines[5][0]), (std::array<double, 6>{0, 0, 2, 0.02, 0, 2}));
    using Item = std::pair<std::string, Point>;
    // Four whole chains and one segment make the five items of the single note. The empty chain is
    // listed at (0, 0), which here looks the same as the two chains that really start there.
    EXPECT_EQ(g->skipped, (std::vector<Item>{{"chain", {5, 5}},
                                             {"chain", {0, 0}},
                                             {"chain", {0, 0}},
                                             {"chain", {0, 0}},
                                             {"line", {10, 0}}}));
    EXPECT_EQ(report.notes, (Strings{"Nest - Ply / Sheet_1: 5 degenerate sketch item(s) skipped (zero length / zero enclosed "
                              "area) — see cam_diagnostic.txt."}));
    ASSERT_EQ(g->points.size(), 2u);
    // Looks at the second tab point, so a swapped or shifted order would show.
    auto p = g->points[1]->worldGeometry();
    EXPECT_EQ((std::array<double, 3>{p->x(), p->y(), p->z()}), (std::array<double, 3>{7, 8, 2}));
}

TEST_F(GuideSketch, ASketchNotInModelCoordinatesConvertsEveryPoint) {
    // The frame probe fails (its conversion throws once): every point goes
    // through the sketch's conversion, and lands where it would have.
    test::add_fault({.member = "Sketch::modelToSketchSpace", .count = 1});
    // Taken as a baseline because the counter may already hold earlier calls; the assertion below
    // compares the difference.
    const auto before = test::call_count("Sketch::modelToSketchSpace");
    const auto g = build({{{1, 2}, {11, 2}}}, {{4, 5}}, 0.9);
    ASSERT_TRUE(g);
    // The probe stops at its first, throwing call, so the sum is 1 + 2 + 1 = 4. In a matching
    // frame the probe would make two calls and the points none.
    EXPECT_EQ(test::call_count("Sketch::modelToSketchSpace"), before + 4) << "the probe, two ends, one point";
    EXPECT_EQ(ends(g->chain_lines[0][0]), (std::array<double, 6>{1, 2, 0.9, 11, 2, 0.9}));
    EXPECT_EQ(g->points[0]->worldGeometry()->z(), 0.9);

    // The fault was good for one call and is used up, so the same sketch now passes the probe at
    // its real height.
    EXPECT_TRUE(_sketch_is_model_xy(g->sketch, 0.9));
    // Asking for z0 = 1.0 puts the probed points 0.1 cm off the sketch plane at 0.9, far beyond
    // the tolerance.
    EXPECT_FALSE(_sketch_is_model_xy(g->sketch, 1.0));
    // Model y is the normal of the XZ plane, so the probe point (10, 5, 0) lies 5 cm off this
    // sketch.
    EXPECT_FALSE(_sketch_is_model_xy(root->sketches()->add(root->xZConstructionPlane()), 0.0));
}

TEST_F(GuideSketch, ARefusedPlaneNameLeavesItShown) {
    test::add_fault({.member = "ConstructionPlane::name", .effect = test::Effect::Refuse});
    const auto g = build({}, {});
    ASSERT_TRUE(g);
    // The plane is reached through the sketch, as a lookup by the intended name cannot find it
    // here.
    auto plane = fusion::ConstructionPlane::cast(g->sketch->referencePlane());
    ASSERT_TRUE(plane);
    EXPECT_TRUE(plane->isLightBulbOn());
    EXPECT_NE(plane->name(), "Morvel CAM Plane - Nest - Ply / Sheet_1");
    // Naming is best effort, so its refusal costs neither the sketch nor a note to the user.
    EXPECT_TRUE(report.notes.empty());
}

// A guide sketch that failed half-way was left in the design, found by no
// clean-up when its plane kept the host's name: it goes again.
TEST_F(GuideSketch, AFailureDeletesWhatTheCallMade) {
    // Counts taken before the build let the test prove removal without relying on names, one of
    // which is refused below.
    const auto sketches = root->sketches()->count();
    const auto planes = root->constructionPlanes()->count();
    test::add_fault({.member = "ConstructionPlane::name", .effect = test::Effect::Refuse});
    // Each of the six chains is one line, so the fifth call fails with four lines already in the
    // sketch. The refused plane name shows that the deletion works on the object itself and not by
    // name.
    test::add_fault({.member = "SketchLines::addByTwoPoints", .nth = 5, .message = "no fifth line"});
    std::vector<Chain> chains;
    for (int i = 0; i < 6; ++i) chains.push_back({{0.0, 10.0 * i}, {50.0, 10.0 * i}});
    EXPECT_FALSE(build(chains, {{1, 1}}));
    EXPECT_EQ(report.notes, (Strings{"Nest - Ply / Sheet_1: CAM guide sketch failed (no fifth line) — degrading to evenly "
                              "spaced tabs / closed contours."}));
    EXPECT_EQ(root->sketches()->count(), sketches);
    EXPECT_EQ(root->constructionPlanes()->count(), planes);
}

// A plane, sketch, line or point the host did not make ends the sketch with
// its note, and what was made goes again.
TEST_F(GuideSketch, ANullFromTheHostEndsTheSketch) {
    const auto sketches = root->sketches()->count();
    const auto planes = root->constructionPlanes()->count();
    // The four members fail at successive stages: with no plane yet, with a plane but no sketch,
    // with an empty sketch, and with a line drawn. The one chain and one tab point passed below
    // are needed to reach the last two.
    for (const char* member : {"ConstructionPlanes::add", "Sketches::add", "SketchLines::addByTwoPoints", "SketchPoints::add"}) {
        SCOPED_TRACE(member);
        report.notes.clear();
        // Faults stay armed until cleared, so each round starts without the one before it.
        test::clear_faults();
        test::add_fault({.member = member, .effect = test::Effect::Null});
        EXPECT_FALSE(build({{{0, 0}, {50, 0}}}, {{1, 1}}));
        ASSERT_EQ(report.notes.size(), 1u);
        // This wording comes from the null check around host results and shows that the null was
        // caught there, not by a later call on it.
        EXPECT_TRUE(util::contains(report.notes[0], "CAM guide sketch failed (the host gave no ")) << report.notes[0];
        test::clear_faults();
        EXPECT_EQ(root->sketches()->count(), sketches);
        EXPECT_EQ(root->constructionPlanes()->count(), planes);
    }
}

// Without a design the build returns before it creates anything. That is not reported as a
// failure, so the notes stay empty.
TEST_F(GuideSketch, NoDesignNoSketchAndNoNote) {
    test::add_fault({.member = "Products::itemByProductType", .effect = test::Effect::Null});
    const auto planes = root->constructionPlanes()->count();
    EXPECT_FALSE(_design_root(host::core::Application::get()));
    EXPECT_FALSE(build({{{0, 0}, {1, 0}}}, {}));
    EXPECT_TRUE(report.notes.empty());
    test::clear_faults();
    EXPECT_EQ(root->constructionPlanes()->count(), planes);
    // With the fault gone the same lookup finds the root, so the null above came from the missing
    // product and not from the test's document.
    EXPECT_EQ(_design_root(host::core::Application::get()), root);
}

}  // namespace
