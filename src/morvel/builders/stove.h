// The cooker-housing builder mixin: a built-under oven housing (hob in the
// top, oven niche under it on a support shelf, a drawer or a fixed front
// below, a vent slot in the base), planned by morvel/pure/plans/cooker_plan.h.
#pragma once

#include "morvel/pure/plans/appliances.h"
#include "morvel/builders/builder_base.h"

namespace morvel::builders {

// An appliance slot as the interior builder's slot list holds it (a JSON
// record with the slot's own field names).
util::Json slot_record(const appliances::ApplianceSlot& slot);

class CookerPlanBuilderMixin : public virtual BuilderBase {
public:
    // Builds the housing into `cab_comp` and appends its oven slot to `slots`
    // (when given); its fronts stand `door_trim` further in from the left and
    // right ends, where a perpendicular run's fronts or a cover stand. A layout the planner refuses is shown as
    // "Stove + oven cabinet: <why>" and nothing is built; any other failure
    // as "Stove + oven cabinet creation failed: ...". The top stays whole as
    // "Cabinet_Top" for the caller's hob opening.
    BuildStatus _build_cooker_plan(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                   const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                   const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
                                   double cab_depth, double cab_thickness, double back_thickness,
                                   double structure_depth, Bodies& bodies,
                                   double oven_h, const TextOv& text_ov, util::Json* slots,
                                   std::array<double, 2> door_trim = {0.0, 0.0}) override;

protected:
    CookerPlanBuilderMixin() = default;
};

}  // namespace morvel::builders
