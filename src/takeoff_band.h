// The edge-banding rules the cut-list engine uses, in one place: the part
// type's banded edges, the finished-size deduction and the tape length.
//
// They come from morvel::bandrules; until that module is part of the build,
// the engine keeps the plain arithmetic here and bands only what a body's
// band override attribute names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#if __has_include("morvel/bandrules.h")
#include "morvel/bandrules.h"
#define TAKEOFF_HAVE_BANDRULES 1
#endif

namespace takeoff::band {

#ifdef TAKEOFF_HAVE_BANDRULES
inline constexpr double DEFAULT_BAND_THICKNESS_MM = morvel::bandrules::DEFAULT_BAND_THICKNESS_MM;
inline std::string normalize_sides(std::string_view v) { return morvel::bandrules::normalize_sides(v); }
inline std::string banded_edges(std::string_view name, const std::optional<std::string>& override_) {
    return morvel::bandrules::banded_edges(name, override_);
}
inline std::pair<double, double> finished_size_deduction_cm(std::string_view sides, double t) {
    return morvel::bandrules::finished_size_deduction_cm(sides, t);
}
inline double banded_length_cm(std::string_view sides, double w, double h) {
    return morvel::bandrules::banded_length_cm(sides, w, h);
}
#else
inline constexpr double DEFAULT_BAND_THICKNESS_MM = 1.5;

inline std::string normalize_sides(std::string_view v) {
    bool has[4] = {false, false, false, false};
    for (char c : v) {
        switch (c) {
            case 'N': case 'n': has[0] = true; break;
            case 'E': case 'e': has[1] = true; break;
            case 'S': case 's': has[2] = true; break;
            case 'W': case 'w': has[3] = true; break;
            default: break;
        }
    }
    std::string out;
    const char letters[4] = {'N', 'E', 'S', 'W'};
    for (int i = 0; i < 4; ++i)
        if (has[i]) out += letters[i];
    return out;
}

inline std::string banded_edges(std::string_view /*name*/, const std::optional<std::string>& override_) {
    if (override_ && !override_->empty()) return normalize_sides(*override_);
    return "";
}

inline std::pair<double, double> finished_size_deduction_cm(std::string_view sides, double t) {
    const std::string s = normalize_sides(sides);
    double dw = 0.0, dh = 0.0;
    for (char c : s) {
        if (c == 'E' || c == 'W') dw += t;
        if (c == 'N' || c == 'S') dh += t;
    }
    return {dw, dh};
}

inline double banded_length_cm(std::string_view sides, double w, double h) {
    double total = 0.0;
    for (char c : normalize_sides(sides)) total += (c == 'N' || c == 'S') ? w : h;
    return total;
}
#endif

}  // namespace takeoff::band
