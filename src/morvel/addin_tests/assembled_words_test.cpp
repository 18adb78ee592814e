// CTest label: assembled
// What built kitchens' codes build, read back as a cabinet maker checks them
// (the kitchen checks of test_support_assembled.h), and what the summary says
// where a code is not built as written: drawer bottoms in the cut list,
// drawer stacks, hinge sides in face frames, a sink in a compartment, hobs
// wider than their cabinet or its top, aluminium drawer sets, narrow pairs of doors,
// doors beside a side wall's window and those of a cabinet not built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_accounts.h"
#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledWords : public Assembled {
protected:
    // The banded edges and tape length the parts CSV of a cut list (run by
    // cut_list) gives each listed part, by name.
    struct Banded {
        std::string name, edges;
        double length = 0;
    };
    static std::vector<Banded> banding(const Built& k) {
        std::vector<Banded> out;
        for (const auto& e : fs::directory_iterator(k.design_file.parent_path() / "cutlist")) {
            const std::string file = e.path().filename().string();
            if (e.path().extension() != ".csv" || has(file, "_order_") || !parts_csv(file)) continue;
            std::istringstream in(file_text(e.path()));
            std::string line;
            std::vector<std::string> header;
            while (std::getline(in, line)) {
                if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
                const auto cells = csv_cells(line);
                if (header.empty()) {
                    if (std::find(cells.begin(), cells.end(), "Banded Edges") != cells.end()) header = cells;
                    continue;
                }
                if (cells.size() < header.size()) continue;
                auto cell = [&](const char* h) {
                    return cells[std::find(header.begin(), header.end(), h) - header.begin()];
                };
                out.push_back({cell("Component Name"), cell("Banded Edges"), std::atof(cell("Band Length").c_str())});
            }
        }
        return out;
    }
    static int count_named(const Built& k, const std::string& owner, const char* begins, const char* holds = "") {
        int n = 0;
        for (const auto& o : k.bodies) n += o.owner == owner && starts(o.body.name, begins) && has(o.body.name, holds);
        return n;
    }

    static int lines_with(const Built& k, const char* needle) {
        return static_cast<int>(std::count_if(k.attention.begin(), k.attention.end(),
                                              [&](const std::string& a) { return has(a, needle); }));
    }
};

// A drawer's bottom lies in its grooves on three sides and butts against its
// box's back: the cut list bands none of its edges, and no tape is ordered
// for it. The box's sides and its front keep their tape (their top edges
// show when the drawer is pulled out).
TEST_F(AssembledWords, DrawerBottomsTakeNoTape) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 1D+2DR"}});
    const auto k = build("drawer_bottoms");
    const auto cl = cut_list(k);
    expect_cut_list_is_the_model(k, cl);
    int bottoms = 0, sides = 0;
    for (const auto& b : banding(k)) {
        if (!starts(b.name, "Drawer_")) continue;
        if (has(b.name, "_Base")) {
            ++bottoms;
            EXPECT_TRUE(b.edges.empty() || b.edges == "-") << b.name << " is banded " << b.edges;
            EXPECT_EQ(b.length, 0.0) << b.name;
        } else if (has(b.name, "_Left") || has(b.name, "_Right")) {
            ++sides;
            EXPECT_EQ(b.edges, "NESW") << b.name;
        }
    }
    EXPECT_GT(bottoms, 0) << "no drawer bottom listed";
    EXPECT_GT(sides, 0) << "no drawer box side listed";
    // The bottoms are the only banded parts of their 6 mm board: the order
    // has no tape for it.
    std::istringstream order(cl.order);
    for (std::string line; std::getline(order, line);)
        if (has(line, "Edge banding tape")) {
            EXPECT_FALSE(has(line, " 6 mm") || has(line, " 6mm")) << line;
        }
    EXPECT_TRUE(has(cl.order, "Edge banding tape")) << cl.order;
    expect_sound(k);
}

// Ten drawers in a 40 cm cabinet, their boxes at the tallest height that
// fits: the warning that their height is cut names the cabinet, and the ten
// boxes stand one over another, each within the carcass, 2 mm or more apart.
TEST_F(AssembledWords, AStackOfDrawersWarningNamesTheCabinet) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 100, 360}, "720mm 10 drawers"}});
    const auto k = build("ten_drawers");
    const std::string cab = cabinet_at(k.bodies, 60, 298, 0, 6.0, "the ten drawers");
    EXPECT_TRUE(attention_has(k, "Warning: " + cab + ": Drawer height too large. Using max: ")) << lines(k);
    std::vector<std::array<double, 2>> stack;  // each box's floor and top, by its side
    for (int n = 1; n <= 10; ++n)
        if (const Owned* side = body_of(k, cab, "Drawer_" + std::to_string(n) + "_Left"))
            stack.push_back({side->body.box[2], side->body.box[5]});
    ASSERT_EQ(stack.size(), 10u) << names_of(k.bodies, cab);
    for (std::size_t i = 1; i < stack.size(); ++i)
        EXPECT_GE(stack[i][0] - stack[i - 1][1], 0.2 - 1e-6) << "box " << i + 1 << " touches box " << i;
    EXPECT_LE(stack.back()[1], 72.0 - 1.6 + 1e-6) << "the top box runs into the carcass top";
    // The lowest and the highest box stand lower than their fronts, over
    // the carcass floor and under its top: each is cut to its front, and
    // told; the others keep the stack's height.
    for (const char* box : {"drawer box 1 is built 5.4 cm tall", "drawer box 10 is built 5.8 cm tall"})
        EXPECT_TRUE(attention_has(k, "Warning: " + cab + ": " + box + ", so that it stands behind its own front"))
            << box << lines(k);
    EXPECT_NEAR(stack[4][1] - stack[4][0], 6.7, 0.05);
    expect_sound(k);
}

// Drawer stacks whose boxes would stand one on another with the dialog's
// drawer spacing of 0: ten drawers without fronts and a face frame's drawers
// (no fronts of their own to raise the boxes to; its rails leave openings for
// five), and a plain stack. Every box keeps the drawer fronts' 2 mm from the
// box below it, so that the two do not rub as one is pulled out.
TEST_F(AssembledWords, StackedDrawerBoxesKeepTheFrontsSpacingApart) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 10 drawers"},
                       {{60, 300, 120, 360}, "720mm 10 drawers NFP"},
                       {{120, 300, 180, 360}, "720mm FF 8 drawers"},
                       {{180, 300, 240, 360}, "720mm G 8 drawers"}});
    const auto k = build("drawer_gaps");
    for (const auto& [x0, boxes] : {std::pair{0.0, 10u}, std::pair{60.0, 10u}, std::pair{120.0, 5u},
                                    std::pair{180.0, 8u}}) {
        const std::string cab = cabinet_at(k.bodies, x0, 298, 0, 6.0, "a drawer stack");
        std::vector<std::array<double, 2>> stack;  // each box's floor and top, by its side
        for (int n = 1; n <= 10; ++n)
            if (const Owned* side = body_of(k, cab, "Drawer_" + std::to_string(n) + "_Left"))
                stack.push_back({side->body.box[2], side->body.box[5]});
        EXPECT_EQ(stack.size(), boxes) << cab << ":" << names_of(k.bodies, cab);
        for (std::size_t i = 1; i < stack.size(); ++i)
            EXPECT_GE(stack[i][0] - stack[i - 1][1], 0.2 - 1e-6)
                << cab << ": box " << i + 1 << " stands " << (stack[i][0] - stack[i - 1][1]) * 10 << " mm over box "
                << i;
    }
    expect_sound(k);
}

// HL and HR hang a single door on the side they write, in a face frame as on
// a frameless cabinet, base and wall: its hinges lie at that edge of the leaf.
TEST_F(AssembledWords, ASingleDoorHangsOnTheSideItsCodeWrites) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm FF DR HR"},
                       {{60, 300, 120, 360}, "720mm FF GL HR"},
                       {{120, 300, 180, 360}, "720mm FF DR HL"},
                       {{180, 300, 240, 360}, "720mm DR HR"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm FF DR HR"}, {{60, 325, 120, 360}, "UP Z1450 720mm FF DR"}},
          145);
    const auto k = build("hinge_sides");
    struct Case {
        double x0, y0, z0;
        bool right;
    };
    for (const Case& c : {Case{0, 298, 0, true}, Case{60, 298, 0, true}, Case{120, 298, 0, false},
                          Case{180, 298, 0, true}, Case{0, 323, 145, true}, Case{60, 323, 145, false}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, c.y0, c.z0, 6.0, "a door cabinet");
        int leaves = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab || o.hinges.empty()) continue;
            ++leaves;
            const double* b = o.body.box;
            for (const auto& h : o.hinges)
                EXPECT_LT(std::abs(h[0] - (c.right ? b[3] : b[0])), 0.25 * (b[3] - b[0]))
                    << cab << "/" << o.body.name << " hangs on a hinge at x " << h[0] << " of " << b[0] << " to "
                    << b[3] << (c.right ? ", not on its right" : ", not on its left");
        }
        EXPECT_EQ(leaves, 1) << cab << ":" << names_of(k.bodies, cab);
    }
    expect_sound(k);
}

// Two 120 cm cabinets split at 60 cm, each with its sink and doors in the
// first compartment and drawers in the second, between neighbours (no end
// cover narrows them), one framed: a compartment's 57.6 cm take the 56 cm
// sink as a plain 60 cm sink cabinet's 56.8 cm do, cut in the carcass top and
// in the stone over that compartment, clear of the divider.
TEST_F(AssembledWords, ASinkFitsTheSixtyCentimetreCompartmentOfADividedCabinet) {
    auto sk = rect_sketch("Base run", {{0, 300, 60, 360}, {60, 300, 180, 360}, {180, 300, 300, 360}, {300, 300, 360, 360}},
                          {{"720mm 3D", {5, 320}},
                           {"720mm", {65, 355}},
                           {"SINK 2DR", {70, 320}},
                           {"3D", {130, 320}},
                           {"720mm FF", {185, 355}},
                           {"SINK 2DR", {190, 320}},
                           {"3D", {250, 320}},
                           {"720mm DR", {305, 320}}});
    for (const double x : {120.0, 240.0})
        sk->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 300), P(x, 360))->isConstruction(true);
    const auto k = build("divided_sinks");
    EXPECT_FALSE(attention_has(k, "does not fit inside compartment")) << lines(k);
    EXPECT_FALSE(attention_has(k, "the countertop is not cut for the sink")) << lines(k);
    std::vector<const Owned*> basins;
    for (const auto& o : k.bodies)
        if (o.owner == "Appliances" && o.body.name == "Appliance_Sink_Basin") basins.push_back(&o);
    ASSERT_EQ(basins.size(), 2u) << lines(k);
    for (const double x0 : {60.0, 180.0}) {
        const std::string cab = cabinet_at(k.bodies, x0, 298, 0, 6.0, "a divided sink cabinet");
        const Owned* divider = body_of(k, cab, "Cabinet_Divider_1");
        const Owned* top = body_of(k, cab, "Cabinet_Top");
        ASSERT_TRUE(divider && top) << names_of(k.bodies, cab);
        const auto basin = std::find_if(basins.begin(), basins.end(), [&](const Owned* b) {
            return b->body.box[0] > x0 && b->body.box[3] < x0 + 120.0;
        });
        ASSERT_NE(basin, basins.end()) << cab << " has no basin";
        EXPECT_LT((*basin)->body.box[3], divider->body.box[0]) << cab << ": the basin stands over the divider";
        // The carcass top is open under the basin: it holds less than its box.
        GProp_GProps g;
        BRepGProp::VolumeProperties(top->body.shape, g);
        const double* b = top->body.box;
        EXPECT_LT(g.Mass() * std::pow(top->body.k, 3), (b[3] - b[0]) * (b[4] - b[1]) * (b[5] - b[2]) - 500.0)
            << cab << ": the carcass top is not cut for the sink";
    }
    expect_sound(k);
}

// ST750 on a 60 cm cabinet at the end of its run: the hob is built on the
// cut-out the cabinet takes and the summary says so; the hood over it is sized
// to the hob built and keeps to the cabinet, never reaching past the run's
// end.
TEST_F(AssembledWords, AHobWiderThanItsCabinetIsToldAndItsHoodKeepsToIt) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm ST750"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm DR"}}, 145);
    const auto k = build("wide_hob");
    const std::string cab = cabinet_at(k.bodies, 60, 298, 0, 6.0, "the stove cabinet");
    EXPECT_TRUE(attention_has(k, cab + " (sketch \"Base run\"): \"ST750\" asks for a 75 cm hob, wider than its 60 cm "
                                       "cabinet; the hob is built on a 50 cm cut-out, as wide as the cabinet takes"))
        << lines(k);
    const auto run = owner_box(k, cab);
    int hoods = 0;
    for (const auto& o : k.bodies) {
        if (o.owner != "Appliances") continue;
        const bool hood = starts(o.body.name, "Appliance_Hood");
        if (!hood && !starts(o.body.name, "Appliance_Hob")) continue;
        hoods += o.body.name == "Appliance_Hood_Canopy";
        EXPECT_GE(o.body.box[0], run[0] - 1e-6) << o.body.name << " reaches past its cabinet";
        EXPECT_LE(o.body.box[3], 120.0 + 1e-6) << o.body.name << " reaches past the end of the run";
    }
    EXPECT_EQ(hoods, 1) << lines(k);
    expect_sound(k);
}

// A hob and a bowl as wide as their cabinet's top cannot take (it keeps 5 cm
// at each side), and a 90 hood in a 60 cm wall unit, are each built on the
// cut-out the cabinet takes and told so; the lines hold on the solids and
// account for the codes (once they were built narrower without a word).
TEST_F(AssembledWords, CutOutsNarrowedToTheirCabinetAreTold) {
    boxes("Base run", {{{0, 300, 80, 360}, "720mm ST750"}, {{80, 300, 160, 360}, "720mm SINK740 2DR"}});
    boxes("Wall cabinets", {{{10, 325, 70, 360}, "UP Z1450 720mm HOOD90"}}, 145);
    const auto k = build("narrowed");
    for (const char* said : {"\"ST750\" asks for a 75 cm hob, and its 80 cm cabinet's top keeps 5 cm at each side; the "
                             "hob is built on a 70 cm cut-out",
                             "\"SINK740\" asks for a 74 cm bowl, and its 80 cm cabinet's top keeps 5 cm at each side; "
                             "the bowl is built 70 cm wide",
                             "\"HOOD90\" asks for a 90 cm hood, whose cut-out is 82.4 cm wide"})
        EXPECT_TRUE(attention_has(k, said)) << said << lines(k);
    morvel::test_accounts::expect_lines_hold(k);
    morvel::test_accounts::expect_codes_accounted(k);
    expect_sound(k);
}

// Drawers under a sink: a box that would stand where the bowl hangs (18 cm
// under the stone's top) is not built, its front kept as a fixed false
// front, told; a box lower down is built as written. A combo's drawer over
// its doors, on a 60 cm cabinet (the bowl meets the box's sides) and an 80
// cm one (the box stands around the bowl and meets it when pulled), on a
// higher carcass too; of two drawers over the doors the upper; of a stack
// of three the top one, in a cabinet of its own, in a divided cabinet's
// compartment and in an island box's.
TEST_F(AssembledWords, DrawersUnderASinksBowlAreBuiltAsFixedFronts) {
    auto run = boxes("Base run", {{{0, 300, 60, 360}, "720mm SINK 1D+2DR"},
                                  {{60, 300, 140, 360}, "720mm SINK 1D+2DR"},
                                  {{140, 300, 200, 360}, "720mm SINK 2D+DR"},
                                  {{200, 300, 260, 360}, "780mm SINK 1D+2DR"},
                                  {{260, 300, 320, 360}, "720mm SINK 3D"},
                                  {{320, 300, 380, 360}, "720mm 3D"},
                                  {{380, 300, 500, 360}, "720mm SINK 3D"}});
    auto text = run->sketchTexts()->createInput2("2DR", 2.0);
    text->setAsMultiLine(P(450, 320), P(470, 323), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                         host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    run->sketchTexts()->add(text);
    run->sketchCurves()->sketchLines()->addByTwoPoints(P(440, 300), P(440, 360))->isConstruction(true);
    auto island = rect_sketch("Island", {{100, 100, 300, 200}},
                              {{"ISLAND", {105, 195}}, {"SINK 3D", {130, 160}}, {"2DR", {230, 160}}});
    auto box = island->sketchCurves()->sketchLines()->addTwoPointRectangle(P(120, 130), P(280, 190));
    for (std::size_t i = 0; i < box->count(); ++i) box->item(i)->isConstruction(true);
    island->sketchCurves()->sketchLines()->addByTwoPoints(P(200, 130), P(200, 190))->isConstruction(true);
    const auto k = build("sink_drawers");
    struct Case {
        double x0;
        int fixed, boxes;  // fixed fronts, drawer boxes built
    };
    static const std::regex box_base("Drawer_\\d+_Base");
    for (const Case& c : {Case{0, 1, 0}, Case{60, 1, 0}, Case{140, 1, 1}, Case{200, 1, 0}, Case{260, 1, 2},
                          Case{320, 0, 3}, Case{380, 1, 2}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, "a cabinet");
        int boxes = 0;
        for (const auto& o : k.bodies) boxes += o.owner == cab && std::regex_match(o.body.name, box_base);
        EXPECT_EQ(count_named(k, cab, "Sink_Front_Panel_"), c.fixed) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(boxes, c.boxes) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(lines_with(k, (cab + ": drawer ").c_str()), c.fixed) << cab << lines(k);
    }
    int island_fixed = 0, island_boxes = 0;
    for (const auto& o : k.bodies)
        if (starts(o.owner, "Cabinet ") && o.body.box[4] < 250.0) {
            island_fixed += starts(o.body.name, "Sink_Front_Panel_");
            island_boxes += std::regex_match(o.body.name, box_base);
        }
    EXPECT_EQ(island_fixed, 1) << lines(k);
    EXPECT_EQ(island_boxes, 2) << lines(k);
    morvel::test_accounts::expect_lines_hold(k);
    morvel::test_accounts::expect_codes_accounted(k);
    expect_sound(k);
}

// Drawers under a sink whose fronts another builder makes, or of another
// kind: an aluminium set's top drawer, a gola grip's top front and a face
// frame's top drawer, in a cabinet of their own and an aluminium set in a
// divided cabinet's compartment. The drawer with no box is a fixed front,
// listed and banded as a front, told; every drawer front left pulls out
// with its box. Written NFP, wooden drawers (in a cabinet of their own,
// behind a face frame, in a compartment) get no front there either, and
// the line says so (it said "is built as a fixed front" of an opening left
// open); a gola grip's fronts stay, the top one fixed.
TEST_F(AssembledWords, DrawersOfEveryKindUnderASinksBowlAreFixedFronts) {
    auto run = boxes("Base run", {{{0, 300, 60, 360}, "720mm SINK 3AD"},
                                  {{60, 300, 120, 360}, "720mm SINK GOLA 3D"},
                                  {{120, 300, 180, 360}, "720mm FF SINK 3D"},
                                  {{180, 300, 300, 360}, "720mm SINK 3AD"},
                                  {{300, 300, 360, 360}, "720mm SINK 3D NFP"},
                                  {{360, 300, 420, 360}, "720mm FF SINK 3D NFP"},
                                  {{420, 300, 480, 360}, "720mm SINK GOLA 3D NFP"},
                                  {{480, 300, 600, 360}, "720mm SINK 3D NFP"}});
    for (const double x : {240.0, 540.0}) {
        auto text = run->sketchTexts()->createInput2("2DR", 2.0);
        text->setAsMultiLine(P(x + 10, 320), P(x + 30, 323), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                             host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        run->sketchTexts()->add(text);
        run->sketchCurves()->sketchLines()->addByTwoPoints(P(x, 300), P(x, 360))->isConstruction(true);
    }
    const auto k = build("sink_drawer_kinds");
    struct Case {
        double x0;
        int fixed, boxes, fronts;  // fixed fronts, drawer boxes built, drawer fronts on them
        int open = 0;              // drawers left out with no front (NFP), told
    };
    static const std::regex box_base("(.*_)?Drawer_\\d+_Base");
    for (const Case& c : {Case{0, 1, 2, 2}, Case{60, 1, 2, 2}, Case{120, 1, 2, 2}, Case{180, 1, 2, 2},
                          Case{300, 0, 2, 0, 1}, Case{360, 0, 2, 0, 1}, Case{420, 1, 2, 2}, Case{480, 0, 2, 0, 1}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, "a cabinet");
        int boxes = 0;
        std::vector<std::string> fronts;  // the drawer fronts, by their drawer
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            boxes += std::regex_match(o.body.name, box_base) || starts(o.body.name, "Alu_Bottom_");
            if (const auto d = morvel::body_names::drawer_front_of(o.body.name);
                d && std::find(fronts.begin(), fronts.end(), *d) == fronts.end())
                fronts.push_back(*d);
        }
        EXPECT_EQ(count_named(k, cab, "Sink_Front_Panel_"), c.fixed) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(boxes, c.boxes) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(std::ssize(fronts), c.fronts) << cab << ": drawer fronts:" << names_of(k.bodies, cab);
        EXPECT_EQ(lines_with(k, (cab + ": drawer ").c_str()), c.fixed + c.open) << cab << lines(k);
        EXPECT_EQ(lines_with(k, (cab + ": drawer 3 is not built, and no front stands in its place").c_str()), c.open)
            << cab << lines(k);
    }
    const auto cl = cut_list(k);
    int listed = 0;
    for (const auto& b : banding(k))
        if (starts(b.name, "Sink_Front_Panel_")) {
            ++listed;
            EXPECT_EQ(b.edges, "NESW") << b.name << " is banded as no front";
        }
    EXPECT_GE(listed, 4) << "the fixed fronts are not listed as fronts";
    morvel::test_accounts::expect_lines_hold(k);
    morvel::test_accounts::expect_codes_accounted(k);
    expect_sound(k);
}

// Drawers over doors written in a compartment (a divided cabinet's, an
// island box's: 227) are not built there: its doors are, told.
TEST_F(AssembledWords, ACombosDrawersInACompartmentAreTold) {
    auto run = boxes("Base run", {{{0, 300, 120, 360}, "720mm 2D+DR"}});
    auto text = run->sketchTexts()->createInput2("2DR", 2.0);
    text->setAsMultiLine(P(70, 320), P(90, 323), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                         host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
    run->sketchTexts()->add(text);
    run->sketchCurves()->sketchLines()->addByTwoPoints(P(60, 300), P(60, 360))->isConstruction(true);
    const auto k = build("combo_in_a_compartment");
    const std::string cab = cabinet_at(k.bodies, 0, 298, 0, 6.0, "the divided cabinet");
    EXPECT_EQ(lines_with(k, (cab + ": compartment 1: drawers over doors (a combo) are not built").c_str()), 1)
        << lines(k);
    morvel::test_accounts::expect_codes_accounted(k);
    expect_sound(k);
}

// Codes built otherwise than written are told: an aluminium drawer set is
// three drawers whatever count is written (a bare AD and 3AD are the set,
// untold); two doors on a 20 or 25 cm front are built as written and told.
TEST_F(AssembledWords, DrawerSetsAndNarrowPairsAreBuiltAsTheSummarySays) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm AD"},
                       {{60, 300, 120, 360}, "720mm 2AD"},
                       {{120, 300, 180, 360}, "720mm 3AD"},
                       {{180, 300, 240, 360}, "720mm 5AD"},
                       {{240, 300, 260, 360}, "720mm 2DR"},
                       {{260, 300, 285, 360}, "720mm 2DR"}});
    const auto k = build("sets_and_pairs");
    struct Case {
        double x0;
        const char* line;  // after the cabinet's name and sketch; "" for none
        int alu_fronts, doors;
    };
    for (const Case& c :
         {Case{0, "", 3, 0},
          Case{60, ": \"2AD\" asks for 2 aluminium drawers, and their set has 3: the set of 3 is built", 3, 0},
          Case{120, "", 3, 0},
          Case{180, ": \"5AD\" asks for 5 aluminium drawers, and their set has 3: the set of 3 is built", 3, 0},
          Case{240, ": two doors on its 20 cm front are each under 10 cm wide (a pair wants 30 cm or more); DR hangs "
                    "one, and the two written are built", 0, 2},
          // The last cabinet's end cover takes 1.8 cm off its front.
          Case{260, ": two doors on its 23.2 cm front are each under 11.6 cm wide (a pair wants 30 cm or more); DR "
                    "hangs one, and the two written are built", 0, 2}}) {
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, "a cabinet");
        if (*c.line) {
            EXPECT_TRUE(attention_has(k, cab + " (sketch \"Base run\")" + c.line)) << cab << c.line << lines(k);
        } else {
            EXPECT_FALSE(attention_has(k, cab + " ")) << cab << lines(k);
        }
        EXPECT_EQ(count_named(k, cab, "Alu_Front_"), c.alu_fronts) << cab << ":" << names_of(k.bodies, cab);
        EXPECT_EQ(count_named(k, cab, "Cabinet_Door"), c.doors) << cab << ":" << names_of(k.bodies, cab);
    }
    EXPECT_EQ(k.attention.size(), 4u) << lines(k);
    expect_sound(k);
}

// One cabinet of a run written TK100: its stone stands 10 cm above its
// neighbours', a slab at each height, and the summary says where the worktop
// steps. A run raised alike keeps one level and is not told.
TEST_F(AssembledWords, AWorktopThatStepsIsTold) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 3D TK100"},
                       {{120, 300, 180, 360}, "720mm 3D"}});
    boxes("Second run", {{{0, 100, 60, 160}, "720mm 3D TK100"}, {{60, 100, 120, 160}, "720mm 3D TK100"}});
    const auto k = build("worktop_step");
    const std::string raised = cabinet_at(k.bodies, 60, 298, 0, 8.0, "the raised cabinet");
    EXPECT_TRUE(attention_has(k, "the worktop steps at " + raised +
                                     " (sketch \"Base run\"): its plinth is 10 cm, its neighbours' 0"))
        << lines(k);
    EXPECT_EQ(lines_with(k, "the worktop steps"), 1) << lines(k);
    // The stone over the raised cabinet stands on it, the rest on the others.
    int high = 0, low = 0;
    for (const auto& o : k.bodies) {
        if (!starts(o.body.name, "Countertop") || o.body.box[1] < 290) continue;
        if (std::abs(o.body.box[2] - 82.0) < 0.05) {
            ++high;
            EXPECT_NEAR(o.body.box[0], 60.0, 0.05);
            EXPECT_NEAR(o.body.box[3], 120.0, 0.05);
        } else {
            ++low;
            EXPECT_NEAR(o.body.box[2], 72.0, 0.05) << o.body.name;
        }
    }
    EXPECT_EQ(high, 1);
    EXPECT_GE(low, 1);
    expect_sound(k);
}

// A 60 cm wall unit over a dishwasher beside a tall unit: the tall unit's
// side cover takes its 1.8 cm off the unit, which is built 58.2 cm wide, and
// the summary says so; the unit beside it keeps its drawn width, untold.
TEST_F(AssembledWords, AWallUnitNarrowedByATallUnitsCoverIsTold) {
    boxes("Base run", {{{0, 300, 60, 360}, "2100mm MO"}, {{60, 300, 120, 360}, "DW"}, {{120, 300, 180, 360}, "720mm 3D"}});
    boxes("Wall cabinets", {{{60, 325, 120, 360}, "UP Z1450 720mm DR"}, {{120, 325, 180, 360}, "UP Z1450 720mm DR"}},
          145);
    const auto k = build("narrowed_upper");
    const std::string upper = cabinet_at(k.bodies, 61.8, 323, 143.2, 2.0, "the wall unit beside the tall unit");
    EXPECT_TRUE(attention_has(k, upper + " (sketch \"Wall cabinets\"): the tall unit's cover beside it takes 1.8 cm "
                                         "off its left side: it is built 58.2 cm wide, not 60"))
        << lines(k);
    EXPECT_EQ(lines_with(k, "the tall unit's cover beside it"), 1) << lines(k);
    const Owned* base = body_of(k, upper, "Cabinet_Base");
    ASSERT_TRUE(base) << names_of(k.bodies, upper);
    EXPECT_NEAR(base->body.box[3] - base->body.box[0], 58.2, 0.05);
    expect_sound(k);
}

// The same wall unit alone at the end of its run: its own end cover takes
// its width off the other side too, and the summary says both.
TEST_F(AssembledWords, AWallUnitNarrowedOnBothSidesSaysBoth) {
    boxes("Base run", {{{0, 300, 60, 360}, "2100mm MO"}, {{60, 300, 120, 360}, "DW"}, {{120, 300, 180, 360}, "720mm 3D"}});
    boxes("Wall cabinets", {{{60, 325, 120, 360}, "UP Z1450 720mm DR"}}, 145);
    const auto k = build("narrowed_upper_alone");
    EXPECT_EQ(lines_with(k, "the tall unit's cover beside it"), 1) << lines(k);
    EXPECT_EQ(lines_with(k, "the tall unit's cover beside it takes 1.8 cm off its left side, and its own cover takes "
                            "1.8 cm off its right side: it is built 56.4 cm wide, not 60"),
              1)
        << lines(k);
    expect_sound(k);
}

// A peninsula standing out from a run into a drawn room: its cabinets'
// backs face the room, with no wall and no cabinet behind them, and the
// summary asks for a cover there; the run's cabinets against the wall are
// not told.
TEST_F(AssembledWords, APeninsulasBackFacingTheRoomIsTold) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 3D"}, {{60, 300, 120, 360}, "720mm 3D"}, {{120, 300, 180, 360}, "720mm 3D"}});
    boxes("Peninsula", {{{180, 180, 240, 240}, "720mm DR"}, {{180, 240, 240, 300}, "720mm DR"}});
    const auto k = build("peninsula");
    for (const double y0 : {180.0, 240.0}) {
        const std::string cab = cabinet_at(k.bodies, 178.2, y0 + 1.8 * (y0 == 180.0), 0, 2.0, "a peninsula cabinet");
        EXPECT_TRUE(attention_has(k, cab + "'s back faces the room: draw a CVR behind it (" + cab +
                                         " (sketch \"Peninsula\"))"))
            << cab << lines(k);
    }
    EXPECT_EQ(lines_with(k, "'s back faces the room"), 2) << lines(k);
    expect_sound(k);
}

// Window boxes drawn inside the room's outline against its side walls, one
// with its sill below the worktop before the base run's left end, one at the
// wall units' height reaching behind the fronts at the right end: a window
// lies in its wall's thickness, so a door hinged away from the wall opens
// all the way, base or wall unit, and the summary says nothing of it; a
// door hinged by the wall stops at 90° and is told so; an upper with no
// hinge written by the left wall is hung on its right, untold.
TEST_F(AssembledWords, ADoorBesideASideWallsWindowOpensAsItsHingeSideAllows) {
    boxes("Room", {{{0, 0, 400, 360}, ""}, {{0, 200, 10, 290}, "WINDOW1800x500"}, {{390, 250, 400, 320}, "WINDOW1000x1200"}});
    boxes("Base run", {{{0, 300, 60, 360}, "720mm DR HR"},
                       {{60, 300, 120, 360}, "720mm 3D"},
                       {{280, 300, 340, 360}, "720mm 3D"},
                       {{340, 300, 400, 360}, "720mm DR HR"}});
    boxes("Wall cabinets", {{{0, 325, 60, 360}, "UP Z1450 720mm DR"}, {{340, 325, 400, 360}, "UP Z1450 720mm DR HL"}},
          145);
    const auto k = build("side_windows");
    EXPECT_TRUE(has(k.summary, "2 windows")) << k.summary << lines(k);
    const std::string by_wall = cabinet_at(k.bodies, 340, 298, 0, 6.0, "the base cabinet hinged by the right wall");
    EXPECT_TRUE(attention_has(k, by_wall + " (sketch \"Base run\"): its door opens only to 90°: it meets the wall"))
        << lines(k);
    EXPECT_EQ(lines_with(k, "opens only to"), 1) << lines(k);
    // The upper by the left wall hangs on its right.
    const std::string upper = cabinet_at(k.bodies, 0, 323, 145, 6.0, "the wall unit by the left wall");
    int leaves = 0;
    for (const auto& o : k.bodies) {
        if (o.owner != upper || o.hinges.empty()) continue;
        ++leaves;
        for (const auto& h : o.hinges) EXPECT_GT(h[0], 0.5 * (o.body.box[0] + o.body.box[3])) << o.body.name;
    }
    EXPECT_EQ(leaves, 1) << names_of(k.bodies, upper);
    expect_sound(k);
}

// A cabinet too low to build, its door hinged by the room's wall: it is
// named among those not built, and no door-swing line speaks of its door; a
// built cabinet by the other wall keeps its line.
TEST_F(AssembledWords, ACabinetNotBuiltHasNoDoorSwingLine) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    boxes("Base run", {{{0, 300, 60, 360}, "100mm DR HL"},
                       {{60, 300, 120, 360}, "720mm 3D"},
                       {{280, 300, 340, 360}, "720mm 3D"},
                       {{340, 300, 400, 360}, "720mm DR HR"}});
    const auto k = build("not_built_swing");
    const std::string narrow = "Cabinet 1 (sketch \"Base run\")";
    EXPECT_TRUE(attention_has(k, "Not built: Cabinet 1: it is 10.0 cm high")) << lines(k);
    EXPECT_FALSE(attention_has(k, narrow + ": its door opens only to")) << lines(k);
    const std::string built = cabinet_at(k.bodies, 340, 298, 0, 6.0, "the cabinet by the right wall");
    EXPECT_TRUE(attention_has(k, built + " (sketch \"Base run\"): its door opens only to 90°: it meets the wall"))
        << lines(k);
    EXPECT_EQ(lines_with(k, "opens only to"), 1) << lines(k);
    expect_sound(k);
}

}  // namespace
