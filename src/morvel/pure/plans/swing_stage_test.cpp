// CTest label: batch_plan
// The door-swing stage over a plain cabinet in a planned room: a single leaf
// with no HL or HR written turns to the side that opens fully, a written
// hinge or a pair of leaves is told with the angle it stops at, and a wall
// clear of the swing says nothing; an appliance tower's top door alike. The walls are the room's as built: a
// window box drawn inside the outline notches the drawn outline, not the
// wall, and stands in no leaf's way whichever side it hangs on. Two runs'
// ends meeting at an inside corner, front line on front line: each stops its
// fronts short of the other's band there.
#include "morvel/pure/plans/swing_stage.h"
#include "morvel/pure/plans/countertop_plan.h"
#include "util/format.h"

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

// A cabinet drawn in plan as `name` (its sketch "Plan"), standing at `at`
// (its width the frame's) and `height` tall.
CabinetPlan drawn_cabinet(const char* name, const Frame& at, double height) {
    CabinetPlan c;
    c.name = name;
    c.where = {"Plan", std::nullopt, name};
    c.rect = at;
    c.spec.width = at.width;
    c.spec.height = height;
    return c;
}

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
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, k.z}, {1, 0, 0}, {0, 1, 0}, k.width, 58.0}, k.tower ? 220.0 : 77.5);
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
// end, only the other, whose drawers would pull out through it, does. An
// appliance tower as A stops its drawer fronts so, though not for a wall
// unit beside its top door.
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
        bool a_tower = false;       // A an appliance tower, 210 cm high
        double b_h = 72.0;          // B's height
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
        {"A a tower: its drawer fronts stop, its top door's hinge stays", 60, 0, 0, true, 0, std::nullopt, dt + ff, dt,
         std::nullopt, false, false, true},
        {"A a tower, B a wall unit beside its top door", 60, 0, 145, true, 0, std::nullopt, 0, 0, std::nullopt, false,
         false, true},
        {"A a tower, a tall framed B beside it: B's fronts stop short of its handles too, A's top door by B", 60, 0, 0,
         true, 0, std::nullopt, dt + ff, dt + morvel::appliances::OVEN_HANDLE_PROUD, std::nullopt, false, false, true,
         290.0},
        {"a cover drawn between: the framed B's band still reaches past A's end", 58.2, 0, 0, true, 0, std::nullopt,
         dt + ff - 1.8, dt + morvel::appliances::OVEN_HANDLE_PROUD, std::nullopt, false, false, true, 290.0},
        {"B's front further out beyond A's end than its band", 56, 0, 0, true, 0, std::nullopt, 0,
         dt + morvel::appliances::OVEN_HANDLE_PROUD, std::nullopt, false, false, true, 290.0},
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
        if (k.a_tower) {
            a.kind = morvel::sketch_codes::CabinetKind::Tower;
            a.spec.height = 210.0;
        }
        b.name = "B";
        b.rect = Frame{{k.b_x, k.b_y1 - 60.0, k.b_z}, {0, 1, 0}, {-1, 0, 0}, 60.0, 60.0};
        b.spec.width = 60.0;
        b.spec.height = k.b_h;
        b.spec.upper = k.b_z > 100.0;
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
        // How high the fronts A stops short of reach: a tower's top door stops short where they pass it.
        EXPECT_NEAR(out.cabinets[0].spec.trim_reach[0], k.a_trim > 0 ? k.b_h : 0.0, 1e-9);
        if (k.b_trim > 0) {
            EXPECT_EQ(out.cabinets[1].codes.hinge_left, std::optional<bool>(true));
        }
    }
}

// A dishwasher gap A at an inside corner, beside a side run B whose front
// line meets A's left end: where the gap stands higher than B's stone (78
// cm beside 72), its stand-in's door rises through that stone's overhang
// and stops short of it, told (it once stopped short of B's doors alone and
// stood 1.2 cm in the stone); at B's height, or with no stone, it stops
// short of B's doors.
TEST(BatchPlanDoorSwings, ADishwasherOverTheSideRunsStoneStopsShortOfItsOverhang) {
    struct Case {
        const char* what;
        double a_height;
        bool countertop;
        double trim;
        bool stone_told;
    };
    const PlanSettings defaults;
    const Case cases[] = {
        {"a 78 cm gap beside a run at 72", 78, true, morvel::countertop_plan::CT_FRONT_OV, true},
        {"a 72 cm gap beside a run at 72", 72, true, defaults.door_t, false},
        {"a 78 cm gap, no countertop built", 78, false, defaults.door_t, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan a = drawn_cabinet("A", Frame{{60, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0}, k.a_height);
        a.kind = morvel::sketch_codes::CabinetKind::Dishwasher;
        CabinetPlan b = drawn_cabinet("B", Frame{{60, -60, 0}, {0, 1, 0}, {-1, 0, 0}, 60.0, 60.0}, 72.0);
        b.counter_slab = true;
        out.cabinets = {a, b};
        PlanSettings settings;
        settings.countertop = k.countertop;
        DrawnItem ia, ib;
        Planning p{.out = out, .settings = settings, .items = {&ia, &ib}, .room = nullptr};
        plan_inside_corner_fronts(p);
        EXPECT_NEAR(out.cabinets[0].spec.door_trim[0], k.trim, 1e-9);
        EXPECT_TRUE(holds(out.log, true, "the dishwasher's front is shown"));
        EXPECT_EQ(holds(out.log, true, "and the stone's overhang before them"), k.stone_told);
    }
}

// A base cabinet A (x 0..60, its front at y 0 toward -y) and B beyond its
// right end on a wall turning toward the room by `turn` degrees, B's front
// left corner on A's front right one (or `gap` cm off it). At a turn short
// of square each one's fronts stop short of the corner: the end of its front
// band then stands before the other's fronts or clear in front of them
// (about 1 cm at 30°, with 1.8 cm doors). Runs in line, a wall turning away
// from the room (the fronts part) and corners apart take no trim.
TEST(BatchPlanDoorSwings, FrontsMeetingAtAnAngledCornerStopShortOfEachOther) {
    const PlanSettings settings;
    const double dt = settings.door_t;
    struct Case {
        const char* what;
        double turn, gap;
        bool trimmed;
    };
    for (const Case& k : {Case{"a wall turning 30 degrees", 30, 0, true}, Case{"a wall turning 45 degrees", 45, 0, true},
                          Case{"in line", 0, 0, false}, Case{"a wall turning away from the room", -30, 0, false},
                          Case{"B's corner 2 cm off A's", 30, 2, false}}) {
        SCOPED_TRACE(k.what);
        const double a = -k.turn * M_PI / 180.0;
        BatchPlan out;
        CabinetPlan ca, cb;
        ca.name = "A";
        ca.rect = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0};
        ca.spec.width = 60.0;
        cb.name = "B";
        cb.rect = Frame{{60 + k.gap, 0, 0}, {std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, 60.0, 60.0};
        cb.spec.width = 60.0;
        out.cabinets = {ca, cb};
        DrawnItem ia, ib;
        Planning p{.out = out, .settings = settings, .items = {&ia, &ib}, .room = nullptr};
        plan_inside_corner_fronts(p);
        const double ta = out.cabinets[0].spec.door_trim[1], tb = out.cabinets[1].spec.door_trim[0];
        EXPECT_NEAR(out.cabinets[0].spec.door_trim[0], 0.0, 1e-9);
        EXPECT_NEAR(out.cabinets[1].spec.door_trim[1], 0.0, 1e-9);
        if (!k.trimmed) {
            EXPECT_NEAR(ta, 0.0, 1e-9);
            EXPECT_NEAR(tb, 0.0, 1e-9);
            continue;
        }
        // Each front's outer corner at its trim: before the other's front
        // line begins, or more than a front's thickness clear before it.
        const double phi = k.turn * M_PI / 180.0;
        for (const double t : {ta, tb}) {
            EXPECT_LE(t, dt * std::tan(phi) + 0.2);
            for (int i = 0; i <= 20; ++i) {
                const double y = dt * i / 20.0;
                const double along = -t * std::cos(phi) + y * std::sin(phi), off = t * std::sin(phi) + y * std::cos(phi);
                EXPECT_TRUE(along <= 0.0 || off >= dt) << "trim " << t << " at " << y << " cm before the front";
            }
        }
        EXPECT_NEAR(ta, tb, 1e-9);
    }
}

}  // namespace

namespace {

using morvel::appliances::ApplianceSlot;

// A placed slot: its kind and size, its front-left-floor corner and axes.
ApplianceSlot slot(const char* kind, double w, double h, double d, Vec3 pos, Vec3 wdir,
                   Vec3 ddir) {
    ApplianceSlot s;
    s.kind = kind;
    s.w = w, s.h = h, s.d = d;
    s.pos = pos, s.wdir = wdir, s.ddir = ddir;
    return s;
}

struct ApplianceCase {
    const char* what;
    double z, height;     // the cabinet's foot and height; it spans x 0..width, its front at y 0 toward -y
    bool hinge_left;      // its one leaf, written
    ApplianceSlot placed;
    const char* line;     // the swing line told, or none
    const char* mend = "hinge it on its other side";
    // A peninsula's pair of leaves on a face frame, its fronts stopped short
    // of its left end, a cover inside its right end.
    bool framed_pair = false;
    double width = 50.0, trim_left = 0.0, inset_right = 0.0;
    bool inset_fronts = false;  // the pair sits inside the frame, flush with its front
};

// The built leaves turn again against the appliances placed about them: a
// free-hanging hood whose canopy stands out before a wall unit at an inside
// corner, a fridge whose handles stand proud of its front beside a
// peninsula's end. A leaf hinged away from the appliance, or at another
// height, is told nothing. A face-framed pair whose fronts stop short of the
// fridge's handles turns from the frame's front, where the frame hangs it:
// the leaf by the fridge reaches a handle once turned past square.
TEST(BatchPlanDoorSwings, ALeafMeetingAnApplianceIsToldWhatItMeets) {
    // The hood of a hob on the run to the left: its canopy, 6 cm deep from
    // the wall (y 35) out to y -15, and 60 wide over x -60..0, at 150..156.
    const ApplianceSlot hood = slot("hood", 60, 56, 50, {-60, -15, 150}, {1, 0, 0}, {0, 1, 0});
    // A fridge on the other run, its front facing the cabinet's left end
    // across x -1.8, its handles standing 4.5 cm out of it.
    const ApplianceSlot fridge = slot("fridge", 50, 180, 60, {-1.8, -60, 0}, {0, 1, 0}, {-1, 0, 0});
    // A fridge in a surround whose front line runs on the cabinet's left
    // end: its right handle stands 2.5..4.5 cm out before the end, 28.2 to
    // 30.2 cm before the cabinet's front, where a face frame's left leaf
    // reaches past square and a frameless one would not.
    const ApplianceSlot surround = slot("fridge", 50, 180, 60, {0, -56.8, 0}, {0, 1, 0}, {-1, 0, 0});
    const ApplianceCase cases[] = {
        {"wall unit hinged by the hood", 145, 72, true, hood, "its door opens only to "},
        {"wall unit hinged away from the hood", 145, 72, false, hood, nullptr},
        {"base unit under the hood's height", 0, 72, true, hood, nullptr},
        {"peninsula end hinged by the fridge", 0, 72, true, fridge, "its door opens only to "},
        {"peninsula end hinged away from the fridge", 0, 72, false, fridge, nullptr},
        {"face-framed pair, fronts stopped for the fridge's handles", 0, 87, true, surround,
         "its left door opens only to 90°", "draw a filler", true, 60.0, 4.5, 1.8},
        {"the same pair inset in its frame, turning from the frame's front", 0, 87, true, surround, nullptr,
         "draw a filler", true, 60.0, 4.5, 1.8, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, k.z}, {1, 0, 0}, {0, 1, 0}, k.width, 35.0}, k.height);
        c.codes.hinge_left = k.hinge_left;
        if (k.framed_pair) {
            c.spec.construction = morvel::sketch_codes::Construction::FaceFrame;
            c.codes.door_count = 2;
            c.spec.door_trim[0] = k.trim_left;
            c.inset_right = k.inset_right;
        }
        out.cabinets.push_back(c);
        DrawnItem item;
        item.codes.hinge_left = k.hinge_left;
        PlanSettings settings;
        settings.ff_inset = k.inset_fronts;
        Planning p{.out = out, .settings = settings, .items = {&item}};
        plan_door_swings(p);
        ASSERT_EQ(out.cabinets[0].swung.size(), k.framed_pair ? 2u : 1u);
        const auto lines = appliance_swing_lines(out, {true}, {k.placed}, {});
        if (!k.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const std::string what = *k.placed.kind == std::string("hood") ? "the hood canopy" : "the fridge handle";
        EXPECT_NE(lines[0].find(k.line), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("it meets " + what + " (" + k.mend), std::string::npos) << lines[0];
        // Not built: nothing to tell.
        EXPECT_TRUE(appliance_swing_lines(out, {false}, {k.placed}, {}).empty());
    }
}

// A cooker housing whose front runs past a cabinet's end, square to it (a
// peninsula off a tall unit at an inside corner), stands its oven's handle
// in the swing of the leaf hinged at that end's far side, and across the
// other's path: the leaf takes the side that opens further, told with the
// angle and the handle. The same housing with a hob alone leaves it be.
TEST(BatchPlanDoorSwings, AnOvenHandleBeforeTheFrontsIsPlannedAgainst) {
    for (const bool oven : {true, false}) {
        SCOPED_TRACE(oven ? "oven under the hob" : "hob alone");
        BatchPlan out;
        CabinetPlan k = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0}, 72.0);
        CabinetPlan o = drawn_cabinet("O", Frame{{60, 0, 0}, {0, -1, 0}, {1, 0, 0}, 60.0, 60.0}, 72.0);
        o.codes.stove = true;
        if (oven) o.codes.oven_cm = 59.5;
        out.cabinets = {k, o};
        DrawnItem drawn;
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&drawn, &drawn}};
        plan_door_swings(p);
        const CabinetPlan& after = out.cabinets[0];
        if (!oven) {
            EXPECT_TRUE(after.built_lines.empty()) << after.built_lines.front();
            continue;
        }
        EXPECT_EQ(after.codes.hinge_left, false);
        ASSERT_EQ(after.built_lines.size(), 1u);
        EXPECT_NE(after.built_lines[0].find("its door opens only to "), std::string::npos) << after.built_lines[0];
        EXPECT_NE(after.built_lines[0].find("it meets the oven handle of O"), std::string::npos) << after.built_lines[0];
        ASSERT_EQ(after.swung.size(), 1u);
        EXPECT_FALSE(after.swung[0].leaf.hinge_left);
        EXPECT_LT(after.swung[0].opens_to, 95);
    }
}

// A tall unit's right door beside a cooker housing whose front runs out
// from the tall unit's front line (a peninsula off it, 1.8 cm along): the
// oven's handle stands in from the fascia's ends as the housing lays it (in
// from its fronts' trim, the fascia centred in a wider housing), and the
// door turns against it there (it was planned 6 cm in from the carcass's end
// whatever the fascia, telling a stop at 50° that the solids do not show).
TEST(BatchPlanDoorSwings, AnOvenHandleStandsWhereTheFasciaIsLaid) {
    struct Case {
        const char* what;
        double o_width, o_trim;
        int opens_to;  // the right door's planned stop
    };
    const Case cases[] = {
        {"a 60 cm housing", 60, 0.0, 55},
        {"its fronts 1.8 cm short of the end by the tall unit", 60, 1.8, 60},
        {"a 90 cm housing, its fascia centred", 90, 0.0, 80},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan t = drawn_cabinet("T", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0}, 200.0);
        t.codes.door_count = 2;
        CabinetPlan o = drawn_cabinet("O", Frame{{61.8, 0, 0}, {0, -1, 0}, {1, 0, 0}, k.o_width, 60.0}, 87.0);
        o.codes.stove = true;
        o.codes.oven_cm = 40.0;
        o.spec.door_trim[0] = k.o_trim;
        out.cabinets = {t, o};
        DrawnItem it, io;
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&it, &io}};
        plan_door_swings(p);
        const auto& after = out.cabinets[0];
        ASSERT_EQ(after.swung.size(), 2u);
        EXPECT_EQ(after.swung[1].opens_to, k.opens_to);
        ASSERT_EQ(after.built_lines.size(), 1u);
        EXPECT_NE(after.built_lines[0].find("its right door opens only to " + std::to_string(k.opens_to) +
                                            "°: it meets the oven handle of O"),
                  std::string::npos)
            << after.built_lines[0];
    }
}

}  // namespace

namespace {

struct BesideCase {
    const char* what;
    bool fridge;          // else a housing under a hob
    bool oven;            // the housing's oven
    double ddir_x;        // the cabinet's depth direction: +1 faces the appliance's middle
    double end_y, z;      // its left end's front point (y) and its foot
    double inset_left;    // a cover inside its drawn left end
    double trim;          // the left trim planned
};

// A plain cabinet whose end stands on the front line of a fridge surround or
// an oven housing square to it, its fronts facing across that front, stops
// its fronts short of the appliance's handles: the trim counts from the
// carcass end, inside a cover. Facing away, at another height, off the
// front line or beside a hob alone, it keeps its fronts.
TEST(BatchPlanFrontsBesideAppliances, FrontsStopShortOfTheHandlesTheyPass) {
    const BesideCase cases[] = {
        {"beside a fridge's front", true, false, 1, 0, 0, 0, 4.5},
        {"beside a fridge's front, a cover at its end", true, false, 1, 0, 0, 1.8, 2.7},
        {"beside an oven housing's front", false, true, 1, 0, 0, 0, 5.3},
        {"beside a housing with a hob alone", false, false, 1, 0, 0, 0, 0},
        {"facing away from the fridge", true, false, -1, 0, 0, 0, 0},
        {"off the fridge's front line", true, false, 1, -5, 0, 0, 0},
        {"a wall unit over the oven housing", false, true, 1, 0, 145, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan a;
        a.name = "A";
        a.rect = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0};
        a.spec.height = k.fridge ? 200.0 : 72.0;
        if (k.fridge) a.kind = a.codes.kind = morvel::sketch_codes::CabinetKind::Fridge;
        a.codes.stove = !k.fridge;
        if (k.oven) a.codes.oven_cm = 59.5;
        CabinetPlan n;
        n.name = "N";
        // Its width runs out of the appliance's front, from its end at y
        // end_y; its front at x 60, the appliance's right end.
        n.rect = Frame{{60, k.end_y, k.z}, {0, -1, 0}, {k.ddir_x, 0, 0}, 60.0, 60.0};
        n.spec.height = 72.0;
        n.inset_left = k.inset_left;
        out.cabinets = {a, n};
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {}};
        plan_fronts_beside_appliances(p);
        EXPECT_NEAR(out.cabinets[1].spec.door_trim[0], k.trim, 1e-9);
        EXPECT_NEAR(out.cabinets[1].spec.door_trim[1], 0.0, 1e-9);
        EXPECT_NEAR(out.cabinets[0].spec.door_trim[0] + out.cabinets[0].spec.door_trim[1], 0.0, 1e-9);
    }
}

// Two runs at an inside corner, the other run's first cabinet N standing
// before K's right end with its front toward it: the band N's fronts stand
// in crosses the band of K's closed right leaf, and that leaf still turns
// against N's carcass behind the band (it is told with its stop, N named).
// N set back clear of the swing says nothing. A face frame deepens N's band,
// and an oven's handle stands before it; fronts stopped short of N's end
// stand in the swing where they are built.
TEST(BatchPlanDoorSwings, ALeafInAnotherRunsFrontBandTurnsAgainstItsCarcass) {
    struct Case {
        const char* what;
        double n_front;  // x of N's front line; K spans x 0..80, its front at y = 0
        bool framed;
        const char* line;
        bool oven = false;  // N holds an oven, its handle standing before its fascia
        const char* who = "it meets N";
        // N's interior: FF written on a combo is built frameless.
        morvel::sketch_codes::Interior interior = morvel::sketch_codes::Interior::StructureOnly;
        double trim = 0.0;  // N's fronts stopped short of its end on K's front line
        int at_most = 95;   // the right leaf's planned stop
    } cases[] = {
        {"N's front on K's end line", 80.0, false, "its right door opens only to "},
        {"N framed, its front on K's end line", 80.0, true, "its right door opens only to "},
        {"N set back beyond the swing", 90.0, false, nullptr},
        {"N set back 6 cm, clear of the swing", 86.0, false, nullptr},
        {"N set back 6 cm, its oven's handle in the swing", 86.0, false, "its right door opens only to ", true,
         "it meets the oven handle of N"},
        {"N framed, set back 6 cm: its frame in the swing", 86.0, true, "its right door opens only to "},
        {"N an FF combo, set back 6 cm: built frameless, clear", 86.0, true, nullptr, false, "it meets N",
         morvel::sketch_codes::Interior::Combo},
        // A cover's thickness past K's end, N framed, its fronts stopped at
        // the corner: the leaf lies in N's band but not in its fronts, which
        // it meets near its hinge long before it turns against the carcass.
        {"N framed beyond a cover, its fronts stopped at the corner", 81.8, true, "its right door opens only to ",
         false, "it meets N", morvel::sketch_codes::Interior::StructureOnly, 1.8, 40},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DrawnItem item_k, item_n;
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 80.0, 58.0}, 87.0);
        out.cabinets.push_back(c);
        CabinetPlan n = drawn_cabinet("N", Frame{{k.n_front, 0, 0}, {0, -1, 0}, {1, 0, 0}, 50.0, 60.0}, 72.0);
        if (k.framed) n.spec.construction = morvel::sketch_codes::Construction::FaceFrame;
        n.spec.interior = k.interior;
        if (k.oven) n.codes.oven_cm = 60.0;
        n.spec.door_trim[0] = k.trim;
        out.cabinets.push_back(n);
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&item_k, &item_n}};
        plan_door_swings(p);
        const auto& told = out.cabinets[0].built_lines;
        if (k.line) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(k.line), std::string::npos) << told[0];
            EXPECT_NE(told[0].find(k.who), std::string::npos) << told[0];
            ASSERT_EQ(out.cabinets[0].swung.size(), 2u);
            EXPECT_LE(out.cabinets[0].swung[1].opens_to, k.at_most);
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
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 58.0}, 210.0);
        c.codes.hinge_left = k.hinge_left;
        out.cabinets.push_back(c);
        CabinetPlan n = drawn_cabinet("N", Frame{{k.cx - 40 * h, -40, 0}, {h, -h, 0}, {h, h, 0}, 40.0, 40.0}, 72.0);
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

namespace {

// Plans the door swings of K and N (the plan's two cabinets) and holds K's
// lines: one holding `line`, or none.
void expect_k_told(BatchPlan& out, const char* line) {
    DrawnItem item_k, item_n;
    const PlanSettings settings;
    Planning p{.out = out, .settings = settings, .items = {&item_k, &item_n}};
    plan_door_swings(p);
    const auto& told = out.cabinets[0].built_lines;
    if (line) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(line), std::string::npos) << told[0];
    } else {
        EXPECT_TRUE(told.empty()) << told.front();
    }
}

// A wall unit K (x 0..80, its right end in by a tall unit's cover) beside a
// tall unit N of the same run standing before K's front line, the cover at
// N's left end inside its drawn outline and down through its fronts' band:
// K's right leaf, turned past 90°, meets that cover before N's carcass, and
// is told. N's front on K's front line leaves the leaf its whole swing.
TEST(BatchPlanDoorSwings, ALeafTurnsAgainstACoverAtANeighboursEnd) {
    struct Case {
        const char* what;
        double n_front;  // y of N's front line; K's is at 0
        const char* line;
    } cases[] = {
        {"N 25 cm before K, its cover inside its end", -25.0, "its right door opens only to 90°: it meets N"},
        {"N's front on K's front line", 0.0, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 145}, {1, 0, 0}, {0, 1, 0}, 80.0, 35.0}, 72.0);
        c.inset_right = 1.8;
        out.cabinets.push_back(c);
        CabinetPlan n = drawn_cabinet("N", Frame{{80, k.n_front, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0}, 220.0);
        n.inset_left = 1.8;
        out.cabinets.push_back(n);
        expect_k_told(out, k.line);
    }
}

}  // namespace

namespace {

// K, a two-door cabinet (x 0..50) whose right end stands by the front-left
// corner of N, a cabinet on a chamfer wall at 45° with a cover inside its
// left end: a cover that starts at N's carcass front leaves N's fronts' band
// open before it, and K's right leaf turns past it; one that stands down
// through the band meets the leaf at 90°.
TEST(BatchPlanDoorSwings, ALeafTurnsPastAnAngledNeighboursFlushCover) {
    struct Case {
        const char* what;
        bool flush;
        const char* line;
    } cases[] = {
        {"its cover starting at its carcass front", true, nullptr},
        {"its cover down through its fronts' band", false, "its right door opens only to 85°: it meets N"},
    };
    const double h = std::sqrt(0.5);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 50.0, 60.0}, 72.0);
        c.codes.door_count = 2;
        out.cabinets.push_back(c);
        CabinetPlan n = drawn_cabinet("N", Frame{{50.65, -5.51, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0}, 72.0);
        n.inset_left = 1.8;
        n.cover_left = morvel::covers::Span{0.0, 72.0};
        n.cover_flush_left = k.flush;
        out.cabinets.push_back(n);
        expect_k_told(out, k.line);
    }
}

// K, a two-door cabinet 87 cm high, beside N, a 72 cm cabinet under a
// stone, which stands in K's height: its swing reads the stone as the
// countertop stage cuts it clear of K, and names it as the stone. N on a
// chamfer wall at 45°, its front-left corner at K's right end (K 15 cm wide,
// its right end in 1.4 cm, as generated seed 1753 drew it), its carcass clear
// of K's path: the stone is cut out of that path but over N's doors, back to
// K's doors' band, and K's right leaf turns past what is left (uncut, it met
// the stone's corner at 30°, told as meeting N); with no stone on N, nothing
// either. N's corner 8 cm before the front of K (60 cm wide), its carcass in
// K's path: the stone is cut back to K's doors' band only, and K's right leaf
// meets it before N's fronts and carcass. N square to K, of a side run
// facing K's right end 2 cm off it, 5 cm before K's front: what is left of
// its stone beside K's path meets the leaf past 90°, with N's fronts. A
// single leaf hinged on its right, K 77.5 cm high (as generated seed 1845
// drew it, 45 cm wide by an angled neighbour under a stone), opens fully too.
TEST(BatchPlanDoorSwings, ALeafTurnsAgainstTheStoneOfANeighbourAsItIsCut) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* what;
        double k_width, inset_right;
        Frame n;  // N's drawn outline, 80 x 60
        bool stone;
        const char* line;
        double k_height = 87.0;
        int k_doors = 2;  // one: hinged on its right (HR)
    } cases[] = {
        {"at 45°, at K's end, under a stone", 15.15, 1.4, Frame{{15.15, 0, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0}, true,
         nullptr},
        {"at 45°, at K's end, with no stone", 15.15, 1.4, Frame{{15.15, 0, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0},
         false, nullptr},
        {"at 45°, before K's front, under a stone", 60.0, 0.0, Frame{{55, -8, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0},
         true, "its right door opens only to 50°: it meets the stone of N and N ("},
        {"square, beside K's path, under a stone", 60.0, 0.0, Frame{{62, -5, 0}, {0, -1, 0}, {1, 0, 0}, 80.0, 60.0},
         true, "its right door opens only to 90°: it meets the stone of N and N ("},
        {"a single HR leaf under the stone's height, at 45°, at K's end, under a stone", 45.15, 0.0,
         Frame{{45.15, 0, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0}, true, nullptr, 77.5, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, k.k_width, 60.0}, k.k_height);
        c.codes.door_count = k.k_doors;
        if (k.k_doors == 1) c.codes.hinge_left = false;
        c.inset_right = k.inset_right;
        out.cabinets.push_back(c);
        CabinetPlan n = drawn_cabinet("N", k.n, 72.0);
        n.counter_slab = k.stone;
        out.cabinets.push_back(n);
        expect_k_told(out, k.line);
    }
}

// K, a two-door cabinet 87 cm high, and two lower cabinets N1 and N2 side
// by side under one stone (N2 beyond N1 along their front line): K's leaf
// reads that stone as the countertop stage cuts it, by one rule over the
// whole slab: where a carcass under it stands in K's path, the stone is cut
// back to K's doors' band only, whichever of the two the leaf meets. On a
// chamfer wall at 45°, N1 at K's end leaves K's path clear and the leaf
// turns past both; N1's corner 8 cm before K's front stops it at the stone.
// Square to K, of a side run facing K's right end: N1's carcass 0.08 cm
// into K's path keeps its overhang before K's doors' band, which the leaf
// meets as it starts to turn (it was read as cut away, the leaf told as
// turning to 90° against N1); N1 2 cm off K's end leaves K's path clear,
// its stone cut out of it, and the leaf turns to 90° against what is left.
TEST(BatchPlanDoorSwings, ALeafReadsTheStoneOfASlabSharedByItsNeighbours) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* what;
        double k_width, inset_right;
        Frame n1, n2;  // 80 x 60 each
        const char* line;
    } cases[] = {
        {"at 45°, N1 at K's end", 15.15, 1.4, Frame{{15.15, 0, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0},
         Frame{{15.15 + 80 * h, -80 * h, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0}, nullptr},
        {"at 45°, N1's corner before K's front", 60.0, 0.0, Frame{{55, -8, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0},
         Frame{{55 + 80 * h, -8 - 80 * h, 0}, {h, -h, 0}, {h, h, 0}, 80.0, 60.0},
         "its right door opens only to 50°: it meets the stone of N1 and N1 ("},
        {"square, N1's carcass 0.08 cm into K's path", 60.0, 0.0, Frame{{59.92, -0.5, 0}, {0, -1, 0}, {1, 0, 0}, 80.0, 60.0},
         Frame{{59.92, -80.5, 0}, {0, -1, 0}, {1, 0, 0}, 80.0, 60.0}, "its right door opens only to 0°: it meets the stone of N1 ("},
        {"square, N1 2 cm off K's end", 60.0, 0.0, Frame{{62, -5, 0}, {0, -1, 0}, {1, 0, 0}, 80.0, 60.0},
         Frame{{62, -85, 0}, {0, -1, 0}, {1, 0, 0}, 80.0, 60.0}, "its right door opens only to 90°: it meets the stone of N1 and N1 ("},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        CabinetPlan c = drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, k.k_width, 60.0}, 87.0);
        c.codes.door_count = 2;
        c.inset_right = k.inset_right;
        out.cabinets.push_back(c);
        for (const auto& [name, f] : {std::pair{"N1", k.n1}, {"N2", k.n2}}) {
            CabinetPlan n = drawn_cabinet(name, f, 72.0);
            n.counter_slab = true;
            out.cabinets.push_back(n);
        }
        DrawnItem items[3];
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&items[0], &items[1], &items[2]}};
        plan_door_swings(p);
        const auto& told = out.cabinets[0].built_lines;
        if (k.line) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(k.line), std::string::npos) << told[0];
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
        }
    }
}

namespace ap = morvel::appliances;

// The free-hanging hood over the hob of a 60 cm cabinet at x0 (a 50 cm
// cut-out, its glass 54 cm), against the back wall at y 60.
ap::ApplianceSlot hood_over(double x0) {
    ap::ApplianceSlot hob;
    hob.kind = "hob";
    hob.w = 60.0;
    hob.d = 57.0;
    hob.h = 4.0;
    hob.cut_c = ap::Pair{30.0, 28.5};
    hob.x0 = hob.y0 = 0.0;
    hob.z0 = 76.0;
    hob.pos = Vec3{x0, 0.0, 76.0};
    hob.wdir = Vec3{1, 0, 0};
    hob.ddir = Vec3{0, 1, 0};
    return *ap::free_hood_slot(hob, 60.0, 50.0, false, ap::Settings{}, std::nullopt);
}
// A solid standing from x0 to x1, y 0..60, z0 to z1.
ap::HungCabinet solid(double x0, double x1, double z0, double z1) {
    ap::HungCabinet q;
    q.corners = std::vector<Vec3>{{x0, 0, 0}, {x1, 0, 0}, {x1, 60, 0}, {x0, 60, 0}};
    q.z0 = z0;
    q.z1 = z1;
    return q;
}
// Where a hood's canopy spans along x.
std::pair<double, double> canopy_of(const ap::ApplianceSlot& s) {
    for (const auto& a : ap::parts_for(s, ap::Settings{}))
        if (a.name == "Hood_Canopy") return {(*s.pos)[0] + *a.x0, (*s.pos)[0] + *a.x1};
    return {0, 0};
}

// A hood beside a tall unit's cover (standing 1.8 cm over the hob's cabinet)
// moves clear of it, still over the hob's glass; one between two solids too
// close for it has no place; two side by side move apart together; a solid
// over the hood, not beside it, and one under it move nothing.
TEST(FreeHoods, AHoodMovesClearOfWhatStandsBesideIt) {
    struct Case {
        const char* what;
        std::vector<double> hobs;  // each hob's cabinet's x0
        std::vector<ap::HungCabinet> solids;
        std::vector<std::pair<double, double>> canopies;  // none where it has no place
    } cases[] = {
        {"nothing beside it", {0}, {}, {{0, 60}}},
        {"a tower's cover over its right end", {0}, {solid(58.2, 60, 0, 220), solid(60, 120, 0, 220)}, {{-1.8, 58.2}}},
        {"the base cabinets under it beside", {0}, {solid(-60, 0, 0, 72), solid(60, 120, 0, 72)}, {{0, 60}}},
        {"a wall unit over it", {0}, {solid(-10, 70, 140, 212)}, {{0, 60}}},
        {"a cover at each end", {0}, {solid(-60, 1.5, 0, 220), solid(58.2, 120, 0, 220)}, {}},
        {"two hoods side by side, a cover by the second", {0, 60}, {solid(118.2, 180, 0, 220)},
         {{-1.8, 58.2}, {58.2, 118.2}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<ap::ApplianceSlot> hoods;
        for (const double x : k.hobs) hoods.push_back(hood_over(x));
        const auto why = clear_free_hoods(hoods, std::vector<double>(hoods.size(), 54.0), k.solids, ap::Settings{});
        ASSERT_EQ(why.size(), hoods.size());
        if (k.canopies.empty()) {
            for (const auto& w : why) EXPECT_NE(w, "");
            continue;
        }
        for (std::size_t i = 0; i < hoods.size(); ++i) {
            EXPECT_EQ(why[i], "") << i;
            const auto [x0, x1] = canopy_of(hoods[i]);
            EXPECT_NEAR(x0, k.canopies[i].first, 1e-6) << i;
            EXPECT_NEAR(x1, k.canopies[i].second, 1e-6) << i;
        }
    }
}

}  // namespace

namespace {

// A sink's tap 35 cm high (its foot at x 30, y 50 on a stone whose top is at
// 90, its spout's tip at y 32) under wall units hung over it, x 0..60, y
// 25..60 unless placed otherwise: the lowest one built over the foot or the
// tip that hangs lower than the tap stands (under its bottom skin) leaves it
// 0.5 cm under it, told; a wall unit that was not built leaves the tap
// whole, as one hung higher or beside it does, and one so low no tap stands.
TEST(SinkTaps, ATapStandsClearUnderTheWallUnitsBuiltOverIt) {
    struct Unit {
        double x0, y0, z0;
        bool built = true;
        std::optional<double> skin_t = std::nullopt;
    };
    struct Case {
        const char* what;
        std::vector<Unit> units;
        std::optional<double> tap_h;  // none: the tap is built whole
        const char* over = "W1";
    } cases[] = {
        {"a unit 31.7 cm over the stone", {{0, 25, 121.7}}, 31.2},
        {"that unit not built", {{0, 25, 121.7, false}}, std::nullopt},
        {"a unit not built under one built higher", {{0, 25, 121.7, false}, {0, 25, 123.0}}, 32.5, "W2"},
        {"its bottom skin 1.8 thick", {{0, 25, 121.7, true, 1.8}}, 29.4},
        {"over the spout's tip alone", {{0, 0, 121.7}}, 31.2},
        {"beside the tap", {{61.7, 25, 100.0}}, std::nullopt},
        {"hung clear of the tap", {{0, 25, 125.6}}, std::nullopt},
        {"the lower of two", {{0, 25, 123.0}, {0, 25, 121.0}}, 30.5, "W2"},
        {"so low no tap stands", {{0, 25, 91.4}}, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan plan;
        plan.cabinets.push_back(drawn_cabinet("K", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0, 60.0}, 86.0));
        std::vector<bool> built{true};
        for (std::size_t i = 0; i < k.units.size(); ++i) {
            const Unit& u = k.units[i];
            const std::string name = "W" + std::to_string(i + 1);
            CabinetPlan w = drawn_cabinet(name.c_str(), Frame{{u.x0, u.y0, u.z0}, {1, 0, 0}, {0, 1, 0}, 60.0, 35.0}, 72.0);
            w.spec.upper = true;
            if (u.skin_t) {
                w.skin = morvel::covers::SkinRecord{};
                w.skin->t = u.skin_t;
            }
            plan.cabinets.push_back(w);
            built.push_back(u.built);
        }
        morvel::appliances::ApplianceSlot sink;
        sink.kind = "sink";
        sink.cut = morvel::appliances::Pair{50.0, 40.0};
        sink.cut_c = morvel::appliances::Pair{30.0, 25.0};
        sink.pos = Vec3{0, 0, 90.0};
        sink.wdir = Vec3{1, 0, 0};
        sink.ddir = Vec3{0, 1, 0};
        const auto under = tap_under_wall_units(plan, 0, sink, 35.0, 1.6, built);
        if (!k.tap_h) {
            EXPECT_FALSE(under.has_value()) << under->line;
            continue;
        }
        ASSERT_TRUE(under.has_value());
        EXPECT_NEAR(under->tap_h, *k.tap_h, 1e-9);
        EXPECT_NE(under->line.find(util::fixed(*k.tap_h, 1) + " cm high, under the 35.0 cm it stands: " +
                                   k.over),
                  std::string::npos)
            << under->line;
    }
}

}  // namespace

// An island's doors face a run across the walkway: a leaf wider than the
// walkway turns into the run's carcass and is told, in the words a run
// cabinet's leaf is; a walkway wider than the leaf lets it open fully. The
// island stands on its own stone and skins, which stand in no leaf's way of
// its own.
TEST(BatchPlanDoorSwings, AnIslandLeafIsHeldToTheRunAcrossTheWalkway) {
    struct IslandCase {
        const char* what;
        double walkway;    // from the island's carcass front to the run's fronts, cm
        std::optional<int> doors;
        const char* line;  // the line told, or none
        double run_x0 = -20.0, run_x1 = 220.0;  // the run's span along the island
        std::optional<bool> hinge_after = std::nullopt;
    } const cases[] = {
        {"one wide leaf, walkway narrower than it", 100.0, 1, "its door opens only to"},
        {"one wide leaf, walkway wider than it", 210.0, 1, nullptr},
        {"two leaves, each narrower than the walkway", 120.0, 2, nullptr},
        // The run stands only off the island's left end: the leaf hung on
        // the left would turn into it past 90°, on the right it opens fully.
        {"one wide leaf, the run off its left end: hung on the right", 100.0, 1, nullptr, -60.0, 0.0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BatchPlan out;
        // The run: a drawer cabinet (no leaves of its own) facing +y.
        CabinetPlan run =
            drawn_cabinet("R", Frame{{k.run_x1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, k.run_x1 - k.run_x0, 58}, 77.5);
        run.codes.interior = morvel::sketch_codes::Interior::Drawers;
        out.cabinets.push_back(run);
        // The island: its stone 200 x 100, the carcass box drawn in it, its
        // doors facing the run.
        CabinetPlan isl = drawn_cabinet("I", Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 200, 100}, 90.0);
        isl.kind = isl.codes.kind = morvel::sketch_codes::CabinetKind::Island;
        IslandWork w;
        morvel::island::PlanOptions opt;
        opt.front_override = "front";
        opt.has_codes = true;
        w.plan = morvel::island::plan(200, 100, morvel::island::Box{5, 5, 195, 65}, {}, opt);
        ASSERT_TRUE(w.plan.layout);
        const auto& l = *w.plan.layout;
        // The carcass front stands `walkway` before the run's fronts (1.8 cm before its carcass).
        const double y0 = k.walkway + PlanSettings{}.door_t;
        w.frame = {{0, y0 - l.carcass[1], 0}, {1, 0, 0}, {0, 1, 0}, 200, 100};
        isl.rect->origin = w.frame.pos;
        w.carcass.width = l.carcass_w;
        w.carcass.height = l.carcass_h;
        w.carcass.depth = l.carcass_d;
        w.carcass_codes.door_count = k.doors;
        isl.island = w;
        out.cabinets.push_back(isl);
        DrawnItem a, b;
        const PlanSettings settings;
        Planning p{.out = out, .settings = settings, .items = {&a, &b}};
        plan_door_swings(p);
        const CabinetPlan& after = out.cabinets[1];
        if (k.line) {
            ASSERT_EQ(after.built_lines.size(), 1u);
            EXPECT_NE(after.built_lines[0].find(k.line), std::string::npos) << after.built_lines[0];
            EXPECT_NE(after.built_lines[0].find("it meets R (draw a filler, SP, between them)"), std::string::npos)
                << after.built_lines[0];
        } else {
            EXPECT_TRUE(after.built_lines.empty()) << after.built_lines.front();
        }
        EXPECT_TRUE(out.cabinets[0].built_lines.empty());
        EXPECT_EQ(after.island->carcass_codes.hinge_left, k.hinge_after);
        EXPECT_EQ(holds(out.log, false, "I's door is hinged on its right"), k.hinge_after.has_value());
    }
}
