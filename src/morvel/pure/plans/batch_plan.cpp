#include "morvel/pure/plans/batch_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "morvel/pure/plans/build_notes.h"
#include "morvel/pure/plans/cover_stage.h"
#include "morvel/pure/plans/plan_state.h"
#include "morvel/pure/plans/room_stage.h"
#include "morvel/pure/plans/space_stage.h"
#include "morvel/pure/plans/swing_stage.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/plan_geometry.h"
#include "util/pyvalue.h"
#include "util/segment.h"
#include "util/text.h"

namespace morvel::batch_plan {

using sketch_codes::Codes;
using util::add;
using util::along;
using util::cross;
using util::dot;
using util::norm;
using util::scaled;
using util::sub;

namespace {

// ------------------------------------------------------------ texts laid over the dialog

void apply_codes(CabinetSpec& s, const Codes& c) {
    if (!c.from_texts) return;
    if (c.height_cm && *c.height_cm > 0) s.height = *c.height_cm;
    if (c.carcass_cm) s.thickness = *c.carcass_cm;
    if (c.back_cm) s.back = *c.back_cm;
    if (c.interior) s.interior = *c.interior;
    if (c.shelf_count) s.shelf_count = *c.shelf_count;
    if (c.drawer_count) s.drawer_count = *c.drawer_count;
    if (c.drawer_style) s.drawer_style = *c.drawer_style;
    if (c.upper) s.upper = *c.upper;
    if (c.lighting) s.lighting = *c.lighting;
    if (c.construction) s.construction = *c.construction;
    // DR, 2DR or OPEN on a cabinet read whole: its one door plan entry, which
    // takes the place of the dialog's door choice (OPEN: no door at all).
    if (c.door_count && !s.door_plan) s.door_plan = std::vector<std::optional<int>>{*c.door_count};
}

// ------------------------------------------------------------ fronts and partitions
//
// Construction lines drawn inside a rectangle mark it: a closed triangle is
// an orientation arrow whose apex shows where the front faces, and a line
// across the whole rectangle is a partition between two compartments. The
// fronts of the other rectangles face the layout's interior (its centroid).

// How near a partition's ends must come to the footprint's edges, and how
// far its two ends may stand apart along the width, cm.
constexpr double PARTITION_TOL = 0.5;

// A world point in a drawn frame's plan coordinates (along the width, along the depth).
Vec2 local_of(const Frame& r, const Vec3& p) {
    const Vec3 v = sub(p, r.origin);
    return {dot(v, r.wdir), dot(v, r.ddir)};
}

// The stretch of a segment that lies on the footprint, in the frame's plan
// coordinates; none when it only touches it or misses it.
std::optional<util::Segment> clip_to(const Frame& r, const orient::WorldSegment& s) {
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
    return util::Segment{p, q};
}

bool spans(double a, double b, double length) {
    return std::min(a, b) <= PARTITION_TOL && std::max(a, b) >= length - PARTITION_TOL;
}

util::DrawnRect batch_rect_of(const Frame& r) {
    return {.width = r.width, .depth = r.depth, .x = r.origin[0], .y = r.origin[1], .z = r.origin[2], .wdir = r.wdir,
            .ddir = r.ddir};
}

// The footprint the orientation planner reads: an axis-aligned rectangle by
// its least corner and extents, any other by its frame.
util::DrawnRect footprint_of(const Frame& r, bool& aligned) {
    aligned = std::max(std::abs(r.wdir[0]), std::abs(r.wdir[1])) >= 1.0 - 1e-9;
    util::DrawnRect br;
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
    for (const auto& st : {std::pair{1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        const double x = r.origin[0] + st.first * r.width * r.wdir[0] + st.second * r.depth * r.ddir[0];
        const double y = r.origin[1] + st.first * r.width * r.wdir[1] + st.second * r.depth * r.ddir[1];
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
    std::vector<Vec2> along_run;
    double lo_w = 1e300, hi_w = -1e300, lo_d = 1e300, hi_d = -1e300;
    for (const auto& c : centres) {
        const double w = c[0] * wdir[0] + c[1] * wdir[1], dd = c[0] * ddir[0] + c[1] * ddir[1];
        along_run.push_back({w, dd});
        lo_w = std::min(lo_w, w), hi_w = std::max(hi_w, w), lo_d = std::min(lo_d, dd), hi_d = std::max(hi_d, dd);
    }
    return orient::is_collinear(along_run) && hi_d - lo_d <= hi_w - lo_w;
}

// Whether a cabinet of this kind has a back to stand on a wall: an island
// and a cover strip have none.
bool backed_kind(const CabinetPlan& c) {
    return c.codes.kind != sketch_codes::CabinetKind::Island && c.codes.kind != sketch_codes::CabinetKind::Cover;
}

// The final frame of one rectangle. An arrow drawn inside turns the front
// toward it. A tilted rectangle, a lone one, or one that abuts no run (a
// corner unit's arm counts as one), whose back stands on a wall of the room
// faces away from that wall. A lone rectangle otherwise keeps the frame it
// was drawn with. Otherwise
// an axis-aligned one faces the layout centroid by the automatic rule and a
// tilted one turns half round when its front faces away from it; in a
// straight run, which has no interior side, a front along the run's depth
// keeps the drawn side (-Y; +X for a run along Y, the planner's own choice
// for a target level with it).
Frame layout_frame(Planning& p, CabinetPlan& c, const DrawnItem& item, std::size_t i,
                   const std::vector<util::DrawnRect>& feet, const std::vector<bool>& aligned,
                   const std::vector<orient::Box>& boxes, const std::vector<std::string>& sketches,
                   const std::vector<orient::Box>& joined, const std::vector<Vec2>& centres, const Vec2& target) {
    const Frame& r = *c.rect;
    if (!item.segments.empty()) {
        if (const auto arrow = orient::rect_arrow(batch_rect_of(r), r.depth, item.segments)) {
            const auto f = orient::orient_arrow(r.origin, r.wdir, r.ddir, r.width, r.depth, *arrow);
            c.front = {.how = FrontPlan::How::Arrow, .arrow = *arrow};
            return {f.origin, f.wdir, f.ddir, f.W, f.D};
        }
    }
    // A cabinet whose back stands on a wall of the drawn room faces away
    // from it, however the rectangle was drawn: a tilted one on an angled
    // wall, and a lone one. An island and a cover strip have no back.
    if (p.room && (feet.size() < 2 || !aligned[i]) && backed_kind(c)) {
        if (const auto front = orient::wall_front(r.origin, r.wdir, r.ddir, r.width, r.depth, p.room->walls)) {
            const auto f = orient::orient_arrow(r.origin, r.wdir, r.ddir, r.width, r.depth, *front);
            c.front = {.how = FrontPlan::How::Wall, .arrow = *front};
            return {f.origin, f.wdir, f.ddir, f.W, f.D};
        }
    }
    if (feet.size() < 2) return r;
    if (!aligned[i]) {
        if (no_interior_side(centres, r.wdir, r.ddir)) return r;
        const auto t = orient::orient_tilted(r.origin, r.wdir, r.ddir, r.width, r.depth, target);
        c.front = {.how = FrontPlan::How::Tilted};
        return {t.pos, t.wdir, t.ddir, r.width, r.depth};
    }
    const auto& b = boxes[i];
    std::vector<orient::Box> others = joined, own = joined;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (k == i) continue;
        others.push_back(boxes[k]);  // a tilted one by its enclosing box
        if (sketches[k] == sketches[i]) own.push_back(boxes[k]);
    }
    // A box in the corner of two runs abuts a neighbour of each as much:
    // the run it was drawn with, its own sketch's, sets its depth axis, so
    // its front faces as its run's do (the corner plan reads its place
    // either way).
    auto run = orient::run_perp_is_x(b[0], b[1], b[2], b[3], others);
    if (!run) {
        if ((run = orient::run_perp_is_x(b[0], b[1], b[2], b[3], own))) others = own;
    }
    // Joined to no run, a cabinet whose back stands on a wall of the drawn
    // room faces away from it, whichever of its sides was drawn the longer.
    if (p.room && backed_kind(c) && !run) {
        if (const auto front = orient::wall_front(r.origin, r.wdir, r.ddir, r.width, r.depth, standing_walls(*p.room))) {
            const auto f = orient::orient_arrow(r.origin, r.wdir, r.ddir, r.width, r.depth, *front);
            c.front = {.how = FrontPlan::How::Wall, .arrow = *front};
            p.info(util::format("Front of %s: away from the wall its back stands on", c.name));
            return {f.origin, f.wdir, f.ddir, f.W, f.D};
        }
    }
    auto f = orient::orient_auto(b[0], b[1], b[2], b[3], target, others);
    const auto why = orient::describe_axis_aligned(b[0], b[1], b[2], b[3], target, false, others,
                                                   orient::is_collinear(centres));
    c.front = {.how = FrontPlan::How::Auto, .report = why};
    std::string note;
    if (no_interior_side(centres, f.width_dir, f.depth_dir)) {
        f = orient::detail::_axis_frame(f.depth_along_x, f.depth_along_x, b[0], b[1], b[2], b[3]);
        c.front.straight_run = true;
        note = util::format("; a straight run: the front faces %s", orient::dir_name(orient::Vec3{
                                                                         -f.depth_dir[0], -f.depth_dir[1], 0.0}));
    }
    p.info(util::format("Front of %s: %s, near square %s, run %s, beyond by %.1f / %.1f, depth %s, front %s%s", c.name,
                        why.method, why.near_square ? "yes" : "no", why.run_perp, why.over_x, why.over_y, why.depth,
                        why.front, note));
    const double ext_x = b[2] - b[0], ext_y = b[3] - b[1];
    return {{f.origin[0], f.origin[1], r.origin[2]},
            f.width_dir,
            f.depth_dir,
            f.depth_along_x ? ext_y : ext_x,
            f.depth_along_x ? ext_x : ext_y};
}

// The layout's front, unless it stands on a wall of the drawn room, or
// before one nearer than the cabinet is deep (its drawers could not come
// out): the
// layout's middle can lie behind a run (a straight run and a cabinet off
// its line, wall units pulling the middle toward the wall) or beyond a
// chimney breast, where no door or drawer could open. Such a cabinet faces
// away from the wall its back can stand on most, its front clear of every
// wall. A drawn arrow holds as drawn.
Frame plan_frame(Planning& p, CabinetPlan& c, const DrawnItem& item, std::size_t i,
                 const std::vector<util::DrawnRect>& feet, const std::vector<bool>& aligned,
                 const std::vector<orient::Box>& boxes, const std::vector<std::string>& sketches,
                 const std::vector<orient::Box>& joined, const std::vector<Vec2>& centres, const Vec2& target) {
    const Frame f = layout_frame(p, c, item, i, feet, aligned, boxes, sketches, joined, centres, target);
    if (!p.room || c.front.how == FrontPlan::How::Arrow || c.front.how == FrontPlan::How::Wall || !backed_kind(c))
        return f;
    const auto walls = standing_walls(*p.room);
    if (!orient::wall_before_front(f.origin, f.wdir, f.ddir, f.width, f.depth, walls, f.depth)) return f;
    const auto away = orient::front_off_wall(f.origin, f.wdir, f.ddir, f.width, f.depth, walls);
    if (!away) return f;
    const auto t = orient::orient_arrow(f.origin, f.wdir, f.ddir, f.width, f.depth, *away);
    c.front = {.how = FrontPlan::How::Wall, .arrow = *away};
    p.info(util::format("Front of %s: turned away from the wall its back stands on", c.name));
    return {t.origin, t.wdir, t.ddir, t.W, t.D};
}

// The texts' reading laid over the dialog's values.
void take_reading(CabinetPlan& c) {
    apply_codes(c.spec, c.codes);
    c.kind = c.codes.kind;
}

// A partitioned profile built as one cabinet: its texts as read whole.
void read_whole(Planning& p, CabinetPlan& c, const DrawnItem& item) {
    if (item.whole) {
        for (const auto& w : item.whole->warnings) p.warn(w);
        c.codes = item.whole->codes;
    }
    take_reading(c);
}

// A partitioned rectangle: its partitions along the final width, then its
// texts read per compartment. Interior and door codes set their own
// compartment (the divided builder's plans); the rest are the cabinet's,
// the leftmost compartment's holding over a contradicting one.
void plan_partitions(Planning& p, CabinetPlan& c, const DrawnItem& item) {
    const Frame& r = *c.rect;
    const std::string who = sketch_codes::describe(c.where);
    for (int i : item.partition_lines) {
        const auto cl = clip_to(r, item.segments[i]);
        if (cl && spans((*cl)[0][1], (*cl)[1][1], r.depth) && std::abs((*cl)[0][0] - (*cl)[1][0]) <= PARTITION_TOL) {
            const double x = ((*cl)[0][0] + (*cl)[1][0]) / 2;
            if (std::none_of(c.partitions.begin(), c.partitions.end(), [&](double q) { return std::abs(q - x) < 0.1; }))
                c.partitions.push_back(x);
        } else {
            p.warn("A construction line in " + who + " crosses " + c.name +
                   " but does not run from its front to its back; it is not taken as a partition");
        }
    }
    std::sort(c.partitions.begin(), c.partitions.end());
    if (c.partitions.empty()) {
        read_whole(p, c, item);
        return;
    }
    // Each text goes to the compartment its insertion point lies in.
    const sketch_codes::Footprint fp{r.origin, r.width, r.depth, r.wdir, r.ddir};
    std::vector<std::vector<std::string>> own(c.partitions.size() + 1);
    for (const auto& t : c.texts) {
        if (sketch_codes::own_texts(fp, {t}).empty()) continue;
        const double x = local_of(r, t.pos)[0];
        own[std::upper_bound(c.partitions.begin(), c.partitions.end(), x) - c.partitions.begin()].push_back(t.text);
    }
    const auto reading = sketch_codes::parse_compartments(own, c.where);
    if (!reading.whole.kind && reading.whole.spacer.value_or(false)) {
        // A filler's partitions mark its zones, not compartments: its carcass
        // is one cabinet beside them, so its texts are read whole (the
        // drawers or doors written beside the zone are the cabinet's).
        c.spec.dividers = c.partitions;
        read_whole(p, c, item);
        return;
    }
    for (const auto& w : reading.warnings) p.warn(w);
    const bool any_plan = std::any_of(reading.compartments.begin(), reading.compartments.end(),
                                      [](const auto& e) { return e.has_value(); });
    const bool any_door = std::any_of(reading.doors.begin(), reading.doors.end(),
                                      [](const auto& e) { return e.has_value(); });
    c.codes = reading.whole;
    if (!c.codes.kind) {
        // A filler's partitions mark its zones (the covers stage reads them,
        // and its carcass is built without them); anything else is divided.
        c.spec.dividers = c.partitions;
        if (any_plan) c.spec.compartment_plan = reading.compartments;
        if (any_door) c.spec.door_plan = reading.doors;
    } else if (*c.codes.kind != sketch_codes::CabinetKind::Island) {  // an island reads its own lines
        p.warn(c.name + " (" + who + "): a \"" + sketch_codes::kind_text(*c.codes.kind) + "\" cabinet is built without its partitions");
    }
    take_reading(c);
}

// The fronts: every rectangle's final frame (an arrow's, the layout's, or
// as drawn), which every later stage reads; then the partitions, laid out
// along the final width.
void plan_fronts(Planning& p) {
    std::vector<std::size_t> rects;
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i)
        if (p.out.cabinets[i].rect && !p.out.cabinets[i].planned_away) rects.push_back(i);
    std::vector<util::DrawnRect> feet;
    std::vector<bool> aligned;
    std::vector<orient::Box> boxes;
    std::vector<Vec2> centres;
    std::vector<std::string> sketches;
    for (std::size_t i : rects) {
        sketches.push_back(p.items[i]->where.sketch);
        const Frame& r = *p.out.cabinets[i].rect;
        bool a = false;
        feet.push_back(footprint_of(r, a));
        aligned.push_back(a);
        boxes.push_back(orient::footprint_bbox(feet.back(), r.depth));
        centres.push_back(orient::footprint_center(feet.back(), r.depth));
    }
    // A corner unit's outline joins the runs at its arms' ends: a cabinet
    // beside an arm stands in that arm's run.
    std::vector<orient::Box> joined;
    for (const auto& c : p.out.cabinets) {
        if (!c.outline || c.planned_away) continue;
        orient::Box b{1e300, 1e300, -1e300, -1e300};
        for (const auto& q : *c.outline)
            b = {std::min(b[0], q[0]), std::min(b[1], q[1]), std::max(b[2], q[0]), std::max(b[3], q[1])};
        joined.push_back(b);
    }
    const auto target = orient::layout_centroid(feet, p.settings.dialog.depth);
    p.out.centroid = target;
    for (std::size_t k = 0; k < rects.size(); ++k) {
        CabinetPlan& c = p.out.cabinets[rects[k]];
        try {
            const Frame f = plan_frame(p, c, *p.items[rects[k]], k, feet, aligned, boxes, sketches, joined, centres,
                                       target.value_or(Vec2{0, 0}));
            c.rect = f;
            c.spec.width = f.width;
            c.spec.depth = f.depth;
        } catch (const std::exception&) {
            p.step_failed("Build: the front of " + c.name);
            p.warn(sketch_codes::describe(c.where) + ": its front could not be planned (" +
                   util::error_text(std::current_exception()) + "); it is built as drawn");
        }
    }
    for (std::size_t i : rects) {
        CabinetPlan& c = p.out.cabinets[i];
        const DrawnItem& item = *p.items[i];
        if (item.partition_lines.empty()) continue;
        try {
            plan_partitions(p, c, item);
        } catch (const std::exception&) {
            p.step_failed("Build: the partitions of " + c.name);
            p.warn(sketch_codes::describe(c.where) + ": its partitions could not be laid out (" +
                   util::error_text(std::current_exception()) + "); it is built whole");
            // Its texts as one cabinet's, as every other profile's are read.
            c.partitions.clear();
            c.spec.dividers.reset();
            c.spec.door_plan.reset();
            c.spec.compartment_plan.reset();
            try {
                read_whole(p, c, item);
            } catch (const std::exception&) {
                p.step_failed("Build: the texts of " + c.name);
            }
        }
    }
}

// A Z text sets where a cabinet's bottom stands (its height above the floor
// at z = 0, as the room reads it); without one the cabinet stands on its
// sketch plane. Every later stage reads the frame's height from here.
//
// A TK text stands a floor cabinet on a plinth of that height: the cabinet
// is raised by it here and the plinth is built under it once it is built.
// Every floor cabinet is raised alike, so that a run written with one TK
// keeps one stone level: an L corner unit, a fridge surround, an appliance
// tower and a dishwasher gap (whose machine stands on the floor under the
// raised stone) as a plain cabinet. An island reads its own TK; a cover
// strip finds its own height.
void place_heights(Planning& p) {
    for (auto& c : p.out.cabinets) {
        // A cabinet drawn on a sketch that hangs (a wall-cabinet sketch) is a
        // wall unit, UP written or not: a floor cabinet up there would hang
        // in the air with a worktop over it.
        if (c.rect && !c.kind && !c.codes.upper && !c.spec.upper &&
            c.codes.z_cm.value_or(c.rect->origin[2]) >= room::HANG_Z) {
            c.spec.upper = true;
            p.warn(sketch_codes::describe(c.where) + " stands " +
                   util::format("%.0f", c.codes.z_cm.value_or(c.rect->origin[2])) +
                   " cm above the floor with no UP: built as a wall unit (write UP to say so, or draw it on the "
                   "floor's sketch plane for a floor cabinet)");
            // A wall unit hangs on no plinth, as the reader tells of a TK
            // written with UP.
            if (c.codes.toekick_cm) {
                p.warn("Sketch text of " + sketch_codes::describe(c.where) + ": \"TK" +
                       util::format("%.0f", *c.codes.toekick_cm * 10.0) +
                       "\" is no code of a wall unit (it hangs on no plinth); it is ignored");
                c.codes.toekick_cm.reset();
            }
        }
        // UP written on a cabinet standing on the floor of the drawn room
        // with no Z: a wall unit there would hang its doors and bottom skin
        // below the floor. (With no room drawn, the sketch plane is no floor:
        // a wall cabinet built alone is drawn there.)
        if (p.room && c.rect && !c.kind && c.codes.upper.value_or(false) && !c.codes.z_cm &&
            c.rect->origin[2] < room::HANG_Z) {
            c.spec.upper = false;
            p.warn(sketch_codes::describe(c.where) +
                   ": UP is written, but it stands on the floor with no Z: built as a floor cabinet (write its "
                   "bottom, Z1450, to hang it as a wall unit)");
        }
        const auto tk = c.codes.toekick_cm;
        const double raise = raised_by_tk(c) ? *tk : 0.0;
        if (c.rect) {
            if (c.codes.z_cm) c.rect->origin[2] = *c.codes.z_cm;
            c.rect->origin[2] += raise;
        } else if (c.outline) {
            for (auto& q : *c.outline) q[2] += raise;
        }
    }
}

// Whether an undivided framed cabinet hangs no door: drawers, or open (its GL
// is told as on any cabinet that hangs none, by build_notes).
bool frame_hangs_no_door(const CabinetSpec& s) {
    if (s.dividers && !s.dividers->empty()) return false;
    return s.interior == sketch_codes::Interior::Drawers ||
           (s.door_plan && s.door_plan->size() == 1 && s.door_plan->front().value_or(1) <= 0);
}

// A face frame goes on shelf, structure-only and drawer cabinets only, and
// takes no aluminium glass doors: an FF written on another cabinet, and a GL
// on a framed one that hangs doors, are told with what is built instead.
void tell_frames_not_built(Planning& p) {
    for (const auto& c : p.out.cabinets) {
        if (c.planned_away || c.kind || c.codes.construction != sketch_codes::Construction::FaceFrame)
            continue;
        const auto kind = c.spec.interior;
        const char* what = kind == sketch_codes::Interior::Combo        ? "a combo"
                           : kind == sketch_codes::Interior::LiftUp     ? "a lift-up"
                           : kind == sketch_codes::Interior::CookerPlan ? "an oven housing"
                                                                        : nullptr;
        if (what)
            p.warn(c.name + ": FF is not built on " + what + ": built frameless");
        else if (c.codes.door_style == sketch_codes::DoorMaterial::AluGlass && !frame_hangs_no_door(c.spec))
            p.warn(c.name + ": GL is not built on a face-frame cabinet: its doors are wooden, in the frame");
    }
}

// An island's box is framed where any of its compartments writes FF (the
// frame runs over the whole box), and its GL is then the frame's wooden
// doors, as on any framed cabinet.
void tell_island_glass_in_frame(Planning& p, const CabinetPlan& c, const IslandWork& w) {
    if (w.carcass.construction != sketch_codes::Construction::FaceFrame ||
        w.box_codes.door_style != sketch_codes::DoorMaterial::AluGlass || frame_hangs_no_door(w.carcass))
        return;
    p.warn(c.name + ": GL is not built on a face-frame cabinet: its doors are wooden, in the frame");
}

// ------------------------------------------------------------ outlines drawn twice

// A cabinet whose outline (its corners at their planned height, a wall
// cabinet apart from a floor-standing one) is an earlier cabinet's: the same
// rectangle drawn in two sketches would build two cabinets in one box. Said,
// not mended: which of the two is meant only the drawing's maker knows.
void tell_outlines_drawn_twice(Planning& p) {
    using Key = std::pair<bool, std::vector<std::array<long long, 3>>>;
    // The corners in 0.01 mm cells, sorted: none for a profile of no
    // outline, or one out of range (the reading tells that).
    auto key_of = [](const CabinetPlan& c) -> std::optional<Key> {
        std::vector<Vec3> corners;
        if (c.rect) {
            const Frame& f = *c.rect;
            for (const auto& [a, b] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
                corners.push_back(util::along(util::along(f.origin, f.wdir, a * f.width), f.ddir, b * f.depth));
        } else if (c.outline) {
            corners.assign(c.outline->begin(), c.outline->end());
        }
        if (corners.empty()) return std::nullopt;
        Key key{c.spec.upper, {}};
        for (const auto& q : corners) {
            std::array<long long, 3> cell{};
            for (int k = 0; k < 3; ++k) {
                if (!(std::fabs(q[k]) <= 1e12)) return std::nullopt;
                cell[k] = std::llround(q[k] * 1000.0);
            }
            key.second.push_back(cell);
        }
        std::sort(key.second.begin(), key.second.end());
        return key;
    };
    std::map<Key, std::size_t> first;
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        const CabinetPlan& c = p.out.cabinets[i];
        auto key = key_of(c);
        if (!key) continue;
        if (const auto [it, fresh] = first.emplace(std::move(*key), i); !fresh) {
            const CabinetPlan& earlier = p.out.cabinets[it->second];
            p.warn(c.name + " lies on " + earlier.name +
                   (c.where.sketch != earlier.where.sketch ? " (the same outline in two sketches)"
                                                          : " (the same outline drawn twice)"));
        }
    }
}

// ------------------------------------------------------------ corners

// One drawn profile as the corner planner reads it: an axis-aligned
// rectangle by its world extents, a tilted one with its width direction, an
// L outline by its six corners. A profile that can be neither (an outline of
// another shape, an L that is not an L) carries no depth, so the planner
// passes it over.
corner_plan::CornerRectEntry corner_entry_of(const CabinetPlan& c, const DrawnItem& item) {
    corner_plan::CornerRectEntry e;
    e.upper = c.spec.upper;
    if (c.rect && !c.planned_away) {
        const auto& r = *c.rect;
        Vec3 lo = r.origin, hi = r.origin;
        for (const double a : {0.0, r.width})
            for (const double b : {0.0, r.depth})
                for (int k = 0; k < 3; ++k) {
                    const double v = r.origin[k] + a * r.wdir[k] + b * r.ddir[k];
                    lo[k] = std::min(lo[k], v);
                    hi[k] = std::max(hi[k], v);
                }
        e.rect = {.width = hi[0] - lo[0], .depth = hi[1] - lo[1], .x = lo[0], .y = lo[1], .z = r.origin[2]};
        constexpr double square = 1e-9;
        const bool on_axis =
            (std::abs(std::abs(r.wdir[0]) - 1.0) < square || std::abs(std::abs(r.wdir[1]) - 1.0) < square) &&
            std::abs(r.wdir[2]) < square;
        if (!on_axis) e.rect.wdir = r.wdir;
        // A partitioned profile's texts belong to its compartments, read
        // apart; read together they would contradict each other.
        if (item.partition_lines.empty() && !c.texts.empty()) e.codes = c.codes;
    } else if (c.outline && !c.planned_away && !c.kind) {
        e.l_outline = std::vector<Vec3>(c.outline->begin(), c.outline->end());
        e.rect.x = (*c.outline)[0][0];
        e.rect.y = (*c.outline)[0][1];
        e.rect.z = (*c.outline)[0][2];
    }
    return e;
}

// ------------------------------------------------------------ fronts against a neighbour
//
// A rectangle the corner plan did not make a blind corner may still stand
// with its front against the end of a perpendicular neighbour at its level
// (wall units meeting in a corner, which the corner plan does not plan; a
// corner rectangle whose codes turned its planning off): its doors would be
// built through that neighbour. Such a cabinet is refused with its reason.

// How deep in front of a cabinet's front face a neighbour covers it: the
// door and its gap.
constexpr double FRONT_PROBE = 2.0;

// The stretch of cabinet `c`'s front (along its width) that neighbour `o`
// stands in front of, cm; 0 when none or when their heights do not meet.
// `o` stands as the box `q`, `height` tall.
double front_cover_length(const CabinetPlan& c, const Frame& q, double height) {
    const Frame& r = *c.rect;
    const double z0 = std::max(r.origin[2], q.origin[2]);
    const double z1 = std::min(r.origin[2] + c.spec.height, q.origin[2] + height);
    if (z1 - z0 <= covers::TOL) return 0.0;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const double a : {0.0, q.width})
        for (const double b : {0.0, q.depth}) {
            const Vec3 pt = add(add(q.origin, scaled(q.wdir, a)), scaled(q.ddir, b));
            const Vec3 d = sub(pt, r.origin);
            const double u = dot(d, r.wdir), v = dot(d, r.ddir);
            u0 = std::min(u0, u), u1 = std::max(u1, u);
            v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
    // The neighbour must reach into the band before the front and stand
    // wholly before the front: not beside it, behind it, nor over or under
    // the cabinet's own footprint.
    if (std::min(v1, 0.0) - std::max(v0, -FRONT_PROBE) <= 0.5 || v0 > -FRONT_PROBE + 0.5 || v1 > covers::TOL)
        return 0.0;
    const double along = std::min(u1, r.width) - std::max(u0, 0.0);
    return along > covers::TOL ? along : 0.0;
}

// The codes that claimed a rectangle for the corner plan, as the summary
// names them, and the pronoun that takes them back.
struct Claim {
    std::size_t neighbour = 0;
    std::vector<std::string> words;
    std::string codes() const { return words.empty() ? "its codes" : "\"" + util::join(words, "\", \"") + "\""; }
    const char* them() const { return words.size() == 1 ? "it" : "them"; }
};

// Refuses each cabinet whose front a neighbour covers: a wall unit, a
// rectangle of `claimed` (those whose codes turned the corner planning off,
// with their neighbour and the words that did: these are no longer told as
// built ordinary cabinets, their refusal names the words), and a base unit
// the corner plan left out (a square box whose whole front the neighbour's
// end covers is no blind corner).
std::set<std::size_t> refuse_covered_fronts(Planning& p, const std::map<std::size_t, Claim>& claimed) {
    std::set<std::size_t> refused;
    auto& cabs = p.out.cabinets;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        // A dishwasher gap, a fridge surround and a tower open their doors on
        // their front line as a cabinet does; a cover and an island have no
        // such front.
        using Kind = sketch_codes::CabinetKind;
        if (!c.rect || c.planned_away || c.corner || c.kind == Kind::Cover || c.kind == Kind::Island ||
            p.items[i]->room_profile)
            continue;
        for (std::size_t j = 0; j < cabs.size(); ++j) {
            const CabinetPlan& o = cabs[j];
            if (j == i || o.planned_away || o.kind == sketch_codes::CabinetKind::Island || o.kind == sketch_codes::CabinetKind::Cover ||
                p.items[j]->room_profile)
                continue;
            // An L-shaped corner unit's arm end covers a front as a
            // rectangle's end does.
            double len = 0.0;
            for (const auto& q : standing_boxes(o)) len = std::max(len, front_cover_length(c, q, o.spec.height));
            if (len <= 0.0) continue;
            std::string why = util::format("its front is covered by %s for %.0f cm; ", o.name, len);
            if (c.spec.upper)
                why += "wall corners are not planned: shorten it or move it";
            else if (c.kind == Kind::Dishwasher)
                // No corner plan is made of a dishwasher gap, and the
                // machine is as wide as its gap.
                why += "the dishwasher's door would run through " + o.name + ": move it";
            else if (c.kind)
                why += "its doors would run through " + o.name +
                       (len >= c.rect->width - covers::TOL ? ": move it" : ": shorten it or move it");
            else if (!claimed.count(i) && len >= c.rect->width - covers::TOL)
                // Shortened, it would stand behind the neighbour as wholly:
                // only a box reaching past the neighbour's end leaves its
                // door an opening, as a blind corner.
                why += "no blind corner is planned for it, so its doors would run through " + o.name +
                       ": draw it wider, past the end of " + o.name + ", to leave its door an opening, or move it";
            else if (!claimed.count(i))
                why += "no blind corner is planned for it, so its doors would run through " + o.name +
                       ": shorten it or move it";
            else
                why += claimed.at(i).codes() + " turn corner planning off, so its doors would run through " + o.name +
                       ": remove " + claimed.at(i).them() + " to build the blind corner, or shorten it or move it";
            p.fail(c.name, why);
            c.planned_away = true;
            c.front_closed = len >= c.rect->width - covers::TOL;
            refused.insert(i);
            break;
        }
    }
    return refused;
}

void plan_corners(Planning& p) {
    std::map<std::size_t, Claim> claimed;  // by rectangle
    std::vector<corner_plan::CornerRectEntry> entries;
    entries.reserve(p.out.cabinets.size());
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i)
        entries.push_back(corner_entry_of(p.out.cabinets[i], *p.items[i]));
    corner_plan::CornerPlanCalls calls{
        .derive_L_frame = [](const std::vector<corner_plan::Vec3>& v) { return corner_plan::derive_L_frame(v); },
        .claimed = [&p, &claimed](std::size_t ci, std::size_t ni) {
            if (claimed.count(ci)) return;
            claimed[ci] = Claim{ni, sketch_codes::words_setting(text_strings(*p.items[ci]),
                                                                corner_plan::KIND_CLAIMING_KEYS)};
        },
    };
    // Which rectangles were left out before the corners were planned (too
    // low, drawn into another, through a wall), for the corners they would
    // have made.
    std::vector<std::size_t> left_out;
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i)
        if (p.out.cabinets[i].planned_away && p.out.cabinets[i].rect) left_out.push_back(i);
    std::vector<std::string> lines;
    const auto plan = corner_plan::build_corner_plan(entries, &lines, calls);
    if (!plan.empty()) p.info(util::format("Corner plan:\n%s", util::join(lines, "\n")));
    p.out.corner_lines = lines;
    p.out.corners_planned = true;
    for (const auto& entry : plan.items()) {
        CabinetPlan& c = p.out.cabinets[entry.first];
        c.corner = entry.second;
        if (!entry.second.l_shape) {
            // Blind corners lie on the world axes. The later stages (the
            // covers first) read the corner's own frame, whose front faces
            // the room past the neighbour, not the rectangle's planned one.
            const auto& k = entry.second;
            if (c.rect) {
                c.rect = Frame{k.origin, k.width_dir, k.depth_dir, k.cab_width, k.cab_depth};
                c.spec.width = k.cab_width;
                c.spec.depth = k.cab_depth;
            }
            continue;
        }
        // An L read off a drawing a little off square: its frame made square
        // (the X arm's direction kept), its arm lengths as drawn.
        try {
            const auto sq =
                sketch_codes::square_frame(entry.second.width_dir, entry.second.depth_dir, {0, 0, 1}, c.where);
            if (sq.mirrored) throw std::invalid_argument("the L outline reads as a mirrored frame");
            if (sq.warning) p.warn(*sq.warning);
            c.corner->width_dir = sq.wdir;
            c.corner->depth_dir = sq.ddir;
        } catch (const std::exception&) {
            p.step_failed("Build: the L frame of " + sketch_codes::describe(c.where));
            p.fail(c.name, util::error_text(std::current_exception()));
            c.corner.reset();
            c.planned_away = true;
        }
    }
    // The claimed rectangles are told once the plan is whole: those whose
    // front the neighbour covers are refused, the others built as ordinary
    // cabinets.
    const auto refused = refuse_covered_fronts(p, claimed);
    for (const auto& [ci, told] : claimed) {
        if (refused.count(ci)) continue;
        const CabinetPlan& c = p.out.cabinets[ci];
        p.warn(sketch_codes::describe(c.where) + ": " + told.codes() +
               " turn corner planning off, so it is built as an ordinary cabinet and not as a blind corner "
               "against " + p.out.cabinets[told.neighbour].name + "; remove " + told.them() +
               " to build the blind corner");
    }
    // A rectangle that would be the blind corner against one left out is
    // built as an ordinary cabinet, as drawn alone; once its neighbour is
    // mended it is the blind corner drawn, so the summary says so (by the
    // neighbour's sketch: a line naming a cabinet not built is that
    // cabinet's, and left out of the summary).
    std::set<std::size_t> told;
    for (const std::size_t j : left_out) {
        auto drawn = entries;
        CabinetPlan neighbour = p.out.cabinets[j];
        neighbour.planned_away = false;
        drawn[j] = corner_entry_of(neighbour, *p.items[j]);
        const auto would = corner_plan::build_corner_plan(drawn, nullptr, {.derive_L_frame = calls.derive_L_frame, .claimed = {}});
        for (const auto& entry : would.items()) {
            const std::size_t i = entry.first;
            const CabinetPlan& c = p.out.cabinets[i];
            if (i == j || entry.second.l_shape || plan.contains(i) || c.planned_away || c.corner || told.count(i))
                continue;
            told.insert(i);
            p.warn(sketch_codes::describe(c.where) +
                   ": it is built as an ordinary cabinet and not as a blind corner: the cabinet of sketch \"" +
                   p.items[j]->where.sketch +
                   "\" whose end would cover its front is not built (its line says why); mend that cabinet to "
                   "build the blind corner");
        }
    }
}

// How far before the corner's front line the fronts stand that the fronts
// of `n`, its end on that line, pass as its drawers are pulled out: the
// corner's own door, or a face-framed cabinet beyond it on the corner's run
// (a door on a frame stands the frame's thickness further out) within the
// drawers' travel.
double corner_front_band(const Planning& p, const CabinetPlan& corner, const CabinetPlan& n) {
    constexpr double ON = 1.0;
    const auto& k = *corner.corner;
    const Frame& r = *n.rect;
    const double dt = p.settings.door_t;
    const double front = dot(sub(r.origin, k.origin), k.width_dir);
    const double out = -dot(r.ddir, k.width_dir) > 0 ? 1.0 : -1.0;
    const double reach0 = std::min(front, front + out * (r.depth + 2 * dt));
    const double reach1 = std::max(front, front + out * (r.depth + 2 * dt));
    double band = dt;
    for (const auto& m : p.out.cabinets) {
        if (&m == &corner || &m == &n || m.planned_away || !m.rect || m.corner || m.spec.upper != corner.spec.upper ||
            !framed(m))
            continue;
        const Frame& f = *m.rect;
        if (std::abs(f.origin[2] - k.origin[2]) > corner_plan::LEVEL_LIMIT) continue;
        if (dot(f.ddir, k.depth_dir) < 0.95 || std::abs(dot(sub(f.origin, k.origin), k.depth_dir)) > ON) continue;
        const double a = dot(sub(f.origin, k.origin), k.width_dir);
        const double b = a + f.width * dot(f.wdir, k.width_dir);
        if (std::min(reach1, std::max(a, b)) - std::max(reach0, std::min(a, b)) > ON)
            band = std::max(band, dt + p.settings.ff_t);
    }
    return band;
}

// A cabinet whose end meets a blind corner's front, beside the corner's
// blocked part: its doors stop short of the band of the fronts they pass
// (a leaf in it would swing into the corner's door at once, a drawer's
// front pulled out would run into a framed door beyond the corner), and a
// single leaf with no HL or HR written is hinged on its end away from the
// corner.
void plan_corner_neighbours(Planning& p) {
    constexpr double ON = 1.0;
    for (const auto& corner : p.out.cabinets) {
        if (corner.planned_away || !corner.corner || corner.corner->l_shape || !corner.corner->corner_type) continue;
        const auto& k = *corner.corner;
        const bool open_left = *k.corner_type == code_words::CornerType::Left;
        const double W = k.cab_width, S = k.shoulder.value_or(0.0);
        for (auto& n : p.out.cabinets) {
            if (&n == &corner || n.planned_away || !n.rect || n.corner || n.spec.upper != corner.spec.upper) continue;
            if (n.kind || std::abs(dot(n.rect->wdir, k.width_dir)) > 0.05) continue;
            const Frame& r = *n.rect;
            if (std::abs(r.origin[2] - k.origin[2]) > corner_plan::LEVEL_LIMIT) continue;
            for (int end = 0; end < 2; ++end) {
                const Vec3 at = along(r.origin, r.wdir, end * r.width);
                const Vec3 other = along(r.origin, r.wdir, (1 - end) * r.width);
                const double s = dot(sub(at, k.origin), k.width_dir);
                if (std::abs(dot(sub(at, k.origin), k.depth_dir)) > ON || dot(sub(other, k.origin), k.depth_dir) > -ON)
                    continue;
                if (open_left ? s < W - S - ON || s > W + ON : s < -ON || s > S + ON) continue;
                n.spec.door_trim[end] = corner_front_band(p, corner, n);
                if (!n.codes.hinge_left) n.codes.hinge_left = end == 1;
            }
        }
    }
}

// The countertop lies on the lower run: a wall cabinet, a tall unit and an
// appliance housing carry none.
void plan_slabs(Planning& p) {
    for (auto& c : p.out.cabinets)
        c.counter_slab = !c.planned_away && !c.spec.upper && !c.kind && (c.rect || c.corner) && !is_tall(c);
}

// ------------------------------------------------------------ islands
//
// An ISLAND profile is the stone top of a kitchen island: its plan in the
// island's own frame (the carcass box drawn inside it with construction
// lines, what stands against each edge, the standard's island section) and
// the carcass the build makes for it.

std::array<Vec3, 4> rect_world_corners(const Frame& r) {
    std::array<Vec3, 4> c;
    for (int i = 0; i < 4; ++i) {
        const double u = (i == 1 || i == 2) ? r.width : 0.0, v = (i >= 2) ? r.depth : 0.0;
        for (int k = 0; k < 3; ++k) c[i][k] = r.origin[k] + u * r.wdir[k] + v * r.ddir[k];
    }
    return c;
}

// The construction lines of the island's sketch that lie on the stone, in
// the island frame.
std::vector<island::Segment> island_segments(const DrawnItem& item, const island::IslandFrame& f) {
    std::vector<island::Segment> out;
    for (const auto& l : item.lines) {
        const auto a = island::to_local(Vec3{l[0], l[1], l[2]}, f.pos, f.wdir, f.ddir);
        const auto b = island::to_local(Vec3{l[3], l[4], l[5]}, f.pos, f.wdir, f.ddir);
        if (!island::point_in_stone(a[0], a[1], f.W, f.D, island::INSIDE_TOL) ||
            !island::point_in_stone(b[0], b[1], f.W, f.D, island::INSIDE_TOL))
            continue;
        out.push_back({a[0], a[1], b[0], b[1]});
    }
    return out;
}

// An island carcass with dishwasher gaps, built as the pieces between them:
// each piece runs over its compartments, its sides standing where the
// dividers beside the gaps stood (a gap at the carcass's end reaches that
// end); a piece of one compartment is an undivided cabinet of that
// compartment's codes. A sink or hob goes to the piece whose compartment it
// is written in; one written on the stone, to the widest piece.
void island_pieces(IslandWork& w) {
    const CabinetSpec& s = w.carcass;
    const auto& div = w.dividers;
    const std::size_t n = div.size() + 1;
    const double t = s.thickness, W = s.width;
    auto gap = [&](std::size_t k) {
        return std::find(w.dishwashers.begin(), w.dishwashers.end(), k) != w.dishwashers.end();
    };
    auto own = [&](std::size_t k) -> const sketch_codes::Codes* {
        return w.compartments && k < w.compartments->size() && (*w.compartments)[k] ? &*(*w.compartments)[k] : nullptr;
    };
    for (std::size_t k = 0; k < n; ++k)
        if (gap(k)) w.gaps.push_back({k == 0 ? 0.0 : div[k - 1] + t / 2, k + 1 == n ? W : div[k] - t / 2});
    bool sink_placed = false, stove_placed = false;
    for (std::size_t a = 0; a < n;) {
        if (gap(a)) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b + 1 < n && !gap(b + 1)) ++b;
        IslandWork::Piece piece;
        piece.x0 = a == 0 ? 0.0 : div[a - 1] - t / 2;
        const double x1 = b + 1 == n ? W : div[b] + t / 2;
        piece.spec = s;
        piece.spec.width = x1 - piece.x0;
        piece.codes = w.carcass_codes;
        bool sink = false, stove = false;
        for (std::size_t k = a; k <= b; ++k) {
            if (const auto* o = own(k)) {
                sink = sink || o->sink.value_or(false);
                stove = stove || o->stove.value_or(false);
            }
        }
        if (!sink) piece.codes.sink.reset(), piece.codes.sink_w_cm.reset();
        if (!stove) piece.codes.stove.reset(), piece.codes.stove_w_cm.reset();
        sink_placed = sink_placed || sink;
        stove_placed = stove_placed || stove;
        if (b > a) {
            std::vector<double> inner;
            for (std::size_t k = a; k < b; ++k) inner.push_back(div[k] - piece.x0);
            piece.spec.dividers = inner;
            if (s.compartment_plan)
                piece.spec.compartment_plan.emplace(s.compartment_plan->begin() + a,
                                                    s.compartment_plan->begin() + b + 1);
            if (s.door_plan) piece.spec.door_plan.emplace(s.door_plan->begin() + a, s.door_plan->begin() + b + 1);
        } else {
            piece.spec.dividers.reset();
            piece.spec.compartment_plan.reset();
            piece.spec.door_plan.reset();
            if (const auto* o = own(a)) {
                sketch_codes::Codes c = *o;
                c.from_texts = true;
                apply_codes(piece.spec, c);
            }
            if (w.doors && a < w.doors->size() && (*w.doors)[a])
                piece.spec.door_plan = std::vector<std::optional<int>>{(*w.doors)[a]};
        }
        w.pieces.push_back(std::move(piece));
        a = b + 1;
    }
    if (w.pieces.empty()) return;
    // The stone's own sink or hob: in the widest piece.
    auto widest = std::max_element(w.pieces.begin(), w.pieces.end(),
                                   [](const auto& l, const auto& r) { return l.spec.width < r.spec.width; });
    if (!sink_placed && w.carcass_codes.sink) {
        widest->codes.sink = w.carcass_codes.sink;
        widest->codes.sink_w_cm = w.carcass_codes.sink_w_cm;
    }
    if (!stove_placed && w.carcass_codes.stove) {
        widest->codes.stove = w.carcass_codes.stove;
        widest->codes.stove_w_cm = w.carcass_codes.stove_w_cm;
    }
}

// The carcass an island's plan builds: the dialog's cabinet under the box's
// codes at the planned size, hollow without a box; a sink or hob written
// anywhere on the stone opens the carcass top too.
void island_carcass(const Planning& p, const CabinetPlan& c, IslandWork& w) {
    const auto& l = w.plan.built();
    CabinetSpec s = p.settings.dialog;
    s.name = c.name;
    apply_codes(s, w.box_codes);
    s.width = l.carcass_w;
    s.depth = l.carcass_d;
    s.height = l.carcass_h;
    s.upper = false;
    // A hollow box has nothing inside and no front: the MDF cover is its
    // working face, and a door behind it could never open.
    if (l.hollow) {
        s.interior = sketch_codes::Interior::StructureOnly;
        s.door_plan = std::vector<std::optional<int>>{0};
    }
    if (!w.dividers.empty()) {
        s.dividers = w.dividers;
        if (w.compartments) s.compartment_plan = w.compartments;
        if (w.doors && !l.hollow) s.door_plan = w.doors;
    }
    Codes carcass = w.box_codes;
    if (!carcass.sink) carcass.sink = c.codes.sink;
    if (!carcass.sink_w_cm) carcass.sink_w_cm = c.codes.sink_w_cm;
    if (!carcass.stove) carcass.stove = c.codes.stove;
    if (!carcass.stove_w_cm) carcass.stove_w_cm = c.codes.stove_w_cm;
    if (carcass.sink || carcass.sink_w_cm || carcass.stove || carcass.stove_w_cm) carcass.from_texts = true;
    carcass.kind.reset();  // a DW box or compartment is its gaps, not the carcass's kind
    w.carcass = s;
    w.carcass_codes = carcass;
    if (!w.dishwashers.empty()) island_pieces(w);
}

// A divided island box is built as a divided base cabinet is: each text
// goes to the compartment (between the dividers, carcass frame) its
// insertion point lies in, and what each compartment sets is its own.
void island_compartments(Planning& p, const CabinetPlan& c, IslandWork& work,
                         const std::vector<sketch_codes::PlacedText>& inside) {
    const auto& f = work.frame;
    std::vector<std::vector<std::string>> own(work.dividers.size() + 1);
    for (const auto& t : inside) {
        const auto q = island::to_local(t.pos, f.pos, f.wdir, f.ddir);
        const double x = island::island_to_carcass(work.plan, q[0], q[1])[0];
        own[std::upper_bound(work.dividers.begin(), work.dividers.end(), x) - work.dividers.begin()].push_back(t.text);
    }
    // A compartment written DW is a dishwasher gap, as a run's DW is: its
    // texts make no carcass, and what else they ask is told.
    for (std::size_t k = 0; k < own.size(); ++k) {
        if (own[k].empty()) continue;
        const auto alone = sketch_codes::parse(own[k], c.where);
        if (alone.codes.kind != sketch_codes::CabinetKind::Dishwasher) continue;
        work.dishwashers.push_back(k);
        if (alone.codes.sets_more_than_kind_and_height())
            p.warn(util::format("%s (island): compartment %d is a dishwasher gap (DW), with no carcass: the other "
                                "codes written in it (\"%s\") are not built",
                                c.name, static_cast<int>(k + 1), util::join(own[k], " ")));
        own[k].clear();
    }
    const auto reading = sketch_codes::parse_compartments(own, c.where, /*opening_each=*/true, work.dishwashers);
    for (const auto& w : reading.warnings)
        if (std::find(p.out.warnings.begin(), p.out.warnings.end(), w) == p.out.warnings.end()) p.warn(w);
    work.box_codes = reading.whole;
    auto any = [](const auto& v) { return std::any_of(v.begin(), v.end(), [](const auto& e) { return e.has_value(); }); };
    if (any(reading.compartments)) work.compartments = reading.compartments;
    if (any(reading.doors)) work.doors = reading.doors;
}

// The codes written on an island's stone outside its drawn carcass: the
// island takes its kind, its height and plinth, a sink or hob (cut over its
// carcass) and MC / NMC from them; any other (doors, drawers, shelves, ...)
// is the box's and builds nothing there, told with the mend.
void tell_stone_codes(Planning& p, const CabinetPlan& c, const std::vector<std::string>& outside, bool box) {
    static constexpr std::array<std::string_view, 8> TAKEN{"kind",  "height_cm", "toekick_cm", "sink",
                                                          "sink_w_cm", "stove",  "stove_w_cm", "mdf_covers"};
    if (outside.empty()) return;
    const util::Json set = sketch_codes::parse(outside, c.where).codes.set_to_json();
    std::vector<std::string> keys;
    for (auto it = set.begin(); it != set.end(); ++it)
        if (std::find(TAKEN.begin(), TAKEN.end(), it.key()) == TAKEN.end()) keys.push_back(it.key());
    if (keys.empty()) return;
    std::vector<const char*> names;
    for (const auto& k : keys) names.push_back(k.c_str());
    std::vector<std::string> words;
    for (const auto& w : sketch_codes::words_setting(outside, names)) {
        const Codes one = sketch_codes::parse({w}).codes;
        if (std::any_of(names.begin(), names.end(), [&](const char* k) { return one.is_set(k); }))
            words.push_back("\"" + w + "\"");
    }
    if (words.empty()) return;
    const std::string what = util::join(words, ", ");
    const std::string them = words.size() == 1 ? "it" : "them";
    p.warn(sketch_codes::describe(c.where) + ": " + what + (words.size() == 1 ? " is" : " are") +
           " written on the island's stone" + (box ? " outside its drawn carcass" : "") + ", and " +
           (words.size() == 1 ? "builds" : "build") + " nothing: " +
           (box ? "write " + them + " inside the carcass"
                : "with no carcass drawn in construction lines the island is hollow; draw the carcass and write " +
                      them + " inside it"));
}

void plan_one_island(Planning& p, CabinetPlan& c, const DrawnItem& item, const std::optional<island::Vec2>& centroid,
                     const std::vector<util::Segment>& walls) {
    const Frame& r = *c.rect;
    IslandWork work;
    work.frame = island::island_frame(r.origin, r.wdir, r.ddir, r.width, r.depth);
    const auto& f = work.frame;

    const auto segments = island_segments(item, f);
    const auto found = island::find_box(segments, f.W, f.D);
    std::vector<int> used;
    if (found) {
        work.box = found->box;
        used.assign(found->used.begin(), found->used.end());
    }
    const bool partitions = island::box_has_partitions(segments, work.box, used);

    // The codes written inside the box belong to the carcass: the stone's
    // own texts (on its level) that lie in the box. The stone's texts were
    // read together with the box's, which told no code written twice; its
    // own (outside the box) tell theirs here, the box's below.
    std::vector<sketch_codes::PlacedText> inside;
    std::vector<std::string> outside;
    for (const auto& t : c.texts) {
        const auto q = island::to_local(t.pos, f.pos, f.wdir, f.ddir);
        if (work.box && island::point_in_box(q[0], q[1], work.box))
            inside.push_back(t);
        else
            outside.push_back(t.text);
    }
    tell_stone_codes(p, c, outside, work.box.has_value());
    if (item.partition_lines.empty() && !item.lines.empty() && !outside.empty()) {
        const auto own = sketch_codes::parse(outside, c.where);
        for (std::size_t at : own.said_over)
            if (std::find(p.out.warnings.begin(), p.out.warnings.end(), own.warnings[at]) == p.out.warnings.end())
                p.warn(own.warnings[at]);
    }
    if (work.box) {
        if (!inside.empty()) {
            std::vector<std::string> strings;
            for (const auto& t : inside) strings.push_back(t.text);
            // A divided box's texts are told compartment by compartment
            // (below): read whole they would contradict each other.
            auto reading = sketch_codes::parse(strings, c.where);
            for (const auto& w : reading.warnings)
                if (!partitions && std::find(p.out.warnings.begin(), p.out.warnings.end(), w) == p.out.warnings.end())
                    p.warn(w);
            work.box_codes = reading.codes;
        }
    }

    // What stands against each edge: the other drawn cabinets.
    std::vector<island::Neighbor> neighbors;
    for (const auto& o : p.out.cabinets) {
        if (&o == &c || !o.rect) continue;
        island::Neighbor n;
        n.corners.emplace();
        for (const auto& q : rect_world_corners(*o.rect)) n.corners->push_back({q[0], q[1], q[2]});
        neighbors.push_back(std::move(n));
    }
    work.contacts = island::edge_contacts(f, neighbors, walls);

    island::PlanOptions po;
    po.settings = p.settings.island.read();
    if (centroid) po.centroid_local = island::to_local(*centroid, f.pos, f.wdir, f.ddir);
    po.counter_t = p.settings.counter_t;
    po.ui_height = p.settings.dialog.height;
    if (auto h = c.codes.height_cm; h && *h > 0) po.island_height = *h;
    po.toekick = c.codes.toekick_cm.value_or(0.0);
    // A box written DW alone is a dishwasher gap over its whole width.
    const bool dishwasher = work.box_codes.kind == sketch_codes::CabinetKind::Dishwasher;
    po.has_codes = partitions || dishwasher || work.box_codes.sets_more_than_kind_and_height();
    work.plan = island::plan(f.W, f.D, work.box, work.contacts, po);

    if (work.plan.frame_ok() && partitions) {
        // Partitions across the box become dividers, measured in the carcass frame.
        const auto& l = work.plan.built();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (std::find(used.begin(), used.end(), static_cast<int>(i)) != used.end()) continue;
            const auto& s = segments[i];
            if (s.size() != 4 || std::abs(s[0] - s[2]) > island::BOX_TOL) continue;
            const double xm = 0.5 * (s[0] + s[2]), ym = 0.5 * (s[1] + s[3]);
            if (!island::point_in_box(xm, ym, l.carcass)) continue;
            const auto cc = island::rect_to_carcass(work.plan, s[0], s[1], s[2], s[3]);
            work.dividers.push_back(0.5 * (cc[0] + cc[2]));
        }
        std::sort(work.dividers.begin(), work.dividers.end());
        if (!work.dividers.empty() && !inside.empty()) island_compartments(p, c, work, inside);
    }
    if (dishwasher && work.dividers.empty()) work.dishwashers = {0};
    // An island takes one carcass box: every other box drawn under its stone
    // is told, with what was written in it, and no seating is said of the
    // overhang a box was drawn in.
    if (found) {
        const auto cm = [](double v) { return util::fixed(v, std::round(v) == v ? 0 : 1); };
        bool seat_drawn = false;
        for (const auto& o : island::other_boxes(segments, f.W, f.D, *found)) {
            std::vector<std::string> written;
            for (const auto& t : c.texts) {
                const auto q = island::to_local(t.pos, f.pos, f.wdir, f.ddir);
                if (island::point_in_box(q[0], q[1], o.box)) written.push_back("\"" + t.text + "\"");
            }
            p.warn(util::format("%s (island): the construction box of %s x %s cm under its stone%s is not built: an "
                                "island takes one carcass box, and the largest (%s x %s cm) is built; draw the other "
                                "under a stone of its own",
                                c.name, cm(util::box_width(o.box)), cm(util::box_depth(o.box)),
                                written.empty() ? std::string() : " (with " + util::join(written, ", ") + ")",
                                cm(util::box_width(found->box)), cm(util::box_depth(found->box))));
            if (work.plan.frame_ok() && work.plan.built().seat_edge) {
                const auto& l = work.plan.built();
                const double ym = 0.5 * (o.box[1] + o.box[3]);
                seat_drawn = seat_drawn ||
                             (*l.seat_edge == "front" ? ym < l.carcass[1] : ym > l.carcass[3]);
            }
        }
        if (seat_drawn)
            std::erase_if(work.plan.warnings, [](const std::string& w) { return w.starts_with("seating overhang"); });
    }
    p.info(island::describe(work.plan, c.name));
    for (const auto& w : work.plan.warnings) p.warn(c.name + " (island): " + w);
    if (work.plan.frame_ok()) {
        island_carcass(p, c, work);
        tell_island_glass_in_frame(p, c, work);
    }
    c.island = std::move(work);
}

void plan_islands(Planning& p) {
    std::vector<util::DrawnRect> others;
    for (const auto& c : p.out.cabinets)
        if (c.rect && c.kind != sketch_codes::CabinetKind::Island && !c.planned_away) others.push_back(batch_rect_of(*c.rect));
    const auto centroid = orient::layout_centroid(others, p.settings.dialog.depth);
    const std::vector<util::Segment> walls = p.room ? p.room->walls : std::vector<util::Segment>{};
    for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
        CabinetPlan& c = p.out.cabinets[i];
        if (c.kind != sketch_codes::CabinetKind::Island || !c.rect || c.planned_away) continue;
        try {
            plan_one_island(p, c, *p.items[i], centroid, walls);
        } catch (const std::exception&) {
            p.step_failed("Build: planning island " + c.name);
            p.fail(c.name, util::error_text(std::current_exception()));
            c.planned_away = true;
        }
    }
}

}  // namespace

bool is_tall(const CabinetPlan& c) { return c.spec.height >= covers::TALL_MIN; }

std::vector<Frame> standing_boxes(const CabinetPlan& o) {
    if (o.corner && o.corner->l_shape && o.corner->Lx && o.corner->Ly && o.corner->Dx && o.corner->Dy) {
        const auto& k = *o.corner;
        return {Frame{k.origin, k.width_dir, k.depth_dir, *k.Lx, *k.Dx},
                Frame{k.origin, k.width_dir, k.depth_dir, *k.Dy, *k.Ly}};
    }
    if (o.rect) return {*o.rect};
    return {};
}

bool raised_by_tk(const CabinetPlan& c) {
    const auto tk = c.codes.toekick_cm;
    return tk && *tk > 0 && !c.spec.upper && c.kind != sketch_codes::CabinetKind::Island && c.kind != sketch_codes::CabinetKind::Cover;
}

double plinth_height(const CabinetPlan& c) {
    return raised_by_tk(c) && c.kind != sketch_codes::CabinetKind::Dishwasher ? *c.codes.toekick_cm : 0.0;
}

namespace {

// Corners of a room boundary further apart in height: the sketch is not
// level, and its walls are not built.
constexpr double LEVEL_TOL = 0.1;

}  // namespace

// ------------------------------------------------------------ public

std::vector<std::string> text_strings(const DrawnItem& item) {
    std::vector<std::string> out;
    out.reserve(item.texts.size());
    for (const auto& t : item.texts) out.push_back(t.text);
    return out;
}

void keep_nested_texts(std::vector<DrawnItem>& items) {
    constexpr double ON = 1e-6, LEVEL_CM = 1.0;
    // An item's outline in plan, corners in loop order, and its level: a
    // rectangle's four or an L outline's six; none for what has neither.
    struct Footprint {
        std::vector<Vec2> ring;
        double z = 0.0;
    };
    auto footprint = [](const DrawnItem& d) -> std::optional<Footprint> {
        if (d.room) return std::nullopt;
        if (d.rect) {
            const Frame& f = *d.rect;
            Footprint fp{{}, f.origin[2]};
            for (const auto& [s, t] : {std::pair{0.0, 0.0}, {f.width, 0.0}, {f.width, f.depth}, {0.0, f.depth}})
                fp.ring.push_back(
                    {f.origin[0] + s * f.wdir[0] + t * f.ddir[0], f.origin[1] + s * f.wdir[1] + t * f.ddir[1]});
            return fp;
        }
        if (d.outline) {
            Footprint fp{{}, (*d.outline)[0][2]};
            for (const auto& c : *d.outline) fp.ring.push_back({c[0], c[1]});
            return fp;
        }
        return std::nullopt;
    };
    auto on_edge = [](const std::vector<Vec2>& ring, const Vec2& p) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Vec2& a = ring[j];
            const Vec2& b = ring[i];
            const double ex = b[0] - a[0], ey = b[1] - a[1], len2 = ex * ex + ey * ey;
            const double t = len2 > 0 ? std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / len2, 0.0, 1.0) : 0.0;
            if (std::hypot(a[0] + t * ex - p[0], a[1] + t * ey - p[1]) <= ON) return true;
        }
        return false;
    };
    // Which side of the line a-b p lies, by more than ON; 0 on it.
    auto side = [](const Vec2& a, const Vec2& b, const Vec2& p) {
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (len <= 0) return 0;
        const double d = ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / len;
        return d > ON ? 1 : d < -ON ? -1 : 0;
    };
    // Whether `in` lies wholly inside `out` in plan, at its level: its
    // corners inside or on it, and no edge of it crossing one of out's (in an
    // L, a box from one arm to the other across the notch).
    auto inside = [&](const Footprint& in, const Footprint& out) {
        if (std::abs(in.z - out.z) > LEVEL_CM) return false;
        for (const Vec2& p : in.ring)
            if (!on_edge(out.ring, p) && !util::ring_contains(out.ring, p)) return false;
        const std::size_t n = in.ring.size(), m = out.ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 &a = in.ring[i], &b = in.ring[(i + 1) % n];
            for (std::size_t k = 0; k < m; ++k) {
                const Vec2 &c = out.ring[k], &d = out.ring[(k + 1) % m];
                if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return false;
            }
        }
        return true;
    };
    auto same = [](const sketch_codes::PlacedText& a, const sketch_codes::PlacedText& b) {
        return a.text == b.text && std::hypot(a.pos[0] - b.pos[0], a.pos[1] - b.pos[1]) < 1e-9 &&
               std::abs(a.pos[2] - b.pos[2]) < 1e-9;
    };
    // Decided on the texts as read, whatever an earlier pair took away.
    std::vector<std::vector<sketch_codes::PlacedText>> given;
    for (const auto& item : items) given.push_back(item.texts);
    std::vector<std::optional<Footprint>> feet;
    for (const auto& item : items) feet.push_back(footprint(item));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& outer = items[i];
        if (!feet[i]) continue;
        for (std::size_t j = 0; j < items.size(); ++j) {
            if (j == i || !feet[j] || !inside(*feet[j], *feet[i])) continue;
            // An outline drawn twice keeps its texts in both (told apart).
            if (inside(*feet[i], *feet[j])) continue;
            std::erase_if(outer.texts, [&](const sketch_codes::PlacedText& t) {
                return std::any_of(given[j].begin(), given[j].end(), [&](const auto& o) { return same(t, o); });
            });
        }
    }
}

std::vector<std::string> read_item(DrawnItem& item) {
    item.segments.clear();
    item.partition_lines.clear();
    if (item.rect) {
        for (const auto& s : item.lines)
            if (clip_to(*item.rect, s)) item.segments.push_back(s);
        const auto used = orient::triangle_arrows(item.segments).used;
        for (int i = 0; i < static_cast<int>(item.segments.size()); ++i) {
            if (used.count(i)) continue;
            const auto c = clip_to(*item.rect, item.segments[i]);
            if (spans((*c)[0][1], (*c)[1][1], item.rect->depth) || spans((*c)[0][0], (*c)[1][0], item.rect->width))
                item.partition_lines.push_back(i);
        }
    }
    std::vector<std::string> warnings;
    item.whole.reset();
    if (!item.texts.empty()) {
        const bool partitioned = !item.partition_lines.empty();
        // A partitioned profile's texts are read per compartment once its
        // frame is planned; read whole here, they stand by for its being
        // built as one cabinet, and name it as the plan does.
        sketch_codes::ProfileRef where = item.where;
        if (partitioned && where.cabinet.empty()) where.cabinet = item.name;
        // An island's stone holds its carcass box's texts too (read again
        // by the island, compartment by compartment).
        const bool lines = !item.lines.empty();
        auto reading = sketch_codes::parse_shared_when(text_strings(item), where, [&](const Codes& c) {
            return !partitioned && lines && c.kind == sketch_codes::CabinetKind::Island;
        });
        if (partitioned) {
            item.whole = std::move(reading);
        } else {
            item.codes = reading.codes;
            warnings = std::move(reading.warnings);
        }
    }
    item.kind = item.codes.kind;
    return warnings;
}

CabinetSpec carcass_spec(const CabinetPlan& c) {
    CabinetSpec s = c.spec;
    s.width -= c.inset_left + c.inset_right;
    // Partitions were laid out along the drawn width; the carcass starts
    // inset_left further in, so each divider keeps its drawn line.
    if (s.dividers && c.inset_left != 0.0)
        for (double& x : *s.dividers) x -= c.inset_left;
    // A filler's zones are no compartments: its carcass is built whole, its
    // door plan (DR, 2DR, OPEN) the whole cabinet's.
    if (c.spacer_left > 0.0 || c.spacer_right > 0.0) {
        s.dividers.reset();
        s.compartment_plan.reset();
    }
    return s;
}

Vec3 carcass_origin(const CabinetPlan& c) { return along(c.rect->origin, c.rect->wdir, c.inset_left); }

BlindCarcass blind_carcass(const CabinetPlan& c) {
    const auto& k = *c.corner;
    BlindCarcass out;
    out.origin = along(k.origin, k.width_dir, c.inset_left);
    out.width = k.cab_width - c.inset_left - c.inset_right;
    out.cover_left = c.cover_left;
    out.cover_right = c.cover_right;
    return out;
}

namespace {

room::Box plan_box_of(const std::vector<Vec3>& corners) {
    room::Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& q : corners)
        b = {std::min(b[0], q[0]), std::min(b[1], q[1]), std::max(b[2], q[0]), std::max(b[3], q[1])};
    return b;
}

sketch_codes::Footprint footprint_of(const room::Box& b, double z) {
    sketch_codes::Footprint fp;
    fp.origin = {b[0], b[1], z};
    fp.width = b[2] - b[0];
    fp.depth = b[3] - b[1];
    return fp;
}

// An opening box drawn across another cuts it into regions, none of them
// the box drawn: its pieces would each be placed, or skipped for a reason
// the drawing does not show (a piece too narrow, a piece with no text). The
// box so cut is told instead, with what crosses it, and its pieces are
// left out; the texts inside it stay its own. Returns the regions left out.
std::set<std::size_t> cut_opening_boxes(const RoomDrawing& drawing, const room::Ring& ring,
                                        const std::function<void(const std::string&)>& warn,
                                        std::vector<sketch_codes::Footprint>& footprints) {
    std::set<std::size_t> out;
    if (drawing.drawn.empty() || drawing.rects.empty() || ring.empty()) return out;
    const double z = ring.front()[2];
    std::vector<Vec3> ring_corners;
    for (const auto& q : ring) ring_corners.push_back({q[0], q[1], q[2]});
    std::vector<room::Box> regions;
    for (const auto& c : drawing.rects) regions.push_back(plan_box_of({c.begin(), c.end()}));
    const room::Box outline = plan_box_of(ring_corners);
    auto is_outline = [&](const room::Box& b) {
        for (std::size_t i = 0; i < 4; ++i)
            if (std::abs(b[i] - outline[i]) > 0.4) return false;
        return true;
    };
    std::vector<room::Box> drawn;  // the room's own outline aside
    for (const auto& b : room::find_boxes(drawing.drawn, 0.4, 1.0))
        if (!is_outline(b)) drawn.push_back(b);
    // A box's own texts: those inside it and in no smaller box drawn (a
    // window's text inside the door's box it crosses is the window's).
    auto area = [](const room::Box& b) { return (b[2] - b[0]) * (b[3] - b[1]); };
    auto own = [&](const room::Box& b) {
        auto holds = [&](const room::Box& e, const sketch_codes::PlacedText& t) {
            return !sketch_codes::own_texts(footprint_of(e, z), {t}).empty();
        };
        std::vector<std::string> words;
        for (const auto& t : drawing.texts)
            if (holds(b, t) && std::none_of(drawn.begin(), drawn.end(), [&](const room::Box& e) {
                    return e != b && area(e) < area(b) && holds(e, t);
                }))
                words.push_back(t.text);
        return room::parse_opening_text(words).kind;
    };
    auto named = [](const std::optional<room::OpeningKind>& kind) {
        return kind ? std::string(room::word(*kind)) + " box" : std::string("box with no WINDOW or DOOR text");
    };
    const auto cm = [](double v) { return util::fixed(v, 1); };
    for (const auto& cut : room::cut_boxes(drawn, regions, outline)) {
        const auto kind = own(cut.box);
        if (!kind) continue;  // its pieces are skipped for want of a text, as drawn
        std::vector<std::string> across;
        for (const std::size_t e : cut.across) {
            const std::string what = "the " + named(own(drawn[e]));
            if (std::find(across.begin(), across.end(), what) == across.end()) across.push_back(what);
        }
        warn(util::format("Room: the %s drawn at (%s cm, %s cm) - (%s cm, %s cm) is cut in pieces by %s drawn "
                          "across it, so no %s is built there: draw each opening as a box of its own, clear of the "
                          "others",
                          named(kind), cm(cut.box[0]), cm(cut.box[1]), cm(cut.box[2]), cm(cut.box[3]),
                          across.empty() ? std::string("another line") : util::join(across, " and "),
                          room::word(*kind)));
        out.insert(cut.pieces.begin(), cut.pieces.end());
        footprints.push_back(footprint_of(cut.box, z));
    }
    return out;
}

}  // namespace

RoomOutcome plan_room_drawing(const RoomDrawing& drawing, const RoomCabinets& cabinets, const PlanSettings& settings) {
    RoomOutcome out;
    out.where = drawing.where;
    const std::string where = sketch_codes::describe(drawing.where);
    auto warn = [&](const std::string& text) {
        out.warnings.push_back(text);
        out.log.push_back({true, text});
    };
    double z_spread = 0.0;
    if (!drawing.edges.empty()) {
        double lo = drawing.edges[0][2], hi = lo;
        for (const auto& e : drawing.edges)
            for (const double z : {e[2], e[5]}) lo = std::min(lo, z), hi = std::max(hi, z);
        z_spread = hi - lo;
    }
    room::Ring ring;
    for (const auto& q : room::chain_ring(drawing.edges)) ring.push_back({q[0], q[1], q[2]});
    if (z_spread > LEVEL_TOL) {
        warn("Room (" + where + "): the room sketch is not level (its boundary spans " + util::repr(z_spread) +
             " cm in height); the room shell was not built");
        return out;
    }
    if (ring.empty()) {
        std::string why = "Room (" + where + "): the boundary does not close into one ring of straight walls";
        if (drawing.curved > 0)
            why += util::format(" (%d curved edge%s left out: walls are straight lines)", drawing.curved,
                                drawing.curved == 1 ? "" : "s");
        warn(why + "; the room shell was not built");
        return out;
    }
    const double z = ring.front()[2];

    // Opening boxes: the sketch's other closed rectangles, then the
    // rectangles of its construction lines, each with the texts inside it.
    std::vector<room::OpeningBox> boxes;
    std::vector<sketch_codes::Footprint> footprints;
    const auto left_out = cut_opening_boxes(drawing, ring, warn, footprints);
    for (std::size_t i = 0; i < drawing.rects.size(); ++i) {
        if (left_out.count(i)) continue;
        const auto& c = drawing.rects[i];
        sketch_codes::Footprint fp;
        fp.origin = c[0];
        const Vec3 w = sub(c[1], c[0]), d = sub(c[3], c[0]);
        fp.width = norm(w);
        fp.depth = norm(d);
        if (fp.width < 1e-9 || fp.depth < 1e-9) continue;
        fp.wdir = scaled(w, 1.0 / fp.width);
        fp.ddir = scaled(d, 1.0 / fp.depth);
        room::OpeningBox box;
        box.corners = std::vector<room::Point>{};
        for (const auto& q : c) box.corners->push_back({q[0], q[1], q[2]});
        box.texts = sketch_codes::own_texts(fp, drawing.texts);
        boxes.push_back(std::move(box));
        footprints.push_back(fp);
    }
    for (const auto& bx : room::find_boxes(drawing.lines)) {
        sketch_codes::Footprint fp;
        fp.origin = {bx[0], bx[1], z};
        fp.width = bx[2] - bx[0];
        fp.depth = bx[3] - bx[1];
        room::OpeningBox box;
        box.corners =
            std::vector<room::Point>{{bx[0], bx[1], z}, {bx[2], bx[1], z}, {bx[2], bx[3], z}, {bx[0], bx[3], z}};
        box.texts = sketch_codes::own_texts(fp, drawing.texts);
        boxes.push_back(std::move(box));
        footprints.push_back(fp);
    }
    // The room-level texts: those in no opening box.
    std::vector<std::string> texts;
    for (const auto& t : drawing.texts) {
        bool in_box = false;
        for (const auto& fp : footprints)
            if (!sketch_codes::own_texts(fp, {t}).empty()) in_box = true;
        if (!in_box) texts.push_back(t.text);
    }

    // The settings: the standard's room section, the dialog's room group over
    // it (a wall thickness above 0, a height of 0 or more).
    util::OrderedJson cfg = settings.room_cfg.is_object() ? settings.room_cfg : util::OrderedJson::object();
    auto dialog = [&](const std::optional<double>& v, const char* key, const char* label, bool zero_allowed) {
        if (!v) return;
        const double x = *v;
        if (std::isfinite(x) && (x > 0.0 || (zero_allowed && x == 0.0)))
            cfg[key] = x;
        else
            warn(util::format("Room: the dialog's %s of %s cm is refused; the standard's is used", label,
                              util::repr(x)));
    };
    dialog(settings.room_wall_t, "wall_thickness", "wall thickness", false);
    dialog(settings.room_height, "height", "ceiling height", true);
    room::RoomPlan plan =
        room::plan_room(ring, boxes, texts, cabinets.records, cabinets.base_backs, cabinets.uppers, cfg);
    out.log.push_back({false, util::format("Room plan of %s:\n%s", where, room::describe(plan))});
    for (const auto& w : plan.warnings) warn("Room: " + w);
    if (plan.ok) out.plan = std::move(plan);
    return out;
}

Vec3 PlacedFrame::at(double a, double b, double c) const {
    return {o[0] + a * x[0] + b * y[0] + c * z[0], o[1] + a * x[1] + b * y[1] + c * z[1],
            o[2] + a * x[2] + b * y[2] + c * z[2]};
}

Vec3 PlacedFrame::local(const Vec3& p) const {
    const Vec3 r = sub(p, o);
    return {dot(r, x), dot(r, y), dot(r, z)};
}

std::optional<PlacedFrame> placed_frame(const CabinetPlan& c) {
    auto frame = [](const Vec3& o, const Vec3& x, const Vec3& y) { return PlacedFrame{o, x, y, cross(x, y)}; };
    if (c.corner) {
        const auto& k = *c.corner;
        return frame(k.l_shape ? k.origin : blind_carcass(c).origin, k.width_dir, k.depth_dir);
    }
    if (!c.rect) return std::nullopt;
    const Frame& r = *c.rect;
    if (c.kind == sketch_codes::CabinetKind::Island && c.island && c.island->plan.frame_ok()) {
        const auto& isl = *c.island;
        const auto cf = island::carcass_frame(isl.plan, isl.frame.pos, isl.frame.wdir, isl.frame.ddir);
        return frame({cf.origin[0], cf.origin[1], cf.origin[2] + isl.plan.built().toekick}, cf.wdir, cf.ddir);
    }
    if (c.kind == sketch_codes::CabinetKind::Cover && c.strip_span)
        return frame(along(r.origin, {0, 0, 1}, c.strip_span->first - r.origin[2]), r.wdir, r.ddir);
    if (!c.kind || c.kind == sketch_codes::CabinetKind::Fridge || c.kind == sketch_codes::CabinetKind::Tower)
        return frame(carcass_origin(c), r.wdir, r.ddir);
    return frame(r.origin, r.wdir, r.ddir);
}

// Each wall cabinet coded HOOD: the cooker cabinets under it.
void plan_hood_hobs(Planning& p) {
    auto& cabs = p.out.cabinets;
    for (CabinetPlan& h : cabs) {
        if (!h.codes.hood.value_or(false) || h.planned_away) continue;
        const auto upper = placed_frame(h);
        if (!upper) continue;
        for (std::size_t i = 0; i < cabs.size(); ++i) {
            const CabinetPlan& c = cabs[i];
            if (c.planned_away || c.spec.upper || !c.codes.stove.value_or(false)) continue;
            const auto f = placed_frame(c);
            if (!f) continue;
            const Vec3 hob = upper->local(f->at(c.spec.width / 2.0, (c.spec.depth - c.spec.back) / 2.0, c.spec.height));
            if (hob[0] >= 0.0 && hob[0] <= h.spec.width && hob[1] >= -70.0 && hob[1] <= h.spec.depth + 10.0)
                h.hood_hobs.emplace_back(i, hob[0]);
        }
    }
}

// What each corner unit is built with: an L's shelves, a blind corner's
// blocked front and whether it leaves a door opening.
void plan_corner_builds(Planning& p) {
    for (CabinetPlan& c : p.out.cabinets) {
        if (!c.corner) continue;
        const auto& k = *c.corner;
        if (k.l_shape) {
            c.corner_shelves = c.codes.corner_shelves ? *c.codes.corner_shelves
                               : c.spec.shelf_count   ? *c.spec.shelf_count
                                                      : p.settings.corner_shelf_count;
            continue;
        }
        const double shoulder = k.shoulder.value_or(0.0);
        c.corner_blocked = shoulder - 5.0;
        c.corner_no_opening = !(shoulder > c.spec.thickness && shoulder < k.cab_width - c.spec.thickness);
    }
}

// The sides of each fridge that a tall neighbour stands against. The batch's
// rectangles are the planned ones, each with its kind and its texts'
// height; a profile planned away or of no rectangle is passed over.
void plan_fridge_sides(Planning& p) {
    auto& cabs = p.out.cabinets;
    std::vector<fridge_sides::Drawn> rects;
    for (const auto& o : cabs) {
        fridge_sides::Drawn r;
        if (o.rect && !o.planned_away) {
            r.rect = batch_rect_of(*o.rect);
            r.kind = o.kind;
            r.height_cm = o.codes.height_cm;
        }
        rects.push_back(r);
    }
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        CabinetPlan& c = cabs[i];
        if (c.kind != sketch_codes::CabinetKind::Fridge || !c.rect || c.planned_away) continue;
        try {
            const auto& r = *c.rect;
            c.fridge_sides = fridge_sides::_fridge_tall_neighbors(rects, i, r.origin, r.wdir, r.ddir, r.width, r.depth,
                                                                  p.settings.dialog.height, c.spec.height);
        } catch (const std::exception&) {
            c.fridge_sides_error = util::current_trace();
        }
    }
}

BatchPlan plan_batch(const std::vector<DrawnItem>& items, const PlanSettings& settings) {
    BatchPlan out;
    Planning p{.out = out, .settings = settings, .items = {}};
    for (const auto& item : items) {
        if (item.room) {
            if (!p.room) p.room = &*item.room;
            continue;
        }
        CabinetPlan c;
        c.name = item.name;
        c.where = item.where;
        // Its messages name it as the summary does.
        if (c.where.cabinet.empty()) c.where.cabinet = c.name;
        c.rect = item.rect;
        c.outline = item.outline;
        c.triangle = item.triangle;
        c.texts = item.texts;
        c.codes = item.codes;
        c.spec = settings.dialog;
        c.spec.name = item.name;
        if (item.rect) {
            c.spec.width = item.rect->width;
            c.spec.depth = item.rect->depth;
        }
        take_reading(c);
        out.cabinets.push_back(std::move(c));
        p.items.push_back(&item);
    }
    stage(p, "planning the fronts", [&] {
        plan_fronts(p);
        place_heights(p);
        tell_frames_not_built(p);
    });
    if (p.room) stage(p, "looking for cabinets drawn through the walls", [&] { refuse_drawn_through_walls(p); });
    stage(p, "looking for outlines drawn twice", [&] { tell_outlines_drawn_twice(p); });
    stage(p, "looking for cabinets drawn into one another", [&] {
        refuse_under_the_least(p);
        refuse_drawn_into_others(p);
        refuse_islands_before_fronts(p);
        refuse_angled_before_fronts(p);
        refuse_fronts_on_walls(p);
    });
    stage(p, "planning the corners", [&] {
        plan_corners(p);
        plan_corner_neighbours(p);
    });
    stage(p, "planning the countertop", [&] { plan_slabs(p); });
    stage(p, "planning the islands", [&] { plan_islands(p); });
    stage(p, "planning the covers", [&] { plan_covers(p); });
    if (p.room) stage(p, "the room shell", [&] { plan_room(p); });
    stage(p, "planning the fronts beside appliances", [&] { plan_fronts_beside_appliances(p); });
    // The hobs under each HOOD first: a hob under none gets a free-hanging
    // hood, which the doors beside it turn against.
    plan_hood_hobs(p);
    stage(p, "planning the door swings", [&] {
        plan_inside_corner_fronts(p);
        plan_door_swings(p);
    });
    plan_corner_builds(p);
    plan_fridge_sides(p);
    stage(p, "telling the codes built otherwise", [&] {
        for (std::size_t i = 0; i < p.out.cabinets.size(); ++i) {
            const auto& c = p.out.cabinets[i];
            for (const auto& line : build_notes::code_lines(c, p.settings.gola_h)) p.warn(line);
            for (const auto& line : build_notes::corner_code_lines(c, p.items[i]->codes)) p.warn(line);
            for (const auto& line : build_notes::missing_part_lines(c, p.items[i]->codes, p.settings.gola_grip)) p.warn(line);
            for (const auto& line : build_notes::hinge_side_lines(c, p.items[i]->codes, p.settings)) p.warn(line);
            for (const auto& line : build_notes::stock_lines(c, p.settings.stocked_cm)) p.warn(line);
        }
    });
    return out;
}

}  // namespace morvel::batch_plan
