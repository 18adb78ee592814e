// CTest label: assembly_order
#include "morvel/pricing/pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "morvel/standards/test_support_settings.h"

namespace pr = morvel::pricing;

// The inch case is 18.034 mm, doubled 36.068; the last is 17.8 mm, doubled 35.6. Both round to 36
// half millimetres, which is 18.
TEST(PricingComboLabel, SameKeyWhateverTheUnit) {
    for (const auto& [t, unit] : {std::pair{1.8, "cm"}, std::pair{18.0, "mm"}, std::pair{0.71, "in"}, std::pair{17.8, "mm"}})
        EXPECT_EQ(pr::combo_label("Plywood", t, "White", unit), "Plywood 18mm White") << t << unit;
    EXPECT_EQ(pr::combo_label("MDF", 0.47, "", "in"), "MDF 12mm");  // 11.938 mm, no colour
    EXPECT_EQ(pr::combo_label("", 1.55, "Oak", "cm"), "? 15.5mm Oak");
    EXPECT_EQ(pr::combo_label("MDF", 18.25, "", "mm"), "MDF 18mm");    // the tie goes to even
    // 18.75 doubled is 37.5, which goes up to the even 38; 18.25 doubled is 36.5, which goes down
    // to 36.
    EXPECT_EQ(pr::combo_label("MDF", 18.75, "", "mm"), "MDF 19mm");
    EXPECT_THROW(pr::combo_label("MDF", std::nan(""), "", "mm"), std::invalid_argument);
}

TEST(PricingSettingsDir, SharedRuleWithoutCreating) {
    morvel::testing::SettingsDir settings;
    // Removed first, so that the last check shows that naming the folder did not make it.
    std::filesystem::remove_all(settings.path());
    EXPECT_EQ(pr::settings_dir(), settings.path());
    EXPECT_FALSE(std::filesystem::exists(settings.path()));
}
