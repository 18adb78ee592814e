/*
 * Writes JSON values as text and reads text back into values under the bounds of JsonReadOptions.
 * The writers share two recursive templates, one indented and one on a single line, which append
 * to one string and leave scalars to scalar_text. For reading, prepared cleans the text,
 * read_events runs the library's event parser over it, and a handler receives the events:
 * ValueBuilder makes a value, ShapeReader only counts. Both handlers keep a Tally, which throws as
 * soon as a bound is passed. Non-finite words are replaced by null before parsing and put back by
 * ordinal, so mark_nonfinite and ValueBuilder must count scalars alike.
 */
#include "util/json.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// Signed and unsigned integers are read through their own types, since an unsigned value may
// exceed the signed range. A value read with allow_nonfinite can hold NaN or an infinity, and
// writing it throws here.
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

// The pointers lead into v, so v must stay alive and unchanged while the items are in use. Without
// sort_keys the order is that of v's own iteration.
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

// The caller has already placed the cursor: an opening bracket gets no indentation of its own,
// while members stand at level + 1 and the closing bracket at level. With indent 2 a member of the
// outermost container starts after two spaces and one nested in it after four. Empty containers
// stay on one line, and no newline follows the last bracket.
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

// One line, with a space after each comma and colon: an array of 1 and 2 under the key a is
// written {"a": [1, 2]}. Empty containers need no case of their own, as the loops simply do not
// run.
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

// Sorted keys and a fixed indentation of two make the text independent of the order in which keys
// were inserted, so values that differ only in that order give the same text.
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

// With sort_keys false the members keep the order the value holds them in.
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

// The set covers whole numbers such as -1.5e+3 as well as names, so a number is one word and
// counts as one scalar, and "-Infinity" is met with its sign.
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
    // For {"a": [1, NaN]} the key is not counted, 1 has ordinal 0 and NaN ordinal 1: the text
    // becomes {"a": [1, null]} and reals maps 1 to NaN. A null that was in the text already has an
    // ordinal too but no entry in reals, so it stays null.
    std::string out;
    out.reserve(text.size());
    std::size_t scalars = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // A string followed by a colon is a key. The parser reports keys through a separate event, so
    // counting them here would shift every later ordinal.
    auto next_is_colon = [&](std::size_t k) {
        while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r')) ++k;
        return k < n && text[k] == ':';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. In an unterminated string k may run past the end; min brings it back before
            // substr, and the parser then refuses the text.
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
            // The test is on the whole word, so a longer one such as "NaNs" is copied as it stands
            // and left for the parser to refuse.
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

namespace {

// The depth and the bounds of JsonReadOptions, counted as the parser's
// events come: what every reader below shares.
class Tally {
public:
    // Holds a reference, so the options must outlive the tally.
    explicit Tally(const JsonReadOptions& opts) : opts_(opts) {}

    // A scalar, or a container about to open.
    void value() {
        // A bound is the largest count allowed: the value after max_values throws. Items are
        // counted for arrays alone; the members of objects are held in check by max_keys.
        if (++values_ > opts_.max_values) over(opts_.max_values, "values");
        if (!open_.empty() && open_.back().array && ++open_.back().items > opts_.max_array_items)
            over(opts_.max_array_items, "items in one array");
    }
    // With max_depth 2, [[1]] passes and a third level throws. value() must run before the push,
    // so that the new container counts as an item of the array around it and not of itself.
    void open(bool array) {
        if (open_.size() >= opts_.max_depth)
            throw JsonError("not JSON: nesting deeper than " + std::to_string(opts_.max_depth) + " levels");
        value();
        if (++containers_ > opts_.max_containers) over(opts_.max_containers, "arrays and records");
        open_.push_back({array, 0});
    }
    void close() { open_.pop_back(); }
    void key() {
        if (++keys_ > opts_.max_keys) over(opts_.max_keys, "keys");
    }

private:
    // Throws JsonBoundError, while too deep a nesting throws a plain JsonError.
    [[noreturn]] static void over(std::size_t bound, const char* what) {
        throw JsonBoundError("more than " + std::to_string(bound) + " " + what);
    }
    // items stays 0 for an object.
    struct Open {
        bool array;
        std::size_t items;
    };
    const JsonReadOptions& opts_;
    // Totals over the whole text; close() does not lower them.
    std::size_t values_ = 0, containers_ = 0, keys_ = 0;
    std::vector<Open> open_;  // the containers not yet closed, outermost first
};

template <class Exception>
[[noreturn]] void syntax_error(const Exception& ex) {
    throw JsonError(std::string("not JSON: ") + ex.what());
}

// The types the parser's event handlers name.
struct SaxTypes {
    using number_integer_t = OrderedJson::number_integer_t;
    using number_unsigned_t = OrderedJson::number_unsigned_t;
    using number_float_t = OrderedJson::number_float_t;
    using string_t = OrderedJson::string_t;
    using binary_t = OrderedJson::binary_t;
};

// Builds the value from the parser's events, in time linear in the text:
// each value goes straight into its container (an object's key through its
// index). Keys met twice keep the place of the first and the value of the
// last.
class ValueBuilder : public SaxTypes {
public:
    // Both arguments are kept by reference and must live until the parse is over.
    ValueBuilder(const JsonReadOptions& opts, const std::map<std::size_t, double>& reals) : tally_(opts), reals_(reals) {}

    // Moves the value out, so it is to be called once, after the events have ended.
    OrderedJson take() { return std::move(root_); }

    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(number_integer_t v) { return scalar(v); }
    bool number_unsigned(number_unsigned_t v) { return scalar(v); }
    bool number_float(number_float_t v, const string_t&) { return scalar(v); }
    bool string(string_t& v) { return scalar(std::move(v)); }
    bool binary(binary_t& v) { return scalar(OrderedJson::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(OrderedJson::value_t::object); }
    // Kept until the member's value arrives. Keys inside a nested object may overwrite it, because
    // the outer member's slot was already taken when that object opened.
    bool key(string_t& k) {
        tally_.key();
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(OrderedJson::value_t::array); }
    bool end_array() { return close(); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        syntax_error(ex);
    }

private:
    // The place of the next value: the root, an array's new last element or
    // the object's slot under the last key read.
    OrderedJson& slot() {
        // Must be called exactly once for each value, since for an array every call appends an
        // element.
        if (open_.empty()) return root_;
        OrderedJson& top = *open_.back();
        if (top.is_array()) {
            auto& items = top.get_ref<OrderedJson::array_t&>();
            items.emplace_back();
            return items.back();
        }
        // operator[] makes the slot when the key is new and returns the existing one when it is
        // not, which is how a repeated key keeps its first place.
        return top.get_ref<OrderedJson::object_t&>()[key_];
    }

    template <class V>
    bool scalar(V&& v) {
        // Counting comes first, so a value over a bound is refused before any room is made for it.
        tally_.value();
        OrderedJson& at = slot();
        // The ordinals matter only if some word was replaced, so otherwise neither lookup nor
        // count is done. Containers do not advance scalars_, just as brackets do not in
        // mark_nonfinite.
        if (!reals_.empty()) {
            if (auto it = reals_.find(scalars_); it != reals_.end()) {
                ++scalars_;
                at = it->second;
                return true;
            }
            ++scalars_;
        }
        at = std::forward<V>(v);
        return true;
    }

    bool open(OrderedJson::value_t type) {
        tally_.open(type == OrderedJson::value_t::array);
        OrderedJson& at = slot();
        // The assignment discards what a repeated key held before: {"a": [1, 2], "a": [3]} leaves
        // only the 3.
        at = OrderedJson(type);
        // The pointer stays good while the container is open: new values go into the innermost
        // one, so the parent's storage cannot grow and move until this one is closed.
        open_.push_back(&at);
        return true;
    }
    bool close() {
        tally_.close();
        open_.pop_back();
        return true;
    }

    Tally tally_;
    const std::map<std::size_t, double>& reals_;
    std::size_t scalars_ = 0;
    OrderedJson root_;
    std::vector<OrderedJson*> open_;  // the containers not yet closed, outermost first
    string_t key_;
};

// Counts as the builder does and keeps nothing.
class ShapeReader : public SaxTypes {
public:
    // Uses the same Tally as ValueBuilder, so a text passes or fails the same bounds whether it is
    // built or only checked.
    explicit ShapeReader(const JsonReadOptions& opts) : tally_(opts) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(number_integer_t) { return scalar(); }
    bool number_unsigned(number_unsigned_t) { return scalar(); }
    bool number_float(number_float_t, const string_t&) { return scalar(); }
    bool string(string_t&) { return scalar(); }
    bool binary(binary_t&) { return scalar(); }
    bool start_object(std::size_t) {
        tally_.open(false);
        return true;
    }
    bool key(string_t&) {
        tally_.key();
        return true;
    }
    bool end_object() {
        tally_.close();
        return true;
    }
    bool start_array(std::size_t) {
        tally_.open(true);
        return true;
    }
    bool end_array() {
        tally_.close();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        syntax_error(ex);
    }

private:
    bool scalar() {
        tally_.value();
        return true;
    }
    Tally tally_;
};

// The text as the parser is to read it: without a byte-order mark (refused
// when asked), the non-finite words marked (see mark_nonfinite, when
// allowed); a NUL byte refused.
std::string_view prepared(std::string_view text, const JsonReadOptions& opts, std::map<std::size_t, double>& reals,
                          std::string& marked) {
    // The three bytes are the UTF-8 form of the mark. It is removed before the NUL search, so an
    // offset reported there does not include it.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        if (opts.reject_bom) throw JsonError("not JSON: the text starts with a byte-order mark");
        text.remove_prefix(3);
    }
    // The parser takes a NUL byte for the end of the text: whatever came
    // after it would pass unread. JSON holds none, not even in a string.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonError("not JSON: a NUL byte at offset " + std::to_string(nul));
    // When the option is off, the words reach the parser as they are and it refuses them. When it
    // is on but none was found, the text itself is returned and the copy goes unused. The view
    // returned may point into marked, which must therefore outlive the parse.
    if (opts.allow_nonfinite) {
        marked = mark_nonfinite(text, reals);
        if (!reals.empty()) return marked;
    }
    return text;
}

template <class Handler>
void read_events(std::string_view text, Handler& handler) {
    // The handlers stop a parse by throwing, never by returning false, so the result of sax_parse
    // carries no news. A JsonError from a handler passes unchanged; an exception of the library's
    // own is turned into one, so callers need not know its types.
    try {
        OrderedJson::sax_parse(text.begin(), text.end(), &handler);
    } catch (const JsonError&) {
        throw;
    } catch (const nlohmann::json::exception& e) {
        syntax_error(e);
    }
}

}  // namespace

namespace json_detail {

// Mixes the key in words of eight bytes, starting from a seed made once per process. Equal keys
// hash alike within a process but must not be expected to in another, so a hash is not to be
// stored or sent.
std::uint64_t key_hash(std::string_view key) noexcept {
    auto mix = [](std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    };
    // Drawn from two clocks, the process id and the address of a static; being a function-local
    // static, it is set up once even when threads race to the first call.
    static const std::uint64_t seed = [&mix] {
        static int here = 0;
        const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        return mix(ticks ^ mix(wall) ^ mix(static_cast<std::uint64_t>(::getpid())) ^
                   static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here)));
    }();
    // The length goes into the start value because the tail is padded with zero bytes: "a" and "a"
    // followed by a NUL give the same word and differ only by this.
    std::uint64_t h = seed ^ (key.size() * 0x9E3779B97F4A7C15ULL);
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t w = 0;
        // memcpy reads the bytes whatever their alignment.
        std::memcpy(&w, key.data() + i, 8);
        h = mix(h ^ w);
    }
    // The last one to seven bytes: a key of 11 takes one full word and then a tail of three. An
    // empty key skips both steps.
    if (i < key.size()) {
        std::uint64_t w = 0;
        std::memcpy(&w, key.data() + i, key.size() - i);
        h = mix(h ^ w);
    }
    return mix(h);
}

}  // namespace json_detail

OrderedJson parse_json(std::string_view text, const JsonReadOptions& opts) {
    // Declared here, not inside prepared, because text may come to view marked and the builder
    // refers to reals until the parse ends.
    std::map<std::size_t, double> reals;
    std::string marked;
    text = prepared(text, opts, reals, marked);
    ValueBuilder builder(opts, reals);
    read_events(text, builder);
    return builder.take();
}

// Throws for the same texts as parse_json without building a value. reals is filled but not
// needed, as a replaced word counts as one scalar either way.
void check_json(std::string_view text, const JsonReadOptions& opts) {
    std::map<std::size_t, double> reals;
    std::string marked;
    text = prepared(text, opts, reals, marked);
    ShapeReader reader(opts);
    read_events(text, reader);
}

OrderedJson read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts) {
    // Binary mode keeps the bytes as they are in the file, with no translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    // Tells a failed read from a short file. An empty file is not caught here; its empty text is
    // refused by the parser.
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return parse_json(ss.str(), opts);
}

// A missing file, an unreadable one, bad JSON and a passed bound all give nullopt; callers that
// must tell them apart need read_json_file.
std::optional<OrderedJson> try_read_json_file(const std::filesystem::path& path, const JsonReadOptions& opts) {
    try {
        return read_json_file(path, opts);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace util
