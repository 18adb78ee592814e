// CTest label: host_camera
// The viewport's camera as the photo shoot meets it: copies and whole
// commits, the four camera behaviours each on and off, cameras that cannot
// be shown, the viewport's size and styles, named views, and local render
// jobs on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "host/fusion/dump.h"
#include "host/fusion/render.h"
#include "host/fusion/test_support_view.h"
#include "util/clock.h"

namespace {

using namespace host::testing_view;
using host::ErrorKind;
using host::HostError;
using host::core::Point3D;
using host::core::Vector3D;
using host::core::VisualStyles;
using host::fusion::LocalRenderStates;
using host::testing_model::box_body;

constexpr double DEG = M_PI / 180.0;

struct CameraTest : ViewTest {
    // A copy of the committed camera moved to this view (the lens first, as
    // the shoot sets it).
    Ptr<Camera> cam(V3 eye, V3 target, CameraTypes type, double angle_deg = 60, bool fit = false, V3 up = {0, 0, 1}) {
        auto c = vp->camera();
        c->cameraType(type);
        if (type != CameraTypes::OrthographicCameraType) c->perspectiveAngle(angle_deg * DEG);
        c->eye(Point3D::create(eye[0], eye[1], eye[2]));
        c->target(Point3D::create(target[0], target[1], target[2]));
        c->upVector(Vector3D::create(up[0], up[1], up[2]));
        c->isFitView(fit);
        return c;
    }
};

TEST_F(CameraTest, ReadsAreCopiesAndACommitTakesTheWholeCamera) {
    auto c = vp->camera();
    c->eye(Point3D::create(500, 0, 0));
    EXPECT_EQ(vp->camera()->eye()->x(), 100);  // the home view, untouched by the copy
    auto next = cam({10, -300, 50}, {10, 0, 50}, CameraTypes::PerspectiveCameraType, 55);
    next->isSmoothTransition(false);
    ASSERT_TRUE(vp->camera(next));
    auto back = vp->camera();
    EXPECT_EQ(v3(back->eye()), (V3{10, -300, 50}));
    EXPECT_EQ(v3(back->target()), (V3{10, 0, 50}));
    EXPECT_NEAR(back->perspectiveAngle(), 55 * DEG, 1e-15);
    EXPECT_FALSE(back->isSmoothTransition());
    // A perspective camera's extents follow from its distance and angle.
    EXPECT_NEAR(back->viewExtents(), 300 * std::tan(27.5 * DEG), 1e-9);
    EXPECT_NE(back.get(), vp->camera().get());
}

// A lens change zooms: the eye moves along the view ray by
// tan(old/2)/tan(new/2), on a perspective camera only, and only while the
// behaviour is on.
TEST_F(CameraTest, LensChangeMovesTheEyeAlongTheViewRay) {
    struct Case {
        bool on;
        CameraTypes type;
        double expected_ratio;
    } cases[] = {
        {true, CameraTypes::PerspectiveCameraType, std::tan(40 * DEG) / std::tan(27.5 * DEG)},
        {true, CameraTypes::PerspectiveWithOrthoFacesCameraType, std::tan(40 * DEG) / std::tan(27.5 * DEG)},
        {true, CameraTypes::OrthographicCameraType, 1.0},
        {false, CameraTypes::PerspectiveCameraType, 1.0},
    };
    for (const auto& k : cases) {
        reset({{"camera_lens_dollies", k.on}});
        auto c = vp->camera();
        c->cameraType(k.type);
        c->target(Point3D::create(0, 100, 50));
        c->eye(Point3D::create(0, -200, 50));
        ASSERT_TRUE(c->perspectiveAngle(80 * DEG));
        c->eye(Point3D::create(0, -200, 50));  // 300 cm from the target at 80 degrees
        ASSERT_TRUE(c->perspectiveAngle(55 * DEG));
        EXPECT_NEAR((100 - c->eye()->y()) / 300, k.expected_ratio, 1e-12) << k.on << " " << enum_name(k.type);
        EXPECT_EQ(c->target()->y(), 100);
    }
    EXPECT_NEAR(std::tan(40 * DEG) / std::tan(27.5 * DEG), 1.61, 0.005);  // the figure the shoot guards against
    auto c = vp->camera();
    for (double bad : {0.0, M_PI, -0.1, double(NAN)}) EXPECT_FALSE(c->perspectiveAngle(bad)) << bad;
}

TEST_F(CameraTest, PerspectiveRightAfterAnOrthographicViewNeedsAFitPass) {
    for (bool on : {true, false}) {
        reset({{"camera_refuses_after_ortho", on}});
        ASSERT_TRUE(vp->camera(cam({0, -300, 50}, {0, 0, 50}, CameraTypes::OrthographicCameraType)));
        auto persp = cam({50, -300, 120}, {0, 0, 50}, CameraTypes::PerspectiveCameraType, 65);
        if (!on) {
            EXPECT_TRUE(vp->camera(persp));
            continue;
        }
        try {
            vp->camera(persp);
            ADD_FAILURE() << "committed";
        } catch (const HostError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Refused);
        }
        EXPECT_EQ(vp->camera()->cameraType(), CameraTypes::OrthographicCameraType);  // nothing changed
        // The fit pass gives the perspective camera extents; the lock pass then goes in.
        auto fit = cam({50, -300, 120}, {0, 0, 50}, CameraTypes::PerspectiveCameraType, 65, true);
        ASSERT_TRUE(vp->camera(fit));
        EXPECT_TRUE(vp->camera(persp));
        EXPECT_EQ(v3(vp->camera()->eye()), (V3{50, -300, 120}));
    }
}

// A commit with isFitView frames the whole design along the eye-to-target
// direction: the box's projection is centred within a pixel and fills the
// limiting axis of the 1600 x 900 view within 5 %.
TEST_F(CameraTest, FitFramesTheWholeDesignAlongTheViewDirection) {
    struct Case {
        CameraTypes type;
        V3 eye, target;
        double angle;
        V3 up = {0, 0, 1};
    } cases[] = {
        {CameraTypes::OrthographicCameraType, {150, -500, 45}, {150, 0, 45}, 60},             // front, the width limits
        {CameraTypes::OrthographicCameraType, {150, 30, 900}, {150, 30, 0}, 60, {0, 1, 0}},  // plan
        {CameraTypes::OrthographicCameraType, {500, -400, 300}, {0, 0, 0}, 60},               // three-quarter
        {CameraTypes::PerspectiveCameraType, {-200, -350, 180}, {100, 0, 20}, 55},
        {CameraTypes::PerspectiveCameraType, {150, -10, 45}, {150, 300, 45}, 70},  // from inside, looking north
        {CameraTypes::PerspectiveCameraType, {1000, 30, 45}, {0, 30, 45}, 40},     // the end: the height limits
        {CameraTypes::PerspectiveCameraType, {150, 30, 900}, {150, 30, 0}, 60, {0, 1, 0}},
    };
    box_body(design->rootComponent(), 0, 0, 300, 60, 0, 90);
    const auto box = corners({0, 0, 0}, {300, 60, 90});
    for (const auto& k : cases) {
        vp->camera(cam({0, -300, 50}, {0, 0, 50}, CameraTypes::PerspectiveCameraType, 60, true));
        ASSERT_TRUE(vp->camera(cam(k.eye, k.target, k.type, k.angle, true, k.up)));
        auto back = vp->camera();
        const V3 dir_asked = unit(sub(k.target, k.eye)), dir = unit(sub(v3(back->target()), v3(back->eye())));
        EXPECT_NEAR(dot(dir, dir_asked), 1.0, 1e-12);
        Projector px(back, 1600, 900);
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& p : box) {
            auto [x, y] = px(p);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        EXPECT_NEAR((x0 + x1) / 2, 800, 1.0) << enum_name(k.type);
        EXPECT_NEAR((y0 + y1) / 2, 450, 1.0) << enum_name(k.type);
        const double fill = std::max((x1 - x0) / 1600, (y1 - y0) / 900);
        EXPECT_GT(fill, 0.95);
        EXPECT_LE(fill, 1.0);
        EXPECT_GT(back->viewExtents(), 0);
    }
    // With the behaviour off the camera goes in as given.
    reset({{"camera_fit_frames", false}});
    box_body(design->rootComponent(), 0, 0, 300, 60, 0, 90);
    vp->camera(cam({150, -500, 45}, {150, 0, 45}, CameraTypes::PerspectiveCameraType, 60, true));
    EXPECT_EQ(v3(vp->camera()->eye()), (V3{150, -500, 45}));
    // Viewport::fit frames as well, without a commit: the 300 cm wide box
    // needs the eye nearer than 500 cm at 60 degrees, on the same axis.
    EXPECT_TRUE(vp->fit());
    auto fitted = v3(vp->camera()->eye());
    EXPECT_NEAR(fitted[0], 150, 1e-9);
    EXPECT_NEAR(fitted[2], 45, 1e-9);
    EXPECT_GT(fitted[1], -500);
}

TEST_F(CameraTest, SettledEyeStraysByTheProfilesOffsetsPerCommit) {
    const nlohmann::json drift = {{1.5, 0, 0}, {0, 0, 0}, {0.2, -0.3, 0.4}};
    for (bool on : {true, false}) {
        reset({{"camera_drift", drift}, {"camera_drifts", on}});
        std::vector<V3> got;
        for (int i = 0; i < 4; ++i) {
            vp->camera(cam({10, -300, 50}, {10, 0, 50}, CameraTypes::PerspectiveCameraType));
            got.push_back(v3(vp->camera()->eye()));
        }
        const std::vector<V3> expected = on ? std::vector<V3>{{11.5, -300, 50}, {10, -300, 50}, {10.2, -300.3, 50.4}, {10, -300, 50}}
                                            : std::vector<V3>(4, V3{10, -300, 50});
        for (std::size_t i = 0; i < 4; ++i)
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[i][a], expected[i][a], 1e-12) << on << " commit " << i + 1;
    }
}

TEST_F(CameraTest, CamerasThatCannotBeShownAreRefusedOnCommit) {
    struct Case {
        const char* what;
        V3 eye, target, up;
    } cases[] = {
        {"eye not a number", {NAN, -300, 50}, {0, 0, 50}, {0, 0, 1}},
        {"infinite target", {0, -300, 50}, {0, INFINITY, 50}, {0, 0, 1}},
        {"infinite up", {0, -300, 50}, {0, 0, 50}, {0, 0, -INFINITY}},
        {"eye on the target", {5, 5, 5}, {5, 5, 5}, {0, 0, 1}},
        {"zero up", {0, -300, 50}, {0, 0, 50}, {0, 0, 0}},
        {"up along the view", {0, -300, 50}, {0, 0, 50}, {0, 2, 0}},
    };
    const V3 before = v3(vp->camera()->eye());
    for (const auto& k : cases) {
        auto c = vp->camera();
        c->eye(Point3D::create(k.eye[0], k.eye[1], k.eye[2]));
        c->target(Point3D::create(k.target[0], k.target[1], k.target[2]));
        c->upVector(Vector3D::create(k.up[0], k.up[1], k.up[2]));
        try {
            vp->camera(c);
            ADD_FAILURE() << k.what << " committed";
        } catch (const HostError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument) << k.what;
        }
        EXPECT_EQ(v3(vp->camera()->eye()), before) << k.what;
    }
}

TEST_F(CameraTest, SizeStylesAndAbsentMembersByProfile) {
    EXPECT_EQ(vp->width(), 1600);
    EXPECT_EQ(vp->height(), 900);
    EXPECT_EQ(vp->visualStyle(), VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle);
    auto shaded = VisualStyles::byName("ShadedVisualStyle");
    ASSERT_TRUE(shaded);
    EXPECT_TRUE(vp->visualStyle(*shaded));
    EXPECT_EQ(vp->visualStyle(), VisualStyles::ShadedVisualStyle);
    EXPECT_FALSE(VisualStyles::byName("Shaded"));

    reset({{"viewport_size", "zero"},
           {"missing_visual_styles", {"ShadedWithVisibleEdgesOnlyVisualStyle"}},
           {"no_smooth_transition", true}});
    EXPECT_EQ(vp->width(), 0);
    EXPECT_EQ(vp->height(), 0);
    EXPECT_FALSE(VisualStyles::byName("ShadedWithVisibleEdgesOnlyVisualStyle"));
    auto absent = [](auto fn) {
        try {
            fn();
        } catch (const HostError& e) {
            return e.kind() == ErrorKind::NoSuchMember;
        }
        return false;
    };
    EXPECT_TRUE(absent([&] { vp->visualStyle(VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle); }));
    EXPECT_TRUE(absent([&] { vp->camera()->isSmoothTransition(false); }));
    reset({{"viewport_size", "throw"}});
    EXPECT_THROW(vp->width(), HostError);
    // A fault rule makes the lens read throw, as the readback guards against.
    host::test::add_fault({.member = "Camera::perspectiveAngle"});
    EXPECT_THROW(vp->camera()->perspectiveAngle(), HostError);
}

// Named views keep a copy of the camera; a name is held by one view only, so
// a view is replaced by adding the new one under a temporary name, deleting
// the old and renaming.
TEST_F(CameraTest, NamedViewsAreReplacedWithoutEverLosingOne) {
    auto views = design->namedViews();
    auto first = cam({0, -300, 50}, {0, 0, 50}, CameraTypes::PerspectiveCameraType);
    auto saved = views->add(first, "Morvel 01_P1");
    first->eye(Point3D::create(1, 2, 3));  // changing the caller's camera changes nothing saved
    EXPECT_EQ(v3(saved->camera()->eye()), (V3{0, -300, 50}));
    EXPECT_THROW(views->add(first, "Morvel 01_P1"), HostError);
    EXPECT_EQ(views->itemByName("Morvel 02"), nullptr);

    auto newer = views->add(cam({40, -250, 60}, {0, 0, 50}, CameraTypes::OrthographicCameraType), "Morvel 01_P1 (new)");
    EXPECT_FALSE(newer->name("Morvel 01_P1"));  // still held
    EXPECT_TRUE(views->itemByName("Morvel 01_P1")->deleteMe());
    EXPECT_FALSE(saved->isValid());
    EXPECT_TRUE(newer->name("Morvel 01_P1"));
    ASSERT_EQ(views->count(), 1u);
    auto only = views->itemByName("Morvel 01_P1");
    EXPECT_EQ(only, newer);
    EXPECT_EQ(only->camera()->cameraType(), CameraTypes::OrthographicCameraType);
    EXPECT_EQ(v3(only->camera()->eye()), (V3{40, -250, 60}));
    EXPECT_NE(host::test::dump_design(design).find(
                  "named view 'Morvel 01_P1' OrthographicCameraType eye (40.0, -250.0, 60.0) target (0.0, 0.0, 50.0)"),
              std::string::npos);
}

TEST_F(CameraTest, RenderManagerSceneAndWorkspace) {
    auto rm = design->renderManager();
    ASSERT_TRUE(rm);
    EXPECT_EQ(rm, design->renderManager());
    auto scene = rm->sceneSettings();
    EXPECT_TRUE(scene->backgroundSolidColor(host::core::Color::create(247, 244, 241)));
    EXPECT_EQ(scene->backgroundSolidColor()->green(), 244);
    EXPECT_TRUE(scene->brightness(2000.0));
    EXPECT_FALSE(scene->brightness(-1));
    EXPECT_EQ(scene->brightness(), 2000.0);
    host::test::add_fault({.member = "SceneSettings::cameraExposure"});
    EXPECT_THROW(scene->cameraExposure(11.0), HostError);
    EXPECT_TRUE(scene->isGroundDisplayed(false));  // the others still write
    host::test::clear_faults();

    auto ui = Application::get()->userInterface();
    EXPECT_TRUE(rm->activateRenderWorkspace());
    EXPECT_EQ(ui->activeWorkspace()->id(), "FusionRenderEnvironment");
    auto rendering = rm->rendering();
    EXPECT_EQ(rendering->renderQuality(), 50);
    EXPECT_TRUE(rendering->renderQuality(75));
    EXPECT_FALSE(rendering->renderQuality(0));

    reset({{"render_workspace_activation", "false"}, {"no_local_renderer", true}});
    EXPECT_FALSE(design->renderManager()->activateRenderWorkspace());
    EXPECT_THROW(design->renderManager()->rendering(), HostError);
    reset({{"missing_workspaces", {"FusionRenderEnvironment"}}});
    EXPECT_FALSE(design->renderManager()->activateRenderWorkspace());
    reset({{"no_render_manager", true}});
    try {
        design->renderManager();
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoSuchMember);
    }
}

// Jobs move on as they are polled (or as the injected clock runs) and write
// their image only when they finish.
TEST_F(CameraTest, LocalRenderJobsFinishFailNeverFinishOrAreCancelled) {
    morvel::test::TempDir dir("render");
    auto clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scoped(clock);
    using S = LocalRenderStates;
    struct Case {
        const char* name;
        nlohmann::json local_render;
        int polls;             // polls made, 0.25 s of fake time before each
        std::vector<S> states;  // the state at each poll
        bool file;
    } cases[] = {
        {"by polls", {{"polls", 3}}, 4, {S::QueuedLocalRenderState, S::RenderingLocalRenderState, S::FinishedLocalRenderState, S::FinishedLocalRenderState}, true},
        {"by the clock", {{"seconds", 1.0}}, 5, {S::QueuedLocalRenderState, S::RenderingLocalRenderState, S::RenderingLocalRenderState, S::FinishedLocalRenderState, S::FinishedLocalRenderState}, true},
        {"fails", {{"outcome", "failed"}, {"polls", 2}}, 3, {S::QueuedLocalRenderState, S::FailedLocalRenderState, S::FailedLocalRenderState}, false},
        {"never", {{"outcome", "never"}}, 1200, {}, false},
    };
    for (const auto& k : cases) {
        reset({{"local_render", k.local_render}});
        box_body(design->rootComponent(), 0, 0, 60, 60, 0, 80);
        const auto path = dir / (std::string(k.name) + ".png");
        auto job = design->renderManager()->rendering()->startLocalRender(path.string(), vp->camera());
        std::vector<S> seen;
        for (int i = 0; i < k.polls; ++i) {
            clock->sleep(0.25);
            seen.push_back(job->renderState());
        }
        if (k.states.empty()) {
            EXPECT_EQ(seen.back(), S::RenderingLocalRenderState) << k.name;
        } else {
            EXPECT_EQ(seen, k.states) << k.name;
        }
        EXPECT_EQ(std::filesystem::exists(path), k.file) << k.name;
        EXPECT_EQ(job->cancel(), seen.back() == S::RenderingLocalRenderState) << k.name;
        EXPECT_EQ(std::filesystem::exists(path), k.file) << k.name;
    }
    // A cancelled job fails and never writes, however long it is polled.
    reset();
    auto job = design->renderManager()->rendering()->startLocalRender((dir / "cancelled.png").string(), vp->camera());
    EXPECT_EQ(job->renderState(), S::QueuedLocalRenderState);
    EXPECT_TRUE(job->cancel());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(job->renderState(), S::FailedLocalRenderState);
    EXPECT_FALSE(std::filesystem::exists(dir / "cancelled.png"));
    EXPECT_TRUE(morvel::test::files_in(dir.path()).size() == 2u);  // the two finished ones, no temporary left
    auto bad = vp->camera();
    bad->eye(Point3D::create(0, 0, 0));
    bad->target(Point3D::create(0, 0, 0));
    EXPECT_THROW(design->renderManager()->rendering()->startLocalRender((dir / "x.png").string(), bad), HostError);
}

}  // namespace
