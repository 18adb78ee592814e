// The tower builder mixin: the oven-and-microwave tower, a tall column of a
// drawer block, two open appliance cavities, a top cabinet with one door and
// one shelf, a ventilation channel up the back and an upper back housed in
// dado slots of both sides.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "morvel/builders/builder_base.h"

namespace morvel::builders {

// The optional arguments of _build_appliance_tower.
struct TowerOptions {
    std::optional<double> oven_h_override;  // counts when given and not 0
    std::optional<double> mw_h_override;    // counts when given and not 0
    std::optional<bool> gola_override;      // counts whenever given
    std::optional<bool> top_door_hinge_left;  // the top door's hinge side; none: left
    // The drawer fronts stop this much short of the left and right ends
    // (beyond the side reveal), clear of another run's fronts at an inside
    // corner; the boxes keep out of that band on slide spacers.
    std::array<double, 2> drawer_front_trim{0.0, 0.0};
    // How high over the tower's bottom those fronts reach at each end: where
    // they reach past the top door's bottom, the top door stops short too.
    std::array<double, 2> drawer_front_reach{0.0, 0.0};
    std::vector<appliances::ApplianceSlot>* slots = nullptr;  // receives the oven and microwave slots
};

class TowerBuilderMixin : public virtual BuilderBase {
public:
    // Builds the tower into `cab_comp`, appending every body to `bodies`.
    // Zone heights come from the dialog (towerDrawerCount,
    // towerDrawerZoneHeight, towerOvenHeight, towerMicrowaveHeight,
    // towerVentChannel, towerGola, ...) or the overrides; the top cabinet
    // takes the rest and must keep 5 cm, else the tower is refused with a
    // message and nothing is built. The upper back keeps its full thickness:
    // its front face, and the faces of the top, the two upper floors and the
    // shelf, stand at min(D - vent, D - back_thickness). The slots are
    // appended once the tower passes its checks, and taken back when the build
    // fails before its floors exist. A failure is shown once
    // ("Oven & Microwave cabinet creation failed:\n...") and the status says
    // not built.
    BuildStatus _build_appliance_tower(const Ptr<host::core::UserInterface>& ui, const Ptr<Design>& design,
                                       const BuildChoices& choices, const Ptr<Component>& cab_comp,
                                       const Ptr<Base>& sketch_plane, double cab_width, double cab_height,
                                       double cab_depth, double cab_thickness, double back_thickness,
                                       double structure_depth, units::Unit unit, Bodies& bodies,
                                       const TowerOptions& options = {});

protected:
    TowerBuilderMixin() = default;
};

}  // namespace morvel::builders
