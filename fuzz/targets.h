// Fuzz targets: each takes one input as a reader of the project would get it
// from outside and must return 0 whatever the bytes are. A reader's own
// refusal (HostError, JsonError) is the expected answer; anything else
// escaping, a crash or a hang is a fault. The same entry functions run under
// libFuzzer (cmake -DMORVEL_FUZZ=ON, see docs/fuzzing.md) and, in every
// build, once over fuzz/seeds/NAME and fuzz/bad-inputs (replay_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvel::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string name;        // fuzz_NAME, fuzz/seeds/NAME
    Entry entry;
    std::string bad_inputs;  // the folder of fuzz/bad-inputs it takes, or ""
};

int design_file(const std::uint8_t* data, std::size_t size);       // the host's design file text
int brep(const std::uint8_t* data, std::size_t size);              // one body's B-rep text
int step(const std::uint8_t* data, std::size_t size);              // a STEP file imported into a design
int stl(const std::uint8_t* data, std::size_t size);               // an STL file imported as a mesh body
int obj(const std::uint8_t* data, std::size_t size);               // an OBJ file imported as a mesh body
int material_library(const std::uint8_t* data, std::size_t size);  // a material library file
int json(const std::uint8_t* data, std::size_t size);              // the project's JSON reader
// orvane-nest's command line: the first line its arguments (split at
// spaces), the rest the part list it reads from standard input.
int nest_options(const std::uint8_t* data, std::size_t size);

// orvane-nest run in this process on arguments and a part list: the exit
// status, stdout and stderr (for the tests of the options' table).
struct NestRun {
    int status = 0;
    std::string out, err;
};
NestRun run_nest(const std::vector<std::string>& args, const std::string& parts);

// A drawn-batch file of the planners' subcommands (plan-island, orient,
// plan-room, plan-covers): read and planned as they do it.
int batch_file(const std::uint8_t* data, std::size_t size);

// What the planners make of a drawn-batch text: the reader's refusal (one
// line, "morvel-host plan: ..."), or the plan's warnings and each island's
// plan as the planners print them.
struct PlanRun {
    bool planned = false;
    std::string out, err;
};
PlanRun run_plan(const std::string& text);

const std::vector<Target>& targets();

// What a libFuzzer run sets before its first input: the reader child's time
// cut to READ_TIME_UNDER_FUZZING, so that an input the reader stops only at
// its time limit (the hanging B-rep texts of fuzz/bad-inputs/brep among its
// corpus) costs a short run little. The replays keep the readers' own
// limits.
inline constexpr int READ_TIME_UNDER_FUZZING_MS = 500;
void set_up_fuzzing_run();

// Writes `size` bytes as `name` in the targets' private scratch folder
// (removed at exit) and returns its path.
std::filesystem::path scratch_file(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace morvel::fuzz
