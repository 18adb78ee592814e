// The viewport the user looks through, its camera, the visual styles and the
// design's named views. The camera is a value: every read of a viewport's or
// a named view's camera is a fresh copy, and a changed copy takes effect only
// when it is assigned back whole (Viewport::camera(cam)). Lengths are
// centimetres, angles radians. No OpenCASCADE type appears here; the
// viewport's framing and its image capture live in src/host/fusion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/geometry.h"
#include "host/core/snapshot.h"

namespace host::fusion {
class Design;
}

namespace host::core {

class Application;

enum class CameraTypes { OrthographicCameraType, PerspectiveCameraType, PerspectiveWithOrthoFacesCameraType };
std::string_view enum_name(CameraTypes t);

// The visual styles of a viewport. An enumeration that is also looked up by
// its members' names (VisualStyles::byName("ShadedVisualStyle")); a host
// profile can make members missing (`missing_visual_styles`), and byName then
// misses them.
class VisualStyles {
public:
    enum Value {
        ShadedVisualStyle,
        ShadedWithHiddenEdgesVisualStyle,
        ShadedWithVisibleEdgesOnlyVisualStyle,
        WireframeVisualStyle,
        WireframeWithHiddenEdgesVisualStyle,
        WireframeWithVisibleEdgesOnlyVisualStyle,
    };
    constexpr VisualStyles(Value v) : v_(v) {}  // NOLINT: an enumerator is a style
    constexpr operator Value() const { return v_; }
    static std::optional<VisualStyles> byName(std::string_view name);
    std::string_view name() const;
    // Shaded faces (the first three), edges drawn (all but the two plain ones).
    bool shaded() const { return v_ <= ShadedWithVisibleEdgesOnlyVisualStyle; }
    bool edges() const { return v_ != ShadedVisualStyle; }

private:
    Value v_;
};

namespace detail {
// What a camera holds. The perspective angle is the full horizontal field of
// view; the view extents are half the width of the view at the target (the
// zoom of an orthographic view; for the other types the viewport works them
// out from the eye's distance and the angle when the camera is committed).
struct CameraFields {
    double eye_[3] = {100, -100, 100};
    double target_[3] = {0, 0, 0};
    double up_[3] = {0, 0, 1};
    CameraTypes type_ = CameraTypes::PerspectiveCameraType;
    double angle_ = 1.0471975511965976;  // 60 degrees
    double extents_ = 100.0;
    bool fit_ = false;
    bool smooth_ = true;
};
}  // namespace detail

class Camera : public Base, private detail::CameraFields {
public:
    MORVEL_HOST_CLASS("core", Camera)
    // The host's home view: perspective, from the front right above the
    // origin, 60 degrees across.
    static Ptr<Camera> create();
    static Ptr<Camera> cast(const Ptr<Base>& b);

    Ptr<Point3D> eye() const;
    bool eye(const Ptr<Point3D>& p);
    Ptr<Point3D> target() const;
    bool target(const Ptr<Point3D>& p);
    Ptr<Vector3D> upVector() const;
    bool upVector(const Ptr<Vector3D>& v);
    CameraTypes cameraType() const;
    bool cameraType(CameraTypes t);
    // Radians, the full horizontal angle. Setting it on a camera that is not
    // orthographic zooms: the eye moves along the view ray by
    // tan(old/2) / tan(new/2), so the framing at the target stays (camera
    // profile switch `camera_lens_dollies`). Refused (false) outside (0, pi).
    double perspectiveAngle() const;
    bool perspectiveAngle(double radians);
    // Half the view's width at the target, cm. Refused (false) unless finite
    // and above zero.
    double viewExtents() const;
    bool viewExtents(double cm);
    bool isFitView() const;
    bool isFitView(bool on);
    // Absent (NoSuchMember) under the profile switch `no_smooth_transition`.
    bool isSmoothTransition() const;
    bool isSmoothTransition(bool on);

    // Host-internal: an independent copy.
    Ptr<Camera> copy() const;

private:
    MORVEL_HOST_STATE(detail::CameraFields)
};

namespace detail {
struct ViewportFields {
    std::weak_ptr<Application> app_;
    CameraFields camera_;            // the committed camera
    bool committed_ = false;         // a camera was assigned since the viewport was made
    int commits_ = 0;                // assignments so far (the drift list is read by this count)
    VisualStyles style_ = VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle;
};
}  // namespace detail

// The one viewport of the application (Application::activeViewport()). It
// shows the design of the active document: on the Design canvas with
// visible construction and sketch points as markers, on the Render
// workspace's canvas with the design's scene settings.
class Viewport : public Base, private detail::ViewportFields {
public:
    MORVEL_HOST_CLASS("core", Viewport)
    static Ptr<Viewport> cast(const Ptr<Base>& b);

    // A copy of the committed camera.
    Ptr<Camera> camera() const;
    // Commits the whole camera. Throws InvalidArgument for a camera that
    // cannot be shown (a coordinate that is not finite, the eye on the target,
    // an up vector of zero length or along the view) and, with the camera
    // profile's quirks on (each is on unless the profile switches it off):
    // throws Refused for a perspective camera without isFitView right after
    // an orthographic view (`camera_refuses_after_ortho`); with isFitView
    // frames the whole design along the eye-to-target direction
    // (`camera_fit_frames`); moves the settled eye by the profile's offset
    // for this commit (`camera_drifts`, offsets in `camera_drift`).
    bool camera(const Ptr<Camera>& cam);
    // Pixels: 1600 x 900; the profile's `viewport_size` gives "zero" (0) or
    // "throw".
    int width() const;
    int height() const;
    bool refresh();
    // Frames every visible body of the design along the current view
    // direction; true also for an empty design, which leaves the view alone.
    bool fit();
    VisualStyles visualStyle() const;
    bool visualStyle(VisualStyles style);
    // A PNG of exactly width x height pixels of what the camera sees (the
    // horizontal angle is kept; the vertical one follows the image's
    // aspect). False, with the reason in the interaction log and no file
    // written, when the image cannot be made: a size outside 1 to 16384, a
    // folder that does not exist, no X server or no OpenGL.
    bool saveAsImageFile(std::string_view path, int width, int height);

    // Host-internal.
    explicit Viewport(std::weak_ptr<Application> app);
    // The design the viewport shows (the active document's), or null.
    Ptr<fusion::Design> shown_design() const;
    // The size the viewport frames for: its own, or 1600 x 900 when the
    // profile hides it.
    std::pair<int, int> frame_size() const;

private:
    MORVEL_HOST_STATE(detail::ViewportFields)
};

class NamedViews;

namespace detail {
struct NamedViewFields {
    std::string name_;
    CameraFields camera_;
    std::weak_ptr<NamedViews> owner_;
};
}  // namespace detail

class NamedView : public Base, private detail::NamedViewFields {
public:
    MORVEL_HOST_CLASS("core", NamedView)
    std::string name() const;
    // Refused (false) for a name another view of the design holds.
    bool name(std::string_view n);
    // A copy of the camera the view was saved with.
    Ptr<Camera> camera() const;
    bool deleteMe();
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::NamedViewFields)
};

namespace detail {
struct NamedViewsFields {
    std::vector<Ptr<NamedView>> items_;
};
}  // namespace detail

// A design's named views, in the order they were added.
class NamedViews : public Base, private detail::NamedViewsFields {
public:
    MORVEL_HOST_CLASS("core", NamedViews)
    std::size_t count() const;
    Ptr<NamedView> item(std::size_t i) const;
    Ptr<NamedView> itemByName(std::string_view name) const;
    // Stores a copy of `camera` under `name`. Throws InvalidArgument for a
    // name in use, an empty name or no camera.
    Ptr<NamedView> add(const Ptr<Camera>& camera, std::string_view name);
    SnapshotIterator<NamedView> begin() const { return SnapshotIterator<NamedView>(items_); }
    SnapshotIterator<NamedView> end() const { return {}; }

    // Host-internal.
    const std::vector<Ptr<NamedView>>& items() const { return items_; }
    void erase(const NamedView* v);
    void invalidate_tree();

private:
    MORVEL_HOST_STATE(detail::NamedViewsFields)
};

}  // namespace host::core
