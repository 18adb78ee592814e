/*
 * Builds a fridge surround panel by panel: up to two full-depth legs, a five-panel box at the top,
 * then a door over the box. The requested box height is clamped first, and the sizes that follow
 * from it are checked before any geometry exists. Panels and door go into the caller's `bodies`,
 * to which the finishes are applied last. A refusal or an exception shows a message and returns a
 * status with the reason.
 */
#include "morvel/builders/fridge.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::builders {

BuildStatus FridgeBuilderMixin::_build_fridge_cabinet(const Ptr<host::core::UserInterface>& ui,
                                                      const Ptr<Design>& design, const BuildChoices& choices,
                                                      const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                      double cab_width, double cab_height, double cab_depth,
                                                      double cab_thickness, double top_box_height,
                                                      double door_thickness, units::Unit unit,
                                                      Bodies& bodies, std::optional<double> back_thickness,
                                                      bool build_left, bool build_right) {
    static constexpr const char* PREFIX = "Fridge cabinet creation failed: ";
    const double W = cab_width, H = cab_height, D = cab_depth, t = cab_thickness;
    constexpr double leg_t = 5.0;
    // A missing, zero or negative back thickness falls back to the panel thickness.
    const double bt = back_thickness && *back_thickness > 0 ? *back_thickness : t;
    const double sd = D - bt;
    // With H 200 and t 1.6, a request of 190 becomes 180 and one of 3 becomes 6.6.
    const double tb = std::max(std::min(top_box_height, H - 20.0), t + 5.0);
    const double z_box_floor = H - tb;
    // A dropped leg gives its 5 cm to the box: at W 60 the box is 50 wide with both legs, 55 with
    // one and 60 with none.
    const double box_x0 = build_left ? leg_t : 0.0;
    const double box_x1 = build_right ? W - leg_t : W;
    const double Wb = box_x1 - box_x0;
    // Refused before anything is built: a box with no room between its sides.
    if (!(t > 0 && Wb > 2 * t && sd > 0 && z_box_floor >= 0)) {
        const std::string why = "the top box (" + util::fixed(Wb, 2) + " wide between the legs, " +
                                util::fixed(tb, 2) + " tall, " + util::fixed(sd, 2) +
                                " deep) has no room for its two sides of " + util::fixed(t, 2);
        refusal_box(ui, PREFIX + why);
        return {false, why};
    }
    try {
        if (!cab_comp || !sketch_plane) throw std::invalid_argument("no component or sketch plane given");
        auto panel = [&](const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                         const std::string& name) {
            auto b = _rect_body(cab_comp, plane, name + "_Profile", {x0, y0, x1, y1}, dist, name);
            if (b) bodies.push_back(b);
            return b;
        };
        if (build_left) panel(sketch_plane, 0, 0, leg_t, D, H, "Fridge_Left_Leg");
        if (build_right) panel(sketch_plane, W - leg_t, 0, W, D, H, "Fridge_Right_Leg");
        auto box_plane = _plane_z(cab_comp, sketch_plane, z_box_floor);
        // The sides stand on the bottom panel and end under the top one, hence the raise by t and
        // the height tb - 2 * t: from 161.6 to 198.4 in a box from 160 to 200.
        auto side_plane = _plane_z(cab_comp, sketch_plane, z_box_floor + t);
        panel(box_plane, box_x0, 0, box_x1, sd, t, "Fridge_TopBox_Bottom");
        panel(_plane_z(cab_comp, sketch_plane, H - t), box_x0, 0, box_x1, sd, t, "Fridge_TopBox_Top");
        panel(side_plane, box_x0, 0, box_x0 + t, sd, tb - 2 * t, "Fridge_TopBox_Left_Side");
        panel(side_plane, box_x1 - t, 0, box_x1, sd, tb - 2 * t, "Fridge_TopBox_Right_Side");
        // The back spans the full width and height of the box behind the other four panels,
        // filling the depth from sd to D.
        panel(box_plane, box_x0, sd, box_x1, D, tb, "Fridge_TopBox_Back");
        // The door builder works from the floor plane; its base is raised by z_base.
        create_cabinet_door(design, sketch_plane, Wb, tb, D, t, unit, bodies,
                            {.is_double = false,
                             .door_thickness = door_thickness,
                             .is_upper = false,
                             .comp = cab_comp,
                             .x_base = box_x0,
                             .z_base = z_box_floor});
    } catch (const std::exception& e) {
        // Bodies made before the throw stay in `bodies`; the height note and the finishes are
        // skipped.
        message_box(ui, std::string(PREFIX) + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
    // The limit is half of the last digit the note prints, so rounding noise in the clamp gives no
    // note.
    if (std::abs(tb - top_box_height) > 0.05 && cab_comp)
        add_job_warning(util::format("Note: %s: the fridge's top box is built %s cm tall, not the %s cm asked: %s",
                                     cab_comp->name(), util::fixed(tb, 1), util::fixed(top_box_height, 1),
                                     tb > top_box_height ? "the least that holds its bottom and top over a 5 cm opening"
                                                         : "the most that leaves the fridge its 20 cm"));
    detail::apply_finishes(choices, design, bodies);
    return {};
}

}  // namespace morvel::builders
