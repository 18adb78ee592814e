// Reading the driver's batch files: one object at a time, each field by key,
// every missing or mistyped field an error that names it
// ("cabinets[2].pos: expected three numbers").
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace driver {

class Fields {
public:
    Fields(const util::OrderedJson& obj, std::string where) : obj_(obj), where_(std::move(where)) {
        if (!obj_.is_object()) fail("", "expected an object");
    }
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        throw std::runtime_error(where_ + (key.empty() ? "" : (where_.empty() ? "" : ".") + key) + ": " + what);
    }
    // The field, or null when it is missing or null.
    const util::OrderedJson* find(const std::string& key) const {
        const auto it = obj_.find(key);
        return it == obj_.end() || it->is_null() ? nullptr : &*it;
    }
    double num(const std::string& key) const {
        if (auto v = opt_num(key)) return *v;
        fail(key, "missing");
    }
    std::optional<double> opt_num(const std::string& key) const {
        const util::OrderedJson* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_number()) fail(key, "expected a number");
        return in_range(v->get<double>(), key);
    }
    // A number of a list read by its caller (checked a number), within range.
    double length(const util::OrderedJson& v, const std::string& key) const { return in_range(v.get<double>(), key); }
    std::string text(const std::string& key, bool required) const {
        const util::OrderedJson* v = find(key);
        if (!v) {
            if (required) fail(key, "missing");
            return "";
        }
        if (!v->is_string()) fail(key, "expected text");
        return v->get<std::string>();
    }
    bool flag(const std::string& key) const {
        const util::OrderedJson* v = find(key);
        if (!v) return false;
        if (!v->is_boolean()) fail(key, "expected true or false");
        return v->get<bool>();
    }
    template <std::size_t N>
    std::array<double, N> vec(const std::string& key) const {
        if (auto v = opt_vec<N>(key)) return *v;
        fail(key, "missing");
    }
    template <std::size_t N>
    std::optional<std::array<double, N>> opt_vec(const std::string& key) const {
        const util::OrderedJson* v = find(key);
        if (!v) return std::nullopt;
        return as_vec<N>(*v, key);
    }
    // A list of number lists of `n` values each (segments, corners).
    std::vector<std::vector<double>> rows(const std::string& key, std::size_t n) const {
        std::vector<std::vector<double>> out;
        const util::OrderedJson* v = find(key);
        if (!v) return out;
        if (!v->is_array()) fail(key, "expected a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto& row = (*v)[i];
            const std::string k = key + "[" + std::to_string(i) + "]";
            if (!row.is_array() || row.size() != n) fail(k, "expected " + std::to_string(n) + " numbers");
            std::vector<double> r;
            for (const auto& x : row) {
                if (!x.is_number()) fail(k, "expected " + std::to_string(n) + " numbers");
                r.push_back(in_range(x.get<double>(), k));
            }
            out.push_back(std::move(r));
        }
        return out;
    }
    // A value of this object (a field's, or a list entry's) read as an
    // object of its own, named `key` in error texts after this one's place.
    Fields nested(const util::OrderedJson& value, const std::string& key) const {
        return Fields(value, where_ + (where_.empty() ? "" : ".") + key);
    }
    // The objects of a list field, each with its own place in error texts.
    std::vector<Fields> objects(const std::string& key) const {
        std::vector<Fields> out;
        const util::OrderedJson* v = find(key);
        if (!v) return out;
        if (!v->is_array()) fail(key, "expected a list");
        for (std::size_t i = 0; i < v->size(); ++i)
            out.emplace_back((*v)[i], where_ + (where_.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]");
        return out;
    }

private:
    // Every number of these files is a length, a direction or a setting of
    // a few digits: one beyond util::MAX_LENGTH_CM in size (1e308, or an
    // infinity from a number too large for a double) is a slip or a broken
    // file, refused here with its field, so that nothing downstream sums or
    // casts it.
    double in_range(double x, const std::string& key) const {
        if (!util::length_in_range(x))
            fail(key, "expected a number of at most 1e6 in size (" + std::string(util::LENGTH_RANGE_TEXT) + "), not " +
                          util::repr(x));
        return x;
    }
    template <std::size_t N>
    std::array<double, N> as_vec(const util::OrderedJson& v, const std::string& key) const {
        static const char* const kCount[] = {"",             "one number",  "two numbers", "three numbers",
                                             "four numbers", "five numbers", "six numbers"};
        static_assert(N < sizeof kCount / sizeof kCount[0]);
        if (!v.is_array() || v.size() != N) fail(key, std::string("expected ") + kCount[N]);
        std::array<double, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            if (!v[i].is_number()) fail(key, std::string("expected ") + kCount[N]);
            out[i] = in_range(v[i].get<double>(), key);
        }
        return out;
    }
    const util::OrderedJson& obj_;
    std::string where_;
};

// Number text of the driver's reports: the shortest round-trip form, a
// negative zero shown as 0.0.
inline std::string num(double x) { return util::repr(x + 0.0); }
// "(a, b, ...)" of a fixed-size point or direction.
template <std::size_t N>
std::string tuple(const std::array<double, N>& v) {
    std::string s = "(";
    for (std::size_t i = 0; i < N; ++i) s += (i ? ", " : "") + num(v[i]);
    return s + ")";
}

// Reads a batch file: JSON with the depth limit, no byte-order mark, an
// object at the top. Throws with the file's name in the text.
util::OrderedJson read_batch_file(const std::string& path);

}  // namespace driver
