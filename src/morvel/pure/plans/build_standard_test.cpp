// CTest label: batch_planners
// The shop standard read once into the builders' values: every key read from
// a standard that sets it, every fallback from one that holds nothing, the
// built-in standard giving its own numbers, and the switches' and the pitch's
// own rules.
#include "morvel/pure/plans/build_standard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace morvel;
using build_standard::BuildStandard;
using build_standard::read_values;
using standards::Record;

// One number field per key: its dotted key and where it lands.
struct Key {
    const char* path;
    std::function<double(const BuildStandard&)> field;
    double fallback;
};

const std::vector<Key>& keys() {
    static const std::vector<Key> k = {
        {"thickness.slides", [](const BuildStandard& s) { return s.thickness.slides; }, 1.25},
        {"reveals.door_side_gap", [](const BuildStandard& s) { return s.reveals.door_side_gap; }, 0.3},
        {"reveals.door_top_gap", [](const BuildStandard& s) { return s.reveals.door_top_gap; }, 0.45},
        {"reveals.drawer_front_top_gap", [](const BuildStandard& s) { return s.reveals.drawer_front_top_gap; }, 0.45},
        {"reveals.side_gap", [](const BuildStandard& s) { return s.reveals.side_gap; }, 0.3},
        {"reveals.part_half", [](const BuildStandard& s) { return s.reveals.part_half; }, 0.3},
        {"reveals.corner_door_gap", [](const BuildStandard& s) { return s.reveals.corner_door_gap; }, 0.6},
        {"gola.height", [](const BuildStandard& s) { return s.gola.height; }, 5.0},
        {"gola.depth", [](const BuildStandard& s) { return s.gola.depth; }, 1.5},
        {"gola.front_visible", [](const BuildStandard& s) { return s.gola.front_visible; }, 2.0},
        {"joinery.dado_slot_depth", [](const BuildStandard& s) { return s.joinery.dado_slot_depth; }, 0.8},
        {"joinery.bridge_gap", [](const BuildStandard& s) { return s.joinery.bridge_gap; }, 65.0},
        {"joinery.tk_setback", [](const BuildStandard& s) { return s.joinery.tk_setback; }, 5.0},
        {"joinery.drawer_bottom_recess", [](const BuildStandard& s) { return s.joinery.drawer_bottom_recess; }, 1.3},
        {"joinery.drawer_back_clearance", [](const BuildStandard& s) { return s.joinery.drawer_back_clearance; }, 0.0},
        {"system32.pitch", [](const BuildStandard& s) { return s.system32.pitch; }, 3.2},
        {"system32.hole_dia", [](const BuildStandard& s) { return s.system32.hole_dia; }, 0.5},
        {"system32.hole_depth", [](const BuildStandard& s) { return s.system32.hole_depth; }, 1.1},
        {"system32.front_line", [](const BuildStandard& s) { return s.system32.front_line; }, 3.7},
        {"system32.back_line", [](const BuildStandard& s) { return s.system32.back_line; }, 3.7},
        {"system32.first_hole", [](const BuildStandard& s) { return s.system32.first_hole; }, 0.95},
        {"system32.pin_seat", [](const BuildStandard& s) { return s.system32.pin_seat; }, 0.25},
        {"system32.single_seat", [](const BuildStandard& s) { return s.system32.single_seat; }, 1.2},
        {"system32.plate_spacing", [](const BuildStandard& s) { return s.system32.plate_spacing; }, 3.2},
        {"door.smart_single_max_cm", [](const BuildStandard& s) { return s.door.smart_single_max_cm; }, 60.0},
        {"door.shaker.rail_w", [](const BuildStandard& s) { return s.door.shaker.rail_w; }, 5.7},
        {"door.shaker.tenon", [](const BuildStandard& s) { return s.door.shaker.tenon; }, 1.0},
        {"door.shaker.panel_gap", [](const BuildStandard& s) { return s.door.shaker.panel_gap; }, 0.2},
        {"door.shaker.panel_setback", [](const BuildStandard& s) { return s.door.shaker.panel_setback; }, 0.6},
        {"door.shaker.panel_thick", [](const BuildStandard& s) { return s.door.shaker.panel_thick; }, 0.6},
        {"door.mdf.route_margin", [](const BuildStandard& s) { return s.door.mdf.route_margin; }, 5.7},
        {"door.mdf.route_depth", [](const BuildStandard& s) { return s.door.mdf.route_depth; }, 0.6},
        {"faceframe.stile_w", [](const BuildStandard& s) { return s.faceframe.stile_w; }, 3.81},
        {"faceframe.rail_h", [](const BuildStandard& s) { return s.faceframe.rail_h; }, 3.81},
        {"faceframe.thick", [](const BuildStandard& s) { return s.faceframe.thick; }, 1.905},
        {"faceframe.partial_overlay", [](const BuildStandard& s) { return s.faceframe.partial_overlay; }, 0.9525},
        {"faceframe.full_reveal", [](const BuildStandard& s) { return s.faceframe.full_reveal; }, 0.3},
        {"faceframe.inset_gap", [](const BuildStandard& s) { return s.faceframe.inset_gap; }, 0.159},
        {"sheet.width_cm", [](const BuildStandard& s) { return s.sheet.width_cm; }, 244.0},
        {"sheet.height_cm", [](const BuildStandard& s) { return s.sheet.height_cm; }, 122.0},
    };
    return k;
}

TEST(BuildStandard, EveryKeySetIsReadIntoItsField) {
    Record s = Record::object();
    for (std::size_t i = 0; i < keys().size(); ++i) standards::set_in(s, keys()[i].path, 10.0 + static_cast<double>(i));
    standards::set_in(s, "system32.line_bore", false);
    standards::set_in(s, "system32.plate_holes", false);
    standards::set_in(s, "cooker_plan", Record{{"hob_clear", 9.0}});
    standards::set_in(s, "appliances", Record{{"hood_w", 90.0}});
    const BuildStandard got = read_values(s);
    for (std::size_t i = 0; i < keys().size(); ++i)
        EXPECT_EQ(keys()[i].field(got), 10.0 + static_cast<double>(i)) << keys()[i].path;
    EXPECT_FALSE(got.system32.line_bore);
    EXPECT_FALSE(got.system32.plate_holes);
    EXPECT_FALSE(got.system32.pitch_warning);
    EXPECT_EQ(got.cooker_plan, (util::Json{{"hob_clear", 9.0}}));
    appliances::Settings wide;
    wide.hood_w = 90.0;
    EXPECT_EQ(got.appliances.read(), wide);
}

// An empty standard, and one that holds texts, nulls or a non-map on the way,
// gives every fallback.
TEST(BuildStandard, NoNumberGivesEachFallback) {
    Record texts = Record::object(), nulls = Record::object();
    for (const auto& k : keys()) {
        standards::set_in(texts, k.path, "12");
        standards::set_in(nulls, k.path, nullptr);
    }
    standards::set_in(nulls, "system32.line_bore", nullptr);
    standards::set_in(nulls, "system32.plate_holes", nullptr);
    const Record flat = {{"thickness", 1.0}, {"reveals", "x"}, {"gola", Record::array({1.0})}, {"joinery", true},
                         {"system32", 2.0}, {"door", "wide"}, {"faceframe", nullptr}};
    const struct {
        const char* what;
        BuildStandard got;
    } cases[] = {{"empty", read_values(Record::object())},
                 {"texts", read_values(texts)},
                 {"nulls", read_values(nulls)},
                 {"sections not maps", read_values(flat)}};
    for (const auto& c : cases) {
        for (const auto& k : keys()) EXPECT_EQ(k.field(c.got), k.fallback) << c.what << ": " << k.path;
        EXPECT_EQ(c.got.cooker_plan, util::Json::object()) << c.what;
        EXPECT_EQ(c.got.appliances.read(), appliances::Settings{}) << c.what;
    }
    // The switches: on when missing; a null turns both off.
    EXPECT_TRUE(cases[0].got.system32.line_bore);
    EXPECT_TRUE(cases[0].got.system32.plate_holes);
    EXPECT_FALSE(cases[2].got.system32.line_bore);
    EXPECT_FALSE(cases[2].got.system32.plate_holes);
    // A missing pitch is drilled at the default pitch without a word; one the
    // standard holds as no usable number says so.
    EXPECT_FALSE(cases[0].got.system32.pitch_warning);
    EXPECT_EQ(cases[1].got.system32.pitch_warning, "Warning: hole pitch \"12\" is not usable. Using 3.2cm");
    EXPECT_EQ(cases[2].got.system32.pitch_warning, "Warning: hole pitch missing is not usable. Using 3.2cm");
}

// The fallbacks are the built-in standard's: read, and default-made, it gives
// every one, the key it lacks (the drawer's back clearance) as 0, and its own
// cooker and appliance sections and stock.
TEST(BuildStandard, TheBuiltInStandardIsEveryFallbackAndTheDefault) {
    const struct {
        const char* what;
        BuildStandard got;
    } cases[] = {{"read", read_values(standards::MORVEL_DEFAULT())}, {"default-made", BuildStandard{}}};
    for (const auto& c : cases) {
        for (const auto& k : keys()) EXPECT_EQ(k.field(c.got), k.fallback) << c.what << ": " << k.path;
        EXPECT_EQ(c.got.cooker_plan, util::Json(standards::MORVEL_DEFAULT()["cooker_plan"])) << c.what;
        EXPECT_EQ(c.got.appliances.read(), appliances::read_settings(standards::MORVEL_DEFAULT()["appliances"]))
            << c.what;
        EXPECT_TRUE(c.got.system32.line_bore && c.got.system32.plate_holes) << c.what;
        EXPECT_FALSE(c.got.system32.pitch_warning) << c.what;
        EXPECT_EQ(c.got.thickness.stocked_cm, (std::vector<double>{0.6, 1.6, 1.8, 1.9, 5.0})) << c.what;
    }
}

// The switches read as the builders have always read them: the column by the
// truth of its value, the plate holes off only for false, null and 0.
TEST(BuildStandard, SwitchRules) {
    const struct {
        Record value;
        bool line_bore, plate_holes;
    } cases[] = {{true, true, true},       {false, false, false},   {0.0, false, false}, {1.0, true, true},
                 {"", false, true},        {"no", true, true},      {Record::array(), false, true},
                 {Record::object(), false, true}};
    for (const auto& c : cases) {
        Record s = Record::object();
        standards::set_in(s, "system32.line_bore", c.value);
        standards::set_in(s, "system32.plate_holes", c.value);
        const auto got = read_values(s).system32;
        EXPECT_EQ(got.line_bore, c.line_bore) << c.value.dump();
        EXPECT_EQ(got.plate_holes, c.plate_holes) << c.value.dump();
    }
}

// A pitch below the drilling minimum (or zero, or a switch) drills at the
// default pitch with a warning naming what the standard holds.
TEST(BuildStandard, UnusablePitchFallsBackWithAWarning) {
    for (const Record& v : {Record(0.2), Record(0.0), Record(-3.2), Record(true)}) {
        Record s = Record::object();
        standards::set_in(s, "system32.pitch", v);
        const auto got = read_values(s).system32;
        EXPECT_EQ(got.pitch, system32::PITCH_CM) << v.dump();
        EXPECT_TRUE(got.pitch_warning) << v.dump();
    }
    Record s = Record::object();
    standards::set_in(s, "system32.pitch", 0.5);
    EXPECT_EQ(read_values(s).system32.pitch, 0.5);
}

// An appliance setting that is no number (or a section that is no record)
// keeps the reason: the appliance settings refuse with it when asked for,
// while the rest of the standard reads as usual.
TEST(BuildStandard, ARefusedApplianceSectionKeepsItsReason) {
    const struct {
        Record section;
        const char* reason;
    } cases[] = {{Record{{"hood_clear", "high"}}, "appliance setting 'hood_clear' is not a number: \"high\""},
                 {Record("simple"), "appliance settings: the section is not a record"}};
    for (const auto& c : cases) {
        Record s = Record::object();
        standards::set_in(s, "reveals.door_top_gap", 0.5);
        standards::set_in(s, "appliances", c.section);
        const BuildStandard got = read_values(s);
        EXPECT_EQ(got.reveals.door_top_gap, 0.5);
        EXPECT_EQ(got.appliances.refused, c.reason);
        try {
            got.appliances.read();
            ADD_FAILURE() << c.section.dump() << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.reason);
        }
    }
}

}  // namespace

// The boards a thick part is stacked from are the standard's own panel stock;
// a standard naming none keeps the built-in stock.
TEST(BuildStandard, ThePanelStockIsTheStandardsOwn) {
    Record s = Record::object();
    standards::set_in(s, "thickness.carcass", 1.9);
    standards::set_in(s, "thickness.back", 0.8);
    standards::set_in(s, "thickness.slides", 1.3);
    EXPECT_EQ(read_values(s).thickness.stocked_cm, (std::vector<double>{0.8, 1.9}));
    EXPECT_EQ(read_values(Record::object()).thickness.stocked_cm, BuildStandard{}.thickness.stocked_cm);
}
