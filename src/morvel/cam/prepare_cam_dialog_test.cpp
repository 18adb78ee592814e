// CTest label: prepare_cam
// The Prepare CAM dialog: its inputs against a golden dump, the seeds from
// the last nesting run, the design-mode guard, the handlers it keeps, the
// visibility rules, and the settings the execute step reads back.
#include "morvel/cam/prepare_cam.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/core/ui_dump.h"
#include "morvel/cam/test_support_prepare_cam.h"
#include "morvel/cam/nest_params.h"
#include "testing/testing.h"
#include "util/files.h"

namespace {

using namespace morvel::camtest;
namespace state = morvel::state;
using ms::detail::RunSettings;

// The helpers look an input up by id and use the result at once, so they suit only a dialog that
// holds that input. The tests about missing inputs ask itemById instead and check what it returns.
class PrepareCamDialog : public PrepareCamTest {
protected:
    static bool shown(const host::test::CommandRun& run, const char* id) { return run.input(id)->isVisible(); }
    // Visibility of Hinge Cups, the four tab inputs and the skin thickness.
    static std::string shows(const host::test::CommandRun& run) {
        // Builds six characters in a fixed order, where a hidden input leaves a dash in its place.
        // The defaults read "HTTTT-", and onion skin with the hinge choice still shown reads
        // "H----S", so one comparison checks the hidden inputs as well as the shown ones.
        std::string s = shown(run, "camHingeMode") ? "H" : "-";
        for (const char* id : {"camTabShape", "camTabWidth", "camTabHeight", "camTabsSmallOnly"})
            s += shown(run, id) ? "T" : "-";
        return s + (shown(run, "camOnionSkin") ? "S" : "-");
    }
    static double mm(const host::test::CommandRun& run, const char* id) {
        // Input values are held in centimetres whatever unit the dialog displays, so a value of
        // 0.6 comes back as 6 mm.
        return core::ValueCommandInput::cast(run.input(id))->value() * 10.0;
    }
};

TEST_F(PrepareCamDialog, TwentyThreeInputsAsTheGoldenDumpShowsThem) {
    auto run = open();
    ASSERT_TRUE(run.is_open());
    std::string dump = host::test::input_tree_dump(run.command());
    // The source folder differs from one checkout to the next; with a fixed word in its place the
    // golden file matches on every machine.
    dump = util::replace(dump, std::string(MORVEL_SOURCE_DIR), "<root>");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/cam/testdata/prepare_cam_dialog.golden", dump), "");
    std::size_t inputs = 0;
    // The comparison adds 0 or 1, so a line of the dump counts only when it begins with "input ".
    // An input added to the dialog changes both this count and the golden file.
    for (const auto& line : util::split(dump, "\n")) inputs += util::startswith(line, "input ");
    EXPECT_EQ(inputs, 23u);
    run.cancel();
}

// A design without a nest: the cutter that fits the last nesting run's gap
// (the shipped library's end mills: 3, 4, 5, 6, 8 and 12 mm).
TEST_F(PrepareCamDialog, SeedsComeFromTheLastNestingRun) {
    // The bit comes from the file's gap, the side offset from the margin in memory or else from
    // the file's. A gap of 0.55 cm is 5.5 mm: the 6 mm end mill does not fit, the 5 mm one does,
    // and the margin of 1 cm gives 10 mm. With no usable gap the bit is 6 mm, and with no margin
    // the offset is 0.
    struct Case {
        const char* name;
        std::optional<double> margin;  // the shared state
        const char* file;              // nest_params.json, or none
        double bit_mm, side_mm;
    } cases[] = {
        {"first use", {}, nullptr, 6, 0},
        {"the file of an earlier session", {}, R"({"cut_gap_cm": 0.4, "margin_cm": 0.8})", 4, 8},
        {"a gap between two end mills: the wider that fits", {}, R"({"cut_gap_cm": 0.55, "margin_cm": 1})", 5, 10},
        {"a margin in memory wins over the file's", 0.5, R"({"cut_gap_cm": 0.3, "margin_cm": 0.8})", 3, 5},
        {"a gap of 0", {}, R"({"cut_gap_cm": 0, "margin_cm": 0})", 6, 0},
        {"a file that is no JSON", {}, "{", 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sources are reset for each case, the shared margin here and the file on the next
        // line. Otherwise "a file that is no JSON" could pass or fail on what the case before it
        // left behind.
        state::_last_nest_margin_cm = c.margin;
        std::filesystem::remove(ms::_nest_params_path());
        if (c.file) {
            std::filesystem::create_directories(ms::_nest_params_path().parent_path());
            ASSERT_TRUE(util::atomic_write(ms::_nest_params_path(), c.file));
        }
        // The dialog is opened only after the state and the file are in place, because the seeds
        // are read while the inputs are built.
        auto run = open();
        EXPECT_DOUBLE_EQ(mm(run, "camBitDia"), c.bit_mm);
        EXPECT_DOUBLE_EQ(mm(run, "camStockSide"), c.side_mm);
        run.cancel();
    }
}

TEST(PrepareCamSeeds, TheRuleTakesAPositiveCutterAndAnyMargin) {
    // The gap is 0.8 cm in every case and no expected bit is 0.8, which pins that dialog_seeds
    // does not take the gap for a cutter. Finding the cutter that fits the gap happens before this
    // rule, and its result comes in as cutter_cm.
    const auto P = [](std::optional<double> margin_cm) {
        return morvel::toolpath_rules::NestParams{orvane::CutGap::from_cm(0.8), margin_cm};
    };
    // A cutter must be above 0 to be used: 0.3 stays 0.3, while none, 0.0 and -0.1 all give 0.6.
    // The margin has no such limit, so -0.2 passes through as the side offset, and only a missing
    // margin becomes 0.
    const struct {
        std::optional<double> cutter_cm;
        morvel::toolpath_rules::NestParams last;
        double bit_cm, side_cm;
    } cases[] = {{{}, P({}), 0.6, 0.0},   {0.3, P(1.0), 0.3, 1.0},     {0.0, P(0.0), 0.6, 0.0},
                 {-0.1, P(-0.2), 0.6, -0.2}, {{}, P(0.5), 0.6, 0.5}, {0.4, P({}), 0.4, 0.0}};
    for (const auto& c : cases) {
        const auto seeds = ms::detail::dialog_seeds(c.cutter_cm, c.last);
        // Exact comparison of doubles is fine here, since the rule hands a value on or replaces it
        // by a constant and does no arithmetic on it.
        EXPECT_EQ(std::make_pair(seeds.cutter_cm, seeds.side_offset_cm), std::make_pair(c.bit_cm, c.side_cm));
    }
}

TEST_F(PrepareCamDialog, APartDesignGetsNoInputAndNoHandler) {
    // After the switch to a part design the command is registered by hand, with the real created
    // handler, so that open() runs the guard itself rather than a prepared dialog.
    fresh({{"design_intent", 0}});
    auto def = core::Application::get()->userInterface()->commandDefinitions()->addButtonDefinition(
        "MorvelPrepareCAM", "Prepare CAM", "", "");
    def->commandCreated().add(std::make_shared<ms::MachiningSetupCreatedHandler>());
    auto run = open();
    EXPECT_FALSE(run.command()->commandInputs()->itemById("camInfo"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("camSheetSel"));
    EXPECT_TRUE(state::_handlers.empty());
    // The guard may leave no dialog open, and only an open one can be cancelled.
    if (run.is_open()) run.cancel();
}

TEST_F(PrepareCamDialog, EachOpeningKeepsItsTwoHandlers) {
    // Cancelling does not drop the handlers, so three openings leave 3 x 2 = 6. Places 4 and 5
    // belong to the third opening, the execute handler before the input-changed one; a change in
    // the order of registration shows up here.
    for (int i = 0; i < 3; ++i) open().cancel();
    EXPECT_EQ(state::_handlers.size(), 6u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ms::MachiningSetupExecuteHandler>(state::_handlers[4]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ms::MachiningSetupInputChangedHandler>(state::_handlers[5]));
}

TEST_F(PrepareCamDialog, AFailingInputLeavesTheDialogAsBuiltSoFarAndTheLogSaysWhy) {
    // The fault hits one input in the middle of the build. Hinge Cups comes before it and is
    // there; the hold choice and the skin thickness after it are not. Since the handlers are added
    // last, a dialog that is only half built gets none and its OK cannot start a run.
    host::test::add_fault({.member = "CommandInputs::addDropDownCommandInput", .object_name = "camHoldMode"});
    auto run = open();
    EXPECT_TRUE(run.command()->commandInputs()->itemById("camHingeMode"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("camHoldMode"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("camOnionSkin"));
    EXPECT_TRUE(state::_handlers.empty()) << "the handlers come after the inputs";
    EXPECT_TRUE(logged("Prepare CAM dialog failed: "));
    run.cancel();
}

TEST_F(PrepareCamDialog, RefusedSizesAndWidthStillBuildTheDialog) {
    // Both refusals concern looks only, so each is logged and the build goes on. The skin
    // thickness, which comes late in the dialog, and the two handlers show that it reached the
    // end.
    host::test::add_fault({.member = "Command::setDialogMinimumSize"});
    host::test::add_fault({.member = "CommandInput::isFullWidth"});
    auto run = open();
    EXPECT_TRUE(run.command()->commandInputs()->itemById("camOnionSkin"));
    EXPECT_EQ(state::_handlers.size(), 2u);
    EXPECT_TRUE(logged("Prepare CAM dialog: the dialog sizes"));
    EXPECT_TRUE(logged("Prepare CAM dialog: the info box at full width"));
    run.cancel();
}

// ============================================================ visibility

TEST_F(PrepareCamDialog, VisibilityFollowsTheHoldChoiceAndTheHingeBox) {
    auto run = open();
    EXPECT_EQ(shows(run), "HTTTT-") << "the defaults";
    // "Drill" is picked before the box hides the input, so that the check after hiding can tell a
    // kept choice from the "2D Pocket" the dialog starts with.
    run.pick("camHingeMode", "Drill");
    run.set_check("camExcludeHinges", true);
    EXPECT_EQ(shows(run), "-TTTT-");
    EXPECT_EQ(core::DropDownCommandInput::cast(run.input("camHingeMode"))->selectedItem()->name(), "Drill");
    run.set_check("camExcludeHinges", false);
    EXPECT_EQ(shows(run), "HTTTT-");

    // The width is changed while the tabs are in use and looked at again once they are hidden. The
    // host holds 1.5 cm, which the helper reports as 15 mm.
    run.set_value("camTabWidth", 1.5);
    const struct {
        const char* item;
        const char* shows;
    } holds[] = {
        {"Onion skin (leave skin, finish pass frees parts)", "H----S"},
        {"None (vacuum table holds everything)", "H-----"},
        {"Holding tabs (+ removal passes)", "HTTTT-"},
        {"None (vacuum table holds everything)", "H-----"},
    };
    // The rows build on one another in a single dialog: "None" is reached once from onion skin and
    // once from tabs, and the last row leaves the tab inputs hidden for the checks that follow.
    for (const auto& h : holds) {
        run.pick("camHoldMode", h.item);
        EXPECT_EQ(shows(run), h.shows) << h.item;
    }
    run.set_value("camStockSide", 0.2);  // any other change leaves every visibility as it was
    EXPECT_EQ(shows(run), "H-----");
    EXPECT_DOUBLE_EQ(mm(run, "camTabWidth"), 15.0) << "a hidden input keeps its value";
    // read_settings returns the width of a hidden input too. Which lengths matter for the chosen
    // way of holding is decided later, in the refusal check and the driver.
    EXPECT_DOUBLE_EQ(ms::detail::read_settings(run.command()->commandInputs()).tab_width_cm, 1.5);
    run.cancel();
}

TEST_F(PrepareCamDialog, RulesOverACollectionThatLacksTheirSwitches) {
    // A dialog of another make: no "Exclude Hinges", no "Hold Parts By".
    auto def = core::Application::get()->userInterface()->commandDefinitions()->addButtonDefinition("Other", "Other",
                                                                                                     "");
    auto run = host::test::start_command("Other");
    auto inputs = run.command()->commandInputs();
    auto hinge = inputs->addDropDownCommandInput("camHingeMode", "Hinge Cups", core::DropDownStyles::TextListDropDownStyle);
    auto width = inputs->addValueInput("camTabWidth", "Tab Width", "mm", core::ValueInput::createByReal(1.0));
    auto skin = inputs->addValueInput("camOnionSkin", "Onion Skin", "mm", core::ValueInput::createByReal(0.04));
    // The tab width and the skin start out opposite to what the rule should give, so a rule that
    // did nothing would fail. Without the hold choice the rule falls back to tabs: width shown,
    // skin hidden.
    hinge->isVisible(false);
    width->isVisible(false);
    skin->isVisible(true);
    ms::_sync_cam_visibility(inputs);
    EXPECT_FALSE(hinge->isVisible()) << "without the check box the hinge rule changes nothing";
    EXPECT_TRUE(width->isVisible());
    EXPECT_FALSE(skin->isVisible());

    // A host failure ends its own rule only.
    host::test::add_fault({.member = "CommandInput::isVisible", .object_name = "camTabWidth"});
    // The skin is made visible again although the tabs rule would hide it. The rule reaches the
    // tab width first and fails there, so the skin stays visible, which tells this outcome from a
    // finished rule.
    skin->isVisible(true);
    ms::_sync_cam_visibility(inputs);
    EXPECT_TRUE(skin->isVisible()) << "the holding rule stopped at the tab width";
    EXPECT_TRUE(logged("Prepare CAM: the holding inputs' visibility failed"));
    run.cancel();
}

// ============================================================ settings read back

TEST_F(PrepareCamDialog, DropDownItemsMapToTheirSettings) {
    namespace cc = morvel::cam_choices;
    // Enum settings are turned into their words, so that one table of strings covers both the enum
    // fields and the tab shape, which is a string already.
    const auto hinge = [](const RunSettings& s) { return std::string(cc::word(s.hinge_mode)); };
    const auto hold_of = [](const RunSettings& s) { return std::string(cc::word(s.hold_mode)); };
    const auto shape = [](const RunSettings& s) { return s.tab_shape; };
    const struct {
        const char* input;
        const char* item;
        std::function<std::string(const RunSettings&)> field;
        const char* want;
    } cases[] = {
        {"camHingeMode", "2D Pocket", hinge, "pocket"},
        {"camHingeMode", "Drill", hinge, "drill"},
        {"camHoldMode", "Holding tabs (+ removal passes)", hold_of, "tabs"},
        {"camHoldMode", "Onion skin (leave skin, finish pass frees parts)", hold_of, "onion"},
        {"camHoldMode", "None (vacuum table holds everything)", hold_of, "none"},
        {"camTabShape", "Triangular (cutter ramps over \u2014 no retract marks)", shape, "triangular"},
        {"camTabShape", "Rectangular", shape, "rectangular"},
    };
    auto run = open();
    const auto inputs = run.command()->commandInputs();
    // One dialog serves every row, and read_settings works out the setting from the selected item
    // anew each time, so no row needs the dialog put back.
    for (const auto& c : cases) {
        run.pick(c.input, c.item);
        EXPECT_EQ(c.field(ms::detail::read_settings(inputs)), c.want) << c.item;
    }
    // A name holding both key words is onion skin; no selected item is the default.
    auto hold = core::DropDownCommandInput::cast(run.input("camHoldMode"));
    // Only the item's name changes, not its place in the list. The new name holds "None" as well
    // as "onion", so the result depends on onion being tested first.
    hold->selectedItem()->name("None of the onion kind");
    EXPECT_EQ(ms::detail::read_settings(inputs).hold_mode, cc::HoldMode::Onion);
    for (const char* id : {"camHingeMode", "camHoldMode", "camTabShape"})
        core::DropDownCommandInput::cast(run.input(id))->selectedItem()->isSelected(false);
    // With nothing selected, read_settings uses fallbacks of its own. For the hinges that is
    // Drill, although a freshly opened dialog has 2D Pocket selected. The hold choice and the tab
    // shape were on other values just before, so Tabs and "triangular" cannot be left over.
    const RunSettings s = ms::detail::read_settings(inputs);
    EXPECT_EQ(s.hinge_mode, cc::HingeCut::Drill);
    EXPECT_EQ(s.hold_mode, cc::HoldMode::Tabs);
    EXPECT_EQ(s.tab_shape, "triangular");
    run.cancel();
}

TEST_F(PrepareCamDialog, SettingsOfTheDialogAndOfOneWithoutInputs) {
    auto run = open();
    run.set_value("camBitDia", 0.8);
    run.set_check("camGenerateNow", false);
    run.set_value("camStockSide", -0.1);
    run.set_check("camExcludeHoles", true);
    run.set_value("camStepdown", 0.3);
    run.set_value("camBottomHeight", 0.05);
    run.set_integer("camFinishPasses", 2);
    run.set_check("camTabsSmallOnly", true);
    run.set_value("camOnionSkin", 0.06);
    run.set_value("camTabWidth", 1.2);
    run.set_value("camTabHeight", 0.4);
    // Lengths are in centimetres, as the dialog holds them. The fields this test does not touch
    // (setups, DXF, hinges, hinge mode, hold mode, tab shape) carry the dialog's own starting
    // values.
    RunSettings want{.want_setups = true, .want_dxf = true, .want_generate = false, .cutter_cm = 0.8,
                     .side_offset_cm = -0.1, .exclude_holes = true, .exclude_hinges = false, .stepdown_cm = 0.3,
                     .bottom_height_cm = 0.05, .finish_passes = 2, .hinge_mode = ms::HingeCut::Pocket, .hold_mode = ms::HoldMode::Tabs,
                     .tab_shape = "triangular", .tabs_small_only = true, .onion_skin_cm = 0.06, .tab_width_cm = 1.2,
                     .tab_height_cm = 0.4};
    EXPECT_EQ(ms::detail::read_settings(run.command()->commandInputs()), want);
    run.cancel();

    // A dialog without any of the inputs: no setups, no files, toolpaths wanted.
    core::Application::get()->userInterface()->commandDefinitions()->addButtonDefinition("Bare", "Bare", "");
    auto bare = host::test::start_command("Bare");
    // A missing input leaves the default of RunSettings, which is not the same as the dialog's
    // starting value: setups and DXF are ticked in the dialog but false here. Code that builds a
    // RunSettings by hand must therefore turn want_setups on itself.
    const RunSettings s = ms::detail::read_settings(bare.command()->commandInputs());
    EXPECT_EQ(s, RunSettings{});
    EXPECT_FALSE(s.want_setups);
    EXPECT_FALSE(s.want_dxf);
    EXPECT_TRUE(s.want_generate);
    EXPECT_DOUBLE_EQ(s.onion_skin_cm, morvel::toolpath_rules::ONION_SKIN_DEFAULT_CM);
    bare.cancel();
}

}  // namespace
