// Which perimeter edges of a sheet part are edge-banded, decided from the
// body's name (or an explicit override), and the arithmetic that follows:
// tape length, edges in the nested-board frame, finished-size deduction.
//
// The edge-side string names banded edges with the letters N, E, S, W, each
// at most once and in that order (N/S run along the width, E/W along the
// height, in the flat-lay frame), the full edges of the part's blank. An
// L-shaped part's notch, the corner its outline leaves out of the blank, has
// two edges of its own: "notch" names both, after the letters and a "+"
// ("S+notch"; "notch" alone when no full edge is banded). Every function
// normalises what it is given.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace morvel::bandrules {

inline constexpr double DEFAULT_BAND_THICKNESS_MM = 1.5;

// The word that names the two edges of an L-shaped part's notch.
inline constexpr std::string_view NOTCH = "notch";

using EdgeSet = std::set<char>;

// A body's banding records: "sides", an edge-side string that takes the
// name rule's place, and "front", the edges of the part that face the room
// as the builder set its front, a JSON array of segments [[x0, y0, z0], [x1,
// y1, z1]] in cm in the body's component frame (an L corner's notch edges).
inline constexpr std::string_view GROUP = "morvel.bandrules";
inline constexpr std::string_view SIDES_ATTRIBUTE = "sides";
inline constexpr std::string_view FRONT_ATTRIBUTE = "front";

// Category text of a body name (its banding in the body-name table,
// trade/body_names.h); "other" when no row answers.
std::string classify(const std::optional<std::string_view>& name);
// Edge set of the deciding rule; empty when none matches.
EdgeSet _rule_edges(const std::optional<std::string_view>& name);
// The canonical edge-side string of any text: the letters (other characters
// dropped), then "+notch" when the text holds the word "notch" (any case).
std::string normalize_sides(const std::optional<std::string_view>& value);
// The letters alone (the full edges of the blank), canonical.
std::string edge_letters(const std::optional<std::string_view>& value);
// Whether the text bands the notch's edges.
bool bands_notch(const std::optional<std::string_view>& value);
// The override when present and not empty (normalised), else the name rule.
std::string banded_edges(const std::optional<std::string_view>& name,
                         const std::optional<std::string_view>& override_sides = std::nullopt);
// Total tape length, in the unit of the lengths: the lettered edges' and,
// when the notch is banded, `notch_cm` (the length of its two edges).
double banded_length_cm(const std::optional<std::string_view>& sides, double width_cm, double height_cm,
                        double notch_cm = 0.0);
// Edges after `turns` counter-clockwise quarter turns (any integer); the
// notch stays the notch.
std::string board_frame_edges(const std::optional<std::string_view>& sides, long turns);
// (dw, dh): what to take off the width and off the height (the lettered
// edges': a banded notch leaves the blank as it is).
std::pair<double, double> finished_size_deduction_cm(const std::optional<std::string_view>& sides,
                                                     double band_thickness_cm);

}  // namespace morvel::bandrules
