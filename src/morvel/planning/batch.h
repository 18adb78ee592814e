// The build dialog's reactions after it opens: which inputs show for the
// project type, interior, construction, drawer, door and lighting choices,
// the theme presets, the unit choice and the standard picker.
#pragma once

#include <memory>
#include <string_view>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/base.h"
#include "morvel/core/dialogs.h"

namespace morvel::batch {

using host::Ptr;

class MorvelBuildInputChangedHandler : public host::core::InputChangedEventHandler {
public:
    MorvelBuildInputChangedHandler() = default;
    void notify(const Ptr<host::core::InputChangedEventArgs>& args) override;
};

// Re-units every length value input of a dialog (the one helper every dialog
// shares, kept with the dialog readers).
using dialogs::_set_all_value_units;

namespace detail {
// The reaction to one changed input, without the log guard.
void react(const Ptr<host::core::CommandInputs>& inputs,
           const Ptr<host::core::CommandInput>& changed);
}  // namespace detail

}  // namespace morvel::batch
