// Divided cabinets: the size rules of the divided builder
// (CabinetBuilderMixin::_build_divided_cabinet_interior, divided.cpp), which
// splits one carcass by full-height dividers into compartments.
//
// Frame: cabinet-local cm; x from the carcass's left outer face (0) to its
// right outer face (cab_width).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvel::builders {

// The clear spans of the compartments that dividers of thickness t centred
// at `centres` (ascending) leave in a carcass cab_width wide: entry k is
// compartment k from the left, [left[k], right[k]].
struct CompartmentSpans {
    std::vector<double> left;
    std::vector<double> right;
};
CompartmentSpans compartment_spans(double cab_width, double t, const std::vector<double>& centres);

// One warning line per divider centre that lies closer than t to the centre
// before it, or nearer than 1.5 t to an outer face of the carcass.
std::vector<std::string> divider_centre_warnings(const std::string& who, double cab_width, double t,
                                                 const std::vector<double>& centres);

// The drawer height and the spacing between drawers (and at both ends) of a
// stack of `count` drawers in the clear height cab_height - 2 t. A wanted
// height (none or 0: none) that fits is kept and the height left over is
// spread over the gaps of a stack of two or more; one that does not fit
// shrinks so that the stack fills the clear height. Throws
// std::invalid_argument for a count below 1.
struct DrawerMetrics {
    double height;
    double spacing;
};
DrawerMetrics drawer_metrics(double cab_height, double t, double drawer_spacing,
                             std::optional<double> user_drawer_height, int count);

// The aluminium slider length (cm) of a drop-down item such as "450mm":
// every "mm" removed, read as a decimal number, divided by 10; none when the
// rest is no finite number.
std::optional<double> slider_length_cm(const std::string& item);

}  // namespace morvel::builders
