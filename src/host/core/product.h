// A document's product, kept apart from the application so that the design
// can derive from it without taking in the rest of the application.
#pragma once

#include <memory>
#include <string>

#include "host/base.h"

namespace host::core {

class Document;

// A document's product: the design (host::fusion::Design) or the CAM product.
class Product : public Base {
public:
    MORVEL_HOST_CLASS("core", Product)
    static Ptr<Product> cast(const Ptr<Base>& p);

    // "DesignProductType", "CAMProductType"; "" for a bare Product. Every
    // override enters as "Product::productType", so one fault rule meets
    // whichever product stands behind the pointer.
    virtual std::string productType() const;
    Ptr<Document> parentDocument() const;

    Product() = default;
    void set_document(const Ptr<Document>& doc) { doc_ = doc; }

private:
    std::weak_ptr<Document> doc_;
};

}  // namespace host::core
