/*
 * Attaches the newly created command to the docket, then asks the mode guard for hybrid mode, both
 * inside the log's guard.
 */
#include "morvel/machining_setup.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"

namespace morvel::machining_setup {

void MachiningSetupCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Prepare CAM dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::machining_setup
