// CTest label: batch_planners
// What a planned cabinet builds otherwise than written: a mid-height gola
// channel where no door is split there, a pair of doors on a narrow front,
// a wall unit hung in front of a window.
#include "morvel/pure/plans/build_notes.h"

#include <gtest/gtest.h>

namespace morvel::build_notes {
namespace {

using batch_plan::CabinetPlan;
namespace sc = sketch_codes;

// A 60 x 60 cabinet 72 cm high at the origin, named as the summary names it.
CabinetPlan cabinet(const std::string& interior, double width = 60.0) {
    CabinetPlan c;
    c.name = "Cabinet 3";
    c.where = {"Base run", std::nullopt, "Cabinet 3"};
    c.rect = batch_plan::Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, width, 60.0};
    c.spec.width = width;
    c.spec.height = 72.0;
    c.spec.interior = sc::interior_of(interior);
    c.codes.from_texts = true;
    return c;
}

TEST(BuildNotes, AMidHeightChannelWhereNoDoorIsSplitIsTold) {
    struct Case {
        const char* what;
        std::string interior;
        double z;           // the channel's top, cm
        std::string construction;
        bool divided;
        const char* why;  // "" where the doors are split
        bool corner = false;
        std::optional<sc::CabinetKind> kind = std::nullopt;
    };
    for (const Case& c : {
             Case{"a door cabinet", sc::INTERIOR_SHELF, 45, "", false, ""},
             Case{"a bare carcass", sc::INTERIOR_NONE, 30, "", false, ""},
             Case{"drawers", sc::INTERIOR_DRAWERS, 45, "", false, "this is a drawer cabinet"},
             Case{"a combo", sc::INTERIOR_COMBO, 45, "", false, "a combo's doors stand under its drawers"},
             Case{"a lift-up", sc::INTERIOR_LIFTUP, 45, "", false, "this is a lift-up"},
             Case{"an oven housing", sc::INTERIOR_COOKER, 45, "", false, "this is an oven housing"},
             Case{"a face frame", sc::INTERIOR_SHELF, 45, "faceframe", false, "its doors hang in a face frame"},
             Case{"a divided cabinet", sc::INTERIOR_SHELF, 45, "", true, "a divided cabinet's doors take none"},
             Case{"above the doors", sc::INTERIOR_SHELF, 71, "", false,
                  "a channel lies from 60 to 710 mm up its 720 mm doors"},
             Case{"on the bottom channel", sc::INTERIOR_SHELF, 6, "", false, "a channel lies from 60 to 710 mm"},
             Case{"a blind corner", sc::INTERIOR_SHELF, 45, "", false, "a corner cabinet's doors take none", true},
             Case{"an appliance tower", sc::INTERIOR_SHELF, 45, "", false, "this is an appliance tower", false,
                  sc::CabinetKind::Tower},
         }) {
        SCOPED_TRACE(c.what);
        CabinetPlan p = cabinet(c.interior);
        p.codes.gola = true;
        p.codes.gola_z_cm = c.z;
        p.spec.construction = morvel::code_words::of_word<sc::Construction>(c.construction).value_or(sc::Construction::Frameless);
        if (c.divided) p.spec.dividers = std::vector<double>{30.0};
        if (c.corner) p.corner.emplace();
        p.kind = c.kind;
        const auto lines = code_lines(p, 5.0);
        if (!*c.why) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Cabinet 3 (sketch \"Base run\"): \"G" + std::to_string(static_cast<int>(c.z * 10)) +
                                     "\" splits a door cabinet's doors at a mid-height channel, and ",
                                 0),
                  0u)
            << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - 17), "; it is read as G") << lines[0];
    }
    // NG over a G450 written later: no gola, nothing to tell; a kind of its own builds its own fronts.
    CabinetPlan off = cabinet(sc::INTERIOR_DRAWERS);
    off.codes.gola = false;
    off.codes.gola_z_cm = 45.0;
    EXPECT_TRUE(code_lines(off, 5.0).empty());
}

TEST(BuildNotes, TwoDoorsOnANarrowFrontAreTold) {
    struct Case {
        double width;
        std::string interior;
        int doors, combo_doors;
        bool told;
    };
    for (const Case& c : {Case{20, sc::INTERIOR_SHELF, 2, 0, true}, Case{29.9, sc::INTERIOR_SHELF, 2, 0, true},
                          Case{30, sc::INTERIOR_SHELF, 2, 0, false}, Case{20, sc::INTERIOR_SHELF, 1, 0, false},
                          Case{25, sc::INTERIOR_COMBO, 0, 2, true}, Case{25, sc::INTERIOR_COMBO, 0, 1, false}}) {
        SCOPED_TRACE(c.width);
        CabinetPlan p = cabinet(c.interior, c.width);
        if (c.doors) p.codes.door_count = c.doors;
        if (c.combo_doors) p.codes.combo_doors = c.combo_doors;
        const auto lines = code_lines(p, 5.0);
        EXPECT_EQ(lines.size(), c.told ? 1u : 0u);
    }
    // A cover taking 1.8 cm off a 31 cm cabinet leaves a front too narrow.
    CabinetPlan covered = cabinet(sc::INTERIOR_SHELF, 31.0);
    covered.codes.door_count = 2;
    covered.inset_left = 1.8;
    const auto lines = code_lines(covered, 5.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Cabinet 3 (sketch \"Base run\"): two doors on its 29.2 cm front are each under 14.6 cm wide "
                        "(a pair wants 30 cm or more); DR hangs one, and the two written are built");
}

// A hob or bowl wider than its cabinet's top takes (a 5 cm rim at each
// side) is built on the cut-out the top takes, and told; one that fits, or
// one in a divided cabinet (its compartment's builder tells), is not.
TEST(BuildNotes, AHobOrBowlNarrowedToTheCabinetsTopIsTold) {
    struct Case {
        const char* what;
        bool sink;
        double asked, width;
        bool divided;
        const char* line;  // its end, or none
        double height = 72.0;
    } cases[] = {
        {"ST750 on 80", false, 75, 80, false,
         "\"ST750\" asks for a 75 cm hob, and its 80 cm cabinet's top keeps 5 cm at each side; the hob is built on a "
         "70 cm cut-out"},
        {"ST700 on 80", false, 70, 80, false, nullptr},
        {"SINK740 on 80", true, 74, 80, false,
         "\"SINK740\" asks for a 74 cm bowl, and its 80 cm cabinet's top keeps 5 cm at each side; the bowl is built 70 "
         "cm wide"},
        {"SINK900 on 60", true, 90, 60, false, "the bowl is built 50 cm wide"},
        {"SINK560 on 80", true, 56, 80, false, nullptr},
        {"SINK740 on a divided 80", true, 74, 80, true, nullptr},
        // A tall cabinet carries no worktop: its top is cut for neither.
        {"ST750 on a 230 cm cabinet", false, 75, 80, false,
         "ST750 is not built on a cabinet 230 cm high: a hob stands in the worktop, and a tall unit carries none", 230},
        {"SINK560 on a 260 cm cabinet", true, 56, 90, false,
         "SINK560 is not built on a cabinet 260 cm high: a sink stands in the worktop, and a tall unit carries none",
         260},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CabinetPlan p = cabinet(k.sink ? sc::INTERIOR_SHELF : sc::INTERIOR_DRAWERS, k.width);
        (k.sink ? p.codes.sink : p.codes.stove) = true;
        (k.sink ? p.codes.sink_w_cm : p.codes.stove_w_cm) = k.asked;
        if (k.divided) p.spec.dividers = std::vector<double>{40.0};
        p.spec.height = k.height;
        const auto lines = code_lines(p, 5.0);
        if (!k.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Cabinet 3 (sketch \"Base run\"): ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(k.line), std::string::npos) << lines[0];
    }
}

// A hinge side written on a cabinet that hangs no door on a side, corner
// shelves written on any cabinet but an L corner unit and WHITE on a cabinet
// with no front it paints are told; a hinge side on a door cabinet, or on a
// divided one (its compartments' doors), corner shelves in an L and WHITE on
// wooden doors or drawer fronts are built and say nothing.
TEST(BuildNotes, CodesAskingForAPartTheCabinetHasNoneOfAreTold) {
    struct Case {
        const char* what;
        std::string interior;
        const char* shape;  // "", "stove", "open", "no door", "glass", "NFP", "divided", "blind", "L"
        std::optional<bool> hinge_left;
        std::optional<int> corner_shelves;
        bool white;
        const char* line;  // its end after the cabinet, or none
        bool nfp = false;
    };
    const std::vector<Case> cases = {
        {"HR on drawers", sc::INTERIOR_DRAWERS, "", false, {}, false,
         "HR is not built on a drawer cabinet: it hangs no door"},
        {"HL on a stove", sc::INTERIOR_DRAWERS, "stove", true, {}, false, "HL is not built on a stove: it hangs no door"},
        {"HR on an oven housing", sc::INTERIOR_COOKER, "", false, {}, false,
         "HR is not built on an oven housing: it hangs no door"},
        {"HL on OPEN", sc::INTERIOR_SHELF, "open", true, {}, false, "HL is not built on an open cabinet: it hangs no door"},
        {"HL on D+OPEN", sc::INTERIOR_COMBO, "no door", true, {}, false, "HL is not built on a combo: it hangs no door"},
        {"HR on a lift-up", sc::INTERIOR_LIFTUP, "", false, {}, false,
         "HR is not built on a lift-up: its flaps hinge on their top edge"},
        {"HR on a door", sc::INTERIOR_SHELF, "", false, {}, false, nullptr},
        {"HR on 1D+DR", sc::INTERIOR_COMBO, "", false, {}, false, nullptr},
        {"HR on divided drawers", sc::INTERIOR_DRAWERS, "divided", false, {}, false, nullptr},
        {"HR on a blind corner", sc::INTERIOR_SHELF, "blind", false, {}, false, nullptr},
        {"CS4 on a door cabinet", sc::INTERIOR_SHELF, "", {}, 4, false,
         "CS4 is not built on a door cabinet: corner shelves stand in an L corner unit; write 4 shelf for shelves in it"},
        {"CS4 on drawers", sc::INTERIOR_DRAWERS, "", {}, 4, false,
         "CS4 is not built on a drawer cabinet: corner shelves stand in an L corner unit"},
        {"CS2 on a blind corner", sc::INTERIOR_SHELF, "blind", {}, 2, false,
         "CS2 is not built on a blind corner unit: corner shelves stand in an L corner unit"},
        {"CS4 in an L", sc::INTERIOR_SHELF, "L", {}, 4, false, nullptr},
        {"CS0 on drawers: none, as written", sc::INTERIOR_DRAWERS, "", {}, 0, false, nullptr},
        {"WHITE on OPEN", sc::INTERIOR_SHELF, "open", {}, {}, true,
         "WHITE paints a cabinet's fronts, and an open cabinet has none: nothing is painted"},
        {"WHITE on glass doors", sc::INTERIOR_SHELF, "glass", {}, {}, true,
         "WHITE paints a cabinet's fronts, and its doors are aluminium and glass, which keep their own finish: nothing "
         "is painted"},
        {"WHITE on doors", sc::INTERIOR_SHELF, "", {}, {}, true, nullptr},
        {"WHITE on NFP drawers", sc::INTERIOR_DRAWERS, "NFP", {}, {}, true,
         "WHITE paints a cabinet's fronts, and its drawers are built with no fronts (NFP): nothing is painted"},
        {"WHITE on drawer fronts", sc::INTERIOR_DRAWERS, "", {}, {}, true, nullptr},
        {"GL on drawers", sc::INTERIOR_DRAWERS, "glass", {}, {}, false,
         "GL is not built on a drawer cabinet: it hangs no door"},
        {"GL on an oven housing", sc::INTERIOR_COOKER, "glass", {}, {}, false,
         "GL is not built on an oven housing: it hangs no door"},
        {"GL on a lift-up: its flaps are glazed", sc::INTERIOR_LIFTUP, "glass", {}, {}, false, nullptr},
        {"WHITE on D+OPEN", sc::INTERIOR_COMBO, "no door", {}, {}, true, nullptr},
        // NFP takes the fronts off wooden boxes only.
        {"NFP on gola drawers", sc::INTERIOR_DRAWERS, "gola", {}, {}, false,
         "NFP is not built on a drawer cabinet: its fronts are the gola's, gripped in its channels", true},
        {"NFP on drawers, the dialog's gola", sc::INTERIOR_DRAWERS, "dialog gola", {}, {}, false,
         "NFP is not built on a drawer cabinet: its fronts are the gola's, gripped in its channels", true},
        {"NFP on an aluminium set", sc::INTERIOR_DRAWERS, "alu", {}, {}, false,
         "NFP is not built on a drawer cabinet: the set comes with its fronts", true},
        {"NFP on a stove", sc::INTERIOR_DRAWERS, "stove", {}, {}, false,
         "NFP is not built on a stove: its drawer keeps its front", true},
        {"NFP on wooden drawers", sc::INTERIOR_DRAWERS, "", {}, {}, false, nullptr, true},
        {"NFP with NG, the dialog's gola", sc::INTERIOR_DRAWERS, "NG", {}, {}, false, nullptr, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string shape = k.shape;
        CabinetPlan p = cabinet(k.interior);
        if (shape == "stove") p.codes.stove = true;
        if (shape == "open") p.spec.door_plan = std::vector<std::optional<int>>{0};
        if (shape == "no door") p.codes.combo_doors = 0;
        if (shape == "glass") p.codes.door_style = sc::DoorMaterial::AluGlass;
        if (shape == "NFP") p.codes.front_panels = false;
        if (shape == "divided") p.spec.dividers = std::vector<double>{30.0};
        if (shape == "blind" || shape == "L") p.corner.emplace().l_shape = shape == "L";
        if (shape == "gola") p.codes.gola = true;
        if (shape == "NG") p.codes.gola = false;
        if (shape == "alu") p.codes.drawer_style = sc::DrawerStyle::Alu;
        sc::Codes written;
        if (k.nfp) written.front_panels = false;
        written.hinge_left = k.hinge_left;
        written.corner_shelves = k.corner_shelves;
        if (k.white) written.finish = sc::Wood::White;
        written.door_style = p.codes.door_style;
        const auto lines = missing_part_lines(p, written, shape == "dialog gola" || shape == "NG");
        if (!k.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Cabinet 3 (sketch \"Base run\"): ") + k.line);
    }
}

// An L corner unit's shelves are its corner shelves: with CS and a shelf
// count both written, CS counts them and the other count is told.
TEST(BuildNotes, AnLsShelvesWrittenTwiceAreTold) {
    struct Case {
        const char* what;
        std::optional<int> shelves, corner_shelves;
        bool l_shape;
        const char* line;
    } cases[] = {
        {"2 shelf with CS4", 2, 4, true, "Cabinet 3: 2 shelf is not built on an L corner unit: CS4 gives it 4 corner shelves"},
        {"2 shelf with CS0", 2, 0, true, "Cabinet 3: 2 shelf is not built on an L corner unit: CS0 gives it 0 corner shelves"},
        {"4 shelf with CS4", 4, 4, true, nullptr},
        {"2 shelf alone: its corner shelves", 2, {}, true, nullptr},
        {"2 shelf with CS4 on a blind corner", 2, 4, false, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CabinetPlan p = cabinet(sc::INTERIOR_SHELF);
        p.corner.emplace().l_shape = k.l_shape;
        sc::Codes written;
        written.shelf_count = k.shelves;
        written.corner_shelves = k.corner_shelves;
        const auto lines = corner_code_lines(p, written);
        if (!k.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], k.line);
    }
}

// A hinge side written on a cabinet whose door step hangs a pair is told (a
// pair hinges outward, whatever the code says): two doors written, a wide
// cabinet or one over a sink with no count, the dialog's Double; a single
// leaf, however it comes, takes the code and says nothing.
TEST(BuildNotes, AHingeSideOnAPairOfDoorsIsTold) {
    using build_choices::DoorType;
    struct Case {
        const char* what;
        std::string interior;
        double width;
        std::optional<int> doors;  // the door plan's count, or a combo's doors
        bool sink;
        DoorType type;
        bool told;
        bool framed = false;
    } cases[] = {
        {"2DR", sc::INTERIOR_SHELF, 60, 2, false, DoorType::Smart, true},
        {"DR", sc::INTERIOR_SHELF, 80, 1, false, DoorType::Smart, false},
        {"DR over a sink", sc::INTERIOR_SHELF, 80, 1, true, DoorType::Single, false},
        {"no count, wide", sc::INTERIOR_SHELF, 80, {}, false, DoorType::Smart, true},
        {"no count, at the widest single leaf", sc::INTERIOR_SHELF, 60, {}, false, DoorType::Smart, false},
        {"no count, over a sink", sc::INTERIOR_SHELF, 50, {}, true, DoorType::Smart, true},
        {"no count, the dialog's Double", sc::INTERIOR_SHELF, 40, {}, false, DoorType::Double, true},
        {"no count, the dialog's Single", sc::INTERIOR_SHELF, 90, {}, false, DoorType::Single, false},
        {"a combo's one door", sc::INTERIOR_COMBO, 90, {}, false, DoorType::Smart, false},
        {"a combo's two doors", sc::INTERIOR_COMBO, 60, 2, false, DoorType::Smart, true},
        {"drawers (told as hanging no door)", sc::INTERIOR_DRAWERS, 90, {}, false, DoorType::Smart, false},
        {"FF 2DR", sc::INTERIOR_SHELF, 60, 2, false, DoorType::Smart, true, true},
        {"FF with no count", sc::INTERIOR_SHELF, 90, {}, false, DoorType::Smart, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CabinetPlan p = cabinet(k.interior, k.width);
        if (k.interior == sc::INTERIOR_COMBO)
            p.codes.combo_doors = k.doors;
        else if (k.doors)
            p.spec.door_plan = std::vector<std::optional<int>>{k.doors};
        p.codes.sink = k.sink;
        if (k.framed) p.spec.construction = sc::Construction::FaceFrame;
        batch_plan::PlanSettings settings;
        settings.door_type = k.type;
        settings.single_door_max_cm = 60.0;
        for (const bool left : {true, false}) {
            sc::Codes written;
            written.hinge_left = left;
            const auto lines = hinge_side_lines(p, written, settings);
            if (!k.told) {
                EXPECT_TRUE(lines.empty()) << lines.front();
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string("Cabinet 3 (sketch \"Base run\"): ") + (left ? "HL" : "HR") +
                                    " is not built on a pair of doors: each hangs on its outer side, the left door "
                                    "on its left and the right door on its right");
        }
        EXPECT_TRUE(hinge_side_lines(p, sc::Codes{}, settings).empty());
    }
}

// LED on a cabinet whose builder cuts no lighting slot is told; on a plain
// cabinet (base, wall or tall alike) and an island's box it is cut.
TEST(BuildNotes, LedWhereNoSlotIsCutIsTold) {
    struct Case {
        const char* what;
        std::optional<sc::CabinetKind> kind;
        bool corner;
        const char* told;  // what the line calls it, or none
    } cases[] = {
        {"a plain cabinet", std::nullopt, false, nullptr},
        {"an island", sc::CabinetKind::Island, false, nullptr},
        {"a blind corner", std::nullopt, true, "this is a corner unit; no slot is cut"},
        {"an appliance tower", sc::CabinetKind::Tower, false, "this is an appliance tower; no slot is cut"},
        {"a fridge surround", sc::CabinetKind::Fridge, false, "this is a fridge surround; no slot is cut"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CabinetPlan p = cabinet(sc::INTERIOR_SHELF);
        p.codes.lighting = true;
        p.kind = k.kind;
        if (k.corner) p.corner.emplace();
        const auto lines = code_lines(p, 5.0);
        if (!k.told) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Cabinet 3 (sketch \"Base run\"): LED cuts a lighting slot into a cabinet's "
                                        "carcass, and ") + k.told);
    }
}

// A worktop that steps says why: the plinths where they differ, the carcass
// heights on one plinth, each of the two where both make it; cabinets level
// with each other say nothing. Wherever the stones over two cabinets meet:
// a corner unit and the runs at its ends (an L's arm end, a blind corner's
// front where the side run's end meets it), two runs' ends at an inside
// corner.
TEST(BuildNotes, AWorktopStepSaysWhatRaisesIt) {
    auto at = [](double x, double h, std::optional<double> tk) {
        CabinetPlan c = cabinet(sc::INTERIOR_SHELF, 60.0);
        c.rect->origin = {x, 300, tk.value_or(0.0)};
        c.spec.height = h;
        c.codes.toekick_cm = tk;
        c.counter_slab = true;
        c.where.cabinet = "Cabinet " + std::to_string(static_cast<int>(x / 60) + 1);
        return c;
    };
    auto dishwasher = [&](double x, double h) {
        CabinetPlan c = at(x, h, {});
        c.kind = sc::CabinetKind::Dishwasher;
        c.counter_slab = false;
        return c;
    };
    // The corner of a back run along y = 360 (its fronts facing -y) and a
    // side run down the left wall (its fronts facing +x): an L unit with its
    // arms 100 cm along each wall, 60 deep, or a 110 cm blind corner box
    // whose front the side run's end meets.
    auto corner = [](bool l_shape, double h, const char* name) {
        CabinetPlan c = cabinet(sc::INTERIOR_SHELF, 110.0);
        c.where.cabinet = name;
        c.spec.height = h;
        c.counter_slab = true;
        corner_plan::CornerPlan k;
        k.l_shape = l_shape;
        if (l_shape) {
            k.origin = {0, 360, 0};
            k.width_dir = {1, 0, 0};
            k.depth_dir = {0, -1, 0};
            k.Lx = 100, k.Ly = 100, k.Dx = 60, k.Dy = 60;
            c.rect.reset();
        } else {
            k.origin = {0, 300, 0};
            k.width_dir = {1, 0, 0};
            k.depth_dir = {0, 1, 0};
            c.rect = batch_plan::Frame{k.origin, k.width_dir, k.depth_dir, 110, 60};
        }
        c.corner = k;
        return c;
    };
    // Back-run and side-run cabinets beside the corner unit: the back run's
    // from x 100 (beside an L) or 110 (beside a blind corner); the side
    // run's end at y 260 (the L's arm end) or 300 (the blind corner's front).
    auto back = [](double x, double h) {
        CabinetPlan c = cabinet(sc::INTERIOR_SHELF, 60.0);
        c.rect = batch_plan::Frame{{x, 300, 0}, {1, 0, 0}, {0, 1, 0}, 60, 60};
        c.spec.height = h;
        c.counter_slab = true;
        c.where.cabinet = "Cabinet 2";
        return c;
    };
    auto side = [](double y_end, double h) {
        CabinetPlan c = cabinet(sc::INTERIOR_SHELF, 60.0);
        c.rect = batch_plan::Frame{{60, y_end - 60, 0}, {0, 1, 0}, {-1, 0, 0}, 60, 60};
        c.spec.height = h;
        c.counter_slab = true;
        c.where.cabinet = "Cabinet 4";
        return c;
    };
    struct Case {
        const char* what;
        std::vector<CabinetPlan> run;
        std::vector<std::string> lines;
        std::vector<bool> built = {};
    } cases[] = {
        {"one level", {at(0, 72, {}), at(60, 72, {})}, {}},
        {"a TK on one", {at(0, 72, {}), at(60, 72, 10.0)}, {"Cabinet 2 (sketch \"Base run\"): its plinth is 10 cm, its neighbours' 0"}},
        {"a taller carcass on one plinth", {at(0, 62, 15.0), at(60, 72, 15.0)},
         {"Cabinet 2 (sketch \"Base run\"): its carcass is 72 cm high, its neighbours' 62"}},
        // A strip that failed has no stone over it: the built run is level.
        {"beside a cabinet not built", {at(0, 72, 10.0), at(60, 72, {}), at(120, 72, 10.0)}, {}, {true, false, true}},
        {"a built neighbour beside one not built",
         {at(0, 72, {}), at(60, 72, 10.0), at(120, 72, {})},
         {"Cabinet 2 (sketch \"Base run\"): its plinth is 10 cm, its neighbours' 0"},
         {true, true, false}},
        {"a plinth on one side, a lower carcass on its plinth on the other",
         {at(0, 72, {}), at(60, 72, 15.0), at(120, 62, 15.0)},
         {"Cabinet 2 (sketch \"Base run\"): its plinth is 15 cm, its neighbours' 0; its carcass is 72 cm high, its "
          "neighbours' 62"}},
        {"an L unit lower than both runs",
         {corner(true, 72, "Cabinet 1"), back(100, 77.5), side(260, 77.5)},
         {"Cabinet 2 (sketch \"Base run\"): its carcass is 77.5 cm high, its neighbours' 72",
          "Cabinet 4 (sketch \"Base run\"): its carcass is 77.5 cm high, its neighbours' 72"}},
        {"an L unit level with both runs", {corner(true, 72, "Cabinet 1"), back(100, 72), side(260, 72)}, {}},
        {"a blind corner lower than the side run meeting its front",
         {corner(false, 72, "Cabinet 1"), side(300, 77.5)},
         {"Cabinet 4 (sketch \"Base run\"): its carcass is 77.5 cm high, its neighbours' 72"}},
        // A dishwasher gap carries the stone at its own height: the taller
        // of it and the cabinet beside it tells the step.
        {"a taller carcass beside a dishwasher gap", {at(0, 72, {}), dishwasher(60, 72), at(120, 87, {})},
         {"Cabinet 3 (sketch \"Base run\"): its carcass is 87 cm high, its neighbours' 72"}},
        {"a taller dishwasher gap", {at(0, 72, {}), dishwasher(60, 78)},
         {"Cabinet 2 (sketch \"Base run\"): its dishwasher gap is 78 cm high, its neighbours' 72"}},
        // A run standing off the L's arm end meets nothing.
        {"a run 5 cm off an L's arm end", {corner(true, 72, "Cabinet 1"), back(105, 77.5)}, {}},
        // Two runs' ends at an inside corner, no corner unit between them:
        // their stones meet before the corner.
        {"a taller side-run cabinet at an inside corner", {back(60, 82), side(300, 87.5)},
         {"Cabinet 4 (sketch \"Base run\"): its carcass is 87.5 cm high, its neighbours' 82"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = worktop_step_lines(c.run, c.built);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "the worktop steps at " + c.lines[i]);
    }
}

// The summary tells only of cabinets that were built: a line on a cabinet
// that failed goes, its failure line staying; a line on a built cabinet that
// names one that failed stays, and says that one was not built.
TEST(BuildNotes, LinesTellOnlyOfBuiltCabinets) {
    const std::string not_built = " is drawn there but was not built: its own line says why";
    struct Case {
        const char* line;
        std::vector<std::string> unbuilt;
        std::optional<std::string> kept;  // as told, or none when it goes
    };
    for (const Case& c : {
             Case{"A construction line in Cabinet 1 (sketch \"Base run\") crosses Cabinet 1 but does not run from its "
                  "front to its back; it is not taken as a partition",
                  {"Cabinet 1"}, std::nullopt},
             Case{"Sketch text of Cabinet 2 (sketch \"Base run\"): \"3D\" contradicts \"2DR\"; \"2DR\" holds",
                  {"Cabinet 1", "Cabinet 2"}, std::nullopt},
             Case{"Cabinet 1's back faces the room: draw a CVR behind it", {"Cabinet 1"}, std::nullopt},
             // About an unbuilt cabinet, naming a built one: it goes.
             Case{"Cabinet 15 (sketch \"Peninsula\"): its left door opens only to 90°: it meets Cabinet 17",
                  {"Cabinet 15"}, std::nullopt},
             // About a built cabinet, naming an unbuilt one: it stays, and says so.
             Case{"Cabinet 17 (sketch \"Peninsula\"): its left door opens only to 90°: it meets Cabinet 15 (draw a "
                  "filler, SP, between them)",
                  {"Cabinet 15"},
                  "Cabinet 17 (sketch \"Peninsula\"): its left door opens only to 90°: it meets Cabinet 15 (draw a "
                  "filler, SP, between them); Cabinet 15" + not_built},
             Case{"Cabinet 12 (sketch \"Side run\"): \"DW\" turn corner planning off, so it is built as an ordinary "
                  "cabinet and not as a blind corner against Cabinet 1; remove it to build the blind corner",
                  {"Cabinet 1"},
                  "Cabinet 12 (sketch \"Side run\"): \"DW\" turn corner planning off, so it is built as an ordinary "
                  "cabinet and not as a blind corner against Cabinet 1; remove it to build the blind corner; "
                  "Cabinet 1" + not_built},
             Case{"Cabinet 4 (sketch \"Side run\"): the dishwasher's front is shown 4.0 cm short of its left end, clear "
                  "of the fronts of Cabinet 9 at the inside corner; it meets Cabinet 2",
                  {"Cabinet 2", "Cabinet 9"},
                  "Cabinet 4 (sketch \"Side run\"): the dishwasher's front is shown 4.0 cm short of its left end, clear "
                  "of the fronts of Cabinet 9 at the inside corner; it meets Cabinet 2; Cabinet 9 and Cabinet 2 are "
                  "drawn there but were not built: their own lines say why"},
             // About two cabinets, one of them built: it stays for that one,
             // and says which is not built; about unbuilt ones alone, it goes.
             Case{"The countertop over Cabinet 3 and Cabinet 4 was not built (see the log)", {"Cabinet 3"},
                  "The countertop over Cabinet 3 and Cabinet 4 was not built (see the log); Cabinet 3" + not_built},
             Case{"Cabinet 3 (sketch \"Base run\") and Cabinet 4 (sketch \"Base run\"): the worktop is joined over "
                  "them",
                  {"Cabinet 3"},
                  "Cabinet 3 (sketch \"Base run\") and Cabinet 4 (sketch \"Base run\"): the worktop is joined over "
                  "them; Cabinet 3" +
                      not_built},
             Case{"Cabinet 3, Cabinet 4 and Cabinet 5: one worktop", {"Cabinet 3", "Cabinet 5"},
                  "Cabinet 3, Cabinet 4 and Cabinet 5: one worktop; Cabinet 3 and Cabinet 5 are drawn there but were "
                  "not built: their own lines say why"},
             Case{"Cabinet 3 (sketch \"Base run\") and Cabinet 4 (sketch \"Base run\"): the worktop is joined over "
                  "them",
                  {"Cabinet 3", "Cabinet 4"}, std::nullopt},
             Case{"The countertop over Cabinet 3 and Cabinet 4 was not built (see the log)", {"Cabinet 4", "Cabinet 3"},
                  std::nullopt},
             // A longer number is another cabinet, either way round.
             Case{"Cabinet 12 (sketch \"Side run\"): its door opens only to 90°: it meets Cabinet 150",
                  {"Cabinet 1", "Cabinet 15"},
                  "Cabinet 12 (sketch \"Side run\"): its door opens only to 90°: it meets Cabinet 150"},
             Case{"Cabinet 12 (sketch \"Side run\"): its door opens only to 90°: it meets Cabinet 1", {"Cabinet 1"},
                  "Cabinet 12 (sketch \"Side run\"): its door opens only to 90°: it meets Cabinet 1; Cabinet 1" +
                      not_built},
             Case{"the worktop steps at Cabinet 4 (sketch \"Base run\"): its carcass is 78 cm high, its neighbours' 72",
                  {}, "the worktop steps at Cabinet 4 (sketch \"Base run\"): its carcass is 78 cm high, its neighbours' 72"},
         }) {
        SCOPED_TRACE(c.line);
        const auto out = lines_of_built({c.line}, c.unbuilt);
        if (c.kept) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], *c.kept);
        } else {
            EXPECT_TRUE(out.empty()) << out[0];
        }
    }
}

TEST(BuildNotes, AWallUnitBeforeAWindowAndACabinetBeforeADoorAreTold) {
    // A wall along y = 100 from x 0 to 400 (the room on its y < 100 side), a
    // window 100 to 220 along it, 100 high on a 100 sill, and a door from
    // 300 to 390, 210 high.
    room::RoomPlan plan;
    room::Wall w;
    w.i = 0;
    w.a = {0, 100};
    w.b = {400, 100};
    w.u = {1, 0};
    w.n = {0, 1};
    w.L = 400;
    plan.walls = {w};
    room::PlacedOpening win;
    win.wall = 0, win.t0 = 100, win.t1 = 220, win.w = 120, win.kind = room::OpeningKind::Window, win.sill = 100, win.h = 100;
    room::PlacedOpening door;
    door.wall = 0, door.t0 = 300, door.t1 = 390, door.w = 90, door.kind = room::OpeningKind::Door, door.h = 210;
    plan.openings = {win, door};
    struct Case {
        const char* what;
        double x0, y0, z0, h;
        bool upper;
        const char* line;  // "" for none
    };
    for (const Case& c : {
             Case{"over half the window", 80, 65, 145, 72, true, "for 40 cm"},
             Case{"beside it", 220, 65, 145, 72, true, ""},
             Case{"above it", 120, 65, 200, 72, true, ""},
             Case{"off the wall", 120, 20, 145, 72, true, ""},
             Case{"a base cabinet under the sill", 120, 40, 0, 72, false, ""},
             Case{"a base cabinet on the wall under the sill", 120, 65, 0, 72, false, ""},
             Case{"a base cabinet before the door", 310, 65, 0, 72, false,
                  "it stands in front of a door of the room for 60 cm, closing it; move it clear of the door"},
             Case{"a wall unit before the door", 290, 65, 145, 72, true, "in front of a door of the room for 50 cm"},
             Case{"a wall unit over the door's head", 310, 65, 215, 72, true, ""},
             Case{"a base cabinet off the wall before the door", 310, 20, 0, 72, false, ""},
         }) {
        SCOPED_TRACE(c.what);
        CabinetPlan p = cabinet(sc::INTERIOR_SHELF);
        p.rect->origin = {c.x0, c.y0, c.z0};
        p.rect->depth = 35.0;
        p.spec.height = c.h;
        p.spec.upper = c.upper;
        const auto lines = window_lines({p}, plan);
        if (!*c.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace morvel::build_notes
