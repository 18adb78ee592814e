/*
 * Turns text such as "18 mm" into centimetres for lengths or radians for angles, by reading a
 * number with strtod and looking up the remaining text in cm_per_unit(), where 0 marks a unit that
 * is no length.
 */
#include "host/core/value_input.h"

#include <cmath>
#include <cstdlib>

#include "util/text.h"

namespace host::core {



double cm_per_unit(std::string_view unit) {
    if (unit == "mm") return 0.1;
    if (unit == "cm") return 1.0;
    if (unit == "m") return 100.0;
    if (unit == "in") return 2.54;
    if (unit == "ft") return 30.48;
    return 0.0;
}

double evaluate_expression(std::string_view expression, std::string_view default_unit) {
    std::string text = util::strip(expression);
    auto bad = [&]() -> HostError {
        return HostError(ErrorKind::InvalidArgument, "'" + std::string(expression) + "' is not a value");
    };
    if (text.empty()) throw bad();
    const char* begin = text.c_str();
    char* end = nullptr;
    double number = std::strtod(begin, &end);
    // strtod leaves end at begin when it finds no number, and it accepts "inf" and "nan", which
    // isfinite() rejects.
    if (end == begin || !std::isfinite(number)) throw bad();
    std::string unit = util::strip(std::string_view(end));
    double default_cm = cm_per_unit(default_unit);
    if (unit.empty()) {
        if (default_cm > 0) return number * default_cm;
        if (default_unit == "deg") return number * M_PI / 180.0;
        return number;
    }
    double cm = cm_per_unit(unit);
    if (cm > 0) {
        // A length is refused under an angle default but accepted under an empty one: "2 in" gives
        // 5.08.
        if (default_cm <= 0 && !default_unit.empty()) throw bad();
        return number * cm;
    }
    if (unit == "deg" && (default_unit == "deg" || default_unit == "rad")) return number * M_PI / 180.0;
    if (unit == "rad" && (default_unit == "deg" || default_unit == "rad")) return number;
    throw bad();
}

}  // namespace host::core
