// The fridge builder mixin: which legs of a fridge surround a tall neighbour
// can stand in for, and the surround itself (two full-height legs and a top
// box between them over the open recess).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvel/builders/builder_base.h"
#include "util/vec.h"

namespace morvel::builders {

// "(x,y,z)" with two decimals each, or "None" without a vector.
std::string _fmt_vec(const std::optional<std::array<double, 3>>& u);

class FridgeBuilderMixin : public virtual BuilderBase {
public:
    using Vec3 = util::Vec3;
    // (skip_left, skip_right): whether a tall rectangle of the batch stands
    // flush against the fridge's x = 0 or x = W side over at least 0.3 D of
    // its depth. Tall: its texts give the kind "fridge" or "tower", or its
    // height (its own, else ui_height_cm) is at least 0.8 fridge_h. The scan,
    // every neighbour near a side and the result are traced to the log.
    // Errors of the text lookup or parser reach the caller.
    std::pair<bool, bool> _fridge_tall_neighbors(const std::vector<BatchRect>& rect_iterations, std::size_t idx,
                                                 const Vec3& pos, const std::optional<Vec3>& wdir,
                                                 const std::optional<Vec3>& ddir, double W, double D,
                                                 std::optional<double> ui_height_cm, double fridge_h);

    // The surround in `cab_comp`: legs 5 cm wide on the sides asked for, the
    // top box (bottom, top, two sides, back) between them and one door over
    // it. A surround whose top box has no room for its two sides is refused
    // before anything is built. Failures end in one message box
    // ("Fridge cabinet creation failed: ...") and a status that is not built.
    BuildStatus _build_fridge_cabinet(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                      const Ptr<CommandInputs>& inputs, const Ptr<Component>& cab_comp,
                                      const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
                                      double cab_depth, double cab_thickness, double top_box_height,
                                      double door_thickness, const std::string& unit_type, Bodies& bodies,
                                      std::optional<double> back_thickness = 0.6, bool build_left = true,
                                      bool build_right = true);

protected:
    FridgeBuilderMixin() = default;
};

}  // namespace morvel::builders
