// CTest label: outside
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <unistd.h>

#include "testing/testing.h"
#include "units.h"
#include "util/files.h"

namespace fs = std::filesystem;

using units::Unit;

// Every row reads back from its code and its dialog item, exactly; its
// conversions agree with its centimetres and go there and back.
TEST(Units, EveryRowReadsBackAndConvertsBothWays) {
    for (const auto& row : units::ROWS) {
        SCOPED_TRACE(std::string(row.code));
        EXPECT_EQ(units::code(row.id), row.code);
        EXPECT_EQ(units::item(row.id), row.item);
        EXPECT_EQ(units::of_code(row.code), row.id);
        EXPECT_EQ(units::of_item(row.item), row.id);
        EXPECT_EQ(units::fusion_unit(row.id), row.code);
        EXPECT_DOUBLE_EQ(units::unit_to_cm(1.0, row.id), row.cm);
        EXPECT_DOUBLE_EQ(units::cm_to_unit(units::unit_to_cm(7.25, row.id), row.id), 7.25);
    }
    for (const char* text : {"MM", "ft", "", " mm", "inch", "Millimeters"}) EXPECT_EQ(units::of_code(text), std::nullopt) << text;
    for (const char* text : {"millimeters", "mm", "Inch", ""}) EXPECT_EQ(units::of_item(text), std::nullopt) << text;
    // Exact in binary where the shop's numbers are written: 18 mm is 1.8 cm to the last bit.
    EXPECT_EQ(units::unit_to_cm(18.0, Unit::Mm), 1.8);
    EXPECT_EQ(units::unit_to_cm(1.0, Unit::In), 2.54);
    EXPECT_EQ(units::cm_to_unit(2.54, Unit::In), 1.0);
    EXPECT_EQ(units::cm_to_unit(1.8, Unit::Mm), 18.0);
    EXPECT_EQ(units::default_sheet_cm(Unit::In), std::make_pair(243.84, 121.92));
    EXPECT_EQ(units::default_sheet_cm(Unit::Mm), std::make_pair(244.0, 122.0));
    auto presets = units::sheet_presets();
    ASSERT_EQ(presets.size(), 6u);
    EXPECT_EQ(presets[0].label, "2440 x 1220 mm");
    EXPECT_EQ(presets[4].label, "8 x 4 ft");
    for (const auto& p : presets) EXPECT_NE(p.label, "Custom");
}

TEST(Units, FormattedMeasures) {
    struct Case {
        double v;
        Unit unit;
        const char* text;
    } cases[] = {
        {23.5, Unit::In, "23 1/2"}, {0.0625, Unit::In, "1/16"},  {0.01, Unit::In, "0"},     {-1.25, Unit::In, "-1 1/4"},
        {1.03125, Unit::In, "1"},   {1.09375, Unit::In, "1 1/8"}, {720.0, Unit::Mm, "720"}, {18.5, Unit::Mm, "18.5"},
        {18.25, Unit::Mm, "18.2"},  {1.8, Unit::Cm, "1.8"},      {2.0, Unit::Cm, "2"},     {0.125, Unit::Cm, "0.12"},
    };
    for (const auto& c : cases) EXPECT_EQ(units::format_measure(c.v, c.unit), c.text) << c.v << units::code(c.unit);
}

TEST(Units, CurrentUnitPersistsInTheSettingsFolder) {
    morvel::test::TempDir tmp("units");
    const fs::path dir = tmp / "settings";  // not there yet: the first save makes it
    ::setenv("MORVEL_SETTINGS_DIR", dir.c_str(), 1);
    units::reset_cache();
    EXPECT_EQ(units::get_unit(), Unit::Mm);
    units::set_unit(Unit::In);
    EXPECT_EQ(units::get_unit(), Unit::In);
    units::reset_cache();
    EXPECT_EQ(units::get_unit(), Unit::In);
    EXPECT_EQ(util::read_file(dir / "units.json"), R"({"unit": "in"})");
    // A file naming no unit the add-in knows reads as millimetres.
    ASSERT_TRUE(util::atomic_write(dir / "units.json", R"({"unit": "ft"})"));
    units::reset_cache();
    EXPECT_EQ(units::get_unit(), Unit::Mm);
    ::unsetenv("MORVEL_SETTINGS_DIR");
}

TEST(Units, AFailedSaveIsReportedAndTheUnitHoldsForTheRun) {
    morvel::test::TempDir tmp("units");
    const fs::path dir = tmp.path();
    // A settings folder below a plain file can never be created, even by root.
    { std::ofstream(dir / "plain") << "x"; }
    ::setenv("MORVEL_SETTINGS_DIR", (dir / "plain" / "settings").c_str(), 1);
    units::reset_cache();
    util::WriteResult saved = units::set_unit(Unit::In);
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("units.json"), std::string::npos) << saved.error;
    EXPECT_EQ(units::get_unit(), Unit::In);
    ::setenv("MORVEL_SETTINGS_DIR", dir.c_str(), 1);
    EXPECT_TRUE(units::set_unit(Unit::Cm).ok);
    units::reset_cache();
    ::unsetenv("MORVEL_SETTINGS_DIR");
}
