// CTest label: cutlist
#include "takeoff/takeoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "trade/bandrules.h"
#include "takeoff/test_support_takeoff.h"
#include "testing/testing.h"
#include "units.h"
#include "util/csv.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"

using namespace takeoff;
using takeoff::fixtures::body;
using takeoff::fixtures::BodySpec;
using takeoff::fixtures::FakeBody;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the specs, and tests lean on that: they pick bodies by index (sel[0], sel[4])
// and read components back in the same order.
std::vector<BodyPtr> bodies(const std::vector<BodySpec>& specs) {
    std::vector<BodyPtr> out;
    for (const auto& s : specs) out.push_back(body(s));
    return out;
}

// getline drops the line break, and a text that ends in one gives no extra empty entry. For the
// cut list this makes index 0 the heading row and index 1 the first part row.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}


}  // namespace

// ---------------------------------------------------------------------------
// Part records and stock keys

TEST(TakeoffKeys, CombinationKeyTable) {
    // Optionals let the table tell a missing value from an empty one. The key has the form
    // material|thickness|colour.
    struct Case {
        std::optional<std::string> material;
        std::optional<double> t;
        std::optional<std::string> color;
        std::string key;
    };
    // A missing or empty material becomes "?", while one made of blanks is trimmed to nothing and
    // leaves the field empty. Thickness is cut to three decimals with ties going to the even
    // digit, so 0.0625 gives 0.062, 1.8004 gives 1.8 and 1.8006 gives 1.801. A missing thickness
    // reads 0.0. Case is kept, so "oak" and "Oak" are different stock.
    const std::vector<Case> cases{
        {"Plywood", 1.8, "", "Plywood|1.8|"},
        {"", 1.8, std::nullopt, "?|1.8|"},
        {std::nullopt, std::nullopt, std::nullopt, "?|0.0|"},
        {" Oak ", 1.90499, " Natural ", "Oak|1.905|Natural"},
        {"   ", 2.0, "", "|2.0|"},
        {"Plywood", 1.8004, "", "Plywood|1.8|"},
        {"Plywood", 1.8006, "", "Plywood|1.801|"},
        {"Plywood", 0.0625, "", "Plywood|0.062|"},
        {"Plywood", 0.0, "", "Plywood|0.0|"},
        {"oak", 1.9, "", "oak|1.9|"},
    };
    // Every key is checked as a whole string, because the maps of the nesting options (sheet
    // sizes, grain locks, selected groups) look groups up by this exact text.
    for (const auto& c : cases) EXPECT_EQ(material_combo_key(c.material, c.t, c.color), c.key);
}

// The grain default is a case-blind substring test over material and colour together, so a plain
// board in a wood finish counts as grained. The second half of the test covers what a Component
// fills in by itself when options are left out.
TEST(TakeoffKeys, GrainDefaultAndRecordDefaults) {
    EXPECT_FALSE(is_grain_material("Plywood"));
    EXPECT_TRUE(is_grain_material("MDF", "Washed Oak"));
    EXPECT_TRUE(is_grain_material("Melamine", "Cashmere"));  // cashmere holds "ash"
    EXPECT_TRUE(is_grain_material("Natural", "Wood"));       // "natural wood" across the blank
    EXPECT_FALSE(is_grain_material("", ""));
    EXPECT_TRUE(is_grain_material("PINE"));

    // With no options given, thickness_cm is taken from the thickness argument and length_cm from
    // the longer side. The volume is 60 x 40 x 1.8 = 4320.
    const Component a("Side", 60, 40, 1.8, 1.8, "Plywood");
    EXPECT_DOUBLE_EQ(a.thickness_cm, 1.8);
    EXPECT_DOUBLE_EQ(a.length_cm, 60);
    EXPECT_DOUBLE_EQ(a.volume(), 4320);
    EXPECT_EQ(a.combo_key(), "Plywood|1.8|");
    EXPECT_DOUBLE_EQ(Component("S", 0, 40, 1.8, 1.8, "P").volume(), 0.0);
    // A thickness_cm of zero that was given on purpose is kept. It must not be taken for "not
    // set", which would put 1.8 here.
    EXPECT_DOUBLE_EQ(Component("S", 6, 4, 1.8, 1.8, "P", {.thickness_cm = 0.0}).thickness_cm, 0.0);
    // Edge letters are brought to one form: upper case, in the order N, E, S, W, with repeats
    // merged and unknown characters dropped. Without this "ws" and "SW" would differ as text
    // although they tape the same edges.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"ws", "SW"}, {"n,n,e", "NE"}, {"", ""}, {"x", ""}})
        EXPECT_EQ(Component("S", 6, 4, 1, 1, "P", {.banded_edges = in}).banded_edges, out);

    // The extents come back sorted from smallest to largest, whatever axis they lie on, so the
    // first is the thickness and the last the length.
    EXPECT_EQ(*_extent_cm(body({"P", "Plywood", 72, 1.8, 56})), (std::array<double, 3>{1.8, 56, 72}));
    auto broken = body({"P", "Plywood", 1, 1, 1});
    // A box that throws on reading turns into an empty result here, and no exception reaches the
    // caller.
    broken->throw_box = true;
    EXPECT_FALSE(_extent_cm(broken));
}

// ---------------------------------------------------------------------------
// Body classification and reads

TEST(TakeoffClassify, ClassifierTable) {
    // An empty `want` means an ordinary part with no special category, which is not the same as an
    // excluded one.
    struct Case {
        std::string name;
        std::optional<std::string> material;
        std::optional<std::string> want;
    };
    // Rows that share a name show how the material takes part. Alu_Front is an ordinary part in
    // Aluminum but glass in "Glass (Clear)", and Alu_Back is aluminum in steel or with no
    // material, yet an ordinary part in birch plywood. When a rule changes, look at these pairs
    // together, since a fix for one row easily flips its partner.
    const std::vector<Case> cases{
        {"Room_Ceiling", "Plywood", "scene"},
        {"Backsplash_3", "Tile", "scene"},
        {"Cabinet_Room_Divider", "Plywood", std::nullopt},  // prefix test only
        {"Cabinet_Side", "Stainless Steel", "scene"},
        {"Panel", "Gypsum Wall Board", "scene"},
        {"Room_Floor", "Concrete", "scene"},
        {"Countertop", "Plywood", "countertop"},
        {"Slab", "Marble Carrara Grey", "countertop"},
        {"Hob_Glass", "Plywood", "glass"},
        {"Door", "Glass (Clear)", "glass"},
        {"Alu_Front", "Aluminum", std::nullopt},
        {"Alu_Front", "Glass (Clear)", "glass"},
        {"Door_Alu_Frame", "Plywood", "aluminum"},
        {"Trim", "Natural Aluminum", "aluminum"},
        {"Alu_Back", "Birch Plywood", std::nullopt},
        {"Alu_Frame_Top", "Birch Plywood", std::nullopt},
        {"Alu_Back", "Steel - Satin", "aluminum"},
        {"Alu_Back", std::nullopt, "aluminum"},
    };
    TakeoffGenerator g;
    for (const auto& c : cases) {
        // The trace names the row, because a failing optional prints little that would identify
        // it.
        SCOPED_TRACE(c.name + " / " + c.material.value_or("(none)"));
        EXPECT_EQ(g.classify_body(body({c.name, c.material, 1, 1, 1})), c.want);
    }
    // A name that can't be read leaves the material to decide, and Light Oak belongs to no
    // category. With both reads failing the answer is still "no category", so an unreadable body
    // stays in the cut list.
    auto unreadable = body({"x", "Light Oak", 1, 1, 1});
    unreadable->throw_name = true;
    EXPECT_EQ(g.classify_body(unreadable), std::nullopt);
    unreadable->throw_material = true;
    EXPECT_EQ(g.classify_body(unreadable), std::nullopt);
}

// "Rail" and "Stile" count where they begin a word after an underscore. That is why Top_Railing
// passes and Guardrail doesn't, and why a Drawer_Front_Panel stays a panel.
TEST(TakeoffClassify, LumberTestAndReads) {
    TakeoffGenerator g;
    for (const auto& [name, lumber] : std::vector<std::pair<std::string, bool>>{{"Face_Frame_Stile_L", true},
                                                                                 {"Face_Frame_Rail_Top", true},
                                                                                 {"Door_3_Rail_Bottom", true},
                                                                                 {"Drawer_Front_Panel", false},
                                                                                 {"Guardrail", false},
                                                                                 {"Top_Railing", true}})
        EXPECT_EQ(g._is_lumber_body(body({name, "Maple", 1, 1, 1})), lumber) << name;
    // This body has neither material, colour nor override. A missing material reads as "Unknown",
    // while a material that is present but empty stays empty.
    auto b = body({"P", std::nullopt, 72, 1.8, 56});
    EXPECT_EQ(g._get_material_name(b), "Unknown");
    EXPECT_EQ(g._get_material_name(body({"P", "", 1, 1, 1})), "");
    EXPECT_EQ(g._get_color_name(b), "");
    EXPECT_EQ(g._bandrules_override(b), std::nullopt);
    // An empty override attribute means the same as no attribute, so the name rule still applies.
    // The letters of a real one come back as written ("ns"); bringing them to the standard form is
    // left to the Component.
    EXPECT_EQ(g._bandrules_override(body({"P", "", 1, 1, 1, std::nullopt, ""})), std::nullopt);
    EXPECT_EQ(g._bandrules_override(body({"P", "", 1, 1, 1, std::nullopt, "ns"})), "ns");
    // The thickness is the smallest of 72, 1.8 and 56, not the extent along a fixed axis.
    EXPECT_DOUBLE_EQ(*g._body_thickness_cm(b), 1.8);
    // Nothing above failed to read, so nothing is reported: a missing value is a normal state and
    // must not fill the warnings.
    EXPECT_TRUE(g.read_warnings.empty());
    // A read that fails falls back, and says what it took instead.
    b->throw_material = b->throw_appearance = b->throw_attrs = true;
    EXPECT_EQ(g._get_material_name(b), "Unknown");
    EXPECT_EQ(g._get_color_name(b), "");
    EXPECT_EQ(g._bandrules_override(b), std::nullopt);
    // One warning for each failed read, in the order of the three calls above. The size is
    // asserted first because the next lines index into the list.
    ASSERT_EQ(g.read_warnings.size(), 3u);
    EXPECT_NE(g.read_warnings[0].find("listed as Unknown"), std::string::npos) << g.read_warnings[0];
    EXPECT_NE(g.read_warnings[1].find("without a colour"), std::string::npos) << g.read_warnings[1];
    EXPECT_NE(g.read_warnings[2].find("its edges follow the rules"), std::string::npos) << g.read_warnings[2];
}

// ---------------------------------------------------------------------------
// Extraction

TEST(TakeoffExtract, PanelMeasuresFlatWhicheverAxisItLiesOn) {
    // The same board lies along each of the three axes in turn. The longest extent must become the
    // width, the middle one the height and the smallest both depth and thickness.
    for (const auto& dims : std::vector<std::array<double, 3>>{{72, 1.8, 56}, {1.8, 56, 72}, {56, 72, 1.8}}) {
        // A new generator for each turn, since extraction appends to the lists it already holds.
        TakeoffGenerator g;
        g.extract_components_from_bodies({body({"Side", "Plywood", dims[0], dims[1], dims[2]})});
        ASSERT_EQ(g.components.size(), 1u);
        const auto& c = *g.components[0];
        EXPECT_DOUBLE_EQ(c.width, 72);
        EXPECT_DOUBLE_EQ(c.height, 56);
        EXPECT_DOUBLE_EQ(c.depth, 1.8);
        EXPECT_DOUBLE_EQ(c.thickness, 1.8);
        EXPECT_DOUBLE_EQ(c.thickness_cm, 1.8);
        EXPECT_EQ(c.quantity, 1);
    }
    // In a millimetre run the sizes are scaled, 72 to 720, but thickness_cm stays in centimetres.
    // Stock keys are built from it and so come out the same in every unit.
    TakeoffGenerator mm(nullptr, units::Unit::Mm);
    mm.extract_components_from_bodies({body({"Side", "Plywood", 72, 1.8, 56})});
    EXPECT_DOUBLE_EQ(mm.components[0]->width, 720);
    EXPECT_DOUBLE_EQ(mm.components[0]->thickness_cm, 1.8);
    EXPECT_DOUBLE_EQ(mm._convert_units(2.5), units::cm_to_unit(2.5, units::Unit::Mm));
}

// A thickness read from a body's box carries its float noise; it is held to
// 0.001 mm where it is measured, so equal boards are one stock and read clean
// in the run's unit (a nested board is named after it: "..._6.0mm").
TEST(TakeoffExtract, MeasuredThicknessIsHeldToAThousandthOfAMillimetre) {
    struct Case {
        const char* unit;
        double raw_cm;
        double thickness;  // in the run's unit, exactly
    } cases[] = {
        {"mm", 0.6000000000000014, 6.0}, {"mm", 1.1, 11.0},  // 1.1 * 10 is 11.000000000000002
        {"mm", 1.80004, 18.0},           {"cm", 0.6000000000000014, 0.6},
        {"in", 0.6000000000000014, 0.6 / 2.54}, {"mm", 1.8004, 18.004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + util::repr(c.raw_cm));
        TakeoffGenerator g(nullptr, *units::of_code(c.unit));
        // The same raw thickness goes in as a panel and as a face-frame member, because the two
        // end up in different lists and both must be rounded.
        g.extract_components_from_bodies(bodies({{"Back", "Laminated Plywood", 60, c.raw_cm, 70},
                                                 {"Face_Frame_Stile_L", "Maple", c.raw_cm, 4.5, 70}}));
        ASSERT_EQ(g.components.size(), 1u);
        // Exact comparison on purpose: EXPECT_DOUBLE_EQ allows a few units in the last place and
        // would accept 11.000000000000002 for 11.0.
        EXPECT_EQ(g.components[0]->thickness, c.thickness);
        // Four decimals of a centimetre are 0.001 mm: 1.80004 becomes 1.8, while 1.8004 is a real
        // difference and stays.
        EXPECT_EQ(g.components[0]->thickness_cm, util::round_half_even(c.raw_cm, 4));
        ASSERT_EQ(g.lumber_components.size(), 1u);
        EXPECT_EQ(g.lumber_components[0]->thickness, c.thickness);
    }
    // Two backs that differ only by the noise: one row, one stock, "6.0".
    TakeoffGenerator mm(nullptr, units::Unit::Mm);
    // The two thicknesses differ only in the last digits of the double, as two boards measured in
    // different places of a model can.
    const auto backs = bodies({{"Back", "Laminated Plywood", 60, 0.6000000000000014, 70},
                               {"Back_2", "Laminated Plywood", 60, 0.6, 70}});
    const auto rows = mm.scan_material_combos(backs);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stock.thickness_cm, 0.6);
    mm.extract_components_from_bodies(backs);
    const auto groups = mm._stock_groups();
    ASSERT_EQ(groups.size(), 1u);
    // repr writes enough digits to give back the same double, so leftover noise would show here as
    // a long tail of digits instead of "6.0".
    EXPECT_EQ(util::repr(groups[0].second.stock.thickness), "6.0");
}

// Each banded edge takes 0.15 cm off the size across it. N and S run along the width and shorten
// the height, E and W shorten the width: with "NS" 72 x 56 becomes 72 x 55.7, with "NESW" 71.7 x
// 55.7.
TEST(TakeoffExtract, BandToFinishedSizeDeductions) {
    struct Case {
        std::string sides;
        bool on;
        double w, h;
    };
    // The "x" row has an override without a valid edge letter. It bands nothing, so nothing is
    // taken off although the switch is on.
    for (const auto& c : std::vector<Case>{{"NESW", true, 71.7, 55.7},
                                           {"NS", true, 72, 55.7},
                                           {"N", true, 72, 55.85},
                                           {"NESW", false, 72, 56},
                                           {"x", true, 72, 56}}) {
        SCOPED_TRACE(c.sides);
        TakeoffGenerator g;
        // Must be set before the extraction, which is where the deduction is made; components that
        // exist already keep their size.
        g.band_to_finished_size = c.on;
        g.extract_components_from_bodies({body({"Side", "Plywood", 72, 1.8, 56, std::nullopt, c.sides})});
        EXPECT_NEAR(g.components[0]->width, c.w, 1e-9);
        EXPECT_NEAR(g.components[0]->height, c.h, 1e-9);
    }
    TakeoffGenerator g;
    g.band_to_finished_size = true;
    // Two edges of 5 cm on a strip 4 cm high would leave 4 - 10 = -6, which is held at 0.
    g.band_thickness_cm = 5;
    g.extract_components_from_bodies({body({"Strip", "Plywood", 60, 1.8, 4, std::nullopt, "NS"})});
    EXPECT_DOUBLE_EQ(g.components[0]->height, 0.0);  // never negative
}

// Follows seven bodies through the sorting: lumber goes to its own list, excluded categories are
// counted, and the rest become components and enter the material totals.
TEST(TakeoffExtract, RoutingExclusionsLumberAndTotals) {
    // The third body is a stile in a glass material. It ends up as lumber even when glass is
    // excluded, so the lumber test must come before the category test. Two excluded, one lumber
    // and four panels make up the seven.
    const auto sel = bodies({{"Countertop", "Granite", 3, 60, 200},
                             {"Hob_Glass", "Glass", 0.6, 50, 60},
                             {"Face_Frame_Stile_L", "Glass (Clear)", 1.9, 4.5, 60},
                             {"", "Birch Plywood", 1.8, 50, 60},
                             {"Shelf", "Birch Plywood", 1.8, 50, 60},
                             {"Top", "Birch Plywood", 1.2, 50, 60},
                             {"", "Laminated MDF", 1.8, 50, 60}});
    // Without a set of excluded categories nothing is dropped: six components, with the stile in
    // the lumber list.
    TakeoffGenerator none;
    none.extract_components_from_bodies(sel);
    EXPECT_EQ(none.components.size(), 6u);  // countertop and glass too
    EXPECT_EQ(none.excluded_count, 0);

    TakeoffGenerator g;
    g.extract_components_from_bodies(sel, std::set<std::string>{"glass", "countertop"});
    EXPECT_EQ(g.excluded_count, 2);
    EXPECT_EQ(g.excluded_by_category, (std::map<std::string, int>{{"countertop", 1}, {"glass", 1}}));
    ASSERT_EQ(g.lumber_components.size(), 1u);
    const auto& l = *g.lumber_components[0];
    EXPECT_TRUE(l.is_lumber);
    // The stile's length is its largest extent, 60; the other two, 4.5 and 1.9, become height and
    // thickness.
    EXPECT_DOUBLE_EQ(l.length_cm, 60.0);
    EXPECT_DOUBLE_EQ(l.width, 60);
    EXPECT_DOUBLE_EQ(l.height, 4.5);
    EXPECT_DOUBLE_EQ(l.thickness, 1.9);
    // The first remaining panel has an empty name and is listed under a stand-by name, so that its
    // row can still be read.
    EXPECT_EQ(g.components[0]->name, "Unnamed");
    // Totals are kept by material name alone, across thicknesses: the 1.8 and 1.2 cm birch boards
    // share one entry with a count of 3. Lumber and excluded bodies don't enter.
    ASSERT_EQ(g.material_totals.size(), 2u);
    EXPECT_EQ(g.material_totals[0].first, "Birch Plywood");
    EXPECT_EQ(g.material_totals[0].second.count, 3);
    EXPECT_EQ(g.material_totals[1].second.count, 1);

    // a second call adds to the lists; the excluded count is the second call's
    g.extract_components_from_bodies({sel[0], sel[4]}, std::set<std::string>{"countertop"});
    // Four panels from the first call plus the Shelf make five. The countertop is excluded again,
    // and the excluded counts start from zero instead of growing to 3.
    EXPECT_EQ(g.components.size(), 5u);
    EXPECT_EQ(g.excluded_count, 1);
    EXPECT_EQ(g.excluded_by_category, (std::map<std::string, int>{{"countertop", 1}}));
    EXPECT_EQ(g.material_totals[0].second.count, 4);

    auto blank_lumber = body({"", "Maple", 1.9, 4.5, 60});
    blank_lumber->name_ = "";
    // The fake throws when its box is read, so this body has no size and can't become a part.
    auto unreadable = body({"Side", "Plywood", 1, 1, 1});
    unreadable->throw_box = true;
    TakeoffGenerator h;
    h.extract_components_from_bodies({unreadable});
    EXPECT_TRUE(h.components.empty());
    // A body that couldn't be measured is not counted as excluded, because that count stands for
    // categories the user chose to leave out.
    EXPECT_EQ(h.excluded_count, 0);
    // A body left out is told, with the reason its box gave.
    ASSERT_EQ(h.measure_warnings.size(), 2u);
    // rfind with position 0 tests for a prefix. The reason given by the box follows the fixed
    // words, so only the start is compared.
    EXPECT_EQ(h.measure_warnings[0].rfind("A body's box could not be read: ", 0), 0u) << h.measure_warnings[0];
    EXPECT_NE(h.measure_warnings[1].find("left out of the cut list"), std::string::npos) << h.measure_warnings[1];
}

// A largest face lies square when its normal and its straight outer edges
// each run along one box axis.
TEST(LiesSquare, NormalAndEdgesAlongTheBoxAxes) {
    // Ten degrees in radians, with acos(-1) as pi. The rotated rows are built from its sine and
    // cosine, so their edges keep the lengths 60 and 40.
    const double ten = 10.0 * std::acos(-1.0) / 180.0, c = std::cos(ten), s = std::sin(ten);
    struct Case {
        // A FaceOutline is written as the normal first and then the straight edges as direction
        // vectors. The edges need not close into a loop; two are enough for the skewed rows.
        takeoff::FaceOutline face;
        bool square;
    };
    // A normal pointing down is as good as one pointing up, and a face with no straight edges is
    // judged by its normal alone. The last row leans 0.01 over 60, about 0.01 degrees, which
    // counts as square.
    const std::vector<Case> cases = {
        {{{0, 0, 1}, {{60, 0, 0}, {0, 40, 0}, {-60, 0, 0}, {0, -40, 0}}}, true},
        {{{0, 0, -1}, {{60, 0, 0}, {0, 20, 0}, {-30, 0, 0}, {0, 20, 0}, {-30, 0, 0}, {0, -40, 0}}}, true},  // an L
        {{{0, 0, 1}, {}}, true},                                                                          // curves only
        {{{0, 0, 1}, {{60 * c, 60 * s, 0}, {-40 * s, 40 * c, 0}}}, false},  // turned 10 degrees in plan
        {{{0, -s, c}, {{60, 0, 0}, {0, 40 * c, 40 * s}}}, false},          // tilted 10 degrees
        {{{0, 0, 1}, {{60, 0.01, 0}}}, true},                              // within the tolerance
    };
    // The row index is printed on failure, since a FaceOutline has no name to show.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(takeoff::lies_square(cases[i].face), cases[i].square) << i;
}

// A body whose solid is far smaller than its box lies askew in its own frame:
// its cut size would be too large, so the run warns about it.
TEST(TakeoffExtract, WarnsWhenABodyFillsLittleOfItsBox) {
    auto skew = body({"Cabinet_Side", "Plywood", 40, 40, 40});
    // The solid has 1.8 x 56 x 72 = 7257.6 against a box of 40 x 40 x 40 = 64000, about 11
    // percent, as for a panel standing askew in its own frame.
    skew->volume_ = 1.8 * 56 * 72;
    TakeoffGenerator g;
    g.extract_components_from_bodies({skew, body({"Shelf", "Plywood", 1.8, 56, 72})});
    ASSERT_EQ(g.measure_warnings.size(), 1u);
    EXPECT_NE(g.measure_warnings[0].find("Cabinet_Side"), std::string::npos);
    // The warning doesn't remove the body: it is listed with the size of its box, and the user has
    // to judge it.
    EXPECT_EQ(g.components.size(), 2u);
}

// ---------------------------------------------------------------------------
// Material combination scan

TEST(TakeoffScan, RowsCountsOrderAndLabels) {
    // The scan groups bodies by stock key and skips what wouldn't be nested as a sheet part, here
    // the face-frame rail and the excluded countertop.
    TakeoffGenerator g;
    const auto rows = g.scan_material_combos(bodies({{"A", "Plywood", 1.8, 50, 60},
                                                     {"B", "Plywood", 1.8, 50, 60},
                                                     {"C", "Plywood", 1.8, 50, 60, "White"},
                                                     {"Face_Frame_Rail_Top", "Maple", 1.9, 4.5, 60},
                                                     {"D", "Oak", 1.9, 50, 60},
                                                     {"E", "Oak ", 1.9, 50, 60},
                                                     {"F", "Walnut", 1.25, 50, 60},
                                                     {"G", "MDF", 1.75, 50, 60},
                                                     {"H", "birch", 1.905, 50, 60},
                                                     {"I", "Walnut", 1.8004, 50, 60},
                                                     {"Countertop", "Granite", 3, 60, 200}}),
                                             std::set<std::string>{"countertop"});
    std::vector<std::string> labels;
    for (const auto& r : rows) labels.push_back(r.label);
    // Rows with more parts come first, then the labels in byte order, which puts "birch" after
    // "Walnut". "Oak" and "Oak " are one stock because the key is trimmed. Whole millimetres round
    // half to even: 12.5 shows as 12, 17.5 as 18.
    EXPECT_EQ(labels, (std::vector<std::string>{"Oak - 19mm (2 parts)", "Plywood - 18mm (2 parts)",
                                                "MDF - 18mm (1 parts)", "Plywood, White - 18mm (1 parts)",
                                                "Walnut - 12mm (1 parts)", "Walnut - 18mm (1 parts)",
                                                "birch - 19mm (1 parts)"}));
    EXPECT_EQ(rows[0].stock.material, "Oak");
    // The grain flag is the default derived from the material name: Oak has one, Plywood doesn't.
    EXPECT_TRUE(rows[0].grain);
    EXPECT_FALSE(rows[1].grain);
    // The row keeps the measured 1.8004 while its key says 1.8. Rebuilding the key from the stock
    // must give the key of the row, or options set for this row would miss the group.
    EXPECT_DOUBLE_EQ(rows[5].stock.thickness_cm, 1.8004);
    EXPECT_EQ(rows[5].stock.key(), rows[5].key);
    // Scanning is a pure look ahead: it leaves the component list alone, so an extraction
    // afterwards doesn't count parts twice.
    EXPECT_TRUE(g.components.empty());
    // A selection of lumber alone gives no rows at all, as lumber is cut from sticks and not from
    // sheets.
    EXPECT_TRUE(g.scan_material_combos(bodies({{"Face_Frame_Stile_L", "Maple", 1.9, 4.5, 60}})).empty());
}

// ---------------------------------------------------------------------------
// The CSV report against golden files

namespace {

// A small job: carcass panels, a door, a shelf in another finish, a part
// whose name would run as a formula, and three face-frame members.
std::vector<BodyPtr> kitchen() {
    // The two Cabinet_Shelf bodies are identical and must fall into one row with a quantity of 2.
    // An override of "x" keeps a part free of tape whatever the name rule says. A change here
    // changes the golden files and the row numbers used by the CSV reader test.
    return bodies({
        // Override letters name edges in each part's own frame (E: along
        // its own height, which is the cut list's width on these parts).
        {"Cabinet_Left_Side", "Plywood", 1.8, 56, 72, std::nullopt, "E"},
        {"Cabinet_Right_Side", "Plywood", 1.8, 56, 72, std::nullopt, "E"},
        {"Cabinet_Bottom", "Plywood", 56, 56.4, 1.8, std::nullopt, "E"},
        {"Cabinet_Shelf", "Plywood", 54, 1.8, 56.4, "White", "E"},
        {"Cabinet_Shelf", "Plywood", 54, 1.8, 56.4, "White", "E"},
        {"Door_Left", "MDF", 39.7, 1.9, 71.6, "Oak Veneer", "NESW"},
        {"Back_Panel", "MDF", 59.6, 0.6, 71.6, std::nullopt, "x"},
        {"=HYPERLINK(\"x\"), top", "Plywood", 10, 1.8, 20, std::nullopt, "x"},
        {"Face_Frame_Stile_L", "Maple", 1.9, 4.5, 76.2},
        {"Face_Frame_Stile_R", "Maple", 1.9, 4.5, 76.2},
        {"Face_Frame_Rail_Top", "Maple", 1.9, 4.5, 55.88},
    });
}

// Relative to the source tree. The CSV reader test turns the same path into a full one with
// source_path.
std::string golden_path(const std::string& name) { return "src/takeoff/golden/" + name; }

void expect_golden(const std::string& name, const std::string& text) {
    // golden_diff returns the difference as text and an empty string when there is none, so a
    // failure prints what changed.
    EXPECT_EQ(morvel::test::golden_diff(golden_path(name), text), "");
}

}  // namespace

// Runs the same job through extraction, lumber plan, nesting and both CSV writers in three units
// and compares the bytes with stored files.
TEST(TakeoffReport, GoldenFilesInCentimetresMillimetresAndInches) {
    morvel::test::TempDir tmp("takeoff_report");
    for (const std::string unit : {"cm", "mm", "in"}) {
        SCOPED_TRACE(unit);
        TakeoffGenerator g(nullptr, *units::of_code(unit), fixtures::test_services());
        // Banding to finished size is on in the millimetre run alone, so that file also covers the
        // deduction. Its sizes are therefore not simply ten times those of the centimetre file.
        g.band_to_finished_size = unit == "mm";
        g.extract_components_from_bodies(kitchen());
        // The plan has to be built before the report, whose lumber section prints the sticks
        // stored in the generator.
        g.build_lumber_plan();
        // The strategy is named because boards packed the dense way carry no numbered cuts, and
        // the cutting order would have nothing to list.
        const auto nest = g.generate_nesting_layout("", {.create_3d_visualization = false, .strategy = orvane::NestStrategy::Guillotine});
        ASSERT_TRUE(nest.ok) << nest.reason;
        const fs::path out = tmp / ("cutlist_" + unit + ".csv");
        // The writer answers with a flag and a text: the path on success and the reason on
        // failure, which is why `path` is printed when the assertion fails.
        const auto [ok, path] = g.generate_csv_report(out.string(), nest.sheets);
        ASSERT_TRUE(ok) << path;
        EXPECT_EQ(path, out.string());
        expect_golden("cutlist_" + unit + ".csv", util::read_file(out));
        const fs::path panels = tmp / ("panels_" + unit + ".csv");
        ASSERT_TRUE(g.generate_panel_csv(nest.sheets, panels.string()).first);
        expect_golden("panels_" + unit + ".csv", util::read_file(panels));
    }
}

TEST(TakeoffReport, EmptyRunAndUnbandedParts) {
    TakeoffGenerator g;
    // With no parts the heading and an empty summary are still written, while the sections for
    // banding, lumber and panels are left out altogether.
    EXPECT_EQ(g._build_csv(), "Component Name,Material,Unit,Width,Height,Thickness,Quantity,Banded Edges,Band "
                              "Length\n\n--- Material Summary ---\nMaterial,Component Count,Total Volume\n");
    g.extract_components_from_bodies(bodies({{"Shelf", "Plywood", 1.8, 50, 60, std::nullopt, "x"}}));
    // An empty list of boards is accepted just like no list.
    const auto ls = lines_of(g._build_csv(std::vector<Sheet>{}));
    // A part without tape shows "-" for its edges and a band length of 0.00, so the row keeps its
    // nine cells.
    EXPECT_EQ(ls[1], "\"Shelf\",\"Plywood\",cm,60.00,50.00,1.80,1,-,0.00");
    EXPECT_EQ(g._build_csv().find("Edge Banding"), std::string::npos);
    EXPECT_EQ(g._build_csv().find("Panels"), std::string::npos);
}

TEST(TakeoffReport, GroupingAndCells) {
    TakeoffGenerator g;
    // Components are put in directly, without extraction, because a measured size would be no way
    // to set widths this close together.
    auto add = [&](std::string name, std::string mat, double w, std::string color = "", std::string sides = "") {
        g.components.push_back(std::make_shared<Component>(
            name, w, 50, 1.8, 1.8, mat, ComponentOptions{.color = color, .banded_edges = sides}));
    };
    add("Side", "Plywood", 60.00001);
    add("Side", "Plywood", 60.00004);
    add("Side", "Plywood", 60.0001);
    add("Side", "Plywood", 60.0002);
    add("Side", "birch", 60);
    add("Side", "MDF", 60);
    add("Side", "Plywood", 60.00001, "Grey");
    std::vector<std::string> row;
    // Widths that agree to four decimals share a row: 60.00001 and 60.00004 are counted as 2 and
    // the first one's width is kept, while 60.0001 and 60.0002 stay apart. Colour also separates
    // rows. Materials are in byte order, so "birch" comes last although it was added before "MDF".
    for (const auto& [p, q] : g._grouped_parts()) row.push_back(p->material + ":" + util::fixed(p->width, 5) + ":" +
                                                                p->color + ":" + std::to_string(q));
    EXPECT_EQ(row, (std::vector<std::string>{"MDF:60.00000::1", "Plywood:60.00001::2", "Plywood:60.00010::1",
                                             "Plywood:60.00020::1", "Plywood:60.00001:Grey:1",
                                             "birch:60.00000::1"}));
    // Text cells are always quoted, so a comma in a name doesn't split the row, and a quote inside
    // is doubled, as CSV asks for.
    EXPECT_EQ(text_cell("Side, left"), "\"Side, left\"");
    EXPECT_EQ(text_cell("6\" rail"), "\"6\"\" rail\"");
}

// The band rule names edges in the part's own frame (a side's front edge is
// its own height, a top's its own width); the cut list, whose width is the
// longer side, turns the letters with the part. Bodies lie as the carcass
// builder makes them: sides in y-z, tops, bottoms and shelves in x-y.
TEST(TakeoffFaults, BandingFollowsThePartsOwnFrame) {
    struct Case {
        BodySpec body;
        // The expected letters are in the frame of the cut list, after the turn, not in the part's
        // own frame.
        const char* edges;
        double w_cm, h_cm, band_cm;  // cut-list width and height, tape length
    };
    // A turn happens when the part's own height is longer than its width. Own E then becomes N, as
    // on the side whose 72 cm height is listed as the width, and own S becomes E, as on the narrow
    // top of 41.4 x 55.2. The top 76.4 wide is not turned and keeps S. The door's tape is all four
    // sides, 2 x (71.6 + 44.6) = 232.4.
    const std::vector<Case> cases = {
        {{"Cabinet_Left_Side", "Plywood", 1.8, 56, 72}, "N", 72, 56, 72},         // front edge 72 long
        {{"Cabinet_Top", "Plywood", 41.4, 55.2, 1.8}, "E", 55.2, 41.4, 41.4},     // 450 cabinet: front 41.4
        {{"Cabinet_Bottom", "Plywood", 26.4, 55.2, 1.8}, "E", 55.2, 26.4, 26.4},  // 300 cabinet
        {{"Cabinet_Shelf_1", "Plywood", 41.4, 53.2, 1.8}, "E", 53.2, 41.4, 41.4},
        {{"Cabinet_Top", "Plywood", 76.4, 55.2, 1.8}, "S", 76.4, 55.2, 76.4},     // front is the long side
        {{"Cabinet_Divider", "Plywood", 1.8, 50, 70}, "N", 70, 50, 70},
        {{"Door_1", "MDF", 44.6, 1.8, 71.6}, "NESW", 71.6, 44.6, 2 * (71.6 + 44.6)},
    };
    for (const std::string unit : {"cm", "mm", "in"}) {
        for (const auto& c : cases) {
            TakeoffGenerator g(nullptr, *units::of_code(unit));
            // Output units per centimetre. The table is in centimetres, and this one factor
            // carries it into each unit.
            const double k = g._convert_units(1.0);
            g.extract_components_from_bodies(bodies({c.body}));
            ASSERT_EQ(g.components.size(), 1u);
            const auto& p = *g.components[0];
            EXPECT_EQ(p.banded_edges, c.edges) << c.body.name << " " << unit;
            EXPECT_NEAR(p.width, c.w_cm * k, 1e-9) << c.body.name << " " << unit;
            EXPECT_NEAR(p.height, c.h_cm * k, 1e-9) << c.body.name << " " << unit;
            // The function adds up edge lengths in whatever unit it is given, so despite its name
            // the result here is in the unit of the run.
            EXPECT_NEAR(morvel::bandrules::banded_length_cm(p.banded_edges, p.width, p.height), c.band_cm * k, 1e-9)
                << c.body.name << " " << unit;
        }
        // Banding to finished size takes the tape off the size across the
        // front edge: the side's depth, the small top's depth-wise width.
        TakeoffGenerator g(nullptr, *units::of_code(unit));
        const double k = g._convert_units(1.0);
        g.band_to_finished_size = true;
        // Case 0 is taped on N, so its height loses 0.15: 56 to 55.85. Case 1 is taped on E, so
        // its width does: 55.2 to 55.05. If the letters were turned after the deduction, the wrong
        // dimension would shrink.
        g.extract_components_from_bodies(bodies({cases[0].body, cases[1].body}));
        EXPECT_NEAR(g.components[0]->width, 72 * k, 1e-9) << unit;
        EXPECT_NEAR(g.components[0]->height, (56 - 0.15) * k, 1e-9) << unit;
        EXPECT_NEAR(g.components[1]->width, (55.2 - 0.15) * k, 1e-9) << unit;
        EXPECT_NEAR(g.components[1]->height, 41.4 * k, 1e-9) << unit;
    }
    // The override attribute is read in the same frame: E on a side is its front.
    TakeoffGenerator g;
    g.extract_components_from_bodies(bodies({{"Panel", "Plywood", 1.8, 56, 72, std::nullopt, "E"}}));
    EXPECT_EQ(g.components[0]->banded_edges, "N");
}

// A grain-locked part keeps its grain along the board's length through
// extraction, nesting (both strategies) and the upright cutting order: a
// door wider than it is tall lies across the cut list's frame.
TEST(TakeoffFaults, LockedGrainSurvivesExtractionNestingAndCuttingOrder) {
    // The two strategies use different packers and must agree on the direction of the grain.
    for (const auto strategy : {orvane::NestStrategy::Guillotine, orvane::NestStrategy::Cnc}) {
        SCOPED_TRACE(std::string(orvane::nest_strategy::word(strategy)));
        TakeoffGenerator g(nullptr, units::Unit::Mm);
        // Passes the sheets through unchanged, so the placements checked below are the packer's
        // own.
        g.services.fill_notches = [](std::vector<Sheet> sheets, orvane::CutGap, bool, double) {
            return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), NotchInfo{}};
        };
        // Door 796 wide, 716 tall, standing in x-z; a side 560 deep, 720 tall.
        g.extract_components_from_bodies(bodies({{"Door_1", "Oak", 79.6, 1.9, 71.6},
                                                 {"Door_2", "Oak", 79.6, 1.9, 71.6},
                                                 {"Cabinet_Left_Side", "Oak", 1.9, 56, 72}}));
        ASSERT_EQ(g.components.size(), 3u);
        const auto& door = *g.components[0];
        // The grain stands upright in the door, along its 716 mm. The cut list puts the longer 796
        // mm first, so for the door the grain lies along the record's height. The side is 720 tall
        // and 560 deep, so its grain follows the record's width and the flag stays off.
        EXPECT_TRUE(door.grain_locked);
        EXPECT_TRUE(door.grain_along_height);
        EXPECT_NEAR(door.width, 796, 1e-9);
        EXPECT_NEAR(door.height, 716, 1e-9);
        EXPECT_FALSE(g.components[2]->grain_along_height);
        const auto r = g.generate_nesting_layout("", {.create_3d_visualization = false, .strategy = strategy});
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_TRUE(g.grain_relaxed_groups.empty());
        // Counts the pieces checked. Without it an empty sheet list would pass, since the loops
        // below would not run.
        int seen = 0;
        for (const auto& s : r.sheets) {
            ASSERT_LE(s.width, s.height);  // upright: the board's length (its grain) runs along y
            for (const auto& p : s.rectangles) {
                // Rectangles hold their record through an untyped pointer. The cast is valid
                // because the generator was fed Component records only.
                const auto* rec = static_cast<const Component*>(p->component.get());
                // The grain length of each part lies along the board's length.
                const double grain_len = rec->grain_along_height ? rec->height : rec->width;
                // On an upright board the grain runs along y, so the placed height must equal the
                // part's length along the grain: 716 for the doors, 720 for the side.
                EXPECT_NEAR(p->height, grain_len, 1e-9) << rec->name;
                // `rotated` stays false for the side as well, although its turn count is odd. The
                // two fields don't say the same thing and can't stand in for each other.
                EXPECT_FALSE(p->rotated);
                ASSERT_TRUE(p->turns);
                // Quarter turns are counted from the record's width by height. The door is placed
                // 796 wide and 716 high as recorded, an even count. The side is recorded as 720 x
                // 560 and placed 720 high, so its count is odd.
                EXPECT_EQ(*p->turns % 2, rec->grain_along_height ? 0 : 1) << rec->name;
                ++seen;
            }
            // The cutting order's rips run along the board's length, with the grain.
            for (const auto& c : s.cuts.value_or(std::vector<orvane::nesting::CutRecord>{}))
                if (c.kind == "rip") {
                    // "v" is a cut along y, the long direction of an upright board.
                    EXPECT_EQ(c.axis, "v");
                }
        }
        EXPECT_EQ(seen, 3);
    }
    // Laid across, a door too tall for the board is set aside, and its
    // oversize record gives the record's own width and height.
    TakeoffGenerator g(nullptr, units::Unit::Cm);
    // With its 100 cm of grain along the board, Door_1 needs 130 cm across it and the board offers
    // 122. Door_2 needs 60 across and fits.
    g.extract_components_from_bodies(bodies({{"Door_1", "Oak", 130, 1.9, 100}, {"Door_2", "Oak", 60, 1.9, 50}}));
    const auto r = g.generate_nesting_layout(
        "", {.rotation_allowed = false, .create_3d_visualization = false, .strategy = orvane::NestStrategy::Guillotine});
    // A part set aside doesn't fail the run as long as something else was nested.
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(g.oversize_parts.size(), 1u);
    EXPECT_EQ(g.oversize_parts[0].name, "Door_1");
    // 130 x 100 as the cut list has it, not the 100 x 130 used for packing, so the user finds the
    // same numbers in both places.
    EXPECT_DOUBLE_EQ(g.oversize_parts[0].w, 130);
    EXPECT_DOUBLE_EQ(g.oversize_parts[0].h, 100);
    // The record itself is kept with the entry, which ties the oversize note to the part and not
    // just to a name that may occur twice.
    ASSERT_TRUE(g.oversize_parts[0].component);
    EXPECT_EQ(g.oversize_parts[0].component->name, "Door_1");
    // The cut list marks it: made, but cut apart from the boards.
    const std::string csv = g._build_csv(r.sheets);
    EXPECT_NE(csv.find("\n--- Too big for their sheet: not nested, cut apart ---\nComponent Name,Material,Size,Sheet,Note\n"
                       "\"Door_1\",\"Oak\",\"130.00 x 100.00 x 1.90 cm\",\""),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(" cm\",\"too big for their sheet: not nested, cut apart\"\n"), std::string::npos) << csv;
}

// Parts that differ only in banding are taped differently: two rows, and the
// tape total counts each part's own edges.
// The front a builder records bands the edges it runs along: a side of the
// blank by its letter in the part's own frame, an edge inside the blank (an
// L's notch) as the notch, with its length; what cannot be read is refused.
TEST(TakeoffFront, RecordedFrontEdgesBandTheirSidesOrTheNotch) {
    // A box is given by its lowest and highest corner. The base starts at 0.6 rather than 0, so
    // the table also shows that edges are matched against the box and not against the origin.
    const BoxCorners lying{{0.6, 0.6, 0.0}, {120, 100, 1.8}};      // an L corner's base
    const BoxCorners standing{{0.0, 0.0, 1.8}, {1.8, 56, 73.8}};    // a side in y-z
    struct Case {
        const BoxCorners* box;
        // A JSON list of segments, each with two end points of three coordinates in centimetres.
        std::string record;
        std::string sides;  // empty: refused
        double notch_cm;
    };
    // In the first row neither segment lies on the outline, so both count as notch: 120 - 58 = 62
    // plus 100 - 60 = 40. In the third row the segment from 58 to 0.6 covers only part of the far
    // side and still bands it as N. A record may mix both kinds, as "S+notch" does; the side then
    // adds nothing to notch_cm.
    const std::vector<Case> cases = {
        {&lying, "[[[120,60,0],[58,60,0]],[[58,60,0],[58,100,0]]]", "notch", 62 + 40},
        {&lying, "[[[0.6,0.6,0],[120,0.6,0]]]", "S", 0},
        {&lying, "[[[120,0.6,1.8],[120,100,1.8]],[[58,100,1.8],[0.6,100,1.8]]]", "NE", 0},
        {&lying, "[[[0.6,0.6,0],[120,0.6,0]],[[58,60,0],[58,100,0]]]", "S+notch", 40},
        {&lying, "[[[0.6,0.6,0],[0.6,100,0]]]", "W", 0},
        // A side's front (y low) is its E, the top its N.
        {&standing, "[[[0,0,1.8],[0,0,73.8]]]", "E", 0},
        {&standing, "[[[0,0,73.8],[0,56,73.8]]]", "N", 0},
        // Across the thickness, a point, askew: no edge; nothing else is none.
        {&lying, "[[[58,60,0],[58,60,1.8]],[[3,3,0],[3,3,0]],[[0,0,0],[10,10,0]]]", "", 0},
        {&lying, "{}", "", 0},
        {&lying, "[[[1,2,0]]]", "", 0},
        {&lying, "[[[1,2],[3,4]]]", "", 0},
        {&lying, "[[[1,\"a\",0],[3,4,0]]]", "", 0},
        {&lying, "not json", "", 0},
    };
    for (const auto& c : cases) {
        std::string why;
        // The reason comes back through the pointer, and the result itself is empty when no edge
        // could be used.
        const auto got = front_bands(c.record, *c.box, &why);
        if (c.sides.empty()) {
            EXPECT_FALSE(got) << c.record;
            // A refusal must carry a reason, because the warning shown to the user is all that
            // tells why the name rule was used. The loop goes on here, as there is no result to
            // look into.
            EXPECT_FALSE(why.empty()) << c.record;
            continue;
        }
        ASSERT_TRUE(got) << c.record << ": " << why;
        EXPECT_EQ(got->sides, c.sides) << c.record;
        EXPECT_NEAR(got->notch_cm, c.notch_cm, 1e-9) << c.record;
    }

    // Read from the body: the CSV bands the notch by its name and length; an
    // override still wins; a front that cannot be read leaves the name rule
    // with a warning.
    const auto base = [](const std::string& front, std::optional<std::string> sides = std::nullopt) {
        // A square base, so the cut list doesn't turn it and the letters stay as they are in the
        // part's own frame. The front record sits in an attribute found by group and name.
        auto b = body({"Corner_L_Base", "Plywood", 99.4, 99.4, 1.8, std::nullopt, std::move(sides)});
        b->attrs_[{"morvel.bandrules", "front"}] = front;
        return b;
    };
    TakeoffGenerator g(nullptr, units::Unit::Mm);
    g.extract_components_from_bodies(
        {base("[[[99.4,59.4,0],[57.4,59.4,0]],[[57.4,59.4,0],[57.4,99.4,0]]]"),
         base("[[[99.4,59.4,0],[57.4,59.4,0]]]", "N"), base("[]")});
    ASSERT_EQ(g.components.size(), 3u);
    EXPECT_EQ(g.components[0]->banded_edges, "notch");
    // The segments measure 99.4 - 57.4 = 42 cm and 99.4 - 59.4 = 40 cm. band_length gives them in
    // the unit of the run, 420 + 400 mm.
    EXPECT_NEAR(g.components[0]->band_length(), 420 + 400, 1e-9);
    // The record of this body is readable, yet the override decides and the notch isn't taped.
    EXPECT_EQ(g.components[1]->banded_edges, "N");
    // An empty list holds no edge and is treated as unreadable, so the name rule gives S. The one
    // warning below belongs to this body.
    EXPECT_EQ(g.components[2]->banded_edges, "S");
    ASSERT_EQ(g.read_warnings.size(), 1u);
    EXPECT_NE(g.read_warnings[0].find("front record could not be read"), std::string::npos);
    const auto ls = lines_of(g._build_csv());
    EXPECT_EQ(ls[1], "\"Corner_L_Base\",\"Plywood\",mm,994.0,994.0,18.0,1,notch,820.0");
}

TEST(TakeoffFaults, BandingIsPartOfARowsIdentity) {
    TakeoffGenerator g;
    g.extract_components_from_bodies(bodies({{"Cabinet_Shelf", "Plywood", 60, 50, 1.8, std::nullopt, "N"},
                                             {"Cabinet_Shelf", "Plywood", 60, 50, 1.8, std::nullopt, "NESW"}}));
    // Same name, material and size, but different tape. One merged row could show the letters of
    // just one of them.
    const auto rows = g._grouped_parts();
    ASSERT_EQ(rows.size(), 2u);
    const auto ls = lines_of(g._build_csv());
    // N tapes 60 cm and NESW tapes 2 x (60 + 50) = 220, which makes the total of 280 cm or 2.80 m
    // below. Taking either row's letters for both would give 120 or 440.
    EXPECT_EQ(ls[1], "\"Cabinet_Shelf\",\"Plywood\",cm,60.00,50.00,1.80,1,N,60.00");
    EXPECT_EQ(ls[2], "\"Cabinet_Shelf\",\"Plywood\",cm,60.00,50.00,1.80,1,NESW,220.00");
    EXPECT_EQ(ls[6], "Total tape length (cm),280.00,cm");
    EXPECT_EQ(ls[7], "Total tape length (m),2.80,m");
}

// A cell that a spreadsheet could run is prefixed with an apostrophe inside the quotes, so it is
// shown as text. Some literals below are written in two pieces because a hex escape takes in every
// hex digit that follows: a "1" right after it would become part of the escape.
TEST(TakeoffFaults, FormulaCellsAreNeutralised) {
    for (const std::string lead : {"=", "+", "-", "@", "\t", "\r"})
        EXPECT_EQ(text_cell(lead + "1+1"), "\"'" + lead + "1+1\"");
    EXPECT_EQ(text_cell("Side"), "\"Side\"");
    // After leading blanks or a line break, and in full-width form, a
    // spreadsheet still reads a formula.
    for (const std::string cell : {"  =1+1", "\n=1+1", " \r\n+1", "\xC2\xA0" "-1", "\xE3\x80\x80" "@SUM(A1)",
                                   "\xEF\xBC\x9D" "1+1", " \xEF\xBC\x9D" "1+1", "\xEF\xBC\x8B" "1",
                                   "\xEF\xBC\x8D" "1", "\xEF\xBC\xA0" "A1"})
        EXPECT_EQ(text_cell(cell), "\"'" + cell + "\"") << cell;
    // A sign in the middle of a cell and plain leading blanks stay untouched. The third literal
    // from the hex rows shares its first two bytes with the marked ones, so the whole sequence has
    // to be compared, not its beginning.
    for (const std::string cell : {"Side = left", " Side", "\nSide", "\xEF\xBC\xA1", "a-b"})
        EXPECT_EQ(text_cell(cell), "\"" + cell + "\"") << cell;
    TakeoffGenerator g;
    g.extract_components_from_bodies(bodies({{"=cmd|'/c calc'!A1", "+Plywood", 1.8, 50, 60, std::nullopt, "x"}}));
    const auto ls = lines_of(g._build_csv());
    // The first 34 characters reach just into the unit cell. They show that the material is
    // treated as well as the name, and that its quotes and commas still stand where they should.
    EXPECT_EQ(ls[1].substr(0, 34), "\"'=cmd|'/c calc'!A1\",\"'+Plywood\",c");
}

// The report must replace an existing file in one go or leave it alone, and tell the caller which
// of the two happened.
TEST(TakeoffFaults, CsvIsWrittenWholeAndFailuresAreReported) {
    TakeoffGenerator g;
    g.extract_components_from_bodies(bodies({{"Shelf", "Plywood", 1.8, 50, 60}}));
    morvel::test::TempDir tmp("takeoff_atomic");
    const fs::path dir = tmp / "atomic";
    fs::create_directories(dir);
    const fs::path out = dir / "cut.csv";
    {
        // The unnamed stream is closed at the end of the statement, so the old contents are in the
        // file before the report is written over it.
        std::ofstream(out) << "old contents";
    }
    EXPECT_TRUE(g.generate_csv_report(out.string()).first);
    // The bytes on disk are compared with the text after csv_file_bytes, the form in which a
    // report is stored, and not with the bare text.
    EXPECT_EQ(util::read_file(out), util::csv_file_bytes(g._build_csv()));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary left behind

    // A missing folder is not created. The call returns false with a reason instead of throwing.
    const auto missing = g.generate_csv_report((dir / "no_such_folder" / "cut.csv").string());
    EXPECT_FALSE(missing.first);
    EXPECT_FALSE(missing.second.empty());
    const auto panels = g.generate_panel_csv({}, (dir / "no_such_folder" / "p.csv").string());
    EXPECT_FALSE(panels.first);
    // a file that cannot be replaced keeps its contents
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const auto denied = g.generate_csv_report(out.string());
    // Restored before anything is checked, so that a failing check can't leave a folder behind
    // that the temporary directory is unable to clear.
    fs::permissions(dir, fs::perms::owner_all);
    // Root is not held back by permission bits, so for that user the write succeeds and there is
    // nothing to check.
    if (::geteuid() != 0) {
        EXPECT_FALSE(denied.first);
        EXPECT_EQ(util::read_file(out), util::csv_file_bytes(g._build_csv()));
    }
}

// ---------------------------------------------------------------------------
// Cutting order and panels

namespace {

// The cuts are left unset for an empty list, which is how a board without a cutting order looks.
// The colour is set to an empty string, meaning "known to have none", not left unset.
Sheet board_with_cuts(std::string material, std::vector<orvane::nesting::CutRecord> cuts) {
    Sheet s(244, 122, material, 1.8);
    s.color = "";
    if (!cuts.empty()) s.cuts = std::move(cuts);
    return s;
}

}  // namespace

TEST(TakeoffCuttingOrder, BlocksOnlyForBoardsWithCutsInSeqOrder) {
    using orvane::nesting::CutRecord;
    TakeoffGenerator g;
    // The first board's cuts are stored out of order (2, 1, 3) to show that the sequence number
    // decides the printed order. The pair in braces is the start and end of the cut.
    std::vector<Sheet> boards{
        board_with_cuts("Plywood", {CutRecord{2, "crosscut", "v", 40.3, {1.0, 121.0}, 0},
                                    CutRecord{1, "rip", "h", 60.0, {1.0, 243.0}, std::nullopt},
                                    CutRecord{3, "notch", "h", 5.0, {0.0, 1.0}, 0}}),
        board_with_cuts("Plywood", {}),
        board_with_cuts("MDF", {CutRecord{1, "trim", "h", 10.0, {1.0, 11.0}, 0}})};
    const std::string text = g._csv_cutting_order(boards);
    // The length is end minus start: 243 - 1 = 242 for the rip. The second board has no cuts and
    // gets no block, but it keeps its place in the count, so the MDF board is still Board 3. Sheet
    // numbers start again for each stock. A kind with no wording of its own, here "notch", is
    // printed as it is.
    EXPECT_EQ(text,
              "\n--- Cutting Order (guillotine breakdown) ---\n"
              "Board 1 - Plywood-1.8cm_Sheet01\nStep,Cut Type,Position (cm),Length (cm)\n"
              "1,Rip (full width),60.00,242.00\n2,Crosscut (strip),40.30,120.00\n3,notch,5.00,1.00\n\n"
              "Board 3 - MDF-1.8cm_Sheet01\nStep,Cut Type,Position (cm),Length (cm)\n"
              "1,Trim (stack),10.00,10.00\n\n");
    EXPECT_EQ((*boards[0].cuts)[0].seq, 2);  // the stored list keeps its order
}

TEST(TakeoffPanels, BlockTallyAndTitles) {
    TakeoffGenerator g;
    auto side = std::make_shared<Component>("Side", 72, 56, 1.8, 1.8, "Plywood");
    g.components.push_back(side);
    Sheet s(244, 122, "Plywood", 1.8);
    // Takes the size as placed, so a turned piece is passed with its sides swapped and the flag
    // set.
    auto placed = [&](double w, double h, bool turned) {
        auto r = std::make_shared<Rectangle>(w, h, "Side", side);
        r->rotated = turned;
        s.add_rectangle(r);
    };
    placed(72, 56, false);
    // The same part turned. Both pieces print with the record's own 72 x 56 and are counted in one
    // row; a tally by placed size would split them.
    placed(56, 72, true);
    // A piece with no record and no name falls back on its placed size, the board's thickness and
    // the stand-by name.
    s.add_rectangle(std::make_shared<Rectangle>(10, 20, ""));
    EXPECT_EQ(g._panel_block("4", s, "Plywood-1.8cm_Sheet01"),
              (std::vector<std::string>{"Panel 4 - Plywood-1.8cm_Sheet01",
                                        "Component Name,Unit,Width,Height,Thickness,Quantity",
                                        "\"Side\",cm,72.00,56.00,1.80,2", "\"Unnamed\",cm,10.00,20.00,1.80,1"}));
    // With an empty title the dash is dropped too, so the heading doesn't end in a loose
    // separator.
    EXPECT_EQ(g._panel_block("1", Sheet(1, 1), std::string())[0], "Panel 1");
    morvel::test::TempDir tmp("takeoff_panels");
    const fs::path out = tmp / "empty_panels.csv";
    // No sheets is not an error: the file is written with its title line alone.
    EXPECT_EQ(g.generate_panel_csv({}, out.string()), (WriteOutcome{true, out.string()}));
    EXPECT_EQ(util::read_file(out), "Panels CSV grouped by nested sheets\n");
}

// ---------------------------------------------------------------------------
// Lumber

TEST(TakeoffLumber, PlanAndSection) {
    TakeoffGenerator g(nullptr, units::Unit::Mm, fixtures::test_services());
    // Without lumber there are no statistics, rather than a set of zeros.
    EXPECT_EQ(g.build_lumber_plan().second, std::nullopt);
    g.extract_components_from_bodies(bodies({{"Face_Frame_Stile_L", "Maple", 1.9, 4.5, 76.2},
                                             {"Face_Frame_Stile_R", "Maple", 1.9, 4.5, 76.2},
                                             {"Face_Frame_Rail_Top", "Maple", 1.9, 4.5, 55.88}}));
    g.lumber_components[0]->quantity = 0;  // still cut once
    // Zero for the stock length and for the cut gap means "use the default", here 243.84 and 0.32
    // cm.
    const auto [sticks, stats] = g.build_lumber_plan(0.0, orvane::CutGap::from_cm(0.0));
    ASSERT_TRUE(stats);
    EXPECT_DOUBLE_EQ(stats->stock_length, 243.84);
    EXPECT_DOUBLE_EQ(stats->cut_gap.cm(), 0.32);
    // All three pieces fit one stick: 76.2 + 76.2 + 55.88 = 208.28 of 243.84 cm. The zero quantity
    // set above must not lose the first one.
    ASSERT_EQ(sticks.size(), 1u);
    // Set back to 1 because the lumber list prints the quantity of the record, while the cutting
    // order prints the plan that is already stored.
    g.lumber_components[0]->quantity = 1;
    // The leftover counts a cut between pieces and none after the last one: 2438.4 - 762.0 - 762.0
    // - 558.8 - 2 x 3.2 = 349.2 mm.
    EXPECT_EQ(g._csv_lumber(),
              "\n--- Face-Frame Lumber (LUMBER) ---\nComponent Name,Material,Unit,Length,Quantity\n"
              "\"Face_Frame_Stile_L\",\"Maple\",mm,762.0,1\n\"Face_Frame_Stile_R\",\"Maple\",mm,762.0,1\n"
              "\"Face_Frame_Rail_Top\",\"Maple\",mm,558.8,1\n"
              "\n--- Lumber Cutting Order (2438.4 mm stock) ---\nStick 1\nPiece,Length (mm)\n"
              "\"Face_Frame_Stile_L\",762.0\n\"Face_Frame_Stile_R\",762.0\n\"Face_Frame_Rail_Top\",558.8\n"
              "\"Leftover\",349.2\nTotal sticks,1\n");

    // An error of the stick cutter reaches the caller and keeps the old plan.
    g.services.optimize_linear = [](const auto&, double,
                                    orvane::CutGap) -> std::pair<std::vector<LumberStick>, LumberStats> {
        throw std::invalid_argument("bad cut gap");
    };
    EXPECT_THROW(g.build_lumber_plan(), std::invalid_argument);
    // The new plan may be stored only after the cutter has returned. Clearing the old one first
    // would leave the report without a plan after an error.
    EXPECT_EQ(g.lumber_sticks.size(), 1u);
    ASSERT_TRUE(g.lumber_stats);

    // the real stick cutter gives the same plan
    TakeoffGenerator real(nullptr, units::Unit::Mm);
    // Shares the component records of the first generator, so both cutters work on the same
    // pieces.
    real.lumber_components = g.lumber_components;
    real.build_lumber_plan();
    EXPECT_EQ(real._csv_lumber(), g._csv_lumber());
}

// Pieces longer than the stock stay in the cutting order, as oversize.
TEST(TakeoffFaults, OversizeLumberIsListed) {
    TakeoffGenerator g(nullptr, units::Unit::Cm, fixtures::test_services());
    g.extract_components_from_bodies(bodies({{"Face_Frame_Stile_L", "Maple", 1.9, 4.5, 300},
                                             {"Face_Frame_Rail_Top", "Maple", 1.9, 4.5, 50}}));
    g.build_lumber_plan();
    const std::string text = g._csv_lumber();
    // 300 cm is longer than the 243.84 cm stock. The piece is listed under its own heading, so the
    // shop sees that it still has to be made.
    EXPECT_NE(text.find("Oversize (longer than stock)\nPiece,Length (cm)\n\"Face_Frame_Stile_L\",300.00\n"),
              std::string::npos);
    // A single piece has no neighbour to be cut from, so no gap is taken off: 243.84 - 50 =
    // 193.84.
    EXPECT_NE(text.find("\"Face_Frame_Rail_Top\",50.00\n\"Leftover\",193.84\n"), std::string::npos);

    TakeoffGenerator only(nullptr, units::Unit::Cm, fixtures::test_services());
    only.extract_components_from_bodies(bodies({{"Face_Frame_Stile_L", "Maple", 1.9, 4.5, 300}}));
    only.build_lumber_plan();
    // With nothing but oversize pieces the section is still written, and the number of sticks is
    // an honest zero.
    EXPECT_NE(only._csv_lumber().find("\"Face_Frame_Stile_L\",300.00\nTotal sticks,0\n"), std::string::npos);
}

// An independent CSV reader sees the cells the shop should see: inch marks
// inside the cells, quotes undoubled, the neutralised formula as text.
TEST(TakeoffReport, PythonCsvReaderReadsTheCells) {
    // Reads the stored golden file, not a report made here, so it depends on the golden test to
    // keep that file equal to the program's output.
    const std::string path = morvel::test::source_path(golden_path("cutlist_in.csv")).string();
    // newline='' hands line breaks to the csv module untouched, which it needs to treat breaks
    // inside quoted cells correctly. Rows 1 to 7 are the distinct panels of kitchen(), whose two
    // equal shelves share a row, and each must have nine cells.
    const std::string script = "import csv,sys; r=list(csv.reader(open(sys.argv[1],newline=''))); "
                               "print(len(r[0])); print(r[1][3]); print(r[7][0]); "
                               "print(all(len(x)==9 for x in r[1:8]))";
    const auto run = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, path});
    ASSERT_EQ(run.status, 0) << run.output;
    // The width in the first row is 71.6 cm, 28.19 inches, shown to the nearest sixteenth as 28
    // 3/16. The reader has undoubled the quotes, which leaves the apostrophe before the formula.
    EXPECT_EQ(run.output, "9\n28 3/16\"\n'=HYPERLINK(\"x\"), top\nTrue\n");
}

// ---------------------------------------------------------------------------
// Group packing, nesting drive and statistics

namespace {

struct Calls {
    int dense = 0, guillotine = 0, notch = 0;
    std::vector<std::string> layouts;
};

// Draws nothing. It notes material, unit and spacing of each call and returns one dummy object, so
// the number of created objects equals the number of calls.
class FakeLayout : public NestLayout {
public:
    explicit FakeLayout(Calls* c) : calls(c) {}
    // Not owned: the Calls object has to live as long as nesting runs through these services.
    Calls* calls;
    std::vector<std::shared_ptr<void>> create_nested_visualization(const std::vector<Sheet>& sheets,
                                                                   units::Unit unit, double spacing,
                                                                   bool, bool) override {
        // front() needs at least one sheet, so this relies on not being called for a group that
        // produced none.
        calls->layouts.push_back(sheets.front().material + ":" + std::string(units::code(unit)) + ":" + util::fixed(spacing, 1));
        return {std::make_shared<int>(1)};
    }
};

// Test services that count calls; the dense packer throws for `bad_material`.
Services counting(Calls* calls, std::string bad_material = "") {
    Services s = fixtures::test_services();
    // A copy of the packer is taken before the member is replaced. A wrapper that called the
    // member itself would call itself without end.
    auto g = s.guillotine_pack;
    s.guillotine_pack = [calls, g](const PackRequest& q) {
        ++calls->guillotine;
        return g(q);
    };
    s.dense_pack = [calls, g, bad_material](const PackRequest& q) {
        // Counted before the error can be thrown, so a failed attempt shows up as well. The pieces
        // go to the copied packer `g` directly, which leaves the guillotine counter alone.
        ++calls->dense;
        for (const auto& x : q.rects)
            if (!bad_material.empty() &&
                std::static_pointer_cast<Component>(x.component)->material == bad_material)
                throw std::runtime_error("free-rectangle split failed");
        return g(q);
    };
    // Leaves the sheets as they are and reports fixed counts of 2 and 1, so a run's sums show how
    // many groups went through the filling.
    s.fill_notches = [calls](std::vector<Sheet> sheets, orvane::CutGap, bool, double) {
        ++calls->notch;
        return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), NotchInfo{2, 1, 0}};
    };
    s.make_layout = [calls](const std::shared_ptr<host::fusion::Design>&, orvane::CutGap) {
        return std::make_unique<FakeLayout>(calls);
    };
    return s;
}

// One progress call as the callback received it.
struct Seen {
    int step, total;
    std::string msg;
};

// Builds a record without a body. Width and height are in the unit of the run, but `t` is used for
// thickness_cm too, so the stock key is "Plywood|1.8|" whatever the unit.
std::shared_ptr<Component> part(std::string name, double w, double h, std::string material = "Plywood",
                                double t = 1.8, bool locked = false) {
    return std::make_shared<Component>(name, w, h, t, t, material,
                                       ComponentOptions{.thickness_cm = t, .grain_locked = locked});
}

}  // namespace

TEST(TakeoffNest, ProgressStepsSkipsAndPackerErrors) {
    Calls calls;
    TakeoffGenerator g(std::shared_ptr<host::fusion::Design>(), units::Unit::Cm, counting(&calls, "MDF"));
    // Three materials make three groups, and the packer for the middle one throws. The groups
    // before and after it must still be nested.
    g.components = {part("A", 60, 40), part("B", 60, 40, "MDF"), part("C", 50, 30, "Birch")};
    std::vector<Seen> seen;
    // Stores each call and answers false at the skip message. The assertions after it show that
    // the run still goes on to Birch.
    const auto r = g.generate_nesting_layout("", {.progress_cb = [&](int s, int t, const std::string& m) {
                                                      seen.push_back({s, t, m});
                                                      return m.rfind("Skipped", 0) != 0;  // false at the skip
                                                  }});
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.board_count, 2);
    std::vector<std::string> msgs;
    for (const auto& s : seen) {
        // Two steps for each of three groups, one for packing and one for placing.
        EXPECT_EQ(s.total, 6);
        msgs.push_back(std::to_string(s.step) + " " + s.msg);
    }
    // The skip message takes the step that placing would have used, so the numbers run from 1 to 6
    // without a gap and the progress bar stays in line.
    EXPECT_EQ(msgs, (std::vector<std::string>{"1 Packing Plywood (1/3)\u2026",
                                              "2 Placing 1 sheet(s) of Plywood in the design\u2026",
                                              "3 Packing MDF (2/3)\u2026", "4 Skipped MDF (no fit)\u2026",
                                              "5 Packing Birch (3/3)\u2026",
                                              "6 Placing 1 sheet(s) of Birch in the design\u2026"}));
    // The packer's error degrades to "no fit" but its text is kept.
    ASSERT_EQ(g.pack_failures.size(), 1u);
    EXPECT_EQ(g.pack_failures[0].stock.material, "MDF");
    EXPECT_EQ(g.pack_failures[0].parts, 1);
    EXPECT_EQ(g.pack_failures[0].error, "free-rectangle split failed");
    // Two groups were filled with 2 voids and 1 move each: the counts are added up over the
    // groups. The failed group adds none.
    EXPECT_EQ(g.notch_voids, 4);
    EXPECT_EQ(g.notch_moves, 2);
    // A dense packer that throws is not replaced by the guillotine packer behind the user's back.
    EXPECT_EQ(calls.guillotine, 0);
    for (const auto& s : r.sheets) {
        EXPECT_LE(s.width, s.height);  // upright
        ASSERT_TRUE(s.color);
    }
    // The group that failed leaves no empty place in the sheet list, so Birch follows Plywood
    // directly.
    EXPECT_EQ(r.sheets[1].material, "Birch");
    ASSERT_TRUE(g.nesting_stats);
    EXPECT_EQ(g.nesting_stats->boards, 2);
    EXPECT_TRUE(r.created.empty());  // no design: no layout, placing reports still made
}

TEST(TakeoffNest, CancelAtFirstCallAndEmptyRuns) {
    Calls calls;
    TakeoffGenerator g(nullptr, units::Unit::Cm, counting(&calls));
    g.components = {part("A", 60, 40)};
    // The answer false comes at the first packing message, before any packer has run, hence the
    // dense count of 0 below.
    const auto r = g.generate_nesting_layout("", {.progress_cb = [](int, int, const std::string&) { return false; }});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Nesting cancelled.");
    EXPECT_EQ(calls.dense, 0);
    // A cancelled run leaves no statistics that could be taken for a result.
    EXPECT_FALSE(g.nesting_stats);

    // a callback that raises counts as "go on"
    const auto go = g.generate_nesting_layout("", {.progress_cb = [](int, int, const std::string&) -> bool {
                                                       throw std::runtime_error("dialog gone");
                                                   }});
    EXPECT_TRUE(go.ok);

    TakeoffGenerator empty(nullptr, units::Unit::Cm, counting(&calls));
    int called = 0;
    const auto e = empty.generate_nesting_layout("", {.progress_cb = [&](int, int, const std::string&) {
                                                          ++called;
                                                          return true;
                                                      }});
    EXPECT_FALSE(e.ok);
    // With no parts the run ends with a plain reason and without a single progress call.
    EXPECT_EQ(e.reason, "Nesting returned no layout");
    EXPECT_EQ(called, 0);
    // A selection that matches no group leaves nothing to nest and ends with the same reason as an
    // empty run.
    const auto none = g.generate_nesting_layout("", {.selected_keys = std::set<std::string>{"Nope|1.0|"}});
    EXPECT_EQ(none.reason, "Nesting returned no layout");
}

TEST(TakeoffNest, OversizePiecesAreSetAsideAndTheRestPacked) {
    Calls calls;
    TakeoffGenerator g(nullptr, units::Unit::Cm, counting(&calls));
    // 300 x 130 doesn't fit a 244 x 122 board either way round. The five small parts share its
    // stock, so a packer given the whole group would fail for them too.
    g.components = {part("Huge", 300, 130)};
    for (int i = 0; i < 5; ++i) g.components.push_back(part("P" + std::to_string(i), 60, 40));
    const auto r = g.generate_nesting_layout("", {.strategy = orvane::NestStrategy::Guillotine});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(g.oversize_parts.size(), 1u);
    const auto& o = g.oversize_parts[0];
    EXPECT_EQ(o.name, "Huge");
    // The record names the board as it is stocked, 244 x 122, although finished sheets are turned
    // upright.
    EXPECT_DOUBLE_EQ(o.sheet_w, 244);
    EXPECT_DOUBLE_EQ(o.sheet_h, 122);
    std::size_t placed = 0;
    // Counts pieces over all boards, so the check holds however many boards the packer opens.
    for (const auto& s : r.sheets) placed += s.rectangles.size();
    EXPECT_EQ(placed, 5u);
    EXPECT_EQ(calls.notch, 0);  // never under the guillotine strategy
    // Setting a part aside is not a packing failure; the two lists are reported separately.
    EXPECT_TRUE(g.pack_failures.empty());
    // The message gives the first oversize part as an example and prints sizes without needless
    // decimals.
    EXPECT_EQ(g._no_layout_reason(),
              "1 part(s) are larger than their sheet \u2014 e.g. \"Huge\" 300x130 (sheet 244x122). Use a bigger "
              "sheet, allow rotation, or unlock grain.");
}

TEST(TakeoffNest, GrainRelaxationRecords) {
    const std::string key = "Oak|1.8|";
    // The generator is returned along with the result because the records under test, such as the
    // relaxed groups and the oversize parts, live in it. It is held by pointer so that it can be
    // handed out in a pair.
    auto run = [&](bool rotation_allowed, bool with_huge) {
        Calls calls;
        auto g = std::make_unique<TakeoffGenerator>(nullptr, units::Unit::Cm, counting(&calls));
        // A door of 200 x 100 is wider than the 122 board and fits only as 100 x 200, across its
        // grain. The 400 x 200 part fits in neither position.
        for (int i = 0; i < 3; ++i) g->components.push_back(part("Door" + std::to_string(i), 200, 100, "Oak"));
        if (with_huge) g->components.push_back(part("Huge", 400, 200, "Oak"));
        // a portrait board: the doors fit only turned
        const auto r = g->generate_nesting_layout(
            "", {.rotation_allowed = rotation_allowed,
                 .group_sheet_sizes = std::map<std::string, std::pair<double, double>>{{key, {122, 244}}},
                 .strategy = orvane::NestStrategy::Guillotine,
                 .grain_locked_keys = std::set<std::string>{key}});
        return std::pair{std::move(g), r};
    };
    {
        auto [g, r] = run(true, false);
        ASSERT_TRUE(r.ok);
        // The lock was lifted to get the doors onto the board. That has to be recorded, since the
        // user asked for locked grain and didn't get it.
        ASSERT_EQ(g->grain_relaxed_groups.size(), 1u);
        EXPECT_EQ(g->grain_relaxed_groups[0].stock.material, "Oak");
    }
    {
        // With rotation forbidden the lock may not be lifted. The three doors are then oversize,
        // the group counts as one failure, and nothing is recorded as relaxed.
        auto [g, r] = run(false, false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(g->oversize_parts.size(), 3u);
        EXPECT_EQ(g->pack_failures.size(), 1u);
        EXPECT_TRUE(g->grain_relaxed_groups.empty());
        // 41 is a count of bytes: the dash at the end takes three of them in UTF-8.
        EXPECT_EQ(r.reason.substr(0, 41), "3 part(s) are larger than their sheet \u2014");
        EXPECT_NE(r.reason.find(" 1 material group(s) could not be nested."), std::string::npos);
    }
    // Locks lifted, then a partial pack without the oversize piece: the
    // turned grain-locked doors are reported as relaxed.
    {
        auto [g, r] = run(true, true);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(g->oversize_parts.size(), 1u);
        // At least one door must really lie turned. The relaxed record below would otherwise claim
        // something that the layout doesn't show.
        bool turned = false;
        for (const auto& s : r.sheets)
            for (const auto& x : s.rectangles) turned = turned || x->rotated;
        EXPECT_TRUE(turned);
        EXPECT_EQ(g->grain_relaxed_groups.size(), 1u);
    }
}

TEST(TakeoffNest, SheetSizesStrategyAndLayoutPerGroup) {
    Calls calls;
    TakeoffGenerator g(nullptr, units::Unit::Mm, counting(&calls));
    g.components = {part("A", 600, 400), part("B", 600, 400, "MDF")};
    // a design is needed for the layout; any non-null handle will do here
    auto design = std::shared_ptr<host::fusion::Design>(reinterpret_cast<host::fusion::Design*>(&calls),
                                                        [](host::fusion::Design*) {});
    g.design = design;
    // Sizes for a group are looked up by stock key and given in centimetres even in a millimetre
    // run. Plywood has no entry and keeps the default board.
    const auto r = g.generate_nesting_layout(
        "", {.group_sheet_sizes = std::map<std::string, std::pair<double, double>>{{"MDF|1.8|", {100, 50}}},
             .strategy = orvane::NestStrategy::Cnc});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(calls.dense, 2);
    EXPECT_EQ(calls.guillotine, 0);
    // One drawing call per group, in group order, and each call brings back one object, which
    // gives the two below.
    EXPECT_EQ(calls.layouts, (std::vector<std::string>{"Plywood:mm:100.0", "MDF:mm:100.0"}));
    EXPECT_EQ(r.created.size(), 2u);
    // the MDF board is its own size (upright), in mm
    EXPECT_DOUBLE_EQ(r.sheets[1].width, 500);
    EXPECT_DOUBLE_EQ(r.sheets[1].height, 1000);
    // A group without pieces returns before a packer is called, so the dense count stays at 2.
    EXPECT_TRUE(g._pack_group({}, orvane::NestStrategy::Cnc, 1, 1, 0, 0, true, 1).sheets.empty());
    EXPECT_EQ(calls.dense, 2);
}

// The default CNC path with the engine's own MaxRects packer: every piece
// placed once, checked, inside the margin, and the group's proof passed on.
TEST(TakeoffNest, DefaultCncPathRunsTheRealMaxRectsPacker) {
    TakeoffGenerator g(nullptr, units::Unit::Mm);  // Services::defaults(): the real packers
    // Notch filling passes the sheets through, so that positions and counts below come from the
    // packer alone.
    g.services.fill_notches = [](std::vector<Sheet> sheets, orvane::CutGap, bool, double) {
        return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), NotchInfo{}};
    };
    g.extract_components_from_bodies(bodies({{"Cabinet_Left_Side", "Plywood", 1.8, 56, 72},
                                             {"Cabinet_Right_Side", "Plywood", 1.8, 56, 72},
                                             {"Cabinet_Top", "Plywood", 56, 41.4, 1.8},
                                             {"Cabinet_Bottom", "Plywood", 56, 41.4, 1.8},
                                             {"Door_1", "MDF", 79.6, 1.8, 71.6}}));
    const auto r = g.generate_nesting_layout("", {.create_3d_visualization = false});
    ASSERT_TRUE(r.ok) << r.reason;
    // The four plywood parts share one stock key and the MDF door has its own, which makes two
    // packs.
    ASSERT_EQ(r.packs.size(), 2u);
    int placed = 0;
    for (const auto& s : r.sheets) {
        EXPECT_LE(s.width, s.height);  // upright
        for (const auto& p : s.rectangles) {
            ++placed;
            // The default margin is 1 cm, so 10 in millimetres. The tiny slack allows for rounding
            // in the positions.
            EXPECT_GE(p->x, 10.0 - 1e-9);
            EXPECT_GE(p->y, 10.0 - 1e-9);
            EXPECT_LE(p->x + p->width, s.width - 10.0 + 1e-9);
            EXPECT_LE(p->y + p->height, s.height - 10.0 + 1e-9);
        }
        EXPECT_FALSE(s.cuts && !s.cuts->empty());  // the dense packer numbers no cuts
    }
    // Five bodies, five placed pieces: nothing lost and nothing placed twice.
    EXPECT_EQ(placed, 5);
    for (const auto& p : r.packs) {
        EXPECT_TRUE(p.layout_ok) << p.key;
        // The lower bound is the number of boards that can't be undercut. Where it equals the
        // boards used, the layout is proven to need no fewer.
        EXPECT_EQ(p.lower_bound, 1) << p.key;
        EXPECT_EQ(p.boards, 1) << p.key;
        ASSERT_TRUE(p.stats.search) << p.key;
        EXPECT_GT(p.stats.search->placements, 0);
    }
    EXPECT_EQ(r.packs[0].key, "Plywood|1.8|");
}

// What the engine hands a packer: the board, gap and margin converted to the
// run's unit, the whole attempts, the seed of each strategy, the pieces; and
// what it hands notch filling: the gap as set and the unit's scale.
TEST(TakeoffNest, WhatThePackerIsHanded) {
    struct Case {
        std::string unit;
        orvane::NestStrategy strategy;
        double k;  // output units per cm
        // Left empty where the strategy hands over no seed. In this table the guillotine row alone
        // expects one.
        std::optional<std::uint64_t> seed;
    };
    for (const auto& c : {Case{"mm", orvane::NestStrategy::Cnc, 10.0, std::nullopt},
                          Case{"cm", orvane::NestStrategy::Guillotine, 1.0, 0xC0FFEE},
                          Case{"in", orvane::NestStrategy::Cnc, 1 / 2.54, std::nullopt}}) {
        // Keeps a copy of each request, since the reference handed to the packer need not outlive
        // the call.
        std::vector<PackRequest> seen;
        Services s = fixtures::test_services();
        auto real = Services::defaults().guillotine_pack;
        // Both members get the same spy around the real guillotine packer, so a single list
        // records the call whichever strategy is used.
        s.dense_pack = s.guillotine_pack = [&](const PackRequest& q) {
            seen.push_back(q);
            return real(q);
        };
        // Notch filling takes the gap itself, not its length in the unit read
        // back (0.3 cm in inches and back is 0.30000000000000004).
        std::optional<std::pair<orvane::CutGap, double>> notched;
        s.fill_notches = [&](std::vector<Sheet> sheets, orvane::CutGap gap, bool, double scale) {
            notched.emplace(gap, scale);
            return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), NotchInfo{}};
        };
        TakeoffGenerator g(nullptr, *units::of_code(c.unit), s);
        // Sizes are multiplied by k because components are in the unit of the run, while the
        // options below are in centimetres.
        g.components = {part("A", 60 * c.k, 40 * c.k), part("B", 30 * c.k, 20 * c.k, "Plywood", 1.8, true)};
        // The attempts are given as 7.9 to show that the fraction is cut off, not rounded: the
        // packer gets 7.
        const auto r = g.generate_nesting_layout("", {.sheet_width = 200,
                                                      .sheet_height = 100,
                                                      .cut_gap = orvane::CutGap::from_cm(0.3),
                                                      .edge_margin = 1.5,
                                                      .create_3d_visualization = false,
                                                      .optimization_attempts = 7.9,
                                                      .strategy = c.strategy});
        ASSERT_TRUE(r.ok) << c.unit << " " << r.reason;
        // One call for the one group. Both parts have the same stock, and a first attempt that
        // succeeds must not be repeated.
        ASSERT_EQ(seen.size(), 1u) << c.unit;
        const auto& q = seen[0];
        // For example 200 cm arrives as 2000 in the millimetre run and as about 78.74 in the inch
        // run.
        EXPECT_NEAR(q.sheet_width, 200 * c.k, 1e-9) << c.unit;
        EXPECT_NEAR(q.sheet_height, 100 * c.k, 1e-9) << c.unit;
        EXPECT_NEAR(q.cut_gap, 0.3 * c.k, 1e-9) << c.unit;
        EXPECT_NEAR(q.edge_margin, 1.5 * c.k, 1e-9) << c.unit;
        EXPECT_EQ(q.attempts, 7) << c.unit;
        EXPECT_EQ(q.seed, c.seed) << c.unit;
        EXPECT_FALSE(q.rotation_allowed) << c.unit;  // B locks the group's grain
        ASSERT_EQ(q.rects.size(), 2u);
        EXPECT_NEAR(q.rects[0].width, 60 * c.k, 1e-9);
        EXPECT_NEAR(q.rects[0].height, 40 * c.k, 1e-9);
        EXPECT_FALSE(q.rects[1].rotation_allowed);
        // The piece carries the very record it was made from, compared by pointer. Cut list and
        // panels find a part's name and size through it.
        EXPECT_EQ(q.rects[1].component, g.components[1]);
        if (c.strategy == orvane::NestStrategy::Cnc) {
            // Asserted first, as the optional is read in the next lines.
            ASSERT_TRUE(notched) << c.unit;
            EXPECT_EQ(notched->first, orvane::CutGap::from_cm(0.3)) << c.unit;
            EXPECT_NEAR(notched->second, c.k, 1e-12) << c.unit;
        } else {
            EXPECT_FALSE(notched) << c.unit;  // the table saw's sheets have no notches filled
        }
    }
}

TEST(TakeoffNest, FitTestTable) {
    struct Case {
        double w, h;
        bool rot, fits;
    };
    // The usable area is 200 x 100. An excess of 0.0000000005 is taken as rounding noise and fits.
    // 201 x 50 fails both ways, since turned it would be 201 high, while 90 x 150 fits only when
    // it may turn to 150 x 90.
    for (const auto& c : std::vector<Case>{{200, 100, false, true},
                                           {200.0000000005, 100, false, true},
                                           {201, 50, true, false},
                                           {90, 150, true, true},
                                           {90, 150, false, false},
                                           {150, 90, false, true}})
        EXPECT_EQ(TakeoffGenerator::_fits_usable(c.w, c.h, 200, 100, c.rot), c.fits) << c.w << "x" << c.h;
}

TEST(TakeoffStats, UtilisationBoundsAndGroupOrder) {
    TakeoffGenerator g;
    auto side = part("Side", 100, 60);
    g.components = {side};
    // Places n pieces of the same size without giving them positions. That is enough here, since
    // the statistics work with areas.
    auto board = [&](double w, double h, int n, double pw, double ph, const ComponentPtr& c) {
        Sheet s(w, h, "Plywood", 1.8);
        s.color = "";
        for (int i = 0; i < n; ++i) s.add_rectangle(std::make_shared<Rectangle>(pw, ph, "x", c));
        return s;
    };
    const auto one = *g._compute_nesting_stats({board(244, 122, 2, 100, 60, side)}, true);
    ASSERT_EQ(one.group_rows.size(), 1u);
    EXPECT_EQ(one.group_rows[0].parts, 2);
    // Two pieces of 100 x 60 cover 12000 of 244 x 122 = 29768, which is 40.31 percent. Rounded up,
    // that area needs one board.
    EXPECT_NEAR(one.group_rows[0].util_pct, 40.31, 0.01);
    EXPECT_EQ(one.group_rows[0].theo_min, 1);
    EXPECT_DOUBLE_EQ(one.overall_pct, one.group_rows[0].util_pct);
    // Without boards there is nothing to divide by, so the result is empty.
    EXPECT_FALSE(g._compute_nesting_stats({}, true));

    // Over-full (notch-filled) boards clamp at 100% while the bound takes the raw ceiling.
    const auto full = *g._compute_nesting_stats({board(100, 100, 1, 105, 100, side)}, false);
    EXPECT_DOUBLE_EQ(full.group_rows[0].util_pct, 100.0);
    EXPECT_EQ(full.group_rows[0].theo_min, 2);

    // Two groups of 0.6 board each: bound 2, not 1; the group with more boards first.
    auto mdf = part("Back", 100, 60, "MDF");
    g.components.push_back(mdf);
    // The helper stamps Plywood on every board, so the material is changed afterwards. m2 is
    // created empty and gets its piece by hand.
    Sheet m1 = board(100, 100, 1, 60, 100, mdf), m2 = board(100, 100, 0, 0, 0, mdf);
    m1.material = m2.material = "MDF";
    m2.add_rectangle(std::make_shared<Rectangle>(60, 100, "y", mdf));
    const auto two = *g._compute_nesting_stats({board(100, 100, 1, 60, 100, side), m1, m2}, true);
    // The bound is rounded up per stock, because boards can't be shared between materials: Plywood
    // 0.6 gives 1 and MDF 1.2 gives 2. Pooled, the 1.8 boards would round to 2, fewer than can be
    // made.
    EXPECT_EQ(two.theo_min_total, 1 + 2);
    EXPECT_EQ(two.group_rows[0].stock.material, "MDF");
    // The overall figure is total part area over total board area, 18000 of 30000.
    EXPECT_NEAR(two.overall_pct, 60.0, 1e-9);
}

// A board keys its statistics row from any piece with a record, or from its
// stamped stock: an empty board and a board whose first piece is foreign join
// their stock's row and lower its utilisation.
TEST(TakeoffFaults, BoardsWithoutARecordFirstJoinTheirStocksRow) {
    for (const std::string unit : {"cm", "mm", "in"}) {
        TakeoffGenerator g(nullptr, *units::of_code(unit));
        const double k = g._convert_units(1.0);
        auto oak = part("Side", 100 * k, 60 * k, "Oak", 1.8);
        // part() stores 1.8 in both thickness fields. The display one has to follow the unit of
        // the run, while thickness_cm stays at 1.8 and feeds the key.
        oak->thickness = 1.8 * k;
        g.components = {oak};
        auto board = [&](int n, bool foreign_first) {
            // The board's own thickness is in the unit of the run. A board without pieces has no
            // record to ask, so its key comes from this value turned back into centimetres and
            // must still read "Oak|1.8|".
            Sheet s(244 * k, 122 * k, "Oak", 1.8 * k);
            s.color = "";
            // A piece with a name but no record, as an offcut has. The key must be taken from a
            // later piece or from the board.
            if (foreign_first) s.add_rectangle(std::make_shared<Rectangle>(10 * k, 10 * k, "offcut"));
            for (int i = 0; i < n; ++i) s.add_rectangle(std::make_shared<Rectangle>(100 * k, 60 * k, "Side", oak));
            return s;
        };
        // Covers an empty board last, first and alone, and a board that starts with a foreign
        // piece. All four lists must give a single row.
        for (const auto& boards : {std::vector<Sheet>{board(1, false), board(0, false)},
                                   std::vector<Sheet>{board(0, false), board(1, false)},
                                   std::vector<Sheet>{board(1, true), board(1, false)},
                                   std::vector<Sheet>{board(0, false)}}) {
            const auto st = *g._compute_nesting_stats(boards, true);
            ASSERT_EQ(st.groups, 1) << unit;
            EXPECT_EQ(st.group_rows[0].stock.key(), "Oak|1.8|") << unit;
            EXPECT_EQ(st.group_rows[0].sheets, static_cast<int>(boards.size())) << unit;
        }
        const auto two = *g._compute_nesting_stats({board(1, false), board(0, false)}, true);
        const auto one = *g._compute_nesting_stats({board(1, false)}, true);
        // An empty board adds area but no parts, so the same part on two boards gives half the
        // percentage it has on one.
        EXPECT_NEAR(two.group_rows[0].util_pct, one.group_rows[0].util_pct / 2, 1e-9) << unit;
    }
}

// 19 mm and 3/4 in boards are equal to two decimals of an inch, but they are
// different stock: the statistics keep them apart, as the nesting does.
TEST(TakeoffFaults, StatisticsGroupByTheCombinationKey) {
    TakeoffGenerator g(nullptr, units::Unit::In, fixtures::test_services());
    // In inches the two are 0.748 and 0.75. Both show as 0.75, so rows told apart by the displayed
    // thickness would be merged.
    g.extract_components_from_bodies(bodies({{"Side", "Plywood", 1.9, 50, 60}, {"Side", "Plywood", 1.905, 50, 60}}));
    ASSERT_EQ(g._stock_groups().size(), 2u);
    const auto r = g.generate_nesting_layout("", {.create_3d_visualization = false, .strategy = orvane::NestStrategy::Guillotine});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(g.nesting_stats);
    ASSERT_EQ(g.nesting_stats->groups, 2);
    // The displayed values are equal on purpose: only the keys, which hold three decimals of a
    // centimetre, separate the rows.
    EXPECT_EQ(g.nesting_stats->group_rows[0].stock.thickness, g.nesting_stats->group_rows[1].stock.thickness);
    EXPECT_EQ(g.nesting_stats->group_rows[0].stock.key(), "Plywood|1.9|");
    EXPECT_EQ(g.nesting_stats->group_rows[1].stock.key(), "Plywood|1.905|");
    // One board for each stock. A merged group would need just one in total and understate what
    // has to be bought.
    EXPECT_EQ(g.nesting_stats->theo_min_total, 2);
}

TEST(TakeoffNest, GroupsAndPieces) {
    TakeoffGenerator g;
    // Part C is 1.8004 thick. Its key rounds to the same 1.8 as that of A, so the two share a
    // group.
    auto a = part("A", 60, 40, "oak"), b = part("B", 60, 40, "birch"), c = part("C", 60, 40, "oak", 1.8004);
    c->quantity = 3;
    g.components = {a, b, c};
    const auto groups = g._stock_groups();
    ASSERT_EQ(groups.size(), 2u);
    // Groups keep the order in which their stock first appears; sorted by name, birch would come
    // before oak.
    EXPECT_EQ(groups[0].first, "oak|1.8|");
    EXPECT_EQ(groups[0].second.components.size(), 2u);
    EXPECT_DOUBLE_EQ(groups[0].second.stock.thickness, 1.8);
    // One piece for each unit of quantity: one for A and three for C. The flag is handed on to
    // each piece, here forbidding rotation.
    const auto pieces = TakeoffGenerator::_piece_rects(groups[0].second.components, false);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[3].component, c);
    EXPECT_FALSE(pieces[3].rotation_allowed);
    c->quantity = 0;
    // A quantity of zero gives no pieces. Lumber differs in this, as it is still cut once.
    EXPECT_EQ(TakeoffGenerator::_piece_rects({c}, true).size(), 0u);
}

namespace {

// A filling that stops early hands back its moves and its counts with the
// failure's text: the run keeps the boards as filled and records the text.
TEST(TakeoffFaults, NotchFillingErrorIsKeptWithItsCounts) {
    TakeoffGenerator g(nullptr, units::Unit::Mm);
    // Stands for a filling that gave up halfway: it returns counts and an error text together
    // instead of throwing.
    g.services.fill_notches = [](std::vector<Sheet> sheets, orvane::CutGap, bool, double) {
        NotchInfo info;
        info.notches = 2;
        info.moves = 1;
        info.error = "notch filling stopped: host read failed";
        return std::pair<std::vector<Sheet>, NotchInfo>{std::move(sheets), info};
    };
    g.extract_components_from_bodies(bodies({{"Cabinet_Left_Side", "Oak", 1.9, 56, 72}}));
    // The CNC strategy is required here, because under the guillotine strategy notch filling isn't
    // called and there would be no error to keep.
    const auto r = g.generate_nesting_layout("", {.create_3d_visualization = false, .strategy = orvane::NestStrategy::Cnc});
    // Filling notches is an extra after packing, so its failure must not turn a good layout into a
    // failed run.
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(g.notch_voids, 2);
    EXPECT_EQ(g.notch_moves, 1);
    EXPECT_EQ(g.notch_error, "notch filling stopped: host read failed");
}

}  // namespace
