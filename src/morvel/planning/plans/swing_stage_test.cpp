// CTest label: batch_plan
// The door-swing stage over a plain cabinet in a planned room: a single leaf
// with no HL or HR written turns to the side that opens fully, a written
// hinge or a pair of leaves is told with the angle it stops at, and a wall
// clear of the swing says nothing; an appliance tower's top door alike. The walls are the room's as built: a
// window box drawn inside the outline notches the drawn outline, not the
// wall, and stands in no leaf's way whichever side it hangs on.
#include "morvel/planning/plans/swing_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace morvel::batch_plan;

struct SwingCase {
    const char* what;
    double width;                    // the cabinet's, cm; over 60 it gets two leaves
    double wall_l, wall_r;           // the room's side walls' inside faces; the cabinet spans 0..width
    double z;                        // the cabinet's foot
    bool notched;                    // a window box drawn inside the outline by each side wall, before the cabinet
    std::optional<bool> hinge_left;  // HL / HR written
    std::optional<bool> hinged_left_after;
    const char* line;                // a swing line holding this, or none
    std::size_t lines;               // how many swing lines
    const char* info;                // a log line holding this, or none
    bool tower = false;              // an appliance tower (MO): its one top door
};

bool holds(const std::vector<Note>& log, bool warning, const std::string& needle) {
    for (const auto& n : log)
        if (n.warning == warning && n.text.find(needle) != std::string::npos) return true;
    return false;
}

TEST(BatchPlanDoorSwings, ALeafMeetingTheWallTurnsOrIsTold) {
    const SwingCase cases[] = {
        {"single leaf, no hinge written: turns", 50, -1, 300, 0, false, std::nullopt, false, nullptr, 0,
         "K's door is hinged on its right: on its left it would meet the wall"},
        {"HL written: kept and told", 50, -1, 300, 0, false, true, true, "its door opens only to 90°: it meets the wall", 1,
         nullptr},
        {"two leaves: the left one told", 80, -1, 300, 0, false, std::nullopt, std::nullopt,
         "its left door opens only to 90°", 1, nullptr},
        {"wall clear of the swing", 50, -20, 300, 0, false, std::nullopt, std::nullopt, nullptr, 0, nullptr},
        // A window box inside the outline, 10 cm deep, from 30 to 5 cm before
        // the fronts: the walls are straight, and only a leaf hinged by a
        // wall stops at it, at 90°, as it would without the window.
        {"window by the left wall, leaf hinged away from it", 50, 0, 300, 0, true, false, false, nullptr, 0, nullptr},
        {"window by the left wall, leaf hinged by it", 50, 0, 300, 0, true, true, true,
         "its door opens only to 90°: it meets the wall", 1, nullptr},
        {"window by the right wall, leaf hinged away from it", 50, -300, 50, 0, true, true, true, nullptr, 0, nullptr},
        {"window by the right wall, leaf hinged by it", 50, -300, 50, 0, true, false, false,
         "its door opens only to 90°: it meets the wall", 1, nullptr},
        {"window by the left wall, wall unit hinged away from it", 50, 0, 300, 145, true, false, false, nullptr, 0,
         nullptr},
        {"window by the right wall, no hinge written: kept on the left, away from it", 50, -300, 50, 0, true,
         std::nullopt, std::nullopt, nullptr, 0, nullptr},
        {"window by each wall, two leaves between them", 80, 0, 80, 0, true, std::nullopt, std::nullopt,
         "its right door opens only to 90°", 2, nullptr},
        // An appliance tower's top door turns off the wall as a plain door does, or is told.
        {"a tower's top door, no hinge written: turns", 60, -1, 300, 0, false, std::nullopt, false, nullptr, 0,
         "K's door is hinged on its right: on its left it would meet the wall", true},
        {"a tower's top door, HL written: told", 60, -1, 300, 0, false, true, true,
         "its top door opens only to 90°: it meets the wall", 1, nullptr, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DrawnItem item;
        item.codes.hinge_left = k.hinge_left;
        // The drawn outline, notched where a window box is drawn inside it.
        RoomDrawing room;
        auto side = [&](double x, double in) {
            if (!k.notched) {
                room.walls.push_back({{{x, -200.0}, {x, 58.0}}});
                return;
            }
            for (const auto& [a, b] : std::vector<std::pair<morvel::island::Vec2, morvel::island::Vec2>>{
                     {{x, -200}, {x, -30}}, {{x, -30}, {x + in, -30}}, {{x + in, -30}, {x + in, -5}},
                     {{x + in, -5}, {x, -5}}, {{x, -5}, {x, 58}}})
                room.walls.push_back({a, b});
        };
        side(k.wall_l, 10.0);
        side(k.wall_r, -10.0);
        BatchPlan out;
        RoomOutcome planned;
        morvel::room::RoomPlan plan;
        plan.ok = true;
        plan.wall_t = 10.0;
        plan.walls = morvel::room::walls_from_ring(
            {{k.wall_l, -200.0}, {k.wall_r, -200.0}, {k.wall_r, 58.0}, {k.wall_l, 58.0}}, plan.wall_t);
        planned.plan = plan;
        out.room = planned;
        CabinetPlan c;
        c.name = "K";
        c.where = {"Plan", std::nullopt, "K"};
        c.rect = Frame{{0, 0, k.z}, {1, 0, 0}, {0, 1, 0}, k.width, 58.0};
        c.spec.width = k.width;
        c.spec.height = k.tower ? 220.0 : 77.5;
        if (k.tower) c.kind = c.codes.kind = morvel::sketch_codes::CabinetKind::Tower;
        c.codes.hinge_left = k.hinge_left;
        out.cabinets.push_back(c);
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&item}, .room = &room};
        plan_door_swings(p);
        const CabinetPlan& after = out.cabinets[0];
        EXPECT_EQ(after.codes.hinge_left, k.hinged_left_after);
        // The lines wait for the build, which tells those of a cabinet it built.
        EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        if (k.line) {
            bool found = false;
            for (const auto& l : after.built_lines) found = found || l.find(k.line) != std::string::npos;
            EXPECT_TRUE(found) << k.line;
        }
        EXPECT_EQ(after.built_lines.size(), k.lines);
        for (const auto& l : after.built_lines) EXPECT_NE(l.find("the wall"), std::string::npos) << l;
        if (k.info) {
            EXPECT_TRUE(holds(out.log, false, k.info));
        } else {
            EXPECT_FALSE(holds(out.log, false, "is hinged on its"));
        }
    }
}

// Two runs at an inside corner, the other run's first cabinet N standing
// before K's right end with its front toward it: the band N's fronts stand
// in crosses the band of K's closed right leaf, and that leaf still turns
// against N's carcass behind the band (it is told with its stop, N named).
// N set back clear of the swing says nothing. A face frame deepens N's band,
// and an oven's handle stands before it.
TEST(BatchPlanDoorSwings, ALeafInAnotherRunsFrontBandTurnsAgainstItsCarcass) {
    struct Case {
        const char* what;
        double n_front;  // x of N's front line; K spans x 0..80, its front at y = 0
        bool framed;
        const char* line;
        bool oven = false;  // N holds an oven, its handle standing before its fascia
    } cases[] = {
        {"N's front on K's end line", 80.0, false, "its right door opens only to "},
        {"N framed, its front on K's end line", 80.0, true, "its right door opens only to "},
        {"N set back beyond the swing", 90.0, false, nullptr},
        {"N set back 6 cm, clear of the swing", 86.0, false, nullptr},
        {"N set back 6 cm, its oven's handle in the swing", 86.0, false, "its right door opens only to ", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DrawnItem item_k, item_n;
        BatchPlan out;
        CabinetPlan c;
        c.name = "K";
        c.where = {"Plan", std::nullopt, "K"};
        c.rect = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 80.0, 58.0};
        c.spec.width = 80.0;
        c.spec.height = 87.0;
        out.cabinets.push_back(c);
        CabinetPlan n;
        n.name = "N";
        n.where = {"Plan", std::nullopt, "N"};
        n.rect = Frame{{k.n_front, 0, 0}, {0, -1, 0}, {1, 0, 0}, 50.0, 60.0};
        n.spec.width = 50.0;
        n.spec.height = 72.0;
        if (k.framed) n.spec.construction = morvel::sketch_codes::Construction::FaceFrame;
        if (k.oven) n.codes.oven_cm = 60.0;
        out.cabinets.push_back(n);
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&item_k, &item_n}};
        plan_door_swings(p);
        const auto& told = out.cabinets[0].built_lines;
        if (k.line) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(k.line), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("it meets N"), std::string::npos) << told[0];
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
        }
    }
}

// A neighbour standing at an angle (a cabinet on a chamfer wall) before a
// tall unit's door: the leaf turns against its outline as against a square
// one's. Not written, it is hinged on the side that opens fully; HL written,
// its stop is told with the neighbour named; clear of the swing, nothing.
TEST(BatchPlanDoorSwings, ALeafTurnsAgainstANeighbourAtAnAngle) {
    struct Case {
        const char* what;
        double cx;  // the centre of N, a 40 cm square turned 45°, at y = -40 (-29.3: its corner 1 cm left of K)
        std::optional<bool> hinge_left;
        std::optional<bool> hinged_left_after;
        const char* line;
        const char* info;
    } cases[] = {
        {"in the left leaf's swing, no hinge written: turns", -29.3, std::nullopt, false, nullptr,
         "K's door is hinged on its right: on its left it would meet N"},
        {"in the left leaf's swing, HL written: told", -29.3, true, true, "its door opens only to 90°", nullptr},
        {"clear of the swing", -60, std::nullopt, std::nullopt, nullptr, nullptr},
    };
    const double h = std::sqrt(0.5);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DrawnItem item_k, item_n;
        item_k.codes.hinge_left = k.hinge_left;
        BatchPlan out;
        CabinetPlan c;
        c.name = "K";
        c.where = {"Plan", std::nullopt, "K"};
        c.rect = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 58.0};
        c.spec.width = 60.0;
        c.spec.height = 210.0;
        c.codes.hinge_left = k.hinge_left;
        out.cabinets.push_back(c);
        CabinetPlan n;
        n.name = "N";
        n.where = {"Plan", std::nullopt, "N"};
        n.rect = Frame{{k.cx - 40 * h, -40, 0}, {h, -h, 0}, {h, h, 0}, 40.0, 40.0};
        n.spec.width = 40.0;
        n.spec.height = 72.0;
        out.cabinets.push_back(n);
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&item_k, &item_n}};
        plan_door_swings(p);
        const auto& after = out.cabinets[0];
        EXPECT_EQ(after.codes.hinge_left, k.hinged_left_after);
        if (k.line) {
            ASSERT_EQ(after.built_lines.size(), 1u);
            EXPECT_NE(after.built_lines[0].find(k.line), std::string::npos) << after.built_lines[0];
            EXPECT_NE(after.built_lines[0].find("it meets N"), std::string::npos) << after.built_lines[0];
        } else {
            EXPECT_TRUE(after.built_lines.empty()) << after.built_lines.front();
        }
        if (k.info) EXPECT_TRUE(holds(out.log, false, k.info));
        else EXPECT_FALSE(holds(out.log, false, "is hinged on its"));
    }
}

}  // namespace
