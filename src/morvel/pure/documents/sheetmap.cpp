/*
 * Draws cutting layouts as a PDF with one page per board: a header, the board to scale with its
 * parts, and a legend at the foot. The records are all checked before any drawing starts, then
 * each board picks its page orientation and is drawn from the back forward. The board step works
 * out a single scale and an origin in page points, and the part step uses them to turn board
 * coordinates into page coordinates. Positions grow to the right and upward on both the board and
 * the page. Text is measured and shortened through the pdf module, and saving is left to the
 * finished document.
 */
#include "morvel/pure/documents/sheetmap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "trade/bandrules.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::sheetmap {

using namespace detail;

namespace {

const char* const kEmDash = "\xE2\x80\x94";
const char* const kMiddleDot = "\xC2\xB7";

// The pdf module prints a NaN or an infinity as 0, so without this check such a part would be
// drawn at a wrong but plausible place.
void require_finite(double v, const char* field, const std::string& where) {
    if (!std::isfinite(v))
        throw std::invalid_argument("nest map: " + where + " has a " + field + " that is not a finite number (" +
                                    util::repr(v) + ")");
}

// Positions count from 0 in the code and from 1 in messages: position 0 with code "PLY18" gives
// "board 1 (PLY18)".
std::string board_name(const BoardRecord& b, std::size_t pos) {
    return "board " + std::to_string(pos + 1) + (b.code.empty() ? std::string() : " (" + b.code + ")");
}

// Refuses a record whose numbers would reach the page as something other
// than where the part really lies.
void check_board(const BoardRecord& b, std::size_t pos) {
    std::string where = board_name(b, pos);
    require_finite(b.width, "width", where);
    require_finite(b.height, "height", where);
    require_finite(b.thickness_mm, "thickness", where);
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const PartRecord& p = b.parts[i];
        std::string pw = "part " + std::to_string(i + 1) + (p.name.empty() ? "" : " '" + p.name + "'") + " of " + where;
        require_finite(p.x, "x", pw);
        require_finite(p.y, "y", pw);
        require_finite(p.w, "width", pw);
        require_finite(p.h, "height", pw);
        require_finite(p.size_w, "printed width", pw);
        require_finite(p.size_h, "printed height", pw);
    }
}

// The page title, shortened to `width` at 15 points bold. A board code keeps
// its "_Sheet<n>" whole and gives up the end of its stock tag instead: the
// sheet number is what a part's label and a CAM setup name the page by.
std::string page_title(const BoardRecord& board, double width) {
    constexpr double size = 15;
    if (board.code.empty())
        return pdf::fit_text(util::format("Nest Map %s Board %d", kEmDash, board.index), width, size, "F2");
    const std::string whole = util::format("Nest Map %s %s", kEmDash, board.code);
    // The last "_Sheet" counts, so a stock tag that contains the same word stays in the part that
    // may be shortened. "PLY18_Sheet2" splits into "PLY18" and "_Sheet2".
    const auto cut = board.code.rfind("_Sheet");
    // Ordinary shortening also serves a code that starts with "_Sheet", as there is no tag before
    // it to give up.
    if (pdf::text_width(whole, size, "F2") <= width || cut == std::string::npos || cut == 0)
        return pdf::fit_text(whole, width, size, "F2");
    const std::string tail = board.code.substr(cut);
    const std::string head = util::format("Nest Map %s %s", kEmDash, board.code.substr(0, cut));
    // The head gets the width left after the tail. If nothing is left, fit_text still returns its
    // ellipsis, so the sheet number survives and the title can exceed the width.
    return pdf::fit_text(head, width - pdf::text_width(tail, size, "F2"), size, "F2") + tail;
}

}  // namespace

// One decimal, dropped when it is zero: 600 prints as "600" and 12.34 as "12.3".
std::string _fmt(double v) {
    std::string s = util::fixed(v, 1);
    if (util::endswith(s, ".0")) s.resize(s.size() - 2);
    return s;
}

// Gives the six corners, counter-clockwise, of a rectangle with one corner cut out, or nothing if
// the notch does not form an L. A 100 by 50 rectangle at 0, 0 with a 20 by 10 notch at its origin
// gives (20,0) (100,0) (100,50) (0,50) (0,10) (20,10).
std::optional<util::Ring> l_outline(double x, double y, double w, double h, const std::array<double, 4>& notch) {
    const auto [nx, ny, nw, nh] = notch;
    constexpr double tol = 1e-6;
    // The notch must be smaller than the rectangle both ways, or no L would remain. The condition
    // is negated as a whole so that a NaN size, which fails every comparison, ends here too.
    if (!(nw > tol && nh > tol && nw < w - tol && nh < h - tol)) return std::nullopt;
    const bool left = std::abs(nx - x) <= tol, right = std::abs(nx + nw - (x + w)) <= tol;
    const bool low = std::abs(ny - y) <= tol, high = std::abs(ny + nh - (y + h)) <= tol;
    // A corner notch touches exactly one vertical and one horizontal side. Equal flags mean
    // neither or both of a pair, for instance a cut-out in the middle of an edge.
    if (left == right || low == high) return std::nullopt;
    const double x1 = x + w, y1 = y + h;
    const double ix = left ? x + nw : x1 - nw, iy = low ? y + nh : y1 - nh;  // the notch's inner corner
    if (low && left) return util::Ring{{ix, y}, {x1, y}, {x1, y1}, {x, y1}, {x, iy}, {ix, iy}};
    if (low) return util::Ring{{x, y}, {ix, y}, {ix, iy}, {x1, iy}, {x1, y1}, {x, y1}};
    if (left) return util::Ring{{x, y}, {x1, y}, {x1, y1}, {ix, y1}, {ix, iy}, {x, iy}};
    return util::Ring{{x, y}, {x1, y}, {x1, iy}, {ix, iy}, {ix, y1}, {x, y1}};
}

// Paints the filled shape first, then the band ticks, then the caption, because later PDF
// operators cover earlier ones.
void _draw_part(pdf::Page& page, double ox, double oy, double scale, const PartRecord& part, std::string_view) {
    double x = ox + part.x * scale;
    double y = oy + part.y * scale;
    double w = part.w * scale;
    double h = part.h * scale;
    // A part without area leaves no mark on the map, though the header still counts it.
    if (w <= 0 || h <= 0) return;

    std::optional<util::Ring> l;
    if (part.notch) {
        const auto [nx, ny, nw, nh] = *part.notch;
        // The notch is in board coordinates like the part itself, and goes through the same scale
        // and origin so that their edges still meet within l_outline's tolerance.
        l = l_outline(x, y, w, h, {ox + nx * scale, oy + ny * scale, nw * scale, nh * scale});
    }
    if (l)
        page.polyline(*l, {.width = 0.6, .gray = 0.35, .closed = true, .fill = true, .fill_gray = 0.94});
    else
        page.rect(x, y, w, h, {.stroke = true, .fill = true, .line_width = 0.6, .gray = 0.35, .fill_gray = 0.94});

    // Ticks stop short of the corners by 12% of the smaller side, at most 3 points: a 20 by 50
    // part leaves 2.4 at each end.
    const double m = std::min({0.12 * w, 0.12 * h, 3.0});
    const pdf::LineStyle tick{.width = BAND_W, .gray = 0.0};
    if (l && bandrules::bands_notch(part.banded)) {
        // The notch's two edges inside the rectangle, each ticked on the
        // material's side.
        const double nx = ox + part.notch->at(0) * scale, ny = oy + part.notch->at(1) * scale;
        const double nw = part.notch->at(2) * scale, nh = part.notch->at(3) * scale;
        const bool right = std::abs(nx + nw - (x + w)) < 1e-6, top = std::abs(ny + nh - (y + h)) < 1e-6;
        // Material lies left of a notch on the right side and below one at the top, so the tick
        // moves that way from the inner edge.
        const double ex = right ? nx - BAND_INSET : nx + nw + BAND_INSET;
        const double ey = top ? ny - BAND_INSET : ny + nh + BAND_INSET;
        // Taking at most 30% from each end keeps at least 40% of a short notch edge ticked: with m
        // at 3 and an edge of 5, the tick is 2 long.
        const double mx = std::min(m, 0.3 * nw), my = std::min(m, 0.3 * nh);
        page.line(ex, ny + my, ex, ny + nh - my, tick);
        page.line(nx + mx, ey, nx + nw - mx, ey, tick);
    }
    for (char e : part.banded) {  // the notch word is lower-case: no letter of it is drawn
        switch (e) {
            case 'N': page.line(x + m, y + h - BAND_INSET, x + w - m, y + h - BAND_INSET, tick); break;
            case 'S': page.line(x + m, y + BAND_INSET, x + w - m, y + BAND_INSET, tick); break;
            case 'E': page.line(x + w - BAND_INSET, y + m, x + w - BAND_INSET, y + h - m, tick); break;
            case 'W': page.line(x + BAND_INSET, y + m, x + BAND_INSET, y + h - m, tick); break;
            default: break;
        }
    }

    // An L's texts stand in its larger arm: the strip beside the notch that
    // runs the part's whole width or height.
    if (l) {
        const double nw = part.notch->at(2) * scale, nh = part.notch->at(3) * scale;
        const bool notch_left = std::abs((ox + part.notch->at(0) * scale) - x) < 1e-6;
        const bool notch_low = std::abs((oy + part.notch->at(1) * scale) - y) < 1e-6;
        // Compares the areas of the two arms. For 100 by 50 with a 20 by 20 notch, 100 * 30 is
        // less than 80 * 50, so the full-height arm is taken. From here on x, y, w and h describe
        // that arm, so the ticks had to be drawn before.
        if (w * (h - nh) >= (w - nw) * h) {
            if (notch_low) y += nh;
            h -= nh;
        } else {
            if (notch_left) x += nw;
            w -= nw;
        }
    }

    // The part's number leads its caption, so a caption shortened to fit
    // keeps it.
    const std::string name =
        part.number > 0 ? "#" + std::to_string(part.number) + (part.name.empty() ? "" : " " + part.name) : part.name;
    const bool vertical = h > w;
    const double long_len = std::max(w, h);
    const double short_len = std::min(w, h);
    // Text grows with the short side within limits: 20 points gives 6.4, 10 is raised to 4.5, and
    // 40 is held at 9.
    const double size = std::clamp(0.32 * short_len, 4.5, 9.0);
    const double avail = long_len - 6.0;
    // Three points stay free at each end; a part less than 14 points long gets no caption at all.
    if (avail < 8.0) return;
    const double cx = x + w / 2;
    const double cy = y + h / 2;
    const bool own_size = part.size_w > 0 || part.size_h > 0;
    const std::string dim_s = own_size ? _fmt(part.size_w) + " x " + _fmt(part.size_h) : _fmt(part.w) + " x " + _fmt(part.h);
    const double dim_size = std::max(4.0, 0.82 * size);
    const pdf::TextStyle name_st{.size = size, .font = "F1", .gray = 0.1};
    const pdf::TextStyle dim_st{.size = dim_size, .font = "F1", .gray = 0.4};

    // Two lines need room across the short side. At 20 points the sizes are 6.4 and 5.248 and need
    // 19.8, which fits; at 12 they are 4.5 and 4 and need 14.45, so the name stands alone.
    if (!name.empty() && short_len >= 1.7 * (size + dim_size)) {
        const double gap = 0.62 * size + 0.6;
        const std::string nm = pdf::fit_text(name, avail, size, "F1");
        const std::string dm = pdf::fit_text(dim_s, avail, dim_size, "F1");
        if (vertical) {
            // Turned text reads upward, so its first line is the left one; the name therefore
            // takes the smaller x.
            page.text_centered_in(cx - gap, cy, nm, name_st, true);
            page.text_centered_in(cx + gap, cy, dm, dim_st, true);
        } else {
            page.text_centered_in(cx, cy + gap, nm, name_st, false);
            page.text_centered_in(cx, cy - gap, dm, dim_st, false);
        }
    } else if (!name.empty()) {
        page.text_centered_in(cx, cy, pdf::fit_text(name, avail, size, "F1"), name_st, vertical);
    } else {
        page.text_centered_in(cx, cy, pdf::fit_text(dim_s, avail, dim_size, "F1"), dim_st, vertical);
    }
}

void _draw_board(pdf::Page& page, const BoardRecord& board, std::string_view unit, std::string_view job) {
    const double W = page.width;
    const double H = page.height;
    const double bw = board.width;
    const double bh = board.height;
    const double hy = H - MARGIN;

    std::vector<std::string> bits;
    if (!board.material.empty()) bits.push_back(board.material);
    if (!board.finish.empty()) bits.push_back(board.finish);
    if (board.thickness_mm != 0.0) bits.push_back(util::format("%.1f mm", board.thickness_mm));
    std::string sub = util::join(bits, std::string(" ") + kMiddleDot + " ");
    // The job name leads the material line, and stands alone without the separating spaces when
    // there are no details.
    if (!job.empty()) sub = bits.empty() ? std::string(job) : std::string(job) + "   " + sub;

    // The title may use 62% of the page width, as the board size is set against the right margin
    // on the same baseline.
    page.text(MARGIN, hy - 14, page_title(board, 0.62 * W), {.size = 15, .font = "F2", .gray = 0});
    page.text(MARGIN, hy - 30, sub, {.size = 9.5, .font = "F1", .gray = 0.25});
    page.text_right(W - MARGIN, hy - 14, _fmt(bw) + " x " + _fmt(bh) + " " + std::string(unit),
                    {.size = 11, .font = "F2", .gray = 0});
    page.text_right(W - MARGIN, hy - 30, std::to_string(board.parts.size()) + " part(s)",
                    {.size = 9.5, .font = "F1", .gray = 0.25});

    const double area_x = MARGIN;
    const double area_y = MARGIN + FOOT_H;
    const double area_w = W - 2 * MARGIN;
    const double area_h = H - MARGIN - HEADER_H - FOOT_H - MARGIN;
    // Comes before the divisions below. A board without area gets its header but no drawing and no
    // legend.
    if (bw <= 0 || bh <= 0 || area_w <= 0 || area_h <= 0) return;

    // The tighter direction sets one scale for both axes, keeping proportions true. A 2800 by 2000
    // board in an area of 700 by 400 gets 0.2 and is drawn 560 by 400, with 70 points spare on
    // each side.
    const double scale = std::min(area_h / bh, area_w / bw);
    const double draw_w = bw * scale;
    const double draw_h = bh * scale;
    const double ox = area_x + (area_w - draw_w) / 2;
    const double oy = area_y + (area_h - draw_h) / 2;
    page.rect(ox, oy, draw_w, draw_h, {.stroke = true, .fill = true, .line_width = 1.2, .gray = 0, .fill_gray = 0.88});

    for (const PartRecord& p : board.parts) _draw_part(page, ox, oy, scale, p, unit);

    const double ly = MARGIN + 6;
    const double lx = MARGIN;
    page.line(lx, ly, lx + 16, ly, {.width = BAND_W, .gray = 0});
    page.text(lx + 22, ly - 3, "= edge banding", {.size = 8.5, .font = "F1", .gray = 0.2});
    page.text_right(W - MARGIN, ly - 3, "#number, name and size (" + std::string(unit) + ", as on the labels) run along each part's long side",
                    {.size = 8.5, .font = "F1", .gray = 0.4});
}

pdf::PdfDocument build_nest_pdf(const std::vector<BoardRecord>& boards, const NestPdfOptions& opt) {
    // The whole list is checked before the document exists, so a bad record in the last board
    // stops the job before any page is drawn.
    for (std::size_t i = 0; i < boards.size(); ++i) check_board(boards[i], i);
    pdf::PdfDocument doc(opt.title);
    if (boards.empty()) {
        doc.add_page(PAGE_W, PAGE_H).text(MARGIN, PAGE_H - MARGIN - 14, "No boards to show.", {.size = 12});
        return doc;
    }
    for (const BoardRecord& b : boards) {
        // A board taller than it is wide gets the page with its sides swapped; a square one keeps
        // the normal page.
        const bool tall = b.height > b.width;
        pdf::Page& page = tall ? doc.add_page(PAGE_H, PAGE_W) : doc.add_page(PAGE_W, PAGE_H);
        _draw_board(page, b, units::code(opt.unit), opt.job);
    }
    return doc;
}

std::filesystem::path write_nest_pdf(const std::filesystem::path& path, const std::vector<BoardRecord>& boards,
                                     const NestPdfOptions& opt) {
    // A refused record throws here, before the output path is touched.
    pdf::PdfDocument doc = build_nest_pdf(boards, opt);
    return doc.write(path);
}

}  // namespace morvel::sheetmap
