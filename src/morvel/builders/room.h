// The room shell builder: a finished room plan becomes bodies in the design,
// a floor slab, one slab per wall, a ceiling slab, the window and door
// openings cut through their walls, the window members (aluminium frame and
// glass) and door members (jambs, head, leaf, handle), and the backsplash
// strips on the walls behind the base runs.
//
// Heights: the plan's `z_floor` is world z of the floor; walls rise H above
// it; window and door members are placed from the floor; backsplash strips
// are world z as they stand. Everything is built into the target component,
// world z measured from its XY plane.
//
// Each opening cut, each opening member and each backsplash strip is guarded
// on its own: a failure writes one error line to the log and the build goes
// on. A failure while the floor, a wall slab or the ceiling is made ends the
// call, leaving in the design what was made.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/materials.h"
#include "morvel/pure/plans/room.h"
#include "morvel/builders/builder_base.h"
#include "util/world_box.h"

namespace morvel::builders {

namespace detail {
// Host material names tried for the walls, first found wins.
inline const std::array<std::string, 6> WALL_MATS = {"Gypsum Wall Board", "Plaster", "Drywall",
                                                     "Gypsum",            "Concrete", "Paint"};
}  // namespace detail

// What one shell build made.
struct RoomBuildCounts {
    int walls = 0;    // wall slabs
    int windows = 0;  // windows whose cut was made
    int doors = 0;    // other openings whose cut was made
    int splash = 0;   // backsplash strips
    int bodies = 0;   // every body made
    // Over the bodies of the new occurrence (world) or of the target component.
    std::optional<util::WorldBox> bbox;
    // The new occurrence's translation, when one was made.
    std::optional<std::array<double, 3>> occ_translation;
    // {'walls': 4, 'windows': 1, ..., 'bbox': (...), 'occ_translation': (...)}
    std::string text() const;
};

class RoomBuilderMixin : public virtual BuilderBase {
public:
    // The first host material found for the names, in order; a lookup that
    // fails counts as not found. None when nothing is found.
    static Ptr<host::core::Material> _room_material(const Ptr<host::core::Application>& app,
                                                    const std::vector<std::string>& names);

    // Builds the plan into `comp`, or (none) into a new root-level occurrence
    // whose component is named "Room"; into the root component when that
    // occurrence cannot be made. A plan that is not ok builds nothing. The
    // dialog's drop-downs aluFrameColor and glassColor choose the finishes
    // of window frames and glass.
    RoomBuildCounts _build_room_shell(const Ptr<Design>& design, const BuildChoices& choices,
                                      const room::RoomPlan& plan, const Ptr<Component>& comp = nullptr);

protected:
    RoomBuilderMixin() = default;
};

}  // namespace morvel::builders
