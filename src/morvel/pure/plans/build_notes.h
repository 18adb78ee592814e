// What a planned cabinet builds otherwise than its codes or its drawing ask,
// told as lines of the build's summary: a mid-height gola channel where no
// door is split there, a pair of doors on a front too narrow for two, a wall
// unit hung in front of a window of the drawn room.
//
// Pure: the plan's records in, the lines out; nothing is changed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/room.h"

namespace morvel::build_notes {

// A front narrower than this hangs one door well; two doors on it are told.
inline constexpr double MIN_PAIR_CM = 30.0;
// A wall unit whose back stands this near a wall's inside face hangs on it.
inline constexpr double ON_WALL_CM = 5.0;
// What a window and a wall unit must share, along the wall and in height,
// before the unit stands in front of it, cm.
inline constexpr double WINDOW_OVERLAP_CM = 1.0;

// A sink or hob cut-out stays this much narrower than the cabinet it is cut
// over (the stone's cut and the carcass top's alike), cm.
inline constexpr double TOP_CUT_MARGIN_CM = 10.0;

// The hob cut-out a cabinet `cab_width` wide takes for a hob `stove_w_cm`
// wide: the hob's width, at most the cabinet's less TOP_CUT_MARGIN_CM (a
// sink's bowl likewise).
double hob_cut_cm(double cab_width, double stove_w_cm);

// The lines of one planned cabinet's codes: "G450" where its doors take no
// mid-height channel (a drawer cabinet, a combo, a lift-up, an oven housing,
// a corner cabinet, a face frame, a divided cabinet, no doors, or a channel
// outside its doors' height: `gola_h` is the channel's height, the least it
// must stand above the carcass's underside), "2DR" on a front under
// MIN_PAIR_CM, ST or SINK on a tall cabinet (no worktop stands on it, so
// no cut-out), "ST750" or "SINK740" on an undivided cabinet whose top keeps
// TOP_CUT_MARGIN_CM beside a narrower cut-out, LED on a cabinet whose builder
// cuts no lighting slot (a corner unit, a tower, a fridge surround, a panel,
// a dishwasher gap). A cabinet planned away, or of another kind of its own,
// has no other line.
std::vector<std::string> code_lines(const batch_plan::CabinetPlan& c, double gola_h);

// The lines of a corner unit's written codes (`written`, as the profile's
// texts read) that its builder does not take: it is built frameless (FF),
// its doors hang where its shape hangs them (HL, HR), and an L's shelves are
// its corner shelves, counted by CS where both are written. Nothing for a
// cabinet that is no corner unit.
std::vector<std::string> corner_code_lines(const batch_plan::CabinetPlan& c, const sketch_codes::Codes& written);

// The lines of a cabinet's written codes (`written`, as the profile's texts
// read) that ask for a part it has none of: HL or HR on a plain undivided
// cabinet that hangs no side-hung door (a drawer cabinet, a stove, an oven
// housing, a lift-up, whose flaps hinge on their top edge, an open cabinet,
// a combo with no door under its drawers), CS (but CS0) on any cabinet but an L
// corner unit, the only one that builds corner shelves, and WHITE, which
// paints the fronts, on a plain cabinet with none to paint (an open one, or
// one with aluminium and glass doors), and NFP on drawers that keep their
// fronts (gola fronts, `gola_grip` being the dialog's gola; an aluminium
// set; a stove's drawer). A corner unit's hinge codes are
// `corner_code_lines`'.
std::vector<std::string> missing_part_lines(const batch_plan::CabinetPlan& c, const sketch_codes::Codes& written,
                                            bool gola_grip = false);

// The line of HL or HR written on a frameless cabinet whose door step hangs
// a pair of leaves (a door count of two or more, or, with none written, the
// settings' door type and widest single leaf): a pair hinges outward, the
// left leaf on its left edge and the right one on its right, whatever the
// code says. Nothing for a single leaf, a cabinet that hangs no door
// (`missing_part_lines`), a corner unit (`corner_code_lines`), a kind of its
// own, a divided cabinet, or a face-framed one with no door count written.
std::vector<std::string> hinge_side_lines(const batch_plan::CabinetPlan& c, const sketch_codes::Codes& written,
                                          const batch_plan::PlanSettings& settings);

// A board within this of a stocked thickness is that board, cm.
inline constexpr double STOCK_TOL_CM = 0.005;

// The lines of a cabinet whose T or B code builds its carcass or its back of
// a board the shop does not stock (`stocked_cm`, the standard's; none:
// unknown, nothing told), each with the nearest stocked board.
std::vector<std::string> stock_lines(const batch_plan::CabinetPlan& c, const std::vector<double>& stocked_cm);

// Cabinets whose stones meet (side by side in a run, a corner unit and the
// runs at its ends, two runs' ends at an inside corner) and whose tops
// differ (a TK written on some only, or a taller carcass): one line for each
// cabinet that stands higher than a neighbour beside it, naming its plinth
// and the lower neighbours' where theirs differ, and its carcass height and
// theirs where they stand on its plinth. The stone steps there, a slab at
// each height.
// `built` (one flag per cabinet, empty for all) leaves out the cabinets that
// were not built: no stone stands on them, so no step is told beside them. A
// dishwasher gap, which has no carcass, carries the stone as a cabinet does:
// it counts where its flag is set.
std::vector<std::string> worktop_step_lines(const std::vector<batch_plan::CabinetPlan>& cabinets,
                                            const std::vector<bool>& built = {});

// A dishwasher gap `gap_h` high from the floor to the stone, more than
// 0.5 cm over the standard's machine `dw_h`: the line saying by how much;
// "" otherwise.
std::string dishwasher_gap_line(const batch_plan::CabinetPlan& c, double gap_h, double dw_h);

// The lines of `lines` that tell of built cabinets. A line is about the
// cabinet it names first, with those it names along with it ("Cabinet 3 and
// Cabinet 4"); one about cabinets of `unbuilt` alone (named whole:
// "Cabinet 1" is not "Cabinet 12") goes, their own failure lines telling what
// became of them. One about a built cabinet too (a worktop over two) stays. A line about a built cabinet that names an unbuilt one (what
// stops its door, what its front is shortened clear of) still tells what was
// built, and stays, saying that the one it names is drawn there but was not
// built.
std::vector<std::string> lines_of_built(const std::vector<std::string>& lines, const std::vector<std::string>& unbuilt);

// With a drawn room (`walls`, the inside faces of its walls, plan): one line
// for each plain floor cabinet whose back stands against no wall and no
// other cabinet (a peninsula's, facing the room), whose bare back wants a
// cover drawn behind it; each with the cabinet's place in `cabinets`.
std::vector<std::pair<std::size_t, std::string>> open_back_lines(const std::vector<batch_plan::CabinetPlan>& cabinets,
                                                                 const std::vector<util::Segment>& walls);

// One line for each wall unit that hangs on a wall in front of one of the
// room's windows, and for each cabinet that stands on a wall in front of one
// of its doors (their stretches along the wall and in height overlap), with
// the length it covers.
std::vector<std::string> window_lines(const std::vector<batch_plan::CabinetPlan>& cabinets,
                                      const room::RoomPlan& plan);

}  // namespace morvel::build_notes
