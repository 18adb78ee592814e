// CTest label: util
#include "util/plan_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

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

// The even-odd rule's edge cases, each in both windings and with the ring's
// first point repeated at its end, as the callers hand rings over: a point
// on an axis-aligned edge or vertex is inside on the left and bottom, outside
// on the right and top; a ring of under three points or no area holds
// nothing; a notch of a concave ring is outside.
TEST(PlanGeometry, RingContainsTakesTheLeftAndBottomEdges) {
    const Ring square{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const Ring ell{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
    const Ring flat{{0, 0}, {2, 2}, {4, 4}};
    const struct {
        const char* what;
        Ring ring;
        Vec2 p;
        bool inside;
    } cases[] = {
        {"within", square, {2, 1.5}, true},
        {"beyond the right", square, {5, 1.5}, false},
        {"below", square, {2, -1}, false},
        {"on the left edge", square, {0, 1.5}, true},
        {"on the bottom edge", square, {2, 0}, true},
        {"on the right edge", square, {4, 1.5}, false},
        {"on the top edge", square, {2, 3}, false},
        {"on the bottom left corner", square, {0, 0}, true},
        {"on the bottom right corner", square, {4, 0}, false},
        {"on the top left corner", square, {0, 3}, false},
        {"on the top right corner", square, {4, 3}, false},
        {"in the ell's arm", ell, {0.5, 2}, true},
        {"in the ell's notch", ell, {2, 2}, false},
        {"on the notch's inner edge", ell, {1, 2}, false},
        {"on a ring of no area", flat, {2, 2}, false},
        {"beside a ring of no area", flat, {1, 2}, false},
        {"in no ring", Ring{}, {0, 0}, false},
        {"on a lone point", Ring{{0, 0}}, {0, 0}, false},
        {"on a lone edge", Ring{{0, 0}, {4, 0}}, {2, 0}, false},
    };
    for (const auto& c : cases) {
        const Ring cw(c.ring.rbegin(), c.ring.rend());
        Ring closed = c.ring;
        if (!closed.empty()) closed.push_back(closed.front());
        for (const Ring* ring : {&c.ring, &cw, static_cast<const Ring*>(&closed)})
            for (auto from : {util::CrossFrom::EdgeEnd, util::CrossFrom::EdgeStart})
                EXPECT_EQ(util::ring_contains(*ring, c.p, from), c.inside)
                    << c.what << (ring == &cw ? ", clockwise" : ring == &closed ? ", closed" : "")
                    << (from == util::CrossFrom::EdgeStart ? ", from the start" : ", from the end");
    }
    // Any point type with x and y at [0] and [1]: a plan ring of 3-D points.
    const std::vector<util::Vec3> raised{{0, 0, 9}, {4, 0, 9}, {4, 3, 9}, {0, 3, 9}};
    EXPECT_TRUE(util::ring_contains(raised, {0, 1.5}));
    EXPECT_FALSE(util::ring_contains(raised, {4, 1.5}));
}

// A point on a slanted edge: rounding puts it either side, and measuring the
// crossing from the edge's end or its start can disagree there (each caller
// keeps its own), and a ring's winding swaps which end is which.
TEST(PlanGeometry, RingContainsOnASlantedEdgeDependsOnWhereTheCrossingIsMeasured) {
    const Ring ccw{{0, 0}, {1, 1}, {0, 1}};
    const Ring cw{{0, 1}, {1, 1}, {0, 0}};
    const Vec2 on{0.3, 0.3};  // on the edge (0, 0)-(1, 1), as the nearest doubles
    EXPECT_TRUE(util::ring_contains(ccw, on, util::CrossFrom::EdgeEnd));
    EXPECT_FALSE(util::ring_contains(ccw, on, util::CrossFrom::EdgeStart));
    EXPECT_FALSE(util::ring_contains(cw, on, util::CrossFrom::EdgeEnd));
    EXPECT_TRUE(util::ring_contains(cw, on, util::CrossFrom::EdgeStart));
    // Off the edge by more than its rounding, both agree.
    for (auto from : {util::CrossFrom::EdgeEnd, util::CrossFrom::EdgeStart}) {
        EXPECT_TRUE(util::ring_contains(ccw, {0.3 - 1e-9, 0.3}, from));
        EXPECT_FALSE(util::ring_contains(ccw, {0.3 + 1e-9, 0.3}, from));
    }
}

// A ring clipped to a half-plane: cut across, kept whole, lost whole, and a
// boundary through a point. A point on the boundary is kept, and when the
// next lies outside the crossing (at t = 0) repeats it: the callers drop
// points on one another after clipping.
TEST(PlanGeometry, ClipToHalfPlane) {
    const Ring square{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const struct {
        const char* what;
        std::function<double(const Vec2&)> side;
        Ring ring, want;
    } cases[] = {
        {"x <= 2", [](const Vec2& p) { return 2 - p[0]; }, square, {{0, 0}, {2, 0}, {2, 3}, {0, 3}}},
        // The first point outside: the ring starts at the first crossing.
        {"y >= 1", [](const Vec2& p) { return p[1] - 1; }, square, {{4, 1}, {4, 3}, {0, 3}, {0, 1}}},
        {"all inside", [](const Vec2& p) { return 10 - p[0]; }, square, square},
        {"on its left edge", [](const Vec2& p) { return p[0]; }, square, square},
        {"all outside", [](const Vec2& p) { return -1 - p[0]; }, square, {}},
        {"x + y <= 4", [](const Vec2& p) { return 4 - p[0] - p[1]; }, square,
         {{0, 0}, {4, 0}, {4, 0}, {1, 3}, {0, 3}}},
        {"no points", [](const Vec2& p) { return p[0]; }, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(util::clip_to_half_plane(c.ring, c.side), c.want) << c.what;
}

}  // namespace
