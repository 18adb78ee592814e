// CTest label: pricing
// CTest label: bad_inputs
// `morvel-host price` on a price book it cannot price on: refused in one
// line, exit 1, before the design is built, the book left as it was and no
// quote written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "morvel/pure/price_book/pricing.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"

namespace fs = std::filesystem;

// Runs the built morvel-host as a program of its own once per stored book, so that the exit
// status, the error stream and the files left behind are checked as a caller of the command would
// find them.
TEST(PriceDriver, ABookItCannotPriceOnIsRefusedAloud) {
    morvel::testing::SettingsDir settings;
    fs::create_directories(settings.path());
    const fs::path book = settings.path() / "pricing.json";
    const std::pair<std::string, std::string> cases[] = {
        {R"({"sheet_cost_default": -45})", ": sheet_cost_default is negative (-45.0); allowed: a number from 0 to 1000000\n"},
        {R"({"hardware": [1, 2]})", ": hardware is a list ([1, 2]); allowed: a record of numbers from 0 to 1000000\n"},
        {R"({"markup_pct": -200})", ": markup_pct is below -100 (-200.0); allowed: a number from -100 to 1000 (percent)\n"},
        {R"({"sheet_cost_default": 99, "note": )" + std::string(40, '[') + std::string(40, ']') + "}",
         " cannot be read: not JSON: nesting deeper than 32 levels"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        // A fresh output folder for each case: a file left by one case would otherwise fail the
        // absence checks of the next.
        morvel::test::TempDir out("price_driver");
        ASSERT_TRUE(util::atomic_write(book, text));
        const auto r = morvel::test::run_program({morvel::test::build_program("morvel-host").string(), "price",
                                                  morvel::test::source_path("examples/kitchen.morvel.json").string(),
                                                  out.path().string()},
                                                 false);
        EXPECT_EQ(r.status, 1) << r.output;
        // A prefix test: rfind from position 0 gives 0 only when the text starts there. The
        // nesting case needs it, because its expected text stops at "32 levels" and leaves the
        // rest of the line open.
        EXPECT_EQ(r.errors.rfind("morvel-host price: Price book " + book.string() + why, 0), 0u) << r.errors;
        // Together with the prefix above this holds the refusal to one line, the nested text
        // included.
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_EQ(util::read_file(book), text);
        EXPECT_FALSE(fs::exists(book.string() + ".unreadable"));
        EXPECT_FALSE(fs::exists(out.path() / "home" / "Documents" / "Morvel_Takeoffs"));
        EXPECT_FALSE(fs::exists(out.path() / "cutlist"));
    }
}

TEST(PriceDriver, ABookThatIsNoRegularFileIsRefusedNotTakenForNone) {
    morvel::testing::SettingsDir settings;
    fs::create_directories(settings.path());
    const fs::path book = settings.path() / "pricing.json";
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here. The
    // program has to look at the file type before it opens the book, or this test would hang.
    ASSERT_EQ(::mkfifo(book.c_str(), 0600), 0);
    morvel::test::TempDir out("price_driver_fifo");
    const auto r = morvel::test::run_program({morvel::test::build_program("morvel-host").string(), "price",
                                              morvel::test::source_path("examples/kitchen.morvel.json").string(),
                                              out.path().string()},
                                             false);
    EXPECT_EQ(r.status, 1) << r.output;
    // The whole text is compared, not a prefix, so nothing else may stand on the error stream.
    EXPECT_EQ(r.errors, "morvel-host price: Price book " + book.string() + " is a FIFO, not a regular file\n");
    // The type is read from the file's status, which does not open the FIFO and so cannot block.
    EXPECT_EQ(fs::status(book).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(out.path() / "home" / "Documents" / "Morvel_Takeoffs"));
}
