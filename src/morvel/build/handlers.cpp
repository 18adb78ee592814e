#include "morvel/build/handlers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "morvel/build/appliances.h"
#include "morvel/build/orient.h"
#include "morvel/build/room.h"
#include "morvel/build/sketch_codes.h"
#include "morvel/builders/builder.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"
#include "util/pyvalue.h"

namespace morvel::handlers {

namespace core = host::core;
namespace fusion = host::fusion;
using builders::Bodies;
using builders::Builder;
using Vec3 = std::array<double, 3>;

namespace {

// ------------------------------------------------------------ dialog reading

double value_of(const Ptr<core::CommandInputs>& in, const char* id, double fallback) {
    auto v = core::ValueCommandInput::cast(in ? in->itemById(id) : nullptr);
    return v ? v->value() : fallback;
}

std::string choice_of(const Ptr<core::CommandInputs>& in, const char* id, const std::string& fallback) {
    auto d = core::DropDownCommandInput::cast(in ? in->itemById(id) : nullptr);
    auto item = d ? d->selectedItem() : nullptr;
    return item ? item->name() : fallback;
}

int count_of(const Ptr<core::CommandInputs>& in, const char* id, int fallback) {
    auto sp = core::IntegerSpinnerCommandInput::cast(in ? in->itemById(id) : nullptr);
    return sp ? sp->value() : fallback;
}

bool check_of(const Ptr<core::CommandInputs>& in, const char* id, bool fallback) {
    auto b = core::BoolValueCommandInput::cast(in ? in->itemById(id) : nullptr);
    return b ? b->value() : fallback;
}

std::vector<Ptr<core::Base>> picks_of(const Ptr<core::CommandInputs>& in, const char* id) {
    std::vector<Ptr<core::Base>> out;
    auto s = core::SelectionCommandInput::cast(in ? in->itemById(id) : nullptr);
    if (!s) return out;
    for (int i = 0; i < s->selectionCount(); ++i)
        if (auto e = s->selection(i)->entity()) out.push_back(e);
    return out;
}

// ------------------------------------------------------------ one cabinet

// The dimensions and choices of one cabinet, from the dialog and then from
// the cabinet's own sketch texts.
struct CabinetSpec {
    std::string name;
    double width = 60.0, height = 77.5, depth = 35.0;
    double thickness = 1.6, back = 0.6;
    std::string interior = "None (Structure Only)";
    bool upper = false;
    std::string construction;  // "faceframe" or frameless ("")
    builders::InteriorOptions options;
};

CabinetSpec spec_from_dialog(const Ptr<core::CommandInputs>& in) {
    CabinetSpec s;
    s.width = value_of(in, "cabinetWidth", s.width);
    s.height = value_of(in, "cabinetHeight", s.height);
    s.depth = value_of(in, "cabinetDepth", s.depth);
    s.thickness = value_of(in, "cabinetThickness", s.thickness);
    s.back = value_of(in, "cabinetBackThickness", s.back);
    s.interior = choice_of(in, "cabinetInterior", s.interior);
    s.upper = check_of(in, "isUpperCabinet", false);
    s.construction = choice_of(in, "constructionStyle", "Frameless") == "Face Frame" ? "faceframe" : "";
    if (check_of(in, "lightingSlotEnable", false) && s.upper)
        s.options.lighting_params = {{"enabled", true},
                                     {"slot_width", value_of(in, "lightingSlotWidth", 2.0)},
                                     {"slot_depth", value_of(in, "lightingSlotDepth", 1.0)},
                                     {"slot_distance", value_of(in, "lightingSlotDistance", 5.0)}};
    return s;
}

// The sketch texts' overrides laid over the dialog's values.
void apply_texts(CabinetSpec& s, const util::Json& ov) {
    if (!ov.is_object()) return;
    auto num = [&](const char* key) -> std::optional<double> {
        auto it = ov.find(key);
        if (it == ov.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    if (auto h = num("height_cm"); h && *h > 0) s.height = *h;
    if (auto t = num("carcass_cm")) s.thickness = *t;
    if (auto b = num("back_cm")) s.back = *b;
    if (auto it = ov.find("interior"); it != ov.end() && it->is_string()) s.interior = it->get<std::string>();
    if (auto n = num("shelf_count")) s.options.shelf_count_override = static_cast<int>(*n);
    if (auto n = num("drawer_count")) s.options.drawer_count_override = static_cast<int>(*n);
    if (auto it = ov.find("drawer_style"); it != ov.end() && it->is_string())
        s.options.drawer_style_override = it->get<std::string>();
    if (auto it = ov.find("upper"); it != ov.end() && it->is_boolean()) s.upper = it->get<bool>();
    s.options.text_ov = ov;
}

// What a builder said of one cabinet.
struct Outcome {
    bool built = true;
    std::string error;
};

// Runs one cabinet's builder with the cabinet's own bodies list; a builder
// that throws or reports a failure is recorded as failed, never as built.
template <class F>
void build_with(const std::string& name, BuildReport& report, F&& builder) {
    try {
        Bodies bodies;  // this cabinet's own list
        const Outcome o = util::with_context("cabinet " + name, [&] { return builder(bodies); });
        if (o.built)
            report.built.push_back(name);
        else
            report.failed.emplace_back(name, o.error.empty() ? "the builder reported a failure" : o.error);
    } catch (const std::exception&) {
        log::step_failed("Build: " + name);
        report.failed.emplace_back(name, util::error_text(std::current_exception()));
    }
}

// One cabinet through the interior builder.
void build_one(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
               const Ptr<core::CommandInputs>& in, const Ptr<fusion::Component>& comp, const CabinetSpec& s,
               BuildReport& report) {
    build_with(s.name, report, [&](Bodies& bodies) {
        auto opts = s.options;
        opts.construction_style = s.construction;
        const auto st = b._build_cabinet_interior(ui, design, in, comp, comp->xYConstructionPlane(), s.interior,
                                                  s.width, s.height, s.depth, s.thickness, s.back,
                                                  s.depth - s.back, "cm", s.upper, bodies, opts);
        return Outcome{st.built, st.error};
    });
}

// A new component of the root placed so that its XY plane at z = 0 lies on
// the frame (origin, x, y; z = x × y).
Ptr<fusion::Component> placed_component(const Ptr<fusion::Design>& design, const std::string& name, const Vec3& o,
                                        const Vec3& x, const Vec3& y) {
    const Vec3 z{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    auto m = core::Matrix3D::create();
    m->setToAlignCoordinateSystems(core::Point3D::create(), core::Vector3D::create(1, 0, 0),
                                   core::Vector3D::create(0, 1, 0), core::Vector3D::create(0, 0, 1),
                                   core::Point3D::create(o[0], o[1], o[2]), core::Vector3D::create(x[0], x[1], x[2]),
                                   core::Vector3D::create(y[0], y[1], y[2]), core::Vector3D::create(z[0], z[1], z[2]));
    auto occ = design->rootComponent()->occurrences()->addNewComponent(m);
    auto comp = occ->component();
    comp->name(name);
    return comp;
}

// ------------------------------------------------------------ single build

// The picked plane's frame, else the XY plane's.
void picked_frame(const Ptr<core::CommandInputs>& in, Vec3& o, Vec3& x, Vec3& y) {
    o = {0, 0, 0};
    x = {1, 0, 0};
    y = {0, 1, 0};
    const auto picks = picks_of(in, "planeSel");
    if (picks.empty()) return;
    Ptr<core::Plane> plane;
    if (auto cp = fusion::ConstructionPlane::cast(picks.front()))
        plane = cp->geometry();
    else if (auto face = fusion::BRepFace::cast(picks.front()))
        plane = core::Plane::cast(face->geometry());
    if (!plane) throw std::invalid_argument("the picked sketch plane is not planar");
    const auto po = plane->origin();
    const auto u = plane->uDirection();
    const auto v = plane->vDirection();
    o = {po->x(), po->y(), po->z()};
    x = {u->x(), u->y(), u->z()};
    y = {v->x(), v->y(), v->z()};
}

void single_build(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                  const Ptr<core::CommandInputs>& in, BuildReport& report) {
    const std::string type = choice_of(in, "projectType", "Cabinet");
    CabinetSpec s = spec_from_dialog(in);
    s.name = type;
    static const std::set<std::string> known = {"Cabinet", "Corner Cabinet", "Oven & Microwave Cabinet",
                                                 "Fridge Cabinet", "Toekick"};
    if (!known.count(type)) {
        report.skipped.emplace_back(type, "unknown project type");
        return;
    }
    Vec3 o, x, y;
    try {
        picked_frame(in, o, x, y);
    } catch (const std::exception&) {
        log::step_failed("Build: sketch plane");
        report.failed.emplace_back(s.name, util::error_text(std::current_exception()));
        return;
    }
    Ptr<fusion::Component> comp;
    try {
        comp = placed_component(design, s.name, o, x, y);
    } catch (const std::exception&) {
        log::step_failed("Build: cabinet component");
        report.failed.emplace_back(s.name, util::error_text(std::current_exception()));
        return;
    }
    const std::string unit = "cm";
    auto plane = [&] { return comp->xYConstructionPlane(); };
    if (type == "Cabinet") {
        build_one(b, ui, design, in, comp, s, report);
    } else if (type == "Corner Cabinet") {
        const std::string corner = choice_of(in, "cornerType", "Left Corner");
        build_with(s.name, report, [&](Bodies& bodies) {
            const auto st = corner == "L-Shape"
                ? b._build_L_corner_cabinet(ui, design, in, comp, plane(), s.width, s.width, s.depth, s.depth,
                                            s.height, s.thickness, s.back,
                                            count_of(in, "cornerShelfCount", 3),
                                            unit, bodies)
                : b._build_corner_cabinet(ui, design, in, comp, plane(), corner, s.width, s.height, s.depth,
                                          s.thickness, value_of(in, "sholder_width", 65.0), s.back,
                                          s.depth - s.back, unit, bodies);
            return Outcome{st.built, st.error};
        });
    } else if (type == "Oven & Microwave Cabinet") {
        build_with(s.name, report, [&](Bodies& bodies) {
            const auto st = b._build_appliance_tower(ui, design, in, comp, plane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, unit, bodies);
            return Outcome{st.built, st.error};
        });
    } else if (type == "Fridge Cabinet") {
        build_with(s.name, report, [&](Bodies& bodies) {
            const auto st = b._build_fridge_cabinet(ui, design, in, comp, plane(), s.width, s.height, s.depth,
                                                    s.thickness, value_of(in, "fridgeTopBoxHeight", 40.0),
                                                    value_of(in, "doorThickness", 1.8), unit, bodies, s.back);
            return Outcome{st.built, st.error};
        });
    } else {  // Toekick
        build_with(s.name, report, [&](Bodies& bodies) {
            b._build_single_toekick(comp, plane(), value_of(in, "toekickWidth", 60.0),
                                    value_of(in, "toekickDepth", 35.0), value_of(in, "toekickHeight", 10.0),
                                    value_of(in, "toekickThickness", 1.9), bodies);
            if (bodies.empty()) return Outcome{false, "no toekick part was made"};
            return Outcome{};
        });
    }
}

// ------------------------------------------------------------ batch build

Vec3 world(const Ptr<fusion::Sketch>& sk, const Ptr<core::Point3D>& p) {
    const auto w = sk->sketchToModelSpace(p);
    return {w->x(), w->y(), w->z()};
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The four corners of a rectangle profile in loop order, world space; none
// when the outer loop is not four straight lines.
std::optional<std::array<Vec3, 4>> rect_corners(const Ptr<fusion::Profile>& prof) {
    const auto sk = prof->parentSketch();
    auto loops = prof->profileLoops();
    Ptr<fusion::ProfileLoop> outer;
    for (std::size_t i = 0; i < loops->count(); ++i)
        if (loops->item(i)->isOuter()) outer = loops->item(i);
    if (!outer || outer->profileCurves()->count() != 4) return std::nullopt;
    std::vector<std::pair<Vec3, Vec3>> edges;
    for (std::size_t i = 0; i < 4; ++i) {
        auto line = core::Line3D::cast(outer->profileCurves()->item(i)->geometry());
        if (!line) return std::nullopt;
        edges.emplace_back(world(sk, line->startPoint()), world(sk, line->endPoint()));
    }
    // Walk the loop: each edge starts where the last one ended.
    auto close = [](const Vec3& a, const Vec3& b) { return norm(sub(a, b)) < 1e-6; };
    std::array<Vec3, 4> c{};
    c[0] = edges[0].first;
    c[1] = edges[0].second;
    std::vector<bool> used(4, false);
    used[0] = true;
    for (int k = 2; k < 4; ++k) {
        bool found = false;
        for (std::size_t i = 0; i < 4 && !found; ++i) {
            if (used[i]) continue;
            if (close(edges[i].first, c[k - 1])) c[k] = edges[i].second, found = used[i] = true;
            else if (close(edges[i].second, c[k - 1])) c[k] = edges[i].first, found = used[i] = true;
        }
        if (!found) return std::nullopt;
    }
    return c;
}

struct DrawnRect {
    std::string name;
    sketch_codes::ProfileRef where;
    Vec3 origin{};
    Vec3 wdir{}, ddir{};
    double width = 0.0, depth = 0.0;
};

// The rectangle's frame: the front edge starts at the corner nearest the
// plan's least corner and runs counter-clockwise (width along it, depth to
// its left), squared with the width kept.
DrawnRect frame_of(const std::array<Vec3, 4>& c, const sketch_codes::ProfileRef& where, Builder& b) {
    // Counter-clockwise order seen from above.
    std::array<Vec3, 4> p = c;
    double area2 = 0.0;
    for (int i = 0; i < 4; ++i) area2 += p[i][0] * p[(i + 1) % 4][1] - p[(i + 1) % 4][0] * p[i][1];
    if (area2 < 0) std::reverse(p.begin(), p.end());
    int start = 0;
    for (int i = 1; i < 4; ++i) {
        const double s = p[i][0] + p[i][1], best = p[start][0] + p[start][1];
        if (s < best - 1e-9 || (std::abs(s - best) <= 1e-9 && p[i][1] < p[start][1])) start = i;
    }
    const Vec3 o = p[start];
    const Vec3 e1 = sub(p[(start + 1) % 4], o);
    const Vec3 e2 = sub(p[(start + 3) % 4], o);
    const auto sq = sketch_codes::square_frame(e1, e2, {0, 0, 1}, where);
    if (sq.warning) b.add_job_warning(*sq.warning);
    DrawnRect r;
    r.where = where;
    r.origin = o;
    r.wdir = sq.wdir;
    r.ddir = sq.ddir;
    r.width = norm(e1);
    r.depth = norm(e2) * sq.depth_factor;
    return r;
}

// ------------------------------------------------------------ the batch run
//
// A batch run goes through its stages in a fixed order (docs/build.md):
// read every picked profile and its texts, parse the texts, plan (the
// fronts' orientation, corners, islands, covers), build the room shell, the
// cabinets, covers and skins, the countertops, the hood cuts and at last the
// appliances of every slot the builders listed. Each stage reads and adds to
// the one `Run` record; a stage that fails is named in the summary and the
// run goes on.

// One picked profile through the run.
struct Drawn {
    std::string name;                 // "Cabinet N", in pick order
    Ptr<fusion::Profile> profile;
    sketch_codes::ProfileRef where;
    std::optional<DrawnRect> rect;    // none: not a four-line rectangle
    std::vector<std::string> texts;   // the profile's own texts
    util::Json ov;                    // what the texts say (null when none)
    std::string kind;                 // ov's kind, "" when none
    CabinetSpec spec;                 // the dialog's values under the texts'
    bool planned_away = false;        // taken by a planner (its own reason is in the report)
    // What building it gave.
    Ptr<fusion::Component> comp;
    bool built = false;
    Bodies bodies;
};

struct Run {
    Builder& b;
    Ptr<core::UserInterface> ui;
    Ptr<fusion::Design> design;
    Ptr<core::CommandInputs> in;
    BuildReport& report;
    CabinetSpec dialog;
    std::vector<Ptr<fusion::Sketch>> sketches;  // the sketches holding the picks
    std::vector<Drawn> drawn;
    // Gathered while building, used by the later stages.
    std::vector<builders::CountertopSlabRecord> slabs;
    std::vector<appliances::ApplianceSlot> slots;
    std::vector<builders::HoodOpeningRecord> hoods;
    std::vector<builders::SkinTriple> skins;  // bottom skins of the upper runs
};

// Runs one stage; an error reaching it is logged and named in the summary.
template <class F>
void stage(Run& run, const std::string& what, F&& body) {
    try {
        body();
    } catch (const std::exception&) {
        log::step_failed("Build: " + what);
        run.report.failed.emplace_back(what, util::error_text(std::current_exception()));
    }
}

// 1. Read: every picked sketch's texts (world positions), then each
// profile's frame and own texts.
void read_profiles(Run& run, const std::vector<Ptr<core::Base>>& picks) {
    Builder& b = run.b;
    for (const auto& pick : picks)
        if (auto prof = fusion::Profile::cast(pick))
            if (auto sk = prof->parentSketch();
                sk && std::find(run.sketches.begin(), run.sketches.end(), sk) == run.sketches.end())
                run.sketches.push_back(sk);
    for (const auto& sk : run.sketches) {
        auto texts = sk->sketchTexts();
        for (std::size_t i = 0; i < texts->count(); ++i)
            b.sketch_texts.push_back({world(sk, texts->item(i)->position()), texts->item(i)->text()});
    }
    std::size_t n = 0;
    for (const auto& pick : picks) {
        Drawn d;
        d.name = "Cabinet " + std::to_string(++n);
        d.profile = fusion::Profile::cast(pick);
        if (!d.profile) {
            run.report.skipped.emplace_back(d.name, "the pick is not a sketch profile");
            continue;
        }
        d.where = {d.profile->parentSketch()->name(), std::nullopt};
        auto profs = d.profile->parentSketch()->profiles();
        for (std::size_t i = 0; i < profs->count(); ++i)
            if (profs->item(i) == d.profile) d.where.index = i;
        try {
            if (const auto corners = rect_corners(d.profile)) {
                d.rect = frame_of(*corners, d.where, b);
                d.rect->name = d.name;
                orient::BatchRect br;
                br.width = d.rect->width;
                br.depth = d.rect->depth;
                br.x = d.rect->origin[0];
                br.y = d.rect->origin[1];
                br.z = d.rect->origin[2];
                br.wdir = d.rect->wdir;
                br.ddir = d.rect->ddir;
                d.texts = b._rect_own_texts(br, d.rect->depth);
                b.text_profiles.emplace_back(d.texts, d.where);
            }
            run.drawn.push_back(std::move(d));
        } catch (const std::exception&) {
            log::step_failed("Build: reading " + sketch_codes::describe(d.where));
            run.report.failed.emplace_back(d.name, util::error_text(std::current_exception()));
        }
    }
}

// 2. Parse each profile's texts; the record overrides the dialog.
void parse_codes(Run& run) {
    for (auto& d : run.drawn) {
        d.spec = run.dialog;
        d.spec.name = d.name;
        if (d.rect) {
            d.spec.width = d.rect->width;
            d.spec.depth = d.rect->depth;
        }
        run.b.text_profile = d.where;
        if (!d.texts.empty()) d.ov = util::Json::parse(run.b._parse_symbol_overrides(d.texts).dump());
        apply_texts(d.spec, d.ov);
        if (d.ov.is_object() && d.ov.contains("kind") && d.ov["kind"].is_string()) d.kind = d.ov["kind"].get<std::string>();
    }
}

// 3. Plan: the fronts' orientation, corners, islands and covers.
void plan_orientation(Run&) {}
void plan_corners(Run&) {}
void plan_islands(Run&) {}
void plan_covers(Run&) {}

// 4. The room shell of the picked room profile.

// ------------------------------------------------------------ the room shell
//
// The room is drawn in a sketch of its own: the picked profile's boundary is
// the inside face of the walls; opening boxes are the other rectangles of
// that sketch (closed ones, or drawn with construction lines) with their
// WINDOW / DOOR texts; CEILING and WALL texts anywhere else in the sketch.
// The batch's cabinets are read from their drawn frames and texts (the room
// comes before they are built): their heights settle the ceiling, the base
// runs' back edges and the uppers' undersides bound the backsplash.

// Corners of a room boundary further apart in height: the sketch is not
// level, and its walls are not built.
constexpr double LEVEL_TOL = 0.1;

// What the room planner is told of the cabinets.
struct RoomCabinets {
    std::vector<room::Neighbour> records;
    std::vector<room::BaseBack> base_backs;
    std::vector<room::Upper> uppers;
};

// What the room sketch gives the planner.
struct RoomSketch {
    sketch_codes::ProfileRef where;
    room::Ring ring;  // empty: the boundary does not close
    int curved = 0;   // boundary curves that are no straight line (left out)
    double z_spread = 0;  // how far the boundary's ends lie apart in height
    std::vector<room::OpeningBox> boxes;
    std::vector<std::string> texts;  // the room-level texts
};

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// The room settings: the active standard's room section, the dialog's room
// group over it (a wall thickness must be above 0, a height not below 0; a
// value beyond is warned about and the standard's kept).
util::OrderedJson room_config(Builder& b, const Ptr<core::CommandInputs>& in) {
    util::OrderedJson cfg = util::OrderedJson::object();
    const auto section = standards::val("room");
    if (section.is_object()) cfg = section;
    auto dialog = [&](const char* id, const char* key, const char* label, bool zero_allowed) {
        auto v = core::ValueCommandInput::cast(in ? in->itemById(id) : nullptr);
        if (!v) return;
        const double x = v->value();
        if (std::isfinite(x) && (x > 0.0 || (zero_allowed && x == 0.0)))
            cfg[key] = x;
        else
            b.add_job_warning(util::format("Room: the dialog's %s of %s cm is refused; the standard's is used", label,
                                           util::repr(x)));
    };
    dialog("roomWallThickness", "wall_thickness", "wall thickness", false);
    dialog("roomHeight", "height", "ceiling height", true);
    return cfg;
}

// The room sketch read in world coordinates: the boundary ring from the
// picked profile's outer loop (each piece as its whole sketch line, as the
// ring builder expects), the opening boxes and the texts.
RoomSketch read_room_sketch(const Ptr<fusion::Profile>& prof, const std::vector<Ptr<core::Base>>& cabinet_picks) {
    RoomSketch rs;
    const auto sk = prof->parentSketch();
    if (!sk) throw std::invalid_argument("the room profile has no sketch");
    rs.where = {sk->name(), std::nullopt};
    auto profs = sk->profiles();
    for (std::size_t i = 0; i < profs->count(); ++i)
        if (profs->item(i) == prof) rs.where.index = i;

    std::vector<room::EdgeEntry> edges;
    auto loops = prof->profileLoops();
    for (std::size_t i = 0; i < loops->count(); ++i) {
        if (!loops->item(i)->isOuter()) continue;
        auto curves = loops->item(i)->profileCurves();
        for (std::size_t k = 0; k < curves->count(); ++k) {
            auto line = fusion::SketchLine::cast(curves->item(k)->sketchEntity());
            if (!line) {
                ++rs.curved;
                continue;
            }
            const auto g = line->geometry();
            const Vec3 a = world(sk, g->startPoint()), e = world(sk, g->endPoint());
            edges.push_back({a[0], a[1], a[2], e[0], e[1], e[2]});
        }
    }
    if (!edges.empty()) {
        double lo = edges[0][2], hi = lo;
        for (const auto& e : edges)
            for (const double z : {e[2], e[5]}) lo = std::min(lo, z), hi = std::max(hi, z);
        rs.z_spread = hi - lo;
    }
    for (const auto& p : room::chain_ring(edges)) rs.ring.push_back({p[0], p[1], p[2]});
    const double z = rs.ring.empty() ? 0.0 : rs.ring.front()[2];

    std::vector<sketch_codes::PlacedText> placed;
    auto texts = sk->sketchTexts();
    for (std::size_t i = 0; i < texts->count(); ++i)
        placed.push_back({world(sk, texts->item(i)->position()), texts->item(i)->text()});

    // Opening boxes: the sketch's other closed rectangles (not the cabinets
    // picked from it), then the rectangles of construction lines.
    std::vector<sketch_codes::Footprint> footprints;
    for (std::size_t i = 0; i < profs->count(); ++i) {
        const auto p = profs->item(i);
        if (p == prof || std::find(cabinet_picks.begin(), cabinet_picks.end(), p) != cabinet_picks.end()) continue;
        const auto c = rect_corners(p);
        if (!c) continue;
        sketch_codes::Footprint fp;
        fp.origin = (*c)[0];
        const Vec3 w = sub((*c)[1], (*c)[0]), d = sub((*c)[3], (*c)[0]);
        fp.width = norm(w);
        fp.depth = norm(d);
        if (fp.width < 1e-9 || fp.depth < 1e-9) continue;
        fp.wdir = scaled(w, 1.0 / fp.width);
        fp.ddir = scaled(d, 1.0 / fp.depth);
        room::OpeningBox box;
        box.corners = std::vector<room::Point>{};
        for (const auto& q : *c) box.corners->push_back({q[0], q[1], q[2]});
        box.texts = sketch_codes::own_texts(fp, placed);
        rs.boxes.push_back(std::move(box));
        footprints.push_back(fp);
    }
    std::vector<room::Segment> construction;
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        const auto line = lines->item(i);
        if (!line->isConstruction()) continue;
        const auto g = line->geometry();
        const Vec3 a = world(sk, g->startPoint()), e = world(sk, g->endPoint());
        construction.push_back({a[0], a[1], e[0], e[1]});
    }
    for (const auto& bx : room::find_boxes(construction)) {
        sketch_codes::Footprint fp;
        fp.origin = {bx[0], bx[1], z};
        fp.width = bx[2] - bx[0];
        fp.depth = bx[3] - bx[1];
        room::OpeningBox box;
        box.corners =
            std::vector<room::Point>{{bx[0], bx[1], z}, {bx[2], bx[1], z}, {bx[2], bx[3], z}, {bx[0], bx[3], z}};
        box.texts = sketch_codes::own_texts(fp, placed);
        rs.boxes.push_back(std::move(box));
        footprints.push_back(fp);
    }
    // The room-level texts: those in no opening box.
    for (const auto& t : placed) {
        bool in_box = false;
        for (const auto& fp : footprints)
            if (!sketch_codes::own_texts(fp, {t}).empty()) in_box = true;
        if (!in_box) rs.texts.push_back(t.text);
    }
    return rs;
}

// Plans and builds the room; what it made goes into the report, the plan's
// skips and clipped openings become warnings. A boundary that does not close
// is a warning and builds nothing.
void build_room_shell(Builder& b, const Ptr<fusion::Design>& design, const Ptr<core::CommandInputs>& in,
                      const Ptr<fusion::Profile>& prof, const std::vector<Ptr<core::Base>>& cabinet_picks,
                      const RoomCabinets& cabs, BuildReport& report) {
    const RoomSketch rs = read_room_sketch(prof, cabinet_picks);
    const std::string where = sketch_codes::describe(rs.where);
    if (rs.z_spread > LEVEL_TOL) {
        b.add_job_warning("Room (" + where + "): the room sketch is not level (its boundary spans " +
                          util::repr(rs.z_spread) + " cm in height); the room shell was not built");
        return;
    }
    if (rs.ring.empty()) {
        std::string why = "Room (" + where + "): the boundary does not close into one ring of straight walls";
        if (rs.curved > 0)
            why += util::format(" (%d curved edge%s left out: walls are straight lines)", rs.curved,
                                rs.curved == 1 ? "" : "s");
        b.add_job_warning(why + "; the room shell was not built");
        return;
    }
    const auto cfg = room_config(b, in);
    const room::RoomPlan plan = room::plan_room(rs.ring, rs.boxes, rs.texts, cabs.records, cabs.base_backs,
                                                cabs.uppers, cfg);
    log::get_logger().info("Room plan of %s:\n%s", where, room::describe(plan));
    for (const auto& w : plan.warnings) b.add_job_warning("Room: " + w);
    if (!plan.ok) return;
    const auto counts = b._build_room_shell(design, in, plan);
    report.room = counts;
    const int walls = static_cast<int>(plan.walls.size()), openings = static_cast<int>(plan.openings.size());
    if (counts.walls < walls)
        b.add_job_warning(
            util::format("Room: %d of %d walls were not built (see the log)", walls - counts.walls, walls));
    if (counts.windows + counts.doors < openings)
        b.add_job_warning(util::format("Room: %d of %d openings were not cut (see the log)",
                                       openings - counts.windows - counts.doors, openings));
}

// The picked room profile, none when nothing is picked; a pick that is no
// profile is a warning.
Ptr<fusion::Profile> picked_room(Builder& b, const Ptr<core::CommandInputs>& in) {
    const auto picks = picks_of(in, "roomSel");
    if (picks.empty()) return nullptr;
    auto prof = fusion::Profile::cast(picks.front());
    if (!prof) b.add_job_warning("Room: the room pick is not a sketch profile; the room shell was not built");
    return prof;
}

// A drawn cabinet's world bottom: a Z text's height, else its sketch plane.
double drawn_bottom(const Drawn& d) {
    const auto z = builders::detail::ov_get(d.ov, "z_cm");
    return z.is_number() ? z.get<double>() : d.rect->origin[2];
}

// The batch's cabinets as the room planner reads them, from their drawn
// frames and texts.
RoomCabinets room_cabinets(const Run& run) {
    RoomCabinets out;
    const double counter = check_of(run.in, "batchCountertop", true) ? value_of(run.in, "counterThickness", 4.0) : 0.0;
    for (const auto& d : run.drawn) {
        if (!d.rect) continue;
        const DrawnRect& r = *d.rect;
        const double z0 = drawn_bottom(d), z1 = z0 + d.spec.height;
        out.records.push_back({z0, z1});
        const Vec3 depth = scaled(r.ddir, r.depth), width = scaled(r.wdir, r.width);
        if (d.spec.upper) {
            std::vector<room::Point> corners;
            const Vec3 far = add(add(r.origin, width), depth);
            for (const Vec3& c : {r.origin, add(r.origin, width), far, add(r.origin, depth)})
                corners.push_back({c[0], c[1], c[2]});
            out.uppers.push_back({corners, z0});
        } else if ((d.kind.empty() || d.kind == "dw") && d.spec.height < room::HANG_Z) {  // counter height
            const Vec3 a = add(r.origin, depth), e = add(a, width);
            out.base_backs.push_back({{a[0], a[1], a[2]}, {e[0], e[1], e[2]}, z1 + counter});
        }
    }
    return out;
}

void build_room(Run& run) {
    const auto prof = picked_room(run.b, run.in);
    if (!prof) return;
    // A profile picked as the room and as a cabinet is the room.
    std::vector<Ptr<core::Base>> cabinet_picks;
    for (auto& d : run.drawn) {
        if (d.profile == prof && !d.planned_away) {
            d.planned_away = true;
            run.report.skipped.emplace_back(d.name, "it is the room's profile");
        }
        if (d.profile) cabinet_picks.push_back(d.profile);
    }
    build_room_shell(run.b, run.design, run.in, prof, cabinet_picks, room_cabinets(run), run.report);
}

// 5. The cabinets, each in its own component placed by its frame.

std::optional<double> ov_number(const util::Json& ov, const char* key) {
    auto v = builders::detail::ov_get(ov, key);
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

void build_fridge(Run& run, Drawn& d) {
    const CabinetSpec& s = d.spec;
    build_with(s.name, run.report, [&](Bodies& bodies) {
        const auto st = run.b._build_fridge_cabinet(
            run.ui, run.design, run.in, d.comp, d.comp->xYConstructionPlane(), s.width, s.height, s.depth,
            s.thickness, ov_number(d.ov, "fridge_top_cm").value_or(value_of(run.in, "fridgeTopBoxHeight", 40.0)),
            value_of(run.in, "doorThickness", 1.8), "cm", bodies, s.back);
        return Outcome{st.built, st.error};
    });
}

void build_tower(Run& run, Drawn& d) {
    const CabinetSpec& s = d.spec;
    build_with(s.name, run.report, [&](Bodies& bodies) {
        builders::TowerOptions to;
        to.oven_h_override = ov_number(d.ov, "oven_cm");
        to.mw_h_override = ov_number(d.ov, "microwave_cm");
        const auto st = run.b._build_appliance_tower(run.ui, run.design, run.in, d.comp,
                                                     d.comp->xYConstructionPlane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, "cm", bodies, to);
        return Outcome{st.built, st.error};
    });
}

// A kind no builder of the batch takes yet.
void not_built_yet(Run& run, Drawn& d) {
    run.report.skipped.emplace_back(d.name, "a \"" + d.kind + "\" profile is not built by the batch yet");
}

void build_dishwasher(Run& run, Drawn& d) { not_built_yet(run, d); }
void build_island(Run& run, Drawn& d) { not_built_yet(run, d); }
void build_cover(Run& run, Drawn& d) { not_built_yet(run, d); }

// A base, upper or divided cabinet through the interior builder; a built
// base cabinet leaves its countertop slab record.
void build_plain(Run& run, Drawn& d) {
    const std::size_t before = run.report.built.size();
    build_one(run.b, run.ui, run.design, run.in, d.comp, d.spec, run.report);
    if (run.report.built.size() > before && !d.spec.upper && d.rect) {
        builders::CountertopSlabRecord r;
        r.wd = d.rect->wdir;
        r.dd = d.rect->ddir;
        r.origin = d.rect->origin;
        r.top_z = d.rect->origin[2] + d.spec.height;
        r.w = d.spec.width;
        r.d = d.spec.depth;
        r.sd = d.spec.depth - d.spec.back;
        run.slabs.push_back(r);
    }
}

void build_cabinets(Run& run) {
    for (auto& d : run.drawn) {
        if (d.planned_away) continue;
        if (!d.rect) {
            run.report.skipped.emplace_back(d.name + " (" + sketch_codes::describe(d.where) + ")",
                                            "only rectangles are built from a sketch yet");
            continue;
        }
        run.b.text_profile = d.where;
        // Kinds built in a component of their own builder's making.
        if (d.kind == "island") {
            build_island(run, d);
            continue;
        }
        if (d.kind == "cover") {
            build_cover(run, d);
            continue;
        }
        if (d.kind == "dw") {
            build_dishwasher(run, d);
            continue;
        }
        try {
            d.comp = placed_component(run.design, d.name, d.rect->origin, d.rect->wdir, d.rect->ddir);
        } catch (const std::exception&) {
            log::step_failed("Build: component of " + d.name);
            run.report.failed.emplace_back(d.name, util::error_text(std::current_exception()));
            continue;
        }
        const std::size_t before = run.report.built.size();
        if (d.kind == "fridge")
            build_fridge(run, d);
        else if (d.kind == "tower")
            build_tower(run, d);
        else if (d.kind.empty())
            build_plain(run, d);
        else
            not_built_yet(run, d);
        d.built = run.report.built.size() > before;
    }
}

// 6. Covers and skins over the built cabinets.
void build_covers(Run&) {}

// 7. The countertops over the built base cabinets, when asked for.
void build_countertops(Run& run) {
    if (!check_of(run.in, "batchCountertop", true) || run.slabs.empty()) return;
    try {
        run.report.countertops = run.b._build_countertops(run.design, run.in, run.ui, run.slabs);
    } catch (const std::exception&) {
        log::step_failed("Build: countertops");
        run.report.countertops = 0;
    }
}

// 8. The openings of integrated hoods through the hung cabinets' bottoms.
void cut_hoods(Run&) {}

// 9. The appliances, once, in every slot the builders listed.
void build_appliances(Run&) {}

// The single build's room: the dialog's cabinet, standing on the picked
// plane, is the one cabinet the ceiling may rest on.
void single_room(Builder& b, const Ptr<fusion::Design>& design, const Ptr<core::CommandInputs>& in,
                 BuildReport& report) {
    try {
        const auto prof = picked_room(b, in);
        if (!prof) return;
        RoomCabinets cabs;
        if (choice_of(in, "projectType", "Cabinet") != "Toekick" && !check_of(in, "isUpperCabinet", false)) {
            Vec3 o, x, y;
            try {
                picked_frame(in, o, x, y);
            } catch (const std::exception&) {
                log::get_logger().warning(log::exc_info, "room: the single cabinet's plane not read, taken as XY");
                o = {0, 0, 0};
            }
            cabs.records.push_back({o[2], o[2] + value_of(in, "cabinetHeight", 77.5)});
        }
        build_room_shell(b, design, in, prof, {}, cabs, report);
    } catch (const std::exception&) {
        log::step_failed("Build: the room shell");
        report.failed.emplace_back("the room shell", util::error_text(std::current_exception()));
    }
}

void batch_build(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                 const Ptr<core::CommandInputs>& in, const std::vector<Ptr<core::Base>>& picks, BuildReport& report) {
    Run run{b, ui, design, in, report, spec_from_dialog(in), {}, {}, {}, {}, {}, {}};
    stage(run, "reading the profiles", [&] { read_profiles(run, picks); });
    stage(run, "reading the texts", [&] { parse_codes(run); });
    stage(run, "planning the fronts", [&] { plan_orientation(run); });
    stage(run, "planning the corners", [&] { plan_corners(run); });
    stage(run, "planning the islands", [&] { plan_islands(run); });
    stage(run, "planning the covers", [&] { plan_covers(run); });
    stage(run, "the room shell", [&] { build_room(run); });
    stage(run, "the cabinets", [&] { build_cabinets(run); });
    stage(run, "covers and skins", [&] { build_covers(run); });
    stage(run, "the countertops", [&] { build_countertops(run); });
    stage(run, "hood openings", [&] { cut_hoods(run); });
    stage(run, "the appliances", [&] { build_appliances(run); });
}

}  // namespace

namespace detail {

std::string summary_text(const BuildReport& r) {
    std::string text = util::format("Built %d cabinet%s.", static_cast<int>(r.built.size()),
                                    r.built.size() == 1 ? "" : "s");
    if (!r.failed.empty()) text += util::format(" %d failed.", static_cast<int>(r.failed.size()));
    if (!r.skipped.empty()) text += util::format(" %d not built.", static_cast<int>(r.skipped.size()));
    if (r.countertops)
        text += *r.countertops > 0 ? util::format(" Countertop bodies: %d.", *r.countertops)
                                   : std::string(" The countertop failed.");
    if (r.room)
        text += util::format(" Room: %d wall%s, %d window%s, %d door%s.", r.room->walls, r.room->walls == 1 ? "" : "s",
                             r.room->windows, r.room->windows == 1 ? "" : "s", r.room->doors,
                             r.room->doors == 1 ? "" : "s");
    return text;
}

std::vector<std::string> summary_attention(const BuildReport& r) {
    std::vector<std::string> out;
    for (const auto& [name, why] : r.failed) out.push_back("Failed: " + name + ": " + why);
    for (const auto& [name, why] : r.skipped) out.push_back("Not built: " + name + ": " + why);
    for (const auto& w : r.warnings) out.push_back(w);
    return out;
}

BuildReport run_build(const Ptr<core::CommandInputs>& inputs) {
    auto app = core::Application::get();
    auto ui = app->userInterface();
    auto design = fusion::Design::cast(app->activeProduct());
    if (!design) throw std::runtime_error("no active design to build in");
    Builder b;
    BuildReport report;
    const auto picks = picks_of(inputs, "rectSel");
    if (picks.empty()) {
        single_room(b, design, inputs, report);
        single_build(b, ui, design, inputs, report);
    } else {
        batch_build(b, ui, design, inputs, picks, report);
    }
    // Every warning met on the way, once each, in the order met.
    std::set<std::string> seen;
    for (const auto& w : b.job_warnings)
        if (seen.insert(w).second) report.warnings.push_back(w);
    b.job_warnings.clear();
    log::finish(ui, SUMMARY_TITLE, summary_text(report), summary_attention(report));
    return report;
}

}  // namespace detail

void MorvelBuildExecuteHandler::notify(const Ptr<host::core::CommandEventArgs>& args) {
    log::guard("Build", [&] {
        auto cmd = args ? args->command() : nullptr;
        detail::run_build(cmd ? cmd->commandInputs() : nullptr);
    });
}

void MorvelBuildValidateInputsHandler::notify(const Ptr<host::core::ValidateInputsEventArgs>& args) {
    log::guard("Build validate", [&] { args->areInputsValid(true); });
}

}  // namespace morvel::handlers
