// CTest label: host_ui
#include <gtest/gtest.h>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/controls.h"

namespace {

class Thing : public host::core::Base {
public:
    std::string objectType() const override { return "test::Thing"; }
    std::string test_name() const override { return name; }
    int value() const {
        auto f = enter("Thing::value");
        if (f && f->effect == host::test::Effect::Value) return f->value.get<int>();
        return 7;
    }
    // Rules with object_name are compared with this name through test_name(), so a rule for "b"
    // leaves this object alone.
    std::string name = "a";
};

// One rule and the outcomes it must produce; the length of expect also sets how many calls are
// made.
struct FaultCase {
    host::test::FaultRule rule;
    std::vector<std::string> expect;  // per call: "7", "value N" or "throw"
};

}  // namespace

TEST(HostBase, FaultRulesApplyByCallNumberAndObject) {
    using host::test::Effect;
    using host::test::FaultRule;
    std::vector<FaultCase> cases = {
        {FaultRule{.member = "Thing::value"}, {"throw", "throw", "throw"}},
        {FaultRule{.member = "Thing::value", .nth = 2}, {"7", "throw", "7"}},
        {FaultRule{.member = "Thing::value", .nth = 2, .from_nth = true}, {"7", "throw", "throw"}},
        {FaultRule{.member = "Thing::value", .count = 1}, {"throw", "7", "7"}},
        {FaultRule{.member = "Thing::value", .object_name = "b"}, {"7", "7", "7"}},
        {FaultRule{.member = "Thing::value", .effect = Effect::Value, .value = 3}, {"value 3", "value 3", "value 3"}},
        {FaultRule{.member = "Thing::other"}, {"7", "7", "7"}},
    };
    for (const auto& c : cases) {
        // Call numbers must start afresh for each case: with nth = 2 the three calls give 7,
        // throw, 7, which holds only if earlier cases left no count or rule behind.
        host::test::reset_all();
        host::test::add_fault(c.rule);
        Thing t;
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            std::string got;
            try {
                int v = t.value();
                // 7 marks an untouched call, so a substituted value has to differ from it; the
                // rule with value 3 yields "value 3".
                got = v == 7 ? "7" : "value " + std::to_string(v);
            } catch (const host::HostError& e) {
                got = "throw";
                EXPECT_EQ(e.kind(), host::ErrorKind::Injected);
            }
            EXPECT_EQ(got, c.expect[i]) << c.rule.member << " call " << i + 1;
        }
    }
    host::test::reset_all();
}

TEST(HostBase, InvalidObjectThrowsAndCountersCount) {
    host::test::reset_all();
    Thing t;
    EXPECT_EQ(t.value(), 7);
    EXPECT_EQ(host::test::call_count("Thing::value"), 1u);
    // No rule is set here, so the exception below stems from the object's own state, and its kind
    // must be InvalidObject rather than Injected.
    t.invalidate();
    EXPECT_FALSE(t.isValid());
    try {
        t.value();
        FAIL();
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.kind(), host::ErrorKind::InvalidObject);
    }
}

TEST(HostBase, RulesAimedAtTheAddinNeverStrikeTheHostsOwnBuild) {
    // The first Application::get() builds the host's toolbar through the same
    // members the add-in calls; a rule set up before it must wait for the add-in.
    for (const char* member : {"ToolbarPanels::add", "Workspaces::itemById", "UserInterface::workspaces",
                               "CommandDefinitions::addButtonDefinition"}) {
        host::test::reset();
        host::test::add_fault({.member = member});
        auto app = host::core::Application::get();
        // Must be fatal, because the next check dereferences app.
        ASSERT_TRUE(app) << member;
        EXPECT_TRUE(app->userInterface()) << member;
        // Beyond not striking, the host's own use of the member must leave its call counter at
        // zero.
        EXPECT_EQ(host::test::call_count(member), 0u) << member;
    }
    host::test::reset();
}
