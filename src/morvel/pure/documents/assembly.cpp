/*
 * Draws a cabinet's assembly sheet as a PDF: a heading, front, side and top views at one scale,
 * and a parts table that runs on to further pages. build_assembly_pdf works down the first page,
 * with y falling from the top margin, and the views hand back the height where the table begins.
 * The overall line and the views both take their sizes from _derive_dims, so they agree. A cabinet
 * with a gap text gets that text in place of views and table. File names are made apart from the
 * drawing: safe_filename cleans a name, and SheetNames numbers repeats among the names one
 * instance has given out.
 */
#include "morvel/pure/documents/assembly.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "units.h"
#include "util/files.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::assembly {

namespace {

constexpr double MARGIN = 42.0;
constexpr double VIEWS_H = 190.0;

// The outline row.
constexpr double GAP = 26.0;        // after each view
constexpr double LABEL_PAD = 26.0;  // kept out of the views' height budget
// Keeps the scale above zero when the labels alone fill the row; at this floor the views may run
// wider than the space given.
constexpr double MIN_SCALE = 0.01;
constexpr double BASELINE_LIFT = 4.0;
constexpr double LABEL_BAND = 30.0;
constexpr double CAPTION_SIZE = 8.5;     // a view's name, bold
constexpr double SIZE_TEXT = 7.0;        // its sizes
constexpr double HEIGHT_LABEL_GAP = 4.0;  // between the height label and the outline

// The parts table.
constexpr double ROW_H = 15.0;
constexpr double LINE_STEP = 9.0;  // each further line of a wrapped cell
// Bounds a row's height as well: three lines make 15 + 2 * 9 = 33 points.
constexpr int MAX_CELL_LINES = 3;
constexpr double HEADER_SIZE = 8.0;
constexpr double BODY_SIZE = 8.0;
// No row's lower edge goes below this height; a row that would starts a new page.
constexpr double BOTTOM_LIMIT = 48.0;
constexpr double CONTINUED_TOP = 54.0;

// share is the column's part of the table width; right sets the text against the column's right
// edge.
struct Column {
    std::string_view heading;
    double share;
    bool right;
};
// The shares add up to 1, so the last column ends where the header's fill and the row lines end.
// The last column is the one that wraps, and the cells array in _draw_table follows the order of
// those before it, so a change here needs the same change there.
constexpr Column COLUMNS[] = {
    {"#", 0.06, false},   {"Part", 0.36, false}, {"Qty", 0.08, true},
    {"W", 0.12, true},    {"H", 0.12, true},     {"T", 0.08, true},
    {"Material / Finish", 0.18, false},
};

pdf::TextStyle style(double size, std::string_view font, double gray) {
    return {.size = size, .font = std::string(font), .gray = gray};
}

std::string size_label(double value, units::Unit unit) {
    return _measure(value, unit) + " " + std::string(units::code(unit));
}

// A table cell's text in lines of at most `width` points, broken at blanks
// (at most MAX_CELL_LINES; only a word longer than a line, or a last line
// that cannot hold the rest, is shortened). An empty text is one empty line.
std::vector<std::string> wrap_cell(const std::string& text, double width) {
    return pdf::wrap_text(text, width, BODY_SIZE, MAX_CELL_LINES);
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid.
const MeasureFormat& units_format() {
    static const MeasureFormat f = [](double v, units::Unit unit) { return units::format_measure(v, unit); };
    return f;
}

// An empty format falls back to a plain number with the decimals of the unit's row.
std::string _measure(double value, units::Unit unit, const MeasureFormat& format) {
    if (format) return format(value, unit);
    return util::fixed(value, units::row(unit).decimals);
}

// The rank is the index of the first ORDER entry found anywhere in the name, so an earlier entry
// wins when a name holds two. Only the name is lowered, hence an entry with capitals would never
// match. Names without a match rank after all others.
int _order_key(std::string_view part_name) {
    const std::string name = util::lower(part_name);
    for (std::size_t i = 0; i < detail::ORDER.size(); ++i)
        if (name.find(detail::ORDER[i]) != std::string::npos) return static_cast<int>(i);
    return static_cast<int>(detail::ORDER.size());
}

// The pointers refer into cabinet.parts and hold only while that vector lives unchanged. The sort
// is stable, so parts of equal rank keep the order they came in.
std::vector<const PartEntry*> exploded_parts(const Cabinet& cabinet) {
    std::vector<std::pair<int, const PartEntry*>> keyed;
    keyed.reserve(cabinet.parts.size());
    for (const auto& p : cabinet.parts) keyed.emplace_back(_order_key(p.part), &p);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const PartEntry*> out;
    out.reserve(keyed.size());
    for (const auto& [k, p] : keyed) out.push_back(p);
    return out;
}

// Given dims count only when all three are finite and not zero; one bad value discards them all.
// The estimate then takes the largest width, the largest height and, for depth, the largest of the
// parts' shorter sides. Parts of 58 x 72 and 60 x 58 give 60 x 72 x 58.
std::optional<std::array<double, 3>> _derive_dims(const Cabinet& cabinet) {
    if (cabinet.dims) {
        const auto& d = *cabinet.dims;
        if (std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v) && v != 0.0; })) return d;
    }
    if (cabinet.parts.empty()) return std::nullopt;
    double w = 0.0, h = 0.0, d = 0.0;
    bool any = false;
    for (const auto& p : cabinet.parts) {
        if (!std::isfinite(p.width) || !std::isfinite(p.height)) continue;
        if (!any) {
            w = p.width;
            h = p.height;
            d = std::min(p.width, p.height);
            any = true;
            continue;
        }
        w = std::max(w, p.width);
        h = std::max(h, p.height);
        d = std::max(d, std::min(p.width, p.height));
    }
    if (!any) return std::nullopt;
    return std::array<double, 3>{w, h, d};
}

// The thinnest part decides, so a 0.6 back beside 1.8 sides gives 0.6. Zero and non-finite values
// are passed over, and the fall-back serves when nothing else is left.
double _panel_thickness(const Cabinet& cabinet, double unit_fallback) {
    std::optional<double> best;
    for (const auto& p : cabinet.parts) {
        if (p.thickness == 0.0 || !std::isfinite(p.thickness)) continue;
        if (!best || p.thickness < *best) best = p.thickness;
    }
    return best ? *best : unit_fallback;
}

// x0, y0 is the lower left corner of the view. Outline points are in the cabinet's units from that
// corner, and fewer than three of them give the plain rectangle. The labels are placed by w_u and
// h_u in either case.
void _draw_ortho_view(pdf::Page& page, double x0, double y0, double w_u, double h_u, double scale, double thick_u,
                      std::string_view caption, std::string_view wlabel, std::string_view hlabel,
                      const util::Ring& outline) {
    const double w = w_u * scale;
    const double h = h_u * scale;
    if (outline.size() >= 3) {
        util::Ring pts;
        pts.reserve(outline.size());
        for (const auto& [u, v] : outline) pts.push_back({x0 + u * scale, y0 + v * scale});
        page.polyline(pts, {.width = 1.1, .gray = 0.1, .closed = true});
    } else {
        page.rect(x0, y0, w, h, {.stroke = true, .fill = false, .line_width = 1.1, .gray = 0.1});
        const double t = thick_u * scale;
        // Above three thicknesses each way the inner rectangle keeps more than one thickness of
        // open width; a smaller view would close up or turn inside out.
        if (w > 3 * t && h > 3 * t)
            page.rect(x0 + t, y0 + t, w - 2 * t, h - 2 * t,
                      {.stroke = true, .fill = false, .line_width = 0.5, .gray = 0.5});
    }
    page.text_centered(x0 + w / 2, y0 - 12, caption, style(CAPTION_SIZE, "F2", 0.1));
    page.text_centered(x0 + w / 2, y0 - 21, wlabel, style(SIZE_TEXT, "F1", 0.35));
    page.text(x0 - HEIGHT_LABEL_GAP - pdf::text_width(hlabel, SIZE_TEXT), y0 + h - 7, hlabel, style(SIZE_TEXT, "F1", 0.35));
}

// Returns the height at which the next block starts. Without sizes the band is left empty but
// still used up, so the table stays in its place.
double _draw_views(pdf::Page& page, double x, double y_top, double avail_w, double avail_h, const Cabinet& cabinet) {
    const auto dims = _derive_dims(cabinet);
    if (!dims) return y_top - avail_h;
    const auto [W, H, D] = *dims;
    const units::Unit unit = cabinet.unit;
    const double thick = _panel_thickness(cabinet);

    struct View {
        double w_u, h_u;
        std::string_view cap;
        std::string wl, hl;
        double left = 0.0;   // the height label's room left of the outline
        double under = 0.0;  // the widest text centred under the outline
    };
    // The order matters: the loop that draws picks the third view, TOP, to receive the cabinet's
    // top outline.
    View views[] = {{W, H, "FRONT", size_label(W, unit), size_label(H, unit)},
                    {D, H, "SIDE", size_label(D, unit), size_label(H, unit)},
                    {W, D, "TOP", size_label(W, unit), size_label(D, unit)}};
    for (auto& v : views) {
        v.left = pdf::text_width(v.hl, SIZE_TEXT) + HEIGHT_LABEL_GAP;
        v.under = std::max(pdf::text_width(v.cap, CAPTION_SIZE, "F2"), pdf::text_width(v.wl, SIZE_TEXT));
    }
    // Each view takes its outline, its height label on the left and, when
    // they are wider, the texts centred under it; GAP lies between views.
    // Nothing reaches into a neighbour's room or out of the band.
    const auto spread = [&](const View& v, double scale) {
        const double w = v.w_u * scale;
        const double over = std::max(0.0, (v.under - w) / 2);
        // The height label and the overhang of the centred texts share the room on the left, so
        // the larger counts, not their sum.
        return std::pair{std::max(v.left, over), over};
    };
    // The width never shrinks as the scale grows, since an outline gains at least what its texts'
    // overhang loses. The bisection below relies on this.
    const auto row_width = [&](double scale) {
        double total = 2 * GAP;
        for (const auto& v : views) {
            const auto [l, r] = spread(v, scale);
            total += l + v.w_u * scale + r;
        }
        return total;
    };
    const double max_h_u = D > H ? D : H;
    // Front and side are H tall and the top view is D tall, so the larger sets the scale all three
    // share. Zero is caught before the division.
    double hi = max_h_u == 0.0 ? 1.0 : (avail_h - LABEL_PAD) / max_h_u;
    if (row_width(hi) > avail_w) {
        double lo = 0.0;
        // lo is either 0 or a scale that was found to fit, and hi one that did not, so lo is the
        // one kept. Sixty halvings bring the two together to about the precision of a double.
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (row_width(mid) <= avail_w ? lo : hi) = mid;
        }
        hi = lo;
    }
    const double scale = std::max(hi, MIN_SCALE);
    // Taken from the height budget, not from the scale, so views narrowed to fit the width stand
    // on the same line, with the free room above them.
    const double baseline = y_top - (avail_h - LABEL_PAD) + BASELINE_LIFT;

    double cursor = x;
    for (const auto& v : views) {
        const auto [l, r] = spread(v, scale);
        const double x0 = cursor + l;
        static const util::Ring none;
        _draw_ortho_view(page, x0, baseline, v.w_u, v.h_u, scale, thick, v.cap, v.wl, v.hl,
                         &v == &views[2] ? cabinet.top_outline : none);
        cursor = x0 + v.w_u * scale + r + GAP;
    }
    // The constants cancel: -(avail_h - 26) + 4 - 30 is -avail_h, the same height as the return
    // without sizes. Changing one of the three alone breaks that match.
    return baseline - LABEL_BAND;
}

// page_maker is called for each further page, and the page the table ended on is returned.
pdf::Page& _draw_table(pdf::PdfDocument& /*doc*/, pdf::Page& page, double x, double y_top, double width,
                       const Cabinet& cabinet, const std::function<pdf::Page&()>& page_maker) {
    const units::Unit unit = cabinet.unit;
    const auto parts = exploded_parts(cabinet);

    std::vector<double> xs, ws;
    double cx = x;
    for (const auto& c : COLUMNS) {
        xs.push_back(cx);
        ws.push_back(c.share * width);
        cx += c.share * width;
    }
    const double right = x + width;

    // yy is the upper edge of the header; the lower edge is returned as the top of the first row.
    auto draw_header = [&](pdf::Page& pg, double yy) {
        pg.rect(x, yy - ROW_H, width, ROW_H, {.stroke = false, .fill = true, .fill_gray = 0.88});
        for (std::size_t i = 0; i < std::size(COLUMNS); ++i) {
            const auto st = style(HEADER_SIZE, "F2", 0.1);
            if (COLUMNS[i].right)
                pg.text_right(xs[i] + ws[i] - 3, yy - ROW_H + 4, COLUMNS[i].heading, st);
            else
                pg.text(xs[i] + 3, yy - ROW_H + 4, COLUMNS[i].heading, st);
        }
        pg.line(x, yy - ROW_H, right, yy - ROW_H, {.width = 0.6, .gray = 0.3});
        return yy - ROW_H;
    };

    pdf::Page* current = &page;
    double y = draw_header(*current, y_top);
    int n = 0;
    const std::size_t last = std::size(COLUMNS) - 1;  // the material and finish, wrapped
    for (const PartEntry* p : parts) {
        ++n;
        std::string material = p->material;
        if (!p->finish.empty()) material += " / " + p->finish;
        const auto wrapped = wrap_cell(material, ws[last] - 6);
        // wrapped holds at least one line even for an empty text, so size() - 1 does not wrap
        // round.
        const double row_h = ROW_H + LINE_STEP * static_cast<double>(wrapped.size() - 1);
        // Tested with the height of the whole row, so a wrapped row is never split between pages.
        // The new page repeats the header.
        if (y - row_h < BOTTOM_LIMIT) {
            current = &page_maker();
            y = draw_header(*current, current->height - CONTINUED_TOP);
        }
        const std::string cells[] = {std::to_string(n),
                                     p->part,
                                     std::to_string(p->qty),
                                     _measure(p->width, unit),
                                     _measure(p->height, unit),
                                     _measure(p->thickness, unit)};
        const auto st = style(BODY_SIZE, "F1", 0.0);
        // Each extra line adds 9 to the row and sits 9 lower, so the last line stays 4 points
        // above the rule.
        const double first = y - ROW_H + 4;
        for (std::size_t i = 0; i < last; ++i) {
            // These columns get one line, shortened to the width less 3 points of padding on each
            // side.
            const std::string text = pdf::fit_text(cells[i], ws[i] - 6, BODY_SIZE, "F1");
            if (COLUMNS[i].right)
                current->text_right(xs[i] + ws[i] - 3, first, text, st);
            else
                current->text(xs[i] + 3, first, text, st);
        }
        for (std::size_t k = 0; k < wrapped.size(); ++k)
            current->text(xs[last] + 3, first - LINE_STEP * static_cast<double>(k), wrapped[k], st);
        current->line(x, y - row_h, right, y - row_h, {.width = 0.3, .gray = 0.8});
        y -= row_h;
    }
    return *current;
}

pdf::PdfDocument build_assembly_pdf(const Cabinet& cabinet, PageSize page_size, std::string_view title) {
    const auto [pw, ph] = page_size;
    pdf::PdfDocument doc(title.empty() ? std::string("Assembly") : std::string(title));
    // The size is copied by name because a structured binding cannot be captured directly in every
    // standard. doc is held by reference, so the lambda must not outlive this call.
    auto new_page = [&doc, pw = pw, ph = ph]() -> pdf::Page& { return doc.add_page(pw, ph); };
    pdf::Page& page = new_page();

    const std::string& job = cabinet.job;
    const std::string name = cabinet.cabinet.empty() ? std::string("Cabinet") : cabinet.cabinet;
    const units::Unit unit = cabinet.unit;
    const double top = ph - MARGIN;

    page.text(MARGIN, top - 4, name, style(15, "F2", 0.0));
    if (!job.empty()) page.text_right(pw - MARGIN, top - 4, "Job: " + job, style(9, "F1", 0.35));
    if (!cabinet.gap.empty()) {
        // Nothing to assemble: the sheet says why the run's number has none.
        double y = top - 20;
        for (const auto& line : pdf::wrap_text(cabinet.gap, pw - 2 * MARGIN, 10, 4, "F1")) {
            page.text(MARGIN, y, line, style(10, "F1", 0.1));
            y -= 14;
        }
        // Leaves before the overall line, so not_in_order is not printed on such a sheet either.
        return doc;
    }

    std::string overall = "Overall  n/a";
    if (const auto dims = _derive_dims(cabinet))
        overall = "Overall  " + _measure((*dims)[0], unit) + " x " + _measure((*dims)[1], unit) + " x " +
                  _measure((*dims)[2], unit) + " " + std::string(units::code(unit)) + "  (W x H x D)";
    page.text(MARGIN, top - 20, overall, style(9, "F1", 0.25));
    page.line(MARGIN, top - 27, pw - MARGIN, top - 27, {.width = 0.8, .gray = 0.4});

    // Two lines of notice lower this by 2 * 11 + 4 = 26 points, and the views and the table move
    // down with it.
    double views_top = top - 40;
    if (!cabinet.not_in_order.empty()) {
        // Said before the views, where the assembler looks first.
        for (const auto& line : pdf::wrap_text(cabinet.not_in_order, pw - 2 * MARGIN, 8, 3, "F2")) {
            page.text(MARGIN, views_top, line, style(8, "F2", 0.2));
            views_top -= 11;
        }
        views_top -= 4;
    }
    const double table_top = _draw_views(page, MARGIN, views_top, pw - 2 * MARGIN, VIEWS_H, cabinet);
    page.text(MARGIN, table_top, "Parts (assembly order)", style(10, "F2", 0.1));
    _draw_table(doc, page, MARGIN, table_top - 8, pw - 2 * MARGIN, cabinet, new_page);
    return doc;
}

std::filesystem::path write_assembly_pdf(const std::filesystem::path& path, const Cabinet& cabinet,
                                         PageSize page_size) {
    auto doc = build_assembly_pdf(cabinet, page_size);
    return doc.write(path);
}

// A run of other characters becomes one underscore, and underscores at the ends are dropped: "Base
// 60/2 (left)" gives "Base_60_2_left" between the prefix and ".pdf". Letters outside ASCII count
// as other characters.
std::string safe_filename(std::string_view name) {
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    std::string cleaned;
    bool in_run = false;
    for (char c : name) {
        if (allowed(c)) {
            cleaned += c;
            in_run = false;
        } else if (!in_run) {
            cleaned += '_';
            in_run = true;
        }
    }
    // The file name, with room for SheetNames' numbering, must fit the file
    // system: a long cabinet name is cut (and cut names that meet are numbered).
    cleaned = util::strip(util::fit_stem(util::strip(cleaned, "_"), SHEET_NAME_TAIL), "_");
    if (cleaned.empty()) cleaned = "cabinet";
    return std::string(SHEET_PREFIX) + cleaned + ".pdf";
}

// Names are compared in lower case, so "Door" and "door" do not overwrite each other on a file
// system that ignores case: the second ends in "_2".
std::string SheetNames::next(std::string_view cabinet) {
    const std::string base = safe_filename(cabinet);
    std::string name = base;
    const std::string stem = base.substr(0, base.size() - 4);  // without ".pdf"
    // Every numbered candidate is looked up as well, since a cabinet whose own name ends in "_2"
    // may have taken it already.
    for (int k = 2; taken_.count(util::lower(name)) != 0; ++k) name = stem + "_" + std::to_string(k) + ".pdf";
    taken_.insert(util::lower(name));
    return name;
}

}  // namespace morvel::assembly
