/*
 * Plans countertop stone from cabinet records: straight slabs are sorted into groups sharing a
 * front line and height, joined into runs, and each run is measured as a slab with outline,
 * openings, end corners and cuts round taller cabinets. L and island slabs are worked out straight
 * from their own record. Straight slabs are handled in a plan frame with wd along the run and dd
 * into its depth, the front line at y = 0 and the overhang at negative y. The records carry the
 * shared state: group_straight or slab_mates must write s0 before bridge_runs, run_slab or
 * run_cutout reads it. A missing field throws through need.
 */
#include "morvel/pure/plans/countertop_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "util/format.h"
#include "util/numeric.h"
#include "util/plan_geometry.h"
#include "util/pyvalue.h"
#include "util/text.h"
#include "util/vec.h"

namespace morvel::countertop_plan {

namespace {

using util::dot;

std::string f0(double v) { return util::fixed(v, 0); }
std::string f1(double v) { return util::fixed(v, 1); }

// What of `poly` lies inside the convex ring `to` (either winding), clipped
// by each of its sides in turn (Sutherland-Hodgman).
std::vector<util::Vec2> clipped_to_convex(std::vector<util::Vec2> poly, const std::vector<util::Vec2>& to) {
    // The cross product below is positive to the left of the side p→q. A clockwise ring has its
    // inside on the right, so the sign is flipped for it and "inside" is positive for both
    // windings.
    const double turn = util::ring_area(to) < 0.0 ? -1.0 : 1.0;
    // Stops early once nothing is left. Only `to` has to be convex; `poly` may be concave, and its
    // pieces then stay joined by edges running along the clipping line.
    for (std::size_t e = 0; e < to.size() && !poly.empty(); ++e) {
        const util::Vec2 p = to[e], q = to[(e + 1) % to.size()];
        poly = util::clip_to_half_plane(poly, [&](const util::Vec2& x) {
            return turn * ((q[0] - p[0]) * (x[1] - p[1]) - (q[1] - p[1]) * (x[0] - p[0]));
        });
    }
    return poly;
}

}  // namespace

// Tests presence, not value: a stored 0.0 passes. The key goes into the exception text, so a
// caller can tell which field of the record was absent.
double need(const std::optional<double>& v, const char* key) {
    if (!v) throw std::invalid_argument(std::string("countertop record has no '") + key + "'");
    return *v;
}

// The reference points into the optional passed in, so it lasts only as long as that record's
// field does.
const Vec3& need(const std::optional<Vec3>& v, const char* key) {
    if (!v) throw std::invalid_argument(std::string("countertop record has no '") + key + "'");
    return *v;
}

// Requires wd × dd = (0, 0, 1), which forces both axes to be horizontal and fixes their
// handedness. With wd=(1,0,0), dd=(0,1,0) passes, while dd=(0,-1,0) gives a z of -1 and fails. The
// plan code relies on this when it uses just the x and y of both axes.
bool frame_is_upright(const Vec3& wd, const Vec3& dd) {
    constexpr double tol = 1e-6;
    // NaN would slip through the `>` tests below, since each comparison with it is false, so
    // non-finite components are turned away first.
    for (double v : wd)
        if (!std::isfinite(v)) return false;
    for (double v : dd)
        if (!std::isfinite(v)) return false;
    if (std::abs(dot(wd, wd) - 1.0) > tol || std::abs(dot(dd, dd) - 1.0) > tol) return false;
    if (std::abs(dot(wd, dd)) > tol) return false;
    Vec3 u = cross(wd, dd);
    return std::abs(u[0]) <= tol && std::abs(u[1]) <= tol && std::abs(u[2] - 1.0) <= tol;
}

std::string bad_frame_line(const char* kind, std::size_t index, const Vec3& wd, const Vec3& dd) {
    return util::format("  %s record %d skipped: wd=(%s, %s, %s) dd=(%s, %s, %s) is no upright frame "
                        "(unit, perpendicular, wd × dd up)",
                        kind, index, wd[0], wd[1], wd[2], dd[0], dd[1], dd[2]);
}

// top_z is the carcass top, which is the underside of the stone. s0 is not set here; the record
// has to pass through group_straight or slab_mates before it can be joined into a run.
CountertopSlabRecord straight_record(const Vec3& origin, const Vec3& wd, const Vec3& dd, double width, double depth,
                                     double height) {
    CountertopSlabRecord r;
    r.wd = wd;
    r.dd = dd;
    r.origin = origin;
    r.top_z = origin[2] + height;
    r.w = width;
    r.d = depth;
    return r;
}

// ---------------------------------------------------------------- grouping

GroupKey group_key(const CountertopSlabRecord& r) {
    const Vec3& wd = need(r.wd, "wd");
    const Vec3& dd = need(r.dd, "dd");
    const Vec3& o = need(r.origin, "origin");
    const double top = need(r.top_z, "top_z");
    auto r2 = [](double v) { return util::round_half_even(v, 2); };
    // The order of the entries matters: the first five give direction and front line, the sixth
    // the height, and bridge_runs_clear compares just the first five to find other heights on the
    // same line. Rounding lets small differences through: fronts at 59.6 and 60.4 both become 60.
    // A tie goes to the even number, so 60.5 gives 60 and 61.5 gives 62.
    return {r2(wd[0]), r2(wd[1]), r2(dd[0]), r2(dd[1]), util::round_half_even(dot(o, dd), 0),
            util::round_half_even(top, 0)};
}

// Groups come out in the order their first member appears. They hold pointers to the caller's
// records, which must stay in place while the groups are in use, and each record gets its s0
// written as a side effect.
std::vector<RunGroup> group_straight(const std::vector<CountertopSlabRecord*>& straight) {
    std::vector<RunGroup> groups;
    for (auto* s : straight) {
        const Vec3& wd = need(s->wd, "wd");
        // Called just for its throw, so that a record without dd is refused before its s0 is
        // written.
        need(s->dd, "dd");
        const Vec3& o = need(s->origin, "origin");
        // Position of the slab's start along the run, growing in the direction of wd: an origin at
        // x=100 gives 100 for wd=(1,0,0) and -100 for wd=(-1,0,0).
        s->s0 = dot(o, wd);
        GroupKey key = group_key(*s);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const RunGroup& g) { return g.key == key; });
        if (it == groups.end()) {
            groups.push_back({key, {}});
            // Taken anew because push_back may move the vector's storage, which invalidates the
            // iterator from find_if.
            it = groups.end() - 1;
        }
        it->members.push_back(s);
    }
    return groups;
}

// Sorts `members` in place by s0, so the caller's order changes, then walks them once. With gap 5,
// slabs at 0–60 and 62–122 join, as 62 ≤ 65; a slab starting at 130 lies past 127 and opens a new
// run. Overlapping slabs join too.
std::vector<std::vector<CountertopSlabRecord*>> bridge_runs(std::vector<CountertopSlabRecord*>& members, double gap) {
    std::stable_sort(members.begin(), members.end(), [](const CountertopSlabRecord* a, const CountertopSlabRecord* b) {
        return need(a->s0, "s0") < need(b->s0, "s0");
    });
    std::vector<std::vector<CountertopSlabRecord*>> runs;
    if (members.empty()) return runs;
    runs.push_back({members[0]});
    double run_end = need(members[0]->s0, "s0") + need(members[0]->w, "w");
    for (std::size_t i = 1; i < members.size(); ++i) {
        auto* m = members[i];
        const double s0 = need(m->s0, "s0"), end = s0 + need(m->w, "w");
        if (s0 <= run_end + gap) {
            runs.back().push_back(m);
            // The run's end is the farthest end so far, not the last slab's: a short slab lying
            // within a longer one must not pull it back, or the next slab would seem to be across
            // a wider gap.
            if (end > run_end) run_end = end;
        } else {
            runs.push_back({m});
            run_end = end;
        }
    }
    return runs;
}

// s and t are plain dot products of plan points with wd and dd, not distances from a slab's
// origin, so callers must pass the bounds in that same measure. A room of fewer than three points
// puts no limit on the stone.
bool stone_in_room(const Vec3& wd, const Vec3& dd, double s_from, double s_to, double t_from, double t_to,
                   const std::vector<util::Vec2>& room) {
    if (room.size() < 3) return true;
    constexpr double in = 0.5;
    // The rectangle is drawn in by 0.5 on each side, so stone that touches a wall, or runs into it
    // by less than that, still counts as inside. A rectangle with nothing left after this is
    // accepted without a test.
    const double s0 = s_from + in, s1 = s_to - in, t0 = t_from + in, t1 = t_to - in;
    if (!(s0 < s1 && t0 < t1)) return true;
    // The ring in the slab's plan frame.
    std::vector<util::Vec2> ring;
    ring.reserve(room.size());
    for (const auto& p : room) ring.push_back({p[0] * wd[0] + p[1] * wd[1], p[0] * dd[0] + p[1] * dd[1]});
    // A wall edge that crosses the stone's rectangle: clipped to it, a piece
    // of it is left (Liang-Barsky).
    auto crosses = [&](const util::Vec2& a, const util::Vec2& b) {
        double lo = 0.0, hi = 1.0;
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a[0] - s0, s1 - a[0], a[1] - t0, t1 - a[1]};
        for (int k = 0; k < 4; ++k) {
            // The edge runs parallel to this side: it either lies wholly beyond it, or the side
            // puts no limit on it. Handled apart because the division below would be by zero.
            if (p[k] == 0.0) {
                if (q[k] < 0.0) return false;
                continue;
            }
            const double r = q[k] / p[k];
            // lo rises where the edge enters a side's half-plane and hi falls where it leaves. For
            // a stone 0.5 to 59.5 wide, an edge from x=-10 to x=90 enters at 0.105 and leaves at
            // 0.695, so a piece remains and it crosses if its t is within bounds too.
            if (p[k] < 0.0) lo = std::max(lo, r);
            else hi = std::min(hi, r);
            if (lo > hi) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (crosses(ring[i], ring[(i + 1) % ring.size()])) return false;
    // No wall crosses it: it lies wholly inside or wholly outside; its centre tells.
    const double cx = 0.5 * (s0 + s1), cy = 0.5 * (t0 + t1);
    return util::ring_contains(ring, {cx, cy});
}

namespace {
// Declared ahead because bridge_runs_clear needs it, while the definition stands further down
// beside the other code for taller cabinets.
double shared_area(std::vector<util::Vec2> poly, const Box& r);
}  // namespace

// Takes the runs of bridge_runs and splits them wherever the stone over a gap would meet a slab of
// another height, a wall or a taller cabinet. `g` must be the element of `groups` itself, not a
// copy, as it is told apart by its address. s0 must already be set in all the groups, and
// g.members is left sorted.
std::vector<std::vector<CountertopSlabRecord*>> bridge_runs_clear(RunGroup& g, const std::vector<RunGroup>& groups,
                                                                  double gap, const std::vector<util::Vec2>& room,
                                                                  const std::vector<Standing>& through) {
    std::vector<std::array<double, 2>> standing;  // along the front line, of the other heights
    for (const auto& o : groups) {
        if (&o == &g || !std::equal(o.key.begin(), o.key.begin() + 5, g.key.begin())) continue;
        for (const auto* m : o.members) standing.push_back({need(m->s0, "s0"), need(m->s0, "s0") + need(m->w, "w")});
    }
    auto runs = bridge_runs(g.members, gap);
    // Nothing exists that could block a gap, so the plain runs stand as they are.
    if (standing.empty() && room.size() < 3 && through.empty()) return runs;
    std::vector<std::vector<CountertopSlabRecord*>> out;
    for (auto& run : runs) {
        const Vec3& wd = need(run.front()->wd, "wd");
        const Vec3& dd = need(run.front()->dd, "dd");
        const double front = dot(need(run.front()->origin, "origin"), dd);
        out.push_back({run.front()});
        double end = need(run.front()->s0, "s0") + need(run.front()->w, "w");
        double deep = need(run.front()->d, "d");  // of the slab so far: the stone over a gap runs this deep
        for (std::size_t i = 1; i < run.size(); ++i) {
            const double s0 = need(run[i]->s0, "s0");
            const double d = need(run[i]->d, "d");
            // A cabinet standing in the gap from under the stone's underside
            // to above it, its outline and doors' band in the gap's stone.
            const Box gap_stone{end + 0.05, front - CT_FRONT_OV, s0 - 0.05, front + std::max(deep, d)};
            auto stands_in = [&](const Standing& c) {
                const double top = need(run[i]->top_z, "top_z");
                // With the underside at 90, a cabinet from 0 to 210 stands in the way, one from
                // 140 to 210 hangs above it and one from 0 to 90 ends beneath it. The last test
                // keeps gap_stone from having no length, or a reversed one.
                if (c.z0 > top + 0.05 || c.z1 <= top + 0.05 || !(s0 > end + 0.1)) return false;
                std::vector<util::Vec2> ring;
                for (const auto& q : c.ring) ring.push_back({q[0] * wd[0] + q[1] * wd[1], q[0] * dd[0] + q[1] * dd[1]});
                return shared_area(ring, gap_stone) > 1.0;
            };
            // The first test measures overlap along the front line. For a gap from 60 to 120,
            // another height's slab at 60–120 overlaps by 60 and blocks, while one at 0–60
            // overlaps by 0 and does not.
            const bool blocked =
                std::any_of(standing.begin(), standing.end(),
                            [&](const std::array<double, 2>& s) { return std::min(s[1], s0) - std::max(s[0], end) > 0.05; }) ||
                (s0 > end && !stone_in_room(wd, dd, end, s0, front - CT_FRONT_OV, front + std::max(deep, d), room)) ||
                std::any_of(through.begin(), through.end(), stands_in);
            if (blocked) {
                out.push_back({});
                // A new piece starts with this slab, so the depth of the slabs before the split no
                // longer counts for later gaps.
                deep = d;
            } else {
                deep = std::max(deep, d);
            }
            out.back().push_back(run[i]);
            // Needs no reset after a split: each blocking test requires s0 to lie past `end`, so
            // the new slab's own end is then the larger value.
            end = std::max(end, s0 + need(run[i]->w, "w"));
        }
    }
    return out;
}

std::string group_line(std::size_t gi, const RunGroup& g) {
    // The members' s0 is printed as well, so this throws for a group that has not been through
    // group_straight.
    std::vector<std::string> parts;
    for (const auto* m : g.members) {
        const Vec3& o = need(m->origin, "origin");
        parts.push_back("o=(" + f0(o[0]) + "," + f0(o[1]) + ") s0=" + f0(need(m->s0, "s0")) + " w=" +
                        f0(need(m->w, "w")) + " d=" + f0(need(m->d, "d")));
    }
    return "group " + std::to_string(gi) + ": wd=(" + util::repr(g.key[0]) + "," + util::repr(g.key[1]) + ") dd=(" +
           util::repr(g.key[2]) + "," + util::repr(g.key[3]) + ") frontcoord=" + f0(g.key[4]) + " topz=" +
           f0(g.key[5]) + "  members=" + std::to_string(g.members.size()) + " [" + util::join(parts, ", ") + "]";
}

std::string runs_line(std::size_t n_runs, double gap) {
    return "  → " + std::to_string(n_runs) + " run(s) after bridge-merge (gap≤" + f0(gap) + "cm)";
}

// ---------------------------------------------------------------- run slab

RunSlab run_slab(const std::vector<CountertopSlabRecord*>& run) {
    if (run.empty()) throw std::invalid_argument("run_slab: an empty run");
    RunSlab s;
    // x = 0 of the run's frame. The run must be ordered by s0, as bridge_runs leaves it, for the
    // first member to be the leftmost one.
    const double base_s0 = need(run[0]->s0, "s0");
    double far = -INFINITY, deep = -INFINITY, high = -INFINITY, low = INFINITY;
    for (const auto* r : run) {
        // Taken over all members because an earlier, longer slab can reach past the last one.
        far = std::max(far, need(r->s0, "s0") + need(r->w, "w"));
        deep = std::max(deep, need(r->d, "d"));
        high = std::max(high, need(r->top_z, "top_z"));
        low = std::min(low, need(r->top_z, "top_z"));
    }
    s.run_len = far - base_s0;
    s.depth_max = deep;
    // Group keys hold heights rounded to whole centimetres, so tops of 89.6 and 90.4 can share a
    // run. The stone takes the highest, and top_low keeps the lowest for run_top_line.
    s.top_z = high;
    s.top_low = low;
    for (const auto* r : run) {
        if (!r->skip) continue;
        const double k = *r->s0 - base_s0;
        // A skip is given from its record's own start, so it is moved by k. With the run starting
        // at 100 and the record at 160, a skip of 10–50 becomes 70–110. It is then cut to the
        // run's length, and dropped if it lies wholly outside.
        const double a = k + r->skip->first, b = k + r->skip->second;
        if (b > 0.0 && a < s.run_len) s.skips.emplace_back(std::max(a, 0.0), std::min(b, s.run_len));
    }
    // The stretches of front that keep their overhang: the whole length at first, from which each
    // skip is taken away. In a run of 180, a skip of 70–110 leaves 0–70 and 110–180.
    s.strips = {{0.0, s.run_len}};
    // Sorting a copy leaves s.skips in the order of the run's members.
    auto sorted = s.skips;
    std::stable_sort(sorted.begin(), sorted.end());
    for (auto [a, b] : sorted) {
        std::vector<std::pair<double, double>> next;
        for (auto [x0, x1] : s.strips) {
            if (b <= x0 || a >= x1) {
                next.emplace_back(x0, x1);
                continue;
            }
            // Both lines can apply, when the skip lies within the strip and splits it in two;
            // neither applies when the skip covers it whole.
            if (a > x0) next.emplace_back(x0, a);
            if (b < x1) next.emplace_back(b, x1);
        }
        s.strips = std::move(next);
    }
    // Without skips one rectangle holds body and overhang together. With them the body starts at
    // the front line, and each strip adds its own overhang rectangle touching it at y = 0. Strips
    // of 0.1 or less get no rectangle, though they stay in s.strips.
    if (s.skips.empty()) {
        s.outline.push_back({0.0, -CT_FRONT_OV, s.run_len, s.depth_max});
    } else {
        s.outline.push_back({0.0, 0.0, s.run_len, s.depth_max});
        for (auto [x0, x1] : s.strips)
            if (x1 - x0 > 0.1) s.outline.push_back({x0, -CT_FRONT_OV, x1, 0.0});
    }
    return s;
}

// `base` must be the record run_slab measured from, the run's first, or the corners shift along
// the run. The front corners lie on the front line, without the overhang, and `out` points away
// from the stone at each end.
std::array<RunEnd, 2> run_ends(const CountertopSlabRecord& base, const RunSlab& s) {
    const Vec3& wd = need(base.wd, "wd");
    const Vec3& dd = need(base.dd, "dd");
    const Vec3& o = need(base.origin, "origin");
    auto at = [&](double x, double y) { return util::Vec2{o[0] + x * wd[0] + y * dd[0], o[1] + x * wd[1] + y * dd[1]}; };
    return {RunEnd{at(0.0, 0.0), at(0.0, s.depth_max), {-wd[0], -wd[1]}, s.top_z},
            RunEnd{at(s.run_len, 0.0), at(s.run_len, s.depth_max), {wd[0], wd[1]}, s.top_z}};
}

// Finds the four-sided piece that fills the corner behind two runs meeting at an angle. Its ring
// goes from the shared front corner to a's back corner, to the point where the back lines meet, to
// b's back corner. Gives nullopt when the ends differ in height, do not meet, or leave no such
// gap.
std::optional<std::vector<util::Vec2>> corner_wedge(const RunEnd& a, const RunEnd& b) {
    constexpr double MEET = 1.0, LEVEL = 0.05, SQUARE = 0.02, MIN_AREA = 1.0;  // cm, cm, cos, cm2
    if (std::abs(a.top_z - b.top_z) > LEVEL) return std::nullopt;
    // How far a point lies off an end's side, where it lies along that side
    // short of its back corner (a point there closes nothing).
    auto off_side = [](const util::Vec2& p, const RunEnd& e) -> double {
        const double sx = e.back[0] - e.front[0], sy = e.back[1] - e.front[1];
        const double len = std::hypot(sx, sy);
        // INFINITY means "not on this side" and fails the callers' test against MEET. A side this
        // short has no stretch left once the part near its back corner is taken off.
        if (len <= 2.0 * MEET) return INFINITY;
        const double along = ((p[0] - e.front[0]) * sx + (p[1] - e.front[1]) * sy) / len;
        if (along < 0.0 || along > len - 2.0 * MEET) return INFINITY;
        return std::abs((p[0] - e.front[0]) * sy - (p[1] - e.front[1]) * sx) / len;
    };
    // Where the ends meet: front corner on front corner, or one's front
    // corner on the other's side, that run standing further forward (an
    // angled cabinet whose side runs through the straight run's corner).
    util::Vec2 f{};
    // Comes first because matching front corners can also pass the side tests below; here the
    // midpoint shares out the small distance between them.
    if (std::hypot(a.front[0] - b.front[0], a.front[1] - b.front[1]) <= MEET)
        f = {0.5 * (a.front[0] + b.front[0]), 0.5 * (a.front[1] + b.front[1])};
    else if (off_side(a.front, b) <= MEET)
        f = a.front;
    else if (off_side(b.front, a) <= MEET)
        f = b.front;
    else
        return std::nullopt;
    // Cosine between the outward directions: -1 for ends facing in line, 0 for a right angle. The
    // limits let through corners from square, with a little slack, up to about 11 degrees short of
    // straight.
    const double c = a.out[0] * b.out[0] + a.out[1] * b.out[1];
    // In line the ends face each other; turned back on each other they overlap.
    if (c > SQUARE || c < -1.0 + SQUARE) return std::nullopt;
    // The back lines: each end's back corner, along its run's length.
    const util::Vec2 da{-a.out[0], -a.out[1]}, db{-b.out[0], -b.out[1]};
    const double den = da[0] * db[1] - da[1] * db[0];
    if (std::abs(den) < 1e-9) return std::nullopt;
    const double rx = b.back[0] - a.back[0], ry = b.back[1] - a.back[1];
    // Two runs 60 deep at a right angle: a ends with front (0,0), back (0,60), out (1,0); b with
    // front (0,0), back (60,0), out (0,1). Then den is 1, ta and tb are both -60, and the back
    // lines meet at (60,60), giving a 60 by 60 wedge.
    const double ta = (rx * db[1] - ry * db[0]) / den, tb = (rx * da[1] - ry * da[0]) / den;
    // The back lines meet beyond both ends (ta, tb along the run are negative
    // going out of it): a wedge behind the corner, not an overlap.
    if (ta > 1e-6 || tb > 1e-6) return std::nullopt;
    const util::Vec2 x{a.back[0] + ta * da[0], a.back[1] + ta * da[1]};
    const double depth = std::hypot(a.back[0] - a.front[0], a.back[1] - a.front[1]);
    // Keeps a far-off meeting point from making a long spike. In the 60 deep right-angle case the
    // point lies about 84.9 from the front corner, against a limit of 180. The depth used is that
    // of a alone.
    if (std::hypot(x[0] - a.front[0], x[1] - a.front[1]) > 3.0 * depth) return std::nullopt;
    std::vector<util::Vec2> ring{f, a.back, x, b.back};
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        twice += ring[i][0] * ring[(i + 1) % 4][1] - ring[(i + 1) % 4][0] * ring[i][1];
    // The sum is twice the area, hence the doubled limit; the sign depends on the winding and is
    // ignored.
    if (std::abs(twice) < 2.0 * MIN_AREA) return std::nullopt;
    return ring;
}

std::optional<std::vector<util::Vec2>> wedge_in_room(const std::vector<util::Vec2>& ring,
                                                     const std::vector<util::Vec2>& room) {
    constexpr double MIN_AREA = 1.0, NEAR = 1e-6;  // cm2, cm
    if (room.size() < 3) return ring;
    auto twice_area = [](const std::vector<util::Vec2>& r) {
        double t = 0.0;
        for (std::size_t i = 0; i < r.size(); ++i)
            t += r[i][0] * r[(i + 1) % r.size()][1] - r[(i + 1) % r.size()][0] * r[i][1];
        return t;
    };
    // The room inside the wedge.
    std::vector<util::Vec2> out = clipped_to_convex(room, ring);
    // Points on one another, or in line with their neighbours, are dropped.
    for (bool dropped = true; dropped && out.size() >= 3;) {
        dropped = false;
        for (std::size_t i = 0; i < out.size() && out.size() >= 3; ++i) {
            const auto& a = out[(i + out.size() - 1) % out.size()];
            const auto& b = out[i];
            const auto& c = out[(i + 1) % out.size()];
            const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
            // A cross product near zero covers straight-on points and also those where the outline
            // doubles back on itself, which clipping a concave room can leave.
            if (std::hypot(b[0] - a[0], b[1] - a[1]) < NEAR || std::abs(cross) < NEAR) {
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
                // The erase ends the use of a, b and c and gives the neighbours new partners, so
                // the search starts over. Each round removes one point, so it comes to an end.
                break;
            }
        }
    }
    if (out.size() < 3 || std::abs(twice_area(out)) < 2.0 * MIN_AREA) return std::nullopt;
    // A wedge the room holds whole is kept as it was drawn.
    if (std::abs(std::abs(twice_area(out)) - std::abs(twice_area(ring))) < 2.0 * 0.01) return ring;
    return out;
}

bool too_small(const RunSlab& s) { return s.run_len <= 1.0 || s.depth_max <= 1.0; }

std::string run_line(const RunSlab& s, bool built) {
    return "    run len=" + f1(s.run_len) + " depth=" + f1(s.depth_max) +
           (built ? " → built Countertop body" : " → SKIPPED (too small)");
}

// Returns an empty string for a level run; the threshold absorbs rounding in the heights. Tops of
// 90.4 and 89.6 report z=90.4 and 0.8 above the lowest.
std::string run_top_line(const RunSlab& s) {
    if (!(s.top_z - s.top_low > 1e-9)) return "";
    return "      on its highest carcass at z=" + f1(s.top_z) + ", " + f1(s.top_z - s.top_low) +
           " above its lowest (pack it up)";
}

// Gives the opening in run_slab's frame, so base_s0 must be the s0 of the run's first member. The
// size is held to 10 less than w and 6 less than sd: w=60, sd=56 and a 56 by 49 cut give 50 by 49,
// placed at x 5–55 and y 3.5–52.5 for the first slab without cut_off.
std::optional<Box> run_cutout(const CountertopSlabRecord& r, double base_s0) {
    if (!r.cut) return std::nullopt;
    const double w = need(r.w, "w"), sd = need(r.sd, "sd");
    const double cw = std::min(r.cut->width, w - 10.0);
    const double cd = std::min(r.cut->depth, sd - 6.0);
    if (cw <= 1.0 || cd <= 1.0) return std::nullopt;
    // cut_off is a shift along the run from the centred position, applied after the size has been
    // settled.
    const double x0 = (need(r.s0, "s0") - base_s0) + (w - cw) / 2.0 + r.cut_off.value_or(0.0);
    const double y0 = (sd - cd) / 2.0;
    return Box{x0, y0, x0 + cw, y0 + cd};
}

std::string run_cut_sketch_name(const std::string& kind) { return "Countertop_" + util::title(kind) + "_Cut_Profile"; }

// ---------------------------------------------------------------- taller cabinets

std::array<util::Vec2, 4> standing_ring(const Vec3& origin, const Vec3& wd, const Vec3& dd, double width, double depth,
                                        double front) {
    // Corners run front left, front right, back right, back left, so they form a proper ring for
    // clipping. `front` reaches ahead of the carcass, against dd; 0 gives the carcass alone.
    auto at = [&](double u, double v) {
        return util::Vec2{origin[0] + wd[0] * u + dd[0] * v, origin[1] + wd[1] * u + dd[1] * v};
    };
    return {at(0, -front), at(width, -front), at(width, depth), at(0, depth)};
}

namespace {

// The area that the convex polygon `poly` shares with the rectangle `r`
// (Sutherland-Hodgman against its four sides, then the shoelace).
double shared_area(std::vector<util::Vec2> poly, const Box& r) {
    // The box's corners may come in either order. `poly` is a copy because each clip replaces it:
    // a square 0–60 by 0–60 against x 50–100, y -2–60 is cut down to 10 by 60, giving 600.
    const double x0 = std::min(r[0], r[2]), x1 = std::max(r[0], r[2]);
    const double y0 = std::min(r[1], r[3]), y1 = std::max(r[1], r[3]);
    auto clip = [&](auto inside, auto cross_at) {
        std::vector<util::Vec2> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            // Pushed after the starting point, so the crossing falls in its place along the ring.
            if (ia != ib) out.push_back(cross_at(a, b));
        }
        poly = std::move(out);
    };
    auto at_x = [](double x) {
        return [x](const util::Vec2& a, const util::Vec2& b) {
            // The divisor is not zero: this runs only when one point is inside and the other
            // outside, so their x differ. The same holds for y in at_y.
            const double t = (x - a[0]) / (b[0] - a[0]);
            return util::Vec2{x, a[1] + t * (b[1] - a[1])};
        };
    };
    auto at_y = [](double y) {
        return [y](const util::Vec2& a, const util::Vec2& b) {
            const double t = (y - a[1]) / (b[1] - a[1]);
            return util::Vec2{a[0] + t * (b[0] - a[0]), y};
        };
    };
    clip([&](const util::Vec2& p) { return p[0] >= x0; }, at_x(x0));
    if (!poly.empty()) clip([&](const util::Vec2& p) { return p[0] <= x1; }, at_x(x1));
    if (!poly.empty()) clip([&](const util::Vec2& p) { return p[1] >= y0; }, at_y(y0));
    if (!poly.empty()) clip([&](const util::Vec2& p) { return p[1] <= y1; }, at_y(y1));
    double a = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        a += p[0] * q[1] - q[0] * p[1];
    }
    // Works for either winding. A polygon clipped to nothing, or one just touching the rectangle,
    // gives 0.
    return std::abs(a) / 2.0;
}

}  // namespace

// `path` does the clipping and so must be convex. The overlap has to exceed MIN_AREA, so a path
// that runs along a carcass without entering it does not count.
bool carcass_in_path(const std::vector<util::Vec2>& path, const std::vector<std::vector<util::Vec2>>& carcasses) {
    constexpr double MIN_AREA = 0.01;
    if (path.size() < 3) return false;
    return std::any_of(carcasses.begin(), carcasses.end(), [&](const std::vector<util::Vec2>& carcass) {
        const auto in = clipped_to_convex(carcass, path);
        return in.size() >= 3 && std::abs(util::ring_area(in)) > MIN_AREA;
    });
}

// Returns the indices of all records in the same run as `of`, itself included, in index order
// rather than along the run. It writes s0 on the records of the matching group. An index out of
// range gives an empty list.
std::vector<std::size_t> slab_mates(std::vector<CountertopSlabRecord>& records, std::size_t of, double gap) {
    if (of >= records.size()) return {};
    const GroupKey key = group_key(records[of]);
    std::vector<CountertopSlabRecord*> members;
    for (auto& r : records) {
        // The l and island tests come first, so such records are passed over before group_key can
        // throw for fields they lack.
        if (r.l || r.island || group_key(r) != key) continue;
        r.s0 = dot(need(r.origin, "origin"), need(r.wd, "wd"));
        members.push_back(&r);
    }
    for (const auto& run : bridge_runs(members, gap)) {
        if (std::find(run.begin(), run.end(), &records[of]) == run.end()) continue;
        std::vector<std::size_t> out;
        // The pointers lead into `records`, whose storage is contiguous, so the difference is the
        // index.
        for (const auto* m : run) out.push_back(static_cast<std::size_t>(m - records.data()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reached when the record itself is an L or island slab: it was left out of the members and
    // stands alone.
    return {of};
}

std::vector<StandingCut> standing_cuts(const Vec3& wd, const Vec3& dd, const Vec3& origin, double top_z, double ct_t,
                                       const std::vector<Box>& outline, const std::vector<Standing>& standing,
                                       double door_t) {
    constexpr double TOL = 0.05, MIN_AREA = 0.01;
    std::vector<StandingCut> out;
    // The reverse of the placing done in run_ends: plan points become x along the run and y into
    // its depth, measured from `origin`, to match the outline's rectangles.
    auto in_frame = [&](const std::array<util::Vec2, 4>& ring) {
        std::array<util::Vec2, 4> f;
        for (std::size_t k = 0; k < 4; ++k) {
            const double x = ring[k][0] - origin[0], y = ring[k][1] - origin[1];
            f[k] = {x * wd[0] + y * wd[1], x * dd[0] + y * dd[1]};
        }
        return f;
    };
    auto meets = [&](const std::array<util::Vec2, 4>& ring, const std::vector<Box>& rects) {
        const std::vector<util::Vec2> poly(ring.begin(), ring.end());
        return std::any_of(rects.begin(), rects.end(), [&](const Box& r) { return shared_area(poly, r) > MIN_AREA; });
    };
    // The stone over the carcasses: the outline behind the front line.
    std::vector<Box> over_carcass;
    for (const auto& r : outline) {
        // Cuts the overhang off each rectangle. An overhang strip of run_slab, which ends at y =
        // 0, has nothing left and is dropped by the next test.
        const double y0 = std::max(std::min(r[1], r[3]), 0.0), y1 = std::max(r[1], r[3]);
        if (y1 > y0) over_carcass.push_back({std::min(r[0], r[2]), y0, std::max(r[0], r[2]), y1});
    }
    std::vector<std::vector<util::Vec2>> carcasses;
    for (const auto& r : over_carcass) carcasses.push_back({{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}});
    // The stone over the slab's doors' band: the outline from -door_t back.
    std::vector<Box> over_band;
    for (const auto& r : outline) {
        const double y0 = std::max(std::min(r[1], r[3]), -door_t), y1 = std::max(r[1], r[3]);
        if (y1 > y0) over_band.push_back({std::min(r[0], r[2]), y0, std::max(r[0], r[2]), y1});
    }
    for (const auto& s : standing) {
        // Skips cabinets that end at the stone's underside or start at its upper face. With
        // top_z=90 and ct_t=4, one from 0 to 210 is kept, while 0–90 and 94–210 are passed over.
        if (s.z1 <= top_z + TOL || s.z0 >= top_z + ct_t - TOL) continue;
        const auto path = in_frame(s.path);
        // The path is cut away only if it reaches stone and enters none of the slab's carcass
        // area; otherwise the cabinet's own ring alone is considered, further down.
        if (meets(path, outline) && !carcass_in_path({path.begin(), path.end()}, carcasses)) {
            // The path before the slab's doors' band: clipped at y = -door_t.
            std::vector<util::Vec2> before;
            for (std::size_t k = 0; k < path.size(); ++k) {
                const auto& a = path[k];
                const auto& b = path[(k + 1) % path.size()];
                // Distances ahead of the line y = -door_t, positive towards the front. With
                // door_t=2, a at y=-12 and b at y=8 give 10 and -10, so t is 0.5 and the new point
                // lies at y=-2. Differing signs keep da - db from being zero.
                const double da = -door_t - a[1], db = -door_t - b[1];
                if (da >= 0) before.push_back(a);
                if ((da >= 0) != (db >= 0)) {
                    const double t = da / (da - db);
                    before.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
                }
            }
            // The cabinet with its band takes what stone the path leaves it:
            // the slab's doors' band where it runs into the cabinet.
            StandingCut cut{s.name, {}};
            if (before.size() >= 3 && std::any_of(outline.begin(), outline.end(), [&](const Box& r) {
                    return shared_area(before, r) > MIN_AREA;
                }))
                cut.rings.push_back(std::move(before));
            const auto band = in_frame(s.ring);
            // Tested against over_band, not the whole outline: stone further forward is the path's
            // share, so a ring touching nothing else adds no second cut.
            if (meets(band, over_band)) cut.rings.emplace_back(band.begin(), band.end());
            if (!cut.rings.empty()) out.push_back(std::move(cut));
            // Keeps the cabinet from being added again by the plain case below.
            continue;
        }
        const auto band = in_frame(s.ring);
        if (meets(band, outline)) out.push_back({s.name, {{band.begin(), band.end()}}});
    }
    return out;
}

std::string standing_line(const std::string& name) {
    return "    cut clear of " + name + ", which stands through the stone";
}

// ---------------------------------------------------------------- L and island

std::array<std::array<double, 2>, 6> l_outline(const CountertopSlabRecord& r) {
    // The back corner is the origin and the legs run along x and y. The overhang is added on the
    // two front sides alone, not at the leg ends. With Lx=200, Ly=150 and both depths 60, the
    // inner corner lies at 60 plus CT_FRONT_OV in x and y.
    const double Lx = need(r.Lx, "Lx"), Ly = need(r.Ly, "Ly"), Dx = need(r.Dx, "Dx"), Dy = need(r.Dy, "Dy");
    return {{{0.0, 0.0}, {Lx, 0.0}, {Lx, Dx + CT_FRONT_OV}, {Dy + CT_FRONT_OV, Dx + CT_FRONT_OV}, {Dy + CT_FRONT_OV, Ly},
             {0.0, Ly}}};
}

namespace {
// One island opening of `cut`'s size centred at `centre` (none: the slab's).
std::optional<Box> island_rect(const CountertopSlabRecord& r, const Cut& cut,
                                const std::optional<std::pair<double, double>>& centre) {
    const double W = need(r.W, "W"), D = need(r.D, "D");
    // The carcass limits the opening's size, while the slab's W and D set its default centre. An
    // absent or zero carcass size falls back to the slab's. For a 200 by 100 slab on a 180 by 80
    // carcass, a 175 by 60 cut becomes 170 by 60, at x 15–185 and y 20–80.
    const double carcass_w = r.carcass_w && *r.carcass_w != 0.0 ? *r.carcass_w : W;
    const double carcass_d = r.carcass_d && *r.carcass_d != 0.0 ? *r.carcass_d : D;
    const double cw = std::min(carcass_w - 10.0, cut.width);
    const double cd = std::min(carcass_d - 6.0, cut.depth);
    if (!(cw > 1.0 && cd > 1.0)) return std::nullopt;
    double cx = W * 0.5, cy = D * 0.5;
    if (centre) std::tie(cx, cy) = *centre;
    return Box{cx - cw / 2, cy - cd / 2, cx + cw / 2, cy + cd / 2};
}
}  // namespace

std::optional<Box> island_cutout(const CountertopSlabRecord& r) {
    if (!r.cut) return std::nullopt;
    // island_cut_off is the opening's centre in the slab's frame, unlike cut_off in run_cutout,
    // which is a shift from the middle.
    return island_rect(r, *r.cut, r.island_cut_off);
}

// Openings too small to cut are left out, so positions in the result need not match those in
// island_more_cuts. The further cuts are taken even when the record has no first one.
std::vector<std::pair<std::string, Box>> island_cutouts(const CountertopSlabRecord& r) {
    std::vector<std::pair<std::string, Box>> out;
    if (auto first = island_cutout(r)) out.emplace_back(r.cut->kind, *first);
    for (const auto& more : r.island_more_cuts)
        if (auto rect = island_rect(r, more.cut, more.centre)) out.emplace_back(more.cut.kind, *rect);
    return out;
}

std::string island_cut_sketch_name(const std::string& kind) {
    std::string k = util::lower(kind);
    // Raises the first letter alone, after the rest has been lowered, so "HOB" gives "Hob". An
    // empty kind has no first letter to touch.
    if (!k.empty()) k[0] = util::upper(k.substr(0, 1))[0];
    return "Countertop_" + k + "_Cut_Profile";
}

std::string island_line(const CountertopSlabRecord& r) {
    const Vec3& o = need(r.origin, "origin");
    std::string cut = "None";
    // Prints the size asked for, before island_rect limits it to the carcass, so it can differ
    // from the opening actually planned.
    if (r.cut) cut = util::repr(util::tuple(r.cut->kind, r.cut->width, r.cut->depth));
    std::string more;
    for (const auto& m : r.island_more_cuts)
        more += " more=" + util::repr(util::tuple(m.cut.kind, m.cut.width, m.cut.depth));
    return "island slab: W=" + f0(need(r.W, "W")) + " D=" + f0(need(r.D, "D")) + " topz=" + f0(need(r.top_z, "top_z")) +
           " origin=(" + f0(o[0]) + "," + f0(o[1]) + ") cut=" + cut + more;
}

// ---------------------------------------------------------------- report

std::string summary_line(std::size_t straight, std::size_t l, std::size_t island, std::size_t groups, double ct_t) {
    return util::format("--- COUNTERTOP BUILD: %d straight + %d L + %d island slab(s) → %d run-group(s), "
                        "thickness=%.1fcm ---",
                        straight, l, island, groups, ct_t);
}

std::string result_line(std::size_t pieces, int joined) {
    return util::format("--- RESULT: %d slab body(ies) built → %d countertop body(ies) after join ---", pieces, joined);
}

}  // namespace morvel::countertop_plan
