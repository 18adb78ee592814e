#include <signal.h>

#include <algorithm>
#include <exception>
#include <iostream>

#include "driver.h"
#include "util/error_trail.h"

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

int main(int argc, char** argv) {
    // A write past the file-size limit fails with its reason (reported
    // below) instead of ending the process with its temporary file left.
    ::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto& subs = driver::subcommands();
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        std::cout << "usage: morvel-host SUBCOMMAND [ARGS...]\n";
        for (const auto& s : subs) std::cout << "  morvel-host " << s.usage << "\n";
        return args.empty() ? 2 : 0;
    }
    for (const auto& s : subs) {
        if (s.name == args[0]) {
            try {
                return s.run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
            } catch (...) {
                std::cerr << "morvel-host " << s.name << " failed: " << util::current_trace() << "\n";
                return 1;
            }
        }
    }
    std::cerr << "morvel-host: unknown subcommand '" << args[0] << "' (see morvel-host --help)\n";
    return 2;
}
