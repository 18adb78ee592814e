// The room planner: a room sketch becomes one room plan. The boundary, drawn
// as the inside face of the walls, becomes a counter-clockwise ring and one
// wall record per edge with mitred outer corners; opening boxes marked by
// WINDOW and DOOR texts become placed openings with their window frame,
// glass and mullions or door jambs, head, leaf and handle; CEILING and WALL
// texts, the room settings and the tallest floor-standing cabinet settle the
// ceiling height and the wall thickness; and, when the settings ask for it,
// backsplash strips run behind the base runs up to the uppers, with windows
// and doors cut out. `describe` writes a plan as a short diagnostic text.
//
// Pure: plain records in, new records out; no host, no state, nothing
// logged. Centimetres, world XY with z up. Wall-local frame of a wall: t
// along its inside face from corner `a`, d across it from the inside face
// outward (negative inside the room), z up. Heights of placed openings
// (`sill`, `h`) and the room height `H` are measured from the floor level
// `z_floor`; counter tops, upper undersides and backsplash strips are world z.
//
// Failures: conditions a user can draw are ordinary results (a short ring, a
// skipped opening box, an unreadable upper record); malformed input throws
// std::invalid_argument (std::out_of_range for a point or edge with too few
// coordinates or an unknown setting) and gives no partial result.
//
// Sketch texts are read by a scanner over Unicode code points: keywords in
// any letter case, white space as Unicode white space, the size separators
// x, X, * and the multiplication sign (U+00D7). Numbers are ASCII digits
// only, with an optional decimal part: digits of other scripts do not count
// as digits.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/plan_geometry.h"
#include "util/vec.h"

namespace morvel::room {

using util::Vec2;
using util::Vec3;
// A ring point as the boundary arrives: (x, y) or (x, y, z); further items
// are carried, never read. The room's own type, not the plan's Vec2: the
// walls stand at the ring's height and a point's items go back out as given.
using Point = std::vector<double>;
using Ring = std::vector<Point>;
// A boundary edge as it arrives: at least six numbers, start then end point.
using EdgeEntry = std::vector<double>;
// A float edge (sx, sy, sz, ex, ey, ez).
using Edge = std::array<double, 6>;
// A construction segment: at least four numbers x0, y0, x1, y1.
using Segment = std::vector<double>;
// An axis-parallel rectangle is a plan box; the room's are never flat
// (x0 < x1, y0 < y1).
using util::Box;

// ---------------------------------------------------------------------------
// Settings and constants

// An opening box edge or a base cabinet's back edge this far from a wall's
// inside line still lies on that wall.
inline constexpr double EDGE_TOL = 5.0;
// Coordinate tolerance of boundary edge ends and duplicate edges.
inline constexpr double RING_TOL = 0.05;
// Narrowest opening placed along a wall.
inline constexpr double MIN_OPENING_W = 20.0;
// Wall height that must stay above an opening below the ceiling.
inline constexpr double LINTEL_MIN = 2.0;
// Smallest backsplash strip piece that survives.
inline constexpr double SPLASH_MIN = 3.0;
// A cabinet whose bottom is at least this far above the floor hangs.
inline constexpr double HANG_Z = 100.0;
// Smallest height an opening keeps after the ceiling cut.
inline constexpr double OPENING_MIN_H = 10.0;
// A window or door member this thin or thinner on any axis is left out.
inline constexpr double MIN_MEMBER = 0.05;
// Consecutive boundary points this close (XY) are one point.
inline constexpr double SAME_POINT = 1e-6;

// The 21 room settings and their fallbacks: the built-in shop standard's
// room section, in its order.
const util::OrderedJson& DEFAULTS();

// One setting as stored: the configuration's own value when it holds a
// non-null value for key (0, false and "" are values), else the DEFAULTS
// entry. Null or any false value of cfg counts as an empty mapping. A key
// neither knows throws std::out_of_range; a cfg that is neither null, false
// nor a mapping throws std::invalid_argument. Nothing is converted.
util::OrderedJson cfg_value(const util::OrderedJson& cfg, std::string_view key);

// The room section read once (cm): each key by cfg_value, the numbers by the
// planners' one rule (plan_settings::number), which throws
// std::invalid_argument for a value that reads as no number; the finishes
// as stored.
// A default-made value holds the built-in values: DEFAULTS() read so.
struct Settings {
    Settings();
    double wall_thickness{};
    std::optional<double> height;  // the standard's ceiling height; none when the section leaves it empty
    double height_min{}, height_default{};
    double floor_thickness{}, ceiling_thickness{};
    double window_height{}, window_sill{}, window_frame_w{}, window_frame_d{};
    double glass_t{}, pane_max{};
    double door_height{}, door_frame_w{}, door_leaf_t{};
    bool backsplash{};
    double backsplash_h{}, backsplash_t{};
    util::OrderedJson wall_finish, ceiling_finish, floor_material;

private:
    struct Unread {};
    explicit Settings(Unread) {}  // every field zero: the reader's start
};
Settings read_settings(const util::OrderedJson& cfg);

// ---------------------------------------------------------------------------
// Boundary ring

// Whether two points match within tol on x, y and z, each strictly, tested
// in that order (a later axis is read only when the earlier ones pass).
// Throws std::out_of_range for a point too short for an axis it reaches.
bool near3(const Point& a, const Point& b, double tol);

// The first copy of every distinct edge, in its first direction and order.
// Edges shorter than tol in XY are dropped; an edge duplicates a kept one
// when all six coordinates (or those of its reverse) differ by less than
// tol. Only the first six values of an entry are read; an entry with fewer
// throws std::out_of_range, one holding a value that is not finite is
// skipped.
std::vector<Edge> dedupe_edges(const std::vector<EdgeEntry>& edges, double tol = RING_TOL);

// The points of a closed ring that are real corners: a point whose
// neighbouring segments are shorter than 1e-6 or turn by a sine below
// turn_sin is dropped; each point is judged against its input neighbours.
std::vector<Vec3> drop_collinear(const std::vector<Vec3>& ring, double turn_sin);

// One closed ring walked along the de-duplicated edges, trying every edge as
// the start and keeping the ring with the most corners after collinear
// joins are dropped (the earliest start on a tie); empty when none closes
// with at least three corners. Not turned counter-clockwise.
std::vector<Vec3> chain_ring(const std::vector<EdgeEntry>& edges, double tol = RING_TOL, double turn_sin = 0.05);

// Shoelace area, positive for a counter-clockwise ring; 0.0 when empty.
double signed_area(const Ring& ring);
double signed_area(const std::vector<Vec3>& ring);
// The points in counter-clockwise order (reversed when the area is negative).
Ring ensure_ccw(const Ring& ring);
// util::ring_contains, the crossings measured from each edge's start (left
// and bottom sides are inside); std::out_of_range for a point without its y.
bool point_in_ring(double x, double y, const Ring& ring);
// (inside, total) counts of points inside the ring.
std::pair<int, int> ring_contains(const Ring& ring, const std::vector<Point>& points);

// ---------------------------------------------------------------------------
// Walls

struct Wall {
    int i = 0;   // index of the first corner in the counter-clockwise ring
    Vec2 a{};    // inside-face start corner
    Vec2 b{};    // inside-face end corner
    Vec2 u{};    // unit direction a -> b
    Vec2 n{};    // outward unit normal (u.y, -u.x)
    double L = 0;  // length a -> b
    double t = 0;  // wall thickness
    std::array<Vec2, 4> poly{};  // footprint [a, b, b_out, a_out]
    bool operator==(const Wall&) const = default;
};

// Where the lines p + s*u and q + r*v meet; none when |u x v| < 1e-9.
std::optional<Vec2> line_intersect(const Vec2& p, const Vec2& u, const Vec2& q, const Vec2& v);

// The mitred ring offset by t to the right of every edge (outward for a
// counter-clockwise ring), one (x, y, z) per corner. A zero-length edge (two
// equal consecutive corners, or a single corner) throws
// std::invalid_argument.
std::vector<Vec3> offset_ring(const Ring& ring, double t);

// One wall record per boundary edge of the ring made counter-clockwise;
// edges shorter than 1e-6 get none (the numbering then skips).
std::vector<Wall> walls_from_ring(const Ring& ring, double t);

// World (x, y) of the wall-local point (t, d), and back.
Vec2 wall_point(const Wall& wall, double t, double d);
Vec2 wall_local(const Wall& wall, double x, double y);

// ---------------------------------------------------------------------------
// Sketch texts

// The kinds of opening a room's sketch text names, read from its keyword
// once; word() gives "window" or "door" for the texts that name them.
enum class OpeningKind { Window, Door };
std::string_view word(OpeningKind kind);

struct OpeningReading {
    std::optional<OpeningKind> kind;
    std::optional<double> h;          // cm
    std::optional<double> sill;       // cm
    // Why a text that reads as an opening code was not taken (a size that is
    // not digits, such as WINDOW1e308x1e308, or one out of range); the box
    // is then skipped with this reason instead of "no WINDOW / DOOR text".
    std::optional<std::string> note;
    bool operator==(const OpeningReading&) const = default;
};

struct RoomReading {
    std::optional<double> height_cm;
    std::optional<double> wall_cm;
    // One line per CEILING / WALL text that was not taken (CEILING-2900,
    // CEILING1e308, a size out of range): plan_room turns them into warnings
    // with what it used instead.
    std::vector<std::string> notes;
    bool operator==(const RoomReading&) const = default;
};

// The texts cut at runs of white space, commas and semicolons, empty pieces
// dropped.
std::vector<std::string> tokens(const std::vector<std::string>& texts);
// WINDOW / WIN / DOOR with an optional height and "x" sill, in millimetres;
// the first matching token decides. A token that starts with a keyword and
// a digit, sign or point but is no code, and a size out of range
// (util::length_in_range), give the note instead.
OpeningReading parse_opening_text(const std::vector<std::string>& texts);
// CEILING / CEIL and WALL with a required number in millimetres; the first
// of each wins. A token that starts with a keyword and a digit, sign or
// point but is no such code, and a size out of range, give a note and no
// value.
RoomReading parse_room_text(const std::vector<std::string>& texts);

// ---------------------------------------------------------------------------
// Ceiling height

// A batch cabinet as the ceiling rule sees it: world bottom (none: standing
// at 0.0) and top (none: passed over).
struct Neighbour {
    std::optional<double> z0;
    std::optional<double> z1;
};

// (height above the floor, source): a CEILING text, the standard's height,
// the tallest floor-standing cabinet reaching height_min, or height_default.
std::pair<double, std::string> ceiling_height(const std::vector<Neighbour>& records, const Settings& s,
                                              std::optional<double> text_h = std::nullopt,
                                              std::optional<double> z_floor = std::nullopt);
// The same with the section read first (read_settings); so for the others.
std::pair<double, std::string> ceiling_height(const std::vector<Neighbour>& records,
                                              const util::OrderedJson& cfg = nullptr,
                                              std::optional<double> text_h = std::nullopt,
                                              std::optional<double> z_floor = std::nullopt);

// ---------------------------------------------------------------------------
// Opening boxes

// Every closed axis-parallel rectangle whose four sides are four of the
// segments (ends matched within tol), both sides at least min_side, each
// reported once, in the order of discovery. Segments with fewer than four
// values or a value that is not finite are skipped.
std::vector<Box> find_boxes(const std::vector<Segment>& segments, double tol = 0.4, double min_side = 10.0);

// A box drawn across another cuts it: the sketch's closed regions inside it
// are its pieces, and none of them is the box drawn. For each drawn box so
// cut (one matching `outline`, the room's own, aside): the regions that are
// its pieces (inside it, none of them a drawn box) and the other drawn boxes
// that overlap it. Boxes match and hold within tol.
struct CutBox {
    Box box;
    std::vector<std::size_t> pieces;  // into regions
    std::vector<std::size_t> across;  // into drawn
};
std::vector<CutBox> cut_boxes(const std::vector<Box>& drawn, const std::vector<Box>& regions, const Box& outline,
                              double tol = 0.4);

// An opening box drawn on the room sketch: its corners (none: a bad box)
// and the texts written inside it.
struct OpeningBox {
    std::optional<std::vector<Point>> corners;
    std::vector<std::string> texts;
};

// One member of a window or door, in its wall's local frame (z above the
// room floor).
struct RoomPart {
    std::string name;
    std::string group;  // "frame", "glass", "leaf" or "handle"
    double t0 = 0, t1 = 0, d0 = 0, d1 = 0, z0 = 0, z1 = 0;
    bool operator==(const RoomPart&) const = default;
};

struct PlacedOpening {
    int wall = 0;  // the `i` of its wall
    double t0 = 0, t1 = 0, w = 0;
    OpeningKind kind = OpeningKind::Window;
    double sill = 0;   // above the floor; 0.0 for a door
    double h = 0;
    int box = 0;  // index in the boxes given
    std::optional<std::string> note;
    std::vector<RoomPart> parts;  // set by plan_room
};

using Skip = std::pair<int, std::string>;  // (box index, reason)

// Places every box on the wall that two of its corners lie on (within tol,
// clipped span at least MIN_OPENING_W; more corners on the line win, then
// the smaller total corner distance, then the earlier wall), with the sill
// and height from its text or the settings, cut to stay LINTEL_MIN under H.
// A box the cut would leave reaching above H is skipped ("{kind} box
// reaches the ceiling"), as are bad boxes, boxes without an opening text
// and boxes on no wall.
std::pair<std::vector<PlacedOpening>, std::vector<Skip>> assign_openings(const std::vector<Wall>& walls,
                                                                         const std::vector<OpeningBox>& boxes,
                                                                         const Settings& s,
                                                                         std::optional<double> H = std::nullopt,
                                                                         double tol = EDGE_TOL);
std::pair<std::vector<PlacedOpening>, std::vector<Skip>> assign_openings(const std::vector<Wall>& walls,
                                                                         const std::vector<OpeningBox>& boxes,
                                                                         const util::OrderedJson& cfg = nullptr,
                                                                         std::optional<double> H = std::nullopt,
                                                                         double tol = EDGE_TOL);

// The four frame members, the glass and the mullions of a window; the two
// jambs, head, leaf and handle of a door. Records are returned as computed,
// also those of zero or negative extent (see thin_parts).
std::vector<RoomPart> window_parts(const PlacedOpening& op, double wall_t, const Settings& s);
std::vector<RoomPart> door_parts(const PlacedOpening& op, double wall_t, const Settings& s);
std::vector<RoomPart> window_parts(const PlacedOpening& op, double wall_t, const util::OrderedJson& cfg = nullptr);
std::vector<RoomPart> door_parts(const PlacedOpening& op, double wall_t, const util::OrderedJson& cfg = nullptr);

// Splits parts into those that can be built and the names of those that are
// MIN_MEMBER or thinner on some axis (an opening too small for its frame).
std::pair<std::vector<RoomPart>, std::vector<std::string>> drop_thin_parts(const std::vector<RoomPart>& parts);

// ---------------------------------------------------------------------------
// Backsplash

// A counter-height floor cabinet's back edge (two points of at least two
// coordinates) and its counter top's world z.
struct BaseBack {
    Point a, b;
    double ztop = 0;
};

// An upper cabinet: world footprint corners and underside; a record missing
// either (or with a corner of fewer than two coordinates) is passed over.
struct Upper {
    std::optional<std::vector<Point>> corners;
    std::optional<double> z0;
};

struct Strip {
    int wall = 0;  // the `i` of its wall
    double t0 = 0, t1 = 0;  // along the wall
    double z0 = 0, z1 = 0;  // world z
    bool operator==(const Strip&) const = default;
};

// Strips on the inside face behind each back edge, from the counter top up
// to the lowest upper hanging over each piece (or backsplash_h above the
// counter), sorted by (wall, t0) and merged along each wall.
std::vector<Strip> backsplash_strips(const std::vector<Wall>& walls, const std::vector<BaseBack>& base_backs,
                                     const std::vector<Upper>& uppers, const Settings& s, double tol = EDGE_TOL);
std::vector<Strip> backsplash_strips(const std::vector<Wall>& walls, const std::vector<BaseBack>& base_backs,
                                     const std::vector<Upper>& uppers = {}, const util::OrderedJson& cfg = nullptr,
                                     double tol = EDGE_TOL);

// The openings cut out of the strips on their walls: the pieces before and
// after each opening and the bands below and above it, narrower than min_w
// or lower than min_h dropped; sorted by (wall, t0, z0). Openings' sills are
// compared with the strips' z as they stand.
std::vector<Strip> subtract_openings(const std::vector<Strip>& strips, const std::vector<PlacedOpening>& openings,
                                     double min_w = SPLASH_MIN, double min_h = 3.0);

// ---------------------------------------------------------------------------
// The room plan

struct RoomPlan {
    bool ok = false;
    std::vector<std::string> warnings;
    // Everything below is set only on a made plan.
    Ring ring;                 // counter-clockwise, as given (2 or 3 coordinates)
    std::vector<Vec3> outer;   // offset_ring(ring, wall_t)
    double z_floor = 0;
    double wall_t = 0;
    double H = 0;
    std::string height_source;
    std::vector<Wall> walls;
    std::vector<PlacedOpening> openings;
    std::vector<Skip> skipped;
    std::vector<Strip> backsplash;
    double splash_t = 0, floor_t = 0, ceiling_t = 0;
    util::OrderedJson wall_finish, ceiling_finish, floor_material;  // as stored
};

// The whole room plan from the boundary ring (either orientation, closed
// implicitly; consecutive repeated points and a repeated closing point are
// dropped), the opening boxes, the room texts, the batch cabinets, the back
// edges and uppers behind which the backsplash runs, and the settings. A
// boundary of fewer than three corners gives a plan with ok false and the
// one warning "room boundary has fewer than 3 corners".
RoomPlan plan_room(const Ring& ring, const std::vector<OpeningBox>& boxes, const std::vector<std::string>& texts,
                   const std::vector<Neighbour>& records, const std::vector<BaseBack>& base_backs,
                   const std::vector<Upper>& uppers = {}, const util::OrderedJson& cfg = nullptr);

// A short diagnostic text of the plan: the room line, one line per wall,
// opening, backsplash strip and warning, joined by line feeds with none
// after the last; a plan not made gives "room: SKIPPED — " and its warnings.
std::string describe(const RoomPlan& plan);

}  // namespace morvel::room
