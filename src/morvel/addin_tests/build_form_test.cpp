// CTest label: build_dialog
#include "morvel/planning/build_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "host/fusion/design.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "morvel/pure/finish_catalog/swatches.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "units.h"
#include "host/core/materials.h"
#include "util/paths.h"
#include "util/text.h"

namespace bf = morvel::build_form;
namespace core = host::core;
using json = util::OrderedJson;
using host::Ptr;

namespace {

// A seed counts when it is a JSON number or a string that holds one finite number, blanks around
// it allowed: " 7.5 " gives 7.5. A unit after the digits spoils the whole string, so "12cm" gives
// the default and not 12, and true is not taken as 1.
TEST(StandardSeeds, BadValuesFallBackToTheLiteralDefault) {
    struct Case {
        json value;
        double expected;
    } cases[] = {
        {12.5, 12.5},
        {3, 3.0},
        {"250", 250.0},
        {" 7.5 ", 7.5},
        {nullptr, 10.0},
        {"tall", 10.0},
        {"12cm", 10.0},
        {"", 10.0},
        {true, 10.0},
        {json::array({1, 2}), 10.0},
        {json::object(), 10.0},
        {"nan", 10.0},
        {"inf", 10.0},
    };
    // The default of 10.0 differs from each number the accepted rows expect, so a wrongly refused
    // value cannot pass for a read one.
    for (const auto& c : cases) EXPECT_EQ(bf::detail::seed_number(c.value, 10.0), c.expected) << c.value.dump();
}

// A started add-in in a fresh hybrid design, with private settings (the
// built-in standard, millimetres) and the dialog of the build command open.
class BuildDialog : public ::testing::Test {
protected:
    // Host, cached unit and active standard are shared by the whole process, so they are put back
    // before the add-in starts; a leftover from an earlier test would change the seeds and units
    // the dialog opens with. The document comes last and gives the command an active design to
    // work in.
    void SetUp() override {
        host::test::reset();
        host::test::set_strict(false);
        units::reset_cache();
        morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT());
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
    }
    void TearDown() override {
        ::unsetenv("MORVEL_ADDIN_ROOT");
        // The dialog is cancelled while the add-in still runs, before stop() takes it down. A test
        // may never have opened one, or may have closed it itself, hence both conditions.
        if (run_ && run_->is_open()) run_->cancel();
        morvel::hostlink::stop();
        morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT());
        units::reset_cache();
        host::test::reset();
    }

    // Starts the build command and makes its run the one that in(), shown() and selected() read.
    // The new command starts before emplace destroys the run held until then, so a test that opens
    // the dialog again must cancel the earlier run first.
    host::test::CommandRun& open() {
        run_.emplace(host::test::start_command("MorvelBuild"));
        return *run_;
    }
    // Needs an earlier open() in the same test: run_ is empty until then, and reading through an
    // empty optional is undefined.
    Ptr<core::CommandInput> in(const std::string& id) { return run_->input(id); }
    bool shown(const std::string& id) { return in(id)->isVisible(); }
    std::string selected(const std::string& id) {
        auto item = core::DropDownCommandInput::cast(in(id))->selectedItem();
        return item ? item->name() : std::string("<none>");
    }
    // Collects the texts of the boxes that report a failed command. Other message boxes are left
    // out, so an empty result means no failure was reported, not that no box was shown.
    std::vector<std::string> failure_boxes() {
        std::vector<std::string> out;
        for (const auto& b : host::test::message_boxes())
            if (util::startswith(b.text, "Failed:")) out.push_back(b.text);
        return out;
    }

    morvel::test::TempDir tmp_{"build_form"};  // goes last, with every folder a test made in it
    morvel::testing::SettingsDir settings_;
    // Declared last and so destroyed first: the run goes before the settings folder and the
    // temporary folder it may have used.
    std::optional<host::test::CommandRun> run_;
};

// The dialog's input tree, as the tests and the driver print it.
const char* const kDialogGolden = "src/morvel/planning/testdata/MorvelBuild.dialog.txt";

// The whole input tree as the driver prints it, with the machine's folders
// replaced by names.
std::string normalised_dump(const Ptr<core::Command>& cmd) {
    // The chip folder is replaced before the add-in root. Should it lie below that root, the other
    // order would rewrite the front of its path first, and "<chips>" would no longer be found.
    std::string text = host::test::input_tree_dump(cmd);
    text = util::replace(text, morvel::materials::detail::chip_root().string(), "<chips>");
    text = util::replace(text, util::addin_root().string(), "<root>");
    return text;
}

// golden_diff gives an empty string when the text equals the stored file. An input added, moved or
// given another default in the dialog therefore needs the golden file brought up to date, which
// the driver test below compares with as well.
TEST_F(BuildDialog, InputTreeMatchesTheGoldenFile) {
    auto& run = open();
    const std::string text = normalised_dump(run.command());
    EXPECT_EQ(morvel::test::golden_diff(kDialogGolden, text), "");
    EXPECT_TRUE(failure_boxes().empty());
}

// The driver prints the same tree: `morvel-host dialog MorvelBuild`.
TEST_F(BuildDialog, DriverPrintsTheGoldenTree) {
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    const auto run = morvel::test::run_program({exe, "dialog", "MorvelBuild"}, false);
    ASSERT_EQ(run.status, 0) << run.errors;
    // The child process built this tree, but the folders replaced in it are looked up here. The
    // match relies on both processes resolving the same chip folder and add-in root.
    std::string text = run.output;
    text = util::replace(text, morvel::materials::detail::chip_root().string(), "<chips>");
    text = util::replace(text, util::addin_root().string(), "<root>");
    EXPECT_EQ(morvel::test::golden_diff(kDialogGolden, text), "");
}

TEST_F(BuildDialog, ThemePresetFillsTheFinishDropDowns) {
    auto& run = open();
    // The second preset of the table, taken by position, so the test holds no theme name or finish
    // of its own and follows the catalogue when it changes.
    const auto& [name, theme] = morvel::constants::detail::MORVEL_THEMES.at(1);
    run.pick("cabTheme", name);
    int checked = 0;
    for (const auto& [key, id] : morvel::constants::detail::THEME_BUILD_IDS) {
        // A theme may lack a key or hold it without a value; neither says anything about the
        // drop-down, so both are passed over.
        auto it = theme.find(key);
        if (it == theme.end() || !it->second) continue;
        auto dd = core::DropDownCommandInput::cast(in(id));
        bool offered = false;
        for (std::size_t i = 0; i < dd->listItems()->count(); ++i) offered |= dd->listItems()->item(i)->name() == *it->second;
        // A finish the list does not offer cannot be selected, so it is no failure here. The count
        // below keeps these skips from emptying the test.
        if (!offered) continue;
        EXPECT_EQ(selected(id), *it->second) << key;
        ++checked;
    }
    // Without this floor the test would pass even if each finish had been skipped and nothing
    // compared.
    EXPECT_GE(checked, 4);
    // Back to the custom entry: the finishes stay as the theme left them.
    const std::string body = selected("cabBodyColor");
    run.pick("cabTheme", "Custom (use finishes below)");
    EXPECT_EQ(selected("cabBodyColor"), body);
}

TEST_F(BuildDialog, ProjectTypeShowsItsGroups) {
    auto& run = open();
    struct Case {
        const char* type;
        std::vector<std::string> visible, hidden;
    } cases[] = {
        {"Corner Cabinet", {"cornerGroup", "cabinetGroup", "doorGroup"}, {"applianceGroup", "fridgeGroup", "toekickGroup"}},
        {"Oven & Microwave Cabinet", {"applianceGroup", "cabinetGroup"}, {"cornerGroup", "fridgeGroup", "toekickGroup"}},
        {"Fridge Cabinet", {"fridgeGroup", "doorGroup"}, {"cornerGroup", "applianceGroup", "toekickGroup"}},
        {"Toekick",
         {"toekickGroup"},
         {"cabinetGroup", "cabinetInterior", "doorGroup", "shelfGroup", "drawerGroup", "lightingGroup", "cornerGroup"}},
        {"Cabinet", {"cabinetGroup", "cabinetInterior", "doorGroup"},
         {"cornerGroup", "applianceGroup", "fridgeGroup", "toekickGroup", "shelfGroup", "drawerGroup"}},
    };
    // One dialog goes through the cases in turn, so each type must also hide what the type before
    // it showed: the fridge comes after the oven and must put applianceGroup away again.
    // Reordering the cases changes which transitions are tested.
    for (const auto& c : cases) {
        run.pick("projectType", c.type);
        for (const auto& id : c.visible) EXPECT_TRUE(shown(id)) << c.type << ": " << id;
        for (const auto& id : c.hidden) EXPECT_FALSE(shown(id)) << c.type << ": " << id;
    }
    // The interior chosen before a toekick comes back with the cabinet.
    run.pick("cabinetInterior", "Shelf");
    // Hiding the shelf group must leave the choice in the interior drop-down alone. Were that
    // choice reset here, the return to "Cabinet" below would find no "Shelf" to show the group
    // for.
    run.pick("projectType", "Toekick");
    EXPECT_FALSE(shown("shelfGroup"));
    run.pick("projectType", "Cabinet");
    EXPECT_TRUE(shown("shelfGroup"));
}

TEST_F(BuildDialog, ChoicesShowTheirOwnInputs) {
    auto& run = open();
    run.pick("constructionStyle", "Face Frame");
    for (const char* id : {"overlayStyle", "ffStileWidth", "ffRailHeight", "ffThickness"}) EXPECT_TRUE(shown(id)) << id;
    run.pick("constructionStyle", "Frameless");
    EXPECT_FALSE(shown("ffThickness"));

    run.pick("cabinetInterior", "Drawers");
    EXPECT_TRUE(shown("drawerGroup"));
    EXPECT_FALSE(shown("shelfGroup"));
    run.pick("drawerStyle", "Aluminum sides (3 drawer gola)");
    EXPECT_TRUE(shown("aluSliderLength"));
    EXPECT_TRUE(shown("aluDrawerConfig"));
    run.set_check("drawerFrontPanels", true);
    EXPECT_TRUE(shown("drawerFrontSpacing"));

    run.pick("doorStyle", "MDF routed");
    EXPECT_TRUE(shown("mdfEdgeProfile"));
    EXPECT_FALSE(shown("aluProfileWidth"));
    // The door style is still "MDF routed" at this point, so it is the material alone that brings
    // up the profile width.
    run.pick("doorMaterial", "Aluminum & Glass");
    EXPECT_TRUE(shown("aluProfileWidth"));

    run.set_check("isUpperCabinet", true);
    // Two switches stand in a row: an upper cabinet shows the lighting group, but the slot's
    // measures stay hidden until the slot itself is enabled.
    EXPECT_TRUE(shown("lightingGroup"));
    EXPECT_FALSE(shown("lightingSlotWidth"));
    run.set_check("lightingSlotEnable", true);
    for (const char* id : {"lightingSlotWidth", "lightingSlotDepth", "lightingSlotDistance"}) EXPECT_TRUE(shown(id)) << id;

    run.pick("projectType", "Corner Cabinet");
    // The shelf count depends on the corner type and not just on the project type: it stays hidden
    // for the type the dialog opens with and appears for the L-shape.
    EXPECT_FALSE(shown("cornerShelfCount"));
    run.pick("cornerType", "L-Shape");
    EXPECT_TRUE(shown("cornerShelfCount"));
}

TEST_F(BuildDialog, UnitChoiceReunitsEveryLengthKeepingCentimetres) {
    auto& run = open();
    auto height = core::ValueCommandInput::cast(in("cabinetHeight"));
    EXPECT_EQ(height->unitType(), "mm");
    run.pick("unitPref", "Inches");
    // The choice goes beyond this dialog: it sets the unit held for the whole process, which is
    // why a later opening starts in inches and why the fixture resets the unit cache on both sides
    // of a test.
    EXPECT_EQ(units::get_unit(), units::Unit::In);
    for (const char* id : {"cabinetHeight", "roomWallThickness", "counterThickness", "lightingSlotWidth"})
        EXPECT_EQ(core::ValueCommandInput::cast(in(id))->unitType(), "in") << id;
    // An input's value is in centimetres whatever unit it displays. The 77.5 must therefore stay
    // 77.5 and not become 30.51, its length in inches; converting it would shrink the cabinet.
    EXPECT_EQ(height->value(), 77.5);
    // The next opening seeds the inputs in inches too.
    run.cancel();
    auto& again = open();
    EXPECT_EQ(core::ValueCommandInput::cast(again.input("doorThickness"))->unitType(), "in");
    EXPECT_EQ(selected("unitPref"), "Inches");
}

TEST_F(BuildDialog, BadRoomValuesInTheStandardFallBack) {
    json std_record = morvel::standards::MORVEL_DEFAULT();
    std_record["room"]["height"] = "tall";
    std_record["room"]["wall_thickness"] = nullptr;
    // A decimal comma makes the string no number: "2,0" must give the default of 1.8 and not be
    // cut short to 2.
    std_record["thickness"]["door"] = "2,0";
    morvel::standards::set_active(std_record);
    open();
    EXPECT_TRUE(failure_boxes().empty());
    // Each input has a literal default of its own. For the room height it is 0.0, for the wall
    // 10.0 and for the door 1.8, so one shared fallback would not do.
    EXPECT_EQ(core::ValueCommandInput::cast(in("roomHeight"))->value(), 0.0);
    EXPECT_EQ(core::ValueCommandInput::cast(in("roomWallThickness"))->value(), 10.0);
    EXPECT_EQ(core::ValueCommandInput::cast(in("doorThickness"))->value(), 1.8);
    // The rest of the dialog is there, the standard picker and the last input included.
    EXPECT_EQ(selected("stdProfile"), "Morvel Default");
    EXPECT_EQ(core::ValueCommandInput::cast(in("counterThickness"))->value(), 4.0);
}

// A section that is no longer a mapping gives every seed of it the built-in
// standard's value: the slides too, at the clearance the builders fall back
// on, so that no box is built wider than its slides leave room for.
TEST_F(BuildDialog, SectionThatIsNoMappingGivesTheBuiltInValues) {
    // The first opening, under the built-in standard, fixes what the slides' seed should be; the
    // second must reach the same 1.25 with no thickness section to read.
    EXPECT_EQ(core::ValueCommandInput::cast(open().input("slidesThickness"))->value(), 1.25);
    run_->cancel();
    json std_record = morvel::standards::MORVEL_DEFAULT();
    // A string where an object is expected: looking up a key in it must end in the default and not
    // in an exception that would stop the dialog half built.
    std_record["thickness"] = "see the workshop wall";
    morvel::standards::set_active(std_record);
    open();
    const std::pair<const char*, double> seeds[] = {
        {"cabinetThickness", 1.6}, {"cabinetBackThickness", 0.6}, {"doorThickness", 1.8},
        {"slidesThickness", 1.25}, {"toekickThickness", 1.9},
    };
    for (const auto& [id, cm] : seeds) EXPECT_EQ(core::ValueCommandInput::cast(in(id))->value(), cm) << id;
    EXPECT_TRUE(failure_boxes().empty());
}

// The dialog opens on the choices a build takes for an input it lacks: read
// back untouched, each input seeded from them gives the same value, under the
// built-in standard and under one whose sections are no mappings.
TEST_F(BuildDialog, UntouchedItReadsBackAsTheChoicesOfADialogThatLacksTheInput) {
    using morvel::build_choices::BuildChoices;
    // A default-constructed BuildChoices stands for a dialog without these inputs. Its field
    // defaults and the dialog's seeds are written in two places, and this test ties them: change
    // one and the other must follow.
    const BuildChoices lacking;
    const std::pair<const char*, double BuildChoices::*> values[] = {
        {"doorThickness", &BuildChoices::door_thickness},
        {"drawerDepth", &BuildChoices::drawer_depth},
        {"drawerSpacing", &BuildChoices::drawer_spacing},
        {"drawerFrontSpacing", &BuildChoices::drawer_front_spacing},
        {"towerDrawerZoneHeight", &BuildChoices::tower_drawer_zone_height},
        {"towerOvenHeight", &BuildChoices::tower_oven_height},
        {"towerMicrowaveHeight", &BuildChoices::tower_microwave_height},
        {"towerVentChannel", &BuildChoices::tower_vent_channel},
        {"counterThickness", &BuildChoices::counter_thickness},
        {"fridgeTopBoxHeight", &BuildChoices::fridge_top_box_height},
    };
    const std::pair<const char*, int BuildChoices::*> counts[] = {
        {"shelfCount", &BuildChoices::shelf_count},
        {"drawerCount", &BuildChoices::drawer_count},
        {"towerDrawerCount", &BuildChoices::tower_drawer_count},
    };
    const std::pair<const char*, bool BuildChoices::*> checks[] = {
        {"isUpperCabinet", &BuildChoices::upper},
        {"drawerFrontPanels", &BuildChoices::drawer_front_panels},
        {"towerGola", &BuildChoices::tower_gola},
        {"batchAppliances", &BuildChoices::appliances},
    };
    json flat = morvel::standards::MORVEL_DEFAULT();
    // These sections become plain text, so seeds taken from them must come from the fallbacks. The
    // second round thus compares the fallbacks with the struct's defaults, where the first
    // compares the standard's own values.
    for (const char* section : {"thickness", "reveals", "materials"}) flat[section] = "see the workshop wall";
    for (const json& standard : {json(morvel::standards::MORVEL_DEFAULT()), flat}) {
        morvel::standards::set_active(standard);
        open();
        const BuildChoices read = morvel::dialogs::read_build_choices(run_->command()->commandInputs());
        // The numbers are compared exactly, not within a tolerance, so a seed that is off by a
        // rounding step counts as a difference.
        for (const auto& [id, field] : values) EXPECT_EQ(read.*field, lacking.*field) << id;
        for (const auto& [id, field] : counts) EXPECT_EQ(read.*field, lacking.*field) << id;
        for (const auto& [id, field] : checks) EXPECT_EQ(read.*field, lacking.*field) << id;
        run_->cancel();
    }
}

TEST_F(BuildDialog, StandardChoicesAreSelectedWhereOffered) {
    json std_record = morvel::standards::MORVEL_DEFAULT();
    std_record["materials"]["carcass_finish"] = "White";
    std_record["materials"]["front_finish"] = "white";           // no item of that case
    std_record["materials"]["counter_material"] = "Quartz";
    std_record["room"]["height"] = 250.0;
    std_record["thickness"]["slides"] = 1.3;
    morvel::standards::set_active(std_record);
    open();
    EXPECT_EQ(selected("cabBodyColor"), "White");
    // An item is matched by its exact name. "white" finds none, and the list keeps the entry it
    // opens with instead of ending up with no selection.
    EXPECT_EQ(selected("doorFinishColor"), "Natural Wood");
    EXPECT_EQ(selected("counterMaterial"), "Quartz");
    EXPECT_EQ(core::ValueCommandInput::cast(in("roomHeight"))->value(), 250.0);
    EXPECT_EQ(core::ValueCommandInput::cast(in("slidesThickness"))->value(), 1.3);
}

// Every value the shop standard stores a default of, in the standard's own
// spelling (the routed MDF panel as "mdf"), opens the dialog on its item and
// reads back as its value; the built-in standard stores one of those words.
TEST_F(BuildDialog, EachStoredWordOfTheStandardSelectsItsItem) {
    namespace cw = morvel::code_words;
    using morvel::build_choices::BuildChoices;
    // E appears in no parameter and so cannot be deduced, which is why the calls below name it
    // through operator(). An ASSERT in here leaves the lambda alone; the test goes on with the
    // next drop-down.
    auto each_row = [&]<class E>(const char* input, const char* section, const char* key, auto read) {
        SCOPED_TRACE(input);
        const json& builtin = morvel::standards::MORVEL_DEFAULT()[section][key];
        ASSERT_TRUE(builtin.is_string());
        const auto stored = cw::stored_words<E>();
        EXPECT_NE(std::find(stored.begin(), stored.end(), builtin.get<std::string>()), stored.end()) << builtin;
        for (const auto& row : cw::Rows<E>::rows) {
            json std_record = morvel::standards::MORVEL_DEFAULT();
            // The standard's spelling goes in, not the code word: for the routed panel that is
            // "mdf", where word() gives "mdf_routed". The two must be kept apart or a stored
            // standard would no longer find its item.
            std_record[section][key] = std::string(cw::stored_word(row.id));
            morvel::standards::set_active(std_record);
            open();
            EXPECT_EQ(selected(input), row.item) << row.word;
            const BuildChoices c = morvel::dialogs::read_build_choices(run_->command()->commandInputs());
            // read gives an optional, and an empty one equals no id, so an item that cannot be
            // translated back fails here. It must run before the cancel below, because the
            // construction is read from the open dialog.
            EXPECT_EQ(read(c), row.id) << row.word;
            run_->cancel();
        }
    };
    // The batch reads the construction from the item as the rows give it.
    each_row.operator()<cw::Construction>("constructionStyle", "faceframe", "default_construction",
                                          [&](const BuildChoices&) {
                                              return cw::of_item<cw::Construction>(selected("constructionStyle"));
                                          });
    each_row.operator()<cw::Overlay>("overlayStyle", "faceframe", "default_overlay",
                                     [](const BuildChoices& c) { return std::optional(c.overlay); });
    each_row.operator()<cw::PanelStyle>("doorStyle", "door", "default_panel_style",
                                        [](const BuildChoices& c) { return std::optional(c.panel_style); });
    EXPECT_EQ(cw::stored_word(cw::PanelStyle::MdfRouted), "mdf");
    EXPECT_EQ(cw::word(cw::PanelStyle::MdfRouted), "mdf_routed");
}

TEST_F(BuildDialog, HostFailureStopsTheDialogWithTheMessage) {
    host::test::FaultRule rule;
    rule.member = "CommandInputs::addValueInput";
    // The wall thickness is the first value input and the room height the second, so the fault
    // strikes early, with most of the dialog still to be built. Another value input put before
    // them would shift this count.
    rule.nth = 2;  // roomHeight
    host::test::add_fault(rule);
    auto& run = open();
    const auto boxes = failure_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(util::startswith(boxes[0], "Failed:\n")) << boxes[0];
    // What was added before the failure stays in the dialog. The room height and the standard
    // picker, which comes after it, are absent, so building stopped at the fault and did not carry
    // on past it.
    EXPECT_TRUE(run.command()->commandInputs()->itemById("roomWallThickness"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("roomHeight"));
    EXPECT_FALSE(run.command()->commandInputs()->itemById("stdProfile"));
}

// These steps affect looks alone, so unlike a failed input they must not end the dialog: the
// failure goes to the log as one warning, no box appears and the standard picker is still reached.
TEST_F(BuildDialog, FailedCosmeticStepsLeaveAWarningAndTheDialogIsWhole) {
    struct Case {
        const char* member;
        const char* warning;
    } cases[] = {
        {"Command::setDialogMinimumSize", "WARNING Build dialog: dialog size failed: "},
        {"CommandInput::isFullWidth", "WARNING Dialog banner failed: "},  // the first full-width input
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        host::test::FaultRule rule;
        rule.member = c.member;
        rule.nth = 1;
        host::test::add_fault(rule);
        // Emptied just before the opening, so the count below takes in this case's warnings and
        // none from the case before.
        morvel::log::clear_recent_entries();
        auto& run = open();
        // The rule has done its work once the dialog is open. Dropping it here keeps it from
        // striking during the checks or in the next case.
        host::test::clear_faults();
        EXPECT_TRUE(failure_boxes().empty());
        EXPECT_TRUE(run.command()->commandInputs()->itemById("stdProfile"));
        int warned = 0;
        for (const auto& e : morvel::log::recent_entries())
            if (util::startswith(e, c.warning)) ++warned;
        EXPECT_EQ(warned, 1);
        run.cancel();
    }
}

TEST_F(BuildDialog, PartDesignGetsNoDialogButTheStateIsCleared) {
    auto design = host::fusion::Design::cast(core::Application::get()->activeProduct());
    ASSERT_TRUE(design->designIntent(host::fusion::DesignIntentTypes::PartDesignIntentType));
    // Both values are planted as leftovers of an earlier build. They must be gone even though no
    // dialog is shown, so the clearing has to come before the command turns a part design away.
    morvel::state::_room_data = json::object();
    morvel::state::_batch_ref_centroid = std::array<double, 3>{1, 2, 3};
    // Counted before the opening: a command that builds no dialog must not keep handlers for one.
    const auto handlers = morvel::state::_handlers.size();
    auto& run = open();
    EXPECT_FALSE(run.command()->commandInputs()->itemById("unitPref"));
    EXPECT_FALSE(morvel::state::_room_data);
    EXPECT_FALSE(morvel::state::_batch_ref_centroid);
    EXPECT_EQ(morvel::state::_handlers.size(), handlers);
}

TEST_F(BuildDialog, EachOpeningKeepsThreeMoreHandlers) {
    const auto before = morvel::state::_handlers.size();
    open().cancel();
    open();
    // Two openings at three handlers each make 6. Cancelling the first gives none back, so the
    // list grows with each opening, and connecting one more event in the dialog changes this
    // figure.
    EXPECT_EQ(morvel::state::_handlers.size(), before + 6);
}

std::vector<std::pair<std::string, std::string>> items_of(const Ptr<core::CommandInput>& in) {
    std::vector<std::pair<std::string, std::string>> out;
    auto items = core::DropDownCommandInput::cast(in)->listItems();
    for (std::size_t i = 0; i < items->count(); ++i) out.emplace_back(items->item(i)->name(), items->item(i)->icon());
    return out;
}

TEST_F(BuildDialog, UserLibraryFinishesJoinTheFinishListsOnly) {
    const auto dir = morvel::test::unique_temp_dir("lib", tmp_.path());
    // "Shop Plain" comes first and has no colour, "Light Gray" comes second and has one. That
    // covers the sorting as well as the chip for an appearance without a colour.
    json lib = {{"format", "morvel-material-library"},
                {"name", "Shop Finishes"},
                {"appearances",
                 json::array({{{"name", "Shop Plain"}, {"properties", json::array()}},
                              {{"name", "Light Gray"},
                               {"properties", json::array({{{"type", "color"},
                                                            {"id", "generic_diffuse"},
                                                            {"name", "Color"},
                                                            {"value", {10, 20, 30}}}})}}})},
                {"materials", json::array()}};
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the library is loaded from it.
    std::ofstream(dir / "shop.adsklib") << lib.dump();
    core::Application::get()->materialLibraries()->load((dir / "shop.adsklib").string());
    open();
    const auto chips = morvel::materials::detail::chip_root();
    for (const char* id : {"cabBodyColor", "doorFinishColor"}) {
        const auto items = items_of(in(id));
        // The next check indexes from the end; with fewer than two items the unsigned subtraction
        // would wrap round, so the test stops here instead.
        ASSERT_GE(items.size(), 2u);
        // Sorted by name: "Light Gray" then "Shop Plain", after the catalogue.
        EXPECT_EQ(items[items.size() - 2], std::make_pair(std::string("Light Gray"), (chips / "0a141e").string())) << id;
        // A chip file is named after its colour in hex: 10, 20, 30 gives 0a141e for "Light Gray".
        // An appearance without a colour gets the grey c8c8c8.
        EXPECT_EQ(items.back(), std::make_pair(std::string("Shop Plain"), (chips / "c8c8c8").string())) << id;
    }
    // The body list holds "Light Gray" twice: its own and the library's.
    int light_gray = 0;
    for (const auto& [n, _] : items_of(in("cabBodyColor"))) light_gray += n == "Light Gray";
    EXPECT_EQ(light_gray, 2);
    for (const auto& [n, icon] : items_of(in("counterFinishColor"))) {
        EXPECT_NE(n, "Shop Plain");
        EXPECT_EQ(icon, "");
    }
}

TEST_F(BuildDialog, WithoutAChipFolderItemsHaveNoIcons) {
    const auto dir = morvel::test::unique_temp_dir("notmp", tmp_.path());
    // TMPDIR will name this plain file. No folder can be made below a file, whatever rights the
    // test runs with, so the chips have nowhere to go.
    std::ofstream(dir / "file") << "not a folder";
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (dir / "file").c_str(), 1);
    open();
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_TRUE(failure_boxes().empty());
    for (const char* id : {"cabTheme", "cabBodyColor", "doorFinishColor"}) {
        const auto items = items_of(in(id));
        // Guards the loop below, which would pass on an empty list without checking anything.
        EXPECT_GT(items.size(), 5u);
        for (const auto& [n, icon] : items) EXPECT_EQ(icon, "") << id << ": " << n;
    }
    EXPECT_TRUE(in("counterThickness"));
}

TEST_F(BuildDialog, ApplianceModelsFromTheStandard) {
    struct Case {
        json style;  // null: the key is removed
        const char* selected;
    } cases[] = {
        {nullptr, "Simple (Morvel stand-ins)"},
        {"", "Simple (Morvel stand-ins)"},
        {"LiBrArY", "Library models (resources/appliances)"},
        {" library", "Simple (Morvel stand-ins)"},  // not trimmed
        {"simple", "Simple (Morvel stand-ins)"},
    };
    for (const auto& c : cases) {
        json record = morvel::standards::MORVEL_DEFAULT();
        // A null in the table means the key is taken out of the record; a null stored under the
        // key is not tried here. Letter case is ignored, and a word other than "library" gives the
        // simple models.
        if (c.style.is_null())
            record["appliances"].erase("style");
        else
            record["appliances"]["style"] = c.style;
        morvel::standards::set_active(record);
        open();
        EXPECT_EQ(selected("applianceStyle"), c.selected) << c.style.dump();
        run_->cancel();
    }
}

TEST_F(BuildDialog, NoPicturesAndAnOtherUnit) {
    const auto root = morvel::test::unique_temp_dir("bare", tmp_.path());
    ::setenv("MORVEL_ADDIN_ROOT", root.c_str(), 1);
    // The picker has no item for centimetres, so nothing is selected in it, while the length
    // inputs still take "cm" as their unit.
    units::set_unit(units::Unit::Cm);
    auto& run = open();
    ::unsetenv("MORVEL_ADDIN_ROOT");
    auto top = run.command()->commandInputs();
    EXPECT_EQ(top->item(0)->id(), "unitPref");  // no banner
    EXPECT_EQ(core::GroupCommandInput::cast(in("grpLegend"))->children()->count(), 1u);  // no cheat sheet
    EXPECT_EQ(selected("unitPref"), "<none>");
    EXPECT_EQ(core::ValueCommandInput::cast(in("mdfCoverThickness"))->unitType(), "cm");
    EXPECT_EQ(core::ValueCommandInput::cast(in("mdfCoverThickness"))->value(), 1.8);
    EXPECT_TRUE(failure_boxes().empty());
}

TEST_F(BuildDialog, PicturesThatExistAreShown) {
    const auto root = morvel::test::unique_temp_dir("pictures", tmp_.path());
    std::filesystem::create_directories(root / "resources" / "cheatsheet");
    // Looked up before the variable is set: afterwards addin_root() would give the new folder,
    // which holds no banner yet.
    const auto banner = util::addin_root() / "resources" / "banner.png";
    std::filesystem::copy_file(banner, root / "resources" / "banner.png");
    // The banner doubles as the cheat sheet. The test asks whether a picture file is found, not
    // what it shows.
    std::filesystem::copy_file(banner, root / "resources" / "cheatsheet" / "cheatsheet.png");
    ::setenv("MORVEL_ADDIN_ROOT", root.c_str(), 1);
    auto& run = open();
    ::unsetenv("MORVEL_ADDIN_ROOT");
    EXPECT_EQ(run.command()->commandInputs()->item(0)->id(), "bannerImage");
    auto legend = core::GroupCommandInput::cast(in("grpLegend"))->children();
    ASSERT_EQ(legend->count(), 2u);
    EXPECT_EQ(legend->item(1)->id(), "imgCheatsheet");
    EXPECT_TRUE(failure_boxes().empty());
}

TEST_F(BuildDialog, StandardPickerAndEditorButton) {
    // A saved standard with other seeds: picking it re-seeds the dialog.
    json other = morvel::standards::MORVEL_DEFAULT();
    other["meta"]["name"] = "Thick Shop";
    other["meta"]["builtin"] = false;
    other["thickness"]["carcass"] = 1.9;
    // Picking the standard has to replace the 240 typed below, and as "high" is no number the
    // height becomes 0.0. Keeping the typed value would mix two standards in one dialog.
    other["room"]["height"] = "high";  // not a number: the literal default
    other["materials"]["front_finish"] = "Black";
    const auto saved = morvel::standards::save_standard(other);
    ASSERT_TRUE(saved.written) << saved.reason;
    auto& run = open();
    core::ValueCommandInput::cast(in("roomHeight"))->value(240.0);
    run.pick("stdProfile", "Thick Shop");
    // The pick changes the active standard for the whole process, not just this dialog; TearDown
    // sets the built-in one again.
    EXPECT_EQ(morvel::standards::active_name(), "Thick Shop");
    EXPECT_EQ(core::ValueCommandInput::cast(in("cabinetThickness"))->value(), 1.9);
    EXPECT_EQ(core::ValueCommandInput::cast(in("roomHeight"))->value(), 0.0);
    EXPECT_EQ(selected("doorFinishColor"), "Black");

    // The editor button hands over to the standard editor.
    run.press("stdEdit");
    // The build dialog closes without being executed, so asking for the editor builds nothing. The
    // editor is a command of its own and is found through active_run(), since run_ still holds the
    // closed build dialog.
    EXPECT_FALSE(run.is_open());
    EXPECT_FALSE(run.executed());
    EXPECT_EQ(host::test::active_run().command()->parentCommandDefinition()->id(), "MorvelStandards");
}

}  // namespace
