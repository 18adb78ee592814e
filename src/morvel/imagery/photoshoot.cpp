#include "morvel/imagery/photoshoot.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"

namespace morvel::photoshoot {

void PhotoShootCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Photo Shoot dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::photoshoot
