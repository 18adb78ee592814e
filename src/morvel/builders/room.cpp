/*
 * Turns a room plan into solid bodies: floor, walls and ceiling, then the openings cut into the
 * walls with their window and door parts, then the backsplash strips. ShellContext makes each of
 * them by extruding a closed outline from a given height, and holds a reference to the counts that
 * the build returns. The order matters, because an opening is cut only into a wall body made
 * earlier. Openings, their parts and strips fail one by one with a log entry while the build goes
 * on. At the end the bodies are measured and the counts logged.
 */
#include "morvel/builders/room.h"

#include <cmath>
#include <exception>
#include <map>

#include "host/core/geometry.h"
#include "host/fusion/fusion.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/core/log.h"
#include "util/format.h"
#include "util/plan_geometry.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::builders {

namespace {

using host::core::Appearance;
using host::core::Application;
using host::core::Material;
using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;
using host::fusion::Sketch;
namespace rm = morvel::room;

// Finish names under which a body shows its own material.
constexpr std::array<std::string_view, 5> kNaturalFinishes = {"Natural (No Paint)", "Natural Wood", "Material Default",
                                                              "Clear", "Natural Aluminum"};

// What one polygon extrusion made: the new body (none for a cut or when
// nothing was made) and whether an extrude feature was made at all.
struct PolyResult {
    Ptr<BRepBody> body;
    // A cut returns no body even when it succeeds, so a caller that cuts must test this flag and
    // not body.
    bool feature = false;
};

// The values of one shell build that its steps share: the host, the target component's collections and the counts being made.
class ShellContext {
public:
    // The collections are read from comp once, so the component must be settled before this is
    // constructed. counts is held by reference and must outlive the context.
    ShellContext(Ptr<Application> app, Ptr<Design> design, const Ptr<Component>& comp,
                 RoomBuildCounts& counts)
        : app_(std::move(app)),
          design_(std::move(design)),
          sketches_(comp->sketches()),
          planes_(comp->constructionPlanes()),
          extrudes_(comp->features()->extrudeFeatures()),
          base_plane_(comp->xYConstructionPlane()),
          counts_(counts) {}

    // A construction plane z above the component's XY plane (that plane
    // itself at z 0).
    Ptr<Base> plane_at(double z) {
        // Heights within 1e-9 of zero reuse the base plane. Any other height adds a new
        // construction plane on every call, even when two bodies start at the same level.
        if (std::fabs(z) < 1e-9) return base_plane_;
        auto in = planes_->createInput();
        in->setByOffset(base_plane_, ValueInput::createByReal(z));
        return planes_->add(in);
    }

    // The closed polygon pts (world XY) on a plane at z0, extruded up to z1:
    // a new body named `name`, or with cut_into a cut through those bodies
    // only. Nothing is made for a height under 0.05 or fewer than 3 points.
    PolyResult poly_body(const std::string& name, const util::Ring& pts, double z0, double z1,
                         const Bodies& cut_into = {}) {
        // This comes before the sketch is added, so a rejected outline leaves nothing in the
        // component. It also catches a z1 below z0, as the difference is then negative.
        if (z1 - z0 < 0.05 || pts.size() < 3) return {};
        auto sk = sketches_->add(plane_at(z0));
        sk->name((name.empty() ? std::string("Room_Cut") : name) + "_Profile");
        // A sketch's own axes need not match the world axes, so every point is converted into
        // sketch space. The point lies on the sketch plane, which is why its sketch z is set to 0.
        auto sp = [&](double x, double y) -> Ptr<Point3D> {
            try {
                auto q = sk->modelToSketchSpace(Point3D::create(x, y, z0));
                return Point3D::create(q->x(), q->y(), 0);
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "room shell: sketch point taken unconverted");
                return Point3D::create(x, y, 0);
            }
        };
        auto lines = sk->sketchCurves()->sketchLines();
        const std::size_t n = pts.size();
        for (std::size_t i = 0; i < n; ++i) {
            const util::Vec2& a = pts[i];
            // The modulo closes the ring: with four points, i = 3 joins the last point to the
            // first.
            const util::Vec2& b = pts[(i + 1) % n];
            // Fusion cannot draw a line of no length, so repeated points are skipped. This also
            // lets a ring repeat its first point at the end.
            if (std::fabs(b[0] - a[0]) < 1e-6 && std::fabs(b[1] - a[1]) < 1e-6) continue;
            lines->addByTwoPoints(sp(a[0], a[1]), sp(b[0], b[1]));
        }
        auto profs = sk->profiles();
        if (profs->count() == 0) return {};
        auto profile = profs->item(0);
        // The lines can enclose more than one region, for instance when the outline crosses
        // itself. The largest one is extruded, and on a tie the earlier one stays.
        if (profs->count() > 1) {
            double best = area(profile);
            for (std::size_t i = 1; i < profs->count(); ++i) {
                auto p = profs->item(i);
                const double a = area(p);
                if (a > best) {
                    best = a;
                    profile = p;
                }
            }
        }
        const bool cut = !cut_into.empty();
        auto in = extrudes_->createInput(
            profile, cut ? FeatureOperations::CutFeatureOperation : FeatureOperations::NewBodyFeatureOperation);
        in->setDistanceExtent(false, ValueInput::createByReal(z1 - z0));
        // Without a participant list Fusion would cut every body in the way, such as a
        // neighbouring wall at a corner.
        if (cut) in->participantBodies(cut_into);
        auto feature = extrudes_->add(in);
        PolyResult out;
        out.feature = feature != nullptr;
        if (cut || !feature) return out;
        auto made = feature->bodies();
        if (!made || made->count() == 0) return out;
        out.body = made->item(0);
        try {
            out.body->name(name);
        } catch (const std::exception&) {
            log::get_logger().warning(log::exc_info, "room shell: body not named " + name);
        }
        // Only new bodies are counted, including one whose name could not be set. Cuts have
        // returned before this point.
        ++counts_.bodies;
        return out;
    }

    // The appearance of a finish name; none for no name and the natural
    // finishes, or when none can be found.
    Ptr<Appearance> appr(const std::optional<std::string>& name) const {
        // A null result is normal and means no override: apply then leaves the body showing its
        // material.
        if (!name || name->empty()) return nullptr;
        for (auto natural : kNaturalFinishes)
            if (*name == natural) return nullptr;
        try {
            return materials::_find_appearance(app_, design_, *name);
        } catch (const std::exception&) {
            log::get_logger().warning(log::exc_info, "room shell: no appearance for " + *name);
            return nullptr;
        }
    }

    // Material first, then appearance; each is tried whatever the other did.
    static void apply(const Ptr<BRepBody>& body, const Ptr<Material>& mat, const Ptr<Appearance>& appr) {
        // Accepting a null body lets callers pass on the result of poly_body unchecked, as is done
        // for the floor and the ceiling.
        if (!body) return;
        if (mat) {
            try {
                body->material(mat);
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "room shell: material not set on " + body->name());
            }
        }
        if (appr) {
            try {
                body->appearance(appr);
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "room shell: appearance not set on " + body->name());
            }
        }
    }

private:
    static double area(const Ptr<host::fusion::Profile>& p) {
        // An unreadable area counts as 0, so any region with a readable area beats it. If none can
        // be read, the first profile is kept.
        try {
            auto a = p->areaProperties();
            return a ? a->area() : 0.0;
        } catch (const std::exception&) {
            log::get_logger().warning(log::exc_info, "room shell: profile area not read, taken as 0");
            return 0.0;
        }
    }

    Ptr<Application> app_;
    Ptr<Design> design_;
    Ptr<host::fusion::Sketches> sketches_;
    Ptr<host::fusion::ConstructionPlanes> planes_;
    Ptr<host::fusion::ExtrudeFeatures> extrudes_;
    Ptr<Base> base_plane_;
    RoomBuildCounts& counts_;
};

// Anything but a non-empty string, such as a JSON null or a number, counts as not set, and the
// caller's default applies.
std::optional<std::string> text_of(const util::OrderedJson& v) {
    if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
    return std::nullopt;
}

// t runs along the wall and d across it: d 0 is the wall's room face, positive values go into its
// thickness and negative ones into the room.
util::Vec2 at(const rm::Wall& w, double t, double d) { return rm::wall_point(w, t, d); }

std::string tuple_text(const double* v, std::size_t n) {
    std::vector<std::string> parts;
    // Adding 0.0 turns a negative zero into a plain one, so a coordinate of -0.0 is not written
    // with a minus sign.
    for (std::size_t i = 0; i < n; ++i) parts.push_back(util::repr(v[i] + 0.0));
    return "(" + util::join(parts, ", ") + ")";
}

}  // namespace

// Writes the counts in the form of a Python dict. The box and the translation are added only when
// they were read, so a missing key means not measured and not zero.
std::string RoomBuildCounts::text() const {
    std::string s = util::format("{'walls': %d, 'windows': %d, 'doors': %d, 'splash': %d, 'bodies': %d", walls,
                                 windows, doors, splash, bodies);
    if (bbox) s += ", 'bbox': " + tuple_text(bbox->data(), 6);
    if (occ_translation) s += ", 'occ_translation': " + tuple_text(occ_translation->data(), 3);
    return s + "}";
}

// The names are in order of preference and the first material found wins. A lookup that throws is
// logged and the next name tried; null means that none was found.
Ptr<Material> RoomBuilderMixin::_room_material(const Ptr<Application>& app, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        try {
            if (auto m = materials::_find_material(app, name)) return m;
        } catch (const std::exception&) {
            log::get_logger().warning(log::exc_info, "room shell: material lookup failed for " + name);
        }
    }
    return nullptr;
}

RoomBuildCounts RoomBuilderMixin::_build_room_shell(const Ptr<Design>& design, const BuildChoices& choices,
                                                    const rm::RoomPlan& plan, const Ptr<Component>& comp_in) {
    RoomBuildCounts counts;
    // A plan that is not ok returns zero counts before the design is touched.
    if (!plan.ok) return counts;
    auto& logger = log::get_logger();

    auto app = Application::get();
    auto root = design->rootComponent();
    Ptr<host::fusion::Occurrence> occ;
    Ptr<Component> comp = comp_in;
    // Without a component from the caller, the shell goes into a new one under an identity
    // transform. The naming has its own try, so a refused name does not throw away a component
    // that was already made; any other failure falls back to the root component.
    if (!comp) {
        try {
            occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
            comp = occ->component();
            try {
                comp->name("Room");
            } catch (const std::exception&) {
                logger.warning(log::exc_info, "room shell: component not named Room");
            }
        } catch (const std::exception&) {
            logger.warning(log::exc_info, "room shell: no Room occurrence, building into the root component");
            comp = root;
        }
        if (!comp) comp = root;
    }

    ShellContext ctx(app, design, comp, counts);
    const double z_floor = plan.z_floor, H = plan.H, wall_t = plan.wall_t;

    const std::vector<std::string> wall_names(detail::WALL_MATS.begin(), detail::WALL_MATS.end());
    const auto wall_mat = _room_material(app, wall_names);
    const auto wall_appr = ctx.appr(text_of(plan.wall_finish));
    const auto ceil_appr = ctx.appr(text_of(plan.ceiling_finish));
    auto floor_mat = _room_material(app, {text_of(plan.floor_material).value_or("Oak")});
    // A floor without a material of its own takes the walls' material, which can itself be null.
    if (!floor_mat) floor_mat = wall_mat;
    const auto alu_mat = _room_material(app, {"Aluminum"});
    const auto glass_mat = _room_material(app, {"Glass"});
    const auto finishes = choices.finishes.value_or(build_choices::FinishChoices{});
    // Both defaults are natural finishes, for which appr returns null, so the parts then show the
    // plain aluminium or glass material.
    const auto alu_appr = ctx.appr(finishes.alu_frame_color.value_or("Natural Aluminum"));
    const auto glass_appr = ctx.appr(finishes.glass_color.value_or("Clear"));
    const auto white_appr = ctx.appr(std::string("White"));
    // The strips take the island countertop's finish.
    BodyFinisher splash_finish;
    // If this throws, splash_finish stays empty. It is tested before each use, and the strips are
    // then built without a finish.
    try {
        splash_finish = _island_counter_finisher(choices, design);
    } catch (const std::exception&) {
        logger.warning(log::exc_info, "room shell: no countertop finish for the backsplash");
    }

    util::Ring outer;
    for (const auto& p : plan.outer) outer.push_back({p[0], p[1]});
    // The slab grows down from z_floor, so z_floor is the floor's upper face, on which the walls
    // stand.
    const auto floor = ctx.poly_body("Room_Floor", outer, z_floor - plan.floor_t, z_floor).body;
    ShellContext::apply(floor, floor_mat, nullptr);

    // A wall whose body was not made is absent from this map, and its openings are skipped for
    // that reason. The other map holds pointers into plan.walls, which the const plan keeps in
    // place for the whole build.
    std::map<int, Ptr<BRepBody>> wall_bodies;
    std::map<int, const rm::Wall*> walls_by_i;
    for (const auto& w : plan.walls) {
        const util::Ring poly(w.poly.begin(), w.poly.end());
        const auto b = ctx.poly_body(util::format("Room_Wall_%d", w.i + 1), poly, z_floor, z_floor + H).body;
        if (!b) continue;
        wall_bodies[w.i] = b;
        ShellContext::apply(b, wall_mat, wall_appr);
        ++counts.walls;
    }
    // The ceiling starts where the walls end and grows upwards, so H is the clear height of the
    // room.
    const auto ceiling = ctx.poly_body("Room_Ceiling", outer, z_floor + H, z_floor + H + plan.ceiling_t).body;
    ShellContext::apply(ceiling, wall_mat, ceil_appr);
    for (const auto& w : plan.walls) walls_by_i[w.i] = &w;

    int n_win = 0, n_door = 0;
    for (const auto& op : plan.openings) {
        const auto wi = walls_by_i.find(op.wall);
        const auto bi = wall_bodies.find(op.wall);
        if (wi == walls_by_i.end() || bi == wall_bodies.end()) continue;
        const rm::Wall& w = *wi->second;
        // The cut runs 0.5 past both wall faces, so no thin skin is left where faces would
        // coincide: for a wall_t of 10 it spans d -0.5 to 10.5.
        const util::Ring cut{at(w, op.t0, -0.5), at(w, op.t1, -0.5), at(w, op.t1, wall_t + 0.5),
                                  at(w, op.t0, wall_t + 0.5)};
        try {
            const PolyResult r = ctx.poly_body("", cut, z_floor + op.sill, z_floor + op.sill + op.h, {bi->second});
            // A cut that made no feature left the wall closed: the opening
            // is not built.
            if (!r.feature) {
                logger.error("room opening cut failed (wall %d): no cut was made", op.wall);
                continue;
            }
        } catch (const std::exception&) {
            logger.exception("room opening cut failed (wall %d)", op.wall);
            continue;
        }
        std::string prefix;
        // The number goes up only after a successful cut, so names have no gaps and the counters
        // equal the openings really cut. Parts that fail later do not lower them.
        if (op.kind == rm::OpeningKind::Window)
            prefix = util::format("Room_Window_%d_", ++n_win);
        else
            prefix = util::format("Room_Entry_%d_", ++n_door);
        for (const auto& p : op.parts) {
            const util::Ring outline{at(w, p.t0, p.d0), at(w, p.t1, p.d0), at(w, p.t1, p.d1), at(w, p.t0, p.d1)};
            try {
                const auto b = ctx.poly_body(prefix + p.name, outline, z_floor + p.z0, z_floor + p.z1).body;
                if (!b) continue;
                // The frame depends on the kind of opening: a window's is aluminium, while a
                // door's falls through to the wall material in white, like the remaining parts.
                // Handles are aluminium on both.
                if (p.group == "glass")
                    ShellContext::apply(b, glass_mat, glass_appr);
                else if (p.group == "handle" || (p.group == "frame" && op.kind == rm::OpeningKind::Window))
                    ShellContext::apply(b, alu_mat, alu_appr);
                else
                    ShellContext::apply(b, wall_mat, white_appr);
            } catch (const std::exception&) {
                logger.exception("room opening part %s failed", p.name);
            }
        }
    }
    counts.windows = n_win;
    counts.doors = n_door;

    // A thickness of exactly 0 stands for not given and becomes 1.0.
    const double st = plan.splash_t != 0.0 ? plan.splash_t : 1.0;
    for (std::size_t k = 0; k < plan.backsplash.size(); ++k) {
        const rm::Strip& s = plan.backsplash[k];
        const auto wi = walls_by_i.find(s.wall);
        // The strip needs only the wall's position, not its body, so it is built even where the
        // wall itself was not made.
        if (wi == walls_by_i.end()) continue;
        const rm::Wall& w = *wi->second;
        // The outline starts on the wall face and goes st into the room, hence the negative d.
        const util::Ring outline{at(w, s.t0, 0.0), at(w, s.t1, 0.0), at(w, s.t1, -st), at(w, s.t0, -st)};
        // Numbers follow the place in the plan, so a skipped strip leaves a gap: if the second of
        // three fails, Backsplash_1 and Backsplash_3 remain.
        const int number = static_cast<int>(k) + 1;
        try {
            // The strip's heights are used as they are, without z_floor, unlike those of the
            // openings and their parts.
            const auto b = ctx.poly_body(util::format("Backsplash_%d", number), outline, s.z0, s.z1).body;
            if (!b) continue;
            ++counts.splash;
            if (splash_finish) splash_finish(b);
        } catch (const std::exception&) {
            logger.exception("backsplash strip %d failed", number);
        }
    }

    try {
        // An occurrence gives its bodies in assembly coordinates, the component in its own. In a
        // component given by the caller, bodies that were there before are measured too.
        auto src = occ ? occ->bRepBodies() : comp->bRepBodies();
        std::optional<util::WorldBox> bb;
        for (std::size_t i = 0; i < src->count(); ++i) {
            try {
                auto box = src->item(i)->boundingBox();
                auto lo = box->minPoint(), hi = box->maxPoint();
                const util::WorldBox v{lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()};
                if (!bb) {
                    bb = v;
                    continue;
                }
                // Indices 0 to 2 are minima and 3 to 5 maxima. A box (0, 0, 0, 4, 3, 2) joined
                // with (-1, 1, 0, 3, 5, 2) becomes (-1, 0, 0, 4, 5, 2).
                for (int j = 0; j < 3; ++j) {
                    if (v[j] < (*bb)[j]) (*bb)[j] = v[j];
                    if (v[j + 3] > (*bb)[j + 3]) (*bb)[j + 3] = v[j + 3];
                }
            } catch (const std::exception&) {
                logger.warning(log::exc_info, "room shell: a body's box not read");
            }
        }
        // With no readable body the box stays unset, so it cannot be mistaken for an empty box at
        // the origin.
        if (bb) counts.bbox = bb;
        if (occ) {
            try {
                auto t = occ->transform()->translation();
                counts.occ_translation = std::array<double, 3>{t->x(), t->y(), t->z()};
            } catch (const std::exception&) {
                logger.warning(log::exc_info, "room shell: occurrence translation not read");
            }
        }
    } catch (const std::exception&) {
        logger.warning(log::exc_info, "room shell: bounding box not read");
    }
    logger.info("Room shell built: %s", counts.text());
    return counts;
}

}  // namespace morvel::builders
