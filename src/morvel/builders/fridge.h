// The fridge builder mixin: the fridge surround (two full-height legs, or
// one where a tall neighbour stands in for the other, and a top box between
// them over the open recess).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel/builders/builder_base.h"
#include "util/vec.h"

namespace morvel::builders {

class FridgeBuilderMixin : public virtual BuilderBase {
public:
    using Vec3 = util::Vec3;
    // Which legs the surround leaves out (a tall neighbour stands there) is
    // the plan's (fridge_sides::_fridge_tall_neighbors).

    // The surround in `cab_comp`: legs 5 cm wide on the sides asked for, the
    // top box (bottom, top, two sides, back) between them and one door over
    // it. A surround whose top box has no room for its two sides is refused
    // before anything is built. Failures end in one message box
    // ("Fridge cabinet creation failed: ...") and a status that is not built.
    BuildStatus _build_fridge_cabinet(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                      const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                      const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
                                      double cab_depth, double cab_thickness, double top_box_height,
                                      double door_thickness, units::Unit unit, Bodies& bodies,
                                      std::optional<double> back_thickness = 0.6, bool build_left = true,
                                      bool build_right = true);

protected:
    FridgeBuilderMixin() = default;
};

}  // namespace morvel::builders
