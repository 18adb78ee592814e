/*
 * Makes the text key under which one sheet material is stored and looked up, whatever unit its
 * thickness came in, and names the settings folder.
 */
#include "morvel/pricing/pricing.h"

#include <cmath>
#include <stdexcept>

#include "util/format.h"
#include "util/numeric.h"
#include "util/paths.h"

namespace morvel::pricing {

std::filesystem::path settings_dir() { return util::settings_dir(false); }

namespace {

double mm_per_unit(std::string_view unit) {
    if (unit == "cm") return 10.0;
    if (unit == "in") return 25.4;
    return 1.0;
}

}  // namespace

std::string combo_label(std::string_view material, double thickness, std::string_view color, std::string_view unit) {
    // Tested before any arithmetic: "%g" would print "nan" or "inf" into the key without
    // complaint.
    if (!std::isfinite(thickness))
        throw std::invalid_argument("combo_label: the thickness is not a finite number");
    // Two steps per millimetre, ties to even: 18.034 mm (0.71 in) and
    // 17.98 mm both land on 18.
    double mm = util::round_half_even(thickness * mm_per_unit(unit) * 2.0) / 2.0;
    // Negative zero equals 0.0, so the assignment drops its sign: -0.1 mm doubles to -0.2 and
    // rounds to -0.
    if (mm == 0.0) mm = 0.0;  // no "-0mm"
    std::string out = material.empty() ? std::string("?") : std::string(material);
    out += " " + util::format("%g", mm) + "mm";
    if (!color.empty()) out += " " + std::string(color);
    return out;
}

}  // namespace morvel::pricing
