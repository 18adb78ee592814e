// Read-only tables and fallback values shared by the add-in's modules.
// The finish, theme and door tables join as the modules that specify them land.
#pragma once

#include <string_view>

namespace morvel::constants {

// Name of the shared icon-set folder under resources/.
inline constexpr std::string_view ICON_SET = "icons";

}  // namespace morvel::constants
