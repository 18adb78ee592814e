// CTest label: themes
// The recolour command driven headlessly: the dialog, its reactions and the
// execute step on the sample cabinet.
#include "morvel/finishes/palette_tool.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include <IFSelect_ReturnStatus.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sample_build.h"
#include "host/fusion/test_support_model.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/pure/finish_catalog/themes.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace core = host::core;
namespace fusion = host::fusion;
namespace pt = morvel::palette_tool;
namespace th = morvel::themes;
using host::Ptr;
using morvel::testing::RunningShellTest;

namespace {

// Fixture for the theme command. Each test starts it by its command id on the running shell and
// reads back what the host recorded: inputs, message boxes, progress dialogs and handler errors.
// root_ and settings_ come from the base class.
class Theme : public RunningShellTest {
protected:
    host::test::CommandRun open() { return host::test::start_command("MorvelTheme"); }
    // Folder the save tests look into directly. They also plant files and folders here by hand to
    // provoke clashes and failed writes.
    fs::path theme_dir() const { return settings_->path() / "themes"; }

    // A new active design.
    Ptr<fusion::Design> new_design() {
        // The new document becomes the active one, so activeProduct() right after add() is the
        // design just made. The cast gives null if that product were not a design.
        auto app = core::Application::get();
        app->documents()->add();
        return fusion::Design::cast(app->activeProduct());
    }
    // The driver's sample cabinet: five plywood carcass panels and an MDF door
    // in one occurrence.
    Ptr<fusion::Design> sample_cabinet() {
        // Builds everything below a single occurrence. The result is six bodies, which the
        // summaries count as 5 carcass and 1 front.
        auto design = new_design();
        auto occ = design->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create());
        occ->component()->name("Base Cabinet 600");
        fusion::sample::CarcassSpec spec;
        spec.door = true;
        spec.pin_rows = 2;
        fusion::sample::build_carcass(occ->component(), spec);
        auto lib = core::MaterialLibraries::instance()->item(0);
        // rfind with position 0 matches just at the start, so "Door_1" counts as a door and
        // "Cabinet_Left_Side" does not. The two groups get different materials, as on a real
        // cabinet of plywood with an MDF door.
        for (auto& b : occ->component()->bRepBodies()->snapshot()) {
            const bool door = b->name().rfind("Door", 0) == 0;
            b->material(lib->materials()->itemByName(door ? "Laminated MDF" : "Laminated Plywood"));
        }
        return design;
    }
    static std::string dd_sel(const host::test::CommandRun& run, std::string_view id) {
        auto dd = core::DropDownCommandInput::cast(run.input(id));
        auto item = dd ? dd->selectedItem() : nullptr;
        return item ? item->name() : std::string("<none>");
    }
    static std::vector<std::string> box_texts() {
        std::vector<std::string> out;
        for (const auto& b : host::test::message_boxes()) out.push_back(b.text);
        return out;
    }
    // Needs at least one recorded box, since back() on an empty list is undefined. It returns a
    // reference into the host's record, not a copy.
    static const host::test::MessageBoxRecord& last_box() { return host::test::message_boxes().back(); }
    // Runs the expected words through log::finish_text, so the tests spell out the text and its
    // warnings but not how the two are put together.
    static std::string summary(const std::string& text, const std::vector<std::string>& warnings = {}) {
        return morvel::log::finish_text(text, warnings);
    }
};

TEST_F(Theme, DialogMatchesGoldenAndOpensOnTheFirstBuiltInTheme) {
    // Counted before the dialog opens, so that the check near the end measures just what this
    // opening registers.
    const std::size_t handlers = morvel::state::_handlers.size();
    auto run = open();
    ASSERT_TRUE(run.is_open());
    EXPECT_TRUE(host::test::message_boxes().empty());
    // Both folders depend on the machine and the run. Placeholders go in before the comparison so
    // that one golden text fits every run.
    std::string tree = util::replace(host::test::input_tree_dump(run.command()), root_.string(), "<root>");
    tree = util::replace(tree, morvel::materials::detail::chip_root().string(), "<chips>");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/finishes/palette_tool_dialog.golden", tree), "");

    // The 31 inputs, in order of creation.
    std::vector<std::string> ids;
    // A std::function because the lambda has to call itself by name. A group's own id is recorded
    // before those of its children, so groups count among the 31 and the order is that of a walk
    // from top to bottom.
    std::function<void(const Ptr<core::CommandInputs>&)> walk = [&](const Ptr<core::CommandInputs>& c) {
        for (std::size_t i = 0; i < c->count(); ++i) {
            auto in = c->item(i);
            ids.push_back(in->id());
            if (auto g = core::GroupCommandInput::cast(in)) walk(g->children());
        }
    };
    walk(run.command()->commandInputs());
    EXPECT_EQ(ids.size(), 31u);
    EXPECT_EQ(ids.front(), "themeBanner");
    EXPECT_EQ(ids.back(), "themeBacksplash");

    EXPECT_EQ(dd_sel(run, "themeChoice"), "Classic White");
    EXPECT_EQ(dd_sel(run, "themeFrontFinish"), "White");
    EXPECT_EQ(dd_sel(run, "themeCounterMat"), "Marble");
    EXPECT_EQ(dd_sel(run, "themeCounterFinish"), "Marble Calacatta White");
    EXPECT_EQ(dd_sel(run, "themeUpperMat"), "Same as Base Fronts");
    EXPECT_EQ(dd_sel(run, "themeBacksplash"), "Leave as-is");
    // Hidden inputs still exist and hold a selection; the check after this loop reads one of them.
    for (const char* hidden : {"themeCarcassMat", "themeCarcassFinish", "themeIncludeCounter"})
        EXPECT_FALSE(run.input(hidden)->isVisible()) << hidden;
    EXPECT_EQ(dd_sel(run, "themeCarcassFinish"), "White");  // hidden lists follow the theme too
    // Opening adds exactly two entries to the handler list. A different number would mean a
    // reaction was left out or registered twice.
    EXPECT_EQ(morvel::state::_handlers.size(), handlers + 2);
    run.cancel();
}

TEST_F(Theme, SavedThemesFollowTheBuiltInsAndNeverShadowThem) {
    // Saved before the dialog opens, because the list is checked as it stands at opening, with no
    // save through the button.
    th::save_theme("Zinc", th::Settings{{"front_finish", "Black"}});
    // A hand-made file under a built-in name is left out of the list.
    util::atomic_write(theme_dir() / "hand.json",
                       R"({"name": "Dark Walnut", "settings": {"front_finish": "White"}})");
    // Without the banner image the dialog leaves the picture out, which moves themeInfo up to
    // position 0.
    fs::remove(root_ / "resources" / "banner.png");
    auto run = open();
    auto themes = core::DropDownCommandInput::cast(run.input("themeChoice"))->listItems();
    // Two theme files are in the folder but just one item is added: Zinc counts, and the second
    // Dark Walnut does not. Saved names come after the built-in ones, so Zinc is last.
    ASSERT_EQ(themes->count(), morvel::constants::detail::MORVEL_THEMES.size() + 1);
    EXPECT_EQ(themes->item(themes->count() - 1)->name(), "Zinc");
    EXPECT_EQ(run.command()->commandInputs()->item(0)->id(), "themeInfo");  // no banner
    // The built-in wins the lookup.
    EXPECT_EQ(pt::_theme_lookup("Dark Walnut")->get("front_finish"), "Natural Wood");
    EXPECT_EQ(pt::_theme_lookup("Zinc")->get("front_finish"), "Black");
    // An empty name finds no theme and gives an empty result, not a default one.
    EXPECT_FALSE(pt::_theme_lookup(""));
    run.cancel();
}

TEST_F(Theme, ChoosingAThemeResetsTheZoneListsThenFills) {
    auto run = open();
    // Three picks that differ from what the lists should show after the change of theme, so a list
    // that was not touched would be noticed.
    run.pick("themeUpperFinish", "Teak");
    run.pick("themeBacksplash", "Travertine");
    run.pick("themeGlass", "Frosted");
    run.pick("themeChoice", "Dark Walnut");
    // The first two lists fall back to their neutral items. The ones after them take the values of
    // Dark Walnut, including the carcass finish, whose list is hidden in the opening state.
    EXPECT_EQ(dd_sel(run, "themeUpperFinish"), "Same as Base Fronts");
    EXPECT_EQ(dd_sel(run, "themeBacksplash"), "Leave as-is");
    EXPECT_EQ(dd_sel(run, "themeFrontMat"), "Walnut");
    EXPECT_EQ(dd_sel(run, "themeFrontFinish"), "Natural Wood");
    EXPECT_EQ(dd_sel(run, "themeCarcassFinish"), "Black");
    EXPECT_EQ(dd_sel(run, "themeCounterFinish"), "Marble Nero Marquina");
    EXPECT_EQ(dd_sel(run, "themeGlass"), "Clear");
    // A theme that sets the backsplash fills it after the reset.
    run.pick("themeChoice", "Sage Country");
    // The order matters here: filling first and resetting afterwards would leave "Leave as-is" in
    // this list. The expected item is also not the "Travertine" picked earlier.
    EXPECT_EQ(dd_sel(run, "themeBacksplash"), "Travertine Classic");
    EXPECT_TRUE(host::test::message_boxes().empty());
    run.cancel();
}

TEST_F(Theme, SavingWritesTheFileSelectsItAndResetsTheButton) {
    auto run = open();
    run.pick("themeFrontFinish", "Sage Green");
    // The answer is queued before the press, because the name box opens while the press is being
    // handled. The outer blanks are trimmed: "  Night Blue " is saved as "Night Blue".
    host::test::answer_input_box("  Night Blue ");
    run.press("themeSaveBtn");
    // One name box (the button's own reset starts no second save), one message.
    EXPECT_EQ(util::join(host::test::interaction_log(), "\n").find("input box"),
              util::join(host::test::interaction_log(), "\n").rfind("input box"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Saved theme 'Night Blue'.\n\nIt is in the Theme list now and on "
                                                    "every next open (Documents/Morvel_Settings/themes)."});
    EXPECT_EQ(last_box().title, "Morvel Theme");
    EXPECT_FALSE(core::BoolValueCommandInput::cast(run.input("themeSaveBtn"))->value());
    EXPECT_EQ(dd_sel(run, "themeChoice"), "Night Blue");
    // Read again from disk, so the checks below cover what was written and not what the dialog
    // still holds.
    const auto saved = th::load_themes();
    ASSERT_TRUE(saved.count("Night Blue"));
    const th::Settings& s = saved.at("Night Blue");
    // Settings are an ordered list of pairs, and the checks use fixed positions: 3 is the front
    // finish, 8 the upper front material. Adding or moving a setting shifts these numbers.
    ASSERT_EQ(s.size(), 17u);
    EXPECT_EQ(s[3], (std::pair<std::string, std::string>{"front_finish", "Sage Green"}));
    // A zone left at its neutral item is stored with that text instead of being dropped, so
    // choosing the theme later can restore it.
    EXPECT_EQ(s[8], (std::pair<std::string, std::string>{"upper_front_material", "Same as Base Fronts"}));

    // Saving again under the same name replaces without asking; no second item.
    run.pick("themeFrontFinish", "Taupe");
    host::test::answer_input_box("Night Blue");
    run.press("themeSaveBtn");
    // One box per save so far. A question about replacing the theme would have made it three.
    EXPECT_EQ(host::test::message_boxes().size(), 2u);
    EXPECT_EQ(th::load_themes().at("Night Blue")[3].second, "Taupe");
    auto items = core::DropDownCommandInput::cast(run.input("themeChoice"))->listItems();
    int listed = 0;
    // Each comparison adds 0 or 1, so listed is the number of items with this name. A replaced
    // theme must leave it at 1.
    for (std::size_t i = 0; i < items->count(); ++i) listed += items->item(i)->name() == "Night Blue";
    EXPECT_EQ(listed, 1);

    // Choosing the saved theme later restores its selections.
    run.pick("themeChoice", "Classic White");
    run.pick("themeChoice", "Night Blue");
    EXPECT_EQ(dd_sel(run, "themeFrontFinish"), "Taupe");

    // Cancelled or blank: nothing saved, no message, the button back at false.
    host::test::cancel_input_box();
    run.press("themeSaveBtn");
    host::test::answer_input_box("   ");
    run.press("themeSaveBtn");
    EXPECT_EQ(host::test::message_boxes().size(), 2u);
    EXPECT_FALSE(core::BoolValueCommandInput::cast(run.input("themeSaveBtn"))->value());
    run.cancel();
}

TEST_F(Theme, SaveRefusesBuiltInsAsksBeforeReplacingAnotherThemeAndReportsFailures) {
    auto run = open();
    // The proposed name is the selected built-in theme: refused.
    host::test::answer_input_box(" classic WHITE ");
    run.press("themeSaveBtn");
    EXPECT_EQ(last_box().text, "'classic WHITE' is a built-in theme and can't be overwritten.\n\nSave it under a "
                               "different name.");
    EXPECT_EQ(last_box().title, "Morvel Theme");
    // The refusal comes before any write, so no file appears under the stem this name would have
    // had.
    EXPECT_FALSE(fs::exists(theme_dir() / "classic_WHITE.json"));

    // Another theme's file: a question; No keeps it.
    th::save_theme("Oak & Walnut", th::Settings{{"front_finish", "Oak"}});
    const std::string before = util::read_file(theme_dir() / "Oak___Walnut.json");
    host::test::answer_input_box("Oak / Walnut");
    // The name box and the question take their answers from separate calls, and both answers must
    // be in place before the press.
    host::test::answer_message_box(core::DialogResults::DialogNo);
    run.press("themeSaveBtn");
    EXPECT_EQ(last_box().text, "The saved theme 'Oak & Walnut' uses the same file as 'Oak / Walnut'.\n\nReplace 'Oak "
                               "& Walnut' with 'Oak / Walnut'?");
    EXPECT_EQ(last_box().title, "Morvel Theme");
    EXPECT_EQ(last_box().buttons, core::MessageBoxButtonTypes::YesNoButtonType);
    // The whole content is compared, so a rewrite that changed anything in the file would show.
    // The selected theme stays as it was too.
    EXPECT_EQ(util::read_file(theme_dir() / "Oak___Walnut.json"), before);
    EXPECT_EQ(dd_sel(run, "themeChoice"), "Classic White");
    // Yes replaces it.
    host::test::answer_input_box("Oak / Walnut");
    // The same name again, now with Yes. The file has to hold the new name inside, which is what
    // stored_name_at reads back.
    host::test::answer_message_box(core::DialogResults::DialogYes);
    run.press("themeSaveBtn");
    EXPECT_EQ(last_box().text.rfind("Saved theme 'Oak / Walnut'.", 0), 0u);
    EXPECT_EQ(th::stored_name_at("Oak / Walnut"), "Oak / Walnut");

    // A save that fails says so, with the error's text.
    fs::create_directories(theme_dir() / "Blocked.json" / "inner");
    host::test::answer_input_box("Blocked");
    run.press("themeSaveBtn");
    EXPECT_EQ(last_box().text.rfind("Could not save theme 'Blocked':\n", 0), 0u) << last_box().text;
    // Longer than the heading alone means that the reason of the failure follows it. The reason's
    // wording depends on the system, so it is not compared.
    EXPECT_GT(last_box().text.size(), std::string("Could not save theme 'Blocked':\n").size());
    EXPECT_EQ(last_box().title, "Morvel Theme");
    // The button goes back to false after a failure as well; left at true, it would look pressed.
    EXPECT_FALSE(core::BoolValueCommandInput::cast(run.input("themeSaveBtn"))->value());
    run.cancel();
}

TEST_F(Theme, OkOnTheSampleCabinetGivesTheSummary) {
    // The cabinet must exist before OK, as the execute step works on the bodies of the active
    // design. The expected total is 5 carcass + 1 front = 6.
    sample_cabinet();
    auto run = open();
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(last_box().title, "Morvel Theme");
    EXPECT_EQ(last_box().text, summary("Theme: Classic White\n\nCarcass: 5   Fronts: 1\nGlass: 0   Aluminum: 0   "
                                       "Countertop: 0\n\nTotal bodies recolored: 6"));
    EXPECT_TRUE(host::test::handler_errors().empty());
}

TEST_F(Theme, ZoneCountsAddTwoLines) {
    auto design = sample_cabinet();
    // Added to the root component, beside the cabinet's occurrence, so bodies at both levels are
    // covered. Its name marks it as a backsplash, and the total becomes 5 + 1 + 1 = 7.
    host::testing_model::box_body(design->rootComponent(), 0, 56, 60, 57, 90, 50, "Backsplash");
    auto run = open();
    // The zone starts at "Leave as-is", so a finish has to be chosen before the body can be
    // recoloured.
    run.pick("themeBacksplash", "Travertine");
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(last_box().text, summary("Theme: Classic White\n\nCarcass: 5   Fronts: 1\nGlass: 0   Aluminum: 0   "
                                       "Countertop: 0\nUpper fronts: 0   Tall fronts: 0\nGlass interior: 0   Open "
                                       "interior: 0   Backsplash: 1\n\nTotal bodies recolored: 7"));
}

TEST_F(Theme, CancelAtTheTenthBodyKeepsTheFirstNine) {
    // All doors get the same black appearance first. Comparing with it afterwards tells which
    // bodies were reached, since Classic White gives fronts another finish.
    auto design = new_design();
    auto lib = core::MaterialLibraries::instance()->item(0);
    auto black = lib->appearances()->itemByName("Black");
    std::vector<Ptr<fusion::BRepBody>> doors;
    for (int i = 0; i < 25; ++i) {
        // Boxes 8 wide at a spacing of 10, so neighbours keep a gap of 2: the second one runs from
        // 10 to 18.
        auto b = host::testing_model::box_body(design->rootComponent(), i * 10, 0, i * 10 + 8, 2, 0, 70,
                                               "Door_" + std::to_string(i + 1));
        b->appearance(black);
        doors.push_back(b);
    }
    host::test::cancel_progress_at_pump(2);  // the first pump follows show(), the second comes at body 10
    auto run = open();
    ASSERT_TRUE(run.ok());
    // Index 8 is the ninth body and the last one changed. The cancel is noticed at body 10 before
    // that body is touched, and what was done until then is kept.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(doors[i]->appearance() != black, i < 9) << "body " << i + 1;
    // A cancelled run still gives its summary. It is marked twice, in the theme line and in the
    // warnings, and counts the nine bodies that were changed.
    EXPECT_EQ(last_box().text, summary("Theme: Classic White   (CANCELLED \u2014 partially applied)\n\nCarcass: 0   "
                                       "Fronts: 9\nGlass: 0   Aluminum: 0   Countertop: 0\n\nTotal bodies recolored: 9",
                                       {"Cancelled \u2014 the theme was only partly applied."}));
}

TEST_F(Theme, EarlyExits) {
    {
        // The dialog opens normally and the fault is added afterwards, so it is the execute step
        // that meets the null product.
        auto run = open();
        // The active product is no design.
        host::test::add_fault({.member = "Application::activeProduct", .effect = host::test::Effect::Null});
        // ok() still succeeds: the command ends with a message and not with an error. The fault is
        // cleared before the second dialog opens.
        ASSERT_TRUE(run.ok());
        host::test::clear_faults();
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Open a design first."});
        EXPECT_EQ(last_box().title, "Morvel Theme");
    }
    auto run = open();  // a design without bodies
    ASSERT_TRUE(run.ok());
    // The boxes of both runs add up in one record, so the first message is still in front of the
    // new one.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Open a design first.", "No bodies found to recolor."}));
    const auto& ui = core::Application::get()->userInterface();
    // Both exits happen before a progress dialog is made, so none can be left open.
    EXPECT_TRUE(ui->progress_dialogs().empty());
}

TEST_F(Theme, BodiesThatCouldNotBeRecoloredAreCountedApartAndWarned) {
    sample_cabinet();
    // The fault is tied to one body by its name. The five carcass panels go through, and the
    // failed door counts neither as a front nor in the total.
    host::test::add_fault({.member = "BRepBody::appearance", .object_name = "Door_1"});
    auto run = open();
    ASSERT_TRUE(run.ok());
    host::test::clear_faults();
    EXPECT_EQ(last_box().text, summary("Theme: Classic White\n\nCarcass: 5   Fronts: 0\nGlass: 0   Aluminum: 0   "
                                       "Countertop: 0\n\nTotal bodies recolored: 5",
                                       {"1 body(ies) could not be recolored."}));
}

TEST_F(Theme, CancelAndFailedBodiesWarnInThatOrder) {
    auto design = new_design();
    for (int i = 0; i < 12; ++i)
        host::testing_model::box_body(design->rootComponent(), i * 10, 0, i * 10 + 8, 2, 0, 70,
                                      "Door_" + std::to_string(i + 1));
    // Nine bodies are tried before the cancel at the tenth, and Door_2 is one of them: 9 - 1 = 8
    // fronts in the summary. The failure does not end the loop.
    host::test::add_fault({.member = "BRepBody::appearance", .object_name = "Door_2"});
    host::test::cancel_progress_at_pump(2);
    auto run = open();
    ASSERT_TRUE(run.ok());
    host::test::clear_faults();
    EXPECT_EQ(last_box().text,
              summary("Theme: Classic White   (CANCELLED \u2014 partially applied)\n\nCarcass: 0   Fronts: 8\nGlass: 0"
                      "   Aluminum: 0   Countertop: 0\n\nTotal bodies recolored: 8",
                      {"Cancelled \u2014 the theme was only partly applied.", "1 body(ies) could not be recolored."}));
}

// Surface colours (0..255) of every named shape of a STEP file, read by
// OpenCASCADE's document reader.
std::map<std::string, std::array<int, 3>> step_colours(const fs::path& p) {
    // The XCAF document holds shapes, names and colours as labels. The shape and colour tools
    // taken from it below work on these labels.
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader r;
    // The names become the keys of the result and the colours its values, so both are switched on
    // before the file is read and transferred.
    r.SetNameMode(true);
    r.SetColorMode(true);
    EXPECT_EQ(r.ReadFile(p.string().c_str()), IFSelect_RetDone);
    EXPECT_TRUE(r.Transfer(doc));
    auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    auto colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    std::map<std::string, std::array<int, 3>> out;
    // Visits one label and then the parts it refers to. A label without a name or a surface colour
    // adds nothing but is still searched for components.
    std::function<void(const TDF_Label&)> visit = [&](const TDF_Label& l) {
        Handle(TDataStd_Name) name;
        Quantity_Color c;
        // The colour may be attached to the label or be found through its shape, so both are asked
        // in that order.
        if (l.FindAttribute(TDataStd_Name::GetID(), name) &&
            (colours->GetColor(l, XCAFDoc_ColorSurf, c) ||
             colours->GetColor(XCAFDoc_ShapeTool::GetShape(l), XCAFDoc_ColorSurf, c))) {
            double v[3];
            // Asked for as sRGB, the same scale as the 0..255 finish table. Linear values would
            // give other numbers for the same colour. A channel of 0.5 becomes 127.5 and is
            // rounded to 128.
            c.Values(v[0], v[1], v[2], Quantity_TOC_sRGB);
            std::array<int, 3> rgb{};
            for (int k = 0; k < 3; ++k) rgb[k] = static_cast<int>(std::lround(v[k] * 255));
            // Keyed by name, so two shapes with one name leave a single entry, that of the later
            // visit.
            out[TCollection_AsciiString(name->Get()).ToCString()] = rgb;
        }
        TDF_LabelSequence kids;
        // The components of an assembly are references. Each is followed to the part it stands
        // for, because that part's own name is wanted and not the instance's.
        if (XCAFDoc_ShapeTool::GetComponents(l, kids))
            for (int i = 1; i <= kids.Length(); ++i) {
                TDF_Label ref;
                if (XCAFDoc_ShapeTool::GetReferredShape(kids.Value(i), ref)) visit(ref);
            }
    };
    // The free shapes are the top level of the document, and everything else is reached from them.
    // OpenCASCADE sequences count from 1 up to and including Length().
    TDF_LabelSequence free;
    shapes->GetFreeShapes(free);
    for (int i = 1; i <= free.Length(); ++i) visit(free.Value(i));
    return out;
}

TEST_F(Theme, DriverRecoloursTheSampleCabinetAndWritesStep) {
    // The driver runs as its own process, so what is checked is its exit status, its output and
    // the files it leaves.
    const fs::path exe = morvel::test::build_program("morvel-host");
    ASSERT_TRUE(fs::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir out("theme_driver");
    // The driver starts from Navy & Brass, saves it as Night Blue and goes on under the new name,
    // which is why the summary says "Theme: Night Blue".
    auto res = morvel::test::run_program({exe.string(), "theme", out.path().string(), "Navy & Brass", "--save",
                                          "Night Blue"});
    ASSERT_EQ(res.status, 0) << res.output;
    EXPECT_NE(res.output.find("Saved theme 'Night Blue'."), std::string::npos) << res.output;
    // After the dialog's words, the folder it was saved in on this run.
    EXPECT_NE(res.output.find("\n(saved in " + th::theme_dir().string() + ")\n"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("Theme: Night Blue\n\nCarcass: 5   Fronts: 1\n"), std::string::npos) << res.output;
    EXPECT_EQ(th::load_themes().at("Night Blue")[3].second, "Navy Blue");

    const auto colours = step_colours(out / "theme.step");
    const auto& rgb = morvel::constants::detail::SYNTH_FINISH_RGB;
    // A failed ASSERT inside the lambda ends just this call, so the other bodies are still
    // compared.
    auto expect_rgb = [&](const std::string& body, const std::string& finish) {
        auto it = colours.find(body);
        ASSERT_NE(it, colours.end()) << body << " has no colour in the STEP file";
        const auto want = rgb.at(finish);
        // One step of tolerance per channel, for the rounding between whole numbers and the
        // fractions kept in the file.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(it->second[k], want[k], 1) << body << " channel " << k;
    };
    expect_rgb("Door_1", "Navy Blue");
    for (const char* panel : {"Cabinet_Left_Side", "Cabinet_Right_Side", "Cabinet_Bottom", "Cabinet_Top", "Cabinet_Back"})
        expect_rgb(panel, "Off-White");

    // A theme that does not exist is refused with the list of themes; the
    // control characters of the name it was given are shown escaped.
    res = morvel::test::run_program({exe.string(), "theme", out.path().string(), "No \x1b[2JSuch\rTheme"});
    EXPECT_EQ(res.status, 2);
    EXPECT_NE(res.output.find("'Night Blue'"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("no theme 'No \\x1b[2JSuch\\rTheme'"), std::string::npos) << res.output;
    EXPECT_EQ(res.output.find('\x1b'), std::string::npos) << res.output;

    // A name longer than a file name may be is saved (its stem is cut).
    const std::string long_name = std::string(400, 'N');
    res = morvel::test::run_program({exe.string(), "theme", out.path().string(), "Navy & Brass", "--save", long_name});
    EXPECT_EQ(res.status, 0) << res.output;
    EXPECT_NE(res.output.find("Saved theme '" + long_name + "'."), std::string::npos) << res.output;

    // A save that fails is no success: the box says why, the driver exits 1
    // and recolours and writes nothing.
    morvel::test::TempDir blocked("theme_driver_blocked");
    // The themes folder cannot be created where a plain file of that name exists. The temporary
    // stream is closed at the end of the statement, so the file is there before the driver starts.
    std::ofstream(blocked / "themes") << "a file where the themes folder goes";
    // A fresh output folder, because the first one already holds a theme.step and could not show
    // that nothing was written.
    morvel::test::TempDir out2("theme_driver_failed");
    {
        // The changed settings folder applies to this block alone; the old value returns when the
        // scope ends.
        morvel::test::ScopedEnv settings("MORVEL_SETTINGS_DIR", blocked.path().string());
        res = morvel::test::run_program(
            {exe.string(), "theme", out2.path().string(), "Navy & Brass", "--save", "Night Blue"});
    }
    EXPECT_EQ(res.status, 1) << res.output;
    EXPECT_NE(res.output.find("Could not save theme 'Night Blue'"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("the theme was not saved"), std::string::npos) << res.output;
    EXPECT_FALSE(fs::exists(out2 / "theme.step"));
}

}  // namespace
