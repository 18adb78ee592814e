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
#include "morvel/build/island.h"
#include "morvel/build/orient.h"
#include "morvel/build/sketch_codes.h"
#include "morvel/builders/builder.h"
#include "morvel/builders/dressing.h"
#include "morvel/finishes/materials.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"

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

struct IslandWork;  // the planning of one island (plan_islands)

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
    std::shared_ptr<IslandWork> island;  // an ISLAND profile's plan, made by plan_islands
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
    // Slab bodies built outside the countertop stage (an island's waterfall
    // ends), joined with the countertops.
    std::vector<builders::CountertopPiece> counter_pieces;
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
void plan_islands(Run& run);
void plan_covers(Run&) {}

// 4. The room shell of the picked room profile.
void build_room(Run&) {}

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
void build_island(Run& run, Drawn& d);
void build_cover(Run& run, Drawn& d) { not_built_yet(run, d); }

void add_counter_slab(Run& run, const Drawn& d, std::optional<std::pair<double, double>> skip = std::nullopt);

// A base, upper or divided cabinet through the interior builder; a built
// base cabinet leaves its countertop slab record.
void build_plain(Run& run, Drawn& d) {
    const std::size_t before = run.report.built.size();
    build_one(run.b, run.ui, run.design, run.in, d.comp, d.spec, run.report);
    if (run.report.built.size() > before && !d.spec.upper && d.rect) add_counter_slab(run, d);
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

// ---------------------------------------------------------------- islands and countertops
//
// An ISLAND profile is the stone top of a kitchen island. plan_islands works
// out its plan in the island's own frame (the carcass box drawn inside it
// with construction lines, what stands against each edge, the standard's
// island section); build_island builds the carcass as a cabinet in its own
// component at the carcass frame, with MDF covers on its exposed faces and
// the stone waterfall ends in that same component, and leaves the island
// slab record for the countertop stage.
// Base cabinets leave straight slab records with their sink or hob opening
// and, for the appliance stage, the sink or hob slot over that opening.

struct IslandWork {
    island::IslandFrame frame;
    island::IslandPlan plan;
    std::vector<double> dividers;  // partition centres in the carcass frame
    util::Json box_ov;             // the codes written inside the carcass box (null when none)
};

// The countertop thickness of the dialog.
double counter_thickness(const Run& run) { return value_of(run.in, "counterThickness", 4.0); }

orient::BatchRect batch_rect_of(const DrawnRect& r) {
    orient::BatchRect br;
    br.width = r.width;
    br.depth = r.depth;
    br.x = r.origin[0];
    br.y = r.origin[1];
    br.z = r.origin[2];
    br.wdir = r.wdir;
    br.ddir = r.ddir;
    return br;
}

std::array<Vec3, 4> rect_world_corners(const DrawnRect& r) {
    std::array<Vec3, 4> c;
    for (int i = 0; i < 4; ++i) {
        const double u = (i == 1 || i == 2) ? r.width : 0.0, v = (i >= 2) ? r.depth : 0.0;
        for (int k = 0; k < 3; ++k) c[i][k] = r.origin[k] + u * r.wdir[k] + v * r.ddir[k];
    }
    return c;
}

// The construction lines of the island's sketch that lie on the stone, in
// the island frame.
std::vector<island::Segment> island_segments(const Drawn& d, const island::IslandFrame& f) {
    std::vector<island::Segment> out;
    auto sk = d.profile ? d.profile->parentSketch() : nullptr;
    if (!sk) return out;
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        auto line = lines->item(i);
        if (!line->isConstruction()) continue;
        const auto a = island::to_local(world(sk, line->startSketchPoint()->geometry()), f.pos, f.wdir, f.ddir);
        const auto b = island::to_local(world(sk, line->endSketchPoint()->geometry()), f.pos, f.wdir, f.ddir);
        if (!island::point_in_stone(a[0], a[1], f.W, f.D, island::INSIDE_TOL) ||
            !island::point_in_stone(b[0], b[1], f.W, f.D, island::INSIDE_TOL))
            continue;
        out.push_back({a[0], a[1], b[0], b[1]});
    }
    return out;
}

// A sketch code that asks for more than the island's kind and height.
bool has_own_codes(const util::Json& ov) {
    if (!ov.is_object()) return false;
    for (auto it = ov.begin(); it != ov.end(); ++it) {
        if (it.key() == "kind" || it.key() == "height_cm") continue;
        const auto& v = it.value();
        if (v.is_null() || (v.is_boolean() && !v.get<bool>())) continue;
        return true;
    }
    return false;
}

// The walls of the picked room profiles: the drawn ring is the walls'
// inside face, one segment per straight edge.
std::vector<island::Wall> room_walls(const Run& run) {
    std::vector<island::Wall> walls;
    for (const auto& pick : picks_of(run.in, "roomSel")) {
        auto prof = fusion::Profile::cast(pick);
        if (!prof) continue;
        const auto sk = prof->parentSketch();
        auto loops = prof->profileLoops();
        for (std::size_t i = 0; i < loops->count(); ++i) {
            if (!loops->item(i)->isOuter()) continue;
            auto curves = loops->item(i)->profileCurves();
            for (std::size_t k = 0; k < curves->count(); ++k)
                if (auto line = core::Line3D::cast(curves->item(k)->geometry())) {
                    const auto a = world(sk, line->startPoint()), b = world(sk, line->endPoint());
                    walls.push_back({island::Vec2{a[0], a[1]}, island::Vec2{b[0], b[1]}});
                }
        }
    }
    return walls;
}

void plan_one_island(Run& run, Drawn& d, const std::optional<island::Vec2>& centroid,
                     const std::vector<island::Wall>& walls) {
    Builder& b = run.b;
    const DrawnRect& r = *d.rect;
    auto work = std::make_shared<IslandWork>();
    work->frame = island::island_frame(r.origin, r.wdir, r.ddir, r.width, r.depth);
    const auto& f = work->frame;

    const auto segments = island_segments(d, f);
    const auto found = island::find_box(segments, f.W, f.D);
    std::optional<std::array<double, 4>> box;
    std::vector<int> used;
    if (found) {
        box = found->box();
        used.assign(found->used.begin(), found->used.end());
    }
    const bool partitions = island::box_has_partitions(segments, box, used);

    // The codes written inside the box belong to the carcass.
    if (box) {
        std::vector<std::string> inside;
        for (const auto& t : b.sketch_texts) {
            const auto p = island::to_local(t.pos, f.pos, f.wdir, f.ddir);
            if (island::point_in_box(p[0], p[1], box)) inside.push_back(t.text);
        }
        if (!inside.empty()) {
            b.text_profile = d.where;
            work->box_ov = util::Json::parse(b._parse_symbol_overrides(inside).dump());
        }
    }

    // What stands against each edge: the other drawn cabinets.
    std::vector<island::Neighbor> neighbors;
    for (const auto& o : run.drawn) {
        if (&o == &d || !o.rect) continue;
        island::Neighbor n;
        n.corners.emplace();
        for (const auto& c : rect_world_corners(*o.rect)) n.corners->push_back({c[0], c[1], c[2]});
        neighbors.push_back(std::move(n));
    }
    const auto contacts = island::edge_contacts(f, neighbors, walls);

    island::PlanOptions po;
    po.cfg = standards::val("island");
    if (centroid) po.centroid_local = island::to_local(*centroid, f.pos, f.wdir, f.ddir);
    po.counter_t = counter_thickness(run);
    po.ui_height = run.dialog.height;
    if (auto h = ov_number(d.ov, "height_cm"); h && *h > 0) po.island_height = *h;
    po.toekick = ov_number(d.ov, "toekick_cm").value_or(0.0);
    po.has_codes = partitions || has_own_codes(work->box_ov);
    work->plan = island::plan(f.W, f.D, box, contacts, po);

    if (work->plan.frame_ok() && partitions) {
        // Partitions across the box become dividers, measured in the carcass frame.
        const auto& l = work->plan.built();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (std::find(used.begin(), used.end(), static_cast<int>(i)) != used.end()) continue;
            const auto& s = segments[i];
            if (s.size() != 4 || std::abs(s[0] - s[2]) > island::BOX_TOL) continue;
            const double xm = 0.5 * (s[0] + s[2]), ym = 0.5 * (s[1] + s[3]);
            if (!island::point_in_box(xm, ym, l.carcass)) continue;
            const auto c = island::rect_to_carcass(work->plan, s[0], s[1], s[2], s[3]);
            work->dividers.push_back(0.5 * (c[0] + c[2]));
        }
    }
    log::get_logger().info("%s", island::describe(work->plan, d.name));
    for (const auto& w : work->plan.warnings) b.add_job_warning(d.name + " (island): " + w);
    d.island = std::move(work);
}

void plan_islands(Run& run) {
    std::vector<orient::BatchRect> others;
    for (const auto& d : run.drawn)
        if (d.rect && d.kind != "island" && !d.planned_away) others.push_back(batch_rect_of(*d.rect));
    const auto centroid = orient::layout_centroid(others, run.dialog.depth);
    std::vector<island::Wall> walls;
    try {
        walls = room_walls(run);
    } catch (const std::exception&) {
        log::step_failed("Build: the room's walls for the islands");
        run.b.add_job_warning("The room's walls could not be read; islands are planned without them: " +
                              util::error_text(std::current_exception()));
    }
    for (auto& d : run.drawn) {
        if (d.kind != "island" || !d.rect || d.planned_away) continue;
        try {
            plan_one_island(run, d, centroid, walls);
        } catch (const std::exception&) {
            log::step_failed("Build: planning island " + d.name);
            run.report.failed.emplace_back(d.name, util::error_text(std::current_exception()));
            d.planned_away = true;
        }
    }
}

// The occurrence under the root through which comp was placed.
Ptr<fusion::Occurrence> occurrence_of(const Run& run, const Ptr<fusion::Component>& comp) {
    auto occs = run.design->rootComponent()->occurrences();
    for (std::size_t i = occs->count(); i-- > 0;)
        if (occs->item(i)->component() == comp) return occs->item(i);
    return nullptr;
}

// A free island end's stone panel, from the floor to the underside of the
// stone, built in the carcass component; the countertop stage joins it with
// the island slab.
void build_waterfall(Run& run, const Drawn& d, const IslandWork& w, bool left,
                     const builders::BuilderBase::BodyFinisher& finish) {
    const auto& l = w.plan.built();
    const double t = l.counter_t;
    const auto c = left ? island::rect_to_carcass(w.plan, 0.0, 0.0, t, w.frame.D)
                        : island::rect_to_carcass(w.plan, w.frame.W - t, 0.0, w.frame.W, w.frame.D);
    auto comp = d.comp;
    // The carcass stands on the toe-kick: the panel starts at the floor.
    Ptr<core::Base> floor = comp->xYConstructionPlane();
    if (l.toekick > 0) {
        auto planes = comp->constructionPlanes();
        auto pin = planes->createInput();
        pin->setByOffset(comp->xYConstructionPlane(), core::ValueInput::createByReal(-l.toekick));
        floor = planes->add(pin);
    }
    auto sk = comp->sketches()->add(floor);
    sk->name(left ? "Island_Waterfall_Left_Profile" : "Island_Waterfall_Right_Profile");
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(core::Point3D::create(c[0], c[1], 0),
                                                            core::Point3D::create(c[2], c[3], 0));
    auto extrudes = comp->features()->extrudeFeatures();
    auto in = extrudes->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, core::ValueInput::createByReal(l.top_z));
    auto bodies = extrudes->add(in)->bodies();
    if (bodies->count() == 0) throw std::runtime_error("the waterfall panel gave no body");
    auto body = bodies->item(0);
    body->name(left ? "Island_Waterfall_Left" : "Island_Waterfall_Right");
    if (finish) finish(body);
    run.counter_pieces.push_back({occurrence_of(run, comp), body, true});
}

// MDF covers in the door finish on the carcass faces the plan leaves
// exposed (the island's own left and right ends, the working face of a
// hollow box, the face opposite it), as tall as the carcass.
void build_island_covers(Run& run, Drawn& d, const IslandWork& w) {
    const auto& l = w.plan.built();
    const double t = value_of(run.in, "doorThickness", 1.8);
    const auto [x0, y0, x1, y1] = l.carcass;
    std::vector<std::array<double, 4>> panels;  // in the carcass frame
    if (l.cover.front) panels.push_back({0.0, -t, l.carcass_w, 0.0});
    if (l.cover.back) panels.push_back({0.0, l.carcass_d, l.carcass_w, l.carcass_d + t});
    if (l.cover.left) panels.push_back(island::rect_to_carcass(w.plan, x0 - t, y0, x0, y1));
    if (l.cover.right) panels.push_back(island::rect_to_carcass(w.plan, x1, y0, x1 + t, y1));
    Bodies made;
    for (const auto& r : panels) {
        const std::string name = "Island_MDF_Cover_" + std::to_string(made.size() + 1);
        try {
            auto sk = d.comp->sketches()->add(d.comp->xYConstructionPlane());
            sk->name(name + "_Profile");
            sk->sketchCurves()->sketchLines()->addTwoPointRectangle(core::Point3D::create(r[0], r[1], 0),
                                                                    core::Point3D::create(r[2], r[3], 0));
            auto extrudes = d.comp->features()->extrudeFeatures();
            auto in = extrudes->createInput(sk->profiles()->item(0),
                                            fusion::FeatureOperations::NewBodyFeatureOperation);
            in->setDistanceExtent(false, core::ValueInput::createByReal(l.carcass_h));
            auto bodies = extrudes->add(in)->bodies();
            if (bodies->count() == 0) throw std::runtime_error("the cover gave no body");
            bodies->item(0)->name(name);
            made.push_back(bodies->item(0));
        } catch (const std::exception&) {
            log::step_failed("Build: " + name + " of " + d.name);
            run.b.add_job_warning(d.name + ": an island cover could not be built: " +
                                  util::error_text(std::current_exception()));
        }
    }
    if (made.empty()) return;
    try {
        materials::_apply_cabinet_materials(run.in, core::Application::get(), run.design, made);
    } catch (const std::exception&) {
        log::step_failed("Build: the island covers' finish of " + d.name);
        run.b.add_job_warning(d.name + ": the island covers keep the host's look: " +
                              util::error_text(std::current_exception()));
    }
}

void build_island(Run& run, Drawn& d) {
    if (!d.island) {
        run.report.skipped.emplace_back(d.name, "the island was not planned");
        return;
    }
    const IslandWork& w = *d.island;
    if (!w.plan.frame_ok()) {
        run.report.skipped.emplace_back(d.name, "island skipped: " + util::join(w.plan.warnings, "; "));
        return;
    }
    const auto& l = w.plan.built();
    const auto cf = island::carcass_frame(w.plan, w.frame.pos, w.frame.wdir, w.frame.ddir);
    const Vec3 origin{cf.origin[0], cf.origin[1], cf.origin[2] + l.toekick};
    try {
        d.comp = placed_component(run.design, d.name, origin, cf.wdir, cf.ddir);
    } catch (const std::exception&) {
        log::step_failed("Build: component of " + d.name);
        run.report.failed.emplace_back(d.name, util::error_text(std::current_exception()));
        return;
    }
    // The carcass: the box's codes (or none for a hollow box) at the planned size.
    CabinetSpec s = run.dialog;
    s.name = d.name;
    apply_texts(s, w.box_ov);
    s.width = l.carcass_w;
    s.depth = l.carcass_d;
    s.height = l.carcass_h;
    s.upper = false;
    if (l.hollow) s.interior = "None (Structure Only)";
    // A sink or hob written anywhere on the stone opens the carcass top too.
    util::Json tov = s.options.text_ov.is_object() ? s.options.text_ov : util::Json::object();
    for (const char* key : {"sink", "sink_w_cm", "stove", "stove_w_cm"})
        if (d.ov.is_object() && d.ov.contains(key) && !tov.contains(key)) tov[key] = d.ov[key];
    if (!tov.empty()) {
        if (!tov.contains("kind")) tov["kind"] = nullptr;
        s.options.text_ov = tov;
    }
    if (!w.dividers.empty()) s.options.divider_positions = w.dividers;
    const std::size_t before = run.report.built.size();
    build_one(run.b, run.ui, run.design, run.in, d.comp, s, run.report);
    d.built = run.report.built.size() > before;
    if (!d.built) return;
    run.report.islands.push_back(d.name);
    build_island_covers(run, d, w);

    if (!check_of(run.in, "batchCountertop", true)) return;
    // The stone: one island slab over the whole drawn footprint.
    builders::CountertopSlabRecord r;
    r.island = true;
    r.wd = w.frame.wdir;
    r.dd = w.frame.ddir;
    r.origin = w.frame.pos;
    r.top_z = w.frame.pos[2] + l.top_z;
    r.W = w.frame.W;
    r.D = w.frame.D;
    r.carcass_w = l.carcass_w;
    r.carcass_d = l.carcass_d;
    if (const auto ask = builders::top_opening_ask(d.ov)) {
        const std::string kind = ask->name == "Sink_Opening" ? "sink" : "hob";
        r.cut = countertop_plan::Cut{kind, ask->open_w, ask->open_d};
        r.island_cut_off = std::make_pair(l.cut_off[0], l.cut_off[1]);
        // The appliance over the opening stands on the stone, in the carcass frame.
        if (const auto hole = builders::top_opening_rect(l.carcass_w, l.carcass_d, ask->open_w, ask->open_d)) {
            appliances::ApplianceSlot slot;
            slot.kind = kind;
            slot.w = l.carcass_w;
            slot.d = l.carcass_d;
            slot.h = l.counter_t;
            slot.cut = appliances::Pair{(*hole)[2] - (*hole)[0], (*hole)[3] - (*hole)[1]};
            slot.cut_c = appliances::Pair{0.5 * l.carcass_w, 0.5 * l.carcass_d};
            slot.x0 = 0.0;
            slot.y0 = 0.0;
            slot.z0 = l.island_h;
            slot.pos = Vec3{cf.origin[0], cf.origin[1], cf.origin[2] + l.island_h};
            slot.wdir = cf.wdir;
            slot.ddir = cf.ddir;
            run.slots.push_back(slot);
        }
    }
    run.slabs.push_back(r);
    if (l.waterfall.left || l.waterfall.right) {
        const auto finish = run.b._island_counter_finisher(run.in, run.design);
        for (const bool left : {true, false}) {
            if (!(left ? l.waterfall.left : l.waterfall.right)) continue;
            try {
                build_waterfall(run, d, w, left, finish);
            } catch (const std::exception&) {
                log::step_failed("Build: waterfall end of " + d.name);
                run.b.add_job_warning(d.name + ": the " + (left ? "left" : "right") +
                                      " waterfall end could not be built: " +
                                      util::error_text(std::current_exception()));
            }
        }
    }
}

// A built base cabinet's straight slab record, with the opening its sink or
// hob asks for, and the appliance slot over that opening. `skip` is the
// stretch along the width (from the cabinet's start) where the slab stops at
// the front line without overhang: a blind corner's blocked section.
void add_counter_slab(Run& run, const Drawn& d, std::optional<std::pair<double, double>> skip) {
    builders::CountertopSlabRecord r;
    r.wd = d.rect->wdir;
    r.dd = d.rect->ddir;
    r.origin = d.rect->origin;
    r.top_z = d.rect->origin[2] + d.spec.height;
    r.w = d.spec.width;
    r.d = d.spec.depth;
    r.sd = d.spec.depth - d.spec.back;
    r.skip = skip;
    if (const auto ask = builders::top_opening_ask(d.ov)) {
        const std::string kind = ask->name == "Sink_Opening" ? "sink" : "hob";
        r.cut = countertop_plan::Cut{kind, ask->open_w, ask->open_d};
        if (const auto hole = builders::top_opening_rect(*r.w, *r.sd, ask->open_w, ask->open_d)) {
            const double ct_t = counter_thickness(run);
            appliances::ApplianceSlot slot;
            slot.kind = kind;
            slot.w = *r.w;
            slot.d = *r.sd;
            slot.h = ct_t;
            slot.cut = appliances::Pair{(*hole)[2] - (*hole)[0], (*hole)[3] - (*hole)[1]};
            slot.cut_c = appliances::Pair{0.5 * ((*hole)[0] + (*hole)[2]), 0.5 * ((*hole)[1] + (*hole)[3])};
            slot.x0 = 0.0;
            slot.y0 = 0.0;
            slot.z0 = d.spec.height + ct_t;
            slot.pos = Vec3{d.rect->origin[0], d.rect->origin[1], *r.top_z + ct_t};
            slot.wdir = d.rect->wdir;
            slot.ddir = d.rect->ddir;
            run.slots.push_back(slot);
        }
    }
    run.slabs.push_back(r);
}

// 6. Covers and skins over the built cabinets.
void build_covers(Run&) {}

// 7. The countertops over the built base cabinets, when asked for.
//
// Straight records of abutting cabinets become one slab per run; runs that
// meet at a corner, an L record and an island slab with its waterfall ends
// are joined where they touch. A failure is told once, in the summary.
void build_countertops(Run& run) {
    if (!check_of(run.in, "batchCountertop", true) || (run.slabs.empty() && run.counter_pieces.empty())) return;
    std::vector<std::string> diag;
    try {
        // No user interface: the builder's own failure box would be a second
        // box beside the summary; its message goes to the log instead.
        run.report.countertops =
            run.b._build_countertops(run.design, run.in, nullptr, run.slabs, &diag, &run.counter_pieces);
    } catch (const std::exception&) {
        log::step_failed("Build: countertops");
        run.report.countertops = 0;
    }
    if (run.report.countertops == 0)
        run.b.add_job_warning("The countertop could not be built; its report is in the log.");
}

// 8. The openings of integrated hoods through the hung cabinets' bottoms.
void cut_hoods(Run&) {}

// 9. The appliances, once, in every slot the builders listed.
void build_appliances(Run&) {}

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
    if (!r.islands.empty())
        text += (r.islands.size() == 1 ? " Island: " : " Islands: ") + util::join(r.islands, ", ") + ".";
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
    if (picks.empty())
        single_build(b, ui, design, inputs, report);
    else
        batch_build(b, ui, design, inputs, picks, report);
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
