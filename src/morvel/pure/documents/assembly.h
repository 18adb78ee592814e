// The per-cabinet assembly sheet of a cut-list run: a PDF drawing of one
// cabinet with a title block (its name, the job and its overall size), three
// outline views of the carcass at one scale (front, side, top) and the list
// of its parts in assembly order, continued on further pages when long.
// Pure: reads only the cabinet record handed to it and draws through the PDF
// writer.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/documents/pdf.h"
#include "units.h"
#include "util/plan_geometry.h"

namespace morvel::assembly {

// Page sizes (width, height) in points, both portrait.
using PageSize = std::pair<double, double>;
inline constexpr PageSize PAGE_LETTER{612.0, 792.0};
inline constexpr PageSize PAGE_A4{595.28, 841.89};

// One line of a cabinet's parts: all parts of the cabinet with the same name
// and sizes. Lengths in the record's unit; a thickness of 0 means none.
struct PartEntry {
    std::string part;
    int qty = 1;
    double width = 0.0;   // the larger flat size
    double height = 0.0;
    double thickness = 0.0;
    std::string material;
    std::string finish;   // empty: the material's own look
};

// One cabinet of the job, as the cut-list command hands it over.
struct Cabinet {
    std::string job;               // empty: no job text
    std::string cabinet;           // empty: titled "Cabinet"
    units::Unit unit = units::Unit::Mm;  // unit of every length
    std::optional<std::array<double, 3>> dims;  // overall (W, H, D); none when unknown
    std::vector<PartEntry> parts;  // in first-seen order
    // An L-shaped cabinet (an L corner): its L part's outline seen from
    // above, the corners in order, in `unit`, x along W and y along D from
    // the footprint's corner at the lowest x and y. The TOP view draws it in
    // place of the W x D rectangle; empty draws the rectangle.
    util::Ring top_outline;
    // What of this cabinet the order does not list (left_out::order_line:
    // "Not in this order: 2 aluminium-and-glass doors, ..."), printed under
    // the overall size; empty prints nothing.
    std::string not_in_order;
    // A gap of the run that has no carcass (a dishwasher's): the sentence
    // that says so ("Dishwasher gap: Cabinet 4 (no carcass, so no part of
    // the cut list)."), drawn under the title in place of the size, the
    // views and the parts; empty for a cabinet.
    std::string gap;
};

namespace detail {
// The assembly-order keywords; a name's order number is the position of the
// first keyword (in this list's order) it contains, lower-cased, or 17.
inline constexpr std::array<std::string_view, 17> ORDER = {
    "bottom", "base", "plinth", "toekick", "left", "right", "side", "divider", "top",
    "back", "shelf", "rail", "stretcher", "door", "front", "drawer", "handle"};
}  // namespace detail

// A length formatter: value and unit to the number's text.
using MeasureFormat = std::function<std::string(double, units::Unit)>;
// The shared one (units::format_measure).
const MeasureFormat& units_format();

// The text of a length in `unit`, the number alone. Uses `format` when given;
// when it is empty, mm (exact) prints one decimal and any other unit two,
// ties to even on the exact value (0.25 mm gives "0.2").
std::string _measure(double value, units::Unit unit, const MeasureFormat& format = units_format());

int _order_key(std::string_view part_name);

// The cabinet's part entries in assembly order (stable among equal order
// numbers); the record is unchanged and the pointers point into it.
std::vector<const PartEntry*> exploded_parts(const Cabinet& cabinet);

// The overall (W, H, D): the record's dims when all three are finite and
// non-zero; else from the parts (W the widest, H the tallest, D the largest
// of each part's smaller side); none when there are neither dims nor parts.
std::optional<std::array<double, 3>> _derive_dims(const Cabinet& cabinet);

// The smallest part thickness (entries with 0 or a non-finite thickness
// skipped), or `unit_fallback` unchanged when no part has one.
double _panel_thickness(const Cabinet& cabinet, double unit_fallback = 1.8);

// One outline view with its caption and size labels; (x0, y0) is the outer
// outline's lower-left corner, sizes in the record's unit, `scale` in points
// per unit. `outline` (in the unit, from (x0, y0)), when it has three corners
// or more, is drawn in place of the w x h rectangle and its panel line.
void _draw_ortho_view(pdf::Page& page, double x0, double y0, double w_u, double h_u, double scale, double thick_u,
                      std::string_view caption, std::string_view wlabel, std::string_view hlabel,
                      const util::Ring& outline = {});

// FRONT, SIDE and TOP in a row at one scale inside the band (x, y_top,
// avail_w, avail_h); returns y_top - avail_h. Draws nothing when the
// cabinet's size is unknown.
double _draw_views(pdf::Page& page, double x, double y_top, double avail_w, double avail_h, const Cabinet& cabinet);

// The parts table from y_top down, continued on pages from `page_maker`
// under a repeated header band; returns the page it ended on.
pdf::Page& _draw_table(pdf::PdfDocument& doc, pdf::Page& page, double x, double y_top, double width,
                       const Cabinet& cabinet, const std::function<pdf::Page&()>& page_maker);

// The whole sheet in memory; an empty title gives "Assembly".
pdf::PdfDocument build_assembly_pdf(const Cabinet& cabinet, PageSize page_size = PAGE_LETTER,
                                    std::string_view title = "");

// Builds the sheet, then writes it whole (temporary file and rename); throws
// std::runtime_error when it cannot be written. Returns `path`.
std::filesystem::path write_assembly_pdf(const std::filesystem::path& path, const Cabinet& cabinet,
                                         PageSize page_size = PAGE_LETTER);

// "assembly_<name>.pdf": every run of characters outside A-Z, a-z, 0-9, ".",
// "_", "-" becomes one "_", "_" stripped from both ends; "cabinet" for an
// empty name or when nothing is left. The name is cut (util::fit_stem) so
// that the file name with any numbering of SheetNames fits the file system.
std::string safe_filename(std::string_view name);
inline constexpr std::string_view SHEET_PREFIX = "assembly_";
// What may follow the cabinet's part of a sheet's file name: the prefix, the
// longest numbering ("_" and ten digits) and ".pdf".
inline constexpr std::size_t SHEET_NAME_TAIL = SHEET_PREFIX.size() + 11 + 4;

// The sheet file names of one run: safe_filename of each cabinet, with "_2",
// "_3", ... before ".pdf" for a later cabinet whose name gives a name already
// taken in the run (compared ignoring ASCII letter case, as the file systems
// of Windows and macOS do), so that no sheet of the run replaces another.
class SheetNames {
public:
    std::string next(std::string_view cabinet);

private:
    std::set<std::string> taken_;  // lower-cased
};

}  // namespace morvel::assembly
