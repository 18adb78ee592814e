// The driver's drawn-batch files: a batch of drawn profiles, as the build
// reads them off a design, written as JSON, for the planners' subcommands
// (plan-covers, plan-island, orient, plan-room). Each reads a file into
// `batch_plan::DrawnItem` records and settings, runs `batch_plan::plan_batch`
// (the build's own planning) and prints its part of the plan.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"settings": {...},        optional: the dialog's values (below)
//    "cabinets": [{
//       "name": "K1",                                optional ("Cabinet N")
//       "sketch": "Base run",                        optional: the sketch named in warnings
//       "frame": {"pos": [x, y, z], "wdir": [..], "ddir": [..], "W": 60, "D": 60},
//                                                    a rectangle (wdir, ddir optional: +X, +Y)
//       "outline": [[x, y, z], ...],                 or six corners of an L outline
//       "texts": ["870mm", {"at": [x, y, z], "text": "SP"}],
//                                                    a text alone sits at the rectangle's centre
//       "lines": [[sx, sy, sz, ex, ey, ez], ...]}],  construction lines of its sketch (world)
//    "room": {"boundary": [[x, y(, z)], ...]         the walls' inside face, or
//             "edges": [[sx, sy, sz, ex, ey, ez], ...],  the boundary's lines
//             "rects": [[[x, y, z] x 4], ...],       closed rectangles of the room sketch
//             "lines": [[x0, y0, x1, y1], ...],      its construction lines (plan)
//             "texts": [{"at": [x, y, z], "text": "WINDOW1800x1000"}, ...]}}
// Settings: "width", "height", "depth", "thickness", "back" (cm),
// "interior", "upper", "lighting", "slot": {"width", "depth", "distance"},
// "gola_grip", "mdf_covers", "cover_t", "counter_t", "countertop",
// "room_wall_t", "room_height", and the standard's sections "island" and
// "room"; every one optional, with the build dialog's defaults. A missing or
// mistyped field is an error naming it, as is a number beyond 1e6 in size. A
// file with neither "cabinets" nor "room" (another shape) is refused, naming
// the sections it holds; one of more than batch_plan::MAX_CABINETS cabinets
// is refused before any is read.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "morvel/pure/plans/batch_plan.h"
#include "util/json.h"

namespace driver {

struct DrawnBatch {
    std::vector<morvel::batch_plan::DrawnItem> items;  // the cabinets, then the room
    morvel::batch_plan::PlanSettings settings;
    std::vector<std::string> warnings;  // the texts' reading, as the build reads them
};

// Reads a drawn-batch file's document; throws naming the field that is wrong.
DrawnBatch read_drawn_batch(const util::OrderedJson& doc);

// The plan of a drawn-batch file: prints "morvel-host CMD: ..." to `err` and
// gives none when the file cannot be read.
struct PlannedBatch {
    DrawnBatch batch;
    morvel::batch_plan::BatchPlan plan;
};
std::optional<PlannedBatch> plan_file(const std::string& cmd, const std::string& path, std::ostream& err);

// The plan's warnings and failures (the texts' first), one per line,
// under "warnings", or "  none".
void print_warnings(const PlannedBatch& p, std::ostream& out);

// "origin (x, y, z) wdir (..) ddir (..) W w D d".
std::string frame_text(const morvel::batch_plan::Frame& f);

}  // namespace driver
