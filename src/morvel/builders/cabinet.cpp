/*
 * Turns a cabinet's sizes and choices into solid panels, shelves, drawers, fronts and grooves in
 * one component. The entry point refuses impossible sizes, hands a cabinet with dividers on, and
 * otherwise packs its arguments into one run record and picks a branch by interior kind; a shared
 * tail then adds the face frame, top opening and LED grooves. In that frame x runs from the left
 * outer face, y from the carcass front backwards with the fronts at negative y, and z up from the
 * sketch plane, in centimetres. New bodies are appended to the caller's list and later found by
 * name ("Cabinet_Top"), so both names and build order matter.
 */
#include "morvel/builders/cabinet.h"
#include "morvel/builders/divided.h"

#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/features.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/pure/construction/front_sizing.h"
#include "morvel/pure/construction/gola.h"
#include "morvel/pure/construction/system32.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/numeric.h"

namespace morvel::builders {

namespace {

using detail::P;
using detail::real;

using host::core::ObjectCollection;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
namespace s32 = morvel::system32;


// A stored value as the shop standard's switches read it.
bool truthy(const util::Json& v) { return detail::truthy(v); }


using detail::first_body;
using detail::offset_plane;

// The span a cabinet's drawer fronts take: its width less the door side
// reveal at each end, and less the band a blind corner's door takes where
// the cabinet ends on the corner's front (`trim`, as its doors keep it), so
// that no front touches its neighbour's or the wall and none is pulled into
// the corner's door.
std::pair<double, double> drawer_front_span(double cab_width, const std::array<double, 2>& trim, double gap) {
    // For a 60 cm cabinet with trims {0, 5} and a 0.3 gap the fronts run from 0.3 to 54.7. Both
    // ends are absolute x positions, so a caller that needs a width must subtract them, as the
    // drawer branches do.
    return {trim[0] + gap, cab_width - trim[1] - gap};
}


}  // namespace

// ---------------------------------------------------------------- LED slots

void CabinetBuilderMixin::create_lighting_slots(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                const Ptr<Component>& cab_comp, const Ptr<BRepBody>& left_body,
                                                const Ptr<BRepBody>& right_body, const Ptr<BRepBody>& top_body,
                                                const CarcassSizes& carcass, double side_height,
                                                double slot_width, double slot_depth, double slot_distance) {
    (void)design;
    // Cuts one groove in the top and one in each side, all at the same distance behind the carcass
    // front, so that they line up into one run around the opening.
    const double cab_width = carcass.width, cab_height = carcass.height, cab_thickness = carcass.thickness;
    // A failed cut is shown and not passed on: grooves already made stay, the remaining ones are
    // skipped, and the interior build carries on.
    try {
        auto sketches = cab_comp->sketches();
        auto ex = cab_comp->features()->extrudeFeatures();
        // Draws a rectangle on a level plane and cuts it upward. For the top, `distance` is the
        // groove's depth; for the sides it is the groove's length, and the depth lies in the x
        // range instead.
        auto groove = [&](const Ptr<ConstructionPlane>& plane, const char* sketch_name, double xa, double xb,
                          double distance, const Ptr<BRepBody>& panel) {
            if (!panel) {
                // Without its panel the cut would reach every body the groove meets.
                log::get_logger().warning("LED groove %s skipped: its panel is missing", sketch_name);
                return;
            }
            auto sk = sketches->add(plane);
            sk->name(sketch_name);
            // The y range is shared by all three grooves: with a distance of 2 and a width of 1
            // they occupy y 2 to 3.
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, slot_distance),
                                                                    P(xb, slot_distance + slot_width));
            auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(distance));
            in->participantBodies({panel});
            ex->add(in);
        };
        // This plane is the underside of the top panel. In a 72 high cabinet of 1.8 boards it is
        // at 70.2, and a 0.8 deep slot reaches 71.0, leaving 1.0 of the board. The slot crosses
        // the full width because the top lies over the sides.
        auto ceiling = offset_plane(cab_comp, sketch_plane, cab_height - cab_thickness);
        groove(ceiling, "LED_Ceiling_Slot_Profile", 0, cab_width, slot_depth, top_body);
        // The side grooves start on the upper face of the base, where the sides themselves start,
        // and are cut into the inner faces: for 1.8 boards, a 0.8 slot and a width of 60, x 1.0 to
        // 1.8 on the left and 58.2 to 59.0 on the right.
        auto floor = offset_plane(cab_comp, sketch_plane, cab_thickness);
        groove(floor, "LED_Left_Side_Slot_Profile", cab_thickness - slot_depth, cab_thickness, side_height, left_body);
        groove(floor, "LED_Right_Side_Slot_Profile", cab_width - cab_thickness, cab_width - cab_thickness + slot_depth,
               side_height, right_body);
    } catch (const std::exception&) {
        message_box("Lighting slot error:\n" + util::current_trace());
    }
}

// ---------------------------------------------------------------- shelves

namespace {

// Records a face's column holes on its panel. A divider is drilled from both
// faces at the same spots: where a hole meets one drilled from the other face
// (their depths reach through the panel), the two are one through hole,
// recorded once: the earlier record, its depth the panel's thickness (a shelf
// pin if either is one).
void record_column(const Ptr<BRepBody>& body, const std::vector<features::FeatureRecord>& records) {
    if (!body || records.empty()) return;
    // This is a working copy; changes made to it reach the panel only when it is stored again
    // below.
    auto list = features::stored(body);
    auto bb = body->boundingBox();
    // The x extent of the box is the thickness because these panels stand upright along the depth.
    // A body lying flat would give its width here and the matching would mean nothing.
    const double thick = bb->maxPoint()->x() - bb->minPoint()->x();
    constexpr double on = 1e-6;
    auto c = [](const features::FeatureRecord& r, std::size_t k) { return r["center"][k].get<double>(); };
    bool merged = false;
    std::vector<features::FeatureRecord> added;
    for (const auto& r : records) {
        // Two records are one hole when they lie on opposite faces, agree in y, z and diameter,
        // and their depths add up to the board. In a 1.8 divider two 1.1 holes make 2.2 and so
        // meet; in a 2.5 board they stay two blind holes. The type checks come first because
        // stored records of other kinds may lack these fields.
        auto other = std::find_if(list.begin(), list.end(), [&](const features::FeatureRecord& e) {
            return e.is_object() && e.contains("center") && e["center"].is_array() && e["center"].size() == 3 &&
                   e.contains("depth") && e.contains("dia") && std::abs(std::abs(c(e, 0) - c(r, 0)) - thick) < 1e-3 &&
                   std::abs(c(e, 1) - c(r, 1)) < on && std::abs(c(e, 2) - c(r, 2)) < on &&
                   std::abs(e["dia"].get<double>() - r["dia"].get<double>()) < on &&
                   e["depth"].get<double>() + r["depth"].get<double>() >= thick - on;
        });
        // Kept apart from `list` until the loop ends, so that holes of one batch are compared with
        // earlier records and not with each other.
        if (other == list.end()) {
            added.push_back(r);
            continue;
        }
        (*other)["depth"] = thick;
        // The earlier record keeps its type unless the new hole is a shelf pin. Either way round,
        // a pin meeting a line bore ends up as a pin.
        if (features::kind_of(r) == features::Kind::ShelfPin) (*other)["type"] = std::string(orvane::feature_kinds::name(features::Kind::ShelfPin));
        merged = true;
    }
    // A merge altered records already on the panel, so the whole list has to be written back.
    // Without one, the new records are simply added to those stored.
    if (merged) {
        for (auto& r : added) list.push_back(std::move(r));
        features::store(body, list);
    } else {
        features::record(body, added);
    }
}

}  // namespace

// Plans the shelf heights, builds a shelf at each, then drills both neighbouring panels in the
// same two rows and records the holes. The bounds may be a cabinet's sides or dividers; a null one
// is left undrilled and unrecorded, while the shelves are still built.
void CabinetBuilderMixin::_fill_shelves(const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                        double x_left_inner, double x_right_inner, double structure_depth,
                                        double cab_height, double cab_thickness, int shelf_count,
                                        Ptr<BRepBody> left_bound_body, Ptr<BRepBody> right_bound_body,
                                        Bodies& bodies, const BuildChoices& choices,
                                        const std::string& name_prefix) {
    // Shelf heights come from the sketch plane, hole heights from the YZ origin plane.
    detail::require_floor_plane(cab_comp, sketch_plane, "_fill_shelves");
    auto sketches = cab_comp->sketches();
    auto ex = cab_comp->features()->extrudeFeatures();

    const auto& holes = standard().system32;
    const double front_line = holes.front_line;
    const double back_line = holes.back_line;
    const double std_seat = holes.pin_seat;
    const double pin_radius = holes.hole_dia / 2.0;
    const double pin_depth = holes.hole_depth;
    std::vector<std::string> warnings;
    // Collected and not reported at once, so that pitch and shelf warnings go to the job together
    // once the plan is known.
    if (holes.pitch_warning) warnings.push_back(*holes.pitch_warning);
    const double pitch = holes.pitch;
    const double first = holes.first_hole;
    const bool line_bore = holes.line_bore;

    // A value from the choices beats the shop standard for both the front row's position and the
    // pin seat, which is the distance from a shelf's underside down to the centre of its pin hole.
    const double pin_offset_x = choices.shelf_pin_offset_x.value_or(front_line);
    double pin_seat = choices.shelf_pin_offset_y.value_or(std_seat);
    // The standard front line goes with the standard back line. An override moves both rows alike:
    // 5 puts the front row at y 5 and the back row 5 in front of the structure depth.
    const double back_offset = std::abs(pin_offset_x - front_line) < 1e-6 ? back_line : pin_offset_x;

    std::vector<double> column;
    if (line_bore) {
        // The limits keep whole holes clear of base and top: in a 72 high cabinet with 1.8 boards
        // and 0.5 holes, centres may lie from 2.05 to 69.95.
        column = s32::hole_column(cab_thickness + pin_radius, cab_height - cab_thickness - pin_radius, first, pitch);
    } else if (std::abs(pin_seat - std_seat) < 1e-6) {
        // Without a bored column the pins take the seat meant for single holes. An override that
        // differs from the standard seat is kept, and one equal to it counts as no override.
        pin_seat = holes.single_seat;
    }

    // Each sketch lies on the inner face of the panel it drills, so the cut depth below is
    // measured from the face the pin enters.
    auto left_sk = sketches->add(offset_plane(cab_comp, cab_comp->yZConstructionPlane(), x_left_inner));
    left_sk->name(name_prefix + "_Left_Pin_Holes");
    auto right_sk = sketches->add(offset_plane(cab_comp, cab_comp->yZConstructionPlane(), x_right_inner));
    right_sk->name(name_prefix + "_Right_Pin_Holes");

    // `column` is empty when no line is bored. The plan may hold fewer heights than were asked
    // for, so the loops below go by its heights and not by `shelf_count`.
    auto plan = s32::shelf_positions(shelf_count, cab_height, cab_thickness, pin_seat, column);
    // Shelves left out change what is built: the job's warnings carry them
    // to the build's summary (and the log), naming the cabinet.
    if (plan.warning) warnings.push_back(util::format("Warning: %s: %s", cab_comp->name(), *plan.warning));
    for (const auto& w : warnings) add_job_warning(w);
    const std::array<double, 2> rows_y = {pin_offset_x, structure_depth - back_offset};
    std::vector<std::pair<double, double>> pin_zy, bore_zy;

    // `z` is a shelf's underside, since the board is extruded upward from it. The front edge is
    // set back to y 1, behind the carcass front, and the rear edge meets the structure depth where
    // the back panel begins.
    for (std::size_t i = 0; i < plan.heights.size(); ++i) {
        const double z = plan.heights[i];
        const std::string k = std::to_string(i + 1);
        auto sk = sketches->add(offset_plane(cab_comp, sketch_plane, z));
        sk->name(name_prefix + "_" + k + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x_left_inner, 1), P(x_right_inner, structure_depth));
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, real(cab_thickness));
        if (auto b = first_body(ex->add(in))) {
            b->name(name_prefix + "_" + k);
            bodies.push_back(b);
        }
        // One hole in each row: a shelf at 30 with a seat of 0.4 puts both hole centres at 29.6.
        // The same pair is used for the left and the right panel.
        for (double y : rows_y) pin_zy.emplace_back(z - pin_seat, y);
    }
    if (line_bore) {
        // Column heights that already carry a shelf pin are left out of the line bores, or the
        // same hole would be drawn and recorded twice. Rounding to four decimals lets 29.60000001
        // and 29.6 count as one height despite their different arithmetic.
        std::set<double> taken;
        for (auto [z, y] : pin_zy) {
            (void)y;
            taken.insert(util::round_half_even(z, 4));
        }
        for (double h : column) {
            if (taken.count(util::round_half_even(h, 4))) continue;
            for (double y : rows_y) bore_zy.emplace_back(h, y);
        }
    }
    for (const auto& sk : {left_sk, right_sk}) {
        // Holds back the sketch's recomputation while many circles are added. It must be switched
        // off again before the profiles are read below, as they come from the computed sketch.
        sk->isComputeDeferred(true);
        // In a sketch on the YZ plane the first axis runs down the model's z, hence the minus
        // sign: a hole at height 29.6 is drawn at -29.6. Dropping the sign would put the holes
        // below the cabinet.
        auto circles = sk->sketchCurves()->sketchCircles();
        for (const auto* list : {&pin_zy, &bore_zy})
            for (auto [z, y] : *list) circles->addByCenterRadius(P(-z, y, 0), pin_radius);
        sk->isComputeDeferred(false);
    }
    try {
        // The left panel lies on the negative x side of its inner face and the right one on the
        // positive side, so `dir` points each cut into the wood and away from the opening.
        for (auto [sk, body, dir] : {std::tuple{left_sk, left_bound_body, -1.0}, std::tuple{right_sk, right_bound_body, 1.0}}) {
            if (!body || sk->profiles()->count() == 0) continue;
            auto coll = ObjectCollection::create();
            // Gathering the circles makes one cut feature for a side in place of one for each
            // hole. The participant list then keeps that cut out of the shelves and other bodies
            // nearby.
            for (std::size_t i = 0; i < sk->profiles()->count(); ++i) coll->add(sk->profiles()->item(i));
            auto in = ex->createInput(coll, FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(dir * pin_depth));
            in->participantBodies({body});
            ex->add(in);
        }
    } catch (const std::exception&) {
        message_box("Pin hole error:\n" + util::current_trace());
    }
    // Records carry the model position of the hole's mouth, so x is the panel's inner face and z
    // has its normal sign again. Going through `record_column` lets a divider drilled earlier from
    // its other face merge the holes that meet.
    for (auto [body, x] : {std::pair{left_bound_body, x_left_inner}, std::pair{right_bound_body, x_right_inner}}) {
        std::vector<features::FeatureRecord> records;
        for (auto [z, y] : pin_zy) records.push_back(features::drill(features::Kind::ShelfPin, {x, y, z}, 2 * pin_radius, pin_depth));
        for (auto [z, y] : bore_zy) records.push_back(features::drill(features::Kind::LineBore, {x, y, z}, 2 * pin_radius, pin_depth));
        record_column(body, records);
    }
}

// ---------------------------------------------------------------- spacer extensions

void CabinetBuilderMixin::_build_spacer_extensions(const Ptr<Design>& design, const BuildChoices& choices,
                                                   const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                   double cab_width, double cab_height, double cab_thickness,
                                                   double structure_depth, double spacer_left, double spacer_right,
                                                   Bodies& bodies, bool full_left, bool full_right,
                                                   double scribe_left, double scribe_right) {
    // Carries base and top out over the spacer zone at either side of the cabinet and closes the
    // zone's front with an upright filler. The zones lie outside the carcass: x below 0 on the
    // left and above the cabinet's width on the right.
    try {
        auto sketches = cab_comp->sketches();
        auto ex = cab_comp->features()->extrudeFeatures();
        Ptr<BRepBody> base, top;
        // The panels are found by name among bodies already built, so the carcass must come first.
        // The first match of each name wins, and a missing one leaves a null that the loop below
        // handles.
        for (const auto& b : bodies) {
            std::string n;
            try {
                n = b->name();
            } catch (const std::exception&) {
                continue;  // a body whose name cannot be read is no panel
            }
            if (n == "Cabinet_Base" && !base) base = b;
            else if (n == "Cabinet_Top" && !top) top = b;
        }
        auto _plane_at = [&](double z) { return offset_plane(cab_comp, sketch_plane, z); };
        auto top_plane = _plane_at(cab_height - cab_thickness);
        auto front_plane = _plane_at(cab_thickness);
        const double filler_h = cab_height - 2 * cab_thickness;
        const double door_t = choices.door_thickness;
        Bodies new_bodies;
        for (auto [side, sp_w] : {std::pair{std::string("L"), spacer_left}, std::pair{std::string("R"), spacer_right}}) {
            // Zones of 0.01 cm or less get nothing. Written as a negated comparison, the test also
            // turns away a value that is not a number.
            if (!(sp_w > 0.01)) continue;
            // With a width of 60 and 5 cm spacers the left zone is x -5 to 0 and the right one 60
            // to 65.
            const double x0 = side == "L" ? -spacer_left : cab_width;
            const double x1 = side == "L" ? 0.0 : cab_width + spacer_right;
            for (auto [plane, panel, part] : {std::tuple{Ptr<Base>(sketch_plane), base, std::string("Base")},
                                              std::tuple{Ptr<Base>(top_plane), top, std::string("Top")}}) {
                auto sk = sketches->add(plane);
                sk->name("Cabinet_Spacer_" + part + "_Ext_" + side + "_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, 0), P(x1, structure_depth));
                // Joining makes the extension part of the same board, with no seam at the
                // cabinet's edge. Where the panel was not found there is nothing to join, so the
                // piece becomes a body of its own.
                auto in = ex->createInput(sk->profiles()->item(0), panel ? FeatureOperations::JoinFeatureOperation
                                                                         : FeatureOperations::NewBodyFeatureOperation);
                in->setDistanceExtent(false, real(cab_thickness));
                // Limits the join to that one panel; a neighbouring body that touches the
                // extension must stay separate.
                if (panel) in->participantBodies({panel});
                auto f = ex->add(in);
                // A joined piece is already in the list as part of its panel. Only a separate one
                // needs a name, a place among the cabinet's bodies and, through `new_bodies`, its
                // finish.
                if (!panel) {
                    if (auto b = first_body(f)) {
                        b->name("Cabinet_Spacer_" + part + "_" + side);
                        bodies.push_back(b);
                        new_bodies.push_back(b);
                    }
                }
            }
            // The filler is a front: its face lies in the door plane (y from
            // -door_t) and, clear of the base and top there, it runs the
            // carcass's full height like an end cover; a board thicker than
            // the doors keeps between base and top. The zone's outer door_t
            // is the perpendicular run's front plane (its doors or end
            // cover), so the filler meets that plane at the corner; a zone
            // ending in line with its own run is closed whole, and one
            // ending by a wall that stands off it reaches on to that wall.
            const bool full = side == "L" ? full_left : full_right;
            // With 1.8 doors and a 5 cm left zone the filler runs from -3.2 to 0. On a full zone
            // with a 0.5 scribe it runs from -5.5 to 0. A negative scribe counts as none, so it
            // cannot shorten the filler.
            const double f0 = side == "L" ? (full ? x0 - std::max(0.0, scribe_left) : x0 + door_t) : x0;
            const double f1 = side == "R" ? (full ? x1 + std::max(0.0, scribe_right) : x1 - door_t) : x1;
            // A zone narrower than the door thickness leaves no width: 1.5 with 1.8 doors would
            // start at 0.3 and end at 0, so no filler is drawn. The height test does the same for
            // a cabinet with no room between its boards.
            if (filler_h > 0.1 && f1 - f0 > 0.01) {
                // The filler starts at y -door_t and is one carcass board thick. A 1.8 board
                // behind 1.8 doors ends at y 0, where base and top begin, so it may run full
                // height. A 2.5 board would reach y 0.7 and cut into them, so it starts on the
                // base and ends under the top.
                const bool clear = cab_thickness <= door_t + 1e-9;
                auto sk = sketches->add(clear ? Ptr<Base>(sketch_plane) : Ptr<Base>(front_plane));
                sk->name("Cabinet_Spacer_Front_Panel_" + side + "_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(f0, -door_t),
                                                                        P(f1, -door_t + cab_thickness));
                auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
                in->setDistanceExtent(false, real(clear ? cab_height : filler_h));
                if (auto b = first_body(ex->add(in))) {
                    b->name("Cabinet_Spacer_Front_Panel_" + side);
                    bodies.push_back(b);
                    new_bodies.push_back(b);
                }
            }
        }
        // Just the separate bodies made here are finished; the panels that were joined onto are
        // not sent through again.
        if (!new_bodies.empty())
            materials::_apply_cabinet_materials(choices.finishes, host::core::Application::get(), design, new_bodies);

    } catch (const std::exception&) {
        // Spacers are an addition to a finished carcass, so a failure is logged and the build goes
        // on with whatever was made before it.
        log::get_logger().warning("Spacer extensions failed:\n%s", util::current_trace());
    }
}

// ---------------------------------------------------------------- the cabinet interior

namespace {

using detail::written;

// A count from a door plan entry, none when it is no number
// or none that an int holds.
std::optional<int> json_int(const util::Json& v) {
    // Plans may hold fractions; `std::round` takes halves away from zero, so 1.5 asks for 2
    // leaves.
    if (v.is_number()) return util::checked_int(std::round(v.get<double>()));
    return std::nullopt;
}

// The first entry of a door plan as a forced leaf count; none without a plan.
std::optional<int> first_door_count(const std::optional<std::vector<util::Json>>& door_plan) {
    // An undivided cabinet has a single span, so the first entry alone decides and later ones have
    // no effect here.
    if (!door_plan || door_plan->empty()) return std::nullopt;
    return json_int(door_plan->front());
}


// The shelf-like panel between the sides at `plane` (its underside), one
// panel thick, named "Cabinet_Mid_Panel" and appended.
void mid_panel(const Ptr<Component>& comp, const Ptr<Base>& plane, double cab_width, double cab_thickness,
               double structure_depth, Bodies& bodies) {
    // The front edge is at y 0, flush with the carcass, where a shelf is set back by 1. The panel
    // fits between the sides, so its width is the cabinet's less two boards.
    auto sk = comp->sketches()->add(plane);
    sk->name("Cabinet_Mid_Panel_Profile");
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(cab_thickness, 0),
                                                            P(cab_width - cab_thickness, structure_depth));
    auto ex = comp->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(cab_thickness));
    if (auto b = first_body(ex->add(in))) {
        b->name("Cabinet_Mid_Panel");
        bodies.push_back(b);
    }
}

// Why a cabinet of these sizes cannot be built, or none.
std::optional<std::string> size_refusal(double W, double H, double D, double T, double structure_depth) {
    const double min = CabinetBuilderMixin::MIN_CABINET_CM;
    // These tests are written as negated comparisons so that a size that is not a number is
    // refused as well; `W < min` would let it through.
    if (!(W >= min && H >= min && D >= min))
        return util::format("the cabinet %.1f x %.1f x %.1f cm is under the %.1f cm minimum", W, H, D, min);
    // Two boards must leave something between them in both directions: with 1.8 panels, width and
    // height must each be more than 3.6.
    if (!(T > 0.0) || !(2 * T < W) || !(2 * T < H))
        return util::format("panels %.2f cm thick leave no room inside %.1f x %.1f cm", T, W, H);
    if (!(structure_depth > 0.0) || structure_depth > D)
        return util::format("the structure depth %.1f cm does not fit the depth %.1f cm", structure_depth, D);
    return std::nullopt;
}

}  // namespace

// Builds base, left side, right side, back and top, in that order, and returns the two sides so
// that callers can drill or notch them. Either may be null when its extrusion gave no body, and
// callers have to allow for that.
std::pair<Ptr<BRepBody>, Ptr<BRepBody>> CabinetBuilderMixin::_build_carcass(
    const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
    double cab_depth, double cab_thickness, double structure_depth, Bodies& bodies, Ptr<BRepBody>* bottom) {
    auto sketches = cab_comp->sketches();
    auto extrudes = cab_comp->features()->extrudeFeatures();
    // Draws a rectangle on `plane`, extrudes it upward by `h`, and names and appends the result. A
    // panel without a body is not appended, so the list gains no null from here.
    auto panel = [&](const std::string& name, const Ptr<Base>& plane, double x0, double y0, double x1, double y1,
                     double h) -> Ptr<BRepBody> {
        auto sk = sketches->add(plane);
        sk->name(name + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, y0), P(x1, y1));
        auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, real(h));
        auto b = first_body(extrudes->add(in));
        if (!b) return nullptr;
        b->name(name);
        bodies.push_back(b);
        return b;
    };
    auto base = panel("Cabinet_Base", sketch_plane, 0, 0, cab_width, structure_depth, cab_thickness);
    // Written even when the base is null, so the caller's pointer does not keep an older value.
    if (bottom) *bottom = base;
    // The sides stand between base and top: 72 high with 1.8 boards gives 68.4, starting at 1.8.
    const double side_height = cab_height - 2 * cab_thickness;
    auto side_plane = offset_plane(cab_comp, sketch_plane, cab_thickness);
    Ptr<BRepBody> left_body, right_body;
    for (auto [x0, x1, name] : {std::tuple{0.0, cab_thickness, "Cabinet_Left_Side"},
                                std::tuple{cab_width - cab_thickness, cab_width, "Cabinet_Right_Side"}}) {
        auto b = panel(name, side_plane, x0, 0, x1, structure_depth, side_height);
        if (!b) continue;
        if (std::string(name) == "Cabinet_Left_Side") left_body = b;
        else right_body = b;
    }
    // The back covers the rear edges of the other panels over the full width and height. Its
    // thickness is what remains behind the structure depth: 58 deep with a structure of 56 gives y
    // 56 to 58.
    panel("Cabinet_Back", sketch_plane, 0, structure_depth, cab_width, cab_depth, cab_height);
    auto top_plane = offset_plane(cab_comp, sketch_plane, cab_height - cab_thickness);
    panel("Cabinet_Top", top_plane, 0, 0, cab_width, structure_depth, cab_thickness);
    return {left_body, right_body};
}

// One interior build under way: the arguments of _build_cabinet_interior,
// the face-frame overlay (none: frameless) and the column plan a branch
// leaves for the face frame (null until one does).
struct CabinetBuilderMixin::InteriorRun {
    // Most inputs are held by reference, so a run must not outlive the call that made it. Sizes
    // and the frame plan are held by value because branches and the tail work with them directly.
    const Ptr<host::core::UserInterface>& ui;
    const Ptr<Design>& design;
    const BuildChoices& choices;
    const Ptr<Component>& cab_comp;
    const Ptr<Base>& sketch_plane;
    double cab_width, cab_height, cab_depth, cab_thickness, back_thickness, structure_depth;
    CarcassSizes carcass() const {
        return {cab_width, cab_height, cab_depth, cab_thickness, back_thickness, structure_depth};
    }
    units::Unit unit;
    bool is_upper;
    Bodies& bodies;
    const InteriorOptions& o;
    const TextOv& text_ov;
    bool have_ov;
    Ptr<host::fusion::ConstructionPlanes> planes;
    // Set or empty, this decides who makes the fronts: with a style the branches leave a column
    // plan in `ff_cols` for the tail, without one they hang doors and drawer fronts themselves.
    std::optional<build_choices::Overlay> ff_style;  // _ff_style
    util::Json ff_cols;                   // _ff_cols
    double door_thickness_in;             // doorThickness, 1.8
    Ptr<BRepBody> bottom_panel = nullptr; // the carcass's bottom panel, once built
};

// Order of work: size check, hand-over of a divided cabinet, one branch by interior kind, then the
// shared tail. Failures come back in the status, with `error` as the text to show; exceptions from
// the branches end here and do not reach the caller.
InteriorStatus CabinetBuilderMixin::_build_cabinet_interior(
    const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design, const BuildChoices& choices,
    const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane, sketch_codes::Interior interior_type,
    double cab_width, double cab_height, double cab_depth, double cab_thickness, double back_thickness,
    double structure_depth, units::Unit unit, bool is_upper, Bodies& bodies, const InteriorOptions& o) {
    InteriorStatus status;
    try {
        // Tested before anything is drawn, so a refused cabinet leaves no sketches or bodies
        // behind.
        if (auto why = size_refusal(cab_width, cab_height, cab_depth, cab_thickness, structure_depth)) {
            // The caller names the cabinet with this failure: a build that
            // collects its messages says it there once.
            const std::string text = "Cabinet interior not built: " + *why;
            log::get_logger().warning("%s", text);
            if (!collects_messages()) message_box(ui, text, /*logged=*/true);
            return {.built = false, .error = text};
        }
        auto planes = cab_comp->constructionPlanes();

        if (o.divider_positions && !o.divider_positions->empty()) {
            // The options are read-only, so the centres are copied before sorting. After this they
            // run from left to right whatever order they were given in.
            std::vector<double> centres = *o.divider_positions;
            std::sort(centres.begin(), centres.end());
            // Options are handed on by name, and one that is not listed here keeps its default in
            // the divided build. An option added later for compartments has to be added to this
            // list too.
            InteriorOptions passed;
            passed.lighting_params = o.lighting_params;
            passed.door_plan = o.door_plan;
            passed.compartment_plan = o.compartment_plan;
            passed.text_ov = o.text_ov;
            passed.construction_style = o.construction_style;
            passed.top_openings = o.top_openings;
            passed.slots = o.slots;  // an oven a compartment holds
            passed.bottom_panel = &status.bottom_panel;
            const CarcassSizes carcass{.width = cab_width,
                                       .height = cab_height,
                                       .depth = cab_depth,
                                       .thickness = cab_thickness,
                                       .back_thickness = back_thickness,
                                       .structure_depth = structure_depth};
            const bool ok = _build_divided_cabinet_interior(ui, design, choices, cab_comp, sketch_plane, interior_type,
                                                            carcass, unit, is_upper, bodies, centres, passed);
            // Set whether or not the divided build succeeded, and the function returns at once:
            // the branches and tail below belong to undivided cabinets.
            status.handed_on = true;
            status.built = ok;
            if (!ok) status.error = "the divided cabinet was not built";
            return status;
        }

        // Binds references to the parameters and to `o`, which live until this function returns.
        // Resolving the frame style here gives all branches the same answer to whether a face
        // frame is built.
        InteriorRun r{.ui = ui,
                      .design = design,
                      .choices = choices,
                      .cab_comp = cab_comp,
                      .sketch_plane = sketch_plane,
                      .cab_width = cab_width,
                      .cab_height = cab_height,
                      .cab_depth = cab_depth,
                      .cab_thickness = cab_thickness,
                      .back_thickness = back_thickness,
                      .structure_depth = structure_depth,
                      .unit = unit,
                      .is_upper = is_upper,
                      .bodies = bodies,
                      .o = o,
                      .text_ov = o.text_ov,
                      .have_ov = o.text_ov.from_texts,
                      .planes = planes,
                      .ff_style = _ff_resolve_style(choices, o.construction_style, interior_type),
                      .ff_cols = util::Json(),
                      .door_thickness_in = choices.door_thickness};

        // One interior, by its kind; an unknown one builds nothing, and the
        // tail runs on whatever `bodies` holds.
        switch (interior_type) {
            case sketch_codes::Interior::Shelf: _shelf_interior(r); break;
            case sketch_codes::Interior::StructureOnly: _structure_interior(r); break;
            case sketch_codes::Interior::Drawers: _drawer_interior(r); break;
            case sketch_codes::Interior::Combo: _combo_interior(r); break;
            // A cooker cabinet reports failure through its own status. On failure the function
            // returns from inside the switch, so no frame, top opening or grooves are added to a
            // half-built carcass.
            case sketch_codes::Interior::CookerPlan:
                if (const auto cooker = _cooker_interior(r); !cooker.built)
                    return {.built = false, .error = cooker.error};
                else
                    r.bottom_panel = cooker.bottom_panel;
                break;
            case sketch_codes::Interior::LiftUp: _liftup_interior(r); break;
            // The status is marked as failed but the function goes on to the tail, so the final
            // return carries this error. The same text goes to the job's warnings.
            case sketch_codes::Interior::Unknown:
                status.built = false;
                status.error = util::format("Unknown interior type for %s: nothing built", cab_comp->name());
                add_job_warning(status.error);
                break;
        }
        // Runs after the branch because it looks up panels by name in `bodies` and reads the
        // column plan the branch left behind.
        _interior_tail(r);
        status.bottom_panel = r.bottom_panel;
        return status;
    } catch (const std::exception& e) {
        // Branches throw for reasons a user can act on, such as no slide fitting the depth. Bodies
        // appended before the throw stay in the caller's list; the returned status holds the
        // reason and no bottom panel.
        message_box(ui, std::string("Cabinet interior creation failed: ") + e.what() + "\n" + util::current_trace());
        return {.built = false, .error = e.what()};
    }
}

// How low a sink's bowl hangs into the cabinet, from its underside: the
// stone lies on the carcass's top, and the bowl reaches the standard's sink
// depth below the stone's top (a stone laid higher over a lower carcass
// takes it higher still). None: no sink over it.
std::optional<double> CabinetBuilderMixin::_bowl_floor(const InteriorRun& r) const {
    // Measured up from the sketch plane: a 72 high carcass under a 3 cm top with a sink depth of
    // 20 gives 72 + 3 - 20 = 55. Drawers use this height to keep clear of the bowl.
    if (!r.have_ov || !written(r.text_ov.sink)) return std::nullopt;
    return r.cab_height + r.choices.counter_thickness - standard().appliances.settings.sink_depth;
}

// Shared by the shelf and plain-structure interiors. Frameless doors are hung at once; behind a
// face frame only the plan is noted, because the tail builds the frame and its doors together.
void CabinetBuilderMixin::_doors_or_door_column(InteriorRun& r) {
    if (r.ff_style) {
        // An array of one, since an undivided cabinet has a single column. The tail builds a frame
        // only from an array that is not empty.
        r.ff_cols = util::Json::array({_ff_door_column(_ff_door_meta(r.choices, r.o.door_plan, 0), r.text_ov)});
    } else {
        _add_cabinet_doors(r.design, r.choices, r.sketch_plane, r.cab_comp, r.cab_width, r.cab_height, r.cab_depth,
                           r.cab_thickness, r.unit, r.is_upper, r.bodies,
                           {.force_count = first_door_count(r.o.door_plan),
                            .text_ov = r.text_ov,
                            .trim_left = r.o.door_trim[0],
                            .trim_right = r.o.door_trim[1]});
    }
}

void CabinetBuilderMixin::_shelf_interior(InteriorRun& r) {
    // An override wins even when it is zero, because the test is for its presence and not its
    // value.
    const int shelf_count = r.o.shelf_count_override ? *r.o.shelf_count_override
                                                     : r.choices.shelf_count;
    auto [left_body, right_body] = _build_carcass(r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height, r.cab_depth,
                                                  r.cab_thickness, r.structure_depth, r.bodies,
                                                  &r.bottom_panel);
    // The inner faces of the two sides bound the shelves: in a 60 wide cabinet of 1.8 boards that
    // is x 1.8 to 58.2. The carcass must be built first, as its sides are drilled here.
    _fill_shelves(r.cab_comp, r.sketch_plane, r.cab_thickness, r.cab_width - r.cab_thickness, r.structure_depth,
                  r.cab_height, r.cab_thickness, shelf_count, left_body, right_body, r.bodies, r.choices);
    // Covers the bodies present at this point, carcass and shelves; the doors are added after it.
    detail::apply_finishes(r.choices, r.design, r.bodies);
    _doors_or_door_column(r);
}

// The sides returned by the carcass are ignored because nothing is drilled into them for shelves.
void CabinetBuilderMixin::_structure_interior(InteriorRun& r) {
    _build_carcass(r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height, r.cab_depth, r.cab_thickness,
                   r.structure_depth, r.bodies, &r.bottom_panel);
    detail::apply_finishes(r.choices, r.design, r.bodies);
    _doors_or_door_column(r);
}

// Aluminium drawers are laid out by their own builder and then notched for the grips. Wooden ones
// first settle how many fit, then size the boxes, build spacers where the opening is narrower than
// the carcass, and make the fronts last. Doors follow only for a frameless cabinet with a door
// plan.
void CabinetBuilderMixin::_drawer_interior(InteriorRun& r) {
    const DrawerSettings ds = read_drawer_settings(r.choices, standard(), r.text_ov, r.o.drawer_style_override,
                                                   r.ff_style.has_value(), AluDropDowns::Required);
    const double cab_width = r.cab_width, cab_height = r.cab_height, cab_depth = r.cab_depth;
    const double cab_thickness = r.cab_thickness;
    // Aluminium slides stay inside the carcass: longer ones are shortened
    // to the longest made that fits, told; where none fits, no drawer is.
    std::optional<SlideFit> slides;
    // An error in the aluminium settings skips the slide fit, so `slides` stays empty until that
    // error is thrown further down.
    if (ds.style == sketch_codes::DrawerStyle::Alu && !ds.alu_error) {
        // The length a slide may take is the structure depth less the clearance kept behind
        // drawers: 56 less 1 leaves 55. The fit is tested before the carcass is built, so a
        // cabinet too shallow for any slide fails with nothing drawn.
        const double inside = r.structure_depth - standard().joinery.drawer_back_clearance;
        slides = alu_slide_fit(r.cab_comp->name(), ds.alu_slider_cm, inside);
        if (!slides)
            throw std::runtime_error(util::format(
                "no aluminium drawer slide fits its %s cm inside depth (the shortest made is %s cm)",
                util::fixed(inside, 1), util::fixed(ALU_SLIDE_MIN_CM, 0)));
        if (slides->line) add_job_warning(*slides->line);
    }
    auto [left_body, right_body] = _build_carcass(r.cab_comp, r.sketch_plane, cab_width, cab_height, cab_depth,
                                                  cab_thickness, r.structure_depth, r.bodies, &r.bottom_panel);
    auto [_pstyle, _pedge] = _door_panel_style(r.choices, r.text_ov);
    auto& log = log::get_logger();
    if (ds.style == sketch_codes::DrawerStyle::Alu) {
        // Must stay ahead of the use of `slides` below: with this error set no fit was made and
        // the optional is empty.
        if (ds.alu_error) throw std::runtime_error(*ds.alu_error);
        const auto [fx0, fx1] = drawer_front_span(cab_width, r.o.door_trim, standard().reveals.door_side_gap);
        // The returned grid lists each front's height position and size; the cutouts below are
        // placed from those lists, so both follow one layout.
        auto grid = create_aluminum_drawers(r.design, r.sketch_plane, cab_width, cab_height, cab_depth, cab_thickness,
                                            r.bodies,
                                            {.door_thickness = ds.door_thickness,
                                             .slider_length = slides->length_cm,
                                             .config_type = ds.alu_config,
                                             .comp = r.cab_comp,
                                             .front_x_start = fx0,
                                             .front_x_end = fx1,
                                             .panel_style = _pstyle,
                                             .edge_profile = _pedge,
                                             .bowl_floor = _bowl_floor(r)});
        auto list_text = [](const std::vector<double>& v) {
            std::string t;
            for (double x : v) t += util::format("%s%s", t.empty() ? "" : ", ", x);
            return "[" + t + "]";
        };
        auto name_of = [](const Ptr<BRepBody>& b) { return b ? b->name() : std::string("None"); };
        log.info("Gola diagnostic: alu branch W=%.2f H=%.2f z_list=%s h_list=%s left=%s right=%s", cab_width,
                 cab_height, list_text(grid.z_list), list_text(grid.front_h_list), name_of(left_body),
                 name_of(right_body));
        // The notches need front positions and both side panels. Lacking one of these, the cabinet
        // keeps its drawers and the log says what was absent.
        if (!grid.z_list.empty() && left_body && right_body) {
            auto _gola_top_b = detail::find_body(r.bodies, "Cabinet_Top");
            create_gola_cutouts(r.design, {left_body, right_body}, cab_width, cab_height, cab_thickness, grid.z_list,
                                grid.front_h_list, {.comp = r.cab_comp, .top_body = _gola_top_b});
        } else {
            log.warning("Gola diagnostic: SKIPPED create_gola_cutouts — z_list_empty=%s left_body=%s right_body=%s",
                        grid.z_list.empty(), left_body != nullptr, right_body != nullptr);
        }
    } else {
        int drawer_count = r.o.drawer_count_override ? *r.o.drawer_count_override : ds.count;
        // Behind a face frame each box is pulled out through its opening
        // between the rails: the column takes as many drawers as leave
        // openings a box passes, each box within its own.
        std::optional<FramedDrawerStack> framed;
        // The frame may allow fewer drawers than asked, so the count is replaced here, before box
        // sizes and the column plan are worked out from it.
        if (r.ff_style && drawer_count >= 1) {
            framed = _framed_drawer_stack(r.choices, r.cab_comp->name(), cab_height, drawer_count, ds.spacing);
            drawer_count = framed->count;
        }
        // The drawers left as fixed fronts under a sink's bowl, their
        // fronts made by the gola grip or the face frame.
        std::vector<int> fixed_fronts;
        bool create_front_panels = ds.front_panels;
        // A grip setting written in the cabinet's text beats the one from the choices, in either
        // direction.
        bool _wood_gola = ds.text_gola.value_or(ds.gola);
        // With a face frame both kinds of front are switched off, since the tail makes them with
        // the frame.
        if (r.ff_style) _wood_gola = create_front_panels = false;
        const double drawer_ply = cab_thickness, drawer_base_ply = r.back_thickness;
        // Each box stands behind its own front, over the carcass floor: a
        // front that leaves its box no room there (many drawers over thick
        // boards) builds fewer drawers, told.
        if (drawer_count >= 1 && !framed && (create_front_panels || _wood_gola)) {
            // Gives the (lower edge, height) pair of each front for a trial count, lowest first.
            // It has to use the same layout rules as the fronts built later, or the count would be
            // checked against fronts that are not made.
            auto bands_of = [&](int n) {
                if (_wood_gola)
                    return gola::wood_front_layout(cab_height, cab_thickness, n, standard().gola.height,
                                                   standard().gola.front_visible)
                        .bands;
                const auto stack = front_sizing::drawer_front_stack(n, cab_height,
                                                                    standard().reveals.drawer_front_top_gap,
                                                                    ds.front_spacing);
                std::vector<std::pair<double, double>> out;
                for (const double z : stack.zs) out.emplace_back(z, stack.height);
                return out;
            };
            const int fits = front_sizing::drawers_with_room(drawer_count, bands_of, cab_thickness,
                                                             cab_height - cab_thickness, 2 * ds.groove_height);
            if (fits < drawer_count) {
                // Uses the count that was asked for, so it must come before `drawer_count` is
                // reduced. A lowest front from 0 to 4 over a 1.8 floor is reported as 2.2; one
                // that ends below the floor is shown as 0.
                const auto lowest = bands_of(drawer_count).front();
                add_job_warning(util::format(
                    "Warning: %s: %d drawers leave the lowest front %.2f cm over the %.1f cm carcass floor, no room "
                    "for its box: %s",
                    r.cab_comp->name(), drawer_count, std::max(lowest.first + lowest.second - cab_thickness, 0.0),
                    cab_thickness,
                    fits == 0 ? std::string("no drawer is built")
                              : util::format("%d drawer%s built", fits, fits == 1 ? " is" : "s are")));
                drawer_count = fits;
            }
        }
        // Reached by a count of zero from the settings or an override as well as by the checks
        // above finding no room. The carcass stays and the rest of the method still runs.
        if (drawer_count < 1) {
            add_job_warning(util::format("Warning: %s: no drawers built for a drawer count of %d", r.cab_comp->name(),
                                         drawer_count));
        } else {
            auto sizes = front_sizing::drawer_sizes(cab_width, cab_height, cab_depth, cab_thickness, drawer_count,
                                                    ds.spacing, ds.slides_thickness, ds.user_height, ds.custom_depth);
            // A back thicker than the sides leaves less depth than the
            // carcass: the boxes stop short of the back panel.
            const double depth_limit =
                r.structure_depth - standard().joinery.drawer_back_clearance;
            // The shorter of two limits: with a depth of 58, 1.8 boards, a structure of 56 and a
            // clearance of 1 it is min(56.2, 55) = 55.
            double max_box_depth = std::min(cab_depth - cab_thickness, depth_limit);
            // With the limit at 55, a wished depth of 60 sized to 56.2 is cut to 55, while a wish
            // of 50 is left alone. The small margin keeps rounding from raising a warning for an
            // exact fit.
            if (std::min(ds.custom_depth, sizes.depth) > depth_limit + 1e-9) {
                sizes.depth = depth_limit;
                // One depth warning, naming the depth that is used.
                const std::string carcass_cut = util::format(front_sizing::DEPTH_WARNING, cab_depth - cab_thickness);
                // Removal is by equal text, so this string must be formatted just as the sizing
                // code formats its own. Otherwise the user would be told two different depths.
                std::erase(sizes.warnings, carcass_cut);
                sizes.warnings.push_back(util::format(front_sizing::DEPTH_WARNING, depth_limit));
            }
            // Each warning names its cabinet.
            for (const auto& w : sizes.warnings)
                add_job_warning(w.rfind("Warning: ", 0) == 0
                                    ? util::format("Warning: %s: %s", r.cab_comp->name(), w.substr(9))
                                    : util::format("%s: %s", r.cab_comp->name(), w));
            // Behind a face frame the boxes fit the frame's opening, their
            // slides on spacers.
            double box_base = 0.0;
            const double pl = cab_thickness, pr = cab_width - cab_thickness;
            const auto& stocked = standard().thickness.stocked_cm;
            const double sw = _ff_stile_width(r.choices);
            // The free width the slides must clear: between the end stiles of a face frame, or
            // between the faces left where a corner's door takes part of the front. An empty
            // result means the slides go straight on the sides and the sized width stands.
            const auto faces = r.ff_style ? std::optional(frame_column_opening(
                                                cab_width, sw, {}, 0,
                                                frame_end_stiles(sw, r.o.door_trim, standard().reveals.door_side_gap,
                                                                 standard().faceframe.partial_overlay)))
                                          : corner_slide_faces(cab_width, cab_thickness, r.o.door_trim,
                                                               standard().reveals.door_side_gap,
                                                               ds.slides_thickness, stocked);
            if (sizes.fits && faces) {
                const auto fit = framed_drawers(pl, pr, faces->first, faces->second, ds.slides_thickness, stocked);
                sizes.width = fit.box_width;
                // The drawer builder adds the board and the slide to its base, so both are taken
                // off here. A box starting at 3.1 with 1.3 slides and 1.8 boards gives 0, the same
                // base as without spacers; one starting at 5 gives 1.9.
                box_base = fit.box_x0 - ds.slides_thickness - cab_thickness;
                _build_slide_spacers(r.cab_comp, r.sketch_plane, fit, pl, pr, cab_height, cab_thickness,
                                     std::min(sizes.depth, r.structure_depth), "", r.bodies);
            }
            if (sizes.fits) {
                const auto [fx0, fx1] = drawer_front_span(cab_width, r.o.door_trim, standard().reveals.door_side_gap);
                // Worked out again for the final count, which may be lower than the one first
                // tried.
                const auto gola_fronts =
                    _wood_gola ? gola::wood_front_layout(cab_height, cab_thickness, drawer_count,
                                                         standard().gola.height, standard().gola.front_visible)
                                     .bands
                               : std::vector<gola::Band>{};
                // Plain front panels are switched off when grips are used, since those fronts are
                // made by the call after this one. `fixed_fronts` is filled in here and read
                // afterwards by both the grip fronts and the frame plan, so this call has to come
                // first.
                create_drawers(r.design, r.sketch_plane, cab_width, cab_height, cab_depth, cab_thickness, drawer_count,
                               drawer_ply, drawer_base_ply, ds.groove_height, sizes.spacing, ds.slides_thickness,
                               sizes.height, sizes.width, sizes.depth, r.bodies,
                               {.custom_drawer_depth = ds.custom_depth,
                                .create_front_panels = create_front_panels && !_wood_gola,
                                .front_panel_spacing = ds.front_spacing,
                                .door_thickness = ds.door_thickness,
                                .comp = r.cab_comp,
                                .x_base = box_base,
                                .front_x_start = fx0,
                                .front_panel_width = fx1 - fx0,
                                .panel_style = _pstyle,
                                .edge_profile = _pedge,
                                .max_depth = max_box_depth,
                                .front_bands = framed ? framed->bands : gola_fronts,
                                .bands_are_frame = framed.has_value(),
                                .bowl_floor = _bowl_floor(r),
                                .fixed_fronts = &fixed_fronts,
                                // A face frame's fronts are left off by NFP alone.
                                .no_fronts = r.ff_style ? r.text_ov.front_panels == std::optional<bool>(false)
                                                        : !ds.front_panels && !_wood_gola});
                if (_wood_gola)
                    build_drawer_gola_fronts(r.design, r.sketch_plane, r.cab_comp, cab_width, cab_height,
                                             cab_thickness, drawer_count, ds.door_thickness, {left_body, right_body},
                                             r.bodies,
                                             {.front_x_start = fx0,
                                              .front_x_end = fx1,
                                              .top_body = detail::find_body(r.bodies, "Cabinet_Top"),
                                              .fixed_fronts = fixed_fronts});
            }
        }
        // Written even when no drawers were built, so the frame is still made. The count is the
        // reduced one, which keeps the frame's openings in step with the boxes behind them.
        if (r.ff_style) {
            util::Json col = {{"kind", "drawers"}, {"drawer_count", drawer_count}};
            // The fronts kept fixed under a sink's bowl, where there are any.
            if (!fixed_fronts.empty()) col["fixed"] = util::Json(fixed_fronts);
            // NFP: the frame's drawer openings are left with no fronts.
            if (r.text_ov.front_panels == std::optional<bool>(false)) col["fronts"] = false;
            r.ff_cols = util::Json::array({col});
        }
    }
    detail::apply_finishes(r.choices, r.design, r.bodies);
    // Doors on a drawer cabinet need a plan that asks for them, and a face frame rules them out
    // here because its fronts come from the column plan.
    if (r.o.door_plan && !r.o.door_plan->empty() && !r.ff_style)
        _add_cabinet_doors(r.design, r.choices, r.sketch_plane, r.cab_comp, cab_width, cab_height, cab_depth,
                           cab_thickness, r.unit, r.is_upper, r.bodies,
                           {.force_count = first_door_count(r.o.door_plan),
                            .text_ov = r.text_ov,
                            .trim_left = r.o.door_trim[0],
                            .trim_right = r.o.door_trim[1]});
}

// Puts drawers in an upper zone and doors below, with a panel between. The zone is treated as a
// small cabinet standing on that panel, so the drawer builder gets the panel's plane and the
// zone's height in place of the cabinet's.
void CabinetBuilderMixin::_combo_interior(InteriorRun& r) {
    const double cab_width = r.cab_width, cab_height = r.cab_height, cab_depth = r.cab_depth;
    const double cab_thickness = r.cab_thickness, structure_depth = r.structure_depth;
    int _n_drw = 1, _n_door = 1;
    if (r.have_ov) {
        if (written(r.text_ov.combo_drawers)) _n_drw = *r.text_ov.combo_drawers;
        // D+OPEN asks for no door under the drawers: 0 hangs none.
        if (r.text_ov.combo_doors) _n_door = std::max(0, *r.text_ov.combo_doors);
    }
    constexpr double drawer_row = 20.0;  // the height of one drawer row
    // One row asks for 20 and two for 40, but the zone takes at most half the cabinet and at least
    // 12. At 72 high, two rows get 36 and the split lies at 36; a 20 high cabinet would get 10 by
    // halves and is raised to 12.
    const double _zone = std::max(12.0, std::min(cab_height * 0.5, drawer_row * _n_drw));
    const double z_split = cab_height - _zone;
    const auto bowl = _bowl_floor(r);
    _build_carcass(r.cab_comp, r.sketch_plane, cab_width, cab_height, cab_depth, cab_thickness, structure_depth,
                   r.bodies, &r.bottom_panel);
    // The split is the underside of the middle panel, which then serves as the floor of the drawer
    // zone.
    auto mid_plane = offset_plane(r.cab_comp, r.sketch_plane, z_split);
    mid_panel(r.cab_comp, mid_plane, cab_width, cab_thickness, structure_depth, r.bodies);
    const double door_thickness_val = r.door_thickness_in;
    const double groove_height = r.choices.groove_height.value_or(standard().joinery.drawer_bottom_recess);
    const double drawer_spacing = build_choices::drawer_box_spacing(r.choices);
    const double slides = r.choices.slides_thickness.value_or(standard().thickness.slides);
    const double front_spacing = r.choices.drawer_front_spacing;
    // Stays zero when no drawer is asked for, which sends the code below to its warning instead of
    // the drawer builder.
    double _dh = 0.0;
    if (_n_drw >= 1) {
        // The stack fits between the middle panel and the top: a 36 zone less two 1.8 boards
        // leaves 32.4 for boxes and the spaces between them.
        const auto stack = front_sizing::drawer_box_stack(_n_drw, _zone - 2 * cab_thickness, drawer_spacing);
        _dh = stack.height;
        // Each box must stay behind its own front: a box that reaches past
        // its front's edge meets the next front as it is pulled out. Where
        // the stack above would, the boxes take the greatest one height that
        // keeps each behind its front.
        if (_n_drw > 1) {
            const auto fronts = front_sizing::drawer_front_stack(_n_drw, _zone,
                                                                 standard().reveals.drawer_front_top_gap, front_spacing);
            std::vector<std::pair<double, double>> bands;
            for (double z : fronts.zs) bands.emplace_back(z, fronts.height);
            // One height is asked for all boxes, so the first entry speaks for the rest. Both the
            // bands and the limits are measured from the middle panel's underside, as the drawer
            // builder will place them.
            _dh = front_sizing::boxes_behind(stack, cab_thickness, bands, cab_thickness, _zone - cab_thickness,
                                             front_sizing::BoxFit::OneHeight)
                      .front()
                      .height;
        }
    }
    // Two boards and two slides come off the width: 60 - 3.6 - 2.6 = 53.8 with 1.8 boards and 1.3
    // slides.
    const double _dw = cab_width - 2 * cab_thickness - 2 * slides;
    const double _dd_max = std::min(cab_depth - cab_thickness,
                                    structure_depth - standard().joinery.drawer_back_clearance);
    auto [panel_style, edge_profile] = _door_panel_style(r.choices, r.text_ov);
    if (_n_drw < 1 || !(_dh > 0.0) || !(_dw > 0.0)) {
        add_job_warning(util::format(
            "Warning: %s: the drawer zone of %.1fcm leaves no height for %d drawer(s). No drawers built.",
            r.cab_comp->name(), _zone, _n_drw));
    } else {
        const auto [fx0, fx1] = drawer_front_span(cab_width, r.o.door_trim, standard().reveals.door_side_gap);
        double box_width = _dw, box_base = 0.0;
        const auto& stocked = standard().thickness.stocked_cm;
        // Where a blind corner's door takes part of the front, the boxes narrow and their slides
        // sit on spacers, so that a drawer pulled out clears that door. The spacers stand on the
        // middle panel's plane and are as high as the zone.
        if (const auto faces = corner_slide_faces(cab_width, cab_thickness, r.o.door_trim,
                                                  standard().reveals.door_side_gap, slides, stocked)) {
            const double pl = cab_thickness, pr = cab_width - cab_thickness;
            const auto fit = framed_drawers(pl, pr, faces->first, faces->second, slides, stocked);
            box_width = fit.box_width;
            box_base = fit.box_x0 - slides - cab_thickness;
            _build_slide_spacers(r.cab_comp, mid_plane, fit, pl, pr, _zone, cab_thickness,
                                 std::min(_dd_max, structure_depth), "", r.bodies);
        }
        // Heights in this call count from the split, so the bowl's underside is shifted too: 55
        // from the cabinet's floor with a split at 36 becomes 19.
        create_drawers(r.design, mid_plane, cab_width, _zone, cab_depth, cab_thickness, _n_drw, cab_thickness,
                       r.back_thickness, groove_height, drawer_spacing, slides, _dh, box_width, _dd_max, r.bodies,
                       {.create_front_panels = true,
                        .front_panel_spacing = front_spacing,
                        .door_thickness = door_thickness_val,
                        .comp = r.cab_comp,
                        .x_base = box_base,
                        .front_x_start = fx0,
                        .front_panel_width = fx1 - fx0,
                        .panel_style = panel_style,
                        .edge_profile = edge_profile,
                        .max_depth = _dd_max,
                        .bowl_floor = bowl ? std::optional(*bowl - z_split) : std::nullopt});
    }
    detail::apply_finishes(r.choices, r.design, r.bodies);
    // The split is passed as the cabinet's height, so the doors end below the drawers. A leaf
    // count of 0 is passed on as it is and hangs none.
    _add_cabinet_doors(r.design, r.choices, r.sketch_plane, r.cab_comp, cab_width, z_split, cab_depth, cab_thickness,
                       r.unit, r.is_upper, r.bodies,
                       {.force_count = _n_door,
                        .do_top_gola = false,
                        .text_ov = r.text_ov,
                        .trim_left = r.o.door_trim[0],
                        .trim_right = r.o.door_trim[1]});
}

BuildStatus CabinetBuilderMixin::_cooker_interior(InteriorRun& r) {
    // A height written in the cabinet's text is used for the oven; with no text the empty value
    // leaves the choice to the cooker plan.
    const double oven_h = cooker_plan::oven_height(r.have_ov ? r.text_ov.oven_cm : std::nullopt);
    return _build_cooker_plan(r.ui, r.design, r.choices, r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height,
                              r.cab_depth, r.cab_thickness, r.back_thickness, r.structure_depth, r.bodies,
                              oven_h, r.text_ov, r.o.slots, r.o.door_trim);
}

// Hangs one flap over the whole front or two above each other, hinged at the top. With two, a
// fixed panel stands behind the gap between them.
void CabinetBuilderMixin::_liftup_interior(InteriorRun& r) {
    const double cab_width = r.cab_width, cab_height = r.cab_height, cab_depth = r.cab_depth;
    const double cab_thickness = r.cab_thickness, structure_depth = r.structure_depth;
    int _n_lift = 1;
    // Two is the most that is built: a written 5 gives two flaps, and 1 or less gives one.
    if (r.have_ov && written(r.text_ov.liftup_doors)) _n_lift = *r.text_ov.liftup_doors >= 2 ? 2 : 1;
    const double part_half = standard().reveals.part_half;  // half the gap between the flaps
    _build_carcass(r.cab_comp, r.sketch_plane, cab_width, cab_height, cab_depth, cab_thickness, structure_depth,
                   r.bodies, &r.bottom_panel);
    const double _dt = r.door_thickness_in;
    sketch_codes::DoorMaterial _dstyle = r.choices.door_material;
    double _aprof = build_choices::alu_profile_cm(r.choices.alu_profile);
    // A style in the text replaces the one from the choices. The profile width in the text is
    // looked at only together with a style, so a width on its own changes nothing.
    if (r.have_ov && written(r.text_ov.door_style)) {
        _dstyle = *r.text_ov.door_style;
        if (written(r.text_ov.alu_profile_w)) _aprof = *r.text_ov.alu_profile_w;
    }
    auto [_lpstyle, _lpedge] = _door_panel_style(r.choices, r.text_ov);
    // Common to all flaps; each call below works on a copy, so a change for one flap does not
    // reach the next.
    const DoorOptions _lift_kw{.is_double = false,
                               .door_thickness = _dt,
                               .is_upper = r.is_upper,
                               .comp = r.cab_comp,
                               .door_style = _dstyle,
                               .alu_profile_width = _aprof,
                               .panel_style = _lpstyle,
                               .edge_profile = _lpedge,
                               .hinge_mode = HingeMount::Top};
    if (_n_lift == 1) {
        auto kw = _lift_kw;
        kw.name_prefix = "Cabinet_Door_LiftUp";
        create_cabinet_door(r.design, r.sketch_plane, cab_width, cab_height, cab_depth, cab_thickness, r.unit,
                            r.bodies, kw);
    } else {
        const double z_mid = cab_height / 2.0;
        auto in = r.planes->createInput();
        // Centres the panel on the middle: at 72 high with 1.8 boards it runs from 35.1 to 36.9,
        // behind the gap at 36. Both flaps therefore have wood behind their meeting edges.
        in->setByOffset(r.sketch_plane, real(z_mid - cab_thickness / 2.0));
        mid_panel(r.cab_comp, r.planes->add(in), cab_width, cab_thickness, structure_depth, r.bodies);
        auto lower = _lift_kw;
        // The lower flap's top edge is at the parting, where half the gap is already taken off its
        // height. The usual gap under the cabinet's top would widen the parting.
        lower.top_gap_override = 0.0;
        lower.name_prefix = "Cabinet_Door_LiftUp_Lower";
        create_cabinet_door(r.design, r.sketch_plane, cab_width, z_mid - part_half, cab_depth, cab_thickness,
                            r.unit, r.bodies, lower);
        auto upper = _lift_kw;
        // A wall leaf is lengthened downward past the cabinet's underside. That suits the lower
        // flap, but the upper one would then run over the lower, so it is built as a base leaf
        // raised by `z_base`.
        upper.is_upper = false;
        upper.z_base = z_mid + part_half;
        upper.name_prefix = "Cabinet_Door_LiftUp_Upper";
        // With a middle at 36 and a half gap of 0.15 the upper flap starts at 36.15 and is given
        // 35.85, the same as the lower one. Its top gap is left at the default, so it ends below
        // the cabinet's top like a full door.
        create_cabinet_door(r.design, r.sketch_plane, cab_width, cab_height - (z_mid + part_half), cab_depth,
                            cab_thickness, r.unit, r.bodies, upper);
    }
    // Comes after the flaps, so unlike in the shelf and drawer interiors the fronts are among the
    // bodies passed on.
    detail::apply_finishes(r.choices, r.design, r.bodies);
}

// The tail every interior shares: the face frame over the columns a branch
// planned, the sink or hob opening, the LED slots.
void CabinetBuilderMixin::_interior_tail(InteriorRun& r) {
    // Runs for the shelf, plain and drawer interiors, which are the branches that leave a column
    // plan. For the others the plan stays null and no frame is built.
    if (r.ff_style && r.ff_cols.is_array() && !r.ff_cols.empty()) {
        auto [panel_style, edge_profile] = _door_panel_style(r.choices, r.text_ov);
        _build_face_frame(r.design, r.choices, r.cab_comp, r.sketch_plane, r.cab_width, r.cab_height, r.cab_depth,
                          r.cab_thickness, r.unit, r.bodies, *r.ff_style, r.ff_cols, {}, r.door_thickness_in,
                          panel_style, edge_profile, r.o.door_trim, r.o.frame_trim);
    }
    // The opening is cut into the finished top, found by name. Its size and name come from the
    // cabinet's text, and its place from the options.
    if (const auto ask = top_opening_ask(r.text_ov)) {
        auto top = detail::find_body(r.bodies, "Cabinet_Top");
        _cut_top_opening(r.cab_comp, r.sketch_plane, top, r.cab_width, r.structure_depth, r.cab_height,
                         r.cab_thickness, ask->open_w, ask->open_d, ask->name, r.o.top_opening_at);
    }
    const auto& lp = r.o.lighting_params;
    // Grooves need an object with a true "enabled" entry; a missing entry reads as null and counts
    // as off.
    if (truthy(lp) && lp.is_object() && truthy(lp.value("enabled", util::Json()))) {
        auto l = detail::find_body(r.bodies, "Cabinet_Left_Side");
        auto rt = detail::find_body(r.bodies, "Cabinet_Right_Side");
        auto t = detail::find_body(r.bodies, "Cabinet_Top");
        // The side height matches the one used by the carcass, so the side grooves run from the
        // base up to the top. The three sizes are read without defaults: a missing key throws and
        // ends the build in the entry point's handler.
        create_lighting_slots(r.design, r.sketch_plane, r.cab_comp, l, rt, t, r.carcass(),
                              r.cab_height - 2 * r.cab_thickness,
                              lp.at("slot_width").get<double>(), lp.at("slot_depth").get<double>(),
                              lp.at("slot_distance").get<double>());
    }
}

}  // namespace morvel::builders
