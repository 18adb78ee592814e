// Designs for the photo shoot's tests: cabinets as components with one box
// body each, placed in the root or inside a group, and the planner's scenes
// built as such designs.
#pragma once

#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/fusion/design.h"
#include "host/fusion/test_support_model.h"
#include "morvel/imagery/camera.h"
#include "morvel/imagery/test_support_camera.h"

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
                                       const camera::Box& b) {
    auto occ = group(parent, name);
    host::testing_model::box_body(occ->component(), b[0], b[1], b[3], b[4], b[2], b[5] - b[2], name);
    return occ;
}

// Every box of the scene as a top-level cabinet of the design.
inline void build_scene(const Ptr<fusion::Design>& design, const camera::test::Scene& scene) {
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) cabinet(design->rootComponent(), scene.names[i], scene.boxes[i]);
}

}  // namespace morvel::photoshoot::test
