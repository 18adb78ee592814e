#include "util/json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "util/pyvalue.h"
#include "util/text.h"

namespace util {

std::string json_quote(std::string_view s) {
    std::string out = "\"";
    for (char32_t c : utf8_decode(s)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: {
                char buf[16];
                if (c >= 0x20 && c < 0x7f) {
                    out += static_cast<char>(c);
                } else if (c < 0x10000) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    unsigned v = static_cast<unsigned>(c) - 0x10000;
                    std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
                    out += buf;
                }
            }
        }
    }
    out += '"';
    return out;
}

namespace {

template <class J>
std::string scalar_text(const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return v.template get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::number_integer: return std::to_string(v.template get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return std::to_string(v.template get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: {
            double d = v.template get<double>();
            if (!std::isfinite(d)) throw std::invalid_argument("a non-finite number cannot be written as JSON");
            return repr(d);
        }
        case nlohmann::json::value_t::string: return json_quote(v.template get_ref<const std::string&>());
        default: throw std::invalid_argument("unsupported JSON value");
    }
}

template <class J>
std::vector<std::pair<std::string, const J*>> object_items(const J& v, bool sort_keys) {
    std::vector<std::pair<std::string, const J*>> items;
    for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(it.key(), &it.value());
    if (sort_keys) {
        // UTF-8 byte order is code-point order.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return items;
}

template <class J>
void write_indented(const J& v, int indent, int level, bool sort_keys, std::string& out) {
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        auto items = object_items(v, sort_keys);
        for (std::size_t i = 0; i < items.size(); ++i) {
            out.append(static_cast<std::size_t>(indent * (level + 1)), ' ');
            out += json_quote(items[i].first);
            out += ": ";
            write_indented(*items[i].second, indent, level + 1, sort_keys, out);
            if (i + 1 < items.size()) out += ",";
            out += "\n";
        }
        out.append(static_cast<std::size_t>(indent * level), ' ');
        out += "}";
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < v.size(); ++i) {
            out.append(static_cast<std::size_t>(indent * (level + 1)), ' ');
            write_indented(v[i], indent, level + 1, sort_keys, out);
            if (i + 1 < v.size()) out += ",";
            out += "\n";
        }
        out.append(static_cast<std::size_t>(indent * level), ' ');
        out += "]";
    } else {
        out += scalar_text(v);
    }
}

template <class J>
void write_compact(const J& v, bool sort_keys, std::string& out) {
    if (v.is_object()) {
        out += "{";
        auto items = object_items(v, sort_keys);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            out += json_quote(items[i].first);
            out += ": ";
            write_compact(*items[i].second, sort_keys, out);
        }
        out += "}";
    } else if (v.is_array()) {
        out += "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            write_compact(v[i], sort_keys, out);
        }
        out += "]";
    } else {
        out += scalar_text(v);
    }
}

}  // namespace

std::string canonical_json(const OrderedJson& value) {
    std::string out;
    write_indented(value, 2, 0, true, out);
    return out;
}

std::string canonical_json(const Json& value) {
    std::string out;
    write_indented(value, 2, 0, true, out);
    return out;
}

std::string indented_json(const OrderedJson& value, int indent, bool sort_keys) {
    std::string out;
    write_indented(value, indent, 0, sort_keys, out);
    return out;
}

std::string compact_json(const OrderedJson& value, bool sort_keys) {
    std::string out;
    write_compact(value, sort_keys, out);
    return out;
}

std::string compact_json(const Json& value, bool sort_keys) {
    std::string out;
    write_compact(value, sort_keys, out);
    return out;
}

namespace {

bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '+' || c == '-';
}

// The text with every bare NaN, Infinity and -Infinity (outside strings)
// written as null, and for each the ordinal of that null among the text's
// scalar values (strings that are not keys, numbers, true, false, null) with
// the real it stands for. The parser reports scalar values in text order, so
// the ordinals find them again. Text that is not JSON stays not JSON.
std::string mark_nonfinite(std::string_view text, std::map<std::size_t, double>& reals) {
    std::string out;
    out.reserve(text.size());
    std::size_t scalars = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto next_is_colon = [&](std::size_t k) {
        while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r')) ++k;
        return k < n && text[k] == ':';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            std::size_t k = i + 1;
            while (k < n && text[k] != '"') k += text[k] == '\\' ? 2 : 1;
            k = std::min(k + 1, n);
            out.append(text.substr(i, k - i));
            if (!next_is_colon(k)) ++scalars;
            i = k;
            continue;
        }
        if (word_char(c)) {
            std::size_t k = i;
            while (k < n && word_char(text[k])) ++k;
            const std::string_view word = text.substr(i, k - i);
            double v = 0.0;
            bool special = true;
            if (word == "NaN")
                v = std::numeric_limits<double>::quiet_NaN();
            else if (word == "Infinity")
                v = std::numeric_limits<double>::infinity();
            else if (word == "-Infinity")
                v = -std::numeric_limits<double>::infinity();
            else
                special = false;
            if (special) {
                reals[scalars] = v;
                out += "null";
            } else {
                out.append(word);
            }
            ++scalars;
            i = k;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

OrderedJson parse_json(std::string_view text, const JsonReadOptions& opts) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        if (opts.reject_bom) throw JsonError("not JSON: the text starts with a byte-order mark");
        text.remove_prefix(3);
    }
    // The parser takes a NUL byte for the end of the text: whatever came
    // after it would pass unread. JSON holds none, not even in a string.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonError("not JSON: a NUL byte at offset " + std::to_string(nul));
    std::map<std::size_t, double> reals;
    std::string marked;
    if (opts.allow_nonfinite) {
        marked = mark_nonfinite(text, reals);
        if (!reals.empty()) text = marked;
    }
    std::size_t max_depth = opts.max_depth;
    std::size_t scalar = 0;
    auto cb = [max_depth, &reals, &scalar](int depth, OrderedJson::parse_event_t event, OrderedJson& parsed) {
        if ((event == OrderedJson::parse_event_t::object_start || event == OrderedJson::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) >= max_depth) {
            throw JsonError("not JSON: nesting deeper than " + std::to_string(max_depth) + " levels");
        }
        if (event == OrderedJson::parse_event_t::value && !reals.empty()) {
            if (auto it = reals.find(scalar); it != reals.end()) parsed = it->second;
            ++scalar;
        }
        return true;
    };
    try {
        return OrderedJson::parse(text.begin(), text.end(), cb);
    } catch (const JsonError&) {
        throw;
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(std::string("not JSON: ") + e.what());
    }
}

OrderedJson read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return parse_json(ss.str(), opts);
}

std::optional<OrderedJson> try_read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts) {
    try {
        return read_json_file(path, opts);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace util
