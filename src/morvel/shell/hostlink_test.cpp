// CTest label: shell
#include "morvel/shell/hostlink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "host/core/controls.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "morvel/shell/test_support_shell.h"
#include "morvel/shell/morvel_loader.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace hl = morvel::hostlink;
namespace state = morvel::state;
using host::test::add_fault;
using host::test::FaultRule;
using morvel::testing::ShellTest;
using Ids = std::vector<std::string>;

namespace {

// In placement order, because the vectors are compared element by element. MorvelFlipPieceNow is
// missing since it is offered from the right-click menu and not as a button, MorvelPostGcode sits
// on the Manufacture panel, and MorvelRender needs SHOW_RENDER.
const Ids kDesignControls = {"MorvelBuild",      "MorvelTakeoff",   "MorvelPhotoShoot", "MorvelTheme",
                             "MorvelPrepareCAM", "MorvelFlipPiece", "MorvelPricing",    "MorvelStandards"};
// Ten definitions: the eight Design buttons plus MorvelFlipPieceNow and MorvelPostGcode. The order
// is that of MORVEL_CMD_IDS with MorvelRender left out, so a new command has to be entered at the
// same position here.
const Ids kDefinitions = {"MorvelBuild",     "MorvelTakeoff",      "MorvelPhotoShoot", "MorvelTheme",
                          "MorvelPrepareCAM", "MorvelFlipPiece",   "MorvelFlipPieceNow", "MorvelPricing",
                          "MorvelStandards", "MorvelPostGcode"};

FaultRule fault(const char* member, int nth = 0, int count = -1) {
    FaultRule r;
    r.member = member;
    r.nth = nth;
    r.count = count;
    return r;
}

// A shop library file in resources/materials that the host refuses to load.
void refused_library(const fs::path& root) {
    // The folder has to exist first, because an ofstream does not create missing directories and
    // the library file would silently not be written.
    fs::create_directories(root / "resources" / "materials");
    // The extension is in capitals on purpose for the callers: they expect one load call or a
    // warning naming this very file, so a search that matched lower-case extensions alone would
    // fail them.
    std::ofstream(root / "resources" / "materials" / "Shop.ADSKLIB") << "x";
    host::test::add_fault(fault("MaterialLibraries::load"));
}

}  // namespace

// Adds nothing to ShellTest, which supplies the helpers used throughout (reset_host, ui, toolbar,
// panel, controls_of, logged, root_); the separate name just groups the tests.
class StartUp : public ShellTest {};

// Collects three toolbar dumps under headings into one string, which is compared with the golden
// file and then with the driver's output. A change to a heading or to the dump format therefore
// has to be made in the golden file and in the driver as well.
TEST_F(StartUp, ToolbarAfterRunAndAfterStopMatchesGolden) {
    std::string dumps = "== before run\n" + toolbar();
    // Goes through the loader's entry points and not hl::run, so this test also covers the path
    // from the loader to the shell.
    morvel_loader::run();
    dumps += "== after run\n" + toolbar();
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), kDesignControls);
    EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), Ids{"MorvelPostGcode"});
    EXPECT_EQ(morvel_definitions(), kDefinitions);
    EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel")->name(), "Morvel");
    EXPECT_EQ(panel("CAMEnvironment", "MorvelCamPanel")->name(), "Morvel");
    EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel")->parentTab()->id(), "SolidTab");
    // The render command's slot stays null because SHOW_RENDER is false here; ConfigurationsTable
    // covers the other setting.
    EXPECT_EQ(state::_imagery_tool_def, nullptr);
    // One created handler for each of the ten definitions. The right-click handler is kept in a
    // slot of its own and does not add to this count.
    EXPECT_EQ(state::_handlers.size(), 10u);
    morvel_loader::stop();
    dumps += "== after stop\n" + toolbar();
    EXPECT_TRUE(morvel_definitions().empty());
    EXPECT_TRUE(state::_handlers.empty());
    // An empty string from golden_diff means that the text matches, so on a mismatch the test
    // output shows the difference itself.
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/shell/hostlink_toolbar.golden", dumps), "");
    // The driver prints the same three dumps.
    if (const auto host_exe = morvel::test::build_program("morvel-host").string(); fs::exists(host_exe)) {
        // Reached only when the driver executable has been built; without it this second
        // comparison is skipped and the test can still pass.
        std::string driver = morvel::test::run_program({host_exe, "toolbar"}).output;
        // The test's root directory is replaced by a fixed placeholder in the driver's text so
        // that it can equal the dumps made in this process.
        EXPECT_EQ(util::replace(driver, root_.string(), "<root>"), dumps);
    }
}

// Each row starts the add-in in a differently equipped host and checks what was placed, then that
// stop leaves no definition behind. A missing tab moves a panel elsewhere, whereas a missing
// workspace costs the commands that belong to it.
TEST_F(StartUp, ConfigurationsTable) {
    struct Case {
        const char* name;
        util::Json profile;
        bool render;
        Ids design_controls;
        Ids cam_controls;
        // Ten as shipped and eleven with render. Without the Manufacture workspace it is nine,
        // because Post G-code is not even defined when its panel cannot be had; without the Design
        // workspace nothing is registered at all, Post G-code included.
        std::size_t definitions;
        // Null means that no Design panel is expected, and the checks below branch on it.
        const char* design_tab;  // where the Design panel landed
    } cases[] = {
        {"as shipped", {}, false, kDesignControls, {"MorvelPostGcode"}, 10, "SolidTab"},
        {"render on", {}, true,
         {"MorvelBuild", "MorvelTakeoff", "MorvelPhotoShoot", "MorvelRender", "MorvelTheme", "MorvelPrepareCAM",
          "MorvelFlipPiece", "MorvelPricing", "MorvelStandards"},
         {"MorvelPostGcode"}, 11, "SolidTab"},
        {"no application", {{"no_application", true}}, false, {}, {}, 0, nullptr},
        {"no Solid tab", {{"no_solid_tab", true}}, false, kDesignControls, {"MorvelPostGcode"}, 10, "UtilitiesTab"},
        {"no Milling tab", {{"no_milling_tab", true}}, false, kDesignControls, {"MorvelPostGcode"}, 10, "SolidTab"},
        {"no Manufacture workspace", {{"missing_workspaces", {"CAMEnvironment"}}}, false, kDesignControls, {}, 9,
         "SolidTab"},
        {"no Design workspace", {{"missing_workspaces", {"FusionSolidEnvironment"}}}, false, {}, {}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host(c.profile);
        // Written in every row because the switch is a global variable that keeps its value
        // between starts; the last row leaves it false again.
        hl::SHOW_RENDER = c.render;
        hl::run();
        // Without an application the start ends before its first log line and leaves the slots
        // empty. The toolbar checks below need a host user interface, so this row skips them.
        if (host::test::no_application()) {
            EXPECT_EQ(state::_ui, nullptr);
            EXPECT_TRUE(state::_handlers.empty());
            EXPECT_FALSE(logged("Morvel starting"));
            continue;
        }
        EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), c.design_controls);
        EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), c.cam_controls);
        EXPECT_EQ(morvel_definitions().size(), c.definitions);
        if (c.design_tab) {
            EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel")->parentTab()->id(), c.design_tab);
        } else {
            EXPECT_EQ(state::_panel, nullptr);
        }
        // Even a host without the Design workspace must not bring up a message box: a start that
        // places nothing still ends quietly.
        EXPECT_TRUE(host::test::message_boxes().empty());
        // The render slot is filled only when both conditions hold: the switch is on and a Design
        // panel was obtained.
        EXPECT_EQ(state::_imagery_tool_def != nullptr, c.render && c.design_tab);
        hl::stop();
        EXPECT_TRUE(morvel_definitions().empty());
    }
}

// The second run must remove what the first one made before it registers again. Otherwise the
// existing definitions would be reused and gain a second handler, as RegisterCommandTable shows.
TEST_F(StartUp, SecondStartWithoutStopLeavesOneOfEach) {
    hl::run();
    hl::run();
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), kDesignControls);
    EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), Ids{"MorvelPostGcode"});
    EXPECT_EQ(morvel_definitions(), kDefinitions);
    // The panels are counted by walking the collection, because a lookup by identifier gives one
    // panel back and would not reveal a duplicate.
    auto design = ui()->workspaces()->itemById("FusionSolidEnvironment")->toolbarPanels();
    int panels = 0;
    for (std::size_t i = 0; i < design->count(); ++i) panels += design->item(i)->id() == "MorvelPanel";
    EXPECT_EQ(panels, 1);
    // Each definition carries exactly one created handler: a second one would
    // open the dialog twice.
    auto defs = ui()->commandDefinitions();
    for (const std::string& id : kDefinitions) EXPECT_EQ(defs->itemById(id)->commandCreated().count(), 1u) << id;
}

// Each row makes one or more optional steps fail and then requires the full set of buttons, no
// fatal report and no message box. The row's own check looks at what the failed step left behind.
TEST_F(StartUp, OptionalStepsSwallowTheirFailures) {
    struct Case {
        const char* name;
        // Runs after the host reset and before the start, so it may set faults, change files or
        // replace the log functions.
        std::function<void(const fs::path& root)> arrange;
        std::function<void(const fs::path& root)> check;
    } cases[] = {
        {"material library refused",
         refused_library,
         [](const fs::path&) { EXPECT_EQ(host::test::call_count("MaterialLibraries::load"), 1u); }},
        {"tool clip refused", [](const fs::path&) { add_fault(fault("CommandDefinition::toolClipFilename")); },
         [](const fs::path&) {}},
        {"shared icon missing",
         [](const fs::path& root) { fs::remove(root / "resources" / "icons" / "16x16.png"); },
         [](const fs::path& root) {
             fs::path icons = root / "resources" / "icons";
             // The shared 16x16 icon is the first thing copied. The takeoff folder has just been
             // created when that copy fails, and the failure ends the whole icon step, so takeoff
             // stays empty and the next folder, photoshoot, is never made.
             EXPECT_TRUE(fs::is_directory(icons / "takeoff"));
             EXPECT_TRUE(fs::is_empty(icons / "takeoff"));
             EXPECT_FALSE(fs::exists(icons / "photoshoot"));
         }},
        {"context menu refused", [](const fs::path&) { add_fault(fault("UserInterface::markingMenuDisplaying")); },
         [this](const fs::path&) {
             // The definition is registered before the right-click handler is attached, so a
             // refused event leaves the definition in place and only the handler slot empty.
             EXPECT_NE(state::_flip_now_cmd_def, nullptr);
             EXPECT_EQ(state::_marking_menu_handler, nullptr);
             EXPECT_TRUE(logged("Morvel Flip context menu UNAVAILABLE: "));
             EXPECT_FALSE(logged("Morvel Flip context menu: registered"));
         }},
        // The right-click handler is attached when its closing line fails: the
        // slot keeps it, so that stop can still remove it (checked below).
        {"closing line of the context menu fails",
         [](const fs::path&) {
             // Refuses just the closing line and passes the others on to the real logger. The line
             // goes in as an argument to a fixed format, so a percent sign inside it is not read
             // as a format directive.
             hl::_start_log.info = [](const std::string& line) {
                 if (line == "Morvel Flip context menu: registered") throw std::runtime_error("log refused");
                 morvel::log::get_logger().info("%s", line);
             };
         },
         [this](const fs::path&) {
             // The handler must reach its slot before the closing line is logged. If the slot were
             // filled afterwards, this failure would leave a handler attached to the host with
             // nothing by which stop could remove it.
             EXPECT_NE(state::_marking_menu_handler, nullptr);
             EXPECT_EQ(ui()->markingMenuDisplaying().count(), 1u);
             EXPECT_TRUE(logged("Morvel starting (v"));
             // A failed log line is not a failed step: the menu works, so it must not be reported
             // as unavailable.
             EXPECT_FALSE(logged("UNAVAILABLE"));
         }},
        {"every log call fails, the context menu too",
         [](const fs::path&) {
             // With the menu refused as well, the line announcing that refusal also throws. The
             // start has to survive a failure inside its own failure handling and still go on to
             // the remaining commands.
             hl::_start_log.info = [](const std::string&) { throw std::runtime_error("log refused"); };
             add_fault(fault("UserInterface::markingMenuDisplaying"));
         },
         [this](const fs::path&) {
             EXPECT_FALSE(logged("Morvel starting"));
             EXPECT_EQ(state::_marking_menu_handler, nullptr);
             EXPECT_NE(state::_flip_now_cmd_def, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        c.arrange(root_);
        hl::run();
        // Called while the faults are still active and before stop, because it reads slots and
        // call counts that belong to the running state.
        c.check(root_);
        EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), kDesignControls);
        EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), Ids{"MorvelPostGcode"});
        // This is the label under which a failure that ended the start is reported; an optional
        // step must never lead to it.
        EXPECT_FALSE(logged("Add-in startup"));
        EXPECT_TRUE(host::test::message_boxes().empty());
        // Has to come before stop and the count below: a rule on markingMenuDisplaying would
        // otherwise also refuse the removal and this test's own reading of the event.
        host::test::clear_faults();
        hl::stop();
        EXPECT_EQ(ui()->markingMenuDisplaying().count(), 0u);
        // The log functions are global and would carry over into the next row; an empty StartLog
        // brings back the add-in's own log service.
        hl::_start_log = {};
        // Restore the shared icon for the next case.
        fs::copy_file(fs::path(MORVEL_SOURCE_DIR) / "resources" / "icons" / "16x16.png",
                      root_ / "resources" / "icons" / "16x16.png", fs::copy_options::overwrite_existing);
        // Start-up leaves a folder alone once it holds a 32x32 icon. Folders surviving from the
        // first two rows would therefore hide the missing shared icon in the third, where takeoff
        // must be empty and photoshoot absent.
        for (const char* d : {"takeoff", "photoshoot", "render", "theme", "cam", "flip", "pricing", "standards", "gcode"})
            fs::remove_all(root_ / "resources" / "icons" / d);
    }
}

// Complements the previous test: a swallowed failure still has to leave exactly one warning that
// names the step, so that it can be found in the log. The last part asks the same of a failing
// step in stop.
TEST_F(StartUp, EachFailedOptionalStepLeavesOneWarningNamingIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> arrange;
        // Compared as a prefix, because the text of the failure itself follows the colon.
        const char* warning;
    } cases[] = {
        {"material library refused",
         refused_library,
         "WARNING Loading the material library Shop.ADSKLIB failed: "},
        {"tool clip refused", [](const fs::path&) { add_fault(fault("CommandDefinition::toolClipFilename")); },
         "WARNING Start-up: build command banner failed: "},
        {"shared icon missing", [](const fs::path& root) { fs::remove(root / "resources" / "icons" / "16x16.png"); },
         "WARNING Start-up: icon folders failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        c.arrange(root_);
        hl::run();
        int warned = 0;
        for (const auto& e : morvel::log::recent_entries()) {
            if (util::startswith(e, c.warning)) ++warned;
        }
        EXPECT_EQ(warned, 1);
        EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), kDesignControls);
        host::test::clear_faults();
        hl::stop();
        fs::copy_file(fs::path(MORVEL_SOURCE_DIR) / "resources" / "icons" / "16x16.png",
                      root_ / "resources" / "icons" / "16x16.png", fs::copy_options::overwrite_existing);
        for (const char* d : {"takeoff", "photoshoot", "render", "theme", "cam", "flip", "pricing", "standards", "gcode"})
            fs::remove_all(root_ / "resources" / "icons" / d);
    }
    // A teardown step that fails is named too; stop still resets every slot.
    reset_host();
    hl::run();
    // The rule names the removal alone, so attaching succeeds during run and the failure first
    // appears in stop.
    add_fault(fault("UserInterface::markingMenuDisplaying.remove"));
    hl::stop();
    host::test::clear_faults();
    EXPECT_TRUE(logged("WARNING Stop: removing the context-menu handler failed: "));
    // The slot is emptied even though the host refused to let the handler go; a later start must
    // not find a stale pointer here.
    EXPECT_EQ(state::_marking_menu_handler, nullptr);
}

TEST_F(StartUp, ContextMenuHandlerIsAttachedAndRemovedAtStop) {
    hl::run();
    ASSERT_NE(state::_marking_menu_handler, nullptr);
    EXPECT_TRUE(logged("Morvel Flip context menu: registered"));
    // The slot shows what the add-in remembers, while this count shows what the host holds; both
    // are checked because either could be wrong alone.
    EXPECT_EQ(ui()->markingMenuDisplaying().count(), 1u);
    hl::stop();
    EXPECT_EQ(ui()->markingMenuDisplaying().count(), 0u);
}

TEST_F(StartUp, FailureEndsTheStartAndIsReported) {
    // The third registration (Photo Shoot) cannot attach its handler.
    add_fault(fault("CommandDefinition::commandCreated", 3));
    hl::run();
    // The failure goes to the log under this label, and since that report succeeds no message box
    // is shown.
    EXPECT_TRUE(logged("Add-in startup"));
    EXPECT_TRUE(host::test::message_boxes().empty());
    // The commands registered before the failure keep their buttons: the start stops where it
    // failed and does not roll back.
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), (Ids{"MorvelBuild", "MorvelTakeoff"}));
    EXPECT_NE(state::_cmd_def, nullptr);
    // The banner is already set, so that step runs between the build registration and the third
    // one.
    EXPECT_FALSE(state::_cmd_def->toolClipFilename().empty());
    // The slot is filled from the registration's result, which never arrives when attaching the
    // handler throws.
    EXPECT_EQ(state::_photoshoot_cmd_def, nullptr);
    // The Manufacture panel is made later in the start than the failing registration, so it does
    // not exist yet.
    EXPECT_EQ(panel("CAMEnvironment", "MorvelCamPanel"), nullptr);
    // Stop after the partial start removes what it made.
    host::test::clear_faults();
    // The Photo Shoot definition is created before the attachment that fails, yet no slot refers
    // to it. The empty list below shows that cleaning up does not depend on the slots.
    hl::stop();
    EXPECT_TRUE(morvel_definitions().empty());
    EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel"), nullptr);
    EXPECT_TRUE(state::_handlers.empty());
    EXPECT_EQ(state::_cmd_def, nullptr);
}

// Photo Shoot's failure is the test above; these are the other steps that end
// the start.
TEST_F(StartUp, EveryFatalStepEndsTheStartAndStopClearsTheRest) {
    struct Case {
        const char* name;
        // A list, because one row needs two rules: creating the build definition fails, and so
        // must the fallback lookup, or the registration would carry on with an existing
        // definition.
        std::vector<FaultRule> faults;
        // Tells apart a start that failed before the Design panel was made from one that left an
        // empty panel; the list of controls is empty in both.
        bool design_panel;
        Ids design_controls;
        Ids cam_controls;
    } cases[] = {
        // The sweep swallows its own failures; reading the definitions for
        // the registrations does not.
        {"command definitions unreadable", {fault("UserInterface::commandDefinitions")}, false, {}, {}},
        // Creating the build definition fails and so does the fallback
        // lookup (the twelfth, after the sweep's eleven).
        {"build definition cannot be had",
         {fault("CommandDefinitions::addButtonDefinition", 1), fault("CommandDefinitions::itemById", 12)}, true, {},
         {}},
        // The tenth attachment: Post G-code, after its panel was made.
        {"Post G-code handler cannot be attached", {fault("CommandDefinition::commandCreated", 10)}, true,
         kDesignControls, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        for (const auto& f : c.faults) add_fault(f);
        hl::run();
        // Cleared before the checks and stop: the first row refuses commandDefinitions on every
        // call, which would also keep stop from reaching the definitions.
        host::test::clear_faults();
        EXPECT_TRUE(logged("Add-in startup"));
        EXPECT_TRUE(host::test::message_boxes().empty());
        EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel") != nullptr, c.design_panel);
        EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), c.design_controls);
        EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), c.cam_controls);
        hl::stop();
        EXPECT_TRUE(morvel_definitions().empty());
        EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel"), nullptr);
        EXPECT_EQ(panel("CAMEnvironment", "MorvelCamPanel"), nullptr);
        // Matters most in the Post G-code row, where the nine attachments before the failure
        // include MorvelFlipPieceNow and the right-click entry may already be in place.
        EXPECT_EQ(ui()->markingMenuDisplaying().count(), 0u);
        EXPECT_TRUE(state::_handlers.empty());
    }
}

// A host call may give no object at all; the add-in then fails as on any
// other host failure, at the guard around that call, and never dereferences it.
TEST_F(StartUp, HostCallsThatGiveNoObject) {
    auto null_rule = [](const char* member, const char* object_name = "") {
        FaultRule r = fault(member);
        r.object_name = object_name;
        // Makes the call return a null pointer instead of throwing, which an exception handler
        // alone would not notice; the result itself has to be tested.
        r.effect = host::test::Effect::Null;
        return r;
    };
    struct Case {
        const char* name;
        FaultRule rule;
        Ids design_controls;
        Ids cam_controls;
        // Nine when one command is lost, MorvelFlipPieceNow in the first row and MorvelPostGcode
        // in the second. Still ten when just the control collections are missing, since a
        // definition does not need a button.
        std::size_t definitions;
        // True when the null ended the start and was reported as fatal, false when the step around
        // it absorbed the failure.
        bool reported;
    } cases[] = {
        // The context-menu step fails on it and goes on.
        {"no context-menu definition", null_rule("CommandDefinitions::addButtonDefinition", "MorvelFlipPieceNow"),
         kDesignControls, {"MorvelPostGcode"}, 9, false},
        // The Design panel falls back to the workspace's collection; the
        // Manufacture panel cannot be had, so Post G-code is left out.
        {"tabs without panel collections", null_rule("ToolbarTab::toolbarPanels"), kDesignControls, {}, 9, false},
        {"panels without control collections", null_rule("ToolbarPanel::controls"), {}, {}, 10, false},
        // The sweep passes over it; the first registration cannot go on.
        {"no definition collection", null_rule("UserInterface::commandDefinitions"), {}, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        ui();  // the host builds its own toolbar before the rule applies
        add_fault(c.rule);
        hl::run();
        // The checks read the toolbar through the same host calls, so with the rule still active
        // they would see null collections and not what the start left.
        host::test::clear_faults();
        EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), c.design_controls);
        EXPECT_EQ(controls_of("CAMEnvironment", "MorvelCamPanel"), c.cam_controls);
        EXPECT_EQ(morvel_definitions().size(), c.definitions);
        EXPECT_EQ(logged("Add-in startup"), c.reported);
        EXPECT_TRUE(host::test::message_boxes().empty());
        hl::stop();
        EXPECT_TRUE(morvel_definitions().empty());
        EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel"), nullptr);
    }
    // The context-menu row in detail: the step's failure is logged, and the
    // right-click handler is never attached.
    reset_host();
    ui();
    add_fault(null_rule("CommandDefinitions::addButtonDefinition", "MorvelFlipPieceNow"));
    hl::run();
    // A null from the creating call counts as a failed creation, and after the sweep there is no
    // existing definition to fall back on, so the registration yields nothing.
    EXPECT_EQ(state::_flip_now_cmd_def, nullptr);
    EXPECT_EQ(state::_marking_menu_handler, nullptr);
    EXPECT_EQ(ui()->markingMenuDisplaying().count(), 0u);
    EXPECT_TRUE(logged("Morvel Flip context menu UNAVAILABLE: "));
    hl::stop();
}

TEST_F(StartUp, FailingReportFallsBackToAMessageBox) {
    add_fault(fault("CommandDefinition::commandCreated", 3));
    // Replaces the log report with one that fails itself, leaving the message box as the last way
    // to tell the user.
    hl::_start_log.report_exception = [](std::string_view, std::exception_ptr) {
        throw std::runtime_error("log folder unavailable");
    };
    hl::run();
    const auto& boxes = host::test::message_boxes();
    // An assertion and not an expectation, because the lines below index the first box and must
    // not run when there is none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(util::startswith(boxes[0].text, "Add-in run failed:\n")) << boxes[0].text;
    // The report's failure, and the start-up failure it was reporting.
    EXPECT_NE(boxes[0].text.find("log folder unavailable"), std::string::npos);
    // This is the text of the host fault that ended the start. The box has to carry it next to the
    // report's own failure, or the original cause would be lost.
    EXPECT_NE(boxes[0].text.find("injected failure"), std::string::npos);
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), (Ids{"MorvelBuild", "MorvelTakeoff"}));
    hl::stop();

    // A report that fails with something other than an ordinary error is not
    // caught: it reaches the host.
    reset_host();
    add_fault(fault("CommandDefinition::commandCreated", 3));
    // An int does not derive from std::exception, so a handler for ordinary errors does not match
    // it.
    hl::_start_log.report_exception = [](std::string_view, std::exception_ptr) { throw 7; };
    EXPECT_THROW(hl::run(), int);
    // The message box belongs to the handler for ordinary errors, which this failure bypasses.
    EXPECT_TRUE(host::test::message_boxes().empty());
}

// The 32x32 icon decides: a folder that has one counts as finished and is not touched, and any
// other folder receives both sizes from the shared icons, overwriting what is there.
TEST_F(StartUp, IconFoldersTable) {
    fs::path icons = root_ / "resources" / "icons";
    // theme: only a 32x32 (kept as it is); cam: only an old 16x16 (both copied).
    fs::create_directories(icons / "theme");
    std::ofstream(icons / "theme" / "32x32.png") << "own";
    fs::create_directories(icons / "cam");
    std::ofstream(icons / "cam" / "16x16.png") << "old";
    hl::run();
    std::string shared16 = util::read_file(icons / "16x16.png");
    // No 16x16 is added next to the existing 32x32, which shows that the folder is judged as a
    // whole and not size by size.
    EXPECT_FALSE(fs::exists(icons / "theme" / "16x16.png"));
    EXPECT_EQ(util::read_file(icons / "theme" / "32x32.png"), "own");
    EXPECT_EQ(util::read_file(icons / "cam" / "16x16.png"), shared16);
    // The remaining seven folders did not exist before the start. The render folder is among them
    // although its command is switched off, so the icon step does not depend on SHOW_RENDER.
    for (const char* d : {"takeoff", "photoshoot", "render", "flip", "pricing", "standards", "gcode"}) {
        EXPECT_EQ(util::read_file(icons / d / "16x16.png"), shared16) << d;
        EXPECT_TRUE(fs::exists(icons / d / "32x32.png")) << d;
    }
}

// ---- panels, sweep, registration, stop --------------------------------------

class Toolbar : public ShellTest {};

// Sets up leftovers in places where the add-in itself would not put them, then sweeps three times:
// without dropping panels, with dropping, and once more on a toolbar that is already empty of
// them.
TEST_F(Toolbar, SweepFindsStrayControlsAndPanelsAndIsIdempotent) {
    auto defs = ui()->commandDefinitions();
    auto ws = ui()->workspaces()->itemById("FusionSolidEnvironment");
    // An older installation's control on the host's Create panel, and a panel
    // that landed on the Utilities tab.
    auto old_def = defs->addButtonDefinition("MorvelTakeoff", "Generate Cut List", "", "");
    // Placed on a panel that belongs to the host, so a sweep that looked only inside the add-in's
    // own panels would miss it.
    ws->toolbarPanels()->itemById("SolidCreatePanel")->controls()->addCommand(old_def);
    auto stray = ws->toolbarPanels()->add("MorvelPanel", "Morvel", "", false);
    stray->controls()->addCommand(defs->addButtonDefinition("MorvelBuild", "Morvel", "", ""));
    hl::_purge_morvel_ui(ui(), false);
    EXPECT_TRUE(morvel_definitions().empty());
    // The host's own command on that panel has to survive; the sweep removes controls by the
    // add-in's identifiers and not everything it meets.
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "SolidCreatePanel"), Ids{"ExtrudeCommand"});
    EXPECT_NE(panel("FusionSolidEnvironment", "MorvelPanel"), nullptr);  // kept without drop_panel
    std::string once = toolbar();
    hl::_purge_morvel_ui(ui(), true);
    EXPECT_EQ(panel("FusionSolidEnvironment", "MorvelPanel"), nullptr);
    EXPECT_NE(panel("FusionSolidEnvironment", "SolidCreatePanel"), nullptr);
    std::string dropped = toolbar();
    hl::_purge_morvel_ui(ui(), true);
    EXPECT_EQ(toolbar(), dropped);
    // Guards the comparison above: if the dump did not reflect the dropped panel, equal texts
    // would prove nothing.
    EXPECT_NE(once, dropped);
}

// Walks down the places for the Manufacture panel: the Milling tab, the first tab, the workspace's
// own collection, and finally no panel when the workspace is missing.
TEST_F(Toolbar, CamPanelFallbacks) {
    struct Case {
        const char* name;
        util::Json profile;
        const char* tab;  // nullptr: no panel; "": the workspace's own collection
    } cases[] = {
        {"Milling tab", {}, "MillingTab"},
        {"first tab", {{"no_milling_tab", true}}, "UtilitiesTab"},
        {"no tab", {{"no_cam_tabs", true}}, ""},
        {"no workspace", {{"missing_workspaces", {"CAMEnvironment"}}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host(c.profile);
        EXPECT_EQ(hl::_cam_panel(ui(), false), nullptr);  // looking never adds
        auto p = hl::_cam_panel(ui(), true);
        if (!c.tab) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        auto tab = p->parentTab();
        // A panel added to the workspace's own collection has no parent tab, and the null is
        // turned into an empty string to match that row.
        EXPECT_EQ(tab ? tab->id() : std::string(), c.tab);
        // Looking again without create must find the very same panel wherever it landed, otherwise
        // each start could add another one.
        EXPECT_EQ(hl::_cam_panel(ui(), false), p);
    }
}

// The four cases build on one another: the second reuses the definition and control of the first,
// and the handler count runs on through the later ones.
TEST_F(Toolbar, RegisterCommandTable) {
    auto defs = ui()->commandDefinitions();
    auto panel = hl::_create_morvel_panel(ui());
    ASSERT_NE(panel, nullptr);
    // Does nothing when notified, because the test counts attached and retained handlers and never
    // opens a command.
    struct Created : host::core::CommandCreatedEventHandler {
        void notify(const host::Ptr<host::core::CommandCreatedEventArgs>&) override {}
    };

    // Plain registration, not promoted.
    auto [d1, c1] = hl::_register_cmd(defs, panel, "MorvelTakeoff", "Generate Cut List", "tip", root_,
                                      std::make_shared<Created>(), {.promoted = false});
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(c1, nullptr);
    EXPECT_FALSE(c1->isPromoted());
    // The list keeps the handler alive; the test itself holds no pointer to it after the call.
    EXPECT_EQ(state::_handlers.size(), 1u);

    // Creating fails and a definition exists: it is used and gets one more handler;
    // the existing control stays and only its promoted flag is set.
    add_fault(fault("CommandDefinitions::addButtonDefinition", 0, 1));
    auto [d2, c2] = hl::_register_cmd(defs, panel, "MorvelTakeoff", "Generate Cut List", "tip", root_,
                                      std::make_shared<Created>());
    EXPECT_EQ(d2, d1);
    EXPECT_EQ(c2, c1);
    // The options were left out in this call, so promoted takes its default of true and changes
    // the flag that the first call had set to false.
    EXPECT_TRUE(c1->isPromoted());
    // Reusing a definition adds to its handlers and does not replace them, which is why a start
    // has to remove old definitions before it registers.
    EXPECT_EQ(d1->commandCreated().count(), 2u);
    EXPECT_EQ(controls_of("FusionSolidEnvironment", "MorvelPanel"), Ids{"MorvelTakeoff"});
    EXPECT_EQ(state::_handlers.size(), 2u);

    // Creating fails and none exists: nothing at all.
    add_fault(fault("CommandDefinitions::addButtonDefinition", 0, 1));
    auto [d3, c3] = hl::_register_cmd(defs, panel, "MorvelPricing", "Morvel Pricing", "tip", root_,
                                      std::make_shared<Created>());
    EXPECT_EQ(d3, nullptr);
    EXPECT_EQ(c3, nullptr);
    // The count stays at 2: a handler that was not attached to any definition is not retained
    // either.
    EXPECT_EQ(state::_handlers.size(), 2u);

    // No panel: the definition without a control.
    auto [d4, c4] =
        hl::_register_cmd(defs, nullptr, "MorvelTheme", "Morvel Theme", "tip", root_, std::make_shared<Created>());
    EXPECT_NE(d4, nullptr);
    EXPECT_EQ(c4, nullptr);
}

// Whatever goes wrong in the host, stop has to empty the add-in's own slots and handler list.
// Whether the toolbar was cleared as well depends on the row.
TEST_F(Toolbar, StopAlwaysResetsTheSlots) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // False where the host gives no user interface, where its workspaces cannot be read, or
        // where it refuses the deletions; the definitions then remain although the slots are
        // already empty.
        bool toolbar_cleared;
    } cases[] = {
        {"plain", [] {}, true},
        {"user interface from the host", [] { state::_ui = nullptr; }, true},
        {"no user interface anywhere",
         [] {
             // Emptying the slot alone is not enough, as the row above shows: stop then asks the
             // application for the user interface, so that has to be gone too.
             state::_ui = nullptr;
             host::test::set_no_application(true);
         },
         false},
        {"removing the menu handler fails", [] { add_fault(fault("UserInterface::markingMenuDisplaying")); }, true},
        {"the toolbar cannot be read", [] { add_fault(fault("UserInterface::workspaces")); }, false},
        {"every deletion refused",
         [] {
             add_fault(fault("CommandControl::deleteMe"));
             add_fault(fault("CommandDefinition::deleteMe"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        hl::run();
        // Proves that the start really filled the slots; otherwise the null checks below would
        // pass without stop having done anything.
        ASSERT_NE(state::_cmd_def, nullptr);
        auto& handlers = state::_handlers;
        const auto* list = &handlers;
        c.arrange();
        hl::stop();
        hl::stop();  // twice is harmless
        for (auto* slot : {&state::_cmd_def, &state::_takeoff_tool_def, &state::_flip_now_cmd_def,
                           &state::_shop_editor_def, &state::_nc_post_tool_def})
            EXPECT_EQ(*slot, nullptr);
        // A loop of its own, because a braced list in a range-for needs elements of one type and
        // these slots hold controls, not definitions.
        for (auto* slot : {&state::_btn_control, &state::_standards_btn_control, &state::_gcode_btn_control})
            EXPECT_EQ(*slot, nullptr);
        EXPECT_EQ(state::_panel, nullptr);
        EXPECT_EQ(state::_marking_menu_handler, nullptr);
        EXPECT_TRUE(state::_handlers.empty());
        EXPECT_EQ(&state::_handlers, list);
        host::test::clear_faults();
        // The application must be back before the next line, which reads the definitions from the
        // host.
        host::test::set_no_application(false);
        // Compares two truth values, so the rows marked false also require that definitions are
        // still there; an unexpectedly cleared toolbar fails them.
        EXPECT_EQ(morvel_definitions().empty(), c.toolbar_cleared);
    }
}

// ---- the right-click entry ---------------------------------------------------

namespace {

// Draws a 10 by 20 rectangle starting at x and extrudes it by 1.8 into a body of its own. Calls
// with x 0 and x 30 cover 0 to 10 and 30 to 40, so the two bodies never touch.
host::Ptr<host::fusion::BRepBody> panel_body(const host::Ptr<host::fusion::Component>& c, double x) {
    namespace fusion = host::fusion;
    auto sk = c->sketches()->add(c->xYConstructionPlane());
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(host::core::Point3D::create(x, 0, 0),
                                                           host::core::Point3D::create(x + 10, 20, 0));
    auto ex = c->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
    in->setDistanceExtent(false, host::core::ValueInput::createByReal(1.8));
    return ex->add(in)->bodies()->item(0);
}

}  // namespace

TEST_F(StartUp, ContextMenuOffersFlipForNestedPartsOnly) {
    hl::run();
    auto root = morvel::mode_guard::active_design()->rootComponent();
    auto part = panel_body(root, 0);
    // This attribute is what sets the part apart from the board, which has the same shape and no
    // attribute.
    part->attributes()->add("morvel.features", "nest", R"({"name": "Side"})");
    auto board = panel_body(root, 30);
    // Put there to show that opening the menu clears tokens from an earlier selection even when
    // nothing is offered; otherwise a later flip could act on a piece that is no longer selected.
    state::_flip_now_tokens = {"stale"};
    host::test::set_active_selection({board});
    EXPECT_TRUE(host::test::show_context_menu().empty());
    EXPECT_TRUE(state::_flip_now_tokens.empty());
    // A mixed selection with the plain board first: one nested part anywhere in it is enough for
    // the entry to appear.
    host::test::set_active_selection({board, part});
    EXPECT_EQ(host::test::show_context_menu(), Ids{"MorvelFlipPieceNow"});
    // Only the nested part's token is kept, so the command will not act on the board selected
    // along with it.
    EXPECT_EQ(state::_flip_now_tokens, Ids{part->entityToken()});
    hl::stop();
}

TEST_F(StartUp, LogsTheStartAndRestoresTheRememberedStandard) {
    // The standard has to be stored before the start, since the remembered name can be restored
    // only if it leads to a saved standard. The assertion ends the test when saving failed, as the
    // later checks would then mislead.
    ASSERT_TRUE(morvel::standards::save_standard({{"meta", {{"name", "Shop R"}}}, {"gola", {{"height", 6.0}}}}).written);
    // Writes the remembered choice straight to the settings file, as if an earlier session had
    // left it there.
    util::atomic_write(settings_->path() / "standards" / "active.json", R"({"active": "Shop R"})");
    hl::run();
    EXPECT_TRUE(logged("Morvel starting (v"));
    EXPECT_EQ(morvel::standards::active_name(), "Shop R");
    // The name alone could be restored without its values; reading 6.0 back shows that the saved
    // content is in force.
    EXPECT_EQ(morvel::standards::val("gola.height"), 6.0);
    hl::stop();
}

// Uses no fixture because it reads the source tree and never starts the add-in. It needs the
// pngcheck program on the machine.
TEST(ShippedResources, IconsBannerAndHelpPage) {
    // Every icon is a valid PNG of its size (checked by pngcheck), and the
    // help page and banner the commands use are there.
    const fs::path res = fs::path(MORVEL_SOURCE_DIR) / "resources";
    // The shared folder plus nine command folders, with two sizes each, makes twenty icons to
    // check.
    std::vector<fs::path> folders{res / "icons"};
    for (const char* d : {"takeoff", "photoshoot", "render", "theme", "cam", "flip", "pricing", "standards", "gcode"})
        folders.push_back(res / "icons" / d);
    // Reads the size from the PNG header: after the 8-byte signature and the 4-byte length and
    // 4-byte type of the IHDR chunk, the width starts at byte 16 and the height at byte 20.
    auto size_of = [](const fs::path& png) {
        std::string bytes = util::read_file(png);
        // PNG stores numbers with the highest byte first, so the bytes 0, 0, 0, 32 give 32. The
        // casts to unsigned char matter because a plain char may be signed, and a byte of 128 or
        // more would then turn negative and spoil the sum.
        auto be32 = [&](std::size_t at) {
            return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        };
        return std::make_pair(be32(16), be32(20));
    };
    for (const auto& folder : folders) {
        for (int px : {16, 32}) {
            fs::path png = folder / (std::to_string(px) + "x" + std::to_string(px) + ".png");
            // Has to end the test when the file is missing, because size_of indexes up to byte 23
            // without checking the length.
            ASSERT_TRUE(fs::exists(png)) << png;
            EXPECT_EQ(morvel::test::run_program({"pngcheck", "-q", png.string()}).status, 0) << png;
            EXPECT_EQ(size_of(png), std::make_pair(px, px)) << png;
        }
    }
    EXPECT_EQ(morvel::test::run_program({"pngcheck", "-q", (res / "banner.png").string()}).status, 0);
    std::string help = util::read_file(fs::path(MORVEL_SOURCE_DIR) / "docs" / "Help.html");
    // The help page is searched for the names that users see, not for identifiers, so renaming a
    // command in the user interface means changing this list and the page.
    for (const char* command : {"Generate Cut List", "Photo Shoot", "Prepare CAM", "Post G-code", "Flip Nested Piece",
                                "Morvel Pricing", "Edit Shop Standard", "Morvel Theme", "Morvel Render"})
        EXPECT_NE(help.find(command), std::string::npos) << command;
}
