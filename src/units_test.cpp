// CTest label: outside
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <unistd.h>

#include "testing/testing.h"
#include "units.h"
#include "util/files.h"

namespace fs = std::filesystem;

TEST(Units, ConversionsAndHostUnitTexts) {
    EXPECT_EQ(units::unit_to_cm(18.0, "mm"), 1.8);
    EXPECT_EQ(units::unit_to_cm(1.0, "in"), 2.54);
    EXPECT_EQ(units::unit_to_cm(3.0, "cm"), 3.0);
    EXPECT_EQ(units::cm_to_unit(2.54, "in"), 1.0);
    EXPECT_EQ(units::cm_to_unit(1.8, "mm"), 18.0);
    EXPECT_THROW(units::unit_to_cm(1.0, "ft"), std::invalid_argument);
    EXPECT_THROW(units::cm_to_unit(1.0, ""), std::invalid_argument);
    EXPECT_EQ(units::fusion_unit("mm"), "mm");
    EXPECT_EQ(units::fusion_unit("in"), "in");
    EXPECT_EQ(units::fusion_unit("furlong"), "cm");
    EXPECT_EQ(units::default_sheet_cm("in"), std::make_pair(243.84, 121.92));
    EXPECT_EQ(units::default_sheet_cm("mm"), std::make_pair(244.0, 122.0));
    auto presets = units::sheet_presets();
    ASSERT_EQ(presets.size(), 6u);
    EXPECT_EQ(presets[0].label, "2440 x 1220 mm");
    EXPECT_EQ(presets[4].label, "8 x 4 ft");
    for (const auto& p : presets) EXPECT_NE(p.label, "Custom");
}

TEST(Units, FormattedMeasures) {
    struct Case {
        double v;
        const char* unit;
        const char* text;
    } cases[] = {
        {23.5, "in", "23 1/2"}, {0.0625, "in", "1/16"}, {0.01, "in", "0"}, {-1.25, "in", "-1 1/4"},
        {1.03125, "in", "1"},   {1.09375, "in", "1 1/8"}, {720.0, "mm", "720"}, {18.5, "mm", "18.5"},
        {18.25, "mm", "18.2"},  {1.8, "cm", "1.8"},     {2.0, "cm", "2"},  {0.125, "cm", "0.12"},
    };
    for (const auto& c : cases) EXPECT_EQ(units::format_measure(c.v, c.unit), c.text) << c.v << c.unit;
}

TEST(Units, CurrentUnitPersistsInTheSettingsFolder) {
    morvel::test::TempDir tmp("units");
    const fs::path dir = tmp / "settings";  // not there yet: the first save makes it
    ::setenv("MORVEL_SETTINGS_DIR", dir.c_str(), 1);
    units::reset_cache();
    EXPECT_EQ(units::get_unit(), "mm");
    units::set_unit("in");
    EXPECT_EQ(units::get_unit(), "in");
    units::reset_cache();
    EXPECT_EQ(units::get_unit(), "in");
    EXPECT_EQ(util::read_file(dir / "units.json"), R"({"unit": "in"})");
    EXPECT_THROW(units::set_unit("ft"), std::invalid_argument);
    EXPECT_EQ(units::get_unit(), "in");
    ::unsetenv("MORVEL_SETTINGS_DIR");
}

TEST(Units, AFailedSaveIsReportedAndTheUnitHoldsForTheRun) {
    morvel::test::TempDir tmp("units");
    const fs::path dir = tmp.path();
    // A settings folder below a plain file can never be created, even by root.
    { std::ofstream(dir / "plain") << "x"; }
    ::setenv("MORVEL_SETTINGS_DIR", (dir / "plain" / "settings").c_str(), 1);
    units::reset_cache();
    util::WriteResult saved = units::set_unit("in");
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("units.json"), std::string::npos) << saved.error;
    EXPECT_EQ(units::get_unit(), "in");
    ::setenv("MORVEL_SETTINGS_DIR", dir.c_str(), 1);
    EXPECT_TRUE(units::set_unit("cm").ok);
    units::reset_cache();
    ::unsetenv("MORVEL_SETTINGS_DIR");
}
