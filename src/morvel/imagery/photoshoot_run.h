// The Photo Shoot command's execute step, in two halves within one call.
//
// The first half reads the dialog into a shoot context: the output folder
// (made with its parents; a folder that cannot be made gives a message and
// the default folder), the settings through the drop-down tables (a label no
// table knows gives that table's first row; the shot source, the layout),
// the camera and aim points (the saved set when chosen and not empty, else
// the live selection, else the points the dialog cached), the user's view
// put back after a preview, the frame's aspect, the scene measured and
// analysed afresh, the numbered plan (and the exterior views when the plan
// is empty), the diagnostic line in the log, the question about cameras
// OUTSIDE the cabinets and the time stamp. A run that stops here has written no image.
//
// The second half captures: scene, style and canvas; a progress dialog for a
// ray-traced run (its Cancel read once per shot); the view kept, lens
// included; the markers hidden; for each shot the camera placed, the image
// saved as "<ts>_<name>.png", a named view "Morvel <name>" and a ray-traced
// "<ts>_<name>_render.png"; the markers shown again whatever happened; the
// camera log; the points saved with the time stamp; the view put back; the
// closing summary through the log module's finish.
//
// A shot whose name would not make a plain file name (a path separator, "..",
// a control character) fails on its own. Any error outside a shot ends the
// run with "Photo shoot failed:" and its trail, shown and logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/events.h"
#include "host/core/user_interface.h"
#include "host/core/viewport.h"
#include "host/fusion/design.h"
#include "morvel/pure/camera/camera.h"
#include "morvel/imagery/photoshoot.h"

namespace morvel::photoshoot::detail {

// What the first half resolves and the second reads.
struct ShootContext {
    Ptr<host::core::Application> app;
    Ptr<host::core::UserInterface> ui;
    Ptr<host::fusion::Design> design;
    std::filesystem::path output_dir;
    int img_w = RES_MAP.front().second.first;
    int img_h = RES_MAP.front().second.second;
    double fov_room = LENS_MAP.front().second;
    std::optional<double> eye_z;
    camera::ShotSet shot_set = camera::ShotSet::Full;
    bool want_outside = false;
    bool want_exterior = false;
    bool want_views = true;
    camera::ShotMode mode = camera::ShotMode::Auto;
    camera::Bracket bracket = camera::Bracket::Standard;
    Canvas canvas = Canvas::Design;
    int render_quality = QUALITY_MAP.front().second;
    double render_budget = RENDER_BUDGET_S;
    std::string scene_name;
    std::string style_name;
    std::vector<Vec3> points;
    std::vector<Vec3> aims;
    Ptr<host::core::Viewport> viewport;
    double aspect = 16.0 / 9.0;
    std::vector<camera::WorldBox> boxes;
    std::vector<std::string> names;
    std::string source;
    camera::Layout layout;
    std::vector<camera::Shot> shots;
    std::string diag;
    std::vector<std::string> problems;
    std::string timestamp;
    std::size_t total = 0;
};

// The first half; none when the run stops there (its message shown). `ui`
// receives the user interface as soon as it is known.
std::optional<ShootContext> resolve_shoot(const Ptr<host::core::CommandEventArgs>& args,
                                          Ptr<host::core::UserInterface>& ui);
// The second half.
void capture_shoot(ShootContext& ctx);
// The whole execute step: any error that escapes either half is shown as
// "Photo shoot failed:\n<trail>" (on the add-in's user interface, else the
// run's) and written to the log.
void run_shoot(const Ptr<host::core::CommandEventArgs>& args);

// Why a shot's name cannot make its file name, or "" when it can.
std::string unsafe_shot_name(const std::string& name);

// What the closing summary reads.
struct ShootOutcome {
    std::vector<std::string> saved;
    std::vector<std::string> failed;
    util::Report report;
    int rendered = 0;
};
std::string shoot_summary(const ShootContext& ctx, const ShootOutcome& out);

}  // namespace morvel::photoshoot::detail
