/*
 * Turns an analysed kitchen layout into a numbered list of camera shots. shot_plan drives the
 * work: it collects groups of shots from the user's points, standpoints in the room, the open
 * side, the runs, their corners and the islands, then drops near repeats and numbers what is left.
 * Most groups take the same path: find the width and height band to hold, derive distance, aim and
 * lens from them, pack these into a Station and name it through _shot. best_aim, preview_point and
 * visible_spans answer questions about a single viewpoint instead. Nothing is remembered between
 * calls, and the layout is only read.
 */
#include "morvel/pure/camera/camera_shots.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "morvel/pure/camera/camera_math.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::camera {

using detail::degrees;
using detail::pmax;
using detail::pmin;
using detail::radians;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The height a preset's camera at eye height ez aims at, `dist` from a
// subject whose middle is mid_z.
double aimed_z(AimMode mode, double ez, double mid_z, double dist) {
    // Level and Down15 ignore the subject's height; only Aim uses mid_z, through _clamp_pitch
    // below. Down15 at eye height 150 and 200 cm away aims at 150 - 200 * tan(15 deg), about 96.4.
    switch (mode) {
        case AimMode::Level: return ez;
        case AimMode::Down15: return ez - dist * std::tan(radians(15.0));
        case AimMode::Aim: break;
    }
    return _clamp_pitch(ez, mid_z, dist);
}

// The layout's runs followed by its islands.
std::vector<const Run*> candidates(const Layout& layout) {
    // The order is relied on: _visible_points reports indexes into this list and visible_spans
    // looks them up in a list built again from the same layout. The pointers are borrowed, so the
    // layout must outlive them.
    std::vector<const Run*> out;
    out.reserve(layout.runs.size() + layout.islands.size());
    for (const auto& r : layout.runs) out.push_back(r.get());
    for (const auto& r : layout.islands) out.push_back(r.get());
    return out;
}

// The horizontal lens whose vertical angle holds `half` above and below the
// aim from `dist`.
double height_lens(double half, double dist, double aspect) {
    // half / dist is the tangent of half the vertical angle, and multiplying by the aspect turns
    // it into the horizontal one. With half 100, dist 200 and aspect 1.5 that is 0.75, a lens of
    // about 73.7 degrees. The small floors avoid a division by zero.
    return degrees(2.0 * std::atan(half / pmax(dist, 1e-6) * pmax(aspect, 1e-6)));
}

// The result can be narrower than the lens that was asked for. Callers that report the fit
// therefore keep the unclamped angles and hand those to built_station.
double clamp_lens(double fov) { return pmax(pmin(fov, FOV_MAX), FOV_MIN); }

// The band a frame of a run must hold: from FOOT_SKIP above its underside
// (never above its top less 1 cm) to a tenth of its height above its top.
std::pair<double, double> run_band(double z0, double z1) {
    // A run from 0 to 200 gets an upper limit of 220. For a very flat run the two limits still
    // keep the band at least 1.1 cm tall, so the lower one never passes the upper one.
    return {pmin(z0 + FOOT_SKIP, z1 - 1.0), z1 + 0.1 * pmax(z1 - z0, 1.0)};
}

// A station a shot builder placed itself.
Station placed(const Vec3& eye, const Vec3& target, double fov, double distance, const std::string& limited_by,
               bool fits_width, bool fits_height, double angle) {
    // The pitch is derived from eye and target here, so it cannot disagree with them, and `fits`
    // is true only when both directions fit.
    Station st;
    st.eye = eye;
    st.target = target;
    st.fov = fov;
    st.distance = distance;
    st.pitch = _pitch_of(eye, target);
    st.limited_by = limited_by;
    st.fits_width = fits_width;
    st.fits_height = fits_height;
    st.fits = fits_width && fits_height;
    st.angle = angle;
    return st;
}

// The same with the fit flags of the solver's rule: each lens the subject
// needs (across, and for its band) must be within the frame's own.
Station built_station(const Vec3& eye, const Vec3& target, double fov, double distance, const std::string& limited_by,
                      double fov_w, double fov_h, double angle) {
    // The tolerance matters because the frame's lens is often one of the two needed angles itself.
    // If clamp_lens cut the lens below a needed angle, that direction's flag comes out false.
    return placed(eye, target, fov, distance, limited_by, fov_w <= fov + 1e-6, fov_h <= fov + 1e-6, angle);
}

// Compares the largest difference along one axis, not the straight distance: offsets of 3, 4 and 0
// count as 4, not 5. A difference of exactly `tol` is not near.
bool vec3_near(const Vec3& a, const Vec3& b, double tol) {
    double m = 0.0;
    for (int i = 0; i < 3; ++i) m = pmax(m, std::fabs(a[i] - b[i]));
    return m < tol;
}

}  // namespace

// ---- layout span and hero shots ----------------------------------------------------

std::optional<LayoutSpan> layout_span(const Layout& layout, const Vec2& view) {
    const auto cands = candidates(layout);
    // Past this point there is at least one candidate, which the front() calls further down depend
    // on. Walls do not count: a layout of walls alone has no span.
    if (cands.empty()) return std::nullopt;
    std::vector<Box> rects;
    for (const Run* r : cands) rects.push_back(r->rect);
    const Box bb = _bbox_of(rects);
    const Vec2 c{(bb[0] + bb[2]) * 0.5, (bb[1] + bb[3]) * 0.5};
    // The view direction turned by a quarter, so projecting on it measures the width as the camera
    // sees it. For a view of (0, -1) the axis is (1, 0) and the width is the extent in x. The view
    // must have unit length, since the result scales with it.
    const double ax = -view[1], ay = view[0];
    double lo = kInf, hi = -kInf;
    // Uses the corners of each rectangle instead of those of the common box: seen at a slant, the
    // common box can have empty corners that would make the width too large.
    for (const Box& r : rects) {
        const Vec2 corners[4] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}};
        for (const Vec2& p : corners) {
            const double proj = (p[0] - c[0]) * ax + (p[1] - c[1]) * ay;
            lo = pmin(lo, proj);
            hi = pmax(hi, proj);
        }
    }
    double z0 = cands.front()->z0, z1 = cands.front()->z1;
    for (const Run* r : cands) {
        z0 = pmin(z0, r->z0);
        z1 = pmax(z1, r->z1);
    }
    return LayoutSpan{c, hi - lo, z0, z1};
}

// Places the eye on a circle around the layout's centre, one shot per angle, measured from the
// open side. The width and distance are worked out once for the open direction and shared by all
// the angles; only the eye's position and the name change.
std::vector<Shot> _hero_shots(const Layout& layout, double aspect, std::optional<double> eye_z,
                              const std::vector<double>& angles) {
    const Vec2 open = open_direction(layout);
    const auto span = layout_span(layout, open);
    if (!span) return {};
    const auto [cx, cy] = span->centre;
    const double z0 = span->z0, z1 = span->z1;
    // A height given by the caller wins. Otherwise the overall height decides: base cabinets from
    // 0 to 90 give EYE_SHORT, tall ones up to 210 give EYE_STANDING.
    const double ez = eye_z ? *eye_z : (z1 - z0 > 130.0 ? EYE_STANDING : EYE_SHORT);
    const double need = span->width * (1.0 + 2.0 * MARGIN_FRAC);
    const double tv = std::tan(radians(vertical_fov(FOV_HERO, aspect)) / 2.0);
    const double lo = z0 + FOOT_SKIP;
    const double hi = z1 + 0.1 * pmax(z1 - z0, 1.0);
    const double mid = (lo + hi) * 0.5;
    // The largest of three needs wins: far enough for the width at FOV_HERO, far enough for half
    // the band within half the vertical angle, and no closer than D_MIN.
    const double dist =
        pmax(pmax(distance_for_fov(need, FOV_HERO), pmax(mid - lo, hi - mid) / pmax(tv, 1e-9)), D_MIN);
    std::vector<Shot> out;
    for (const double ang : angles) {
        const Vec2 d = _rot(open, ang);
        const double aim = _clamp_pitch(ez, mid, dist);
        const Vec3 eye{cx + d[0] * dist, cy + d[1] * dist, ez};
        const Vec3 tgt{cx, cy, aim};
        // _clamp_pitch may return an aim other than the band's middle, so the longer side of the
        // band is measured again from the actual aim. Half the band's height would then cut off
        // one end.
        const double fov =
            clamp_lens(pmax(fov_for_distance(need, dist), height_lens(pmax(aim - lo, hi - aim), dist, aspect)));
        const Station st = placed(eye, tgt, fov, dist, "subject", true, true, ang);
        // Only the sign of the angle names the shot, so two angles on the same side share a label;
        // the number that shot_plan puts in front keeps the final names apart.
        const char* label = std::fabs(ang) < 1e-06 ? "Centre" : (ang < 0 ? "Left" : "Right");
        out.push_back(_shot(util::format("Hero_%s", label), st, "hero", "whole layout from the open side"));
    }
    return out;
}

// ---- aerial shots ----------------------------------------------------------------

std::vector<Shot> _aerial_shots(const Layout& layout, double /*aspect*/) {
    const Vec2 open = open_direction(layout);
    const auto span = layout_span(layout, open);
    if (!span) return {};
    const auto [cx, cy] = span->centre;
    const double width = span->width, z0 = span->z0, z1 = span->z1;
    // The lens stays at FOV_AERIAL for both shots, so the distance alone has to make room for the
    // width and its margins.
    const double dist = pmax(distance_for_fov(width * (1.0 + 2.0 * MARGIN_FRAC), FOV_AERIAL), D_MIN);
    // The eye rises with the larger of width and height and with the distance; the last term alone
    // adds 220 cm at 400 cm away. The aim below sits at 45 percent of the height, so cabinets from
    // 0 to 200 are aimed at 90.
    const double ez = z1 + pmax(width, z1 - z0) * (AERIAL_HEIGHT_FRAC - 1.0) + 0.55 * dist;
    const double tz = z0 + 0.45 * (z1 - z0);
    std::vector<Shot> out;
    for (const double ang : {-32.0, 32.0}) {
        const Vec2 d = _rot(open, ang);
        const Vec3 eye{cx + d[0] * dist, cy + d[1] * dist, ez};
        const Vec3 tgt{cx, cy, tz};
        const Station st = placed(eye, tgt, FOV_AERIAL, dist, "subject", true, true, ang);
        out.push_back(_shot(util::format("Aerial_%s", ang < 0 ? "L" : "R"), st, "aerial", "raised 3/4 overview"));
    }
    return out;
}

// ---- interior standpoints and interior shots ------------------------------------------

std::vector<Vec2> interior_standpoints(const std::optional<Box>& region, int max_points) {
    if (!region) return {};
    const auto [x0, y0, x1, y1] = *region;
    const Vec2 c{(x0 + x1) * 0.5, (y0 + y1) * 0.5};
    // The extra points are spread along the longer side; a square region counts as lying along x.
    const bool along_x = x1 - x0 >= y1 - y0;
    const double length = along_x ? x1 - x0 : y1 - y0;
    std::vector<Vec2> pts{c};
    // The quarter points come as a pair or not at all: with max_points 2 only the centre is
    // returned. A region of 400 by 300 starting at 0, 0 gives (200, 150), (100, 150) and (300,
    // 150).
    if (length >= 200.0 && max_points >= 3) {
        for (const double f : {0.25, 0.75}) {
            if (along_x)
                pts.push_back({x0 + f * (x1 - x0), c[1]});
            else
                pts.push_back({c[0], y0 + f * (y1 - y0)});
        }
    }
    // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. The centre was added first, so it is the one that survives a limit of 1.
    const std::size_t keep = static_cast<std::size_t>(std::max(0, max_points));
    if (pts.size() > keep) pts.resize(keep);
    return pts;
}

// Tries each standpoint against each run and keeps the pairs where the run's front can be seen
// from there. A standpoint can therefore give several shots or none.
std::vector<Shot> _interior_shots(const Layout& layout, double aspect, std::optional<double> eye_z,
                                  const std::optional<Box>& region, int max_points) {
    if (!region || layout.runs.empty()) return {};
    std::vector<Box> obstacles;
    for (const auto& r : layout.runs) obstacles.push_back(r->rect);
    for (const auto& r : layout.islands) obstacles.push_back(r->rect);
    obstacles.insert(obstacles.end(), layout.walls.begin(), layout.walls.end());
    const double tv = std::tan(radians(vertical_fov(FOV_ROOM, aspect)) / 2.0);

    std::vector<Shot> out;
    const auto stands = interior_standpoints(region, max_points);
    for (std::size_t k = 0; k < stands.size(); ++k) {
        const Vec2 sp = stands[k];
        bool blocked = false;
        for (const Box& o : obstacles)
            if (point_in_rect(sp, o, CLEAR_RADIUS)) {
                blocked = true;
                break;
            }
        // A blocked standpoint is dropped with all its runs but keeps its number, so the names may
        // go from In1 to In3.
        if (blocked) continue;
        for (const auto& runp : layout.runs) {
            const Run& run = *runp;
            const double lo = run.span[0], hi = run.span[1];
            // The point of the front line nearest to the standpoint: the position along the run is
            // held within its span. For a span of 0 to 300 a camera at 350 looks at 300.
            const Vec2 near = run.axis == 'x' ? Vec2{pmin(pmax(sp[0], lo), hi), run.front}
                                              : Vec2{run.front, pmin(pmax(sp[1], lo), hi)};
            const double dx = near[0] - sp[0], dy = near[1] - sp[1];
            const double dist = std::hypot(dx, dy);
            if (dist < D_MIN) continue;
            // The cosine between the line of sight and the front's normal. It is -1 when standing
            // straight before the front and positive from behind; -0.2 allows views up to about 78
            // degrees off the normal. The distance check above comes first because this divides by
            // dist.
            if ((dx * run.normal[0] + dy * run.normal[1]) / dist > -0.2) continue;
            bool hidden = false;
            // Only other runs are tested for hiding this one; an island between the camera and the
            // front does not drop the shot.
            for (const auto& other : layout.runs) {
                if (other.get() == &run) continue;
                if (segment_hits_rect(sp, near, other->rect, -2.0)) {
                    hidden = true;
                    break;
                }
            }
            if (hidden) continue;

            double ez = eye_z ? *eye_z : auto_eye_height(run);
            const auto [zlo, zhi] = run_band(run.z0, run.z1);
            // Only the automatic eye height is adjusted to hold the band; a height set by the
            // caller is kept even when the band then does not fit.
            if (!eye_z) ez = _crouch_to_fit(ez, zlo, zhi, dist, tv);
            const double aim = _clamp_pitch(ez, (zlo + zhi) * 0.5, dist);
            const double fov_w = fov_for_distance(run.length * (1.0 + 2.0 * MARGIN_FRAC), dist);
            const double fov_h = height_lens(pmax(aim - zlo, zhi - aim), dist, aspect);
            const double fov = clamp_lens(pmax(fov_w, fov_h));
            // The needed angles go in unclamped, so a lens stopped at its limit shows up as a
            // false fit flag instead of a missing shot.
            const Station st = built_station({sp[0], sp[1], ez}, {near[0], near[1], aim}, fov, dist, "room", fov_w,
                                             fov_h, 0.0);
            out.push_back(_shot("In" + std::to_string(k + 1) + "_Run" + run.label, st, "interior",
                                util::format("standing in the kitchen, looking at the %s run", run.label)));
        }
    }
    return out;
}

// ---- corner shots -----------------------------------------------------------------

std::vector<Shot> _corner_shots(const Layout& layout, const Run& a, const Run& b, double aspect,
                                std::optional<double> eye_z) {
    // Only runs along different axes have a corner. A run along x stores its front as a y value
    // and the other way round: fronts at y 60 and x 60 meet at (60, 60).
    if (a.axis == b.axis) return {};
    const double cx = a.axis == 'y' ? a.front : b.front;
    const double cy = a.axis == 'x' ? a.front : b.front;
    // The sum of the normals points diagonally out of the corner into the room: (0, 1) and (1, 0)
    // give about (0.71, 0.71). Without a direction the eye would stand on the corner itself, hence
    // the check below.
    const Vec2 n = _unit(a.normal[0] + b.normal[0], a.normal[1] + b.normal[1]);
    if (n[0] == 0.0 && n[1] == 0.0) return {};

    // a's obstacles without b's own footprint (by identity, not by value).
    std::vector<Box> obst;
    for (const auto& r : layout.runs)
        if (r.get() != &a && r.get() != &b) obst.push_back(r->rect);
    for (const auto& r : layout.islands)
        if (r.get() != &a && r.get() != &b) obst.push_back(r->rect);
    obst.insert(obst.end(), layout.walls.begin(), layout.walls.end());

    const double z0 = pmin(a.z0, b.z0), z1 = pmax(a.z1, b.z1);
    const double ez = eye_z ? *eye_z : (z1 - z0 > 130.0 ? EYE_STANDING : EYE_SHORT);
    const double z_lo = z0 + FOOT_SKIP;
    const double z_hi = z1 + 0.1 * pmax(z1 - z0, 1.0);
    const double want = 1.15 * pmax(a.length, b.length);
    const double nominal_far = pmax(distance_for_fov(want, CORNER_FOV), D_MIN);
    const auto region = interior_region(layout);
    // The run with more free depth decides how far back the camera may go. BACK_CLEAR is then kept
    // free behind it, but the result never drops below D_MIN.
    const double room = pmax(free_depth(a, _obstacles_for(layout, a), region),
                             free_depth(b, _obstacles_for(layout, b), region));
    const double far = pmin(nominal_far, pmax(room - BACK_CLEAR, D_MIN));

    struct Frame {
        const char* tag;
        double d;
        double nominal;  // the distance before the room cap and the pull-in
        double fov;
    };
    // The near frame stands at 45 percent of the wide one's distance, or at D_MIN if that is more,
    // with the room lens. Both carry an uncapped distance as well, to tell later whether the room
    // shortened them.
    const Frame frames[2] = {{"Wide", far, nominal_far, CORNER_FOV},
                             {"Near", pmax(0.45 * far, D_MIN), pmax(0.45 * nominal_far, D_MIN), FOV_ROOM}};
    std::vector<Shot> out;
    for (const Frame& f : frames) {
        // The diagonal can leave the interior although each run had depth enough, so the loop
        // below pulls the eye in by a fifth at a time: 300, 240, 192. It also stops at D_MIN or
        // less, and its last step can land somewhat under D_MIN.
        double d = f.d;
        while (region && d > D_MIN && !point_in_rect({cx + n[0] * d, cy + n[1] * d}, *region, 1.0)) d = 0.8 * d;
        const double aim_z = _clamp_pitch(ez, 0.5 * (z_lo + z_hi), d);
        const Vec3 eye{cx + n[0] * d, cy + n[1] * d, ez};
        const Vec3 tgt{cx, cy, aim_z};
        const std::string limited = d < f.nominal - 1e-6 ? "room" : "subject";
        // The lens is fixed for each frame, so a shortened distance does not widen it; the fit
        // flags tell whether the longer run and the height still get in.
        const Station st = built_station(eye, tgt, f.fov, d, limited, fov_for_distance(want, d),
                                         height_lens(pmax(aim_z - z_lo, z_hi - aim_z), d, aspect), 0.0);
        // Run `a` is the subject and `b` was left out of the obstacles, as both are meant to be in
        // the picture. A blocked frame is dropped without trying another distance.
        if (!station_is_clear(st, a, obst)) continue;
        out.push_back(_shot("Corner_" + a.label + b.label + "_" + f.tag, st, "corner",
                            "inside corner where the runs meet"));
    }
    return out;
}

// ---- island shots -----------------------------------------------------------------

std::vector<Shot> _island_shots(const Layout& layout, const Run& isl, double aspect, std::optional<double> eye_z) {
    std::vector<Shot> out;
    const std::vector<Box> obst = _obstacles_for(layout, isl);
    const Vec2 base = isl.normal;
    const auto [zlo, zhi] = run_band(isl.z0, isl.z1);
    // Walks round the island in quarter turns, starting on the side its normal points to. The
    // angle ends up in the name with three digits, such as 000 or 090.
    for (const double deg : {0.0, 90.0, 180.0, 270.0}) {
        const Vec2 view = _rot(base, deg);
        const double cx = (isl.rect[0] + isl.rect[2]) / 2, cy = (isl.rect[1] + isl.rect[3]) / 2;
        const double ez = eye_z ? *eye_z : auto_eye_height(isl);
        // The longer side is used for all four views, so the camera keeps the same starting
        // distance all round, even before the short ends.
        const double want = pmax(isl.rect[2] - isl.rect[0], isl.rect[3] - isl.rect[1]);
        const double framed = want * (1.0 + 2 * MARGIN_FRAC);
        const double full = pmax(distance_for_fov(framed, FOV_ROOM), D_MIN);
        // Tries from far to near and keeps the first place that is clear. With a full distance of
        // 300 that is 300, 210 and then 150 or D_MIN, whichever is larger. A side with no clear
        // place gets no shot.
        for (const double d : {full, 0.7 * full, pmax(0.5 * full, D_MIN)}) {
            const double fov_w = fov_for_distance(framed, d);
            // Worked out anew for each distance: stepping closer widens the lens so that the
            // island still fills the same width, up to FOV_MAX.
            const double fov = clamp_lens(fov_w);
            // A level frame: it holds the island's band about the eye height.
            const Station st = built_station({cx + view[0] * d, cy + view[1] * d, ez}, {cx, cy, ez}, fov, d,
                                             d >= full ? "subject" : "room", fov_w,
                                             height_lens(pmax(ez - zlo, zhi - ez), d, aspect), deg);
            if (station_is_clear(st, isl, obst)) {
                out.push_back(
                    _shot(util::format("%s_%03d", isl.label, static_cast<int>(deg)), st, "walk", "island orbit"));
                break;
            }
        }
    }
    return out;
}

// ---- overview shots ---------------------------------------------------------------

std::vector<Shot> _overview_shots(const Layout& layout) {
    if (!layout.room) return {};
    const auto [x0, y0, x1, y1] = *layout.room;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The floor of 100 cm keeps eye and target apart for a room with hardly any extent.
    const double span = pmax(pmax(x1 - x0, y1 - y0), 100.0);
    const double fl = layout.floor;
    // What both views share. They are orthographic, so there is no lens angle, and the distance
    // places the eye without setting the size of the picture.
    Shot common;
    common.fov = std::nullopt;
    common.ortho = true;
    common.fit = true;
    common.limited_by = "fit";
    common.fits = common.fits_width = common.fits_height = true;

    Shot plan = common;
    plan.name = "Plan";
    plan.eye = {cx, cy, fl + span};
    plan.target = {cx, cy, fl};
    // Looking straight down, the usual z-up would be parallel to the view and leave the picture's
    // rotation undefined, so y points up instead.
    plan.up = {0.0, 1.0, 0.0};
    plan.kind = "plan";
    plan.distance = span;
    plan.pitch = -90.0;
    plan.note = "orthographic plan";

    const Vec2 v = open_direction(layout);
    Shot doll = common;
    doll.name = "Dollhouse";
    // With a span of 500 the eye stands 500 out on the open side and 400 above the floor, looking
    // at a point 100 above the floor.
    doll.eye = {cx + v[0] * span, cy + v[1] * span, fl + 0.8 * span};
    doll.target = {cx, cy, fl + 100.0};
    doll.up = {0.0, 0.0, 1.0};
    doll.kind = "dollhouse";
    doll.distance = span;
    doll.pitch = _pitch_of(doll.eye, doll.target);
    doll.note = "orthographic 3/4 from the open side";
    return {plan, doll};
}

// ---- the shot plan ----------------------------------------------------------------

std::vector<Shot> shot_plan(const Layout& layout, const PlanOptions& opt) {
    // The order in which the groups are added matters twice: _dedupe keeps the earlier of two like
    // shots, and _number makes the position part of the name.
    std::vector<Shot> shots;
    auto append = [&shots](std::vector<Shot> group) {
        for (auto& s : group) shots.push_back(std::move(s));
    };
    const bool full = opt.shot_set == ShotSet::Full;
    const std::vector<RunPtr> runs = _walk_order(layout.runs);
    const std::vector<double> angles =
        full ? std::vector<double>(STATION_ANGLES.begin(), STATION_ANGLES.end()) : std::vector<double>{0.0};
    const auto region = interior_region(layout);

    if (!opt.points.empty() && shoots_points(opt.mode))
        append(point_shots(layout, opt.points,
                           {.aims = opt.aims, .aspect = opt.aspect, .presets = presets_for(opt.bracket)}));
    // In this mode the list ends with the point shots, and is empty when no points were given.
    if (opt.mode == ShotMode::Points) {
        auto kept = _dedupe(shots);
        // _number returns a reference to `kept`, so without the move the whole list would be
        // copied on return.
        return std::move(_number(kept));
    }

    append(_interior_shots(layout, opt.aspect, opt.eye_z, region, full ? 3 : 1));
    if (opt.outside && (!layout.runs.empty() || !layout.islands.empty()))
        append(_hero_shots(layout, opt.aspect, opt.eye_z,
                           full ? std::vector<double>(HERO_ANGLES.begin(), HERO_ANGLES.end())
                                : std::vector<double>{0.0}));

    for (const RunPtr& runp : runs) {
        const Run& run = *runp;
        for (const double ang : angles) {
            const auto st = _try_station(layout, run, opt.aspect, opt.fov_room, opt.eye_z, ang, nullptr, region);
            if (!st) continue;
            const bool frontal = std::fabs(ang) < 1e-06;
            // A front view that is too narrow for a long run is replaced by two overlapping
            // halves. The angled views are not split.
            if (frontal && st->fits_width == false && run.length >= SPLIT_MIN_LENGTH) {
                std::vector<Shot> halves;
                const auto subs = _split_run(run, 2);
                for (std::size_t k = 0; k < subs.size(); ++k) {
                    const auto sst =
                        _try_station(layout, subs[k], opt.aspect, opt.fov_room, opt.eye_z, 0.0, &run, region);
                    if (sst)
                        halves.push_back(_shot("Run" + run.label + "_Half" + (k == 0 ? "A" : "B"), *sst, "walk",
                                               "long run, overlapping halves"));
                }
                // Both halves must have found a station. With just one, the whole-run frame is
                // kept, so that no part of the run goes without a front view.
                if (halves.size() == 2) {
                    append(std::move(halves));
                    continue;
                }
            }
            const char* tag = frontal ? "Front" : (ang < 0 ? "L34" : "R34");
            shots.push_back(_shot("Run" + run.label + "_" + tag, *st, "walk"));
        }
    }

    // Takes each pair once, the run earlier in walk order first, which also settles the order of
    // the labels in the corner's name. Only runs along different axes that lie near each other
    // qualify.
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            const Run& a = *runs[i];
            const Run& b = *runs[j];
            if (a.axis != b.axis && _rects_near(a.rect, b.rect, 40.0))
                append(_corner_shots(layout, a, b, opt.aspect, opt.eye_z));
        }

    for (const RunPtr& isl : layout.islands) append(_island_shots(layout, *isl, opt.aspect, opt.eye_z));

    if (full && !runs.empty()) {
        // The highest top wins, and equal tops go to the later label: of A and B, both reaching
        // 210, B is taken. The choice thus does not hang on the walk order. Islands are not
        // considered.
        const Run* tall = runs.front().get();
        for (const RunPtr& r : runs)
            if (r->z1 > tall->z1 || (r->z1 == tall->z1 && r->label > tall->label)) tall = r.get();
        const auto st = _try_station(layout, *tall, opt.aspect, FOV_DETAIL, opt.eye_z, 0.0, nullptr, region);
        if (st)
            shots.push_back(_shot(util::format("Detail_Run%s", tall->label), *st, "detail",
                                  "tight frame on the tallest run"));
    }

    if (opt.outside) {
        append(_aerial_shots(layout, opt.aspect));
        append(_overview_shots(layout));
    }
    // Repeats are removed before numbering, so the numbers run without gaps.
    auto kept = _dedupe(shots);
    return std::move(_number(kept));
}

// Each shot is compared only with those already kept, never with dropped ones. With a tolerance of
// 5, eyes at x 0, 4 and 8 leave 0 and 8, although 4 and 8 are near each other. Names and kinds
// play no part.
std::vector<Shot> _dedupe(const std::vector<Shot>& shots, double tol) {
    std::vector<Shot> kept;
    // A shot without a lens counts as 0, so the orthographic views can be compared with the others
    // without reading an empty optional.
    auto lens = [](const Shot& s) { return s.fov && *s.fov != 0.0 ? *s.fov : 0.0; };
    for (const Shot& s : shots) {
        bool dup = false;
        for (const Shot& k : kept) {
            if (vec3_near(s.eye, k.eye, tol) && vec3_near(s.target, k.target, tol) &&
                std::fabs(lens(s) - lens(k)) < 0.5) {
                dup = true;
                break;
            }
        }
        if (!dup) kept.push_back(s);
    }
    return kept;
}

// Changes the names in place and returns the same list. The number is put in front of whatever is
// there, so a second call would add a second one.
std::vector<Shot>& _number(std::vector<Shot>& shots) {
    for (std::size_t i = 0; i < shots.size(); ++i) shots[i].name = util::format("%02d_", i + 1) + shots[i].name;
    return shots;
}

// ---- lens presets and best aim -------------------------------------------------------

std::vector<Preset> presets_for(Bracket bracket) {
    // A bracket is a count taken from the start of the table, so larger brackets contain the
    // smaller ones and the order of CAMERA_PRESETS matters. The count must not exceed the table's
    // length, or the range would run past its end.
    const std::size_t count = bracket_row(bracket).presets;
    return std::vector<Preset>(CAMERA_PRESETS.begin(), CAMERA_PRESETS.begin() + static_cast<std::ptrdiff_t>(count));
}

// Picks the front that is best seen from a point, scoring each run and island by how squarely it
// faces the point and how near it is. Fronts seen from behind, at a very flat angle or through
// another cabinet are left out. When none is left it falls back to the room's centre, and without
// a room to a fixed offset from the point.
Aim best_aim(const Layout& layout, const Vec2& point) {
    const double px = point[0], py = point[1];
    const auto cands = candidates(layout);
    const Run* best = nullptr;
    Vec2 best_centre{};
    double best_score = 0.0;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        const Run& r = *cands[i];
        const double m = 0.5 * (r.span[0] + r.span[1]);
        const Vec2 fc = r.axis == 'x' ? Vec2{m, r.front} : Vec2{r.front, m};
        const double dx = px - fc[0], dy = py - fc[1];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 1.0) continue;
        const double facing = (dx * r.normal[0] + dy * r.normal[1]) / d;
        // Keeps fronts whose normal is within about 81 degrees of the direction to the point. The
        // distance check above guards the division.
        if (facing <= 0.15) continue;
        bool hidden = false;
        for (std::size_t j = 0; j < cands.size(); ++j) {
            if (j == i) continue;
            if (segment_hits_rect({px, py}, fc, cands[j]->rect, -2.0)) {
                hidden = true;
                break;
            }
        }
        if (hidden) continue;
        // Nearness can outweigh a square view: facing 1.0 at 300 cm scores 0.5, while facing 0.8
        // at 100 cm scores 0.6.
        const double score = facing / (1.0 + d / 300.0);
        // The strict comparison leaves a tie with the earlier candidate, so a run wins over an
        // island of equal score.
        if (score > best_score) {
            best = &r;
            best_centre = fc;
            best_score = score;
        }
    }
    if (best) return {best_centre, best->z0, best->z1, best->label};
    if (!layout.room) return {{px, py + 100.0}, 0.0, 200.0, "scene"};
    const Box& room = *layout.room;
    // The room's centre is aimed at with the height range of all the cabinets, or from the floor
    // to 200 cm above it when there are none.
    double z0 = layout.floor, z1 = 0.0;
    if (!cands.empty()) {
        z0 = cands.front()->z0;
        z1 = cands.front()->z1;
        for (const Run* r : cands) {
            z0 = pmin(z0, r->z0);
            z1 = pmax(z1, r->z1);
        }
    } else {
        z1 = z0 + 200.0;
    }
    return {{0.5 * (room[0] + room[2]), 0.5 * (room[1] + room[3])}, z0, z1, "centre"};
}

// ---- point shots ------------------------------------------------------------------

std::vector<Shot> point_shots(const Layout& layout, const std::vector<Vec3>& points, const PointShotOptions& opt) {
    std::vector<Shot> shots;
    const std::vector<Preset> presets = opt.presets.empty() ? presets_for() : opt.presets;
    const std::vector<Vec3>& aims = opt.aims;
    const double floor = layout.floor;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vec3& pt = points[k];
        const std::size_t n = k + 1;
        Aim subject;
        // A single aim serves all points; otherwise aims pair with points by position. With two
        // aims and three points, the first two points use theirs and the third falls back to
        // best_aim.
        if (aims.size() == 1 || aims.size() >= n) {
            const Vec3& a = aims.size() == 1 ? aims.front() : aims[n - 1];
            // A picked aim has no extent, so both ends of its band are the same height and the
            // middle taken below is that height.
            subject = {{a[0], a[1]}, a[2], a[2], "picked"};
        } else {
            subject = best_aim(layout, xy(pt));
        }
        for (const Preset& row : presets) {
            // A point well above the floor is taken as the camera's own height; one near the floor
            // only marks the place, and the preset supplies the height.
            const double ez = opt.use_point_z && pt[2] - floor >= POINT_Z_MEANS_HEIGHT ? pt[2] : row.eye_z;
            const double d = std::sqrt((subject.target[0] - pt[0]) * (subject.target[0] - pt[0]) +
                                       (subject.target[1] - pt[1]) * (subject.target[1] - pt[1]));
            // Measured in plan only: an aim straight above or below the point gives no direction
            // to look in, so no shot is made. The point still uses up its number.
            if (d < 1.0) continue;
            const double aim_z = aimed_z(row.aim_mode, ez, 0.5 * (subject.z0 + subject.z1), d);
            const double fov = fov_from_focal(row.focal_mm);
            const Vec3 eye{pt[0], pt[1], ez};
            const Vec3 tgt{subject.target[0], subject.target[1], aim_z};
            const double tv = std::tan(radians(vertical_fov(fov, opt.aspect)) / 2.0);
            // d * tv is how far the frame reaches above and below the aim at the subject's
            // distance, 150 cm for d 300 and tv 0.5. It must cover the longer side of the band;
            // the lens comes from the preset and is not widened to help.
            const bool covered = d * tv >= pmax(aim_z - subject.z0, subject.z1 - aim_z) - 1e-06;
            const Station st = placed(eye, tgt, fov, d, "point", true, covered, 0.0);
            const std::string name = "P" + std::to_string(n) + "_" + std::string(row.name);
            const std::string note = util::format("%s | %.0fmm @ %.0fcm, %s | subject: %s", row.description,
                                                  row.focal_mm, ez, std::string(word(row.aim_mode)), subject.subject);
            shots.push_back(_shot(name, st, "point", note));
        }
    }
    return shots;
}

// ---- what a view sees --------------------------------------------------------------

std::vector<VisiblePoint> _visible_points(const Layout& layout, const Vec2& eye_xy, const Vec2& view_dir,
                                          double fov_deg, int samples) {
    std::vector<VisiblePoint> out;
    const auto cands = candidates(layout);
    // The test is made in plan with half the horizontal angle; heights play no part in what counts
    // as seen.
    const double half = radians(pmax(fov_deg, 1e-06)) / 2.0;
    const Vec2 v = _unit(view_dir[0], view_dir[1]);
    for (std::size_t idx = 0; idx < cands.size(); ++idx) {
        const Run& r = *cands[idx];
        const double lo = r.span[0], hi = r.span[1];
        for (int k = 0; k < samples; ++k) {
            // Samples sit in the middle of equal slices, at 0.125, 0.375, 0.625 and 0.875 for four
            // of them. The ends, where a neighbouring run may touch, are thus not sampled.
            const double t = (k + 0.5) / samples;
            const double a = lo + t * (hi - lo);
            const Vec2 p = r.axis == 'x' ? Vec2{a, r.front} : Vec2{r.front, a};
            const double dx = p[0] - eye_xy[0], dy = p[1] - eye_xy[1];
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 1.0) continue;
            if ((dx * r.normal[0] + dy * r.normal[1]) / d > -0.05) continue;
            // Rounding can push the cosine just past 1, where acos gives NaN. NaN is not greater
            // than `half`, so without the limits such a point would skip the angle test.
            const double q = pmax(-1.0, pmin(1.0, (dx * v[0] + dy * v[1]) / d));
            if (std::acos(q) > half) continue;
            bool hidden = false;
            for (std::size_t j = 0; j < cands.size(); ++j) {
                if (j == idx) continue;
                if (segment_hits_rect(eye_xy, p, cands[j]->rect, -2.0)) {
                    hidden = true;
                    break;
                }
            }
            if (hidden) continue;
            out.push_back({static_cast<int>(idx), p, d});
        }
    }
    return out;
}

// Counts the seen samples of each run and turns them into a share and a length. With 24 samples, 6
// seen on a 240 cm run give 0.25 and 60 cm. The seen parts need not be connected, and a run with
// none gets no row.
std::vector<Span> visible_spans(const Layout& layout, const Vec2& eye_xy, const Vec2& view_dir, double fov_deg,
                                int samples) {
    const auto cands = candidates(layout);
    std::map<int, std::pair<int, double>> agg;  // run index -> (count, nearest)
    for (const VisiblePoint& vp : _visible_points(layout, eye_xy, view_dir, fov_deg, samples)) {
        auto it = agg.find(vp.run_index);
        if (it == agg.end()) {
            agg.emplace(vp.run_index, std::make_pair(1, vp.distance));
        } else {
            it->second.first += 1;
            if (vp.distance < it->second.second) it->second.second = vp.distance;
        }
    }
    std::vector<Span> rows;
    for (const auto& [idx, cn] : agg) {
        const Run& r = *cands[static_cast<std::size_t>(idx)];
        const double frac = static_cast<double>(cn.first) / static_cast<double>(samples);
        rows.push_back({r.label, frac, frac * r.length, cn.second});
    }
    // The map hands the rows over in layout order and the stable sort keeps that order for equal
    // shares, so the result is the same each time.
    std::stable_sort(rows.begin(), rows.end(), [](const Span& a, const Span& b) { return a.fraction > b.fraction; });
    return rows;
}

// ---- preview point ----------------------------------------------------------------

Preview preview_point(const Layout& layout, const Vec3& point, const std::optional<Vec3>& aim,
                      const std::vector<Preset>& presets_in, double aspect) {
    const std::vector<Preset> presets = presets_in.empty() ? presets_for() : presets_in;
    const double floor = layout.floor;
    const double px = point[0], py = point[1];
    Preview rec;

    const auto cands = candidates(layout);
    bool inside = false, close = false;
    // Being inside a cabinet is tested first and suppresses the clearance check, so at most one of
    // the two warnings is given.
    for (const Run* r : cands) inside = inside || point_in_rect({px, py}, r->rect);
    if (!inside)
        for (const Run* r : cands) close = close || point_in_rect({px, py}, r->rect, CLEAR_RADIUS);
    if (inside)
        rec.warnings.push_back("the point is inside cabinetry \u2014 the camera would be in a carcass");
    else if (close)
        rec.warnings.push_back(util::format("the point is right against a cabinet \u2014 under %d cm of clearance",
                                            static_cast<int>(CLEAR_RADIUS)));

    Vec2 tgt;
    double z0, z1;
    if (!aim) {
        const Aim a = best_aim(layout, {px, py});
        tgt = a.target;
        z0 = a.z0;
        z1 = a.z1;
        rec.subject = a.subject;
    } else {
        tgt = {(*aim)[0], (*aim)[1]};
        // As in point_shots, a given aim is a single height, so "full height" below only means
        // that this height is in the frame.
        z0 = z1 = (*aim)[2];
        rec.subject = "your Look At point";
    }
    const double dist = std::hypot(tgt[0] - px, tgt[1] - py);
    // Returns before the direction is worked out, as there is none. The caller gets no rows, and
    // the heading is a plain +y placeholder.
    if (dist < 1.0) {
        rec.warnings.push_back("the aim point is on top of the camera \u2014 nothing to look at");
        rec.distance = 0.0;
        rec.heading = {0.0, 1.0};
        return rec;
    }
    if (dist < D_MIN)
        rec.warnings.push_back(util::format("only %d cm to the subject \u2014 very tight for a room shot", dist));
    const Vec2 view = _unit(tgt[0] - px, tgt[1] - py);
    for (const Preset& row : presets) {
        const double ez = point[2] - floor >= POINT_Z_MEANS_HEIGHT ? point[2] : row.eye_z;
        const double fov = fov_from_focal(row.focal_mm);
        const double aim_z = aimed_z(row.aim_mode, ez, (z0 + z1) / 2, dist);
        const double tv = std::tan(radians(vertical_fov(fov, aspect)) / 2.0);
        // The heights the frame reaches at the subject's distance; what is lost at either end is
        // measured against these.
        const double top = aim_z + dist * tv, bot = aim_z - dist * tv;
        std::string hnote;
        // A loss of up to 1 cm still counts as full height. Otherwise at least one of the cuts
        // below applies, so the note is never a bare unit: a top of 210 with the frame ending at
        // 180 reads "top -30 cm".
        if (top >= z1 - 1.0 && bot <= z0 + 1.0) {
            hnote = "full height";
        } else {
            std::vector<std::string> cuts;
            if (top < z1 - 1.0) cuts.push_back(util::format("top -%d", z1 - top));
            if (bot > z0 + 1.0) cuts.push_back(util::format("bottom -%d", bot - z0));
            hnote = util::join(cuts, " ") + " cm";
        }
        // The direction is the same for each preset, so the rows differ in what they see only
        // through the lens angle.
        rec.rows.push_back({std::string(row.name), row.focal_mm, fov, visible_spans(layout, {px, py}, view, fov), hnote});
    }
    bool any = false;
    for (const auto& r : rec.rows) any = any || !r.sees.empty();
    // Warns only when none of the lenses sees a front; one that is wide enough to catch a cabinet
    // is enough to stay silent.
    if (!rec.rows.empty() && !any)
        rec.warnings.push_back(
            "no cabinet fronts in view from here \u2014 the camera faces away from the kitchen, or a run is in the way");
    rec.distance = dist;
    rec.heading = view;
    return rec;
}

}  // namespace morvel::camera
