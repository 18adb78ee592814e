// Which perimeter edges of a sheet part are edge-banded, decided from the
// body's name (or an explicit override), and the arithmetic that follows:
// tape length, edges in the nested-board frame, finished-size deduction.
//
// The edge-side string names banded edges with the letters N, E, S, W, each
// at most once and in that order (N/S run along the width, E/W along the
// height, in the flat-lay frame). Every function normalises what it is given.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace morvel::bandrules {

inline constexpr double DEFAULT_BAND_THICKNESS_MM = 1.5;

using EdgeSet = std::set<char>;

// Category text of a body name (its banding in the body-name table,
// morvel/rules/body_names.h); "other" when no row answers.
std::string classify(const std::optional<std::string_view>& name);
// Edge set of the deciding rule; empty when none matches.
EdgeSet _rule_edges(const std::optional<std::string_view>& name);
// The canonical edge-side string of any text (other characters dropped).
std::string normalize_sides(const std::optional<std::string_view>& value);
// The override when present and not empty (normalised), else the name rule.
std::string banded_edges(const std::optional<std::string_view>& name,
                         const std::optional<std::string_view>& override_sides = std::nullopt);
// Total tape length, in the unit of the two lengths.
double banded_length_cm(const std::optional<std::string_view>& sides, double width_cm, double height_cm);
// Edges after `turns` counter-clockwise quarter turns (any integer).
std::string board_frame_edges(const std::optional<std::string_view>& sides, long turns);
// (dw, dh): what to take off the width and off the height.
std::pair<double, double> finished_size_deduction_cm(const std::optional<std::string_view>& sides,
                                                     double band_thickness_cm);

}  // namespace morvel::bandrules
