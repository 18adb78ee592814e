/*
 * Moves the viewport's camera and reads back where it ended up. Each placement fetches a camera
 * from the viewport, changes it and commits it whole; a refused commit or position setter becomes
 * an exception. _apply_shot passes such an exception to its caller, while put_view catches it and
 * tries a second time with a framing commit first. The user's view passes through one shared slot,
 * morvel::state::_photoshoot_home_cam: _snapshot_camera fills it and _restore_camera empties it
 * once the view is back, so the snapshot has to be taken before the first move.
 */
#include "morvel/imagery/photoshoot_camera.h"

#include <cmath>
#include <stdexcept>

#include "host/core/application.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/camera/camera_math.h"
#include "morvel/pure/camera/camera_notes.h"
#include "util/format.h"
#include "util/numeric.h"

namespace morvel::photoshoot {

namespace core = host::core;
using camera::detail::degrees;
using camera::detail::radians;

namespace {

// A setter the host refused stops the placement like an error would.
void need(bool accepted, const char* what) {
    // The exception leaves before commit is reached, so a half-changed camera is not assigned to
    // the viewport. `what` ends the sentence: "eye" gives "the host refused the camera's eye".
    if (!accepted) throw std::runtime_error(std::string("the host refused the camera's ") + what);
}

// Callers fetch again after a commit instead of reusing their old copy, since the host may have
// changed the extents or the eye while settling.
Ptr<core::Camera> camera_of(const Ptr<core::Viewport>& viewport) {
    auto cam = viewport->camera();
    if (!cam) throw std::runtime_error("the viewport gave no camera");
    return cam;
}

// The same member reads without an argument and assigns with one; until this call the changes sit
// on the copy alone.
void commit(const Ptr<core::Viewport>& viewport, const Ptr<core::Camera>& cam) {
    if (!viewport->camera(cam)) throw std::runtime_error("the viewport refused the camera");
}

// The view jumps instead of animating; a host without the switch still gets
// the camera.
void no_smooth_transition(const Ptr<core::Camera>& cam) {
    morvel::log::best_effort("Photo shoot: switching the camera's smooth transition off",
                             [&] { cam->isSmoothTransition(false); });
}

// Callers set the lens before this, because a later change of angle would move the eye again.
void place(const Ptr<core::Camera>& cam, const Ptr<core::Vector3D>& up, const Ptr<core::Point3D>& eye,
           const Ptr<core::Point3D>& target) {
    need(cam->upVector(up), "up vector");
    need(cam->eye(eye), "eye");
    need(cam->target(target), "target");
}

Ptr<core::Point3D> point(const Vec3& p) { return core::Point3D::create(p[0], p[1], p[2]); }

// Offsets of 3, 4 and 0 give 4, where the straight line would be 5. A limit of 1.0 per axis
// therefore admits an eye up to about 1.73 cm away in a straight line.
double max_axis(const Vec3& a, const Vec3& b) {
    double d = std::fabs(a[0] - b[0]);
    d = camera::detail::pmax(d, std::fabs(a[1] - b[1]));
    return camera::detail::pmax(d, std::fabs(a[2] - b[2]));
}

Vec3 rounded(double x, double y, double z, int places) {
    return {util::round_half_even(x, places), util::round_half_even(y, places), util::round_half_even(z, places)};
}

}  // namespace

// ============================================================ placement and readback

Readback _readback(const Ptr<core::Camera>& cam) {
    // An unreadable angle costs the two lens fields alone; a failure in one of the later reads
    // goes to the caller.
    double angle = 0.0;
    try {
        angle = degrees(cam->perspectiveAngle());
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: reading the camera's perspective angle (0.0 is used)");
        angle = 0.0;
    }
    Readback r;
    const auto eye = cam->eye();
    const auto target = cam->target();
    const auto up = cam->upVector();
    r.eye = rounded(eye->x(), eye->y(), eye->z(), 3);
    r.target = rounded(target->x(), target->y(), target->z(), 3);
    r.up = rounded(up->x(), up->y(), up->z(), 4);
    // Any type but orthographic is reported as perspective.
    r.camera_type = cam->cameraType() == core::CameraTypes::OrthographicCameraType ? "orthographic" : "perspective";
    r.fov_deg = util::round_half_even(angle, 3);
    // Taken from the unrounded angle. The focal length grows without bound as the angle nears
    // zero, so tiny angles give 0.0 instead; 65 degrees give 28.3.
    r.focal_35mm = angle > 0.1 ? util::round_half_even(camera::focal_35mm(angle), 1) : 0.0;
    r.view_extents = util::round_half_even(cam->viewExtents(), 3);
    return r;
}

// The shot's eye is exact but the settled one is already rounded to 3 decimals: an eye asked for
// at x = 100 that lands at 101.0004 reads as 101.0 and stays within the limit in _apply_shot.
double _eye_drift(const camera::Shot& shot, const Readback& actual) { return max_axis(shot.eye, actual.eye); }

Readback _apply_shot(const Ptr<core::Viewport>& viewport, const camera::Shot& shot) {
    const auto eye = point(shot.eye);
    const auto target = point(shot.target);
    const auto up = core::Vector3D::create(shot.up[0], shot.up[1], shot.up[2]);
    const auto type = shot.ortho ? core::CameraTypes::OrthographicCameraType : core::CameraTypes::PerspectiveCameraType;

    // Fit pass: valid extents for the camera's type.
    auto cam = camera_of(viewport);
    no_smooth_transition(cam);
    need(cam->cameraType(type), "type");
    place(cam, up, eye, target);
    need(cam->isFitView(true), "fit switch");
    commit(viewport, cam);
    // The host has picked the distance of a framed shot, so its eye is not compared with the
    // planned one; locking it there would undo the framing.
    if (shot.fit) return _readback(camera_of(viewport));

    // Lock pass: the lens first, then the position; one correction at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A fresh copy carries the extents the last commit settled on; the copy from before it may
        // still hold the old ones.
        cam = camera_of(viewport);
        no_smooth_transition(cam);
        need(cam->isFitView(false), "fit switch");
        // An orthographic shot has no lens, and a missing or zero angle means the lens stays as
        // the fit pass left it.
        if (!shot.ortho && shot.fov && *shot.fov != 0.0) {
            morvel::log::best_effort("Photo shoot: setting the lens of " + shot.name + " (the lens stays as it was)", [&] {
                // A refusal is thrown so that best_effort logs it like any failure; the shot then
                // goes on with its position.
                if (!cam->perspectiveAngle(radians(*shot.fov)))
                    throw std::runtime_error(util::format("the host refused a perspective angle of %s degrees", *shot.fov));
            });
        }
        // Overrides the dolly the new angle caused: going from 80 to 55 degrees scales the eye's
        // distance by tan 40 / tan 27.5, about 1.61.
        place(cam, up, eye, target);
        commit(viewport, cam);
        // After the second attempt the loop ends whatever the drift, so the caller finds a
        // remaining offset in the returned readback.
        if (_eye_drift(shot, _readback(camera_of(viewport))) <= 1.0) break;
    }
    return _readback(camera_of(viewport));
}

// ============================================================ exterior views

std::vector<camera::Shot> _exterior_shots(const Ptr<core::BoundingBox3D>& bb, int start) {
    const auto lo = bb->minPoint();
    const auto hi = bb->maxPoint();
    const double cx = (lo->x() + hi->x()) / 2.0;
    const double cy = (lo->y() + hi->y()) / 2.0;
    const double cz = (lo->z() + hi->z()) / 2.0;
    const double dx = hi->x() - lo->x();
    const double dy = hi->y() - lo->y();
    const double dz = hi->z() - lo->z();
    // A box of 300 x 60 x 90 has a diagonal of 318.9, so d is 574.0. As the host frames these
    // shots, the eyes below fix the viewing direction rather than the final distance; the
    // isometric ones lie about 1.13 d out.
    const double d = 1.8 * std::sqrt(dx * dx + dy * dy + dz * dz);
    struct Row {
        const char* label;
        Vec3 eye;
        Vec3 up;
        bool ortho;
    };
    const Vec3 z_up{0.0, 0.0, 1.0};
    // The row order sets the numbers in the names. Front lies towards -Y and left towards -X. The
    // plan looks straight down, so its up vector is +Y: +Z would be parallel to the view line and
    // give no orientation.
    const Row rows[] = {
        {"Front_Elevation", {cx, cy - d, cz}, z_up, true},
        {"Rear_Elevation", {cx, cy + d, cz}, z_up, true},
        {"Left_Elevation", {cx - d, cy, cz}, z_up, true},
        {"Right_Elevation", {cx + d, cy, cz}, z_up, true},
        {"Top_Plan", {cx, cy, cz + d}, {0.0, 1.0, 0.0}, true},
        {"ISO_SW", {cx - 0.7 * d, cy - 0.7 * d, cz + 0.55 * d}, z_up, false},
        {"ISO_SE", {cx + 0.7 * d, cy - 0.7 * d, cz + 0.55 * d}, z_up, false},
        {"ISO_NW", {cx - 0.7 * d, cy + 0.7 * d, cz + 0.55 * d}, z_up, false},
        {"ISO_NE", {cx + 0.7 * d, cy + 0.7 * d, cz + 0.55 * d}, z_up, false},
        {"Hero_34", {cx + 0.55 * d, cy - 0.65 * d, cz + 0.35 * d}, z_up, false},
    };
    std::vector<camera::Shot> out;
    int n = start;
    for (const auto& row : rows) {
        camera::Shot s;
        s.name = util::format("%02d_Ext_%s", n++, row.label);
        s.eye = row.eye;
        s.target = {cx, cy, cz};
        s.up = row.up;
        s.fov = std::nullopt;
        s.ortho = row.ortho;
        s.fit = true;
        s.kind = "exterior";
        s.distance = d;
        s.limited_by = "fit";
        // No fit is computed here; the flags are set outright because the host does the framing
        // when the shot is placed.
        s.fits = s.fits_width = s.fits_height = true;
        s.note = "exterior";
        out.push_back(std::move(s));
    }
    return out;
}

// ============================================================ the user's view

std::optional<HomeCamera> detail::read_view(const Ptr<core::Viewport>& viewport, std::string_view what) {
    try {
        auto cam = camera_of(viewport);
        HomeCamera h;
        h.type = cam->cameraType();
        h.ortho = h.type == core::CameraTypes::OrthographicCameraType;
        // Lens and zoom are read separately, so a failure leaves 0.0 in that one field, which
        // put_view takes as "do not set", and the rest of the view is still kept.
        try {
            h.fov = degrees(cam->perspectiveAngle());
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: reading the view's lens (it will stay as the host has it)");
            h.fov = 0.0;
        }
        try {
            h.extents = cam->viewExtents();
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: reading the view's zoom (it will stay as the host has it)");
            h.extents = 0.0;
        }
        const auto eye = cam->eye();
        const auto target = cam->target();
        const auto up = cam->upVector();
        // Unlike in _readback nothing is rounded, so the view can return to its exact position.
        h.eye = {eye->x(), eye->y(), eye->z()};
        h.target = {target->x(), target->y(), target->z()};
        h.up = {up->x(), up->y(), up->z()};
        return h;
    } catch (const std::exception&) {
        morvel::log::get_logger().warning(morvel::log::exc_info, what);
        return std::nullopt;
    }
}

bool detail::put_view(const Ptr<core::Viewport>& viewport, const HomeCamera& view, std::string_view what) {
    const auto eye = point(view.eye);
    const auto target = point(view.target);
    const auto up = core::Vector3D::create(view.up[0], view.up[1], view.up[2]);
    // With fit_first the camera is committed twice: once framed, to gain valid extents for its
    // type, then locked on a fresh copy.
    auto put = [&](bool fit_first) {
        auto cam = camera_of(viewport);
        no_smooth_transition(cam);
        need(cam->cameraType(view.type), "type");
        if (fit_first) {
            place(cam, up, eye, target);
            need(cam->isFitView(true), "fit switch");
            commit(viewport, cam);
            cam = camera_of(viewport);
            need(cam->cameraType(view.type), "type");
        }
        need(cam->isFitView(false), "fit switch");
        // Lens or zoom goes before place for the same reason as in _apply_shot; an orthographic
        // view gets no angle.
        if (view.ortho) {
            if (view.extents != 0.0) need(cam->viewExtents(view.extents), "view extents");
        } else if (view.fov != 0.0) {
            need(cam->perspectiveAngle(radians(view.fov)), "perspective angle");
        }
        place(cam, up, eye, target);
        commit(viewport, cam);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            put(attempt == 1);
            // The unrounded eye is compared here, and the result of the extra commit is not
            // measured again. If that commit throws, the whole attempt counts as failed.
            const auto now = camera_of(viewport)->eye();
            if (max_axis(view.eye, {now->x(), now->y(), now->z()}) > 1.0) put(false);
            viewport->refresh();
            return true;
        } catch (const std::exception&) {
            if (attempt == 1) {
                morvel::log::get_logger().warning(morvel::log::exc_info, what);
            } else {
                // The second attempt frames first, which the host may need
                // after an orthographic view; this one's failure is a note.
                morvel::log::get_logger().info("Photo shoot: the view is put back with a framing commit first: %s",
                                               morvel::log::current_trail());
            }
        }
    }
    return false;
}

void _snapshot_camera(const Ptr<core::Viewport>& viewport) {
    if (morvel::state::_photoshoot_home_cam) return;
    auto view = viewport ? detail::read_view(viewport, "could not snapshot the view") : std::nullopt;
    if (!viewport) morvel::log::get_logger().warning("could not snapshot the view: no viewport");
    // A failed read leaves the slot empty, so the next call tries again.
    morvel::state::_photoshoot_home_cam = view ? std::make_shared<const HomeCamera>(*view) : nullptr;
}

bool _restore_camera(const Ptr<core::Viewport>& viewport) {
    const auto kept = morvel::state::_photoshoot_home_cam.get<HomeCamera>();
    if (!kept || !viewport) return false;
    // The slot is cleared after the put has succeeded; clearing it first would lose the view on a
    // failure.
    if (!detail::put_view(viewport, *kept, "could not restore the view")) return false;
    morvel::state::_photoshoot_home_cam.reset();
    return true;
}

Ptr<core::Viewport> app_viewport() {
    try {
        // Turning a failure into null lets _snapshot_camera and _restore_camera deal with it;
        // _apply_shot, read_view and put_view make no null check of their own.
        return core::Application::get()->activeViewport();
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the active viewport (none is used)");
        return nullptr;
    }
}

}  // namespace morvel::photoshoot
