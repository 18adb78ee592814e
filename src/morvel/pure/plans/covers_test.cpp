// CTest label: covers
#include "morvel/pure/plans/covers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace morvel::covers;

constexpr double kPi = 3.14159265358979323846;

// The footprint of an axis-aligned box, as the orchestrator hands it in.
Neighbour box(double x0, double y0, double x1, double y1, double z0, double z1,
              std::optional<morvel::sketch_codes::CabinetKind> kind = std::nullopt) {
    return {rect_corners(x0, y0, 0, x1 - x0, y1 - y0), z0, z1, std::move(kind)};
}

void expect_pt(const Vec2& p, double x, double y) {
    EXPECT_NEAR(p[0], x, 1e-9);
    EXPECT_NEAR(p[1], y, 1e-9);
}
void expect_wall(const util::Segment& w, Vec2 a, Vec2 b) {
    expect_pt(w[0], a[0], a[1]);
    expect_pt(w[1], b[0], b[1]);
}
void expect_span(const std::optional<Span>& s, double a, double b) {
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(s->first, a, 1e-9);
    EXPECT_NEAR(s->second, b, 1e-9);
}

// ---------------------------------------------------------------------------
// Frame

TEST(CoverFrame, RectCornersInBothOrders) {
    const auto ring = rect_corners(10, 20, 0, 60, 30);
    EXPECT_EQ(ring, (std::vector<Vec3>{{10, 20, 0}, {70, 20, 0}, {70, 50, 0}, {10, 50, 0}}));
    const auto grid = rect_corners(10, 20, 0, 60, 30, Vec3{0, 1, 0}, Vec3{-1, 0, 0});
    EXPECT_EQ(grid, (std::vector<Vec3>{{10, 20, 0}, {-20, 20, 0}, {10, 80, 0}, {-20, 80, 0}}));
    // One direction alone is ignored; a z component moves z.
    EXPECT_EQ(rect_corners(10, 20, 0, 60, 30, Vec3{0, 1, 0}), ring);
    EXPECT_EQ(rect_corners(0, 0, 0, 10, 10, Vec3{1, 0, 0.5}, Vec3{0, 1, 0})[2], (Vec3{10, 0, 5}));
}

TEST(CoverFrame, ProjectFootprint) {
    const Vec3 pos{10, 20, 0};
    const Dir w = Vec3{0, 1, 0}, d = Vec3{-1, 0, 0};
    const util::Box own = project_footprint(rect_corners(10, 20, 0, 60, 30, w, d), pos, w, d);
    EXPECT_DOUBLE_EQ(own[0], 0);
    EXPECT_DOUBLE_EQ(own[2], 60);
    EXPECT_DOUBLE_EQ(own[1], 0);
    EXPECT_DOUBLE_EQ(own[3], 30);
    const util::Box one = project_footprint({{15, 27, 3}}, pos, std::nullopt, std::nullopt);
    EXPECT_EQ(one, (util::Box{5, 7, 5, 7}));
    EXPECT_THROW(project_footprint({}, pos, w, d), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Inferred walls

CabinetFrame frame(double x, double y, Dir w = std::nullopt, Dir d = std::nullopt, double W = 60, double D = 60) {
    return {Vec3{x, y, 0}, w, d, W, D};
}

TEST(CoverWalls, WallSegmentsTable) {
    EXPECT_TRUE(wall_segments({}).empty());
    EXPECT_TRUE(wall_segments({CabinetFrame{}}).empty());
    auto one = wall_segments({frame(0, 0)});
    ASSERT_EQ(one.size(), 1u);
    expect_wall(one[0], {-60, 60}, {120, 60});
    // A 100 cm gap is bridged; 1.5 behind still merges; 2.5 behind does not.
    for (double dy : {0.0, 1.5}) {
        auto two = wall_segments({frame(0, 0), frame(160, dy)});
        ASSERT_EQ(two.size(), 1u) << dy;
        expect_wall(two[0], {-60, 60}, {280, 60});
    }
    auto split = wall_segments({frame(0, 0), frame(160, 2.5)});
    ASSERT_EQ(split.size(), 2u);
    expect_wall(split[0], {-60, 60}, {120, 60});
    expect_wall(split[1], {-60, 62.5}, {280, 62.5});
    // Back to back: one wall, with corners on both sides (no widening).
    auto b2b = wall_segments({frame(0, 0), frame(60, 120, Vec3{-1, 0, 0}, Vec3{0, -1, 0})});
    ASSERT_EQ(b2b.size(), 1u);
    expect_wall(b2b[0], {-60, 60}, {120, 60});
    // W 0: no wall of its own, but its corners take part in the side test.
    auto zero = wall_segments({frame(0, 0), frame(10, 100, std::nullopt, std::nullopt, 0, 60)});
    ASSERT_EQ(zero.size(), 1u);
    expect_wall(zero[0], {-60, 60}, {120, 60});
    // Unreadable frames are skipped.
    auto nan = wall_segments({frame(0, 0), CabinetFrame{Vec3{0, 0, 0}, {}, {}, std::nan(""), 60}});
    EXPECT_EQ(nan.size(), 1u);
}

TEST(CoverWalls, EdgesOnOneLineAlongYMergeDespiteFloatNoise) {
    // Two cabinets backing onto the wall x = 0, drawn with depth direction
    // (-1, 0): their back edges run along Y with x components of -1e-17
    // and +1e-17.
    const Dir w1 = Vec3{-1e-17, 1, 0}, w2 = Vec3{1e-17, 1, 0}, d = Vec3{-1, 0, 0};
    auto walls = wall_segments({frame(60, 0, w1, d), frame(60, 100, w2, d)});
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_NEAR(walls[0][0][0], 0, 1e-9);
    EXPECT_NEAR(walls[0][1][0], 0, 1e-9);
    EXPECT_NEAR(std::min(walls[0][0][1], walls[0][1][1]), -60, 1e-9);
    EXPECT_NEAR(std::max(walls[0][0][1], walls[0][1][1]), 220, 1e-9);
    // Exact axis directions give the same wall.
    auto exact = wall_segments({frame(60, 0, Vec3{0, 1, 0}, d), frame(60, 100, Vec3{0, 1, 0}, d)});
    ASSERT_EQ(exact.size(), 1u);
    expect_wall(exact[0], {0, -60}, {0, 220});
}

TEST(CoverWalls, SideEdgeAndSideAtWall) {
    const auto r = side_edge({0, 0, 0}, std::nullopt, std::nullopt, 60, 60, "right");
    expect_pt(r[0], 60, 0);
    expect_pt(r[1], 60, 60);
    expect_pt(side_edge({0, 0, 0}, std::nullopt, std::nullopt, 60, 60, "Right")[0], 0, 0);

    const std::vector<util::Segment> wall{{Vec2{0, -60}, Vec2{0, 200}}};
    auto at = [&](double x, const char* side) {
        return side_at_wall({x, 0, 0}, std::nullopt, std::nullopt, 60, 60, side, wall);
    };
    EXPECT_TRUE(at(0, "left"));
    EXPECT_FALSE(at(0, "right"));
    EXPECT_TRUE(at(5, "left"));
    EXPECT_FALSE(at(5.01, "left"));
    // An overlap of exactly MIN_SPAN does not count.
    EXPECT_FALSE(side_at_wall({0, -55, 0}, std::nullopt, std::nullopt, 60, 60, "left", {{Vec2{0, 0}, Vec2{0, 10}}}));
    EXPECT_FALSE(at(0, "left") && side_at_wall({0, 0, 0}, std::nullopt, std::nullopt, 60, 60, "left", {}));
    EXPECT_FALSE(side_at_wall({0, 0, 0}, std::nullopt, std::nullopt, 60, 60, "left", {{Vec2{0, 0}, Vec2{0, 1e-7}}}));
}

// ---------------------------------------------------------------------------
// Exposed side faces

SideSpans spans(double z0, double H, const std::vector<Neighbour>& n, double counter_t = DEFAULT_COUNTER_T,
                const std::vector<util::Segment>& walls = {}) {
    return side_spans({0, 0, z0}, std::nullopt, std::nullopt, 60, 60, H, n, counter_t, walls);
}

TEST(CoverSpans, BaseRunsAndTallUnits) {
    auto lone = spans(0, 87, {});
    expect_span(lone.left, 0.0, 87);
    expect_span(lone.right, 0.0, 87);
    auto mid = spans(0, 87, {box(-60, 0, 0, 60, 0, 87), box(60, 0, 120, 60, 0, 87)});
    EXPECT_FALSE(mid.left);
    EXPECT_FALSE(mid.right);
    auto end = spans(0, 87, {box(-60, 0, 0, 60, 0, 87)});
    EXPECT_FALSE(end.left);
    expect_span(end.right, 0.0, 87);

    const std::vector<Neighbour> tower_left = {box(-120, 0, 0, 60, 0, 87), box(-120, 0, 0, 60, 140, 212)};
    auto tall = spans(0, 220, tower_left);
    expect_span(tall.left, 91.0, 220);
    expect_span(tall.right, 0.0, 220);
    expect_span(spans(0, 220, tower_left, 3).left, 90.0, 220);
    EXPECT_FALSE(spans(0, 220, {box(-60, 0, 0, 60, 0, 220)}).left);
    EXPECT_FALSE(spans(0, 220, {box(-60, 0, 0, 60, 0, 160)}).left);
    expect_span(spans(0, 220, {box(-60, 0, 0, 60, 0, 130)}).left, 130, 220);
    // A box on the base run bridges a 3 cm gap in any order; 13 cm does not.
    const Neighbour run = box(-60, 0, 0, 60, 0, 87);
    expect_span(spans(0, 220, {run, box(-60, 0, 0, 60, 90, 140)}).left, 140, 220);
    expect_span(spans(0, 220, {box(-60, 0, 0, 60, 90, 140), run}).left, 140, 220);
    expect_span(spans(0, 220, {run, box(-60, 0, 0, 60, 100, 140)}).left, 91, 220);
}

TEST(CoverSpans, UppersAndLimits) {
    EXPECT_FALSE(spans(140, 72, {box(-60, 0, 0, 60, 0, 220)}).left);
    EXPECT_FALSE(spans(140, 72, {box(-60, 0, 0, 60, 0, 190)}).left);
    expect_span(spans(140, 72, {box(-60, 0, 0, 60, 0, 180)}).left, 40, 72);
    EXPECT_FALSE(spans(140, 72, {box(-60, 0, 0, 60, 140, 212)}).left);
    expect_span(spans(140, 72, {box(-60, 0, 0, 60, 140, 176)}).left, 36, 72);
    expect_span(spans(140, 72, {box(-60, 0, 0, 60, 0, 87)}).left, 0.0, 72);
    // Two uppers hung a step apart, at any step their bottom skins break at
    // (more than 0.5), 5 cm as 10: the lower one's side shows from its
    // bottom, the higher one's above the lower one's top.
    expect_span(spans(140, 72, {box(-60, 0, 0, 60, 145, 217)}).left, 0.0, 72);
    expect_span(spans(140, 72, {box(-60, 0, 0, 60, 150, 222)}).left, 0.0, 72);
    expect_span(spans(145, 72, {box(-60, 0, 0, 60, 140, 212)}).left, 67, 72);
    expect_span(spans(150, 72, {box(-60, 0, 0, 60, 140, 212)}).left, 62, 72);
    EXPECT_FALSE(spans(140, 72, {box(-60, 0, 0, 60, 140.5, 212.5)}).left);
    EXPECT_FALSE(spans(140.5, 72, {box(-60, 0, 0, 60, 140, 212)}).left);
    // Depth share: 15 of 60 is ignored, exactly 18 counts.
    expect_span(spans(0, 87, {box(-60, 45, 0, 60, 0, 87)}).left, 0.0, 87);
    EXPECT_FALSE(spans(0, 87, {box(-60, 42, 0, 60, 0, 87)}).left);
    // 1.9 away or 1.9 in counts; exactly 2 away does not; a 2 cm sliver is no abutter.
    EXPECT_FALSE(spans(0, 87, {box(-60, 0, -1.9, 60, 0, 87)}).left);
    EXPECT_FALSE(spans(0, 87, {box(-60, 0, 1.9, 60, 0, 87)}).left);
    expect_span(spans(0, 87, {box(-60, 0, -2.0, 60, 0, 87)}).left, 0.0, 87);
    expect_span(spans(0, 87, {box(60, 0, 62, 60, 0, 87)}).right, 0.0, 87);
    EXPECT_FALSE(spans(0, 5, {}).left);
    // A strip exactly MIN_SPAN high is absent.
    EXPECT_FALSE(spans(0, 96, {box(-60, 0, 0, 60, 0, 87)}, 4).left);
    expect_span(spans(0, 96.01, {box(-60, 0, 0, 60, 0, 87)}, 4).left, 91, 96.01);
    // A wall hides the side whatever stands beside it.
    const std::vector<util::Segment> wall{{Vec2{60, -60}, Vec2{60, 200}}};
    EXPECT_FALSE(spans(0, 87, {}, 4, wall).right);
    expect_span(spans(0, 87, {}, 4, wall).left, 0.0, 87);
}

TEST(CoverSpans, UnreadableNeighbourFailsTheCall) {
    EXPECT_THROW(spans(0, 87, {Neighbour{}}), std::invalid_argument);
    Neighbour no_top = box(-60, 0, 0, 60, 0, 87);
    no_top.z1.reset();
    EXPECT_THROW(spans(0, 87, {no_top}), std::invalid_argument);
    EXPECT_DOUBLE_EQ(_blocked_top(0, {{90, 140}, {0, 87}}), 140);
}

// ---------------------------------------------------------------------------
// Facing covers

std::optional<std::size_t> facing(const std::vector<PlannedCover>& planned, std::optional<Span> z = Span{0, 87},
                                  double gap = DOUBLE_GAP, double D = 60) {
    return facing_cover(planned, {0, 0, 0}, std::nullopt, std::nullopt, 60, D, "right", z, gap);
}
PlannedCover cover(Vec2 a, Vec2 b, Span z = {0, 87}) { return {util::Segment{a, b}, z}; }

TEST(CoverFacing, Table) {
    EXPECT_FALSE(facing({}));
    EXPECT_FALSE(facing({cover({66, 0}, {66, 60})}, std::nullopt));
    EXPECT_EQ(facing({cover({66, 0}, {66, 60})}), 0u);
    EXPECT_EQ(facing({cover({66, 60}, {66, 0})}), 0u);
    EXPECT_EQ(facing({cover({68, 0}, {68, 60})}), 0u);
    EXPECT_FALSE(facing({cover({68.01, 0}, {68.01, 60})}));
    EXPECT_EQ(facing({cover({69, 0}, {69, 60})}, Span{0, 87}, 10), 0u);
    EXPECT_EQ(facing({cover({54, 0}, {54, 60})}), 0u);
    EXPECT_FALSE(facing({cover({66, 55}, {66, 200})}));
    EXPECT_EQ(facing({cover({66, 54}, {66, 200})}), 0u);
    EXPECT_FALSE(facing({cover({66, 0}, {66, 60}, {82, 220})}));
    EXPECT_EQ(facing({cover({66, 0}, {66, 60}, {81, 220})}), 0u);
    for (double sign : {-1.0, 1.0}) {
        auto turned = [&](double deg) {
            const double r = deg * kPi / 180;
            return cover({66, 0}, {66 + sign * 60 * std::sin(r), 60 * std::cos(r)});
        };
        EXPECT_EQ(facing({turned(11)}), 0u) << sign;
        EXPECT_FALSE(facing({turned(12)})) << sign;
    }
    EXPECT_EQ(facing({cover({66, 0}, {76, 60})}), 0u);
    EXPECT_FALSE(facing({cover({76, 0}, {66, 60})}));
    EXPECT_EQ(facing({cover({66, 0}, {66, 60}), cover({64, 0}, {64, 60})}), 0u);
    EXPECT_EQ(facing({PlannedCover{util::Segment{Vec2{66, 0}, Vec2{66, 60}}, std::nullopt},
                      cover({66, 0}, {66, 60})}),
              1u);
    EXPECT_FALSE(facing({cover({66, 0}, {66, 0})}));
    EXPECT_FALSE(facing({cover({66, 0}, {66, 60})}, Span{0, 87}, DOUBLE_GAP, 0));
}

// ---------------------------------------------------------------------------
// Uppers beside partial tall covers

TEST(CoverInset, Table) {
    const Neighbour T = box(60, 0, 120, 60, 0, 220);
    const Neighbour B = box(0, 0, 60, 60, 0, 87);
    auto inset = [](const std::vector<Neighbour>& n, double z = 140, double skin = 0.0) {
        const UpperInset r = upper_tall_inset({0, 25, z}, std::nullopt, std::nullopt, 60, 35, n, TOL, skin);
        return std::pair{r.left, r.right};
    };
    using P = std::pair<bool, bool>;
    EXPECT_EQ(inset({T, B}), (P{false, true}));
    EXPECT_EQ(inset({T}), (P{false, false}));
    EXPECT_EQ(inset({B}), (P{false, false}));
    EXPECT_EQ(inset({box(-60, 0, 0, 60, 0, 220), B}), (P{true, false}));
    EXPECT_EQ(inset({T, B}, 99.9), (P{false, false}));
    EXPECT_EQ(inset({T, B}, 100), (P{false, true}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 0, 140.01)}), (P{false, true}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 0, 140.02)}), (P{false, false}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 0, 20)}), (P{false, true}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 0, 19.9)}), (P{false, false}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 90, 130)}), (P{false, true}));
    EXPECT_EQ(inset({T, box(0, 0, 60, 60, 90.01, 130)}), (P{false, false}));
    // A tall unit that tops out beside the upper's lower part, well short of
    // owning its side, still carries its flank cover up beside it; one that
    // ends under the upper (and under its skin) does not.
    EXPECT_EQ(inset({box(60, 0, 120, 60, 0, 183.1), B}), (P{false, true}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 0, 140.02), B}), (P{false, true}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 0, 140), B}), (P{false, false}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 0, 138.3), B}, 140, 1.8), (P{false, true}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 0, 138.2), B}, 140, 1.8), (P{false, false}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 90, 220), B}), (P{false, true}));
    EXPECT_EQ(inset({box(60, 0, 120, 60, 90.01, 220), B}), (P{false, false}));
    EXPECT_EQ(inset({T, box(1, 0, 61, 60, 0, 87)}), (P{false, true}));
    EXPECT_EQ(inset({T, box(5, 0, 65, 60, 0, 87)}), (P{false, false}));
    EXPECT_EQ(inset({box(60, 50, 120, 60, 0, 220), B}), (P{false, false}));
    Neighbour broken = box(200, 0, 260, 60, 0, 87);
    broken.z1.reset();
    EXPECT_EQ(inset({T, B, broken}), (P{false, true}));
    EXPECT_EQ(inset({T, B, Neighbour{}}), (P{false, true}));
    EXPECT_EQ(inset({}), (P{false, false}));
}

// An upper (x 0 to 60, y 25 to 60, its bottom at 140) steps in only beside a
// cover as planned: one on the line of its side face along enough of its
// depth, reaching above its bottom.
TEST(CoverInset, OnlyACoverAsPlannedTakesTheStep) {
    auto cover = [](double x, double y0, double y1, double z0, double z1) {
        return PlannedCover{util::Segment{Vec2{x, y0}, Vec2{x, y1}}, Span{z0, z1}};
    };
    struct Case {
        const char* what;
        std::vector<PlannedCover> built;
        bool left, right;
    };
    for (const Case& c : {
             Case{"a tall unit's flank cover on its right side line", {cover(60, 0, 60, 90, 220)}, false, true},
             Case{"one on its left side line", {cover(0, 0, 60, 90, 220)}, true, false},
             Case{"none built", {}, false, false},
             Case{"one 3 cm off its side line", {cover(63, 0, 60, 90, 220)}, false, false},
             Case{"one ending under its bottom", {cover(60, 0, 60, 90, 140)}, false, false},
             Case{"one along only 8 cm of its depth", {cover(60, 52, 60, 90, 220)}, false, false},
             Case{"one without its heights", {PlannedCover{util::Segment{Vec2{60, 0}, Vec2{60, 60}}, std::nullopt}},
                  false, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cover_on_side(c.built, {0, 25, 140}, std::nullopt, std::nullopt, 60, 35, "left", 140.01), c.left);
        EXPECT_EQ(cover_on_side(c.built, {0, 25, 140}, std::nullopt, std::nullopt, 60, 35, "right", 140.01), c.right);
    }
}

// ---------------------------------------------------------------------------
// Bottom skins of upper runs

TEST(CoverSkins, BottomFrontMargin) {
    using util::OrderedJson;
    const OrderedJson empty = OrderedJson::object();
    const OrderedJson plain = {{"enabled", true}};
    const OrderedJson wide = {{"slot_distance", 2.0}, {"slot_width", 2.0}};
    EXPECT_DOUBLE_EQ(bottom_front_margin(false), 0.0);
    EXPECT_DOUBLE_EQ(bottom_front_margin(true), 3.5);
    EXPECT_DOUBLE_EQ(bottom_front_margin(false, &empty), 0.0);
    EXPECT_DOUBLE_EQ(bottom_front_margin(false, &plain), 0.3 + 1.8 + 0.5);
    EXPECT_DOUBLE_EQ(bottom_front_margin(true, &plain), 3.5);
    EXPECT_DOUBLE_EQ(bottom_front_margin(true, nullptr, -1), 0.0);
    EXPECT_DOUBLE_EQ(bottom_front_margin(true, &wide), 4.5);
    const OrderedJson list = OrderedJson::array({1});
    const OrderedJson text = {{"slot_width", "wide"}};
    EXPECT_THROW(bottom_front_margin(false, &list), std::invalid_argument);
    EXPECT_THROW(bottom_front_margin(false, &text), std::invalid_argument);
}

SkinRecord skin(double x, double y, double W = 60, double D = 35, double z = 150, std::optional<Vec2> wdir = {},
                std::optional<Vec2> ddir = {}) {
    SkinRecord r;
    r.pos = {x, y};
    r.W = W;
    r.D = D;
    r.z = z;
    r.wdir = wdir;
    r.ddir = ddir;
    return r;
}

TEST(CoverSkins, JoinPieces) {
    EXPECT_TRUE(bottom_join_pieces({}).empty());
    auto one = bottom_join_pieces({skin(10, 20)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].origin, (Vec2{10.0, 20.0}));
    EXPECT_EQ(one[0].wdir, (Vec2{1.0, 0.0}));
    EXPECT_EQ(one[0].ddir, (Vec2{0.0, 1.0}));
    EXPECT_DOUBLE_EQ(one[0].len, 60);
    EXPECT_DOUBLE_EQ(one[0].depth, 35);
    EXPECT_DOUBLE_EQ(one[0].margin, 0);
    EXPECT_DOUBLE_EQ(one[0].z, 150);
    EXPECT_DOUBLE_EQ(one[0].t, 1.8);
    EXPECT_EQ(one[0].rects, (std::vector<std::int64_t>{0}));
    auto turned = bottom_join_pieces({skin(100, 5, 60, 35, 150, Vec2{0, 1}, Vec2{-1, 0})});
    EXPECT_EQ(turned[0].origin, (Vec2{100.0, 5.0}));

    // Two touching, in any input order: one piece in along-run order.
    auto pair = bottom_join_pieces({skin(60, 0), skin(0, 0)});
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_DOUBLE_EQ(pair[0].len, 120);
    EXPECT_EQ(pair[0].rects, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(bottom_join_pieces({skin(0, 0), skin(62, 0)}).size(), 1u);
    auto gapped = bottom_join_pieces({skin(62.01, 0), skin(0, 0)});
    ASSERT_EQ(gapped.size(), 2u);
    EXPECT_LT(gapped[0].origin[0], gapped[1].origin[0]);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0), skin(60, 1.0)}).size(), 1u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0), skin(60, 1.01)}).size(), 2u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150), skin(60, 0, 60, 35, 150.5)}).size(), 1u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150), skin(60, 0, 60, 35, 150.51)}).size(), 2u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150, Vec2{0, 1}, Vec2{-1, 0}),
                                  skin(0, 60, 60, 35, 150, Vec2{0.01, 1}, Vec2{-1, 0})})
                  .size(),
              2u);
    // Anchored tolerances: fronts 0, 0.8, 1.6 give {0, 0.8} and {1.6}.
    EXPECT_EQ(bottom_join_pieces({skin(0, 0), skin(60, 0.8), skin(120, 1.6)}).size(), 2u);
    // L and U runs; facing runs never join.
    const Vec2 X{1, 0}, Y{0, 1}, mX{-1, 0}, mY{0, -1};
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150, X, Y), skin(0, 0, 60, 35, 150, Y, mX)}).size(), 2u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150, X, Y), skin(0, 0, 60, 35, 150, Y, mX),
                                  skin(200, 0, 60, 35, 150, mY, X)})
                  .size(),
              3u);
    EXPECT_EQ(bottom_join_pieces({skin(0, 0, 60, 35, 150, X, Y), skin(60, 100, 60, 35, 150, mX, mY)}).size(), 2u);
}

TEST(CoverSkins, RunTakesTheExtremesAndItsFirstMember) {
    SkinRecord a = skin(60, 0, 60, 35, 150.3), b = skin(0, 0, 60, 30, 150), c = skin(120, 0, 60, 35, 150);
    a.margin = 0;
    a.t = 1.8;
    b.margin = 3.5;
    b.t = 1.9;
    c.margin = 2.6;
    // Depths 35, 30, 35; set-backs 0, 3.5, 2.6; thicknesses 1.8, 1.9, absent.
    auto p = bottom_join_pieces({a, b, c});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(p[0].depth, 30);
    EXPECT_DOUBLE_EQ(p[0].margin, 3.5);
    EXPECT_DOUBLE_EQ(p[0].t, 1.9);
    EXPECT_DOUBLE_EQ(p[0].z, 150);
    EXPECT_EQ(p[0].rects, (std::vector<std::int64_t>{1, 0, 2}));
    // The member with the smallest start gives z and origin even when it did
    // not anchor the group.
    SkinRecord lo = skin(0, 0, 60, 35, 150.4), anchor = skin(60, 0, 60, 35, 150);
    auto q = bottom_join_pieces({anchor, lo});
    ASSERT_EQ(q.size(), 1u);
    EXPECT_DOUBLE_EQ(q[0].z, 150.4);
    EXPECT_EQ(q[0].origin, (Vec2{0.0, 0.0}));
    // Zero margin and thickness read as absent.
    SkinRecord z = skin(0, 0);
    z.margin = 0.0;
    z.t = 0.0;
    EXPECT_DOUBLE_EQ(bottom_join_pieces({z})[0].t, 1.8);
}

// ---------------------------------------------------------------------------
// Drawn cover strips and filler heights

std::optional<Span> strip(const std::vector<Neighbour>& n, double W = 2, double D = 60,
                          double counter_t = DEFAULT_COUNTER_T, Vec3 pos = {0, 0, 0}) {
    return cvr_auto_span(pos, std::nullopt, std::nullopt, W, D, n, counter_t);
}

TEST(CoverStrips, AutoSpan) {
    EXPECT_FALSE(strip({}));
    EXPECT_FALSE(strip({box(0, 0, 60, 60, 0, 220, morvel::sketch_codes::CabinetKind::Cover)}));
    EXPECT_FALSE(strip({box(-10, 0, 12, 60, 0, 86)}));
    const Neighbour lower = box(-10, 0, 12, 60, 0, 86);
    const Neighbour tower = box(2, 0, 62, 60, 0, 220);
    expect_span(strip({lower, tower}), 90.0, 220);
    expect_span(strip({lower, tower}, 2, 60, 3), 89.0, 220);
    expect_span(strip({box(-60, 0, 0, 60, 0, 86)}), 0.0, 86);
    expect_span(strip({tower}), 0.0, 220);
    expect_span(strip({box(-10, 0, 12, 60, 0, 220)}), 0.0, 220);
    // 1.9 away touches, 2.0 away does not; a corner contact never counts.
    expect_span(strip({box(3.9, 0, 63.9, 60, 0, 220)}), 0.0, 220);
    EXPECT_FALSE(strip({box(4.0, 0, 64, 60, 0, 220)}));
    EXPECT_FALSE(strip({box(58, 58, 118, 118, 0, 220)}, 60, 60));
    // Hung at exactly 100; counter height up to exactly 120.
    expect_span(strip({box(-10, 0, 12, 60, 100, 110), tower}, 2), 0.0, 220);
    expect_span(strip({box(-10, 0, 12, 60, 0, 120), tower}), 124.0, 220);
    // A 1.8 strip over a lower reaching 0.9 under it: counter; 0.8: only a top.
    expect_span(strip({box(-10, 0, 0.9, 60, 0, 86), tower}, 1.8), 90.0, 220);
    expect_span(strip({box(-10, 0, 0.8, 60, 0, 86), tower}, 1.8), 0.0, 220);
    expect_span(strip({lower, box(-10, 0, 12, 60, 0, 90), tower}), 94.0, 220);
    expect_span(strip({box(-10, 0, 12, 60, 0, 90), box(2, 0, 62, 60, 0, 99)}), 94, 99);
    EXPECT_FALSE(strip({box(-10, 0, 12, 60, 0, 90), box(2, 0, 62, 60, 0, 98.9)}));
    // A hung unit beside the strip ends it only along the strip's whole
    // side: a base run's end panel beside a 35 cm wall unit keeps the run's
    // height; a strip as shallow as the wall unit rises to it; one hung over
    // the strip still ends it.
    const Neighbour wall_unit = box(-60, 25, 0, 60, 145, 217);
    expect_span(strip({box(-60, 0, 0, 60, 0, 72), wall_unit}), 0.0, 72);
    EXPECT_FALSE(strip({wall_unit}));
    expect_span(strip({wall_unit}, 2, 35, DEFAULT_COUNTER_T, {0, 25, 0}), 0.0, 217);
    expect_span(strip({box(-10, 0, 12, 60, 145, 217)}), 0.0, 217);
    // The sketch plane's height does not matter.
    expect_span(strip({lower, tower}, 2, 60, 4, {0, 0, 140}), 90.0, 220);
    Neighbour no_top = tower;
    no_top.z1.reset();
    EXPECT_THROW(strip({no_top}), std::invalid_argument);
    EXPECT_THROW(strip({Neighbour{}}), std::invalid_argument);
    Neighbour far = box(500, 0, 560, 60, 0, 220);
    far.z0.reset();
    EXPECT_FALSE(strip({far}));  // a record that does not touch is not asked for heights
}

// What a strip may fill upwards: up to the bottom cover of the lowest hung
// cabinet standing over its footprint; a wall unit beside it, another cover,
// and a tall unit as high whose flank a thin panel covers leave it its span.
TEST(CoverStrips, HeadroomUnderAHungCabinet) {
    auto room = [](const std::vector<Neighbour>& n, double below = 1.8) {
        return strip_headroom({0, 0, 0}, std::nullopt, std::nullopt, 80, 60, n, 217, below);
    };
    struct Case {
        const char* what;
        std::vector<Neighbour> around;
        std::optional<double> z;
        std::size_t by = 0;
    };
    const Neighbour wall_over = box(0, 25, 80, 60, 145, 217), low_over = box(40, 30, 100, 60, 120, 190);
    for (const Case& c : {
             Case{"a wall unit over the strip", {box(80, 0, 140, 60, 0, 72), wall_over}, 143.2, 1},
             Case{"the lowest of two", {wall_over, low_over}, 118.2, 1},
             Case{"a wall unit beside it", {box(80, 25, 140, 60, 145, 217)}, std::nullopt},
             Case{"over it by less than 2 cm", {box(-60, 25, 1.5, 60, 145, 217)}, std::nullopt},
             Case{"a tall unit under it", {box(0, 0, 80, 60, 0, 220)}, std::nullopt},
             Case{"a block beside a tall unit as high", {box(-60, 0, 0, 60, 0, 217), wall_over}, 143.2, 1},
             Case{"a lower beside it", {box(-60, 0, 0, 60, 0, 87), wall_over}, 143.2, 1},
             Case{"a cover over it", {box(0, 0, 80, 60, 145, 217, morvel::sketch_codes::CabinetKind::Cover)},
                  std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        const auto got = room(c.around);
        ASSERT_EQ(got.has_value(), c.z.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->z, *c.z, 1e-9);
        EXPECT_EQ(got->neighbour, c.by);
    }
    EXPECT_NEAR(room({wall_over}, 0.0)->z, 145.0, 1e-9);
    // A 2 cm panel on the flank of a tall unit as high: the wall unit over it
    // stands in from that cover.
    EXPECT_FALSE(strip_headroom({0, 0, 0}, std::nullopt, std::nullopt, 2, 60,
                                {box(-60, 0, 0, 60, 0, 217), box(0, 25, 60, 60, 145, 217)}, 217, 1.8));
}

TEST(CoverStrips, Duplicates) {
    EXPECT_TRUE(cvr_duplicates({}).empty());
    const auto a = rect_corners(0, 0, 0, 2, 60);
    const auto a140 = rect_corners(0, 0, 140, 2, 60);
    EXPECT_EQ(cvr_duplicates({{"a", a}, {"b", a140}}), (std::set<std::string>{"b"}));
    EXPECT_EQ(cvr_duplicates({{"a", a}, {"b", a140}, {"c", a}}), (std::set<std::string>{"b", "c"}));
    std::vector<Vec3> reordered(a.rbegin(), a.rend());
    EXPECT_EQ(cvr_duplicates({{"a", a}, {"b", reordered}}).count("b"), 1u);
    EXPECT_EQ(cvr_duplicates({{"a", a}, {"b", rect_corners(1, 1, 0, 2, 60)}}).count("b"), 1u);
    EXPECT_TRUE(cvr_duplicates({{"a", a}, {"b", rect_corners(1.01, 0, 0, 2, 60)}}).empty());
    auto five = a;
    five.push_back(a[0]);
    EXPECT_TRUE(cvr_duplicates({{"a", a}, {"b", five}}).empty());
    EXPECT_EQ(cvr_duplicates({{"A", a}, {"B", rect_corners(0.8, 0, 0, 2, 60)}, {"C", rect_corners(1.6, 0, 0, 2, 60)}}),
              (std::set<std::string>{"B"}));
}

// A strip's panel is its drawn narrow side thick; one thicker than every
// stocked board (a 10 cm gap to a chimney breast drawn as one strip) is a
// board no shop buys nor cutter reaches through.
TEST(CoverStrips, BoardOfTheDrawnWidth) {
    const std::vector<double> stocked{0.6, 1.6, 1.8, 1.9, 5.0};
    struct Case {
        double W, D;
        std::vector<double> stocked;
        double thickness;
        bool is_stocked, too_thick;
        double want;
    } cases[] = {
        {1.8, 60, stocked, 1.8, true, false, 1.8},
        {60, 1.6, stocked, 1.6, true, false, 1.8},
        {2.0, 60, stocked, 2.0, false, false, 1.8},
        {5.0, 60, stocked, 5.0, true, false, 1.8},
        {5.004, 60, stocked, 5.004, true, false, 1.8},
        {5.1, 60, stocked, 5.1, false, true, 1.8},
        {10.0, 35, stocked, 10.0, false, true, 1.8},
        {10.0, 35, {0.6, 1.6, 1.9}, 10.0, false, true, 1.9},
        {2.0, 60, {}, 2.0, false, false, 1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.D));
        const auto b = strip_board(c.W, c.D, c.stocked, 1.8);
        EXPECT_DOUBLE_EQ(b.thickness, c.thickness);
        EXPECT_EQ(b.stocked, c.is_stocked);
        EXPECT_EQ(b.too_thick, c.too_thick);
        EXPECT_DOUBLE_EQ(b.want, c.want);
    }
}

TEST(CoverStrips, SpacerHostHeight) {
    auto host = [](const std::vector<Neighbour>& n) {
        return spacer_host_height({0, 0, 0}, std::nullopt, std::nullopt, 60, 60, n);
    };
    EXPECT_FALSE(host({}));
    EXPECT_FALSE(host({box(-60, 0, 0, 60, 0, 86, morvel::sketch_codes::CabinetKind::Cover), box(-60, 0, 0, 60, 100, 172)}));
    EXPECT_EQ(host({box(-60, 0, 0, 60, 99.9, 172)}), 172 - 99.9);
    EXPECT_EQ(host({box(-60, 0, 0, 60, 0, 86), box(60, 0, 120, 60, 0, 220)}), 86);
    EXPECT_EQ(host({box(40, -60, 120, 0, 0, 86), box(60, 0, 120, 60, 0, 220)}), 86);  // 20 of an edge still wins
    EXPECT_EQ(host({box(60, 0, 120, 60, 0, 220)}), 220);
    EXPECT_EQ(host({box(-60, 0, 0, 60, 0, 86), box(40, -60, 100, 0, 0, 72)}), 86);
    EXPECT_EQ(host({box(-60, 0, 0, 60, 0, 86), box(60, 0, 120, 60, 0, 72)}), 86);
    EXPECT_EQ(host({box(60, 0, 120, 60, 0, 150), box(-60, 0, 0, 60, 0, 149.9)}), 149.9);
    // An overlap of 3 along the width has contact 3: an abutter sharing 10 wins.
    EXPECT_EQ(host({box(57, 0, 117, 60, 0, 86), box(50, -60, 110, 0, 0, 72)}), 72);
    EXPECT_FALSE(host({box(62, 0, 122, 60, 0, 86)}));
    EXPECT_FALSE(host({box(59, 59, 119, 119, 0, 86)}));
    EXPECT_EQ(host({box(-60, 0, 0, 60, 10, 96)}), 86);
    EXPECT_THROW(host({Neighbour{{}, std::nullopt, 86.0, {}}}), std::invalid_argument);
}

// A gap 60 wide, its front line y = 0, meets the other run's end cabinet at
// an inside corner: one standing before its front line beyond an end, their
// front corners on one point. Beside it, before it away from the ends,
// behind its back corner, or tall, it meets none.
TEST(CoverStrips, InsideCornerHost) {
    struct Case {
        const char* what;
        std::vector<Neighbour> around;
        std::optional<double> height;
    };
    for (const auto& c : {
             Case{"beyond the right end", {box(60, -60, 120, 0, 0, 72)}, 72.0},
             Case{"beyond the left end, 1 cm off", {box(-90, -60, -1, 1, 0, 86)}, 86.0},
             Case{"the longer of two", {box(-40, -60, 0, 0, 0, 86), box(60, -60, 120, 0, 0, 72)}, 72.0},
             Case{"beside it along an edge", {box(60, 0, 120, 60, 0, 72)}, std::nullopt},
             Case{"before it, clear of its ends", {box(0, -100, 60, -40, 0, 72)}, std::nullopt},
             Case{"behind its back corner", {box(60, 60, 120, 120, 0, 72)}, std::nullopt},
             Case{"a tall unit", {box(60, -60, 120, 0, 0, 220)}, std::nullopt},
             Case{"a wall unit", {box(60, -35, 120, 0, 145, 217)}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        const Neighbour* n = inside_corner_host({0, 0, 0}, std::nullopt, std::nullopt, 60, c.around);
        ASSERT_EQ(n != nullptr, c.height.has_value());
        if (n) {
            EXPECT_EQ(*n->z1 - *n->z0, *c.height);
        }
    }
}

}  // namespace
