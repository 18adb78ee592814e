// Test controls of the headless host's user interface: resetting the whole
// host, behaviour profiles, scripted dialog answers, the active selection,
// the context menu and the interaction log. Used only by tests and the driver.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base.h"
#include "host/core/user_interface.h"

namespace host::test {

// Returns the whole host to a fresh state: fault rules, counters, scripts,
// logs and every host object go; the next Application::get() builds a new host
// from `profile`. Modules of the host register their own resets with on_reset;
// they run first, in registration order.
void reset(const nlohmann::json& profile = nlohmann::json::object());
void on_reset(std::function<void()> fn);
// Modules of the host that read the new profile (the modelling slice's design
// and material profiles) register with on_profile; they run last, in
// registration order, with the profile reset was given.
void on_profile(std::function<void(const nlohmann::json&)> fn);

// The profile the host was last reset with (an object; empty for the default host).
const nlohmann::json& profile();
// profile()[key] as a flag (false when absent).
bool profile_flag(std::string_view key);
// Whether profile()[key] is a list holding `item`.
bool profile_lists(std::string_view key, std::string_view item);

// Switches that take effect at once (they also exist as profile keys).
void set_no_application(bool on);    // "no_application"
bool no_application();

// Strict mode (the default after reset): an unscripted question box, input box
// or file dialog throws. Lenient: questions answer Yes (OK/Cancel: OK), input
// boxes their default text, file dialogs Cancel. Profile key "strict".
void set_strict(bool on);
bool strict();

// --- Scripted answers, each a queue taken in order ---------------------------
void answer_message_box(core::DialogResults answer);
void answer_input_box(std::string text);   // OK with this text
void cancel_input_box();
struct FileAnswer {
    enum Kind { OK, Cancel, Throw } kind = OK;
    std::vector<std::string> paths;
    std::string message = "file dialog failed";
};
void answer_file_dialog(FileAnswer answer);
// Cancel is pressed on the k-th pump (counted from 1) after a progress dialog was shown.
void cancel_progress_at_pump(int k);
// Cancel is pressed at the first pump after the progress value reached v.
void cancel_progress_after_value(int v);
// A user action (a CommandRun step, a selection change, ...) that the k-th
// doEvents() from now delivers (k counted from 1). Changes it makes to an
// open dialog reach its handlers after the handler that pumped returns.
void at_pump(int k, std::function<void()> action);

// --- What the dialogs recorded ---------------------------------------------
struct MessageBoxRecord {
    std::string text, title;
    core::MessageBoxButtonTypes buttons;
    core::MessageBoxIconTypes icon;
    core::DialogResults answer;
};
const std::vector<MessageBoxRecord>& message_boxes();
struct FileDialogRecord {
    std::string kind;  // "open" / "save"
    std::string title, filter, initialDirectory, initialFilename;
    bool multiSelect = false;
    core::DialogResults answer = core::DialogResults::DialogCancel;
};
const std::vector<FileDialogRecord>& file_dialogs();
// Every message box, input box, file and progress dialog event, pump and
// handler error, one line each, in order.
const std::vector<std::string>& interaction_log();
std::string interaction_log_dump();
// Called with each line as it joins the interaction log, so that a driver can
// show a progress dialog while a long command runs; an empty function stops
// it. Kept across resets.
void on_interaction(std::function<void(const std::string&)> fn);
// Errors that escaped an event handler ("event: message").
const std::vector<std::string>& handler_errors();
std::size_t pump_count();

// --- Selection and context menu ---------------------------------------------
void set_active_selection(const std::vector<Ptr<core::Base>>& entities);
// Fires markingMenuDisplaying with the active selection; returns the ids of
// the controls the handlers added to the menu.
std::vector<std::string> show_context_menu();
// Runs a control of the last context menu (its definition executes).
// Throws HostError(InvalidArgument) when the menu holds no such control.
void run_context_menu_control(std::string_view id);

// Host-internal hooks used by the user interface -----------------------------
namespace detail {
// Throws HostError(NoSuchMember) for `member` when the profile flag `key` is
// on (a host profile that makes a member absent).
void absent_when(std::string_view key, std::string_view member);
void record(std::string line);
void record_message_box(MessageBoxRecord r);
void record_file_dialog(FileDialogRecord r);
void record_handler_error(std::string line);
std::optional<core::DialogResults> take_message_answer();
// nullopt: unscripted; inner nullopt: Cancel.
std::optional<std::optional<std::string>> take_input_answer();
std::optional<FileAnswer> take_file_answer();
std::optional<int> cancel_pump();
std::optional<int> cancel_value();
void count_pump();
// Runs the actions due at this pump.
void run_pump_actions();
}  // namespace detail

}  // namespace host::test
