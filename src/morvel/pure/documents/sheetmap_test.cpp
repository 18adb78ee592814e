// CTest label: output_docs
#include "morvel/pure/documents/sheetmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "trade/naming.h"
#include "testing/testing.h"
#include "util/files.h"

// Records are filled by name, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sm = morvel::sheetmap;
namespace pdf = morvel::pdf;

namespace {

// Each operation is searched on its own, so a piece that runs over two operations is not found.
// The text must be spelled as it stands in the page content, escapes included: a caption with
// brackets is sought as "part\(s\)".
bool has_op_with(const pdf::Page& p, const std::string& piece) {
    return std::any_of(p.ops().begin(), p.ops().end(), [&](const std::string& op) { return op.find(piece) != std::string::npos; });
}

// Counts operations, not occurrences: an operation holding the piece twice adds one.
int count_ops_with(const pdf::Page& p, const std::string& piece) {
    return static_cast<int>(std::count_if(p.ops().begin(), p.ops().end(),
                                          [&](const std::string& op) { return op.find(piece) != std::string::npos; }));
}

// The closing " Tj ET" ends a text operation, so this is the number of text lines drawn, whatever
// their font, colour or direction.
int text_ops(const pdf::Page& p) { return count_ops_with(p, " Tj ET"); }

// Places the part at the origin and leaves the number, label size and notch at their defaults, so
// captions made from it carry no "#" and print the placed extents.
sm::PartRecord part(double w, double h, std::string name = "", std::string banded = "") {
    return {.name = std::move(name), .x = 0, .y = 0, .w = w, .h = h, .banded = std::move(banded)};
}

TEST(NestMapFmt, Table) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2440, "2440"}, {2440.0, "2440"}, {1220.5, "1220.5"}, {18.25, "18.2"}, {2.96, "3"},
        {0.04, "0"},    {719.96, "720"},  {15.875, "15.9"},   {-3.0, "-3"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(sm::_fmt(v), want) << v;
}

// The outline is one fill-and-stroke operation, and the ticks follow it so that the grey fill does
// not cover them. On the 200 by 100 part the N tick lies 1.6 inside the top edge, at 100 - 1.6 =
// 98.4, and stops 3 short of each end, from 3 to 197.
TEST(NestMapPart, OutlineTicksAndClearance) {
    pdf::Page p(612, 792);
    sm::_draw_part(p, 0, 0, 1, part(200, 100, "", "N"), "mm");
    ASSERT_GE(p.ops().size(), 2u);
    EXPECT_EQ(p.ops()[0], "0.94 g 0.35 G 0.6 w 0 0 200 100 re B");
    EXPECT_EQ(p.ops()[1], "0 G 2.4 w 3 98.4 m 197 98.4 l S");

    pdf::Page q(612, 792);
    // Scale 2 turns the 5 by 50 part into 10 by 100 points, with its right edge at x = 20 and its
    // top at y = 120. The tick inset stays 1.6 points whatever the scale, so E stands at 18.4 and
    // W at 11.6. The end gap shrinks to 1.2 on so narrow a part, which gives 21.2 to 118.8 along
    // the long edges.
    sm::_draw_part(q, 10, 20, 2, part(5, 50, "", "EWS"), "mm");  // 10 by 100 points on the page
    EXPECT_EQ(q.ops()[0], "0.94 g 0.35 G 0.6 w 10 20 10 100 re B");
    EXPECT_EQ(q.ops()[1], "0 G 2.4 w 18.4 21.2 m 18.4 118.8 l S");  // m = 1.2
    EXPECT_EQ(q.ops()[2], "0 G 2.4 w 11.6 21.2 m 11.6 118.8 l S");
    EXPECT_EQ(q.ops()[3], "0 G 2.4 w 11.2 21.6 m 18.8 21.6 l S");

    // Letters are matched by case and each one draws its own tick: "n" and "X" give none, and the
    // repeated letter in "NN" gives two. Counting " 2.4 w " leaves out the outline, whose line
    // width is 0.6.
    const std::vector<std::pair<std::string, int>> ticks = {{"", 0}, {"NS", 2}, {"EW", 2}, {"n", 0},
                                                            {"X", 0}, {"NN", 2}, {"NESW", 4}};
    for (const auto& [banded, n] : ticks) {
        pdf::Page t(612, 792);
        sm::_draw_part(t, 0, 0, 1, part(200, 100, "", banded), "mm");
        EXPECT_EQ(count_ops_with(t, " 2.4 w "), n) << banded;
    }
    // A part with a zero or negative side leaves no trace, not even its caption or ticks, although
    // both a name and four banded edges are given.
    for (auto [w, h] : {std::pair{0.0, 50.0}, {50.0, 0.0}, {-5.0, 50.0}}) {
        pdf::Page z(612, 792);
        sm::_draw_part(z, 0, 0, 1, part(w, h, "Shelf", "NESW"), "mm");
        EXPECT_TRUE(z.ops().empty());
    }
}

// A caption names the part as its label does: its number first (kept when
// the caption is shortened), its size in the label's order.
TEST(NestMapPart, CaptionsCarryTheLabelsNumberAndSize) {
    struct Case {
        sm::PartRecord part;
        std::vector<std::string> pieces;
    };
    // The first part is placed at 594 by 300 but carries a label size of 1100 by 594, so the
    // caption must show the label's numbers and not the placed ones. The 60-wide part has no room
    // for its name: the "#12" survives and the cut is marked by \205, the ellipsis in PDF's
    // WinAnsi encoding. Without a name the number stands alone on its line, and number 0 prints no
    // "#".
    const std::vector<Case> cases = {
        {{.name = "Cabinet 4 / Cabinet_Top", .w = 594, .h = 300, .number = 2, .size_w = 1100, .size_h = 594},
         {"(#2 Cabinet 4 / Cabinet_Top) Tj", "(1100 x 594) Tj"}},
        {{.name = "A very long cabinet name / Left_Side", .w = 60, .h = 30, .number = 12}, {"(#12 A very", "\\205) Tj"}},
        {{.w = 100, .h = 100, .number = 7}, {"(#7) Tj", "(100 x 100) Tj"}},
        {{.name = "Shelf", .w = 300, .h = 200}, {"(Shelf) Tj", "(300 x 200) Tj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part.name);
        pdf::Page p(612, 792);
        sm::_draw_part(p, 0, 0, 1, c.part, "mm");
        for (const auto& piece : c.pieces) EXPECT_TRUE(has_op_with(p, piece)) << piece << "\n" << p.content();
    }
}

// An L-shaped part is drawn as its six corners, whichever corner the notch
// takes, and its caption stands in its larger arm, never in the notch.
TEST(NestMapPart, AnLShapedPartIsDrawnAsItsLWithItsCaptionInAnArm) {
    struct Case {
        std::array<double, 4> notch;
        util::Ring l;
    };
    // The four cases put the notch at each corner of a 100 by 100 square in turn. Every ring runs
    // counter-clockwise from the lower-left; when the notch takes that corner, the ring begins
    // where the bottom edge resumes, at (40, 0).
    const std::vector<Case> cases = {
        {{60, 60, 40, 40}, {{0, 0}, {100, 0}, {100, 60}, {60, 60}, {60, 100}, {0, 100}}},
        {{0, 60, 40, 40}, {{0, 0}, {100, 0}, {100, 100}, {40, 100}, {40, 60}, {0, 60}}},
        {{60, 0, 40, 40}, {{0, 0}, {60, 0}, {60, 40}, {100, 40}, {100, 100}, {0, 100}}},
        {{0, 0, 40, 40}, {{40, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 40}, {40, 40}}},
    };
    // The rings are compared point by point, so a right shape listed from another corner or in the
    // other direction fails too.
    for (const auto& c : cases) EXPECT_EQ(sm::l_outline(0, 0, 100, 100, c.notch), c.l) << c.notch[0] << " " << c.notch[1];
    // These three notches leave no L: the first lies inside the square and touches no corner, the
    // second spans the whole bottom edge and so takes two corners, and the third has no width.
    for (const std::array<double, 4> bad : {std::array<double, 4>{30, 30, 40, 40}, {0, 0, 100, 40}, {60, 60, 0, 40}})
        EXPECT_FALSE(sm::l_outline(0, 0, 100, 100, bad)) << bad[0] << " " << bad[2];

    // A corner base 994 x 994 with a 400 x 400 notch: one filled path, no
    // rectangle, and its caption centred in the 994 x 594 arm.
    pdf::Page p(612, 792);
    // At scale 0.5 the 994 side becomes 497 points and the notch's inner corner, at 594, lands on
    // 297. The path therefore turns at (297, 297), climbs to (297, 497) and runs to the left edge
    // before it closes.
    sm::PartRecord base{.name = "Corner / Base", .x = 0, .y = 0, .w = 994, .h = 994, .number = 1};
    base.notch = std::array<double, 4>{594, 594, 400, 400};
    sm::_draw_part(p, 0, 0, 0.5, base, "mm");
    EXPECT_TRUE(has_op_with(p, " 297 297 l 297 497 l 0 497 l h B")) << p.content();
    EXPECT_FALSE(has_op_with(p, " re B"));
    EXPECT_TRUE(has_op_with(p, "(#1 Corner / Base) Tj"));
    // Reads the baseline height back out of each text operation. The text is cut before " Tm", so
    // digits in the caption cannot be taken for coordinates, and of the numbers left the last is
    // y. Words such as "/F1" and "g" are passed over because they do not start with a digit or a
    // minus sign.
    for (const auto& op : p.ops()) {
        if (op.find(" Tj") == std::string::npos) continue;
        const auto tm = op.find(" Tm");
        ASSERT_NE(tm, std::string::npos) << op;
        std::vector<double> nums;
        std::istringstream in(op.substr(0, tm));
        for (std::string w; in >> w;)
            if (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-') nums.push_back(std::stod(w));
        const double ty = nums.back();
        EXPECT_LT(ty, 297.0) << "the caption stands in the arm below the notch: " << op;
    }
}

// A banded notch is ticked along its two edges inside the part, on the
// material's side, whichever corner it takes; the full edges as ever.
TEST(NestMapPart, ABandedNotchIsTickedAlongItsTwoEdges) {
    struct Case {
        std::array<double, 4> notch;
        std::string banded;
        std::vector<std::string> ticks;
    };
    // The inset goes towards the material, so its sign depends on the corner. With the notch at
    // the upper right the vertical edge at x = 60 has wood on its left and the tick stands at
    // 58.4; with the notch at the upper left the edge at x = 40 has wood on its right and the tick
    // stands at 41.6. Along the edge the ticks keep the usual gap of 3, so 60 to 100 becomes 63 to
    // 97. Without the word "notch" the two inner edges stay bare.
    const std::vector<Case> cases = {
        {{60, 60, 40, 40}, "notch", {"58.4 63 m 58.4 97", "63 58.4 m 97 58.4"}},
        {{0, 60, 40, 40}, "notch", {"41.6 63 m 41.6 97", "3 58.4 m 37 58.4"}},
        {{60, 0, 40, 40}, "notch", {"58.4 3 m 58.4 37", "63 41.6 m 97 41.6"}},
        {{0, 0, 40, 40}, "S+notch", {"41.6 3 m 41.6 37", "3 41.6 m 37 41.6", "3 1.6 m 97 1.6"}},
        {{60, 60, 40, 40}, "S", {"3 1.6 m 97 1.6"}},
    };
    for (const auto& c : cases) {
        pdf::Page p(612, 792);
        sm::PartRecord rec = part(100, 100, "", c.banded);
        rec.notch = c.notch;
        sm::_draw_part(p, 0, 0, 1, rec, "mm");
        std::vector<std::string> ticks;
        // rfind with position 0 tests only the start of the operation. The tick prefix is 10
        // characters long and the closing " l S" is 4, so cutting both leaves just the end points,
        // as in "58.4 63 m 58.4 97". The list keeps drawing order, and the comparison depends on
        // it.
        for (const auto& op : p.ops())
            if (op.rfind("0 G 2.4 w ", 0) == 0) ticks.push_back(op.substr(10, op.size() - 10 - 4));
        EXPECT_EQ(ticks, c.ticks) << c.notch[0] << " " << c.notch[1] << " " << c.banded;
    }
}

TEST(NestMapPart, LabelLayouts) {
    struct Case {
        double w, h;
        std::string name;
        int texts;
        std::vector<std::string> pieces;
    };
    // The name's font size follows 0.32 of the short side up to 9: a side of 15 gives 4.8 and 14.4
    // gives 4.608. The size text is 0.82 of that, 7.38 beside 9, but does not go under 4. In the
    // first case the middle is 165.2 / 2 = 82.6 and the line middles lie 6.18 to each side, at
    // 88.78 and 76.42; the baselines sit a little lower, at 86.481 and 74.534.
    const std::vector<Case> cases = {
        // Two lines across the page: size 9, size text 7.38, gap 6.18.
        {212.5, 165.2, "Door", 2, {"/F1 9 Tf 1 0 0 1", " 86.481 Tm (Door) Tj", "/F1 7.38 Tf", " 74.534 Tm (212.5 x 165.2) Tj"}},
        // Short side 15 still holds two lines, 14.4 only the name.
        {200, 15, "Rail", 2, {"/F1 4.8 Tf", "/F1 4 Tf"}},
        {200, 14.4, "Rail", 1, {"BT 0.1 g /F1 4.608 Tf"}},
        // Vertical: both lines run up the page, name left of the centre,
        // each baseline right of its line's middle (the letters lie left).
        {20, 200, "Side", 2, {"0 1 -1 0 7.067 ", "0 1 -1 0 15.909 "}},
        // Long side 14 keeps its text, 13.9 gets none.
        {14, 10, "", 1, {"BT 0.4 g /F1 4 Tf"}},
        {13.9, 10, "Tiny", 0, {}},
        // A square part reads across the page.
        {50, 50, "Sq", 2, {"/F1 9 Tf 1 0 0 1"}},
        // No name: the size alone, grey 0.4.
        {100, 100, "", 1, {"BT 0.4 g /F1 7.38 Tf", "(100 x 100) Tj"}},
        // The size text is the record's own numbers.
        {719.96, 560, "", 1, {"(720 x 560) Tj"}},
        // A long name is shortened with a real ellipsis.
        {60, 30, "A very long cabinet name / Left_Side", 2, {"\\205) Tj"}},
    };
    for (const auto& c : cases) {
        pdf::Page p(612, 792);
        // Scale 1 makes display units equal points, so the limits in the table can be read
        // straight as part sides.
        sm::_draw_part(p, 0, 0, 1, part(c.w, c.h, c.name), "mm");
        EXPECT_EQ(text_ops(p), c.texts) << c.w << " x " << c.h;
        for (const auto& piece : c.pieces) EXPECT_TRUE(has_op_with(p, piece)) << c.w << " x " << c.h << ": " << piece;
    }
}

// No boards still gives a page, so the file can be opened and says why it is empty. The page is
// landscape Letter, 11 by 8.5 inches at 72 points, and the notice starts at the 36-point margin.
TEST(NestMapDocument, EmptyListGivesOneNoticePage) {
    auto doc = sm::build_nest_pdf({});
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.pages[0]->width, 792.0);
    EXPECT_EQ(doc.pages[0]->height, 612.0);
    EXPECT_EQ(doc.pages[0]->content(), "BT 0 g /F1 12 Tf 1 0 0 1 36 562 Tm (No boards to show.) Tj ET");
    EXPECT_EQ(doc.title, "Morvel Nest Map");
}

TEST(NestMapDocument, OrientationFollowsTheBoardAndListOrderIsKept) {
    std::vector<sm::BoardRecord> boards(5);
    // Portrait is chosen only when the height is greater than the width, so the square and the 0
    // by 0 board both get landscape, and 0 by 244 gets portrait.
    const double sizes[5][2] = {{122, 244}, {244, 122}, {100, 100}, {0, 0}, {0, 244}};
    for (int i = 0; i < 5; ++i) {
        boards[i].width = sizes[i][0];
        boards[i].height = sizes[i][1];
        // The indices run down from 9 to 5 while the list runs up, so pages sorted by index would
        // come out reversed and fail. With no board code the title falls back to this index.
        boards[i].index = 9 - i;
    }
    auto doc = sm::build_nest_pdf(boards, {.unit = units::Unit::Cm});
    ASSERT_EQ(doc.pages.size(), 5u);
    const double want[5][2] = {{612, 792}, {792, 612}, {792, 612}, {792, 612}, {612, 792}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc.pages[i]->width, want[i][0]) << i;
        EXPECT_EQ(doc.pages[i]->height, want[i][1]) << i;
        EXPECT_TRUE(has_op_with(*doc.pages[i], "Board " + std::to_string(9 - i) + ") Tj")) << i;
    }
    // Blank sizes: the header only, size label included.
    EXPECT_EQ(doc.pages[4]->ops().size(), 4u);
    // A board with a zero side keeps its size label, with the zero printed as it is. The fourth
    // page, 0 by 0, likewise stops after the four header texts, with no outline and no legend.
    EXPECT_TRUE(has_op_with(*doc.pages[4], "(0 x 244 cm) Tj"));
    EXPECT_EQ(doc.pages[3]->ops().size(), 4u);
}

TEST(NestMapDocument, HeaderBoardAndLegend) {
    sm::BoardRecord b{.index = 1, .sheet = 1, .code = "Laminated-Plywood-18mm-Light-Gray_Sheet01",
                      .material = "Laminated Plywood", .finish = "Light Gray", .thickness_mm = 18,
                      .width = 244, .height = 122, .parts = {}};
    // The display unit is centimetres, but the thickness is still printed in millimetres, and as
    // "18.0" with its decimal kept, unlike the sizes, which drop a trailing ".0".
    auto doc = sm::build_nest_pdf({b}, {.unit = units::Unit::Cm, .job = "Job 12"});
    const pdf::Page& p = *doc.pages[0];
    const auto& ops = p.ops();
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[0], "BT 0 g /F2 15 Tf 1 0 0 1 36 562 Tm (Nest Map \\227 Laminated-Plywood-18mm-Light-Gray_Sheet01) Tj ET");
    EXPECT_EQ(ops[1], "BT 0.25 g /F1 9.5 Tf 1 0 0 1 36 546 Tm (Job 12   Laminated Plywood \\267 Light Gray \\267 18.0 mm) Tj ET");
    EXPECT_NE(ops[2].find("BT 0 g /F2 11 Tf 1 0 0 1 "), std::string::npos);
    EXPECT_NE(ops[2].find(" 562 Tm (244 x 122 cm) Tj ET"), std::string::npos);
    EXPECT_NE(ops[3].find(" 546 Tm (0 part\\(s\\)) Tj ET"), std::string::npos);
    // The margins leave 720 points across, and after header and footer 612 - 72 - 64.8 - 25.2 =
    // 450 points up. The scale is the smaller of 720 / 244 and 450 / 122, about 2.95, so the board
    // is drawn 720 by 360. The 90 points left over are halved, which puts its lower edge at 36 +
    // 25.2 + 45 = 106.2.
    EXPECT_EQ(ops[4], "0.88 g 0 G 1.2 w 36 106.2 720 360 re B");
    EXPECT_EQ(ops[5], "0 G 2.4 w 36 42 m 52 42 l S");
    EXPECT_EQ(ops[6], "BT 0.2 g /F1 8.5 Tf 1 0 0 1 58 39 Tm (= edge banding) Tj ET");
    EXPECT_NE(ops[7].find(" 39 Tm (#number, name and size \\(cm, as on the labels\\) run along each part's long side) Tj ET"), std::string::npos);
    // The right-hand texts end at the right margin.
    double x = std::stod(ops[2].substr(ops[2].find("1 0 0 1 ") + 8));
    // 756 is the page width of 792 less the 36-point margin. The start of the text was rounded
    // when it was printed, so adding its measured width meets the margin only within a small
    // tolerance.
    EXPECT_NEAR(x + pdf::text_width("244 x 122 cm", 11, "F2"), 756, 0.001);
}

TEST(NestMapDocument, TitleAndSubLine) {
    struct Case {
        std::string code;
        int index;
        std::string material, finish;
        double thk;
        std::string job;
        std::string title, sub;
    };
    // Material, finish and thickness are joined by \267, the middle dot, and an empty text or zero
    // thickness drops out together with its dot. The job is set apart by three spaces, which
    // vanish when either side is empty. An empty sub line is still written as "()", so the
    // operations after it keep their positions. \227 is the em dash.
    const std::vector<Case> cases = {
        {"", 3, "", "", 0, "", "Nest Map \\227 Board 3", ""},
        {"", 1, "Laminated Plywood", "", 0, "Job 12", "Nest Map \\227 Board 1", "Job 12   Laminated Plywood"},
        {"X_Sheet01", 1, "Laminated Plywood", "Light Gray", 18, "", "Nest Map \\227 X_Sheet01",
         "Laminated Plywood \\267 Light Gray \\267 18.0 mm"},
        {"X", 1, "", "", 0, "Job 12", "Nest Map \\227 X", "Job 12"},
        {"X", 1, "MDF", "", 15.875, "", "Nest Map \\227 X", "MDF \\267 15.9 mm"},
        {"X", 1, "", "", 18.25, "", "Nest Map \\227 X", "18.2 mm"},
    };
    for (const auto& c : cases) {
        sm::BoardRecord b{.index = c.index, .code = c.code, .material = c.material, .finish = c.finish,
                          .thickness_mm = c.thk, .width = 10, .height = 5};
        auto doc = sm::build_nest_pdf({b}, {.job = c.job});
        const auto& ops = doc.pages[0]->ops();
        EXPECT_EQ(ops[0], "BT 0 g /F2 15 Tf 1 0 0 1 36 562 Tm (" + c.title + ") Tj ET");
        EXPECT_EQ(ops[1], "BT 0.25 g /F1 9.5 Tf 1 0 0 1 36 546 Tm (" + c.sub + ") Tj ET");
    }
    // A title wider than 62 % of the page is shortened; the sub line never is.
    std::string long_code(80, 'W');
    std::string long_job(200, 'J');
    sm::BoardRecord b{.code = long_code, .width = 10, .height = 5};
    auto doc = sm::build_nest_pdf({b}, {.job = long_job});
    const auto& ops = doc.pages[0]->ops();
    EXPECT_NE(ops[0].find("\\205) Tj"), std::string::npos);
    // The limit is 0.62 x 792 = 491.04 points. The width is measured on the fitted UTF-8 text and
    // not on the page operation, where the dash and the ellipsis are written as octal escapes.
    EXPECT_LE(pdf::text_width(pdf::fit_text("Nest Map \xE2\x80\x94 " + long_code, 0.62 * 792, 15, "F2"), 15, "F2"),
              0.62 * 792);
    EXPECT_NE(ops[1].find("(" + long_job + ")"), std::string::npos);
    // A board code too long for the title gives up the end of its stock tag,
    // never its sheet number.
    const std::string stock = "Laminated-Plywood-16mm-Morvel-Light-Gray-Satin-Finish";
    sm::BoardRecord tagged{.code = stock + "_Sheet07", .width = 10, .height = 5};
    // The title is taken as a copy because the document is a temporary that ends with this
    // statement.
    const std::string title = sm::build_nest_pdf({tagged}).pages[0]->ops()[0];
    EXPECT_NE(title.find("\\205_Sheet07) Tj ET"), std::string::npos) << title;
    EXPECT_NE(title.find("(Nest Map \\227 Laminated-Plywood-16mm"), std::string::npos) << title;
}

TEST(NestMapDocument, PartsAreDrawnInTheBoardFrame) {
    sm::BoardRecord b{.width = 244, .height = 122,
                      .parts = {{.name = "Cab / Top", .x = 10, .y = 20, .w = 60, .h = 30, .banded = "N"}}};
    auto doc = sm::build_nest_pdf({b}, {.unit = units::Unit::Cm});
    const double scale = 720.0 / 244;
    // Operation 5 is the part, after four header texts and the board outline. The board's
    // lower-left corner lies at (36, 106.2), so an offset of 10 by 20 cm moves the part right and
    // up from there, scaled by 720 / 244. _num formats the expected numbers so that both sides are
    // rounded alike.
    EXPECT_EQ(doc.pages[0]->ops()[5], "0.94 g 0.35 G 0.6 w " + pdf::_num(36 + 10 * scale) + " " +
                                          pdf::_num(106.2 + 20 * scale) + " " + pdf::_num(60 * scale) + " " +
                                          pdf::_num(30 * scale) + " re B");
    EXPECT_TRUE(has_op_with(*doc.pages[0], "(1 part\\(s\\)) Tj"));
}

// A board or part whose numbers are not finite is refused with an error that
// names it, and nothing is written: an older file at the path stays.
TEST(NestMapDocument, NonFiniteNumbersAreRefusedBeforeAnythingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One defect per board: the width, the thickness, a part's position and a part's size. All
    // four errors must carry the board code, also where the bad number belongs to the part.
    std::vector<sm::BoardRecord> bad(4);
    for (auto& b : bad) {
        b.code = "P_Sheet01";
        b.width = 244;
        b.height = 122;
        b.parts = {{.name = "Door", .x = 1, .y = 1, .w = 10, .h = 10}};
    }
    bad[0].width = nan;
    bad[1].thickness_mm = inf;
    bad[2].parts[0].x = -inf;
    bad[3].parts[0].h = nan;
    morvel::test::TempDir tmp("nestmap_bad");
    const auto& dir = tmp.path();
    auto path = dir / "map.pdf";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the writer is given the same path.
        std::ofstream(path) << "old";
    }
    for (const auto& b : bad) {
        try {
            // Only std::invalid_argument is caught, so an exception of another type fails the
            // test, as does a normal return.
            sm::write_nest_pdf(path, {b});
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("P_Sheet01"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(util::read_file(path), "old");
}

// A generated three-board map (portrait, landscape, empty) read back by
// qpdf, pdfinfo and pdftotext.
TEST(NestMapDocument, ThreeBoardMapPassesOutsideReaders) {
    namespace nm = morvel::naming;
    // Sheets are numbered within their stock: the two white plywood boards get Sheet01 and
    // Sheet02, and MDF starts again at Sheet01. The missing finish leaves no gap in the code,
    // "MDF-16mm_Sheet01". Each pair holds the sheet number first and the code second.
    auto codes = nm::board_codes({{"Plywood", 18, "White"}, {"Plywood", 18, "White"}, {"MDF", 16, std::nullopt}}, "mm");
    std::vector<sm::BoardRecord> boards = {
        {.index = 1, .sheet = codes[0].first, .code = codes[0].second, .material = "Plywood", .finish = "White",
         .thickness_mm = 18, .width = 1220, .height = 2440,
         .parts = {{.name = "Cab 1 / Left_Side", .x = 10, .y = 10, .w = 560, .h = 720, .banded = "EW"},
                   {.name = "Cab 1 / Door", .x = 580, .y = 10, .w = 400, .h = 716, .banded = "NESW"},
                   {.name = "", .x = 10, .y = 740, .w = 300, .h = 100, .banded = "S"}}},
        {.index = 2, .sheet = codes[1].first, .code = codes[1].second, .material = "Plywood", .finish = "White",
         .thickness_mm = 18, .width = 2440, .height = 1220,
         .parts = {{.name = "Cab 2 / Shelf", .x = 10, .y = 10, .w = 1200, .h = 540, .banded = "N"}}},
        {.index = 3, .sheet = codes[2].first, .code = codes[2].second, .material = "MDF", .finish = "",
         .thickness_mm = 16, .width = 2440, .height = 1220, .parts = {}},
    };
    morvel::test::TempDir tmp("nestmap_readers");
    const auto& dir = tmp.path();
    auto path = dir / "Job_nestmap_20260101_120000.pdf";
    EXPECT_EQ(sm::write_nest_pdf(path, boards, {.unit = units::Unit::Mm, .job = "Kitchen 7"}), path);

    auto q = morvel::test::run_program({"qpdf", "--check", path.string()});
    EXPECT_EQ(q.status, 0) << q.output;
    auto info = morvel::test::run_program({"pdfinfo", "-f", "1", "-l", "3", path.string()});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(morvel::test::info_field(info.output, "Pages"), "3");
    // The key has the spacing pdfinfo uses when it lists page sizes for a range. Thirteen
    // characters are exactly "612 x 792 pts", which cuts off any paper name that follows.
    EXPECT_EQ(morvel::test::info_field(info.output, "Page    1 size").substr(0, 13), "612 x 792 pts") << info.output;
    EXPECT_EQ(morvel::test::info_field(info.output, "Page    2 size").substr(0, 13), "792 x 612 pts") << info.output;
    EXPECT_EQ(morvel::test::info_field(info.output, "Page    3 size").substr(0, 13), "792 x 612 pts") << info.output;

    // The closing "-" sends the text to standard output, and UTF-8 is asked for so that the dash
    // and the middle dot come back as the bytes searched for below.
    auto txt = morvel::test::run_program({"pdftotext", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(txt.status, 0) << txt.output;
    for (const std::string& want : {
             std::string("Nest Map \xE2\x80\x94 Plywood-18mm-White_Sheet01"),
             std::string("Nest Map \xE2\x80\x94 Plywood-18mm-White_Sheet02"),
             std::string("Nest Map \xE2\x80\x94 MDF-16mm_Sheet01"),
             // pdftotext folds the three spaces after the job into one.
             std::string("Kitchen 7 Plywood \xC2\xB7 White \xC2\xB7 18.0 mm"),
             std::string("1220 x 2440 mm"),
             std::string("3 part(s)"),
             std::string("0 part(s)"),
             std::string("Cab 2 / Shelf"),
             std::string("1200 x 540"),
             std::string("= edge banding"),
         })
        EXPECT_NE(txt.output.find(want), std::string::npos) << want << "\n" << txt.output;
    // No text put into the map has a question mark, so one in the output would point to a
    // character that was lost on the way.
    EXPECT_EQ(txt.output.find('?'), std::string::npos) << txt.output;
}

}  // namespace
