// Read-only collections of the modelling host: a view over a list that the
// owning object keeps current, so count() and item(i) always see the model
// as it is now. item(i) out of range gives nullptr.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/geometry.h"
#include "host/core/snapshot.h"

namespace host::fusion {

using core::Base;

template <class T>
class ListView : public Base {
public:
    using Source = std::function<const std::vector<Ptr<T>>&()>;
    std::size_t count() const {
        enter(type_ + "::count");
        return src_().size();
    }
    Ptr<T> item(std::size_t i) const {
        auto f = enter(type_ + "::item");
        if (f && f->effect == test::Effect::Null) return nullptr;
        const auto& v = src_();
        return i < v.size() ? v[i] : nullptr;
    }
    // Range-for walks a snapshot taken at begin(): changes to the model while
    // iterating do not disturb it, and loops may nest.
    using Iterator = core::SnapshotIterator<T>;
    std::vector<Ptr<T>> snapshot() const { return src_(); }
    Iterator begin() const { return Iterator(src_()); }
    Iterator end() const { return Iterator(); }
    std::string objectType() const override { return "host::fusion::" + type_; }

    // Host-internal.
    void bind(std::string type, Source src) {
        type_ = std::move(type);
        src_ = std::move(src);
    }
    const std::vector<Ptr<T>>& live() const { return src_(); }

protected:
    std::string type_;
    Source src_;
};

// Makes a view of a list; the owner keeps the list alive.
template <class V, class T>
Ptr<V> make_view(std::string type, const std::vector<Ptr<T>>* list) {
    auto v = std::make_shared<V>();
    v->bind(std::move(type), [list]() -> const std::vector<Ptr<T>>& { return *list; });
    return v;
}

// A fixed list (a feature's result bodies, a loop's edges).
template <class V, class T>
Ptr<V> make_fixed(std::string type, std::vector<Ptr<T>> items) {
    auto v = std::make_shared<V>();
    auto holder = std::make_shared<std::vector<Ptr<T>>>(std::move(items));
    v->bind(std::move(type), [holder]() -> const std::vector<Ptr<T>>& { return *holder; });
    return v;
}

}  // namespace host::fusion
