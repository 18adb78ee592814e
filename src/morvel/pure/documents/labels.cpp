#include "morvel/pure/documents/labels.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "trade/bandrules.h"
#include "units.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::labels {

namespace {

using pdf::mm_to_pt;
using pdf::in_to_pt;

// A label sheet: page size, label size, the first label's top-left corner
// and the pitch between labels, all in points.
struct Sheet {
    GridDims grid;
    double page_w, page_h;
    double label_w, label_h;
    double left, top;  // distance of the grid from the page's left and top edges
    double pitch_x, pitch_y;
};

Sheet sheet_of(LabelSize size) {
    switch (size) {
        case LabelSize::Mm70x36: {
            // A4, 3 x 8 labels of 70 x 36 mm touching each other, centred.
            const double w = mm_to_pt(210), h = mm_to_pt(297);
            const double lw = mm_to_pt(70), lh = mm_to_pt(36);
            return {{3, 8, 24}, w, h, lw, lh, 0.0, (h - 8 * lh) / 2.0, lw, lh};
        }
        case LabelSize::In4x2: {
            // US Letter, 2 x 5 labels of 4 x 2 in with a 3/16 in gutter.
            const double w = in_to_pt(8.5), h = in_to_pt(11);
            const double lw = in_to_pt(4), lh = in_to_pt(2), gut = in_to_pt(0.1875);
            return {{2, 5, 10}, w, h, lw, lh, (w - 2 * lw - gut) / 2.0, (h - 5 * lh) / 2.0, lw + gut, lh};
        }
    }
    throw std::invalid_argument("unknown label size " + std::to_string(static_cast<int>(size)));
}

// Space between two lines of a label's text, in points.
constexpr double LINE_GAP = 2.0;

// A printer does not print right up to the paper's edge: nothing of a label
// is drawn nearer to the page's left or right edge than this, whatever the
// label sheet's grid (70 x 36 mm labels run from edge to edge of an A4).
constexpr double PRINT_MARGIN_MM = 5.0;

struct QrFree {
    void operator()(QRcode* q) const { QRcode_free(q); }
};

std::string measure(double v, units::Unit unit) {
    try {
        return units::format_measure(v, unit);
    } catch (const std::invalid_argument&) {
        return util::repr(v);  // a length the formatter cannot write (not finite): the plain number
    }
}

std::string arm_text(const LabelRecord& r, const std::pair<double, double>& arm) {
    return measure(arm.first, r.unit) + " x " + measure(arm.second, r.unit);
}

std::string size_text(const LabelRecord& r) {
    auto m = [&](double v) { return measure(v, r.unit); };
    return m(r.width) + " x " + m(r.height) + " x " + m(r.thickness) + " " + std::string(units::code(r.unit));
}

void check_finite(const LabelRecord& r, std::size_t i) {
    for (double v : {r.width, r.height, r.thickness})
        if (!std::isfinite(v))
            throw std::invalid_argument(util::format("label %d ('%s'): a size is not a finite number",
                                                     static_cast<int>(i + 1), r.part));
}

// The part's outline in small with a thick tick on every banded side; a part
// whose notch is banded is drawn as an L, its notch at the top right, with
// ticks on the notch's two edges.
void draw_edge_icon(pdf::Page& page, double x, double y, double w, double h, const std::string& edges) {
    const std::string sides = bandrules::edge_letters(edges);
    const double t = 2.0;
    if (bandrules::bands_notch(edges)) {
        const double nx = x + w * 0.55, ny = y + h * 0.5;
        page.polyline({{x, y}, {x + w, y}, {x + w, ny}, {nx, ny}, {nx, y + h}, {x, y + h}},
                      {.width = 0.4, .gray = 0.5, .closed = true});
        page.line(nx, ny, x + w, ny, {.width = t});
        page.line(nx, ny, nx, y + h, {.width = t});
        // The full sides' ticks run along what is left of them.
        for (char c : sides) {
            if (c == 'N') page.line(x, y + h, nx, y + h, {.width = t});
            if (c == 'S') page.line(x, y, x + w, y, {.width = t});
            if (c == 'E') page.line(x + w, y, x + w, ny, {.width = t});
            if (c == 'W') page.line(x, y, x, y + h, {.width = t});
        }
        return;
    }
    page.rect(x, y, w, h, {.stroke = true, .line_width = 0.4, .gray = 0.5});
    for (char c : sides) {
        if (c == 'N') page.line(x, y + h, x + w, y + h, {.width = t});
        if (c == 'S') page.line(x, y, x + w, y, {.width = t});
        if (c == 'E') page.line(x + w, y, x + w, y + h, {.width = t});
        if (c == 'W') page.line(x, y, x, y + h, {.width = t});
    }
}

// One line of a label's text column.
struct TextLine {
    std::string text;
    double size;
    std::string font = "F1";
    double gray = 0.0;
};

// The size at which `s` fits `width`: `size` when it does, else smaller,
// but never below `min_size`.
double size_to_fit(const std::string& s, double width, double size, std::string_view font, double min_size) {
    const double w = pdf::text_width(s, size, font);
    if (w <= width || w <= 0.0) return size;
    // A hair under the exact ratio, so that rounding never leaves it too wide.
    return std::max(min_size, size * width / w * 0.999);
}

// `s` on one line, shrunk to fit (down to `min_size`) and only then
// shortened.
TextLine shrunk(const std::string& s, double width, double size, double min_size, std::string font = "F1",
                double gray = 0.0) {
    const double fs = size_to_fit(s, width, size, font, min_size);
    return {pdf::fit_text(s, width, fs, font), fs, std::move(font), gray};
}

// `s` broken at blanks into at most `max_lines` lines of `width`; a word
// longer than a line, and what the last line cannot take, is shortened.
std::vector<TextLine> wrapped(const std::string& s, double width, double size, int max_lines) {
    const std::vector<std::string> words = util::split(s);
    std::vector<TextLine> out;
    std::string cur;
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string next = cur.empty() ? words[i] : cur + " " + words[i];
        if (cur.empty() || pdf::text_width(next, size, "F1") <= width) {
            cur = next;
            continue;
        }
        if (static_cast<int>(out.size()) + 1 == max_lines) break;
        out.push_back({pdf::fit_text(cur, width, size), size});
        cur = words[i];
    }
    for (; i < words.size(); ++i) cur += " " + words[i];
    if (!cur.empty()) out.push_back({pdf::fit_text(cur, width, size), size});
    return out;
}

// The board a part lies on and its place there: the board code as the nest
// map prints it ("<stock>_Sheet01") and "#3". The sheet number and the
// position always print whole: the whole code on one line when it fits
// (shrunk a little at most), else the stock tag on a line of its own and
// "_Sheet01  #3" below it.
std::vector<TextLine> board_lines(const LabelRecord& r, double width, double size) {
    if (r.not_nested) {
        const std::string mark(NOT_NESTED);
        return {{mark, size_to_fit(mark, width, size, "F2", 1.0), "F2"}};
    }
    const std::string stock = r.stock.value_or("");
    std::string tail;
    if (r.sheet) tail += util::format(stock.empty() ? "Sheet%02d" : "_Sheet%02d", *r.sheet);
    if (r.position) tail += util::format(tail.empty() ? "#%d" : "  #%d", *r.position);
    if (tail.empty()) {
        if (stock.empty()) return {};
        return {shrunk(stock, width, size, size * 0.7)};
    }
    const std::string whole = stock + tail;
    if (stock.empty() || pdf::text_width(whole, size * 0.85, "F1") <= width)
        return {{whole, size_to_fit(whole, width, size, "F1", 1.0)}};
    return {shrunk(stock, width, size, size * 0.7), {tail, size_to_fit(tail, width, size, "F1", 1.0)}};
}

// The text column of one label at the base sizes `big` (the part) and
// `small` (everything else), top to bottom.
std::vector<TextLine> text_column(const LabelRecord& r, double width, double big, double small) {
    std::vector<TextLine> lines;
    lines.push_back(shrunk(r.part.empty() ? "Part" : r.part, width, big, big * 0.6, "F2"));
    if (!r.cabinet.empty()) lines.push_back(shrunk(r.cabinet, width, small, small * 0.7));
    lines.push_back(shrunk(size_text(r), width, small, small * 0.7, "F2"));
    if (r.arms.size() == 2)
        lines.push_back(shrunk("L-shaped: " + arm_text(r, r.arms[0]) + " and " + arm_text(r, r.arms[1]), width, small,
                               small * 0.7));
    std::string stock = r.material;
    if (!r.finish.empty()) stock += (stock.empty() ? "" : ", ") + r.finish;
    if (!stock.empty())
        for (auto& l : wrapped(stock, width, small, 2)) lines.push_back(std::move(l));
    for (auto& l : board_lines(r, width, small)) lines.push_back(std::move(l));
    if (!r.job.empty()) lines.push_back(shrunk(r.job, width, small - 1, (small - 1) * 0.7, "F1", 0.35));
    return lines;
}

// Height the lines take, each its size plus the gap below it.
double column_height(const std::vector<TextLine>& lines) {
    double h = 0.0;
    for (const auto& l : lines) h += l.size + LINE_GAP;
    return h;
}

void draw_label(pdf::Page& page, const Sheet& s, double x0, double y0, const LabelRecord& r) {
    // (x0, y0) is the label's lower-left corner; what is drawn lies between
    // `left` and `right`, clear of the pad and of the printer's margin.
    const double pad = std::min(s.label_h * 0.08, 8.0);
    const double margin = mm_to_pt(PRINT_MARGIN_MM);
    const double left = std::max(x0 + pad, margin);
    const double right = std::min(x0 + s.label_w - pad, s.page_w - margin);
    const double qr_box = s.label_h - 2 * pad;
    if (const auto grid = try_qr_matrix(qr_payload(r))) {
        const double n = static_cast<double>(grid->size());
        // The code with a quiet zone of four modules on each side.
        const double cell = qr_box / (n + 8.0);
        const double qx = left + 4 * cell;
        const double qtop = y0 + s.label_h - pad - 4 * cell;
        page.filled_cells(qx, qtop, cell, *grid);
    } else {
        // A payload too long for any QR code: the label still prints, with a
        // note in the code's place.
        const double qx = left, qy = y0 + pad;
        page.rect(qx, qy, qr_box, qr_box, {.stroke = true, .line_width = 0.4, .gray = 0.5});
        const double size = std::min(7.0, qr_box / 6.0);
        double line_y = qy + qr_box / 2.0 + size;
        for (const char* note : NO_CODE_NOTE) {
            page.text(qx + 2.0, line_y, note, {.size = size});
            line_y -= size + 1.0;
        }
    }

    const double tx = left + qr_box + 2.0;
    const double tw = right - tx;
    const double small = s.label_h > 120 ? 9.0 : 7.0;
    // Edge banding at the foot of the column: the outline with its ticks
    // and the letters.
    const double iw = std::min(28.0, tw * 0.3), ih = iw * 0.55;
    draw_edge_icon(page, tx, y0 + pad, iw, ih, r.edges);
    const std::string band = bandrules::normalize_sides(r.edges);
    page.text(tx + iw + 4, y0 + pad + 1, "Band: " + (band.empty() ? std::string("none") : band), {.size = small});

    // The text column above it; when it is taller than the room, every size
    // is scaled down together (so nothing is cut that a larger size left
    // whole would have to give up).
    const double room = s.label_h - 2 * pad - ih - 2.0;
    double big = s.label_h > 120 ? 12.0 : 9.0;
    double sm = small;
    auto lines = text_column(r, tw, big, sm);
    for (int pass = 0; pass < 4 && column_height(lines) > room; ++pass) {
        const double k = room / column_height(lines);
        big *= k;
        sm *= k;
        lines = text_column(r, tw, big, sm);
    }
    double top = y0 + s.label_h - pad;
    for (const auto& l : lines) {
        top -= l.size;
        page.text(tx, top, l.text, {.size = l.size, .font = l.font, .gray = l.gray});
        top -= LINE_GAP;
    }
}

}  // namespace

GridDims grid_dims(LabelSize size) { return sheet_of(size).grid; }

std::string qr_payload(const LabelRecord& rec) { return rec.job + "|" + rec.cabinet + "|" + rec.part; }

std::optional<std::vector<std::vector<bool>>> try_qr_matrix(std::string_view text) {
    if (text.size() > MAX_QR_BYTES) return std::nullopt;
    const std::string data(text);
    std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                          QR_ECLEVEL_M));
    if (!code) return std::nullopt;
    const int n = code->width;
    std::vector<std::vector<bool>> grid(n, std::vector<bool>(n, false));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) grid[r][c] = (code->data[r * n + c] & 1) != 0;
    return grid;
}

std::vector<std::vector<bool>> qr_matrix(std::string_view text) {
    if (auto grid = try_qr_matrix(text)) return std::move(*grid);
    throw std::runtime_error(util::format("no QR code for a text of %d bytes (at most %d fit)",
                                          static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30)),
                                          static_cast<int>(MAX_QR_BYTES)));
}

bool has_qr_code(const LabelRecord& rec) { return try_qr_matrix(qr_payload(rec)).has_value(); }

LabelBox label_box(LabelSize size, std::size_t index) {
    const Sheet s = sheet_of(size);
    const auto per_page = static_cast<std::size_t>(s.grid.per_page);
    const int slot = static_cast<int>(index % per_page);
    const int col = slot % s.grid.columns, row = slot / s.grid.columns;
    return {index / per_page,      s.page_w,    s.page_h, s.left + col * s.pitch_x,
            s.page_h - s.top - (row + 1) * s.pitch_y, s.label_w, s.label_h};
}

pdf::PdfDocument build_labels_pdf(const std::vector<LabelRecord>& records, LabelSize size) {
    const Sheet s = sheet_of(size);
    for (std::size_t i = 0; i < records.size(); ++i) check_finite(records[i], i);
    pdf::PdfDocument doc("Morvel Part Labels");
    pdf::Page* page = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LabelBox box = label_box(size, i);
        if (i % s.grid.per_page == 0) page = &doc.add_page(s.page_w, s.page_h);
        draw_label(*page, s, box.x, box.y, records[i]);
    }
    if (records.empty()) doc.add_page(s.page_w, s.page_h);
    return doc;
}

std::filesystem::path write_labels_pdf(const std::filesystem::path& path, const std::vector<LabelRecord>& records,
                                       LabelSize size) {
    auto doc = build_labels_pdf(records, size);
    return doc.write(path);
}

}  // namespace morvel::labels
