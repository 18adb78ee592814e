// The system's own minimal PDF writer: a collection of pages, serialised to a
// single-file PDF 1.4 with a valid cross-reference table. Lengths are points
// (1/72 inch), origin at the page's lower-left corner, y up; grey levels run
// from 0 (black) to 1 (white). Two fonts, "F1" Helvetica and "F2"
// Helvetica-Bold, in WinAnsiEncoding, not embedded. Pure: no host calls.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/vec.h"

namespace morvel::pdf {

namespace detail {
inline constexpr double PT_PER_IN = 72.0;
inline constexpr double PT_PER_MM = 72.0 / 25.4;
inline constexpr double HELV_BOLD_SCALE = 1.06;
// Both faces' ascender and descender depth, as fractions of the size: a
// line's box, as readers measure it, runs from 0.207 below the baseline to
// 0.718 above it.
inline constexpr double HELVETICA_ASCENT = 0.718;
inline constexpr double HELVETICA_DESCENT = -0.207;
// The two font resources the document defines, with their base fonts.
inline constexpr std::pair<std::string_view, std::string_view> FONTS[] = {{"F1", "Helvetica"},
                                                                          {"F2", "Helvetica-Bold"}};
// Helvetica advance width (1/1000 em) of a WinAnsi code, or -1 when the code
// names no glyph.
int helv_width(unsigned char code);
// The WinAnsi code of a Unicode character, or -1 when WinAnsi lacks it.
int winansi_code(char32_t c);
// Throws std::invalid_argument unless `font` is "F1" or "F2".
void check_font(std::string_view font);
}  // namespace detail

double in_to_pt(double inches);
double mm_to_pt(double mm);

// A number as content streams write it: fixed point with at most three
// decimals, no trailing zeros, no exponent; NaN and infinities give "0".
std::string _num(double x);

// UTF-8 text made safe for a PDF literal string, in WinAnsi codes: "(", ")"
// and "\" escaped, printable ASCII as is, other codes as three-digit octal
// escapes, "?" for what WinAnsi cannot show. The result is pure ASCII.
std::string _esc(std::string_view s);

// Approximate rendered width (pt) of `s` at `size` in the chosen base font.
double text_width(std::string_view s, double size, std::string_view font = "F1");

// `s` shortened with `ellipsis` so that it fits `max_width` points.
std::string fit_text(std::string_view s, double max_width, double size, std::string_view font = "F1",
                     std::string_view ellipsis = "\xE2\x80\xA6");

// `text` in lines of at most `width` points at `size`, broken at blanks (at
// most `max_lines`; only a word longer than a line, or a last line that
// cannot hold the rest, is shortened). An empty text is one empty line.
std::vector<std::string> wrap_text(std::string_view text, double width, double size, int max_lines,
                                   std::string_view font = "F1");

struct LineStyle {
    double width = 0.5;
    double gray = 0.0;
};

struct RectStyle {
    bool stroke = true;
    bool fill = false;
    double line_width = 0.5;
    double gray = 0.0;
    double fill_gray = 0.0;
};

struct PolylineStyle {
    double width = 0.6;
    double gray = 0.0;
    bool closed = false;
    // Filled with `fill_gray` as well as stroked (the path closed).
    bool fill = false;
    double fill_gray = 0.0;
};

struct TextStyle {
    double size = 9.0;
    std::string font = "F1";
    double gray = 0.0;
};

// One page: a size in points and an ordered list of content-stream ops.
// Every drawing call appends one complete op, or nothing; each op sets the
// grey levels and line width it paints with.
class Page {
public:
    Page(double width_pt, double height_pt);

    double width = 0.0;
    double height = 0.0;

    Page& line(double x0, double y0, double x1, double y1, const LineStyle& st = {});
    Page& rect(double x, double y, double w, double h, const RectStyle& st = {});
    // Stroke a polyline through (x,y) points; `closed` joins back to start.
    Page& polyline(const std::vector<util::Vec2>& points, const PolylineStyle& st = {});
    // One filled grid of square cells; the first row is the top row and y0
    // its top edge (used for the QR module grid).
    Page& filled_cells(double x0, double y0, double cell, const std::vector<std::vector<bool>>& matrix,
                       double gray = 0.0);
    Page& text(double x, double y, std::string_view s, const TextStyle& st = {});
    Page& text_centered(double cx, double y, std::string_view s, const TextStyle& st = {});
    Page& text_right(double x_right, double y, std::string_view s, const TextStyle& st = {});
    // (x, y) is the baseline start.
    Page& text_rotated(double x, double y, std::string_view s, const TextStyle& st = {}, bool ccw = true);
    // Centre `s`'s box (its width by the font's ascender and descender) on
    // (cx, cy); `vertical` turns it to run up the page.
    Page& text_centered_in(double cx, double cy, std::string_view s, const TextStyle& st = {},
                           bool vertical = false);

    // The ops joined by line feeds, no line feed after the last.
    std::string content() const;
    const std::vector<std::string>& ops() const { return _ops; }

private:
    std::vector<std::string> _ops;
};

// A collection of pages, serialised to a single-file PDF with a valid xref.
class PdfDocument {
public:
    explicit PdfDocument(std::string title = "Morvel");

    std::string title;
    // Pages in the order they were added; the document owns them, the
    // reference add_page returns stays valid.
    std::vector<std::unique_ptr<Page>> pages;

    Page& add_page(double width_pt, double height_pt);

    // The complete file. A document without pages first gains one blank
    // 4 x 2 inch page.
    std::string render();
    // The same bytes handed to `put` an object at a time.
    void render(const std::function<void(std::string_view)>& put);

    // Writes the file an object at a time to a temporary file beside `path`
    // (never holding it whole) and renames it into place; on failure throws
    // std::runtime_error and leaves any existing file untouched. Returns
    // `path`.
    std::filesystem::path write(const std::filesystem::path& path);
};

}  // namespace morvel::pdf
