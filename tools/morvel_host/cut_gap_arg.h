// The value of `--cut-gap MM`: the cut list dialog's "Cut Gap (Blade Width)"
// in millimetres, as the command line gives it. One reader, so that every
// subcommand that takes the option refuses the same values in the same words.
#pragma once

#include <charconv>
#include <optional>
#include <string>

#include "orvane/cut_gap.h"

namespace driver {

// The usage words of the option and why a shop sets it.
inline constexpr const char* CUT_GAP_USAGE = "[--cut-gap MM]";
inline constexpr const char* CUT_GAP_HELP =
    "--cut-gap MM  \"Cut Gap (Blade Width)\": the gap between nested parts in mm (default 3, for a\n"
    "                  CNC's 3 mm cutter); the cutter runs in the gap: --cut-gap 6 for the shipped\n"
    "                  6 mm end mill (a table saw's blade takes 3.2 mm)";

// The bounds of the gap in millimetres (orvane::cut_gap::NARROWEST, WIDEST).
inline constexpr double CUT_GAP_MIN_MM = orvane::cut_gap::NARROWEST.mm();
inline constexpr double CUT_GAP_MAX_MM = orvane::cut_gap::WIDEST.mm();

// The gap, or none with `why` set: the whole text must be a
// plain decimal number of millimetres (digits, at most one point between
// digits: no sign, exponent, hexadecimal or white space) from CUT_GAP_MIN_MM
// to CUT_GAP_MAX_MM.
inline std::optional<orvane::CutGap> cut_gap_of(const std::string& mm, std::string& why) {
    // What the refusal shows of the text: a page of digits is no gap to quote.
    const std::string shown = mm.size() > 40 ? mm.substr(0, 40) + "..." : mm;
    std::size_t digits = 0, points = 0;
    for (const char c : mm) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++points;
        else digits = 0, points = 2;  // anything else: no plain decimal
    }
    const bool plain = digits > 0 && points <= 1 && mm.front() != '.' && mm.back() != '.';
    double v = 0.0;
    if (!plain || std::from_chars(mm.data(), mm.data() + mm.size(), v).ptr != mm.data() + mm.size()) {
        why = "--cut-gap: '" + shown + "' is not a number of millimetres in plain decimal (such as 6 or 3.2)";
        return std::nullopt;
    }
    if (!(v >= CUT_GAP_MIN_MM && v <= CUT_GAP_MAX_MM)) {
        why = "--cut-gap: " + shown + " mm is outside 0.1 to 50 mm";
        return std::nullopt;
    }
    return orvane::CutGap::from_mm(v);
}

}  // namespace driver
