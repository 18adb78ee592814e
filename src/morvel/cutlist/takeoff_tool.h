// The cut-list command: its created handler. The dialog itself is built by the command's
// own module as it lands; until then the command opens with the help page
// attached and the design-intent guard run.
#pragma once

#include <memory>
#include <string_view>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/base.h"

namespace morvel::takeoff_tool {

using host::Ptr;


class TakeoffCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    TakeoffCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

// Puts the product banner (resources/banner.png, when it exists) at the top of
// a dialog as a full-width image input "bannerImage". Never throws.
void _add_banner(const Ptr<host::core::CommandInputs>& inputs);

}  // namespace morvel::takeoff_tool
