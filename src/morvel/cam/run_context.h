// The run context of CAM preparation: the caches its readers read through,
// a value owned by whoever starts the work. (What a run learns, its parameter
// misses among it, is the run's own too: `CamRun` holds it and returns it.)
//
// Nothing read from the host outlives the work that read it (a host object
// is valid inside its command only, and a tool library edited between two
// runs must be seen by the next). So no cache is kept by a reader or by the
// module: the Prepare CAM command, the setup run, the cut list's assembly
// sheets and each driver make a `ReadCaches` of their own and hand it to the
// readers (part_records, tool_inventory, part_geometry), which read through
// it. A reader handed none reads the host anew. Two pieces of work in one
// process never see each other's reads.
#pragma once

#include <optional>
#include <unordered_map>

#include "morvel/cam/part_geometry.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/tool_inventory.h"

namespace morvel::machining_setup {

class ReadCaches {
public:
    ReadCaches() = default;
    // Each piece of work has its own; a copy would read past its owner.
    ReadCaches(const ReadCaches&) = delete;
    ReadCaches& operator=(const ReadCaches&) = delete;

    // Empties the per-sheet geometry caches in place.
    void new_sheet();
    // Forgets everything read, in place and in this order: the part records,
    // the tool inventory, then the per-sheet caches (`new_sheet`).
    void new_run();

    // The records of each part read, by handle identity (part_records).
    std::unordered_map<const void*, detail::TagEntry> parts;
    // None, or the one read of the tool libraries (tool_inventory).
    std::optional<detail::ToolRead> tools;
    // The face scans, face loops and bottom profile seeds of the sheet being
    // read (part_geometry).
    detail::SheetCaches sheet;
};

}  // namespace morvel::machining_setup
