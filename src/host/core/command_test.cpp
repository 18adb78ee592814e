// CTest label: host_ui
#include <gtest/gtest.h>

#include "host/core/test_support_ui.h"

using namespace uitest;

namespace {

// A dialog with a check box, a button and a selection input whose handlers
// write what they see into `log`.
class Cycle : public HostUi {
protected:
    // Shared by the handlers of every command a test makes, so its order shows how their events
    // interleave. host::test::reset() does not touch it; loops that reset the host clear it
    // themselves.
    std::vector<std::string> log;
    // Read each time the validate handler runs, so a test can flip it while the dialog is open and
    // the next OK sees the new value.
    bool valid = true;

    // The input and event handlers are attached inside the created handler, so each start of the
    // command wires up its own dialog. with_inputs is captured by copy because the lambda runs
    // long after this call has returned.
    Ptr<CommandDefinition> recording(const std::string& id, bool with_inputs = true) {
        return command(id, [this, with_inputs](const Ptr<Command>& cmd) {
            log.push_back("created");
            if (with_inputs) {
                auto in = cmd->commandInputs();
                in->addBoolValueInput("tick", "Tick", true);
                in->addBoolValueInput("btn", "Button", false);
                auto sel = in->addSelectionInput("sel", "Pick", "pick something");
                // A minimum of 0 lets OK through with nothing picked, and a maximum of 0 sets no
                // upper limit: the window pick test puts four bodies in here.
                sel->setSelectionLimits(0, 0);
            }
            cmd->execute().add(on_command([this](const Ptr<CommandEventArgs>& a) {
                log.push_back("execute");
                EXPECT_EQ(a->firingEvent()->sender(), a->command());
            }));
            cmd->inputChanged().add(on_input([this](const Ptr<InputChangedEventArgs>& a) {
                // The cast gives null for an input that is not a bool input, so a selection change
                // logs just its id ("changed sel") while a check box adds its value ("changed tick
                // true").
                auto b = BoolValueCommandInput::cast(a->input());
                log.push_back("changed " + a->input()->id() + (b ? (b->value() ? " true" : " false") : ""));
                EXPECT_EQ(a->inputs(), a->input()->parentCommand()->commandInputs());
            }));
            cmd->validateInputs().add(on_validate([this](const Ptr<ValidateInputsEventArgs>& a) {
                log.push_back("validate");
                // The handler gives its verdict by writing it to the event arguments; false makes
                // ok() refuse.
                a->areInputsValid(valid);
            }));
            cmd->destroy().add(on_command([this](const Ptr<CommandEventArgs>&) { log.push_back("destroy"); }));
        });
    }
};

}  // namespace

TEST_F(Cycle, UserActionsOkAndCancelFireInOrder) {
    recording("Cmd");
    auto run = host::test::start_command("Cmd");
    ASSERT_TRUE(run.is_open());
    run.set_check("tick", true);
    EXPECT_TRUE(BoolValueCommandInput::cast(run.input("tick"))->value());
    EXPECT_TRUE(run.ok());
    EXPECT_FALSE(run.is_open());
    EXPECT_TRUE(run.executed());
    // The first validate follows the change of the check box; the second comes from ok(), which
    // validates again before it lets execute run.
    EXPECT_EQ(log, (std::vector<std::string>{"created", "changed tick true", "validate", "validate", "execute", "destroy"}));

    log.clear();
    auto second = host::test::start_command("Cmd");
    second.cancel();
    EXPECT_FALSE(second.executed());
    // Cancel skips validate and execute, but destroy still fires, so cleanup belongs in the
    // destroy handler.
    EXPECT_EQ(log, (std::vector<std::string>{"created", "destroy"}));
    // The closed dialog takes no more user actions.
    EXPECT_EQ(error_kind([&] { second.press("btn"); }), host::ErrorKind::InvalidArgument);
}

TEST_F(Cycle, OkIsRefusedWhileInvalidOrShortOfPicks) {
    recording("Cmd");
    auto run = host::test::start_command("Cmd");
    valid = false;
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(run.is_open());
    valid = true;

    auto sel = SelectionCommandInput::cast(run.input("sel"));
    // With the minimum raised to 1 and no pick made, OK is refused although the validate handler
    // now answers true; both conditions must hold.
    sel->setSelectionLimits(1, 0);
    EXPECT_FALSE(run.ok());
    // A hidden selection input does not hold OK back.
    sel->isVisible(false);
    EXPECT_TRUE(run.ok());
    // The two refused OKs left no execute behind; the single entry comes from the last one.
    EXPECT_EQ(std::count(log.begin(), log.end(), "execute"), 1);
}

// The expected logs hold no "validate": doExecute goes straight to the execute handlers, unlike
// ok().
TEST_F(Cycle, DoExecuteRunsTheCommandAndClosesOnlyWhenTerminating) {
    for (bool terminate : {false, true}) {
        host::test::reset();
        log.clear();
        recording("Cmd");
        auto run = host::test::start_command("Cmd");
        EXPECT_TRUE(run.command()->doExecute(terminate));
        EXPECT_EQ(run.is_open(), !terminate);
        std::vector<std::string> expect = {"created", "execute"};
        if (terminate) expect.push_back("destroy");
        EXPECT_EQ(log, expect);
        // After the pass with terminate false the command is still open, so this call runs it and
        // returns true; after the other pass it is closed and the call returns false.
        EXPECT_EQ(run.command()->doExecute(true), !terminate);  // a closed command does nothing
    }
}

TEST_F(Cycle, OkCanClearSelectionsBeforeExecute) {
    // Starts at -1 so that an execute handler that did not run can be told from one that counted 0
    // selections. The shared pointer is copied into the handlers, which keeps the counter alive as
    // long as they are.
    auto dims = std::make_shared<int>(-1);
    command("Cmd", [dims](const Ptr<Command>& cmd) {
        auto sel = cmd->commandInputs()->addSelectionInput("sel", "Pick", "");
        sel->setSelectionLimits(1, 0);
        cmd->execute().add(on_command([dims](const Ptr<CommandEventArgs>& a) {
            *dims = SelectionCommandInput::cast(a->command()->commandInputs()->itemById("sel"))->selectionCount();
        }));
    });
    // Both passes start the same definition without a reset; the created handler builds a new
    // selection input each time, so the pick of the first pass is not carried over.
    for (bool clear : {false, true}) {
        auto run = host::test::start_command("Cmd");
        run.select("sel", entity("host::fusion::BRepBody", "Side"));
        // With clear set, ok() still returns true although the input needs one pick: the minimum
        // is checked while the body is selected, and the selection is emptied after that but
        // before execute.
        EXPECT_TRUE(run.ok(clear));
        EXPECT_EQ(*dims, clear ? 0 : 1);
    }
}

TEST_F(Cycle, AWindowPickIsOneChange) {
    recording("Cmd");
    auto run = host::test::start_command("Cmd");
    auto sel = SelectionCommandInput::cast(run.input("sel"));
    // The filter lets BRepBody entities in and makes the Profile further down the one that is
    // refused.
    sel->addSelectionFilter("Bodies");
    run.select_all("sel", {entity("host::fusion::BRepBody", "Side"), entity("host::fusion::BRepBody", "Top"),
                           entity("host::fusion::BRepBody", "Back")});
    EXPECT_EQ(sel->selectionCount(), 3);
    // Three entities arrive, yet the log has one change and one validate; a handler has to read
    // the whole selection, not assume one new entity per event.
    EXPECT_EQ(log, (std::vector<std::string>{"created", "changed sel", "validate"}));
    // An entity the input does not take ends the pick before anything fires;
    // the picks before it stay, as they would one by one.
    log.clear();
    EXPECT_EQ(error_kind([&] {
                  run.select_all("sel", {entity("host::fusion::BRepBody", "Shelf"), entity("host::fusion::Profile")});
              }),
              host::ErrorKind::InvalidArgument);
    // Three bodies from the first pick plus "Shelf", which was taken before the Profile was
    // refused. No handler heard of the fourth one.
    EXPECT_EQ(sel->selectionCount(), 4);
    EXPECT_TRUE(log.empty());
}

TEST_F(Cycle, InputlessCommandWithExecuteHandlerRunsAtOnce) {
    struct Case {
        bool inputs;
        bool execute_handler;
        bool open_after_start;
        std::vector<std::string> log;
    };
    // A command finishes within its start just when it has no inputs and has an execute handler.
    // Either an input or the lack of that handler leaves it open, as rows two and three show.
    std::vector<Case> cases = {
        {false, true, false, {"created", "execute", "destroy"}},
        {true, true, true, {"created"}},
        {false, false, true, {"created"}},
    };
    for (const auto& c : cases) {
        host::test::reset();
        log.clear();
        command("Cmd", [this, c](const Ptr<Command>& cmd) {
            log.push_back("created");
            // A read-only text box is enough to count as an input and keep the dialog open.
            if (c.inputs) cmd->commandInputs()->addTextBoxCommandInput("note", "", "notice", 2, true);
            if (c.execute_handler) cmd->execute().add(on_command([this](const Ptr<CommandEventArgs>&) { log.push_back("execute"); }));
            cmd->destroy().add(on_command([this](const Ptr<CommandEventArgs>&) { log.push_back("destroy"); }));
        });
        auto run = host::test::start_command("Cmd");
        EXPECT_EQ(run.is_open(), c.open_after_start);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(Cycle, ButtonReleaseIsQueuedNeverReentrant) {
    // Counts how many inputChanged calls are on the stack at once; max_depth would reach 2 if the
    // write in the handler fired before the handler returned.
    int depth = 0;
    int max_depth = 0;
    std::vector<std::string> seen;
    command("Cmd", [&](const Ptr<Command>& cmd) {
        cmd->commandInputs()->addBoolValueInput("btn", "Go", false);
        auto tick = cmd->commandInputs()->addBoolValueInput("tick", "Tick", true);
        cmd->inputChanged().add(on_input([&](const Ptr<InputChangedEventArgs>& a) {
            ++depth;
            max_depth = std::max(max_depth, depth);
            auto b = BoolValueCommandInput::cast(a->input());
            seen.push_back(a->input()->id() + (b->value() ? "=true" : "=false"));
            if (a->input()->id() == "btn" && b->value()) {
                // The write queues a second event that is delivered after this call returns. That
                // event finds the button at false, so the condition above fails and the exchange
                // ends.
                b->value(false);  // the handler releases its button
                BoolValueCommandInput::cast(a->inputs()->itemById("tick"))->value(true);  // fires nothing
            }
            --depth;
        }));
    });
    auto run = host::test::start_command("Cmd");
    run.press("btn");
    // There is no "tick=true" here: a program write to a check box is silent, while releasing a
    // button is reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"btn=true", "btn=false"}));
    EXPECT_EQ(max_depth, 1);

    // A program write of false outside any handler waits for the pump.
    seen.clear();
    // The button is already false at this point, since the handler released it, and the write
    // still queues one event.
    BoolValueCommandInput::cast(run.input("btn"))->value(false);
    EXPECT_TRUE(seen.empty());
    doEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"btn=false"}));
}

TEST_F(Cycle, HandlersAddedDuringNotifyWaitAndErrorsAreContained) {
    std::vector<std::string> calls;
    auto def = ui()->commandDefinitions()->addButtonDefinition("Cmd", "Cmd", "");
    // Held in a variable so that each run of the first handler adds the same handler object.
    Ptr<CommandCreatedEventHandler> late = on_created([&](const Ptr<CommandCreatedEventArgs>&) { calls.push_back("late"); });
    def->commandCreated().add(on_created([&](const Ptr<CommandCreatedEventArgs>&) {
        calls.push_back("first");
        def->commandCreated().add(late);
        // Thrown after the add, so one run checks both rules: the added handler waits, and the
        // error does not keep "second" from running.
        throw std::runtime_error("boom");
    }));
    def->commandCreated().add(on_created([&](const Ptr<CommandCreatedEventArgs>&) { calls.push_back("second"); }));

    def->execute();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(host::test::handler_errors().size(), 1u);
    // An escaped error is kept as the event's name, a colon and the exception's text.
    EXPECT_EQ(host::test::handler_errors()[0], "CommandDefinition::commandCreated: boom");
    calls.clear();
    def->execute();
    // "late" was attached during the first run, so it takes part now, behind the two older
    // handlers. "first" adds it again in this run, which does not show in this run's calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "late"}));
}

// Both handlers get the same command, so the second one adds an id that is already taken. Its
// error is contained and recorded, and the dialog keeps the one input from the first handler.
TEST_F(Cycle, TwoCreatedHandlersBuildTheDialogTwice) {
    auto def = ui()->commandDefinitions()->addButtonDefinition("Cmd", "Cmd", "");
    for (int i = 0; i < 2; ++i)
        def->commandCreated().add(on_created([](const Ptr<CommandCreatedEventArgs>& a) {
            a->command()->commandInputs()->addBoolValueInput("only", "Only", true);
        }));
    auto run = host::test::start_command("Cmd");
    EXPECT_EQ(run.command()->commandInputs()->count(), 1u);
    ASSERT_EQ(host::test::handler_errors().size(), 1u);
    EXPECT_NE(host::test::handler_errors()[0].find("'only' exists already"), std::string::npos);
}

TEST_F(Cycle, StartingACommandPreEmptsTheOpenOne) {
    for (bool executed_when_preempted : {false, true}) {
        host::test::reset();
        log.clear();
        recording("First");
        recording("Second");
        auto first = host::test::start_command("First");
        first.command()->isExecutedWhenPreEmpted(executed_when_preempted);
        // Drops the "created" of First, leaving just what the start of Second causes.
        log.clear();
        auto second = host::test::start_command("Second");
        EXPECT_FALSE(first.is_open());
        EXPECT_TRUE(second.is_open());
        EXPECT_EQ(ui()->activeCommand(), second.command());
        // The open command is finished completely before the new one is created. With the flag set
        // the log is execute, destroy, created; there is no validate, so a pre-empted command
        // executes without its inputs being checked.
        std::vector<std::string> expect = {"destroy", "created"};
        if (executed_when_preempted) expect.insert(expect.begin(), "execute");
        EXPECT_EQ(log, expect);
    }
}

TEST_F(Cycle, CommandSettingsAndProfiles) {
    Ptr<Command> cmd;
    // The handler hands the command out through cmd, because the run object returned by
    // start_command is not kept.
    command("Cmd", [&](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->parentCommandDefinition(), ui()->commandDefinitions()->itemById("Cmd"));
    EXPECT_TRUE(cmd->helpFile("/x/docs/Help.html"));
    EXPECT_EQ(cmd->helpFile(), "/x/docs/Help.html");
    cmd->setDialogMinimumSize(440, 520);
    EXPECT_EQ(cmd->minimum_size(), std::make_pair(440, 520));

    // The two refusals differ: a refused help file returns false and leaves the property empty,
    // while a refused dialog size throws, so callers have to handle both forms.
    host::test::reset(nlohmann::json{{"help_file_refused", true}, {"dialog_sizes_refused", true}});
    // The reset discarded the former host with its definitions, so the command is registered and
    // started again and cmd now points to the new one.
    command("Cmd", [&](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    EXPECT_FALSE(cmd->helpFile("/x/docs/Help.html"));
    EXPECT_EQ(cmd->helpFile(), "");
    EXPECT_EQ(error_kind([&] { cmd->setDialogMinimumSize(440, 520); }), host::ErrorKind::Refused);
    EXPECT_EQ(error_kind([&] { cmd->setDialogInitialSize(470, 780); }), host::ErrorKind::Refused);

    host::test::add_fault({.member = "Command::isExecutedWhenPreEmpted"});
    EXPECT_EQ(error_kind([&] { cmd->isExecutedWhenPreEmpted(false); }), host::ErrorKind::Injected);
    // Attaching a handler can fail on its own.
    host::test::add_fault({.member = "Command::execute.add", .object = cmd.get()});
    EXPECT_EQ(error_kind([&] { cmd->execute().add(on_command([](const Ptr<CommandEventArgs>&) {})); }),
              host::ErrorKind::Injected);
    // The failed add left nothing attached, and the add to destroy below still works because the
    // fault names execute alone.
    EXPECT_EQ(cmd->execute().count(), 0u);
    EXPECT_TRUE(cmd->destroy().add(on_command([](const Ptr<CommandEventArgs>&) {})));
}

TEST_F(Cycle, UserActionsAtAPumpWaitForThePumpingHandler) {
    std::vector<std::string> seen;
    command("Cmd", [&](const Ptr<Command>& cmd) {
        cmd->commandInputs()->addBoolValueInput("run", "Run", false);
        cmd->commandInputs()->addBoolValueInput("tick", "Tick", true);
        cmd->inputChanged().add(on_input([&](const Ptr<InputChangedEventArgs>& a) {
            seen.push_back("begin " + a->input()->id());
            // The value test keeps the pumping loop to the press itself; a later event for the
            // released button would not start it again.
            if (a->input()->id() == "run" && BoolValueCommandInput::cast(a->input())->value())
                for (int i = 0; i < 3; ++i) doEvents();  // a long job that pumps
            seen.push_back("end " + a->input()->id());
        }));
        cmd->validateInputs().add(on_validate([&](const Ptr<ValidateInputsEventArgs>&) { seen.push_back("validate"); }));
    });
    auto run = host::test::start_command("Cmd");
    // Falls due at the second pump from here, while the loop in the "run" handler is still going.
    host::test::at_pump(2, [&] { run.set_check("tick", true); });
    run.press("run");
    // "end run" comes before "begin tick", so the action's change did not cut into the pumping
    // handler. Each change is followed by its own validate.
    EXPECT_EQ(seen, (std::vector<std::string>{"begin run", "end run", "validate", "begin tick", "end tick", "validate"}));
    EXPECT_TRUE(BoolValueCommandInput::cast(run.input("tick"))->value());
}
