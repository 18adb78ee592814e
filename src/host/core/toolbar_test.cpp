// CTest label: host_ui
#include <gtest/gtest.h>

#include "host/core/test_support_ui.h"
#include "host/core/ui_dump.h"

using namespace uitest;

namespace {

// Ids come back in the order of item(i), and the tests compare whole vectors, so both a wrong
// position and an extra panel fail. It reads through the public members, so a fault rule set on
// those members would reach it as well.
std::vector<std::string> panel_ids(const Ptr<ToolbarPanels>& panels) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < panels->count(); ++i) ids.push_back(panels->item(i)->id());
    return ids;
}

// A control's id is that of its definition, so the result lists command ids in display order.
std::vector<std::string> control_ids(const Ptr<ToolbarControls>& controls) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < controls->count(); ++i) ids.push_back(controls->item(i)->id());
    return ids;
}

// Both helpers look their object up afresh at each call and keep no pointer, so they can be used
// again after host::test::reset(). solid() goes through design() without a null check and so needs
// a host that has the Design workspace.
class Toolbar : public HostUi {
protected:
    Ptr<Workspace> design() { return ui()->workspaces()->itemById("FusionSolidEnvironment"); }
    Ptr<ToolbarTab> solid() { return design()->toolbarTabs()->itemById("SolidTab"); }
};

}  // namespace

TEST_F(Toolbar, HostContentAndIdentity) {
    auto ws = design();
    ASSERT_TRUE(ws);
    EXPECT_TRUE(ws->isActive());
    EXPECT_EQ(ws, ui()->workspaces()->itemById("FusionSolidEnvironment"));
    EXPECT_EQ(ui(), Application::get()->userInterface());
    // Ptr equality compares addresses, so this requires the same collection object from each call,
    // not merely an equal one.
    EXPECT_EQ(ws->toolbarPanels(), ws->toolbarPanels());
    EXPECT_EQ(ws->toolbarTabs()->item(0)->id(), "SolidTab");
    auto create = solid()->toolbarPanels()->itemById("SolidCreatePanel");
    ASSERT_TRUE(create);
    // The tab's own collection and the flat one must lead to one shared panel object, whichever
    // way it is looked up.
    EXPECT_EQ(create, ws->toolbarPanels()->itemById("SolidCreatePanel"));
    EXPECT_EQ(create->parentTab(), solid());
    auto cam = ui()->workspaces()->itemById("CAMEnvironment");
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->toolbarTabs()->itemById("MillingTab"));
    EXPECT_TRUE(ui()->workspaces()->itemById("FusionRenderEnvironment"));
    EXPECT_EQ(ui()->workspaces()->itemById("NoSuchWorkspace"), nullptr);
    // An index past the end gives null rather than an exception.
    EXPECT_EQ(ws->toolbarTabs()->item(99), nullptr);
    // The flat collection's order is tab by tab, and within a tab in the tab's own panel order.
    // The nested loops build that list by iteration, while panel_ids() reads it by index, so both
    // ways of walking a collection are compared.
    std::vector<std::string> flat;
    for (const auto& tab : *ws->toolbarTabs())
        for (const auto& p : *tab->toolbarPanels()) flat.push_back(p->id());
    EXPECT_EQ(flat, panel_ids(ws->toolbarPanels()));

    std::string dump = host::test::toolbar_dump();
    // Only the text before the second panel is compared, so later host content may change without
    // touching this test. Cutting at the newline also fixes that the Create panel holds exactly
    // one control.
    EXPECT_EQ(dump.substr(0, dump.find("\n    panel SolidModifyPanel")),
              "workspace FusionSolidEnvironment 'Design' active\n"
              "  tab SolidTab 'Solid'\n"
              "    panel SolidCreatePanel 'Create'\n"
              "      control ExtrudeCommand promoted=no");
}

TEST_F(Toolbar, PanelsLandWhereTheirCollectionSays) {
    struct Case {
        bool through_tab;
        std::string position;
        bool before;
        std::string tab;                     // tab the new panel shows on
        std::vector<std::string> tab_order;  // that tab's panels afterwards
    };
    // The Solid tab starts with four panels. After SolidCreatePanel means index 1, before it means
    // index 0, and an empty or unknown position means index 4, the end. In the last row
    // SolidCreatePanel exists, but on another tab than the target, so it counts as unknown there
    // and New follows UtilitiesAddinsPanel.
    std::vector<Case> cases = {
        {true, "SolidCreatePanel", false, "SolidTab",
         {"SolidCreatePanel", "New", "SolidModifyPanel", "ConstructionPanel", "InspectPanel"}},
        {true, "SolidCreatePanel", true, "SolidTab",
         {"New", "SolidCreatePanel", "SolidModifyPanel", "ConstructionPanel", "InspectPanel"}},
        {true, "", false, "SolidTab", {"SolidCreatePanel", "SolidModifyPanel", "ConstructionPanel", "InspectPanel", "New"}},
        {true, "Unknown", false, "SolidTab",
         {"SolidCreatePanel", "SolidModifyPanel", "ConstructionPanel", "InspectPanel", "New"}},
        // The flat workspace collection lands the panel on the Utilities tab.
        {false, "SolidCreatePanel", false, "UtilitiesTab", {"UtilitiesAddinsPanel", "New"}},
    };
    for (const auto& c : cases) {
        // Each row adds the same id "New", which would be refused from the second row on without a
        // reset. The collections are fetched after it, from the rebuilt host.
        host::test::reset();
        auto panels = c.through_tab ? solid()->toolbarPanels() : design()->toolbarPanels();
        auto p = panels->add("New", "Morvel", c.position, c.before);
        ASSERT_TRUE(p);
        auto tab = design()->toolbarTabs()->itemById(c.tab);
        EXPECT_EQ(p->parentTab(), tab) << c.position;
        EXPECT_EQ(panel_ids(tab->toolbarPanels()), c.tab_order) << c.position << " through_tab=" << c.through_tab;
        // Found through the flat collection wherever it sits.
        EXPECT_EQ(design()->toolbarPanels()->itemById("New"), p);
        // An id present anywhere in the workspace is refused.
        EXPECT_EQ(error_kind([&] { solid()->toolbarPanels()->add("New", "again"); }), host::ErrorKind::InvalidArgument);
        // The refusal crosses tabs: the flat collection would put this panel on the Utilities tab,
        // yet the id on the Solid tab already blocks it.
        EXPECT_EQ(error_kind([&] { design()->toolbarPanels()->add("SolidCreatePanel", "again"); }),
                  host::ErrorKind::InvalidArgument);
    }
}

TEST_F(Toolbar, ControlsKeepOrderAndDefinitionsWaitForTheirControls) {
    auto defs = ui()->commandDefinitions();
    auto a = defs->addButtonDefinition("A", "a", "tip a", "/icons/a");
    auto b = defs->addButtonDefinition("B", "b", "tip b");
    auto c = defs->addButtonDefinition("C", "c", "tip c");
    EXPECT_EQ(defs->itemById("A"), a);
    EXPECT_EQ(a->resourceFolder(), "/icons/a");
    EXPECT_EQ(defs->itemById("missing"), nullptr);
    EXPECT_EQ(error_kind([&] { defs->addButtonDefinition("A", "again", ""); }), host::ErrorKind::InvalidArgument);

    auto panel = solid()->toolbarPanels()->add("P", "P", "SolidCreatePanel");
    auto controls = panel->controls();
    controls->addCommand(a);
    // C goes in ahead of B so that B's position matters: A, C becomes A, B, C, where plain
    // appending would give A, C, B.
    controls->addCommand(c);
    auto cb = controls->addCommand(b, "C", true);  // before C
    EXPECT_EQ(control_ids(controls), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(cb->id(), "B");
    EXPECT_EQ(cb->commandDefinition(), b);
    EXPECT_EQ(controls->itemById("B"), cb);
    EXPECT_EQ(controls->itemById("Z"), nullptr);
    EXPECT_EQ(error_kind([&] { controls->addCommand(a); }), host::ErrorKind::InvalidArgument);
    EXPECT_FALSE(cb->isPromoted());
    // With an argument isPromoted() sets the flag and returns whether that was accepted; the call
    // without one on the next line reads the value itself.
    EXPECT_TRUE(cb->isPromoted(true));
    EXPECT_TRUE(cb->isPromoted());

    // A definition with a control is refused; the control goes first.
    EXPECT_EQ(error_kind([&] { b->deleteMe(); }), host::ErrorKind::Refused);
    // The refused deletion must leave the definition fully usable, since it is deleted for real
    // once its control is gone.
    EXPECT_TRUE(b->isValid());
    EXPECT_TRUE(cb->deleteMe());
    EXPECT_FALSE(cb->isValid());
    // After deletion the Ptr still holds the object and isValid() still answers, but other members
    // throw InvalidObject.
    EXPECT_EQ(error_kind([&] { cb->isPromoted(); }), host::ErrorKind::InvalidObject);
    EXPECT_TRUE(b->deleteMe());
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(error_kind([&] { b->id(); }), host::ErrorKind::InvalidObject);
    EXPECT_EQ(defs->itemById("B"), nullptr);
    // The panel's controls are still valid here and the deleted definition is only an argument,
    // hence InvalidArgument and not InvalidObject.
    EXPECT_EQ(error_kind([&] { controls->addCommand(b); }), host::ErrorKind::InvalidArgument);

    // Deleting a panel deletes its controls, which frees their definitions.
    auto ca = controls->itemById("A");
    EXPECT_TRUE(panel->deleteMe());
    EXPECT_FALSE(panel->isValid());
    EXPECT_FALSE(ca->isValid());
    EXPECT_EQ(design()->toolbarPanels()->itemById("P"), nullptr);
    // A control left behind by the panel would make these two calls throw Refused, so their
    // success shows that the definitions were released.
    EXPECT_TRUE(a->deleteMe());
    EXPECT_TRUE(c->deleteMe());
}

TEST_F(Toolbar, ProfilesRemoveHostContent) {
    struct Case {
        const char* profile;
        std::function<bool(const Ptr<UserInterface>&)> absent;
    };
    // Gives null for a missing workspace as well as for a missing tab, so a predicate can ask for
    // a tab without checking the workspace first.
    auto tab = [](const Ptr<UserInterface>& ui, const char* ws, const char* id) {
        auto w = ui->workspaces()->itemById(ws);
        return w ? w->toolbarTabs()->itemById(id) : nullptr;
    };
    std::vector<Case> cases = {
        {R"({"no_solid_tab": true})", [&](auto ui) { return !tab(ui, "FusionSolidEnvironment", "SolidTab"); }},
        {R"({"no_milling_tab": true})",
         [&](auto ui) {
             auto cam = ui->workspaces()->itemById("CAMEnvironment");
             // The count shows that the profile takes away the Milling tab alone and leaves one
             // other tab standing.
             return !tab(ui, "CAMEnvironment", "MillingTab") && cam->toolbarTabs()->count() == 1;
         }},
        {R"({"no_cam_tabs": true})",
         [&](auto ui) { return ui->workspaces()->itemById("CAMEnvironment")->toolbarTabs()->count() == 0; }},
        {R"({"missing_workspaces": ["CAMEnvironment"]})", [&](auto ui) { return !ui->workspaces()->itemById("CAMEnvironment"); }},
        {R"({"no_create_panel": true})",
         [&](auto ui) {
             return !ui->workspaces()->itemById("FusionSolidEnvironment")->toolbarPanels()->itemById("SolidCreatePanel");
         }},
    };
    for (const auto& c : cases) {
        host::test::reset(nlohmann::json::parse(c.profile));
        // ui() is asked for after the reset, so the predicate sees the host built from this row's
        // profile.
        EXPECT_TRUE(c.absent(ui())) << c.profile;
    }
    // Without tabs a panel added through the workspace stands on no tab, and is still found.
    host::test::reset(nlohmann::json::parse(R"({"no_cam_tabs": true})"));
    auto cam = ui()->workspaces()->itemById("CAMEnvironment");
    auto p = cam->toolbarPanels()->add("MorvelCamPanel", "Morvel", "", false);
    EXPECT_EQ(p->parentTab(), nullptr);
    EXPECT_EQ(cam->toolbarPanels()->itemById("MorvelCamPanel"), p);
    // The dump lists such panels after the workspace's tabs, with "(no tab)" in place of the
    // indent.
    EXPECT_NE(host::test::toolbar_dump().find("(no tab) panel MorvelCamPanel"), std::string::npos);
}

TEST_F(Toolbar, FaultRulesReachTheToolbar) {
    using host::test::Effect;
    using host::test::FaultRule;
    // The objects used later are created before the first rule is added, so the setup itself
    // cannot meet a fault.
    auto defs = ui()->commandDefinitions();
    auto a = defs->addButtonDefinition("A", "a", "");
    auto panel = solid()->toolbarPanels()->add("MorvelPanel", "Morvel", "SolidCreatePanel");
    auto control = panel->controls()->addCommand(a);

    host::test::add_fault(FaultRule{.member = "CommandDefinitions::addButtonDefinition", .count = 1});
    EXPECT_EQ(error_kind([&] { defs->addButtonDefinition("B", "b", ""); }), host::ErrorKind::Injected);
    // With count = 1 the rule is spent by the failed call, and the same call with the same id now
    // succeeds. The failed attempt left no "B" behind, or this would be refused as a duplicate.
    EXPECT_TRUE(defs->addButtonDefinition("B", "b", ""));
    // Calls that make or find something by id can be selected by that id.
    host::test::add_fault(FaultRule{.member = "CommandDefinitions::addButtonDefinition", .object_name = "Photo"});
    EXPECT_TRUE(defs->addButtonDefinition("Before", "x", ""));
    EXPECT_EQ(error_kind([&] { defs->addButtonDefinition("Photo", "x", ""); }), host::ErrorKind::Injected);
    // Attaching a created handler fails for one definition, named by its id.
    host::test::add_fault(FaultRule{.member = "CommandDefinition::commandCreated.add", .object_name = "Before"});
    auto noop = on_created([](const Ptr<CommandCreatedEventArgs>&) {});
    // The rule names commandCreated.add, so the lookup and the access to the event pass and only
    // the attaching fails.
    EXPECT_EQ(error_kind([&] { defs->itemById("Before")->commandCreated().add(noop); }), host::ErrorKind::Injected);
    EXPECT_TRUE(defs->itemById("B")->commandCreated().add(noop));
    host::test::add_fault(FaultRule{.member = "ToolbarPanels::itemById", .object_name = "MorvelPanel", .effect = Effect::Null});
    // Effect::Null makes the lookup miss although the panel exists; the `panel` pointer held from
    // before stays usable below.
    EXPECT_EQ(design()->toolbarPanels()->itemById("MorvelPanel"), nullptr);
    EXPECT_TRUE(design()->toolbarPanels()->itemById("SolidCreatePanel"));

    // One panel by its id refuses deletion; another still goes.
    host::test::add_fault(FaultRule{.member = "ToolbarPanel::deleteMe", .object_name = "MorvelPanel", .effect = Effect::Refuse});
    // Effect::Refuse shows up as a false return, not as an exception, and the panel stays as it
    // was.
    EXPECT_FALSE(panel->deleteMe());
    EXPECT_TRUE(panel->isValid());
    EXPECT_TRUE(solid()->toolbarPanels()->add("Other", "x")->deleteMe());

    // A lookup made to miss, and a control whose promoted flag is refused.
    host::test::add_fault(FaultRule{.member = "Workspaces::itemById", .effect = Effect::Null});
    // Without an object_name the rule hits every id. From here design() and solid() would work on
    // a null workspace, so the test goes on with the `control` it already holds.
    EXPECT_EQ(ui()->workspaces()->itemById("FusionSolidEnvironment"), nullptr);
    host::test::add_fault(FaultRule{.member = "CommandControl::isPromoted", .effect = Effect::Refuse});
    EXPECT_FALSE(control->isPromoted(true));
    host::test::clear_faults();
    // The refused call must not have changed the flag. Reading it after clear_faults() keeps the
    // rule from affecting the answer.
    EXPECT_FALSE(control->isPromoted());
    // Setter and getter count under one member name, so the two calls are the refused set and the
    // read after it. Clearing the faults leaves the counters alone.
    EXPECT_GE(host::test::call_count("CommandControl::isPromoted"), 2u);
}
