#include "morvel/cam/nc_post_tool.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"

namespace morvel::nc_post_tool {

void PostGcodeCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Morvel G-code dialog", [&] {
        morvel::docket::attach(args->command());
    });
}

}  // namespace morvel::nc_post_tool
