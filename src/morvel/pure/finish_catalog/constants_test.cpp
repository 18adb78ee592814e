// CTest label: finishes
#include "morvel/pure/finish_catalog/constants.h"

#include <gtest/gtest.h>

namespace c = morvel::constants;
namespace d = morvel::constants::detail;
namespace fc = morvel::finish_catalog;

namespace {

// The built-in finish names the build dialog lists (body, door, glass,
// aluminium frame and countertop colour drop-downs).
const std::vector<std::string> kDialogFinishes = {
    "Light Gray", "White", "Off-White", "Cream", "Almond", "Mushroom", "Warm Greige", "Anthracite", "Black",
    "Natural (No Paint)", "Natural Wood", "Teak", "Ash", "Slate Gray", "Graphite", "Navy Blue", "Sage Green",
    "Olive Sage", "Taupe", "Smoked Bronze", "Clear", "Frosted", "Gray Tinted", "Bronze Tinted", "Blue Tinted",
    "Natural Aluminum", "Bronze", "Material Default", "Travertine", "Light Oak", "Stone Gray",
};
// The thirteen distinct materials of the three material lists. "Same as Cabinet" is left out
// because its alias list is empty, which the non-empty check below would reject.
const std::vector<std::string> kDialogMaterials = {"Laminated Plywood", "Plywood", "Birch Plywood", "MDF",
                                                   "Pine", "Oak", "Walnut", "Maple", "Laminated MDF",
                                                   "Granite", "Marble", "Quartz", "Concrete"};

// A finish resolves when some step of the resolution chain can give it a look.
bool resolvable(const std::string& name) {
    // An alias row counts only when it lists at least one host name. The count test runs first
    // because at() throws on an absent key.
    return d::FINISH_NOOP.count(name) || d::TEXTURE_FINISHES.count(name) || d::SYNTH_FINISH_RGB.count(name) ||
           (d::APPEARANCE_ALIASES.count(name) && !d::APPEARANCE_ALIASES.at(name).empty());
}

TEST(FinishTables, CatalogueIsFoldedIn) {
    for (const auto& [name, rgb] : fc::render_rgb()) EXPECT_EQ(d::SYNTH_FINISH_RGB.at(name), rgb) << name;
    for (const auto& [name, rgb] : fc::swatch_rgb()) EXPECT_EQ(d::FINISH_SWATCH_RGB.at(name), rgb) << name;
    // Taupe and Cream are not catalogue names, so finding them shows that folding in the catalogue
    // kept the built-in paints.
    EXPECT_TRUE(d::SYNTH_FINISH_RGB.count("Taupe"));
    EXPECT_TRUE(d::SYNTH_FINISH_RGB.count("Cream"));
    ASSERT_EQ(d::TEXTURE_FINISHES.size(), 10u);
    for (const auto& [name, entry] : fc::stone_by_name()) EXPECT_EQ(d::TEXTURE_FINISHES.at(name), entry) << name;
    // No catalogue name equals a built-in one.
    std::size_t builtin = 0;
    // Counts the keys that are not exact catalogue names. lookup() ignores case, so a hit still
    // has to be compared letter for letter. The remaining keys must then number 82, which fails if
    // two catalogue entries share a name and so collapse into one map key.
    for (const auto& [name, rgb] : d::FINISH_SWATCH_RGB) builtin += !fc::lookup(name) || fc::lookup(name)->name != name;
    EXPECT_EQ(d::FINISH_SWATCH_RGB.size(), builtin + 82u);
}

TEST(FinishTables, EveryDialogNameResolvesAndNoOpsHaveNoChip) {
    for (const auto& n : kDialogFinishes) EXPECT_TRUE(resolvable(n)) << n;
    for (const auto& n : d::FINISH_NOOP) EXPECT_FALSE(d::FINISH_SWATCH_RGB.count(n)) << n;
    for (const auto& n : kDialogFinishes)
        if (!d::FINISH_NOOP.count(n)) {
            EXPECT_TRUE(c::swatch_rgb(n)) << n << " has a chip colour";
        }
    for (const auto& n : kDialogMaterials) EXPECT_FALSE(c::alias_list(d::WOOD_ALIASES, n).empty()) << n;
    // Every material a dialog offers has its host names ("Same as Cabinet"
    // keeps the carcass's, and has none).
    auto offered = [](const auto& names) {
        // Looks for the key itself, since alias_list() answers an unknown name with a one-element
        // list and would look filled even without a row.
        for (const auto n : names) EXPECT_TRUE(d::WOOD_ALIASES.count(std::string(n))) << n;
    };
    offered(c::CARCASS_MATERIALS), offered(c::FRONT_MATERIALS), offered(c::COUNTER_MATERIALS);
    // Passes only if the table holds this key with an empty list. Without the row the fallback
    // would return the name itself.
    EXPECT_TRUE(c::alias_list(d::WOOD_ALIASES, "Same as Cabinet").empty());
    EXPECT_EQ(c::alias_list(d::APPEARANCE_ALIASES, "Some Library Paint"),
              std::vector<std::string>{"Some Library Paint"});
    EXPECT_EQ(d::APPEARANCE_ALIASES.at("White").front(), "Paint - Enamel Glossy (White)");
    EXPECT_FALSE(c::swatch_rgb("Unknown finish"));
}

TEST(FinishTables, ThemesAreCompleteAndResolvable) {
    ASSERT_FALSE(d::MORVEL_THEMES.empty());
    for (const auto& [name, theme] : d::MORVEL_THEMES) {
        // A theme must spell out all 17 keys, including those whose value is none.
        EXPECT_EQ(theme.size(), 17u) << name;
        for (const auto& [key, value] : theme) {
            if (!value) continue;
            // The key's suffix decides which table the value is checked against: material names go
            // through the wood aliases, everything else through the finish chain.
            if (key.ends_with("_material"))
                EXPECT_FALSE(c::alias_list(d::WOOD_ALIASES, *value).empty()) << name << ": " << key;
            else
                EXPECT_TRUE(resolvable(*value)) << name << ": " << key << " = " << *value;
        }
    }
    EXPECT_EQ(d::THEME_BUILD_IDS.size(), 8u);
    EXPECT_EQ(d::THEME_BUILD_IDS.front(), (std::pair<std::string, std::string>{"carcass_material", "cabBodyMaterial"}));
}

}  // namespace
