/*
 * Turns a standard record into a plain struct of numbers, switches and sections by laying its
 * values over a starting value. The same overlay runs twice: first the built-in record goes over a
 * zeroed struct, then a caller's record goes over a copy of that result. The first result is kept
 * in function-local statics, so later reads start from it without parsing the built-in record
 * again.
 */
#include "morvel/pure/plans/build_standard.h"

#include <utility>
#include <vector>

#include "morvel/pure/standards_store/sheet_stock.h"

namespace morvel::build_standard {

namespace {

// The number at `path`, or `fallback` when the standard holds none there.
double real_at(const standards::Record& s, std::string_view path, double fallback) {
    const standards::Record* v = standards::find_in(s, path);
    return v && v->is_number() ? v->get<double>() : fallback;
}

// The values of `s` over `out`: a key `s` holds no number at keeps its
// value in `out`.
BuildStandard read_over(BuildStandard out, const standards::Record& s) {
    // The field's present value is its own fallback, so `out` must be filled before the call: a
    // door_top_gap of 0.45 stays when `s` lacks the key.
    auto read = [&](double& field, std::string_view path) { field = real_at(s, path, field); };

    read(out.thickness.slides, "thickness.slides");
    // The list is replaced whole, never merged: a carcass of 1.9 and a back of 0.8 give {0.8,
    // 1.9}, without the built-in 5.0.
    if (auto stocked = sheet_stock::stocked_thicknesses_cm(s); !stocked.empty())
        out.thickness.stocked_cm = std::move(stocked);

    auto& rv = out.reveals;
    read(rv.door_side_gap, "reveals.door_side_gap");
    read(rv.door_top_gap, "reveals.door_top_gap");
    read(rv.drawer_front_top_gap, "reveals.drawer_front_top_gap");
    read(rv.side_gap, "reveals.side_gap");
    read(rv.part_half, "reveals.part_half");
    read(rv.corner_door_gap, "reveals.corner_door_gap");

    read(out.gola.height, "gola.height");
    read(out.gola.depth, "gola.depth");
    read(out.gola.front_visible, "gola.front_visible");

    auto& jn = out.joinery;
    read(jn.dado_slot_depth, "joinery.dado_slot_depth");
    read(jn.bridge_gap, "joinery.bridge_gap");
    read(jn.tk_setback, "joinery.tk_setback");
    read(jn.drawer_bottom_recess, "joinery.drawer_bottom_recess");
    read(jn.drawer_back_clearance, "joinery.drawer_back_clearance");

    auto& sy = out.system32;
    std::vector<std::string> pitch_warnings;
    // Passes the raw value rather than using `read`, which would drop a text or null silently and
    // leave nothing to warn about. 0.5 is kept; 0.2 becomes 3.2 with a warning.
    sy.pitch = system32::usable_pitch(util::Json(standards::get_in(s, "system32.pitch", sy.pitch)), &pitch_warnings);
    if (!pitch_warnings.empty()) sy.pitch_warning = pitch_warnings.front();
    read(sy.hole_dia, "system32.hole_dia");
    read(sy.hole_depth, "system32.hole_depth");
    read(sy.front_line, "system32.front_line");
    read(sy.back_line, "system32.back_line");
    read(sy.first_hole, "system32.first_hole");
    read(sy.pin_seat, "system32.pin_seat");
    read(sy.single_seat, "system32.single_seat");
    read(sy.plate_spacing, "system32.plate_spacing");
    sy.line_bore = standards::truthy(standards::get_in(s, "system32.line_bore", sy.line_bore));
    const standards::Record plates = standards::get_in(s, "system32.plate_holes", sy.plate_holes);
    // A boolean needs its own branch, since false is neither null nor a number. An empty text
    // turns this on but line_bore off.
    sy.plate_holes = plates.is_boolean() ? plates.get<bool>()
                                         : !(plates.is_null() || (plates.is_number() && plates.get<double>() == 0));

    auto& dr = out.door;
    read(dr.smart_single_max_cm, "door.smart_single_max_cm");
    read(dr.shaker.rail_w, "door.shaker.rail_w");
    read(dr.shaker.tenon, "door.shaker.tenon");
    read(dr.shaker.panel_gap, "door.shaker.panel_gap");
    read(dr.shaker.panel_setback, "door.shaker.panel_setback");
    read(dr.shaker.panel_thick, "door.shaker.panel_thick");
    read(dr.mdf.route_margin, "door.mdf.route_margin");
    read(dr.mdf.route_depth, "door.mdf.route_depth");

    auto& ff = out.faceframe;
    read(ff.stile_w, "faceframe.stile_w");
    read(ff.rail_h, "faceframe.rail_h");
    read(ff.thick, "faceframe.thick");
    read(ff.partial_overlay, "faceframe.partial_overlay");
    read(ff.full_reveal, "faceframe.full_reveal");
    read(ff.inset_gap, "faceframe.inset_gap");

    read(out.sheet.width_cm, "sheet.width_cm");
    read(out.sheet.height_cm, "sheet.height_cm");

    // Cleared first because `out` may arrive holding the built-in section, which would otherwise
    // pass for this standard's own.
    out.cooker_plan = util::Json::object();
    if (const standards::Record* cp = standards::find_in(s, "cooker_plan"); cp && cp->is_object() && !cp->empty())
        out.cooker_plan = util::Json(*cp);
    if (const standards::Record* ap = standards::find_in(s, "appliances"))
        out.appliances = plan_settings::read_section(*ap, appliances::read_settings);
    return out;
}

}  // namespace

BuildStandard::BuildStandard() {
    // Starts from the Unread constructor because BUILT_IN() or read_values() would re-enter this
    // one while the static is still initialising.
    static const BuildStandard built_in = read_over(BuildStandard{Unread{}}, standards::MORVEL_DEFAULT());
    *this = built_in;
}

const BuildStandard& BUILT_IN() {
    static const BuildStandard built_in;
    return built_in;
}

// BUILT_IN() is copied into the by-value parameter, so the shared value stays unchanged.
BuildStandard read_values(const standards::Record& s) { return read_over(BUILT_IN(), s); }

}  // namespace morvel::build_standard
