// The photo-shoot command: its created handler. The dialog itself is built by the
// command's own module as it lands; until then the command opens with the
// help page attached and the design-intent guard run.
#pragma once

#include "morvel/core/pending_command.h"

namespace morvel::photoshoot {

class PhotoShootCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    PhotoShootCreatedHandler();
};

}  // namespace morvel::photoshoot
