// The flip commands: the created handlers of the dialog command and of the
// context-menu command, and the right-click handler that offers the latter.
// The flipping itself is built by this module's own command as it lands.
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
#include "morvel/shell/pending_command.h"

namespace morvel::turnover_tool {

using host::Ptr;

// Identifier of the context-menu flip command.
inline constexpr std::string_view FLIP_NOW_ID = "MorvelFlipPieceNow";

class FlipPieceCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    FlipPieceCreatedHandler();
};

class FlipNowCreatedHandler : public morvel::pending_command::CreatedHandler {
public:
    FlipNowCreatedHandler();
};

class MorvelMarkingMenuHandler : public host::core::MarkingMenuEventHandler {
public:
    MorvelMarkingMenuHandler() = default;
    void notify(const Ptr<host::core::MarkingMenuEventArgs>& args) override;
};

}  // namespace morvel::turnover_tool
