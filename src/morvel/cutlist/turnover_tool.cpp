#include "morvel/cutlist/turnover_tool.h"

#include <string>
#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/shell/log.h"
#include "morvel/shell/state.h"

namespace morvel::turnover_tool {

FlipPieceCreatedHandler::FlipPieceCreatedHandler() : CreatedHandler({"Flip nested piece dialog", true}) {}

FlipNowCreatedHandler::FlipNowCreatedHandler() : CreatedHandler({"Morvel Flip (context menu)", false}) {}

void MorvelMarkingMenuHandler::notify(const Ptr<host::core::MarkingMenuEventArgs>& args) {
    morvel::log::guard("Morvel Flip context menu", [&] {
        try {
            // Nested parts carry a nest record; the board body of a sheet does not.
            std::vector<std::string> tokens;
            for (const auto& entity : args->selectedEntities()) {
                auto body = host::fusion::BRepBody::cast(entity);
                if (!body) continue;
                auto attrs = body->attributes();
                if (attrs && attrs->itemByName("morvel.features", "nest")) tokens.push_back(body->entityToken());
            }
            // Cleared when nothing qualifies, so that a later run never flips stale targets.
            morvel::state::_flip_now_tokens = tokens;
            if (tokens.empty()) return;
            auto def = host::core::Application::get()->userInterface()->commandDefinitions()->itemById(FLIP_NOW_ID);
            if (def) args->linearMarkingMenu()->controls()->addCommand(def);
        } catch (const std::exception& e) {
            morvel::log::get_logger().info("Morvel Flip menu handler error: %s", std::string(e.what()));
        }
    });
}

}  // namespace morvel::turnover_tool
