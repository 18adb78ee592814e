/*
 * Keeps a price book as a JSON file and turns counted boards, parts, holes, hardware or running
 * metres into a quote, then writes that quote as a PDF or a CSV. The stored book is laid over the
 * built-in rates before it prices anything: one reader falls back to those rates when the file is
 * unreadable, the other refuses with a reason. Both calculators share the number readers and the
 * closing step, so markup and margin work alike in each. A bad rate becomes a warning in the
 * quote's report, not an exception. The document writers only read a finished quote.
 */
#include "morvel/pure/price_book/pricing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "morvel/pure/documents/pdf.h"
#include "trade/body_names.h"
#include "morvel/pure/standards_store/standards.h"
#include "orvane/feature_kinds.h"
#include "takeoff/reports.h"
#include "units.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::pricing {

namespace fs = std::filesystem;

// Built on the first call and shared afterwards, so the reference stays good for the whole run.
// Code that merges a stored book must copy it first, as load_pricing does.
const Book& DEFAULT_PRICING() {
    static const Book book = standards::pricing_defaults();
    return book;
}

std::filesystem::path settings_dir() { return util::settings_dir(false); }
std::filesystem::path pricing_path() { return settings_dir() / std::string(PRICING_FILE); }

namespace {

double mm_per_unit(units::Unit unit) { return units::row(unit).cm * 10.0; }

// A null report drops the line, so callers that want no warnings can pass nullptr all the way
// down.
void warn(util::Report* w, std::string line) {
    if (w) w->line(std::move(line));
}

// A byte order mark or nesting beyond MAX_JSON_DEPTH makes the read fail. The depth bound matters
// because merge_finite calls itself once per level of records.
const util::JsonReadOptions& file_options() {
    static const util::JsonReadOptions opts{.reject_bom = true, .max_depth = MAX_JSON_DEPTH};
    return opts;
}

// The stored book as the file holds it: none when there is no file; throws
// with the reason when the file cannot be read as a JSON object.
std::optional<Book> read_stored(const fs::path& path) {
    // The link itself is examined, not its target. A dangling link therefore does not pass for a
    // missing file; it goes on to book_file_problem, which names it.
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    // Tested before the error code, because a missing file may set that code as well, and a first
    // run without a book is no error.
    if (link.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) throw std::runtime_error("cannot tell whether " + path.string() + " exists: " + ec.message());
    // A FIFO would hang the read, a device would never end it.
    if (const std::string why = book_file_problem(path); !why.empty()) throw std::runtime_error(path.string() + " " + why);
    // Reached only for a regular file, or a link to one, so the read comes to an end.
    Book j = util::read_json_file(path, file_options());
    // The merges work key by key on a record, so a list or a bare number at the top is refused
    // even though it is valid JSON.
    if (!j.is_object()) throw std::runtime_error(path.string() + " does not hold a record");
    return j;
}

// Overlays `over` on `base` key by key at every level, leaving out numbers
// that are not finite (the stored value stays), each with a warning.
void merge_finite(Book& base, const Book& over, const std::string& where, util::Report* w) {
    // Keys that `over` lacks are not touched, so saving part of a book removes nothing. The path
    // grows with each level, so a warning reads like "labor.rate_per_hour".
    for (const auto& [key, value] : over.items()) {
        const std::string path = where.empty() ? key : where + "." + key;
        // Only floats can be infinite or NaN; whole numbers skip the test.
        if (value.is_number_float() && !std::isfinite(value.get<double>())) {
            warn(w, "Price book: " + path + " is not a finite number and was not saved");
            continue;
        }
        // Two records are merged, not swapped: stored labor {mode, per_cabinet: 100} with a given
        // {per_cabinet: 120} keeps its mode and changes only the rate.
        if (value.is_object() && base.contains(key) && base[key].is_object()) {
            merge_finite(base[key], value, path, w);
            continue;
        }
        // There is no stored record to merge into, yet the new one is still built through the same
        // filter. Assigning it directly would let non-finite numbers inside it reach the file.
        if (value.is_object()) {
            Book fresh = Book::object();
            merge_finite(fresh, value, path, w);
            base[key] = std::move(fresh);
            continue;
        }
        base[key] = value;
    }
}

// Ties go to the even cent: 0.125 becomes 0.12 and 0.375 becomes 0.38. Every amount in a quote
// passes through here, so the sums add up from the figures that are printed.
double round_cents(double x) { return util::round_half_even(x, 2); }

// An amount that overflowed (a rate near the largest number times a count)
// counts 0, with a warning, so that no document prints "inf".
double finite_cost(double v, const std::string& what, util::Report& w) {
    if (std::isfinite(v)) return v;
    w.line("Price book: the cost of " + what + " is not a finite number; counted 0.0");
    return 0.0;
}

// A number of the book: missing or null gives `dflt` quietly; a number that
// is not finite, or a value that is no number, counts `bad` with a warning.
double book_number(const Book& section, std::string_view key, double dflt, double bad, std::string_view what,
                   util::Report* w) {
    // `dflt` and `bad` are separate because absence is normal in an older book and stays quiet,
    // while a broken value needs a visible warning and may need another fallback.
    if (!section.is_object()) return dflt;
    auto it = section.find(std::string(key));
    if (it == section.end() || it->is_null()) return dflt;
    double v = 0.0;
    try {
        // The conversion reports failure by throwing; the catch turns that into a warning with the
        // value quoted, so one bad entry does not stop the quote.
        v = standards::to_real(*it);
    } catch (const std::exception&) {
        warn(w, "Price book: " + std::string(what) + " is not a number (" + util::compact_json(*it) + "); counted " +
                    util::repr(bad));
        return bad;
    }
    // Stopped here because an infinite or NaN rate would spread into each sum that uses it.
    if (!std::isfinite(v)) {
        warn(w, "Price book: " + std::string(what) + " is not a finite number; counted " + util::repr(bad));
        return bad;
    }
    return v;
}

// A money rate: 0 when missing, and 0 when it is not a finite number.
double rate_of(const Book& section, std::string_view key, std::string_view what, util::Report* w) {
    return book_number(section, key, 0.0, 0.0, what, w);
}

// Returns a reference into `book`, which must outlive the result, so never pass a temporary. A
// missing section, or one that is not a record, reads as an empty record, and the readers then use
// their defaults.
const Book& section_of(const Book& book, std::string_view key) {
    static const Book empty = Book::object();
    if (!book.is_object()) return empty;
    auto it = book.find(std::string(key));
    return it != book.end() && it->is_object() ? *it : empty;
}

// Falls back without a warning, both when the key is missing and when its value is not a text.
std::string text_of(const Book& book, std::string_view key, std::string_view dflt) {
    if (!book.is_object()) return std::string(dflt);
    auto it = book.find(std::string(key));
    if (it == book.end() || !it->is_string()) return std::string(dflt);
    return it->get<std::string>();
}

// Subtotal, markup, total and margin from the priced lines' sum.
void close_quote(Quote& q, double subtotal, const Book& book) {
    // Each step works on the rounded result of the one before, so the order matters. A subtotal of
    // 200 with 25 percent markup gives 50, a total of 250 and a margin of 50.
    q.subtotal = finite_cost(round_cents(subtotal), "the subtotal", q.report);
    q.markup_pct = book_number(book, "markup_pct", 0.0, 0.0, "markup_pct", &q.report);
    q.markup_amt = finite_cost(round_cents(q.subtotal * q.markup_pct / 100.0), "the markup", q.report);
    q.total = finite_cost(round_cents(q.subtotal + q.markup_amt), "the total", q.report);
    q.margin = round_cents(q.total - q.subtotal);
    // The margin is a share of the total, not of the subtotal: 50 of 250 is 20 percent where the
    // markup was 25. A total of 0, as a markup of -100 percent gives, would divide by zero, so it
    // counts 0.
    q.margin_pct = q.total != 0.0 ? q.margin / q.total * 100.0 : 0.0;
}

}  // namespace

std::string combo_label(std::string_view material, double thickness, std::string_view color, units::Unit unit) {
    if (!std::isfinite(thickness))
        throw std::invalid_argument("combo_label: the thickness is not a finite number");
    // Two steps per millimetre, ties to even: 18.034 mm (0.71 in) and
    // 17.98 mm both land on 18.
    double mm = util::round_half_even(thickness * mm_per_unit(unit) * 2.0) / 2.0;
    if (mm == 0.0) mm = 0.0;  // no "-0mm"
    // An empty material still yields a usable key, starting with "?". An empty colour adds
    // nothing, not even a space.
    std::string out = material.empty() ? std::string("?") : std::string(material);
    out += " " + util::format("%g", mm) + "mm";
    if (!color.empty()) out += " " + std::string(color);
    return out;
}

// ---- the stored book ------------------------------------------------------------

std::string book_file_problem(const fs::path& path) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    // An absent path, or one that cannot be examined, gives no problem here; the caller's own read
    // or write reports it.
    if (ec || !fs::exists(link)) return "";
    // Follows the link this time, so a book that is a symbolic link to a regular file is accepted.
    const fs::file_status target = fs::status(path, ec);
    switch (target.type()) {
        case fs::file_type::regular: return "";
        case fs::file_type::not_found: return "is a symbolic link to nothing, not a regular file";
        case fs::file_type::directory: return "is a folder, not a regular file";
        case fs::file_type::fifo: return "is a FIFO, not a regular file";
        case fs::file_type::character: return "is a character device, not a regular file";
        case fs::file_type::block: return "is a block device, not a regular file";
        case fs::file_type::socket: return "is a socket, not a regular file";
        default: return "is not a regular file" + (ec ? " (" + ec.message() + ")" : std::string());
    }
}

// Does not fail on an unreadable file: the caller gets the built-in rates and a warning. Use
// read_checked_pricing where a quote on the wrong rates would be worse than none.
Book load_pricing(util::Report* warnings) {
    Book book = DEFAULT_PRICING();
    try {
        // The read finishes before the merge starts, so a read that throws leaves `book` at the
        // plain built-in rates. Keys the file lacks keep their built-in value.
        if (auto stored = read_stored(pricing_path())) standards::_deep_merge(book, *stored);
    } catch (const std::exception& e) {
        warn(warnings, std::string("Price book not read, the built-in rates are used: ") + e.what());
    }
    return book;
}

namespace {

// `value` indented as the canonical writer does to `levels` levels of
// records; a list, and a record deeper down, on one line.
void write_book(const Book& value, int levels, int level, std::string& out) {
    // `levels` counts down as `level` counts up. With 2 levels the book and its sections are
    // spread over lines, while a record inside a section is written on one line.
    if (!value.is_object() || value.empty() || levels == 0) {
        out += util::compact_json(value, true);
        return;
    }
    // Holds pointers to the values to avoid copying whole sections; `value` is not changed while
    // they are in use.
    std::vector<std::pair<std::string, const Book*>> items;
    for (auto it = value.begin(); it != value.end(); ++it) items.emplace_back(it.key(), &it.value());
    // Sorted by key, so the same book gives the same text whatever order its keys were added in.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += "{\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Two spaces per level: top-level keys get 2, keys inside a section 4. The closing brace
        // lines up with the level that opened it.
        out.append(static_cast<std::size_t>(2 * (level + 1)), ' ');
        out += util::json_quote(items[i].first);
        out += ": ";
        write_book(*items[i].second, levels - 1, level + 1, out);
        if (i + 1 < items.size()) out += ",";
        out += "\n";
    }
    out.append(static_cast<std::size_t>(2 * level), ' ');
    out += "}";
}

}  // namespace

// This is the text save_pricing puts in the file, so a change to the layout shows up in each
// stored book at its next save.
std::string book_text(const Book& book) {
    std::string out;
    write_book(book, 2, 0, out);
    return out;
}

// Merges `book` into what the file holds and replaces the file in one step. The merge starts from
// the stored book, not from the built-in rates, so keys that neither side sets stay out of the
// file and follow later built-in values. Failures come back as false with a warning.
bool save_pricing(const Book& book, util::Report* warnings) {
    if (!book.is_object()) {
        warn(warnings, "Price book not saved: what was given is not a record");
        return false;
    }
    try {
        const fs::path path = pricing_path();
        // The helper returns the reason as text, empty on success. Throwing it leads each failure
        // to the one handler at the end.
        if (const std::string w = util::make_folders(path.parent_path()); !w.empty()) throw std::runtime_error(w);
        // Only a file of our own is replaced.
        if (const std::string why = book_file_problem(path); !why.empty())
            throw std::runtime_error(path.string() + " " + why);
        // Starts empty, so both a missing file and one that was just set aside lead to a fresh
        // book made of the given values alone.
        Book stored = Book::object();
        try {
            if (auto s = read_stored(path)) stored = std::move(*s);
        } catch (const std::exception& e) {
            // The shop's costs may still be in there: keep the file aside.
            fs::path aside = path;
            // Appended to the whole file name, so the kept copy stays in the same folder as the
            // book.
            aside += std::string(UNREADABLE_SUFFIX);
            // The first copy has the bare suffix, later ones add -2, -3 and so on until a name is
            // free.
            for (int k = 2; fs::exists(aside); ++k) {  // an earlier one stays too
                aside = path;
                aside += std::string(UNREADABLE_SUFFIX) + "-" + std::to_string(k);
            }
            // Then nothing is written when it cannot be kept aside.
            if (const std::string w = util::rename_in(path, aside); !w.empty()) throw std::runtime_error(w);
            warn(warnings, "Price book " + path.string() + " could not be read (" + e.what() + "); kept as " +
                               aside.string() + " and written anew");
        }
        // Runs only once the old file was read, was absent or was moved aside, so what is written
        // never drops stored keys unnoticed.
        merge_finite(stored, book, "", warnings);
        const auto r = util::atomic_write(path, book_text(stored));
        if (!r) throw std::runtime_error(r.error);
        return true;
    } catch (const std::exception& e) {
        warn(warnings, std::string("Price book not saved: ") + e.what());
        return false;
    }
}

namespace {

// What a book's value must be to price.
enum class Want { money, markup, minutes, tall_mm, fridge_m, text, currency, flag, record, record_of_money };

// `lo` and `hi` are inclusive and matter only for the kinds that are numbers; the others leave
// them at 0 and use just the words.
struct Allowed {
    double lo = 0.0, hi = 0.0;
    const char* words;  // what is allowed, after "allowed: "
};

// The words repeat the bounds as plain text, so a change to one of the MAX or MIN constants needs
// the matching words changed too. Only the currency length has a compile-time check for this.
Allowed allowed_of(Want want) {
    switch (want) {
        case Want::money: return {0.0, MAX_BOOK_MONEY, "a number from 0 to 1000000"};
        case Want::markup: return {MIN_MARKUP_PCT, MAX_MARKUP_PCT, "a number from -100 to 1000 (percent)"};
        case Want::minutes: return {0.0, MAX_BOOK_MINUTES, "a number of minutes from 0 to 10000"};
        case Want::tall_mm: return {0.0, MAX_TALL_THRESHOLD_MM, "a number of millimetres from 0 to 10000"};
        case Want::fridge_m: return {0.0, MAX_FRIDGE_RUN_M, "a number of metres from 0 to 100"};
        case Want::text: return {0.0, 0.0, "a text"};
        case Want::currency:
            static_assert(MAX_CURRENCY_CHARS == 16, "the words name the bound");
            return {0.0, 0.0, "a text of at most 16 printable characters"};
        case Want::flag: return {0.0, 0.0, "true or false"};
        case Want::record: return {0.0, 0.0, "a record"};
        case Want::record_of_money: return {0.0, 0.0, "a record of numbers from 0 to 1000000"};
    }
    return {0.0, 0.0, ""};
}

// The value's type as the refusal names it, with the value itself.
std::string held(const Book& value) {
    // Cut to one short line, since a wrong value may be a whole list or record and the refusal
    // should stay readable.
    const std::string shown = " (" + util::one_line(util::compact_json(value), 80) + ")";
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "a boolean" + shown;
    if (value.is_string()) return "a text" + shown;
    if (value.is_array()) return "a list" + shown;
    if (value.is_object()) return "a record" + shown;
    return "a number" + shown;
}

// The first character of `text` that shows nothing of its own on a line of
// a quote: a control character (C0, DEL, C1), a line or paragraph separator
// or a bidirectional control, any of which would break or turn the money
// lines it is written into.
std::optional<char32_t> unprintable(std::string_view text) {
    // Works on decoded characters rather than bytes, because the bytes 0x80 to 0x9F also occur
    // inside ordinary UTF-8 letters and would be mistaken for C1 controls.
    for (const char32_t c : util::utf8_decode(text))
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || util::is_bidi_control(c)) return c;
    return std::nullopt;
}

// Why `value` cannot be what `want` asks, or "" when it can.
std::string value_problem(const Book& value, Want want) {
    // The result is a sentence end such as "is null; allowed: a text"; the caller puts the key in
    // front. Null is refused for every kind, although book_number treats it as missing.
    const Allowed a = allowed_of(want);
    std::string why;
    switch (want) {
        case Want::text:
            if (!value.is_string()) why = "is " + held(value);
            break;
        case Want::currency:
            // The type is tested first because get_ref throws on anything but a string. The length
            // is in characters, so a currency sign of several bytes counts once.
            if (!value.is_string()) why = "is " + held(value);
            else if (const std::size_t n = util::utf8_length(value.get_ref<const std::string&>()); n > MAX_CURRENCY_CHARS)
                why = "is a text of " + std::to_string(n) + " characters";
            else if (const auto c = unprintable(value.get_ref<const std::string&>()))
                why = "holds " + util::format("U+%04X", static_cast<unsigned>(*c)) + ", which is not printable";
            break;
        case Want::flag:
            if (!value.is_boolean()) why = "is " + held(value);
            break;
        case Want::record:
        // Only the container is tested here. The values inside a record_of_money are tested one by
        // one in read_checked_pricing.
        case Want::record_of_money:
            if (!value.is_object()) why = "is " + held(value);
            break;
        default: {
            if (!value.is_number()) {
                why = "is " + held(value);
                break;
            }
            // NaN must be caught before the range tests: it compares false with both bounds and
            // would pass as allowed.
            const double v = value.get<double>();
            if (!std::isfinite(v)) {
                why = "is not a finite number";
            } else if (v < a.lo) {
                why = a.lo == 0.0 ? "is negative (" + util::repr(v) + ")"
                                  : "is below " + util::format("%g", a.lo) + " (" + util::repr(v) + ")";
            } else if (v > a.hi) {
                why = "is above " + util::format("%.0f", a.hi) + " (" + util::repr(v) + ")";
            }
        }
    }
    // An empty `why` is handed back unchanged, since callers take any text at all as a refusal.
    return why.empty() ? why : why + "; allowed: " + a.words;
}

}  // namespace

// Gives either a complete book or a refusal naming the first value that does not fit, never a
// repaired value. Callers must look at the refusal before they use the book.
CheckedBook read_checked_pricing() {
    CheckedBook out;
    // Declared outside the try so that the refusal can still name the file when the read throws.
    fs::path path;
    std::optional<Book> stored;
    try {
        path = pricing_path();
        stored = read_stored(path);
    } catch (const std::exception& e) {
        out.refusal = "Price book " + path.string() + " cannot be read: " + util::one_line(e.what(), 400);
        return out;
    }
    // The rules run on the merged book, so a missing key is judged by its built-in value and a
    // missing file by the built-in book.
    Book book = DEFAULT_PRICING();
    if (stored) standards::_deep_merge(book, *stored);
    // Each value that prices or steers the quote, sections before their keys:
    // (section or "" for the top level, key, what it must be).
    struct Rule {
        const char* section;
        const char* key;
        Want want;
    };
    // The order matters: section_of turns a "labor" that is not a record into an empty one, whose
    // keys would all be skipped. The Want::record rule for the section comes earlier and refuses
    // it first.
    static const Rule rules[] = {
        {"", "model", Want::text},
        {"", "currency", Want::currency},
        {"", "sheet_costs", Want::record_of_money},
        {"", "sheet_cost_default", Want::money},
        {"", "lumber_per_stick", Want::money},
        {"", "hardware", Want::record_of_money},
        {"", "labor", Want::record},
        {"", "linear", Want::record},
        {"", "markup_pct", Want::markup},
        {"labor", "mode", Want::text},
        {"labor", "per_cabinet", Want::money},
        {"labor", "rate_per_hour", Want::money},
        {"labor", "base_min", Want::minutes},
        {"labor", "per_part_min", Want::minutes},
        {"labor", "per_hole_min", Want::minutes},
        {"linear", "cabinet_per_m", Want::money},
        {"linear", "alu_drawer_each", Want::money},
        {"linear", "glass_per_m", Want::money},
        {"linear", "counter_per_m2", Want::money},
        {"linear", "tall_threshold_mm", Want::tall_mm},
        {"linear", "fridge_run_m", Want::fridge_m},
        {"linear", "include_alu", Want::flag},
        {"linear", "include_glass", Want::flag},
        {"linear", "include_counter", Want::flag},
    };
    auto refuse = [&](const std::string& key, const std::string& why) {
        out.refusal = "Price book " + path.string() + ": " + util::one_line(key, 200) + " " + why;
    };
    for (const Rule& r : rules) {
        const Book& section = *r.section ? section_of(book, r.section) : book;
        const std::string prefix = *r.section ? std::string(r.section) + "." : "";
        auto it = section.find(r.key);
        // An absent key is no fault; the calculators have a default for it.
        if (it == section.end()) continue;
        if (auto why = value_problem(*it, r.want); !why.empty()) {
            refuse(prefix + r.key, why);
            return out;
        }
        if (r.want != Want::record_of_money) continue;
        // The record test above has passed, so iterating is valid. Here each sheet price and
        // hardware rate must be money, and the refusal names the single entry, as in "hardware."
        // plus its key.
        for (const auto& [key, value] : it->items()) {
            if (auto why = value_problem(value, Want::money); !why.empty()) {
                refuse(std::string(r.key) + "." + key, why);
                return out;
            }
        }
    }
    // Set only after all rules pass, so a refused result carries no priced book.
    out.book = std::move(book);
    return out;
}

// ---- what a quote is made of ------------------------------------------------------

std::vector<CabinetLine> cabinet_lines(const std::vector<CabinetEntry>& entries) {
    std::vector<CabinetLine> out;
    // Runs in step with `out`: the position found here is the index of the line there, so both
    // must grow together.
    std::vector<std::pair<std::string, std::string>> keys;  // (cabinet, placement) per line
    for (const auto& e : entries) {
        const auto key = std::make_pair(e.cabinet, e.placement);
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            keys.push_back(key);
            // The length is left empty; a per-metre quote needs it filled in before the PDF is
            // built, which otherwise prints 0.000.
            out.push_back({e.cabinet, e.qty, std::nullopt});
        } else {
            out[static_cast<std::size_t>(it - keys.begin())].parts += e.qty;
        }
    }
    return out;
}

// Missing rates take the built-in value, unlike the detailed quote, where most missing rates count
// 0. A linear section that is not a record gives the built-in rates throughout.
LinearRates linear_rates(const Book& linear, util::Report* warnings) {
    const LinearRates builtin;
    LinearRates r;
    if (!linear.is_object()) return r;
    // A rate that is present but broken counts 0 with a warning, so a wrong price is not hidden
    // behind a built-in one.
    auto money = [&](const char* key, double dflt) {
        return book_number(linear, key, dflt, 0.0, std::string("linear.") + key, warnings);
    };
    r.cabinet_per_m = money("cabinet_per_m", builtin.cabinet_per_m);
    r.alu_drawer_each = money("alu_drawer_each", builtin.alu_drawer_each);
    r.glass_per_m = money("glass_per_m", builtin.glass_per_m);
    r.counter_per_m2 = money("counter_per_m2", builtin.counter_per_m2);
    // Here a broken value falls back to the built-in one, not to 0: with a threshold of 0 any
    // floor-standing cabinet with a height would be measured as tall.
    r.tall_threshold_mm = book_number(linear, "tall_threshold_mm", builtin.tall_threshold_mm,
                                      builtin.tall_threshold_mm, "linear.tall_threshold_mm", warnings);
    r.fridge_run_m = book_number(linear, "fridge_run_m", builtin.fridge_run_m, builtin.fridge_run_m,
                                 "linear.fridge_run_m", warnings);
    // A missing flag means the item is included.
    auto flag = [&](const char* key) {
        auto it = linear.find(key);
        return it == linear.end() || standards::truthy(*it);
    };
    r.include_alu = flag("include_alu");
    r.include_glass = flag("include_glass");
    r.include_counter = flag("include_counter");
    return r;
}

// Gives the length a cabinet is charged for. A fridge cabinet, by flag or by name, has a fixed run
// whatever its size, so it is tested first. With a threshold of 1500 mm, a floor-standing cabinet
// 60 cm wide and 210 cm high has 2100 mm and is charged 210 cm, its height; at exactly 1500 mm it
// is charged its width.
double cabinet_run_cm(std::string_view name, double width_cm, double height_cm, bool floor_standing,
                      const std::optional<LinearRates>& cfg, bool fridge) {
    const LinearRates rates = cfg.value_or(LinearRates{});
    if (fridge || body_names::fridge_cabinet(name)) return rates.fridge_run_m * 100.0;
    if (floor_standing && height_cm * 10.0 > rates.tall_threshold_mm) return height_cm;
    return width_cm;
}

// Adds to the running counts and resets nothing, so one pair of counters can collect many
// features. An unknown kind adds no holes but is still passed on to the hardware count.
void count_features(Counts& counts, HardwareCounts& hardware, std::string_view kind, int n) {
    const orvane::feature_kinds::FeatureKind* row = orvane::feature_kinds::find(kind);
    if (row && row->drilled) counts.holes += n;
    hardware_items::count_feature(hardware, kind, n);
}

std::vector<MaterialRow> rows_of(const std::vector<takeoff::GroupRow>& group_rows) {
    std::vector<MaterialRow> out;
    for (const auto& g : group_rows)
        out.push_back({g.stock.material, g.stock.thickness, g.stock.color, g.sheets, g.util_pct, g.parts, g.theo_min,
                       g.sheet_w, g.sheet_h});
    return out;
}

// Groups single boards into the rows compute_quote_detailed prices. Board sizes come in
// centimetres and leave in `unit`, rounded to two decimals before grouping, so tiny differences
// from conversion do not split a group.
std::vector<MaterialRow> rows_of_boards(const std::vector<NestBoard>& boards, units::Unit unit) {
    auto in_unit = [&](double cm) { return util::round_half_even(units::cm_to_unit(cm, unit), 2); };
    struct Group {
        MaterialRow row;
        double board_area = 0.0, used = 0.0;
    };
    using Key = std::tuple<std::string, double, std::string, double, double>;
    // The map's order is the order of the rows. Width and height go into the key negated, so
    // within one material, thickness and colour the larger boards come first.
    std::map<Key, Group> groups;
    for (const auto& b : boards) {
        // A board lies either way round: its longer side first.
        const double w = in_unit(std::max(b.width_cm, b.height_cm)), h = in_unit(std::min(b.width_cm, b.height_cm));
        const double t = in_unit(b.thickness_cm);
        auto& g = groups[{b.material, t, b.color, -w, -h}];
        // No sheets yet marks a group as new. The row must be filled now, because its part count
        // is optional and the addition below needs it to hold a 0.
        if (g.row.sheets == 0) g.row = {b.material, t, b.color, 0, 0.0, 0, std::nullopt, w, h};
        ++g.row.sheets;
        *g.row.parts += b.parts;
        // Both areas stay in square centimetres, so their ratio does not depend on `unit`.
        g.board_area += std::max(0.0, b.width_cm) * std::max(0.0, b.height_cm);
        g.used += std::isfinite(b.used_cm2) ? std::max(0.0, b.used_cm2) : 0.0;
    }
    std::vector<MaterialRow> out;
    for (auto& [key, g] : groups) {
        // Yield is weighted by area: two boards of 29768 cm2 with 14884 and 29768 used give 44652
        // of 59536, or 75 percent. It is capped at 100, and boards without area give 0 instead of
        // a division by zero.
        g.row.util_pct = g.board_area > 0 ? std::min(100.0, g.used / g.board_area * 100.0) : 0.0;
        out.push_back(std::move(g.row));
    }
    return out;
}

// ---- the quote -----------------------------------------------------------------------

Quote compute_quote_detailed(const std::vector<MaterialRow>& rows, const Counts& counts, const HardwareCounts& hw,
                             const Book& book, units::Unit unit, const LumberUse& lumber,
                             const std::optional<SheetSize>& book_sheet) {
    Quote q;
    q.currency = text_of(book, "currency", "$");
    q.model = std::string(MODEL_DETAILED);
    q.unit = unit;
    q.counts = counts;

    const Book& costs = section_of(book, "sheet_costs");
    // Read once before the loop, so a broken default gives one warning and not one per row.
    const double dflt = rate_of(book, "sheet_cost_default", "sheet_cost_default", &q.report);
    for (const auto& row : rows) {
        MaterialCost m;
        m.row = row;
        // The label uses `unit`, which must be the unit of the row's thickness, or the price key
        // will not match. A thickness that is not finite makes combo_label throw, and no quote is
        // made.
        m.key = combo_label(row.material, row.thickness, row.color, unit);
        m.cost_per_sheet = dflt;
        // A null price counts as not set, so the default stays and the row is not marked as having
        // its own price.
        if (costs.contains(m.key) && !costs.at(m.key).is_null()) {
            m.cost_per_sheet = rate_of(costs, m.key, "sheet_costs." + m.key, &q.report);
            m.own_cost = true;
        }
        // A board of another size than the one the book prices costs its
        // share by area.
        if (book_sheet && row.sheet_w && row.sheet_h && book_sheet->width > 0 && book_sheet->height > 0) {
            // Both sizes must be in the same unit, as only their ratio is used. With a book sheet
            // of 244 x 122 priced at 40, a board of 305 x 122 has 1.25 times the area and costs
            // 50. The tiny tolerance leaves the price alone when the sizes differ by rounding
            // only.
            const double area = *row.sheet_w * *row.sheet_h, priced = book_sheet->width * book_sheet->height;
            if (std::isfinite(area) && area > 0 && std::abs(area - priced) > 1e-9 * priced)
                m.cost_per_sheet *= area / priced;
        }
        m.cost = finite_cost(round_cents(row.sheets * m.cost_per_sheet), m.key, q.report);
        // Waste is the unused part of the cost already counted, not an extra charge: 100 at 80
        // percent yield has 20 of waste. The clamp keeps it between 0 and the full cost.
        const double used = std::clamp(std::isfinite(row.util_pct) ? row.util_pct : 0.0, 0.0, 100.0) / 100.0;
        m.waste_cost = round_cents(m.cost * (1.0 - used));
        q.material.cost += m.cost;
        q.material.sheets += row.sheets;
        q.material.waste_cost += m.waste_cost;
        // Moved last, since the sums above still read from `m`.
        q.material.rows.push_back(std::move(m));
    }
    if (lumber.sticks > 0) {
        auto& lb = q.material.lumber;
        lb.sticks = lumber.sticks;
        lb.section = lumber.section;
        // An older book has no lumber rate: the built-in one prices it.
        const double builtin = book_number(DEFAULT_PRICING(), LUMBER_RATE_KEY, 0.0, 0.0, LUMBER_RATE_KEY, nullptr);
        lb.rate = book_number(book, LUMBER_RATE_KEY, builtin, 0.0, LUMBER_RATE_KEY, &q.report);
        lb.cost = finite_cost(round_cents(lb.sticks * lb.rate), "the face-frame lumber", q.report);
        q.material.cost += lb.cost;
    }
    // The parts are already in cents; rounding the sum again removes the drift that adding binary
    // fractions leaves.
    q.material.cost = finite_cost(round_cents(q.material.cost), "the material", q.report);
    q.material.waste_cost = finite_cost(round_cents(q.material.waste_cost), "the waste", q.report);

    const Book& hw_rates = section_of(book, "hardware");
    // Every known item gets a line, also with a quantity of 0. `item.count` is a pointer to the
    // matching member of the counts, so the table alone decides what is priced.
    for (const auto& item : hardware_items::ITEMS) {
        const std::string key(item.key);
        HardwareCost h;
        h.key = key;
        h.label = item.dialog_label;
        h.qty = hw.*(item.count);
        h.rate = rate_of(hw_rates, key, "hardware." + key, &q.report);
        h.cost = finite_cost(round_cents(h.qty * h.rate), "hardware." + key, q.report);
        q.hardware.cost += h.cost;
        q.hardware.items.push_back(std::move(h));
    }
    q.hardware.cost = finite_cost(round_cents(q.hardware.cost), "the hardware", q.report);

    const Book& labor = section_of(book, "labor");
    // Only the exact time mode is priced by the minute; a missing or unknown mode falls back to
    // the price per cabinet.
    const bool timed = text_of(labor, "mode", "") == LABOR_TIME;
    q.labor.mode = std::string(timed ? LABOR_TIME : LABOR_PER_CABINET);
    if (timed) {
        q.labor.rate = rate_of(labor, "rate_per_hour", "labor.rate_per_hour", &q.report);
        // A base time plus a share per part and per hole: 30 + 10 parts at 2 + 20 holes at 0.5
        // makes 60 minutes, so a rate of 40 per hour gives 40.
        const double minutes = rate_of(labor, "base_min", "labor.base_min", &q.report) +
                               counts.parts * rate_of(labor, "per_part_min", "labor.per_part_min", &q.report) +
                               counts.holes * rate_of(labor, "per_hole_min", "labor.per_hole_min", &q.report);
        q.labor.minutes = minutes;
        q.labor.cost = finite_cost(round_cents(q.labor.rate * minutes / 60.0), "labor", q.report);
    } else {
        // The minutes stay unset in this mode, and the CSV leaves their cell empty.
        q.labor.rate = rate_of(labor, "per_cabinet", "labor.per_cabinet", &q.report);
        q.labor.cost = finite_cost(round_cents(q.labor.rate * counts.cabinets), "labor", q.report);
    }
    close_quote(q, q.material.cost + q.hardware.cost + q.labor.cost, book);
    return q;
}

// Prices measured quantities instead of materials, hardware and labor, so those parts of the quote
// stay untouched. The caller has already added up the measures, in metres, pieces and square
// metres.
Quote compute_quote_linear(const Counts& counts, const Book& book, const Measures& measures) {
    Quote q;
    q.currency = text_of(book, "currency", "$");
    q.model = std::string(MODEL_LINEAR);
    q.counts = counts;
    const LinearRates r = linear_rates(section_of(book, "linear"), &q.report);
    double sum = 0.0;
    auto line = [&](const char* label, double qty, const char* unit, double rate) {
        // Written as a negated comparison so that NaN is dropped along with zero and negative
        // quantities.
        if (!(qty > 0)) return;
        QuoteLine l{label, qty, unit, rate, finite_cost(round_cents(qty * rate), label, q.report)};
        // Adds the rounded cost, so the lines shown add up to the subtotal.
        sum += l.cost;
        q.lines.push_back(std::move(l));
    };
    line("Cabinet run", measures.cabinet_m, "m", r.cabinet_per_m);
    // An excluded item gets no line and no cost, though its rate was read above and may still have
    // caused a warning.
    if (r.include_alu) line("Aluminium drawers", measures.alu_drawers, "pc(s)", r.alu_drawer_each);
    if (r.include_glass) line("Glass panels", measures.glass_m, "m", r.glass_per_m);
    if (r.include_counter) line("Countertop", measures.counter_m2, "m\xC2\xB2", r.counter_per_m2);
    close_quote(q, sum, book);
    return q;
}

std::string money(std::string_view currency, double amount) {
    if (amount == 0.0) amount = 0.0;  // never "-0.00"
    return std::string(currency) + util::fixed_grouped(amount, 2);
}

// ---- the documents -------------------------------------------------------------------

namespace {

// A4 in points. Heights count from the bottom of the page, so writing downwards lowers `y`.
constexpr double PAGE_W = 595.0, PAGE_H = 842.0, MARGIN = 50.0;

pdf::TextStyle style(double size, std::string_view font = "F1", double gray = 0.0) {
    return pdf::TextStyle{.size = size, .font = std::string(font), .gray = gray};
}

std::string quantity_text(double qty) { return util::format("%g", qty); }

}  // namespace

// Lays out the customer's copy: cabinets, quantities and the total, without rates, costs, markup
// or margin. Neither calculator fills loose_parts or left_out, so the caller sets them on the
// quote beforehand.
std::string build_quote_pdf(const Quote& quote, const std::vector<CabinetLine>& cabinets, std::string_view job,
                            std::string_view customer, std::string_view date) {
    const std::string day = date.empty() ? util::local_time_text("%Y-%m-%d") : std::string(date);
    const bool linear = quote.model == MODEL_LINEAR;
    constexpr double X_NO = MARGIN, X_NAME = MARGIN + 30, X_RIGHT = PAGE_W - MARGIN;
    const double name_w = X_RIGHT - 90 - X_NAME;
    pdf::PdfDocument doc("Morvel Quote");
    pdf::Page* page = nullptr;
    double y = 0;
    int page_no = 0;
    // Replaces `page` and resets `y`, so nothing may hold on to either across a call. The cabinet
    // column headings are not part of it and appear on the first page only.
    auto new_page = [&] {
        page = &doc.add_page(PAGE_W, PAGE_H);
        ++page_no;
        y = PAGE_H - MARGIN;
        const std::string title = linear ? "Per-metre quote" : "Detailed quote";
        page->text(MARGIN, y, page_no == 1 ? title : title + " (continued)", style(page_no == 1 ? 22 : 14, "F2"));
        page->text_right(X_RIGHT, y, day, style(10, "F1", 0.3));
        y -= 26;
        page->text(MARGIN, y, pdf::fit_text("Project: " + std::string(job), X_RIGHT - MARGIN, 11), style(11, "F2"));
        y -= 15;
        page->text(MARGIN, y, pdf::fit_text("Customer: " + std::string(customer), X_RIGHT - MARGIN, 11), style(11));
        y -= 22;
    };
    // Must come before the drawing it reserves for. The lowest 70 points stay free: the first
    // cabinet row sits at 710, so the 45th lands at 94 and the 46th, at 80, moves to a new page.
    auto room = [&](double needed) {
        if (y - needed < MARGIN + 20) new_page();
    };
    new_page();
    page->text(X_NO, y, "#", style(9, "F2", 0.3));
    page->text(X_NAME, y, "Cabinet", style(9, "F2", 0.3));
    page->text_right(X_RIGHT, y, linear ? "Run (m)" : "Parts", style(9, "F2", 0.3));
    y -= 5;
    page->line(MARGIN, y, X_RIGHT, y, {.width = 0.6, .gray = 0.5});
    y -= 14;
    int n = 0;
    for (const auto& c : cabinets) {
        room(14);
        page->text(X_NO, y, std::to_string(++n), style(10));
        page->text(X_NAME, y, pdf::fit_text(c.cabinet.empty() ? "(no cabinet)" : c.cabinet, name_w, 10), style(10));
        page->text_right(X_RIGHT, y,
                         linear ? util::fixed(c.length_m.value_or(0.0), 3) : std::to_string(c.parts), style(10));
        y -= 14;
    }
    if (cabinets.empty()) {
        page->text(X_NAME, y, "(no cabinets listed)", style(10, "F1", 0.4));
        y -= 14;
    }
    // These parts belong to no cabinet, so they carry no running number and do not enter the
    // cabinet count at the foot.
    for (const auto& g : quote.loose_parts) {
        if (g.parts <= 0) continue;
        room(14);
        page->text(X_NAME, y, pdf::fit_text(g.label + ": " + std::to_string(g.parts) + (g.parts == 1 ? " part" : " parts"), name_w, 10),
                   style(10));
        y -= 14;
    }
    if (linear && !quote.lines.empty()) {
        room(34);
        y -= 10;
        page->text(MARGIN, y, "Priced", style(9, "F2", 0.3));
        y -= 5;
        page->line(MARGIN, y, X_RIGHT, y, {.width = 0.6, .gray = 0.5});
        y -= 14;
        for (const auto& l : quote.lines) {
            room(14);
            page->text(X_NAME, y, pdf::fit_text(l.label, name_w, 10), style(10));
            page->text_right(X_RIGHT, y, quantity_text(l.qty) + " " + l.unit, style(10));
            y -= 14;
        }
    }
    // Asked for once for the rule and the total together, so a page break cannot part them.
    room(40);
    y -= 8;
    page->line(MARGIN, y, X_RIGHT, y, {.width = 1.0, .gray = 0.0});
    y -= 20;
    page->text(MARGIN, y, "TOTAL", style(14, "F2"));
    page->text_right(X_RIGHT, y, money(quote.currency, quote.total), style(14, "F2"));
    y -= 22;
    if (!quote.left_out.empty()) {
        // Reserves the heading and one line per entry. A text that wraps needs more, so each
        // wrapped piece asks for room again.
        room(14.0 * static_cast<double>(quote.left_out.size() + 1));
        page->text(MARGIN, y, "Not in this price:", style(9, "F2", 0.2));
        y -= 13;
        for (const auto& line : quote.left_out)
            for (const auto& part : pdf::wrap_text(line, X_RIGHT - X_NAME, 9, 3)) {
                room(13);
                page->text(X_NAME, y, part, style(9, "F1", 0.2));
                y -= 13;
            }
        y -= 6;
    }
    room(14);
    page->text(MARGIN, y, std::to_string(cabinets.size()) + " cabinet(s). Prepared with Morvel.", style(8, "F1", 0.45));
    return doc.render();
}

// Writes the internal costing, with the rates, waste and margin that the PDF leaves out. The
// blocks differ by model, but both end with the same closing figures.
std::string build_costing_csv(const Quote& quote, std::string_view job, units::Unit unit_) {
    const std::string unit(units::code(unit_));
    // Texts from outside (the job, the currency, materials, labels) with
    // their control characters shown as escapes: a NUL or a line break in a
    // name cannot split a row or end the file early for a reader.
    auto cell = [](std::string_view text) { return takeoff::text_cell(util::escape_controls(text)); };
    std::vector<std::string> lines;
    // A non-finite value is written as 0, so no cell holds "inf" or "nan".
    auto num = [](double v, int decimals) { return util::fixed(std::isfinite(v) ? v : 0.0, decimals); };
    auto cents = [&](double v) { return num(v, 2); };
    // Joins the cells as they are, so each text must go through `cell` first; numbers are passed
    // bare.
    auto row = [&](std::vector<std::string> cells) { lines.push_back(util::join(cells, ",")); };
    row({cell("Morvel costing")});
    row({cell("Job"), cell(job)});
    row({cell("Model"), cell(quote.model)});
    row({cell("Unit"), cell(unit)});
    row({cell("Currency"), cell(quote.currency)});
    row({cell("Cabinets"), std::to_string(quote.counts.cabinets)});
    if (!quote.priced_on.empty()) row({cell("Priced on"), cell(quote.priced_on)});
    lines.push_back("");
    if (quote.model == MODEL_LINEAR) {
        row({cell("Item"), cell("Qty"), cell("Unit"), cell("Rate"), cell("Cost")});
        for (const auto& l : quote.lines)
            row({cell(l.label), util::format("%g", l.qty), cell(l.unit), cents(l.rate), cents(l.cost)});
    } else {
        row({cell("Parts"), std::to_string(quote.counts.parts)});
        row({cell("Drilled holes"), std::to_string(quote.counts.holes)});
        lines.push_back("");
        row({cell("Material"), cell("Thickness (" + std::string(unit) + ")"), cell("Finish"),
             cell("Sheets"), cell("Yield %"), cell("Waste %"), cell("Cost / sheet"),
             cell("Price source"), cell("Cost"), cell("Waste cost"), cell("Board (" + std::string(unit) + ")")});
        for (const auto& m : quote.material.rows) {
            // Clamped as in the calculator, so yield and waste add up to 100 and agree with the
            // waste cost.
            const double yield = std::clamp(std::isfinite(m.row.util_pct) ? m.row.util_pct : 0.0, 0.0, 100.0);
            row({cell(m.row.material), util::format("%g", m.row.thickness), cell(m.row.color),
                 std::to_string(m.row.sheets), num(yield, 1), num(100.0 - yield, 1), cents(m.cost_per_sheet),
                 cell(m.own_cost ? "own" : "default"), cents(m.cost), cents(m.waste_cost),
                 m.row.sheet_w && m.row.sheet_h
                     ? cell(util::format("%g x %g", *m.row.sheet_w, *m.row.sheet_h))
                     : std::string()});
        }
        // Lumber has its own row because it is inside the material total but not in the sheet
        // count. The empty cells keep its rate and cost under the right columns.
        if (const auto& lb = quote.material.lumber; lb.sticks > 0)
            row({cell("Face-frame lumber " + lb.section), "", "", cell(std::to_string(lb.sticks) + " stick(s)"), "",
                 "", cents(lb.rate), cell("per stick"), cents(lb.cost), ""});
        row({cell("Material total"), "", "", std::to_string(quote.material.sheets), "", "", "", "",
             cents(quote.material.cost), cents(quote.material.waste_cost)});
        lines.push_back("");
        row({cell("Hardware"), cell("Qty"), cell("Unit cost"), cell("Cost")});
        for (const auto& h : quote.hardware.items)
            row({cell(h.label), std::to_string(h.qty), cents(h.rate), cents(h.cost)});
        row({cell("Hardware total"), "", "", cents(quote.hardware.cost)});
        lines.push_back("");
        row({cell("Labor"), cell("Mode"), cell("Rate"), cell("Minutes"), cell("Cost")});
        row({cell("Labor"), cell(labor_mode_text(quote.labor.mode)), cents(quote.labor.rate),
             quote.labor.minutes ? num(*quote.labor.minutes, 1) : std::string(), cents(quote.labor.cost)});
    }
    lines.push_back("");
    row({cell("Subtotal"), cents(quote.subtotal)});
    row({cell("Markup %"), num(quote.markup_pct, 2)});
    row({cell("Markup"), cents(quote.markup_amt)});
    row({cell("Total"), cents(quote.total)});
    row({cell("Margin"), cents(quote.margin)});
    row({cell("Margin %"), num(quote.margin_pct, 2)});
    // Lines are joined by plain line feeds, and the last one is closed as well.
    return util::join(lines, "\n") + "\n";
}

}  // namespace morvel::pricing
