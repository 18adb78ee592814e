// CTest label: cam_setups
// Routed fields and grooves on the host: route records and floors, groove
// floors read from the geometry, their selection, and the pocket and slot
// operations per depth and tool, over panels recessed and grooved as the
// builders make them.
#include "morvel/cam/pocket_ops.h"

#include <gtest/gtest.h>

#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "morvel/cam/test_support_machining.h"
#include "testing/testing.h"
#include "util/files.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace ms = morvel::machining_setup;
using host::Ptr;
using host::camtest::recess;
using morvel::machining_test::MachiningTest;
namespace cam = host::cam;
namespace fusion = host::fusion;

class PocketOps : public MachiningTest {
protected:
    static std::string expr(const Ptr<cam::Operation>& op, const std::string& name) {
        return MachiningTest::expr(op->parameters(), name);
    }
    // A host whose only tool library holds flat end mills of these diameters
    // (cm), numbered from 1.
    void library(const std::vector<double>& dias) {
        nlohmann::json tools = nlohmann::json::array();
        int n = 0;
        for (double d : dias)
            tools.push_back({{"tool_number", ++n}, {"tool_type", "flat end mill"}, {"tool_diameter", d},
                             {"tool_description", "em"}, {"tool_feedCutting", 500}, {"tool_feedPlunge", 150}});
        const auto file = dir / ("lib" + std::to_string(++libs) + ".json");
        ASSERT_TRUE(util::atomic_write(file, nlohmann::json{{"format", "morvel-tool-library"}, {"name", "T"}, {"tools", tools}}
                                                 .dump()));
        restart({{"local_tool_libraries", {file.string()}}, {"dropped_library_locations", {"HostLibraryLocation"}}});
    }
    morvel::test::TempDir dir{"pocket_ops"};
    int libs = 0;
};

TEST_F(PocketOps, RouteRecordsAndFloors) {
    auto a = panel(0, 0, 60, 40, 0, 1.8, "A");
    a->attributes()->add("morvel.features", "features",
                         R"([{"type": "route", "edge_profile": "ogee"}, {"type": "route", "edge_profile": "cove"}])");
    auto b = panel(70, 0, 130, 40, 0, 1.8, "B");
    b->attributes()->add("morvel.features", "features", R"([{"type": "route"}])");
    auto c = panel(140, 0, 200, 40, 0, 1.8, "C");  // no records
    // A route record's box, in the part's own frame, is placed where the
    // part lies: D is laid at x 210 with a quarter turn.
    auto d = panel(210, 0, 250, 60, 0, 1.8, "D");
    d->attributes()->add("morvel.features", "features", R"([{"type": "route", "box": [10, 5, 0.4, 50, 25, 1.8]}])");
    d->attributes()->add("morvel.features", "nest", R"({"bmin": [0, 0, 0], "bmax": [60, 40, 1.8], "turns": 1})");
    const auto parts = ms::_tagged_route_parts(&caches, {a, b, c, d});
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].profile, "ogee");
    EXPECT_EQ(parts[1].profile, "");
    EXPECT_TRUE(parts[0].boxes.empty()) << "no box, no floor";
    ASSERT_EQ(parts[2].boxes.size(), 1u);
    const ms::WorldBox want{210 + 40 - 25, 10, 0.4, 210 + 40 - 5, 50, 1.8};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(parts[2].boxes[0][i], want[i], 1e-9) << i;

    // Floors at 0.0005 cm above the bottom count as the bottom; at 0.002 cm
    // they are a routed field. Only a floor inside a route record's box is
    // routed: without a box a hole's or a groove's floor would be taken.
    const ms::WorldBox over{10, 60, 0, 50, 80, 1.8}, beside{0, 50, 0, 8, 90, 1.8};
    struct Case {
        double above;
        std::vector<ms::WorldBox> boxes;
        std::size_t seeds;
    };
    for (const auto& k : std::vector<Case>{{0.0005, {over}, 0}, {0.002, {over}, 1}, {0.002, {}, 0}, {0.002, {beside}, 0},
                                           {0.002, {beside, over}, 1}}) {
        auto p = panel(0, 50, 60, 90);
        recess(p, 10, 60, 50, 80, 1.8, 1.8 - k.above);
        EXPECT_EQ(ms::_route_pocket_edges(&caches, p, k.boxes).size(), k.seeds) << k.above << " " << k.boxes.size();
    }
}

TEST_F(PocketOps, RouteOperationsWithAndWithoutAFloor) {
    auto field = panel(0, 0, 60, 40);
    recess(field, 10, 10, 50, 30, 1.8, 0.4);
    auto cut_through = panel(70, 0, 130, 40);
    auto s = sheet_setup({field, cut_through});
    EXPECT_EQ(ms::_add_route_ops(&caches, s, {}, tool(4), 0.6, "L", report, misses), 0);
    EXPECT_EQ(ms::_add_route_ops(&caches, s, {{field, "ogee", {{10, 10, 0, 50, 30, 1.8}}}, {cut_through, "", {}}}, tool(4), 0.6, "L",
                                 report, misses),
              2);
    auto op = s->operations()->item(0);
    EXPECT_EQ(op->name(), "Route pocket (ogee) - L");
    EXPECT_EQ(op->strategy(), "pocket2d");
    EXPECT_EQ(expr(op, "maximumStepdown"), "0.5 cm");
    EXPECT_EQ(expr(op, "bottomHeight_mode"), "'from contour'");
    EXPECT_EQ(s->operations()->item(1)->name(), "Route pocket (edge) - L");
    EXPECT_EQ(report.notes, std::vector<std::string>{"L: routed pocket face not found \xE2\x80\x94 select it in the op dialog (edge profile: n/a)."});
    // The floor reached the pocket's own geometry: its toolpath clears it.
    generate(s);
    EXPECT_TRUE(host::test::toolpath_data(op)) << host::test::toolpath_reason(op);

    // A host without pocket strategies: a 2D contour instead.
    restart({{"cam_strategies", {"drill", "contour2d"}}});
    auto f2 = panel(0, 0, 60, 40);
    recess(f2, 10, 10, 50, 30, 1.8, 0.4);
    s = sheet_setup({f2});
    EXPECT_EQ(ms::_add_route_ops(&caches, s, {{f2, "ogee", {{10, 10, 0, 50, 30, 1.8}}}}, nullptr, 0.6, "L", report, misses), 1);
    EXPECT_EQ(s->operations()->item(0)->strategy(), "contour2d");
}

TEST_F(PocketOps, GrooveFloorsFromTheGeometry) {
    // Depths below the top: 1.5 mm is none, 1.6 mm is a groove; 1.4 mm above
    // the bottom is none, 1.6 mm is (a floor 1.5 mm above it lies a hair off
    // in binary, either way); a 6 mm x 8 mm x 500 mm groove.
    struct Case {
        double depth;
        std::size_t floors;
    };
    for (const auto& c : std::vector<Case>{{0.15, 0}, {0.16, 1}, {1.66, 0}, {1.64, 1}}) {
        auto p = panel(0, 0, 60, 40);
        recess(p, 10, 10, 50, 11, 1.8, c.depth);
        EXPECT_EQ(ms::_geometric_pockets(&caches, p).floors.size(), c.floors) << c.depth;
    }
    auto g = panel(0, 0, 60, 60);
    recess(g, 5, 5, 5.6, 55, 1.8, 0.8);
    const auto r = ms::_geometric_pockets(&caches, g);
    ASSERT_EQ(r.floors.size(), 1u);
    EXPECT_NEAR(r.floors[0].depth_cm, 0.8, 1e-9);
    EXPECT_NEAR(r.floors[0].width_cm, 0.6, 1e-9);
    EXPECT_EQ(r.n_down, 0);
    // A floor whose normal cannot be read may face the table: left out and
    // counted, never machined from above.
    host::test::add_fault({.member = "SurfaceEvaluator::getNormalAtPoint"});
    const auto unread = ms::_geometric_pockets(&caches, g);
    EXPECT_TRUE(unread.floors.empty());
    EXPECT_EQ(unread.n_unread, 1);
    EXPECT_EQ(unread.n_down, 0);
    host::test::clear_faults();

    // Plain panel, bores and cups, a groove on the underside, a rabbet,
    // deepest first.
    auto plain = panel(0, 0, 60, 40);
    EXPECT_TRUE(ms::_geometric_pockets(&caches, plain).floors.empty());
    auto bored = panel(0, 0, 60, 40);
    host::camtest::bore(bored, 10, 10, 3.5, 1.8, 1.3);
    host::camtest::bore(bored, 30, 10, 0.5, 1.8, 1.0);
    EXPECT_TRUE(ms::_geometric_pockets(&caches, bored).floors.empty());
    auto under = panel(0, 0, 60, 40);
    groove_from_below(under, 10, 5, 10.6, 35, 0.8);
    const auto d = ms::_geometric_pockets(&caches, under);
    EXPECT_TRUE(d.floors.empty());
    EXPECT_EQ(d.n_down, 1);
    // A slot in the part's edge (a drawer side nested on its edge, the
    // bottom's groove now in the side facing the neighbours): its floor has
    // the part's own material over it and is never pocketed from above, nor
    // its roof counted as a groove facing the table.
    auto edge = panel(0, 0, 60, 3.5, 0, 3.0);
    side_slot(edge, 5, 55, 1.3, 1.9, 1.2);
    const auto e = ms::_geometric_pockets(&caches, edge);
    EXPECT_TRUE(e.floors.empty());
    EXPECT_EQ(e.n_shut, 1);
    EXPECT_EQ(e.n_down, 0);
    // The same slot opened to the top is a rabbet, machined.
    auto open = panel(0, 0, 60, 3.5, 0, 3.0);
    side_slot(open, 5, 55, 1.3, 3.0, 1.2);
    const auto o = ms::_geometric_pockets(&caches, open);
    ASSERT_EQ(o.floors.size(), 1u);
    EXPECT_NEAR(o.floors[0].depth_cm, 1.7, 1e-9);
    EXPECT_EQ(o.n_shut, 0);
    auto two = panel(0, 0, 60, 40);
    recess(two, 0, 0, 2, 40, 1.8, 0.9);       // a rabbet along the edge
    recess(two, 20, 5, 20.6, 35, 1.8, 1.2);  // a deeper groove
    const auto t = ms::_geometric_pockets(&caches, two);
    ASSERT_EQ(t.floors.size(), 2u);
    EXPECT_GT(t.floors[0].depth_cm, t.floors[1].depth_cm);
    EXPECT_TRUE(ms::_geometric_pockets(&caches, panel(0, 0, 10, 10, 0, 0.15)).floors.empty());
}

TEST_F(PocketOps, FloorSelectionByMethodAndParameter) {
    auto g = panel(0, 0, 60, 60);
    recess(g, 5, 5, 5.6, 55, 1.8, 0.8);
    const auto face = ms::_geometric_pockets(&caches, g).floors.at(0).floor_face;
    auto s = sheet_setup({g});
    auto pocket = s->operations()->createInput("pocket2d");
    EXPECT_FALSE(ms::_select_pocket_faces(pocket->parameters(), {}));
    EXPECT_EQ(ms::_select_pocket_faces(pocket->parameters(), {face}), "pocket");
    auto slot = s->operations()->createInput("slot");
    EXPECT_EQ(ms::_select_pocket_faces(slot->parameters(), {face}, {"pockets", "contours"}, {"face", "chain"}), "face");
    auto contour = s->operations()->createInput("contour2d");
    EXPECT_EQ(ms::_select_pocket_faces(contour->parameters(), {face}, {"pockets", "contours"}, {"bogus", "chain"}), "chain");
    EXPECT_FALSE(ms::_select_chains(contour->parameters(), {}));
}

TEST_F(PocketOps, GrooveToolsFollowTheCutoutBit) {
    struct Case {
        std::vector<double> mills;
        double width;
        std::string strategy, tool_dia;
    };
    // The 8 mm cutout bit; the 6 mm groove.
    for (const auto& c : std::vector<Case>{{{0.4, 0.5, 0.6, 0.8}, 0.6, "slot", "6"},
                                           {{0.4, 0.5, 0.8}, 0.6, "pocket2d", "5"},
                                           {{0.6, 0.8}, 1.8, "pocket2d", "8"}}) {
        library(c.mills);
        auto g = panel(0, 0, 60, 60);
        recess(g, 5, 5, 5 + c.width, 55, 1.8, 0.8);
        auto s = sheet_setup({g});
        auto cutout = ms::_library_tool_candidates(&caches, {"flat end mill"}).back().second;  // the 8 mm
        const auto floors = ms::_geometric_pockets(&caches, g).floors;
        report.clear();
        ASSERT_EQ(ms::_add_geometric_pocket_ops(&caches, s, {{g, floors[0].floor_face, 0.8, c.width}}, cutout, 0.8, "L", report, misses),
                  1);
        auto op = s->operations()->item(0);
        EXPECT_EQ(op->strategy(), c.strategy) << c.width;
        EXPECT_EQ(host::cam::FloatParameterValue::cast(op->tool()->parameters()->itemByName("tool_diameter")->value())->value() * 10,
                  std::stod(c.tool_dia));
        if (c.strategy == "slot") {
            EXPECT_EQ(op->name(), "Groove 6.0 mm wide x 8.0 mm deep (\xC3\x98" "6.0 slot) - L");
            EXPECT_EQ(expr(op, "maximumStepdown"), "0.5 cm");
            EXPECT_EQ(expr(op, "retractHeight_offset"), "15 mm");
            EXPECT_EQ(expr(op, "clearanceHeight_mode"), "'from retract height'");
            EXPECT_EQ(report.lines.back(), "    groove geometry selected via FaceContourSelection (1 floor face(s))");
        }
        if (c.width == 1.8) {
            EXPECT_NE(report.lines[0].find(" (CUTOUT bit) end mill, pocket strategy"), std::string::npos) << report.lines[0];
        }
        generate(s);
        EXPECT_TRUE(host::test::toolpath_data(op)) << host::test::toolpath_reason(op);
        EXPECT_TRUE(report.notes.empty()) << report.notes[0];
    }
}

TEST_F(PocketOps, AGrooveNothingCanCutIsReportedNotMachined) {
    library({0.4, 0.8});
    auto g = panel(0, 0, 60, 60);
    recess(g, 5, 5, 5.3, 55, 1.8, 0.8);
    auto s = sheet_setup({g});
    const auto face = ms::_geometric_pockets(&caches, g).floors.at(0).floor_face;
    EXPECT_EQ(ms::_add_geometric_pocket_ops(&caches, s, {{g, face, 0.8, 0.3}}, nullptr, 0.8, "L", report, misses), 0);
    EXPECT_EQ(report.notes, std::vector<std::string>{"L: \xE2\x9A\xA0 a 3.0 mm wide groove (8.0 mm deep) has NO tool small enough in the libraries "
                               "\xE2\x80\x94 it was NOT machined. Add a smaller end mill, or cut it by hand."});
    EXPECT_EQ(report.lines, std::vector<std::string>{"  !! groove 3.0 mm wide x 8.0 mm deep: no end mill fits \xE2\x80\x94 NOT machined"});
    EXPECT_EQ(s->operations()->count(), 0u);
}

TEST_F(PocketOps, DepthGroupsAndWidthTexts) {
    auto g = panel(0, 0, 80, 60);
    recess(g, 5, 5, 5.6, 55, 1.8, 0.8);
    recess(g, 20, 5, 20.8, 55, 1.8, 0.8004);
    recess(g, 40, 5, 40.6, 55, 1.8, 0.81);
    auto s = sheet_setup({g});
    std::vector<ms::GroovePart> parts;
    for (const auto& f : ms::_geometric_pockets(&caches, g).floors) parts.push_back({g, f.floor_face, f.depth_cm, f.width_cm});
    // A 5 mm cutout bit pockets all three: 8.1 mm deep first, then one
    // operation for the two floors of 8.0 mm.
    EXPECT_EQ(ms::_add_geometric_pocket_ops(&caches, s, parts, tool(3), 0.5, "L", report, misses), 2);
    EXPECT_EQ(s->operations()->item(0)->name(), "Groove 6.0 mm wide x 8.1 mm deep (\xC3\x98" "5.0 pocket) - L");
    EXPECT_EQ(s->operations()->item(1)->name(), "Groove 6.0/8.0 mm wide x 8.0 mm deep (\xC3\x98" "5.0 pocket) - L");
    EXPECT_EQ(ms::_add_geometric_pocket_ops(&caches, s, {}, tool(3), 0.5, "L", report, misses), 0);
}

TEST_F(PocketOps, HostsWithoutSlotsPocketsOrGeometry) {
    auto make = [&](const nlohmann::json& profile) {
        restart(profile);
        auto g = panel(0, 0, 60, 60);
        recess(g, 5, 5, 5.6, 55, 1.8, 0.8);
        auto s = sheet_setup({g});
        const auto face = ms::_geometric_pockets(&caches, g).floors.at(0).floor_face;
        report.notes.clear();
        return std::pair{s, ms::_add_one_pocket_op(s, {face}, tool(4), 0.6, 0.8, "L", report, misses, "slot", {0.6})};
    };
    // No slot: a 2D pocket with the warning.
    auto [s1, n1] = make({{"cam_strategies", {"drill", "contour2d", "pocket2d"}}});
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(s1->operations()->item(0)->strategy(), "pocket2d");
    EXPECT_NE(report.notes.at(0).find("the SLOT strategy is unavailable on this build"), std::string::npos);
    // Nothing but drills: no operation, one note.
    auto [s2, n2] = make({{"cam_strategies", {"drill"}}});
    EXPECT_EQ(n2, 0);
    EXPECT_EQ(report.notes, std::vector<std::string>{"L: no pocket strategy available on this build \xE2\x80\x94 the 8.0 mm groove(s) were NOT "
                               "machined; cut them by hand."});
    // No geometry parameter takes the floor: the operation is still made and
    // counted (before, it was dropped while the note sent the user to it).
    auto [s3, n3] = make({{"cam_params_removed", {"pockets"}}});
    EXPECT_EQ(n3, 1);
    EXPECT_EQ(s3->operations()->count(), 1u);
    EXPECT_EQ(report.notes.at(0), "L: groove geometry not auto-selected \xE2\x80\x94 pick the groove floor(s) in the 8.0 mm pocket op.");
    EXPECT_EQ(s3->operations()->item(0)->name(), "Groove 6.0 mm wide x 8.0 mm deep (\xC3\x98" "6.0 slot) - L");
    // Heights that do not pin: only the bottom note when both fail.
    auto [s4, n4] = make({{"cam_params_removed", {"topHeight_mode", "bottomHeight_mode"}}});
    EXPECT_EQ(n4, 1);
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("BOTTOM HEIGHT could not be pinned"), std::string::npos);
}

}  // namespace
