// morvel-host dialog COMMAND_ID: loads the add-in, opens the command in a new
// hybrid design and prints its input tree.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "driver.h"
#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "util/text.h"

namespace {

// Returns 2 for a wrong argument count or an unregistered id, and 0 otherwise: errors collected
// from handlers are printed to err but do not change the result.
int dialog(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host dialog COMMAND_ID\n";
        return 2;
    }
    host::test::reset();
    host::test::set_strict(false);
    auto addin = host::registered_addin();
    host::AddinContext ctx;
    addin.run(ctx);
    auto app = host::core::Application::get();
    app->documents()->add();
    // The id is looked up before start_command, so a mistyped one is answered with the sorted list
    // of ids. The add-in is already running here, so this early return has to stop it as well.
    if (!app->userInterface()->commandDefinitions()->itemById(args[0])) {
        std::vector<std::string> ids;
        for (const auto& d : app->userInterface()->commandDefinitions()->items()) ids.push_back(d->id());
        std::sort(ids.begin(), ids.end());
        err << "morvel-host dialog: no command '" << args[0] << "' is registered; the registered ones: "
            << util::join(ids, ", ") << "\n";
        addin.stop(ctx);
        return 2;
    }
    auto run = host::test::start_command(args[0]);
    // The tree is printed before the cancel, which is skipped when the command is no longer open.
    out << host::test::input_tree_dump(run.command());
    if (run.is_open()) run.cancel();
    addin.stop(ctx);
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("dialog", "dialog COMMAND_ID", dialog);
