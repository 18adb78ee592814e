// What one `morvel-host post-gcode DESIGN OUTDIR` run posted, read back for
// the material-removal model (test_support_gcode_sim.h): each setup's sheet
// as OpenCASCADE laid it (OUTDIR/cam.json), its G-code files in run order
// (OUTDIR/programs.json, the folder named in OUTDIR/summary.txt) and the
// run's tool table for LinuxCNC's rs274, written as OUTDIR/tools.tbl.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morvel/cam/test_support_gcode_sim.h"

namespace morvel::gcode_sim {

struct PostedRun {
    struct Job {
        Sheet sheet;
        std::vector<std::filesystem::path> files;  // in run order
    };
    std::filesystem::path folder;      // the G-code folder
    std::filesystem::path tool_table;  // OUTDIR/tools.tbl
    std::map<std::string, Job> jobs;   // by setup name
    std::map<int, double> tools;       // diameter (mm) by tool number
};

// The run's output; none when its summary names no folder.
std::optional<PostedRun> read_posted_run(const std::filesystem::path& outdir);

// The moves of the files as rs274 reads them with the run's tool table, in
// order, each file continuing from where the one before left off. `errors`
// gets rs274's output for a file it did not read.
std::vector<Move> moves_of(const std::vector<std::filesystem::path>& files, const std::filesystem::path& tool_table,
                           std::string& errors);

// How the shop road's programs are judged, every kitchen alike: on a board
// 0.3 mm thicker than nominal, with the run's own tools, every tab-removal
// pass through a tab still standing, no cut within the cut-out cutter's
// width (6 mm) of a part once it is free, and no feed more than 2 mm over
// the material but for a bridge under 2 cm over a gap a pass meets.
Options road_options(const PostedRun& run);

}  // namespace morvel::gcode_sim
