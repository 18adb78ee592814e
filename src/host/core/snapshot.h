// The one iterator of every host collection. Range-for over a collection
// walks a snapshot of its entries taken at begin(): the loop may delete or
// add entries of the collection, and loops may nest.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "host/base.h"

namespace host::core {

template <class T>
class SnapshotIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Ptr<T>;
    using difference_type = std::ptrdiff_t;
    using reference = const Ptr<T>&;
    using pointer = const Ptr<T>*;

    SnapshotIterator() = default;
    explicit SnapshotIterator(std::vector<Ptr<T>> items)
        : items_(std::make_shared<const std::vector<Ptr<T>>>(std::move(items))) {}

    reference operator*() const { return (*items_)[i_]; }
    pointer operator->() const { return &(*items_)[i_]; }
    SnapshotIterator& operator++() {
        ++i_;
        return *this;
    }
    SnapshotIterator operator++(int) {
        SnapshotIterator old = *this;
        ++i_;
        return old;
    }
    // Every iterator past its last entry equals the default-made end().
    bool operator==(const SnapshotIterator& o) const { return at_end() ? o.at_end() : (items_ == o.items_ && i_ == o.i_); }
    bool operator!=(const SnapshotIterator& o) const { return !(*this == o); }

private:
    bool at_end() const { return !items_ || i_ >= items_->size(); }
    std::shared_ptr<const std::vector<Ptr<T>>> items_;
    std::size_t i_ = 0;
};

}  // namespace host::core
