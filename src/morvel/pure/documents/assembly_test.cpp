// CTest label: assembly_order
#include "morvel/pure/documents/assembly.h"

#include <gtest/gtest.h>

#include "util/files.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "testing/testing.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace as = morvel::assembly;
namespace pdf = morvel::pdf;
namespace mt = morvel::test;

namespace {

as::PartEntry part(std::string name, double w, double h, double t = 1.8, int qty = 1) {
    return {.part = std::move(name), .qty = qty, .width = w, .height = h, .thickness = t, .material = "Plywood"};
}

bool has_op(const pdf::Page& p, const std::string& piece) {
    return std::any_of(p.ops().begin(), p.ops().end(), [&](const auto& op) { return op.find(piece) != std::string::npos; });
}
int count_ops(const pdf::Page& p, const std::string& piece) {
    return static_cast<int>(
        std::count_if(p.ops().begin(), p.ops().end(), [&](const auto& op) { return op.find(piece) != std::string::npos; }));
}

}  // namespace

TEST(AssemblySafeFilename, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Base 600", "assembly_Base_600.pdf"},   {"Wall/Unit #2", "assembly_Wall_Unit_2.pdf"},
        {"  Sink  ", "assembly_Sink.pdf"},       {"K\xC3\xBC" "che 1", "assembly_K_che_1.pdf"},
        {"a _b", "assembly_a__b.pdf"},           {"-Top.B-", "assembly_-Top.B-.pdf"},
        {"12", "assembly_12.pdf"},               {"", "assembly_cabinet.pdf"},
        {"///", "assembly_cabinet.pdf"},         {"__", "assembly_cabinet.pdf"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(as::safe_filename(name), want) << name;
}

// A cabinet name longer than a file name may be is cut; the run's numbering
// still fits, and two names that meet after the cut get two files.
TEST(AssemblySheetNames, LongNamesFitTheFileSystemWithTheirNumbering) {
    const std::string long_a = std::string(300, 'A') + " one", long_b = std::string(300, 'A') + " two";
    as::SheetNames names;
    const std::string a = names.next(long_a), b = names.next(long_b);
    EXPECT_LE(a.size(), util::MAX_FILE_NAME_BYTES);
    EXPECT_EQ(a.rfind("assembly_AAAA", 0), 0u);
    EXPECT_EQ(b, a.substr(0, a.size() - 4) + "_2.pdf");
    EXPECT_LE(a.size() - 4 + std::string("_2147483647.pdf").size(), util::MAX_FILE_NAME_BYTES);
    EXPECT_EQ(as::safe_filename(std::string(245, 'x') + "_____y"), "assembly_" + std::string(231, 'x') + ".pdf")
        << "no underscore left where the cut fell";
}

TEST(AssemblySheetNames, LaterCabinetsOfOneFileNameAreNumbered) {
    as::SheetNames names;
    EXPECT_EQ(names.next("Unit 1"), "assembly_Unit_1.pdf");
    EXPECT_EQ(names.next("Unit/1"), "assembly_Unit_1_2.pdf");
    EXPECT_EQ(names.next("unit 1"), "assembly_unit_1_3.pdf");  // one file on a case-blind file system
    EXPECT_EQ(names.next("Unit_1_2"), "assembly_Unit_1_2_2.pdf");
    EXPECT_EQ(names.next("Base"), "assembly_Base.pdf");
}

TEST(AssemblyMeasure, OwnFormatsAndTheSharedOne) {
    const as::MeasureFormat none;
    EXPECT_EQ(as::_measure(12.345, units::Unit::Mm, none), "12.3");
    EXPECT_EQ(as::_measure(12.345, units::Unit::In, none), "12.35");
    EXPECT_EQ(as::_measure(12.345, units::Unit::Cm, none), "12.35");
    EXPECT_EQ(as::_measure(0.25, units::Unit::Mm, none), "0.2");      // ties to even
    EXPECT_EQ(as::_measure(600, units::Unit::Mm, none), "600.0");
    EXPECT_EQ(as::_measure(-3, units::Unit::Mm, none), "-3.0");
    EXPECT_EQ(as::_measure(600, units::Unit::Mm), "600");  // the shared formatter
    EXPECT_EQ(as::_measure(1.8, units::Unit::Cm), "1.8");
}

TEST(AssemblyOrder, KeysAndStableOrder) {
    const std::vector<std::pair<std::string, int>> keys = {
        {"", 17},         {"Toekick", 3},     {"Toe Kick", 17},      {"Upright", 5}, {"Drawer Front", 14},
        {"Left Door", 4}, {"BOTTOM SHELF", 0}, {"5", 17},            {"Countertop", 8}, {"Top Stretcher", 8},
    };
    for (const auto& [name, want] : keys) EXPECT_EQ(as::_order_key(name), want) << name;

    as::Cabinet cab;
    for (const char* n : {"Door", "Left Side", "Right Side", "Top", "Bottom", "Shelf", "Shelf"}) cab.parts.push_back(part(n, 50, 40));
    cab.parts[5].qty = 2;
    const auto sorted = as::exploded_parts(cab);
    std::vector<std::string> names;
    for (const auto* p : sorted) names.push_back(p->part);
    EXPECT_EQ(names, (std::vector<std::string>{"Bottom", "Left Side", "Right Side", "Top", "Shelf", "Shelf", "Door"}));
    EXPECT_EQ(sorted[4], &cab.parts[5]);  // the record's own entries, in record order
    EXPECT_EQ(sorted[5], &cab.parts[6]);
    EXPECT_EQ(cab.parts[0].part, "Door");
    EXPECT_TRUE(as::exploded_parts(as::Cabinet{}).empty());
}

TEST(AssemblyDims, DerivedAndPanelThickness) {
    as::Cabinet cab;
    cab.dims = std::array<double, 3>{60, 72, 58};
    EXPECT_EQ(as::_derive_dims(cab), (std::array<double, 3>{60, 72, 58}));
    cab.parts = {part("Side", 56, 72), part("Bottom", 60, 56)};
    cab.dims = std::array<double, 3>{60, 0, 58};  // a zero: derived from the parts
    EXPECT_EQ(as::_derive_dims(cab), (std::array<double, 3>{60, 72, 56}));
    cab.dims.reset();
    cab.parts = {part("Door", 70, 40), part("Panel", 50, 30)};  // every width >= height: D equals H
    EXPECT_EQ(as::_derive_dims(cab), (std::array<double, 3>{70, 40, 40}));
    EXPECT_EQ(as::_derive_dims(as::Cabinet{}), std::nullopt);  // no invented size

    cab.parts = {part("A", 1, 1, 1.8), part("B", 1, 1, 0.6), part("C", 1, 1, 1.8)};
    EXPECT_DOUBLE_EQ(as::_panel_thickness(cab), 0.6);
    cab.parts = {part("A", 1, 1, 0.0), part("B", 1, 1, 0.0)};
    EXPECT_DOUBLE_EQ(as::_panel_thickness(cab), 1.8);
    EXPECT_DOUBLE_EQ(as::_panel_thickness(cab, 18.0), 18.0);
}

TEST(AssemblyViews, WorkedExample) {
    as::Cabinet cab{.unit = units::Unit::Cm, .dims = std::array<double, 3>{60, 72, 56}, .parts = {part("Side", 56, 72, 1.8)}};
    pdf::Page page(612, 792);
    EXPECT_DOUBLE_EQ(as::_draw_views(page, 42, 710, 528, 190, cab), 520);
    ASSERT_EQ(count_ops(page, " re S"), 6);  // three outlines, three inner outlines
    // One scale (the band's height: 164 points for 72 cm), the outlines on
    // the baseline 550, FRONT's height label kept inside the band.
    EXPECT_TRUE(has_op(page, " 550 " + pdf::_num(60 * 164.0 / 72) + " 164 re S"));
    EXPECT_TRUE(has_op(page, " 550 " + pdf::_num(56 * 164.0 / 72) + " 164 re S"));
    EXPECT_TRUE(has_op(page, " 538 Tm (FRONT) Tj"));
    EXPECT_TRUE(has_op(page, " 529 Tm (60 cm) Tj"));
    EXPECT_TRUE(has_op(page, "1 0 0 1 42 707 Tm (72 cm) Tj"));

    // A unit 4 cm deep with 1.8 cm panels: the side and top views have no inner outline.
    pdf::Page shallow(612, 792);
    as::_draw_views(shallow, 42, 710, 528, 190, {.unit = units::Unit::Cm, .dims = std::array<double, 3>{60, 72, 4}, .parts = {part("S", 4, 72)}});
    EXPECT_EQ(count_ops(shallow, " re S"), 4);

    // No size known: nothing drawn, the same y returned.
    pdf::Page empty(612, 792);
    EXPECT_DOUBLE_EQ(as::_draw_views(empty, 42, 759.89, 511.28, 190, as::Cabinet{}), 569.89);
    EXPECT_TRUE(empty.ops().empty());
}

// An L corner's TOP view is its L part's outline at the views' one scale,
// from the footprint's corner; FRONT and SIDE stay rectangles.
TEST(AssemblyViews, AnLCornersTopViewIsItsLPartsOutline) {
    as::Cabinet cab{.unit = units::Unit::Cm, .dims = std::array<double, 3>{100, 72, 100}, .parts = {part("Corner_L_Base", 99.4, 99.4)}};
    cab.top_outline = {{0.6, 0.6}, {100, 0.6}, {100, 60}, {60, 60}, {60, 100}, {0.6, 100}};
    pdf::Page page(612, 792);
    as::_draw_views(page, 42, 710, 528, 190, cab);
    EXPECT_EQ(count_ops(page, " re S"), 4) << "FRONT and SIDE with their panel lines";
    std::vector<std::string> paths;
    for (const auto& op : page.ops())
        if (op.find(" h S") != std::string::npos) paths.push_back(op);
    ASSERT_EQ(paths.size(), 1u) << page.content();
    // Where the TOP view's rectangle would stand: its corner, its scale.
    std::smatch m;
    const std::string& top = paths[0];
    ASSERT_TRUE(std::regex_search(top, m, std::regex(R"(([-\d.]+) ([-\d.]+) m ([-\d.]+) ([-\d.]+) l)")));
    const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]);
    const double scale = (x1 - x0) / (100 - 0.6);
    EXPECT_NEAR(y0, 550 + 0.6 * scale, 1e-2);
    const double left = x0 - 0.6 * scale;
    const auto at = [&](double u, double v) { return pdf::_num(left + u * scale) + " " + pdf::_num(550 + v * scale); };
    EXPECT_NE(top.find(at(100, 60) + " l " + at(60, 60) + " l " + at(60, 100) + " l " + at(0.6, 100) + " l h S"),
              std::string::npos)
        << top;
    // The TOP view's size texts are the cabinet's, under the L.
    EXPECT_EQ(count_ops(page, "(100 cm) Tj"), 4);
}

TEST(AssemblyTable, RowsPerPageAndCells) {
    // A Letter sheet's table starts at 512: 29 rows on the first page, 45 on
    // each continued page; A4 starts 49.89 higher (33) and continues with 48.
    for (const auto& [size, first, rest] : {std::tuple{as::PAGE_LETTER, 29, 45}, std::tuple{as::PAGE_A4, 33, 48}}) {
        as::Cabinet cab{.cabinet = "Tall"};
        for (int i = 0; i < first + rest + 1; ++i) cab.parts.push_back(part("Shelf " + std::to_string(i + 1), 50, 40));
        auto doc = as::build_assembly_pdf(cab, size);
        ASSERT_EQ(doc.pages.size(), 3u) << size.second;
        EXPECT_EQ(count_ops(*doc.pages[0], "0.3 w"), first) << size.second;  // one row rule each
        EXPECT_EQ(count_ops(*doc.pages[1], "0.3 w"), rest) << size.second;
        EXPECT_EQ(count_ops(*doc.pages[2], "0.3 w"), 1);
        // Numbering goes on across pages; a continued page starts 54 below its top.
        EXPECT_TRUE(has_op(*doc.pages[1], "(" + std::to_string(first + 1) + ") Tj"));
        EXPECT_TRUE(has_op(*doc.pages[1], pdf::_num(size.second - 54 - 15) + " " + pdf::_num(size.first - 84) + " 15 re f"));
    }

    as::Cabinet cab;
    cab.parts = {{.part = "Side", .qty = 2, .width = 72, .height = 56, .thickness = 18, .material = "", .finish = "Oak"},
                 {.part = std::string(80, 'W'), .width = 1, .height = 1, .material = "MDF"}};
    pdf::PdfDocument doc;
    auto& page = doc.add_page(612, 792);
    int made = 0;
    auto& last = as::_draw_table(doc, page, 42, 512, 528, cab, [&]() -> pdf::Page& { ++made; return doc.add_page(612, 792); });
    EXPECT_EQ(&last, &page);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(has_op(page, "(/ Oak) Tj"));  // a finish without material
    EXPECT_TRUE(has_op(page, "(MDF) Tj"));
    EXPECT_TRUE(has_op(page, "\\205) Tj"));    // the long name ends in the ellipsis
    EXPECT_TRUE(has_op(page, "(2) Tj"));
    for (const auto& op : page.ops())  // every rule runs from 42 to 570
        if (op.find(" l S") != std::string::npos) {
            EXPECT_NE(op.find(" w 42 "), std::string::npos) << op;
        }
    EXPECT_EQ(count_ops(page, " m 570 "), 3);
}

TEST(AssemblySheet, TitleBlockAndDefaults) {
    as::Cabinet none;  // no job, no name, no size, no parts
    auto doc = as::build_assembly_pdf(none);
    EXPECT_EQ(doc.title, "Assembly");
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = *doc.pages[0];
    EXPECT_TRUE(has_op(p, "42 746 Tm (Cabinet) Tj"));
    EXPECT_FALSE(has_op(p, "Job:"));
    EXPECT_TRUE(has_op(p, "42 730 Tm (Overall  n/a) Tj"));
    EXPECT_FALSE(has_op(p, " re S"));
    EXPECT_TRUE(has_op(p, "42 520 Tm (Parts \\(assembly order\\)) Tj"));

    as::Cabinet cab{.job = "Kitchen", .cabinet = "Base 600", .unit = units::Unit::Mm, .dims = std::array<double, 3>{600, 720, 580}};
    auto a4 = as::build_assembly_pdf(cab, as::PAGE_A4, "Mine");
    EXPECT_EQ(a4.title, "Mine");
    const auto& q = *a4.pages[0];
    EXPECT_TRUE(has_op(q, "42 795.89 Tm (Base 600) Tj"));
    EXPECT_TRUE(has_op(q, "(Job: Kitchen) Tj"));
    EXPECT_TRUE(has_op(q, "42 779.89 Tm (Overall  600 x 720 x 580 mm  \\(W x H x D\\)) Tj"));
    EXPECT_TRUE(has_op(q, "42 772.89 m 553.28 772.89 l S"));
}

// A gap in the run (a dishwasher's) gets a sheet among the cabinets' that
// says why it has nothing to assemble, and draws nothing else.
TEST(AssemblySheet, AGapsSheetSaysWhyItHasNoParts) {
    as::Cabinet gap{.job = "Kitchen", .cabinet = "Cabinet 4"};
    gap.gap = "Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list).";
    const auto doc = as::build_assembly_pdf(gap);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = *doc.pages[0];
    EXPECT_TRUE(has_op(p, "42 746 Tm (Cabinet 4) Tj"));
    EXPECT_TRUE(has_op(p, "(Job: Kitchen) Tj"));
    EXPECT_TRUE(has_op(p, "(Dishwasher gap: Cabinet 4 \\(no carcass, so no part of the cut list\\).) Tj"));
    for (const char* absent : {"Overall", "Parts \\(assembly order\\)", " re S", "FRONT"}) {
        EXPECT_FALSE(has_op(p, absent)) << absent;
    }

    morvel::test::TempDir dir("assembly_gap");
    const auto path = dir / as::safe_filename(gap.cabinet);
    as::write_assembly_pdf(path, gap);
    const auto text = mt::run_program({"pdftotext", "-layout", path.string(), "-"}, false);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("Dishwasher gap: Cabinet 4 (no carcass, so no part of the cut list)."), std::string::npos)
        << text.output;
}

// Read back as the fitter reads it: no text runs into a view's outline or
// another text, every text stays 10 mm inside the page, and the material
// and finish print whole, wrapped. A wide, a tall narrow and a deep cabinet.
TEST(AssemblySheet, TextsKeepClearOfTheViewsAndThePageEdge) {
    struct Box {
        double x0, y0, x1, y1;
        std::string what;
    };
    const auto meet = [](const Box& a, const Box& b) {
        return a.x0 < b.x1 - 0.01 && b.x0 < a.x1 - 0.01 && a.y0 < b.y1 - 0.01 && b.y0 < a.y1 - 0.01;
    };
    const std::array<double, 3> sizes[] = {{600, 720, 618}, {300, 2168, 594}, {1200, 720, 350}, {150, 720, 594}};
    for (const auto& dims : sizes) {
        SCOPED_TRACE(std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " x " + std::to_string(dims[2]));
        as::Cabinet cab{.job = "Kitchen", .cabinet = "Cabinet 3", .unit = units::Unit::Mm, .dims = dims};
        cab.parts = {{.part = "Cabinet_Left_Side", .qty = 2, .width = 720, .height = 594, .thickness = 16,
                      .material = "Laminated Plywood", .finish = "Morvel Light Gray"}};
        // Every other sheet says what the order leaves out of it, in a line
        // long enough to wrap.
        const bool told = dims[0] != 600 && dims[0] != 1200;
        if (told)
            cab.not_in_order = "Not in this order: 2 aluminium-and-glass doors, each 693.5 x 566 mm; 1 glass panel, "
                               "564 x 300 mm; 4 aluminium parts; 1 countertop, granite, 2.879 m\xC2\xB2 by its "
                               "outline, cut-outs not deducted, 2 cut-outs";
        morvel::test::TempDir dir("assembly_clear");
        const auto path = dir / "a.pdf";
        const auto doc = as::build_assembly_pdf(cab);
        as::write_assembly_pdf(path, cab);
        const auto& page = *doc.pages[0];
        std::vector<Box> outlines;
        for (const auto& op : page.ops())
            if (op.find(" 1.1 w ") != std::string::npos && op.find(" re S") != std::string::npos) {
                const auto at = op.find(" 1.1 w ") + 7;
                double x, y, w, h;
                ASSERT_EQ(std::sscanf(op.c_str() + at, "%lf %lf %lf %lf", &x, &y, &w, &h), 4) << op;
                outlines.push_back({x, y, x + w, y + h, "outline"});
            }
        ASSERT_EQ(outlines.size(), 3u);
        const auto run = mt::run_program({"pdftotext", "-bbox", "-f", "1", "-l", "1", path.string(), "-"});
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<Box> words;
        const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), word), end; it != end; ++it)
            words.push_back({std::stod((*it)[1]), 792 - std::stod((*it)[4]), std::stod((*it)[3]),
                             792 - std::stod((*it)[2]), (*it)[5]});
        ASSERT_GT(words.size(), 20u);
        const double inside = 10 * 72 / 25.4;
        std::string all;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto& a = words[i];
            all += a.what + " ";
            EXPECT_TRUE(a.x0 >= inside && a.x1 <= 612 - inside && a.y0 >= inside && a.y1 <= 792 - inside) << a.what;
            for (const auto& o : outlines) EXPECT_FALSE(meet(a, o)) << a.what << " runs into a view";
            for (std::size_t j = i + 1; j < words.size(); ++j)
                EXPECT_FALSE(meet(a, words[j])) << a.what << " / " << words[j].what;
        }
        EXPECT_NE(all.find("Laminated Plywood / Morvel Light Gray"), std::string::npos) << all;
        if (told) {
            EXPECT_NE(all.find(cab.not_in_order + " "), std::string::npos) << all;
        }
        EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << all;
    }
}

TEST(AssemblySheet, WrittenFileReadByOutsideTools) {
    morvel::test::TempDir dir("assembly");
    as::Cabinet cab{.job = "Kitchen", .cabinet = "Base 600", .unit = units::Unit::Cm, .dims = std::array<double, 3>{60, 72, 58}};
    cab.parts = {part("Door", 59.6, 71.6, 1.8), part("Left Side", 72, 56), part(std::string(90, 'x'), 10, 10)};
    const auto path = dir / as::safe_filename(cab.cabinet);
    EXPECT_EQ(as::write_assembly_pdf(path, cab), path);
    EXPECT_EQ(mt::run_program({"qpdf", "--check", path.string()}).status, 0);
    const auto info = mt::run_program({"pdfinfo", path.string()});
    EXPECT_NE(mt::info_field(info.output, "Page size").find("612 x 792"), std::string::npos) << info.output;
    const auto text = mt::run_program({"pdftotext", "-layout", path.string(), "-"}, false);
    EXPECT_EQ(text.status, 0);
    for (const char* want : {"Parts (assembly order)", "FRONT", "SIDE", "TOP", "Job: Kitchen", "Left Side", "\xE2\x80\xA6"})
        EXPECT_NE(text.output.find(want), std::string::npos) << want << "\n" << text.output;
    // Left Side (order 4) comes before Door (13).
    EXPECT_LT(text.output.find("Left Side"), text.output.find("Door"));

    // A folder that is not there: an error, and nothing is left behind.
    EXPECT_THROW(as::write_assembly_pdf(dir / "missing" / "a.pdf", cab), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
