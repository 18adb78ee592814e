// Front orientation of batch cabinets: footprint geometry, the automatic and
// reference-box orientation of axis-aligned cabinets, arrow markers drawn
// inside a cabinet's rectangle, drawn-rectangle frames, and a report that
// explains the axis-aligned decision.
//
// The model: a cabinet's local frame is width_dir (local +X, along the wall)
// by depth_dir (local +Y, into the cabinet), width_dir x depth_dir = +Z; the
// front is the local y = 0 face, whose outward normal is -depth_dir.
//
// World plan coordinates in centimetres, z up. Every operation is a pure
// function of its arguments and the constants below: no host, no state.
// Malformed input throws (std::invalid_argument, std::out_of_range).
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "util/drawn_rect.h"
#include "util/plan_geometry.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::orient {

using util::Vec2;
using util::Vec3;
// A footprint is a plan box (x0, y0, x1, y1), minimum corner then maximum.
using util::Box;

// A footprint whose short side is at least this share of its long side is
// near-square (exactly this share counts).
inline constexpr double SQUARE_RATIO = 0.85;
// Centres whose spread across the narrow axis is below this form one run.
inline constexpr double COLLINEAR_TOL = 40.0;
// Largest gap between facing edges at which two footprints abut.
inline constexpr double ADJ_TOL = 2.0;
// Share of the larger cross-run extent two abutting footprints must have in
// common to stand in one run. The camera planner judges runs with it too.
inline constexpr double ALIGN_FRAC = 0.5;
// Arrow markers: endpoints closer than this on each axis are one vertex.
inline constexpr double ARROW_VTOL = 0.4;
// Arrow markers: the longest side must be at least this many times each other.
inline constexpr double ARROW_BASE_RATIO = 1.05;

// One construction line in world space: (sx, sy, sz, ex, ey, ez[, src...]).
// Only the first six values are read; fewer than six is an error.
using WorldSegment = std::vector<double>;

// A batch rectangle as orientation reads it: one without a depth takes the
// caller's default depth; both directions present, a tilted rectangle.
using util::DrawnRect;

// The result of every axis-aligned orientation: one of four frames.
struct OrientFrame {
    Vec3 width_dir;
    Vec3 depth_dir;
    Vec2 origin;  // plan point of local (0, 0)
    bool depth_along_x;
    bool operator==(const OrientFrame&) const = default;
};

// ---------------------------------------------------------------------------
// Footprints and runs.

Vec2 footprint_center(const DrawnRect& rt, double default_depth);
// The enclosing axis-aligned box (an axis-aligned rectangle is not reordered).
Box footprint_bbox(const DrawnRect& rt, double default_depth);
// Fewer than two centres, or a spread across the narrow axis below tol.
bool is_collinear(const std::vector<Vec2>& centers, double tol = COLLINEAR_TOL);
// The depth axis read from abutting, aligned neighbours: true = X, false = Y,
// none when they settle nothing (as many on each axis, none at all).
std::optional<bool> run_perp_is_x(double bx0, double by0, double bx1, double by1, const std::vector<Box>& others);
// Mean footprint centre of the batch; none for an empty batch.
std::optional<Vec2> layout_centroid(const std::vector<DrawnRect>& rects, double default_depth);
// "+X", "-X", "+Y" or "-Y": the dominant plan axis (ties to X; -0 is not below 0).
std::string dir_name(const Vec2& v);
std::string dir_name(const Vec3& v);

// ---------------------------------------------------------------------------
// Axis-aligned orientation.

// Toward the layout interior: run neighbours fix the axis; else an elongated
// footprint takes its depth on its short side and a near-square one on the
// axis where the target lies farthest beyond it. The side faces the target.
OrientFrame orient_auto(double bx0, double by0, double bx1, double by1, const Vec2& target,
                        const std::vector<Box>& others = {}, double square_ratio = SQUARE_RATIO);
// Toward an explicit reference box centred at target: run neighbours fix the
// axis and the box picks the side; without a run the box picks both.
OrientFrame orient_box(double bx0, double by0, double bx1, double by1, const Vec2& target,
                       const std::vector<Box>& others = {});
OrientFrame orient_by_overhang(double bx0, double by0, double bx1, double by1, const Vec2& target);

// ---------------------------------------------------------------------------
// Arrow markers.

struct ArrowTriangle {
    Vec3 centroid;
    std::optional<Vec2> dir;  // base midpoint to apex; none when not arrow-shaped
    std::array<int, 3> idx;   // positions of its three segments, ascending
    Vec2 apex;                // the vertex opposite the longest side
    bool operator==(const ArrowTriangle&) const = default;
};

struct ArrowSearch {
    std::vector<ArrowTriangle> triangles;  // ordered by idx
    std::set<int> used;                    // positions of every segment of a closed triangle
};

// The closed triangles among the segments: three segments whose six ends
// meet in three vertices (per-axis tolerance vtol), each segment joining two
// different vertices. Segments shorter than 0.001 cm are passed over but keep
// their positions.
ArrowSearch triangle_arrows(const std::vector<WorldSegment>& segments, double vtol = ARROW_VTOL,
                            double base_ratio = ARROW_BASE_RATIO);

// ---------------------------------------------------------------------------
// Drawn rectangles: pos + s*wdir + t*ddir, s in [0, W], t in [0, D], in XY.
// A missing direction stands for the world axis (+X for wdir, +Y for ddir).

struct TiltedFrame {
    Vec3 pos, wdir, ddir;
    bool operator==(const TiltedFrame&) const = default;
};

// Half a turn when the depth direction points toward the target (strictly),
// so that the front faces it; otherwise the frame as given.
TiltedFrame orient_tilted(const Vec3& pos, const Vec3& wdir, const Vec3& ddir, double cab_w, double cab_d,
                          const Vec2& target);
// Strictly inside the footprint.
bool point_in_drawn_rect(double px, double py, const Vec3& pos, const std::optional<Vec3>& wdir,
                         const std::optional<Vec3>& ddir, double W, double D);
// p0 = pos, p1 = p0 + W*wdir, p2 = p1 + D*ddir, p3 = p0 + D*ddir.
std::vector<Vec2> rect_corners_ccw(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                                   double W, double D);
// The direction of the first arrow-shaped triangle whose centroid lies inside
// the rectangle, of the construction lines drawn inside it.
std::optional<Vec2> rect_arrow(const DrawnRect& rt, double default_depth, const std::vector<WorldSegment>& segments);

struct ArrowFrame {
    Vec3 wdir, ddir;
    Vec3 origin;  // z = pos z
    double W, D;
    bool operator==(const ArrowFrame&) const = default;
};

// The rectangle re-expressed with its front on the edge whose outward normal
// points most along arrow (earliest edge on ties). Throws when every edge is
// shorter than 1e-9.
ArrowFrame orient_arrow(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                        double D, const Vec2& arrow);

// A wall's inside face in plan: a segment.
using util::Segment;
// A rectangle edge this far from a wall's line, at both ends, stands on it.
inline constexpr double WALL_TOL = 5.0;

// Where the front of a rectangle whose back stands on a wall faces: away
// from that wall, from the edge on it toward the opposite edge. An edge
// stands on a wall when both its ends lie within tol of the wall's line and
// the wall runs along at least half of it. With two such edges (a room's
// corner) the longer one is the back, of those whose front faces no wall
// nearer than the cabinet is deep (wall_before_front) while any does; none
// when no edge stands on a wall or two of one length do.
std::optional<Vec2> wall_front(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                               double W, double D, const std::vector<Segment>& walls, double tol = WALL_TOL);
// Whether the rectangle's front edge (p0..p1, the origin's edge along wdir)
// stands on a wall, by the same rule: its doors and drawers would open into it.
bool front_on_wall(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                   double D, const std::vector<Segment>& walls, double tol = WALL_TOL);
// Whether the front edge stands on a wall, or a wall runs along at least
// half of it less than `reach` before it (a drawer or a door of that depth
// would meet it).
bool wall_before_front(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir, double W,
                       double D, const std::vector<Segment>& walls, double reach, double tol = WALL_TOL);
// How near before the front edge a wall that does not run along it crosses
// the lane its drawers are pulled through and its doors turn in (between
// the front's ends less `tol`, from `tol` out to `reach`): a room's corner
// cut at an angle before a peninsula's end. A line that also runs behind
// the front, under the cabinet (a window's box drawn in the wall a run
// stands against), is none. None: no such wall.
std::optional<double> wall_across_lane(const Vec3& pos, const std::optional<Vec3>& wdir,
                                       const std::optional<Vec3>& ddir, double W, double D,
                                       const std::vector<Segment>& walls, double reach, double tol = 1.0);
// Where a rectangle whose front stands on a wall faces instead: away from
// the edge standing on a wall that a wall covers the most of, of the edges
// whose opposite edge stands on none; a tie keeps the drawn depth axis
// (the half turn). None when no such edge stands on a wall.
std::optional<Vec2> front_off_wall(const Vec3& pos, const std::optional<Vec3>& wdir, const std::optional<Vec3>& ddir,
                                   double W, double D, const std::vector<Segment>& walls, double tol = WALL_TOL);

// ---------------------------------------------------------------------------
// The orientation report of one axis-aligned cabinet.

struct OrientReport {
    std::string method;  // "box" or "auto"
    bool near_square;
    bool collinear;        // as the caller gave it
    std::string run_perp;  // "X", "Y" or "?"
    double over_x, over_y;
    double ext_x, ext_y;
    bool applied;       // always true
    std::string depth;  // "X" or "Y"
    std::string front;  // "+X", "-X", "+Y" or "-Y"
    bool operator==(const OrientReport&) const = default;
};

// Calls orient_box (explicit) or orient_auto, so the front it names is the
// front that gets built, and shows the signals beside it.
OrientReport describe_axis_aligned(double bx0, double by0, double bx1, double by1, const Vec2& target, bool explicit_box,
                                   const std::vector<Box>& others = {}, bool collinear = false);

namespace detail {
OrientFrame _axis_frame(bool depth_along_x, bool positive, double bx0, double by0, double bx1, double by1);
OrientFrame _frame_toward(bool depth_along_x, const Vec2& target, double bx0, double by0, double bx1, double by1);
bool _auto_depth_axis(double bx0, double by0, double bx1, double by1, const Vec2& target, const std::vector<Box>& others,
                      double square_ratio = SQUARE_RATIO);
struct Clusters {
    std::vector<Vec3> uniq;
    std::vector<int> cnt;
    std::vector<int> member;  // the cluster of each point
};
// Leader clustering: each point joins the first representative within vtol
// on every axis (strictly), else starts a cluster.
Clusters _cluster_points(const std::vector<Vec3>& pts, double vtol);
}  // namespace detail

}  // namespace morvel::orient
