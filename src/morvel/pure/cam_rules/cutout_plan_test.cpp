// CTest label: cam_setups
// The cut-out plan of small sheets of rectangles in centimetres: the
// operations per hold mode with their parts, lines, tabs and names, the
// sheet without a guide sketch, the cutter that reaches through the board,
// and the tab removal after the host took or refused the planned positions.
#include "morvel/pure/cam_rules/cutout_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/format.h"
#include "util/text.h"

namespace {

namespace ms = morvel::machining_setup;
namespace rules = morvel::toolpath_rules;
using Lines = std::vector<std::string>;

// The host took the planned tab positions of both cut-outs.
const ms::TabsTaken kTaken{ms::TabMode::planned, ms::TabMode::planned};

// One step as a line: the call, its name, its parts ("b" closed, "i"
// openings only), its lines (R removal, C common line, X centreline tab
// removal, O open perimeter) and its tabs; then its text.
std::string describe(const ms::CutStep& s) {
    std::string out;
    if (s.cut) {
        const auto& c = *s.cut;
        static const char* const calls[] = {"common line", "contour", "skin finish", "band removal", "chain removal"};
        out = calls[static_cast<int>(c.call)];
        if (c.call == ms::CutCall::Contour || c.call == ms::CutCall::SkinFinish)
            out += " \"" + morvel::op_kinds::display(c.name) + "\"";
        for (auto i : c.bodies) out += " b" + std::to_string(i);
        for (auto i : c.inner_only) out += " i" + std::to_string(i);
        for (const auto& r : c.lines) out += std::string(" ") + "RCXO"[static_cast<int>(r.list)] + std::to_string(r.k);
        if (c.tabs) out += " tabs";
        static const char* const src[] = {"", " pts:closed", " pts:open", " pts:cl"};
        out += src[static_cast<int>(c.tab_points)];
        if (c.skin_bottom_mm) out += " skin";
    }
    for (const auto& n : s.text.notes) out += " | note " + n.substr(0, n.find(" \xE2\x80\x94"));
    for (const auto& l : s.text.lines) out += " | line" + l.substr(0, l.find(" \xE2\x80\x94"));
    return out;
}

Lines describe(const std::vector<ms::CutStep>& steps) {
    Lines out;
    for (const auto& s : steps) out.push_back(describe(s));
    return out;
}

rules::Ring rect_ring(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Two parts one 6 mm cutter apart (a centreline pass between them) and a
// third apart from them with a sink opening, planned as the driver plans.
struct Sheet {
    ms::SheetPlan plan;
    ms::CutoutInput in;
};
// The parts `rings` (no openings), planned as the driver plans.
Sheet sheet_of(const std::vector<rules::Ring>& rings, const std::string& hold) {
    ms::SheetInput si;
    si.label = "S";
    for (const auto& r : rings) {
        ms::PartRead part;
        part.ring = r;
        part.box = rules::Box{r[0][0], r[0][1], r[2][0], r[2][1]};
        si.parts.push_back(part);
    }
    si.tool_d_cm = 0.6;
    si.cutter_cm = 0.6;
    si.endmill_dias_cm = {0.6};
    si.common_line = true;
    si.hold_mode = morvel::cam_choices::hold_mode_of(hold);
    util::Report r;
    Sheet s{ms::plan_sheet(si, r), {}};
    s.in.label = "S";
    s.in.hold_mode = si.hold_mode;
    s.in.openings.assign(rings.size(), 0);
    s.in.tool_d_cm = 0.6;
    s.in.flute_cm = 4.0;
    s.in.mills = {{0.6, 4.0}};
    s.in.board_thickness_cm = 1.8;
    s.in.cutout_bottom_cm = -0.03;
    s.in.onion_skin_cm = 0.04;
    return s;
}
Sheet sheet(const std::string& hold) {
    auto s = sheet_of({rect_ring(0, 0, 60, 40), rect_ring(60.6, 0, 120.6, 40), rect_ring(130, 0, 160, 30)}, hold);
    s.in.openings = {0, 0, 1};
    return s;
}

// The common-line pass comes first in every mode; "tabs" cuts the closed
// part with its planned tabs, the shared pair by its open chains (smallest
// part first) and the opening apart, without tabs; the onion skin leaves a
// skin and finishes it, the shared edges along the centreline too; any
// other word (another capitalisation among them) holds by the vacuum alone.
TEST(CutoutPlan, TheOperationsOfEachHoldMode) {
    const std::string cl = "common line C0";
    const std::string cl_line = " | line  common line: 1 centerline pass(es) over 1 shared edge pair(s)";
    const std::string open = " O3 O4 O5 O0 O1 O2";
    const Lines vacuum = {cl + " pts:cl" + cl_line, "contour \"Cutout\" b2", "contour \"Cutout (shared edges)\"" + open,
                          " | line  hold: none (vacuum table)"};
    struct Case {
        std::string hold;
        Lines steps;
    };
    const std::vector<Case> cases = {
        {"tabs",
         {cl + " tabs pts:cl" + cl_line, "contour \"Cutout\" b2 tabs pts:closed",
          "contour \"Cutout (shared edges)\"" + open + " tabs pts:open",
          "contour \"Cutout (openings)\" i2 | line  openings: 1 part(s) with a cut-out inside them"}},
        {"onion",
         {cl + " pts:cl skin" + cl_line, "contour \"Cutout (skin)\" b2 skin",
          "contour \"Cutout (skin, shared edges)\"" + open + " skin", "skin finish \"Skin finish\" b2",
          "skin finish \"Skin finish (shared edges)\"" + open + " C0",
          " | note S: onion-skin hold | line  hold: onion skin 0.4 mm + finish pass(es) incl. 7 shared-edge chain(s)"}},
        {"none", vacuum},
        {"Tabs", vacuum},
        {"", vacuum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        auto s = sheet(c.hold);
        util::Report r;
        const auto cp = ms::plan_cutouts(s.plan, s.in, r);
        EXPECT_EQ(cp.cutter, ms::Cutter::Run);
        EXPECT_DOUBLE_EQ(cp.cut_depth_cm, 1.8);
        EXPECT_TRUE(r.notes.empty() && r.lines.empty());
        auto got = describe(cp.steps);
        if (c.hold == "tabs") {
            // Then the tab report: summary, table and the removal note.
            ASSERT_EQ(got.size(), c.steps.size() + 1);
            EXPECT_EQ(got.back().rfind(" | note S: 21 tabs, each cut free by a removal pass", 0), 0u) << got.back();
            got.pop_back();
        }
        EXPECT_EQ(got, c.steps);
        if (c.hold != "tabs") {
            EXPECT_TRUE(ms::plan_tab_removal(cp, kTaken).empty());
        }
    }
}

// Taken positions are cut away by one chain pass over every tab, the
// centreline tab among them; refused ones fall back to the band pass for
// the closed part and a note for the shared ones.
TEST(CutoutPlan, TabRemovalAfterTheHostTookOrRefusedThePositions) {
    auto s = sheet("tabs");
    util::Report r;
    const auto cp = ms::plan_cutouts(s.plan, s.in, r);
    const auto taken = ms::plan_tab_removal(cp, kTaken);
    ASSERT_EQ(taken.size(), 1u);
    const auto& pass = *taken[0].cut;
    EXPECT_EQ(pass.call, ms::CutCall::ChainRemoval);
    EXPECT_EQ(pass.lines.size(), 21u);
    EXPECT_EQ(std::count(pass.lines.begin(), pass.lines.end(), ms::LineRef{ms::LineList::CommonLineRemoval, 0}), 1);
    // Tabs spread evenly or none at all: the planned positions were not taken.
    EXPECT_EQ(describe(ms::plan_tab_removal(cp, {ms::TabMode::even, ms::TabMode::none})),
              (Lines{"band removal b2 | line  tab removal (closed): positions not taken",
                     " | note S: shared-edge tab positions not taken",
                     "chain removal X0 | line  tab removal: 1 passes, each CENTRED on its tab \xC2\xB1 15 mm (tab 10 + "
                     "5 mm), tool-center, comp off"}));
    // One cut-out's positions taken and not the other's: each falls back on
    // its own, the centreline tab removed either way.
    const std::string passes = " | line  tab removal: %d passes, each CENTRED on its tab \xC2\xB1 15 mm (tab 10 + 5 mm), "
                               "tool-center, comp off";
    EXPECT_EQ(describe(ms::plan_tab_removal(cp, {ms::TabMode::planned, ms::TabMode::even})),
              (Lines{" | note S: shared-edge tab positions not taken",
                     "chain removal R12 R13 R14 R15 R16 R17 R18 R19 X0" + util::format(passes, 9)}));
    EXPECT_EQ(describe(ms::plan_tab_removal(cp, {ms::TabMode::even, ms::TabMode::planned})),
              (Lines{"band removal b2 | line  tab removal (closed): positions not taken",
                     "chain removal R0 R1 R5 R4 R3 R11 X0 R2 R6 R7 R8 R9 R10" + util::format(passes, 13)}));
}

// A toe-kick (part 8) held across gaps one cutter wide to two neighbours the
// kerfs box in, by a tab opposite one of each, and cut as a closed profile:
// the joints' passes, listed under the neighbours, take its tabs, so with
// the positions taken no band pass runs round it (it would free it first);
// with the closed positions not taken it is freed by the band pass.
TEST(CutoutPlan, AClosedPartWhoseTabsAreAllJointsGetsNoBandPass) {
    auto s = sheet_of({rect_ring(76, 1, 121, 29.8),      rect_ring(6, 1, 40.4, 33.8),      rect_ring(86.6, 30.4, 121, 60.4),
                       rect_ring(31.7, 65, 86, 75),      rect_ring(21.1, 34.4, 31.1, 87.2), rect_ring(2.5, 34.4, 20.5, 80.2),
                       rect_ring(33.2, 86.2, 86, 96.2),  rect_ring(10.5, 80.8, 20.5, 133.6), rect_ring(22.6, 87.8, 32.6, 140.6),
                       rect_ring(12, 134.2, 22, 188.5),  rect_ring(1.4, 134.2, 11.4, 187),  rect_ring(36.8, 96.8, 46.8, 143.6),
                       rect_ring(26.2, 141.2, 36.2, 188), rect_ring(26.2, 188.6, 36.2, 235.4), rect_ring(15.6, 189.1, 25.6, 235.9)},
                      "tabs");
    util::Report r;
    const auto cp = ms::plan_cutouts(s.plan, s.in, r);
    ASSERT_EQ(cp.sheet.closed_pos, (std::vector<std::size_t>{8}));
    EXPECT_EQ(std::count(cp.sheet.rem_idx.begin(), cp.sheet.rem_idx.end(), 8u), 0);
    auto bands = [](const std::vector<ms::CutStep>& steps) {
        Lines out;
        for (const auto& st : steps)
            if (st.cut && st.cut->call == ms::CutCall::BandRemoval) out.push_back(describe(st));
        return out;
    };
    EXPECT_EQ(bands(ms::plan_tab_removal(cp, kTaken)), Lines{});
    EXPECT_EQ(bands(ms::plan_tab_removal(cp, {ms::TabMode::even, ms::TabMode::planned})),
              (Lines{"band removal b8 | line  tab removal (closed): positions not taken"}));
}

// Without the guide sketch nothing is shared and there is no centreline
// pass: the planned parts are cut with even tabs and freed by the band pass,
// which goes round them smallest first, as the cut-out does.
TEST(CutoutPlan, WithoutTheGuideSketchThePlannedPartsGetEvenTabs) {
    auto s = sheet("tabs");
    s.in.guide_made = false;
    util::Report r;
    const auto cp = ms::plan_cutouts(s.plan, s.in, r);
    EXPECT_TRUE(cp.sheet.cl_spans.empty());
    EXPECT_EQ(cp.sheet.even_idx, (std::vector<std::size_t>{0, 1, 2}));
    auto got = describe(cp.steps);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "contour \"Cutout (even tabs)\" b0 b1 b2 tabs");
    EXPECT_EQ(got[1], "contour \"Cutout (openings)\" i2 | line  openings: 1 part(s) with a cut-out inside them");
    EXPECT_EQ(describe(ms::plan_tab_removal(cp, {})),
              (Lines{"band removal b2 b0 b1 | line  tab removal (even parts): bottom-band pass"}));
}

// The cut-outs go 18 mm through the board and 0.3 mm into the spoil board:
// a cutter of 15 mm flutes takes the first longer one of its diameter; with
// none the sheet gets no cut-out, and the nest record says whether nesting
// again with another cutter's gap mends it.
TEST(CutoutPlan, TheCutterThatReachesThroughTheBoard) {
    struct Case {
        std::optional<double> flute;
        std::vector<morvel::cutout_reach::Cutter> mills;
        ms::Cutter want;
        std::size_t longer;
        std::string why;
    };
    const double t = 1.8;
    const std::vector<Case> cases = {
        {std::nullopt, {{0.6, 1.5}}, ms::Cutter::Run, 0, ""},
        {4.0, {{0.6, 4.0}}, ms::Cutter::Run, 0, ""},
        {1.5, {{0.6, 1.5}, {0.8, 5.0}, {0.6, 1.7}, {0.6, 5.0}, {0.6, 6.0}}, ms::Cutter::Longer, 3, ""},
        {1.5, {{0.6, 1.5}, {0.8, 5.0}}, ms::Cutter::None, 0, morvel::cutout_reach::short_cutter_text(0.6, 1.5, t)},
        {1.5, {{0.6, 1.5}}, ms::Cutter::None, 0, morvel::cutout_reach::beyond_reach_text(1.83, t)},
    };
    for (const auto& c : cases) {
        auto s = sheet("tabs");
        s.in.flute_cm = c.flute;
        s.in.mills = c.mills;
        util::Report r;
        const auto cp = ms::plan_cutouts(s.plan, s.in, r);
        SCOPED_TRACE(c.mills.size());
        EXPECT_EQ(cp.cutter, c.want);
        EXPECT_EQ(cp.uncut_why, c.why);
        if (c.want == ms::Cutter::Longer) {
            EXPECT_EQ(cp.longer, c.longer);
            EXPECT_EQ(r.notes, (Lines{"S: the cut-outs are 18.3 mm deep: cut with the 50.0 mm long cutter of the same "
                                      "diameter."}));
        }
        if (c.want == ms::Cutter::None) {
            EXPECT_TRUE(cp.steps.empty());
            EXPECT_TRUE(ms::plan_tab_removal(cp, kTaken).empty());
            ASSERT_EQ(r.notes.size(), 1u);
            EXPECT_NE(r.notes[0].find("the cut-outs are 18.3 mm deep and the \xC3\x98" "6 mm cutter reaches 15.0 mm"),
                      std::string::npos)
                << r.notes[0];
        } else {
            EXPECT_FALSE(cp.steps.empty());
        }
    }
}

// Parts as boxes (cm) on a sheet cut with a 6 mm cutter.
ms::SheetPlan boxes_plan(const std::vector<rules::Box>& boxes) {
    ms::SheetPlan p;
    p.r_off = 0.3;
    for (const auto& b : boxes) {
        p.rects.push_back(ms::PartRect{b[0], b[1], b[2], b[3], 0});
        p._boxes.push_back(b);
    }
    return p;
}

// What a tab pass severs, read from where it runs: the parts either side of
// its tab, whether the waste beyond is the sheet's frame or what parts
// close round, and the parts within a cutter's width of the tool over it.
TEST(TabRemoval, APassHoldsThePartsBesideItsTabAndTheFrameBeyond) {
    // A and B side by side with one cutter between them, C above both;
    // then four parts round a field of waste.
    const auto p = boxes_plan({{0, 0, 2, 5}, {2.6, 0, 4.6, 5}, {0, 5.6, 6, 10.6}});
    const auto ring = boxes_plan({{0, 0, 1, 10}, {5, 0, 6, 10}, {1.6, 0, 4.4, 1}, {1.6, 9, 4.4, 10}});
    // A and B a centimetre apart, their kerfs overlapping in the gap.
    const auto wide = boxes_plan({{0, 0, 2, 5}, {3, 0, 5, 5}});
    struct Row {
        const char* what;
        const ms::SheetPlan* plan;
        rules::Chain chain;
        ms::TabPassRead want;
    };
    const std::vector<Row> rows{
        {"a centreline tab between two parts", &p, {{2.3, 1}, {2.3, 4}}, {{0, 1}, false, {0, 1}}},
        {"a tab to the frame, within a cutter of the part beside", &p, {{0.5, -0.3}, {1.5, -0.3}}, {{0}, true, {0, 1}}},
        {"a tab where three parts meet holds all three", &p, {{0.8, 5.3}, {3.8, 5.3}}, {{0, 1, 2}, false, {0, 1, 2}}},
        {"the corner of a part past the tab's end is not held", &p, {{1.05, 5.3}, {4.05, 5.3}}, {{1, 2}, false, {0, 1, 2}}},
        {"a tab into waste the parts close round", &ring, {{1.3, 4}, {1.3, 6}}, {{0}, false, {0}}},
        {"a joint's two strokes across a gap wider than a cutter hold the two parts to each other", &wide,
         {{2.3, 1}, {2.3, 4}, {2.7, 4}, {2.7, 1}}, {{0, 1}, false, {0, 1}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ms::tab_pass_read(*r.plan, r.chain, 1.0), r.want);
    }
}

// Tab passes ordered so that parts come free smallest first, a part held
// only by tabs it shares comes free with the last of its smaller
// neighbours, no part is left held by a smaller one alone, and no pass runs
// beside a part already free.
TEST(TabRemoval, PartsComeFreeSmallestFirstAndNothingIsCutBesideAFreePart) {
    // A and B (10 cm²) side by side, C (30 cm²) above both, D (10 cm²) beside C.
    const auto p = boxes_plan({{0, 0, 2, 5}, {2.6, 0, 4.6, 5}, {0, 5.6, 6, 10.6}, {6.6, 5.6, 8.6, 10.6}});
    constexpr std::size_t A = 0, B = 1, C = 2, D = 3;
    auto own = [](std::size_t part, bool frame = true) { return ms::TabPassRead{{part}, frame, {part}}; };
    auto shared = [](std::size_t a, std::size_t b) { return ms::TabPassRead{{a, b}, false, {a, b}}; };
    struct Row {
        const char* what;
        std::vector<ms::TabPassRead> reads;
        std::vector<std::size_t> want;
    };
    const std::vector<Row> rows{
        {"a part held only by tabs it shares with smaller parts comes free with the last of them",
         {shared(A, C), own(A), shared(B, C), own(B)},
         {0, 1, 3, 2}},
        {"its last shared tab waits for a smaller neighbour it shares none with",
         {own(A), shared(A, C), own(D)},
         {0, 2, 1}},
        {"a larger part's tab within a cutter of a smaller part is cut before the smaller comes free",
         {own(A), {{C}, true, {A, C}}, own(C)},
         {1, 0, 2}},
        {"a tab into waste the cuts close round goes before the tab to the frame",
         {own(A), own(A, false)},
         {1, 0}},
        // A's one tab reaches a pocket of waste that C's tab reaches too: it
        // hangs on C through the pocket, and comes free with its own pass,
        // before C's pass into the pocket and C's tab to the frame.
        {"a part hung on a larger one through a pocket their tabs reach",
         {{{C}, false, {C}, {0}}, own(C), {{A}, false, {A}, {0}}},
         {2, 0, 1}},
        // Both held to the frame as well: cut from it first, the two would
        // hang through the pocket alone, and the last of its tabs would
        // free them with the other one still to cut beside A.
        {"tabs into a pocket go before the last tab to the frame",
         {own(A), {{A}, false, {A}, {0}}, own(C), {{C}, false, {A, C}, {0}}},
         {1, 3, 0, 2}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ms::freeing_order(p, r.reads, std::vector<rules::Chain>(r.reads.size())), r.want);
    }
    // L (30 cm²) and S (10 cm²) share a tab, M (21 cm²) lies above both and
    // N (4 cm²) beside M, its pass waiting for M's, which runs by it. S
    // cannot come free before N; L's one tab to the sheet, cut meanwhile,
    // would leave L held by S alone, and the shared tab would free both
    // before M. It waits: N, S, M, then L.
    const auto four = boxes_plan({{0, 0, 6, 5}, {6.6, 0, 8.6, 5}, {0, 5.6, 7, 8.6}, {7.6, 5.6, 9.6, 7.6}});
    constexpr std::size_t L = 0, S = 1, M = 2, N = 3;
    const std::vector<ms::TabPassRead> reads{own(S), own(N), own(L), shared(L, S), {{M}, true, {M, N}}};
    EXPECT_EQ(ms::freeing_order(four, reads, std::vector<rules::Chain>(reads.size())), (std::vector<std::size_t>{0, 1, 3, 4, 2}));
    // W (30 cm²), boxed in, hangs by shared tabs on U (20 cm²) above it and
    // T (6 cm²) below; V (25 cm²) lies beside W and U. Cutting W from T
    // first would leave W on U alone, to come free with U, and V could then
    // come free neither after U nor before W. W is cut from U while T holds
    // it: U comes free by its tab to V, then V, then W with T.
    const auto boxed = boxes_plan({{0, 0, 6, 5}, {0, 5.6, 4, 10.6}, {4.6, 5.6, 9.6, 10.6}, {0, -3.6, 2, -0.6}});
    constexpr std::size_t W = 0, U = 1, V = 2, T = 3;
    const std::vector<ms::TabPassRead> hung{own(U), shared(U, V), shared(W, U), shared(W, T), own(T), own(V)};
    EXPECT_EQ(ms::freeing_order(boxed, hung, std::vector<rules::Chain>(hung.size())), (std::vector<std::size_t>{4, 0, 1, 2, 5, 3}));
    // The same W hung on the smaller T by a shared tab and, through a pocket
    // of waste, on R (56 cm²) below it, whose tab reaches the pocket too. Cut
    // off from the pocket first (R's pocket tab cut), W would hang on T
    // alone, and V could come free neither after T nor before W: W is cut
    // from T while the pocket holds it.
    const auto pocketed = boxes_plan({{0, 0, 6, 5}, {0, 5.6, 4, 10.6}, {4.6, 5.6, 9.6, 10.6}, {0, -7.6, 8, -0.6}});
    constexpr std::size_t R = 3;
    const std::vector<ms::TabPassRead> through{own(U), own(V), shared(W, U), {{W}, false, {W}, {0}}, {{R}, false, {R}, {0}}, own(R)};
    EXPECT_EQ(ms::freeing_order(pocketed, through, std::vector<rules::Chain>(through.size())), (std::vector<std::size_t>{0, 2, 1, 3, 4, 5}));
    // A cabinet side (2367 cm²) held only by common lines: to a drawer back
    // (440 cm²), a side under it (1954 cm²), a side over it (1954 cm²) and a
    // base beside it (2002 cm²); a top (2064 cm²) lies over the base, beside
    // the side over it and the cabinet side's corner. Cut from the side
    // under it, the cabinet side hung on the base and the side over it, each
    // smaller than the top and beside it: whichever let go last, the cabinet
    // side came free with it before the top, or the top before it. The side
    // under it holds it until the top is free, and the two come free last.
    const auto cabinet = boxes_plan({{51.6, 121.8, 86, 180}, {51.6, 180.6, 86, 240.6}, {16.6, 58.4, 51, 115.2},
                                     {16.6, 115.8, 51, 184.6}, {16.6, 185.2, 51, 242}, {7.9, 110.8, 16, 165.1}});
    constexpr std::size_t Base = 0, Top = 1, Under = 2, Side = 3, Over = 4, Back = 5;
    const std::vector<ms::TabPassRead> lines{own(Back), shared(Side, Back), own(Under), shared(Under, Side),
                                             own(Over), shared(Top, Over), shared(Side, Over), own(Base),
                                             shared(Base, Top), shared(Base, Side), own(Top)};
    EXPECT_EQ(ms::freeing_order(cabinet, lines, std::vector<rules::Chain>(lines.size())),
              (std::vector<std::size_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 3}));
    // A held by a tab of its own and by a joint across a gap wider than the
    // cutter to C: cut from its own tab first, A hung on the joint alone,
    // whose pass had to free it and run its return beside it. The joint goes
    // while A's own tab holds it.
    const std::vector<ms::TabPassRead> jointed{own(A), shared(A, C), own(C)};
    const std::vector<rules::Chain> jointed_ways{{{1, -0.3}, {1.3, -0.3}},
                                                 {{0.5, 5.3}, {1.5, 5.3}, {1.5, 5.4}, {0.5, 5.4}},
                                                 {{3, 10.9}, {3.3, 10.9}}};
    EXPECT_EQ(ms::freeing_order(p, jointed, jointed_ways), (std::vector<std::size_t>{1, 0, 2}));
    // C held by a joint to A alone, A by its own tab as well, D freed
    // first, nearer the joint than A's tab. Neither of A's passes may run (its own tab
    // leaves A on the joint alone, the joint frees C): taken the nearer,
    // the joint freed C before A. A's own tab first, the two hang on the
    // joint, which frees them together.
    const std::vector<ms::TabPassRead> hung_on_joint{own(D), own(A), shared(A, C)};
    const std::vector<rules::Chain> hung_ways{{{8.9, 8}, {8.9, 9}},
                                              {{1, -0.3}, {1.3, -0.3}},
                                              {{0.5, 5.3}, {1.5, 5.3}, {1.5, 5.4}, {0.5, 5.4}}};
    EXPECT_EQ(ms::freeing_order(p, hung_on_joint, hung_ways), (std::vector<std::size_t>{0, 1, 2}));
    // Three parts joined by common lines alone, the smallest in the middle
    // (X 20 cm², T 15, Y 19, Y clear of X), held to the sheet through X's
    // line to the small P alone, and a large part Q far off with fourteen
    // tabs. P's line cut first, the three hung on each other while Q's tabs
    // ran, and whichever of their lines went next freed X or Y before T:
    // the step that cut them off lies too far back for the last steps'
    // search. Tried there, X's line to T goes while P still holds X, and T
    // and Y come free together before X.
    const auto trio = boxes_plan({{-1.6, 0, -0.6, 1}, {0, 0, 4, 5}, {4.6, 0, 7.6, 5}, {8.2, 0, 12, 5}, {0, 20, 10, 30}});
    constexpr std::size_t P = 0, X = 1, Tm = 2, Y = 3, Q = 4;
    std::vector<ms::TabPassRead> off_the_sheet{shared(P, X), own(P), shared(X, Tm), shared(Tm, Y)};
    off_the_sheet.insert(off_the_sheet.end(), 14, own(Q));
    std::vector<std::size_t> want_trio{2, 1, 3, 0};
    for (std::size_t k = 4; k < off_the_sheet.size(); ++k) want_trio.push_back(k);
    EXPECT_EQ(ms::freeing_order(trio, off_the_sheet, std::vector<rules::Chain>(off_the_sheet.size())), want_trio);
    // A notched side (its box 25 cm², its own outline 18.75) beside a door
    // (22 cm²): the side is the smaller, and comes free first.
    auto notched = boxes_plan({{0, 0, 5, 5}, {5.6, 0, 9.6, 5.5}});
    notched.rects[0].reset();
    notched.rings = {rules::Ring{{0, 0}, {5, 0}, {5, 2.5}, {2.5, 2.5}, {2.5, 5}, {0, 5}}, std::nullopt};
    const std::vector<ms::TabPassRead> side_and_door{own(1), own(0)};
    EXPECT_EQ(ms::freeing_order(notched, side_and_door, std::vector<rules::Chain>(2)), (std::vector<std::size_t>{1, 0}));
}

// Parts hung on each other through a pocket of waste come free together
// with the first of their last tabs into it cut: the others' passes would
// run along a free part, and are left, the part keeping the waste on them.
TEST(TabRemoval, ATabIntoAPocketHoldingOnlyFreePartsIsLeft) {
    const auto p = boxes_plan({{0, 0, 2, 5}, {2.6, 0, 4.6, 5}, {0, 5.6, 6, 10.6}, {6.6, 5.6, 8.6, 10.6}});
    constexpr std::size_t A = 0, C = 2, D = 3;
    auto own = [](std::size_t part) { return ms::TabPassRead{{part}, true, {part}}; };
    auto into = [](std::size_t part) { return ms::TabPassRead{{part}, false, {part}, {0}}; };
    struct Row {
        const char* what;
        std::vector<ms::TabPassRead> reads;
        std::vector<std::size_t> order;
        std::vector<bool> left;
    };
    const std::vector<Row> rows{
        {"two parts hung on each other through a pocket alone: the second tab is left", {into(A), into(C)}, {0, 1},
         {false, true}},
        {"tabs into the pocket cut while the parts' own tabs hold them all run", {own(A), into(A), into(C), own(C)},
         {1, 2, 0, 3}, {false, false, false, false}},
        {"the parts' own tabs cut first, the two hang through the pocket alone", {own(A), into(A), into(C), own(C)},
         {0, 3, 1, 2}, {false, false, true, false}},
        {"of three parts in one pocket the first to leave it comes free alone, the last two together",
         {into(A), into(C), into(D), own(D)}, {3, 0, 1, 2}, {false, false, true, false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ms::tabs_left_on_waste(p, r.reads, r.order), r.left);
    }
}

}  // namespace
