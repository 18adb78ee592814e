// The driver's table of subcommands, filled by each subcommand's file as it
// registers itself (MORVEL_HOST_SUBCOMMAND); apart from main, so that the
// fuzz targets can run a subcommand in their own process.
#include <algorithm>

#include "driver.h"

namespace driver {

static std::vector<Subcommand>& registry() {
    static std::vector<Subcommand> r;
    return r;
}

bool register_subcommand(Subcommand s) {
    registry().push_back(std::move(s));
    return true;
}

const std::vector<Subcommand>& subcommands() {
    auto& r = registry();
    std::stable_sort(r.begin(), r.end(), [](const Subcommand& a, const Subcommand& b) { return a.name < b.name; });
    return r;
}

}  // namespace driver
