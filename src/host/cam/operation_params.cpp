/*
 * Turns an operation's named parameters into typed records, then judges the contour record
 * separately. The readers reject nothing: an absent parameter becomes a fallback and an unusable
 * number is stored as it stands. Switches such as "group_tabs" decide whether an optional part of
 * the record is filled, and contour_params_fault looks only at filled parts. It therefore has to
 * run on the record that read_contour_params returns before anything is cut from it.
 */
#include "host/cam/operation_params.h"

#include <cmath>

namespace host::cam::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A height's mode and offset; `pick` maps the mode's text (none where the
// operation has no such parameter) to where the height is measured from.
template <class Pick>
HeightRef height_ref(const CAMParameters& prm, const char* mode, const char* offset, const HeightRef& fallback, Pick pick) {
    // Mode and offset fall back independently: with the mode "from stock top" present but the
    // offset absent, a clearance becomes StockTop with the fallback offset 1.0.
    const std::optional<std::string> m = read_text(prm, mode);
    return {m ? pick(*m) : fallback.from, read_number(prm, offset).value_or(fallback.offset)};
}

}  // namespace

MachiningParams read_machining_params(const CAMParameters& prm) {
    // Left untouched as the source of the height fallbacks, so those defaults live only in the
    // record's initialisers.
    const MachiningParams d;
    MachiningParams p;
    p.retract = height_ref(prm, "retractHeight_mode", "retractHeight_offset", d.retract,
                           [](const std::string& m) { return m == "from origin" ? HeightFrom::Origin : HeightFrom::StockTop; });
    p.clearance = height_ref(prm, "clearanceHeight_mode", "clearanceHeight_offset", d.clearance, [](const std::string& m) {
        return m == "from origin" ? HeightFrom::Origin : m == "from stock top" ? HeightFrom::StockTop : HeightFrom::Retract;
    });
    p.top = height_ref(prm, "topHeight_mode", "topHeight_offset", d.top, [](const std::string& m) {
        return m == "from contour" ? HeightFrom::Contour : m == "from origin" ? HeightFrom::Origin : HeightFrom::StockTop;
    });
    // Text that matches no branch ends at Contour, the same place an absent mode gives.
    p.bottom = height_ref(prm, "bottomHeight_mode", "bottomHeight_offset", d.bottom, [](const std::string& m) {
        return m == "from stock top"      ? HeightFrom::StockTop
               : m == "from stock bottom" ? HeightFrom::StockBottom
               : m == "from origin"       ? HeightFrom::Origin
                                          : HeightFrom::Contour;
    });
    // With the switch on, vertical_stock is filled even when its parameter is absent (as 0); with
    // it off it stays empty, so a reader can tell the two apart.
    if (read_bool(prm, "useStockToLeave").value_or(false)) {
        p.radial_stock = read_number(prm, "stockToLeave").value_or(0);
        p.vertical_stock = read_number(prm, "verticalStockToLeave").value_or(0);
    }
    // The 0.5 applies only when the switch is on and the step itself is absent.
    if (read_bool(prm, "doMultipleDepths").value_or(false)) p.stepdown = read_number(prm, "maximumStepdown").value_or(0.5);
    return p;
}

ContourParams read_contour_params(const CAMParameters& prm) {
    ContourParams p;
    p.machining = read_machining_params(prm);
    p.compensation_off = read_text(prm, "compensationType").value_or("computer") == "off";
    p.side = read_text(prm, "compensation").value_or("right") == "left" ? -1.0 : 1.0;
    if (read_bool(prm, "group_tabs").value_or(false)) {
        TabParams t;
        t.shape = read_text(prm, "tabShape").value_or("rectangular") == "triangular" ? motion::TabShape::Triangular
                                                                                       : motion::TabShape::Rectangular;
        // An absent size becomes 0, which contour_params_fault refuses, whereas an absent distance
        // gets a usable 10.
        t.width = read_number(prm, "tabWidth").value_or(0);
        t.height = read_number(prm, "tabHeight").value_or(0);
        t.by_count = read_text(prm, "tabPositioning").value_or("distance") == "tabCount";
        t.per_contour = read_number(prm, "tabsPerContour").value_or(0);
        t.spacing = read_number(prm, "tabDistance").value_or(10);
        if (const ParamData* d = find(prm, "tabPositions")) t.picked = d->objects;
        p.tabs = std::move(t);
    }
    // Both conditions are needed; an absent "rampType" counts as a plunge and leaves ramp_angle
    // empty.
    if (read_bool(prm, "doRamp").value_or(false) && read_text(prm, "rampType").value_or("plunge") == "profile")
        p.ramp_angle = read_number(prm, "rampAngle").value_or(0);
    p.order_by_depth = read_bool(prm, "orderByDepth").value_or(false);
    return p;
}

std::optional<std::string> contour_params_fault(const ContourParams& p) {
    if (const auto& t = p.tabs) {
        // The comparisons are negated so that NaN is refused too; isfinite adds infinity.
        if (!(std::isfinite(t->width) && t->width > 0) || !(std::isfinite(t->height) && t->height > 0))
            return "the tab width and height must be positive lengths";
        // Only the value the chosen positioning uses is judged. A count of 0 passes, -2 does not.
        if (t->by_count && t->per_contour < 0) return "the tab count is negative";
        if (!t->by_count && !(t->spacing > 0)) return "the tab distance is not a positive length";
    }
    // Both bounds are excluded: 10 degrees (about 0.175) passes, 0 and 90 degrees are refused.
    if (p.ramp_angle && !(*p.ramp_angle > 0 && *p.ramp_angle < kPi / 2))
        return "the ramp angle must lie between 0 and 90 degrees";
    return std::nullopt;
}

}  // namespace host::cam::detail
