// CTest label: orchestrator
// Islands and countertops in the batch run: an ISLAND rectangle becomes a
// carcass at its planned place under one stone top with waterfall ends; base
// cabinets coded SINK / ST get their openings cut in the run's slab; runs
// meeting at a corner give one L-shaped countertop body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "host/fusion/fusion.h"
#include "host/core/controls.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "morvel/builders/builder.h"
#include "morvel/core/dialogs.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

class Islands : public Orchestrator {
protected:
    // A construction rectangle (the carcass box of an island) in sk.
    static void construction_box(const Ptr<fusion::Sketch>& sk, double x0, double y0, double x1, double y1) {
        auto lines = sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, y0), P(x1, y1));
        for (std::size_t i = 0; i < lines->count(); ++i) lines->item(i)->isConstruction(true);
    }
    Ptr<fusion::BRepBody> only_countertop() {
        auto tops = cabinet("Countertops");
        if (!tops || tops->bRepBodies()->count() != 1) return nullptr;
        return tops->bRepBodies()->item(0);
    }
    std::string summary() {
        const auto s = summaries();
        return s.size() == 1 ? s[0].text : "(" + std::to_string(s.size()) + " summary boxes)";
    }
};

// Two islands in one sketch: one without a box (the standard's default,
// hollow carcass) with a sink, one with a construction box holding "3D" (a drawer
// cabinet of the box's size). Each gets its carcass in its own component, MDF
// covers on its exposed faces and its stone top with both free ends as
// waterfalls, joined into one body.
TEST_F(Islands, IslandCarcassAndStoneAreBuilt) {
    auto sk = rect_sketch("Islands", {{0, 200, 240, 300}, {400, 200, 640, 300}},
                          {{"ISLAND SINK740", {10, 285}}, {"ISLAND", {410, 285}}, {"3D", {450, 230}}});
    construction_box(sk, 440, 215, 600, 275);
    ASSERT_EQ(sk->profiles()->count(), 2u);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.select("rectSel", sk->profiles()->item(1));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 2 cabinets. Countertop bodies: 2.")) << text;
    EXPECT_NE(text.find(" Islands: Cabinet 1, Cabinet 2."), std::string::npos) << text;

    struct Case {
        const char* name;
        double stone_x0;
        double x0, x1, y0, y1;  // the carcass's world plan box, covers and fronts included
        bool drawers;
        std::size_t covers;
    } cases[] = {
        // No box: the default 60 deep carcass between the 4 cm waterfalls,
        // pushed back for seating in front (y 237..297), its doorless
        // working face and its back covered (1.8 each).
        {"Cabinet 1", 0, 4, 236, 235.2, 298.8, false, 2},
        // The drawn box, working face in front (drawer fronts 1.8 proud),
        // covers on its back and on both ends clear of the waterfalls.
        {"Cabinet 2", 400, 438.2, 601.8, 213.2, 276.8, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cab = cabinet(c.name);
        ASSERT_TRUE(cab);
        const auto n = names(cab);
        EXPECT_NE(std::find(n.begin(), n.end(), "Cabinet_Base"), n.end()) << util::join(n, ", ");
        bool any_drawer = false;
        std::size_t covers = 0;
        for (const auto& b : n) {
            any_drawer = any_drawer || util::startswith(b, "Drawer_");
            covers += util::startswith(b, "Island_MDF_Cover_") ? 1 : 0;
            // The waterfall ends went to the countertop: only the carcass is left.
            EXPECT_FALSE(util::startswith(b, "Island_Waterfall")) << b;
        }
        EXPECT_EQ(any_drawer, c.drawers) << util::join(n, ", ");
        EXPECT_EQ(covers, c.covers) << util::join(n, ", ");
        // The sink opens the carcass top as well.
        auto top = cab->bRepBodies()->itemByName("Cabinet_Top");
        ASSERT_TRUE(top);
        EXPECT_EQ(top->faces()->count() > 6u, c.stone_x0 == 0) << top->faces()->count();
        // Placed by the carcass frame: the carcass's world box.
        auto occs = root->occurrences();
        Ptr<fusion::Occurrence> occ;
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component() == cab) occ = occs->item(i);
        ASSERT_TRUE(occ);
        auto box = occ->boundingBox();
        EXPECT_NEAR(box->minPoint()->x(), c.x0, 1e-6);
        EXPECT_NEAR(box->maxPoint()->x(), c.x1, 1e-6);
        EXPECT_NEAR(box->minPoint()->y(), c.y0, 1e-6);
        EXPECT_NEAR(box->maxPoint()->y(), c.y1, 1e-6);
        EXPECT_NEAR(box->minPoint()->z(), 0.0, 1e-6);
        EXPECT_NEAR(box->maxPoint()->z(), 77.5, 1e-6);
    }

    // The stone: the drawn footprint on top of the carcass, with its two
    // floor-to-top waterfall ends, each one body.
    auto tops = cabinet("Countertops");
    ASSERT_TRUE(tops);
    ASSERT_EQ(tops->bRepBodies()->count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto body = tops->bRepBodies()->item(i);
        auto box = body->boundingBox();
        const double x0 = box->minPoint()->x() < 200 ? 0.0 : 400.0;
        EXPECT_NEAR(box->minPoint()->x(), x0, 1e-6);
        EXPECT_NEAR(box->maxPoint()->x(), x0 + 240, 1e-6);
        EXPECT_NEAR(box->minPoint()->y(), 200, 1e-6);
        EXPECT_NEAR(box->maxPoint()->y(), 300, 1e-6);
        EXPECT_NEAR(box->minPoint()->z(), 0.0, 1e-6);
        EXPECT_NEAR(box->maxPoint()->z(), 81.5, 1e-6);
        // Slab 240 x 100 x 4 and two ends 4 x 100 x 77.5; the first island's
        // sink opening 74 x 44 through the stone.
        const double sink = x0 == 0.0 ? 74.0 * 44 * 4 : 0.0;
        EXPECT_NEAR(body->volume(), 240.0 * 100 * 4 + 2 * 4.0 * 100 * 77.5 - sink, 1.0);
    }
}

// A partition drawn across the carcass box divides the island's carcass
// there, wherever its working face turns the carcass frame.
// A wall cabinet hung over an island's carcass box keeps its codes: the
// box's codes are the stone's own texts, on the stone's level (a text of a
// sketch above once counted as the carcass's).
TEST_F(Islands, TextsOfACabinetHungAboveAreNotTheCarcasss) {
    auto sk = rect_sketch("Island", {{0, 200, 240, 300}}, {{"ISLAND", {10, 285}}});
    construction_box(sk, 40, 215, 200, 275);
    auto hung = raised_sketch("Hung", 145, {{300, 0, 360, 35}}, {{"UP 2D", {60, 240}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.select("rectSel", hung->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    auto island = cabinet("Cabinet 1");
    ASSERT_TRUE(island);
    for (const auto& name : names(island)) EXPECT_EQ(name.find("Drawer"), std::string::npos) << name;
}

// An island's carcass stands on the floor: the dialog's upper cabinet with
// its LED slot is no reason to cut LED grooves into it (it once got them).
TEST_F(Islands, TheDialogsLedSlotIsNoIslandCarcasss) {
    auto sk = rect_sketch("Island", {{0, 200, 240, 300}}, {{"ISLAND", {10, 285}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("isUpperCabinet", true);
    run.set_check("lightingSlotEnable", true);
    ASSERT_TRUE(run.ok());
    auto island = cabinet("Cabinet 1");
    ASSERT_TRUE(island);
    EXPECT_FALSE(island->sketches()->itemByName("LED_Ceiling_Slot_Profile"));
}

TEST_F(Islands, PartitionInTheBoxDividesTheCarcass) {
    auto sk = rect_sketch("Island", {{0, 0, 240, 100}}, {{"ISLAND", {10, 85}}});
    // Seating in front: the doors face the back, the carcass frame is turned.
    construction_box(sk, 40, 35, 200, 95);
    auto part = sk->sketchCurves()->sketchLines()->addByTwoPoints(P(100, 35), P(100, 95));
    part->isConstruction(true);
    ASSERT_EQ(sk->profiles()->count(), 1u);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    auto cab = cabinet("Cabinet 1");
    ASSERT_TRUE(cab);
    auto divider = cab->bRepBodies()->itemByName("Cabinet_Divider_1");
    ASSERT_TRUE(divider) << util::join(names(cab), ", ");
    Ptr<fusion::Occurrence> occ;
    auto occs = root->occurrences();
    for (std::size_t i = 0; i < occs->count(); ++i)
        if (occs->item(i)->component() == cab) occ = occs->item(i);
    ASSERT_TRUE(occ);
    EXPECT_NEAR(occ->transform()->getCell(0, 0), -1.0, 1e-9);  // turned half a turn
    auto box = divider->createForAssemblyContext(occ)->boundingBox();
    EXPECT_NEAR(0.5 * (box->minPoint()->x() + box->maxPoint()->x()), 100.0, 0.5);
}

// A peninsula: the island's left end butts a base cabinet, so only its
// free right end gets a waterfall, and its stone joins the run's slab.
TEST_F(Islands, PeninsulaEndAgainstACabinetHasNoWaterfall) {
    auto run_sk = rect_sketch("Run", {{0, 0, 60, 58}});
    auto isl_sk = rect_sketch("Peninsula", {{60, 0, 300, 100}}, {{"ISLAND", {70, 90}}});
    auto& run = open();
    run.select("rectSel", run_sk->profiles()->item(0));
    run.select("rectSel", isl_sk->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 2 cabinets. Countertop bodies: 1.")) << text;
    EXPECT_NE(text.find(" Island: Cabinet 2."), std::string::npos) << text;
    auto body = only_countertop();
    ASSERT_TRUE(body) << text;
    // Run slab 60 x 61 x 4, stone 240 x 100 x 4, one end 4 x 100 x 77.5.
    EXPECT_NEAR(body->volume(), 60.0 * 61 * 4 + 240.0 * 100 * 4 + 4.0 * 100 * 77.5, 1.0);
    // The carcass runs from the cabinet to the waterfall.
    auto box = cabinet("Cabinet 2")->boundingBox();
    EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), 236.0, 0.5);
}

// An island end against a wall of the picked room gets no waterfall; a
// height written on the island is the top of its stone.
TEST_F(Islands, IslandEndAgainstARoomWallHasNoWaterfall) {
    auto room_sk = rect_sketch("Room", {{0, 0, 400, 300}});
    auto isl_sk = rect_sketch("Island", {{0, 100, 240, 200}}, {{"ISLAND 900mm", {100, 190}}});
    auto& run = open();
    run.select("rectSel", isl_sk->profiles()->item(0));
    run.select("roomSel", room_sk->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet. Countertop bodies: 1.")) << text;
    auto body = only_countertop();
    ASSERT_TRUE(body) << text;
    EXPECT_NEAR(body->volume(), 240.0 * 100 * 4 + 4.0 * 100 * 86, 1.0);
    auto box = body->boundingBox();
    EXPECT_NEAR(box->minPoint()->x(), 0.0, 1e-6);
    EXPECT_NEAR(box->maxPoint()->x(), 240.0, 1e-6);
    EXPECT_NEAR(box->maxPoint()->z(), 90.0, 1e-6);
    EXPECT_NEAR(cabinet("Cabinet 1")->boundingBox()->maxPoint()->z(), 86.0, 1e-6);
}

// An island too shallow for any carcass is planned away: it is named among
// the cabinets not built, with the planner's reason, and nothing is made.
TEST_F(Islands, ShallowIslandIsSkippedWithItsReason) {
    auto sk = rect_sketch("Ledge", {{0, 0, 240, 8}}, {{"ISLAND", {10, 1}}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 0 cabinets. 1 not built.")) << text;
    EXPECT_NE(text.find("Not built: Cabinet 1: island skipped: stone shallower than 10 cm"), std::string::npos)
        << text;
    EXPECT_FALSE(cabinet("Cabinet 1"));
    EXPECT_FALSE(cabinet("Countertops"));
}

// A run of a SINK740 and an ST750 cabinet: one slab with two openings, each
// cut down to leave 5 cm at the cabinet's sides and 3 cm front and back of
// the carcass depth (58 less the 0.6 back).
TEST_F(Islands, SinkAndHobOpeningsAreCutInTheRunSlab) {
    auto sk = rect_sketch("Run", {{0, 0, 60, 58}, {60, 0, 120, 58}}, {{"SINK740", {10, 20}}, {"ST750", {70, 20}}});
    auto& run = open();
    for (std::size_t i = 0; i < 2; ++i) run.select("rectSel", sk->profiles()->item(i));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 2 cabinets. Countertop bodies: 1.")) << text;
    auto body = only_countertop();
    ASSERT_TRUE(body) << text;
    // Slab 120 x (58 + 3) x 4; sink 50 x 44, hob 50 x 48.
    EXPECT_NEAR(body->volume(), (120.0 * 61 - 50.0 * 44 - 50.0 * 48) * 4.0, 1.0);
    // Six faces of the plain slab, four more for each opening.
    EXPECT_EQ(body->faces()->count(), 14u);
}

// A countertop build that fails in the host is told once, in the summary:
// the cabinet stays built and no box of the countertop builder's own shows.
TEST_F(Islands, FailedCountertopIsToldOnlyInTheSummary) {
    auto sk = rect_sketch("Run", {{0, 0, 60, 58}});
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    host::test::FaultRule rule;
    rule.member = "Component::sketches";
    rule.object_name = "Countertop_1";
    host::test::add_fault(rule);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(host::test::message_boxes().size(), 1u);
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet. The countertop failed.")) << text;
    EXPECT_NE(text.find("The countertop could not be built"), std::string::npos) << text;
    EXPECT_TRUE(cabinet("Cabinet 1"));
}

// Two base runs at a right angle, meeting at the corner: their slabs are
// joined into one L-shaped countertop body over both.
TEST_F(Islands, RunsMeetingAtACornerGiveOneLCountertop) {
    // Two sketches, so that each rectangle keeps its own four edges.
    auto a = rect_sketch("Corner A", {{0, 0, 120, 60}});
    auto b = rect_sketch("Corner B", {{0, 60, 60, 180}});
    auto& run = open();
    run.select("rectSel", a->profiles()->item(0));
    run.select("rectSel", b->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 2 cabinets. Countertop bodies: 1.")) << text;
    auto body = only_countertop();
    ASSERT_TRUE(body) << text;
    auto box = body->boundingBox();
    const double bx = box->maxPoint()->x() - box->minPoint()->x(), by = box->maxPoint()->y() - box->minPoint()->y();
    EXPECT_GE(bx, 120.0 - 1e-6);
    EXPECT_GE(by, 180.0 - 1e-6);
    EXPECT_NEAR(box->maxPoint()->z() - box->minPoint()->z(), 4.0, 1e-6);
    // An L, not the rectangle around it.
    EXPECT_LT(body->volume(), 0.75 * bx * by * 4.0);
    EXPECT_GT(body->volume(), 0.5 * bx * by * 4.0);
}

// The island countertop's finish follows the dialog's countertop choices;
// "Same as Cabinet" takes the body material.
TEST_F(Islands, IslandCounterFinisherFollowsTheDialog) {
    struct Case {
        const char* material;
        const char* colour;
        const char* body_material;  // cabBodyMaterial
        const char* expect_material;
        bool expect_appearance;
    } cases[] = {
        {"Granite", "Material Default", "Plywood", "Granite", false},
        {"Same as Cabinet", "Black", "Walnut", "Walnut", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        auto& run = open();
        run.pick("counterMaterial", c.material);
        run.pick("counterFinishColor", c.colour);
        run.pick("cabBodyMaterial", c.body_material);
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(10, 10));
        auto extrudes = root->features()->extrudeFeatures();
        auto in = extrudes->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, core::ValueInput::createByReal(4.0));
        auto body = extrudes->add(in)->bodies()->item(0);
        morvel::builders::Builder b;
        const auto finish = b._island_counter_finisher(morvel::dialogs::read_build_choices(run.command()->commandInputs()), design);
        ASSERT_TRUE(finish);
        finish(body);
        ASSERT_TRUE(body->material());
        EXPECT_NE(body->material()->name().find(c.expect_material), std::string::npos) << body->material()->name();
        EXPECT_EQ(body->appearance() != nullptr, c.expect_appearance);
        run.cancel();
    }
}

}  // namespace
