// The corner builder mixin: the corner plan of a sketch batch (which drawn
// rectangles become L-shaped corner cabinets and which blind-corner boxes)
// and the side-facing corner door. The plan itself is worked out by the
// plain planner of morvel/pure/plans/corner_plan.h; the mixin hands it the
// combined builder's L-frame reader (each rectangle comes with its codes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/corner_plan.h"
#include "morvel/builders/builder_base.h"

namespace morvel::builders {

// The optional arguments of create_corner_door.
struct CornerDoorOptions {
    double door_thickness = 1.8;
    code_words::CornerType corner_type = code_words::CornerType::Left;  // any other: the right side
};

class CornerBuilderMixin : public virtual BuilderBase {
public:
    // The local frame and sizes of a six-corner L footprint given as a ring
    // of world corners (either winding, any start), or none when the ring is
    // not a clean L: six corners, each within about 20 degrees of square,
    // exactly one of them inner. Pure geometry. Throws when a point cannot be
    // read.
    std::optional<corner_plan::LFrame> _derive_L_frame(const std::vector<corner_plan::Vec3>& verts) override;

    // One blind-corner cabinet in `cab_comp`: base, sides, back, top, the
    // shoulder panel closing the blocked `sholder_width` of the front, and
    // with the cabinetDoor box one door over the opening (gola over the
    // opening only when asked). CornerType::Left opens at x = 0; any other type
    // is its mirror. A shoulder width outside (t, W - t) is refused before
    // anything is built. Failures end in one message box
    // ("Corner cabinet creation failed: ...") and a status that is not built.
    BuildStatus _build_corner_cabinet(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                      const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                      const Ptr<Base>& sketch_plane, code_words::CornerType corner_type,
                                      double cab_width, double cab_height, double cab_depth, double cab_thickness,
                                      double sholder_width, double back_thickness, double structure_depth,
                                      Bodies& bodies,
                                      std::optional<bool> gola_override = std::nullopt);

    // One slab door against the outside of the cabinet's left side (x = 0)
    // or right side (x = cab_width) of `comp`: structure_depth less 0.3 at
    // each end, cab_height less 0.45 at the top. Appends the body
    // "Corner_Cabinet_Door" to `bodies`. A failure is shown in one message box
    // ("Corner door creation failed: ...") and the call returns.
    void create_corner_door(const Ptr<Component>& comp, double cab_width, double cab_height, double cab_depth,
                            double structure_depth, double cab_thickness, Bodies& bodies,
                            const CornerDoorOptions& options = {});
    // One L-shaped lower corner cabinet in the L frame of `sketch_plane`
    // (origin at the outer corner, +x along the X arm's wall, +y along the Y
    // arm's): L-shaped base and top, a back along each wall, an end panel per
    // arm, `shelf_count` L shelves, one door per arm and, with gola, a grip
    // channel over each door's span. An L outside 0 < Dy < Lx, 0 < Dx < Ly is
    // refused before anything is built. Failures end in one message box
    // ("L-corner cabinet creation failed: ...") and a status that is not built.
    BuildStatus _build_L_corner_cabinet(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                        const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                        const Ptr<Base>& sketch_plane, double Lx, double Ly, double Dx, double Dy,
                                        double cab_height, double cab_thickness, double back_thickness,
                                        int shelf_count, Bodies& bodies,
                                        std::optional<bool> gola_override = std::nullopt);

    // Entry index to corner plan. `debug`, when given, receives the decision lines.
    corner_plan::CornerPlanMap _build_corner_plan(const std::vector<corner_plan::CornerRectEntry>& rect_iterations,
                                                  std::vector<std::string>* debug = nullptr);

protected:
    CornerBuilderMixin() = default;
};

}  // namespace morvel::builders
