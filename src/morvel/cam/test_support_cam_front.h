// Fixtures of the CAM preparation tests: a fresh host and design per test,
// and nested layouts built by hand in both forms (old: boards and per-part
// occurrences side by side; batched: part bodies inside the board's
// component), with their nest and feature records.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/run_context.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/core/state.h"
#include "orvane/feature_kinds.h"
#include "util/json.h"

// Fault rules name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace morvel::camtest {

namespace fusion = host::fusion;
namespace ms = morvel::machining_setup;
using host::Ptr;

inline constexpr std::string_view G = orvane::feature_kinds::RECORDS_GROUP;

// A box read from the host equals the expected one within 1e-9 cm.
inline ::testing::AssertionResult same_box(const std::optional<util::WorldBox>& got, const util::WorldBox& want) {
    if (!got) return ::testing::AssertionFailure() << "no box";
    for (int k = 0; k < 3; ++k)
        if (std::abs((*got)[k] - want[k]) > 1e-9 || std::abs((*got)[k + 3] - want[k + 3]) > 1e-9)
            return ::testing::AssertionFailure()
                   << "box (" << (*got)[0] << ", " << (*got)[1] << ", " << (*got)[2] << ")-(" << (*got)[3] << ", "
                   << (*got)[4] << ", " << (*got)[5] << ")";
    return ::testing::AssertionSuccess();
}

class CamFront : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override {
        host::test::clear_faults();
        caches.new_run();
        state::_last_nest_margin_cm.reset();
        host::test::reset();
    }

    // A fresh host of `profile` with an empty design, and empty caches.
    void fresh(const nlohmann::json& profile = nlohmann::json::object()) {
        host::test::reset(profile);
        caches.new_run();
        auto app = host::core::Application::get();
        app->documents()->add();
        design = fusion::Design::cast(app->activeProduct());
        root = design->rootComponent();
    }

    // A new component named `name`, placed once in `parent` where it stands.
    static Ptr<fusion::Occurrence> occ(const Ptr<fusion::Component>& parent, const std::string& name) {
        auto o = parent->occurrences()->addNewComponent(host::core::Matrix3D::create());
        o->component()->name(name);
        return o;
    }
    static Ptr<fusion::BRepBody> panel(const Ptr<fusion::Component>& c, double x0, double y0, double x1, double y1,
                                       const std::string& name, double z0 = 0.0, double h = 1.8) {
        return host::testing_model::box_body(c, x0, y0, x1, y1, z0, h, name);
    }
    // The nest record the nested layout writes: source box 0..w x 0..h x 0..t.
    static std::string nest(const std::string& name, int turns = 0, bool rotated = false, double w = 60, double h = 40,
                            double t = 1.8) {
        return util::compact_json(util::OrderedJson{{"rotated", rotated},
                                                    {"turns", turns},
                                                    {"name", name},
                                                    {"bmin", {0.0, 0.0, 0.0}},
                                                    {"bmax", {w, h, t}}});
    }
    static void tag(const Ptr<fusion::BRepBody>& b, const std::string& nest_text, const std::string& features = "") {
        b->attributes()->add(G, "nest", nest_text);
        if (!features.empty()) b->attributes()->add(G, "features", features);
    }

    // A board occurrence "Sheet_<n>" of `layout` with its board body, 244 x 122
    // x 1.8 cm from (x0, y0).
    static Ptr<fusion::Occurrence> board(const Ptr<fusion::Occurrence>& layout, int n, double x0 = 0, double y0 = 0) {
        auto b = occ(layout->component(), "Sheet_" + std::to_string(n));
        panel(b->component(), x0, y0, x0 + 244, y0 + 122, "Sheet_" + std::to_string(n) + "_Plywood_1.8cm");
        return b;
    }
    // A nest-recorded part body inside the board's component, on the board.
    static Ptr<fusion::BRepBody> batched(const Ptr<fusion::Occurrence>& board_occ, double x0, double y0, double x1,
                                         double y1, const std::string& name, const std::string& features = "") {
        auto b = panel(board_occ->component(), x0, y0, x1, y1, name, 1.81);
        tag(b, nest(name), features);
        return b;
    }
    // A part occurrence of its own under the layout, its body on the board.
    static Ptr<fusion::Occurrence> single(const Ptr<fusion::Occurrence>& layout, double x0, double y0, double x1,
                                          double y1, const std::string& name, const std::string& features = "") {
        auto o = occ(layout->component(), name);
        tag(panel(o->component(), x0, y0, x1, y1, name, 1.81), nest(name), features);
        return o;
    }
    // The k-th body of an occurrence, as reached through it.
    static Ptr<fusion::BRepBody> proxy(const Ptr<fusion::Occurrence>& o, std::size_t k) {
        return o->bRepBodies()->item(k);
    }

    Ptr<fusion::Design> design;
    Ptr<fusion::Component> root;
    ms::ReadCaches caches;  // what the readers under test read through
};

}  // namespace morvel::camtest
