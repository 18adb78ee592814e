/*
 * Builds a cabinet with an oven niche and, under it, a drawer or a fixed front, all lengths in
 * centimetres. The layout is worked out before any geometry, so a refused one returns with nothing
 * built. The carcass panels come next, then the front plan, which takes that layout and the door
 * trims and gives the dividers, fillers and oven face. The layout's mode picks what goes below the
 * niche. Bodies collect in the caller's list, which gets its finishes in one pass at the end, and
 * the oven's place can be handed back as a JSON record.
 */
#include "morvel/builders/stove.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/dressing.h"
#include "morvel/pure/plans/cooker_plan.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/construction/front_sizing.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

namespace {


using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;


}  // namespace

// Writes only the fields that are set, so a reader can tell an unknown value from a real 0. The
// face follows the same rule one level down: a slot without a face has no "face" key, while a face
// with no values set gives an empty object.
util::Json slot_record(const appliances::ApplianceSlot& s) {
    util::Json j = util::Json::object();
    auto put = [&](const char* k, const std::optional<double>& v) {
        if (v) j[k] = *v;
    };
    if (s.kind) j["kind"] = *s.kind;
    put("x0", s.x0);
    put("y0", s.y0);
    put("z0", s.z0);
    put("w", s.w);
    put("h", s.h);
    put("d", s.d);
    if (s.face) {
        util::Json f = util::Json::object();
        if (s.face->x0) f["x0"] = *s.face->x0;
        if (s.face->z0) f["z0"] = *s.face->z0;
        if (s.face->w) f["w"] = *s.face->w;
        if (s.face->h) f["h"] = *s.face->h;
        if (s.face->t) f["t"] = *s.face->t;
        j["face"] = f;
    }
    return j;
}

// `bodies` is added to, not replaced, and `slots` may be null when no record is wanted.
// `door_trim` holds the left trim, then the right one. `back_thickness` goes only to the drawer
// builder: the back panels here fill the depth from `structure_depth` to `cab_depth`, so depths of
// 57.2 and 58 give a back 0.8 thick.
BuildStatus CookerPlanBuilderMixin::_build_cooker_plan(const Ptr<host::core::UserInterface>& ui,
                                                       const Ptr<Design>& design, const BuildChoices& choices,
                                                       const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                       double cab_width, double cab_height, double cab_depth,
                                                       double cab_thickness, double back_thickness,
                                                       double structure_depth, Bodies& bodies, double oven_h, const TextOv& text_ov,
                                                       util::Json* slots, std::array<double, 2> door_trim) {
    const double W = cab_width, H = cab_height, D = cab_depth, t = cab_thickness, sd = structure_depth;
    auto& lg = log::get_logger();
    Ptr<BRepBody> bottom;
    try {
        const auto settings = cooker_plan::read_settings(standard().cooker_plan);
        const auto lay = cooker_plan::layout(H, t, oven_h, settings, sd, W);
        lg.info("Stove-oven diagnostic: %s", cooker_plan::describe(lay));
        if (!lay.ok) {
            const std::string why = lay.mend.empty() ? lay.why : lay.why + ": " + lay.mend;
            refusal_box(ui, "Stove + oven cabinet: " + why);
            return {false, why};
        }
        // Thrown inside the try, so a missing component or plane ends in the same message box and
        // failed status as a host error.
        if (!cab_comp || !sketch_plane) throw std::invalid_argument("no component or sketch plane given");
        const double z_top = lay.niche_top, z_bot = lay.niche_bottom, z_shelf = lay.shelf_z, setback = lay.setback;
        auto plane_at = [&](double z) { return _plane_z(cab_comp, sketch_plane, z); };
        // Gives null for a panel thinner than 0.05 in any direction, and also when x1 or y1 lies
        // below its start. Callers that keep the result must therefore allow for null. Only `dist`
        // is taken by size alone, since its sign is a direction.
        auto panel = [&](const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                         const std::string& name) -> Ptr<BRepBody> {
            if (x1 - x0 < 0.05 || y1 - y0 < 0.05 || std::abs(dist) < 0.05) return nullptr;
            auto b = _rect_body(cab_comp, plane, name + "_Profile", {x0, y0, x1, y1}, dist, name);
            if (b) bodies.push_back(b);
            return b;
        };
        auto base = panel(sketch_plane, 0, 0, W, sd, t, "Cabinet_Base");
        bottom = base;
        // The sides stand on the base and carry the top, hence the height less two thicknesses:
        // with H 90 and t 1.8 they run from 1.8 to 88.2, where the top panel starts.
        auto side_plane = plane_at(t);
        auto left = panel(side_plane, 0, 0, t, sd, H - 2 * t, "Cabinet_Left_Side");
        auto right = panel(side_plane, W - t, 0, W, sd, H - 2 * t, "Cabinet_Right_Side");
        // The back comes in two pieces, below and above the niche, which leaves the niche open at
        // the rear.
        panel(sketch_plane, 0, sd, W, D, z_bot, "Cabinet_Back");
        panel(plane_at(z_top), 0, sd, W, D, H - z_top, "Cabinet_Back_Strip");
        auto shelf = panel(plane_at(z_shelf), t, 0, W - t, sd - setback, t, "Cabinet_Oven_Shelf");
        panel(plane_at(H - t), 0, 0, W, sd, t, "Cabinet_Top");
        // The cut is as deep as the base is thick and names the base as its only participant, so
        // no other body is touched. A failure here is logged and the cabinet is built without the
        // slot.
        if (base && lay.vent) {
            try {
                const auto& v = *lay.vent;
                auto sk = cab_comp->sketches()->add(sketch_plane);
                sk->name("Vent_Opening_Profile");
                sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(v[0], v[1], 0),
                                                                        Point3D::create(v[2], v[3], 0));
                auto ex = cab_comp->features()->extrudeFeatures();
                auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                in->setDistanceExtent(false, ValueInput::createByReal(t));
                in->participantBodies({base});
                ex->add(in);
            } catch (const std::exception&) {
                lg.exception("Stove-oven: base vent slot failed");
            }
        }
        const double door_t = choices.door_thickness;
        const double sg = standard().reveals.door_side_gap;
        const double tg = standard().reveals.door_top_gap;
        // A front plan that is not ok does not stop the build: its warnings are logged, and the
        // slot record below falls back to the clear width between the sides.
        const auto fp = cooker_plan::front_plan(&lay, W, settings, sg, tg, door_t, door_trim);
        lg.info("Stove-oven diagnostic: %s", cooker_plan::describe_front(fp));
        for (const auto& w : fp.warnings) lg.warning("Stove-oven: %s", w);
        // The fronts' span, as the plan's: in by the trims where a
        // perpendicular run's fronts or a cover stand before an end.
        const double fx_lo = door_trim[0] + sg, fx_hi = W - door_trim[1] - sg;
        // The 0.05 keeps rounding from raising the note: for a set fascia of 59.5, one of 59.47
        // passes silently and one of 57 is reported.
        if (fp.ok && (door_trim[0] > 0.0 || door_trim[1] > 0.0) && fp.face.w < settings.fascia_w - 0.05)
            add_job_warning(util::format(
                "Note: %s: its fronts stand %s cm in from its %s, clear of the fronts beside it: the oven's fascia "
                "is built %s cm wide, not %s (draw a filler, SP, between them for an oven of the full width)",
                cab_comp->name(), util::fixed(std::max(door_trim[0], door_trim[1]), 1),
                door_trim[0] > 0.0 && door_trim[1] > 0.0 ? "ends" : door_trim[0] > 0.0 ? "left end" : "right end",
                util::fixed(fp.face.w, 1), util::fixed(settings.fascia_w, 1)));
        for (const auto& d : fp.dividers)
            panel(plane_at(z_bot), d.x0, 0, d.x1, sd - setback, z_top - z_bot, "Cabinet_Oven_Divider_" + d.name);
        // Fronts lie at negative y, from -door_t to 0, ahead of the carcass, whose front edge is y
        // 0.
        for (const auto& f : fp.fillers)
            panel(plane_at(f.z0), f.x0, -door_t, f.x1, 0.0, f.z1 - f.z0, "Cabinet_Oven_Front_Panel_" + f.name);
        // Without a usable front plan the slot spans the inside of the carcass, for W 60 and t 1.8
        // x0 1.8 and w 56.4, and carries no face.
        if (slots) {
            appliances::ApplianceSlot s;
            s.kind = "oven";
            s.x0 = fp.ok ? fp.niche_x0 : t;
            s.y0 = 0.0;
            s.z0 = z_bot;
            s.w = fp.ok ? fp.niche_w : W - 2 * t;
            s.h = oven_h;
            s.d = sd - setback;
            if (fp.ok) s.face = appliances::SlotFace{fp.face.x0, fp.face.z0, fp.face.w, fp.face.h, fp.face.t};
            // Anything but an array, a fresh null value included, is replaced by an empty one; an
            // existing array keeps its earlier slots.
            if (!slots->is_array()) *slots = util::Json::array();
            slots->push_back(slot_record(s));
        }
        const auto [panel_style, edge_profile] = _door_panel_style(choices, text_ov);
        const double gola_h = standard().gola.height;
        // A gola setting in the cabinet's texts wins over the dialog's choice, whether it turns
        // the profile on or off.
        const bool gola = text_ov.gola.value_or(choices.gola);
        if (lay.mode == cooker_plan::BelowOven::Drawer) {
            const double groove = choices.groove_height.value_or(standard().joinery.drawer_bottom_recess);
            const double spacing = build_choices::drawer_box_spacing(choices);
            const double slides =
                choices.slides_thickness.value_or(standard().thickness.slides);
            const double front_spacing = choices.drawer_front_spacing;
            const double zone = z_bot;
            // One box between the carcass bottom and the oven shelf.
            const double dh = front_sizing::drawer_box_stack(1, zone - 2 * t, spacing).height;
            // Clear width less a slide on each side: W 60, t 1.8 and slides of 1.3 give 53.8. A
            // corner fit below replaces this value.
            double dw = W - 2 * t - 2 * slides;
            const double dd = std::max(10.0, sd - setback - 1.0);
            // The gola profile needs at least 4 cm left between its height and the shelf's
            // underside; with less, the drawer gets an ordinary front panel.
            const bool use_gola = gola && (z_shelf - gola_h >= 4.0);
            // Where its fronts stop short of an end (a face frame or fronts
            // of the run across the corner stand before it), the box keeps out
            // of that band as they do, its slide on a spacer.
            double box_base = 0.0;
            const auto& stocked = standard().thickness.stocked_cm;
            const auto faces = corner_slide_faces(W, t, door_trim, sg, slides, stocked);
            std::optional<FramedDrawers> fit;
            if (faces) {
                fit = framed_drawers(t, W - t, faces->first, faces->second, slides, stocked);
                dw = fit->box_width;
                // The shift from the box's usual start at t + slides: a fitted box at x 6.9, with
                // t 1.8 and slides 1.3, gives 3.8.
                box_base = fit->box_x0 - slides - t;
            }
            // A box at or under either limit is left out together with its spacers and its front.
            if (dh > 2.0 && dw > 5.0) {
                if (fit) _build_slide_spacers(cab_comp, sketch_plane, *fit, t, W - t, zone, t, dd, "", bodies);
                create_drawers(design, sketch_plane, W, zone, D, t, 1, t, back_thickness, groove, spacing, slides, dh,
                               dw, dd, bodies,
                               {.custom_drawer_depth = dd,
                                .create_front_panels = !use_gola,
                                .front_panel_spacing = front_spacing,
                                .door_thickness = door_t,
                                .comp = cab_comp,
                                .x_base = box_base,
                                .front_x_start = fx_lo,
                                .front_panel_width = fx_hi - fx_lo,
                                .panel_style = panel_style,
                                .edge_profile = edge_profile});
                // These fronts stand in for the ones `create_drawers` was told to leave out, so
                // exactly one of the two calls makes them. The sides are checked because `panel`
                // may have given null.
                if (use_gola) {
                    Bodies sides;
                    if (left) sides.push_back(left);
                    if (right) sides.push_back(right);
                    build_drawer_gola_fronts(design, sketch_plane, cab_comp, W, zone, t, 1, door_t, sides, bodies,
                                             {.front_x_start = fx_lo, .front_x_end = fx_hi, .top_body = shelf});
                }
            }
            lg.info("Stove-oven: drawer below the oven zone %.1f clear (gola=%s)", lay.drawer_clear, use_gola);
        } else {
            // The front stops one top gap short of the niche bottom, 11.7 for a bottom at 12 and a
            // gap of 0.3, and is never lower than 1 cm.
            panel(sketch_plane, fx_lo, -door_t, fx_hi, 0.0, std::max(z_bot - tg, 1.0), "Cabinet_Oven_Front_Panel");
            const double drawer_min = settings.drawer_min;
            lg.info("Stove-oven: fixed front below the oven (zone %.1f clear < %.1f)", lay.drawer_clear, drawer_min);
            // The suggested oven zone is the present one less what the drawer lacks: 60 with 8
            // clear and a minimum of 10 gives 58, shown as 580 mm. It is rounded down because
            // rounding up could name a zone that leaves too little.
            add_job_warning(util::format(
                "Note: %s: the oven niche of %s mm leaves %.1f cm under it, less than a drawer's %.1f cm: a fixed "
                "front is built there (an oven zone of %s mm or less leaves room for a drawer)",
                cab_comp->name(), util::fixed(oven_h * 10.0, 0), lay.drawer_clear, drawer_min,
                util::fixed(std::floor((oven_h - (drawer_min - lay.drawer_clear)) * 10.0), 0)));
        }
    } catch (const std::exception& e) {
        // Nothing is rolled back: panels made before the failure stay in the component and in
        // `bodies`, without the finishes applied below.
        message_box(ui, std::string("Stove + oven cabinet creation failed: ") + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
    detail::apply_finishes(choices, design, bodies);
    // `bottom_panel` is null when the base was too thin to build.
    return {.bottom_panel = bottom};
}

}  // namespace morvel::builders
