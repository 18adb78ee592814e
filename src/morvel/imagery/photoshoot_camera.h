// The viewport's camera and the photo shoot: putting it exactly on a planned
// shot and reading back what the host settled on, the outside-in exterior
// views, and the user's own view kept before a preview and put back after.
//
// Two behaviours of the host's camera shape every placement here:
//  - A perspective camera without fit, committed right after an orthographic
//    view, is refused: the host reuses the orthographic extents. A first
//    commit with fit on gives the camera valid extents for its type; a second
//    one then locks eye and target and frames by the lens.
//  - Setting the perspective angle dollies the eye along the view ray by
//    tan(old / 2) / tan(new / 2) (a zoom that keeps the framing at the
//    target). So the lens is always set first, then up vector, eye and
//    target; the eye is read back and the camera put once more when it
//    strayed more than 1.0 cm on any axis.
// A camera is a value: a copy is changed and assigned back whole, with smooth
// transitions off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/geometry.h"
#include "host/core/viewport.h"
#include "morvel/pure/camera/camera.h"
#include "morvel/imagery/photoshoot.h"

namespace morvel::photoshoot {

// What the host's camera settled on, fields in this order (the camera log
// writes them so): eye and target rounded to 3 decimals, up to 4; the type
// "orthographic" or "perspective"; the perspective angle in degrees to 3
// decimals (0.0 when it cannot be read); its 35 mm-equivalent focal length
// to 1 decimal (0.0 for an angle of 0.1 degree or less); the view extents to
// 3 decimals.
struct Readback {
    Vec3 eye{};
    Vec3 target{};
    Vec3 up{};
    std::string camera_type;
    double fov_deg = 0.0;
    double focal_35mm = 0.0;
    double view_extents = 0.0;
};

// Puts the viewport's camera on the shot and returns where it settled. A fit
// shot gets one commit (the host frames the model along eye -> target); any
// other gets a second commit with the lens first, and a third when the eye
// is still more than 1.0 cm off. Only switching smooth transitions off and
// setting the lens may fail quietly (with a warning in the log); any other
// failure, a refused commit included, reaches the caller.
Readback _apply_shot(const Ptr<host::core::Viewport>& viewport, const camera::Shot& shot);
Readback _readback(const Ptr<host::core::Camera>& cam);
// The largest per-axis distance, cm, between the shot's eye and the settled
// one (the maximum norm, not the straight line).
double _eye_drift(const camera::Shot& shot, const Readback& actual);

// The ten outside-in views of the model's box, aimed at its centre from
// 1.8 box diagonals away and framed by the host: four orthographic
// elevations, a top plan, four perspective isometric views and a
// three-quarter hero view, numbered from `start` ("NN_Ext_<label>", at least
// two digits, never cut).
std::vector<camera::Shot> _exterior_shots(const Ptr<host::core::BoundingBox3D>& bb, int start = 1);

// ---- the user's own view ------------------------------------------------------------

// The view as the user had it: position, orientation and lens. For an
// orthographic view the extents are its zoom, for any other the angle (in
// degrees) its lens; 0.0 in the one that counts leaves that setting as the
// host has it.
struct HomeCamera {
    Vec3 eye{};
    Vec3 target{};
    Vec3 up{};
    host::core::CameraTypes type = host::core::CameraTypes::PerspectiveCameraType;
    bool ortho = false;
    double fov = 0.0;
    double extents = 0.0;
};

// Keeps the viewport's view in the shared state unless one is kept already
// (the view before the first preview wins). A view that cannot be read
// leaves a warning and none kept. Never throws.
void _snapshot_camera(const Ptr<host::core::Viewport>& viewport);
// Puts the kept view back and forgets it; false (the view kept for a later
// try) when there is none, no viewport, or both attempts failed.
bool _restore_camera(const Ptr<host::core::Viewport>& viewport);
// The application's active viewport, or null when the host has none or
// cannot say.
Ptr<host::core::Viewport> app_viewport();

namespace detail {
// The view of the viewport as a home record; none (with a warning naming
// `what`) when it cannot be read.
std::optional<HomeCamera> read_view(const Ptr<host::core::Viewport>& viewport, std::string_view what);
// Puts a home record on the viewport: at most two attempts, the second with
// a fit commit first; within an attempt one more commit when the eye is
// still more than 1.0 cm off. True once an attempt went through; a failed
// second attempt leaves a warning `what` with its trail.
bool put_view(const Ptr<host::core::Viewport>& viewport, const HomeCamera& view, std::string_view what);
}  // namespace detail

}  // namespace morvel::photoshoot
