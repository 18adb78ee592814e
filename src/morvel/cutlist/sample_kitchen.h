// The small run of base cabinets the cut-list drivers measure and nest
// (`morvel-host takeoff`, `morvel-host nest-layout`), built in one place.
//
// Three carcasses along x, each a component of its own: Cabinet_Sink_800
// (80 cm, no shelf), Cabinet_Drawers_600 (60 cm, a shelf) and
// Cabinet_Base_450 (45 cm, a shelf), each with a door and six rows of shelf
// pins per column. The last is turned a quarter about z and set back, so
// that parts come from moved and turned occurrences. Every hole is recorded
// as a machining feature on its panel, as the cabinet builders record theirs;
// doors are laminated MDF, every other panel laminated plywood.
#pragma once

#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"

namespace morvel::sample_kitchen {

// Builds the run into `design`'s root component and gives its bodies (as
// the occurrences hold them) in building order. A hole of no feature kind
// throws std::logic_error.
std::vector<host::Ptr<host::fusion::BRepBody>> build(const host::Ptr<host::fusion::Design>& design);

}  // namespace morvel::sample_kitchen
