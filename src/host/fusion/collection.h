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
    class Iterator {
    public:
        using value_type = Ptr<T>;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(std::shared_ptr<const std::vector<Ptr<T>>> v, std::size_t i) : v_(std::move(v)), i_(i) {}
        const Ptr<T>& operator*() const { return (*v_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_end() ? o.at_end() : (v_ == o.v_ && i_ == o.i_); }
        bool operator!=(const Iterator& o) const { return !(*this == o); }

    private:
        bool at_end() const { return !v_ || i_ >= v_->size(); }
        std::shared_ptr<const std::vector<Ptr<T>>> v_;
        std::size_t i_ = 0;
    };
    std::vector<Ptr<T>> snapshot() const { return src_(); }
    Iterator begin() const { return Iterator(std::make_shared<const std::vector<Ptr<T>>>(src_()), 0); }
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
