/*
 * Plays the user's part in a command dialog. start_command() or active_run() yields a CommandRun,
 * whose actions look up an input by id, check its kind and enabled state, change it and write a
 * line to the test record. They then call user_changed(), so handlers react as they would to a
 * real edit. ok() validates and checks selection minimums before it executes and closes, while
 * cancel() goes straight to closing. Misuse by a script, such as a wrong id or a closed dialog,
 * surfaces as a HostError.
 */
#include "host/core/command_driver.h"

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "util/pyvalue.h"

namespace host::test {

using namespace host::core;

namespace {
std::string q(std::string_view s) { return util::repr(s); }

// Depth-first walk: an input is visited before its children, and a null collection counts as
// empty.
void for_each_input(const Ptr<CommandInputs>& inputs, const std::function<void(const Ptr<CommandInput>&)>& fn) {
    if (!inputs) return;
    for (const auto& in : inputs->items()) {
        fn(in);
        if (auto kids = in->child_inputs()) for_each_input(kids, fn);
    }
}
}  // namespace

CommandRun start_command(std::string_view id) {
    auto ui = Application::instance()->ui_raw();
    Ptr<CommandDefinition> def;
    // The loop does not stop at a match, so among valid definitions sharing an id the last one
    // wins.
    for (const auto& d : ui->definitions_raw()->items())
        if (d->isValid() && d->test_name() == id) def = d;
    if (!def) throw HostError(ErrorKind::InvalidArgument, "no command definition '" + std::string(id) + "'");
    detail::record("command start " + q(id));
    def->start();
    // Reads the last command rather than the active one, because a command without inputs may have
    // executed and closed before start() returns.
    return CommandRun(ui->last_command());
}

CommandRun active_run() {
    auto cmd = Application::instance()->ui_raw()->active_command_raw();
    if (!cmd || !cmd->is_open()) throw HostError(ErrorKind::InvalidArgument, "no command dialog is open");
    return CommandRun(cmd);
}

bool CommandRun::is_open() const { return cmd_ && cmd_->isValid() && cmd_->is_open(); }
bool CommandRun::executed() const { return cmd_ && cmd_->executed(); }

// Throws for a closed dialog before looking at the id, so a script cannot go on editing after OK
// or Cancel.
Ptr<CommandInput> CommandRun::input(std::string_view id) const {
    if (!is_open()) throw HostError(ErrorKind::InvalidArgument, "the command dialog is not open");
    auto in = cmd_->find_id(id);
    if (!in) throw HostError(ErrorKind::InvalidArgument, "the dialog has no input '" + std::string(id) + "'");
    return in;
}

// Kind is tested before the enabled state: a disabled input of the wrong kind reports
// InvalidArgument, not Refused.
template <class T>
Ptr<T> CommandRun::typed(std::string_view id, const char* kind) const {
    auto in = input(id);
    auto t = std::dynamic_pointer_cast<T>(in);
    if (!t) throw HostError(ErrorKind::InvalidArgument, "the input '" + std::string(id) + "' is not a " + kind);
    if (!in->enabled_raw()) throw HostError(ErrorKind::Refused, "the input '" + std::string(id) + "' is disabled");
    return t;
}

void CommandRun::set_value(std::string_view id, double value) {
    auto in = input(id);
    // The untyped lookup only chooses the branch; typed() then applies the enabled check. Any
    // other kind takes the value input branch and fails there, so an integer spinner is reported
    // as not a value input.
    if (auto f = std::dynamic_pointer_cast<FloatSpinnerCommandInput>(in)) {
        typed<FloatSpinnerCommandInput>(id, "float spinner")->user_set(value);
    } else {
        typed<ValueCommandInput>(id, "value input")->user_set(value);
    }
    // Recorded before user_changed(), so the user's action precedes in the log whatever the
    // handlers record in response.
    detail::record("user value " + q(id) + " = " + util::repr(value));
    in->user_changed();
}

void CommandRun::set_integer(std::string_view id, int value) {
    auto in = typed<IntegerSpinnerCommandInput>(id, "integer spinner");
    in->user_set(value);
    detail::record("user integer " + q(id) + " = " + std::to_string(value));
    in->user_changed();
}

void CommandRun::set_text(std::string_view id, std::string_view text) {
    auto in = input(id);
    if (std::dynamic_pointer_cast<TextBoxCommandInput>(in)) {
        typed<TextBoxCommandInput>(id, "text box")->user_set(text);
    } else {
        typed<StringValueCommandInput>(id, "string input")->user_set(text);
    }
    detail::record("user text " + q(id) + " = " + q(text));
    in->user_changed();
}

void CommandRun::set_check(std::string_view id, bool on) {
    auto in = typed<BoolValueCommandInput>(id, "check box");
    // Check boxes and buttons share one input class, so the type check in typed() cannot tell them
    // apart and this flag must.
    if (!in->check_box_raw()) throw HostError(ErrorKind::InvalidArgument, "the input '" + std::string(id) + "' is a button");
    in->user_set(on);
    detail::record("user check " + q(id) + " = " + host::test::flag_text(on));
    in->user_changed();
}

void CommandRun::press(std::string_view id) {
    auto in = typed<BoolValueCommandInput>(id, "button");
    if (in->check_box_raw()) throw HostError(ErrorKind::InvalidArgument, "the input '" + std::string(id) + "' is a check box");
    in->user_set(true);
    detail::record("user press " + q(id));
    in->user_changed();
}

void CommandRun::pick(std::string_view id, std::string_view item) {
    auto in = typed<DropDownCommandInput>(id, "drop-down");
    in->user_pick(item);
    detail::record("user pick " + q(id) + " = " + q(item));
    in->user_changed();
}

void CommandRun::select(std::string_view id, const Ptr<Base>& entity) {
    auto in = typed<SelectionCommandInput>(id, "selection input");
    // A refused entity throws before anything is recorded or fired.
    if (!in->user_pick(entity))
        throw HostError(ErrorKind::InvalidArgument, "the selection input '" + std::string(id) + "' does not take that entity");
    detail::record("user select " + q(id) + " " + (entity ? entity->objectType() : std::string(host::test::none_text)));
    in->user_changed();
}

void CommandRun::select_all(std::string_view id, const std::vector<Ptr<Base>>& entities) {
    auto in = typed<SelectionCommandInput>(id, "selection input");
    // The picks are made without notifying in between, so three entities lead to one
    // user_changed() call, not three.
    for (const auto& e : entities)
        if (!in->user_pick(e))
            throw HostError(ErrorKind::InvalidArgument, "the selection input '" + std::string(id) + "' does not take that entity");
    detail::record("user select " + q(id) + " " + std::to_string(entities.size()) + " entities");
    in->user_changed();
}

void CommandRun::clear_selection(std::string_view id) {
    auto in = typed<SelectionCommandInput>(id, "selection input");
    in->clear_raw();
    detail::record("user clear selection " + q(id));
    // Runs even when the selection was empty already.
    in->user_changed();
}

bool CommandRun::ok(bool clear_selections) {
    if (!is_open()) throw HostError(ErrorKind::InvalidArgument, "the command dialog is not open");
    // Validation goes first because its handlers may alter inputs, and the selection check below
    // has to see the final state.
    bool valid = cmd_->fire_validate();
    bool short_pick = false;
    for_each_input(cmd_->inputs_raw(), [&](const Ptr<CommandInput>& in) {
        // A visible selection input with a minimum of 2 and one pick blocks OK even when
        // validation passed; a hidden one does not count.
        if (auto sel = std::dynamic_pointer_cast<SelectionCommandInput>(in))
            if (sel->effectively_visible() && sel->count_raw() < sel->min_limit()) short_pick = true;
    });
    if (!valid || short_pick) {
        detail::record("user OK refused " + q(cmd_->id()));
        return false;
    }
    detail::record("user OK " + q(cmd_->id()));
    // Done after the minimum check, which emptied selections could fail, and without
    // user_changed(), so the execute handlers are the ones to meet the empty selections.
    if (clear_selections) {
        for_each_input(cmd_->inputs_raw(), [&](const Ptr<CommandInput>& in) {
            if (auto sel = std::dynamic_pointer_cast<SelectionCommandInput>(in)) sel->clear_raw();
        });
    }
    // Same sequence as Command::doExecute(true), but it bypasses enter(), so rules on that member
    // do not affect a user's OK.
    cmd_->fire_execute();
    cmd_->close();
    return true;
}

// Neither validates nor executes, so invalid inputs do not stop it and executed() keeps its value.
void CommandRun::cancel() {
    if (!is_open()) throw HostError(ErrorKind::InvalidArgument, "the command dialog is not open");
    detail::record("user Cancel " + q(cmd_->id()));
    cmd_->close();
}

}  // namespace host::test
