// The viewport, its camera with the host's camera behaviours, the framing of
// a fit, and the design's named views.
#include "host/core/viewport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/core/user_interface.h"
#include "host/fusion/capture.h"
#include "host/fusion/internal.h"
#include "host/core/controls.h"
#include "util/format.h"
#include "util/pyvalue.h"

namespace host::core {

using detail::fail;
using detail::nulled;
using detail::refused;
using detail::valued;
using fusion::detail::Point;

namespace {

constexpr double PI = 3.14159265358979323846;

// A camera behaviour of the profile: on unless the profile writes false.
bool quirk_on(std::string_view key) {
    const auto& p = test::profile();
    auto it = p.find(key);
    // A key that is missing or holds something other than a boolean counts as on.
    return it == p.end() || !it->is_boolean() || it->get<bool>();
}

// The profile's offset of the settled eye for commit `n` (from 1).
std::optional<Point> drift_for(int n) {
    const auto& p = test::profile();
    auto it = p.find("camera_drift");
    // A commit past the end of the list settles without an offset; commit 1 reads entry 0.
    if (it == p.end() || !it->is_array() || n < 1 || static_cast<std::size_t>(n) > it->size()) return std::nullopt;
    const auto& d = (*it)[static_cast<std::size_t>(n - 1)];
    if (!d.is_array() || d.size() != 3) return std::nullopt;
    for (const auto& v : d)
        if (!v.is_number()) return std::nullopt;
    return Point{d[0].get<double>(), d[1].get<double>(), d[2].get<double>()};
}

// What a perspective view shows at its target: half its width there.
void settle_extents(detail::CameraFields& c) {
    // Orthographic extents are the caller's or a fit's own value and stay; a perspective view's
    // follow from distance and lens: an eye 10 from the target with a 90 degree angle gives 10 *
    // tan(45) = 10.
    if (c.type_ == CameraTypes::OrthographicCameraType) return;
    const double d = std::hypot(c.target_[0] - c.eye_[0], c.target_[1] - c.eye_[1], c.target_[2] - c.eye_[2]);
    c.extents_ = d * std::tan(c.angle_ / 2);
}

Ptr<Point3D> point_of(const double p[3]) { return Point3D::create(p[0], p[1], p[2]); }

void set3(double out[3], double x, double y, double z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

}  // namespace

std::string_view enum_name(CameraTypes t) {
    switch (t) {
        case CameraTypes::OrthographicCameraType: return "OrthographicCameraType";
        case CameraTypes::PerspectiveCameraType: return "PerspectiveCameraType";
        case CameraTypes::PerspectiveWithOrthoFacesCameraType: return "PerspectiveWithOrthoFacesCameraType";
    }
    // Reached only by a value cast from outside the enum.
    return "?";
}

// ---- visual styles ---------------------------------------------------------------------------------

namespace {
// The order must match the numeric values of VisualStyles: byName turns an index here into a
// value, and name() indexes by the value.
constexpr std::string_view STYLE_NAMES[] = {
    "ShadedVisualStyle",      "ShadedWithHiddenEdgesVisualStyle",    "ShadedWithVisibleEdgesOnlyVisualStyle",
    "WireframeVisualStyle",   "WireframeWithHiddenEdgesVisualStyle", "WireframeWithVisibleEdgesOnlyVisualStyle",
};
bool style_missing(std::string_view name) { return test::profile_lists("missing_visual_styles", name); }
}  // namespace

std::optional<VisualStyles> VisualStyles::byName(std::string_view name) {
    // A style the profile lists as missing gives nothing, just as an unknown name does.
    for (int i = 0; i < 6; ++i)
        if (STYLE_NAMES[i] == name && !style_missing(name)) return VisualStyles(static_cast<Value>(i));
    return std::nullopt;
}
std::string_view VisualStyles::name() const { return STYLE_NAMES[static_cast<int>(v_)]; }

// ---- camera ----------------------------------------------------------------------------------------

Ptr<Camera> Camera::create() { return std::make_shared<Camera>(); }
Ptr<Camera> Camera::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Camera>(b); }
Ptr<Camera> Camera::copy() const {
    auto c = std::make_shared<Camera>();
    // Only the CameraFields part is taken over, so the copy is an object of its own with the same
    // settings.
    internals(c) = static_cast<const detail::CameraFields&>(*this);
    return c;
}

Ptr<Point3D> Camera::eye() const {
    if (nulled(enter("Camera::eye"))) return nullptr;
    // A new point at each read: moving it leaves the camera alone until it is passed to the
    // setter.
    return point_of(eye_);
}
bool Camera::eye(const Ptr<Point3D>& p) {
    if (refused(enter("Camera::eye"))) return false;
    if (!p) fail(ErrorKind::InvalidArgument, "Camera::eye: no point");
    // Eye, target and up vector are stored unchecked, since they may be impossible together while
    // a caller sets them one after another; camera_problem tests them as a whole when the viewport
    // takes the camera.
    set3(eye_, p->x(), p->y(), p->z());
    return true;
}
Ptr<Point3D> Camera::target() const {
    if (nulled(enter("Camera::target"))) return nullptr;
    return point_of(target_);
}
bool Camera::target(const Ptr<Point3D>& p) {
    if (refused(enter("Camera::target"))) return false;
    if (!p) fail(ErrorKind::InvalidArgument, "Camera::target: no point");
    set3(target_, p->x(), p->y(), p->z());
    return true;
}
Ptr<Vector3D> Camera::upVector() const {
    if (nulled(enter("Camera::upVector"))) return nullptr;
    return Vector3D::create(up_[0], up_[1], up_[2]);
}
bool Camera::upVector(const Ptr<Vector3D>& v) {
    if (refused(enter("Camera::upVector"))) return false;
    if (!v) fail(ErrorKind::InvalidArgument, "Camera::upVector: no vector");
    set3(up_, v->x(), v->y(), v->z());
    return true;
}
CameraTypes Camera::cameraType() const {
    // What enter returns is dropped, so a fault given back here does not change the type read.
    enter("Camera::cameraType");
    return type_;
}
bool Camera::cameraType(CameraTypes t) {
    if (refused(enter("Camera::cameraType"))) return false;
    type_ = t;
    return true;
}
double Camera::perspectiveAngle() const {
    if (auto v = valued<double>(enter("Camera::perspectiveAngle"))) return *v;
    return angle_;
}
bool Camera::perspectiveAngle(double radians) {
    if (refused(enter("Camera::perspectiveAngle"))) return false;
    // A value out of range is turned down with false, not an error. Both ends are excluded: at 0
    // the tangent below would divide by zero, and at PI it would grow without bound.
    if (!std::isfinite(radians) || radians <= 0 || radians >= PI) return false;
    // A lens change is a zoom: the eye moves along the view ray so that what
    // the target plane shows keeps its size.
    if (type_ != CameraTypes::OrthographicCameraType && quirk_on("camera_lens_dollies")) {
        // This needs the old angle_, so it comes before the new one is stored. From 90 to about
        // 53.13 degrees k is 1 / 0.5 = 2: an eye 10 from the target goes to 20, and 20 * 0.5 still
        // shows a half width of 10.
        const double k = std::tan(angle_ / 2) / std::tan(radians / 2);
        for (int i = 0; i < 3; ++i) eye_[i] = target_[i] + (eye_[i] - target_[i]) * k;
    }
    angle_ = radians;
    return true;
}
double Camera::viewExtents() const {
    if (auto v = valued<double>(enter("Camera::viewExtents"))) return *v;
    return extents_;
}
bool Camera::viewExtents(double cm) {
    if (refused(enter("Camera::viewExtents"))) return false;
    if (!std::isfinite(cm) || cm <= 0) return false;
    // On a perspective camera this lasts only until the commit, where settle_extents replaces it.
    extents_ = cm;
    return true;
}
bool Camera::isFitView() const {
    enter("Camera::isFitView");
    return fit_;
}
bool Camera::isFitView(bool on) {
    if (refused(enter("Camera::isFitView"))) return false;
    // Only a flag: the framing is done when the viewport takes the camera.
    fit_ = on;
    return true;
}
bool Camera::isSmoothTransition() const {
    enter("Camera::isSmoothTransition");
    test::detail::absent_when("no_smooth_transition", "Camera::isSmoothTransition");
    return smooth_;
}
bool Camera::isSmoothTransition(bool on) {
    if (refused(enter("Camera::isSmoothTransition"))) return false;
    test::detail::absent_when("no_smooth_transition", "Camera::isSmoothTransition");
    smooth_ = on;
    return true;
}

// ---- viewport --------------------------------------------------------------------------------------

Viewport::Viewport(std::weak_ptr<Application> app) { app_ = std::move(app); }
Ptr<Viewport> Viewport::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Viewport>(b); }

// Gives the first valid design product of the active document, or null when the application, the
// document or such a product is gone; callers must test for null.
Ptr<fusion::Design> Viewport::shown_design() const {
    auto app = app_.lock();
    if (!app) return nullptr;
    auto doc = app->active_document_raw();
    if (!doc) return nullptr;
    for (const auto& p : doc->products_raw_const())
        if (p->isValid() && product_type(p) == "DesignProductType") return fusion::Design::cast(p);
    return nullptr;
}

// Framing uses this size directly, never width() or height(), so a profile that reports a zero
// size cannot bring a zero aspect into the framing.
std::pair<int, int> Viewport::frame_size() const { return {1600, 900}; }

Ptr<Camera> Viewport::camera() const {
    if (nulled(enter("Viewport::camera"))) return nullptr;
    auto c = Camera::create();
    // The caller gets a copy; changes to it show in the viewport only once it is committed with
    // the setter below.
    internals(c) = camera_;
    return c;
}

// Commits a camera. All work is done on the copy `next`, and camera_ is replaced at the end, so a
// camera that is refused or fails a check leaves the view and the commit count as they were.
bool Viewport::camera(const Ptr<Camera>& cam) {
    if (refused(enter("Viewport::camera"))) return false;
    if (!cam) fail(ErrorKind::InvalidArgument, "Viewport::camera: no camera");
    detail::CameraFields next = internals(cam);
    const std::string problem = fusion::detail::camera_problem(next);
    if (!problem.empty()) fail(ErrorKind::InvalidArgument, "Viewport::camera: " + problem);
    // The test looks at the camera held now, not at earlier ones. A perspective commit with the
    // fit flag passes, and as it replaces the orthographic camera, later perspective commits
    // without the flag pass too.
    if (next.type_ != CameraTypes::OrthographicCameraType && !next.fit_ &&
        camera_.type_ == CameraTypes::OrthographicCameraType && quirk_on("camera_refuses_after_ortho"))
        fail(ErrorKind::Refused,
             "Viewport::camera: the extents of the orthographic view do not suit a perspective camera (commit it "
             "once with isFitView)");
    // With no design, or nothing in it to frame, the camera is taken as given. The flag stays set
    // in the stored camera, so a camera read back and committed again is framed again.
    if (next.fit_ && quirk_on("camera_fit_frames")) {
        if (auto design = shown_design()) {
            auto [w, h] = frame_size();
            fusion::detail::frame_points(next, fusion::detail::visible_box_corners(*design),
                                         static_cast<double>(w) / h);
        }
    }
    // This comes after the framing, which moves the eye, and before the drift, so the extents
    // belong to the eye without its offset.
    settle_extents(next);
    // Only commits that passed the checks are counted; this number picks the entry in the
    // profile's drift list, so counting elsewhere would shift the offsets.
    ++commits_;
    if (quirk_on("camera_drifts"))
        if (auto off = drift_for(commits_))
            for (int i = 0; i < 3; ++i) next.eye_[i] += (*off)[static_cast<std::size_t>(i)];
    camera_ = next;
    committed_ = true;
    return true;
}

namespace {
// A value set by a fault comes before the profile; of the profile's strings only "zero" and
// "throw" change the result, and others give the true size.
int size_read(std::string_view member, const std::optional<test::Fault>& f, int value) {
    if (auto v = valued<int>(f)) return *v;
    const auto& p = test::profile();
    auto it = p.find("viewport_size");
    if (it != p.end() && it->is_string()) {
        if (*it == "zero") return 0;
        if (*it == "throw") fail(ErrorKind::Failed, std::string(member) + ": the viewport's size cannot be read");
    }
    return value;
}
}  // namespace

int Viewport::width() const { return size_read("Viewport::width", enter("Viewport::width"), frame_size().first); }
int Viewport::height() const { return size_read("Viewport::height", enter("Viewport::height"), frame_size().second); }

bool Viewport::refresh() { return !refused(enter("Viewport::refresh")); }

// Frames the held camera directly, without going through a commit: no quirk is consulted, no drift
// is added and commits_ does not move. It returns true even when there is no design or nothing to
// frame, and the camera then stays as it was.
bool Viewport::fit() {
    if (refused(enter("Viewport::fit"))) return false;
    if (auto design = shown_design()) {
        auto [w, h] = frame_size();
        detail::CameraFields next = camera_;
        if (fusion::detail::frame_points(next, fusion::detail::visible_box_corners(*design),
                                         static_cast<double>(w) / h)) {
            settle_extents(next);
            camera_ = next;
        }
    }
    return true;
}

VisualStyles Viewport::visualStyle() const {
    enter("Viewport::visualStyle");
    return style_;
}
bool Viewport::visualStyle(VisualStyles style) {
    if (refused(enter("Viewport::visualStyle"))) return false;
    // byName does not give out a missing style, but a VisualStyles value made directly can still
    // name one, so it is tested here again.
    if (style_missing(style.name()))
        fail(ErrorKind::NoSuchMember, "Viewport::visualStyle: this host has no " + std::string(style.name()));
    style_ = style;
    return true;
}

// Each return goes through `done`, which records the call with its outcome and turns the reason
// into the result: an empty reason means success.
bool Viewport::saveAsImageFile(std::string_view path, int width, int height) {
    auto f = enter("Viewport::saveAsImageFile");
    const std::string file(path);
    auto done = [&](const std::string& why) {
        test::detail::record("saveAsImageFile " + util::repr(file) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + (why.empty() ? " -> true" : " -> false: " + why));
        return why.empty();
    };
    if (refused(f)) return done("refused");
    auto design = shown_design();
    if (!design) return done("no design is open");
    fusion::detail::Look look;
    look.style = style_;
    auto app = app_.lock();
    if (app && app->ui_raw()) {
        // Whether the picture is the render canvas's depends on the workspace active now; without
        // a user interface or a workspace it is the ordinary view.
        auto ws = app->ui_raw()->active_workspace_raw();
        look.render_canvas = ws && ws->test_name() == "FusionRenderEnvironment";
    }
    // The scene is read only for a render canvas, and only when the design already has a render
    // manager; otherwise the Look keeps its default scene.
    if (look.render_canvas)
        if (auto rm = internals(design).s_->render_manager)
            look.scene = internals(rm->scene_raw());
    // The picture takes the committed camera and the caller's pixel size, not frame_size().
    return done(fusion::detail::save_capture(*design, camera_, width, height, look, file));
}

// ---- named views -----------------------------------------------------------------------------------

std::string NamedView::name() const {
    enter("NamedView::name");
    return name_;
}
bool NamedView::name(std::string_view n) {
    if (refused(enter("NamedView::name"))) return false;
    auto owner = owner_.lock();
    if (n.empty()) return false;
    // The view itself is skipped, so giving it the name it already has succeeds. A name that is
    // empty or taken by another view gives false here, where NamedViews::add fails with an error.
    if (owner)
        for (const auto& v : owner->items())
            if (v.get() != this && v->test_name() == n) return false;
    name_ = std::string(n);
    return true;
}
Ptr<Camera> NamedView::camera() const {
    if (nulled(enter("NamedView::camera"))) return nullptr;
    auto c = Camera::create();
    internals(c) = camera_;
    return c;
}
bool NamedView::deleteMe() {
    if (refused(enter("NamedView::deleteMe"))) return false;
    // The collection's pointer goes first and the view is then marked invalid, so the caller must
    // hold a Ptr of its own through the call.
    if (auto owner = owner_.lock()) owner->erase(this);
    invalidate();
    return true;
}

std::size_t NamedViews::count() const {
    if (auto v = valued<std::size_t>(enter("NamedViews::count"))) return *v;
    return items_.size();
}
Ptr<NamedView> NamedViews::item(std::size_t i) const {
    if (nulled(enter("NamedViews::item"))) return nullptr;
    // An index past the end gives null, not an error.
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<NamedView> NamedViews::itemByName(std::string_view name) const {
    if (nulled(detail::enter_as(*this, "NamedViews::itemByName", name))) return nullptr;
    for (const auto& v : items_)
        if (v->test_name() == name) return v;
    return nullptr;
}
Ptr<NamedView> NamedViews::add(const Ptr<Camera>& camera, std::string_view name) {
    if (nulled(detail::enter_as(*this, "NamedViews::add", name))) return nullptr;
    if (!camera) fail(ErrorKind::InvalidArgument, "NamedViews::add: no camera");
    if (name.empty()) fail(ErrorKind::InvalidArgument, "NamedViews::add: no name");
    // Names are unique within a collection, which is what lets itemByName stop at its first match.
    for (const auto& v : items_)
        if (v->test_name() == name)
            fail(ErrorKind::InvalidArgument, "NamedViews::add: a view named " + util::repr(name) + " exists");
    auto v = std::make_shared<NamedView>();
    internals(v).name_ = std::string(name);
    // The fields are copied, so later changes to the caller's camera do not reach the stored view.
    internals(v).camera_ = internals(camera);
    // A view reaches its collection through owner_.lock(), so it must cope with the collection
    // being gone. shared_from_this needs the collection itself to be held by a shared pointer.
    internals(v).owner_ = std::static_pointer_cast<NamedViews>(shared_from_this());
    items_.push_back(v);
    return v;
}
// Matches by address, does nothing when the view is not in the list, and leaves invalidating it to
// the caller.
void NamedViews::erase(const NamedView* v) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Ptr<NamedView>& x) { return x.get() == v; }),
                 items_.end());
}
void NamedViews::invalidate_tree() {
    // Views a caller still holds become invalid along with the collection.
    for (auto& v : items_) v->invalidate();
    invalidate();
}

// ---- the application's viewport --------------------------------------------------------------------

Ptr<Viewport> Application::activeViewport() const {
    if (nulled(enter("Application::activeViewport"))) return nullptr;
    if (!active_document_raw()) return nullptr;
    // A reference to the application's slot: the viewport is made at the first call with a
    // document open and kept there, so its camera, style and commit count last from call to call.
    auto& vp = viewport_slot();
    if (!vp) vp = std::make_shared<Viewport>(std::static_pointer_cast<Application>(
                      std::const_pointer_cast<Base>(shared_from_this())));
    return vp;
}

}  // namespace host::core

// ---- framing ---------------------------------------------------------------------------------------

namespace host::fusion::detail {

namespace {

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Point& a) { return std::sqrt(dot(a, a)); }
Point scaled(const Point& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
Point plus(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point of(const double p[3]) { return {p[0], p[1], p[2]}; }
bool finite3(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The lateral position c on one axis of the view at which the points' view
// slopes (coordinate - c) / depth are balanced: max + min = 0. The sum falls
// as c grows, so halving the bracket finds it.
double balance(const std::vector<double>& lateral, const std::vector<double>& depth) {
    // At the smallest coordinate no slope is negative and at the largest none is positive, so the
    // zero lies between them.
    double lo = *std::min_element(lateral.begin(), lateral.end());
    double hi = *std::max_element(lateral.begin(), lateral.end());
    auto sum = [&](double c) {
        double mx = -INFINITY, mn = INFINITY;
        for (std::size_t i = 0; i < lateral.size(); ++i) {
            const double s = (lateral[i] - c) / depth[i];
            mx = std::max(mx, s);
            mn = std::min(mn, s);
        }
        return mx + mn;
    };
    // The width is compared with the size of the numbers, since far from the origin doubles cannot
    // get closer than their rounding; the count ends the loop in any case.
    for (int k = 0; k < 200 && hi - lo > 1e-12 * (1 + std::abs(lo) + std::abs(hi)); ++k) {
        const double mid = (lo + hi) / 2;
        (sum(mid) > 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

// Gives the unit axes of the view (forward, up, right), or nothing when eye, target and up vector
// do not define one.
std::optional<ViewFrame> view_frame(const core::detail::CameraFields& cam) {
    if (!finite3(cam.eye_) || !finite3(cam.target_) || !finite3(cam.up_)) return std::nullopt;
    Point d = plus(of(cam.target_), scaled(of(cam.eye_), -1));
    const double dn = norm(d);
    const double scale = std::max({1.0, norm(of(cam.eye_)), norm(of(cam.target_))});
    // The limit grows with the distance from the origin: near 1e6 the eye and target must be more
    // than 0.001 apart. Written as a negated test, it also turns down lengths that overflow to
    // infinity, where both sides are equal.
    if (!(dn > 1e-9 * scale)) return std::nullopt;
    d = scaled(d, 1 / dn);
    Point up = of(cam.up_);
    const double un = norm(up);
    if (!(un > 0)) return std::nullopt;
    // Up gets unit length before the test against 1e-9 below, which then measures its angle to the
    // view and not its size.
    up = scaled(up, 1 / un);
    // Takes out the part of up that lies along the view: for d = (1,0,0) and up (0.6,0,0.8) it
    // leaves (0,0,0.8), which becomes (0,0,1).
    up = plus(up, scaled(d, -dot(up, d)));
    const double upn = norm(up);
    if (!(upn > 1e-9)) return std::nullopt;
    up = scaled(up, 1 / upn);
    // The order d, up matters: looking along +y with z up gives +x as right; swapped, the view
    // would be mirrored.
    return ViewFrame{d, up, cross(d, up)};
}

std::string camera_problem(const core::detail::CameraFields& cam) {
    if (!finite3(cam.eye_) || !finite3(cam.target_) || !finite3(cam.up_))
        return "a coordinate of the eye, the target or the up vector is not a finite number";
    if (!std::isfinite(cam.angle_) || !std::isfinite(cam.extents_)) return "the lens or the extents are not finite";
    // view_frame says only that it failed, so its tests are repeated here in the same order and
    // with the same limits to find the reason. A limit changed there must change here too, or the
    // wrong reason is given.
    if (!view_frame(cam)) {
        const Point d = plus(of(cam.target_), scaled(of(cam.eye_), -1));
        const double scale = std::max({1.0, norm(of(cam.eye_)), norm(of(cam.target_))});
        if (!(norm(d) > 1e-9 * scale)) return "the eye lies on the target";
        if (!(norm(of(cam.up_)) > 0)) return "the up vector has no length";
        return "the up vector runs along the view";
    }
    if (cam.type_ == core::CameraTypes::OrthographicCameraType && !(cam.extents_ > 0))
        return "an orthographic camera needs extents above zero";
    // The lens is tested only where it is used; an orthographic camera may carry any finite angle.
    if (cam.type_ != core::CameraTypes::OrthographicCameraType && !(cam.angle_ > 0 && cam.angle_ < 3.14159265358979))
        return "the perspective angle lies outside 0 to 180 degrees";
    return {};
}

// Moves the camera so that the points fill the share `fill` of the view, keeping its direction, up
// vector and lens. Eye, target and extents change on success; on false the camera is untouched.
bool frame_points(core::detail::CameraFields& cam, const std::vector<Point>& points, double aspect, double fill) {
    auto frame = view_frame(cam);
    if (!frame || points.empty() || !(aspect > 0) || !(fill > 0)) return false;
    const auto& [d, u, r] = *frame;
    // The points' coordinates along right, up and forward; eye and target are worked out in these
    // axes and turned back into world points at the end.
    std::vector<double> a, b, c;
    for (const auto& p : points) {
        a.push_back(dot(p, r));
        b.push_back(dot(p, u));
        c.push_back(dot(p, d));
    }
    auto [amin, amax] = std::minmax_element(a.begin(), a.end());
    auto [bmin, bmax] = std::minmax_element(b.begin(), b.end());
    auto [cmin, cmax] = std::minmax_element(c.begin(), c.end());
    const double cmid = (*cmin + *cmax) / 2;
    Point eye, target;
    if (cam.type_ == core::CameraTypes::OrthographicCameraType) {
        const double half_w = (*amax - *amin) / 2, half_h = (*bmax - *bmin) / 2;
        // half_h * aspect is the half width needed to fit the height. Points 4 wide and 3 high at
        // 16:9 give max(2, 2.667) = 2.667 before `fill`. The floor of 0.1 keeps the extents above
        // zero for a single point.
        const double extents = std::max(std::max(half_w, half_h * aspect) / fill, 0.1);
        const double ac = (*amin + *amax) / 2, bc = (*bmin + *bmax) / 2;
        target = plus(plus(scaled(r, ac), scaled(u, bc)), scaled(d, cmid));
        // Half the depth plus twice the extents puts the eye in front of the nearest point; in a
        // parallel view the distance does not change the size.
        eye = plus(target, scaled(d, -((*cmax - *cmin) / 2 + 2 * extents)));
        cam.extents_ = extents;
    } else {
        const double th0 = std::tan(cam.angle_ / 2);
        // `fill` narrows the cone the points must fit in, which leaves the margin; tv is the same
        // cone for the height of the view.
        const double th = th0 * fill, tv = th / aspect;
        // The four side planes of the view touch the points: x - th z is the
        // largest a - th c, x + th z the smallest a + th c (and so for y).
        double p = -INFINITY, q = INFINITY, pv = -INFINITY, qv = INFINITY;
        for (std::size_t i = 0; i < a.size(); ++i) {
            p = std::max(p, a[i] - th * c[i]);
            q = std::min(q, a[i] + th * c[i]);
            pv = std::max(pv, b[i] - tv * c[i]);
            qv = std::min(qv, b[i] + tv * c[i]);
        }
        // Where the two side planes cross, from p = x - th z and q = x + th z. Points at -1 and 1
        // with depth 0 and th = 0.5 give p = 1, q = -1 and z = -2: from 2 back, the half width is
        // 1.
        const double zh = (q - p) / (2 * th), zv = (qv - pv) / (2 * tv);
        // The axis that needs the eye further back limits; at that distance
        // both axes are centred (the limiting one lands on its tangent planes).
        const double z = std::min({zh, zv, *cmin - 0.1});
        // z is at least 0.1 in front of the nearest point, so each depth is above zero, as balance
        // needs for its division.
        std::vector<double> depth;
        for (double ci : c) depth.push_back(ci - z);
        const double x = balance(a, depth), y = balance(b, depth);
        eye = plus(plus(scaled(r, x), scaled(u, y)), scaled(d, z));
        // The target lies straight ahead at the middle depth of the points, so the view direction
        // is unchanged.
        target = plus(eye, scaled(d, cmid - z));
        // Uses the true lens th0, not the narrowed th, and so agrees with what settle_extents
        // works out from eye and target.
        cam.extents_ = th0 * (cmid - z);
    }
    for (int i = 0; i < 3; ++i) {
        cam.eye_[i] = eye[static_cast<std::size_t>(i)];
        cam.target_[i] = target[static_cast<std::size_t>(i)];
    }
    return true;
}

}  // namespace host::fusion::detail

namespace host::fusion {

Ptr<core::NamedViews> Design::namedViews() const {
    if (core::detail::nulled(enter("Design::namedViews"))) return nullptr;
    // Hands out the collection held in the design's state, not a copy of its views.
    return s_->named_views;
}

}  // namespace host::fusion
