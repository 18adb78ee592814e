#include "host/cam/floors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host::cam::motion {
namespace {

// How far a disc may reach past a swept region and still count as inside it
// (cm): the rounding of paths computed apart.
constexpr double kInside = 1e-4;

}  // namespace

std::pair<int, int> Floors::bucket(double x, double y) const {
    return {static_cast<int>(std::floor(x / kBucket)), static_cast<int>(std::floor(y / kBucket))};
}

void Floors::add(const V3& from, const Move& m, double radius, bool earlier) {
    Swept s;
    s.radius = radius;
    s.earlier = earlier;
    s.z = std::max(from.z, m.end.z);
    if (m.kind == MoveKind::ArcCW || m.kind == MoveKind::ArcCCW)
        s.seg = arc_seg(from.x, from.y, m.end.x, m.end.y, m.cx, m.cy, m.kind == MoveKind::ArcCCW);
    else
        s.seg = line_seg(from.x, from.y, m.end.x, m.end.y);
    // A vertical move leaves the tool's end at its lower height.
    if (!s.seg.arc && s.seg.length < 1e-12) s.z = std::min(from.z, m.end.z);
    double x0 = std::min(s.seg.ax, s.seg.bx), x1 = std::max(s.seg.ax, s.seg.bx);
    double y0 = std::min(s.seg.ay, s.seg.by), y1 = std::max(s.seg.ay, s.seg.by);
    if (s.seg.arc) {
        const double r = std::hypot(s.seg.ax - s.seg.cx, s.seg.ay - s.seg.cy);
        x0 = s.seg.cx - r, x1 = s.seg.cx + r, y0 = s.seg.cy - r, y1 = s.seg.cy + r;
    }
    const auto lo = bucket(x0 - radius, y0 - radius), hi = bucket(x1 + radius, y1 + radius);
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
}

std::optional<double> Floors::lowest_holding(double x, double y, double r, bool through) const {
    const auto it = buckets_.find(bucket(x, y));
    if (it == buckets_.end()) return std::nullopt;
    std::optional<double> out;
    Path one;
    one.segs.resize(1);
    for (const auto i : it->second) {
        const Swept& s = swept_[i];
        const double z = through && s.earlier && s.z < bottom_ - kInside ? -std::numeric_limits<double>::infinity() : s.z;
        if (out && z >= *out) continue;
        if (s.radius < r - kInside) continue;
        one.segs[0] = s.seg;
        if (nearest(one, x, y).distance <= s.radius - r + kInside) out = z;
    }
    return out;
}

std::optional<double> Floors::floor_under(double x, double y, double r) const { return lowest_holding(x, y, r, false); }

bool Floors::removes(const Path& p, double s0, double s1, double z, double r, double step) const {
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(s1 - s0) / step)));
    for (int k = 0; k <= n; ++k) {
        const P2 q = point_at(p, s0 + (s1 - s0) * k / n);
        const auto f = lowest_holding(q.x, q.y, r, true);
        if (!f || *f > z + 1e-6) return true;
    }
    return false;
}

}  // namespace host::cam::motion
