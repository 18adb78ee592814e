// The cut-list command: its created handler. The dialog itself is built by the
// command's own module as it lands; until then the command opens with the help
// page attached and the design-intent guard run.
#pragma once

#include "host/core/inputs.h"
#include "morvel/shell/pending_command.h"

namespace morvel::takeoff_tool {

using host::Ptr;

class TakeoffCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    TakeoffCreatedHandler();
};

// Puts the product banner (resources/banner.png, when it exists) at the top of
// a dialog as a full-width image input "bannerImage". Never throws; a banner
// that cannot be placed leaves a warning in the log.
void _add_banner(const Ptr<host::core::CommandInputs>& inputs);

}  // namespace morvel::takeoff_tool
