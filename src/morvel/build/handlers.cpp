#include "morvel/build/handlers.h"

#include "morvel/shell/log.h"

namespace morvel::handlers {

void MorvelBuildExecuteHandler::notify(const Ptr<host::core::CommandEventArgs>&) {
    log::guard("Build", [] {
        // No builder is wired yet: the build itself is the orchestrator's work.
        log::get_logger().info("%s", "Build command: no build orchestrator yet, nothing built");
    });
}

void MorvelBuildValidateInputsHandler::notify(const Ptr<host::core::ValidateInputsEventArgs>& args) {
    log::guard("Build validate", [&] { args->areInputsValid(true); });
}

}  // namespace morvel::handlers
