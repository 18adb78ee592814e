// ValueInput: how lengths and other reals are handed to the host (a value,
// centimetres for lengths).
#pragma once

#include <string>

#include "host/base.h"
#include "host/core/geometry.h"

namespace host::core {

// ValueInput itself is the value type of host/core/geometry.h.

// Centimetres per unit of a length unit text ("mm", "cm", "m", "in", "ft");
// 0 for "" and for a unit that is not a length.
double cm_per_unit(std::string_view unit);

// Evaluates "18 mm", "1.8", "2 in" into centimetres for a length unit (a bare
// number is taken in `default_unit`), or the plain number when default_unit is "".
// Throws HostError(InvalidArgument) for text that is no value.
double evaluate_expression(std::string_view expression, std::string_view default_unit);

}  // namespace host::core
