// ValueInput: how lengths and other reals are handed to the host (a value,
// centimetres for lengths).
#pragma once

#include <string>

#include "host/base.h"

namespace host::core {

class ValueInput : public Base {
public:
    static Ptr<ValueInput> createByReal(double value);
    // An expression such as "18 mm" or "2.5"; the host evaluates it when used.
    static Ptr<ValueInput> createByString(std::string_view expression);

    std::string objectType() const override { return classType(); }
    static std::string classType() { return "host::core::ValueInput"; }

    double realValue() const;
    std::string stringValue() const;
    // True when made by createByReal.
    bool isReal() const;

    ValueInput(bool real, double value, std::string expression);

private:
    bool real_;
    double value_;
    std::string expression_;
};

// Centimetres per unit of a length unit text ("mm", "cm", "m", "in", "ft");
// 0 for "" and for a unit that is not a length.
double cm_per_unit(std::string_view unit);

// Evaluates "18 mm", "1.8", "2 in" into centimetres for a length unit (a bare
// number is taken in `default_unit`), or the plain number when default_unit is "".
// Throws HostError(InvalidArgument) for text that is no value.
double evaluate_expression(std::string_view expression, std::string_view default_unit);

}  // namespace host::core
