// CTest label: batch_planners
#include "morvel/pure/plans/island.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "util/numeric.h"

namespace is = morvel::island;
using Json = util::OrderedJson;

namespace {

using Seg = is::Segment;

// ---------------------------------------------------------------------------
// Settings and the island frame.

TEST(IslandSettings, DefaultsAndStoredValues) {
    const Json expected = Json::parse(
        R"({"seat_side": "run", "height": 0.0, "carcass_depth": 60.0, "work_overhang": 3.0, "seat_min": 20.0,
            "seat_warn": 25.0, "seat_max": 40.0, "waterfall": true, "min_carcass_h": 30.0})");
    for (const Json& cfg : {Json(nullptr), Json::object()}) {
        for (const auto& [key, value] : expected.items()) EXPECT_EQ(is::cfg_value(cfg, key), value) << key;
    }
    const Json section = Json::parse(R"({"height": 0.0, "waterfall": false, "seat_min": null, "seat_max": 45})");
    EXPECT_EQ(is::cfg_value(section, "height"), Json(0.0));
    EXPECT_EQ(is::cfg_value(section, "waterfall"), Json(false)) << "a stored false is a value";
    EXPECT_EQ(is::cfg_value(section, "seat_min"), Json(20.0)) << "a stored null falls back";
    EXPECT_EQ(is::cfg_value(section, "seat_max"), Json(45)) << "returned as stored";
    EXPECT_EQ(is::cfg_value(section, "min_carcass_h"), Json(30.0));
    EXPECT_THROW(is::cfg_value(section, "no_such_key"), std::out_of_range);
    EXPECT_THROW(is::cfg_value(Json::array({1}), "height"), std::invalid_argument);
}

// The section read once into its settings: numbers from numbers, true/false
// and numeric text, the seat side lower-cased, an empty height none, and a
// value that reads as no number refused naming its setting.
TEST(IslandSettings, TheSectionReadOnceIntoItsSettings) {
    const is::Settings defaults = is::read_settings(nullptr);
    const is::Settings typed{};
    EXPECT_EQ(defaults.seat_side, typed.seat_side);
    EXPECT_EQ(defaults.height, std::nullopt);
    EXPECT_EQ(defaults.carcass_depth, typed.carcass_depth);
    EXPECT_EQ(defaults.work_overhang, typed.work_overhang);
    EXPECT_EQ(defaults.seat_min, typed.seat_min);
    EXPECT_EQ(defaults.seat_warn, typed.seat_warn);
    EXPECT_EQ(defaults.seat_max, typed.seat_max);
    EXPECT_EQ(defaults.waterfall, typed.waterfall);
    EXPECT_EQ(defaults.min_carcass_h, typed.min_carcass_h);

    const is::Settings shop = is::read_settings(
        Json{{"seat_side", "Room"}, {"height", "92"}, {"seat_min", true}, {"waterfall", ""}, {"carcass_depth", 55}});
    EXPECT_EQ(shop.seat_side, "room");
    EXPECT_EQ(shop.height, 92.0);
    EXPECT_EQ(shop.seat_min, 1.0);
    EXPECT_FALSE(shop.waterfall);
    EXPECT_EQ(shop.carcass_depth, 55.0);
    EXPECT_EQ(is::read_settings(Json{{"height", 0}}).height, std::nullopt);
    try {
        is::read_settings(Json{{"work_overhang", "3cm"}});
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "island setting 'work_overhang' is not a number: \"3cm\"");
    }
}

TEST(IslandFrame, TurnsSoThatWidthIsTheLongerSide) {
    const auto f = is::island_frame({100, 50, 0}, std::nullopt, std::nullopt, 60, 200);
    EXPECT_EQ(f.pos, (is::Vec3{160.0, 50.0, 0.0}));
    EXPECT_EQ(f.wdir, (is::Vec3{0.0, 1.0, 0.0}));
    EXPECT_EQ(f.ddir, (is::Vec3{-1.0, -0.0, -0.0}));
    EXPECT_TRUE(std::signbit(f.ddir[1]) && std::signbit(f.ddir[2])) << "the turn negates every component";
    EXPECT_EQ(f.W, 200.0);
    EXPECT_EQ(f.D, 60.0);
    // The footprint is the same rectangle: x 100..160, y 50..250.
    EXPECT_EQ(is::to_world(0, 0, 0, f.pos, f.wdir, f.ddir), (is::Vec3{160, 50, 0}));
    EXPECT_EQ(is::to_world(200, 60, 0, f.pos, f.wdir, f.ddir), (is::Vec3{100, 250, 0}));
    // Still right-handed with z up: a raised point goes up.
    EXPECT_EQ(is::to_world(0, 0, 5, f.pos, f.wdir, f.ddir)[2], 5.0);

    const auto same = is::island_frame({1, 2, 3}, std::nullopt, std::nullopt, 200, 60);
    EXPECT_EQ(same, (is::IslandFrame{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 200, 60}));
    EXPECT_EQ(is::island_frame({0, 0, 0}, std::nullopt, std::nullopt, 50, 50).W, 50.0);
    EXPECT_EQ(is::island_frame({0, 0, 0}, std::nullopt, std::nullopt, 50, 50 + 1e-10).wdir, (is::Vec3{1, 0, 0}));
    EXPECT_EQ(is::island_frame({0, 0, 0}, std::nullopt, std::nullopt, 50, 50 + 1e-6).wdir, (is::Vec3{0, 1, 0}));
}

TEST(IslandFrame, LocalAndWorldAreInverse) {
    const is::Vec3 pos = {10, 20, 5}, w = {0.6, 0.8, 0}, d = {-0.8, 0.6, 0};
    const is::Vec3 p = is::to_world(30, 7, 0, pos, w, d);
    const is::Vec2 back = is::to_local(p, pos, w, d);
    EXPECT_NEAR(back[0], 30, 1e-12);
    EXPECT_NEAR(back[1], 7, 1e-12);
    EXPECT_EQ(is::to_local(is::Vec2{p[0], p[1]}, pos, w, d), is::to_local(is::Vec3{p[0], p[1], pos[2]}, pos, w, d));
}

// ---------------------------------------------------------------------------
// The carcass box.

TEST(IslandBox, FindsTheClosedRectangleWithSlack) {
    // A 120 x 60 box drawn in no particular order and direction, corners
    // missing each other by up to 0.3.
    const std::vector<Seg> box = {
        {130.2, 10.3, 129.9, 70.0},  // high-x side, drawn downwards
        {10, 70, 130, 70},           // high-y
        {130, 10, 10, 10},           // low-y, drawn leftwards
        {10.3, 69.8, 10.0, 10.2},    // low-x
    };
    const auto b = is::find_box(box, 200, 100);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (is::CarcassBox{{10, 10, 130, 70}, {2, 1, 3, 0}}));

    // A side 0.3 short still closes the box; 0.5 short does not.
    auto shortened = box;
    shortened[3] = {10.1, 69.7, 10.0, 10.0};
    EXPECT_TRUE(is::find_box(shortened, 200, 100));
    shortened[3] = {10.1, 69.5, 10.0, 10.0};
    EXPECT_FALSE(is::find_box(shortened, 200, 100));

    // A line rising 0.3 over its run is horizontal; 0.5 is not.
    auto sloped = box;
    sloped[2] = {10, 10, 130, 10.3};
    EXPECT_TRUE(is::find_box(sloped, 200, 100));
    sloped[2] = {10, 10, 130, 10.5};
    EXPECT_FALSE(is::find_box(sloped, 200, 100));

    // The high-y line 0.3 shorter: accepted, the low-y line's ends are kept.
    auto narrower = box;
    narrower[1] = {10.3, 70, 130, 70};
    EXPECT_EQ(is::find_box(narrower, 200, 100)->box[0], 10.0);

    // Three sides, and no lines at all.
    EXPECT_FALSE(is::find_box({box[0], box[1], box[2]}, 200, 100));
    EXPECT_FALSE(is::find_box({}, 200, 100));
}

TEST(IslandBox, MayStandOutByTheInsideToleranceAndKeepsIndices) {
    auto drawn = [](double x0) {
        return std::vector<Seg>{
            {1, 2, 3},                    // too few values: passed over
            {x0, 10, 100, 10},            // low-y
            {x0, 50, 100, 50},            // high-y
            {1, 2, 3, 4, 5},              // too many values
            {x0, 10, x0, 50},             // low-x
            {100, 10, 100, 50},           // high-x
        };
    };
    const auto kept = is::find_box(drawn(-0.8), 200, 100);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (is::CarcassBox{{0.0, 10, 100, 50}, {1, 2, 4, 5}}));
    EXPECT_FALSE(is::find_box(drawn(-1.2), 200, 100));

    // Two boxes: the larger wins, even when it comes second; equal areas keep the first.
    std::vector<Seg> two = {{0, 0, 20, 0}, {0, 20, 20, 20}, {0, 0, 0, 20}, {20, 0, 20, 20},
                            {30, 0, 80, 0}, {30, 30, 80, 30}, {30, 0, 30, 30}, {80, 0, 80, 30}};
    EXPECT_EQ(is::find_box(two, 200, 100)->used, (std::array<int, 4>{4, 5, 6, 7}));
    two.resize(4);
    for (const Seg& s : std::vector<Seg>{{50, 0, 70, 0}, {50, 20, 70, 20}, {50, 0, 50, 20}, {70, 0, 70, 20}})
        two.push_back(s);
    EXPECT_EQ(is::find_box(two, 200, 100)->used, (std::array<int, 4>{0, 1, 2, 3}));
}

// The boxes drawn beside the built one: a box back to back with it, sharing
// its edge line or with one of its own, is another; a box drawn inside the
// built one, and the built one itself, are none; a box inside another is
// told with it, once.
TEST(IslandBox, OtherBoxesAreTheClosedBoxesBesideTheBuiltOne) {
    const std::vector<Seg> built = {{10, 60, 250, 60}, {10, 120, 250, 120}, {10, 60, 10, 120}, {250, 60, 250, 120}};
    auto with = [&](const std::vector<Seg>& more) {
        auto all = built;
        all.insert(all.end(), more.begin(), more.end());
        const auto b = is::find_box(all, 260, 120);
        return b ? is::other_boxes(all, 260, 120, *b) : std::vector<is::CarcassBox>{};
    };
    struct Case {
        const char* what;
        std::vector<Seg> more;
        std::vector<std::array<double, 4>> others;  // x0, y0, x1, y1
    };
    const std::vector<Case> cases = {
        {"the built box alone", {}, {}},
        {"back to back, sharing its edge line", {{10, 20, 250, 20}, {10, 20, 10, 60}, {250, 20, 250, 60}}, {{10, 20, 250, 60}}},
        {"back to back, with an edge of its own",
         {{10, 20, 250, 20}, {10, 60, 250, 60}, {10, 20, 10, 60}, {250, 20, 250, 60}},
         {{10, 20, 250, 60}}},
        {"inside the built box", {{50, 70, 90, 70}, {50, 110, 90, 110}, {50, 70, 50, 110}, {90, 70, 90, 110}}, {}},
        {"a box inside another beside it",
         {{10, 0, 250, 0}, {10, 50, 250, 50}, {10, 0, 10, 50}, {250, 0, 250, 50},
          {20, 10, 40, 10}, {20, 30, 40, 30}, {20, 10, 20, 30}, {40, 10, 40, 30}},
         {{10, 0, 250, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = with(c.more);
        ASSERT_EQ(got.size(), c.others.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].box, c.others[i]);
    }
}

TEST(IslandBox, PartitionsAcrossTheDepth) {
    const util::Box box = {0, 0, 100, 60};
    auto with = [](Seg s) { return std::vector<Seg>{s}; };
    EXPECT_TRUE(is::box_has_partitions(with({50, 10, 50, 46}), box)) << "36 of 60 is 60 %";
    EXPECT_FALSE(is::box_has_partitions(with({50, 10, 50, 45}), box));
    EXPECT_TRUE(is::box_has_partitions(with({50, 10, 50, 45}), box, {}, is::BOX_TOL, 0.5));
    // Near the box's own side: 0.3 in never counts, 0.5 in does.
    EXPECT_FALSE(is::box_has_partitions(with({0.3, 0, 0.3, 60}), box));
    EXPECT_TRUE(is::box_has_partitions(with({0.5, 0, 0.5, 60}), box));
    // Midpoint beyond the high-y edge: 0.3 still counts, 0.5 not.
    EXPECT_TRUE(is::box_has_partitions(with({50, 24.6, 50, 96}), box));
    EXPECT_FALSE(is::box_has_partitions(with({50, 25, 50, 96}), box));
    // Along the width never; a used or malformed line never; no box, no lines.
    EXPECT_FALSE(is::box_has_partitions(with({10, 30, 90, 30}), box));
    EXPECT_FALSE(is::box_has_partitions({{50, 0, 50, 60}}, box, {0}));
    EXPECT_FALSE(is::box_has_partitions({{50, 0, 50}}, box));
    EXPECT_FALSE(is::box_has_partitions(with({50, 0, 50, 60}), std::nullopt));
    EXPECT_FALSE(is::box_has_partitions({}, box));
}

// ---------------------------------------------------------------------------
// Edge contacts.

const is::IslandFrame kStone = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 200, 100};

is::Neighbor rect(double x0, double y0, double x1, double y1) {
    return {std::vector<std::vector<double>>{{x0, y0}, {x1, y0, 0}, {x1, y1}, {x0, y1, 0}}, 0.0, 90.0};
}

TEST(IslandContacts, WallsAndCabinets) {
    EXPECT_EQ(is::edge_contacts(kStone), is::EdgeContacts{});

    // A wall covering exactly 30 % of the front edge counts; a little less not.
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{140, 0}, {200, 0}}}}).front, "wall");
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{140.1, 0}, {200, 0}}}}).front, std::nullopt);
    // An edge exactly tol from the wall line still qualifies.
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{-50, -2.0}, {300, -2.0}}}}).front, "wall");
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{-50, -2.01}, {300, -2.01}}}}).front, std::nullopt);
    // On the line but ending before the edge begins; a wall of no length.
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{-100, 0}, {-10, 0}}}}).front, std::nullopt);
    EXPECT_EQ(is::edge_contacts(kStone, {}, {{{{50, 0}, {50, 0}}}}).front, std::nullopt);

    // A cabinet covering exactly 30 % of the back edge; the run past the stone's end adds nothing.
    EXPECT_EQ(is::edge_contacts(kStone, {rect(140, 100, 260, 160)}).back, "cabinet");
    EXPECT_EQ(is::edge_contacts(kStone, {rect(141, 100, 400, 160)}).back, std::nullopt);
    // Reaching into the stone by more than tol, or past the line by no more than tol: no contact.
    EXPECT_EQ(is::edge_contacts(kStone, {rect(0, -60, 200, 2.5)}).front, std::nullopt);
    EXPECT_EQ(is::edge_contacts(kStone, {rect(0, -2, 200, 0)}).front, std::nullopt);
    EXPECT_EQ(is::edge_contacts(kStone, {rect(0, -60, 200, 1)}).front, "cabinet");
    // A peninsula: a run against the left end.
    EXPECT_EQ(is::edge_contacts(kStone, {rect(-60, 0, 0, 100)}).left, "cabinet");
    EXPECT_EQ(is::edge_contacts(kStone, {rect(200, 0, 260, 100)}).right, "cabinet");

    // The wall wins over a cabinet on the same edge.
    EXPECT_EQ(is::edge_contacts(kStone, {rect(0, -60, 200, 0)}, {{{{0, 0}, {200, 0}}}}).front, "wall");

    // A record without corners is passed over; an empty corner list is an error.
    EXPECT_EQ(is::edge_contacts(kStone, {is::Neighbor{}, rect(0, -60, 200, 0)}).front, "cabinet");
    EXPECT_THROW(is::edge_contacts(kStone, {is::Neighbor{std::vector<std::vector<double>>{}}}), std::invalid_argument);
    EXPECT_THROW(is::edge_contacts(kStone, {is::Neighbor{std::vector<std::vector<double>>{{1.0}}}}),
                 std::invalid_argument);
}

TEST(IslandContacts, RunEdgeAndOther) {
    EXPECT_EQ(is::run_edge(100, std::nullopt), "front");
    EXPECT_EQ(is::run_edge(100, is::Vec2{0, 49.999}), "front");
    EXPECT_EQ(is::run_edge(100, is::Vec2{0, 50}), "back");
    EXPECT_EQ(is::_other("front"), "back");
    for (const char* e : {"back", "left", "right", "elsewhere"}) EXPECT_EQ(is::_other(e), "front");
    EXPECT_EQ(is::detail::_edge_line(kStone, "elsewhere"), is::detail::_edge_line(kStone, "right"));
    EXPECT_TRUE(is::detail::_near({1, 1}, {1.4, 0.6}, 0.4));
    EXPECT_FALSE(is::detail::_near({1, 1}, {1.5, 1}, 0.4));
}

// ---------------------------------------------------------------------------
// The plan.

TEST(IslandPlan, AllDefaults) {
    const is::IslandPlan p = is::plan(200, 100, std::nullopt, {});
    ASSERT_TRUE(p.frame_ok());
    EXPECT_TRUE(p.warnings.empty());
    const is::IslandLayout want{
        true,  200,   100,  81.5,  77.5, 77.5, 81.5, 4.0, 0.0, "front", "front", "back", {37, 3}, 3,
        {4, 37, 196, 97}, 192, 60, {true, true}, {true, true, false, false}, {100, 67}};
    EXPECT_EQ(*p.layout, want);
}

TEST(IslandPlan, ShallowStoneCentresTheCarcass) {
    const is::IslandPlan p = is::plan(200, 70, std::nullopt, {});
    const auto& l = p.built();
    EXPECT_EQ(p.warnings, std::vector<std::string>{
                              "stone only 70 cm deep: 7 cm left past a 60 cm carcass is no seating — carcass centred"});
    EXPECT_EQ(l.carcass, (util::Box{4, 5, 196, 65}));
    EXPECT_EQ(l.seat_edge, std::nullopt);
    EXPECT_EQ(l.front_edge, "front");
    EXPECT_EQ(l.stools, 0);
}

TEST(IslandPlan, HeightIsRaisedToTheLeastCarcass) {
    const is::IslandPlan p = is::plan(200, 100, std::nullopt, {}, {.island_height = 40.0, .toekick = 10.0});
    EXPECT_EQ(p.warnings.front(), "island height 40 cm leaves a 26 cm carcass; raised to 30 cm");
    EXPECT_EQ(p.built().carcass_h, 30.0);
    EXPECT_EQ(p.built().island_h, 44.0);
    // Exactly the least height raises nothing; a height of 0 or less is ignored.
    EXPECT_TRUE(is::plan(200, 100, std::nullopt, {}, {.island_height = 44.0, .toekick = 10.0}).warnings.empty());
    EXPECT_EQ(is::plan(200, 100, std::nullopt, {}, {.island_height = -5.0}).built().island_h, 81.5);
    const is::Settings high = is::read_settings(Json{{"height", 92}});
    EXPECT_EQ(is::plan(200, 100, std::nullopt, {}, {.settings = high}).built().island_h, 92.0);
    EXPECT_EQ(is::plan(200, 100, std::nullopt, {}, {.settings = high, .island_height = 95.0}).built().island_h,
              95.0);
}

TEST(IslandPlan, SkippedIslands) {
    // Too short for its two waterfall panels.
    const is::IslandPlan narrow = is::plan(17, 10, std::nullopt, {});
    EXPECT_FALSE(narrow.frame_ok());
    ASSERT_FALSE(narrow.warnings.empty());
    EXPECT_EQ(narrow.warnings.back(), "carcass narrower than 10 cm — island skipped");

    // A stone shallower than the least carcass depth would get a carcass
    // standing out past both long edges: it is skipped instead.
    const is::IslandPlan shallow = is::plan(200, 8, std::nullopt, {});
    EXPECT_FALSE(shallow.frame_ok());
    EXPECT_EQ(shallow.warnings, std::vector<std::string>{"stone shallower than 10 cm — island skipped"});
    // Exactly 10 deep still builds, inside the stone.
    const auto& ten = is::plan(200, 10, std::nullopt, {}).built();
    EXPECT_EQ(ten.carcass[1], 0.0);
    EXPECT_EQ(ten.carcass[3], 10.0);
    // A drawn box decides its own depth.
    EXPECT_TRUE(is::plan(200, 8, util::Box{4, 1, 196, 7}, {}).frame_ok());

    // The skipped state has no carcass: the carcass operations refuse it.
    EXPECT_THROW(is::carcass_frame(shallow, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), std::invalid_argument);
    EXPECT_THROW(is::carcass_to_island(shallow, 0, 0), std::invalid_argument);
    EXPECT_THROW(is::island_to_carcass(shallow, 0, 0), std::invalid_argument);
    EXPECT_THROW(is::rect_to_carcass(shallow, 0, 0, 1, 1), std::invalid_argument);
    EXPECT_THROW(shallow.built(), std::invalid_argument);
}

// A length no kitchen has (a slip, a broken file, a sketch moved far away)
// is the island's reason not to be planned: nothing is cast or summed from
// it (a 1e308 stone used to give "stools -2147483648").
TEST(IslandPlan, LengthsOutOfRangeSkipTheIslandWithTheirReason) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double W, D;
        is::PlanOptions opt;
        std::optional<util::Box> box;
        std::string reason;
    };
    const Case cases[] = {
        {"long stone", 1e308, 100, {}, std::nullopt, "stone length 1e+308 cm is out of range"},
        {"deep stone", 200, -1e308, {}, std::nullopt, "stone depth -1e+308 cm is out of range"},
        {"counter", 200, 100, {.counter_t = -1e308}, std::nullopt, "counter thickness -1e+308 cm is out of range"},
        {"run height", 200, 100, {.ui_height = inf}, std::nullopt, "run height inf cm is out of range"},
        {"written height", 200, 100, {.island_height = std::nan("")}, std::nullopt, "island height nan cm"},
        {"toe-kick", 200, 100, {.toekick = 1e300}, std::nullopt, "toe-kick height 1e+300 cm"},
        {"box", 200, 100, {}, util::Box{4, 1, 1e308, 60}, "carcass box corner 1e+308 cm"},
        {"centre", 200, 100, {.centroid_local = is::Vec2{0, -inf}}, std::nullopt, "layout centre -inf cm"},
        {"setting", 200, 100, {.settings = is::read_settings(Json{{"seat_max", 1e308}})}, std::nullopt,
         "island setting seat_max 1e+308 cm"},
        {"text setting", 200, 100, {.settings = is::read_settings(Json{{"height", "1e999"}})}, std::nullopt,
         "island setting height inf cm"},
    };
    for (const Case& c : cases) {
        const is::IslandPlan p = is::plan(c.W, c.D, c.box, {}, c.opt);
        EXPECT_FALSE(p.frame_ok()) << c.what;
        ASSERT_EQ(p.warnings.size(), 1u) << c.what;
        EXPECT_EQ(p.warnings[0].find(c.reason), 0u) << c.what << ": " << p.warnings[0];
        EXPECT_NE(p.warnings[0].find("(a length is at most 10 km) — island skipped"), std::string::npos)
            << p.warnings[0];
    }
    // The range's own ends still plan.
    EXPECT_TRUE(is::plan(util::MAX_LENGTH_CM, 100, std::nullopt, {}).frame_ok());
}

TEST(IslandPlan, SeatingFollowsTheFreeEdges) {
    // "RUN" is "run"; "room" seats away from the run.
    EXPECT_EQ(is::plan(200, 100, std::nullopt, {}, {.settings = is::read_settings(Json{{"seat_side", "RUN"}})})
                  .built()
                  .seat_edge,
              "front");
    const auto& room =
        is::plan(200, 100, std::nullopt, {}, {.settings = is::read_settings(Json{{"seat_side", "room"}})}).built();
    EXPECT_EQ(room.seat_edge, "back");
    EXPECT_EQ(room.carcass, (util::Box{4, 3, 196, 63}));

    // The preferred edge blocked: the seat moves; both blocked: no seat, the carcass against the front.
    const auto& moved = is::plan(200, 100, std::nullopt, {.front = "wall"}).built();
    EXPECT_EQ(moved.seat_edge, "back");
    EXPECT_EQ(moved.carcass[1], 0.0);
    const auto& none = is::plan(200, 100, std::nullopt, {.front = "cabinet", .back = "wall"}).built();
    EXPECT_EQ(none.seat_edge, std::nullopt);
    EXPECT_EQ(none.carcass[1], 0.0);
    EXPECT_EQ(none.stools, 0);

    // Forcing the working face onto the edge the seat moved to drops the seat.
    const is::IslandPlan forced_plan = is::plan(200, 100, std::nullopt, {.front = "wall"}, {.front_override = "back"});
    EXPECT_TRUE(forced_plan.warnings.empty());
    const auto& forced = forced_plan.built();
    EXPECT_EQ(forced.front_edge, "back");
    EXPECT_EQ(forced.seat_edge, std::nullopt);
    EXPECT_EQ(forced.stools, 0);
}

TEST(IslandPlan, EndsWaterfallsAndCovers) {
    // A peninsula end gets no waterfall and no cover; the free end keeps its panel.
    const auto& pen = is::plan(200, 100, std::nullopt, {.left = "wall"}).built();
    EXPECT_EQ(pen.waterfall, (is::Waterfall{false, true}));
    EXPECT_EQ(pen.carcass[0], 0.0);
    EXPECT_FALSE(pen.cover.left);
    // Without waterfalls every free end shows a cover.
    const auto& plain =
        is::plan(200, 100, std::nullopt, {}, {.settings = is::read_settings(Json{{"waterfall", false}})}).built();
    EXPECT_EQ(plain.cover, (is::Cover{true, true, true, true}));
    // An empty text is false too, as a stored switch reads.
    const auto& blank =
        is::plan(200, 100, std::nullopt, {}, {.settings = is::read_settings(Json{{"waterfall", ""}})}).built();
    EXPECT_EQ(blank.waterfall, (is::Waterfall{false, false}));

    // A drawn box reaching into the left panel is moved off it; within 1e-6 it stays.
    const is::IslandPlan moved = is::plan(200, 100, util::Box{1, 30, 196, 90}, {});
    EXPECT_EQ(moved.warnings.front(), "carcass box moved off the left waterfall (3.0 cm)");
    EXPECT_EQ(moved.built().carcass[0], 4.0);
    EXPECT_EQ(is::plan(200, 100, util::Box{4 - 0.0000005, 30, 196, 90}, {}).built().carcass[0], 4 - 0.0000005);

    // A carcass stopping exactly CONTACT_TOL short of a panel shows no end; a little more does.
    EXPECT_FALSE(is::plan(200, 100, util::Box{6, 30, 196, 90}, {}).built().cover.left);
    EXPECT_TRUE(is::plan(200, 100, util::Box{6.01, 30, 196, 90}, {}).built().cover.left);

    // A front gap of exactly seat_min seats; a box with codes is a cabinet without a front cover.
    const auto& box = is::plan(200, 100, util::Box{4, 20, 196, 97}, {}, {.has_codes = true}).built();
    EXPECT_EQ(box.seat_edge, "front");
    EXPECT_FALSE(box.hollow);
    EXPECT_FALSE(box.cover.front);
    EXPECT_EQ(box.stools, 3);
    // Seating overhangs of exactly seat_warn and seat_max raise nothing; beyond them they do.
    EXPECT_TRUE(is::plan(200, 100, util::Box{4, 25, 196, 97}, {}).warnings.empty());
    EXPECT_TRUE(is::plan(200, 100, util::Box{4, 40, 196, 97}, {}).warnings.empty());
    EXPECT_EQ(is::plan(200, 100, util::Box{4, 41, 196, 97}, {}).warnings,
              std::vector<std::string>{"seating overhang 41 cm needs support brackets (> 40 cm)"});
    EXPECT_EQ(is::plan(200, 100, util::Box{4, 24.5, 196, 97}, {}).warnings,
              std::vector<std::string>{"seating overhang 24 cm is tight (< 25 cm)"});
}

// ---------------------------------------------------------------------------
// The carcass frame, point tests and the summary line.

is::IslandPlan with_carcass(util::Box c, std::string front_edge) {
    is::IslandPlan p = is::plan(240, 100, std::nullopt, {});
    p.layout->carcass = c;
    p.layout->front_edge = std::move(front_edge);
    return p;
}

TEST(IslandCarcass, FrameAndConversions) {
    const is::Vec3 pos = {100, 50, 0}, w = {1, 0, 0}, d = {0, 1, 0};
    EXPECT_EQ(is::carcass_frame(with_carcass({10, 3, 230, 63}, "front"), pos, w, d),
              (is::CarcassFrame{{110, 53, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(is::carcass_frame(with_carcass({10, 3, 230, 63}, "back"), pos, w, d),
              (is::CarcassFrame{{330, 113, 0}, {-1, 0, 0}, {0, -1, 0}}));
    EXPECT_EQ(is::carcass_frame(with_carcass({10, 3, 230, 63}, "FRONT"), pos, w, d).wdir, (is::Vec3{-1, 0, 0}));

    const is::IslandPlan p = is::plan(200, 100, std::nullopt, {});
    EXPECT_EQ(is::carcass_frame(p, {0, 0, 0}, w, d), (is::CarcassFrame{{196, 97, 0}, {-1, 0, 0}, {0, -1, 0}}));
    EXPECT_EQ(is::island_to_carcass(p, 4, 37), (is::Vec2{192, 60}));
    EXPECT_EQ(is::rect_to_carcass(p, 60, 40, 100, 90), (util::Box{96, 7, 136, 57}));
    EXPECT_EQ(is::rect_to_carcass(p, 100, 90, 60, 40), (util::Box{96, 7, 136, 57}));
    EXPECT_EQ(is::rect_to_carcass(p, 4, 37, 196, 97), (util::Box{0, 0, 192, 60}));
    for (const auto& plan : {p, with_carcass({10, 3, 230, 63}, "front")}) {
        const is::Vec2 c = is::island_to_carcass(plan, 57.5, 41.25);
        EXPECT_EQ(is::carcass_to_island(plan, c[0], c[1]), (is::Vec2{57.5, 41.25}));
    }
    EXPECT_EQ(is::carcass_to_island(p, 0, 0), (is::Vec2{196, 97}));

    EXPECT_FALSE(is::point_in_stone(0, 10, 240, 100));
    EXPECT_TRUE(is::point_in_stone(0.001, 10, 240, 100));
    EXPECT_TRUE(is::point_in_stone(-0.4, 10, 240, 100, 0.5));
    EXPECT_FALSE(is::point_in_box(5, 5, std::nullopt, 100));
    EXPECT_TRUE(is::point_in_box(5, 5, util::Box{0, 0, 10, 10}));
    EXPECT_FALSE(is::point_in_box(5, 5, util::Box{10, 0, 0, 10}));
    EXPECT_TRUE(is::point_in_box(5, 5, util::Box{10, 0, 0, 10}, 6));
}

TEST(IslandDescribe, LineByteForByte) {
    EXPECT_EQ(is::describe(is::plan(200, 100, std::nullopt, {})),
              "island: HOLLOW carcass x[4.0,196.0] y[37.0,97.0] h=77.5 (island 81.5, tk 0.0) front=back seat=front "
              "(run side=front) overhang f/b=37.0/3.0 stools=3 waterfall=['left', 'right'] covers=['front', 'back']");
    EXPECT_EQ(is::describe(is::plan(17, 100, std::nullopt, {}), "Island 2"),
              "Island 2: SKIPPED — carcass narrower than 10 cm — island skipped");
    EXPECT_EQ(is::describe(is::IslandPlan::skipped({})), "island: SKIPPED — ");

    is::IslandPlan bare = is::plan(200, 100, std::nullopt, {});
    bare.layout->seat_edge.reset();
    bare.layout->waterfall = {false, false};
    bare.layout->cover = {false, false, false, false};
    bare.layout->carcass = {-0.04, 0, 3.25, 5};
    bare.warnings = {"first", "second"};
    EXPECT_EQ(is::describe(bare),
              "island: HOLLOW carcass x[-0.0,3.2] y[0.0,5.0] h=77.5 (island 81.5, tk 0.0) front=back seat=None "
              "(run side=front) overhang f/b=37.0/3.0 stools=3 waterfall=none covers=none  WARN: first; second");
}

}  // namespace
