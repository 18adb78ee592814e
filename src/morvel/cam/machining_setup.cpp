#include "morvel/cam/machining_setup.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"

namespace morvel::machining_setup {

void MachiningSetupCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Prepare CAM dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::machining_setup
