// The price book and the quote: the shop's rates stored as pricing.json in
// the settings folder, the label that names one material combination the
// same way whatever unit its thickness came in, the arithmetic of a detailed
// quote (sheets, hardware, labour) and of a per-linear-metre one, and the two
// documents a quote becomes: the customer's PDF and the shop's costing CSV.
//
// Pure: no host calls. It cannot log, so what goes wrong on the way without
// stopping the caller (an unreadable price book, a rate that is not a finite
// number) comes back as warning lines for the caller to log and show.
//
// Money is kept in cents: every line is rounded to two decimals as it is
// priced and every sum of lines is rounded again, so the figures of the
// documents add up exactly as printed (subtotal + markup = total).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "morvel/pure/standards_store/hardware_items.h"
#include "takeoff/nest_drive.h"
#include "units.h"
#include "util/report.h"

namespace morvel::pricing {

using Book = util::OrderedJson;

// Model and labour-mode ids as the book stores them.
inline constexpr std::string_view MODEL_DETAILED = "detailed";
inline constexpr std::string_view MODEL_LINEAR = "linear";
inline constexpr std::string_view LABOR_PER_CABINET = "per_cabinet";
inline constexpr std::string_view LABOR_TIME = "time";
// How the quote and the costing sheet name the labour mode: "per cabinet"
// or "by time".
inline std::string_view labor_mode_text(std::string_view mode) { return mode == LABOR_TIME ? "by time" : "per cabinet"; }

inline constexpr std::string_view PRICING_FILE = "pricing.json";
// Where an unreadable price book is kept when a save replaces it.
inline constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable";
// Nesting limit for the stored book (a file from outside).
inline constexpr std::size_t MAX_JSON_DEPTH = 32;

// The built-in price book: the pricing section of the built-in shop standard.
const Book& DEFAULT_PRICING();

// The settings folder: $MORVEL_SETTINGS_DIR when set and not empty, else
// ~/Documents/Morvel_Settings. Does not create it; throws when no home folder
// can be named.
std::filesystem::path settings_dir();
// <settings>/pricing.json.
std::filesystem::path pricing_path();

// "<material> <t>mm <color>": the thickness converted to millimetres from
// `unit` and
// rounded half-even to the nearest 0.5 mm, `t` in "%g" form; the colour left
// out when empty, "?" for an empty material. "Plywood" at 1.8 cm, 18 mm or
// 0.71 in with "White" all give "Plywood 18mm White". A thickness that is not
// a finite number throws std::invalid_argument.
std::string combo_label(std::string_view material, double thickness, std::string_view color, units::Unit unit);

// ---- the stored book ------------------------------------------------------------

// The book stored by save_pricing overlaid on DEFAULT_PRICING (maps merge
// key by key). A missing file gives the defaults; a file that cannot be read
// (not UTF-8 JSON, a byte-order mark, nested too deep, not an object) gives
// the defaults too, with a warning. Never throws.
Book load_pricing(util::Report* warnings = nullptr);

// Merges `book` into the stored book and writes it whole (canonical JSON,
// temporary file and rename). Maps merge key by key at every level, so the
// sheet costs of materials outside `book` and keys this module does not know
// stay as stored; a number that is not finite is not saved (the stored value
// stays) and gets a warning. A stored file that cannot be read is kept
// beside it as pricing.json.unreadable (-2, -3, ... when that name is taken)
// before the new book is written. False,
// with a warning, when nothing was written (no record given, the folder or
// the file cannot be written); the old file is then untouched. Never throws.
bool save_pricing(const Book& book, util::Report* warnings = nullptr);
// The text save_pricing writes: keys sorted, the book and its sections one
// key a line, indented two spaces a level; anything deeper (a list, a
// record within a section: none of the book's own keys) on one line, so
// that the text stays within a few times the size of what was read.
std::string book_text(const Book& book);

// The bounds of a book a run prices on: far beyond any shop's rates, and
// close enough that every sum of a quote stays exact in cents.
inline constexpr double MAX_BOOK_MONEY = 1'000'000.0;  // a cost per sheet, unit, cabinet, hour, metre or m2
inline constexpr double MIN_MARKUP_PCT = -100.0;       // a discount down to the whole price
inline constexpr double MAX_MARKUP_PCT = 1'000.0;
inline constexpr double MAX_BOOK_MINUTES = 10'000.0;   // labour minutes a job, a part or a hole
inline constexpr double MAX_TALL_THRESHOLD_MM = 10'000.0;
inline constexpr double MAX_FRIDGE_RUN_M = 100.0;
// The currency is put before every amount of every document ("$", "EUR ",
// "CHF "): a few characters.
inline constexpr std::size_t MAX_CURRENCY_CHARS = 16;

// Why the file at `path` is no price book to read ("is a FIFO, not a regular
// file"), or "" when it is a regular file (a symbolic link to one counts) or
// nothing is there. Never throws.
std::string book_file_problem(const std::filesystem::path& path);

// The stored book a run prices on without a dialog to say what it changed:
// the book when every value that prices has its type and lies within its
// bounds (money from 0 to MAX_BOOK_MONEY, markup_pct from MIN_MARKUP_PCT to
// MAX_MARKUP_PCT, minutes and the per-metre measures within theirs; a
// section a record, a flag true or false, the model, the currency and the
// labour mode texts), or the one line that says why not, naming the file, the
// key, what it holds and what is allowed ("Price book /s/pricing.json:
// sheet_cost_default is negative (-45.0); allowed: a number from 0 to
// 1000000"). A file that cannot be read, or is not a regular file, refuses
// the book too: nothing is renamed, nothing written. No file: the defaults.
// Never throws.
struct CheckedBook {
    std::optional<Book> book;  // the stored book overlaid on the defaults; none when refused
    std::string refusal;       // why the book is refused, when it is
};
CheckedBook read_checked_pricing();

// ---- what a quote is made of ------------------------------------------------------

// One priced part of a cabinet. `placement` tells copies of one cabinet
// apart (the path of the occurrence the part is seen through; empty for a
// part of no placement).
struct CabinetEntry {
    std::string cabinet;
    int qty = 1;
    std::string placement;
};

// One cabinet of the customer's list: its name, its part count (detailed
// quotes) or its billed run (per-metre quotes).
struct CabinetLine {
    std::string cabinet;
    int parts = 0;
    std::optional<double> length_m;
};

// Priced parts that belong to no cabinet (a cover panel or a wall run's
// skin placed as a component of its own), listed under the cabinets so that
// what is charged is shown: "Cover panels and skins: 3 parts".
struct PartGroup {
    std::string label;
    int parts = 0;
};
inline constexpr std::string_view COVER_PARTS_LABEL = "Cover panels and skins";
inline constexpr std::string_view OTHER_PARTS_LABEL = "Other parts";

// One line per cabinet and placement, in order of first appearance, `parts`
// the summed quantities: two placed copies of one cabinet are two cabinets.
std::vector<CabinetLine> cabinet_lines(const std::vector<CabinetEntry>& entries);

// The rates of the per-linear-metre model.
struct LinearRates {
    double cabinet_per_m = 350.0;
    double alu_drawer_each = 45.0;
    double glass_per_m = 120.0;
    double counter_per_m2 = 200.0;
    double tall_threshold_mm = 775.0;
    double fridge_run_m = 1.5;
    bool include_alu = true;
    bool include_glass = true;
    bool include_counter = true;
};
// The rates of a book's `linear` section: a key that is missing, null or
// not a number keeps the built-in value; a money rate that is not a finite
// number counts 0, the threshold or the fridge run the built-in value, each
// with a warning. A section that is not a record gives the built-in rates.
LinearRates linear_rates(const Book& linear, util::Report* warnings = nullptr);

// The billed run in cm: fridge_run_m x 100 for a fridge cabinet (`fridge`,
// or a lower-cased name that contains "fridge"); the height for a
// floor-standing cabinet taller than tall_threshold_mm; else the width. A
// missing cfg takes the built-in rates. 0 or less means the cabinet is not
// billed.
double cabinet_run_cm(std::string_view name, double width_cm, double height_cm, bool floor_standing,
                      const std::optional<LinearRates>& cfg, bool fridge = false);

struct Counts {
    int parts = 0;
    int holes = 0;
    int cabinets = 0;
};

// The hardware counts, one per item of morvel::hardware_items (which gives
// the items' keys, labels and built-in rates, in dialog and quoting order).
using HardwareCounts = hardware_items::Counts;

// What `n` feature records of one kind (their `type`) add to the counts: n
// drilled holes for a kind that is drilled (orvane::feature_kinds), and n of
// each hardware item counted by that kind. A kind outside the table adds
// nothing.
void count_features(Counts& counts, HardwareCounts& hardware, std::string_view kind, int n);

struct Measures {
    double cabinet_m = 0.0;
    int alu_drawers = 0;
    double glass_m = 0.0;
    double counter_m2 = 0.0;
};

// A material row of a detailed quote, in the run's unit: a nesting group row
// (all fields) or an estimated one (no parts, theo_min, sheet_w, sheet_h).
struct MaterialRow {
    std::string material;
    double thickness = 0.0;
    std::string color;
    int sheets = 0;
    double util_pct = 0.0;
    std::optional<int> parts;
    std::optional<int> theo_min;
    std::optional<double> sheet_w;
    std::optional<double> sheet_h;
};
// The cut-list engine's group rows as material rows.
std::vector<MaterialRow> rows_of(const std::vector<takeoff::GroupRow>& group_rows);

// One board of a nest as it stands (what the shop cuts), in cm: its stock,
// its size and the area its parts take on it (each part by its box).
struct NestBoard {
    std::string material;
    double thickness_cm = 0.0;
    std::string color;
    double width_cm = 0.0;
    double height_cm = 0.0;
    double used_cm2 = 0.0;
    int parts = 0;
};
// Material rows of the boards, in `unit`: one per combination and board
// size, each board counted once; utilisation is the parts' area over the
// row's boards (at most 100). Sorted by material, thickness, colour, then
// the larger board first.
std::vector<MaterialRow> rows_of_boards(const std::vector<NestBoard>& boards, units::Unit unit);

// The board a sheet cost is the price of, in the rows' unit: a row of
// boards of another size is priced by their area at that cost.
struct SheetSize {
    double width = 0.0;
    double height = 0.0;
};

// ---- the quote -----------------------------------------------------------------------

struct QuoteLine {
    std::string label;
    double qty = 0.0;
    std::string unit;
    double rate = 0.0;
    double cost = 0.0;
};

struct MaterialCost {
    MaterialRow row;
    std::string key;            // combo_label of the row
    double cost_per_sheet = 0.0;  // of one of the row's boards
    bool own_cost = false;      // from sheet_costs (else the default cost per sheet)
    double cost = 0.0;
    double waste_cost = 0.0;    // the share of the boards the parts leave unused
};

// The face frames' solid-wood stock of a detailed quote: whole sticks of the
// cut list's stock length, priced per stick at the book's "lumber_per_stick"
// (the built-in rate when the book has none).
struct LumberUse {
    int sticks = 0;
    std::string section;  // "19.05 × 38.1 mm"
};
inline constexpr std::string_view LUMBER_RATE_KEY = "lumber_per_stick";
struct LumberCost {
    int sticks = 0;
    std::string section;
    double rate = 0.0;
    double cost = 0.0;
};

struct HardwareCost {
    std::string key;
    std::string label;
    int qty = 0;
    double rate = 0.0;
    double cost = 0.0;
};

struct Quote {
    std::string currency;
    std::string model;  // MODEL_DETAILED or MODEL_LINEAR
    units::Unit unit = units::Unit::Mm;  // of the material rows
    double subtotal = 0.0;
    double markup_pct = 0.0;
    double markup_amt = 0.0;
    double total = 0.0;
    double margin = 0.0;
    double margin_pct = 0.0;
    Counts counts;
    // Per metre.
    std::vector<QuoteLine> lines;
    // Detailed.
    struct Material {
        double cost = 0.0;
        int sheets = 0;
        double waste_cost = 0.0;
        std::vector<MaterialCost> rows;
        LumberCost lumber;  // in `cost`; no sticks, no line
    } material;
    struct Hardware {
        double cost = 0.0;
        std::vector<HardwareCost> items;
    } hardware;
    struct Labor {
        std::string mode;  // LABOR_PER_CABINET or LABOR_TIME
        double cost = 0.0;
        double rate = 0.0;  // per cabinet or per hour
        std::optional<double> minutes;  // time mode only
    } labor;
    // Rates and amounts that were not finite numbers and counted 0, one
    // warning line each (the report's lines).
    util::Report report;
    // What the price leaves out, one line each ("MDF cover bottom
    // 2782 x 350 mm, Laminated MDF 18mm: too big for its sheet, material not
    // priced"); the quote document prints them under the total.
    std::vector<std::string> left_out;
    // Priced parts of no cabinet, by kind (detailed quotes).
    std::vector<PartGroup> loose_parts;
    // Which boards the material is priced on ("the nest of kitchen.morvel.json
    // as it stands", "the job's own pack"); the costing sheet says it.
    std::string priced_on;
};

// Detailed: material Σ sheets x sheet_costs[combo_label] (else
// sheet_cost_default), the cost of a row whose boards are not of
// `book_sheet` (when given) scaled by their area over its area, and the
// face frames' sticks x lumber_per_stick,
// hardware Σ count x unit cost, labour per cabinet x
// cabinets or rate x (base + parts x per part + holes x per hole) / 60;
// subtotal, markup, total, margin (total - subtotal) and margin in percent
// of the total (0 for a zero total).
Quote compute_quote_detailed(const std::vector<MaterialRow>& rows, const Counts& counts, const HardwareCounts& hw,
                             const Book& book, units::Unit unit, const LumberUse& lumber = {},
                             const std::optional<SheetSize>& book_sheet = std::nullopt);
// Per metre: one line each for the cabinet run (m), aluminium drawers,
// glass (m) and countertop (m2), each when its quantity is above 0 and,
// but for the cabinet run, its include flag is on.
Quote compute_quote_linear(const Counts& counts, const Book& book, const Measures& measures);

// Money as the documents print it: the currency, then ",.2f".
std::string money(std::string_view currency, double amount);

// ---- the documents -------------------------------------------------------------------

// The customer's quote (A4, as many pages as the list needs), its title line
// saying which quote it is ("Detailed quote", "Per-metre quote"): the job,
// the customer, the date, the cabinet list (parts or billed run) with the
// priced parts of no cabinet under it, for a per-metre quote what is
// priced, and the total with its currency. Texts go
// through morvel::pdf (WinAnsi, escaped). `date` empty: today, local time.
std::string build_quote_pdf(const Quote& quote, const std::vector<CabinetLine>& cabinets, std::string_view job,
                            std::string_view customer, std::string_view date = "");

// The shop's costing sheet: the job, the model, the unit and the currency;
// material yield, cost and waste per material row; hardware; labour; the
// priced lines of a per-metre quote; subtotal, markup, total and margin.
// Text cells are quoted and neutralised as the cut-list CSV writes them.
std::string build_costing_csv(const Quote& quote, std::string_view job, units::Unit unit);

}  // namespace morvel::pricing
