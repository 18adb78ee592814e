/*
 * Plans an island under a stone: where the carcass stands, which long edge seats people, which
 * ends get waterfalls and which faces get covers. The planning works in one local frame, x along
 * the stone and y across it; island_frame lays it with x on the longer side, and the box and
 * contacts given to plan must be in that same frame. plan returns a layout, or a skipped plan with
 * its reasons. The conversions between carcass and island read that layout and throw for a skipped
 * plan. The built-in defaults are made once, on first use.
 */
#include "morvel/pure/plans/island.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/plans/plan_settings.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::island {

using Json = util::OrderedJson;

const Json& DEFAULTS() {
    // The shop standard's island section, and the lowest carcass an island
    // is built with, which no standard sets.
    static const Json defaults = [] {
        Json d = standards::MORVEL_DEFAULT().at("island");
        d["min_carcass_h"] = 30.0;
        return d;
    }();
    return defaults;
}

Json cfg_value(const Json& cfg, std::string_view key) {
    return plan_settings::value(cfg, key, DEFAULTS(), "island settings");
}

namespace {

// The truth of a stored value: null, false, 0, "", [] and {} are false.
bool truthy(const Json& v) { return standards::truthy(v); }

// A setting as a number, by the planners' one rule.
double number_of(const Json& v, std::string_view key) { return plan_settings::number(v, key, "island setting"); }

double setting(const Json& cfg, std::string_view key) { return number_of(cfg_value(cfg, key), key); }

// The section's values over s: every field is read.
void fill(Settings& s, const Json& cfg) {
    if (const Json h = cfg_value(cfg, "height"); truthy(h)) s.height = number_of(h, "height");
    s.carcass_depth = setting(cfg, "carcass_depth");
    s.work_overhang = setting(cfg, "work_overhang");
    s.seat_min = setting(cfg, "seat_min");
    s.seat_warn = setting(cfg, "seat_warn");
    s.seat_max = setting(cfg, "seat_max");
    s.min_carcass_h = setting(cfg, "min_carcass_h");
    // Lower-cased because plan compares with "run" exactly. A value that is no string is kept as
    // its JSON text, which then counts as not "run".
    if (const Json side = cfg_value(cfg, "seat_side"); truthy(side))
        s.seat_side = util::lower(side.is_string() ? side.get<std::string>() : side.dump());
    s.waterfall = truthy(cfg_value(cfg, "waterfall"));
}

}  // namespace

Settings::Settings() {
    // The Unread tag picks another constructor; Settings{} here would enter this one again while
    // its static is still being set up.
    static const Settings built_in = plan_settings::filled(Settings{Unread{}}, DEFAULTS(), fill);
    *this = built_in;
}

Settings read_settings(const Json& cfg) { return plan_settings::filled(Settings{}, cfg, fill); }

namespace {

// The reason an island cannot be planned from these values: a length out of
// range (not finite, or beyond util::MAX_LENGTH_CM), which would overflow the
// plan's sums and its stool count. None when every value is in range.
std::optional<std::string> out_of_range(double W, double D, const std::optional<Box>& box,
                                        const PlanOptions& o, const Settings& s) {
    auto shown = [](double v) { return util::repr(v); };
    std::vector<std::pair<std::string, double>> values = {
        {"stone length", W}, {"stone depth", D}, {"counter thickness", o.counter_t}, {"run height", o.ui_height}};
    if (o.island_height) values.emplace_back("island height", *o.island_height);
    if (o.toekick) values.emplace_back("toe-kick height", *o.toekick);
    if (box)
        for (double v : *box) values.emplace_back("carcass box corner", v);
    if (o.centroid_local)
        for (double v : *o.centroid_local) values.emplace_back("layout centre", v);
    if (s.height) values.emplace_back("island setting height", *s.height);
    const std::pair<const char*, double> settings[] = {
        {"carcass_depth", s.carcass_depth}, {"work_overhang", s.work_overhang}, {"seat_min", s.seat_min},
        {"seat_warn", s.seat_warn},         {"seat_max", s.seat_max},           {"min_carcass_h", s.min_carcass_h}};
    for (const auto& [key, v] : settings) values.emplace_back(std::string("island setting ") + key, v);
    for (const auto& [what, v] : values)
        if (!util::length_in_range(v))
            return util::format("%s %s cm is out of range (%s) — island skipped", what, shown(v),
                                util::LENGTH_RANGE_TEXT);
    return std::nullopt;
}

}  // namespace

// When D is the longer side, the frame makes a quarter turn. With W = 60 and D = 200 the origin
// moves to the old (60, 0), x runs along the old ddir and y back along the old wdir, giving W =
// 200 and D = 60. Negating wdir keeps the normal used by to_world; swapping the axes alone would
// flip it. The 1e-9 margin leaves a square stone unturned despite rounding.
IslandFrame island_frame(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                         double D) {
    const Vec3 wv = wdir.value_or(Vec3{1.0, 0.0, 0.0});
    const Vec3 dv = ddir.value_or(Vec3{0.0, 1.0, 0.0});
    if (D > W + 1e-9) {
        const Vec3 npos = {pos[0] + W * wv[0], pos[1] + W * wv[1], pos[2] + W * wv[2]};
        return {npos, dv, Vec3{-wv[0], -wv[1], -wv[2]}, D, W};
    }
    return {pos, wv, dv, W, D};
}

// Projects the offset from pos on both directions, so it undoes to_world when these are
// perpendicular unit vectors. The part along the normal is dropped.
Vec2 to_local(const Vec3& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir) {
    const double rx = p[0] - pos[0];
    const double ry = p[1] - pos[1];
    const double rz = p[2] - pos[2];
    return {rx * wdir[0] + ry * wdir[1] + rz * wdir[2], rx * ddir[0] + ry * ddir[1] + rz * ddir[2]};
}

Vec2 to_local(const Vec2& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir) {
    return to_local(Vec3{p[0], p[1], pos[2]}, pos, wdir, ddir);
}

// z runs along wdir x ddir: +X and +Y give an upward z, and swapping the two directions would turn
// it downward.
Vec3 to_world(double x, double y, double z, const Vec3& pos, const Vec3& wdir, const Vec3& ddir) {
    const Vec3 n = {wdir[1] * ddir[2] - wdir[2] * ddir[1], wdir[2] * ddir[0] - wdir[0] * ddir[2],
                    wdir[0] * ddir[1] - wdir[1] * ddir[0]};
    Vec3 r{};
    for (int i = 0; i < 3; ++i) r[i] = pos[i] + x * wdir[i] + y * ddir[i] + z * n[i];
    return r;
}

// ---------------------------------------------------------------------------

namespace {

// Every closed box that four of the lines form inside the stone (by at most
// inside_tol), in the order find_box tries them, each with its unclamped area.
std::vector<std::pair<CarcassBox, double>> closed_candidates(const std::vector<Segment>& segments, double W, double D,
                                                             double tol, double inside_tol) {
    // at is the line's coordinate across its run, lo and hi its span along it, and i its index in
    // segments, which ends up in the box's used list.
    struct Line {
        int i;
        double lo, hi, at;
    };
    std::vector<Line> hs, vs;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const Segment& s = segments[n];
        if (s.size() != 4) continue;
        const double x0 = s[0], y0 = s[1], x1 = s[2], y1 = s[3];
        const int i = static_cast<int>(n);
        if (std::fabs(y1 - y0) <= tol && std::fabs(x1 - x0) > tol)
            hs.push_back({i, std::min(x0, x1), std::max(x0, x1), (y0 + y1) * 0.5});
        else if (std::fabs(x1 - x0) <= tol && std::fabs(y1 - y0) > tol)
            vs.push_back({i, std::min(y0, y1), std::max(y0, y1), (x0 + x1) * 0.5});
    }
    std::vector<std::pair<CarcassBox, double>> out;
    for (const Line& a : hs) {
        for (const Line& b : hs) {
            if (b.i == a.i || b.at <= a.at + tol) continue;
            if (std::fabs(a.lo - b.lo) > tol || std::fabs(a.hi - b.hi) > tol) continue;
            int left = -1, right = -1;
            for (const Line& v : vs) {
                if (!(std::fabs(v.lo - a.at) <= tol && std::fabs(v.hi - b.at) <= tol)) continue;
                if (std::fabs(v.at - a.lo) <= tol && left < 0)
                    left = v.i;
                else if (std::fabs(v.at - a.hi) <= tol && right < 0)
                    right = v.i;
            }
            if (left < 0 || right < 0) continue;
            const double x0 = a.lo, y0 = a.at, x1 = a.hi, y1 = b.at;
            // The drawn box may stick out by inside_tol and is then cut to the stone, while its
            // area stays that of the drawn lines. Lines at y = 0 and y = 60 over x 0 to 200,
            // closed by uprights at x = 0 and x = 200, give {0, 0, 200, 60} and 12000.
            if (x0 < -inside_tol || y0 < -inside_tol || x1 > W + inside_tol || y1 > D + inside_tol) continue;
            out.emplace_back(CarcassBox{{std::max(x0, 0.0), std::max(y0, 0.0), std::min(x1, W), std::min(y1, D)},
                                        {a.i, b.i, left, right}},
                             (x1 - x0) * (y1 - y0));
        }
    }
    return out;
}

}  // namespace

// Returns the candidate of largest area, so an outer outline wins over compartments inside it. A
// tie goes to the earlier one, because the area has to be strictly larger to replace the best.
std::optional<CarcassBox> find_box(const std::vector<Segment>& segments, double W, double D, double tol,
                                   double inside_tol) {
    std::optional<CarcassBox> best;
    double best_area = 0.0;
    for (const auto& [box, area] : closed_candidates(segments, W, D, tol, inside_tol))
        if (!best || area > best_area) best_area = area, best = box;
    return best;
}

// Lists further boxes beside the built one, largest first. built must come from the same segments,
// since used holds indices into that list. A box is dropped when its centre lies inside a kept one
// or the reverse, which removes compartments and outlines drawn twice. Boxes that merely overlap
// at their ends, such as x 0 to 100 and x 90 to 200 with centres 50 and 145, both stay.
std::vector<CarcassBox> other_boxes(const std::vector<Segment>& segments, double W, double D, const CarcassBox& built,
                                    double tol, double inside_tol) {
    auto candidates = closed_candidates(segments, W, D, tol, inside_tol);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<CarcassBox> out;
    auto centre_in = [](const CarcassBox& a, const CarcassBox& b) {
        const double cx = 0.5 * (a.box[0] + a.box[2]), cy = 0.5 * (a.box[1] + a.box[3]);
        return cx > b.box[0] && cx < b.box[2] && cy > b.box[1] && cy < b.box[3];
    };
    for (const auto& candidate : candidates) {
        const CarcassBox& box = candidate.first;  // named, not bound: a lambda below reads it
        if (box.used == built.used || centre_in(box, built) || centre_in(built, box)) continue;
        if (std::any_of(out.begin(), out.end(), [&](const CarcassBox& k) { return centre_in(box, k) || centre_in(k, box); }))
            continue;
        out.push_back(box);
    }
    return out;
}

// Looks for an upright line dividing the box. Its midpoint must lie more than tol in from both
// ends, so a side drawn twice does not count. The line's full length is measured, unclipped: a box
// 60 deep with min_frac 0.5 needs 30 cm.
bool box_has_partitions(const std::vector<Segment>& segments, const std::optional<Box>& box,
                        const std::vector<int>& used, double tol, double min_frac) {
    if (!box) return false;
    const auto [x0, y0, x1, y1] = *box;
    const double depth = y1 - y0;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        if (std::find(used.begin(), used.end(), static_cast<int>(n)) != used.end()) continue;
        const Segment& s = segments[n];
        if (s.size() != 4) continue;
        const double sx0 = s[0], sy0 = s[1], sx1 = s[2], sy1 = s[3];
        if (std::fabs(sx1 - sx0) > tol) continue;
        const double mx = (sx0 + sx1) * 0.5, my = (sy0 + sy1) * 0.5;
        if (!(x0 + tol < mx && mx < x1 - tol)) continue;
        if (!(y0 - tol < my && my < y1 + tol)) continue;
        if (std::fabs(sy1 - sy0) >= min_frac * depth) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

namespace detail {

bool _near(const Vec2& a, const Vec2& b, double tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// A name other than front, back or left gives the right edge. The ends are in world x and y, to be
// compared with the walls.
util::Segment _edge_line(const IslandFrame& f, std::string_view edge) {
    Vec2 p, q;
    if (edge == "front")
        p = {0.0, 0.0}, q = {f.W, 0.0};
    else if (edge == "back")
        p = {0.0, f.D}, q = {f.W, f.D};
    else if (edge == "left")
        p = {0.0, 0.0}, q = {0.0, f.D};
    else
        p = {f.W, 0.0}, q = {f.W, f.D};
    const Vec3 a = to_world(p[0], p[1], 0.0, f.pos, f.wdir, f.ddir);
    const Vec3 b = to_world(q[0], q[1], 0.0, f.pos, f.wdir, f.ddir);
    return {Vec2{a[0], a[1]}, Vec2{b[0], b[1]}};
}

// Both ends must lie within tol of the wall's line, which rules out an edge that merely crosses
// it. The edge is then projected on the wall and must share at least CONTACT_FRAC of its own
// length with it. Walls are judged one by one, so two that cover part of the edge each do not add
// up.
bool _edge_on_wall(const Vec2& a, const Vec2& b, const std::vector<util::Segment>& walls, double tol) {
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double el = std::sqrt(ex * ex + ey * ey);
    // An edge of no length would need no overlap at all and could pass as touching.
    if (el < 0.000001) return false;
    for (const util::Segment& w : walls) {
        const Vec2& wa = w[0];
        const Vec2& wb = w[1];
        const double vx = wb[0] - wa[0], vy = wb[1] - wa[1];
        const double L = std::sqrt(vx * vx + vy * vy);
        if (L < 0.000001) continue;
        const double ux = vx / L, uy = vy / L;
        const double da = std::fabs((a[0] - wa[0]) * (-uy) + (a[1] - wa[1]) * ux);
        const double db = std::fabs((b[0] - wa[0]) * (-uy) + (b[1] - wa[1]) * ux);
        if (da > tol || db > tol) continue;
        const double ta = (a[0] - wa[0]) * ux + (a[1] - wa[1]) * uy;
        const double tb = (b[0] - wa[0]) * ux + (b[1] - wa[1]) * uy;
        const double lo = std::min(ta, tb), hi = std::max(ta, tb);
        const double overlap = std::min(hi, L) - std::max(lo, 0.0);
        if (overlap >= CONTACT_FRAC * el) return true;
    }
    return false;
}

}  // namespace detail

// An unknown name yields a static empty value, which outlives the call, so the returned reference
// stays valid and the edge reads as unoccupied.
const std::optional<std::string>& EdgeContacts::at(std::string_view edge) const {
    static const std::optional<std::string> none;
    if (edge == "front") return front;
    if (edge == "back") return back;
    if (edge == "left") return left;
    if (edge == "right") return right;
    return none;
}

namespace {

// Does the neighbour with this extent in the island frame stand against edge?
bool touches(std::string_view edge, double nx0, double ny0, double nx1, double ny1, double W, double D, double tol) {
    if (edge == "left" || edge == "right") {
        const double ov = std::min(ny1, D) - std::max(ny0, 0.0);
        if (ov < CONTACT_FRAC * D) return false;
        // The neighbour has to end at the edge and also reach outward beyond tol: x from -60 to 0
        // touches the left edge, a strip lying within tol of it does not.
        if (edge == "left") return std::fabs(nx1) <= tol && nx0 < -tol;
        return std::fabs(nx0 - W) <= tol && nx1 > W + tol;
    }
    const double ov = std::min(nx1, W) - std::max(nx0, 0.0);
    if (ov < CONTACT_FRAC * W) return false;
    if (edge == "front") return std::fabs(ny1) <= tol && ny0 < -tol;
    return std::fabs(ny0 - D) <= tol && ny1 > D + tol;
}

}  // namespace

// Walls are tested first, so an edge with both a wall and a cabinet is recorded as wall. A turned
// neighbour counts by its bounding rectangle in the island frame.
EdgeContacts edge_contacts(const IslandFrame& f, const std::vector<Neighbor>& neighbors,
                           const std::vector<util::Segment>& walls, double tol) {
    EdgeContacts out;
    // Paired with EDGES by index: a change of order in one needs the same change in the other.
    std::optional<std::string>* slots[4] = {&out.front, &out.back, &out.left, &out.right};
    for (std::size_t e = 0; e < EDGES.size(); ++e) {
        const std::string_view edge = EDGES[e];
        const auto [a, b] = detail::_edge_line(f, edge);
        if (detail::_edge_on_wall(a, b, walls, tol)) {
            *slots[e] = "wall";
            continue;
        }
        for (std::size_t k = 0; k < neighbors.size(); ++k) {
            const Neighbor& n = neighbors[k];
            if (!n.corners) continue;
            if (n.corners->empty())
                throw std::invalid_argument("island contacts: neighbour " + std::to_string(k) + " has no corners");
            double nx0 = 0, ny0 = 0, nx1 = 0, ny1 = 0;
            bool first = true;
            for (const auto& c : *n.corners) {
                Vec2 l;
                if (c.size() >= 3)
                    l = to_local(Vec3{c[0], c[1], c[2]}, f.pos, f.wdir, f.ddir);
                else if (c.size() == 2)
                    l = to_local(Vec2{c[0], c[1]}, f.pos, f.wdir, f.ddir);
                else
                    throw std::invalid_argument("island contacts: neighbour " + std::to_string(k) +
                                                " has a corner of fewer than two coordinates");
                if (first) {
                    nx0 = nx1 = l[0];
                    ny0 = ny1 = l[1];
                    first = false;
                } else {
                    nx0 = std::min(nx0, l[0]);
                    nx1 = std::max(nx1, l[0]);
                    ny0 = std::min(ny0, l[1]);
                    ny1 = std::max(ny1, l[1]);
                }
            }
            if (touches(edge, nx0, ny0, nx1, ny1, f.W, f.D, tol)) {
                *slots[e] = "cabinet";
                break;
            }
        }
    }
    return out;
}

// Picks the long edge nearer the layout centre: for D = 100 a centre at y = -150 gives front, and
// y = 50 gives back because the test is strict. Without a centre it is front.
std::string run_edge(double D, const std::optional<Vec2>& centroid_local) {
    if (!centroid_local) return "front";
    return (*centroid_local)[1] < D * 0.5 ? "front" : "back";
}

std::string _other(std::string_view edge) { return edge == "front" ? "back" : "front"; }

// ---------------------------------------------------------------------------

const IslandLayout& IslandPlan::built() const& {
    if (!layout) throw std::invalid_argument("island plan was skipped: it has no carcass");
    return *layout;
}

// Returns a copy, so the layout outlives a temporary plan. self is an lvalue, which sends the call
// to the const& overload and not back here.
IslandLayout IslandPlan::built() && {
    const IslandPlan& self = *this;
    return self.built();
}

// The steps lean on one another, so their order matters: waterfalls narrow the room for the
// carcass, and the seat edge decides both where a carcass without a drawn box stands and which
// face is the working one. Adjustments are reported as warnings; a skipped plan carries its reason
// in the same list.
IslandPlan plan(double W, double D, const std::optional<Box>& box, const EdgeContacts& contacts,
                const PlanOptions& o) {
    const Settings& s = o.settings;
    if (auto why = out_of_range(W, D, box, o, s)) return IslandPlan::skipped({*why});
    std::vector<std::string> warnings;
    const double counter_t = o.counter_t;

    // Settings.
    const std::string& seat_side = s.seat_side;
    const double work_ov = s.work_overhang;
    const double seat_min = s.seat_min;
    const double seat_warn = s.seat_warn;
    const double seat_max = s.seat_max;
    const bool waterfall_on = s.waterfall;

    auto is_free = [&](std::string_view edge) {
        const auto& v = contacts.at(edge);
        return !v || v->empty();
    };

    // Heights.
    const double tk = o.toekick.value_or(0.0);
    // A positive height from the options wins, then a positive one from the settings, then the run
    // height plus the counter. A run of 86, a counter of 4 and a toe-kick of 10 give a 90 cm
    // island and a 76 cm carcass.
    double island_h;
    if (o.island_height && *o.island_height > 0) {
        island_h = *o.island_height;
    } else {
        const double std_h = s.height.value_or(0.0);
        island_h = std_h > 0 ? std_h : o.ui_height + counter_t;
    }
    double carcass_h = island_h - counter_t - tk;
    const double min_h = s.min_carcass_h;
    // The island is raised along with the carcass, so toe-kick, carcass and counter still add up.
    // With a least carcass of 30, a 40 cm island with a counter of 4 and a toe-kick of 10 leaves
    // 26; the carcass becomes 30 and the island 44.
    if (carcass_h < min_h) {
        warnings.push_back(util::format("island height %.0f cm leaves a %.0f cm carcass; raised to %.0f cm", island_h,
                                        carcass_h, min_h));
        carcass_h = min_h;
        island_h = carcass_h + counter_t + tk;
    }

    // Waterfall ends.
    const bool wf_left = waterfall_on && is_free("left");
    const bool wf_right = waterfall_on && is_free("right");
    // A waterfall takes the counter's thickness off the carcass's room at its end; an occupied end
    // has none and loses nothing.
    const double wf_l = wf_left ? counter_t : 0.0;
    const double wf_r = wf_right ? counter_t : 0.0;

    // Preferred seat edge.
    const std::string r_edge = run_edge(D, o.centroid_local);
    std::string pref_edge = seat_side == "run" ? r_edge : _other(r_edge);
    // An override names the working face, so the seats are preferred across from it. Values other
    // than front and back are ignored.
    const bool overridden = o.front_override && (*o.front_override == "front" || *o.front_override == "back");
    if (overridden) pref_edge = _other(*o.front_override);

    double x0, y0, x1, y1;
    std::optional<std::string> seat_edge;
    if (!box) {
        // A stone shallower than the least carcass would get a carcass
        // standing out past both long edges: nothing sensible to build.
        if (D < MIN_CARCASS) {
            warnings.push_back("stone shallower than 10 cm — island skipped");
            return IslandPlan::skipped(std::move(warnings));
        }
        double depth = std::min(D - work_ov, s.carcass_depth);
        if (depth < MIN_CARCASS) depth = MIN_CARCASS;
        if (is_free(pref_edge))
            seat_edge = pref_edge;
        else if (is_free(_other(pref_edge)))
            seat_edge = _other(pref_edge);
        if (seat_edge) {
            // The seats lose a work overhang's worth of room if the opposite edge is free; against
            // a wall or cabinet the carcass stands flush. D = 100, depth 60 and an overhang of 3
            // leave 37 or 40.
            const double room_left = is_free(_other(*seat_edge)) ? D - depth - work_ov : D - depth;
            if (room_left < seat_min) {
                warnings.push_back(util::format(
                    "stone only %.0f cm deep: %.0f cm left past a %.0f cm carcass is no seating — carcass centred", D,
                    room_left, depth));
                // Has to happen before y0 is chosen, since the placement below depends on whether
                // there are seats.
                seat_edge.reset();
            }
        }
        if (!seat_edge) {
            if (!is_free("front"))
                y0 = 0.0;
            else if (!is_free("back"))
                y0 = D - depth;
            else
                y0 = 0.5 * (D - depth);
        } else if (*seat_edge == "back") {
            y0 = is_free("front") ? work_ov : 0.0;
        } else {
            y0 = is_free("back") ? D - depth - work_ov : D - depth;
        }
        x0 = wf_l;
        x1 = W - wf_r;
        y1 = y0 + depth;
    } else {
        // A drawn box keeps its place across the stone; just its ends give way to the waterfalls.
        // With a counter of 4, a box from x = 0 starts at 4 instead and the warning says 4.0 cm.
        // The 0.000001 margin stops rounding from raising one.
        x0 = (*box)[0];
        y0 = (*box)[1];
        x1 = (*box)[2];
        y1 = (*box)[3];
        if (x0 < wf_l - 0.000001) {
            warnings.push_back(util::format("carcass box moved off the left waterfall (%.1f cm)", wf_l - x0));
            x0 = wf_l;
        }
        if (x1 > W - wf_r + 0.000001) {
            warnings.push_back(util::format("carcass box moved off the right waterfall (%.1f cm)", x1 - (W - wf_r)));
            x1 = W - wf_r;
        }
        const double gap_front = y0, gap_back = D - y1;
        std::vector<std::string> seatable;
        // An edge can seat people if it is free and has at least seat_min of overhang. When the
        // preferred edge does not qualify, the other one is taken if it does.
        if (is_free("front") && gap_front >= seat_min) seatable.push_back("front");
        if (is_free("back") && gap_back >= seat_min) seatable.push_back("back");
        if (!seatable.empty())
            seat_edge = std::find(seatable.begin(), seatable.end(), pref_edge) != seatable.end() ? pref_edge
                                                                                               : seatable.front();
    }

    // Width check.
    if (x1 - x0 < MIN_CARCASS) {
        warnings.push_back("carcass narrower than 10 cm — island skipped");
        return IslandPlan::skipped(std::move(warnings));
    }

    // Working face.
    std::string front_edge = seat_edge ? _other(*seat_edge) : r_edge;
    // The override has the last word on the working face. If the edge across from it was occupied,
    // the seats may have fallen back to the override's own edge, and they are dropped so as not to
    // share the working side.
    if (overridden) {
        front_edge = *o.front_override;
        if (seat_edge == front_edge) seat_edge.reset();
    }

    const Overhang overhang{std::max(y0, 0.0), std::max(D - y1, 0.0)};

    // Seating.
    int stools = 0;
    if (seat_edge) {
        const double ov = *seat_edge == "front" ? overhang.front : overhang.back;
        if (ov < seat_warn) warnings.push_back(util::format("seating overhang %.0f cm is tight (< %.0f cm)", ov, seat_warn));
        if (ov > seat_max)
            warnings.push_back(util::format("seating overhang %.0f cm needs support brackets (> %.0f cm)", ov, seat_max));
        // Whole stools along the carcass, the remainder dropped: at a pitch of 60, a carcass of
        // 190 would seat 3.
        stools = static_cast<int>(util::floordiv(x1 - x0, STOOL_PITCH));
    }

    const bool hollow = !box || !o.has_codes;
    // A front cover needs a hollow carcass, a back cover does not. A waterfall end gets a cover
    // just when the carcass stops more than CONTACT_TOL short of it, because a flush waterfall
    // hides that end.
    const Cover cover{
        hollow && is_free(front_edge),
        is_free(_other(front_edge)),
        is_free("left") && (!wf_left || x0 - wf_l > CONTACT_TOL),
        is_free("right") && (!wf_right || (W - wf_r) - x1 > CONTACT_TOL),
    };

    // Filled by position, so this order must match the fields of IslandLayout. Many neighbours are
    // plain doubles, and a swapped pair would still compile.
    IslandLayout l{
        hollow,
        W,
        D,
        island_h,
        carcass_h,
        island_h - counter_t,
        island_h,
        counter_t,
        tk,
        r_edge,
        seat_edge,
        front_edge,
        overhang,
        stools,
        {x0, y0, x1, y1},
        x1 - x0,
        y1 - y0,
        Waterfall{wf_left, wf_right},
        cover,
        {0.5 * (x0 + x1), 0.5 * (y0 + y1)},
    };
    return IslandPlan{std::move(warnings), std::move(l)};
}

// ---------------------------------------------------------------------------

namespace {

bool front_case(const IslandLayout& l) { return l.front_edge == "front"; }

}  // namespace

// The carcass frame has y running inward from the working face. For a back face the origin is (x1,
// y1) with both directions reversed, a half turn that leaves the normal, and so the height,
// pointing the same way.
CarcassFrame carcass_frame(const IslandPlan& p, const Vec3& pos, const Vec3& wdir, const Vec3& ddir) {
    const IslandLayout& l = p.built();
    const auto [x0, y0, x1, y1] = l.carcass;
    if (front_case(l)) return {to_world(x0, y0, 0.0, pos, wdir, ddir), wdir, ddir};
    return {to_world(x1, y1, 0.0, pos, wdir, ddir), Vec3{-wdir[0], -wdir[1], -wdir[2]},
            Vec3{-ddir[0], -ddir[1], -ddir[2]}};
}

// Must stay the inverse of island_to_carcass and agree with carcass_frame. For a carcass of x 4 to
// 196 and y 3 to 63 facing back, (10, 5) becomes (186, 58), and the inverse returns (10, 5).
Vec2 carcass_to_island(const IslandPlan& p, double x, double y) {
    const IslandLayout& l = p.built();
    const auto [x0, y0, x1, y1] = l.carcass;
    if (front_case(l)) return {x0 + x, y0 + y};
    return {x1 - x, y1 - y};
}

Vec2 island_to_carcass(const IslandPlan& p, double x, double y) {
    const IslandLayout& l = p.built();
    const auto [x0, y0, x1, y1] = l.carcass;
    if (front_case(l)) return {x - x0, y - y0};
    return {x1 - x, y1 - y};
}

Box rect_to_carcass(const IslandPlan& p, double ax, double ay, double bx, double by) {
    return util::box_of_corners(island_to_carcass(p, ax, ay), island_to_carcass(p, bx, by));
}

bool point_in_stone(double x, double y, double W, double D, double tol) {
    return -tol < x && x < W + tol && -tol < y && y < D + tol;
}

bool point_in_box(double x, double y, const std::optional<Box>& box, double tol) {
    if (!box) return false;
    const auto [bx0, by0, bx1, by1] = *box;
    return bx0 - tol < x && x < bx1 + tol && by0 - tol < y && y < by1 + tol;
}

// ---------------------------------------------------------------------------

namespace {

std::string name_list(const std::vector<std::string_view>& names) {
    if (names.empty()) return "none";
    std::string s = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += util::repr(names[i]);
    }
    return s + "]";
}

}  // namespace

// A skipped plan prints its warnings as the reason; a built one appends them after WARN.
// frame_ok() must be true just for plans with a layout, since the layout is read here without a
// further check.
std::string describe(const IslandPlan& p, std::string_view name) {
    const std::string label(name);
    if (!p.frame_ok()) return label + ": SKIPPED — " + util::join(p.warnings, "; ");
    const IslandLayout& l = *p.layout;
    auto f1 = [](double x) { return util::fixed(x, 1); };
    std::vector<std::string_view> falls, covers;
    if (l.waterfall.left) falls.push_back("left");
    if (l.waterfall.right) falls.push_back("right");
    if (l.cover.front) covers.push_back("front");
    if (l.cover.back) covers.push_back("back");
    if (l.cover.left) covers.push_back("left");
    if (l.cover.right) covers.push_back("right");
    std::string s = label + ": " + (l.hollow ? "HOLLOW" : "cabinet") + " carcass x[" + f1(l.carcass[0]) + "," +
                    f1(l.carcass[2]) + "] y[" + f1(l.carcass[1]) + "," + f1(l.carcass[3]) + "] h=" + f1(l.carcass_h) +
                    " (island " + f1(l.island_h) + ", tk " + f1(l.toekick) + ") front=" + l.front_edge +
                    " seat=" + l.seat_edge.value_or("None") + " (run side=" + l.run_edge + ") overhang f/b=" +
                    f1(l.overhang.front) + "/" + f1(l.overhang.back) + " stools=" + std::to_string(l.stools) +
                    " waterfall=" + name_list(falls) + " covers=" + name_list(covers);
    if (!p.warnings.empty()) s += "  WARN: " + util::join(p.warnings, "; ");
    return s;
}

}  // namespace morvel::island
