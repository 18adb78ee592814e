// Range-for over a host collection walks a snapshot taken at begin(): the
// loop may delete or add entries of the collection, and loops may nest.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/base.h"

namespace host::core {

template <class T>
class SnapshotIterator {
public:
    using value_type = Ptr<T>;
    using difference_type = std::ptrdiff_t;
    SnapshotIterator() = default;
    explicit SnapshotIterator(std::vector<Ptr<T>> items)
        : items_(std::make_shared<const std::vector<Ptr<T>>>(std::move(items))) {}
    const Ptr<T>& operator*() const { return (*items_)[i_]; }
    SnapshotIterator& operator++() {
        ++i_;
        return *this;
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
