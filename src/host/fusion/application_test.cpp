// CTest label: host_ui
#include <gtest/gtest.h>

#include "host/core/addin.h"
#include "host/fusion/design.h"
#include "host/core/test_support_ui.h"

using namespace uitest;
using host::fusion::Design;

// Each reset() takes a JSON profile and the test then fetches Application again, because the
// handles in app and design belong to the host built before the reset.
TEST_F(HostUi, ApplicationSwitchesForNoApplicationOrDocument) {
    auto app = Application::get();
    ASSERT_TRUE(app);
    EXPECT_EQ(app, Application::get());
    auto design = Design::cast(app->activeProduct());
    // ASSERT rather than EXPECT, since the next line dereferences design and a null would crash
    // the run instead of failing one test.
    ASSERT_TRUE(design);
    EXPECT_EQ(design->designIntent(), 2);  // new designs start hybrid
    EXPECT_EQ(app->activeDocument()->products()->itemByProductType("DesignProductType"), design);
    EXPECT_EQ(product_type(design), "DesignProductType");
    EXPECT_EQ(app->activeDocument()->products()->itemByProductType("CAMProductType"), nullptr);

    host::test::reset(nlohmann::json{{"no_application", true}});
    EXPECT_EQ(Application::get(), nullptr);
    // Lifts just this one switch on the running host, without another reset.
    host::test::set_no_application(false);
    EXPECT_TRUE(Application::get());

    // With no document both getters give null instead of throwing, yet documents() still works,
    // and add() makes its new document the active one.
    host::test::reset(nlohmann::json{{"no_active_document", true}});
    EXPECT_EQ(Application::get()->activeDocument(), nullptr);
    EXPECT_EQ(Application::get()->activeProduct(), nullptr);
    auto doc = Application::get()->documents()->add();
    EXPECT_EQ(Application::get()->activeDocument(), doc);
    EXPECT_TRUE(Design::cast(Application::get()->activeProduct()));

    // design_intent has nothing to land on here: without a design product the active product is
    // null whatever the intent says.
    host::test::reset(nlohmann::json{{"no_design_product", true}, {"design_intent", 0}});
    EXPECT_EQ(Application::get()->activeProduct(), nullptr);
    host::test::reset(nlohmann::json{{"design_intent", 1}});
    EXPECT_EQ(Design::cast(Application::get()->activeProduct())->designIntent(), 1);
}

TEST_F(HostUi, NewDocumentsBecomeActiveAndClosingFallsBack) {
    auto app = Application::get();
    auto first = app->activeDocument();
    auto second = app->documents()->add();
    EXPECT_NE(first, second);
    EXPECT_EQ(app->activeDocument(), second);
    // Pointers are compared, so this shows that each document carries its own design and that the
    // active product followed the switch to the second document.
    EXPECT_NE(Design::cast(app->activeProduct()), Design::cast(first->products()->item(0)));
    EXPECT_EQ(app->documents()->count(), 2u);
    EXPECT_TRUE(second->close());
    EXPECT_FALSE(second->isValid());
    EXPECT_EQ(app->activeDocument(), first);
    // The closed document's handle is kept on purpose: using it must raise InvalidObject, not
    // answer with the old name.
    EXPECT_EQ(error_kind([&] { second->name(); }), host::ErrorKind::InvalidObject);
}

// Activation has two stages. activate() makes the workspace active at once, but the CAM product
// appears only when doEvents() next pumps, so the null check has to stand before the pump.
TEST_F(HostUi, ManufactureWorkspaceMakesTheCamProductAfterOnePump) {
    auto app = Application::get();
    auto doc = app->activeDocument();
    auto design = Design::cast(app->activeProduct());
    EXPECT_EQ(app->activeProduct()->productType(), "DesignProductType");
    EXPECT_EQ(app->activeProduct()->parentDocument(), doc);
    auto cam_ws = ui()->workspaces()->itemById("CAMEnvironment");
    EXPECT_TRUE(cam_ws->activate());
    EXPECT_TRUE(cam_ws->isActive());
    EXPECT_EQ(doc->products()->itemByProductType("CAMProductType"), nullptr);
    doEvents();
    auto cam = doc->products()->itemByProductType("CAMProductType");
    ASSERT_TRUE(cam);
    EXPECT_EQ(app->activeProduct(), cam);
    EXPECT_EQ(app->activeProduct()->productType(), "CAMProductType");
    EXPECT_EQ(cam->parentDocument(), doc);
    EXPECT_EQ(Design::cast(app->activeProduct()), nullptr);
    // A fault aimed at the add-in's productType() call leaves the host's own lookups alone.
    host::test::add_fault({.member = "Product::productType"});
    EXPECT_EQ(error_kind([&] { cam->productType(); }), host::ErrorKind::Injected);
    // The same rule fires again for a second object, so a hit does not use it up; it stays in
    // force until clear_faults().
    EXPECT_EQ(error_kind([&] { design->productType(); }), host::ErrorKind::Injected);
    EXPECT_EQ(app->activeProduct(), cam);
    EXPECT_EQ(doc->products()->itemByProductType("DesignProductType"), design);
    host::test::clear_faults();
    // Activating again keeps the one CAM product; the Design workspace brings the design back.
    cam_ws->activate();
    doEvents();
    // One design and one CAM product. A second activation that made another would give 3.
    EXPECT_EQ(doc->products()->count(), 2u);
    ui()->workspaces()->itemById("FusionSolidEnvironment")->activate();
    // Going back to the design needs no pump, because its product already exists.
    EXPECT_EQ(Design::cast(app->activeProduct()), design);
    EXPECT_FALSE(cam_ws->isActive());

    // The workspace can still be activated under this profile, but the pump that would make the
    // CAM product leaves the lookup null.
    host::test::reset(nlohmann::json{{"cam_unavailable", true}});
    Application::get()->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    doEvents();
    EXPECT_EQ(Application::get()->activeDocument()->products()->itemByProductType("CAMProductType"), nullptr);
}

TEST_F(HostUi, ResetInvalidatesEverythingAndRunsRegisteredResets) {
    // Both are static because the reset hook outlives this test body. The flag stops a repeated
    // run in one process from registering a second hook, which would raise the count by 2 per
    // reset.
    static int resets = 0;
    static bool registered = false;
    if (!registered) {
        host::test::on_reset([] { ++resets; });
        registered = true;
    }
    auto old_ui = ui();
    auto def = old_ui->commandDefinitions()->addButtonDefinition("Cmd", "Cmd", "");
    // Collections held across the reset go with their owners: nothing lands in the old host.
    auto ws = old_ui->workspaces()->itemById("FusionSolidEnvironment");
    auto flat = ws->toolbarPanels();
    auto tabs = ws->toolbarTabs();
    auto tab_panels = tabs->itemById("SolidTab")->toolbarPanels();
    auto products = Application::get()->activeDocument()->products();
    // The calls are only stored here and run after the reset, each through a collection that was
    // fetched while the old host was alive.
    std::vector<std::pair<const char*, std::function<void()>>> stale = {
        {"workspace panels", [&] { flat->add("MorvelPanel", "Morvel"); }},
        {"tab panels", [&] { tab_panels->add("MorvelPanel", "Morvel", "SolidCreatePanel"); }},
        {"tabs", [&] { tabs->itemById("SolidTab"); }},
        {"products", [&] { products->itemByProductType("DesignProductType"); }},
    };
    // The fault and the scripted answer are left unused before the reset, so the checks at the end
    // can tell whether the reset dropped them.
    host::test::add_fault({.member = "UserInterface::workspaces"});
    host::test::answer_message_box(DialogResults::DialogNo);
    // Compared as a difference, since the counter keeps what earlier resets added.
    int before = resets;
    host::test::reset();
    EXPECT_EQ(resets, before + 1);
    EXPECT_FALSE(old_ui->isValid());
    EXPECT_FALSE(def->isValid());
    EXPECT_EQ(error_kind([&] { old_ui->workspaces(); }), host::ErrorKind::InvalidObject);
    for (const auto& [what, call] : stale) EXPECT_EQ(error_kind(call), host::ErrorKind::InvalidObject) << what;
    EXPECT_NE(ui(), old_ui);
    EXPECT_TRUE(ui()->workspaces());                              // the fault rule went
    EXPECT_EQ(ui()->commandDefinitions()->itemById("Cmd"), nullptr);
    // With no answer scripted, messageBox fails at once. Had DialogNo survived the reset, the call
    // would have returned it.
    EXPECT_EQ(error_kind([&] { ui()->messageBox("?", "", MessageBoxButtonTypes::YesNoButtonType); }),
              host::ErrorKind::Failed);  // so did the scripted answer
}

TEST_F(HostUi, ContextMenuOffersControlsForTheActiveSelection) {
    auto defs = ui()->commandDefinitions();
    auto flip = defs->addButtonDefinition("FlipNow", "Flip", "");
    int runs = 0;
    // The execute handler is attached inside commandCreated, because the command object is reached
    // through that event's arguments.
    flip->commandCreated().add(on_created([&](const Ptr<CommandCreatedEventArgs>& a) {
        a->command()->execute().add(on_command([&](const Ptr<CommandEventArgs>&) { ++runs; }));
    }));
    // 99 means the handler has not run. A later 0 therefore proves that it ran and saw an empty
    // selection.
    std::size_t seen = 99;
    auto handler = on_menu([&](const Ptr<MarkingMenuEventArgs>& a) {
        seen = a->selectedEntities().size();
        if (!a->selectedEntities().empty())
            a->linearMarkingMenu()->controls()->addCommand(ui()->commandDefinitions()->itemById("FlipNow"));
    });
    EXPECT_TRUE(ui()->markingMenuDisplaying().add(handler));
    // Adding the same handler a second time is refused, so it runs once per menu.
    EXPECT_FALSE(ui()->markingMenuDisplaying().add(handler));

    EXPECT_TRUE(host::test::show_context_menu().empty());
    EXPECT_EQ(seen, 0u);
    auto body = entity("host::fusion::BRepBody", "Part");
    host::test::set_active_selection({body});
    EXPECT_EQ(ui()->activeSelections()->count(), 1u);
    EXPECT_EQ(ui()->activeSelections()->item(0)->entity(), body);
    EXPECT_EQ(host::test::show_context_menu(), (std::vector<std::string>{"FlipNow"}));
    host::test::run_context_menu_control("FlipNow");
    EXPECT_EQ(runs, 1);  // an input-less command with an execute handler runs at once
    EXPECT_EQ(error_kind([] { host::test::run_context_menu_control("Other"); }), host::ErrorKind::InvalidArgument);
    // Menu controls hold no definition back from deletion; a removed handler sees no more menus.
    EXPECT_TRUE(flip->deleteMe());
    EXPECT_TRUE(ui()->markingMenuDisplaying().remove(handler));
    // The selection still holds one body, so a handler that was still attached would set seen to
    // 1.
    seen = 99;
    host::test::show_context_menu();
    EXPECT_EQ(seen, 99u);
}

TEST_F(HostUi, AddinEntryStandsInUntilRegistered) {
    host::AddinContext ctx;
    if (!host::addin_registered()) {
        auto empty = host::registered_addin();
        empty.run(ctx);
        empty.stop(ctx);
    }
    auto previous = host::registered_addin();
    bool had = host::addin_registered();
    std::vector<std::string> calls;
    host::register_addin({[&](const host::AddinContext& c) { calls.push_back("run " + c.name); },
                          [&](const host::AddinContext&) { calls.push_back("stop"); }});
    auto entry = host::registered_addin();
    entry.run(ctx);
    entry.stop(ctx);
    // ctx is default-constructed, so "Morvel" is the name an AddinContext starts with.
    EXPECT_EQ(calls, (std::vector<std::string>{"run Morvel", "stop"}));
    if (had) host::register_addin(previous);
}

TEST_F(HostUi, BuildingTheHostMakesNoCallsOfItsOwn) {
    host::test::reset();
    // Logging starts after the reset, so the log holds what Application::get() sets off. A public
    // call made while building the host would show as an extra entry.
    host::test::log_calls(true);
    auto app = Application::get();
    EXPECT_EQ(host::test::call_log(), (std::vector<std::string>{"Application::get"}));
}

TEST_F(HostUi, TheResetProfileReachesTheDesignIntent) {
    // A transition reads as from, to, effect. Starting at 1, asking for 2 meets "refuse": the
    // setter returns false and the intent stays 1. No rule covers 1 to 0, so that is accepted.
    // Asking for 2 from 0 then meets "mislead:0": the setter returns true but the intent reads 0.
    host::test::reset(nlohmann::json::parse(R"({"design_intent": 1, "transitions": [[1, 2, "refuse"], [0, 2, "mislead:0"]]})"));
    auto design = Design::cast(Application::get()->activeProduct());
    EXPECT_FALSE(design->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType));
    EXPECT_EQ(design->designIntent(), 1);
    EXPECT_TRUE(design->designIntent(0));
    EXPECT_TRUE(design->designIntent(2));  // accepted, but reads back as Part
    EXPECT_EQ(design->designIntent(), 0);
    // Without a profile the design starts at 2 again, and a change to 1 is accepted.
    host::test::reset();
    EXPECT_TRUE(Design::cast(Application::get()->activeProduct())->designIntent(1));
}
