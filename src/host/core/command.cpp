/*
 * Carries one command from creation to teardown: it stores dialog settings, keeps the table of
 * input ids and delivers events to handlers. Public accessors pass through enter(), where a test
 * can inject faults, while the host-internal methods work on the fields directly. Input changes go
 * into a queue that drain() empties one at a time; depth_ is above zero while a handler runs and
 * holds back further deliveries. open_ gates delivery, so a closed command fires no more changes,
 * validations or executions. close() ends the dialog with a destroy event, whereas release() drops
 * handlers and inputs without firing anything.
 */
#include "host/core/command.h"

#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/core/controls.h"

namespace host::core {

using detail::refused;

// --- events -----------------------------------------------------------------

namespace detail {
void record_handler_error(const std::string& event, const std::string& what) {
    test::detail::record_handler_error(event + ": " + what);
}
// Consults the fault rules for an event member. The owner and its name are passed along only while
// rules exist, which spares building the name otherwise; a null owner gives an empty name.
void consult_event(const std::string& member, const Base* owner) {
    if (test::any_faults()) {
        test::consult(member, owner, owner ? owner->test_name() : std::string());
    } else {
        test::consult(member, nullptr, {});
    }
}
}  // namespace detail

// Here and in the similar getters below the result of enter() is dropped, so a rule can act by
// making enter() throw, but a value it supplies does not reach the caller.
std::string EventInfo::name() const {
    enter("EventInfo::name");
    return name_;
}
Ptr<Base> EventInfo::sender() const {
    enter("EventInfo::sender");
    return sender_;
}

Ptr<Command> CommandCreatedEventArgs::command() const {
    enter("CommandCreatedEventArgs::command");
    return command_;
}
Ptr<EventInfo> CommandCreatedEventArgs::firingEvent() const {
    enter("CommandCreatedEventArgs::firingEvent");
    return info_;
}
Ptr<Command> CommandEventArgs::command() const {
    enter("CommandEventArgs::command");
    return command_;
}
Ptr<EventInfo> CommandEventArgs::firingEvent() const {
    enter("CommandEventArgs::firingEvent");
    return info_;
}
bool CommandEventArgs::executeFailed() const {
    enter("CommandEventArgs::executeFailed");
    return failed_;
}
// Shares its member name with the getter, so a rule on that name covers reads and writes alike:
// with nth = 2, a read followed by a write strikes the write. On refusal the field keeps its old
// value and the caller gets false.
bool CommandEventArgs::executeFailed(bool failed) {
    if (refused(enter("CommandEventArgs::executeFailed"))) return false;
    failed_ = failed;
    return true;
}
// Unlike the plain getters, this one lets a rule replace the result with null, so callers can be
// tested against a missing input.
Ptr<CommandInput> InputChangedEventArgs::input() const {
    if (detail::nulled(enter("InputChangedEventArgs::input"))) return nullptr;
    return input_;
}
Ptr<CommandInputs> InputChangedEventArgs::inputs() const {
    enter("InputChangedEventArgs::inputs");
    return inputs_;
}
Ptr<EventInfo> InputChangedEventArgs::firingEvent() const {
    enter("InputChangedEventArgs::firingEvent");
    return info_;
}
Ptr<CommandInputs> ValidateInputsEventArgs::inputs() const {
    enter("ValidateInputsEventArgs::inputs");
    return inputs_;
}
Ptr<EventInfo> ValidateInputsEventArgs::firingEvent() const {
    enter("ValidateInputsEventArgs::firingEvent");
    return info_;
}
bool ValidateInputsEventArgs::areInputsValid() const {
    enter("ValidateInputsEventArgs::areInputsValid");
    return valid_;
}
bool ValidateInputsEventArgs::areInputsValid(bool valid) {
    if (refused(enter("ValidateInputsEventArgs::areInputsValid"))) return false;
    valid_ = valid;
    return true;
}
std::vector<Ptr<Base>> MarkingMenuEventArgs::selectedEntities() const {
    enter("MarkingMenuEventArgs::selectedEntities");
    return selected_;
}
Ptr<LinearMarkingMenu> MarkingMenuEventArgs::linearMarkingMenu() const {
    if (detail::nulled(enter("MarkingMenuEventArgs::linearMarkingMenu"))) return nullptr;
    return menu_;
}
Ptr<EventInfo> MarkingMenuEventArgs::firingEvent() const {
    enter("MarkingMenuEventArgs::firingEvent");
    return info_;
}

// --- Command ----------------------------------------------------------------

Command::Command() = default;

// Two steps are needed because the inputs collection takes a pointer to the command, which exists
// only after make_shared. Commands must come from here: release() dereferences inputs_, which the
// bare constructor leaves null.
Ptr<Command> Command::make(const Ptr<CommandDefinition>& def) {
    auto cmd = std::make_shared<Command>();
    cmd->def_ = def;
    // Copied because def_ is a weak pointer: id() still answers after the definition is gone, when
    // parentCommandDefinition() gives null.
    cmd->def_id_ = def ? def->id() : std::string();
    cmd->inputs_ = std::make_shared<CommandInputs>(cmd, std::weak_ptr<CommandInput>());
    return cmd;
}

Ptr<Command> Command::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<Command>(p); }

// Skips enter(), so host code can ask for the id without being counted or struck by a rule.
std::string Command::id() const { return def_id_; }

Ptr<CommandInputs> Command::commandInputs() const {
    enter("Command::commandInputs");
    return inputs_;
}
Event<CommandEventHandler>& Command::execute() {
    enter("Command::execute");
    return execute_;
}
Event<InputChangedEventHandler>& Command::inputChanged() {
    enter("Command::inputChanged");
    return input_changed_;
}
Event<ValidateInputsEventHandler>& Command::validateInputs() {
    enter("Command::validateInputs");
    return validate_;
}
Event<CommandEventHandler>& Command::destroy() {
    enter("Command::destroy");
    return destroy_;
}

std::string Command::helpFile() const {
    enter("Command::helpFile");
    return help_file_;
}
bool Command::helpFile(std::string_view path) {
    if (refused(enter("Command::helpFile"))) return false;
    // Tested after enter(), so the call is counted even when the profile refuses the path.
    if (test::profile_flag("help_file_refused")) return false;
    help_file_ = std::string(path);
    return true;
}
bool Command::isExecutedWhenPreEmpted() const {
    enter("Command::isExecutedWhenPreEmpted");
    return executed_when_preempted_;
}
bool Command::isExecutedWhenPreEmpted(bool on) {
    if (refused(enter("Command::isExecutedWhenPreEmpted"))) return false;
    executed_when_preempted_ = on;
    return true;
}
// Has two ways to fail: an injected refusal returns quietly and leaves the size as it was, while
// the profile flag throws HostError(Refused).
void Command::setDialogMinimumSize(int width, int height) {
    if (refused(enter("Command::setDialogMinimumSize"))) return;
    if (test::profile_flag("dialog_sizes_refused"))
        throw HostError(ErrorKind::Refused, "setDialogMinimumSize: the host refused the dialog size");
    min_size_ = std::make_pair(width, height);
}
void Command::setDialogInitialSize(int width, int height) {
    if (refused(enter("Command::setDialogInitialSize"))) return;
    if (test::profile_flag("dialog_sizes_refused"))
        throw HostError(ErrorKind::Refused, "setDialogInitialSize: the host refused the dialog size");
    initial_size_ = std::make_pair(width, height);
}
bool Command::isOKButtonVisible() const {
    enter("Command::isOKButtonVisible");
    return ok_visible_;
}
bool Command::isOKButtonVisible(bool on) {
    if (refused(enter("Command::isOKButtonVisible"))) return false;
    ok_visible_ = on;
    return true;
}
std::string Command::okButtonText() const {
    enter("Command::okButtonText");
    return ok_text_;
}
bool Command::okButtonText(std::string_view text) {
    if (refused(enter("Command::okButtonText"))) return false;
    ok_text_ = std::string(text);
    return true;
}
std::string Command::cancelButtonText() const {
    enter("Command::cancelButtonText");
    return cancel_text_;
}
bool Command::cancelButtonText(std::string_view text) {
    if (refused(enter("Command::cancelButtonText"))) return false;
    cancel_text_ = std::string(text);
    return true;
}
std::string Command::commandCategoryName() const {
    enter("Command::commandCategoryName");
    return category_;
}
bool Command::commandCategoryName(std::string_view name) {
    if (refused(enter("Command::commandCategoryName"))) return false;
    category_ = std::string(name);
    return true;
}
Ptr<CommandDefinition> Command::parentCommandDefinition() const {
    if (detail::nulled(enter("Command::parentCommandDefinition"))) return nullptr;
    return def_.lock();
}
// Runs no validation, unlike CommandRun::ok(), and returns false without firing anything when the
// dialog has closed already.
bool Command::doExecute(bool terminate) {
    if (refused(enter("Command::doExecute"))) return false;
    if (!open_) return false;
    fire_execute();
    if (terminate) close();
    return true;
}

void Command::claim_id(const std::string& id, const Ptr<CommandInput>& input) {
    auto it = ids_.find(id);
    // An id is taken only while its holder is alive and valid. If the input holding "len" was
    // deleted, a new input may claim "len" and the stale entry is overwritten.
    if (it != ids_.end() && !it->second.expired() && it->second.lock()->isValid())
        throw HostError(ErrorKind::InvalidArgument, "an input with the id '" + id + "' exists already in this command");
    ids_[id] = input;
}
// Erases by id alone, whoever holds it, so it has to run before another input claims the same id.
void Command::release_id(const std::string& id) { ids_.erase(id); }
// Gives null for an unknown id and also for an entry whose input is gone or invalid; such an entry
// stays in the map.
Ptr<CommandInput> Command::find_id(std::string_view id) const {
    auto it = ids_.find(id);
    if (it == ids_.end()) return nullptr;
    auto p = it->second.lock();
    return p && p->isValid() ? p : nullptr;
}

// Relies on shared_from_this(), so the command must already be owned by a shared pointer.
Ptr<EventInfo> Command::info(const std::string& name) {
    return std::make_shared<EventInfo>(name, std::static_pointer_cast<Base>(shared_from_this()));
}

// Called from inside a handler, this returns before the change is delivered, since drain() does
// nothing while depth_ is above zero.
void Command::fire_input_changed(const Ptr<CommandInput>& input, bool then_validate) {
    if (!open_) return;
    queue_.push_back({input, then_validate});
    drain();
}

// Does not drain, so the change waits for deliver_queued() or another delivery, and no validation
// follows it.
void Command::queue_input_changed(const Ptr<CommandInput>& input) {
    if (!open_) return;
    queue_.push_back({input, false});
}

// Delivers what waits, one event at a time, unless a handler of this command
// is running (then the outermost delivery picks it up when it returns).
void Command::drain() {
    while (depth_ == 0 && open_ && !queue_.empty()) {
        // Taken out before the handlers run, because they may append to the queue or close the
        // command, which clears it.
        auto next = queue_.front();
        queue_.pop_front();
        ++depth_;
        input_changed_.notify(std::make_shared<InputChangedEventArgs>(next.input, inputs_, info("inputChanged")));
        --depth_;
        // Runs with depth_ back at zero, so its own drain() can deliver. If the handler for A
        // changes B, the order is inputChanged for A, validateInputs, then inputChanged for B.
        if (next.then_validate) fire_validate();
    }
}

void Command::deliver_queued() { drain(); }

// Returns false for a closed command without touching last_valid_.
bool Command::fire_validate() {
    if (!open_) return false;
    auto args = std::make_shared<ValidateInputsEventArgs>(inputs_, info("validateInputs"));
    ++depth_;
    validate_.notify(args);
    --depth_;
    last_valid_ = args->areInputsValid();
    // Delivers what the validate handlers changed. A waiting change may ask for validation itself
    // and overwrite last_valid_, so the value returned is the newest: true here followed by false
    // in the nested pass returns false.
    drain();
    return last_valid_;
}

void Command::fire_execute() {
    if (!open_) return;
    ++depth_;
    // Set ahead of the handlers, so executed() already reads true inside them.
    executed_ = true;
    execute_.notify(std::make_shared<CommandEventArgs>(std::static_pointer_cast<Command>(shared_from_this()), info("execute")));
    --depth_;
}

// Has no check of open_; close() makes that check before calling it.
void Command::fire_destroy() {
    ++depth_;
    destroy_.notify(std::make_shared<CommandEventArgs>(std::static_pointer_cast<Command>(shared_from_this()), info("destroy")));
    --depth_;
}

void Command::close() {
    if (!open_) return;
    // Keeps the command alive to the end of this method, even if a handler or the user interface
    // lets go of the last other reference.
    auto keep = shared_from_this();
    // Changes still waiting are dropped, so no inputChanged is delivered for them once closing
    // starts.
    queue_.clear();
    fire_destroy();
    // Cleared after the destroy handlers, which therefore still see an open command, and before
    // the user interface is told.
    open_ = false;
    if (auto app = Application::existing()) {
        if (auto ui = app->ui_raw()) ui->command_closed(this);
    }
}

// Clears open_ directly instead of calling close(), so destroy does not fire and the user
// interface is not notified.
void Command::release() {
    open_ = false;
    queue_.clear();
    execute_.clear();
    input_changed_.clear();
    validate_.clear();
    destroy_.clear();
    // Walks a copy of the list, so the loop stays valid even if destroying an input alters the
    // collection.
    for (const auto& in : std::vector<Ptr<CommandInput>>(inputs_->items())) in->destroy_tree();
    inputs_->invalidate();
    invalidate();
}

}  // namespace host::core
