// JSON: nlohmann_json is the value type. The project writes the texts that
// must match byte for byte itself:
//  - canonical: keys sorted by code point, two-space indent, ASCII output with
//    lower-case \uXXXX escapes (surrogate pairs above U+FFFF), reals in the
//    shortest round-trip style ("1.0", "1e-05"), integers without a fraction,
//    "[]" and "{}" for empty containers, no trailing newline;
//  - compact: {"a": 1, "b": [1, 2]} on one line, keys in stored order unless
//    sort_keys is set.
// Non-finite numbers are never written: both writers throw
// std::invalid_argument for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace util {

namespace json_detail {
// The seeded hash of a key. The seed is drawn once a process, so a text
// cannot be made of keys that all land in one slot.
std::uint64_t key_hash(std::string_view key) noexcept;
}  // namespace json_detail

// The object type of OrderedJson: keys in the order they were first
// inserted, like nlohmann's ordered_map (a vector of pairs), with a hash
// index over the keys once the object holds more than a few, so finding,
// inserting and reading a key take the same time in an object of ten keys
// and of a million. Erasing a key moves the keys after it (as in a vector)
// and renews the index.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedMap : std::vector<std::pair<const Key, T>, Allocator> {
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using key_compare = std::equal_to<>;

    IndexedMap() noexcept(noexcept(Container())) : Container{} {}
    explicit IndexedMap(const Allocator& alloc) : Container{alloc} {}
    template <class It>
    IndexedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
        insert(first, last);
    }
    IndexedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Container{alloc} {
        for (const auto& v : init) insert(v);
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    std::pair<iterator, bool> emplace(K&& key, T&& t) {
        const std::string_view k(key);
        const std::uint64_t h = json_detail::key_hash(k);
        if (const size_type at = locate(k, h); at != npos) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
        Container::emplace_back(std::forward<K>(key), std::forward<T>(t));
        indexed(this->size() - 1, h);
        return {std::prev(this->end()), true};
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    T& operator[](K&& key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    const T& operator[](const K& key) const {
        return at(key);
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    T& at(const K& key) {
        const size_type i = locate(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }
    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    const T& at(const K& key) const {
        const size_type i = locate(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    size_type count(const K& key) const {
        return locate(key) == npos ? 0 : 1;
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    iterator find(const K& key) {
        const size_type i = locate(key);
        return i == npos ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(i);
    }
    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    const_iterator find(const K& key) const {
        const size_type i = locate(key);
        return i == npos ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(i);
    }

    template <class K, std::enable_if_t<std::is_convertible_v<const K&, std::string_view>, int> = 0>
    size_type erase(const K& key) {
        const size_type i = locate(key);
        if (i == npos) return 0;
        erase(this->begin() + static_cast<std::ptrdiff_t>(i));
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto gone = std::distance(first, last);
        const auto offset = std::distance(this->begin(), first);
        // The keys are const: each later pair is made anew in the freed place.
        for (auto it = first; std::next(it, gone) != this->end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, gone))};
        }
        Container::resize(this->size() - static_cast<size_type>(gone));
        reindex();
        return this->begin() + offset;
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        const std::string_view k(value.first);
        const std::uint64_t h = json_detail::key_hash(k);
        if (const size_type at = locate(k, h); at != npos) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
        Container::push_back(value);
        indexed(this->size() - 1, h);
        return {std::prev(this->end()), true};
    }
    template <class It, std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                                               std::input_iterator_tag>,
                                         int> = 0>
    void insert(It first, It last) {
        for (auto it = first; it != last; ++it) insert(value_type(*it));
    }

    void clear() noexcept {
        Container::clear();
        slots_.clear();
    }

    // The vector's own ways of adding and removing would pass the index by.
    void push_back(const value_type&) = delete;
    void pop_back() = delete;
    template <class... A>
    void emplace_back(A&&...) = delete;
    void resize(size_type) = delete;
    void swap(IndexedMap& other) noexcept {
        Container::swap(other);
        slots_.swap(other.slots_);
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    // Up to this many keys a scan is quicker than the index, and the index
    // is not kept.
    static constexpr size_type kScanned = 8;

    size_type locate(std::string_view key) const {
        if (slots_.empty()) return scan(key);
        return locate(key, json_detail::key_hash(key));
    }
    size_type locate(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return scan(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = static_cast<std::size_t>(h) & mask;; s = (s + 1) & mask) {
            const std::uint32_t v = slots_[s];
            if (v == 0) return npos;
            if (std::string_view(Container::operator[](v - 1).first) == key) return v - 1;
        }
    }
    size_type scan(std::string_view key) const {
        for (size_type i = 0; i < this->size(); ++i)
            if (std::string_view(Container::operator[](i).first) == key) return i;
        return npos;
    }
    // Enters element i (the last) with hash h, growing the index at half full.
    void indexed(size_type i, std::uint64_t h) {
        if (this->size() <= kScanned) return;
        if (this->size() >= 0xFFFFFFFFu) throw std::length_error("a JSON object of more than 2^32 keys");
        if (slots_.empty() || this->size() * 2 > slots_.size()) {
            reindex();
            return;
        }
        place(i, h);
    }
    void place(size_type i, std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = static_cast<std::size_t>(h) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
    void reindex() {
        slots_.clear();
        if (this->size() <= kScanned) {
            slots_.shrink_to_fit();
            return;
        }
        std::size_t n = 64;
        while (n < this->size() * 4) n *= 2;
        slots_.assign(n, 0);
        for (size_type i = 0; i < this->size(); ++i) place(i, json_detail::key_hash(Container::operator[](i).first));
    }

    std::vector<std::uint32_t> slots_;  // element index + 1 per used slot, 0 for a free one
};

using Json = nlohmann::json;
// Objects keep their keys in the order read or inserted.
using OrderedJson = nlohmann::basic_json<IndexedMap>;

std::string canonical_json(const OrderedJson& value);
std::string canonical_json(const Json& value);
std::string compact_json(const OrderedJson& value, bool sort_keys = false);
std::string compact_json(const Json& value, bool sort_keys = false);
// Indented like the canonical writer but keys in stored order (sort_keys off).
std::string indented_json(const OrderedJson& value, int indent = 2, bool sort_keys = false);

// A JSON text as a quoted ASCII string literal.
std::string json_quote(std::string_view s);

struct JsonReadOptions {
    bool reject_bom = false;       // a UTF-8 byte-order mark is an error
    std::size_t max_depth = 64;    // deeper nesting is an error
    // The bare words NaN, Infinity and -Infinity read as those reals, as
    // files written by other tools hold them (the writers here still refuse
    // to write them).
    bool allow_nonfinite = false;
    // What the text may hold, for a reader whose memory must stay within a
    // multiple of its file (none by default): values of every kind (a
    // container and each of its items count), arrays and records together,
    // keys of all records together, and the items of any one array.
    std::size_t max_values = static_cast<std::size_t>(-1);
    std::size_t max_containers = static_cast<std::size_t>(-1);
    std::size_t max_keys = static_cast<std::size_t>(-1);
    std::size_t max_array_items = static_cast<std::size_t>(-1);
};

// Thrown for any text that is not acceptable JSON (syntax, depth, BOM).
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Thrown for JSON that holds more than a bound of JsonReadOptions allows;
// its text says which ("more than 1048576 items in one array").
class JsonBoundError : public JsonError {
public:
    using JsonError::JsonError;
};

// Parses text; integers stay integers, reals stay reals. Throws JsonError.
// Time and memory grow linearly with the text.
OrderedJson parse_json(std::string_view text, const JsonReadOptions& opts = {});
// Reads the text through as parse_json does, building nothing: throws what
// parse_json would throw, and stops at the first bound passed. For a reader
// that builds another value type from a text it must check first.
void check_json(std::string_view text, const JsonReadOptions& opts = {});
// Reads and parses a file. Throws JsonError (bad text) or std::runtime_error
// (cannot read).
OrderedJson read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts = {});
// The same, returning nullopt for a missing, unreadable or bad file.
std::optional<OrderedJson> try_read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts = {});

// The integer a JSON value holds, when it is a number with no fraction
// within lo..hi (2.0 counts as 2); nullopt for anything else (1e300, 2.5,
// "2", NaN). For counts, indexes and codes read from files.
template <class J>
std::optional<long long> json_integer(const J& value, long long lo, long long hi) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto v = value.template get<long long>();
        if (v >= lo && v <= hi) return v;
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        auto v = value.template get<unsigned long long>();
        if (hi >= 0 && v <= static_cast<unsigned long long>(hi) && static_cast<long long>(v) >= lo) return static_cast<long long>(v);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double d = value.template get<double>();
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi) && d > -9.0e18 && d < 9.0e18) ||
            d != static_cast<double>(static_cast<long long>(d)))
            return std::nullopt;
        return static_cast<long long>(d);
    }
    return std::nullopt;
}

}  // namespace util
