// The headless host's driver: `morvel-host SUBCOMMAND ARGS...`. Each
// subcommand lives in a file of its own and registers itself with
// MORVEL_HOST_SUBCOMMAND.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace driver {

using Run = std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

struct Subcommand {
    std::string name;
    std::string usage;  // "dialog COMMAND_ID"
    Run run;
};

bool register_subcommand(Subcommand s);
const std::vector<Subcommand>& subcommands();

}  // namespace driver

#define MORVEL_HOST_CONCAT2(a, b) a##b
#define MORVEL_HOST_CONCAT(a, b) MORVEL_HOST_CONCAT2(a, b)
#define MORVEL_HOST_SUBCOMMAND(NAME, USAGE, FN) \
    static const bool MORVEL_HOST_CONCAT(registered_, __LINE__) = ::driver::register_subcommand({NAME, USAGE, FN})
