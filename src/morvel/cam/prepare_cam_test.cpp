// CTest label: prepare_cam
// The Prepare CAM execute step with a recording stand-in of the setup
// driver: the refusals, the settings the driver receives, the progress and
// its Cancel, the DXF export (folders, counters, failures, files read back
// by ezdxf), the summary and its attention lines, and the run caches.
#include "morvel/cam/prepare_cam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/cam/cam.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/sheet_records.h"
#include "morvel/cam/tool_inventory.h"
#include "morvel/cam/test_support_prepare_cam.h"
#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"

namespace {

using namespace morvel::camtest;
namespace state = morvel::state;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
using ms::detail::DriverCall;
using ms::detail::RunSettings;

// A shelf-pin record at (x, y) of a 60 x 40 x 1.8 part's top face.
std::string pins(std::initializer_list<std::pair<double, double>> at, double dia = 0.5) {
    // Each pin becomes one record in centimetres: the height 1.8 is the top face, the depth 1.2
    // stops inside the 1.8 thick part, and the default diameter 0.5 is what ends up on the layer
    // DRILL_5MM. The result is the JSON text that the layout helpers attach to a part.
    util::OrderedJson list = util::OrderedJson::array();
    for (const auto& [x, y] : at)
        list.push_back({{"type", "shelf_pin"}, {"center", {x, y, 1.8}}, {"dia", dia}, {"depth", 1.2}});
    return util::compact_json(list);
}

class PrepareCam : public PrepareCamTest {
protected:
    // The files of a layout's sheets folder (names only).
    static std::vector<std::string> sheet_files(const std::string& folder) {
        // Only files are listed: a folder that bears a DXF name does not appear, which the test of
        // the unwritable sheet relies on.
        std::vector<std::string> out;
        for (const auto& f : morvel::test::files_in(takeoffs() / folder / "sheets")) out.push_back(f.filename().string());
        return out;
    }
    // Gives the newest dialog, so after several runs it is the last run's. It is null when no run
    // got as far as showing progress, which is why a test may have to check it before use.
    Ptr<core::ProgressDialog> progress() const {
        const auto& all = core::Application::get()->userInterface()->progress_dialogs();
        return all.empty() ? nullptr : all.back();
    }
    // Everything a run caches, filled by hand as a run would.
    static void fill_caches(ms::ReadCaches& c, const ms::PickedSheet& ps) {
        // The calls go through the same readers a run uses, and the check at the end demands that
        // all five stores hold something. Without it, a reader that stopped caching would let the
        // tests of empty caches pass for nothing. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ms::_part_meta(&c, ps.parts.front().first);
        ms::_tool_inventory(&c);
        auto body = ps.parts.front().first.body(0);
        ms::_scan(&c, body);
        ms::_bottom_profile_edges(&c, body);
        for (const auto& face : *body->faces()) ms::_face_loops(&c, face);
        ASSERT_FALSE(c.parts.empty() || !c.tools || c.sheet.scans.empty() || c.sheet.loops.empty() ||
                     c.sheet.seeds.empty());
    }
    // Must look at the same five stores as fill_caches. A store added to ReadCaches belongs in
    // both, or a value left in it goes unnoticed.
    static bool caches_empty(const ms::ReadCaches& c) {
        return c.parts.empty() && !c.tools && c.sheet.scans.empty() && c.sheet.loops.empty() && c.sheet.seeds.empty();
    }
};

// ============================================================ refusals

TEST_F(PrepareCam, NothingSelectedAndASelectionOutsideEveryLayoutAreRefused) {
    auto lay = layout("Nest - Plywood 18mm");
    auto run = open();
    run.select("camSheetSel", lay);
    // The dialog does have a selection, and it is gone by the time execute runs, so the command
    // has to answer with a message of its own.
    ASSERT_TRUE(run.ok(/*clear_selections=*/true));  // the host empties selections before execute
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              "Nothing selected.\n\nPick one or more Sheet_N boards, parts, or whole \"Nest - ...\" groups.");

    // This part sits directly under the root, outside any "Nest - ..." group. The selection is
    // therefore not empty but leads to no layout, which is the second refusal and has its own
    // text.
    auto stray = occ(root, "Cabinet_Base");
    panel(stray->component(), 500, 0, 560, 40, "Side");
    run_with({stray});
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1],
              "The selection is not part of a Morvel nest layout.\n\nSelect Sheet_N boards, parts, or \"Nest - ...\" "
              "groups created by Generate Cut List (3D visualization on).");
    // Neither refusal may leave a trace: no driver call, and not even an empty takeoffs folder.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(fs::exists(takeoffs()));
}

TEST_F(PrepareCam, ValuesTheHostCannotTakeAreRefusedBeforeAnything) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case changes the defaults and names the expected message, or nullopt where the settings
    // are accepted. Settings are in centimetres and messages in millimetres, so a bit of -0.3 is
    // reported as -3 mm. The limits on tabs and skin count only for the hold mode that uses them,
    // but a value that is no number is refused even when its input is hidden.
    struct Case {
        const char* name;
        std::function<void(RunSettings&)> set;
        std::optional<std::string> why;
    } cases[] = {
        {"the defaults", [](RunSettings&) {}, std::nullopt},
        {"a bit of 0", [](RunSettings& s) { s.cutter_cm = 0; },
         "Cutout Bit Diameter must be greater than 0 mm (it is 0 mm)."},
        {"a bit below 0", [](RunSettings& s) { s.cutter_cm = -0.3; },
         "Cutout Bit Diameter must be greater than 0 mm (it is -3 mm)."},
        {"a negative stepdown", [](RunSettings& s) { s.stepdown_cm = -0.05; },
         "Max Stepdown (0 = bit \u2212 1 mm) must be 0 mm or more (it is -0.5 mm)."},
        {"a negative bottom height", [](RunSettings& s) { s.bottom_height_cm = -0.1; },
         "Cutout Bottom Height must be 0 mm or more (it is -1 mm)."},
        {"a tab width of 0 with tabs", [](RunSettings& s) { s.tab_width_cm = 0; },
         "Tab Width must be greater than 0 mm (it is 0 mm)."},
        {"a tab height below 0 with tabs", [](RunSettings& s) { s.tab_height_cm = -0.2; },
         "Tab Height must be greater than 0 mm (it is -2 mm)."},
        {"a tab width of 0 on onion skin", [](RunSettings& s) { s.hold_mode = ms::HoldMode::Onion, s.tab_width_cm = 0; },
         std::nullopt},
        {"a skin of 0 on onion skin", [](RunSettings& s) { s.hold_mode = ms::HoldMode::Onion, s.onion_skin_cm = 0; },
         "Onion Skin Thickness must be greater than 0 mm (it is 0 mm)."},
        {"a skin of 0 with tabs", [](RunSettings& s) { s.onion_skin_cm = 0; }, std::nullopt},
        {"a negative stock side offset", [](RunSettings& s) { s.side_offset_cm = -0.5; }, std::nullopt},
        {"an infinite side offset", [=](RunSettings& s) { s.side_offset_cm = inf; },
         "Stock Side Offset must be a number of millimetres."},
        {"a hidden skin that is no number", [=](RunSettings& s) { s.hold_mode = ms::HoldMode::None, s.onion_skin_cm = nan; },
         "Onion Skin Thickness must be a number of millimetres."},
        {"the first of two: the bit", [](RunSettings& s) { s.cutter_cm = 0, s.tab_height_cm = 0; },
         "Cutout Bit Diameter must be greater than 0 mm (it is 0 mm)."},
        {"no setups: nothing reaches the host", [](RunSettings& s) { s.want_setups = false, s.cutter_cm = 0; },
         std::nullopt},
    };
    for (const auto& c : cases) {
        RunSettings s;
        // Must come before c.set: RunSettings starts with want_setups false, and without setups
        // the lengths are not checked, so every refusal would be missing. The last case relies on
        // this order to turn it off again.
        s.want_setups = true;
        c.set(s);
        EXPECT_EQ(ms::detail::refusal(s), c.why) << c.name;
    }

    // Through the dialog: one box, no driver call, no file, nothing read.
    auto lay = layout("Nest - Plywood 18mm");
    // The same sentence as in the table, now with "Nothing was changed." after it. The refusal
    // comes before the progress dialog is made, so none may exist afterwards.
    run_with({lay}, [](host::test::CommandRun& run) { run.set_value("camBitDia", 0.0); });
    EXPECT_EQ(boxes(), std::vector<std::string>{"Cutout Bit Diameter must be greater than 0 mm (it is 0 mm).\n\n"
                                                "Nothing was changed."});
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(fs::exists(takeoffs()));
    EXPECT_TRUE(core::Application::get()->userInterface()->progress_dialogs().empty());
}

// ============================================================ the driver call

TEST_F(PrepareCam, TheDriverGetsTheDialogAndTheCommandsFixedSettings) {
    auto a = layout("Nest - A", 2);
    // The nest's gap goes to the driver as the nest records it (its parts
    // lie further apart), the bit asked beside it.
    a->component()->attributes()->add(ms::FEATURES_GROUP, orvane::feature_kinds::CUT_GAP_ATTRIBUTE, "0.5");
    // The controls are moved off their starting values, so a setting that is not handed on shows
    // up as a default in the driver call. The gap recorded on the nest (0.5) and the bit (0.8)
    // differ on purpose, to show that neither replaces the other.
    run_with({a}, [](host::test::CommandRun& run) {
        run.set_value("camBitDia", 0.8);
        run.set_value("camStockSide", 0.3);
        run.set_check("camExcludeHoles", true);
        run.set_check("camExcludeHinges", true);
        run.set_value("camStepdown", 0.4);
        run.set_value("camBottomHeight", 0.02);
        run.set_integer("camFinishPasses", 1);
        run.pick("camHingeMode", "Drill");
        run.pick("camHoldMode", "Onion skin (leave skin, finish pass frees parts)");
        run.pick("camTabShape", "Rectangular");
        run.set_value("camTabWidth", 1.2);
        run.set_value("camTabHeight", 0.3);
        run.set_check("camTabsSmallOnly", true);
        run.set_value("camOnionSkin", 0.05);
        run.set_check("camGenerateNow", false);
        run.set_check("camDXF", false);
    });
    ASSERT_EQ(calls.size(), 1u);
    // Both boards go to the driver in one call, in sheet order, each under the name "<layout> /
    // Sheet_N" that its setup gets.
    EXPECT_EQ(calls[0].sheets, (std::vector<std::string>{"Nest - A / Sheet_1", "Nest - A / Sheet_2"}));
    const DriverCall& c = calls[0].call;
    const auto& o = c.opt;
    EXPECT_TRUE(o.progress_cb);
    // The skin_cm of the call stays 0.0 even on onion skin; the thickness from the dialog travels
    // in onion_skin_cm, checked below. The two strings and the numbers are compared as tuples, so
    // a failure prints all the fields of its half.
    EXPECT_EQ(std::make_tuple(c.skin_cm, c.cut_gap.value().cm(), o.cutter_cm, o.side_offset_cm, o.exclude_holes,
                              o.exclude_hinges, o.stepdown_cm, o.bottom_height_cm, o.finish_passes, o.hinge_mode,
                              o.hold_mode),
              std::make_tuple(0.0, 0.5, std::optional(0.8), 0.3, true, true, std::optional(0.4), std::optional(0.02),
                              1, ms::HingeCut::Drill, ms::HoldMode::Onion));
    // The tab count 4, compression off, common line on and the "plunge" entry have no input set
    // above: the command fixes them, so a change there is a change for every run.
    EXPECT_EQ(std::make_tuple(o.tab_width_cm, o.tab_height_cm, o.tab_count, o.tab_shape, o.tabs_small_only,
                              o.onion_skin_cm, o.compression, o.common_line, o.entry, o.generate_toolpaths),
              std::make_tuple(1.2, 0.3, 4, std::string("rectangular"), true, std::optional(0.05), false, true,
                              std::string("plunge"),
                              false));
    // The defaults go as the dialog seeds them: the bit the fit rule picks
    // for the nest's gap, of the shipped library's end mills.
    calls.clear();
    run_with({a});
    ASSERT_EQ(calls.size(), 1u);
    const DriverCall& d = calls[0].call;
    // The nest's gap of 0.5 cm is 5 mm, and the widest end mill that fits it is the 5 mm one, so
    // here bit and gap agree because of the fit rule and not because one was copied from the
    // other.
    EXPECT_EQ(d.opt.cutter_cm, std::optional(0.5));
    EXPECT_EQ(std::make_tuple(d.cut_gap.value().cm(), d.opt.hinge_mode, d.opt.hold_mode, d.opt.tab_shape, d.opt.onion_skin_cm,
                              d.opt.generate_toolpaths),
              std::make_tuple(0.5, ms::HingeCut::Pocket, ms::HoldMode::Tabs, std::string("triangular"),
                              std::optional(morvel::toolpath_rules::ONION_SKIN_DEFAULT_CM), true));
    // A nest that records no gap and whose parts face no other says none:
    // the driver is handed none beside the bit asked, never the bit as a gap.
    calls.clear();
    auto b = layout("Nest - B");
    run_with({b}, [](host::test::CommandRun& run) { run.set_value("camBitDia", 0.8); });
    ASSERT_EQ(calls.size(), 1u);
    // The missing gap has to stay missing. Passing the 0.8 bit in its place would tell the driver
    // of a distance between parts that nobody recorded.
    EXPECT_EQ(calls[0].call.cut_gap, std::nullopt);
    EXPECT_EQ(calls[0].call.opt.cutter_cm, std::optional(0.8));
}

TEST_F(PrepareCam, NothingTickedMakesNothing) {
    auto a = layout("Nest - A");
    run_with({a}, [](host::test::CommandRun& run) {
        run.set_check("camSetups", false);
        run.set_check("camDXF", false);
    });
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(progress());
    // The budget is one step plus one per sheet for each ticked output. With neither ticked that
    // leaves 1, so the bar still has a range, and the summary is its headline alone.
    EXPECT_EQ(progress()->maximumValue(), 1);
    EXPECT_FALSE(progress()->isShowing());
    EXPECT_EQ(boxes(), std::vector<std::string>{"Morvel \u2014 Prepare CAM (1 sheet(s) selected)"});
    EXPECT_FALSE(fs::exists(takeoffs()));
}

TEST_F(PrepareCam, TwoSheetsBudgetFiveStepsAndNeverShowMore) {
    auto a = layout("Nest - A", 2);
    std::vector<int> values;
    // Stands in for a driver that reports more often than planned. Two sheets with setups and DXF
    // give 1 + 2 + 2 = 5 steps; the sixth and seventh call must hold the bar at 5 and still return
    // true, since running over the budget is not a cancel.
    script = [&](const std::vector<ms::PickedSheet>&, const DriverCall& call) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(call.opt.progress_cb("step"));
            values.push_back(progress()->progressValue());
        }
        return ms::detail::SetupsMade{2, 4, {}};
    };
    run_with({a});
    EXPECT_EQ(progress()->maximumValue(), 5);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5, 5, 5}));
    EXPECT_EQ(sheet_files("Nest_-_A"), (std::vector<std::string>{"A_Sheet01.dxf", "A_Sheet02.dxf"}));
}

// ============================================================ cancel

TEST_F(PrepareCam, CancelDuringTheSetupsWritesNoFile) {
    // The summary is compared as a whole, elapsed time included, so the clock must not be the real
    // one.
    util::ScopedClock scoped(std::make_shared<util::FakeClock>());
    auto a = layout("Nest - A", 2);
    host::test::cancel_progress_at_pump(1);
    script = [&](const std::vector<ms::PickedSheet>&, const DriverCall& call) {
        // The press arrives while this call handles events, after it has looked for Cancel, so it
        // still returns true. The next call is the first to return false, and a driver has to stop
        // there.
        EXPECT_TRUE(call.opt.progress_cb("Opening the Manufacture workspace\u2026"));  // Cancel is pressed here
        EXPECT_FALSE(call.opt.progress_cb("Setup 1/2 \u2014 Nest - A / Sheet_1\u2026"));
        // The driver's note has to show up twice in the summary, as a bullet under the setups and
        // in the attention lines at the end. The export adds its own note, because it looks at
        // Cancel before it writes the first file.
        return ms::detail::SetupsMade{0, 0, {"Cancelled after 0 setup(s)."}, 0, {0}};
    };
    run_with({a});
    EXPECT_FALSE(fs::exists(takeoffs()));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              "Morvel \u2014 Prepare CAM (2 sheet(s) selected)\n"
              "\nManufacture setups created: 0 (toolpath ops: 0)\n"
              "  \u2022 Cancelled after 0 setup(s).\n"
              "  \u2022 DXF export cancelled after 0 file(s).\n"
              "\nDXF sheets written: 0 (mm) in 0.0 s\n\n"
              "\nLayers: none written.\n\n"
              "Cancelled after 0 setup(s).\nDXF export cancelled after 0 file(s).");
}

TEST_F(PrepareCam, TheRealDriverMakesTheSetupsAndSeesCancelThroughTheStep) {
    ms::detail::SETUP_DRIVER = ms::detail::run_setup_driver;
    auto a = layout("Nest - A", 3, pins({{10, 10}}));
    run_with({a}, [](host::test::CommandRun& run) { run.set_check("camDXF", false); });
    auto product = host::cam::CAM::cast(
        core::Application::get()->activeDocument()->products()->itemByProductType("CAMProductType"));
    ASSERT_TRUE(product);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(util::contains(boxes()[0], "\nManufacture setups created: 3 (toolpath ops: ")) << boxes()[0];
    for (const char* name : {"Nest - A / Sheet_1", "Nest - A / Sheet_2", "Nest - A / Sheet_3"})
        EXPECT_TRUE(product->setups()->itemByName(name)) << name;
    // DXF is off, so the budget is 1 + 3 = 4. The real driver uses it up exactly: one step for
    // opening the workspace and one for each setup.
    EXPECT_EQ(progress()->maximumValue(), 4);
    EXPECT_EQ(progress()->progressValue(), 4);

    // The run left Manufacture active: run from there, the command says
    // where it works and changes nothing.
    run_with({a});
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(util::startswith(boxes()[1], "Prepare CAM works on the design: switch to the Design workspace"))
        << boxes()[1];
    // Still the three setups of the first run, so the refusal came before anything was made or
    // replaced.
    EXPECT_EQ(product->setups()->count(), 3u);

    // Back in the Design workspace, Cancel pressed while the second setup is
    // made: the third is not, the DXF export writes nothing.
    core::Application::get()->userInterface()->workspaces()->itemById("FusionSolidEnvironment")->activate();
    host::test::cancel_progress_at_pump(2);
    run_with({a});
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_TRUE(util::contains(boxes()[2], "\nManufacture setups created: 1 (toolpath ops: ")) << boxes()[2];
    EXPECT_TRUE(util::contains(boxes()[2], "\n  \u2022 Cancelled after 1 setup(s).\n"));
    EXPECT_TRUE(util::contains(boxes()[2], "\n  \u2022 DXF export cancelled after 0 file(s).\n"));
    // This covers all three runs: the first had DXF unticked, the second was refused, and the
    // third was cancelled before the export wrote a file.
    EXPECT_FALSE(fs::exists(takeoffs()));
}

TEST_F(PrepareCam, CancelAfterTwoFilesListsTheirFolder) {
    auto a = layout("Nest - A", 3);
    // Without setups the export does the only pumping, one per sheet. The press at the second pump
    // is seen before the third sheet, so the sheet in progress is finished and two files remain.
    host::test::cancel_progress_at_pump(2);
    run_with({a}, [](host::test::CommandRun& run) { run.set_check("camSetups", false); });
    EXPECT_EQ(sheet_files("Nest_-_A"), (std::vector<std::string>{"A_Sheet01.dxf", "A_Sheet02.dxf"}));
    ASSERT_EQ(boxes().size(), 1u);
    const std::string folder = (takeoffs() / "Nest_-_A" / "sheets").string();
    EXPECT_TRUE(util::contains(boxes()[0], "  \u2022 DXF export cancelled after 2 file(s).\n\nDXF sheets written: 2 (mm) in "));
    // The folder is listed because files were written into it. After a cancel with no file at all,
    // that place in the summary stays empty.
    EXPECT_TRUE(util::contains(boxes()[0], " s\n" + folder + "\n")) << boxes()[0];
    EXPECT_TRUE(util::endswith(boxes()[0], "\nLayers: OUTLINE, LABEL.\n\nDXF export cancelled after 2 file(s)."));
}

// ============================================================ the DXF export

TEST_F(PrepareCam, AnUnwritableSheetIsNotedAndTheLaterSheetsAreWritten) {
    auto a = layout("Nest - A", 3);
    // The write of the second sheet fails because its name is taken by a folder. This works for
    // any user, unlike a test that takes away write permission.
    fs::create_directories(takeoffs() / "Nest_-_A" / "sheets" / "A_Sheet02.dxf");  // a folder where the file goes
    run_with({a}, [](host::test::CommandRun& run) { run.set_check("camSetups", false); });
    EXPECT_EQ(sheet_files("Nest_-_A"), (std::vector<std::string>{"A_Sheet01.dxf", "A_Sheet03.dxf"}));
    ASSERT_EQ(boxes().size(), 1u);
    // One failure is reported in three places: a bullet in the summary, the attention lines
    // without the bullet, and the log. The count of written sheets leaves it out.
    EXPECT_TRUE(util::contains(boxes()[0], "\n  \u2022 Sheet_2 DXF failed ("));
    EXPECT_TRUE(util::contains(boxes()[0], "\nDXF sheets written: 2 (mm) in "));
    EXPECT_TRUE(util::contains(boxes()[0], "\n\nSheet_2 DXF failed ("));  // on the attention list
    EXPECT_TRUE(logged("Prepare CAM: the DXF of Sheet_2 failed: "));
}

TEST_F(PrepareCam, SheetsWithoutMachiningLayersAreCountedByWhy) {
    auto lay = occ(root, "Nest - Mixed");
    // Sheet_1: nest-recorded parts without features; Sheet_2: an old part
    // without any record; Sheet_3: no part; Sheet_4: a part with holes.
    batched(board(lay, 1, 0, 0), 10, 10, 70, 50, "Plain");
    board(lay, 2, 300, 0);
    // This part hangs under the layout and not under the board. Only its position, x from 310 to
    // 370 on the board that starts at 300, ties it to Sheet_2.
    auto old = occ(lay->component(), "Old part");
    panel(old->component(), 310, 10, 370, 50, "Old part", 1.81);
    board(lay, 3, 600, 0);
    batched(board(lay, 4, 900, 0), 910, 10, 970, 50, "Drilled", pins({{10, 10}}));
    run_with({lay}, [](host::test::CommandRun& run) { run.set_check("camSetups", false); });
    EXPECT_EQ(sheet_files("Nest_-_Mixed").size(), 4u) << "every sheet is still written";
    ASSERT_EQ(boxes().size(), 1u);
    // Each count is 1: Sheet_2 for the missing record and Sheet_1 for parts without features. The
    // empty Sheet_3 falls under neither, and Sheet_4 has its drill layer. The text is matched
    // through to "Layers:", so a further note in between would fail the test.
    EXPECT_TRUE(util::contains(
        boxes()[0], "\n  \u2022 1 sheet(s) had no feature tags (layout predates feature tagging \u2014 re-run Generate "
                    "Cut List to refresh); OUTLINE/LABEL only.\n  \u2022 1 sheet(s) hold parts without holes or grooves "
                    "\u2014 OUTLINE/LABEL only.\n\nLayers: "));
}

TEST_F(PrepareCam, LayoutsWhoseSafeNamesMeetGetFoldersOfTheirOwn) {
    // Units: the folders of one run, layouts told apart by their records.
    auto rec = [](const char* name) {
        // Only the name is filled in. The folders are told apart by the record itself, so two
        // records stay two layouts even when their safe names are equal.
        auto l = std::make_shared<ms::NestLayout>();
        l->name = name;
        return std::shared_ptr<const ms::NestLayout>(l);
    };
    ms::detail::LayoutFolders folders;
    // The order of the requests decides the names. "Oak/Walnut" takes Oak_Walnut, "Oak Walnut"
    // meets it and gets the suffix _2, and the layout really named Oak_Walnut_2 then finds that
    // taken and becomes Oak_Walnut_2_2. The name ".." has nothing usable as a folder name and
    // becomes Morvel.
    const auto oak = rec("Oak/Walnut"), oak2 = rec("Oak Walnut"), literal = rec("Oak_Walnut_2"), dots = rec("..");
    EXPECT_EQ(folders.folder_of(oak), "Oak_Walnut");
    EXPECT_EQ(folders.folder_of(oak2), "Oak_Walnut_2");
    EXPECT_EQ(folders.folder_of(literal), "Oak_Walnut_2_2");
    EXPECT_EQ(folders.folder_of(oak), "Oak_Walnut") << "the same layout keeps its folder";
    EXPECT_EQ(folders.folder_of(dots), "Morvel");

    // Through the command: both layouts' sheets survive, run after run.
    auto a = layout("Nest - Oak/Walnut");
    auto b = layout("Nest - Oak Walnut");
    // The host keeps component names apart ("Sheet_1 (1)" in the second);
    // the files take the sheet names the labels print, whose stock codes
    // meet too and are told apart as the programs' are.
    const std::string a_file = "Oak-Walnut_Sheet01.dxf", b_file = "Oak-Walnut-2_Sheet01.dxf";
    // The second pass finds the folders of the first on disk. It has to use them again, since
    // names are kept apart within one run and not against what already exists; otherwise a folder
    // ending in _3 would appear.
    for (int pass = 0; pass < 2; ++pass) {
        run_with({a, b}, [](host::test::CommandRun& run) { run.set_check("camSetups", false); });
        EXPECT_EQ(sheet_files("Nest_-_Oak_Walnut"), std::vector<std::string>{a_file});
        EXPECT_EQ(sheet_files("Nest_-_Oak_Walnut_2"), std::vector<std::string>{b_file});
        EXPECT_FALSE(fs::exists(takeoffs() / "Nest_-_Oak_Walnut_3"));
        EXPECT_TRUE(util::contains(boxes().back(), "\nDXF sheets written: 2 (mm) in "));
    }
    // The text inside the second file shows that its label also goes by the board's number,
    // without the "(1)" the host added to the component name.
    EXPECT_TRUE(util::contains(util::read_file(takeoffs() / "Nest_-_Oak_Walnut_2" / "sheets" / b_file), "Sheet_1-P"));
}

// The stems are the sheet names the labels print, whatever suffix the host
// gave a board's component; stock codes that meet are told apart.
TEST(SheetStems, TheLabelsSheetNames) {
    // Traced: "Sheet_1 (2)" loses the host's suffix and becomes Sheet01, while 12 already has two
    // digits. "Oak/Walnut" and "Oak Walnut" both give the code Oak-Walnut, so the later one gets
    // -2. "Board" has no sheet number and "Sheet_0" none above 0, so both keep their names without
    // a stock code.
    EXPECT_EQ(ms::_sheet_stems({{"Nest - Laminated MDF 18mm", "Sheet_1 (2)"},
                                {"Nest - Laminated MDF 18mm", "Sheet_12"},
                                {"Nest - Oak/Walnut", "Sheet_3"},
                                {"Nest - Oak Walnut", "Sheet_3 (1)"},
                                {"Nest - Oak/Walnut", "Board"},
                                {"Nest - Oak/Walnut", "Sheet_0"}}),
              (std::vector<std::string>{"Laminated-MDF-18mm_Sheet01", "Laminated-MDF-18mm_Sheet12", "Oak-Walnut_Sheet03",
                                        "Oak-Walnut-2_Sheet03", "Board", "Sheet_0"}));
    EXPECT_TRUE(ms::_sheet_stems({}).empty());
}

// The legend names the layers the files hold and keys only the families
// among them.
TEST(LayerLegend, NamesTheLayersWritten) {
    // A family is explained once however many layers belong to it, and only if one of them is
    // present. With just OUTLINE and LABEL the brackets disappear altogether.
    EXPECT_EQ(ms::detail::layer_legend({"OUTLINE", "DADO_D8", "DADO_THRU", "DRILL_5MM", "LABEL"}),
              "\nLayers: OUTLINE, DADO_D8, DADO_THRU, DRILL_5MM, LABEL (DADO_D<mm> pocket depth; DADO_THRU through the "
              "board; DRILL_<mm>MM hole points).");
    EXPECT_EQ(ms::detail::layer_legend({"OUTLINE", "CUTOUT", "LABEL"}),
              "\nLayers: OUTLINE, CUTOUT, LABEL (CUTOUT openings cut through along their loop).");
    EXPECT_EQ(ms::detail::layer_legend({"OUTLINE", "LABEL"}), "\nLayers: OUTLINE, LABEL.");
    EXPECT_EQ(ms::detail::layer_legend({}), "\nLayers: none written.");
}

TEST_F(PrepareCam, ALayoutNamedDotDotWritesInsideTheTakeoffsFolder) {
    auto a = layout("Nest - A");
    auto picked = ms::_resolve_selection(design, {a->fullPathName()});
    ASSERT_EQ(picked.size(), 1u);
    // The layout record is shared and const, so a copy is renamed and put into the selection. The
    // component in the design keeps the name "Nest - A", and only what the export reads has
    // changed.
    auto renamed = std::make_shared<ms::NestLayout>(*picked[0].lay);
    renamed->name = "..";
    picked[0].lay = renamed;
    util::Report report;
    // The export is called directly, with a progress function that never cancels and the test's
    // own caches, so the first note in the report is already the export's.
    ms::detail::export_dxf(&caches, picked, [](const std::string&) { return true; }, report);
    const Lines& lines = report.notes;
    EXPECT_EQ(sheet_files("Morvel"), std::vector<std::string>{"Stock_Sheet01.dxf"});
    // Used as a plain path part, ".." would lead out of Morvel_Takeoffs and put the sheets next to
    // it.
    EXPECT_EQ(morvel::test::files_in(takeoffs().parent_path()).size(), 0u) << "nothing beside Morvel_Takeoffs";
    EXPECT_TRUE(util::contains(lines[0], (takeoffs() / "Morvel" / "sheets").string()));
}

TEST_F(PrepareCam, EzdxfReadsEveryFileAndASecondRunReplacesThem) {
    auto a = occ(root, "Nest - Plywood 18mm");
    auto a1 = board(a, 1, 0, 0);
    batched(a1, 10, 10, 70, 50, "Side L", pins({{10, 10}, {50, 30}}));
    // A part laid a quarter turn: its 60 x 40 source stands 40 x 60 on the board.
    tag(panel(a1->component(), 100, 10, 140, 70, "Shelf", 1.81), nest("Shelf", 1, true), pins({{30, 20}}));
    batched(board(a, 2, 300, 0), 320, 30, 380, 70, "Back");
    auto b = occ(root, "Nest - Laminated MDF 18mm");
    batched(board(b, 1, 0, 200), 0, 200, 60, 240, "Door \u00e9");  // a name outside ASCII
    // The second pass writes over the files of the first. The expected folder lists below hold
    // each name once, so a leftover or a second copy would be found.
    for (int pass = 0; pass < 2; ++pass)
        run_with({a, b}, [](host::test::CommandRun& run) { run.set_check("camSetups", false); });

    const fs::path fa = takeoffs() / "Nest_-_Plywood_18mm" / "sheets", fb = takeoffs() / "Nest_-_Laminated_MDF_18mm" / "sheets";
    const std::string a1_file = "Plywood-18mm_Sheet01.dxf", a2_file = "Plywood-18mm_Sheet02.dxf";
    const std::string b_file = "Laminated-MDF-18mm_Sheet01.dxf";
    using J = util::OrderedJson;
    // Positions are in millimetres from the board's own corner, not from the design's origin.
    // "Back" lies at (320, 30) on a board that starts at (300, 0), which gives (200, 300).
    auto part = [](const char* label, double x, double y, double w, double h) {
        return J{{"label", label}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
    };
    // The three drill points of the first file are the two pins of "Side L" and the one of
    // "Shelf". An empty object for the other files means that no drill layer is expected there,
    // which is more than leaving the drills unchecked.
    const J expect = {
        {"folders", {{fa.string(), {a1_file, a2_file}}, {fb.string(), {b_file}}}},
        {"sheets",
         {{{"file", (fa / a1_file).string()}, {"width", 2440}, {"height", 1220},
           {"parts", {part("Side L", 100, 100, 600, 400), part("Shelf", 1000, 100, 400, 600)}},
           {"drills", {{"DRILL_5MM", 3}}}},
          {{"file", (fa / a2_file).string()}, {"width", 2440}, {"height", 1220},
           {"parts", {part("Back", 200, 300, 600, 400)}}, {"drills", J::object()}},
          {{"file", (fb / b_file).string()}, {"width", 2440}, {"height", 1220},
           {"parts", {part("Door \u00e9", 0, 0, 600, 400)}}, {"drills", J::object()}}}}};
    morvel::test::TempDir tmp("expect");
    ASSERT_TRUE(util::atomic_write(tmp / "expect.json", util::indented_json(expect)));
    const auto r = morvel::test::run_program(
        {morvel::test::SYSTEM_PYTHON,
         (fs::path(MORVEL_SOURCE_DIR) / "src/morvel/cam/testdata/check_prepare_dxf.py").string(),
         (tmp / "expect.json").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(util::contains(r.output, "check_prepare_dxf: 3 files, 4 parts, 3 drill points: all good")) << r.output;
}

// ============================================================ summary and failures

TEST_F(PrepareCam, TheWholeSummaryOnAFakeClock) {
    // The summary prints elapsed seconds, so the golden text can only be matched with a clock that
    // gives the same readings on every run.
    auto clock = std::make_shared<util::FakeClock>(100.0, 0.125);
    util::ScopedClock scoped(clock);
    auto a = layout("Nest - Plywood 16mm Grey", 2, pins({{10, 10}, {50, 30}}));
    auto b = layout("Nest - Laminated MDF 18mm");
    run_with({b, a});
    ASSERT_EQ(boxes().size(), 1u);
    // The takeoffs folder differs from run to run and is replaced before the comparison; the rest
    // of the text has to match exactly.
    const std::string text = util::replace(boxes()[0], takeoffs().string(), "<takeoffs>");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/cam/testdata/prepare_cam_summary.golden", text), "");
    EXPECT_TRUE(logged("Morvel \u2014 Prepare CAM: Morvel \u2014 Prepare CAM (3 sheet(s) selected)"));
}

TEST_F(PrepareCam, AFailureLeavingTheRunIsShownOnceAfterTheCleanUp) {
    auto a = layout("Nest - A", 2);
    // The return type is written out because the body only throws, and a lambda without it would
    // return void and not fit script. The caches are filled before the throw, so the failure
    // happens with work already read.
    script = [&](const std::vector<ms::PickedSheet>& picked, const DriverCall& call) -> ms::detail::SetupsMade {
        call.opt.progress_cb("Opening the Manufacture workspace\u2026");
        fill_caches(*handed, picked[0]);
        throw std::runtime_error("the setup broke");
    };
    run_with({a});
    EXPECT_TRUE(caches_empty(caches)) << "what the failed command read stays its own";
    // The exception skips the normal end of the run, so the progress dialog has to be closed on
    // the way out. If it were not, it would stay on screen behind the failure box.
    EXPECT_FALSE(progress()->isShowing());
    ASSERT_EQ(boxes().size(), 1u) << "the failure, and no summary";
    EXPECT_TRUE(util::startswith(boxes()[0], "Prepare CAM failed:\nthe setup broke\n"));
    EXPECT_TRUE(util::endswith(boxes()[0], "\n\nSetups and DXF files made before the failure are kept; the log has "
                                           "the details."));
    EXPECT_TRUE(logged("Prepare CAM failed: the setup broke"));
    EXPECT_FALSE(fs::exists(takeoffs()));
    // The command deals with the exception itself. One that got past the execute handler would be
    // recorded here and reported a second time.
    EXPECT_TRUE(host::test::handler_errors().empty()) << "nothing reaches the host";
}

TEST_F(PrepareCam, EachCommandReadsThroughCachesOfItsOwn) {
    auto a = layout("Nest - A", 1, pins({{10, 10}}));
    // What other work read (here the test's own caches) no command reads
    // through or empties.
    fill_caches(caches, ms::_resolve_selection(design, {a->fullPathName()})[0]);
    // Kept from before the runs, to tell at the end whether the entry is still the same one or was
    // dropped and read again.
    const auto held = caches.parts.begin()->second.meta;
    int runs = 0;
    script = [&](const std::vector<ms::PickedSheet>& picked, const DriverCall&) {
        ++runs;
        EXPECT_NE(handed, &caches);
        EXPECT_TRUE(handed && caches_empty(*handed)) << "each command starts with nothing read";
        // Filling the command's caches gives the second run its meaning: if the two runs shared
        // them, the check for emptiness above would fail the second time.
        fill_caches(*handed, picked[0]);
        return made;
    };
    run_with({a});
    run_with({a});
    // The checks inside script count only if it was called, and this shows that it was, once for
    // each run.
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(caches.parts.size(), 1u);
    EXPECT_EQ(caches.parts.begin()->second.meta, held);
    EXPECT_TRUE(caches.tools && !caches.sheet.scans.empty());
}

TEST(PrepareCamAttention, LinesThatNeedTheUser) {
    // The writer says which notes need attention, not their words: a sheet
    // folder named "failed" is a plain note.
    util::Report report;
    // Only lines added with warn may come back, in their order and without the leading bullet. The
    // last note has "failed" in its path and the contour warning has "FAILED" in its text, so
    // picking lines by their words would get one of them wrong.
    report.note("Morvel \u2014 Prepare CAM (1 sheet(s) selected)");
    report.note("\nManufacture setups created: 1 (toolpath ops: 3)");
    report.warn("  \u2022 \u26a0 a warning");
    report.warn("  \u2022 Sheet: contour op FAILED (x).");
    report.warn("  \u2022 Cancelled after 1 setup(s).");
    report.note("  \u2022 plain note");
    report.note("\nDXF sheets written: 1 (mm) in 0.0 s\n/home/failed/sheets");
    EXPECT_EQ(ms::detail::attention_lines(report),
              (Lines{"\u26a0 a warning", "Sheet: contour op FAILED (x).", "Cancelled after 1 setup(s)."}));
}

}  // namespace
