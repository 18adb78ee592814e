// CTest label: assembled
// Drawers and covers of built kitchens read back as a cabinet maker checks
// them (the kitchen checks of test_support_assembled.h): every drawer box
// passes what stands before it as it is pulled out (the face frame's rails,
// its own front, a framed door beyond a blind corner), and a drawn cover
// panel fills only the room no other cabinet takes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "morvel/addin_tests/test_support_assembled.h"

namespace {

using namespace morvel::test_assembled;

class AssembledDrawers : public Assembled {
protected:
    // The wooden boxes of a cabinet by their number: the z band of their
    // parts and the parts.
    struct Box {
        double z0 = 1e9, z1 = -1e9;
        std::vector<const Owned*> parts;
    };
    static std::map<int, Box> boxes_of(const Built& k, const std::string& cab) {
        static const std::regex part_re("Drawer_(\\d+)_(Front|Back|Left|Right|Base)");
        std::map<int, Box> out;
        std::smatch m;
        for (const auto& o : k.bodies) {
            if (o.owner != cab || !std::regex_match(o.body.name, m, part_re)) continue;
            Box& b = out[std::stoi(m[1].str())];
            b.z0 = std::min(b.z0, o.body.box[2]);
            b.z1 = std::max(b.z1, o.body.box[5]);
            b.parts.push_back(&o);
        }
        return out;
    }

    // Every box of a face-framed cabinet stands clear of the rails of its
    // frame column, within the opening before it, behind the front of its
    // number (the shared drawer check pulls each out with that front).
    // Returns the boxes found.
    static std::size_t expect_framed_boxes_pass(const Built& k, const std::string& cab) {
        static const std::regex part_re("Drawer_(\\d+)_(Front|Back|Left|Right|Base)");
        auto mid = [](const Owned* o, int q) { return 0.5 * (o->body.box[q] + o->body.box[q + 3]); };
        std::vector<const Owned*> rails, fronts, parts;
        for (const auto& o : k.bodies) {
            if (o.owner != cab) continue;
            if (starts(o.body.name, "Face_Frame_Rail")) rails.push_back(&o);
            if (morvel::body_names::drawer_front(o.body.name) == morvel::body_names::DrawerFront::FaceFrame) fronts.push_back(&o);
            if (std::regex_match(o.body.name, part_re)) parts.push_back(&o);
        }
        if (rails.empty()) return 0;
        const int u = 1 - plate_axis(rails.front()->body);  // across the frame
        auto in_column = [&](const Owned* o, const Owned* rail) {
            return mid(o, u) > rail->body.box[u] && mid(o, u) < rail->body.box[u + 3];
        };
        // The boxes by their column (its bottom rail) and number.
        std::map<std::pair<const Owned*, int>, Box> boxes;
        std::smatch m;
        for (const Owned* p : parts) {
            const Owned* column = nullptr;
            for (const Owned* r : rails)
                if (r->body.name == "Face_Frame_Rail_Bottom" && in_column(p, r)) column = r;
            if (!column) {
                ADD_FAILURE() << cab << "/" << p->body.name << " stands behind no frame column";
                continue;
            }
            std::regex_match(p->body.name, m, part_re);
            Box& b = boxes[{column, std::stoi(m[1].str())}];
            b.z0 = std::min(b.z0, p->body.box[2]);
            b.z1 = std::max(b.z1, p->body.box[5]);
            b.parts.push_back(p);
        }
        for (const auto& [key, b] : boxes) {
            const int n = key.second;
            for (const Owned* r : rails) {
                if (!in_column(b.parts.front(), r)) continue;
                EXPECT_LE(std::min(b.z1, r->body.box[5]) - std::max(b.z0, r->body.box[2]), 1e-6)
                    << cab << " box " << n << " (z " << b.z0 << " to " << b.z1 << ") runs into the rail at z "
                    << r->body.box[2] << " to " << r->body.box[5];
            }
            const Owned* front = nullptr;
            for (const Owned* f : fronts)
                if (in_column(f, key.first) && f->body.box[2] < 0.5 * (b.z0 + b.z1) &&
                    f->body.box[5] > 0.5 * (b.z0 + b.z1))
                    front = f;
            if (!front) {
                ADD_FAILURE() << cab << " box " << n << " has no front before it";
                continue;
            }
            EXPECT_EQ(morvel::body_names::drawer_front_of(front->body.name), std::to_string(n))
                << cab << " box " << n << " stands behind " << front->body.name;
        }
        return boxes.size();
    }
};

// Face-framed drawers: each box fits its frame opening, clear of the rails
// above and below, also in a raised run and a compartment; where the rails
// of as many drawers as written would leave openings no box passes, the
// column takes fewer and the summary says so.
TEST_F(AssembledDrawers, FaceFramedDrawerBoxesPassBetweenTheRails) {
    auto sk = rect_sketch("Base run",
                          {{0, 300, 45, 360}, {45, 300, 105, 360}, {105, 300, 165, 360}, {165, 300, 255, 360}},
                          {{"720mm FF 10 drawers", {4, 310}},
                           {"720mm FF 4D TK100", {49, 310}},
                           {"720mm FF 3D", {109, 310}},
                           {"720mm FF", {169, 345}},
                           {"10 drawers", {169, 310}},
                           {"3D", {214, 310}}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(210, 300), P(210, 360))->isConstruction(true);
    const auto k = build("framed_drawers");
    struct Case {
        double x0;
        const char* told;  // "": nothing of its drawers
        std::size_t boxes;
    };
    for (const Case& c :
         {Case{0, ": 10 drawers behind a face frame leave openings of 3.0 cm between its rails, lower than the 8.0 cm "
                  "a drawer takes: 5 drawers are built",
               5},
          Case{45, "", 4}, Case{105, "", 3},
          Case{165, ": compartment 1: 10 drawers behind a face frame leave openings of 3.0 cm between its rails, "
                    "lower than the 8.0 cm a drawer takes: 5 drawers are built",
               8}}) {
        SCOPED_TRACE(c.x0);
        const std::string cab = cabinet_at(k.bodies, c.x0, 296, 0, 6.0, "a framed drawer unit");
        if (cab.empty()) continue;
        if (*c.told)
            EXPECT_TRUE(attention_has(k, cab + c.told)) << cab << lines(k);
        else
            EXPECT_FALSE(attention_has(k, cab + ":")) << cab << lines(k);
        EXPECT_EQ(expect_framed_boxes_pass(k, cab), c.boxes) << cab << ":" << names_of(k.bodies, cab);
    }
    expect_sound(k);
}

// Aluminium drawers keep inside their carcass: slides longer than its
// inside depth are built at the longest 5 cm step that fits and told, in a
// whole cabinet as in a compartment, and nothing runs through the back into
// the wall behind; slides that fit are built as written, untold. Where not
// even the shortest fits, the cabinet is refused, saying so.
TEST_F(AssembledDrawers, AluminiumSlidesStayInsideTheirCarcass) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    auto sk = rect_sketch("Base run",
                          {{0, 300, 60, 360}, {60, 300, 120, 360}, {120, 300, 180, 360}, {180, 300, 240, 360},
                           {240, 300, 300, 360}, {300, 300, 400, 360}, {0, 100, 22, 160}},
                          {{"720mm 3AD PGH450", {4, 310}},
                           {"720mm 3AD PGH550", {64, 310}},
                           {"720mm 3AD PGH600", {124, 310}},
                           {"720mm 3AD PGH650", {184, 310}},
                           {"720mm 3AD PGH700", {244, 310}},
                           {"720mm PGH700 3AD", {304, 310}},
                           {"2DR", {354, 310}},
                           {"720mm 3AD", {4, 120}}});
    sk->sketchCurves()->sketchLines()->addByTwoPoints(P(350, 300), P(350, 360))->isConstruction(true);
    const auto k = build("alu_slides");
    struct Case {
        double x0;
        const char* who;    // after the cabinet's name: "" for the whole cabinet
        double asked, built;  // slide lengths, cm
    };
    for (const Case& c : {Case{0, "", 45, 45}, Case{60, "", 55, 55}, Case{120, "", 60, 55}, Case{180, "", 65, 55},
                          Case{240, "", 70, 55}, Case{300, ": compartment 1", 70, 55}}) {
        SCOPED_TRACE(c.x0);
        const std::string cab = cabinet_at(k.bodies, c.x0, 298, 0, 6.0, "an aluminium drawer unit");
        if (cab.empty()) continue;
        const std::string told = cab + c.who + ": its " + std::to_string(static_cast<int>(c.asked)) +
                                 " cm aluminium drawer slides are longer than its ";
        EXPECT_EQ(attention_has(k, told), c.built < c.asked) << lines(k);
        if (c.built < c.asked) {
            EXPECT_TRUE(attention_has(k, told + "59.4 cm inside depth: " + std::to_string(static_cast<int>(c.built)) +
                                             " cm slides are built, the longest that fits"))
                << lines(k);
        }
        int floors = 0;
        for (const auto& o : k.bodies) {
            if (o.owner != cab || !starts(o.body.name, "Alu_Bottom_")) continue;
            ++floors;
            EXPECT_NEAR(o.body.box[4] - 300.0, c.built, 1e-6) << o.body.name;
        }
        EXPECT_EQ(floors, 3) << names_of(k.bodies, cab);
    }
    EXPECT_TRUE(attention_has(k, "no aluminium drawer slide fits its 21.4 cm inside depth (the shortest made is 25 cm)"))
        << lines(k);
    expect_clear_of_walls(k.bodies);
    expect_sound(k);
}

// A narrow tall unit with drawers between two base units of one height
// (1412: a 40 cm one, its aluminium drawers the height of the stone): the
// stone stops at each side of it, not bridged before its fronts, so its
// drawers pull out past no stone and no hole is left where it stands.
TEST_F(AssembledDrawers, ATallUnitsDrawersBetweenBaseUnitsPullPastNoStone) {
    boxes("Room", {{{0, 0, 400, 360}, ""}});
    boxes("Base run", {{{0, 300, 80, 360}, "780mm 2DR"},
                       {{80, 300, 120, 360}, "2100mm 3AD PGH250"},
                       {{120, 300, 180, 360}, "780mm 3D"}});
    const auto k = build("tall_between_bases");
    const std::string tall = cabinet_at(k.bodies, 80, 298, 0, 6.0, "the tall unit");
    int slabs = 0;
    for (const auto& o : k.bodies)
        if (starts(o.body.name, "Countertop")) {
            ++slabs;
            EXPECT_TRUE(o.body.box[3] <= 80.0 + 0.05 || o.body.box[0] >= 120.0 - 0.05)
                << o.body.name << " runs before " << tall << " from x " << o.body.box[0] << " to " << o.body.box[3];
        }
    EXPECT_EQ(slabs, 2) << lines(k);
    expect_clear_of_walls(k.bodies);
    expect_sound(k);
}

// Gola drawers: each box stands behind its own front at the dialog's box
// height; only a box whose front is lower than the box is cut to it, and
// the summary names that box alone.
TEST_F(AssembledDrawers, GolaBoxesStandBehindTheirOwnFronts) {
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 4D G"},
                       {{60, 300, 120, 360}, "720mm 3D G"},
                       {{120, 300, 180, 360}, "720mm 2D G"}});
    const auto k = build("gola_boxes");
    EXPECT_FALSE(attention_has(k, "built")) << lines(k);
    for (const double x0 : {0.0, 60.0, 120.0}) {
        const std::string cab = cabinet_at(k.bodies, x0, 298, 0, 6.0, "a gola drawer unit");
        if (cab.empty()) continue;
        const auto boxes = boxes_of(k, cab);
        EXPECT_GE(boxes.size(), 2u) << cab;
        for (const auto& [n, b] : boxes) {
            EXPECT_NEAR(b.z1 - b.z0, 10.0, 1e-6) << cab << " box " << n;
            const Owned* front = body_of(k, cab, "Drawer_" + std::to_string(n) + "_Front_Panel");
            ASSERT_TRUE(front) << cab << ":" << names_of(k.bodies, cab);
            EXPECT_GE(b.z0, front->body.box[2] - 1e-6) << cab << " box " << n;
            EXPECT_LE(b.z1, front->body.box[5] + 1e-6) << cab << " box " << n;
        }
    }
    expect_sound(k);
}

// A drawer unit whose end meets a blind corner's front, and a face-framed
// cabinet beyond the corner's door on its run: the drawer fronts stop short
// of that framed door's band, which stands the frame's thickness further
// out than the corner's own door, and the boxes keep out of it on slide
// spacers, so each drawer pulls its whole travel past both; the drawer
// under a built-under oven as well.
TEST_F(AssembledDrawers, DrawersBesideABlindCornerPullPastAFramedDoorBeyondIt) {
    struct Case {
        const char* codes;
        const char* front;  // a drawer front of the unit
    };
    for (const Case& c : {Case{"720mm 3D", "Drawer_3_Front_Panel"}, Case{"720mm 1D+2DR", "Drawer_1_Front_Panel"},
                          Case{"720mm ST OV500", "Drawer_1_Front_Panel"}}) {
        SCOPED_TRACE(c.codes);
        TearDown();
        SetUp();
        boxes("Base run",
              {{{0, 300, 100, 360}, "720mm"}, {{100, 300, 160, 360}, "720mm FF DR"}, {{0, 240, 60, 300}, c.codes}});
        const auto k = build("corner_framed_beyond");
        const std::string cab = cabinet_at(k.bodies, 0, 240, 0, 6.0, c.codes);
        const Owned* front = body_of(k, cab, c.front);
        ASSERT_TRUE(front) << names_of(k.bodies, cab);
        // The framed door stands 1.905 + 1.8 cm before y 300; the front keeps
        // the side reveal short of it, and so do the boxes.
        const double band = 300.0 - 1.905 - 1.8;
        EXPECT_NEAR(front->body.box[4], band - 0.3, 1e-6);
        for (const auto& [n, b] : boxes_of(k, cab))
            for (const Owned* p : b.parts) EXPECT_LE(p->body.box[4], band - 0.3 + 0.01) << cab << "/" << p->body.name;
        EXPECT_TRUE(std::any_of(k.bodies.begin(), k.bodies.end(), [&](const Owned& o) {
            return o.owner == cab && starts(o.body.name, "Drawer_Slide_Spacer_R");
        })) << names_of(k.bodies, cab);
        expect_sound(k);
    }
}

// A CVR written first among a base cabinet's texts under a wall unit: the
// cover holds, and a cover as thick as the cabinet is deep is no board the
// shop buys or cuts: it is not built, told with what mends it (the strip's
// width, or the CVR taken off to build the cabinet), and nothing stands in
// the wall unit over it. A strip of a stocked board drawn there stops
// under the wall unit's bottom cover rather than rising through it.
TEST_F(AssembledDrawers, ACoverUnderAWallUnitTakesNoneOfItsPlace) {
    rect_sketch("Base run", {{0, 300, 80, 360}, {80, 300, 140, 360}},
                {{"CVR", {4, 310}}, {"2 doors", {4, 316}}, {"3 shelf", {4, 322}}, {"720mm 3D", {84, 310}}});
    boxes("Wall cabinets", {{{0, 325, 80, 360}, "UP Z1450 720mm 2DR"}}, 145);
    const auto k = build("cover_first");
    EXPECT_TRUE(attention_has(k, "Not built: Cabinet 1: the cover strip is drawn 60.0 cm wide, so its panel would be "
                                 "600 mm thick, thicker than any board the shop stocks (it stocks 6, 16, 18, 19, 50 "
                                 "mm): draw the strip 1.8 cm wide for a 18 mm panel, or remove \"CVR\" to build the "
                                 "cabinet \"2 doors\", \"3 shelf\" describe"))
        << lines(k);
    for (const auto& o : k.bodies) EXPECT_NE(o.body.name, "Cabinet_MDF_Cover_Panel") << o.owner;
    const std::string wall = cabinet_at(k.bodies, 0, 323, 145.0, 3.0, "the wall unit");
    EXPECT_TRUE(body_of(k, wall, "Cabinet_Door_1")) << names_of(k.bodies, wall);
    expect_sound(k);
    expect_fronts_clear_of_covers(k.bodies);

    TearDown();
    SetUp();
    rect_sketch("Base run", {{0, 300, 1.8, 360}, {1.8, 300, 80, 360}}, {{"CVR", {0.5, 310}}, {"720mm 3D", {10, 310}}});
    boxes("Wall cabinets", {{{0, 325, 80, 360}, "UP Z1450 720mm 2DR"}}, 145);
    const auto thin = build("cover_strip_under");
    const Owned* panel = nullptr;
    for (const auto& o : thin.bodies)
        if (o.body.name == "Cabinet_MDF_Cover_Panel") panel = &o;
    ASSERT_TRUE(panel) << lines(thin);
    EXPECT_NEAR(panel->body.box[2], 0.0, 1e-6);
    EXPECT_NEAR(panel->body.box[5], 145.0 - 1.8, 1e-6);
    EXPECT_TRUE(attention_has(thin, panel->owner + " (sketch \"Base run\"): the cover strip stops at 143.2 cm, under "))
        << lines(thin);
    expect_sound(thin);
}

// A plate of Cabinet 1 as a box, cm.
Owned slab(const std::string& name, double x0, double y0, double z0, double x1, double y1, double z1) {
    StepBody b{name, (x1 - x0) * (y1 - y0) * (z1 - z0), {x0, y0, z0, x1, y1, z1},
               BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), x1 - x0, y1 - y0, z1 - z0).Shape(), 1.0};
    return Owned{"Cabinet 1", b, {}, {}};
}

// A part turned `deg` about the vertical through the origin, its box the
// turned shape's.
Owned turned(Owned o, double deg) {
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), deg * M_PI / 180.0);
    o.body.shape = o.body.shape.Moved(TopLoc_Location(turn));
    Bnd_Box b;
    BRepBndLib::AddOptimal(o.body.shape, b, false, false);
    b.Get(o.body.box[0], o.body.box[1], o.body.box[2], o.body.box[3], o.body.box[4], o.body.box[5]);
    return o;
}

// What the drawer check says of the bodies, each failure's message.
std::vector<std::string> pull_findings(const std::vector<Owned>& bodies) {
    ::testing::TestPartResultArray told;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &told);
        expect_drawers_pull(bodies);
    }
    std::vector<std::string> out;
    for (int i = 0; i < told.size(); ++i) out.push_back(told.GetTestPartResult(i).message());
    return out;
}

// The shared drawer check pulls every kind of drawer front the builders
// name with the box behind it: a box whose side runs into a rail just behind
// its front is found whatever the front's kind, a clear one passes.
TEST(DrawerCheck, PullsEveryKindOfFrontWithItsBox) {
    struct Case {
        const char* front;
        const char* box;
    };
    for (const Case& c : {Case{"Drawer_1_Front_Panel", "Drawer_1_Left"}, Case{"Tower_Drawer_1_Front_Panel", "Drawer_1_Left"},
                          Case{"Comp1_Drawer_1_Front_Panel", "Drawer_1_Left"}, Case{"Drawer_Front_Panel_1", "Drawer_1_Left"},
                          Case{"Alu_Front_Middle", "Alu_Bottom_Middle"}}) {
        SCOPED_TRACE(c.front);
        // The front before the carcass line (y 0), its box behind it, pulled out to -y.
        std::vector<Owned> bodies{slab(c.front, 0, -1.8, 10, 40, 0, 30), slab(c.box, 2, 0.5, 12, 3.5, 45, 28)};
        expect_drawers_pull(bodies);
        // A rail behind the front, across the box's top: the box meets it.
        bodies.push_back(slab("Face_Frame_Rail_Mid", 0, 0.2, 26, 40, 2.0, 29));
        const auto told = pull_findings(bodies);
        bool met = false;
        for (const auto& m : told)
            met = met || has(m, "/Drawer_1_Left pulled 2.5 cm meets Cabinet 1/Face_Frame_Rail_Mid") ||
                  has(m, "/Alu_Bottom_Middle pulled 2.5 cm meets Cabinet 1/Face_Frame_Rail_Mid");
        EXPECT_TRUE(met) << told.size() << " failures told";
    }
}

// A drawer of a run on an angled wall is pulled out along its own front's
// normal, off the plan's axes: it passes its neighbour's front beside it,
// and meets a post standing before it (which a pull along a plan axis
// passed by).
TEST(DrawerCheck, PullsATurnedDrawerAlongItsFront) {
    for (const double deg : {45.0, -30.0}) {
        SCOPED_TRACE(deg);
        // Before the turn: its front at y -1.8..0, its box behind, out to -y;
        // the next cabinet's front 1 cm beyond its right edge.
        std::vector<Owned> bodies{slab("Drawer_1_Front_Panel", 0, -1.8, 10, 40, 0, 30),
                                  slab("Drawer_1_Left", 2, 0.5, 12, 3.6, 45, 28),
                                  slab("Drawer_1_Right", 36.4, 0.5, 12, 38, 45, 28),
                                  slab("Drawer_1_Base", 3.6, 0.5, 12, 36.4, 45, 12.6),
                                  slab("Drawer_1_Back", 3.6, 43.4, 12, 36.4, 45, 28)};
        Owned next = slab("Drawer_1_Front_Panel", 41, -1.8, 10, 81, 0, 30);
        next.owner = "Cabinet 2";
        bodies.push_back(next);
        for (auto& b : bodies) b = turned(b, deg);
        EXPECT_EQ(pull_findings(bodies), std::vector<std::string>{});
        Owned post = turned(slab("Post", 18, -32, 0, 22, -28, 40), deg);
        post.owner = "Cabinet 3";
        bodies.push_back(post);
        bool met = false;
        for (const auto& m : pull_findings(bodies)) met = met || has(m, "meets Cabinet 3/Post");
        EXPECT_TRUE(met);
    }
}

// Each drawer is pulled with the whole of its own box and with no part of
// another's: a front cut short at an inside corner, its box's side beyond
// its edge between the carcass sides, and two compartments' drawers of one
// number side by side, pass; a rail before one box is found on that box.
TEST(DrawerCheck, FormsEachDrawerFromItsOwnBox) {
    // A box behind the front (y 0) at x0..x1, 44 cm deep, pulled out to -y.
    auto box = [](double x0, double x1) {
        return std::vector<Owned>{slab("Drawer_1_Front", x0, 0.5, 12, x1, 2, 28),
                                  slab("Drawer_1_Left", x0, 2, 12, x0 + 1.6, 44, 28),
                                  slab("Drawer_1_Right", x1 - 1.6, 2, 12, x1, 44, 28),
                                  slab("Drawer_1_Back", x0, 44, 12, x1, 45.6, 28),
                                  slab("Drawer_1_Base", x0 + 0.8, 2, 12, x1 - 0.8, 44, 12.6)};
    };
    struct Case {
        const char* what;
        std::vector<Owned> fronts;
        std::vector<std::pair<double, double>> boxes;
    };
    const std::vector<Case> cases{
        {"front cut short of the box's right side", {slab("Drawer_1_Front_Panel", 0, -1.8, 10, 36, 0, 30)}, {{2, 38}}},
        {"two compartments",
         {slab("Comp1_Drawer_1_Front_Panel", 0, -1.8, 10, 40, 0, 30),
          slab("Comp2_Drawer_1_Front_Panel", 41, -1.8, 10, 81, 0, 30)},
         {{2, 38}, {43, 79}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Owned> bodies = c.fronts;
        for (const auto& [x0, x1] : c.boxes)
            for (auto& part : box(x0, x1)) bodies.push_back(std::move(part));
        EXPECT_EQ(pull_findings(bodies), std::vector<std::string>{});
        // A rail behind the last front, across its box's top.
        bodies.push_back(slab("Face_Frame_Rail_Mid", c.boxes.back().first, 0.2, 26, c.boxes.back().second, 2.0, 29));
        int pulled = 0;
        for (const auto& m : pull_findings(bodies))
            if (has(m, " cm meets ")) {
                ++pulled;
                EXPECT_TRUE(has(m, "meets Cabinet 1/Face_Frame_Rail_Mid")) << m;
            }
        EXPECT_GT(pulled, 0);
    }
}

}  // namespace
