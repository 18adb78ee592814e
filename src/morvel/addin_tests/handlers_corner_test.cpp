// CTest label: orchestrator
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/geometry.h"
#include "host/fusion/design.h"
#include "host/fusion/fusion.h"
#include "host/core/controls.h"
#include "morvel/planning/handlers.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

class Corners : public Orchestrator {
protected:
    // A closed outline of straight lines through `pts`, in a sketch of its
    // own on the root's XY plane, with texts at given points.
    Ptr<fusion::Sketch> outline(const std::string& name, const std::vector<std::array<double, 2>>& pts,
                                const std::vector<std::pair<std::string, std::array<double, 2>>>& texts = {}) {
        auto sk = rect_sketch(name, {}, texts);
        auto lines = sk->sketchCurves()->sketchLines();
        Ptr<fusion::SketchLine> first, last;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            last = last ? lines->addByTwoPoints(last->endSketchPoint(), P(pts[i][0], pts[i][1]))
                        : lines->addByTwoPoints(P(pts[0][0], pts[0][1]), P(pts[1][0], pts[1][1]));
            if (!first) first = last;
        }
        lines->addByTwoPoints(last->endSketchPoint(), first->startSketchPoint());
        return sk;
    }
    // The world box of one named body of a cabinet (through its occurrence).
    Ptr<core::BoundingBox3D> world_box(const std::string& cabinet_name, const std::string& body) const {
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i) {
            auto occ = occs->item(i);
            if (occ->component()->name() != cabinet_name) continue;
            auto bodies = occ->bRepBodies();
            for (std::size_t k = 0; k < bodies->count(); ++k)
                if (bodies->item(k)->name() == body) return bodies->item(k)->boundingBox();
        }
        return nullptr;
    }
    static int count_prefix(const std::vector<std::string>& names, const std::string& prefix) {
        int n = 0;
        for (const auto& s : names) n += util::startswith(s, prefix) ? 1 : 0;
        return n;
    }
    void ok_with(const std::vector<Ptr<fusion::Sketch>>& sketches, bool countertop = true) {
        auto& run = open();
        run.set_value("cabinetThickness", 1.8);
        run.set_check("cabinetDoor", true);
        run.set_check("batchCountertop", countertop);
        for (const auto& sk : sketches)
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) run.select("rectSel", sk->profiles()->item(i));
        ASSERT_TRUE(run.ok());
    }
};

// Two rectangles at 90 degrees: the one whose long front the other covers in
// part becomes a blind corner, its shoulder the neighbour's depth + 5 on the
// neighbour's side; the neighbour stays a plain cabinet; one summary box
// (and no other) counts both built. Drawn in one sketch, the arm's side ends
// on the run's long side and splits it in two pieces: it is still one side.
TEST_F(Corners, TwoRectanglesAtRightAnglesGiveABlindCorner) {
    for (const bool one_sketch : {false, true}) {
        SCOPED_TRACE(one_sketch ? "one sketch" : "two sketches");
        TearDown();
        SetUp();
        if (one_sketch) {
            auto sk = rect_sketch("Run", {{0, 0, 120, 60}, {0, 60, 60, 180}});
            ASSERT_EQ(sk->profiles()->count(), 2u);
            ok_with({sk});
        } else {
            ok_with({rect_sketch("Run", {{0, 0, 120, 60}}), rect_sketch("Arm", {{0, 60, 60, 180}})});
        }

        const auto boxes = host::test::message_boxes();
        ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
        const auto s = summaries();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(util::startswith(s[0].text, "Built 2 cabinets. Countertop bodies:")) << s[0].text;
        EXPECT_EQ(s[0].text.find("Failed"), std::string::npos) << s[0].text;
        EXPECT_EQ(s[0].text.find("Not built"), std::string::npos) << s[0].text;

        auto corner = cabinet("Cabinet 1");
        ASSERT_TRUE(corner);
        const auto n = names(corner);
        EXPECT_EQ(count_prefix(n, "Cabinet_Shoulder_Panel"), 1) << util::join(n, ", ");
        EXPECT_EQ(count_prefix(n, "Corner_Cabinet_Door"), 1) << util::join(n, ", ");
        // The front faces the neighbour (y = 60); the shoulder closes the part of
        // the front from the carcass side to 65 cm, where the 60 cm deep
        // neighbour stands; the door opens over the rest.
        auto panel = world_box("Cabinet 1", "Cabinet_Shoulder_Panel");
        ASSERT_TRUE(panel);
        EXPECT_NEAR(panel->minPoint()->x(), 1.8, 1e-6);
        EXPECT_NEAR(panel->maxPoint()->x(), 65.0, 1e-6);
        EXPECT_NEAR(panel->maxPoint()->y(), 60.0, 1e-6);
        EXPECT_NEAR(panel->minPoint()->y(), 60.0 - 1.8, 1e-6);
        auto door = world_box("Cabinet 1", "Corner_Cabinet_Door");
        ASSERT_TRUE(door);
        EXPECT_GT(door->minPoint()->x(), 65.0 - 1e-6);
        EXPECT_NEAR(door->minPoint()->y(), 60.0, 1e-6);  // in front of the carcass, towards the neighbour
        // The back stands on the far long side, over the footprint's length
        // up to the free end's side cover (x = 120, as drawn).
        auto back = world_box("Cabinet 1", "Cabinet_Back");
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->minPoint()->x(), 0.0, 1e-6);
        EXPECT_NEAR(back->maxPoint()->x(), 120.0 - 1.8, 1e-6);
        // (its left end, as the corner faces the neighbour)
        auto cover = world_box("Cabinet 1", "Cabinet_MDF_Cover_Side_L");
        ASSERT_TRUE(cover) << util::join(n, ", ");
        EXPECT_NEAR(cover->minPoint()->x(), 120.0 - 1.8, 1e-6);
        EXPECT_NEAR(cover->maxPoint()->x(), 120.0, 1e-6);
        EXPECT_NEAR(back->minPoint()->y(), 0.0, 1e-6);
        EXPECT_LT(back->maxPoint()->y(), 1.0);

        auto plain = cabinet("Cabinet 2");
        ASSERT_TRUE(plain);
        EXPECT_EQ(count_prefix(names(plain), "Cabinet_Shoulder_Panel"), 0);
        EXPECT_EQ(count_prefix(names(plain), "Cabinet_Base"), 1);
    }
}

// The blind corner's slab stops at its front line where the neighbour (here
// a tall unit with no countertop of its own, facing +x) stands, and
// overhangs the rest of its front by 3 cm, unless that rest lies in the
// path of the tall unit's doors: at the left end they open over it, and the
// stone there stops at the corner's door face (1.8 cm before its front),
// clear of the tall unit's closed door and its band (x 60 to 62).
TEST_F(Corners, BlindCornerSlabKeepsNoOverhangBesideItsNeighbour) {
    struct Case {
        const char* what;
        double tall_x0;                              // the tall unit: x tall_x0 .. tall_x0 + 60, y 60 .. 180
        std::optional<std::array<double, 2>> front;  // the overhanging front's x range
        double before;                               // the stone before the front line, x 62 to 120 at the left end
    } cases[] = {{"neighbour at the left end, its doors over the run", 0.0, std::nullopt, 1.8},
                 {"neighbour at the right end", 60.0, std::array<double, 2>{0.0, 60.0}, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::test::reset();
        host::test::set_strict(false);
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
        design = fusion::Design::cast(core::Application::get()->activeProduct());
        root = design->rootComponent();
        auto run_sk = rect_sketch("Run", {{0, 0, 120, 60}});
        auto tall_sk =
            rect_sketch("Tall", {{c.tall_x0, 60, c.tall_x0 + 60, 180}}, {{"F400 2200mm", {c.tall_x0 + 10, 100}}});
        ok_with({run_sk, tall_sk});
        const auto s = summaries();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(util::startswith(s[0].text, "Built 2 cabinets. Countertop bodies: 1.")) << s[0].text;
        auto panel = world_box("Cabinet 1", "Cabinet_Shoulder_Panel");
        ASSERT_TRUE(panel);
        EXPECT_NEAR(panel->maxPoint()->x() - panel->minPoint()->x(), 65.0 - 1.8, 1e-6);
        auto tops = cabinet("Countertops");
        ASSERT_TRUE(tops);
        ASSERT_EQ(tops->bRepBodies()->count(), 1u);
        auto slab = tops->bRepBodies()->item(0);
        auto b = slab->boundingBox();
        EXPECT_NEAR(b->minPoint()->x(), 0.0, 1e-6);
        EXPECT_NEAR(b->maxPoint()->x(), 120.0, 1e-6);
        EXPECT_NEAR(b->minPoint()->y(), 0.0, 1e-6);
        EXPECT_NEAR(b->maxPoint()->y(), c.front ? 63.0 : 60.0 + c.before, 1e-6);
        const double t = b->maxPoint()->z() - b->minPoint()->z();
        // 120 x 60 plus the overhang over the free 60 cm of the front only.
        EXPECT_NEAR(slab->volume(), (120.0 * 60.0 + (c.front ? 60.0 * 3.0 : 58.0 * c.before)) * t, 1e-3);
        int fronts = 0;
        for (std::size_t i = 0; i < slab->faces()->count(); ++i) {
            auto f = slab->faces()->item(i)->boundingBox();
            if (std::abs(f->minPoint()->y() - 63.0) > 1e-6 || std::abs(f->maxPoint()->y() - 63.0) > 1e-6) continue;
            ++fronts;
            ASSERT_TRUE(c.front);
            EXPECT_NEAR(f->minPoint()->x(), (*c.front)[0], 1e-6);
            EXPECT_NEAR(f->maxPoint()->x(), (*c.front)[1], 1e-6);
        }
        EXPECT_EQ(fronts, c.front ? 1 : 0);
        morvel::hostlink::stop();
    }
}

// An L outline is one L-shaped corner cabinet in the L's own frame, its
// shelves from the CS code, else from the dialog; arms of any length, drawn
// in any turn and winding, land on the drawn outline.
TEST_F(Corners, LOutlinesBecomeLCornerCabinets) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> pts;
        const char* text;  // at `at`, or none
        std::array<double, 2> at;
        int shelves;
        std::array<double, 4> world;  // x0, y0, x1, y1 of the outline
        std::array<double, 2> inner;  // the inner corner, where the two fronts meet
    } cases[] = {
        {"equal arms, CS4", {{0, 0}, {150, 0}, {150, 60}, {60, 60}, {60, 150}, {0, 150}}, "720mm CS4", {10, 10}, 4,
         {0, 0, 150, 150}, {60, 60}},
        {"unequal arms and depths, dialog shelves",
         {{0, 0}, {0, 100}, {50, 100}, {50, 60}, {180, 60}, {180, 0}}, nullptr, {0, 0}, 3, {0, 0, 180, 100}, {50, 60}},
        {"turned, outer corner top right",
         {{300, 200}, {300, 80}, {240, 80}, {240, 140}, {120, 140}, {120, 200}}, "CS0", {280, 190}, 0,
         {120, 80, 300, 200}, {240, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::test::reset();
        host::test::set_strict(false);
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
        design = fusion::Design::cast(core::Application::get()->activeProduct());
        root = design->rootComponent();
        std::vector<std::pair<std::string, std::array<double, 2>>> texts;
        if (c.text) texts.push_back({c.text, c.at});
        auto sk = outline("L", c.pts, texts);
        ASSERT_EQ(sk->profiles()->count(), 1u);
        ok_with({sk});
        const auto s = summaries();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(util::startswith(s[0].text, "Built 1 cabinet. Countertop bodies: 1.")) << s[0].text;
        auto cab = cabinet("Cabinet 1");
        ASSERT_TRUE(cab);
        const auto n = names(cab);
        EXPECT_EQ(count_prefix(n, "Corner_L_Shelf_"), c.shelves) << util::join(n, ", ");
        for (const char* part : {"Corner_L_Base", "Corner_L_Top", "Corner_L_Back_X", "Corner_L_Back_Y",
                                 "Corner_L_Door_X", "Corner_L_Door_Y"})
            EXPECT_EQ(count_prefix(n, part), 1) << part << ": " << util::join(n, ", ");
        auto box = cab->boundingBox();
        EXPECT_NEAR(box->maxPoint()->z(), c.text && std::string(c.text).find("720mm") == 0 ? 72.0 : 77.5, 1e-6);
        // The backs stand on the two walls of the outline; each arm's door
        // stands on its front line, in front of the inner corner.
        for (const char* back : {"Corner_L_Back_X", "Corner_L_Back_Y"}) {
            auto b = world_box("Cabinet 1", back);
            ASSERT_TRUE(b) << back;
            const bool on_x_wall = std::abs(b->minPoint()->y() - c.world[1]) < 1e-6 ||
                                   std::abs(b->maxPoint()->y() - c.world[3]) < 1e-6;
            const bool on_y_wall = std::abs(b->minPoint()->x() - c.world[0]) < 1e-6 ||
                                   std::abs(b->maxPoint()->x() - c.world[2]) < 1e-6;
            EXPECT_TRUE(on_x_wall && on_y_wall) << back;
        }
        auto touches = [](double lo, double hi, double v) {
            return std::abs(lo - v) < 1e-6 || std::abs(hi - v) < 1e-6;
        };
        auto door_x = world_box("Cabinet 1", "Corner_L_Door_X");
        auto door_y = world_box("Cabinet 1", "Corner_L_Door_Y");
        ASSERT_TRUE(door_x && door_y);
        const bool x_arm_door_on_y_front = touches(door_x->minPoint()->y(), door_x->maxPoint()->y(), c.inner[1]) &&
                                           touches(door_y->minPoint()->x(), door_y->maxPoint()->x(), c.inner[0]);
        const bool x_arm_door_on_x_front = touches(door_x->minPoint()->x(), door_x->maxPoint()->x(), c.inner[0]) &&
                                           touches(door_y->minPoint()->y(), door_y->maxPoint()->y(), c.inner[1]);
        EXPECT_TRUE(x_arm_door_on_y_front || x_arm_door_on_x_front);
        // One L slab over the outline, overhanging both fronts.
        auto ct = cabinet("Countertops");
        ASSERT_TRUE(ct);
        ASSERT_EQ(ct->bRepBodies()->count(), 1u);
        auto slab = ct->bRepBodies()->item(0)->boundingBox();
        EXPECT_NEAR(slab->minPoint()->x(), c.world[0], 1e-6);
        EXPECT_NEAR(slab->minPoint()->y(), c.world[1], 1e-6);
        EXPECT_NEAR(slab->maxPoint()->x(), c.world[2], 1e-6);
        EXPECT_NEAR(slab->maxPoint()->y(), c.world[3], 1e-6);
        EXPECT_NEAR(slab->minPoint()->z(), box->maxPoint()->z(), 1e-6);
        morvel::hostlink::stop();
    }
}

// An L drawn 3 degrees off square is built square, the X arm's direction
// kept, with one warning in the summary.
TEST_F(Corners, OffSquareLIsSquaredWithOneWarning) {
    const double k = std::tan(3.0 * 3.14159265358979323846 / 180.0);
    auto sk = outline("Skew L", {{0, 0}, {150, 0}, {150, 60}, {60, 60}, {60 - 90 * k, 150}, {-150 * k, 150}});
    ok_with({sk}, false);
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 1 cabinet.")) << s[0].text;
    EXPECT_NE(s[0].text.find("is drawn 3.0 degrees off square; it is built square, its width kept"),
              std::string::npos)
        << s[0].text;
    EXPECT_NE(s[0].text.find("Skew L"), std::string::npos) << s[0].text;
    auto m = root->occurrences()->item(0)->transform();
    const double expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(m->getCell(r, col), expected[r][col], 1e-9) << r << col;
}

// Outlines no corner unit can be made from are listed as not built, with
// why, and the batch goes on; a blind corner whose neighbour leaves no door
// opening is counted as failed, with one summary box and no other.
TEST_F(Corners, OutlinesThatAreNoCornerUnitAreNotBuilt) {
    const double r = 40.0, k = std::sqrt(3.0) / 2.0;
    auto hex =
        outline("Hexagon", {{r, 0}, {r / 2, r * k}, {-r / 2, r * k}, {-r, 0}, {-r / 2, -r * k}, {r / 2, -r * k}});
    auto upper_l = outline("Upper L", {{300, 0}, {450, 0}, {450, 35}, {335, 35}, {335, 150}, {300, 150}},
                           {{"UP", {310, 10}}});
    auto run_sk = rect_sketch("Run", {{0, 300, 120, 360}});
    auto deep_sk = rect_sketch("Deep", {{0, 360, 118, 480}});
    auto plain_sk = rect_sketch("Plain", {{500, 0, 560, 58}});
    ok_with({hex, upper_l, run_sk, deep_sk, plain_sk}, false);

    const auto boxes = host::test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u) << boxes.front().text;
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 2 cabinets. 1 failed. 2 not built.")) << s[0].text;
    EXPECT_NE(s[0].text.find("Not built: Cabinet 1 (sketch \"Hexagon\")"), std::string::npos) << s[0].text;
    EXPECT_NE(s[0].text.find("its six-sided outline is not an L with square corners"), std::string::npos)
        << s[0].text;
    EXPECT_NE(s[0].text.find("Not built: Cabinet 2 (sketch \"Upper L\")"), std::string::npos) << s[0].text;
    EXPECT_NE(s[0].text.find("an L-shaped wall cabinet is not built"), std::string::npos) << s[0].text;
    EXPECT_NE(s[0].text.find("Failed: Cabinet 3: its neighbour blocks 118.0 of its 120.0 cm front"),
              std::string::npos)
        << s[0].text;
    EXPECT_FALSE(cabinet("Cabinet 3"));
    EXPECT_TRUE(cabinet("Cabinet 4"));
    EXPECT_TRUE(cabinet("Cabinet 5"));
}

}  // namespace
