// CTest label: host_ui
#include <gtest/gtest.h>

#include "host/core/test_support_ui.h"

using namespace uitest;
using Buttons = MessageBoxButtonTypes;
using Icons = MessageBoxIconTypes;

TEST_F(HostUi, MessageBoxesAreRecordedAndAnsweredByScript) {
    struct Case {
        Buttons buttons;
        std::optional<DialogResults> scripted;
        bool strict;
        std::optional<DialogResults> expect;  // nullopt: throws
    };
    // Without a scripted answer, a plain OK box succeeds even in strict mode; the boxes that ask a
    // question throw in strict mode and take their affirmative answer in lenient mode.
    std::vector<Case> cases = {
        {Buttons::OKButtonType, std::nullopt, true, DialogResults::DialogOK},
        {Buttons::OKButtonType, DialogResults::DialogNo, true, DialogResults::DialogOK},  // an OK box takes no answer
        {Buttons::YesNoButtonType, DialogResults::DialogNo, true, DialogResults::DialogNo},
        {Buttons::YesNoButtonType, std::nullopt, true, std::nullopt},
        {Buttons::YesNoButtonType, std::nullopt, false, DialogResults::DialogYes},
        {Buttons::OKCancelButtonType, std::nullopt, false, DialogResults::DialogOK},
        {Buttons::YesNoCancelButtonType, DialogResults::DialogCancel, true, DialogResults::DialogCancel},
    };
    for (const auto& c : cases) {
        // Needed for each case: it empties the record list checked below and drops an answer the
        // OK box left in the queue. It also turns strict mode back on, so set_strict has to come
        // after it.
        host::test::reset();
        host::test::set_strict(c.strict);
        if (c.scripted) host::test::answer_message_box(*c.scripted);
        // Stays empty when messageBox throws, so one comparison with c.expect covers both the
        // answered and the throwing cases.
        std::optional<DialogResults> got;
        try {
            got = ui()->messageBox("Proceed?", "Morvel", c.buttons, Icons::QuestionIconType);
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.kind(), host::ErrorKind::Failed);
        }
        EXPECT_EQ(got, c.expect) << enum_name(c.buttons);
        // Holds for the throwing case too: the box is recorded before the missing answer is
        // reported.
        ASSERT_EQ(host::test::message_boxes().size(), 1u);
        const auto& r = host::test::message_boxes()[0];
        EXPECT_EQ(r.text, "Proceed?");
        EXPECT_EQ(r.title, "Morvel");
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.icon, Icons::QuestionIconType);
    }
    host::test::reset();
    ui()->messageBox("Line one\nline two");
    EXPECT_EQ(host::test::interaction_log_dump(),
              "messageBox text='Line one\\nline two' title='' buttons=OKButtonType icon=NoIconIconType -> DialogOK\n");
    host::test::add_fault({.member = "UserInterface::messageBox"});
    EXPECT_EQ(error_kind([&] { ui()->messageBox("x"); }), host::ErrorKind::Injected);
}

TEST_F(HostUi, InputBoxesAnswerTextOrCancel) {
    host::test::answer_input_box("  Shop A  ");
    host::test::cancel_input_box();
    auto first = ui()->inputBox("Name for this standard:", "Save Standard As", "Shop Standard");
    // The text comes back with its outer spaces, so trimming is up to the code that asked.
    EXPECT_EQ(first.text, "  Shop A  ");
    EXPECT_FALSE(first.cancelled);
    auto second = ui()->inputBox("Name:", "", "x");
    EXPECT_TRUE(second.cancelled);
    // Both scripted answers are used up by now, and in strict mode a third box has nothing to fall
    // back on.
    EXPECT_EQ(error_kind([&] { ui()->inputBox("Name:"); }), host::ErrorKind::Failed);
    host::test::set_strict(false);
    auto lenient = ui()->inputBox("Name:", "", "Default");
    EXPECT_EQ(lenient.text, "Default");
    EXPECT_FALSE(lenient.cancelled);
}

TEST_F(HostUi, FileDialogsTakeScriptedResults) {
    using host::test::FileAnswer;
    // Four results are queued for the four show calls below, open and save alike taking the next
    // one. This one offers two paths to a dialog that allows a single file.
    host::test::answer_file_dialog({FileAnswer::OK, {"/tmp/a.morvelstd", "/tmp/b.morvelstd"}});
    host::test::answer_file_dialog({FileAnswer::Cancel, {}});
    host::test::answer_file_dialog({FileAnswer::Throw, {}, "disk gone"});
    host::test::answer_file_dialog({FileAnswer::OK, {"/tmp/a.png", "/tmp/b.png"}});

    auto fd = ui()->createFileDialog();
    fd->title("Import Shop Standard");
    fd->filter("Morvel Standard (*.morvelstd)");
    fd->isMultiSelectEnabled(false);
    EXPECT_EQ(fd->showOpen(), DialogResults::DialogOK);
    EXPECT_EQ(fd->filename(), "/tmp/a.morvelstd");
    EXPECT_EQ(fd->filenames().size(), 1u);  // single selection keeps the first path
    EXPECT_EQ(fd->showSave(), DialogResults::DialogCancel);
    // The cancelled save also cleared the path left by the earlier open; a caller must not rely on
    // the old name after Cancel.
    EXPECT_EQ(fd->filename(), "");
    EXPECT_EQ(error_kind([&] { fd->showOpen(); }), host::ErrorKind::Failed);
    fd->isMultiSelectEnabled(true);
    EXPECT_EQ(fd->showOpen(), DialogResults::DialogOK);
    EXPECT_EQ(fd->filenames(), (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"}));
    host::test::add_fault({.member = "FileDialog::filenames"});
    EXPECT_EQ(error_kind([&] { fd->filenames(); }), host::ErrorKind::Injected);
    // The fault is tied to filenames alone, so filename still gives the first of the two paths.
    EXPECT_EQ(fd->filename(), "/tmp/a.png");

    const auto& rec = host::test::file_dialogs();
    // The dialog that threw is counted as well: open, cancelled save, failed open, open.
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0].kind, "open");
    EXPECT_EQ(rec[0].title, "Import Shop Standard");
    EXPECT_EQ(rec[0].filter, "Morvel Standard (*.morvelstd)");
    EXPECT_EQ(rec[1].kind, "save");
    EXPECT_EQ(rec[1].answer, DialogResults::DialogCancel);
    EXPECT_TRUE(rec[3].multiSelect);
    // Unscripted: strict throws, lenient cancels.
    EXPECT_EQ(error_kind([&] { fd->showSave(); }), host::ErrorKind::Failed);
    host::test::set_strict(false);
    EXPECT_EQ(fd->showSave(), DialogResults::DialogCancel);
}

TEST_F(HostUi, ProgressCancelArrivesOnlyThroughThePump) {
    host::test::cancel_progress_at_pump(2);
    auto p = ui()->createProgressDialog();
    EXPECT_TRUE(p->show("Cut list", "Part %v of %m (%p%)", 0, 8));
    // Setting a value does not pump, so it brings the scripted Cancel no closer; it takes the two
    // doEvents calls below.
    EXPECT_TRUE(p->progressValue(2));
    EXPECT_FALSE(p->wasCancelled());
    doEvents();
    EXPECT_FALSE(p->wasCancelled());
    doEvents();
    EXPECT_TRUE(p->wasCancelled());
    // A cancelled dialog still accepts values. It is the job's own loop that has to look at
    // wasCancelled and stop.
    EXPECT_TRUE(p->progressValue(20));  // clamped to the maximum
    EXPECT_EQ(p->progressValue(), 8);
    doEvents();
    EXPECT_TRUE(p->wasCancelled());  // stays
    EXPECT_TRUE(p->hide());
    EXPECT_TRUE(p->hide());  // twice is harmless
    EXPECT_EQ(host::test::call_count("doEvents"), 3u);
    EXPECT_EQ(host::test::pump_count(), 3u);
    // The placeholders are filled in at each step: 2 of 8 gives 25%, and the 20 is shown as 8 of
    // 8. The second hide adds no line.
    EXPECT_EQ(host::test::interaction_log(),
              (std::vector<std::string>{"progress show title='Cut list' message='Part 0 of 8 (0%)' range=0..8 delay=0",
                                        "progress value=2 message='Part 2 of 8 (25%)'", "pump 1", "pump 2",
                                        "progress Cancel pressed at pump 2", "progress value=8 message='Part 8 of 8 (100%)'",
                                        "pump 3", "progress hide"}));

    host::test::reset();
    // Reaching 5 only arms the Cancel. The pump at value 4 does nothing, and after the value
    // becomes 5 the flag stays false until the next pump.
    host::test::cancel_progress_after_value(5);
    p = ui()->createProgressDialog();
    p->show("Nesting", "", 0, 10);
    p->progressValue(4);
    doEvents();
    EXPECT_FALSE(p->wasCancelled());
    p->progressValue(5);
    EXPECT_FALSE(p->wasCancelled());
    doEvents();
    EXPECT_TRUE(p->wasCancelled());
}

TEST_F(HostUi, AProgressDialogThatFailedToShowIsHarmlessOrThrowsByProfile) {
    for (const char* mode : {"noop", "throw"}) {
        host::test::reset(nlohmann::json{{"progress_after_failed_show", mode}});
        auto p = ui()->createProgressDialog();
        // Makes show throw, which leaves a dialog object that exists but was not shown.
        host::test::add_fault({.member = "ProgressDialog::show"});
        EXPECT_EQ(error_kind([&] { p->show("t", "m", 0, 3); }), host::ErrorKind::Injected);
        // In "noop" mode both calls return false and nothing is thrown, so later is empty. In
        // "throw" mode the first call already throws, and hide is not reached.
        auto later = error_kind([&] {
            EXPECT_FALSE(p->progressValue(1));
            EXPECT_FALSE(p->hide());
        });
        if (std::string(mode) == "throw") {
            EXPECT_EQ(later, host::ErrorKind::Failed);
        } else {
            EXPECT_EQ(later, std::nullopt);
        }
    }
    host::test::reset();
    // The Null effect makes the call return a null pointer instead of throwing, so a caller has to
    // check the result as well as catch errors.
    host::test::add_fault({.member = "UserInterface::createProgressDialog", .effect = host::test::Effect::Null});
    EXPECT_EQ(ui()->createProgressDialog(), nullptr);
}
