// CTest label: dressing
// Divided cabinets (dividers, compartments, their drawers and fronts, the
// failure guard) and the carcass dressing (face-frame rules and frames, MDF
// covers, bottom covers of upper runs, toe-kicks, top openings): sizes,
// positions, the calls made to the door and drawer builders, and what
// happens to bad input and failures.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "host/core/command_driver.h"
#include "host/core/test_support_ui.h"
#include "morvel/builders/divided.h"
#include "morvel/builders/test_support_builders.h"
#include "morvel/builders/test_support_dialog.h"
#include "morvel/builders/test_support_step.h"
#include "testing/testing.h"

namespace morvel::builders::testing {
namespace {

using host::core::CommandInputs;
using util::Json;
// Offered as an item and picked by the same constant, because choice() selects an item by exact
// text equality.
constexpr const char* ALU = "Aluminum sides (3 drawer gola)";

// The combined builder with the door, drawer and gola builders recording
// their calls; the doors (and the door builder under a face frame) still
// build unless told otherwise, and the door step can be made to fail.
class Recorder : public Builder {
public:
    // Calls stay in the order they were made, and one recorder serves a whole test. A test that
    // builds several cabinets therefore clears the list between them or reads only the newest
    // entry.
    std::vector<StandInCall> calls;
    // Compared with door_steps, which is raised before the comparison, so the default 0 matches no
    // call. Clearing `calls` does not reset that counter.
    int fail_door_step_at = 0;  // the door step call (from 1) that throws
    int door_steps = 0;
    // Handed back in place of real aluminium drawers: three rows, so the code that asked for
    // drawers can go on to its gola cuts although no drawer geometry exists.
    GolaGrid alu_grid{{10.0, 30.0, 50.0}, {20.0, 20.0, 20.0}};

    // Returns copies, so a list taken earlier stays valid after `calls` is cleared or grows. An
    // unknown name gives an empty list, which is how the tests show that a builder was not called.
    std::vector<Json> args_of(const std::string& name) const {
        std::vector<Json> out;
        for (const auto& c : calls)
            if (c.name == name) out.push_back(c.args);
        return out;
    }
    // A null handle is listed as an empty string instead of being dropped. A panel list holding a
    // null therefore differs from one where the missing panel was left out.
    static std::vector<std::string> names(const Bodies& bs) {
        std::vector<std::string> out;
        for (const auto& b : bs) out.push_back(b ? b->name() : "");
        return out;
    }

    void _add_cabinet_doors(const Ptr<Design>& design, const BuildChoices& inputs, const Ptr<Base>& sketch_plane,
                            const Ptr<Component>& cab_comp, double cab_width, double cab_height, double cab_depth,
                            double cab_thickness, units::Unit unit, bool is_upper, Bodies& bodies,
                            const DoorStepOptions& o) override {
        // Recorded before the step can throw, so a failing call still counts: the failure test
        // finds two "doors" entries although only one door was built.
        calls.push_back({"doors",
                         {{"x_base", o.x_base},
                          {"cab_width", cab_width},
                          {"force", o.force_count ? Json(*o.force_count) : Json()},
                          {"do_top_gola", o.do_top_gola},
                          {"pstyle", o.panel_style_override ? Json(*o.panel_style_override) : Json()},
                          {"sink", o.text_ov.sink.has_value()}}});
        // With fail_door_step_at = 2 the first compartment's doors are built for real and the
        // second call throws before any of its geometry exists.
        if (++door_steps == fail_door_step_at) throw std::runtime_error("door step failed");
        Builder::_add_cabinet_doors(design, inputs, sketch_plane, cab_comp, cab_width, cab_height, cab_depth,
                                    cab_thickness, unit, is_upper, bodies, o);
    }
    std::optional<Bodies> create_cabinet_door(const Ptr<Design>& design, const Ptr<Base>& sketch_plane,
                                              double cab_width, double cab_height, double cab_depth,
                                              double cab_thickness, units::Unit unit, Bodies& bodies,
                                              const DoorOptions& o) override {
        // The span recorded here is wider than the leaf, since the real builder takes the side gap
        // off it: x_base 2.5575 gives a leaf that starts at 2.8575, which is 0.3 further in.
        calls.push_back({"door",
                         {{"cab_width", cab_width},
                          {"cab_height", cab_height},
                          {"x_base", o.x_base},
                          {"z_base", o.z_base},
                          {"is_double", o.is_double},
                          {"front_y_offset", o.front_y_offset}}});
        return Builder::create_cabinet_door(design, sketch_plane, cab_width, cab_height, cab_depth, cab_thickness,
                                            unit, bodies, o);
    }
    // Makes no bodies, so tests read drawer sizes from the recorded arguments only. The caller
    // must set front_x_start and front_panel_width even when it asks for no front panels, because
    // both are read on each call.
    void create_drawers(const Ptr<Design>&, const Ptr<Base>&, double cab_width, double, double, double,
                        int drawer_count, double, double, double, double drawer_spacing, double, double drawer_height,
                        double drawer_width, double drawer_depth, Bodies&, const DrawerOptions& o) override {
        calls.push_back({"drawers",
                         {{"cab_width", cab_width},
                          {"count", drawer_count},
                          {"spacing", drawer_spacing},
                          {"height", drawer_height},
                          {"width", drawer_width},
                          {"depth", drawer_depth},
                          {"x_base", o.x_base},
                          {"front_x0", *o.front_x_start},
                          {"front_x1", *o.front_x_start + *o.front_panel_width},
                          {"fronts", o.create_front_panels}}});
    }
    // Both front edges must be set by the caller. The grid returned is the fixed one above,
    // whatever width or configuration is asked for.
    GolaGrid create_aluminum_drawers(const Ptr<Design>&, const Ptr<Base>&, double cab_width, double, double, double,
                                     Bodies&, const AluDrawerOptions& o) override {
        calls.push_back({"alu",
                         {{"cab_width", cab_width},
                          {"x_base", o.x_base},
                          {"slider", o.slider_length},
                          {"config", o.config_type},
                          {"front_x0", *o.front_x_start},
                          {"front_x1", *o.front_x_end}}});
        return alu_grid;
    }
    // Only the arguments are kept and no panel is cut, so side volumes stay as built. A call
    // without an x range is recorded as JSON null.
    void create_gola_cutouts(const Ptr<Design>&, const Bodies& side_bodies, double cab_width, double, double,
                             const std::vector<double>& z_list, const std::vector<double>&,
                             const GolaCutOptions& o) override {
        calls.push_back({"gola_cuts",
                         {{"panels", names(side_bodies)},
                          {"cab_width", cab_width},
                          {"rows", z_list.size()},
                          {"range", o.x_range ? Json::array({o.x_range->first, o.x_range->second}) : Json()},
                          {"top", o.top_body != nullptr}}});
    }
    void _cut_gola_top_recess(const Ptr<Component>&, const Ptr<BRepBody>& top_body, double, double, double, double,
                              double x0, std::optional<double> x1) override {
        // A missing right end is recorded as -1, so a test expecting the cabinet's full width,
        // such as 100, fails when the caller leaves x1 out.
        calls.push_back({"top_recess", {{"top", top_body ? top_body->name() : ""}, {"x0", x0}, {"x1", x1 ? *x1 : -1}}});
    }
    void build_drawer_gola_fronts(const Ptr<Design>&, const Ptr<Base>&, const Ptr<Component>&, double cab_width, double,
                                  double, int drawer_count, double, const Bodies& side_bodies, Bodies&,
                                  const GolaFrontOptions& o) override {
        calls.push_back({"gola_fronts",
                         {{"prefix", o.name_prefix},
                          {"cab_width", cab_width},
                          {"count", drawer_count},
                          {"x_base", o.x_base},
                          {"panels", names(side_bodies)},
                          {"top", o.top_body != nullptr}}});
    }
    // Chooses between two ways of testing. False runs the real frame builder, whose doors then
    // arrive in create_cabinet_door; true stores the column plans and builds neither frame nor
    // fronts.
    bool record_face_frame = false;
    void _build_face_frame(const Ptr<Design>& design, const BuildChoices& inputs, const Ptr<Component>& cab_comp,
                           const Ptr<Base>& sketch_plane, double cab_width, double cab_height, double cab_depth,
                           double cab_thickness, units::Unit unit, Bodies& bodies,
                           build_choices::Overlay overlay, const Json& column_plans,
                           const std::vector<double>& divider_centers, double door_thickness,
                           sketch_codes::PanelStyle panel_style, const std::string& edge_profile,
                           const std::array<double, 2>& door_trim = {0.0, 0.0},
                           const std::array<double, 2>& frame_trim = {0.0, 0.0}) override {
        // Returning here keeps the frame builder from calling the door builder, so the recorded
        // calls come from the divided builder alone.
        if (record_face_frame) {
            calls.push_back({"face_frame", {{"overlay", build_choices::overlay_text(overlay)}, {"plans", column_plans}, {"dividers", divider_centers}}});
            return;
        }
        Builder::_build_face_frame(design, inputs, cab_comp, sketch_plane, cab_width, cab_height, cab_depth,
                                   cab_thickness, unit, bodies, overlay, column_plans, divider_centers,
                                   door_thickness, panel_style, edge_profile, door_trim, frame_trim);
    }
};

// The fixture's `comp` and `bodies` are the target of each build. A test that makes several
// cabinets swaps in a new component and empties the list, otherwise the name lists and body
// lookups would mix cabinets.
class Dressing : public DialogTest {
protected:
    Recorder rec;
    // If `picked` equals none of the items, the list is filled but no item is added as selected.
    static void choice(const Ptr<CommandInputs>& in, const std::string& id, const std::vector<std::string>& items,
                       const std::string& picked) {
        auto dd = in->addDropDownCommandInput(id, id, host::core::DropDownStyles::TextListDropDownStyle);
        for (const auto& it : items) dd->listItems()->add(it, it == picked);
    }
    // A divided cabinet W x 72 x 58 (structure depth 56.2) with 1.8 panels.
    bool divided(const std::string& type, const BuildChoices& in, const std::vector<double>& centres,
                 const InteriorOptions& o = {}, double W = 100, double D = 58) {
        // Calls the divided builder directly, so centres reach it exactly as written in the test.
        // The back's 1.8 comes off the depth: D = 58 leaves a structure depth of 56.2, and D = 56
        // leaves 54.2.
        return rec._build_divided_cabinet_interior(host::core::Application::get()->userInterface(), design, in, comp,
                                                   floor, sketch_codes::interior_of(type),
                                                   {.width = W, .height = 72, .depth = D, .thickness = 1.8,
                                                    .back_thickness = 1.8, .structure_depth = D - 1.8},
                                                   units::Unit::Cm, false, bodies,
                                                   centres, o);
    }
    std::vector<std::string> names() const { return Recorder::names(bodies); }
};

// ---------------------------------------------------------------- shell, dividers and compartments

TEST_F(Dressing, ShellDividersAndCompartmentSpans) {
    EXPECT_TRUE(divided("None (Structure Only)", {}, {50}));
    // The order matters beyond this check: the fault rules further down pick a panel by the number
    // of its extrusion, with the left side second and the first divider sixth.
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Left_Side", "Cabinet_Right_Side",
                                                 "Cabinet_Back", "Cabinet_Top", "Cabinet_Divider_1"}));
    // The panel is centred on 50, so it spans 50 ± 0.9, and it stands between base and top: 1.8 up
    // to 72 - 1.8 = 70.2. It ends at 56.2, where the back begins.
    expect_box(body(comp, "Cabinet_Divider_1"), {49.1, 0, 1.8, 50.9, 56.2, 70.2});
    expect_box(body(comp, "Cabinet_Back"), {0, 56.2, 0, 100, 58, 72});
    EXPECT_TRUE(sketch(comp, "Cabinet_Divider_1_Profile"));
    EXPECT_TRUE(rec.diagnostics().warnings().empty());

    // One more span than there are centres. A span runs between panel faces: for centres 30 and 60
    // the middle one is 30 + 0.9 to 60 - 0.9, and the outer ones start or end 1.8 inside the
    // cabinet.
    struct Case {
        std::vector<double> centres;
        std::vector<std::pair<double, double>> spans;
    } cases[] = {{{}, {{1.8, 98.2}}},
                 {{50}, {{1.8, 49.1}, {50.9, 98.2}}},
                 {{30, 60}, {{1.8, 29.1}, {30.9, 59.1}, {60.9, 98.2}}}};
    for (const auto& c : cases) {
        auto s = compartment_spans(100, 1.8, c.centres);
        // Stops the test before the loop below indexes past the end of a list that is too short.
        ASSERT_EQ(s.left.size(), c.spans.size());
        for (std::size_t k = 0; k < c.spans.size(); ++k) {
            EXPECT_NEAR(s.left[k], c.spans[k].first, 1e-9);
            EXPECT_NEAR(s.right[k], c.spans[k].second, 1e-9);
        }
    }
}

TEST_F(Dressing, CentresTooCloseAreWarnedAndEmptyCompartmentsGetNoFront) {
    // 50 and 51 overlap; 1.0 meets the left side.
    EXPECT_TRUE(divided("Shelf", {}, {1.0, 50, 51}, {.door_plan = std::vector<Json>{1, 1, 1, 1}}));
    // A bad centre is warned about but still used: the doors below start at 1.0 and 51.0. That
    // makes four compartments, which is why the door plan has four entries.
    ASSERT_EQ(rec.diagnostics().warnings().size(), 2u);
    // The limit 2.70 is the side's 1.8 plus half a divider, 0.9. A centre closer than that would
    // put the divider into the side panel.
    EXPECT_NE(rec.diagnostics().warnings()[0].find("divider centre 1.00 cm is nearer than 2.70 cm to an outer face"),
              std::string::npos) << rec.diagnostics().warnings()[0];
    // 51 - 50 = 1, less than the 1.8 two neighbouring dividers need between centres. Only the
    // later of the pair is reported.
    EXPECT_NE(rec.diagnostics().warnings()[1].find("divider centre 51.00 cm is closer than the panel thickness"),
              std::string::npos) << rec.diagnostics().warnings()[1];
    // Compartment 0 (x 1.8 .. 0.1) and compartment 2 (50.9 .. 50.1) have no
    // clear width: no shelves and no doors.
    auto doors = rec.args_of("doors");
    // The compartments left have clear spans of 1.9 to 49.1 and 51.9 to 98.2. Their doors start at
    // the divider centres, not at the clear faces.
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_NEAR(doors[0]["x_base"].get<double>(), 1.0, 1e-9);
    EXPECT_NEAR(doors[1]["x_base"].get<double>(), 51.0, 1e-9);
}

// ---------------------------------------------------------------- slider lengths

TEST(SliderLength, MillimetresReadAsCentimetres) {
    // A "mm" ending divides by ten: 550 becomes 55.0.
    EXPECT_EQ(slider_length_cm("550mm"), 55.0);
    EXPECT_FALSE(slider_length_cm("longmm"));
    // A number parser may accept "inf" and "nan" as numbers, so text that parses is not enough: a
    // value that is not finite has to count as no length, with or without the unit.
    EXPECT_FALSE(slider_length_cm("infmm"));
    EXPECT_FALSE(slider_length_cm("nan"));
}

// ---------------------------------------------------------------- compartment interiors

TEST_F(Dressing, DrawerCompartmentsFrontsDepthsAndSkips) {
    // Each row is the dialog's depth and the depth expected in a carcass with 54.2 of structure
    // depth: 50 fits and is kept, 60 is cut to 54.2, and 0 means use all of it.
    for (const auto& row : {std::pair{50.0, 50.0}, {60.0, 54.2}, {0.0, 54.2}}) {
        const double depth = row.first, want = row.second;  // plain names: a lambda below captures depth
        comp = new_component("W90");
        bodies.clear();
        rec.calls.clear();
        auto in = dialog([&](const Ptr<CommandInputs>& in) {
            value(in, "drawerDepth", depth);
            count(in, "drawerCount", 3);
            check(in, "drawerFrontPanels", true);
        });
        EXPECT_TRUE(divided("Drawers", in, {45}, {}, 90, 56));
        auto d = rec.args_of("drawers");
        ASSERT_EQ(d.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(d[i]["depth"].get<double>(), want, 1e-9);
            // A compartment's cab_width includes both of its panels: 0 to 45.9 for the first and
            // 44.1 to 90 for the second. The shared divider is counted in both, so the widths add
            // up to more than 90.
            EXPECT_NEAR(d[i]["cab_width"].get<double>(), 45.9, 1e-9);
            // The clear width is 45.9 - 2 × 1.8 = 42.3. Taking 1.25 off at each side leaves a box
            // 39.8 wide.
            EXPECT_NEAR(d[i]["width"].get<double>(), 42.3 - 2 * 1.25, 1e-9);
            EXPECT_EQ(d[i]["fronts"], true);
        }
        EXPECT_NEAR(d[0]["x_base"].get<double>(), 0.0, 1e-9);
        // The second compartment begins at the divider's left face, 45 - 0.9.
        EXPECT_NEAR(d[1]["x_base"].get<double>(), 44.1, 1e-9);
        // Fronts are measured from the divider's centre, not its faces: each keeps 0.3 from the
        // cabinet's edge and from the centre at 45. The two fronts, ending at 44.7 and starting at
        // 45.3, leave a 0.6 gap.
        EXPECT_NEAR(d[0]["front_x0"].get<double>(), 0.3, 1e-9);
        EXPECT_NEAR(d[0]["front_x1"].get<double>(), 44.7, 1e-9);
        EXPECT_NEAR(d[1]["front_x0"].get<double>(), 45.3, 1e-9);
        EXPECT_NEAR(d[1]["front_x1"].get<double>(), 89.7, 1e-9);
        EXPECT_TRUE(rec.args_of("doors").empty());  // drawer compartments get no doors
    }

    // A 1.8 compartment is skipped and the next keeps index 2; a count of 0
    // builds nothing; a count whose height comes out negative is refused.
    comp = new_component("Skips");
    bodies.clear();
    rec.calls.clear();
    auto in = dialog([&](const Ptr<CommandInputs>& in) {
        count(in, "drawerCount", 2);
        value(in, "drawerSpacing", 1.0);
    });
    // One entry per compartment, left to right. The dividers at 45 and 48.6 leave 47.7 - 45.9 =
    // 1.8 between them, so the second entry asks for gola drawers that get no room. The third
    // takes its count of 2 from the dialog.
    CompartmentPlan plan{sketch_codes::Codes{.drawer_count = 0}, sketch_codes::Codes{.gola = true}, sketch_codes::Codes{.gola = true}, sketch_codes::Codes{.drawer_count = 70}};
    EXPECT_TRUE(divided("Drawers", in, {45, 48.6, 75}, {.compartment_plan = plan}));
    auto fronts = rec.args_of("gola_fronts");
    ASSERT_EQ(fronts.size(), 1u);
    // Compartments are numbered from 1 by their place in the cabinet. The skipped one keeps its
    // number, so the names do not shift when a neighbour is too narrow.
    EXPECT_EQ(fronts[0]["prefix"], "Comp3_Drawer");
    // Compartment index 2 lies between the second and third dividers; a list position counted
    // without the skipped compartment would name the wrong panels.
    EXPECT_EQ(fronts[0]["panels"], Json::array({"Cabinet_Divider_2", "Cabinet_Divider_3"}));
    EXPECT_EQ(fronts[0]["top"], true);
    auto d = rec.args_of("drawers");
    ASSERT_EQ(d.size(), 1u);  // compartment index 2 only
    EXPECT_EQ(d[0]["fronts"], false);  // a gola compartment's fronts come from the gola builder
    // The divider's left face, 47.7, because the span handed on includes the bounding panels.
    EXPECT_NEAR(d[0]["x_base"].get<double>(), 48.6 - 0.9, 1e-9);
    ASSERT_EQ(rec.diagnostics().warnings().size(), 1u);
    // The clear height is 72 - 3.6 = 68.4. Seventy drawers with 71 spacings of 1.0 leave (68.4 -
    // 71) / 70, about -0.037, which is printed as -0.04. The message also counts compartments from
    // 1.
    EXPECT_NE(rec.diagnostics().warnings()[0].find("compartment 4: 70 drawer(s) leave a drawer height of -0.04 cm. No drawers built."),
              std::string::npos) << rec.diagnostics().warnings()[0];
}

TEST_F(Dressing, AluminiumRowsGoIntoEachCompartmentsOwnPanels) {
    auto in = dialog([&](const Ptr<CommandInputs>& in) {
        choice(in, "drawerStyle", {"Plywood Box", ALU}, ALU);
        choice(in, "aluSliderLength", {"450mm", "infmm"}, "infmm");
        choice(in, "aluDrawerConfig", {"P-G-G", "P-H-H"}, "P-H-H");
    });
    // The shelf in the middle separates the two drawer compartments, so they share no divider and
    // each row must find its own pair of panels.
    CompartmentPlan plan{sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers}, sketch_codes::Codes{.interior = sketch_codes::Interior::Shelf}, sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers}};
    EXPECT_TRUE(divided("Drawers", in, {30, 60}, {.compartment_plan = plan}));
    auto alu = rec.args_of("alu");
    ASSERT_EQ(alu.size(), 2u);
    // The unusable pick does not stop the build: the drawers are still asked for, with a length of
    // 45.0.
    EXPECT_EQ(alu[0]["slider"], 45.0);  // "infmm" is no length
    // The picked text is not passed on as it stands: P-H-H arrives at the drawer builder as P-G-H.
    EXPECT_EQ(alu[0]["config"], "P-G-H");
    auto cuts = rec.args_of("gola_cuts");
    ASSERT_EQ(cuts.size(), 2u);
    // Only the two panels bounding the compartment are handed over. Passing every side and divider
    // would notch panels beside the shelf compartment too.
    EXPECT_EQ(cuts[0]["panels"], Json::array({"Cabinet_Left_Side", "Cabinet_Divider_1"}));
    EXPECT_NEAR(cuts[0]["range"][0].get<double>(), 0.0, 1e-9);
    // The range reaches the far face of the divider, 30 + 0.9, so a cut goes through its whole
    // thickness; on the other side of the cabinet it starts at 60 - 0.9 = 59.1.
    EXPECT_NEAR(cuts[0]["range"][1].get<double>(), 30.9, 1e-9);
    EXPECT_EQ(cuts[1]["panels"], Json::array({"Cabinet_Divider_2", "Cabinet_Right_Side"}));
    EXPECT_NEAR(cuts[1]["range"][0].get<double>(), 59.1, 1e-9);
    EXPECT_NEAR(cuts[1]["range"][1].get<double>(), 100.0, 1e-9);
    // The compartment's cut leaves the top alone because the recess in the top is made separately,
    // in a single pass over the whole width.
    EXPECT_EQ(cuts[0]["top"], false);
    auto recess = rec.args_of("top_recess");
    // One recess for two aluminium compartments; one per compartment would show here as a second
    // call.
    ASSERT_EQ(recess.size(), 1u);
    EXPECT_EQ(recess[0]["top"], "Cabinet_Top");
    EXPECT_NEAR(recess[0]["x0"].get<double>(), 0.0, 1e-9);
    EXPECT_NEAR(recess[0]["x1"].get<double>(), 100.0, 1e-9);

    // Sketch texts set the slider and the configuration whatever the dialog says.
    comp = new_component("Texts");
    bodies.clear();
    rec.calls.clear();
    // The plan has one entry for two compartments, and with no dialog only that first one is
    // aluminium, so a single call is expected. Its slider length and configuration can come only
    // from the texts.
    EXPECT_TRUE(divided("Drawers", {}, {50},
                        {.compartment_plan = CompartmentPlan{sketch_codes::Codes{.drawer_style = sketch_codes::DrawerStyle::Alu}},
                         .text_ov = written_codes({.alu_config = sketch_codes::AluConfig::PGG, .alu_slider_cm = 38.0})}));
    alu = rec.args_of("alu");
    ASSERT_EQ(alu.size(), 1u);
    EXPECT_EQ(alu[0]["slider"], 38.0);
    EXPECT_EQ(alu[0]["config"], "P-G-G");
}

// ---------------------------------------------------------------- fronts, opening, lighting, failures
TEST_F(Dressing, PanelsThatMadeNoBodyLeaveNoneAsBounds) {
    // The left side and the divider extrude to nothing.
    for (int nth : {2, 5}) {  // the second rule counts the calls the first one let through
        host::test::FaultRule rule;
        rule.member = "ExtrudeFeatures::add";
        rule.nth = nth;
        rule.effect = host::test::Effect::Null;
        host::test::add_fault(rule);
    }
    // The first compartment loses both of its bounding panels and the second only its left one,
    // which covers the two cases: nothing to cut, and one panel to work with.
    CompartmentPlan plan{sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers, .drawer_style = sketch_codes::DrawerStyle::Alu}, sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers, .gola = true}};
    EXPECT_TRUE(divided("Shelf", {}, {50}, {.compartment_plan = plan}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_Base", "Cabinet_Right_Side", "Cabinet_Back", "Cabinet_Top"}));
    // With no panel at either side the cut is skipped altogether rather than called with an empty
    // list, and the log line checked below records it.
    EXPECT_TRUE(rec.args_of("gola_cuts").empty());
    EXPECT_TRUE(logged("Gola diagnostic: divided SKIPPED create_gola_cutouts — no side/divider bodies"));
    auto fronts = rec.args_of("gola_fronts");
    ASSERT_EQ(fronts.size(), 1u);
    // The missing divider is left out of the list. Passed on as a null body, it would appear here
    // as an empty string before the right side.
    EXPECT_EQ(fronts[0]["panels"], Json::array({"Cabinet_Right_Side"}));
}

TEST_F(Dressing, LightingWithoutASlotDepthFailsAfterTheFronts) {
    // The lighting is enabled but has no slot_depth. The error surfaces only when the slot is
    // made, after the compartments and their fronts, so the build returns false with both door
    // steps already done.
    EXPECT_FALSE(divided("Shelf", {}, {50},
                         {.lighting_params = {{"enabled", true}, {"slot_width", 1.0}, {"slot_distance", 3.0}},
                          .door_plan = std::vector<Json>{1, 1}}));
    EXPECT_EQ(rec.args_of("doors").size(), 2u);
    // The failure is shown in exactly one message box; only its opening words are compared, since
    // the rest depends on the error's text.
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Divided cabinet creation failed: ", 0), 0u);
    EXPECT_FALSE(sketch(comp, "LED_Ceiling_Slot_Profile"));
}


TEST_F(Dressing, FramelessDoorCallsOpeningAndLighting) {
    // Another cabinet's top comes first in the list.
    auto other = new_component("Other");
    // It has the same name as this cabinet's own top, so a search of the shared list by name alone
    // would find this one first and cut the wrong cabinet.
    auto foreign_top = box_body(other, 0, 0, 100, 56, 70, 72, "Cabinet_Top");
    bodies.push_back(foreign_top);
    const double foreign_volume = foreign_top->volume();
    // The third compartment is 60.9 to 98.2, 37.3 clear, and the only one where the 30 wide sink
    // fits: the other two have 27.3 and 28.2.
    EXPECT_TRUE(divided("Shelf", {}, {30, 60},
                        {.lighting_params = {{"enabled", true}, {"slot_width", 1.0}, {"slot_depth", 0.5}, {"slot_distance", 3.0}},
                         .compartment_plan = CompartmentPlan{std::nullopt, sketch_codes::Codes{.door_panel_style = sketch_codes::PanelStyle::Shaker}},
                         .text_ov = written_codes({.sink = true, .sink_w_cm = 30.0})}));
    auto doors = rec.args_of("doors");
    ASSERT_EQ(doors.size(), 3u);
    // Frameless doors cover the dividers half each, so the spans meet at the centres 30 and 60 and
    // run to the outer faces at 0 and 100.
    const std::pair<double, double> want[] = {{0, 30}, {30, 30}, {60, 40}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(doors[i]["x_base"].get<double>(), want[i].first, 1e-9);
        EXPECT_NEAR(doors[i]["cab_width"].get<double>(), want[i].second, 1e-9);
        EXPECT_EQ(doors[i]["do_top_gola"], false);
        // The sink's pair of doors only under it, in the widest compartment.
        EXPECT_EQ(doors[i]["sink"], i == 2) << i;
    }
    // No override where the plan has no entry; the style written for the second compartment
    // reaches that compartment's call only.
    EXPECT_EQ(doors[0]["pstyle"], nullptr);
    EXPECT_EQ(doors[1]["pstyle"], "shaker");
    // The sink opening (30 x 44, centred on the third compartment, clear of
    // the divider at 60) and the ceiling slot go into this cabinet's own top.
    auto top = body(comp, "Cabinet_Top");
    EXPECT_TRUE(sketch(comp, "Sink_Opening_Profile"));
    EXPECT_TRUE(sketch(comp, "LED_Ceiling_Slot_Profile"));
    // The other cabinet's top must come through uncut, which its unchanged volume shows.
    EXPECT_NEAR(foreign_top->volume(), foreign_volume, 1e-9);
    // 10116 less 2376 for the sink and 50 for the slot is 7690. Plain subtraction works only while
    // the two cuts do not overlap and the sink stays clear of everything but the top board.
    EXPECT_NEAR(top->volume(), 100 * 56.2 * 1.8 - 30 * 44 * 1.8 - 100 * 1.0 * 0.5, 1e-6);
}

TEST_F(Dressing, ADividedSinkThatFitsNoCompartmentIsRefusedAndSaid) {
    // 56 cm wanted, the widest door compartment is 37.3 clear: no cut, one
    // attention line; the pair still goes under the sink only.
    EXPECT_TRUE(divided("Shelf", {}, {30, 60}, {.text_ov = written_codes({.sink = true})}));
    EXPECT_FALSE(sketch(comp, "Sink_Opening_Profile"));
    const auto& w = rec.diagnostics().warnings();
    // Exactly one line, so the refusal is not repeated for each compartment.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("the sink opening (56.0 cm wide) does not fit inside compartment 3 clear of its panels"),
              std::string::npos)
        << w[0];
    auto doors = rec.args_of("doors");
    ASSERT_EQ(doors.size(), 3u);
    // The doors are planned from what the texts ask for, not from whether the cut could be made,
    // so the flag stays on the third compartment.
    EXPECT_EQ(doors[2]["sink"], true);
    EXPECT_EQ(doors[0]["sink"], false);
}

TEST_F(Dressing, AFailureInTheSecondCompartmentsDoorsIsShownOnce) {
    rec.fail_door_step_at = 2;
    // Goes in through the general interior builder, which passes a cabinet with divider positions
    // on to the divided one. The positions are given as 60, 30 to show that their order does not
    // matter.
    auto st = rec._build_cabinet_interior(
        host::core::Application::get()->userInterface(), design, {}, comp, floor, sketch_codes::Interior::Shelf, 100, 72, 58, 1.8, 1.8,
        56.2, units::Unit::Cm, false, bodies,
        {.lighting_params = {{"enabled", true}, {"slot_width", 1.0}, {"slot_depth", 0.5}, {"slot_distance", 3.0}},
         .divider_positions = std::vector<double>{60, 30},
         .door_plan = std::vector<Json>{1, 1, 1}});
    // The two flags answer different questions: the work was passed to the divided builder, and it
    // did not succeed. A caller that looked at handed_on alone would take the failure for a
    // finished cabinet.
    EXPECT_TRUE(st.handed_on);
    EXPECT_FALSE(st.built);  // the failure is never counted as built
    // The error crosses two builders on its way out, and only one of them may show it.
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Divided cabinet creation failed: door step failed\n", 0), 0u) << box_texts()[0];
    const auto listed = names();
    // What was finished before the error stays in the list: the first compartment's door is not
    // rolled back.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Cabinet_Door"), 1);
    auto door = body(comp, "Cabinet_Door");
    ASSERT_TRUE(door);
    // The door ends before 30, so the first compartment is the one up to the smaller centre. Taken
    // in the order given, it would reach towards 60.
    EXPECT_LT(box_of(door->boundingBox())[3], 30.0);
    // The third compartment is not attempted after the second one throws.
    EXPECT_EQ(rec.args_of("doors").size(), 2u);
    // Lighting comes after the fronts, so a failure there means no slot is started.
    EXPECT_FALSE(sketch(comp, "LED_Ceiling_Slot_Profile"));
}

TEST_F(Dressing, FaceFramedDividedCabinetPlansOneColumnPerCompartment) {
    rec.record_face_frame = true;
    auto in = dialog([&](const Ptr<CommandInputs>& in) {
        check(in, "cabinetDoor", true);
        count(in, "drawerCount", 3);
        choice(in, "overlayStyle", {"Partial overlay", "Full overlay", "Inset"}, "Inset");
    });
    // The three entries cover a compartment that follows the cabinet's type and the dialog's door
    // tick, one whose aluminium and gola wishes a face frame overrides, and one with a written
    // count of zero.
    CompartmentPlan plan{std::nullopt, sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers, .drawer_style = sketch_codes::DrawerStyle::Alu, .gola = true}, sketch_codes::Codes{.interior = sketch_codes::Interior::Drawers, .drawer_count = 0}};
    EXPECT_TRUE(divided("Shelf", in, {30, 60}, {.compartment_plan = plan, .construction_style = sketch_codes::Construction::FaceFrame}));
    auto ff = rec.args_of("face_frame");
    ASSERT_EQ(ff.size(), 1u);
    EXPECT_EQ(ff[0]["overlay"], "inset");
    // The frame builder wants one plan per column, so the compartment with no drawers still has
    // its entry with a count of 0. Leaving it out would make the plans and columns disagree in
    // number.
    EXPECT_EQ(ff[0]["plans"], Json::parse(R"([{"door":"ui","kind":"door"},{"drawer_count":3,"kind":"drawers"},
                                             {"drawer_count":0,"kind":"drawers"}])"));
    // Fronts belong to the frame builder here, which is only recorded, so the frameless door step
    // must not be called as well.
    EXPECT_TRUE(rec.args_of("doors").empty());
    EXPECT_TRUE(rec.args_of("alu").empty());  // a face frame takes wooden boxes, without fronts
    EXPECT_TRUE(rec.args_of("gola_fronts").empty());
    auto d = rec.args_of("drawers");
    // Only the second compartment gets boxes: the third asks for none.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["fronts"], false);
}

// ---------------------------------------------------------------- face-frame rules and builder

TEST_F(Dressing, FaceFrameRules) {
    // Partial grows the opening by the overlay: 10 - 0.9525 = 9.0475. Full ignores the opening and
    // takes 0.3 off the walls. Inset shrinks the opening by 0.159: 3.81 becomes 3.969. In the last
    // row 31.905 - 2.5 = 29.405 would pass the wall, so the front stops at 30.
    struct Case {
        util::Box opening, walls;  // (x0, z0, x1, z1)
        build_choices::Overlay overlay;
        double ov;
        util::Box want;
    } cases[] = {
        {{10, 5, 50, 70}, {0, 0, 60, 75}, build_choices::Overlay::Partial, 0.9525, {9.0475, 4.0475, 50.9525, 70.9525}},
        {{10, 5, 50, 70}, {0, 0, 60, 75}, build_choices::Overlay::Full, 0.9525, {0.3, 0.3, 59.7, 74.7}},
        {{3.81, 3.81, 56.19, 71.19}, {0, 0, 60, 75}, build_choices::Overlay::Inset, 0.9525, {3.969, 3.969, 56.031, 71.031}},
        {{31.905, 5, 50, 70}, {30, 0, 60, 75}, build_choices::Overlay::Partial, 2.5, {30, 2.5, 52.5, 72.5}},
    };
    for (const auto& c : cases) {
        // One set of dimensions goes in for all three styles, and each overlay uses only its own:
        // partial_overlay, full_reveal or inset_gap.
        auto r = CabinetBuilderMixin::_ff_front_rect(c.opening, c.walls, c.overlay,
                                                     {.partial_overlay = c.ov, .full_reveal = 0.3, .inset_gap = 0.159});
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r[k], c.want[k], 1e-9) << k;
    }
    auto in = dialog([&](const Ptr<CommandInputs>& in) {
        choice(in, "overlayStyle", {"Partial overlay", "Full overlay"}, "Full overlay");
    });
    using sketch_codes::Construction;
    using sketch_codes::Interior;
    // An overlay comes back only where a face frame applies: a combination interior or frameless
    // construction gives none, whatever the dialog says. With nothing picked, a face frame falls
    // back to the partial overlay.
    EXPECT_EQ(rec._ff_resolve_style(in, Construction::FaceFrame, Interior::Drawers), build_choices::Overlay::Full);
    EXPECT_EQ(rec._ff_resolve_style({}, Construction::FaceFrame, Interior::Shelf), build_choices::Overlay::Partial);
    EXPECT_EQ(rec._ff_resolve_style(in, Construction::FaceFrame, Interior::Combo), std::nullopt);
    EXPECT_EQ(rec._ff_resolve_style(in, Construction::Frameless, Interior::Shelf), std::nullopt);
    // A door plan wins over the dialog: its entry 0 is kept as 0, and an index past its end is
    // "none", not the dialog's answer. Only without a plan does the ticked door box give "ui".
    EXPECT_EQ(rec._ff_door_meta({}, std::vector<Json>{2, 0}, 1), 0);
    EXPECT_EQ(rec._ff_door_meta({}, std::vector<Json>{2, 0}, 2), "none");
    auto on = dialog([&](const Ptr<CommandInputs>& in) { check(in, "cabinetDoor", true); });
    EXPECT_EQ(rec._ff_door_meta(on, std::nullopt, 0), "ui");
    EXPECT_EQ(rec._ff_door_meta(on, std::vector<Json>{3}, 0), 3);
}

TEST_F(Dressing, FaceFrame60x76) {
    // The expected boxes below follow from stiles and rails 3.81 wide and 1.905 thick. Stiles run
    // the full height, and rails fit between them from 3.81 to 60 - 3.81 = 56.19.
    rec._build_face_frame(design, {}, comp, floor, 60, 76, 58, 1.8, units::Unit::Cm, bodies, build_choices::Overlay::Partial,
                          Json::array({{{"kind", "door"}, {"door", "ui"}}}), {}, 1.8, sketch_codes::PanelStyle::Slab, "ogee");
    expect_box(body(comp, "Face_Frame_Stile_L"), {0, -1.905, 0, 3.81, 0, 76});
    expect_box(body(comp, "Face_Frame_Stile_R"), {56.19, -1.905, 0, 60, 0, 76});
    expect_box(body(comp, "Face_Frame_Rail_Bottom"), {3.81, -1.905, 0, 56.19, 0, 3.81});
    expect_box(body(comp, "Face_Frame_Rail_Top"), {3.81, -1.905, 72.19, 56.19, 0, 76});
    auto door = rec.args_of("door");
    ASSERT_EQ(door.size(), 1u);
    // The front covers the 52.38 opening plus 0.9525 at each side, 54.285. The door builder takes
    // 0.3 off at either edge, so it is asked for 54.885, starting at 2.8575 - 0.3 = 2.5575.
    EXPECT_NEAR(door[0]["cab_width"].get<double>(), 54.885, 1e-9);
    EXPECT_NEAR(door[0]["x_base"].get<double>(), 2.5575, 1e-9);
    // No gap is added in height: 72.19 - 3.81 + 2 × 0.9525 = 70.285 is the leaf's own height.
    EXPECT_NEAR(door[0]["cab_height"].get<double>(), 70.285, 1e-9);
    EXPECT_EQ(door[0]["is_double"], false);
    // The back of the door touches the frame's front face at -1.905, and its 1.8 thickness stands
    // further out, to -3.705.
    expect_box(body(comp, "Cabinet_Door"), {2.8575, -3.705, 2.8575, 57.1425, -1.905, 73.1425}, 1e-6);
    EXPECT_TRUE(design->userParameters()->itemByName("FaceFrame_Stile_Width"));

    // A drawer column of three: mid rails between the drawer openings.
    comp = new_component("Drawers");
    bodies.clear();
    // Two mid rails join the bottom and top ones, so each opening is (76 - 4 × 3.81) / 3 = 20.2533
    // high.
    rec._build_face_frame(design, {}, comp, floor, 60, 76, 58, 1.8, units::Unit::Cm, bodies, build_choices::Overlay::Full,
                          Json::array({{{"kind", "drawers"}, {"drawer_count", 3}}}), {}, 1.8, sketch_codes::PanelStyle::Slab, "ogee");
    std::vector<util::WorldBox> mids, fronts;
    std::vector<std::string> front_names;
    for (const auto& b : bodies) {
        if (b->name() == "Face_Frame_Rail_Mid") mids.push_back(box_of(b->boundingBox()));
        // rfind with a start of 0 tests for a prefix, so fronts are matched whatever number
        // follows the name.
        if (b->name().rfind("Drawer_Front_Panel", 0) == 0) {
            fronts.push_back(box_of(b->boundingBox()));
            front_names.push_back(b->name());
        }
    }
    // Each front numbered from the bottom, as the box behind it.
    EXPECT_EQ(front_names, (std::vector<std::string>{"Drawer_Front_Panel_1", "Drawer_Front_Panel_2",
                                                      "Drawer_Front_Panel_3"}));
    ASSERT_EQ(mids.size(), 2u);
    // The first mid rail sits on top of the first opening: 3.81 + 20.2533 = 24.0633. The second is
    // one opening and one rail higher.
    EXPECT_NEAR(mids[0][2], 24.0633, 1e-4);
    EXPECT_NEAR(mids[0][5], 27.8733, 1e-4);
    EXPECT_NEAR(mids[1][2], 48.1267, 1e-4);
    EXPECT_NEAR(mids[1][5], 51.9367, 1e-4);
    ASSERT_EQ(fronts.size(), 3u);
    EXPECT_NEAR(fronts[0][2], 0.3, 1e-6);
    // With full overlay, neighbouring fronts share the rail between them: its centre is 25.9683,
    // and each front stops 0.3 short of it.
    EXPECT_NEAR(fronts[0][5], 25.6683, 1e-4);
    EXPECT_NEAR(fronts[2][5], 75.7, 1e-6);
    EXPECT_NEAR(fronts[0][1], -3.705, 1e-6);

    // Two divided columns: the divider stile.
    comp = new_component("Two");
    bodies.clear();
    rec._build_face_frame(design, {}, comp, floor, 60, 76, 58, 1.8, units::Unit::Cm, bodies, build_choices::Overlay::Partial,
                          Json::array({{{"kind", "door"}, {"door", "none"}}, {{"kind", "door"}, {"door", 0}}}), {30},
                          1.8, sketch_codes::PanelStyle::Slab, "ogee");
    // The stile is centred on the divider at 30, half of 3.81 to each side, and like the outer
    // stiles it runs the full height.
    expect_box(body(comp, "Face_Frame_Stile_Div1"), {28.095, -1.905, 0, 31.905, 0, 76});
    const auto listed = names();
    // Rails are built per column and stop at the stile between them, so two columns give two top
    // rails of the same name.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Face_Frame_Rail_Top"), 2);

    // Other than one plan per column: an error and nothing built.
    comp = new_component("Mismatch");
    bodies.clear();
    rec._build_face_frame(design, {}, comp, floor, 60, 76, 58, 1.8, units::Unit::Cm, bodies, build_choices::Overlay::Partial,
                          Json::array({{{"kind", "door"}, {"door", "ui"}}, {{"kind", "door"}, {"door", "ui"}}}), {}, 1.8,
                          sketch_codes::PanelStyle::Slab, "ogee");
    EXPECT_TRUE(bodies.empty());
    // Not even a sketch exists, so the count is compared before any geometry starts and a refused
    // frame leaves nothing behind in the component.
    EXPECT_EQ(comp->sketches()->count(), 0u);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind("Face frame error:\n", 0), 0u);
    EXPECT_NE(box_texts()[0].find("2 column plan(s) for 1 column(s)"), std::string::npos) << box_texts()[0];
}

// A face frame whose fronts stop short of an end (beside a fridge's handles,
// 4.5 cm): every front there stops at the trim and the side gap, and that
// end's stile widens under it so that no opening shows beside the front and
// the boxes behind keep within the narrower opening; the other end is as
// built untrimmed. Each overlay alike, a door column as a drawer column.
TEST_F(Dressing, AFaceFramesFrontsStopWhereTheyAreTrimmed) {
    using build_choices::Overlay;
    // The side gap and stile width that the expected positions are worked out from; they must
    // agree with the builder's own values.
    const double gap = 0.3, stile = 3.81;
    struct Case {
        const char* what;
        Overlay overlay;
        const char* kind;
        std::array<double, 2> trim;
    } cases[] = {
        {"partial overlay, drawers, left end", Overlay::Partial, "drawers", {4.5, 0.0}},
        {"partial overlay, drawers, right end", Overlay::Partial, "drawers", {0.0, 4.5}},
        {"full overlay, drawers, left end", Overlay::Full, "drawers", {4.5, 0.0}},
        {"inset, drawers, right end", Overlay::Inset, "drawers", {0.0, 4.5}},
        {"partial overlay, a door, left end", Overlay::Partial, "door", {4.5, 0.0}},
        {"a trim within the stile's overlay leaves the frame as it is", Overlay::Partial, "drawers", {1.8, 0.0}},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The index keeps component names distinct between the rows.
        comp = new_component("Trimmed" + std::to_string(n++));
        bodies.clear();
        const Json plan = std::string(k.kind) == "door" ? Json{{"kind", "door"}, {"door", "ui"}}
                                                        : Json{{"kind", "drawers"}, {"drawer_count", 2}};
        rec._build_face_frame(design, {}, comp, floor, 60, 76, 58, 1.8, units::Unit::Cm, bodies, k.overlay, Json::array({plan}),
                              {}, 1.8, sketch_codes::PanelStyle::Slab, "ogee", k.trim);
        // Stops a row before a missing stile's bounding box is read.
        ASSERT_TRUE(body(comp, "Face_Frame_Stile_L") && body(comp, "Face_Frame_Stile_R")) << names().size();
        const util::WorldBox sl = box_of(body(comp, "Face_Frame_Stile_L")->boundingBox());
        const util::WorldBox sr = box_of(body(comp, "Face_Frame_Stile_R")->boundingBox());
        std::vector<util::WorldBox> fronts;
        for (const auto& b : bodies)
            if (b->name().rfind("Drawer_Front_Panel", 0) == 0) fronts.push_back(box_of(b->boundingBox()));
        if (std::string(k.kind) == "door") {
            // The leaf as asked of the door step: its span less the side gap.
            const auto door = rec.args_of("door");
            // The recorder is not cleared between rows, so the newest door call is the one that
            // belongs to this frame.
            ASSERT_FALSE(door.empty());
            const double x0 = door.back()["x_base"].get<double>(), w = door.back()["cab_width"].get<double>();
            // Only the left and right edges, entries 0 and 3, are compared below, so the other
            // four can stay zero.
            fronts.push_back({x0 + gap, 0, 0, x0 + w - gap, 0, 0});
        }
        ASSERT_FALSE(fronts.empty());
        // For a trim of 4.5 the front stops at 4.8, and a lap of 0.9525 needs a stile 5.7525 wide.
        // The opening worked out from that rule must match the stiles as built, because the boxes
        // behind are sized from the same rule.
        const auto opening = frame_column_opening(60, stile, {}, 0, frame_end_stiles(stile, k.trim, gap, 0.9525));
        EXPECT_NEAR(opening.first, sl[3], 1e-9);
        EXPECT_NEAR(opening.second, sr[0], 1e-9);
        for (const auto& f : fronts) {
            // Clear of what stands in the trim, and covering the opening's edge.
            if (k.trim[0] > 0) { EXPECT_GE(f[0], k.trim[0] + gap - 1e-9); }
            // For a right trim of 4.5 the front may reach no further than 60 - 4.5 - 0.3 = 55.2.
            if (k.trim[1] > 0) { EXPECT_LE(f[3], 60 - k.trim[1] - gap + 1e-9); }
            // An inset front sits inside the opening and laps no stile, so the lap is tested for
            // the two overlay styles only. The 0.5 is a lower limit that the 0.9525 lap clears.
            if (k.overlay != Overlay::Inset) {
                EXPECT_LT(f[0], sl[3] - 0.5);
                EXPECT_GT(f[3], sr[0] + 0.5);
            }
        }
        // The end no trim reaches keeps its stile.
        if (!(k.trim[0] > 0)) { EXPECT_NEAR(sl[3], stile, 1e-9); }
        if (!(k.trim[1] > 0)) { EXPECT_NEAR(sr[0], 60 - stile, 1e-9); }
        // 1.8 + 0.3 + 0.9525 = 3.0525 is within the ordinary 3.81 stile, so the front already laps
        // it and nothing has to widen.
        if (k.trim[0] > 0 && k.trim[0] + gap + 0.9525 <= stile) { EXPECT_NEAR(sl[3], stile, 1e-9); }
    }
}

// A face-frame drawer column takes as many of its drawers as leave
// openings a box passes (the shop's least drawer height, 8 cm), at least
// one, and each box keeps within its opening less a clearance at each rail.
TEST(FramedDrawerStack, Table) {
    // A column of n drawers has n + 1 rails, so its openings are (height - (n + 1) × 3.81) / n. In
    // 72, six drawers give 7.555, under the 8 required, while five give 9.828. In a height of 14
    // the single opening is only 6.38, yet the count does not drop below one.
    struct Case {
        const char* what;
        double height;
        int wanted, count;
        double opening;
    };
    for (const Case& c : {Case{"four in 72", 72, 4, 4, (72 - 5 * 3.81) / 4},
                          Case{"ten in 72: five", 72, 10, 5, (72 - 6 * 3.81) / 5},
                          Case{"six in 72: openings of 7.6 take five", 72, 6, 5, (72 - 6 * 3.81) / 5},
                          Case{"one in a low carcass stays one", 14, 1, 1, 14 - 2 * 3.81},
                          Case{"none asked: one", 72, 0, 1, 72 - 2 * 3.81}}) {
        SCOPED_TRACE(c.what);
        // 8.0 is the least height of an opening, and 0.2 is the clearance a box keeps at each
        // rail.
        const auto s = framed_drawer_stack(c.height, 3.81, c.wanted, 8.0, 0.2);
        EXPECT_EQ(s.count, c.count);
        EXPECT_NEAR(s.opening, c.opening, 1e-9);
        const auto openings = frame_drawer_openings(c.height, 3.81, s.count);
        // Guards the loop below, which reads both lists by the same index.
        ASSERT_EQ(s.bands.size(), openings.size());
        for (std::size_t k = 0; k < openings.size(); ++k) {
            // Each step up the column is one opening plus one rail, starting above the bottom rail
            // at 3.81.
            EXPECT_NEAR(openings[k].first, 3.81 + k * (c.opening + 3.81), 1e-9);
            EXPECT_NEAR(openings[k].second - openings[k].first, c.opening, 1e-9);
            EXPECT_NEAR(s.bands[k].first, openings[k].first + 0.2, 1e-9);
            // A band holds a start and a height, not a start and an end, so the clearance comes
            // off twice: 0.2 below and 0.2 above.
            EXPECT_NEAR(s.bands[k].second, c.opening - 0.4, 1e-9);
        }
    }
}

// ---------------------------------------------------------------- covers

TEST_F(Dressing, MdfCovers) {
    // The right span starts and ends at 85, so it is empty and gets no cover. The spans are
    // measured from the drawn bottom, and z_lift moves them into the carcass's frame: 0 to 72
    // becomes -1.9 to 70.1.
    rec._build_mdf_covers(design, {}, comp, floor, 60, 56, 1.9, covers::Span{0, 72}, covers::Span{85, 85}, 0.0,
                          {.z_lift = 1.9, .bodies = &bodies, .door_t = 1.9});
    EXPECT_EQ(names(), (std::vector<std::string>{"Cabinet_MDF_Cover_Side_L", "Cabinet_MDF_Cover_Bottom"}));
    // door_t brings the side cover forward by 1.9, level with the fronts, while the bottom cover
    // still starts at the carcass front. The side also reaches down past the bottom cover, which
    // ends against it at x = 0.
    expect_box(body(comp, "Cabinet_MDF_Cover_Side_L"), {-1.9, -1.9, -1.9, 0, 56, 70.1});
    expect_box(body(comp, "Cabinet_MDF_Cover_Bottom"), {0, 0, -1.9, 60, 56, 0});
    EXPECT_TRUE(sketch(comp, "Cabinet_MDF_Cover_Side_L_Profile"));

    // The host refuses the first extrusion: nothing more, and a warning with the trail.
    comp = new_component("Failing");
    bodies.clear();
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    rule.nth = 1;
    host::test::add_fault(rule);
    rec._build_mdf_covers(design, {}, comp, floor, 60, 56, 1.9, covers::Span{0, 72}, covers::Span{0, 72},
                          std::nullopt, {.bodies = &bodies});
    EXPECT_TRUE(bodies.empty());
    EXPECT_TRUE(logged("MDF covers failed:\n"));
    // A cover failure is written to the log only; no message box interrupts the user.
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Dressing, UpperBottomCovers) {
    // The piece starts at (100, 50), runs along +y and has its depth towards -x, so a mix-up of
    // the two directions or a lost sign shows in the world box below.
    auto piece = [](double len, double z = 230) {
        covers::UpperBottomCoverPiece p;
        p.origin = {100, 50};
        p.wdir = {0, 1};
        p.ddir = {-1, 0};
        p.len = len;
        p.depth = 35;
        p.margin = 2;
        p.z = z;
        p.t = 1.9;
        return p;
    };
    // The 0.5 long piece is too short to build and is passed over without stopping the one after
    // it.
    std::vector<covers::UpperBottomCoverPiece> pieces{piece(0.5), piece(120)};
    std::vector<BottomCoverBuilt> out;
    EXPECT_EQ(rec._build_upper_bottom_covers(design, {}, &pieces, &out), 1);
    ASSERT_EQ(out.size(), 1u);
    // The number is the piece's place in the input list, not a count of covers built, so it stays
    // 2 although this is the only one.
    EXPECT_EQ(out[0].comp->name(), "MDF_Bottom_Cover_2");
    EXPECT_EQ(out[0].body->name(), "Cabinet_MDF_Cover_Bottom");
    // The record points into the caller's vector, so that vector must outlive the records and must
    // not be resized while they are in use.
    EXPECT_EQ(out[0].piece, &pieces[1]);
    // Along world +y from the origin, the depth towards world -x.
    Ptr<fusion::Occurrence> occ;
    // The occurrence is needed for the world position. It is found by component identity, since
    // several covers may use similar names.
    for (auto& o : design->rootComponent()->allOccurrences()->snapshot())
        if (o->component() == out[0].comp) occ = o;
    ASSERT_TRUE(occ);
    // In depth the board runs from the 2 margin to 35: x = 98 back to 65. It hangs below the given
    // height, 230 - 1.9 = 228.1, and its length of 120 takes y from 50 to 170.
    const util::WorldBox world = box_of(occ->boundingBox()), want{65, 50, 228.1, 98, 170, 230};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(world[i], want[i], 1e-6) << "at " << i;
    // A null list means no pieces, and the output list may be left out.
    EXPECT_EQ(rec._build_upper_bottom_covers(design, {}, nullptr), 0);

    // The second of three fails in the host: logged, and the others are built.
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    // Each piece needs one extrusion, so the second call belongs to the second piece.
    rule.nth = 2;
    host::test::add_fault(rule);
    std::vector<covers::UpperBottomCoverPiece> three{piece(60), piece(60), piece(60)};
    out.clear();
    EXPECT_EQ(rec._build_upper_bottom_covers(design, {}, &three, &out), 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].piece, &three[0]);
    // The results close up around the failed piece, so a record must be matched to its input
    // through `piece`, not through its index.
    EXPECT_EQ(out[1].piece, &three[2]);
    EXPECT_TRUE(logged("Bottom cover piece 2 failed"));
}

// ---------------------------------------------------------------- toe-kicks and openings

TEST_F(Dressing, ToeKickFrameAndPlinth) {
    // The two verticals take the full depth of 35, and the two horizontals fit between them, from
    // 1.9 to 58.1. The back one ends flush at 35, so it starts at 33.1.
    rec._build_single_toekick(comp, floor, 60, 35, 10, 1.9, bodies);
    EXPECT_EQ(names(), (std::vector<std::string>{"Toekick_Left_Vertical", "Toekick_Back_Horizontal",
                                                 "Toekick_Right_Vertical", "Toekick_Front_Horizontal"}));
    expect_box(body(comp, "Toekick_Left_Vertical"), {0, 0, 0, 1.9, 35, 10});
    expect_box(body(comp, "Toekick_Back_Horizontal"), {1.9, 33.1, 0, 58.1, 35, 10});
    expect_box(body(comp, "Toekick_Right_Vertical"), {58.1, 0, 0, 60, 35, 10});
    expect_box(body(comp, "Toekick_Front_Horizontal"), {1.9, 0, 0, 58.1, 1.9, 10});
    EXPECT_TRUE(sketch(comp, "Toekick_Front_Horizontal_Profile"));

    comp = new_component("Plinth");
    bodies.clear();
    rec._build_toekick_plinth(comp, comp->xYConstructionPlane(), 60, 56, 1.8, 10, bodies);
    EXPECT_EQ(names(), (std::vector<std::string>{"Toekick_Front", "Toekick_Left", "Toekick_Right"}));
    // The plinth hangs below the base plane, from -10 to 0. Its front board is set back 5 and is
    // 1.8 thick, so the side strips begin behind it at 6.8.
    expect_box(body(comp, "Toekick_Front"), {0, 5, -10, 60, 6.8, 0});
    expect_box(body(comp, "Toekick_Right"), {58.2, 6.8, -10, 60, 56, 0});

    // A failure on the right strip keeps the other two and is logged.
    comp = new_component("PlinthFails");
    bodies.clear();
    host::test::FaultRule rule;
    rule.member = "ExtrudeFeatures::add";
    // The strips are extruded front, left, right, so the third call is the right one.
    rule.nth = 3;
    host::test::add_fault(rule);
    rec._build_toekick_plinth(comp, comp->xYConstructionPlane(), 60, 56, 1.8, 10, bodies);
    EXPECT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(logged("Toe-kick plinth failed:\n"));
}

TEST_F(Dressing, TopOpenings) {
    // The rims allow 60 - 10 = 50 in width, so 56 is cut to 50 and spans 5 to 55; the depth of 44
    // fits and is centred from 6 to 50. Widths of 11 and depths of 7 leave exactly 1, which
    // already counts as no opening.
    struct Case {
        double W, S, w, d;
        std::optional<util::Box> want;
    } cases[] = {{60, 56, 56, 44, util::Box{5, 6, 55, 50}},
                 {80, 56, 56, 48, util::Box{12, 4, 68, 52}},
                 {11, 56, 56, 44, std::nullopt},
                 {60, 7, 56, 44, std::nullopt},
                 {60, 56, 1.0, 44, std::nullopt}};
    for (const auto& c : cases) {
        auto r = top_opening_rect(c.W, c.S, c.w, c.d);
        // Presence is asserted first, so the corners below are compared only when both sides hold
        // a box.
        ASSERT_EQ(r.has_value(), c.want.has_value()) << c.W;
        if (r) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR((*r)[k], (*c.want)[k], 1e-9);
        }
    }
    // A written width of 0 counts as unset and gives 56, and the sink wins over the hob when both
    // are asked for.
    auto ask = top_opening_ask(written_codes({.sink = true, .sink_w_cm = 0.0, .stove = true}));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->name, "Sink_Opening");
    EXPECT_EQ(ask->open_w, 56.0);
    EXPECT_EQ(top_opening_ask(written_codes({.stove = true}))->open_d, 48.0);
    EXPECT_FALSE(top_opening_ask({}));
    EXPECT_FALSE(top_opening_ask({.stove = true}));  // codes that came from no texts ask for nothing

    // The cut goes into the top only.
    carcass(comp, 60, 72, 56);
    const double side = left->volume();
    rec._cut_top_opening(comp, floor, top, 60, 56, 72, 1.8, 56, 44, "Sink_Opening");
    // The top lies between the sides, 60 - 3.6 = 56.4 wide. The 56 asked for is cut back to 50 by
    // the 5 cm rims, so that is the width missing from the volume.
    EXPECT_NEAR(top->volume(), 56.4 * 56 * 1.8 - 50 * 44 * 1.8, 1e-6);
    EXPECT_NEAR(left->volume(), side, 1e-9);
    // Without a top there is nothing to cut into: a warning, no cut.
    rec._cut_top_opening(comp, floor, nullptr, 60, 56, 72, 1.8, 56, 48, "Stove_Opening");
    EXPECT_FALSE(sketch(comp, "Stove_Opening_Profile"));
    EXPECT_TRUE(logged("Stove_Opening not cut:\n"));
}

// ---------------------------------------------------------------- the driver's model

TEST(DressingDriver, StepHoldsTheDividedAndDressedCabinets) {
    // This test runs the finished program as its own process and reads back the file it exports,
    // so it also covers the export, which the tests above do not touch.
    const std::string exe = morvel::test::build_program("morvel-host").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << "build the morvel-host target first";
    morvel::test::TempDir dir("dressing_driver");
    morvel::testing::SettingsDir settings;
    auto run = morvel::test::run_program({exe, "dressing", dir.path().string()});
    // On a failed run the program's own output is printed, since the file read next would be
    // missing or incomplete.
    ASSERT_EQ(run.status, 0) << run.output;
    auto read = read_step(dir.path() / "dressing.step");
    // Both cabinets hold bodies of the same names. They stand 200 apart, so a limit of 150 on the
    // left edge tells them apart. The pointer returned refers into `read`, which must stay
    // unchanged while it is used.
    auto find = [&](const std::string& name, double x_place) -> const StepBody* {
        for (const auto& b : read)
            if (b.name == name && std::abs(b.box[0] - x_place) < 150) return &b;
        return nullptr;
    };
    // The frameless divided cabinet stands at x = 0, the framed one at x = 200.
    const StepBody* div = find("Cabinet_Divider_1", 0);
    ASSERT_TRUE(div) << run.output;
    EXPECT_NEAR(div->box[0], 29.1, 1e-3);
    EXPECT_NEAR(div->box[3], 30.9, 1e-3);
    const StepBody* top = find("Cabinet_Top", 0);
    ASSERT_TRUE(top);
    // Its 34 cm sink opening lies in the third compartment, clear of the divider at 60.
    EXPECT_NEAR(top->volume_cm3, 100 * 56.2 * 1.8 - 34 * 44 * 1.8, 1e-2);
    const StepBody* stile = nullptr;
    for (const auto& b : read)
        if (b.name == "Face_Frame_Stile_Div1") stile = &b;
    ASSERT_TRUE(stile) << run.output;
    // The file holds world positions, so 200 comes off to compare with the cabinet's own 30 ±
    // 1.905.
    EXPECT_NEAR(stile->box[0] - 200, 28.095, 1e-3);
    EXPECT_NEAR(stile->box[3] - 200, 31.905, 1e-3);
    EXPECT_NEAR(stile->box[1], -1.905, 1e-3);
    EXPECT_NEAR(stile->box[4], 0.0, 1e-3);
    int kick = 0;
    for (const auto& b : read)
        if (b.name.rfind("Toekick_", 0) == 0) ++kick;
    EXPECT_EQ(kick, 4);
    int mdf = 0, shelves = 0, drawers = 0;
    for (const auto& b : read) {
        if (b.name.find("MDF_Cover") != std::string::npos) ++mdf;
        if (b.name.rfind("Cabinet_Shelf", 0) == 0) ++shelves;
        // The prefix matches fronts such as Drawer_Front_Panel_1 as well as boxes, so this shows
        // only that some drawer part was exported.
        if (b.name.rfind("Drawer_", 0) == 0) ++drawers;
    }
    EXPECT_GE(mdf, 4);  // two sides and a bottom skin, and the upper run's cover(s)
    EXPECT_GT(shelves, 0);
    EXPECT_GT(drawers, 0);
}

// ---------------------------------------------------------------- drawer-box spacing

// Every builder that makes wooden drawer boxes spaces them by one rule: the
// dialog's drawer spacing, else the fronts' spacing. A cooker housing's one
// box, a tower's stack, a divided cabinet's compartments and the drawer and
// combination interiors alike.
TEST_F(Dressing, EveryBuilderOfDrawerBoxesSpacesThemByOneRule) {
    using Build = std::function<bool(const BuildChoices&)>;
    auto ui = host::core::Application::get()->userInterface();
    // The lambdas capture by reference, so each run builds into the component and body list set up
    // for it in the loop below.
    const std::pair<const char*, Build> builders[] = {
        {"drawer interior",
         [&](const BuildChoices& in) {
             return rec._build_cabinet_interior(ui, design, in, comp, floor, sketch_codes::Interior::Drawers, 60, 72, 58, 1.8, 1.8, 56.2,
                                                units::Unit::Cm, false, bodies, {})
                 .built;
         }},
        {"combination",
         [&](const BuildChoices& in) {
             return rec._build_cabinet_interior(ui, design, in, comp, floor, sketch_codes::Interior::Combo, 60, 72, 58, 1.8, 1.8, 56.2, units::Unit::Cm,
                                                false, bodies, {})
                 .built;
         }},
        {"divided cabinet", [&](const BuildChoices& in) { return divided("Drawers", in, {50}); }},
        {"appliance tower",
         [&](const BuildChoices& in) {
             return rec._build_appliance_tower(ui, design, in, comp, floor, 60, 220, 58, 1.8, 0.6, 57.4, units::Unit::Cm, bodies)
                 .built;
         }},
        {"cooker housing",
         [&](const BuildChoices& in) {
             // The builder gets a pointer to this local array, which has to live until the call
             // returns.
             util::Json slots = util::Json::array();
             return rec._build_cooker_plan(ui, design, in, comp, floor, 80, 80, 58, 1.8, 0.6, 56, bodies, 59.5,
                                           {}, &slots, {0.0, 0.0})
                 .built;
         }},
    };
    // A drawer spacing of 0 means not set and lets the fronts' spacing through; 1.0 wins over 0.5.
    // When both are 0 the result is 0, so no hidden default steps in.
    struct Case {
        double drawer_spacing, front_spacing, want;
    } cases[] = {{0.0, 0.5, 0.5}, {1.0, 0.5, 1.0}, {0.0, 0.0, 0.0}};
    for (const auto& [what, build] : builders)
        for (const auto& c : cases) {
            comp = new_component(what);
            bodies.clear();
            rec.calls.clear();
            // One dialog holds the inputs for all five builders. The tower's zones add up to 56 +
            // 60 + 40 + 10 = 166, which leaves room in its height of 220.
            const auto in = dialog([&](const Ptr<CommandInputs>& i) {
                count(i, "drawerCount", 2);
                count(i, "towerDrawerCount", 2);
                value(i, "towerDrawerZoneHeight", 56);
                value(i, "towerOvenHeight", 60);
                value(i, "towerMicrowaveHeight", 40);
                value(i, "towerVentChannel", 10);
                value(i, "drawerSpacing", c.drawer_spacing);
                value(i, "drawerFrontSpacing", c.front_spacing);
            });
            EXPECT_TRUE(build(in)) << what;
            const auto calls = rec.args_of("drawers");
            // Without this check a builder that made no boxes would pass, as the loop below would
            // have nothing to compare.
            ASSERT_FALSE(calls.empty()) << what << " made no drawer boxes";
            for (const auto& d : calls)
                EXPECT_DOUBLE_EQ(d["spacing"].get<double>(), c.want)
                    << what << " with drawer spacing " << c.drawer_spacing << ", fronts " << c.front_spacing;
        }
}

}  // namespace
}  // namespace morvel::builders::testing
