// morvel-host toolbar: the host's toolbar before the add-in runs, after its
// run and after its stop.
#include <ostream>

#include "driver.h"
#include "host/core/addin.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"

namespace {

// Prints the same dump three times around the add-in's run and stop, so that what run added and
// stop left behind shows by comparing the sections. Handler errors go to err after the stop and
// leave the status at 0; only extra arguments give 2.
int toolbar(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        err << "usage: morvel-host toolbar\n";
        return 2;
    }
    host::test::reset();
    host::test::set_strict(false);
    auto addin = host::registered_addin();
    host::AddinContext ctx;
    out << "== before run\n" << host::test::toolbar_dump();
    addin.run(ctx);
    out << "== after run\n" << host::test::toolbar_dump();
    addin.stop(ctx);
    out << "== after stop\n" << host::test::toolbar_dump();
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("toolbar", "toolbar", toolbar);
