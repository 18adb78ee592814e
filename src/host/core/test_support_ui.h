// Shared fixtures of the user-interface tests: handlers made from lambdas and
// a fixture that gives every test a fresh host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"

// The tests write fault rules with designated initialisers that name only the
// fields they set; the others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace uitest {

using namespace host::core;
using host::Ptr;

template <class HandlerBase, class Args>
class FnHandler : public HandlerBase {
public:
    explicit FnHandler(std::function<void(const Ptr<Args>&)> fn) : fn_(std::move(fn)) {}
    void notify(const Ptr<Args>& args) override { fn_(args); }

private:
    std::function<void(const Ptr<Args>&)> fn_;
};

inline Ptr<CommandCreatedEventHandler> on_created(std::function<void(const Ptr<CommandCreatedEventArgs>&)> fn) {
    return std::make_shared<FnHandler<CommandCreatedEventHandler, CommandCreatedEventArgs>>(std::move(fn));
}
inline Ptr<CommandEventHandler> on_command(std::function<void(const Ptr<CommandEventArgs>&)> fn) {
    return std::make_shared<FnHandler<CommandEventHandler, CommandEventArgs>>(std::move(fn));
}
inline Ptr<InputChangedEventHandler> on_input(std::function<void(const Ptr<InputChangedEventArgs>&)> fn) {
    return std::make_shared<FnHandler<InputChangedEventHandler, InputChangedEventArgs>>(std::move(fn));
}
inline Ptr<ValidateInputsEventHandler> on_validate(std::function<void(const Ptr<ValidateInputsEventArgs>&)> fn) {
    return std::make_shared<FnHandler<ValidateInputsEventHandler, ValidateInputsEventArgs>>(std::move(fn));
}
inline Ptr<MarkingMenuEventHandler> on_menu(std::function<void(const Ptr<MarkingMenuEventArgs>&)> fn) {
    return std::make_shared<FnHandler<MarkingMenuEventHandler, MarkingMenuEventArgs>>(std::move(fn));
}

// A stand-in entity of a given type (selections, context menus).
class Entity : public Base {
public:
    Entity(std::string type, std::string name) : type_(std::move(type)), name_(std::move(name)) {}
    std::string objectType() const override { return type_; }
    std::string test_name() const override { return name_; }

private:
    std::string type_, name_;
};
inline Ptr<Base> entity(std::string type, std::string name = "") {
    return std::make_shared<Entity>(std::move(type), std::move(name));
}

// Every test starts and ends with a fresh, strict host.
class HostUi : public ::testing::Test {
protected:
    void SetUp() override { host::test::reset(); }
    void TearDown() override { host::test::reset(); }

    Ptr<UserInterface> ui() { return Application::get()->userInterface(); }
    // A definition whose created handler builds the dialog with `build`.
    Ptr<CommandDefinition> command(const std::string& id, std::function<void(const Ptr<Command>&)> build) {
        auto def = ui()->commandDefinitions()->addButtonDefinition(id, id, "");
        def->commandCreated().add(on_created([build](const Ptr<CommandCreatedEventArgs>& a) { build(a->command()); }));
        return def;
    }
};

// Runs fn and gives the kind of the HostError it threw, or nullopt.
template <class F>
std::optional<host::ErrorKind> error_kind(F&& fn) {
    try {
        fn();
    } catch (const host::HostError& e) {
        return e.kind();
    }
    return std::nullopt;
}

}  // namespace uitest
