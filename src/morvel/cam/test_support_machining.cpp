/*
 * Builds small solid parts on the host by sketching a closed outline, extruding it into a new body
 * and cutting further sketches out of that body. The shape methods share the local helpers
 * polygon, extrude_new and cut, of which the last two take the sketch's first profile, so each
 * sketch here holds a single closed outline. SetUp, restart and TearDown wrap the parts' lifetime
 * and empty the caches each time, so that nothing read from one host is served for the next.
 */
#include "morvel/cam/test_support_machining.h"

#include <cmath>

#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "morvel/cam/machining_setup.h"

namespace morvel::machining_test {

using host::core::Point3D;
using host::core::ValueInput;

using host::camtest::sketch_at;

namespace {

Ptr<fusion::BRepBody> extrude_new(const Ptr<fusion::Component>& c, const Ptr<fusion::Sketch>& sk, double h,
                                  const std::string& name) {
    auto ex = c->features()->extrudeFeatures();
    auto in = ex->createInput(sk->profiles()->item(0), fusion::FeatureOperations::NewBodyFeatureOperation);
    // The extent is one-sided: the whole of h lies on one side of the sketch plane.
    in->setDistanceExtent(false, ValueInput::createByReal(h));
    auto b = ex->add(in)->bodies()->item(0);
    b->name(name);
    return b;
}

// The sign of distance picks the side of the sketch plane that is cut: bore_through passes a
// negative one to go down from the top, groove_from_below a positive one to go up from the bottom.
void cut(const Ptr<fusion::BRepBody>& b, const Ptr<fusion::Sketch>& sk, double distance) {
    auto c = b->parentComponent();
    auto in = c->features()->extrudeFeatures()->createInput(sk->profiles()->item(0),
                                                            fusion::FeatureOperations::CutFeatureOperation);
    in->setDistanceExtent(false, ValueInput::createByReal(distance));
    // Limits the cut to this body; other bodies of the component that lie in the profile's way
    // stay whole.
    in->participantBodies({b});
    c->features()->extrudeFeatures()->add(in);
}

// Lines through the points, closed, each sharing its ends with the next.
void polygon(const Ptr<fusion::Sketch>& sk, const std::vector<toolpath_rules::Point>& pts) {
    auto lines = sk->sketchCurves()->sketchLines();
    Ptr<fusion::SketchLine> first, last;
    // Draws one line fewer than there are points and leaves the last side to the closing call:
    // four points give three lines here and the fourth below. At least two points are needed,
    // since the closing call uses first and last.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Ptr<host::core::Base> a = last ? Ptr<host::core::Base>(last->endSketchPoint())
                                       : Ptr<host::core::Base>(Point3D::create(pts[i][0], pts[i][1], 0));
        last = lines->addByTwoPoints(a, Point3D::create(pts[i + 1][0], pts[i + 1][1], 0));
        if (!first) first = last;
    }
    lines->addByTwoPoints(last->endSketchPoint(), first->startSketchPoint());
}

}  // namespace

void MachiningTest::SetUp() {
    CamTest::SetUp();
    caches.new_run();
}

// The profile is stored before CamTest::SetUp runs, so that the profile() override already returns
// the new one while the host is set up. Report and misses are cleared as well, so notes from
// before the restart don't mix with later ones. Bodies and setups made earlier belong to the
// earlier host.
void MachiningTest::restart(const nlohmann::json& profile) {
    profile_ = profile;
    caches.new_run();
    report.clear();
    misses = {};
    CamTest::SetUp();
}

void MachiningTest::TearDown() {
    // Emptied before the base class tears the host down, because the caches can hold host objects
    // such as library tools.
    caches.new_run();
    CamTest::TearDown();
}

Ptr<fusion::BRepBody> MachiningTest::prism(const std::vector<toolpath_rules::Point>& outline, double z0, double h,
                                           const std::string& name) {
    auto sk = sketch_at(root, z0);
    polygon(sk, outline);
    return extrude_new(root, sk, h, name);
}

Ptr<fusion::BRepBody> MachiningTest::panel(double x0, double y0, double x1, double y1, double z0, double h,
                                           const std::string& name) {
    return host::camtest::panel(root, x0, y0, x1, y1, z0, h, name);
}

Ptr<fusion::BRepBody> MachiningTest::filleted_panel(double x0, double y0, double x1, double y1, double r, double h) {
    auto sk = sketch_at(root, 0.0);
    auto lines = sk->sketchCurves()->sketchLines();
    // The bottom edge stops r short of x1 and the right edge starts r above y0; the arc added last
    // joins these two ends.
    auto s = lines->addByTwoPoints(Point3D::create(x0, y0, 0), Point3D::create(x1 - r, y0, 0));
    auto e = lines->addByTwoPoints(Point3D::create(x1, y0 + r, 0), Point3D::create(x1, y1, 0));
    auto n = lines->addByTwoPoints(e->endSketchPoint(), Point3D::create(x0, y1, 0));
    lines->addByTwoPoints(n->endSketchPoint(), s->startSketchPoint());
    // The arc's middle point lies at 45 degrees on the circle around (x1 - r, y0 + r), which puts
    // it r - r/sqrt(2) in from both edges. For r = 2 that is about 0.586.
    const double k = r * (1 - 1 / std::sqrt(2.0));
    sk->sketchCurves()->sketchArcs()->addByThreePoints(s->endSketchPoint(), Point3D::create(x1 - k, y0 + k, 0),
                                                       e->startSketchPoint());
    return extrude_new(root, sk, h, "Filleted");
}

Ptr<fusion::BRepBody> MachiningTest::tilted_block(double dz) {
    // On the XZ plane a sketch point (x, y) is the model point (x, 0, -y);
    // the extrude runs along +y.
    auto sk = root->sketches()->add(root->xZConstructionPlane());
    // With dz = 0.01 the bottom edge runs from z = 0 at x = 0 to z = 0.01 at x = 10, while the top
    // stays level at z = 1.8.
    polygon(sk, {{0, 0}, {10, -dz}, {10, -1.8}, {0, -1.8}});
    return extrude_new(root, sk, 5.0, "Tilted");
}

void MachiningTest::bore_through(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d) {
    auto bb = b->boundingBox();
    const double top = bb->maxPoint()->z();
    auto sk = sketch_at(b->parentComponent(), top);
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(Point3D::create(cx, cy, 0), d / 2);
    // Negative, as the sketch lies on the top face: a body from z = 0 to 1.8 is cut by -1.8, its
    // full height.
    cut(b, sk, -(top - bb->minPoint()->z()));
}

void MachiningTest::side_bore(const Ptr<fusion::BRepBody>& b, double cx, double cz, double d, double depth) {
    auto sk = b->parentComponent()->sketches()->add(b->parentComponent()->xZConstructionPlane());
    // The height is negated because sketch y is minus model z on this plane: cz = 0.9 is drawn at
    // y = -0.9. The plane lies at y = 0 and the cut runs along +y, so depth counts from there.
    sk->sketchCurves()->sketchCircles()->addByCenterRadius(Point3D::create(cx, -cz, 0), d / 2);
    cut(b, sk, depth);
}

void MachiningTest::side_slot(const Ptr<fusion::BRepBody>& b, double x0, double x1, double z0, double z1, double depth) {
    auto sk = b->parentComponent()->sketches()->add(b->parentComponent()->xZConstructionPlane());
    // Both heights change sign as in side_bore: a slot from z = 0.6 to 1.2 is drawn from y = -0.6
    // to -1.2.
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(x0, -z0, 0), Point3D::create(x1, -z1, 0));
    cut(b, sk, depth);
}

void MachiningTest::groove_from_below(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1,
                                      double depth) {
    const double bottom = b->boundingBox()->minPoint()->z();
    auto sk = sketch_at(b->parentComponent(), bottom);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(x0, y0, 0), Point3D::create(x1, y1, 0));
    cut(b, sk, depth);
}

Ptr<cam::Setup> MachiningTest::sheet_setup(const std::vector<Ptr<fusion::BRepBody>>& bodies) {
    return setup(std::vector<Ptr<host::core::Base>>(bodies.begin(), bodies.end()));
}

Ptr<cam::OperationInput> MachiningTest::contour_input(const Ptr<cam::Setup>& s) {
    return s->operations()->createInput("contour2d");
}

std::string MachiningTest::expr(const Ptr<cam::CAMParameters>& prm, const std::string& name) {
    auto p = prm->itemByName(name);
    return p ? p->expression() : "<none>";
}

}  // namespace morvel::machining_test
