// CTest label: orchestrator
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/inputs.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "morvel/planning/handlers.h"
#include "morvel/addin_tests/test_support_orchestrator.h"
#include "morvel/shell/hostlink.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/text.h"

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

namespace {

using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;

class RoomBuild : public Orchestrator {
protected:
    // The room's own sketch: a 400 x 300 room (inside face), texts at points.
    Ptr<fusion::Sketch> room_sketch(const std::vector<std::pair<std::string, std::array<double, 2>>>& texts) {
        return rect_sketch("Room", {{0, 0, 400, 300}}, texts);
    }
    // A box of construction lines on the room sketch.
    static void construction_box(const Ptr<fusion::Sketch>& sk, double x0, double y0, double x1, double y1) {
        auto lines = sk->sketchCurves()->sketchLines();
        const std::array<std::array<double, 4>, 4> sides = {
            {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}}};
        for (const auto& s : sides) lines->addByTwoPoints(P(s[0], s[1]), P(s[2], s[3]))->isConstruction(true);
    }
    // The room's bodies whose names begin with prefix.
    std::vector<std::string> room_bodies(const std::string& prefix) const {
        std::vector<std::string> out;
        if (auto room = cabinet("Room"))
            for (const auto& n : names(room))
                if (util::startswith(n, prefix)) out.push_back(n);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Picks the cabinet profiles and the room profile, presses OK.
    void ok_batch(const Ptr<fusion::Sketch>& plan, const Ptr<fusion::Sketch>& room) {
        auto& run = open();
        for (std::size_t i = 0; i < plan->profiles()->count(); ++i) run.select("rectSel", plan->profiles()->item(i));
        run.select("roomSel", room->profiles()->item(0));
        ASSERT_TRUE(run.ok());
    }
    // A new design for the next case of a table.
    void fresh_design() {
        host::test::reset();
        host::test::set_strict(false);
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
        design = fusion::Design::cast(core::Application::get()->activeProduct());
        root = design->rootComponent();
    }
    std::string summary() const {
        const auto s = summaries();
        return s.size() == 1 ? s[0].text : "(" + std::to_string(s.size()) + " summary boxes)";
    }
};

const std::vector<std::string> kWindowMembers = {
    "Room_Window_1_Alu_Frame_Bottom", "Room_Window_1_Alu_Frame_Left", "Room_Window_1_Alu_Frame_Mullion_1",
    "Room_Window_1_Alu_Frame_Right",  "Room_Window_1_Alu_Frame_Top",  "Room_Window_1_Glass_1",
    "Room_Window_1_Glass_2"};
const std::vector<std::string> kDoorMembers = {"Room_Entry_1_Handle", "Room_Entry_1_Head", "Room_Entry_1_Jamb_Left",
                                               "Room_Entry_1_Jamb_Right", "Room_Entry_1_Leaf"};

// A window and a door drawn as construction boxes against the walls, the
// ceiling from a room text, and one cabinet in its own sketch: the shell,
// the openings' members and the cabinet are all built and counted.
TEST_F(RoomBuild, WindowAndDoorBoxesBuildTheShellBesideTheCabinets) {
    auto room = room_sketch({{"WINDOW1800x1000", {105, -8}}, {"DOOR", {402, 110}}, {"CEILING3000", {200, 150}}});
    construction_box(room, 100, -10, 220, 0);   // window on the front wall, 120 wide
    construction_box(room, 400, 100, 410, 190);  // door on the right wall, 90 wide
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
    ok_batch(plan, room);

    EXPECT_EQ(room_bodies("Room_Wall_"),
              (std::vector<std::string>{"Room_Wall_1", "Room_Wall_2", "Room_Wall_3", "Room_Wall_4"}));
    EXPECT_EQ(room_bodies("Room_Window_"), kWindowMembers);
    EXPECT_EQ(room_bodies("Room_Entry_"), kDoorMembers);
    EXPECT_EQ(room_bodies("Room_Floor"), (std::vector<std::string>{"Room_Floor"}));
    EXPECT_EQ(room_bodies("Room_Ceiling"), (std::vector<std::string>{"Room_Ceiling"}));
    // The CEILING text sets the walls' height: 300 above the floor.
    auto box = cabinet("Room")->boundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->maxPoint()->z(), 300.0 + 5.0, 1e-6);  // with the ceiling slab
    ASSERT_TRUE(cabinet("Cabinet 1"));

    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    EXPECT_NE(text.find("Room: 4 walls, 1 window, 1 door."), std::string::npos) << text;
    EXPECT_EQ(text.find("Room: opening"), std::string::npos) << text;  // nothing skipped
}

// Closed rectangles on the room sketch are opening boxes too; a box without
// an opening text and a window reaching over the ceiling are told once each
// in the summary, in the planner's words, and the rest is built.
TEST_F(RoomBuild, ClosedBoxesAndThePlannersSkipsReachTheSummary) {
    auto room = room_sketch({{"WINDOW1800x1000", {105, -8}}, {"PANTRY", {302, 150}}});
    auto lines = room->sketchCurves()->sketchLines();
    lines->addTwoPointRectangle(P(100, -10), P(220, 0));  // a window outside the front wall
    lines->addTwoPointRectangle(P(300, 140), P(400, 160));  // a box with no opening text
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
    // The room profile is the sketch's largest.
    auto& run = open();
    run.select("rectSel", plan->profiles()->item(0));
    Ptr<fusion::Profile> room_prof;
    for (std::size_t i = 0; i < room->profiles()->count(); ++i) {
        auto p = room->profiles()->item(i);
        if (!room_prof || p->areaProperties()->area() > room_prof->areaProperties()->area()) room_prof = p;
    }
    run.select("roomSel", room_prof);
    ASSERT_TRUE(run.ok());

    EXPECT_EQ(room_bodies("Room_Wall_").size(), 4u);
    EXPECT_EQ(room_bodies("Room_Window_1_Glass"),
              (std::vector<std::string>{"Room_Window_1_Glass_1", "Room_Window_1_Glass_2"}));
    EXPECT_TRUE(room_bodies("Room_Entry_").empty());
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].text.find("Room: 4 walls, 1 window, 0 doors."), std::string::npos) << s[0].text;
    const std::string& attention = s[0].text;
    // No CEILING text and no tall unit: 240 high, so the 100 + 180 window is cut down.
    EXPECT_NE(attention.find("opening clipped to the ceiling"), std::string::npos) << attention;
    EXPECT_NE(attention.find("skipped: no WINDOW / DOOR text"), std::string::npos) << attention;
}

// The dialog's room group lays its wall thickness and ceiling height over
// the standard's; a wall of no thickness is refused with a warning and the
// standard's 10 cm kept.
TEST_F(RoomBuild, TheDialogsRoomGroupSetsTheWallsAndCeiling) {
    struct Case {
        double wall, height;
        double x_min, z_max;  // the shell's extent: outer face, ceiling top
        bool refused;
    } cases[] = {
        {20.0, 260.0, -20.0, 265.0, false},
        {0.0, 0.0, -10.0, 245.0, true},  // 0 height: no tall unit, the default 240
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wall);
        fresh_design();
        auto room = room_sketch({});
        auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
        auto& run = open();
        run.select("rectSel", plan->profiles()->item(0));
        run.select("roomSel", room->profiles()->item(0));
        run.set_value("roomWallThickness", c.wall);
        run.set_value("roomHeight", c.height);
        ASSERT_TRUE(run.ok());
        auto r = cabinet("Room");
        ASSERT_TRUE(r);
        auto box = r->boundingBox();
        EXPECT_NEAR(box->minPoint()->x(), c.x_min, 1e-6);
        EXPECT_NEAR(box->maxPoint()->z(), c.z_max, 1e-6);
        const std::string text = summary();
        EXPECT_EQ(text.find("Room: the dialog's wall thickness of 0.0 cm is refused") != std::string::npos, c.refused)
            << text;
    }
}

// A host failure inside the shell: a failed opening cut leaves that opening
// out and says so; a failed floor ends the shell, which is named as failed.
// Either way the cabinet is built and there is one summary box.
TEST_F(RoomBuild, HostFailuresInTheShellAreCountedAndTheCabinetIsBuilt) {
    struct Case {
        const char* what;
        int nth;  // the room's extrusions: floor, 4 walls, ceiling, then the window's cut
        const char* clause;
        const char* told;
    } cases[] = {
        {"window cut", 7, "Room: 4 walls, 0 windows, 1 door.", "Room: 1 of 2 openings were not cut (see the log)"},
        {"floor", 1, nullptr, "Failed: the room shell: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_design();
        auto room = room_sketch({{"WINDOW1800x1000", {105, -8}}, {"DOOR", {402, 110}}, {"CEILING3000", {200, 150}}});
        construction_box(room, 100, -10, 220, 0);
        construction_box(room, 400, 100, 410, 190);
        auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
        host::test::FaultRule rule;
        rule.member = "ExtrudeFeatures::add";
        rule.nth = c.nth;
        host::test::add_fault(rule);
        ok_batch(plan, room);
        host::test::clear_faults();

        EXPECT_TRUE(room_bodies("Room_Window_").empty());
        EXPECT_TRUE(cabinet("Cabinet 1"));
        const std::string text = summary();
        EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
        if (c.clause) {
            EXPECT_NE(text.find(c.clause), std::string::npos) << text;
        }
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
        if (!c.clause) {
            EXPECT_EQ(text.find("Room: 4 walls"), std::string::npos) << text;
        }
    }
}

// A boundary with a curved side makes no ring: one clear attention line, no
// room component, and the cabinets are still built.
TEST_F(RoomBuild, ABoundaryThatDoesNotCloseIsToldAndTheCabinetsAreBuilt) {
    auto room = root->sketches()->add(root->xYConstructionPlane());
    room->name("Room");
    auto lines = room->sketchCurves()->sketchLines();
    auto a = lines->addByTwoPoints(P(0, 0), P(400, 0));
    auto b = lines->addByTwoPoints(a->endSketchPoint(), P(400, 300));
    auto c = lines->addByTwoPoints(P(0, 300), a->startSketchPoint());
    room->sketchCurves()->sketchArcs()->addByThreePoints(b->endSketchPoint(), P(200, 360), c->startSketchPoint());
    ASSERT_EQ(room->profiles()->count(), 1u);
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}, {60, 0, 120, 58}});
    ok_batch(plan, room);

    EXPECT_FALSE(cabinet("Room"));
    EXPECT_TRUE(cabinet("Cabinet 1"));
    EXPECT_TRUE(cabinet("Cabinet 2"));
    const auto s = summaries();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(util::startswith(s[0].text, "Built 2 cabinets.")) << s[0].text;
    EXPECT_EQ(s[0].text.find("Room:"), std::string::npos) << s[0].text;
    int told = 0;
    for (const auto& line : util::split(s[0].text, "\n"))
        if (util::startswith(line, "Room (")) {
            ++told;
            EXPECT_NE(line.find("does not close"), std::string::npos) << line;
            EXPECT_NE(line.find("1 curved edge left out"), std::string::npos) << line;
        }
    EXPECT_EQ(told, 1) << s[0].text;
}

// A room sketch on an upright plane cannot stand: told once, nothing of the
// room built, the cabinets going on.
TEST_F(RoomBuild, ARoomSketchThatIsNotLevelIsToldAndTheCabinetsGoOn) {
    auto room = root->sketches()->add(root->xZConstructionPlane());
    room->name("Upright");
    room->sketchCurves()->sketchLines()->addTwoPointRectangle(P(0, 0), P(400, 300));
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
    ok_batch(plan, room);
    EXPECT_FALSE(cabinet("Room"));
    EXPECT_TRUE(cabinet("Cabinet 1"));
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    EXPECT_NE(text.find("the room sketch is not level"), std::string::npos) << text;
}

// The room's profile picked as a cabinet as well is the room only, never a
// 4 m cabinet.
TEST_F(RoomBuild, TheRoomProfilePickedAsACabinetIsOnlyTheRoom) {
    auto room = room_sketch({});
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}});
    auto& run = open();
    run.select("rectSel", plan->profiles()->item(0));
    run.select("rectSel", room->profiles()->item(0));
    run.select("roomSel", room->profiles()->item(0));
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(cabinet("Cabinet 2"));
    EXPECT_EQ(room_bodies("Room_Wall_").size(), 4u);
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    EXPECT_NE(text.find("Not built: Cabinet 2: it is the room's profile"), std::string::npos) << text;
}

// The ceiling rests on the tallest floor-standing cabinet of the batch, read
// from its drawn frame and height text before any cabinet is built.
TEST_F(RoomBuild, TheCeilingRestsOnTheTallestDrawnCabinet) {
    auto room = room_sketch({});
    auto plan = rect_sketch("Plan", {{0, 0, 60, 58}, {100, 0, 160, 60}}, {{"2250mm", {105, 10}}});
    ok_batch(plan, room);
    auto r = cabinet("Room");
    ASSERT_TRUE(r);
    auto box = r->boundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->maxPoint()->z(), 225.0 + 5.0, 1e-6);
    auto tall = cabinet("Cabinet 2");
    ASSERT_TRUE(tall);
    EXPECT_NEAR(tall->boundingBox()->maxPoint()->z(), 225.0, 0.5);
}

// With the standard's backsplash on, a strip runs behind the base cabinet on
// the wall its back stands against, from the countertop up to the underside
// of the upper hanging over it; the window cut out of the wall is no part
// of it here (it is on another wall).
TEST_F(RoomBuild, TheBacksplashRunsBehindTheBaseUpToTheUpper) {
    auto standard = morvel::standards::MORVEL_DEFAULT();
    morvel::standards::set_in(standard, "room.backsplash", true);
    morvel::standards::set_active(standard);
    auto room = room_sketch({});
    // Wider than deep: a run along the back wall keeps its drawn front (-Y).
    auto base = rect_sketch("Base", {{100, 242, 180, 300}, {240, 242, 320, 300}});
    // The upper drawn on a plane of its own, 145 up.
    auto uppers = raised_sketch("Uppers", 145.0, {{100, 265, 180, 300}}, {{"UP", {105, 280}}});
    auto& run = open();
    for (const auto& sk : {base, uppers})
        for (std::size_t i = 0; i < sk->profiles()->count(); ++i) run.select("rectSel", sk->profiles()->item(i));
    run.select("roomSel", room->profiles()->item(0));
    ASSERT_TRUE(run.ok());

    auto r = cabinet("Room");
    ASSERT_TRUE(r);
    struct Piece {
        double x0, x1, z0, z1;
    };
    std::vector<Piece> strips;
    for (std::size_t i = 0; i < r->bRepBodies()->count(); ++i) {
        auto b = r->bRepBodies()->item(i);
        if (!util::startswith(b->name(), "Backsplash_")) continue;
        auto bb = b->boundingBox();
        EXPECT_NEAR(bb->maxPoint()->y(), 300.0, 1e-6) << b->name();  // on the wall's inside face
        EXPECT_NEAR(bb->minPoint()->y(), 299.0, 1e-6) << b->name();  // 1 cm thick into the room
        strips.push_back({bb->minPoint()->x(), bb->maxPoint()->x(), bb->minPoint()->z(), bb->maxPoint()->z()});
    }
    std::sort(strips.begin(), strips.end(), [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
    ASSERT_EQ(strips.size(), 2u) << summary();
    // Counter top 77.5 + 4: under the upper up to its underside, else 60 high.
    EXPECT_NEAR(strips[0].x0, 100.0, 1e-6);
    EXPECT_NEAR(strips[0].x1, 180.0, 1e-6);
    EXPECT_NEAR(strips[0].z0, 81.5, 1e-6);
    EXPECT_NEAR(strips[0].z1, 145.0, 1e-6);
    EXPECT_NEAR(strips[1].x0, 240.0, 1e-6);
    EXPECT_NEAR(strips[1].x1, 320.0, 1e-6);
    EXPECT_NEAR(strips[1].z1, 141.5, 1e-6);
}

// The single build (no profile picked) builds a picked room with the one
// dialog cabinet.
TEST_F(RoomBuild, TheSingleBuildBuildsAPickedRoom) {
    auto room = room_sketch({{"CEILING2600", {200, 150}}});
    auto& run = open();
    run.select("roomSel", room->profiles()->item(0));
    ok_single();
    EXPECT_EQ(room_bodies("Room_Wall_").size(), 4u);
    EXPECT_TRUE(cabinet("Cabinet"));
    const std::string text = summary();
    EXPECT_TRUE(util::startswith(text, "Built 1 cabinet.")) << text;
    EXPECT_NE(text.find("Room: 4 walls, 0 windows, 0 doors."), std::string::npos) << text;
}

}  // namespace
