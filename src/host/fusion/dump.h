// The design as deterministic text, for comparison with golden files:
// components (names, occurrences, transforms), bodies (names, tight boxes,
// volumes, material, appearance, opacity, visibility, attributes with their
// exact text), mesh bodies, sketches (name, plane, visibility, curves with
// construction flags, points, texts with height and placement), construction
// planes and points, features in timeline order, user parameters and the
// design's appearances. Numbers are rounded to 6 decimals. Reads the model
// directly: a dump counts no host calls and meets no fault rule.
#pragma once

#include <string>

#include "host/fusion/design.h"

namespace host::test {

std::string dump_design(const Ptr<host::fusion::Design>& design);

}  // namespace host::test
