// Workspaces, toolbar tabs, panels and controls, and command definitions.
// Everything is owned by the user interface and found again by id; a deleted
// panel, control or definition reports isValid() == false.
#pragma once

#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/events.h"
#include "host/core/snapshot.h"

namespace host::core {

class UserInterface;
class Workspace;
class ToolbarTab;
class ToolbarPanel;
class ToolbarControls;
class CommandDefinition;

class CommandDefinition : public Base {
public:
    MORVEL_HOST_CLASS("core", CommandDefinition)
    static Ptr<CommandDefinition> cast(const Ptr<Base>& p);

    std::string id() const;
    std::string name() const;
    std::string tooltip() const;
    bool tooltip(std::string_view text);
    std::string resourceFolder() const;
    bool resourceFolder(std::string_view folder);
    std::string toolClipFilename() const;
    bool toolClipFilename(std::string_view path);
    // Each add attaches one more handler.
    Event<CommandCreatedEventHandler>& commandCreated();
    // Throws HostError(Refused) while a toolbar control still uses the definition.
    bool deleteMe();
    // Starts the command: a new Command, commandCreated fires; a command left
    // without inputs but with an execute handler executes at once.
    bool execute();

    std::string test_name() const override { return id_; }
    // execute() as the test driver calls it, without a counted call.
    void start();
    const std::string& name_raw() const { return name_; }
    const std::string& folder_raw() const { return folder_; }
    const std::string& tool_clip_raw() const { return tool_clip_; }
    const Event<CommandCreatedEventHandler>& created_raw() const { return created_; }
    CommandDefinition(std::weak_ptr<UserInterface> ui, std::string id, std::string name, std::string tooltip,
                      std::string folder);
    void release();  // host-internal: the definition goes (reset)

private:
    std::weak_ptr<UserInterface> ui_;
    std::string id_, name_, tooltip_, folder_, tool_clip_;
    Event<CommandCreatedEventHandler> created_{"CommandDefinition::commandCreated", this};
};

class ButtonDefinition : public CommandDefinition {
public:
    using CommandDefinition::CommandDefinition;
    MORVEL_HOST_CLASS("core", ButtonDefinition)
    static Ptr<ButtonDefinition> cast(const Ptr<Base>& p);
};

class CommandDefinitions : public Base {
public:
    MORVEL_HOST_CLASS("core", CommandDefinitions)

    // Throws HostError(InvalidArgument) when the id exists already.
    Ptr<ButtonDefinition> addButtonDefinition(std::string_view id, std::string_view name, std::string_view tooltip,
                                              std::string_view resourceFolder = "");
    Ptr<CommandDefinition> itemById(std::string_view id) const;
    std::size_t count() const;
    Ptr<CommandDefinition> item(std::size_t i) const;
    SnapshotIterator<CommandDefinition> begin() const { return SnapshotIterator<CommandDefinition>(defs_); }
    SnapshotIterator<CommandDefinition> end() const { return {}; }

    explicit CommandDefinitions(std::weak_ptr<UserInterface> ui) : ui_(std::move(ui)) {}
    void remove_item(const CommandDefinition* def);
    const std::vector<Ptr<CommandDefinition>>& items() const { return defs_; }
    void add_host_definition(Ptr<CommandDefinition> def) { defs_.push_back(std::move(def)); }

private:
    std::weak_ptr<UserInterface> ui_;
    std::vector<Ptr<CommandDefinition>> defs_;
};

class CommandControl : public Base {
public:
    MORVEL_HOST_CLASS("core", CommandControl)

    // The definition's id.
    std::string id() const;
    bool isPromoted() const;
    bool isPromoted(bool on);
    bool isPromotedByDefault() const;
    bool isPromotedByDefault(bool on);
    bool isVisible() const;
    bool isVisible(bool on);
    Ptr<CommandDefinition> commandDefinition() const;
    bool deleteMe();

    std::string test_name() const override { return def_ ? def_->test_name() : std::string(); }
    CommandControl(std::weak_ptr<ToolbarControls> owner, Ptr<CommandDefinition> def) : owner_(std::move(owner)), def_(std::move(def)) {}
    const CommandDefinition* definition_raw() const { return def_.get(); }
    bool promoted_raw() const { return promoted_; }
    const Ptr<CommandDefinition>& definition_ptr() const { return def_; }

private:
    std::weak_ptr<ToolbarControls> owner_;
    Ptr<CommandDefinition> def_;
    bool promoted_ = false;
    bool promoted_default_ = false;
    bool visible_ = true;
};

class ToolbarControls : public Base {
public:
    MORVEL_HOST_CLASS("core", ToolbarControls)

    // A control by its command id; null when absent.
    Ptr<CommandControl> itemById(std::string_view id) const;
    // With positionId and isBefore the control goes before that control (after it
    // when isBefore is false); "" or an unknown position gives the end. Throws
    // for a definition that is null or deleted, or that already has a control here.
    Ptr<CommandControl> addCommand(const Ptr<CommandDefinition>& def, std::string_view positionId = "",
                                   bool isBefore = false);
    std::size_t count() const;
    Ptr<CommandControl> item(std::size_t i) const;
    SnapshotIterator<CommandControl> begin() const { return SnapshotIterator<CommandControl>(controls_); }
    SnapshotIterator<CommandControl> end() const { return {}; }

    // `what` names the owner in the dump ("panel MorvelPanel", "context menu").
    explicit ToolbarControls(std::string what) : what_(std::move(what)) {}
    const std::vector<Ptr<CommandControl>>& items() const { return controls_; }
    // The host's own controls, placed without a call being counted.
    void add_host_control(const Ptr<CommandDefinition>& def);
    void remove_item(const CommandControl* c);
    void invalidate_all();

private:
    std::string what_;
    std::vector<Ptr<CommandControl>> controls_;
};

class ToolbarPanel : public Base {
public:
    MORVEL_HOST_CLASS("core", ToolbarPanel)

    std::string id() const;
    std::string name() const;
    Ptr<ToolbarControls> controls() const;
    bool isVisible() const;
    // The tab that shows the panel (null for a workspace without tabs).
    Ptr<ToolbarTab> parentTab() const;
    // Deletes the panel and its controls.
    bool deleteMe();

    std::string test_name() const override { return id_; }
    ToolbarPanel(std::weak_ptr<Workspace> ws, std::weak_ptr<ToolbarTab> tab, std::string id, std::string name);
    const std::string& name_raw() const { return name_; }
    const Ptr<ToolbarControls>& controls_raw() const { return controls_; }
    Ptr<ToolbarTab> tab_raw() const { return tab_.lock(); }
    void invalidate_tree();

private:
    std::weak_ptr<Workspace> ws_;
    std::weak_ptr<ToolbarTab> tab_;
    std::string id_, name_;
    Ptr<ToolbarControls> controls_;
};

// A panel collection: one tab's own, or the workspace's flat one across all tabs.
class ToolbarPanels : public Base {
public:
    MORVEL_HOST_CLASS("core", ToolbarPanels)

    // Throws HostError(InvalidArgument) for an id already present in the workspace.
    // positionId "" (or one not on the target tab) gives the end of the tab.
    Ptr<ToolbarPanel> add(std::string_view id, std::string_view name, std::string_view positionId = "",
                          bool isBefore = false);
    Ptr<ToolbarPanel> itemById(std::string_view id) const;
    std::size_t count() const;
    Ptr<ToolbarPanel> item(std::size_t i) const;
    SnapshotIterator<ToolbarPanel> begin() const { return SnapshotIterator<ToolbarPanel>(snapshot()); }
    SnapshotIterator<ToolbarPanel> end() const { return {}; }

    ToolbarPanels(std::weak_ptr<Workspace> ws, std::weak_ptr<ToolbarTab> tab, bool flat)
        : ws_(std::move(ws)), tab_(std::move(tab)), flat_(flat) {}
    std::vector<Ptr<ToolbarPanel>> snapshot() const;

private:
    std::weak_ptr<Workspace> ws_;
    std::weak_ptr<ToolbarTab> tab_;
    bool flat_;  // the workspace-wide collection
};

class ToolbarTab : public Base {
public:
    MORVEL_HOST_CLASS("core", ToolbarTab)

    std::string id() const;
    std::string name() const;
    // A panel added through this collection shows on this tab.
    Ptr<ToolbarPanels> toolbarPanels() const;
    Ptr<Workspace> parentWorkspace() const;

    std::string test_name() const override { return id_; }
    ToolbarTab(std::weak_ptr<Workspace> ws, std::string id, std::string name) : ws_(std::move(ws)), id_(std::move(id)), name_(std::move(name)) {}
    void init(const Ptr<ToolbarTab>& self);
    const std::string& name_raw() const { return name_; }
    std::vector<Ptr<ToolbarPanel>>& panels() { return panels_; }
    // The host goes: the tab, its panel collection and its panels.
    void invalidate_tree();
    const std::vector<Ptr<ToolbarPanel>>& panels() const { return panels_; }

private:
    std::weak_ptr<Workspace> ws_;
    std::string id_, name_;
    Ptr<ToolbarPanels> collection_;
    std::vector<Ptr<ToolbarPanel>> panels_;
};

class ToolbarTabs : public Base {
public:
    MORVEL_HOST_CLASS("core", ToolbarTabs)
    Ptr<ToolbarTab> itemById(std::string_view id) const;
    std::size_t count() const;
    Ptr<ToolbarTab> item(std::size_t i) const;
    SnapshotIterator<ToolbarTab> begin() const;
    SnapshotIterator<ToolbarTab> end() const { return {}; }

    explicit ToolbarTabs(std::weak_ptr<Workspace> ws) : ws_(std::move(ws)) {}

private:
    std::weak_ptr<Workspace> ws_;
};

class Workspace : public Base {
public:
    MORVEL_HOST_CLASS("core", Workspace)

    std::string id() const;
    std::string name() const;
    bool isActive() const;
    // Activating the Manufacture workspace makes the document's CAM product
    // (visible after one doEvents()); activating the Design workspace makes the
    // design the active product again.
    bool activate();
    // Flat across all tabs; add through it lands the panel on the Utilities tab.
    Ptr<ToolbarPanels> toolbarPanels() const;
    Ptr<ToolbarTabs> toolbarTabs() const;

    std::string test_name() const override { return id_; }
    Workspace(std::weak_ptr<UserInterface> ui, std::string id, std::string name) : ui_(std::move(ui)), id_(std::move(id)), name_(std::move(name)) {}
    void init(const Ptr<Workspace>& self);
    const std::string& name_raw() const { return name_; }
    Ptr<ToolbarTab> add_tab(const Ptr<Workspace>& self, std::string id, std::string name);
    std::vector<Ptr<ToolbarTab>>& tabs() { return tabs_; }
    const std::vector<Ptr<ToolbarTab>>& tabs() const { return tabs_; }
    // Panels of a workspace that has no tab to put them on.
    std::vector<Ptr<ToolbarPanel>>& loose_panels() { return loose_; }
    const std::vector<Ptr<ToolbarPanel>>& loose_panels() const { return loose_; }
    // Where a panel added through the flat collection lands (null: on no tab).
    Ptr<ToolbarTab> utilities_tab() const;
    void invalidate_tree();

private:
    std::weak_ptr<UserInterface> ui_;
    std::string id_, name_;
    Ptr<ToolbarPanels> panels_;
    Ptr<ToolbarTabs> tab_collection_;
    std::vector<Ptr<ToolbarTab>> tabs_;
    std::vector<Ptr<ToolbarPanel>> loose_;
};

class Workspaces : public Base {
public:
    MORVEL_HOST_CLASS("core", Workspaces)
    Ptr<Workspace> itemById(std::string_view id) const;
    std::size_t count() const;
    Ptr<Workspace> item(std::size_t i) const;
    SnapshotIterator<Workspace> begin() const { return SnapshotIterator<Workspace>(items_); }
    SnapshotIterator<Workspace> end() const { return {}; }

    Workspaces() = default;
    std::vector<Ptr<Workspace>>& items() { return items_; }
    const std::vector<Ptr<Workspace>>& items() const { return items_; }

private:
    std::vector<Ptr<Workspace>> items_;
};

// The simulated right-click menu.
class LinearMarkingMenu : public Base {
public:
    MORVEL_HOST_CLASS("core", LinearMarkingMenu)
    Ptr<ToolbarControls> controls() const;

    LinearMarkingMenu();
    const Ptr<ToolbarControls>& controls_raw() const { return controls_; }

private:
    Ptr<ToolbarControls> controls_;
};

}  // namespace host::core
