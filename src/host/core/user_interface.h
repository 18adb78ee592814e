// The user interface: workspaces and command definitions, the modal dialogs
// (message, input, file, progress), the active selection, the context-menu
// event and the event pump.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/toolbar.h"

namespace host::core {

enum class MessageBoxButtonTypes { OKButtonType, OKCancelButtonType, YesNoButtonType, YesNoCancelButtonType };
enum class MessageBoxIconTypes { NoIconIconType, InformationIconType, WarningIconType, CriticalIconType, QuestionIconType };
enum class DialogResults { DialogOK, DialogCancel, DialogYes, DialogNo, DialogError };

std::string_view enum_name(MessageBoxButtonTypes v);
std::string_view enum_name(MessageBoxIconTypes v);
std::string_view enum_name(DialogResults v);

struct InputBoxResult {
    std::string text;
    bool cancelled = false;
};

class FileDialog : public Base {
public:
    MORVEL_HOST_CLASS("core", FileDialog)

    std::string title() const;
    bool title(std::string_view t);
    // Entries split by ";;", kept as given.
    std::string filter() const;
    bool filter(std::string_view f);
    int filterIndex() const;
    bool filterIndex(int i);
    bool isMultiSelectEnabled() const;
    bool isMultiSelectEnabled(bool on);
    std::string initialDirectory() const;
    bool initialDirectory(std::string_view d);
    std::string initialFilename() const;
    bool initialFilename(std::string_view f);
    // The scripted answer; only DialogOK proceeds.
    DialogResults showOpen();
    DialogResults showSave();
    // Chosen path(s) of the last show.
    std::string filename() const;
    std::vector<std::string> filenames() const;

    FileDialog() = default;

private:
    DialogResults show(const char* kind);
    std::string title_, filter_, dir_, initial_name_;
    int filter_index_ = 0;
    bool multi_ = false;
    std::vector<std::string> chosen_;
};

class ProgressDialog : public Base {
public:
    MORVEL_HOST_CLASS("core", ProgressDialog)

    bool isCancelButtonShown() const;
    bool isCancelButtonShown(bool on);
    std::string cancelButtonText() const;
    bool cancelButtonText(std::string_view t);
    bool show(std::string_view title, std::string_view message, int minimum, int maximum, int delay = 0);
    int progressValue() const;
    // A value above the maximum is clamped.
    bool progressValue(int v);
    int maximumValue() const;
    bool maximumValue(int v);
    int minimumValue() const;
    bool minimumValue(int v);
    std::string message() const;
    // %v value, %m maximum, %p percentage are substituted in the recorded text.
    bool message(std::string_view m);
    // True only after a doEvents() delivered the scripted Cancel click; stays true.
    bool wasCancelled() const;
    bool hide();
    bool isShowing() const;

    ProgressDialog() = default;
    // Host-internal: one pump while the dialog shows.
    void pump();
    std::string substituted() const;

private:
    // Calls after a show that failed are no-ops (or throw, by profile).
    bool failed_guard(const char* member) const;
    bool cancel_shown_ = true;
    std::string cancel_text_ = "Cancel";
    std::string title_, message_;
    int min_ = 0, max_ = 100, value_ = 0;
    bool showing_ = false, cancelled_ = false, show_failed_ = false;
    int pumps_since_show_ = 0;
};

class Selections : public Base {
public:
    MORVEL_HOST_CLASS("core", Selections)
    std::size_t count() const;
    Ptr<Selection> item(std::size_t i) const;
    bool add(const Ptr<Base>& entity);
    bool clear();
    SnapshotIterator<Selection> begin() const { return SnapshotIterator<Selection>(items_); }
    SnapshotIterator<Selection> end() const { return {}; }

    Selections() = default;
    std::vector<Ptr<Base>> entities() const;
    void set_raw(const std::vector<Ptr<Base>>& entities);

private:
    std::vector<Ptr<Selection>> items_;
};

class UserInterface : public Base {
public:
    MORVEL_HOST_CLASS("core", UserInterface)

    Ptr<CommandDefinitions> commandDefinitions() const;
    Ptr<Workspaces> workspaces() const;
    Ptr<Workspace> activeWorkspace() const;
    // Modal, recorded; OK boxes answer DialogOK, questions the scripted answer.
    DialogResults messageBox(std::string_view text, std::string_view title = "",
                             MessageBoxButtonTypes buttons = MessageBoxButtonTypes::OKButtonType,
                             MessageBoxIconTypes icon = MessageBoxIconTypes::NoIconIconType);
    // The scripted answer; unscripted: the default text, not cancelled (strict mode throws).
    InputBoxResult inputBox(std::string_view prompt, std::string_view title = "", std::string_view defaultValue = "");
    Ptr<FileDialog> createFileDialog();
    Ptr<ProgressDialog> createProgressDialog();
    Ptr<Selections> activeSelections() const;
    Event<MarkingMenuEventHandler>& markingMenuDisplaying();
    // The open command's dialog, or null.
    Ptr<Command> activeCommand() const;

    // Host-internal --------------------------------------------------------
    UserInterface() = default;
    void init(const Ptr<UserInterface>& self);
    // A new command pre-empts the open one.
    void set_active_command(const Ptr<Command>& cmd);
    void command_closed(const Command* cmd);
    void set_active_workspace(const Ptr<Workspace>& ws) { active_ws_ = ws; }
    // Whether any toolbar control references the definition.
    bool definition_in_use(const CommandDefinition* def) const;
    const std::vector<Ptr<ProgressDialog>>& progress_dialogs() const { return progress_; }
    Ptr<Command> active_command_raw() const { return active_cmd_; }
    Ptr<Workspace> active_workspace_raw() const { return active_ws_.lock(); }
    // The command started last, open or closed.
    Ptr<Command> last_command() const { return last_cmd_; }
    Ptr<Selections> selections_raw() const { return selections_; }
    Ptr<CommandDefinitions> definitions_raw() const { return defs_; }
    Ptr<Workspaces> workspaces_raw() const { return workspaces_; }
    Event<MarkingMenuEventHandler>& marking_raw() { return marking_; }
    void invalidate_tree();

private:
    Ptr<CommandDefinitions> defs_;
    Ptr<Workspaces> workspaces_;
    std::weak_ptr<Workspace> active_ws_;
    Ptr<Selections> selections_;
    Event<MarkingMenuEventHandler> marking_{"UserInterface::markingMenuDisplaying", this};
    Ptr<Command> active_cmd_;
    Ptr<Command> last_cmd_;
    std::vector<Ptr<ProgressDialog>> progress_;
};

// The only event pump: counts one pump and delivers what is due (a scripted
// Cancel click, queued input-changed events of the open dialog, the CAM
// product of a workspace switch, and what other host modules registered).
void doEvents();

// Host-internal: other host modules add work of their own to every pump.
void add_pump_hook(std::function<void()> hook);

}  // namespace host::core
