// CTest label: assembly_order
// CTest label: pricing
// The price book kept in the settings folder, the quote arithmetic of both
// models and the two documents, read back by qpdf, pdftotext and Python.
#include "morvel/pure/price_book/pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <stdexcept>

#include <stdlib.h>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace pr = morvel::pricing;
namespace fs = std::filesystem;
using morvel::test::run_program;

namespace {

const double INF = std::numeric_limits<double>::infinity();

pr::Book stored_file(const fs::path& p) { return util::read_json_file(p); }

// A dialog's book: every rate given.
pr::Book dialog_book() {
    pr::Book b = pr::DEFAULT_PRICING();
    b["sheet_costs"] = {{"Plywood 18mm White", 62.5}};
    return b;
}

}  // namespace

TEST(PricingComboLabel, SameKeyWhateverTheUnit) {
    for (const auto& [t, unit] : {std::pair{1.8, units::Unit::Cm}, std::pair{18.0, units::Unit::Mm}, std::pair{0.71, units::Unit::In},
                                 std::pair{17.8, units::Unit::Mm}})
        EXPECT_EQ(pr::combo_label("Plywood", t, "White", unit), "Plywood 18mm White") << t << units::code(unit);
    EXPECT_EQ(pr::combo_label("MDF", 0.47, "", units::Unit::In), "MDF 12mm");  // 11.938 mm, no colour
    EXPECT_EQ(pr::combo_label("", 1.55, "Oak", units::Unit::Cm), "? 15.5mm Oak");
    EXPECT_EQ(pr::combo_label("MDF", 18.25, "", units::Unit::Mm), "MDF 18mm");    // the tie goes to even
    EXPECT_EQ(pr::combo_label("MDF", 18.75, "", units::Unit::Mm), "MDF 19mm");
    EXPECT_THROW(pr::combo_label("MDF", std::nan(""), "", units::Unit::Mm), std::invalid_argument);
}

TEST(PricingSettingsDir, SharedRuleWithoutCreating) {
    morvel::testing::SettingsDir settings;
    std::filesystem::remove_all(settings.path());
    EXPECT_EQ(pr::settings_dir(), settings.path());
    EXPECT_FALSE(std::filesystem::exists(settings.path()));
}

// A save merges: the costs of materials outside this selection and keys the
// module does not know stay; a number that is not finite is never written.
TEST(PricingBook, SaveMergesIntoTheStoredBookAndLoadOverlaysTheDefaults) {
    morvel::testing::SettingsDir settings;
    util::Report r;
    auto& w = r.lines;
    EXPECT_EQ(pr::load_pricing(&r), pr::DEFAULT_PRICING());  // nothing stored yet
    EXPECT_TRUE(w.empty());

    pr::Book first = dialog_book();
    first["sheet_costs"] = {{"Oak 19mm", 120.0}, {"MDF 16mm", 30.0}};
    first["shop_note"] = "keep me";
    ASSERT_TRUE(pr::save_pricing(first, &r));
    pr::Book second = dialog_book();
    second["sheet_costs"] = {{"MDF 16mm", 33.0}, {"Plywood 18mm White", 62.5}};
    second["markup_pct"] = INF;
    second["hardware"]["hinge"] = std::nan("");
    ASSERT_TRUE(pr::save_pricing(second, &r));
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], "Price book: hardware.hinge is not a finite number and was not saved");
    EXPECT_EQ(w[1], "Price book: markup_pct is not a finite number and was not saved");

    const pr::Book file = stored_file(pr::pricing_path());
    EXPECT_EQ(file["sheet_costs"], (pr::Book{{"MDF 16mm", 33.0}, {"Oak 19mm", 120.0}, {"Plywood 18mm White", 62.5}}));
    EXPECT_EQ(file["shop_note"], "keep me");
    EXPECT_EQ(file["markup_pct"], 35.0);    // the last finite value stays
    EXPECT_EQ(file["hardware"]["hinge"], 2.5);
    // Python's own reader takes the file.
    EXPECT_EQ(morvel::testing::python_run("import json,sys\nb=json.load(open(sys.argv[1]))\n"
                                          "print(sorted(b['sheet_costs']), b['shop_note'])\n",
                                          {pr::pricing_path().string()}),
              "['MDF 16mm', 'Oak 19mm', 'Plywood 18mm White'] keep me\n");
    const pr::Book loaded = pr::load_pricing();
    EXPECT_EQ(loaded["sheet_costs"]["Oak 19mm"], 120.0);
    EXPECT_EQ(loaded["labor"]["mode"], "per_cabinet");  // defaults fill what was never stored

    // Shop standard sections hand an empty cost map: nothing is erased.
    ASSERT_TRUE(pr::save_pricing(pr::DEFAULT_PRICING()));
    EXPECT_EQ(stored_file(pr::pricing_path())["sheet_costs"].size(), 3u);
    EXPECT_FALSE(pr::save_pricing(nullptr, &r));
}

// The saved book stays within a few times what was read, whatever a shop
// keeps under keys of its own (lists 30 deep grew 33 times indented), and
// reads back as it was; the book's own keys are written one a line.
TEST(PricingBook, TheSavedBookStaysNearTheSizeOfWhatWasRead) {
    morvel::testing::SettingsDir settings;
    const std::string lists = std::string(30, '[') + std::string(30, ']');
    std::string deep_lists = "[", deep_records, wide = "{";
    for (int i = 0; i < 2000; ++i) deep_lists += (i ? "," : "") + lists;
    deep_lists += "]";
    for (int i = 0; i < 30; ++i) deep_records += "{\"a\":";
    deep_records += "0" + std::string(30, '}');
    for (int i = 0; i < 20000; ++i) wide += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    wide += "}";
    const struct {
        const char* name;
        std::string book;
    } cases[] = {
        {"lists 30 deep under a key of its own", R"({"model": "detailed", "x": )" + deep_lists + "}"},
        {"records 30 deep", R"({"model": "detailed", "x": )" + deep_records + "}"},
        {"lists under a section", R"({"labor": {"notes": )" + deep_lists + "}}"},
        {"a record of many short keys", R"({"sheet_costs": )" + wide + "}"},
        {"a section of many short keys", R"({"x": )" + wide + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pr::Book read = util::parse_json(c.book);
        ASSERT_TRUE(pr::save_pricing(read));
        const std::string saved = util::read_file(pr::pricing_path());
        // The defaults the save fills in are a few hundred bytes.
        EXPECT_LE(saved.size(), 3 * c.book.size() + 4096) << saved.substr(0, 200);
        pr::Book again = util::parse_json(saved);
        for (const auto& [key, value] : read.items()) {
            if (value.is_object())
                for (const auto& [k, v] : value.items()) EXPECT_EQ(again[key][k], v) << key << "." << k;
            else
                EXPECT_EQ(again[key], value) << key;
        }
        std::filesystem::remove(pr::pricing_path());
    }
    // The built-in book is written as the canonical writer writes it.
    ASSERT_TRUE(pr::save_pricing(pr::DEFAULT_PRICING()));
    EXPECT_EQ(util::read_file(pr::pricing_path()), util::canonical_json(stored_file(pr::pricing_path())));
}

TEST(PricingBook, AnUnreadableBookIsKeptAsideAndNeverLost) {
    morvel::testing::SettingsDir settings;
    fs::create_directories(settings.path());
    const fs::path file = pr::pricing_path();
    for (const std::string& text : {std::string("\xEF\xBB\xBF{\"markup_pct\": 10}"), std::string("{ not json"),
                                    std::string("[1, 2]"), std::string(100, '[') + std::string(100, ']')}) {
        SCOPED_TRACE(text.substr(0, 12));
        fs::remove(fs::path(file.string() + ".unreadable"));
        ASSERT_TRUE(util::atomic_write(file, text));
        util::Report r;
        auto& w = r.lines;
        EXPECT_EQ(pr::load_pricing(&r), pr::DEFAULT_PRICING());
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NE(w[0].find("Price book not read, the built-in rates are used"), std::string::npos);
        w.clear();
        ASSERT_TRUE(pr::save_pricing(dialog_book(), &r));
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NE(w[0].find("kept as " + file.string() + ".unreadable"), std::string::npos) << w[0];
        EXPECT_EQ(util::read_file(file.string() + ".unreadable"), text);
        EXPECT_EQ(stored_file(file)["sheet_costs"]["Plywood 18mm White"], 62.5);
    }
}

// No settings folder can be made (a file stands where it would go): nothing
// is written and the caller is told why.
TEST(PricingBook, ABookThatCannotBeWrittenSaysWhy) {
    morvel::test::TempDir dir("no_settings");
    ASSERT_TRUE(util::atomic_write(dir / "file", "x"));
    morvel::testing::SettingsDir settings;
    ::setenv("MORVEL_SETTINGS_DIR", (dir / "file" / "settings").c_str(), 1);
    util::Report r;
    auto& w = r.lines;
    EXPECT_FALSE(pr::save_pricing(dialog_book(), &r));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("Price book not saved: cannot create ", 0), 0u) << w[0];
    EXPECT_EQ(pr::load_pricing(), pr::DEFAULT_PRICING());
}

TEST(PricingParts, CabinetLinesAndBilledRuns) {
    const auto lines = pr::cabinet_lines({{"Base_600", 5, "Base_600:1"},
                                          {"Wall_800", 2, "Wall_800:1"},
                                          {"Base_600", 3, "Base_600:1"},
                                          {"Base_600", 4, "Base_600:2"},  // a second copy is a second cabinet
                                          {"", 1, ""}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].cabinet, "Base_600");
    EXPECT_EQ(lines[0].parts, 8);
    EXPECT_EQ(lines[1].parts, 2);
    EXPECT_EQ(lines[2].cabinet, "Base_600");
    EXPECT_EQ(lines[2].parts, 4);
    EXPECT_EQ(lines[3].cabinet, "");
    EXPECT_TRUE(pr::cabinet_lines({}).empty());

    struct Case {
        const char* name;
        double w, h;
        bool floor;
        double want;
    } cases[] = {
        {"Tower", 60, 200, true, 200},       // floor-standing and taller than 775 mm: its height
        {"Tower", 60, 200, false, 60},       // hung: always its width
        {"Base", 60, 77.5, true, 60},        // at the threshold, not above it
        {"Base", 60, 77.50001, true, 77.50001},
        {"Fridge_Surround", 70, 220, true, 150},  // the fixed run
        {"MY FRIDGE", 0, 0, false, 150},
        {"Empty", 0, 0, true, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(pr::cabinet_run_cm(c.name, c.w, c.h, c.floor, std::nullopt), c.want) << c.name;
    pr::LinearRates r;
    r.tall_threshold_mm = 2100;
    r.fridge_run_m = 0.9;
    EXPECT_DOUBLE_EQ(pr::cabinet_run_cm("Tower", 60, 200, true, r), 60);
    EXPECT_DOUBLE_EQ(pr::cabinet_run_cm("fridge", 60, 200, true, r), 90);
    EXPECT_DOUBLE_EQ(pr::cabinet_run_cm("Cabinet 8", 70, 220, true, r, /*fridge=*/true), 90);

    util::Report report;
    const auto& w = report.lines;
    const auto rates = pr::linear_rates({{"cabinet_per_m", INF}, {"tall_threshold_mm", -INF}, {"include_glass", false},
                                         {"glass_per_m", nullptr}},
                                        &report);
    EXPECT_EQ(rates.cabinet_per_m, 0.0);
    EXPECT_EQ(rates.tall_threshold_mm, 775.0);
    EXPECT_EQ(rates.glass_per_m, 120.0);
    EXPECT_FALSE(rates.include_glass);
    EXPECT_TRUE(rates.include_alu);
    EXPECT_EQ(w, (std::vector<std::string>{"Price book: linear.cabinet_per_m is not a finite number; counted 0.0",
                                           "Price book: linear.tall_threshold_mm is not a finite number; counted 775.0"}));
}

// Material from the rows at their own or the default cost, hardware, labour
// per cabinet or by the minute, then markup; every amount in cents.
TEST(PricingQuote, DetailedQuoteAddsUpInCents) {
    pr::Book book = dialog_book();
    book["sheet_cost_default"] = 40.0;
    book["markup_pct"] = 35.0;
    const std::vector<pr::MaterialRow> rows = {{"Plywood", 18, "White", 2, 75.0},   // 18 mm: the own cost
                                               {"MDF", 1.6, "", 1, 52.4}};          // cm here: 16 mm, the default
    const pr::Counts counts{.parts = 24, .holes = 40, .cabinets = 2};
    const pr::HardwareCounts hw{.hinge = 4, .drawer_slide = 2, .handle = 3, .shelf_pin = 16};
    auto q = pr::compute_quote_detailed(rows, counts, hw, book, units::Unit::Mm);
    EXPECT_EQ(q.model, "detailed");
    EXPECT_EQ(q.currency, "$");
    ASSERT_EQ(q.material.rows.size(), 2u);
    EXPECT_TRUE(q.material.rows[0].own_cost);
    EXPECT_EQ(q.material.rows[0].key, "Plywood 18mm White");
    EXPECT_DOUBLE_EQ(q.material.rows[0].cost, 125.0);
    EXPECT_DOUBLE_EQ(q.material.rows[0].waste_cost, 31.25);
    EXPECT_FALSE(q.material.rows[1].own_cost);
    EXPECT_EQ(q.material.rows[1].key, "MDF 1.5mm");  // the unit of the run is mm
    EXPECT_DOUBLE_EQ(q.material.cost, 165.0);
    EXPECT_EQ(q.material.sheets, 3);
    EXPECT_DOUBLE_EQ(q.material.waste_cost, 31.25 + 19.04);
    EXPECT_DOUBLE_EQ(q.hardware.cost, 4 * 2.5 + 2 * 12.0 + 3 * 4.0 + 16 * 0.1);  // 47.6
    EXPECT_EQ(q.labor.mode, "per_cabinet");
    EXPECT_DOUBLE_EQ(q.labor.cost, 240.0);
    EXPECT_FALSE(q.labor.minutes);
    EXPECT_DOUBLE_EQ(q.subtotal, 452.6);
    EXPECT_DOUBLE_EQ(q.markup_amt, 158.41);
    EXPECT_DOUBLE_EQ(q.total, 611.01);
    EXPECT_DOUBLE_EQ(q.margin, 158.41);
    EXPECT_NEAR(q.margin_pct, 158.41 / 611.01 * 100, 1e-12);
    EXPECT_TRUE(q.report.lines.empty());

    // By the minute: 30 + 24 x 2 + 40 x 0.25 = 88 minutes at 45 / hour.
    book["labor"]["mode"] = "time";
    q = pr::compute_quote_detailed(rows, counts, hw, book, units::Unit::Mm);
    ASSERT_TRUE(q.labor.minutes);
    EXPECT_DOUBLE_EQ(*q.labor.minutes, 88.0);
    EXPECT_DOUBLE_EQ(q.labor.cost, 66.0);

    // A rate that is not a finite number counts 0 and says so; a zero total
    // has no margin in percent.
    book["hardware"]["hinge"] = INF;
    book["labor"]["rate_per_hour"] = std::nan("");
    q = pr::compute_quote_detailed({}, {}, hw, book, units::Unit::Mm);
    EXPECT_DOUBLE_EQ(q.hardware.cost, 2 * 12.0 + 3 * 4.0 + 16 * 0.1);
    EXPECT_EQ(q.report.lines, (std::vector<std::string>{"Price book: hardware.hinge is not a finite number; counted 0.0",
                                                        "Price book: labor.rate_per_hour is not a finite number; counted 0.0"}));
    book["hardware"] = pr::Book::object();
    book["labor"] = {{"mode", "per_cabinet"}};
    q = pr::compute_quote_detailed({}, {}, {}, book, units::Unit::Mm);
    EXPECT_EQ(q.total, 0.0);
    EXPECT_EQ(q.margin_pct, 0.0);
}

TEST(PricingQuote, PerMetreLinesFollowTheirIncludeFlags) {
    pr::Book book = dialog_book();
    book["markup_pct"] = 10.0;
    const pr::Measures m{.cabinet_m = 4.2, .alu_drawers = 3, .glass_m = 0.0, .counter_m2 = 1.86};
    auto q = pr::compute_quote_linear({.cabinets = 5}, book, m);
    EXPECT_EQ(q.model, "linear");
    ASSERT_EQ(q.lines.size(), 3u);  // no glass measured: no glass line
    EXPECT_EQ(q.lines[0].label, "Cabinet run");
    EXPECT_DOUBLE_EQ(q.lines[0].cost, 1470.0);
    EXPECT_EQ(q.lines[1].unit, "pc(s)");
    EXPECT_DOUBLE_EQ(q.lines[1].cost, 135.0);
    EXPECT_EQ(q.lines[2].label, "Countertop");
    EXPECT_DOUBLE_EQ(q.lines[2].cost, 372.0);
    EXPECT_DOUBLE_EQ(q.subtotal, 1977.0);
    EXPECT_DOUBLE_EQ(q.total, 2174.7);
    book["linear"]["include_alu"] = false;
    book["linear"]["include_counter"] = false;
    q = pr::compute_quote_linear({}, book, m);
    ASSERT_EQ(q.lines.size(), 1u);
    q = pr::compute_quote_linear({}, book, {.counter_m2 = 2.0});
    EXPECT_TRUE(q.lines.empty());
    EXPECT_EQ(pr::money("$", -12), "$-12.00");
    EXPECT_EQ(pr::money("\xE2\x82\xAC", 1234.5), "\xE2\x82\xAC" "1,234.50");
}

// The customer's quote: a PDF that qpdf passes and whose text holds the job,
// the customer, every cabinet and the total with its currency, across pages.
TEST(PricingDocuments, QuotePdfReadsBackWithEveryCabinetAndTheTotal) {
    morvel::test::TempDir dir("quote_pdf");
    pr::Book book = dialog_book();
    book["currency"] = "\xE2\x82\xAC";
    book["markup_pct"] = 10.0;
    const pr::Measures m{.cabinet_m = 4.2};
    const auto q = pr::compute_quote_linear({.cabinets = 60}, book, m);
    std::vector<pr::CabinetLine> cabs;
    for (int i = 0; i < 60; ++i) cabs.push_back({"Cab_" + std::to_string(i + 1), 0, 0.07});
    const std::string job = "Smith (Kitchen) \\ \xE2\x82\xAC";
    const fs::path path = dir / "q.pdf";
    ASSERT_TRUE(util::atomic_write(path, pr::build_quote_pdf(q, cabs, job, "Mrs (A) Smith", "2025-01-01")));
    EXPECT_EQ(run_program({"qpdf", "--check", path.string()}).status, 0);
    const auto text = run_program({"pdftotext", path.string(), "-"}, false);
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("Project: " + job), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Customer: Mrs (A) Smith"), std::string::npos);
    for (int i = 1; i <= 60; ++i)
        EXPECT_TRUE(std::regex_search(text.output, std::regex("Cab_" + std::to_string(i) + "(?![0-9])"))) << i;
    EXPECT_NE(text.output.find("\xE2\x82\xAC" "1,617.00"), std::string::npos);  // 1,470 + 10 % markup
    EXPECT_NE(text.output.find("Per-metre quote (continued)"), std::string::npos);
    EXPECT_NE(text.output.find("Cabinet run"), std::string::npos);
}

// The face frames' sticks are material of a detailed quote, at the book's
// lumber rate or, in an older book without one, the built-in rate; the
// quote lists the priced parts of no cabinet under the cabinets, and its
// title says which quote it is.
TEST(PricingDocuments, LumberIsPricedAndCoverPartsAreListed) {
    morvel::test::TempDir dir("quote_lumber");
    const pr::LumberUse lumber{8, "19.05 \xC3\x97 38.1 mm"};
    pr::Book book = dialog_book();
    book.erase(std::string(pr::LUMBER_RATE_KEY));
    auto q = pr::compute_quote_detailed({{"Laminated MDF", 18, "", 4, 80}}, {.parts = 10, .cabinets = 1}, {}, book,
                                        units::Unit::Mm, lumber);
    const double builtin = pr::DEFAULT_PRICING()[std::string(pr::LUMBER_RATE_KEY)].get<double>();
    EXPECT_GT(builtin, 0.0);
    EXPECT_EQ(q.material.lumber.sticks, 8);
    EXPECT_DOUBLE_EQ(q.material.lumber.cost, 8 * builtin);
    EXPECT_DOUBLE_EQ(q.material.cost, 4 * 45.0 + 8 * builtin);
    book[std::string(pr::LUMBER_RATE_KEY)] = 20.0;
    q = pr::compute_quote_detailed({{"Laminated MDF", 18, "", 4, 80}}, {.parts = 10, .cabinets = 1}, {}, book, units::Unit::Mm,
                                   lumber);
    EXPECT_DOUBLE_EQ(q.material.cost, 180.0 + 160.0);
    const std::string csv = pr::build_costing_csv(q, "Job", units::Unit::Mm);
    EXPECT_NE(csv.find("\"Face-frame lumber 19.05 \xC3\x97 38.1 mm\",,,\"8 stick(s)\",,,20.00,\"per stick\",160.00"),
              std::string::npos)
        << csv;
    EXPECT_EQ(pr::compute_quote_detailed({}, {}, {}, book, units::Unit::Mm).material.lumber.sticks, 0);

    q.loose_parts = {{std::string(pr::COVER_PARTS_LABEL), 3}};
    const fs::path path = dir / "q.pdf";
    ASSERT_TRUE(util::atomic_write(path, pr::build_quote_pdf(q, {{"Cabinet 1", 7}}, "Job", "Customer", "2025-01-01")));
    const auto text = run_program({"pdftotext", path.string(), "-"}, false).output;
    EXPECT_NE(text.find("Detailed quote"), std::string::npos) << text;
    EXPECT_NE(text.find("Cover panels and skins: 3 parts"), std::string::npos) << text;
}

// What the price leaves out is said on the quote itself, under the total.
TEST(PricingDocuments, QuotePdfSaysWhatItLeftOut) {
    morvel::test::TempDir dir("quote_left_out");
    auto q = pr::compute_quote_detailed({{"Laminated MDF", 18, "", 4, 80}}, {.parts = 7, .cabinets = 1}, {},
                                        dialog_book(), units::Unit::Mm);
    const fs::path plain = dir / "plain.pdf", told = dir / "told.pdf";
    ASSERT_TRUE(util::atomic_write(plain, pr::build_quote_pdf(q, {{"Cabinet 1", 7}}, "Job", "Customer", "2025-01-01")));
    q.left_out = {"Cabinet_MDF_Cover_Bottom 2782 x 350 mm, Laminated MDF 18mm: too big for its sheet, material not priced"};
    ASSERT_TRUE(util::atomic_write(told, pr::build_quote_pdf(q, {{"Cabinet 1", 7}}, "Job", "Customer", "2025-01-01")));
    const auto text = [](const fs::path& p) { return run_program({"pdftotext", p.string(), "-"}, false).output; };
    EXPECT_EQ(text(plain).find("Not in this price"), std::string::npos);
    const std::string t = text(told);
    EXPECT_NE(t.find("Not in this price:"), std::string::npos) << t;
    EXPECT_NE(t.find(q.left_out[0]), std::string::npos) << t;
    EXPECT_LT(t.find("TOTAL"), t.find("Not in this price:"));
}

// The shop's costing sheet: Python's csv module reads it, the totals add up
// to the cent, and a typed formula stays text.
TEST(PricingDocuments, CostingCsvReadsBackAndAddsUp) {
    morvel::test::TempDir dir("costing_csv");
    pr::Book book = dialog_book();
    book["markup_pct"] = 33.3;
    const std::vector<pr::MaterialRow> rows = {{"Plywood", 18, "White", 3, 61.7}, {"=1+1", 19, "Oak, \"natural\"", 1, 20}};
    const auto q = pr::compute_quote_detailed(rows, {.parts = 7, .holes = 3, .cabinets = 1},
                                              {.hinge = 3, .shelf_pin = 7}, book, units::Unit::Mm);
    const fs::path path = dir / "c.csv";
    ASSERT_TRUE(util::atomic_write(path, pr::build_costing_csv(q, "=1+1", units::Unit::Mm)));
    const std::string out = morvel::testing::python_run(R"(import csv, sys
from decimal import Decimal
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
val = {r[0]: r[1] for r in rows if len(r) >= 2}
print(val['Job'], val['Model'], val['Unit'], val['Currency'])
print(Decimal(val['Subtotal']) + Decimal(val['Markup']) == Decimal(val['Total']))
mat = [r for r in rows if r and r[0] in ('Plywood', "'=1+1")]
print(len(mat), mat[1][0], mat[1][2], mat[0][3], mat[0][8])
tot = Decimal(0)
for r in rows:
    if r and r[0] == 'Material total': tot += Decimal(r[8])
    if r and r[0] == 'Hardware total': tot += Decimal(r[-1])
    if r and r[0] == 'Labor' and r[1] != 'Mode': tot += Decimal(r[-1])
print(tot == Decimal(val['Subtotal']))
)",
                                                        {path.string()});
    EXPECT_EQ(out, "'=1+1 detailed mm $\nTrue\n2 '=1+1 Oak, \"natural\" 3 187.50\nTrue\n");
}

// Control characters of a typed currency, job or material name are written
// as visible escapes: a NUL or a line break cannot end or split a row.
TEST(PricingDocuments, CostingCsvEscapesControlCharacters) {
    morvel::test::TempDir dir("costing_csv_controls");
    pr::Book book = dialog_book();
    book["currency"] = std::string("US$\0", 4);
    const std::vector<pr::MaterialRow> rows = {{"Ply\nwood", 18, "White\x1b[31m", 1, 50}};
    const auto q = pr::compute_quote_detailed(rows, {.parts = 1, .holes = 0, .cabinets = 1}, {}, book, units::Unit::Mm);
    const std::string text = pr::build_costing_csv(q, "Job\tA", units::Unit::Mm);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    const fs::path path = dir / "c.csv";
    ASSERT_TRUE(util::atomic_write(path, text));
    const std::string out = morvel::testing::python_run(R"(import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
val = {r[0]: r[1] for r in rows if len(r) >= 2}
print(val['Job'], val['Currency'])
print([r[:3] for r in rows if r and r[0].startswith('Ply')])
)",
                                                        {path.string()});
    EXPECT_EQ(out, "Job\\tA US$\\x00\n[['Ply\\\\nwood', '18', 'White\\\\x1b[31m']]\n");
}

// A nest priced as it stands: a row per material and board size, each board
// once, its yield from the parts on it; a board of another size than the
// book's costs its share by area, and taking a board off takes its cost off.
TEST(PricingNest, BoardsArePricedEachAtItsOwnSize) {
    const pr::NestBoard full{"Plywood", 1.8, "White", 244, 122, 244 * 122 * 0.5, 6};
    pr::NestBoard big = full;  // 280 x 207 cm, turned: its longer side first
    big.width_cm = 207, big.height_cm = 280, big.used_cm2 = 0, big.parts = 0;
    pr::NestBoard mdf{"MDF", 1.8, "", 244, 122, 244 * 122, 9};
    const pr::SheetSize book_sheet{2440, 1220};
    struct Case {
        const char* what;
        std::vector<pr::NestBoard> boards;
        double material;
    };
    const double ply = 62.5, dflt = pr::DEFAULT_PRICING()["sheet_cost_default"].get<double>();
    const double big_cost = ply * (2800.0 * 2070.0) / (2440.0 * 1220.0);
    const Case cases[] = {
        {"two boards of the book's size", {full, full}, 2 * ply},
        {"one taken off", {full}, ply},
        {"a bigger board beside them", {full, big, full}, std::round((2 * ply + big_cost) * 100) / 100},
        {"another material at the default", {full, mdf}, ply + dflt},
        {"no board", {}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = pr::rows_of_boards(c.boards, units::Unit::Mm);
        const auto q = pr::compute_quote_detailed(rows, {.parts = 1, .cabinets = 1}, {}, dialog_book(), units::Unit::Mm, {},
                                                  book_sheet);
        EXPECT_NEAR(q.material.cost, c.material, 0.005);
        EXPECT_EQ(q.material.sheets, static_cast<int>(c.boards.size()));
    }
    // The mixed nest's rows: the bigger board first, the two of the book's
    // size together at half used; every row's thickness in the unit.
    const auto rows = pr::rows_of_boards({full, mdf, big, full}, units::Unit::Mm);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].material, "MDF");
    EXPECT_DOUBLE_EQ(rows[0].util_pct, 100.0);
    EXPECT_EQ(rows[1].sheets, 1);
    EXPECT_EQ(*rows[1].sheet_w, 2800);
    EXPECT_EQ(*rows[1].sheet_h, 2070);
    EXPECT_DOUBLE_EQ(rows[1].util_pct, 0.0);
    EXPECT_EQ(rows[2].sheets, 2);
    EXPECT_EQ(*rows[2].parts, 12);
    EXPECT_DOUBLE_EQ(rows[2].thickness, 18);
    EXPECT_NEAR(rows[2].util_pct, 50.0, 1e-9);
    const auto q = pr::compute_quote_detailed(rows, {}, {}, dialog_book(), units::Unit::Mm, {}, book_sheet);
    EXPECT_NEAR(q.material.rows[1].cost_per_sheet, big_cost, 1e-9);
    EXPECT_NEAR(q.material.rows[2].waste_cost, ply, 0.005);
    // The costing sheet says which boards each row is.
    const std::string csv = pr::build_costing_csv(q, "Job", units::Unit::Mm);
    EXPECT_TRUE(csv.find(",\"2800 x 2070\"\n") != std::string::npos) << csv;
    EXPECT_TRUE(csv.find(",\"2440 x 1220\"\n") != std::string::npos) << csv;
}

// The sample book of docs/pricing.md is the built-in book, key for key and
// value for value (its one sheet cost an example of a key the price table
// names), so a shop that copies it starts from what the program prices by.
TEST(PricingBook, TheDocumentedSampleIsTheBuiltInBook) {
    const std::string doc = util::read_file(util::addin_root() / "docs" / "pricing.md");
    const auto at = doc.find("## A complete pricing.json");
    ASSERT_NE(at, std::string::npos);
    const auto open = doc.find("```json\n", at), close = doc.find("\n```", open + 8);
    ASSERT_NE(close, std::string::npos);
    pr::Book sample = pr::Book::parse(doc.substr(open + 8, close - open - 8));
    ASSERT_TRUE(sample["sheet_costs"].is_object());
    for (const auto& [key, cost] : sample["sheet_costs"].items()) {
        EXPECT_EQ(key, pr::combo_label("Laminated Plywood", 1.6, "Morvel Light Gray", units::Unit::Cm));
        EXPECT_TRUE(cost.is_number());
    }
    sample["sheet_costs"] = pr::Book::object();
    EXPECT_EQ(sample.dump(1), pr::DEFAULT_PRICING().dump(1));
}
