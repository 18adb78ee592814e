// CTest label: camera_planner
#include "morvel/pure/camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "morvel/pure/camera/test_support_camera.h"
#include "morvel/pure/plans/orient.h"

namespace cam = morvel::camera;

namespace {

using cam::WorldBox;
using cam::Layout;
using cam::Box;
using cam::RunPtr;
using cam::Vec2;
using cam::Vec3;
using cam::test::layout_of;
using cam::test::make_run;
using cam::test::ptr;

// The expected answer where nothing sets a limit, as for a lens angle of 0 or a run with no
// obstacle ahead of it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Constants and the lens table.

TEST(CameraConstants, AlignmentFractionAndTables) {
    // Two modules hold this fraction separately. Comparing them catches a change made in one
    // alone, and the literal on the next line catches the same change made in both.
    EXPECT_EQ(cam::ALIGN_FRAC, morvel::orient::ALIGN_FRAC);
    EXPECT_EQ(cam::ALIGN_FRAC, 0.5);
    EXPECT_EQ(cam::bracket_row(cam::Bracket::Quick).presets, 3u);
    EXPECT_EQ(cam::bracket_row(cam::Bracket::Standard).presets, 5u);
    // Taken from the preset table itself, so the full bracket must grow along with it; the literal
    // 8 below is the one number to edit when a preset is added.
    EXPECT_EQ(cam::bracket_row(cam::Bracket::Full).presets, cam::CAMERA_PRESETS.size());
    EXPECT_EQ(cam::CAMERA_PRESETS.size(), 8u);
    // Array equality also pins the order. The station angles run from one side to the other, while
    // the hero angles start with the frontal view.
    EXPECT_EQ(cam::STATION_ANGLES, (std::array<double, 3>{-35.0, 0.0, 35.0}));
    EXPECT_EQ(cam::HERO_ANGLES, (std::array<double, 3>{0.0, -22.0, 22.0}));
    // The escape stands for an em dash, and the text is compared exactly, so a plain hyphen in the
    // description would fail.
    EXPECT_EQ(cam::CAMERA_PRESETS[0].description, "architectural standard \u2014 the SketchUp / 3ds Max look");
}

// ---------------------------------------------------------------------------
// Plan geometry and lens arithmetic.

TEST(CameraGeometry, OverlapBoundsAndPointInRect) {
    // The overlap is signed. Ranges that touch give 0, and ranges 2 cm apart give -2, so a caller
    // can read the width of the gap from the same number.
    EXPECT_EQ(cam::_overlap(0, 10, 10, 20), 0.0);
    EXPECT_EQ(cam::_overlap(0, 10, 12, 20), -2.0);
    EXPECT_EQ(cam::_overlap(0, 10, 2, 5), 3.0);
    EXPECT_EQ(cam::_bbox_of({{0, 0, 10, 5}}), (Box{0, 0, 10, 5}));
    EXPECT_EQ(cam::_bbox_of({{0, 0, 10, 5}, {-3, 2, 4, 9}}), (Box{-3, 0, 10, 9}));
    // An empty list has no bounds, and the function must throw rather than hand back a made-up
    // box.
    EXPECT_THROW(cam::_bbox_of({}), std::invalid_argument);

    const Box r{0, 0, 100, 50};
    EXPECT_TRUE(cam::point_in_rect({100, 50}, r)) << "a corner belongs to the rect";
    EXPECT_TRUE(cam::point_in_rect({0, 20}, r));
    // The pad moves the edges and they stay inclusive: 5 cm takes the right side to 105, which is
    // in, while 105.01 is out. With -3 the y range becomes 3..47 and 48 falls outside.
    EXPECT_TRUE(cam::point_in_rect({105, 20}, r, 5));
    EXPECT_FALSE(cam::point_in_rect({105.01, 20}, r, 5));
    EXPECT_FALSE(cam::point_in_rect({50, 48}, r, -3)) << "a negative pad shrinks";
}

TEST(CameraGeometry, SightlineAgainstARect) {
    const Box r{0, 0, 10, 10};
    struct Case {
        Vec2 p, q;
        double pad;
        bool hits;
        const char* what;
    };
    // The cases separate a segment from an endless line: the one starting at x 12 would hit the
    // rect if extended backwards. The point inside has no length to divide by. With a pad of -2
    // the rect shrinks to 2..8, so a line at y 1 passes below it.
    const Case cases[] = {
        {{-10, 5}, {0, 5}, 0, true, "ends exactly on the edge"},
        {{0, -5}, {0, 15}, 0, true, "runs along the left edge"},
        {{-10, 5}, {-1, 5}, 0, false, "stops 1 cm short"},
        {{-5, 12}, {12, 20}, 0, false, "passes beside a corner"},
        {{5, 5}, {5, 5}, 0, true, "a point inside"},
        {{-5, -5}, {15, 15}, 0, true, "crosses diagonally"},
        {{-10, 1}, {20, 1}, -2, false, "grazes within the 2 cm shrink"},
        {{12, 5}, {30, 5}, 0, false, "the rect lies beyond the start"},
    };
    for (const Case& c : cases) EXPECT_EQ(cam::segment_hits_rect(c.p, c.q, r, c.pad), c.hits) << c.what;
}

TEST(CameraGeometry, UnitRotationAndLenses) {
    // A zero vector has no direction and must come back as zero, not as NaN from a division by its
    // length.
    EXPECT_EQ(cam::_unit(0, 0), (Vec2{0.0, 0.0}));
    EXPECT_EQ(cam::_unit(3, 4), (Vec2{0.6, 0.8}));
    // Positive degrees turn counter-clockwise, taking +x to +y. The cosine of 90 degrees is not
    // exactly 0 in floating point, hence the small tolerance.
    const Vec2 up = cam::_rot({1, 0}, 90), down = cam::_rot({1, 0}, -90);
    EXPECT_NEAR(up[0], 0, 1e-15);
    EXPECT_NEAR(up[1], 1, 1e-15);
    EXPECT_NEAR(down[1], -1, 1e-15);

    // The tangent of the half angle is divided by the aspect: tan(32.5) = 0.6371, over 1.7778 is
    // 0.3583, whose arctangent doubled gives 39.43.
    EXPECT_NEAR(cam::vertical_fov(65, 16.0 / 9.0), 39.43, 0.005);
    EXPECT_DOUBLE_EQ(cam::vertical_fov(65, 0), 65.0) << "an aspect of 0 counts as 1";
    EXPECT_EQ(cam::distance_for_fov(300, 0), kInf);
    // Half the width over the tangent of half the angle: 150 / 0.6371 = 235.45. The line after
    // next inverts this, 2 atan(150 / 200) = 73.74.
    EXPECT_NEAR(cam::distance_for_fov(300, 65), 235.45, 0.005);
    EXPECT_NEAR(cam::fov_for_distance(300, 200), 73.74, 0.005);
    EXPECT_NEAR(cam::fov_for_distance(300, 0), 180.0, 1e-6);
    EXPECT_NEAR(cam::fov_from_focal(24), 73.74, 0.005);
    EXPECT_NEAR(cam::fov_from_focal(35), 54.43, 0.005);
    EXPECT_NEAR(cam::fov_from_focal(50), 39.60, 0.005);
    // The other focal lengths follow 2 atan(18 / f), as 18 / 24 gives 73.74. Here 0.2 would give
    // about 178.73; the expected 173.64 is the angle for 1, so shorter focal lengths count as 1.
    EXPECT_NEAR(cam::fov_from_focal(0.2), 173.64, 0.005);
}

// ---------------------------------------------------------------------------
// Floor level and box classes.

TEST(CameraBoxes, FloorIsTheLowestSharedUnderside) {
    // The boxes share one footprint and one height, so just their undersides can decide the
    // result.
    auto floor = [](std::vector<double> zs) {
        std::vector<WorldBox> boxes;
        for (double z : zs) boxes.push_back({0, 0, z, 60, 60, z + 80});
        return cam::floor_level(boxes);
    };
    EXPECT_EQ(floor({}), 0.0);
    EXPECT_EQ(floor({7}), 7.0);
    EXPECT_EQ(floor({-50, 0, 0.5, 2}), 0.0) << "a stray box below has no partner";
    // No two undersides are close here, so there is no shared level and the lowest one is taken.
    EXPECT_EQ(floor({0, 10, 20}), 0.0);
    EXPECT_EQ(floor({5, 0}), 0.0) << "a difference of exactly tol counts";
    EXPECT_EQ(floor({0, 5.01}), 0.0);
    // The input is unsorted on purpose. 3 stands alone, 40 and 42 are close enough to pair, and
    // the lower of the pair is the floor.
    EXPECT_EQ(floor({42, 3, 40}), 40.0);
}

TEST(CameraBoxes, ClassesByDimensions) {
    struct Case {
        WorldBox box;
        const char* cls;
        const char* what;
    };
    // A box lists its low corner and then its high corner, and the floor passed below is 0, so the
    // last number is the height of the top. Neighbouring cases sit on either side of a limit: a 60
    // x 60 carcass is a base with its top at 90, other at 130 and tall at 210.
    const Case cases[] = {
        {{0, 0, 0, 20, 200, 220}, "wall", "a thin tall panel"},
        {{0, 0, 150, 20, 200, 370}, "wall", "a wall whatever its elevation"},
        {{0, 0, 0, 20, 200, 140}, "other", "the panel 140 high: top between base and tall"},
        {{0, 0, 0, 60, 60, 210}, "tall", ""},
        {{0, 0, 0, 60, 60, 90}, "base", ""},
        {{0, 0, 0, 60, 60, 130}, "other", "top between 115 and 150"},
        {{0, 0, 86, 60, 300, 90}, "counter", "a 4 cm slab at 86"},
        {{0, 0, 86, 130, 300, 90}, "other", "a slab deeper than any carcass"},
        {{0, 0, 0, 120, 300, 90}, "base", "a thinner side of exactly 120 is still a cabinet"},
        {{0, 0, 140, 35, 60, 210}, "upper", "hung at 140"},
        {{0, 0, 100, 35, 60, 170}, "other", "hung at 100"},
        {{0, 0, 0, 300, 200, 90}, "other", "a scene-sized placeholder"},
        {{0, 0, 0, 0, 60, 90}, "other", "zero width"},
        {{0, 0, 0, 60, 60, -1}, "other", "negative height"},
        {{0, 0, -30, 60, 60, 60}, "base", "30 below the floor still stands on it"},
    };
    for (const Case& c : cases) EXPECT_EQ(cam::classify_box(c.box, 0.0), c.cls) << c.what;
}

// ---------------------------------------------------------------------------
// cam::Run detection.

TEST(CameraRuns, PairwiseAxisAndComponents) {
    // The axis names the direction in which the two footprints follow one another. The second box
    // starts where the first ends in x and shares its whole 60 cm in y.
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {60, 0, 120, 60}), 'x');
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {60, 60, 120, 120}), std::nullopt) << "meeting at a corner";
    // The gap limit is inclusive: 72 - 60 = 12 still joins the boxes, and 12.01 on the next line
    // does not.
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {72, 0, 132, 60}), 'x') << "exactly gap apart";
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {72.01, 0, 132, 60}), std::nullopt);
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {0, 60, 60, 120}), 'y') << "the corner unit's other run";
    // These touch along 60 cm, which is all of the short box but a fifth of the 300 cm one.
    // Joining them would merge the two arms of a corner into a single run.
    EXPECT_EQ(cam::run_axis_between({0, 0, 300, 60}, {0, 60, 60, 200}), std::nullopt) << "the arm of a U";
    EXPECT_EQ(cam::run_axis_between({0, 0, 60, 60}, {0, 0, 60, 60}), 'x') << "equal fractions";
    EXPECT_EQ(cam::run_axis_between({60, 0, 120, 60}, {0, 0, 60, 60}), 'x') << "symmetric";
    EXPECT_TRUE(cam::_same_run({0, 0, 60, 60}, {0, 60, 60, 120}));
    EXPECT_FALSE(cam::_same_run({0, 0, 300, 60}, {0, 60, 60, 200}));

    EXPECT_TRUE(cam::_components(0, [](int, int) { return true; }).empty());
    EXPECT_EQ(cam::_components(3, [](int, int) { return false; }), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
    // 0 and 1 are linked only through 2. They must still end in one group, listed in index order,
    // although a walk from 0 would meet them as 0, 2, 1.
    auto chain = [](int p, int q) { return (p == 0 && q == 2) || (p == 2 && q == 0) || (p == 2 && q == 1) || (p == 1 && q == 2); };
    EXPECT_EQ(cam::_components(3, chain), (std::vector<std::vector<int>>{{0, 1, 2}}));

    // With an even count the medians take the lower or the upper of the middle pair, 2 or 3, and
    // not the mean 2.5, which is no member's value.
    EXPECT_EQ(cam::_median_low({4, 1, 3, 2}), 2.0);
    EXPECT_EQ(cam::_median_high({4, 1, 3, 2}), 3.0);
    EXPECT_EQ(cam::_median_low({5}), 5.0);
    EXPECT_EQ(cam::_median_high({}), 0.0);

    // A single box follows its longer side, and a square falls back to x.
    EXPECT_EQ(cam::_run_axis({{0, 0, 60, 100}}), 'y');
    EXPECT_EQ(cam::_run_axis({{0, 0, 60, 60}}), 'x');
    EXPECT_EQ(cam::_run_axis({{0, 0, 60, 60}, {0, 60, 60, 120}, {0, 120, 60, 180}}), 'y');
    // The centres are (0, 0) and (100, 100), so the spread is 100 both ways and the outer bounds
    // decide. They are 160 x 160 here, giving x; on the next line they are 160 x 180, giving y.
    EXPECT_EQ(cam::_run_axis({{-30, -30, 30, 30}, {70, 70, 130, 130}}), 'x') << "tied spreads: the square bounds";
    EXPECT_EQ(cam::_run_axis({{-30, -40, 30, 40}, {70, 60, 130, 140}}), 'y') << "tied spreads: taller bounds";
}

// ---------------------------------------------------------------------------
// cam::Run records.

TEST(CameraRuns, OneFootprintRun) {
    const std::vector<WorldBox> boxes{{0, 0, 0, 60, 60, 90}};
    const std::map<int, Box> rects{{0, {0, 0, 60, 60}}};
    // The point (30, 100) lies beyond the high face, so the run faces +y toward it.
    const auto r = cam::_make_run({0}, rects, boxes, {30, 100}, 0.0);
    EXPECT_EQ(r->axis, 'x');
    EXPECT_EQ(r->span, (Vec2{0, 60}));
    EXPECT_EQ(r->length, 60.0);
    EXPECT_EQ(r->front_lo, 0.0);
    EXPECT_EQ(r->front_hi, 60.0);
    // The value equals the point's distance from the low face less its distance from the high one:
    // 100 - 40 = 60. From (30, 30) both are 30, which is the tie below with a bias of 0.
    EXPECT_EQ(r->bias, 60.0);
    EXPECT_EQ(r->front, 60.0);
    EXPECT_EQ(r->normal, (Vec2{0.0, 1.0}));
    EXPECT_EQ(r->depth, 60.0);
    EXPECT_EQ(r->rect, (Box{0, 0, 60, 60}));
    EXPECT_EQ(r->z0, 0.0);
    EXPECT_EQ(r->z1, 90.0);
    EXPECT_EQ(r->members, std::vector<int>{0});
    EXPECT_FALSE(r->island);
    EXPECT_EQ(r->label, "");
    EXPECT_FALSE(r->upper_perp);
    // The letter names the side where the run stands, opposite to where it faces: a normal of +y
    // gives S.
    EXPECT_EQ(cam::_label_run(*r, std::nullopt), "S");

    // On a tie the low face becomes the front, so the normal points to -y and the label to N.
    // Later tests lean on this default when wall units have to turn a run.
    const auto tie = cam::_make_run({0}, rects, boxes, {30, 30}, 0.0);
    EXPECT_EQ(tie->bias, 0.0);
    EXPECT_EQ(tie->front, 0.0);
    EXPECT_EQ(tie->normal, (Vec2{0.0, -1.0}));
    EXPECT_EQ(cam::_label_run(*tie, std::nullopt), "N");
}

TEST(CameraRuns, MediansTakeRealMemberFaces) {
    // Builds four units side by side along x, 60 cm wide, with their backs at y 0 and the given
    // front faces. The map keys must match the positions in boxes, since the run refers to its
    // members by index.
    auto row = [](std::vector<double> y1s) {
        std::vector<WorldBox> boxes;
        std::map<int, Box> rects;
        for (std::size_t i = 0; i < y1s.size(); ++i) {
            boxes.push_back({i * 60.0, 0, 0, i * 60.0 + 60, y1s[i], 90});
            rects[static_cast<int>(i)] = cam::_rect_of(boxes.back());
        }
        std::vector<int> idxs{0, 1, 2, 3};
        return cam::_make_run(idxs, rects, boxes, {120, 200}, 0.0);
    };
    // One unit that sticks out to 65 does not move the front, because both middle values are 60.
    const auto a = row({60, 60, 60, 65});
    EXPECT_EQ(a->front_hi, 60.0);
    EXPECT_EQ(a->depth, 60.0);
    // With the faces split evenly, the front takes the upper median 65 and the depth the lower one
    // 60. A mean would give 62.5, where no cabinet has a face.
    const auto b = row({60, 60, 65, 65});
    EXPECT_EQ(b->front_hi, 65.0);
    EXPECT_EQ(b->depth, 60.0);
}

// Only the member list is filled, as deduplication is tested on that alone.
std::shared_ptr<cam::Run> members_run(std::vector<int> m) {
    auto r = std::make_shared<cam::Run>();
    r->members = std::move(m);
    return r;
}

TEST(CameraRuns, DedupeKeepsTheLargestAndTheFirst) {
    EXPECT_TRUE(cam::_dedupe_runs({}).empty());
    const auto big = members_run({3, 4, 5}), lone = members_run({5});
    // Box 5 is already part of the larger run, so the run holding it alone is dropped. The lists
    // hold pointers, so the comparison also shows that the surviving record is the one passed in.
    EXPECT_EQ(cam::_dedupe_runs({big, lone}), cam::RunList{big});
    const auto w1 = members_run({1, 2}), w2 = members_run({1, 2});
    const auto kept = cam::_dedupe_runs({w1, w2});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].get(), w1.get()) << "the first copy stays";
    const auto one = members_run({7}), three = members_run({1, 2, 3}), two = members_run({4, 5});
    // Nothing overlaps here, so all three stay, but they come back ordered by number of members:
    // 3, 2, 1.
    EXPECT_EQ(cam::_dedupe_runs({one, three, two}), (cam::RunList{three, two, one}));
}

// The rectangle stays 60 deep whatever front is given, so a test can shift the front line or flip
// the normal without changing anything else.
std::shared_ptr<cam::Run> x_run(double lo, double hi, double front = 60.0, Vec2 normal = {0, 1}, std::vector<int> m = {}) {
    auto r = std::make_shared<cam::Run>(make_run('x', {lo, hi}, front, normal, {lo, 0, hi, 60}));
    r->members = std::move(m);
    return r;
}

TEST(CameraRuns, BridgeAcrossAnApplianceGap) {
    EXPECT_TRUE(cam::_bridge({}).empty());
    const auto a = x_run(0, 240, 60, {0, 1}, {2, 0});
    // Placed exactly RUN_BRIDGE_GAP beyond the first run, the widest gap that still merges; 0.01
    // more is tried further down.
    const auto b = x_run(240 + cam::RUN_BRIDGE_GAP, 500, 60, {0, 1}, {5, 1});
    const auto merged = cam::_bridge({a, b});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]->span, (Vec2{0, 500}));
    EXPECT_EQ(merged[0]->length, 500.0);
    // The members of both runs are joined and sorted: {2, 0} with {5, 1} becomes {0, 1, 2, 5}.
    EXPECT_EQ(merged[0]->members, (std::vector<int>{0, 1, 2, 5}));
    EXPECT_NE(merged[0].get(), a.get()) << "the merged run is a new record";
    EXPECT_EQ(a->span, (Vec2{0, 240})) << "the input is not changed";

    const auto far = x_run(240 + cam::RUN_BRIDGE_GAP + 0.01, 500);
    EXPECT_EQ(cam::_bridge({a, far}).size(), 2u);
    const auto facing = x_run(240, 500, 60, {0, -1});
    EXPECT_EQ(cam::_bridge({a, facing}).size(), 2u) << "opposite normals";
    const auto offset = x_run(240, 500, 60 + cam::RUN_GAP_TOL + 0.01);
    EXPECT_EQ(cam::_bridge({a, offset}).size(), 2u) << "fronts too far apart";
    // A copy of the first run in which the axis alone differs, so nothing else can explain why the
    // two stay apart.
    auto other_axis = std::make_shared<cam::Run>(*a);
    other_axis->axis = 'y';
    EXPECT_EQ(cam::_bridge({a, other_axis}).size(), 2u);

    // A, B, C along one wall: B lies beyond C and is only in reach once C is in.
    const auto A = x_run(0, 100), B = x_run(300, 400), C = x_run(150, 250);
    // B is 200 away from A, while C is 50 away from both. Merging A and C brings the end to 250
    // and B within 50, but the runs are gone through once, so the outcome depends on the order of
    // the input.
    const auto out = cam::_bridge({A, B, C});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->span, (Vec2{0, 250}));
    EXPECT_EQ(out[1].get(), B.get()) << "B was tested before A grew";
}

TEST(CameraRuns, CompassLabels) {
    cam::Run r = make_run('y', {0, 100}, 60, {1, 0}, {0, 0, 60, 100});
    // A run facing +x stands on the west side and is labelled W. The island flag set further down
    // overrides the compass letter.
    EXPECT_EQ(cam::_label_run(r, std::nullopt), "W");
    r.normal = {-1, 0};
    EXPECT_EQ(cam::_label_run(r, std::nullopt), "E");
    r.island = true;
    EXPECT_EQ(cam::_label_run(r, std::nullopt), "Island");
}

// ---------------------------------------------------------------------------
// Scene analysis.

TEST(CameraScene, EmptyWallsOnlyAndSingleBoxes) {
    // An empty scene must give a usable record: empty lists, no room or centroid, and a floor of
    // 0. Callers therefore have to check the optionals before reading them.
    const Layout e = cam::analyze_scene({});
    EXPECT_EQ(e.type, "empty");
    EXPECT_TRUE(e.runs.empty() && e.islands.empty() && e.walls.empty() && e.classes.empty() && e.boxes_wh.empty());
    EXPECT_FALSE(e.room);
    EXPECT_FALSE(e.centroid);
    EXPECT_EQ(e.floor, 0.0);
    EXPECT_EQ(cam::analyze_scene({}, {"a"}).names, std::vector<std::string>{"a"});

    const Layout w = cam::analyze_scene({{0, -10, 3, 400, 0, 253}, {-10, 0, 3, 0, 300, 253}});
    EXPECT_EQ(w.type, "empty");
    EXPECT_EQ(w.walls.size(), 2u);
    EXPECT_EQ(w.classes, (std::vector<std::string>{"wall", "wall"}));
    // Walls take part in finding the floor even though they form no run, so their shared underside
    // at 3 becomes the level. Without runs there is also no room.
    EXPECT_EQ(w.floor, 3.0);
    EXPECT_FALSE(w.room);

    struct Case {
        WorldBox box;
        const char* what;
    };
    // These classes would not all form a run in a fuller scene, but a box that stands alone must
    // still give the camera something to look at.
    const Case singles[] = {{{0, 0, 0, 60, 60, 90}, "a base unit"},
                            {{0, 0, 86, 60, 300, 90}, "a lone counter"},
                            {{0, 0, 0, 300, 200, 90}, "an 'other' box"}};
    for (const Case& c : singles) {
        const Layout l = cam::analyze_scene({c.box});
        ASSERT_EQ(l.runs.size(), 1u) << c.what;
        EXPECT_EQ(l.type, "straight") << c.what;
        EXPECT_FALSE(l.runs[0]->island);
        // A lone box has its centroid in its own middle, so its front is a tie; the test asks just
        // for one compass letter, not for a particular one.
        EXPECT_EQ(l.runs[0]->label.size(), 1u);
        EXPECT_EQ(*l.room, cam::_rect_of(c.box));
    }
}

TEST(CameraScene, WallUnitsRaiseAndTurnTheirRun) {
    // One run, its centroid its own centre: the wall units at the back decide the front.
    std::vector<WorldBox> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back({i * 60.0, 0, 0, i * 60.0 + 60, 60, 90});
    boxes.push_back({0, 0, 145, 60, 20, 215});     // centre 10 across the run
    boxes.push_back({60, 0, 145, 120, 20, 215});   // 10
    boxes.push_back({120, 20, 145, 180, 60, 230}); // 40: the running mean gives 25, not 20
    boxes.push_back({400, 400, 145, 460, 435, 300});  // over nothing
    const Layout l = cam::analyze_scene(boxes);
    ASSERT_EQ(l.runs.size(), 1u) << "the stray wall unit forms no run: base units are the candidates";
    const cam::Run& r = *l.runs[0];
    // The tallest wall unit above the run sets its top. The stray one reaches 300 but hangs over
    // no base unit and must not count.
    EXPECT_EQ(r.z1, 230.0);
    // Each new centre is averaged with the result so far: 10 and 10 give 10, then 10 and 40 give
    // 25. The order of the wall units therefore matters.
    EXPECT_EQ(*r.upper_perp, 25.0);
    // The run starts as a tie with its front at 0. The wall units' 25 lies below the middle at 30,
    // which puts the wall at y 0 and turns the front to 60.
    EXPECT_EQ(r.front, 60.0);
    EXPECT_EQ(r.normal, (Vec2{0, 1}));
}

TEST(CameraScene, CountersAndWallUnitsWithoutCarcasses) {
    // Two walls at the floor keep the floor at 0 (alone, the counter's own
    // underside would be the floor).
    const Layout l = cam::analyze_scene(
        {{0, 0, 86, 300, 60, 90}, {0, 0, 145, 60, 35, 215}, {0, -10, 0, 300, 0, 250}, {-10, 0, 0, 0, 300, 250}});
    EXPECT_EQ(l.classes, (std::vector<std::string>{"counter", "upper", "wall", "wall"}));
    ASSERT_EQ(l.runs.size(), 1u);
    // With no base or tall unit present, the counter and the wall unit become the candidates
    // themselves, and their overlapping footprints put them in one run.
    EXPECT_EQ(l.runs[0]->members, (std::vector<int>{0, 1}));
    EXPECT_EQ(l.runs[0]->z1, 215.0) << "the wall unit is a member and raises the run";
}

TEST(CameraScene, LabelsAndIslands) {
    // Two runs against the south wall (a gap too wide to bridge), an island in front.
    std::vector<WorldBox> boxes;
    for (int i = 0; i < 4; ++i) boxes.push_back({i * 60.0, 0, 0, i * 60.0 + 60, 60, 90});
    for (int i = 0; i < 2; ++i) boxes.push_back({480 + i * 60.0, 0, 0, 540 + i * 60.0, 60, 90});
    boxes.push_back({100, 300, 0, 200, 400, 90});
    boxes.push_back({0, 500, 0, 600, 560, 90});  // a north run keeps the others facing in
    const Layout l = cam::analyze_scene(boxes);
    ASSERT_EQ(l.islands.size(), 1u);
    EXPECT_EQ(l.islands[0]->label, "Island");
    // The runs come longest first, 600, 240 and 120 cm. The longer of the two southern runs
    // therefore keeps the plain S and the shorter gets the number.
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_EQ(l.runs[0]->label, "N");
    EXPECT_EQ(l.runs[1]->label, "S");
    EXPECT_EQ(l.runs[2]->label, "S2");

    // A second island: Island1 and Island2 in run order, whatever their lengths.
    boxes.push_back({300, 280, 0, 360, 320, 90});
    const Layout two = cam::analyze_scene(boxes);
    ASSERT_EQ(two.islands.size(), 2u);
    EXPECT_EQ(two.islands[0]->label, "Island1");
    EXPECT_EQ(two.islands[1]->label, "Island2");
    // Box 6 is the first island: four units and two more come before it. Numbering begins at 1 as
    // soon as there are two islands, so the name of the first one changes from Island to Island1.
    EXPECT_EQ(two.islands[0]->members, std::vector<int>{6});

    // A run within RUN_GAP_TOL of another is never an island.
    boxes.back() = {250, 72, 0, 310, 112, 90};
    // The box is now 10 cm past the end of the southern run in x and 12 cm ahead of its face in y,
    // too close for someone to walk around it, so it no longer counts as an island.
    const Layout near = cam::analyze_scene(boxes);
    EXPECT_EQ(near.islands.size(), 1u);
}

// ---------------------------------------------------------------------------
// Layout classification.

TEST(CameraLayout, FrontFromUppers) {
    cam::Run r = make_run('x', {0, 100}, 0, {0, -1}, {0, 0, 100, 60});
    // Exactly at the limit, where the bias is strong enough to stand. The wall units at 10 would
    // otherwise turn this run, as the case with a bias of 0 shows.
    r.bias = -cam::FRONT_BIAS_MIN;
    r.upper_perp = 10;
    cam::Run same = r;
    cam::_front_from_uppers(same);
    EXPECT_EQ(same.front, 0.0) << "|bias| is not below the limit";
    r.bias = 0.0;
    r.upper_perp.reset();
    same = r;
    cam::_front_from_uppers(same);
    EXPECT_EQ(same.front, 0.0);

    // The rectangle spans 0..60, so wall units at 10 hang at the low side. That side is the back,
    // and the front moves from 0 to 60.
    r.upper_perp = 10;
    cam::Run turned = r;
    cam::_front_from_uppers(turned);
    EXPECT_EQ(turned.front, 60.0);
    EXPECT_EQ(turned.normal, (Vec2{0, 1}));
    // At 50 the wall units hang at the far side, which agrees with a front at 0. At 30 they are
    // exactly in the middle and say nothing, so the front is kept.
    for (double up : {50.0, 30.0}) {
        cam::Run kept = r;
        kept.upper_perp = up;
        cam::_front_from_uppers(kept);
        EXPECT_EQ(kept.front, 0.0) << up;
        EXPECT_EQ(kept.normal, (Vec2{0, -1}));
    }
    cam::Run y = make_run('y', {0, 100}, 0, {-1, 0}, {0, 0, 60, 100});
    y.upper_perp = 10;
    cam::_front_from_uppers(y);
    EXPECT_EQ(y.normal, (Vec2{1, 0}));
}

TEST(CameraLayout, NearAndShapes) {
    EXPECT_TRUE(cam::_rects_near({0, 0, 60, 60}, {72, 0, 132, 60}, 12));
    EXPECT_FALSE(cam::_rects_near({0, 0, 60, 60}, {72.5, 0, 132.5, 60}, 12));
    // The offsets are 10 in x and 10 in y. The straight distance is about 14.1, beyond 12, yet the
    // rects count as near because the axes are measured separately.
    EXPECT_TRUE(cam::_rects_near({0, 0, 60, 60}, {70, 70, 100, 100}, 12));

    // Every run gets the same rectangle and span, so the type can follow from the axes and normals
    // alone.
    auto run = [](char axis, Vec2 n) { return ptr(make_run(axis, {0, 100}, 0, n, {0, 0, 100, 60})); };
    const std::vector<RunPtr> none, isl{run('x', {0, 1})};
    EXPECT_EQ(cam::_classify_layout(none, none), "empty");
    EXPECT_EQ(cam::_classify_layout(none, isl), "object");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1})}, isl), "straight");
    // Two parallel runs make a galley only when they face one another; facing the same way, as on
    // the next line, they are just several runs.
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('x', {0, -1})}, none), "galley");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('x', {0, 1})}, none), "multi");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('y', {1, 0})}, none), "l");
    // A U needs its two side runs to face each other across the third. With both turned the same
    // way the result is multi.
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('y', {1, 0}), run('y', {-1, 0})}, none), "u");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('y', {1, 0}), run('y', {1, 0})}, none), "multi");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('x', {0, 1}), run('x', {0, -1})}, none), "multi");
    EXPECT_EQ(cam::_classify_layout({run('x', {0, 1}), run('y', {1, 0}), run('y', {-1, 0}), run('x', {0, -1})}, none),
              "multi");
}

// ---------------------------------------------------------------------------
// Eye height and pitch.

TEST(CameraEye, HeightPitchClampAndCrouch) {
    auto eye = [](double z0, double z1) {
        cam::Run r;
        r.z0 = z0;
        r.z1 = z1;
        return cam::auto_eye_height(r);
    };
    EXPECT_EQ(eye(0, 90), cam::EYE_SHORT);
    EXPECT_EQ(eye(0, 130), cam::EYE_SHORT);
    EXPECT_EQ(eye(0, 130.5), cam::EYE_STANDING);
    // The run's own height of 100 decides, not its top at 200, so a piece hung high on a wall
    // still gets the short eye.
    EXPECT_EQ(eye(100, 200), cam::EYE_SHORT);

    // The aim may drop by at most 200 * tan(10) = 35.27 below the eye, so 45 is raised to 155 -
    // 35.27 = 119.73. An aim at 140 is within that drop and stays.
    EXPECT_NEAR(cam::_clamp_pitch(155, 45, 200, 10), 119.7346, 5e-5);
    EXPECT_EQ(cam::_clamp_pitch(155, 140, 200, 10), 140.0);
    // At distance 0 no drop is possible, so the aim rises to eye level. The tolerance allows for a
    // tiny distance used in place of 0.
    EXPECT_NEAR(cam::_clamp_pitch(155, 45, 0, 10), 155.0, 1e-6 * std::tan(10 * M_PI / 180) + 1e-12);

    // The highest eye that still holds the bottom edge is 10 + 200 * 0.3 + 35.27 = 105.27, the
    // last term being the drop that a 10 degree pitch allows. The eye at 155 comes down to that.
    EXPECT_NEAR(cam::_crouch_to_fit(155, 10, 90, 200, 0.3, 10), 105.2654, 5e-5);
    // An eye of 80 already lies below that bound, but the result is lifted to EYE_MIN.
    EXPECT_EQ(cam::_crouch_to_fit(80, 10, 90, 200, 0.3, 10), cam::EYE_MIN);
    // For a subject 0..400 the bottom asks for an eye below about 95 and the top for one above
    // about 305. No height satisfies both, so the eye is left as it was.
    EXPECT_EQ(cam::_crouch_to_fit(155, 0, 400, 200, 0.3, 10), 155.0) << "the band is empty";

    EXPECT_NEAR(cam::_pitch_of({0, 0, 155}, {200, 0, 120}), -9.9262, 5e-5);
    // Straight up there is no horizontal distance, and the pitch stops just short of 90 instead of
    // dividing by 0.
    EXPECT_NEAR(cam::_pitch_of({0, 0, 155}, {0, 0, 165}), 89.99999, 1e-5);
    EXPECT_EQ(cam::_pitch_of({0, 0, 155}, {30, 40, 155}), 0.0);
}

// ---------------------------------------------------------------------------
// Standable floor and free depth.

TEST(CameraFloor, StandableRegion) {
    EXPECT_FALSE(cam::interior_region(Layout{}));
    // Islands only: nothing walled, a shallow axis widened evenly.
    const cam::Run isl = make_run('x', {0, 200}, 50, {0, 1}, {0, 0, 200, 50});
    // The depth of 50 is below the 150 minimum, so y grows by 50 on both sides, while the 200 cm
    // in x are enough as they are.
    EXPECT_EQ(*cam::interior_region(layout_of({}, {isl})), (Box{0, -50, 200, 100}));
    // One run facing +y: from its front 150 cm into the room.
    const cam::Run s = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60});
    EXPECT_EQ(*cam::interior_region(layout_of({s})), (Box{0, 60, 300, 210}));
    // A galley 60 cm wide keeps its corridor.
    const cam::Run n = make_run('x', {0, 300}, 120, {0, -1}, {0, 120, 300, 180});
    // Both sides of the corridor are cabinet fronts, so it may not be widened to 150: the added
    // floor would lie inside the cabinets.
    EXPECT_EQ(*cam::interior_region(layout_of({s, n})), (Box{0, 60, 300, 120}));
    // A U's pocket 100 cm deep toward its open side stays 100 cm deep.
    const cam::Run w = make_run('y', {60, 160}, 60, {1, 0}, {0, 60, 60, 160});
    const cam::Run e = make_run('y', {60, 160}, 300, {-1, 0}, {300, 60, 360, 160});
    EXPECT_EQ(*cam::interior_region(layout_of({s, w, e})), (Box{60, 60, 300, 160}));
    // Crossing fronts: an open side pushes the depth to exactly 150; both walled stays inverted.
    const cam::Run lo = make_run('x', {0, 300}, 100, {0, -1}, {0, 100, 300, 160});
    // The fronts at 100 and 160 face away from each other and bound the region on both sides, so
    // the low edge 160 ends up above the high edge 100. Callers must expect such an inverted box.
    EXPECT_EQ(*cam::interior_region(layout_of({lo, make_run('x', {0, 300}, 160, {0, 1}, {0, 100, 300, 160})})),
              (Box{0, 160, 300, 100}));
    const cam::Run up = make_run('x', {0, 300}, 120, {0, 1}, {0, 60, 300, 120});
    const Box open = *cam::interior_region(layout_of({up, make_run('x', {0, 300}, 140, {0, 1}, {0, 80, 300, 140})}));
    EXPECT_EQ(open[3] - open[1], 150.0);
}

TEST(CameraFloor, FreeDepthAndObstacles) {
    const cam::Run s = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60});
    EXPECT_EQ(cam::free_depth(s, {}), kInf);
    // An obstacle must be more than 1 cm ahead to count, which keeps things that touch the front
    // from reporting a free depth near 0. The 61.01 case shows the other side of the limit.
    EXPECT_EQ(cam::free_depth(s, {{0, 61, 100, 100}}), kInf) << "1.0 cm ahead sets no limit";
    EXPECT_EQ(cam::free_depth(s, {{0, 30, 100, 100}}), kInf) << "straddling the front";
    EXPECT_NEAR(cam::free_depth(s, {{0, 61.01, 100, 100}}), 1.01, 1e-12);
    EXPECT_EQ(cam::free_depth(s, {{300, 100, 400, 200}}), kInf) << "only touching the span's end";
    // The nearer of the two decides, 150 - 60 = 90 against 200 - 60 = 140, whatever their order in
    // the list.
    EXPECT_EQ(cam::free_depth(s, {{100, 200, 200, 300}, {250, 150, 400, 200}}), 90.0);
    EXPECT_EQ(cam::free_depth(s, {}, Box{0, 60, 300, 61}), kInf) << "a region side 1 cm ahead";
    EXPECT_EQ(cam::free_depth(s, {}, Box{0, 60, 300, 200}), 140.0);
    const cam::Run e = make_run('y', {0, 300}, 300, {-1, 0}, {300, 0, 360, 300});
    // This run faces -x, so the depth is measured down from its front at 300 to the obstacle's far
    // edge at 50.
    EXPECT_EQ(cam::free_depth(e, {{0, 100, 50, 200}}), 250.0);

    const Layout l = layout_of({s}, {}, {{0, -10, 300, 0}});
    const cam::Run copy = *l.runs[0];
    EXPECT_EQ(cam::_obstacles_for(l, *l.runs[0]), (std::vector<Box>{{0, -10, 300, 0}}));
    // The run to leave out is recognised by its address, not by its values, so a copy finds its
    // original's footprint in its way. Split runs are copies too, and this matters for them below.
    EXPECT_EQ(cam::_obstacles_for(l, copy), (std::vector<Box>{{0, 0, 300, 60}, {0, -10, 300, 0}}))
        << "a copy is not the run";
}

// ---------------------------------------------------------------------------
// Station solver.

TEST(CameraStation, UnlimitedRoomAndStandoff) {
    const cam::Run s = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60}, 0, 90);
    const auto st = cam::solve_station(s, {}, 16.0 / 9.0);
    EXPECT_EQ(st.limited_by, "subject");
    EXPECT_TRUE(st.fits && *st.fits_width && *st.fits_height);
    // The width to hold is 390, the run's 300 plus a margin of 30 percent, so the view does not
    // end flush with the cabinets.
    EXPECT_NEAR(st.distance, cam::distance_for_fov(390, 65), 1e-9) << "the width needs the most";
    EXPECT_EQ(st.eye[0], 150.0);
    EXPECT_DOUBLE_EQ(st.eye[1], 60 + st.distance);
    EXPECT_EQ(st.target[1], 60.0);
    EXPECT_EQ(st.fov, 65.0);
    EXPECT_GE(st.eye[2], cam::EYE_MIN) << "an automatic eye may crouch, never below EYE_MIN";

    // A small subject: the camera keeps D_MIN and the lens narrows (not below FOV_MIN).
    const cam::Run small = make_run('x', {0, 30}, 60, {0, 1}, {0, 0, 30, 60}, 0, 30);
    const auto sm = cam::solve_station(small, {}, 16.0 / 9.0, {.eye_z = 20.0});
    // Stepping closer would also fill the frame, but the camera does not go below D_MIN for a
    // small subject, so the lens has to narrow.
    EXPECT_EQ(sm.distance, cam::D_MIN);
    EXPECT_EQ(sm.limited_by, "standoff");
    EXPECT_LT(sm.fov, 65.0);
    EXPECT_GE(sm.fov, cam::FOV_MIN);

    // A given eye is kept exactly; the nominal lens is clamped first.
    const auto fixed = cam::solve_station(s, {}, 16.0 / 9.0, {.eye_z = 155.0});
    EXPECT_EQ(fixed.eye[2], 155.0);
    // Clamping is shown through the distance: 90 degrees solves like 75, and 20 like 35 below.
    const auto wide = cam::solve_station(s, {}, 16.0 / 9.0, {.fov_deg = 90});
    const auto max = cam::solve_station(s, {}, 16.0 / 9.0, {.fov_deg = 75});
    EXPECT_EQ(wide.distance, max.distance);
    const auto narrow = cam::solve_station(s, {}, 16.0 / 9.0, {.fov_deg = 20});
    EXPECT_EQ(narrow.distance, cam::solve_station(s, {}, 16.0 / 9.0, {.fov_deg = 35}).distance);

    // Swung about the aim point at the same distance.
    for (double a : {35.0, -35.0}) {
        const auto sw = cam::solve_station(s, {}, 16.0 / 9.0, {.angle_deg = a});
        EXPECT_NEAR(std::hypot(sw.eye[0] - sw.target[0], sw.eye[1] - sw.target[1]), st.distance, 1e-9);
        EXPECT_EQ(sw.angle, a);
        // The run faces +y, so a counter-clockwise swing about the aim takes the eye toward -x, to
        // the left of the middle at 150.
        EXPECT_EQ(sw.eye[0] < 150, a > 0) << "a positive angle turns the eye counter-clockwise";
    }
}

TEST(CameraStation, RoomLimitedWidensAndCrops) {
    const cam::Run s = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60}, 0, 90);
    const auto st = cam::solve_station(s, {{0, 110, 300, 200}}, 16.0 / 9.0);  // 50 cm free
    // The 50 cm that are free are less than the hard minimum, so the distance stays at that
    // minimum. The lens opens to its widest and the run is still cropped, which the fit flags must
    // report.
    EXPECT_EQ(st.distance, cam::D_HARD_MIN);
    EXPECT_EQ(st.limited_by, "room");
    EXPECT_EQ(st.fov, cam::FOV_MAX);
    EXPECT_FALSE(*st.fits_width);
    EXPECT_FALSE(st.fits);
}

TEST(CameraStation, Clearance) {
    cam::Station st;
    st.eye = {50, 124, 155};
    st.target = {50, 300, 100};
    const cam::Run dummy;
    const std::vector<Box> box{{0, 0, 100, 100}};
    // The footprint ends at y 100 and the eye stands at 124. Moving it to 126 clears it, so the
    // required distance lies between 24 and 26 cm.
    EXPECT_FALSE(cam::station_is_clear(st, dummy, box)) << "24 cm from the footprint";
    st.eye = {50, 126, 155};
    EXPECT_TRUE(cam::station_is_clear(st, dummy, box));
    st.target = {50, 0, 100};
    EXPECT_FALSE(cam::station_is_clear(st, dummy, box)) << "looking through it";
    st.eye = {-30, 200, 155};
    st.target = {-30, -200, 100};
    // The sightline at x -30 runs 1 cm inside the edge at -31. Sight tests shrink the footprint by
    // 2 cm, so brushing along a cabinet does not block the view.
    EXPECT_TRUE(cam::station_is_clear(st, dummy, {{-31, -50, 100, 50}})) << "grazing within 2 cm";
}

// ---------------------------------------------------------------------------
// Station search and shot records.

TEST(CameraWalk, OrderStartsAtTheLongestRun) {
    EXPECT_TRUE(cam::_walk_order({}).empty());
    cam::Run up = make_run('x', {0, 400}, 60, {0, 1}, {0, 0, 400, 60});
    up.label = "S";
    cam::Run east = make_run('y', {0, 200}, 60, {1, 0}, {0, 0, 60, 200});
    east.label = "W";
    cam::Run west = make_run('y', {0, 200}, 340, {-1, 0}, {340, 0, 400, 200});
    west.label = "E";
    const auto a = ptr(east), b = ptr(up), c = ptr(west);
    // The walk starts at the longest run, S with 400 cm, and goes counter-clockwise around the
    // room: S, E, then W. The input order must not show through.
    EXPECT_EQ(cam::_walk_order({a, b, c}), (std::vector<RunPtr>{b, c, a}));

    cam::Run s2 = up;
    s2.label = "S2";
    cam::Run n = make_run('x', {0, 400}, 300, {0, -1}, {0, 300, 400, 360});
    n.label = "N";
    const auto p = ptr(n), q = ptr(s2);
    // Both are 400 cm long, so the label settles it, and S2 sorts after N. Without such a rule the
    // walk would depend on the order of the input.
    EXPECT_EQ(cam::_walk_order({p, q}).front(), q) << "equally long: the greater label leads";
}

TEST(CameraWalk, ShotRecordsAndSplits) {
    cam::Station st;
    st.eye = {0, 0, 155};
    st.target = {200, 0, 120};
    st.fov = 60;
    st.distance = 200;
    st.limited_by = "room";
    st.fits = false;
    const cam::Shot s = cam::_shot("X", st, "walk");
    EXPECT_NEAR(s.pitch, -9.9262, 5e-5);
    // The station was given just the overall verdict, and both separate flags of the record follow
    // it.
    EXPECT_FALSE(s.fits_width);
    EXPECT_FALSE(s.fits_height);
    EXPECT_EQ(s.note, "");
    EXPECT_EQ(s.up, (Vec3{0, 0, 1}));
    EXPECT_FALSE(s.ortho || s.fit);

    const cam::Run r = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60});
    const auto two = cam::_split_run(r);
    ASSERT_EQ(two.size(), 2u);
    // Halves of 150 cm reach 18 cm into one another, 12 percent of a part, so neighbouring views
    // overlap. The outer ends stay at 0 and 300.
    EXPECT_EQ(two[0].span, (Vec2{0, 168}));
    EXPECT_EQ(two[1].span, (Vec2{132, 300}));
    EXPECT_EQ(two[1].length, 168.0);
    // A part keeps the footprint of the whole run, so the footprint cannot be used to tell parts
    // apart.
    EXPECT_EQ(two[1].rect, r.rect);
    const auto three = cam::_split_run(r, 3);
    EXPECT_EQ(three[0].span, (Vec2{0, 112}));
    // The middle part grows at both ends: 100..200 with 12 cm added on each side gives 88..212.
    EXPECT_EQ(three[1].span, (Vec2{88, 212}));
    EXPECT_EQ(three[2].span, (Vec2{188, 300}));
    EXPECT_THROW(cam::_split_run(r, 0), std::invalid_argument);
}

TEST(CameraWalk, TryStationRelaxesTowardFrontal) {
    const cam::Run s = make_run('x', {0, 120}, 60, {0, 1}, {0, 0, 120, 60});
    Layout l = layout_of({s});
    const cam::Run& real = *l.runs[0];
    // Walls beside the frontal line block the three-quarter views only.
    l.walls = {{-400, 60, -20, 900}, {140, 60, 500, 900}};
    const auto front = cam::_try_station(l, real, 16.0 / 9.0, 65, std::nullopt, -35);
    ASSERT_TRUE(front);
    // -35 was asked for, but the eye would swing into a wall. The frontal eye at x 60 has 80 cm to
    // the wall on either side, so the angle falls back to 0.
    EXPECT_EQ(front->angle, 0.0);
    // A blocked frontal: a post straddling the front line stands where the
    // eye would (it sets no free depth, being level with the front).
    l.walls.push_back({55, 50, 65, 1000});
    EXPECT_FALSE(cam::_try_station(l, real, 16.0 / 9.0, 65, std::nullopt, 0));

    // A sub-run without its owner has the real run's footprint among its
    // obstacles; this footprint reaches out over where the eye stands.
    const Layout deep = layout_of({make_run('x', {0, 120}, 60, {0, 1}, {0, 0, 120, 1000})});
    const auto sub = cam::_split_run(*deep.runs[0]);
    // The footprint reaches y 1000 while the front is at 60, so the eye would stand inside it.
    // Passing the owning run, as on the next line, takes that footprint out of the obstacles.
    EXPECT_FALSE(cam::_try_station(deep, sub[0], 16.0 / 9.0, 65, std::nullopt, 0));
    EXPECT_TRUE(cam::_try_station(deep, sub[0], 16.0 / 9.0, 65, std::nullopt, 0, deep.runs[0].get()));
}

TEST(CameraWalk, EyeOnTheStandableFloor) {
    const cam::Run s = make_run('x', {0, 120}, 60, {0, 1}, {0, 0, 120, 60});
    const Layout l = layout_of({s});
    // At 35 degrees the eye swings toward -x; put the region's west side just beside it.
    const Box deep{-1000, 60, 1000, 1000};
    // The eye's position is computed rather than written down, so the test keeps its meaning when
    // the margin or lens constants change.
    const double eye_x = cam::solve_station(*l.runs[0], {}, 16.0 / 9.0, {.angle_deg = 35, .region = deep}).eye[0];
    auto angle_with_west_side_at = [&](double x0) {
        const Box g{x0, 60, 1000, 1000};
        // The result is read without a check, so both calls rely on a station being found at some
        // angle.
        return cam::_try_station(l, *l.runs[0], 16.0 / 9.0, 65, std::nullopt, 35, nullptr, g)->angle;
    };
    EXPECT_EQ(angle_with_west_side_at(eye_x + 0.5), 35.0) << "0.5 cm outside is still on the floor";
    // The angle is halved first, 35 to 17.5, which brings the eye back over the floor; it does not
    // drop straight to the frontal view.
    EXPECT_EQ(angle_with_west_side_at(eye_x + 1.5), 17.5) << "1.5 cm outside relaxes the angle";
}

TEST(CameraWalk, OpenDirection) {
    auto dir = [](std::vector<cam::Run> runs) { return cam::open_direction(layout_of(std::move(runs))); };
    const cam::Run s = make_run('x', {0, 300}, 60, {0, 1}, {0, 0, 300, 60});
    const cam::Run w = make_run('y', {0, 300}, 60, {1, 0}, {0, 0, 60, 300});
    const cam::Run n = make_run('x', {0, 300}, 180, {0, -1}, {0, 180, 300, 240});
    EXPECT_EQ(dir({s}), (Vec2{0, 1}));
    // The normals (0, 1) and (1, 0) add up to the diagonal, which is scaled to length 1: 0.7071 on
    // each axis, pointing out of the corner.
    const Vec2 l = dir({s, w});
    EXPECT_NEAR(l[0], 0.7071, 5e-5);
    EXPECT_NEAR(l[1], 0.7071, 5e-5);
    // Facing normals cancel to zero and give no direction, so the view goes along the corridor
    // instead.
    EXPECT_EQ(dir({s, n}), (Vec2{1, 0}));
    // Without runs a fixed diagonal is returned. Its components are compared exactly, so they are
    // the four-digit values and not the result of a square root.
    EXPECT_EQ(dir({}), (Vec2{-0.7071, -0.7071}));
}

}  // namespace
