// CTest label: batch_planners
#include "morvel/pure/plans/orient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace ot = morvel::orient;

namespace {

using ot::Box;
using ot::OrientFrame;
using ot::Vec2;
using ot::Vec3;
using Segs = std::vector<ot::WorldSegment>;

const OrientFrame kFrontMinusY = {{1, 0, 0}, {0, 1, 0}, {0, 0}, false};

// ---------------------------------------------------------------------------
// Footprints and runs.

TEST(OrientFootprint, CentreBoxAndCentroid) {
    const ot::DrawnRect rt{.width = 20, .depth = std::nullopt, .x = 100, .y = 50};
    EXPECT_EQ(ot::footprint_center(rt, 58), (Vec2{110, 79}));
    EXPECT_EQ(ot::footprint_bbox(rt, 58), (Box{100, 50, 120, 108}));
    // A width direction without a depth direction is still axis-aligned.
    ot::DrawnRect half = rt;
    half.wdir = Vec3{0, 1, 0};
    EXPECT_EQ(ot::footprint_bbox(half, 58), (Box{100, 50, 120, 108}));

    const ot::DrawnRect tilted{.width = 60, .depth = 40, .wdir = Vec3{0, 1, 0}, .ddir = Vec3{-1, 0, 0}};
    EXPECT_EQ(ot::footprint_center(tilted, 58), (Vec2{-20, 30}));
    EXPECT_EQ(ot::footprint_bbox(tilted, 58), (Box{-40, 0, 0, 60}));
    // A negative width is not corrected.
    EXPECT_EQ(ot::footprint_bbox({.width = -10, .depth = 5}, 58), (Box{0, 0, -10, 5}));

    EXPECT_EQ(ot::layout_centroid({}, 58), std::nullopt);
    EXPECT_EQ(ot::layout_centroid({rt}, 58), (Vec2{110, 79}));
    EXPECT_EQ(ot::layout_centroid({rt, {.width = 60, .depth = 60, .x = 0, .y = 0}}, 58), (Vec2{70, 54.5}));
}

TEST(OrientFootprint, CollinearAndDirectionNames) {
    EXPECT_TRUE(ot::is_collinear({{0, 0}, {100, 0}, {200, 30}}));
    EXPECT_FALSE(ot::is_collinear({{0, 0}, {100, 0}, {100, 40}})) << "40 is not below 40";
    EXPECT_TRUE(ot::is_collinear({{5, 5}}));
    EXPECT_EQ(ot::dir_name(Vec2{0.7071, 0.7071}), "+X");
    EXPECT_EQ(ot::dir_name(Vec3{0, -1, 0}), "-Y");
    EXPECT_EQ(ot::dir_name(Vec2{0, 0}), "+X");
    EXPECT_EQ(ot::dir_name(Vec2{-0.0, 0}), "+X");
    EXPECT_EQ(ot::dir_name(Vec2{-1, 0.5}), "-X");
    EXPECT_EQ(ot::dir_name(Vec2{0.2, 1}), "+Y");
}

TEST(OrientRun, AbuttingAlignedNeighbours) {
    auto run = [](std::vector<Box> others) { return ot::run_perp_is_x(0, 0, 60, 60, others); };
    EXPECT_EQ(run({}), std::nullopt);
    EXPECT_EQ(run({{62, 0, 122, 60}}), false) << "a gap of exactly 2.0 still abuts";
    EXPECT_EQ(run({{62.01, 0, 122, 60}}), std::nullopt);
    EXPECT_EQ(run({{0, 60, 60, 120}}), true);
    // Half of the larger cross-run extent shared is aligned; a little less, or a corner, is not.
    EXPECT_EQ(run({{60, 30, 120, 90}}), false);
    EXPECT_EQ(run({{60, 30.01, 120, 90.01}}), std::nullopt);
    EXPECT_EQ(run({{60, 60, 120, 120}}), std::nullopt);
    // One on each axis settles nothing; two along X and one along Y give Y.
    EXPECT_EQ(run({{60, 0, 120, 60}, {0, 60, 60, 120}}), std::nullopt);
    EXPECT_EQ(run({{60, 0, 120, 60}, {-60, 0, 0, 60}, {0, 60, 60, 120}}), false);
}

// ---------------------------------------------------------------------------
// Axis-aligned orientation.

TEST(OrientAuto, ShapeAndTarget) {
    EXPECT_EQ(ot::orient_auto(0, 0, 60, 60, {30, -100}), kFrontMinusY);
    EXPECT_EQ(ot::orient_auto(0, 0, 60, 60, {160, 30}), (OrientFrame{{0, 1, 0}, {-1, 0, 0}, {60, 0}, true}));
    // Elongated: depth on the short side whatever the target's x.
    for (double tx : {60.0, 500.0, -300.0})
        EXPECT_EQ(ot::orient_auto(0, 0, 120, 60, {tx, 200}), (OrientFrame{{-1, 0, 0}, {0, -1, 0}, {120, 60}, false}));
    // 51 is near-square against 60 (51 >= 0.85 * 60); 50 is not and takes its depth along X.
    EXPECT_FALSE(ot::orient_auto(0, 0, 51, 60, {25, 200}).depth_along_x);
    EXPECT_TRUE(ot::orient_auto(0, 0, 50, 60, {25, 200}).depth_along_x);
    // Near-square with the target over it: a square takes X, side by the centre.
    EXPECT_EQ(ot::orient_auto(0, 0, 60, 60, {30, 30}), (OrientFrame{{0, 1, 0}, {-1, 0, 0}, {60, 0}, true}));
    EXPECT_EQ(ot::orient_auto(0, 0, 60, 60, {10, 10}), (OrientFrame{{0, -1, 0}, {1, 0, 0}, {0, 60}, true}));
    // Equal overhangs take X.
    EXPECT_TRUE(ot::orient_auto(0, 0, 60, 60, {70, 70}).depth_along_x);
    // A degenerate footprint counts as near-square.
    EXPECT_TRUE(ot::orient_auto(10, 10, 10, 10, {20, 10}).depth_along_x);
}

TEST(OrientAuto, RunsFixTheAxis) {
    // A narrow deep cabinet between two deep neighbours: depth on its long side.
    const std::vector<Box> sides = {{0, 0, 60, 60}, {90, 0, 150, 60}};
    EXPECT_FALSE(ot::orient_auto(60, 0, 90, 60, {75, 200}, sides).depth_along_x);
    EXPECT_FALSE(ot::orient_box(60, 0, 90, 60, {75, 200}, sides).depth_along_x);
    // A straight run along X with the target level with the centres: every cabinet faces +Y.
    const std::vector<Box> line = {{0, 0, 60, 60}, {60, 0, 120, 60}, {120, 0, 180, 60}};
    for (std::size_t i = 0; i < line.size(); ++i) {
        std::vector<Box> others = line;
        others.erase(others.begin() + static_cast<long>(i));
        const auto& [x0, y0, x1, y1] = line[i];
        EXPECT_EQ(ot::orient_auto(x0, y0, x1, y1, {90, 30}, others).depth_dir, (Vec3{0, -1, 0})) << i;
    }
}

TEST(OrientBox, ReferenceBoxPicksSideOrBoth) {
    // Neighbours left and right: the box far out at +X, slightly below the centre line.
    const std::vector<Box> run = {{0, 0, 60, 60}, {120, 0, 180, 60}};
    EXPECT_EQ(ot::orient_box(60, 0, 120, 60, {500, 29}, run), (OrientFrame{{1, 0, 0}, {0, 1, 0}, {60, 0}, false}));
    EXPECT_EQ(ot::orient_by_overhang(60, 0, 120, 60, {500, 29}), (OrientFrame{{0, 1, 0}, {-1, 0, 0}, {120, 0}, true}));
    // Without a run the box picks both: below the footprint gives a front facing -Y.
    EXPECT_EQ(ot::orient_box(0, 0, 120, 60, {60, -50}), kFrontMinusY);
    // One neighbour on each axis: the box decides as without a run.
    const std::vector<Box> corner = {{60, 0, 120, 60}, {0, 60, 60, 120}};
    EXPECT_EQ(ot::orient_box(0, 0, 60, 60, {-100, 20}, corner), ot::orient_by_overhang(0, 0, 60, 60, {-100, 20}));
    // Over the footprint: the positive side of the short axis.
    EXPECT_EQ(ot::orient_by_overhang(0, 0, 120, 60, {50, 20}), (OrientFrame{{-1, 0, 0}, {0, -1, 0}, {120, 60}, false}));
    // The four frames.
    EXPECT_EQ(ot::detail::_axis_frame(true, false, 1, 2, 3, 4), (OrientFrame{{0, -1, 0}, {1, 0, 0}, {1, 4}, true}));
    EXPECT_EQ(ot::detail::_axis_frame(false, true, 1, 2, 3, 4), (OrientFrame{{-1, 0, 0}, {0, -1, 0}, {3, 4}, false}));
}

// ---------------------------------------------------------------------------
// Arrow markers.

const Segs kArrow = {{0, 0, 0, 10, 0, 0}, {10, 0, 0, 5, 3, 0}, {5, 3, 0, 0, 0, 0}};

TEST(OrientArrows, ClosedTrianglesAndTheirDirection) {
    const ot::ArrowSearch r = ot::triangle_arrows(kArrow);
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(r.triangles[0], (ot::ArrowTriangle{{5, 1, 0}, Vec2{0, 1}, {0, 1, 2}, {5, 3}}));
    EXPECT_EQ(r.used, (std::set<int>{0, 1, 2}));

    // Corners missing by up to 0.3: the same result, each vertex the first end met there.
    Segs gappy = kArrow;
    gappy[2] = {5.3, 3.2, 0, 0.1, -0.2, 0};
    EXPECT_EQ(ot::triangle_arrows(gappy).triangles, r.triangles);
    // A 0.5 gap leaves it open; a zero tolerance never closes anything.
    Segs open = kArrow;
    open[2] = {5.5, 3, 0, 0, 0, 0};
    EXPECT_TRUE(ot::triangle_arrows(open).triangles.empty());
    EXPECT_TRUE(ot::triangle_arrows(open).used.empty());
    EXPECT_TRUE(ot::triangle_arrows(kArrow, 0.0).triangles.empty());

    // Nearly equilateral: closed, no direction.
    const auto eq = ot::triangle_arrows({{0, 0, 0, 10, 0, 0}, {10, 0, 0, 5, 8.66, 0}, {5, 8.66, 0, 0, 0, 0}});
    ASSERT_EQ(eq.triangles.size(), 1u);
    EXPECT_EQ(eq.triangles[0].dir, std::nullopt);
    EXPECT_EQ(eq.triangles[0].apex, (Vec2{5, 8.66}));
    EXPECT_DOUBLE_EQ(eq.triangles[0].centroid[1], 8.66 / 3.0);
    EXPECT_EQ(eq.used, (std::set<int>{0, 1, 2}));
    // A base ratio of 1 gives every closed triangle a direction.
    EXPECT_TRUE(ot::triangle_arrows({{0, 0, 0, 10, 0, 0}, {10, 0, 0, 5, 8.66, 0}, {5, 8.66, 0, 0, 0, 0}},
                                    ot::ARROW_VTOL, 1.0)
                    .triangles[0]
                    .dir);

    // Right isosceles: from the hypotenuse midpoint to the right angle.
    const auto right = ot::triangle_arrows({{0, 0, 0, 10, 0, 0}, {10, 0, 0, 0, 10, 0}, {0, 10, 0, 0, 0, 0}});
    ASSERT_TRUE(right.triangles.at(0).dir);
    EXPECT_DOUBLE_EQ((*right.triangles[0].dir)[0], -std::sqrt(0.5));
    EXPECT_DOUBLE_EQ((*right.triangles[0].dir)[1], -std::sqrt(0.5));
    EXPECT_EQ(right.triangles[0].apex, (Vec2{0, 0}));
    // Tall isosceles: two equal long sides, no arrow, the tie keeps v1-v2 as base.
    const auto tall = ot::triangle_arrows({{0, 0, 0, 10, 0, 0}, {10, 0, 0, 5, 20, 0}, {5, 20, 0, 0, 0, 0}});
    EXPECT_EQ(tall.triangles.at(0).dir, std::nullopt);
    EXPECT_EQ(tall.triangles[0].apex, (Vec2{0, 0}));

    // On a sloped plane: the centroid takes the mean z, direction and apex stay in XY.
    const auto sloped = ot::triangle_arrows({{0, 0, 0, 10, 0, 3}, {10, 0, 3, 5, 3, 6}, {5, 3, 6, 0, 0, 0}});
    EXPECT_EQ(sloped.triangles.at(0), (ot::ArrowTriangle{{5, 1, 3}, Vec2{0, 1}, {0, 1, 2}, {5, 3}}));
}

TEST(OrientArrows, PositionsSharedSegmentsAndMalformedEntries) {
    // A dropped segment keeps its position; one shorter than 0.001 is dropped, 0.001 is kept.
    Segs shifted = {{0, 0, 0, 0.0009, 0, 0}};
    shifted.insert(shifted.end(), kArrow.begin(), kArrow.end());
    EXPECT_EQ(ot::triangle_arrows(shifted).triangles.at(0).idx, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(ot::triangle_arrows(shifted).used, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(ot::triangle_arrows({{0, 0, 0, 0.001, 0, 0}, {0.001, 0, 0, 0.0005, 10, 0}, {0.0005, 10, 0, 0, 0, 0}},
                                  0.0001)
                  .triangles.size(),
              1u);

    // The third line drawn twice: two triangles, both arrows.
    Segs twice = kArrow;
    twice.push_back(kArrow[2]);
    const auto t = ot::triangle_arrows(twice);
    ASSERT_EQ(t.triangles.size(), 2u);
    EXPECT_EQ(t.triangles[0].idx, (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(t.triangles[1].idx, (std::array<int, 3>{0, 1, 3}));
    EXPECT_EQ(t.used, (std::set<int>{0, 1, 2, 3}));

    // Two triangles sharing their base point opposite ways.
    Segs pair = kArrow;
    pair.push_back({10, 0, 0, 5, -3, 0});
    pair.push_back({5, -3, 0, 0, 0, 0});
    const auto p = ot::triangle_arrows(pair);
    ASSERT_EQ(p.triangles.size(), 2u);
    EXPECT_EQ(p.triangles[0].dir, (Vec2{0, 1}));
    EXPECT_EQ(p.triangles[1].idx, (std::array<int, 3>{0, 3, 4}));
    EXPECT_EQ(p.triangles[1].dir, (Vec2{0, -1}));
    EXPECT_EQ(p.used.size(), 5u);

    // A seventh entry is ignored; fewer than six values is an error.
    Segs tagged = kArrow;
    tagged[0].push_back(42);
    EXPECT_EQ(ot::triangle_arrows(tagged).triangles.size(), 1u);
    EXPECT_THROW(ot::triangle_arrows({{0, 0, 0, 1, 1}}), std::out_of_range);
    EXPECT_TRUE(ot::triangle_arrows({}).triangles.empty());
    EXPECT_TRUE(ot::triangle_arrows({kArrow[0], kArrow[1]}).used.empty());
}

TEST(OrientArrows, EverySideMustJoinTwoVertices) {
    // Three stray dashes, each shorter than the tolerance: no triangle.
    const auto dashes = ot::triangle_arrows({{0, 0, 0, 0.1, 0, 0}, {10, 0, 0, 10.1, 0, 0}, {5, 5, 0, 5.1, 5, 0}});
    EXPECT_TRUE(dashes.triangles.empty());
    EXPECT_TRUE(dashes.used.empty());
    // One short dash beside a line drawn twice: no triangle either.
    const auto doubled = ot::triangle_arrows({{0, 0, 0, 10, 0, 0}, {10, 0, 0, 0, 0, 0}, {5, 5, 0, 5.1, 5, 0}});
    EXPECT_TRUE(doubled.triangles.empty());
    EXPECT_TRUE(doubled.used.empty());
    // A real triangle drawn with every side reversed is still found.
    const auto reversed = ot::triangle_arrows({{10, 0, 0, 0, 0, 0}, {5, 3, 0, 10, 0, 0}, {0, 0, 0, 5, 3, 0}});
    ASSERT_EQ(reversed.triangles.size(), 1u);
    EXPECT_EQ(reversed.triangles[0].dir, (Vec2{0, 1}));
}

// ---------------------------------------------------------------------------
// Drawn rectangles.

TEST(OrientDrawn, TiltedFlipPointTestAndCorners) {
    const Vec3 pos = {0, 0, 0}, w = {1, 0, 0}, d = {0, 1, 0};
    const ot::TiltedFrame flipped = ot::orient_tilted(pos, w, d, 60, 40, {30, 100});
    EXPECT_EQ(flipped, (ot::TiltedFrame{{60, 40, 0}, {-1, 0, 0}, {0, -1, 0}}));
    EXPECT_EQ(ot::orient_tilted(pos, w, d, 60, 40, {30, -50}), (ot::TiltedFrame{pos, w, d}));
    EXPECT_EQ(ot::orient_tilted(pos, w, d, 60, 40, {100, 20}), (ot::TiltedFrame{pos, w, d})) << "a product of 0";
    EXPECT_EQ(ot::orient_tilted(flipped.pos, flipped.wdir, flipped.ddir, 60, 40, {30, -50}),
              (ot::TiltedFrame{pos, w, d}));

    EXPECT_TRUE(ot::point_in_drawn_rect(5, 5, pos, std::nullopt, std::nullopt, 10, 10));
    for (const Vec2& p : {Vec2{0, 0}, Vec2{10, 5}, Vec2{5, 10}})
        EXPECT_FALSE(ot::point_in_drawn_rect(p[0], p[1], pos, std::nullopt, std::nullopt, 10, 10));
    EXPECT_FALSE(ot::point_in_drawn_rect(-5, 5, pos, std::nullopt, std::nullopt, -10, 10));

    EXPECT_EQ(ot::rect_corners_ccw({10, 20, 0}, std::nullopt, std::nullopt, 60, 40),
              (std::vector<Vec2>{{10, 20}, {70, 20}, {70, 60}, {10, 60}}));
}

// A back on a wall: the front faces away from it, the longer edge winning
// in a room's corner; an edge off the wall, or one the wall covers less than
// half of, is no back.
TEST(OrientDrawn, ABackOnAWallFacesAwayFromIt) {
    // A 60 x 40 rectangle at (100, 100).
    const Vec3 pos = {100, 100, 0};
    using W = std::vector<util::Segment>;
    struct Case {
        const char* name;
        W walls;
        std::optional<Vec2> front;
    } cases[] = {
        {"no wall", {}, std::nullopt},
        {"its long side on a wall behind (y = 140)", {{{{0, 140}, {400, 140}}}}, Vec2{0, -1}},
        {"the wall 4 cm off", {{{{0, 144}, {400, 144}}}}, Vec2{0, -1}},
        {"the wall 6 cm off", {{{{0, 146}, {400, 146}}}}, std::nullopt},
        {"a short side on a wall (x = 100)", {{{{100, 0}, {100, 300}}}}, Vec2{1, 0}},
        {"in a corner: the long side holds", {{{{0, 100}, {400, 100}}}, {{{100, 0}, {100, 300}}}}, Vec2{0, 1}},
        {"a wall along a third of it", {{{{0, 140}, {120, 140}}}}, std::nullopt},
        {"a wall across it", {{{{130, 0}, {130, 300}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto f = ot::wall_front(pos, std::nullopt, std::nullopt, 60, 40, c.walls);
        ASSERT_EQ(f.has_value(), c.front.has_value()) << c.name;
        if (f) {
            EXPECT_NEAR((*f)[0], (*c.front)[0], 1e-12) << c.name;
            EXPECT_NEAR((*f)[1], (*c.front)[1], 1e-12) << c.name;
        }
    }
    // In the niche beside a chimney breast, 60 wide and 40 deep, a 50 wide
    // and 60 deep cabinet stands on the back wall and on the breast's side
    // along 40 of its 60: turned off the breast, its drawers would run into
    // the side wall 10 cm before them, so its back is the back wall's edge.
    const W niche = {{{{310, 410}, {370, 410}}}, {{{310, 370}, {310, 410}}}, {{{370, 0}, {370, 410}}}};
    const auto out = ot::wall_front({310, 350, 0}, std::nullopt, std::nullopt, 50, 60, niche);
    ASSERT_TRUE(out);
    EXPECT_NEAR((*out)[0], 0.0, 1e-12);
    EXPECT_NEAR((*out)[1], -1.0, 1e-12);
    // A square in a corner: no side is the back.
    EXPECT_FALSE(ot::wall_front(pos, std::nullopt, std::nullopt, 60, 60,
                                {{{{0, 100}, {400, 100}}}, {{{100, 0}, {100, 300}}}}));
    // On a 45 degree wall, tilted: away from the wall, into the room.
    const double h = std::sqrt(0.5);
    const auto f = ot::wall_front({350 + 40 * h, 310 - 40 * h, 0}, Vec3{-h, h, 0}, Vec3{-h, -h, 0}, 80, 60,
                                  {{{{400, 260}, {300, 360}}}});
    ASSERT_TRUE(f);
    EXPECT_NEAR((*f)[0], -h, 1e-9);
    EXPECT_NEAR((*f)[1], -h, 1e-9);
}

// A wall at an angle across the lane before a front, between its ends and
// within its depth, and how near it stands: a 60 x 60 cabinet facing +x,
// its front at x 590 from y 230 to 290 (the peninsula's end of 1399).
TEST(OrientDrawn, AWallAcrossTheLaneBeforeTheFront) {
    using W = std::vector<util::Segment>;
    struct Case {
        const char* name;
        W walls;
        std::optional<double> near;
    } cases[] = {
        {"a chamfered corner 41 cm before its end", {{{{670, 250}, {570, 350}}}}, 41.0},
        {"the same corner 30 cm further off", {{{{700, 250}, {600, 350}}}}, std::nullopt},
        {"a wall square to the front, 10 cm out", {{{{600, 260}, {640, 260}}}}, 10.0},
        {"a window's box the cabinet stands over", {{{{560, 260}, {640, 260}}}}, std::nullopt},
        {"a wall along the front, 40 cm out", {{{{630, 200}, {630, 320}}}}, std::nullopt},
        {"a wall beside its side", {{{{590, 290}, {700, 290}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto at = ot::wall_across_lane({590, 290, 0}, Vec3{0, -1, 0}, Vec3{-1, 0, 0}, 60, 60, c.walls, 60);
        ASSERT_EQ(at.has_value(), c.near.has_value()) << c.name;
        if (at) {
            EXPECT_NEAR(*at, *c.near, 1e-9) << c.name;
        }
    }
}

TEST(OrientDrawn, ArrowTurnsTheRectangle) {
    const Vec3 pos = {0, 0, 5};
    auto turn = [&](Vec2 arrow) { return ot::orient_arrow(pos, std::nullopt, std::nullopt, 60, 40, arrow); };
    EXPECT_EQ(turn({0, -1}), (ot::ArrowFrame{{1, 0, 0}, {0, 1, 0}, {0, 0, 5}, 60, 40}));
    EXPECT_EQ(turn({1, 0}), (ot::ArrowFrame{{0, 1, 0}, {-1, 0, 0}, {60, 0, 5}, 40, 60}));
    EXPECT_EQ(turn({0, 1}), (ot::ArrowFrame{{-1, 0, 0}, {0, -1, 0}, {60, 40, 5}, 60, 40}));
    EXPECT_EQ(turn({-1, 0}), (ot::ArrowFrame{{0, -1, 0}, {1, 0, 0}, {0, 40, 5}, 40, 60}));
    EXPECT_EQ(turn({1, -1}), turn({0, -1})) << "a tie keeps the current front";
    EXPECT_EQ(turn({0, 0}), turn({0, -1}));
    EXPECT_EQ(turn({0, 5}), turn({0, 1}));

    // No width: edges 0 and 2 are skipped, edge 1 wins the tie.
    EXPECT_EQ(ot::orient_arrow(pos, std::nullopt, std::nullopt, 0, 40, {0, -1}),
              (ot::ArrowFrame{{0, 1, 0}, {-1, 0, 0}, {0, 0, 5}, 40, 0}));
    EXPECT_THROW(ot::orient_arrow(pos, std::nullopt, std::nullopt, 0, 0, {0, -1}), std::invalid_argument);
}

TEST(OrientDrawn, ArrowInsideTheRectangle) {
    const ot::DrawnRect rt{.width = 20, .depth = 10, .x = 0, .y = 0, .z = 0};
    EXPECT_EQ(ot::rect_arrow(rt, 58, kArrow), (Vec2{0, 1}));
    EXPECT_EQ(ot::rect_arrow(rt, 58, Segs{}), std::nullopt) << "no segments";
    // A centroid on the footprint's edge does not count.
    ot::DrawnRect edge = rt;
    edge.x = 5;
    EXPECT_EQ(ot::rect_arrow(edge, 58, kArrow), std::nullopt);
    // A non-arrow triangle first is passed over.
    Segs both = {{0, 0, 0, 10, 0, 0}, {10, 0, 0, 5, 8.66, 0}, {5, 8.66, 0, 0, 0, 0},
                 {20, 0, 0, 30, 0, 0}, {30, 0, 0, 25, -3, 0}, {25, -3, 0, 20, 0, 0}};
    EXPECT_EQ(ot::rect_arrow({.width = 40, .depth = 30, .x = 0, .y = -10}, 58, both), (Vec2{0, -1}));
    // A missing depth takes the default depth.
    const ot::DrawnRect nodepth{.width = 20, .depth = std::nullopt};
    EXPECT_EQ(ot::rect_arrow(nodepth, 10, kArrow), (Vec2{0, 1}));
    EXPECT_EQ(ot::rect_arrow(nodepth, 0.5, kArrow), std::nullopt);
}

// ---------------------------------------------------------------------------
// The orientation report.

TEST(OrientReport, ExplainsTheDecisionThatIsBuilt) {
    using R = ot::OrientReport;
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 60, 60, {160, 110}, false),
              (R{"auto", true, false, "?", 100, 50, 60, 60, true, "X", "+X"}));
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 120, 60, {60, 300}, false),
              (R{"auto", false, false, "?", 0, 240, 120, 60, true, "Y", "+Y"}));
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 120, 60, {60, 30}, false),
              (R{"auto", false, false, "?", 0, 0, 120, 60, true, "Y", "+Y"}));
    // The run decides, not the shape.
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 60, 60, {30, -200}, false, {{60, 0, 120, 60}}),
              (R{"auto", true, false, "Y", 0, 200, 60, 60, true, "Y", "-Y"}));
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 60, 60, {30, -200}, false, {{60, 60, 120, 120}}).run_perp, "?");
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 60, 60, {30, -200}, false, {{60, 0, 120, 60}, {0, 60, 60, 120}}).run_perp,
              "?");
    // A reference box beyond +X turns a lone cabinet where automatic orientation would not.
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 120, 60, {300, 30}, true),
              (R{"box", false, false, "?", 180, 0, 120, 60, true, "X", "+X"}));
    const R autod = ot::describe_axis_aligned(0, 0, 120, 60, {300, 30}, false);
    EXPECT_EQ(autod.depth, "Y");
    EXPECT_EQ(autod.front, "+Y");
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 120, 60, {50, 20}, true),
              (R{"box", false, false, "?", 0, 0, 120, 60, true, "Y", "+Y"}));
    // A box placed diagonally off a run cabinet picks only the side.
    EXPECT_EQ(ot::describe_axis_aligned(0, 0, 60, 60, {200, 200}, true, {{60, 0, 120, 60}}),
              (R{"box", true, false, "Y", 140, 140, 60, 60, true, "Y", "+Y"}));
    // The collinear flag is only reported.
    R coll = ot::describe_axis_aligned(0, 0, 60, 60, {160, 110}, false, {}, true);
    EXPECT_TRUE(coll.collinear);
    coll.collinear = false;
    EXPECT_EQ(coll, ot::describe_axis_aligned(0, 0, 60, 60, {160, 110}, false));
    // No extent: near-square, oriented by the target.
    EXPECT_EQ(ot::describe_axis_aligned(10, 10, 10, 10, {20, 10}, false),
              (R{"auto", true, false, "?", 10, 0, 0, 0, true, "X", "+X"}));
}

}  // namespace
