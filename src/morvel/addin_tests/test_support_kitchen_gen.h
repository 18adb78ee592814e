// Drawn kitchens from a seed: a design file a cabinet maker could write from
// the codes sheet and the design-file page alone, over the room shapes
// (rectangular, L, U, a chamfered corner, a chimney breast; low and high
// ceilings; windows and doors in the walls) and every code of the sheet in
// each place it may be written (runs, blind corners drawn with their height
// alone and L corner units, covers and fillers, islands plain, hollow,
// divided and with two boxes, peninsulas, tall units and towers, wall units),
// values at and beside their limits, orientation arrows drawn as the sheet
// says (construction-line triangles inside the cabinet, apex toward its
// front), and what users draw wrong: contradicting and unknown codes, an
// island against a run, a cabinet drawn into a run's end or over another, a
// cabinet into a chimney breast, a door behind a run.
//
// The same seed gives the same file with every compiler (util::Random).
// Pure: no host; the file is a JSON value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace morvel::kitchen_gen {

// Where a cabinet's codes are written, as the codes sheet and the design
// page allow them: a run along a wall, a corner box or unit, an island's
// carcass box or one compartment of it, a peninsula, a tall unit, a wall
// unit.
enum class Context { Run, Corner, IslandBox, IslandCompartment, Peninsula, Tall, Wall };
std::string_view context_name(Context c);

struct Kitchen {
    std::uint64_t seed = 0;
    util::OrderedJson design;           // the design file
    std::vector<std::string> features;  // what the generator drew, one word each ("L-room", "island", ...)
    // Every text written in a cabinet, with where it stands.
    std::vector<std::pair<Context, std::string>> texts;
};

Kitchen generate(std::uint64_t seed);

// "3 5 9-12" or "3,5,9-12": the seeds listed, ranges included; throws
// std::invalid_argument naming what it cannot read.
std::vector<std::uint64_t> parse_seeds(const std::string& text);

}  // namespace morvel::kitchen_gen
