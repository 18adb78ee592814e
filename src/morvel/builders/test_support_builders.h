// Fixtures of the builders' tests: a fresh host with one design, a cabinet
// component, a 60 x 72 x 56 carcass and readers of what the builders left.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/application.h"
#include "host/fusion/fusion.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"
#include "morvel/builders/builder.h"
#include "morvel/builders/features.h"
#include "morvel/core/dialogs.h"
#include "morvel/core/log.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "util/json.h"
#include "util/text.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace morvel::builders::testing {

using host::Ptr;
using host::testing_model::box_body;
using host::testing_model::box_of;
namespace fusion = host::fusion;
constexpr double PI = 3.14159265358979323846;
// Takes the diameter, not the radius: dia 2 and depth 5 give pi * 4 / 4 * 5, about 15.71.
inline double cylinder_volume(double dia, double depth) { return PI * dia * dia / 4 * depth; }

// One call a stand-in received: its name and its arguments as a record.
struct StandInCall {
    std::string name;
    util::Json args;
};

// Starts from an explicit array, so an empty vector gives [] and not null.
inline util::Json number_list(const std::vector<double>& v) {
    util::Json out = util::Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

// A cabinet's codes as though its texts wrote them.
inline TextOv written_codes(sketch_codes::Codes c) {
    // c is a copy, so the caller's codes keep their own flag.
    c.from_texts = true;
    return c;
}
// A compartment plan as a record: each entry's codes that are set, null for
// an entry that sets none; null without a plan.
inline util::Json plan_record(const std::optional<CompartmentPlan>& plan) {
    // A missing plan and an empty one stay apart, null against []. A plan of two entries with the
    // second unset becomes a two-element list ending in null, so positions still match the
    // compartments.
    if (!plan) return nullptr;
    util::Json out = util::Json::array();
    for (const auto& e : *plan) out.push_back(e ? e->set_to_json() : util::Json());
    return out;
}

inline std::string body_name(const Ptr<fusion::BRepBody>& b) {
    if (!b) return "";
    // Reading the name may throw for a body that is no longer valid; the marker lets the call
    // still be recorded and shows up when a test compares names.
    try {
        return b->name();
    } catch (const std::exception&) {
        return "<stale>";
    }
}

// The combined builder with the divided builder, the face-frame rules and
// builder and the top opening standing in for the real ones: each records
// its call in stand_in_calls and returns; the two face-frame lookups also
// give the documented answer, so that face-frame column plans can be
// followed. For tests of their callers.
class StandInBuilder : public Builder {
public:
    // Calls in the order they came, the two lookups included, so a test that counts entries has to
    // allow for them.
    std::vector<StandInCall> stand_in_calls;

    // Builds nothing and returns true, so the caller carries on as after a finished interior. The
    // ui, design, choices and sketch plane are not recorded.
    bool _build_divided_cabinet_interior(const Ptr<host::core::UserInterface>&, const Ptr<fusion::Design>&,
                                         const BuildChoices&,
                                         const Ptr<fusion::Component>& cab_comp, const Ptr<host::core::Base>&,
                                         sketch_codes::Interior interior_type, const CarcassSizes& carcass,
                                         units::Unit unit, bool is_upper,
                                         Bodies& bodies, const std::vector<double>& divider_centers,
                                         const InteriorOptions& options) override {
        // The bodies are stored as a count at the time of the call, which shows whether the caller
        // had listed its panels before it. An unset door_plan or compartment_plan becomes null.
        util::Json a = {{"component", cab_comp ? cab_comp->name() : ""},
                        {"interior_type", interior_type},
                        {"cab_width", carcass.width},
                        {"cab_height", carcass.height},
                        {"cab_depth", carcass.depth},
                        {"cab_thickness", carcass.thickness},
                        {"back_thickness", carcass.back_thickness},
                        {"structure_depth", carcass.structure_depth},
                        {"unit_type", std::string(units::code(unit))},
                        {"is_upper", is_upper},
                        {"bodies", bodies.size()},
                        {"divider_centers", number_list(divider_centers)},
                        {"lighting_params", options.lighting_params},
                        {"door_plan", options.door_plan ? util::Json(*options.door_plan) : util::Json()},
                        {"compartment_plan", plan_record(options.compartment_plan)},
                        {"text_ov", options.text_ov.to_json()},
                        {"construction_style", options.construction_style == sketch_codes::Construction::FaceFrame ? "faceframe" : ""}};
        stand_in_calls.push_back({"_build_divided_cabinet_interior", std::move(a)});
        return true;
    }
    // Gives the dialog's overlay for a face-frame cabinet whose interior is shelf, structure only
    // or drawers, otherwise nothing. The call is recorded before the answer is worked out, so a
    // lookup that yields nothing is listed as well.
    std::optional<build_choices::Overlay> _ff_resolve_style(const BuildChoices& choices,
                                                 sketch_codes::Construction construction_style,
                                                 sketch_codes::Interior interior_type) override {
        using sketch_codes::Interior;
        const bool framed = construction_style == sketch_codes::Construction::FaceFrame;
        stand_in_calls.push_back({"_ff_resolve_style",
                                  {{"construction_style", framed ? "faceframe" : ""}, {"interior_type", interior_type}}});
        if (!framed) return std::nullopt;
        if (interior_type != Interior::Shelf && interior_type != Interior::StructureOnly &&
            interior_type != Interior::Drawers)
            return std::nullopt;
        return choices.overlay;
    }
    util::Json _ff_door_meta(const BuildChoices& choices,
                             const std::optional<std::vector<util::Json>>& door_plan, std::size_t idx) override {
        stand_in_calls.push_back({"_ff_door_meta", {{"idx", idx}}});
        // A plan entry for the column wins over the dialog. With a plan of two columns, idx 2 lies
        // past its end and gets "ui" or "none" from cabinet_door.
        if (door_plan && idx < door_plan->size()) return (*door_plan)[idx];
        return choices.cabinet_door ? "ui" : "none";
    }
    // The two unnamed pairs at the end are neither used nor recorded, so a test cannot see them
    // here. Their defaults apply to calls made through this type; a call through a base class
    // takes the defaults declared there.
    void _build_face_frame(const Ptr<fusion::Design>&, const BuildChoices&,
                           const Ptr<fusion::Component>& cab_comp, const Ptr<host::core::Base>&, double cab_width,
                           double cab_height, double cab_depth, double cab_thickness, units::Unit unit,
                           Bodies& bodies, build_choices::Overlay overlay, const util::Json& column_plans,
                           const std::vector<double>& divider_centers, double door_thickness,
                           sketch_codes::PanelStyle panel_style, const std::string& edge_profile,
                           const std::array<double, 2>& = {0.0, 0.0},
                           const std::array<double, 2>& = {0.0, 0.0}) override {
        stand_in_calls.push_back({"_build_face_frame",
                                  {{"component", cab_comp ? cab_comp->name() : ""},
                                   {"cab_width", cab_width},
                                   {"cab_height", cab_height},
                                   {"cab_depth", cab_depth},
                                   {"cab_thickness", cab_thickness},
                                   {"unit_type", std::string(units::code(unit))},
                                   {"bodies", bodies.size()},
                                   {"overlay", build_choices::overlay_text(overlay)},
                                   {"column_plans", column_plans},
                                   {"divider_centers", number_list(divider_centers)},
                                   {"door_thickness", door_thickness},
                                   {"panel_style", panel_style},
                                   {"edge_profile", edge_profile}}});
    }
    // Leaves the top whole and records it by name; the optional box at the end is not part of the
    // record.
    void _cut_top_opening(const Ptr<fusion::Component>& cab_comp, const Ptr<host::core::Base>&,
                          const Ptr<fusion::BRepBody>& top_body, double cab_width, double structure_depth,
                          double cab_height, double cab_thickness, double open_w, double open_d,
                          const std::string& name, const std::optional<util::Box>& = std::nullopt) override {
        stand_in_calls.push_back({"_cut_top_opening",
                                  {{"component", cab_comp ? cab_comp->name() : ""},
                                   {"top_body", body_name(top_body)},
                                   {"cab_width", cab_width},
                                   {"structure_depth", structure_depth},
                                   {"cab_height", cab_height},
                                   {"cab_thickness", cab_thickness},
                                   {"open_w", open_w},
                                   {"open_d", open_d},
                                   {"name", name}}});
    }
};

// Gives each test a new document, component and builder. The helpers read results back through the
// component, the log, the message boxes and the feature records stored on bodies.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because the document and component made below belong to the fresh
        // host. The empty standards record and the cleared log keep settings and lines of an
        // earlier test out of this one.
        host::test::reset();
        standards::set_active(standards::Record::object());
        log::clear_recent_entries();
        auto app = host::core::Application::get();
        app->documents()->add();
        // The active product is taken from the document just added, so the add has to come before
        // this.
        design = fusion::Design::cast(app->activeProduct());
        comp = new_component("Cabinet");
        floor = comp->xYConstructionPlane();
    }
    // Puts back the state that outlives a single fixture: the active standards and the host. The
    // Ptr members are released later, with the fixture itself.
    void TearDown() override {
        standards::set_active(standards::Record::object());
        host::test::reset();
    }
    // Returns the component, not the occurrence that places it, so tests work in the component's
    // own coordinates.
    Ptr<fusion::Component> new_component(const std::string& name) {
        auto occ = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create());
        occ->component()->name(name);
        return occ->component();
    }
    // Sides 1.8 thick at both ends, base and top between them, a back panel.
    void carcass(const Ptr<fusion::Component>& c, double W = 60, double H = 72, double D = 56, double T = 1.8) {
        // box_body takes the x and y corners, then the lower z and the height: with the defaults
        // the top starts at 72 - 1.8 = 70.2 and is 1.8 thick. Base and top run from x 1.8 to 58.2,
        // between the sides.
        left = box_body(c, 0, 0, T, D, 0, H, "Cabinet_Left_Side");
        right = box_body(c, W - T, 0, W, D, 0, H, "Cabinet_Right_Side");
        base = box_body(c, T, 0, W - T, D, 0, T, "Cabinet_Base");
        top = box_body(c, T, 0, W - T, D, H - T, T, "Cabinet_Top");
        // Replaces the list instead of adding to it, so after a call it holds these four bodies
        // alone, in this order.
        bodies = {left, right, base, top};
    }
    bool logged(std::string_view needle) const {
        // A case-sensitive substring search, so a test can quote just the part of a line it cares
        // about.
        for (const auto& e : log::recent_entries())
            if (e.find(needle) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        for (const auto& m : host::test::message_boxes()) out.push_back(m.text);
        return out;
    }
    // One type for each stored record, in stored order with repeats kept, so a test can check
    // count and sequence together.
    static std::vector<std::string> types(const Ptr<fusion::BRepBody>& b) {
        std::vector<std::string> out;
        for (const auto& r : features::stored(b)) out.push_back(r["type"].get<std::string>());
        return out;
    }
    static std::vector<features::FeatureRecord> of_type(const Ptr<fusion::BRepBody>& b, const std::string& t) {
        std::vector<features::FeatureRecord> out;
        for (const auto& r : features::stored(b))
            if (r["type"] == t) out.push_back(r);
        return out;
    }
    Ptr<fusion::Sketch> sketch(const Ptr<fusion::Component>& c, const std::string& name) const {
        return c->sketches()->itemByName(name);
    }
    // A missing sketch counts as 0 circles, so a test must check the sketch itself where its
    // absence matters.
    static std::size_t circles(const Ptr<fusion::Sketch>& s) { return s ? s->sketchCurves()->sketchCircles()->count() : 0; }
    Ptr<fusion::BRepBody> body(const Ptr<fusion::Component>& c, const std::string& name) const {
        return c->bRepBodies()->itemByName(name);
    }
    static void expect_box(const Ptr<fusion::BRepBody>& b, util::WorldBox want, double tol = 1e-6) {
        // The ASSERT leaves this helper, not the test, so a missing body is reported once and the
        // test's later checks still run.
        ASSERT_TRUE(b);
        const util::WorldBox got = box_of(b->boundingBox());
        // Indices 0 to 2 are the low x, y and z, 3 to 5 the high ones; "at 5" in a failure means
        // the upper z.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol) << b->name() << " at " << i;
    }
    static double cylinder(double dia, double depth) { return PI * dia * dia / 4 * depth; }

    // Declared before builder, so it is constructed first and destroyed after it.
    morvel::testing::SettingsDir settings_;
    Builder builder;
    Ptr<fusion::Design> design;
    Ptr<fusion::Component> comp;
    Ptr<fusion::ConstructionPlane> floor;
    Ptr<fusion::BRepBody> left, right, base, top;
    Bodies bodies;
};

}  // namespace morvel::builders::testing
