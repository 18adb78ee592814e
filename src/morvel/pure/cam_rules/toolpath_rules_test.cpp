// CTest label: cam_rules
#include "morvel/pure/cam_rules/toolpath_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/json.h"
#include "util/pyvalue.h"
#include "util/random.h"

namespace morvel::toolpath_rules {
namespace {

using util::OrderedJson;
using Rects = std::vector<std::optional<Box>>;
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so the tests pass it in as input but do not name it as a wanted value:
// EXPECT_EQ on two NaNs fails.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills the list of one edge and leaves the other three empty. Tests that need a second shared
// edge set that member on the returned object.
SharedSpans spans_on(std::string_view edge, std::vector<Span> list) {
    SharedSpans s;
    s.at(edge) = std::move(list);
    return s;
}

// The record of a tab that was placed on an edge named by letter. The polygon tests build theirs
// by hand, because there EdgeId holds an edge index instead of a name. Tabs that lie on no edge
// carry nullopt for both edge and segment and cannot be made here.
TabRemoval rec(Point p, std::string edge, Segment seg, bool is_short = false) {
    return {p, EdgeId{std::move(edge)}, seg, is_short};
}

// Chains equal point by point within tol (for results that go through a
// division, where the worked examples round their last bit).
void expect_chain_near(const Chain& got, const Chain& want, double tol, const std::string& name) {
    // The size check has to come first, since the loop indexes got by the length of want. ASSERT
    // returns from this helper only; the calling test goes on to its next row.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i][0], want[i][0], tol) << name << " point " << i;
        EXPECT_NEAR(got[i][1], want[i][1], tol) << name << " point " << i;
    }
}

// ---------------------------------------------------------------------------
// Constants and edge tables

TEST(ToolpathTables, WalkTheRectangleCounterClockwise) {
    EXPECT_EQ(POLY_MIN_EDGE_CM, 12.0);
    // With an offset of 5 and a clearance of 2 this is 2 x 5 + 2 = 12. The polygon layout must
    // switch to two tabs per edge at the same length as the rectangle layout, or the random
    // comparison near the end of the file, which draws sides from 12 up, would find different
    // tabs.
    EXPECT_EQ(POLY_MIN_EDGE_CM, 2 * TAB_CORNER_OFFSET_CM + TAB_CORNER_MIN_CLEAR_CM);
    // Walking (x0, y0) along the edges in order, each for its own length,
    // visits the corners and comes home.
    const double x0 = 3, y0 = 2, x1 = 63, y1 = 42;
    Point p{x0, y0};
    std::vector<Point> seen;
    for (const auto e : detail::EDGE_ORDER) {
        const auto& d = detail::edge_dir(e);
        // "S" and "N" run along x and so take the width, 60; "E" and "W" take the height, 40.
        const double len = e == "S" || e == "N" ? x1 - x0 : y1 - y0;
        // The direction is a unit step, so the walk goes (3, 2), (63, 2), (63, 42), (3, 42) and
        // back to (3, 2). Whole numbers of this size add exactly in doubles, which is why the
        // points can be compared with EXPECT_EQ.
        p = {p[0] + d.dx * len, p[1] + d.dy * len};
        seen.push_back(p);
        const auto [start, end] = _edge_endpoints(e, x0, y0, x1, y1);
        EXPECT_EQ(end, p) << e;
    }
    EXPECT_EQ(seen, (std::vector<Point>{{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}));
    // The edge leaving one corner arrives at the next, round to "SW" again.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(detail::CORNER_EDGES[i].leaving, detail::CORNER_EDGES[(i + 1) % 4].arriving);
    // Edges and corners are looked up under separate sets of names: a corner name is refused where
    // an edge is wanted and the other way round, with a throw and not a default entry.
    EXPECT_THROW(detail::edge_dir("X"), std::out_of_range);
    EXPECT_THROW(detail::corner_edges("S"), std::out_of_range);
    EXPECT_THROW(_edge_endpoints("SW", 0, 0, 1, 1), std::out_of_range);
    EXPECT_THROW(_corner_triple("S", 0, 0, 1, 1, 1), std::out_of_range);
}

// ---------------------------------------------------------------------------
// Bore classes and drill routing

TEST(ToolpathBores, RoundMmTiesGoToTheEvenHundredth) {
    // Rounding is to 0.01 cm. 0.125 is an exact tie and goes down to the even 0.12, 0.135 goes up
    // to 0.14. The double written 0.025 lies a hair above the tie, so rounding its exact decimal
    // value would give 0.03; this row wants 0.02 and so fixes how ties are judged.
    const std::vector<std::pair<double, double>> rows = {
        {3.5, 3.5}, {0.25, 0.25}, {0.3499, 0.35}, {1.999, 2.0}, {0.135, 0.14}, {0.125, 0.12}, {0.025, 0.02}};
    for (const auto& [in, want] : rows) EXPECT_EQ(round_mm(in), want) << in;
    EXPECT_EQ(round_mm("3.5"), 3.5);
    // The text form ignores blanks around the number and then rounds as the numeric form does.
    EXPECT_EQ(round_mm(" 0.125 "), 0.12);
    for (const char* bad : {"abc", "", "inf", "nan"}) EXPECT_THROW(round_mm(std::string_view(bad)), std::invalid_argument) << bad;
    // Infinity and NaN are refused as numbers just as the words "inf" and "nan" are refused as
    // text, so no rounded diameter can be one of them.
    EXPECT_THROW(round_mm(kInf), std::invalid_argument);
    EXPECT_THROW(round_mm(kNaN), std::invalid_argument);

    // Both limits belong to the range: 0.15 and 4.0 pass, 0.149 and 4.01 do not. NaN is out of
    // range too.
    for (double d : {0.15, 4.0, 1.0}) EXPECT_TRUE(hole_dia_in_range(d)) << d;
    for (double d : {0.149, 4.01, kNaN}) EXPECT_FALSE(hole_dia_in_range(d)) << d;
    // Values are rounded, filtered by range and made unique: 0.5 and 0.5004 become one 0.5, while
    // 5.0 is too wide and 0.1 too narrow. The next row shows that the result is ascending whatever
    // the input order, and that a NaN is dropped here where round_mm alone would throw.
    EXPECT_EQ(geometric_hole_dias({0.5, 0.5004, 5.0, 0.1}), (std::vector<double>{0.5}));
    EXPECT_EQ(geometric_hole_dias({3.5, 0.25, 3.5004, kNaN}), (std::vector<double>{0.25, 3.5}));
}

TEST(ToolpathBores, TaggedRecordsAreClassedAndBadOnesPassedOver) {
    // A null in place of the list means no records. That differs from an object or a number in its
    // place, which the end of this test expects to throw.
    EXPECT_EQ(classify_tagged_features(OrderedJson()), BoreClasses{});
    EXPECT_EQ(classify_tagged_features(OrderedJson::array()), BoreClasses{});
    const auto feats = OrderedJson::parse(R"([
        {"type": "hinge_cup", "dia": 3.5}, {"type": "hinge_cup", "dia": 3.5004},
        {"type": "hinge_pilot", "dia": 0.25},
        {"type": "shelf_pin", "dia": "abc"}, {"type": "shelf_pin", "dia": 0.5},
        {"type": "line_bore", "dia": "0.5"}, {"type": "hinge_plate", "dia": 0.8},
        {"type": "hinge_cup", "dia": 0}, {"dia": 0.7}, {"type": "gola", "dia": 1.0},
        {"type": "hinge_cup", "dia": -3.5}, {"type": "shelf_pin", "dia": -0.3},
        {"type": "shelf_pin", "dia": true}, {"type": "shelf_pin", "dia": ""}, {"type": "shelf_pin"},
        {"type": 7, "dia": 0.6}, "not a record", [1, 2], null,
        {"type": "line_bore", "dia": 0.3}])");
    // Cups, pilots, then the rest, each ascending and without repeats. 3.5 and 3.5004 meet at 3.5;
    // the text "0.5" of a line bore meets the shelf pin's 0.5; 0.3 comes last in the input and
    // first in its list. The 0.7 without a type, the "gola" and the record whose type is 7 have
    // readable diameters and are still left out, because their kind gives no class.
    const BoreClasses want{{3.5}, {0.25}, {0.3, 0.5, 0.8}};
    EXPECT_EQ(classify_tagged_features(feats), want);
    // A bad record inside the list is skipped, but a list that is no list is the caller's mistake
    // and throws, even when the object given would be a valid record by itself.
    EXPECT_THROW(classify_tagged_features(OrderedJson::parse(R"({"type": "hinge_cup"})")), std::invalid_argument);
    EXPECT_THROW(classify_tagged_features(OrderedJson(3)), std::invalid_argument);
}

TEST(ToolpathBores, OneReaderOfAHolesDiameter) {
    // Numbers and texts holding one are read and rounded; every other value,
    // and a record that is no object, is passed over without a throw.
    const struct {
        const char* rec;
        std::optional<double> want;
    } cases[] = {
        {R"({"dia": 0.5})", 0.5},          {R"({"dia": 0.50004})", 0.5},  {R"({"dia": "0.8"})", 0.8},
        {R"({"dia": " 3.5 "})", 3.5},      {R"({"dia": "1e1"})", 10.0},   {R"({"dia": "abc"})", std::nullopt},
        {R"({"dia": ""})", std::nullopt},  {R"({"dia": "5 mm"})", std::nullopt},
        {R"({"dia": "inf"})", std::nullopt}, {R"({"dia": "nan"})", std::nullopt},
        {R"({"dia": "1e999"})", std::nullopt}, {R"({"dia": 0})", std::nullopt},
        {R"({"dia": -0.5})", std::nullopt}, {R"({"dia": "-0.5"})", std::nullopt},
        {R"({"dia": true})", std::nullopt}, {R"({"dia": null})", std::nullopt},
        {R"({"dia": [0.5]})", std::nullopt}, {R"({"dia": {"v": 0.5}})", std::nullopt},
        {R"({"type": "shelf_pin"})", std::nullopt}, {R"("0.5")", std::nullopt},
        {R"([0.5])", std::nullopt},        {R"(null)", std::nullopt},
    };
    // The whole text has to be a number, so "5 mm" gives none, and so does "1e999", which no
    // double can hold. A true is not taken as 1, unlike in parse_nest_params. The reader sets no
    // upper limit: "1e1" comes back as 10.0, far beyond what hole_dia_in_range accepts.
    for (const auto& c : cases) EXPECT_EQ(tagged_dia(OrderedJson::parse(c.rec)), c.want) << c.rec;
}

TEST(ToolpathBores, HolesDeeperThanTheirToolReachesAreLeftOut) {
    // The deepest hole of each diameter decides; unreadable depths add nothing.
    const auto feats = OrderedJson::parse(R"([
        {"type": "shelf_pin", "dia": 0.5, "depth": 1.2}, {"type": "shelf_pin", "dia": 0.5004, "depth": "1.6"},
        {"type": "hinge_cup", "dia": 3.5, "depth": 1.3}, {"type": "hinge_pilot", "dia": 0.25, "depth": "deep"},
        {"type": "line_bore", "dia": 0.8, "depth": -1}, {"type": "line_bore", "dia": 0.8},
        {"type": "shelf_pin", "dia": 0.3, "depth": 5.1}, "not a record"])");
    // The key is the rounded diameter, so the hole of 0.5004 competes with the one of 0.5, and its
    // text depth "1.6" beats 1.2. The pilot with depth "deep" and the 0.8 bores with a negative or
    // missing depth get no entry at all; a zero entry would claim a known depth.
    const std::map<double, double> deepest = deepest_holes(feats);
    EXPECT_EQ(deepest, (std::map<double, double>{{0.3, 5.1}, {0.5, 1.6}, {3.5, 1.3}}));
    EXPECT_TRUE(deepest_holes(OrderedJson()).empty());

    const std::vector<double> dias{0.25, 0.3, 0.5, 0.8, 3.5};
    struct Case {
        const char* what;
        std::map<double, double> reach;
        std::vector<double> out;
    };
    // A diameter is returned when both its depth and its reach are known and the depth is the
    // greater. 1.6 deep against a reach of 1.6 still fits, against 1.59 it does not. In the last
    // case 0.25 and 0.8 have a reach but no depth, and the others a depth but no reach, so nothing
    // is returned.
    for (const Case& c : std::vector<Case>{
             {"every tool reaches", {{0.3, 6.0}, {0.5, 1.6}, {3.5, 2.0}}, {}},
             {"a drill a hair short", {{0.5, 1.59}}, {0.5}},
             {"the cup mill short of the cup", {{3.5, 1.2}}, {3.5}},
             {"a through hole in thick board", {{0.3, 2.2}, {0.5, 2.2}}, {0.3}},
             {"a reach unknown or no depth known", {{0.25, 0.1}, {0.8, 0.1}}, {}},
         })
        EXPECT_EQ(beyond_reach(dias, deepest, c.reach), c.out) << c.what;
}

TEST(ToolpathBores, GeometricSplitClassesBeforeRounding) {
    // The limit is applied to the raw value: 1.999 falls below 2.0 and goes to the second list,
    // where rounding then turns it into 2.0. The same number can therefore stand in both lists.
    // Rounding first would put both holes in the first list.
    EXPECT_EQ(split_geometric({2.0, 1.999, 0.5}), (GeometricSplit{{2.0}, {0.5, 2.0}}));
    EXPECT_EQ(split_geometric({}), GeometricSplit{});
    EXPECT_EQ(split_geometric({kNaN, 3.5}), (GeometricSplit{{3.5}, {}}));
    // The optional second argument replaces the limit of 2.0: at 0.5 a bore of 1.0 counts for the
    // first list, and the repeated value is kept once.
    EXPECT_EQ(split_geometric({1.0, 1.0}, 0.5), (GeometricSplit{{1.0}, {}}));
}

TEST(ToolpathBores, RouteHolesEveryCombination) {
    // One cup, one pilot and two other bores, all of different diameter, so that each number in a
    // row's result shows which list it came from.
    const std::vector<double> C{3.5}, P{0.25}, O{0.5, 0.8};
    using V = std::vector<double>;
    using morvel::cam_choices::HingeCut;
    struct Row {
        HingeCut cut;
        // Both flags mean leaving something out: hinges removes cups and pilots, holes removes the
        // other bores.
        bool hinges, holes;
        V drill, pocket;
    };
    // With both flags false, Drill puts all four diameters in one ascending drill list, while
    // Pocket moves 3.5 over to the pocket list and leaves the pilot 0.25 to the drill. Leaving out
    // the hinges empties the pocket list as well, since the cups go with them.
    const std::vector<Row> rows = {
        {HingeCut::Drill, false, false, {0.25, 0.5, 0.8, 3.5}, {}}, {HingeCut::Drill, true, false, {0.5, 0.8}, {}},
        {HingeCut::Drill, false, true, {0.25, 3.5}, {}},            {HingeCut::Drill, true, true, {}, {}},
        {HingeCut::Pocket, false, false, {0.25, 0.5, 0.8}, {3.5}},  {HingeCut::Pocket, true, false, {0.5, 0.8}, {}},
        {HingeCut::Pocket, false, true, {0.25}, {3.5}},             {HingeCut::Pocket, true, true, {}, {}},
    };
    for (const auto& r : rows) {
        const auto got = route_holes(C, P, O, r.cut, r.hinges, r.holes);
        const std::string what = std::string(morvel::cam_choices::word(r.cut)) + (r.hinges ? " no hinges" : "") +
                                 (r.holes ? " no holes" : "");
        EXPECT_EQ(got.drill_dias, r.drill) << what;
        EXPECT_EQ(got.pocket_cups, r.pocket) << what;
    }
    // A diameter in two lists is drilled once.
    EXPECT_EQ(route_holes({}, {0.5, 0.25}, {0.5}, HingeCut::Drill).drill_dias, (V{0.25, 0.5}));
    // Repeats are removed from the pocket list too, so two cups of one size do not make two
    // entries.
    EXPECT_EQ(route_holes({3.5, 3.5}, {}, {}, HingeCut::Pocket).pocket_cups, (V{3.5}));
}

// ---------------------------------------------------------------------------
// Tool choice and cutting depths

TEST(ToolpathTools, FitAndCupPickersKeepTheCallersTool) {
    // Each candidate pairs a diameter with the caller's tool. The second argument of pick_fit_tool
    // is the wished diameter, the optional third a ceiling. For 0.8 under a ceiling of 0.7, B and
    // C are too wide and A is left. Under 0.5 nothing is left and the full list is searched again,
    // giving B at 0.8, so the returned tool can be wider than the ceiling.
    const Candidates<std::string> abc = {{0.6, "A"}, {0.8, "B"}, {1.0, "C"}};
    EXPECT_EQ(pick_fit_tool(Candidates<std::string>{}, 0.8), std::nullopt);
    EXPECT_EQ(pick_fit_tool(Candidates<std::string>{}, 0.8, 0.7), std::nullopt);
    EXPECT_EQ(pick_fit_tool(abc, 0.8), "B");
    EXPECT_EQ(pick_fit_tool(abc, 0.8, 0.7), "A");
    EXPECT_EQ(pick_fit_tool(abc, 0.8, 0.8), "B");  // a diameter equal to the ceiling fits
    EXPECT_EQ(pick_fit_tool(abc, 0.8, 0.5), "B");  // nothing fits: the nearest
    const Candidates<std::string> twins = {{0.6, "A"}, {0.6, "B"}};
    EXPECT_EQ(pick_fit_tool(twins, 0.8), "A");
    EXPECT_EQ(pick_fit_tool(twins, 0.8, 0.7), "A");
    // Equally near on either side: the first listed.
    EXPECT_EQ(pick_fit_tool(Candidates<std::string>{{0.5, "5"}, {0.75, "7.5"}}, 0.625), "5");

    // The widest candidate within a range is taken. 1.6 wins here although 2.0 is wider; 0.6 and
    // 2.0 together give none, so both lie outside. 0.8 is still accepted, and of two equal
    // diameters the earlier one is kept.
    EXPECT_EQ(pick_cup_tool(Candidates<std::string>{{0.6, "A"}, {1.2, "B"}, {1.6, "C"}, {2.0, "D"}}), "C");
    EXPECT_EQ(pick_cup_tool(Candidates<std::string>{{0.6, "A"}, {2.0, "D"}}), std::nullopt);
    EXPECT_EQ(pick_cup_tool(Candidates<std::string>{{1.2, "A"}, {1.2, "B"}}), "A");
    EXPECT_EQ(pick_cup_tool(Candidates<std::string>{{0.8, "lo"}}), "lo");

    // A host tool is a handle: the very object comes back.
    const auto t1 = std::make_shared<int>(1), t2 = std::make_shared<int>(2);
    // Comparing raw pointers shows that the result shares the caller's object. Comparing the
    // integers would also pass for a copy.
    const Candidates<std::shared_ptr<int>> handles = {{0.6, t1}, {1.2, t2}};
    EXPECT_EQ(pick_fit_tool(handles, 0.6, 0.65)->get(), t1.get());
    EXPECT_EQ(pick_cup_tool(handles)->get(), t2.get());
}

TEST(ToolpathTools, DepthsAndBands) {
    // The rows follow three quarters of the diameter, held between 0.35 and 0.6: 0.5 gives 0.375,
    // 0.4 would give 0.3 and is raised to 0.35, 1.2 would give 0.9 and is cut to 0.6. An unknown,
    // zero or negative diameter falls back to the lower limit.
    for (const auto& [d, want] : std::vector<std::pair<std::optional<double>, double>>{
             {std::nullopt, 0.35}, {0.0, 0.35}, {-1.0, 0.35}, {0.4, 0.35}, {0.5, 0.375}, {0.8, 0.6}, {1.2, 0.6}})
        EXPECT_EQ(cup_incremental_cm(d), want) << util::repr(d.value_or(kNaN));
    // Each row is bit, depth and the step wanted. The step is the smaller of bit and depth; a bit
    // of 0 puts no limit on it, so the full 1.8 is cut at once, and a depth of zero or less gives
    // 0.
    const std::vector<std::array<double, 3>> steps = {
        {0.8, 1.8, 0.8}, {0.8, 0.8, 0.8}, {0.8, 0.6, 0.6}, {0, 1.8, 1.8}, {0.8, 0, 0.0}, {0.8, -0.5, 0.0}};
    for (const auto& [bit, depth, want] : steps) EXPECT_EQ(compression_stepdown_cm(bit, depth), want) << bit << " " << depth;
    // The argument is in centimetres and the results in millimetres: 0.04 becomes 0.4, and the
    // second value lies 1 mm above the first.
    EXPECT_EQ(onion_bands_mm(0.04), std::pair(0.4, 1.4));
    EXPECT_EQ(onion_bands_mm(0), std::pair(0.0, 1.0));
    EXPECT_EQ(tab_band_mm(0.5), std::pair(6.0, -1.0));
    EXPECT_EQ(tab_band_mm(0), std::pair(1.0, -1.0));
    // In doubles 0.2 + 0.1 is 0.30000000000000004, and ten times that is 3.0000000000000004.
    // Turning 0.2 into 2 mm first and then adding 1 would give exactly 3, so the row fixes the
    // order of the arithmetic: margin first, scaling second.
    EXPECT_EQ(tab_band_mm(0.2), std::pair(3.0000000000000004, -1.0));
    EXPECT_EQ(util::repr(tab_band_mm(0.2).first), "3.0000000000000004");

    // With the flag false a part gets tabs whatever its size. With it true, only an area below 465
    // asks for them, which is what the rows after this one try from both sides.
    EXPECT_TRUE(part_needs_tabs(30, 20, false));
    EXPECT_FALSE(part_needs_tabs(30, 20, true));   // 600
    EXPECT_FALSE(part_needs_tabs(15, 31, true));   // 465 is not below 465
    EXPECT_TRUE(part_needs_tabs(20, 23, true));    // 460
    // A side of zero or less makes an area of 0 or -250, which is below the limit, so a rectangle
    // without a proper size is answered with tabs.
    EXPECT_TRUE(part_needs_tabs(0, 50, true));
    EXPECT_TRUE(part_needs_tabs(-5, 50, true));
    EXPECT_TRUE(part_needs_tabs(30, 20));
}

// ---------------------------------------------------------------------------
// Outline recognition

// Outline edges written (sx, sy, ex, ey).
std::vector<Segment> edges(std::initializer_list<std::array<double, 4>> raw) {
    std::vector<Segment> out;
    for (const auto& [sx, sy, ex, ey] : raw) out.push_back({Point{sx, sy}, Point{ex, ey}});
    return out;
}

// The sides go round counter-clockwise from (x0, y0): bottom, right, top, left, each starting
// where the one before ended.
std::vector<Segment> rect_segments(double x0, double y0, double x1, double y1) {
    return edges({{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}});
}

TEST(ToolpathOutlines, RectFromSegmentsJudgesSideCoverage) {
    const Box want{0, 0, 60, 40};
    auto segs = rect_segments(0, 0, 60, 40);
    // next_permutation runs through all 24 orders only when it starts from the sorted one; from
    // any other start the loop would end early and leave orders untried.
    std::sort(segs.begin(), segs.end());
    do {
        EXPECT_EQ(rect_from_segments(segs), want);
        auto flipped = segs;
        // Every segment is turned end for end, because the segments of an outline may come in any
        // order and drawn in either direction.
        for (auto& s : flipped) s = {s[1], s[0]};
        EXPECT_EQ(rect_from_segments(flipped), want);
    } while (std::next_permutation(segs.begin(), segs.end()));
    // The bottom side split into three collinear pieces, and repeated pieces.
    EXPECT_EQ(rect_from_segments(edges({{0, 0, 10, 0}, {10, 0, 35, 0}, {35, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40},
                                        {0, 40, 0, 0}, {10, 0, 35, 0}})),
              want);
    // A lean within tol is axis-parallel; its side is judged by its start.
    EXPECT_EQ(rect_from_segments(edges({{0, 0, 60, 0.08}, {60, 0, 60, 40}, {60, 40, 0, 40}, {0, 40, 0, 0}})),
              (Box{0, 0, 60, 40}));
    // A tiny segment on "S" is taken as horizontal and accepted.
    EXPECT_TRUE(rect_from_segments(
        edges({{0, 0, 60, 0}, {30, 0, 30.05, 0.05}, {60, 0, 60, 40}, {60, 40, 0, 40}, {0, 40, 0, 0}})));

    // Four segments are not enough by themselves: "no W" has four, two of them on the top side.
    // "gap in S" leaves x from 20 to 20.5 bare. One diagonal spoils an otherwise whole rectangle,
    // and the inner edges of the L lie on no side of its bounding box. The tiny piece on W is read
    // as horizontal, and at y = 20 it is on neither the bottom nor the top.
    const std::vector<std::pair<std::string, std::vector<Segment>>> nones = {
        {"empty", {}},
        {"three", edges({{0, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40}})},
        {"thin", rect_segments(0, 0, 60, 0.1)},
        {"diagonal", edges({{0, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40}, {0, 40, 0, 0}, {0, 0, 60, 40}})},
        {"L", edges({{0, 0, 60, 0}, {60, 0, 60, 30}, {60, 30, 30, 30}, {30, 30, 30, 72}, {30, 72, 0, 72}, {0, 72, 0, 0}})},
        {"gap in S", edges({{0, 0, 20, 0}, {20.5, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40}, {0, 40, 0, 0}})},
        {"no W", edges({{0, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40}, {60, 40, 0, 40}})},
        {"tiny on W", edges({{0, 0, 60, 0}, {60, 0, 60, 40}, {60, 40, 0, 40}, {0, 40, 0, 0}, {0, 20, 0.05, 20.05}})},
    };
    for (const auto& [name, s] : nones) EXPECT_EQ(rect_from_segments(s), std::nullopt) << name;
}

TEST(ToolpathOutlines, CoversAndBoxTests) {
    // The tolerance holds for gaps between the intervals and for the shortfall at either end.
    // Quarters and halves are exact in binary, so a gap of 0.25 really equals the tolerance and
    // tests the limit itself.
    EXPECT_TRUE(_covers({{0, 10}, {10.25, 30}}, 0, 30, 0.25));  // the gap equals tol
    EXPECT_FALSE(_covers({{0, 10}, {10.5, 30}}, 0, 30, 0.25));
    EXPECT_TRUE(_covers({{0.25, 29.75}}, 0, 30, 0.25));
    EXPECT_FALSE(_covers({{0, 29.5}}, 0, 30, 0.25));
    EXPECT_FALSE(_covers({{0.5, 30}}, 0, 30, 0.25));
    EXPECT_FALSE(_covers({}, 0, 30, 0.25));
    EXPECT_TRUE(_covers({{10.25, 30}, {0, 10}, {2, 4}}, 0, 30, 0.25));  // order and nesting do no harm

    const Box body{10, 10, 20, 20};
    // Each side may differ by up to the tolerance, limit included: 10.5 against 10 passes at 0.5,
    // and 10.75 does not. The loop may be larger than the body as well as smaller, and an absent
    // box on either side gives false.
    EXPECT_TRUE(loop_spans_body(Box{10.5, 10, 20, 20}, body, 0.5));
    EXPECT_FALSE(loop_spans_body(Box{10.75, 10, 20, 20}, body, 0.5));
    EXPECT_TRUE(loop_spans_body(Box{9.5, 10, 20.5, 20}, body));
    EXPECT_FALSE(loop_spans_body(std::nullopt, body));
    EXPECT_FALSE(loop_spans_body(body, std::nullopt));
    // Here a difference equal to the tolerance fails, unlike in loop_spans_body above, which
    // accepts the same two boxes at 0.5. 10.25 in the next row passes, and one matching box in the
    // list is enough.
    EXPECT_FALSE(xy_bbox_matches(body, {Box{10.5, 10, 20, 20}}, 0.5));
    EXPECT_TRUE(xy_bbox_matches(body, {Box{0, 0, 1, 1}, Box{10.25, 10, 20, 20}}, 0.5));
    EXPECT_FALSE(xy_bbox_matches(body, {}, 0.5));
}

TEST(ToolpathOutlines, RectFromRingNeedsFourDistinctCorners) {
    const Box r{0, 0, 60, 40};
    // The ring has to name each corner of its bounding box once, in order either way round.
    // "closed" fails for its fifth point, although polygon_edges accepts such a ring. The turned
    // square has right angles but no point at a corner of its box. A width of 0.04 is within the
    // tolerance, so left and right corners could not be told apart; at 0.06 they can.
    const std::vector<std::tuple<std::string, Ring, double, std::optional<Box>>> rows = {
        {"ccw", {{0, 0}, {60, 0}, {60, 40}, {0, 40}}, 0.05, r},
        {"cw", {{0, 0}, {0, 40}, {60, 40}, {60, 0}}, 0.05, r},
        {"other start", {{60, 40}, {0, 40}, {0, 0}, {60, 0}}, 0.05, r},
        {"drift in tol", {{0, 0}, {60, 0.04}, {60, 40}, {0, 40}}, 0.05, Box{0, 0, 60, 40}},
        {"drift beyond", {{0, 0}, {60, 0.06}, {60, 40}, {0, 40}}, 0.05, std::nullopt},
        {"drift, wider tol", {{0, 0}, {60, 0.06}, {60, 40}, {0, 40}}, 0.1, Box{0, 0, 60, 40}},
        {"closed", {{0, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0}}, 0.05, std::nullopt},
        {"L", {{0, 0}, {60, 0}, {60, 30}, {30, 30}, {30, 72}, {0, 72}}, 0.05, std::nullopt},
        {"turned square", {{1, 0}, {2, 1}, {1, 2}, {0, 1}}, 0.05, std::nullopt},
        {"empty", {}, 0.05, std::nullopt},
        // Doubling back along a side leaves a corner out: no rectangle.
        {"doubles back", {{0, 0}, {60, 0}, {0, 0}, {0, 40}}, 0.05, std::nullopt},
        {"collapsed", {{0, 0}, {0, 0}, {0, 40}, {0, 40}}, 0.05, std::nullopt},
        {"repeated corner", {{0, 0}, {60, 0}, {60, 40}, {60, 40}}, 0.05, std::nullopt},
        {"point off corner", {{0, 0}, {60, 0}, {60, 40}, {30, 40}}, 0.05, std::nullopt},
        {"thinner than tol", {{0, 0}, {0.04, 0}, {0.04, 40}, {0, 40}}, 0.05, std::nullopt},
        {"sliver wider than tol", {{0, 0}, {0.06, 0}, {0.06, 40}, {0, 40}}, 0.05, Box{0, 0, 0.06, 40}},
    };
    for (const auto& [name, ring, tol, want] : rows) EXPECT_EQ(rect_from_ring(ring, tol), want) << name;
}

// ---------------------------------------------------------------------------
// Corner tabs and removal passes

TEST(ToolpathTabs, CornerPlanAndPoints) {
    // The second side is exactly 12, the shortest that still gets corner tabs; 11.9 further down
    // gets none. A triple runs along the outline: the tab before the corner, the corner, the tab
    // after it. At the lower left that is (0, 5) on "W", (0, 0), and (5, 0) on "S".
    const auto plan = corner_tab_plan(0, 0, 60, 12);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0], (CornerTriple{Point{0, 5}, Point{0, 0}, Point{5, 0}}));
    EXPECT_EQ(plan[1], (CornerTriple{Point{60, 7}, Point{60, 12}, Point{55, 12}}));
    // The corner in the middle of a triple only shapes the chain and is no tab, so two triples
    // give four points.
    EXPECT_EQ(corner_tab_points(plan), (std::vector<Point>{{0, 5}, {5, 0}, {60, 7}, {55, 12}}));
    EXPECT_TRUE(corner_tab_plan(0, 0, 60, 11.9).empty());
    EXPECT_TRUE(corner_tab_plan(0, 0, 0, 30).empty());
    EXPECT_TRUE(corner_tab_plan(10, 0, 0, 30).empty());
    EXPECT_TRUE(corner_tab_points({}).empty());
    // The plain form adds 0.5 to its first argument unless the second argument says otherwise;
    // with 0 it is returned unchanged.
    EXPECT_EQ(tab_removal_half_cm(1.0), 1.5);
    EXPECT_EQ(tab_removal_half_cm(1.0, 0), 1.0);
    EXPECT_EQ(tab_removal_extension_cm(1.0, 0.6, 0.5, 0.5), 2.3);
    EXPECT_EQ(tab_removal_extension_cm(1.0, std::nullopt), 1.5);
}

TEST(ToolpathTabs, RemovalSegmentsRideTheirEdgeClamped) {
    const std::vector<Point> pts = {{5, 0},   {60, 5},  {55, 40}, {0, 35}, {0.3, 0}, {0.5, 0},
                                    {0, 0},   {30, 20}, {5, 0.04}, {5, 0.06}, {60, 40}, {0, 40}};
    // The arguments after the points are the half length 1.5, the edge tolerance 0.05 and the tab
    // width 1.0. (5, 0) gives 3.5 to 6.5. (0.3, 0) would start at -1.2, is clamped to 0, and is
    // short since 0.3 is less than half the tab; 0.5 is not. Segments run the way their edge does,
    // so those on "N" go from high x to low.
    const auto got = tab_removal_segments(0, 0, 60, 40, pts, 1.5, 0.05, 1.0);
    // A point on no edge still gets a record, without edge or segment, so that records and input
    // points match index by index.
    const TabRemoval none{{30, 20}, std::nullopt, std::nullopt, false};
    const std::vector<TabRemoval> want = {
        rec({5, 0}, "S", {Point{3.5, 0.0}, Point{6.5, 0.0}}),
        rec({60, 5}, "E", {Point{60.0, 3.5}, Point{60.0, 6.5}}),
        rec({55, 40}, "N", {Point{56.5, 40.0}, Point{53.5, 40.0}}),
        rec({0, 35}, "W", {Point{0.0, 36.5}, Point{0.0, 33.5}}),
        rec({0.3, 0}, "S", {Point{0.0, 0.0}, Point{1.8, 0.0}}, true),
        rec({0.5, 0}, "S", {Point{0.0, 0.0}, Point{2.0, 0.0}}, false),
        rec({0, 0}, "S", {Point{0.0, 0.0}, Point{1.5, 0.0}}, true),
        none,
        rec({5, 0.04}, "S", {Point{3.5, 0.04}, Point{6.5, 0.04}}),
        {{5, 0.06}, std::nullopt, std::nullopt, false},
        rec({60, 40}, "E", {Point{60.0, 38.5}, Point{60.0, 40.0}}, true),  // the NE corner goes to "E"
        rec({0, 40}, "N", {Point{1.5, 40.0}, Point{0.0, 40.0}}, true),     // the NW corner to "N"
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
    // Tab width 0: never short; half 0: zero-length passes, short for a real tab.
    EXPECT_FALSE(tab_removal_segments(0, 0, 60, 40, {{0, 0}}, 1.5)[0].is_short);
    // Two equal points give two equal records: the function does not merge repeats. The pass
    // covers nothing on either side of (5, 0), less than the 0.5 of half a tab, and so is short
    // although the corner is far away.
    const auto zero = tab_removal_segments(0, 0, 60, 40, {{5, 0}, {5, 0}}, 0.0, 0.05, 1.0);
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0], rec({5, 0}, "S", {Point{5, 0}, Point{5, 0}}, true));
    EXPECT_EQ(zero[1], zero[0]);
    EXPECT_TRUE(tab_removal_segments(0, 0, 60, 40, {}, 1.5).empty());
}

// ---------------------------------------------------------------------------
// Tab layout

TEST(ToolpathTabs, LayoutOfALargePartAvoidsSharedEdges) {
    // With nothing shared, the corners are taken in order from the lower left, each giving its tab
    // before and its tab after. The chains keep the corner between the two.
    const TabPlan free = tab_layout(0, 0, 60, 40);
    EXPECT_EQ(free.points, (std::vector<Point>{{0, 5}, {5, 0}, {55, 0}, {60, 5}, {60, 35}, {55, 40}, {5, 40}, {0, 35}}));
    EXPECT_EQ(free.chains, (std::vector<Chain>{{{0, 5}, {0, 0}, {5, 0}},
                                               {{55, 0}, {60, 0}, {60, 5}},
                                               {{60, 35}, {60, 40}, {55, 40}},
                                               {{5, 40}, {0, 40}, {0, 35}}}));
    // A full span on "S" removes the tabs (5, 0) and (55, 0). The two lower chains shrink to the
    // surviving tab and the corner, so the stretch between them stays part of the chain.
    const TabPlan s = tab_layout(0, 0, 60, 40, TAB_CORNER_OFFSET_CM, spans_on("S", {{0, 60}}));
    EXPECT_EQ(s.points, (std::vector<Point>{{0, 5}, {60, 5}, {60, 35}, {55, 40}, {5, 40}, {0, 35}}));
    EXPECT_EQ(s.chains, (std::vector<Chain>{{{0, 5}, {0, 0}},
                                            {{60, 0}, {60, 5}},
                                            {{60, 35}, {60, 40}, {55, 40}},
                                            {{5, 40}, {0, 40}, {0, 35}}}));
    SharedSpans sn = spans_on("S", {{0, 60}});
    // This span reaches only from x = 10 to 50, while the tabs on "N" sit at x = 5 and 55. Both
    // are still expected to go: the shared stretch takes the entire edge out of the layout and not
    // just the points it covers.
    sn.N = {{10, 50}};
    const TabPlan both = tab_layout(0, 0, 60, 40, TAB_CORNER_OFFSET_CM, sn);
    EXPECT_EQ(both.points, (std::vector<Point>{{0, 5}, {60, 5}, {60, 35}, {0, 35}}));
    EXPECT_EQ(both.chains, (std::vector<Chain>{{{0, 5}, {0, 0}}, {{60, 0}, {60, 5}}, {{60, 35}, {60, 40}}, {{0, 40}, {0, 35}}}));
    // A record of empty lists is no record.
    EXPECT_EQ(tab_layout(0, 0, 60, 40, TAB_CORNER_OFFSET_CM, SharedSpans{}), free);
    // Exactly 12 wide takes the corner rule.
    const TabPlan twelve = tab_layout(0, 0, 12, 30);
    // On a 12 cm side the tabs sit at 5 and 12 - 5 = 7, leaving the 2 cm of clearance between
    // them.
    EXPECT_EQ(twelve.points[1], (Point{5, 0}));
    EXPECT_EQ(twelve.points[2], (Point{7, 0}));
    // Degenerate rectangles and four shared edges give nothing.
    EXPECT_EQ(tab_layout(0, 0, 0, 40), TabPlan{});
    EXPECT_EQ(tab_layout(10, 0, 0, 40), TabPlan{});
    // The four lists stand in the order S, E, N, W.
    const SharedSpans all{{{0, 60}}, {{0, 40}}, {{0, 60}}, {{0, 40}}};
    EXPECT_EQ(tab_layout(0, 0, 60, 40, TAB_CORNER_OFFSET_CM, all), TabPlan{});
    // The same record on a part too low for corner tabs: the small-part rule also gives an empty
    // plan when no edge is free, and does not fall back to a shared one.
    EXPECT_EQ(tab_layout(0, 0, 30, 8, TAB_CORNER_OFFSET_CM, all), TabPlan{});
}

TEST(ToolpathTabs, LayoutOfASmallPartUsesItsLongestFreeEdges) {
    struct Row {
        std::string name;
        Box r;
        SharedSpans spans;
        std::vector<Point> points;
        std::vector<Chain> chains;
    };
    SharedSpans sne = spans_on("S", {{0, 30}});
    sne.N = {{0, 30}};
    sne.E = {{0, 8}};
    // Midpoint tabs are 4 long, or half the edge if that is less: on 4 x 3 they run from 1 to 3.
    // On 30 x 8 with "S" shared, both tabs go on "N" at 22.5 and 7.5 and none on the 8 cm sides.
    // With only "W" free, its two tabs at 6 and 2 meet at 4. A square has four equal edges and
    // takes the first two of the walk, "S" and "E".
    const std::vector<Row> rows = {
        {"11.9 x 20", {0, 0, 11.9, 20}, {}, {{11.9, 10}, {0, 10}}, {{{11.9, 8}, {11.9, 12}}, {{0, 12}, {0, 8}}}},
        {"30 x 8", {0, 0, 30, 8}, {}, {{15, 0}, {15, 8}}, {{{13, 0}, {17, 0}}, {{17, 8}, {13, 8}}}},
        {"30 x 8, S shared", {0, 0, 30, 8}, spans_on("S", {{0, 30}}), {{22.5, 8}, {7.5, 8}},
         {{{24.5, 8}, {20.5, 8}}, {{9.5, 8}, {5.5, 8}}}},
        {"30 x 8, S N E shared", {0, 0, 30, 8}, sne, {{0, 6}, {0, 2}}, {{{0, 8}, {0, 4}}, {{0, 4}, {0, 0}}}},
        {"10 x 10", {0, 0, 10, 10}, {}, {{5, 0}, {10, 5}}, {{{3, 0}, {7, 0}}, {{10, 3}, {10, 7}}}},
        {"4 x 3", {0, 0, 4, 3}, {}, {{2, 0}, {2, 3}}, {{{1, 0}, {3, 0}}, {{3, 3}, {1, 3}}}},
    };
    for (const auto& row : rows) {
        const TabPlan p = tab_layout(row.r[0], row.r[1], row.r[2], row.r[3], TAB_CORNER_OFFSET_CM, row.spans);
        EXPECT_EQ(p.points, row.points) << row.name;
        EXPECT_EQ(p.chains, row.chains) << row.name;
    }
    // _mid_tab on a zero-length edge: its start, twice.
    EXPECT_EQ(_mid_tab("S", 0.5, 3, 4, 3, 9), (std::pair<Point, Chain>{{3, 4}, {{3, 4}, {3, 4}}}));
}

// The one way a corner's two tabs can part: a side within the span tolerance
// of the opposite edge (a sliver, with a negative offset so that the corner
// rule still applies). The surviving tab keeps its own two-point chain.
TEST(ToolpathTabs, ACornerChainThatLosesOneTabKeepsTheOther) {
    // The offset of -50 lowers the least side to 2 x -50 + 2 = -98, so even a width of 0.04 takes
    // the corner rule. It also puts the tabs outside the part, and the span on "E" is made long
    // enough to reach the one at y = -50, whose x = 0 is only 0.04 from that edge.
    const TabPlan p = tab_layout(0, 0, 0.04, 100, -50, spans_on("E", {{-1000, 1000}}));
    ASSERT_FALSE(p.points.empty());
    EXPECT_EQ(p.points[0], (Point{-50, 0}));              // SW after survives, SW before (0, -50) was on E's span
    EXPECT_EQ(p.chains[0], (Chain{{0, 0}, {-50, 0}}));   // [corner, after]
}

// ---------------------------------------------------------------------------
// Tool-centre offset, extension and tab points

TEST(ToolpathChains, OffsetPolylineRows) {
    // A positive distance moves the line to the right of its direction, which is outward on a
    // counter-clockwise outline. At a bend the two shifted lines are intersected, giving (10.5,
    // -0.5) on a left turn. When they are parallel, or nearly so as in "tiny joint", the joint
    // takes the earlier segment's shift: "turn back" keeps (10, -1). A closed chain is not joined
    // at its seam, so the square starts at (0, -1) and ends at (-1, 0).
    const std::vector<std::tuple<std::string, Chain, double, Chain>> rows = {
        {"r 0", {{0, 0}, {10, 0}}, 0.0, {{0, 0}, {10, 0}}},
        {"r < 0", {{0, 0}, {10, 0}}, -1.0, {{0, 0}, {10, 0}}},
        {"empty", {}, 1.0, {}},
        {"one point", {{1, 2}}, 1.0, {{1, 2}}},
        {"segment", {{0, 0}, {10, 0}}, 0.3, {{0, -0.3}, {10, -0.3}}},
        {"left turn", {{0, 0}, {10, 0}, {10, 5}}, 0.5, {{0, -0.5}, {10.5, -0.5}, {10.5, 5}}},
        {"right turn", {{0, 0}, {10, 0}, {10, -5}}, 0.5, {{0, -0.5}, {9.5, -0.5}, {9.5, -5}}},
        {"repeated point", {{0, 0}, {0, 0}, {10, 0}}, 1.0, {{0, -1}, {10, -1}}},
        {"all equal", {{1, 1}, {1, 1}}, 1.0, {{1, 1}, {1, 1}}},
        {"straight on", {{0, 0}, {5, 0}, {10, 0}}, 1.0, {{0, -1}, {5, -1}, {10, -1}}},
        {"turn back", {{0, 0}, {10, 0}, {5, 0}}, 1.0, {{0, -1}, {10, -1}, {5, 1}}},
        {"closed square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1.0, {{0, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, 0}}},
        {"tiny joint", {{0, 0}, {1e-5, 0}, {1e-5, 1e-5}}, 1.0, {{0, -1}, {1e-5, -1}, {1.00001, 1e-5}}},
    };
    for (const auto& [name, in, r, want] : rows) expect_chain_near(offset_polyline(in, r), want, 1e-12, name);
    // The plain cases are exact.
    EXPECT_EQ(offset_polyline({{0, 0}, {10, 0}}, 0.3), (Chain{{0, -0.3}, {10, -0.3}}));
    EXPECT_EQ(offset_polyline({{1, 1}, {1, 1}}, 1.0), (Chain{{1, 1}, {1, 1}}));
    // There is no limit on how far a sharp joint may run out. The return line starts near y = 1
    // and falls by 0.001 for each 10 cm in x, so it meets y = -1 about 20000 cm further on, at x =
    // 20010.
    const Chain far = offset_polyline({{0, 0}, {10, 0}, {0, 0.001}}, 1.0);
    ASSERT_EQ(far.size(), 3u);
    EXPECT_NEAR(far[1][0], 20010, 1e-3);
    EXPECT_NEAR(far[1][1], -1, 1e-9);
}

TEST(ToolpathChains, ExtensionPointOnSegmentAndTabPoints) {
    // Both ends move outward by the given length along the segment's own direction. For (3, 4) the
    // unit step is (0.6, 0.8), so 5 cm adds (3, 4) at one end and takes it off at the other.
    EXPECT_EQ(extend_segment({0, 0}, {10, 0}, 1.0), (Segment{Point{-1, 0}, Point{11, 0}}));
    EXPECT_EQ(extend_segment({0, 0}, {3, 4}, 5.0), (Segment{Point{-3, -4}, Point{6, 8}}));
    for (auto ext : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0}})
        EXPECT_EQ(extend_segment({0, 0}, {3, 4}, ext), (Segment{Point{0, 0}, Point{3, 4}}));
    // A segment of no length has no direction to extend in and comes back as it was, without a
    // division by zero.
    EXPECT_EQ(extend_segment({2, 2}, {2, 2}, 1.0), (Segment{Point{2, 2}, Point{2, 2}}));

    const Chain corner = {{0, 0}, {10, 0}, {10, 5}};
    // Without the third argument each segment is extended at both ends, so at the corner (10, 0)
    // the passes overrun to x = 11 and y = -1. With it, in the next check, only the two outer ends
    // of the chain move and the corner stays where it is.
    EXPECT_EQ(extended_segments(corner, 1.0),
              (std::vector<Segment>{{Point{-1, 0}, Point{11, 0}}, {Point{10, -1}, Point{10, 6}}}));
    EXPECT_EQ(extended_segments(corner, 1.0, true),
              (std::vector<Segment>{{Point{-1, 0}, Point{10, 0}}, {Point{10, 0}, Point{10, 6}}}));
    EXPECT_EQ(extended_segments({{0, 0}, {10, 0}}, 1.0, true), (std::vector<Segment>{{Point{-1, 0}, Point{11, 0}}}));
    for (bool ends : {false, true}) {
        EXPECT_TRUE(extended_segments({{1, 1}}, 1.0, ends).empty());
        EXPECT_TRUE(extended_segments({}, 1.0, ends).empty());
    }
    // A zero-length first line leaves that end where it was and stays.
    EXPECT_EQ(extended_segments({{0, 0}, {0, 0}, {5, 0}}, 1.0, true),
              (std::vector<Segment>{{Point{0, 0}, Point{0, 0}}, {Point{0, 0}, Point{6, 0}}}));

    const Point a{0, 0}, b{10, 0};
    // The slack along the segment is wider than across it: 0.4 past an end still counts, while
    // 0.06 to the side does not.
    for (const Point p : {Point{5, 0.04}, Point{10.4, 0}, Point{-0.4, 0}}) EXPECT_TRUE(point_on_segment(p, a, b)) << p[0];
    for (const Point p : {Point{5, 0.06}, Point{10.6, 0}, Point{-0.6, 0}}) EXPECT_FALSE(point_on_segment(p, a, b)) << p[0];
    EXPECT_TRUE(point_on_segment({0.04, 0.04}, {0, 0}, {0.01, 0}));  // a short segment is a square round its start

    // The rule goes by the number of points. Three or more give the two ends, leaving out the
    // corner; exactly two give the midpoint, here (2, 0) for the chain from 0 to 4; a single point
    // or an empty chain gives no tab.
    EXPECT_EQ(chain_tab_points({{{0, 5}, {0, 0}, {5, 0}}, {{0, 0}, {4, 0}}, {{1, 1}}, {}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}),
              (std::vector<Point>{{0, 5}, {5, 0}, {2, 0}, {0, 0}, {0, 1}}));
}

// ---------------------------------------------------------------------------
// Shared edges and common-line spans

TEST(ToolpathCommonLine, SharedSegmentsOfRectangles) {
    const Box a{0, 0, 60, 40}, b{60.6, 0, 120.6, 40};
    // The centreline lies midway between 60 and 60.6, and the span is the part of y that both
    // rectangles share. The two empty fields at the end are filled by merging and by the polygon
    // form.
    const CommonLine one{"v", 60.3, {0, 40}, {0, 1}, std::nullopt, std::nullopt};
    EXPECT_EQ(shared_segments({a, b}, 0.6), std::vector<CommonLine>{one});
    auto other = one;
    // The parts are listed by position, left one first, whatever their order in the input. The
    // test for a horizontal pair further down shows the same with the lower part first.
    other.parts = {1, 0};
    EXPECT_EQ(shared_segments({b, a}, 0.6), std::vector<CommonLine>{other});
    // The gap is 0.75 against a cutter of 0.5, a difference of exactly the tolerance 0.25, which
    // is still accepted; the next row is 0.01 beyond it.
    EXPECT_EQ(shared_segments({Box{0, 0, 60, 40}, Box{60.75, 0, 100, 40}}, 0.5, 0.25).size(), 1u);
    EXPECT_TRUE(shared_segments({Box{0, 0, 60, 40}, Box{60.76, 0, 100, 40}}, 0.5, 0.25).empty());
    EXPECT_EQ(shared_segments({Box{0, 0, 60, 10}, Box{60.5, 0, 100, 30}}, 0.5).size(), 1u);   // overlap exactly 10
    EXPECT_TRUE(shared_segments({Box{0, 0, 60, 10}, Box{60.5, 0.5, 100, 30}}, 0.5).empty());  // 9.5
    // An absent rectangle keeps its place in the list, so the second partner is still part 2.
    // Packing the list first would shift the part numbers.
    const auto gap = shared_segments({a, std::nullopt, b}, 0.6);
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_EQ(gap[0].parts, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(shared_segments({Box{0, 0, 10, 10}, Box{10.6, 10.6, 20, 20}}, 0.6).empty());  // diagonal
    // A horizontal pair: the part below first.
    const auto h = shared_segments({Box{0, 40.6, 60, 80}, Box{0, 0, 60, 40}}, 0.6);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].axis, "h");
    EXPECT_EQ(h[0].parts, (std::vector<std::size_t>{1, 0}));
    EXPECT_TRUE(shared_segments({}, 0.6).empty());
}

TEST(ToolpathCommonLine, MergeJoinsRecordsOnOneCenterline) {
    // Every raw record gets an edge pair on purpose, so the tests can see that merging clears it.
    auto raw = [](double c, Span s, std::vector<std::size_t> parts, std::string axis = "v") {
        return CommonLine{std::move(axis), c, s, std::move(parts), std::nullopt, std::pair<std::size_t, std::size_t>{0, 0}};
    };
    const std::vector<CommonLine> three = {raw(60.3, {81.2, 121.2}, {0, 3}), raw(60.3, {0, 40}, {0, 1}),
                                           raw(60.3, {40.6, 80.6}, {2, 0})};
    const auto copy = three;
    // The records arrive out of order and are sorted along the line. The gaps 40 to 40.6 and 80.6
    // to 81.2 are within 1.0, so all three become one record with the parts made unique and
    // ascending. The original stretches stay in sub, from which common_line_tab_points later
    // places one tab each.
    const auto m = merge_segments(three, 1.0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (CommonLine{"v", 60.3, {0, 121.2}, {0, 1, 2, 3}, std::vector<Span>{{0, 40}, {40.6, 80.6}, {81.2, 121.2}},
                                std::nullopt}));
    EXPECT_EQ(three, copy);  // inputs untouched
    // A gap of 2 is more than 1.0, so the records stay separate although they share a centreline.
    const auto apart = merge_segments({raw(60.3, {0, 40}, {0, 1}), raw(60.3, {42, 80}, {2, 3})}, 1.0);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].center, apart[1].center);
    // Buckets are measured against their first record only.
    const auto b2 = merge_segments({raw(10.0, {0, 20}, {0, 1}), raw(10.25, {50, 70}, {2, 3})}, 1.0, 0.25);
    ASSERT_EQ(b2.size(), 2u);
    EXPECT_EQ(b2[1].center, 10.0);  // one bucket: both take its first record's centre
    // 10.25 is within 0.25 of the first record and joins its bucket. 10.5 is within 0.25 of the
    // second record but 0.5 from the first, so it opens a new bucket. Measuring against the latest
    // record instead would let a row of small steps drift into one line.
    const auto b3 = merge_segments({raw(10.0, {0, 20}, {0, 1}), raw(10.25, {20, 40}, {2, 3}), raw(10.5, {40, 60}, {4, 5})},
                                   1.0, 0.25);
    ASSERT_EQ(b3.size(), 2u);
    EXPECT_EQ(b3[0].span, (Span{0, 40}));
    EXPECT_EQ(b3[0].center, 10.0);
    EXPECT_EQ(b3[1].center, 10.5);
    // Equal numbers on different axes are different lines: x = 10 and y = 10 do not merge.
    EXPECT_EQ(merge_segments({raw(10, {0, 20}, {0, 1}, "v"), raw(10, {0, 20}, {2, 3}, "h")}, 1.0).size(), 2u);
    // A record with nothing to join keeps its parts in their given order, 3 before 1, while joined
    // records list theirs ascending. It still gets sub filled and its edge pair cleared, so
    // callers see one form of record.
    const auto single = merge_segments({raw(5, {0, 20}, {3, 1})}, 1.0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].parts, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(single[0].sub, (std::vector<Span>{{0, 20}}));
    EXPECT_EQ(single[0].edges, std::nullopt);
}

TEST(ToolpathCommonLine, PartSpansAndPointsOnThem) {
    const std::vector<CommonLine> segs = {
        {"v", 60.3, {0, 40}, {0, 1}, {}, {}}, {"h", 40.3, {0, 60}, {0, 2}, {}, {}}, {"v", 60.0, {5, 9}, {0, 3}, {}, {}}};
    // The side is found by comparing the centreline with the part's far edge. 60.3 lies beyond x1
    // = 60 and means "E"; for part 1 the same line is not beyond x1 = 120.6 and means "W". Records
    // that do not list the part are ignored, as the part 7 check shows.
    const SharedSpans s0 = part_shared_spans(0, {0, 0, 60, 40}, segs);
    EXPECT_EQ(s0, (SharedSpans{{}, {{0, 40}}, {{0, 60}}, {{5, 9}}}));  // a centerline exactly on x1 counts as "W"
    EXPECT_EQ(part_shared_spans(1, {60.6, 0, 120.6, 40}, segs), (SharedSpans{{}, {}, {}, {{0, 40}}}));
    EXPECT_TRUE(part_shared_spans(7, {0, 0, 1, 1}, segs).empty());

    EXPECT_FALSE(_point_on_spans({60, 20}, 0, 0, 60, 40, std::nullopt));
    EXPECT_FALSE(_point_on_spans({60, 20}, 0, 0, 60, 40, SharedSpans{}));
    const SharedSpans e = spans_on("E", {{10, 20}});
    // The tolerance of 0.25 counts twice, across the edge (60.25 against 60) and past the end of
    // the span (20.25 against 20). The two false rows exceed it by 0.05 in one direction each.
    EXPECT_TRUE(_point_on_spans({60.25, 15}, 0, 0, 60, 40, e, 0.25));
    EXPECT_TRUE(_point_on_spans({60, 20.25}, 0, 0, 60, 40, e, 0.25));
    EXPECT_FALSE(_point_on_spans({60, 20.3}, 0, 0, 60, 40, e, 0.25));
    EXPECT_FALSE(_point_on_spans({60.3, 15}, 0, 0, 60, 40, e, 0.25));
    EXPECT_TRUE(_point_on_spans({15, 40}, 0, 0, 60, 40, spans_on("N", {{10, 20}})));
}

// ---------------------------------------------------------------------------
// Common-line tabs and the nest-parameter text

TEST(ToolpathCommonLine, CenterlineTabsPerStretch) {
    const CommonLine v{"v", 60.3, {0, 40}, {0, 1}, {}, {}};
    // The tab sits in the middle of the span and reaches 2 to either side, from 18 to 22. On the 4
    // cm span that follows, the reach drops to a quarter of the span, so the tab covers 1 to 3 and
    // leaves both ends free.
    EXPECT_EQ(common_line_tab_points({v}), (TabPlan{{{60.3, 20.0}}, {{{60.3, 18.0}, {60.3, 22.0}}}}));
    CommonLine shortv = v;
    shortv.span = {0, 4};
    EXPECT_EQ(common_line_tab_points({shortv}), (TabPlan{{{60.3, 2.0}}, {{{60.3, 1.0}, {60.3, 3.0}}}}));
    const CommonLine h{"h", 40.3, {10, 50}, {0, 1}, {}, {}};
    EXPECT_EQ(common_line_tab_points({h}), (TabPlan{{{30.0, 40.3}}, {{{28.0, 40.3}, {32.0, 40.3}}}}));
    CommonLine merged{"v", 60.3, {0, 80.6}, {0, 1, 2}, std::vector<Span>{{0, 40}, {40.6, 80.6}}, {}};
    // The second argument is the reach to one side and not the full width: 1.5 gives 18.5 to 21.5.
    // A merged record gets one tab for each stretch in sub, since a single tab in the middle at
    // 40.3 would fall in the gap between 40 and 40.6.
    const TabPlan two = common_line_tab_points({merged}, 1.5);
    EXPECT_EQ(two.points, (std::vector<Point>{{60.3, 20.0}, {60.3, (40.6 + 80.6) / 2.0}}));  // 60.6, to the last bit
    EXPECT_EQ(two.chains[0], (Chain{{60.3, 18.5}, {60.3, 21.5}}));
    // An empty list of stretches is treated like a missing one, so the record still gets a tab,
    // placed on its full span of 80.6.
    merged.sub = std::vector<Span>{};
    EXPECT_EQ(common_line_tab_points({merged}).points, (std::vector<Point>{{60.3, 40.3}}));
    EXPECT_EQ(common_line_tab_points({}), TabPlan{});
    // The two values fit half the argument plus 0.1: 0.3 + 0.1 and 0 + 0.1.
    EXPECT_EQ(common_line_extension_cm(0.6), 0.4);
    EXPECT_EQ(common_line_extension_cm(0), 0.1);
}

TEST(ToolpathNest, TextsByteForByte) {
    const std::string first = dump_nest_params(orvane::CutGap::from_cm(0.3), 1);
    EXPECT_EQ(first, R"({"cut_gap_cm": 0.3, "margin_cm": 1.0})");
    // The count catches a trailing newline or any other byte beyond the text. The margin was
    // passed as the integer 1 and must still be written as 1.0.
    EXPECT_EQ(first.size(), 37u);
    EXPECT_EQ(dump_nest_params(orvane::CutGap::from_cm(0.32), 0), R"({"cut_gap_cm": 0.32, "margin_cm": 0.0})");
    // Very small and very large numbers are written as Python writes them, with a two-digit
    // exponent and a plus sign for positive ones. The Python test below compares whole texts and
    // depends on it.
    EXPECT_EQ(dump_nest_params(orvane::CutGap::from_cm(0.00001), 1.5), R"({"cut_gap_cm": 1e-05, "margin_cm": 1.5})");
    EXPECT_EQ(dump_nest_params(orvane::CutGap::from_cm(1e16), 2), R"({"cut_gap_cm": 1e+16, "margin_cm": 2.0})");
    // NaN and Infinity would make the file unreadable to every other reader.
    for (double bad : {kNaN, kInf, -kInf}) {
        EXPECT_THROW(dump_nest_params(orvane::CutGap::from_cm(bad), 1.0), std::invalid_argument);
        EXPECT_THROW(dump_nest_params(orvane::CutGap::from_cm(0.3), bad), std::invalid_argument);
    }
}

TEST(ToolpathNest, ParseTable) {
    using O = std::optional<double>;
    const std::vector<std::tuple<std::string, O, O>> good = {
        {R"({"cut_gap_cm": 0.3, "margin_cm": 1.0})", 0.3, 1.0},
        {R"({"margin_cm": 2})", std::nullopt, 2.0},
        {"{}", std::nullopt, std::nullopt},
        {R"({"cut_gap_cm": null, "margin_cm": "1.5"})", std::nullopt, 1.5},
        {R"( {"cut_gap_cm": 0.3, "x": [1], "margin_cm": 1, "cut_gap_cm": 0.4} )", 0.4, 1.0},
        {R"({"cut_gap_cm": true, "margin_cm": false})", 1.0, 0.0},
        {"\n{\"cut_gap_cm\": 12}\t", 12.0, std::nullopt},
        // Values no dialog may take: none, as a missing member.
        {R"({"cut_gap_cm": NaN, "margin_cm": Infinity})", std::nullopt, std::nullopt},
        {R"({"cut_gap_cm": -Infinity, "margin_cm": -1.0})", std::nullopt, std::nullopt},
        {R"({"cut_gap_cm": "inf", "margin_cm": "-0.5"})", std::nullopt, std::nullopt},
    };
    // Of two equal keys the last counts, giving 0.4; unknown keys are ignored; a number in quotes
    // is read, and true and false are read as 1 and 0. Negative, infinite and NaN values come back
    // as nullopt, so a caller cannot tell them from a key that is absent.
    for (const auto& [text, gap, margin] : good) {
        const NestParams p = parse_nest_params(text);
        EXPECT_EQ(p.cut_gap ? std::optional(p.cut_gap->cm()) : std::nullopt, gap) << text;
        EXPECT_EQ(p.margin_cm, margin) << text;
    }
    // Two kinds of failure are kept apart. Text that cannot be read as JSON throws JsonError; that
    // includes an empty file and a leading byte order mark, which is not skipped.
    EXPECT_THROW(parse_nest_params(""), util::JsonError);
    EXPECT_THROW(parse_nest_params("   "), util::JsonError);
    EXPECT_THROW(parse_nest_params("\xEF\xBB\xBF{\"cut_gap_cm\": 0.3}"), util::JsonError);
    EXPECT_THROW(parse_nest_params("{\"cut_gap_cm\": 0.3"), util::JsonError);
    EXPECT_THROW(parse_nest_params(R"({"cut_gap_cm": 1e400})"), util::JsonError);  // beyond any double
    // These texts are valid JSON of the wrong shape: the outer value is no object, or a member
    // holds text or a container that gives no number. They throw invalid_argument, not JsonError.
    for (const char* bad : {"[0.3, 1.0]", "0.3", "\"x\"", "null", R"({"cut_gap_cm": "abc"})", R"({"margin_cm": [1]})",
                            R"({"margin_cm": {"v": 1}})"})
        EXPECT_THROW(parse_nest_params(bad), std::invalid_argument) << bad;
}

// Python's json module reads every text to the same doubles, keys in order,
// refusing NaN and Infinity, and writes it back byte for byte.
TEST(ToolpathNest, PythonReadsAndWritesTheTextsBack) {
    // The last pair holds 0.1 + 0.2, which needs 17 digits to survive the trip; a writer that
    // shortened numbers would fail on it.
    const std::vector<std::pair<double, double>> values = {{0.3, 1.0}, {0.32, 0.0}, {1e-05, 1.5}, {1e16, 2.0},
                                                           {0.6, 0.1 + 0.2}};
    // Everything after the -c script becomes one argument each, so sys.argv[1:] holds just the
    // texts. json.loads calls parse_constant for NaN and the infinities, so one of those words
    // would end the run with an error.
    std::vector<std::string> argv = {test::SYSTEM_PYTHON, "-c",
                                     "import json, sys\n"
                                     "def refuse(word):\n"
                                     "    raise ValueError(word)\n"
                                     "for t in sys.argv[1:]:\n"
                                     "    o = json.loads(t, parse_constant=refuse)\n"
                                     "    print(list(o) == ['cut_gap_cm', 'margin_cm'], repr(o['cut_gap_cm']),\n"
                                     "          repr(o['margin_cm']), json.dumps(o) == t)\n"};
    std::string want;
    // The argument and its expected output line are added in the same step, which keeps both in
    // the same order.
    for (const auto& [a, b] : values) {
        argv.push_back(dump_nest_params(orvane::CutGap::from_cm(a), b));
        want += "True " + util::repr(a) + " " + util::repr(b) + " True\n";
    }
    const auto run = test::run_program(argv, false);
    // A failed start or a Python exception stops the test here and shows the error output, instead
    // of a confusing difference between texts.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, want);
}

// ---------------------------------------------------------------------------
// Perimeter chains, coverage and gouge checks

TEST(ToolpathPerimeter, ChainsOfTheFreeOutline) {
    auto chains = [](const SharedSpans& s) { return perimeter_chains(0, 0, 100, 50, s); };
    SharedSpans se = spans_on("S", {{50, 100}});
    se.E = {{0, 20}};
    SharedSpans sn = spans_on("S", {{0, 100}});
    sn.N = {{0, 100}};
    SharedSpans sw = spans_on("S", {{0, 40}});
    sw.W = {{0, 10}};
    const SharedSpans all{{{0, 100}}, {{0, 50}}, {{0, 100}}, {{0, 50}}};
    // A chain starts where a shared stretch ends and runs counter-clockwise to the next one: for
    // "mid S" from (60, 0) all the way round to (30, 0). Spans are clipped to the edge, so the one
    // at 120 to 150 vanishes and -5 to 120 counts as the full edge. Spans that meet at a corner,
    // or are a hair apart, leave no chain between them. With no usable span the result is empty,
    // which is also the answer when everything is shared.
    const std::vector<std::tuple<std::string, SharedSpans, std::vector<Chain>>> rows = {
        {"nothing", {}, {}},
        {"beyond", spans_on("S", {{120, 150}}), {}},
        {"mid S", spans_on("S", {{30, 60}}), {{{60, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}, {30, 0}}}},
        {"all S", spans_on("S", {{0, 100}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}},
        {"wide S", spans_on("S", {{-5, 120}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}},
        {"S and E meet", se, {{{100, 20}, {100, 50}, {0, 50}, {0, 0}, {50, 0}}}},
        {"S and N", sn, {{{100, 0}, {100, 50}}, {{0, 50}, {0, 0}}}},
        {"S and W at SW", sw, {{{40, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 10}}}},
        {"all", all, {}},
        {"1e-10 apart", spans_on("S", {{0, 50}, {50 + 1e-10, 100}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}},
        {"5e-7 apart", spans_on("S", {{0, 50}, {50 + 5e-7, 100}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}},
        {"lo > hi", spans_on("S", {{60, 30}}), {}},
    };
    for (const auto& [name, s, want] : rows) EXPECT_EQ(chains(s), want) << name;
    EXPECT_TRUE(perimeter_chains(0, 0, 0, 50, spans_on("S", {{0, 10}})).empty());
    EXPECT_TRUE(perimeter_chains(0, 0, 100, -5, spans_on("S", {{0, 10}})).empty());
}

TEST(ToolpathPerimeter, UncoveredLengthIsAUnion) {
    // This chain and the span from 30 to 60 make up the full outline of 300: the chain is 40 + 50
    // + 100 + 50 + 30 = 270 long and the span 30.
    const Chain around = {{60, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}, {30, 0}};
    const SharedSpans mid = spans_on("S", {{30, 60}});
    const SharedSpans all{{{0, 100}}, {{0, 50}}, {{0, 100}}, {{0, 50}}};
    struct Row {
        std::string name;
        std::optional<SharedSpans> spans;
        std::vector<Chain> chains;
        // A remainder up to and including tol is reported as 0; a larger one is returned in full,
        // without tol taken off.
        double tol, want;
    };
    // The result is 300 less the union of spans and chains. In "chain off the outline" the piece
    // across y = 10 counts for nothing and the piece up the right side covers 40, so 300 - 100 -
    // 40 = 160 is left. In "overlapping chains" the shared stretches count once and the outline
    // still closes. Having no chains at all gives 300 here, although perimeter_chains returns an
    // empty list for a part without spans.
    const std::vector<Row> rows = {
        {"span and its chain", mid, {around}, 0.1, 0.0},
        {"span, no chains", mid, {}, 0.1, 270.0},
        {"span beyond the edge", spans_on("S", {{120, 150}}), {}, 0.1, 300.0},
        {"all edges spanned", all, {}, 0.1, 0.0},
        {"shortfall equal to tol", spans_on("S", {{0, 99.5}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}, 0.5, 0.0},
        {"shortfall above tol", spans_on("S", {{0, 99.25}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}, 0.5, 0.75},
        {"none at all", std::nullopt, {}, 0.1, 300.0},
        {"tol 0", spans_on("S", {{0, 99.9}}), {{{100, 0}, {100, 50}, {0, 50}, {0, 0}}}, 0.0, 300.0 - 299.9},
        // Overlaps count once: the same span twice still leaves 200 uncut.
        {"span given twice", spans_on("S", {{0, 100}, {0, 100}}), {}, 0.1, 200.0},
        // A chain over a shared edge covers nothing new.
        {"chain over the span", spans_on("S", {{0, 100}}), {{{0, 0}, {100, 0}}}, 0.1, 200.0},
        // A chain that leaves the outline covers nothing.
        {"chain off the outline", spans_on("S", {{0, 100}}), {{{0, 10}, {100, 10}, {100, 50}}}, 0.1, 160.0},
        {"chain across a corner", spans_on("S", {{0, 100}}), {{{100, 0}, {0, 50}}}, 0.1, 200.0},
        {"overlapping chains", spans_on("S", {{0, 100}}),
         {{{100, 0}, {100, 50}, {0, 50}}, {{100, 30}, {100, 50}, {0, 50}, {0, 0}}}, 0.0, 0.0},
    };
    for (const auto& r : rows) {
        const double got = perimeter_uncovered(0, 0, 100, 50, r.spans, r.chains, r.tol);
        EXPECT_NEAR(got, r.want, 1e-9) << r.name;
        // Where nothing is wanted the answer has to be exactly 0, so that rounding dust does not
        // read as an uncut piece.
        if (r.want == 0.0) {
            EXPECT_EQ(got, 0.0) << r.name;
        }
    }
    EXPECT_EQ(perimeter_uncovered(0, 0, 0, 50, mid, {around}), 0.0);
    EXPECT_EQ(perimeter_uncovered(0, 0, 100, -1, std::nullopt, {}), 0.0);
}

TEST(ToolpathPerimeter, GougeCheckTestsEverySegment) {
    // The empty middle entry keeps its index, so a hit on the right-hand rectangle must report 2
    // and not 1.
    const Rects rects = {Box{0, 0, 100, 50}, std::nullopt, Box{110, 0, 200, 50}};
    using O = std::optional<std::size_t>;
    const std::vector<std::tuple<std::string, Chain, O, O>> rows = {
        {"down the gap", {{105, -1}, {105, 60}}, std::nullopt, std::nullopt},
        {"point in 2", {{150, 25}}, std::nullopt, 2},
        {"just inside 0", {{99.97, 25}}, std::nullopt, 0},
        {"within tol of the edge", {{99.99, 25}}, std::nullopt, std::nullopt},
        {"outside", {{100.01, 25}}, std::nullopt, std::nullopt},
        {"exactly tol inside", {{0.02, 25}}, std::nullopt, std::nullopt},
        {"skipped", {{50, 25}, {50, 60}}, 0, std::nullopt},
        {"lowest index wins", {{150, 25}, {50, 25}}, std::nullopt, 0},
        // Both ends outside part 0, the pass straight through it.
        {"crossing", {{-10, 25}, {110, 25}}, std::nullopt, 0},
        {"crossing a corner", {{90, -5}, {105, 10}}, std::nullopt, 0},
        {"grazing the shrunk edge", {{-10, 50 - 0.02}, {250, 50 - 0.02}}, std::nullopt, std::nullopt},
        {"along the waste", {{-0.3, 50.3}, {100.3, 50.3}, {100.3, -0.3}}, std::nullopt, std::nullopt},
        {"empty", {}, std::nullopt, std::nullopt},
    };
    // Each rectangle is shrunk by 0.02 on every side and only its inside counts: part 0 ends at
    // 99.98, so 99.97 hits and 99.99 does not. Segments are tested along their length, which finds
    // the pass from -10 to 110 with both ends outside. The lowest part index is returned even if
    // the chain enters a later part first, and the skipped part is ignored altogether.
    for (const auto& [name, chain, skip, want] : rows) EXPECT_EQ(chain_hits_part(chain, rects, skip), want) << name;
    EXPECT_EQ(chain_hits_part({{50, 25}}, {}), std::nullopt);
    // Shrinking takes 0.02 from both sides of a width of 0.04 and leaves no inside, so a part this
    // narrow cannot be hit.
    EXPECT_EQ(chain_hits_part({{0.02, 0.02}, {10, 10}}, {Box{0, 0, 0.04, 100}}), std::nullopt);  // too narrow
}

// ---------------------------------------------------------------------------
// Polygon outlines

TEST(ToolpathPerimeter, SharedChainsFreeTheSmallestPartFirst) {
    // The result is a list of chain positions, not part numbers; owners gives the part each chain
    // belongs to.
    struct Row {
        const char* what;
        std::vector<std::size_t> owners;
        std::map<std::size_t, double> area;
        std::vector<std::size_t> want;
    };
    const Row rows[] = {
        {"parts by footprint, each part's chains together and in order",
         {0, 0, 1, 2, 1, 0},
         {{0, 3320.0}, {1, 440.0}, {2, 900.0}},
         {2, 4, 3, 0, 1, 5}},
        {"equal footprints keep the order their parts first appear", {5, 3, 5, 3}, {{3, 10.0}, {5, 10.0}}, {0, 2, 1, 3}},
        {"a part without a footprint, or a NaN one, comes last", {7, 8, 9}, {{8, kNaN}, {9, 1.0}}, {2, 0, 1}},
        {"nothing to order", {}, {}, {}},
    };
    // In the first row part 1 has the least area, so its chains 2 and 4 come first, then chain 3
    // of part 2, then 0, 1 and 5 of part 0. A NaN area counts as unknown, and parts of unknown
    // area come last in the order they first appear.
    for (const auto& r : rows) EXPECT_EQ(smallest_part_first(r.owners, r.area), r.want) << r.what;

    // With the chains: within a part nearest entry first, from where the
    // part before left off.
    const std::vector<Chain> chains = {{{0, 0}, {0, 10}}, {{50, 50}, {50, 60}}, {{9, 10}, {9, 0}}, {{1, 11}, {5, 11}}};
    // Part 0 is the smaller and goes first. Its chain 0 ends at (0, 10); chain 3 starts at (1,
    // 11), about 1.4 away, and chain 2 at (9, 10), 9 away, so 3 comes before 2. Chain 1 belongs to
    // the larger part and waits to the end.
    EXPECT_EQ(smallest_part_first({0, 1, 0, 0}, {{0, 1.0}, {1, 2.0}}, &chains), (std::vector<std::size_t>{0, 3, 2, 1}));
    // Parts of equal footprint: the one entered nearest comes next (part 1,
    // listed first, lies far off); a larger part still waits for them all.
    const std::vector<Chain> twins = {{{0, 0}, {10, 0}}, {{200, 0}, {210, 0}}, {{12, 0}, {20, 0}}, {{11, 1}, {11, 5}}};
    // After chain 0 ends at (10, 0), chain 3 has the nearest start, at (11, 1), but its part has
    // the larger area 6. Chain 2 at (12, 0) is therefore next, then the far chain 1, and chain 3
    // last: area comes before distance.
    EXPECT_EQ(smallest_part_first({0, 1, 2, 3}, {{0, 5.0}, {1, 5.0}, {2, 5.0}, {3, 6.0}}, &twins),
              (std::vector<std::size_t>{0, 2, 1, 3}));
    const std::vector<Chain> one = {{{0, 0}, {1, 0}}};
    // Two owners with one chain would mean reading past the chains, so lists of different length
    // throw.
    EXPECT_THROW(smallest_part_first({0, 1}, {}, &one), std::invalid_argument);
}

TEST(ToolpathPolygons, EdgesAlongAndOrientation) {
    const Ring open = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    const auto e = polygon_edges(open);
    ASSERT_EQ(e.size(), 4u);
    // A ring that repeats its first point at the end gives the same edges as the open one, and so
    // does one that closes to within 5e-10.
    EXPECT_EQ(polygon_edges({{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}}), e);
    EXPECT_EQ(polygon_edges({{0, 0}, {50, 0}, {50, 50}, {0, 50}, {5e-10, 0}}).size(), 4u);
    const auto rep = polygon_edges({{0, 0}, {50, 0}, {50, 0}, {50, 40}, {0, 40}});
    // A repeated vertex makes no edge and takes no index, so edge 1 is the next real side. Code
    // that holds edge indices must count real edges, not vertices.
    ASSERT_EQ(rep.size(), 4u);
    EXPECT_EQ(rep[1], (Segment{Point{50, 0}, Point{50, 40}}));
    EXPECT_TRUE(polygon_edges({}).empty());
    EXPECT_TRUE(polygon_edges({{1, 1}}).empty());

    EXPECT_TRUE(polygon_is_ccw({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(polygon_is_ccw({{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    // An empty ring counts as counter-clockwise, while points on one line, whose area is also
    // zero, do not.
    EXPECT_TRUE(polygon_is_ccw({}));
    EXPECT_FALSE(polygon_is_ccw({{0, 0}, {5, 0}, {10, 0}}));

    // The position is a distance along the direction and is not clamped: 15 on a 10 cm edge lands
    // beyond its end. Two equal points give no direction, and the start is returned.
    EXPECT_EQ(_along({0, 0}, {10, 0}, 15), (Point{15, 0}));
    EXPECT_EQ(_along({3, 4}, {3, 4}, 2), (Point{3, 4}));
    EXPECT_EQ(_edge_len({0, 0}, {3, 4}), 5.0);
}

TEST(ToolpathPolygons, TabLayoutAndRemovalRecords) {
    const Ring rect = {{0, 0}, {60, 0}, {60, 40}, {0, 40}};
    // Each edge gives a tab 5 cm from its start and one 5 cm from its end, and edges names the
    // edge of each tab at the same position. The centres are those of tab_layout, but listed by
    // edge instead of by corner.
    const PolygonTabLayout all = polygon_tab_layout(rect);
    EXPECT_EQ(all.points, (std::vector<Point>{{5, 0}, {55, 0}, {60, 5}, {60, 35}, {55, 40}, {5, 40}, {0, 35}, {0, 5}}));
    EXPECT_EQ(all.edges, (std::vector<std::size_t>{0, 0, 1, 1, 2, 2, 3, 3}));
    // The set names edges to leave out. Edge 1 is the right-hand side, so (60, 5) and (60, 35) go
    // and the rest keep their order.
    const auto no_e = polygon_tab_layout(rect, TAB_CORNER_OFFSET_CM, POLY_MIN_EDGE_CM, {1});
    EXPECT_EQ(no_e.points, (std::vector<Point>{{5, 0}, {55, 0}, {55, 40}, {5, 40}, {0, 35}, {0, 5}}));
    EXPECT_EQ(polygon_tab_layout(rect, TAB_CORNER_OFFSET_CM, POLY_MIN_EDGE_CM, {9}), all);  // no such edge

    // Edge lengths at the thresholds: 12 takes two tabs 2 apart, 11.99 one,
    // 4 one, 3.99 none.
    auto tabs_on_first_edge = [](double len) {
        // The tip at height 50 makes the two slanted edges long enough for tabs of their own, so
        // only the tabs on edge 0 are counted.
        const auto l = polygon_tab_layout({{0, 0}, {len, 0}, {len / 2, 50}});
        return std::count(l.edges.begin(), l.edges.end(), 0u);
    };
    EXPECT_EQ(tabs_on_first_edge(12.0), 2);
    EXPECT_EQ(polygon_tab_layout({{0, 0}, {12, 0}, {6, 50}}).points[1], (Point{7, 0}));
    EXPECT_EQ(tabs_on_first_edge(11.99), 1);
    EXPECT_EQ(tabs_on_first_edge(4.0), 1);
    EXPECT_EQ(tabs_on_first_edge(3.99), 0);
    // min_edge below 2 x offset is not checked: the two tabs cross.
    const auto crossed = polygon_tab_layout({{0, 0}, {8, 0}, {4, 50}}, 5, 6);
    EXPECT_EQ(crossed.points[0], (Point{5, 0}));
    EXPECT_EQ(crossed.points[1], (Point{3, 0}));

    const Ring edge = {{0, 0}, {60, 0}, {60, 40}, {0, 40}};
    // The layout is written by hand to reach cases the layout function does not give: tabs close
    // to a corner, and edge 7, which the ring does not have. That last one must still come back as
    // a record without edge or segment.
    const PolygonTabLayout hand{{{5, 0}, {0.4, 0}, {0.5, 0}, {9, 9}}, {0, 0, 0, 7}};
    const auto recs = polygon_removal_segments(edge, hand, 1.5, 1.0);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0], (TabRemoval{{5, 0}, EdgeId{std::size_t{0}}, Segment{Point{3.5, 0}, Point{6.5, 0}}, false}));
    EXPECT_EQ(recs[1].edge, EdgeId{std::size_t{0}});
    ASSERT_TRUE(recs[1].seg);
    // The start 0.4 - 1.5 is clamped to 0 and the end is 0.4 + 1.5 = 1.9. The result comes from a
    // calculation along the edge, hence the tolerance.
    expect_chain_near({(*recs[1].seg)[0], (*recs[1].seg)[1]}, {{0, 0}, {1.9, 0}}, 1e-12, "tab at 0.4");
    EXPECT_TRUE(recs[1].is_short);  // 0.4 < 0.5
    EXPECT_FALSE(recs[2].is_short);
    EXPECT_EQ(recs[3], (TabRemoval{{9, 9}, std::nullopt, std::nullopt, false}));
    // A midpoint tab on a 5 cm edge with a 3 cm reach: clamped to the edge.
    const Ring five = {{0, 0}, {5, 0}, {5, 20}, {0, 20}};
    const PolygonTabLayout mid{{{2.5, 0}}, {0}};
    EXPECT_EQ(polygon_removal_segments(five, mid, 3.0)[0].seg, (Segment{Point{0, 0}, Point{5, 0}}));
    // Half of a 6 cm tab is 3, more than the 2.5 available on either side, so the record is short.
    // Half of 5 is exactly 2.5 and is not short.
    EXPECT_TRUE(polygon_removal_segments(five, mid, 3.0, 6.0)[0].is_short);
    EXPECT_FALSE(polygon_removal_segments(five, mid, 3.0, 5.0)[0].is_short);
    // Lists of different length: the surplus is ignored.
    EXPECT_EQ(polygon_removal_segments(five, {{{2.5, 0}, {5, 10}}, {0}}, 1.0).size(), 1u);
    EXPECT_EQ(polygon_removal_segments({}, mid, 1.0)[0].edge, std::nullopt);
}

TEST(ToolpathPolygons, AxisEdgesCarryTheirOutwardSide) {
    const Ring L = {{0, 0}, {60, 0}, {60, 30}, {30, 30}, {30, 72}, {0, 72}};
    // Each entry gives axis, position, lower and upper end, edge index and outward side. The ends
    // are in ascending order even where the edge runs downward. The edge at x = 30 from 30 to 72
    // has its outward side at +1, toward the notch of the L.
    const std::vector<AxisEdge> want = {{"h", 0, 0, 60, 0, -1},  {"v", 60, 0, 30, 1, 1}, {"h", 30, 30, 60, 2, 1},
                                        {"v", 30, 30, 72, 3, 1}, {"h", 72, 0, 30, 4, 1}, {"v", 0, 0, 72, 5, -1}};
    EXPECT_EQ(axis_edges(L), want);
    // The same outline clockwise: the same sides outward.
    Ring cw(L.rbegin(), L.rend());
    // Turning the ring round changes the edge indices, so the edges are matched by axis, position
    // and lower end. The outward side must stay the same, since it depends on where the material
    // is and not on the drawing direction.
    for (const auto& e : axis_edges(cw)) {
        const auto it = std::find_if(want.begin(), want.end(),
                                     [&](const AxisEdge& w) { return w.axis == e.axis && w.pos == e.pos && w.lo == e.lo; });
        ASSERT_NE(it, want.end());
        EXPECT_EQ(e.outward, it->outward);
    }
    EXPECT_EQ(axis_edges({{0, 0}, {0.0000005, 50}, {-10, 50}}).front().axis, "v");
    // A lean of 0.00001 is too much, while 0.0000005 in the line above still counts as upright.
    const auto off = axis_edges({{0, 0}, {0.00001, 50}, {-10, 50}, {-10, 0}});
    EXPECT_EQ(off.front().edge, 1u);  // the leaning edge is dropped, its index not reused
    EXPECT_EQ(axis_edges({{0, 0}, {10, 0}, {5, 20}}).size(), 1u);
    EXPECT_TRUE(axis_edges({}).empty());
}

TEST(ToolpathPolygons, OutlinesPairOnlyAcrossFacingEdges) {
    const Ring p0 = {{0, 0}, {60, 0}, {60, 30}, {0, 30}};
    auto p1 = [](double y0) { return Ring{{60.8, y0}, {100, y0}, {100, 50}, {60.8, 50}}; };
    // The gap runs from 60 to 60.8, so the centre is 60.4, and the shared heights are 10 to 30.
    // Edge 1 is the right side of the first ring and edge 3 the left side of the second.
    const CommonLine pair{"v", 60.4, {10, 30}, {0, 1}, std::nullopt, std::pair<std::size_t, std::size_t>{1, 3}};
    EXPECT_EQ(shared_segments_edges({axis_edges(p0), axis_edges(p1(10))}, 0.8), std::vector<CommonLine>{pair});
    // A cutter of 0.79 still pairs with the gap of 0.8, one of 0.75 no longer does.
    EXPECT_EQ(shared_segments_edges({axis_edges(p0), axis_edges(p1(10))}, 0.79), std::vector<CommonLine>{pair});
    EXPECT_TRUE(shared_segments_edges({axis_edges(p0), axis_edges(p1(10))}, 0.75).empty());
    const auto at20 = shared_segments_edges({axis_edges(p0), axis_edges(p1(20))}, 0.8);
    ASSERT_EQ(at20.size(), 1u);
    // The overlap of 20 to 30 is exactly 10, which is still enough; raising the lower end to 21
    // leaves 9 and gives no record.
    EXPECT_EQ(at20[0].span, (Span{20, 30}));
    EXPECT_TRUE(shared_segments_edges({axis_edges(p0), axis_edges(p1(21))}, 0.8).empty());
    // A 0.5 cm strip beside a neighbour at x = 10.8: its side at x = 10 lies
    // 0.8 from the neighbour's edge but faces away from it, and a pass there
    // would cut the strip. No record.
    const Ring strip = {{10, 0}, {10.5, 0}, {10.5, 50}, {10, 50}};
    const Ring right = {{10.8, 0}, {40, 0}, {40, 50}, {10.8, 50}};
    EXPECT_TRUE(shared_segments_edges({axis_edges(strip), axis_edges(right)}, 0.8).empty());
    EXPECT_TRUE(shared_segments_edges({axis_edges(right), axis_edges(strip)}, 0.8).empty());
    // A clockwise ring pairs as its counter-clockwise twin does.
    const Ring p0cw(p0.rbegin(), p0.rend());
    const auto cw = shared_segments_edges({axis_edges(p0cw), axis_edges(p1(10))}, 0.8);
    ASSERT_EQ(cw.size(), 1u);
    EXPECT_EQ(cw[0].center, 60.4);
    EXPECT_TRUE(shared_segments_edges({{}, axis_edges(p1(10))}, 0.8).empty());
    EXPECT_TRUE(shared_segments_edges({}, 0.8).empty());

    const std::vector<CommonLine> raw = {{"v", 1, {0, 1}, {0, 2}, {}, std::pair<std::size_t, std::size_t>{1, 3}},
                                         {"v", 1, {0, 1}, {0, 1}, {}, std::pair<std::size_t, std::size_t>{1, 0}}};
    // Each part maps to the set of its shared edges. Both records name edge 1 of part 0, and it is
    // kept once.
    EXPECT_EQ(shared_edge_map(raw), (SharedEdgeMap{{0, {1}}, {1, {0}}, {2, {3}}}));
    // Merging clears the edge pairs, so a merged list gives an empty map. The map has to be built
    // from the raw records before they are merged.
    EXPECT_TRUE(shared_edge_map(merge_segments(raw, 1.0)).empty());
}

TEST(ToolpathPolygons, ClearanceChecks) {
    using O = std::optional<ClosePair>;
    const Box a{0, 0, 10, 10};
    // Pairs are reported when their facing sides are nearer than the cutter by more than a small
    // tolerance: 0.785 passes as 0.8, 0.77 does not. Touching, or overlapping by 0.01, is reported
    // as a gap of 0. An overlap of 0.1 gives no pair, and neither do boxes that face each other
    // only across a corner, so an empty result does not prove that boxes lie apart.
    const std::vector<std::tuple<std::string, Box, O>> rows = {
        {"gap 0.3", {10.3, 2, 20, 8}, ClosePair{0, 1, 0.3000000000000007}},
        {"cutter wide", {10.8, 0, 20, 10}, std::nullopt},
        {"within tol of the cutter", {10.785, 0, 20, 10}, std::nullopt},
        {"0.77", {10.77, 0, 20, 10}, ClosePair{0, 1, 10.77 - 10}},
        {"touching", {10, 0, 20, 10}, ClosePair{0, 1, 0.0}},
        {"overlap 0.01", {9.99, 0, 20, 10}, ClosePair{0, 1, 0.0}},
        {"overlap 0.1", {9.9, 0, 20, 10}, std::nullopt},
        {"diagonal", {10.2, 10.2, 20, 20}, std::nullopt},
        {"across y", {0, 10.5, 10, 20}, ClosePair{0, 1, 0.5}},
    };
    for (const auto& [name, b, want] : rows) {
        const auto got = too_close_pairs({a, b}, 0.8);
        // A row that wants no pair ends here; going on would read got[0] of an empty list.
        if (!want) {
            EXPECT_TRUE(got.empty()) << name;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << name;
        EXPECT_EQ(got[0].i, want->i);
        EXPECT_EQ(got[0].j, want->j);
        EXPECT_NEAR(got[0].gap_cm, want->gap_cm, 1e-12) << name;
    }
    const auto gap = too_close_pairs({std::nullopt, Box{0, 0, 10, 10}, Box{10.1, 0, 20, 10}}, 0.8);
    // The absent box keeps index 0, so the pair is reported as 1 and 2.
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_EQ(gap[0].i, 1u);
    EXPECT_EQ(gap[0].j, 2u);

    // A 10 cm square with a slot of the given width and depth cut into the middle of its top side.
    // Edge 3 goes down the right wall of the slot and edge 5 up the left one.
    auto slot = [](double w, double depth) {
        const double l = 5 - w / 2, r = 5 + w / 2, b = 10 - depth;
        return Ring{{0, 0}, {10, 0}, {10, 10}, {r, 10}, {r, b}, {l, b}, {l, 10}, {0, 10}};
    };
    const auto s = narrow_outline_gaps(slot(0.6, 3), 0.8);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].edge_i, 3u);
    EXPECT_EQ(s[0].edge_j, 5u);
    EXPECT_NEAR(s[0].gap_cm, 0.6, 1e-12);
    // A slot only 0.4 deep is not reported, nor is one exactly as wide as the cutter. The triangle
    // after that has no two edges parallel to an axis and so no pair to compare.
    EXPECT_TRUE(narrow_outline_gaps(slot(0.6, 0.4), 0.8).empty());
    EXPECT_TRUE(narrow_outline_gaps(slot(0.8, 3), 0.8).empty());
    EXPECT_TRUE(narrow_outline_gaps({{0, 0}, {10, 1}, {5, 9}}, 0.8).empty());
}

TEST(ToolpathPolygons, PerimeterChainsAndUncoveredUnion) {
    // A hexagon p0..p5.
    const Ring hex = {{0, 0}, {10, 0}, {15, 8}, {10, 16}, {0, 16}, {-5, 8}};
    const auto& p = hex;
    // Shared edges 0 and 3 cut the hexagon into two chains, p1 to p3 and p4 round to p0. With one
    // shared edge the single chain starts at that edge's end and comes round to its start.
    EXPECT_EQ(polygon_perimeter_chains(hex, {0, 3}), (std::vector<Chain>{{p[1], p[2], p[3]}, {p[4], p[5], p[0]}}));
    EXPECT_EQ(polygon_perimeter_chains(hex, {2}), (std::vector<Chain>{{p[3], p[4], p[5], p[0], p[1], p[2]}}));
    const Ring sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(polygon_perimeter_chains(sq, {1}), (std::vector<Chain>{{sq[2], sq[3], sq[0], sq[1]}}));
    EXPECT_EQ(polygon_perimeter_chains(sq, {0}), (std::vector<Chain>{{sq[1], sq[2], sq[3], sq[0]}}));
    const Ring closed = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The closed ring and the one with a repeated vertex number their edges as the plain square
    // does, so index 1 means the same side in all three.
    EXPECT_EQ(polygon_perimeter_chains(closed, {1}), polygon_perimeter_chains(sq, {1}));
    // A repeated vertex takes no edge index.
    const Ring rep = {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(polygon_perimeter_chains(rep, {1}), polygon_perimeter_chains(sq, {1}));
    for (const Ring& r : {Ring{}, Ring{{1, 1}}}) {
        EXPECT_TRUE(polygon_perimeter_chains(r, {0}).empty());
        EXPECT_EQ(polygon_uncovered(r, {0}), 0.0);
    }
    // An empty result stands for two opposite cases: no edge is shared, or all are.
    // polygon_uncovered tells them apart below, with 40 for the first and 0 for the second.
    EXPECT_TRUE(polygon_perimeter_chains(sq, {}).empty());
    EXPECT_TRUE(polygon_perimeter_chains(sq, {0, 1, 2, 3}).empty());
    EXPECT_TRUE(polygon_perimeter_chains(sq, {5, 6}).empty());  // no shared index names an edge
    EXPECT_EQ(polygon_uncovered(sq), 40.0);
    EXPECT_EQ(polygon_uncovered(sq, {0, 1, 2, 3}), 0.0);
    EXPECT_EQ(polygon_uncovered(sq, {1}, polygon_perimeter_chains(sq, {1})), 0.0);
    EXPECT_EQ(polygon_uncovered(closed, {1}, polygon_perimeter_chains(closed, {1})), 0.0);
    // A union, not a balance: a chain run twice, or over a shared edge, or off
    // the outline, does not hide the gap that leaves the part joined.
    EXPECT_EQ(polygon_uncovered(sq, {1}, {{sq[2], sq[3]}, {sq[2], sq[3]}, {sq[2], sq[3]}}), 20.0);
    // The chain runs along the shared edge itself and adds nothing to its 10 cm, so 30 of 40
    // remain however often it is repeated.
    EXPECT_EQ(polygon_uncovered(sq, {1}, {{sq[1], sq[2]}, {sq[1], sq[2]}}), 30.0);
    EXPECT_EQ(polygon_uncovered(sq, {1}, {{{0, 5}, {10, 5}}, {{0, 5}, {10, 5}}, {{0, 5}, {10, 5}}}), 30.0);
    // A piece from x = 2 to 4 on the top edge counts with its own length: 40 - 10 - 2 = 28.
    EXPECT_EQ(polygon_uncovered(sq, {1}, {{{2, 10}, {4, 10}}}), 28.0);
    EXPECT_EQ(polygon_uncovered(sq, {9}), 40.0);  // an index naming no edge adds nothing
}

// ---------------------------------------------------------------------------
// Floors, chain hygiene, grooves

TEST(ToolpathFloors, BoreAndGrooveFloorTables) {
    // Each row gives width, height and area. A circle fills pi/4, about 0.785, of its square, and
    // the accepted share is 0.77 to 0.80. The first row has 0.19635 / 0.25 = 0.7854. Width and
    // height may differ by 0.01 and the size may go up to 4.0; a width of zero or a negative area
    // gives false.
    const std::vector<std::tuple<double, double, double, bool>> bores = {
        {0.5, 0.5, 0.19635, true},  {3.5, 3.5, 9.6211, true},   {4.0, 4.0, 12.5664, true}, {4.5, 4.5, 15.9043, false},
        {1.0, 1.01, 0.79325, true}, {0.8, 10.0, 8.0, false},    {1.0, 1.5, 1.2, false},    {1.0, 1.0, 1.0, false},
        {1.0, 1.0, 0.77, true},     {1.0, 1.0, 0.8, true},      {1.0, 1.0, 0.7699, false}, {1.0, 1.0, 0.8001, false},
        {0.0, 1.0, 1.0, false},     {1.0, 1.0, -0.785, false},
    };
    for (const auto& [w, h, a, want] : bores) EXPECT_EQ(looks_like_bore_floor(w, h, a), want) << w << " " << h << " " << a;
    EXPECT_TRUE(is_groove_floor(4, 0, 60.0, 0.8));
    EXPECT_FALSE(is_groove_floor(0, 2, 3.5, 3.5));
    // The longer side has to reach 1.0: 0.9 x 0.5 fails and 1.0 x 0.5 passes. It may be either
    // side, as 0.5 x 1.2 shows.
    EXPECT_FALSE(is_groove_floor(4, 0, 0.9, 0.5));
    EXPECT_TRUE(is_groove_floor(4, 0, 1.0, 0.5));
    EXPECT_TRUE(is_groove_floor(1, 3, 0.5, 1.2));
    EXPECT_TRUE(floor_opens_up(1.0));
    // The value has to be above 0.5, not equal to it. A missing value or a NaN counts as not
    // opening up.
    EXPECT_TRUE(floor_opens_up(0.51));
    EXPECT_FALSE(floor_opens_up(0.5));
    EXPECT_FALSE(floor_opens_up(-1.0));
    EXPECT_FALSE(floor_opens_up(std::nullopt));
    EXPECT_FALSE(floor_opens_up(kNaN));
}

TEST(ToolpathHygiene, DegenerateChainTable) {
    using C3 = std::vector<std::array<double, 3>>;
    // A chain is dropped for one of three reasons: fewer than two points, too little length, or an
    // end back at the start with almost no area inside. "out and back" is 2 cm long and still
    // encloses nothing. The sliver is a triangle of 0.03 x 0.02 / 2 = 0.0003. "nearly closed" ends
    // 0.01 from its start but encloses nearly a full square, so it stays.
    const std::vector<std::tuple<std::string, Chain, double, bool>> rows = {
        {"empty", {}, 0, true},
        {"one point", {{0, 0}}, 0, true},
        {"too short", {{0, 0}, {0.01, 0}}, 0.01, true},
        {"zero", {{1, 1}, {1, 1}}, 0, true},
        {"open", {{0, 0}, {1, 0}}, 1, false},
        {"out and back", {{0, 0}, {1, 0}, {0, 0}}, 2, true},
        {"collinear loop", {{0, 0}, {1, 0}, {2, 0}, {0, 0}}, 4, true},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 4, false},
        {"nearly closed", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.01, 0}}, 3.99, false},
        {"sliver", {{0, 0}, {0.03, 0}, {0, 0.02}, {0, 0}}, 0.03 + std::sqrt(0.0013) + 0.02, true},
    };
    for (const auto& [name, c, len, want] : rows) {
        EXPECT_NEAR(chain_length_cm(c), len, 1e-12) << name;
        EXPECT_EQ(chain_is_degenerate(c), want) << name;
    }
    const C3 with_z = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 5}};
    EXPECT_NEAR(chain_length_cm(with_z), 2 + std::sqrt(2.0), 1e-12);
    EXPECT_FALSE(chain_is_degenerate(with_z));

    const std::vector<Chain> chains = {{{0, 0}, {1, 0}}, {}, {{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {0, 1}}};
    // The split keeps the input order in both lists and loses nothing: the empty chain is handed
    // back among the dropped ones.
    const auto [kept, dropped] = drop_degenerate_chains(chains);
    EXPECT_EQ(kept, (std::vector<Chain>{chains[0], chains[3]}));
    EXPECT_EQ(dropped, (std::vector<Chain>{chains[1], chains[2]}));
    EXPECT_TRUE(drop_degenerate_chains(std::vector<Chain>{}).first.empty());
    // A wider tolerance widens all three tests.
    EXPECT_TRUE(chain_is_degenerate(Chain{{0, 0}, {0.4, 0}}, 0.5));
    // The last point is about 0.42 from the first, within 0.5, so the chain counts as closed; the
    // area limit is the tolerance squared, 0.25.
    EXPECT_TRUE(chain_is_degenerate(Chain{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0.3, 0.3}}, 0.5));  // closed, area 0.125 < 0.25
}

TEST(ToolpathGrooves, SlotToolTableAndPlan) {
    const Candidates<std::string> bits = {{0.6, "bit 6"}, {0.4, "bit 4"}, {0.3, "bit 3"}};
    using P = std::optional<SlotPick<std::string>>;
    const P none;
    // Two kinds of pick: the cutter already in use comes back without a tool, a bit from the
    // library comes with its name.
    auto cut = [](double d, const char* s) { return P{SlotPick<std::string>{std::nullopt, d, s}}; };
    auto lib = [](const char* t, double d, const char* s) { return P{SlotPick<std::string>{t, d, s}}; };
    // The 0.8 cutter is taken whenever it fits, even if a library bit would fit too; otherwise the
    // widest bit that fits. A difference of up to 0.01 from the width means one "slot" pass: 0.805
    // and 0.795 both do with 0.8. At 0.815 the groove is wider than that and becomes a "pocket".
    // For 0.25 even the 0.3 bit is too wide.
    const std::vector<std::pair<double, P>> rows = {
        {1.0, cut(0.8, "pocket")},        {0.815, cut(0.8, "pocket")},      {0.805, cut(0.8, "slot")},
        {0.8, cut(0.8, "slot")},          {0.795, cut(0.8, "slot")},        {0.7, lib("bit 6", 0.6, "pocket")},
        {0.6, lib("bit 6", 0.6, "slot")}, {0.605, lib("bit 6", 0.6, "slot")}, {0.5, lib("bit 4", 0.4, "pocket")},
        {0.3, lib("bit 3", 0.3, "slot")}, {0.25, none},
    };
    for (const auto& [w, want] : rows)
        EXPECT_EQ(pick_slot_tool(bits, w, SLOT_CLEARANCE_CM, GROOVE_FIT_TOL_CM, 0.8), want) << w;
    EXPECT_EQ(pick_slot_tool(bits, 1.0), lib("bit 6", 0.6, "pocket"));
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{}, 1.0), none);
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{}, 1.0, 0.0, 0.01, 0.8), cut(0.8, "pocket"));
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{}, 0.5, 0.0, 0.01, 0.8), none);
    // Of two equal bits the earlier is taken. Of 0.59 and 0.6, both within the tolerance of a 0.6
    // groove, the wider is taken in either order.
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{{0.6, "first"}, {0.6, "second"}}, 0.6), lib("first", 0.6, "slot"));
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{{0.59, "59"}, {0.6, "60"}}, 0.6), lib("60", 0.6, "slot"));
    EXPECT_EQ(pick_slot_tool(Candidates<std::string>{{0.6, "60"}, {0.59, "59"}}, 0.6), lib("60", 0.6, "slot"));
    // A clearance of 0.1 is taken off the width first, so a 0.9 groove is judged as 0.8 and the
    // cutter fills it in one pass.
    EXPECT_EQ(pick_slot_tool(bits, 0.9, 0.1, GROOVE_FIT_TOL_CM, 0.8), cut(0.8, "slot"));

    const std::vector<std::pair<std::string, double>> grooves = {{"a", 1.0}, {"b", 0.6}, {"c", 0.8}, {"d", 0.25}, {"e", 1.2}};
    // Grooves are grouped by tool and way of cutting, not by width: "a" at 1.0 and "e" at 1.2
    // share a pocket group, while "c" needs the same 0.8 cutter but as a slot and gets its own.
    const auto plan = slot_tool_plan(grooves, bits, SLOT_CLEARANCE_CM, 0.8);
    using G = SlotGroup<std::string, std::string>;
    EXPECT_EQ(plan.groups, (std::vector<G>{{0.8, std::nullopt, {"a", "e"}, "pocket"},
                                           {0.8, std::nullopt, {"c"}, "slot"},
                                           {0.6, "bit 6", {"b"}, "slot"}}));
    // A groove that no tool fits is returned with its width, so the caller can report it and does
    // not lose it without notice.
    EXPECT_EQ(plan.unmachinable, (std::vector<std::pair<std::string, double>>{{"d", 0.25}}));
    EXPECT_EQ(slot_tool_plan(std::vector<std::pair<std::string, double>>{}, bits), (SlotPlan<std::string, std::string>{}));

    // The step for a 0.8 tool is 0.7, limited by the depth, as 0.4 in the next row shows. It does
    // not go below 0.05, so for a depth of 0.03 the step is larger than the depth itself.
    EXPECT_NEAR(groove_stepdown_cm(0.8, 1.2, "pocket"), 0.7, 1e-15);
    EXPECT_EQ(groove_stepdown_cm(0.8, 0.4, "slot"), 0.4);
    EXPECT_EQ(groove_stepdown_cm(0.12, 1.0, "slot"), 0.05);
    EXPECT_EQ(groove_stepdown_cm(0.8, 0.03, "pocket"), 0.05);
    EXPECT_EQ(groove_stepdown_cm(0.8, 1.2, "slot"), groove_stepdown_cm(0.8, 1.2, "pocket"));
}

// ---------------------------------------------------------------------------
// Seeded random checks

TEST(ToolpathRandom, PolygonTabsMatchTheRectangleTabs) {
    // The seed is fixed, so a failing round fails again on the next run and can be followed by its
    // number or the printed values.
    util::Random rng(1739);
    for (int n = 0; n < 400; ++n) {
        const double x0 = rng.uniform(-100, 100), y0 = rng.uniform(-100, 100);
        // The first two rounds put one side at 12 exactly, the limit of the corner rule, which a
        // random draw would hardly hit.
        const double w = n == 0 ? 12.0 : rng.uniform(12, 200), h = n == 1 ? 12.0 : rng.uniform(12, 200);
        const double x1 = x0 + w, y1 = y0 + h;
        const auto a = tab_layout(x0, y0, x1, y1).points;
        // This list is not const because matched points are taken out of it below.
        auto b = polygon_tab_layout({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}).points;
        ASSERT_EQ(a.size(), 8u);
        ASSERT_EQ(b.size(), 8u);
        // The same eight centres, listed by edge rather than by corner; the
        // polygon form reaches them by a division, so up to its last bits.
        for (const Point& p : a) {
            const auto near = std::find_if(b.begin(), b.end(), [&](const Point& q) {
                return std::abs(p[0] - q[0]) <= 1e-9 && std::abs(p[1] - q[1]) <= 1e-9;
            });
            ASSERT_NE(near, b.end()) << util::repr(p[0]) << ", " << util::repr(p[1]) << " of " << util::repr(x0) << " "
                                     << util::repr(y0) << " " << util::repr(w) << " " << util::repr(h);
            // Each match is used up, so one polygon tab cannot stand for two rectangle tabs. With
            // eight on both sides, finding all eight proves that the sets are equal.
            b.erase(near);
        }
    }
}

TEST(ToolpathRandom, ChainsOfEachRuleLeaveNothingUncovered) {
    util::Random rng(39);
    for (int n = 0; n < 500; ++n) {
        const double x0 = rng.uniform(-50, 50), y0 = rng.uniform(-50, 50);
        const double x1 = x0 + rng.uniform(1, 150), y1 = y0 + rng.uniform(1, 150);
        SharedSpans s;
        const int count = static_cast<int>(rng.randint(1, 4));
        for (int k = 0; k < count; ++k) {
            // The same edge can be drawn more than once, so overlapping and nested spans occur as
            // well as spans on several edges.
            const std::string_view e = detail::EDGE_ORDER[rng.randbelow(4)];
            const double lo_e = e == "S" || e == "N" ? x0 : y0, hi_e = e == "S" || e == "N" ? x1 : y1;
            // Every span touches its edge; some reach past its ends.
            const double lo = rng.uniform(lo_e - 5, hi_e - 0.01);
            // The upper end lies at least 0.01 above both the lower end and the start of the edge,
            // so no span is empty or reversed and each one covers some of its edge.
            const double hi = rng.uniform(std::max(lo, lo_e) + 0.01, hi_e + 5);
            s.at(e).push_back({lo, hi});
        }
        const auto chains = perimeter_chains(x0, y0, x1, y1, s);
        // A tolerance of 0 returns the bare remainder. With the usual tolerance a small error in
        // the chains would be rounded away to 0 and not be seen.
        const double gap = perimeter_uncovered(x0, y0, x1, y1, s, chains, 0.0);
        ASSERT_LE(gap, 1e-9) << n;
    }
    for (int n = 0; n < 300; ++n) {
        // A convex ring of 3 to 10 corners, counter-clockwise.
        const std::size_t m = static_cast<std::size_t>(rng.randint(3, 10));
        std::vector<double> angles;
        for (std::size_t k = 0; k < m; ++k) angles.push_back(rng.uniform(0, 2 * M_PI));
        // Sorted angles on one circle give corners in counter-clockwise order, which makes the
        // ring convex and free of crossings.
        std::sort(angles.begin(), angles.end());
        const double cx = rng.uniform(-50, 50), cy = rng.uniform(-50, 50), rad = rng.uniform(5, 80);
        Ring ring;
        for (double a : angles) ring.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
        // The edges are counted by polygon_edges and not taken as the number of corners, since
        // corners that fall together make no edge and the shared indices must name real ones.
        const std::size_t edges = polygon_edges(ring).size();
        std::set<std::size_t> shared;
        const std::size_t pick = static_cast<std::size_t>(rng.randint(1, static_cast<std::int64_t>(edges)));
        // Repeated draws fall together in the set, so fewer edges than pick may be shared. All of
        // them may be shared too, and then the chain list is empty and the shared edges alone must
        // cover the ring.
        for (std::size_t k = 0; k < pick; ++k) shared.insert(rng.randbelow(edges));
        const double gap = polygon_uncovered(ring, shared, polygon_perimeter_chains(ring, shared));
        ASSERT_LE(gap, 1e-9) << n;
    }
}

TEST(ToolpathRandom, RingAndSegmentRecognitionAgree) {
    util::Random rng(2024);
    const double tol = 0.05;
    for (int n = 0; n < 2000; ++n) {
        const double x0 = rng.uniform(-100, 100), y0 = rng.uniform(-100, 100);
        const double x1 = x0 + rng.uniform(1, 120), y1 = y0 + rng.uniform(1, 120);
        const std::array<Point, 4> corners = {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
        Ring ring;
        if (n % 2 == 0) {
            // A true rectangle from any corner, either way round.
            const std::size_t start = rng.randbelow(4);
            const bool ccw = rng.randbelow(2) == 0;
            // Clockwise steps are written as 4 - k because the indices are unsigned and start - k
            // could wrap below zero. With start 1 the order is 1, 0, 3, 2.
            for (std::size_t k = 0; k < 4; ++k) ring.push_back(corners[(start + (ccw ? k : 4 - k)) % 4]);
        } else {
            // Four corners drawn with repetition: mostly no rectangle.
            for (std::size_t k = 0; k < 4; ++k) ring.push_back(corners[rng.randbelow(4)]);
        }
        // Each coordinate moves by at most 0.0125, so two corners on the same side differ by at
        // most 0.025, half the tolerance. A true rectangle must therefore still be recognised.
        for (auto& p : ring) p = {p[0] + rng.uniform(-tol / 4, tol / 4), p[1] + rng.uniform(-tol / 4, tol / 4)};
        std::vector<Segment> segs;
        for (std::size_t k = 0; k < 4; ++k) segs.push_back({ring[k], ring[(k + 1) % 4]});
        const auto from_ring = rect_from_ring(ring, tol);
        // The boxes are compared exactly, and so are the refusals: both readers must find the same
        // rectangle or both find none.
        ASSERT_EQ(from_ring, rect_from_segments(segs, tol)) << n;
        // Only the even rounds are sure to be rectangles. Of the 256 possible odd draws 8 go round
        // all four corners in order, so those rounds mostly test that both readers refuse alike.
        if (n % 2 == 0) {
            ASSERT_TRUE(from_ring.has_value()) << n;
        }
    }
}

TEST(ToolpathRandom, NestTextReadsBackExactly) {
    util::Random rng(7);
    for (int n = 0; n < 2000; ++n) {
        auto draw = [&]() {
            switch (rng.randbelow(4)) {
                case 0: return 0.0;
                case 1: return static_cast<double>(rng.randint(0, 1000)) / 100.0;
                // Cases 2 and 3 both come here, so half the draws spread from about 1e-12 to 1e20
                // and need exponents at either end. All values are zero or positive, because
                // parse_nest_params turns negative ones into nullopt and they could not come back.
                default: return rng.random() * std::pow(10.0, static_cast<double>(rng.randint(-12, 20)));
            }
        };
        const double a = draw(), b = draw();
        const NestParams p = parse_nest_params(dump_nest_params(orvane::CutGap::from_cm(a), b));
        // The comparison is exact: the text must hold enough digits to give back the same double,
        // not one close to it.
        ASSERT_EQ(p, (NestParams{orvane::CutGap::from_cm(a), b})) << util::repr(a) << " " << util::repr(b);
    }
}

}  // namespace
}  // namespace morvel::toolpath_rules
