// The supplier order of a cut-list run: what the job needs to buy, grouped
// per supplier. Full sheets per material, thickness and finish come from the
// nesting result with a spare allowance, edge tape in rolls from the banding
// total, hardware from the model's counts; every line is mapped to the
// shop's article number (SKU), supplier and pack size through the supplier
// catalogue, suppliers.json in the settings folder, which every order extends
// with a blank entry for each item it has not seen before. Written as a CSV
// for a spreadsheet and a PDF purchase order, one section or page per
// supplier.
//
// Pure: no host calls. It cannot log, so whatever goes wrong on the way that
// does not stop the order (an unreadable catalogue, a catalogue that cannot
// be saved, a roll length that makes no sense) comes back as warning lines
// for the caller to log.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "takeoff/nest_drive.h"
#include "units.h"
#include "util/json.h"
#include "util/report.h"

namespace morvel::order {

inline constexpr std::string_view CATALOG_FILE = "suppliers.json";
inline constexpr std::string_view UNASSIGNED = "(unassigned)";
inline constexpr std::string_view BAND_KEY = "bandrules";

// The ordering settings (the "ordering" section of the shop standard).
struct OrderingSettings {
    double spare_sheets_pct = 0.0;  // percent of the nested sheet count
    double band_roll_m = 50.0;      // metres of tape per roll
    double band_spare_pct = 10.0;   // percent of the tape length
};
inline constexpr OrderingSettings DEFAULT_ORDERING{};

// Metres in one unit of length.
double _m_per_unit(units::Unit unit);

// A stored value as a real: numbers as they are, true and false as 1 and 0,
// text that spells a decimal number (white space around allowed) as that
// number; `d` for anything else, and for values that are not finite
// (infinity and not-a-number, written or overflowing), so that quantities
// always stay defined.
double _f(const util::OrderedJson& v, double d = 0.0);

// The ordering settings in force: the active standard's "ordering" section
// over DEFAULT_ORDERING, key by key, each through _f with the built-in value
// as fallback; a missing section, or one that is not a record, gives the
// built-in values.
OrderingSettings ordering_defaults();

// ---- the supplier catalogue ---------------------------------------------------

struct CatalogEntry {
    std::string sku;       // the shop's article number; empty when not set
    std::string supplier;  // empty when not set
    double pack = 0.0;     // pack size; 0 or less: bought singly
    // Members the shop added (a note, a price): kept as they are, so a
    // rewrite never drops them.
    util::OrderedJson extra = util::OrderedJson::object();

    bool operator==(const CatalogEntry&) const = default;
};
// Item key -> entry, in code-point order of the keys.
using Catalog = std::map<std::string, CatalogEntry>;

// <settings folder>/suppliers.json; throws when the folder cannot be named.
std::filesystem::path catalog_path();

// One entry from any stored value: "sku" and "supplier" as text when they are
// set (a number in its plain form, an empty or false value as ""), "pack"
// through _f with 0.0; a value that is not a record gives a blank entry.
CatalogEntry _norm_entry(const util::OrderedJson& v);

// The stored catalogue. Never throws: a missing file is an empty catalogue;
// one that exists but cannot be read (no UTF-8, a byte-order mark, bad JSON,
// a top level that is not an object) is empty too, with a warning.
Catalog load_catalog(util::Report* warnings = nullptr);

// The catalogue as the file holds it: keys sorted at every level, two-space
// indent, ASCII with \u escapes, no line feed at the end.
std::string catalog_text(const Catalog& cat);

// Writes `cat` whole (temporary file and rename) and returns it. Never
// throws on the file: a failed write leaves the old file and adds a warning.
Catalog save_catalog(const Catalog& cat, util::Report* warnings = nullptr);

// ---- the ordering view --------------------------------------------------------

struct OrderLine {
    std::string key;     // item key, also the catalogue key
    std::string item;
    std::string detail;
    long long qty = 0;   // in the line's unit
    std::string unit;    // "sheet(s)", "roll(s)", "stick(s)" or "pc(s)"
    std::string sku;     // empty when not mapped
    std::string supplier;
    double pack = 0.0;
    // qty rounded up to whole packs when pack > 0, else qty.
    double order_qty = 0.0;
};

// A part the nesting left out (longer or wider than every board of its
// stock): it is made all the same, so the order lists it, apart from the
// sheets, for the shop to cut from a larger board or buy in.
struct NotNestedPart {
    std::string name;
    double w = 0.0, h = 0.0;  // in the order's unit
    std::string material;
    double thickness = 0.0;
    std::string color;
};

// A stock the nesting laid onto boards of a thickness the shop's material
// list (sheet_stock) does not hold: no sheet of it is ordered, and the order
// says so under its own heading, for the parts to be made another way.
struct NotStockedSheet {
    std::string item;        // the sheet line it would have been (sheet_key)
    double thickness = 0.0;  // in the order's unit, as nested
    int boards = 0;
    int parts = 0;
};

struct SupplierGroup {
    std::string name;
    std::vector<OrderLine> lines;
};

struct OrderView {
    std::string job;
    units::Unit unit = units::Unit::Mm;
    std::vector<SupplierGroup> suppliers;  // named suppliers ascending, UNASSIGNED last
    int n_lines = 0;
    int n_unmapped = 0;  // lines without a SKU
    std::vector<NotNestedPart> not_nested;
    std::vector<NotStockedSheet> not_stocked;
    std::string stocked;       // the material list's thicknesses, as the shop reads them
    std::string not_in_order;  // what the order does not list (left_out::order_line); "" when nothing
    util::Report report;  // warning lines, for the caller's log
};

// The banded edges of the parts of one thickness, material and finish: the
// tape a bander loads for them.
struct BandRun {
    std::string material;
    double thickness = 0.0;  // of the parts, in `unit`
    std::string finish;
    double length_unit = 0.0;  // banded edge length, in `unit`
};

// The face-frame lumber of a run: the stock sticks its members are cut from.
struct LumberOrder {
    int sticks = 0;
    int members = 0;
    double stock_length = 0.0;  // one stick, in the order's unit
    std::string section;        // "19.05 × 38.1 mm"
};
inline constexpr std::string_view LUMBER_KEY = "lumber";

struct BuildOrderOptions {
    units::Unit unit = units::Unit::Mm;       // of the group rows and the band total
    double band_total_unit = 0.0;             // total banded edge length in `unit`; used without band_runs
    // One tape line per thickness, material and finish (merged when listed
    // twice); when given, band_total_unit is not read.
    std::vector<BandRun> band_runs;
    std::optional<double> band_thickness_mm;  // for the tape's label; none leaves it out
    std::map<std::string, double> hardware;   // item key -> count
    std::string job = "Morvel";
    std::vector<NotNestedPart> not_nested;  // listed under their own heading
    std::optional<LumberOrder> lumber;      // a line of its own when it has sticks
    // What the order does not list (left_out::order_line), said on every
    // page of the PDF and in the CSV; "" says nothing.
    std::string not_in_order;
    // The board thicknesses the shop stocks (cm); none: the active
    // standard's (sheet_stock::stocked_thicknesses_cm).
    std::optional<std::vector<double>> stocked_cm;
    // Wins over the standard's settings key by key (values through _f).
    std::optional<util::OrderedJson> settings;
    // None: the stored catalogue.
    std::optional<Catalog> catalog;
};

OrderLine _line(std::string_view key, std::string_view item, std::string_view detail, long long qty,
                std::string_view unit_name, const Catalog& catalog);

// The order a finished run needs: one sheet line per group row that nested
// onto sheets (spare allowance added) of a stocked thickness (a row of any
// other thickness is no line: it is listed in not_stocked, with a warning), one tape line, the face frames' stock
// sticks (a line of their own, keyed LUMBER_KEY and its section), one line
// per hardware count above zero; grouped per supplier. The parts that were not nested
// follow under their own heading, each with its size and material. A roll length of 0 or less takes
// the built-in 50 m, with a warning.
OrderView build_order(const std::vector<takeoff::GroupRow>& group_rows, const BuildOrderOptions& opt = {});

// The key of a sheet-goods line: the price book's combination label.
std::string sheet_key(std::string_view material, double thickness, std::string_view color, units::Unit unit);

// Adds a blank entry to the stored catalogue for every item key of `order`
// that it lacks and saves it when it added any; returns how many. A file
// that exists but cannot be read is left untouched (nothing added, a
// warning), so the shop's work is never replaced by blank entries.
int register_catalog_skeleton(const OrderView& order, util::Report* warnings = nullptr);

// ---- the documents ------------------------------------------------------------

namespace detail {
// The order sheet's page (A4 portrait) and margin, points.
inline constexpr double PAGE_W = 595.0;
inline constexpr double PAGE_H = 842.0;
inline constexpr double MARGIN = 40.0;
}  // namespace detail

// The CSV text (without the byte-order mark): one section per supplier, text
// cells quoted and neutralised as the cut-list CSV writes them.
std::string build_order_csv(const OrderView& order);

// The PDF purchase order: a page (and continuation pages) per supplier.
std::string build_order_pdf(const OrderView& order, std::string_view date_str = "");

struct OrderFiles {
    std::filesystem::path csv_path;
    std::filesystem::path pdf_path;
    util::Report report;  // the catalogue's warning lines, for the caller's log
};

// "<stem>_order_<timestamp>.csv" (UTF-8 with a byte-order mark) and ".pdf" in
// the existing folder `dirpath`, the stem being `job` with every character
// other than letters, digits, ".", "_" and "-" replaced by "_" ("Morvel" for
// an empty job). Builds both documents first, then writes each whole; throws
// std::runtime_error when a file cannot be written (no empty or partial file
// is left). Then extends the catalogue.
OrderFiles write_order(const std::filesystem::path& dirpath, std::string_view job, const OrderView& order,
                       std::string_view timestamp, std::string_view date_str = "");

// The file stem write_order makes of a job name.
std::string _file_stem(std::string_view job);

}  // namespace morvel::order
