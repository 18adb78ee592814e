// The photo shoot's reading of the design: what is visible, as world boxes
// with a name each, and the points the user picked in the dialog.
//
// The scan works on three levels because one giant box is the worst failure
// of a shoot: a kitchen modelled as one grouped component gives one box, which
// the scene analysis can only read as one run. So when the top level yields
// two boxes or fewer, the scan takes every leaf occurrence, then the root
// component's own bodies.
//
// What is never photographed is told by name: nested layouts ("Nest - ...",
// and "Failed_Nesting_Layout" where a layout's build failed), the room shell
// and appliances. An occurrence is judged by every component on its path, so
// the Sheet_N boards inside a layout, the walls inside the room and the parts
// of an appliance stay out at the leaf level too.
//
// Boxes and points leave as plain numbers, names as plain text. An item that
// cannot be read is left out with a warning in the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "morvel/imagery/photoshoot.h"

namespace morvel::photoshoot {

// True when a name marks something that is not photographed: after
// stripping and lower-casing it starts with one of the skipped prefixes, or
// with the failed layout's name. An empty name never is.
bool _skip_name(std::string_view name);

// Boxes (x0, y0, z0, x1, y1, z1), world cm, and the names of their
// components, parallel.
struct SceneBoxes {
    std::vector<camera::WorldBox> boxes;
    std::vector<std::string> names;
};

// The visible occurrences, in the given order, that no skipped name marks
// (their own component or one above them); light bulb off, or not visible,
// or no box: left out.
SceneBoxes _boxes_from(const std::vector<Ptr<host::fusion::Occurrence>>& occurrences);

// The scene and where it came from: "top-level occurrences", "leaf
// occurrences" or "root bodies", either of the first two followed by
// " + root bodies" when the root's bodies were added. Errors reading the root
// component or its collections reach the caller.
struct Scene {
    std::vector<camera::WorldBox> boxes;
    std::vector<std::string> names;
    std::string source;
};
Scene _gather_boxes(const Ptr<host::fusion::Design>& design);

// The world position of a picked entity: a sketch point's world geometry, a
// construction point's or a vertex's geometry; none for anything else.
std::optional<Vec3> _point_of(const Ptr<host::core::Base>& entity);

// The points picked in the selection input `input_id`, in selection order;
// empty for a missing input or one of another kind.
std::vector<Vec3> _capture_points(const Inputs& inputs, std::string_view input_id);

namespace detail {
// True when the occurrence's component, or the component of any occurrence
// above it, has a skipped name.
bool skipped_on_path(const Ptr<host::fusion::Occurrence>& occurrence);
}  // namespace detail

}  // namespace morvel::photoshoot
