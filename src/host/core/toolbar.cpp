/*
 * Implements the command definitions of the user interface and the toolbar tree in which
 * workspaces hold tabs, tabs hold panels and panels hold controls. Calls from outside mostly start
 * with enter or enter_as under the method's name, and the result may refuse the call, null it or
 * supply a value before any stored state is read or changed. Host code uses the unguarded members
 * instead, such as start, remove_item and invalidate_tree. Parents own their children through
 * shared pointers, while children reach upwards through weak ones, so upward steps must cope with
 * a parent that is gone. Deleting takes an object out of its parent's list and then marks it and
 * what it holds invalid, because callers may still hold pointers to it.
 */
#include "host/core/toolbar.h"

#include <algorithm>
#include <filesystem>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/fault_helpers.h"
#include "host/core/user_interface.h"
#include "host/core/controls.h"

namespace host::core {

using detail::nulled;
using detail::refused;
using detail::valued;

namespace {
// Linear search that returns the first valid entry with a matching test_name(), or null. It
// compares test_name() because the id() methods in this file go through enter, and a search would
// then trigger an entry for every item it passes. Invalid entries are skipped, so they neither
// match a lookup nor block an id from being used again.
template <class T>
Ptr<T> find_by_id(const std::vector<Ptr<T>>& items, std::string_view id) {
    for (const auto& i : items)
        if (i->isValid() && i->test_name() == id) return i;
    return nullptr;
}
}  // namespace

// --- CommandDefinition ------------------------------------------------------

CommandDefinition::CommandDefinition(std::weak_ptr<UserInterface> ui, std::string id, std::string name,
                                     std::string tooltip, std::string folder)
    : ui_(std::move(ui)), id_(std::move(id)), name_(std::move(name)), tooltip_(std::move(tooltip)), folder_(std::move(folder)) {}

// Gives null both for a null pointer and for an object of another type, as dynamic_pointer_cast
// does.
Ptr<CommandDefinition> CommandDefinition::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<CommandDefinition>(p); }
Ptr<ButtonDefinition> ButtonDefinition::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<ButtonDefinition>(p); }

// The result of enter is ignored here, so only an exception from it can keep the stored id from
// being returned. The other plain string getters work the same way.
std::string CommandDefinition::id() const {
    enter("CommandDefinition::id");
    return id_;
}
std::string CommandDefinition::name() const {
    enter("CommandDefinition::name");
    return name_;
}
std::string CommandDefinition::tooltip() const {
    enter("CommandDefinition::tooltip");
    return tooltip_;
}
// Getter and setter enter under the same name, so a rule for that name meets reads and writes
// alike. A refused write returns false and leaves the old text in place.
bool CommandDefinition::tooltip(std::string_view text) {
    if (refused(enter("CommandDefinition::tooltip"))) return false;
    tooltip_ = std::string(text);
    return true;
}
std::string CommandDefinition::resourceFolder() const {
    enter("CommandDefinition::resourceFolder");
    return folder_;
}
bool CommandDefinition::resourceFolder(std::string_view folder) {
    if (refused(enter("CommandDefinition::resourceFolder"))) return false;
    folder_ = std::string(folder);
    return true;
}
std::string CommandDefinition::toolClipFilename() const {
    enter("CommandDefinition::toolClipFilename");
    return tool_clip_;
}
bool CommandDefinition::toolClipFilename(std::string_view path) {
    if (refused(enter("CommandDefinition::toolClipFilename"))) return false;
    tool_clip_ = std::string(path);
    return true;
}
// Hands out the definition's own event by reference, so handlers added here are the ones start()
// notifies. The reference must not outlive the definition.
Event<CommandCreatedEventHandler>& CommandDefinition::commandCreated() {
    enter("CommandDefinition::commandCreated");
    return created_;
}

// Throws while a toolbar control still uses the definition, so the controls have to be deleted
// first. If the user interface is already gone, both that check and the removal are skipped and
// the object is only released.
bool CommandDefinition::deleteMe() {
    if (refused(enter("CommandDefinition::deleteMe"))) return false;
    auto ui = ui_.lock();
    if (ui && ui->definition_in_use(this))
        throw HostError(ErrorKind::Refused, "the command definition '" + id_ + "' is still used by a toolbar control");
    // The collection may hold the last shared pointer to this object. Without this copy,
    // remove_item could destroy it before release() runs.
    auto keep = shared_from_this();
    if (ui) ui->definitions_raw()->remove_item(this);
    release();
    return true;
}

// Drops the created handlers along with the validity, so the event keeps none of them for a dead
// definition. It does not touch the collection; deleteMe() removes the entry itself.
void CommandDefinition::release() {
    created_.clear();
    invalidate();
}

// Only the guarded entry; the work is in start(), which host code can call without passing the
// rule for execute.
bool CommandDefinition::execute() {
    if (refused(enter("CommandDefinition::execute"))) return false;
    start();
    return true;
}

// Checks validity itself because it does not go through enter. The new command becomes the active
// one before the created handlers run, so a handler that asks the user interface for the active
// command finds this one. The self pointer keeps the definition alive even if a handler deletes
// it.
void CommandDefinition::start() {
    if (!isValid()) throw HostError(ErrorKind::InvalidObject, "CommandDefinition::execute: the object is no longer valid");
    auto ui = ui_.lock();
    auto self = std::static_pointer_cast<CommandDefinition>(shared_from_this());
    auto cmd = Command::make(self);
    if (ui) ui->set_active_command(cmd);
    auto info = std::make_shared<EventInfo>("commandCreated", self);
    created_.notify(std::make_shared<CommandCreatedEventArgs>(cmd, info));
    // A command left without inputs but with an execute handler executes at once.
    if (cmd->is_open() && cmd->inputs_raw()->items().empty() && cmd->execute_raw().count() > 0) {
        // The is_open() test matters because a created handler may already have closed the
        // command. For example, no inputs and one execute handler lead here, while a single input
        // is enough to leave the command open.
        cmd->fire_execute();
        cmd->close();
    }
}

// --- CommandDefinitions -----------------------------------------------------

Ptr<ButtonDefinition> CommandDefinitions::addButtonDefinition(std::string_view id, std::string_view name,
                                                              std::string_view tooltip, std::string_view resourceFolder) {
    if (nulled(detail::enter_as(*this, "CommandDefinitions::addButtonDefinition", id))) return nullptr;
    if (id.empty()) throw HostError(ErrorKind::InvalidArgument, "addButtonDefinition: the id is empty");
    // The checks come before the push, so a failed add leaves the collection as it was.
    if (find_by_id(defs_, id))
        throw HostError(ErrorKind::InvalidArgument, "addButtonDefinition: a command definition '" + std::string(id) + "' exists already");
    // Runs only for a named folder and with the profile flag on. Passing an error_code makes a
    // missing or unreadable folder count as a missing file instead of raising a filesystem
    // exception. Both images are needed: a folder with just 16x16.png is refused.
    if (!resourceFolder.empty() && test::profile_flag("button_icon_folders_refused")) {
        std::error_code ec;
        std::filesystem::path dir{std::string(resourceFolder)};
        if (!std::filesystem::is_regular_file(dir / "16x16.png", ec) || !std::filesystem::is_regular_file(dir / "32x32.png", ec))
            throw HostError(ErrorKind::Refused, "addButtonDefinition: the icon folder '" + std::string(resourceFolder) +
                                                    "' lacks 16x16.png or 32x32.png");
    }
    auto def = std::make_shared<ButtonDefinition>(ui_, std::string(id), std::string(name), std::string(tooltip),
                                                  std::string(resourceFolder));
    defs_.push_back(def);
    return def;
}
Ptr<CommandDefinition> CommandDefinitions::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "CommandDefinitions::itemById", id))) return nullptr;
    return find_by_id(defs_, id);
}
std::size_t CommandDefinitions::count() const {
    if (auto v = valued<std::size_t>(enter("CommandDefinitions::count"))) return *v;
    return defs_.size();
}
// An index past the end gives null rather than an exception: with three definitions, item(2) is
// the last and item(3) is null.
Ptr<CommandDefinition> CommandDefinitions::item(std::size_t i) const {
    if (nulled(enter("CommandDefinitions::item"))) return nullptr;
    return i < defs_.size() ? defs_[i] : nullptr;
}
// Matches by address, not by id, and does nothing when the entry is absent. The caller must hold
// its own pointer, since the erase can release the last one.
void CommandDefinitions::remove_item(const CommandDefinition* def) {
    defs_.erase(std::remove_if(defs_.begin(), defs_.end(), [&](const Ptr<CommandDefinition>& p) { return p.get() == def; }),
                defs_.end());
}

// --- controls ---------------------------------------------------------------

std::string CommandControl::id() const {
    // A control has no id of its own; it reports that of its definition, or an empty string
    // without one.
    enter("CommandControl::id");
    return def_ ? def_->test_name() : std::string();
}
// A value supplied by the entry result takes the place of the stored flag, which itself stays
// unchanged.
bool CommandControl::isPromoted() const {
    if (auto v = valued<bool>(enter("CommandControl::isPromoted"))) return *v;
    return promoted_;
}
bool CommandControl::isPromoted(bool on) {
    if (refused(enter("CommandControl::isPromoted"))) return false;
    promoted_ = on;
    return true;
}
bool CommandControl::isPromotedByDefault() const {
    enter("CommandControl::isPromotedByDefault");
    return promoted_default_;
}
// Independent of isPromoted: setting one flag does not alter the other.
bool CommandControl::isPromotedByDefault(bool on) {
    if (refused(enter("CommandControl::isPromotedByDefault"))) return false;
    promoted_default_ = on;
    return true;
}
bool CommandControl::isVisible() const {
    enter("CommandControl::isVisible");
    return visible_;
}
bool CommandControl::isVisible(bool on) {
    if (refused(enter("CommandControl::isVisible"))) return false;
    visible_ = on;
    return true;
}
Ptr<CommandDefinition> CommandControl::commandDefinition() const {
    if (nulled(enter("CommandControl::commandDefinition"))) return nullptr;
    return def_;
}
// Removes the control from its collection if that still exists, holding a pointer to itself
// meanwhile. The command definition is left alone.
bool CommandControl::deleteMe() {
    if (refused(enter("CommandControl::deleteMe"))) return false;
    auto keep = shared_from_this();
    if (auto owner = owner_.lock()) owner->remove_item(this);
    invalidate();
    return true;
}

Ptr<CommandControl> ToolbarControls::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "ToolbarControls::itemById", id))) return nullptr;
    return find_by_id(controls_, id);
}
Ptr<CommandControl> ToolbarControls::addCommand(const Ptr<CommandDefinition>& def, std::string_view positionId, bool isBefore) {
    // The name is worked out before the null check below, so a null or invalid definition enters
    // with an empty string and only then throws.
    if (nulled(detail::enter_as(*this, "ToolbarControls::addCommand", def && def->isValid() ? def->test_name() : std::string()))) return nullptr;
    if (!def || !def->isValid()) throw HostError(ErrorKind::InvalidArgument, "addCommand: no valid command definition");
    // One collection takes a definition id once; the same definition may still have controls in
    // other collections.
    if (find_by_id(controls_, def->test_name()))
        throw HostError(ErrorKind::InvalidArgument, "addCommand: " + what_ + " already holds a control '" + def->test_name() + "'");
    auto c = std::make_shared<CommandControl>(std::static_pointer_cast<ToolbarControls>(shared_from_this()), def);
    // The end is the fallback, so an empty or unknown positionId appends. With controls A, B, C
    // and positionId B, the new control X gives A, X, B, C when isBefore is true and A, B, X, C
    // when it is false.
    auto pos = controls_.end();
    if (!positionId.empty()) {
        for (auto it = controls_.begin(); it != controls_.end(); ++it) {
            if ((*it)->test_name() == positionId) {
                pos = isBefore ? it : it + 1;
                break;
            }
        }
    }
    controls_.insert(pos, c);
    return c;
}
std::size_t ToolbarControls::count() const {
    if (auto v = valued<std::size_t>(enter("ToolbarControls::count"))) return *v;
    return controls_.size();
}
Ptr<CommandControl> ToolbarControls::item(std::size_t i) const {
    if (nulled(enter("ToolbarControls::item"))) return nullptr;
    return i < controls_.size() ? controls_[i] : nullptr;
}
// Bypasses the entry rules and the duplicate check and appends, so the caller must see to unique
// ids.
void ToolbarControls::add_host_control(const Ptr<CommandDefinition>& def) {
    controls_.push_back(std::make_shared<CommandControl>(std::static_pointer_cast<ToolbarControls>(shared_from_this()), def));
}
void ToolbarControls::remove_item(const CommandControl* c) {
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [&](const Ptr<CommandControl>& p) { return p.get() == c; }),
                    controls_.end());
}
// Controls are invalidated before the list is cleared, because afterwards they could no longer be
// reached while outside pointers might still refer to them.
void ToolbarControls::invalidate_all() {
    for (auto& c : controls_) c->invalidate();
    controls_.clear();
    invalidate();
}

// --- panels -----------------------------------------------------------------

ToolbarPanel::ToolbarPanel(std::weak_ptr<Workspace> ws, std::weak_ptr<ToolbarTab> tab, std::string id, std::string name)
    : ws_(std::move(ws)), tab_(std::move(tab)), id_(std::move(id)), name_(std::move(name)),
      controls_(std::make_shared<ToolbarControls>("panel " + id_)) {}

std::string ToolbarPanel::id() const {
    enter("ToolbarPanel::id");
    return id_;
}
std::string ToolbarPanel::name() const {
    enter("ToolbarPanel::name");
    return name_;
}
Ptr<ToolbarControls> ToolbarPanel::controls() const {
    if (nulled(enter("ToolbarPanel::controls"))) return nullptr;
    return controls_;
}
bool ToolbarPanel::isVisible() const {
    enter("ToolbarPanel::isVisible");
    return true;
}
// Null for a panel that was placed in the workspace's loose list.
Ptr<ToolbarTab> ToolbarPanel::parentTab() const {
    enter("ToolbarPanel::parentTab");
    return tab_.lock();
}
// A panel sits either in its tab's list or among the loose panels. Both are searched, and erasing
// from the list that lacks it changes nothing.
bool ToolbarPanel::deleteMe() {
    if (refused(enter("ToolbarPanel::deleteMe"))) return false;
    auto keep = shared_from_this();
    auto erase = [&](std::vector<Ptr<ToolbarPanel>>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<ToolbarPanel>& p) { return p.get() == this; }), v.end());
    };
    if (auto tab = tab_.lock()) erase(tab->panels());
    if (auto ws = ws_.lock()) erase(ws->loose_panels());
    invalidate_tree();
    return true;
}
// Leaves the panel in its parent's list; deleteMe() erases it there first.
void ToolbarPanel::invalidate_tree() {
    controls_->invalidate_all();
    invalidate();
}

Ptr<ToolbarPanel> ToolbarPanels::add(std::string_view id, std::string_view name, std::string_view positionId, bool isBefore) {
    if (nulled(detail::enter_as(*this, "ToolbarPanels::add", id))) return nullptr;
    auto ws = ws_.lock();
    if (!ws) throw HostError(ErrorKind::InvalidObject, "ToolbarPanels::add: the workspace is gone");
    if (id.empty()) throw HostError(ErrorKind::InvalidArgument, "ToolbarPanels::add: the id is empty");
    // Ids must be unique across the whole workspace, not just within one tab, since the flat
    // collection looks panels up over all tabs and the loose list.
    bool taken = false;
    for (const auto& t : ws->tabs())
        for (const auto& p : t->panels())
            if (p->test_name() == id) taken = true;
    for (const auto& p : ws->loose_panels())
        if (p->test_name() == id) taken = true;
    if (taken)
        throw HostError(ErrorKind::InvalidArgument, "ToolbarPanels::add: a panel '" + std::string(id) + "' exists already");
    // A flat collection, the one owned by the workspace, puts new panels on the utilities tab, or
    // in the loose list when there is no such tab. A tab's collection insists on its own tab and
    // throws if that has gone.
    Ptr<ToolbarTab> tab = flat_ ? ws->utilities_tab() : tab_.lock();
    if (!flat_ && !tab) throw HostError(ErrorKind::InvalidObject, "ToolbarPanels::add: the tab is gone");
    auto panel = std::make_shared<ToolbarPanel>(ws, tab, std::string(id), std::string(name));
    auto& list = tab ? tab->panels() : ws->loose_panels();
    // Only the chosen list is searched for positionId, so naming a panel on a different tab
    // appends the new one.
    auto pos = list.end();
    if (!positionId.empty()) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->test_name() == positionId) {
                pos = isBefore ? it : it + 1;
                break;
            }
        }
    }
    list.insert(pos, panel);
    return panel;
}
// Builds the list afresh as a copy. A flat collection gives the panels tab by tab and then the
// loose ones: with tabs of two and one panels and one loose panel, index 3 is the loose one. A
// vanished workspace or tab gives an empty list.
std::vector<Ptr<ToolbarPanel>> ToolbarPanels::snapshot() const {
    std::vector<Ptr<ToolbarPanel>> out;
    auto ws = ws_.lock();
    if (!ws) return out;
    if (!flat_) {
        auto tab = tab_.lock();
        return tab ? tab->panels() : out;
    }
    for (const auto& t : ws->tabs()) out.insert(out.end(), t->panels().begin(), t->panels().end());
    out.insert(out.end(), ws->loose_panels().begin(), ws->loose_panels().end());
    return out;
}
Ptr<ToolbarPanel> ToolbarPanels::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "ToolbarPanels::itemById", id))) return nullptr;
    return find_by_id(snapshot(), id);
}
std::size_t ToolbarPanels::count() const {
    if (auto v = valued<std::size_t>(enter("ToolbarPanels::count"))) return *v;
    return snapshot().size();
}
Ptr<ToolbarPanel> ToolbarPanels::item(std::size_t i) const {
    if (nulled(enter("ToolbarPanels::item"))) return nullptr;
    // One snapshot serves both the bounds check and the access, so the two agree on the size.
    auto s = snapshot();
    return i < s.size() ? s[i] : nullptr;
}

// --- tabs and workspaces ----------------------------------------------------

void ToolbarTab::init(const Ptr<ToolbarTab>& self) { collection_ = std::make_shared<ToolbarPanels>(ws_, self, false); }
std::string ToolbarTab::id() const {
    enter("ToolbarTab::id");
    return id_;
}
std::string ToolbarTab::name() const {
    enter("ToolbarTab::name");
    return name_;
}
Ptr<ToolbarPanels> ToolbarTab::toolbarPanels() const {
    if (nulled(enter("ToolbarTab::toolbarPanels"))) return nullptr;
    return collection_;
}
Ptr<Workspace> ToolbarTab::parentWorkspace() const {
    enter("ToolbarTab::parentWorkspace");
    return ws_.lock();
}

// The collection stores no tabs; it reads the workspace's list, and a workspace that is gone
// yields null.
Ptr<ToolbarTab> ToolbarTabs::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "ToolbarTabs::itemById", id))) return nullptr;
    auto ws = ws_.lock();
    return ws ? find_by_id(ws->tabs(), id) : nullptr;
}
std::size_t ToolbarTabs::count() const {
    if (auto v = valued<std::size_t>(enter("ToolbarTabs::count"))) return *v;
    auto ws = ws_.lock();
    return ws ? ws->tabs().size() : 0;
}
Ptr<ToolbarTab> ToolbarTabs::item(std::size_t i) const {
    if (nulled(enter("ToolbarTabs::item"))) return nullptr;
    auto ws = ws_.lock();
    return ws && i < ws->tabs().size() ? ws->tabs()[i] : nullptr;
}

// A default-made iterator equals end(), so looping over the tabs of a vanished workspace does
// nothing.
SnapshotIterator<ToolbarTab> ToolbarTabs::begin() const {
    auto ws = ws_.lock();
    return ws ? SnapshotIterator<ToolbarTab>(ws->tabs()) : SnapshotIterator<ToolbarTab>();
}

// Kept out of the constructor because the collections need a shared pointer to this workspace,
// which does not exist until construction is over. Until it has run, toolbarPanels() and
// toolbarTabs() return null. The true marks the panel collection as flat.
void Workspace::init(const Ptr<Workspace>& self) {
    panels_ = std::make_shared<ToolbarPanels>(self, std::weak_ptr<ToolbarTab>(), true);
    tab_collection_ = std::make_shared<ToolbarTabs>(self);
}
Ptr<ToolbarTab> Workspace::add_tab(const Ptr<Workspace>& self, std::string id, std::string name) {
    auto tab = std::make_shared<ToolbarTab>(self, std::move(id), std::move(name));
    // The tab needs a pointer to itself to build its panel collection, so this must follow
    // make_shared.
    tab->init(tab);
    tabs_.push_back(tab);
    return tab;
}
std::string Workspace::id() const {
    enter("Workspace::id");
    return id_;
}
std::string Workspace::name() const {
    enter("Workspace::name");
    return name_;
}
bool Workspace::isActive() const {
    enter("Workspace::isActive");
    auto ui = ui_.lock();
    return ui && ui->active_workspace_raw().get() == this;
}
// Returns false without switching anything when the user interface is gone. Otherwise it makes
// this workspace active first and then sets the application's CAM state to match.
bool Workspace::activate() {
    if (refused(enter("Workspace::activate"))) return false;
    auto ui = ui_.lock();
    if (!ui) return false;
    ui->set_active_workspace(std::static_pointer_cast<Workspace>(shared_from_this()));
    auto app = Application::instance();
    if (id_ == "CAMEnvironment") {
        if (auto doc = app->active_document_raw()) {
            // A CAM product is added only if the document reports none and the profile allows one,
            // and a null from make_cam is passed over. The CAM state is switched on below in every
            // one of these cases, even without an active document.
            if (!doc->has_product_type("CAMProductType", true) && !test::profile_flag("cam_unavailable")) {
                if (auto cam = detail::make_cam(doc)) doc->add_pending_product(cam);
            }
        }
        app->set_cam_active(true);
    } else {
        app->set_cam_active(false);
    }
    return true;
}
Ptr<ToolbarPanels> Workspace::toolbarPanels() const {
    if (nulled(enter("Workspace::toolbarPanels"))) return nullptr;
    return panels_;
}
Ptr<ToolbarTabs> Workspace::toolbarTabs() const {
    if (nulled(enter("Workspace::toolbarTabs"))) return nullptr;
    return tab_collection_;
}
// A null result makes ToolbarPanels::add fall back to the loose list.
Ptr<ToolbarTab> Workspace::utilities_tab() const {
    for (const auto& t : tabs_)
        if (t->test_name() == "UtilitiesTab") return t;
    return nullptr;  // not on any tab
}
// Works from the panels up to the tab itself. The collection is checked for null because it exists
// only after init().
void ToolbarTab::invalidate_tree() {
    for (auto& p : panels_) p->invalidate_tree();
    if (collection_) collection_->invalidate();
    invalidate();
}
// Loose panels need their own pass, as no tab reaches them.
void Workspace::invalidate_tree() {
    for (auto& t : tabs_) t->invalidate_tree();
    for (auto& p : loose_) p->invalidate_tree();
    if (panels_) panels_->invalidate();
    if (tab_collection_) tab_collection_->invalidate();
    invalidate();
}

Ptr<Workspace> Workspaces::itemById(std::string_view id) const {
    if (nulled(detail::enter_as(*this, "Workspaces::itemById", id))) return nullptr;
    return find_by_id(items_, id);
}
std::size_t Workspaces::count() const {
    if (auto v = valued<std::size_t>(enter("Workspaces::count"))) return *v;
    return items_.size();
}
Ptr<Workspace> Workspaces::item(std::size_t i) const {
    if (nulled(enter("Workspaces::item"))) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}

LinearMarkingMenu::LinearMarkingMenu() : controls_(std::make_shared<ToolbarControls>("context menu")) {}
// Returns the same collection on every call that is not nulled, so controls added through it stay
// in the menu.
Ptr<ToolbarControls> LinearMarkingMenu::controls() const {
    if (nulled(enter("LinearMarkingMenu::controls"))) return nullptr;
    return controls_;
}

}  // namespace host::core
