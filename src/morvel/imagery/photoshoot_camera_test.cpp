// CTest label: photoshoot
// The viewport's camera on planned shots with the host's camera behaviours
// on (fit framing, lens dolly, refusal after an orthographic view, eye
// drift), the readback, the exterior views and the user's view kept and put
// back with its lens.
#include "morvel/imagery/photoshoot_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/fusion/test_support_view.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/camera/camera_math.h"
#include "morvel/pure/camera/camera_shots.h"
#include "morvel/imagery/photoshoot_scene.h"
#include "morvel/imagery/test_support_photoshoot.h"
#include "util/text.h"

namespace {

namespace ps = morvel::photoshoot;
namespace cam = morvel::camera;
namespace core = host::core;
using cam::Shot;
using cam::Vec3;
using host::Ptr;

constexpr double PI = 3.14159265358979323846;

// Converts without the code's own helper, so an error in that helper shows up instead of
// cancelling out.
double deg(double r) { return r * 180.0 / PI; }

// Leaves fit and ortho at their defaults, so the shot goes through the lock pass; an angle of 0
// would leave the lens untouched.
Shot locked(Vec3 eye, Vec3 target, double fov) {
    Shot s;
    s.name = "01_Test";
    s.eye = eye;
    s.target = target;
    s.fov = fov;
    return s;
}

// Runs each test on the simulated host that ViewTest sets up, with `design` and `vp` as its model
// and viewport. The kept view outlives a test, so it is cleared before and after each one; a
// leftover would block the next test's snapshot.
class Placement : public host::testing_view::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Tests count warnings by their text, so entries from earlier tests must go.
        morvel::log::clear_recent_entries();
        morvel::state::_photoshoot_home_cam = nullptr;
    }
    void TearDown() override {
        morvel::state::_photoshoot_home_cam = nullptr;
        host::test::reset();
    }
    // Commits of the shot's placement: each pass sets the fit switch once.
    std::size_t passes_of(const Shot& s) {
        // The counter runs on across calls, hence the difference. _apply_shot uses the switch as a
        // setter alone: 1 call for a fit shot, 2 or 3 for a locked one.
        const std::size_t before = host::test::call_count("Camera::isFitView");
        ps::_apply_shot(vp, s);
        return host::test::call_count("Camera::isFitView") - before;
    }
    // The target is fixed at the origin; the extents matter to orthographic views, where they are
    // the zoom.
    void set_view(core::CameraTypes type, Vec3 eye, double fov_deg, double extents = 100.0) {
        ps::test::set_view(vp, type, eye, {0, 0, 0}, fov_deg, extents);
    }
};

// Places planned and exterior shots one after another on the same viewport, so each starts from
// the camera its predecessor left. A locked perspective shot that follows an orthographic one
// would be refused without the fit pass.
TEST_F(Placement, EveryPlannedAndExteriorShotLandsWithTheQuirksOn) {
    ps::test::build_scene(design, cam::test::l_shape());
    const ps::Scene scene = ps::_gather_boxes(design);
    const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
    std::vector<Shot> shots = cam::shot_plan(layout, {});
    // Numbering goes on after the plan: with 8 planned shots the first exterior view would be
    // number 9.
    const auto ext = ps::_exterior_shots(design->rootComponent()->boundingBox(), static_cast<int>(shots.size()) + 1);
    shots.insert(shots.end(), ext.begin(), ext.end());
    // Ten of these are exterior views, so the plan itself must supply at least six.
    ASSERT_GT(shots.size(), 15u);
    bool had_ortho = false, had_locked = false;
    for (const auto& s : shots) {
        SCOPED_TRACE(s.name);
        const std::size_t passes = passes_of(s);
        const auto c = vp->camera();
        if (s.fit) {
            // Framed by the host along the shot's own direction, in one commit.
            EXPECT_EQ(passes, 1u);
            // The host moves the eye when it frames, so directions are compared instead of
            // positions: two unit vectors with a dot product close to 1 point the same way.
            const auto d = host::testing_view::unit(host::testing_view::sub(s.target, s.eye));
            const auto e = host::testing_view::unit(
                host::testing_view::sub(host::testing_view::v3(c->target()), host::testing_view::v3(c->eye())));
            EXPECT_GT(host::testing_view::dot(d, e), 1 - 1e-9);
            had_ortho = had_ortho || s.ortho;
        } else {
            // One fit commit, one lock commit and at most one correction.
            EXPECT_LE(passes, 3u);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(host::testing_view::v3(c->eye())[k], s.eye[k], 1.0);
            if (s.fov) {
                EXPECT_NEAR(deg(c->perspectiveAngle()), *s.fov, 1e-9);
            }
            had_locked = true;
        }
        EXPECT_EQ(c->cameraType() == core::CameraTypes::OrthographicCameraType, s.ortho);
    }
    // Without this check a branch above could go unvisited and the test would still pass.
    EXPECT_TRUE(had_ortho && had_locked) << "the plan mixes orthographic overviews and locked frames";
}

TEST_F(Placement, TheLensGoesOnBeforeTheEyeSoADollyCannotMoveIt) {
    ps::test::build_scene(design, cam::test::straight());
    // Starting at 80 degrees makes the change to 55 a real dolly; with equal angles the order of
    // the setters would not show in the eye.
    set_view(core::CameraTypes::PerspectiveCameraType, {400, -400, 300}, 80.0);
    // The log has to be on before the placement whose calls are examined.
    host::test::log_calls(true);
    const Shot s = locked({150, 250, 155}, {150, 60, 120}, 55.0);
    const ps::Readback r = ps::_apply_shot(vp, s);
    EXPECT_EQ(r.eye, s.eye);
    EXPECT_EQ(r.fov_deg, 55.0);
    EXPECT_EQ(r.camera_type, "perspective");
    // In the lock pass (after the last fit switch) the angle is set, then the eye.
    const auto& calls = host::test::call_log();
    // Each hit overwrites the one before, so `lock` ends on the final switch.
    std::size_t lock = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "Camera::isFitView") lock = i;
    auto first_after = [&](const char* member) {
        for (std::size_t i = lock; i < calls.size(); ++i)
            if (calls[i] == member) return i;
        // A member that is not found yields the log's size, so a lens that was not set fails the
        // comparison below.
        return calls.size();
    };
    ASSERT_GT(lock, 0u);
    EXPECT_LT(first_after("Camera::perspectiveAngle"), first_after("Camera::eye"));
}

TEST_F(Placement, ADriftAboveOneCentimetreIsCorrectedOnceAndNoMore) {
    // The first row stops because the limit itself is accepted. The second turns on the readback's
    // rounding: 99.9999 plus 1.0 is 100.9999, read as 101.0, which is 1.0001 from the asked eye
    // and earns a third commit; that one lands at 100.2499, read as 100.25. In the third row a
    // fourth offset stands ready, but the expected pass count rules out a fourth commit.
    struct Case {
        const char* what;
        double asked_x;
        std::vector<double> drift;  // x offset of commits 1 (the fit), 2, 3
        std::size_t passes;
        double final_x;
    } cases[] = {
        {"a drift of exactly 1.0 settles", 100.0, {0, 1.0, 0.25}, 2, 101.0},
        {"1.0001 corrects once", 99.9999, {0, 1.0, 0.25}, 3, 100.25},
        {"a drift that stays gets no third try", 100.0, {0, 5.0, 5.0, 5.0}, 3, 105.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json drift = nlohmann::json::array();
        for (double dx : c.drift) drift.push_back({dx, 0, 0});
        // Each case brings its own offsets, so the first entry falls on its fit commit again.
        reset({{"camera_drift", drift}});
        const Shot s = locked({c.asked_x, 200, 150}, {0, 0, 100}, 60.0);
        EXPECT_EQ(passes_of(s), c.passes);
        EXPECT_EQ(ps::_readback(vp->camera()).eye[0], c.final_x);
    }
}

TEST_F(Placement, TheReadbackIsPlainNumbersRoundedAsTheLogWantsThem) {
    Shot s = locked({100, 200, 150}, {0, 0, 0}, 0);
    ps::Readback r;
    r.eye = {101, 201, 151};
    EXPECT_EQ(ps::_eye_drift(s, r), 1.0) << "the largest axis, not the straight line";

    // The y value lies less than half a thousandth beyond -100, so it must round back to -100.0.
    set_view(core::CameraTypes::PerspectiveCameraType, {100.12345, -100.00049, 80.5}, 65.0);
    r = ps::_readback(vp->camera());
    EXPECT_EQ(r.eye, (Vec3{100.123, -100.0, 80.5}));
    EXPECT_EQ(r.up, (Vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(r.fov_deg, 65.0);
    EXPECT_EQ(r.focal_35mm, 28.3);

    // 0.1 degrees sits on the limit, which the readback counts as too small for a focal length.
    set_view(core::CameraTypes::OrthographicCameraType, {0, -500, 0}, 0.1, 250.0);
    r = ps::_readback(vp->camera());
    EXPECT_EQ(r.camera_type, "orthographic");
    EXPECT_EQ(r.fov_deg, 0.1);
    EXPECT_EQ(r.focal_35mm, 0.0) << "an angle of 0.1 degree or less has no focal length";
    EXPECT_EQ(r.view_extents, 250.0);

    // With the angle unreadable the readback still returns, and both lens fields fall to 0.0.
    host::test::add_fault({.member = "Camera::perspectiveAngle"});
    r = ps::_readback(vp->camera());
    EXPECT_EQ(r.fov_deg, 0.0);
    EXPECT_EQ(r.focal_35mm, 0.0);
}

// The box's centre is (150, 30, 45). The front eye has y = 30 - 574.028 = -544.028, ISO_SW has x =
// 150 - 0.7 * 574.028 = -251.820, and the hero view has z = 45 + 0.35 * 574.028 = 245.910.
TEST_F(Placement, ExteriorViewsOfABox) {
    auto bb = core::BoundingBox3D::create(core::Point3D::create(0, 0, 0), core::Point3D::create(300, 60, 90));
    const auto shots = ps::_exterior_shots(bb);
    ASSERT_EQ(shots.size(), 10u);
    const double d = shots[0].distance;
    EXPECT_NEAR(d, 574.028, 5e-4);
    // Expected values are written to 3 decimals, so half a thousandth is the tolerance.
    auto near3 = [](const Vec3& a, const Vec3& b) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a[k] - b[k]) > 5e-4) return false;
        return true;
    };
    EXPECT_EQ(shots[0].name, "01_Ext_Front_Elevation");
    EXPECT_TRUE(near3(shots[0].eye, {150, -544.028, 45}));
    EXPECT_EQ(shots[5].name, "06_Ext_ISO_SW");
    EXPECT_TRUE(near3(shots[5].eye, {-251.820, -371.820, 360.715}));
    EXPECT_EQ(shots[9].name, "10_Ext_Hero_34");
    EXPECT_TRUE(near3(shots[9].eye, {465.715, -343.118, 245.910}));
    EXPECT_EQ(shots[4].up, (Vec3{0, 1, 0}));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(shots[i].target, (Vec3{150, 30, 45}));
        EXPECT_TRUE(shots[i].fit);
        EXPECT_FALSE(shots[i].fov);
        // The four elevations and the plan come first, the five perspective views after them.
        EXPECT_EQ(shots[i].ortho, i < 5);
        EXPECT_EQ(shots[i].kind, "exterior");
        EXPECT_EQ(shots[i].note, "exterior");
        EXPECT_EQ(shots[i].distance, d);
    }
    // Counting from 95, the sixth view is number 100: two digits are a minimum width.
    EXPECT_EQ(ps::_exterior_shots(bb, 95)[5].name, "100_Ext_ISO_SW");
    EXPECT_EQ(ps::_exterior_shots(bb, 12)[9].name, "21_Ext_Hero_34");
    // A box without size has a zero diagonal, so each eye falls on the centre and ten shots still
    // come out.
    const auto flat = ps::_exterior_shots(core::BoundingBox3D::create(core::Point3D::create(5, 5, 5),
                                                                       core::Point3D::create(5, 5, 5)));
    EXPECT_EQ(flat.size(), 10u);
    EXPECT_EQ(flat[9].eye, (Vec3{5, 5, 5}));
}

TEST_F(Placement, TheUsersViewComesBackWithItsLensAndTheFirstViewWins) {
    ps::test::build_scene(design, cam::test::straight());
    set_view(core::CameraTypes::PerspectiveCameraType, {500, -300, 250}, 40.0);
    ps::_snapshot_camera(vp);
    set_view(core::CameraTypes::PerspectiveCameraType, {10, -10, 10}, 90.0);
    ps::_snapshot_camera(vp);  // a view is kept already: this one is not
    ASSERT_TRUE(morvel::state::_photoshoot_home_cam);
    EXPECT_EQ(morvel::state::_photoshoot_home_cam.get<ps::HomeCamera>()->eye, (Vec3{500, -300, 250}));

    // The preview's last shot was orthographic: the first put is refused, the
    // second frames first and then locks.
    Shot plan;
    plan.eye = {150, 30, 500};
    plan.target = {150, 30, 0};
    plan.up = {0, 1, 0};
    plan.ortho = plan.fit = true;
    ps::_apply_shot(vp, plan);
    EXPECT_TRUE(ps::_restore_camera(vp));
    auto c = vp->camera();
    EXPECT_EQ(host::testing_view::v3(c->eye()), (Vec3{500, -300, 250}));
    EXPECT_EQ(c->cameraType(), core::CameraTypes::PerspectiveCameraType);
    EXPECT_NEAR(deg(c->perspectiveAngle()), 40.0, 1e-9);
    EXPECT_FALSE(morvel::state::_photoshoot_home_cam);
    // The refused first attempt is logged as info under another text; a count above zero would
    // mean the second one had failed too.
    EXPECT_EQ(ps::test::log_count("could not restore the view"), 0u);

    // No view kept: nothing is touched.
    host::test::reset_counters();
    // The successful restore emptied the slot, so this call returns before it reads the viewport.
    EXPECT_FALSE(ps::_restore_camera(vp));
    EXPECT_EQ(host::test::call_count("Viewport::camera"), 0u);

    // An orthographic view comes back with its zoom; its angle is not set.
    set_view(core::CameraTypes::OrthographicCameraType, {0, -800, 100}, 60.0, 321.0);
    // The slot is empty again, so this view is taken. Its zoom of 321 differs from the 100 the
    // next set_view leaves, so it can come back from the kept view alone.
    ps::_snapshot_camera(vp);
    set_view(core::CameraTypes::PerspectiveCameraType, {10, -10, 10}, 90.0);
    // The snapshot itself reads the angle, so the counters are cleared after it.
    host::test::reset_counters();
    EXPECT_TRUE(ps::_restore_camera(vp));
    EXPECT_EQ(vp->camera()->viewExtents(), 321.0);
    EXPECT_EQ(host::test::call_count("Camera::perspectiveAngle"), 0u);
}

TEST_F(Placement, AViewThatCannotBePutBackIsKeptForTheNextTry) {
    set_view(core::CameraTypes::PerspectiveCameraType, {300, -300, 200}, 50.0);
    ps::_snapshot_camera(vp);
    set_view(core::CameraTypes::PerspectiveCameraType, {10, -10, 10}, 90.0);
    // The fault names no `nth`, so it hits the target setter in both attempts.
    const int rule = host::test::add_fault({.member = "Camera::target"});
    EXPECT_FALSE(ps::_restore_camera(vp));
    EXPECT_TRUE(morvel::state::_photoshoot_home_cam);
    // Two attempts failed but one warning is expected, since the first failure is logged as info.
    EXPECT_EQ(ps::test::log_count("could not restore the view"), 1u);
    host::test::remove_fault(rule);

    // A first attempt that fails and a second that works: restored, no warning.
    morvel::log::clear_recent_entries();
    // Only the first call fails, which is the type setter of the first attempt; the framing
    // attempt then goes through. What comes back is still the view kept at the start, as no new
    // snapshot was taken.
    host::test::add_fault({.member = "Camera::cameraType", .nth = 1});
    EXPECT_TRUE(ps::_restore_camera(vp));
    EXPECT_EQ(host::testing_view::v3(vp->camera()->eye()), (Vec3{300, -300, 200}));
    EXPECT_EQ(ps::test::log_count("could not restore the view"), 0u);
}

}  // namespace
