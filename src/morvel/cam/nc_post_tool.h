// The Post G-code command: its created handler. The dialog itself is built by
// the command's own module as it lands; until then the command opens with the
// help page attached.
#pragma once

#include <string_view>

#include "morvel/core/pending_command.h"

namespace morvel::nc_post_tool {

// Identifier of the Post G-code command.
inline constexpr std::string_view CMD_ID = "MorvelPostGcode";

class PostGcodeCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    PostGcodeCreatedHandler();
};

}  // namespace morvel::nc_post_tool
