#include "host/cam/floors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace host::cam::motion {
namespace {

// How far a disc may reach past a swept region and still count as inside it
// (cm): paths computed apart (a curve followed to 1 µm, offsets made
// separately) differ by a few micrometres.
constexpr double kInside = 5e-4;

// The points spread over a unit disc where no one region holds a tool's
// disc: a ring of 16 at half the radius and 128 round the rim (what could
// stand between two of them reaches less than a micrometre into a 6 mm
// tool's disc).
struct Ring {
    double ring, c, s;
};
const std::vector<Ring>& ring_points() {
    static const std::vector<Ring> points = [] {
        std::vector<Ring> out;
        for (const auto& [ring, n] : {std::pair{0.5, 16}, std::pair{1.0, 128}})
            for (int k = 0; k < n; ++k) {
                const double a = 2 * 3.14159265358979323846 * k / n;
                out.push_back({ring, std::cos(a), std::sin(a)});
            }
        return out;
    }();
    return points;
}

}  // namespace

std::pair<int, int> Floors::bucket(double x, double y) const {
    return {static_cast<int>(std::floor(x / kBucket)), static_cast<int>(std::floor(y / kBucket))};
}

void Floors::add(const V3& from, const Move& m, double radius, bool earlier) {
    Swept s;
    s.radius = radius;
    s.earlier = earlier;
    s.z = std::max(from.z, m.end.z);
    s.low = std::min(from.z, m.end.z);
    s.za = from.z, s.zb = m.end.z;
    if (m.kind == MoveKind::ArcCW || m.kind == MoveKind::ArcCCW)
        s.seg = arc_seg(from.x, from.y, m.end.x, m.end.y, m.cx, m.cy, m.kind == MoveKind::ArcCCW);
    else
        s.seg = line_seg(from.x, from.y, m.end.x, m.end.y);
    // A vertical move leaves the tool's end at its lower height.
    if (!s.seg.arc && s.seg.length < 1e-12) s.z = s.low;
    s.sloped = !s.seg.arc && s.seg.length >= 1e-12 && s.z - s.low > 1e-9;
    double x0 = std::min(s.seg.ax, s.seg.bx), x1 = std::max(s.seg.ax, s.seg.bx);
    double y0 = std::min(s.seg.ay, s.seg.by), y1 = std::max(s.seg.ay, s.seg.by);
    if (s.seg.arc) {
        const double r = std::hypot(s.seg.ax - s.seg.cx, s.seg.ay - s.seg.cy);
        x0 = s.seg.cx - r, x1 = s.seg.cx + r, y0 = s.seg.cy - r, y1 = s.seg.cy + r;
    }
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    const auto lo = bucket(x0 - radius, y0 - radius), hi = bucket(x1 + radius, y1 + radius);
    s.lo = lo, s.hi = hi;
    // A long move spanning more buckets than it is worth is kept in each one
    // still: paths are at most a sheet across.
    const std::size_t index = swept_.size();
    swept_.push_back(s);
    for (int bx = lo.first; bx <= hi.first; ++bx)
        for (int by = lo.second; by <= hi.second; ++by) buckets_[{bx, by}].push_back(index);
}

void Floors::add(const Toolpath& t, double radius, std::size_t from, bool earlier) {
    V3 at = t.start;
    for (std::size_t i = 0; i < t.moves.size(); ++i) {
        // Rapids run in air: what they tell the feed moves tell too.
        if (i >= from && t.moves[i].feed != Feed::Rapid) add(at, t.moves[i], radius, earlier);
        at = t.moves[i].end;
    }
    if (earlier) left_at_ = t.end();
}

double Floors::through_or(const Swept& s, double z, bool through) const {
    return through && s.earlier && z < bottom_ - kInside ? -std::numeric_limits<double>::infinity() : z;
}

std::optional<double> Floors::point_height(const Swept& s, double px, double py, bool through) const {
    const double reach = s.radius + kInside;
    const double dx = std::max({s.x0 - px, 0.0, px - s.x1}), dy = std::max({s.y0 - py, 0.0, py - s.y1});
    if (dx * dx + dy * dy > (reach + 1e-9) * (reach + 1e-9)) return std::nullopt;
    if (!s.sloped) {
        if (nearest(s.seg, px, py).distance > reach) return std::nullopt;
        return height_of(s, through);
    }
    // The stretch [t0, t1] of the line whose tool holds the point; the tool
    // stood lowest at one of its ends (its height changes evenly along it).
    const double L = s.seg.length, ux = (s.seg.bx - s.seg.ax) / L, uy = (s.seg.by - s.seg.ay) / L;
    const double t = (px - s.seg.ax) * ux + (py - s.seg.ay) * uy;
    const double across = (px - s.seg.ax) * -uy + (py - s.seg.ay) * ux;
    const double along = std::max({-t, 0.0, t - L});
    if (along * along + across * across > reach * reach) return std::nullopt;
    // (the margin widens the region, not the stretch: the tool's height at
    // a point on its rim is where it stood there)
    const double w = std::sqrt(std::max(0.0, s.radius * s.radius - across * across));
    const double t0 = std::clamp(t - w, 0.0, L), t1 = std::clamp(t + w, 0.0, L);
    const auto z_at = [&](double u) { return u <= 0 ? s.za : u >= L ? s.zb : s.za + (s.zb - s.za) * u / L; };
    return through_or(s, std::min(z_at(t0), z_at(t1)), through);
}

std::optional<double> Floors::lowest_whole(double x, double y, double r, bool through, double limit) const {
    const auto it = buckets_.find(bucket(x, y));
    if (it == buckets_.end()) return std::nullopt;
    std::optional<double> best;
    for (const auto i : it->second) {
        const Swept& s = swept_[i];
        const double z = height_of(s, through);
        if (best && z >= *best) continue;
        if (holds_disc(s, x, y, r)) {
            best = z;
            if (z <= limit && std::isfinite(limit)) break;
        }
    }
    return best;
}

bool Floors::holds_disc(const Swept& s, double x, double y, double r) const {
    if (s.radius < r - kInside) return false;
    // The path's box lies no farther than the path: a point that far from
    // the box is not held (with a margin for rounding).
    const double reach = s.radius - r + kInside;
    const double dx = std::max({s.x0 - x, 0.0, x - s.x1}), dy = std::max({s.y0 - y, 0.0, y - s.y1});
    if (dx * dx + dy * dy > (reach + 1e-9) * (reach + 1e-9)) return false;
    return nearest(s.seg, x, y).distance <= reach;
}

std::optional<double> Floors::lowest_holding(double x, double y, double r, bool through, double limit) const {
    // The lowest region holding the point (px, py), from the bucket of its
    // centre, where every region holding it is listed; stopping at the
    // first at or below `limit` when that is finite.
    auto lowest = [&](double px, double py) -> std::optional<double> {
        const auto it = buckets_.find(bucket(px, py));
        if (it == buckets_.end()) return std::nullopt;
        std::optional<double> best;
        for (const auto i : it->second) {
            const Swept& s = swept_[i];
            if (best && through_or(s, s.low, through) >= *best) continue;
            if (const auto z = point_height(s, px, py, through); z && (!best || *z < *best)) {
                best = z;
                if (*z <= limit && std::isfinite(limit)) break;
            }
        }
        return best;
    };
    const auto single = lowest_whole(x, y, r, through, limit);
    if (single && *single <= limit && std::isfinite(limit)) return single;
    // The centre, then ring_points().
    double worst = -std::numeric_limits<double>::infinity();
    auto held = [&](double px, double py) {
        const auto b = lowest(px, py);
        if (!b) return false;
        worst = std::max(worst, *b);
        return !(worst > limit || (single && worst >= *single));
    };
    if (!held(x, y)) return single;
    for (const auto& q : ring_points())
        if (!held(x + q.ring * r * q.c, y + q.ring * r * q.s)) return single;
    return single ? std::min(*single, worst) : worst;
}

std::optional<double> Floors::floor_under(double x, double y, double r) const {
    return lowest_holding(x, y, r, false, std::numeric_limits<double>::infinity());
}

bool Floors::stands_above(double x, double y, double r, double z) const {
    // Asked with z as its limit, lowest_holding gives a height at or below z
    // exactly where the lowest does: a region or point it stops at lies at
    // or below z, and where none does it looks through them all.
    const auto f = lowest_holding(x, y, r, false, z);
    return !f || *f > z;
}

bool Floors::stands_above(double x, double y, double r, double z, AboveHint& hint) const {
    // Not above z where a region cut to z or lower holds the whole disc
    // (lowest_whole() finds one where one is listed), or one holds each of
    // the centre and ring_points() (lowest_holding()): which one, and the
    // order asked, do not change the answer.
    const auto b = bucket(x, y);
    const auto it = buckets_.find(b);
    if (it == buckets_.end()) return true;
    auto whole = [&](std::size_t i) { return height_of(swept_[i], false) <= z && holds_disc(swept_[i], x, y, r); };
    if (hint.disc != AboveHint::kNone && listed(hint.disc, b) && whole(hint.disc)) return false;
    for (const auto i : it->second)
        if (i != hint.disc && whole(i)) {
            hint.disc = i;
            return false;
        }
    auto holds = [&](std::size_t i, double px, double py) {
        const auto h = point_height(swept_[i], px, py, false);
        return h && *h <= z;
    };
    auto held = [&](double px, double py, std::size_t& last) {
        const auto pb = bucket(px, py);
        if (last != AboveHint::kNone && listed(last, pb) && holds(last, px, py)) return true;
        const auto at = buckets_.find(pb);
        if (at == buckets_.end()) return false;
        for (const auto i : at->second)
            if (i != last && holds(i, px, py)) {
                last = i;
                return true;
            }
        return false;
    };
    const auto& ring = ring_points();
    const std::size_t count = ring.size() + 1;
    if (hint.points.size() != count) hint.points.assign(count, AboveHint::kNone);
    if (hint.open >= count) hint.open = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t k = (hint.open + n) % count;
        const bool in = k == 0 ? held(x, y, hint.points[0])
                               : held(x + ring[k - 1].ring * r * ring[k - 1].c, y + ring[k - 1].ring * r * ring[k - 1].s, hint.points[k]);
        if (!in) {
            hint.open = k;
            return true;
        }
    }
    return false;
}

std::optional<double> Floors::floor_under_whole(double x, double y, double r) const {
    const auto sampled = floor_under(x, y, r);
    if (!sampled) return std::nullopt;
    // Every test here to a tenth of a micrometre (kInside lets a disc
    // reach a few micrometres past a region, which a rapid may not).
    constexpr double kTight = 1e-5;
    Path one;
    one.segs.resize(1);
    // The lowest region cut no higher than `top` holding the disc of radius
    // `rad` about (cx, cy) whole; none.
    auto holding = [&](double cx, double cy, double rad, double top) -> std::optional<double> {
        const auto it = buckets_.find(bucket(cx, cy));
        if (it == buckets_.end()) return std::nullopt;
        std::optional<double> best;
        for (const auto k : it->second) {
            const Swept& s = swept_[k];
            if (s.low > top + 1e-9 || (best && s.low >= *best) || s.radius < rad) continue;
            const double reach = s.radius - rad + kTight;
            const double dx = std::max({s.x0 - cx, 0.0, cx - s.x1}), dy = std::max({s.y0 - cy, 0.0, cy - s.y1});
            if (dx * dx + dy * dy > reach * reach) continue;
            double z = s.z;
            if (s.sloped) {
                // A sloped line holds the disc whole wherever its tool's
                // centre lies within `reach` of the disc's: the disc stands
                // no higher than the lower end of that stretch (its height
                // changes evenly along it).
                const double L = s.seg.length, ux = (s.seg.bx - s.seg.ax) / L, uy = (s.seg.by - s.seg.ay) / L;
                const double t = (cx - s.seg.ax) * ux + (cy - s.seg.ay) * uy;
                const double across = (cx - s.seg.ax) * -uy + (cy - s.seg.ay) * ux;
                if (std::abs(across) > reach) continue;
                const double w = std::sqrt(reach * reach - across * across);
                if (t + w < 0 || t - w > L) continue;
                const auto z_at = [&](double u) { return u <= 0 ? s.za : u >= L ? s.zb : s.za + (s.zb - s.za) * u / L; };
                z = std::min(z_at(std::clamp(t - w, 0.0, L)), z_at(std::clamp(t + w, 0.0, L)));
            } else {
                one.segs[0] = s.seg;
                if (nearest(one, cx, cy).distance > reach) continue;
            }
            if (z > top + 1e-9 || (best && z >= *best)) continue;
            best = z;
        }
        return best;
    };
    if (holding(x, y, r, *sampled)) return sampled;
    // Squares over the disc, each held whole by some region at the lowest
    // height of those holding it, the highest of these first cut in four
    // until it lies within kClose of the highest material found at a point
    // of the disc (the sampled floor, or a square's centre), or is smaller
    // than half a micrometre; one that small on the disc's rim may be held
    // at the points of it in the disc alone. The highest then stands over
    // the whole disc: a tab's ramp under part of it is found at what stands
    // there, not at the pass above it. Where some square is not held, the
    // lowest region holding the whole disc.
    constexpr double kSmallest = 5e-5;
    constexpr double kClose = 1e-4;
    constexpr int kMostSquares = 40000;
    const auto whole = holding(x, y, r, std::numeric_limits<double>::infinity());
    const double cap = whole.value_or(std::numeric_limits<double>::infinity());
    struct Square {
        double cx, cy, h, bound;
        bool operator<(const Square& o) const { return bound < o.bound; }
    };
    std::priority_queue<Square> open;
    double found = *sampled;
    // Queues the square of half-side h about (cx, cy) unless it lies beside
    // the disc; false where one too small to cut is held nowhere.
    auto queue = [&](double cx, double cy, double h) {
        const double corner = h * std::sqrt(2.0);
        const double from_centre = std::hypot(cx - x, cy - y);
        // Beside the disc where its point nearest the disc's centre is.
        const double nx = std::clamp(x, cx - h, cx + h), ny = std::clamp(y, cy - h, cy + h);
        if (std::hypot(nx - x, ny - y) > r - kTight) return true;
        if (from_centre <= r)
            if (const auto at = holding(cx, cy, 0, cap)) found = std::max(found, *at);
        auto bound = holding(cx, cy, corner, cap);
        if (h < kSmallest && from_centre + corner > r && (!bound || *bound >= cap)) {
            // Held whole by no region but the one holding the whole disc:
            // at the highest of its centre, its corners and its point
            // nearest the disc's centre that lie in the disc.
            std::optional<double> most;
            for (const auto& [px, py] : {std::pair{cx, cy}, std::pair{cx - h, cy - h}, std::pair{cx + h, cy - h},
                                         std::pair{cx - h, cy + h}, std::pair{cx + h, cy + h}, std::pair{nx, ny}}) {
                if (std::hypot(px - x, py - y) > r - kTight) continue;
                const auto at = holding(px, py, 0, cap);
                if (!at) return false;
                most = std::max(most.value_or(*at), *at);
            }
            if (most && (!bound || *most < *bound)) bound = most;
        }
        if (!bound && h < kSmallest) return false;
        open.push({cx, cy, h, bound.value_or(cap)});
        return true;
    };
    if (!queue(x, y, r)) return whole;
    for (int squares = 0; !open.empty(); ++squares) {
        const Square top = open.top();
        if (top.bound <= found + kClose || top.h < kSmallest || squares > kMostSquares)
            return std::isfinite(top.bound) ? std::optional<double>(std::max(top.bound, *sampled)) : whole;
        open.pop();
        const double q = top.h / 2;
        for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}})
            if (!queue(top.cx + dx * q, top.cy + dy * q, q)) return whole;
    }
    // Every square beside the disc: nothing stands above the sampled floor.
    return sampled;
}

Profile Floors::over_floor(const Path& p, const Profile& prof, double z, double r, double gap, double step) const {
    if (prof.size() < 2) return prof;
    // A profile nowhere above z rises over nothing (an interpolated height
    // passes neither of its knots by more than a rounding).
    double top = -std::numeric_limits<double>::infinity();
    for (const auto& k : prof) top = std::max({top, k.in, k.out});
    if (top <= z + 1e-9 - 1e-12) return prof;
    const bool ordered = std::is_sorted(prof.begin(), prof.end(), [](const Knot& a, const Knot& b) { return a.s < b.s; });
    const double s0 = prof.front().s, s1 = prof.back().s;
    const int n = std::max(1, static_cast<int>(std::ceil((s1 - s0) / step)));
    // At each point looked at, the floor where the profile rises more than
    // the gap over it (asked first whether it lies that low, which most
    // points answer at their first region).
    std::vector<std::optional<double>> low(n + 1);
    std::vector<double> at(n + 1), high(n + 1);
    bool any = false;
    for (int k = 0; k <= n; ++k) {
        at[k] = s0 + (s1 - s0) * k / n;
        high[k] = ordered ? height_at_ordered(prof, at[k]) : height_at(prof, at[k]);
        if (high[k] <= z + 1e-9) continue;
        const P2 q = point_at(p, at[k]);
        const double limit = high[k] - gap;
        const auto f = lowest_holding(q.x, q.y, r, false, limit);
        if (!f || *f > limit + 1e-9) continue;
        low[k] = floor_under(q.x, q.y, r);
        any = any || low[k].has_value();
    }
    if (!any) return prof;
    // Over each run of points that rise too high, a ceiling at the gap over
    // the lowest floor of each point and its neighbours (the floor may fall
    // between them), meeting the profile at the points beside the run.
    Profile out = prof;
    for (int k = 0; k <= n;) {
        if (!low[k]) {
            ++k;
            continue;
        }
        int j = k;
        while (j + 1 <= n && low[j + 1]) ++j;
        Profile ceiling;
        if (k > 0) ceiling.push_back({at[k - 1], high[k - 1], high[k - 1]});
        for (int i = k; i <= j; ++i) {
            double c = *low[i];
            if (i > k) c = std::min(c, *low[i - 1]);
            if (i < j) c = std::min(c, *low[i + 1]);
            c = std::max(z, c + gap);
            ceiling.push_back({at[i], c, c});
        }
        if (j < n) ceiling.push_back({at[j + 1], high[j + 1], high[j + 1]});
        out = lowest(out, ceiling);
        k = j + 1;
    }
    return highest(flat(s0, s1, z), out);
}

bool Floors::listed(std::size_t i, std::pair<int, int> b) const {
    const Swept& s = swept_[i];
    return b.first >= s.lo.first && b.first <= s.hi.first && b.second >= s.lo.second && b.second <= s.hi.second;
}

Floors::Reach Floors::reach_of(std::size_t i, double px, double py, double in, double limit, Path& one) const {
    const Swept& s = swept_[i];
    Reach out;
    if (height_of(s, true) > limit) {
        out.distance = std::numeric_limits<double>::infinity();
        return out;
    }
    // The path's box lies no farther than the path: a point that far from
    // the box is not held (with a margin for rounding).
    const double centre = s.radius + kInside, disc = s.radius - in + kInside;
    const double dx = std::max({s.x0 - px, 0.0, px - s.x1}), dy = std::max({s.y0 - py, 0.0, py - s.y1});
    const double box = dx * dx + dy * dy;
    if (box > (centre + 1e-9) * (centre + 1e-9)) {
        out.distance = std::sqrt(box);
        return out;
    }
    one.segs.assign(1, s.seg);
    out.distance = nearest(one, px, py).distance;
    out.centre = out.distance <= centre;
    out.disc = s.radius >= in - kInside && box <= (disc + 1e-9) * (disc + 1e-9) && out.distance <= disc;
    return out;
}

// lowest_holding(x, y, r, true, limit) at or below `limit`, asked as such:
// a region cut to the limit holds the whole disc, or one holds each of the
// points spread over it; regions cut higher are not looked at.
bool Floors::cut_through_to(double x, double y, double r, double limit, Hint& hint) const {
    Path& one = hint.one;
    const auto b = bucket(x, y);
    hint.at = {x, y}, hint.b = b, hint.margin = 0;
    // The disc: held by the region that held it last, or by one listed in
    // the bucket of its centre; where none holds it, by the points spread
    // over it, none of which is held where its centre is not (how far the
    // nearest region listed there stays from holding the centre: `gap`).
    bool centre = false;
    double gap = std::numeric_limits<double>::infinity();
    auto disc_held = [&](std::size_t i) {
        const Reach h = reach_of(i, x, y, r, limit, one);
        if (h.disc) {
            hint.disc = i;
            hint.margin = swept_[i].radius - r + kInside - h.distance;
            hint.cuts = false;
            return true;
        }
        centre = centre || h.centre;
        gap = std::min(gap, h.distance - (swept_[i].radius + kInside));
        return false;
    };
    const std::size_t last = hint.disc != Hint::kNone && listed(hint.disc, b) ? hint.disc : Hint::kNone;
    if (last != Hint::kNone && disc_held(last)) return true;
    if (const auto it = buckets_.find(b); it != buckets_.end())
        for (const auto i : it->second)
            if (i != last && disc_held(i)) return true;
    if (!centre) {
        hint.margin = gap, hint.cuts = true;
        return false;
    }
    // Whether a region holds the point (px, py), the one that held it last
    // time first.
    auto holds = [&](double px, double py, std::size_t& held) {
        const auto pb = bucket(px, py);
        if (held != Hint::kNone && listed(held, pb) && reach_of(held, px, py, 0, limit, one).centre) return true;
        const auto it = buckets_.find(pb);
        if (it == buckets_.end()) return false;
        for (const auto i : it->second)
            if (i != held && reach_of(i, px, py, 0, limit, one).centre) {
                held = i;
                return true;
            }
        return false;
    };
    const auto& ring = ring_points();
    if (hint.points.size() != ring.size()) hint.points.assign(ring.size(), Hint::kNone);
    for (std::size_t k = 0; k < ring.size(); ++k)
        if (!holds(x + ring[k].ring * r * ring[k].c, y + ring[k].ring * r * ring[k].s, hint.points[k])) return false;
    return true;
}

bool Floors::cuts_at(const Path& p, const Travel& travel, double s, double z, double r, Hint& hint) const {
    // Rounding in the distances lies far below the tenth of a micrometre
    // kept off. The tool moves no farther than the way it runs.
    if (hint.margin > 1e-7) {
        const double along = std::abs(s - hint.s);
        if ((!p.closed || along < travel.length) && travel.per_length * along + travel.jumps < hint.margin - 2e-7)
            return hint.cuts;
    }
    const P2 q = point_at(p, s);
    if (hint.margin > 1e-7 && std::hypot(q.x - hint.at.x, q.y - hint.at.y) < hint.margin - 1e-7) return hint.cuts;
    const bool cuts = !cut_through_to(q.x, q.y, r, z + 1e-6, hint);
    hint.s = s;
    // Points nearer the bucket's edges than the margin may lie in the next.
    const double bx = kBucket * hint.b.first, by = kBucket * hint.b.second;
    hint.margin = std::min({hint.margin, q.x - bx, bx + kBucket - q.x, q.y - by, by + kBucket - q.y});
    return cuts;
}

bool Floors::cut_to(double x, double y, double r, double z) const {
    const auto f = floor_under(x, y, r);
    return f && *f <= z + 1e-6;
}

std::vector<std::pair<double, double>> Floors::live(const Path& p, double s0, double s1, double z, double r,
                                                    double step) const {
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(s1 - s0) / step)));
    auto at = [&](int k) { return s0 + (s1 - s0) * k / n; };
    std::vector<std::pair<double, double>> out;
    Hint hint;
    const Travel travel = travel_of(p);
    int open = -1;
    for (int k = 0; k <= n + 1; ++k) {
        const bool cuts = k <= n && cuts_at(p, travel, at(k), z, r, hint);
        if (cuts && open < 0) open = k;
        if (!cuts && open >= 0) {
            out.push_back({at(std::max(0, open - 1)), at(std::min(n, k))});
            open = -1;
        }
    }
    return out;
}

// The points live() looks at, up to the first that cuts.
bool Floors::removes(const Path& p, double s0, double s1, double z, double r, double step) const {
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(s1 - s0) / step)));
    Hint hint;
    const Travel travel = travel_of(p);
    for (int k = 0; k <= n; ++k)
        if (cuts_at(p, travel, s0 + (s1 - s0) * k / n, z, r, hint)) return true;
    return false;
}

}  // namespace host::cam::motion
