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
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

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
};

// Thrown for any text that is not acceptable JSON (syntax, depth, BOM).
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses text; integers stay integers, reals stay reals. Throws JsonError.
OrderedJson parse_json(std::string_view text, const JsonReadOptions& opts = {});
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
