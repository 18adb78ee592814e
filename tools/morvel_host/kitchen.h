// The bundled kitchen and the build command driven on it as a user would:
// the sketches of examples/kitchen.morvel.json (drawn here, saved by
// `morvel-host kitchen-example`), a generated straight kitchen of any size
// (for the benchmarks), the picks of a design's profiles and one press of the
// build dialog's OK (morvel/shell/shop_road.h) and the bodies of the result
// counted per name family.
// Shared by `morvel-host build`, `morvel-host kitchen-example`,
// bench/build_bench.cpp and bench/road_bench.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/planning/handlers.h"
#include "morvel/shell/shop_road.h"
#include "util/plan_geometry.h"

namespace driver::kitchen {

using host::Ptr;
namespace fusion = host::fusion;

// ---------------------------------------------------------------- drawing

// One rectangle (x0, y0, x1, y1 in the sketch, cm) and the codes written
// inside it, near its first corner.
struct Box {
    util::Box r;
    std::string codes;  // "" for none
};

inline Ptr<host::core::Point3D> at(double x, double y) { return host::core::Point3D::create(x, y, 0); }

inline void write_text(const Ptr<fusion::Sketch>& sk, const std::string& text, double x, double y) {
    auto in = sk->sketchTexts()->createInput2(text, 2.0);
    in->setAsMultiLine(at(x, y), at(x + 20, y + 3), fusion::HorizontalAlignments::LeftHorizontalAlignment,
                       fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    sk->sketchTexts()->add(in);
}

// Each box as a rectangle with its codes written at a point well inside it
// (a text belongs to the profile its insertion point lies in).
inline void draw_boxes(const Ptr<fusion::Sketch>& sk, const std::vector<Box>& boxes) {
    for (const auto& b : boxes) {
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(at(b.r[0], b.r[1]), at(b.r[2], b.r[3]));
        if (b.codes.empty()) continue;
        const double w = b.r[2] - b.r[0], d = b.r[3] - b.r[1];
        write_text(sk, b.codes, b.r[0] + std::min(4.0, w / 3), b.r[1] + std::min(10.0, d / 3));
    }
}

// A sketch on the root's XY plane, or on a plane `z` above it.
inline Ptr<fusion::Sketch> plan_sketch(const Ptr<fusion::Design>& design, const std::string& name, double z = 0) {
    auto root = design->rootComponent();
    Ptr<host::core::Base> plane = root->xYConstructionPlane();
    if (z != 0) {
        auto in = root->constructionPlanes()->createInput();
        in->setByOffset(root->xYConstructionPlane(), host::core::ValueInput::createByReal(z));
        auto cp = root->constructionPlanes()->add(in);
        cp->name(name + " plane");
        plane = cp;
    }
    auto sk = root->sketches()->add(plane);
    sk->name(name);
    return sk;
}

// The room of the kitchen: its inside wall faces (600 x 360), a window in
// the left wall over the short leg (1.8 m high from a 1 m sill), the entry in
// the right wall and a ceiling at 2.9 m, clear of the window's head.
inline void draw_room(const Ptr<fusion::Design>& design) {
    auto sk = plan_sketch(design, "Room");
    draw_boxes(sk, {{{0, 0, 600, 360}, ""},
                    {{0, 190, 10, 290}, "WINDOW1800x1000"},
                    {{590, 40, 600, 130}, "DOOR"}});
    write_text(sk, "CEILING2900", 300, 150);
}

// The bundled kitchen, in plan (cm; the back wall is y = 360, the left wall
// x = 0). The base run along the back wall, 60 deep, from the corner: a
// corner unit (the short leg abuts its front, so it becomes a blind corner
// with a 65 shoulder on that side; it carries its height alone, since a door
// count or an interior would claim it as an ordinary cabinet), the sink, the dishwasher gap, drawers, the hob, the oven
// tower, the fridge surround and a cover panel closing the tall end; the
// short leg along the left wall: a drawer over a door, a shelved unit and a
// cover panel on its free end. Wall cabinets 35 deep hang at 145 over the
// sink, the gap, the drawers and the hob (with its hood).
inline void draw_example(const Ptr<fusion::Design>& design) {
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    auto base = plan_sketch(design, "Base run");
    draw_boxes(base, {{{0, 300, 110, 360}, "720mm"},
                      {{110, 300, 190, 360}, "720mm SINK740 2DR"},
                      {{190, 300, 250, 360}, "DW"},
                      {{250, 300, 310, 360}, "720mm 3D"},
                      {{310, 300, 390, 360}, "720mm ST750"},
                      {{390, 300, 450, 360}, "2200mm MO OV600 MW400"},
                      {{450, 300, 520, 360}, "2200mm F400"},
                      {{520, 300, 521.8, 360}, "CVR"},
                      {{0, 240, 60, 300}, "720mm 1D+DR"},
                      {{0, 180, 60, 240}, "720mm 2 shelf DR"},
                      {{0, 178.2, 60, 180}, "CVR"}});
    auto wall = plan_sketch(design, "Wall cabinets", 145);
    draw_boxes(wall, {{{110, 325, 190, 360}, "UP Z1450 720mm 2DR"},
                      {{190, 325, 250, 360}, "UP Z1450 720mm DR"},
                      {{250, 325, 310, 360}, "UP Z1450 720mm DR"},
                      {{310, 325, 390, 360}, "UP Z1450 720mm HOOD"}});
    draw_room(design);
}

// A generated kitchen of `cabinets` units: two thirds of them a straight
// base run along the back wall (drawers, doors and shelves in turn), the
// rest wall cabinets over its start, in a room around it.
inline void draw_generated(const Ptr<fusion::Design>& design, int cabinets) {
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    const int uppers = cabinets / 3, bases = cabinets - uppers;
    static const char* const base_codes[] = {"720mm 3D", "720mm 2DR", "720mm 2 shelf DR", "720mm 1D+DR"};
    std::vector<Box> run, hung;
    for (int i = 0; i < bases; ++i) run.push_back({{60.0 * i, 300, 60.0 * (i + 1), 360}, base_codes[i % 4]});
    for (int i = 0; i < uppers; ++i) hung.push_back({{60.0 * i, 325, 60.0 * (i + 1), 360}, "UP Z1450 720mm DR"});
    draw_boxes(plan_sketch(design, "Base run"), run);
    if (!hung.empty()) draw_boxes(plan_sketch(design, "Wall cabinets", 145), hung);
    auto room = plan_sketch(design, "Room");
    draw_boxes(room, {{{0, 0, 60.0 * bases + 40, 360}, ""}, {{60.0 * bases + 30, 40, 60.0 * bases + 40, 130}, "DOOR"}});
}

// A generated straight kitchen of `cabinets` units for the road's bench, each
// a kind drawn from base, base, drawer, wall and tall (a fixed draw per
// count) and a width from 30 to 100 cm: the floor units in one run along the
// back wall, the wall units hung over the first of them, every kind with the
// shelves its codes ask (so the sides carry full rows of shelf-pin holes),
// in a room with an entry beside the run's end.
inline void draw_generated_shelved(const Ptr<fusion::Design>& design, int cabinets) {
    design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    static const char* const kinds[] = {"base", "base", "drawer", "wall", "tall"};
    static const double widths[] = {30, 40, 45, 50, 60, 80, 100};
    static const std::map<std::string, std::string> codes = {{"base", "720mm 3 shelf 2DR"},
                                                             {"drawer", "720mm 3D"},
                                                             {"tall", "2200mm 5 shelf 2DR"},
                                                             {"wall", "UP Z1450 720mm 2 shelf 2DR"}};
    // A small linear congruential draw: the same kitchen on every platform.
    unsigned long long state = 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(cabinets);
    auto draw = [&](unsigned n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % n);
    };
    std::vector<Box> run, hung;
    int walls = 0;
    double x = 0;
    for (int i = 0; i < cabinets; ++i) {
        const std::string kind = kinds[draw(5)];
        const double w = widths[draw(7)];
        if (kind == "wall") {
            ++walls;
            continue;
        }
        run.push_back({{x, 300, x + w, 360}, codes.at(kind)});
        x += w;
    }
    for (int i = 0; i < walls && i < static_cast<int>(run.size()); ++i)
        hung.push_back({{run[i].r[0], 325, run[i].r[2], 360}, codes.at("wall")});
    draw_boxes(plan_sketch(design, "Base run"), run);
    if (!hung.empty()) draw_boxes(plan_sketch(design, "Wall cabinets", 145), hung);
    auto room = plan_sketch(design, "Room");
    draw_boxes(room, {{{0, 0, x + 40, 360}, ""}, {{x + 30, 40, x + 40, 130}, "DOOR"}});
}

// ---------------------------------------------------------------- picking and the build

// The build dialog's picks and one press of its OK, as the shop road's
// loading step presses it.
using morvel::shop_road::Picks;
using morvel::shop_road::picks_of;
using Outcome = morvel::shop_road::BuildOutcome;
using morvel::shop_road::press_build;

// ---------------------------------------------------------------- counting

// The name families the bodies of a built kitchen fall into, in the order
// they are printed.
inline const std::vector<std::string>& families() {
    static const std::vector<std::string> f = {"carcass", "doors",      "drawers",      "countertop",
                                               "covers",  "appliances", "room_walls",   "room_windows",
                                               "room_entries", "room_other"};
    return f;
}

// The family of one body name: the room's walls (`Room_Wall_*`), windows
// (`Room_Window_*`) and entries (`Room_Entry_*`) and its other parts (floor,
// ceiling, backsplash); `Countertop*`; appliance parts (`Appliance_*`);
// covers (MDF covers and skins, CVR panels); drawers (`Drawer_*`, the
// tower's drawers, aluminium drawer parts, drawer fronts); doors
// (`Cabinet_Door*` and the corner units' doors); everything else of a
// cabinet is its carcass.
inline std::string family_of(const std::string& name) {
    auto starts = [&](const char* p) { return name.rfind(p, 0) == 0; };
    auto has = [&](const char* p) { return name.find(p) != std::string::npos; };
    if (starts("Room_Wall_")) return "room_walls";
    if (starts("Room_Window_")) return "room_windows";
    if (starts("Room_Entry_")) return "room_entries";
    if (starts("Room_") || starts("Backsplash")) return "room_other";
    if (starts("Countertop")) return "countertop";
    if (starts("Appliance_")) return "appliances";
    if (has("Cover") || has("CVR") || has("Skin")) return "covers";
    if (has("Drawer") || starts("Alu_")) return "drawers";
    if (has("Door")) return "doors";
    return "carcass";
}

// The solid bodies of the design (the root's and every occurrence's, as
// the STEP writer walks them) counted per family; every family is present.
inline std::map<std::string, int> count_bodies(const Ptr<fusion::Design>& design) {
    std::map<std::string, int> n;
    for (const auto& f : families()) n[f] = 0;
    for (const auto& b : design->rootComponent()->bRepBodies()->snapshot()) ++n[family_of(b->name())];
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (const auto& b : occ->component()->bRepBodies()->snapshot()) ++n[family_of(b->name())];
    return n;
}

}  // namespace driver::kitchen
