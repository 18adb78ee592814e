// CTest label: room
#include "morvel/pure/plans/room.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace morvel::room;
using util::OrderedJson;

constexpr double kPi = 3.14159265358979323846;

// Compares within 1e-9 because these points come out of products and sums of doubles, where an
// exact match could fail on the last bit.
void expect_xy(const Vec2& p, double x, double y) {
    EXPECT_NEAR(p[0], x, 1e-9);
    EXPECT_NEAR(p[1], y, 1e-9);
}

// The t range runs along the wall, d through its thickness and z up. Depth 0 is the room face and
// grows outward, so a part that stands out into the room has a negative d0, as the door handle
// below does. SCOPED_TRACE puts the part's name on each failure raised in here.
void expect_part(const RoomPart& p, const char* name, const char* group, double t0, double t1, double d0, double d1,
                 double z0, double z1) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p.name, name);
    EXPECT_EQ(p.group, group);
    EXPECT_NEAR(p.t0, t0, 1e-9);
    EXPECT_NEAR(p.t1, t1, 1e-9);
    EXPECT_NEAR(p.d0, d0, 1e-9);
    EXPECT_NEAR(p.d1, d1, 1e-9);
    EXPECT_NEAR(p.z0, z0, 1e-9);
    EXPECT_NEAR(p.z1, z1, 1e-9);
}

// The wall is a number and must match exactly; the four bounds are computed lengths and get 1e-9
// of slack.
void expect_strip(const Strip& s, int wall, double t0, double t1, double z0, double z1) {
    EXPECT_EQ(s.wall, wall);
    EXPECT_NEAR(s.t0, t0, 1e-9);
    EXPECT_NEAR(s.t1, t1, 1e-9);
    EXPECT_NEAR(s.z0, z0, 1e-9);
    EXPECT_NEAR(s.z1, z1, 1e-9);
}

// Listed counter-clockwise from the origin, so wall 0 is the bottom side, 1 the right, 2 the top
// and 3 the left. The wall numbers expected in the tests below rest on this order.
const Ring kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// An axis-parallel box as its four corners.
OpeningBox box(double x0, double y0, double x1, double y1, std::vector<std::string> texts) {
    // The corners run counter-clockwise from the lower left and carry no z. The box's place in the
    // list handed to assign_openings is what later identifies it in placed and skipped records.
    return {std::vector<Point>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, std::move(texts)};
}

// ---------------------------------------------------------------------------
// Settings

TEST(RoomSettings, FallBackOnlyForNull) {
    // No section at all, an empty section and a key stored as null all give the default of 200.
    EXPECT_EQ(cfg_value(nullptr, "height_min"), 200.0);
    EXPECT_EQ(cfg_value(OrderedJson::object(), "height_min"), 200.0);
    EXPECT_EQ(cfg_value(OrderedJson{{"height_min", nullptr}}, "height_min"), 200.0);
    // A stored 0 is a value of its own. Testing the entry for truth instead of for null would turn
    // it, and the false and empty text below, back into defaults.
    EXPECT_EQ(cfg_value(OrderedJson{{"height_min", 0}}, "height_min"), 0);
    EXPECT_EQ(cfg_value(OrderedJson{{"backsplash", false}}, "backsplash"), false);
    EXPECT_EQ(cfg_value(OrderedJson{{"backsplash", true}}, "backsplash"), true);
    EXPECT_EQ(cfg_value(OrderedJson{{"wall_finish", ""}}, "wall_finish"), "");
    // The raw entry comes back unconverted: text stays text here, and turning "250" into 250.0 is
    // left to read_settings.
    EXPECT_EQ(cfg_value(OrderedJson{{"height", "250"}}, "height"), "250");
    // A name missing from the defaults throws instead of giving null, so a misspelt setting shows
    // up at once.
    EXPECT_THROW(cfg_value(nullptr, "no_such_setting"), std::out_of_range);
    // Adding or removing a setting changes this count. The 21 entries match the 21 fields compared
    // in the next test, so a new one needs a line there too.
    EXPECT_EQ(DEFAULTS().size(), 21u);
    // The table keeps the order its keys were entered in; sorted by name, "backsplash" would come
    // first.
    EXPECT_EQ(DEFAULTS().begin().key(), "wall_thickness");
}

// ---------------------------------------------------------------------------
// Boundary ring

// The section read once into its settings: the defaults, numbers from
// numeric text and true/false, an empty height none, the finishes as stored,
// and a value that reads as no number refused naming its setting.
TEST(RoomSettings, TheSectionReadOnceIntoItsSettings) {
    const Settings defaults = read_settings(nullptr);
    // Holds the initialisers of the struct itself. Comparing them with what an absent section
    // reads as keeps the two sets of defaults from drifting apart when one of them is edited.
    const Settings typed{};
    // The height has no default value: empty means "not set", which lets ceiling_height go on to
    // the cabinets. A number here would end that search early.
    EXPECT_EQ(defaults.height, std::nullopt);
    EXPECT_EQ(defaults.wall_thickness, typed.wall_thickness);
    EXPECT_EQ(defaults.height_min, typed.height_min);
    EXPECT_EQ(defaults.height_default, typed.height_default);
    EXPECT_EQ(defaults.floor_thickness, typed.floor_thickness);
    EXPECT_EQ(defaults.ceiling_thickness, typed.ceiling_thickness);
    EXPECT_EQ(defaults.window_height, typed.window_height);
    EXPECT_EQ(defaults.window_sill, typed.window_sill);
    EXPECT_EQ(defaults.window_frame_w, typed.window_frame_w);
    EXPECT_EQ(defaults.window_frame_d, typed.window_frame_d);
    EXPECT_EQ(defaults.glass_t, typed.glass_t);
    EXPECT_EQ(defaults.pane_max, typed.pane_max);
    EXPECT_EQ(defaults.door_height, typed.door_height);
    EXPECT_EQ(defaults.door_frame_w, typed.door_frame_w);
    EXPECT_EQ(defaults.door_leaf_t, typed.door_leaf_t);
    EXPECT_EQ(defaults.backsplash, typed.backsplash);
    EXPECT_EQ(defaults.backsplash_h, typed.backsplash_h);
    EXPECT_EQ(defaults.backsplash_t, typed.backsplash_t);
    EXPECT_EQ(defaults.wall_finish, typed.wall_finish);
    EXPECT_EQ(defaults.ceiling_finish, typed.ceiling_finish);
    EXPECT_EQ(defaults.floor_material, typed.floor_material);

    const Settings shop = read_settings(
        OrderedJson{{"height", "250"}, {"backsplash", true}, {"door_leaf_t", true}, {"wall_finish", "Sage"}});
    EXPECT_EQ(shop.height, 250.0);
    EXPECT_TRUE(shop.backsplash);
    EXPECT_EQ(shop.door_leaf_t, 1.0);
    // The finishes stay JSON values, so the comparison wraps the text in OrderedJson.
    EXPECT_EQ(shop.wall_finish, OrderedJson("Sage"));
    // ceiling_height takes the typed settings or the raw section, and both must give the same
    // height and the same source text, here 250 from the "height" entry.
    EXPECT_EQ(ceiling_height({}, shop), ceiling_height({}, OrderedJson{{"height", "250"}}));
    try {
        read_settings(OrderedJson{{"glass_t", "6mm"}});
        // Reached only when nothing was thrown. The try block is used because the message is
        // checked as well as the type.
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        // The refused value is printed as JSON, which is why the text appears inside its own
        // double quotes.
        EXPECT_STREQ(e.what(), "room setting 'glass_t' is not a number: \"6mm\"");
    }
}

TEST(RoomRing, HostProfileCopiesAndABoxEdgeChainIntoTheRoom) {
    // Every line of a 400 x 300 room three times (twice forward, once
    // reversed), as the host reports a profile trimmed by opening boxes, and
    // one box edge lying on the bottom wall.
    const std::vector<EdgeEntry> sides{{0, 0, 0, 400, 0, 0}, {400, 0, 0, 400, 300, 0}, {400, 300, 0, 0, 300, 0},
                                       {0, 300, 0, 0, 0, 0}};
    std::vector<EdgeEntry> edges;
    for (int copy = 0; copy < 3; ++copy)
        for (const auto& s : sides)
            edges.push_back(copy < 2 ? s : EdgeEntry{s[3], s[4], s[5], s[0], s[1], s[2]});
    edges.push_back({100, 0, 0, 180, 0, 0});
    // Three copies of four sides make 12, and the box edge is the 13th.
    ASSERT_EQ(edges.size(), 13u);
    // Its ends are off by 0.01, 0.02 and 0.03, each under the 0.05 tolerance, so it counts as the
    // bottom side again.
    edges.insert(edges.begin() + 5, EdgeEntry{0.01, 0.02, 0, 400.03, 0, 0});  // a near copy
    edges.insert(edges.begin() + 9, EdgeEntry{0, 0, 0, 400, 0, 0, 99});       // extra values are not read
    // The 15 entries come down to the four sides and the box edge. That edge is a different line
    // from the bottom side although it lies on it, so removing duplicates does not remove it.
    EXPECT_EQ(dedupe_edges(edges).size(), 5u);
    // The box edge from x 100 to 180 meets no end of another edge, so it can be part of no closed
    // loop and the ring is the four sides alone.
    EXPECT_EQ(chain_ring(edges), (std::vector<Vec3>{{0, 0, 0}, {400, 0, 0}, {400, 300, 0}, {0, 300, 0}}));
}

TEST(RoomRing, DedupeTolerancesAndDirections) {
    const auto out = dedupe_edges({{0, 0, 0, 100, 0, 0},
                                   {100, 0, 0, 0, 0, 0},          // reversed copy
                                   {0.04, 0, 0, 100, 0, 0},       // within tol
                                   {0.05, 0, 0, 100, 0, 0},       // off by exactly tol: stays
                                   {0, 0, 1, 100, 0, 1},          // z differs: stays
                                   {5, 5, 0, 5, 5, 9},            // differs only in z: zero length
                                   {5, 5, 0, 5.03, 5, 0},         // shorter than tol
                                   {0, 0, 0, 100, 0, NAN}});      // not a number: skipped
    // Eight entries give three. The survivors keep the order of first appearance and the
    // coordinates of the first copy; near copies are not averaged into it.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (Edge{0, 0, 0, 100, 0, 0}));
    EXPECT_EQ(out[1], (Edge{0.05, 0, 0, 100, 0, 0}));
    EXPECT_EQ(out[2], (Edge{0, 0, 1, 100, 0, 1}));
    // An entry with fewer than six values throws, while one holding a NaN is passed over without
    // an error.
    EXPECT_THROW(dedupe_edges({{0, 0, 0, 100, 0}}), std::out_of_range);
}

TEST(RoomRing, CollinearJoinsAndCircles) {
    // A side drawn as two pieces is one side.
    EXPECT_EQ(chain_ring({{0, 0, 0, 50, 0, 0}, {50, 0, 0, 100, 0, 0}, {100, 0, 0, 100, 50, 0}, {100, 50, 0, 0, 50, 0},
                          {0, 50, 0, 0, 0, 0}}),
              (std::vector<Vec3>{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}));
    // 2 degrees is a collinear join, 3 degrees a corner.
    const double s2 = std::sin(2 * kPi / 180), c2 = std::cos(2 * kPi / 180);
    const double s3 = std::sin(3 * kPi / 180), c3 = std::cos(3 * kPi / 180);
    // The third corner lies 100 away from (100,0) in a direction turned by the angle under test.
    // At 2 degrees the corner at (100,0) goes and three are left; at 3 degrees all four stay.
    EXPECT_EQ(drop_collinear({{0, 0, 0}, {100, 0, 0}, {100 + 100 * c2, 100 * s2, 0}, {0, 50, 0}}, 0.05).size(), 3u);
    EXPECT_EQ(drop_collinear({{0, 0, 0}, {100, 0, 0}, {100 + 100 * c3, 100 * s3, 0}, {0, 50, 0}}, 0.05).size(), 4u);
    // A circle of 180 chords of 2 degrees gives no ring.
    std::vector<EdgeEntry> circle;
    // 180 steps of 2 degrees close the full turn. Every join turns by just 2 degrees, which counts
    // as straight, so no corner is left to build a ring from.
    for (int k = 0; k < 180; ++k) {
        const double a0 = k * 2 * kPi / 180, a1 = (k + 1) * 2 * kPi / 180;
        circle.push_back({100 * std::cos(a0), 100 * std::sin(a0), 0, 100 * std::cos(a1), 100 * std::sin(a1), 0});
    }
    EXPECT_TRUE(chain_ring(circle).empty());
    // Two edges that do not close, then three that end at (0,60) instead of back at (0,0): an open
    // chain gives an empty ring, however many edges it has.
    EXPECT_TRUE(chain_ring({{0, 0, 0, 100, 0, 0}, {100, 0, 0, 100, 50, 0}}).empty());
    EXPECT_TRUE(chain_ring({{0, 0, 0, 100, 0, 0}, {100, 0, 0, 100, 50, 0}, {100, 50, 0, 0, 60, 0}}).empty());
}

TEST(RoomRing, TwoLoopsGiveTheOneWithMoreCorners) {
    // The triangle comes first in the list, so the rectangle is chosen for its four corners
    // against three and not for its place.
    const std::vector<EdgeEntry> edges{{500, 0, 0, 600, 0, 0},  {600, 0, 0, 550, 80, 0},   {550, 80, 0, 500, 0, 0},
                                       {0, 0, 0, 100, 0, 0},    {100, 0, 0, 100, 50, 0},   {100, 50, 0, 0, 50, 0},
                                       {0, 50, 0, 0, 0, 0}};
    EXPECT_EQ(chain_ring(edges), (std::vector<Vec3>{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}));
}

TEST(RoomRing, AreaOrientationAndInsideTests) {
    const Ring unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Counter-clockwise is positive. ensure_ccw turns a ring on this sign, and the outward
    // direction of the walls depends on it.
    EXPECT_EQ(signed_area(unit), 1.0);
    EXPECT_EQ(signed_area(Ring{{0, 1}, {1, 1}, {1, 0}, {0, 0}}), -1.0);
    // The whole list is reversed, so the last corner given becomes the first. Numbers counted on
    // the ring as given no longer fit the turned one.
    EXPECT_EQ(ensure_ccw(Ring{{0, 0}, {0, 1}, {1, 1}, {1, 0}}), (Ring{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    EXPECT_EQ(signed_area(Ring{}), 0.0);
    EXPECT_TRUE(ensure_ccw(Ring{}).empty());
    // The left and bottom sides and their shared corner count as inside; the right and top sides,
    // tried in the next loop, count as outside. A caller that must accept a point on any side has
    // to allow for this itself.
    for (auto [x, y] : {std::pair{0.5, 0.5}, {0.0, 0.5}, {0.5, 0.0}, {0.0, 0.0}})
        EXPECT_TRUE(point_in_ring(x, y, unit)) << x << "," << y;
    for (auto [x, y] : {std::pair{1.0, 0.5}, {0.5, 1.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
        EXPECT_FALSE(point_in_ring(x, y, unit)) << x << "," << y;
    // A ring without corners contains nothing, and the test copes with it without a guard in the
    // caller.
    EXPECT_FALSE(point_in_ring(0, 0, Ring{}));
    // The pair is the number of points inside and the number of points given: in the next line one
    // of two is inside, and the third coordinate 9 plays no part.
    EXPECT_EQ(ring_contains(unit, {}), (std::pair{0, 0}));
    EXPECT_EQ(ring_contains(unit, {{0.5, 0.5, 9}, {2, 2}}), (std::pair{1, 2}));
}

// ---------------------------------------------------------------------------
// Walls

TEST(RoomWalls, SquareOuterRingWallsAndLocalFrame) {
    const auto outer = offset_ring(kSquare, 10);
    // Each corner moves out by 10 from both of its sides, so (0,0) goes to (-10,-10). Corners
    // given without a z come back with z 0.
    EXPECT_EQ(outer, (std::vector<Vec3>{{-10, -10, 0}, {110, -10, 0}, {110, 110, 0}, {-10, 110, 0}}));
    const auto walls = walls_from_ring(kSquare, 10);
    ASSERT_EQ(walls.size(), 4u);
    const Wall& w = walls[0];
    EXPECT_EQ(w.i, 0);
    EXPECT_EQ(w.a, (Vec2{0, 0}));
    EXPECT_EQ(w.b, (Vec2{100, 0}));
    EXPECT_EQ(w.u, (Vec2{1, 0}));
    // For a counter-clockwise ring the outward normal is the direction u turned clockwise: (1,0)
    // gives (0,-1), away from the room.
    EXPECT_EQ(w.n, (Vec2{0, -1}));
    EXPECT_EQ(w.L, 100.0);
    EXPECT_EQ(w.t, 10.0);
    // The inner edge runs a to b and the outer edge runs back. The outer points are the corners of
    // the offset ring, so neighbouring walls share a mitred corner and neither overlap nor leave a
    // gap.
    EXPECT_EQ(w.poly, (std::array<Vec2, 4>{Vec2{0, 0}, Vec2{100, 0}, Vec2{110, -10}, Vec2{-10, -10}}));
    expect_xy(wall_point(w, 30, 10), 30.0, -10.0);
    // wall_local undoes wall_point: 30 along and 10 deep is the world point (30,-10), and the same
    // pair comes back.
    expect_xy(wall_local(w, 30, -10), 30.0, 10.0);
    // The point (30,5) lies inside the room, which gives a negative depth.
    EXPECT_EQ(wall_local(w, 30, 5)[1], -5.0);
}

TEST(RoomWalls, ClockwiseReflexCollinearAndThinEdges) {
    // A clockwise ring is turned before the walls are made. Reversed, it starts at the last corner
    // given, so wall 0 runs from (100,0) to (100,100) and faces out along +x.
    const auto cw = walls_from_ring(Ring{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 10);
    EXPECT_EQ(cw[0].a, (Vec2{100, 0}));
    EXPECT_EQ(cw[0].b, (Vec2{100, 100}));
    EXPECT_EQ(cw[0].n, (Vec2{1, 0}));
    // Corner 3 of this L is the inner one at (100,100). Moving outward there means moving into the
    // notch, to (110,110), and not away from the origin's opposite side as at an ordinary corner.
    const auto l = offset_ring(Ring{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}}, 10);
    EXPECT_NEAR(l[3][0], 110, 1e-9);
    EXPECT_NEAR(l[3][1], 110, 1e-9);
    // Corner 1 lies on a straight side, where the two offset lines are parallel and have no
    // crossing point to use. It goes straight out along the normal instead, from (50,0) to
    // (50,-10), and keeps its z of 7.
    const auto straight = offset_ring(Ring{{0, 0, 7}, {50, 0, 7}, {100, 0, 7}, {100, 50, 7}, {0, 50, 7}}, 10);
    EXPECT_NEAR(straight[1][0], 50, 1e-9);
    EXPECT_NEAR(straight[1][1], -10, 1e-9);
    EXPECT_EQ(straight[1][2], 7.0);
    // With no thickness the outer edge falls onto the inner one and the polygon is flat, which is
    // accepted here and not an error.
    const auto zero = walls_from_ring(kSquare, 0);
    EXPECT_EQ(zero[0].poly, (std::array<Vec2, 4>{Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 0}, Vec2{0, 0}}));
    // An edge shorter than 1e-6 (but not zero) gets no wall: the numbering skips.
    const auto thin = walls_from_ring(Ring{{0, 0}, {100, 0}, {100, 1e-7}, {100, 100}, {0, 100}}, 10);
    ASSERT_EQ(thin.size(), 4u);
    // The five edges give walls 0, 2, 3 and 4, so the entry at position 1 is wall 2. Code that has
    // a wall's number must look it up by i and not use it as an index into the list.
    EXPECT_EQ(thin[1].i, 2);
}

TEST(RoomWalls, ZeroLengthEdgeIsAnError) {
    // An edge between equal corners has no direction to offset along. A single corner fails the
    // same way, since its edge runs to itself, and so does a ring that repeats its first corner at
    // the end. Repeated corners have to be taken out before these two functions are called.
    EXPECT_THROW(offset_ring(Ring{{0, 0}, {100, 0}, {100, 0}, {100, 100}}, 10), std::invalid_argument);
    EXPECT_THROW(offset_ring(Ring{{5, 5}}, 10), std::invalid_argument);
    EXPECT_THROW(walls_from_ring(Ring{{0, 0}, {100, 0}, {100, 100}, {0, 0}}, 10), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Sketch texts

TEST(RoomTexts, OpeningReadings) {
    struct Case {
        std::vector<std::string> texts;
        OpeningReading want;
    };
    // Texts give millimetres and readings hold centimetres: in WINDOW1800x1000 the first number is
    // the height, 180, and the second the sill, 100. A word with an unreadable tail gives no
    // reading at all instead of a part of one. A comma separates words, so WINDOW1,800 is read as
    // WINDOW1, a height of 0.1.
    const std::vector<Case> cases{
        {{"WINDOW1800x1000"}, {OpeningKind::Window, 180.0, 100.0}},
        {{"WINDOW1800"}, {OpeningKind::Window, 180.0, std::nullopt}},
        {{"WIN 1800"}, {OpeningKind::Window, 180.0, std::nullopt}},
        {{"window 1800 * 1000"}, {OpeningKind::Window, 180.0, 100.0}},
        {{"WINDOW1800\u00D71000"}, {OpeningKind::Window, 180.0, 100.0}},
        {{"WINDOW 1800 X 1000"}, {OpeningKind::Window, 180.0, 100.0}},
        {{"WINDOW"}, {OpeningKind::Window, std::nullopt, std::nullopt}},
        {{"WIN"}, {OpeningKind::Window, std::nullopt, std::nullopt}},
        {{"door1900"}, {OpeningKind::Door, 190.0, std::nullopt}},
        {{"DOOR"}, {OpeningKind::Door, std::nullopt, std::nullopt}},
        {{"dOOr"}, {OpeningKind::Door, std::nullopt, std::nullopt}},
        {{"Window1800"}, {OpeningKind::Window, 180.0, std::nullopt}},
        {{"WINDOW x1000"}, {OpeningKind::Window, std::nullopt, 100.0}},
        {{"CEILING2500"}, {}},
        {{"WINDOW18OO"}, {}},
        {{"WINDOW1800x"}, {}},
        {{"WINDOW-1800"}, {}},
        {{"WINDOWS1800"}, {}},
        {{"WINDOW1800", "DOOR1900"}, {OpeningKind::Window, 180.0, std::nullopt}},
        {{"WINDOW1800 1000"}, {OpeningKind::Window, 180.0, std::nullopt}},
        {{"WINDOW1,800"}, {OpeningKind::Window, 0.1, std::nullopt}},
        {{"\u00A0WINDOW\u20031800 ;"}, {OpeningKind::Window, 180.0, std::nullopt}},  // Unicode spaces
        {{"WINDOW\u0661\u0668"}, {}},                                     // Arabic-Indic digits are not digits
        {{}, {}},
        {{""}, {}},
    };
    for (const auto& c : cases) {
        const auto got = parse_opening_text(c.texts);
        // The message takes the first text only if there is one, because the table also holds a
        // case with an empty list.
        EXPECT_EQ(got.kind, c.want.kind) << (c.texts.empty() ? "" : c.texts[0]);
        // Whether a value is present is compared first, and the number just when both sides have
        // one, so an empty optional is not dereferenced.
        EXPECT_EQ(got.h.has_value(), c.want.h.has_value()) << (c.texts.empty() ? "" : c.texts[0]);
        if (got.h && c.want.h) {
            EXPECT_DOUBLE_EQ(*got.h, *c.want.h);
        }
        EXPECT_EQ(got.sill.has_value(), c.want.sill.has_value()) << (c.texts.empty() ? "" : c.texts[0]);
        if (got.sill && c.want.sill) {
            EXPECT_DOUBLE_EQ(*got.sill, *c.want.sill);
        }
    }
}

TEST(RoomTexts, RoomReadingsAndTokens) {
    EXPECT_EQ(parse_room_text({"CEILING2500"}), (RoomReading{250.0, std::nullopt}));
    // Each text may supply a different part of the reading, and when two give the same part the
    // first one stands, as the next line shows with 2500 against 2400.
    EXPECT_EQ(parse_room_text({"CEIL2500", "WALL120"}), (RoomReading{250.0, 12.0}));
    EXPECT_EQ(parse_room_text({"CEILING2500", "CEILING2400"}), (RoomReading{250.0, std::nullopt}));
    EXPECT_EQ(parse_room_text({"WALL120;CEILING2400"}), (RoomReading{240.0, 12.0}));
    // Unlike WINDOW 1800, a blank is not allowed here: it splits the text into "CEILING" and
    // "2500", and neither word alone is a room code.
    EXPECT_EQ(parse_room_text({"CEILING 2500", "WALL 120"}), (RoomReading{}));
    EXPECT_EQ(parse_room_text({"ceiling2500.5"}).height_cm, 250.05);
    // The reader reports 0 as written. Treating it as "no thickness given" happens later, in
    // plan_room.
    EXPECT_EQ(parse_room_text({"wall0"}).wall_cm, 0.0);
    EXPECT_EQ(parse_room_text({"Ceil2400"}).height_cm, 240.0);
    EXPECT_EQ(parse_room_text({}), (RoomReading{}));
    // Commas, semicolons, blanks and tabs all separate words, empty pieces are dropped, and the
    // order across the texts is kept, which is what makes "first one wins" work.
    EXPECT_EQ(tokens({",a  b;;c,", "", " d\te "}), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// ---------------------------------------------------------------------------
// Ceiling height

TEST(RoomCeiling, SourcesInPrecedence) {
    // Each record is a cabinet's bottom and top. The 215 one is tall enough to set the ceiling and
    // the 90 one is not.
    const std::vector<Neighbour> tall{{0.0, 215.0}, {0.0, 90.0}};
    EXPECT_EQ(ceiling_height(tall, nullptr, 250.0), (std::pair<double, std::string>{250.0, "text"}));
    // A text height of 0 counts as none, so the search goes on to the tallest cabinet instead of
    // giving a room without height.
    EXPECT_EQ(ceiling_height(tall, nullptr, 0.0), (std::pair<double, std::string>{215.0, "tallest cabinet"}));
    // The setting wins over the 215 cabinet even though it is read after the text: text, setting,
    // tall cabinet, default is the order.
    EXPECT_EQ(ceiling_height(tall, OrderedJson{{"height", 230}}), (std::pair<double, std::string>{230.0, "standard"}));
    EXPECT_EQ(ceiling_height({}), (std::pair<double, std::string>{240.0, "height_default (no cabinets)"}));
    // A cabinet whose bottom hangs at 140 does not stand on the floor. It is left out before the
    // tallest is sought, so the source text says there are no cabinets.
    EXPECT_EQ(ceiling_height({{140.0, 210.0}}), (std::pair<double, std::string>{240.0, "height_default (no cabinets)"}));
    // 200 is the default height_min and just reaching it is enough to be a tall unit.
    EXPECT_EQ(ceiling_height({{0.0, 200.0}}).second, "tallest cabinet");
    // There is a cabinet this time but it is too low, and the source text names its height so that
    // the fallback to 240 can be understood.
    EXPECT_EQ(ceiling_height({{0.0, 90.0}}).second, "height_default (tallest cabinet 90 is no tall unit)");
    // 199.5 misses the limit of 200, yet the text shows 200 because it is written without
    // decimals; the comparison uses the unrounded number.
    EXPECT_EQ(ceiling_height({{0.0, 199.5}}),
              (std::pair<double, std::string>{240.0, "height_default (tallest cabinet 200 is no tall unit)"}));
    // Measured from the floor.
    EXPECT_EQ(ceiling_height({{110.0, 300.0}}, nullptr, std::nullopt, 10.0).second, "height_default (no cabinets)");
    // With the floor at 10 a bottom at 109.9 is 99.9 above it and still counts as standing, giving
    // 300 - 10 = 290. At 110, a full 100 above the floor, the cabinet in the line before is left
    // out.
    EXPECT_EQ(ceiling_height({{109.9, 300.0}}, nullptr, std::nullopt, 10.0).first, 290.0);
    EXPECT_EQ(ceiling_height({{10.0, 230.0}}, nullptr, std::nullopt, 10.0).first, 220.0);
    // Records without a top are passed over; without a bottom they stand.
    EXPECT_EQ(ceiling_height({{0.0, std::nullopt}, {std::nullopt, 210.0}}).first, 210.0);
    // The settings are checked even where their value would not be needed: with no cabinets
    // height_min decides nothing, but a word in it still throws.
    EXPECT_THROW(ceiling_height({}, OrderedJson{{"height_min", "tall"}}), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Opening boxes

std::vector<Segment> rect_segments(double x0, double y0, double x1, double y1) {
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

TEST(RoomBoxes, FoundFromConstructionLines) {
    EXPECT_EQ(find_boxes(rect_segments(0, 0, 100, 50)), (std::vector<Box>{{0, 0, 100, 50}}));
    // A side must be at least 10 long: 9.9 gives no box and 10.0 in the next line does.
    EXPECT_TRUE(find_boxes(rect_segments(0, 0, 9.9, 50)).empty());
    EXPECT_EQ(find_boxes(rect_segments(0, 0, 10.0, 50)), (std::vector<Box>{{0, 0, 10, 50}}));
    // Loose corners within 0.4; x taken from the bottom side.
    EXPECT_EQ(find_boxes({{0.2, 0.3, 100, 0.3}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}),
              (std::vector<Box>{{0.2, 0.3, 100, 50}}));
    auto twice = rect_segments(0, 0, 100, 50);
    const auto again = rect_segments(0, 0, 100, 50);
    twice.insert(twice.end(), again.begin(), again.end());
    // Sides drawn twice would allow several combinations of the same four lines; equal results are
    // reported once.
    EXPECT_EQ(find_boxes(twice).size(), 1u);
    // A vertical side running past the corner does not close the box.
    EXPECT_TRUE(find_boxes({{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 0, 0, 60}}).empty());
    // Split by a line across: full-height verticals give the outer box only;
    // verticals in two pieces give the two halves.
    EXPECT_EQ(find_boxes({{0, 0, 100, 0}, {0, 25, 100, 25}, {0, 50, 100, 50}, {0, 0, 0, 50}, {100, 0, 100, 50}}),
              (std::vector<Box>{{0, 0, 100, 50}}));
    // Here each vertical ends at y 25, so the outer rectangle has no full-height side and just the
    // halves close.
    EXPECT_EQ(find_boxes({{0, 0, 100, 0}, {0, 25, 100, 25}, {0, 50, 100, 50}, {0, 0, 0, 25}, {0, 25, 0, 50},
                          {100, 0, 100, 25}, {100, 25, 100, 50}}),
              (std::vector<Box>{{0, 0, 100, 25}, {0, 25, 100, 50}}));
    // Slanted, short and unreadable segments are skipped; extra values ignored.
    EXPECT_TRUE(find_boxes({{0, 0, 100, 1}, {0, 0, 100}, {NAN, 0, 1, 1}}).empty());
    EXPECT_EQ(find_boxes({{0, 0, 100, 0, 7}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}).size(), 1u);
}

// A box drawn across another cuts it: the regions inside it that are no
// drawn box are its pieces, the boxes overlapping it what crosses it.
TEST(RoomBoxes, ABoxDrawnAcrossAnotherCutsIt) {
    // Passed to cut_boxes separately so that the room's own rectangle, which holds the boxes, is
    // not taken for a box that they cut.
    const Box outline{0, 0, 300, 360};
    struct Case {
        const char* name;
        std::vector<Box> drawn, regions;
        std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cut;  // (pieces, across) per box cut
    };
    // In the first case the door box 20 to 110 is split at 35 and 105. The middle region is the
    // drawn window box, so it is no piece of the door, which leaves two pieces with box 2 across.
    // In the second case the region 40 to 60 matches neither drawn box and counts as a piece of
    // both.
    const std::vector<Case> cases = {
        {"a window across a door's depth",
         {outline, {20, 350, 110, 360}, {35, 350, 105, 360}},
         {{20, 350, 35, 360}, {35, 350, 105, 360}, {105, 350, 110, 360}},
         {{2, {2}}}},
        {"two boxes crossing each other",
         {{0, 350, 60, 360}, {40, 350, 100, 360}},
         {{0, 350, 40, 360}, {40, 350, 60, 360}, {60, 350, 100, 360}},
         {{2, {1}}, {2, {0}}}},
        {"two boxes side by side", {{0, 350, 60, 360}, {60, 350, 100, 360}}, {{0, 350, 60, 360}, {60, 350, 100, 360}}, {}},
        {"the room's outline holds the boxes", {outline, {20, 350, 110, 360}}, {{20, 350, 110, 360}}, {}},
        {"a box within tolerance of its region", {{20, 350, 110, 360}}, {{20.3, 350, 110, 359.8}}, {}},
    };
    for (const auto& c : cases) {
        const auto got = cut_boxes(c.drawn, c.regions, outline);
        // Stops the test on a different count, because the loop below indexes the expected list by
        // the position of the result.
        ASSERT_EQ(got.size(), c.cut.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pieces.size(), c.cut[i].first) << c.name;
            // The numbers in across are positions in the drawn list, with the outline counted
            // where it is listed: the window in the first case is 2, not 1.
            EXPECT_EQ(got[i].across, c.cut[i].second) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Opening placement

TEST(RoomOpenings, PlacementWidthsAndSkips) {
    const auto walls = walls_from_ring(kSquare, 10);
    const auto [placed, skipped] =
        assign_openings(walls, {OpeningBox{std::nullopt, {"WINDOW"}}, box(10, 0, 29.9, 10, {"WINDOW"}),
                                box(10, 0, 30, 10, {"WINDOW"}), box(10, 0, 30, 10, {}),
                                box(-20, 0, 40, 10, {"DOOR1000x500"}), OpeningBox{std::vector<Point>{{1}}, {"DOOR"}}});
    // Of the six boxes just 2 and 4 are placed. Box 1 is 19.9 wide and misses the least width of
    // 20, which box 2 meets exactly.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].box, 2);
    EXPECT_DOUBLE_EQ(placed[0].w, 20.0);
    EXPECT_EQ(placed[0].kind, OpeningKind::Window);
    // The text has no sizes, so the sill and the height come from the default settings.
    EXPECT_EQ(placed[0].sill, 90.0);
    EXPECT_EQ(placed[0].h, 120.0);
    EXPECT_FALSE(placed[0].note);
    // Overhanging the wall's start: clipped to 0; a door's sill is always 0.
    EXPECT_EQ(placed[1].t0, 0.0);
    EXPECT_EQ(placed[1].t1, 40.0);
    EXPECT_EQ(placed[1].sill, 0.0);
    // The text DOOR1000x500 gives the height 100, and its second number is dropped because a door
    // stands on the floor.
    EXPECT_EQ(placed[1].h, 100.0);
    // Skips keep the position of the box in the input, so the person drawing can find it. No
    // corners at all and a corner with a single coordinate are both a bad box and do not throw.
    EXPECT_EQ(skipped, (std::vector<Skip>{{0, "bad box"},
                                          {1, "window box touches no boundary edge (or is < 20 cm wide)"},
                                          {3, "no WINDOW / DOOR text"},
                                          {5, "bad box"}}));
    // Without walls each box is skipped with the same reason as one that lies too far from them.
    EXPECT_EQ(assign_openings({}, {box(10, 0, 30, 10, {"DOOR"})}).second[0].second,
              "door box touches no boundary edge (or is < 20 cm wide)");
}

TEST(RoomOpenings, HeightsAndTheCeilingCut) {
    const auto walls = walls_from_ring(Ring{{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 10);
    // Places one box, 120 wide, on the bottom wall, so that just the text and the ceiling height H
    // vary. An empty H means no ceiling is known.
    auto one = [&](std::vector<std::string> texts, std::optional<double> H) {
        return assign_openings(walls, {box(100, 0, 220, 10, std::move(texts))}, nullptr, H);
    };
    auto w = one({"WINDOW2000x900"}, 250.0).first.at(0);
    // Sill 90 plus 200 would reach 290. The opening has to end 2 below the ceiling, at 248, and
    // 248 - 90 leaves 158.
    EXPECT_EQ(w.h, 158.0);
    EXPECT_EQ(w.note, "opening clipped to the ceiling");
    EXPECT_EQ(one({"DOOR"}, std::nullopt).first.at(0).h, 190.0);
    // A top at 248 meets the limit exactly, so nothing is cut and no note is made; 248.5 in the
    // next line is cut back to 248.
    EXPECT_FALSE(one({"DOOR2480"}, 250.0).first.at(0).note);
    EXPECT_EQ(one({"DOOR2485"}, 250.0).first.at(0).h, 248.0);
    // A sill of 0 is a real sill, a window down to the floor, while a height of 0 in the next line
    // gives way to the default 120.
    EXPECT_EQ(one({"WINDOW x0"}, std::nullopt).first.at(0).sill, 0.0);
    EXPECT_EQ(one({"WINDOW0"}, std::nullopt).first.at(0).h, 120.0);
    // Without a ceiling there is nothing to cut against, and the 900 stays as written.
    EXPECT_EQ(one({"WINDOW9000x900"}, std::nullopt).first.at(0).h, 900.0);
    // Kept at its 10 cm least height, an opening that would reach above the
    // ceiling is skipped; one that just meets it is placed.
    EXPECT_EQ(one({"WINDOW"}, 95.0).second, (std::vector<Skip>{{0, "window box reaches the ceiling"}}));
    // With the sill at 85 the cut leaves 95 - 2 - 85 = 8, raised to the least height of 10, and 85
    // + 10 just meets the ceiling at 95. With the sill at 90 the same rule reaches 100, so that
    // window is skipped.
    auto low = one({"WINDOWx850"}, 95.0);
    ASSERT_EQ(low.first.size(), 1u);
    EXPECT_EQ(low.first[0].h, 10.0);
}

TEST(RoomOpenings, WallScoreRules) {
    // A box in the corner of the square: both walls hold two corners; the
    // wall along which the box is longer has the smaller total distance.
    const auto walls = walls_from_ring(kSquare, 10);
    auto placed = assign_openings(walls, {box(60, 0, 100, 30, {"WINDOW"})}).first;
    // The corner distances to the bottom wall are 0, 0, 30 and 30, in all 60; to the right wall
    // 40, 0, 0 and 40, in all 80. The smaller sum takes the box.
    EXPECT_EQ(placed.at(0).wall, 0);
    placed = assign_openings(walls, {box(80, 0, 100, 60, {"WINDOW"})}).first;
    // Now the sums are 120 for the bottom wall and 40 for the right one.
    EXPECT_EQ(placed.at(0).wall, 1);
    // Square box: the earlier wall.
    placed = assign_openings(walls, {box(70, 0, 100, 30, {"WINDOW"})}).first;
    // Both sums are 60, so a later wall must be strictly better to replace the one already found.
    EXPECT_EQ(placed.at(0).wall, 0);
    // A corner exactly tol away still lies on the line.
    placed = assign_openings(walls, {box(20, -5, 60, 30, {"WINDOW"})}).first;
    // The lower corners lie 5 outside the wall's line, and the comparison includes the limit
    // itself.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].wall, 0);
}

// ---------------------------------------------------------------------------
// Window and door parts

TEST(RoomParts, WindowFrameGlassAndMullion) {
    PlacedOpening op;
    op.t0 = 100;
    op.t1 = 220;
    op.sill = 90;
    op.h = 120;
    const auto p = window_parts(op, 10);
    // Four frame members, two panes and one mullion, in that order; the checks below go by
    // position.
    ASSERT_EQ(p.size(), 7u);
    // The frame is 6 deep and centred in the wall of 10, so it runs from 2 to 8. Its members are 5
    // wide: the bottom one covers 90 to 95 and the top one ends at sill plus height, 210.
    expect_part(p[0], "Alu_Frame_Bottom", "frame", 100, 220, 2, 8, 90, 95);
    expect_part(p[1], "Alu_Frame_Top", "frame", 100, 220, 2, 8, 205, 210);
    // The side members stand between the bottom and the top ones, from 95 to 205, so that the four
    // solids touch without overlapping.
    expect_part(p[2], "Alu_Frame_Left", "frame", 100, 105, 2, 8, 95, 205);
    expect_part(p[3], "Alu_Frame_Right", "frame", 215, 220, 2, 8, 95, 205);
    // The panes stand between the frame and the mullion, not through it.
    expect_part(p[4], "Glass_1", "glass", 105, 158.5, 4.7, 5.3, 95, 205);
    expect_part(p[5], "Glass_2", "glass", 161.5, 215, 4.7, 5.3, 95, 205);
    // The clear width runs from 105 to 215, its middle is 160, and a mullion 3 wide covers 158.5
    // to 161.5. The panes end at exactly these faces.
    expect_part(p[6], "Alu_Frame_Mullion_1", "frame", 158.5, 161.5, 2, 8, 95, 205);

    op.t1 = 350;
    const auto wide = window_parts(op, 10);
    ASSERT_EQ(wide.size(), 9u);
    // The clear width from 105 to 345 is 240, split into three fields of 80, so the mullions are
    // centred at 185 and 265. They follow the four frame members and three panes, at positions 7
    // and 8.
    EXPECT_NEAR(0.5 * (wide[7].t0 + wide[7].t1), 185, 1e-9);
    EXPECT_NEAR(0.5 * (wide[8].t0 + wide[8].t1), 265, 1e-9);
    op.t1 = 210;
    EXPECT_EQ(window_parts(op, 10).size(), 5u);
    op.t1 = 350;
    // A pane_max of 0 switches the division off: even at a width of 250 there is one pane and no
    // mullion.
    EXPECT_EQ(window_parts(op, 10, OrderedJson{{"pane_max", 0}}).size(), 5u);
    op.t1 = 220;
    const auto thin_wall = window_parts(op, 4);
    // The frame is deeper than this wall of 4 and is held to the wall's own depth. The glass is
    // still centred, at 2 with 0.3 on each side.
    EXPECT_NEAR(thin_wall[0].d0, 0, 1e-9);
    EXPECT_NEAR(thin_wall[0].d1, 4, 1e-9);
    EXPECT_NEAR(thin_wall[4].d0, 1.7, 1e-9);
    EXPECT_NEAR(thin_wall[4].d1, 2.3, 1e-9);
    const auto narrow_frame = window_parts(op, 10, OrderedJson{{"window_frame_w", 2}});
    // A mullion is not made wider than the frame: it is 3 with a frame of 5, but 2 with a frame of
    // 2.
    EXPECT_NEAR(narrow_frame.back().t1 - narrow_frame.back().t0, 2.0, 1e-9);
}

TEST(RoomParts, DoorJambsHeadLeafAndHandle) {
    PlacedOpening op;
    op.kind = OpeningKind::Door;
    op.t0 = 50;
    op.t1 = 140;
    op.h = 200;
    op.sill = 70;  // not read
    const auto p = door_parts(op, 10);
    ASSERT_EQ(p.size(), 5u);
    // The jambs are 4 wide, fill the full depth of the wall and start at the floor whatever sill
    // the record holds.
    expect_part(p[0], "Jamb_Left", "frame", 50, 54, 0, 10, 0, 200);
    expect_part(p[1], "Jamb_Right", "frame", 136, 140, 0, 10, 0, 200);
    // The head fits between the jambs, from 54 to 136, so the three frame solids do not overlap.
    expect_part(p[2], "Head", "frame", 54, 136, 0, 10, 196, 200);
    // The leaf keeps 0.3 clear of both jambs and of the head, so it ends at 196 - 0.3 = 195.7, and
    // 1 clear of the floor.
    expect_part(p[3], "Leaf", "leaf", 54.3, 135.7, 2, 6, 1, 195.7);
    // The handle starts at the front of the leaf, depth 2, and stands out to -3, which is 3 into
    // the room.
    expect_part(p[4], "Handle", "handle", 124, 132, -3, 2, 100, 101.5);
    // The leaf is 4 thick and normally starts at depth 2. A wall of 5 leaves room for a start at 5
    // - 4 = 1, and one of 3 would give a negative start, which is held at 0.
    EXPECT_NEAR(door_parts(op, 5)[3].d0, 1, 1e-9);
    EXPECT_NEAR(door_parts(op, 3)[3].d0, 0, 1e-9);
    EXPECT_NEAR(door_parts(op, 3)[3].d1, 4, 1e-9);
}

TEST(RoomParts, MembersTooThinToBuildAreNamed) {
    PlacedOpening op;
    op.t0 = 0;
    op.t1 = 60;
    op.sill = 200;
    op.h = 10;  // twice the frame width: no room between bottom and top
    const auto [kept, thin] = drop_thin_parts(window_parts(op, 10));
    // Bottom and top members meet at 205, so the sides and the pane between them have no height. A
    // single pane is called "Glass"; numbers are added once there are several.
    EXPECT_EQ(thin, (std::vector<std::string>{"Alu_Frame_Left", "Alu_Frame_Right", "Glass"}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "Alu_Frame_Bottom");
}

// ---------------------------------------------------------------------------
// Backsplash

TEST(RoomSplash, StripsFollowTheUppers) {
    const auto walls = walls_from_ring(kSquare, 10);
    // A base run is the two ends of its back edge and the height of its top. The edge lies 2 in
    // front of the wall, and the strip starts at the top, 90, and is 60 high by default.
    const BaseBack counter{{10, 2}, {70, 2}, 90};
    auto one = backsplash_strips(walls, {counter});
    ASSERT_EQ(one.size(), 1u);
    expect_strip(one[0], 0, 10, 70, 90, 150);
    // The same edge given from right to left makes the same strip, so callers need not order the
    // ends.
    expect_strip(backsplash_strips(walls, {BaseBack{{70, 2}, {10, 2}, 90}})[0], 0, 10, 70, 90, 150);
    EXPECT_TRUE(backsplash_strips(walls, {}).empty());
    // The part of the run before the wall's start is cut off: -20 to 50 becomes 0 to 50.
    expect_strip(backsplash_strips(walls, {BaseBack{{-20, 2}, {50, 2}, 90}})[0], 0, 0, 50, 90, 150);
    // A back edge 5 away still belongs to the wall and one 5.01 away does not.
    EXPECT_EQ(backsplash_strips(walls, {BaseBack{{10, 5}, {70, 5}, 90}}).size(), 1u);
    EXPECT_TRUE(backsplash_strips(walls, {BaseBack{{10, 5.01}, {70, 5.01}, 90}}).empty());
    // Just the piece from 98 to 100 lies on this wall, and 2 is too short for a strip.
    EXPECT_TRUE(backsplash_strips(walls, {BaseBack{{98, 2}, {120, 2}, 90}}).empty());

    const std::vector<Point> upper{{30, 2}, {50, 2}, {50, 37}, {30, 37}};
    // The underside at 145 is below the strip's usual top of 150, so the strip is split where the
    // upper begins and ends and is lower in between.
    const auto three = backsplash_strips(walls, {counter}, {Upper{upper, 145.0}});
    ASSERT_EQ(three.size(), 3u);
    expect_strip(three[0], 0, 10, 30, 90, 150);
    expect_strip(three[1], 0, 30, 50, 90, 145);
    expect_strip(three[2], 0, 50, 70, 90, 150);
    // An underside at 150 is where the strip ends anyway, so nothing is split.
    EXPECT_EQ(backsplash_strips(walls, {counter}, {Upper{upper, 150.0}}).size(), 1u);
    EXPECT_EQ(backsplash_strips(walls, {counter}, {Upper{upper, 91.0}}).size(), 1u);
    // Between counter and underside just 2.5 is left, too low for a strip. The two side pieces
    // remain with a gap between them.
    EXPECT_EQ(backsplash_strips(walls, {counter}, {Upper{upper, 92.5}}).size(), 2u);
    // Unreadable uppers are passed over; the others still count.
    const auto mixed = backsplash_strips(walls, {counter},
                                         {Upper{upper, std::nullopt}, Upper{std::nullopt, 120.0},
                                          Upper{std::vector<Point>{{1}}, 120.0}, Upper{upper, 145.0}});
    EXPECT_EQ(mixed.size(), 3u);
    const auto two = backsplash_strips(walls, {counter},
                                       {Upper{upper, 145.0},
                                        Upper{std::vector<Point>{{40, 2}, {60, 2}, {60, 37}, {40, 37}}, 140.0}});
    ASSERT_EQ(two.size(), 4u);
    // Both uppers cover 40 to 50, and the lower underside, 140, holds there. So the piece at 145
    // ends at 40 and this one runs on to 60.
    expect_strip(two[2], 0, 40, 60, 90, 140);
    EXPECT_TRUE(backsplash_strips(walls, {counter}, {}, OrderedJson{{"backsplash_h", 2}}).empty());
    // A setting that is no number throws even when there are no counters to work on.
    EXPECT_THROW(backsplash_strips(walls, {}, {}, OrderedJson{{"backsplash_h", "high"}}), std::invalid_argument);
}

TEST(RoomSplash, CountersMergeWithinHalfACentimetre) {
    const auto walls = walls_from_ring(kSquare, 10);
    // The second counter starts 1.5 after the first one ends, and z2 is its height.
    auto two = [&](double z2) {
        return backsplash_strips(walls, {BaseBack{{10, 2}, {50, 2}, 90}, BaseBack{{51.5, 2}, {90, 2}, z2}});
    };
    const auto same = two(90);
    ASSERT_EQ(same.size(), 1u);
    // The merged strip also covers the 1.5 between the two counters.
    expect_strip(same[0], 0, 10, 90, 90, 150);
    const auto close = two(90.4);
    ASSERT_EQ(close.size(), 1u);
    // The heights differ by 0.4 and the strip takes the first one, 90. At 90.5 the difference
    // reaches the limit and two strips are made.
    expect_strip(close[0], 0, 10, 90, 90, 150);
    EXPECT_EQ(two(90.5).size(), 2u);
    // Two equal uppers: a 2 cm gap merges, 2.5 does not.
    auto gap = [&](double g) {
        return backsplash_strips(walls, {BaseBack{{0, 2}, {100, 2}, 90}},
                                 {Upper{std::vector<Point>{{10, 2}, {40, 2}, {40, 35}, {10, 35}}, 140.0},
                                  Upper{std::vector<Point>{{40 + g, 2}, {70, 2}, {70, 35}, {40 + g, 35}}, 140.0}});
    };
    EXPECT_EQ(gap(2.0).size(), 3u);
    // At 2.5 the two uppers are no longer joined, but the space between them is itself too narrow
    // for a strip: four pieces come out, not five.
    EXPECT_EQ(gap(2.5).size(), 4u);
}

TEST(RoomSplash, OpeningsCutOut) {
    const Strip s{0, 10, 150, 90, 150};
    // Heights are built from the sill up, so an opening covers sill to sill plus h, to be set
    // against the strip's range of 90 to 150.
    auto op = [](int wall, double t0, double t1, double sill, double h) {
        PlacedOpening o;
        o.wall = wall;
        o.t0 = t0;
        o.t1 = t1;
        o.sill = sill;
        o.h = h;
        return o;
    };
    EXPECT_EQ(subtract_openings({s}, {}), (std::vector<Strip>{s}));
    // An opening on another wall leaves the strip alone, even where the t ranges overlap.
    EXPECT_EQ(subtract_openings({s}, {op(1, 40, 120, 0, 200)}), (std::vector<Strip>{s}));
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 0, 200)}),
              (std::vector<Strip>{{0, 10, 40, 90, 150}, {0, 120, 150, 90, 150}}));
    // The window starts at 100, so a band from 90 to 100 stays under it. Its top at 220 is above
    // the strip, and nothing is left over it.
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 100, 120)}),
              (std::vector<Strip>{{0, 10, 40, 90, 150}, {0, 40, 120, 90, 100}, {0, 120, 150, 90, 150}}));
    // A band of 5 under the sill is kept, while the 2 left by a sill at 92 in the next line is
    // dropped.
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 95, 120)}).size(), 3u);
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 92, 120)}).size(), 2u);
    // Opening and strip share just the line at 150, and in the next case just the line at t 10.
    // Touching is not overlapping, and the strip stays in one piece.
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 150, 120)}), (std::vector<Strip>{s}));
    EXPECT_EQ(subtract_openings({s}, {op(0, 0, 10, 100, 120)}), (std::vector<Strip>{s}));
    // The window ends at 130, so pieces remain below and above it. The result runs from left to
    // right, and at the same place the lower piece comes first.
    EXPECT_EQ(subtract_openings({s}, {op(0, 40, 120, 100, 30)}),
              (std::vector<Strip>{{0, 10, 40, 90, 150},
                                  {0, 40, 120, 90, 100},
                                  {0, 40, 120, 130, 150},
                                  {0, 120, 150, 90, 150}}));
    // The band under the window would run from 10 to 12, too narrow to keep, so just the rest from
    // 12 on remains.
    EXPECT_EQ(subtract_openings({s}, {op(0, 0, 12, 100, 120)}), (std::vector<Strip>{{0, 12, 150, 90, 150}}));
    // The window starts before the strip, so nothing is left of it, and the 2 on the right are
    // dropped. The band below keeps its full run from 10 to 148.
    EXPECT_EQ(subtract_openings({s}, {op(0, 8, 148, 100, 120)}), (std::vector<Strip>{{0, 10, 148, 90, 100}}));
    EXPECT_TRUE(subtract_openings({s}, {op(0, 0, 200, 0, 300)}).empty());
    // The second opening is taken out of the pieces the first one left, so any number of openings
    // on a wall can follow each other.
    EXPECT_EQ(subtract_openings({s}, {op(0, 30, 60, 100, 120), op(0, 90, 120, 100, 120)}),
              (std::vector<Strip>{{0, 10, 30, 90, 150},
                                  {0, 30, 60, 90, 100},
                                  {0, 60, 90, 90, 150},
                                  {0, 90, 120, 90, 100},
                                  {0, 120, 150, 90, 150}}));
}

// ---------------------------------------------------------------------------
// The room plan

TEST(RoomPlanDriver, FailureRecordForShortRings) {
    // The last ring has four points but two different ones, so the corners are counted after
    // repeats are taken out.
    for (const Ring& r : {Ring{}, Ring{{0, 0}, {10, 0}}, Ring{{0, 0}, {10, 0}, {10, 0}, {0, 0}}}) {
        // The arguments are the ring, the opening boxes, the room texts, the cabinets' bottoms and
        // tops, the base backs, the uppers and the settings. Several accept empty braces, so a
        // swapped pair of empty ones would still compile.
        const RoomPlan p = plan_room(r, {}, {}, {}, {});
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.warnings, (std::vector<std::string>{"room boundary has fewer than 3 corners"}));
        // A failed plan carries no walls and says why in its warnings, so a reader has to look at
        // ok before using the rest.
        EXPECT_TRUE(p.walls.empty());
    }
}

TEST(RoomPlanDriver, RingTextsAndSettings) {
    const RoomPlan cw = plan_room(Ring{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {}, {"WALL120"}, {}, {});
    ASSERT_TRUE(cw.ok);
    // The plan stores the turned ring, and its wall numbers belong to this order and not to the
    // one passed in.
    EXPECT_EQ(cw.ring, (Ring{{100, 0}, {100, 100}, {0, 100}, {0, 0}}));
    EXPECT_EQ(cw.z_floor, 0.0);
    EXPECT_EQ(cw.wall_t, 12.0);
    EXPECT_EQ(cw.H, 240.0);
    EXPECT_EQ(cw.height_source, "height_default (no cabinets)");
    EXPECT_EQ(cw.walls.size(), 4u);
    EXPECT_EQ(cw.outer.size(), 4u);
    EXPECT_TRUE(cw.backsplash.empty());
    EXPECT_EQ(cw.splash_t, 1.0);
    EXPECT_EQ(cw.floor_t, 5.0);
    EXPECT_EQ(cw.ceiling_t, 5.0);
    EXPECT_EQ(cw.wall_finish, "Off-White");
    EXPECT_EQ(cw.ceiling_finish, "White");
    EXPECT_EQ(cw.floor_material, "Oak");
    // WALL0 gives no usable thickness, so the setting of 15 stands in for it.
    EXPECT_EQ(plan_room(kSquare, {}, {"WALL0"}, {}, {}, {}, OrderedJson{{"wall_thickness", 15}}).wall_t, 15.0);
    const RoomPlan text = plan_room(kSquare, {}, {"CEILING2500"}, {}, {});
    EXPECT_EQ(text.H, 250.0);
    EXPECT_EQ(text.height_source, "text");
    // The floor level is taken from the z of the ring's corners, and it is 0 where they have none,
    // as in the first plan above.
    EXPECT_EQ(plan_room(Ring{{0, 0, 7}, {100, 0, 7}, {100, 100, 7}, {0, 100, 7}}, {}, {}, {}, {}).z_floor, 7.0);
    // A corner that is no number and a setting that is no number throw. Values that are numbers
    // but cannot be used come back as a failed plan, as the next test shows.
    EXPECT_THROW(plan_room(Ring{{0, 0}, {NAN, 0}, {1, 1}}, {}, {}, {}, {}), std::invalid_argument);
    EXPECT_THROW(plan_room(kSquare, {}, {}, {}, {}, {}, OrderedJson{{"floor_thickness", "thick"}}),
                 std::invalid_argument);
}

// A boundary no room can stand on, and room texts that were meant as codes
// but give nothing, each say why (they used to fall back or give "no room"
// without a word).
TEST(RoomPlanDriver, UnusableBoundariesAndTextsSayWhy) {
    struct Bad {
        Ring ring;
        OrderedJson cfg;
        std::string why;
    };
    // Corners that coincide without being neighbours cannot be dropped as repeats, since the
    // outline would then be a different one, so the plan fails and names both. The limit of 10 km
    // is 1,000,000 in centimetres and applies to settings too, with either sign.
    const Bad bad[] = {
        {Ring{{0, 0}, {400, 0}, {0, 0}, {0, 300}}, nullptr,
         "room boundary corners 0 and 2 coincide (the outline runs through itself)"},
        {Ring{{0, 0}, {400, 0}, {400, 300}, {0, 300}, {400, 0}}, nullptr,
         "room boundary corners 1 and 4 coincide (the outline runs through itself)"},
        {Ring{{0, 0}, {200, 0}, {400, 0}}, nullptr, "room boundary encloses no area"},
        {Ring{{0, 0}, {1e300, 0}, {1e300, 300}, {0, 300}}, nullptr,
         "room boundary corner 1 lies out of range (a length is at most 10 km): 1e+300"},
        {kSquare, OrderedJson{{"height_default", 1e308}},
         "room setting height_default 1e+308 cm is out of range (a length is at most 10 km)"},
        {kSquare, OrderedJson{{"pane_max", -1e308}},
         "room setting pane_max -1e+308 cm is out of range (a length is at most 10 km)"},
    };
    for (const Bad& b : bad) {
        const RoomPlan p = plan_room(b.ring, {}, {}, {}, {}, {}, b.cfg);
        EXPECT_FALSE(p.ok) << b.why;
        EXPECT_EQ(p.warnings, std::vector<std::string>{b.why});
        // The summary of a failed plan is built from its warnings, so the same reason reaches both
        // places.
        EXPECT_EQ(describe(p), "room: SKIPPED \u2014 " + b.why);
    }

    struct Text {
        std::string text, warning;
    };
    // There are three ways to fail here: a word that is no plain number (a minus sign or an
    // exponent), a number of 0, and digits so many that the value becomes infinite. In each case
    // the room is still planned, and the warning names the value used instead.
    const Text texts[] = {
        {"CEILING-2900", "CEILING text 'CEILING-2900' not read: a ceiling height is millimetres in digits, such as "
                         "CEILING2500; the ceiling height is 240 cm (height_default (no cabinets))"},
        {"CEILING1e308", "CEILING text 'CEILING1e308' not read: a ceiling height is millimetres in digits, such as "
                         "CEILING2500; the ceiling height is 240 cm (height_default (no cabinets))"},
        {"CEILING0", "CEILING text gives a height of 0; the ceiling height is 240 cm (height_default (no cabinets))"},
        {"CEIL" + std::string(400, '9'), "CEILING text 'CEIL" + std::string(400, '9') +
                                             "': a height of inf cm is out of range (a length is at most 10 km); "
                                             "the ceiling height is 240 cm (height_default (no cabinets))"},
        {"WALL-120", "WALL text 'WALL-120' not read: a wall thickness is millimetres in digits, such as WALL120; "
                     "the wall thickness is 10.0 cm"},
        {"WALL0", "WALL text gives a thickness of 0; the wall thickness is 10.0 cm"},
    };
    for (const Text& t : texts) {
        const RoomPlan p = plan_room(kSquare, {}, {t.text}, {}, {});
        ASSERT_TRUE(p.ok) << t.text;
        EXPECT_EQ(p.warnings, std::vector<std::string>{t.warning}) << t.text;
    }
    // Words that only begin like a code are no codes, and say nothing.
    EXPECT_TRUE(plan_room(kSquare, {}, {"Ceilings", "Wallpaper", "CEILING"}, {}, {}).warnings.empty());

    // An opening box whose text is meant as a code but is none names it.
    const Ring room{{0, 0}, {500, 0}, {500, 300}, {0, 300}};
    const RoomPlan p = plan_room(room,
                                 {box(100, 0, 220, 10, {"WINDOW1e308x1e308"}),
                                  box(300, 0, 400, 10, {"DOOR" + std::string(400, '9')}),
                                  box(200, 290, 260, 300, {"Windowsill"})},
                                 {}, {}, {});
    ASSERT_TRUE(p.ok);
    // The digits with an exponent are not read, 400 nines are read but overflow to infinity, and
    // Windowsill is no code, so it gets the same reason as a box without text.
    EXPECT_EQ(p.skipped,
              (std::vector<Skip>{{0, "WINDOW text 'WINDOW1e308x1e308' not read: sizes are millimetres in digits, "
                                     "such as WINDOW1200x900"},
                                 {1, "DOOR text 'DOOR" + std::string(400, '9') +
                                         "': the height inf cm is out of range (a length is at most 10 km)"},
                                 {2, "no WINDOW / DOOR text"}}));
    EXPECT_TRUE(p.openings.empty());
}

TEST(RoomPlanDriver, RepeatedPointsAreTakenOnce) {
    // The second (100,0) repeats its neighbour, and the last corner lies 1e-7 from the first, so
    // the comparison has to go round the end of the list. Four of the six corners remain.
    const RoomPlan p = plan_room(Ring{{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 1e-7}}, {}, {}, {}, {});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ring.size(), 4u);
    ASSERT_EQ(p.walls.size(), 4u);
    // Repeats have to go before the walls are made, because an edge without length has no
    // direction to scale to 1.
    for (const auto& w : p.walls) EXPECT_TRUE(std::isfinite(w.u[0]) && std::isfinite(w.n[1]));
    for (const auto& q : p.outer) EXPECT_TRUE(std::isfinite(q[0]) && std::isfinite(q[1]));
}

TEST(RoomPlanDriver, WarningLinesInOrder) {
    const Ring room{{0, 0}, {500, 0}, {500, 300}, {0, 300}};
    const RoomPlan p = plan_room(room,
                                 {box(100, 0, 220, 10, {"WINDOW2000x900"}), box(300, 0, 400, 10, {}),
                                  box(200, 290, 260, 300, {"WINDOW100x2000"}), box(40, 0, 90, 10, {"DOOR"})},
                                 {"CEILING2500"}, {}, {});
    ASSERT_TRUE(p.ok);
    // Box 1 is the only one left out, so box 2 becomes opening 1 and box 3 opening 2: positions in
    // openings and positions of boxes are not the same.
    EXPECT_EQ(p.skipped, (std::vector<Skip>{{1, "no WINDOW / DOOR text"}}));
    // Skipped boxes come first, then the notes of the placed openings. The second window is 10
    // high at a sill of 200, and its frame members of 5 above and below use that up, so the sides
    // and the glass have no height.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{
                              "opening box #1 skipped: no WINDOW / DOOR text",
                              "window on wall 0: opening clipped to the ceiling",
                              "window on wall 2: members of 0.05 cm or less left out: Alu_Frame_Left, "
                              "Alu_Frame_Right, Glass",
                          }));
    ASSERT_EQ(p.openings.size(), 3u);
    EXPECT_EQ(p.openings[0].parts.size(), 7u);
    // Just the bottom and top members of the low window are left, while the plan keeps the opening
    // itself.
    EXPECT_EQ(p.openings[1].parts.size(), 2u);
    EXPECT_EQ(p.openings[2].kind, OpeningKind::Door);
    EXPECT_EQ(p.openings[2].parts.size(), 5u);
}

TEST(RoomPlanDriver, BacksplashCutAtTheFloorLevel) {
    // The floor at world z 10: a window 100 above the floor has its sill at
    // world z 110, so the band under it runs from the counter (96) to 110.
    const Ring room{{0, 0, 10}, {400, 0, 10}, {400, 300, 10}, {0, 300, 10}};
    const OrderedJson cfg{{"backsplash", true}};
    const std::vector<BaseBack> backs{{{0, 2}, {200, 2}, 96.0}};
    const RoomPlan p =
        plan_room(room, {box(50, 0, 150, 10, {"WINDOW1000x1000"})}, {}, {{10.0, 96.0}}, backs, {}, cfg);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.z_floor, 10.0);
    ASSERT_EQ(p.openings.size(), 1u);
    // The strips are in world heights and the sill is not, so z_floor has to be added before one
    // is cut by the other: 10 + 100 = 110.
    EXPECT_EQ(p.openings[0].sill, 100.0);  // stays measured from the floor
    ASSERT_EQ(p.backsplash.size(), 3u);
    // The counter at 96 plus the default 60 gives 156. The window reaches up to 210, so no piece
    // is left above it.
    expect_strip(p.backsplash[0], 0, 0, 50, 96, 156);
    expect_strip(p.backsplash[1], 0, 50, 150, 96, 110);
    expect_strip(p.backsplash[2], 0, 150, 200, 96, 156);
    // Off: no strips.
    EXPECT_TRUE(plan_room(room, {}, {}, {}, backs).backsplash.empty());
}

// ---------------------------------------------------------------------------
// Summary

RoomPlan example_plan() {
    // Filled in by hand so that the summary is checked apart from the planner. 247.6 and 412.4 are
    // there to show rounding in both directions.
    RoomPlan p;
    p.ok = true;
    p.wall_t = 10.0;
    p.H = 247.6;
    p.height_source = "tallest cabinet";
    p.z_floor = 0.0;
    Wall w0, w1;
    w0.i = 0;
    w0.a = {0, 0};
    w0.b = {412.4, 0};
    w0.L = 412.4;
    w1.i = 1;
    w1.a = {412.4, 0};
    w1.b = {412.4, 300};
    w1.L = 300;
    p.walls = {w0, w1};
    PlacedOpening o;
    o.kind = OpeningKind::Window;
    o.wall = 0;
    o.t0 = 150;
    o.t1 = 270;
    o.w = 120;
    o.sill = 90;
    o.h = 120;
    p.openings = {o};
    p.backsplash = {Strip{0, 0, 150, 91, 150}};
    p.warnings = {"first box skipped"};
    return p;
}

TEST(RoomDescribe, SixLineExample) {
    EXPECT_EQ(describe(example_plan()),
              "room: 2 wall(s) t=10 H=248 (tallest cabinet) floor z=0.0\n"
              "  wall 0: (0,0)->(412,0) L=412\n"
              "  wall 1: (412,0)->(412,300) L=300\n"
              "  window on wall 0: t[150,270] w=120 sill=90 h=120\n"
              "  splash on wall 0: t[0,150] z[91,150]\n"
              "  WARN: first box skipped");
    // The walls and openings are still in the record, but once ok is false the summary gives just
    // the reasons, joined by "; ".
    RoomPlan failed = example_plan();
    failed.ok = false;
    failed.warnings = {"room boundary has fewer than 3 corners"};
    EXPECT_EQ(describe(failed), "room: SKIPPED \u2014 room boundary has fewer than 3 corners");
    failed.warnings = {"a", "b"};
    EXPECT_EQ(describe(failed), "room: SKIPPED \u2014 a; b");
    // With no reason recorded the line ends right after the dash and its blank.
    failed.warnings.clear();
    EXPECT_EQ(describe(failed), "room: SKIPPED \u2014 ");
}

TEST(RoomDescribe, RoundingForms) {
    RoomPlan p;
    p.ok = true;
    p.height_source = "text";
    struct Case {
        double wall_t, H, z_floor;
        const char* want;
    };
    // Exact halves go to the even neighbour: 250.5 gives 250, 251.5 gives 252 and 0.25 gives 0.2.
    // 0.35 gives 0.3 because the nearest double lies slightly below it. A small negative number
    // keeps its sign, as -0 or -0.0.
    for (const Case& c : {Case{250.5, 251.5, 0.04, "room: 0 wall(s) t=250 H=252 (text) floor z=0.0"},
                          Case{247.6, -0.3, -0.04, "room: 0 wall(s) t=248 H=-0 (text) floor z=-0.0"},
                          Case{0, 0, 0.25, "room: 0 wall(s) t=0 H=0 (text) floor z=0.2"},
                          Case{0, 0, 0.35, "room: 0 wall(s) t=0 H=0 (text) floor z=0.3"}}) {
        p.wall_t = c.wall_t;
        p.H = c.H;
        p.z_floor = c.z_floor;
        EXPECT_EQ(describe(p), c.want);
    }
    // The values of the last case are still set, hence z=0.3. The warning is printed as it is: its
    // second line gets no indent.
    p.warnings = {"two\nlines"};
    EXPECT_EQ(describe(p), "room: 0 wall(s) t=0 H=0 (text) floor z=0.3\n  WARN: two\nlines");
}

// ---------------------------------------------------------------------------
// Matching rules

TEST(RoomMatching, PointsLinesEdgesAndBoxes) {
    // The distance must be strictly below the tolerance, so with a tolerance of 0 a point is not
    // even near itself.
    EXPECT_FALSE(near3({0, 0, 0}, {0, 0, 0}, 0));
    EXPECT_FALSE(near3({0, 0, 0}, {1, 0, 0}, 1));
    EXPECT_TRUE(near3({0, 0, 0}, {0.5, 0.5, 0.5}, 1));
    EXPECT_TRUE(near3({0, 0, 0, 5}, {0, 0, 0, 9}, 1));
    EXPECT_FALSE(near3({0, 0}, {5, 0}, 1));  // x fails before z is read
    // Here x and y agree, so z is read and found missing. In the line before, x already settled
    // the answer and the short points did no harm.
    EXPECT_THROW(near3({0, 0}, {0, 0}, 1), std::out_of_range);

    // Each line is a point and a direction: y = 5 and x = 3 meet at (3,5).
    auto hit = line_intersect({0, 5}, {1, 0}, {3, 0}, {0, 1});
    ASSERT_TRUE(hit);
    expect_xy(*hit, 3, 5);
    hit = line_intersect({5, 0}, {0, 1}, {0, 3}, {1, 0});
    ASSERT_TRUE(hit);
    expect_xy(*hit, 5, 3);
    EXPECT_FALSE(line_intersect({0, 0}, {1, 0}, {0, 5}, {2, 0}));
    // Two copies of one line share all their points, so there is no single crossing and the result
    // is empty, as for parallel lines.
    EXPECT_FALSE(line_intersect({0, 0}, {1, 0}, {0, 0}, {1, 0}));
    // These directions are at right angles but so short that their cross product is 1e-10, which
    // counts as parallel. The directions are not scaled first, so callers should pass unit ones.
    EXPECT_FALSE(line_intersect({0, 0}, {0.00001, 0}, {0, 3}, {0, 0.00001}));
    EXPECT_FALSE(line_intersect({0, 0}, {1, 0}, {0, 5}, {1, 1e-10}));
    // The crossing lies behind the second line's starting point, 5 against its direction. Lines
    // run both ways and are not cut at their points.
    hit = line_intersect({0, 0}, {1, 0}, {3, 5}, {0, 1});
    ASSERT_TRUE(hit);
    expect_xy(*hit, 3, 0);

    EXPECT_EQ(dedupe_edges({{0, 0, 0, 100, 0, 0}, {100, 0, 0, 0, 0, 0}}).size(), 1u);
    EXPECT_EQ(dedupe_edges({{0, 0, 0, 100, 0, 0}, {0.04, 0, 0, 100, 0, 0}}).size(), 1u);
    EXPECT_EQ(dedupe_edges({{0, 0, 0, 100, 0, 0}, {0.05, 0, 0, 100, 0, 0}}).size(), 2u);
    EXPECT_EQ(dedupe_edges({{0, 0, 0, 100, 0, 0}, {0, 0, 1, 100, 0, 1}}).size(), 2u);
    // The edge to 90 and its reverse are one, and the edge to 100 is another although it covers
    // the same line.
    EXPECT_EQ(dedupe_edges({{0, 0, 0, 100, 0, 0}, {0, 0, 0, 90, 0, 0}, {90, 0, 0, 0, 0, 0}}).size(), 2u);

    // The second bottom side starts 0.4 further on, which is within the tolerance, so the box it
    // would give is the one already found.
    auto boxes = find_boxes({{0, 0, 100, 0}, {0.4, 0, 100, 0}, {0, 50, 100, 50}, {0, 0, 0, 50}, {100, 0, 100, 50}});
    EXPECT_EQ(boxes, (std::vector<Box>{{0, 0, 100, 50}}));
    // At 0.5 the lines are separate, and both rectangles are reported.
    boxes = find_boxes({{0, 0, 100, 0}, {0.5, 0, 100, 0}, {0, 50, 100, 50}, {0.5, 50, 100, 50}, {0, 0, 0, 50},
                        {0.5, 0, 0.5, 50}, {100, 0, 100, 50}});
    EXPECT_EQ(boxes, (std::vector<Box>{{0, 0, 100, 50}, {0.5, 0, 100, 50}}));
}

TEST(RoomMatching, WallScoreComparesCountThenTotal) {
    // Two parallel walls 4 apart (a thin partition drawn as a ring); boxes
    // between them touch both.
    const auto walls = walls_from_ring(Ring{{0, 0}, {100, 0}, {100, 4}, {0, 4}}, 10);
    // Equal counts and totals: the earlier wall.
    auto placed = assign_openings(walls, {box(20, 0, 60, 4, {"WINDOW"})}).first;
    // All four corners lie within the default tolerance of both walls, and both sums are 0 + 0 + 4
    // + 4 = 8.
    EXPECT_EQ(placed.at(0).wall, 0);
    // Equal counts (4 each): wall 2 (y = 4) has the smaller total.
    placed = assign_openings(walls, {box(20, 1, 60, 4, {"WINDOW"})}).first;
    // The sums are 1 + 1 + 4 + 4 = 10 for wall 0 and 3 + 3 + 0 + 0 = 6 for wall 2.
    EXPECT_EQ(placed.at(0).wall, 2);
    // A later wall with more corners on its line wins even with a larger total.
    // Wall 0 holds two corners (total 12 + 100), wall 2 three (total 16 + 100).
    const std::vector<Point> skew{{20, 0}, {60, 0}, {20, 4}, {40, 4}, {60, 4}, {30, -50}, {50, -50}};
    // The tolerance of 1.0 matters: with the default one the corners 4 away would count for both
    // walls, the counts would be equal and wall 0 would win by its smaller sum.
    placed = assign_openings(walls, {OpeningBox{skew, {"WINDOW"}}}, nullptr, std::nullopt, 1.0).first;
    EXPECT_EQ(placed.at(0).wall, 2);
}

}  // namespace
