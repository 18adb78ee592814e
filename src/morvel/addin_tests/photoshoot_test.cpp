// CTest label: photoshoot
// The Photo Shoot command driven headlessly through the add-in: its dialog,
// the live preview and the user's view, Suggest, a run on the bundled kitchen
// (images read back by pngcheck and PIL), a cancelled ray-traced run, the
// question about cameras outside the kitchen, and the run's failures.
#include "morvel/imagery/photoshoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "host/core/user_interface.h"
#include "host/fusion/exchange.h"
#include "host/fusion/test_support_view.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/camera/camera_points.h"
#include "morvel/pure/camera/camera_shots.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "morvel/imagery/photoshoot_camera.h"
#include "morvel/imagery/photoshoot_run.h"
#include "morvel/imagery/photoshoot_scene.h"
#include "morvel/imagery/test_support_photoshoot.h"
#include "morvel/shell/hostlink.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

namespace ps = morvel::photoshoot;
namespace cam = morvel::camera;
namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;
namespace state = morvel::state;
using cam::Vec3;
using host::Ptr;

// Turns the camera's angle from radians into degrees in fov_now().
constexpr double PI = 3.14159265358979323846;

// Fixture for the Photo Shoot command. The helpers read the host's present state on each call, so
// a test can compare the view or the layout before and after a step.
class PhotoShoot : public morvel::testing::RunningShellTest {
protected:
    Ptr<fusion::Design> design() { return ps::test::active_design(); }
    Ptr<core::Viewport> vp() { return core::Application::get()->activeViewport(); }
    host::test::CommandRun open() { return host::test::start_command("MorvelPhotoShoot"); }
    // The id must belong to a drop-down, as the cast is used without a check. No selection gives
    // an empty string.
    std::string selected(const host::test::CommandRun& run, const char* id) {
        auto item = core::DropDownCommandInput::cast(run.input(id))->selectedItem();
        return item ? item->name() : "";
    }
    // The buttons are boolean inputs: true while pressed, false once the reaction has put them
    // back.
    bool released(const host::test::CommandRun& run, const char* id) {
        return !core::BoolValueCommandInput::cast(run.input(id))->value();
    }
    Ptr<fusion::ConstructionPoint> point(const std::string& name, Vec3 at) {
        return ps::test::construction_point(design()->rootComponent(), name, at);
    }
    // The user's own view: a perspective camera of `fov` degrees.
    void user_view(Vec3 eye, Vec3 target, double fov) {
        ps::test::set_view(vp(), core::CameraTypes::PerspectiveCameraType, eye, target, fov);
    }
    // Reads the viewport's camera anew each time, so it gives the view of this moment and not an
    // earlier one.
    Vec3 eye_now() { return host::testing_view::v3(vp()->camera()->eye()); }
    double fov_now() { return vp()->camera()->perspectiveAngle() * 180.0 / PI; }
    // Searches from the newest box backwards for the command's own title, so a question with
    // another title is passed over. Null means no summary was shown. The pointer leads into the
    // host's record and is not a copy.
    const host::test::MessageBoxRecord* summary() const {
        for (auto it = host::test::message_boxes().rbegin(); it != host::test::message_boxes().rend(); ++it)
            if (it->title == ps::TITLE) return &*it;
        return nullptr;
    }
    // Derives the layout from the bodies now in the design, by the same gathering and analysis
    // functions the imagery code offers. Expected cameras are computed from it instead of being
    // written down as numbers.
    cam::Layout layout_now() {
        const ps::Scene s = ps::_gather_boxes(design());
        return cam::analyze_scene(s.boxes, s.names);
    }
    // GoogleTest makes a new fixture for each test, so every test starts with its own output
    // folder.
    morvel::test::TempDir out_{"shoot"};
};

// Drops the folders and keeps the order in which files_in returns the files; the comparisons with
// whole lists below depend on that order.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& f : morvel::test::files_in(dir)) out.push_back(f.filename().string());
    return out;
}

// ============================================================ the dialog

// Every capture canvas reads back from its driver word and its dialog item,
// exactly; a ray-traced shoot opens the render workspace too. Every bracket
// of the dialog names the setups it takes.
TEST(PhotoShootChoices, EveryCanvasAndBracketReadsBack) {
    namespace d = ps::detail;
    // Each row is looked up in both directions of use: by the word the driver takes and by the
    // text the drop-down shows. Both must lead to the id of the same row.
    for (const auto& row : d::CANVASES) {
        SCOPED_TRACE(std::string(row.word));
        EXPECT_EQ(d::canvas_of(row.word), row.id);
        const auto* read = ps::lookup(d::CANVAS_MAP, row.item);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, row.id);
        // Written as "not ray-traced, or has the render workspace", which fails just for a
        // ray-traced row without it.
        EXPECT_TRUE(!row.ray_traced || row.render_workspace);
    }
    // Equal sizes together with the loop above mean that the map has no item beyond the rows of
    // the table.
    EXPECT_EQ(d::CANVAS_MAP.size(), d::CANVASES.size());
    // The word must match exactly: a capital letter, a shortened word and an empty text all give
    // no canvas.
    for (const char* text : {"Design", "ray-trace", ""}) EXPECT_EQ(d::canvas_of(text), std::nullopt) << text;
    ASSERT_EQ(d::BRACKET_MAP.size(), cam::BRACKETS.size());
    for (const auto& [item, bracket] : d::BRACKET_MAP) {
        // The number in the item text is typed by hand in the table, so it is compared with the
        // real count of presets. Quick, for example, has to say "(3 setups per point)".
        const std::string says = "(" + std::to_string(cam::bracket_row(bracket).presets) + " setups per point)";
        EXPECT_NE(std::string(item).find(says), std::string::npos) << item;
    }
}

// Every row of the lens, eye height, resolution and render quality tables is
// one item of its drop-down: the item reads back to its own value (no other
// row shadows it) and says that value as the user sees it.
TEST(PhotoShootChoices, EveryLensHeightResolutionAndQualityReadsBack) {
    namespace d = ps::detail;
    // Takes any table of item and value pairs, plus a function that renders a value as the item
    // text should show it.
    const auto rows_read_back = [](const auto& table, const auto& says) {
        for (const auto& [item, value] : table) {
            SCOPED_TRACE(std::string(item));
            const auto* read = ps::lookup(table, item);
            ASSERT_NE(read, nullptr);
            // Compares addresses, not values. A lookup that stops at an earlier row with the same
            // text returns that row's address, even if both values were equal.
            EXPECT_EQ(read, &value) << "an earlier row of the same item shadows this one";
            EXPECT_NE(std::string(item).find(says(value)), std::string::npos);
        }
    };
    // %g drops trailing zeros, so 60.0 is looked for as "60" and not as "60.000000".
    const auto number = [](double v) { return util::format("%g", v); };
    rows_read_back(d::LENS_MAP, [&](double fov) { return "(" + number(fov) + "\u00b0)"; });
    // An eye height without a value is the automatic choice. For it just the start of the bracket
    // is checked.
    rows_read_back(d::EYE_MAP, [&](const std::optional<double>& z) {
        return z ? "(" + number(*z) + " cm)" : std::string("Auto (");
    });
    // The pair 1280 and 720 has to appear as "(1280x720)", the way the HD item shows it.
    rows_read_back(d::RES_MAP, [](const std::pair<int, int>& px) {
        return "(" + std::to_string(px.first) + "x" + std::to_string(px.second) + ")";
    });
    rows_read_back(d::QUALITY_MAP, [](int q) { return "(" + std::to_string(q) + ")"; });
}

TEST_F(PhotoShoot, TheDialogShowsEighteenInputsWithTheirDefaults) {
    // Without the banner picture the dialog has 18 inputs and begins with psInfo. The second half
    // of the test puts the picture back and gets 19.
    fs::remove(root_ / "resources" / "banner.png");
    // A saved set of three points with its date. The count and the date must turn up in the text
    // of the second source item.
    const std::string file = "{\"schema\": 1, \"saved\": \"2025-03-01 14:20\", \"label\": \"20250301_142000\", "
                             "\"points\": [[1, 2, 0], [3, 4, 0], [5, 6, 0]], \"aims\": []}";
    ASSERT_TRUE(util::atomic_write(cam::points_path(), file));
    // Leftovers of an earlier dialog, planted so that the checks below can show that opening
    // clears both.
    state::_photoshoot_points = {{1, 1, 1}};
    state::_photoshoot_home_cam = std::make_shared<const ps::HomeCamera>();

    auto run = open();
    ASSERT_TRUE(run.is_open());
    const auto inputs = run.command()->commandInputs();
    EXPECT_EQ(inputs->count(), 18u);
    EXPECT_EQ(inputs->item(0)->id(), "psInfo");
    std::string dump = host::test::input_tree_dump(run.command());
    // The root is replaced before the home folder. If it lies inside the home folder, the other
    // order would change its beginning and its own placeholder would no longer be put in.
    dump = util::replace(dump, root_.string(), "<root>");
    dump = util::replace(dump, util::home_dir().string(), "<home>");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/imagery/testdata/photoshoot_dialog.golden", dump), "");
    auto source = core::DropDownCommandInput::cast(run.input("psPointSource"))->listItems();
    EXPECT_EQ(source->item(1)->name(), "Saved points (3, 2025-03-01 14:20)");
    EXPECT_EQ(selected(run, "psPointSource"), "Pick in the canvas");
    // The box holds formatted text, so the dash is looked for as an HTML entity. The design is
    // still empty, hence no runs and no islands.
    EXPECT_TRUE(util::contains(core::TextBoxCommandInput::cast(run.input("psInfo"))->formattedText(),
                               "<b>Detected: Nothing found</b> &mdash; 0 run(s), 0 island(s)."));
    EXPECT_TRUE(state::_photoshoot_points.empty()) << "each opening forgets the earlier picks";
    EXPECT_FALSE(state::_photoshoot_home_cam);
    run.cancel();

    // With the banner back and a kitchen in the design.
    ASSERT_TRUE(fs::copy_file(fs::path(MORVEL_SOURCE_DIR) / "resources" / "banner.png",
                              root_ / "resources" / "banner.png"));
    // The bodies are added while no dialog is open, and the next opening has to detect them. It
    // also keeps the layout in the shared state, which is checked last.
    ps::test::build_scene(design(), cam::test::l_shape());
    run = open();
    EXPECT_EQ(run.command()->commandInputs()->count(), 19u);
    EXPECT_EQ(run.command()->commandInputs()->item(0)->id(), "psBannerImage");
    EXPECT_TRUE(util::contains(core::TextBoxCommandInput::cast(run.input("psInfo"))->formattedText(),
                               "<b>Detected: L-shape</b> &mdash; 2 run(s), 0 island(s)."));
    ASSERT_TRUE(state::_photoshoot_layout);
    EXPECT_EQ(state::_photoshoot_layout.get<cam::Layout>()->type, "l");
    run.cancel();
}

TEST_F(PhotoShoot, APartDesignGetsNoPhotoShootInputsAndNoHandlers) {
    // The add-in is stopped before the host is reset and run again afterwards, so its commands are
    // registered with the new host.
    morvel::hostlink::stop();
    reset_host({{"design_intent", 0}});
    morvel::hostlink::run();
    // Counted after the restart, so a difference could come just from opening the dialog.
    const std::size_t handlers = state::_handlers.size();
    auto run = open();
    EXPECT_FALSE(run.command()->commandInputs()->itemById("psInfo"));
    EXPECT_EQ(state::_handlers.size(), handlers);
    run.cancel();
}

TEST_F(PhotoShoot, ADialogThatCannotBeBuiltWholeSaysWhyInTheLog) {
    // One input in the middle of the dialog fails to be made. What was added before it stays, the
    // failing one is missing, and the reason is logged once instead of being lost.
    host::test::add_fault({.member = "CommandInputs::addDropDownCommandInput", .object_name = "psLens"});
    auto run = open();
    EXPECT_TRUE(run.command()->commandInputs()->itemById("psShotSet"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("psLens"));
    EXPECT_EQ(ps::test::log_count("Photo Shoot dialog: building the dialog failed"), 1u);
    run.cancel();
}

// ============================================================ preview and Suggest

TEST_F(PhotoShoot, PreviewMovesToTheNewestPointAndCancelPutsTheViewBackWithItsLens) {
    ps::test::build_scene(design(), cam::test::straight());
    // A lens of 40 degrees and an eye far from the points, so that both the move to the preview
    // and the return can be seen.
    user_view({600, -500, 300}, {150, 30, 45}, 40.0);
    auto a = point("A", {60, 200, 0});
    auto b = point("B", {150, 220, 0});
    auto c = point("C", {240, 200, 0});
    auto run = open();
    // The order of the picks counts: C comes last and is therefore the point the preview has to
    // use, out of the three that are cached.
    for (const auto& p : {a, b, c}) run.select("psPointSel", p);
    EXPECT_EQ(state::_photoshoot_points.size(), 3u);
    run.press("psPreviewBtn");
    EXPECT_TRUE(released(run, "psPreviewBtn"));
    // The expected camera is the newest point taken with the first preset of the Quick bracket
    // alone, which makes one shot.
    const auto shots = cam::point_shots(layout_now(), {Vec3{240, 200, 0}}, {.presets = {cam::presets_for(cam::Bracket::Quick)[0]}});
    ASSERT_EQ(shots.size(), 1u);
    // The eye is compared exactly. The lens gets a tiny tolerance because it goes from degrees to
    // radians and back.
    EXPECT_EQ(eye_now(), shots[0].eye);
    EXPECT_NEAR(fov_now(), *shots[0].fov, 1e-9);
    ASSERT_TRUE(state::_photoshoot_home_cam);

    // A second preview moves again; the view kept is still the user's.
    run.clear_selection("psPointSel");
    run.select("psPointSel", a);
    run.press("psPreviewBtn");
    EXPECT_NE(eye_now(), shots[0].eye);
    // The view to return to is stored at the first preview and not replaced by later ones.
    // Otherwise Cancel would lead back to the first preview instead of the user's view.
    EXPECT_EQ(state::_photoshoot_home_cam.get<ps::HomeCamera>()->eye, (Vec3{600, -500, 300}));

    run.cancel();
    EXPECT_EQ(eye_now(), (Vec3{600, -500, 300}));
    EXPECT_NEAR(fov_now(), 40.0, 1e-9);
    EXPECT_FALSE(state::_photoshoot_home_cam);
}

TEST_F(PhotoShoot, AButtonWhoseActionFailedIsReleasedAndTheFailureLogged) {
    ps::test::build_scene(design(), cam::test::straight());
    auto run = open();
    run.select("psPointSel", point("A", {150, 200, 0}));
    // The rule's number is kept so that this one fault can be taken away later, in the middle of
    // the same dialog.
    const int rule = host::test::add_fault({.member = "Viewport::camera"});
    run.press("psPreviewBtn");
    // The release has to happen on the failing path too. A button left at true could not be
    // pressed again as a new click.
    EXPECT_TRUE(released(run, "psPreviewBtn"));
    EXPECT_EQ(ps::test::log_count("Photo Shoot: input change failed"), 1u);
    host::test::remove_fault(rule);
    run.press("psPreviewBtn");  // the next click is heard
    // The second click really moves the camera: its height is now the eye height of the first
    // Quick preset.
    EXPECT_EQ(eye_now()[2], cam::presets_for(cam::Bracket::Quick)[0].eye_z);
    run.cancel();
}

TEST_F(PhotoShoot, SuggestDrawsTheCamerasSavesThemAndSelectsTheSavedSet) {
    ps::test::build_scene(design(), cam::test::l_shape());
    // Computed from the same layout before the command runs. At least two points are needed for
    // the numbering and the counts below to say something.
    const auto expected = cam::suggest_points(layout_now());
    ASSERT_GE(expected.size(), 2u);
    auto run = open();
    run.press("psSuggestBtn");
    run.press("psSuggestBtn");  // a second press leaves one set
    EXPECT_TRUE(released(run, "psSuggestBtn"));
    std::vector<std::string> names;
    // Reads all construction points of the root component, so markers left over from the first
    // press would make this list longer than the expected one.
    for (const auto& p : *design()->rootComponent()->constructionPoints()) names.push_back(p->name());
    std::vector<std::string> want;
    // The markers are numbered from 1.
    for (std::size_t i = 1; i <= expected.size(); ++i) want.push_back("Morvel Cam " + std::to_string(i));
    EXPECT_EQ(names, want);
    const auto saved = util::read_json_file(cam::points_path());
    EXPECT_EQ(saved["label"], "suggested");
    // Points and aims are stored as two lists of equal length, one aim for each point.
    EXPECT_EQ(saved["points"].size(), expected.size());
    EXPECT_EQ(saved["aims"].size(), expected.size());
    EXPECT_EQ(state::_photoshoot_points.size(), expected.size());
    // A set saved by Suggest shows its label in the item, where the set in the dialog test above
    // shows its date.
    EXPECT_EQ(selected(run, "psPointSource"), "Saved points (" + std::to_string(expected.size()) + ", suggested)");
    // Two log lines, one for each press, although just one set of markers remains.
    EXPECT_EQ(ps::test::log_count("Photo shoot: recommended " + std::to_string(expected.size()) + " viewpoint(s)"), 2u);
    run.cancel();
}

// ============================================================ runs

TEST_F(PhotoShoot, OkOnTheBundledKitchenWritesImagesViewsLogAndSummary) {
    // The kitchen is built by the separate host program into its own folder, and the design file
    // it writes is then opened in this process.
    const auto exe = morvel::test::build_program("morvel-host");
    ASSERT_TRUE(fs::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir built("kitchen");
    const auto b = morvel::test::run_program(
        {exe.string(), "build", morvel::test::source_path("examples/kitchen.morvel.json").string(), built.path().string()});
    ASSERT_EQ(b.status, 0) << b.output;
    fusion::openDesign((built / "kitchen.morvel.json").string());
    // Carries a name of the kind Suggest gives its markers, so the run has to treat it as one and
    // keep it out of the pictures.
    auto marker = point("Morvel Cam 1", {150, 150, 0});
    bool hidden_while_shooting = false;
    // The marker is visible before and after the run, so its state has to be sampled in between.
    // The callback does this at the first pump and writes to a local variable that outlives the
    // run.
    host::test::at_pump(1, [&] { hidden_while_shooting = !marker->isLightBulbOn(); });

    auto run = open();
    // The blanks around the path must be trimmed, otherwise the images would not land in the
    // folder searched below.
    run.set_text("psOutputDir", "  " + out_.path().string() + "  ");
    run.pick("psMode", "Auto (from the layout)");
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(host::test::handler_errors().empty()) << host::test::handler_errors().front();

    const auto* box = summary();
    ASSERT_TRUE(box) << (host::test::message_boxes().empty() ? "" : host::test::message_boxes().back().text);
    std::smatch m;
    // The line breaks inside the raw string are part of the pattern. The two groups capture the
    // saved images and the planned ones.
    ASSERT_TRUE(std::regex_search(box->text, m, std::regex(R"(^Layout detected: L-shape  \(2 run\(s\), 0 island\(s\)\)
(\d+)/(\d+) images saved to:
)"))) << box->text;
    EXPECT_EQ(m[1], m[2]);
    // The number the summary claims, compared below with the image files really found.
    const std::size_t total = std::stoul(m[2]);
    EXPECT_TRUE(util::contains(box->text, out_.path().string()));

    // Splits a file name into time stamp and shot name: 20250101_093000_01_Ext_Front_Elevation.png
    // gives 20250101_093000 and 01_Ext_Front_Elevation. The log files do not match and are
    // skipped.
    const std::regex image(R"(^(\d{8}_\d{6})_(\d{2}_[A-Za-z0-9_]+)\.png$)");
    std::vector<std::string> shots;
    std::string ts;
    for (const auto& name : file_names(out_.path())) {
        if (!std::regex_match(name, m, image)) continue;
        ts = m[1];
        shots.push_back(m[2]);
        const auto check = morvel::test::run_program({"pngcheck", "-q", (out_ / name).string()});
        EXPECT_EQ(check.status, 0) << name << ": " << check.output;
    }
    ASSERT_EQ(shots.size(), total);
    EXPECT_TRUE(fs::exists(out_ / ("camera_log_" + ts + ".json")));
    EXPECT_TRUE(fs::exists(out_ / ("camera_log_" + ts + ".csv")));

    // PIL sees 1920 x 1080 and the model in the frame, not the bare canvas.
    const auto img = host::testing_view::read_png(out_ / (ts + "_" + shots.front() + ".png"), out_ / "pixels.rgb");
    EXPECT_EQ(img.w, 1920);
    EXPECT_EQ(img.h, 1080);
    // Looks at every fourth pixel in both directions and counts those that differ from the canvas
    // colour. That is 480 x 270 = 129600 samples, and more than a fifth of them, 25920, must show
    // the model.
    std::size_t model = 0;
    for (int y = 0; y < img.h; y += 4)
        for (int x = 0; x < img.w; x += 4) {
            const unsigned char* p = img.at(x, y);
            model += !(p[0] == 236 && p[1] == 239 && p[2] == 243);
        }
    EXPECT_GT(model, static_cast<std::size_t>(img.w / 4) * (img.h / 4) / 5);

    // Each image has a named view with the same shot name behind "Morvel ", in the same order as
    // the files.
    auto views = design()->namedViews();
    std::vector<std::string> view_names, want;
    for (const auto& v : *views) view_names.push_back(v->name());
    for (const auto& s : shots) want.push_back("Morvel " + s);
    EXPECT_EQ(view_names, want);
    EXPECT_TRUE(hidden_while_shooting);
    EXPECT_TRUE(marker->isLightBulbOn()) << "the marker shows again after the shoot";
}

TEST_F(PhotoShoot, ARayTracedRunCancelledAtShotFourOfTenFinishesThatShotAndReports) {
    // Walls alone give no kitchen layout, yet the automatic mode still plans ten shots.
    ps::test::build_scene(design(), cam::test::walls_only());
    user_view({700, -600, 400}, {200, 150, 125}, 40.0);
    // The clock is replaced for the rest of the test and put back when the scope ends.
    util::ScopedClock clock(std::make_shared<util::FakeClock>());
    auto run = open();
    run.set_text("psOutputDir", out_.path().string());
    run.pick("psMode", "Auto (from the layout)");
    run.pick("psCanvas", "Ray-traced render (slow, per shot)");
    run.pick("psResolution", "HD (1280x720)");
    // The cancel comes once the progress has reached 4. The shot in hand is completed with its
    // render, so four of each are expected and not three.
    host::test::cancel_progress_after_value(4);
    ASSERT_TRUE(run.ok());
    const auto* box = summary();
    ASSERT_TRUE(box);
    EXPECT_TRUE(util::startswith(box->text, "Layout detected: Nothing found  (0 run(s), 0 island(s))\n4/10 images saved to:"))
        << box->text;
    EXPECT_TRUE(util::contains(box->text, "\n\n4/10 ray-traced render(s) finished."));
    EXPECT_TRUE(util::contains(box->text, "\n\nNotes:\n- cancelled after 4 of 10 shots"));
    const auto names = file_names(out_.path());
    std::size_t renders = 0, images = 0;
    std::string log_file;
    for (const auto& n : names) {
        // A render also ends in ".png", so it is left out of the count of plain images. Four shots
        // make eight PNG files.
        renders += util::endswith(n, "_render.png");
        images += util::endswith(n, ".png") && !util::endswith(n, "_render.png");
        if (util::endswith(n, ".json")) log_file = n;
    }
    EXPECT_EQ(images, 4u);
    EXPECT_EQ(renders, 4u);
    ASSERT_FALSE(log_file.empty());
    EXPECT_EQ(util::read_json_file(out_ / log_file)["shots"].size(), 4u);
    // The user's view is back, lens and all.
    EXPECT_EQ(eye_now(), (Vec3{700, -600, 400}));
    EXPECT_NEAR(fov_now(), 40.0, 1e-9);
}

TEST_F(PhotoShoot, NoToTheQuestionAboutCamerasOutsideWritesNothing) {
    ps::test::build_scene(design(), cam::test::straight());
    auto run = open();
    run.set_text("psOutputDir", out_.path().string());
    // A point far from the run of cabinets, which brings up the question about cameras outside
    // before anything is shot.
    run.select("psPointSel", point("Far", {150, -600, 0}));
    host::test::answer_message_box(core::DialogResults::DialogNo);
    ASSERT_TRUE(run.ok(true));  // the host clears the picks: the cache serves
    const auto& box = host::test::message_boxes().back();
    EXPECT_EQ(box.title, "Morvel - cameras outside the kitchen");
    EXPECT_TRUE(util::contains(box.text, "OUTSIDE")) << box.text;
    EXPECT_TRUE(util::contains(box.text, "\n\nShoot anyway?\n\n"));
    // The question has its own title, so summary() passes over it. No summary, no files and no
    // named views together show that the run stopped at the answer.
    EXPECT_FALSE(summary());
    EXPECT_TRUE(file_names(out_.path()).empty());
    EXPECT_EQ(design()->namedViews()->count(), 0u);
}

TEST_F(PhotoShoot, AFailedRunIsShownWithoutTheAddinsUserInterfaceAndLogged) {
    ps::test::build_scene(design(), cam::test::straight());
    auto run = open();
    run.set_text("psOutputDir", out_.path().string());
    run.pick("psMode", "Auto (from the layout)");
    // The add-in's own user interface is taken away, so the failure message has to reach the host
    // by another way.
    const auto addin_ui = state::_ui;
    state::_ui = nullptr;
    host::test::add_fault({.member = "Design::rootComponent"});
    const bool ok = run.ok();
    // The fault and the interface are put back before the first ASSERT, because a failing ASSERT
    // leaves the test at once and would skip these lines.
    host::test::clear_faults();
    state::_ui = addin_ui;
    ASSERT_TRUE(ok);
    ASSERT_FALSE(host::test::message_boxes().empty());
    EXPECT_TRUE(util::startswith(host::test::message_boxes().back().text, "Photo shoot failed:\n"))
        << host::test::message_boxes().back().text;
    EXPECT_EQ(ps::test::log_count("Photo shoot failed:"), 1u);
}

TEST_F(PhotoShoot, PointsThatCannotBeSavedLeaveAWarning) {
    ps::test::build_scene(design(), cam::test::straight());
    // A plain file used as the parent of the settings folder, so that folder cannot be created and
    // saving the points fails.
    const fs::path blocker = out_ / "not-a-folder";
    ASSERT_TRUE(util::atomic_write(blocker, "x"));
    auto run = open();
    // The output folder lies outside the blocked path and does not exist yet. The images are still
    // written, as 1 point x 3 setups = 3.
    run.set_text("psOutputDir", (out_ / "images").string());
    run.pick("psBracket", "Quick (3 setups per point)");
    run.pick("psResolution", "HD (1280x720)");
    run.select("psPointSel", point("In", {150, 200, 0}));
    {
        // Set around OK alone, so the dialog is opened and filled with the usual settings folder.
        morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", (blocker / "settings").string());
        ASSERT_TRUE(run.ok());
    }
    // Not being able to save the points leaves a line in the log and does not stop the shoot.
    ASSERT_TRUE(summary());
    EXPECT_TRUE(util::contains(summary()->text, "3/3 images saved"));
    EXPECT_TRUE(util::contains(summary()->text, "1 camera point(s) x 3 setups"));
    EXPECT_EQ(ps::test::log_count("Photo shoot: the camera points were not saved: "), 1u);
}

// A shot's name becomes a file name: one that would leave the folder, or
// holds a control character, fails that shot alone.
TEST_F(PhotoShoot, AShotWhoseNameIsNoPlainFileNameFailsAlone) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"01_RunS_Front", true}, {"02_../x", false}, {"03_a\\b", false}, {"04_..", false},
                 {"05_a\nb", false},      {"", false},        {"06_Hero_Centre", true}};
    // unsafe_shot_name returns the reason for a refusal, so an empty text means the name can be
    // used. Separators of both kinds, a trailing "..", a line break and an empty name are refused.
    for (const auto& c : cases) EXPECT_EQ(ps::detail::unsafe_shot_name(c.name).empty(), c.safe) << c.name;

    ps::test::build_scene(design(), cam::test::straight());
    // The context is filled by hand and goes straight to capture_shoot, since the names to be
    // tested could not be entered in the dialog.
    ps::detail::ShootContext ctx;
    ctx.app = core::Application::get();
    ctx.ui = ctx.app->userInterface();
    ctx.design = design();
    ctx.viewport = vp();
    ctx.output_dir = out_.path() / "shots";
    fs::create_directories(ctx.output_dir);
    ctx.img_w = 640;
    ctx.img_h = 360;
    ctx.timestamp = "20250101_093000";
    ctx.layout = layout_now();
    ctx.shots = ps::_exterior_shots(design()->rootComponent()->boundingBox());
    ctx.shots.resize(4);
    ctx.shots[1].name = "02_../../escape";
    ctx.shots[2].name = "03_bad\nname";
    // Set after the list is cut to four, as the summary takes the "of 4" from it.
    ctx.total = ctx.shots.size();
    // The second save belongs to the fourth shot: shots two and three are refused for their names
    // and do not get as far as the viewport.
    host::test::add_fault({.member = "Viewport::saveAsImageFile", .nth = 2, .effect = host::test::Effect::Refuse});
    ps::detail::capture_shoot(ctx);
    host::test::clear_faults();
    const auto* box = summary();
    ASSERT_TRUE(box);
    EXPECT_TRUE(util::contains(box->text, "\n1/4 images saved to:\n")) << box->text;
    // Each refused shot is listed with its reason. The line break in the third name is shown as
    // "?", so it cannot split the list.
    EXPECT_TRUE(util::contains(box->text, "\n\nFailed shots:\n02_../../escape (the shot's name holds a path separator)\n"
                                          "03_bad?name (the shot's name holds a control character)\n"
                                          "04_Ext_Right_Elevation (the host did not save the image)"))
        << box->text;
    EXPECT_EQ(file_names(ctx.output_dir),
              (std::vector<std::string>{"20250101_093000_01_Ext_Front_Elevation.png", "camera_log_20250101_093000.csv",
                                        "camera_log_20250101_093000.json"}));
    EXPECT_TRUE(file_names(out_.path()).empty()) << "nothing outside the output folder";
    const auto log = util::read_json_file(ctx.output_dir / "camera_log_20250101_093000.json");
    // The log has the first and the fourth shot. Those refused for their names were not taken and
    // have no record, so index 1 is the fourth shot, marked as not saved.
    ASSERT_EQ(log["shots"].size(), 2u) << "the refused save keeps its record";
    EXPECT_EQ(log["shots"][1]["saved"], false);
}

TEST(PhotoShootSummary, OnlyAFrameAtTheWidestLensCouldNotFitAtIt) {
    // The summary is built from the context alone, so a plain TEST without host or design is
    // enough.
    ps::detail::ShootContext ctx;
    ctx.output_dir = "/shots";
    ctx.total = 3;
    cam::Shot wide, corner, fits;
    wide.name = "01_Hero_Center";
    // Two frames miss the width, one at the widest lens and one at 70 degrees. For the second a
    // wider lens was still possible, so it belongs to the other note, with its own angle.
    wide.fov = cam::FOV_MAX;
    wide.fits_width = false;
    corner.name = "02_Corner_Left";
    corner.fov = 70.0;
    corner.fits_width = false;
    fits.name = "03_Sink_Run";
    fits.fov = 60.0;
    ctx.shots = {wide, corner, fits};
    const std::string text = ps::detail::shoot_summary(ctx, {});
    EXPECT_TRUE(util::contains(text, "1 frame(s) could not fit the full run width even at the widest lens \u2014 the "
                                     "room is tight.\n01_Hero_Center"))
        << text;
    EXPECT_TRUE(util::contains(text, "1 frame(s) do not show the full run width at their own lens:\n02_Corner_Left (70\u00b0)"))
        << text;
    // The third shot leaves fits_width at its default and must not be named in either note.
    EXPECT_FALSE(util::contains(text, "03_Sink_Run")) << text;
}

}  // namespace
