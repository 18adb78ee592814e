// The photo shoot's capture steps around the images: the camera-point
// markers drawn, hidden and shown again; the capture look (scene preset,
// visual style, Render workspace); named views; the local ray trace.
//
// Every step here is best-effort: a failure appends one line to the shoot's
// notes (or, where nothing is shown, leaves a warning with its trail in the
// log) and the shoot goes on. None of them throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/viewport.h"
#include "host/fusion/design.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "morvel/imagery/photoshoot.h"

namespace morvel::photoshoot {

// ---- camera-point markers ------------------------------------------------------------

// Draws the suggestions as construction points "Morvel Cam <n>" (n their
// position from 1) in the root component, after deleting the earlier set
// there (every root construction point named with the prefix, last first).
// Makes the Design workspace the active one first. Returns how many points
// were added; a suggestion that cannot be drawn leaves the warning "could not
// create a suggested point" and keeps its number.
int _create_suggested_points(const Ptr<host::fusion::Design>& design,
                             const std::vector<camera::Suggestion>& suggestions);

// One marker hidden for the capture, and what puts it back.
struct RestoreEntry {
    Ptr<host::core::Base> object;  // a sketch or a construction point
    std::string property;          // "isVisible" (sketch) or "isLightBulbOn" (construction point)
    bool value = true;
};

// Hides what would put the camera and aim points into the pictures: every
// visible sketch holding a point within MARKER_TOL (per axis) of a camera or
// aim position, every visible suggested construction point and every visible
// construction point standing on such a position. Appends one note when
// anything was hidden and returns what puts it back, in the order hidden.
std::vector<RestoreEntry> _hide_camera_markers(const Ptr<host::fusion::Design>& design,
                                               const std::vector<Vec3>& points, const std::vector<Vec3>& aims,
                                               util::Report& notes);
// Shows the hidden markers again, in the order they were hidden; an entry
// that cannot be put back (its object deleted since) is passed over.
void _restore_camera_markers(const std::vector<RestoreEntry>& restore);

// ---- capture look ---------------------------------------------------------------------

// Writes the named scene preset into the design's render scene settings
// ("Leave as-is", or a name no preset has: nothing at all).
void _apply_scene(const Ptr<host::fusion::Design>& design, std::string_view preset_name, util::Report& notes);
// Sets the viewport's visual style ("Leave as-is", or a name no style has:
// nothing).
void _apply_visual_style(const Ptr<host::core::Viewport>& viewport, std::string_view style_name, util::Report& notes);
// Switches to the Render workspace (through the render manager, else the
// user interface's workspace "FusionRenderEnvironment") and pumps events
// once; false, with a note, when neither way works.
bool _activate_render_canvas(const Ptr<host::fusion::Design>& design, const Ptr<host::core::Application>& app,
                             util::Report& notes);

// ---- named views and ray trace ---------------------------------------------------------

// Saves the camera as the design's named view `name`, replacing a view of
// that name. The new view is added under a temporary name first, so a failed
// save never loses the old one; then the old goes and the new takes its name.
// False, with the note "could not save a named view for <name>", on failure.
bool _save_named_view(const Ptr<host::fusion::Design>& design, const Ptr<host::core::Camera>& camera_obj,
                      const std::string& name, util::Report& notes);

// Ray-traces the camera into `path` with the local renderer at `quality`
// (whole number; a quality the renderer refuses leaves its own) and waits,
// pumping events and polling every 0.25 s of the process clock, at most
// `budget_s` seconds. True only when the render finished within the budget;
// a render still running then is cancelled. Notes: "ray tracing unavailable
// on this install", "render failed to start (<error>)", "render failed for
// <file>", "render timed out for <file>".
bool _ray_trace(const Ptr<host::fusion::Design>& design, const Ptr<host::core::Camera>& camera_obj,
                const std::filesystem::path& path, double quality, double budget_s, util::Report& notes);

namespace detail {
// The scene preset itself written (what _apply_scene does once the preset is
// found).
void apply_preset(const Ptr<host::fusion::Design>& design, const ScenePreset& preset, util::Report& notes);
// Seconds between two polls of a local render.
inline constexpr double RENDER_POLL_S = 0.25;
}  // namespace detail

}  // namespace morvel::photoshoot
