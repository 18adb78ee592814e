// The sheet thicknesses the shop stocks: its material list. They are the
// panel stock of the standard's "thickness" section (carcass, back, door,
// fridge leg, toe-kick); the drawer slides' thickness there is hardware, not
// a board. A part of any other thickness cannot be cut from a board the shop
// holds, so the builders make their parts from these (a thicker part
// stacked from them) and the supplier order asks only for these.
//
// Pure: no host calls.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "morvel/pure/standards_store/standards.h"

namespace morvel::sheet_stock {

// The keys of the "thickness" section that name a board's thickness.
inline constexpr std::array<std::string_view, 5> PANEL_KEYS = {"carcass", "back", "door", "fridge_leg", "toekick"};

// Two thicknesses closer than this (cm, 0.05 mm) are one stock: a measured
// thickness is held to 0.001 mm, a written one to what the shop wrote.
inline constexpr double SAME_THICKNESS_CM = 0.005;

// The stocked thicknesses of `standard`, in cm, thinnest first, each once;
// a key that holds no positive finite number is passed over.
std::vector<double> stocked_thicknesses_cm(const standards::Record& standard);
// Those of the active standard.
std::vector<double> stocked_thicknesses_cm();

// Whether `thickness_cm` is one of `stocked`, to `tolerance_cm` (a
// thickness rounded in a coarser unit needs half that unit's step).
bool is_stocked(double thickness_cm, const std::vector<double>& stocked, double tolerance_cm = SAME_THICKNESS_CM);

// The list as the shop reads it, in millimetres: "6, 16, 18, 19, 50 mm".
std::string list_text_mm(const std::vector<double>& stocked);

}  // namespace morvel::sheet_stock
