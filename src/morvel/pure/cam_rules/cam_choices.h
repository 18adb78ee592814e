// The words of CAM preparation's choices, read once where the text enters
// (the Prepare CAM dialog, a sheet file of `cam-plan`, a caller's options)
// and carried as values from there on: how the parts are held while they
// are cut out, and how the hinge cups are machined.
//
// Pure: no host calls.
#pragma once

#include <string_view>

namespace morvel::cam_choices {

// How the parts are held: holding tabs with their removal passes, an onion
// skin freed by a finish pass, or the vacuum table alone.
enum class HoldMode { Tabs, Onion, None };

// The mode a word names: "tabs" and "onion" as written; every other word
// (another capitalisation and the empty word among them) holds by the
// vacuum alone.
HoldMode hold_mode_of(std::string_view word);
// The mode a dialog item names, in any case: one that names an onion skin,
// else one that says "none", else tabs.
HoldMode hold_mode_of_item(std::string_view item);
// "tabs", "onion" or "none".
std::string_view word(HoldMode mode);

// How the hinge cups are machined: drilled, or milled as a 2D pocket.
enum class HingeCut { Drill, Pocket };

// The cut a text names: one that names a pocket, in any case ("2D Pocket",
// "pocket"), mills; every other drills.
HingeCut hinge_cut_of(std::string_view text);
// "drill" or "pocket".
std::string_view word(HingeCut cut);

}  // namespace morvel::cam_choices
