// CTest label: photoshoot
// The capture steps around the images: markers drawn, hidden and shown
// again; the scene presets and the visual style; named views; the local ray
// trace and its budget; the camera log as Python's json and csv read it.
#include "morvel/imagery/photoshoot_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/render.h"
#include "host/fusion/sketch.h"
#include "host/fusion/test_support_view.h"
#include "morvel/core/log.h"
#include "morvel/imagery/photoshoot_log.h"
#include "morvel/imagery/test_support_photoshoot.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/text.h"

namespace {

namespace ps = morvel::photoshoot;
namespace cam = morvel::camera;
namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;
using cam::Vec3;
using host::Ptr;

// Runs the capture steps against the simulated host that ViewTest sets up, with design and vp as
// its document and viewport. The log is emptied before each test, since several tests count
// warnings by their text, and the host is reset after it.
class Capture : public host::testing_view::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        morvel::log::clear_recent_entries();
    }
    void TearDown() override { host::test::reset(); }
    Ptr<fusion::ConstructionPoint> point(const Ptr<fusion::Component>& c, const std::string& name, Vec3 at) {
        return ps::test::construction_point(c, name, at);
    }
    std::vector<std::string> names_of(const Ptr<fusion::Component>& c) {
        std::vector<std::string> out;
        for (const auto& p : *c->constructionPoints()) out.push_back(p->name());
        return out;
    }
    // Collects what the steps report. It is new for each test, but calls inside one test add to
    // it, so a test clears it before comparing the next call's notes.
    util::Report notes;
};

// ============================================================ markers

TEST_F(Capture, MarkersMatchWithinHalfACentimetrePerAxis) {
    const Vec3 t{100, 200, 150};
    // The first offset lies about 0.87 from the target in a straight line and still has to match,
    // which tells a cube from a sphere. The 0.5 cases sit exactly on the edge: 100.5 - 100 is 0.5
    // in binary floating point without rounding.
    struct Case {
        Vec3 offset;
        bool hidden;
    } cases[] = {
        {{0.5, 0.5, 0.5}, true},  {{-0.5, 0, 0}, true}, {{0, 0.5, -0.5}, true},
        {{0.51, 0, 0}, false},    {{0, -0.51, 0}, false}, {{0, 0, 0.51}, false},
    };
    std::vector<Ptr<fusion::ConstructionPoint>> pts;
    int k = 0;
    for (const auto& c : cases)
        pts.push_back(point(design->rootComponent(), "Mark " + std::to_string(++k),
                            {t[0] + c.offset[0], t[1] + c.offset[1], t[2] + c.offset[2]}));
    // The names lack the suggestion prefix, so position alone decides here, and the target is
    // passed as an aim, which leaves the camera list empty.
    const auto restore = ps::_hide_camera_markers(design, {}, {t}, notes);
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(!pts[i]->isLightBulbOn(), cases[i].hidden) << i;
    EXPECT_EQ(restore.size(), 3u);
    ps::_restore_camera_markers(restore);
    for (const auto& p : pts) EXPECT_TRUE(p->isLightBulbOn());
}

TEST_F(Capture, HidingCountsMarkersAndSketchesAndShowsThemAgainInOrder) {
    const auto root = design->rootComponent();
    const Vec3 cam_at{120, 80, 0};
    auto sk = root->sketches()->add(root->xYConstructionPlane());
    // A first point far from the camera makes the search go past it to the second.
    sk->sketchPoints()->add(core::Point3D::create(300, 300, 0));
    sk->sketchPoints()->add(core::Point3D::create(cam_at[0], cam_at[1], cam_at[2]));
    // This sketch holds a matching point too but is off already, so it must not get an entry; with
    // one, the restore would show it.
    auto hidden_sketch = root->sketches()->add(root->xYConstructionPlane());
    hidden_sketch->sketchPoints()->add(core::Point3D::create(cam_at[0], cam_at[1], cam_at[2]));
    hidden_sketch->isVisible(false);
    auto s1 = point(root, "Morvel Cam 1", {0, 0, 0});
    auto s2 = point(root, "Morvel Cam 2", {50, 0, 0});
    auto off = point(root, "Morvel Cam 3", {90, 0, 0});
    off->isLightBulbOn(false);

    auto restore = ps::_hide_camera_markers(design, {cam_at}, {}, notes);
    // The sketch and the points 1 and 2 make three. Both points stand far from cam_at, so they
    // went by name alone.
    ASSERT_EQ(restore.size(), 3u);
    EXPECT_FALSE(sk->isVisible());
    EXPECT_FALSE(s1->isLightBulbOn() || s2->isLightBulbOn());
    EXPECT_FALSE(hidden_sketch->isVisible());
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"3 camera-point marker(s) hidden during capture (1 sketch(es)) \u2014 restored after"}));
    ps::_restore_camera_markers(restore);
    EXPECT_TRUE(sk->isVisible() && s1->isLightBulbOn() && s2->isLightBulbOn());
    EXPECT_FALSE(off->isLightBulbOn()) << "what was off stays off";
    EXPECT_FALSE(hidden_sketch->isVisible());

    // Without targets no sketch is read; the suggested points of any
    // component still go. A marker deleted before the restore is passed over.
    auto other = ps::test::group(root, "Elsewhere");
    // A point in a child component shows that hiding searches beyond the root, unlike the drawing
    // step, which deletes in the root only.
    auto elsewhere = point(other->component(), "Morvel Cam 7", {500, 0, 0});
    notes.clear();
    // Set to zero here so that the count below covers this one call and not the hide above, which
    // did read sketches.
    host::test::reset_counters();
    restore = ps::_hide_camera_markers(design, {}, {}, notes);
    EXPECT_EQ(host::test::call_count("Sketches::count"), 0u);
    EXPECT_TRUE(sk->isVisible());
    EXPECT_FALSE(elsewhere->isLightBulbOn());
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"3 camera-point marker(s) hidden during capture (0 sketch(es)) \u2014 restored after"}));
    // The entry of this deleted point comes before that of s2, so the return of s2 shows that the
    // restore goes on after a failure.
    s1->deleteMe();
    ps::_restore_camera_markers(restore);
    EXPECT_TRUE(s2->isLightBulbOn() && elsewhere->isLightBulbOn());

    notes.clear();
    s2->deleteMe();
    other->deleteMe();
    // Only point 3 is left and it is off, so nothing is hidden; an empty list must also mean no
    // note at all.
    EXPECT_TRUE(ps::_hide_camera_markers(design, {}, {}, notes).empty());
    EXPECT_TRUE(notes.empty());
}

TEST_F(Capture, SuggestedPointsReplaceTheEarlierSetAndKeepTheirNumbers) {
    const auto root = design->rootComponent();
    // Five neighbours in a row: deleting from the front by index would skip each second one, since
    // the rest move down after a deletion.
    for (int i = 1; i <= 5; ++i) point(root, "Morvel Cam " + std::to_string(i), {10.0 * i, 0, 0});
    point(root, "My point", {0, 0, 0});
    auto other = ps::test::group(root, "Elsewhere");
    // Bears a suggested name but lives outside the root, so the replacement has to leave it alone.
    point(other->component(), "Morvel Cam 1", {0, 0, 0});
    std::vector<cam::Suggestion> sug(3);
    sug[0].point = {100, 100, 0};
    sug[1].point = {200, 100, 0};
    sug[2].point = {300, 100, 0};
    // The second add from here on is the one for suggestion 2, so 2 points out of 3 are made.
    host::test::add_fault({.member = "ConstructionPoints::add", .nth = 2});
    EXPECT_EQ(ps::_create_suggested_points(design, sug), 2);
    // The user's point survives and the new ones follow it. Number 2 is left out rather than given
    // to the third suggestion.
    EXPECT_EQ(names_of(root), (std::vector<std::string>{"My point", "Morvel Cam 1", "Morvel Cam 3"}));
    // Ties the number to the position: the point called 3 stands where the third suggestion is.
    const auto g = root->constructionPoints()->item(2)->geometry();
    EXPECT_EQ((Vec3{g->x(), g->y(), g->z()}), (Vec3{300, 100, 0}));
    EXPECT_EQ(ps::test::log_count("could not create a suggested point"), 1u);
    EXPECT_EQ(names_of(other->component()), (std::vector<std::string>{"Morvel Cam 1"}));
    EXPECT_EQ(host::test::call_count("Workspace::activate"), 0u) << "the Design workspace is active already";

    // With the collection unreachable nothing may be deleted either, which the three names left at
    // the end confirm.
    host::test::add_fault({.member = "Component::constructionPoints", .object = root.get()});
    EXPECT_EQ(ps::_create_suggested_points(design, sug), 0);
    EXPECT_EQ(ps::test::log_count("construction points unavailable"), 1u);
    // Needed before the last check, as names_of reads the same collection the fault blocks.
    host::test::clear_faults();
    EXPECT_EQ(names_of(root).size(), 3u);
}

// ============================================================ capture look

TEST_F(Capture, EachScenePresetWritesItsProperties) {
    auto scene = design->renderManager()->sceneSettings();
    // Applies a preset and returns the names of the scene calls it made, in order. The call log
    // keeps growing, so only entries from its present size on are taken, and 15 is the length of
    // "SceneSettings::".
    auto written = [&](const std::string& preset) {
        host::test::log_calls(true);
        const std::size_t from = host::test::call_log().size();
        ps::_apply_scene(design, preset, notes);
        std::vector<std::string> out;
        for (std::size_t i = from; i < host::test::call_log().size(); ++i)
            if (util::startswith(host::test::call_log()[i], "SceneSettings::")) out.push_back(host::test::call_log()[i].substr(15));
        host::test::log_calls(false);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(written("Studio (white background, soft shadow)"),
              (V{"isGroundDisplayed", "isGroundReflections", "groundRoughness", "brightness", "cameraExposure",
                 "backgroundSolidColor"}));
    const auto bg = scene->backgroundSolidColor();
    EXPECT_EQ((std::array<int, 3>{bg->red(), bg->green(), bg->blue()}), (std::array<int, 3>{247, 244, 241}));
    EXPECT_EQ(written("Showroom (environment + reflective floor)"),
              (V{"isGroundDisplayed", "isGroundReflections", "groundRoughness", "brightness", "cameraExposure"}));
    EXPECT_TRUE(scene->isGroundReflections());
    EXPECT_EQ(scene->groundRoughness(), 0.35);
    EXPECT_EQ(scene->backgroundSolidColor()->red(), 247) << "the studio colour stays";
    EXPECT_EQ(written("Plain (no ground plane)"),
              (V{"isGroundDisplayed", "isGroundReflections", "brightness", "cameraExposure"}));
    EXPECT_FALSE(scene->isGroundDisplayed());
    // Plain writes no roughness, so the 0.35 is what Showroom set.
    EXPECT_EQ(scene->groundRoughness(), 0.35);
    EXPECT_EQ(scene->brightness(), 1200.0);
    // A shortened preset name must not find the full one, and neither it nor "Leave as-is" may
    // cause a single scene call.
    for (const char* none : {"Leave as-is", "Studio (white background)", ""}) EXPECT_TRUE(written(none).empty()) << none;
    EXPECT_TRUE(notes.empty());

    // The refusal hits brightness only; exposure comes after it in the write order, so its value
    // is checked to show that the remaining writes ran.
    host::test::add_fault({.member = "SceneSettings::brightness", .effect = host::test::Effect::Refuse});
    ps::_apply_scene(design, "Studio (white background, soft shadow)", notes);
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"scene: could not set brightness"}));
    EXPECT_EQ(scene->cameraExposure(), 11.0);
    host::test::clear_faults();

    notes.clear();
    // Two colour components instead of three: the colour is given up with its note, while the
    // brightness written before it stays.
    ps::ScenePreset two{.background = "solid", .solid_rgb = std::vector<int>{10, 20}, .brightness = 900.0};
    ps::detail::apply_preset(design, two, notes);
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"scene: could not set the solid background colour"}));
    EXPECT_EQ(scene->brightness(), 900.0);
    notes.clear();
    // A solid background without a colour falls back to white, so red reads 255 instead of the
    // studio's 247.
    ps::detail::apply_preset(design, ps::ScenePreset{.background = "solid"}, notes);
    EXPECT_EQ(scene->backgroundSolidColor()->red(), 255);
    EXPECT_FALSE(scene->isGroundDisplayed()) << "an absent ground switch turns the ground off";

    reset({{"no_render_manager", true}});
    notes.clear();
    ps::_apply_scene(design, "Studio (white background, soft shadow)", notes);
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"scene settings unavailable (no render manager) \u2014 scene left as-is"}));
}

TEST_F(Capture, VisualStyleAndRenderCanvas) {
    ps::_apply_visual_style(vp, "Shaded", notes);
    EXPECT_EQ(vp->visualStyle(), core::VisualStyles::ShadedVisualStyle);
    ps::_apply_visual_style(vp, "Leave as-is", notes);
    EXPECT_EQ(vp->visualStyle(), core::VisualStyles::ShadedVisualStyle);
    EXPECT_TRUE(notes.empty());
    // One reset prepares both checks that follow: the host lacks the style asked for, and its
    // render manager does not activate the workspace.
    reset({{"missing_visual_styles", {"ShadedWithVisibleEdgesOnlyVisualStyle"}}, {"render_workspace_activation", "false"}});
    ps::_apply_visual_style(vp, "Shaded + visible edges", notes);
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"could not set the visual style"}));

    // The render manager says no; the workspace list still has it.
    notes.clear();
    auto app = core::Application::get();
    EXPECT_TRUE(ps::_activate_render_canvas(design, app, notes));
    EXPECT_EQ(app->userInterface()->activeWorkspace()->id(), "FusionRenderEnvironment");
    EXPECT_TRUE(notes.empty());
    reset({{"missing_workspaces", {"FusionRenderEnvironment"}}});
    EXPECT_FALSE(ps::_activate_render_canvas(design, core::Application::get(), notes));
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"could not open the Render workspace \u2014 captured on the Design canvas"}));
}

// ============================================================ named views and ray trace

TEST_F(Capture, ANamedViewIsReplacedAndNeverLost) {
    auto views = design->namedViews();
    auto first = vp->camera();
    ASSERT_TRUE(ps::_save_named_view(design, first, "Morvel 01_Hero", notes));
    auto second = vp->camera();
    // The eye at x = 1 marks this camera, so the checks can tell which of the two saves the view
    // holds.
    second->eye(core::Point3D::create(1, 2, 3));
    ASSERT_TRUE(ps::_save_named_view(design, second, "Morvel 01_Hero", notes));
    ASSERT_EQ(views->count(), 1u);
    EXPECT_EQ(views->item(0)->name(), "Morvel 01_Hero");
    EXPECT_EQ(views->item(0)->camera()->eye()->x(), 1.0);

    // A save that fails keeps the view it would have replaced.
    for (const char* member : {"NamedViews::add", "NamedView::deleteMe"}) {
        SCOPED_TRACE(member);
        // The fault hits only the first call. For deleteMe that is the removal of the earlier
        // view; the second call, which clears away the view just added, gets through, and so the
        // count returns to 1.
        const int rule = host::test::add_fault({.member = member, .nth = 1});
        auto third = vp->camera();
        third->eye(core::Point3D::create(7, 8, 9));
        notes.clear();
        EXPECT_FALSE(ps::_save_named_view(design, third, "Morvel 01_Hero", notes));
        EXPECT_EQ(notes.notes, (std::vector<std::string>{"could not save a named view for Morvel 01_Hero"}));
        host::test::remove_fault(rule);
        ASSERT_EQ(views->count(), 1u);
        EXPECT_EQ(views->item(0)->name(), "Morvel 01_Hero");
        // Still 1 and not 7, so the view kept is the earlier one and not merely one of the same
        // name.
        EXPECT_EQ(views->item(0)->camera()->eye()->x(), 1.0);
    }
}

TEST_F(Capture, RayTraceOutcomesAndTheBudget) {
    ps::test::build_scene(design, cam::test::straight());
    vp->fit();
    morvel::test::TempDir dir("raytrace");
    const fs::path path = dir / "20250101_093000_07_P2_24mm_Wide_render.png";
    struct Case {
        const char* what;
        nlohmann::json profile;
        double budget;
        bool result;
        std::string note;
        bool written;
    } cases[] = {
        {"finished", nlohmann::json::object(), 300.0, true, "", true},
        {"failed on the first poll", {{"local_render", {{"outcome", "failed"}, {"polls", 1}}}}, 300.0, false,
         "render failed for 20250101_093000_07_P2_24mm_Wide_render.png", false},
        {"a budget of 0", nlohmann::json::object(), 0.0, false,
         "render timed out for 20250101_093000_07_P2_24mm_Wide_render.png", false},
        {"never done within 300 s", {{"local_render", {{"outcome", "never"}}}}, 300.0, false,
         "render timed out for 20250101_093000_07_P2_24mm_Wide_render.png", false},
        {"no local renderer", {{"no_local_renderer", true}}, 300.0, false, "ray tracing unavailable on this install",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset(c.profile);
        ps::test::build_scene(design, cam::test::straight());
        // The path is shared, so an image written by the finished case would otherwise make the
        // later checks for no file fail.
        fs::remove(path);
        // The wait runs on the process clock: five minutes pass at once.
        util::ScopedClock clock(std::make_shared<util::FakeClock>());
        notes.clear();
        EXPECT_EQ(ps::_ray_trace(design, vp->camera(), path, 75, c.budget, notes), c.result);
        EXPECT_EQ(notes.notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
        EXPECT_EQ(fs::exists(path), c.written);
        // Holds for two cases: with a budget of 0 the state is not read even once, yet the job has
        // been started and has to be cancelled.
        if (util::startswith(c.note, "render timed out")) {
            EXPECT_EQ(host::test::call_count("LocalRenderJob::cancel"), 1u) << "the job stops at the budget";
        }
    }
    reset();
    ps::test::build_scene(design, cam::test::straight());
    notes.clear();
    // A null camera makes the start fail. The text in the brackets is the error's own, so only the
    // opening words are compared.
    EXPECT_FALSE(ps::_ray_trace(design, nullptr, path, 50, 300, notes));
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_TRUE(util::startswith(notes.notes[0], "render failed to start (")) << notes.notes[0];
    notes.clear();
    util::ScopedClock clock(std::make_shared<util::FakeClock>());
    EXPECT_TRUE(ps::_ray_trace(design, vp->camera(), path, std::numeric_limits<double>::quiet_NaN(), 300, notes));
    EXPECT_TRUE(notes.empty()) << "a quality that is no number leaves the renderer's own";
    // The call with the null camera asked for 50, and its quality step runs ahead of the start.
    // NaN fails the range check, so nothing replaces that value.
    EXPECT_EQ(design->renderManager()->rendering()->renderQuality(), 50);
}

// ============================================================ camera log

cam::Shot shot_named(const std::string& name) {
    // The numbers carry more digits than the log keeps, to show the rounding: 100.12345 is read
    // back as 100.123, 229.0625 as 229.06 and -7.1234 as -7.12. The dash in the note checks the
    // escaping of text outside ASCII.
    cam::Shot s;
    s.name = name;
    s.eye = {100.12345, -50, 155.0};
    s.target = {0, 0, 120};
    s.fov = 65.0;
    s.kind = "walk";
    s.distance = 229.0625;
    s.pitch = -7.1234;
    s.note = "tight \u2014 cropped";
    return s;
}

// Pairs a shot with a fixed readback in which only the camera type and field of view follow the
// shot. A shot without a field of view reads back 60, while its request must stay empty in the
// log.
ps::CaptureRecord record_of(const cam::Shot& s, bool saved, double drift) {
    ps::Readback r;
    r.eye = {100.123, -50.0, 155.0};
    r.target = {0.0, 0.0, 120.0};
    r.up = {0.0, 0.0, 1.0};
    r.camera_type = s.ortho ? "orthographic" : "perspective";
    r.fov_deg = s.fov.value_or(60.0);
    r.focal_35mm = 28.3;
    r.view_extents = 148.0;
    return {s, r, saved, "20250101_093000_" + s.name + ".png", drift};
}

TEST_F(Capture, TheCameraLogReadsBackInPythonInKeyOrder) {
    morvel::test::TempDir dir("camlog");
    cam::Layout layout;
    layout.type = "l";
    cam::Run wall;
    wall.label = "S";
    wall.axis = 'x';
    // Comes back as 300.0 in the log's list of runs.
    wall.length = 300.04;
    wall.front = 60;
    wall.normal = {0, 1};
    wall.z1 = 90;
    // A copy of the wall that differs in label and flag; the script expects the walls first and
    // then the islands.
    cam::Run isl = wall;
    isl.label = "Island";
    isl.island = true;
    layout.runs = {std::make_shared<const cam::Run>(wall)};
    layout.islands = {std::make_shared<const cam::Run>(isl)};
    auto bb = core::BoundingBox3D::create(core::Point3D::create(0, 0, 0), core::Point3D::create(300, 60, 90));
    cam::Shot ext = ps::_exterior_shots(bb, 2)[0];
    // The fifth shot of this call is orthographic and has no field of view, which the script
    // expects as null in the JSON.
    cam::Shot plan = ps::_exterior_shots(bb, 3)[4];
    // Drifts of 0, 1.25 and infinity: JSON has no number for infinity, so the log must give null
    // there, and the CSV the text None.
    std::vector<ps::CaptureRecord> recs = {record_of(shot_named("01_RunS_Front"), true, 0.0),
                                           record_of(ext, false, 1.25), record_of(plan, true,
                                                                                   std::numeric_limits<double>::infinity())};
    ps::_write_camera_log(dir.path(), "20250101_093000", layout, recs, {1920, 1080});
    const fs::path json = dir / "camera_log_20250101_093000.json";
    const fs::path csv = dir / "camera_log_20250101_093000.csv";
    const std::string text = util::read_file(json);
    // Read as unsigned, since where char is signed a byte of 0x80 or more would be negative and
    // pass the test.
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << "ASCII only";
    EXPECT_TRUE(util::contains(text, "\"image_size\": [\n    1920,\n    1080\n  ],"));
    EXPECT_TRUE(util::contains(text, "\\u2014"));
    EXPECT_NE(text.back(), '\n');

    // Reading with Python's own json and csv checks key order, number types and nulls. Shot i is
    // CSV row i + 1, as row 0 is the header: s[2] with a null drift is row 3 with None in its last
    // column, 15.
    const std::string script = R"(
import csv, json, sys
from collections import OrderedDict
d = json.load(open(sys.argv[1]), object_pairs_hook=OrderedDict)
assert list(d) == ['units', 'timestamp', 'image_size', 'layout', 'runs', 'shots'], list(d)
assert d['image_size'] == [1920, 1080] and all(type(v) is int for v in d['image_size'])
assert [list(r) for r in d['runs']][0] == ['label', 'axis', 'length', 'front', 'normal', 'z', 'island']
assert [r['island'] for r in d['runs']] == [False, True] and d['runs'][0]['length'] == 300.0
s = d['shots']
assert list(s[0]) == ['name', 'kind', 'file', 'saved', 'note', 'requested', 'actual', 'eye_drift_cm'], list(s[0])
assert list(s[0]['requested']) == ['eye', 'target', 'up', 'fov_deg', 'ortho', 'distance', 'pitch_deg']
assert list(s[0]['actual']) == ['eye', 'target', 'up', 'camera_type', 'fov_deg', 'focal_35mm', 'view_extents']
r = s[0]['requested']
assert r['eye'] == [100.123, -50.0, 155.0] and type(r['eye'][2]) is float, r['eye']
assert r['distance'] == 229.06 and r['pitch_deg'] == -7.12 and s[0]['note'] == 'tight \u2014 cropped'
assert s[1]['requested']['pitch_deg'] == 0.0 and s[1]['note'] == 'exterior' and s[1]['saved'] is False
assert s[2]['requested']['fov_deg'] is None and s[2]['requested']['ortho'] is True
assert s[2]['eye_drift_cm'] is None
assert open(sys.argv[2], 'rb').read(3) == b'\xef\xbb\xbf', 'a CSV starts with its byte-order mark'
rows = list(csv.reader(open(sys.argv[2], newline='', encoding='utf-8-sig')))
assert len(rows) == 4 and all(len(x) == 16 for x in rows), rows
assert rows[0][0] == 'name' and rows[0][-1] == 'eye_drift_cm'
assert rows[1][3] == 'True' and rows[2][3] == 'False' and rows[2][14] == '0.0' and rows[3][15] == 'None'
assert rows[1][7] == '155.0' and rows[1][13] == '229.06'
print('ok')
)";
    const auto r = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, json.string(), csv.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(util::contains(text, "155.0"));

    // No shots: an empty list and the header alone; the same stamp replaces both.
    ps::_write_camera_log(dir.path(), "20250101_093000", cam::Layout{}, {}, {1280, 720});
    EXPECT_TRUE(util::contains(util::read_file(json), "\"runs\": [],\n  \"shots\": []\n}"));
    // No newline anywhere means the header is the only row and has no line end after it.
    EXPECT_EQ(util::read_file(csv).find('\n'), std::string::npos);
    // Still none after two good writes, so the single warning at the end belongs to the missing
    // folder.
    EXPECT_EQ(ps::test::log_count("camera log not written"), 0u);

    // A folder that is not there: nothing written, one warning.
    ps::_write_camera_log(dir / "missing", "20250101_093000", layout, recs, {1920, 1080});
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(ps::test::log_count("camera log not written"), 1u);
}

}  // namespace
