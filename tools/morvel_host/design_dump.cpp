// `morvel-host design-dump FILE`: loads a design file written by the host
// (for example by `morvel-host sample`) and prints the design as text.
#include <ostream>

#include "driver.h"
#include "host/fusion/dump.h"
#include "host/fusion/exchange.h"

namespace {

int run_design_dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host design-dump FILE\n";
        return 2;
    }
    auto design = host::fusion::loadDesign(args[0]);
    out << host::test::dump_design(design);
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("design-dump", "design-dump FILE", run_design_dump);
