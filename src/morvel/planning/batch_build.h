// Building a planned batch: the build stages over a `batch_plan::BatchPlan`,
// each a function named as its stage, run in this order by the build
// command: the room shell, the cabinets, covers and skins, the countertops,
// the hood openings, the appliances. Each reads the plan and what the stages
// before it built (`BatchBuild`), calls the one combined builder and reports
// to the run's diagnostics; a cabinet counts as built only when its
// builder's status says so. The single build (no profile picked) is here
// too.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "host/fusion/design.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/builders/builder.h"
#include "morvel/builders/dressing.h"
#include "morvel/core/diagnostics.h"
#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/planning/handlers.h"

namespace morvel::batch_build {

using host::Ptr;

// What building one planned cabinet gave: its component (placed by its
// final frame), whether its builder built it, its bodies and the appliance
// slots its builder listed, in its own frame.
struct Built {
    Ptr<host::fusion::Component> comp;
    bool built = false;
    builders::Bodies bodies;
    std::vector<appliances::ApplianceSlot> slots;
    std::vector<builders::PlacedTopOpening> top_openings;  // a divided cabinet's sink and hob openings
    Ptr<host::fusion::BRepBody> bottom_panel;  // the carcass's bottom panel as its builder made it, or none
};

// The build of one batch: the run's context, the plan, and what the stages
// gathered for the later ones.
struct BatchBuild {
    builders::Builder& b;
    Ptr<host::core::UserInterface> ui;
    Ptr<host::fusion::Design> design;
    // The dialog's choices, read once; the build stage and the builders take
    // these, never the dialog.
    build_choices::BuildChoices choices;
    handlers::BuildReport& report;
    diagnostics::Diagnostics& diag;
    const batch_plan::PlanSettings& settings;
    const batch_plan::BatchPlan& plan;
    std::vector<Built> built;  // one per planned cabinet, in its order
    // Gathered while building, read by the later stages.
    std::vector<builders::CountertopSlabRecord> slabs;
    std::vector<std::string> slab_owners;  // the cabinet of each slab record
    std::vector<appliances::ApplianceSlot> slots;
    // Each sink and hob placed over a straight record's cut-out: the record's
    // index in `slabs`, the slot's in `slots`. The stone of a run lies on its
    // highest carcass; once it is laid, the slot is set on it.
    std::vector<std::pair<std::size_t, std::size_t>> cut_slots;
    // Each sink placed over a cut-out: its cabinet's index in the plan, the
    // slot's in `slots` (its tap is held under the wall units built over it).
    std::vector<std::pair<std::size_t, std::size_t>> sinks;
    std::vector<builders::HoodOpeningRecord> hoods;
    std::vector<builders::SkinTriple> skins;  // the joined bottom skins of the upper runs
    std::set<std::string> hooded;             // cabinets whose hob has a hood built into the wall cabinet above
    // Each hob placed over a cut-out: its cabinet, its index in `slots`, the
    // width its stove code writes (0 for none), the depth of the cabinet
    // under it, and whether it stands in an island (a hood over it hangs free
    // on all sides).
    struct PlacedHob {
        std::string cabinet;
        std::size_t slot = 0;
        double stove_w = 0.0;
        double depth = 0.0;
        bool island = false;
    };
    std::vector<PlacedHob> hobs;
    // Slab bodies built outside the countertop stage (an island's waterfall
    // ends), joined with the countertops.
    std::vector<builders::CountertopPiece> counter_pieces;
};

// Before anything is built: cabinets built by an earlier run stay in the
// design, and this run lays a second kitchen over them; say so.
void warn_built_cabinets(BatchBuild& run);
// The room shell of the planned room, in the component "Room".
void build_room(BatchBuild& run);
// The cabinets, each in its own component placed by its final frame:
// corner units through the corner builders, fridges, towers, islands, drawn
// cover strips, dishwasher gaps, every other profile through the interior
// builder; a built base cabinet leaves its countertop slab record.
void build_cabinets(BatchBuild& run);
// The summary lines that tell of the built cabinets as built (what their
// doors meet as they swing open, a bare back facing the room, a width kept
// without its covers); a cabinet that was not built has none.
void tell_built_lines(BatchBuild& run);
// The planned side covers of the built cabinets, then the bottom skins of
// the built uppers joined per run.
void build_covers(BatchBuild& run);
// The countertops over the built base cabinets, when asked for.
void build_countertops(BatchBuild& run);
// The openings of integrated hoods through the hung cabinets' bottoms (and
// the bottom skins under them), each with the hood slot inside.
void build_appliances(BatchBuild& run);
void cut_hoods(BatchBuild& run);

// A planned room built into the component "Room": what it made goes into
// the report; walls and openings left out are warnings.
void build_room_shell(builders::Builder& b, const Ptr<host::fusion::Design>& design,
                      const build_choices::BuildChoices& choices, const room::RoomPlan& plan,
                      handlers::BuildReport& report, diagnostics::Diagnostics& diag);

// The single build: one cabinet of the dialog's project type from the
// dialog's sizes, on the picked sketch plane, and the picked room with the
// dialog's cabinet as its one height record.
void build_single(builders::Builder& b, const Ptr<host::core::UserInterface>& ui,
                  const Ptr<host::fusion::Design>& design, const Ptr<host::core::CommandInputs>& in,
                  const batch_plan::PlanSettings& settings, handlers::BuildReport& report,
                  diagnostics::Diagnostics& diag);

}  // namespace morvel::batch_build
