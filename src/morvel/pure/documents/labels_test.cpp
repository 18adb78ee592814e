// CTest label: output_docs
// Part labels on both label sizes, read back label by label with poppler (and
// the QR code with zbar): whatever the lengths of the texts, a label shows
// its part, cabinet and size, and its sheet number and position whole.
#include "morvel/pure/documents/labels.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
namespace lb = morvel::labels;
using morvel::test::run_program;

bool have(const char* tool) { return run_program({"sh", "-c", std::string("command -v ") + tool}).status == 0; }

// Where label `i` lies on its page.
morvel::test::PdfBox box_of(lb::LabelSize size, std::size_t i) {
    const auto b = lb::label_box(size, i);
    return {static_cast<int>(b.page) + 1, b.page_height, b.x, b.y, b.width, b.height};
}

// The text of label `i` alone, its lines joined by blanks.
std::string label_text(const fs::path& pdf, lb::LabelSize size, std::size_t i) {
    return util::join(util::split(morvel::test::pdf_box_text(pdf, box_of(size, i))), " ");
}

TEST(Labels, SheetAndPositionPrintWholeOnEveryPreset) {
    if (!have("pdftotext")) MORVEL_SKIP_FOR_WANT_OF("poppler-utils is not installed");
    lb::LabelRecord plain{.job = "Smith kitchen", .cabinet = "Cabinet 3", .part = "Cabinet_Left_Side",
                          .width = 688, .height = 594, .thickness = 16, .unit = units::Unit::Mm,
                          .material = "Laminated Plywood", .finish = "Light Gray", .sheet = 1,
                          .stock = "Laminated-Plywood-16mm-Light-Gray", .position = 3, .edges = "N"};
    lb::LabelRecord longest = plain;  // every text as long as a run makes it
    longest.job = "Kitchen and utility room, Smith residence";
    longest.cabinet = "Cabinet 12";
    longest.part = "Cabinet_MDF_Cover_Side_R";
    longest.material = "Laminated Plywood";
    longest.finish = "Morvel Light Gray Satin";
    longest.stock = "Laminated-Plywood-16mm-Morvel-Light-Gray";  // 40 characters, the longest stock tag
    longest.sheet = 112;
    longest.position = 137;
    lb::LabelRecord loose = plain;  // a run without nesting: no board line
    loose.sheet.reset();
    loose.stock.reset();
    loose.position.reset();
    loose.cabinet.clear();
    lb::LabelRecord apart = loose;  // too big for its sheet: on no board, cut apart
    apart.cabinet = "Cabinet 3";
    apart.not_nested = true;
    // The longest again at the end of a row, where the right-hand column
    // meets the page's edge.
    const std::vector<lb::LabelRecord> records = {plain, longest, loose, apart, plain, longest};
    for (const auto& size : lb::LABEL_SIZES) {
        const lb::LabelSize preset = size.id;
        SCOPED_TRACE(std::string(size.item));
        morvel::test::TempDir dir("labels");
        const fs::path pdf = lb::write_labels_pdf(dir / "labels.pdf", records, preset);
        const std::string a = label_text(pdf, preset, 0), b = label_text(pdf, preset, 1),
                          c = label_text(pdf, preset, 2), d = label_text(pdf, preset, 3);
        EXPECT_NE(d.find("Laminated Plywood, Light Gray too big for their sheet: cut apart"), std::string::npos) << d;
        EXPECT_EQ(d.find("Sheet"), std::string::npos) << d;
        // The board code (broken at its "_Sheet" when it is too long for one
        // line), the sheet number and the place always whole.
        EXPECT_NE(a.find("Laminated-Plywood-16mm-Light-Gray _Sheet01 #3"), std::string::npos) << a;
        EXPECT_NE(b.find("_Sheet112 #137"), std::string::npos) << b;
        EXPECT_NE(b.find("Laminated-Plywood-16mm"), std::string::npos) << b;
        EXPECT_EQ(c.find("Sheet"), std::string::npos) << c;
        EXPECT_EQ(c.find("#"), std::string::npos) << c;
        // Part, cabinet, size and job whole; the finish after its material.
        for (const auto& [text, rec] :
             {std::pair{a, plain}, std::pair{b, longest}, std::pair{c, loose}, std::pair{d, apart}}) {
            EXPECT_NE(text.find(rec.part), std::string::npos) << text;
            EXPECT_NE(text.find(rec.cabinet), std::string::npos) << text;
            EXPECT_NE(text.find(rec.job), std::string::npos) << text;
            EXPECT_NE(text.find("688 x 594 x 16 mm"), std::string::npos) << text;
            EXPECT_NE(text.find(rec.material + ", " + rec.finish), std::string::npos) << text;
        }
        // Only the stock tag gives way, and only when the code cannot be whole.
        const std::string ellipsis = "\xE2\x80\xA6";
        EXPECT_EQ(a.find(ellipsis), std::string::npos) << a;
        EXPECT_EQ(c.find(ellipsis), std::string::npos) << c;
        const auto cut = b.find(ellipsis);
        if (cut != std::string::npos) {
            EXPECT_EQ(b.substr(cut), ellipsis + " _Sheet112 #137 " + longest.job) << b;
        }
        // Every word, as poppler boxes it, at least 5 mm from the page's left
        // and right edges: a printer's margin clips nothing.
        const auto boxes = run_program({"pdftotext", "-bbox", pdf.string(), "-"});
        ASSERT_EQ(boxes.status, 0) << boxes.output;
        const double page_w = lb::label_box(preset, 0).page_width, margin = 5.0 * 72.0 / 25.4;
        const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"");
        int words = 0;
        for (std::sregex_iterator it(boxes.output.begin(), boxes.output.end(), word_re), end; it != end; ++it, ++words) {
            EXPECT_GE(std::stod((*it)[1]), margin - 0.01) << it->str();
            EXPECT_LE(std::stod((*it)[2]), page_w - margin + 0.01) << it->str();
        }
        EXPECT_GT(words, 40);
        // Each label's own QR code, from that label alone.
        if (have("pdftoppm") && have("zbarimg")) {
            for (std::size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(morvel::test::pdf_box_codes(pdf, box_of(preset, i), dir.path()), lb::qr_payload(records[i]));
        } else {
            MORVEL_PASSED_OVER_FOR_WANT_OF("the QR codes go unread: poppler-utils or zbar-tools is not installed");
        }
    }
}

// An L-shaped part's label keeps the blank's size and says "L-shaped" with
// both arms; a plain part says nothing of a shape.
TEST(Labels, AnLShapedPartSaysItsArms) {
    if (!have("pdftotext")) MORVEL_SKIP_FOR_WANT_OF("poppler-utils is not installed");
    lb::LabelRecord base{.job = "Smith kitchen", .cabinet = "Cabinet 1", .part = "Corner_L_Base", .width = 994,
                         .height = 994, .thickness = 16, .unit = units::Unit::Mm, .material = "Laminated Plywood", .sheet = 2,
                         .stock = "Laminated-Plywood-16mm", .position = 1};
    base.arms = {{994, 594}, {594, 400}};
    base.edges = "notch";
    lb::LabelRecord plain = base;
    plain.part = "Cabinet_Shelf";
    plain.arms.clear();
    plain.edges = "S";
    morvel::test::TempDir dir("labels_l");
    const fs::path pdf = lb::write_labels_pdf(dir / "labels.pdf", {base, plain}, lb::LabelSize::Mm70x36);
    const std::string a = label_text(pdf, lb::LabelSize::Mm70x36, 0), b = label_text(pdf, lb::LabelSize::Mm70x36, 1);
    EXPECT_NE(a.find("994 x 994 x 16 mm L-shaped: 994 x 594 and 594 x 400"), std::string::npos) << a;
    EXPECT_NE(a.find("_Sheet02 #1"), std::string::npos) << a;
    EXPECT_NE(a.find("Band: notch"), std::string::npos) << a;
    EXPECT_EQ(b.find("L-shaped"), std::string::npos) << b;
    EXPECT_NE(b.find("Band: S"), std::string::npos) << b;

    // The band icon: an L ticked along its notch's two edges, a plain part a
    // rectangle ticked on its lettered side.
    const auto doc = lb::build_labels_pdf({base, plain}, lb::LabelSize::Mm70x36);
    const auto& ops = doc.pages.at(0)->ops();
    const auto ticks = [&](std::size_t from, std::size_t to) {
        int n = 0;
        for (std::size_t i = from; i < to; ++i) n += ops[i].rfind("0 G 2 w ", 0) == 0;
        return n;
    };
    std::vector<std::size_t> icons;  // where each label's icon outline is drawn
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].find("0.5 G 0.4 w ") == 0) icons.push_back(i);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_NE(ops[icons[0]].find(" h S"), std::string::npos) << "the L's outline, a closed path: " << ops[icons[0]];
    EXPECT_EQ(ticks(icons[0], icons[1]), 2);
    EXPECT_NE(ops[icons[1]].find(" re S"), std::string::npos) << ops[icons[1]];
    EXPECT_EQ(ticks(icons[1], ops.size()), 1);
}

// A part name too long for any QR code (5,000 characters) used to lose the
// whole PDF: now that label prints its text and a note in the code's place,
// and its neighbours keep their codes.
TEST(Labels, APayloadTooLongForACodeGetsANoteAndTheOthersPrint) {
    lb::LabelRecord one{.job = "Job", .cabinet = "Cabinet 1", .part = "Shelf", .width = 500, .height = 300,
                        .thickness = 18, .unit = units::Unit::Mm, .material = "Plywood"};
    lb::LabelRecord huge = one;
    huge.part = std::string(5000, 'P');
    lb::LabelRecord edge = one;  // exactly as long as a code holds
    edge.part = std::string(lb::MAX_QR_BYTES - lb::qr_payload(one).size() + one.part.size(), 'E');
    ASSERT_EQ(lb::qr_payload(edge).size(), lb::MAX_QR_BYTES);
    EXPECT_TRUE(lb::has_qr_code(edge));
    lb::LabelRecord over = edge;
    over.part += "E";
    EXPECT_FALSE(lb::has_qr_code(over));
    EXPECT_FALSE(lb::has_qr_code(huge));
    EXPECT_THROW(lb::qr_matrix(lb::qr_payload(huge)), std::runtime_error);

    morvel::test::TempDir dir("labels_long");
    const std::vector<lb::LabelRecord> records = {one, huge, one};
    const fs::path pdf = lb::write_labels_pdf(dir / "labels.pdf", records, lb::LabelSize::Mm70x36);
    ASSERT_TRUE(fs::exists(pdf));
    if (!have("pdftotext")) MORVEL_SKIP_FOR_WANT_OF("poppler-utils is not installed");
    EXPECT_NE(label_text(pdf, lb::LabelSize::Mm70x36, 1).find("No QR code: name too long"), std::string::npos)
        << label_text(pdf, lb::LabelSize::Mm70x36, 1);
    EXPECT_EQ(label_text(pdf, lb::LabelSize::Mm70x36, 0).find("No QR code"), std::string::npos);
    if (have("pdftoppm") && have("zbarimg")) {
        EXPECT_EQ(morvel::test::pdf_box_codes(pdf, box_of(lb::LabelSize::Mm70x36, 0), dir.path()), lb::qr_payload(one));
        EXPECT_EQ(morvel::test::pdf_box_codes(pdf, box_of(lb::LabelSize::Mm70x36, 2), dir.path()), lb::qr_payload(one));
    } else {
        MORVEL_PASSED_OVER_FOR_WANT_OF("the QR codes go unread: poppler-utils or zbar-tools is not installed");
    }
}

}  // namespace
