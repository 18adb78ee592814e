// CTest label: batch_plan
// The door-swing stage over a plain cabinet in a planned room: a single leaf
// with no HL or HR written turns to the side that opens fully, a written
// hinge or a pair of leaves is told with the angle it stops at, and a wall
// clear of the swing says nothing; an appliance tower's top door alike. The walls are the room's as built: a
// window box drawn inside the outline notches the drawn outline, not the
// wall, and stands in no leaf's way whichever side it hangs on. Two runs'
// ends meeting at an inside corner, front line on front line: each stops its
// fronts short of the other's band there.
#include "morvel/planning/plans/swing_stage.h"

#include <gtest/gtest.h>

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

// A base cabinet A (x 60..120, its front at y 0 toward -y) and a side run's
// cabinet B standing before A's front line beyond its left end, its front
// toward +x. Where B's front line lies on A's end and reaches A's front
// line, each stops its fronts at the corner by the other's front band, and a
// single leaf with no hinge written is hinged away from the corner; where
// one's front stands a little before the other's front line, across its
// end, only the other, whose drawers would pull out through it, does.
TEST(BatchPlanDoorSwings, FrontsMeetingAtAnInsideCornerStopShortOfEachOther) {
    const PlanSettings settings;
    const double dt = settings.door_t, ff = settings.ff_t;
    struct Case {
        const char* what;
        double b_x, b_y1, b_z;      // B's front line x, its corner end's y, its foot
        bool b_framed;              // B face-framed
        double a_cover;             // A's left end: a kept cover's inset
        std::optional<bool> a_hinge;  // HL / HR written on A
        double a_trim, b_trim;      // door trims after: A's left, B's right (its corner end)
        std::optional<bool> a_hinged_left;
        bool b_oven = false;        // B a cooker housing: its oven's handle stands before its fronts
        bool b_filler = false;      // B a filler (SP), whose zone leaves A's fronts their band
    };
    const Case cases[] = {
        {"front point on front point", 60, 0, 0, false, 0, std::nullopt, dt, dt, false},
        {"a face-framed B stands out further", 60, 0, 0, true, 0, std::nullopt, dt + ff, dt, false},
        {"a cooker housing's oven handle stands out further", 60, 0, 0, false, 0, std::nullopt,
         dt + morvel::appliances::OVEN_HANDLE_PROUD, dt, false, true},
        {"a hinge written on A is kept", 60, 0, 0, false, 0, true, dt, dt, true},
        {"A's kept end cover takes the band", 60, 0, 0, false, 1.8, std::nullopt, dt - 1.8, dt, false},
        {"B's front 20 cm before A's front line: A's drawers pass it", 60, -20, 0, true, 0, std::nullopt, dt + ff,
         0, false},
        {"B's front past A's drawers' travel", 60, -70, 0, false, 0, std::nullopt, 0, 0, std::nullopt},
        {"B's front 20 cm past A's end: B's drawers pass A's fronts", 40, 0, 0, false, 0, std::nullopt, 0, dt,
         std::nullopt},
        {"B hangs above A", 60, 0, 145, false, 0, std::nullopt, 0, 0, std::nullopt},
        {"B a filler", 60, 0, 0, false, 0, std::nullopt, 0, 0, std::nullopt, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan a, b;
        a.name = "A";
        a.rect = Frame{{60, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0};
        a.spec.width = 60.0;
        a.inset_left = k.a_cover;
        a.codes.hinge_left = k.a_hinge;
        b.name = "B";
        b.rect = Frame{{k.b_x, k.b_y1 - 60.0, k.b_z}, {0, 1, 0}, {-1, 0, 0}, 60.0, 60.0};
        b.spec.width = 60.0;
        if (k.b_framed) b.spec.construction = morvel::sketch_codes::Construction::FaceFrame;
        if (k.b_oven) b.spec.interior = morvel::sketch_codes::Interior::CookerPlan;
        if (k.b_filler) b.codes.spacer = true;
        out.cabinets = {a, b};
        DrawnItem ia, ib;
        Planning p{.out = out, .settings = settings, .items = {&ia, &ib}, .room = nullptr};
        plan_inside_corner_fronts(p);
        const auto& ra = out.cabinets[0].spec.door_trim;
        const auto& rb = out.cabinets[1].spec.door_trim;
        EXPECT_NEAR(ra[0], k.a_trim, 1e-9);
        EXPECT_NEAR(ra[1], 0.0, 1e-9);
        EXPECT_NEAR(rb[0], 0.0, 1e-9);
        EXPECT_NEAR(rb[1], k.b_trim, 1e-9);
        EXPECT_EQ(out.cabinets[0].codes.hinge_left, k.a_hinged_left);
        if (k.b_trim > 0) {
            EXPECT_EQ(out.cabinets[1].codes.hinge_left, std::optional<bool>(true));
        }
    }
}

}  // namespace
