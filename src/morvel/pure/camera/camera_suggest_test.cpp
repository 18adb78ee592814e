// CTest label: camera_planner
#include "morvel/pure/camera/camera_suggest.h"

#include <gtest/gtest.h>

#include <cmath>

#include "morvel/pure/camera/test_support_camera.h"

namespace cam = morvel::camera;

namespace {

using cam::Layout;
using cam::Box;
using cam::Span;
using cam::Vec2;
using cam::detail::SuggestCandidate;

TEST(CameraSuggest, DistanceWeight) {
    const std::pair<double, double> table[] = {{0, 0.15},  {30, 0.15},     {60, 0.15}, {90, 0.575},
                                               {120, 1.0}, {250, 1.0},     {400, 1.0}, {401, 0.9975},
                                               {540, 0.65}, {680, 0.3},    {1000, 0.3}};
    for (const auto& [d, w] : table) EXPECT_NEAR(cam::_sweet(d), w, 1e-12) << d;
}

TEST(CameraSuggest, InsetNeverInverts) {
    EXPECT_EQ(cam::_inset_rect({0, 0, 400, 300}, 25), (Box{25, 25, 375, 275}));
    EXPECT_EQ(cam::_inset_rect({0, 0, 40, 300}, 25), (Box{19, 25, 21, 275}));
    EXPECT_EQ(cam::_inset_rect({0, 0, 1.5, 300}, 25), (Box{0, 25, 1.5, 275}));
}

TEST(CameraSuggest, MarginalGainAgainstTheLedger) {
    // 150 cm of run A seen from 200 cm (full weight), run B already covered.
    const std::vector<Span> two{{"A", 0.5, 150, 200}, {"B", 1.0, 300, 200}};
    EXPECT_DOUBLE_EQ(cam::_marginal(two, {{"B", 1.0}}), 150 * 1.25) << "the pair bonus counts the covered run";
    EXPECT_DOUBLE_EQ(cam::_marginal({two[0]}, {}), 150.0);
    EXPECT_DOUBLE_EQ(cam::_marginal({two[0]}, {{"A", 0.8}}), 0.2 * 300) << "only the uncovered share";
    EXPECT_EQ(cam::_marginal({two[0]}, {{"A", 1.0}}), 0.0);
    EXPECT_EQ(cam::_coverage_score({}, 3), 0.0);
    EXPECT_DOUBLE_EQ(cam::_coverage_score({{"A", 0.5, 100, 30}}, 1), 15.0) << "a close-up weighs 0.15";
}

// A candidate seeing one run fully at 200 cm: its gain is `cm` while the run is uncovered.
SuggestCandidate cand(Vec2 pos, const std::string& label, double cm) { return {pos, {1, 0}, {{label, 1.0, cm, 200}}}; }

std::vector<Vec2> positions(const std::vector<cam::detail::SuggestPick>& picks) {
    std::vector<Vec2> out;
    for (const auto& p : picks) out.push_back(p.pos);
    return out;
}

TEST(CameraSuggest, GreedySelection) {
    using P = std::vector<Vec2>;
    // The stop rule: after a first gain of 1000, 50 still picks, 49.9 ends the search.
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "A", 1000), cand({500, 0}, "B", 50)}, 5, 80, {})),
              (P{{0, 0}, {500, 0}}));
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "A", 1000), cand({500, 0}, "B", 49.9)}, 5, 80, {})),
              (P{{0, 0}}));
    // The separation: exactly min_sep is allowed, 0.1 cm closer is not.
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "A", 1000), cand({80, 0}, "B", 500)}, 5, 80, {})),
              (P{{0, 0}, {80, 0}}));
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "A", 1000), cand({79.9, 0}, "B", 500)}, 5, 80, {})),
              (P{{0, 0}}));
    // Equal gains: the first candidate in order wins; a gain of 0 never does.
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "A", 100), cand({300, 0}, "B", 100)}, 1, 80, {})),
              (P{{0, 0}}));
    EXPECT_TRUE(cam::detail::select_picks({cand({0, 0}, "A", 0)}, 3, 80, {}).empty());
    // Two runs sharing a label share a ledger entry: once "S" is covered neither adds.
    EXPECT_EQ(positions(cam::detail::select_picks({cand({0, 0}, "S", 1000), cand({500, 0}, "S", 900)}, 5, 80, {})),
              (P{{0, 0}}));
    // The count bounds the steps; zero makes none.
    EXPECT_TRUE(cam::detail::select_picks({cand({0, 0}, "A", 1000)}, 0, 80, {}).empty());
    // A refinement may move a pick and raise its gain; the ledger takes its spans.
    const auto refined = cam::detail::select_picks(
        {cand({0, 0}, "A", 1000), cand({500, 0}, "B", 400)}, 2, 80,
        [](cam::detail::SuggestPick& p, const cam::detail::Ledger&) {
            if (p.pos == Vec2{0, 0}) {
                p.pos = {10, 0};
                p.spans.push_back({"B", 1.0, 400, 200});
                p.gain = 1400 * 1.25;
            }
        });
    EXPECT_EQ(positions(refined), (P{{10, 0}})) << "B was covered by the refined first pick";
}

TEST(CameraSuggest, ViewpointsOfAKitchen) {
    const Layout u = cam::analyze_scene(cam::test::u_shape().boxes);
    const auto picks = cam::suggest_points(u);
    ASSERT_GE(picks.size(), 2u);
    EXPECT_LE(picks.size(), 4u) << "three wall runs: at most four suggestions";
    const auto region = *cam::interior_region(u);
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const auto& p = picks[i];
        EXPECT_EQ(p.point[2], u.floor);
        EXPECT_TRUE(cam::point_in_rect(cam::xy(p.point), region)) << i;
        for (const auto& r : u.runs) EXPECT_FALSE(cam::point_in_rect(cam::xy(p.point), r->rect, cam::CLEAR_RADIUS));
        EXPECT_FALSE(p.sees.empty());
        EXPECT_GT(p.score, 0.0);
        // The aim's height is the mean mid-height of the runs it looks at: between
        // the base runs' 45 and the tall run's 110.
        EXPECT_GE(p.aim[2], 45.0);
        EXPECT_LE(p.aim[2], 110.0);
    }
    EXPECT_GT(picks[0].score, picks.back().score);

    // Byte-for-byte the same twice.
    const auto again = cam::suggest_points(u);
    ASSERT_EQ(again.size(), picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        EXPECT_EQ(again[i].point, picks[i].point);
        EXPECT_EQ(again[i].aim, picks[i].aim);
        EXPECT_EQ(again[i].score, picks[i].score);
    }
}

TEST(CameraSuggest, DefaultCountFollowsTheWallRuns) {
    struct Case {
        cam::test::Scene scene;
        int count;
    };
    const Case cases[] = {{cam::test::straight(), 2}, {cam::test::galley(), 3}, {cam::test::u_shape(), 4}};
    for (const Case& c : cases) {
        const Layout l = cam::analyze_scene(c.scene.boxes);
        const auto by_default = cam::suggest_points(l);
        const auto counted = cam::suggest_points(l, {.count = c.count});
        const auto more = cam::suggest_points(l, {.count = c.count + 3});
        ASSERT_EQ(by_default.size(), counted.size()) << c.scene.name;
        EXPECT_LE(static_cast<int>(by_default.size()), c.count) << c.scene.name;
        EXPECT_LE(by_default.size(), more.size());
    }
}

TEST(CameraSuggest, NothingToSuggest) {
    EXPECT_TRUE(cam::suggest_points(Layout{}).empty());
    const Layout s = cam::analyze_scene(cam::test::straight().boxes);
    EXPECT_TRUE(cam::suggest_points(s, {.count = 0}).empty());
    EXPECT_THROW(cam::suggest_points(s, {.grid = 0.0}), std::invalid_argument);
    // A floor so small that every grid point stands against a cabinet.
    const Layout tiny = cam::test::layout_of(
        {cam::test::make_run('x', {0, 100}, 60, {0, 1}, {0, 0, 100, 60}, 0, 90, "S"),
         cam::test::make_run('x', {0, 100}, 100, {0, -1}, {0, 100, 100, 160}, 0, 90, "N")});
    EXPECT_TRUE(cam::suggest_points(tiny).empty());
    // The floor level is the points' height.
    Layout raised = s;
    raised.floor = 5.0;
    for (const auto& p : cam::suggest_points(raised)) EXPECT_EQ(p.point[2], 5.0);
}

}  // namespace
