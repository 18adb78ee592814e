// CTest label: tall_units
// The corner builder: the frame of an L footprint and the blind-corner
// cabinet (both hands, upper with gola, refusals, only its own bodies cut).
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "morvel/builders/features.h"
#include "morvel/builders/test_support_dialog.h"
#include "trade/bandrules.h"
#include "takeoff/parts.h"

namespace morvel::builders::testing {
namespace {

using corner_plan::Vec3;

// An empty fixture, so that the frame tests run under their own suite name with the `builder` they
// call ready.
class Corner : public DialogTest {};

// The L most frame tests start from: 100 along x, 120 along y, both arms 60 deep. Index 0 is the
// outer corner and index 3, at (60, 60), the inner one, so a test can bend one corner by its
// index.
std::vector<Vec3> ring_example() {
    return {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {60, 60, 0}, {60, 120, 0}, {0, 120, 0}};
}

void expect_frame(const std::optional<corner_plan::LFrame>& f, double Lx, double Ly, double Dx, double Dy, Vec3 wd,
                  Vec3 dd, Vec3 o, double tol = 1e-9) {
    // An ASSERT leaves only this helper: the failure is recorded, the frame is not dereferenced,
    // and the calling test goes on with its next ring.
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->Lx, Lx, tol);
    EXPECT_NEAR(f->Ly, Ly, tol);
    EXPECT_NEAR(f->Dx, Dx, tol);
    EXPECT_NEAR(f->Dy, Dy, tol);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(f->width_dir[i], wd[i], tol) << i;
        EXPECT_NEAR(f->depth_dir[i], dd[i], tol) << i;
        EXPECT_NEAR(f->origin[i], o[i], tol) << i;
    }
}

TEST_F(Corner, LFrameOfTheExampleRingWhateverItsStartAndWinding) {
    auto ring = ring_example();
    // Six starts times two windings make twelve rings of the same L, and each must give the same
    // frame.
    for (int start = 0; start < 6; ++start) {
        for (bool reverse : {false, true}) {
            std::vector<Vec3> r;
            // Adding 6 before taking k away keeps the index from going negative: start 2 reversed
            // reads corners 2, 1, 0, 5, 4, 3.
            for (int k = 0; k < 6; ++k) r.push_back(ring[(start + (reverse ? 6 - k : k)) % 6]);
            SCOPED_TRACE(std::to_string(start) + (reverse ? " clockwise" : ""));
            expect_frame(builder._derive_L_frame(r), 100, 120, 60, 60, {1, 0, 0}, {0, 1, 0}, {0, 0, 0});
        }
    }
}

TEST_F(Corner, LFrameOfMirroredSkewedRaisedAndVerticalRings) {
    // The outer corner is now (200, 0) and the arms run along +y and -x. Width is the +y arm,
    // because width × depth must point up: (0,1,0) × (-1,0,0) = (0,0,1). Taking the arms the other
    // way round would turn the frame upside down.
    expect_frame(builder._derive_L_frame(
                     {{200, 0, 0}, {200, 120, 0}, {140, 120, 0}, {140, 60, 0}, {100, 60, 0}, {100, 0, 0}}),
                 120, 100, 60, 60, {0, 1, 0}, {-1, 0, 0}, {200, 0, 0});
    auto skew = ring_example();
    // Moving the Y arm's far outer corner 5 sideways tilts that wall by about 2.4 degrees, which
    // is within the allowed skew.
    skew[5] = {5, 120, 0};
    auto f = builder._derive_L_frame(skew);
    ASSERT_TRUE(f);
    // Lengths follow the drawn edges: √(5² + 120²) = 120.104 for the wall, and 60 - 5 = 55 for the
    // arm's end.
    EXPECT_NEAR(f->Ly, 120.104, 1e-3);
    EXPECT_NEAR(f->Dy, 55, 1e-9);
    // The depth direction follows the tilted wall, (5, 120) / 120.104, and is not squared up to
    // the width direction.
    EXPECT_NEAR(f->depth_dir[0], 0.0416, 1e-4);
    EXPECT_NEAR(f->depth_dir[1], 0.9991, 1e-4);
    auto inner = ring_example();
    // With the inner corner pulled to (55, 60) both depths still read 60, so they come from the
    // arms' end edges and not from the inner corner.
    inner[3] = {55, 60, 0};
    expect_frame(builder._derive_L_frame(inner), 100, 120, 60, 60, {1, 0, 0}, {0, 1, 0}, {0, 0, 0});
    auto raised = ring_example();
    // A ring lifted off the floor keeps its sizes and directions; only the origin takes the
    // height.
    for (auto& p : raised) p[2] = 5;
    expect_frame(builder._derive_L_frame(raised), 100, 120, 60, 60, {1, 0, 0}, {0, 1, 0}, {0, 0, 5});
    // The same L standing upright in the xz plane is accepted too, with its depth direction along
    // +z: the frame lies in the ring's own plane.
    expect_frame(builder._derive_L_frame({{0, 0, 0}, {100, 0, 0}, {100, 0, 60}, {60, 0, 60}, {60, 0, 120}, {0, 0, 120}}),
                 100, 120, 60, 60, {1, 0, 0}, {0, 0, 1}, {0, 0, 0});
}

TEST_F(Corner, LFrameRefusesWhatIsNoCleanL) {
    // A ring closed by repeating its first corner has seven points and is refused, so callers pass
    // each corner once.
    auto seven = ring_example();
    seven.push_back(seven.front());
    auto doubled = ring_example();
    // Two equal neighbours keep the count at six but leave an edge of length zero, which has no
    // direction.
    doubled[2] = doubled[1];
    // These give no frame instead of throwing. The rectangle has six points, but two of them lie
    // halfway along straight sides and are no corners.
    const std::vector<std::vector<Vec3>> cases = {
        {},
        {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {60, 60, 0}, {0, 60, 0}},
        seven,
        doubled,
        {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 60, 0}, {50, 60, 0}, {0, 60, 0}},  // a rectangle
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},          // no area
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(builder._derive_L_frame(cases[i])) << i;
    auto bad = ring_example();
    // A coordinate that is not a number is an error, unlike a readable ring that merely is no L,
    // so this one must throw.
    bad[4][1] = std::nan("");
    EXPECT_THROW(builder._derive_L_frame(bad), std::invalid_argument);
}

class BlindCorner : public Corner {
protected:
    // Builds one cabinet 100 wide, 72 high and 58 deep from 1.8 board. The structure depth 57.4 is
    // the depth less the 0.6 back. `comp` and `floor` are read at the call, so a test can swap
    // them first.
    BuildStatus build(morvel::code_words::CornerType type, const BuildChoices& in, Bodies& list, double shoulder = 40,
                      std::optional<bool> gola = std::nullopt) {
        return builder._build_corner_cabinet(ui(), design, in, comp, floor, type, 100, 72, 58, 1.8, shoulder, 0.6,
                                             57.4, list, gola);
    }
};

TEST_F(BlindCorner, BothHandsOfTheWorkedExample) {
    // For the left hand the shoulder of 40 covers x from 100 - 40 = 60 to the right side's inner
    // face at 98.2, and the door spans 0 to 60 less 0.3 at each end. The right hand mirrors this:
    // panel 1.8 to 40, door 40.3 to 99.7.
    for (const auto& [type, sx0, sx1, dx0, dx1] :
         {std::tuple{morvel::code_words::CornerType::Left, 60.0, 98.2, 0.3, 59.7},
          std::tuple{morvel::code_words::CornerType::Right, 1.8, 40.0, 40.3, 99.7}}) {
        const std::string word(morvel::code_words::word(type));
        SCOPED_TRACE(word);
        comp = new_component(word);
        // The sketch plane has to come from the new component, not from the one used for the
        // previous hand.
        floor = comp->xYConstructionPlane();
        auto in = dialog([](const Inputs& i) { check(i, "cabinetDoor", true); });
        Bodies list;
        EXPECT_TRUE(build(type, in, list).built);
        std::vector<std::string> names;
        for (const auto& b : list) names.push_back(b->name());
        // The order in the list is checked along with the names: carcass first, then the shoulder
        // panel, the door last.
        EXPECT_EQ(names, (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                   "Cabinet_Back", "Cabinet_Top", "Cabinet_Shoulder_Panel",
                                                   "Corner_Cabinet_Door"}));
        // The panel stands between base and top, z 1.8 to 72 - 1.8 = 70.2, with its face flush
        // with the cabinet's front at y = 0.
        expect_box(named(list, "Cabinet_Shoulder_Panel"), {sx0, 0, 1.8, sx1, 1.8, 70.2});
        // The door hangs in front of the carcass, y -1.8 to 0, and ends 0.45 below the top: 72 -
        // 0.45 = 71.55.
        expect_box(named(list, "Corner_Cabinet_Door"), {dx0, -1.8, 0, dx1, 0, 71.55});
        expect_box(named(list, "Cabinet_Back"), {0, 57.4, 0, 100, 58, 72});
        EXPECT_TRUE(sketch(comp, "Corner_Cabinet_Front_Mouldline"));
    }
}

TEST_F(BlindCorner, UpperWithGolaCutsOnlyItsOwnOpenSide) {
    // Another cabinet's side and top already in the list stay whole.
    auto other = new_component("Other");
    // The foreign bodies carry the same names as the new cabinet's own, so a cut that picked its
    // bodies by name from the whole list would hit them.
    Bodies list{box_body(other, 0, 0, 1.8, 50, 0, 72, "Cabinet_Left_Side"),
                box_body(other, 0, 0, 60, 50, 70.2, 1.8, "Cabinet_Top")};
    const double other_side = list[0]->volume(), other_top = list[1]->volume();
    auto in = dialog([](const Inputs& i) {
        check(i, "cabinetDoor", true);
        check(i, "isUpperCabinet", true);
    });
    EXPECT_TRUE(build(morvel::code_words::CornerType::Left, in, list, 40, true).built);
    // The search starts after the two foreign bodies. For an upper cabinet with gola the door runs
    // from 1.8 below the carcass up to 68.2.
    expect_box(named(Bodies(list.begin() + 2, list.end()), "Corner_Cabinet_Door"), {0.3, -1.8, -1.8, 59.7, 0, 68.2});
    EXPECT_NEAR(list[0]->volume(), other_side, 1e-9);
    EXPECT_NEAR(list[1]->volume(), other_top, 1e-9);
    auto own_left = body(comp, "Cabinet_Left_Side");
    auto own_right = body(comp, "Cabinet_Right_Side");
    // A whole side panel is 1.8 x 57.4 x 68.4, its height being 72 less base and top. The opening
    // is on the left, so only the left side may lose material.
    EXPECT_LT(own_left->volume(), 1.8 * 57.4 * 68.4 - 1e-6);
    EXPECT_NEAR(own_right->volume(), 1.8 * 57.4 * 68.4, 1e-6);
}

TEST_F(BlindCorner, NoDoorGivesSixBodiesAndBadShouldersAreRefused) {
    Bodies list;
    // The gola box and the override are both on, but without the cabinetDoor box there is still no
    // seventh body.
    auto in = dialog([](const Inputs& i) { check(i, "cabinetGolaHandle", true); });
    EXPECT_TRUE(build(morvel::code_words::CornerType::Left, in, list, 40, true).built);
    EXPECT_EQ(list.size(), 6u);
    // The bounds are exclusive: 1.8 (the thickness) and 98.2 (100 - 1.8) are refused just like 0.5
    // and 120.
    for (double shoulder : {1.8, 0.5, 98.2, 120.0}) {
        Bodies none;
        const auto before = box_texts().size();
        auto st = build(morvel::code_words::CornerType::Left, in, none, shoulder);
        EXPECT_FALSE(st.built) << shoulder;
        EXPECT_TRUE(none.empty());
        // One refusal shows exactly one box, so the count taken before the call must grow by one.
        ASSERT_EQ(box_texts().size(), before + 1);
        EXPECT_EQ(box_texts().back().rfind("Corner cabinet creation failed: shoulder width", 0), 0u)
            << box_texts().back();
    }
}

}  // namespace
}  // namespace morvel::builders::testing

namespace morvel::builders::testing {
namespace {

class LCorner : public DialogTest {
protected:
    // The arms differ on purpose in the checks that follow: the X arm is 60 deep, the Y arm 58, so
    // swapped depths give wrong numbers.
    BuildStatus build(const BuildChoices& in, Bodies& list, std::optional<bool> gola = std::nullopt, int shelves = 2,
                      double Lx = 120, double Ly = 100, double Dx = 60, double Dy = 58) {
        return builder._build_L_corner_cabinet(ui(), design, in, comp, floor, Lx, Ly, Dx, Dy, 72, 1.8, 0.6, shelves,
                                               list, gola);
    }
};

TEST_F(LCorner, WorkedExampleWithGola) {
    auto in = dialog([](const Inputs& i) { check(i, "cabinetDoor", true); });
    Bodies list;
    ASSERT_TRUE(build(in, list, true).built);
    std::vector<std::string> names;
    for (const auto& b : list) names.push_back(b->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Corner_L_Base", "Corner_L_Top", "Corner_L_Back_X", "Corner_L_Back_Y",
                                               "Corner_L_Side_X", "Corner_L_Side_Y", "Corner_L_Shelf_1",
                                               "Corner_L_Shelf_2", "Corner_L_Door_Y", "Corner_L_Door_X"}));
    // The clear height 1.8 to 70.2 is 68.4. Two shelves split it in steps of 68.4 / 3 = 22.8,
    // which puts their undersides at 24.6 and 47.4. In plan they reach from the backs at 0.6 to
    // the end panels' inner faces.
    expect_box(body(comp, "Corner_L_Shelf_1"), {0.6, 0.6, 24.6, 118.2, 98.2, 26.4});
    expect_box(body(comp, "Corner_L_Shelf_2"), {0.6, 0.6, 47.4, 118.2, 98.2, 49.2});
    // The doors' nearest corners lie apart by g on both x and y, which makes a diagonal gap of
    // g·√2 = 0.6.
    const double g = 0.6 / 1.4142135623730951;
    expect_box(body(comp, "Corner_L_Door_Y"), {58, 61.8 + g, 0, 59.8, 99.7, 68.2});
    expect_box(body(comp, "Corner_L_Door_X"), {59.8 + g, 60, 0, 119.7, 61.8, 68.2});
    // A fixed number beside the formula, so that a slip in g itself shows.
    EXPECT_NEAR(60.2242641, 59.8 + g, 1e-7);
    // The end panels lose a 1.5 x 5 notch from z 65.2 to 70.2 at their fronts,
    // and four plate holes each (5 mm, 11 mm deep) for the door they carry.
    const double plates = 4 * M_PI * 0.25 * 0.25 * 1.1;
    // A whole end panel is its arm's depth less the 0.6 back: 59.4 for the X arm, 57.4 for the Y
    // arm.
    EXPECT_NEAR(body(comp, "Corner_L_Side_X")->volume(), 1.8 * 59.4 * 68.4 - 1.8 * 1.5 * 5.0 - plates, 1e-6);
    EXPECT_NEAR(body(comp, "Corner_L_Side_Y")->volume(), 57.4 * 1.8 * 68.4 - 1.8 * 1.5 * 5.0 - plates, 1e-6);
    // Each door hangs on its arm's end panel: its cups on its back face by
    // that end, the plates on the panel's inner face on the row behind the
    // panel's front edge.
    auto centres = [&](const char* name, const char* type) {
        // The centres of the stored features of one type on a body, in stored order.
        std::vector<std::array<double, 3>> out;
        for (const auto& r : features::stored(body(comp, name)))
            if (r.value("type", "") == type) out.push_back({r["center"][0], r["center"][1], r["center"][2]});
        return out;
    };
    const auto cups_x = centres("Corner_L_Door_X", "hinge_cup"), cups_y = centres("Corner_L_Door_Y", "hinge_cup");
    ASSERT_EQ(cups_x.size(), 2u);
    ASSERT_EQ(cups_y.size(), 2u);
    for (const auto& c : cups_x) {
        EXPECT_NEAR(c[0], 119.7 - 2.25, 1e-6);
        EXPECT_NEAR(c[1], 60.0, 1e-6);
    }
    for (const auto& c : cups_y) {
        EXPECT_NEAR(c[0], 58.0, 1e-6);
        EXPECT_NEAR(c[1], 99.7 - 2.25, 1e-6);
    }
    // One cup sits 12.5 from each end of the 68.2 high door, at z 12.5 and 55.7.
    EXPECT_NEAR(cups_x[0][2], 12.5, 1e-6);
    EXPECT_NEAR(cups_x[1][2], 68.2 - 12.5, 1e-6);
    const auto plates_x = centres("Corner_L_Side_X", "hinge_plate"), plates_y = centres("Corner_L_Side_Y", "hinge_plate");
    // Two plate holes for each of the door's two cups.
    ASSERT_EQ(plates_x.size(), 4u);
    ASSERT_EQ(plates_y.size(), 4u);
    for (const auto& c : plates_x) {
        EXPECT_NEAR(c[0], 118.2, 1e-6);
        EXPECT_NEAR(c[1], 60.0 - 3.7, 1e-6);
    }
    for (const auto& c : plates_y) {
        EXPECT_NEAR(c[0], 58.0 - 3.7, 1e-6);
        EXPECT_NEAR(c[1], 98.2, 1e-6);
    }
    // The X arm is counted in full and the Y arm only beyond it, so the shared corner is not
    // counted twice. The top then loses a strip 1.5 deep over each door's length.
    const double top_area = 119.4 * 59.4 + 57.4 * (99.4 - 59.4);
    EXPECT_NEAR(body(comp, "Corner_L_Top")->volume(),
                1.8 * (top_area - 1.5 * (119.7 - 59.8 - g) - 1.5 * (99.7 - 61.8 - g)), 1e-6);
    EXPECT_TRUE(sketch(comp, "Corner_L_Gola_Side_X_Profile"));
}

// The L's base, top and shelves face the room with their notch's two edges,
// where the doors stand: the builder records them, and the cut list bands
// those edges alone, their length and none of the blank's full edges.
TEST_F(LCorner, TheNotchEdgesAreRecordedAsTheFront) {
    auto in = dialog([](const Inputs& i) { check(i, "cabinetDoor", true); });
    Bodies list;
    ASSERT_TRUE(build(in, list, false).built);
    // An absent attribute comes back as none, which differs from a present one with empty text.
    const auto front = [&](const std::string& name) {
        auto a = body(comp, name)->attributes()->itemByName(bandrules::GROUP, bandrules::FRONT_ATTRIBUTE);
        return a ? std::optional<std::string>(a->value()) : std::nullopt;
    };
    const auto door_x = body(comp, "Corner_L_Door_X")->boundingBox();
    const auto door_y = body(comp, "Corner_L_Door_Y")->boundingBox();
    struct Case {
        std::string name;
        double x0, y0;  // the notch's inner corner
        double x1, y1;  // the X arm's and the Y arm's ends
    };
    // 1 cm set back from the doors, the shelves' notch.
    for (const auto& c : {Case{"Corner_L_Base", 58, 60, 120, 100}, Case{"Corner_L_Top", 58, 60, 120, 100},
                          Case{"Corner_L_Shelf_1", 57, 59, 118.2, 98.2}, Case{"Corner_L_Shelf_2", 57, 59, 118.2, 98.2}}) {
        SCOPED_TRACE(c.name);
        const auto text = front(c.name);
        ASSERT_TRUE(text);
        const auto segs = nlohmann::json::parse(*text);
        // Two segments make one path: along the X arm's edge from its end to the notch's inner
        // corner, then along the Y arm's edge to that arm's end.
        ASSERT_EQ(segs.size(), 2u);
        const auto xy = [&](std::size_t s, std::size_t k) {
            return std::pair{segs[s][k][0].get<double>(), segs[s][k][1].get<double>()};
        };
        EXPECT_NEAR(xy(0, 0).first, c.x1, 1e-9);
        EXPECT_NEAR(xy(0, 0).second, c.y0, 1e-9);
        EXPECT_NEAR(xy(0, 1).first, c.x0, 1e-9);
        EXPECT_NEAR(xy(1, 1).second, c.y1, 1e-9);
        // The inner corner must be the same point in both segments exactly, not just within a
        // tolerance.
        EXPECT_EQ(xy(0, 1), xy(1, 0));
        // The X arm's edge faces the X door across its back, the Y arm's the Y door.
        const double set_back = c.name.find("Shelf") != std::string::npos ? 1.0 : 0.0;
        // The smallest y of the X door is its back face at 60; less the shelf edge's 59 that
        // leaves 1, and 0 for base and top.
        EXPECT_NEAR(door_x->minPoint()->y() - xy(0, 0).second, set_back, 1e-9);
        EXPECT_NEAR(door_y->minPoint()->x() - xy(1, 0).first, set_back, 1e-9);
        const auto bb = body(comp, c.name)->boundingBox();
        const takeoff::BoxCorners box{{bb->minPoint()->x(), bb->minPoint()->y(), bb->minPoint()->z()},
                                      {bb->maxPoint()->x(), bb->maxPoint()->y(), bb->maxPoint()->z()}};
        const auto bands = takeoff::front_bands(*text, box);
        ASSERT_TRUE(bands);
        EXPECT_EQ(bands->sides, "notch");
        // For the base the banded length is (120 - 58) + (100 - 60) = 102, for a shelf 61.2 + 39.2
        // = 100.4.
        EXPECT_NEAR(bands->notch_cm, (c.x1 - c.x0) + (c.y1 - c.y0), 1e-9);
    }
    // Parts that are plain rectangles carry no front record at all.
    for (const auto* name : {"Corner_L_Back_X", "Corner_L_Back_Y", "Corner_L_Side_X", "Corner_L_Side_Y",
                             "Corner_L_Door_X", "Corner_L_Door_Y"})
        EXPECT_FALSE(front(name)) << name;
}

TEST_F(LCorner, NoDoorsNoGolaAndRefusedLs) {
    auto in = dialog([](const Inputs& i) { check(i, "cabinetGolaHandle", true); });
    Bodies list;
    ASSERT_TRUE(build(in, list, std::nullopt, 0).built);
    EXPECT_EQ(list.size(), 6u);
    // Without a door the end panels stay whole although the gola box is checked: neither notch nor
    // plate holes.
    EXPECT_NEAR(body(comp, "Corner_L_Side_X")->volume(), 1.8 * 59.4 * 68.4, 1e-6);
    // Each row breaks one bound: Dy equal to Lx, Dx equal to Ly, Dx zero, Dy negative. Equality
    // counts as outside.
    for (const auto& [Lx, Ly, Dx, Dy] : {std::tuple{120.0, 100.0, 60.0, 120.0}, std::tuple{120.0, 100.0, 100.0, 58.0},
                                         std::tuple{120.0, 100.0, 0.0, 58.0}, std::tuple{120.0, 100.0, 60.0, -1.0}}) {
        Bodies none;
        const auto before = box_texts().size();
        EXPECT_FALSE(build(in, none, std::nullopt, 2, Lx, Ly, Dx, Dy).built);
        EXPECT_TRUE(none.empty());
        ASSERT_EQ(box_texts().size(), before + 1);
        EXPECT_EQ(box_texts().back().rfind("L-corner cabinet creation failed: the L", 0), 0u);
    }
}

}  // namespace
}  // namespace morvel::builders::testing
