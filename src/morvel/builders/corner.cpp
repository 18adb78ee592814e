#include "morvel/builders/corner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/features.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/log.h"
#include "trade/bandrules.h"
#include "util/format.h"
#include "util/error_trail.h"
#include "util/json.h"

namespace morvel::builders {

using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;

namespace {
// Reveals of every corner door, fixed whatever the shop standard's door
// reveals say: clear of each end of its opening (or arm), and below the
// cabinet's top where no gola channel sets the top instead.
constexpr double kCornerDoorSideReveal = 0.3;
constexpr double kCornerDoorTopReveal = 0.45;
}  // namespace

void CornerBuilderMixin::create_corner_door(const Ptr<Component>& comp, double cab_width, double cab_height,
                                            double cab_depth, double structure_depth, double cab_thickness,
                                            Bodies& bodies, const CornerDoorOptions& options) {
    (void)cab_depth;
    (void)cab_thickness;
    constexpr double side_gap = kCornerDoorSideReveal;
    constexpr double top_gap = kCornerDoorTopReveal;
    try {
        if (!comp) throw std::invalid_argument("create_corner_door: no component given");
        const double door_height = cab_height - top_gap;
        const double door_depth = structure_depth - 2 * side_gap;
        auto planes = comp->constructionPlanes();
        auto sketches = comp->sketches();
        auto extrudes = comp->features()->extrudeFeatures();
        auto yz_plane = comp->yZConstructionPlane();
        const bool left = options.corner_type == code_words::CornerType::Left;
        const double x_plane = left ? -options.door_thickness : cab_width;
        auto door_plane_in = planes->createInput();
        door_plane_in->setByOffset(yz_plane, ValueInput::createByReal(x_plane));
        auto door_plane = planes->add(door_plane_in);
        auto door_sketch = sketches->add(door_plane);
        door_sketch->name("Corner_Cabinet_Mouldline");
        // The corners in the component's terms (y along the depth, z up),
        // whatever axes the plane's sketch has.
        auto p0 = door_sketch->modelToSketchSpace(Point3D::create(x_plane, side_gap, 0.0));
        auto p1 = door_sketch->modelToSketchSpace(Point3D::create(x_plane, side_gap + door_depth, door_height));
        door_sketch->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(p0->x(), p0->y(), 0.0),
                                                                         Point3D::create(p1->x(), p1->y(), 0.0));
        auto profile = door_sketch->profiles()->item(0);
        auto door_ext_in = extrudes->createInput(profile, FeatureOperations::NewBodyFeatureOperation);
        door_ext_in->setDistanceExtent(false, ValueInput::createByReal(options.door_thickness));
        auto door_ext = extrudes->add(door_ext_in);
        if (door_ext->bodies()->count() > 0) {
            auto door_body = door_ext->bodies()->item(0);
            door_body->name("Corner_Cabinet_Door");
            bodies.push_back(door_body);
        }
    } catch (const std::exception& e) {
        message_box(std::string("Corner door creation failed: ") + e.what() + "\n" + util::current_trace());
    }
}

namespace {



}  // namespace

std::optional<corner_plan::LFrame> CornerBuilderMixin::_derive_L_frame(const std::vector<corner_plan::Vec3>& verts) {
    return corner_plan::derive_L_frame(verts);
}

BuildStatus CornerBuilderMixin::_build_corner_cabinet(const Ptr<host::core::UserInterface>& ui,
                                                      const Ptr<Design>& design, const BuildChoices& choices,
                                                      const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                      code_words::CornerType corner_type, double cab_width,
                                                      double cab_height, double cab_depth, double cab_thickness,
                                                      double sholder_width, double back_thickness,
                                                      double structure_depth, Bodies& bodies, std::optional<bool> gola_override) {
    (void)back_thickness;
    static constexpr const char* PREFIX = "Corner cabinet creation failed: ";
    const double W = cab_width, H = cab_height, t = cab_thickness;
    // Refused before anything is built: a shoulder that leaves no opening or
    // reaches past the blocked side's panel makes reversed panels.
    if (!(sholder_width > t && sholder_width < W - t)) {
        const std::string why = "shoulder width " + util::fixed(sholder_width, 2) + " is outside (" +
                                util::fixed(t, 2) + ", " + util::fixed(W - t, 2) + ")";
        refusal_box(ui, PREFIX + why);
        return {false, why};
    }
    if (!(t > 0 && H > 2 * t && structure_depth > 0 && cab_depth > structure_depth)) {
        const std::string why = "sizes cannot be built (H " + util::fixed(H, 2) + ", t " + util::fixed(t, 2) +
                                ", depth " + util::fixed(cab_depth, 2) + ", structure depth " +
                                util::fixed(structure_depth, 2) + ")";
        refusal_box(ui, PREFIX + why);
        return {false, why};
    }
    const bool left = corner_type == code_words::CornerType::Left;
    Bodies mine;  // this call's bodies: the gola step looks at them alone
    auto keep = [&](const Ptr<BRepBody>& b) {
        if (!b) return;
        mine.push_back(b);
        bodies.push_back(b);
    };
    try {
        const auto base = _rect_body(cab_comp, sketch_plane, "Corner_Cabinet_Base_Profile",
                                     {0, 0, W, structure_depth}, t, "Cabinet_Base");
        keep(base);
        auto side_plane = _plane_z(cab_comp, sketch_plane, t);
        const double side_height = H - 2 * t;
        keep(_rect_body(cab_comp, side_plane, "Cabinet_Left_Side_Profile", {0, 0, t, structure_depth}, side_height,
                        "Cabinet_Left_Side"));
        keep(_rect_body(cab_comp, side_plane, "Cabinet_Right_Side_Profile", {W - t, 0, W, structure_depth},
                        side_height, "Cabinet_Right_Side"));
        keep(_rect_body(cab_comp, sketch_plane, "Corner_Cabinet_Back_Profile", {0, structure_depth, W, cab_depth}, H,
                        "Cabinet_Back"));
        auto top_plane = _plane_z(cab_comp, sketch_plane, H - t);
        keep(_rect_body(cab_comp, top_plane, "Corner_Cabinet_Top_Profile", {0, 0, W, structure_depth}, t,
                        "Cabinet_Top"));
        const double close_x0 = left ? W - sholder_width : t;
        const double close_x1 = left ? W - t : sholder_width;
        keep(_rect_body(cab_comp, side_plane, "Corner_Cabinet_Shoulder_Panel_Profile", {close_x0, 0, close_x1, t},
                        H - 2 * t, "Cabinet_Shoulder_Panel"));
        detail::apply_finishes(choices, design, bodies);

        if (!choices.cabinet_door) return {.bottom_panel = base};
        const double door_thickness = choices.door_thickness;
        const bool is_upper = choices.upper;
        const bool gola_box = choices.gola;
        const bool has_gola = gola_override ? *gola_override : gola_box;
        constexpr double side_gap = kCornerDoorSideReveal;
        const double top_gap = has_gola ? t + standard().gola.front_visible : kCornerDoorTopReveal;
        const double door_height = is_upper ? H - top_gap + t : H - top_gap;
        const double actual_opening = std::min(W - sholder_width, W - 2 * t);
        const double door_panel_width = actual_opening - 2 * side_gap;
        const double door_x = left ? side_gap : W - actual_opening + side_gap;
        auto door = _rect_body(cab_comp, sketch_plane, "Corner_Cabinet_Front_Mouldline",
                               {door_x, -door_thickness, door_x + door_panel_width, 0}, door_height,
                               "Corner_Cabinet_Door");
        if (door) {
            // Hung on the side at its open end, as every other leaf on its side.
            _hang_side_leaf(cab_comp, mine, door, door_x, door_panel_width, door_height, left, is_upper ? -t : 0.0,
                            door_thickness);
            if (is_upper) _lift_bodies(cab_comp, {door}, -t);
            keep(door);
        }
        if (has_gola) {
            try {
                Bodies sides;
                for (const auto& b : mine)
                    if (b->name() == "Cabinet_Left_Side" || b->name() == "Cabinet_Right_Side") sides.push_back(b);
                auto top = detail::find_body(mine, "Cabinet_Top");
                const std::pair<double, double> span =
                    left ? std::pair{0.0, actual_opening} : std::pair{W - actual_opening, W};
                if (!sides.empty())
                    create_cabinet_top_gola(design, sketch_plane, W, H, t, sides,
                                            {.top_body = top, .comp = cab_comp, .x_span = span});
            } catch (const std::exception&) {
                log::get_logger().warning("Corner cabinet gola not cut:\n%s", util::current_trace());
            }
        }
        detail::apply_finishes(choices, design, bodies);
        return {.bottom_panel = base};
    } catch (const std::exception& e) {
        message_box(ui, std::string(PREFIX) + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
}

namespace {

// The drawing steps of one L-corner build, in its own frame.
struct LSteps {
    BuilderBase& b;
    Ptr<Component> comp;
    Ptr<Base> sketch_plane;
    Bodies& bodies;

    Ptr<ConstructionPlane> plane_at(double z) { return b._plane_z(comp, sketch_plane, z); }

    // `front`: the outline's sides (side k runs from point k to point k + 1)
    // that face the room, recorded on the body for its banding.
    Ptr<BRepBody> poly(const Ptr<Base>& plane, const std::vector<std::array<double, 2>>& pts, double dist,
                       const std::string& name, const std::vector<std::size_t>& front = {}) {
        auto sk = comp->sketches()->add(plane);
        sk->name(name + "_Profile");
        auto lines = sk->sketchCurves()->sketchLines();
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const auto& p = pts[k];
            const auto& q = pts[(k + 1) % pts.size()];
            lines->addByTwoPoints(Point3D::create(p[0], p[1], 0), Point3D::create(q[0], q[1], 0));
        }
        if (sk->profiles()->count() == 0) return nullptr;
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(dist));
        auto f = ex->add(in);
        if (!f || f->bodies()->count() == 0) return nullptr;
        auto body = f->bodies()->item(0);
        body->name(name);
        bodies.push_back(body);
        if (!front.empty()) {
            util::Json segments = util::Json::array();
            const auto model = [&](const std::array<double, 2>& p) {
                auto m = sk->sketchToModelSpace(Point3D::create(p[0], p[1], 0));
                return util::Json::array({m->x(), m->y(), m->z()});
            };
            for (std::size_t k : front) segments.push_back({model(pts[k]), model(pts[(k + 1) % pts.size()])});
            body->attributes()->add(bandrules::GROUP, bandrules::FRONT_ATTRIBUTE, util::compact_json(segments));
        }
        return body;
    }

    Ptr<BRepBody> rect(const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                       const std::string& name) {
        auto body = b._rect_body(comp, plane, name + "_Profile", {x0, y0, x1, y1}, dist, name);
        if (body) bodies.push_back(body);
        return body;
    }

    void cut_rect(const Ptr<Base>& plane, double x0, double y0, double x1, double y1, double dist,
                  const Ptr<BRepBody>& participant, const std::string& name) {
        if (x1 - x0 <= 1e-6 || y1 - y0 <= 1e-6) return;
        auto sk = comp->sketches()->add(plane);
        sk->name(name + "_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
        if (sk->profiles()->count() == 0) return;
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(dist));
        if (participant) in->participantBodies({participant});
        ex->add(in);
    }
};

// Moves the bodies by `m`, their records with them.
void move_bodies(const Ptr<Component>& comp, const Bodies& movers, const Ptr<host::core::Matrix3D>& m) {
    auto coll = host::core::ObjectCollection::create();
    for (const auto& b : movers) coll->add(b);
    auto moves = comp->features()->moveFeatures();
    moves->add(moves->createInput(coll, m));
    for (const auto& b : movers) features::turn(b, *m);
}

// Hangs an L corner's door on the arm's end panel as every side-hung leaf is
// hung (cups, pilots, plates and their records): door and panel are turned by
// `to_leaf` into the frame such a leaf is bored in (the leaf standing on z = 0
// in front of y = 0, the carcass behind it), hung there and turned back.
void hang_on_arm_end(BuilderBase& b, const Ptr<Component>& comp, const Ptr<BRepBody>& door,
                     const Ptr<BRepBody>& panel, const Ptr<host::core::Matrix3D>& to_leaf, double thickness) {
    try {
        move_bodies(comp, {door, panel}, to_leaf);
    } catch (const std::exception&) {
        log::get_logger().warning("%s not hung on its arm's end:\n%s", door->name(), util::current_trace());
        return;
    }
    try {
        auto d = door->boundingBox(), p = panel->boundingBox();
        const double x0 = d->minPoint()->x(), x1 = d->maxPoint()->x();
        const bool left = p->maxPoint()->x() < 0.5 * (x0 + x1);
        b._hang_side_leaf(comp, {panel}, door, x0, x1 - x0, d->maxPoint()->z() - d->minPoint()->z(), left, 0.0,
                          thickness);
    } catch (const std::exception&) {
        log::get_logger().warning("%s not hung on its arm's end:\n%s", door->name(), util::current_trace());
    }
    auto back = to_leaf->copy();
    back->invert();
    try {
        move_bodies(comp, {door, panel}, back);
    } catch (const std::exception&) {
        log::get_logger().warning("%s and %s not turned back into place:\n%s", door->name(), panel->name(),
                                  util::current_trace());
    }
}

}  // namespace

BuildStatus CornerBuilderMixin::_build_L_corner_cabinet(const Ptr<host::core::UserInterface>& ui,
                                                        const Ptr<Design>& design, const BuildChoices& choices,
                                                        const Ptr<Component>& cab_comp, const Ptr<Base>& sketch_plane,
                                                        double Lx, double Ly, double Dx, double Dy, double cab_height,
                                                        double cab_thickness, double back_thickness, int shelf_count,
                                                        Bodies& bodies,
                                                        std::optional<bool> gola_override) {
    static constexpr const char* PREFIX = "L-corner cabinet creation failed: ";
    const double t = cab_thickness, bt = back_thickness, H = cab_height;
    // An arm depth that is not inside the other arm's length draws a
    // self-crossing outline: refused before anything is built.
    if (!(Dy > 0 && Dy < Lx && Dx > 0 && Dx < Ly)) {
        const std::string why = "the L (Lx " + util::fixed(Lx, 2) + ", Ly " + util::fixed(Ly, 2) + ", Dx " +
                                util::fixed(Dx, 2) + ", Dy " + util::fixed(Dy, 2) +
                                ") is outside 0 < Dy < Lx, 0 < Dx < Ly";
        refusal_box(ui, PREFIX + why);
        return {false, why};
    }
    try {
        if (!cab_comp || !sketch_plane) throw std::invalid_argument("no component or sketch plane given");
        LSteps s{*this, cab_comp, sketch_plane, bodies};
        const double side_height = H - 2 * t;
        const std::vector<std::array<double, 2>> Pin{{bt, bt}, {Lx, bt}, {Lx, Dx}, {Dy, Dx}, {Dy, Ly}, {bt, Ly}};
        // The doors stand on the notch's two sides: those face the room.
        const std::vector<std::size_t> notch_sides{2, 3};
        s.poly(sketch_plane, Pin, t, "Corner_L_Base", notch_sides);
        auto top = s.poly(s.plane_at(H - t), Pin, t, "Corner_L_Top", notch_sides);
        auto side_plane = s.plane_at(t);
        s.rect(sketch_plane, 0, 0, Lx, bt, H, "Corner_L_Back_X");
        s.rect(sketch_plane, 0, bt, bt, Ly, H, "Corner_L_Back_Y");
        auto side_x = s.rect(side_plane, Lx - t, bt, Lx, Dx, side_height, "Corner_L_Side_X");
        auto side_y = s.rect(side_plane, bt, Ly - t, Dy, Ly, side_height, "Corner_L_Side_Y");
        detail::apply_finishes(choices, design, bodies);

        constexpr double fg = 1.0;
        if (shelf_count > 0 && Dy - fg > t && Dx - fg > t) {
            const std::vector<std::array<double, 2>> Q{{bt, bt},          {Lx - t, bt},     {Lx - t, Dx - fg},
                                                       {Dy - fg, Dx - fg}, {Dy - fg, Ly - t}, {bt, Ly - t}};
            const double spacing = side_height / (shelf_count + 1);
            for (int k = 1; k <= shelf_count; ++k) {
                const double z = t + k * spacing;
                s.poly(s.plane_at(z), Q, t, "Corner_L_Shelf_" + std::to_string(k), notch_sides);
            }
            detail::apply_finishes(choices, design, bodies);
        }
        const bool gola_box = choices.gola;
        const bool has_gola = gola_override ? *gola_override : gola_box;
        if (!choices.cabinet_door) return {};

        const double door_thickness = choices.door_thickness;
        constexpr double side_gap = kCornerDoorSideReveal;
        const double top_gap = has_gola ? t + standard().gola.front_visible : kCornerDoorTopReveal;
        const double door_height = H - top_gap;
        const double corner_gap = standard().reveals.corner_door_gap / 1.4142135623730951;
        const double by0 = Dx + door_thickness + corner_gap, by1 = Ly - side_gap;
        const bool door_y_ok = by1 - by0 > 0;
        Ptr<BRepBody> door_y, door_x;
        if (door_y_ok)
            door_y = s.rect(sketch_plane, Dy, by0, Dy + door_thickness, by1, door_height, "Corner_L_Door_Y");
        const double ax0 = Dy + door_thickness + corner_gap, ax1 = Lx - side_gap;
        const bool door_x_ok = ax1 - ax0 > 0;
        if (door_x_ok)
            door_x = s.rect(sketch_plane, ax0, Dx, ax1, Dx + door_thickness, door_height, "Corner_L_Door_X");
        // Each door hangs on the end panel of its own arm and opens from the
        // inner corner. Turned into the leaf frame: the X door by a half turn
        // about the middle of its arm's front (x' = Lx - x, y' = Dx - y), the
        // Y door by a quarter turn (x' = y, y' = Dy - x).
        auto quarter_turns = [](int quarters, double ox, double oy) {
            auto m = host::core::Matrix3D::create();
            m->setToRotation(quarters * 1.5707963267948966, host::core::Vector3D::create(0, 0, 1),
                             Point3D::create(ox, oy, 0));
            return m;
        };
        if (door_y && side_y)
            hang_on_arm_end(*this, cab_comp, door_y, side_y, quarter_turns(-1, Dy / 2, Dy / 2), door_thickness);
        if (door_x && side_x)
            hang_on_arm_end(*this, cab_comp, door_x, side_x, quarter_turns(2, Lx / 2, Dx / 2), door_thickness);

        if (has_gola) {
            const double GD = standard().gola.depth;
            const double GH = standard().gola.height;
            try {
                auto top_pl = s.plane_at(H - t);
                auto side_pl = s.plane_at(H - t - GH);
                if (door_x_ok) {
                    s.cut_rect(top_pl, ax0, Dx - GD, ax1, Dx, t, top, "Corner_L_Gola_Top_X");
                    s.cut_rect(side_pl, Lx - t, Dx - GD, Lx, Dx, GH, side_x, "Corner_L_Gola_Side_X");
                }
                if (door_y_ok) {
                    s.cut_rect(top_pl, Dy - GD, by0, Dy, by1, t, top, "Corner_L_Gola_Top_Y");
                    s.cut_rect(side_pl, Dy - GD, Ly - t, Dy, Ly, GH, side_y, "Corner_L_Gola_Side_Y");
                }
            } catch (const std::exception&) {
                log::get_logger().warning("L-corner gola channels not cut:\n%s", util::current_trace());
            }
        }
        detail::apply_finishes(choices, design, bodies);
        return {};
    } catch (const std::exception& e) {
        message_box(ui, std::string(PREFIX) + e.what() + "\n" + util::current_trace());
        return {false, e.what()};
    }
}

corner_plan::CornerPlanMap CornerBuilderMixin::_build_corner_plan(
    const std::vector<corner_plan::CornerRectEntry>& rect_iterations, std::vector<std::string>* debug) {
    corner_plan::CornerPlanCalls calls{
        .derive_L_frame = [this](const std::vector<corner_plan::Vec3>& v) { return _derive_L_frame(v); },
    };
    return corner_plan::build_corner_plan(rect_iterations, debug, calls);
}

}  // namespace morvel::builders
