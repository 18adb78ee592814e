#include "morvel/pure/documents/pdf.h"

#include <cmath>
#include <stdexcept>

#include "util/files.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::pdf {

namespace detail {

namespace {

// Helvetica advance widths (Adobe's AFM metrics) of the glyphs that
// WinAnsiEncoding places at codes 32..255; -1 where the code names no glyph
// (0x7F and the five holes 0x81, 0x8D, 0x8F, 0x90, 0x9D).
constexpr int kWidths[224] = {
    // 0x20 - 0x2F: space ! " # $ % & quotesingle ( ) * + , - . /
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    // 0x30 - 0x3F: 0-9 : ; < = > ?
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    // 0x40 - 0x4F: @ A-O
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    // 0x50 - 0x5F: P-Z [ \ ] ^ _
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    // 0x60 - 0x6F: grave a-o
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    // 0x70 - 0x7F: p-z { | } ~ (DEL)
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, -1,
    // 0x80 - 0x8F: Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl
    //              circumflex perthousand Scaron guilsinglleft OE - Zcaron -
    556, -1, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, -1, 611, -1,
    // 0x90 - 0x9F: - quoteleft quoteright quotedblleft quotedblright bullet endash emdash
    //              tilde trademark scaron guilsinglright oe - zcaron Ydieresis
    -1, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, -1, 500, 667,
    // 0xA0 - 0xAF: nbsp exclamdown cent sterling currency yen brokenbar section dieresis
    //              copyright ordfeminine guillemotleft logicalnot hyphen registered macron
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    // 0xB0 - 0xBF: degree plusminus two- three-superior acute mu paragraph periodcentered
    //              cedilla onesuperior ordmasculine guillemotright onequarter onehalf
    //              threequarters questiondown
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    // 0xC0 - 0xCF: Agrave..Aring AE Ccedilla Egrave..Edieresis Igrave..Idieresis
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    // 0xD0 - 0xDF: Eth Ntilde Ograve..Odieresis multiply Oslash Ugrave..Udieresis Yacute
    //              Thorn germandbls
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    // 0xE0 - 0xEF: agrave..aring ae ccedilla egrave..edieresis igrave..idieresis
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    // 0xF0 - 0xFF: eth ntilde ograve..odieresis divide oslash ugrave..udieresis yacute
    //              thorn ydieresis
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};

// The characters above U+00FF that WinAnsiEncoding holds, with their codes.
constexpr std::pair<char32_t, unsigned char> kHigh[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

}  // namespace

int helv_width(unsigned char code) {
    if (code < 0x20) return -1;
    return kWidths[code - 0x20];
}

int winansi_code(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
    if (c >= 0xA0 && c <= 0xFF) return static_cast<int>(c);
    for (const auto& [u, code] : kHigh)
        if (u == c) return code;
    return -1;  // control characters (C0, DEL, C1) and everything else
}

void check_font(std::string_view font) {
    for (const auto& f : FONTS)
        if (f.first == font) return;
    throw std::invalid_argument("unknown PDF font " + util::repr(font) + ": the document defines only F1 and F2");
}

}  // namespace detail

namespace {

// Width units of one character: its glyph's real width when WinAnsi can
// show it, else 556 (what the "?" that stands in for it measures).
int char_units(char32_t c) {
    int code = detail::winansi_code(c);
    if (code < 0) return 556;
    int w = detail::helv_width(static_cast<unsigned char>(code));
    return w < 0 ? 556 : w;
}

double units_to_pt(long long units, double size, std::string_view font) {
    double factor = (font == "F2") ? detail::HELV_BOLD_SCALE : 1.0;
    return static_cast<double>(units) / 1000.0 * size * factor;
}

std::string text_op(std::string_view matrix, double x, double y, std::string_view s, const TextStyle& st) {
    detail::check_font(st.font);
    return "BT " + _num(st.gray) + " g /" + st.font + " " + _num(st.size) + " Tf " + std::string(matrix) + " " +
           _num(x) + " " + _num(y) + " Tm (" + _esc(s) + ") Tj ET";
}

}  // namespace

double in_to_pt(double inches) { return inches * detail::PT_PER_IN; }
double mm_to_pt(double mm) { return mm * detail::PT_PER_MM; }

std::string _num(double x) {
    if (!std::isfinite(x)) x = 0.0;
    std::string s = util::fixed(x, 3);
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") return "0";
    return s;
}

std::string _esc(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto octal = [&](int o) { out += util::format("\\%03o", o); };
    for (char32_t c : util::utf8_decode(s)) {
        if (c == U'(' || c == U')' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else if (c < 32 || c == 127) {
            octal(static_cast<int>(c));
        } else {
            int code = detail::winansi_code(c);
            if (code < 0)
                out += '?';
            else
                octal(code);
        }
    }
    return out;
}

double text_width(std::string_view s, double size, std::string_view font) {
    long long units = 0;
    for (char32_t c : util::utf8_decode(s)) units += char_units(c);
    return units_to_pt(units, size, font);
}

std::vector<std::string> wrap_text(std::string_view text, double width, double size, int max_lines,
                                   std::string_view font) {
    std::vector<std::string> lines;
    std::string line;
    const auto words = util::split(text, " ");
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (line.empty() || text_width(joined, size, font) <= width) {
            line = joined;
            continue;
        }
        if (static_cast<int>(lines.size()) >= max_lines - 1) {
            std::string rest = line;
            for (std::size_t j = i; j < words.size(); ++j) rest += " " + words[j];
            line = rest;
            break;
        }
        lines.push_back(fit_text(line, width, size, font));
        line = word;
    }
    lines.push_back(fit_text(line, width, size, font));
    return lines;
}

std::string fit_text(std::string_view s, double max_width, double size, std::string_view font,
                     std::string_view ellipsis) {
    if (text_width(s, size, font) <= max_width) return std::string(s);
    double ell_w = text_width(ellipsis, size, font);
    std::u32string kept;
    long long units = 0;
    for (char32_t c : util::utf8_decode(s)) {
        long long next = units + char_units(c);
        if (units_to_pt(next, size, font) + ell_w > max_width) break;
        kept += c;
        units = next;
    }
    return util::utf8_encode(kept) + std::string(ellipsis);
}

Page::Page(double width_pt, double height_pt) : width(width_pt), height(height_pt) {}

Page& Page::line(double x0, double y0, double x1, double y1, const LineStyle& st) {
    _ops.push_back(_num(st.gray) + " G " + _num(st.width) + " w " + _num(x0) + " " + _num(y0) + " m " + _num(x1) +
                   " " + _num(y1) + " l S");
    return *this;
}

Page& Page::rect(double x, double y, double w, double h, const RectStyle& st) {
    std::string seg = _num(x) + " " + _num(y) + " " + _num(w) + " " + _num(h) + " re";
    if (st.fill && st.stroke)
        _ops.push_back(_num(st.fill_gray) + " g " + _num(st.gray) + " G " + _num(st.line_width) + " w " + seg + " B");
    else if (st.fill)
        _ops.push_back(_num(st.fill_gray) + " g " + seg + " f");
    else
        _ops.push_back(_num(st.gray) + " G " + _num(st.line_width) + " w " + seg + " S");
    return *this;
}

Page& Page::polyline(const std::vector<util::Vec2>& points, const PolylineStyle& st) {
    if (points.size() < 2) return *this;
    std::string op = (st.fill ? _num(st.fill_gray) + " g " : std::string()) + _num(st.gray) + " G " +
                     _num(st.width) + " w " + _num(points[0][0]) + " " + _num(points[0][1]) + " m";
    for (std::size_t i = 1; i < points.size(); ++i)
        op += " " + _num(points[i][0]) + " " + _num(points[i][1]) + " l";
    if (st.closed || st.fill) op += " h";
    op += st.fill ? " B" : " S";
    _ops.push_back(std::move(op));
    return *this;
}

Page& Page::filled_cells(double x0, double y0, double cell, const std::vector<std::vector<bool>>& matrix,
                         double gray) {
    std::string op = _num(gray) + " g";
    bool any = false;
    // Each cell's size and each row's height written once, not per cell.
    const std::string size = " " + _num(cell) + " " + _num(cell) + " re";
    for (std::size_t r = 0; r < matrix.size(); ++r) {
        const std::string yy = " " + _num(y0 - static_cast<double>(r + 1) * cell);
        for (std::size_t c = 0; c < matrix[r].size(); ++c) {
            if (!matrix[r][c]) continue;
            any = true;
            op += " ";
            op += _num(x0 + static_cast<double>(c) * cell);
            op += yy;
            op += size;
        }
    }
    if (!any) return *this;
    op += " f";
    // A sheet of labels holds one such code per label until it is written.
    op.shrink_to_fit();
    _ops.push_back(std::move(op));
    return *this;
}

Page& Page::text(double x, double y, std::string_view s, const TextStyle& st) {
    _ops.push_back(text_op("1 0 0 1", x, y, s, st));
    return *this;
}

Page& Page::text_centered(double cx, double y, std::string_view s, const TextStyle& st) {
    double w = text_width(s, st.size, st.font);
    return text(cx - w / 2, y, s, st);
}

Page& Page::text_right(double x_right, double y, std::string_view s, const TextStyle& st) {
    return text(x_right - text_width(s, st.size, st.font), y, s, st);
}

Page& Page::text_rotated(double x, double y, std::string_view s, const TextStyle& st, bool ccw) {
    _ops.push_back(text_op(ccw ? "0 1 -1 0" : "0 -1 1 0", x, y, s, st));
    return *this;
}

Page& Page::text_centered_in(double cx, double cy, std::string_view s, const TextStyle& st, bool vertical) {
    // The text's box runs from the font's descender to its ascender (both
    // faces of Helvetica: 718 and -207 thousandths of the size), so its
    // middle lies this far from the baseline, on the letters' side. A text
    // turned to run up the page has its letters left of its baseline.
    const double w = text_width(s, st.size, st.font);
    const double a = (detail::HELVETICA_ASCENT + detail::HELVETICA_DESCENT) / 2 * st.size;
    if (!vertical) return text(cx - w / 2, cy - a, s, st);
    return text_rotated(cx + a, cy - w / 2, s, st, true);
}

std::string Page::content() const { return util::join(_ops, "\n"); }

PdfDocument::PdfDocument(std::string title_) : title(std::move(title_)) {}

Page& PdfDocument::add_page(double width_pt, double height_pt) {
    pages.push_back(std::make_unique<Page>(width_pt, height_pt));
    return *pages.back();
}

namespace {

// Text as Latin-1 bytes, "?" for every character Latin-1 cannot hold.
std::string latin1(std::string_view s) {
    bool ascii = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return std::string(s);
    std::string out;
    for (char32_t c : util::utf8_decode(s)) out += (c <= 0xFF) ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

void PdfDocument::render(const std::function<void(std::string_view)>& put) {
    if (pages.empty()) add_page(in_to_pt(4), in_to_pt(2));
    const std::size_t n = pages.size();
    std::size_t written = 0, number = 0;
    std::vector<std::size_t> offsets;
    offsets.reserve(4 + 2 * n);
    auto emit = [&](std::string_view piece) {
        written += piece.size();
        put(piece);
    };
    auto object = [&](std::string_view body) {
        offsets.push_back(written);
        emit(std::to_string(++number) + " 0 obj\n");
        emit(body);
        emit("\nendobj\n");
    };
    emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::string kids;
    for (std::size_t k = 0; k < n; ++k) {
        if (k) kids += ' ';
        kids += std::to_string(5 + 2 * k) + " 0 R";
    }
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
    for (const auto& f : detail::FONTS)
        object("<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(f.second) + " /Encoding /WinAnsiEncoding >>");
    for (std::size_t k = 0; k < n; ++k) {
        const Page& p = *pages[k];
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + _num(p.width) + " " + _num(p.height) +
               "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " + std::to_string(6 + 2 * k) + " 0 R >>");
        const std::string stream = latin1(p.content());
        object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    const std::size_t xref = written;
    const std::size_t entries = offsets.size() + 1;
    std::string tail = "xref\n0 " + std::to_string(entries) + "\n";
    tail += "0000000000 65535 f \n";
    for (std::size_t off : offsets) tail += util::format("%010d 00000 n \n", static_cast<long long>(off));
    tail += "trailer\n<< /Size " + std::to_string(entries) + " /Root 1 0 R >>\n";
    tail += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    emit(tail);
}

std::string PdfDocument::render() {
    std::string out;
    render([&](std::string_view piece) { out += piece; });
    return out;
}

std::filesystem::path PdfDocument::write(const std::filesystem::path& path) {
    util::WriteResult r = util::atomic_write_pieces(path, [&](const auto& put) { render(put); });
    if (!r) throw std::runtime_error("cannot write PDF: " + r.error);
    return path;
}

}  // namespace morvel::pdf
