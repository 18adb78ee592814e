// Materials and finishes. Start-up loads the material libraries a shop has
// dropped into resources/materials.
#pragma once

#include <memory>

namespace host::core {
class Application;
}

namespace morvel::materials {

// Loads every "*.adsklib" file of resources/materials (in the order the file
// system lists them); a library the host refuses is skipped.
void _load_bundled_material_libraries(const std::shared_ptr<host::core::Application>& app);

}  // namespace morvel::materials
