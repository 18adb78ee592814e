// Small fixtures for the modelling tests: panels from sketches, as the
// builders make them.
#pragma once

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "util/world_box.h"

namespace host::testing_model {

using namespace host::fusion;
using host::core::Point3D;
using host::core::ValueInput;
using host::Ptr;

inline Ptr<Point3D> P(double x, double y, double z = 0) { return Point3D::create(x, y, z); }

// A box body from a rectangle on the XY plane offset to z0, extruded by h.
inline Ptr<BRepBody> box_body(const Ptr<Component>& c, double x0, double y0, double x1, double y1, double z0, double h,
                              const std::string& name = "") {
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(z0));
    auto plane = planes->add(in);
    auto sk = c->sketches()->add(plane);
    sk->sketchCurves()->sketchLines()->addTwoPointRectangle(P(x0, y0), P(x1, y1));
    auto ex = c->features()->extrudeFeatures();
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(h));
    auto f = ex->add(ei);
    auto b = f->bodies()->item(0);
    if (!name.empty()) b->name(name);
    return b;
}

// The world box of a host bounding box.
inline util::WorldBox box_of(const Ptr<host::core::BoundingBox3D>& b) {
    auto lo = b->minPoint(), hi = b->maxPoint();
    return {lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()};
}

void reset();

// `bytes` in Base64 with padding, as a design file keeps a deflated shape.
std::string base64(const std::string& bytes);

}  // namespace host::testing_model
