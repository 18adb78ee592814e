// CTest label: standards
#include "morvel/standards/shop_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/log.h"
#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace se = morvel::shop_editor;
namespace st = morvel::standards;
namespace core = host::core;
using morvel::testing::RunningShellTest;
using st::Record;

namespace {

// The answer is queued ahead of time: call this before the press that opens the file dialog, and
// once more for a second dialog, as the failing-import case does.
void answer_file(const std::string& path) {
    host::test::FileAnswer a;
    a.paths = {path};
    host::test::answer_file_dialog(a);
}

// Sets no path, just the Cancel kind. The tests then expect the command to stop without a message
// box.
void cancel_file() {
    host::test::FileAnswer a;
    a.kind = host::test::FileAnswer::Cancel;
    host::test::answer_file_dialog(a);
}

}  // namespace

// Guards the three field tables against slips a compiler cannot see: an id or key used twice, a
// key the built-in standard lacks, a default of the wrong JSON type. The band thickness stands in
// none of the tables, so both sets start with it; a table row that reused its id or key would fail
// too.
TEST(EditorTables, EveryKeyOnceAndKnownToTheBuiltinStandard) {
    std::set<std::string_view> ids{"seBandThk"}, keys{"banding.thickness_mm"};
    // Both sets are shared by the three loops, so a key listed once as a length and again as a
    // choice is caught as a duplicate: the second insert returns false.
    auto take = [&](std::string_view id, std::string_view key) {
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_NE(st::find_in(st::MORVEL_DEFAULT(), key), nullptr) << key;
    };
    for (const auto& f : se::detail::LEN_FIELDS) {
        take(f.id, f.key);
        // A default written as a JSON integer, 2 in place of 2.0, fails here. Lengths are gathered
        // back as floats, and the stored type should match.
        EXPECT_TRUE(st::find_in(st::MORVEL_DEFAULT(), f.key)->is_number_float()) << f.key;
    }
    for (const auto& f : se::detail::BOOL_FIELDS) {
        take(f.id, f.key);
        EXPECT_TRUE(st::find_in(st::MORVEL_DEFAULT(), f.key)->is_boolean()) << f.key;
    }
    for (const auto& f : se::detail::DD_FIELDS) {
        take(f.id, f.key);
        // The first option of a drop-down has to be the built-in standard's own value, so
        // reordering an options list breaks this check.
        EXPECT_EQ(*st::find_in(st::MORVEL_DEFAULT(), f.key), std::string(f.options.front())) << f.key;
    }
    // Counts the table rows plus the band thickness seeded above. Adding or removing an editor
    // field means changing this number as well.
    EXPECT_EQ(keys.size(), 99u);
    // The groups show every length field but the countertop's, in table order.
    std::vector<std::string_view> grouped;
    for (const auto& g : se::detail::LEN_GROUPS) grouped.insert(grouped.end(), g.ids.begin(), g.ids.end());
    std::vector<std::string_view> expected;
    for (const auto& f : se::detail::LEN_FIELDS)
        if (f.id != "seCounterT") expected.push_back(f.id);
    // Comparing the vectors whole catches a missing id, a repeated one and one out of order in a
    // single check.
    EXPECT_EQ(grouped, expected);
}

// Starts the add-in through the shell fixture and drives the standards dialog as a user would:
// open it, set values, press buttons, then read the message boxes, the log and the files in the
// standards folder.
class Editor : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        // Comes after the base set-up, so nothing recorded while the add-in started counts in a
        // test's own checks.
        host::test::reset_counters();
    }
    // The returned run keeps the dialog open until the test calls ok() or cancel() on it.
    host::test::CommandRun open() { return host::test::start_command("MorvelStandards"); }
    fs::path std_dir() const { return settings_->path() / "standards"; }
    // Gives an empty text when no box was shown, so a comparison fails cleanly where back() on an
    // empty list would be undefined behaviour.
    std::string last_message() const {
        const auto& boxes = host::test::message_boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // The root folder's path is replaced by a fixed mark, so the tree compares equal wherever that
    // folder lies.
    std::string dump(const host::test::CommandRun& run) const {
        return util::replace(host::test::input_tree_dump(run.command()), root_.string(), "<root>");
    }
    // The raw text, compared byte for byte by the callers: spacing such as {"active": "Shop A"} is
    // part of what they check.
    std::string pointer() const { return util::read_file(std_dir() / "active.json"); }
};

TEST_F(Editor, DialogMatchesGolden) {
    auto run = open();
    ASSERT_TRUE(run.is_open());
    std::string tree = dump(run);
    // An empty difference means the tree and the golden file agree; any other text is printed as
    // the failure.
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/standards/shop_editor_dialog.golden", tree), "");
    EXPECT_TRUE(host::test::message_boxes().empty());
    // The driver prints the same tree.
    if (const auto host_exe = morvel::test::build_program("morvel-host").string(); fs::exists(host_exe)) {
        // Runs the dialog in a separate process, and just where the program has been built;
        // without it the comparison is skipped and the test can still pass.
        const std::string out = morvel::test::run_program({host_exe, "dialog", "MorvelStandards"}).output;
        EXPECT_EQ(util::replace(out, root_.string(), "<root>"), tree);
    }
    run.cancel();
}

TEST_F(Editor, DialogEdgeCases) {
    // No banner: the information text comes first.
    fs::remove(root_ / "resources" / "banner.png");
    // A damaged active standard (a text and a null length) whose name is not listed.
    Record damaged = {{"meta", {{"name", "Ghost"}, {"builtin", false}}},
                      {"thickness", {{"carcass", "abc"}, {"back", nullptr}}},
                      {"materials", {{"counter_thickness_cm", "thick"}}}};
    // Puts the record straight into the session without saving a file, which is why "Ghost" is
    // active yet absent from the picker.
    st::set_active(damaged);
    std::size_t before = morvel::state::_handlers.size();
    auto run = open();
    auto inputs = run.command()->commandInputs();
    EXPECT_EQ(inputs->item(0)->id(), "seInfo");
    EXPECT_TRUE(host::test::message_boxes().empty());   // no "Failed:"
    ASSERT_NE(inputs->itemById("seExport"), nullptr);   // the whole dialog was built
    // Bad lengths do not share one fallback: the text "abc" and the null show 0.0, the unreadable
    // countertop shows 4.0, and the door thickness, absent from the record, shows 1.8.
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seCarcass"))->value(), 0.0);
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seBack"))->value(), 0.0);
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seCounterT"))->value(), 4.0);
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seDoorT"))->value(), 1.8);
    auto picker = core::DropDownCommandInput::cast(inputs->itemById("seProfile"));
    EXPECT_EQ(picker->listItems()->count(), 1u);
    // The active name matches no entry, so nothing is selected; the built-in standard must not be
    // shown as if it were the active one.
    EXPECT_EQ(picker->selectedItem(), nullptr);
    run.cancel();
    open().cancel();
    // Measured over two openings that were both cancelled, the list is exactly four longer. A
    // change in how many handlers an opening adds or releases shows up here.
    EXPECT_EQ(morvel::state::_handlers.size(), before + 4);
}

// Calls the two halves of the editor directly on an open dialog's inputs: seeding puts a record
// into the fields, gathering lays the fields over a base record. The odd record holds a wrong type
// or a gap for many kinds of field, and the checks follow those values through both directions.
TEST_F(Editor, SeedingAndGatheringTable) {
    auto run = open();
    auto inputs = run.command()->commandInputs();
    auto dd = [&](const char* id) { return core::DropDownCommandInput::cast(inputs->itemById(id)); };
    auto value = [&](const char* id) { return core::ValueCommandInput::cast(inputs->itemById(id))->value(); };

    // A copy of the built-in record, so the edits below leave the built-in standard as it is for
    // the later comparisons.
    Record odd = st::MORVEL_DEFAULT();
    odd["materials"]["carcass_finish"] = "Shop Teal";   // not among the options
    odd["door"]["default_panel_style"] = 7;             // a number
    odd["faceframe"]["default_overlay"] = nullptr;      // none: selection stays
    odd["gola"]["height"] = "2.5";                      // a decimal text
    odd["gola"]["depth"] = "wide";                      // no number: input keeps its value
    odd["banding"].erase("thickness_mm");               // missing: 1.5 mm
    // A number in a boolean's place: 1 checks the box, and gathering then writes back a real true.
    odd["hardware"]["gola_default"] = 1;
    odd["room"]["backsplash"] = "";
    odd["ordering"]["band_roll_m"] = 25.0;              // not shown: passes through
    se::_seed_fields(inputs, &odd);
    EXPECT_EQ(dd("seFinCarcass")->selectedItem()->name(), "Shop Teal");
    EXPECT_EQ(dd("sePanelStyle")->selectedItem()->name(), "7");
    EXPECT_EQ(dd("seOverlay")->selectedItem()->name(), "partial");
    EXPECT_EQ(value("seGolaH"), 2.5);
    // "wide" cannot be read as a number, so the input still holds the 1.5 it showed when the
    // dialog opened.
    EXPECT_EQ(value("seGolaD"), 1.5);
    // The record keeps this value in millimetres while the input works in centimetres: 1.5 mm is
    // seeded as 0.15, and gathering turns it back into 1.5.
    EXPECT_EQ(value("seBandThk"), 0.15);
    EXPECT_TRUE(core::BoolValueCommandInput::cast(inputs->itemById("seGolaDefault"))->value());
    EXPECT_FALSE(core::BoolValueCommandInput::cast(inputs->itemById("seRoomSplash"))->value());

    // A separate copy is handed over, so comparing it with the untouched original afterwards
    // reveals a write into the base.
    Record base = odd;
    Record g = se::_gather_fields(inputs, &base);
    EXPECT_EQ(base, odd);  // the base is never changed
    EXPECT_EQ(g["materials"]["carcass_finish"], "Shop Teal");
    // The number 7 was offered as the item "7", so it returns as text: a round trip can change the
    // stored type.
    EXPECT_EQ(g["door"]["default_panel_style"], "7");
    // The null is gone: gathering writes whatever the drop-down has selected, here the selection
    // that seeding left alone.
    EXPECT_EQ(g["faceframe"]["default_overlay"], "partial");
    // The height was seeded from the text "2.5" and is written back as a number, so gathering also
    // normalises such values.
    EXPECT_TRUE(g["gola"]["height"].is_number_float());
    EXPECT_EQ(g["gola"]["height"], 2.5);
    EXPECT_EQ(g["gola"]["depth"], 1.5);
    EXPECT_EQ(g["banding"]["thickness_mm"], 1.5);
    EXPECT_EQ(g["hardware"]["gola_default"], true);
    EXPECT_EQ(g["room"]["backsplash"], false);
    EXPECT_EQ(g["ordering"]["band_roll_m"], 25.0);
    // The editor has no field for the profiles, so they must reach the result from the base
    // unchanged.
    EXPECT_EQ(g["door"]["mdf"]["profiles"], st::MORVEL_DEFAULT()["door"]["mdf"]["profiles"]);

    // Seeding another standard keeps the appended items.
    se::_seed_fields(inputs, &st::MORVEL_DEFAULT());
    // Seven is the offered finishes plus the one appended "Shop Teal", which stays in the list
    // although the record now seeded does not use it.
    EXPECT_EQ(dd("seFinCarcass")->listItems()->count(), 7u);
    EXPECT_EQ(dd("seFinCarcass")->selectedItem()->name(), "Light Gray");

    // No base: the built-in record; an empty base: only the editor's sections.
    Record none = se::_gather_fields(inputs, nullptr);
    // A null base and an empty one differ: null stands for the built-in record and brings its meta
    // along, while an empty object is taken as it is and gains no meta.
    EXPECT_EQ(none["meta"], st::MORVEL_DEFAULT()["meta"]);
    Record empty = Record::object();
    Record only = se::_gather_fields(inputs, &empty);
    std::vector<std::string> sections;
    for (auto it = only.begin(); it != only.end(); ++it) sections.push_back(it.key());
    // Sorted so the comparison does not depend on the order in which the record keeps its keys.
    // The pricing and ordering sections are absent, as the editor writes neither.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"appliances", "banding", "cooker_plan", "door", "faceframe", "gola",
                                                  "hardware", "island", "joinery", "materials", "reveals", "room",
                                                  "sheet", "system32", "thickness"}));
    run.cancel();
}

// The editor offers each stored default in the standard's own spelling and
// writes back the word it read: the routed MDF panel stays "mdf".
TEST_F(Editor, StoredWordsOfTheClosedSetsGoBackAsStored) {
    namespace cw = morvel::code_words;
    auto run = open();
    auto inputs = run.command()->commandInputs();
    // Takes one closed set row by row through seeding and gathering. The same inputs serve for the
    // whole set, so an item wrongly appended by one row would also spoil the item count of the
    // rows after it.
    auto each_row = [&]<class E>(const char* id, const char* section, const char* key) {
        for (const auto& row : cw::Rows<E>::rows) {
            const std::string stored(cw::stored_word(row.id));
            SCOPED_TRACE(stored);
            Record rec = st::MORVEL_DEFAULT();
            rec[section][key] = stored;
            se::_seed_fields(inputs, &rec);
            auto dd = core::DropDownCommandInput::cast(inputs->itemById(id));
            EXPECT_EQ(dd->selectedItem()->name(), stored);
            EXPECT_EQ(dd->listItems()->count(), cw::Rows<E>::rows.size());  // offered, not appended
            EXPECT_EQ(se::_gather_fields(inputs, &rec)[section][key], stored);
        }
    };
    // The lambda's type parameter appears in none of its arguments and cannot be deduced, so it is
    // named through operator().
    each_row.operator()<cw::Construction>("seConstruction", "faceframe", "default_construction");
    each_row.operator()<cw::Overlay>("seOverlay", "faceframe", "default_overlay");
    each_row.operator()<cw::PanelStyle>("sePanelStyle", "door", "default_panel_style");
    run.cancel();
}

// One long session in which each stage builds on the one before: the 1.9 typed here is what Save
// As stores, and the exported file is what Import reads. Moving or dropping a stage changes what
// the later ones expect.
TEST_F(Editor, ScriptedSession) {
    fs::path export_file = root_ / "exported" / "Shop_A.morvelstd";
    // Export does not create folders; a missing one makes it fail, as the table of faults below
    // shows.
    fs::create_directories(export_file.parent_path());
    auto run = open();
    auto inputs = run.command()->commandInputs();

    // Pick the built-in standard and edit a length.
    run.pick("seProfile", "Morvel Default");
    run.set_value("seCarcass", 1.9);

    // Save on the built-in: in memory only.
    run.press("seSave");
    EXPECT_TRUE(util::startswith(last_message(), "Applied for this session.\n\n'Morvel Default' is built-in"));
    EXPECT_EQ(st::val("thickness.carcass"), 1.9);
    EXPECT_FALSE(fs::exists(std_dir() / "Morvel_Default.morvelstd"));
    // The button is a boolean input, and it has to be back at false once its press has been
    // handled.
    EXPECT_FALSE(core::BoolValueCommandInput::cast(inputs->itemById("seSave"))->value());

    // Save As "Shop A".
    host::test::answer_input_box("  Shop A ");
    // The answer has blanks around the name. They are trimmed, and the space inside becomes an
    // underscore in the file name, giving "Shop_A.morvelstd".
    run.press("seSaveAs");
    EXPECT_EQ(last_message(), "Saved 'Shop A'.");
    ASSERT_TRUE(fs::exists(std_dir() / "Shop_A.morvelstd"));
    EXPECT_EQ(st::load_standard("Shop A")["thickness"]["carcass"], 1.9);
    // The new standard was edited from the built-in one, so the built-in flag has to be cleared on
    // the way to the file.
    EXPECT_EQ(st::load_standard("Shop A")["meta"]["builtin"], false);
    EXPECT_EQ(pointer(), "{\"active\": \"Shop A\"}");
    EXPECT_EQ(st::active_name(), "Shop A");
    auto picker = core::DropDownCommandInput::cast(inputs->itemById("seProfile"));
    EXPECT_EQ(picker->selectedItem()->name(), "Shop A");

    // Picking reseeds the fields and activates nothing.
    run.pick("seProfile", "Morvel Default");
    // Back at 1.6: saving 1.9 on the built-in changed the active values of the session, not the
    // built-in record the picker seeds from.
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seCarcass"))->value(), 1.6);
    EXPECT_EQ(st::active_name(), "Shop A");
    run.pick("seProfile", "Shop A");
    EXPECT_EQ(core::ValueCommandInput::cast(inputs->itemById("seCarcass"))->value(), 1.9);

    // Export writes the dialog's current values, unsaved edits included.
    run.set_value("seBack", 0.8);
    answer_file(export_file.string());
    run.press("seExport");
    EXPECT_EQ(last_message(), "Exported to:\n" + export_file.string());
    EXPECT_EQ(host::test::file_dialogs().back().initialFilename, "Shop_A.morvelstd");
    EXPECT_EQ(host::test::file_dialogs().back().filter, "Morvel Standard (*.morvelstd)");
    Record exported = Record::parse(util::read_file(export_file));
    EXPECT_EQ(exported["thickness"]["back"], 0.8);
    // The file still says 0.6 while the exported one says 0.8, so the export took its values from
    // the inputs.
    EXPECT_EQ(st::load_standard("Shop A")["thickness"]["back"], 0.6);  // nothing saved

    // Import of that export replaces "Shop A" after asking.
    answer_file(export_file.string());
    // Import asks twice, first for the file and then whether to replace the standard of that name,
    // so both answers must be queued before the press.
    host::test::answer_message_box(core::DialogResults::DialogYes);
    run.press("seImport");
    EXPECT_EQ(last_message(), "Imported 'Shop A'.");
    EXPECT_EQ(st::load_standard("Shop A")["thickness"]["back"], 0.8);
    // The built-in and "Shop A": an import that replaces a standard must not add a second entry
    // for it.
    EXPECT_EQ(picker->listItems()->count(), 2u);

    // Apply.
    run.set_value("seGolaH", 6.0);
    // ok() applies the edits and ends the session, so the checks after it read the store and the
    // files, not the inputs.
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(logged("Morvel Standards: Standard 'Shop A' applied."));
    EXPECT_EQ(st::load_standard("Shop A")["gola"]["height"], 6.0);
    EXPECT_EQ(st::val("gola.height"), 6.0);
    EXPECT_EQ(pointer(), "{\"active\": \"Shop A\"}");
    EXPECT_EQ(st::list_standards(), (std::vector<std::string>{"Morvel Default", "Shop A"}));
    // The standards folder holds the one saved standard and the pointer:
    // no file for the built-in standard, no temporary left behind.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(std_dir())) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"Shop_A.morvelstd", "active.json"}));
    EXPECT_TRUE(host::test::handler_errors().empty());
}

TEST_F(Editor, ApplyOnTheBuiltinIsInMemoryOnly) {
    auto run = open();
    run.set_value("seGolaH", 6.5);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(st::val("gola.height"), 6.5);
    EXPECT_EQ(st::active_name(), "Morvel Default");
    EXPECT_FALSE(fs::exists(std_dir() / "Morvel_Default.morvelstd"));
    const auto& boxes = host::test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Morvel Standards");
    EXPECT_EQ(boxes[0].text, "Standard 'Morvel Default' applied.\n\n(Built-in \"Morvel Default\" is not persisted "
                             "\u2014 use Save As\u2026 to keep edits.)");
    // The next start restores the remembered standard, not these edits.
    st::restore_active();
    // 5.0 is the built-in height again; the 6.5 applied above lived in the active record and was
    // written nowhere.
    EXPECT_EQ(st::val("gola.height"), 5.0);
}

// A table of actions that must be refused, must fail with a message or must do nothing. Each case
// pairs an action on an open dialog with its check, and the loop resets the host and files between
// cases so their order does not matter.
TEST_F(Editor, MendedFaultsTable) {
    fs::path builtin_export = root_ / "builtin.morvelstd";
    st::SaveResult a = st::save_standard({{"meta", {{"name", "Shop A"}}}, {"gola", {{"height", 4.0}}}});
    ASSERT_TRUE(a.written);
    // The file's exact text serves twice: cases compare against it to prove "Shop A" was not
    // overwritten, and the loop writes it back after each case.
    std::string shop_a = util::read_file(std_dir() / "Shop_A.morvelstd");
    struct Case {
        const char* name;
        std::function<void(host::test::CommandRun&)> act;
        std::function<void()> check;
    } cases[] = {
        {"Save As the built-in name is refused",
         [](auto& run) {
             host::test::answer_input_box("Morvel Default");
             run.press("seSaveAs");
         },
         [&] {
             EXPECT_NE(last_message().find("is the name of the built-in standard"), std::string::npos);
             EXPECT_FALSE(fs::exists(std_dir() / "Morvel_Default.morvelstd"));
         }},
        {"Save As a colliding slug is refused",
         [](auto& run) {
             host::test::answer_input_box("Shop:A");
             run.press("seSaveAs");
         },
         [&] {
             // "Shop:A" and "Shop A" are different names, but the colon and the space both turn
             // into an underscore, so the two would share Shop_A.morvelstd.
             EXPECT_NE(last_message().find("its file name is taken by the standard 'Shop A'"), std::string::npos);
             EXPECT_EQ(util::read_file(std_dir() / "Shop_A.morvelstd"), shop_a);
         }},
        {"Save As an existing name asks, No keeps it",
         [](auto& run) {
             host::test::answer_input_box("Shop A");
             host::test::answer_message_box(core::DialogResults::DialogNo);
             run.press("seSaveAs");
         },
         [&] {
             // The last box is still the question itself, so answering No led to no further
             // message.
             EXPECT_EQ(host::test::message_boxes().back().buttons, core::MessageBoxButtonTypes::YesNoButtonType);
             EXPECT_EQ(util::read_file(std_dir() / "Shop_A.morvelstd"), shop_a);
             EXPECT_EQ(st::active_name(), "Morvel Default");
         }},
        {"Save As cancelled or blank does nothing",
         [](auto& run) {
             host::test::cancel_input_box();
             run.press("seSaveAs");
             host::test::answer_input_box("   ");
             run.press("seSaveAs");
         },
         [&] { EXPECT_TRUE(host::test::message_boxes().empty()); }},
        {"Import of a built-in export becomes a named standard",
         [&](auto& run) {
             // The exported file carries the built-in's own name, which a saved standard may not
             // take. Import therefore adds " (imported)" to the name and clears the built-in flag.
             util::atomic_write(builtin_export, st::export_standard(st::MORVEL_DEFAULT()));
             answer_file(builtin_export.string());
             run.press("seImport");
         },
         [&] {
             EXPECT_EQ(last_message(), "Imported 'Morvel Default (imported)'.");
             Record r = st::load_standard("Morvel Default (imported)");
             EXPECT_EQ(r["meta"]["builtin"], false);
             EXPECT_EQ(st::active_name(), "Morvel Default (imported)");
         }},
        {"Import of a file that holds no standard fails",
         [&](auto& run) {
             // Valid JSON but an array, so it parses and is still no standard. The second file
             // below fails earlier, as its first bytes are not valid UTF-8.
             util::atomic_write(builtin_export, "[1, 2]");
             answer_file(builtin_export.string());
             run.press("seImport");
             util::atomic_write(builtin_export, "\xff\xfe not text");
             answer_file(builtin_export.string());
             run.press("seImport");
         },
         [&] {
             const auto& boxes = host::test::message_boxes();
             ASSERT_EQ(boxes.size(), 2u);
             EXPECT_TRUE(util::startswith(boxes[0].text, "Import failed:\n"));
             EXPECT_TRUE(util::startswith(boxes[1].text, "Import failed:\n"));
             EXPECT_EQ(st::active_name(), "Morvel Default");
         }},
        {"Export to a folder that does not exist fails",
         [&](auto& run) {
             answer_file((root_ / "no" / "such" / "dir" / "x.morvelstd").string());
             run.press("seExport");
         },
         [&] { EXPECT_TRUE(util::startswith(last_message(), "Export failed:\n")); }},
        {"Cancelled file dialogs do nothing",
         [](auto& run) {
             cancel_file();
             run.press("seImport");
             cancel_file();
             run.press("seExport");
         },
         [&] { EXPECT_TRUE(host::test::message_boxes().empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the built-in standard, whatever the case before it left active;
        // several checks rely on that name still being active afterwards.
        st::activate(st::BUILTIN_NAME);
        auto run = open();
        // Reset after opening, so the boxes a check counts come from the case's action alone.
        host::test::reset_counters();
        c.act(run);
        c.check();
        // A refusal or failure has to be caught and told by the editor itself; an exception that
        // escapes into the host's handler counts as a fault.
        EXPECT_TRUE(host::test::handler_errors().empty());
        run.cancel();
        // The add-in is stopped before the host is reset and started again after it, so it does
        // not run across the reset and the next case gets a fresh host.
        morvel::hostlink::stop();
        reset_host();
        morvel::hostlink::run();
        util::atomic_write(std_dir() / "Shop_A.morvelstd", shop_a);
        // The space and both brackets of " (imported)" become underscores, hence the doubled one
        // and the one at the end. Removing a file that is not there is no error, so this is fine
        // after the other cases.
        fs::remove(std_dir() / "Morvel_Default__imported_.morvelstd");
    }
}

TEST_F(Editor, UnwritableSettingsFolderKeepsTheEditsActive) {
    // An ordinary file stands where the settings folder's parent should be, so the folder cannot
    // be created. Unlike a permission bit, this also holds for a privileged user.
    std::ofstream(root_ / "plain") << "x";
    ::setenv("MORVEL_SETTINGS_DIR", (root_ / "plain" / "settings").c_str(), 1);
    // These rows depend on their order: Save As makes "Shop B" the active standard in memory, and
    // the Save and Apply rows then work on that name although no file of it exists.
    struct Case {
        const char* name;
        std::function<void(host::test::CommandRun&)> act;
        const char* message_start;
    } cases[] = {
        {"Save As",
         [](auto& run) {
             host::test::answer_input_box("Shop B");
             run.press("seSaveAs");
         },
         "Could not save 'Shop B':\n"},
        {"Save of a named standard",
         [](auto& run) {
             run.press("seSave");
         },
         "Could not save 'Shop B':\n"},
        {"Apply", [](auto& run) { ASSERT_TRUE(run.ok()); }, "Morvel Standards: Standard 'Shop B' applied.\n\n(Not saved: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = open();
        run.set_value("seGolaH", 7.0);
        c.act(run);
        // The prefix of the expected message decides where to look: the Apply row's summary is
        // sought in the log, the other rows' text in the last message box.
        if (util::startswith(c.message_start, "Morvel Standards: ")) {
            EXPECT_TRUE(logged(c.message_start));  // the closing summary
        } else {
            EXPECT_TRUE(util::startswith(last_message(), c.message_start)) << last_message();
        }
        EXPECT_EQ(st::active_name(), "Shop B");
        EXPECT_EQ(st::val("gola.height"), 7.0);
        EXPECT_FALSE(fs::exists(root_ / "plain" / "settings"));
        // The Apply row has already ended its run through ok(); the other two still have a dialog
        // open.
        if (run.is_open()) run.cancel();
    }
    // Import: the imported standard is applied for this session only.
    fs::path file = root_ / "shop_d.morvelstd";
    // A partial standard, just a name and one length, is enough for an import.
    util::atomic_write(file, R"({"meta": {"name": "Shop D"}, "gola": {"height": 8.0}})");
    auto run = open();
    answer_file(file.string());
    run.press("seImport");
    EXPECT_TRUE(util::startswith(last_message(), "Imported 'Shop D', but it could not be saved:\n")) << last_message();
    EXPECT_EQ(st::active_name(), "Shop D");
    EXPECT_EQ(st::val("gola.height"), 8.0);
    // The fields show the imported height as well, so the dialog and the active standard agree
    // even though the save failed.
    EXPECT_EQ(core::ValueCommandInput::cast(run.command()->commandInputs()->itemById("seGolaH"))->value(), 8.0);
    EXPECT_FALSE(fs::exists(root_ / "plain" / "settings"));
    run.cancel();
}

// Makes one step of building the dialog throw. The error must be shown to the user, and the
// handler list must stay as long as it was, so no handler is left working on a half-built dialog.
TEST_F(Editor, FailedBuildShowsTheTraceAndAttachesNoHandler) {
    host::test::FaultRule rule;
    rule.member = "CommandInputs::addTableCommandInput";
    host::test::add_fault(rule);
    std::size_t before = morvel::state::_handlers.size();
    auto run = open();
    ASSERT_EQ(host::test::message_boxes().size(), 1u);
    EXPECT_TRUE(util::startswith(last_message(), "Failed:\ninjected failure"));
    EXPECT_EQ(morvel::state::_handlers.size(), before);
    EXPECT_NE(run.command()->commandInputs()->itemById("seg_materials"), nullptr);  // built so far stays
    if (run.is_open()) run.cancel();
}

TEST_F(Editor, ApplyWithoutUserInterfaceSavesQuietly) {
    ASSERT_TRUE(st::save_standard({{"meta", {{"name", "Shop C"}}}}).written);
    st::activate("Shop C");
    auto run = open();
    run.set_value("seGolaH", 5.5);
    // Cleared after the dialog is built, so just the apply step runs without a user interface: it
    // must still save the standard and the pointer, with no message box and no summary in the log.
    morvel::state::_ui = nullptr;
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(st::load_standard("Shop C")["gola"]["height"], 5.5);
    EXPECT_EQ(pointer(), "{\"active\": \"Shop C\"}");
    EXPECT_FALSE(logged("Morvel Standards: Standard"));
    EXPECT_TRUE(host::test::message_boxes().empty());
}

// Applies three times with a different pricing hook each time: none, one that records its argument
// and one that throws. The standard must be applied whatever the hook does.
TEST_F(Editor, ApplyHandsThePricingSectionToTheHookOrSaysWhyNot) {
    // No pricing module: the price book is left alone, and the log says so.
    se::save_pricing_hook = nullptr;
    auto run = open();
    run.set_value("seGolaH", 6.5);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(logged("INFO Price book not updated: the pricing module is not loaded"));
    EXPECT_EQ(st::val("gola.height"), 6.5);

    // A hook gets the active standard's pricing section.
    std::vector<Record> books;
    // The hook is global and this one holds a reference to the local vector, so it must be
    // replaced or cleared before the test returns.
    se::save_pricing_hook = [&](const Record& book) {
        books.push_back(book);
        return true;
    };
    auto again = open();
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(books.size(), 1u);
    // The height edited earlier has no bearing on prices, so the hook receives the built-in
    // pricing section unchanged.
    EXPECT_EQ(books[0], st::MORVEL_DEFAULT()["pricing"]);

    // A hook that fails leaves one warning with its trail; the apply still reports.
    se::save_pricing_hook = [](const Record&) -> bool { throw std::runtime_error("price book locked"); };
    // Empties the log kept in memory, so the count below covers the third apply alone.
    morvel::log::clear_recent_entries();
    auto third = open();
    ASSERT_TRUE(third.ok());
    // Cleared before the checks, so the throwing hook does not stay behind for later tests.
    se::save_pricing_hook = nullptr;
    int warned = 0;
    for (const auto& e : morvel::log::recent_entries())
        if (e == "WARNING Price book update failed: price book locked") ++warned;
    EXPECT_EQ(warned, 1);
    EXPECT_TRUE(logged("Morvel Standards: Standard 'Morvel Default' applied."));
}

TEST_F(Editor, AChoiceThatCannotBeRememberedIsToldAfterTheSave) {
    // A folder in the pointer's place: the standard saves, but the choice
    // cannot be written for the next start.
    fs::remove(std_dir() / "active.json");
    // Just the pointer's own path is blocked. The standards folder stays writable, which separates
    // this case from the unwritable settings folder above.
    fs::create_directories(std_dir() / "active.json");
    auto run = open();
    host::test::answer_input_box("Shop R");
    run.press("seSaveAs");
    // The success and the warning share one message, so the user learns that the file was saved as
    // well as what was not.
    EXPECT_TRUE(util::startswith(last_message(), "Saved 'Shop R'.\n\nThe standard 'Shop R' is active, but the choice "
                                                 "could not be remembered"))
        << last_message();
    EXPECT_EQ(st::active_name(), "Shop R");
    run.cancel();
}
