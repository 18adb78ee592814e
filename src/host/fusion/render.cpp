/*
 * Holds a design's render settings and plays out local render jobs that advance only when they are
 * polled. A design makes its manager at the first request and keeps it; the manager hands out the
 * scene settings and the renderer, and the renderer starts jobs. A job copies the camera and the
 * quality at its start, but looks up the design, the scene settings and the viewport's size at the
 * poll that finds it due, and that same call writes the image. The test profile is read afresh as
 * each decision is made, so a change to it between two polls counts.
 */
#include "host/fusion/render.h"

#include <cmath>

#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/capture.h"
#include "host/fusion/internal.h"
#include "host/core/controls.h"
#include "util/clock.h"
#include "util/pyvalue.h"

namespace host::fusion {

using core::detail::fail;
using core::detail::nulled;
using core::detail::refused;

namespace {

}  // namespace

std::string_view enum_name(LocalRenderStates s) {
    switch (s) {
        case LocalRenderStates::QueuedLocalRenderState: return "QueuedLocalRenderState";
        case LocalRenderStates::RenderingLocalRenderState: return "RenderingLocalRenderState";
        case LocalRenderStates::FinishedLocalRenderState: return "FinishedLocalRenderState";
        case LocalRenderStates::FailedLocalRenderState: return "FailedLocalRenderState";
    }
    // Reached just for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

// ---- scene settings ----------------------------------------------------------------------------------

bool SceneSettings::isGroundDisplayed() const {
    enter("SceneSettings::isGroundDisplayed");
    return ground_;
}
bool SceneSettings::isGroundDisplayed(bool on) {
    if (refused(enter("SceneSettings::isGroundDisplayed"))) return false;
    ground_ = on;
    return true;
}
bool SceneSettings::isGroundReflections() const {
    enter("SceneSettings::isGroundReflections");
    return reflections_;
}
bool SceneSettings::isGroundReflections(bool on) {
    if (refused(enter("SceneSettings::isGroundReflections"))) return false;
    reflections_ = on;
    return true;
}
double SceneSettings::groundRoughness() const {
    enter("SceneSettings::groundRoughness");
    return roughness_;
}
bool SceneSettings::groundRoughness(double r) {
    if (refused(enter("SceneSettings::groundRoughness"))) return false;
    // The negated range also refuses NaN, for which both comparisons are false; 0 and 1 themselves
    // pass.
    if (!(r >= 0 && r <= 1)) return false;
    roughness_ = r;
    return true;
}
double SceneSettings::brightness() const {
    enter("SceneSettings::brightness");
    return brightness_;
}
bool SceneSettings::brightness(double b) {
    if (refused(enter("SceneSettings::brightness"))) return false;
    // isfinite() is needed beside the sign test: NaN and positive infinity would both get past `b
    // <= 0`.
    if (!std::isfinite(b) || b <= 0) return false;
    brightness_ = b;
    return true;
}
double SceneSettings::cameraExposure() const {
    enter("SceneSettings::cameraExposure");
    return exposure_;
}
bool SceneSettings::cameraExposure(double e) {
    if (refused(enter("SceneSettings::cameraExposure"))) return false;
    // Unlike the brightness, zero and negative values are accepted here.
    if (!std::isfinite(e)) return false;
    exposure_ = e;
    return true;
}
Ptr<core::Color> SceneSettings::backgroundSolidColor() const {
    if (nulled(enter("SceneSettings::backgroundSolidColor"))) return nullptr;
    // Only three components are stored, so the fourth is fixed at 255: a colour written with
    // another value there reads back with 255. Changing the returned object does not change the
    // setting.
    return core::Color::create(background_[0], background_[1], background_[2], 255);
}
bool SceneSettings::backgroundSolidColor(const Ptr<core::Color>& c) {
    if (refused(enter("SceneSettings::backgroundSolidColor"))) return false;
    if (!c) fail(ErrorKind::InvalidArgument, "SceneSettings::backgroundSolidColor: no colour");
    background_[0] = c->red();
    background_[1] = c->green();
    background_[2] = c->blue();
    return true;
}

// ---- local rendering ---------------------------------------------------------------------------------

int Rendering::renderQuality() const {
    enter("Rendering::renderQuality");
    return quality_;
}
bool Rendering::renderQuality(int q) {
    if (refused(enter("Rendering::renderQuality"))) return false;
    // Out of range leaves the old quality in place: after 80, writing 0 or 101 returns false and
    // 80 still reads back.
    if (q < 1 || q > 100) return false;
    quality_ = q;
    return true;
}

Ptr<LocalRenderJob> Rendering::startLocalRender(std::string_view path, const Ptr<core::Camera>& camera) {
    if (nulled(core::detail::enter_as(*this, "Rendering::startLocalRender", path))) return nullptr;
    if (path.empty()) fail(ErrorKind::InvalidArgument, "Rendering::startLocalRender: no file name");
    if (!camera) fail(ErrorKind::InvalidArgument, "Rendering::startLocalRender: no camera");
    const auto& cam = internals(camera);
    // The camera is checked before a job exists, so an unusable one is an error of this call and
    // not a job that fails at a later poll.
    if (auto why = detail::camera_problem(cam); !why.empty())
        fail(ErrorKind::InvalidArgument, "Rendering::startLocalRender: " + why);
    auto job = std::make_shared<LocalRenderJob>();
    auto& j = internals(job);
    j.path_ = std::string(path);
    j.camera_ = cam;
    // A weak link, so that a job someone still holds does not keep a closed design alive;
    // renderState() has to lock it and check it.
    j.design_ = design_;
    // Copied, so a later renderQuality() leaves this job as it is. The scene settings are not
    // copied: changes made to them before the finishing poll show in the image.
    j.quality_ = quality_;
    j.started_ = util::clock().monotonic();
    test::detail::record("local render " + util::repr(j.path_) + " started");
    return job;
}

namespace {

// With the defaults the first poll gives queued, the second rendering, and the third writes the
// image and gives finished.
struct Outcome {
    std::string end = "finished";  // "finished", "failed" or "never"
    int polls = 3;                  // the poll that ends it
    std::optional<double> seconds;  // or the seconds since the start, on the injected clock
};

// The profile's `local_render`: {"outcome": ..., "polls": k, "seconds": s}.
Outcome outcome() {
    Outcome o;
    const auto& p = test::profile();
    auto it = p.find("local_render");
    // A missing entry, or one that is not an object, gives the defaults; below, a member of the
    // wrong type likewise leaves its own default. An outcome text other than "never" and "failed"
    // acts as "finished".
    if (it == p.end() || !it->is_object()) return o;
    if (auto e = it->find("outcome"); e != it->end() && e->is_string()) o.end = e->get<std::string>();
    if (auto k = it->find("polls"); k != it->end() && k->is_number_integer()) o.polls = k->get<int>();
    if (auto s = it->find("seconds"); s != it->end() && s->is_number()) o.seconds = s->get<double>();
    return o;
}

// The viewport's size (as its profile reports it), 1600 x 900 without one.
std::pair<int, int> viewport_size() {
    test::InternalCalls quiet;
    auto app = core::Application::existing();
    if (auto vp = app ? app->activeViewport() : nullptr) return {vp->width(), vp->height()};
    return {1600, 900};
}

}  // namespace

LocalRenderStates LocalRenderJob::renderState() {
    enter("LocalRenderJob::renderState");
    // An ended job stays as it ended: further polls are not counted and do not write the image
    // again. This is also what makes cancel() hold.
    if (state_ == LocalRenderStates::FinishedLocalRenderState || state_ == LocalRenderStates::FailedLocalRenderState)
        return state_;
    ++polls_;
    const Outcome o = outcome();
    // When seconds are given, the number of polls no longer matters: with 2 seconds and a start at
    // 10.0, a poll at 11.5 is too early and one at 12.0 is due. Without them, a count of 1 or less
    // is due at the first poll, so such a job is not seen as queued.
    const bool due = o.end != "never" &&
                     (o.seconds ? util::clock().monotonic() - started_ >= *o.seconds : polls_ >= o.polls);
    if (!due) {
        state_ = polls_ == 1 ? LocalRenderStates::QueuedLocalRenderState : LocalRenderStates::RenderingLocalRenderState;
        return state_;
    }
    // Ends the job one way or the other: an empty reason means success, the same convention by
    // which save_capture() reports its result below.
    auto finish = [&](const std::string& why) {
        state_ = why.empty() ? LocalRenderStates::FinishedLocalRenderState : LocalRenderStates::FailedLocalRenderState;
        test::detail::record("local render " + util::repr(path_) + (why.empty() ? " -> finished" : " -> failed: " + why));
        return state_;
    };
    if (o.end == "failed") return finish("the renderer failed (profile)");
    // The design may have gone, or been closed while others still hold it, since the job started.
    // The locked pointer then keeps it alive through the capture.
    auto design = design_.lock();
    if (!design || !design->isValid()) return finish("the design is closed");
    std::pair<int, int> size;
    // An exception here must become a failed state: if it left this method, the job would stay
    // unfinished and the next poll would run into the same step again.
    try {
        size = viewport_size();
    } catch (const std::exception& e) {
        return finish(e.what());
    }
    detail::Look look;
    look.style = core::VisualStyles::ShadedVisualStyle;
    look.render_canvas = true;
    // The quality's one effect on the image: 50 and above smooths the edges, 49 does not.
    look.smooth_edges = quality_ >= 50;
    if (auto rm = internals(design).s_->render_manager) look.scene = internals(rm->scene_raw());
    return finish(detail::save_capture(*design, camera_, size.first, size.second, look, path_));
}

bool LocalRenderJob::cancel() {
    if (refused(enter("LocalRenderJob::cancel"))) return false;
    if (state_ == LocalRenderStates::FinishedLocalRenderState || state_ == LocalRenderStates::FailedLocalRenderState)
        return false;
    // Cancelling has no state of its own; it shares the failed one, which renderState() returns
    // before it reaches the capture.
    state_ = LocalRenderStates::FailedLocalRenderState;
    cancelled_ = true;
    test::detail::record("local render " + util::repr(path_) + " cancelled");
    return true;
}

// ---- the render manager -----------------------------------------------------------------------------

Ptr<RenderManager> RenderManager::make(const Ptr<Design>& design) {
    auto rm = std::make_shared<RenderManager>();
    internals(rm).design_ = design;
    // The renderer needs the design too, to pass it on to its jobs. Both links are weak because
    // the design owns the manager, and strong ones would form a cycle that is never freed.
    internals(internals(rm).rendering_).design_ = design;
    return rm;
}

Ptr<SceneSettings> RenderManager::sceneSettings() const {
    if (nulled(enter("RenderManager::sceneSettings"))) return nullptr;
    return scene_;
}

bool RenderManager::activateRenderWorkspace() {
    if (refused(enter("RenderManager::activateRenderWorkspace"))) return false;
    const auto& p = test::profile();
    // The profile decides before the user interface is looked at; a text other than these two
    // falls through to the real switch.
    if (auto it = p.find("render_workspace_activation"); it != p.end() && it->is_string()) {
        if (*it == "false") return false;
        if (*it == "throw") fail(ErrorKind::Failed, "RenderManager::activateRenderWorkspace: the Render workspace cannot be opened");
    }
    auto app = core::Application::existing();
    auto ui = app ? app->ui_raw() : nullptr;
    if (!ui) return false;
    for (const auto& ws : ui->workspaces_raw()->items())
        if (ws->test_name() == "FusionRenderEnvironment") {
            ui->set_active_workspace(ws);
            app->set_cam_active(false);
            return true;
        }
    return false;
}

Ptr<Rendering> RenderManager::rendering() const {
    if (nulled(enter("RenderManager::rendering"))) return nullptr;
    test::detail::absent_when("no_local_renderer", "RenderManager::rendering");
    return rendering_;
}

// Callers may hold the settings or the renderer by pointers of their own, so both are invalidated
// along with the manager. Jobs already started are not reached from here; they find out about a
// closed design when they come due.
void RenderManager::invalidate_tree() {
    scene_->invalidate();
    rendering_->invalidate();
    invalidate();
}

Ptr<RenderManager> Design::renderManager() const {
    if (nulled(enter("Design::renderManager"))) return nullptr;
    test::detail::absent_when("no_render_manager", "Design::renderManager");
    // Made once and kept in the design's shared state, so that repeated calls return the same
    // manager and settings written through one are seen through the next.
    if (!s_->render_manager) s_->render_manager = RenderManager::make(s_->self.lock());
    return s_->render_manager;
}

}  // namespace host::fusion
