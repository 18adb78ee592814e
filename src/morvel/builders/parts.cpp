#include "morvel/builders/parts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/features.h"
#include "morvel/finishes/constants.h"
#include "morvel/rules/front_sizing.h"
#include "morvel/rules/mouldline.h"
#include "morvel/rules/system32.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/paths.h"

namespace morvel::builders {

std::string _LAST_MDF_ERROR;

namespace {

using host::core::ObjectCollection;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
namespace s32 = morvel::system32;

Ptr<Point3D> P(double x, double y, double z = 0.0) { return Point3D::create(x, y, z); }
Ptr<ValueInput> real(double v) { return ValueInput::createByReal(v); }
double dval(std::string_view key, double dflt) { return standards::val_real(key, dflt); }

// One message box on the host's user interface, when there is one.
void show_message(const std::string& text) {
    auto app = host::core::Application::get();
    if (!app) return;
    auto ui = app->userInterface();
    if (ui) ui->messageBox(text);
}

Ptr<ConstructionPlane> offset_plane(const Ptr<Component>& comp, const Ptr<Base>& base, double d) {
    auto planes = comp->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(base, real(d));
    return planes->add(in);
}

// Every profile of a sketch in one collection.
Ptr<ObjectCollection> all_profiles(const Ptr<Sketch>& sk) {
    auto coll = ObjectCollection::create();
    auto profs = sk->profiles();
    for (std::size_t i = 0; i < profs->count(); ++i) coll->add(profs->item(i));
    return coll;
}

// The normal component of an origin plane along its own axis, 1.0 when it is
// zero or cannot be read.
double normal_sign(const Ptr<ConstructionPlane>& plane, int axis) {
    try {
        auto n = plane->geometry()->normal();
        double v = axis == 0 ? n->x() : axis == 1 ? n->y() : n->z();
        return v == 0.0 ? 1.0 : v;
    } catch (const std::exception&) {
        return 1.0;
    }
}

// A plane parallel to the component's XZ plane through y.
Ptr<ConstructionPlane> plane_at_y(const Ptr<Component>& comp, double y) {
    auto xz = comp->xZConstructionPlane();
    return offset_plane(comp, xz, y / normal_sign(xz, 1));
}

Ptr<BRepBody> first_body(const Ptr<host::fusion::Feature>& f) {
    if (!f) return nullptr;
    auto b = f->bodies();
    return b && b->count() > 0 ? b->item(0) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- layout

PanelFaceRects _panel_face_rects(double x0, double x1, double z0, double z1, std::string_view style, double rail_w,
                                 double tenon, double panel_gap, double route_margin) {
    const double w = x1 - x0, h = z1 - z0;
    PanelFaceRects r;
    if (style == "shaker") {
        if (w <= 2 * rail_w + 1.0 || h <= 2 * rail_w + 1.0) return r;
        const double ix0 = x0 + rail_w, ix1 = x1 - rail_w, iz0 = z0 + rail_w, iz1 = z1 - rail_w;
        r.style = "shaker";
        r.stiles = {{{x0, x0 + rail_w}, {x1 - rail_w, x1}}};
        r.rails = {{{z0, z0 + rail_w}, {z1 - rail_w, z1}}};
        r.opening = {ix0, ix1, iz0, iz1};
        r.panel = {(ix0 - tenon) + panel_gap, (ix1 + tenon) - panel_gap, (iz0 - tenon) + panel_gap,
                   (iz1 + tenon) - panel_gap};
        return r;
    }
    if (style == "mdf_routed") {
        if (w <= 2 * route_margin + 1.0 || h <= 2 * route_margin + 1.0) return r;
        r.style = "mdf_routed";
        r.pocket = {x0 + route_margin, x1 - route_margin, z0 + route_margin, z1 - route_margin};
    }
    return r;
}

// ---------------------------------------------------------------- primitives

Ptr<ConstructionPlane> PartsBuilderMixin::_plane_z(const Ptr<Component>& comp, const Ptr<Base>& base_plane, double dz) {
    return offset_plane(comp, base_plane, dz);
}

Ptr<BRepBody> PartsBuilderMixin::_rect_body(const Ptr<Component>& comp, const Ptr<Base>& plane,
                                            const std::string& sketch_name, const SketchRect& rect, double height,
                                            const std::string& body_name) {
    auto sk = comp->sketches()->add(plane);
    sk->name(sketch_name);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(rect[0], rect[1]), P(rect[2], rect[3]));
    auto ex = comp->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(height));
    auto body = first_body(ex->add(in));
    if (!body) return nullptr;
    if (!body_name.empty()) body->name(body_name);
    return body;
}

void PartsBuilderMixin::_lift_bodies(const Ptr<Component>& comp, const Bodies& movers, double dz) {
    auto coll = ObjectCollection::create();
    for (const auto& b : movers) coll->add(b);
    auto m = host::core::Matrix3D::create();
    m->translation(host::core::Vector3D::create(0, 0, dz));
    auto moves = comp->features()->moveFeatures();
    moves->add(moves->createInput(coll, m));
}

void PartsBuilderMixin::_cut_into(const Ptr<Component>& comp, const Ptr<BRepBody>& target, const Ptr<BRepBody>& tool) {
    auto coll = ObjectCollection::create();
    coll->add(tool);
    auto combines = comp->features()->combineFeatures();
    auto in = combines->createInput(target, coll);
    in->isKeepToolBodies(false);
    in->operation(FeatureOperations::CutFeatureOperation);
    combines->add(in);
}

void PartsBuilderMixin::_set_length_param(const Ptr<Design>& design, const std::string& name, double value_cm,
                                          const std::string& unit, const std::string& comment) {
    auto params = design->userParameters();
    if (auto p = params->itemByName(name)) {
        p->value(value_cm);
        return;
    }
    params->add(name, real(value_cm), unit, comment);
}

// ---------------------------------------------------------------- hinge cups

CupCentres PartsBuilderMixin::_bore_hinge_holes(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body,
                                                double door_x_offset, double door_width, double door_height,
                                                const HingeBoring& options) {
    constexpr double CUP_RADIUS = 1.75, BORE_DEPTH = 1.3, EDGE_INSET = 12.5, CUP_FROM_HINGE_EDGE = 2.25;
    constexpr double SCREW_RADIUS = 0.125, SCREW_DEPTH = 1.1, SCREW_Z_OFFSET = 2.25, SCREW_X_SHIFT = 0.95;
    auto _spread = [&](double span) {
        const int n = s32::hinge_count(span);
        if (n == 2) return std::vector<double>{EDGE_INSET, span - EDGE_INSET};
        const double step = (span - 2 * EDGE_INSET) / (n - 1);
        std::vector<double> out;
        for (int i = 0; i < n; ++i) out.push_back(EDGE_INSET + i * step);
        return out;
    };
    try {
        CupCentres cups, screws;
        if (options.hinge_mode == "top") {
            const double z = door_height - CUP_FROM_HINGE_EDGE;
            for (double s : _spread(door_width)) cups.emplace_back(door_x_offset + s, z);
            for (auto [cx, cz] : cups) {
                screws.emplace_back(cx + SCREW_Z_OFFSET, cz - SCREW_X_SHIFT);
                screws.emplace_back(cx - SCREW_Z_OFFSET, cz - SCREW_X_SHIFT);
            }
        } else {
            const bool left = options.hinge_on_left;
            const double hx = left ? door_x_offset + CUP_FROM_HINGE_EDGE
                                   : door_x_offset + door_width - CUP_FROM_HINGE_EDGE;
            for (double z : _spread(door_height)) cups.emplace_back(hx, z);
            const double px = left ? hx + SCREW_X_SHIFT : hx - SCREW_X_SHIFT;
            for (auto [cx, cz] : cups) {
                (void)cx;
                screws.emplace_back(px, cz + SCREW_Z_OFFSET);
                screws.emplace_back(px, cz - SCREW_Z_OFFSET);
            }
        }
        const std::string leaf = door_body->name();
        // Bores never reach through the leaf: a thin leaf keeps HINGE_BACK_MARGIN behind them.
        double cup_depth = BORE_DEPTH, pilot_depth = SCREW_DEPTH;
        if (options.thickness && *options.thickness > 0) {
            const double limit = *options.thickness - HINGE_BACK_MARGIN;
            if (limit <= 0.0) {
                log::get_logger().warning("Hinge holes not bored in %s: the leaf is only %.2f cm thick", leaf,
                                          *options.thickness);
                return {};
            }
            if (cup_depth > limit || pilot_depth > limit) {
                log::get_logger().warning(
                    "Hinge cup depth of %s clamped to %.2f cm: the leaf is %.2f cm thick", leaf,
                    std::min(cup_depth, limit), *options.thickness);
                cup_depth = std::min(cup_depth, limit);
                pilot_depth = std::min(pilot_depth, limit);
            }
        }
        // The holes start on the leaf's back face and run toward -y into it.
        Ptr<ConstructionPlane> plane = options.back_y == 0.0 ? comp->xZConstructionPlane()
                                                               : plane_at_y(comp, options.back_y);
        auto ex = comp->features()->extrudeFeatures();
        auto bore = [&](const CupCentres& pts, double radius, double depth, const std::string& sketch_name) {
            auto sk = comp->sketches()->add(plane);
            sk->name(sketch_name);
            auto circles = sk->sketchCurves()->sketchCircles();
            for (auto [x, z] : pts) circles->addByCenterRadius(P(x, -z, 0), radius);
            auto in = ex->createInput(all_profiles(sk), FeatureOperations::CutFeatureOperation);
            in->setDistanceExtent(false, real(-depth));
            in->participantBodies({door_body});
            ex->add(in);
        };
        bore(cups, CUP_RADIUS, cup_depth, leaf + "_Hinge_Cup_Bores");
        bore(screws, SCREW_RADIUS, pilot_depth, leaf + "_Hinge_Screw_Pilots");
        std::vector<features::FeatureRecord> records;
        for (auto [x, z] : cups) records.push_back(features::drill("hinge_cup", {x, options.back_y, z}, 2 * CUP_RADIUS, cup_depth));
        for (auto [x, z] : screws)
            records.push_back(features::drill("hinge_pilot", {x, options.back_y, z}, 2 * SCREW_RADIUS, pilot_depth));
        features::record(door_body, records);
        return cups;
    } catch (const std::exception& e) {
        show_message(std::string("Hinge hole boring failed: ") + e.what() + "\n" + util::current_trace());
        return {};
    }
}

// ---------------------------------------------------------------- mounting plates

void PartsBuilderMixin::_bore_plate_holes(const Ptr<Component>& comp, const Bodies& bodies, bool hinge_on_left,
                                          double door_x0, double door_x1, const std::vector<double>& cup_zs) {
    try {
        if (cup_zs.empty()) return;
        auto on = standards::val("system32.plate_holes", true);
        if (on.is_boolean() ? !on.get<bool>() : (on.is_null() || (on.is_number() && on.get<double>() == 0)))
            return;
        const double dia = dval("system32.hole_dia", s32::HOLE_DIA_CM);
        const double depth = dval("system32.hole_depth", s32::HOLE_DEPTH_CM);
        const double front = dval("system32.front_line", s32::FRONT_LINE_CM);
        const double spacing = dval("system32.plate_spacing", s32::PLATE_SPACING_CM);
        const double lo_cup = *std::min_element(cup_zs.begin(), cup_zs.end());
        const double hi_cup = *std::max_element(cup_zs.begin(), cup_zs.end());

        Ptr<BRepBody> panel;
        double face = 0.0;
        for (const auto& b : bodies) {
            try {
                std::string n = b ? b->name() : "";
                std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
                bool named = n.find("side") != std::string::npos || n.find("divider") != std::string::npos ||
                             n.find("leg") != std::string::npos;
                if (!named || n.find("door") != std::string::npos) continue;
                auto bb = b->boundingBox();
                auto mn = bb->minPoint(), mx = bb->maxPoint();
                if (mx->z() - mn->z() < 10.0) continue;
                if (mn->z() > lo_cup || mx->z() < hi_cup) continue;
                if (hinge_on_left) {
                    const double f = mx->x();
                    if (f <= door_x0 + 1.0 && (!panel || f > face)) panel = b, face = f;
                } else {
                    const double f = mn->x();
                    if (f >= door_x1 - 1.0 && (!panel || f < face)) panel = b, face = f;
                }
            } catch (const std::exception&) {
                continue;  // a body that cannot be read is no candidate
            }
        }
        if (!panel) return;
        auto bb = panel->boundingBox();
        const double row_y = bb->minPoint()->y() + front;
        if (row_y > bb->maxPoint()->y() - dia) return;
        const double zmin = bb->minPoint()->z(), zmax = bb->maxPoint()->z();
        const double dir = hinge_on_left ? -1.0 : 1.0;
        // Holes placed from the component's YZ origin plane (frames invariant).
        auto plane = offset_plane(comp, comp->yZConstructionPlane(), face);
        auto sk = comp->sketches()->add(plane);
        sk->name(panel->name() + "_Hinge_Plate_Holes");
        std::vector<double> bored;
        auto circles = sk->sketchCurves()->sketchCircles();
        for (double cz : cup_zs) {
            auto [a, b] = s32::plate_holes(cz, spacing);
            for (double hz : {a, b}) {
                if (hz - dia / 2 < zmin || hz + dia / 2 > zmax) continue;
                circles->addByCenterRadius(P(-hz, row_y, 0), dia / 2);
                bored.push_back(hz);
            }
        }
        if (sk->profiles()->count() == 0) return;
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(all_profiles(sk), FeatureOperations::CutFeatureOperation);
        in->setDistanceExtent(false, real(dir * depth));
        in->participantBodies({panel});
        ex->add(in);
        std::vector<features::FeatureRecord> records;
        for (double hz : bored) records.push_back(features::drill("hinge_plate", {face, row_y, hz}, dia, depth));
        features::record(panel, records);
    } catch (const std::exception&) {
        log::get_logger().warning("Hinge plate holes skipped:\n%s", util::current_trace());
    }
}

// ---------------------------------------------------------------- aluminium and glass

Ptr<BRepBody> PartsBuilderMixin::_create_alu_glass_door_body(
    const Ptr<Component>& comp, const Ptr<host::fusion::Sketches>& sketches,
    const Ptr<host::fusion::ExtrudeFeatures>& extrudes, const Ptr<host::fusion::ConstructionPlanes>& planes,
    const Ptr<Base>& sketch_plane, const Ptr<BRepBody>& door_body, double door_x_offset, double door_width,
    double door_height, double door_thickness, double profile_width, const std::string& door_name, Bodies& bodies,
    double front_y_offset) {
    (void)comp;
    const double interior_w = door_width - 2.0 * profile_width;
    const double interior_h = door_height - 2.0 * profile_width;
    if (interior_w <= 0 || interior_h <= 0) return nullptr;
    auto plane_at = [&](double d) {
        auto in = planes->createInput();
        in->setByOffset(sketch_plane, real(d));
        return planes->add(in);
    };
    const double xa = door_x_offset + profile_width, xb = door_x_offset + door_width - profile_width;
    // The leaf's back face lies at y = front_y_offset (0 on a frameless carcass).
    auto cut_sk = sketches->add(plane_at(profile_width));
    cut_sk->name(door_name + "_Alu_Frame_Interior_Cut");
    cut_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, front_y_offset - door_thickness),
                                                                P(xb, front_y_offset));
    auto cut = extrudes->createInput(cut_sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
    cut->setDistanceExtent(false, real(interior_h));
    cut->participantBodies({door_body});
    extrudes->add(cut);

    constexpr double GLASS_THICKNESS = 0.4;
    const double mid = front_y_offset - door_thickness / 2.0;
    auto glass_sk = sketches->add(plane_at(profile_width));
    glass_sk->name(door_name + "_Glass_Panel_Profile");
    glass_sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(xa, mid - GLASS_THICKNESS / 2),
                                                                  P(xb, mid + GLASS_THICKNESS / 2));
    auto in = extrudes->createInput(glass_sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, real(interior_h));
    auto pane = first_body(extrudes->add(in));
    if (!pane) return nullptr;
    pane->name(door_name + "_Glass");
    try {
        auto libs = host::core::Application::get()->materialLibraries();
        bool found = false;
        for (std::size_t i = 0; i < libs->count() && !found; ++i) {
            auto mats = libs->item(i)->materials();
            for (const char* n : {"Glass", "Clear Glass", "Glass (Clear)", "Glass - Clear"}) {
                if (auto m = mats->itemByName(n)) {
                    pane->material(m);
                    found = true;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        log::get_logger().warning("Glass material of %s not set:\n%s", pane->name(), util::current_trace());
    }
    bodies.push_back(pane);
    return pane;
}

// ---------------------------------------------------------------- routed MDF

void PartsBuilderMixin::_cut_route_pocket(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double ix0,
                                          double ix1, double iz0, double iz1, double front_face_y, double depth) {
    try {
        auto plane = plane_at_y(comp, front_face_y);
        auto sk = comp->sketches()->add(plane);
        sk->name("Door_Route_Profile");
        sk->sketchCurves()->sketchLines()->addTwoPointRectangle(sk->modelToSketchSpace(P(ix0, front_face_y, iz0)),
                                                                sk->modelToSketchSpace(P(ix1, front_face_y, iz1)));
        auto ex = comp->features()->extrudeFeatures();
        auto in = ex->createInput(sk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
        in->setSymmetricExtent(real(depth), false);
        in->participantBodies({slab});
        ex->add(in);
    } catch (const std::exception&) {
        log::get_logger().warning("Route pocket not cut:\n%s", util::current_trace());
    }
}

std::filesystem::path PartsBuilderMixin::_mouldlines_dir() { return util::resources_dir() / "mouldlines"; }

bool PartsBuilderMixin::_apply_mdf_route_to_door(const Ptr<Component>& comp, const Ptr<BRepBody>& door_body, double x0,
                                                 double x1, double z0, double z1, double y_front,
                                                 const std::string& profile_name, const MdfRouteOptions& options) {
    const auto& styles = constants::MDF_MOULDLINES;
    try {
        std::string file = profile_name;
        std::optional<bool> recess = options.recess;
        auto it = std::find_if(styles.begin(), styles.end(), [&](const auto& e) { return e.first == profile_name; });
        if (it != styles.end()) file = it->second.file;
        if (!recess) recess = it != styles.end() ? it->second.recess : true;

        const double W = x1 - x0, H = z1 - z0;
        const double m = options.offset ? *options.offset : dval("door.mdf.route_margin", MDF_ROUTE_MARGIN);
        if (W <= 2 * m + 1.0 || H <= 2 * m + 1.0) {
            _LAST_MDF_ERROR = util::format("door too small to frame (%.1f x %.1f)", W, H);
            return false;
        }
        // Only a plain base name of a profile file in the profile folder is read.
        mouldline::BitProfile prof;
        try {
            prof = mouldline::load_named_profile(_mouldlines_dir(), file);
        } catch (const mouldline::ProfileError& e) {
            _LAST_MDF_ERROR = e.what();
            return false;
        }
        double vscale = 1.0;
        if (options.thickness && *options.thickness != 0 && prof.depth_cm > *options.thickness - 0.15)
            vscale = std::max((*options.thickness - 0.15) / prof.depth_cm, 0.05);
        const double cut_depth = prof.depth_cm * vscale;

        auto front_plane = plane_at_y(comp, y_front);
        auto path_sk = comp->sketches()->add(front_plane);
        path_sk->name(door_body->name() + "_Route_Path");
        auto _sp = [&](const Ptr<Sketch>& sk, double px, double pz) { return sk->modelToSketchSpace(P(px, y_front, pz)); };
        auto lines = path_sk->sketchCurves()->sketchLines();
        auto l1 = lines->addByTwoPoints(_sp(path_sk, x0 + m, z0 + m), _sp(path_sk, x1 - m, z0 + m));
        auto l2 = lines->addByTwoPoints(l1->endSketchPoint(), _sp(path_sk, x1 - m, z1 - m));
        auto l3 = lines->addByTwoPoints(l2->endSketchPoint(), _sp(path_sk, x0 + m, z1 - m));
        lines->addByTwoPoints(l3->endSketchPoint(), l1->startSketchPoint());
        auto path = comp->features()->createPath(l1, true);

        auto yz = comp->yZConstructionPlane();
        auto bit_plane = offset_plane(comp, yz, (x0 + m) / normal_sign(yz, 0));
        auto bit_sk = comp->sketches()->add(bit_plane);
        bit_sk->name(door_body->name() + "_Route_Bit");
        auto _bp = [&](const mouldline::Point& uv) {
            return bit_sk->modelToSketchSpace(P(x0 + m, y_front + uv.y * vscale, z0 + m + uv.x));
        };
        auto curves = bit_sk->sketchCurves();
        for (const auto& seg : prof.segments) {
            if (seg.kind == "line")
                curves->sketchLines()->addByTwoPoints(_bp(seg.points.at(0)), _bp(seg.points.at(1)));
            else
                curves->sketchArcs()->addByThreePoints(_bp(seg.points.at(0)), _bp(seg.points.at(1)),
                                                       _bp(seg.points.at(2)));
        }
        auto profs = bit_sk->profiles();
        if (profs->count() == 0) {
            _LAST_MDF_ERROR = util::format("bit cross-section formed no closed profile (%d segments from %s)",
                                           static_cast<int>(prof.segments.size()), profile_name);
            return false;
        }
        auto chosen = profs->item(0);
        try {
            double best = chosen->areaProperties()->area();
            for (std::size_t i = 1; i < profs->count(); ++i) {
                double a = profs->item(i)->areaProperties()->area();
                if (a > best) best = a, chosen = profs->item(i);
            }
        } catch (const std::exception&) {
            chosen = profs->item(0);
            log::get_logger().warning("Route bit areas unreadable, the first region is swept:\n%s",
                                      util::current_trace());
        }
        auto sweeps = comp->features()->sweepFeatures();
        auto sw = sweeps->createInput(chosen, path, FeatureOperations::CutFeatureOperation);
        sw->participantBodies({door_body});
        sweeps->add(sw);

        if (*recess) {
            const double inset = m + prof.reach_cm;
            if (inset < W / 2.0 && inset < H / 2.0) {
                auto rsk = comp->sketches()->add(front_plane);
                rsk->name(door_body->name() + "_Route_Recess");
                rsk->sketchCurves()->sketchLines()->addTwoPointRectangle(_sp(rsk, x0 + inset, z0 + inset),
                                                                         _sp(rsk, x1 - inset, z1 - inset));
                if (rsk->profiles()->count() > 0) {
                    auto ex = comp->features()->extrudeFeatures();
                    auto in = ex->createInput(rsk->profiles()->item(0), FeatureOperations::CutFeatureOperation);
                    in->setSymmetricExtent(real(cut_depth), false);
                    in->participantBodies({door_body});
                    ex->add(in);
                }
            }
        }
        if (options.chamfer) {
            auto edges = ObjectCollection::create();
            auto near = [](double a, double b) { return std::abs(a - b) <= 0.001; };
            auto all = door_body->edges();
            for (std::size_t i = 0; i < all->count(); ++i) {
                auto e = all->item(i);
                auto a = e->startVertex()->geometry(), b = e->endVertex()->geometry();
                if (!near(a->y(), y_front) || !near(b->y(), y_front)) continue;
                bool on = (near(a->x(), x0) && near(b->x(), x0)) || (near(a->x(), x1) && near(b->x(), x1)) ||
                          (near(a->z(), z0) && near(b->z(), z0)) || (near(a->z(), z1) && near(b->z(), z1));
                if (on) edges->add(e);
            }
            if (edges->count() > 0) {
                auto ch = comp->features()->chamferFeatures();
                auto in = ch->createInput(edges, true);
                in->setToEqualDistance(real(0.2));
                ch->add(in);
            }
        }
        for (const auto& sk : {path_sk, bit_sk}) {
            try {
                sk->isVisible(false);
            } catch (const std::exception&) {
                log::get_logger().warning("Route sketch %s not hidden:\n%s", sk->name(), util::current_trace());
            }
        }
        return true;
    } catch (const std::exception&) {
        _LAST_MDF_ERROR = util::current_trace();
        log::get_logger().error("MDF route (in-place) failed:\n%s", _LAST_MDF_ERROR);
        return false;
    }
}

void PartsBuilderMixin::_route_mdf_leaf(const Ptr<Component>& comp, const Ptr<BRepBody>& slab, double x, double w,
                                        double h, double y_face, const std::string& edge_profile, double thickness) {
    const double m = dval("door.mdf.route_margin", MDF_ROUTE_MARGIN);
    const double depth = dval("door.mdf.route_depth", MDF_ROUTE_DEPTH);
    if (w <= 2 * m + 1.0 || h <= 2 * m + 1.0) return;
    if (!_apply_mdf_route_to_door(comp, slab, x, x + w, 0.0, h, y_face, edge_profile, {.thickness = thickness}))
        _cut_route_pocket(comp, slab, x + m, x + w - m, m, h - m, y_face, depth);
    features::record(slab, {features::route({x + m, y_face, m, x + w - m, y_face + depth, h - m}, edge_profile, depth)});
}

// ---------------------------------------------------------------- panel faces

PanelFaceResult PartsBuilderMixin::_build_panel_face(const Ptr<Design>& design, const Ptr<Component>& comp,
                                                     const Ptr<Base>& sketch_plane, const std::string& name,
                                                     double x0, double x1, double z_base, double height,
                                                     double y_face, double thickness, const std::string& panel_style,
                                                     Bodies& bodies, const PanelFaceExtras& extras) {
    (void)design;
    PanelFaceResult out;
    try {
        auto sketches = comp->sketches();
        auto extrudes = comp->features()->extrudeFeatures();
        auto planes = comp->constructionPlanes();
        // One rectangle, one named body.
        auto _mk = [&](const std::string& nm, double mx0, double mx1, double mz0, double mzh, double my0,
                       double my1) -> Ptr<BRepBody> {
            if (mx1 - mx0 <= 0.05 || mzh <= 0.05) return nullptr;
            Ptr<Base> plane = sketch_plane;
            if (std::abs(mz0) >= 1e-6) {
                auto in = planes->createInput();
                in->setByOffset(sketch_plane, real(mz0));
                plane = planes->add(in);
            }
            auto sk = sketches->add(plane);
            sk->name(nm + "_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(mx0, my0), P(mx1, my1));
            auto in = extrudes->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, real(mzh));
            auto b = first_body(extrudes->add(in));
            if (!b) return nullptr;
            b->name(nm);
            bodies.push_back(b);
            out.created.push_back(b);
            return b;
        };
        const double z1 = z_base + height, yb = y_face - thickness;
        const double rail_w = dval("door.shaker.rail_w", extras.rail_w);
        const double tenon = dval("door.shaker.tenon", extras.tenon);
        const double panel_gap = dval("door.shaker.panel_gap", SHAKER_PANEL_GAP);
        const double setback = dval("door.shaker.panel_setback", SHAKER_PANEL_SETBACK);
        const double panel_thick = dval("door.shaker.panel_thick", SHAKER_PANEL_THICK);
        const double margin = dval("door.mdf.route_margin", MDF_ROUTE_MARGIN);
        const double route_depth = dval("door.mdf.route_depth", MDF_ROUTE_DEPTH);
        auto rects = _panel_face_rects(x0, x1, z_base, z1, panel_style, rail_w, tenon, panel_gap, margin);
        if (rects.style == "shaker") {
            const auto& st = *rects.stiles;
            const auto& ra = *rects.rails;
            const auto& op = *rects.opening;
            const auto& pa = *rects.panel;
            auto left = _mk(name + "_Stile_L", st[0].first, st[0].second, z_base, height, yb, y_face);
            auto right = _mk(name + "_Stile_R", st[1].first, st[1].second, z_base, height, yb, y_face);
            _mk(name + "_Rail_Bottom", op[0], op[1], ra[0].first, ra[0].second - ra[0].first, yb, y_face);
            _mk(name + "_Rail_Top", op[0], op[1], ra[1].first, ra[1].second - ra[1].first, yb, y_face);
            _mk(name + "_Field", pa[0], pa[1], pa[2], pa[3] - pa[2], y_face - setback - panel_thick, y_face - setback);
            out.hinge_target = extras.hinge_left ? (left ? left : right) : (right ? right : left);
        } else if (rects.style == "mdf_routed") {
            const auto& pk = *rects.pocket;
            auto slab = _mk(name, x0, x1, z_base, height, yb, y_face);
            if (slab) {
                if (!_apply_mdf_route_to_door(comp, slab, x0, x1, z_base, z1, yb, extras.edge_profile,
                                              {.thickness = thickness}))
                    _cut_route_pocket(comp, slab, pk[0], pk[1], pk[2], pk[3], yb, route_depth);
                features::record(
                    slab, {features::route({pk[0], yb, pk[2], pk[1], yb + route_depth, pk[3]}, extras.edge_profile,
                                           route_depth)});
                out.hinge_target = slab;
            }
        } else {
            out.hinge_target = _mk(name, x0, x1, z_base, height, yb, y_face);
        }
    } catch (const std::exception&) {
        show_message("Panel face error:\n" + util::current_trace());
    }
    return out;
}

// ---------------------------------------------------------------- door leaves

std::optional<Bodies> PartsBuilderMixin::create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                                             double cab_width, double cab_height, double cab_depth,
                                                             double cab_thickness, const std::string& unit_type,
                                                             Bodies& bodies, const DoorOptions& o) {
    (void)cab_depth;
    (void)cab_thickness;
    try {
        auto comp = o.comp ? o.comp : design->rootComponent();
        // Cups and plate holes are placed from the component's origin planes.
        detail::require_floor_plane(comp, sketch_plane, "create_cabinet_door");
        const double top_gap = o.top_gap_override ? *o.top_gap_override : dval("reveals.door_top_gap", 0.45);
        const double side_gap = dval("reveals.door_side_gap", 0.3);
        const std::string prefix = o.name_prefix && !o.name_prefix->empty() ? *o.name_prefix : "Cabinet_Door";
        auto [leaves, drop] = front_sizing::door_leaves(cab_width, cab_height, o.is_double, o.is_upper, o.x_base,
                                                        side_gap, 0.6, top_gap, o.single_hinge_left, prefix);
        _set_length_param(design, "Door_Width", leaves.at(0).width, unit_type, "Individual door width");
        _set_length_param(design, "Door_Height", leaves.at(0).height, unit_type, "Cabinet door height");
        const bool alu = o.door_style == "Aluminum & Glass";
        const double lift = drop + o.z_base;
        const bool plates = o.hinge_mode == "side" && o.front_y_offset == 0.0;
        Bodies result;
        for (const auto& leaf : leaves) {
            const double x = leaf.x, w = leaf.width, h = leaf.height;
            Bodies parts;
            Ptr<BRepBody> target;
            const bool shaker = o.panel_style == "shaker" && !alu;
            if (shaker) {
                auto face = _build_panel_face(design, comp, sketch_plane, leaf.name, x, x + w, 0.0, h,
                                              o.front_y_offset, o.door_thickness, o.panel_style, bodies,
                                              {.edge_profile = o.edge_profile, .hinge_left = leaf.hinge_left});
                parts = face.created;
                target = face.hinge_target;
                // A flap's cups lie in its top rail, not in a stile.
                if (o.hinge_mode == "top")
                    for (const auto& b : parts)
                        if (b->name() == leaf.name + "_Rail_Top") target = b;
            } else {
                const double y0 = o.front_y_offset - o.door_thickness;
                auto body = _rect_body(comp, sketch_plane, leaf.name + "_Profile", {x, y0, x + w, o.front_y_offset}, h);
                if (!body) continue;
                Ptr<BRepBody> pane;
                if (alu) {
                    body->name(leaf.name + "_Alu_Frame");
                    pane = _create_alu_glass_door_body(comp, comp->sketches(), comp->features()->extrudeFeatures(),
                                                       comp->constructionPlanes(), sketch_plane, body, x, w, h,
                                                       o.door_thickness, o.alu_profile_width, leaf.name, bodies,
                                                       o.front_y_offset);
                } else {
                    body->name(leaf.name);
                }
                if (o.panel_style == "mdf_routed" && !alu)
                    _route_mdf_leaf(comp, body, x, w, h, y0, o.edge_profile, o.door_thickness);
                parts.push_back(body);
                if (pane) parts.push_back(pane);
                target = body;
            }
            CupCentres cups;
            if (target && alu) {
                // The 2 cm frame profile takes no cup: its hinges clamp to the profile.
                log::get_logger().info("Hinge cups not bored in the aluminium frame %s", target->name());
            } else if (target) {
                cups = _bore_hinge_holes(comp, target, x, w, h,
                                         {.hinge_on_left = leaf.hinge_left, .hinge_mode = o.hinge_mode,
                                          .back_y = o.front_y_offset, .thickness = o.door_thickness});
            }
            if (!cups.empty() && plates) {
                std::vector<double> zs;
                for (auto [cx, cz] : cups) {
                    (void)cx;
                    zs.push_back(cz + lift);
                }
                _bore_plate_holes(comp, bodies, leaf.hinge_left, x, x + w, zs);
            }
            if (lift != 0.0 && !parts.empty()) _lift_bodies(comp, parts, lift);
            if (target) {
                if (!shaker) bodies.push_back(target);
                result.push_back(target);
            }
        }
        return result;
    } catch (const std::exception& e) {
        show_message(std::string("Door creation failed: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace morvel::builders
