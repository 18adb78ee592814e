#include "morvel/finishes/palette_tool.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"

namespace morvel::palette_tool {

void ThemeRecolorCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Theme dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::palette_tool
