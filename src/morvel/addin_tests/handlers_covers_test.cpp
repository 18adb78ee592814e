// CTest label: orchestrator
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "morvel/core/log.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

class Covers : public Orchestrator {
protected:
    // Picks every profile of the sketches, no countertop, and presses OK.
    void build(const std::vector<Ptr<fusion::Sketch>>& sketches, bool countertop = false, bool covers = true) {
        auto& run = open();
        for (const auto& sk : sketches)
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) run.select("rectSel", sk->profiles()->item(i));
        run.set_check("batchCountertop", countertop);
        run.set_check("batchMdfCovers", covers);
        ASSERT_TRUE(run.ok());
        ASSERT_EQ(summaries().size(), 1u);
    }
    std::string summary() const { return summaries().at(0).text; }
    static Ptr<fusion::BRepBody> body(const Ptr<fusion::Component>& c, const std::string& name) {
        auto bodies = c->bRepBodies();
        for (std::size_t i = 0; i < bodies->count(); ++i)
            if (bodies->item(i)->name() == name) return bodies->item(i);
        return nullptr;
    }
    static bool has(const Ptr<fusion::Component>& c, const std::string& name) { return c && body(c, name); }
    double offset_x(const std::string& comp) const {
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component()->name() == comp) return occs->item(i)->transform()->translation()->x();
        ADD_FAILURE() << "no occurrence " << comp;
        return 0.0;
    }
    int components_named(const std::string& prefix) const {
        int n = 0;
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            n += util::startswith(occs->item(i)->component()->name(), prefix) ? 1 : 0;
        return n;
    }
};

// A run of two base cabinets: each exposed end gets a full-height cover
// inside the drawn line (the carcass steps in by the cover), the shared
// faces none; NMC on a cabinet leaves its end bare and its carcass at the
// drawn width, MC asks for covers with the dialog's switch off.
TEST_F(Covers, ExposedEndsOfABaseRunAndTheCoverCodes) {
    struct Case {
        const char* left_text;
        const char* right_text;
        bool dialog;
        bool left_cover;
        int covers;
    } cases[] = {{"720mm", "720mm", true, true, 2},
                 {"720mm NMC", "720mm", true, false, 1},
                 {"720mm", "720mm MC", false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left_text) + " | " + c.right_text + (c.dialog ? " (dialog on)" : " (dialog off)"));
        TearDown();
        SetUp();
        build({rect_sketch("Run", {{0, 0, 60, 58}, {60, 0, 120, 58}},
                           {{c.left_text, {10, 20}}, {c.right_text, {70, 20}}})},
              false, c.dialog);
        EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets.")) << summary();
        EXPECT_NE(summary().find("Cover panels: " + std::to_string(c.covers) + "."), std::string::npos) << summary();
        auto left = cabinet("Cabinet 1"), right = cabinet("Cabinet 2");
        ASSERT_TRUE(left && right);
        EXPECT_EQ(has(left, "Cabinet_MDF_Cover_Side_L"), c.left_cover);
        EXPECT_FALSE(has(left, "Cabinet_MDF_Cover_Side_R"));
        EXPECT_FALSE(has(right, "Cabinet_MDF_Cover_Side_L"));
        ASSERT_TRUE(has(right, "Cabinet_MDF_Cover_Side_R"));
        // The right cover's outer face lies on the drawn line at x = 120.
        const double rx = offset_x("Cabinet 2");
        auto rb = body(right, "Cabinet_MDF_Cover_Side_R")->boundingBox();
        EXPECT_NEAR(rx + rb->maxPoint()->x(), 120.0, 1e-6);
        EXPECT_NEAR(rb->maxPoint()->x() - rb->minPoint()->x(), 1.8, 1e-6);
        EXPECT_NEAR(rb->maxPoint()->z() - rb->minPoint()->z(), 72.0, 1e-6);
        EXPECT_NEAR(rb->minPoint()->y(), -1.8, 1e-6);  // flush with the door face
        auto rs = body(right, "Cabinet_Right_Side")->boundingBox();
        EXPECT_NEAR(rx + rs->maxPoint()->x(), 120.0 - 1.8, 1e-6);
        // The left carcass starts at the drawn line unless its end is covered.
        EXPECT_NEAR(offset_x("Cabinet 1"), c.left_cover ? 1.8 : 0.0, 1e-6);
    }
}

// Two exposed ends facing each other across a narrow gap get one cover, not
// two; across a wide gap both are covered.
TEST_F(Covers, FacingEndsAcrossANarrowGapGetOneCover) {
    struct Case {
        double gap;
        bool second;
    } cases[] = {{5.0, false}, {30.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        TearDown();
        SetUp();
        // Wider than deep, so that each faces -Y whatever the gap (near-square
        // footprints apart from each other would face the layout's centre).
        build({rect_sketch("Runs", {{0, 0, 80, 58}, {80 + c.gap, 0, 160 + c.gap, 58}},
                           {{"720mm", {10, 20}}, {"720mm", {90 + c.gap, 20}}})});
        EXPECT_TRUE(has(cabinet("Cabinet 1"), "Cabinet_MDF_Cover_Side_R"));
        EXPECT_EQ(has(cabinet("Cabinet 2"), "Cabinet_MDF_Cover_Side_L"), c.second);
        EXPECT_NEAR(offset_x("Cabinet 2"), 80 + c.gap + (c.second ? 1.8 : 0.0), 1e-6);
    }
}

// A tower beside a base run: its exposed end is covered full height inside
// the drawn line, its flank over the run only from the countertop up and
// proud of the tower (the run still butts it); the upper hung beside it steps
// in by the cover.
TEST_F(Covers, TowerFlankOverARunAndTheUpperBesideIt) {
    auto floor = rect_sketch("Floor", {{0, 0, 60, 60}, {60, 0, 120, 60}},
                             {{"MO OV600 MW400 2200mm", {10, 20}}, {"720mm", {70, 20}}});
    auto uppers = raised_sketch("Uppers", 145, {{60, 0, 120, 35}}, {{"UP 720mm", {70, 20}}});
    build({floor, uppers});
    EXPECT_TRUE(util::startswith(summary(), "Built 3 cabinets.")) << summary();
    auto tower = cabinet("Cabinet 1");
    ASSERT_TRUE(has(tower, "Cabinet_MDF_Cover_Side_L") && has(tower, "Cabinet_MDF_Cover_Side_R"));
    EXPECT_NEAR(offset_x("Cabinet 1"), 1.8, 1e-6);
    auto flank = body(tower, "Cabinet_MDF_Cover_Side_R")->boundingBox();
    EXPECT_NEAR(flank->minPoint()->z(), 76.0, 1e-6);  // the run's top and the countertop
    EXPECT_NEAR(flank->maxPoint()->z(), 220.0, 1e-6);
    EXPECT_NEAR(offset_x("Cabinet 1") + flank->minPoint()->x(), 60.0, 1e-6);
    EXPECT_NEAR(offset_x("Cabinet 2"), 60.0, 1e-6);
    EXPECT_FALSE(has(cabinet("Cabinet 2"), "Cabinet_MDF_Cover_Side_L"));
    EXPECT_FALSE(has(cabinet("Cabinet 3"), "Cabinet_MDF_Cover_Side_L"));
    EXPECT_NEAR(offset_x("Cabinet 3"), 61.8, 1e-6);
}

// Two uppers hung side by side get one bottom skin across both, kept for
// the hood cuts, set back from the front by the grip clearance when they
// have a gola grip; a base run below gets none.
TEST_F(Covers, TwoUppersGetOneJoinedBottomSkin) {
    struct Case {
        const char* code;
        double margin;
    } cases[] = {{"UP 720mm", 0.0}, {"UP 720mm G", 3.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        auto uppers = raised_sketch("Uppers", 145, {{0, 0, 60, 35}, {60, 0, 120, 35}},
                                    {{c.code, {10, 20}}, {c.code, {70, 20}}});
        auto bases =
            rect_sketch("Bases", {{0, 0, 60, 58}, {60, 0, 120, 58}}, {{"720mm", {10, 20}}, {"720mm", {70, 20}}});
        build({uppers, bases});
        EXPECT_TRUE(util::startswith(summary(), "Built 4 cabinets.")) << summary();
        ASSERT_EQ(components_named("MDF_Bottom_Cover_"), 1);
        auto skin = cabinet("MDF_Bottom_Cover_1");
        ASSERT_TRUE(skin);
        auto box = body(skin, "Cabinet_MDF_Cover_Bottom")->boundingBox();
        EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), 120.0, 1e-6);
        EXPECT_NEAR(box->minPoint()->y(), c.margin, 1e-6);
        EXPECT_NEAR(box->maxPoint()->z(), 0.0, 1e-6);  // the skin's top face on the uppers' undersides
        EXPECT_NEAR(box->minPoint()->z(), -1.8, 1e-6);
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component() == skin) {
                EXPECT_NEAR(occs->item(i)->transform()->translation()->z(), 145.0, 1e-6);
            }
    }
}

// Two uppers side by side hung at different heights: the lower one's side
// shows below the higher one's bottom, the higher one's above the lower
// one's top, and each is covered the same at a 5 cm step as at a 10 cm one
// (the lower one's inside its drawn line, from its bottom); hung level,
// neither shared side is covered.
TEST_F(Covers, AStepBetweenUppersCoversTheLowerOnesSide) {
    for (const double step : {0.0, 5.0, 10.0}) {
        SCOPED_TRACE(step);
        TearDown();
        SetUp();
        auto low = raised_sketch("Low", 140, {{0, 0, 60, 35}}, {{"UP 720mm", {10, 20}}});
        auto high = raised_sketch("High", 140 + step, {{60, 0, 120, 35}}, {{"UP 720mm", {70, 20}}});
        build({low, high});
        EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets.")) << summary();
        auto lower = cabinet("Cabinet 1"), higher = cabinet("Cabinet 2");
        ASSERT_TRUE(lower && higher);
        EXPECT_EQ(has(lower, "Cabinet_MDF_Cover_Side_R"), step > 0) << summary();
        ASSERT_EQ(has(higher, "Cabinet_MDF_Cover_Side_L"), step > 0) << summary();
        if (step > 0) {
            auto cb = body(lower, "Cabinet_MDF_Cover_Side_R")->boundingBox();
            EXPECT_NEAR(offset_x("Cabinet 1") + cb->maxPoint()->x(), 60.0, 1e-6);
            EXPECT_NEAR(cb->maxPoint()->z() - cb->minPoint()->z(), 72.0, 1e-6);
            auto top = body(higher, "Cabinet_MDF_Cover_Side_L")->boundingBox();
            EXPECT_NEAR(top->maxPoint()->z() - top->minPoint()->z(), step, 1e-6);
        }
    }
}

// A bare CVR strip drawn beside a base run takes its height from the run
// (floor to the run's top); its copy drawn on a raised plane is built once;
// the base's face against the strip gets no cover of its own.
TEST_F(Covers, DrawnCoverStripFindsItsHeightAndBuildsOnce) {
    auto floor = rect_sketch("Plan", {{0, 0, 60, 58}, {60, 0, 61.8, 58}}, {{"720mm", {10, 20}}, {"CVR", {60.2, 20}}});
    auto copy = raised_sketch("Copy", 140, {{60, 0, 61.8, 58}}, {{"CVR", {60.2, 20}}});
    build({floor, copy});
    EXPECT_TRUE(util::startswith(summary(), "Built 1 cabinet.")) << summary();
    EXPECT_EQ(summary().find("Not built"), std::string::npos) << summary();
    auto strip = cabinet("Cabinet 2");
    ASSERT_TRUE(strip);
    auto box = body(strip, "Cabinet_MDF_Cover_Panel")->boundingBox();
    EXPECT_NEAR(box->maxPoint()->z() - box->minPoint()->z(), 72.0, 1e-6);
    EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), 1.8, 1e-6);
    EXPECT_FALSE(cabinet("Cabinet 3"));
    EXPECT_FALSE(has(cabinet("Cabinet 1"), "Cabinet_MDF_Cover_Side_R"));
    EXPECT_TRUE(has(cabinet("Cabinet 1"), "Cabinet_MDF_Cover_Side_L"));
    EXPECT_NE(summary().find("Cover panels: 2."), std::string::npos) << summary();
}

// CVR1200 sets the strip's height by hand; a bare strip touching nothing is
// named as not built.
TEST_F(Covers, CoverStripHeightByHandOrNone) {
    build({rect_sketch("Strips", {{0, 0, 1.8, 60}, {100, 0, 101.8, 60}},
                       {{"CVR1200", {0.2, 20}}, {"CVR", {100.2, 20}}})});
    auto strip = cabinet("Cabinet 1");
    ASSERT_TRUE(strip);
    auto box = body(strip, "Cabinet_MDF_Cover_Panel")->boundingBox();
    EXPECT_NEAR(box->maxPoint()->z() - box->minPoint()->z(), 120.0, 1e-6);
    EXPECT_FALSE(cabinet("Cabinet 2"));
    EXPECT_NE(summary().find("Not built: Cabinet 2: the cover strip touches no cabinet"), std::string::npos)
        << summary();
}

// A DW gap between two base cabinets builds no carcass; it blocks the
// neighbours' faces like the dishwasher it stands for, leaves a dishwasher
// slot, and the countertop runs across it.
TEST_F(Covers, DishwasherGapBuildsNoCarcass) {
    morvel::log::clear_recent_entries();
    build({rect_sketch("Run", {{0, 0, 60, 58}, {60, 0, 120, 58}, {120, 0, 180, 58}},
                       {{"720mm", {10, 20}}, {"DW", {70, 20}}, {"720mm", {130, 20}}})},
          true);
    EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets. Countertop bodies: 1.")) << summary();
    EXPECT_EQ(summary().find("Not built"), std::string::npos) << summary();
    EXPECT_FALSE(cabinet("Cabinet 2"));
    EXPECT_FALSE(has(cabinet("Cabinet 1"), "Cabinet_MDF_Cover_Side_R"));
    EXPECT_FALSE(has(cabinet("Cabinet 3"), "Cabinet_MDF_Cover_Side_L"));
    auto top = cabinet("Countertops")->bRepBodies()->item(0)->boundingBox();
    EXPECT_NEAR(top->maxPoint()->x() - top->minPoint()->x(), 180.0, 1e-6);
    int dw = 0;
    for (const auto& e : morvel::log::recent_entries())
        dw += e.find("dishwasher slot of Cabinet 2 at (60.0, 0.0, 0.0)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(dw, 1);
}

// A fridge surround beside a tall tower drops the leg on the tower's side;
// beside a low base cabinet it keeps both.
TEST_F(Covers, FridgeBesideATallTowerSkipsThatLeg) {
    struct Case {
        const char* neighbour;
        bool left_leg;
    } cases[] = {{"MO OV600 MW400 2200mm", false}, {"720mm", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.neighbour);
        TearDown();
        SetUp();
        build({rect_sketch("Tall", {{0, 0, 60, 60}, {60, 0, 130, 60}},
                           {{c.neighbour, {10, 20}}, {"F 2200mm", {70, 20}}})});
        EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets.")) << summary();
        auto fridge = cabinet("Cabinet 2");
        ASSERT_TRUE(fridge);
        EXPECT_EQ(has(fridge, "Fridge_Left_Leg"), c.left_leg);
        EXPECT_TRUE(has(fridge, "Fridge_Right_Leg"));
    }
}

// A filler (SP) without a height text takes the height of the cabinet it
// stands against and gets no covers; without a partition line to mark its
// zone it is built whole, with a warning.
TEST_F(Covers, FillerTakesItsNeighboursHeightAndNoCovers) {
    build({rect_sketch("Run", {{0, 0, 15, 58}, {15, 0, 75, 58}}, {{"SP", {2, 20}}, {"720mm", {25, 20}}})});
    EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets.")) << summary();
    EXPECT_NE(summary().find("has no partition line to mark the filler zone"), std::string::npos) << summary();
    auto filler = cabinet("Cabinet 1");
    ASSERT_TRUE(filler);
    EXPECT_NEAR(filler->boundingBox()->maxPoint()->z(), 72.0, 1e-6);
    for (const auto& name : names(filler)) EXPECT_EQ(name.find("MDF_Cover"), std::string::npos) << name;
    EXPECT_FALSE(has(cabinet("Cabinet 2"), "Cabinet_MDF_Cover_Side_L"));
    EXPECT_TRUE(has(cabinet("Cabinet 2"), "Cabinet_MDF_Cover_Side_R"));
}

// A filler with a partition line: the zone on the side where SP is written
// is built as a spacer extension and the carcass stands beside it (the
// partitions of a filler used to be dropped, so its zone was never built).
TEST_F(Covers, FillerZoneFromItsPartitionIsBuilt) {
    auto sk = rect_sketch("Run", {{0, 0, 60, 58}, {60, 0, 120, 58}}, {{"SP 720mm", {1, 20}}, {"720mm", {80, 20}}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(5, 0), P(5, 58))->isConstruction(true);
    build({sk}, /*countertop=*/false, /*covers=*/false);
    EXPECT_TRUE(util::startswith(summary(), "Built 2 cabinets.")) << summary();
    EXPECT_EQ(summary().find("has no partition line"), std::string::npos) << summary();
    auto filler = cabinet("Cabinet 1");
    ASSERT_TRUE(filler);
    EXPECT_TRUE(has(filler, "Cabinet_Spacer_Front_Panel_L")) << util::join(names(filler), ", ");
    EXPECT_FALSE(has(filler, "Cabinet_Divider_1"));
    // The carcass starts at the partition: its component moved in by the zone.
    EXPECT_NEAR(offset_x("Cabinet 1"), 5.0, 1e-6);
}

// ST750 OV600 builds the cooker housing and leaves exactly one oven slot,
// placed in the world inside the cabinet; a tower leaves its oven and
// microwave slots the same way.
TEST_F(Covers, CookerHousingAndTowerLeavePlacedSlots) {
    struct Case {
        const char* text;
        const char* body;  // one body the builder makes
        std::vector<std::string> slots;
    } cases[] = {{"ST750 OV600 NMC", "Cabinet_Oven_Shelf", {"oven slot of Cabinet 1 at (20"}},
                 {"MO OV600 MW400 2200mm NMC",
                  nullptr,
                  {"oven slot of Cabinet 1 at (20", "microwave slot of Cabinet 1 at (20"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        morvel::log::clear_recent_entries();
        build({rect_sketch("Cook", {{200, 0, 260, 58}}, {{c.text, {210, 20}}})});
        EXPECT_TRUE(util::startswith(summary(), "Built 1 cabinet.")) << summary();
        auto cab = cabinet("Cabinet 1");
        ASSERT_TRUE(cab);
        if (c.body) {
            EXPECT_TRUE(has(cab, c.body));
        }
        std::vector<std::string> slots;
        for (const auto& e : morvel::log::recent_entries())
            if (e.find("slot of Cabinet 1 at") != std::string::npos) slots.push_back(e);
        ASSERT_EQ(slots.size(), c.slots.size()) << util::join(slots, "\n");
        for (std::size_t i = 0; i < slots.size(); ++i)
            EXPECT_NE(slots[i].find(c.slots[i]), std::string::npos) << slots[i];
    }
}

}  // namespace
