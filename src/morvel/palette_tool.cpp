/*
 * Runs when the theme command is created: the docket takes the command first, then the mode guard
 * looks at the event's arguments.
 */
#include "morvel/palette_tool.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"

namespace morvel::palette_tool {

void ThemeRecolorCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Theme dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::palette_tool
