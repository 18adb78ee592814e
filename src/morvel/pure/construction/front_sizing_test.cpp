// CTest label: rules
#include "morvel/pure/construction/front_sizing.h"

#include <gtest/gtest.h>

#include <optional>

namespace fs = morvel::front_sizing;

namespace {

constexpr double kTol = 1e-9;

TEST(FrontSizing, DoorLeaves) {
    auto pair = fs::door_leaves(80, 72, true, false, 0, 0.3, 0.6, 0.45, false);
    ASSERT_EQ(pair.leaves.size(), 2u);
    EXPECT_EQ(pair.drop, 0.0);
    const auto& l = pair.leaves[0];
    const auto& r = pair.leaves[1];
    EXPECT_EQ(l.name, "Cabinet_Door_1");
    EXPECT_EQ(r.name, "Cabinet_Door_2");
    EXPECT_NEAR(l.width, 39.4, kTol);
    EXPECT_EQ(l.width, r.width);
    EXPECT_NEAR(l.height, 71.55, kTol);
    EXPECT_NEAR(l.x, 0.3, kTol);
    EXPECT_NEAR(r.x, l.x + l.width + 0.6, kTol);
    EXPECT_TRUE(l.hinge_left) << "a pair hinges outward whatever hinge_left says";
    EXPECT_FALSE(r.hinge_left);

    auto upper = fs::door_leaves(40, 70, false, true, 0, 0.3, 0.6, 0.45);
    ASSERT_EQ(upper.leaves.size(), 1u);
    EXPECT_EQ(upper.leaves[0].name, "Cabinet_Door");
    EXPECT_NEAR(upper.leaves[0].width, 39.4, kTol) << "a single leaf subtracts no centre gap";
    EXPECT_NEAR(upper.leaves[0].height, 71.35, kTol);
    EXPECT_TRUE(upper.leaves[0].hinge_left);
    EXPECT_EQ(upper.drop, -1.8);
    EXPECT_NEAR(upper.leaves[0].height + upper.drop, 70 - 0.45, kTol) << "the leaf top stays under the top reveal";

    EXPECT_FALSE(fs::door_leaves(40, 70, false, false, 0, 0.3, 0.6, 0.45, false).leaves[0].hinge_left);
    EXPECT_EQ(fs::door_leaves(80, 72, true, false, 0, 0.3, 0.6, 0.45, std::nullopt, "Lift_Flap").leaves[1].name,
              "Lift_Flap_2");
}

// A glass leaf keeps the profile asked for while a pane is left between its
// rails and stiles; narrower, the 40 mm profile gives way to the 20 mm one,
// and a leaf that leaves no pane even then is built solid.
TEST(FrontSizing, AluProfileFitsItsLeaf) {
    struct Case {
        double width, height, asked;
        std::optional<double> profile;
    } cases[] = {
        {29.4, 71.0, 4.0, 4.0},        // a leaf of an ordinary pair
        {9.0, 71.0, 4.0, 4.0},         // two 40 mm stiles and a 1 cm pane
        {6.9, 59.6, 4.0, 2.0},         // a pair on a 15 cm wall unit: narrowed
        {29.4, 8.5, 4.0, 2.0},         // a low flap, narrowed the same way
        {6.9, 59.6, 2.0, 2.0},         // the narrow profile asked for is kept
        {4.5, 70.0, 4.0, std::nullopt},  // no pane between even 20 mm stiles
        {4.5, 70.0, 2.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = fs::alu_profile_for(c.width, c.height, c.asked);
        EXPECT_EQ(got, c.profile) << c.width << " x " << c.height << " at " << c.asked;
    }
}

TEST(FrontSizing, DrawerSizesTable) {
    struct Case {
        int count;
        double spacing;
        std::optional<double> wh, wd;
        double height, out_spacing, depth;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {3, 2.0, std::nullopt, std::nullopt, 60.8 / 3, 2.0, 54.4, {}},
        {3, 2.0, 15, 50, 15, 5.95, 50, {}},
        {1, 2.0, 15, 50, 15, 2.0, 50, {}},
        {2, 2.0, 30.4, std::nullopt, 30.4, 2.0 + 2.0 / 3, 54.4, {}},
        {3, 2.0, 25, 60, 60.8 / 3, 2.0, 54.4,
         {"Warning: Drawer height too large. Using max: 20.3cm", "Warning: Drawer depth exceeds max (54.4). Using max."}},
        {3, 2.0, 0, 0, 60.8 / 3, 2.0, 54.4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " boxes, wanted " << c.wh.value_or(-1) << " x "
                                        << c.wd.value_or(-1));
        auto s = fs::drawer_sizes(60, 72, 56, 1.6, c.count, c.spacing, 1.25, c.wh, c.wd);
        EXPECT_NEAR(s.height, c.height, 1e-9);
        EXPECT_NEAR(s.spacing, c.out_spacing, 1e-9);
        EXPECT_NEAR(s.width, 54.3, 1e-9);
        EXPECT_NEAR(s.depth, c.depth, 1e-9);
        EXPECT_EQ(s.warnings, c.warnings);
        EXPECT_TRUE(s.fits);
        // A stack with the returned sizes fills the inside height when spread.
        if (c.count > 1 && c.wh && *c.wh > 0) {
            EXPECT_NEAR(1.6 + s.spacing * (c.count + 1) + c.count * s.height, 72 - 1.6, 1e-9);
        }
    }
    // Exact fits are kept as wanted: no warning and no spread.
    auto exact = fs::drawer_sizes(60, 70, 56, 1.0, 2, 2.0, 1.25, 31.0, 55.0);
    EXPECT_EQ(exact.height, 31.0);
    EXPECT_EQ(exact.spacing, 2.0);
    EXPECT_EQ(exact.depth, 55.0);
    EXPECT_TRUE(exact.warnings.empty());
    // One hair too large is cut to the maximum.
    auto hair = fs::drawer_sizes(60, 72, 56, 1.6, 3, 2.0, 1.25, 60.8 / 3 + 1e-9);
    EXPECT_NEAR(hair.height, 60.8 / 3, 1e-12);
    EXPECT_EQ(hair.warnings, (std::vector<std::string>{"Warning: Drawer height too large. Using max: 20.3cm"}));
    EXPECT_THROW(fs::drawer_sizes(60, 72, 56, 1.6, 0, 2.0, 1.25), std::invalid_argument);
}

// The box stack every drawer column is built from: 68.4 cm inside (a
// 72 cm carcass of 1.8 cm panels). A wanted height that fits is kept and,
// for two or more boxes, what it leaves is spread over the gaps; one that
// does not fit is cut to the filling height; none fills the room.
TEST(FrontSizing, BoxStackTable) {
    struct Case {
        double spacing;
        std::optional<double> want;
        int count;
        double height, spacing_out;
        bool cut;
    };
    for (const Case& c : {Case{0.0, 10.0, 3, 10.0, 9.6, false}, Case{0.0, 10.0, 1, 10.0, 0.0, false},
                          Case{0.0, 10.0, 8, 8.55, 0.0, true}, Case{0.5, 20.0, 3, 20.0, 2.1, false},
                          Case{0.5, std::nullopt, 4, 16.475, 0.5, false}, Case{0.2, 0.0, 2, 33.9, 0.2, false},
                          Case{2.0, std::nullopt, 30, (68.4 - 62) / 30, 2.0, false},
                          Case{3.0, std::nullopt, 30, (68.4 - 93) / 30, 3.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.count << " boxes, spacing " << c.spacing << ", wanted "
                                        << c.want.value_or(-1));
        const auto s = fs::drawer_box_stack(c.count, 68.4, c.spacing, c.want);
        EXPECT_EQ(s.count, c.count);
        EXPECT_NEAR(s.height, c.height, 1e-9);
        EXPECT_NEAR(s.spacing, c.spacing_out, 1e-9);
        EXPECT_EQ(s.cut, c.cut);
        // Kept or cut, a stack of two or more with a wanted height fills
        // the room; the floors follow the gaps from the surface it stands on.
        if (c.want && *c.want > 0 && c.count > 1) {
            EXPECT_NEAR(s.floor_z(c.count - 1, 1.8) + s.height + s.spacing, 1.8 + 68.4, 1e-9);
        }
        EXPECT_NEAR(s.floor_z(1, 1.8), 1.8 + 2 * s.spacing + s.height, 1e-12);
    }
    EXPECT_THROW(fs::drawer_box_stack(0, 68.4, 0.0), std::invalid_argument);
}

TEST(FrontSizing, TooLowCarcassWarnsAndSizesNothingNegative) {
    for (std::optional<double> wanted : {std::optional<double>{}, std::optional<double>{15.0}}) {
        auto s = fs::drawer_sizes(60, 10, 56, 1.6, 3, 2.0, 1.25, wanted);
        EXPECT_FALSE(s.fits);
        EXPECT_EQ(s.height, 0.0);
        EXPECT_EQ(s.warnings,
                  (std::vector<std::string>{"Warning: Cabinet too low for 3 drawer(s): 6.8cm inside, 8.0cm taken by "
                                            "the gaps. No drawers built."}));
    }
}

TEST(FrontSizing, FloorLimitsAndFrontStack) {
    EXPECT_NEAR(fs::drawer_floor_z(0, 1.6, 5.95, 15), 7.55, kTol);
    EXPECT_NEAR(fs::drawer_floor_z(1, 1.6, 5.95, 15), 28.5, kTol);
    EXPECT_NEAR(fs::drawer_floor_z(2, 1.6, 5.95, 15), 49.45, kTol);

    auto [tallest, deepest] = fs::drawer_limits(72, 1.6, 3, 2.0, 56);
    EXPECT_NEAR(tallest, 60.8 / 3, kTol);
    EXPECT_NEAR(deepest, 54.4, kTol);
    EXPECT_EQ(fs::drawer_limits(72, 1.6, 0, 2.0, 56).first, 0.0);

    auto stack = fs::drawer_front_stack(3, 72, 0.45, 0.2);
    EXPECT_NEAR(stack.height, 71.15 / 3, kTol);
    ASSERT_EQ(stack.zs.size(), 3u);
    EXPECT_EQ(stack.zs[0], 0.0);
    EXPECT_NEAR(stack.zs[1], 23.9166666667, 1e-9);
    EXPECT_NEAR(stack.zs[2] + stack.height, 71.55, kTol);
    auto one = fs::drawer_front_stack(1, 72, 0.45, 0.2);
    EXPECT_NEAR(one.height, 71.55, kTol);
    EXPECT_EQ(one.zs, std::vector<double>{0.0});
    EXPECT_THROW(fs::drawer_front_stack(0, 72, 0.45, 0.2), std::invalid_argument);
}

// A box stands behind its own front: the tallest box of the stack that,
// raised to its front's foot where the stack puts it lower, stays inside
// that front and under the ceiling.
TEST(FrontSizing, OneHeightBehindEveryFront) {
    using Bands = std::vector<std::pair<double, double>>;
    const double f = 56.95 / 3;  // a tower's three plain fronts under its oven floor at 57.8
    struct Case {
        const char* what;
        Bands bands;
        double floor, spacing, height, ceiling, want;
    };
    const std::vector<Case> cases = {
        {"a tower's plain fronts: the lowest front, over the base", {{0, f}, {f + 0.2, f}, {2 * f + 0.4, f}}, 1.8, 0.0,
         56.0 / 3, 220, f - 1.8},
        {"a tower's gola fronts", {{0, 17.4333}, {19.4333, 18.9333}, {40.3667, 17.4333}}, 1.8, 0.0, 56.0 / 3, 220,
         17.4333 - 1.8},
        {"boxes already behind their fronts keep their height", {{0, 36}, {36.2, 35.35}}, 1.8, 2.0, 10, 70.4, 10},
        {"the ceiling caps a box", {{0, 50}}, 1.8, 0.0, 60, 40, 38.2},
        {"a front lower than the floor leaves no room", {{0, 1.0}, {1.2, 30}}, 1.8, 0.0, 15, 70, -0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = fs::boxes_behind({static_cast<int>(c.bands.size()), c.height, c.spacing}, c.floor, c.bands,
                                          c.floor, c.ceiling, fs::BoxFit::OneHeight);
        ASSERT_EQ(got.size(), c.bands.size());
        for (std::size_t n = 0; n < got.size(); ++n) {
            EXPECT_NEAR(got[n].height, c.want, kTol) << n;
            EXPECT_FALSE(got[n].sized) << n;
            // Each box that has a height at all stands in its own band.
            if (c.want <= 0) continue;
            EXPECT_GE(got[n].floor, std::max(c.bands[n].first, c.floor) - kTol) << n;
            EXPECT_LE(got[n].floor + got[n].height,
                      std::min(c.bands[n].first + c.bands[n].second, c.ceiling) + kTol)
                << n;
        }
    }
}

// As many drawers as written where every box has room behind its front;
// where the lowest front stands before a thick carcass floor, fewer, and
// none where not even one front leaves a box room.
TEST(FrontSizing, DrawersWithRoomBehindTheirFronts) {
    auto stack = [](int n) {
        const auto s = fs::drawer_front_stack(n, 72.0, 0.45, 0.3);
        std::vector<std::pair<double, double>> out;
        for (const double z : s.zs) out.emplace_back(z, s.height);
        return out;
    };
    struct Case {
        const char* what;
        int wanted;
        double floor_min, ceiling;
        int want;
    } cases[] = {
        {"ten over an 18 mm floor", 10, 1.8, 70.2, 10},
        {"ten over a 50 mm floor: the lowest front leaves 1.9 cm", 10, 5.0, 67.0, 9},
        {"three over a 50 mm floor", 3, 5.0, 67.0, 3},
        {"a floor over the carcass's inside", 2, 50.0, 22.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs::drawers_with_room(c.wanted, stack, c.floor_min, c.ceiling, 2.0), c.want) << c.what;
}

// Each box kept within its band (its front, or a face-frame opening): one
// inside keeps its floor, one past it moves in, one taller than its band is
// cut to it, and only that box; no band leaves the stack as it is.
TEST(FrontSizing, EachBoxWithinItsBand) {
    using Band = std::pair<double, double>;
    struct Case {
        const char* what;
        std::vector<double> floors;
        std::vector<Band> bands;
        std::vector<fs::BoxPlace> want;
    };
    for (const Case& c : {
             Case{"inside", {5, 30}, {{0, 25}, {25, 25}}, {{5, 10, false}, {30, 10, false}}},
             Case{"the lowest above its front's top: moved down to it",
                  {7.36, 23.12},
                  {{0, 14.1}, {16.1, 15.6}},
                  {{4.1, 10, false}, {21.7, 10, false}}},
             Case{"below its front's foot: raised to it", {3.6, 20.6}, {{0, 23.7}, {23.9, 23.7}},
                  {{3.6, 10, false}, {23.9, 10, false}}},
             Case{"a band lower than the box: that box cut to it, from the carcass floor",
                  {1.8, 20},
                  {{0, 8}, {12, 20}},
                  {{1.6, 6.4, true}, {20, 10, false}}},
             Case{"a frame opening: between its rails", {1.8}, {{4.01, 13.04}}, {{4.01, 10, false}}},
             Case{"no bands", {1.8, 12}, {}, {{1.8, 10, false}, {12, 10, false}}},
         }) {
        SCOPED_TRACE(c.what);
        // A stack of 10 cm boxes on the carcass floor at 1.6 whose floors
        // are those of the case: one spacing under each box.
        const double sp = c.floors.size() > 1 ? c.floors[1] - c.floors[0] - 10 : c.floors[0] - 1.6;
        const fs::BoxStack stack{static_cast<int>(c.floors.size()), 10, sp};
        ASSERT_NEAR(stack.floor_z(0, c.floors[0] - sp), c.floors[0], 1e-9);
        const auto got = fs::boxes_behind(stack, c.floors[0] - sp, c.bands, 1.6, 70.4);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t n = 0; n < got.size(); ++n) {
            EXPECT_NEAR(got[n].floor, c.want[n].floor, 1e-9) << n;
            EXPECT_NEAR(got[n].height, c.want[n].height, 1e-9) << n;
            EXPECT_EQ(got[n].sized, c.want[n].sized) << n;
        }
    }
}

TEST(FrontSizing, DrawerBoxParts) {
    auto box = fs::drawer_box(2.85, 54.3, 50, 1.2, 0.6, 1.3, 15);
    auto near = [](const fs::Box& a, const fs::Box& b) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(a[i] - b[i]) > 1e-9) return false;
        return true;
    };
    const std::vector<fs::Wall> walls = {{"Front", {2.85, 0.0, 57.15, 1.2}, 15, 0.0},
                                         {"Back", {2.85, 48.8, 57.15, 50.0}, 13.1, 1.9},
                                         {"Left", {2.85, 1.2, 4.05, 48.8}, 15, 0.0},
                                         {"Right", {55.95, 1.2, 57.15, 48.8}, 15, 0.0}};
    ASSERT_EQ(box.walls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(box.walls[i].suffix, walls[i].suffix);
        EXPECT_TRUE(near(box.walls[i].rect, walls[i].rect)) << walls[i].suffix;
        EXPECT_NEAR(box.walls[i].height, walls[i].height, 1e-9);
        EXPECT_NEAR(box.walls[i].lift, walls[i].lift, 1e-9);
        EXPECT_NEAR(box.walls[i].height + box.walls[i].lift, 15, 1e-9) << "every wall top is level";
    }
    EXPECT_TRUE(near(box.bottom, {3.45, 0.6, 56.55, 48.8}));
    const std::vector<fs::Groove> grooves = {{"Front", {3.45, 0.6, 56.55, 1.2}},
                                             {"Left", {3.45, 1.2, 4.05, 48.8}},
                                             {"Right", {55.95, 1.2, 56.55, 48.8}}};
    ASSERT_EQ(box.grooves.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(box.grooves[i].suffix, grooves[i].suffix);
        EXPECT_TRUE(near(box.grooves[i].rect, grooves[i].rect)) << grooves[i].suffix;
        EXPECT_LE(box.grooves[i].rect[3], box.walls[1].rect[1] + 1e-12) << "no groove runs into the back wall";
    }
}

}  // namespace
