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
    auto is_help = [](const std::string& a) { return a == "--help" || a == "-h"; };
    if (args.empty() || is_help(args[0]) || args[0] == "help") {
        // Asked for: the usage on stdout, exit 0; no subcommand at all: stderr, exit 2.
        std::ostream& os = args.empty() ? std::cerr : std::cout;
        os << "usage: morvel-host SUBCOMMAND [ARGS...]\n";
        for (const auto& s : subs) os << "  morvel-host " << s.usage << "\n";
        return args.empty() ? 2 : 0;
    }
    for (const auto& s : subs) {
        if (s.name == args[0]) {
            // `morvel-host SUBCOMMAND --help` (or -h anywhere after it): its usage line.
            if (std::any_of(args.begin() + 1, args.end(), is_help)) {
                std::cout << "usage: morvel-host " << s.usage << "\n";
                return 0;
            }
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
