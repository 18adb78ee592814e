// CTest label: rules
#include "trade/body_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trade/bandrules.h"

namespace {

namespace bn = morvel::body_names;
using F = bn::FinishGroup;
using C = bn::CutClass;

// One name through every question: the readers' answers differ on purpose.
struct Case {
    // Also serves as the trace label, so a failing row can be found by its body name.
    std::string name;
    // Not optional, because each name has to land in some group; even the empty name is expected
    // to read Carcass.
    F finish;
    std::string band;   // category
    // Some of the letters N, E, S and W, or empty for no tape. The category alone doesn't settle
    // it: "Drawer_Front_Panel" and "Spacer_Front_Panel" are both "front", yet the first expects
    // "NESW" and the second nothing.
    std::string edges;  // banded edges
    // Empty means that the name gives no cut class, which is a different answer from Board;
    // comparing whole optionals keeps the two apart.
    std::optional<C> cut;
    // The cases fill these flags by position, so reordering them would still compile and silently
    // swap the expectations.
    bool lumber, hinge_panel, handle, slide;
};

// Puts each name through eight questions, since one name may be answered by a different row for
// each. "Fridge_Left_Leg" has to come out as Front for its finish but "side" for its band, and
// "Alu_Front_1" as a Board cut although "Alu_Back_1" is an AluPart. A new or moved row that
// changes an answer for one of these names shows up here.
TEST(BodyNames, EachQuestionTakesItsOwnFirstRow) {
    // Near twins mark where an answer turns: "Cabinet_Divider_1" is a hinge panel and "Mid Panel"
    // is not, though both are dividers, and "Drawer_Front_Panel" takes a handle where
    // "Cabinet_Oven_Front_Panel" takes none.
    const std::vector<Case> cases = {
        // A fridge surround's leg: painted as a front, banded and hung on as a side.
        {"Fridge_Left_Leg", F::Front, "side", "E", std::nullopt, false, true, false, false},
        {"Cabinet_Left_Side", F::Carcass, "side", "E", std::nullopt, false, true, false, false},
        {"Cabinet_Divider_1", F::Carcass, "divider", "E", std::nullopt, false, true, false, false},
        {"Cabinet_Door_Upper", F::Front, "front", "NESW", std::nullopt, false, false, true, false},
        // A door is never a panel to hang on, whatever else its name holds.
        {"Side_Door", F::Front, "front", "NESW", std::nullopt, false, false, true, false},
        {"Drawer_Front_Panel", F::Front, "front", "NESW", C::Board, false, false, true, false},
        {"Cabinet_Oven_Front_Panel", F::Front, "front", "NESW", C::Board, false, false, false, false},
        {"Spacer_Front_Panel", F::Carcass, "front", "", C::Board, false, false, false, false},
        {"Cabinet_MDF_Cover_Side_L", F::Front, "side", "E", std::nullopt, false, true, false, false},
        {"Toekick_Front", F::Carcass, "front", "NESW", C::Board, false, false, false, false},
        {"Cabinet_Door_Glass", F::Glass, "front", "NESW", C::Glass, false, false, false, false},
        {"Cabinet_Door_Alu_Frame", F::Aluminum, "front", "NESW", C::Aluminum, false, false, true, false},
        {"Alu_Front_1", F::Front, "front", "NESW", C::Board, false, false, true, false},
        {"Alu_Back_1", F::Carcass, "back", "", C::AluPart, false, false, false, true},
        {"Alu_Bottom_1", F::Carcass, "bottom", "S", C::AluPart, false, false, false, false},
        {"Alu_Side_L", F::Aluminum, "side", "E", C::AluPart, false, true, false, false},
        {"Drawer1_Back", F::Carcass, "back", "", std::nullopt, false, false, false, true},
        // A drawer's bottom sits in its grooves untaped; its box's sides keep their tape.
        {"Drawer_Bottom", F::Carcass, "bottom", "", std::nullopt, false, false, false, false},
        {"Drawer_2_Base", F::Carcass, "bottom", "", std::nullopt, false, false, false, false},
        {"Drawer_Box_Side", F::Carcass, "front", "NESW", std::nullopt, false, true, false, false},
        {"Cabinet_Back_Rail", F::Carcass, "back", "", std::nullopt, true, false, false, false},
        {"Face_Frame_Left_Stile", F::Carcass, "lumber", "", std::nullopt, true, false, false, false},
        {"Door_1_Stile_L", F::Front, "lumber", "", std::nullopt, true, false, false, false},
        {"Island_Countertop", F::Counter, "other", "", C::Countertop, false, false, false, false},
        {"Island_MDF_Cover_Front", F::Front, "front", "S", C::Board, false, false, false, false},
        {"Appliance_Oven_Door", F::Front, "front", "NESW", C::Scene, false, false, false, false},
        {"Room_Wall_1", F::Carcass, "other", "", C::Scene, false, false, false, false},
        {"CABINET_TOP", F::Carcass, "top", "S", std::nullopt, false, false, false, false},
        {"Desktop", F::Carcass, "top", "S", std::nullopt, false, false, false, false},
        {"Inside_Panel", F::Carcass, "side", "E", std::nullopt, false, true, false, false},
        {"Mid Panel", F::Carcass, "divider", "E", std::nullopt, false, false, false, false},
        // Letter case counts for the finish only.
        {"cabinet_door_glass", F::Carcass, "front", "NESW", C::Glass, false, false, false, false},
        {"", F::Carcass, "other", "", std::nullopt, false, false, false, false},
    };
    for (const Case& c : cases) {
        // All cases run through the same checks, so without the trace a failure wouldn't tell
        // which name broke. EXPECT rather than ASSERT lets the remaining questions and names run
        // on.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bn::finish_group(c.name), c.finish);
        // Category and edges are asked of bandrules, not of body_names, so one table of
        // expectations holds both modules to the same reading of a name.
        EXPECT_EQ(morvel::bandrules::classify(c.name), c.band);
        EXPECT_EQ(morvel::bandrules::banded_edges(c.name), c.edges);
        EXPECT_EQ(bn::cut_class(c.name), c.cut);
        EXPECT_EQ(bn::lumber(c.name), c.lumber);
        EXPECT_EQ(bn::hinge_panel(c.name), c.hinge_panel);
        EXPECT_EQ(bn::handle(c.name), c.handle);
        EXPECT_EQ(bn::drawer_slide(c.name), c.slide);
    }
    // The written form of a group is lower case, unlike the enumerator's spelling.
    EXPECT_EQ(bn::finish_group_text(F::Aluminum), "aluminum");
}

// A body's name as the customer's papers say it.
TEST(BodyNames, APartIsSpokenAsTheShopSaysIt) {
    // The expected texts show several rules at once: a leading "Cabinet" goes, underscores turn
    // into spaces with a double one giving a single space, and later words lose their capital
    // while "MDF" and "L" keep theirs. "Fridge_TopBox_Bottom" also has its joined word split in
    // two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cabinet_MDF_Cover_Bottom", "MDF cover bottom"},
        {"Cabinet_MDF_Cover_Side_L", "MDF cover side L"},
        {"Cabinet_Base", "Base"},
        {"Fridge_TopBox_Bottom", "Fridge top box bottom"},
        {"Drawer_2_Front_Panel", "Drawer 2 front panel"},
        {"Island_Countertop__Left", "Island countertop left"},
        // "Cabinet" alone is the whole name; no words at all keep the name.
        {"Cabinet", "Cabinet"},
        {"__", "__"},
        {"Shelf (2)", "Shelf (2)"},
    };
    // Streaming the name after the check does the work of a trace, as there is just one check per
    // case.
    for (const auto& [name, said] : cases) EXPECT_EQ(bn::spoken(name), said) << name;
}

// The quote's, the theme's and the build's readings of a body's name, with
// the names the builders give.
TEST(BodyNames, TheQuoteTheThemeAndTheBuildReadTheTable) {
    using M = bn::Measure;
    struct Reading {
        std::string name;
        bool cover, fridge, plinth;
        // One value rather than two flags, so a body can't be measured both as glass and as
        // countertop.
        M measure;
        // The slab flag is stricter than CounterArea: "Countertop_1" has both, while
        // "Island_Countertop" and "countertop_2" have the area alone. In the same way theme_any
        // reaches further than alu_box, since "Alu_Bottom_1" sets the first and not the second.
        bool alu_box, slab, backsplash, theme_any;
    };
    // Names that come close but must be refused stand next to accepted ones: "Alu_Back_1" is a
    // drawer box part, and the same words behind "Cabinet_" are not.
    const std::vector<Reading> cases = {
        {"Cabinet_MDF_Cover_Side_L", true, false, false, M::None, false, false, false, false},
        {"Cabinet_MDF_Cover_Bottom", true, false, false, M::None, false, false, false, false},
        {"Fridge_Left_Leg", false, true, false, M::None, false, false, false, false},
        {"Fridge_TopBox_Bottom", false, true, false, M::None, false, false, false, false},
        // Only a fridge surround's own parts begin so.
        {"Cabinet_Fridge_Side", false, false, false, M::None, false, false, false, false},
        {"Toekick_Front", false, false, true, M::None, false, false, false, false},
        {"Toekick_Left_Vertical", false, false, true, M::None, false, false, false, false},
        // A glass door's pane is measured, whatever the letter case; a glass
        // shelf, a window and an appliance's door are not.
        {"Cabinet_Door_Glass", false, false, false, M::GlassLength, false, false, false, false},
        {"CABINET_DOOR_GLASS", false, false, false, M::GlassLength, false, false, false, false},
        {"Glass_Shelf", false, false, false, M::None, false, false, false, false},
        {"Appliance_Oven_Door_Glass", false, false, false, M::None, false, false, false, false},
        {"Room_Window_Door_Glass", false, false, false, M::None, false, false, false, false},
        // Glass before countertop: a glass countertop is no countertop area.
        {"Countertop_Glass", false, false, false, M::None, false, true, false, false},
        {"Countertop_1", false, false, false, M::CounterArea, false, true, false, false},
        {"Island_Countertop", false, false, false, M::CounterArea, false, false, false, false},
        {"countertop_2", false, false, false, M::CounterArea, false, false, false, false},
        // One back per aluminium drawer box; an aluminium drawer's part is
        // themed on any material.
        {"Alu_Back_1", false, false, false, M::None, true, false, false, true},
        {"Cabinet_Alu_Back_1", false, false, false, M::None, false, false, false, false},
        {"Alu_Bottom_1", false, false, false, M::None, false, false, false, true},
        {"alu_side_l", false, false, false, M::None, false, false, false, false},
        {"Backsplash", false, false, false, M::None, false, false, true, true},
        {"Room_backsplash_2", false, false, false, M::None, false, false, true, true},
        {"Cabinet_Left_Side", false, false, false, M::None, false, false, false, false},
        {"", false, false, false, M::None, false, false, false, false},
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bn::cover_piece(c.name), c.cover);
        EXPECT_EQ(bn::fridge_part(c.name), c.fridge);
        EXPECT_EQ(bn::plinth(c.name), c.plinth);
        EXPECT_EQ(bn::measure(c.name), c.measure);
        EXPECT_EQ(bn::alu_drawer_box(c.name), c.alu_box);
        EXPECT_EQ(bn::countertop_slab(c.name), c.slab);
        // Expected to be found inside a longer name and in lower case too, as "Room_backsplash_2"
        // shows.
        EXPECT_EQ(bn::backsplash(c.name), c.backsplash);
        EXPECT_EQ(bn::theme_any_material(c.name), c.theme_any);
    }
}

// The names of a cabinet's sketches and components.
TEST(BodyNames, SketchAndComponentNamesTellGolaFridgeAndCabinets) {
    struct Reading {
        std::string name;
        // The flags built and not_a_cabinet aren't opposites: "Fridge Housing" and
        // "Cabinet_Left_Side_Profile" are false for both, so neither can be derived from the
        // other.
        bool gola, fridge, built, not_a_cabinet, cover;
    };
    // A built cabinet needs the capital and the space, so "Cabinet 4" passes while "cabinet 4" and
    // "Cabinet_4" fail. The "Nest - Plywood 16mm Grey" entry has the form that
    // naming::nest_layout_name writes, which ties this table to that format.
    const std::vector<Reading> cases = {
        {"Gola_Cutout_Profile", true, false, false, false, false},
        {"gola_top_recess_profile", true, false, false, false, false},
        {"Cabinet_Left_Side_Profile", false, false, false, false, false},
        {"Cabinet 4", false, false, true, false, false},
        {"cabinet 4", false, false, false, false, false},
        {"Cabinet_4", false, false, false, false, false},
        {"Fridge Housing", false, true, false, false, false},
        {"Countertops", false, false, false, true, false},
        {"COUNTERTOP_1", false, false, false, true, false},
        {"Nest - Plywood 16mm Grey", false, false, false, true, false},
        {"Cover_Panel_1", false, false, false, true, true},
        {"MDF_Bottom_Cover_1", false, false, false, true, true},
        {"Appliances", false, false, false, true, false},
        {"Room", false, false, false, true, false},
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bn::gola_sketch(c.name), c.gola);
        EXPECT_EQ(bn::fridge_cabinet(c.name), c.fridge);
        EXPECT_EQ(bn::built_cabinet(c.name), c.built);
        EXPECT_EQ(bn::not_a_cabinet(c.name), c.not_a_cabinet);
        // Narrower than not_a_cabinet: the two cover names set both flags, while "Room" and
        // "Countertops" set only the other one.
        EXPECT_EQ(bn::cover_component(c.name), c.cover);
    }
}

// Every drawer front the builders make is known as one, with the drawer it
// fronts; a box's parts, a door and an oven's fixed front are none.
TEST(BodyNames, DrawerFrontsOfEveryKindNameTheirDrawer) {
    using D = bn::DrawerFront;
    struct Reading {
        std::string name;
        // Empty for a name that is no drawer front, in which case drawer is expected to be empty
        // as well.
        std::optional<D> kind;
        // Text rather than a number, since aluminium fronts name their drawer by place, such as
        // "Middle". It may be empty although kind is set: "Drawer_Front_Panel" is a FaceFrame
        // front that carries no number.
        std::optional<std::string> drawer;
    };
    // The drawer's number must be taken whole and from the right spot:
    // "Comp2_Drawer_4_Front_Panel" gives "4" and not "2", and "Drawer_12_Front_Panel_Stile_L"
    // gives "12". Stiles, rails and fields count with the front they belong to.
    const std::vector<Reading> cases = {
        {"Drawer_1_Front_Panel", D::Plain, "1"},
        {"Drawer_12_Front_Panel_Stile_L", D::Plain, "12"},
        {"Drawer_3_Front_Panel_Field", D::Plain, "3"},
        {"Comp2_Drawer_4_Front_Panel", D::Divided, "4"},
        {"Tower_Drawer_1_Front_Panel", D::Tower, "1"},
        {"Tower_Drawer_2_Front_Panel", D::Tower, "2"},
        {"Drawer_Front_Panel_3", D::FaceFrame, "3"},
        {"Drawer_Front_Panel_10_Rail_Top", D::FaceFrame, "10"},
        {"Drawer_Front_Panel", D::FaceFrame, std::nullopt},
        {"Drawer_Front_Panel_Rail_Top", D::FaceFrame, std::nullopt},
        {"Alu_Front_Middle", D::Aluminium, "Middle"},
        {"Alu_Front_Bottom_Stile_L", D::Aluminium, "Bottom"},
        {"Drawer_1_Front", std::nullopt, std::nullopt},
        {"Drawer_1_Base", std::nullopt, std::nullopt},
        {"Alu_Back_Top", std::nullopt, std::nullopt},
        {"Tower_Drawer_1_Gola", std::nullopt, std::nullopt},
        {"Cabinet_Oven_Front_Panel", std::nullopt, std::nullopt},
        {"Comp1_Cabinet_Oven_Front_Panel_Below", std::nullopt, std::nullopt},
        {"Cabinet_Spacer_Front_Panel_Left", std::nullopt, std::nullopt},
        {"Cabinet_Door", std::nullopt, std::nullopt},
        {"drawer_1_front_panel", std::nullopt, std::nullopt},
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind and drawer come from two separate calls, so both are checked on each name to keep
        // them in step.
        EXPECT_EQ(bn::drawer_front(c.name), c.kind);
        EXPECT_EQ(bn::drawer_front_of(c.name), c.drawer);
    }
}

// Every row decides at least one question and matches some name; a row
// whose pattern holds nothing would take every name.
TEST(BodyNames, EveryRowIsAPatternAndAnswers) {
    // Walks the whole table rather than sample names, so a new row is covered without touching
    // this test.
    for (const bn::Row& r : bn::ROWS) {
        // A row has no label of its own, so its three pattern parts stand in for one; a pattern
        // with only a start shows as that text followed by "||".
        SCOPED_TRACE(std::string(r.name.starts) + "|" + std::string(r.name.contains) + "|" + std::string(r.name.ends));
        EXPECT_FALSE(r.name.starts.empty() && r.name.contains.empty() && r.name.ends.empty());
        // The answer columns are listed here by hand. A new column has to be added too, or a row
        // that answers only the new question fails.
        EXPECT_TRUE(r.finish || r.band || r.cut || r.lumber || r.hinge_panel || r.handle || r.drawer_slide ||
                    r.cover_piece || r.fridge_part || r.plinth || r.measure || r.alu_drawer_box || r.countertop_slab ||
                    r.backsplash || r.theme_any_material || r.gola_sketch || r.fridge_cabinet || r.built_cabinet ||
                    r.not_a_cabinet || r.cover_component || r.drawer_front);
        // No row may match empty text, which fits the empty name in the tests above expecting
        // Carcass, "other" and no flags.
        EXPECT_FALSE(bn::matches(r.name, "", ""));
    }
}

}  // namespace
