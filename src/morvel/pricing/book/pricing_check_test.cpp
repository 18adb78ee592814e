// CTest label: pricing
// CTest label: bad_inputs
// The price book a run prices on without a dialog: every number that prices
// is checked, and a book that cannot be read is refused, never replaced.
#include "morvel/pricing/book/pricing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "morvel/standards/store/test_support_settings.h"
#include "util/files.h"

namespace pr = morvel::pricing;
namespace fs = std::filesystem;

TEST(PricingCheckedBook, EveryPricingNumberIsCheckedAndTheKeyNamed) {
    morvel::testing::SettingsDir settings;
    fs::create_directories(settings.path());
    const std::string file = pr::pricing_path().string();
    // The stored text, and the refusal after "Price book FILE" ("" = taken).
    const std::pair<std::string, std::string> cases[] = {
        {R"({"sheet_cost_default": -45})", ": sheet_cost_default is negative (-45.0)"},
        {R"({"sheet_costs": {"Plywood 18mm White": 62.5, "MDF 18mm": -0.01}})", ": sheet_costs.MDF 18mm is negative (-0.01)"},
        {R"({"hardware": {"hinge": 3.5, "drawer_slide": -2}})", ": hardware.drawer_slide is negative (-2.0)"},
        {R"({"hardware": {"hinge": 1e999}})", " cannot be read: not JSON"},
        {R"({"labor": {"mode": "time", "rate_per_hour": -1e300}})", ": labor.rate_per_hour is negative (-1e+300)"},
        {R"({"labor": {"per_hole_min": "a lot"}})", R"(: labor.per_hole_min is not a number ("a lot"))"},
        {R"({"linear": {"fridge_run_m": -1.5}})", ": linear.fridge_run_m is negative (-1.5)"},
        {R"({"markup_pct": " nan"})", ": markup_pct is not a finite number"},
        {"{\"sheet_costs\": {\"a\\nb\": -1}}", ": sheet_costs.a b is negative (-1.0)"},
        {"{ not json", " cannot be read: not JSON"},
        {R"({"note": )" + std::string(40, '[') + std::string(40, ']') + "}", " cannot be read: not JSON: nesting deeper"},
        // A discount, a zero cost, a rate in a text and a null all price.
        {R"({"markup_pct": -10, "sheet_cost_default": 0, "labor": {"per_cabinet": "120"}, "hardware": {"hinge": null}})", ""},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        ASSERT_TRUE(util::atomic_write(file, text));
        const auto checked = pr::read_checked_pricing();
        if (why.empty()) {
            ASSERT_TRUE(checked.book) << checked.refusal;
            EXPECT_EQ((*checked.book)["markup_pct"], -10);
            EXPECT_EQ((*checked.book)["sheet_cost_default"], 0);
            EXPECT_EQ((*checked.book)["linear"], pr::DEFAULT_PRICING()["linear"]);  // the defaults beneath
            continue;
        }
        EXPECT_FALSE(checked.book);
        EXPECT_EQ(checked.refusal.rfind("Price book " + file + why, 0), 0u) << checked.refusal;
        EXPECT_EQ(checked.refusal.find('\n'), std::string::npos);
        // Nothing is renamed or written.
        EXPECT_EQ(util::read_file(file), text);
        EXPECT_FALSE(fs::exists(file + std::string(pr::UNREADABLE_SUFFIX)));
    }
    fs::remove(file);
    const auto none = pr::read_checked_pricing();
    ASSERT_TRUE(none.book) << none.refusal;
    EXPECT_EQ(*none.book, pr::DEFAULT_PRICING());
}
