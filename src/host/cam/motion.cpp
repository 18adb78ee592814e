#include "host/cam/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "util/format.h"
#include "util/pyvalue.h"
#include "util/union_find.h"

namespace host::cam::motion {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kEps = 1e-9;
constexpr double kNone = -std::numeric_limits<double>::infinity();

// The angle swept from a0 to a1 going the given way round, in [0, 2π).
double sweep_between(double a0, double a1, bool ccw) {
    double d = ccw ? a1 - a0 : a0 - a1;
    d = std::fmod(d, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d;
}

double radius_of(const Seg& s) { return std::hypot(s.ax - s.cx, s.ay - s.cy); }

// The point at distance t from the start of one segment.
P2 seg_point(const Seg& s, double t) {
    if (!s.arc) {
        if (s.length <= 0) return {s.ax, s.ay};
        const double f = std::clamp(t / s.length, 0.0, 1.0);
        return {s.ax + (s.bx - s.ax) * f, s.ay + (s.by - s.ay) * f};
    }
    const double r = radius_of(s);
    const double a0 = std::atan2(s.ay - s.cy, s.ax - s.cx);
    const double a = a0 + (s.ccw ? 1 : -1) * (r > 0 ? std::clamp(t, 0.0, s.length) / r : 0);
    return {s.cx + r * std::cos(a), s.cy + r * std::sin(a)};
}

// The part [t0, t1] of one segment.
Seg sub_seg(const Seg& s, double t0, double t1) {
    const P2 a = seg_point(s, t0), b = seg_point(s, t1);
    if (!s.arc) return line_seg(a.x, a.y, b.x, b.y);
    Seg r = s;
    r.ax = a.x, r.ay = a.y, r.bx = b.x, r.by = b.y;
    const double rad = radius_of(s);
    r.sweep = rad > 0 ? (t1 - t0) / rad : 0;
    r.length = t1 - t0;
    return r;
}

// The segment holding arc length s of a path (wrapped for a closed path), and
// s within it.
std::pair<std::size_t, double> locate(const Path& p, double s) {
    const double len = p.length();
    if (p.closed && len > 0) {
        s = std::fmod(s, len);
        if (s < 0) s += len;
    } else {
        s = std::clamp(s, 0.0, len);
    }
    double acc = 0;
    for (std::size_t i = 0; i < p.segs.size(); ++i) {
        if (s <= acc + p.segs[i].length || i + 1 == p.segs.size()) return {i, s - acc};
        acc += p.segs[i].length;
    }
    return {0, 0};
}

// The height of a profile just before (left) or after (right) s; kNone
// outside it. The knots before `from` are passed over (none of them lies
// near s or begins the stretch holding it).
double eval(const Profile& prof, double s, bool right, std::size_t from = 0) {
    if (prof.empty() || s < prof.front().s - kEps || s > prof.back().s + kEps) return kNone;
    for (std::size_t i = from; i < prof.size(); ++i) {
        if (std::abs(prof[i].s - s) <= kEps) return right ? prof[i].out : prof[i].in;
        if (i + 1 < prof.size() && s > prof[i].s && s < prof[i + 1].s) {
            const double f = (s - prof[i].s) / (prof[i + 1].s - prof[i].s);
            return prof[i].out + (prof[i + 1].in - prof[i].out) * f;
        }
    }
    return kNone;
}

// Merges knots at one place and drops those that add nothing (no step, on
// the line through their neighbours).
Profile simplified(const Profile& p) {
    Profile merged;
    for (const auto& k : p) {
        if (!merged.empty() && std::abs(k.s - merged.back().s) <= kEps) {
            merged.back().out = k.out;
            continue;
        }
        merged.push_back(k);
    }
    if (merged.size() <= 2) return merged;
    Profile out{merged.front()};
    for (std::size_t i = 1; i + 1 < merged.size(); ++i) {
        const Knot& k = merged[i];
        const Knot& a = out.back();
        const Knot& b = merged[i + 1];
        if (std::abs(k.in - k.out) <= 1e-12) {
            const double f = (k.s - a.s) / (b.s - a.s);
            if (std::abs(a.out + (b.in - a.out) * f - k.in) <= 1e-12) continue;
        }
        out.push_back(k);
    }
    out.push_back(merged.back());
    return out;
}

}  // namespace

double arc_sweep(const V3& from, const Move& m) {
    const double a0 = std::atan2(from.y - m.cy, from.x - m.cx);
    const double a1 = std::atan2(m.end.y - m.cy, m.end.x - m.cx);
    return sweep_between(a0, a1, m.kind == MoveKind::ArcCCW);
}

double move_length(const V3& from, const Move& m) {
    const double dz = m.end.z - from.z;
    if (m.kind == MoveKind::Rapid || m.kind == MoveKind::Line)
        return std::sqrt((m.end.x - from.x) * (m.end.x - from.x) + (m.end.y - from.y) * (m.end.y - from.y) + dz * dz);
    const double r = std::hypot(from.x - m.cx, from.y - m.cy);
    const double planar = r * arc_sweep(from, m);
    return std::sqrt(planar * planar + dz * dz);
}

Seg line_seg(double ax, double ay, double bx, double by) {
    Seg s;
    s.ax = ax, s.ay = ay, s.bx = bx, s.by = by;
    s.length = std::hypot(bx - ax, by - ay);
    return s;
}

Seg arc_seg(double ax, double ay, double bx, double by, double cx, double cy, bool ccw) {
    Seg s;
    s.arc = true;
    s.ax = ax, s.ay = ay, s.bx = bx, s.by = by, s.cx = cx, s.cy = cy;
    s.ccw = ccw;
    s.sweep = sweep_between(std::atan2(ay - cy, ax - cx), std::atan2(by - cy, bx - cx), ccw);
    s.length = radius_of(s) * s.sweep;
    return s;
}

double Path::length() const {
    double l = 0;
    for (const auto& s : segs) l += s.length;
    return l;
}

P2 point_at(const Path& p, double s) {
    if (p.segs.empty()) return {};
    auto [i, t] = locate(p, s);
    return seg_point(p.segs[i], t);
}

Travel travel_of(const Path& p) {
    Travel t;
    t.length = p.length();
    for (std::size_t i = 0; i < p.segs.size(); ++i) {
        const Seg& g = p.segs[i];
        // A line is followed at its length over the stored one; an arc at
        // its radius over the radius it is turned at, that is 1.
        if (!g.arc && g.length > 0) t.per_length = std::max(t.per_length, std::hypot(g.bx - g.ax, g.by - g.ay) / g.length);
        if (i + 1 == p.segs.size() && !p.closed) break;
        const P2 e = seg_point(g, g.length), b = seg_point(p.segs[(i + 1) % p.segs.size()], 0);
        t.jumps += std::hypot(e.x - b.x, e.y - b.y);
    }
    return t;
}

double signed_area(const Path& p) {
    double a = 0;
    for (const auto& s : p.segs) {
        a += s.ax * s.by - s.bx * s.ay;
        if (s.arc) {
            const double r = radius_of(s);
            a += (s.ccw ? 1 : -1) * r * r * (s.sweep - std::sin(s.sweep));
        }
    }
    return a;
}

Path reversed(const Path& p) {
    Path r;
    r.closed = p.closed;
    for (auto it = p.segs.rbegin(); it != p.segs.rend(); ++it) {
        Seg s = *it;
        std::swap(s.ax, s.bx);
        std::swap(s.ay, s.by);
        s.ccw = !s.ccw;
        r.segs.push_back(s);
    }
    return r;
}

Path rotated(const Path& p, double s) {
    if (!p.closed || p.segs.empty()) return p;
    auto [i, t] = locate(p, s);
    Path r;
    r.closed = true;
    const Seg& first = p.segs[i];
    if (t < first.length - kEps) r.segs.push_back(sub_seg(first, t, first.length));
    for (std::size_t k = 1; k < p.segs.size(); ++k) r.segs.push_back(p.segs[(i + k) % p.segs.size()]);
    if (t > kEps) r.segs.push_back(sub_seg(first, 0, t));
    return r;
}

Nearest nearest(const Seg& s, double x, double y) {
    double t = 0;
    if (!s.arc) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay, l2 = dx * dx + dy * dy;
        t = l2 > 0 ? std::clamp(((x - s.ax) * dx + (y - s.ay) * dy) / l2, 0.0, 1.0) * s.length : 0;
    } else {
        const double r = radius_of(s);
        const double a0 = std::atan2(s.ay - s.cy, s.ax - s.cx);
        const double a = sweep_between(a0, std::atan2(y - s.cy, x - s.cx), s.ccw);
        if (a <= s.sweep) {
            t = a * r;
        } else {
            // Past the arc's end: the nearer of its two ends.
            const P2 e = seg_point(s, s.length);
            t = std::hypot(x - s.ax, y - s.ay) <= std::hypot(x - e.x, y - e.y) ? 0 : s.length;
        }
    }
    const P2 q = seg_point(s, t);
    return {t, std::hypot(x - q.x, y - q.y)};
}

Nearest nearest(const Path& p, double x, double y) {
    Nearest best{0, std::numeric_limits<double>::infinity()};
    double acc = 0;
    for (const auto& s : p.segs) {
        const Nearest n = nearest(s, x, y);
        if (n.distance < best.distance) best = {acc + n.s, n.distance};
        acc += s.length;
    }
    return best;
}

std::vector<double> segment_ends(const Path& p, double a, double b) {
    std::vector<double> at;
    const double len = p.length();
    if (!p.segs.empty() && len > 0) {
        double acc = p.closed ? std::floor(a / len) * len : 0;
        for (std::size_t n = 0; acc < b - kEps && n < 3 * p.segs.size(); ++n) {
            acc += p.segs[n % p.segs.size()].length;
            if (acc > a + kEps && acc < b - kEps) at.push_back(acc);
        }
    }
    at.push_back(b);
    return at;
}

double middle_of_longest_line(const Path& p) {
    double acc = 0, best_len = -1, at = 0;
    for (const auto& s : p.segs) {
        if (!s.arc && s.length > best_len + kEps) best_len = s.length, at = acc + s.length / 2;
        acc += s.length;
    }
    return best_len < 0 ? 0 : at;
}

std::vector<P2> outline(const Path& p, double step) {
    std::vector<P2> pts;
    for (const auto& s : p.segs) {
        pts.push_back({s.ax, s.ay});
        if (s.arc) {
            const int n = std::max(1, static_cast<int>(std::ceil(s.sweep / step)));
            for (int k = 1; k < n; ++k) pts.push_back(seg_point(s, s.length * k / n));
        }
    }
    if (!p.closed && !p.segs.empty()) pts.push_back({p.segs.back().bx, p.segs.back().by});
    return pts;
}

Profile flat(double s0, double s1, double z) { return {{s0, z, z}, {s1, z, z}}; }
Profile ramp(double s0, double z0, double s1, double z1) { return {{s0, z0, z0}, {s1, z1, z1}}; }

Profile highest(const Profile& a, const Profile& b) {
    if (a.empty()) return a;
    const double lo = a.front().s, hi = a.back().s;
    std::vector<double> at;
    for (const auto& k : a) at.push_back(k.s);
    for (const auto& k : b)
        if (k.s > lo + kEps && k.s < hi - kEps) at.push_back(k.s);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end(), [](double x, double y) { return std::abs(x - y) <= kEps; }), at.end());
    Profile out;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double s = at[i];
        Knot k{s, std::max(eval(a, s, false), eval(b, s, false)), std::max(eval(a, s, true), eval(b, s, true))};
        if (i == 0) k.in = k.out;
        if (i + 1 == at.size()) k.out = k.in;
        out.push_back(k);
        if (i + 1 == at.size()) break;
        // Where the two cross between this knot and the next.
        const double t = at[i + 1];
        const double a0 = eval(a, s, true), a1 = eval(a, t, false);
        const double b0 = eval(b, s, true), b1 = eval(b, t, false);
        if (b0 == kNone || b1 == kNone) continue;
        const double d0 = a0 - b0, d1 = a1 - b1;
        if ((d0 > 1e-12 && d1 < -1e-12) || (d0 < -1e-12 && d1 > 1e-12)) {
            const double f = d0 / (d0 - d1);
            const double z = a0 + (a1 - a0) * f;
            out.push_back({s + (t - s) * f, z, z});
        }
    }
    return simplified(out);
}

Profile lowest(const Profile& a, const Profile& b) {
    auto down = [](Profile p) {
        for (auto& k : p) k.in = -k.in, k.out = -k.out;
        return p;
    };
    return down(highest(down(a), down(b)));
}

double height_at(const Profile& prof, double s) { return std::max(eval(prof, s, false), eval(prof, s, true)); }

double height_at_ordered(const Profile& prof, double s) {
    // The knots more than twice the knot tolerance before s neither match
    // it nor begin its stretch but the last of them.
    const auto it = std::lower_bound(prof.begin(), prof.end(), s - 2 * kEps, [](const Knot& k, double v) { return k.s < v; });
    const auto i = static_cast<std::size_t>(it - prof.begin());
    const std::size_t from = i > 0 ? i - 1 : 0;
    return std::max(eval(prof, s, false, from), eval(prof, s, true, from));
}

Profile with_tabs(double s0, double s1, double z, double top, const std::vector<Tab>& tabs, TabShape shape,
                  double period, double ceiling) {
    Profile prof = flat(s0, s1, z);
    if (z >= top - 1e-12) return prof;
    for (const auto& tab : tabs) {
        const double h = tab.length / 2;
        long k0 = 0, k1 = 0;
        if (period > 0) {
            k0 = static_cast<long>(std::floor((s0 - tab.s - h) / period));
            k1 = static_cast<long>(std::ceil((s1 - tab.s + h) / period));
        }
        for (long k = k0; k <= k1; ++k) {
            const double c = tab.s + static_cast<double>(k) * period;
            const double lo = std::max(c - h, s0), hi = std::min(c + h, s1);
            if (hi - lo <= kEps) continue;
            Profile piece;
            if (shape == TabShape::Rectangular) {
                piece = {{lo, z, top}, {hi, top, z}};
            } else {
                auto tri = [&](double s) { return top - (top - z) * std::min(1.0, std::abs(s - c) / h); };
                piece.push_back({lo, tri(lo), tri(lo)});
                if (c > lo + kEps && c < hi - kEps) piece.push_back({c, top, top});
                piece.push_back({hi, tri(hi), tri(hi)});
            }
            prof = highest(prof, piece);
        }
    }
    if (ceiling < top) prof = lowest(prof, flat(s0, s1, std::max(z, ceiling)));
    return prof;
}

void follow(const Path& p, double s0, double s1, const Profile& prof, Feed feed, Toolpath& out) {
    if (p.segs.empty() || prof.empty()) return;
    const double len = p.length();
    auto add = [&](const Move& m) {
        const V3 from = out.end();
        if (move_length(from, m) <= 1e-12) return;
        out.moves.push_back(m);
    };
    auto vertical_to = [&](double z) {
        V3 e = out.end();
        e.z = z;
        add({MoveKind::Line, e, 0, 0, Feed::Plunge});
    };
    // Breakpoints: the profile's knots and the segment ends within [s0, s1].
    std::vector<double> at;
    for (const auto& k : prof)
        if (k.s >= s0 - kEps && k.s <= s1 + kEps) at.push_back(k.s);
    at.push_back(s0);
    at.push_back(s1);
    if (len > 0) {
        const long turns0 = p.closed ? static_cast<long>(std::floor(s0 / len)) : 0;
        const long turns1 = p.closed ? static_cast<long>(std::ceil(s1 / len)) : 0;
        for (long k = turns0; k <= turns1; ++k) {
            double acc = static_cast<double>(k) * len;
            for (const auto& seg : p.segs) {
                acc += seg.length;
                if (acc > s0 + kEps && acc < s1 - kEps) at.push_back(acc);
            }
        }
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end(), [](double x, double y) { return std::abs(x - y) <= kEps; }), at.end());
    vertical_to(eval(prof, at.front(), true));
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        const double u = at[i], v = at[i + 1];
        if (i > 0) {
            const double zi = eval(prof, u, false), zo = eval(prof, u, true);
            if (std::abs(zi - zo) > 1e-12) vertical_to(zo);
        }
        const double zv = eval(prof, v, false);
        auto [si, t] = locate(p, (u + v) / 2);
        const Seg& seg = p.segs[si];
        const P2 q = point_at(p, v);
        Move m;
        m.end = {q.x, q.y, zv};
        m.feed = feed;
        if (seg.arc) {
            m.kind = seg.ccw ? MoveKind::ArcCCW : MoveKind::ArcCW;
            m.cx = seg.cx, m.cy = seg.cy;
        } else {
            m.kind = MoveKind::Line;
        }
        (void)t;
        const V3 from = out.end();
        if (std::hypot(m.end.x - from.x, m.end.y - from.y) <= 1e-12) m.feed = Feed::Plunge;
        add(m);
    }
}

std::vector<double> pass_heights(double top, double bottom, bool multiple, double step) {
    if (!multiple || !(step > 0) || top <= bottom + 1e-9) return {bottom};
    std::vector<double> zs;
    for (int i = 1;; ++i) {
        const double z = top - i * step;
        if (z <= bottom + 1e-6) break;
        zs.push_back(z);
    }
    zs.push_back(bottom);
    return zs;
}

Totals totals(const Toolpath& t, const Feeds& feeds, double feed_scale_pct, double rapid_cm_per_s) {
    Totals r;
    V3 at = t.start;
    for (const auto& m : t.moves) {
        const double l = move_length(at, m);
        switch (m.feed) {
            case Feed::Rapid: r.rapid_length += l; break;
            case Feed::Cutting: r.cutting_length += l; break;
            case Feed::Plunge: r.plunge_length += l; break;
        }
        at = m.end;
    }
    const double scale = feed_scale_pct / 100.0;
    if (r.cutting_length > 0) r.seconds += r.cutting_length / (feeds.cutting * scale) * 60.0;
    if (r.plunge_length > 0) r.seconds += r.plunge_length / (feeds.plunge * scale) * 60.0;
    if (r.rapid_length > 0) r.seconds += r.rapid_length / rapid_cm_per_s;
    return r;
}

std::string describe(const Move& m, const Feeds& feeds) {
    auto xyz = [](const V3& p) {
        return util::format("(%s, %s, %s)", util::repr(p.x), util::repr(p.y), util::repr(p.z));
    };
    const double f = m.feed == Feed::Cutting ? feeds.cutting : feeds.plunge;
    switch (m.kind) {
        case MoveKind::Rapid: return "rapid " + xyz(m.end);
        case MoveKind::Line: return "feed " + xyz(m.end) + " F" + util::repr(f);
        case MoveKind::ArcCW:
        case MoveKind::ArcCCW:
            return std::string(m.kind == MoveKind::ArcCW ? "arc cw " : "arc ccw ") + xyz(m.end) + " about (" +
                   util::repr(m.cx) + ", " + util::repr(m.cy) + ") F" + util::repr(f);
    }
    return {};
}

namespace {

P2 entry_of(const PassEnds& p, bool rev) { return rev ? p.end : p.start; }
P2 exit_of(const PassEnds& p, bool rev) { return rev ? p.start : p.end; }
double gap(P2 a, P2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The pass entered nearest `at` (a reversible one at either end; the first
// on a tie) among those `may(pass, reversed)` lets run, asked only of the
// passes nearer than the best so far; none when it lets none.
template <class May>
std::optional<PassOrder> nearest_entry(const std::vector<PassEnds>& passes, P2 at, May&& may) {
    std::optional<PassOrder> pick;
    double best = 0;
    for (std::size_t i = 0; i < passes.size(); ++i)
        for (bool rev : {false, true}) {
            if (rev && !passes[i].reversible) continue;
            const double d = gap(at, entry_of(passes[i], rev));
            if (pick && d >= best - 1e-12) continue;
            if (may(i, rev)) pick = PassOrder{i, rev}, best = d;
        }
    return pick;
}

}  // namespace

double rapid_length(const std::vector<PassEnds>& passes, const std::vector<PassOrder>& order, P2 from) {
    double total = 0;
    P2 at = from;
    for (const auto& o : order) {
        total += gap(at, entry_of(passes[o.pass], o.reversed));
        at = exit_of(passes[o.pass], o.reversed);
    }
    return total;
}

std::vector<PassOrder> order_nearest(const std::vector<PassEnds>& paths, const std::vector<std::size_t>& depths, P2 from) {
    std::vector<std::size_t> left = depths;
    std::size_t total = 0;
    for (auto n : depths) total += n;
    std::vector<PassOrder> out;
    P2 at = from;
    for (std::size_t step = 0; step < total; ++step) {
        std::size_t best = paths.size();
        bool best_rev = false;
        double best_d = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (left[i] == 0) continue;
            for (bool rev : {false, true}) {
                if (rev && !paths[i].reversible) continue;
                const double d = gap(at, entry_of(paths[i], rev));
                if (best == paths.size() || d < best_d - 1e-12) best = i, best_rev = rev, best_d = d;
            }
        }
        --left[best];
        out.push_back({best, best_rev});
        at = exit_of(paths[best], best_rev);
    }
    return out;
}

namespace {

// The parts joined to the sheet by the passes not run (`run[i]` false),
// as a union-find over the part numbers, the sheet the last node.
using Joins = util::UnionFind;

// The holds of a level's passes: the straight passes on one line that
// share a stretch and join the same two sides are one, standing until the
// passes run have gone over the whole stretch they span together; every
// other pass is a hold of its own.
class Holds {
public:
    Holds(const std::vector<PassEnds>& passes, const std::vector<PassSides>& sides) {
        const std::size_t n = passes.size();
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i < n && sides.size() == n; ++i)
            if (passes[i].line && !passes[i].strokes && gap(passes[i].start, passes[i].end) > kTol) lines.push_back(i);
        auto same_sides = [&](std::size_t i, std::size_t j) {
            return (sides[i].a == sides[j].a && sides[i].b == sides[j].b) || (sides[i].a == sides[j].b && sides[i].b == sides[j].a);
        };
        util::UnionFind uf(n);
        for (std::size_t x = 0; x < lines.size(); ++x)
            for (std::size_t y = x + 1; y < lines.size(); ++y) {
                const std::size_t i = lines[x], j = lines[y];
                if (!same_sides(i, j)) continue;
                const Frame f(passes[i]);
                if (f.off(passes[j].start) > kTol || f.off(passes[j].end) > kTol) continue;
                const auto [a0, a1] = f.span(passes[i]);
                const auto [b0, b1] = f.span(passes[j]);
                if (std::min(a1, b1) - std::max(a0, b0) > kTol) uf.join(i, j);
            }
        std::map<std::size_t, std::vector<std::size_t>> members;
        for (std::size_t i : lines) members[uf.root(i)].push_back(i);
        for (auto& [root, m] : members) {
            if (m.size() < 2) continue;
            Group g;
            const Frame f(passes[m.front()]);
            for (std::size_t i : m) g.members.push_back({i, f.span(passes[i])});
            groups_.push_back(std::move(g));
        }
    }
    // Per pass, whether it still holds what it joins once `run` have run:
    // each of one hold as that hold does, run or not.
    std::vector<bool> standing(const std::vector<bool>& run) const {
        std::vector<bool> out(run.size());
        for (std::size_t i = 0; i < run.size(); ++i) out[i] = !run[i];
        for (const auto& g : groups_) {
            double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
            std::vector<std::pair<double, double>> gone;
            for (const auto& [i, span] : g.members) {
                lo = std::min(lo, span.first), hi = std::max(hi, span.second);
                if (run[i]) gone.push_back(span);
            }
            std::sort(gone.begin(), gone.end());
            double reach = lo;
            for (const auto& [a, b] : gone)
                if (a <= reach + kTol) reach = std::max(reach, b);
            const bool stands = reach < hi - kTol;
            for (const auto& m : g.members) out[m.first] = stands;
        }
        return out;
    }

private:
    // How far apart passes may lie and still run on one line, and share no
    // stretch (10 µm).
    static constexpr double kTol = 1e-3;
    // A pass's line: how far a point lies along it from its start, and off it.
    struct Frame {
        P2 a;
        double ux = 0, uy = 0;
        explicit Frame(const PassEnds& p) : a(p.start) {
            const double l = gap(p.start, p.end);
            ux = (p.end.x - p.start.x) / l, uy = (p.end.y - p.start.y) / l;
        }
        double along(P2 q) const { return (q.x - a.x) * ux + (q.y - a.y) * uy; }
        double off(P2 q) const { return std::abs((q.x - a.x) * uy - (q.y - a.y) * ux); }
        std::pair<double, double> span(const PassEnds& p) const {
            const double s = along(p.start), e = along(p.end);
            return {std::min(s, e), std::max(s, e)};
        }
    };
    struct Group {
        std::vector<std::pair<std::size_t, std::pair<double, double>>> members;
    };
    std::vector<Group> groups_;
};

}  // namespace

std::vector<bool> holding(const std::vector<PassEnds>& passes, const std::vector<PassSides>& sides, const std::vector<bool>& ran) {
    return Holds(passes, sides).standing(ran);
}

std::vector<PassOrder> order_freeing(const std::vector<PassEnds>& passes, const std::vector<PassSides>& sides, P2 from) {
    const std::size_t n = passes.size();
    std::vector<PassOrder> given;
    for (std::size_t i = 0; i < n; ++i) given.push_back({i, false});
    if (sides.size() != n) return given;
    for (const auto& s : sides)
        if (s.a == PassSides::kUnknownWaste || s.b == PassSides::kUnknownWaste) return given;
    auto joins = [&](std::size_t i) { return sides[i].a != PassSides::kNothing && sides[i].b != PassSides::kNothing; };
    // The parts as nodes 0..parts-1, the sheet as node `parts`.
    std::map<int, std::size_t> node_of;
    for (const auto& s : sides)
        for (int k : {s.a, s.b})
            if (k >= 0) node_of.emplace(k, 0);
    std::size_t parts = 0;
    for (auto& [k, v] : node_of) v = parts++;
    const std::size_t sheet = parts;
    auto node = [&](int k) { return k < 0 ? sheet : node_of.at(k); };
    // Which parts the sheet holds when the passes `run` have run.
    // With `to_sheet`: only the parts the passes join to the sheet.
    // Passes on one line over one stretch are one hold.
    const Holds holds(passes, sides);
    auto held = [&](const std::vector<bool>& run, bool to_sheet = false) {
        Joins j(parts + 1);
        const auto stands = holds.standing(run);
        for (std::size_t i = 0; i < n; ++i)
            if (stands[i] && joins(i)) j.join(node(sides[i].a), node(sides[i].b));
        // A part joined to another is held as much as one joined to the
        // sheet: the two can still shift only together.
        std::vector<std::size_t> members(parts + 1, 0);
        for (std::size_t k = 0; k < parts; ++k) ++members[j.root(k)];
        std::vector<bool> out(parts);
        for (std::size_t k = 0; k < parts; ++k)
            out[k] = j.root(k) == j.root(sheet) || (!to_sheet && members[j.root(k)] > 1);
        return out;
    };
    std::vector<long> rank(parts, -1);  // the step of the given order that frees the part
    std::vector<bool> given_frees(n, false);
    {
        std::vector<bool> run(n, false);
        std::vector<bool> was = held(run);
        for (std::size_t i = 0; i < n; ++i) {
            run[i] = true;
            const auto now = held(run);
            for (std::size_t k = 0; k < parts; ++k)
                if (was[k] && !now[k]) rank[k] = static_cast<long>(i), given_frees[i] = true;
            was = now;
        }
    }
    // Each pass joins its sides from the rank of the earlier-freed one on
    // (the sheet is never freed).
    auto rank_of = [&](std::size_t v) { return v == sheet ? std::numeric_limits<long>::max() : rank[v]; };
    std::vector<std::size_t> by_level(n);
    for (std::size_t i = 0; i < n; ++i) by_level[i] = i;
    auto level = [&](std::size_t i) { return std::min(rank_of(node(sides[i].a)), rank_of(node(sides[i].b))); };
    std::stable_sort(by_level.begin(), by_level.end(), [&](auto x, auto y) { return level(x) > level(y); });
    std::vector<std::size_t> by_rank;
    for (std::size_t k = 0; k < parts; ++k)
        if (rank[k] >= 0) by_rank.push_back(k);
    std::stable_sort(by_rank.begin(), by_rank.end(), [&](auto x, auto y) { return rank[x] > rank[y]; });
    auto hangs_well = [&](const std::vector<bool>& run, const std::vector<bool>& h) {
        // The parts taken latest-freed first: each held part that reaches
        // the sheet must reach it through the parts taken so far (one held
        // only by another part hangs on nothing).
        Joins all(parts + 1);
        const auto stands = holds.standing(run);
        for (std::size_t i = 0; i < n; ++i)
            if (stands[i] && joins(i)) all.join(node(sides[i].a), node(sides[i].b));
        Joins j(parts + 1);
        std::size_t e = 0;
        for (std::size_t at = 0; at < by_rank.size();) {
            const long r = rank[by_rank[at]];
            for (; e < n && level(by_level[e]) >= r; ++e)
                if (stands[by_level[e]] && joins(by_level[e])) j.join(node(sides[by_level[e]].a), node(sides[by_level[e]].b));
            for (; at < by_rank.size() && rank[by_rank[at]] == r; ++at)
                if (h[by_rank[at]] && all.root(by_rank[at]) == all.root(sheet) && j.root(by_rank[at]) != j.root(sheet))
                    return false;
        }
        return true;
    };
    // Whether a step that freed what `now` held and `then` no longer holds
    // freed only parts the given order frees next.
    auto frees_next = [&](const std::vector<bool>& now, const std::vector<bool>& then) {
        long lowest = -1;
        for (std::size_t k = 0; k < parts; ++k)
            if (now[k] && rank[k] >= 0 && (lowest < 0 || rank[k] < lowest)) lowest = rank[k];
        bool frees = false;
        for (std::size_t k = 0; k < parts; ++k)
            if (now[k] && !then[k]) {
                if (rank[k] != lowest) return false;
                frees = true;
            }
        // Parts the given order frees together come free together.
        if (frees)
            for (std::size_t k = 0; k < parts; ++k)
                if (then[k] && rank[k] == lowest) return false;
        return true;
    };
    // Whether pass i, run where `now` turned into `then`, may: it frees
    // only parts the given order frees next, and, a pass of strokes, none
    // unless the given order has it free some (its strokes after the first
    // would run on beside the part the first freed).
    auto may_step = [&](std::size_t i, const std::vector<bool>& now, const std::vector<bool>& then) {
        if (!frees_next(now, then)) return false;
        if (!passes[i].strokes || given_frees[i]) return true;
        for (std::size_t k = 0; k < parts; ++k)
            if (now[k] && !then[k]) return false;
        return true;
    };
    // The parts beside each pass (its sides and the parts near its way)
    // that a pass holds, as nodes.
    std::vector<std::vector<std::size_t>> beside(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k : sides[i].near)
            if (const auto it = node_of.find(k); it != node_of.end()) beside[i].push_back(it->second);
        for (int k : {sides[i].a, sides[i].b})
            if (k >= 0) beside[i].push_back(node_of.at(k));
    }
    // Whether the pass just run (the last in `run`) parted from the sheet a
    // part beside a pass still to run: parts joined only to each other come
    // loose together. The two parts a pass still to run joins come loose
    // together, so it runs after both are loose whatever the order: that
    // pass is not counted against them, lest no order keep to the rule and
    // every other pass run beside whatever is free.
    // Whether part k is one of the two parts pass i joins.
    auto between = [&](std::size_t i, std::size_t k) {
        return sides[i].a >= 0 && sides[i].b >= 0 && (k == node(sides[i].a) || k == node(sides[i].b));
    };
    auto frees_beside = [&](const std::vector<bool>& run, std::size_t just) {
        std::vector<bool> before = run;
        before[just] = false;
        const auto was = held(before, true), is = held(run, true);
        // A pass whose hold others have taken has only crumbs left: it
        // does not run.
        const auto stands = holds.standing(run);
        for (std::size_t i = 0; i < n; ++i) {
            if (run[i] || !stands[i]) continue;
            for (auto k : beside[i])
                if (!between(i, k) && was[k] && !is[k]) return true;
        }
        return false;
    };
    auto keeps_to = [&](const std::vector<PassOrder>& order, bool beside_rule) {
        std::vector<bool> run(n, false);
        std::vector<bool> now = held(run);
        for (const auto& o : order) {
            run[o.pass] = true;
            auto then = held(run);
            if (!may_step(o.pass, now, then) || (beside_rule && frees_beside(run, o.pass))) return false;
            now = std::move(then);
        }
        return true;
    };
    // Nearest entry next among the passes that may run and leave every part
    // hanging well (and, with `beside_rule`, free no part beside a pass
    // still to run); shorter than n passes where none may run.
    auto nearest_next = [&](bool beside_rule) {
        std::vector<PassOrder> out;
        std::vector<bool> run(n, false);
        std::vector<bool> now = held(run);
        P2 at = from;
        for (std::size_t step = 0; step < n; ++step) {
            auto may = [&](bool beside) {
                return [&, beside](std::size_t i, bool) {
                    if (run[i]) return false;
                    run[i] = true;
                    const auto then = held(run);
                    const bool ok = may_step(i, now, then) && hangs_well(run, then) && !(beside && frees_beside(run, i));
                    run[i] = false;
                    return ok;
                };
            };
            auto pick = nearest_entry(passes, at, may(true));
            if (!pick && !beside_rule) pick = nearest_entry(passes, at, may(false));
            if (!pick) break;
            run[pick->pass] = true;
            now = held(run);
            out.push_back(*pick);
            at = exit_of(passes[pick->pass], pick->reversed);
        }
        return out;
    };
    // The given order with, before each pass that parts some parts from
    // the sheet, the passes still to run beside those parts that may run
    // there (each freeing nothing out of order and parting nothing beside a
    // pass still to run): where the nearest search ends early, the given
    // order so mended may keep to the rule.
    auto beside_first = [&] {
        std::vector<PassOrder> out;
        std::vector<bool> run(n, false);
        std::vector<bool> now = held(run);
        for (std::size_t g = 0; g < n; ++g) {
            if (run[g]) continue;
            run[g] = true;
            const auto is = held(run, true);
            run[g] = false;
            const auto was = held(run, true);
            for (std::size_t i = 0; i < n; ++i) {
                if (run[i] || i == g ||
                    std::none_of(beside[i].begin(), beside[i].end(), [&](std::size_t k) { return was[k] && !is[k]; }))
                    continue;
                run[i] = true;
                auto then = held(run);
                if (may_step(i, now, then) && !frees_beside(run, i)) {
                    now = std::move(then);
                    out.push_back({i, false});
                } else {
                    run[i] = false;
                }
            }
            run[g] = true;
            now = held(run);
            out.push_back({g, false});
        }
        return out;
    };
    // An order that runs no pass beside a part already free, where the
    // nearest search or the given order so mended finds one, stands before
    // a shorter given one that does; else the given order unless the search
    // is shorter.
    std::vector<PassOrder> base = given;
    bool given_beside = keeps_to(given, true);
    if (!given_beside) {
        if (auto mended = beside_first(); keeps_to(mended, true)) base = std::move(mended), given_beside = true;
    }
    std::vector<PassOrder> greedy = nearest_next(true);
    const bool greedy_beside = greedy.size() == n;
    if (!greedy_beside && !given_beside) greedy = nearest_next(false);
    const bool beside_rule = greedy_beside || given_beside;
    const bool shorter = greedy.size() == n && rapid_length(passes, greedy, from) < rapid_length(passes, base, from);
    std::vector<PassOrder> order = (greedy_beside && !given_beside) || shorter ? greedy : base;
    // Where no order keeps to it, as few passes beside a free part as the
    // search and the given order allow: the passes of `o` that run while a
    // part beside them is loose (the two a pass joins not counted, as
    // above).
    auto beside_count = [&](const std::vector<PassOrder>& o) {
        std::vector<bool> run(n, false);
        std::size_t count = 0;
        for (const auto& p : o) {
            const auto is = held(run, true);
            if (holds.standing(run)[p.pass] &&
                std::any_of(beside[p.pass].begin(), beside[p.pass].end(),
                            [&](std::size_t k) { return !between(p.pass, k) && !is[k]; }))
                ++count;
            run[p.pass] = true;
        }
        return count;
    };
    std::size_t fewest_beside = 0;
    if (!beside_rule) {
        const std::size_t by_given = beside_count(base), by_greedy = greedy.size() == n ? beside_count(greedy) : by_given + 1;
        order = by_greedy < by_given || (by_greedy == by_given && shorter) ? greedy : base;
        fewest_beside = std::min(by_given, by_greedy);
    }
    auto keeps = [&](const std::vector<PassOrder>& o) { return keeps_to(o, beside_rule) && (beside_rule || beside_count(o) <= fewest_beside); };
    // Then each pass moved, or turned, to wherever it shortens the rapids
    // most while the order keeps to the rules, until none does.
    for (int round = 0; round < 100; ++round) {
        bool better = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double now = rapid_length(passes, order, from);
            std::vector<PassOrder> rest = order;
            const PassOrder moved = rest[i];
            rest.erase(rest.begin() + static_cast<long>(i));
            // Each try's rapid length as rapid_length() sums it, the same
            // gaps added in the same order: the gaps of `rest` apart and the
            // running total before each place, measured once for all places.
            const std::size_t m = rest.size();
            std::vector<double> rest_gap(m), before(m + 1, 0.0);
            for (std::size_t k = 0; k < m; ++k) {
                rest_gap[k] = gap(k == 0 ? from : exit_of(passes[rest[k - 1].pass], rest[k - 1].reversed),
                                  entry_of(passes[rest[k].pass], rest[k].reversed));
                before[k + 1] = before[k] + rest_gap[k];
            }
            std::vector<std::pair<double, std::vector<PassOrder>>> tries;
            for (std::size_t j = 0; j <= m; ++j)
                for (bool rev : {false, true}) {
                    if (rev && !passes[moved.pass].reversible) continue;
                    const PassEnds& p = passes[moved.pass];
                    double l = before[j] + gap(j == 0 ? from : exit_of(passes[rest[j - 1].pass], rest[j - 1].reversed), entry_of(p, rev));
                    if (j < m) l += gap(exit_of(p, rev), entry_of(passes[rest[j].pass], rest[j].reversed));
                    for (std::size_t k = j + 1; k < m; ++k) l += rest_gap[k];
                    if (!(l < now - 1e-9)) continue;
                    std::vector<PassOrder> t = rest;
                    t.insert(t.begin() + static_cast<long>(j), PassOrder{moved.pass, rev});
                    tries.emplace_back(l, std::move(t));
                }
            std::stable_sort(tries.begin(), tries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [l, t] : tries)
                if (keeps(t)) {
                    order = std::move(t);
                    better = true;
                    break;
                }
        }
        if (!better) break;
    }
    return order;
}

std::vector<PassOrder> order_passes(const std::vector<PassEnds>& passes, P2 from) {
    const std::size_t n = passes.size();
    std::vector<PassOrder> tour;
    std::vector<bool> used(n, false);
    P2 at = from;
    for (std::size_t step = 0; step < n; ++step) {
        const auto pick = *nearest_entry(passes, at, [&](std::size_t i, bool) { return !used[i]; });
        used[pick.pass] = true;
        tour.push_back(pick);
        at = exit_of(passes[pick.pass], pick.reversed);
    }
    // 2-opt: turn the stretch i..j round where every pass in it may turn.
    auto turnable = [&](std::size_t i) {
        const PassEnds& p = passes[tour[i].pass];
        return p.reversible || gap(p.start, p.end) < 1e-12;
    };
    for (int round = 0; round < 50; ++round) {
        bool better = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!turnable(i)) continue;
            const P2 before = i == 0 ? from : exit_of(passes[tour[i - 1].pass], tour[i - 1].reversed);
            for (std::size_t j = i; j < n && turnable(j); ++j) {
                if (j == i && gap(passes[tour[i].pass].start, passes[tour[i].pass].end) < 1e-12) continue;
                // Now: before -> entry(i) ... exit(j) -> entry(j + 1).
                const PassEnds& a = passes[tour[i].pass];
                const PassEnds& b = passes[tour[j].pass];
                const double now = gap(before, entry_of(a, tour[i].reversed)) +
                                   (j + 1 < n ? gap(exit_of(b, tour[j].reversed), entry_of(passes[tour[j + 1].pass], tour[j + 1].reversed)) : 0);
                // Turned: before -> exit(j) reversed ... entry(i) reversed -> entry(j + 1).
                const double then = gap(before, exit_of(b, tour[j].reversed)) +
                                    (j + 1 < n ? gap(entry_of(a, tour[i].reversed), entry_of(passes[tour[j + 1].pass], tour[j + 1].reversed)) : 0);
                if (then < now - 1e-9) {
                    std::reverse(tour.begin() + static_cast<long>(i), tour.begin() + static_cast<long>(j) + 1);
                    for (std::size_t k = i; k <= j; ++k)
                        if (passes[tour[k].pass].reversible) tour[k].reversed = !tour[k].reversed;
                    better = true;
                }
            }
        }
        if (!better) break;
    }
    return tour;
}

}  // namespace host::cam::motion
