// Reading a build batch off the design: the profiles picked in "Select
// Profiles" and the room sketch picked in "Build Room Shell" become plain
// records (`batch_plan::DrawnItem`) for the planning, and the build dialog's
// values and the active standard's sections become its settings.
//
// A profile is read in pick order and named "Cabinet 1", "Cabinet 2", ...:
// its outer loop walked edge to edge (the point where two pieces of one
// straight side meet left out), four straight sides read as a rectangle
// whose frame is squared, six as an L outline; its own texts and the
// construction lines of its sketch go with it. The readers never stop a
// run: a pick that is no profile is passed over, one that cannot be read
// fails with its reason, and warnings (a frame drawn off square, the
// texts' codes) go to the run's diagnostics.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/inputs.h"
#include "host/fusion/sketch.h"
#include "morvel/core/diagnostics.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/plans/sketch_codes.h"

namespace morvel::batch_read {

using host::Ptr;

// The most profiles one build takes. A build of 1,000 rectangles runs
// about two minutes on the headless host and a real kitchen holds some
// dozens of cabinets, so a larger pick is a slip (a whole sketch of parts
// picked) or a job for several builds: it is refused before anything is
// read or built (docs/build.md).
inline constexpr std::size_t MAX_PROFILES = batch_plan::MAX_CABINETS;
// The reason a pick of `n` profiles is refused; none within the bound.
std::optional<std::string> pick_refused(std::size_t n);

// The settings of the planning: the dialog's cabinet (its sizes, interior,
// upper and construction choices and LED slot), its cover, countertop and
// room values, the gola channel's height of the build's standard (read once
// for the build) and the active standard's island and room sections.
batch_plan::PlanSettings settings_from_dialog(const Ptr<host::core::CommandInputs>& in,
                                              const build_standard::BuildStandard& standard);

// What reading a batch gave.
struct BatchRead {
    std::vector<Ptr<host::fusion::Sketch>> sketches;  // the sketches holding the picks
    // The picked profiles that could be read, in pick order, then the room
    // drawing when a room is picked.
    std::vector<batch_plan::DrawnItem> items;
    // Every text of the picked sketches at its world position: each profile
    // takes its own from them into its codes.
    std::vector<sketch_codes::PlacedText> texts;
    // Picks passed over (no sketch profile), with the reason.
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<Ptr<host::core::Base>> profiles;  // each cabinet item's profile, in the order of `items`
};

// 1. The picked profiles: the picked sketches' texts, then each profile's
// frame or outline, own texts and its sketch's construction lines.
void read_profiles(BatchRead& read, const std::vector<Ptr<host::core::Base>>& picks,
                   diagnostics::Diagnostics& diag);
// 2. Each profile's texts read into its codes.
void read_texts(BatchRead& read, diagnostics::Diagnostics& diag);
// 3. The room sketch picked in "roomSel", when one is: its drawing joins the
// items (a cabinet picked as the room too is marked so); a pick that is no
// profile is a warning, a sketch that cannot be read fails "the room shell".
void read_room(BatchRead& read, const Ptr<host::core::CommandInputs>& in, diagnostics::Diagnostics& diag);

// 4. The texts of the picked sketches that lie in no picked profile: each
// is a pick passed over, named by its text, so a cabinet whose profile the
// sketch could not close (drawn with no width, scaled to nothing or moved
// out of reach) is told instead of vanishing. The texts of the sketch of the
// room picked in "roomSel" are the room's.
void read_stray_texts(BatchRead& read, const std::vector<Ptr<host::core::Base>>& picks,
                      const Ptr<host::core::CommandInputs>& in);

// The room drawing of a picked room profile: its boundary, the sketch's
// closed rectangles (but `cabinet_picks`), construction lines and texts.
// Throws when the sketch cannot be read.
batch_plan::RoomDrawing read_room_drawing(const Ptr<host::fusion::Profile>& prof,
                                          const std::vector<Ptr<host::core::Base>>& cabinet_picks);
// The room profile picked in "roomSel", none when nothing is picked; a pick
// that is no profile is a warning.
Ptr<host::fusion::Profile> picked_room(const Ptr<host::core::CommandInputs>& in, diagnostics::Diagnostics& diag);

// The picked sketch plane's frame (origin, x, y), else the world XY plane's.
// Throws std::invalid_argument for a pick that is not planar.
void picked_frame(const Ptr<host::core::CommandInputs>& in, util::Vec3& o, util::Vec3& x, util::Vec3& y);

}  // namespace morvel::batch_read
