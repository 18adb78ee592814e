// CTest label: orchestrator
// The batch run's fronts and partitions: arrows drawn inside a rectangle,
// rectangles drawn at an angle, the layout's interior side, and partition
// lines that divide a cabinet into compartments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/geometry.h"
#include "host/fusion/design.h"
#include "host/fusion/fusion.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "util/format.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;
using V = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

class OrientRun : public Orchestrator {
protected:
    // A new design for the next case of a table.
    void fresh() {
        TearDown();
        SetUp();
    }
    // A construction line of the sketch.
    static void guide(const Ptr<fusion::Sketch>& sk, double x0, double y0, double x1, double y1) {
        sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x0, y0), P(x1, y1))->isConstruction(true);
    }
    // An arrow marker: a triangle of construction lines, its base centred at
    // (cx, cy) across the direction (ux, uy), its apex 10 along it.
    static void arrow(const Ptr<fusion::Sketch>& sk, double cx, double cy, double ux, double uy) {
        const double b0x = cx - 10 * uy, b0y = cy + 10 * ux, b1x = cx + 10 * uy, b1y = cy - 10 * ux;
        const double ax = cx + 10 * ux, ay = cy + 10 * uy;
        guide(sk, b0x, b0y, b1x, b1y);
        guide(sk, b1x, b1y, ax, ay);
        guide(sk, ax, ay, b0x, b0y);
    }
    // A closed four-line outline through the corners in order.
    static void outline(const Ptr<fusion::Sketch>& sk, const std::array<std::array<double, 2>, 4>& c) {
        auto lines = sk->sketchCurves()->sketchLines();
        auto l0 = lines->addByTwoPoints(P(c[0][0], c[0][1]), P(c[1][0], c[1][1]));
        auto l1 = lines->addByTwoPoints(l0->endSketchPoint(), P(c[2][0], c[2][1]));
        auto l2 = lines->addByTwoPoints(l1->endSketchPoint(), P(c[3][0], c[3][1]));
        lines->addByTwoPoints(l2->endSketchPoint(), l0->startSketchPoint());
    }
    Ptr<fusion::Occurrence> occurrence(const std::string& name) const {
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component()->name() == name) return occs->item(i);
        return nullptr;
    }
    // The cabinet's component lies on the frame: local x along `x`, local y
    // along `y`, its origin at `o`.
    void expect_frame(const std::string& name, const V& o, const V& x, const V& y) const {
        SCOPED_TRACE(name);
        auto occ = occurrence(name);
        ASSERT_TRUE(occ);
        auto m = occ->transform();
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m->getCell(r, 0), x[r], 1e-9) << "x axis, row " << r;
            EXPECT_NEAR(m->getCell(r, 1), y[r], 1e-9) << "y axis, row " << r;
        }
        EXPECT_NEAR(m->translation()->x(), o[0], 1e-6);
        EXPECT_NEAR(m->translation()->y(), o[1], 1e-6);
        EXPECT_NEAR(m->translation()->z(), o[2], 1e-6);
    }
    std::string only_summary() const {
        const auto s = summaries();
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? std::string() : s[0].text;
    }
    void pick_all(host::test::CommandRun& run, const Ptr<fusion::Sketch>& sk) {
        for (std::size_t i = 0; i < sk->profiles()->count(); ++i) run.select("rectSel", sk->profiles()->item(i));
    }
};

// An arrow inside a rectangle turns its front to face the arrow, whatever
// way it points; the arrow's lines are no partitions.
TEST_F(OrientRun, ArrowTurnsTheFront) {
    struct Case {
        const char* name;
        double ux, uy;
        V o, x, y;
    } cases[] = {
        {"toward +X", 1, 0, {60, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
        {"toward +Y", 0, 1, {60, 58, 0}, {-1, 0, 0}, {0, -1, 0}},
        {"toward -X", -1, 0, {0, 58, 0}, {0, -1, 0}, {1, 0, 0}},
        {"toward -Y", 0, -1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) fresh();
        first = false;
        auto sk = rect_sketch("Marked", {{0, 0, 60, 58}});
        arrow(sk, 30, 29, c.ux, c.uy);
        ASSERT_EQ(sk->profiles()->count(), 1u);
        auto& run = open();
        run.select("rectSel", sk->profiles()->item(0));
        run.set_check("batchCountertop", false);
        run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
        ASSERT_TRUE(run.ok());
        EXPECT_TRUE(util::startswith(only_summary(), "Built 1 cabinet.")) << only_summary();
        expect_frame("Cabinet 1", c.o, c.x, c.y);
        // A front turned by a quarter takes the drawn depth as its width.
        auto box = cabinet("Cabinet 1")->boundingBox();
        EXPECT_NEAR(box->maxPoint()->x() - box->minPoint()->x(), c.ux != 0 ? 58.0 : 60.0, 0.5);
        for (const auto& n : names(cabinet("Cabinet 1"))) EXPECT_EQ(n.find("Divider"), std::string::npos) << n;
    }
}

// A rectangle drawn at 30 degrees is built in a component along its own
// frame; with the layout's interior behind it, it turns half round.
TEST_F(OrientRun, TiltedRectangleIsBuiltAlongItsFrame) {
    const double a = 30.0 * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double W = 60, D = 58, ox = 100, oy = 100;
    const std::array<std::array<double, 2>, 4> corners = {{{ox, oy},
                                                           {ox + W * c, oy + W * s},
                                                           {ox + W * c - D * s, oy + W * s + D * c},
                                                           {ox - D * s, oy + D * c}}};
    {
        SCOPED_TRACE("alone: as drawn");
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->name("Tilted");
        outline(sk, corners);
        auto& run = open();
        pick_all(run, sk);
        run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
        ASSERT_TRUE(run.ok());
        EXPECT_TRUE(util::startswith(only_summary(), "Built 1 cabinet.")) << only_summary();
        EXPECT_EQ(only_summary().find("off square"), std::string::npos) << only_summary();
        expect_frame("Cabinet 1", {ox, oy, 0}, {c, s, 0}, {-s, c, 0});
        EXPECT_GE(names(cabinet("Cabinet 1")).size(), 5u);
    }
    fresh();
    {
        SCOPED_TRACE("the layout behind it: turned to face it");
        auto sk = root->sketches()->add(root->xYConstructionPlane());
        sk->name("Tilted");
        outline(sk, corners);
        // A second cabinet 300 cm behind the first one's back.
        const double bx = ox + 300 * -s, by = oy + 300 * c;
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(bx, by), P(bx + 60, by + 58));
        ASSERT_EQ(sk->profiles()->count(), 2u);
        auto& run = open();
        run.select("rectSel", sk->profiles()->item(0));
        run.select("rectSel", sk->profiles()->item(1));
        run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
        ASSERT_TRUE(run.ok());
        EXPECT_TRUE(util::startswith(only_summary(), "Built 2 cabinets.")) << only_summary();
        expect_frame("Cabinet 1", {corners[2][0], corners[2][1], 0}, {-c, -s, 0}, {s, -c, 0});
    }
}

// Without arrows the fronts face the layout's interior: a galley's two runs
// face each other across the aisle, both arms of an L face inward (the
// corner square by its near-square rule faces the X run's end, which covers
// its whole front: it is refused); a straight run along Y, which has no
// interior side, takes its depth across the run and faces +X.
TEST_F(OrientRun, FrontsFaceTheLayoutInterior) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> rects;
        std::vector<std::array<V, 3>> frames;  // origin, x axis, y axis of each cabinet
        int refused = 0;                       // the cabinet refused (its number), 0 for none
    } cases[] = {
        {"galley",
         {{0, 0, 120, 60}, {0, 200, 120, 260}},
         {{{{120, 60, 0}, {-1, 0, 0}, {0, -1, 0}}}, {{{0, 200, 0}, {1, 0, 0}, {0, 1, 0}}}}},
        {"L: a run along X turning up along Y at its right end",
         {{0, 0, 60, 60}, {60, 0, 120, 60}, {120, 0, 180, 60}, {120, 60, 180, 120}, {120, 120, 180, 180}},
         {{{{60, 60, 0}, {-1, 0, 0}, {0, -1, 0}}},
          {{{120, 60, 0}, {-1, 0, 0}, {0, -1, 0}}},
          {{{120, 60, 0}, {0, -1, 0}, {1, 0, 0}}},
          {{{120, 120, 0}, {0, -1, 0}, {1, 0, 0}}},
          {{{120, 180, 0}, {0, -1, 0}, {1, 0, 0}}}},
         3},
        {"run along Y",
         {{0, 0, 60, 58}, {0, 58, 60, 116}},
         {{{{60, 0, 0}, {0, 1, 0}, {-1, 0, 0}}}, {{{60, 58, 0}, {0, 1, 0}, {-1, 0, 0}}}}},
    };
    bool first = true;
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        if (!first) fresh();
        first = false;
        auto sk = rect_sketch("Plan", cs.rects);
        ASSERT_EQ(sk->profiles()->count(), cs.rects.size());
        auto& run = open();
        // Picked in drawing order: profile i is the i-th rectangle.
        for (const auto& r : cs.rects)
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) {
                auto box = sk->profiles()->item(i)->boundingBox();
                if (std::abs(box->minPoint()->x() - r[0]) < 1e-6 && std::abs(box->minPoint()->y() - r[1]) < 1e-6)
                    run.select("rectSel", sk->profiles()->item(i));
            }
        run.set_check("batchCountertop", false);
        run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
        ASSERT_TRUE(run.ok());
        const int built = int(cs.rects.size()) - (cs.refused ? 1 : 0);
        EXPECT_TRUE(util::startswith(only_summary(), util::format("Built %d cabinets.", built))) << only_summary();
        if (cs.refused) {
            EXPECT_TRUE(util::contains(only_summary(), util::format("Cabinet %d: its front is covered by Cabinet %d for "
                                                                    "60 cm; no blind corner is planned for it",
                                                                    cs.refused, cs.refused - 1)))
                << only_summary();
        }
        for (std::size_t i = 0; i < cs.frames.size(); ++i)
            if (int(i) + 1 != cs.refused)
                expect_frame("Cabinet " + std::to_string(i + 1), cs.frames[i][0], cs.frames[i][1], cs.frames[i][2]);
    }
}

// A construction line across a rectangle divides the cabinet: the divided
// builder puts a divider there, and each compartment takes the interior
// written on its side without the two contradicting each other.
TEST_F(OrientRun, PartitionDividesTheCabinet) {
    struct Case {
        const char* right;  // the right compartment's text
        bool door;          // it gets a door
        bool covers;        // end covers move the carcass in; the divider stays on its line
    } cases[] = {{"2 shelf", true, false}, {"2 shelf OPEN", false, false}, {"2 shelf", true, true}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        if (!first) fresh();
        first = false;
        auto sk = rect_sketch("Split", {{0, 0, 100, 58}}, {{"3D", {5, 20}}, {c.right, {60, 20}}});
        guide(sk, 40, 0, 40, 58);
        ASSERT_EQ(sk->profiles()->count(), 1u);
        auto& run = open();
        run.select("rectSel", sk->profiles()->item(0));
        run.set_check("batchCountertop", false);
        run.set_check("batchMdfCovers", c.covers);
        ASSERT_TRUE(run.ok());
        const std::string text = only_summary();
        EXPECT_EQ(text, c.covers ? "Built 1 cabinet. Cover panels: 2. Shop standard: Morvel Default."
                                 : "Built 1 cabinet. Shop standard: Morvel Default.")
            << text;
        auto cab = cabinet("Cabinet 1");
        ASSERT_TRUE(cab);
        const auto n = names(cab);
        Ptr<fusion::BRepBody> divider;
        int drawers = 0, shelves = 0;
        for (std::size_t i = 0; i < cab->bRepBodies()->count(); ++i) {
            auto b = cab->bRepBodies()->item(i);
            const std::string name = b->name();
            if (name == "Cabinet_Divider_1") divider = b;
            drawers += name.find("Drawer") != std::string::npos && util::endswith(name, "_Base") ? 1 : 0;
            shelves += name.find("Shelf") != std::string::npos ? 1 : 0;
        }
        ASSERT_TRUE(divider) << util::join(n, ", ");
        EXPECT_EQ(std::count(n.begin(), n.end(), std::string("Cabinet_Divider_2")), 0);
        auto box = divider->boundingBox();
        const double carcass_x = c.covers ? 1.8 : 0.0;  // the component's offset from the drawn line
        EXPECT_NEAR((box->minPoint()->x() + box->maxPoint()->x()) / 2 + carcass_x, 40.0, 1e-6);
        EXPECT_EQ(drawers, 3) << util::join(n, ", ");
        EXPECT_EQ(shelves, 2) << util::join(n, ", ");
        const bool door =
            std::any_of(n.begin(), n.end(), [](const std::string& b) { return util::startswith(b, "Cabinet_Door"); });
        EXPECT_EQ(door, c.door) << util::join(n, ", ");
    }
}

// A construction line that does not run from front to back is no partition:
// the cabinet is built whole and the summary says why.
TEST_F(OrientRun, LineAlongTheWidthIsNoPartition) {
    auto sk = rect_sketch("Split", {{0, 0, 100, 58}});
    guide(sk, 0, 29, 100, 29);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    const std::string text = only_summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    EXPECT_NE(text.find("does not run from its front to its back; it is not taken as a partition"), std::string::npos)
        << text;
    for (const auto& n : names(cabinet("Cabinet 1"))) EXPECT_EQ(n.find("Divider"), std::string::npos) << n;
}

}  // namespace

// A whole-cabinet code written differently in two compartments: the left
// one holds, with one warning.
TEST_F(OrientRun, CompartmentsContradictingOnTheCabinetKeepTheFirst) {
    auto sk = rect_sketch("Split", {{0, 0, 100, 58}}, {{"720mm 3D", {5, 20}}, {"800mm 2 shelf", {60, 20}}});
    guide(sk, 40, 0, 40, 58);
    auto& run = open();
    run.select("rectSel", sk->profiles()->item(0));
    run.set_check("batchCountertop", false);
    run.set_check("batchMdfCovers", false);  // end covers would move the carcass in from the drawn line
    ASSERT_TRUE(run.ok());
    const std::string text = only_summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    const auto at = text.find("compartment 2 gives a height of");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("compartment 2 gives a height of", at + 1), std::string::npos) << text;
    EXPECT_NEAR(cabinet("Cabinet 1")->boundingBox()->maxPoint()->z(), 72.0, 1e-6);
}
