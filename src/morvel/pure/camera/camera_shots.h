// The camera planner, part two: the shot builders and the shot plan, lens
// presets and picked points, and what a view of the layout sees.
//
// The Photo Shoot command calls shot_plan once per shoot with the layout of
// analyze_scene and its dialog's choices and captures the returned shots in
// list order (the list is final: de-duplicated and numbered). For its live
// preview of a picked point it calls presets_for and point_shots directly.
// Pure, like camera.h: no host, no state, nothing given is changed (but
// _number, which renames in place).
//
// The candidate list: wherever a camera looks at every run and island, the
// layout's runs in order and then its islands; a run index is a position in
// that list.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/camera/camera.h"

namespace morvel::camera {

inline constexpr double DEFAULT_ASPECT = 16.0 / 9.0;

// ---- layout span and hero shots ----------------------------------------------------

// The whole layout as seen along `view`: the centre of the bounding rect of
// every run and island, the extent of their corners across the view
// (measured along (-vy, vx)), and the lowest z0 and highest z1.
struct LayoutSpan {
    Vec2 centre{};
    double width = 0.0;
    double z0 = 0.0;
    double z1 = 0.0;
};
// None when the layout has no run and no island.
std::optional<LayoutSpan> layout_span(const Layout& layout, const Vec2& view);

// The establishing shots from the open side, one per angle (the open
// direction turned by it), all at the distance the layout's width needs at
// FOV_HERO (or its height band, or D_MIN). Named Hero_Centre / Hero_Left /
// Hero_Right by the sign of the angle. None when the layout is empty.
std::vector<Shot> _hero_shots(const Layout& layout, double aspect, std::optional<double> eye_z,
                              const std::vector<double>& angles = {HERO_ANGLES.begin(), HERO_ANGLES.end()});

// ---- aerial shots ----------------------------------------------------------------

// Aerial_L and Aerial_R: raised three-quarter views at -32 and +32 degrees
// from the open direction, looking down into the layout at FOV_AERIAL. The
// aspect is not read.
std::vector<Shot> _aerial_shots(const Layout& layout, double aspect);

// ---- interior standpoints and interior shots ------------------------------------------

// The centre of the region and, when its long side is at least 200 cm, the
// points at a quarter and three quarters along it; at most `max_points`.
std::vector<Vec2> interior_standpoints(const std::optional<Box>& region, int max_points = 3);

// From each standpoint (numbered from 1; one inside a footprint grown by
// CLEAR_RADIUS is skipped but keeps its number), one frame per run that it
// faces from at least D_MIN with a clear sightline past the other runs, the
// camera turning on the spot. Named In<n>_Run<label>. The lens holds as
// much as FOV_MAX can; fits_width and fits_height say what the frame holds.
std::vector<Shot> _interior_shots(const Layout& layout, double aspect, std::optional<double> eye_z,
                                  const std::optional<Box>& region, int max_points = 3);

// ---- corner shots -----------------------------------------------------------------

// The inside corner of runs a and b (different axes): a Wide frame on the
// bisector at the distance 1.15 x the longer run needs at CORNER_FOV (capped
// by the room), and a Near one closer in at FOV_ROOM; each pulled in while
// it stands off the standable floor, dropped when not clear. Named
// Corner_<a label><b label>_Wide / _Near. limited_by is "room" when the cap
// or the pull-in shortened the distance.
std::vector<Shot> _corner_shots(const Layout& layout, const Run& a, const Run& b, double aspect,
                                std::optional<double> eye_z);

// ---- island shots -----------------------------------------------------------------

// An orbit of the island from four headings a quarter turn apart (heading 0
// on its normal's side), each at the distance its longer side needs at
// FOV_ROOM, coming closer (0.7, then 0.5 of it, at least D_MIN) when
// blocked; level at the eye height. Named <label>_000 ... <label>_270.
std::vector<Shot> _island_shots(const Layout& layout, const Run& isl, double aspect, std::optional<double> eye_z);

// ---- overview shots ---------------------------------------------------------------

// "Plan" (straight down) and "Dollhouse" (raised, from the open side), both
// orthographic and fitted by the host; empty without a room.
std::vector<Shot> _overview_shots(const Layout& layout);

// ---- the shot plan ----------------------------------------------------------------

// Which frames the plan makes: the essential set, or the full one (three
// hero shots, the detail shot, every station angle).
enum class ShotSet { Essential, Full };
// Where the shots come from: the layout alone, the picked points alone, or
// the points and then the layout.
enum class ShotMode { Auto, Points, Both };
// Their words, as the camera-plan command takes them.
inline constexpr std::array<std::pair<ShotSet, std::string_view>, 2> SHOT_SETS = {{
    {ShotSet::Essential, "essential"},
    {ShotSet::Full, "full"},
}};
inline constexpr std::array<std::pair<ShotMode, std::string_view>, 3> SHOT_MODES = {{
    {ShotMode::Auto, "auto"},
    {ShotMode::Points, "points"},
    {ShotMode::Both, "both"},
}};
// The set a word names: only "full" is the full set, any other word the
// essential set.
constexpr ShotSet shot_set_of(std::string_view word) {
    return word == SHOT_SETS[1].second ? ShotSet::Full : ShotSet::Essential;
}
// The mode a word names, exactly; any other word is Auto.
constexpr ShotMode shot_mode_of(std::string_view word) {
    for (const auto& [mode, w] : SHOT_MODES)
        if (w == word) return mode;
    return ShotMode::Auto;
}
// Whether a mode makes the picked points' shots.
constexpr bool shoots_points(ShotMode m) { return m == ShotMode::Points || m == ShotMode::Both; }

struct PlanOptions {
    double aspect = DEFAULT_ASPECT;
    ShotSet shot_set = ShotSet::Full;
    std::optional<double> eye_z;     // none: each station chooses for its subject
    double fov_room = FOV_ROOM;      // nominal lens of the per-run stations
    bool outside = true;             // hero, aerial and overview frames
    std::vector<Vec3> points;        // picked tripod points
    std::vector<Vec3> aims;          // picked aim points, passed to point_shots
    Bracket bracket = Bracket::Standard;
    ShotMode mode = ShotMode::Auto;
};

// The numbered walk-through: point shots (mode Both), interior shots, hero
// shots, run shots run by run in walk order (two overlapping halves in place
// of a long frontal that does not fit), corner shots, island orbits, the
// detail shot, aerial shots and overviews; de-duplicated and numbered.
std::vector<Shot> shot_plan(const Layout& layout, const PlanOptions& opt = {});
// The shots that survive: a shot is dropped when a kept earlier one stands
// within `tol` on every eye and target coordinate and differs in lens by
// less than 0.5 degree (none or zero counting as 0). All strict.
std::vector<Shot> _dedupe(const std::vector<Shot>& shots, double tol = DUP_TOL);
// Puts "NN_" (at least two digits) in front of every name, in place.
std::vector<Shot>& _number(std::vector<Shot>& shots);

// ---- lens presets and best aim -------------------------------------------------------

// The first rows of CAMERA_PRESETS that the bracket takes.
std::vector<Preset> presets_for(Bracket bracket = Bracket::Standard);

// Where a picked point should look: the front centre of the run or island it
// faces most squarely and closest with a clear sightline, with that run's
// band and label; else the room centre ("centre") with the band of all
// candidates; else 1 m along +y with the band 0..200 ("scene").
struct Aim {
    Vec2 target{};
    double z0 = 0.0;
    double z1 = 0.0;
    std::string subject;
};
Aim best_aim(const Layout& layout, const Vec2& point);

// ---- point shots ------------------------------------------------------------------

struct PointShotOptions {
    std::vector<Vec3> aims;          // one: every point looks at it; several: paired in order
    double aspect = DEFAULT_ASPECT;
    std::vector<Preset> presets;     // empty: the standard bracket
    bool use_point_z = true;         // a point picked 40 cm or more above the floor is the eye itself
};
// One shot per preset per picked point, named P<n>_<preset>, taken as the
// user placed it: no station search, no clearance test, no crouching. A
// point whose target stands on it in plan gives no shots.
std::vector<Shot> point_shots(const Layout& layout, const std::vector<Vec3>& points, const PointShotOptions& opt = {});

// ---- what a view sees --------------------------------------------------------------

// One front-line sample a camera sees: its run's index in the candidate
// list, the sample point and its plan distance from the eye.
struct VisiblePoint {
    int run_index = 0;
    Vec2 point{};
    double distance = 0.0;
};
// The samples (at the centres of `samples` equal pieces of every span) that
// lie at least 1 cm away, face the eye, lie within the horizontal frustum
// and are hidden by no other candidate (shrunk by 2 cm). By candidate, then
// sample.
std::vector<VisiblePoint> _visible_points(const Layout& layout, const Vec2& eye_xy, const Vec2& view_dir,
                                          double fov_deg, int samples);

// How much of one run a view holds: the share of its samples seen, that
// share of its length, and the nearest sample seen.
struct Span {
    std::string label;
    double fraction = 0.0;
    double visible_cm = 0.0;
    double nearest_distance = 0.0;
};
// One row per run or island with a visible sample, most in frame first
// (stable: equal fractions keep candidate order).
std::vector<Span> visible_spans(const Layout& layout, const Vec2& eye_xy, const Vec2& view_dir, double fov_deg,
                                int samples = PREVIEW_SAMPLES);

// ---- preview point ----------------------------------------------------------------

struct PreviewRow {
    std::string preset;
    double focal = 0.0;
    double fov = 0.0;
    std::vector<Span> sees;
    std::string height;  // "full height", or what is cut off ("top -12 bottom -8 cm")
};
struct Preview {
    std::string subject;
    double distance = 0.0;
    Vec2 heading{0.0, 1.0};
    std::vector<std::string> warnings;
    std::vector<PreviewRow> rows;
};
// What a camera on `point` would capture through each preset (the standard
// bracket when `presets` is empty), with warnings about a badly placed
// point.
Preview preview_point(const Layout& layout, const Vec3& point, const std::optional<Vec3>& aim = std::nullopt,
                      const std::vector<Preset>& presets = {}, double aspect = DEFAULT_ASPECT);

}  // namespace morvel::camera
