// The rule book of CNC machining planning. For the nested parts of one sheet
// it decides which bores are drilled and which hinge cups are pocket-milled,
// which tools cut, how deep each pass goes, how a part's outline is
// recognised, where the holding tabs sit and how each tab is removed again,
// which facing edges of neighbouring parts one shared centerline pass cuts,
// how the open chains of the cutter's path are formed, offset to the cutter's
// centre, lengthened and checked, and how the nest parameters are written and
// read as text.
//
// Frame and units. Lengths are centimetres in the XY frame of the nested
// layout, areas square centimetres; a function whose name ends in _mm answers
// in millimetres. A placed rectangular part is the box (x0, y0, x1, y1) with
// x0 < x1 and y0 < y1. Its edges are "S" (y = y0), "E" (x = x1), "N" (y = y1)
// and "W" (x = x0), its corners "SW", "SE", "NE" and "NW". Travel round a
// part is counter-clockwise: the part lies on the left of travel, the waste
// on the right, and every cutter-centre path is offset to the right.
//
// Contract of every function here: pure (no host, no state, no log), the
// inputs are never changed, results are new values. An answer that does not
// exist is no value or an empty list; degenerate geometry gives a defined
// result; only malformed input throws (std::invalid_argument, or
// std::out_of_range for a name outside a table, util::JsonError for text that
// is not JSON). Each rule says whether its tolerance tests are inclusive or
// strict. Results match the planning rules to the last bit: every sum and
// product is taken in the order written here (the build sets
// -ffp-contract=off).
//
// The order in which CAM preparation calls these rules for one sheet, and the
// choices made where the rules left room, are in docs/cam.md.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvel/pure/cam_rules/cam_choices.h"
#include "morvel/pure/standards_store/hinge_kinds.h"
#include "orvane/cut_gap.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/plan_geometry.h"
#include "util/segment.h"
#include "util/vec.h"

namespace morvel::toolpath_rules {

// ---------------------------------------------------------------------------
// Values

// A point (x, y) in the sheet's plane: the plan point.
using Point = util::Vec2;
// An open chain: points in travel order.
using Chain = std::vector<Point>;
// An outline ring: the points round one closed outline, the first point not
// repeated or repeated once at the end.
using util::Ring;
// A segment [start, end], as the guide sketch draws it; also an edge (a, b)
// of a ring.
using util::Segment;
// A box (x0, y0, x1, y1): smallest x, smallest y, largest x, largest y.
using util::Box;
// A stretch (lo, hi) along one axis, lo <= hi.
using Span = std::pair<double, double>;
// A tool candidate: (diameter in cm, the caller's tool). The pickers never
// look inside the tool and hand back a copy of the candidate's own value (a
// host tool is a shared handle, so the copy is the very tool); the order of
// the candidates settles ties.
template <class Tool>
using Candidates = std::vector<std::pair<double, Tool>>;

// ---------------------------------------------------------------------------
// Tuning constants (fixed; CAM preparation reads several of them directly)

// A bore at least this wide is a hinge cup in the geometric fallback.
inline constexpr double CUP_MIN_CM = 2.0;
// Plausible bore diameters, both bounds inclusive: below is a fillet arc,
// above a round part or an edge (also the widest square footprint of a bore
// floor).
inline constexpr double HOLE_MIN_CM = 0.15;
inline constexpr double HOLE_MAX_CM = 4.0;
// A holding tab's centre lies this far from a part corner along each of the
// corner's edges (and this far in from each end of a long polygon edge).
inline constexpr double TAB_CORNER_OFFSET_CM = 5.0;
// Clear length corner tabs need between them: a part whose shorter side is
// below 2 x offset + this gets mid-edge tabs instead.
inline constexpr double TAB_CORNER_MIN_CLEAR_CM = 2.0;
// How far each side of a face loop's box may lie from the body's box for the
// loop to be the perimeter (inclusive).
inline constexpr double PERIM_INSET_TOL_CM = 0.5;
// Clamps of the depth per lap of a helically milled hinge cup; the lower one
// also serves when no tool diameter is known.
inline constexpr double CUP_INCREMENTAL_MIN_CM = 0.35;
inline constexpr double CUP_INCREMENTAL_MAX_CM = 0.6;
// End mills accepted for helical hinge-cup milling, both bounds inclusive
// (the hinge table's, which fit every kind's cup).
inline constexpr double CUP_TOOL_MIN_CM = hinge_kinds::CUP_TOOL_MIN_CM;
inline constexpr double CUP_TOOL_MAX_CM = hinge_kinds::CUP_TOOL_MAX_CM;
// Default width of a holding tab along its edge: the "Tab Width" Prepare CAM
// proposes, and the width wherever none is given.
inline constexpr double TAB_WIDTH_DEFAULT_CM = 1.0;
// Default height of a holding tab above the cut's floor: the "Tab Height"
// Prepare CAM proposes, and the height wherever none is given.
inline constexpr double TAB_HEIGHT_DEFAULT_CM = 0.5;
// Default onion-skin thickness left under each part.
inline constexpr double ONION_SKIN_DEFAULT_CM = 0.04;
// The cutout bit Prepare CAM proposes where no nest says which fits: a 6 mm
// flat end mill, the one the host's tool library ships.
inline constexpr double DEFAULT_CUTOUT_BIT_CM = 0.6;
// Default depth of the cut-outs below the part's underside, into the spoil
// board: boards vary by a few tenths of a millimetre, and a pass that stops
// at the nominal underside leaves a thicker board's parts joined.
inline constexpr double CUTOUT_BELOW_UNDERSIDE_CM = 0.05;
// Half-length of the short removal pass of a mid-edge tab and of a
// centerline tab; a polygon edge shorter than twice this gets no tab.
inline constexpr double TAB_SEG_HALF_CM = 2.0;
// Part area from which the vacuum table alone holds a part (when only small
// parts get tabs).
inline constexpr double TAB_VACUUM_AREA_CM2 = 465.0;
// Two facing edges pair for one centerline pass when their gap differs from
// the cutter diameter by at most this.
inline constexpr double COMMON_LINE_TOL_CM = 0.02;
// Shortest overlap of two facing edges that gets a centerline pass.
inline constexpr double COMMON_LINE_MIN_LEN_CM = 10.0;
// Shortest polygon edge that takes two tabs: 2 x offset + clear length.
inline constexpr double POLY_MIN_EDGE_CM = 2 * TAB_CORNER_OFFSET_CM + TAB_CORNER_MIN_CLEAR_CM;
// A pocket floor whose longer side is shorter than this is no groove.
inline constexpr double GROOVE_MIN_LEN_CM = 1.0;
// Shortest drawable chain; also the chain rules' closing tolerance and, squared,
// their smallest enclosed area.
inline constexpr double MIN_CHAIN_LEN_CM = 0.02;
// Clearance taken off a groove's width before a bit is matched to it.
inline constexpr double SLOT_CLEARANCE_CM = 0.0;
// A bit within this of the groove width is an exact fit (one slot pass).
inline constexpr double GROOVE_FIT_TOL_CM = 0.01;

// The edge and corner tables of a rectangular part.
namespace detail {
// The edges in travel order.
inline constexpr std::array<std::string_view, 4> EDGE_ORDER = {"S", "E", "N", "W"};
// Per corner, the edge travel arrives on and the edge it leaves on.
struct CornerEdges {
    std::string_view corner, arriving, leaving;
};
inline constexpr std::array<CornerEdges, 4> CORNER_EDGES = {{
    {"SW", "W", "S"},
    {"SE", "S", "E"},
    {"NE", "E", "N"},
    {"NW", "N", "W"},
}};
// Per edge, the unit direction (dx, dy) of travel along it.
struct EdgeDir {
    std::string_view edge;
    double dx, dy;
};
inline constexpr std::array<EdgeDir, 4> EDGE_DIR = {{
    {"S", 1.0, 0.0},
    {"E", 0.0, 1.0},
    {"N", -1.0, 0.0},
    {"W", 0.0, -1.0},
}};
// The table rows by name; std::out_of_range for a name outside the tables.
const CornerEdges& corner_edges(std::string_view corner);
const EdgeDir& edge_dir(std::string_view edge);
}  // namespace detail

// ---------------------------------------------------------------------------
// Records shared with CAM preparation

// The edge a tab rides: a rectangle's edge letter ("S", "E", "N", "W") or a
// ring's edge index.
using EdgeId = std::variant<std::string, std::size_t>;

// One tab-removal record per tab, for rectangles and rings alike. `seg` runs
// in the edge's travel direction; `edge` and `seg` are none for a tab that
// lies on no edge; `is_short` (the rules' "short") is true when the clamp to
// the edge left the pass less than half a tab width on one side of the tab.
struct TabRemoval {
    Point point{};
    std::optional<EdgeId> edge;
    std::optional<Segment> seg;
    bool is_short = false;
    bool operator==(const TabRemoval&) const = default;
};

// A tab plan: the tab centres, and the short removal chains (two or three
// points in travel order). For tab_layout the lists are not index-aligned (a
// corner with two tabs adds two points and one chain); for
// common_line_tab_points they are.
struct TabPlan {
    std::vector<Point> points;
    std::vector<Chain> chains;
    bool operator==(const TabPlan&) const = default;
};

// A corner entry (before, corner, after) in travel order: the tab centre on
// the arriving edge, the corner, the tab centre on the leaving edge. As a
// three-point chain it is one removal pass over both tabs.
using CornerTriple = std::array<Point, 3>;

// A part's shared-spans record: per edge, the stretches (lo, hi) that a
// centerline pass cuts, in absolute coordinates along the edge's own axis
// (x for "S" and "N", y for "E" and "W"), in record order, neither clipped to
// the edge nor merged. Only the four edges exist, so no stray key can reach a
// rule.
struct SharedSpans {
    std::vector<Span> S, E, N, W;
    // The list of an edge; std::out_of_range for another name.
    const std::vector<Span>& at(std::string_view edge) const;
    std::vector<Span>& at(std::string_view edge);
    // True when all four lists are empty (the same as no record).
    bool empty() const;
    bool operator==(const SharedSpans&) const = default;
};

// A common-line record: one centerline pass between two facing edges.
//  axis    "v": the vertical centerline x = center, span along y; "h": the
//          horizontal line y = center, span along x.
//  center  the centerline coordinate, midway between the two edges.
//  span    the stretch (lo, hi) the pass cuts.
//  parts   shared_segments: (part on the low side, part on the high side);
//          shared_segments_edges: (i, j) with i < j; merged: the ascending
//          union of the joined records' parts (a record merged alone keeps
//          its own).
//  sub     merged records only: the joined records' spans, in join order.
//  edges   shared_segments_edges only: (edge index in part i, edge index in
//          part j); merging drops it.
struct CommonLine {
    std::string axis;
    double center = 0.0;
    Span span{};
    std::vector<std::size_t> parts;
    std::optional<std::vector<Span>> sub;
    std::optional<std::pair<std::size_t, std::size_t>> edges;
    bool operator==(const CommonLine&) const = default;
};

// An axis-parallel outline edge of a ring.
//  axis     "v" (parallel to y) or "h" (parallel to x)
//  pos      the edge line's coordinate: the start point's x ("v") or y ("h")
//  lo, hi   its extent along the edge, hi - lo > 1e-6
//  edge     its edge index in the ring
//  outward  the side the part's outside lies on, across the edge: +1 toward
//           larger x ("v") or y ("h"), -1 toward smaller; from the ring's
//           orientation (a ring that is not counter-clockwise counts as
//           clockwise)
struct AxisEdge {
    std::string axis;
    double pos = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    std::size_t edge = 0;
    int outward = 0;
    bool operator==(const AxisEdge&) const = default;
};

// Part index -> the edge indices of that part that a centerline pass cuts.
using SharedEdgeMap = std::map<std::size_t, std::set<std::size_t>>;

// A polygon tab layout: tab centres and, index-aligned, the edge each lies on.
struct PolygonTabLayout {
    std::vector<Point> points;
    std::vector<std::size_t> edges;
    bool operator==(const PolygonTabLayout&) const = default;
};

// ---------------------------------------------------------------------------
// Bore classes and drill routing

// The three bore classes, each ascending and each value once.
struct BoreClasses {
    std::vector<double> cups, pilots, other;
    bool operator==(const BoreClasses&) const = default;
};
// The deepest hole of each diameter in the feature records (rounded as
// tagged_dia rounds it), cm; records without a readable depth add nothing.
std::map<double, double> deepest_holes(const util::OrderedJson& feats);
// The diameters of `dias_cm` whose deepest hole (`deepest`) lies beyond
// `reach_cm` (a tool's flute length, per diameter; a diameter without a known
// reach is kept), ascending.
std::vector<double> beyond_reach(const std::vector<double>& dias_cm, const std::map<double, double>& deepest,
                                 const std::map<double, double>& reach_cm);

// The geometric fallback's two classes.
struct GeometricSplit {
    std::vector<double> cups, other;
    bool operator==(const GeometricSplit&) const = default;
};
// What CAM preparation machines: the diameters to drill and the hinge-cup
// diameters to pocket-mill, each ascending, each value once.
struct HoleRoutes {
    std::vector<double> drill_dias, pocket_cups;
    bool operator==(const HoleRoutes&) const = default;
};

// The diameter rounded to 0.01 cm (a tenth of a millimetre): d x 100.0,
// rounded to the nearest whole number with halves to even (on the product as
// computed), divided by 100.0. So 0.125 gives 0.12 and 0.135 gives 0.14, and
// a diameter read from a feature record compares equal with the same
// diameter measured from the geometry. std::invalid_argument for a value
// that is not finite, and for text that holds no (finite) number.
double round_mm(double d_cm);
double round_mm(std::string_view d_cm);

// The diameter of a feature record, rounded with round_mm: its `dia`, a
// number or a text holding one (util::parse_float). None, without a word, for
// a record that is not an object, whose `dia` is missing, of another JSON
// type (true and false count as none), a text that holds no number, not
// finite, zero or negative: CAM preparation passes such a record over. The
// one reader of a hole's diameter in CAM preparation.
std::optional<double> tagged_dia(const util::OrderedJson& rec);

// lo <= d_cm <= hi, both inclusive, on the unrounded value.
bool hole_dia_in_range(double d_cm, double lo = HOLE_MIN_CM, double hi = HOLE_MAX_CM);

// The distinct round_mm values of the raw diameters that are in range,
// ascending.
std::vector<double> geometric_hole_dias(const std::vector<double>& raw_dias_cm, double lo = HOLE_MIN_CM,
                                        double hi = HOLE_MAX_CM);

// The bores of a sheet's feature records, each diameter (tagged_dia) in the
// bore class of its `type` (orvane::feature_kinds: "hinge_cup" -> cups,
// "hinge_pilot" -> pilots, the other bores -> other); a kind outside the
// table, a kind of no bore class or no `type` contributes nothing. A record
// that is not an object or whose diameter tagged_dia passes over is passed
// over without a word, and the records after it are still classed. `feats` null is no records; a value that is neither null nor a
// list throws std::invalid_argument.
BoreClasses classify_tagged_features(const util::OrderedJson& feats);

// cups: the distinct round_mm values of the diameters >= cup_min_cm; other:
// of those < cup_min_cm (the threshold applies before rounding, so 1.999 is
// other and rounds to 2.0). A NaN lands in neither.
GeometricSplit split_geometric(const std::vector<double>& dias_cm, double cup_min_cm = CUP_MIN_CM);

// The drill list is other, then pilots, then the cups when they are drilled;
// pocket_cups are the cups when they are milled as a pocket (the hinge cut
// read once, cam_choices::hinge_cut_of). Excluding hinges empties cups and
// pilots, excluding holes empties other.
HoleRoutes route_holes(const std::vector<double>& cups, const std::vector<double>& pilots,
                       const std::vector<double>& other, cam_choices::HingeCut hinge_cut, bool exclude_hinges = false,
                       bool exclude_holes = false);

// ---------------------------------------------------------------------------
// Tool choice and cutting depths

// The tool for a wanted diameter. With a ceiling and some diameter at or
// below it: the largest such (the first of equal diameters). Otherwise the
// candidate nearest to target_cm (the first of equal distances), even above
// the ceiling. None only for no candidates.
template <class Tool>
std::optional<Tool> pick_fit_tool(const Candidates<Tool>& candidates, double target_cm,
                                  std::optional<double> ceiling_cm = std::nullopt) {
    const Tool* nearest = nullptr;
    double nearest_err = 0.0;
    const Tool* best = nullptr;
    double best_dia = -1.0;
    for (const auto& [dia, tool] : candidates) {
        const double d = static_cast<double>(dia);
        const double err = std::abs(d - target_cm);
        if (nearest == nullptr || err < nearest_err) {
            nearest = &tool;
            nearest_err = err;
        }
        if (ceiling_cm && d <= *ceiling_cm && d > best_dia) {
            best = &tool;
            best_dia = d;
        }
    }
    if (ceiling_cm && best != nullptr) return *best;
    if (nearest != nullptr) return *nearest;
    return std::nullopt;
}

// The largest end mill with lo <= d <= hi (both inclusive; the first of
// equal diameters), or none.
template <class Tool>
std::optional<Tool> pick_cup_tool(const Candidates<Tool>& candidates, double lo = CUP_TOOL_MIN_CM,
                                  double hi = CUP_TOOL_MAX_CM) {
    const Tool* best = nullptr;
    double best_dia = -1.0;
    for (const auto& [dia, tool] : candidates) {
        const double d = static_cast<double>(dia);
        if (lo <= d && d <= hi && d > best_dia) {
            best = &tool;
            best_dia = d;
        }
    }
    if (best != nullptr) return *best;
    return std::nullopt;
}

// Depth per lap of a helically milled cup: 0.75 x the tool diameter,
// clamped to CUP_INCREMENTAL_MIN_CM..CUP_INCREMENTAL_MAX_CM; the minimum for
// no diameter, zero or a negative one.
double cup_incremental_cm(std::optional<double> tool_dia_cm);

// Depth per pass of a compression-bit cut-out: 0.0 for no depth; the whole
// depth when the bit is not positive or at least as wide as the depth; else
// one bit diameter.
double compression_stepdown_cm(double bit_dia_cm, double cut_depth_cm);

// (skin_bottom_offset_mm, finish_top_offset_mm) = (s x 10.0, s x 10.0 + 1.0).
std::pair<double, double> onion_bands_mm(double skin_cm);

// (top_offset_mm, bottom_offset_mm) = ((h + 0.1) x 10.0, -1.0), unrounded:
// tab_band_mm(0.2) is (3.0000000000000004, -1.0).
std::pair<double, double> tab_band_mm(double tab_height_cm);

// True unless small_only is set and w x h is at least area_cm2.
bool part_needs_tabs(double w_cm, double h_cm, bool small_only = false, double area_cm2 = TAB_VACUUM_AREA_CM2);

// ---------------------------------------------------------------------------
// Outline recognition

// The axis-aligned rectangle the straight edges form, or none. Fewer than 4
// segments, a box no more than tol wide or high, a segment leaning by more
// than tol both ways, one that lies on no side (an L's inner edge), or a side
// whose pieces leave a gap wider than tol: none. A segment is horizontal
// first (|sy - ey| <= tol), its side judged by its start point ("S" before
// "N", "W" before "E"). The box is the extreme coordinates, unsnapped.
std::optional<Box> rect_from_segments(const std::vector<Segment>& segs, double tol = 0.1);

// True when the spans cover lo..hi: sorted by start (then end), each gap at
// most tol, coverage starting within tol of lo and reaching hi - tol. An
// empty list is false.
bool _covers(std::vector<Span> spans, double lo, double hi, double tol);

// True when each side of the loop's box lies within tol of the same side of
// the body's box (inclusive); false when either box is absent.
bool loop_spans_body(const std::optional<Box>& loop_bbox, const std::optional<Box>& body_bbox,
                     double tol = PERIM_INSET_TOL_CM);

// True when some box of `others` matches bx within tol on all four values
// (strict: a difference equal to tol fails).
bool xy_bbox_matches(const Box& bx, const std::vector<Box>& others, double tol = 0.5);

// The box of a ring that is a clean axis-aligned rectangle, or none: exactly
// four points (a repeated closing point or a collinear point in a side makes
// five), no side off the axes by more than tol both ways (strict), a box
// wider and taller than tol, and every point within tol (inclusive, on each
// axis) of its own corner of the box (the nearest), the four corners all
// different and visited round the box. So (0, 0), (60, 0), (0, 0), (0, 40)
// is no rectangle. Clockwise and counter-clockwise rings and any start
// corner give the same box.
std::optional<Box> rect_from_ring(const Ring& ring, double tol = 0.05);

// ---------------------------------------------------------------------------
// Corner tabs, tab layout and tab-removal passes

// Tabs at the south-west and north-east corners, offset_cm along each edge:
// [(x0, y0 + off), (x0, y0), (x0 + off, y0)], [(x1, y1 - off), (x1, y1),
// (x1 - off, y1)]. Empty for a degenerate rectangle or a shorter side below
// 2 x off + TAB_CORNER_MIN_CLEAR_CM (12.0 itself still fits).
std::vector<CornerTriple> corner_tab_plan(double x0, double y0, double x1, double y1,
                                          double offset_cm = TAB_CORNER_OFFSET_CM);

// The plan's tab centres: each entry's before, then its after.
std::vector<Point> corner_tab_points(const std::vector<CornerTriple>& plan);

// Reach of a removal pass on each side of its tab: tab width + margin.
double tab_removal_half_cm(double tab_width_cm, double margin_cm = 0.5);

// One record per point, in order. A point's edge is the first of "S", "E",
// "N", "W" whose line it lies within tol_cm of, within tol_cm of the edge's
// extent (inclusive); a point on no edge gets no edge and no segment. The
// segment lies on the line through the point, in the edge's travel
// direction, reaching half_cm behind and ahead but never past the edge's
// ends; it is short when either reach is below half the tab width (less
// 1e-9, so a tab width of 0 is never short).
std::vector<TabRemoval> tab_removal_segments(double x0, double y0, double x1, double y1,
                                             const std::vector<Point>& points, double half_cm,
                                             double tol_cm = 0.05, double tab_width_cm = 0.0);

// Extension at each end of an open removal chain: ((tab width + tab height)
// + 0.5 x tool diameter) + margin, a missing height or diameter counting 0.
double tab_removal_extension_cm(double tab_width_cm, std::optional<double> tool_dia_cm, double margin_cm = 0.5,
                                std::optional<double> tab_height_cm = 0.0);

// The (start, end) of an edge in travel order; std::out_of_range for another
// name.
Segment _edge_endpoints(std::string_view edge, double x0, double y0, double x1, double y1);

// A tab frac of the way along the edge (frac not clamped) and its two-point
// removal chain centred on it, in travel order, of half-length
// min(0.25 x edge length, seg_half). A zero-length edge gives its start
// point and a chain of two copies of it.
std::pair<Point, Chain> _mid_tab(std::string_view edge, double frac, double x0, double y0, double x1, double y1,
                                 double seg_half = TAB_SEG_HALF_CM);

// (before, corner, after) of a corner for the distance off; std::out_of_range
// for another name.
CornerTriple _corner_triple(std::string_view corner, double x0, double y0, double x1, double y1, double off);

// The holding tabs of one rectangular part. An edge with a shared span (cut
// by a centerline pass, which carries its own tab) gets no tab.
//  - A part whose shorter side is at least 2 x offset_cm +
//    TAB_CORNER_MIN_CLEAR_CM: per corner "SW", "SE", "NE", "NW", the tab
//    offset_cm along each free edge of the corner and one removal chain
//    ([before, corner, after], [before, corner] or [corner, after]).
//  - A smaller part: the two longest free edges (stable, so ties keep
//    "S", "E", "N", "W"); two tabs at 1/4 and 3/4 of the first when the
//    second is shorter than half of it or is missing, else one at the middle
//    of each; chains from _mid_tab.
//  - Then every tab lying on a shared span (_point_on_spans, tol 0.05) is
//    dropped with its chain; a corner chain that loses one of its two tabs
//    keeps the two-point chain of the other (docs/cam.md).
// Empty for a degenerate rectangle or four shared edges. No record and a
// record of four empty lists are the same.
TabPlan tab_layout(double x0, double y0, double x1, double y1, double offset_cm = TAB_CORNER_OFFSET_CM,
                   const std::optional<SharedSpans>& shared_spans = std::nullopt);

// ---------------------------------------------------------------------------
// Tool-centre offset, segment extension and tab points on chains

// The chain offset by r_cm to the right of travel, mitred at every joint:
// both ends are perpendicular offsets of the chain's ends, consecutive
// segments meet exactly at the mitre point (uncapped), a joint whose
// unnormalised cross product is below 1e-9 takes the first segment's offset
// end. Segments shorter than 1e-9 are dropped. r_cm <= 0, fewer than two
// points, or all points coincident: the points unchanged.
Chain offset_polyline(const Chain& points, double r_cm);

// The segment lengthened by ext_cm at both ends along its own direction;
// unchanged when it is no longer than 1e-9 or ext_cm is none or <= 0.
Segment extend_segment(const Point& a, const Point& b, std::optional<double> ext_cm);

// One segment per line of the chain. ends_only false: every line extended at
// both ends. ends_only true: only the chain's first start and last end (the
// last computed after the first is replaced); interior joints stay as given.
// Fewer than two points: empty.
std::vector<Segment> extended_segments(const Chain& chain, std::optional<double> ext_cm, bool ends_only = false);

// True when p lies within tol_cm of the segment's line and its projection
// parameter lies within -tol_cm..1 + tol_cm; a segment with squared length
// <= tol_cm^2 is its start point, tested as a square of half-side tol_cm.
bool point_on_segment(const Point& p, const Point& a, const Point& b, double tol_cm = 0.05);

// A segment's line as a frame: how far a point lies along it from its first
// point, and how far off it, either side. A segment of no length gives 0
// for both.
struct LineFrame {
    Point a{};
    double ux = 0, uy = 0, len = 0;
    LineFrame(const Point& from, const Point& to);
    double along(const Point& q) const { return (q[0] - a[0]) * ux + (q[1] - a[1]) * uy; }
    double off(const Point& q) const { return std::abs((q[0] - a[0]) * uy - (q[1] - a[1]) * ux); }
};

// Whether two-point chains a and b join the same two points (within a
// hundredth of a micrometre), either way round.
bool same_segment(const Chain& a, const Chain& b);

// Tab centres of tab chains: the first and last point of a chain of three or
// more, the midpoint of a two-point chain, nothing for shorter ones.
std::vector<Point> chain_tab_points(const std::vector<Chain>& chains);

// ---------------------------------------------------------------------------
// Shared edges and common-line spans

// Facing-edge pairs of rectangles one cutter apart: for i < j, first with
// part i on the low side, then with part j; a vertical centerline before a
// horizontal one. The signed gap must differ from tool_dia_cm by at most
// tol_cm and the overlap be at least min_len_cm (both inclusive). None
// entries are never paired and keep their indices.
std::vector<CommonLine> shared_segments(const std::vector<std::optional<Box>>& rects, double tool_dia_cm,
                                        double tol_cm = COMMON_LINE_TOL_CM,
                                        double min_len_cm = COMMON_LINE_MIN_LEN_CM);

// Records on one centerline (same axis, centre within center_tol_cm of the
// bucket's first record) joined where the next span starts at most
// join_gap_cm after the current end (inclusive). Buckets in the order made,
// records by span start within a bucket (stable). Every result is new and
// has sub; edges is not carried over.
std::vector<CommonLine> merge_segments(const std::vector<CommonLine>& segs, double join_gap_cm,
                                       double center_tol_cm = 0.05);

// The spans of the records naming idx: a "v" record goes to "E" when its
// centre is beyond x1, else "W"; any other to "N" beyond y1, else "S".
SharedSpans part_shared_spans(std::size_t idx, const Box& rect, const std::vector<CommonLine>& segments);

// True when p lies on a shared span: within tol of the edge's line and of the
// span's extent (inclusive). None or empty spans: false.
bool _point_on_spans(const Point& p, double x0, double y0, double x1, double y1,
                     const std::optional<SharedSpans>& spans, double tol = 0.05);

// ---------------------------------------------------------------------------
// Common-line tabs and the nest-parameter text

// One tab per stretch (a record's sub when it has a non-empty one, else its
// span), at the stretch's midpoint on the centerline, with an index-aligned
// removal segment along the centerline of half-length min(seg_half, a
// quarter of the stretch); upward on "v", rightward on "h".
TabPlan common_line_tab_points(const std::vector<CommonLine>& segments, double seg_half = TAB_SEG_HALF_CM);

// How far a centerline pass runs past each end of its span: half the cutter
// plus 1 mm.
double common_line_extension_cm(double tool_dia_cm);

// The nest-parameter text, the content of nest_params.json:
// {"cut_gap_cm": 0.3, "margin_cm": 1.0} on one line, no line break at the
// end, numbers in their shortest round-trip form ("1.0", "1e-05", "1e+16").
// std::invalid_argument for a value that is not finite (no JSON reader
// accepts NaN or Infinity).
std::string dump_nest_params(orvane::CutGap cut_gap, double margin_cm);

struct NestParams {
    std::optional<orvane::CutGap> cut_gap;
    std::optional<double> margin_cm;
    bool operator==(const NestParams&) const = default;
};

// The two values of a nest-parameter text. The text must be one JSON object
// (white space around it allowed; a byte-order mark, an empty text or any
// other JSON value is an error); other members are ignored, of a repeated
// key the last counts. A member that is absent or null gives none; a number
// is taken as it is, true and false as 1.0 and 0.0, a text holding a number
// as that number; a value that is not finite or is negative gives none (the
// bare words NaN and Infinity are read, then refused so). A member that is
// none of these (a word, a list, an object) throws std::invalid_argument;
// text that is not JSON throws util::JsonError.
NestParams parse_nest_params(std::string_view text);

// ---------------------------------------------------------------------------
// Perimeter chains, coverage and gouge checks

// The rectangle's outline minus its shared spans (clipped to their edges,
// merged within 1e-9), as open chains in counter-clockwise travel, with the
// corners inside a free piece as vertices; free pieces of 1e-6 or less give
// no chain. Empty for a degenerate rectangle, no span touching the outline,
// or the whole outline covered: tell these apart with perimeter_uncovered.
std::vector<Chain> perimeter_chains(double x0, double y0, double x1, double y1, const SharedSpans& spans);

// The order in which the chains that free parts are cut: the chains of one
// part together, the parts by ascending footprint (`area_cm2` by owner; a
// missing or NaN area sorts last), equal footprints in the order their parts
// first appear. Within a part the chains keep their given order; with
// `chains` (one per owner, entered at its first point and left at its last)
// they go nearest entry first from where the part before left off, and of
// parts with equal footprints the one entered nearest comes next. The
// answer lists positions in `owners`. Cut by depth level, the last chain of
// each part frees it, so within every level the smaller parts come free
// first. Throws std::invalid_argument when `chains` is given and not one per
// owner.
std::vector<std::size_t> smallest_part_first(const std::vector<std::size_t>& owners,
                                             const std::map<std::size_t, double>& area_cm2,
                                             const std::vector<Chain>* chains = nullptr);

// The outline length that no pass covers, measured as a union: the shared
// spans clipped to their edges, and every chain segment that lies on an
// edge line (within 1e-6) mapped onto the stretch of that edge it covers;
// overlaps count once, a segment off the outline counts nothing. The
// shortfall when above tol_cm (strict), else 0.0; 0.0 for a degenerate
// rectangle. None spans or chains are empty.
double perimeter_uncovered(double x0, double y0, double x1, double y1, const std::optional<SharedSpans>& spans,
                           const std::vector<Chain>& chains, double tol_cm = 0.1);

// The index of the first rectangle (lowest index first) that the tool-centre
// chain enters: some point of one of its segments (or its single point)
// strictly inside the rectangle shrunk by tol_cm on every side. None entries
// and skip_index are passed over; a rectangle no wider or higher than
// 2 x tol_cm is never entered. None when the chain stays in the waste.
std::optional<std::size_t> chain_hits_part(const Chain& chain, const std::vector<std::optional<Box>>& rects,
                                           std::optional<std::size_t> skip_index = std::nullopt,
                                           double tol_cm = 0.02);

// ---------------------------------------------------------------------------
// Polygon outlines

// The edges (a, b) of a ring in ring order, the closing edge included: a
// last point within 1e-9 of the first (both axes) is dropped once, and edges
// no longer than 1e-9 on both axes are left out. An edge index is a position
// in this list.
std::vector<Segment> polygon_edges(const Ring& ring);

// The straight distance from a to b.
double _edge_len(const Point& a, const Point& b);

// The point at distance d from a toward b (d not clamped); a itself when the
// two coincide.
Point _along(const Point& a, const Point& b, double d);

// True when the shoelace sum of the edges is positive; true for no edges,
// false for a ring enclosing no area.
bool polygon_is_ccw(const Ring& ring);

// Tabs per edge in ring order, skipping shared edges: two (offset_cm in from
// each end, the start's first) on an edge of at least min_edge_cm, one at
// the midpoint of an edge of at least 2 x TAB_SEG_HALF_CM, none on a shorter
// one.
PolygonTabLayout polygon_tab_layout(const Ring& ring, double offset_cm = TAB_CORNER_OFFSET_CM,
                                    double min_edge_cm = POLY_MIN_EDGE_CM,
                                    const std::set<std::size_t>& shared_edges = {});

// One removal record per layout tab (as far as the shorter of its two lists
// reaches): the segment reaches half_cm each way along the tab's edge,
// clamped to the edge, in ring order; short as for rectangles. A tab whose
// edge index names no edge of the ring gets no edge and no segment.
std::vector<TabRemoval> polygon_removal_segments(const Ring& ring, const PolygonTabLayout& layout, double half_cm,
                                                 double tab_width_cm = 0.0);

// The axis-parallel edges of a ring, in edge order (tolerance 1e-6
// absolute); off-axis edges give no record and keep their index.
std::vector<AxisEdge> axis_edges(const Ring& ring);

// Facing-edge pairs between parts: for i < j (ascending), every edge of part
// i with every edge of part j, in list order, that run on the same axis with
// their outsides facing each other, a gap (measured from part i's edge
// toward its outside) within tol_cm of the cutter diameter and an overlap
// of at least min_len_cm (both inclusive). Nothing is merged.
std::vector<CommonLine> shared_segments_edges(const std::vector<std::vector<AxisEdge>>& part_edges,
                                              double tool_dia_cm, double tol_cm = COMMON_LINE_TOL_CM,
                                              double min_len_cm = COMMON_LINE_MIN_LEN_CM);

// Part index -> its cut edges, from the raw records of
// shared_segments_edges (merged records carry no edges and add nothing).
SharedEdgeMap shared_edge_map(const std::vector<CommonLine>& segments);

// A pair of nested parts whose facing gap is narrower than the cutter.
struct ClosePair {
    std::size_t i = 0, j = 0;
    double gap_cm = 0.0;
    bool operator==(const ClosePair&) const = default;
};
// Two parallel edges of one outline closer together than the cutter.
struct NarrowGap {
    std::size_t edge_i = 0, edge_j = 0;
    double gap_cm = 0.0;
    bool operator==(const NarrowGap&) const = default;
};

// Pairs i < j of boxes that face each other across a line (projections
// overlapping by more than 0) with a gap below tool_dia_cm - tol_cm
// (strict); boxes overlapping by at most tol_cm touch (gap 0.0), deeper
// overlaps and corner neighbours are not reported.
std::vector<ClosePair> too_close_pairs(const std::vector<std::optional<Box>>& boxes, double tool_dia_cm,
                                       double tol_cm = COMMON_LINE_TOL_CM);

// Pairs of parallel axis edges of one ring closer than the cutter (a gap
// below tool_dia_cm - tol_cm, above tol_cm) that run side by side over at
// least min_overlap_cm: slots and tongues alike.
std::vector<NarrowGap> narrow_outline_gaps(const Ring& ring, double tool_dia_cm, double tol_cm = COMMON_LINE_TOL_CM,
                                           double min_overlap_cm = 0.5);

// The outline minus the shared edges as open chains of ring vertices in
// ring order, beginning after the lowest shared edge. Empty when there are no
// edges, nothing is shared, as many distinct indices are shared as there are
// edges, or no shared index names an edge.
std::vector<Chain> polygon_perimeter_chains(const Ring& ring, const std::set<std::size_t>& shared_edges = {});

// The outline length that no pass covers, measured per edge as a union: a
// shared edge covers itself, a chain segment lying on an edge's line (within
// 1e-6) covers the stretch of that edge it spans; overlaps count once and a
// segment off the outline counts nothing. Never below 0.0; no tolerance.
double polygon_uncovered(const Ring& ring, const std::set<std::size_t>& shared_edges = {},
                         const std::vector<Chain>& chains = {});

// ---------------------------------------------------------------------------
// Machined floor tests

// True only when the face is plainly a bore's round floor: positive sizes
// and area, at most max_dia_cm + 1e-6 wide, square within 0.02, and a fill
// ratio area / (w x h) within 0.77..0.80 (inclusive).
bool looks_like_bore_floor(double w_cm, double h_cm, double area_cm2, double max_dia_cm = HOLE_MAX_CM);

// False for a floor of arcs only or one whose longer side is below
// min_len_cm (strict); n_arcs does not change the answer.
bool is_groove_floor(int n_straight, int n_arcs, double w_cm, double h_cm, double min_len_cm = GROOVE_MIN_LEN_CM);

// True when the outward normal's z is above 0.5 (strict); false for none or
// NaN.
bool floor_opens_up(std::optional<double> normal_z);

// ---------------------------------------------------------------------------
// Chain hygiene. A point is anything whose [0] and [1] are x and y (a third
// coordinate is ignored).

// The polyline length, not closed back to the start; 0 for fewer than two
// points.
template <class P>
double chain_length_cm(const std::vector<P>& chain) {
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        total += _edge_len({static_cast<double>(chain[i][0]), static_cast<double>(chain[i][1])},
                           {static_cast<double>(chain[i + 1][0]), static_cast<double>(chain[i + 1][1])});
    return total;
}

// True when the chain must not be drawn: fewer than two points; a length
// below min_len_cm; or closed (ends within min_len_cm on both axes, strict)
// with |shoelace| / 2 below min_len_cm^2 (the sum over consecutive pairs
// only, not back to the start).
template <class P>
bool chain_is_degenerate(const std::vector<P>& chain, double min_len_cm = MIN_CHAIN_LEN_CM) {
    if (chain.size() < 2) return true;
    if (chain_length_cm(chain) < min_len_cm) return true;
    const auto& first = chain.front();
    const auto& last = chain.back();
    const bool closed = std::abs(static_cast<double>(first[0]) - static_cast<double>(last[0])) < min_len_cm &&
                        std::abs(static_cast<double>(first[1]) - static_cast<double>(last[1])) < min_len_cm;
    if (!closed) return false;
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        s += static_cast<double>(chain[i][0]) * static_cast<double>(chain[i + 1][1]) -
             static_cast<double>(chain[i + 1][0]) * static_cast<double>(chain[i][1]);
    return std::abs(s) / 2.0 < min_len_cm * min_len_cm;
}

// (kept, dropped), the chains themselves, each in input order.
template <class P>
std::pair<std::vector<std::vector<P>>, std::vector<std::vector<P>>> drop_degenerate_chains(
    const std::vector<std::vector<P>>& chains, double min_len_cm = MIN_CHAIN_LEN_CM) {
    std::pair<std::vector<std::vector<P>>, std::vector<std::vector<P>>> out;
    for (const auto& c : chains) (chain_is_degenerate(c, min_len_cm) ? out.second : out.first).push_back(c);
    return out;
}

// ---------------------------------------------------------------------------
// Groove tool choice and stepdown. A groove strategy is "slot" (down the
// centerline with a bit of the groove's width) or "pocket" (cleared with a
// strictly narrower bit); a tool of none means the cutout bit.

template <class Tool>
struct SlotPick {
    std::optional<Tool> tool;
    double dia_cm = 0.0;
    std::string strategy;
    bool operator==(const SlotPick&) const = default;
};

template <class Key, class Tool>
struct SlotGroup {
    double dia_cm = 0.0;  // rounded to 4 decimals
    std::optional<Tool> tool;
    std::vector<Key> keys;
    std::string strategy;
    bool operator==(const SlotGroup&) const = default;
};

template <class Key, class Tool>
struct SlotPlan {
    std::vector<SlotGroup<Key, Tool>> groups;
    std::vector<std::pair<Key, double>> unmachinable;
    bool operator==(const SlotPlan&) const = default;
};

// The bit for one groove, on the width less the clearance (w). A cutout bit
// within fit_tol_cm + 1e-9 of w slots it; one narrower than w - 1e-9 pockets
// it. Otherwise the library: the exact fit of smallest error (the first of
// equal errors) slots, else the largest bit narrower than w - 1e-9 (the
// first of equal diameters) pockets, else none: a groove is never given a
// wider bit.
template <class Tool>
std::optional<SlotPick<Tool>> pick_slot_tool(const Candidates<Tool>& candidates, double width_cm,
                                             double clearance_cm = SLOT_CLEARANCE_CM,
                                             double fit_tol_cm = GROOVE_FIT_TOL_CM,
                                             std::optional<double> cutout_dia_cm = std::nullopt) {
    const double w = width_cm - clearance_cm;
    if (cutout_dia_cm) {
        const double c = *cutout_dia_cm;
        if (std::abs(c - w) <= fit_tol_cm + 1e-9) return SlotPick<Tool>{std::nullopt, c, "slot"};
        if (c < w - 1e-9) return SlotPick<Tool>{std::nullopt, c, "pocket"};
    }
    const Tool* fit = nullptr;
    double fit_dia = 0.0, fit_err = 0.0;
    const Tool* pocket = nullptr;
    double pocket_dia = -1.0;
    for (const auto& [dia, tool] : candidates) {
        const double d = static_cast<double>(dia);
        const double err = std::abs(d - w);
        if (err <= fit_tol_cm + 1e-9) {
            if (fit == nullptr || err < fit_err) {
                fit = &tool;
                fit_dia = d;
                fit_err = err;
            }
        } else if (d < w - 1e-9 && d > pocket_dia) {
            pocket = &tool;
            pocket_dia = d;
        }
    }
    if (fit != nullptr) return SlotPick<Tool>{*fit, fit_dia, "slot"};
    if (pocket != nullptr) return SlotPick<Tool>{*pocket, pocket_dia, "pocket"};
    return std::nullopt;
}

// The grooves of one depth, grouped by (pick diameter rounded to 4 decimals,
// strategy) in order of first appearance, each group keeping the tool of its
// first groove; groups sorted by descending diameter, then strategy
// ("pocket" before "slot"). Grooves without a pick are unmachinable, in
// feature order, with their width as given.
template <class Key, class Tool>
SlotPlan<Key, Tool> slot_tool_plan(const std::vector<std::pair<Key, double>>& features,
                                   const Candidates<Tool>& candidates, double clearance_cm = SLOT_CLEARANCE_CM,
                                   std::optional<double> cutout_dia_cm = std::nullopt) {
    SlotPlan<Key, Tool> plan;
    for (const auto& [key, width] : features) {
        const auto pick = pick_slot_tool(candidates, width, clearance_cm, GROOVE_FIT_TOL_CM, cutout_dia_cm);
        if (!pick) {
            plan.unmachinable.emplace_back(key, width);
            continue;
        }
        const double dia = util::round_half_even(pick->dia_cm, 4);
        auto it = std::find_if(plan.groups.begin(), plan.groups.end(),
                               [&](const auto& g) { return g.dia_cm == dia && g.strategy == pick->strategy; });
        if (it == plan.groups.end()) {
            plan.groups.push_back({dia, pick->tool, {}, pick->strategy});
            it = plan.groups.end() - 1;
        }
        it->keys.push_back(key);
    }
    std::stable_sort(plan.groups.begin(), plan.groups.end(), [](const auto& a, const auto& b) {
        if (a.dia_cm != b.dia_cm) return a.dia_cm > b.dia_cm;
        return a.strategy < b.strategy;
    });
    return plan;
}

// Per-pass depth of a groove: max(min(depth, dia - 0.1), 0.05); the strategy
// does not change it.
double groove_stepdown_cm(double dia_cm, double depth_cm, std::string_view strategy);

}  // namespace morvel::toolpath_rules
