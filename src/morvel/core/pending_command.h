// The created handler that every command whose dialog has not landed yet
// shares. Under the log module's guard, with the command's own label, it
// attaches the help page and, for a command that works on the model, runs
// the design-intent guard; nothing else.
#pragma once

#include <string_view>

#include "host/base.h"
#include "host/core/command.h"
#include "host/core/events.h"

namespace morvel::pending_command {

using host::Ptr;

struct Form {
    std::string_view label;     // the guard's label, e.g. "Pricing dialog"
    bool model_command = true;  // runs the design-intent guard
};

class CreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    explicit CreatedHandler(Form form) : form_(form) {}
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
    const Form& form() const { return form_; }

private:
    Form form_;
};

}  // namespace morvel::pending_command
