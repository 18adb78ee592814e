// The bodies a setup machines as OpenCASCADE holds them, in the setup's work
// coordinates (cm), for tests that judge machining against the model: per
// body its name, its height range, every planar face that looks up (its
// height and its loops, even-odd filled: the surface the tool may come down
// to), the outline of its underside (the outer loop of its lowest downward
// face) and its holes that open upward (vertical cylinders of empty space:
// centre, diameter, top and bottom). A loop is its vertices in order: [x, y]
// where a straight edge leaves, [x, y, cx, cy, sweep] where an arc about
// (cx, cy) turns `sweep` radians (counter-clockwise positive) to the next
// vertex; other curves are followed to 0.2 µm as straight edges. It reads
// the host's state directly and counts no call.
#pragma once

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "host/cam/internal.h"

namespace host::test {

// {"bodies": [...]} of `setup` in the frame `f`; an empty list when the
// frame has none.
util::OrderedJson laid_bodies_json(const cam::detail::SetupState& setup, const cam::detail::Frame& f);

}  // namespace host::test
