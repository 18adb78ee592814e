// CTest label: materials
#include "morvel/materials.h"

#include <gtest/gtest.h>

namespace m = morvel::materials;

namespace {

TEST(BodyGroups, NameDecidesTheGroup) {
    struct Case {
        std::optional<std::string_view> name;
        const char* group;
    } cases[] = {
        {std::nullopt, "carcass"},
        {"", "carcass"},
        {"Countertop_Glass_1", "counter"},          // counter is tested first
        {"Cabinet_Door_Upper_Glass", "glass"},      // glass before doors
        {"Cabinet_Door_Upper_Alu_Frame", "aluminum"},  // frames before doors
        {"Alu_Bottom_1", "carcass"},
        {"Alu_Back_2", "carcass"},
        {"Alu_Front_1", "front"},
        {"Alu_Side_L", "aluminum"},
        {"Cabinet_Door_Upper", "front"},
        {"Drawer_Front_Panel", "front"},
        {"Cabinet_MDF_Cover_Side_L", "front"},
        {"Fridge_Left_Leg", "front"},
        {"Toekick_Front", "carcass"},               // the word Front alone is no token
        {"Cabinet_glass_panel", "carcass"},         // letter case counts
        {"Drawer_Alu_Bottom", "carcass"},           // the Alu_ tests look at the start only
        {"Cabinet_Side_L", "carcass"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m::_classify_body_group(c.name), c.group) << (c.name ? std::string(*c.name) : "<none>");
}

TEST(ThemeRecords, FromStandardSection) {
    auto r = m::ThemeRecord::from_json(
        nlohmann::ordered_json::parse(R"({"carcass_finish": "White", "front_finish": null, "glass": 3})"));
    EXPECT_EQ(r.get("carcass_finish"), "White");
    EXPECT_EQ(r.get("front_finish"), std::nullopt);
    EXPECT_EQ(r.get("glass"), std::nullopt);  // not a name: never matches an item
    EXPECT_EQ(r.get("aluminum"), std::nullopt);
    EXPECT_THROW(m::ThemeRecord::from_json(nlohmann::ordered_json::array()), std::invalid_argument);
    EXPECT_THROW(m::ThemeRecord::from_json(nullptr), std::invalid_argument);
}

}  // namespace
