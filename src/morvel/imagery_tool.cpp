/*
 * Hands the command of a newly created render dialog to the docket, inside the log's guard.
 */
#include "morvel/imagery_tool.h"

#include "morvel/docket.h"
#include "morvel/log.h"

namespace morvel::imagery_tool {

void RenderCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Morvel Render dialog", [&] {
        morvel::docket::attach(args->command());
    });
}

}  // namespace morvel::imagery_tool
