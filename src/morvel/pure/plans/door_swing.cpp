#include "morvel/pure/plans/door_swing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace morvel::door_swing {

namespace {

struct P2 {
    double x, y;
};

// The polygon's part on the side of the line a*x + b*y <= c.
std::vector<P2> clip(const std::vector<P2>& poly, double a, double b, double c) {
    std::vector<P2> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P2 p = poly[i], q = poly[(i + 1) % poly.size()];
        const double dp = a * p.x + b * p.y - c, dq = a * q.x + b * q.y - c;
        if (dp <= 0) out.push_back(p);
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            const double t = dp / (dp - dq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

double area(const std::vector<P2>& poly) {
    double s = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P2 p = poly[i], q = poly[(i + 1) % poly.size()];
        s += p.x * q.y - q.x * p.y;
    }
    return std::abs(s) / 2.0;
}

// The leaf opened `deg` degrees: it opens toward its front, its free edge
// leaving the carcass.
std::vector<P2> opened(const Leaf& leaf, double deg) {
    const double px = leaf.hinge_left ? leaf.x0 : leaf.x1, py = leaf.y_front;
    const double a = (leaf.hinge_left ? -deg : deg) * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    std::vector<P2> poly;
    for (const P2 c : std::array<P2, 4>{{{leaf.x0, leaf.y_front},
                                         {leaf.x1, leaf.y_front},
                                         {leaf.x1, leaf.y_back},
                                         {leaf.x0, leaf.y_back}}})
        poly.push_back({px + ca * (c.x - px) - sa * (c.y - py), py + sa * (c.x - px) + ca * (c.y - py)});
    return poly;
}

}  // namespace

double shared_area(const Leaf& leaf, double deg, const std::vector<Vec2>& convex) {
    if (convex.size() < 3) return 0.0;
    std::vector<P2> ring;
    for (const auto& q : convex) ring.push_back({q[0], q[1]});
    // Counter-clockwise, so that the inside lies left of each edge.
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const P2 p = ring[i], q = ring[(i + 1) % ring.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    if (twice < 0) std::reverse(ring.begin(), ring.end());
    auto poly = opened(leaf, deg);
    for (std::size_t i = 0; i < ring.size() && poly.size() >= 3; ++i) {
        const P2 p = ring[i], q = ring[(i + 1) % ring.size()];
        const double a = q.y - p.y, b = -(q.x - p.x);
        poly = clip(poly, a, b, a * p.x + b * p.y);
    }
    return poly.size() < 3 ? 0.0 : area(poly);
}

double shared_area(const Leaf& leaf, double deg, const Box& box) {
    auto poly = opened(leaf, deg);
    poly = clip(poly, 1, 0, box[2]);
    poly = clip(poly, -1, 0, -box[0]);
    poly = clip(poly, 0, 1, box[3]);
    poly = clip(poly, 0, -1, -box[1]);
    return poly.size() < 3 ? 0.0 : area(poly);
}

Box swept_box(const Leaf& leaf) {
    const double px = leaf.hinge_left ? leaf.x0 : leaf.x1, py = leaf.y_front;
    // Every corner lies within the diagonal of the hinge line, and a turn
    // keeps the distance; the hair covers the rounding of the turned corners.
    const double reach = std::hypot(leaf.x1 - leaf.x0, leaf.y_back - leaf.y_front);
    const double r = reach + 1e-6 * (1.0 + reach);
    return {px - r, py - r, px + r, py + r};
}

bool overlaps(const Box& a, const Box& b) {
    return !(a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1]);
}

int opening_limit(const Leaf& leaf, const std::vector<Box>& boxes, int max_deg, int step, double min_area) {
    if (step <= 0) return max_deg;
    // A box the leaf never reaches shares no area with it: it can stop the
    // leaf only where any shared area at all (none included) stops it.
    const Box swept = swept_box(leaf);
    std::vector<const Box*> near;
    for (const auto& b : boxes)
        if (!(min_area >= 0.0) || overlaps(b, swept)) near.push_back(&b);
    for (int deg = step; deg <= max_deg; deg += step)
        for (const Box* b : near)
            if (shared_area(leaf, deg, *b) > min_area) return deg - step;
    return max_deg;
}

}  // namespace morvel::door_swing
