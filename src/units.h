// The add-in's length unit, conversions between units, and the stock-sheet
// sizes. Lengths stay centimetres inside the add-in; the current unit is what
// dialogs and a cut-list run show.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/files.h"

namespace units {

inline constexpr std::string_view MM = "mm";
inline constexpr std::string_view IN = "in";
inline constexpr std::string_view CM = "cm";

// The current unit ("mm" by default), read from <settings>/units.json at the
// first call.
std::string get_unit();
// Makes "mm", "in" or "cm" the current unit and persists it in
// <settings>/units.json; any other code throws std::invalid_argument. A failed
// save keeps the unit for this run and returns why (the caller shows it).
util::WriteResult set_unit(std::string_view code);

// The host's unit text for value inputs: "mm", "cm", "in"; anything else "cm".
std::string fusion_unit(std::string_view unit);

// The default stock sheet (width, height) in cm: 8 x 4 ft for "in", else 244 x 122.
std::pair<double, double> default_sheet_cm(std::string_view unit);

struct SheetPreset {
    std::string label;
    double width_cm;
    double height_cm;
};
std::vector<SheetPreset> sheet_presets();

// "mm" / 10, "in" * 2.54, "cm" unchanged; any other unit throws std::invalid_argument.
double unit_to_cm(double value, std::string_view unit);
double cm_to_unit(double value_cm, std::string_view unit);

// Inches rounded half-even to the nearest 1/16 and reduced: "23 1/2", "1/16", "0", "-1 1/4".
std::string format_fraction_inches(double inches);
// The number alone: mm with at most one decimal ("720", "18.5"); cm with at
// most two decimals, trailing zeros dropped; in as format_fraction_inches.
std::string format_measure(double value, std::string_view unit);

// Forgets the cached unit so that the next get_unit() reads the file again.
void reset_cache();

}  // namespace units
