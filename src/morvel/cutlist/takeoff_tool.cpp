#include "morvel/cutlist/takeoff_tool.h"

#include "morvel/shell/docket.h"
#include "morvel/shell/log.h"
#include "morvel/shell/mode_guard.h"
#include "util/paths.h"

#include <filesystem>
#include <system_error>

namespace morvel::takeoff_tool {

void TakeoffCreatedHandler::notify(const Ptr<host::core::CommandCreatedEventArgs>& args) {
    morvel::log::guard("Cut List dialog", [&] {
        morvel::docket::attach(args->command());
        if (!morvel::mode_guard::require_hybrid(args)) return;
    });
}

void _add_banner(const Ptr<host::core::CommandInputs>& inputs) {
    try {
        const auto banner = util::resources_dir() / "banner.png";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(banner, ec)) return;
        auto image = inputs->addImageCommandInput("bannerImage", "", banner.string());
        if (image) image->isFullWidth(true);
    } catch (const std::exception&) {
    }
}

}  // namespace morvel::takeoff_tool
