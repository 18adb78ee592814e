/*
 * Simulates a host application's dialogs, selection and event pump, with answers taken from a test
 * script instead of a user. Host-facing members report their qualified name to enter() first, and
 * many turn its result into an early null, false or substitute value. Dialogs then take a scripted
 * answer, record the exchange and return; in strict mode a missing answer throws instead. Time
 * moves only in doEvents(), which advances progress dialogs, the active document, registered hooks
 * and the open command. UserInterface owns the shared state, and init() has to run before its
 * collections are used.
 */
#include "host/core/user_interface.h"

#include <algorithm>

#include "host/core/application.h"
#include "host/core/fault_helpers.h"
#include "host/core/controls.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace host::core {

using detail::nulled;
using detail::refused;
using detail::valued;

// The switch has no default label, so compilers that warn about unhandled enumerators can point at
// a new one without a name. A value cast from outside the enumeration ends at "?".
std::string_view enum_name(MessageBoxButtonTypes v) {
    switch (v) {
        case MessageBoxButtonTypes::OKButtonType: return "OKButtonType";
        case MessageBoxButtonTypes::OKCancelButtonType: return "OKCancelButtonType";
        case MessageBoxButtonTypes::YesNoButtonType: return "YesNoButtonType";
        case MessageBoxButtonTypes::YesNoCancelButtonType: return "YesNoCancelButtonType";
    }
    return "?";
}
std::string_view enum_name(MessageBoxIconTypes v) {
    switch (v) {
        case MessageBoxIconTypes::NoIconIconType: return "NoIconIconType";
        case MessageBoxIconTypes::InformationIconType: return "InformationIconType";
        case MessageBoxIconTypes::WarningIconType: return "WarningIconType";
        case MessageBoxIconTypes::CriticalIconType: return "CriticalIconType";
        case MessageBoxIconTypes::QuestionIconType: return "QuestionIconType";
    }
    return "?";
}
std::string_view enum_name(DialogResults v) {
    switch (v) {
        case DialogResults::DialogOK: return "DialogOK";
        case DialogResults::DialogCancel: return "DialogCancel";
        case DialogResults::DialogYes: return "DialogYes";
        case DialogResults::DialogNo: return "DialogNo";
        case DialogResults::DialogError: return "DialogError";
    }
    return "?";
}

namespace {
std::string q(std::string_view s) { return util::repr(s); }
}  // namespace

// --- UserInterface ----------------------------------------------------------

void UserInterface::init(const Ptr<UserInterface>& self) {
    // The definitions take the owning pointer, which does not exist yet while the constructor
    // runs. definition_in_use() and invalidate_tree() dereference these collections without a null
    // test.
    defs_ = std::make_shared<CommandDefinitions>(self);
    workspaces_ = std::make_shared<Workspaces>();
    selections_ = std::make_shared<Selections>();
}

Ptr<CommandDefinitions> UserInterface::commandDefinitions() const {
    if (nulled(enter("UserInterface::commandDefinitions"))) return nullptr;
    return defs_;
}
Ptr<Workspaces> UserInterface::workspaces() const {
    if (nulled(enter("UserInterface::workspaces"))) return nullptr;
    return workspaces_;
}
Ptr<Workspace> UserInterface::activeWorkspace() const {
    if (nulled(enter("UserInterface::activeWorkspace"))) return nullptr;
    // The workspace is held weakly, so the result is null before one is set and again once its
    // last owner has dropped it.
    return active_ws_.lock();
}
Ptr<Selections> UserInterface::activeSelections() const {
    if (nulled(enter("UserInterface::activeSelections"))) return nullptr;
    return selections_;
}
Event<MarkingMenuEventHandler>& UserInterface::markingMenuDisplaying() {
    // A reference has no null form, so the event is returned whatever enter() reports.
    enter("UserInterface::markingMenuDisplaying");
    return marking_;
}
Ptr<Command> UserInterface::activeCommand() const {
    enter("UserInterface::activeCommand");
    // The slot can hold a command that is no longer open, so is_open() decides.
    // active_command_raw() skips this test, and its callers must make it themselves.
    return active_cmd_ && active_cmd_->is_open() ? active_cmd_ : nullptr;
}

DialogResults UserInterface::messageBox(std::string_view text, std::string_view title, MessageBoxButtonTypes buttons,
                                        MessageBoxIconTypes icon) {
    enter("UserInterface::messageBox");
    DialogResults answer = DialogResults::DialogOK;
    // A plain OK box takes no scripted answer. With an OK box followed by a Yes/No box, the first
    // scripted answer therefore goes to the Yes/No box.
    if (buttons != MessageBoxButtonTypes::OKButtonType) {
        if (auto a = test::detail::take_message_answer()) {
            answer = *a;
        } else if (test::strict()) {
            // Recorded before the throw, so the log still shows which question had no answer,
            // marked DialogError.
            test::detail::record_message_box({std::string(text), std::string(title), buttons, icon, DialogResults::DialogError});
            throw HostError(ErrorKind::Failed, "unscripted question box: " + std::string(text));
        } else {
            // Outside strict mode an unscripted question is agreed to: OK for OK/Cancel, Yes for
            // both Yes/No forms.
            answer = buttons == MessageBoxButtonTypes::OKCancelButtonType ? DialogResults::DialogOK : DialogResults::DialogYes;
        }
    }
    test::detail::record_message_box({std::string(text), std::string(title), buttons, icon, answer});
    return answer;
}

InputBoxResult UserInterface::inputBox(std::string_view prompt, std::string_view title, std::string_view defaultValue) {
    enter("UserInterface::inputBox");
    InputBoxResult r;
    // The answer is an optional inside an optional. An empty outer one means nothing was scripted;
    // an empty inner one is a scripted cancel, which leaves the text empty and ignores the default
    // value.
    auto a = test::detail::take_input_answer();
    if (a) {
        if (*a) {
            r.text = **a;
        } else {
            r.cancelled = true;
        }
    } else if (test::strict()) {
        test::detail::record("inputBox prompt=" + q(prompt) + " title=" + q(title) + " -> unscripted");
        throw HostError(ErrorKind::Failed, "unscripted input box: " + std::string(prompt));
    } else {
        r.text = std::string(defaultValue);
    }
    test::detail::record("inputBox prompt=" + q(prompt) + " title=" + q(title) + " default=" + q(defaultValue) + " -> " +
                         (r.cancelled ? std::string("cancelled") : q(r.text)));
    return r;
}

Ptr<FileDialog> UserInterface::createFileDialog() {
    if (nulled(enter("UserInterface::createFileDialog"))) return nullptr;
    return std::make_shared<FileDialog>();
}

Ptr<ProgressDialog> UserInterface::createProgressDialog() {
    if (nulled(enter("UserInterface::createProgressDialog"))) return nullptr;
    auto p = std::make_shared<ProgressDialog>();
    // The list shares ownership, so doEvents() and invalidate_tree() still reach the dialog after
    // the caller has dropped its pointer.
    progress_.push_back(p);
    return p;
}

void UserInterface::set_active_command(const Ptr<Command>& cmd) {
    if (active_cmd_ && active_cmd_->is_open()) {
        // The local copy keeps the old command alive through execute and close, even if
        // command_closed() empties active_cmd_ meanwhile.
        auto old = active_cmd_;
        // Pre-empted: executed or cancelled as the command asked.
        if (old->executed_when_preempted_raw()) old->fire_execute();
        // Closing comes after the optional execute and before the new command is stored, so a
        // command_closed() call for the old one finds its own pointer in the slot.
        old->close();
    }
    active_cmd_ = cmd;
    last_cmd_ = cmd;
}

void UserInterface::command_closed(const Command* cmd) {
    // Compared by identity, so a late notice from an earlier command cannot drop the one that
    // replaced it. last_cmd_ is kept, which lets last_command() return a closed command.
    if (active_cmd_.get() == cmd) active_cmd_.reset();
}

// Searches panels on tabs as well as loose panels, and compares definitions by address, so an
// equal but separate definition does not count as a use.
bool UserInterface::definition_in_use(const CommandDefinition* def) const {
    for (const auto& ws : workspaces_->items()) {
        auto check = [&](const std::vector<Ptr<ToolbarPanel>>& panels) {
            for (const auto& p : panels)
                for (const auto& c : p->controls_raw()->items())
                    if (c->definition_raw() == def) return true;
            return false;
        };
        for (const auto& t : ws->tabs())
            if (check(t->panels())) return true;
        if (check(ws->loose_panels())) return true;
    }
    return false;
}

// Tears down from the leaves upwards: commands, then workspaces and definitions with their items
// before the collections, and this object last. set_active_command() stores one command in both
// slots, so release() can reach the same command twice and has to tolerate that.
void UserInterface::invalidate_tree() {
    if (active_cmd_) active_cmd_->release();
    if (last_cmd_) last_cmd_->release();
    active_cmd_.reset();
    last_cmd_.reset();
    for (auto& ws : workspaces_->items()) ws->invalidate_tree();
    workspaces_->invalidate();
    for (const auto& d : defs_->items()) d->release();
    defs_->invalidate();
    marking_.clear();
    for (auto& p : progress_) p->invalidate();
    selections_->invalidate();
    invalidate();
}

// --- Selections -------------------------------------------------------------

std::size_t Selections::count() const {
    // A fault can supply the count itself; the real size is used only when it does not.
    if (auto v = valued<std::size_t>(enter("Selections::count"))) return *v;
    return items_.size();
}
Ptr<Selection> Selections::item(std::size_t i) const {
    if (nulled(enter("Selections::item"))) return nullptr;
    // An index past the end gives null instead of throwing. A negative argument converts to a huge
    // size_t and ends here too.
    return i < items_.size() ? items_[i] : nullptr;
}
bool Selections::add(const Ptr<Base>& entity) {
    if (refused(enter("Selections::add"))) return false;
    // A null entity is turned down, which lets entities() dereference each stored selection.
    // Duplicates are kept.
    if (!entity) return false;
    items_.push_back(std::make_shared<Selection>(entity));
    return true;
}
bool Selections::clear() {
    if (refused(enter("Selections::clear"))) return false;
    items_.clear();
    return true;
}
// Replaces the whole selection without calling enter(), so faults aimed at add() or clear() do not
// apply. Null entries are skipped.
void Selections::set_raw(const std::vector<Ptr<Base>>& entities) {
    items_.clear();
    for (const auto& e : entities)
        if (e) items_.push_back(std::make_shared<Selection>(e));
}
std::vector<Ptr<Base>> Selections::entities() const {
    std::vector<Ptr<Base>> out;
    for (const auto& s : items_) out.push_back(s->entity_raw());
    return out;
}

// --- FileDialog -------------------------------------------------------------

#define HOST_FD_PROP(NAME, TYPE, ARG, FIELD)                            \
    TYPE FileDialog::NAME() const {                                      \
        enter("FileDialog::" #NAME);                                     \
        return FIELD;                                                    \
    }                                                                    \
    bool FileDialog::NAME(ARG v) {                                       \
        if (refused(enter("FileDialog::" #NAME))) return false;          \
        FIELD = TYPE(v);                                                 \
        return true;                                                     \
    }
// Each use generates a getter and a setter over one field. TYPE(v) copies a string_view into an
// owned string, so the caller's buffer may go away afterwards. A refused set leaves the field as
// it was.
HOST_FD_PROP(title, std::string, std::string_view, title_)
HOST_FD_PROP(filter, std::string, std::string_view, filter_)
HOST_FD_PROP(filterIndex, int, int, filter_index_)
HOST_FD_PROP(isMultiSelectEnabled, bool, bool, multi_)
HOST_FD_PROP(initialDirectory, std::string, std::string_view, dir_)
HOST_FD_PROP(initialFilename, std::string, std::string_view, initial_name_)
#undef HOST_FD_PROP

DialogResults FileDialog::show(const char* kind) {
    // The record starts as DialogCancel, which stays the result when nothing is scripted outside
    // strict mode and for any answer that is neither Throw nor OK.
    test::FileDialogRecord rec{kind, title_, filter_, dir_, initial_name_, multi_, DialogResults::DialogCancel};
    auto a = test::detail::take_file_answer();
    // Cleared before the answer is looked at, so a cancelled or throwing show cannot leave the
    // paths of an earlier one behind.
    chosen_.clear();
    if (!a) {
        if (test::strict()) {
            test::detail::record_file_dialog(rec);
            throw HostError(ErrorKind::Failed, std::string("unscripted file dialog: ") + title_);
        }
    } else if (a->kind == test::FileAnswer::Throw) {
        test::detail::record_file_dialog(rec);
        throw HostError(ErrorKind::Failed, a->message);
    } else if (a->kind == test::FileAnswer::OK) {
        chosen_ = a->paths;
        // Single selection keeps the first path only: three scripted paths become one. Open and
        // save share this rule.
        if (!multi_ && chosen_.size() > 1) chosen_.resize(1);
        rec.answer = DialogResults::DialogOK;
    }
    test::detail::record_file_dialog(rec);
    return rec.answer;
}
DialogResults FileDialog::showOpen() {
    enter("FileDialog::showOpen");
    return show("open");
}
DialogResults FileDialog::showSave() {
    enter("FileDialog::showSave");
    return show("save");
}
std::string FileDialog::filename() const {
    enter("FileDialog::filename");
    // front() on an empty vector is undefined, so a dialog not yet shown, or cancelled, gives an
    // empty string.
    return chosen_.empty() ? std::string() : chosen_.front();
}
std::vector<std::string> FileDialog::filenames() const {
    enter("FileDialog::filenames");
    return chosen_;
}

// --- ProgressDialog ---------------------------------------------------------

bool ProgressDialog::failed_guard(const char* member) const {
    // False means the caller may go on. After a failed show it either throws, when the profile
    // says "throw", or returns true, on which the setters and hide() return false without changing
    // anything.
    if (!show_failed_) return false;
    const auto& p = test::profile();
    if (p.contains("progress_after_failed_show") && p["progress_after_failed_show"] == "throw")
        throw HostError(ErrorKind::Failed, std::string(member) + ": the progress dialog could not be shown");
    return true;
}

bool ProgressDialog::isCancelButtonShown() const {
    enter("ProgressDialog::isCancelButtonShown");
    return cancel_shown_;
}
bool ProgressDialog::isCancelButtonShown(bool on) {
    if (refused(enter("ProgressDialog::isCancelButtonShown"))) return false;
    if (failed_guard("ProgressDialog::isCancelButtonShown")) return false;
    cancel_shown_ = on;
    return true;
}
std::string ProgressDialog::cancelButtonText() const {
    enter("ProgressDialog::cancelButtonText");
    return cancel_text_;
}
bool ProgressDialog::cancelButtonText(std::string_view t) {
    if (refused(enter("ProgressDialog::cancelButtonText"))) return false;
    if (failed_guard("ProgressDialog::cancelButtonText")) return false;
    cancel_text_ = std::string(t);
    return true;
}
bool ProgressDialog::show(std::string_view title, std::string_view message, int minimum, int maximum, int delay) {
    std::optional<test::Fault> f;
    try {
        f = enter("ProgressDialog::show");
    } catch (...) {
        // Set before rethrowing, so a caller that catches the error and keeps using the dialog
        // meets failed_guard().
        show_failed_ = true;
        test::detail::record("progress show failed title=" + q(title));
        throw;
    }
    if (refused(f)) {
        show_failed_ = true;
        return false;
    }
    title_ = std::string(title);
    message_ = std::string(message);
    min_ = minimum;
    max_ = maximum;
    // Each successful show restarts the value at the minimum and the pump count at zero, and lifts
    // the failed state. cancelled_ is not touched, so an earlier cancel survives.
    value_ = minimum;
    showing_ = true;
    show_failed_ = false;
    pumps_since_show_ = 0;
    test::detail::record("progress show title=" + q(title_) + " message=" + q(substituted()) + " range=" +
                         std::to_string(min_) + ".." + std::to_string(max_) + " delay=" + std::to_string(delay));
    return true;
}
int ProgressDialog::progressValue() const {
    enter("ProgressDialog::progressValue");
    return value_;
}
bool ProgressDialog::progressValue(int v) {
    if (refused(enter("ProgressDialog::progressValue"))) return false;
    if (failed_guard("ProgressDialog::progressValue")) return false;
    // Only the upper bound is applied: with a maximum of 100, 120 is stored and recorded as 100.
    value_ = std::min(v, max_);
    test::detail::record("progress value=" + std::to_string(value_) + " message=" + q(substituted()));
    return true;
}
int ProgressDialog::maximumValue() const {
    enter("ProgressDialog::maximumValue");
    return max_;
}
bool ProgressDialog::maximumValue(int v) {
    if (refused(enter("ProgressDialog::maximumValue"))) return false;
    if (failed_guard("ProgressDialog::maximumValue")) return false;
    max_ = v;
    // Keeps the value within a lowered maximum. A value of 80 becomes 50 when the maximum drops to
    // 50, and stays 50 if it is raised again.
    value_ = std::min(value_, max_);
    return true;
}
int ProgressDialog::minimumValue() const {
    enter("ProgressDialog::minimumValue");
    return min_;
}
bool ProgressDialog::minimumValue(int v) {
    if (refused(enter("ProgressDialog::minimumValue"))) return false;
    if (failed_guard("ProgressDialog::minimumValue")) return false;
    min_ = v;
    return true;
}
std::string ProgressDialog::message() const {
    enter("ProgressDialog::message");
    return message_;
}
bool ProgressDialog::message(std::string_view m) {
    if (refused(enter("ProgressDialog::message"))) return false;
    if (failed_guard("ProgressDialog::message")) return false;
    message_ = std::string(m);
    test::detail::record("progress message=" + q(substituted()));
    return true;
}
bool ProgressDialog::wasCancelled() const {
    if (auto v = valued<bool>(enter("ProgressDialog::wasCancelled"))) return *v;
    // Called for its possible throw only; when it returns, the cancel state is still reported.
    if (show_failed_) failed_guard("ProgressDialog::wasCancelled");
    return cancelled_;
}
bool ProgressDialog::hide() {
    if (refused(enter("ProgressDialog::hide"))) return false;
    if (failed_guard("ProgressDialog::hide")) return false;
    // Hiding a dialog that is not showing succeeds but adds no log line.
    if (showing_) test::detail::record("progress hide");
    showing_ = false;
    return true;
}
bool ProgressDialog::isShowing() const {
    enter("ProgressDialog::isShowing");
    return showing_;
}
// message_ keeps its raw placeholders, so each record is filled in from the current value and
// range.
std::string ProgressDialog::substituted() const {
    int span = max_ - min_;
    // The product is formed in long long, since an int would overflow once the difference passes
    // about 21 million. The division truncates: range 10 to 50 at 20 gives 1000 / 40 = 25, and 1
    // of 3 gives 33. An empty or reversed range gives 0 instead of dividing by zero.
    int pct = span > 0 ? static_cast<int>((static_cast<long long>(value_ - min_) * 100) / span) : 0;
    std::string s = util::replace(message_, "%v", std::to_string(value_));
    s = util::replace(s, "%m", std::to_string(max_));
    return util::replace(s, "%p", std::to_string(pct));
}
void ProgressDialog::pump() {
    if (!showing_ || cancelled_) return;
    ++pumps_since_show_;
    bool cancel = false;
    // The count was raised just above, so a scripted pump of 1 cancels on the first pump after the
    // show. Both tests use >=, so a value jumping from 40 to 60 still meets a threshold of 50.
    if (auto k = test::detail::cancel_pump(); k && pumps_since_show_ >= *k) cancel = true;
    if (auto v = test::detail::cancel_value(); v && value_ >= *v) cancel = true;
    // Without a Cancel button nothing is pressed, but the conditions are tested again on the next
    // pump and can take effect once the button is shown.
    if (cancel && cancel_shown_) {
        cancelled_ = true;
        test::detail::record("progress Cancel pressed at pump " + std::to_string(pumps_since_show_));
    }
}

// --- the event pump ---------------------------------------------------------

namespace {
// A function-local static is built on first use, so hooks can be added from static initialisers of
// other source files whatever their order.
std::vector<std::function<void()>>& pump_hooks() {
    static std::vector<std::function<void()>> h;
    return h;
}
}  // namespace

// Hooks stay registered, so whatever one captures must remain valid for later pumps. Adding a hook
// from inside a hook would invalidate the loop in doEvents().
void add_pump_hook(std::function<void()> hook) { pump_hooks().push_back(std::move(hook)); }

void doEvents() {
    test::consult("doEvents", nullptr, {});
    test::detail::count_pump();
    auto app = Application::instance();
    // Scripted actions run before the dialogs, document and command are read, so their changes
    // count in this same pump.
    test::detail::run_pump_actions();
    auto ui = app->ui_raw();
    // Iterates over a copy, so changes to the dialog list do not disturb the loop. Dialogs that
    // were invalidated stay in the list and are skipped.
    for (const auto& p : std::vector<Ptr<ProgressDialog>>(ui->progress_dialogs()))
        if (p->isValid()) p->pump();
    if (auto doc = app->active_document_raw()) doc->deliver_pending();
    for (const auto& h : pump_hooks()) h();
    // Read after the document and the hooks have run, because either may have closed or replaced
    // the command.
    if (auto cmd = ui->active_command_raw()) {
        if (cmd->is_open()) cmd->deliver_queued();
    }
}

}  // namespace host::core
