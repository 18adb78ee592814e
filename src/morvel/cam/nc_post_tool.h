// The Post G-code command: its created handler. The dialog itself is built by the command's
// own module as it lands; until then the command opens with the help page
// attached.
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

namespace morvel::nc_post_tool {

using host::Ptr;

// Identifier of the Post G-code command.
inline constexpr std::string_view CMD_ID = "MorvelPostGcode";

class PostGcodeCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    PostGcodeCreatedHandler() = default;
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

}  // namespace morvel::nc_post_tool
