// CTest label: pricing
// CTest label: bad_inputs
// The price book a run prices on without a dialog: every number that prices
// is checked, and a book that cannot be read is refused, never replaced.
#include "morvel/pure/price_book/pricing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "util/files.h"
#include "util/text.h"

namespace pr = morvel::pricing;
namespace fs = std::filesystem;

// Drives read_checked_pricing through the real file at pricing_path in three phases: a table of
// stored texts, then things at that path which are not regular files, then a link to a good book
// and no file at all. The phases share the one path, so each must clear it before the next puts
// something else there.
TEST(PricingCheckedBook, EveryPricingNumberIsCheckedAndTheKeyNamed) {
    morvel::testing::SettingsDir settings;
    // settings_dir does not create the folder, and the writes below need it. A folder that already
    // exists is no error here.
    fs::create_directories(settings.path());
    // Serves both as the place to write and as text inside the expected refusals, so it has to be
    // spelled exactly as pricing_path gives it.
    const std::string file = pr::pricing_path().string();
    // The stored text, and the refusal after "Price book FILE" ("" = taken).
    const std::string money = "; allowed: a number from 0 to 1000000";
    // The one range here that reaches below zero, which changes the wording: a sheet cost of -45
    // "is negative", while a markup of -200 "is below -100" and -10 is accepted.
    const std::string markup = "; allowed: a number from -100 to 1000 (percent)";
    // The limit counts characters, not bytes: the sixteen euro signs of the accepted row take 48
    // bytes in UTF-8 and still pass.
    const std::string currency = "; allowed: a text of at most 16 printable characters";
    // Each pair is the file's text and the start of the refusal that follows the path. Numbers are
    // expected as JSON prints a double, so a stored -45 reads -45.0 and 18446744073709551615 reads
    // 1.8446744073709552e+19. 1e999 overflows a double and already fails in the parser, hence "not
    // JSON" and no named key. The forty nested lists go past MAX_JSON_DEPTH (32). A line break
    // inside a key is shown as a space, which keeps the refusal on one line.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"sheet_cost_default": -45})", ": sheet_cost_default is negative (-45.0)" + money},
        {R"({"sheet_costs": {"Plywood 18mm White": 62.5, "MDF 18mm": -0.01}})",
         ": sheet_costs.MDF 18mm is negative (-0.01)" + money},
        {R"({"hardware": {"hinge": 3.5, "drawer_slide": -2}})", ": hardware.drawer_slide is negative (-2.0)" + money},
        {R"({"hardware": {"hinge": 1e999}})", " cannot be read: not JSON"},
        {R"({"labor": {"mode": "time", "rate_per_hour": -1e300}})", ": labor.rate_per_hour is negative (-1e+300)" + money},
        {R"({"labor": {"per_hole_min": "a lot"}})",
         R"(: labor.per_hole_min is a text ("a lot"); allowed: a number of minutes from 0 to 10000)"},
        {R"({"linear": {"fridge_run_m": -1.5}})",
         ": linear.fridge_run_m is negative (-1.5); allowed: a number of metres from 0 to 100"},
        {R"({"markup_pct": " nan"})", R"(: markup_pct is a text (" nan"))" + markup},
        {"{\"sheet_costs\": {\"a\\nb\": -1}}", ": sheet_costs.a b is negative (-1.0)" + money},
        {"{ not json", " cannot be read: not JSON"},
        {R"({"note": )" + std::string(40, '[') + std::string(40, ']') + "}", " cannot be read: not JSON: nesting deeper"},
        // A section or a value of the wrong type, which would price as 0.
        {R"({"hardware": [1, 2]})", ": hardware is a list ([1, 2]); allowed: a record of numbers from 0 to 1000000"},
        {R"({"labor": "free"})", R"(: labor is a text ("free"); allowed: a record)"},
        {R"({"sheet_cost_default": null})", ": sheet_cost_default is null" + money},
        {R"({"sheet_cost_default": true})", ": sheet_cost_default is a boolean (true)" + money},
        {R"({"labor": {"per_cabinet": "120"}})", R"(: labor.per_cabinet is a text ("120"))" + money},
        {R"({"hardware": {"hinge": null}})", ": hardware.hinge is null" + money},
        {R"({"sheet_costs": {"MDF 18mm": [62]}})", ": sheet_costs.MDF 18mm is a list ([62])" + money},
        {R"({"lumber_per_stick": {}})", ": lumber_per_stick is a record ({})" + money},
        {R"({"linear": {"include_alu": "no"}})", R"(: linear.include_alu is a text ("no"); allowed: true or false)"},
        {R"({"currency": 36})", ": currency is a number (36)" + currency},
        // The currency's length, in characters: 16 taken (below), 17 refused.
        {R"({"currency": "EEEEEEEEEEEEEEEEE"})", ": currency is a text of 17 characters" + currency},
        {"{\"currency\": \"" + std::string(1 << 20, 'E') + "\"}", ": currency is a text of 1048576 characters" + currency},
        // It stands before every amount on a line of its own: a line break,
        // a control or a turn of the writing direction in it is refused.
        {R"({"currency": "E\nR"})", ": currency holds U+000A, which is not printable" + currency},
        {R"({"currency": "E\u2028R"})", ": currency holds U+2028, which is not printable" + currency},
        {R"({"currency": "\u0085$"})", ": currency holds U+0085, which is not printable" + currency},
        {R"({"currency": "\u001b[31m$"})", ": currency holds U+001B, which is not printable" + currency},
        {R"({"currency": "\u202eRUE"})", ": currency holds U+202E, which is not printable" + currency},
        {R"({"model": null})", ": model is null; allowed: a text"},
        {R"({"labor": {"mode": 1}})", ": labor.mode is a number (1); allowed: a text"},
        // The bounds: the last number taken, the next one refused.
        {R"({"markup_pct": -200})", ": markup_pct is below -100 (-200.0)" + markup},
        {R"({"markup_pct": -100.01})", ": markup_pct is below -100 (-100.01)" + markup},
        {R"({"markup_pct": 1e300})", ": markup_pct is above 1000 (1e+300)" + markup},
        {R"({"markup_pct": 1000.001})", ": markup_pct is above 1000 (1000.001)" + markup},
        {R"({"sheet_cost_default": 1e15})", ": sheet_cost_default is above 1000000 (1000000000000000.0)" + money},
        {R"({"hardware": {"hinge": 1000000.01}})", ": hardware.hinge is above 1000000 (1000000.01)" + money},
        {R"({"sheet_cost_default": 18446744073709551615})",
         ": sheet_cost_default is above 1000000 (1.8446744073709552e+19)" + money},
        {R"({"labor": {"per_part_min": 10000.5}})",
         ": labor.per_part_min is above 10000 (10000.5); allowed: a number of minutes from 0 to 10000"},
        {R"({"linear": {"tall_threshold_mm": 1e5}})",
         ": linear.tall_threshold_mm is above 10000 (100000.0); allowed: a number of millimetres from 0 to 10000"},
        // A discount, a zero cost and the bounds themselves all price.
        {R"({"markup_pct": -10, "sheet_cost_default": 0, "labor": {"per_cabinet": 1000000, "per_hole_min": 10000},
             "hardware": {"hinge": 1000000}, "sheet_costs": {"MDF 18mm": 0.01}, "linear": {"fridge_run_m": 100},
             "currency": "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"})",
         ""},
    };
    for (const auto& [text, why] : cases) {
        // Cut to 60 bytes because one row holds a currency of over a million characters, which
        // would flood a failure message.
        SCOPED_TRACE(text.substr(0, 60));
        // Stops the test on a failed write; otherwise the previous row's text would be judged
        // against this row's answer.
        ASSERT_TRUE(util::atomic_write(file, text));
        const auto checked = pr::read_checked_pricing();
        if (why.empty()) {
            ASSERT_TRUE(checked.book) << checked.refusal;
            // These values belong to the single accepted row. A second row with an empty refusal
            // would have to store the same markup, sheet cost and currency length, or get its own
            // checks.
            EXPECT_EQ((*checked.book)["markup_pct"], -10);
            EXPECT_EQ((*checked.book)["sheet_cost_default"], 0);
            EXPECT_EQ(util::utf8_length((*checked.book)["currency"].get<std::string>()), pr::MAX_CURRENCY_CHARS);
            // The accepted row sets only fridge_run_m in its linear section, so a built-in
            // cabinet_per_m shows that sections merge key by key and are not replaced whole.
            EXPECT_EQ((*checked.book)["linear"]["cabinet_per_m"], pr::DEFAULT_PRICING()["linear"]["cabinet_per_m"]);
            continue;
        }
        EXPECT_FALSE(checked.book);
        // rfind with position 0 tests for a prefix, so a row may give just the beginning of a
        // message, as the nesting row does.
        EXPECT_EQ(checked.refusal.rfind("Price book " + file + why, 0), 0u) << checked.refusal;
        EXPECT_EQ(checked.refusal.find('\n'), std::string::npos);
        // Nothing is renamed or written.
        EXPECT_EQ(util::read_file(file), text);
        // save_pricing is what sets an unreadable book aside under this suffix; a checked read
        // must leave no such copy.
        EXPECT_FALSE(fs::exists(file + std::string(pr::UNREADABLE_SUFFIX)));
    }
    // Only a regular file (or a link to one) is a book: a FIFO would hang the
    // read and a device never end it.
    fs::remove(file);
    // The path must be free first, since mkfifo fails on an existing name. Nothing ever writes to
    // this FIFO, so an ordinary blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(pr::read_checked_pricing().refusal, "Price book " + file + " cannot be read: " + file +
                                                      " is a FIFO, not a regular file");
    EXPECT_FALSE(pr::save_pricing(pr::DEFAULT_PRICING()));  // and never replaced
    // Replacing the FIFO through a temporary file and a rename would not block, so the false
    // result alone is not enough: the type shows that it is still there.
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
    fs::remove(file);
    // The "gone" target is never created. A dangling link is refused, unlike an empty path, which
    // gives the defaults at the end of the test.
    const std::pair<fs::path, std::string> links[] = {{"/dev/zero", "is a character device"},
                                                      {settings.path() / "gone", "is a symbolic link to nothing"},
                                                      {settings.path(), "is a folder"}};
    for (const auto& [target, what] : links) {
        fs::create_symlink(target, file);
        // Compared whole: the message names the link's own path, not its target.
        EXPECT_EQ(pr::read_checked_pricing().refusal,
                  "Price book " + file + " cannot be read: " + file + " " + what + ", not a regular file");
        // Removes the link and not what it points to, so the device and the settings folder stay,
        // and the next create_symlink finds the name free.
        fs::remove(file);
    }
    ASSERT_TRUE(util::atomic_write(settings.path() / "real.json", R"({"markup_pct": 12})"));
    fs::create_symlink(settings.path() / "real.json", file);
    const auto linked = pr::read_checked_pricing();
    ASSERT_TRUE(linked.book) << linked.refusal;
    EXPECT_EQ((*linked.book)["markup_pct"], 12);
    // real.json stays in the folder, but under a name that is not read, so the next call finds no
    // price book.
    fs::remove(file);
    const auto none = pr::read_checked_pricing();
    ASSERT_TRUE(none.book) << none.refusal;
    EXPECT_EQ(*none.book, pr::DEFAULT_PRICING());
}
