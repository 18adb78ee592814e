// CTest label: util
#include "util/plan_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using util::Box;
using util::Ring;
using util::Vec2;

// Two corners in any of the four orders span the same box, minimum first.
TEST(PlanGeometry, CornersInAnyOrderGiveTheMinimumFirst) {
    const Box want{1, 2, 5, 7};
    const struct {
        Vec2 a, b;
    } cases[] = {{{1, 2}, {5, 7}}, {{5, 7}, {1, 2}}, {{1, 7}, {5, 2}}, {{5, 2}, {1, 7}}};
    for (const auto& c : cases) EXPECT_EQ(util::box_of_corners(c.a, c.b), want) << c.a[0] << "," << c.a[1];
    // A flat box keeps its one value; on a tie the first corner's zero is kept.
    EXPECT_EQ(util::box_of_corners({3, 4}, {3, 9}), (Box{3, 4, 3, 9}));
    EXPECT_TRUE(std::signbit(util::box_of_corners({-0.0, 0}, {0.0, 1})[0]));
    EXPECT_FALSE(std::signbit(util::box_of_corners({0.0, 0}, {-0.0, 1})[2]));
}

TEST(PlanGeometry, BoxesOfPointsAndOfBoxes) {
    EXPECT_EQ(util::box_of(Ring{}), std::nullopt);
    EXPECT_EQ(util::box_of(Ring{{2, 3}}), (Box{2, 3, 2, 3}));
    const Ring ell{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}};
    EXPECT_EQ(util::box_of(ell), (Box{0, 0, 6, 5}));
    EXPECT_EQ(util::box_of(Ring{{4, -1}, {-3, 8}, {1, 1}}), (Box{-3, -1, 4, 8}));
    EXPECT_EQ(util::box_union({0, 0, 1, 1}, {3, -2, 4, 0.5}), (Box{0, -2, 4, 1}));
    EXPECT_EQ(util::box_width({1, 2, 5, 7}), 4.0);
    EXPECT_EQ(util::box_depth({1, 2, 5, 7}), 5.0);
}

// Edges count as inside; the pad grows the box on every side.
TEST(PlanGeometry, ContainsWithEdgesAndPad) {
    const Box b{0, 0, 10, 4};
    const struct {
        Vec2 p;
        double pad;
        bool in;
    } cases[] = {
        {{5, 2}, 0, true},      {{0, 0}, 0, true},   {{10, 4}, 0, true},    {{10.01, 2}, 0, false},
        {{5, -0.01}, 0, false}, {{10.5, 2}, 1, true}, {{-1, -1}, 1, true},  {{-1.01, 2}, 1, false},
        {{5, 2}, -2.5, false},  {{5, 2}, -2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::box_contains(b, c.p, c.pad), c.in) << c.p[0] << "," << c.p[1] << " pad " << c.pad;
}

// Counter-clockwise positive, clockwise negative, a repeated closing point
// adds nothing, and fewer than three points enclose nothing.
TEST(PlanGeometry, RingArea) {
    const struct {
        Ring ring;
        double area;
    } cases[] = {
        {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}, 12.0},
        {{{0, 0}, {0, 3}, {4, 3}, {4, 0}}, -12.0},
        {{{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}, 12.0},
        {{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}}, 18.0},
        {{{0, 0}, {4, 0}}, 0.0},
        {{}, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(util::ring_area(c.ring), c.area) << c.ring.size() << " points";
}

}  // namespace
