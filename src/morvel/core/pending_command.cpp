/*
 * Attaches the docket, then runs the Hybrid check for model commands; its result goes unused
 * because no inputs are built here afterwards.
 */
#include "morvel/core/pending_command.h"

#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/mode_guard.h"

namespace morvel::pending_command {

void CreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard(form_.label, [&] {
        morvel::docket::attach(args->command());
        if (form_.model_command) morvel::mode_guard::require_hybrid(args);
    });
}

}  // namespace morvel::pending_command
