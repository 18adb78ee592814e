// CTest label: output_docs
#include "morvel/pure/documents/pdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace pdf = morvel::pdf;

namespace {

// PDF has no way to write a NaN or an infinity, so these values check that non-finite numbers
// still come out as a valid token.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Pins the number format: at most three decimals, trailing zeros and a bare point dropped, no
// exponent, no minus sign on zero. So 1.0 / 3 gives "0.333", 100.0 gives "100", and -0.0004 rounds
// to "0" rather than "-0". Non-finite input also gives "0".
TEST(PdfNum, Table) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2, "2"},          {1.5, "1.5"},       {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333"}, {-0.0004, "0"},
        {1e20, "100000000000000000000"},        {0, "0"},           {-0.0, "0"},        {100.0, "100"},
        {-2.25, "-2.25"},  {2.0005, "2.001"},  {kNaN, "0"},        {kInf, "0"},        {-kInf, "0"},
        {pdf::mm_to_pt(210), "595.276"},        {595.28, "595.28"}, {-0.5, "-0.5"},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(pdf::_num(x), want) << x;
    // Exact equality is meant here, not a near match: 8.5 inches at 72 points each is 612, and
    // 25.4 mm is one inch, so 72.
    EXPECT_EQ(pdf::in_to_pt(8.5), 612.0);
    EXPECT_EQ(pdf::mm_to_pt(25.4), 72.0);
    EXPECT_EQ(pdf::mm_to_pt(210), 595.2755905511812);
}

// Input is UTF-8 and output is the inside of a PDF string. Parentheses and backslashes get a
// backslash; control and non-ASCII characters become three octal digits of their WinAnsi code. For
// example U+00E9 is code 233, which is 351 in octal. U+0080 must not pass through as its own
// number, since \200 is the code of the euro sign.
TEST(PdfEsc, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a(b)c\\d", "a\\(b\\)c\\\\d"},
        {"\t", "\\011"},
        {"\n", "\\012"},
        {"\xC3\xA9", "\\351"},      // e acute
        {"\x7F", "\\177"},
        {"\xC2\xA0", "\\240"},      // no-break space
        {"\xC2\xB7", "\\267"},      // middle dot
        // The WinAnsi characters above U+00FF reach the page with their codes.
        {"\xE2\x82\xAC", "\\200"},  // euro sign
        {"\xE2\x80\xA6", "\\205"},  // ellipsis
        {"\xE2\x80\x93", "\\226"},  // en dash
        {"\xE2\x80\x94", "\\227"},  // em dash
        {"\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D", "\\221\\222\\223\\224"},
        {"\xE2\x80\xA2", "\\225"},  // bullet
        {"\xE2\x84\xA2", "\\231"},  // trade mark
        {"\xC5\x92\xC5\x93\xC5\xA0\xC5\xBD\xC5\xB8", "\\214\\234\\212\\216\\237"},
        // What WinAnsi lacks prints "?": C1 controls, other scripts, emoji,
        // invalid UTF-8.
        {"\xC2\x80", "?"},
        {"\xC2\x85", "?"},
        {"\xC2\x9D", "?"},
        {"\xE6\x9C\xA8", "?"},
        {"\xF0\x9F\x94\xA8", "?"},
        {"\xFF", "?"},
        {"", ""},
    };
    for (const auto& [s, want] : cases) EXPECT_EQ(pdf::_esc(s), want) << s;
}

TEST(TextWidth, AsciiTableAndRealWinAnsiWidths) {
    // Width is the sum of glyph units divided by 1000 and multiplied by the size, so an empty
    // string measures 0.
    EXPECT_EQ(pdf::text_width("", 10), 0.0);
    // The glyphs add up as 667 + 222 + 500 + 722 + 556 + 556 + 556 = 3779 units, which is 37.79
    // points at size 10.
    EXPECT_DOUBLE_EQ(pdf::text_width("Plywood", 10), 37.79);
    // The bold face has no table of its own: F2 is the F1 width times 1.06. The expected value
    // repeats that order of operations because the comparison is exact.
    EXPECT_EQ(pdf::text_width("Plywood", 10, "F2"), 3779 / 1000.0 * 10 * 1.06);
    EXPECT_EQ(pdf::text_width("W", 9, "F2"), 944 / 1000.0 * 9 * 1.06);
    // Telling entries of the ASCII table.
    const std::vector<std::pair<std::string, int>> units = {
        {" ", 278}, {"i", 222}, {"m", 833}, {"W", 944}, {"@", 1015}, {"0", 556}, {"9", 556}, {"|", 260},
        {"{", 334}, {"^", 469}, {"%", 889}, {"'", 191}, {"`", 333}, {"~", 584}, {"_", 556},
        // Real glyph widths of the WinAnsi repertoire beyond ASCII.
        {"\xC3\xA9", 556},          // e acute
        {"\xE2\x80\xA6", 1000},     // ellipsis
        {"\xE2\x80\x94", 1000},     // em dash
        {"\xE2\x80\x93", 556},      // en dash
        {"\xC2\xB7", 278},          // middle dot
        {"\xE2\x80\xA2", 350},      // bullet
        {"\xE2\x82\xAC", 556},      // euro
        {"\xE2\x80\x99", 222},      // right single quote
        {"\xC3\x86", 1000},         // AE
        {"\xC3\xBF", 500},          // y dieresis
        // Characters printed as "?" measure as the question mark.
        {"\xE6\x9C\xA8", 556}, {"\t", 556}, {"\xC2\x80", 556},
    };
    // At size 1000 a width in points equals the glyph's table units, so the integers above can be
    // compared directly.
    for (const auto& [s, u] : units) EXPECT_NEAR(pdf::text_width(s, 1000), u, 1e-9) << s;
    // Measuring accepts a font name it does not know and uses the plain widths, whereas the
    // drawing calls throw on the same name.
    EXPECT_EQ(pdf::text_width("x", 10, "F3"), 5.0);  // only F2 is widened
}

TEST(FitText, ShortensWithARealEllipsis) {
    // The whole text is 9280 units, 83.52 points at size 9. The cases below therefore keep it
    // whole at 200 and shorten it at 60.
    EXPECT_EQ(pdf::text_width("Plywood 16mm Grey", 9), 9280 / 1000.0 * 9);
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", 200, 9), "Plywood 16mm Grey");
    // The ellipsis is 1000 units wide, so 60 points hold "Plywood 16" and it.
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", 60, 9), "Plywood 16\xE2\x80\xA6");
    // "Plywood 16" is 5169 units and the ellipsis adds 1000, giving 55.521 points. One more
    // character, the 833-unit "m", would make 63.018 and pass the limit.
    EXPECT_LE(pdf::text_width(pdf::fit_text("Plywood 16mm Grey", 60, 9), 9), 60.0);
    // The ellipsis alone is 9 points wide at this size, so it does not fit in 5 or 4 either. It is
    // returned anyway: the result can be wider than asked, and callers must allow for that.
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", 5, 9), "\xE2\x80\xA6");
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", 4, 9), "\xE2\x80\xA6");
    // Empty text is 0 wide and so fits a width of 0 unchanged. A negative width fails even for
    // empty text, and the ellipsis comes back.
    EXPECT_EQ(pdf::fit_text("", 0, 9), "");
    EXPECT_EQ(pdf::fit_text("", -1, 9), "\xE2\x80\xA6");
    // Boundaries: equality fits, for the whole text and for a prefix.
    double whole = pdf::text_width("Plywood 16mm Grey", 9);
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", whole, 9), "Plywood 16mm Grey");
    double prefix = pdf::text_width("Plywood ", 9) + pdf::text_width("\xE2\x80\xA6", 9);
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", prefix, 9), "Plywood \xE2\x80\xA6");  // the space stays
    // Multi-byte characters are never cut in half.
    EXPECT_EQ(pdf::fit_text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                            pdf::text_width("\xC3\xA9\xC3\xA9", 10) + pdf::text_width("\xE2\x80\xA6", 10), 10),
              "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    // Font and ellipsis both take part in the measuring. With three 278-unit dots in F2 the result
    // is 6003 units times 1.06, or 57.27 points; adding the "m" would give 65.22.
    EXPECT_EQ(pdf::fit_text("Plywood 16mm Grey", 60, 9, "F2", "..."), "Plywood 16...");
}

TEST(PageOps, Table) {
    struct Case {
        // The entire expected content of a page that has had nothing else drawn on it; empty means
        // the call must add nothing.
        std::string want;
        std::function<void(pdf::Page&)> draw;
    };
    using S = pdf::TextStyle;
    // Some rules are easy to miss in the rows: a rect with both stroke and fill off is still
    // outlined, a polyline of fewer than two points draws nothing, and filled_cells takes its y as
    // the top edge and works downward. With y 100 and cell size 2, the first row sits at 98 and
    // the second at 96.
    const std::vector<Case> cases = {
        {"0 G 0.5 w 10 20 m 30 40 l S", [](pdf::Page& p) { p.line(10, 20, 30, 40); }},
        {"0 G 0.5 w 0 0 100 50 re S", [](pdf::Page& p) { p.rect(0, 0, 100, 50); }},
        {"0 g 0 G 0.5 w 0 0 100 50 re B", [](pdf::Page& p) { p.rect(0, 0, 100, 50, {.fill = true}); }},
        {"0.88 g 0 0 100 50 re f",
         [](pdf::Page& p) { p.rect(0, 0, 100, 50, {.stroke = false, .fill = true, .fill_gray = 0.88}); }},
        {"0 G 0.5 w 0 0 100 50 re S", [](pdf::Page& p) { p.rect(0, 0, 100, 50, {.stroke = false}); }},
        {"0.94 g 0.35 G 0.6 w 1 2 -3 4 re B",
         [](pdf::Page& p) {
             // The negative width is written as given, not normalised, because the PDF re operator
             // accepts it.
             p.rect(1, 2, -3, 4, {.fill = true, .line_width = 0.6, .gray = 0.35, .fill_gray = 0.94});
         }},
        {"0 G 0.6 w 0 0 m 10 0 l 10 10 l h S",
         [](pdf::Page& p) { p.polyline({{0, 0}, {10, 0}, {10, 10}}, {.closed = true}); }},
        {"0.5 G 2 w 0 0 m 10 0 l S", [](pdf::Page& p) { p.polyline({{0, 0}, {10, 0}}, {.width = 2, .gray = 0.5}); }},
        {"", [](pdf::Page& p) { p.polyline({{1, 1}}).polyline({}); }},
        {"0 g 10 98 2 2 re 12 96 2 2 re f",
         [](pdf::Page& p) { p.filled_cells(10, 100, 2, {{true, false}, {false, true}}); }},
        {"0 g 0 8 2 2 re 2 8 2 2 re 0 6 2 2 re f",  // rows of different lengths
         [](pdf::Page& p) { p.filled_cells(0, 10, 2, {{true, true}, {true}}); }},
        {"", [](pdf::Page& p) { p.filled_cells(10, 100, 2, {{false}, {false, false}}).filled_cells(0, 0, 1, {}); }},
        {"BT 0 g /F1 9 Tf 1 0 0 1 72 700 Tm (Hi) Tj ET", [](pdf::Page& p) { p.text(72, 700, "Hi"); }},
        {"BT 0.25 g /F2 15 Tf 1 0 0 1 1 2 Tm (a\\(b\\)) Tj ET",
         [](pdf::Page& p) { p.text(1, 2, "a(b)", {.size = 15, .font = "F2", .gray = 0.25}); }},
        {"BT 0 g /F1 9 Tf 0 1 -1 0 100 200 Tm (Up) Tj ET", [](pdf::Page& p) { p.text_rotated(100, 200, "Up"); }},
        {"BT 0 g /F1 9 Tf 0 -1 1 0 100 200 Tm (Up) Tj ET",
         [](pdf::Page& p) { p.text_rotated(100, 200, "Up", {}, false); }},
        {"BT 0 g /F1 10 Tf 1 0 0 1 293.33 100 Tm (AB) Tj ET",
         [](pdf::Page& p) { p.text_centered(300, 100, "AB", S{.size = 10}); }},
        {"BT 0 g /F2 10 Tf 1 0 0 1 292.93 100 Tm (AB) Tj ET",
         [](pdf::Page& p) { p.text_centered(300, 100, "AB", S{.size = 10, .font = "F2"}); }},
        {"BT 0 g /F1 10 Tf 1 0 0 1 486.66 100 Tm (AB) Tj ET",
         [](pdf::Page& p) { p.text_right(500, 100, "AB", S{.size = 10}); }},
        {"BT 0 g /F1 10 Tf 1 0 0 1 93.33 47.445 Tm (AB) Tj ET",
         [](pdf::Page& p) { p.text_centered_in(100, 50, "AB", S{.size = 10}); }},
        {"BT 0 g /F1 10 Tf 0 1 -1 0 102.555 43.33 Tm (AB) Tj ET",
         [](pdf::Page& p) { p.text_centered_in(100, 50, "AB", S{.size = 10}, true); }},
        {"0 G 0.5 w 0 0 m 0 5 l S", [](pdf::Page& p) { p.line(kNaN, 0, -kInf, 5); }},
        {"0 G 0.5 w 1 2 m 3 4 l S\n0 G 0.5 w 0 0 1 1 re S",
         [](pdf::Page& p) { p.line(1, 2, 3, 4).rect(0, 0, 1, 1); }},
    };
    for (const auto& c : cases) {
        // A fresh page per case keeps one drawing's operators out of the next comparison.
        pdf::Page p(612, 792);
        c.draw(p);
        EXPECT_EQ(p.content(), c.want);
    }
    pdf::Page p(612, 792);
    EXPECT_EQ(p.width, 612.0);
    EXPECT_EQ(p.height, 792.0);
    // A page starts without any operators, so unused pages carry an empty stream.
    EXPECT_EQ(p.content(), "");
}

// A font name goes into the content stream as it stands, so only the two
// the document defines are accepted; a refused call adds nothing.
TEST(PageOps, UnknownFontIsRefusedAndLeavesThePageAsItWas) {
    pdf::Page p(100, 100);
    // Something is drawn first so that the final comparison also shows that earlier content
    // survives a refused call, not just that an empty page stays empty.
    p.line(0, 0, 1, 1);
    const std::string before = p.content();
    // Matching is exact and case-sensitive. The long entry would be read as extra text operators
    // if it were pasted into the stream after the slash.
    for (std::string font : {"F3", "f1", "", "F1 9 Tf (x) Tj ET BT /F1", "Helvetica"}) {
        EXPECT_THROW(p.text(0, 0, "x", {.font = font}), std::invalid_argument) << font;
        // The helpers that compute a position first must refuse the name too, in the turned form
        // as well.
        EXPECT_THROW(p.text_centered_in(0, 0, "x", {.font = font}, true), std::invalid_argument) << font;
        EXPECT_THROW(p.text_right(0, 0, "x", {.font = font}), std::invalid_argument) << font;
    }
    EXPECT_EQ(p.content(), before);
}

TEST(PdfDocument, EmptyDocumentIsOneBlankPageOfExactly708Bytes) {
    pdf::PdfDocument doc;
    EXPECT_EQ(doc.title, "Morvel");
    // Rendering a document without pages adds a 288 by 144 page to doc.pages itself, which is why
    // the page is inspected after this call and not before.
    const std::string b = doc.render();
    // An assert rather than an expect, because the next lines index pages[0].
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.pages[0]->width, 288.0);
    EXPECT_EQ(doc.pages[0]->height, 144.0);
    EXPECT_EQ(b.size(), 708u);
    // The header is 15 bytes, so object 1 starts at offset 15. The four high bytes in the comment
    // line follow the PDF convention that marks a file as binary.
    EXPECT_EQ(b.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Byte offsets of objects 1 to 6. They must agree with the xref entries in the tail below; a
    // change in the length of one object moves all that follow it.
    const std::vector<std::size_t> offsets = {15, 64, 121, 218, 320, 456};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(b.substr(offsets[i], 8), std::to_string(i + 1) + " 0 obj\n") << i;
    // Object 6 starts at 456 and is 49 bytes long, so the table begins at 505, the same number
    // that startxref gives.
    EXPECT_EQ(b.substr(505, 5), "xref\n");
    EXPECT_NE(b.find("/MediaBox [0 0 288 144]"), std::string::npos);
    EXPECT_NE(b.find("/Contents 6 0 R"), std::string::npos);
    EXPECT_NE(b.find("6 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"), std::string::npos);
    // An xref entry is exactly 20 bytes, which is why a space stands before each line feed. The
    // tail is 203 bytes, and 505 + 203 gives the 708 of the whole file.
    const std::string tail =
        "xref\n0 7\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
        "0000000218 00000 n \n0000000320 00000 n \n0000000456 00000 n \n"
        "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n505\n%%EOF\n";
    EXPECT_EQ(b.substr(505), tail);
    // A carriage return would mean that line ends had been translated, which would shift the
    // recorded offsets.
    EXPECT_EQ(b.find('\r'), std::string::npos);
    // A second render gives the same bytes and adds no page.
    EXPECT_EQ(doc.render(), b);
    EXPECT_EQ(doc.pages.size(), 1u);
}

TEST(PdfDocument, PagesObjectsAndMediaBoxes) {
    pdf::PdfDocument doc("Two");
    // The reference is used after a second add_page. That works because doc.pages holds pointers,
    // so growing the vector does not move the Page.
    pdf::Page& letter = doc.add_page(612, 792);
    doc.add_page(595.28, 841.89);
    letter.text(72, 700, "Hi");
    const std::string b = doc.render();
    // Objects 1 to 4 are shared, then each page takes two numbers, itself and its content: 5 and 6
    // for the first page, 7 and 8 for the second.
    EXPECT_NE(b.find("<< /Type /Pages /Count 2 /Kids [5 0 R 7 0 R] >>"), std::string::npos);
    EXPECT_NE(b.find("/MediaBox [0 0 612 792]"), std::string::npos);
    EXPECT_NE(b.find("/MediaBox [0 0 595.28 841.89]"), std::string::npos);
    EXPECT_NE(b.find("/Contents 6 0 R"), std::string::npos);
    EXPECT_NE(b.find("/Contents 8 0 R"), std::string::npos);
    // Length counts the 44 bytes of operators and leaves out the line feed before endstream.
    EXPECT_NE(b.find("<< /Length 44 >>\nstream\nBT 0 g /F1 9 Tf 1 0 0 1 72 700 Tm (Hi) Tj ET\nendstream"),
              std::string::npos);
    // Size is one more than the highest object number, as the free entry 0 counts too.
    EXPECT_NE(b.find("<< /Size 9 /Root 1 0 R >>"), std::string::npos);
    // The title given to the constructor stays in the object and is not written to the file.
    EXPECT_EQ(b.find("/Title"), std::string::npos);
    // Every xref entry points at its object.
    std::size_t xref = b.find("xref\n0 9\n");
    ASSERT_NE(xref, std::string::npos);
    for (int i = 1; i <= 8; ++i) {
        // The heading "xref\n0 9\n" is 9 bytes and entry 0 is the free one, so object i is found
        // at 9 + 20 * i: object 1 at 29 past the table's start. The first 10 characters are the
        // offset, and stoul reads them as decimal despite the leading zeros.
        std::size_t off = std::stoul(b.substr(xref + 9 + 20 * i, 10));
        // The 6 is the length of " 0 obj", added to the digits of the object number.
        EXPECT_EQ(b.substr(off, std::to_string(i).size() + 6), std::to_string(i) + " 0 obj") << i;
    }
    // A page drawn after one render shows in the next.
    doc.pages[1]->line(0, 0, 1, 1);
    EXPECT_NE(doc.render().find("<< /Length 23 >>"), std::string::npos);
}

TEST(PdfDocument, WriteIsWholeOrNothing) {
    morvel::test::TempDir tmp("pdf_write");
    const auto& dir = tmp.path();
    pdf::PdfDocument doc;
    doc.add_page(100, 100).text(10, 10, "x");
    auto path = dir / "a.pdf";
    EXPECT_EQ(doc.write(path), path);
    // The file is compared with a fresh render, which relies on rendering being repeatable.
    EXPECT_EQ(util::read_file(path), doc.render());

    // The target folder does not exist. The write must throw and must not create the folder on the
    // way.
    auto missing = dir / "no_such_folder" / "b.pdf";
    EXPECT_THROW(doc.write(missing), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    // No temporary file is left beside the written one.
    int files = 0;
    // The count covers whatever is in the directory, so a leftover with an unexpected name is
    // noticed as well.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

// Every drawing operation and the WinAnsi characters go through qpdf's
// strict check and come back out of pdftotext as the same characters.
TEST(PdfDocument, OutsideReadersAcceptTheFileAndItsCharacters) {
    morvel::test::TempDir tmp("pdf_readers");
    const auto& dir = tmp.path();
    pdf::PdfDocument doc("Check");
    pdf::Page& p = doc.add_page(612, 792);
    p.line(10, 10, 100, 10, {.width = 2});
    p.rect(20, 20, 50, 30, {.fill = true, .fill_gray = 0.9});
    p.polyline({{0, 0}, {10, 5}, {20, 0}}, {.closed = true});
    p.filled_cells(200, 200, 3, {{true, false, true}, {false, true}});
    // The literal is split after \xAC because a hex escape takes as many hex digits as follow, and
    // would swallow the "12".
    p.text(72, 700, "Price \xE2\x82\xAC" "12 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA2 caf\xC3\xA9",
           {.size = 12});
    p.text_centered(300, 650, "(paren) back\\slash", {.font = "F2"});
    // "A rather long lab" plus the ellipsis is 8337 units, 75.033 points at size 9. The next
    // letter would bring it to 80.037, just over the limit of 80, which gives the text searched
    // for further down.
    p.text_right(500, 600, pdf::fit_text("A rather long label that will not fit", 80, 9));
    p.text_rotated(550, 300, "Vertical", {}, true);
    p.text_centered_in(300, 400, "centred", {}, true);
    // WinAnsi has no code for the last character, so the extracted text must show "?" in its
    // place.
    doc.add_page(792, 612).text(36, 500, "Second page \xE6\x9C\xA8");
    auto path = dir / "check.pdf";
    doc.write(path);

    auto q = morvel::test::run_program({"qpdf", "--check", path.string()});
    // qpdf exits with a nonzero status for warnings as well as for errors, so 0 means that it had
    // no complaint at all.
    EXPECT_EQ(q.status, 0) << q.output;
    auto info = morvel::test::run_program({"pdfinfo", path.string()});
    // Asserted because the fields checked next are taken from this output.
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(morvel::test::info_field(info.output, "Pages"), "2") << info.output;
    EXPECT_EQ(morvel::test::info_field(info.output, "PDF version"), "1.4") << info.output;
    auto txt = morvel::test::run_program({"pdftotext", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(txt.status, 0) << txt.output;
    EXPECT_NE(txt.output.find("Price \xE2\x82\xAC" "12 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA2 caf\xC3\xA9"),
              std::string::npos)
        << txt.output;
    EXPECT_NE(txt.output.find("(paren) back\\slash"), std::string::npos) << txt.output;
    EXPECT_NE(txt.output.find("A rather long lab\xE2\x80\xA6"), std::string::npos) << txt.output;
    EXPECT_NE(txt.output.find("Second page ?"), std::string::npos) << txt.output;
    // Rendering the first page at a low resolution is enough to learn whether the operators can be
    // drawn; the picture itself is not examined.
    auto png = morvel::test::run_program(
        {"pdftoppm", "-png", "-r", "20", "-f", "1", "-l", "1", path.string(), (dir / "page").string()});
    EXPECT_EQ(png.status, 0) << png.output;
}

// A centred text's box, as pdftotext measures it, has its middle on the
// point asked for, across the page and turned up it, in both faces.
TEST(PdfDocument, CentredTextsBoxIsCentredOnItsPoint) {
    struct Case {
        const char* text;
        double cx, cy, size;
        const char* font;
        bool vertical;
    };
    // Multi-part names use underscores instead of spaces, so that pdftotext reports each text as
    // one word with a single box.
    const Case cases[] = {
        {"Across", 150, 600, 9, "F1", false},    {"Upright", 400, 600, 9, "F1", true},
        {"Bold_up", 500, 300, 4.5, "F2", true},  {"Small_across", 150, 300, 4.5, "F2", false},
        {"Drawer_3_Front", 300, 150, 7, "F1", true},
    };
    morvel::test::TempDir tmp("pdf_centred");
    pdf::PdfDocument doc("Centred");
    pdf::Page& page = doc.add_page(612, 792);
    for (const auto& c : cases) page.text_centered_in(c.cx, c.cy, c.text, {.size = c.size, .font = c.font}, c.vertical);
    const auto path = tmp.path() / "centred.pdf";
    doc.write(path);
    const auto run = morvel::test::run_program({"pdftotext", "-bbox", path.string(), "-"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The search finds the word's text first and then steps back to the nearest "<word ", so
        // the coordinates read below belong to this text and not to an earlier one.
        const std::size_t end = run.output.find(std::string("\">") + c.text + "</word>");
        ASSERT_NE(end, std::string::npos) << run.output;
        const std::size_t word = run.output.rfind("<word ", end);
        // Reads one attribute of the current word. The 2 skips the equals sign and the quote, and
        // stod stops at the closing quote.
        const auto field = [&](const char* key) {
            const std::size_t at = run.output.find(std::string(key) + "=\"", word);
            return std::stod(run.output.substr(at + std::string(key).size() + 2));
        };
        EXPECT_NEAR((field("xMin") + field("xMax")) / 2, c.cx, 0.5);
        // pdftotext measures y downward from the top of the page while PDF measures it upward, so
        // the middle is subtracted from the page height of 792. A point at 600 is reported near
        // 192.
        EXPECT_NEAR(792 - (field("yMin") + field("yMax")) / 2, c.cy, 0.5);
    }
}

// Poppler lays out the standard Helvetica from its own copy of the font
// metrics: every WinAnsi glyph, drawn alone on a page, must come back as the
// same character with the advance that text_width gives it. This pins the
// width table, the wide ellipsis and em dash included, to an outside source.
TEST(TextWidth, EveryWinAnsiGlyphMatchesPopplersMetrics) {
    std::vector<char32_t> chars;
    // Starts after the space, which would yield no word to measure; the no-break space at 0xA0 is
    // left out below for the same reason.
    for (char32_t c = 0x21; c <= 0x7E; ++c) chars.push_back(c);
    for (char32_t c : {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                       0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
                       0x0161, 0x203A, 0x0153, 0x017E, 0x0178})
        chars.push_back(c);
    for (char32_t c = 0xA1; c <= 0xFF; ++c)
        if (c != 0xAD) chars.push_back(c);  // the soft hyphen is not shown as a word

    morvel::test::TempDir tmp("pdf_metrics");
    const auto& dir = tmp.path();
    pdf::PdfDocument doc("Metrics");
    // One glyph per page keeps page order equal to the order of chars. At size 100 a table unit is
    // 0.1 point, so the tolerance of 0.01 catches a width that is off by a single unit.
    for (char32_t c : chars) doc.add_page(300, 300).text(10, 100, util::utf8_encode(c), {.size = 100});
    auto path = dir / "glyphs.pdf";
    doc.write(path);
    auto run = morvel::test::run_program({"pdftotext", "-bbox", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(run.status, 0) << run.output;

    // The bbox output is markup, so these five characters come back escaped and must be turned
    // back before comparing.
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    // The first piece is what precedes the first page, hence the extra one in the count and the i
    // + 1 below.
    std::vector<std::string> pages = util::split(run.output, "<page ");
    // Has to stop the test on a mismatch, since the loop indexes pages by the position in chars.
    ASSERT_EQ(pages.size(), chars.size() + 1);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string want = util::utf8_encode(chars[i]);
        const std::string& p = pages[i + 1];
        const std::size_t word = p.find("<word ");
        ASSERT_NE(word, std::string::npos) << want << p;
        std::size_t a = p.find("xMin=\"", word), b = p.find("xMax=\"", word), open = p.find("\">", word),
                    close = p.find("</word>", word);
        ASSERT_TRUE(a != std::string::npos && b != std::string::npos && close != std::string::npos) << want << p;
        std::string got = p.substr(open + 2, close - open - 2);
        for (const auto& [ent, ch] : entities)
            if (got == ent) got = ch;
        EXPECT_EQ(got, want);
        // xMax minus xMin is the glyph's advance; the 6 is the length of the attribute name with
        // its equals sign and opening quote.
        const double advance = std::stod(p.substr(b + 6)) - std::stod(p.substr(a + 6));
        EXPECT_NEAR(advance, pdf::text_width(want, 100), 0.01) << want;
    }
}

}  // namespace
