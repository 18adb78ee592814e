// A build dialog for the builders' tests: a started command whose inputs a
// test fills in, read into the choices the builders take.
#pragma once

#include <functional>
#include <string>

#include "host/core/command_driver.h"
#include "host/core/test_support_ui.h"
#include "morvel/core/dialogs.h"
#include "morvel/builders/test_support_builders.h"

namespace morvel::builders::testing {

class DialogTest : public BuilderTest {
protected:
    using Inputs = Ptr<host::core::CommandInputs>;
    BuildChoices dialog(const std::function<void(const Inputs&)>& fill) {
        auto ui = host::core::Application::get()->userInterface();
        // The counter gives each dialog of a test its own id, TallDialog1, TallDialog2 and so on,
        // so a later start does not call an earlier handler, whose captured cmd is gone by then.
        const std::string id = "TallDialog" + std::to_string(++dialogs_);
        Ptr<host::core::Command> cmd;
        auto def = ui->commandDefinitions()->addButtonDefinition(id, id, "");
        def->commandCreated().add(
            uitest::on_created([&](const Ptr<host::core::CommandCreatedEventArgs>& a) { cmd = a->command(); }));
        host::test::start_command(id);
        // The created handler must have run inside start_command, since it fills cmd and cmd is
        // used at once.
        auto in = cmd->commandInputs();
        fill(in);
        return dialogs::read_build_choices(in);
    }
    static void check(const Inputs& in, const std::string& id, bool on) { in->addBoolValueInput(id, id, true, "", on); }
    static void value(const Inputs& in, const std::string& id, double v) {
        in->addValueInput(id, id, "cm", host::core::ValueInput::createByReal(v));
    }
    // The spinner runs from 0 to 50 in steps of 1, so v has to lie within that.
    static void count(const Inputs& in, const std::string& id, int v) {
        in->addIntegerSpinnerCommandInput(id, id, 0, 50, 1, v);
    }
    Ptr<host::core::UserInterface> ui() const { return host::core::Application::get()->userInterface(); }
    // Searches the given list, not the component, and returns the first match, or null without
    // one.
    Ptr<fusion::BRepBody> named(const Bodies& list, const std::string& name) const {
        for (const auto& b : list)
            if (b->name() == name) return b;
        return nullptr;
    }

private:
    int dialogs_ = 0;
};

}  // namespace morvel::builders::testing
