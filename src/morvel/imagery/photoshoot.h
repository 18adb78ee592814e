// The Photo Shoot command (MorvelPhotoShoot): walk-through images of the
// kitchen. Its dialog shows the layout the camera planner sees and gathers the
// shoot's settings; its run plans the shots, puts the viewport's camera on
// each one, saves every frame as a PNG and a named view, can ray-trace a copy
// with the host's local renderer, writes a camera log beside the images and
// closes with one summary. A live preview and suggested viewpoints help place
// camera points; the user's own view, lens included, is kept and put back.
//
// The module is one namespace in several source pairs, split by job:
//   photoshoot.h        the tables behind the dialog's drop-downs, the two
//                       small dialog operations and the four handler classes
//   photoshoot_scene.h  the design read into world boxes; picked points
//   photoshoot_camera.h the viewport's camera on a shot and read back, the
//                       exterior views, and the user's view kept and restored
//   photoshoot_capture.h markers, the capture look, named views, ray trace
//   photoshoot_log.h    the camera log beside the images
//   photoshoot_run.h    the execute step: settings, plan, capture, summary
//
// Everything runs on the host's user-interface thread inside the command's
// handlers. No host object outlives the call that read it: boxes, points and
// cameras leave as plain numbers, names as plain text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "morvel/pure/camera/camera.h"
#include "morvel/pure/camera/camera_shots.h"
#include "util/report.h"

namespace morvel::photoshoot {

using host::Ptr;
using camera::Vec3;
using Inputs = Ptr<host::core::CommandInputs>;
// A shoot says its warnings as the notes of one util::Report, listed in its
// summary; the capture operations only append to it.

inline constexpr std::string_view TITLE = "Morvel Photo Shoot";

// A drop-down's vocabulary: item label -> value, in the table's own order.
// Labels match exactly (degree sign and parentheses included).
template <class T>
using Table = std::vector<std::pair<std::string_view, T>>;

// The value of `label`, or null when the label is no key of the table.
template <class T>
const T* lookup(const Table<T>& table, std::string_view label) {
    for (const auto& [k, v] : table)
        if (k == label) return &v;
    return nullptr;
}

// A scene preset: what the capture look writes into the render scene
// settings (photoshoot_capture.h). Absent fields are left alone, except
// ground and reflections, which an absent field switches off.
struct ScenePreset {
    std::optional<bool> ground;
    std::optional<bool> reflections;
    std::optional<double> roughness;
    std::string background;           // "solid" writes solid_rgb; anything else leaves the background
    std::optional<std::vector<int>> solid_rgb;  // red, green, blue; white when absent
    std::optional<double> brightness;
    std::optional<double> exposure;
};

namespace detail {

// Each drop-down of the dialog is one table below: the dialog lists its items
// in the table's order with the first one selected, and the run reads the
// selected item back into its value.
//
// Image size in pixels (width, height).
inline const Table<std::pair<int, int>> RES_MAP = {
    {"Full HD (1920x1080)", {1920, 1080}},
    {"4K (3840x2160)", {3840, 2160}},
    {"HD (1280x720)", {1280, 720}},
};
// Horizontal field of view, degrees.
inline const Table<double> LENS_MAP = {
    {"Normal (65\u00b0)", camera::FOV_ROOM},
    {"Wide (70\u00b0)", 70.0},
    {"Tight (55\u00b0)", 55.0},
};
// Eye height above the floor, cm; none: the planner chooses (standing,
// lowered where the frame needs it).
inline const Table<std::optional<double>> EYE_MAP = {
    {"Auto (standing, crouches to fit)", std::nullopt},
    {"Standing (155 cm)", 155.0},
    {"Chest / counter (120 cm)", 120.0},
};
// How many frames the layout's shots take per run.
inline const Table<camera::ShotSet> SHOT_SET_MAP = {
    {"Full (3 frames per run)", camera::ShotSet::Full},
    {"Essential (1 frame per run)", camera::ShotSet::Essential},
};
// Where the shots come from. The dialog opens on the picked points; a run
// with no shot source chosen shoots the layout.
inline const Table<camera::ShotMode> MODE_MAP = {
    {"From selected points", camera::ShotMode::Points},
    {"Both (points, then the layout)", camera::ShotMode::Both},
    {"Auto (from the layout)", camera::ShotMode::Auto},
};
// Camera setups per picked point.
inline const Table<camera::Bracket> BRACKET_MAP = {
    {"Standard (5 setups per point)", camera::Bracket::Standard},
    {"Quick (3 setups per point)", camera::Bracket::Quick},
    {"Full (8 setups per point)", camera::Bracket::Full},
};
// How each shot is captured, one row per canvas: its word (the driver's
// --canvas), the dialog's item, whether the render workspace is opened for it
// and whether each shot is also ray-traced. A canvas is read once where its
// text comes in and carried as its value.
enum class Canvas { Design, Render, Raytrace };
struct CanvasRow {
    Canvas id;
    std::string_view word;
    std::string_view item;
    bool render_workspace;
    bool ray_traced;
};
inline constexpr std::array<CanvasRow, 3> CANVASES = {{
    {Canvas::Design, "design", "Design canvas (fast)", false, false},
    {Canvas::Render, "render", "Render canvas (scene lighting)", true, false},
    {Canvas::Raytrace, "raytrace", "Ray-traced render (slow, per shot)", true, true},
}};
static_assert([] {
    for (std::size_t i = 0; i < CANVASES.size(); ++i)
        if (static_cast<std::size_t>(CANVASES[i].id) != i) return false;
    return true;
}(), "the rows lie in the order of Canvas");
constexpr const CanvasRow& canvas_row(Canvas c) { return CANVASES[static_cast<std::size_t>(c)]; }
// The canvas a word names, exactly; none for any other text.
constexpr std::optional<Canvas> canvas_of(std::string_view word) {
    for (const auto& r : CANVASES)
        if (r.word == word) return r.id;
    return std::nullopt;
}
// The dialog's items, in the rows' order.
inline const Table<Canvas> CANVAS_MAP = [] {
    Table<Canvas> t;
    for (const auto& r : CANVASES) t.emplace_back(r.item, r.id);
    return t;
}();
// Ray-trace quality.
inline const Table<int> QUALITY_MAP = {
    {"Standard (50)", 50},
    {"Draft (25)", 25},
    {"Final (75)", 75},
};
// Scene presets; none leaves the scene as it is. The studio background is a
// warm white.
inline const Table<std::optional<ScenePreset>> SCENE_PRESETS = {
    {"Showroom (environment + reflective floor)",
     ScenePreset{true, true, 0.35, "environment", std::nullopt, 1500.0, 10.0}},
    {"Studio (white background, soft shadow)",
     ScenePreset{true, false, 0.85, "solid", std::vector<int>{247, 244, 241}, 2000.0, 11.0}},
    {"Plain (no ground plane)", ScenePreset{false, false, std::nullopt, "environment", std::nullopt, 1200.0, 10.0}},
    {"Leave as-is", std::nullopt},
};
// Visual style label -> the member name of the host's visual styles; none
// leaves the style alone.
inline const Table<std::optional<std::string_view>> VISUAL_STYLES = {
    {"Shaded + visible edges", "ShadedWithVisibleEdgesOnlyVisualStyle"},
    {"Shaded", "ShadedVisualStyle"},
    {"Leave as-is", std::nullopt},
};
// Layout type -> the label the dialog and the summary show.
inline const Table<std::string_view> LAYOUT_LABEL = {
    {"straight", "Straight / single wall"},
    {"l", "L-shape"},
    {"u", "U-shape"},
    {"galley", "Galley (two facing runs)"},
    {"multi", "Multiple runs"},
    {"object", "Free-standing object"},
    {"empty", "Nothing found"},
};

// Seconds one ray-traced shot may take before it is abandoned.
inline constexpr double RENDER_BUDGET_S = 300.0;
// Name prefixes (after stripping and lower-casing) of what is never
// photographed: nested layouts, the room shell, appliances.
inline constexpr std::array<std::string_view, 3> SKIP_PREFIXES = {"nest", "room", "appliance"};
// A nested layout whose build failed keeps its boards under this name.
inline constexpr std::string_view FAILED_LAYOUT_PREFIX = "failed_nesting_layout";
// cm per axis within which a sketch or construction point stands on a camera
// or aim position.
inline constexpr double MARKER_TOL = 0.5;
inline constexpr std::string_view PICK_LABEL = "Pick in the canvas";
inline constexpr std::string_view SAVED_PREFIX = "Saved";
// Name prefix (ending in one blank) of the construction points that mark
// suggested viewpoints.
inline constexpr std::string_view SUGGEST_PREFIX = "Morvel Cam ";

// The display label of a layout type: its table entry, else the type itself.
std::string layout_label(std::string_view type);

}  // namespace detail

// ---- dialog operations ---------------------------------------------------------------

// Releases a button: sets the boolean input `cid` back to false. Nothing
// happens for a missing input or one of another kind. Never throws; a host
// failure leaves a warning in the log.
void _press(const Inputs& inputs, std::string_view cid);

// The label of the saved-set entry of "Camera Points From": "Saved points
// (none yet)" without points, else "Saved points (N)" or "Saved points (N,
// WHEN)" when `when` is not empty.
std::string _saved_label(const std::vector<Vec3>& points, std::string_view when);

// ---- the handlers ------------------------------------------------------------------------

// Plans and captures the shoot when OK is pressed (photoshoot_run.h).
class PhotoShootExecuteHandler : public host::core::CommandEventHandler {
public:
    PhotoShootExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

// Keeps the picked points in the shared state as they change, previews the
// newest point on "Preview last point" and runs "Suggest points". A button is
// released on every path, an error included.
class PhotoShootInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    PhotoShootInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

// Puts the user's view back when the dialog closes after a preview moved it.
class PhotoShootDestroyHandler : public host::core::CommandEventHandler {
public:
    PhotoShootDestroyHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

// Builds the dialog and attaches the other three handlers.
class PhotoShootCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    PhotoShootCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

// The suggestion behind "Suggest points": asks the planner, draws the points,
// saves them as the "suggested" set, caches them and selects that set.
void _suggest(const Inputs& inputs);

}  // namespace morvel::photoshoot
