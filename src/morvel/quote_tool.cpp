/*
 * Attaches each newly created pricing command to the docket, then runs the hybrid-mode check, so
 * attaching never depends on its answer.
 */
#include "morvel/quote_tool.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"

namespace morvel::quote_tool {

void PricingCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Pricing dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::quote_tool
