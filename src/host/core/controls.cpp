/*
 * Holds the one process-wide state through which tests and the simulated user interface talk to
 * each other. Tests write scripts, switches and pump actions into it; the interface takes them out
 * through the detail functions and records there what happened, which tests then read back. A
 * reset replaces that state as a whole, while the registered hooks and the interaction watcher
 * live in statics of their own and survive. At a pump, count_pump has to come before
 * run_pump_actions, because due actions are found by comparing with the new count. Nothing here is
 * locked, so calls must not overlap between threads.
 */
#include "host/core/controls.h"

#include <algorithm>
#include <deque>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/ui_dump.h"
#include "util/pyvalue.h"

namespace host::test {
namespace {

// The default member values are the fresh host: reset assigns a new UiState, so a field added here
// is cleared without further code. Whatever must outlive a reset belongs in a static outside this
// struct.
struct UiState {
    nlohmann::json profile = nlohmann::json::object();
    bool no_application = false;
    bool strict = true;
    std::deque<core::DialogResults> message_answers;
    std::deque<std::optional<std::string>> input_answers;
    std::deque<FileAnswer> file_answers;
    std::optional<int> cancel_pump;
    std::optional<int> cancel_value;
    std::vector<MessageBoxRecord> message_boxes;
    std::vector<FileDialogRecord> file_dialogs;
    std::vector<std::string> log;
    std::vector<std::string> handler_errors;
    // Counts since the last reset; the numbers in pump_actions refer to this count.
    std::size_t pumps = 0;
    // Kept after show_context_menu returns so that run_context_menu_control can find the controls
    // of that menu.
    Ptr<core::LinearMarkingMenu> last_menu;
    std::vector<std::pair<std::size_t, std::function<void()>>> pump_actions;  // (pump number, action)
};

UiState& state() {
    static UiState s;
    return s;
}

// A static inside a function is built on first use, so a module may register from its own static
// initializer, whatever the order in which files are initialized.
std::vector<std::function<void()>>& reset_hooks() {
    static std::vector<std::function<void()>> h;
    return h;
}

std::vector<std::function<void(const nlohmann::json&)>>& profile_hooks() {
    static std::vector<std::function<void(const nlohmann::json&)>> h;
    return h;
}

// Quotes and escapes the text; a line break inside a message becomes \n, which keeps each log
// entry on one line.
std::string q(std::string_view s) { return util::repr(s); }

std::function<void(const std::string&)>& interaction_watcher() {
    static std::function<void(const std::string&)> w;
    return w;
}

}  // namespace

// The order matters: the reset hooks run while the old application and state still exist, and the
// profile hooks run last, when the switches and the new profile are in place for them to query. A
// profile that is not a JSON object is treated as empty.
void reset(const nlohmann::json& profile) {
    for (const auto& h : reset_hooks()) h();
    core::Application::discard();
    reset_all();
    auto& s = state();
    s = UiState{};
    s.profile = profile.is_object() ? profile : nlohmann::json::object();
    // profile_flag reads the stored profile, so this has to follow the assignment above.
    s.no_application = profile_flag("no_application");
    // Not read with profile_flag, which turns a missing key into false: strict has to stay true
    // unless the profile holds a real boolean. {} gives true, {"strict": false} gives false, and
    // {"strict": 0} leaves true.
    if (s.profile.contains("strict") && s.profile["strict"].is_boolean()) s.strict = s.profile["strict"].get<bool>();
    for (const auto& h : profile_hooks()) h(s.profile);
}

void on_reset(std::function<void()> fn) { reset_hooks().push_back(std::move(fn)); }
void on_profile(std::function<void(const nlohmann::json&)> fn) { profile_hooks().push_back(std::move(fn)); }

const nlohmann::json& profile() { return state().profile; }

bool profile_flag(std::string_view key) {
    const auto& p = state().profile;
    auto it = p.find(key);
    // A value of another type counts as false, so 1 or "true" does not switch a flag on.
    return it != p.end() && it->is_boolean() && it->get<bool>();
}

bool profile_lists(std::string_view key, std::string_view item) {
    const auto& p = state().profile;
    auto it = p.find(key);
    if (it == p.end() || !it->is_array()) return false;
    for (const auto& v : *it)
        if (v.is_string() && v.get<std::string>() == item) return true;
    return false;
}

void set_no_application(bool on) { state().no_application = on; }
bool no_application() { return state().no_application; }
void set_strict(bool on) { state().strict = on; }
bool strict() { return state().strict; }

void answer_message_box(core::DialogResults answer) { state().message_answers.push_back(answer); }
void answer_input_box(std::string text) { state().input_answers.emplace_back(std::move(text)); }
void cancel_input_box() { state().input_answers.emplace_back(std::nullopt); }
void answer_file_dialog(FileAnswer answer) { state().file_answers.push_back(std::move(answer)); }
// Holds one value, not a queue: a second call replaces the first.
void cancel_progress_at_pump(int k) { state().cancel_pump = k; }
void cancel_progress_after_value(int v) { state().cancel_value = v; }
void at_pump(int k, std::function<void()> action) {
    // Turns the relative k into an absolute pump number: after 3 pumps, k = 2 is stored as 5. A k
    // below 1 is raised to 1 before the cast, so a negative one means the next pump instead of
    // wrapping to a huge number.
    state().pump_actions.emplace_back(state().pumps + static_cast<std::size_t>(std::max(k, 1)), std::move(action));
}

// These getters return references into the live state: the lists grow as the test goes on and are
// emptied by reset, so copy what has to last.
const std::vector<MessageBoxRecord>& message_boxes() { return state().message_boxes; }
const std::vector<FileDialogRecord>& file_dialogs() { return state().file_dialogs; }
const std::vector<std::string>& interaction_log() { return state().log; }
const std::vector<std::string>& handler_errors() { return state().handler_errors; }
std::size_t pump_count() { return state().pumps; }

void on_interaction(std::function<void(const std::string&)> fn) { interaction_watcher() = std::move(fn); }

std::string interaction_log_dump() {
    std::string out;
    for (const auto& l : state().log) out += l + "\n";
    return out;
}

void set_active_selection(const std::vector<Ptr<core::Base>>& entities) {
    core::Application::instance()->ui_raw()->selections_raw()->set_raw(entities);
}

std::vector<std::string> show_context_menu() {
    auto ui = core::Application::instance()->ui_raw();
    auto menu = std::make_shared<core::LinearMarkingMenu>();
    state().last_menu = menu;
    auto info = std::make_shared<core::EventInfo>("markingMenuDisplaying", ui);
    ui->marking_raw().notify(std::make_shared<core::MarkingMenuEventArgs>(ui->selections_raw()->entities(), menu, info));
    std::vector<std::string> ids;
    // Read after notify, since it is the handlers that fill the menu.
    for (const auto& c : menu->controls_raw()->items()) ids.push_back(c->test_name());
    std::string line = "context menu [";
    for (std::size_t i = 0; i < ids.size(); ++i) line += (i ? ", " : "") + q(ids[i]);
    detail::record(line + "]");
    return ids;
}

void run_context_menu_control(std::string_view id) {
    auto menu = state().last_menu;
    // The search does not stop at the first match, so if two controls share an id the later one is
    // run.
    Ptr<core::CommandControl> control;
    if (menu)
        for (const auto& c : menu->controls_raw()->items())
            if (c->test_name() == id) control = c;
    if (!control) throw HostError(ErrorKind::InvalidArgument, "the context menu holds no control '" + std::string(id) + "'");
    auto def = control->definition_ptr();
    // The menu can outlast a definition that was deleted in the meantime. Both checks come before
    // the record below, so a refused run leaves no line in the log.
    if (!def || !def->isValid()) throw HostError(ErrorKind::InvalidObject, "the context-menu control's definition is gone");
    detail::record("context menu run " + q(id));
    def->start();
}

namespace detail {

void record(std::string line) {
    // The watcher is called before the line is moved into the log, so a watcher that reads
    // interaction_log() does not find the line there yet.
    if (const auto& watch = interaction_watcher()) watch(line);
    state().log.push_back(std::move(line));
}

void absent_when(std::string_view key, std::string_view member) {
    if (profile_flag(key)) throw HostError(ErrorKind::NoSuchMember, std::string(member) + ": this host has no such member");
}

void record_message_box(MessageBoxRecord r) {
    // The line is built first because the record is moved away afterwards.
    record("messageBox text=" + q(r.text) + " title=" + q(r.title) + " buttons=" + std::string(core::enum_name(r.buttons)) +
           " icon=" + std::string(core::enum_name(r.icon)) + " -> " + std::string(core::enum_name(r.answer)));
    state().message_boxes.push_back(std::move(r));
}

void record_file_dialog(FileDialogRecord r) {
    record("fileDialog " + r.kind + " title=" + q(r.title) + " filter=" + q(r.filter) + " directory=" + q(r.initialDirectory) +
           " filename=" + q(r.initialFilename) + " multi=" + std::string(host::test::flag_text(r.multiSelect)) + " -> " +
           std::string(core::enum_name(r.answer)));
    state().file_dialogs.push_back(std::move(r));
}

void record_handler_error(std::string line) {
    record("handler error " + line);
    state().handler_errors.push_back(std::move(line));
}

std::optional<core::DialogResults> take_message_answer() {
    auto& a = state().message_answers;
    // An empty queue is reported as nullopt, which leaves it to the caller to apply strict or
    // lenient behaviour.
    if (a.empty()) return std::nullopt;
    auto r = a.front();
    a.pop_front();
    return r;
}

std::optional<std::optional<std::string>> take_input_answer() {
    auto& a = state().input_answers;
    if (a.empty()) return std::nullopt;
    auto r = a.front();
    a.pop_front();
    // Wrapping happens even when r is empty: a scripted Cancel comes back as a filled outer
    // optional with an empty inner one, distinct from the nullopt for no script.
    return r;
}

std::optional<FileAnswer> take_file_answer() {
    auto& a = state().file_answers;
    if (a.empty()) return std::nullopt;
    auto r = a.front();
    a.pop_front();
    return r;
}

std::optional<int> cancel_pump() { return state().cancel_pump; }
std::optional<int> cancel_value() { return state().cancel_value; }

void count_pump() {
    ++state().pumps;
    record("pump " + std::to_string(state().pumps));
}

void run_pump_actions() {
    auto& actions = state().pump_actions;
    // Due actions are taken out of the list before the first one runs. An action may itself call
    // at_pump or reset, and changing the vector during the loop would invalidate the iterator. An
    // action scheduled that way waits for a later pump.
    std::vector<std::function<void()>> due;
    for (auto it = actions.begin(); it != actions.end();) {
        // Uses <= so that an action whose number has already gone by still runs instead of staying
        // in the list.
        if (it->first <= state().pumps) {
            due.push_back(std::move(it->second));
            it = actions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& a : due) a();
}

}  // namespace detail
}  // namespace host::test
