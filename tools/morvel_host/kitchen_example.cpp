// `morvel-host kitchen-example FILE`: draws the bundled kitchen's sketches
// (cabinets with their codes, wall cabinets, the room with its window and
// entry) and saves them as a design file: examples/kitchen.morvel.json is
// its output.
#include <exception>
#include <ostream>

#include "command_line.h"
#include "driver.h"
#include "kitchen.h"
#include "host/fusion/exchange.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace {

constexpr const char* kUsage = "kitchen-example FILE";

int run_kitchen_example(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host " << kUsage << "\n";
        return 2;
    }
    // FILE is this command's output: only a new or a regular file is written.
    if (const auto line = driver::refuse_output_file("FILE", args[0]); !line.empty()) {
        err << "morvel-host kitchen-example: " << line << "\n";
        return 2;
    }
    auto design = host::fusion::Design::create();
    driver::kitchen::draw_example(design);
    try {
        host::fusion::saveDesign(design, args[0]);
    } catch (const std::exception&) {
        err << "morvel-host kitchen-example: " << util::error_text(std::current_exception()) << "\n";
        return 1;
    }
    const auto picks = driver::kitchen::picks_of(design);
    out << picks.profiles.size() << " cabinet profiles";
    if (picks.room)
        out << util::format(" and a room of %.2f m2 inside its walls",
                            picks.room->areaProperties()->area() / 10000.0);
    out << "\n";
    out << "wrote " << args[0] << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("kitchen-example", kUsage, run_kitchen_example);
