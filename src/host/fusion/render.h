// A design's render manager: the scene settings that the Render workspace's
// canvas shows, the switch to that workspace, and local rendering, whose jobs
// are polled until they finish or fail. A finished job has written the image
// of its camera, at the viewport's size, as the Render workspace shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/geometry.h"
#include "host/core/viewport.h"

namespace host::fusion {

class Design;

enum class LocalRenderStates { QueuedLocalRenderState, RenderingLocalRenderState, FinishedLocalRenderState, FailedLocalRenderState };
std::string_view enum_name(LocalRenderStates s);

namespace detail {
// The look of the Render workspace. `background_` is the solid background
// colour (255, 255, 255 until one is written); brightness and exposure light
// the scene (1000 and 9.0 give the Design canvas's light).
struct SceneSettingsFields {
    bool ground_ = true;
    bool reflections_ = false;
    double roughness_ = 0.5;
    double brightness_ = 1000.0;
    double exposure_ = 9.0;
    int background_[3] = {255, 255, 255};
};
}  // namespace detail

class SceneSettings : public core::Base, private detail::SceneSettingsFields {
public:
    MORVEL_HOST_CLASS("fusion", SceneSettings)
    bool isGroundDisplayed() const;
    bool isGroundDisplayed(bool on);
    bool isGroundReflections() const;
    bool isGroundReflections(bool on);
    double groundRoughness() const;
    // 0 to 1; refused (false) otherwise.
    bool groundRoughness(double r);
    double brightness() const;
    // Above zero and finite; refused (false) otherwise.
    bool brightness(double b);
    double cameraExposure() const;
    // Finite; refused (false) otherwise.
    bool cameraExposure(double e);
    Ptr<core::Color> backgroundSolidColor() const;
    bool backgroundSolidColor(const Ptr<core::Color>& c);

private:
    MORVEL_HOST_STATE(detail::SceneSettingsFields)
};

class LocalRenderJob;

namespace detail {
struct RenderingFields {
    int quality_ = 50;
    std::weak_ptr<Design> design_;
};
}  // namespace detail

class Rendering : public core::Base, private detail::RenderingFields {
public:
    MORVEL_HOST_CLASS("fusion", Rendering)
    int renderQuality() const;
    // 1 to 100; refused (false) otherwise.
    bool renderQuality(int q);
    // A job that renders `camera` (a copy taken now) into `path` once it
    // finishes. Throws InvalidArgument for an empty path or no camera.
    Ptr<LocalRenderJob> startLocalRender(std::string_view path, const Ptr<core::Camera>& camera);

private:
    MORVEL_HOST_STATE(detail::RenderingFields)
};

namespace detail {
struct LocalRenderJobFields {
    std::string path_;
    core::detail::CameraFields camera_;
    std::weak_ptr<Design> design_;
    int quality_ = 50;
    double started_ = 0;    // util::clock().monotonic() at the start
    int polls_ = 0;         // renderState() reads so far
    LocalRenderStates state_ = LocalRenderStates::QueuedLocalRenderState;
    bool cancelled_ = false;
};
}  // namespace detail

// Moves on when it is polled (renderState()): queued at the first poll, then
// rendering, until the profile's `local_render` says it is done (by the
// number of polls or the seconds on the injected clock), or never. At the
// poll that finishes it the image is written; a job whose image cannot be
// made fails, with the reason in the interaction log.
class LocalRenderJob : public core::Base, private detail::LocalRenderJobFields {
public:
    MORVEL_HOST_CLASS("fusion", LocalRenderJob)
    LocalRenderStates renderState();
    // Ends a job that has not finished: it fails and writes nothing. False
    // for a job that finished or failed already.
    bool cancel();
    std::string test_name() const override { return path_; }

private:
    friend class Rendering;
    MORVEL_HOST_STATE(detail::LocalRenderJobFields)
};

namespace detail {
struct RenderManagerFields {
    Ptr<SceneSettings> scene_ = std::make_shared<SceneSettings>();
    Ptr<Rendering> rendering_ = std::make_shared<Rendering>();
    std::weak_ptr<Design> design_;
};
}  // namespace detail

class RenderManager : public core::Base, private detail::RenderManagerFields {
public:
    MORVEL_HOST_CLASS("fusion", RenderManager)
    Ptr<SceneSettings> sceneSettings() const;
    // Makes the Render workspace ("FusionRenderEnvironment") the active one.
    // False when the host has no such workspace; the profile's
    // `render_workspace_activation` gives "false" or "throw".
    bool activateRenderWorkspace();
    // The local renderer; absent (NoSuchMember) under `no_local_renderer`.
    Ptr<Rendering> rendering() const;

    // Host-internal.
    static Ptr<RenderManager> make(const Ptr<Design>& design);
    const SceneSettings& scene_raw() const { return *scene_; }
    void invalidate_tree();

private:
    MORVEL_HOST_STATE(detail::RenderManagerFields)
};

}  // namespace host::fusion
