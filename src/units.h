// The add-in's length unit, conversions between units, and the stock-sheet
// sizes. Lengths stay centimetres inside the add-in; the current unit is what
// dialogs and a cut-list run show.
//
// The units are one row each. A unit is read once where its text comes in
// (the settings file, a dialog's drop-down, a command line's --unit, a board's
// name in a nested design) and carried as its value; where it is written out
// (a report's cell, a label, a file name) it is written as its code.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/files.h"

namespace units {

enum class Unit { Mm, Cm, In };

struct Row {
    Unit id;
    std::string_view code;   // the stored files', the reports' and the host's spelling
    std::string_view item;   // the dialogs' drop-down item
    double cm;               // centimetres in one unit
    int decimals;            // the places of a plain number in the unit
    std::string_view long_code;  // the unit a long total (a roll of tape) is given in
    double per_long;         // units in one long unit
    bool remembered;         // picked in a dialog, it becomes the current unit
};

inline constexpr std::array<Row, 3> ROWS = {{
    {Unit::Mm, "mm", "Millimeters", 0.1, 1, "m", 1000.0, true},
    {Unit::Cm, "cm", "Centimeters", 1.0, 2, "m", 100.0, false},
    {Unit::In, "in", "Inches", 2.54, 2, "ft", 12.0, true},
}};

static_assert([] {
    for (std::size_t i = 0; i < ROWS.size(); ++i)
        if (static_cast<std::size_t>(ROWS[i].id) != i) return false;
    return true;
}(), "the rows lie in the order of Unit");

constexpr const Row& row(Unit u) { return ROWS[static_cast<std::size_t>(u)]; }
constexpr std::string_view code(Unit u) { return row(u).code; }
constexpr std::string_view item(Unit u) { return row(u).item; }

// The unit a code names, exactly ("mm", "cm", "in"); none for any other text.
constexpr std::optional<Unit> of_code(std::string_view text) {
    for (const auto& r : ROWS)
        if (r.code == text) return r.id;
    return std::nullopt;
}

// The unit a drop-down item names, exactly; none for any other text.
constexpr std::optional<Unit> of_item(std::string_view text) {
    for (const auto& r : ROWS)
        if (r.item == text) return r.id;
    return std::nullopt;
}

// The current unit (mm by default), read from <settings>/units.json at the
// first call; a file naming no unit leaves mm.
Unit get_unit();
// Makes `unit` the current unit and persists it in <settings>/units.json. A
// failed save keeps the unit for this run and returns why (the caller shows it).
util::WriteResult set_unit(Unit unit);

// The host's unit text for value inputs: the unit's code.
std::string fusion_unit(Unit unit);

// The default stock sheet (width, height) in cm: the shop's board when its
// standard sets one (set_shop_sheet_cm), else the unit's own (preset_sheet_cm).
// The build's too-big check, the cut list's nest, the CAM setups cut from it,
// the supplier order and the quote all start from this one size.
std::pair<double, double> default_sheet_cm(Unit unit);
// The unit's own default sheet, whatever the shop set: 8 x 4 ft for inches,
// else 244 x 122.
std::pair<double, double> preset_sheet_cm(Unit unit);
// The board the active shop standard sets (width, height in cm), or none
// when it keeps the built-in one; set whenever a standard becomes active.
// A size that is not two finite lengths above zero is taken as none.
void set_shop_sheet_cm(std::optional<std::pair<double, double>> sheet_cm);

struct SheetPreset {
    std::string label;
    double width_cm;
    double height_cm;
};
std::vector<SheetPreset> sheet_presets();

constexpr double unit_to_cm(double value, Unit unit) {
    // A millimetre divides by ten rather than multiplying by 0.1, which is
    // not exact in binary: 18 mm is 1.8 cm to the last bit.
    return unit == Unit::Mm ? value / 10.0 : value * row(unit).cm;
}
constexpr double cm_to_unit(double value_cm, Unit unit) {
    return unit == Unit::Mm ? value_cm * 10.0 : value_cm / row(unit).cm;
}

// Inches rounded half-even to the nearest 1/16 and reduced: "23 1/2", "1/16", "0", "-1 1/4".
std::string format_fraction_inches(double inches);
// The number alone: mm with at most one decimal ("720", "18.5"); cm with at
// most two decimals, trailing zeros dropped; in as format_fraction_inches.
std::string format_measure(double value, Unit unit);

// Forgets the cached unit so that the next get_unit() reads the file again.
void reset_cache();

}  // namespace units
