/*
 * Attaches the docket to a newly created Cut List command before the hybrid-mode check, so a
 * refused command has it too.
 */
#include "morvel/takeoff_tool.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"

namespace morvel::takeoff_tool {

void TakeoffCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Cut List dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::takeoff_tool
