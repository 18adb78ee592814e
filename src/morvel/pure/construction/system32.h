// The 32 mm drilling system as numbers: the vertical hole row of a side
// panel, shelf heights on pins in that row, and the mounting-plate holes of
// each hinge cup (how many cups an edge takes is hinge_kinds::hinge_count). Every length is in centimetres.
//
// The row's sizes are the shop standard's system32.* keys, read through the
// build's standard. Kept here: the pitch's fall-back, for a standard whose
// pitch is no usable number, and the first hole and plate spacing as the
// rules' own defaults, which the builders always pass.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.h"

namespace morvel::system32 {

inline constexpr double PITCH_CM = 3.2;
inline constexpr double FIRST_HOLE_CM = 0.95;
inline constexpr double PLATE_SPACING_CM = 3.2;

// A pitch below this is not a drilling pitch (holes would overlap): the
// default pitch is used instead, with a warning.
inline constexpr double MIN_PITCH_CM = 0.5;
// No hole row holds more holes than this (a 32 m row at the default pitch).
inline constexpr std::size_t MAX_HOLES = 1000;

// The pitch to drill with, from the shop standard's system32.pitch value: a
// number of at least MIN_PITCH_CM is taken as is; anything else (missing,
// text, zero, negative, tiny, not finite) gives PITCH_CM and a warning line.
double usable_pitch(const util::Json& value, std::vector<std::string>* warnings = nullptr);

// Hole centres first + m*pitch (m >= 0) within [z_lo, z_hi] (1e-9 either
// side), each rounded to 6 decimals, ascending. Empty for a non-positive
// pitch or an inverted range; a positive pitch below MIN_PITCH_CM (or an
// infinite one) drills at PITCH_CM and adds usable_pitch's warning line to
// `warnings`; never more than MAX_HOLES holes.
std::vector<double> hole_column(double z_lo, double z_hi, double first = FIRST_HOLE_CM, double pitch = PITCH_CM,
                                std::vector<std::string>* warnings = nullptr);

// The hole nearest z (the lower one on a tie, the first of equal values);
// z itself when the column is empty.
double snap(double z, const std::vector<double>& column);

struct ShelfPlan {
    // Shelf-underside heights, one per shelf that fits, lowest first; never
    // two at one height.
    std::vector<double> heights;
    // 1-based numbers (from the bottom) of the shelves that did not fit.
    std::vector<int> not_fitted;
    // A warning for the caller to show, naming its cabinet, when some
    // shelves did not fit ("2 of 7 shelves did not fit and were left out
    // (shelf 6, 7)").
    std::optional<std::string> warning;
};

// Shelves spread evenly over the clear height, snapped to the hole row (a
// shelf that meets the one below is pushed up one hole). A shelf that finds no
// free hole above the one below, or any shelf of a carcass without clear
// height, is left out and reported.
ShelfPlan shelf_positions(int shelf_count, double cab_height, double cab_thickness, double pin_seat,
                          const std::vector<double>& column);

// The two mounting-plate holes of a cup: (cup_z - spacing/2, cup_z + spacing/2).
std::pair<double, double> plate_holes(double cup_z, double spacing = PLATE_SPACING_CM);

// Cups move this far at most so that their plates land on the column.
inline constexpr double PLATE_MAX_MOVE_CM = 1.6;

// Cup heights that put both mounting-plate holes of each cup on holes of the
// line-bored column. `free_holes` are the heights of the column's holes in
// the plate row that nothing else uses (line bores; a shelf pin is no free
// hole), ascending. A cup moves to the middle of the nearest pair of
// neighbouring free holes `spacing` apart (the lower pair on a tie) when that
// lies at most `max_move` from it, rounded to 6 decimals; otherwise it keeps
// its height. So with a spacing that is not the column's pitch, or cups
// beyond the column, nothing moves.
//
// A cup with a shelf pin of `pins` (the pins' heights in the plate row)
// within spacing/2 + max_move of it would hang its plate on the pin's shelf:
// it moves on to the nearest free pair within max_move + spacing instead
// (one pitch further), staying within [lo, hi], so the shelf keeps its four
// pins and the plate stands clear of it.
std::vector<double> cups_on_column(const std::vector<double>& cup_zs, const std::vector<double>& free_holes,
                                   double spacing = PLATE_SPACING_CM, double max_move = PLATE_MAX_MOVE_CM,
                                   const std::vector<double>& pins = {}, double lo = -1e9, double hi = 1e9);

}  // namespace morvel::system32
