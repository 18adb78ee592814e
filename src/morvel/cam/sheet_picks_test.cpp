// CTest label: cam_front
// Nested boards and part bodies, layout discovery and the pick resolved to
// sheets, on old, batched and mixed layouts built by hand.
#include "morvel/cam/sheet_picks.h"

#include <gtest/gtest.h>

#include "host/core/command_driver.h"
#include "host/core/test_support_ui.h"
#include "morvel/cam/test_support_cam_front.h"

namespace {

using namespace morvel::camtest;
using host::test::FaultRule;
using Box = util::WorldBox;

std::vector<std::string> names_of(const std::vector<Ptr<fusion::Occurrence>>& occs) {
    std::vector<std::string> out;
    for (const auto& o : occs) out.push_back(o->component()->name());
    return out;
}
std::vector<std::string> paths_of(const std::vector<ms::Part>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.push_back(p.fullPathName());
    return out;
}

class Picks : public CamFront {};

TEST_F(Picks, OccBboxIsTheUnionOrNone) {
    auto two = occ(root, "Two");
    panel(two->component(), 0, 0, 10, 10, "A", 0, 1);
    panel(two->component(), 5, -2, 12, 3, "B", 1, 1);
    EXPECT_TRUE(same_box(ms::_occ_bbox(two), Box{0, -2, 0, 12, 10, 2}));
    EXPECT_EQ(ms::_occ_bbox(occ(root, "Empty")), std::nullopt);

    auto five = occ(root, "Five");
    for (int i = 1; i <= 5; ++i) panel(five->component(), 10.0 * i, 0, 10.0 * i + 5, 5, "P" + std::to_string(i));
    // The third body fails: none, not the union of the first two.
    int rule = host::test::add_fault({.member = "BRepBody::boundingBox", .object_name = "P3"});
    EXPECT_EQ(ms::_occ_bbox(five), std::nullopt);
    host::test::remove_fault(rule);
    // Bodies without a box are passed over; when none has one, none.
    rule = host::test::add_fault({.member = "BRepBody::boundingBox", .object_name = "P1", .effect = host::test::Effect::Null});
    EXPECT_TRUE(same_box(ms::_occ_bbox(five), Box{20, 0, 0, 55, 5, 1.8}));
    host::test::add_fault({.member = "BRepBody::boundingBox", .effect = host::test::Effect::Null});
    EXPECT_EQ(ms::_occ_bbox(five), std::nullopt);
    host::test::clear_faults();

    // An adapter gives its body's own box.
    auto b = proxy(five, 1);
    EXPECT_TRUE(same_box(ms::_occ_bbox(std::make_shared<ms::detail::BodyPart>(b, five->fullPathName())),
                         Box{20, 0, 0, 25, 5, 1.8}));
}

TEST_F(Picks, BoardBodyNestRecordsAndBoardBox) {
    auto layout = occ(root, "Nest - Plywood 18mm");
    // Old board: its one body.
    auto old_board = board(layout, 1);
    EXPECT_EQ(ms::_board_body(old_board), proxy(old_board, 0));
    // A batched board whose first two bodies are parts: the third.
    auto b2 = occ(layout->component(), "Sheet_2");
    auto c2 = b2->component();
    tag(panel(c2, 310, 10, 370, 50, "Door", 1.81), nest("Door"));
    tag(panel(c2, 380, 10, 440, 50, "Side", 1.81), nest("Side"));
    panel(c2, 300, 0, 544, 122, "Sheet_2_Plywood_1.8cm");
    EXPECT_EQ(ms::_board_body(b2), proxy(b2, 2));
    EXPECT_TRUE(same_box(ms::_board_bbox(b2), Box{300, 0, 0, 544, 122, 1.8}));  // the parts' z is not the sheet's
    // Without a box of its own, the board takes the union of the occurrence's
    // bodies that have one: here its parts.
    host::test::add_fault({.member = "BRepBody::boundingBox", .object_name = "Sheet_2_Plywood_1.8cm",
                           .effect = host::test::Effect::Null});
    EXPECT_TRUE(same_box(ms::_board_bbox(b2), Box{310, 10, 1.81, 440, 50, 3.61}));
    host::test::add_fault({.member = "BRepBody::boundingBox", .effect = host::test::Effect::Null});
    EXPECT_EQ(ms::_board_bbox(b2), std::nullopt);
    host::test::clear_faults();
    // Every body recorded: the first; no bodies: none.
    auto b3 = occ(layout->component(), "Sheet_3");
    EXPECT_EQ(ms::_board_body(b3), nullptr);
    tag(panel(b3->component(), 600, 0, 660, 40, "Shelf", 1.81), nest("Shelf"));
    tag(panel(b3->component(), 670, 0, 730, 40, "Top", 1.81), nest("Top"));
    EXPECT_EQ(ms::_board_body(b3), proxy(b3, 0));

    // The nest record: the native body answers when the proxy's read fails;
    // a body without one gives none.
    auto door = proxy(b2, 0);
    host::test::add_fault({.member = "BRepBody::attributes", .object = door.get()});
    EXPECT_EQ(ms::_nest_attr(door), door->nativeObject()->attributes()->itemByName(G, "nest"));
    host::test::clear_faults();
    EXPECT_EQ(ms::_nest_attr(proxy(b2, 2)->nativeObject()), nullptr);
    EXPECT_EQ(ms::_nest_attr(nullptr), nullptr);
}

TEST_F(Picks, BodyPartOffersTheOccurrenceSurface) {
    auto layout = occ(root, "Nest - Plywood 18mm");
    auto b = board(layout, 1);
    batched(b, 10, 10, 70, 50, "Cabinet_Door");
    auto body = proxy(b, 1);
    const ms::Part part(std::make_shared<ms::detail::BodyPart>(body, b->fullPathName()));
    EXPECT_EQ(part.body_count(), 1u);
    EXPECT_EQ(part.body(7), body);
    EXPECT_EQ(part.component_name(), "Cabinet_Door");
    EXPECT_EQ(part.fullPathName(), "Nest - Plywood 18mm:1/Sheet_1:1::Cabinet_Door");

    host::test::add_fault({.member = "BRepBody::name", .object = body.get()});
    ms::detail::BodyPart nameless(body, b->fullPathName());
    EXPECT_EQ(nameless.component.name, "Part");
    EXPECT_EQ(nameless.fullPathName, "Nest - Plywood 18mm:1/Sheet_1:1::Part");
}

// One design holding every form: an old layout, a batched one, a mixed one,
// and occurrences that are no layout.
class Layouts : public CamFront {
protected:
    void SetUp() override {
        CamFront::SetUp();
        old_lay = occ(root, "Nest - Plywood 18mm");
        board(old_lay, 1);
        single(old_lay, 10, 10, 70, 50, "Side_L");
        board(old_lay, 2, 300);
        single(old_lay, 80, 10, 140, 50, "Side_R");
        single(old_lay, 310, 10, 370, 50, "Shelf");

        batched_lay = occ(root, "Nesting_Layout");
        auto b = board(batched_lay, 1, 0, 200);
        for (int i = 0; i < 4; ++i) batched(b, 10 + 60.0 * i, 210, 60 + 60.0 * i, 250, "Door_" + std::to_string(i));
        panel(b->component(), 10, 260, 20, 270, "Offcut", 1.81);  // no nest record: no part

        mixed_lay = occ(root, "Nest - MDF 19mm");
        auto m = board(mixed_lay, 1, 0, 400);
        batched(m, 10, 410, 70, 450, "Front_A");
        single(mixed_lay, 80, 410, 140, 450, "Front_B");          // its batched insertion failed
        auto odd = occ(mixed_lay->component(), "Sheet 9");          // a blank, not an underscore: a part
        panel(odd->component(), 150, 410, 160, 420, "Odd", 1.81);

        occ(root, "nest - lower case");
        auto failed = occ(root, "Failed_Nesting_Layout");
        board(failed, 1, 0, 600);
        auto boardless = occ(root, "Nest - no boards");
        single(boardless, 0, 800, 10, 810, "Loose");
        auto cabinet = occ(root, "Cabinet_Base");
        auto inner = occ(cabinet->component(), "Nest - inside a cabinet");
        board(inner, 1, 0, 900);
    }
    Ptr<fusion::Occurrence> old_lay, batched_lay, mixed_lay;
};

TEST_F(Layouts, GatherFindsOldBatchedAndMixedLayouts) {
    const auto lays = ms::_gather_layouts(design);
    ASSERT_EQ(lays.size(), 3u);
    EXPECT_EQ(lays[0].name, "Nest - Plywood 18mm");
    EXPECT_EQ(lays[0].occ, old_lay);
    EXPECT_EQ(names_of(lays[0].boards), (std::vector<std::string>{"Sheet_1", "Sheet_2"}));
    EXPECT_EQ(paths_of(lays[0].parts), (std::vector<std::string>{"Nest - Plywood 18mm:1/Side_L:1",
                                                                 "Nest - Plywood 18mm:1/Side_R:1",
                                                                 "Nest - Plywood 18mm:1/Shelf:1"}));
    EXPECT_TRUE(lays[0].parts[0].occurrence());

    EXPECT_EQ(lays[1].name, "Nesting_Layout");
    ASSERT_EQ(lays[1].parts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lays[1].parts[i].adapter());
        EXPECT_EQ(lays[1].parts[i].fullPathName(), "Nesting_Layout:1/Sheet_1 (1):1::Door_" + std::to_string(i));
    }

    // The part that fell back to its own component comes before the adapters.
    EXPECT_EQ(lays[2].name, "Nest - MDF 19mm");
    EXPECT_EQ(names_of(lays[2].boards), (std::vector<std::string>{"Sheet_1 (2)"}));
    EXPECT_EQ(paths_of(lays[2].parts), (std::vector<std::string>{"Nest - MDF 19mm:1/Front_B:1",
                                                                 "Nest - MDF 19mm:1/Sheet 9:1",
                                                                 "Nest - MDF 19mm:1/Sheet_1 (2):1::Front_A"}));
}

TEST_F(Layouts, GatherKeepsWhatWasReadBeforeAFailure) {
    auto b = batched_lay->childOccurrences()->item(0);
    // The scan of the batched board fails at its third body (the second part).
    host::test::add_fault({.member = "BRepBodies::item", .object = b->bRepBodies().get(), .nth = 3});
    // A child of the old layout cannot be read: neither board nor part.
    host::test::add_fault({.member = "Occurrence::component", .object_name = "Side_R:1"});
    // The mixed layout's name cannot be read at all: it is left out.
    host::test::add_fault({.member = "Component::name", .object_name = "Nest - MDF 19mm"});
    const auto lays = ms::_gather_layouts(design);
    ASSERT_EQ(lays.size(), 2u);
    EXPECT_EQ(paths_of(lays[0].parts), (std::vector<std::string>{"Nest - Plywood 18mm:1/Side_L:1",
                                                                 "Nest - Plywood 18mm:1/Shelf:1"}));
    EXPECT_EQ(names_of(lays[1].boards), (std::vector<std::string>{"Sheet_1 (1)"}));
    EXPECT_EQ(paths_of(lays[1].parts), (std::vector<std::string>{"Nesting_Layout:1/Sheet_1 (1):1::Door_0"}));
}

TEST(PickGeometry, BoardOrder) {
    const std::vector<std::string> sorted{"N:1/Sheet_1 (1):1", "N:1/Sheet_1:1",  "N:1/Sheet_02:1",
                                          "N:1/Sheet_2:1",     "N:1/Sheet_10:1", "N:1/Sheet_10a:1",
                                          "N:1/Sheet_11:1",    "N:2/Sheet_1:1",  "N:10/Sheet_1:1"};
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(ms::detail::board_path_less(sorted[i], sorted[j]), i < j) << sorted[i] << " < " << sorted[j];
}

TEST(PickGeometry, UnderAndCenterInBoard) {
    struct Under {
        const char* child;
        const char* parent;
        bool under;
    };
    for (const auto& c : std::vector<Under>{{"Nest:1/Sheet_1:1", "Nest:1/Sheet_1:1", true},
                                            {"Nest:1/Sheet_1:1/Part:1", "Nest:1/Sheet_1:1", true},
                                            {"Nest:1/Sheet_1:10", "Nest:1/Sheet_1:1", false},
                                            {"Nest:1/Sheet_1:1::Door", "Nest:1/Sheet_1:1", false},
                                            {"Nest:1", "Nest:1/Sheet_1:1", false}})
        EXPECT_EQ(ms::_under(c.child, c.parent), c.under) << c.child << " under " << c.parent;

    const Box board{0, 0, 0, 244, 122, 1.8};
    auto centred = [](double cx, double cy, double z = 1.8) { return Box{cx - 1, cy - 1, z, cx + 1, cy + 1, z + 1}; };
    EXPECT_TRUE(ms::_center_in_board(centred(244.5, 60), board));
    EXPECT_TRUE(ms::_center_in_board(centred(100, -0.5), board));
    EXPECT_FALSE(ms::_center_in_board(centred(244.5000001, 60), board));
    EXPECT_FALSE(ms::_center_in_board(centred(100, 122.6), board));
    EXPECT_TRUE(ms::_center_in_board(centred(100, 60, 500), board));  // height plays no part
}

// Picks through a real selection input.
class Selection : public Layouts {
protected:
    Ptr<host::core::SelectionCommandInput> input() {
        auto def = host::core::Application::get()->userInterface()->commandDefinitions()->addButtonDefinition("Pick", "Pick", "");
        def->commandCreated().add(uitest::on_created([this](const Ptr<host::core::CommandCreatedEventArgs>& a) {
            sel = a->command()->commandInputs()->addSelectionInput("camSheetSel", "Sheets", "");
            sel->addSelectionFilter("Bodies");
            sel->addSelectionFilter("Occurrences");
            sel->addSelectionFilter("Profiles");
            sel->setSelectionLimits(1, 0);
        }));
        host::test::start_command("Pick");
        return sel;
    }
    Ptr<host::core::SelectionCommandInput> sel;
};

TEST_F(Selection, PathsOfPickedOccurrencesAndBodies) {
    EXPECT_TRUE(ms::_selection_paths(nullptr).empty());
    auto in = input();
    EXPECT_TRUE(ms::_selection_paths(in).empty());
    auto sheet2 = old_lay->childOccurrences()->item(2);  // Sheet_2
    auto batched_board = batched_lay->childOccurrences()->item(0);
    auto root_body = panel(root, 0, -100, 10, -90, "Loose_Board");
    ASSERT_TRUE(in->addSelection(sheet2));
    ASSERT_TRUE(in->addSelection(proxy(batched_board, 1)));
    ASSERT_TRUE(in->addSelection(proxy(batched_board, 2)));
    ASSERT_TRUE(in->addSelection(root_body));                              // no assembly context
    ASSERT_TRUE(in->addSelection(uitest::entity("host::fusion::Profile")));  // neither body nor occurrence
    ASSERT_TRUE(in->addSelection(old_lay));
    // A pick that cannot be read is skipped, the others still count.
    host::test::add_fault({.member = "Occurrence::fullPathName", .object = old_lay.get()});
    EXPECT_EQ(ms::_selection_paths(in), (std::vector<std::string>{"Nest - Plywood 18mm:1/Sheet_2:1",
                                                                  "Nesting_Layout:1/Sheet_1 (1):1",
                                                                  "Nesting_Layout:1/Sheet_1 (1):1"}));
}

struct Picked {
    std::string board;
    std::vector<std::string> parts;
    bool operator==(const Picked&) const = default;
};
std::vector<Picked> summary(const std::vector<ms::PickedSheet>& picked) {
    std::vector<Picked> out;
    for (const auto& p : picked) {
        Picked s{p.board_occ->fullPathName(), {}};
        for (const auto& [part, bb] : p.parts) s.parts.push_back(part.component_name());
        out.push_back(s);
    }
    return out;
}
void PrintTo(const Picked& p, std::ostream* os) {
    *os << p.board << " [";
    for (const auto& n : p.parts) *os << n << " ";
    *os << "]";
}

TEST_F(Layouts, ResolveEachKindOfPick) {
    const std::string old = "Nest - Plywood 18mm:1", bat = "Nesting_Layout:1";
    const Picked s1{old + "/Sheet_1:1", {"Side_L", "Side_R"}}, s2{old + "/Sheet_2:1", {"Shelf"}};
    const Picked b1{bat + "/Sheet_1 (1):1", {"Door_0", "Door_1", "Door_2", "Door_3"}};
    const Picked m1{"Nest - MDF 19mm:1/Sheet_1 (2):1", {"Front_B", "Sheet 9", "Front_A"}};
    struct Case {
        const char* what;
        std::vector<std::string> picks;
        std::vector<Picked> sheets;
    };
    const std::vector<Case> cases{
        {"a whole layout", {old}, {s1, s2}},
        {"a board", {old + "/Sheet_2:1"}, {s2}},
        {"a body on a board, twice", {bat + "/Sheet_1 (1):1", bat + "/Sheet_1 (1):1"}, {b1}},
        {"an old layout's part: its board by geometry, every part on it", {old + "/Side_R:1"}, {s1}},
        {"a layout and one of its boards", {old + "/Sheet_1:1", old}, {s1, s2}},
        {"two layouts: discovery order", {"Nest - MDF 19mm:1", bat}, {b1, m1}},
        {"outside every layout", {"Cabinet_Base:1", "Nest - no boards:1"}, {}},
        {"inside a layout but no board or part", {old + "/Nothing:1"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(summary(ms::_resolve_selection(design, c.picks)), c.sheets) << c.what;

    // Each picked sheet carries its layout's one record and the boxes.
    const auto picked = ms::_resolve_selection(design, {old});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].lay, picked[1].lay);
    EXPECT_EQ(picked[0].lay->name, "Nest - Plywood 18mm");
    EXPECT_TRUE(same_box(picked[1].board_bb, Box{300, 0, 0, 544, 122, 1.8}));
    EXPECT_TRUE(same_box(picked[1].parts[0].second, Box{310, 10, 1.81, 370, 50, 3.61}));
}

TEST_F(CamFront, ResolveOrdersBoardsByNumberAndDropsWhatHasNoBox) {
    auto lay = occ(root, "Nest - Plywood 18mm");
    auto b10 = occ(lay->component(), "Sheet_10");
    panel(b10->component(), 0, 0, 244, 122, "Sheet_10_Plywood_1.8cm");
    auto b2 = occ(lay->component(), "Sheet_2");
    panel(b2->component(), 244.6, 0, 488.6, 122, "Sheet_2_Plywood_1.8cm");
    // Its centre within 0.5 cm of both boards: picked alone it selects the
    // first board in board order, and it lies on both.
    single(lay, 243.3, 10, 245.3, 20, "Filler");
    auto lost = single(lay, 1000, 0, 1010, 10, "Lost");  // on no board
    auto empty = occ(lay->component(), "Empty_Part");       // no bodies: no box
    auto b3 = board(lay, 3, 600);

    // Boards in number order, not text order.
    EXPECT_EQ(summary(ms::_resolve_selection(design, {"Nest - Plywood 18mm:1"})),
              (std::vector<Picked>{{"Nest - Plywood 18mm:1/Sheet_2:1", {"Filler"}},
                                   {"Nest - Plywood 18mm:1/Sheet_3:1", {}},
                                   {"Nest - Plywood 18mm:1/Sheet_10:1", {"Filler"}}}));
    EXPECT_EQ(summary(ms::_resolve_selection(design, {"Nest - Plywood 18mm:1/Filler:1"})),
              (std::vector<Picked>{{"Nest - Plywood 18mm:1/Sheet_10:1", {"Filler"}}}));
    EXPECT_TRUE(ms::_resolve_selection(design, {lost->fullPathName(), empty->fullPathName()}).empty());

    // A board whose box cannot be read is never listed, not even by its layout.
    host::test::add_fault({.member = "BRepBody::boundingBox", .object_name = "Sheet_3_Plywood_1.8cm"});
    EXPECT_EQ(summary(ms::_resolve_selection(design, {"Nest - Plywood 18mm:1", b3->fullPathName()})).size(), 2u);
}

}  // namespace
