/*
 * Attaches each newly created command to the docket first, then holds a model command to the
 * hybrid requirement, both under the log guard.
 */
#include "morvel/shell/pending_command.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"

namespace morvel::pending_command {

void CreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard(form_.label, [&] {
        morvel::docket::attach(args->command());
        if (form_.model_command) morvel::mode_guard::require_hybrid(args);
    });
}

}  // namespace morvel::pending_command
