// CTest label: batch_plan
// The door-swing stage over a plain cabinet beside a room wall: a single
// leaf with no HL or HR written turns to the side that opens fully, a
// written hinge or a pair of leaves is told with the angle it stops at, and
// a wall clear of the swing says nothing.
#include "morvel/planning/plans/swing_stage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace morvel::batch_plan;

struct SwingCase {
    const char* what;
    double width;                    // the cabinet's, cm; over 60 it gets two leaves
    double wall_x;                   // the wall's inside face, left of the cabinet (x = 0)
    std::optional<bool> hinge_left;  // HL / HR written
    std::optional<bool> hinged_left_after;
    const char* warning;             // a warning holding this, or none
    const char* info;                // a log line holding this, or none
};

bool holds(const std::vector<Note>& log, bool warning, const std::string& needle) {
    for (const auto& n : log)
        if (n.warning == warning && n.text.find(needle) != std::string::npos) return true;
    return false;
}

TEST(BatchPlanDoorSwings, ALeafMeetingTheWallTurnsOrIsTold) {
    const SwingCase cases[] = {
        {"single leaf, no hinge written: turns", 50, -1, std::nullopt, false, nullptr,
         "K's door is hinged on its right: on its left it would meet the wall"},
        {"HL written: kept and told", 50, -1, true, true,
         "its door opens only to", nullptr},
        {"two leaves: the left one told", 80, -1, std::nullopt, std::nullopt,
         "its left door opens only to", nullptr},
        {"wall clear of the swing", 50, -20, std::nullopt, std::nullopt, nullptr, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DrawnItem item;
        item.codes.hinge_left = k.hinge_left;
        RoomDrawing room;
        room.walls.push_back({{{k.wall_x, -200.0}, {k.wall_x, 200.0}}});
        BatchPlan out;
        CabinetPlan c;
        c.name = "K";
        c.where = {"Plan", std::nullopt, "K"};
        c.rect = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, k.width, 58.0};
        c.spec.width = k.width;
        c.spec.height = 77.5;
        c.codes.hinge_left = k.hinge_left;
        out.cabinets.push_back(c);
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&item}, .room = &room};
        plan_door_swings(p);
        EXPECT_EQ(out.cabinets[0].codes.hinge_left, k.hinged_left_after);
        if (k.warning) EXPECT_TRUE(holds(out.log, true, k.warning));
        else EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        if (k.info) EXPECT_TRUE(holds(out.log, false, k.info));
        else EXPECT_FALSE(holds(out.log, false, "is hinged on its"));
    }
}

}  // namespace
