// The camera planner of the photo shoot, part one: scene analysis and camera
// stations.
//
// Given the world bounding boxes of a design's visible occurrences, the
// planner works out what the kitchen is (floor level, a class per box, the
// cabinet runs with their front lines, room-facing normals, heights and
// compass labels, the islands, the walls, the room rectangle, the layout
// type and the floor the fronts enclose) and solves camera stations on it:
// an eye at a standing human height, an aim point on the run's front, a
// horizontal lens and a pitch capped at MAX_PITCH_DEG.
//
// The module is pure: no host calls, no state between calls, and no file is
// read or written here (the saved points file lives in camera_points.h). The
// shot builders and the shot plan are in camera_shots.h, the viewpoint
// suggestion in camera_suggest.h and the texts for people (preview, probe,
// health, report) in camera_notes.h.
//
// Conventions every function keeps:
//  - Lengths are world centimetres, z up, +x east, +y north; angles are
//    degrees, positive counter-clockwise; a field of view is the full
//    horizontal angle; focal lengths are 35 mm-equivalent millimetres; an
//    aspect is frame width over height; pitch is positive looking up.
//  - Eye heights are world z values: EYE_STANDING, EYE_SHORT and the preset
//    heights are the eye's z directly, with no floor level added; an eye
//    height asked for explicitly is never changed.
//  - Records are plain structs. Runs are told apart by identity, never by
//    value: the layout holds them by pointer, and a copy of a run (a virtual
//    sub-run of _split_run) is another run. Functions that must leave "this
//    run" out of something compare addresses.
//  - Nothing given is changed (except where a function says so), every loop
//    runs in a fixed order, sorts are stable and the first of equal
//    candidates wins. Strict and non-strict comparisons are part of each
//    rule and are kept exactly as documented.
//  - Degenerate but well-formed input never throws: it gives an empty list,
//    none, or a documented fall-back. The few errors (an empty rect list for
//    _bbox_of, zero parts for _split_run) throw std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/plans/orient.h"
#include "util/plan_geometry.h"
#include "util/vec.h"
#include "util/world_box.h"

namespace morvel::camera {

using util::Vec2;
using util::Vec3;
// One occurrence's world box.
using util::WorldBox;
// Footprints of runs, islands and walls, the room and the standable floor
// are plan boxes (x0, y0, x1, y1), minimum corner first.
using util::Box;

// ---- constants -----------------------------------------------------------------
// Box classes (classify_box).
inline constexpr double FLOOR_TOL = 20.0;          // cm: a box stands on the floor when its underside is at most this high
inline constexpr double BASE_MAX_TOP = 115.0;      // cm: highest top of a base unit; highest underside of a counter
inline constexpr double TALL_MIN_TOP = 150.0;      // cm: least top of a tall unit; least own height of a wall
inline constexpr double UPPER_MIN_BASE = 110.0;    // cm: least underside of a wall-hung unit
inline constexpr double COUNTER_MAX_T = 15.0;      // cm: thickest counter slab
inline constexpr double WALL_MAX_DEPTH = 25.0;     // cm: thickest wall
inline constexpr double WALL_MIN_RATIO = 4.0;      // long over thin plan side of a wall
inline constexpr double MAX_CABINET_DEPTH = 120.0; // cm: a deeper footprint is never a cabinet
// Runs.
inline constexpr double RUN_GAP_TOL = 12.0;        // cm: abutting tolerance; collinear fronts when bridging
// The orientation planner's alignment fraction, copied once: the least shared
// span, as a share of the larger extent, for two abutting footprints to stand
// in one run.
inline constexpr double ALIGN_FRAC = morvel::orient::ALIGN_FRAC;
inline constexpr double RUN_BRIDGE_GAP = 65.0;     // cm: collinear runs this close merge across an appliance opening
inline constexpr double UPPER_OVERLAP_FRAC = 0.3;  // share of a wall unit's footprint a run must cover to take it
inline constexpr double ISLAND_END_CLEAR = 40.0;   // cm: end clearance a free-standing run needs to be an island
inline constexpr double FRONT_BIAS_MIN = 10.0;     // cm: a smaller front bias is a tie the wall units decide
// Eye and lens.
inline constexpr double EYE_STANDING = 155.0;
inline constexpr double EYE_SHORT = 140.0;
inline constexpr double EYE_MIN = 100.0;
inline constexpr double MAX_PITCH_DEG = 10.0;
inline constexpr double FOV_ROOM = 65.0;
inline constexpr double FOV_HERO = 55.0;
inline constexpr double FOV_AERIAL = 45.0;
inline constexpr double FOV_DETAIL = 48.0;
inline constexpr double FOV_MAX = 75.0;
inline constexpr double FOV_MIN = 35.0;
// Distances and clearances of the station solver.
inline constexpr double D_MIN = 90.0;
inline constexpr double D_HARD_MIN = 45.0;
inline constexpr double CLEAR_RADIUS = 25.0;
inline constexpr double BACK_CLEAR = 35.0;
inline constexpr double MARGIN_FRAC = 0.15;
inline constexpr double FOOT_SKIP = 10.0;
// The shot plan.
inline constexpr std::array<double, 3> STATION_ANGLES = {-35.0, 0.0, 35.0};  // L34, Front, R34
inline constexpr std::array<double, 3> HERO_ANGLES = {0.0, -22.0, 22.0};     // Centre, Left, Right
inline constexpr double SPLIT_MIN_LENGTH = 200.0;
inline constexpr double DUP_TOL = 5.0;
inline constexpr double CORNER_FOV = 70.0;
inline constexpr double AERIAL_HEIGHT_FRAC = 1.15;
// The standable floor.
inline constexpr double MIN_STAND_DEPTH = 150.0;
inline constexpr double UNUSABLE_DEPTH = 70.0;
// Picked points, previews and the viewpoint suggestion.
inline constexpr double POINT_Z_MEANS_HEIGHT = 40.0;
inline constexpr int PREVIEW_SAMPLES = 48;
inline constexpr double SUGGEST_GRID = 30.0;
inline constexpr int SUGGEST_SAMPLES = 24;
inline constexpr int SUGGEST_HEADINGS = 12;
// The most grid positions the viewpoint search measures: over a floor
// larger than this many cells of SUGGEST_GRID (a hall of about 24 m square)
// the step grows until the grid fits, so that time and memory stay bounded
// however large the scene.
inline constexpr long long SUGGEST_MAX_CELLS = 6400;
inline constexpr double SUGGEST_MIN_SEP = 80.0;
inline constexpr double SUGGEST_NEAR = 120.0;
inline constexpr double SUGGEST_FAR = 400.0;
inline constexpr double SUGGEST_PAIR_BONUS = 1.25;
inline constexpr double SUGGEST_STOP_FRAC = 0.05;
inline constexpr double SUGGEST_INSET = 25.0;
inline constexpr std::string_view POINTS_FILE = "photoshoot_points.json";

// How a preset aims: level at eye height, at the subject's middle (the pitch
// clamped), or 15 degrees down (point_shots applies it). A shot's note
// names it by its word.
enum class AimMode { Level, Aim, Down15 };
constexpr std::string_view word(AimMode m) {
    return m == AimMode::Level ? "level" : m == AimMode::Down15 ? "down15" : "aim";
}

// One row of the lens preset table.
struct Preset {
    std::string_view name;
    double focal_mm = 0.0;
    double eye_z = 0.0;  // cm, a world z
    AimMode aim_mode = AimMode::Level;
    std::string_view description;
};

// The lens presets a picked point is bracketed across. The order matters: a
// bracket is always a leading run of this table.
inline constexpr std::array<Preset, 8> CAMERA_PRESETS = {{
    {"35mm_Eye", 35.0, 155.0, AimMode::Level, "architectural standard \u2014 the SketchUp / 3ds Max look"},
    {"24mm_Wide", 24.0, 155.0, AimMode::Level, "wide interior; the workhorse of property photography"},
    {"28mm_Chest", 28.0, 120.0, AimMode::Level, "estate-agent standard: wide-ish, chest height"},
    {"50mm_Detail", 50.0, 155.0, AimMode::Aim, "compressed, flattering \u2014 details and door faces"},
    {"20mm_XWide", 20.0, 160.0, AimMode::Level, "ultra-wide for a tight spot; watch the edge distortion"},
    {"35mm_High", 35.0, 210.0, AimMode::Down15, "showroom high angle, looking down into the run"},
    {"28mm_Low", 28.0, 95.0, AimMode::Aim, "low hero angle \u2014 makes tall units dominate"},
    {"35mm_Doll", 35.0, 280.0, AimMode::Down15, "dollhouse overview from above the cabinets"},
}};

// The brackets a picked point is shot across, one row each: how many presets
// it takes from the top of the table. A bracket is read once where its text
// comes in (the photo shoot dialog's table) and carried as its value.
enum class Bracket { Quick, Standard, Full };
struct BracketRow {
    Bracket id;
    std::size_t presets;
};
inline constexpr std::array<BracketRow, 3> BRACKETS = {{
    {Bracket::Quick, 3},
    {Bracket::Standard, 5},
    {Bracket::Full, CAMERA_PRESETS.size()},
}};
static_assert([] {
    for (std::size_t i = 0; i < BRACKETS.size(); ++i)
        if (static_cast<std::size_t>(BRACKETS[i].id) != i || BRACKETS[i].presets > CAMERA_PRESETS.size()) return false;
    return true;
}(), "the rows lie in the order of Bracket, each a run of the presets");

constexpr const BracketRow& bracket_row(Bracket b) { return BRACKETS[static_cast<std::size_t>(b)]; }

// ---- records -------------------------------------------------------------------

// One straight run of floor-standing cabinets, or an island.
//  axis        'x' or 'y': the way the run travels; the other axis is its perpendicular
//  front_lo    low median of the members' lower faces on the perpendicular
//  front_hi    high median of their upper faces
//  bias        |centroid - front_lo| - |centroid - front_hi| across the run
//  upper_perp  centre line of the wall units over the run (none: no wall unit)
//  span        (lo, hi) along the axis; length = hi - lo
//  front       the front line across the axis (front_lo or front_hi)
//  normal      unit vector from the front into the room, on the perpendicular
//  depth       typical carcass depth (low median of the members' depths)
//  rect        bounding rect of the members' footprints
//  z0, z1      the floor level and the highest top (wall units included)
//  members     box indices, ascending
//  island      a free-standing run
//  label       "S", "N2", "Island", "Island1", ...
struct Run {
    char axis = 'x';
    double front_lo = 0.0;
    double front_hi = 0.0;
    double bias = 0.0;
    std::optional<double> upper_perp;
    Vec2 span{};
    double length = 0.0;
    double front = 0.0;
    Vec2 normal{};
    double depth = 0.0;
    Box rect{};
    double z0 = 0.0;
    double z1 = 0.0;
    std::vector<int> members;
    bool island = false;
    std::string label;
};
// How a layout holds its runs: shared, never changed after analysis, and
// compared by address.
using RunPtr = std::shared_ptr<const Run>;
// The runs while scene analysis still completes them.
using RunList = std::vector<std::shared_ptr<Run>>;

// What analyze_scene makes of a scene.
//  type      "empty", "object", "straight", "l", "galley", "u" or "multi"
//  runs      the wall runs, longest first, equal lengths by label
//  islands   the free-standing runs, in run order
//  walls     footprint of every "wall" box, in box order
//  room      bounding rect of the run candidates and the walls (none: nothing to form a run)
//  floor     the floor level
//  centroid  centre of room (none with room)
//  classes   class of every box, in box order
//  boxes_wh  (x extent, y extent) of every box, in box order
//  names     the names passed in, for diagnostics only
struct Layout {
    std::string type = "empty";
    std::vector<RunPtr> runs;
    std::vector<RunPtr> islands;
    std::vector<Box> walls;
    std::optional<Box> room;
    double floor = 0.0;
    std::optional<Vec2> centroid;
    std::vector<std::string> classes;
    std::vector<Vec2> boxes_wh;
    std::vector<std::string> names;
};

// One camera station. solve_station fills every field; the shot builders
// make stations of their own, and _shot needs only eye, target, fov,
// distance, limited_by and fits (a missing pitch is worked out from eye and
// target, missing fit flags copy `fits`).
//  limited_by  what set the distance: "subject", "room" or "standoff" from
//              the solver; the builders bring their own word ("point", ...)
//  fits        fits_width and fits_height both; false when the frame crops
//  angle       the angle the station was solved for (not carried into shots)
struct Station {
    Vec3 eye{};
    Vec3 target{};
    double fov = 0.0;
    double distance = 0.0;
    std::optional<double> pitch;
    std::string limited_by;
    bool fits = true;
    std::optional<bool> fits_width;
    std::optional<bool> fits_height;
    double angle = 0.0;
};

// One planned frame, as the Photo Shoot command captures it.
//  name        after shot_plan, "NN_" and the shot's label (01_RunS_Front)
//  up          the camera's up vector
//  fov         horizontal degrees; none for an orthographic shot
//  ortho, fit  an orthographic camera; the host frames the whole model along
//              eye -> target instead of placing the eye
//  kind        "hero", "interior", "walk", "corner", "detail", "aerial",
//              "plan", "dollhouse" or "point"
//  distance, pitch, limited_by, note   for the report and the log
//  fits, fits_width, fits_height       false when the frame crops the subject
// Shots made elsewhere (the exterior views) may leave pitch, the fit flags
// and the note at their defaults, which read as "absent".
struct Shot {
    std::string name;
    Vec3 eye{};
    Vec3 target{};
    Vec3 up{0.0, 0.0, 1.0};
    std::optional<double> fov;
    bool ortho = false;
    bool fit = false;
    std::string kind;
    double distance = 0.0;
    double pitch = 0.0;
    std::string limited_by;
    bool fits = true;
    bool fits_width = true;
    bool fits_height = true;
    std::string note;
};

// ---- plan geometry and lens arithmetic ------------------------------------------

// The plan footprint (x0, y0, x1, y1) of a box.
Box _rect_of(const WorldBox& box);
// (smallest x0, smallest y0, largest x1, largest y1) of the rects; an empty
// list throws std::invalid_argument.
Box _bbox_of(const std::vector<Box>& rects);
// min(a1, b1) - max(a0, b0): positive is the shared length, 0 touching,
// negative minus the gap. Not clamped.
double _overlap(double a0, double a1, double b0, double b1);
// Closed test: r[0] - pad <= p.x <= r[2] + pad and likewise in y. A negative
// pad shrinks the rect.
bool point_in_rect(const Vec2& p, const Box& r, double pad = 0.0);
// The sightline test: does the closed segment p-q meet the closed rect grown
// by pad? (A slab clip of the segment's parameter; touching counts.)
bool segment_hits_rect(const Vec2& p, const Vec2& q, const Box& r, double pad = 0.0);
// (vx, vy) / hypot when the length exceeds 1e-9, else (0, 0).
Vec2 _unit(double vx, double vy);
// v turned counter-clockwise by deg.
Vec2 _rot(const Vec2& v, double deg);
// The vertical angle of a frame of horizontal angle fov_h_deg; an aspect of
// 1e-6 or less counts as 1.
double vertical_fov(double fov_h_deg, double aspect);
// Distance at which `extent` fills the angle; +inf when tan(angle / 2) <= 1e-9.
double distance_for_fov(double extent, double fov_deg);
// The angle that holds `extent` from `dist` (dist taken as at least 1e-6).
double fov_for_distance(double extent, double dist);
// Horizontal angle of a 35 mm-equivalent focal length (at least 1 mm).
double fov_from_focal(double mm);

// The plan point of a 3-D point.
inline Vec2 xy(const Vec3& p) { return {p[0], p[1]}; }

// ---- floor level and box classes ---------------------------------------------------

// The floor: the lower member of the lowest pair of consecutive undersides
// at most `tol` apart; the lowest underside when there is no such pair; 0.0
// for no boxes. One stray body below everything cannot drag the floor down.
double floor_level(const std::vector<WorldBox>& boxes, double tol = 5.0);
// "wall", "base", "tall", "upper", "counter" or "other", from the box's
// dimensions and its height over `floor` alone (first matching rule wins):
// degenerate -> other; thin <= 25, long >= 4 thin, own height >= 150 -> wall;
// thin > 120 -> other; on the floor (underside <= 20 above it): top >= 150
// tall, top <= 115 base, else other; off the floor: own height <= 15 and
// underside <= 115 counter, underside >= 110 upper, else other.
std::string classify_box(const WorldBox& box, double floor);

// ---- run detection ------------------------------------------------------------------

// 'x' or 'y' when the two footprints stand next to each other in one
// straight run along that axis (touching within `gap`, or overlapping, and
// sharing at least ALIGN_FRAC of the larger extent across it); when both
// axes qualify the one with the larger shared fraction wins, ties 'x'; none
// otherwise. Symmetric in a and b.
std::optional<char> run_axis_between(const Box& a, const Box& b, double gap = RUN_GAP_TOL);
// run_axis_between(a, b, gap) is not none.
bool _same_run(const Box& a, const Box& b, double gap = RUN_GAP_TOL);
// The connected groups of 0..n-1 under joined(k, j) (called with the popped
// position first, only for positions not yet seen): each group ascending,
// groups in order of their lowest position.
std::vector<std::vector<int>> _components(std::size_t n, const std::function<bool(int, int)>& joined);
// The lower / upper middle of the values (never an average); 0.0 when empty.
double _median_low(std::vector<double> values);
double _median_high(std::vector<double> values);
// The way a group of footprints travels: by the spread of their centres,
// else (one rect, or equal spreads within 1e-6) along the longer side of
// their bounding rect, 'x' for a square.
char _run_axis(const std::vector<Box>& rects);

// ---- run records -------------------------------------------------------------------

// A new run of the boxes `idxs` (one or more; `rects` must hold the
// footprint of each): axis, medians of the faces, the front nearer the
// centroid (a tie takes the low face and the negative normal), depth, rect,
// z0 = floor, z1 = the highest member top.
std::shared_ptr<Run> _make_run(const std::vector<int>& idxs, const std::map<int, Box>& rects,
                               const std::vector<WorldBox>& boxes, const Vec2& centroid, double floor);
// Largest member count first (stable); a run whose member set lies within a
// kept run's is dropped. Keeps the same objects.
RunList _dedupe_runs(const RunList& runs);
// Collinear runs (same axis and normal, fronts within RUN_GAP_TOL, spans at
// most RUN_BRIDGE_GAP apart or overlapping) merge into a copy of the first;
// the others stay the same objects. Input order.
RunList _bridge(const RunList& runs);
// "Island", or the compass letter of the wall behind the run: "S" for a run
// along x facing +y, "N" facing -y; "W" for a run along y facing +x, "E"
// facing -x. `room` is not read.
std::string _label_run(const Run& run, const std::optional<Box>& room);

// ---- scene analysis ------------------------------------------------------------------

// The layout record of a scene (see Layout). The same boxes in the same order
// always give the same record; `names` is only copied.
Layout analyze_scene(const std::vector<WorldBox>& boxes, const std::vector<std::string>& names = {});

// ---- layout classification -----------------------------------------------------------

// A run whose |bias| is below FRONT_BIAS_MIN and that has wall units turns its
// front to the face further from them (equal distances: front_lo). Changes
// the run in place.
void _front_from_uppers(Run& run);
// Both signed overlaps are at least -tol (a gap of exactly tol is near).
bool _rects_near(const Box& a, const Box& b, double tol = RUN_GAP_TOL);
// The kitchen's shape from the wall runs' axes and normals: none "object" or
// "empty" (by the islands), one "straight", two "l" / "galley" / "multi",
// three "u" / "multi", more "multi".
std::string _classify_layout(const std::vector<RunPtr>& runs, const std::vector<RunPtr>& islands);

// ---- eye height and pitch ----------------------------------------------------------------

// EYE_STANDING for a run more than 130 cm tall (z1 - z0), else EYE_SHORT.
double auto_eye_height(const Run& run);
// aim_z clamped into eye_z -/+ max(dist, 1e-6) * tan(max_pitch).
double _clamp_pitch(double eye_z, double aim_z, double dist, double max_pitch = MAX_PITCH_DEG);
// eye_z moved the least into the band of heights from which a pitch-limited
// frame holds z_lo..z_hi, then at least EYE_MIN; unchanged (EYE_MIN not
// applied) when no height fits.
double _crouch_to_fit(double eye_z, double z_lo, double z_hi, double dist, double tan_half_v,
                      double max_pitch = MAX_PITCH_DEG);
// Degrees of the sightline eye -> tgt, positive looking up; the horizontal
// leg is at least 1e-6.
double _pitch_of(const Vec3& eye, const Vec3& tgt);

// ---- standable floor and free depth ----------------------------------------------------

// The floor a photographer can stand on: the bounding rect of the runs and
// islands, cut back to every wall run's front; an axis shallower than
// UNUSABLE_DEPTH with an open side is opened out to MIN_STAND_DEPTH. None
// without runs and islands. Not normalised: crossing fronts give an
// inverted rect.
std::optional<Box> interior_region(const Layout& layout);
// The clear distance from the run's front to the nearest obstacle ahead
// that overlaps its span, or to the region's side ahead; gaps of 1.0 cm or
// less do not count; +inf when nothing limits.
double free_depth(const Run& run, const std::vector<Box>& obstacles, const std::optional<Box>& region = std::nullopt);
// Every footprint of the layout but `run`'s own (runs, then islands, then
// walls): `run` is left out by address, so a copy of a run does not count as
// it.
std::vector<Box> _obstacles_for(const Layout& layout, const Run& run);

// ---- station solver ---------------------------------------------------------------------

struct SolveOptions {
    double fov_deg = FOV_ROOM;          // nominal horizontal lens
    std::optional<double> eye_z;        // none: automatic (and crouched to fit)
    double angle_deg = 0.0;             // the eye swung about the aim point
    double margin_frac = MARGIN_FRAC;   // margin at each end, a share of the length
    std::optional<Box> region;         // the standable floor
};

// One station for one run: the distance is the larger of what the length and
// the height band need at the nominal lens, at least D_MIN, capped by the
// free floor ahead less BACK_CLEAR (never below D_HARD_MIN); the lens is then
// the narrowest within FOV_MIN..FOV_MAX that holds both from there.
Station solve_station(const Run& run, const std::vector<Box>& obstacles, double aspect, const SolveOptions& opt = {});
// False when the eye stands within `clear` of an obstacle or the plan
// sightline to the target crosses one shrunk by 2 cm. `run` is not read.
bool station_is_clear(const Station& station, const Run& run, const std::vector<Box>& obstacles,
                      double clear = CLEAR_RADIUS);

// ---- station search and shot records ---------------------------------------------------

// The runs in walking order: sorted by (angle of the normal, label), then
// rotated to start at the longest run (the greatest label among equals).
std::vector<RunPtr> _walk_order(const std::vector<RunPtr>& runs);
// The shot record of a station (up +z, not orthographic, not fitted).
Shot _shot(const std::string& name, const Station& station, const std::string& kind, const std::string& note = "");
// `parts` overlapping copies of the run with their own span and length (the
// overlap is a share of one part); parts < 1 throws std::invalid_argument.
std::vector<Run> _split_run(const Run& run, int parts = 2, double overlap = 0.12);
// A usable station for `run` at `angle`, relaxing to angle / 2 and then
// frontal when the eye would stand in or next to a footprint, look through
// one, or stand off the region (grown by 1 cm). `owner` is the real run of a
// virtual sub-run: its footprint, not the sub-run's, is left out of the
// obstacles. None when no angle works.
std::optional<Station> _try_station(const Layout& layout, const Run& run, double aspect, double fov,
                                    std::optional<double> eye_z, double angle, const Run* owner = nullptr,
                                    const std::optional<Box>& region = std::nullopt);
// The unit sum of the wall runs' normals (the open side of the kitchen);
// (-0.7071, -0.7071) without runs; along the first run's axis when the
// normals cancel (length 0.3 or less).
Vec2 open_direction(const Layout& layout);

}  // namespace morvel::camera
