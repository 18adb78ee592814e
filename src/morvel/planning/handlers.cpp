#include "morvel/planning/handlers.h"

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
#include "morvel/planning/appliances.h"
#include "morvel/planning/covers.h"
#include "morvel/planning/corner_plan.h"
#include "morvel/planning/island.h"
#include "morvel/planning/orient.h"
#include "morvel/planning/room.h"
#include "morvel/planning/sketch_codes.h"
#include "morvel/builders/builder.h"
#include "morvel/builders/dressing.h"
#include "morvel/finishes/material_lookup.h"
#include "morvel/finishes/materials.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/standards/standards.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/vec.h"

namespace morvel::handlers {

namespace core = host::core;
namespace fusion = host::fusion;
using builders::Bodies;
using builders::Builder;
using util::Vec3;

namespace {

// ------------------------------------------------------------ dialog reading

using dialogs::check_of;
using dialogs::choice_of;
using dialogs::count_of;
using dialogs::picks_of;
using dialogs::value_of;

// ------------------------------------------------------------ small vector and record helpers

using util::add;
using util::along;
using util::cross;
using util::dot;
using util::norm;
using util::scaled;
using util::sub;

using sketch_codes::Codes;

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
    // The LED slot: asked for (the dialog's switch, or LED written), and the
    // dialog's slot sizes; only an upper is given one.
    bool lighting = false;
    util::Json slot;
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
    s.lighting = check_of(in, "lightingSlotEnable", false);
    s.slot = {{"enabled", true},
              {"slot_width", value_of(in, "lightingSlotWidth", 2.0)},
              {"slot_depth", value_of(in, "lightingSlotDepth", 1.0)},
              {"slot_distance", value_of(in, "lightingSlotDistance", 5.0)}};
    if (s.lighting && s.upper) s.options.lighting_params = s.slot;
    return s;
}

// The sketch texts' overrides laid over the dialog's values.
void apply_texts(CabinetSpec& s, const Codes& c) {
    if (!c.from_texts) return;
    if (c.height_cm && *c.height_cm > 0) s.height = *c.height_cm;
    if (c.carcass_cm) s.thickness = *c.carcass_cm;
    if (c.back_cm) s.back = *c.back_cm;
    if (c.interior) s.interior = *c.interior;
    if (c.shelf_count) s.options.shelf_count_override = *c.shelf_count;
    if (c.drawer_count) s.options.drawer_count_override = *c.drawer_count;
    if (c.drawer_style) s.options.drawer_style_override = *c.drawer_style;
    if (c.upper) s.upper = *c.upper;
    if (c.lighting) s.lighting = *c.lighting;
    s.options.lighting_params = s.lighting && s.upper ? s.slot : util::Json();
    s.options.text_ov = c.to_json();
}

// What a builder said of one cabinet.
struct Outcome {
    bool built = true;
    std::string error;
};

// Runs one cabinet's builder with the cabinet's own bodies list; a builder
// that throws or reports a failure is recorded as failed, never as built.
template <class F>
void build_with(const std::string& name, BuildReport& report, diagnostics::Diagnostics& diag, F&& builder) {
    try {
        Bodies bodies;  // this cabinet's own list
        const Outcome o = util::with_context("cabinet " + name, [&] { return builder(bodies); });
        if (o.built)
            report.built.push_back(name);
        else
            diag.fail(name, o.error.empty() ? "the builder reported a failure" : o.error);
    } catch (const std::exception&) {
        log::step_failed("Build: " + name);
        diag.fail(name, util::error_text(std::current_exception()));
    }
}

// One cabinet through the interior builder.
void build_one(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
               const Ptr<core::CommandInputs>& in, const Ptr<fusion::Component>& comp, const CabinetSpec& s,
               BuildReport& report, diagnostics::Diagnostics& diag) {
    build_with(s.name, report, diag, [&](Bodies& bodies) {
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
    const Vec3 z = cross(x, y);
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
                  const Ptr<core::CommandInputs>& in, BuildReport& report, diagnostics::Diagnostics& diag) {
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
        diag.fail(s.name, util::error_text(std::current_exception()));
        return;
    }
    Ptr<fusion::Component> comp;
    try {
        comp = placed_component(design, s.name, o, x, y);
    } catch (const std::exception&) {
        log::step_failed("Build: cabinet component");
        diag.fail(s.name, util::error_text(std::current_exception()));
        return;
    }
    const std::string unit = "cm";
    auto plane = [&] { return comp->xYConstructionPlane(); };
    if (type == "Cabinet") {
        build_one(b, ui, design, in, comp, s, report, diag);
    } else if (type == "Corner Cabinet") {
        const std::string corner = choice_of(in, "cornerType", "Left Corner");
        build_with(s.name, report, diag, [&](Bodies& bodies) {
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
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            const auto st = b._build_appliance_tower(ui, design, in, comp, plane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, unit, bodies);
            return Outcome{st.built, st.error};
        });
    } else if (type == "Fridge Cabinet") {
        build_with(s.name, report, diag, [&](Bodies& bodies) {
            const auto st = b._build_fridge_cabinet(ui, design, in, comp, plane(), s.width, s.height, s.depth,
                                                    s.thickness, value_of(in, "fridgeTopBoxHeight", 40.0),
                                                    value_of(in, "doorThickness", 1.8), unit, bodies, s.back);
            return Outcome{st.built, st.error};
        });
    } else {  // Toekick
        build_with(s.name, report, diag, [&](Bodies& bodies) {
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


// The corners of a profile's outer loop in loop order, world space: the
// loop walked edge to edge, with the points where two pieces of one straight
// side meet left out (a side split where another profile's line ends on it
// is still one side). None when the loop holds a curve that is not a line or
// does not close.
std::optional<std::vector<Vec3>> loop_corners(const Ptr<fusion::Profile>& prof) {
    const auto sk = prof->parentSketch();
    auto loops = prof->profileLoops();
    Ptr<fusion::ProfileLoop> outer;
    for (std::size_t i = 0; i < loops->count(); ++i)
        if (loops->item(i)->isOuter()) outer = loops->item(i);
    if (!outer) return std::nullopt;
    const std::size_t n = outer->profileCurves()->count();
    if (n < 3) return std::nullopt;
    std::vector<std::pair<Vec3, Vec3>> edges;
    for (std::size_t i = 0; i < n; ++i) {
        auto line = core::Line3D::cast(outer->profileCurves()->item(i)->geometry());
        if (!line) return std::nullopt;
        edges.emplace_back(world(sk, line->startPoint()), world(sk, line->endPoint()));
    }
    auto close = [](const Vec3& a, const Vec3& b) { return norm(sub(a, b)) < 1e-6; };
    std::vector<Vec3> ring{edges[0].first, edges[0].second};
    std::vector<bool> used(n, false);
    used[0] = true;
    for (std::size_t k = 1; k < n; ++k) {
        bool found = false;
        for (std::size_t i = 0; i < n && !found; ++i) {
            if (used[i]) continue;
            if (close(edges[i].first, ring.back())) ring.push_back(edges[i].second), found = used[i] = true;
            else if (close(edges[i].second, ring.back())) ring.push_back(edges[i].first), found = used[i] = true;
        }
        if (!found) return std::nullopt;
    }
    if (!close(ring.back(), ring.front())) return std::nullopt;
    ring.pop_back();
    // Leave out the points between two pieces running on in one direction.
    std::vector<Vec3> corners;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3& prev = ring[(i + ring.size() - 1) % ring.size()];
        const Vec3& next = ring[(i + 1) % ring.size()];
        const Vec3 u = sub(ring[i], prev), v = sub(next, ring[i]);
        if (norm(cross(u, v)) <= 1e-9 * norm(u) * norm(v) && dot(u, v) > 0) continue;
        corners.push_back(ring[i]);
    }
    return corners;
}

// The four corners of a rectangle profile in loop order, world space; none
// when the outer loop is not four straight sides.
std::optional<std::array<Vec3, 4>> rect_corners(const Ptr<fusion::Profile>& prof) {
    const auto c = loop_corners(prof);
    if (!c || c->size() != 4) return std::nullopt;
    return std::array<Vec3, 4>{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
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
    // A profile on a plane tilted more than 45 degrees from level has no
    // floor plan to read.
    const Vec3 n = cross(e1, e2);
    if (std::abs(n[2]) < std::sqrt(0.5) * norm(n))
        throw std::invalid_argument("the profile is not drawn on a level sketch plane; draw cabinets in plan, on a "
                                    "horizontal plane");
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

// ---- corners: L-shaped outlines

// The six corners of a profile whose outer loop has six straight sides, in
// loop order, world space; none for any other outline.
std::optional<std::array<Vec3, 6>> six_corners(const Ptr<fusion::Profile>& prof) {
    const auto c = loop_corners(prof);
    if (!c || c->size() != 6) return std::nullopt;
    std::array<Vec3, 6> out{};
    std::copy(c->begin(), c->end(), out.begin());
    return out;
}

// The sketch texts written inside a six-corner outline (even-odd rule in
// plan, within the texts' level tolerance of the outline), in the order of
// `texts`.
std::vector<std::string> outline_texts(const std::array<Vec3, 6>& ring,
                                       const std::vector<sketch_codes::PlacedText>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
        if (std::abs(t.pos[2] - ring[0][2]) > sketch_codes::Z_TOL) continue;
        bool inside = false;
        for (std::size_t i = 0, j = 5; i < 6; j = i++) {
            const Vec3& a = ring[i];
            const Vec3& b = ring[j];
            if ((a[1] > t.pos[1]) != (b[1] > t.pos[1]) &&
                t.pos[0] < (b[0] - a[0]) * (t.pos[1] - a[1]) / (b[1] - a[1]) + a[0])
                inside = !inside;
        }
        if (inside) out.push_back(t.text);
    }
    return out;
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
    Codes codes;                      // what the texts say (none read: no texts)
    std::string kind;                 // the codes' kind, "" when none
    CabinetSpec spec;                 // the dialog's values under the texts'
    bool planned_away = false;        // taken by a planner (its own reason is in the report)
    // What building it gave.
    Ptr<fusion::Component> comp;
    bool built = false;
    Bodies bodies;
    // Covers and fillers (plan_covers). The carcass stands in from the drawn
    // left and right sides by these widths: a full-height side cover, an
    // upper's step beside a tall unit's cover, a spacer zone.
    double inset_left = 0.0, inset_right = 0.0;
    std::optional<covers::Span> cover_left, cover_right;  // side covers, the cabinet's local z
    double spacer_left = 0.0, spacer_right = 0.0;         // spacer zones beside the carcass
    std::optional<covers::Span> strip_span;               // a drawn cover strip's world band
    std::optional<covers::SkinRecord> skin;               // an upper's bottom skin
    std::optional<std::array<Vec3, 6>> l_corners;      // the six world corners of a six-line outline
    std::optional<corner_plan::CornerPlan> corner;     // the corner plan's entry: an L or a blind corner
    // The construction lines of its sketch that cross its footprint (world cm).
    std::vector<orient::WorldSegment> segments;
    // Positions in `segments` of the lines that span the footprint and belong
    // to no closed triangle (arrow markers never are partitions).
    std::vector<int> partition_lines;
    // The partitions' positions along the final width, cm from the origin.
    std::vector<double> partitions;
    std::vector<appliances::ApplianceSlot> slots;  // its builder's appliance slots, in the cabinet's own frame
    std::shared_ptr<IslandWork> island;  // an ISLAND profile's plan, made by plan_islands
};

struct Run {
    Builder& b;
    Ptr<core::UserInterface> ui;
    Ptr<fusion::Design> design;
    Ptr<core::CommandInputs> in;
    BuildReport& report;
    diagnostics::Diagnostics& diag;  // the run's warnings and failures
    CabinetSpec dialog;
    std::vector<Ptr<fusion::Sketch>> sketches;  // the sketches holding the picks
    sketch_codes::BatchTexts texts;             // the picked sketches' texts, and each profile's own
    std::vector<Drawn> drawn;
    // Gathered while building, used by the later stages.
    std::vector<builders::CountertopSlabRecord> slabs;
    std::vector<appliances::ApplianceSlot> slots;
    std::vector<builders::HoodOpeningRecord> hoods;
    std::vector<builders::SkinTriple> skins;  // bottom skins of the upper runs
    std::set<std::string> strip_copies;       // drawn cover strips that repeat an earlier one
    bool corners_planned = false;             // the corner plan ran to its end
    std::set<std::string> hooded;  // cabinets whose hob has a hood built into the wall cabinet above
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
        run.diag.fail(what, util::error_text(std::current_exception()));
    }
}

// ------------------------------------------------------------ fronts and partitions
//
// Construction lines drawn inside a rectangle mark it: a closed triangle is
// an orientation arrow whose apex shows where the front faces, and a line
// across the whole rectangle is a partition between two compartments. The
// fronts of the other rectangles face the layout's interior (its centroid).

using util::Vec2;


// How near a partition's ends must come to the footprint's edges, and how
// far its two ends may stand apart along the width, cm.
constexpr double PARTITION_TOL = 0.5;

// The construction lines of a sketch, world cm, in the sketch's order.
std::vector<orient::WorldSegment> construction_lines(const Ptr<fusion::Sketch>& sk) {
    std::vector<orient::WorldSegment> out;
    auto lines = sk->sketchCurves()->sketchLines();
    for (std::size_t i = 0; i < lines->count(); ++i) {
        auto line = lines->item(i);
        if (!line || !line->isConstruction()) continue;
        auto g = line->geometry();
        const Vec3 a = world(sk, g->startPoint()), b = world(sk, g->endPoint());
        out.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    }
    return out;
}

// A world point in a drawn frame's plan coordinates (along the width, along the depth).
Vec2 local_of(const DrawnRect& r, const Vec3& p) {
    const Vec3 v = sub(p, r.origin);
    return {dot(v, r.wdir), dot(v, r.ddir)};
}

// The stretch of a segment that lies on the footprint, in the frame's plan
// coordinates; none when it only touches it or misses it.
std::optional<std::pair<Vec2, Vec2>> clip_to(const DrawnRect& r, const orient::WorldSegment& s) {
    const Vec2 a = local_of(r, {s[0], s[1], s[2]}), b = local_of(r, {s[3], s[4], s[5]});
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {b[0] - a[0], b[1] - a[1]};
    const double lo[2] = {0.0, 0.0}, hi[2] = {r.width, r.depth};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(d[k]) < 1e-12) {
            if (a[k] < lo[k] || a[k] > hi[k]) return std::nullopt;
            continue;
        }
        double u0 = (lo[k] - a[k]) / d[k], u1 = (hi[k] - a[k]) / d[k];
        if (u0 > u1) std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
    }
    if (t1 <= t0) return std::nullopt;
    const Vec2 p{a[0] + t0 * d[0], a[1] + t0 * d[1]}, q{a[0] + t1 * d[0], a[1] + t1 * d[1]};
    if (std::hypot(q[0] - p[0], q[1] - p[1]) < 1e-6) return std::nullopt;
    // A line along an edge belongs to the outline, not to the inside.
    const Vec2 m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
    if (m[0] <= 1e-6 || m[0] >= r.width - 1e-6 || m[1] <= 1e-6 || m[1] >= r.depth - 1e-6) return std::nullopt;
    return std::pair{p, q};
}

bool spans(double a, double b, double length) {
    return std::min(a, b) <= PARTITION_TOL && std::max(a, b) >= length - PARTITION_TOL;
}

// Read: the construction lines crossing the drawn rectangle, and which of
// them may be partitions (they span it and are no triangle's sides).
void read_marks(Drawn& d) {
    for (const auto& s : construction_lines(d.profile->parentSketch()))
        if (clip_to(*d.rect, s)) d.segments.push_back(s);
    const auto used = orient::triangle_arrows(d.segments).used;
    for (int i = 0; i < static_cast<int>(d.segments.size()); ++i) {
        if (used.count(i)) continue;
        const auto c = clip_to(*d.rect, d.segments[i]);
        if (spans(c->first[1], c->second[1], d.rect->depth) || spans(c->first[0], c->second[0], d.rect->width))
            d.partition_lines.push_back(i);
    }
}

// A planned frame of a drawn rectangle.
struct PlannedFrame {
    Vec3 origin, wdir, ddir;
    double width, depth;
};

// The footprint the orientation planner reads: an axis-aligned rectangle by
// its least corner and extents, any other by its frame.
orient::BatchRect footprint_of(const DrawnRect& r, bool& aligned) {
    aligned = std::max(std::abs(r.wdir[0]), std::abs(r.wdir[1])) >= 1.0 - 1e-9;
    orient::BatchRect br;
    br.z = r.origin[2];
    if (!aligned) {
        br.width = r.width;
        br.depth = r.depth;
        br.x = r.origin[0];
        br.y = r.origin[1];
        br.wdir = r.wdir;
        br.ddir = r.ddir;
        return br;
    }
    double x0 = r.origin[0], y0 = r.origin[1], x1 = x0, y1 = y0;
    for (const auto& [s, t] : {std::pair{1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        const double x = r.origin[0] + s * r.width * r.wdir[0] + t * r.depth * r.ddir[0];
        const double y = r.origin[1] + s * r.width * r.wdir[1] + t * r.depth * r.ddir[1];
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    br.width = x1 - x0;
    br.depth = y1 - y0;
    br.x = x0;
    br.y = y0;
    return br;
}

// True when the layout gives this cabinet no interior side to face: the
// centres of the whole layout form one straight run along its width (they
// spread less than the straight-run tolerance across its depth).
bool no_interior_side(const std::vector<Vec2>& centres, const Vec3& wdir, const Vec3& ddir) {
    if (centres.size() < 2) return true;
    std::vector<Vec2> along;
    double lo_w = 1e300, hi_w = -1e300, lo_d = 1e300, hi_d = -1e300;
    for (const auto& c : centres) {
        const double w = c[0] * wdir[0] + c[1] * wdir[1], dd = c[0] * ddir[0] + c[1] * ddir[1];
        along.push_back({w, dd});
        lo_w = std::min(lo_w, w), hi_w = std::max(hi_w, w), lo_d = std::min(lo_d, dd), hi_d = std::max(hi_d, dd);
    }
    return orient::is_collinear(along) && hi_d - lo_d <= hi_w - lo_w;
}

// The final frame of one rectangle. An arrow drawn inside turns the front
// toward it. A lone rectangle keeps the frame it was drawn with. Otherwise
// an axis-aligned one faces the layout centroid by the automatic rule and a
// tilted one turns half round when its front faces away from it; in a
// straight run, which has no interior side, a front along the run's depth
// keeps the drawn side (-Y; +X for a run along Y, the planner's own choice
// for a target level with it).
PlannedFrame plan_frame(const Drawn& d, std::size_t i, const std::vector<orient::BatchRect>& feet,
                        const std::vector<bool>& aligned, const std::vector<orient::Box>& boxes,
                        const std::vector<Vec2>& centres, const Vec2& target) {
    const DrawnRect& r = *d.rect;
    const PlannedFrame drawn{r.origin, r.wdir, r.ddir, r.width, r.depth};
    if (!d.segments.empty()) {
        orient::BatchRect br;
        br.width = r.width;
        br.depth = r.depth;
        br.x = r.origin[0], br.y = r.origin[1], br.z = r.origin[2];
        br.wdir = r.wdir;
        br.ddir = r.ddir;
        if (const auto arrow = orient::rect_arrow(br, r.depth, d.segments)) {
            const auto f = orient::orient_arrow(r.origin, r.wdir, r.ddir, r.width, r.depth, *arrow);
            return {f.origin, f.wdir, f.ddir, f.W, f.D};
        }
    }
    if (feet.size() < 2) return drawn;
    if (!aligned[i]) {
        if (no_interior_side(centres, r.wdir, r.ddir)) return drawn;
        const auto t = orient::orient_tilted(r.origin, r.wdir, r.ddir, r.width, r.depth, target);
        return {t.pos, t.wdir, t.ddir, r.width, r.depth};
    }
    const auto& b = boxes[i];
    std::vector<orient::Box> others;
    for (std::size_t k = 0; k < boxes.size(); ++k)
        if (k != i) others.push_back(boxes[k]);  // a tilted one by its enclosing box
    auto f = orient::orient_auto(b[0], b[1], b[2], b[3], target, others);
    const auto why = orient::describe_axis_aligned(b[0], b[1], b[2], b[3], target, false, others,
                                                   orient::is_collinear(centres));
    std::string note;
    if (no_interior_side(centres, f.width_dir, f.depth_dir)) {
        f = orient::detail::_axis_frame(f.depth_along_x, f.depth_along_x, b[0], b[1], b[2], b[3]);
        note = util::format("; a straight run: the front faces %s", orient::dir_name(orient::Vec3{
                                                                         -f.depth_dir[0], -f.depth_dir[1], 0.0}));
    }
    log::get_logger().info("Front of %s: %s, near square %s, run %s, beyond by %.1f / %.1f, depth %s, front %s%s",
                           d.name, why.method, why.near_square ? "yes" : "no", why.run_perp, why.over_x, why.over_y,
                           why.depth, why.front, note);
    const double ext_x = b[2] - b[0], ext_y = b[3] - b[1];
    return {{f.origin[0], f.origin[1], r.origin[2]},
            f.width_dir,
            f.depth_dir,
            f.depth_along_x ? ext_y : ext_x,
            f.depth_along_x ? ext_x : ext_y};
}

// The codes of texts written in the profile `where`; their warnings join
// the run's, once each.
Codes read_codes(Run& run, const std::vector<std::string>& texts, const sketch_codes::ProfileRef& where) {
    auto reading = sketch_codes::parse(texts, where);
    for (const auto& w : reading.warnings) run.diag.warn(w);
    return reading.codes;
}

// The texts' reading laid over the dialog's values of a profile whose texts
// were left unread by the parse stage.
void take_reading(Drawn& d) {
    apply_texts(d.spec, d.codes);
    d.kind = d.codes.kind.value_or("");
}

// A profile's texts read as one cabinet's.
void read_whole(Run& run, Drawn& d) {
    if (!d.texts.empty()) d.codes = read_codes(run, d.texts, d.where);
    take_reading(d);
}

// A partitioned rectangle: its partitions along the final width, then its
// texts read per compartment. Interior and door codes set their own
// compartment (the divided builder's plans); the rest are the cabinet's,
// the leftmost compartment's holding over a contradicting one.
void plan_partitions(Run& run, Drawn& d) {
    const DrawnRect& r = *d.rect;
    const std::string who = sketch_codes::describe(d.where);
    for (int i : d.partition_lines) {
        const auto c = clip_to(r, d.segments[i]);
        if (c && spans(c->first[1], c->second[1], r.depth) && std::abs(c->first[0] - c->second[0]) <= PARTITION_TOL) {
            const double x = (c->first[0] + c->second[0]) / 2;
            if (std::none_of(d.partitions.begin(), d.partitions.end(),
                             [&](double p) { return std::abs(p - x) < 0.1; }))
                d.partitions.push_back(x);
        } else {
            run.b.add_job_warning("A construction line in " + who + " crosses " + d.name +
                                  " but does not run from its front to its back; it is not taken as a partition");
        }
    }
    std::sort(d.partitions.begin(), d.partitions.end());
    if (d.partitions.empty()) {
        read_whole(run, d);
        return;
    }
    // Each text goes to the compartment its insertion point lies in.
    sketch_codes::Footprint fp{r.origin, r.width, r.depth, r.wdir, r.ddir};
    std::vector<std::vector<std::string>> own(d.partitions.size() + 1);
    for (const auto& t : run.texts.placed) {
        if (sketch_codes::own_texts(fp, {t}).empty()) continue;
        const double x = local_of(r, t.pos)[0];
        own[std::upper_bound(d.partitions.begin(), d.partitions.end(), x) - d.partitions.begin()].push_back(t.text);
    }
    const auto reading = sketch_codes::parse_compartments(own, d.where);
    for (const auto& w : reading.warnings) run.diag.warn(w);
    util::Json plan = util::Json::array();
    std::vector<util::Json> doors;
    bool any_plan = false, any_door = false;
    for (std::size_t k = 0; k < own.size(); ++k) {
        const auto& entry = reading.compartments[k];
        const auto& door = reading.doors[k];
        any_plan = any_plan || entry.has_value();
        any_door = any_door || door.has_value();
        plan.push_back(entry ? entry->set_to_json() : util::Json());
        doors.push_back(door ? util::Json(*door) : util::Json());
    }
    d.codes = reading.whole;
    if (!d.codes.kind && !d.codes.spacer.value_or(false)) {
        auto& o = d.spec.options;
        o.divider_positions = d.partitions;
        if (any_plan) o.compartment_plan = plan;
        if (any_door) o.door_plan = doors;
    } else if (d.codes.kind && *d.codes.kind != "island") {  // an island reads its own lines
        run.b.add_job_warning(d.name + " (" + who + "): a \"" + *d.codes.kind +
                              "\" cabinet is built without its partitions");
    }
    take_reading(d);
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
            run.texts.placed.push_back({world(sk, texts->item(i)->position()), texts->item(i)->text()});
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
                const sketch_codes::Footprint fp{d.rect->origin, d.rect->width, d.rect->depth, d.rect->wdir,
                                                 d.rect->ddir};
                d.texts = sketch_codes::own_texts(fp, run.texts.placed);
                run.texts.profiles.emplace_back(d.texts, d.where);
                read_marks(d);
            } else if (const auto six = six_corners(d.profile)) {
                d.l_corners = *six;
                d.texts = outline_texts(*six, run.texts.placed);
                run.texts.profiles.emplace_back(d.texts, d.where);
            }
            run.drawn.push_back(std::move(d));
        } catch (const std::exception&) {
            log::step_failed("Build: reading " + sketch_codes::describe(d.where));
            run.diag.fail(d.name, util::error_text(std::current_exception()));
        }
    }
    // The builders that read texts themselves (the corner plan, the fridge's
    // neighbours) read the batch's.
    b.use_batch_texts(run.texts);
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
        // A partitioned profile's texts are read per compartment once its frame is planned.
        if (!d.texts.empty() && d.partition_lines.empty()) d.codes = read_codes(run, d.texts, d.where);
        apply_texts(d.spec, d.codes);
        d.kind = d.codes.kind.value_or("");
    }
}

// 3. Plan: the fronts' orientation, corners, islands and covers.
// The fronts: every rectangle's final frame (an arrow's, the layout's, or
// as drawn), which every later stage reads; then the partitions, laid out
// along the final width.
void plan_orientation(Run& run) {
    std::vector<Drawn*> rects;
    for (auto& d : run.drawn)
        if (d.rect && !d.planned_away) rects.push_back(&d);
    std::vector<orient::BatchRect> feet;
    std::vector<bool> aligned;
    std::vector<orient::Box> boxes;
    std::vector<Vec2> centres;
    for (const Drawn* d : rects) {
        bool a = false;
        feet.push_back(footprint_of(*d->rect, a));
        aligned.push_back(a);
        boxes.push_back(orient::footprint_bbox(feet.back(), d->rect->depth));
        centres.push_back(orient::footprint_center(feet.back(), d->rect->depth));
    }
    const auto target = orient::layout_centroid(feet, run.dialog.depth);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Drawn& d = *rects[i];
        try {
            const PlannedFrame f = plan_frame(d, i, feet, aligned, boxes, centres, target.value_or(Vec2{0, 0}));
            d.rect->origin = f.origin;
            d.rect->wdir = f.wdir;
            d.rect->ddir = f.ddir;
            d.rect->width = d.spec.width = f.width;
            d.rect->depth = d.spec.depth = f.depth;
        } catch (const std::exception&) {
            log::step_failed("Build: the front of " + d.name);
            run.b.add_job_warning(d.name + " (" + sketch_codes::describe(d.where) +
                                  "): its front could not be planned (" + util::error_text(std::current_exception()) +
                                  "); it is built as drawn");
        }
    }
    for (Drawn* d : rects) {
        if (d->partition_lines.empty()) continue;
        try {
            plan_partitions(run, *d);
        } catch (const std::exception&) {
            log::step_failed("Build: the partitions of " + d->name);
            run.b.add_job_warning(d->name + " (" + sketch_codes::describe(d->where) +
                                  "): its partitions could not be laid out (" +
                                  util::error_text(std::current_exception()) + "); it is built whole");
            // Its texts as one cabinet's, as every other profile's are read.
            d->partitions.clear();
            d->spec.options.divider_positions.reset();
            d->spec.options.door_plan.reset();
            d->spec.options.compartment_plan = nullptr;
            log::best_effort("Build: the texts of " + d->name, [&] { read_whole(run, *d); });
        }
    }
}
// ---- corners: the corner plan

// One drawn profile as the corner planner reads it: an axis-aligned
// rectangle by its world extents, a tilted one with its width direction, an
// L outline by its six corners. A profile that can be neither (an outline of
// another shape, an L that is not an L) carries no depth, so the planner
// passes it over.
corner_plan::CornerRectEntry corner_entry_of(const Drawn& d) {
    corner_plan::CornerRectEntry e;
    e.upper = d.spec.upper;
    if (d.rect && !d.planned_away) {
        const auto& r = *d.rect;
        Vec3 lo = r.origin, hi = r.origin;
        for (const double a : {0.0, r.width})
            for (const double b : {0.0, r.depth})
                for (int k = 0; k < 3; ++k) {
                    const double v = r.origin[k] + a * r.wdir[k] + b * r.ddir[k];
                    lo[k] = std::min(lo[k], v);
                    hi[k] = std::max(hi[k], v);
                }
        e.w = hi[0] - lo[0];
        e.d = hi[1] - lo[1];
        e.ox = lo[0];
        e.oy = lo[1];
        e.oz = r.origin[2];
        constexpr double square = 1e-9;
        const bool on_axis =
            (std::abs(std::abs(r.wdir[0]) - 1.0) < square || std::abs(std::abs(r.wdir[1]) - 1.0) < square) &&
            std::abs(r.wdir[2]) < square;
        if (!on_axis) e.wdir = r.wdir;
        // The own texts are offered at the footprint's centre: the planner
        // reads those strictly inside it.
        // A partitioned profile's texts belong to its compartments, read
        // apart; read together they would contradict each other.
        if (d.partition_lines.empty())
            for (const auto& t : d.texts) e.texts.push_back({e.ox + e.w * 0.5, e.oy + *e.d * 0.5, t});
    } else if (d.l_corners && !d.planned_away && d.kind.empty()) {
        e.l_outline = std::vector<Vec3>(d.l_corners->begin(), d.l_corners->end());
        e.ox = (*d.l_corners)[0][0];
        e.oy = (*d.l_corners)[0][1];
        e.oz = (*d.l_corners)[0][2];
    }
    return e;
}

void plan_corners(Run& run) {
    std::vector<corner_plan::CornerRectEntry> entries;
    entries.reserve(run.drawn.size());
    for (const auto& d : run.drawn) entries.push_back(corner_entry_of(d));
    std::vector<std::string> lines;
    const auto plan = run.b._build_corner_plan(entries, &lines);
    if (!plan.empty()) log::get_logger().info("Corner plan:\n%s", util::join(lines, "\n"));
    run.corners_planned = true;
    for (const auto& [i, p] : plan.items()) {
        Drawn& d = run.drawn[i];
        d.corner = p;
        if (!p.l_shape) continue;  // blind corners lie on the world axes
        // An L read off a drawing a little off square: its frame made square
        // (the X arm's direction kept), its arm lengths as drawn.
        try {
            const auto sq = sketch_codes::square_frame(p.width_dir, p.depth_dir, {0, 0, 1}, d.where);
            if (sq.mirrored) throw std::invalid_argument("the L outline reads as a mirrored frame");
            if (sq.warning) run.b.add_job_warning(*sq.warning);
            d.corner->width_dir = sq.wdir;
            d.corner->depth_dir = sq.ddir;
        } catch (const std::exception&) {
            log::step_failed("Build: the L frame of " + sketch_codes::describe(d.where));
            run.diag.fail(d.name, util::error_text(std::current_exception()));
            d.corner.reset();
            d.planned_away = true;
        }
    }
}
void plan_islands(Run& run);


// ------------------------------------------------------------ covers, skins and fillers
//
// Planned before anything is built, from the drawn frames and the parsed
// texts: the side covers of every exposed cabinet end (none where a
// neighbour, a wall or a tall unit's cover hides the face, none twice across
// a narrow gap), the step of an upper beside a tall unit's partial cover, the
// bottom skins of the hung uppers, the band of every drawn cover strip, the
// height and the zones of a filler (SP). A full-height cover and a spacer
// zone stand inside the drawn footprint: the carcass is built narrower by
// their width. Built after the cabinets: the side covers in each cabinet's
// component, the skins joined per run of uppers.


// The world height of a drawn cabinet's bottom: where its component stands.
double bottom_z(const Drawn& d) { return d.rect->origin[2]; }

bool is_spacer(const Drawn& d) { return d.codes.spacer.value_or(false); }

// The cabinet as its builder makes it: the drawn width less the strips that
// its covers and spacer zones take; a filler's partitions only mark its zones.
CabinetSpec carcass_spec(const Drawn& d) {
    CabinetSpec s = d.spec;
    s.width -= d.inset_left + d.inset_right;
    // Partitions were laid out along the drawn width; the carcass starts
    // inset_left further in, so each divider keeps its drawn line.
    if (s.options.divider_positions && d.inset_left != 0.0)
        for (double& x : *s.options.divider_positions) x -= d.inset_left;
    if (d.spacer_left > 0.0 || d.spacer_right > 0.0) {
        s.options.divider_positions.reset();
        s.options.door_plan.reset();
        s.options.compartment_plan = nullptr;
    }
    return s;
}

// Where the carcass's left side stands: the drawn origin moved in by the left inset.
Vec3 carcass_origin(const Drawn& d) { return along(d.rect->origin, d.rect->wdir, d.inset_left); }

// Whether a drawn cabinet takes side covers: a plain cabinet or a tower
// (appliance cavities, fillers, islands and strips never), when the
// dialog's switch or its own MC / NMC says so.
bool takes_covers(const Run& run, const Drawn& d) {
    if (d.planned_away || !d.rect || is_spacer(d)) return false;
    if (!d.kind.empty() && d.kind != "tower") return false;
    return d.codes.mdf_covers.value_or(check_of(run.in, "batchMdfCovers", true));
}

std::vector<Vec3> footprint(const Drawn& d) {
    const auto& r = *d.rect;
    return covers::rect_corners(r.origin[0], r.origin[1], r.origin[2], r.width, r.depth, r.wdir, r.ddir);
}

// The lighting record of the bottom skin's set-back: the dialog's LED slot,
// or the cabinet's own LED code; none without lighting.
std::optional<util::OrderedJson> lighting_record(const Run& run, const Drawn& d) {
    const bool on = d.codes.lighting.value_or(check_of(run.in, "lightingSlotEnable", false));
    if (!on) return std::nullopt;
    util::OrderedJson j = util::OrderedJson::object();
    j["slot_width"] = value_of(run.in, "lightingSlotWidth", 2.0);
    j["slot_distance"] = value_of(run.in, "lightingSlotDistance", 5.0);
    return j;
}

// Where across a filler its SP text is written (local x), when it is.
std::optional<double> spacer_text_x(const Run& run, const Drawn& d) {
    const auto& r = *d.rect;
    const Vec3 up = cross(r.wdir, r.ddir);
    for (const auto& t : run.texts.placed) {
        const Vec3 rel = sub(t.pos, r.origin);
        const double x = dot(rel, r.wdir), y = dot(rel, r.ddir);
        if (x <= 0 || x >= r.width || y <= 0 || y >= r.depth || std::abs(dot(rel, up)) > sketch_codes::Z_TOL) continue;
        for (const auto& word : util::split(util::upper(t.text)))
            if (word == "SP" || word == "SPACER") return x;
    }
    return std::nullopt;
}

// Spacer zones from a filler's partitions: the zone between the edge and
// the partition on the side where SP is written; without a readable side,
// the zone at the nearer edge (one partition) or at both edges (more).
void plan_spacer_zones(Run& run, Drawn& d) {
    const auto& dividers = d.spec.options.divider_positions;
    const double W = d.rect->width;
    if (!dividers || dividers->empty()) {
        run.b.add_job_warning("SP in " + sketch_codes::describe(d.where) +
                              " has no partition line to mark the filler zone; it is built as a plain cabinet");
        return;
    }
    std::vector<double> c = *dividers;
    std::sort(c.begin(), c.end());
    const auto at = spacer_text_x(run, d);
    if (at && *at < c.front()) {
        d.spacer_left = c.front();
    } else if (at && *at > c.back()) {
        d.spacer_right = W - c.back();
    } else if (c.size() == 1 && c.front() < W / 2) {
        d.spacer_left = c.front();
    } else if (c.size() == 1) {
        d.spacer_right = W - c.front();
    } else {
        d.spacer_left = c.front();
        d.spacer_right = W - c.back();
    }
    d.spacer_left = std::clamp(d.spacer_left, 0.0, W);
    d.spacer_right = std::clamp(d.spacer_right, 0.0, W - d.spacer_left);
    d.inset_left += d.spacer_left;
    d.inset_right += d.spacer_right;
}

void plan_covers(Run& run) {
    const double cover_t = value_of(run.in, "mdfCoverThickness", 1.8);
    const double counter_t = value_of(run.in, "counterThickness", covers::DEFAULT_COUNTER_T);
    auto& drawn = run.drawn;
    const std::size_t n = drawn.size();
    auto usable = [&](const Drawn& d) { return d.rect && !d.planned_away; };

    // What each drawn rectangle is to the others; a strip once its band is known.
    std::vector<std::optional<covers::Neighbour>> nb(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Drawn& d = drawn[i];
        if (!usable(d) || d.kind == "cover") continue;
        nb[i] = covers::Neighbour{footprint(d), bottom_z(d), bottom_z(d) + d.spec.height,
                                  d.kind.empty() ? std::nullopt : std::optional<std::string>(d.kind)};
    }
    auto others = [&](std::size_t i) {
        std::vector<covers::Neighbour> out;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && nb[j]) out.push_back(*nb[j]);
        return out;
    };

    // Drawn cover strips: copies on other planes build once; a height text
    // gives the band from the strip's own plane, else its neighbours do.
    std::vector<covers::DrawnStrip> strips;
    for (const auto& d : drawn)
        if (usable(d) && d.kind == "cover") strips.emplace_back(d.name, footprint(d));
    run.strip_copies = covers::cvr_duplicates(strips);
    for (std::size_t i = 0; i < n; ++i) {
        Drawn& d = drawn[i];
        if (!usable(d) || d.kind != "cover" || run.strip_copies.count(d.name)) continue;
        const auto& r = *d.rect;
        if (auto h = d.codes.cover_h_cm; h && *h > 0) {
            d.strip_span = covers::Span{bottom_z(d), bottom_z(d) + *h};
        } else {
            try {
                d.strip_span = covers::cvr_auto_span(r.origin, r.wdir, r.ddir, r.width, r.depth, others(i), counter_t);
            } catch (const std::exception&) {
                log::step_failed("Build: height of the cover strip " + d.name);
            }
        }
        if (d.strip_span) nb[i] = covers::Neighbour{footprint(d), d.strip_span->first, d.strip_span->second, "cover"};
    }

    // Fillers and dishwasher gaps: the height of the cabinet they stand
    // against, unless written; a filler's zones from its partitions.
    for (std::size_t i = 0; i < n; ++i) {
        Drawn& d = drawn[i];
        const bool filler = d.kind.empty() && is_spacer(d);
        if (!usable(d) || !(filler || d.kind == "dw")) continue;
        const auto& r = *d.rect;
        const auto written = d.codes.height_cm;
        if (!written || *written <= 0) {
            if (auto h = covers::spacer_host_height(r.origin, r.wdir, r.ddir, r.width, r.depth, others(i))) {
                d.spec.height = *h;
                nb[i]->z1 = bottom_z(d) + *h;
            }
        }
        if (filler) plan_spacer_zones(run, d);
    }

    // Walls behind the floor-standing cabinets.
    std::vector<covers::CabinetFrame> frames;
    for (const auto& d : drawn)
        if (usable(d) && d.kind != "cover" && d.kind != "island" && bottom_z(d) < covers::HANG_Z)
            frames.push_back({d.rect->origin, d.rect->wdir, d.rect->ddir, d.rect->width, d.rect->depth});
    const auto walls = covers::wall_segments(frames);

    // Side covers, in pick order; one that would face a cover already
    // planned across a narrow gap is left out.
    // The drawn strips count as covers already planned: each edge of theirs.
    std::vector<covers::PlannedCover> planned;
    std::vector<std::string> owners;
    for (const auto& d : drawn) {
        if (!d.strip_span) continue;
        const auto c = footprint(d);  // origin, origin + D·ddir, origin + W·wdir, the opposite corner
        const std::pair<int, int> edges[] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
        for (const auto& [a, b] : edges) {
            planned.push_back({std::pair<covers::Vec2, covers::Vec2>{{c[a][0], c[a][1]}, {c[b][0], c[b][1]}},
                               d.strip_span});
            owners.push_back(d.name);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        Drawn& d = drawn[i];
        if (!takes_covers(run, d)) continue;
        const auto& r = *d.rect;
        const double z0 = bottom_z(d);
        covers::SideSpans sp;
        try {
            sp = covers::side_spans(r.origin, r.wdir, r.ddir, r.width, r.depth, d.spec.height, others(i), counter_t,
                                    walls);
        } catch (const std::exception&) {
            log::step_failed("Build: cover spans of " + d.name);
            continue;
        }
        for (const char* side : {"left", "right"}) {
            const bool left = side[0] == 'l';
            const auto& span = left ? sp.left : sp.right;
            if (!span) continue;
            const covers::Span world{z0 + span->first, z0 + span->second};
            if (auto k = covers::facing_cover(planned, r.origin, r.wdir, r.ddir, r.width, r.depth, side, world)) {
                log::get_logger().info("Build: the %s cover of %s faces the cover of %s; it is left out", side,
                                       d.name, owners[*k]);
                continue;
            }
            planned.push_back({covers::side_edge(r.origin, r.wdir, r.ddir, r.width, r.depth, side), world});
            owners.push_back(d.name);
            (left ? d.cover_left : d.cover_right) = span;
            // An exposed end is covered inside the drawn line; a partial
            // cover stands proud of a carcass that the lower run still butts.
            if (span->first <= 1e-6) (left ? d.inset_left : d.inset_right) += cover_t;
        }
    }

    // Uppers: the step beside a tall unit's partial cover, and the bottom skin.
    const bool grip_dialog = check_of(run.in, "cabinetGolaHandle", false);
    for (std::size_t i = 0; i < n; ++i) {
        Drawn& d = drawn[i];
        if (!usable(d) || !d.kind.empty() || !d.spec.upper) continue;
        const auto& r = *d.rect;
        const auto inset =
            covers::upper_tall_inset(r.origin, r.wdir, r.ddir, r.width, r.depth, d.spec.height, others(i));
        if (inset.left) d.inset_left += cover_t;
        if (inset.right) d.inset_right += cover_t;
        if (!takes_covers(run, d)) continue;
        const auto light = lighting_record(run, d);
        covers::SkinRecord s;
        s.rect = static_cast<std::int64_t>(i);
        s.pos = {r.origin[0], r.origin[1]};
        s.z = bottom_z(d);
        s.wdir = covers::Vec2{r.wdir[0], r.wdir[1]};
        s.ddir = covers::Vec2{r.ddir[0], r.ddir[1]};
        s.W = r.width;
        s.D = r.depth;
        s.margin = covers::bottom_front_margin(d.codes.gola.value_or(grip_dialog), light ? &*light : nullptr);
        s.t = cover_t;
        d.skin = s;
    }

    // A cabinet left with too little room for its carcass keeps its drawn width.
    for (auto& d : drawn)
        if (usable(d) && d.rect->width - d.inset_left - d.inset_right < builders::CabinetBuilderMixin::MIN_CABINET_CM &&
            (d.inset_left > 0 || d.inset_right > 0)) {
            run.b.add_job_warning(d.name +
                                  " is too narrow for its covers and filler zones; it is built at its drawn width "
                                  "without them");
            d.inset_left = d.inset_right = 0.0;
            d.cover_left.reset();
            d.cover_right.reset();
            d.spacer_left = d.spacer_right = 0.0;
        }
}

// Adds a placed slot to the run's list, with a trace of where it goes.
void add_slot(Run& run, const appliances::ApplianceSlot& s, const std::string& owner) {
    const Vec3 p = s.pos.value_or(Vec3{0, 0, 0});
    log::get_logger().info("Build: %s slot of %s at (%.1f, %.1f, %.1f)", s.kind.value_or("unnamed"), owner, p[0], p[1],
                           p[2]);
    run.slots.push_back(s);
}

// A slot record of the interior builder's JSON list.
appliances::ApplianceSlot slot_of(const util::Json& j) {
    appliances::ApplianceSlot s;
    auto num = [&](const util::Json& o, const char* k) -> std::optional<double> {
        auto it = o.find(k);
        if (it == o.end() || it->is_null()) return std::nullopt;
        if (!it->is_number()) throw std::invalid_argument(std::string("slot entry '") + k + "' is not a number");
        return it->get<double>();
    };
    if (!j.is_object()) throw std::invalid_argument("a slot record is not an object");
    if (auto it = j.find("kind"); it != j.end() && it->is_string()) s.kind = it->get<std::string>();
    s.x0 = num(j, "x0");
    s.y0 = num(j, "y0");
    s.z0 = num(j, "z0");
    s.w = num(j, "w");
    s.h = num(j, "h");
    s.d = num(j, "d");
    if (auto it = j.find("face"); it != j.end() && it->is_object()) {
        appliances::SlotFace f{num(*it, "x0"), num(*it, "z0"), num(*it, "w"), num(*it, "h"), num(*it, "t")};
        if (!f.empty()) s.face = f;
    }
    return s;
}

// The sides of a fridge against which a tall unit of the batch stands, so
// that the surround leaves that leg out; a failed look leaves both legs.
std::pair<bool, bool> fridge_tall_sides(Run& run, const Drawn& d) {
    std::vector<builders::BatchRect> rects;
    std::size_t idx = 0;
    for (const auto& o : run.drawn) {
        if (&o == &d) idx = rects.size();
        builders::BatchRect br;
        if (o.rect && !o.planned_away) {
            br.w = o.rect->width;
            br.d = o.rect->depth;
            br.ox = o.rect->origin[0];
            br.oy = o.rect->origin[1];
            br.oz = o.rect->origin[2];
            br.upper = o.spec.upper;
            br.wdir = o.rect->wdir;
            br.ddir = o.rect->ddir;
        }
        rects.push_back(br);
    }
    try {
        const auto& r = *d.rect;
        return run.b._fridge_tall_neighbors(rects, idx, r.origin, r.wdir, r.ddir, r.width, r.depth, run.dialog.height,
                                            d.spec.height);
    } catch (const std::exception&) {
        log::step_failed("Build: tall neighbours of " + d.name);
        run.b.add_job_warning("The tall neighbours of " + d.name + " could not be read; its surround keeps both legs");
        return {false, false};
    }
}

// A plain cabinet through the interior builder at its carcass width, the
// slots its interior lists (the cooker housing's oven) placed in the world,
// and a filler's spacer zones across its sides.
void build_carcass(Run& run, Drawn& d) {
    const CabinetSpec s = carcass_spec(d);
    util::Json slot_list = util::Json::array();
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        auto opts = s.options;
        opts.construction_style = s.construction;
        opts.slots = &slot_list;
        auto plane = d.comp->xYConstructionPlane();
        const auto st = run.b._build_cabinet_interior(run.ui, run.design, run.in, d.comp, plane, s.interior, s.width,
                                                      s.height, s.depth, s.thickness, s.back, s.depth - s.back, "cm",
                                                      s.upper, bodies, opts);
        if (st.built && (d.spacer_left > 0 || d.spacer_right > 0))
            run.b._build_spacer_extensions(run.design, run.in, d.comp, plane, s.width, s.height, s.thickness,
                                           s.depth - s.back, d.spacer_left, d.spacer_right, bodies);
        if (const auto tk = d.codes.toekick_cm; st.built && tk && *tk > 0 && !s.upper) {
            try {
                run.b._build_toekick_plinth(d.comp, plane, s.width, s.depth - s.back, s.thickness, *tk, bodies);
            } catch (const std::exception&) {
                log::step_failed("Build: the plinth of " + d.name);
                run.b.add_job_warning(d.name + ": its plinth was not built (" +
                                      util::error_text(std::current_exception()) + ")");
            }
        }
        d.bodies.insert(d.bodies.end(), bodies.begin(), bodies.end());
        return Outcome{st.built, st.error};
    });
    // Kept in the cabinet's frame; the appliance stage places the slots of
    // the cabinets that were built.
    for (const auto& j : slot_list) {
        try {
            d.slots.push_back(slot_of(j));
        } catch (const std::exception&) {
            log::step_failed("Build: an appliance slot of " + d.name);
        }
    }
}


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


// The room settings: the active standard's room section, the dialog's room
// group over it (a wall thickness must be above 0, a height not below 0; a
// value beyond is warned about and the standard's kept).
util::OrderedJson room_config(Builder& b, const Ptr<core::CommandInputs>& in) {
    util::OrderedJson cfg = util::OrderedJson::object();
    const auto section = standards::val("room");
    if (section.is_object()) cfg = section;
    auto dialog = [&](const char* id, const char* key, const char* label, bool zero_allowed) {
        const auto v = value_of(in, id);
        if (!v) return;
        const double x = *v;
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


// The batch's cabinets as the room planner reads them, from their drawn
// frames and texts.
RoomCabinets room_cabinets(const Run& run) {
    RoomCabinets out;
    const double counter = check_of(run.in, "batchCountertop", true) ? value_of(run.in, "counterThickness", 4.0) : 0.0;
    for (const auto& d : run.drawn) {
        if (!d.rect) continue;
        const DrawnRect& r = *d.rect;
        const double z0 = bottom_z(d), z1 = z0 + d.spec.height;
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


void build_fridge(Run& run, Drawn& d) {
    const CabinetSpec& s = d.spec;
    const auto [skip_left, skip_right] = fridge_tall_sides(run, d);
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        const auto st = run.b._build_fridge_cabinet(
            run.ui, run.design, run.in, d.comp, d.comp->xYConstructionPlane(), s.width, s.height, s.depth,
            s.thickness, d.codes.fridge_top_cm.value_or(value_of(run.in, "fridgeTopBoxHeight", 40.0)),
            value_of(run.in, "doorThickness", 1.8), "cm", bodies, s.back, !skip_left, !skip_right);
        return Outcome{st.built, st.error};
    });
}

void build_tower(Run& run, Drawn& d) {
    const CabinetSpec s = carcass_spec(d);
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        builders::TowerOptions to;
        to.oven_h_override = d.codes.oven_cm;
        to.mw_h_override = d.codes.microwave_cm;
        to.slots = &d.slots;
        const auto st = run.b._build_appliance_tower(run.ui, run.design, run.in, d.comp,
                                                     d.comp->xYConstructionPlane(), s.width, s.height, s.depth,
                                                     s.thickness, s.back, s.depth - s.back, "cm", bodies, to);
        return Outcome{st.built, st.error};
    });
}

// A kind that no builder takes (the text reader gives none such; kept so
// that a new kind is listed, never built as a plain cabinet).
void not_built_yet(Run& run, Drawn& d) {
    run.report.skipped.emplace_back(d.name, "no builder takes a \"" + d.kind + "\" profile");
}

void build_island(Run& run, Drawn& d);

// A dishwasher gap: no carcass, a dishwasher slot over the whole gap, and a
// countertop record so that the run's slab bridges it.
void build_dishwasher(Run& run, Drawn& d) {
    const auto& r = *d.rect;
    appliances::ApplianceSlot slot;
    slot.kind = "dishwasher";
    slot.x0 = slot.y0 = slot.z0 = 0.0;
    slot.w = r.width;
    slot.d = r.depth;
    slot.h = d.spec.height;
    d.slots.push_back(slot);  // placed by the appliance stage, through the drawn frame
    builders::CountertopSlabRecord c;
    c.wd = r.wdir;
    c.dd = r.ddir;
    c.origin = r.origin;
    c.top_z = r.origin[2] + d.spec.height;
    c.w = r.width;
    c.d = r.depth;
    c.sd = r.depth - d.spec.back;
    run.slabs.push_back(c);
}

// A drawn cover strip: one MDF panel over its footprint and its band, in a
// component of its own; a copy of an earlier strip builds nothing.
void build_cover(Run& run, Drawn& d) {
    if (run.strip_copies.count(d.name)) {
        log::get_logger().info("Build: %s repeats an earlier cover strip; it is built once", d.name);
        return;
    }
    if (!d.strip_span) {
        run.report.skipped.emplace_back(d.name, "the cover strip touches no cabinet whose height it could take; "
                                                "write its height (CVR1200)");
        return;
    }
    const auto [z0, z1] = *d.strip_span;
    try {
        util::with_context("cover strip " + d.name, [&] {
            Vec3 o = d.rect->origin;
            o = along(o, {0, 0, 1}, z0 - o[2]);
            d.comp = placed_component(run.design, d.name, o, d.rect->wdir, d.rect->ddir);
            auto body = run.b._rect_body(d.comp, d.comp->xYConstructionPlane(), "Cabinet_MDF_Cover_Panel_Profile",
                                         {0.0, 0.0, d.rect->width, d.rect->depth}, z1 - z0, "Cabinet_MDF_Cover_Panel");
            if (!body) throw std::runtime_error("the cover strip made no body");
            d.bodies.push_back(body);
            materials::_apply_cabinet_materials(run.in, core::Application::get(), run.design, {body});
        });
        run.report.covers = run.report.covers.value_or(0) + 1;
    } catch (const std::exception&) {
        log::step_failed("Build: " + d.name);
        run.diag.fail(d.name, util::error_text(std::current_exception()));
    }
}

void add_counter_slab(Run& run, const Drawn& d, std::optional<std::pair<double, double>> skip = std::nullopt);

// A base, upper or divided cabinet through the interior builder; a built
// base cabinet leaves its countertop slab record.
void build_plain(Run& run, Drawn& d) {
    const std::size_t before = run.report.built.size();
    build_carcass(run, d);
    if (run.report.built.size() > before && !d.spec.upper && d.rect) add_counter_slab(run, d);
}

// ---- corners: the corner cabinets

// The L cabinet's shelves: the corner-shelf code (CS4), else a shelf count
// written in the texts, else the dialog's corner shelf count.
int corner_shelves_of(const Run& run, const Drawn& d) {
    if (auto n = d.codes.corner_shelves) return *n;
    if (d.spec.options.shelf_count_override) return *d.spec.options.shelf_count_override;
    return count_of(run.in, "cornerShelfCount", 3);
}

// Why a six-line outline that the plan does not take is not built.
std::string why_no_L(const Run& run, const Drawn& d) {
    if (!run.corners_planned) return "the corner plan could not be made";
    if (!d.kind.empty()) return "an L-shaped \"" + d.kind + "\" profile is not built";
    if (d.spec.upper) return "an L-shaped wall cabinet is not built";
    return "its six-sided outline is not an L with square corners";
}

// The corner units of the plan, each in its own component placed by the
// plan's frame: an L entry through the L-corner builder, a blind-corner
// entry through the corner builder with the plan's side and shoulder. A
// built lower unit leaves its countertop record: an L slab, or a straight
// slab that keeps no overhang where the neighbour stands. Returns false for
// a profile that is no corner unit; a six-line outline is always taken here.
bool build_corner(Run& run, Drawn& d) {
    if (!d.corner) {
        if (!d.l_corners) return false;
        run.report.skipped.emplace_back(d.name + " (" + sketch_codes::describe(d.where) + ")", why_no_L(run, d));
        return true;
    }
    const auto& p = *d.corner;
    const CabinetSpec& s = d.spec;
    if (!p.l_shape) {
        // The corner builder refuses a shoulder that leaves no opening; say
        // why here rather than through the builder's own message box.
        const double shoulder = p.shoulder.value_or(0.0);
        if (!(shoulder > s.thickness && shoulder < p.cab_width - s.thickness)) {
            run.diag.fail(
                d.name, util::format("its neighbour blocks %.1f of its %.1f cm front: no door opening is left",
                                     shoulder - 5.0, p.cab_width));
            return true;
        }
    }
    try {
        d.comp = placed_component(run.design, d.name, p.origin, p.width_dir, p.depth_dir);
    } catch (const std::exception&) {
        log::step_failed("Build: component of " + d.name);
        run.diag.fail(d.name, util::error_text(std::current_exception()));
        return true;
    }
    const std::size_t before = run.report.built.size();
    build_with(s.name, run.report, run.diag, [&](Bodies& bodies) {
        const auto plane = d.comp->xYConstructionPlane();
        const auto st = p.l_shape
            ? run.b._build_L_corner_cabinet(run.ui, run.design, run.in, d.comp, plane, *p.Lx, *p.Ly, *p.Dx, *p.Dy,
                                            s.height, s.thickness, s.back, corner_shelves_of(run, d), "cm", bodies,
                                            d.codes.gola)
            : run.b._build_corner_cabinet(run.ui, run.design, run.in, d.comp, plane, *p.corner_type, p.cab_width,
                                          s.height, p.cab_depth, s.thickness, *p.shoulder, s.back,
                                          p.cab_depth - s.back, "cm", bodies, d.codes.gola);
        return Outcome{st.built, st.error};
    });
    d.built = run.report.built.size() > before;
    if (!d.built || s.upper) return true;
    builders::CountertopSlabRecord r;
    r.wd = p.width_dir;
    r.dd = p.depth_dir;
    r.origin = p.origin;
    r.top_z = p.origin[2] + s.height;
    if (p.l_shape) {
        r.l = true;
        r.Lx = p.Lx;
        r.Ly = p.Ly;
        r.Dx = p.Dx;
        r.Dy = p.Dy;
    } else {
        r.w = p.cab_width;
        r.d = p.cab_depth;
        r.sd = p.cab_depth - s.back;
        const double blocked = *p.shoulder - 5.0;
        r.skip = *p.corner_type == "Left Corner" ? std::pair{p.cab_width - blocked, p.cab_width}
                                                 : std::pair{0.0, blocked};
    }
    run.slabs.push_back(r);
    return true;
}

// A finish written in the profile (OAK, WHITE) over the dialog's: a wood
// takes the whole cabinet, a colour paints its fronts.
void apply_finish_text(Run& run, Drawn& d) {
    if (!d.codes.finish || !d.comp) return;
    const std::string finish = *d.codes.finish;
    std::optional<std::string> wood, colour;
    (finish == "White" ? colour : wood) = finish;
    auto app = core::Application::get();
    if (wood && !materials::_find_material(app, *wood)) {
        run.b.add_job_warning(d.name + ": the finish \"" + *wood +
                              "\" is not in the material library; the dialog's finishes are kept");
        return;
    }
    materials::_apply_cabinet_materials(run.in, app, run.design, d.comp->bRepBodies()->snapshot(), wood, colour);
}

void build_cabinets(Run& run) {
    for (auto& d : run.drawn) {
        if (d.planned_away) continue;
        if (build_corner(run, d)) continue;
        if (!d.rect) {
            run.report.skipped.emplace_back(d.name + " (" + sketch_codes::describe(d.where) + ")",
                                            "only rectangles and L outlines of straight sides are built from a sketch");
            continue;
        }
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
            d.comp = placed_component(run.design, d.name, carcass_origin(d), d.rect->wdir, d.rect->ddir);
        } catch (const std::exception&) {
            log::step_failed("Build: component of " + d.name);
            run.diag.fail(d.name, util::error_text(std::current_exception()));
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
        if (d.built) apply_finish_text(run, d);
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
    Codes box_codes;               // the codes written inside the carcass box (none read: no texts)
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
        for (const auto& t : run.texts.placed) {
            const auto p = island::to_local(t.pos, f.pos, f.wdir, f.ddir);
            if (island::point_in_box(p[0], p[1], box)) inside.push_back(t.text);
        }
        if (!inside.empty()) work->box_codes = read_codes(run, inside, d.where);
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
    if (auto h = d.codes.height_cm; h && *h > 0) po.island_height = *h;
    po.toekick = d.codes.toekick_cm.value_or(0.0);
    po.has_codes = partitions || work->box_codes.sets_more_than_kind_and_height();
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
    for (const auto& w : work->plan.warnings) run.diag.warn(d.name + " (island): " + w);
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
            run.diag.fail(d.name, util::error_text(std::current_exception()));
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
        run.diag.fail(d.name, util::error_text(std::current_exception()));
        return;
    }
    // The carcass: the box's codes (or none for a hollow box) at the planned size.
    CabinetSpec s = run.dialog;
    s.name = d.name;
    apply_texts(s, w.box_codes);
    s.width = l.carcass_w;
    s.depth = l.carcass_d;
    s.height = l.carcass_h;
    s.upper = false;
    if (l.hollow) s.interior = "None (Structure Only)";
    // A sink or hob written anywhere on the stone opens the carcass top too.
    Codes carcass = w.box_codes;
    if (!carcass.sink) carcass.sink = d.codes.sink;
    if (!carcass.sink_w_cm) carcass.sink_w_cm = d.codes.sink_w_cm;
    if (!carcass.stove) carcass.stove = d.codes.stove;
    if (!carcass.stove_w_cm) carcass.stove_w_cm = d.codes.stove_w_cm;
    if (carcass.from_texts || carcass.sink || carcass.sink_w_cm || carcass.stove || carcass.stove_w_cm) {
        carcass.from_texts = true;
        s.options.text_ov = carcass.to_json();
    }
    if (!w.dividers.empty()) s.options.divider_positions = w.dividers;
    const std::size_t before = run.report.built.size();
    build_one(run.b, run.ui, run.design, run.in, d.comp, s, run.report, run.diag);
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
    if (const auto ask = builders::top_opening_ask(d.codes.to_json())) {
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
    if (const auto ask = builders::top_opening_ask(d.codes.to_json())) {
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


// 6. Covers and skins over the built cabinets: the planned side covers in
// each cabinet's component, then the bottom skins of the built uppers joined
// per run, kept for the hood cuts.
void build_covers(Run& run) {
    const double cover_t = value_of(run.in, "mdfCoverThickness", 1.8);
    const double door_t = value_of(run.in, "doorThickness", 1.8);
    int made = 0;
    std::vector<covers::SkinRecord> skins;
    for (auto& d : run.drawn) {
        if (!d.built || !d.comp) continue;
        if (d.skin) skins.push_back(*d.skin);
        if (!d.cover_left && !d.cover_right) continue;
        const CabinetSpec s = carcass_spec(d);
        Bodies fresh;
        builders::MdfCoverOptions o;
        o.bodies = &fresh;
        o.door_t = door_t;
        try {
            run.b._build_mdf_covers(run.design, run.in, d.comp, d.comp->xYConstructionPlane(), s.width, s.depth,
                                    cover_t, d.cover_left, d.cover_right, std::nullopt, o);
        } catch (const std::exception&) {
            log::step_failed("Build: covers of " + d.name);
            run.b.add_job_warning(d.name + ": its side covers were not built (" +
                                  util::error_text(std::current_exception()) + ")");
        }
        made += static_cast<int>(fresh.size());
        d.bodies.insert(d.bodies.end(), fresh.begin(), fresh.end());
    }
    if (!skins.empty()) {
        const auto pieces = covers::bottom_join_pieces(skins);
        std::vector<builders::BottomCoverBuilt> out;
        made += run.b._build_upper_bottom_covers(run.design, run.in, &pieces, &out);
        for (const auto& o : out) run.skins.emplace_back(o.comp, o.body, *o.piece);
    }
    if (made > 0) run.report.covers = run.report.covers.value_or(0) + made;
}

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
        return {dot(r, x), dot(r, y), dot(r, z)};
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
    f.z = cross(f.x, f.y);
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


// The shop standard's appliance settings.
appliances::Json appliance_settings() {
    appliances::Json cfg = standards::val("appliances");
    return cfg.is_object() ? cfg : appliances::Json::object();
}

// Where the hob of a built cooker cabinet sits: its centre in the world, on
// the cabinet's top.
std::optional<Vec3> hob_centre(const Run& run, const Drawn& d) {
    if (!d.built || d.spec.upper || !d.codes.stove.value_or(false)) return std::nullopt;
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
    const int cls = appliances::hood_class(
        d.spec.width, d.codes.hood_class ? appliances::Json(static_cast<double>(*d.codes.hood_class)) : appliances::Json());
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
        if (!d.codes.hood.value_or(false) || !d.built) continue;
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
        const auto w = d.codes.stove_w_cm;
        s.cut = appliances::Pair{w && *w > 0 ? *w : 56.0, 48.0};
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
        if (!d.built && d.kind != "dw") continue;  // a dishwasher gap has no carcass to build
        if (!d.slots.empty()) {
            const auto f = cabinet_frame(run, d);
            if (!f) continue;
            for (const auto& s : d.slots) add_slot(run, placed_slot(s, *f), d.name);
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

// The single build's room: the dialog's cabinet, standing on the picked
// plane, is the one cabinet the ceiling may rest on.
void single_room(Builder& b, const Ptr<fusion::Design>& design, const Ptr<core::CommandInputs>& in,
                 BuildReport& report, diagnostics::Diagnostics& diag) {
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
        diag.fail("the room shell", util::error_text(std::current_exception()));
    }
}

// A Z text sets where a cabinet's bottom stands (its height above the floor
// at z = 0, as the room reads it); without one the cabinet stands on its
// sketch plane. Every later stage reads the frame's height from here.
//
// A TK text stands a floor cabinet on a plinth of that height: the cabinet
// is raised by it here and the plinth is built under it once it is built
// (an island reads its own TK).
void place_heights(Run& run) {
    for (auto& d : run.drawn) {
        if (!d.rect) continue;
        if (d.codes.z_cm) d.rect->origin[2] = *d.codes.z_cm;
        if (d.kind.empty() && !d.spec.upper)
            if (const auto tk = d.codes.toekick_cm; tk && *tk > 0) d.rect->origin[2] += *tk;
    }
}

void batch_build(Builder& b, const Ptr<core::UserInterface>& ui, const Ptr<fusion::Design>& design,
                 const Ptr<core::CommandInputs>& in, const std::vector<Ptr<core::Base>>& picks, BuildReport& report,
                 diagnostics::Diagnostics& diag) {
    Run run{.b = b,
            .ui = ui,
            .design = design,
            .in = in,
            .report = report,
            .diag = diag,
            .dialog = spec_from_dialog(in)};
    stage(run, "reading the profiles", [&] { read_profiles(run, picks); });
    stage(run, "reading the texts", [&] { parse_codes(run); });
    stage(run, "planning the fronts", [&] {
        plan_orientation(run);
        place_heights(run);
    });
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

namespace {
std::optional<BuildReport> last_report_;
}  // namespace

const std::optional<BuildReport>& last_report() { return last_report_; }

namespace detail {

std::string summary_text(const BuildReport& r) {
    std::string text = util::format("Built %d cabinet%s.", static_cast<int>(r.built.size()),
                                    r.built.size() == 1 ? "" : "s");
    if (!r.failed.empty()) text += util::format(" %d failed.", static_cast<int>(r.failed.size()));
    if (!r.skipped.empty()) text += util::format(" %d not built.", static_cast<int>(r.skipped.size()));
    if (r.countertops)
        text += *r.countertops > 0 ? util::format(" Countertop bodies: %d.", *r.countertops)
                                   : std::string(" The countertop failed.");
    if (r.covers) text += util::format(" Cover panels: %d.", *r.covers);
    if (r.appliances) text += util::format(" Appliances placed: %d.", *r.appliances);
    if (r.room)
        text += util::format(" Room: %d wall%s, %d window%s, %d door%s.", r.room->walls, r.room->walls == 1 ? "" : "s",
                             r.room->windows, r.room->windows == 1 ? "" : "s", r.room->doors,
                             r.room->doors == 1 ? "" : "s");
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
    // One record of what the run met: the builders report to it, and their
    // messages wait for the one summary.
    diagnostics::Diagnostics diag;
    Builder b;
    b.report_to(diag);
    b.collect_messages(true);
    BuildReport report;
    const auto picks = picks_of(inputs, "rectSel");
    if (picks.empty()) {
        single_room(b, design, inputs, report, diag);
        single_build(b, ui, design, inputs, report, diag);
    } else {
        batch_build(b, ui, design, inputs, picks, report, diag);
    }
    // Every failure with its name, every warning once, in the order met.
    report.failed = diag.failures();
    report.warnings = diag.warnings();
    last_report_ = report;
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
