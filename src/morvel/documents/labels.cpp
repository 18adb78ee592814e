/*
 * Lays part labels with a QR code out on preset label sheets and writes them as a PDF. A preset
 * name becomes a Sheet in points, each record's index picks its slot and page, and draw_label
 * fills the slot with the code on the left and text and banding on the right. Bad input is
 * reported by exceptions, and the whole document is built before a file is written.
 */
#include "morvel/documents/labels.h"

#include <qrencode.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "morvel/rules/bandrules.h"
#include "units.h"
#include "util/format.h"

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

// Turns a preset name into its geometry; an unknown name throws, so callers never lay out on a
// guessed size. The grid's third number is columns times rows and must stay so, since paging
// divides by it.
Sheet sheet_of(std::string_view preset) {
    if (preset == "70x36mm") {
        // A4, 3 x 8 labels of 70 x 36 mm touching each other, centred.
        const double w = mm_to_pt(210), h = mm_to_pt(297);
        const double lw = mm_to_pt(70), lh = mm_to_pt(36);
        // Labels touch, so each pitch equals the label size. The eight rows take 288 of 297 mm,
        // which leaves 4.5 mm at top and bottom; three times 70 mm fills the width, so left is 0.
        return {{3, 8, 24}, w, h, lw, lh, 0.0, (h - 8 * lh) / 2.0, lw, lh};
    }
    if (preset == "4x2in") {
        // US Letter, 2 x 5 labels of 4 x 2 in with a 3/16 in gutter.
        const double w = in_to_pt(8.5), h = in_to_pt(11);
        const double lw = in_to_pt(4), lh = in_to_pt(2), gut = in_to_pt(0.1875);
        // The gutter is only between the columns, so the x pitch is 4.1875 in while the y pitch is
        // the label height. The side margins come to 0.15625 in and the top to 0.5 in.
        return {{2, 5, 10}, w, h, lw, lh, (w - 2 * lw - gut) / 2.0, (h - 5 * lh) / 2.0, lw + gut, lh};
    }
    throw std::invalid_argument("unknown label preset '" + std::string(preset) + "' (70x36mm or 4x2in)");
}

// The code is allocated by libqrencode and must go back through QRcode_free. As the deleter of a
// unique_ptr this also happens when building the grid throws.
struct QrFree {
    void operator()(QRcode* q) const { QRcode_free(q); }
};

std::string size_text(const LabelRecord& r) {
    auto m = [&](double v) {
        try {
            return units::format_measure(v, r.unit);
        } catch (const std::invalid_argument&) {
            return util::repr(v);  // a unit the formatter does not know: the plain number
        }
    };
    return m(r.width) + " x " + m(r.height) + " x " + m(r.thickness) + " " + r.unit;
}

void check_finite(const LabelRecord& r, std::size_t i) {
    // NaN and infinity are refused with the label's number counted from 1 and its part name, so
    // the user can find the record.
    for (double v : {r.width, r.height, r.thickness})
        if (!std::isfinite(v))
            throw std::invalid_argument(util::format("label %d ('%s'): a size is not a finite number",
                                                     static_cast<int>(i + 1), r.part));
}

// The part's outline in small with a thick tick on every banded side.
void draw_edge_icon(pdf::Page& page, double x, double y, double w, double h, const std::string& edges) {
    page.rect(x, y, w, h, {.stroke = true, .line_width = 0.4, .gray = 0.5});
    const std::string sides = bandrules::normalize_sides(edges);
    const double t = 2.0;
    for (char c : sides) {
        if (c == 'N') page.line(x, y + h, x + w, y + h, {.width = t});
        if (c == 'S') page.line(x, y, x + w, y, {.width = t});
        if (c == 'E') page.line(x + w, y, x + w, y + h, {.width = t});
        if (c == 'W') page.line(x, y, x, y + h, {.width = t});
    }
}

// The QR square takes the label's full inner height, and the text column gets the width that is
// left. Text runs down from the top by lowering y after each line, so an absent field leaves no
// gap, while the banding row is fixed at the bottom.
void draw_label(pdf::Page& page, const Sheet& s, double x0, double y0, const LabelRecord& r) {
    // (x0, y0) is the label's lower-left corner.
    const double pad = std::min(s.label_h * 0.08, 8.0);
    const auto grid = qr_matrix(qr_payload(r));
    const double n = static_cast<double>(grid.size());
    // The code with a quiet zone of four modules on each side.
    const double qr_box = s.label_h - 2 * pad;
    // The box is divided by the modules plus eight for the quiet zone. A 25-module code in a
    // 128-point box gets cells of 128 / 33, about 3.9 points, so longer payloads give smaller
    // cells, not a larger code.
    const double cell = qr_box / (n + 8.0);
    const double qx = x0 + pad + 4 * cell;
    const double qtop = y0 + s.label_h - pad - 4 * cell;
    page.filled_cells(qx, qtop, cell, grid);

    const double tx = x0 + pad + qr_box + 2.0;
    const double tw = x0 + s.label_w - pad - tx;
    // The threshold separates the two presets: a 2 in label is 144 points high and gets 12 and 9
    // point text, a 36 mm label is about 102 and gets 9 and 7.
    const double big = s.label_h > 120 ? 12.0 : 9.0;
    const double small = s.label_h > 120 ? 9.0 : 7.0;
    double y = y0 + s.label_h - pad - big;
    page.text(tx, y, pdf::fit_text(r.part.empty() ? "Part" : r.part, tw, big, "F2"), {.size = big, .font = "F2"});
    y -= small + 2.5;
    if (!r.cabinet.empty()) {
        page.text(tx, y, pdf::fit_text(r.cabinet, tw, small), {.size = small});
        y -= small + 2;
    }
    page.text(tx, y, pdf::fit_text(size_text(r), tw, small, "F2"), {.size = small, .font = "F2"});
    y -= small + 2;
    std::string stock = r.material;
    if (!r.finish.empty()) stock += (stock.empty() ? "" : ", ") + r.finish;
    if (!stock.empty()) {
        page.text(tx, y, pdf::fit_text(stock, tw, small), {.size = small});
        y -= small + 2;
    }
    // Each piece is optional. Stock "Ply", sheet 2 and position 5 give "Ply_Sheet02  #5".
    if (r.sheet || r.stock || r.position) {
        std::string board;
        if (r.stock) board = *r.stock;
        if (r.sheet) board += util::format("_Sheet%02d", *r.sheet);
        if (r.position) board += util::format("  #%d", *r.position);
        page.text(tx, y, pdf::fit_text(board, tw, small), {.size = small});
    }
    // Edge banding: the outline with its ticks and the letters.
    const double iw = std::min(28.0, tw * 0.3), ih = iw * 0.55;
    draw_edge_icon(page, tx, y0 + pad, iw, ih, r.edges);
    const std::string band = bandrules::normalize_sides(r.edges);
    page.text(tx + iw + 4, y0 + pad + 1, "Band: " + (band.empty() ? std::string("none") : band), {.size = small});
    // The job is right-aligned on the banding row; its width leaves out the icon and 50 points for
    // the band text.
    if (!r.job.empty())
        page.text_right(x0 + s.label_w - pad, y0 + pad + 1, pdf::fit_text(r.job, tw - iw - 50, small - 1),
                        {.size = small - 1, .gray = 0.35});
}

}  // namespace

GridDims grid_dims(std::string_view preset) { return sheet_of(preset).grid; }

// The separators stay when fields are empty, so the three positions are fixed and the text is at
// least "||", never empty.
std::string qr_payload(const LabelRecord& rec) { return rec.job + "|" + rec.cabinet + "|" + rec.part; }

std::vector<std::vector<bool>> qr_matrix(std::string_view text) {
    const std::string data(text);
    // Encoded as raw bytes with an explicit length; version 0 lets the library choose the smallest
    // symbol that fits.
    std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                          QR_ECLEVEL_M));
    if (!code)
        throw std::runtime_error(util::format("no QR code for a text of %d bytes (at most 2331 fit)",
                                              static_cast<int>(data.size())));
    const int n = code->width;
    std::vector<std::vector<bool>> grid(n, std::vector<bool>(n, false));
    // The library packs several flags into each module's byte, row by row; only the lowest bit
    // says whether the module is dark.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) grid[r][c] = (code->data[r * n + c] & 1) != 0;
    return grid;
}

pdf::PdfDocument build_labels_pdf(const std::vector<LabelRecord>& records, std::string_view preset) {
    const Sheet s = sheet_of(preset);
    // All sizes are checked before the first page is drawn, so a bad record at the end fails as
    // early as one at the start.
    for (std::size_t i = 0; i < records.size(); ++i) check_finite(records[i], i);
    pdf::PdfDocument doc("Morvel Part Labels");
    pdf::Page* page = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int slot = static_cast<int>(i % s.grid.per_page);
        if (slot == 0) page = &doc.add_page(s.page_w, s.page_h);
        // Slots fill row by row from the top left. With three columns, slot 4 is column 1, row 1.
        const int col = slot % s.grid.columns, row = slot / s.grid.columns;
        const double x0 = s.left + col * s.pitch_x;
        // PDF y grows upwards, hence the subtraction from the page height; row + 1 gives the
        // label's lower edge, which holds because the y pitch equals the label height. Row 1 of
        // the 36 mm preset starts at 297 - 4.5 - 72 = 220.5 mm.
        const double y0 = s.page_h - s.top - (row + 1) * s.pitch_y;
        draw_label(*page, s, x0, y0, records[i]);
    }
    // An empty list still yields one blank page, so the document is never without pages.
    if (records.empty()) doc.add_page(s.page_w, s.page_h);
    return doc;
}

std::filesystem::path write_labels_pdf(const std::filesystem::path& path, const std::vector<LabelRecord>& records,
                                       std::string_view preset) {
    // An unknown preset, a size that is not finite or a text too long for a code throws here,
    // before `path` is written to.
    auto doc = build_labels_pdf(records, preset);
    return doc.write(path);
}

}  // namespace morvel::labels
