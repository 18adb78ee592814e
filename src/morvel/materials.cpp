/*
 * Passes the library files of one resource folder to the host, each in its own try block so that a
 * refused file does not stop the rest.
 */
#include "morvel/materials.h"

#include <filesystem>
#include <system_error>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/core/materials.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::materials {

namespace fs = std::filesystem;

void _load_bundled_material_libraries(const std::shared_ptr<host::core::Application>& app) {
    fs::path folder = util::addin_root() / "resources" / "materials";
    std::error_code ec;
    // With `ec` given, a missing folder yields false instead of throwing, and the load ends
    // quietly.
    if (!fs::is_directory(folder, ec)) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Lowered first, so "Oak.ADSKLIB" is taken too.
        if (!util::endswith(util::lower(name), ".adsklib")) continue;
        try {
            app->materialLibraries()->load(entry.path().string());
        } catch (const std::exception&) {
            // Already loaded, or not a library: skipped.
        }
    }
}

}  // namespace morvel::materials
