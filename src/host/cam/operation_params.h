// Host-internal: an operation's parameters as the generator reads them, once,
// into typed records. This is the one place that names each parameter the
// generator reads and the value it takes when the operation has none of that
// name (a host build that lacks it). Reading never fails; what the generator
// cannot cut from is said by the *_fault functions, in the order the
// generator meets it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cam/internal.h"
#include "host/cam/motion.h"

namespace host::cam::detail {

// Where a height is measured from.
enum class HeightFrom { StockTop, StockBottom, Contour, Origin, Retract };

// A height: its offset (cm) from where it is measured.
struct HeightRef {
    HeightFrom from = HeightFrom::StockTop;
    double offset = 0;
};

// What the milling strategies share: the safe heights, the cut's top and
// bottom, the stock to leave and the depths.
struct MachiningParams {
    HeightRef retract{HeightFrom::StockTop, 1.5};      // "retractHeight_mode", "_offset"
    HeightRef clearance{HeightFrom::Retract, 1.0};     // "clearanceHeight_mode", "_offset"
    HeightRef top{HeightFrom::StockTop, 0};            // "topHeight_mode", "_offset"
    HeightRef bottom{HeightFrom::Contour, 0};          // "bottomHeight_mode", "_offset"
    // "stockToLeave" where "useStockToLeave" is on, else 0.
    double radial_stock = 0;
    // "verticalStockToLeave" (0 where the operation has none) where
    // "useStockToLeave" is on.
    std::optional<double> vertical_stock;
    // "maximumStepdown" when "doMultipleDepths" is on; none: one pass.
    std::optional<double> stepdown;
};
MachiningParams read_machining_params(const CAMParameters& prm);

// The tabs of a contour ("group_tabs" on).
struct TabParams {
    motion::TabShape shape = motion::TabShape::Rectangular;  // "tabShape"
    double width = 0, height = 0;                            // "tabWidth", "tabHeight" (cm)
    // "tabPositioning" "tabCount": `per_contour` on each pass; else one
    // every `spacing` of it ("tabDistance").
    bool by_count = false;
    double per_contour = 0;  // "tabsPerContour"
    double spacing = 10;     // "tabDistance"
    // "tabPositions": the picked sketch points.
    std::vector<Ptr<core::Base>> picked;
};

struct ContourParams {
    MachiningParams machining;
    // "compensationType" "off": the tool's centre on the line.
    bool compensation_off = false;
    // "compensation": +1 right of the travel, -1 left.
    double side = 1;
    std::optional<TabParams> tabs;
    // "rampAngle" (radians) where "doRamp" is on and "rampType" is "profile".
    std::optional<double> ramp_angle;
    bool order_by_depth = false;  // "orderByDepth"
};
ContourParams read_contour_params(const CAMParameters& prm);

// The first of a contour's parameters the generator cannot cut from: its
// refusal, or none.
std::optional<std::string> contour_params_fault(const ContourParams& p);

}  // namespace host::cam::detail
