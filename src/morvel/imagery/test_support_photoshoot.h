// Designs for the photo shoot's tests: cabinets as components with one box
// body each, placed in the root or inside a group, and the planner's scenes
// built as such designs.
#pragma once

#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/viewport.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "host/fusion/test_support_model.h"
#include "morvel/pure/camera/camera.h"
#include "morvel/pure/camera/test_support_camera.h"
#include "morvel/core/log.h"
#include "util/text.h"

namespace morvel::photoshoot::test {

using host::Ptr;
namespace fusion = host::fusion;

// The design of the active document (which the viewport shows).
inline Ptr<fusion::Design> active_design() {
    auto doc = host::core::Application::get()->activeDocument();
    return fusion::Design::cast(doc->products()->itemByProductType("DesignProductType"));
}

// A new component named `name` placed in `parent` (at the identity).
inline Ptr<fusion::Occurrence> group(const Ptr<fusion::Component>& parent, const std::string& name) {
    auto occ = parent->occurrences()->addNewComponent(host::core::Matrix3D::create());
    occ->component()->name(name);
    return occ;
}

// A component `name` in `parent` holding one box body of world box `b`.
inline Ptr<fusion::Occurrence> cabinet(const Ptr<fusion::Component>& parent, const std::string& name,
                                       const camera::WorldBox& b) {
    auto occ = group(parent, name);
    host::testing_model::box_body(occ->component(), b[0], b[1], b[3], b[4], b[2], b[5] - b[2], name);
    return occ;
}

// Every box of the scene as a top-level cabinet of the design.
inline void build_scene(const Ptr<fusion::Design>& design, const camera::test::Scene& scene) {
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) cabinet(design->rootComponent(), scene.names[i], scene.boxes[i]);
}

// A construction point `name` of `c` at `at`.
inline Ptr<fusion::ConstructionPoint> construction_point(const Ptr<fusion::Component>& c, const std::string& name,
                                                         const camera::Vec3& at) {
    auto in = c->constructionPoints()->createInput();
    in->setByPoint(host::core::Point3D::create(at[0], at[1], at[2]));
    auto p = c->constructionPoints()->add(in);
    p->name(name);
    return p;
}

// The user's view, committed as the host takes it after any view (a framing
// commit first), the lens set before the eye (a lens change dollies the eye).
inline void set_view(const Ptr<host::core::Viewport>& vp, host::core::CameraTypes type, const camera::Vec3& eye,
                     const camera::Vec3& target, double fov_deg, double extents = 100.0) {
    auto c = vp->camera();
    c->cameraType(type);
    c->isFitView(true);
    vp->camera(c);
    c = vp->camera();
    c->perspectiveAngle(fov_deg * 3.14159265358979323846 / 180.0);
    c->viewExtents(extents);
    c->eye(host::core::Point3D::create(eye[0], eye[1], eye[2]));
    c->target(host::core::Point3D::create(target[0], target[1], target[2]));
    c->upVector(host::core::Vector3D::create(0, 0, 1));
    c->isFitView(false);
    vp->camera(c);
}

// How many entries of the log's memory hold `needle`.
inline std::size_t log_count(const std::string& needle) {
    std::size_t n = 0;
    for (const auto& e : morvel::log::recent_entries()) n += util::contains(e, needle);
    return n;
}

}  // namespace morvel::photoshoot::test
