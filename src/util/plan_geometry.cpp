/*
 * Builds and tests axis-aligned boxes, and measures and cuts rings of plan points. The box
 * builders take each bound through lo and hi, so equal values resolve the same way in all of them.
 * The ring functions walk the edges by index modulo the ring's size, so the edge from the last
 * point back to the first is included without a repeated point.
 */
#include "util/plan_geometry.h"

namespace util {

namespace {
// The smaller (larger) of two values; on equal values the first.
double lo(double u, double v) { return v < u ? v : u; }
double hi(double u, double v) { return v > u ? v : u; }
}  // namespace

Box box_of_corners(const Vec2& a, const Vec2& b) {
    return {lo(a[0], b[0]), lo(a[1], b[1]), hi(a[0], b[0]), hi(a[1], b[1])};
}

std::optional<Box> box_of(const Ring& points) {
    if (points.empty()) return std::nullopt;
    Box b{points[0][0], points[0][1], points[0][0], points[0][1]};
    for (const Vec2& p : points) {
        b[0] = lo(b[0], p[0]);
        b[1] = lo(b[1], p[1]);
        b[2] = hi(b[2], p[0]);
        b[3] = hi(b[3], p[1]);
    }
    return b;
}

Box box_union(const Box& a, const Box& b) { return {lo(a[0], b[0]), lo(a[1], b[1]), hi(a[2], b[2]), hi(a[3], b[3])}; }

bool box_contains(const Box& b, const Vec2& p, double pad) {
    return b[0] - pad <= p[0] && p[0] <= b[2] + pad && b[1] - pad <= p[1] && p[1] <= b[3] + pad;
}

double ring_area(const Ring& ring) {
    if (ring.size() < 3) return 0.0;
    double s = 0.0;
    // Shoelace sum: the cross products add up to twice the signed area, hence the halving below.
    for (std::size_t i = 0; i < ring.size(); ++i) s += cross(ring[i], ring[(i + 1) % ring.size()]);
    return s / 2.0;
}

Ring clip_to_half_plane(const Ring& ring, const std::function<double(const Vec2&)>& side) {
    Ring kept;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec2& p = ring[i];
        const Vec2& q = ring[(i + 1) % ring.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0.0) kept.push_back(p);
        if ((sp >= 0.0) != (sq >= 0.0)) {
            // sp and sq fall on different sides here, so the divisor is not zero: sp = 2, sq = -2
            // gives t = 0.5.
            const double t = sp / (sp - sq);
            kept.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return kept;
}

}  // namespace util
