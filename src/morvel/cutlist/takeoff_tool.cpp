#include "morvel/cutlist/takeoff_tool.h"

#include <filesystem>
#include <system_error>

#include "morvel/shell/log.h"
#include "util/paths.h"

namespace morvel::takeoff_tool {

TakeoffCreatedHandler::TakeoffCreatedHandler() : CreatedHandler({"Cut List dialog", true}) {}

void _add_banner(const Ptr<host::core::CommandInputs>& inputs) {
    morvel::log::best_effort("Dialog banner", [&] {
        const auto banner = util::resources_dir() / "banner.png";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(banner, ec)) return;
        auto image = inputs->addImageCommandInput("bannerImage", "", banner.string());
        if (image) image->isFullWidth(true);
    });
}

}  // namespace morvel::takeoff_tool
