// CAM preparation (the Prepare CAM command): the module's frame.
//
// The module is one namespace over source pairs split by job:
//  - sheet_picks: nested boards and part bodies, layout discovery and the
//    user's pick resolved to laid-out sheets;
//  - part_records: the feature and nest records of nested parts, read once
//    per run;
//  - sheet_records: the millimetre sheet records handed to the sheet DXF
//    writer, and the safe names of the DXF folders and files;
//  - nest_params: the last nesting run's cut gap and edge margin, kept for
//    the Prepare CAM dialog;
//  - tool_inventory: the CAM product, the tool libraries and tool choice;
//  - part_geometry: the face scan, bottom profile seeds, bottom outlines and
//    geometric hole diameters of nested parts, read once per sheet;
//  - guide_sketch: the sheet's guide sketch of chains and tab points;
//  - op_params: CAM parameter writing, the operation primitives and the
//    holding tabs;
//  - cutout_ops: the tab removal, contour cutout, skin finish and common
//    line operations;
//  - sheet_setup: the work coordinate system, the parameter dumps and the
//    clean-up of earlier runs;
//  - prepare_cam: the Prepare CAM command (dialog, visibility rules and
//    execute step, with its handlers);
//  - run_context: `ReadCaches`, the caches the readers read through;
//  - this pair: the run's frame (the host-object check) and the run's timer.
//
// Run context (run_context.h): nothing read from the host outlives the
// work that read it, and no reader keeps a cache of its own. Whoever starts
// the work (the Prepare CAM command, the setup run, the cut list's assembly
// sheets, a driver) owns a `ReadCaches` and hands it to the readers
// (part_records: the part records; tool_inventory: the tool inventory;
// part_geometry: the per-sheet geometry); its `new_run` empties all of it at
// the start of a run and its `new_sheet` the per-sheet geometry before each
// sheet.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base.h"

namespace morvel::machining_setup {

namespace detail {

// The values of a tool's "tool_type" that the tool inventory keeps.
inline constexpr std::array<std::string_view, 2> TOOL_TYPES{"flat end mill", "drill"};

using host::Ptr;

// The host's object, or a std::runtime_error naming what it did not give:
// a null from the host is a failed read like any other.
template <class T>
Ptr<T> need(Ptr<T> p, const char* what) {
    if (!p) throw std::runtime_error(std::string("the host gave no ") + what);
    return p;
}

// One run's timer: each phase is booked as it ends (lap), and the booked
// times become the diagnostic file's TIMING lines and one sentence in the
// run's notes. Times come from util::clock()'s monotonic seconds.
class Laps {
public:
    // Reads the clock twice: `last`, then `start`.
    Laps();
    // Books the seconds since the previous booking (or construction) to
    // `name`, on top of what it holds; a new name goes last in `t`.
    void lap(std::string_view name);
    // "TIMING (s): total 5.0", then per phase, largest first (equal times in
    // booking order), "  <name padded to 24> <seconds %7.2f>  <share %4.0f> %"
    // (the share 0 when the total is 0).
    std::vector<std::string> lines() const;
    // "Timing: 5.0 s — c 3.0 s, a 1.5 s." naming the `top` largest phases.
    std::string summary(std::size_t top = 4) const;

    std::vector<std::pair<std::string, double>> t;  // seconds per phase, in first-booking order
    double last = 0.0;
    double start = 0.0;

private:
    std::vector<std::pair<std::string, double>> ranked() const;
};

}  // namespace detail

}  // namespace morvel::machining_setup
