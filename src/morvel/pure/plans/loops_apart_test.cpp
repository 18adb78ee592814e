// CTest label: bad_inputs
// CTest label: batch_planners
#include "morvel/pure/plans/loops_apart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using morvel::loops_apart::Box;
using morvel::loops_apart::Segment;
using util::Vec2;

// Both ends go in unrounded, so lines given the same corner values share that corner exactly, as
// count requires when it joins them.
Segment line(Vec2 a, Vec2 b) { return {a, b}; }

// The lines of a closed polygon through `corners`.
std::vector<Segment> polygon(const std::vector<std::array<double, 2>>& corners) {
    std::vector<Segment> out;
    for (std::size_t i = 0; i < corners.size(); ++i) out.push_back({corners[i], corners[(i + 1) % corners.size()]});
    return out;
}

std::vector<Segment> square(double x, double y, double side) {
    return polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// The left side is taken by value, so a list moved in grows in place and is handed back without
// copying its lines.
std::vector<Segment> operator+(std::vector<Segment> a, const std::vector<Segment>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Each row gives lines, boxes of other curves and the expected count. Boxes decide, not outlines:
// the inner square's box (10 to 30) lies within the outer's (0 to 60), so neither counts. Two
// squares sharing a side fail earlier, since the shared corners have degree four and the joined
// group is no cycle.
TEST(LoopsApart, OnlyClosedLoopsClearOfEveryOtherCurveAreCounted) {
    const std::vector<Segment> open_square = [] {
        auto s = square(0, 0, 60);
        // Dropping the closing side leaves three lines on four corners, two of them of degree one.
        s.pop_back();
        return s;
    }();
    struct Case {
        const char* what;
        std::vector<Segment> lines;
        std::vector<Box> others;
        std::size_t loops;
    } cases[] = {
        {"three squares apart", square(0, 0, 60) + square(70, 0, 60) + square(0, 70, 60), {}, 3},
        {"an L outline", polygon({{0, 0}, {120, 0}, {120, 60}, {60, 60}, {60, 120}, {0, 120}}), {}, 1},
        {"a square inside another", square(0, 0, 60) + square(10, 10, 20), {}, 0},
        {"two squares sharing a side", square(0, 0, 60) + polygon({{60, 0}, {120, 0}, {120, 60}, {60, 60}}), {}, 0},
        {"two squares whose sides touch", square(0, 0, 60) + square(60, 10, 20), {}, 0},
        {"a square left open", open_square, {}, 0},
        {"corners on one line", polygon({{0, 0}, {60, 0}, {30, 0}}), {}, 0},
        {"a square an arc's box meets, and the arc", square(0, 0, 60), {{50, 50, 80, 80}}, 0},
        {"a square clear of an arc", square(0, 0, 60), {{70, 0, 80, 10}}, 1},
        {"a line of no length at a corner", square(0, 0, 60) + std::vector<Segment>{line({0, 0}, {0, 0})}, {}, 1},
        {"a corner a hair off its neighbour's",
         {line({0, 0}, {60, 0}), line({60, 0}, {60, 60}), line({60, 60}, {0, 60}), line({0, 60}, {0, 1e-7})},
         {},
         0},
        {"a line not finite beside a square", square(0, 0, 60) + std::vector<Segment>{line({200, 0}, {INFINITY, 0})},
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(morvel::loops_apart::count(c.lines, c.others), c.loops);
    }
}

TEST(LoopsApart, TenThousandRectanglesInRowsAreCountedAtOnce) {
    // As a design of many cabinets draws them: rows of 50, 10 cm apart.
    std::vector<Segment> lines;
    // Moving the list in keeps each round from copying all the lines gathered so far. The last
    // square, i = 9999, starts at (3430, 13930), and a step of 70 with a side of 60 leaves gaps
    // far wider than JOIN_CM.
    for (int i = 0; i < 10000; ++i) lines = std::move(lines) + square((i % 50) * 70.0, (i / 50) * 70.0, 60);
    EXPECT_EQ(morvel::loops_apart::count(lines, {}), 10000u);
}
