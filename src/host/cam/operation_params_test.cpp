// CTest label: host_cam
// A contour's parameters read into their record: as a new operation holds
// them, as written, and as a host build that lacks some of them leaves them
// (each missing one takes the generator's value for it), with the faults
// the generator refuses to cut from.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "host/cam/operation_params.h"
#include "host/cam/test_support_cam.h"

namespace {

using namespace host::camtest;
using host::cam::detail::ContourParams;
using host::cam::detail::contour_params_fault;
using host::cam::detail::HeightFrom;
using host::cam::detail::read_contour_params;

constexpr double kPi = 3.14159265358979323846;

class OperationParams : public CamTest {};

// Runs one table of cases through the same steps: start the host with the row's profile, write the
// row's parameters, read the record, check it, then compare the refusal. A new parameter or
// fallback is covered by adding a row.
TEST_F(OperationParams, AContourIsReadOnceIntoItsRecord) {
    struct Case {
        const char* name;
        // Handed to restart before the operation input is created; "cam_params_removed" lists the
        // parameters the input is to lack.
        nlohmann::json profile;
        // Name and expression pairs, applied in order. Values are expressions, so a text value
        // carries its own single quotes inside the string and a length carries its unit.
        std::vector<std::pair<std::string, std::string>> writes;
        // Looks at the record only; the refusal is compared afterwards, so rows that differ just
        // in their refusal pass an empty check.
        std::function<void(const ContourParams&)> check;
        const char* fault;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {"a new operation", nlohmann::json::object(), {},
         [](const ContourParams& p) {
             // Nothing is written here, so these are the values a new input holds. Several equal
             // the reader's fallbacks, but the stock of 0.01 cannot be one, since that fallback is
             // 0.
             const auto& m = p.machining;
             EXPECT_EQ(m.retract.from, HeightFrom::StockTop);
             EXPECT_DOUBLE_EQ(m.retract.offset, 1.5);
             EXPECT_EQ(m.clearance.from, HeightFrom::Retract);
             EXPECT_DOUBLE_EQ(m.clearance.offset, 1.0);
             EXPECT_EQ(m.top.from, HeightFrom::StockTop);
             EXPECT_EQ(m.bottom.from, HeightFrom::Contour);
             EXPECT_DOUBLE_EQ(m.radial_stock, 0.01);  // the catalogue leaves 0.1 mm
             // The assertion guards the dereference below. Inside this lambda a failure returns
             // from the lambda alone, so the loop still goes on to the refusal and the later rows.
             ASSERT_TRUE(m.vertical_stock);
             EXPECT_DOUBLE_EQ(*m.vertical_stock, 0.01);
             // Empty means a single pass, which is what the record holds while "doMultipleDepths"
             // is off.
             EXPECT_FALSE(m.stepdown);
             EXPECT_FALSE(p.compensation_off);
             EXPECT_EQ(p.side, 1.0);
             EXPECT_FALSE(p.tabs);
             EXPECT_FALSE(p.ramp_angle);
             EXPECT_FALSE(p.order_by_depth);
         },
         nullptr},
        {"every choice written",
         nlohmann::json::object(),
         {{"retractHeight_mode", "'from origin'"}, {"retractHeight_offset", "30 mm"},
          {"clearanceHeight_mode", "'from stock top'"}, {"topHeight_mode", "'from contour'"},
          {"bottomHeight_mode", "'from stock bottom'"}, {"bottomHeight_offset", "-1 mm"},
          {"useStockToLeave", "false"}, {"doMultipleDepths", "true"}, {"maximumStepdown", "0.7 cm"},
          {"compensation", "'left'"}, {"compensationType", "'off'"}, {"group_tabs", "true"},
          {"tabShape", "'triangular'"}, {"tabWidth", "8 mm"}, {"tabHeight", "3 mm"},
          {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "4"}, {"doRamp", "true"}, {"rampType", "'profile'"},
          {"rampAngle", "10 deg"}, {"orderByDepth", "true"}},
         [](const ContourParams& p) {
             const auto& m = p.machining;
             EXPECT_EQ(m.retract.from, HeightFrom::Origin);
             // Lengths arrive in centimetres: 30 mm is read as 3.0, and the bottom's -1 mm below
             // as -0.1.
             EXPECT_DOUBLE_EQ(m.retract.offset, 3.0);
             // Only the mode is written for the clearance and the top, so their offsets are not
             // checked in this row.
             EXPECT_EQ(m.clearance.from, HeightFrom::StockTop);
             EXPECT_EQ(m.top.from, HeightFrom::Contour);
             EXPECT_EQ(m.bottom.from, HeightFrom::StockBottom);
             EXPECT_DOUBLE_EQ(m.bottom.offset, -0.1);
             // Exactly 0, because with the switch written as false the stock parameters are not
             // read at all, although a new operation holds 0.01.
             EXPECT_EQ(m.radial_stock, 0.0);
             EXPECT_FALSE(m.vertical_stock);
             ASSERT_TRUE(m.stepdown);
             EXPECT_DOUBLE_EQ(*m.stepdown, 0.7);
             EXPECT_TRUE(p.compensation_off);
             // The side is a sign: left of the travel gives -1, anything else +1.
             EXPECT_EQ(p.side, -1.0);
             ASSERT_TRUE(p.tabs);
             EXPECT_EQ(p.tabs->shape, host::cam::motion::TabShape::Triangular);
             EXPECT_DOUBLE_EQ(p.tabs->width, 0.8);
             EXPECT_DOUBLE_EQ(p.tabs->height, 0.3);
             EXPECT_TRUE(p.tabs->by_count);
             EXPECT_EQ(p.tabs->per_contour, 4.0);
             ASSERT_TRUE(p.ramp_angle);
             // Angles arrive in radians, so 10 degrees is about 0.1745; the tolerance absorbs
             // rounding in the conversion.
             EXPECT_NEAR(*p.ramp_angle, 10 * kPi / 180, 1e-12);
             EXPECT_TRUE(p.order_by_depth);
         },
         nullptr},
        // A host build without these names: each takes the generator's value.
        {"heights and depths missing",
         {{"cam_params_removed",
           {"retractHeight_mode", "retractHeight_offset", "clearanceHeight_offset", "bottomHeight_mode",
            "useStockToLeave", "maximumStepdown"}}},
         {{"doMultipleDepths", "true"}},
         [](const ContourParams& p) {
             // The retract loses both mode and offset, the clearance only its offset and the
             // bottom only its mode, so each half of a height is seen falling back without the
             // other.
             const auto& m = p.machining;
             EXPECT_EQ(m.retract.from, HeightFrom::StockTop);
             EXPECT_DOUBLE_EQ(m.retract.offset, 1.5);
             EXPECT_DOUBLE_EQ(m.clearance.offset, 1.0);
             EXPECT_EQ(m.bottom.from, HeightFrom::Contour);
             EXPECT_EQ(m.radial_stock, 0.0);  // no stock left without the switch
             // An absent switch reads as off, so the vertical stock is empty rather than 0.
             EXPECT_FALSE(m.vertical_stock);
             ASSERT_TRUE(m.stepdown);
             // The switch is written as true while the step is removed, the one combination that
             // yields the fallback 0.5.
             EXPECT_DOUBLE_EQ(*m.stepdown, 0.5);
         },
         nullptr},
        {"tab sizes missing", {{"cam_params_removed", {"tabWidth", "tabHeight", "tabDistance"}}},
         {{"group_tabs", "true"}},
         [](const ContourParams& p) {
             // "group_tabs" alone fills the tabs, even with the sizes gone; the zeros that result
             // are what draws the refusal expected below.
             ASSERT_TRUE(p.tabs);
             EXPECT_EQ(p.tabs->width, 0.0);
             EXPECT_EQ(p.tabs->height, 0.0);
             EXPECT_FALSE(p.tabs->by_count);
             // The distance falls back to a usable 10, so the refusal in this row comes from the
             // sizes.
             EXPECT_DOUBLE_EQ(p.tabs->spacing, 10.0);
         },
         "the tab width and height must be positive lengths"},
        {"the ramp angle missing", {{"cam_params_removed", {"rampAngle"}}},
         {{"doRamp", "true"}, {"rampType", "'profile'"}},
         [](const ContourParams& p) {
             // The ramp is present with an angle of 0 rather than dropped, so the absent angle is
             // refused instead of quietly turning into a cut without a ramp.
             ASSERT_TRUE(p.ramp_angle);
             EXPECT_EQ(*p.ramp_angle, 0.0);
         },
         "the ramp angle must lie between 0 and 90 degrees"},
        {"a negative tab count", nlohmann::json::object(),
         {{"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "-2"}}, [](const ContourParams&) {},
         "the tab count is negative"},
        {"no tab distance", nlohmann::json::object(), {{"group_tabs", "true"}, {"tabDistance", "0 mm"}},
         [](const ContourParams&) {}, "the tab distance is not a positive length"},
        {"a ramp standing upright", nlohmann::json::object(),
         {{"doRamp", "true"}, {"rampType", "'profile'"}, {"rampAngle", "90 deg"}}, [](const ContourParams&) {},
         "the ramp angle must lie between 0 and 90 degrees"},
        // Off, a bad value is never looked at.
        {"bad tab and ramp values switched off", nlohmann::json::object(),
         {{"tabDistance", "0 mm"}, {"tabWidth", "0 mm"}, {"rampAngle", "90 deg"}, {"doRamp", "true"}},
         [](const ContourParams& p) {
             // "group_tabs" is not written, so the zero width and distance never reach the record
             // and no refusal follows.
             EXPECT_FALSE(p.tabs);
             EXPECT_FALSE(p.ramp_angle);  // a plunge ramp
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the setup and the input, whose parameters depend on the profile.
        restart(c.profile);
        // The reader takes parameters only, so the panel's size has no bearing on the expected
        // values; it is the same for each row.
        auto s = setup({panel(root, 0, 0, 60, 40, 0, 1.8, "Side")});
        auto in = s->operations()->createInput("contour2d");
        // In the test body itself a failed assertion ends the whole test, leaving the later rows
        // unrun.
        ASSERT_TRUE(in);
        for (const auto& [name, expr] : c.writes) set(in->parameters(), name, expr);
        // Read straight from the input's parameters; no operation is added and no toolpath
        // generated.
        const ContourParams p = read_contour_params(*in->parameters());
        c.check(p);
        const auto fault = contour_params_fault(p);
        // The full text is compared, and a refusal that fails to appear shows up as "(none)". In
        // the other branch the message dereferences fault only when the expectation fails, which
        // is when it holds a value.
        if (c.fault)
            EXPECT_EQ(fault.value_or("(none)"), c.fault);
        else
            EXPECT_FALSE(fault) << *fault;
    }
}

}  // namespace
