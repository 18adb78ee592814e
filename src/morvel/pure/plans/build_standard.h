// The shop standard as the build and its builders use it, read once per
// build: one field per key they read. The build reads the active standard
// into this value and hands it to the builders beside the dialog's choices;
// no builder reads the standard itself.
//
// The values are written once, in the built-in standard: a default-made
// value is the built-in standard read (BUILT_IN), and a key the standard
// read holds no number at (a missing key, a null, a text, a non-map on the
// way) keeps the built-in standard's value. The cooker planner's section
// stays an empty record when it holds none (the planner then takes its own,
// the built-in one).
//
// Pure: no host, no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/plan_settings.h"
#include "morvel/pure/construction/system32.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/json.h"

namespace morvel::build_standard {

// thickness.* (cm).
struct Thickness {
    double slides{};  // thickness.slides: the runner on each side of a drawer box
    // The shop's panel stock (carcass, back, door, fridge_leg, toekick),
    // thinnest first, each once: what a part too thick for one board is
    // stacked from.
    std::vector<double> stocked_cm;
};

// reveals.* (cm).
struct Reveals {
    double door_side_gap{};  // reveals.door_side_gap
    double door_top_gap{};  // reveals.door_top_gap
    double drawer_front_top_gap{};  // reveals.drawer_front_top_gap
    double side_gap{};  // reveals.side_gap: a compartment's outer reveal
    double part_half{};  // reveals.part_half: half the gap at a partition
    double corner_door_gap{};  // reveals.corner_door_gap: around an L corner's doors
};

// gola.* (cm).
struct Gola {
    double height{};  // gola.height
    double depth{};  // gola.depth
    double front_visible{};  // gola.front_visible
};

// joinery.* (cm).
struct Joinery {
    double dado_slot_depth{};  // joinery.dado_slot_depth
    double bridge_gap{};  // joinery.bridge_gap
    double tk_setback{};  // joinery.tk_setback
    double drawer_bottom_recess{};  // joinery.drawer_bottom_recess
    double drawer_back_clearance{};  // joinery.drawer_back_clearance (the built-in standard: none, 0)
};

// system32.* (cm unless a switch).
struct System32 {
    // system32.pitch, as system32::usable_pitch takes it: a pitch that is no
    // usable number gives PITCH_CM and `pitch_warning`, which the shelf
    // filler adds to the build's warnings.
    double pitch{};
    std::optional<std::string> pitch_warning;
    double hole_dia{};  // system32.hole_dia
    double hole_depth{};  // system32.hole_depth
    double front_line{};  // system32.front_line
    double back_line{};  // system32.back_line
    double first_hole{};  // system32.first_hole
    double pin_seat{};  // system32.pin_seat
    double single_seat{};  // system32.single_seat
    double plate_spacing{};  // system32.plate_spacing
    // system32.line_bore: on for any value that counts as true.
    bool line_bore{};
    // system32.plate_holes: off for false, null and 0; on for anything else.
    bool plate_holes{};
};

// door.* (cm).
struct Door {
    double smart_single_max_cm{};  // door.smart_single_max_cm
    struct Shaker {
        double rail_w{};  // door.shaker.rail_w: the stiles' and rails' width
        double tenon{};   // door.shaker.tenon: how far the field reaches into the frame
        double panel_gap{};  // door.shaker.panel_gap
        double panel_setback{};  // door.shaker.panel_setback
        double panel_thick{};  // door.shaker.panel_thick
    } shaker;
    struct Mdf {
        double route_margin{};  // door.mdf.route_margin
        double route_depth{};  // door.mdf.route_depth
    } mdf;
};

// faceframe.* (cm): the frame's sizes behind the dialog's inputs, and the
// front rules of each opening.
struct FaceFrame {
    double stile_w{};  // faceframe.stile_w
    double rail_h{};  // faceframe.rail_h
    double thick{};  // faceframe.thick
    double partial_overlay{};  // faceframe.partial_overlay
    double full_reveal{};  // faceframe.full_reveal
    double inset_gap{};  // faceframe.inset_gap
};

// sheet.* (cm): the board the panels are cut from.
struct Sheet {
    double width_cm{};  // sheet.width_cm
    double height_cm{};  // sheet.height_cm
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

    // The built-in standard read (BUILT_IN()).
    BuildStandard();

private:
    struct Unread {};
    explicit BuildStandard(Unread) {}  // every number zero: the reader's start
};

// The built-in standard read once per process: every value of a default-made
// BuildStandard, and of a key a standard read holds no number at.
const BuildStandard& BUILT_IN();

// The values of `standard` (a whole standard record, as standards::active()
// gives), each key's fallback where it holds no number (or, for the
// switches, no value).
BuildStandard read_values(const standards::Record& standard);

}  // namespace morvel::build_standard
