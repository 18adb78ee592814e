/*
 * Builds solid bodies and the CAM setups, operations and toolpaths on them, for tests that need a
 * real model to machine. A test starts from restart, which resets the host and fills the design,
 * root and cam that the other fixture methods work on. Bodies are then made and cut by the free
 * functions, and face_at and bottom_edge pick the geometry that operation takes as its selections.
 * From there the order is setup, operation, generate, and steps_of to read a finished toolpath
 * move by move.
 */
#include "host/cam/test_support_cam.h"

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/fusion/features.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"

namespace host::camtest {

using host::core::Point3D;
using host::core::ValueInput;

// Adds a new construction plane and a new sketch at each call. The plane carries the height, so
// callers give their sketch points z 0.
Ptr<fusion::Sketch> sketch_at(const Ptr<fusion::Component>& c, double z) {
    auto in = c->constructionPlanes()->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(z));
    return c->sketches()->add(c->constructionPlanes()->add(in));
}

namespace {

// Uses only the sketch's first profile, so the sketch should hold one closed shape. The depth is
// given as a positive number and negated to cut downwards from the sketch plane; b is named as the
// participant so that the cut is meant for it alone.
void cut(const Ptr<fusion::BRepBody>& b, const Ptr<fusion::Sketch>& sk, double depth) {
    auto c = b->parentComponent();
    auto in = c->features()->extrudeFeatures()->createInput(sk->profiles()->item(0),
                                                            fusion::FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(-depth));
    in->participantBodies({b});
    c->features()->extrudeFeatures()->add(in);
}

}  // namespace

Ptr<fusion::BRepBody> panel(const Ptr<fusion::Component>& c, double x0, double y0, double x1, double y1, double z0,
                            double h, const std::string& name) {
    return host::testing_model::box_body(c, x0, y0, x1, y1, z0, h, name);
}

// d is the diameter, and depth counts down from top: a bore with top 1.8 and depth 1.2 has its
// floor at 0.6.
void bore(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d, double top, double depth) {
    auto sk = sketch_at(b->parentComponent(), top);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(Point3D::create(cx, cy, 0), d / 2);
    cut(b, sk, depth);
}

void recess(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1, double top, double depth) {
    auto sk = sketch_at(b->parentComponent(), top);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
    cut(b, sk, depth);
}

// Finds a flat horizontal face, facing up or down, at height z. Among several at that height the
// first in the body's order is returned; with none the result is null.
Ptr<fusion::BRepFace> face_at(const Ptr<fusion::BRepBody>& b, double z) {
    for (const auto& f : b->faces()->snapshot()) {
        auto p = host::core::Plane::cast(f->geometry());
        if (!p || std::abs(std::abs(p->normal()->z()) - 1) > 1e-9) continue;
        auto bb = f->boundingBox();
        // A horizontal flat face has no height of its own, so the lowest point of its box is its
        // z.
        if (std::abs(bb->minPoint()->z() - z) < 1e-6) return f;
    }
    return nullptr;
}

// Gives one edge of the bottom face's outline, or of a hole in it when outer is false; with
// several holes, the first inner loop found decides. Null if the body has no flat face at its
// lowest height or no such loop.
Ptr<fusion::BRepEdge> bottom_edge(const Ptr<fusion::BRepBody>& b, bool outer) {
    auto f = face_at(b, b->boundingBox()->minPoint()->z());
    if (!f) return nullptr;
    for (const auto& l : f->loops()->snapshot())
        if (l->isOuter() == outer) return l->edges()->item(0);
    return nullptr;
}

void CamTest::SetUp() { restart(profile()); }

// The CAM workspace is activated and pending events are run before the CAM product is looked up. A
// test can call this again with another profile; design, root and cam are then replaced.
void CamTest::restart(const nlohmann::json& p) {
    host::test::reset(p);
    auto app = host::core::Application::get();
    design = fusion::Design::cast(app->activeProduct());
    root = design->rootComponent();
    app->userInterface()->workspaces()->itemById("CAMEnvironment")->activate();
    host::core::doEvents();
    cam = CAM::cast(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    // Leaves only this function on failure. From SetUp that also keeps the test body from running,
    // but a test that calls restart itself goes on.
    ASSERT_TRUE(cam);
}

void CamTest::TearDown() { host::test::reset(); }

Ptr<Tool> CamTest::tool(int n) {
    auto libs = CAMManager::get()->libraryManager()->toolLibraries();
    for (const auto& url : libs->childAssetURLs(libs->urlByLocation(LibraryLocations::HostLibraryLocation))) {
        auto lib = libs->toolLibraryAtURL(url);
        for (const auto& t : *lib) {
            auto v = IntegerParameterValue::cast(t->parameters()->itemByName("tool_number")->value());
            if (v && v->value() == n) return t;
        }
    }
    // Not an ASSERT, which needs a function returning void. The caller goes on with a null tool.
    ADD_FAILURE() << "no shipped tool " << n;
    return nullptr;
}

// The origin is set on the finished setup, not on its input. The single quotes inside the strings
// belong to the expressions, where they mark text.
Ptr<cam::Setup> CamTest::setup(const std::vector<Ptr<Base>>& models) {
    auto in = cam->setups()->createInput(OperationTypes::MillingOperation);
    EXPECT_TRUE(in->models(models));
    auto s = cam->setups()->add(in);
    set(s->parameters(), "wcs_origin_mode", "'stockPoint'");
    set(s->parameters(), "wcs_origin_boxPoint", "'top 1'");
    return s;
}

// A missing parameter ends only this call, and a refused expression is only recorded, so the
// caller carries on in both cases.
void CamTest::set(const Ptr<CAMParameters>& p, const std::string& name, const std::string& expr) {
    auto param = p->itemByName(name);
    ASSERT_TRUE(param) << name;
    EXPECT_TRUE(param->expression(expr)) << name << " = " << expr;
}

// The parameters are set in the order given, after useStockToLeave is turned off, so a test can
// turn it on again through params. A null tool leaves the input's tool unset.
Ptr<Operation> CamTest::operation(const Ptr<cam::Setup>& s, const std::string& strategy, const Ptr<Tool>& t,
                                  const std::vector<std::pair<std::string, std::string>>& params, const Geometry& g) {
    auto in = s->operations()->createInput(strategy);
    if (t) in->tool(t);
    auto prm = in->parameters();
    set(prm, "useStockToLeave", "false");
    for (const auto& [name, expr] : params) set(prm, name, expr);
    if (!g.tab_points.empty()) {
        auto tabs = prm->itemByName("tabPositions");
        EXPECT_TRUE(tabs && CadObjectParameterValue::cast(tabs->value())->value(g.tab_points));
    }
    // The geometry goes to "contours" where the strategy has it, else to "pockets"; with neither,
    // the chains, pockets and faces in g are not used.
    const char* key = prm->itemByName("contours") ? "contours" : "pockets";
    if (auto p = prm->itemByName(key)) {
        auto v = CadContours2dParameterValue::cast(p->value());
        auto sel = v->getCurveSelections();
        for (const auto& c : g.chains) sel->createNewChainSelection()->inputGeometry(c);
        for (const auto& f : g.pockets) sel->createNewPocketSelection()->inputGeometry({f});
        for (const auto& f : g.faces) sel->createNewFaceContourSelection()->inputGeometry({f});
        // The selections were collected in sel and take effect on the parameter only when handed
        // back here.
        v->applyCurveSelections(sel);
    }
    return s->operations()->add(in);
}

// Does not wait: the toolpath is expected to be complete as soon as generateToolpath returns.
void CamTest::generate(const Ptr<Base>& what) {
    auto f = cam->generateToolpath(what);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isGenerationCompleted());
}

// A move stores only its end, so each one is paired with the point it leaves from: a start S with
// moves to A and B gives (S, A) and (A, B). No moves give an empty list.
std::vector<Step> steps_of(const motion::Toolpath& t) {
    std::vector<Step> out;
    motion::V3 at = t.start;
    for (const auto& m : t.moves) {
        out.push_back({at, m});
        at = m.end;
    }
    return out;
}

}  // namespace host::camtest
