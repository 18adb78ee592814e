// The shop standard as the build and its builders use it, read once per
// build: one field per key they read, each with its fallback for a standard that holds
// no number there (a missing key, a null, a text, a non-map on the way). The
// build reads the active standard into this value and hands it to the
// builders beside the dialog's choices; no builder reads the standard
// itself. A default-made value holds every fallback.
//
// Where a key has a fallback that depends on the call (the shaker rail and
// tenon, whose fallback is the rail width and tenon the caller passes) the
// field stays none when the standard holds no number. The build dialog seeds
// its own inputs from the standard with fallbacks of its own (for the slide
// thickness 0.6, where the builders fall back on 1.25); those stay with the
// dialog.
//
// Pure: no host, no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/planning/plans/appliances.h"
#include "morvel/planning/plans/countertop_plan.h"
#include "morvel/planning/plans/plan_settings.h"
#include "morvel/rules/system32.h"
#include "morvel/standards/store/standards.h"
#include "util/json.h"

namespace morvel::build_standard {

// thickness.* (cm).
struct Thickness {
    double slides = 1.25;  // thickness.slides: the runner on each side of a drawer box
    // The shop's panel stock (carcass, back, door, fridge_leg, toekick),
    // thinnest first, each once: what a part too thick for one board is
    // stacked from. The built-in standard's when the standard names none.
    std::vector<double> stocked_cm = {0.6, 1.6, 1.8, 1.9, 5.0};
};

// reveals.* (cm).
struct Reveals {
    double door_side_gap = 0.3;         // reveals.door_side_gap
    double door_top_gap = 0.45;         // reveals.door_top_gap
    double drawer_front_top_gap = 0.45; // reveals.drawer_front_top_gap
    double side_gap = 0.3;              // reveals.side_gap: a compartment's outer reveal
    double part_half = 0.3;             // reveals.part_half: half the gap at a partition
    double corner_door_gap = 0.6;       // reveals.corner_door_gap: around an L corner's doors
};

// gola.* (cm).
struct Gola {
    double height = 5.0;         // gola.height
    double depth = 1.5;          // gola.depth
    double front_visible = 2.0;  // gola.front_visible
};

// joinery.* (cm).
struct Joinery {
    double dado_slot_depth = 0.8;                                     // joinery.dado_slot_depth
    double bridge_gap = countertop_plan::DEFAULT_BRIDGE_GAP;          // joinery.bridge_gap
    double tk_setback = 5.0;                                          // joinery.tk_setback
    double drawer_bottom_recess = 1.3;                                // joinery.drawer_bottom_recess
    double drawer_back_clearance = 0.0;                               // joinery.drawer_back_clearance
};

// system32.* (cm unless a switch).
struct System32 {
    // system32.pitch, as system32::usable_pitch takes it: a pitch that is no
    // usable number gives PITCH_CM and `pitch_warning`, which the shelf
    // filler adds to the build's warnings.
    double pitch = system32::PITCH_CM;
    std::optional<std::string> pitch_warning;
    double hole_dia = system32::HOLE_DIA_CM;            // system32.hole_dia
    double hole_depth = system32::HOLE_DEPTH_CM;        // system32.hole_depth
    double front_line = system32::FRONT_LINE_CM;        // system32.front_line
    double back_line = system32::BACK_LINE_CM;          // system32.back_line
    double first_hole = system32::FIRST_HOLE_CM;        // system32.first_hole
    double pin_seat = system32::PIN_SEAT_CM;            // system32.pin_seat
    double single_seat = system32::SINGLE_SEAT_CM;      // system32.single_seat
    double plate_spacing = system32::PLATE_SPACING_CM;  // system32.plate_spacing
    // system32.line_bore: on for any value that counts as true; on when
    // missing.
    bool line_bore = true;
    // system32.plate_holes: off for false, null and 0; on for anything else,
    // and when missing.
    bool plate_holes = true;
};

// door.* (cm).
struct Door {
    double smart_single_max_cm = 60.0;  // door.smart_single_max_cm
    struct Shaker {
        std::optional<double> rail_w;  // door.shaker.rail_w (none: the caller's rail width)
        std::optional<double> tenon;   // door.shaker.tenon (none: the caller's tenon)
        double panel_gap = 0.2;        // door.shaker.panel_gap
        double panel_setback = 0.6;    // door.shaker.panel_setback
        double panel_thick = 0.6;      // door.shaker.panel_thick
    } shaker;
    struct Mdf {
        double route_margin = 5.7;  // door.mdf.route_margin
        double route_depth = 0.6;   // door.mdf.route_depth
    } mdf;
};

// faceframe.* (cm): the frame's sizes behind the dialog's inputs, and the
// front rules of each opening.
struct FaceFrame {
    double stile_w = 3.81;           // faceframe.stile_w
    double rail_h = 3.81;            // faceframe.rail_h
    double thick = 1.905;            // faceframe.thick
    double partial_overlay = 0.9525; // faceframe.partial_overlay
    double full_reveal = 0.3;        // faceframe.full_reveal
    double inset_gap = 0.159;        // faceframe.inset_gap
};

// sheet.* (cm): the board the panels are cut from.
struct Sheet {
    double width_cm = 244.0;   // sheet.width_cm
    double height_cm = 122.0;  // sheet.height_cm
};

struct BuildStandard {
    Thickness thickness;
    Reveals reveals;
    Gola gola;
    Joinery joinery;
    System32 system32;
    Door door;
    FaceFrame faceframe;
    Sheet sheet;
    // The cooker housing's planner section (cooker_plan), as the standard
    // holds it; an empty record when it holds none or an empty one.
    util::Json cooker_plan = util::Json::object();
    // The appliance planner's section (appliances), read once with the rest:
    // refused as a whole when one of its settings reads as no number (or it
    // is no record), and then only the hood and appliance stages fail.
    plan_settings::Section<::morvel::appliances::Settings> appliances;
};

// The values of `standard` (a whole standard record, as standards::active()
// gives), each key's fallback where it holds no number (or, for the
// switches, no value).
BuildStandard read_values(const standards::Record& standard);

}  // namespace morvel::build_standard
