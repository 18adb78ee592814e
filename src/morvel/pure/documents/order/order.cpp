/*
 * Turns a job's nested sheet groups, edge-band runs, lumber and hardware counts into purchase
 * lines grouped by supplier, then writes them as a CSV and a PDF. build_order does the arithmetic
 * and fills an OrderView; the two document builders only read that view, so a quantity is decided
 * in one place. SKU, supplier and pack size come from a catalogue file in the settings folder,
 * looked up by each line's key. write_order renders and saves both documents, then adds blank
 * catalogue entries for keys the file does not yet hold. Catalogue trouble ends as a warning in a
 * report, while an absurd quantity or a document that cannot be written throws.
 */
#include "morvel/pure/documents/order/order.h"

#include <algorithm>

#include <locale.h>
#include <wctype.h>

#include <cmath>
#include <regex>
#include <stdexcept>

#include "morvel/pure/documents/pdf.h"
#include "morvel/pure/price_book/pricing.h"
#include "morvel/pure/standards_store/hardware_items.h"
#include "morvel/pure/standards_store/sheet_stock.h"
#include "morvel/pure/standards_store/standards.h"
#include "takeoff/reports.h"
#include "util/csv.h"
#include "util/files.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::order {

namespace {

// Taken off before each ceil so that floating-point noise does not buy one more. 50 sheets with
// 10% spare compute to 55.00000000000001, which a bare ceil would make 56. It also serves as the
// tape length in metres below which no tape is ordered.
constexpr double TOLERANCE = 1e-9;
const std::string MIDDLE_DOT = "\xC2\xB7";
const std::string DASH = "\xE2\x80\x94";

// Stands in for NaN and infinity, which would otherwise print as words in a detail text or spread
// through a sum.
double finite_or(double v, double d) { return std::isfinite(v) ? v : d; }

// A quantity as a whole number; beyond any real purchase it is an error
// rather than an overflow.
long long whole(double v, std::string_view what) {
    // The limit lies far inside the range of long long, where converting a larger double would be
    // undefined behaviour. The cast drops any fraction, so callers apply ceil or trunc first,
    // according to the rounding they want.
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        throw std::range_error("Supplier order: the quantity of " + std::string(what) + " is out of range");
    return static_cast<long long>(v);
}

// Lets a catalogue hold a SKU typed as a number: 12345 without quotes becomes "12345". Values that
// truthy rejects become "", which the order treats as not filled in.
std::string text_of(const util::OrderedJson& v) {
    if (!standards::truthy(v)) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return "True";
    // Tested ahead of the signed case so that a number above the largest long long keeps its
    // digits.
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) return util::repr(v.get<double>());
    return util::compact_json(v);
}

// Missing and Unreadable must stay apart: a missing file may be created with blank entries, but an
// unreadable one may hold the shop's own data and must not be overwritten.
enum class FileState { Missing, Ok, Unreadable };
struct CatalogFile {
    FileState state = FileState::Missing;
    Catalog catalog;
    std::string problem;  // why it is unreadable
};

// Reports failures through state and problem for the callers to word. The catalogue is filled only
// once the whole text has parsed to an object, so any other outcome carries an empty one.
CatalogFile read_catalog_file() {
    CatalogFile out;
    std::filesystem::path path;
    try {
        path = catalog_path();
    } catch (const std::exception& e) {
        out.state = FileState::Unreadable;
        out.problem = std::string("the settings folder cannot be named: ") + e.what();
        return out;
    }
    // The error_code form separates "not there" from "could not look", such as a folder without
    // permission. Only the first may count as Missing.
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) {
        out.state = FileState::Unreadable;
        out.problem = path.string() + ": " + ec.message();
        return out;
    }
    if (!exists) return out;
    // Set before the reading starts, so each early return below already reports failure and needs
    // to add only its problem. Ok is set at the very end.
    out.state = FileState::Unreadable;
    std::string text;
    try {
        text = util::read_file(path);
    } catch (const std::exception& e) {
        out.problem = e.what();
        return out;
    }
    if (!util::utf8_valid(text)) {
        out.problem = path.string() + " is not UTF-8 text";
        return out;
    }
    util::OrderedJson data;
    try {
        data = util::parse_json(text, {.reject_bom = true});
    } catch (const util::JsonError& e) {
        out.problem = path.string() + ": " + e.what();
        return out;
    }
    if (!data.is_object()) {
        out.problem = path.string() + " does not hold one JSON object";
        return out;
    }
    for (const auto& [key, value] : data.items()) out.catalog[key] = _norm_entry(value);
    out.state = FileState::Ok;
    return out;
}

// A null report means the caller does not want the warnings, and the text is dropped.
void warn(util::Report* warnings, std::string text) {
    if (warnings) warnings->line(std::move(text));
}

// Letters and digits of any script, as a Unicode-aware test counts them.
bool is_alnum(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Created once, on the first non-ASCII character, and kept for the life of the process. Naming
    // the locale keeps the answer independent of whichever one the program has set.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!loc) return true;  // no table: keep the character rather than lose the name
    return iswalnum_l(static_cast<wint_t>(c), loc) != 0;
}

// With a pack the amount can be fractional: 6 wanted in packs of 2.5 is an order of 7.5. Without
// one the whole count is printed, with no detour through a double.
std::string order_qty_text(const OrderLine& l) {
    return l.pack > 0.0 ? util::repr(l.order_qty) : std::to_string(l.qty);
}

}  // namespace

// The unit table is in centimetres, so millimetres (0.1 cm) give 0.001.
double _m_per_unit(units::Unit unit) { return units::row(unit).cm / 100.0; }

// Reads a number leniently from JSON and falls back to d for whatever is not a finite number:
// null, lists, objects, or text such as "12 mm". Callers pass the value already in force as d, so
// a bad setting changes nothing.
double _f(const util::OrderedJson& v, double d) {
    std::optional<double> x;
    if (v.is_boolean()) {
        x = v.get<bool>() ? 1.0 : 0.0;
    } else if (v.is_number()) {
        x = v.get<double>();
    } else if (v.is_string()) {
        // The pattern must match the whole text because strtod alone would accept "inf", "nan",
        // hexadecimal and trailing words. "1e999" passes the pattern but overflows to infinity,
        // and the finite check below turns it into d.
        static const std::regex DECIMAL(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)");
        const std::string s = util::unicode_strip(v.get<std::string>());
        if (std::regex_match(s, DECIMAL)) x = std::strtod(s.c_str(), nullptr);
    }
    if (x && std::isfinite(*x)) return *x;
    return d;
}

// Starts from the built-in values and lets the active standard's "ordering" section replace them
// one by one. A missing section, or a bad value in it, leaves the built-in in place.
OrderingSettings ordering_defaults() {
    OrderingSettings out = DEFAULT_ORDERING;
    const auto& standard = standards::active();
    if (!standard.is_object()) return out;
    const auto it = standard.find("ordering");
    if (it == standard.end() || !it->is_object()) return out;
    const auto& section = *it;
    if (section.contains("spare_sheets_pct")) out.spare_sheets_pct = _f(section["spare_sheets_pct"], out.spare_sheets_pct);
    if (section.contains("band_roll_m")) out.band_roll_m = _f(section["band_roll_m"], out.band_roll_m);
    if (section.contains("band_spare_pct")) out.band_spare_pct = _f(section["band_spare_pct"], out.band_spare_pct);
    return out;
}

// ---- the catalogue ------------------------------------------------------------

std::filesystem::path catalog_path() { return pricing::settings_dir() / std::string(CATALOG_FILE); }

// A value that is not an object gives a blank entry, the same as an unfilled skeleton. Pack 0
// means that no pack size is set.
CatalogEntry _norm_entry(const util::OrderedJson& v) {
    CatalogEntry e;
    if (!v.is_object()) return e;
    for (const auto& [key, value] : v.items()) {
        if (key == "sku")
            e.sku = text_of(value);
        else if (key == "supplier")
            e.supplier = text_of(value);
        else if (key == "pack")
            e.pack = _f(value, 0.0);
        else
            e.extra[key] = value;
    }
    return e;
}

// A missing file passes silently with an empty catalogue, since a first order has none yet. Only
// an unreadable one warns.
Catalog load_catalog(util::Report* warnings) {
    auto file = read_catalog_file();
    if (file.state == FileState::Unreadable)
        warn(warnings, "Supplier catalogue could not be read, every line is unassigned: " + file.problem);
    return std::move(file.catalog);
}

std::string catalog_text(const Catalog& cat) {
    util::OrderedJson data = util::OrderedJson::object();
    for (const auto& [key, e] : cat) {
        // The extra keys go in first and the three known fields are set over them, so the known
        // fields win.
        util::OrderedJson entry = e.extra.is_object() ? e.extra : util::OrderedJson::object();
        entry["pack"] = e.pack;
        entry["sku"] = e.sku;
        entry["supplier"] = e.supplier;
        data[key] = std::move(entry);
    }
    return util::canonical_json(data);
}

// Does not throw on a failed save: the problem goes to the report and the same catalogue comes
// back, so the return value says nothing about success.
Catalog save_catalog(const Catalog& cat, util::Report* warnings) {
    try {
        const std::string text = catalog_text(cat);
        const auto path = catalog_path();
        const auto r = util::atomic_write(path, text);
        if (!r) warn(warnings, "Supplier catalogue not saved: " + r.error);
    } catch (const std::exception& e) {
        warn(warnings, std::string("Supplier catalogue not saved: ") + e.what());
    }
    return cat;
}

// Reads the file afresh instead of reusing the catalogue the order was built with, so entries
// edited in between are kept. The return value counts the new keys; whether they reached the disk
// is told only by the warnings.
int register_catalog_skeleton(const OrderView& order, util::Report* warnings) {
    auto file = read_catalog_file();
    if (file.state == FileState::Unreadable) {
        warn(warnings, "Supplier catalogue left untouched, no blank entries added: " + file.problem);
        return 0;
    }
    int added = 0;
    // emplace does nothing when the key exists, so filled entries are untouched and a key met
    // twice is counted once.
    for (const auto& group : order.suppliers)
        for (const auto& line : group.lines)
            if (!line.key.empty() && file.catalog.emplace(line.key, CatalogEntry{}).second) ++added;
    // With nothing new the file is not rewritten.
    if (added > 0) save_catalog(file.catalog, warnings);
    return added;
}

// The one source of sheet keys, used for sheets, tape and the not-stocked list. The unit is part
// of the label's making, and changing the wording would cut existing catalogue entries off from
// their lines.
std::string sheet_key(std::string_view material, double thickness, std::string_view color, units::Unit unit) {
    return pricing::combo_label(material, thickness, color, unit);
}

// ---- the ordering view --------------------------------------------------------

OrderLine _line(std::string_view key, std::string_view item, std::string_view detail, long long qty,
                std::string_view unit_name, const Catalog& catalog) {
    // A key the catalogue lacks is handled as a blank entry: no SKU, the unassigned supplier, no
    // pack.
    CatalogEntry entry;
    if (const auto it = catalog.find(std::string(key)); it != catalog.end()) entry = it->second;
    OrderLine l;
    l.key = key;
    l.item = item;
    l.detail = detail;
    l.qty = qty;
    l.unit = unit_name;
    l.sku = entry.sku;
    l.supplier = entry.supplier.empty() ? std::string(UNASSIGNED) : entry.supplier;
    l.pack = entry.pack;
    // Rounds up to full packs and gives the result in pieces, not packs: 13 wanted in packs of 5
    // is 2.6 packs, so 3 packs and an order of 15. A pack of zero or less orders the plain
    // quantity.
    l.order_qty = l.pack > 0.0 ? std::ceil(static_cast<double>(qty) / l.pack - TOLERANCE) * l.pack
                               : static_cast<double>(qty);
    return l;
}

// Collects lines in a fixed order (sheets, tape, lumber, hardware) and then splits them by
// supplier, which keeps that order inside each group. A quantity out of range throws from whole,
// and no partial view is returned.
OrderView build_order(const std::vector<takeoff::GroupRow>& group_rows, const BuildOrderOptions& opt) {
    OrderView view;
    view.job = opt.job;
    view.unit = opt.unit;
    const std::string unit_code(units::code(opt.unit));
    view.not_nested = opt.not_nested;
    view.not_in_order = opt.not_in_order;

    // Three layers, the later winning: the built-in values, the active standard, and this order's
    // own settings. Each is read field by field, so an order may override the spare percentage
    // alone.
    OrderingSettings s = ordering_defaults();
    if (opt.settings && opt.settings->is_object()) {
        const auto& o = *opt.settings;
        if (o.contains("spare_sheets_pct")) s.spare_sheets_pct = _f(o["spare_sheets_pct"], s.spare_sheets_pct);
        if (o.contains("band_roll_m")) s.band_roll_m = _f(o["band_roll_m"], s.band_roll_m);
        if (o.contains("band_spare_pct")) s.band_spare_pct = _f(o["band_spare_pct"], s.band_spare_pct);
    }
    // A catalogue handed in means the file is not read at all. Otherwise a reading problem lands
    // in this view's report.
    const Catalog catalog = opt.catalog ? *opt.catalog : load_catalog(&view.report);

    // A group thickness is rounded to 2 places in the order's unit: half
    // of that step is one thickness too.
    const std::vector<double> stocked = opt.stocked_cm ? *opt.stocked_cm : sheet_stock::stocked_thicknesses_cm();
    view.stocked = sheet_stock::list_text_mm(stocked);
    const double cm_per_unit = _m_per_unit(opt.unit) * 100.0;
    // In inches half a step is 0.005 x 2.54 = 0.0127 cm. An 18 mm board is rounded to 0.71 in,
    // which is 1.8034 cm: 0.0034 cm off, yet still 18 mm. With a tighter limit such boards would
    // be refused as not stocked.
    const double same = std::max(sheet_stock::SAME_THICKNESS_CM, 0.005 * cm_per_unit + 1e-9);
    std::vector<OrderLine> lines;
    for (const auto& row : group_rows) {
        const int n = row.sheets;
        if (n <= 0) continue;
        const std::string key = sheet_key(row.stock.material, row.stock.thickness, row.stock.color, opt.unit);
        if (!sheet_stock::is_stocked(finite_or(row.stock.thickness, 0.0) * cm_per_unit, stocked, same)) {
            // The row is taken out of the order but kept in the view with its part and board
            // counts, so both documents can say what still has to be made. The report carries the
            // same news for the caller.
            view.not_stocked.push_back({key, row.stock.thickness, n, row.parts});
            view.report.line("Supplier order: no sheet of " + key + " is ordered: " +
                             util::format("%g", row.stock.thickness) + " " + unit_code +
                             " is not a thickness the shop stocks (" + view.stocked + "); its " +
                             std::to_string(row.parts) + " part(s) on " + std::to_string(n) +
                             " board(s) need making another way");
            continue;
        }
        // Spare is added per group and rounded up: 7 sheets with 10% are 7.7, so 8 are ordered.
        // The detail text keeps the 7 the nesting used.
        const long long qty = whole(std::ceil(n * (1.0 + s.spare_sheets_pct / 100.0) - TOLERANCE), key);
        const std::string detail = util::fixed(finite_or(row.sheet_w, 0.0), 0) + " x " +
                                   util::fixed(finite_or(row.sheet_h, 0.0), 0) + " " + unit_code + " sheet " +
                                   MIDDLE_DOT + " pack used " + std::to_string(n) + " @ " +
                                   util::fixed(finite_or(row.util_pct, 0.0), 0) + "% util";
        lines.push_back(_line(key, key, detail, qty, "sheet(s)", catalog));
    }

    // Edge tape: one line per thickness, material and finish of the banded
    // parts (their combination label, as the sheets are keyed), or one line
    // for the whole total when the caller gives no runs.
    std::string tape = "Edge banding tape";
    if (opt.band_thickness_mm) tape += " " + util::fixed(finite_or(*opt.band_thickness_mm, 0.0), 1) + "mm";
    std::vector<std::pair<std::string, double>> tapes;  // (combination, length in unit); "" for the total
    if (opt.band_runs.empty()) {
        tapes.emplace_back("", finite_or(opt.band_total_unit, 0.0));
    } else {
        for (const auto& run : opt.band_runs) {
            const std::string combo = sheet_key(run.material, finite_or(run.thickness, 0.0), run.finish, opt.unit);
            // Runs of one combination are summed before any rounding, so two short runs share a
            // roll instead of buying one each. A linear search in a vector keeps the combinations
            // in the order they first appear.
            auto it = std::find_if(tapes.begin(), tapes.end(), [&](const auto& t) { return t.first == combo; });
            if (it == tapes.end()) it = tapes.insert(tapes.end(), {combo, 0.0});
            it->second += finite_or(run.length_unit, 0.0);
        }
    }
    bool roll_warned = false;
    for (const auto& [combo, length] : tapes) {
        const double metres = length * _m_per_unit(opt.unit);
        // Written as a negation so that NaN is skipped along with zero and negative lengths.
        if (!(metres > TOLERANCE)) continue;
        // With 10% spare and 50 m rolls, 48 m becomes 52.8 m and so 2 rolls.
        const double needed = metres * (1.0 + s.band_spare_pct / 100.0);
        double roll = s.band_roll_m;
        // A roll of zero or less would make the division below meaningless. The built-in length
        // replaces it for each tape, but the report mentions it once.
        if (!(roll > 0.0)) {
            if (!roll_warned)
                view.report.line("Supplier order: an edge-tape roll length of " + util::repr(roll) +
                                   " m makes no sense; the built-in " +
                                   util::repr(DEFAULT_ORDERING.band_roll_m) + " m is used");
            roll_warned = true;
            roll = DEFAULT_ORDERING.band_roll_m;
        }
        const long long rolls = whole(std::ceil(needed / roll - TOLERANCE), "edge tape");
        const std::string detail = util::fixed(needed, 1) + " m needed (incl. " + util::fixed(s.band_spare_pct, 0) +
                                   "% spare) " + MIDDLE_DOT + " " + util::fixed(roll, 0) + " m rolls";
        // The total without runs has the bare band key; a combination's tape adds its label, so
        // each can have its own SKU and supplier in the catalogue.
        if (combo.empty())
            lines.push_back(_line(BAND_KEY, tape, detail, rolls, "roll(s)", catalog));
        else
            lines.push_back(_line(std::string(BAND_KEY) + " " + combo, tape + " for " + combo, detail, rolls,
                                  "roll(s)", catalog));
    }

    // Face-frame lumber: the stock sticks its members are cut from, by their
    // section, as a sheet is by its combination.
    if (opt.lumber && opt.lumber->sticks > 0) {
        const auto& lb = *opt.lumber;
        const std::string item = "Face-frame lumber" + (lb.section.empty() ? std::string() : " " + lb.section);
        const std::string detail = util::fixed(finite_or(lb.stock_length, 0.0), 1) + " " + unit_code + " stock " +
                                   MIDDLE_DOT + " " + std::to_string(lb.members) + " member(s)";
        const std::string key =
            std::string(LUMBER_KEY) + (lb.section.empty() ? std::string() : " " + lb.section);
        lines.push_back(_line(key, item, detail, lb.sticks, "stick(s)", catalog));
    }

    // Walks the table rather than the given counts, which fixes the order of the lines and leaves
    // out keys the table does not know.
    for (const auto& item : hardware_items::ITEMS) {
        const std::string_view key = item.key, label = item.order_label;
        const auto it = opt.hardware.find(std::string(key));
        if (it == opt.hardware.end()) continue;
        // A fraction is cut off, not rounded up: 2.9 gives 2, and 0.5 gives no line.
        const long long n = whole(std::trunc(finite_or(it->second, 0.0)), key);
        if (n > 0) lines.push_back(_line(key, label, "counted from the model", n, "pc(s)", catalog));
    }

    // The map sorts suppliers by name. Unassigned lines are held apart so that their group comes
    // last wherever its name would sort.
    std::map<std::string, std::vector<OrderLine>> named;
    std::vector<OrderLine> unassigned;
    for (auto& l : lines) {
        // Both counters read the line before it is moved into its group.
        ++view.n_lines;
        if (l.sku.empty()) ++view.n_unmapped;
        if (l.supplier == UNASSIGNED)
            unassigned.push_back(std::move(l));
        else
            named[l.supplier].push_back(std::move(l));
    }
    for (auto& [name, group_lines] : named) view.suppliers.push_back({name, std::move(group_lines)});
    if (!unassigned.empty()) view.suppliers.push_back({std::string(UNASSIGNED), std::move(unassigned)});
    return view;
}

// ---- the documents ------------------------------------------------------------

namespace {
const std::string NOT_NESTED_HEADING =
    "--- Too big for their sheet: not nested, cut or buy apart ---";
// Shared by the CSV and the PDF. It quotes the stocked list build_order stored in the view, so it
// names the thicknesses the rows were checked against.
std::string not_stocked_heading(const OrderView& order) {
    return "--- Not ordered: a thickness the shop does not stock (it stocks " + order.stocked + ") ---";
}
}  // namespace

// Sections are separated by an empty line and each has its own column header, so this is several
// tables in one file. The exception sections appear only when they have rows.
std::string build_order_csv(const OrderView& order) {
    using takeoff::text_cell;
    std::vector<std::string> lines;
    lines.push_back(text_cell("Morvel Supplier Order") + "," + text_cell(order.job));
    for (const auto& group : order.suppliers) {
        lines.emplace_back();
        lines.push_back(text_cell("--- Supplier: " + group.name + " ---"));
        lines.emplace_back("Item,Detail,SKU,Qty,Unit,Pack,Order Qty");
        for (const auto& l : group.lines) {
            // An unset pack leaves the cell empty instead of showing 0.
            const std::string pack = l.pack != 0.0 ? util::format("%g", l.pack) : std::string();
            lines.push_back(text_cell(l.item) + "," + text_cell(l.detail) + "," + text_cell(l.sku) + "," +
                            std::to_string(l.qty) + "," + text_cell(l.unit) + "," + pack + "," + order_qty_text(l));
        }
    }
    if (!order.not_nested.empty()) {
        lines.emplace_back();
        lines.push_back(text_cell(NOT_NESTED_HEADING));
        lines.emplace_back("Part,Width,Height,Unit,Thickness,Material,Finish");
        for (const auto& p : order.not_nested)
            lines.push_back(text_cell(p.name) + "," + util::fixed(p.w, 1) + "," + util::fixed(p.h, 1) + "," +
                            text_cell(units::code(order.unit)) + "," + util::format("%g", p.thickness) + "," +
                            text_cell(p.material) + "," + text_cell(p.color));
    }
    if (!order.not_stocked.empty()) {
        lines.emplace_back();
        lines.push_back(text_cell(not_stocked_heading(order)));
        lines.emplace_back("Item,Thickness,Unit,Parts,Boards");
        for (const auto& n : order.not_stocked)
            lines.push_back(text_cell(n.item) + "," + util::format("%g", n.thickness) + "," + text_cell(units::code(order.unit)) +
                            "," + std::to_string(n.parts) + "," + std::to_string(n.boards));
    }
    if (!order.not_in_order.empty()) {
        lines.emplace_back();
        lines.push_back(text_cell(order.not_in_order));
    }
    lines.emplace_back();
    // The entries this sentence speaks of are added by register_catalog_skeleton, which
    // write_order calls once both files are on disk.
    lines.push_back(text_cell("Fill SKUs / suppliers / pack sizes in " + std::string(CATALOG_FILE) + " " + DASH +
                              " every item above already has a skeleton entry."));
    return util::join(lines, "\n") + "\n";
}

// Lays out each supplier on pages of its own, so a group can be sent alone, followed by pages for
// the parts and boards not ordered. y starts near the top and shrinks as lines are added.
std::string build_order_pdf(const OrderView& order, std::string_view date_str) {
    const std::string unit_code(units::code(order.unit));
    constexpr double X_ITEM = detail::MARGIN, X_SKU = 330.0, X_QTY = 430.0, X_ORD = 500.0;
    auto st = [](double size, std::string_view font = "F1", double gray = 0.0) {
        return pdf::TextStyle{.size = size, .font = std::string(font), .gray = gray};
    };
    pdf::PdfDocument doc("Morvel Supplier Order");
    for (const auto& group : order.suppliers) {
        pdf::Page* page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
        double y = detail::PAGE_H - detail::MARGIN;
        page->text(detail::MARGIN, y, "PURCHASE ORDER", st(16, "F2"));
        page->text_right(detail::PAGE_W - detail::MARGIN, y, group.name, st(12, "F2"));
        y -= 16;
        std::string job_line = "Job: " + order.job;
        if (!date_str.empty()) job_line += "   " + MIDDLE_DOT + "   " + std::string(date_str);
        page->text(detail::MARGIN, y, job_line, st(9, "F1", 0.35));
        y -= 14;
        if (!order.not_in_order.empty()) {
            // Wrapped at the same size and font it is drawn with; a mismatch would let lines run
            // past the right margin.
            for (const auto& line : pdf::wrap_text(order.not_in_order, detail::PAGE_W - 2 * detail::MARGIN, 8, 4, "F2")) {
                page->text(detail::MARGIN, y, line, st(8, "F2", 0.2));
                y -= 11;
            }
            y -= 3;
        }
        page->line(detail::MARGIN, y, detail::PAGE_W - detail::MARGIN, y, {.width = 1.0, .gray = 0.0});
        y -= 14;
        page->text(X_ITEM, y, "Item", st(8, "F2", 0.3));
        page->text(X_SKU, y, "SKU", st(8, "F2", 0.3));
        page->text(X_QTY, y, "Qty", st(8, "F2", 0.3));
        page->text(X_ORD, y, "Order", st(8, "F2", 0.3));
        y -= 4;
        page->line(detail::MARGIN, y, detail::PAGE_W - detail::MARGIN, y, {.width = 0.5, .gray = 0.6});
        y -= 12;
        for (const auto& l : group.lines) {
            // An item takes two lines, 11 + 13 = 24 points, so a reserve of 30 keeps its detail on
            // the same page and above the margin. The page pointer is replaced at each break, and
            // the column headings are not repeated.
            if (y < detail::MARGIN + 30) {
                page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
                y = detail::PAGE_H - detail::MARGIN;
            }
            // Cut to the column's width less 8 points, so a long name cannot run into the SKU.
            page->text(X_ITEM, y, pdf::fit_text(l.item, X_SKU - X_ITEM - 8, 9), st(9));
            page->text(X_SKU, y, pdf::fit_text(l.sku.empty() ? DASH : l.sku, X_QTY - X_SKU - 8, 9), st(9));
            page->text(X_QTY, y, std::to_string(l.qty) + " " + l.unit, st(9));
            page->text(X_ORD, y, order_qty_text(l), st(9, "F2"));
            y -= 11;
            page->text(X_ITEM + 12, y, pdf::fit_text(l.detail, detail::PAGE_W - 2 * detail::MARGIN - 12, 7), st(7, "F1", 0.45));
            y -= 13;
        }
        y -= 6;
        page->line(detail::MARGIN, y, detail::PAGE_W - detail::MARGIN, y, {.width = 0.5, .gray = 0.6});
        y -= 12;
        page->text(detail::MARGIN, y,
                   std::to_string(group.lines.size()) + " line(s).  Generated by Morvel " + DASH +
                       " quantities from the nested job; verify before ordering.",
                   st(7, "F1", 0.45));
    }
    if (!order.not_nested.empty()) {
        pdf::Page* page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
        double y = detail::PAGE_H - detail::MARGIN;
        page->text(detail::MARGIN, y, NOT_NESTED_HEADING, st(12, "F2"));
        y -= 16;
        page->text(detail::MARGIN, y, "Job: " + order.job, st(9, "F1", 0.35));
        y -= 18;
        for (const auto& p : order.not_nested) {
            if (y < detail::MARGIN + 30) {
                page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
                y = detail::PAGE_H - detail::MARGIN;
            }
            // The 200 point limit keeps the name clear of the size column at 250.
            page->text(detail::MARGIN, y, pdf::fit_text(p.name, 200, 9), st(9));
            page->text(250.0, y,
                       util::fixed(p.w, 0) + " x " + util::fixed(p.h, 0) + " " + unit_code + "  " +
                           util::format("%g", p.thickness) + " " + unit_code + "  " + p.material +
                           (p.color.empty() ? std::string() : " / " + p.color),
                       st(9));
            y -= 13;
        }
    }
    if (!order.not_stocked.empty()) {
        pdf::Page* page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
        double y = detail::PAGE_H - detail::MARGIN;
        for (const auto& line : pdf::wrap_text(not_stocked_heading(order), detail::PAGE_W - 2 * detail::MARGIN, 12, 4, "F2")) {
            page->text(detail::MARGIN, y, line, st(12, "F2"));
            y -= 16;
        }
        page->text(detail::MARGIN, y, "Job: " + order.job, st(9, "F1", 0.35));
        y -= 18;
        for (const auto& n : order.not_stocked) {
            if (y < detail::MARGIN + 30) {
                page = &doc.add_page(detail::PAGE_W, detail::PAGE_H);
                y = detail::PAGE_H - detail::MARGIN;
            }
            page->text(detail::MARGIN, y, pdf::fit_text(n.item, 280, 9), st(9));
            page->text(330.0, y,
                       util::format("%g", n.thickness) + " " + unit_code + "  " + std::to_string(n.parts) +
                           " part(s) on " + std::to_string(n.boards) + " board(s)",
                       st(9));
            y -= 13;
        }
    }
    // None of the loops above has added a page in this case, so one is made here to tell the
    // reader that the order is empty.
    if (order.suppliers.empty() && order.not_nested.empty() && order.not_stocked.empty()) {
        auto& page = doc.add_page(detail::PAGE_W, detail::PAGE_H);
        page.text(detail::MARGIN, detail::PAGE_H - detail::MARGIN, "PURCHASE ORDER", st(16, "F2"));
        page.text(detail::MARGIN, detail::PAGE_H - detail::MARGIN - 20,
                  "Nothing to order " + DASH + " the job produced no sheet, tape or hardware lines.",
                  st(9, "F1", 0.35));
    }
    return doc.render();
}

// Replaces each other character with one underscore, counted by code point and not by byte: "Küche
// 3/4" becomes "Küche_3_4". Slashes go too, so a job name cannot point into another folder.
std::string _file_stem(std::string_view job) {
    if (job.empty()) return "Morvel";
    std::string out;
    for (char32_t c : util::utf8_decode(job)) {
        if (is_alnum(c) || c == '.' || c == '_' || c == '-')
            out += util::utf8_encode(c);
        else
            out += '_';
    }
    return out;
}

OrderFiles write_order(const std::filesystem::path& dirpath, std::string_view job, const OrderView& order,
                       std::string_view timestamp, std::string_view date_str) {
    // Both documents are built in memory before the first write, so an error while building leaves
    // no file behind.
    const std::string csv = util::csv_file_bytes(build_order_csv(order));
    const std::string pdf_bytes = build_order_pdf(order, date_str);
    const std::string stem = _file_stem(job);
    OrderFiles files;
    files.csv_path = dirpath / (stem + "_order_" + std::string(timestamp) + ".csv");
    files.pdf_path = dirpath / (stem + "_order_" + std::string(timestamp) + ".pdf");
    // The pairs hold pointers, which spares copying the file contents into the list. The CSV goes
    // first: if the PDF then fails, the CSV stays and the catalogue is not touched.
    for (const auto& [path, bytes] : {std::pair{&files.csv_path, &csv}, std::pair{&files.pdf_path, &pdf_bytes}}) {
        const auto r = util::atomic_write(*path, *bytes);
        if (!r) throw std::runtime_error("Supplier order: cannot write " + path->string() + ": " + r.error);
    }
    // Comes last because it is the optional step: its problems are only noted in files.report, and
    // the order's files still count as written.
    register_catalog_skeleton(order, &files.report);
    return files;
}

}  // namespace morvel::order
