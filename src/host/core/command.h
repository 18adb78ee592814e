// A running command: its dialog's inputs, its events and the settings the
// dialog dump shows. Commands are made by CommandDefinition::execute() (or the
// test driver) and live until OK, Cancel or pre-emption closes them.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/base.h"
#include "host/core/events.h"
#include "host/core/inputs.h"

namespace host::core {

class CommandDefinition;

class Command : public Base {
public:
    MORVEL_HOST_CLASS("core", Command)
    static Ptr<Command> cast(const Ptr<Base>& p);

    Ptr<CommandInputs> commandInputs() const;
    Event<CommandEventHandler>& execute();
    Event<InputChangedEventHandler>& inputChanged();
    Event<ValidateInputsEventHandler>& validateInputs();
    Event<CommandEventHandler>& destroy();

    std::string helpFile() const;
    bool helpFile(std::string_view path);
    bool isExecutedWhenPreEmpted() const;
    bool isExecutedWhenPreEmpted(bool on);
    void setDialogMinimumSize(int width, int height);
    void setDialogInitialSize(int width, int height);
    bool isOKButtonVisible() const;
    bool isOKButtonVisible(bool on);
    std::string okButtonText() const;
    bool okButtonText(std::string_view text);
    std::string cancelButtonText() const;
    bool cancelButtonText(std::string_view text);
    std::string commandCategoryName() const;
    bool commandCategoryName(std::string_view name);
    Ptr<CommandDefinition> parentCommandDefinition() const;
    // Executes the command as OK would; with terminate the dialog then closes
    // (destroy fires), without it the dialog stays open.
    bool doExecute(bool terminate);

    // Host-internal --------------------------------------------------------
    static Ptr<Command> make(const Ptr<CommandDefinition>& def);
    std::string id() const;                      // the definition's id
    bool is_open() const { return open_; }
    // Registers an input id for this command; throws for an id in use.
    void claim_id(const std::string& id, const Ptr<CommandInput>& input);
    void release_id(const std::string& id);
    Ptr<CommandInput> find_id(std::string_view id) const;
    // Event delivery: never re-entrant; events raised while a handler runs wait.
    // A user change also fires validateInputs after inputChanged.
    void fire_input_changed(const Ptr<CommandInput>& input, bool then_validate = false);
    void queue_input_changed(const Ptr<CommandInput>& input);
    bool fire_validate();                         // returns areInputsValid
    void fire_execute();
    void fire_destroy();
    void deliver_queued();                        // what doEvents() delivers
    bool has_queued() const { return !queue_.empty(); }
    // The dialog closed (OK, Cancel or pre-empted): destroy fires once.
    void close();
    // The host goes (reset): handlers are dropped, every input becomes invalid.
    void release();
    bool last_valid() const { return last_valid_; }
    std::optional<std::pair<int, int>> minimum_size() const { return min_size_; }
    std::optional<std::pair<int, int>> initial_size() const { return initial_size_; }
    bool executed() const { return executed_; }
    const Ptr<CommandInputs>& inputs_raw() const { return inputs_; }
    const Event<CommandEventHandler>& execute_raw() const { return execute_; }
    const Event<InputChangedEventHandler>& input_changed_raw() const { return input_changed_; }
    const Event<ValidateInputsEventHandler>& validate_raw() const { return validate_; }
    const Event<CommandEventHandler>& destroy_raw() const { return destroy_; }
    bool executed_when_preempted_raw() const { return executed_when_preempted_; }
    bool ok_visible_raw() const { return ok_visible_; }
    const std::string& category_raw() const { return category_; }
    const std::string& help_file_raw() const { return help_file_; }

    Command();

private:
    Ptr<EventInfo> info(const std::string& name);
    void drain();

    std::weak_ptr<CommandDefinition> def_;
    std::string def_id_;
    Ptr<CommandInputs> inputs_;
    Event<CommandEventHandler> execute_{"Command::execute", this};
    Event<InputChangedEventHandler> input_changed_{"Command::inputChanged", this};
    Event<ValidateInputsEventHandler> validate_{"Command::validateInputs", this};
    Event<CommandEventHandler> destroy_{"Command::destroy", this};
    std::map<std::string, std::weak_ptr<CommandInput>, std::less<>> ids_;
    struct Pending {
        Ptr<CommandInput> input;
        bool then_validate;
    };
    std::deque<Pending> queue_;
    int depth_ = 0;
    bool open_ = true;
    bool executed_ = false;
    bool last_valid_ = true;
    std::string help_file_;
    bool executed_when_preempted_ = true;
    std::optional<std::pair<int, int>> min_size_, initial_size_;
    bool ok_visible_ = true;
    std::string ok_text_ = "OK", cancel_text_ = "Cancel";
    std::string category_;
};

}  // namespace host::core
