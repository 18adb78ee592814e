// Events of the headless host: handler bases, the event object with
// add/remove and synchronous delivery, and the argument objects that the
// add-in's handlers read.
#pragma once

#include <string>
#include <vector>

#include "host/base.h"

namespace host::core {

class Command;
class CommandInput;
class CommandInputs;
class LinearMarkingMenu;

// Base of every handler, so that one list of Ptr<EventHandler> keeps any of
// them alive.
class EventHandler : public Base {
public:
    MORVEL_HOST_CLASS("core", EventHandler)
};

// What an event's args report about the firing: the object that fired.
class EventInfo : public Base {
public:
    EventInfo(std::string name, Ptr<Base> sender) : name_(std::move(name)), sender_(std::move(sender)) {}
    MORVEL_HOST_CLASS("core", EventInfo)
    std::string name() const;
    Ptr<Base> sender() const;

private:
    std::string name_;
    Ptr<Base> sender_;
};

namespace detail {
// Records a handler's escaped error in the interaction log (the host carries on).
void record_handler_error(const std::string& event, const std::string& what);
// Consults the fault rules for "Event::add" / "Event::remove" of one event; a
// rule selects the owner by pointer or by its test name (a definition's id).
void consult_event(const std::string& member, const Base* owner);
}  // namespace detail

// An event with handlers held by shared ownership, notified synchronously in
// the order they were added. A handler added or removed during a notify takes
// effect from the next firing.
template <class H>
class Event {
public:
    explicit Event(std::string name, const Base* owner = nullptr) : name_(std::move(name)), owner_(owner) {}

    // False for a null handler or one already attached.
    bool add(const Ptr<H>& handler) {
        detail::consult_event(name_ + ".add", owner_);
        if (!handler) return false;
        for (const auto& h : handlers_)
            if (h == handler) return false;
        handlers_.push_back(handler);
        return true;
    }
    // False when the handler was not attached.
    bool remove(const Ptr<H>& handler) {
        detail::consult_event(name_ + ".remove", owner_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (*it == handler) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    std::size_t count() const noexcept { return handlers_.size(); }
    const std::string& name() const noexcept { return name_; }

    // Host-internal: delivers args to a snapshot of the handlers. What a
    // handler throws is recorded and does not stop the others.
    template <class Args>
    void notify(const Ptr<Args>& args) {
        auto snapshot = handlers_;
        for (const auto& h : snapshot) {
            try {
                h->notify(args);
            } catch (const std::exception& e) {
                detail::record_handler_error(name_, e.what());
            } catch (...) {
                detail::record_handler_error(name_, "unknown error");
            }
        }
    }
    // Host-internal: drops every handler (the owner is deleted).
    void clear() { handlers_.clear(); }

private:
    std::string name_;
    const Base* owner_;
    std::vector<Ptr<H>> handlers_;
};

class CommandCreatedEventArgs : public Base {
public:
    CommandCreatedEventArgs(Ptr<Command> command, Ptr<EventInfo> info) : command_(std::move(command)), info_(std::move(info)) {}
    MORVEL_HOST_CLASS("core", CommandCreatedEventArgs)
    Ptr<Command> command() const;
    Ptr<EventInfo> firingEvent() const;

private:
    Ptr<Command> command_;
    Ptr<EventInfo> info_;
};

// Args of the execute and destroy events.
class CommandEventArgs : public Base {
public:
    CommandEventArgs(Ptr<Command> command, Ptr<EventInfo> info) : command_(std::move(command)), info_(std::move(info)) {}
    MORVEL_HOST_CLASS("core", CommandEventArgs)
    Ptr<Command> command() const;
    Ptr<EventInfo> firingEvent() const;
    // An execute handler may report that the command failed.
    bool executeFailed() const;
    bool executeFailed(bool failed);

private:
    Ptr<Command> command_;
    Ptr<EventInfo> info_;
    bool failed_ = false;
};

class InputChangedEventArgs : public Base {
public:
    InputChangedEventArgs(Ptr<CommandInput> input, Ptr<CommandInputs> inputs, Ptr<EventInfo> info)
        : input_(std::move(input)), inputs_(std::move(inputs)), info_(std::move(info)) {}
    MORVEL_HOST_CLASS("core", InputChangedEventArgs)
    // The input that changed; may be null.
    Ptr<CommandInput> input() const;
    // The command's top-level collection.
    Ptr<CommandInputs> inputs() const;
    Ptr<EventInfo> firingEvent() const;

private:
    Ptr<CommandInput> input_;
    Ptr<CommandInputs> inputs_;
    Ptr<EventInfo> info_;
};

class ValidateInputsEventArgs : public Base {
public:
    ValidateInputsEventArgs(Ptr<CommandInputs> inputs, Ptr<EventInfo> info) : inputs_(std::move(inputs)), info_(std::move(info)) {}
    MORVEL_HOST_CLASS("core", ValidateInputsEventArgs)
    Ptr<CommandInputs> inputs() const;
    Ptr<EventInfo> firingEvent() const;
    bool areInputsValid() const;
    bool areInputsValid(bool valid);

private:
    Ptr<CommandInputs> inputs_;
    Ptr<EventInfo> info_;
    bool valid_ = true;
};

class MarkingMenuEventArgs : public Base {
public:
    MarkingMenuEventArgs(std::vector<Ptr<Base>> selected, Ptr<LinearMarkingMenu> menu, Ptr<EventInfo> info)
        : selected_(std::move(selected)), menu_(std::move(menu)), info_(std::move(info)) {}
    MORVEL_HOST_CLASS("core", MarkingMenuEventArgs)
    // May be empty.
    std::vector<Ptr<Base>> selectedEntities() const;
    Ptr<LinearMarkingMenu> linearMarkingMenu() const;
    Ptr<EventInfo> firingEvent() const;

private:
    std::vector<Ptr<Base>> selected_;
    Ptr<LinearMarkingMenu> menu_;
    Ptr<EventInfo> info_;
};

class CommandCreatedEventHandler : public EventHandler {
public:
    virtual void notify(const Ptr<CommandCreatedEventArgs>& args) = 0;
    MORVEL_HOST_CLASS("core", CommandCreatedEventHandler)
};

// Execute and destroy.
class CommandEventHandler : public EventHandler {
public:
    virtual void notify(const Ptr<CommandEventArgs>& args) = 0;
    MORVEL_HOST_CLASS("core", CommandEventHandler)
};

class InputChangedEventHandler : public EventHandler {
public:
    virtual void notify(const Ptr<InputChangedEventArgs>& args) = 0;
    MORVEL_HOST_CLASS("core", InputChangedEventHandler)
};

class ValidateInputsEventHandler : public EventHandler {
public:
    virtual void notify(const Ptr<ValidateInputsEventArgs>& args) = 0;
    MORVEL_HOST_CLASS("core", ValidateInputsEventHandler)
};

class MarkingMenuEventHandler : public EventHandler {
public:
    virtual void notify(const Ptr<MarkingMenuEventArgs>& args) = 0;
    MORVEL_HOST_CLASS("core", MarkingMenuEventHandler)
};

}  // namespace host::core
