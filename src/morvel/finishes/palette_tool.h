// The recolour command: its created handler. The dialog itself is built by the command's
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

namespace morvel::palette_tool {

using host::Ptr;


class ThemeRecolorCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    ThemeRecolorCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

}  // namespace morvel::palette_tool
