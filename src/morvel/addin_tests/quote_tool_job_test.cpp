// CTest label: pricing
// The Pricing command run headless as a user would, with the add-in started:
// the dialog against golden dumps, its reactions, the price book read back,
// the refusals, and both roads of the job with the files it writes checked
// by qpdf, pdftotext and Python's csv and json.
#include "morvel/pricing/quote_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <functional>
#include <limits>

#include "host/core/application.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pricing/test_support_quote.h"
#include "morvel/shell/hostlink.h"
#include "morvel/shell/test_support_shell.h"
#include "morvel/standards/shop_editor.h"
#include "morvel/pure/standards_store/standards.h"
#include "testing/testing.h"
#include "units.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace qt = morvel::quote_tool;
namespace pr = morvel::pricing;
namespace core = host::core;
namespace fs = std::filesystem;
using morvel::test::run_program;
using morvel::testing::QuoteKitchen;
using host::Ptr;
using host::testing_model::box_body;

namespace {

const std::string DASH = "\xE2\x80\x94";
const std::string EURO = "\xE2\x82\xAC";

class PricingCommand : public morvel::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        units::reset_cache();
        morvel::hostlink::run();
        k = QuoteKitchen::make();
    }
    void TearDown() override {
        qt::give_nest(std::nullopt);
        morvel::hostlink::stop();
        ShellTest::TearDown();
        units::reset_cache();
    }
    host::test::CommandRun open() { return host::test::start_command("MorvelPricing"); }
    host::test::CommandRun open_with(const std::vector<Ptr<host::fusion::BRepBody>>& bodies) {
        auto run = open();
        for (const auto& b : bodies) run.select("pricingSelection", b);
        return run;
    }
    fs::path out_dir() const { return fs::path(std::getenv("HOME")) / "Documents" / "Morvel_Takeoffs"; }
    std::vector<fs::path> files(const std::string& ext) const {
        std::vector<fs::path> out;
        for (const auto& f : morvel::test::files_in(out_dir()))
            if (f.extension() == ext) out.push_back(f);
        return out;
    }
    void store(const util::OrderedJson& book) {
        fs::create_directories(pr::pricing_path().parent_path());
        ASSERT_TRUE(util::atomic_write(pr::pricing_path(), util::canonical_json(book)));
    }
    static std::string last_box() {
        const auto& boxes = host::test::message_boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    static std::string hint(const host::test::CommandRun& run) {
        return core::TextBoxCommandInput::cast(run.input("priceTableHint"))->text();
    }
    static int rows(const host::test::CommandRun& run) {
        return core::TableCommandInput::cast(run.input("priceTable"))->rowCount();
    }
    static double cost(const host::test::CommandRun& run, int i) {
        return core::ValueCommandInput::cast(run.input("pc_cost_" + std::to_string(i)))->value();
    }
    std::string tree(const host::test::CommandRun& run) const {
        return util::replace(host::test::input_tree_dump(run.command()), root_.string(), "<root>");
    }
    static std::string pdf_text(const fs::path& pdf) {
        const auto r = run_program({"pdftotext", pdf.string(), "-"}, false);
        return r.status == 0 ? r.output : "pdftotext failed: " + r.errors;
    }
    static std::string py(const std::string& script, const std::vector<std::string>& args) {
        return morvel::testing::python_run(script, args);
    }

    QuoteKitchen k;
};

// The 44 inputs in creation order.
std::vector<std::string> ids_of(const Ptr<core::CommandInputs>& top) {
    std::vector<std::string> ids;
    std::function<void(const Ptr<core::CommandInputs>&)> walk = [&](const Ptr<core::CommandInputs>& c) {
        for (std::size_t i = 0; i < c->count(); ++i) {
            auto in = c->item(i);
            ids.push_back(in->id());
            if (auto g = core::GroupCommandInput::cast(in)) walk(g->children());
        }
    };
    walk(top);
    return ids;
}

}  // namespace

// An empty book shows 0 for every rate, 775, 1.5 and "$"; a stored one is
// seeded as stored, zero counting as missing and an unticked include box
// disabling its rate.
TEST_F(PricingCommand, DialogMatchesGoldenFromAnEmptyAndAStoredBook) {
    store({{"model", nullptr}, {"linear", nullptr}, {"sheet_cost_default", nullptr}, {"hardware", nullptr},
           {"labor", nullptr}, {"markup_pct", nullptr}});
    const std::size_t handlers = morvel::state::_handlers.size();
    auto run = open();
    ASSERT_TRUE(run.is_open());
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/pricing/quote_tool_dialog_empty.golden", tree(run)), "");
    const auto ids = ids_of(run.command()->commandInputs());
    EXPECT_EQ(ids.size(), 44u);
    EXPECT_EQ(ids.front(), "pricingBanner");
    EXPECT_EQ(ids.back(), "pricingInfo");
    EXPECT_EQ(morvel::state::_handlers.size(), handlers + 2);
    EXPECT_FALSE(run.input("pricingLinearGroup")->isVisible());
    for (const char* g : {"pricingMaterialGroup", "pricingHardwareGroup", "pricingLaborGroup", "pricingFilterGroup",
                          "pricingTotalsGroup"})
        EXPECT_TRUE(run.input(g)->isVisible()) << g;
    run.cancel();

    store({{"model", "linear"},
           {"currency", EURO},
           {"linear", {{"tall_threshold_mm", 0}, {"fridge_run_m", 0}, {"include_glass", false}, {"glass_per_m", 99}}},
           {"labor", {{"mode", "time"}}}});
    run = open();
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/pricing/quote_tool_dialog_stored.golden", tree(run)), "");
    EXPECT_FALSE(run.input("linGlassPerM")->isEnabled());
    EXPECT_EQ(core::ValueCommandInput::cast(run.input("linGlassPerM"))->value(), 99);
    EXPECT_EQ(core::ValueCommandInput::cast(run.input("linTallThr"))->value(), 775);
    for (const char* g : {"pricingMaterialGroup", "pricingHardwareGroup", "pricingLaborGroup", "pricingFilterGroup"})
        EXPECT_FALSE(run.input(g)->isVisible()) << g;
    EXPECT_TRUE(run.input("pricingLinearGroup")->isVisible());
    run.cancel();
}

// A part design with sketches: the guard's convert-to-hybrid command and
// nothing of the dialog; the table's keys are emptied and the help page
// attached all the same.
TEST_F(PricingCommand, TheGuardTakesAPartDesign) {
    k.design->designIntent(host::fusion::DesignIntentTypes::PartDesignIntentType);
    morvel::state::_pricing_labels = {"stale"};
    auto run = open();
    EXPECT_TRUE(morvel::state::_pricing_labels.empty());
    EXPECT_TRUE(ids_of(run.command()->commandInputs()).empty());
    EXPECT_EQ(run.command()->helpFile(), (root_ / "docs" / "Help.html").string());
    EXPECT_FALSE(run.is_open());
    EXPECT_EQ(k.design->designIntent(), 2);  // the guard's own execute converted it
    EXPECT_TRUE(files(".pdf").empty());
}

TEST_F(PricingCommand, ReactionsFollowTheModelTheIncludeBoxesAndTheSelection) {
    store({{"sheet_costs", {{"Plywood 18mm", 70.0}}}});
    auto run = open();
    EXPECT_EQ(hint(run), qt::TABLE_HINT_EMPTY);
    for (const auto& b : QuoteKitchen::of(k.base_a)) run.select("pricingSelection", b);
    EXPECT_EQ(morvel::state::_pricing_labels, (std::vector<std::string>{"Plywood 18mm", "MDF 19mm"}));
    EXPECT_EQ(rows(run), 2);
    EXPECT_EQ(hint(run), "2 material(s). Cost per SHEET in $ " + DASH + " saved for next time.");
    EXPECT_EQ(cost(run, 0), 70.0);  // saved
    EXPECT_EQ(cost(run, 1), 45.0);  // the book's default cost per sheet
    // Unticking the scene box rebuilds too; the aluminium back stays out.
    run.set_check("pxAluminum", false);
    EXPECT_EQ(rows(run), 3);
    EXPECT_EQ(hint(run), "3 material(s). Cost per SHEET in $ " + DASH + " saved for next time.");
    run.set_check("pxAluminum", true);
    run.set_check("pxScene", false);
    EXPECT_EQ(rows(run), 2);

    // The include boxes enable their rates and leave the values alone.
    run.set_value("linGlassPerM", 130);
    run.set_check("linIncGlass", false);
    EXPECT_FALSE(run.input("linGlassPerM")->isEnabled());
    run.set_check("linIncGlass", true);
    EXPECT_TRUE(run.input("linGlassPerM")->isEnabled());
    EXPECT_EQ(core::ValueCommandInput::cast(run.input("linGlassPerM"))->value(), 130);

    // Per metre the table stands still; back to detailed it catches up with
    // the selection and keeps what was typed.
    run.set_value("pc_cost_1", 51.5);
    run.pick("pricingModel", "Per linear metre");
    EXPECT_TRUE(run.input("pricingLinearGroup")->isVisible());
    EXPECT_FALSE(run.input("pricingMaterialGroup")->isVisible());
    for (const auto& b : QuoteKitchen::of(k.wall)) run.select("pricingSelection", b);
    EXPECT_EQ(rows(run), 2);
    run.pick("pricingModel", "Detailed (material + hardware + labor)");
    EXPECT_EQ(rows(run), 2);  // the wall cabinet is plywood too; its glass is excluded
    EXPECT_EQ(cost(run, 1), 51.5);
    EXPECT_EQ(morvel::state::_pricing_labels[0], "Plywood 18mm");

    // Only the countertop, which is excluded: no priceable material.
    run.clear_selection("pricingSelection");
    EXPECT_EQ(hint(run), qt::TABLE_HINT_EMPTY);
    EXPECT_EQ(rows(run), 0);
    EXPECT_TRUE(morvel::state::_pricing_labels.empty());
    run.select("pricingSelection", QuoteKitchen::of(k.counter).at(0));
    EXPECT_EQ(hint(run), qt::TABLE_HINT_NONE);
    EXPECT_EQ(rows(run), 0);
    run.cancel();
}

TEST_F(PricingCommand, ThePriceBookReadBackFromTheDialog) {
    auto run = open_with(QuoteKitchen::of(k.base_a));
    run.set_value("pc_cost_0", 66);
    run.set_value("markupPct", 20);
    run.set_text("currency", " ");
    run.pick("laborMode", "Time-based (rate x minutes)");
    auto inputs = run.command()->commandInputs();
    const pr::Book book = qt::_read_pricing_inputs(inputs);
    std::vector<std::string> keys;
    for (const auto& [key, v] : book.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "linear", "currency", "sheet_costs", "sheet_cost_default",
                                              "hardware", "labor", "markup_pct"}));
    EXPECT_EQ(book["model"], "detailed");
    EXPECT_EQ(book["currency"], " ");  // one blank stays one blank
    EXPECT_EQ(book["sheet_costs"], (pr::Book{{"Plywood 18mm", 66.0}, {"MDF 19mm", 45.0}}));
    EXPECT_EQ(book["labor"]["mode"], "time");
    EXPECT_EQ(book["markup_pct"], 20.0);
    EXPECT_EQ(book["hardware"]["hinge"], 2.5);
    EXPECT_EQ(qt::_read_pricing_inputs(inputs), book);  // a second read, the same record
    // A row whose cost input is gone is left out; the others stay.
    morvel::state::_pricing_labels.push_back("Oak 19mm");
    EXPECT_EQ(qt::_read_pricing_inputs(inputs)["sheet_costs"].size(), 2u);
    run.cancel();

    // A dialog without the inputs: the reader's fall-backs, not the built-in book.
    morvel::state::_pricing_labels.clear();
    struct Bare : core::CommandCreatedEventHandler {
        void notify(const Ptr<core::CommandCreatedEventArgs>&) override {}
    };
    ui()->commandDefinitions()->addButtonDefinition("BareDialog", "Bare", "")->commandCreated().add(std::make_shared<Bare>());
    auto bare = host::test::start_command("BareDialog");
    const pr::Book fb = qt::_read_pricing_inputs(bare.command()->commandInputs());
    EXPECT_EQ(fb["sheet_cost_default"], 0.0);  // not 45.0
    EXPECT_EQ(fb["currency"], "$");
    EXPECT_EQ(fb["linear"], (pr::Book{{"cabinet_per_m", 0.0}, {"alu_drawer_each", 0.0}, {"glass_per_m", 0.0},
                                     {"counter_per_m2", 0.0}, {"tall_threshold_mm", 775.0}, {"fridge_run_m", 1.5},
                                     {"include_alu", true}, {"include_glass", true}, {"include_counter", true}}));
    EXPECT_EQ(fb["hardware"], (pr::Book{{"hinge", 0.0}, {"drawer_slide", 0.0}, {"handle", 0.0}, {"shelf_pin", 0.0}}));
    EXPECT_EQ(fb["labor"]["mode"], "per_cabinet");
    EXPECT_TRUE(fb["sheet_costs"].empty());
    bare.cancel();
}

// Each refusal is one sentence and writes no document; the book is saved
// before all but the first.
TEST_F(PricingCommand, RefusalsWriteNothing) {
    auto room = QuoteKitchen::place(k.design, "Room_Shell", 0, 0, 0);
    box_body(room->component(), 0, 400, 500, 410, 0, 250, "Room_Wall_1");
    struct Case {
        const char* what;
        std::vector<Ptr<host::fusion::BRepBody>> bodies;
        const char* model;
        bool no_sheet;
        std::string message;
        bool saved;
    } cases[] = {
        {"no bodies", {}, nullptr, false, "Select at least one cabinet body to price.", false},
        {"per metre, only the room", QuoteKitchen::of(room), "Per linear metre", false,
         "Nothing to price: no cabinet run length or countertop found in the selection.", true},
        {"detailed, only the excluded countertop", QuoteKitchen::of(k.counter), nullptr, false,
         "Nothing priceable in the selection (everything was excluded by the material filter).", true},
        {"a sheet of no width", QuoteKitchen::of(k.base_a), nullptr, true,
         "The sheet size must be above zero: Sheet Width and Sheet Height set the board the parts are priced on.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pr::pricing_path());
        auto run = open_with(c.bodies);
        if (c.model) run.pick("pricingModel", c.model);
        if (c.no_sheet) run.set_value("pSheetWidth", 0.0);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(last_box(), c.message);
        EXPECT_EQ(fs::exists(pr::pricing_path()), c.saved);
        EXPECT_TRUE(files(".pdf").empty());
        EXPECT_TRUE(files(".csv").empty());
    }
}

// The detailed road on the whole kitchen: the real nest's yield, both copies
// of the base cabinet quoted, the title's characters intact in both
// documents, the stored book merged.
TEST_F(PricingCommand, DetailedQuoteWritesCheckedDocuments) {
    store({{"sheet_costs", {{"Oak 19mm", 99.0}}}, {"shop_note", "keep"}});
    auto run = open_with(k.bodies);
    const std::string title = "Smith (A) \\ " + EURO + " =1+1";
    run.set_text("pricingProjectName", "  " + title + "  ");
    run.set_text("quoteCustomer", " Mrs (B) Jones ");
    run.set_value("pc_cost_0", 62.5);
    ASSERT_TRUE(run.ok());
    const auto& box = host::test::message_boxes().back();
    EXPECT_EQ(box.title, "Morvel Pricing");
    const std::string& s = box.text;
    ASSERT_EQ(s.rfind("Quote\n\nCabinets: 5   Parts: 22   Drilled holes: 24\n\nMaterial: $", 0), 0u) << s;
    EXPECT_EQ(s.find("ESTIMATED"), std::string::npos);
    EXPECT_NE(s.find("\nLabor:    $600.00  (per cabinet)\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nHardware: $" + util::fixed(4 * 2.5 + 2 * 12 + 2 * 4 + 16 * 0.1, 2) + "\n"), std::string::npos);
    EXPECT_NE(s.find("\nMarkup 35.0%: $"), std::string::npos);

    const auto pdfs = files(".pdf"), csvs = files(".csv");
    ASSERT_EQ(pdfs.size(), 1u);
    ASSERT_EQ(csvs.size(), 1u);
    const std::string stamp = util::local_time_text("%Y%m%d_%H%M");
    EXPECT_EQ(pdfs[0].filename().string().rfind("Smith_A_1_1_quote_detailed_" + stamp, 0), 0u) << pdfs[0];
    EXPECT_NE(s.find(pdfs[0].filename().string() + "\n" + csvs[0].filename().string() + "\n\nSaved to:\n" +
                     out_dir().string()),
              std::string::npos);

    EXPECT_EQ(run_program({"qpdf", "--check", pdfs[0].string()}).status, 0);
    const std::string text = pdf_text(pdfs[0]);
    EXPECT_NE(text.find("Project: " + title), std::string::npos) << text;
    EXPECT_NE(text.find("Mrs (B) Jones"), std::string::npos);
    for (const char* cab : {"Base_600", "Wall_600", "Tower_600", "Fridge_Surround"})
        EXPECT_NE(text.find(cab), std::string::npos) << cab;
    EXPECT_NE(text.find("Base_600", text.find("Base_600") + 1), std::string::npos);  // both copies
    const auto total_at = s.find("\nTOTAL: ");
    ASSERT_NE(total_at, std::string::npos);
    const std::string total = s.substr(total_at + 8, s.find('\n', total_at + 1) - total_at - 8);
    EXPECT_NE(text.find(total), std::string::npos) << total;

    const std::string csv = py(R"(import csv, sys
from decimal import Decimal
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
val = {r[0]: r[1] for r in rows if len(r) >= 2}
print(val['Job'])
print(Decimal(val['Subtotal']) + Decimal(val['Markup']) == Decimal(val['Total']))
print([(r[0], r[6], r[7]) for r in rows if r and r[0] in ('Plywood', 'MDF')])
)",
                               {csvs[0].string()});
    EXPECT_EQ(csv, "Smith (A) \\ " + EURO + " =1+1\nTrue\n[('Plywood', '62.50', 'own'), ('MDF', '45.00', 'own')]\n");
    // The book keeps the costs of materials not in this selection and keys it does not know.
    EXPECT_EQ(py("import json,sys\nb=json.load(open(sys.argv[1]))\nprint(sorted(b['sheet_costs'].items()), b['shop_note'])\n",
                 {pr::pricing_path().string()}),
              "[('MDF 19mm', 45.0), ('Oak 19mm', 99.0), ('Plywood 18mm', 62.5)] keep\n");
}

// The saved cost of a combination the table does not show still prices it.
TEST_F(PricingCommand, ASavedCostPricesACombinationWithoutARow) {
    store({{"model", "linear"}, {"sheet_costs", {{"Plywood 18mm", 70.0}}}});
    auto run = open_with(QuoteKitchen::of(k.base_a));
    host::test::FaultRule rule;
    rule.member = "TableCommandInput::clear";
    host::test::add_fault(rule);  // the table cannot follow the switch
    run.pick("pricingModel", "Detailed (material + hardware + labor)");
    host::test::clear_faults();
    EXPECT_TRUE(logged("Pricing input failed"));
    EXPECT_EQ(rows(run), 0);
    ASSERT_TRUE(run.ok());
    const auto csvs = files(".csv");
    ASSERT_EQ(csvs.size(), 1u);
    EXPECT_EQ(py("import csv,sys\nprint([(r[6], r[7]) for r in csv.reader(open(sys.argv[1])) if r and r[0] == 'Plywood'])\n",
                 {csvs[0].string()}),
              "[('70.00', 'own')]\n");
}

// Per metre: the run, the countertop, the title trimmed and its stem; a second
// run in the same second keeps the first quote.
TEST_F(PricingCommand, PerMetreQuoteAndTwoRunsInOneSecond) {
    auto clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scoped(clock);
    std::vector<Ptr<host::fusion::BRepBody>> bodies = QuoteKitchen::of(k.base_a);
    bodies.push_back(QuoteKitchen::of(k.counter).at(0));
    for (int n = 0; n < 2; ++n) {
        auto run = open_with(bodies);
        run.pick("pricingModel", "Per linear metre");
        run.set_text("pricingProjectName", "  Smith / Kitchen ");
        ASSERT_TRUE(run.ok());
    }
    const std::string s = last_box();
    EXPECT_EQ(s.substr(0, s.find("\n--")),
              "Quote\n\nCabinets: 1\n\nCabinet run: 0.6 m x $350.00 = $210.00\nAluminium drawers: 1 pc(s) x $45.00 = "
              "$45.00\nCountertop: 1.86 m\xC2\xB2 x $200.00 = $372.00");
    EXPECT_NE(s.find("\nSubtotal: $627.00\nMarkup 35.0%: $219.45\nTOTAL: $846.45\nMargin: $219.45  (25.9%)\n\n"),
              std::string::npos)
        << s;
    const std::string stamp = util::local_time_text("%Y%m%d_%H%M%S");
    const auto pdfs = files(".pdf");
    ASSERT_EQ(pdfs.size(), 2u);
    EXPECT_EQ(pdfs[0].filename(), "Smith_Kitchen_quote_per_metre_" + stamp + "-2.pdf");
    EXPECT_EQ(pdfs[1].filename(), "Smith_Kitchen_quote_per_metre_" + stamp + ".pdf");
    EXPECT_TRUE(fs::exists(out_dir() / ("Smith_Kitchen_costing_per_metre_" + stamp + "-2.csv")));
    for (const auto& p : pdfs) {
        EXPECT_EQ(run_program({"qpdf", "--check", p.string()}).status, 0);
        const std::string text = pdf_text(p);
        EXPECT_NE(text.find("Project: Smith / Kitchen\n"), std::string::npos) << text;
        EXPECT_NE(text.find("$846.45"), std::string::npos);
    }
    EXPECT_EQ(py("import csv,sys\nprint([r for r in csv.reader(open(sys.argv[1])) if r and r[0] in ('Job','Model')])\n",
                 {(out_dir() / ("Smith_Kitchen_costing_per_metre_" + stamp + ".csv")).string()}),
              "[['Job', 'Smith / Kitchen'], ['Model', 'linear']]\n");

    // Only slashes: the title as typed, the stem the default.
    auto run = open_with(bodies);
    run.pick("pricingModel", "Per linear metre");
    run.set_text("pricingProjectName", "///");
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(fs::exists(out_dir() / ("My_Project_quote_per_metre_" + stamp + ".pdf")));
}

// A pack that places nothing (every part larger than the sheet) falls back
// to the estimate: the note, the warning and a line in the log. A rate that
// reads as no finite number counts 0, with a warning line.
TEST_F(PricingCommand, AFailedPackIsEstimatedAndSaidSo) {
    auto run = open_with(QuoteKitchen::of(k.base_a));
    run.set_value("pSheetWidth", 20);
    run.set_value("pSheetHeight", 20);
    host::test::FaultRule nan;
    nan.member = "ValueCommandInput::value";
    nan.object_name = "hw_hinge";
    nan.effect = host::test::Effect::Value;
    nan.value = std::numeric_limits<double>::quiet_NaN();
    host::test::add_fault(nan);
    ASSERT_TRUE(run.ok());
    host::test::clear_faults();
    const std::string s = last_box();
    EXPECT_EQ(s.rfind("Quote (yield ESTIMATED " + DASH + " the pack could not run)\n\n", 0), 0u) << s;
    EXPECT_NE(s.find("\n\nyield ESTIMATED " + DASH + " the pack could not run\n"
                     "Price book: hardware.hinge is not a finite number; counted 0.0"),
              std::string::npos)
        << s;
    EXPECT_TRUE(logged("Pricing: the pack placed nothing"));
    EXPECT_TRUE(logged("Price book: hardware.hinge is not a finite number and was not saved"));
    EXPECT_EQ(files(".pdf").size(), 1u);
}

// A job that fails on the way says so with its trail; the book is saved.
TEST_F(PricingCommand, AFailureIsShownWithItsTrail) {
    fs::create_directories(out_dir().parent_path());
    ASSERT_TRUE(util::atomic_write(out_dir(), "a file where the folder should be"));
    auto run = open_with(QuoteKitchen::of(k.base_a));
    run.pick("pricingModel", "Per linear metre");
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(last_box().rfind("Pricing failed:\n", 0), 0u) << last_box();
    EXPECT_TRUE(fs::exists(pr::pricing_path()));
    EXPECT_TRUE(logged("Pricing failed: "));
}

// The two documents: both written, or the error names the file that failed,
// why, and what became of the other.
TEST(PricingDocumentsWrite, BothOrTheErrorSaysWhichWasKept) {
    morvel::test::TempDir dir("pricing_pair");
    const fs::path pdf = dir / "q.pdf", csv = dir / "c.csv", nowhere = dir / "missing" / "c.csv";
    auto error_of = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error_of([&] { qt::_write_documents(pdf, "%PDF", csv, "a,b\n"); }), "");
    EXPECT_EQ(util::read_file(pdf), "%PDF");
    EXPECT_EQ(util::read_file(csv), "a,b\n");

    const fs::path pdf2 = dir / "q2.pdf";
    const std::string kept = error_of([&] { qt::_write_documents(pdf2, "%PDF", nowhere, "a,b\n"); });
    EXPECT_EQ(kept.rfind("the costing CSV " + nowhere.string() + " was not written (", 0), 0u) << kept;
    EXPECT_NE(kept.find("No such file or directory"), std::string::npos) << kept;
    EXPECT_TRUE(util::endswith(kept, "; the quote PDF " + pdf2.string() + " was written and is kept")) << kept;
    EXPECT_TRUE(fs::exists(pdf2));

    const fs::path csv3 = dir / "c3.csv";
    const std::string neither = error_of([&] { qt::_write_documents(dir / "missing" / "q.pdf", "%PDF", csv3, "x"); });
    EXPECT_TRUE(util::endswith(neither, "No such file or directory), nor the costing CSV")) << neither;
    EXPECT_FALSE(fs::exists(csv3));
}

TEST_F(PricingCommand, SummaryLinesAndNumbers) {
    EXPECT_EQ(qt::_line_text({"Cabinet run", 4.2, "m", 350, 1470}, "$"), "Cabinet run: 4.2 m x $350.00 = $1,470.00");
    EXPECT_EQ(qt::_line_text({"Glass panels", 2.0, "m", 120, 240}, EURO), "Glass panels: 2 m x " + EURO + "120.00 = " + EURO + "240.00");
    pr::Quote q;
    q.currency = "$";
    q.model = "detailed";
    q.labor.mode = "time";
    q.labor.minutes = 94.6;
    q.subtotal = 1234.5;
    q.markup_pct = 12.34;
    q.total = -12;
    std::string s = qt::_summary_text(q, {.parts = 3, .holes = 7, .cabinets = 2}, "", "q.pdf", "c.csv", "/out");
    EXPECT_NE(s.find("  (by time, 95 min)\n--------------------------------\nSubtotal: $1,234.50\nMarkup 12.3%: $0.00\n"
                     "TOTAL: $-12.00\n"),
              std::string::npos)
        << s;
    EXPECT_TRUE(util::endswith(s, "\n\nq.pdf\nc.csv\n\nSaved to:\n/out")) << s;
    q.model = "linear";
    s = qt::_summary_text(q, {.cabinets = 0}, "", "q.pdf", "c.csv", "/out");
    EXPECT_EQ(s.rfind("Quote\n\nCabinets: 0\n\n(nothing priced)\n---", 0), 0u) << s;
}

// The add-in's cut-list hooks count the hardware as the pricing command
// does; start-up binds the shop editor's price book hand-over, stop unbinds it.
TEST_F(PricingCommand, StartUpBindsTheHooks) {
    const auto hooks = morvel::hostlink::cut_list_hooks();
    ASSERT_TRUE(hooks.gather_counts);
    takeoff::TakeoffGenerator gen(k.design, units::Unit::Mm);
    EXPECT_EQ(hooks.gather_counts(gen, k.bodies),
              (std::map<std::string, int>{{"drawer_slide", 2}, {"handle", 2}, {"hinge", 4}, {"shelf_pin", 16}}));
    // The cut list dialog the add-in registers is made with them: its
    // supplier order lists the hinges the model holds.
    auto cut = host::test::start_command("MorvelTakeoff");
    for (const auto& b : k.bodies) cut.select("takeoffSelection", b);
    cut.set_check("genOrder", true);
    ASSERT_TRUE(cut.ok());
    const auto orders = files(".csv");
    const auto order = std::find_if(orders.begin(), orders.end(),
                                    [](const fs::path& f) { return f.filename().string().find("_order_") != std::string::npos; });
    ASSERT_NE(order, orders.end()) << last_box();
    EXPECT_NE(util::read_file(*order).find("\"Concealed hinge\",\"counted from the model\",\"\",4,"), std::string::npos)
        << util::read_file(*order);
    ASSERT_TRUE(morvel::shop_editor::save_pricing_hook);
    store({{"sheet_costs", {{"Oak 19mm", 99.0}}}});
    morvel::standards::set_active({{"pricing", {{"markup_pct", 40.0}}}});
    morvel::shop_editor::_sync_pricing();
    const auto stored = util::read_json_file(pr::pricing_path());
    EXPECT_EQ(stored["markup_pct"], 40.0);
    EXPECT_EQ(stored["sheet_costs"]["Oak 19mm"], 99.0);  // the standard's empty cost map erases nothing
    morvel::hostlink::stop();
    EXPECT_FALSE(morvel::shop_editor::save_pricing_hook);
    morvel::hostlink::run();
}

// A nest handed to the job is priced as it stands, its boards and not a
// pack of the selection's own, and the costing sheet names it; a part of the
// selection on none of its boards is said and not priced; a nest of no board
// is refused; taken back, the job packs the selection itself again.
TEST_F(PricingCommand, AGivenNestIsPricedAsItStands) {
    const auto bodies = QuoteKitchen::of(k.base_a);
    qt::GivenNest nest{"the test's nest", {}, {}};
    for (int i = 0; i < 3; ++i) nest.boards.push_back({"Plywood", 1.8, "", 244, 122, 5000, 2});
    for (const auto& b : bodies)
        if (b->name() != "Cabinet_Side_L") nest.parts.push_back({"Base_600", b->name()});
    // The costing sheet the last run wrote: the one of the run's files not seen before.
    std::set<fs::path> seen;
    const auto costing = [&] {
        std::string text;
        for (const auto& f : files(".csv"))
            if (seen.insert(f).second) text = util::read_file(f);
        return text;
    };

    qt::give_nest(nest);
    ASSERT_TRUE(open_with(bodies).ok());
    std::string s = last_box();
    EXPECT_NE(s.find("(3 sheet(s), "), std::string::npos) << s;
    EXPECT_NE(s.find("\n1 part(s) on no board of the nest are not in the material cost"), std::string::npos) << s;
    std::string csv = costing();
    EXPECT_NE(csv.find("\n\"Priced on\",\"the test's nest\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n\"Plywood\",18,\"\",3,"), std::string::npos) << csv;

    nest.boards.clear();
    qt::give_nest(nest);
    const std::size_t written = files(".csv").size();
    ASSERT_TRUE(open_with(bodies).ok());
    EXPECT_EQ(last_box(), "The nest to price holds no board.");
    EXPECT_EQ(files(".csv").size(), written);

    qt::give_nest(std::nullopt);
    ASSERT_TRUE(open_with(bodies).ok());
    s = last_box();
    EXPECT_EQ(s.find("on no board"), std::string::npos) << s;
    EXPECT_NE(costing().find("\n\"Priced on\",\"" + std::string(qt::OWN_PACK) + "\"\n"), std::string::npos);
}

// Two cabinets' parts of one name are two parts: the part on no board of
// the nest is the one named, by its cabinet and its own size, and its
// namesake of the other cabinet, on a board, is priced.
TEST_F(PricingCommand, APartOnNoBoardIsNamedByItsCabinetNotTakenForItsNamesake) {
    auto bodies = QuoteKitchen::of(k.base_a);
    const auto wall = QuoteKitchen::of(k.wall);
    bodies.insert(bodies.end(), wall.begin(), wall.end());
    qt::GivenNest nest{"the test's nest", {}, {}};
    for (int i = 0; i < 3; ++i) nest.boards.push_back({"Plywood", 1.8, "", 244, 122, 5000, 2});
    for (const auto& b : QuoteKitchen::of(k.base_a))
        if (b->name() != "Cabinet_Top") nest.parts.push_back({"Base_600", b->name()});
    for (const auto& b : wall) nest.parts.push_back({"Wall_600", b->name()});
    qt::give_nest(nest);
    ASSERT_TRUE(open_with(bodies).ok());
    EXPECT_NE(last_box().find("\n1 part(s) on no board of the nest are not in the material cost"), std::string::npos)
        << last_box();
    const auto pdfs = files(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string text = util::replace(pdf_text(pdfs[0]), "\n", " ");
    // The base's top is 564 x 560 mm, the wall unit's 564 x 350.
    EXPECT_NE(text.find("Base_600 / Top 564 x 560 mm"), std::string::npos) << text;
    EXPECT_EQ(text.find("Wall_600 / Top"), std::string::npos) << text;
    EXPECT_EQ(text.find("564 x 350"), std::string::npos) << text;
}
