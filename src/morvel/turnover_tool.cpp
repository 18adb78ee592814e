#include "morvel/turnover_tool.h"

#include "morvel/docket.h"
#include "morvel/log.h"
#include "morvel/mode_guard.h"
#include "morvel/state.h"

namespace morvel::turnover_tool {

void FlipPieceCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Flip nested piece dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

void FlipNowCreatedHandler::notify(const std::shared_ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Morvel Flip (context menu)", [&] { morvel::docket::attach(args->command()); });
}

void MorvelMarkingMenuHandler::notify(const std::shared_ptr<host::core::MarkingMenuEventArgs>&) {
    // Until the flip command lands no selection holds a flippable part: the
    // menu offers nothing and no stale targets are kept.
    morvel::log::guard("Morvel Flip context menu", [] { morvel::state::_flip_now_tokens.clear(); });
}

}  // namespace morvel::turnover_tool
