// Fixtures of the builders' tests: a fresh host with one design, a cabinet
// component, a 60 x 72 x 56 carcass and readers of what the builders left.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/application.h"
#include "host/fusion/fusion.h"
#include "host/fusion/test_support_model.h"
#include "host/test/controls.h"
#include "morvel/builders/builder.h"
#include "morvel/builders/features.h"
#include "morvel/shell/log.h"
#include "morvel/standards/standards.h"
#include "morvel/standards/test_support_settings.h"
#include "util/json.h"
#include "util/text.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace morvel::builders::testing {

using host::Ptr;
using host::testing_model::Box;
using host::testing_model::box_body;
using host::testing_model::box_of;
namespace fusion = host::fusion;
constexpr double PI = 3.14159265358979323846;
inline double cylinder_volume(double dia, double depth) { return PI * dia * dia / 4 * depth; }

class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::test::reset();
        standards::set_active(standards::Record::object());
        log::clear_recent_entries();
        auto app = host::core::Application::get();
        app->documents()->add();
        design = fusion::Design::cast(app->activeProduct());
        comp = new_component("Cabinet");
        floor = comp->xYConstructionPlane();
    }
    void TearDown() override {
        standards::set_active(standards::Record::object());
        host::test::reset();
    }
    Ptr<fusion::Component> new_component(const std::string& name) {
        auto occ = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create());
        occ->component()->name(name);
        return occ->component();
    }
    // Sides 1.8 thick at both ends, base and top between them, a back panel.
    void carcass(const Ptr<fusion::Component>& c, double W = 60, double H = 72, double D = 56, double T = 1.8) {
        left = box_body(c, 0, 0, T, D, 0, H, "Cabinet_Left_Side");
        right = box_body(c, W - T, 0, W, D, 0, H, "Cabinet_Right_Side");
        base = box_body(c, T, 0, W - T, D, 0, T, "Cabinet_Base");
        top = box_body(c, T, 0, W - T, D, H - T, T, "Cabinet_Top");
        bodies = {left, right, base, top};
    }
    bool logged(std::string_view needle) const {
        for (const auto& e : log::recent_entries())
            if (e.find(needle) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        for (const auto& m : host::test::message_boxes()) out.push_back(m.text);
        return out;
    }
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
    static std::size_t circles(const Ptr<fusion::Sketch>& s) { return s ? s->sketchCurves()->sketchCircles()->count() : 0; }
    Ptr<fusion::BRepBody> body(const Ptr<fusion::Component>& c, const std::string& name) const {
        return c->bRepBodies()->itemByName(name);
    }
    static void expect_box(const Ptr<fusion::BRepBody>& b, Box want, double tol = 1e-6) {
        ASSERT_TRUE(b);
        Box got = box_of(b->boundingBox());
        EXPECT_NEAR(got.x0, want.x0, tol) << b->name();
        EXPECT_NEAR(got.y0, want.y0, tol) << b->name();
        EXPECT_NEAR(got.z0, want.z0, tol) << b->name();
        EXPECT_NEAR(got.x1, want.x1, tol) << b->name();
        EXPECT_NEAR(got.y1, want.y1, tol) << b->name();
        EXPECT_NEAR(got.z1, want.z1, tol) << b->name();
    }
    static double cylinder(double dia, double depth) { return PI * dia * dia / 4 * depth; }

    morvel::testing::SettingsDir settings_;
    Builder builder;
    Ptr<fusion::Design> design;
    Ptr<fusion::Component> comp;
    Ptr<fusion::ConstructionPlane> floor;
    Ptr<fusion::BRepBody> left, right, base, top;
    Bodies bodies;
};

}  // namespace morvel::builders::testing
