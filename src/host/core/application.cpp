/*
 * Keeps the one application object and the tree under it: user interface, toolbar, documents and
 * their products. Building runs from instance() into init(), which lays out the toolbar before
 * adding the first document, because a new document activates the Design workspace it finds there.
 * Public calls pass through enter(), whose result can turn an answer into null, a refusal or a set
 * value; the raw accessors skip that. Closing and discarding invalidate objects explicitly, since
 * callers may still hold pointers to them.
 */
#include "host/core/application.h"

#include "host/core/fault_helpers.h"
#include "host/core/user_interface.h"
#include "host/core/viewport.h"
#include "host/core/controls.h"

namespace host::core {

using detail::nulled;
using detail::refused;
using detail::valued;

namespace {

// Returned by reference, so that instance() can fill the slot and discard() can empty it.
Ptr<Application>& global_app() {
    static Ptr<Application> app;
    return app;
}

// The CAM product until the CAM module installs its own factory.
class CamPlaceholder : public Product {
public:
    std::string productType() const override {
        enter("Product::productType");
        return "CAMProductType";
    }
};

// An empty factory is a valid state: make_cam then falls back to CamPlaceholder, while make_design
// gives null.
detail::ProductFactory& cam_factory() {
    static detail::ProductFactory f;
    return f;
}
detail::ProductFactory& design_factory() {
    static detail::ProductFactory f;
    return f;
}

struct PanelSpec {
    const char* id;
    const char* name;
};
struct TabSpec {
    const char* id;
    const char* name;
    const char* skip_flag;  // a profile flag that removes the tab
    std::vector<PanelSpec> panels;
};
struct WorkspaceSpec {
    const char* id;
    const char* name;
    std::vector<TabSpec> tabs;
};

// The host's own toolbar: workspaces, tabs and panels in display order.
const std::vector<WorkspaceSpec>& host_content() {
    static const std::vector<WorkspaceSpec> spec = {
        {"FusionSolidEnvironment",
         "Design",
         {{"SolidTab",
           "Solid",
           "no_solid_tab",
           {{"SolidCreatePanel", "Create"}, {"SolidModifyPanel", "Modify"}, {"ConstructionPanel", "Construct"},
            {"InspectPanel", "Inspect"}}},
          {"UtilitiesTab", "Utilities", "no_utilities_tab", {{"UtilitiesAddinsPanel", "Add-Ins"}}}}},
        {"CAMEnvironment",
         "Manufacture",
         {{"MillingTab", "Milling", "no_milling_tab", {{"CAMSetupPanel", "Setup"}, {"CAMActionPanel", "Actions"}}},
          {"UtilitiesTab", "Utilities", "no_cam_utilities_tab", {{"CAMManagePanel", "Manage"}}}}},
        {"FusionRenderEnvironment", "Render", {{"RenderTab", "Render", "no_render_tab", {{"RenderSetupPanel", "Setup"}}}}},
    };
    return spec;
}

// Leaves out what the test profile drops, level by level: without a workspace its tabs and panels
// go too. With FusionSolidEnvironment among missing_workspaces, ExtrudeCommand is still defined,
// but it gets no control and no workspace is made active here.
void build_toolbar(const Ptr<UserInterface>& ui) {
    auto workspaces = ui->workspaces_raw();
    for (const auto& ws_spec : host_content()) {
        if (test::profile_lists("missing_workspaces", ws_spec.id)) continue;
        auto ws = std::make_shared<Workspace>(ui, ws_spec.id, ws_spec.name);
        ws->init(ws);
        bool cam = std::string_view(ws_spec.id) == "CAMEnvironment";
        for (const auto& tab_spec : ws_spec.tabs) {
            // UtilitiesTab occurs in two workspaces under the same id, so the flag belongs to the
            // tab's entry and not to its id.
            if (test::profile_flag(tab_spec.skip_flag)) continue;
            if (cam && test::profile_flag("no_cam_tabs")) continue;
            auto tab = ws->add_tab(ws, tab_spec.id, tab_spec.name);
            for (const auto& p : tab_spec.panels) {
                if (std::string_view(p.id) == "SolidCreatePanel" && test::profile_flag("no_create_panel")) continue;
                tab->panels().push_back(std::make_shared<ToolbarPanel>(ws, tab, p.id, p.name));
            }
        }
        workspaces->items().push_back(ws);
    }
    // The host's own command in its Create panel.
    auto defs = ui->definitions_raw();
    auto extrude = std::make_shared<ButtonDefinition>(ui, "ExtrudeCommand", "Extrude", "Extrudes a profile", "");
    defs->add_host_definition(extrude);
    for (const auto& ws : workspaces->items()) {
        if (ws->test_name() != "FusionSolidEnvironment") continue;
        ui->set_active_workspace(ws);
        for (const auto& tab : ws->tabs())
            for (const auto& p : tab->panels())
                if (p->test_name() == "SolidCreatePanel") p->controls_raw()->add_host_control(extrude);
    }
}

}  // namespace

// --- products and documents -------------------------------------------------

Ptr<Product> Product::cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<Product>(p); }
std::string Product::productType() const {
    enter("Product::productType");
    return {};
}
Ptr<Document> Product::parentDocument() const {
    enter("Product::parentDocument");
    // The document owns its products, so the pointer back is weak: a strong one would keep both
    // alive for good. Null once the document is gone.
    return doc_.lock();
}

std::string product_type(const Ptr<Base>& product) {
    auto p = Product::cast(product);
    if (!p || !p->isValid()) return {};
    // Must live until the return expression is done, since productType() itself calls enter().
    test::InternalCalls internal;
    return p->productType();
}

std::size_t Products::count() const {
    if (auto v = valued<std::size_t>(enter("Products::count"))) return *v;
    return items_.size();
}
Ptr<Product> Products::item(std::size_t i) const {
    if (nulled(enter("Products::item"))) return nullptr;
    // An index past the end gives null instead of throwing. This matters because enter() can
    // replace what count() says: with two products and a count set to 3, a loop reaches item(2)
    // and gets null.
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<Product> Products::itemByProductType(std::string_view type) const {
    if (nulled(enter("Products::itemByProductType"))) return nullptr;
    for (const auto& p : items_)
        if (p->isValid() && product_type(p) == type) return p;
    return nullptr;
}

Document::Document(std::string name) : name_(std::move(name)), products_(std::make_shared<Products>()) {}

std::string Document::name() const {
    enter("Document::name");
    return name_;
}
Ptr<Products> Document::products() const {
    if (nulled(enter("Document::products"))) return nullptr;
    return products_;
}
bool Document::isActive() const {
    enter("Document::isActive");
    auto app = Application::existing();
    // False for a closed document even while a caller holds it, since active_document_raw() passes
    // over invalid ones.
    return app && app->active_document_raw().get() == this;
}
bool Document::activate() {
    if (refused(enter("Document::activate"))) return false;
    // Asks existing() and not instance(), so that no new host is built here. Only the active
    // document changes; the workspace and the CAM flag stay as they were, unlike in
    // add_document().
    if (auto app = Application::existing()) app->set_active_document(std::static_pointer_cast<Document>(shared_from_this()));
    return true;
}
bool Document::close(bool saveChanges) {
    (void)saveChanges;
    if (refused(enter("Document::close"))) return false;
    // The application's list may hold the last strong pointer, and document_closed() drops it.
    // Without this one the document could be destroyed halfway through its own close.
    auto keep = shared_from_this();
    if (auto app = Application::existing()) app->document_closed(this);
    for (auto& p : products_->items()) p->invalidate();
    for (auto& p : pending_) p->invalidate();
    products_->invalidate();
    invalidate();
    return true;
}
// True only when something was moved. Until then itemByProductType() and activeProduct() do not
// see the waiting products, as both read the delivered list.
bool Document::deliver_pending() {
    if (pending_.empty()) return false;
    for (auto& p : pending_) products_->items().push_back(p);
    pending_.clear();
    return true;
}
bool Document::has_product_type(std::string_view type, bool include_pending) const {
    for (const auto& p : products_->items())
        if (p->isValid() && product_type(p) == type) return true;
    // Counts a product already made but not yet delivered, so a caller can avoid making a second.
    // An invalid one has type "" and matches no named type.
    if (include_pending)
        for (const auto& p : pending_)
            if (product_type(p) == type) return true;
    return false;
}

std::size_t Documents::count() const {
    if (auto v = valued<std::size_t>(enter("Documents::count"))) return *v;
    return items_.size();
}
Ptr<Document> Documents::item(std::size_t i) const {
    if (nulled(enter("Documents::item"))) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<Document> Documents::itemByName(std::string_view name) const {
    if (nulled(enter("Documents::itemByName"))) return nullptr;
    for (const auto& d : items_)
        if (d->test_name() == name) return d;
    return nullptr;
}
Ptr<Document> Documents::add(DocumentTypes type, bool visible) {
    (void)type;
    (void)visible;
    if (nulled(enter("Documents::add"))) return nullptr;
    return add_document();
}
Ptr<Document> Documents::add_document() {
    // Counts documents made, not open ones, so closing one does not free its number. It also
    // advances when the profile supplies the name: with one entry "A", the first document is "A"
    // and the second "Untitled (2)".
    ++untitled_;
    std::string name = untitled_ == 1 ? std::string("Untitled") : "Untitled (" + std::to_string(untitled_) + ")";
    // Profile "document_names": the k-th document made is named by the k-th entry.
    if (const auto& names = test::profile().value("document_names", nlohmann::json::array());
        names.is_array() && static_cast<int>(names.size()) >= untitled_ && names[untitled_ - 1].is_string())
        name = names[untitled_ - 1].get<std::string>();
    auto doc = std::make_shared<Document>(name);
    if (!test::profile_flag("no_design_product")) {
        // The document is neither listed nor active yet, so a factory has to work from the one it
        // is handed. A null design is left out of the products.
        if (auto design = detail::make_design(doc)) doc->products_raw().push_back(design);
    }
    items_.push_back(doc);
    if (auto app = Application::existing()) {
        app->set_active_document(doc);
        // Cleared apart from the workspace switch below, so activeProduct() looks for the design
        // even when the profile leaves the Design workspace out.
        app->set_cam_active(false);
        for (const auto& ws : app->ui_raw()->workspaces_raw()->items())
            if (ws->test_name() == "FusionSolidEnvironment") app->ui_raw()->set_active_workspace(ws);
    }
    return doc;
}

// --- Application ------------------------------------------------------------

Ptr<Application> Application::existing() { return global_app(); }

Ptr<Application> Application::instance() {
    auto& app = global_app();
    if (!app) {
        app = std::make_shared<Application>();
        // The slot is filled before init() runs: add_document() finds the application through
        // existing() and would otherwise skip making its document active.
        app->init(app);
    }
    return app;
}

void Application::discard() {
    auto& app = global_app();
    if (app) {
        // Comes before reset(), because pointers still held outside keep objects alive after it;
        // they must read as invalid. The next instance() builds a fresh tree.
        app->invalidate_tree();
        app.reset();
    }
}

Ptr<Application> Application::get() {
    auto f = test::consult("Application::get", nullptr, {});
    // Both cases return before instance(), so a null answer never builds a host as a side effect.
    if (nulled(f) || test::no_application()) return nullptr;
    return instance();
}

void Application::init(const Ptr<Application>& self) {
    (void)self;
    // The host's own content is built before any rule of a test may strike.
    test::InternalCalls internal;
    ui_ = std::make_shared<UserInterface>();
    ui_->init(ui_);
    documents_ = std::make_shared<Documents>();
    build_toolbar(ui_);
    if (!test::profile_flag("no_active_document")) documents_->add_document();
}

Ptr<UserInterface> Application::userInterface() const {
    if (nulled(enter("Application::userInterface"))) return nullptr;
    return ui_;
}
Ptr<Document> Application::active_document_raw() const {
    auto d = active_doc_.lock();
    // A closed document still locks while someone holds it, hence the validity check.
    return d && d->isValid() ? d : nullptr;
}
Ptr<Document> Application::activeDocument() const {
    if (nulled(enter("Application::activeDocument"))) return nullptr;
    return active_document_raw();
}
Ptr<Product> Application::activeProduct() const {
    if (nulled(enter("Application::activeProduct"))) return nullptr;
    auto doc = active_document_raw();
    if (!doc) return nullptr;
    const auto& products = doc->products_raw_const();
    // Falls through to the design when no valid CAM product has been delivered, as between the
    // workspace switch and the pump that follows.
    if (cam_active_) {
        for (const auto& p : products)
            if (p->isValid() && product_type(p) == "CAMProductType") return p;
    }
    for (const auto& p : products)
        if (p->isValid() && product_type(p) == "DesignProductType") return p;
    return nullptr;
}
Ptr<Documents> Application::documents() const {
    if (nulled(enter("Application::documents"))) return nullptr;
    return documents_;
}
void Application::document_closed(const Document* doc) {
    auto& items = documents_->items();
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Ptr<Document>& d) { return d.get() == doc; }), items.end());
    // Closing an inactive document leaves the active one alone. Otherwise the last in the list
    // takes over: with A, B and C open and B active, closing B activates C.
    if (active_doc_.lock().get() == doc) {
        active_doc_.reset();
        if (!items.empty()) active_doc_ = items.back();
    }
}
// Needs init() to have run, since it walks documents_. The viewport may be null, as it is made on
// first use.
void Application::invalidate_tree() {
    if (viewport_) viewport_->invalidate();
    if (ui_) ui_->invalidate_tree();
    for (auto& d : documents_->items()) {
        for (auto& p : d->products_raw()) p->invalidate();
        if (auto products = d->products_collection()) products->invalidate();
        d->invalidate();
    }
    documents_->invalidate();
    invalidate();
}

namespace detail {
void set_cam_factory(ProductFactory f) { cam_factory() = std::move(f); }
// Affects only documents made afterwards; one added before the factory was installed stays without
// a design.
void set_design_factory(ProductFactory f) { design_factory() = std::move(f); }
Ptr<Product> make_design(const Ptr<Document>& doc) {
    return design_factory() ? design_factory()(doc) : nullptr;
}
Ptr<Product> make_cam(const Ptr<Document>& doc) {
    Ptr<Product> p = cam_factory() ? cam_factory()(doc) : std::make_shared<CamPlaceholder>();
    // Sets the owner for factory products and the placeholder alike, which make_design() does not
    // do. A factory that returns null gets no placeholder in its stead.
    if (p) p->set_document(doc);
    return p;
}
}  // namespace detail

}  // namespace host::core
