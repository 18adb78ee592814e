// CTest label: cam_setups
// The run's and the sheet's planning without the host: the configuration
// block, the tool policy, hole windows, groove names, outline checks, the
// part and tab tables, common-line and tab planning and the chains of
// shared parts, over small sheets of rectangles in centimetres.
#include "morvel/pure/cam_rules/setup_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

#include "util/text.h"

namespace {

namespace ms = morvel::machining_setup;
namespace rules = morvel::toolpath_rules;
using Lines = std::vector<std::string>;
using ms::SheetPlan;

// A sheet plan of rectangles (x0, y0, x1, y1) lying at z 0, read as the
// driver reads them: ring, rectangle, box.
SheetPlan rect_sheet(const std::vector<rules::Box>& boxes, double z = 0.0) {
    SheetPlan p;
    for (const auto& b : boxes) {
        p.rings.push_back(rules::Ring{{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}});
        p.rects.push_back(ms::PartRect{b[0], b[1], b[2], b[3], z});
        p._boxes.push_back(b);
        p._rect_why.emplace_back();
    }
    return p;
}

bool has_line(const Lines& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

TEST(SetupPlan, ConfigurationBlockOfTheDefaultsAndEachHoldMode) {
    ms::CamSetupOptions o;
    const Lines got = ms::config_block(0.0, orvane::CutGap::from_cm(0.6), o);
    const Lines want = {
        "Morvel CAM diagnostic",
        std::string(60, '='),
        "Config:",
        "  nesting gap (cut gap) / cutout bit  : 6.00 mm / the gap's",
        "  stock side offset (edge margin)     : 0.00 mm",
        "  stock top skin                      : 0.00 mm",
        "  bit type                            : compression (pass >= 1x \xC3\x98)",
        "  entry move                          : profile ramp 10\xC2\xB0",
        "  max stepdown                        : auto",
        "  bottom height (below the underside) : 0.50 mm",
        "  finishing passes                    : 0",
        "  hinge cups by                       : drill",
        "  exclude HOLES (shelf pins)          : False",
        "  exclude HINGES (cups+pilots)        : False",
        "  hold mode                           : tabs (triangular 10\xC3\x97" "5 mm, small-only=False)",
        "  common-line cutting                 : False",
        std::string(60, '='),
    };
    EXPECT_EQ(got, want);

    // Onion with a skin of 0 shows the default skin; "none" has no suffix; a
    // stepdown of 0 is automatic and a given one is shown.
    o.hold_mode = ms::HoldMode::Onion;
    o.onion_skin_cm = 0.0;
    o.stepdown_cm = 0.0;
    o.entry = "plunge";
    o.compression = false;
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[14], "  hold mode                           : onion (onion 0.4 mm)");
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[8], "  max stepdown                        : auto");
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[7], "  entry move                          : plunge");
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[6], "  bit type                            : straight (bit \xE2\x88\x92 1 mm)");
    o.hold_mode = ms::HoldMode::None;
    o.stepdown_cm = 0.45;
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[14], "  hold mode                           : none");
    EXPECT_EQ(ms::config_block(0.03, orvane::CutGap::from_cm(0.6), o)[8], "  max stepdown                        : 4.50 mm");
}

TEST(SetupPlan, ToolPolicyCeilingsAndNotes) {
    EXPECT_DOUBLE_EQ(ms::fit_ceiling_cm(false, orvane::CutGap::from_cm(0.6)), 0.59);
    EXPECT_DOUBLE_EQ(ms::fit_ceiling_cm(true, orvane::CutGap::from_cm(0.6)), 0.605);
    EXPECT_DOUBLE_EQ(ms::fit_ceiling_cm(false, orvane::CutGap::from_cm(0.06)), 0.05);

    struct Case {
        double tool, bit;
        bool cl_in, cl_out;
        std::vector<std::string> notes;  // leading words of each note
    };
    const std::string wide = "\xE2\x9A\xA0 Cutout endmill \xC3\x98";
    const std::vector<Case> cases = {
        {0.6, 0.6, true, true, {"Cutout endmill \xC3\x98" "6.0 mm is as wide as the \xC3\x98" "6.0 mm nesting gap"}},
        {0.5, 0.6, true, false, {"\xE2\x9A\xA0 COMMON LINE INACTIVE"}},
        // A tool picked for pairing that is wider than the gap also gets the
        // too-wide warning once common line is off.
        {0.8, 0.6, true, false, {"\xE2\x9A\xA0 COMMON LINE INACTIVE", wide + "8.0 mm is not smaller"}},
        {0.6, 0.6, false, false, {wide + "6.0 mm is not smaller"}},
        {0.5, 0.6, false, false, {"Cutout endmill \xC3\x98" "5.0 mm (fits the \xC3\x98" "6.0 mm nesting gap)."}},
    };
    for (const auto& c : cases) {
        util::Report r;
        bool cl = c.cl_in;
        ms::tool_policy_notes(c.tool, orvane::CutGap::from_cm(c.bit), cl, r);
        EXPECT_EQ(cl, c.cl_out) << c.tool;
        ASSERT_EQ(r.notes.size(), c.notes.size()) << c.tool;
        for (std::size_t k = 0; k < r.notes.size(); ++k) EXPECT_EQ(r.notes[k].rfind(c.notes[k], 0), 0u) << r.notes[k];
    }
    util::Report r;
    bool cl = true;
    ms::tool_policy_notes(0.5, orvane::CutGap::from_cm(0.6), cl, r);
    EXPECT_NE(r.notes[0].find("nesting gap \xC3\x98" "6.00 mm, but the largest available is \xC3\x98" "5.00 mm. Either add a "
                            "\xC3\x98" "6.00 mm flat end mill to your tool library, or set the Cut List Cut Gap to 5.00 mm"),
              std::string::npos);

    EXPECT_EQ(ms::cutout_tool_line(std::nullopt, orvane::CutGap::from_cm(0.6)), "Cutout endmill selected: NONE (gap \xC3\x98" "6.00 mm)");
    EXPECT_EQ(ms::cutout_tool_line(0.5, orvane::CutGap::from_cm(0.6)), "Cutout endmill selected: \xC3\x98" "5.00 mm (gap \xC3\x98" "6.00 mm)");

    // A nest that says no gap (no two parts face each other) is said so: no
    // gap is made up for the tool to fit or to pair with.
    util::Report none;
    cl = true;
    ms::tool_policy_notes(0.6, std::nullopt, cl, none);
    EXPECT_TRUE(cl);
    EXPECT_EQ(none.notes, std::vector<std::string>{"Cutout endmill \xC3\x98" "6.0 mm (the nest records no cut gap and no two "
                                                   "of its parts face each other)."});
    EXPECT_TRUE(none.attention.empty());
    EXPECT_EQ(ms::cutout_tool_line(0.6, std::nullopt), "Cutout endmill selected: \xC3\x98" "6.00 mm (no gap)");
    EXPECT_EQ(ms::config_block(0.0, std::nullopt, {.cutter_cm = 0.6})[3],
              "  nesting gap (cut gap) / cutout bit  : none / \xC3\x98" "6.00 mm");
    // With no cutter at all the run says why, whichever is missing.
    EXPECT_EQ(ms::no_cutter_note(orvane::CutGap::from_cm(0.3)),
              "\xE2\x9A\xA0 No cutout bit: no Cutout Bit Diameter was given and the tool libraries hold no flat end mill "
              "for the \xC3\x98" "3.00 mm nesting gap \xE2\x80\x94 no setup made. Add a flat end mill to a tool library or "
              "give the bit's diameter, then run Prepare CAM again.");
    EXPECT_NE(ms::no_cutter_note(std::nullopt).find("the nest records no cut gap the cutter must fit"), std::string::npos);
    EXPECT_EQ(ms::endmills_line(ms::endmill_inventory({0.6, 0.4, 0.60000001, 0.5})),
              "End mills available: \xC3\x98" "4.0, \xC3\x98" "5.0, \xC3\x98" "6.0");
    EXPECT_EQ(ms::endmills_line({}), "End mills available: NONE");
}

// The one choice of the cutout end mill (Prepare CAM and cam-plan): the
// largest under the ceiling of the gap, else the nearest to the gap.
TEST(SetupPlan, CutoutToolChoiceOverTheGap) {
    struct Case {
        std::vector<double> mills_mm;
        double gap_mm;
        bool common_line;
        std::optional<double> want_mm;
    };
    const std::vector<Case> cases = {
        {{4, 5, 6}, 6, false, 5},    // the gap's own mill would not fit between parts
        {{6, 5}, 6, false, 5},       // the listed order does not matter
        {{6}, 6, true, 6},           // the common line wants the gap's width
        {{4, 5, 6}, 6, true, 6},
        {{5}, 6, true, 5},           // none as wide: the largest below
        {{8, 7}, 6, false, 7},       // none below the ceiling: the nearest, though too wide
        {{0.5, 0.4}, 0.6, false, 0.5},  // a gap of 0.6 mm or less: the ceiling is 0.5 mm
        {{0.6}, 0.5, false, 0.6},
        {{}, 6, false, std::nullopt},
    };
    for (const auto& c : cases) {
        rules::Candidates<double> mills;
        for (double d : c.mills_mm) mills.emplace_back(d / 10.0, d);
        EXPECT_EQ(ms::pick_cutout_tool(mills, orvane::CutGap::from_mm(c.gap_mm), c.common_line), c.want_mm)
            << c.gap_mm << " mm gap, common line " << c.common_line;
    }
    EXPECT_DOUBLE_EQ(ms::fit_ceiling_cm(false, orvane::CutGap::from_cm(0.05)), 0.05);

    // A hole's tool is never bigger than the hole (0.05 mm of tolerance).
    struct Hole {
        std::vector<double> tools_mm;
        std::optional<double> want_mm;
    };
    const std::vector<Hole> holes = {
        {{4.9, 5, 5.2}, 5}, {{5.04}, 5.04}, {{4, 4.5}, 4.5}, {{5.2, 6}, std::nullopt}, {{}, std::nullopt},
    };
    for (const auto& h : holes) {
        rules::Candidates<double> tools;
        for (double d : h.tools_mm) tools.emplace_back(d / 10.0, d);
        EXPECT_EQ(ms::pick_hole_tool(tools, 0.5), h.want_mm) << h.tools_mm.size();
    }
}

// A routed part's grooves are the routes' own; floors facing the table,
// unread ones and ones shut under the part's own material are named and
// left out; a groove deeper than the flutes reach
// gets no toolpath; what is left is machined and summed up.
TEST(SetupPlan, TheGroovePlanOfFacingReachAndRoutes) {
    ms::GrooveInput in;
    in.label = "S";
    in.flute_cm = 2.0;
    in.cutter_cm = 0.6;
    in.parts = {
        {.routed = true, .floors = {{0.8, 0.6}}, .n_down = 1},
        {.floors = {{2.5, 0.8}, {0.8, 0.6}, {0.8, 0.6}}, .n_down = 2, .n_unread = 1},
        {.n_shut = 2},
        {.floors = {{0.6, 0.4}}},
    };
    util::Report r;
    const auto g = ms::plan_grooves(in, r);
    using Floor = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(g.kept, (std::vector<Floor>{{1, 1}, {1, 2}, {3, 0}}));
    EXPECT_EQ(g.per_part, (std::vector<std::size_t>{0, 2, 0, 1}));
    ASSERT_EQ(r.notes.size(), 4u);
    EXPECT_EQ(r.notes[0].rfind("S: \xE2\x9A\xA0 part #1: 1 groove floor(s) whose facing could not be read", 0), 0u) << r.notes[0];
    EXPECT_EQ(r.notes[1].rfind("S: \xE2\x9A\xA0 part #2: 2 groove(s)/slot(s) closed above by the part's own material", 0), 0u)
        << r.notes[1];
    EXPECT_NE(r.notes[2].find(" 1 part(s) have grooves facing the TABLE"), std::string::npos) << r.notes[2];
    EXPECT_NE(r.notes[3].find("a groove 25.0 mm deep is deeper than the \xC3\x98" "6 mm tool reaches (20.0 mm)"),
              std::string::npos)
        << r.notes[3];
    EXPECT_EQ(r.lines, (Lines{"  !! part #1: 2 groove(s)/slot(s) open DOWNWARD (facing the table) \xE2\x80\x94 "
                              "unreachable from above, NOT machined",
                              "  grooves/slots: 3 pocket floor(s) found in the geometry (no feature tags), depths "
                              "[8.0, 6.0] mm, widths [4.0, 6.0] mm"}));
    EXPECT_EQ(g.closing_note, "S: 3 groove(s) machined, found in the parts' shape.");

    // Without a known flute length every floor is taken; none: no summary.
    in.flute_cm.reset();
    util::Report r2;
    EXPECT_EQ(ms::plan_grooves(in, r2).kept.size(), 4u);
    in.parts = {{}};
    util::Report r3;
    const auto none = ms::plan_grooves(in, r3);
    EXPECT_TRUE(none.kept.empty());
    EXPECT_FALSE(none.closing_note);
    EXPECT_TRUE(r3.lines.empty() && r3.notes.empty());
}

TEST(SetupPlan, HoleWindowsNamesAndLists) {
    EXPECT_EQ(ms::hole_window_mm(5.0), (ms::HoleWindow{4.89, 5.11}));
    EXPECT_EQ(ms::hole_window_mm(8.0, {5.0, 8.0}), (ms::HoleWindow{7.89, 8.11}));
    // Diameters 0.1 mm apart meet at their midpoint instead of overlapping;
    // 0.3 mm apart they keep their whole windows.
    EXPECT_EQ(ms::hole_window_mm(5.0, {5.0, 5.1}), (ms::HoleWindow{4.89, 5.05}));
    EXPECT_EQ(ms::hole_window_mm(5.1, {5.0, 5.1}), (ms::HoleWindow{5.05, 5.21}));
    EXPECT_EQ(ms::hole_window_mm(5.0, {4.9, 5.1}).lo_mm, 4.95);
    EXPECT_EQ(ms::hole_window_mm(5.0, {5.3}), ms::hole_window_mm(5.0));
    EXPECT_EQ(ms::hole_window_mm(5.0, {5.2}).hi_mm, 5.1);

    EXPECT_EQ(ms::drill_op_name(ms::hole_mm(0.5), false, "L / Sheet_1"), "Drill \xC3\x98" "5mm - L / Sheet_1");
    EXPECT_EQ(ms::drill_op_name(ms::hole_mm(3.5), true, "L / Sheet_1"), "Cup mill \xC3\x98" "35mm - L / Sheet_1");
    EXPECT_EQ(ms::mm_list({3.5, 0.8}), "[35.0, 8.0]");
    EXPECT_EQ(ms::mm_list({}), "none");
    EXPECT_EQ(ms::geo_holes_text({0.5, 0.8, 3.5}), "5mm/8mm/35mm");
}

TEST(SetupPlan, GrooveAndRouteNames) {
    EXPECT_EQ(ms::groove_op_name({0.6}, 0.8, 0.6, "slot", "L"), "Groove 6.0 mm wide x 8.0 mm deep (\xC3\x98" "6.0 slot) - L");
    EXPECT_EQ(ms::groove_widths({0.6, 0.6004}), std::vector<double>{0.6});
    EXPECT_EQ(ms::groove_width_text(ms::groove_widths({0.8, 0.6}), 0.5), "6.0/8.0");
    EXPECT_EQ(ms::groove_width_text({}, 0.5), "5.0");
    EXPECT_EQ(ms::groove_depth_key(0.8004), ms::groove_depth_key(0.8));
    EXPECT_NE(ms::groove_depth_key(0.81), ms::groove_depth_key(0.8));
    EXPECT_EQ(ms::route_op_name("", "L"), "Route pocket (edge) - L");
    EXPECT_EQ(ms::route_op_name("ogee", "L"), "Route pocket (ogee) - L");
    EXPECT_EQ(ms::route_note_profile(""), "n/a");
}

TEST(SetupPlan, OutlineChecksReportTightPairsAsCuttingIntoEachOther) {
    // Two parts 3 mm apart, one touching part, one 8 mm off: an 8 mm cutter.
    auto p = rect_sheet({{0, 0, 50, 30}, {50.3, 0, 100, 30}, {0, 30, 50, 60}, {100.8, 0, 150, 30}});
    util::Report r;
    p.put(ms::outline_checks(p, 0.8, {}, std::vector<ms::PerimeterRead>(4), "L", r));
    ASSERT_EQ(p._tight.size(), 2u);
    EXPECT_EQ(p._tight[0], (rules::ClosePair{0, 1, 0.29999999999999716}));
    EXPECT_EQ(p._tight[1].gap_cm, 0.0);
    EXPECT_EQ(r.lines[0],
              "  !! part #0 and #1 are 3.0 mm apart \xE2\x80\x94 closer than the \xC3\x98" "8.0 mm cutter, so NO pass "
              "fits between them: the cutout of either CUTS INTO the other");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "L: \xE2\x9A\xA0 2 part pair(s) are nested closer than the cutter \xE2\x80\x94 they cannot be cut "
                        "apart, and the cutout of either part cuts into the other (listed in cam_diagnostic.txt). "
                        "Re-nest with the Cut List cut gap set to the real bit \xC3\x98.");
}

TEST(SetupPlan, OutlineChecksNameNarrowGapsPolygonsAndMissingOutlines) {
    // Part 0: a U whose 6 mm slot the 8 mm cutter cannot follow; part 1: no
    // ring, no rectangle; part 2: a plain rectangle without an outline.
    SheetPlan p = rect_sheet({{200, 0, 260, 40}});
    p.rings.insert(p.rings.begin(), rules::Ring{{0, 0}, {30, 0}, {30, 20}, {15.3, 20}, {15.3, 5}, {14.7, 5}, {14.7, 20}, {0, 20}});
    p.rects.insert(p.rects.begin(), std::nullopt);
    p._boxes.insert(p._boxes.begin(), rules::Box{0, 0, 30, 20});
    p._rect_why.insert(p._rect_why.begin(), {"bottom outline is not a rectangle (8 edge(s): L-shape / notch / off-axis)"});
    p.rings.insert(p.rings.begin() + 1, std::nullopt);
    p.rects.insert(p.rects.begin() + 1, std::nullopt);
    p._boxes.insert(p._boxes.begin() + 1, rules::Box{100, 0, 130, 20});
    p._rect_why.insert(p._rect_why.begin() + 1, {"1 curved edge(s) in the bottom outline"});
    std::vector<ms::PerimeterRead> perim(3);
    perim[2] = {false, {"bottom face split into 2 piece(s) by a slot / groove"}};

    for (const auto& [lib, hint] : std::vector<std::pair<std::vector<double>, std::string>>{
             {{0.6, 0.8}, "a \xC3\x98" "6.0 mm end mill would fit \xE2\x80\x94 cut this part with that bit"},
             {{0.8}, "no end mill in the libraries is small enough"}}) {
        SheetPlan q = p;
        util::Report r;
        q.put(ms::outline_checks(q, 0.8, lib, perim, "L", r));
        EXPECT_EQ(q._narrow_edges.at(0), (std::set<std::size_t>{3, 5}));
        ASSERT_GE(r.notes.size(), 2u);
        EXPECT_EQ(r.notes[0], "L: \xE2\x9A\xA0 part #0 has a 6.0 mm feature in its outline \xE2\x80\x94 the \xC3\x98" "8.0 mm "
                            "cutout bit cannot cut it to shape; " + hint + ".");
        EXPECT_TRUE(has_line(r.lines, "  part #0: NOT rectangular \xE2\x80\x94 bottom outline is not a rectangle (8 edge(s): "
                                   "L-shape / notch / off-axis) (planned from its 8-edge outline)"));
        EXPECT_TRUE(has_line(r.lines, "  part #1: NOT rectangular \xE2\x80\x94 1 curved edge(s) in the bottom outline (outline "
                                   "unreadable \xE2\x80\x94 evenly spaced tabs)"));
        EXPECT_TRUE(has_line(r.lines, "  !! part #2: NO usable outline \xE2\x80\x94 bottom face split into 2 piece(s)"));
        EXPECT_EQ(q._no_perim, std::vector<std::size_t>{2});
        EXPECT_TRUE(has_line(r.notes, "L: \xE2\x9A\xA0 part(s) #2 nested with the machined face DOWN"));
    }
    EXPECT_EQ(ms::outline_class(p, 0), "8-edge polygon");
    EXPECT_EQ(ms::outline_class(p, 1), "UNREADABLE");
    EXPECT_EQ(ms::outline_class(p, 2), "rectangle");
}

TEST(SetupPlan, PartTableRowsAndBottomHeights) {
    const Lines t = ms::part_table({{rules::Box{0, 0, 60, 40}, "rectangle", 1.8, 1, 2}, {std::nullopt, "UNREADABLE", 0.0, 0, 0}});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "  PART TABLE  (part | W x H mm | outline | bottom z mm | holes | grooves)");
    EXPECT_EQ(t[1], "       0 |    600.0 x    400.0 |       rectangle |     18.0 | 1 inner | 2 groove(s)");
    EXPECT_EQ(t[2], "       1 |      0.0 x      0.0 |      UNREADABLE |      0.0 | 0 inner | 0 groove(s)");

    for (const auto& [zs, same] : std::vector<std::pair<std::vector<double>, bool>>{
             {{0.0, 0.1}, true}, {{0.0, 0.11}, false}, {{}, false}}) {
        SheetPlan p;
        for (double z : zs) p.rects.push_back(ms::PartRect{0, 0, 10, 10, z});
        p.rects.push_back(std::nullopt);
        p.put(ms::bottom_heights(p));
        EXPECT_EQ(p.z_vals, zs);
        EXPECT_EQ(p.same_z, same) << zs.size();
    }
    // Parts read as rings alone count with their undersides: a sheet of L
    // parts at one height, one a millimetre off the rectangle beside it.
    const rules::Ring ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    struct Mixed {
        std::optional<double> rect_z;
        std::vector<double> ring_zs, zs;
        bool same;
    };
    for (const auto& c : std::vector<Mixed>{{std::nullopt, {1.6, 1.6}, {1.6, 1.6}, true},
                                            {1.6, {1.7}, {1.6, 1.7}, true},
                                            {1.6, {1.8}, {1.6, 1.8}, false}}) {
        SheetPlan p;
        if (c.rect_z) {
            p.rects.push_back(ms::PartRect{30, 0, 40, 10, *c.rect_z});
            p.rings.push_back(std::nullopt);
            p._ring_z.push_back(std::nullopt);
        }
        for (double z : c.ring_zs) {
            p.rects.push_back(std::nullopt);
            p.rings.push_back(ell);
            p._ring_z.push_back(z);
        }
        p.put(ms::bottom_heights(p));
        EXPECT_EQ(p.z_vals, c.zs);
        EXPECT_EQ(p.same_z, c.same) << c.zs.size();
    }
}

TEST(SetupPlan, CommonLinePairsRectanglesOneToolApart) {
    // Two 300 mm sides 8.0 mm apart and an 8.0 mm tool.
    auto p = rect_sheet({{0, 0, 40, 30}, {40.8, 0, 80, 30}}, 0.0);
    p.put(ms::bottom_heights(p));
    util::Report r;
    p.put(ms::plan_common_line(p, p, true, 0.8, -1.0, "L", r));
    ASSERT_EQ(p.cl_segs.size(), 1u);
    EXPECT_EQ(p.cl_segs[0].axis, "v");
    EXPECT_DOUBLE_EQ(p.cl_segs[0].center, 40.4);
    EXPECT_EQ(p.cl_segs[0].span, (rules::Span{0.0, 30.0}));
    EXPECT_EQ(p.cl_spans.at(0).E, (std::vector<rules::Span>{{0.0, 30.0}}));
    EXPECT_EQ(p.cl_spans.at(1).W, (std::vector<rules::Span>{{0.0, 30.0}}));
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(p.z0, 0.0);

    // Two bottoms, no tool, no pair: each its note.
    struct Case {
        std::vector<double> z;
        std::optional<double> tool;
        std::string note;
    };
    for (const auto& c : std::vector<Case>{
             {{0.0, 0.2}, 0.8, "L: common line needs a single bottom z \xE2\x80\x94 skipped."},
             {{0.0, 0.0}, std::nullopt, "L: common line needs a known tool \xC3\x98 \xE2\x80\x94 skipped."},
             {{0.0, 0.0}, 0.6, "L: common line \xE2\x80\x94 no facing edges at exactly the tool \xC3\x98 (6.0 mm). Nest with "
                               "Cut Gap = your bit \xC3\x98 to create shared passes."}}) {
        auto q = rect_sheet({{0, 0, 40, 30}, {40.8, 0, 80, 30}});
        (*q.rects[1])[4] = c.z[1];
        q.put(ms::bottom_heights(q));
        util::Report nd;
        q.put(ms::plan_common_line(q, q, true, c.tool, -1.0, "L", nd));
        EXPECT_EQ(nd.notes, Lines{c.note});
        EXPECT_TRUE(q.cl_segs.empty());
        EXPECT_EQ(has_line(nd.lines, "  !! parts do NOT share one bottom z"), c.z[1] != 0.0);
    }
}

TEST(SetupPlan, SixtyByFortyRectangleGetsEightTabsEachWithItsPass) {
    auto p = rect_sheet({{0, 0, 60, 40}});
    p.put(ms::bottom_heights(p));
    util::Report r;
    p.put(ms::plan_common_line(p, p, false, 0.8, 0.0, "L", r));
    p.put(ms::plan_tabs(p, p, p, p, ms::HoldMode::Tabs, false, 1.0, 0.8, 0.8, "L", r));
    EXPECT_EQ(p.pos_idx, std::vector<std::size_t>{0});
    EXPECT_DOUBLE_EQ(p.r_off, 0.4);
    EXPECT_DOUBLE_EQ(p._rem_half, 1.5);
    ASSERT_EQ(p.tab_rows.size(), 8u);
    ASSERT_EQ(p.rem_specs.size(), 8u);
    std::map<std::string, std::string> dir_of_edge;
    for (const auto& r : p.tab_rows) {
        dir_of_edge[r.edge] = r.dir;
        EXPECT_DOUBLE_EQ(r.length_cm, 3.0) << r.edge;
    }
    EXPECT_EQ(dir_of_edge, (std::map<std::string, std::string>{{"S", "+X"}, {"E", "+Y"}, {"N", "-X"}, {"W", "-Y"}}));
    // Each pass runs one cutter radius off its edge, on the waste side.
    for (std::size_t k = 0; k < p.tab_rows.size(); ++k) {
        const auto& c = p.rem_specs[k];
        if (p.tab_rows[k].edge == "S") {
            EXPECT_DOUBLE_EQ(c[0][1], -0.4);
        } else if (p.tab_rows[k].edge == "E") {
            EXPECT_DOUBLE_EQ(c[0][0], 60.4);
        }
    }
    p.put(ms::plan_shared_chains(p, p, p, "L", r));
    EXPECT_EQ(p.closed_pos, std::vector<std::size_t>{0});
    EXPECT_EQ(p.closed_pts.size(), 8u);
    ms::tab_report(p, 1.0, "L", r);
    EXPECT_EQ(r.lines[0], "  tabs: planned 1 part(s) / 8 tabs (0 shared-edge), evenly spaced 0 part(s), vacuum-held 0 part(s)");
    EXPECT_EQ(r.lines[1], "  TAB TABLE  (part | center x,y mm | edge | removal pass length mm | direction)");
    EXPECT_EQ(r.lines[2], "       0 |      0.0,    50.0 |          W |   30.0 | -Y");
    EXPECT_EQ(r.lines[3], "       0 |     50.0,     0.0 |          S |   30.0 | +X");
    EXPECT_EQ(r.notes.back(), "L: 8 tabs, each cut free by a removal pass \xC2\xB1 15 mm about it (where each lies: "
                              "cam_diagnostic.txt).");
}

TEST(SetupPlan, TabClassesPerHoldModeAndBottom) {
    // Small-only: a part of at least 465 cm² is vacuum-held; every part so
    // gives the warning, one small part suppresses it.
    for (const auto& [boxes, warned] : std::vector<std::pair<std::vector<rules::Box>, bool>>{
             {{{0, 0, 31, 15}, {40, 0, 100, 40}}, true}, {{{0, 0, 30, 15}, {40, 0, 100, 40}}, false}}) {
        auto p = rect_sheet(boxes);
        p.put(ms::bottom_heights(p));
        util::Report r;
        p.put(ms::plan_tabs(p, p, p, p, ms::HoldMode::Tabs, true, 1.0, 0.6, std::nullopt, "L", r));
        EXPECT_EQ(has_line(r.notes, "EVERY part exceeded the small-part threshold (465 cm\xC2\xB2)"), warned);
        EXPECT_EQ(p.notab_idx.size(), warned ? 2u : 1u);
        // No tool: the offset comes from the bit.
        EXPECT_DOUBLE_EQ(p.r_off, 0.3);
        EXPECT_DOUBLE_EQ(p._cl_ext, 0.4);
    }
    // Two bottoms: every part that needs tabs gets even ones.
    auto p = rect_sheet({{0, 0, 60, 40}, {70, 0, 130, 40}});
    (*p.rects[1])[4] = 0.5;
    p.put(ms::bottom_heights(p));
    util::Report r;
    p.put(ms::plan_tabs(p, p, p, p, ms::HoldMode::Tabs, false, 1.0, 0.6, 0.6, "L", r));
    EXPECT_EQ(p.even_idx, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(p.pos_idx.empty());
    // Onion: no plans, no rows.
    auto q = rect_sheet({{0, 0, 60, 40}});
    q.put(ms::bottom_heights(q));
    q.put(ms::plan_tabs(q, q, q, q, ms::HoldMode::Onion, false, 1.0, 0.6, 0.6, "L", r));
    EXPECT_TRUE(q.per_tab_layouts.empty() && q.tab_rows.empty() && q.even_idx.empty());
}

TEST(SetupPlan, SharedPartsGetOpenChainsCenterlineTabsAndFallBacks) {
    auto p = rect_sheet({{0, 0, 40, 30}, {40.8, 0, 80, 30}});
    p.put(ms::bottom_heights(p));
    util::Report r;
    p.put(ms::plan_common_line(p, p, true, 0.8, 0.0, "L", r));
    p.put(ms::plan_tabs(p, p, p, p, ms::HoldMode::Tabs, false, 1.0, 0.8, 0.8, "L", r));
    p.put(ms::plan_shared_chains(p, p, p, "L", r));
    EXPECT_EQ(p.open_pos, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(p.closed_pos.empty());
    EXPECT_TRUE(p.force_closed.empty());
    p.put(ms::centreline_tabs(p, p, p, p, ms::HoldMode::Tabs));
    // One centreline tab at the middle of the span, its row going up.
    ASSERT_EQ(p.cl_pts.size(), 1u);
    EXPECT_EQ(p.cl_pts[0], (rules::Point{40.4, 15.0}));
    ASSERT_EQ(p.cl_tab_rows.size(), 1u);
    EXPECT_EQ(p.cl_tab_rows[0].part, "CL");
    EXPECT_EQ(p.cl_tab_rows[0].dir, "+Y");
    // The centreline pass runs past both ends of the span.
    ASSERT_EQ(p.cl_center_specs.size(), 1u);
    EXPECT_LT(p.cl_center_specs[0][0][1], 0.0);
    EXPECT_GT(p.cl_center_specs[0][1][1], 30.0);
    // Each part's other three sides: one open chain of three lines, none
    // running inside the other part.
    EXPECT_EQ(p.open_perim_idx, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(has_line(r.lines, "  shared part #0: edges E centerline-cut, rest = 1 open chain(s), 4 pt(s) total"));
    EXPECT_TRUE(has_line(r.lines, "  shared part #1: edges W centerline-cut, rest = 1 open chain(s), 4 pt(s) total"));
    for (const auto& c : p.open_perim_specs)
        for (const auto& pt : c) EXPECT_FALSE(pt[0] > 40.02 && pt[0] < 40.78 && pt[1] > 0 && pt[1] < 30) << pt[0];
    // Six corner tabs per part, none on the shared side; their centres lie
    // on the tool-centre path of the open chains.
    EXPECT_EQ(p.open_pt_specs.size(), 12u);
    for (const auto& pt : p.open_pt_specs) EXPECT_FALSE(pt[0] > 39.0 && pt[0] < 41.8) << pt[0];

    // A span that clips to nothing leaves the whole outline uncovered: the
    // part falls back to a closed cutout with its note.
    auto q = rect_sheet({{0, 0, 40, 30}});
    q.cl_spans[0].E = {{40.0, 50.0}};
    q.put(ms::bottom_heights(q));
    q.put(ms::plan_tabs(q, q, q, q, ms::HoldMode::Tabs, false, 1.0, 0.8, 0.8, "L", r));
    util::Report r2;
    q.put(ms::plan_shared_chains(q, q, q, "L", r2));
    EXPECT_EQ(q.force_closed, std::set<std::size_t>{0});
    EXPECT_EQ(q.closed_pos, std::vector<std::size_t>{0});
    EXPECT_TRUE(has_line(r2.notes, "L: part #0 had an uncut perimeter gap \xE2\x80\x94 cut as a closed profile instead"));
}

TEST(SetupPlan, GuideGatheringDegenerateChainsAndDegrading) {
    SheetPlan p;
    for (int k = 0; k < 7; ++k) p.rem_specs.push_back({{k * 1.0, 0.0}, {k * 1.0, 0.0}});
    p.rem_idx.assign(7, 0);
    p.cl_center_specs = {{{0, 0}, {0, 10}}};
    p.closed_pts = {{1, 1}};
    p.per_tab_layouts[3] = ms::TabLayout{{{1, 1}}, {}, {}, std::nullopt};
    p.pos_idx = {3};
    p.closed_pos = {3};
    p.cl_spans[4] = {};
    util::Report r;
    p.put(ms::gather_guide(p, p, p, "L", r));
    EXPECT_EQ(p.all_specs.size(), 8u);
    EXPECT_EQ(p.all_pts.size(), 1u);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find("  !! 7 degenerate chain(s) skipped"), std::string::npos);
    EXPECT_NE(r.lines[0].find("): (0,0), (10,0), (20,0), (30,0), (40,0), (50,0)"), std::string::npos);
    EXPECT_EQ(r.notes, Lines{"L: \xE2\x9A\xA0 7 machining pass(es) were degenerate and have been skipped (coordinates in "
                           "cam_diagnostic.txt) \xE2\x80\x94 check those spots by hand."});

    p = ms::degrade_without_guide(p);
    EXPECT_EQ(p.even_idx, std::vector<std::size_t>{3});
    EXPECT_TRUE(p.per_tab_layouts.empty() && p.pos_idx.empty() && p.cl_spans.empty() && p.rem_idx.empty() &&
                p.closed_pos.empty());

    std::vector<std::pair<std::string, rules::Point>> skipped(9, {"line", {1.0, 2.0}});
    const auto line = ms::skipped_items_line(skipped);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("  !! 9 degenerate sketch item(s) skipped", 0), 0u);
    EXPECT_EQ(util::split(*line, "line @").size(), 9u);  // eight items listed
    EXPECT_FALSE(ms::skipped_items_line({}));
    EXPECT_EQ(ms::onion_bottom_mm(ms::HoldMode::Onion, 0.04), 0.4);
    EXPECT_FALSE(ms::onion_bottom_mm(ms::HoldMode::Tabs, 0.04));
}

TEST(SetupPlan, CenterlinePassesStopARadiusShortOfAPartAcrossTheirPath) {
    // A and B one 6 mm tool apart, C across the top of their gap one gap
    // away: the pass between A and B ran 4 mm past its span, 1 mm into C.
    auto p = rect_sheet({{0, 0, 40, 30}, {40.6, 0, 80, 30}, {0, 30.6, 80, 60}});
    p.put(ms::bottom_heights(p));
    util::Report r;
    p.put(ms::plan_common_line(p, p, true, 0.6, 0.0, "L", r));
    p.put(ms::plan_tabs(p, p, p, p, ms::HoldMode::Tabs, false, 1.0, 0.6, 0.6, "L", r));
    p.put(ms::plan_shared_chains(p, p, p, "L", r));
    bool seen = false;
    for (const auto& c : p.cl_center_specs) {
        if (c[0][0] != c[1][0]) continue;  // the vertical pass only
        seen = true;
        EXPECT_DOUBLE_EQ(c[0][1], -0.4);  // nothing below: the full run-out
        EXPECT_NEAR(c[1][1], 30.3, 1e-9);  // a radius short of C
    }
    EXPECT_TRUE(seen);
}

TEST(SetupPlan, APolygonEdgeIsSharedOnlyWhereThePassRunsAlongAllOfIt) {
    // An L whose 20 cm flank faces a rectangle 8 mm off over 10 cm only, then
    // over all of it.
    for (const auto& [y1, shared] : std::vector<std::pair<double, bool>>{{10.0, false}, {20.0, true}}) {
        SheetPlan p;
        p.rings = {rules::Ring{{0, 0}, {60, 0}, {60, 20}, {30, 20}, {30, 40}, {0, 40}},
                   rules::Ring{{60.8, 0}, {80, 0}, {80, y1}, {60.8, y1}}};
        p.rects = {std::nullopt, ms::PartRect{60.8, 0, 80, y1, 0.0}};
        p._boxes = {rules::Box{0, 0, 60, 40}, rules::Box{60.8, 0, 80, y1}};
        p._rect_why.resize(2);
        p.z_vals = {0.0};
        p.same_z = true;
        util::Report r;
        p.put(ms::plan_common_line(p, p, true, 0.8, 0.0, "L", r));
        ASSERT_EQ(p.cl_segs.size(), 1u) << y1;
        EXPECT_EQ(p.cl_spans.at(1).W, (std::vector<rules::Span>{{0.0, y1}}));
        if (shared) {
            EXPECT_EQ(p.cl_poly.at(0), std::set<std::size_t>{1});
        } else {
            // The flank keeps its own pass: the part is cut round all of it.
            EXPECT_TRUE(p.cl_poly.empty());
        }
    }
}

// A sheet input of parts drawn as counter-clockwise rings at z 0, cut with a
// 6 mm tool in a 6 mm gap, common line on.
ms::SheetInput ring_sheet(const std::vector<rules::Ring>& rings) {
    ms::SheetInput in;
    in.label = "S";
    for (const auto& r : rings) {
        ms::PartRead part;
        part.ring = r;
        rules::Box b{r[0][0], r[0][1], r[0][0], r[0][1]};
        for (const auto& q : r) b = {std::min(b[0], q[0]), std::min(b[1], q[1]), std::max(b[2], q[0]), std::max(b[3], q[1])};
        part.box = b;
        in.parts.push_back(part);
    }
    in.tool_d_cm = 0.6;
    in.cutter_cm = 0.6;
    in.endmill_dias_cm = {0.6};
    in.common_line = true;
    return in;
}

rules::Ring rect_ring(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(SetupPlan, TheSheetPlanOfAnLWhoseFlankIsSharedInPartOrWhole) {
    // An L whose 72 cm west flank (edge 5) faces a rectangle one cutter away,
    // over 20 cm or over all of it.
    const rules::Ring ell{{0, 0}, {60, 0}, {60, 30}, {30, 30}, {30, 72}, {0, 72}};
    struct Case {
        double y1;
        bool flank_shared;
    };
    for (const Case c : {Case{20.0, false}, Case{72.0, true}}) {
        util::Report r;
        const auto p = ms::plan_sheet(ring_sheet({ell, rect_ring(-20.6, 0, -0.6, c.y1)}), r);
        ASSERT_EQ(p.parts(), 2u);
        EXPECT_FALSE(p.rects[0]);
        EXPECT_EQ(p.rects[1], (ms::PartRect{-20.6, 0, -0.6, c.y1, 0.0}));
        ASSERT_EQ(p.cl_segs.size(), 1u) << c.y1;
        EXPECT_DOUBLE_EQ(p.cl_segs[0].center, -0.3);
        EXPECT_TRUE(p.is_open(1));  // the rectangle's east edge is the pass
        // The flank's tabs: none on it while the pass cuts it, else its own.
        const auto on_flank = std::count_if(p.tab_rows.begin(), p.tab_rows.end(),
                                            [](const ms::TabRow& r) { return r.part == "0" && r.edge == "5"; });
        if (c.flank_shared) {
            EXPECT_EQ(p.cl_poly.at(0), std::set<std::size_t>{5});
            ASSERT_TRUE(p.shared_outlines.count(0));
            EXPECT_DOUBLE_EQ(p.shared_outlines.at(0).uncovered_cm, 0.0);
            EXPECT_TRUE(p.is_open(0));
            EXPECT_EQ(on_flank, 0);
        } else {
            // Cut round all of its outline, the shared 20 cm twice.
            EXPECT_TRUE(p.cl_poly.empty());
            EXPECT_FALSE(p.shared_outlines.count(0));
            EXPECT_FALSE(p.is_open(0));
            EXPECT_GT(on_flank, 0);
        }
        // The guide draws every pass and tab the plan holds.
        EXPECT_EQ(p.all_specs.size(),
                  p.rem_specs.size() + p.cl_center_specs.size() + p.cl_rem_specs.size() + p.open_perim_specs.size());
        EXPECT_EQ(p.all_pts.size(), p.closed_pts.size() + p.open_pt_specs.size() + p.cl_pts.size());
        EXPECT_TRUE(has_line(r.lines, "PART TABLE"));
    }
}

TEST(SetupPlan, AnLsTabWhereTheKerfBetweenTwoNeighboursMeetsItsFlankGoes) {
    // An L's west flank (edge 5) beside two toekicks a kerf apart, a common
    // line along the lower one; the tab laid 5 cm below the notch lies in
    // the 6 mm between the line's end and the upper toekick, where their
    // cuts take it (and where the cut-out laid it on the kerf between them).
    // Its other tabs stay.
    const rules::Ring ell{{23.2, 1}, {121, 1}, {121, 98.8}, {62.6, 98.8}, {62.6, 59.4}, {23.2, 59.4}};
    util::Report r;
    const auto p = ms::plan_sheet(ring_sheet({ell, rect_ring(14.6, 1, 22.6, 54.1), rect_ring(14.6, 54.7, 22.6, 94.7)}), r);
    ASSERT_EQ(p.cl_segs.size(), 1u);
    ASSERT_TRUE(p.per_tab_layouts.count(0));
    const auto& lay = p.per_tab_layouts.at(0);
    for (std::size_t k = 0; k < lay.points.size(); ++k)
        EXPECT_NE(lay.edges[k], 5u) << "a tab at (" << lay.points[k][0] << ", " << lay.points[k][1] << ")";
    EXPECT_EQ(lay.points.size(), 10u);
    EXPECT_TRUE(has_line(r.lines, "part #0: 0 tab(s) moved clear of a neighbour's cut, 1 dropped"));
}

TEST(SetupPlan, ATabMovedOffANeighboursCutKeepsClearOfTheTabsLaidAfterIt) {
    // Drawer sides in a row under a back, common lines between them, one
    // side's north edge shared in part with a side above: its tab by the
    // corner, in the sweep of the pass beside it, moves along the edge and
    // must not come to rest within two tab widths of the tab laid after it
    // (one removal pass would take both and free the side while the other's
    // pass is still to run beside it).
    auto in = ring_sheet({rect_ring(36.1, 134.175, 110.4, 142.275), rect_ring(27.4, 134.175, 35.5, 208.475),
                          rect_ring(58, 142.875, 68, 189.675), rect_ring(53, 190.275, 63, 237.075),
                          rect_ring(47.4, 142.875, 57.4, 189.675), rect_ring(36.8, 142.875, 46.8, 189.675)});
    util::Report r;
    const auto p = ms::plan_sheet(in, r);
    ASSERT_TRUE(p.per_tab_layouts.count(4));
    EXPECT_FALSE(p.per_tab_layouts.at(4).points.empty());
    for (const auto& [i, lay] : p.per_tab_layouts)
        for (std::size_t a = 0; a < lay.points.size(); ++a)
            for (std::size_t b = a + 1; b < lay.points.size(); ++b)
                EXPECT_GE(std::hypot(lay.points[a][0] - lay.points[b][0], lay.points[a][1] - lay.points[b][1]),
                          2 * rules::TAB_WIDTH_DEFAULT_CM - 1e-9)
                    << "part " << i << ": tabs at (" << lay.points[a][0] << ", " << lay.points[a][1] << ") and ("
                    << lay.points[b][0] << ", " << lay.points[b][1] << ")";
}

TEST(SetupPlan, AnLsOwnPassAlongACentrelinePassStopsAtItsTabs) {
    // An L whose inner edges each face a part in its notch one cutter away
    // over part of their length, its bottom shared whole with a strip: the
    // L is cut by open chains, which run along the inner edges whole.
    const rules::Ring ell{{0, 0}, {60, 0}, {60, 60}, {40, 60}, {40, 20}, {0, 20}};
    util::Report r;
    const auto p = ms::plan_sheet(ring_sheet({ell, rect_ring(1, 20.6, 39.4, 58), rect_ring(0, -20.6, 60, -0.6)}), r);
    ASSERT_TRUE(p.is_open(0));
    ASSERT_TRUE(p.is_open(1));
    // Along a tab's removal pass (a, b): how much of a chain of the L runs
    // within a cutter's width of it, and whether a chain of the L ends at q.
    auto overlap = [&](const rules::Chain& t) {
        const double len = std::hypot(t[1][0] - t[0][0], t[1][1] - t[0][1]);
        const double ux = (t[1][0] - t[0][0]) / len, uy = (t[1][1] - t[0][1]) / len;
        double most = 0;
        for (std::size_t k = 0; k < p.open_perim_specs.size(); ++k) {
            const auto& ch = p.open_perim_specs[k];
            if (p.open_perim_idx[k] != 0 || ch.size() != 2) continue;
            auto along = [&](const rules::Point& q) { return (q[0] - t[0][0]) * ux + (q[1] - t[0][1]) * uy; };
            auto off = [&](const rules::Point& q) { return std::abs((q[0] - t[0][0]) * uy - (q[1] - t[0][1]) * ux); };
            if (off(ch[0]) >= 0.6 || off(ch[1]) >= 0.6) continue;
            const double lo = std::max(0.0, std::min(along(ch[0]), along(ch[1])));
            const double hi = std::min(len, std::max(along(ch[0]), along(ch[1])));
            most = std::max(most, hi - lo);
        }
        return most;
    };
    auto ends_at = [&](const rules::Point& q) {
        for (std::size_t k = 0; k < p.open_perim_specs.size(); ++k)
            if (p.open_perim_idx[k] == 0)
                for (const auto& e : p.open_perim_specs[k])
                    if (std::hypot(e[0] - q[0], e[1] - q[1]) < 1e-6) return true;
        return false;
    };
    int on_inner = 0;
    for (const auto& t : p.cl_rem_specs) {
        ASSERT_EQ(t.size(), 2u);
        const bool inner = (std::abs(t[0][1] - 20.3) < 1e-6 && std::abs(t[1][1] - 20.3) < 1e-6) ||
                           (std::abs(t[0][0] - 39.7) < 1e-6 && std::abs(t[1][0] - 39.7) < 1e-6);
        if (!inner) continue;
        ++on_inner;
        SCOPED_TRACE(::testing::Message() << "tab pass (" << t[0][0] << ", " << t[0][1] << ") - (" << t[1][0] << ", " << t[1][1] << ")");
        EXPECT_LT(overlap(t), 1e-6);
        // The L's pass still meets the removal pass at both its ends.
        EXPECT_TRUE(ends_at(t[0]));
        EXPECT_TRUE(ends_at(t[1]));
    }
    EXPECT_EQ(on_inner, 2);
    EXPECT_EQ(p.all_specs.size(),
              p.rem_specs.size() + p.cl_center_specs.size() + p.cl_rem_specs.size() + p.open_perim_specs.size());
}

TEST(SetupPlan, ANotchedSideWhoseOwnTabsHoldNothingHangsOnItsSharedEdgeNeighbours) {
    // A notched cabinet side (part 3), no edge of it wholly shared, among
    // parts a cutter away on every side: common lines along stretches of its
    // edges, and waste its neighbours' kerfs close round beyond the rest
    // (over its notch, and by its upper right corner). Without the cabinet
    // top that waste over the notch reaches the open board.
    const std::vector<rules::Ring> parts = {
        {{71.6, 72.8}, {70.1, 72.8}, {70.1, 77.8}, {37.2, 77.8}, {37.2, 1}, {71.6, 1}},
        rect_ring(72.2, 46.6, 121, 91.6),
        rect_ring(2.2, 1, 36.6, 107.4),
        {{71.6, 155.2}, {38.7, 155.2}, {38.7, 150.2}, {37.2, 150.2}, {37.2, 78.4}, {71.6, 78.4}},
        rect_ring(72.2, 92.2, 121, 137.2),
        rect_ring(2.2, 108, 36.6, 176.8),
        rect_ring(86.6, 137.8, 121, 206.6),
        rect_ring(51.6, 155.8, 86, 214),
        rect_ring(16.6, 177.4, 51, 235.6),
    };
    for (const bool closed_round : {true, false}) {
        SCOPED_TRACE(closed_round ? "waste closed round" : "waste open over the notch");
        auto rings = parts;
        if (!closed_round) rings.pop_back();
        util::Report r;
        const auto p = ms::plan_sheet(ring_sheet(rings), r);
        ASSERT_FALSE(p.shares(3));
        ASSERT_TRUE(p.per_tab_layouts.count(3));
        const auto& tabs = p.per_tab_layouts.at(3).points;
        ASSERT_FALSE(tabs.empty());
        // The tab's middle on a common line: a cutter's radius out from the
        // side's edge, between the two parts.
        auto on_line = [&](const rules::Point& q) -> std::optional<rules::Point> {
            for (const auto& s : p.cl_segs) {
                if (std::find(s.parts.begin(), s.parts.end(), 3u) == s.parts.end()) continue;
                const double across = s.axis == "v" ? q[0] : q[1], along = s.axis == "v" ? q[1] : q[0];
                if (std::abs(std::abs(across - s.center) - 0.3) < 1e-6 && along > s.span.first && along < s.span.second)
                    return s.axis == "v" ? rules::Point{s.center, along} : rules::Point{along, s.center};
            }
            return std::nullopt;
        };
        const auto on = std::count_if(tabs.begin(), tabs.end(), [&](const rules::Point& q) { return on_line(q).has_value(); });
        if (!closed_round) {
            // A tab into the open board holds: the tabs stay as laid.
            EXPECT_FALSE(has_line(r.lines, "part #3: hangs on its neighbours"));
            continue;
        }
        ASSERT_EQ(on, static_cast<long>(tabs.size()));
        EXPECT_TRUE(has_line(r.lines, "part #3: hangs on its neighbours"));
        // Every shared stretch holds one (left, bottom, right twice, top),
        // and no common line runs within its removal reach, which its own
        // removal pass cuts.
        EXPECT_GE(tabs.size(), 5u);
        for (const auto& q : tabs) {
            const auto c = *on_line(q);
            SCOPED_TRACE(::testing::Message() << "tab at (" << q[0] << ", " << q[1] << ")");
            for (const auto& ch : p.cl_center_specs) {
                const rules::LineFrame line(ch.front(), ch.back());
                if (line.off(c) > 1e-6) continue;
                const double u = line.along(c);
                EXPECT_TRUE(u <= -p._rem_half + 1e-6 || u >= line.len + p._rem_half - 1e-6) << u;
            }
            const bool removed = std::any_of(p.rem_specs.begin(), p.rem_specs.end(), [&](const rules::Chain& ch) {
                const rules::LineFrame line(ch.front(), ch.back());
                return line.off(c) < 1e-6 && std::abs(line.along(c) - line.len / 2) < 1e-6 &&
                       std::abs(line.len - 2 * p._rem_half) < 1e-6;
            });
            EXPECT_TRUE(removed);
        }
        EXPECT_EQ(p.all_specs.size(),
                  p.rem_specs.size() + p.cl_center_specs.size() + p.cl_rem_specs.size() + p.open_perim_specs.size());
    }
}

TEST(SetupPlan, APartInANotchWhoseOwnTabsHoldNothingHangsOnTheNotchedPart) {
    // A cabinet side (part 4) in an L top's notch, a common line along its
    // bottom and right edges; its other edges face waste closed round by the
    // L, a drawer side over it and one to its left and a base over that. The
    // L is cut as a closed profile, so the common lines carry no tab, and
    // every tab of the side goes into that waste. Without the base the waste
    // reaches the open board.
    const std::vector<rules::Ring> parts = {
        {{121, 99.4}, {121, 198.8}, {61.6, 198.8}, {61.6, 158.8}, {21.6, 158.8}, {21.6, 99.4}},
        rect_ring(29.3, 199.4, 76.1, 209.4),
        rect_ring(4.6, 151.6, 21, 206.8),
        rect_ring(3.7, 207.4, 28.7, 241.8),
        rect_ring(26.6, 159.4, 61, 192.2),
    };
    for (const bool closed_round : {true, false}) {
        SCOPED_TRACE(closed_round ? "waste closed round" : "waste open to the board");
        auto rings = parts;
        if (!closed_round) rings.erase(rings.begin() + 3);
        const std::size_t side = rings.size() - 1;
        util::Report r;
        const auto p = ms::plan_sheet(ring_sheet(rings), r);
        ASSERT_FALSE(p.shares(0));
        ASSERT_TRUE(p.shares(side));
        const auto& ell = p.per_tab_layouts.at(0);
        ASSERT_EQ(ell.points.size(), ell.edges.size());
        const std::string hangs = "part #" + std::to_string(side) + ": hangs on part #0";
        // The L's tabs on the stretches it shares with the side: its inner
        // edges x 61.6 (y 159.4 - 192.2) and y 158.8 (x 26.6 - 61).
        auto on_stretches = [&](const rules::Point& q) {
            return (std::abs(q[0] - 61.6) < 1e-6 && q[1] > 159.4 && q[1] < 192.2) ||
                   (std::abs(q[1] - 158.8) < 1e-6 && q[0] > 26.6 && q[0] < 61);
        };
        std::vector<rules::Point> held;
        std::copy_if(ell.points.begin(), ell.points.end(), std::back_inserter(held), on_stretches);
        if (!closed_round) {
            // A tab into the open board holds: the L keeps its tabs as laid.
            EXPECT_FALSE(has_line(r.lines, hangs));
            continue;
        }
        EXPECT_TRUE(has_line(r.lines, hangs + " by 2 tab(s)"));
        // One in the middle of each stretch, none of the laid ones there
        // (the common lines cut them through).
        ASSERT_EQ(held.size(), 2u);
        EXPECT_NEAR(held[0][0] + held[1][0], 61.6 + (26.6 + 61) / 2, 1e-6);
        EXPECT_NEAR(held[0][1] + held[1][1], 158.8 + (159.4 + 192.2) / 2, 1e-6);
        for (const auto& q : held) {
            SCOPED_TRACE(::testing::Message() << "tab at (" << q[0] << ", " << q[1] << ")");
            // Its middle on the common line, between the two parts.
            const rules::Point c = std::abs(q[0] - 61.6) < 1e-6 ? rules::Point{61.3, q[1]} : rules::Point{q[0], 159.1};
            for (const auto& ch : p.cl_center_specs) {
                const rules::LineFrame line(ch.front(), ch.back());
                if (line.off(c) > 1e-6) continue;
                const double u = line.along(c);
                EXPECT_TRUE(u <= -p._rem_half + 1e-6 || u >= line.len + p._rem_half - 1e-6) << u;
            }
            EXPECT_TRUE(std::any_of(p.rem_specs.begin(), p.rem_specs.end(), [&](const rules::Chain& ch) {
                const rules::LineFrame line(ch.front(), ch.back());
                return line.off(c) < 1e-6 && std::abs(line.along(c) - line.len / 2) < 1e-6;
            }));
        }
        EXPECT_EQ(p.all_specs.size(),
                  p.rem_specs.size() + p.cl_center_specs.size() + p.cl_rem_specs.size() + p.open_perim_specs.size());
    }
}

TEST(SetupPlan, AJointAcrossOneCutterHasItsTabsBothSidesAndOneChainOverThem) {
    // Drawer backs in rows sharing common lines; two of them end to end one
    // cutter apart over too short a stretch for a common line, each boxed
    // in by kerfs with a tab facing the other there (the upper one also
    // faces the front over its far end). The joint keeps both tabs, and of
    // the two backs' shared-edge chains along the kerf only one runs over
    // them: the host gives the tab to one chain alone, and the other would
    // cut it through.
    const auto in = ring_sheet({rect_ring(45.985, 90.8, 50.745, 165.1), rect_ring(45.37, 165.7, 50.745, 240),
                                rect_ring(42.39, 1, 47.15, 75.3), rect_ring(37.285, 75.9, 45.385, 120.2),
                                rect_ring(37.285, 120.8, 45.385, 165.1), rect_ring(38.945, 165.7, 44.77, 240),
                                rect_ring(33.69, 1, 41.79, 45.3), rect_ring(33.585, 165.7, 38.345, 240),
                                rect_ring(31.925, 45.9, 36.685, 120.2), rect_ring(28.225, 120.8, 32.985, 195.1),
                                rect_ring(47.75, 45.9, 57.75, 90.2), rect_ring(53.125, 95.8, 63.125, 142.6),
                                rect_ring(51.345, 143.2, 61.345, 190)});
    util::Report r;
    const auto p = ms::plan_sheet(in, r);
    const std::size_t low = 3, high = 4;
    const rules::Point mid{41.335, 120.5};
    auto tab_at = [&](std::size_t part, double y) {
        const auto it = p.per_tab_layouts.find(part);
        if (it == p.per_tab_layouts.end()) return false;
        return std::any_of(it->second.points.begin(), it->second.points.end(),
                           [&](const rules::Point& q) { return std::hypot(q[0] - mid[0], q[1] - y) < 1e-6; });
    };
    EXPECT_TRUE(tab_at(low, 120.2));
    EXPECT_TRUE(tab_at(high, 120.8));
    auto runs_over = [&](std::size_t part) {
        for (std::size_t k = 0; k < p.open_perim_specs.size(); ++k) {
            const auto& c = p.open_perim_specs[k];
            if (p.open_perim_idx[k] != part || c.size() != 2) continue;
            const rules::LineFrame line(c.front(), c.back());
            if (line.off(mid) < 1e-6 && line.along(mid) > 0 && line.along(mid) < line.len) return true;
        }
        return false;
    };
    ASSERT_TRUE(p.is_open(low) && p.is_open(high));
    EXPECT_NE(runs_over(low), runs_over(high));
}

TEST(SetupPlan, ABoxedInPartWhoseTabsFaceNoNeighbourSquarelyHangsOnTheNeighbourItsEdgeFaces) {
    // A cover (part 2) boxed in by kerfs and waste its neighbours' kerfs
    // close round; its bottom edge faces a door's top (part 1) one cutter
    // off over 5.8 cm, its laid tab there nearer the door's end than a
    // removal pass reaches. Its tab goes on that edge over the door, the
    // whole reach from the door's end and from the cover's corner, and the
    // door gets one opposite: the cover hangs on the door.
    const auto in = ring_sheet({rect_ring(62, 108.75, 121, 145.55), rect_ring(1, 73.15, 30.4, 144.7),
                                rect_ring(24.6, 145.3, 61.4, 217.3), rect_ring(93.4, 146.15, 121, 219.5),
                                rect_ring(63.45, 220.1, 121, 242), rect_ring(31.4, 108.75, 61.4, 143.75),
                                rect_ring(1.05, 145.3, 24, 189.7), rect_ring(26.05, 217.9, 62.85, 240.9)});
    util::Report r;
    const auto p = ms::plan_sheet(in, r);
    ASSERT_TRUE(p.per_tab_layouts.count(2) && p.per_tab_layouts.count(1));
    const auto& cover = p.per_tab_layouts.at(2).points;
    ASSERT_EQ(cover.size(), 1u);
    EXPECT_DOUBLE_EQ(cover[0][1], 145.3);
    EXPECT_GE(cover[0][0], 24.6 + p._rem_half - 1e-9);
    EXPECT_LE(cover[0][0], 30.4 - p._rem_half + 1e-9);
    const auto& door = p.per_tab_layouts.at(1).points;
    EXPECT_TRUE(std::any_of(door.begin(), door.end(), [&](const rules::Point& q) {
        return std::abs(q[0] - cover[0][0]) < 1e-9 && std::abs(q[1] - 144.7) < 1e-9;
    }));
    EXPECT_TRUE(has_line(r.lines, "part #2: boxed in, its laid tabs facing no neighbour: 1 tab(s) on edges that face one"));
    EXPECT_TRUE(has_line(r.lines, "part #1: a tab opposite one of part #2"));
}

TEST(SetupPlan, ABoxedInPartWhoseLaidTabsFaceNoNeighbourHangsOnOneItsOtherEdgeFaces) {
    auto tabs_of = [](const ms::SheetPlan& p, std::size_t part) {
        const auto it = p.per_tab_layouts.find(part);
        return it == p.per_tab_layouts.end() ? std::vector<rules::Point>{} : it->second.points;
    };
    {
        // A small door in waste the kerfs close round above and below it,
        // its east end one cutter from a drawer front (#2): its laid tabs,
        // mid-way along its long edges, face no neighbour. It hangs on the
        // front by one tab in the middle of its end, the front's opposite.
        const auto in = ring_sheet({rect_ring(61, 154.2, 121, 189.2), rect_ring(23.6, 150.075, 60.4, 191.075),
                                    rect_ring(61.6, 189.8, 121, 215.94), rect_ring(8.6, 133.15, 23, 204.7),
                                    rect_ring(41.6, 216.54, 121, 223.515), rect_ring(71.6, 224.115, 121, 241.852),
                                    rect_ring(21.6, 224.115, 71, 241.852), rect_ring(1.025, 161, 8, 240.4),
                                    rect_ring(11.6, 205.3, 21, 242.65), rect_ring(23.65, 205.3, 61, 214.7),
                                    rect_ring(24.2, 121, 83.6, 149.475), rect_ring(9.2, 61, 23.6, 132.55)});
        util::Report r;
        const auto p = ms::plan_sheet(in, r);
        const std::size_t door = 9, front = 2;
        EXPECT_TRUE(has_line(r.lines, "part #2: a tab opposite one of part #9"));
        const auto door_tabs = tabs_of(p, door);
        ASSERT_EQ(door_tabs.size(), 1u);
        EXPECT_NEAR(door_tabs[0][0], 61, 1e-9);
        EXPECT_NEAR(door_tabs[0][1], 210, 1e-9);
        const auto front_tabs = tabs_of(p, front);
        EXPECT_TRUE(std::any_of(front_tabs.begin(), front_tabs.end(),
                                [](const rules::Point& q) { return std::hypot(q[0] - 61.6, q[1] - 210) < 1e-9; }));
    }
    {
        // Drawer sides in two columns beside an L shelf, one of them (#7)
        // boxed in by kerfs with its laid tabs facing no neighbour; its edge
        // facing the side over the next column's front, two kerfs off, gets
        // the tab that hangs it there. Laid by that front's corner, the
        // joint's passes ran beside the front, smaller and already free.
        const auto in = ring_sheet(
            {rect_ring(61.6, 1, 121, 81),
             rules::Ring{{121, 81.6}, {23.2, 81.6}, {23.2, 140}, {62.6, 140}, {62.6, 179.4}, {121, 179.4}},
             rect_ring(1.6, 1, 61, 81), rect_ring(46.2, 180, 121, 239.4), rect_ring(12.2, 180, 45.6, 221.8),
             rect_ring(11.2, 222.4, 45.6, 240.6), rect_ring(12.6, 81.6, 22.6, 128.4), rect_ring(12.6, 129, 22.6, 175.8),
             rect_ring(2, 81.6, 12, 128.4), rect_ring(2, 129, 12, 168.3), rect_ring(1.6, 168.9, 11.6, 215.7),
             rect_ring(2.5, 216.3, 10.6, 230.6), rect_ring(47.7, 140.6, 62, 148.7)});
        util::Report r;
        const auto p = ms::plan_sheet(in, r);
        const std::size_t boxed = 7, held_by = 10;
        ASSERT_TRUE(has_line(r.lines, "part #10: a tab opposite one of part #7"));
        auto box_gap = [&](const rules::Point& a, const rules::Point& b, const rules::Box& bx) {
            double best = 1e300;
            for (int i = 0; i <= 100; ++i) {
                const double x = a[0] + (b[0] - a[0]) * i / 100.0, y = a[1] + (b[1] - a[1]) * i / 100.0;
                best = std::min(best, std::hypot(std::max({bx[0] - x, 0.0, x - bx[2]}), std::max({bx[1] - y, 0.0, y - bx[3]})));
            }
            return best;
        };
        int passes = 0;
        for (std::size_t k = 0; k < p.rem_specs.size(); ++k) {
            if (p.rem_idx[k] != boxed && p.rem_idx[k] != held_by) continue;
            const auto& c = p.rem_specs[k];
            if (std::abs(c.front()[0] - 12.3) > 1e-6) continue;  // along the boxed-in side's west edge
            ++passes;
            for (std::size_t s = 0; s + 1 < c.size(); ++s)
                for (std::size_t j = 0; j < p._boxes.size(); ++j) {
                    if (j == boxed || j == held_by) continue;
                    EXPECT_GE(box_gap(c[s], c[s + 1], *p._boxes[j]), 3 * p.r_off - 1e-6) << "part " << j;
                }
        }
        EXPECT_EQ(passes, 1);
    }
}

TEST(SetupPlan, TheSheetPlanPerHoldModeAndSmallPartsSwitch) {
    // A 60 x 40 door (2400 cm2) and a 10 x 8 cleat, far apart.
    const auto parts = std::vector<rules::Ring>{rect_ring(0, 0, 60, 40), rect_ring(100, 0, 110, 8)};
    struct Case {
        std::string hold;
        bool small_only;
        std::vector<std::size_t> planned, vacuum;
        bool onion_bottom;
    };
    const std::vector<Case> cases = {
        {"tabs", false, {0, 1}, {}, false},
        {"tabs", true, {1}, {0}, false},
        {"onion", false, {}, {}, true},
        {"none", false, {}, {}, false},
    };
    for (const auto& c : cases) {
        auto in = ring_sheet(parts);
        in.hold_mode = morvel::cam_choices::hold_mode_of(c.hold);
        in.tabs_small_only = c.small_only;
        util::Report r;
        const auto p = ms::plan_sheet(in, r);
        std::vector<std::size_t> planned;
        for (const auto& [i, lay] : p.per_tab_layouts) planned.push_back(i);
        EXPECT_EQ(planned, c.planned) << c.hold << c.small_only;
        EXPECT_EQ(p.notab_idx, c.vacuum) << c.hold << c.small_only;
        EXPECT_EQ(p._onion_bot_mm.has_value(), c.onion_bottom) << c.hold;
        EXPECT_TRUE(p.cl_segs.empty());
    }
}

TEST(SetupPlan, TheSheetPlanTakesTheReadRectangleWhenThereIsNoRing) {
    ms::SheetInput in = ring_sheet({rect_ring(0, 0, 60, 40)});
    in.parts.push_back({.rect = ms::PartRect{70, 0, 90, 30, 0.0}, .box = rules::Box{70, 0, 90, 30}});
    in.parts.push_back(
        {.rect_why = {"no bottom face"}, .box = rules::Box{100, 0, 120, 30}, .perim = {false, {"split underside"}}});
    util::Report r;
    const auto p = ms::plan_sheet(in, r);
    EXPECT_EQ(p.rects[1], (ms::PartRect{70, 0, 90, 30, 0.0}));
    EXPECT_FALSE(p.rects[2]);
    EXPECT_EQ(p._no_perim, std::vector<std::size_t>{2});
    EXPECT_EQ(ms::outline_class(p, 2), "UNREADABLE");
    EXPECT_EQ(p.even_idx, std::vector<std::size_t>{2});
    EXPECT_TRUE(has_line(r.lines, "part #2: NOT rectangular \xE2\x80\x94 no bottom face"));
    EXPECT_TRUE(has_line(r.lines, "split underside"));
}

TEST(SetupPlan, TheHolePlanOfTagsGeometryExclusionsAndWindows) {
    struct Case {
        std::string what;
        rules::BoreClasses tagged;
        std::optional<std::vector<double>> geometry;
        ms::HingeCut hinge_mode;
        bool exclude_hinges;
        std::string source;
        std::vector<double> drill, pocket;
        std::map<double, ms::HoleWindow> windows;
        std::vector<std::string> note_parts, diag_parts;
        bool nothing_machined;
    };
    const auto w = [](double lo, double hi) { return ms::HoleWindow{lo, hi}; };
    const std::vector<Case> cases = {
        {"tags, cups pocketed", {{3.5}, {0.25}, {0.5}}, std::nullopt, ms::HingeCut::Pocket, false, "tags", {0.25, 0.5}, {3.5},
         {{0.25, w(2.39, 2.61)}, {0.5, w(4.89, 5.11)}, {3.5, w(34.89, 35.11)}}, {}, {"hole source: tags"}, false},
        {"no tags: the geometry's circles", {}, std::vector<double>{0.5, 3.5}, ms::HingeCut::Drill, false, "geometry", {0.5, 3.5}, {},
         {{0.5, w(4.89, 5.11)}, {3.5, w(34.89, 35.11)}}, {"no feature tags", "5mm/35mm detected from geometry"},
         {"hole source: geometry", "hinge CUPS / large \xC3\x98(mm): [35.0]"}, false},
        // Said once: the sheet has none.
        {"no holes anywhere", {}, std::vector<double>{}, ms::HingeCut::Drill, false, "tags", {}, {}, {}, {"no holes on this sheet"},
         {"-> NO holes machined"}, false},
        {"every hole left out", {{3.5}, {0.25}, {}}, std::nullopt, ms::HingeCut::Drill, true, "tags", {}, {},
         {}, {}, {"-> hinges DROPPED"}, true},
        // The excluded 5.1 mm pilot still bounds the 5 mm window.
        {"an excluded neighbour bounds the window", {{}, {0.51}, {0.5}}, std::nullopt, ms::HingeCut::Drill, true, "tags", {0.5}, {},
         {{0.5, w(4.89, 5.05)}}, {}, {"-> hinges DROPPED"}, false},
    };
    for (const auto& c : cases) {
        ms::HoleInput in{.label = "S", .parts = 3, .tagged = c.tagged, .geometry_dias = c.geometry,
                         .hinge_mode = c.hinge_mode, .exclude_hinges = c.exclude_hinges};
        util::Report r;
        const auto h = ms::plan_holes(in, r);
        EXPECT_EQ(h.source, c.source) << c.what;
        EXPECT_EQ(h.routes.drill_dias, c.drill) << c.what;
        EXPECT_EQ(h.routes.pocket_cups, c.pocket) << c.what;
        ASSERT_EQ(h.windows.size(), c.windows.size()) << c.what;
        for (const auto& [d, win] : c.windows) {
            ASSERT_TRUE(h.windows.count(d)) << c.what << d;
            EXPECT_NEAR(h.windows.at(d).lo_mm, win.lo_mm, 1e-9) << c.what << d;
            EXPECT_NEAR(h.windows.at(d).hi_mm, win.hi_mm, 1e-9) << c.what << d;
        }
        for (const auto& n : c.note_parts) EXPECT_TRUE(has_line(r.notes, n)) << c.what << ": " << n;
        for (const auto& d : c.diag_parts) EXPECT_TRUE(has_line(r.lines, d)) << c.what << ": " << d;
        EXPECT_EQ(r.lines.front(), "Sheet: S") << c.what;
        EXPECT_EQ(h.closing_notes, c.nothing_machined ? std::vector<std::string>{"S: no holes to machine: the holes found were all left out."}
                                                      : std::vector<std::string>{})
            << c.what;
    }
    EXPECT_TRUE(ms::holes_need_geometry({}));
    EXPECT_FALSE(ms::holes_need_geometry({{}, {0.25}, {}}));
}

}  // namespace
