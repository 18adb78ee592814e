// The application: the one object the add-in starts from, with the user
// interface, the open documents and their products.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/product.h"
#include "host/core/snapshot.h"

namespace host::core {

class UserInterface;
class Document;
class Viewport;
class MaterialLibraries;
class ImportManager;

enum class DocumentTypes { FusionDesignDocumentType };

// Host-internal: the productType() of a valid Product, "" for anything else.
// Neither counted nor met by fault rules.
std::string product_type(const Ptr<Base>& product);

// A document's products. The design and the CAM product are reached through
// their own cast, as the add-in does: Design::cast(products->itemByProductType(...)).
class Products : public Base {
public:
    MORVEL_HOST_CLASS("core", Products)
    std::size_t count() const;
    Ptr<Product> item(std::size_t i) const;
    // "DesignProductType" gives the design; "CAMProductType" the CAM product,
    // or null until the Manufacture workspace has been activated (and pumped).
    Ptr<Product> itemByProductType(std::string_view type) const;
    SnapshotIterator<Product> begin() const { return SnapshotIterator<Product>(items_); }
    SnapshotIterator<Product> end() const { return {}; }

    Products() = default;
    std::vector<Ptr<Product>>& items() { return items_; }
    const std::vector<Ptr<Product>>& items() const { return items_; }

private:
    std::vector<Ptr<Product>> items_;
};

class Document : public Base {
public:
    MORVEL_HOST_CLASS("core", Document)

    std::string name() const;
    Ptr<Products> products() const;
    bool isActive() const;
    bool activate();
    bool close(bool saveChanges = false);

    std::string test_name() const override { return name_; }
    explicit Document(std::string name);
    // Host-internal: the name a document takes from the design it holds (a
    // design file that names itself opens under its own name).
    void set_name(std::string name) { name_ = std::move(name); }
    // Host-internal: the CAM product made by a workspace switch, shown after a pump.
    void add_pending_product(const Ptr<Product>& p) { pending_.push_back(p); }
    bool deliver_pending();
    bool has_product_type(std::string_view type, bool include_pending) const;
    std::vector<Ptr<Product>>& products_raw() { return products_->items(); }
    const std::vector<Ptr<Product>>& products_raw_const() const { return products_->items(); }
    const Ptr<Products>& products_collection() const { return products_; }

private:
    std::string name_;
    Ptr<Products> products_;
    std::vector<Ptr<Product>> pending_;
};

class Documents : public Base {
public:
    MORVEL_HOST_CLASS("core", Documents)
    std::size_t count() const;
    Ptr<Document> item(std::size_t i) const;
    Ptr<Document> itemByName(std::string_view name) const;
    // A new design document, which becomes the active one.
    Ptr<Document> add(DocumentTypes type = DocumentTypes::FusionDesignDocumentType, bool visible = true);
    SnapshotIterator<Document> begin() const { return SnapshotIterator<Document>(items_); }
    SnapshotIterator<Document> end() const { return {}; }

    Documents() = default;
    std::vector<Ptr<Document>>& items() { return items_; }
    Ptr<Document> add_document();  // add() without a counted call

private:
    std::vector<Ptr<Document>> items_;
    int untitled_ = 0;
};

class Application : public Base {
public:
    MORVEL_HOST_CLASS("core", Application)

    // The one application; null only under the test control "no application".
    static Ptr<Application> get();

    // The same object on every call.
    Ptr<UserInterface> userInterface() const;
    // The design while the Design workspace is active; the CAM product once the
    // Manufacture workspace has been activated (and pumped).
    Ptr<Product> activeProduct() const;
    // Null when no document is open.
    Ptr<Document> activeDocument() const;
    Ptr<Documents> documents() const;
    // Defined by the modules that own these types. The viewport is null while
    // no document is open.
    Ptr<Viewport> activeViewport() const;
    Ptr<MaterialLibraries> materialLibraries() const;
    Ptr<ImportManager> importManager() const;

    // Host-internal --------------------------------------------------------
    Application() = default;
    static Ptr<Application> instance();   // ignores the "no application" switch
    static Ptr<Application> existing();   // null when no host was built since the last reset
    // Drops the host: every object it handed out becomes invalid.
    static void discard();
    Ptr<UserInterface> ui_raw() const { return ui_; }
    Ptr<Document> active_document_raw() const;
    Ptr<Documents> documents_raw() const { return documents_; }
    void set_active_document(const Ptr<Document>& doc) { active_doc_ = doc; }
    void document_closed(const Document* doc);
    // The CAM product is the active product (Manufacture workspace active).
    void set_cam_active(bool on) { cam_active_ = on; }
    bool cam_active() const { return cam_active_; }
    void init(const Ptr<Application>& self);
    void invalidate_tree();
    // The one viewport, made on first use.
    Ptr<Viewport>& viewport_slot() const { return viewport_; }

private:
    mutable Ptr<Viewport> viewport_;
    Ptr<UserInterface> ui_;
    Ptr<Documents> documents_;
    std::weak_ptr<Document> active_doc_;
    bool cam_active_ = false;
};

namespace detail {
// Makes the CAM product of a document when the Manufacture workspace is first
// activated. The CAM module installs its own; until then a placeholder Product
// of type "CAMProductType" stands in.
using ProductFactory = std::function<Ptr<Product>(const Ptr<Document>&)>;
void set_cam_factory(ProductFactory f);
// Makes the design product of a new document; the modelling slice installs it
// (without it a document has no design).
void set_design_factory(ProductFactory f);
Ptr<Product> make_design(const Ptr<Document>& doc);
Ptr<Product> make_cam(const Ptr<Document>& doc);
}  // namespace detail

}  // namespace host::core
