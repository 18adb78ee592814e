// CTest label: interior
// The cabinet interior builder and the door, drawer and gola builders it
// calls: body lists, sizes and positions of every interior type, the door
// step's leaf rules, the gola channels, the log lines they write, and what
// happens to failures and sizes that cannot be built.
#include <algorithm>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>

#include "host/core/command_driver.h"
#include "host/core/test_support_ui.h"
#include "morvel/builders/test_support_builders.h"
#include "morvel/builders/test_support_dialog.h"
#include "morvel/builders/divided.h"
#include "morvel/core/log.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"

namespace morvel::builders::testing {
namespace {

// One mounting-plate hole, 0.5 across and 1.1 deep.
constexpr double plate_hole = std::numbers::pi * 0.25 * 0.25 * 1.1;

using host::core::CommandInputs;

// The build dialog's inputs, as many as a test fills in.
class Interior : public DialogTest {
protected:
    // The later-step builders record their calls here.
    StandInBuilder builder;
    // The id serves as the input's name as well. Only the item equal to picked is added as
    // selected, so a picked text that is not among the items leaves the list with no selection.
    static void choice(const Ptr<CommandInputs>& in, const std::string& id, const std::vector<std::string>& items,
                       const std::string& picked) {
        auto dd = in->addDropDownCommandInput(id, id, host::core::DropDownStyles::TextListDropDownStyle);
        for (const auto& it : items) dd->listItems()->add(it, it == picked);
    }
    // The 60 x 72 x 58 cabinet with 1.8 panels and a 1.8 back.
    InteriorStatus build(const std::string& type, const BuildChoices& inputs, const InteriorOptions& o = {},
                         double W = 60, double H = 72, double D = 58, double T = 1.8, double back = 1.8) {
        // The interior's depth goes in as D - back, 58 - 1.8 = 56.2 by default, so a test that
        // gives a thicker back gets shallower panels without passing a second number. The false
        // before the body list says this is no wall cabinet; LiftUpFlaps calls the builder itself
        // to pass true. The result goes into the fixture's comp and bodies, so a test that builds
        // twice must replace the one and clear the other first.
        return builder._build_cabinet_interior(host::core::Application::get()->userInterface(), design, inputs, comp,
                                               comp->xYConstructionPlane(), sketch_codes::interior_of(type), W, H, D, T, back, D - back, units::Unit::Cm, false, bodies, o);
    }
    // The names come in the order in which the builder appended the bodies, and the tests that
    // compare whole lists fix that order too.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& b : bodies) out.push_back(b->name());
        return out;
    }
    // The body must exist, since the pointer is used unchecked; tests that are not sure of a body
    // look it up with body() first.
    double volume(const std::string& name) const { return body(comp, name)->volume(); }
};

// ---------------------------------------------------------------- door style and leaf count

TEST_F(Interior, DoorStyleFromTheDialogAndTheSketchTexts) {
    using sketch_codes::PanelStyle;
    using Pair = std::pair<PanelStyle, std::string>;
    // With no dialog at all the style falls back to a slab and the profile to "Arosa".
    EXPECT_EQ(builder._door_panel_style({}), Pair(PanelStyle::Slab, "Arosa"));
    auto in = dialog([](const Ptr<CommandInputs>& in) {
        choice(in, "doorStyle", {"Slab", "Shaker 5-piece", "MDF routed"}, "Shaker 5-piece");
        choice(in, "mdfEdgeProfile", {"Arosa", "Bergen"}, "Bergen");
    });
    EXPECT_EQ(builder._door_panel_style(in), Pair(PanelStyle::Shaker, "Bergen"));
    // Texts outrank the dialog in both parts of the pair: MdfRouted replaces Shaker and Oslo
    // replaces Bergen.
    EXPECT_EQ(builder._door_panel_style(in, written_codes({.door_panel_style = PanelStyle::MdfRouted, .mdf_profile = "Oslo"})),
              Pair(PanelStyle::MdfRouted, "Oslo"));
    // An empty profile in the texts counts as none written, so the dialog's Bergen stays.
    EXPECT_EQ(builder._door_panel_style(in, written_codes({.mdf_profile = ""})), Pair(PanelStyle::Shaker, "Bergen"));
    EXPECT_EQ(builder._door_panel_style(in, written_codes({})).first, PanelStyle::Shaker);
    // Slab is a style like the others here, not a sign that nothing was written: it must beat the
    // dialog's Shaker, which the empty codes just above leave in place.
    EXPECT_EQ(builder._door_panel_style(in, written_codes({.door_panel_style = PanelStyle::Slab})).first, PanelStyle::Slab);
    // Codes that came from no texts override nothing.
    EXPECT_EQ(builder._door_panel_style(in, {.door_panel_style = PanelStyle::MdfRouted}).first, PanelStyle::Shaker);
}

// The limit belongs to the single door: 60.0 still gets one leaf and 60.01 gets two. The flag in
// the second argument makes the door double whatever the width, here at 30.0. The limit itself
// comes from the active standard, so the later checks run after the standard has been replaced.
TEST_F(Interior, SmartWidthRule) {
    EXPECT_FALSE(builder._smart_door_is_double(60.0));
    EXPECT_TRUE(builder._smart_door_is_double(60.01));
    EXPECT_TRUE(builder._smart_door_is_double(30.0, true));
    // With the limit moved to 45, a width of 50 turns double although it was single under 60, and
    // 45.0 itself stays single.
    builder.use_standard(build_standard::read_values(standards::set_active({{"door", {{"smart_single_max_cm", 45.0}}}})));
    EXPECT_TRUE(builder._smart_door_is_double(50.0));
    EXPECT_FALSE(builder._smart_door_is_double(45.0));
}

// ---------------------------------------------------------------- the door step

TEST_F(Interior, DoorCountTable) {
    // Each row gives the door step its inputs and the number of leaves it must hang. The rows run
    // in order of rank: the checkbox first, then a forced count, then the doorType choice, and the
    // width where the choice is left to it.
    struct Case {
        const char* what;
        bool door_box;
        const char* door_type;  // nullptr: no doorType input
        // A forced count outranks doorType. Zero and negative values mean no door, and a count
        // above two is cut to two, so 3 gives the same pair as 2.
        std::optional<int> force;
        // Only the sink row fills this in: a sink makes the smart rule choose two leaves at a
        // width of 40, where the width alone would give one.
        TextOv text_ov;
        double width;
        int leaves;
    } cases[] = {
        {"box off", false, "Double", std::nullopt, {}, 60, 0},
        {"forced 0", true, "Double", 0, {}, 60, 0},
        {"forced -1", true, "Double", -1, {}, 60, 0},
        {"forced 1 under Double", true, "Double", 1, {}, 60, 1},
        {"forced 2", true, "Single", 2, {}, 40, 2},
        {"forced 3", true, "Single", 3, {}, 40, 2},
        {"Single", true, "Single", std::nullopt, {}, 90, 1},
        {"Double", true, "Double", std::nullopt, {}, 40, 2},
        {"smart 60", true, "Smart (by width)", std::nullopt, {}, 60, 1},
        {"smart 60.01", true, "Smart (by width)", std::nullopt, {}, 60.01, 2},
        {"sink 40", true, "Smart (by width)", std::nullopt, written_codes({.sink = true}), 40, 2},
        {"no doorType", true, nullptr, std::nullopt, {}, 80, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The leaves have the same names in each row, so each row needs a component of its own for
        // the lookups by name below.
        auto cc = new_component("Doors " + std::to_string(++n));
        auto in = dialog([&](const Ptr<CommandInputs>& in) {
            check(in, "cabinetDoor", c.door_box);
            // A null door_type leaves the drop-down out of the dialog entirely, which is a
            // different case from a drop-down with nothing picked.
            if (c.door_type) choice(in, "doorType", {"Single", "Double", "Smart (by width)"}, c.door_type);
        });
        Bodies list;
        builder._add_cabinet_doors(design, in, cc->xYConstructionPlane(), cc, c.width, 72, 58, 1.8, units::Unit::Cm, false, list,
                                   {.force_count = c.force, .text_ov = c.text_ov});
        // The dialog names no door style, so the leaves are slabs of one body each and the length
        // of the list is the leaf count.
        EXPECT_EQ(static_cast<int>(list.size()), c.leaves) << c.what;
        // A single leaf carries no number in its name, while a pair is numbered 1 and 2. Code that
        // looks doors up by name has to know both forms.
        if (c.leaves == 1) {
            EXPECT_TRUE(body(cc, "Cabinet_Door")) << c.what;
        }
        if (c.leaves == 2) {
            EXPECT_TRUE(body(cc, "Cabinet_Door_1") && body(cc, "Cabinet_Door_2")) << c.what;
        }
    }
}

// The channel is 5.0 high and 1.5 deep, cut from the front edge. The test measures it by lost
// volume: the volumes are taken before the cut and compared after it.
TEST_F(Interior, GolaTopChannelBoxes) {
    Bodies panels;
    // The carcass step returns the left and right sides and appends its panels to the list with
    // the top last, which is why panels.back() is the top here and in the tests below.
    auto [l, r] = builder._build_carcass(comp, floor, 60, 72, 58, 1.8, 56.2, panels);
    auto t = panels.back();
    const double side = l->volume(), top_v = t->volume();
    builder.create_cabinet_top_gola(design, floor, 60, 72, 1.8, {l, r}, {.top_body = t, .comp = comp});
    // Each side is cut through its full thickness: 1.8 x 1.5 x 5.0 = 13.5. The right side is
    // compared with the left one's old volume, since the two start equal.
    EXPECT_NEAR(side - l->volume(), 1.8 * 1.5 * 5.0, 1e-6);
    EXPECT_NEAR(side - r->volume(), 1.8 * 1.5 * 5.0, 1e-6);
    // The top loses a strip 1.5 deep over the whole width and through its full thickness: 60 x 1.5
    // x 1.8 = 162.
    EXPECT_NEAR(top_v - t->volume(), 60 * 1.5 * 1.8, 1e-6);
    EXPECT_TRUE(logged("Gola diagnostic: top gola h=5.00 d=1.50 span x[0.0, 60.0] of W=60.0 top_z=top"));

    // A span of (0, 40): the left side only, the strip to x 40.
    auto c2 = new_component("Span");
    Bodies p2;
    auto [l2, r2] = builder._build_carcass(c2, c2->xYConstructionPlane(), 60, 72, 58, 1.8, 56.2, p2);
    const double t2 = p2.back()->volume();
    // The span also decides which sides are cut. The left side at 0 to 1.8 lies within 0 to 40,
    // the right side at 58.2 to 60 does not and must keep its volume.
    builder.create_cabinet_top_gola(design, c2->xYConstructionPlane(), 60, 72, 1.8, {l2, r2},
                                    {.top_body = p2.back(), .comp = c2, .x_span = std::pair{0.0, 40.0}});
    // The carcass has the same sizes as the first one, so the first one's side volume still serves
    // as the uncut value.
    EXPECT_NEAR(side - l2->volume(), 1.8 * 1.5 * 5.0, 1e-6);
    EXPECT_NEAR(side - r2->volume(), 0.0, 1e-9);
    EXPECT_NEAR(t2 - p2.back()->volume(), 40 * 1.5 * 1.8, 1e-6);

    // A channel top at 100 in a tall unit, without a top body: 95 to 100.
    auto c3 = new_component("Tall");
    Bodies p3;
    auto [l3, r3] = builder._build_carcass(c3, c3->xYConstructionPlane(), 60, 200, 58, 1.8, 56.2, p3);
    const double tall = l3->volume(), t3 = p3.back()->volume();
    // The carcass does have a top panel, but it is not passed in, so its volume must not change
    // even though the channel is cut in both sides.
    builder.create_cabinet_top_gola(design, c3->xYConstructionPlane(), 60, 200, 1.8, {l3, r3},
                                    {.comp = c3, .gola_top_z = 100.0});
    EXPECT_NEAR(tall - l3->volume(), 1.8 * 1.5 * 5.0, 1e-6);
    EXPECT_NEAR(p3.back()->volume(), t3, 1e-9);
    auto cut = box_of(l3->boundingBox());
    // Index 5 is the upper z of the box. The side still ends at 200 - 1.8 = 198.2, so the channel
    // lies within its height and has not shortened it.
    EXPECT_NEAR(cut[5], 198.2, 1e-9);
    EXPECT_TRUE(logged("Gola diagnostic: top gola h=5.00 d=1.50 span x[0.0, 60.0] of W=60.0 top_z=100.0"));
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Interior, GolaTopRecessOnceAndItsRecord) {
    Bodies panels;
    builder._build_carcass(comp, floor, 60, 72, 58, 1.8, 56.2, panels);
    auto t = panels.back();
    const double v = t->volume();
    // Along the whole length the cut narrows the panel: its outline carries
    // the recess, and a record would be a box of no width off the panel.
    builder._cut_gola_top_recess(comp, t, 60, 72, 1.8, 1.5);
    // This is the same 162 as in the channel test, now taken from the top alone with no side
    // panels involved.
    EXPECT_NEAR(v - t->volume(), 60 * 1.5 * 1.8, 1e-6);
    EXPECT_TRUE(of_type(t, "gola").empty());
    EXPECT_TRUE(logged("Gola: the top-panel recess x[0.0, 60.0] takes the panel's whole length"));
    EXPECT_TRUE(logged("Gola diagnostic: top-panel recess y[0, 1.50] x[0.0, 60.0] (profile sits on the top panel)"));
    // The second call finds no material left in the strip. It must report the skip and cut
    // nothing, so that a recess asked for twice does no harm and leaves no second record.
    builder._cut_gola_top_recess(comp, t, 60, 72, 1.8, 1.5);
    EXPECT_TRUE(logged("Gola diagnostic: top-panel recess skipped (already cut or no material)"));
    EXPECT_TRUE(of_type(t, "gola").empty());
    // With no top body the step must return before it draws anything. The sketch count is compared
    // because a leftover empty sketch would show in no volume.
    const auto sketches = comp->sketches()->count();
    builder._cut_gola_top_recess(comp, nullptr, 60, 72, 1.8, 1.5);
    EXPECT_EQ(comp->sketches()->count(), sketches);

    // Over a part of the length the recess is a pocket in the panel, and its
    // record is that pocket, on the panel.
    auto c2 = new_component("Partial");
    Bodies p2;
    builder._build_carcass(c2, c2->xYConstructionPlane(), 60, 72, 58, 1.8, 56.2, p2);
    auto t2 = p2.back();
    builder._cut_gola_top_recess(c2, t2, 60, 72, 1.8, 1.5, 20.0, 40.0);
    auto rec = of_type(t2, "gola");
    ASSERT_EQ(rec.size(), 1u);
    // The record's box lists the three lower coordinates and then the three upper ones: x 20 to
    // 40, y 0 to 1.5, and z 70.2 to 72, the whole thickness of the 1.8 top.
    const std::vector<double> want{20, 0, 70.2, 40, 1.5, 72}, got = rec[0]["box"].get<std::vector<double>>();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
    const util::WorldBox body = box_of(t2->boundingBox());
    // The panel still reaches y 0, because the strips at x 0 to 20 and 40 to 60 keep their front
    // edge. That is what makes this recess a pocket and not a narrower panel.
    EXPECT_NEAR(body[1], 0.0, 1e-9);
}

TEST_F(Interior, GolaDoorTopGapAndSplitDoor) {
    auto in = dialog([](const Ptr<CommandInputs>& in) {
        check(in, "cabinetDoor", true);
        check(in, "cabinetGolaHandle", true);
    });
    Bodies list;
    // The panels are 1.6 thick here, so the channel under the top runs from 65.4 to 70.4 and the
    // interior depth is 58 - 1.6 = 56.4.
    auto [l, r] = builder._build_carcass(comp, floor, 60, 72, 58, 1.6, 56.4, list);
    builder._add_cabinet_doors(design, in, floor, comp, 60, 72, 58, 1.6, units::Unit::Cm, false, list, {});
    // The leaf keeps 0.3 free on either side and stops 3.6 below the cabinet's top: 1.6 for the
    // top panel and 2.0 of channel left visible. Its edge at 68.4 is therefore 3.0 above the
    // channel's lower edge at 65.4.
    expect_box(body(comp, "Cabinet_Door"), {0.3, -1.8, 0, 59.7, 0, 72 - 3.6});
    EXPECT_TRUE(logged("Gola diagnostic: door top gola h=5.00 vis=2.00 -> top_gap=3.60 (door top rides 3.00 into the "
                       "channel)"));
    // The side loses its channel and the four holes of the overlay leaf's plates.
    EXPECT_NEAR(1.6 * 56.4 * (72 - 3.2) - l->volume(), 1.6 * 1.5 * 5.0 + 4 * plate_hole, 1e-6);

    auto c2 = new_component("Split");
    Bodies l2;
    builder._build_carcass(c2, c2->xYConstructionPlane(), 60, 72, 58, 1.6, 56.4, l2);
    auto top = l2.back();
    const double top_v = top->volume();
    // A channel top at 40 puts the channel at 35 to 40. The lower leaf rises 1.5 into it, to 36.5,
    // and the upper leaf comes down 1.5 into it, to 38.5, which leaves 2.0 visible between the
    // two.
    builder._add_cabinet_doors(design, in, c2->xYConstructionPlane(), c2, 60, 72, 58, 1.6, units::Unit::Cm, false, l2,
                               {.text_ov = written_codes({.gola_z_cm = 40.0})});
    expect_box(body(c2, "Cabinet_Door_Lower"), {0.3, -1.8, 0, 59.7, 0, 36.5});
    expect_box(body(c2, "Cabinet_Door_Upper"), {0.3, -1.8, 38.5, 59.7, 0, 71.55});
    EXPECT_TRUE(logged("Gola diagnostic: split door gola gz=40.0 h=5.00 vis=2.00 -> lower top=36.50 upper "
                       "bottom=38.50 (visible=2.00)"));
    EXPECT_NEAR(top->volume(), top_v, 1e-9);  // a mid-height channel leaves the top alone

    // The split needs gz strictly inside (h + 1, H - 1); G off in the texts turns gola off.
    for (double gz : {6.0, 71.0}) {
        // Both values sit exactly on a limit, 5 + 1 = 6 and 72 - 1 = 71, and so count as outside.
        // The step then hangs one door under the top channel, with its edge at 68.4 as if no
        // height had been written.
        auto c = new_component("No split " + std::to_string(gz));
        Bodies l3;
        builder._build_carcass(c, c->xYConstructionPlane(), 60, 72, 58, 1.6, 56.4, l3);
        builder._add_cabinet_doors(design, in, c->xYConstructionPlane(), c, 60, 72, 58, 1.6, units::Unit::Cm, false, l3,
                                   {.text_ov = written_codes({.gola_z_cm = gz})});
        expect_box(body(c, "Cabinet_Door"), {0.3, -1.8, 0, 59.7, 0, 68.4});
    }
    auto c4 = new_component("Gola off");
    Bodies l4;
    // The texts switch the channel off against the checked box in the dialog. The leaf then rises
    // to 72 - 0.45 = 71.55, and no carcass has to be built for it because no side is to be cut.
    builder._add_cabinet_doors(design, in, c4->xYConstructionPlane(), c4, 60, 72, 58, 1.6, units::Unit::Cm, false, l4,
                               {.text_ov = written_codes({.gola = false})});
    expect_box(body(c4, "Cabinet_Door"), {0.3, -1.8, 0, 59.7, 0, 71.55});
}

// One dialog serves all the cases, with door, gola, Shaker style and a 20 mm profile, so each case
// shows what its own override changes against it.
TEST_F(Interior, DoorStepOverridesAndGuards) {
    auto in = dialog([](const Ptr<CommandInputs>& in) {
        check(in, "cabinetDoor", true);
        check(in, "cabinetGolaHandle", true);
        choice(in, "doorStyle", {"Slab", "Shaker 5-piece"}, "Shaker 5-piece");
        choice(in, "aluProfileWidth", {"20 mm", "40 mm"}, "20 mm");
    });
    // A slab override replaces the resolved style: a plain slab leaf.
    Bodies list;
    // The list is empty, so the step finds no side panels to cut. It must hang the door anyway and
    // leave out the channel's sketch without a message.
    builder._add_cabinet_doors(design, in, floor, comp, 60, 72, 58, 1.8, units::Unit::Cm, false, list,
                               {.panel_style_override = sketch_codes::PanelStyle::Slab});
    EXPECT_TRUE(body(comp, "Cabinet_Door"));
    EXPECT_FALSE(body(comp, "Cabinet_Door_Stile_L"));
    // No side panels: the doors are hung and the top channel is skipped quietly.
    EXPECT_TRUE(box_texts().empty());
    EXPECT_FALSE(sketch(comp, "Gola_Side_Panels_Cut"));

    // A profile width without a door style in the texts is ignored.
    auto c2 = new_component("Alu");
    Bodies l2;
    builder._add_cabinet_doors(design, in, c2->xYConstructionPlane(), c2, 60, 72, 58, 1.8, units::Unit::Cm, false, l2,
                               {.text_ov = written_codes({.gola = false, .alu_profile_w = 4.0})});
    // The stile shows that the leaf is still the dialog's Shaker door: a width of 4.0 alone does
    // not turn it into a framed glass door.
    EXPECT_TRUE(body(c2, "Cabinet_Door_Stile_L"));
    auto c3 = new_component("Alu framed");
    Bodies l3;
    builder._add_cabinet_doors(design, in, c3->xYConstructionPlane(), c3, 60, 72, 58, 1.8, units::Unit::Cm, false, l3,
                               {.text_ov = written_codes({.gola = false, .door_style = sketch_codes::DoorMaterial::AluGlass, .alu_profile_w = 4.0})});
    auto glass = body(c3, "Cabinet_Door_Glass");
    ASSERT_TRUE(glass);
    auto g = box_of(glass->boundingBox());
    // The tolerance of 0.5 still tells the two widths apart. A frame of 4 cm from the texts puts
    // the pane near 4.3, while the dialog's 20 mm would put it near 2.3.
    EXPECT_NEAR(g[0], 0.3 + 4.0, 0.5);  // the pane starts inside a 4 cm frame

    // Painting that fails leaves the top channel to be cut all the same.
    auto c4 = new_component("Finish failure");
    Bodies l4;
    auto [left4, right4] = builder._build_carcass(c4, c4->xYConstructionPlane(), 60, 72, 58, 1.8, 56.2, l4);
    const double v = left4->volume();
    // With from_nth set and nth at 1 the fault covers the appearance calls from the first one on,
    // so no later call can slip through and paint the leaf.
    host::test::FaultRule rule;
    rule.member = "BRepBody::appearance";
    rule.from_nth = true;
    rule.nth = 1;
    host::test::add_fault(rule);
    builder._add_cabinet_doors(design, in, c4->xYConstructionPlane(), c4, 60, 72, 58, 1.8, units::Unit::Cm, false, l4, {});
    // The fault is lifted before the check; the volume already tells whether the cut was made
    // while painting failed.
    host::test::clear_faults();
    // The channel's 13.5 and the four plate holes are both gone from the left side, so neither the
    // drilling nor the cut was lost to the painting failure.
    EXPECT_NEAR(v - left4->volume(), 1.8 * 1.5 * 5.0 + 4 * plate_hole, 1e-6);
}

TEST_F(Interior, ShelfCountsAndDoorPlans) {
    auto in = dialog([](const Ptr<CommandInputs>& in) {
        check(in, "cabinetDoor", true);
        count(in, "shelfCount", 3);
        choice(in, "doorType", {"Single", "Double"}, "Single");
    });
    // Both overrides beat the dialog. The plan's 2 gives a pair although doorType says Single, and
    // a shelf count of 0 means no shelves, not "use the spinner's 3".
    build("Shelf", in, {.door_plan = std::vector<util::Json>{2}, .shelf_count_override = 0});
    EXPECT_FALSE(body(comp, "Cabinet_Shelf_1"));
    EXPECT_TRUE(body(comp, "Cabinet_Door_1") && body(comp, "Cabinet_Door_2"));
    comp = new_component("Empty plan");
    bodies.clear();
    // A plan that is present but empty counts as no plan: the dialog decides again, with three
    // shelves and one door.
    build("Shelf", in, {.door_plan = std::vector<util::Json>{}});
    EXPECT_TRUE(body(comp, "Cabinet_Shelf_3"));
    EXPECT_TRUE(body(comp, "Cabinet_Door"));
    comp = new_component("No spinner");
    bodies.clear();
    // Without a dialog the shelf count falls back to one.
    build("Shelf", {});
    EXPECT_TRUE(body(comp, "Cabinet_Shelf_1"));
    EXPECT_FALSE(body(comp, "Cabinet_Shelf_2"));
    EXPECT_FALSE(body(comp, "Cabinet_Door"));  // no cabinetDoor box: no door
}

TEST_F(Interior, LightingKeys) {
    // Off: no slot key is read.
    auto st = build("None (Structure Only)", {}, {.lighting_params = {{"enabled", false}}});
    EXPECT_TRUE(st.built);
    EXPECT_FALSE(sketch(comp, "LED_Ceiling_Slot_Profile"));
    // On without its sizes: the failure message, after the opening was asked for.
    comp = new_component("Lit");
    bodies.clear();
    // The recorded calls must be cleared, or back() below could return a call from the build
    // before this one.
    builder.stand_in_calls.clear();
    // The slot's depth and distance are left out on purpose. The lighting step needs them once it
    // is enabled, and their absence makes it fail after the carcass stands.
    st = build("None (Structure Only)", {},
               {.lighting_params = {{"enabled", true}, {"slot_width", 1.0}}, .text_ov = written_codes({.stove = true})});
    EXPECT_FALSE(st.built);
    ASSERT_EQ(box_texts().size(), 1u);
    // A match at position 0 is this suite's test for "starts with"; the rest of the text, which
    // tells the cause, is left open.
    EXPECT_EQ(box_texts()[0].rfind("Cabinet interior creation failed: ", 0), 0u);
    // The last recorded call is the stove's opening, which fixes the order: the top is opened
    // first and the lighting comes after it. Swapped, the failure would leave the opening out.
    EXPECT_EQ(builder.stand_in_calls.back().name, "_cut_top_opening");
    // The failure removes nothing: the five carcass panels stay in the list although the status
    // says the cabinet was not built.
    EXPECT_EQ(bodies.size(), 5u);
}

// ---------------------------------------------------------------- aluminium drawers

TEST_F(Interior, AluminiumDrawerStackAndItsGrid) {
    Bodies list;
    // No configuration is given. The back heights of 18, 15 and 6.8 checked below are those of
    // P-G-H, so that is what the default amounts to.
    auto grid = builder.create_aluminum_drawers(design, floor, 60, 72, 58, 1.8, list, {.comp = comp});
    ASSERT_EQ(grid.z_list.size(), 3u);
    // The three heights share 61.6 in the ratio 2:2:1, giving 24.64, 24.64 and 12.32. Between the
    // first two bands lie 5.0 for the channel (24.64 to 29.64), between the last two only 0.4
    // (54.28 to 54.68).
    const double want_z[] = {0.0, 29.64, 54.68}, want_h[] = {24.64, 24.64, 12.32};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(grid.z_list[i], want_z[i], 1e-9);
        EXPECT_NEAR(grid.front_h_list[i], want_h[i], 1e-9);
    }
    // The expected order is drawer by drawer from the bottom up, and within a drawer front,
    // bottom, back.
    std::vector<std::string> want_names;
    for (const char* band : {"Bottom", "Middle", "Top"})
        for (const char* part : {"Alu_Front_", "Alu_Bottom_", "Alu_Back_"}) want_names.push_back(part + std::string(band));
    std::vector<std::string> got;
    for (const auto& b : list) got.push_back(b->name());
    EXPECT_EQ(got, want_names);
    // The front is larger than its band in the grid. It rises 1.5 into the channel, 24.64 + 1.5 =
    // 26.14, and the middle front starts 1.5 lower, at 28.14, so 2.0 of the channel stay visible.
    // The grid keeps the plain bands because the channel cutter works from them.
    expect_box(body(comp, "Alu_Front_Bottom"), {0.3, -1.8, 0.0, 59.7, 0, 26.14});
    expect_box(body(comp, "Alu_Front_Middle"), {0.3, -1.8, 28.14, 59.7, 0, 54.28});
    expect_box(body(comp, "Alu_Front_Top"), {0.3, -1.8, 54.68, 59.7, 0, 68.2});
    // The upper two floors lie 2.0 above their bands, 29.64 + 2 and 54.68 + 2, while the lowest
    // one starts at 2.3, above the carcass's own 1.8 base. Each floor is 1.6 thick and its back
    // stands on it, flush with the rear end at y 45.
    const double floor_z[] = {2.3, 31.64, 56.68}, back_h[] = {18.0, 15.0, 6.8};
    const char* bands[] = {"Bottom", "Middle", "Top"};
    for (int i = 0; i < 3; ++i) {
        expect_box(body(comp, std::string("Alu_Bottom_") + bands[i]), {5.8, 0, floor_z[i], 54.2, 45.0, floor_z[i] + 1.6});
        expect_box(body(comp, std::string("Alu_Back_") + bands[i]),
                   {6.4, 43.4, floor_z[i] + 1.6, 53.6, 45.0, floor_z[i] + 1.6 + back_h[i]});
    }
    EXPECT_TRUE(logged("Gola diagnostic: alu front bands H=72.00 t=1.80 gola_h=5.00 visible=2.00 bands=[(0.0, 26.14), "
                       "(28.14, 54.28), (54.68, 68.2)]"));
    // Plain slab fronts and boxes without grooves store no feature records.
    for (const auto& b : list) EXPECT_TRUE(features::stored(b).empty()) << b->name();
}

TEST_F(Interior, AluminiumBackHeightsByConfiguration) {
    // The expected heights are those of the bottom, middle and top back. Only the first two follow
    // the configuration; the top one is 6.8 in all three rows.
    struct Case {
        sketch_codes::AluConfig conf;
        double b, m, t;
    } cases[] = {{sketch_codes::AluConfig::PGG, 15, 15, 6.8},
                 {sketch_codes::AluConfig::PHH, 18, 18, 6.8},
                 {sketch_codes::AluConfig::PGH, 18, 15, 6.8}};
    int n = 0;
    for (const auto& c : cases) {
        auto cc = new_component("Conf " + std::to_string(++n));
        Bodies list;
        builder.create_aluminum_drawers(design, cc->xYConstructionPlane(), 60, 72, 58, 1.8, list,
                                        {.config_type = c.conf, .comp = cc});
        auto h = [&](const char* band) {
            // The height is taken from the box, z max less z min, so the check does not depend on
            // where the drawer's floor lies.
            auto bb = box_of(body(cc, std::string("Alu_Back_") + band)->boundingBox());
            return bb[5] - bb[2];
        };
        EXPECT_NEAR(h("Bottom"), c.b, 1e-9) << code_words::word(c.conf);
        EXPECT_NEAR(h("Middle"), c.m, 1e-9) << code_words::word(c.conf);
        EXPECT_NEAR(h("Top"), c.t, 1e-9) << code_words::word(c.conf);
    }
}

TEST_F(Interior, AluminiumRoutedFrontsFallBackToTheFlatPocket) {
    // The log must be empty at the start, since the count of reasons below would otherwise include
    // entries from earlier work.
    morvel::log::clear_recent_entries();
    Bodies list;
    // No profile goes by this name, so the carving cannot load its drawing. The fronts must still
    // come out routed, with the simple pocket in place of the profile.
    builder.create_aluminum_drawers(design, floor, 60, 72, 58, 1.8, list,
                                    {.comp = comp, .panel_style = sketch_codes::PanelStyle::MdfRouted, .edge_profile = "No Such Style"});
    for (const char* band : {"Bottom", "Middle", "Top"}) {
        auto f = body(comp, std::string("Alu_Front_") + band);
        ASSERT_TRUE(f);
        auto bb = box_of(f->boundingBox());
        // This is the front's volume before routing. For the bottom front the pocket is 48.0 x
        // 14.74 x 0.6 = 424.512, from an outline of 59.4 x 26.14.
        const double solid = (bb[3] - bb[0]) * 1.8 * (bb[5] - bb[2]);
        // The flat field: 5.7 in from every edge, 0.6 deep.
        EXPECT_NEAR(solid - f->volume(), (bb[3] - bb[0] - 11.4) * 0.6 * (bb[5] - bb[2] - 11.4), 1e-6) << band;
        // The pocket is recorded once per front, so the fallback leaves a route record just as a
        // routed front should, and does not leave two.
        EXPECT_EQ(of_type(f, "route").size(), 1u) << band;
    }
    // Each front's reason is in the log.
    int told = 0;
    // Each log entry adds one if it contains the text, so the total of three means one entry for
    // each front.
    for (const auto& e : morvel::log::recent_entries())
        told += e.find("not carved, the flat routed field is cut: profile DXF not found") != std::string::npos;
    EXPECT_EQ(told, 3);

    auto shaker = new_component("Shaker fronts");
    Bodies s;
    builder.create_aluminum_drawers(design, shaker->xYConstructionPlane(), 60, 72, 58, 1.8, s,
                                    {.comp = shaker, .panel_style = sketch_codes::PanelStyle::Shaker});
    // A Shaker front is made of several bodies, so none carries the plain front name. Each part's
    // name adds a suffix to it, and the left stile comes first.
    EXPECT_FALSE(body(shaker, "Alu_Front_Bottom"));
    EXPECT_EQ(s.front()->name(), "Alu_Front_Bottom_Stile_L");
}

// The step catches its own failure. The empty grid is how the caller learns of it, the message box
// is how the user does, and the first drawer's three bodies are kept.
TEST_F(Interior, AluminiumFailureGivesAnEmptyGridAndKeepsWhatWasBuilt) {
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 4;  // the middle drawer's front
    host::test::add_fault(rule);
    Bodies list;
    auto grid = builder.create_aluminum_drawers(design, floor, 60, 72, 58, 1.8, list, {.comp = comp});
    EXPECT_TRUE(grid.z_list.empty() && grid.front_h_list.empty());
    EXPECT_EQ(list.size(), 3u);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Aluminum Drawer Error:\n", 0), 0u);
}

// ---------------------------------------------------------------- gola channels

TEST_F(Interior, GolaChannelCutsAndRecords) {
    Bodies panels;
    auto [l, r] = builder._build_carcass(comp, floor, 60, 72, 58, 1.8, 56.2, panels);
    const double side = l->volume();
    // The two lists hold the foot and the height of each front. The first channel starts where the
    // first front ends, 0 + 20 = 20. The second always sits under the top, at 72 - 1.8 - 5 = 65.2,
    // and the absurd height of 99 is there to show that it is not read.
    builder.create_gola_cutouts(design, {l, r}, 60, 72, 1.8, {0.0, 30.0}, {20.0, 99.0},
                                {.comp = comp, .top_body = panels.back()});
    // Each side's records hold the channel where it is cut: in that side only.
    for (const auto& [b, x0, x1] : {std::tuple{l, 0.0, 1.8}, std::tuple{r, 58.2, 60.0}}) {
        // Two channels through the full thickness: 2 x 13.5 = 27.
        EXPECT_NEAR(side - b->volume(), 2 * 1.8 * 1.5 * 5.0, 1e-6);
        auto rec = of_type(b, "gola");
        ASSERT_EQ(rec.size(), 2u);
        // The records are checked for exact equality, since their coordinates are what a later
        // reader works from. The x range is the side's own, so the right side's record starts at
        // 58.2 and not at 0.
        EXPECT_EQ(rec[0]["box"], util::OrderedJson::array({x0, 0.0, 20.0, x1, 1.5, 25.0}));
        EXPECT_EQ(rec[1]["box"], util::OrderedJson::array({x0, 0.0, 65.2, x1, 1.5, 70.2}));
    }
    // Both heights in the line are the lower edges of the channels, 20 and 65.2.
    EXPECT_TRUE(logged("Gola diagnostic: comp=Cabinet mid_z=20.00 top_z=65.20 profiles=2"));
    EXPECT_TRUE(logged("Gola diagnostic: cut #0 OK"));
    EXPECT_TRUE(logged("Gola diagnostic: cut #1 OK"));
    // The top's recess runs its whole length: the narrower panel carries it.
    EXPECT_TRUE(of_type(panels.back(), "gola").empty());

    // Empty lists are what a failed aluminium stack hands over. The cutter must log the skip and
    // leave the sides with the two records they have.
    builder.create_gola_cutouts(design, {l, r}, 60, 72, 1.8, {}, {}, {.comp = comp});
    EXPECT_TRUE(logged("Gola diagnostic: SKIP — empty z_list/front_h_list"));
    EXPECT_EQ(of_type(l, "gola").size(), 2u);
}

TEST_F(Interior, GolaChannelsOfASecondCompartmentReachItsRightPanel) {
    // A 120 wide cabinet, a divider at 60: the second compartment runs 60 to 120.
    auto div = box_body(comp, 59.1, 0, 60.9, 56.2, 1.8, 68.4, "Cabinet_Divider_1");
    auto right_side = box_body(comp, 118.2, 0, 120, 56.2, 1.8, 68.4, "Cabinet_Right_Side");
    Bodies panels;
    auto topb = box_body(comp, 0, 0, 120, 56.2, 70.2, 1.8, "Cabinet_Top");
    // Divider and right side have the same section and height, so one starting volume serves for
    // both.
    const double v = div->volume();
    // The width passed is the compartment's own 60, and x_range places it. A cut laid out from 0
    // would end at 60 and never reach the panel at 118.2.
    builder.create_gola_cutouts(design, {div, right_side}, 60, 72, 1.8, {0.0}, {20.0},
                                {.comp = comp, .top_body = topb, .x_range = std::pair{60.0, 120.0}});
    // The divider straddles the compartment's edge at 60, with half its thickness on either side,
    // and is still cut through its full 1.8.
    EXPECT_NEAR(v - div->volume(), 2 * 1.8 * 1.5 * 5.0, 1e-6);
    EXPECT_NEAR(v - right_side->volume(), 2 * 1.8 * 1.5 * 5.0, 1e-6);
    EXPECT_TRUE(logged("Gola diagnostic: top-panel recess y[0, 1.50] x[60.0, 120.0]"));

    // The wooden gola fronts of that compartment cut its right panel too.
    auto c2 = new_component("Fronts");
    auto d2 = box_body(c2, 59.1, 0, 60.9, 56.2, 1.8, 68.4, "Cabinet_Divider_1");
    auto r2 = box_body(c2, 118.2, 0, 120, 56.2, 1.8, 68.4, "Cabinet_Right_Side");
    Bodies fronts;
    // Here the offset comes in as x_base in place of a range. Two fronts mean two channels, so the
    // panels lose the same volume as before.
    builder.build_drawer_gola_fronts(design, c2->xYConstructionPlane(), c2, 60, 72, 1.8, 2, 1.8, {d2, r2}, fronts,
                                     {.x_base = 60.0});
    EXPECT_NEAR(v - r2->volume(), 2 * 1.8 * 1.5 * 5.0, 1e-6);
    // Only the place in x and y is tested here: the upper z is taken from the body itself.
    expect_box(fronts.at(0), {60, -1.8, 0, 120, 0, fronts.at(0)->boundingBox()->maxPoint()->z()});
}

// ---------------------------------------------------------------- wooden drawers

TEST_F(Interior, WoodenDrawerStackWorkedExample) {
    Bodies list;
    // After the sizes of the carcass come the count of 3, walls of 1.5, a bottom 0.6 thick set 1.3
    // up, a spacing of 2.0, a side gap of 1.25, and the box's height 15, width 40 and depth 45.
    // The boxes below show each of them at work.
    builder.create_drawers(design, floor, 40, 72, 58, 1.6, 3, 1.5, 0.6, 1.3, 2.0, 1.25, 15, 40, 45, list,
                           {.create_front_panels = true, .comp = comp});
    std::vector<std::string> want;
    for (int n = 1; n <= 3; ++n) {
        const std::string tag = "Drawer_" + std::to_string(n);
        for (const char* s : {"_Front", "_Back", "_Left", "_Right", "_Base", "_Front_Panel"}) want.push_back(tag + s);
    }
    std::vector<std::string> got;
    for (const auto& b : list) got.push_back(b->name());
    EXPECT_EQ(got, want);
    // Each box stands behind its own front, so that it pulls out with it: the
    // second and third are raised from 20.6 and 37.6 to their fronts' feet.
    const double zf[] = {3.6, 23.91667, 47.83333};
    for (int n = 0; n < 3; ++n) {
        const std::string tag = "Drawer_" + std::to_string(n + 1);
        // The box starts at x 1.6 + 1.25 = 2.85 and is 40 wide over all, so the side pieces stand
        // between front and back, not beside them.
        expect_box(body(comp, tag + "_Front"), {2.85, 0, zf[n], 42.85, 1.5, zf[n] + 15}, 1e-5);
        // The back starts 1.3 + 0.6 = 1.9 above the box's foot, level with the upper face of the
        // bottom, and so it needs no groove.
        expect_box(body(comp, tag + "_Back"), {2.85, 43.5, zf[n] + 1.9, 42.85, 45, zf[n] + 15}, 1e-5);
        expect_box(body(comp, tag + "_Left"), {2.85, 1.5, zf[n], 4.35, 43.5, zf[n] + 15}, 1e-5);
        expect_box(body(comp, tag + "_Right"), {41.35, 1.5, zf[n], 42.85, 43.5, zf[n] + 15}, 1e-5);
        // The bottom reaches half a wall, 0.75, into the front and the two sides, and ends at the
        // inner face of the back.
        expect_box(body(comp, tag + "_Base"), {3.6, 0.75, zf[n] + 1.3, 42.1, 43.5, zf[n] + 1.9}, 1e-5);
    }
    // The grooves: each wall lost its half-wall slot under the bottom.
    EXPECT_NEAR(volume("Drawer_1_Front"), 40 * 1.5 * 15 - 38.5 * 0.75 * 0.6, 1e-6);
    EXPECT_NEAR(volume("Drawer_1_Left"), 1.5 * 42 * 15 - 0.75 * 42 * 0.6, 1e-6);
    EXPECT_NEAR(volume("Drawer_1_Back"), 40 * 1.5 * 13.1, 1e-6);
    // The fronts share the height up to 71.55 with gaps of 0.2 between them: (71.55 - 0.4) / 3 =
    // 23.71667 each, so their feet lie 23.91667 apart.
    const double fz[] = {0, 23.91667, 47.83333};
    for (int n = 0; n < 3; ++n)
        expect_box(body(comp, "Drawer_" + std::to_string(n + 1) + "_Front_Panel"),
                   {0, -1.8, fz[n], 40, 0, fz[n] + 23.71667}, 1e-5);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Interior, WoodenDrawerDepthLimitsAndRefusals) {
    Bodies list;
    // A wanted depth beyond the carcass is cut to cab_depth - t; max_depth cuts further.
    builder.create_drawers(design, floor, 40, 40, 50, 1.6, 1, 1.5, 0.6, 1.3, 2.0, 1.25, 15, 40, 45, list,
                           {.custom_drawer_depth = 60.0, .comp = comp});
    EXPECT_NEAR(box_of(body(comp, "Drawer_1_Back")->boundingBox())[4], 48.4, 1e-9);
    auto c2 = new_component("Capped");
    Bodies l2;
    // The smaller limit wins: 47.0 lies below the carcass limit of 48.4, and the drawer stops
    // there.
    builder.create_drawers(design, c2->xYConstructionPlane(), 40, 40, 50, 1.6, 1, 1.5, 0.6, 1.3, 2.0, 1.25, 15, 40,
                           45, l2, {.custom_drawer_depth = 60.0, .comp = c2, .max_depth = 47.0});
    EXPECT_NEAR(box_of(body(c2, "Drawer_1_Back")->boundingBox())[4], 47.0, 1e-9);
    // A box of no height never reaches the host.
    auto c3 = new_component("Flat");
    Bodies l3;
    // The number of construction planes is the trace an early start would leave. It must be
    // unchanged, so the sizes are tested before the first host call and not found out by a failing
    // extrude.
    const auto planes = c3->constructionPlanes()->count();
    builder.create_drawers(design, c3->xYConstructionPlane(), 40, 40, 50, 1.6, 2, 1.5, 0.6, 1.3, 2.0, 1.25, 0.0, 40,
                           45, l3, {.comp = c3});
    EXPECT_TRUE(l3.empty());
    EXPECT_EQ(c3->constructionPlanes()->count(), planes);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Drawer creation failed: drawer box", 0), 0u) << box_texts()[0];
}

// ---------------------------------------------------------------- gola drawer fronts

TEST_F(Interior, GolaDrawerFrontsWorkedExample) {
    // Three fronts need three channels of 5.0, the last one under the top panel: (72 - 1.6 - 3 x
    // 5) / 3 = 18.46667 is the plain height of each. The channels then start at 18.47, 41.93 and
    // 65.4, as the log line below tells.
    Bodies list;
    auto [l, r] = builder._build_carcass(comp, floor, 60, 72, 58, 1.6, 56.4, list);
    const double side = l->volume();
    Bodies fronts;
    // The null among the side panels must be passed over, so that a caller need not filter its
    // list.
    builder.build_drawer_gola_fronts(design, floor, comp, 60, 72, 1.6, 3, 1.8, {l, r, nullptr}, fronts,
                                     {.top_body = list.back()});
    ASSERT_EQ(fronts.size(), 3u);
    // A front reaches 1.5 into the channels between fronts, 18.46667 + 1.5 = 19.96667 and 23.46667
    // - 1.5 = 21.96667. The last rises 3.0 into the top channel, to 68.4, as a door does. In each
    // case 2.0 of the channel stay visible.
    const double lo[] = {0, 21.96667, 45.43333}, hi[] = {19.96667, 43.43333, 68.4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fronts[i]->name(), "Drawer_" + std::to_string(i + 1) + "_Front_Panel");
        expect_box(fronts[i], {0, -1.8, lo[i], 60, 0, hi[i]}, 1e-5);
    }
    EXPECT_NEAR(side - l->volume(), 3 * 1.6 * 1.5 * 5.0, 1e-6);
    EXPECT_TRUE(logged("Gola diagnostic: wooden front bands H=72.00 t=1.60 gola_h=5.00 visible=2.00 bands=[(0.0, "
                       "19.97), (21.97, 43.43), (45.43, 68.4)] channels=[18.47, 41.93, 65.4]"));
    EXPECT_TRUE(of_type(list.back(), "gola").empty());  // a whole-length recess narrows the top

    auto c2 = new_component("Named");
    Bodies f2;
    // With no side panels the fronts are still made, under the given prefix, and no channel
    // profile is drawn.
    builder.build_drawer_gola_fronts(design, c2->xYConstructionPlane(), c2, 60, 72, 1.6, 2, 1.8, {}, f2,
                                     {.name_prefix = "Comp2_Drawer"});
    EXPECT_TRUE(body(c2, "Comp2_Drawer_2_Front_Panel"));
    EXPECT_FALSE(sketch(c2, "Comp2_Drawer_2_Gola_Profile"));
    // Too low for the bands, or no span: nothing at all.
    Bodies f3;
    // At a height of 12 the three channels and the top panel need 16.6, so nothing is left for the
    // fronts. The next call fails on a span of no width. Both write to the same list, so one check
    // at the end covers the two.
    builder.build_drawer_gola_fronts(design, c2->xYConstructionPlane(), c2, 60, 12, 1.6, 3, 1.8, {}, f3, {});
    builder.build_drawer_gola_fronts(design, c2->xYConstructionPlane(), c2, 60, 72, 1.6, 3, 1.8, {}, f3,
                                     {.front_x_start = 10.0, .front_x_end = 10.0});
    EXPECT_TRUE(f3.empty());
}

TEST_F(Interior, GolaDrawerFrontFailureIsLogged) {
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    // No sides and no top are passed, so the extrudes are the fronts alone and the second one is
    // the second front.
    rule.nth = 2;
    host::test::add_fault(rule);
    Bodies fronts;
    builder.build_drawer_gola_fronts(design, floor, comp, 60, 72, 1.6, 3, 1.8, {}, fronts, {});
    EXPECT_EQ(fronts.size(), 1u);
    // Unlike the aluminium and wooden stacks, this step only logs its failure and opens no message
    // box. The front finished before it stays in the list.
    EXPECT_TRUE(logged("Gola drawer fronts failed:\n"));
    EXPECT_TRUE(box_texts().empty());
}

// ---------------------------------------------------------------- interiors

TEST_F(Interior, ShelfCabinetBodyList) {
    auto in = dialog([](const Ptr<CommandInputs>& in) {
        check(in, "cabinetDoor", true);
        count(in, "shelfCount", 3);
    });
    auto st = build("Shelf", in);
    EXPECT_TRUE(st.built);
    // The order is part of the contract: the five carcass panels first, then the shelves from the
    // first up, and the door last.
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                 "Cabinet_Back", "Cabinet_Top", "Cabinet_Shelf_1", "Cabinet_Shelf_2",
                                                 "Cabinet_Shelf_3", "Cabinet_Door"}));
    expect_box(body(comp, "Cabinet_Base"), {0, 0, 0, 60, 56.2, 1.8});
    // The sides stand between base and top, from 1.8 to 72 - 1.8 = 70.2, while base and top run
    // over the full width. The back covers the whole rear, from 0 to 72.
    expect_box(body(comp, "Cabinet_Left_Side"), {0, 0, 1.8, 1.8, 56.2, 70.2});
    expect_box(body(comp, "Cabinet_Right_Side"), {58.2, 0, 1.8, 60, 56.2, 70.2});
    expect_box(body(comp, "Cabinet_Back"), {0, 56.2, 0, 60, 58, 72});
    expect_box(body(comp, "Cabinet_Top"), {0, 0, 70.2, 60, 56.2, 72});
    // The shelves lead to pin holes in the sides; the structure-only cabinet in the next test must
    // have none.
    EXPECT_FALSE(of_type(body(comp, "Cabinet_Left_Side"), "shelf_pin").empty());
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Interior, StructureOnlyAndFaceFrameColumns) {
    auto in = dialog([](const Ptr<CommandInputs>& in) { check(in, "cabinetDoor", true); });
    build("None (Structure Only)", in);
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                 "Cabinet_Back", "Cabinet_Top", "Cabinet_Door"}));
    for (const auto& b : bodies)
        for (const char* t : {"shelf_pin", "line_bore"}) EXPECT_TRUE(of_type(b, t).empty()) << b->name();
    EXPECT_FALSE(sketch(comp, "Cabinet_Shelf_1_Profile"));

    // Face-frame construction: no door here, one door column for the frame.
    for (auto [plan, want] : {std::pair{std::optional<std::vector<util::Json>>(), util::Json("ui")},
                              std::pair{std::optional<std::vector<util::Json>>(std::vector<util::Json>{0}), util::Json(0)}}) {
        // Both rounds need a fresh component, an empty body list and no recorded calls, since the
        // checks below look at counts and at the first matching call.
        comp = new_component("Framed");
        bodies.clear();
        builder.stand_in_calls.clear();
        build("None (Structure Only)", in, {.door_plan = plan, .construction_style = sketch_codes::Construction::FaceFrame});
        // The box for a door is checked in the dialog, and the list still holds only the carcass:
        // with a face frame the door is left to the frame builder.
        EXPECT_EQ(bodies.size(), 5u);
        // The call is searched by name, so the test does not depend on which other recorded step
        // comes last.
        auto it = std::find_if(builder.stand_in_calls.begin(), builder.stand_in_calls.end(),
                               [](const StandInCall& c) { return c.name == "_build_face_frame"; });
        ASSERT_NE(it, builder.stand_in_calls.end());
        EXPECT_EQ(it->args["overlay"], "partial");
        // The plan is passed on as it came. Without one the column says "ui", so the dialog
        // decides later, and a drawn 0 must arrive as 0 and not be taken for a missing plan.
        EXPECT_EQ(it->args["column_plans"], util::Json::array({{{"kind", "door"}, {"door", want}}}));
    }
    // "None" is no interior type.
    comp = new_component("None");
    bodies.clear();
    // The structure-only type has a longer name, and the short word must be refused, not matched
    // loosely.
    auto st = build("None", in);
    EXPECT_FALSE(st.built);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(Interior, LiftUpFlaps) {
    // The flap is built with no dialog at all, so the cabinetDoor box is not asked for here.
    build("LiftUp", {});
    EXPECT_EQ(bodies.back()->name(), "Cabinet_Door_LiftUp");
    expect_box(body(comp, "Cabinet_Door_LiftUp"), {0.3, -1.8, 0, 59.7, 0, 71.55});

    // A count above two is treated as two: both rounds must give the same bodies and sizes.
    for (int n : {2, 3}) {
        comp = new_component("Two flaps " + std::to_string(n));
        bodies.clear();
        build("LiftUp", {}, {.text_ov = written_codes({.liftup_doors = n})});
        EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                     "Cabinet_Back", "Cabinet_Top", "Cabinet_Mid_Panel",
                                                     "Cabinet_Door_LiftUp_Lower", "Cabinet_Door_LiftUp_Upper"}));
        // The mid panel is centred on half the height, 36 less and plus 0.9. The flaps meet over
        // it and leave 0.6 between them, from 35.7 to 36.3.
        expect_box(body(comp, "Cabinet_Mid_Panel"), {1.8, 0, 35.1, 58.2, 56.2, 36.9});
        expect_box(body(comp, "Cabinet_Door_LiftUp_Lower"), {0.3, -1.8, 0, 59.7, 0, 35.7});
        expect_box(body(comp, "Cabinet_Door_LiftUp_Upper"), {0.3, -1.8, 36.3, 59.7, 0, 71.55});
    }
    comp = new_component("One flap");
    bodies.clear();
    // One flap written in the texts is the same as none written: no mid panel.
    build("LiftUp", {}, {.text_ov = written_codes({.liftup_doors = 1})});
    EXPECT_FALSE(body(comp, "Cabinet_Mid_Panel"));
    // Wall cabinet: only the lower flap drops below the carcass floor.
    comp = new_component("Wall flaps");
    bodies.clear();
    // This call goes round the fixture's build(), which has no argument for a wall cabinet.
    builder._build_cabinet_interior(nullptr, design, {}, comp, comp->xYConstructionPlane(), sketch_codes::Interior::LiftUp, 60, 72, 58,
                                    1.8, 1.8, 56.2, units::Unit::Cm, true, bodies, {.text_ov = written_codes({.liftup_doors = 2})});
    // The flap drops by one panel thickness, 1.8, to cover the base's edge from below. The upper
    // flap has the same box as in the base cabinet.
    expect_box(body(comp, "Cabinet_Door_LiftUp_Lower"), {0.3, -1.8, -1.8, 59.7, 0, 35.7});
    expect_box(body(comp, "Cabinet_Door_LiftUp_Upper"), {0.3, -1.8, 36.3, 59.7, 0, 71.55});
}

TEST_F(Interior, DrawerInteriorSizesWarningsAndDepthCap) {
    struct Case {
        const char* what;
        // An empty value leaves the input out of the dialog, so the builder's own rule applies: a
        // box height shared out and a depth of 50.
        std::optional<double> wanted_h, wanted_d;
        double back;
        double box_h, floor2, depth;
        std::vector<std::string> warnings;
    };
    // A spacing of 0 keeps the fronts' 0.2 cm under, between and over the
    // boxes: 68.4 cm inside less four gaps, shared by three.
    constexpr double shared = (68.4 - 4 * 0.2) / 3, second = 1.8 + 2 * 0.2 + shared;
    const Case cases[] = {
        {"shared", std::nullopt, std::nullopt, 1.8, shared, second, 50, {}},
        {"too tall", 30.0, std::nullopt, 1.8, shared, second, 50,
         {"Warning: Drawers 2: Drawer height too large. Using max: 22.5cm"}},
        {"spread", 20.0, std::nullopt, 1.8, 20, 1.8 + 2 * 2.1 + 20, 50, {}},
        {"too deep", std::nullopt, 60.0, 1.8, shared, second, 56.2,
         {"Warning: Drawers 4: Drawer depth exceeds max (56.2). Using max."}},
        {"thick back", std::nullopt, 60.0, 3.0, shared, second, 55.0,
         {"Warning: Drawers 5: Drawer depth exceeds max (55.0). Using max."}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The component's number turns up in the expected warnings ("Drawers 2", "Drawers 4"), so
        // the order of the cases cannot change without changing those texts.
        comp = new_component("Drawers " + std::to_string(++n));
        bodies.clear();
        auto in = dialog([&](const Ptr<CommandInputs>& in) {
            count(in, "drawerCount", 3);
            value(in, "drawerSpacing", 0.0);
            if (c.wanted_h) value(in, "drawerHeight", *c.wanted_h);
            if (c.wanted_d) value(in, "drawerDepth", *c.wanted_d);
        });
        // The back's thickness sets the depth limit: 58 - 1.8 = 56.2 in most rows and 58 - 3 = 55
        // in the last.
        auto st = build("Drawers", in, {}, 60, 72, 58, 1.8, c.back);
        EXPECT_TRUE(st.built) << c.what;
        auto f1 = box_of(body(comp, "Drawer_1_Left")->boundingBox());
        auto f2 = box_of(body(comp, "Drawer_2_Left")->boundingBox());
        EXPECT_NEAR(f1[5] - f1[2], c.box_h, 1e-9) << c.what;
        EXPECT_NEAR(f2[2], c.floor2, 1e-9) << c.what;
        EXPECT_NEAR(box_of(body(comp, "Drawer_1_Back")->boundingBox())[4], c.depth, 1e-9) << c.what;
        EXPECT_EQ(builder.diagnostics().warnings(), c.warnings) << c.what;
        EXPECT_TRUE(box_texts().empty()) << c.what;  // shown once, at the end of the job
        // Without this the next case's comparison of the whole warning list would include this
        // case's texts.
        builder.diagnostics().clear();
    }
    builder.add_job_warning("Warning: first");
    builder.add_job_warning("Warning: second");
    // Showing the warnings joins them into one box, a line each, returns how many there were and
    // empties the list. The second call therefore returns 0 and must not open an empty box.
    EXPECT_EQ(builder.show_job_warnings(), 2u);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Warning: first\nWarning: second"}));
    EXPECT_EQ(builder.show_job_warnings(), 0u);
    EXPECT_EQ(box_texts().size(), 1u);
}

TEST_F(Interior, DrawerInteriorStylesAndDoors) {
    auto alu = dialog([](const Ptr<CommandInputs>& in) {
        choice(in, "drawerStyle", {"Plywood Box", "Aluminum sides (3 drawer gola)"}, "Plywood Box");
        choice(in, "aluSliderLength", {"400mm", "450mm"}, "450mm");
        choice(in, "aluDrawerConfig", {"P-G-G", "P-G-H"}, "P-G-H");
        check(in, "cabinetGolaHandle", true);
        check(in, "drawerFrontPanels", true);
    });
    // The override beats the dialog's plywood choice, and the texts' 40 cm beat its 450 mm, which
    // shows in the drawer floor ending at y 40.
    build("Drawers", alu, {.drawer_style_override = sketch_codes::DrawerStyle::Alu,
                           .text_ov = written_codes({.alu_slider_cm = 40.0})});
    expect_box(body(comp, "Alu_Bottom_Bottom"), {5.8, 0, 2.3, 54.2, 40, 3.9});
    EXPECT_TRUE(logged("Gola diagnostic: alu branch W=60.00 H=72.00 z_list=[0.0, 29.64, 54.68] h_list=[24.64, 24.64, "
                       "12.32] left=Cabinet_Left_Side right=Cabinet_Right_Side"));
    // The grid has reached the channel cutter: one channel between the lower two drawers and one
    // under the top.
    EXPECT_EQ(of_type(body(comp, "Cabinet_Left_Side"), "gola").size(), 2u);
    EXPECT_TRUE(of_type(body(comp, "Cabinet_Top"), "gola").empty());  // narrowed along its length

    // Wooden drawers with gola: no front panels from the stack, gola fronts instead.
    comp = new_component("Wood gola");
    bodies.clear();
    // No style override this time, so the dialog's plywood boxes are built. The dialog asks for
    // front panels as well, and with gola the fronts must come from the gola step, or there would
    // be two sets.
    build("Drawers", alu, {.drawer_count_override = 2});
    EXPECT_TRUE(body(comp, "Drawer_2_Front_Panel"));
    EXPECT_FALSE(body(comp, "Drawer_3_Front"));
    EXPECT_TRUE(sketch(comp, "Drawer_1_Gola_Profile"));
    // Face frame: wooden boxes, no fronts, no doors, one drawer column.
    comp = new_component("Framed drawers");
    bodies.clear();
    builder.stand_in_calls.clear();
    // The face frame overrules both the aluminium style and the door plan of 2. The frame builder
    // learns of the drawers through the column plan, with the count that was really built.
    build("Drawers", alu, {.door_plan = std::vector<util::Json>{2}, .drawer_count_override = 2,
                           .drawer_style_override = sketch_codes::DrawerStyle::Alu, .construction_style = sketch_codes::Construction::FaceFrame});
    EXPECT_TRUE(body(comp, "Drawer_2_Front"));
    EXPECT_FALSE(body(comp, "Drawer_1_Front_Panel"));
    EXPECT_FALSE(body(comp, "Cabinet_Door_1"));
    // This assertion guards the back() that follows, which must not be called on an empty list.
    ASSERT_FALSE(builder.stand_in_calls.empty());
    EXPECT_EQ(builder.stand_in_calls.back().name, "_build_face_frame");
    EXPECT_EQ(builder.stand_in_calls.back().args["column_plans"],
              util::Json::parse(R"([{"drawer_count":2,"kind":"drawers"}])"));
    // A drawn door plan hangs doors on a frameless drawer cabinet.
    comp = new_component("Drawers with doors");
    bodies.clear();
    // The plan is enough to hang the doors: the dialog is empty and its door box is not consulted.
    build("Drawers", {}, {.door_plan = std::vector<util::Json>{2}});
    EXPECT_TRUE(body(comp, "Cabinet_Door_1") && body(comp, "Cabinet_Door_2"));
}

TEST_F(Interior, DrawerInteriorSkipsTheChannelsWithoutAGrid) {
    auto alu = dialog([](const Ptr<CommandInputs>& in) {
        choice(in, "drawerStyle", {"Aluminum sides (3 drawer gola)"}, "Aluminum sides (3 drawer gola)");
        choice(in, "aluSliderLength", {"450mm"}, "450mm");
        choice(in, "aluDrawerConfig", {"P-G-H"}, "P-G-H");
    });
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 8;  // the five panels, then the bottom drawer's front, floor, back
    host::test::add_fault(rule);
    // The aluminium step catches its own failure, so the interior still counts as built. What
    // shows the failure to the interior builder is the empty grid, and it must then leave the
    // sides uncut.
    auto st = build("Drawers", alu);
    EXPECT_TRUE(st.built);
    EXPECT_TRUE(logged("Gola diagnostic: alu branch W=60.00 H=72.00 z_list=[] h_list=[] left=Cabinet_Left_Side "
                       "right=Cabinet_Right_Side"));
    EXPECT_TRUE(logged("Gola diagnostic: SKIPPED create_gola_cutouts — z_list_empty=True left_body=True "
                       "right_body=True"));
    // The front finished before the fault stays, as it does when the aluminium step is called
    // alone.
    EXPECT_TRUE(body(comp, "Alu_Front_Bottom"));
    EXPECT_TRUE(of_type(body(comp, "Cabinet_Left_Side"), "gola").empty());
    // Without the drop-downs the aluminium path cannot read its slider length.
    host::test::clear_faults();
    // The fault is lifted first, so the next failure can only come from the missing drop-down.
    comp = new_component("No slider");
    bodies.clear();
    auto no = build("Drawers", {}, {.drawer_style_override = sketch_codes::DrawerStyle::Alu});
    EXPECT_FALSE(no.built);
    EXPECT_EQ(box_texts().back().rfind("Cabinet interior creation failed: the dialog has no aluSliderLength", 0), 0u);
    // Sketch texts turn the fronts off.
    comp = new_component("No fronts");
    bodies.clear();
    auto in = dialog([](const Ptr<CommandInputs>& in) { check(in, "drawerFrontPanels", true); });
    // The texts' false beats the checked box: the boxes are built and their front panels are not.
    build("Drawers", in, {.text_ov = written_codes({.front_panels = false})});
    EXPECT_TRUE(body(comp, "Drawer_1_Front"));
    EXPECT_FALSE(body(comp, "Drawer_1_Front_Panel"));
}

TEST_F(Interior, ComboZone) {
    // With two drawers written the split is at half the height, 36, and the mid panel lies on it,
    // up to 37.8. The drawers go above and the door below.
    build("Combo", {}, {.text_ov = written_codes({.combo_drawers = 2})});
    expect_box(body(comp, "Cabinet_Mid_Panel"), {1.8, 0, 36, 58.2, 56.2, 37.8});
    // Each box stays behind its own front (16.2 cm boxes with no spacing
    // would reach 0.3 cm past the lower front's top edge and meet the upper
    // front as they are pulled): the front spacing between them and boxes
    // as tall as that leaves. The fronts keep the doors' side reveal.
    expect_box(body(comp, "Drawer_1_Left"), {3.05, 1.8, 38.0, 4.85, 56.2 - 1.8, 53.675});
    expect_box(body(comp, "Drawer_2_Left"), {3.05, 1.8, 53.875, 4.85, 56.2 - 1.8, 69.55});
    // The two fronts share 36 to 71.55 with 0.2 between them: (35.55 - 0.2) / 2 = 17.675 each.
    expect_box(body(comp, "Drawer_1_Front_Panel"), {0.3, -1.8, 36.0, 59.7, 0, 53.675});
    expect_box(body(comp, "Drawer_2_Front_Panel"), {0.3, -1.8, 53.875, 59.7, 0, 71.55});
    // The door stops 0.45 below the split at 36, the same gap that a full-height door leaves under
    // the cabinet's top.
    expect_box(body(comp, "Cabinet_Door"), {0.3, -1.8, 0, 59.7, 0, 35.55});
    auto n = names();
    EXPECT_EQ(n[5], "Cabinet_Mid_Panel");
    EXPECT_EQ(n.back(), "Cabinet_Door");

    // Without a drawer count, or with 0, the split lies 20 below the top, at 52. Four drawers get
    // half the cabinet, 36. At a height of 20 that rule would put the split on the floor, and it
    // is placed at 8.
    struct Case {
        TextOv ov;
        double H, split;
    } cases[] = {{{}, 72, 52},
                 {written_codes({.combo_drawers = 0}), 72, 52},
                 {written_codes({.combo_drawers = 4}), 72, 36},
                 {{}, 20, 8}};
    int k = 0;
    for (const auto& c : cases) {
        comp = new_component("Combo " + std::to_string(++k));
        bodies.clear();
        build("Combo", {}, {.text_ov = c.ov}, 60, c.H);
        // Index 2 is the mid panel's lower face, which lies exactly on the split.
        EXPECT_NEAR(box_of(body(comp, "Cabinet_Mid_Panel")->boundingBox())[2], c.split, 1e-9) << k;
    }
    // Two doors asked for by the texts, whatever the width.
    comp = new_component("Combo doors");
    bodies.clear();
    // A width of 30 would get one leaf by the smart rule, so the pair can only come from the
    // texts.
    build("Combo", {}, {.text_ov = written_codes({.combo_doors = 2})}, 30);
    EXPECT_TRUE(body(comp, "Cabinet_Door_1") && body(comp, "Cabinet_Door_2"));
    // A zone with no height for its drawers: refused with a warning, the rest is built.
    comp = new_component("Combo crowded");
    bodies.clear();
    auto in = dialog([](const Ptr<CommandInputs>& in) { value(in, "drawerSpacing", 3.0); });
    // The cabinet is 30 high and a spacing of 3.0 is asked for with four drawers, so the gaps
    // alone use up the zone.
    build("Combo", in, {.text_ov = written_codes({.combo_drawers = 4})}, 60, 30);
    EXPECT_FALSE(body(comp, "Drawer_1_Front"));
    EXPECT_TRUE(body(comp, "Cabinet_Door"));
    // (The 20 cm cabinet's door under its split, too low for two hinges,
    // was told first.)
    const auto& warned = builder.diagnostics().warnings();
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_NE(warned[0].find("built as a fixed front, hung on no hinge"), std::string::npos) << warned[0];
    EXPECT_NE(warned[1].find("leaves no height for 4 drawer(s)"), std::string::npos);
}

TEST_F(Interior, CookerPlanGoesToTheCookerHousing) {
    // The slots array belongs to the caller and the builder appends to it through the pointer. The
    // oven's niche goes in with its kind and height.
    util::Json slots = util::Json::array();
    EXPECT_TRUE(build("CookerPlan", {}, {.text_ov = written_codes({.oven_cm = 45, .stove = true}), .slots = &slots}).built);
    EXPECT_TRUE(body(comp, "Cabinet_Oven_Shelf"));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]["kind"], "oven");
    EXPECT_EQ(slots[0]["h"], 45.0);
    ASSERT_FALSE(builder.stand_in_calls.empty());
    EXPECT_EQ(builder.stand_in_calls.back().name, "_cut_top_opening");
    EXPECT_EQ(builder.stand_in_calls.back().args["name"], "Stove_Opening");
    EXPECT_EQ(builder.stand_in_calls.back().args["open_d"], 48.0);
    // No oven height in the texts: a 59.5 niche; a refused housing is not built.
    comp = new_component("Cooker 2");
    util::Json more = util::Json::array();
    // A written oven height of 0 counts as none, so the niche gets the default height of 59.5.
    EXPECT_TRUE(build("CookerPlan", {}, {.text_ov = written_codes({.oven_cm = 0}), .slots = &more}).built);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]["h"], 59.5);
    comp = new_component("Cooker 3");
    auto st = build("CookerPlan", {}, {.text_ov = written_codes({.oven_cm = 30}), .slots = &more});
    // A refused housing must leave the caller's slots as they were: the one entry is from the
    // build before.
    EXPECT_FALSE(st.built);
    EXPECT_EQ(more.size(), 1u);
}

// The hood opening is cut through the bottom panel the builder says it made:
// every interior kind, a divided one and the cooker housing name theirs.
TEST_F(Interior, EachInteriorNamesTheBottomPanelItBuilt) {
    Builder real;
    struct Case {
        const char* type;
        InteriorOptions o;
    };
    // The last row has a divider at 30, so its panel comes from the divided builder and passes
    // back through this status.
    const Case cases[] = {{sketch_codes::INTERIOR_SHELF, {}},
                          {sketch_codes::INTERIOR_NONE, {}},
                          {sketch_codes::INTERIOR_DRAWERS, {}},
                          {sketch_codes::INTERIOR_COMBO, {}},
                          {sketch_codes::INTERIOR_LIFTUP, {}},
                          {sketch_codes::INTERIOR_COOKER, {.text_ov = written_codes({.oven_cm = 45})}},
                          {sketch_codes::INTERIOR_SHELF, {.divider_positions = std::vector<double>{30.0}}}};
    int n = 0;
    for (const auto& c : cases) {
        auto cab = new_component("Bottom " + std::to_string(++n));
        Bodies made;
        const auto st = real._build_cabinet_interior(ui(), design, {}, cab, cab->xYConstructionPlane(), sketch_codes::interior_of(c.type), 60,
                                                     72, 58, 1.8, 1.8, 56.2, units::Unit::Cm, false, made, c.o);
        ASSERT_TRUE(st.built) << c.type << " " << n << ": " << st.error;
        ASSERT_TRUE(st.bottom_panel) << c.type << " " << n;
        // The status must hold the very body found under the base's name. The box below then shows
        // that it spans the whole 60 even in the divided cabinet.
        EXPECT_EQ(st.bottom_panel, body(cab, "Cabinet_Base")) << c.type << " " << n;
        expect_box(st.bottom_panel, {0, 0, 0, 60, 56.2, 1.8});
    }
    auto cab = new_component("Bottom unknown");
    Bodies made;
    const auto st = real._build_cabinet_interior(ui(), design, {}, cab, cab->xYConstructionPlane(), sketch_codes::Interior::Unknown, 60, 72,
                                                 58, 1.8, 1.8, 56.2, units::Unit::Cm, false, made, {});
    // With nothing built the panel must be null, so that a caller can test it before cutting.
    EXPECT_FALSE(st.built);
    EXPECT_FALSE(st.bottom_panel);
}

TEST_F(Interior, TailOpeningsLightingAndHandOff) {
    // Sink and stove are both written, and the last opening asked for is the sink's, 56 by 44. The
    // slots are drawn as well, so opening the top and cutting the lighting work together in one
    // build.
    build("None (Structure Only)", {},
          {.lighting_params = {{"enabled", true}, {"slot_width", 1.0}, {"slot_depth", 0.5}, {"slot_distance", 3.0}},
           .text_ov = written_codes({.sink = true, .stove = true})});
    const auto& open = builder.stand_in_calls.back();
    EXPECT_EQ(open.name, "_cut_top_opening");
    EXPECT_EQ(open.args["name"], "Sink_Opening");
    EXPECT_EQ(open.args["open_w"], 56.0);
    EXPECT_EQ(open.args["open_d"], 44.0);
    EXPECT_EQ(open.args["top_body"], "Cabinet_Top");
    EXPECT_TRUE(sketch(comp, "LED_Ceiling_Slot_Profile"));
    EXPECT_TRUE(sketch(comp, "LED_Left_Side_Slot_Profile"));

    // Dividers hand the whole cabinet on, sorted, and build nothing here.
    comp = new_component("Divided");
    bodies.clear();
    builder.stand_in_calls.clear();
    std::vector<double> divs = {40.0, 20.0};
    auto st = build("Shelf", {}, {.divider_positions = divs, .shelf_count_override = 4});
    // The status tells a hand-over through handed_on. The empty body list shows that no undivided
    // carcass was begun before the dividers were noticed.
    EXPECT_TRUE(st.handed_on);
    EXPECT_TRUE(bodies.empty());
    ASSERT_EQ(builder.stand_in_calls.size(), 1u);
    EXPECT_EQ(builder.stand_in_calls[0].args["divider_centers"], util::Json::parse("[20.0, 40.0]"));
    // An empty divider list builds an undivided cabinet.
    comp = new_component("Undivided");
    bodies.clear();
    // An empty list and no list must act alike: the one default shelf is built here and nothing is
    // handed on.
    build("Shelf", {}, {.divider_positions = std::vector<double>{}});
    EXPECT_TRUE(body(comp, "Cabinet_Shelf_1"));
}

// One reader of the drawer settings, two rules for the aluminium drop-downs:
// the interior builder needs both (and fails only where its aluminium
// drawers begin, its carcass built), the divided builder keeps 45 cm and
// "P-G-H". The texts' slider length and configuration win under both.
TEST_F(Interior, DrawerSettingsReadOnceWithEachBuildersRule) {
    const std::string alu = sketch_codes::DRAWER_STYLE_ALU;
    // This builds a dialog in which the aluminium style is picked and each of the two drop-downs
    // may be missing. A null slider leaves its input out, and so does a false config.
    auto with = [&](const char* slider, bool config) {
        return dialog([=](const Ptr<CommandInputs>& in) {
            choice(in, "drawerStyle", {"Plywood Box", alu}, alu);
            if (slider) choice(in, "aluSliderLength", {slider}, slider);
            if (config) choice(in, "aluDrawerConfig", {"P-G-G"}, "P-G-G");
        });
    };
    struct Case {
        const char* what;
        const char* slider;  // the drop-down's item, or none
        bool config;
        TextOv text_ov;
        const char* error;   // the Required rule's, or none
        double optional_cm;  // the Optional rule's slider length
        const char* optional_conf;
    } cases[] = {
        {"both there", "550mm", true, {}, nullptr, 55.0, "P-G-G"},
        {"no slider", nullptr, true, {}, "the dialog has no aluSliderLength choice", 45.0, "P-G-G"},
        {"no configuration", "450mm", false, {}, "the dialog has no aluDrawerConfig choice", 45.0, "P-G-H"},
        {"a slider that is no length", "abc", true, {}, "slider length 'abc' is not a number", 45.0, "P-G-H"},
        {"the texts win", "450mm", true, written_codes({.alu_config = sketch_codes::AluConfig::PHH, .alu_slider_cm = 38.0}), nullptr, 38.0,
         "P-H-H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto in = with(c.slider, c.config);
        // The same dialog and texts are read twice and only the last argument differs, so a
        // difference in the result comes from the rule alone.
        const auto req = read_drawer_settings(in, {}, c.text_ov, std::nullopt, false, AluDropDowns::Required);
        // No error is compared as an empty text, which lets one line check both the rows that fail
        // and those that do not.
        EXPECT_EQ(req.alu_error.value_or(""), c.error ? c.error : "");
        const auto opt = read_drawer_settings(in, {}, c.text_ov, std::nullopt, false, AluDropDowns::Optional);
        EXPECT_FALSE(opt.alu_error);
        // The item's millimetres become centimetres, 550mm to 55.0, while a length from the texts
        // is in centimetres already.
        EXPECT_DOUBLE_EQ(opt.alu_slider_cm, c.optional_cm);
        EXPECT_EQ(code_words::word(opt.alu_config), c.optional_conf);
    }
    // A face frame gets wooden boxes whatever was chosen; the drop-downs are then not read.
    const auto framed = read_drawer_settings(with(nullptr, false), {}, {}, sketch_codes::DrawerStyle::Alu, true,
                                             AluDropDowns::Required);
    EXPECT_EQ(framed.style, sketch_codes::DrawerStyle::Wood);
    EXPECT_FALSE(framed.alu_error);
    // The interior builder raises the rule's error after its carcass, as before.
    const auto st = build("Drawers", with(nullptr, true));
    EXPECT_FALSE(st.built);
    EXPECT_EQ(st.error, "the dialog has no aluSliderLength choice");
    EXPECT_TRUE(body(comp, "Cabinet_Top"));
}

TEST_F(Interior, FailuresRefusalsAndUnknownTypes) {
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 3;  // the right side
    host::test::add_fault(rule);
    auto st = build("Shelf", {});
    // The status carries the bare reason, while the box puts a sentence before it. Both are
    // checked, since they have different readers.
    EXPECT_FALSE(st.built);
    EXPECT_EQ(st.error, "injected failure");
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Cabinet interior creation failed: injected failure\n", 0), 0u) << box_texts()[0];
    // The third extrude fails, so base and left side were finished and stay in the list.
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side"}));
    host::test::clear_faults();

    // Degenerate sizes never reach the host.
    struct Case {
        double W, H, D, T, back;
    } cases[] = {{60, 10, 58, 1.8, 1.8}, {11.9, 72, 58, 1.8, 1.8}, {60, 72, 58, 0, 1.8}, {60, 72, 58, 1.8, 58}};
    for (const auto& c : cases) {
        comp = new_component("Small");
        bodies.clear();
        const auto sketches = comp->sketches()->count();
        auto s = build("Combo", {}, {}, c.W, c.H, c.D, c.T, c.back);
        EXPECT_FALSE(s.built);
        EXPECT_EQ(s.error.rfind("Cabinet interior not built: ", 0), 0u) << s.error;
        // An unchanged sketch count means the refusal came before the first drawing step.
        EXPECT_EQ(comp->sketches()->count(), sketches);
        // For a refusal the box and the status hold the same text, unlike the injected failure
        // above.
        EXPECT_EQ(box_texts().back(), s.error);
    }

    comp = new_component("Unknown");
    bodies.clear();
    // The type words are matched with their capitals, so "shelf" is not "Shelf". An unknown type
    // is a warning that names the component, not an error box.
    auto u = build("shelf", {});
    EXPECT_FALSE(u.built);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(builder.diagnostics().warnings(),
              (std::vector<std::string>{"Unknown interior type for Unknown: nothing built"}));
    EXPECT_TRUE(logged("Unknown interior type for Unknown"));
}

// ---------------------------------------------------------------- messages during a build run

// While a build run collects messages, a failure shows no box: its text joins
// the run's warnings once and the log once, at warning level, and the status still
// tells the failure. A refused size is the status's own text, which the run
// names the cabinet with: it joins no warning. Off (the default) the same
// failure shows its box.
TEST_F(Interior, CollectedMessagesShowNoBoxAndAreKeptOnce) {
    // All three slot sizes are given, so the lighting step gets as far as its first extrude and
    // fails there by the injected fault, not for want of a key.
    const util::Json lit = {{"enabled", true}, {"slot_width", 1.0}, {"slot_depth", 0.9}, {"slot_distance", 5.0}};
    struct Case {
        const char* what;
        int fault_at;  // the n-th extrude fails; 0: none
        const char* type;
        InteriorOptions o;
        // A height of 10 is what gets the last row refused; the other rows use the normal 72.
        double H;
        bool built;
        std::string error;  // the status's error; "=": the message itself
        std::string prefix;
        bool warned = true;  // a collected run keeps the message among its warnings
    } cases[] = {
        {"the interior fails", 3, "Shelf", {}, 72, false, "injected failure",
         "Cabinet interior creation failed: injected failure\n"},
        {"a step inside fails", 6, "None (Structure Only)", {.lighting_params = lit}, 72, true, "",
         "Lighting slot error:\n"},
        {"a refused size", 0, "Shelf", {}, 10, false, "=", "Cabinet interior not built: ", false},
    };
    // This returns the recent log entries that contain the text, whole, so that their level at the
    // start can be checked too.
    auto log_lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& e : log::recent_entries())
            if (e.find(text) != std::string::npos) out.push_back(e);
        return out;
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool collect : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (collect ? ", collected" : ", shown"));
            // The same builder runs through both modes, so each pass sets the mode and empties the
            // warnings and the log before it starts.
            builder.collect_messages(collect);
            builder.diagnostics().clear();
            log::clear_recent_entries();
            // Boxes pile up over the whole test, so the checks compare with the number at the
            // start of this pass.
            const auto boxes = box_texts().size();
            // Two rounds with the same failure show the difference between the two records: the
            // warning is kept once, the log gets a line for each failure.
            for (int round = 0; round < 2; ++round) {
                comp = new_component("Cabinet " + std::to_string(++n));
                bodies.clear();
                // The old rule goes before a new one is added, so that the n-th extrude is counted
                // afresh for this build.
                host::test::clear_faults();
                if (c.fault_at) {
                    host::test::FaultRule rule;
                    rule.member = "ExtrudeFeatures::add";
                    rule.nth = c.fault_at;
                    host::test::add_fault(rule);
                }
                auto st = build(c.type, {}, c.o, 60, c.H);
                host::test::clear_faults();
                EXPECT_EQ(st.built, c.built);
                // A refusal in a collecting run leaves its text in the status alone, so there is
                // no warning to compare and the round ends here.
                if (collect && !c.warned) {
                    EXPECT_TRUE(builder.diagnostics().warnings().empty());
                    EXPECT_EQ(st.error.rfind(c.prefix, 0), 0u) << st.error;
                    continue;
                }
                // The message is read where this mode puts it: the last warning when collecting,
                // the last box when not. An empty list gives an empty text, which fails the next
                // check instead of ending the test on back().
                const std::string message = collect ? (builder.diagnostics().warnings().empty() ? "" : builder.diagnostics().warnings().back())
                                                    : (box_texts().empty() ? "" : box_texts().back());
                EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
                EXPECT_EQ(st.error, c.error == "=" ? message : c.error);
            }
            if (collect && !c.warned) {
                EXPECT_EQ(box_texts().size(), boxes);
                EXPECT_EQ(log_lines(c.prefix).size(), 2u);  // once a round
            } else if (collect) {
                // Nor does the job's own warning box show them: they stay for the run's summary.
                EXPECT_EQ(builder.show_job_warnings(), 0u);
                EXPECT_EQ(box_texts().size(), boxes);
                ASSERT_EQ(builder.diagnostics().warnings().size(), 1u);
                // The lines are searched by the full warning text, so log and warning must agree
                // word for word.
                const auto lines = log_lines(builder.diagnostics().warnings()[0]);
                ASSERT_EQ(lines.size(), 2u);  // once a round, never twice for one failure
                EXPECT_EQ(lines[0].rfind("WARNING ", 0), 0u) << lines[0];
            } else {
                // Two rounds give two boxes, and none of the texts ends up among the warnings as
                // well.
                EXPECT_EQ(box_texts().size(), boxes + 2);
                EXPECT_TRUE(builder.diagnostics().warnings().empty());
            }
        }
    }
}

// ---------------------------------------------------------------- the driver's model

TEST(InteriorsDriver, StepReadsBackWithTheListedNamesAndVolumes) {
    // The program is built, or found, first, and then runs as a process of its own, so this test
    // sees what its user would: an exit status, a listing and files on disk.
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("interiors_driver");
    // The settings directory lives as long as the test, so the program's run falls within its
    // lifetime.
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program({exe, "interiors", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // The listing: component, body, volume, "cm3".
    std::multimap<std::string, double> listed;
    std::map<std::string, int> per_component;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string comp, name, unit;
        double v = 0;
        // A line counts only if it reads as two words, a number and "cm3". Other output fails one
        // of the reads or the unit check and is passed over.
        if (f >> comp >> name >> v >> unit && unit == "cm3") {
            listed.emplace(name, v);
            ++per_component[comp];
        }
    }
    for (const char* c : {"Interior_Shelf", "Interior_Structure_Only", "Interior_Drawers", "Interior_Alu_Drawers",
                          "Interior_Combo", "Interior_LiftUp", "Interior_LiftUp_Two"})
        EXPECT_GT(per_component[c], 5) << c << "\n" << run.output;
    EXPECT_GT(per_component["Interior_CookerPlan"], 5) << run.output;
    // The cooker housing must have been built for real: a hand-over line in the output would mean
    // that the program only recorded the call.
    EXPECT_EQ(run.output.find("handed to a builder still to come: _build_cooker_plan"), std::string::npos);
    auto read = read_step(dir / "interiors.step");
    // Equal totals come first. The loop below walks the listed names only, and without this check
    // an extra body in the file would go unnoticed.
    ASSERT_EQ(read.size(), listed.size()) << run.output;
    std::multimap<std::string, double> back;
    for (const auto& b : read) back.emplace(b.name, b.volume_cm3);
    // The loop takes one name at a time and jumps to the end of its range, so a name that occurs
    // in several components is handled once.
    for (auto it = listed.begin(); it != listed.end();) {
        auto [lo, hi] = listed.equal_range(it->first);
        auto [blo, bhi] = back.equal_range(it->first);
        std::vector<double> want, got;
        for (auto i = lo; i != hi; ++i) want.push_back(i->second);
        for (auto i = blo; i != bhi; ++i) got.push_back(i->second);
        // Bodies that share a name cannot be told apart after the file has been read, so their
        // volumes are compared in rising order.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(want.size(), got.size()) << it->first;
        // The listing's printed numbers and the solids read back are not exact to the last digit,
        // hence the tolerance of 0.002 cm3.
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 2e-3) << it->first;
        it = hi;
    }
    // These names stand for one body each from the shelf, split, wooden drawer, aluminium, lift-up
    // and double-door paths. They guard against a program that lists and writes the same too short
    // set.
    for (const char* n : {"Cabinet_Shelf_3", "Cabinet_Mid_Panel", "Drawer_3_Front_Panel", "Alu_Back_Top",
                          "Cabinet_Door_LiftUp_Upper", "Cabinet_Door_1"})
        EXPECT_TRUE(back.count(n)) << n;
    ASSERT_TRUE(std::filesystem::exists(dir / "interiors.glb"));
}

}  // namespace
}  // namespace morvel::builders::testing
