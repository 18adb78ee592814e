/*
 * Builds a tall cabinet with a drawer zone at the bottom, then an oven niche, a microwave niche
 * and a closed top compartment. The heights are first worked out as one chain of z values, and a
 * layout without room at the top is refused before anything is made. TowerSteps then carries the
 * sizes of that build and turns them into panels and cuts; it needs both sides built before a slot
 * or grip channel is cut. Bodies and appliance slots go into the caller's lists along the way, and
 * a standard exception ends as a failed BuildStatus.
 */
#include "morvel/builders/tower.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/dressing.h"
#include "morvel/builders/features.h"
#include "morvel/finishes/materials.h"
#include "morvel/pure/construction/front_sizing.h"
#include "morvel/pure/construction/gola.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

namespace {


using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;

constexpr const char* FAILED = "Oven & Microwave cabinet creation failed:\n";



// Bands hold (z, height) but are printed as (bottom, top): a band of 17 and 14.5 reads "(17.00,
// 31.50)".
std::string pairs_text(const std::vector<gola::Band>& bands) {
    std::string s = "[";
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i) s += ", ";
        s += "(" + util::fixed(bands[i].first, 2) + ", " + util::fixed(bands[i].first + bands[i].second, 2) + ")";
    }
    return s + "]";
}
std::string list_text(const std::vector<double>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + util::fixed(v[i], 2);
    return s + "]";
}

// The panels, slots and channels of one tower build, over that build's values.
struct TowerSteps {
    BuilderBase& b;
    Ptr<Component> comp;
    Ptr<Base> sketch_plane;
    Bodies& bodies;
    // Filled by position in the aggregate initialiser, so reordering or inserting a size here
    // shifts the values without a type error.
    double W, H, D, t, bt, sd, slot_depth, gola_h, gola_d;
    // Empty until the side panels exist. cut_slot and cut_gola_channel pass over an empty side
    // without an error, so cutting too early would just leave it uncut.
    Ptr<BRepBody> left_side, right_side;

    Ptr<ConstructionPlane> plane_at(double z) { return b._plane_z(comp, sketch_plane, z); }

    Ptr<BRepBody> panel(const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                        const std::string& name) {
        auto body = b._rect_body(comp, plane, name + "_Profile", {x0, y0, x1, y1}, dist, name);
        if (body) bodies.push_back(body);
        return body;
    }

    // Cuts a box upwards from z_start into one body and records the same box on it as a dado. An
    // empty target or a height of zero or less does nothing, so a slot clamped away to nothing is
    // no error.
    void cut_slot(double z_start, double x0, double x1, double y0, double y1, double zh, const Ptr<BRepBody>& target,
                  const std::string& name) {
        if (!target || zh <= 0) return;
        auto sk = comp->sketches()->add(plane_at(z_start));
        sk->name(name + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(zh));
        // The back already fills the slot's space when this runs; without the limit to the target
        // the cut could take the back's edge as well.
        in->participantBodies({target});
        ex->add(in);
        features::record(target, {features::pocket(features::Kind::Dado, {x0, y0, z_start, x1, y1, z_start + zh})});
    }

    // A back of full thickness bt from y_front, its edges in dado slots of
    // both sides over the sides' height range.
    void back_with_dado(double z_start, double z_end, double y_front, const std::string& name) {
        const double zh = z_end - z_start;
        if (zh <= 0) return;
        const double y_back = std::min(y_front + bt, D);
        if (y_back - y_front <= 0) throw std::runtime_error(name + " has no depth");
        if (y_front >= sd - 1e-9) {
            // Behind the sides' rear edges there is nothing to house it in:
            // a plain back over the full width, as the lower back is.
            panel(plane_at(z_start), 0, y_front, W, y_back, zh, name);
            return;
        }
        // The back reaches slot_depth into both sides. With W 60, t 1.8 and slot_depth 0.8 it runs
        // from x 1.0 to 59.0, and the slots take 1.0 to 1.8 on the left and 58.2 to 59.0 on the
        // right.
        panel(plane_at(z_start), t - slot_depth, y_front, (W - t) + slot_depth, y_back, zh, name);
        // The sides stand from t to H - t, so the slots are clamped to that while the back keeps
        // its full height. For a back from 133.4 to 220, with H 220 and t 1.8, they end at 218.2
        // and are 84.8 high.
        const double slot_z0 = std::max(z_start, t);
        const double slot_zh = std::min(z_end, H - t) - slot_z0;
        cut_slot(slot_z0, t - slot_depth, t, y_front, y_back, slot_zh, left_side, name + "_Left_Slot");
        cut_slot(slot_z0, W - t, (W - t) + slot_depth, y_front, y_back, slot_zh, right_side, name + "_Right_Slot");
    }

    // The grip channel notched into the front edge of both sides; each side
    // records the notch within its own x range.
    void cut_gola_channel(double z_bottom, const std::string& name) {
        Bodies sides;
        if (left_side) sides.push_back(left_side);
        if (right_side) sides.push_back(right_side);
        if (sides.empty()) return;
        auto sk = comp->sketches()->add(comp->yZConstructionPlane());
        sk->name(name + "_Profile");
        // The sketch's axes need not follow model y and z, so both corners are converted from
        // model space.
        auto p0 = sk->modelToSketchSpace(Point3D::create(0.0, 0.0, z_bottom));
        auto p1 = sk->modelToSketchSpace(Point3D::create(0.0, gola_d, z_bottom + gola_h));
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(p0->x(), p0->y(), 0.0),
                                                                Point3D::create(p1->x(), p1->y(), 0.0));
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        // With the flag false, W is the reach on either side of the plane, x -W to W, so one cut
        // passes through both sides whichever way the normal points. The participant list keeps it
        // out of everything between them.
        in->setSymmetricExtent(ValueInput::createByReal(W), false);
        in->participantBodies(sides);
        ex->add(in);
        if (left_side)
            features::record(left_side,
                             {features::pocket(features::Kind::Gola, {0.0, 0.0, z_bottom, t, gola_d, z_bottom + gola_h})});
        if (right_side)
            features::record(right_side,
                             {features::pocket(features::Kind::Gola, {W - t, 0.0, z_bottom, W, gola_d, z_bottom + gola_h})});
    }
};

}  // namespace

BuildStatus TowerBuilderMixin::_build_appliance_tower(const Ptr<host::core::UserInterface>& ui,
                                                      const Ptr<Design>& design, const BuildChoices& choices,
                                                      const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                      double cab_width, double cab_height, double cab_depth,
                                                      double cab_thickness, double back_thickness,
                                                      double structure_depth, units::Unit unit,
                                                      Bodies& bodies, const TowerOptions& options) {
    (void)structure_depth;
    auto* slots = options.slots;
    const std::size_t slots_before = slots ? slots->size() : 0;
    // Turns true once the three inner floors are in. A failure before that takes this tower's
    // slots back out of the list; a later one, in the drawers or the door, leaves them, as the
    // niches then exist.
    bool floors_made = false;
    try {
        const double W = cab_width, H = cab_height, D = cab_depth, t = cab_thickness, bt = back_thickness;
        const int drawer_count = choices.tower_drawer_count;
        const double dz = choices.tower_drawer_zone_height;
        const double oh_in = choices.tower_oven_height;
        const double mh_in = choices.tower_microwave_height;
        const double door_thickness = choices.door_thickness;
        const double slides_thickness =
            choices.slides_thickness.value_or(standard().thickness.slides);
        const double drawer_spacing = build_choices::drawer_box_spacing(choices);
        const double groove_height =
            choices.groove_height.value_or(standard().joinery.drawer_bottom_recess);
        const double front_spacing = choices.drawer_front_spacing;
        const double vent_in = choices.tower_vent_channel;
        const bool gola_box = choices.tower_gola;
        // A height override of 0 counts as not given and falls back to the dialog, whereas
        // gola_override wins even when it is false.
        const double oh = options.oven_h_override && *options.oven_h_override != 0 ? *options.oven_h_override : oh_in;
        const double mh = options.mw_h_override && *options.mw_h_override != 0 ? *options.mw_h_override : mh_in;
        const bool has_gola = options.gola_override ? *options.gola_override : gola_box;

        // The channel is held between 0 and D - 20. With D 58 and bt 0.6, a vent of 5 gives fd 53,
        // a vent of 45 is cut to 38 and gives fd 20, and with no vent the back's thickness
        // decides: fd 57.4.
        const double vent = std::max(0.0, std::min(vent_in, D - 20.0));
        // The elements in front of the channel stop where the upper back,
        // kept at its full thickness, has its front face.
        const double fd = std::min(D - vent, D - bt);
        // Depth of the base, the sides and the oven floor, which stop where the lower back begins.
        // It is derived from D and bt here; the structure_depth argument is not used.
        const double sd = D - bt;
        const double slot_depth = standard().joinery.dado_slot_depth;
        const double TOP_GAP = standard().reveals.drawer_front_top_gap;
        // The drawer fronts keep the doors' side reveal from their neighbours.
        const double SIDE_GAP = standard().reveals.door_side_gap;
        const double GOLA_H = standard().gola.height;
        const double GOLA_D = standard().gola.depth;

        // The chain runs upwards with a floor of thickness t between zones, so a change to one
        // height moves everything above it. For t 1.8, dz 30, oh 60, mh 38 and H 220 the oven
        // stands at 33.6, the microwave at 95.4 and the top compartment starts at 135.2, with 83.0
        // left under the top panel.
        const double z_drawer_bottom = t;
        const double z_oven_floor = z_drawer_bottom + dz;
        const double z_oven_bottom = z_oven_floor + t;
        const double z_mw_floor = z_oven_bottom + oh;
        const double z_mw_bottom = z_mw_floor + t;
        const double z_top_floor = z_mw_bottom + mh;
        const double z_top_bottom = z_top_floor + t;
        const double z_top_interior_top = H - t;
        const double top_zone_h = z_top_interior_top - z_top_bottom;
        const double side_height = H - 2 * t;

        // Checked before slots or bodies are touched, so a refusal has nothing to undo. With t 1.8
        // and zones of 30, 60 and 38, an H of 140 leaves 3.0 and is turned down.
        if (top_zone_h < 5.0) {
            refusal_box(ui, "Oven & Microwave Cabinet: the zone heights leave no room for the top cabinet (remaining height = " +
                         util::fixed(top_zone_h, 1) +
                         " cm).\n\nIncrease the total Height or reduce the Drawer/Oven/Microwave heights.");
            return {false, "no room for the top cabinet (" + util::fixed(top_zone_h, 1) + " cm)"};
        }
        // Negating the whole condition also rejects a NaN size, because a greater-than test with
        // NaN is false.
        if (!(t > 0 && bt > 0 && W > 2 * t && D > bt && fd > 0))
            throw std::invalid_argument("the tower's sizes cannot be built (W " + util::fixed(W, 2) + ", D " +
                                        util::fixed(D, 2) + ", t " + util::fixed(t, 2) + ", back " +
                                        util::fixed(bt, 2) + ")");
        // A slot is the clear niche: W - 2t wide (56.4 for 60 and 1.8), fd deep, standing on its
        // floor's upper face. The microwave starts as a copy of the oven's slot, so a change to
        // the shared fields reaches both.
        if (slots) {
            appliances::ApplianceSlot oven;
            oven.kind = "oven";
            oven.x0 = t;
            oven.y0 = 0.0;
            oven.z0 = z_oven_bottom;
            oven.w = W - 2.0 * t;
            oven.h = oh;
            oven.d = fd;
            auto mw = oven;
            mw.kind = "microwave";
            mw.z0 = z_mw_bottom;
            mw.h = mh;
            slots->push_back(oven);
            slots->push_back(mw);
        }

        if (!cab_comp || !sketch_plane) throw std::invalid_argument("no component or sketch plane given");
        TowerSteps s{*this, cab_comp, sketch_plane, bodies, W, H, D, t, bt, sd, slot_depth, GOLA_H, GOLA_D, {}, {}};
        s.panel(sketch_plane, 0, 0, W, sd, t, "Tower_Base");
        auto side_plane = s.plane_at(t);
        s.left_side = s.panel(side_plane, 0, 0, t, sd, side_height, "Tower_Left_Side");
        s.right_side = s.panel(side_plane, W - t, 0, W, sd, side_height, "Tower_Right_Side");
        // The top and the two upper floors end at fd, in front of the channel, while the oven
        // floor runs back to sd and meets the lower back.
        s.panel(s.plane_at(H - t), 0, 0, W, fd, t, "Tower_Top");
        s.panel(s.plane_at(z_oven_floor), t, 0, W - t, sd, t, "Tower_Oven_Floor");
        s.panel(s.plane_at(z_mw_floor), t, 0, W - t, fd, t, "Tower_Microwave_Floor");
        s.panel(s.plane_at(z_top_floor), t, 0, W - t, fd, t, "Tower_Top_Cabinet_Floor");
        floors_made = true;
        // This back ends at the oven floor's upper face and the upper one starts at the top
        // compartment's floor, so both niches stay open at the rear.
        s.panel(sketch_plane, 0, sd, W, D, z_oven_floor + t, "Tower_Back_Lower");
        s.back_with_dado(z_top_floor, H, fd, "Tower_Back_Upper");

        // The boxes fill the drawer zone between the base and the oven floor.
        const front_sizing::BoxStack stack =
            drawer_count >= 1 ? front_sizing::drawer_box_stack(drawer_count, dz, drawer_spacing)
                              : front_sizing::BoxStack{};
        const double stack_height = stack.height;
        // The clear width less a slide at both ends: 60 - 3.6 - 2 * 1.27 = 53.86. If this or the
        // stack height is not positive, drawers and fronts are left out and the build goes on.
        double drawer_width = W - 2 * t - 2 * slides_thickness;
        const double drawer_depth = D - t;
        if (drawer_count >= 1 && stack_height > 0 && drawer_width > 0) {
            // The fronts are laid out over the height up to the oven floor's underside, base edge
            // included: 31.8 for dz 30 and t 1.8, against the 30 the boxes share.
            const double block_h = z_oven_floor;
            // The fronts first, gola or plain, then boxes that stand behind them.
            std::vector<std::pair<double, double>> bands;
            gola::FrontLayout lay;
            if (has_gola) {
                lay = gola::tower_front_layout(block_h, drawer_count, GOLA_H, standard().gola.front_visible);
                // Without a usable front height bands stays empty; the boxes then keep the stack's
                // height and no front or channel is made.
                if (lay.f_h > 0) bands = lay.bands;
            } else {
                const auto fronts = front_sizing::drawer_front_stack(drawer_count, block_h, TOP_GAP, front_spacing);
                if (fronts.height > 0)
                    for (double z : fronts.zs) bands.emplace_back(z, fronts.height);
            }
            // The boxes keep one height, the tallest that stands behind
            // every front.
            const double drawer_height =
                bands.empty() ? stack_height
                              : front_sizing::boxes_behind(stack, t, bands, t, z_oven_floor,
                                                           front_sizing::BoxFit::OneHeight)
                                    .front()
                                    .height;
            // Fronts stopped short at an inside corner: the boxes keep out of
            // the other run's band too, their slides on spacers.
            const auto& trim = options.drawer_front_trim;
            double box_base = 0.0;
            const auto& stocked = standard().thickness.stocked_cm;
            if (const auto faces = corner_slide_faces(W, t, trim, SIDE_GAP, slides_thickness, stocked)) {
                const FramedDrawers fit = framed_drawers(t, W - t, faces->first, faces->second, slides_thickness, stocked);
                drawer_width = fit.box_width;
                // x_base is a shift from the usual box position, t + slides_thickness, so that
                // amount is taken off. With t 1.8 and slides of 1.27, a box_x0 of 3.07 gives 0 and
                // one of 5.07 gives 2.0.
                box_base = fit.box_x0 - slides_thickness - t;
                _build_slide_spacers(cab_comp, sketch_plane, fit, t, W - t, z_oven_floor + t, t, drawer_depth, "Tower_",
                                     bodies);
            }
            create_drawers(design, sketch_plane, W, H, D, t, drawer_count, t, bt, groove_height, drawer_spacing,
                           slides_thickness, drawer_height, drawer_width, drawer_depth, bodies,
                           {.custom_drawer_depth = drawer_depth,
                            .create_front_panels = false,
                            .door_thickness = door_thickness,
                            .comp = cab_comp,
                            .x_base = box_base,
                            .front_bands = bands});
            auto front_name = [](int i) { return "Tower_Drawer_" + std::to_string(i + 1) + "_Front_Panel"; };
            if (has_gola && !bands.empty())
                log::get_logger().info(
                    "Gola diagnostic: tower front bands block=%.2f gola_h=%.2f visible=%.2f bands=%s channels=%s",
                    block_h, GOLA_H, standard().gola.front_visible, pairs_text(lay.bands), list_text(lay.chans));
            for (int i = 0; i < std::ssize(bands); ++i) {
                const auto [draw_z, draw_h] = bands.at(static_cast<std::size_t>(i));
                // A front stands before the carcass, from y -door_thickness to 0. With a side gap
                // of 0.3 and a left trim of 1.8 it spans x 2.1 to 59.7 on a tower 60 wide.
                s.panel(s.plane_at(draw_z), trim[0] + SIDE_GAP, -door_thickness, W - trim[1] - SIDE_GAP, 0, draw_h,
                        front_name(i));
                // The last drawer gets no channel, so three drawers have two. at() turns a layout
                // with too few channels into a reported failure.
                if (has_gola && i < drawer_count - 1)
                    s.cut_gola_channel(lay.chans.at(static_cast<std::size_t>(i)),
                                       "Tower_Drawer_" + std::to_string(i + 1) + "_Gola");
            }
        }
        s.panel(s.plane_at(z_top_bottom + 0.5 * top_zone_h), t, 0, W - t, fd, t, "Tower_Top_Shelf");
        // Adding t lets the door reach over the top panel's edge: 83.0 + 1.8 = 84.8 from z 135.2
        // ends at H 220.
        const double door_h = top_zone_h + t;
        // The top door stands above the base units beside it; a tall unit of
        // the other run at an inside corner whose fronts reach up beside it
        // stops it short as it stops the drawer fronts.
        std::array<double, 2> door_trim{0.0, 0.0};
        // Each end is judged by itself. With z_top_bottom 135.2, a neighbour reaching up to 210
        // passes its trim on to the door, while one reaching 72 leaves the door untrimmed there
        // although the drawer fronts give way.
        for (int e = 0; e < 2; ++e)
            if (options.drawer_front_reach.at(static_cast<std::size_t>(e)) > z_top_bottom + 1.0)
                door_trim.at(static_cast<std::size_t>(e)) = options.drawer_front_trim.at(static_cast<std::size_t>(e));
        if (door_trim[0] > 0.0 || door_trim[1] > 0.0)
            log::get_logger().info("Build: the top door of the tower stops %.1f cm short of its left end and %.1f cm "
                                   "short of its right end, clear of the other run's fronts at the inside corner",
                                   door_trim[0], door_trim[1]);
        // The door builder works from the floor plane; its base is raised by z_base.
        create_cabinet_door(design, sketch_plane, W - door_trim[0] - door_trim[1], door_h, D, t, unit, bodies,
                            {.is_double = false,
                             .door_thickness = door_thickness,
                             .is_upper = false,
                             .comp = cab_comp,
                             .x_base = door_trim[0],
                             .single_hinge_left = options.top_door_hinge_left,
                             .z_base = z_top_bottom});
        // The logger never throws: a line it cannot write changes nothing.
        log::get_logger().info(
            "Tower diagnostic: top door z[%.1f, ~%.1f] tower_top=%.1f (zone %.1f + top panel %.1f, standard top "
            "reveal)",
            z_top_bottom, z_top_bottom + door_h - 0.45, cab_height, top_zone_h, t);
        // Runs last, when the list already holds the panels, the drawers and the door.
        detail::apply_finishes(choices, design, bodies);
        return {};
    } catch (const std::exception& e) {
        // Slots of a tower whose floors were never made would be ghost ovens.
        if (slots && !floors_made && slots->size() > slots_before)
            slots->erase(slots->begin() + static_cast<std::ptrdiff_t>(slots_before), slots->end());
        // The box shows the message with the trace, the status the message alone. Bodies made
        // before the failure stay in the list.
        message_box(ui, std::string(FAILED) + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
}

}  // namespace morvel::builders
