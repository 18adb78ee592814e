// CTest label: cutlist_command
// The Generate Cut List command run headless as a user would: three small
// cabinets selected, the material table filled and edited, OK pressed, and
// the files it writes checked with outside readers (csvkit, qpdf, poppler,
// zbar); plus the record builders, the progress callback and the refusals.
#include "morvel/cutlist/takeoff_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/fusion/test_support_model.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/pure/documents/assembly.h"
#include "morvel/pure/documents/labels.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "takeoff/hosted/host_body.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "testing/testing.h"
#include "units.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace tt = morvel::takeoff_tool;
namespace core = host::core;
using namespace host::testing_model;
using morvel::test::run_program;

namespace {

bool have(const char* tool) { return run_program({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

class CutListCommand : public ::testing::Test {
protected:
    void SetUp() override {
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("MORVEL_SETTINGS_DIR", (home_.path() / "settings").c_str(), 1);
        ::setenv("MORVEL_LOG_DIR", (home_.path() / "logs").c_str(), 1);
        units::reset_cache();
        host::test::reset();
        host::test::set_strict(false);
        morvel::state::_ui = nullptr;
        morvel::state::_takeoff_combo_keys.clear();
        auto app = core::Application::get();
        app->documents()->add();
        design = Design::cast(app->activeProduct());
        auto root = design->rootComponent();
        auto ply = host::test::make_material("Plywood");
        auto mdf = host::test::make_material("MDF");
        auto grey = host::test::make_appearance("Grey");
        const char* names[] = {"Cab_A", "Cab_B", "Cab_C"};
        for (int i = 0; i < 3; ++i) {
            auto m = core::Matrix3D::create();
            m->translation(core::Vector3D::create(i * 50.0, 0, 0));
            auto occ = root->occurrences()->addNewComponent(m);
            auto c = occ->component();
            c->name(names[i]);
            const double w = 40 - 5 * i;
            box_body(c, 0, 0, 1.8, 30, 0, 50, "Left_Side")->material(ply);
            box_body(c, w - 1.8, 0, w, 30, 0, 50, "Right_Side")->material(ply);
            box_body(c, 1.8, 0, w - 1.8, 30, 0, 1.8, "Bottom")->material(ply);
            box_body(c, 1.8, 0, w - 1.8, 30, 48.2, 1.8, "Top")->material(ply);
            box_body(c, 1.8, 29.2, w - 1.8, 30, 1.8, 46.4, "Back_Panel")->material(mdf);
            auto door = box_body(c, 0, -1.9, w, 0, 0, 50, "Door");
            door->material(mdf);
            door->appearance(grey);
            for (auto& b : occ->bRepBodies()->snapshot()) bodies.push_back(b);
        }
        def_ = app->userInterface()->commandDefinitions()->addButtonDefinition("MorvelTakeoff", "Generate Cut List",
                                                                              "");
        use_hooks({});  // every later document "not built yet"
    }
    void TearDown() override {
        host::test::reset();
        ::setenv("HOME", saved_home_.c_str(), 1);
        ::unsetenv("MORVEL_SETTINGS_DIR");
        ::unsetenv("MORVEL_LOG_DIR");
        units::reset_cache();
    }

    // The dialog's OK reaches the later modules through `hooks`.
    void use_hooks(tt::Hooks hooks) {
        if (created_) def_->commandCreated().remove(created_);
        created_ = std::make_shared<tt::TakeoffCreatedHandler>(std::move(hooks));
        def_->commandCreated().add(created_);
    }
    host::test::CommandRun open_with_selection() {
        auto run = host::test::start_command("MorvelTakeoff");
        for (const auto& b : bodies) run.select("takeoffSelection", b);
        return run;
    }
    fs::path out_dir() const { return home_.path() / "Documents" / "Morvel_Takeoffs"; }
    std::vector<fs::path> files(const std::string& ext) const {
        std::vector<fs::path> out;
        std::error_code ec;
        if (fs::is_directory(out_dir(), ec))
            for (const auto& e : fs::directory_iterator(out_dir()))
                if (e.path().extension() == ext) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string last_box() const {
        const auto& boxes = host::test::message_boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    morvel::test::TempDir home_{"cutlist_home"};
    std::string saved_home_;
    Ptr<Design> design;
    std::vector<Ptr<BRepBody>> bodies;
    Ptr<core::CommandDefinition> def_;
    std::shared_ptr<tt::TakeoffCreatedHandler> created_;
};

}  // namespace

TEST_F(CutListCommand, DialogTableAndFullRunWriteCheckedFiles) {
    auto run = open_with_selection();
    // The table: one row per stock combination of the selection.
    ASSERT_EQ(morvel::state::_takeoff_combo_keys.size(), 3u);
    std::set<std::string> keys(morvel::state::_takeoff_combo_keys.begin(), morvel::state::_takeoff_combo_keys.end());
    EXPECT_EQ(keys, (std::set<std::string>{"Plywood|1.8|", "MDF|0.8|", "MDF|1.9|Grey"}));
    EXPECT_EQ(core::TextBoxCommandInput::cast(run.input("matTableHint"))->text(),
              "3 combination(s). Tick the ones to nest and set each sheet size.");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(core::BoolValueCommandInput::cast(run.input("mc_inc_" + std::to_string(i)))->value());
        EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("mc_w_" + std::to_string(i)))->value(), 244.0);
    }
    // The user edits: labels and nest map on, one row on a smaller board with
    // its grain locked, the 0.8 mm backs left out of the nest.
    run.set_check("genLabels", true);
    run.set_check("genNestMap", true);
    run.set_text("takeoffProjectName", "Three Cabs");
    int back_row = -1;
    for (int i = 0; i < 3; ++i)
        if (morvel::state::_takeoff_combo_keys[i] == "MDF|0.8|") back_row = i;
    ASSERT_GE(back_row, 0);
    run.set_check("mc_inc_" + std::to_string(back_row), false);
    const int ply_row = back_row == 0 ? 1 : 0;
    run.set_value("mc_w_" + std::to_string(ply_row), 150);
    run.set_value("mc_h_" + std::to_string(ply_row), 100);
    run.set_check("mc_grain_" + std::to_string(ply_row), true);
    ASSERT_TRUE(run.ok());

    const auto csvs = files(".csv");
    const auto pdfs = files(".pdf");
    ASSERT_EQ(csvs.size(), 1u);
    ASSERT_EQ(pdfs.size(), 2u);
    const std::string stem = "Three_Cabs_";
    EXPECT_EQ(csvs[0].filename().string().rfind(stem, 0), 0u) << csvs[0];
    const fs::path labels_pdf = pdfs[0].filename().string().find("_labels_") != std::string::npos ? pdfs[0] : pdfs[1];
    const fs::path nest_pdf = labels_pdf == pdfs[0] ? pdfs[1] : pdfs[0];
    EXPECT_NE(nest_pdf.filename().string().find("_nestmap_"), std::string::npos);

    // The summary handed to finish.
    const std::string box = last_box();
    EXPECT_EQ(box.rfind("Bodies processed: 18\nComponents found: 18\n\nCSV Export: " + csvs[0].filename().string() +
                            "\nPart Labels: " + labels_pdf.filename().string() + " (15 labels, 1 page(s))\nNest Map: " +
                            nest_pdf.filename().string() + " (",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find("\n\nNesting Layout:\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\n\nL-shape voids: found "), std::string::npos);
    EXPECT_NE(box.find("\n\nFiles saved to:\n" + out_dir().string()), std::string::npos);
    EXPECT_EQ(box.find("failed"), std::string::npos) << box;

    // Outside readers.
    if (have("csvclean")) {
        // The report is tables apart by blank lines, with title lines ("---
        // ... ---", "Panel 1 - ...") above them: every table is checked alone.
        const auto sections = util::split(util::read_file(csvs[0]), "\n\n");
        ASSERT_GE(sections.size(), 3u);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            std::string body = sections[i];
            while (!body.empty() && body.substr(0, body.find('\n')).find(',') == std::string::npos)
                body = body.find('\n') == std::string::npos ? "" : body.substr(body.find('\n') + 1);
            if (util::strip(body).empty()) continue;
            const auto part = home_.path() / ("section_" + std::to_string(i) + ".csv");
            std::ofstream(part) << body;
            auto r = run_program({"csvclean", "-n", part.string()}, true, home_.path());
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("No errors"), std::string::npos) << sections[i] << "\n" << r.output;
        }
    } else {
        MORVEL_PASSED_OVER_FOR_WANT_OF("the CSV goes unchecked by csvclean: csvkit is not installed");
    }
    for (const auto& p : pdfs) {
        auto q = run_program({"qpdf", "--check", p.string()});
        EXPECT_EQ(q.status, 0) << q.output;
    }
    auto text = run_program({"pdftotext", "-layout", labels_pdf.string(), "-"}, false);
    EXPECT_NE(text.output.find("Left_Side"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Cab_B"), std::string::npos);
    if (have("zbarimg") && have("pdftoppm")) {
        const auto png = home_.path() / "labels";
        ASSERT_EQ(run_program({"pdftoppm", "-r", "200", "-png", labels_pdf.string(), png.string()}).status, 0);
        std::vector<std::string> zbar = {"zbarimg", "--raw", "-q"};
        std::vector<std::string> pages;
        for (const auto& e : fs::directory_iterator(home_.path()))
            if (e.path().filename().string().rfind("labels", 0) == 0 && e.path().extension() == ".png")
                pages.push_back(e.path().string());
        std::sort(pages.begin(), pages.end());
        zbar.insert(zbar.end(), pages.begin(), pages.end());
        auto z = run_program(zbar, false);
        std::multiset<std::string> got;
        for (const auto& line : util::split(z.output, "\n"))
            if (line.find('|') != std::string::npos) got.insert(line);
        // One code per nested part: 12 carcass panels and 3 doors, each
        // "job|cabinet|part", the job as the user named it.
        EXPECT_EQ(got.size(), 15u) << z.output;
        EXPECT_EQ(got.count("Three Cabs|Cab_A|Door"), 1u) << z.output;
        EXPECT_EQ(got.count("Three Cabs|Cab_C|Left_Side"), 1u) << z.output;
    } else {
        MORVEL_PASSED_OVER_FOR_WANT_OF("the QR codes go unread: poppler-utils or zbar-tools is not installed");
    }
    // The nested layout in the design, when the layout service is linked.
    if (takeoff::Services::defaults().make_layout) {
        bool found = false;
        for (const auto& o : design->rootComponent()->occurrences()->snapshot())
            if (o->component()->name().rfind("Nest - ", 0) == 0) found = true;
        EXPECT_TRUE(found);
    }
}

TEST_F(CutListCommand, CsvOnlyRunGivesTheExactSummary) {
    auto run = open_with_selection();
    run.set_check("enableNesting", false);
    ASSERT_TRUE(run.ok());
    const auto csvs = files(".csv");
    ASSERT_EQ(csvs.size(), 1u);
    const std::string expected = "Bodies processed: 18\nComponents found: 18\n\nCSV Export: " +
                                 csvs[0].filename().string() + "\n\nFiles saved to:\n" + out_dir().string();
    EXPECT_EQ(last_box(), morvel::log::finish_text(expected, {}));
    EXPECT_EQ(host::test::message_boxes().back().title, "Morvel Cut List");
    // A second run in the same second keeps the first one's file.
    auto again = open_with_selection();
    again.set_check("enableNesting", false);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(files(".csv").size(), 2u);
}

// The lumber plan cuts its sticks with the dialog's cut gap; a gap of 0
// cuts with the table saw's blade there instead, and the summary says so.
TEST_F(CutListCommand, ALumberGapItDoesNotCutWithIsSaid) {
    auto stile = box_body(design->rootComponent(), 200, 0, 204.5, 1.9, 0, 76.2, "Face_Frame_Stile_L");
    bodies.push_back(stile);
    const std::string said =
        "Face-frame lumber: the 0 mm cut gap you set is replaced by 3.2 mm, the table saw's blade, between the pieces "
        "of a stick.";
    for (const double gap : {0.0, 0.25}) {
        SCOPED_TRACE(gap);
        auto run = open_with_selection();
        run.set_check("enableNesting", false);
        run.set_value("cutGap", gap);
        ASSERT_TRUE(run.ok());
        EXPECT_NE(last_box().find("Face-frame lumber: 1 members"), std::string::npos) << last_box();
        EXPECT_EQ(last_box().find(said) != std::string::npos, gap == 0.0) << last_box();
    }
}

TEST_F(CutListCommand, CancelDuringNestingReportsTheCancel) {
    auto run = open_with_selection();
    run.set_check("genNestMap", true);
    host::test::cancel_progress_at_pump(1);
    ASSERT_TRUE(run.ok());
    const std::string box = last_box();
    EXPECT_NE(box.find("\n\nNesting layout generation failed: Nesting cancelled."), std::string::npos) << box;
    EXPECT_NE(box.find("Nest Map: no nested boards to draw"), std::string::npos) << box;
    // The failure line is said once: the warning lines after the summary
    // do not say it again.
    EXPECT_EQ(box.find("Nesting layout generation failed"), box.rfind("Nesting layout generation failed")) << box;
    EXPECT_TRUE(files(".pdf").empty());
}

TEST_F(CutListCommand, EarlyStopsAndRefusedSizes) {
    // Keys are known once a dialog has scanned the selection.
    { auto probe = open_with_selection(); probe.cancel(); }
    struct Case {
        const char* what;
        std::function<void(host::test::CommandRun&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no output", [](auto& r) { r.set_check("generateCsv", false); r.set_check("enableNesting", false); },
         "Please enable at least one output: CSV, Nesting Layout, Part Labels, or Assembly Sheets."},
        {"nest map without nesting", [](auto& r) { r.set_check("enableNesting", false); r.set_check("genNestMap", true); r.set_check("genOrder", true); },
         "Nest Map (PDF) needs the Nesting Layout on \xE2\x80\x94 enable it or turn off the Nest Map."},
        {"negative gap", [](auto& r) { r.set_value("cutGap", -0.1); },
         "The cut gap cannot be negative (it is -0.1 cm). Enter 0 or more."},
        {"negative margin", [](auto& r) { r.set_value("edgeMargin", -1); },
         "The edge margin cannot be negative (it is -1.0 cm). Enter 0 or more."},
        {"zero sheet", [](auto& r) { r.set_value("sheetHeight", 0); },
         "The sheet size must be larger than zero (it is 244.0 x 0.0 cm)."},
        {"zero row sheet", [](auto& r) { r.set_value("mc_w_0", 0); },
         "The sheet size of row 1 (" + morvel::state::_takeoff_combo_keys.at(0) +
             ") must be larger than zero (it is 0.0 x 122.0 cm)."},
        {"no row ticked", [](auto& r) { for (int i = 0; i < 3; ++i) r.set_check("mc_inc_" + std::to_string(i), false); },
         "No material combinations are selected for nesting.\n\nTick at least one row in \"Materials to Nest\", or turn off nesting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = open_with_selection();
        c.edit(run);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(last_box(), c.message);
        EXPECT_TRUE(files(".csv").empty());
    }
    // No selection at all.
    auto empty = host::test::start_command("MorvelTakeoff");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(last_box(), "Please select at least one body to generate a cut list.\n\nTip: Click on bodies in the "
                          "browser or in the canvas.");
}

// The call itself, as the shop road makes it: its folder handed in, the
// documents it could not write handed back apart from its text.
TEST_F(CutListCommand, FailedCsvAndLaterDocumentsAreWarnings) {
    auto settings = tt::opening_settings(units::Unit::Mm, design, bodies);
    settings.nesting.reset();
    settings.assembly = true;
    settings.output_dir = "/proc";  // exists, and takes no new files
    const auto failed = tt::cut_list(design, settings, {});
    ASSERT_FALSE(failed.refusal || failed.failure) << tt::shown_text(failed);
    const std::string box = tt::shown_text(failed);
    EXPECT_NE(box.find("\n\nCSV Export failed: "), std::string::npos) << box;
    EXPECT_NE(box.find("\nAssembly Sheets: not built yet"), std::string::npos) << box;
    // The CSV failure is said once: the warning lines at the end do not say it again.
    EXPECT_EQ(box.find("CSV Export failed: "), box.rfind("CSV Export failed: ")) << box;
    ASSERT_EQ(failed.failed_documents.size(), 1u) << box;
    EXPECT_EQ(failed.failed_documents[0].rfind("CSV Export failed: ", 0), 0u);

    // A sheet that cannot be written is named in its own failure line; the
    // other sheets and the later documents are still written.
    settings.output_dir = home_.path() / "out";
    settings.labels = true;
    tt::Hooks hooks;
    hooks.assembly_file_name = [](std::string_view c) { return "assembly_" + std::string(c) + ".pdf"; };
    std::vector<std::string> written;
    hooks.write_assembly_pdf = [&](const fs::path&, const tt::AssemblyRecord& rec) {
        if (rec.cabinet == "Cab_B") throw std::runtime_error("disk full");
        written.push_back(rec.cabinet);
    };
    const auto part = tt::cut_list(design, settings, hooks);
    const std::string box2 = tt::shown_text(part);
    EXPECT_EQ(written, (std::vector<std::string>{"Cab_A", "Cab_C"}));
    EXPECT_NE(box2.find("\nAssembly Sheets: 2 PDF(s)"), std::string::npos) << box2;
    EXPECT_NE(box2.find("\nAssembly Sheets failed: 1 sheet(s) not written: 'Cab_B' (disk full)"), std::string::npos)
        << box2;
    EXPECT_NE(box2.find("Part Labels: "), std::string::npos) << box2;
    EXPECT_EQ(part.failed_documents,
              (std::vector<std::string>{"Assembly Sheets failed: 1 sheet(s) not written: 'Cab_B' (disk full)"}));
    const auto log = morvel::log::recent_entries();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l == "WARNING Cut List: the assembly sheet of 'Cab_B' failed: disk full";
    }));
    // Its files went where it was told, and none into the dialog's folder.
    EXPECT_TRUE(files(".csv").empty());
    EXPECT_FALSE(fs::is_empty(home_.path() / "out"));
}

TEST_F(CutListCommand, AssemblySheetsAndTheSupplierOrderAreWritten) {
    use_hooks(tt::default_hooks());
    // A cabinet name longer than a file name may be still gets its sheet.
    const std::string long_name = std::string(300, 'L') + "_A";
    design->rootComponent()->occurrences()->item(0)->component()->name(long_name);
    auto run = open_with_selection();
    run.set_check("genAssembly", true);
    run.set_check("genOrder", true);
    ASSERT_TRUE(run.ok());
    const std::string box = last_box();
    EXPECT_NE(box.find("\nAssembly Sheets: 3 PDF(s)"), std::string::npos) << box;
    EXPECT_NE(box.find("\nSupplier Order: "), std::string::npos) << box;
    EXPECT_EQ(box.find("not built yet"), std::string::npos) << box;
    int sheets = 0, orders = 0;
    for (const auto& e : fs::directory_iterator(out_dir())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("assembly_", 0) == 0 && e.path().extension() == ".pdf") ++sheets;
        if (n.find("_order_") != std::string::npos) ++orders;
        if (e.path().extension() == ".pdf") {
            auto q = run_program({"qpdf", "--check", e.path().string()});
            EXPECT_EQ(q.status, 0) << n << "\n" << q.output;
        }
    }
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(orders, 2);  // CSV and PDF
    EXPECT_TRUE(fs::exists(out_dir() / morvel::assembly::safe_filename(long_name)));
}

TEST_F(CutListCommand, ReactionsFollowUnitStrategyAndPresetAndLogTheirErrors) {
    auto run = open_with_selection();
    // The strategy replaces a gap the user typed, and says so in the log and
    // the dialog's info box; replacing its own gap it says nothing.
    const auto said = [&](const std::string& line) {
        const auto log = morvel::log::recent_entries();
        const bool logged = std::count(log.begin(), log.end(), "INFO Cut List: " + line) == 1;
        const auto box = core::TextBoxCommandInput::cast(run.input("takeoffInfo"))->formattedText();
        return logged && box.find("<br><br>" + line) != std::string::npos;
    };
    const std::string replaced =
        "Cut Gap: the 2.5 mm you set is replaced by 3.2 mm, the table saw's blade; type your gap again if it differs.";
    morvel::log::clear_recent_entries();
    run.set_value("cutGap", 0.25);
    run.pick("nestStrategy", "Table saw (guillotine)");
    EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("cutGap"))->value(), 0.32);
    EXPECT_TRUE(said(replaced));
    run.pick("nestStrategy", "CNC (dense)");
    EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("cutGap"))->value(), 0.3);
    for (const auto& e : morvel::log::recent_entries()) {
        EXPECT_EQ(e.find("CNC's cutter"), std::string::npos) << e;
    }
    run.pick("takeoffUnit", "Inches");
    EXPECT_EQ(units::get_unit(), units::Unit::In);
    EXPECT_EQ(core::ValueCommandInput::cast(run.input("cutGap"))->unitType(), "in");
    run.pick("takeoffUnit", "Centimeters");
    EXPECT_EQ(units::get_unit(), units::Unit::In);
    EXPECT_EQ(core::ValueCommandInput::cast(run.input("cutGap"))->unitType(), "cm");
    const auto presets = units::sheet_presets();
    ASSERT_FALSE(presets.empty());
    run.set_check("mc_inc_0", false);
    run.pick("sheetPreset", presets.back().label);
    EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("sheetWidth"))->value(), presets.back().width_cm);
    EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("mc_w_0"))->value(), presets.back().width_cm);
    EXPECT_TRUE(core::BoolValueCommandInput::cast(run.input("mc_inc_0"))->value());  // rebuilt from scratch

    // A failing table rebuild leaves a warning in the log.
    morvel::log::clear_recent_entries();
    host::test::add_fault({.member = "TableCommandInput::clear"});
    run.set_check("excludeGlass", false);
    bool logged = false;
    for (const auto& e : morvel::log::recent_entries())
        if (e.find("Cut List input (excludeGlass) failed") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    host::test::clear_faults();
    run.cancel();
}

// The dialog as each active unit opens it: the unit and label size it
// preselects (none for centimetres), the sheet preset of the unit's default
// board (never "Custom"), the display unit of the length inputs and the
// hidden sheet size.
TEST_F(CutListCommand, InputsAndSelectionsFollowTheActiveUnit) {
    struct Case {
        units::Unit unit;
        const char* unit_item;   // "" for no selection
        const char* label_item;  // ""  for no selection
        const char* sheet_item;
        double sheet_w, sheet_h;
    };
    const Case cases[] = {
        {units::Unit::Mm, "Millimeters", "70 x 36 mm", "2440 x 1220 mm", 244.0, 122.0},
        {units::Unit::Cm, "", "", "2440 x 1220 mm", 244.0, 122.0},
        {units::Unit::In, "Inches", "4 x 2 in", "8 x 4 ft", 243.84, 121.92},
    };
    auto selected = [](const host::test::CommandRun& run, const char* id) {
        auto item = core::DropDownCommandInput::cast(run.input(id))->selectedItem();
        return item ? item->name() : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(units::code(c.unit)));
        ASSERT_TRUE(units::set_unit(c.unit));
        auto run = host::test::start_command("MorvelTakeoff");
        EXPECT_EQ(selected(run, "takeoffUnit"), c.unit_item);
        EXPECT_EQ(selected(run, "labelSize"), c.label_item);
        EXPECT_EQ(selected(run, "sheetPreset"), c.sheet_item);
        auto presets = core::DropDownCommandInput::cast(run.input("sheetPreset"))->listItems();
        ASSERT_EQ(presets->count(), units::sheet_presets().size() + 1);
        EXPECT_EQ(presets->item(presets->count() - 1)->name(), "Custom");
        EXPECT_FALSE(presets->item(presets->count() - 1)->isSelected());
        for (const char* id : {"bandThickness", "sheetWidth", "sheetHeight", "cutGap", "lumberStockLength", "edgeMargin",
                               "zSpacing"})
            EXPECT_EQ(core::ValueCommandInput::cast(run.input(id))->unitType(), units::fusion_unit(c.unit)) << id;
        EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("sheetWidth"))->value(), c.sheet_w);
        EXPECT_DOUBLE_EQ(core::ValueCommandInput::cast(run.input("sheetHeight"))->value(), c.sheet_h);
        EXPECT_FALSE(run.input("sheetWidth")->isVisible());
        run.cancel();
    }
}

// The shop road asks for the settings the dialog opens with: in each unit,
// what OK reads from the dialog as it opens on a selection is exactly them,
// the material table's rows among them.
TEST_F(CutListCommand, OpeningSettingsAreWhatTheOpenDialogsOkReads) {
    for (const auto unit : {units::Unit::Mm, units::Unit::Cm, units::Unit::In}) {
        SCOPED_TRACE(std::string(units::code(unit)));
        ASSERT_TRUE(units::set_unit(unit));
        auto run = open_with_selection();
        const auto read = tt::_settings_of(run.input("takeoffSelection")->parentCommand()->commandInputs());
        const auto opening = tt::opening_settings(unit, design, bodies);
        EXPECT_TRUE(read == opening);
        ASSERT_TRUE(opening.nesting && opening.nesting->materials);
        EXPECT_EQ(opening.nesting->materials->size(), 3u);
        EXPECT_EQ(opening.unit, unit == units::Unit::Cm ? units::Unit::Mm : unit);
        EXPECT_EQ(opening.label_size,
                  unit == units::Unit::In ? morvel::labels::LabelSize::In4x2 : morvel::labels::LabelSize::Mm70x36);
        run.cancel();
    }
}

// The nesting progress callback on a shown progress dialog: the value never
// above the total, the maximum at least 1; after Cancel it answers false and
// leaves the dialog as it was; a property write that fails still answers
// true (the run goes on).
TEST_F(CutListCommand, ProgressCallbackBoundsTheValueAndHonoursCancel) {
    Ptr<core::ProgressDialog> prog = core::Application::get()->userInterface()->createProgressDialog();
    ASSERT_TRUE(prog->show("Cut list", "", 0, 1));
    const auto cb = tt::_make_progress_cb(&prog);
    struct Report {
        int step, total;
        int maximum, value;
    };
    for (const Report& r : {Report{1, 4, 4, 1}, Report{4, 4, 4, 4}, Report{6, 4, 4, 4}, Report{0, 0, 1, 0},
                            Report{2, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(r.step) + " of " + std::to_string(r.total));
        EXPECT_TRUE(cb(r.step, r.total, "Packing " + std::to_string(r.step)));
        EXPECT_EQ(prog->maximumValue(), r.maximum);
        EXPECT_EQ(prog->progressValue(), r.value);
        EXPECT_EQ(prog->message(), "Packing " + std::to_string(r.step));
    }

    // A write that fails: logged, and the answer is still true.
    morvel::log::clear_recent_entries();
    host::test::add_fault({.member = "ProgressDialog::progressValue"});
    EXPECT_TRUE(cb(1, 3, "x"));
    host::test::clear_faults();
    bool logged = false;
    for (const auto& e : morvel::log::recent_entries())
        if (e.find("Cut List: progress display") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);

    // Cancel pressed at the next pump: that report still answers true, the
    // next answers false and touches nothing.
    host::test::cancel_progress_at_pump(1);
    EXPECT_TRUE(cb(1, 5, "Packing Plywood"));
    ASSERT_TRUE(prog->wasCancelled());
    EXPECT_FALSE(cb(2, 9, "Placing Plywood"));
    EXPECT_EQ(prog->maximumValue(), 5);
    EXPECT_EQ(prog->progressValue(), 1);
    EXPECT_EQ(prog->message(), "Packing Plywood");
    prog->hide();
}

TEST_F(CutListCommand, FailingDialogShowsTheFailure) {
    host::test::add_fault({.member = "CommandInputs::addTableCommandInput"});
    auto run = host::test::start_command("MorvelTakeoff");
    host::test::clear_faults();
    ASSERT_FALSE(host::test::message_boxes().empty());
    EXPECT_EQ(last_box().rfind("Failed:\n", 0), 0u) << last_box();
    run.cancel();
}

// ---------------------------------------------------------------------------
// Record builders and small helpers on hand-made records

TEST(CutListRecords, NestMapBandsWhereTheLayoutLaysThePart) {
    // Two sides standing in y-z, banded at their front, y = 0 (the record's
    // N), each with its pin records on its inner face; a quarter turn on the
    // board. The left side lies flipped to show its pins: its band lands on
    // the footprint's left, the right side's on its right.
    reset();
    host::test::set_strict(false);
    auto design = Design::create();
    struct Case {
        const char* name;
        double inner_x;
        const char* want;
    };
    for (const Case& c : {Case{"Cabinet_Left_Side", 1.8, "W"}, Case{"Cabinet_Right_Side", 0.0, "E"}}) {
        SCOPED_TRACE(c.name);
        auto occ = design->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create());
        auto side = box_body(occ->component(), 0, 0, 1.8, 56, 0, 72, c.name);
        side->attributes()->add("morvel.features", "features",
                                util::format(R"([{"type": "shelf_pin", "center": [%s, 3.7, 12], "dia": 0.5, "depth": 1.2}])",
                                             util::repr(c.inner_x)));
        takeoff::PartList gen(units::Unit::Mm);
        auto comp = std::make_shared<takeoff::Component>(
            c.name, 720, 560, 0, 18, "Plywood",
            takeoff::ComponentOptions{.body = takeoff::host_bodies({side}).at(0), .banded_edges = "N"});
        gen.components.push_back(comp);
        auto r = std::make_shared<takeoff::Rectangle>(560, 720, c.name, comp, true, comp->body);
        r->turns = 1;
        EXPECT_EQ(tt::_board_edges_for(*r, comp.get(), false), c.want);
        std::vector<takeoff::Sheet> sheets{takeoff::Sheet(1220, 2440, "Plywood", 18)};
        sheets[0].add_rectangle(r);
        EXPECT_EQ(tt::_gather_nest_boards(gen, sheets, units::Unit::Mm).at(0).parts.at(0).banded, c.want);
    }
}

// A cabinet 60 wide along its front and 61.8 deep reads 60 x 72 x 61.8
// (W x H x D), on the back wall and turned a quarter onto a side wall alike.
TEST(CutListRecords, AssemblyDimsTakeTheWidthAlongTheFront) {
    reset();
    host::test::set_strict(false);
    auto design = Design::create();
    for (double turn : {0.0, 90.0, -90.0, 180.0}) {
        SCOPED_TRACE(turn);
        auto m = core::Matrix3D::create();
        m->setToRotation(turn * 3.14159265358979323846 / 180.0, core::Vector3D::create(0, 0, 1),
                         core::Point3D::create(0, 0, 0));
        auto occ = design->rootComponent()->occurrences()->addNewComponent(m);
        auto side = box_body(occ->component(), 0, 0, 1.8, 61.8, 0, 72, "Cabinet_Left_Side");
        box_body(occ->component(), 1.8, 0, 60, 61.8, 0, 1.8, "Cabinet_Bottom");
        const auto proxy = occ->bRepBodies()->snapshot().at(0);
        const auto dims = tt::_occ_dims_unit(proxy, [](double v) { return v * 10; });
        ASSERT_TRUE(dims);
        EXPECT_NEAR((*dims)[0], 600, 1e-6);
        EXPECT_NEAR((*dims)[1], 720, 1e-6);
        EXPECT_NEAR((*dims)[2], 618, 1e-6);
    }
}

TEST(CutListRecords, LabelsAndNestMapShareTheRecordsBanding) {
    takeoff::PartList gen(units::Unit::Mm);
    auto comp = std::make_shared<takeoff::Component>("Left_Side", 720, 560, 0, 18, "Plywood",
                                                     takeoff::ComponentOptions{.quantity = 1, .banded_edges = "NS"});
    gen.components.push_back(comp);
    std::vector<takeoff::Sheet> sheets;
    for (int i = 0; i < 2; ++i) sheets.emplace_back(1220, 2440, "Plywood", 18);
    sheets.emplace_back(1220, 2440, "MDF", 19);
    for (auto& s : sheets) s.color = "";
    auto r = std::make_shared<takeoff::Rectangle>(560, 720, "Left_Side", comp, true);
    r->x = 10;
    r->y = 20;
    r->turns = 1;
    sheets[1].add_rectangle(r);
    auto foreign = std::make_shared<takeoff::Rectangle>(100, 50, "", std::make_shared<int>(3), true);
    sheets[1].add_rectangle(foreign);

    const auto boards = tt::_gather_nest_boards(gen, sheets, units::Unit::Mm);
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[1].index, 2);
    EXPECT_EQ(boards[1].sheet, 2);
    EXPECT_EQ(boards[2].sheet, 1);
    EXPECT_DOUBLE_EQ(boards[1].thickness_mm, 18.0);
    ASSERT_EQ(boards[1].parts.size(), 2u);
    EXPECT_EQ(boards[1].parts[0].banded, "EW");  // NS turned a quarter
    EXPECT_EQ(boards[1].parts[0].name, "Left_Side");
    EXPECT_EQ(boards[1].parts[1].banded, "");
    EXPECT_EQ(boards[1].parts[1].name, "Part");

    const auto recs = tt::_gather_label_records(gen, sheets, "Job", units::Unit::Mm);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].edges, "NS");  // the record's own frame, same source as the map
    EXPECT_EQ(recs[0].sheet, 2);
    EXPECT_EQ(recs[0].position, 1);
    EXPECT_EQ(*recs[0].stock, boards[1].code.substr(0, boards[1].code.rfind("_Sheet")));
    EXPECT_DOUBLE_EQ(recs[1].width, 100);
    EXPECT_EQ(recs[1].edges, "");
    EXPECT_DOUBLE_EQ(recs[1].thickness, 18);
    // The map numbers and sizes each part as its label does (the placed
    // part lies 560 x 720, its label reads 720 x 560).
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(boards[1].parts[i].number, recs[i].position);
        EXPECT_DOUBLE_EQ(boards[1].parts[i].size_w, recs[i].width);
        EXPECT_DOUBLE_EQ(boards[1].parts[i].size_h, recs[i].height);
    }
    EXPECT_DOUBLE_EQ(boards[1].parts[0].size_w, 720);

    // Without nesting: one label per unit of quantity, at least one.
    comp->quantity = 3;
    auto zero = std::make_shared<takeoff::Component>("Shelf", 500, 300, 0, 18, "Plywood",
                                                     takeoff::ComponentOptions{.quantity = 0});
    gen.components.push_back(zero);
    const auto plain = tt::_gather_label_records(gen, std::nullopt, "Job", units::Unit::Mm);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_FALSE(plain[0].sheet.has_value());
    EXPECT_FALSE(plain[0].stock.has_value());
    EXPECT_EQ(plain[3].part, "Shelf");
}

TEST(CutListRecords, AssemblyMergesByNameAndRoundedSize) {
    takeoff::PartList gen(units::Unit::Mm);
    auto add = [&](const char* name, double w, double t, const char* mat, int q) {
        gen.components.push_back(std::make_shared<takeoff::Component>(
            name, w, 300, 0, t, mat, takeoff::ComponentOptions{.quantity = q}));
    };
    add("Side", 45.0001, 18, "Plywood", 2);
    add("Side", 45.0004, 18, "Oak", 1);
    add("Side", 45.0006, 18, "Plywood", 1);
    add("Side", 45.0001, 19, "Plywood", 1);
    const auto recs = tt::_gather_assembly_cabinets(gen, "Job", units::Unit::Mm);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].cabinet, "Job");
    EXPECT_FALSE(recs[0].dims.has_value());
    ASSERT_EQ(recs[0].parts.size(), 3u);
    EXPECT_EQ(recs[0].parts[0].qty, 3);
    EXPECT_DOUBLE_EQ(recs[0].parts[0].width, 45.0001);
    EXPECT_EQ(recs[0].parts[0].material, "Plywood");
}

TEST(CutListRecords, ProgressCallbackAndSmallTexts) {
    EXPECT_TRUE(tt::_make_progress_cb(nullptr)(1, 2, "x"));
    Ptr<core::ProgressDialog> none;
    EXPECT_TRUE(tt::_make_progress_cb(&none)(1, 2, "x"));
    // Each group as its boards are named: two groups of one material told apart.
    EXPECT_EQ(tt::_group_names({{"Oak", 6, "", 0.6}, {"Oak", 18, "", 1.8}, {"MDF", 19, "Grey", 1.9}}, units::Unit::Mm),
              "Oak-6mm, Oak-18mm, MDF-19mm-Grey");
    EXPECT_EQ(tt::_group_names({{"Plywood", 1.8, "", 1.8}}, units::Unit::Cm), "Plywood-1.8cm");
    EXPECT_EQ(tt::_group_names({}, units::Unit::Mm), "");
    // What the material filter left out, in the dialog's order and words.
    EXPECT_EQ(tt::_excluded_what({{"scene", 45}, {"countertop", 3}}),
              " (3 countertop / stone, 45 room / appliances), not cut from sheet stock");
    EXPECT_EQ(tt::_excluded_what({{"glass", 1}, {"aluminum", 2}}), " (1 glass, 2 aluminum), not cut from sheet stock");
    EXPECT_EQ(tt::_excluded_what({}), "");
    // The writer says which lines need attention, not their words: a file
    // named "failed" is a plain line.
    util::Report outputs;
    outputs.warn("CSV Export failed: x");
    outputs.note("Part Labels: failed_job_labels.pdf");
    outputs.warn(" \xE2\x9A\xA0 Part Labels: 2 label(s) without a QR code ");
    outputs.note("Nest Map: a.pdf");
    EXPECT_EQ(tt::_attention_lines({"\n\n\xE2\x9A\xA0 3 part(s)\nok", {"\xE2\x9A\xA0 3 part(s)"}}, outputs),
              (std::vector<std::string>{"\xE2\x9A\xA0 3 part(s)", "CSV Export failed: x",
                                        "\xE2\x9A\xA0 Part Labels: 2 label(s) without a QR code"}));
    morvel::test::TempDir dir("cutlist_stamp");
    EXPECT_EQ(tt::_free_timestamp(dir.path(), "Job", "20260101_120000"), "20260101_120000");
    std::ofstream(dir / "Job_20260101_120000.csv") << "x";
    EXPECT_EQ(tt::_free_timestamp(dir.path(), "Job", "20260101_120000"), "20260101_120000-2");
    std::ofstream(dir / "Job_nestmap_20260101_120000-2.pdf") << "x";
    EXPECT_EQ(tt::_free_timestamp(dir.path(), "Job", "20260101_120000"), "20260101_120000-3");
}

TEST(PartLabels, GridsPagesAndQrCodes) {
    namespace lb = morvel::labels;
    EXPECT_EQ(lb::grid_dims(lb::LabelSize::Mm70x36).per_page, 24);
    EXPECT_EQ(lb::grid_dims(lb::LabelSize::In4x2).per_page, 10);
    // The dialog's items name their sizes exactly: no other text reads as one.
    for (const auto& r : lb::LABEL_SIZES) EXPECT_EQ(lb::size_of_item(r.item), r.id) << r.item;
    for (const char* other : {"", "in", "4 x 2 inch", "A4 printer", "70 x 36 mm "})
        EXPECT_EQ(lb::size_of_item(other), std::nullopt) << other;
    std::vector<morvel::labels::LabelRecord> recs(25);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].job = "J";
        recs[i].cabinet = "Cab";
        recs[i].part = "Part_" + std::to_string(i);
        recs[i].width = 600;
        recs[i].height = 300;
        recs[i].thickness = 18;
        recs[i].edges = "NE";
    }
    EXPECT_EQ(morvel::labels::build_labels_pdf(recs).pages.size(), 2u);
    recs.resize(24);
    EXPECT_EQ(morvel::labels::build_labels_pdf(recs).pages.size(), 1u);
    EXPECT_EQ(morvel::labels::build_labels_pdf(recs, lb::LabelSize::In4x2).pages.size(), 3u);
    EXPECT_THROW(morvel::labels::qr_matrix(std::string(4000, 'x')), std::runtime_error);
    recs[3].width = std::nan("");
    morvel::test::TempDir dir("labels");
    EXPECT_THROW(morvel::labels::write_labels_pdf(dir / "l.pdf", recs), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "l.pdf"));
}
