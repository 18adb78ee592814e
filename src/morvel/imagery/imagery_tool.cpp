#include "morvel/imagery/imagery_tool.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"

namespace morvel::imagery_tool {

void RenderCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Morvel Render dialog", [&] {
        morvel::docket::attach(args->command());
    });
}

}  // namespace morvel::imagery_tool
