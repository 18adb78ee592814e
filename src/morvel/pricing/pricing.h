// The price book's shared keys: the settings folder the pricing files and
// the supplier catalogue live in, and the label that names one material
// combination (material, thickness, finish) the same way whatever unit its
// thickness came in. Pure: no host calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvel::pricing {

// The settings folder: $MORVEL_SETTINGS_DIR when set and not empty, else
// ~/Documents/Morvel_Settings. Does not create it; throws when no home folder
// can be named.
std::filesystem::path settings_dir();

// "<material> <t>mm <color>": the thickness converted to millimetres from
// `unit` ("mm", "cm" or "in"; any other text counts as millimetres) and
// rounded half-even to the nearest 0.5 mm, `t` in "%g" form; the colour left
// out when empty, "?" for an empty material. "Plywood" at 1.8 cm, 18 mm or
// 0.71 in with "White" all give "Plywood 18mm White". A thickness that is not
// a finite number throws std::invalid_argument.
std::string combo_label(std::string_view material, double thickness, std::string_view color, std::string_view unit);

}  // namespace morvel::pricing
