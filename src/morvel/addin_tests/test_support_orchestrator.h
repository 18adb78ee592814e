// The build command's test fixture: a started add-in in a fresh design with
// private settings, sketches of rectangles with texts, the summary boxes
// and the cabinets' components.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/planning/handlers.h"
#include "morvel/shell/hostlink.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "units.h"

namespace morvel::test_orchestrator {

namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

inline Ptr<core::Point3D> P(double x, double y) { return core::Point3D::create(x, y, 0); }

// A started add-in in a fresh design with private settings; the build
// command's dialog is opened by each test.
class Orchestrator : public ::testing::Test {
protected:
    void SetUp() override {
        host::test::reset();
        host::test::set_strict(false);
        units::reset_cache();
        morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT());
        morvel::hostlink::run();
        core::Application::get()->documents()->add();
        design = fusion::Design::cast(core::Application::get()->activeProduct());
        root = design->rootComponent();
    }
    void TearDown() override {
        host::test::clear_faults();
        if (run_ && run_->is_open()) run_->cancel();
        morvel::hostlink::stop();
        morvel::standards::set_active(morvel::standards::MORVEL_DEFAULT());
        units::reset_cache();
        host::test::reset();
    }

    host::test::CommandRun& open() {
        run_.emplace(host::test::start_command("MorvelBuild"));
        return *run_;
    }
    // OK with no profile picked: the single build. The headless driver holds
    // every visible selection input to its minimum whatever tab is shown, so
    // the batch tab's profile input is told it may stay empty.
    void ok_single() {
        core::SelectionCommandInput::cast(run_->input("rectSel"))->setSelectionLimits(0, 0);
        ASSERT_TRUE(run_->ok());
    }
    std::vector<host::test::MessageBoxRecord> summaries() const {
        std::vector<host::test::MessageBoxRecord> out;
        for (const auto& b : host::test::message_boxes())
            if (b.title == morvel::handlers::SUMMARY_TITLE) out.push_back(b);
        return out;
    }
    Ptr<fusion::Component> cabinet(const std::string& name) const {
        auto occs = root->occurrences();
        for (std::size_t i = 0; i < occs->count(); ++i)
            if (occs->item(i)->component()->name() == name) return occs->item(i)->component();
        return nullptr;
    }
    static std::vector<std::string> names(const Ptr<fusion::Component>& c) {
        std::vector<std::string> out;
        auto bodies = c->bRepBodies();
        for (std::size_t i = 0; i < bodies->count(); ++i) out.push_back(bodies->item(i)->name());
        return out;
    }
    // A sketch of rectangles on `plane`, with texts at given points.
    Ptr<fusion::Sketch> sketch_on(const Ptr<host::core::Base>& plane, const std::string& name,
                                  const std::vector<std::array<double, 4>>& rects,
                                  const std::vector<std::pair<std::string, std::array<double, 2>>>& texts) {
        auto sk = root->sketches()->add(plane);
        sk->name(name);
        for (const auto& r : rects) sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(r[0], r[1]), P(r[2], r[3]));
        for (const auto& [text, at] : texts) {
            auto in = sk->sketchTexts()->createInput2(text, 2.0);
            in->setAsMultiLine(P(at[0], at[1]), P(at[0] + 20, at[1] + 3),
                               fusion::HorizontalAlignments::LeftHorizontalAlignment,
                               fusion::VerticalAlignments::BottomVerticalAlignment, 0);
            sk->sketchTexts()->add(in);
        }
        return sk;
    }
    // A rectangle sketch on the root's XY plane, with texts at given points.
    Ptr<fusion::Sketch> rect_sketch(const std::string& name, const std::vector<std::array<double, 4>>& rects,
                                    const std::vector<std::pair<std::string, std::array<double, 2>>>& texts = {}) {
        return sketch_on(root->xYConstructionPlane(), name, rects, texts);
    }
    // The same on a plane `z` above the root's XY plane.
    Ptr<fusion::Sketch> raised_sketch(const std::string& name, double z, const std::vector<std::array<double, 4>>& rects,
                                      const std::vector<std::pair<std::string, std::array<double, 2>>>& texts = {}) {
        auto planes = root->constructionPlanes();
        auto at = planes->createInput();
        at->setByOffset(root->xYConstructionPlane(), host::core::ValueInput::createByReal(z));
        return sketch_on(planes->add(at), name, rects, texts);
    }

    morvel::test::TempDir tmp_{"orchestrator"};
    morvel::testing::SettingsDir settings_;
    std::optional<host::test::CommandRun> run_;
    Ptr<fusion::Design> design;
    Ptr<fusion::Component> root;
};

}  // namespace morvel::test_orchestrator
