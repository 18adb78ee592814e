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
#include "morvel/build/sketch_codes.h"
#include "morvel/builders/builder.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"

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
    std::vector<appliances::ApplianceSlot> slots;  // its builder's appliance slots, in the cabinet's own frame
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
    std::set<std::string> hooded;  // cabinets whose hob has a hood built into the wall cabinet above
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
        to.slots = &d.slots;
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

// ---------------------------------------------------------------- hoods and appliances
//
// Slots and hood openings are worked out in each cabinet's own frame (x from
// its left side, y from its front face toward the back, z up from its
// underside) and carried into the world through the placement of the
// cabinet's component.

// A cabinet's frame in the world: origin and unit axes.
struct CabFrame {
    Vec3 o{}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    Vec3 at(double a, double b, double c) const {
        return {o[0] + a * x[0] + b * y[0] + c * z[0], o[1] + a * x[1] + b * y[1] + c * z[1],
                o[2] + a * x[2] + b * y[2] + c * z[2]};
    }
    // A world point in this frame.
    Vec3 local(const Vec3& p) const {
        const Vec3 r = sub(p, o);
        auto dot = [&](const Vec3& u) { return r[0] * u[0] + r[1] * u[1] + r[2] * u[2]; };
        return {dot(x), dot(y), dot(z)};
    }
};

// The frame of a built cabinet: the placement of its component's occurrence
// in the root (so that a later move of the component is followed), else the
// drawn frame.
std::optional<CabFrame> cabinet_frame(const Run& run, const Drawn& d) {
    if (d.comp) {
        for (const auto& occ : run.design->rootComponent()->occurrences()->snapshot()) {
            if (occ->component() != d.comp) continue;
            const auto m = occ->transform();
            CabFrame f;
            for (int r = 0; r < 3; ++r) {
                const auto i = static_cast<std::size_t>(r);
                f.x[i] = m->getCell(r, 0);
                f.y[i] = m->getCell(r, 1);
                f.z[i] = m->getCell(r, 2);
                f.o[i] = m->getCell(r, 3);
            }
            return f;
        }
    }
    if (!d.rect) return std::nullopt;
    CabFrame f;
    f.o = d.rect->origin;
    f.x = d.rect->wdir;
    f.y = d.rect->ddir;
    f.z = {f.x[1] * f.y[2] - f.x[2] * f.y[1], f.x[2] * f.y[0] - f.x[0] * f.y[2], f.x[0] * f.y[1] - f.x[1] * f.y[0]};
    return f;
}

// The slot with its world placement: its corner (x0, y0, z0) in the
// cabinet's frame becomes `pos`, the cabinet's axes `wdir` and `ddir`.
appliances::ApplianceSlot placed_slot(appliances::ApplianceSlot s, const CabFrame& f) {
    s.pos = f.at(s.x0.value_or(0.0), s.y0.value_or(0.0), s.z0.value_or(0.0));
    s.wdir = f.x;
    s.ddir = f.y;
    return s;
}

// A body of the cabinet by name: from its own list, else from its component.
Ptr<fusion::BRepBody> cabinet_body(const Drawn& d, const std::string& name) {
    for (const auto& b : d.bodies)
        if (b && b->name() == name) return b;
    if (!d.comp) return nullptr;
    for (const auto& b : d.comp->bRepBodies()->snapshot())
        if (b->name() == name) return b;
    return nullptr;
}

// A body's box in its component's frame.
struct LocalBox {
    Vec3 lo, hi;
};
std::optional<LocalBox> box_of(const Ptr<fusion::BRepBody>& b) {
    auto bb = b ? b->boundingBox() : nullptr;
    if (!bb) return std::nullopt;
    const auto lo = bb->minPoint(), hi = bb->maxPoint();
    return LocalBox{{lo->x(), lo->y(), lo->z()}, {hi->x(), hi->y(), hi->z()}};
}

bool ov_flag(const util::Json& ov, const char* key) {
    const auto v = builders::detail::ov_get(ov, key);
    return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() != 0.0);
}

// The shop standard's appliance settings.
appliances::Json appliance_settings() {
    appliances::Json cfg = standards::val("appliances");
    return cfg.is_object() ? cfg : appliances::Json::object();
}

// Where the hob of a built cooker cabinet sits: its centre in the world, on
// the cabinet's top.
std::optional<Vec3> hob_centre(const Run& run, const Drawn& d) {
    if (!d.built || d.spec.upper || !ov_flag(d.ov, "stove")) return std::nullopt;
    const auto f = cabinet_frame(run, d);
    if (!f) return std::nullopt;
    return f->at(d.spec.width / 2.0, (d.spec.depth - d.spec.back) / 2.0, d.spec.height);
}

// The cooker cabinet under a wall cabinet: the first whose hob centre lies
// within the wall cabinet's width and no further than a base cabinet's depth
// in front of it; its name and the hob's x in the wall cabinet's frame.
std::optional<std::pair<std::string, double>> hob_below(const Run& run, const CabFrame& upper, double width,
                                                        double depth) {
    for (const auto& other : run.drawn) {
        const auto c = hob_centre(run, other);
        if (!c) continue;
        const Vec3 p = upper.local(*c);
        if (p[0] >= 0.0 && p[0] <= width && p[1] >= -70.0 && p[1] <= depth + 10.0) return std::pair{other.name, p[0]};
    }
    return std::nullopt;
}

// The opening, hood slot and cut record of a wall cabinet coded HOOD; false
// (with a warning) when the cabinet has no bottom panel to cut or is too
// small for an opening.
bool hood_of(Run& run, const Drawn& d, const appliances::Json& cfg, builders::HoodOpeningRecord& rec,
             appliances::ApplianceSlot& slot) {
    const auto f = cabinet_frame(run, d);
    const auto base = cabinet_body(d, "Cabinet_Base");
    const auto box = box_of(base);
    if (!f || !box) {
        run.b.add_job_warning(d.name + ": HOOD asks for a hood opening, but the cabinet has no bottom panel to cut");
        return false;
    }
    // The bottom panel's own extent: covers may have narrowed the carcass.
    const double x0 = box->lo[0], y0 = box->lo[1], z0 = box->lo[2], z1 = box->hi[2];
    const double panel_w = box->hi[0] - x0, panel_d = box->hi[1] - y0;
    const auto forced = builders::detail::ov_get(d.ov, "hood_class");
    const int cls = appliances::hood_class(
        d.spec.width, forced.is_number() ? appliances::Json(forced.get<double>()) : appliances::Json());
    std::optional<double> centre;
    if (const auto hob = hob_below(run, *f, d.spec.width, d.spec.depth)) {
        centre = hob->second - x0;
        run.hooded.insert(hob->first);
    }
    const auto op = appliances::hood_opening(panel_w, panel_d, cls, cfg, centre);
    if (!op) {
        run.b.add_job_warning(d.name + ": the cabinet is too small for a hood opening; no hood is built into it");
        return false;
    }
    const double ox0 = (*op)[0] + x0, oy0 = (*op)[1] + y0, ox1 = (*op)[2] + x0, oy1 = (*op)[3] + y0;
    rec.opening = {ox0, oy0, ox1, oy1};
    rec.comp = d.comp;
    rec.base_body = base;
    rec.t = z1 - z0;
    if (std::abs(z0) < 1e-9) {
        rec.plane = d.comp->xYConstructionPlane();
    } else {
        auto in = d.comp->constructionPlanes()->createInput();
        in->setByOffset(d.comp->xYConstructionPlane(), core::ValueInput::createByReal(z0));
        rec.plane = d.comp->constructionPlanes()->add(in);
    }
    rec.world_corners = std::vector<appliances::Vec3>{f->at(ox0, oy0, z0), f->at(ox1, oy0, z0), f->at(ox1, oy1, z0),
                                                      f->at(ox0, oy1, z0)};
    rec.pos_z = f->at(0, 0, z0)[2];
    // The hood body stands on the panel and reaches down through the opening.
    const double inside = std::max(0.0, d.spec.height - 2.0 * (z1 - z0));
    const auto body_h = appliances::cfg_value(cfg, "hood_body_h");
    slot.kind = "hood_integrated";
    slot.x0 = ox0;
    slot.y0 = oy0;
    slot.z0 = z1;
    slot.w = ox1 - ox0;
    slot.d = oy1 - oy0;
    slot.h = std::min(body_h.is_number() ? body_h.get<double>() : 25.0, inside);
    slot = placed_slot(slot, *f);
    return true;
}

// 8. The openings of integrated hoods through the hung cabinets' bottoms
// (and the bottom skins under them), each with the hood slot inside.
void cut_hoods(Run& run) {
    const appliances::Json cfg = appliance_settings();
    for (const auto& d : run.drawn) {
        if (!ov_flag(d.ov, "hood") || !d.built) continue;
        if (!d.spec.upper || !d.kind.empty()) {
            run.b.add_job_warning(d.name + ": HOOD is written for a wall cabinet over the hob; it is ignored here");
            continue;
        }
        builders::HoodOpeningRecord rec;
        appliances::ApplianceSlot slot;
        try {
            if (!hood_of(run, d, cfg, rec, slot)) continue;
        } catch (const std::exception&) {
            log::step_failed("Build: hood opening of " + d.name);
            run.b.add_job_warning(d.name + ": the hood opening could not be planned: " +
                                  util::error_text(std::current_exception()));
            continue;
        }
        run.hoods.push_back(rec);
        // One record at a time, so that a cut that fails is named.
        if (run.b._cut_hood_openings({rec}, run.skins).first == 0)
            run.b.add_job_warning(d.name + ": the hood opening could not be cut through its bottom (see the log)");
        run.slots.push_back(slot);
    }
}

// The recess of a built fridge surround, between its legs (or the cabinet
// edges where a neighbour stands in for a leg) and under its top box.
std::optional<appliances::ApplianceSlot> fridge_slot(const Run& run, const Drawn& d) {
    const auto f = cabinet_frame(run, d);
    const auto top = box_of(cabinet_body(d, "Fridge_TopBox_Bottom"));
    if (!f || !top) return std::nullopt;
    const auto left = box_of(cabinet_body(d, "Fridge_Left_Leg"));
    const auto right = box_of(cabinet_body(d, "Fridge_Right_Leg"));
    appliances::ApplianceSlot s;
    s.kind = "fridge";
    s.x0 = left ? left->hi[0] : 0.0;
    s.y0 = 0.0;
    s.z0 = 0.0;
    s.w = (right ? right->lo[0] : d.spec.width) - *s.x0;
    s.h = top->lo[2];
    s.d = d.spec.depth;
    return placed_slot(s, *f);
}

// A free-hanging hood over each cooker cabinet that has none built into a
// wall cabinet above it: its canopy's underside `hood_clear` over the hob,
// flush with the cabinet's back. A hung cabinet in the way leaves it out,
// with a warning.
void free_hoods(Run& run, const appliances::Json& cfg) {
    std::vector<appliances::HungCabinet> uppers;
    std::vector<std::string> upper_names;
    for (const auto& u : run.drawn) {
        if (!u.built || !u.spec.upper) continue;
        const auto f = cabinet_frame(run, u);
        if (!f) continue;
        appliances::HungCabinet h;
        h.corners = std::vector<appliances::Vec3>{f->at(0, 0, 0), f->at(u.spec.width, 0, 0),
                                                  f->at(u.spec.width, u.spec.depth, 0), f->at(0, u.spec.depth, 0)};
        h.z0 = f->o[2];
        h.z1 = f->o[2] + u.spec.height;
        uppers.push_back(h);
        upper_names.push_back(u.name);
    }
    auto num = [&](const char* key) {
        const auto v = appliances::cfg_value(cfg, key);
        return v.is_number() ? v.get<double>() : 0.0;
    };
    const bool counter = check_of(run.in, "batchCountertop", true);
    const double counter_t = counter ? value_of(run.in, "counterThickness", 4.0) : 0.0;
    for (const auto& d : run.drawn) {
        if (!hob_centre(run, d) || run.hooded.count(d.name)) continue;
        const auto f = cabinet_frame(run, d);
        appliances::ApplianceSlot s;
        s.kind = "hood";
        s.x0 = 0.0;
        s.y0 = 0.0;
        s.z0 = d.spec.height + counter_t + num("hood_clear");
        s.w = d.spec.width;
        s.d = d.spec.depth;
        s.h = num("hood_h") + num("hood_chimney_h");
        const auto w = builders::detail::ov_get(d.ov, "stove_w_cm");
        s.cut = appliances::Pair{w.is_number() && w.get<double>() > 0 ? w.get<double>() : 56.0, 48.0};
        s.cut_c = appliances::Pair{d.spec.width / 2.0, (d.spec.depth - d.spec.back) / 2.0};
        s = placed_slot(s, *f);
        if (const auto i = appliances::free_hood_blocked(s, uppers, *s.h)) {
            run.b.add_job_warning(upper_names[*i] + " hangs over the hob of " + d.name +
                                  ": no free-hanging hood is placed; write HOOD in that wall cabinet to build the "
                                  "hood into it");
            continue;
        }
        run.slots.push_back(s);
    }
}

// 9. The appliances, once, in every slot the builders listed: the slots of
// the built cabinets placed in the world, the fridges' recesses and the
// free-hanging hoods, then one appliance build over them all.
void build_appliances(Run& run) {
    if (!check_of(run.in, "batchAppliances", true)) return;
    const appliances::Json cfg = appliance_settings();
    for (const auto& d : run.drawn) {
        if (!d.built) continue;
        if (!d.slots.empty()) {
            const auto f = cabinet_frame(run, d);
            if (!f) continue;
            for (const auto& s : d.slots) run.slots.push_back(placed_slot(s, *f));
        }
        if (d.kind == "fridge") {
            if (auto s = fridge_slot(run, d))
                run.slots.push_back(*s);
            else
                run.b.add_job_warning(d.name + ": the fridge recess could not be found; no fridge is placed in it");
        }
    }
    free_hoods(run, cfg);
    if (run.slots.empty()) return;
    appliances::Json settings = cfg;
    settings["style"] = choice_of(run.in, "applianceStyle", "") == "Library models (resources/appliances)"
                            ? "library"
                            : "simple";
    const auto result = run.b._build_appliances(run.design, run.in, run.slots, settings,
                                                util::resources_dir() / "appliances");
    run.report.appliances = result.placed;
    for (const auto& line : result.skipped) run.b.add_job_warning("Appliance not placed: " + line);
}

void batch_build(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                 const Ptr<core::CommandInputs>& in, const std::vector<Ptr<core::Base>>& picks, BuildReport& report) {
    Run run{b, ui, design, in, report, spec_from_dialog(in), {}, {}, {}, {}, {}, {}, {}};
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
    if (r.appliances) text += util::format(" Appliances placed: %d.", *r.appliances);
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
