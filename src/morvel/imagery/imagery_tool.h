// The render command: its created handler. The dialog itself is built by the
// command's own module as it lands; until then the command opens with the
// help page attached.
#pragma once

#include "morvel/core/pending_command.h"

namespace morvel::imagery_tool {

class RenderCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    RenderCreatedHandler();
};

}  // namespace morvel::imagery_tool
