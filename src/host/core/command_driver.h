// The scripted command cycle that tests and the driver use: start a command by
// id, change inputs as a user would (each change fires inputChanged, then
// validateInputs), then press OK or Cancel.
#pragma once

#include <string>
#include <vector>

#include "host/core/command.h"

namespace host::test {

class CommandRun {
public:
    // The command that started (null when the definition made none).
    Ptr<core::Command> command() const { return cmd_; }
    // Whether the dialog is still open (an input-less command with an execute
    // handler has already executed and closed).
    bool is_open() const;
    bool executed() const;

    // The input by id at any depth; throws HostError(InvalidArgument) when missing.
    Ptr<core::CommandInput> input(std::string_view id) const;

    // User actions. Each throws HostError(InvalidArgument) for a missing input or
    // one of another kind, and HostError(Refused) for a disabled input.
    void set_value(std::string_view id, double value);         // value input (cm) or float spinner
    void set_integer(std::string_view id, int value);          // integer spinner
    void set_text(std::string_view id, std::string_view text); // string input or editable text box
    void set_check(std::string_view id, bool on);              // check box
    void press(std::string_view id);                           // button click
    void pick(std::string_view id, std::string_view item);     // drop-down item by name
    void select(std::string_view id, const Ptr<core::Base>& entity);  // add a pick
    // Adds every entity as one change (a window pick): inputChanged fires
    // once, after the last. Throws as `select` does for the first entity the
    // input does not take; the picks before it stay, and nothing fires.
    void select_all(std::string_view id, const std::vector<Ptr<core::Base>>& entities);
    void clear_selection(std::string_view id);

    // OK: validateInputs, then (unless refused) execute and destroy. Refused,
    // with false, while the last validation said invalid or a visible selection
    // input holds fewer picks than its minimum. `clear_selections` empties every
    // selection input before execute.
    bool ok(bool clear_selections = false);
    // Cancel: destroy only.
    void cancel();

    explicit CommandRun(Ptr<core::Command> cmd) : cmd_(std::move(cmd)) {}

private:
    template <class T>
    Ptr<T> typed(std::string_view id, const char* kind) const;
    Ptr<core::Command> cmd_;
};

// Starts the command whose definition has this id (CommandDefinition::execute()).
// Throws HostError(InvalidArgument) for an unknown id.
CommandRun start_command(std::string_view id);
// The dialog that is open now, as a run (throws when none).
CommandRun active_run();

}  // namespace host::test
