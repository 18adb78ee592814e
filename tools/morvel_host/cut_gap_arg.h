// The value of `--cut-gap MM`: the cut list dialog's "Cut Gap (Blade Width)"
// in millimetres, as the command line gives it. One reader, so that every
// subcommand that takes the option refuses the same values in the same words.
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace driver {

// The usage words of the option and why a shop sets it.
inline constexpr const char* CUT_GAP_USAGE = "[--cut-gap MM]";
inline constexpr const char* CUT_GAP_HELP =
    "--cut-gap MM  the gap between nested parts in mm (default 3, a saw blade's width);\n"
    "                  a CNC's cutter runs in the gap: --cut-gap 6 for the shipped 6 mm end mill";

// The gap in centimetres, or none with `why` set ("--cut-gap: 'x' is not a
// positive number of millimetres"): the whole text must be one finite
// number above 0.
inline std::optional<double> cut_gap_cm_of(const std::string& mm, std::string& why) {
    const char* begin = mm.c_str();
    char* end = nullptr;
    const double v = mm.empty() ? 0.0 : std::strtod(begin, &end);
    if (mm.empty() || end != begin + mm.size() || !std::isfinite(v) || v <= 0.0) {
        why = "--cut-gap: '" + mm + "' is not a positive number of millimetres";
        return std::nullopt;
    }
    return v / 10.0;
}

}  // namespace driver
