// Drawn kitchens from a seed: a design file a cabinet maker could write from
// the codes sheet and the design-file page alone, over the room shapes
// (rectangular, L, U, a chamfered corner, a chimney breast; low and high
// ceilings; windows and doors in the walls) and the codes (runs and corners,
// covers and fillers, islands plain and divided, peninsulas, tall units and
// towers, plinths, wall units with hoods, lift-ups, glass and lights, face
// frames, gola, aluminium drawers, thicknesses, orientation arrows, widths
// at and next to their limits, and some wrong or contradicting codes).
//
// The same seed gives the same file with every compiler (util::Random).
// Pure: no host; the file is a JSON value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"

namespace morvel::kitchen_gen {

struct Kitchen {
    std::uint64_t seed = 0;
    util::OrderedJson design;           // the design file
    std::vector<std::string> features;  // what the generator drew, one word each ("L-room", "island", ...)
};

Kitchen generate(std::uint64_t seed);

// "3 5 9-12" or "3,5,9-12": the seeds listed, ranges included; throws
// std::invalid_argument naming what it cannot read.
std::vector<std::uint64_t> parse_seeds(const std::string& text);

}  // namespace morvel::kitchen_gen
