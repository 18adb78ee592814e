#include "morvel/pricing/quote_tool.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"

namespace morvel::quote_tool {

void PricingCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Pricing dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

}  // namespace morvel::quote_tool
