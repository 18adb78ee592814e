// The cover planner: where MDF cover panels and skins go on a batch of drawn
// cabinets. Covers on exposed side faces, walls inferred from the lower
// cabinets' back edges, covers that would face one already planned, uppers
// stepping in beside a tall unit's partial flank cover, bottom skins joined
// per run of uppers, the height of drawn cover strips, and the height of a
// filler cabinet without a height text.
//
// Pure: plain records in, plain records out; no host, no state between calls,
// nothing logged. Lengths are centimetres, heights world Z, all arithmetic in
// doubles. Directions are used as they come (never normalised); an absent
// direction is world X (width) or world Y (depth).
//
// Failures: an operation that cannot read what its arithmetic needs (an empty
// corner list, a neighbour record without the height it must read) throws
// std::invalid_argument and gives no partial result. Only `facing_cover`,
// `upper_tall_inset` and `wall_segments` skip a record they cannot read, as
// each says below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/plans/sketch_codes.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/json.h"
#include "util/plan_geometry.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::covers {

using util::Vec3;
using util::Vec2;
// A direction of a drawn rectangle; none means the world axis.
using Dir = std::optional<Vec3>;
// A height band (z_from, z_to).
using Span = std::pair<double, double>;

// Plan tolerance: footprint edges closer than this touch.
inline constexpr double TOL = 2.0;
// Least share of a cabinet's depth that a side neighbour must overlap.
inline constexpr double ALIGN_FRAC = 0.3;
// Vertical gap across which stacked blockers still chain.
inline constexpr double TOL_Z = 8.0;
// Highest level that still counts as counter height.
inline constexpr double COUNTER_MAX = 120.0;
// The countertop's thickness where none is given: the built-in standard's.
inline const double DEFAULT_COUNTER_T = standards::builtin_real("materials.counter_thickness_cm");
// Shortest span or overlap that counts.
inline constexpr double MIN_SPAN = 5.0;
// World bottom height from which a cabinet counts as hung.
inline constexpr double HANG_Z = 100.0;
// The largest change of hanging height within one run of uppers: their bottom
// skins break at a larger step, and a neighbour hung higher by more leaves the
// lower one's side showing from its bottom.
inline constexpr double HANG_STEP_TOL = 0.5;
// How far below a hung cabinet's bottom a tall abutter must start, and which
// share of the hung cabinet's height it must reach above that bottom.
inline constexpr double TALL_BELOW = 50.0;
inline constexpr double TALL_REACH_FRAC = 0.6;
// Height from which a unit counts as tall.
inline constexpr double TALL_MIN = 150.0;
// Published with the others; no operation reads it.
inline constexpr double SLIVER_DEPTH = 25.0;
// How far an inferred wall runs past its ends.
inline constexpr double WALL_EXTEND = 60.0;
// Wall-plane tolerance of `side_at_wall`.
inline constexpr double WALL_TOL = 5.0;
// Facing distance below which two covers count as double.
inline constexpr double DOUBLE_GAP = 8.0;

// ---------------------------------------------------------------------------
// Frame and footprints

// One other drawn rectangle as the planner sees it. `corners` is its world
// footprint (read as a set of points); `z0`, `z1` its world bottom and top
// (none when the caller has no value: the operations that need one fail, the
// ones that skip unreadable records skip it); `kind` "cover" marks a drawn
// cover panel.
struct Neighbour {
    std::vector<Vec3> corners;
    std::optional<double> z0;
    std::optional<double> z1;
    std::optional<sketch_codes::CabinetKind> kind;
};

// The four world corners of a drawn rectangle. With both directions given: a
// two-by-two grid (origin, origin + d·ddir, origin + w·wdir, the opposite
// corner); otherwise (either direction absent) the world axes, in ring order.
std::vector<Vec3> rect_corners(double ox, double oy, double oz, double w, double d, const Dir& wdir = std::nullopt,
                               const Dir& ddir = std::nullopt);

// The local box of `corners` in the frame (pos, wdir, ddir): the smallest and
// largest local x and y, as a plan box. Throws
// std::invalid_argument for an empty corner list.
util::Box project_footprint(const std::vector<Vec3>& corners, const Vec3& pos, const Dir& wdir, const Dir& ddir);

// ---------------------------------------------------------------------------
// Inferred walls

// The final frame of one floor-standing, non-corner cabinet. A frame whose
// `pos`, `W` or `D` is missing or not finite is skipped.
struct CabinetFrame {
    std::optional<Vec3> pos;
    Dir wdir;
    Dir ddir;
    std::optional<double> W;
    std::optional<double> D;
};


// Back edges on one line merged into walls, each run on WALL_EXTEND past its
// ends and, when the whole layout lies on one side of it, across the whole
// layout. In the order of each wall's first back edge.
std::vector<util::Segment> wall_segments(const std::vector<CabinetFrame>& frames);

// The world XY line of a side face, (front point, back point). `side` "right"
// selects the face at local x = W, anything else the face at x = 0.
util::Segment side_edge(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                std::string_view side);

// True when the side face lies within `tol` of a wall's line at both ends and
// runs along that wall by more than MIN_SPAN. An empty `walls` gives false.
bool side_at_wall(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D, std::string_view side,
                  const std::vector<util::Segment>& walls, double tol = WALL_TOL);

// ---------------------------------------------------------------------------
// Exposed side faces

// The height bands (in the cabinet's local z) of its left and right side
// faces that need a cover; none where the face is hidden, blocked, at a wall
// or owned by a tall neighbour's cover.
struct SideSpans {
    std::optional<Span> left;
    std::optional<Span> right;
};

// The world height up to which stacked abutters (bottom, top) block a face
// from `z0` up, chaining across gaps of up to TOL_Z.
double _blocked_top(double z0, const std::vector<Span>& abutters);

// Throws std::invalid_argument for a neighbour without corners, z0 or z1.
SideSpans side_spans(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D, double H,
                     const std::vector<Neighbour>& neighbors, double counter_t = DEFAULT_COUNTER_T,
                     const std::vector<util::Segment>& walls = {});

// ---------------------------------------------------------------------------
// Facing covers

// A side cover accepted so far: its world XY line and world height band. A
// record missing either is skipped (its position still counts).
struct PlannedCover {
    std::optional<util::Segment> edge;
    std::optional<Span> z;
};

// The position in `planned` of the first cover that the candidate side cover
// would face (nearly parallel, within `gap` at the candidate's front point,
// overlapping along the run and in height by more than MIN_SPAN), or none.
std::optional<std::size_t> facing_cover(const std::vector<PlannedCover>& planned, const Vec3& pos, const Dir& wdir,
                                        const Dir& ddir, double W, double D, std::string_view side,
                                        const std::optional<Span>& z_span, double gap = DOUBLE_GAP);

// ---------------------------------------------------------------------------
// Uppers beside partial tall covers

struct UpperInset {
    bool left = false;
    bool right = false;
};

// The sides on which an upper must step in by the cover thickness: a
// neighbour rising from TALL_BELOW under the upper to above the bottom of the
// upper (or of the skin `skin_t` thick under it) stands outside the side, and
// a floor-rooted cabinet stands below the upper on that side, so the
// neighbour's flank carries a cover from the counter up beside the upper. A
// neighbour that cannot be read (no corners, z0 or z1) is skipped.
UpperInset upper_tall_inset(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                            const std::vector<Neighbour>& neighbors, double tol = TOL, double skin_t = 0.0);

// Whether one of `built` (covers as planned: each the side line of the
// cabinet it stands on, and its world heights) lies on the line of the
// face `side` of a cabinet drawn at `pos` (both its ends within `tol` of
// that line, along it for ALIGN_FRAC of the depth `D` or more) and reaches
// above `z_from`. A record missing its line or its heights is skipped.
bool cover_on_side(const std::vector<PlannedCover>& built, const Vec3& pos, const Dir& wdir, const Dir& ddir, double W,
                   double D, std::string_view side, double z_from, double tol = TOL);

// ---------------------------------------------------------------------------
// Bottom skins of upper runs

// The front set-back of an upper's bottom skin: the grip clearance with a
// grip handle, the lighting slot plus its pad with lighting, the larger of
// the two. `lighting` is the lighting record (`slot_width`, `slot_distance`
// in cm; other entries are not read); none or an empty object means no
// lighting. Throws std::invalid_argument when the record is not an object or
// a slot entry is not a number.
double bottom_front_margin(bool has_grip_handle, const util::OrderedJson* lighting = nullptr, double grip_clear = 3.5,
                           double lighting_pad = 0.5);

// One upper cabinet's bottom skin. `rect` names the drawn rectangle (none:
// the record's position in the list); `pos` is the drawn origin (world X, Y);
// `z` the world height of the skin's top face; a `margin` or `t` of none or
// zero reads as 0.0 and 1.8.
struct SkinRecord {
    std::optional<std::int64_t> rect;
    Vec2 pos{};
    double z = 0;
    std::optional<Vec2> wdir;
    std::optional<Vec2> ddir;
    double W = 0;
    double D = 0;
    std::optional<double> margin;
    std::optional<double> t;
};

// One joined bottom skin.
struct UpperBottomCoverPiece {
    Vec2 origin{};  // the run's start on its first member's front line
    Vec2 wdir{};
    Vec2 ddir{};
    double len = 0;     // along wdir
    double depth = 0;   // the smallest member depth
    double margin = 0;  // the largest member set-back
    double z = 0;       // world height of the skin's top face
    double t = 0;       // the largest member thickness
    std::vector<std::int64_t> rects;  // the members, in run order
};

// One piece per run of uppers: runs break at another frame, a front-line
// offset above `front_tol`, a hang-height change above `z_tol` (each measured
// to the group's first member) and a gap along the run above `gap`.
std::vector<UpperBottomCoverPiece> bottom_join_pieces(const std::vector<SkinRecord>& records, double gap = 2.0,
                                                      double front_tol = 1.0, double z_tol = HANG_STEP_TOL);

// ---------------------------------------------------------------------------
// Drawn cover strips and filler heights

// The world height band (bottom, top) of a drawn cover strip, from the
// neighbours it touches in plan: the highest top it touches, from the
// countertop over the highest counter-height lower under it (or the floor);
// none when nothing it could cover touches it or the band is shorter than
// MIN_SPAN. Throws std::invalid_argument for a non-cover record without
// corners, or a touching one without z0 or z1.
std::optional<Span> cvr_auto_span(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                  const std::vector<Neighbour>& neighbors, double counter_t = DEFAULT_COUNTER_T);

// What a drawn strip rising to `top` may fill upwards: the lowest underside
// of a hung cabinet (z0 at HANG_Z or more) that stands over the strip's
// footprint, as far into it as cvr_auto_span's counter-height lower must,
// less `below` (the bottom cover such a unit hangs under it), with that
// neighbour's place in `neighbors`. None when no hung cabinet stands over it,
// or when the strip is a panel (no thicker than TOL) and a floor-standing
// cabinet it touches rises to `top`: it is that tall unit's flank cover, and
// the wall units beside the tall unit stand in from its cover. A strip that
// rose past a hung cabinet otherwise would run through it.
struct Headroom {
    double z = 0.0;
    std::size_t neighbour = 0;
};
std::optional<Headroom> strip_headroom(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                       const std::vector<Neighbour>& neighbors, double top, double below = 0.0);

// The board a drawn strip's panel is cut from: as thick as the strip is
// drawn narrow (`thickness`, cm). `stocked` when the shop stocks a board of
// that thickness (to 0.05 mm); `too_thick` when it is thicker than every
// board the shop stocks, a board it can neither buy nor machine; `want` the
// width to draw for a board it stocks: the usual cover thickness `cover_t`
// when stocked, else the stocked board nearest the drawn thickness (none
// stocked: `cover_t`).
struct StripBoard {
    double thickness = 0.0;
    bool stocked = false;
    bool too_thick = false;
    double want = 0.0;
};
StripBoard strip_board(double W, double D, const std::vector<double>& stocked_cm, double cover_t);
// The stocked thicknesses as the summary lists them: "6, 16, 18 mm" without the unit.
std::string stocked_mm(const std::vector<double>& stocked_cm);

// A drawn strip: the caller's key and its world footprint (x, y read).
using DrawnStrip = std::pair<std::string, std::vector<Vec3>>;

// The keys of the later copies of a footprint (same point count, every point
// within `tol` of some point of a kept footprint on each axis).
std::set<std::string> cvr_duplicates(const std::vector<DrawnStrip>& items, double tol = 1.0);

// The height of the floor-standing neighbour that a filler cabinet without a
// height text stands against: a non-tall one before a tall one, then the
// longest shared contact, then the earlier record; none when nothing touches.
std::optional<double> spacer_host_height(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                                         const std::vector<Neighbour>& neighbors);
// The record of that neighbour itself (an element of `neighbors`), so that a
// caller may read where it stands as well; none when nothing touches.
const Neighbour* spacer_host(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W, double D,
                             const std::vector<Neighbour>& neighbors);
// The floor-standing neighbour, under the tall height, that a cabinet
// touching nothing along an edge meets at an inside corner: one standing
// before its front line and beyond one of its ends, that corner of its
// footprint on that front corner (within TOL): the other run's end cabinet,
// whose stone meets the gap's there. The longest of them along the front
// line, then the earlier record; none when none meets it so.
const Neighbour* inside_corner_host(const Vec3& pos, const Dir& wdir, const Dir& ddir, double W,
                                    const std::vector<Neighbour>& neighbors);

}  // namespace morvel::covers
