// CTest label: cam_setups
// Hole diameters read from feature records and geometry, and the drilling,
// cup-milling and hinge-pocket operations they become on the host, down to
// the holes each generated drilling toolpath takes.
#include "morvel/cam/hole_ops.h"

#include <gtest/gtest.h>

#include "host/cam/internal.h"
#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "morvel/cam/test_support_machining.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace ms = morvel::machining_setup;
using host::Ptr;
using morvel::machining_test::MachiningTest;
namespace cam = host::cam;
namespace fusion = host::fusion;

class HoleOps : public MachiningTest {
protected:
    // A part of its own component under the root, its body tagged with the
    // records (a JSON list) and a nest record.
    ms::Part tagged(const std::string& features, bool nest = true) {
        auto o = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
        auto b = host::camtest::panel(o->component(), 0, 0, 60, 40, 0, 1.8, "P" + std::to_string(++parts_));
        if (nest) b->attributes()->add("morvel.features", "nest", R"({"name": "P"})");
        if (!features.empty()) b->attributes()->add("morvel.features", "features", features);
        return ms::Part(o);
    }
    ms::SheetParts sheet(const std::vector<ms::Part>& ps) {
        ms::SheetParts out;
        for (const auto& p : ps) out.emplace_back(p, util::WorldBox{});
        return out;
    }
    static std::string expr(const Ptr<cam::Operation>& op, const std::string& name) {
        return MachiningTest::expr(op->parameters(), name);
    }
    int parts_ = 0;
};

TEST_F(HoleOps, RecordsGiveRoundedDiametersPerClass) {
    const auto s = sheet({tagged(R"([{"type": "shelf_pin", "dia": 0.5}, {"type": "shelf_pin", "dia": 0.50004},
                                     "not a record", {"type": "hinge_plate", "dia": 0.5},
                                     {"type": "hinge_cup", "dia": 3.5}, {"type": "hinge_pilot", "dia": 0.25},
                                     {"type": "route", "dia": 1.0}, {"type": "line_bore", "dia": 0}])"),
                          tagged(R"([{"type": "line_bore", "dia": "0.8"}, {"type": "dado"}])"), tagged("", true),
                          tagged("", false)});
    const auto c = ms::_split_drill_dias(&caches, s);
    EXPECT_EQ(c.cups, std::vector<double>{3.5});
    EXPECT_EQ(c.pilots, std::vector<double>{0.25});
    EXPECT_EQ(c.other, (std::vector<double>{0.5, 0.8}));
    EXPECT_EQ(ms::_count_tagged_parts(&caches, s), (std::pair<int, int>{3, 2}));
    // Untagged parts: three empty lists, every nest counted.
    const auto bare = sheet({tagged("", true), tagged("", true)});
    EXPECT_EQ(ms::_split_drill_dias(&caches, bare), morvel::toolpath_rules::BoreClasses{});
    EXPECT_EQ(ms::_count_tagged_parts(&caches, bare), (std::pair<int, int>{2, 0}));
}

TEST_F(HoleOps, CircleEdgesOfTheWantedDiameters) {
    auto cupped = panel(0, 0, 60, 40);
    host::camtest::bore(cupped, 10, 10, 3.5, 1.8, 1.3);  // a cup with a flat floor: mouth and floor
    auto pinned = panel(70, 0, 130, 40);
    bore_through(pinned, 80, 10, 0.5);  // through: top and bottom circle
    host::camtest::bore(pinned, 90, 10, 0.8, 1.8, 1.0);
    EXPECT_EQ(ms::_circular_edges_for_dias(&caches, {cupped, pinned}, {3.5}).size(), 2u);
    EXPECT_EQ(ms::_circular_edges_for_dias(&caches, {cupped, pinned}, {0.5, 0.8}).size(), 4u);
    EXPECT_TRUE(ms::_circular_edges_for_dias(&caches, {cupped, pinned}, {}).empty());
    // A body whose read fails gives nothing; the next is still read.
    host::test::add_fault({.member = "BRepBody::faces", .object = cupped.get()});
    EXPECT_EQ(ms::_circular_edges_for_dias(&caches, {cupped, pinned}, {0.5}).size(), 2u);
    EXPECT_THROW(ms::_circular_edges_for_dias(&caches, {pinned}, {std::nan("")}), std::invalid_argument);
}

TEST_F(HoleOps, DrillOperationsPerDiameterWithTheirWindows) {
    auto s = sheet_setup({panel(0, 0, 60, 40)});
    EXPECT_EQ(ms::_add_drill_ops(s, {}, {}, "L", report, misses), 0);
    EXPECT_EQ(ms::_add_drill_ops(s, {0.5, 0.8}, {{0.5, tool(8)}}, "L", report, misses), 2);
    EXPECT_TRUE(report.notes.empty());
    const auto ops = s->operations();
    ASSERT_EQ(ops->count(), 2u);
    struct Row {
        std::string name, lo, hi, tool;
    };
    const std::vector<Row> want = {{"Drill \xC3\x98" "5mm - L", "4.89 mm", "5.11 mm", "8"},
                                   {"Drill \xC3\x98" "8mm - L", "7.89 mm", "8.11 mm", "none"}};
    for (std::size_t k = 0; k < 2; ++k) {
        auto op = ops->item(k);
        EXPECT_EQ(op->name(), want[k].name);
        EXPECT_EQ(expr(op, "holeMode"), "'diameter'");
        EXPECT_EQ(expr(op, "holeDiameterMinimum"), want[k].lo);
        EXPECT_EQ(expr(op, "holeDiameterMaximum"), want[k].hi);
        EXPECT_EQ(expr(op, "cycleType"), "'drilling'");  // no cycle given: untouched
        EXPECT_EQ(expr(op, "useStockToLeave"), "false");
        EXPECT_EQ(op->tool() ? std::string("8") : std::string("none"), want[k].tool);
    }
}

TEST_F(HoleOps, CupMillLapDepthFollowsTheEndMill) {
    for (const auto& [t, lap] : std::vector<std::pair<int, std::string>>{{5, "6.0 mm"}, {4, "4.5 mm"}, {0, "3.5 mm"}}) {
        auto s = sheet_setup({panel(0, 0, 60, 40)});
        ASSERT_EQ(ms::_add_drill_ops(s, {3.5}, {{3.5, t ? tool(t) : nullptr}}, "L", report, misses, "circular-pocket-milling"), 1);
        auto op = s->operations()->item(0);
        EXPECT_EQ(op->name(), "Cup mill \xC3\x98" "35mm - L");
        EXPECT_EQ(expr(op, "cycleType"), "'circular-pocket-milling'");
        EXPECT_EQ(expr(op, "incrementalDepth"), lap) << t;
    }
    EXPECT_TRUE(report.notes.empty());
}

TEST_F(HoleOps, HostsThatLackNamesOrRefuse) {
    // Only the short bound names: both bounds set, no note.
    restart({{"cam_param_names", {{"holeDiameterMinimum", "holeDiameterMin"}, {"holeDiameterMaximum", "holeDiameterMax"}}}});
    auto s = sheet_setup({panel(0, 0, 60, 40)});
    ASSERT_EQ(ms::_add_drill_ops(s, {0.5}, {}, "L", report, misses), 1);
    EXPECT_EQ(expr(s->operations()->item(0), "holeDiameterMin"), "4.89 mm");
    EXPECT_EQ(expr(s->operations()->item(0), "holeDiameterMax"), "5.11 mm");
    EXPECT_TRUE(report.notes.empty());

    // No hole mode, no cycle choice, no lap depth: the operation is made with
    // a note for each.
    restart({{"cam_params_removed", {"holeMode", "incrementalDepth"}}, {"cam_choices", {{"cycleType", {"drilling"}}}}});
    s = sheet_setup({panel(0, 0, 60, 40)});
    ASSERT_EQ(ms::_add_drill_ops(s, {3.5}, {}, "L", report, misses, "circular-pocket-milling"), 1);
    EXPECT_EQ(report.notes, (std::vector<std::string>{
                         "L: \xC3\x98" "35mm hole selection not fully set \xE2\x80\x94 pick the holes in the op dialog.",
                         "L: cup-mill cycle (circular-pocket-milling) not set \xE2\x80\x94 set the cycle to circular pocket "
                         "milling in the op.",
                         "L: cup incremental depth not settable \xE2\x80\x94 set 3.5 mm in the op."}));

    // A host that refuses the operation: a note per diameter, the next goes on.
    restart({});
    s = sheet_setup({panel(0, 0, 60, 40)});
    host::test::add_fault({.member = "Operations::add", .nth = 1, .message = "no room"});
    EXPECT_EQ(ms::_add_drill_ops(s, {0.5, 0.8}, {}, "L", report, misses), 1);
    EXPECT_EQ(report.notes.back(), "L: drill \xC3\x98" "5mm op failed (no room).");
    EXPECT_EQ(s->operations()->item(0)->name(), "Drill \xC3\x98" "8mm - L");
}

// Holes of 5.0 and 5.1 mm on one part: before, the 5.0 mm window (4.89 to
// 5.11 mm) also took the 5.1 mm hole, which was then drilled twice.
TEST_F(HoleOps, CloseDiametersAreEachDrilledOnceByTheirOwnOperation) {
    auto p = panel(0, 0, 60, 40);
    host::camtest::bore(p, 10, 10, 0.5, 1.8, 1.0);
    host::camtest::bore(p, 30, 10, 0.51, 1.8, 1.0);
    auto s = sheet_setup({p});
    ASSERT_EQ(ms::_add_drill_ops(s, {0.5, 0.51}, {{0.5, tool(8)}, {0.51, tool(8)}}, "L", report, misses, "", {0.5, 0.51}), 2);
    EXPECT_EQ(expr(s->operations()->item(0), "holeDiameterMaximum"), "5.05 mm");
    EXPECT_EQ(expr(s->operations()->item(1), "holeDiameterMinimum"), "5.05 mm");
    generate(s);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto d = host::test::toolpath_data(s->operations()->item(k));
        ASSERT_TRUE(d) << host::test::toolpath_reason(s->operations()->item(k));
        ASSERT_EQ(d->holes.size(), 1u) << k;
        EXPECT_NEAR(d->holes[0].x, k == 0 ? 10.0 : 30.0, 1e-6);
    }
}

TEST_F(HoleOps, HingePocketsOverTheCupMouths) {
    auto p = panel(0, 0, 60, 40);
    host::camtest::bore(p, 10, 10, 3.5, 1.8, 1.3);
    auto s = sheet_setup({p});
    EXPECT_EQ(ms::_add_hinge_pockets(&caches, s, {p}, {3.5}, tool(5), 0.12, "L", report, 0.0), 1);
    auto op = s->operations()->item(0);
    EXPECT_EQ(op->name(), "Hinge pockets - L");
    EXPECT_EQ(expr(op, "maximumStepdown"), "0.05 cm");
    EXPECT_EQ(expr(op, "doMultipleDepths"), "true");
    // Without cups: still made, with the note.
    EXPECT_EQ(ms::_add_hinge_pockets(&caches, s, {panel(70, 0, 100, 40)}, {3.5}, nullptr, 0.6, "L", report), 1);
    EXPECT_EQ(report.notes.back(), "L: hinge-cup circles not found \xE2\x80\x94 select them in the pocket op dialog.");
    // No pocket strategy at all.
    restart({{"cam_strategies", {"drill", "contour2d"}}});
    s = sheet_setup({panel(0, 0, 60, 40)});
    EXPECT_EQ(ms::_add_hinge_pockets(&caches, s, {}, {3.5}, nullptr, 0.6, "L", report), 0);
    EXPECT_EQ(report.notes.back(), "L: no pocket op type on this build \xE2\x80\x94 hinge cups left undrilled.");
}

}  // namespace
