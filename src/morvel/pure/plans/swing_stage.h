// Each door written on a plain cabinet turns open in plan about its hinge
// side's outer front edge, against what stands around it: the other
// cabinets (their fronts' band, a face frame's with it, and the covers
// standing proud beside them taken in) at its height, the free-hanging
// hoods the build will hang over the hobs no HOOD wall unit takes, and the
// room's walls. An appliance tower's top
// door turns against the walls only: it stands above its neighbours. A
// single leaf with no HL or HR written that would meet one is hinged on its
// other side when that side opens all the way; a leaf that still cannot is
// told with its angle, in the cabinet's built lines (the build tells those
// of the cabinets it built). The room's walls are the planned room's, as built: a window or an
// entry lies in a wall's thickness and stands in no door's way.
//
// Pure: plain records and the pure planners; no host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/plans/appliances.h"
#include "morvel/pure/plans/plan_state.h"

namespace morvel::batch_plan {

// The fronts of a plain cabinet whose end stands on the front line of a
// fridge surround or a cooker housing square to it, its fronts turning or
// pulling out across that appliance's front: they stop short of the
// appliance's handles, which stand proud of its fronts (a fridge's 4.5 cm
// out of its recess, an oven's 3.5 cm out of its fascia), so that a drawer
// pulls out past them and a door hinged at that end turns clear of them.
// Runs once the covers are planned: the trim counts from the carcass end.
void plan_fronts_beside_appliances(Planning& p);

// Two plain cabinets of runs at right angles whose ends meet at an inside
// corner, front line on front line (no corner unit between them): each
// one's fronts would stand in the other's front band there, and its drawers
// would pull out through it. So would the drawers of a cabinet whose end
// line the other's front runs on a little before its own front, within
// their travel: that cabinet alone stops its fronts. Each stops its fronts at that end short of the
// other's band (a face frame's taken in), and a single leaf there with no HL
// or HR written is hinged on its other end. A leaf still hinged at the
// corner is turned by plan_door_swings, which tells how far it opens. An
// appliance tower takes part beside a base or tall unit as a plain cabinet
// does: its drawer fronts stop, its top door (above them) stays whole.
void plan_inside_corner_fronts(Planning& p);

// How far before its front a planned cabinet's fronts sweep (its rect's
// frame), its doors standing in `band`: a plain cabinet's per leaf and its
// drawers' travel, any other as far as its longer side.
double front_path(const CabinetPlan& c, double band);

// Plans the swing of every door written on a plain cabinet, and of a tower's top door.
void plan_door_swings(Planning& p);

// The solids the free-hanging hoods hang among: each cabinet of the plan not
// planned away (and built, where `built` says so; empty for all) as its
// drawn footprint with its heights, a side cover standing proud of it as one
// of its own, and the planned room's walls.
std::vector<appliances::HungCabinet> solids_about_hoods(const BatchPlan& plan, const PlanSettings& settings,
                                                        const std::vector<bool>& built = {});

// The free-hanging hoods `hoods` (placed slots, in the order they are hung),
// each over the glass of its hob, `glass_w[i]` wide, moved along their widths
// the least way so that no part of one stands in a solid beside it (a tall
// unit's cover, a wall unit beside the hob, a wall) or in another hood, each
// still over its hob's whole glass. A solid over the hood, not beside it, is
// free_hood_blocked's. Returns, per hood, why it has no such place ("" where
// it has one); a hood with none is left as it was.
std::vector<std::string> clear_free_hoods(std::vector<appliances::ApplianceSlot>& hoods,
                                          const std::vector<double>& glass_w,
                                          const std::vector<appliances::HungCabinet>& solids,
                                          const appliances::Settings& cfg);

// The leaves of the built cabinets turned again, once the appliances are
// placed, against each appliance's parts at their height: a free-hanging
// hood's canopy standing out before the wall units beside it, an oven's or
// a fridge's handle standing proud of the fronts. A leaf that meets one
// before the angle it was planned to open to is told with the angle it
// reaches and what it meets, as its swing lines tell of a cabinet or a wall.
// `built` is parallel to the plan's cabinets; `slots` are placed.
std::vector<std::string> appliance_swing_lines(const BatchPlan& plan, const std::vector<bool>& built,
                                               const std::vector<appliances::ApplianceSlot>& slots,
                                               const appliances::Settings& cfg);

// A sink's tap (the placed sink slot `sink` of cabinet `at` of the plan)
// under a wall unit hung lower over the worktop than the tap stands, `tap_h`:
// of the wall units built (where `built` says so; empty for all) whose drawn
// footprint, 1.6 cm out each way, holds the tap's foot behind the bowl or its
// spout's tip 18 cm before it, the lowest under its bottom skin (`skin_t`
// where its skin writes no thickness). The tap is built to stand clear
// under it, 0.5 cm below, and told with the height the unit leaves; none
// where nothing hangs that low, or so low that no tap stands under it.
struct TapUnder {
    double tap_h = 0.0;
    std::string line;
};
std::optional<TapUnder> tap_under_wall_units(const BatchPlan& plan, std::size_t at, const appliances::ApplianceSlot& sink,
                                             double tap_h, double skin_t, const std::vector<bool>& built = {});

}  // namespace morvel::batch_plan
