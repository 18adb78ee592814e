// The printable nest map of a cut-list run: one PDF page per nested board,
// the packed layout to scale with every part's name, size and banding ticks,
// under a header naming the board and above a one-line legend. Pure: works
// on the board records the cut-list command gathers.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel/pure/documents/pdf.h"
#include "units.h"
#include "util/plan_geometry.h"

namespace morvel::sheetmap {

namespace detail {
inline constexpr double PAGE_W = 11.0 * pdf::detail::PT_PER_IN;    // long side of US Letter
inline constexpr double PAGE_H = 8.5 * pdf::detail::PT_PER_IN;     // short side
inline constexpr double MARGIN = 0.5 * pdf::detail::PT_PER_IN;
inline constexpr double HEADER_H = 0.9 * pdf::detail::PT_PER_IN;
inline constexpr double FOOT_H = 0.35 * pdf::detail::PT_PER_IN;
inline constexpr double BAND_W = 2.4;      // line width of a banding tick
inline constexpr double BAND_INSET = 1.6;  // tick centre line inside the part edge
}  // namespace detail

// One placed part on a board, in the display unit, in the board frame
// (origin at the board's lower-left corner, y up).
struct PartRecord {
    std::string name;    // caption; empty shows the size alone
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;      // extent along the board's x
    double h = 0.0;      // extent along the board's y
    // Banded edges in the board frame: N top, E right, S bottom, W left, then
    // "+notch" when an L's notch edges are banded (ticked along them).
    std::string banded;
    int number = 0;      // its number on the board as its label prints it ("#3"); 0 prints none
    // The part's width and height as its label prints them (the cut list's
    // order, width the longer side); both 0 print the placed extents.
    double size_w = 0.0;
    double size_h = 0.0;
    // An L-shaped part: the notch its outline leaves out of its rectangle,
    // (x, y, w, h) in the board frame, at one of the rectangle's corners. The
    // part is drawn as the L and its texts stand in its larger arm.
    std::optional<std::array<double, 4>> notch;
};

// The corners of an L: the rectangle (x, y, w, h) less the notch at one of
// its corners, counter-clockwise from the rectangle's first corner kept;
// none when the notch does not meet exactly one corner from inside.
std::optional<util::Ring> l_outline(double x, double y, double w, double h, const std::array<double, 4>& notch);

// One nested board, as the cut-list command hands it over.
struct BoardRecord {
    int index = 1;        // 1-based position in the run (page order)
    int sheet = 0;        // number within its stock (not drawn)
    std::string code;     // board code; empty titles the page by index
    std::string material;
    std::string finish;
    double thickness_mm = 0.0;  // millimetres whatever the display unit; 0 = none
    double width = 0.0;         // display unit
    double height = 0.0;
    std::vector<PartRecord> parts;
};

struct NestPdfOptions {
    units::Unit unit = units::Unit::Mm;  // display unit, printed after sizes and in the legend
    std::string job;          // printed at the head of the sub line
    std::string title = "Morvel Nest Map";
};

// "{:.1f}" of the value without a trailing ".0".
std::string _fmt(double v);

// The whole nest map in memory. Throws std::invalid_argument, naming the
// board or part, when a size, position or thickness is not a finite number.
pdf::PdfDocument build_nest_pdf(const std::vector<BoardRecord>& boards, const NestPdfOptions& opt = {});

// Builds the nest map, then writes it whole (temporary file and rename).
// Returns `path`.
std::filesystem::path write_nest_pdf(const std::filesystem::path& path, const std::vector<BoardRecord>& boards,
                                     const NestPdfOptions& opt = {});

void _draw_board(pdf::Page& page, const BoardRecord& board, std::string_view unit, std::string_view job);
void _draw_part(pdf::Page& page, double ox, double oy, double scale, const PartRecord& part, std::string_view unit);

}  // namespace morvel::sheetmap
