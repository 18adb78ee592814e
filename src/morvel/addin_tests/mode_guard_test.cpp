// CTest label: shell
#include "morvel/core/mode_guard.h"

#include <gtest/gtest.h>

#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/shell/test_support_shell.h"
#include "util/text.h"

namespace mg = morvel::mode_guard;
namespace fusion = host::fusion;
namespace core = host::core;
using host::test::FaultRule;
using morvel::testing::ShellTest;

namespace {

// Builds one rule for the host's fault injection. A test names the member that must fail and,
// where it matters, the object or the call number. The default message "injected failure" is what
// the log and box checks look for when no other text is given.
FaultRule fault(const char* member, int nth = 0, const std::string& object_name = "", const std::string& message = "injected failure",
                host::ErrorKind kind = host::ErrorKind::Injected) {
    FaultRule r;
    r.member = member;
    r.nth = nth;
    r.object_name = object_name;
    r.message = message;
    r.kind = kind;
    return r;
}

// The sketches are left empty on the XY plane, because these tests depend on how many there are
// and not on what they hold. It calls sketches() on the component, so a fault on that member has
// to be added after this helper has run.
void add_sketches(const host::Ptr<fusion::Component>& c, int n) {
    for (int i = 0; i < n; ++i) c->sketches()->add(c->xYConstructionPlane());
}

// A new design is already a Part, so that intent is not written. This lets a test call it for a
// Part while a profile makes intent reads throw. For an Assembly or Hybrid design a real write
// happens here, which the active transition rules could block.
host::Ptr<fusion::Design> design_with(int intent, int sketches = 0) {
    auto d = fusion::Design::create();
    if (intent != mg::PART) d->designIntent(intent);
    add_sketches(d->rootComponent(), sketches);
    return d;
}

// A command whose created handler runs the guard on a given design.
struct Probe : core::CommandCreatedEventHandler {
    mg::GuardOptions opts;
    // Stays empty until the guard has returned, so a test can tell "the guard said no" from "the
    // handler did not run".
    std::optional<bool> result;
    void notify(const host::Ptr<core::CommandCreatedEventArgs>& args) override {
        result = mg::require_hybrid(args, opts);
    }
};

// Takes the place of the conversion handler and just counts its calls. The design is not
// converted, so the guard's choice can be checked apart from the conversion.
struct Recorder : core::CommandEventHandler {
    int runs = 0;
    void notify(const host::Ptr<core::CommandEventArgs>&) override { ++runs; }
};

}  // namespace

TEST(Intent, NamesPathsAndNeeds) {
    EXPECT_EQ(mg::intent_name(7), "unknown");
    EXPECT_EQ(mg::intent_name(std::nullopt), "unknown");
    EXPECT_EQ(mg::intent_name(mg::ASSEMBLY), "Assembly");
    EXPECT_TRUE(mg::needs_hybrid(mg::PART));
    EXPECT_TRUE(mg::needs_hybrid(mg::ASSEMBLY));
    EXPECT_FALSE(mg::needs_hybrid(mg::HYBRID));
    // An unreadable intent does not ask for Hybrid. This is the rule that lets a command run when
    // the host cannot report the intent.
    EXPECT_FALSE(mg::needs_hybrid(std::nullopt));
    using Paths = std::vector<std::vector<int>>;
    EXPECT_EQ(mg::conversion_paths(mg::PART), (Paths{{mg::HYBRID}}));
    // Each inner list is one route, tried in order. An Assembly first tries Hybrid directly, then
    // goes to Part and from there to Hybrid.
    EXPECT_EQ(mg::conversion_paths(mg::ASSEMBLY), (Paths{{mg::HYBRID}, {mg::PART, mg::HYBRID}}));
    EXPECT_TRUE(mg::conversion_paths(mg::HYBRID).empty());
    EXPECT_TRUE(mg::conversion_paths(std::nullopt).empty());
}

// Adds nothing to ShellTest. It gives the suite its name and brings in reset_host, ui and logged,
// which the tests call unqualified.
class ModeGuard : public ShellTest {};

TEST_F(ModeGuard, IntentAndSketchCountsDegrade) {
    EXPECT_EQ(mg::intent_of(nullptr), std::nullopt);
    EXPECT_EQ(mg::intent_of(design_with(mg::HYBRID)), mg::HYBRID);
    host::test::DesignProfile p;
    // The host answers, but with a value that is none of the three intents. The guard must report
    // it as unknown rather than pass the 5 on.
    p.intent_read_value = 5;
    host::test::set_design_profile(p);
    EXPECT_EQ(mg::intent_of(design_with(mg::PART)), std::nullopt);
    // Clears the value set above, so that the throwing read is the one thing under test.
    p = {};
    p.intent_read_throws = host::ErrorKind::Unsupported;
    host::test::set_design_profile(p);
    EXPECT_EQ(mg::intent_of(design_with(mg::PART)), std::nullopt);
    host::test::set_design_profile({});

    // 2 + (unreadable) + 4.
    auto d = design_with(mg::HYBRID, 2);
    auto occs = d->rootComponent()->occurrences();
    auto c2 = occs->addNewComponent(core::Matrix3D::create())->component();
    // The name is what ties the fault rule below to this component and leaves the other two
    // readable.
    c2->name("Broken");
    add_sketches(c2, 5);
    add_sketches(occs->addNewComponent(core::Matrix3D::create())->component(), 4);
    // Added after the five sketches exist, since add_sketches reads the same member. The sum is
    // then 2 + 0 + 4 = 6, whereas 11 would mean the broken component was counted too.
    host::test::add_fault(fault("Component::sketches", 0, "Broken"));
    EXPECT_EQ(mg::sketch_count(d), 6);
    host::test::clear_faults();
    auto r = design_with(mg::PART, 3);
    // Without the component list the count falls back to the root component, which holds the 3
    // sketches.
    host::test::add_fault(fault("Design::allComponents"));
    EXPECT_EQ(mg::sketch_count(r), 3);
    // This rule joins the one on allComponents, which is still active. With the list and the root
    // both failing, the count ends at 0 instead of throwing.
    host::test::add_fault(fault("Design::rootComponent"));
    EXPECT_EQ(mg::sketch_count(r), 0);
    EXPECT_EQ(mg::sketch_count(nullptr), 0);
}

TEST_F(ModeGuard, DegradedReadsLeaveOneWarningEach) {
    // Reads the log afresh on each call and keeps the warnings alone, so information lines do not
    // disturb the counts.
    auto warnings = [] {
        std::vector<std::string> w;
        for (const auto& e : morvel::log::recent_entries())
            if (util::startswith(e, "WARNING ")) w.push_back(e);
        return w;
    };
    host::test::DesignProfile p;
    p.intent_read_throws = host::ErrorKind::Unsupported;
    host::test::set_design_profile(p);
    auto d = design_with(mg::PART);
    // Drops what the set-up logged, so the count below covers the one read that follows.
    morvel::log::clear_recent_entries();
    EXPECT_EQ(mg::intent_of(d), std::nullopt);
    host::test::set_design_profile({});
    // Has to be an ASSERT, because the next line indexes the first warning and would read past the
    // end of an empty list.
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(util::startswith(warnings()[0], "WARNING Reading the design intent failed: ")) << warnings()[0];

    // A component whose sketches cannot be read is counted as none, with its warning.
    auto h = design_with(mg::HYBRID, 2);
    auto broken = h->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create())->component();
    broken->name("Broken");
    add_sketches(broken, 5);
    // The message differs from the default so the test can prove that the host's own error text
    // reaches the warning.
    host::test::add_fault(fault("Component::sketches", 0, "Broken", "sketches unreadable"));
    morvel::log::clear_recent_entries();
    EXPECT_EQ(mg::sketch_count(h), 2);
    host::test::clear_faults();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(util::startswith(warnings()[0], "WARNING Counting the sketches of a component failed: "));
    EXPECT_TRUE(util::contains(warnings()[0], "sketches unreadable")) << warnings()[0];
}

TEST_F(ModeGuard, ConversionTable) {
    struct Case {
        const char* name;
        int start;
        // The key is (from, to) with Part 0, Assembly 1 and Hybrid 2, and the value is how the
        // host treats that write. "refuse" and "mislead:0" raise no error, so the converter has to
        // read the intent back to notice them, while "throw" supplies an error text for the
        // reason.
        std::map<std::pair<int, int>, std::string> transitions;
        std::vector<FaultRule> faults;
        bool ok;
        std::string reason;
        // The intent after the attempt, including the way back. In the last case 1 to 2 is
        // refused, 1 to 0 works, 0 to 2 throws and the restoring 0 to 1 throws as well, so the
        // design is left as a Part.
        int final_intent;
    } cases[] = {
        {"hybrid already", mg::HYBRID, {}, {}, true, "", mg::HYBRID},
        {"part converts", mg::PART, {}, {}, true, "", mg::HYBRID},
        {"part kept by the host", mg::PART, {{{0, 2}, "mislead:0"}}, {}, false,
         "The CAD host kept it as a Part design", mg::PART},
        {"assembly through part", mg::ASSEMBLY, {{{1, 2}, "refuse"}}, {}, true, "", mg::HYBRID},
        // Refuses Hybrid, accepts Part, then refuses Hybrid with an empty
        // message: the kind name is the reason, and one restoring write.
        {"assembly refused with empty text", mg::ASSEMBLY, {{{1, 2}, "refuse"}},
         {fault("Design::designIntent", 7, "", "", host::ErrorKind::Refused)}, false, "Refused", mg::ASSEMBLY},
        {"assembly with restore refused", mg::ASSEMBLY, {{{1, 2}, "refuse"}, {{0, 2}, "throw"}, {{0, 1}, "throw"}},
         {}, false, "Design::designIntent: the host refused the change", mg::PART},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        // Created before the transitions are set. The last case makes 0 to 1 throw, which is the
        // very write that turns the new Part into an Assembly here.
        auto d = design_with(c.start);
        host::test::DesignProfile p;
        p.transitions = c.transitions;
        host::test::set_design_profile(p);
        for (const auto& f : c.faults) host::test::add_fault(f);
        mg::Conversion r = mg::convert_to_hybrid(d);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.reason, c.reason);
        // Faults and profile are removed before the closing read, so it reports the intent the
        // design really has.
        host::test::clear_faults();
        host::test::set_design_profile({});
        EXPECT_EQ(mg::intent_of(d), c.final_intent);
    }
    host::test::DesignProfile p;
    p.intent_read_throws = host::ErrorKind::Unsupported;
    host::test::set_design_profile(p);
    // With no readable start there is no route to choose, so the conversion fails with a reason of
    // its own. The guard, by contrast, lets a command pass on the same condition.
    mg::Conversion unreadable = mg::convert_to_hybrid(design_with(mg::PART));
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.reason, "the design type could not be read");
}

TEST(GuardTexts, SketchLineAndFailedMessage) {
    // The arguments are the counts before and after. Equal counts give the reassuring line, with
    // its own wording for a single sketch, and a drop from 3 to 2 names both numbers.
    EXPECT_EQ(mg::_sketches_line(2, 2), "All 2 sketches are still in the design.");
    EXPECT_EQ(mg::_sketches_line(1, 1), "Your sketch is still in the design.");
    EXPECT_EQ(mg::_sketches_line(3, 2), "Check your sketches: the design had 3 before the change and has 2 now.");
    // An empty reason leaves out the brackets. The same intent before and after gives "this is"
    // and the promise that nothing was changed.
    std::string kept = mg::failed_text(mg::PART, "", mg::PART);
    EXPECT_NE(kept.find("and this is a Part design. The CAD host couldn't change it to Hybrid automatically. Nothing "
                        "in the design was changed."),
              std::string::npos);
    // Here the intent moved from Assembly to Part, so the text turns to "this was", puts the
    // reason in brackets and names the type the design has now.
    std::string moved = mg::failed_text(mg::ASSEMBLY, "Refused", mg::PART);
    EXPECT_NE(moved.find("this was a Assembly design. The CAD host couldn't change it to Hybrid automatically "
                         "(Refused). The design is now a Part design."),
              std::string::npos);
    std::string notice = mg::warning_text(mg::PART);
    EXPECT_TRUE(util::startswith(notice, "<b>Morvel works only in Hybrid designs.</b>\n\nThis is a <b>Part</b> "
                                         "design. Part and Assembly designs aren't supported"));
}

TEST_F(ModeGuard, GuardOutcomesTable) {
    struct Case {
        const char* name;
        int intent;
        int sketches;
        bool unreadable;
        bool fail_execute_event;
        bool result;
        bool notice;
        // Serves two checks: how many handlers the add-in keeps in its state, and how often the
        // recorder ran. With 3 sketches the guard attaches the handler and shows no notice, and
        // with 0 sketches it shows the notice and attaches nothing.
        int handlers_kept;
        const char* log;
    } cases[] = {
        {"hybrid", mg::HYBRID, 2, false, false, true, false, 0, nullptr},
        {"unreadable intent", mg::PART, 2, true, false, true, false, 0, nullptr},
        {"part without sketches", mg::PART, 0, false, false, false, true, 0,
         "Morvel command in a Part design (0 sketches): Hybrid required"},
        {"assembly with sketches", mg::ASSEMBLY, 3, false, false, false, false, 1,
         "Morvel command in a Assembly design (3 sketches): Hybrid required"},
        {"handler cannot be attached", mg::ASSEMBLY, 3, false, true, false, true, 0,
         "Move-to-Hybrid handler unavailable, showing the warning instead: injected failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        auto probe = std::make_shared<Probe>();
        auto recorder = std::make_shared<Recorder>();
        probe->opts.design = design_with(c.intent, c.sketches);
        probe->opts.convert_handler = recorder;
        auto def = ui()->commandDefinitions()->addButtonDefinition("GuardProbe", "Probe", "");
        def->commandCreated().add(probe);
        if (c.unreadable) {
            host::test::DesignProfile p;
            p.intent_read_throws = host::ErrorKind::Unsupported;
            host::test::set_design_profile(p);
        }
        // Makes the command's execute event unavailable, so attaching the handler fails. The guard
        // must then fall back to the notice, or the user would see neither a conversion nor an
        // explanation.
        if (c.fail_execute_event) host::test::add_fault(fault("Command::execute"));
        auto run = host::test::start_command("GuardProbe");
        host::test::clear_faults();
        host::test::set_design_profile({});
        // Stops here if the guard gave no result, since the next line dereferences the optional.
        ASSERT_TRUE(probe->result.has_value());
        EXPECT_EQ(*probe->result, c.result);
        auto inputs = run.command()->commandInputs();
        EXPECT_EQ(inputs->count(), c.notice ? 1u : 0u);
        if (c.notice) {
            auto box = core::TextBoxCommandInput::cast(inputs->item(0));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isReadOnly());
            // The box shows formatted text, where a line break is written as <br>, so the plain
            // text's newlines are converted before comparing.
            EXPECT_EQ(box->formattedText(), util::replace(mg::warning_text(c.intent), "\n", "<br>"));
        }
        // The count is absolute. The assembly case leaves one handler and the next case expects
        // none, so nothing may carry over between cases.
        EXPECT_EQ(static_cast<int>(morvel::state::_handlers.size()), c.handlers_kept);
        // The input-less command with the handler executes at once.
        EXPECT_EQ(recorder->runs, c.handlers_kept);
        if (c.log) {
            EXPECT_TRUE(logged(c.log)) << c.log;
        }
        if (c.result) {
            EXPECT_FALSE(logged("Hybrid required"));
        }
    }
}

TEST_F(ModeGuard, ConvertAndExplainTable) {
    struct Case {
        const char* name;
        int intent;
        int sketches;
        std::map<std::pair<int, int>, std::string> transitions;
        bool unreadable;
        bool ok;
        // Whether the user gets a message. A design that is already Hybrid succeeds silently and
        // an unreadable one fails silently, so this is not the same as ok.
        bool shown;
        std::vector<std::string> text_parts;
        const char* log;
    } cases[] = {
        {"hybrid", mg::HYBRID, 1, {}, false, true, false, {}, nullptr},
        {"unreadable", mg::PART, 1, {}, true, false, false, {}, nullptr},
        {"part with two sketches", mg::PART, 2, {}, false, true, true,
         {"and this was a Part design.", "All 2 sketches are still in the design.", "Run the Morvel command again"},
         "Move to Hybrid: Part design -> Hybrid"},
        {"assembly left a part", mg::ASSEMBLY, 1, {{{1, 2}, "refuse"}, {{0, 2}, "throw"}, {{0, 1}, "throw"}}, false,
         false, true,
         {"this was a Assembly design", "automatically (Design::designIntent: the host refused the change).",
          "The design is now a Part design.", "copy your sketches into it"},
         "Move to Hybrid: Assembly design -> FAILED (Design::designIntent: the host refused the change)"},
        {"part kept", mg::PART, 1, {{{0, 2}, "refuse"}}, false, false, true,
         {"this is a Part design", "(The CAD host kept it as a Part design)", "Nothing in the design was changed."},
         "Move to Hybrid: Part design -> FAILED (The CAD host kept it as a Part design)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_host();
        // Built before the profile for the same reason as in ConversionTable: one case blocks the
        // write that makes the design an Assembly.
        auto d = design_with(c.intent, c.sketches);
        host::test::DesignProfile p;
        p.transitions = c.transitions;
        if (c.unreadable) p.intent_read_throws = host::ErrorKind::Unsupported;
        host::test::set_design_profile(p);
        std::vector<std::pair<std::string, bool>> shown;
        // The show callback replaces the message box and records each text with its success flag,
        // so the number of messages can be checked too.
        bool ok = mg::convert_and_explain({.design = d, .show = [&](const std::string& t, bool k) {
                                               shown.emplace_back(t, k);
                                           }});
        EXPECT_EQ(ok, c.ok);
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            // The flag passed to show must match the return value, because it tells the receiver
            // whether the text reports a success or a failure.
            EXPECT_EQ(shown[0].second, c.ok);
            for (const auto& part : c.text_parts) EXPECT_NE(shown[0].first.find(part), std::string::npos) << part;
        }
        if (c.log) {
            EXPECT_TRUE(logged(c.log)) << c.log;
        } else {
            EXPECT_FALSE(logged("Move to Hybrid"));
        }
    }
}

TEST_F(ModeGuard, ModelCommandConvertsTheActiveDesignOnExecute) {
    reset_host({{"design_intent", mg::PART}});
    morvel::hostlink::run();
    auto design = mg::active_design();
    ASSERT_NE(design, nullptr);
    // The sketch makes the guard offer the conversion. An empty Part would get the notice in the
    // dialog instead and no handler.
    add_sketches(design->rootComponent(), 1);
    auto run = host::test::start_command("MorvelBuild");
    // Executes at once because the guard added no inputs to the dialog.
    EXPECT_TRUE(run.executed());
    EXPECT_EQ(mg::intent_of(design), mg::HYBRID);
    const auto& boxes = host::test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Morvel \u2014 Hybrid design");
    EXPECT_EQ(boxes[0].icon, core::MessageBoxIconTypes::InformationIconType);
    EXPECT_NE(boxes[0].text.find("Your sketch is still in the design."), std::string::npos);
    // The next run passes the guard; the editor never runs it.
    auto again = host::test::start_command("MorvelBuild");
    EXPECT_FALSE(again.executed());
    // Still the one box from the first run, so the design that is now Hybrid was not converted or
    // explained a second time.
    EXPECT_EQ(host::test::message_boxes().size(), 1u);
    morvel::hostlink::stop();
}
