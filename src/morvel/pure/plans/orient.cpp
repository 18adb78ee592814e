/*
 * Works out which way a rectangle on plan faces, and for most callers the frame that goes with it:
 * an origin corner on the front edge, a width direction along that edge and a depth direction
 * running from front to back. The facing can come from a target point, from neighbours that form a
 * run, from a small triangle drawn as an arrow, or from the walls its edges stand on. Axis-aligned
 * boxes first get a depth axis and then a frame from _axis_frame. Turned rectangles go through
 * rect_corners_ccw, whose corner order the wall and arrow functions rely on. No state is kept
 * between calls.
 */
#include "morvel/pure/plans/orient.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvel::orient {

namespace {

constexpr Vec3 X_AXIS = {1.0, 0.0, 0.0};
constexpr Vec3 Y_AXIS = {0.0, 1.0, 0.0};

struct Fields {
    double w, d, ox, oy;
    std::optional<Vec3> wdir, ddir;
};

// A rectangle with no depth of its own takes default_depth here, so that footprint_center and
// footprint_bbox measure the same shape.
Fields fields_of(const DrawnRect& rt, double default_depth) {
    return {rt.width, rt.depth.value_or(default_depth), rt.x, rt.y, rt.wdir, rt.ddir};
}

}  // namespace

// Goes half the width and half the depth from the drawn corner. From (100, 0), with 60 of width
// along (0, 1) and 40 of depth along (-1, 0), the centre is (80, 30). Unless both directions are
// present, the rectangle counts as axis-aligned and grows toward +X and +Y.
Vec2 footprint_center(const DrawnRect& rt, double default_depth) {
    const Fields f = fields_of(rt, default_depth);
    if (!f.wdir || !f.ddir) return {f.ox + 0.5 * f.w, f.oy + 0.5 * f.d};
    const Vec3& wd = *f.wdir;
    const Vec3& dd = *f.ddir;
    return {f.ox + 0.5 * f.w * wd[0] + 0.5 * f.d * dd[0], f.oy + 0.5 * f.w * wd[1] + 0.5 * f.d * dd[1]};
}

Box footprint_bbox(const DrawnRect& rt, double default_depth) {
    const Fields f = fields_of(rt, default_depth);
    if (!f.wdir || !f.ddir) return {f.ox, f.oy, f.ox + f.w, f.oy + f.d};
    const Vec3& wd = *f.wdir;
    const Vec3& dd = *f.ddir;
    // A direction may point toward negative X or Y, so the drawn corner need not be the lowest one
    // and all four must be compared. From (100, 0), with 60 along (0, 1) and 40 along (-1, 0), the
    // box is 60, 0, 100, 60.
    const Vec2 pts[4] = {
        {f.ox, f.oy},
        {f.ox + f.w * wd[0], f.oy + f.w * wd[1]},
        {f.ox + f.d * dd[0], f.oy + f.d * dd[1]},
        {f.ox + f.w * wd[0] + f.d * dd[0], f.oy + f.w * wd[1] + f.d * dd[1]},
    };
    Box b = {pts[0][0], pts[0][1], pts[0][0], pts[0][1]};
    for (const Vec2& p : pts) {
        b[0] = std::min(b[0], p[0]);
        b[1] = std::min(b[1], p[1]);
        b[2] = std::max(b[2], p[0]);
        b[3] = std::max(b[3], p[1]);
    }
    return b;
}

bool is_collinear(const std::vector<Vec2>& centers, double tol) {
    if (centers.size() < 2) return true;
    double x0 = centers[0][0], x1 = x0, y0 = centers[0][1], y1 = y0;
    for (const Vec2& c : centers) {
        x0 = std::min(x0, c[0]);
        x1 = std::max(x1, c[0]);
        y0 = std::min(y0, c[1]);
        y1 = std::max(y1, c[1]);
    }
    // Only rows along X or Y pass: centres on a diagonal spread in both directions. The spread
    // must be strictly less than tol, while fewer than two centres have already counted as a row.
    return std::min(x1 - x0, y1 - y0) < tol;
}

// Finds the depth axis from the neighbours that touch this box. Neighbours to the left or right
// mean the run goes along X, so the depth lies along Y and the answer is false; neighbours above
// or below give true. No neighbours, or as many of one sort as of the other, give no answer and
// leave the choice to the caller.
std::optional<bool> run_perp_is_x(double bx0, double by0, double bx1, double by1, const std::vector<Box>& others) {
    const double ext_x = bx1 - bx0, ext_y = by1 - by0;
    int x_adj = 0, y_adj = 0;
    for (const auto& [ox0, oy0, ox1, oy1] : others) {
        // Overlaps come out negative when the boxes are apart on that axis. They are held against
        // the larger of the two extents, so a small box against a long side does not pass for the
        // next one in a run.
        const double y_ov = std::min(by1, oy1) - std::max(by0, oy0);
        const double x_ov = std::min(bx1, ox1) - std::max(bx0, ox0);
        if ((std::fabs(ox1 - bx0) <= ADJ_TOL || std::fabs(ox0 - bx1) <= ADJ_TOL) &&
            y_ov >= ALIGN_FRAC * std::max(ext_y, oy1 - oy0))
            ++x_adj;
        if ((std::fabs(oy1 - by0) <= ADJ_TOL || std::fabs(oy0 - by1) <= ADJ_TOL) &&
            x_ov >= ALIGN_FRAC * std::max(ext_x, ox1 - ox0))
            ++y_adj;
    }
    if (y_adj > x_adj) return true;
    if (x_adj > y_adj) return false;
    return std::nullopt;
}

// The plain mean of the footprint centres: a large rectangle weighs no more than a small one.
std::optional<Vec2> layout_centroid(const std::vector<DrawnRect>& rects, double default_depth) {
    if (rects.empty()) return std::nullopt;
    double sx = 0.0, sy = 0.0;
    for (const DrawnRect& r : rects) {
        const Vec2 c = footprint_center(r, default_depth);
        sx += c[0];
        sy += c[1];
    }
    const double n = static_cast<double>(rects.size());
    return Vec2{sx / n, sy / n};
}

std::string dir_name(const Vec2& v) {
    // An exact diagonal is named by its X part, and a zero vector comes out as "+X".
    if (std::fabs(v[0]) >= std::fabs(v[1])) return v[0] >= 0 ? "+X" : "-X";
    return v[1] >= 0 ? "+Y" : "-Y";
}

std::string dir_name(const Vec3& v) { return dir_name(Vec2{v[0], v[1]}); }

// ---------------------------------------------------------------------------

namespace detail {

// The depth points away from the side faced, so the front looks along minus the depth direction.
// In each of the four frames the depth is the width direction turned a quarter left, and the
// origin is the corner from which both run over the box. Facing +X on a box 0, 0, 60, 40 gives
// origin (60, 0), width along +Y and depth along -X.
OrientFrame _axis_frame(bool depth_along_x, bool positive, double bx0, double by0, double bx1, double by1) {
    if (depth_along_x) {
        if (positive) return {{0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}, {bx1, by0}, true};
        return {{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {bx0, by1}, true};
    }
    if (positive) return {{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {bx1, by1}, false};
    return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {bx0, by0}, false};
}

OrientFrame _frame_toward(bool depth_along_x, const Vec2& target, double bx0, double by0, double bx1, double by1) {
    // The side is chosen by the box's middle, so a target above the box still picks one. A target
    // exactly level with the middle gives the positive side.
    const bool positive = depth_along_x ? target[0] >= (bx0 + bx1) * 0.5 : target[1] >= (by0 + by1) * 0.5;
    return _axis_frame(depth_along_x, positive, bx0, by0, bx1, by1);
}

bool _auto_depth_axis(double bx0, double by0, double bx1, double by1, const Vec2& target, const std::vector<Box>& others,
                      double square_ratio) {
    // A run outranks both shape and target, so that a box keeps the depth of the neighbours it
    // lines up with.
    if (const auto run = run_perp_is_x(bx0, by0, bx1, by1, others)) return *run;
    const double ext_x = bx1 - bx0, ext_y = by1 - by0;
    const double lo = std::min(ext_x, ext_y), hi = std::max(ext_x, ext_y);
    // The first test lets a box of no size count as square, so the target decides for it and not a
    // comparison of two zero sides.
    const bool near_square = hi <= 0.0 || lo >= square_ratio * hi;
    // The depth runs along the shorter side of a clearly oblong box, whatever the target: 60 by
    // 120 gives depth along X.
    if (!near_square) return ext_x < ext_y;
    const double over_x = std::max({target[0] - bx1, bx0 - target[0], 0.0});
    const double over_y = std::max({target[1] - by1, by0 - target[1], 0.0});
    // A target over the box has no overhang to compare, so the shorter side decides again, with X
    // taken when the sides are equal.
    if (over_x == 0.0 && over_y == 0.0) return ext_x <= ext_y;
    return over_x >= over_y;
}

}  // namespace detail

OrientFrame orient_auto(double bx0, double by0, double bx1, double by1, const Vec2& target,
                        const std::vector<Box>& others, double square_ratio) {
    const bool axis = detail::_auto_depth_axis(bx0, by0, bx1, by1, target, others, square_ratio);
    return detail::_frame_toward(axis, target, bx0, by0, bx1, by1);
}

// Faces the side beyond which the target lies furthest, with no regard for how oblong the box is.
// For a box 0, 0, 60, 40 and target (100, 50), the overhangs are 40 and 10, so the front faces +X.
OrientFrame orient_by_overhang(double bx0, double by0, double bx1, double by1, const Vec2& target) {
    const double ext_x = bx1 - bx0, ext_y = by1 - by0;
    auto over = [](double t, double lo, double hi, double& amount) {
        if (t > hi) {
            amount = t - hi;
            return true;
        }
        if (t < lo) {
            amount = lo - t;
            return false;
        }
        // Within the box's span the amount is exactly zero, which the comparisons with 0.0 below
        // rely on. The side is then positive, unlike in _frame_toward, where the box's middle
        // decides.
        amount = 0.0;
        return true;
    };
    double over_x = 0.0, over_y = 0.0;
    const bool pos_x = over(target[0], bx0, bx1, over_x);
    const bool pos_y = over(target[1], by0, by1, over_y);
    const bool along_x = (over_x == 0.0 && over_y == 0.0) ? ext_x <= ext_y : over_x >= over_y;
    return detail::_axis_frame(along_x, along_x ? pos_x : pos_y, bx0, by0, bx1, by1);
}

OrientFrame orient_box(double bx0, double by0, double bx1, double by1, const Vec2& target,
                       const std::vector<Box>& others) {
    // The neighbours fix just the axis; the target still picks which of its two sides is the
    // front. Without a run, the target's overhang settles both.
    if (const auto run = run_perp_is_x(bx0, by0, bx1, by1, others))
        return detail::_frame_toward(*run, target, bx0, by0, bx1, by1);
    return orient_by_overhang(bx0, by0, bx1, by1, target);
}

// ---------------------------------------------------------------------------

namespace detail {

// Each point joins the first cluster whose founding point is less than vtol away on every axis, or
// founds a new one. Founding points never move, so a chain of close points is not drawn into one
// cluster, and the result can depend on the order of the input. member runs parallel to pts.
Clusters _cluster_points(const std::vector<Vec3>& pts, double vtol) {
    Clusters c;
    for (const Vec3& p : pts) {
        int hit = -1;
        for (std::size_t k = 0; k < c.uniq.size(); ++k) {
            const Vec3& u = c.uniq[k];
            if (std::fabs(p[0] - u[0]) < vtol && std::fabs(p[1] - u[1]) < vtol && std::fabs(p[2] - u[2]) < vtol) {
                hit = static_cast<int>(k);
                break;
            }
        }
        if (hit < 0) {
            c.uniq.push_back(p);
            c.cnt.push_back(1);
            c.member.push_back(static_cast<int>(c.uniq.size()) - 1);
        } else {
            ++c.cnt[hit];
            c.member.push_back(hit);
        }
    }
    return c;
}

}  // namespace detail

namespace {

double xy_dist(const Vec3& a, const Vec3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return std::pow(dx * dx + dy * dy, 0.5);
}

}  // namespace

// Tries every set of three segments, so the work grows with the cube of their number. Each closed
// triangle is reported, but it has a direction only when one side is clearly its base. A segment
// may belong to several triangles.
ArrowSearch triangle_arrows(const std::vector<WorldSegment>& segments, double vtol, double base_ratio) {
    struct Usable {
        int pos;
        Vec3 s, e;
    };
    std::vector<Usable> usable;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const WorldSegment& g = segments[n];
        if (g.size() < 6)
            throw std::out_of_range("arrow search: segment " + std::to_string(n) + " has fewer than six values");
        const Vec3 s = {g[0], g[1], g[2]}, e = {g[3], g[4], g[5]};
        const double dx = e[0] - s[0], dy = e[1] - s[1], dz = e[2] - s[2];
        // The squared length is compared, so segments shorter than 0.001 drop out. pos keeps the
        // place in the caller's list, because places in usable shift once one is skipped.
        if (dx * dx + dy * dy + dz * dz < 1e-06) continue;
        usable.push_back({static_cast<int>(n), s, e});
    }
    ArrowSearch out;
    const std::size_t n = usable.size();
    for (std::size_t ia = 0; ia < n; ++ia) {
        for (std::size_t ib = ia + 1; ib < n; ++ib) {
            for (std::size_t ic = ib + 1; ic < n; ++ic) {
                const Usable* segs[3] = {&usable[ia], &usable[ib], &usable[ic]};
                const std::vector<Vec3> pts = {segs[0]->s, segs[0]->e, segs[1]->s, segs[1]->e, segs[2]->s, segs[2]->e};
                const detail::Clusters cl = detail::_cluster_points(pts, vtol);
                // Three segments have six ends, and a closed triangle brings them together in
                // pairs at three corners.
                if (cl.uniq.size() != 3) continue;
                if (!std::all_of(cl.cnt.begin(), cl.cnt.end(), [](int k) { return k == 2; })) continue;
                // Each segment must join two different vertices: without this,
                // stray dashes shorter than vtol, or a line drawn twice beside
                // one, would count as a closed triangle.
                bool joins = true;
                for (int k = 0; k < 3; ++k) joins = joins && cl.member[2 * k] != cl.member[2 * k + 1];
                if (!joins) continue;
                // Marked before the direction is known, so the segments of a triangle that points
                // nowhere also count as used.
                for (const Usable* u : segs) out.used.insert(u->pos);
                const Vec3& v0 = cl.uniq[0];
                const Vec3& v1 = cl.uniq[1];
                const Vec3& v2 = cl.uniq[2];
                struct Side {
                    double len;
                    const Vec3* opp;
                    const Vec3* b1;
                    const Vec3* b2;
                };
                std::vector<Side> sides = {{xy_dist(v1, v2), &v0, &v1, &v2},
                                           {xy_dist(v0, v2), &v1, &v0, &v2},
                                           {xy_dist(v0, v1), &v2, &v0, &v1}};
                // The longest side comes first and the corner opposite it becomes the apex. Equal
                // lengths keep the order above, so the choice does not vary between runs. Lengths
                // are taken in plan, though the corners were matched in all three axes.
                std::stable_sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return a.len > b.len; });
                const double longest = sides[0].len;
                const Vec3& apex = *sides[0].opp;
                std::optional<Vec2> dir;
                // The base must be at least base_ratio times each other side, or the direction
                // stays empty. With base (0, 0) to (10, 0) and apex (5, 3), the others are about
                // 5.83; if that is enough, the arrow runs from (5, 0) to the apex, which is (0,
                // 1).
                if (longest >= base_ratio * sides[1].len && longest >= base_ratio * sides[2].len) {
                    const double mx = 0.5 * ((*sides[0].b1)[0] + (*sides[0].b2)[0]);
                    const double my = 0.5 * ((*sides[0].b1)[1] + (*sides[0].b2)[1]);
                    const double dx = apex[0] - mx, dy = apex[1] - my;
                    const double L = std::pow(dx * dx + dy * dy, 0.5);
                    // An apex lying on the middle of its base has no direction, and dividing by
                    // its length would yield no usable vector.
                    if (L > 1e-06) dir = Vec2{dx / L, dy / L};
                }
                out.triangles.push_back({{(v0[0] + v1[0] + v2[0]) / 3.0, (v0[1] + v1[1] + v2[1]) / 3.0,
                                          (v0[2] + v1[2] + v2[2]) / 3.0},
                                         dir,
                                         {segs[0]->pos, segs[1]->pos, segs[2]->pos},
                                         {apex[0], apex[1]}});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

TiltedFrame orient_tilted(const Vec3& pos, const Vec3& wdir, const Vec3& ddir, double cab_w, double cab_d,
                          const Vec2& target) {
    const double cx = pos[0] + 0.5 * cab_w * wdir[0] + 0.5 * cab_d * ddir[0];
    const double cy = pos[1] + 0.5 * cab_w * wdir[1] + 0.5 * cab_d * ddir[1];
    const double vx = target[0] - cx, vy = target[1] - cy;
    // A positive product means that the depth runs toward the target, so the back is facing it.
    // The half turn moves the origin to the opposite corner and reverses both directions, leaving
    // the footprint as it was. From (0, 0), 60 wide along +X and 40 deep along +Y, target (30,
    // 100) gives origin (60, 40), width along -X and depth along -Y.
    if (ddir[0] * vx + ddir[1] * vy > 0.0) {
        Vec3 np{}, nw{}, nd{};
        for (int i = 0; i < 3; ++i) {
            np[i] = pos[i] + cab_d * ddir[i] + cab_w * wdir[i];
            nw[i] = -wdir[i];
            nd[i] = -ddir[i];
        }
        return {np, nw, nd};
    }
    return {pos, wdir, ddir};
}

// Measures the point along the width and depth directions, which must be unit vectors square to
// each other for W and D to be the limits. Each missing direction falls back to its own axis.
bool point_in_drawn_rect(double px, double py, const Vec3& pos, const std::optional<Vec3>& wdir,
                         const std::optional<Vec3>& ddir, double W, double D) {
    const Vec3 wd = wdir.value_or(X_AXIS);
    const Vec3 dd = ddir.value_or(Y_AXIS);
    const double rx = px - pos[0], ry = py - pos[1];
    const double lx = rx * wd[0] + ry * wd[1];
    const double ly = rx * dd[0] + ry * dd[1];
    // Strict on all sides: a point on an edge shared by two rectangles is in neither.
    return 0.0 < lx && lx < W && 0.0 < ly && ly < D;
}

// The order matters to the callers: edge 0, from corner 0 to corner 1, is the drawn front, edge 2
// is the back, and corner 3 lies behind corner 0. The corners run counter-clockwise when the depth
// is the width direction turned left.
std::vector<Vec2> rect_corners_ccw(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                                   double W, double D) {
    const Vec3 wd = wdir.value_or(X_AXIS);
    const Vec3 dd = ddir.value_or(Y_AXIS);
    const Vec2 p0 = {pos[0], pos[1]};
    const Vec2 p1 = {pos[0] + W * wd[0], pos[1] + W * wd[1]};
    const Vec2 p2 = {p1[0] + D * dd[0], p1[1] + D * dd[1]};
    const Vec2 p3 = {pos[0] + D * dd[0], pos[1] + D * dd[1]};
    return {p0, p1, p2, p3};
}

std::optional<Vec2> rect_arrow(const DrawnRect& rt, double default_depth, const std::vector<WorldSegment>& segments) {
    if (segments.empty()) return std::nullopt;
    const double depth = rt.depth.value_or(default_depth);
    const Vec3 origin = {rt.x, rt.y, rt.z};
    // The first arrow in segment order wins when several lie within the rectangle. Its centroid is
    // tested, so an arrow may stick out over an edge and still belong here.
    for (const ArrowTriangle& t : triangle_arrows(segments).triangles) {
        if (!t.dir) continue;
        if (point_in_drawn_rect(t.centroid[0], t.centroid[1], origin, rt.wdir, rt.ddir, rt.width, depth)) return t.dir;
    }
    return std::nullopt;
}

namespace {

// How much of the edge a..b a wall covers that it stands on: the longest run
// of one wall's line along it, where both its ends lie within tol of that
// line; 0 when it stands on none.
double wall_cover(const Vec2& a, const Vec2& b, const std::vector<Segment>& walls, double tol) {
    const double el = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (el < 1e-6) return 0.0;
    double best = 0.0;
    for (const auto& w : walls) {
        const double vx = w[1][0] - w[0][0], vy = w[1][1] - w[0][1];
        const double L = std::hypot(vx, vy);
        if (L < 1e-6) continue;
        const double ux = vx / L, uy = vy / L;
        // Distance from the wall's endless line. Both ends of the edge must pass, which rules out
        // an edge that merely crosses the wall.
        auto off = [&](const Vec2& q) { return std::abs((q[0] - w[0][0]) * -uy + (q[1] - w[0][1]) * ux); };
        if (off(a) > tol || off(b) > tol) continue;
        const double ta = (a[0] - w[0][0]) * ux + (a[1] - w[0][1]) * uy;
        const double tb = (b[0] - w[0][0]) * ux + (b[1] - w[0][1]) * uy;
        // Clips the edge to the wall's length. A wall of 100 under an edge from 20 to 120 covers
        // 80. Edges beyond the wall give a negative value, which never beats the starting 0.
        best = std::max(best, std::min(std::max(ta, tb), L) - std::max(std::min(ta, tb), 0.0));
    }
    return best;
}

bool stands_on_wall(const Vec2& a, const Vec2& b, const std::vector<Segment>& walls, double tol) {
    const double el = std::hypot(b[0] - a[0], b[1] - a[1]);
    // One wall alone must cover half of the edge, as wall_cover does not add walls up: two pieces
    // of 25 under an edge of 60 are not enough.
    return el >= 1e-6 && wall_cover(a, b, walls, tol) >= 0.5 * el;
}

// Whether the front edge a..b (`behind` a corner of the rectangle off that
// edge) stands on a wall, or a wall runs along at least half of it less than
// `reach` before it.
bool wall_before(const Vec2& a, const Vec2& b, const Vec2& behind, const std::vector<Segment>& walls, double reach,
                 double tol) {
    if (stands_on_wall(a, b, walls, tol)) return true;
    const double el = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (el < 1e-6) return false;
    const double ux = (b[0] - a[0]) / el, uy = (b[1] - a[1]) / el;  // along the front
    // Out of the front: away from the rectangle, square to the front.
    double ox = -uy, oy = ux;
    // The corner behind shows which normal points into the rectangle, so this holds for corners
    // running either way round.
    if ((behind[0] - a[0]) * ox + (behind[1] - a[1]) * oy > 0) ox = -ox, oy = -oy;
    for (const auto& w : walls) {
        const double vx = w[1][0] - w[0][0], vy = w[1][1] - w[0][1];
        const double L = std::hypot(vx, vy);
        // The cross product over L is the sine of the angle between wall and front, so walls up to
        // about 3 degrees off still count as along it.
        if (L < 1e-6 || std::abs(vx * uy - vy * ux) > 0.05 * L) continue;  // not along the front
        // Nearer than `reach`: a wall just as far out as the cabinet is deep
        // leaves its fronts room to open.
        const double s = (w[0][0] - a[0]) * ox + (w[0][1] - a[1]) * oy;
        if (s < -tol || s >= reach - 1e-6) continue;
        const double ta = (w[0][0] - a[0]) * ux + (w[0][1] - a[1]) * uy;
        const double tb = (w[1][0] - a[0]) * ux + (w[1][1] - a[1]) * uy;
        // Both wall ends are measured along the front and clipped to it, so the direction in which
        // the wall was drawn does not matter.
        if (std::min(std::max(ta, tb), el) - std::max(std::min(ta, tb), 0.0) >= 0.5 * el) return true;
    }
    return false;
}

}  // namespace

std::optional<Vec2> wall_front(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                               double W, double D, const std::vector<Segment>& walls, double tol) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    // Each edge on a wall as the back, its opposite edge the front: a front
    // that would face a wall nearer than the cabinet is deep (a side wall
    // beside a chimney breast's niche) is passed over while another is
    // clear, since no drawer or door could open there.
    struct Back {
        int edge;
        double len;
        bool clear;
    };
    std::vector<Back> backs;
    for (int i = 0; i < 4; ++i) {
        const Vec2& a = c[i];
        const Vec2& b = c[(i + 1) % 4];
        if (!stands_on_wall(a, b, walls, tol)) continue;
        const Vec2& e = c[(i + 2) % 4];
        const Vec2& f = c[(i + 3) % 4];
        // The depth the cabinet would have with this edge as its back, used as the reach. At 60
        // deep, a facing wall 40 away blocks the front, while one 60 away does not.
        const double deep = std::hypot(f[0] - a[0], f[1] - a[1]);
        backs.push_back({i, std::hypot(b[0] - a[0], b[1] - a[1]), !wall_before(e, f, b, walls, deep, tol)});
    }
    const bool any_clear = std::any_of(backs.begin(), backs.end(), [](const Back& k) { return k.clear; });
    std::optional<int> back;
    double back_len = 0.0;
    bool tie = false;
    for (const auto& k : backs) {
        // Blocked backs take part only when every back is blocked, so a rectangle hemmed in on all
        // sides may still get an answer.
        if (any_clear && !k.clear) continue;
        // The longest back wins, and equal lengths give no answer: a 60 by 60 rectangle in a
        // room's corner has two backs and could face either way, while one of 100 by 60 faces away
        // from its long wall. A longer back found later clears an earlier tie.
        if (back && std::abs(k.len - back_len) < 1e-6) {
            tie = true;
        } else if (!back || k.len > back_len) {
            back = k.edge, back_len = k.len, tie = false;
        }
    }
    if (!back || tie) return std::nullopt;
    // From the back edge's middle to the opposite edge's.
    const Vec2& a = c[*back];
    const Vec2& b = c[(*back + 1) % 4];
    const Vec2& e = c[(*back + 2) % 4];
    const Vec2& f = c[(*back + 3) % 4];
    const Vec2 v{(e[0] + f[0] - a[0] - b[0]) / 2.0, (e[1] + f[1] - a[1] - b[1]) / 2.0};
    const double n = std::hypot(v[0], v[1]);
    // A rectangle with no depth behind its back edge has no direction to give.
    if (n < 1e-9) return std::nullopt;
    return Vec2{v[0] / n, v[1] / n};
}

bool front_on_wall(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                   double D, const std::vector<Segment>& walls, double tol) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    return stands_on_wall(c[0], c[1], walls, tol);
}

bool wall_before_front(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                       double D, const std::vector<Segment>& walls, double reach, double tol) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    return wall_before(c[0], c[1], c[3], walls, reach, tol);
}

std::optional<double> wall_across_lane(const Vec3& pos, const std::optional<Vec3>& wdir,
                                       const std::optional<Vec3>& ddir, double W, double D,
                                       const std::vector<Segment>& walls, double reach, double tol) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    const Vec2 &a = c[0], &b = c[1], &behind = c[3];
    const double el = std::hypot(b[0] - a[0], b[1] - a[1]);
    // The lane is narrowed by tol at both ends, so a front of twice tol or less would leave
    // nothing to test.
    if (el < 2 * tol + 1e-6) return std::nullopt;
    const double ux = (b[0] - a[0]) / el, uy = (b[1] - a[1]) / el;  // along the front
    double ox = -uy, oy = ux;                                        // out of it, into the room
    if ((behind[0] - a[0]) * ox + (behind[1] - a[1]) * oy > 0) ox = -ox, oy = -oy;
    std::optional<double> nearest;
    for (const auto& w : walls) {
        const double vx = w[1][0] - w[0][0], vy = w[1][1] - w[0][1];
        const double L = std::hypot(vx, vy);
        if (L < 1e-6 || std::abs(vx * uy - vy * ux) <= 0.05 * L) continue;  // along the front: wall_before's
        // The wall in the front's frame (t along it, s out of it), clipped
        // to the lane: t within the front's ends less tol, s from tol to reach.
        auto at = [&](const Vec2& q) {
            return std::array<double, 2>{(q[0] - a[0]) * ux + (q[1] - a[1]) * uy, (q[0] - a[0]) * ox + (q[1] - a[1]) * oy};
        };
        const auto p0 = at(w[0]), p1 = at(w[1]);
        // The wall is written as p0 + k * (dt, ds), with k from 0 to 1. Each clip narrows that
        // range by one border of the lane, and an empty range means the wall misses it.
        const double dt = p1[0] - p0[0], ds = p1[1] - p0[1];
        double k0 = 0.0, k1 = 1.0;
        auto clip = [&](double p, double q) {  // keeps the part where p * k <= q
            // A wall parallel to this border cannot cross it, so it lies wholly within or wholly
            // outside, and q / p would have no use.
            if (std::abs(p) < 1e-12) return q >= 0.0;
            const double r = q / p;
            if (p < 0) k0 = std::max(k0, r);
            else k1 = std::min(k1, r);
            return k0 <= k1;
        };
        // Within the front's ends, from `lo` to `hi` out of it.
        auto within = [&](double lo, double hi) {
            // The range is reset on each call, since the lane is tested twice for the same wall.
            k0 = 0.0, k1 = 1.0;
            return clip(-dt, p0[0] - tol) && clip(dt, el - tol - p0[0]) && clip(-ds, p0[1] - lo) &&
                   clip(ds, hi - p0[1]);
        };
        // A line the cabinet stands over (a window's or a door's box drawn in
        // the wall behind a run: the outline runs round it) is no wall before
        // it; a wall through the cabinet is refused as drawn through a wall.
        if (within(-D, -tol)) continue;
        // This test must come last, because k0 and k1 are read below and have to describe the part
        // in front of the cabinet.
        if (!within(tol, reach)) continue;
        // The nearest point is at one end of the clipped part, as the distance changes evenly
        // along a straight wall. With tol 1 and reach 100, a wall running straight out from 20 to
        // 200 keeps 20 to 100 and gives 20.
        const double s = std::min(p0[1] + k0 * ds, p0[1] + k1 * ds);
        if (!nearest || s < *nearest) nearest = s;
    }
    return nearest;
}

std::optional<Vec2> front_off_wall(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                                   double W, double D, const std::vector<Segment>& walls, double tol) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    // Edge i as the back, its opposite edge the front: the back edge's wall
    // cover, or none when the front would stand on a wall too. The half
    // turn (the drawn front's edge as the back) is weighed first, so that a
    // tie keeps the depth across the run.
    std::optional<int> back;
    double best = 0.0;
    // Unlike wall_front, this weighs the length actually covered and not the edge's own, and a tie
    // goes to the earlier edge in this order. The drawn back, edge 2, comes last.
    for (const int i : {0, 1, 3, 2}) {
        const Vec2 &a = c[i], &b = c[(i + 1) % 4], &e = c[(i + 2) % 4], &f = c[(i + 3) % 4];
        if (stands_on_wall(e, f, walls, tol)) continue;
        const double cover = stands_on_wall(a, b, walls, tol) ? wall_cover(a, b, walls, tol) : 0.0;
        // A later edge must cover more by a clear margin, so rounding cannot upset the order. An
        // edge on no wall has cover 0 and is never chosen, which leaves back empty when no edge
        // qualifies.
        if (cover > best + 1e-6) back = i, best = cover;
    }
    if (!back) return std::nullopt;
    const Vec2 &a = c[*back], &b = c[(*back + 1) % 4], &e = c[(*back + 2) % 4], &f = c[(*back + 3) % 4];
    const Vec2 v{(e[0] + f[0] - a[0] - b[0]) / 2.0, (e[1] + f[1] - a[1] - b[1]) / 2.0};
    const double n = std::hypot(v[0], v[1]);
    if (n < 1e-9) return std::nullopt;
    return Vec2{v[0] / n, v[1] / n};
}

// Makes the edge whose outward side best matches the arrow the front, so width and depth may
// change places. On a 60 by 40 rectangle at (0, 0), arrow (1, 0) picks the edge from (60, 0) to
// (60, 40), giving width 40 and depth 60.
ArrowFrame orient_arrow(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                        double D, const Vec2& arrow) {
    const std::vector<Vec2> c = rect_corners_ccw(pos, wdir, ddir, W, D);
    std::optional<ArrowFrame> best;
    double best_score = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Vec2& a = c[i];
        const Vec2& b = c[(i + 1) % 4];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        const double L = std::pow(ex * ex + ey * ey, 0.5);
        if (L < 1e-09) continue;
        const double ux = ex / L, uy = ey / L;
        // (uy, -ux) is the edge direction turned a quarter right, which points outward only while
        // the corners run counter-clockwise.
        const double score = uy * arrow[0] + (-ux) * arrow[1];
        const Vec2& n = c[(i + 2) % 4];
        const double other = std::pow((n[0] - b[0]) * (n[0] - b[0]) + (n[1] - b[1]) * (n[1] - b[1]), 0.5);
        // The first usable edge is taken whatever its score, which may be negative. After that, an
        // equal score does not replace it, so an arrow exactly between two edges goes to the
        // earlier one.
        if (!best || score > best_score) {
            best_score = score;
            best = ArrowFrame{{ux, uy, 0.0}, {-uy, ux, 0.0}, {a[0], a[1], pos[2]}, L, other};
        }
    }
    if (!best) throw std::invalid_argument("orient_arrow: the rectangle has no edge to face the arrow (zero size)");
    return *best;
}

// ---------------------------------------------------------------------------

OrientReport describe_axis_aligned(double bx0, double by0, double bx1, double by1, const Vec2& target, bool explicit_box,
                                   const std::vector<Box>& others, bool collinear) {
    OrientReport r;
    r.ext_x = bx1 - bx0;
    r.ext_y = by1 - by0;
    const double tx = target[0], ty = target[1];
    r.over_x = std::max({tx - bx1, bx0 - tx, 0.0});
    r.over_y = std::max({ty - by1, by0 - ty, 0.0});
    const double lo = std::min(r.ext_x, r.ext_y), hi = std::max(r.ext_x, r.ext_y);
    r.near_square = hi <= 0.0 || lo >= SQUARE_RATIO * hi;
    const auto run = run_perp_is_x(bx0, by0, bx1, by1, others);
    // Names the depth axis the neighbours ask for, not the direction of the run; "?" stands for no
    // neighbours or a tie.
    r.run_perp = !run ? "?" : (*run ? "X" : "Y");
    const OrientFrame f = explicit_box ? orient_box(bx0, by0, bx1, by1, target, others)
                                       : orient_auto(bx0, by0, bx1, by1, target, others);
    r.method = explicit_box ? "box" : "auto";
    r.collinear = collinear;
    r.applied = true;
    r.depth = f.depth_along_x ? "X" : "Y";
    // The front looks against the depth. Negating a zero part gives -0.0, which dir_name treats as
    // zero.
    r.front = dir_name(Vec3{-f.depth_dir[0], -f.depth_dir[1], -f.depth_dir[2]});
    return r;
}

}  // namespace morvel::orient
