#include "morvel/builders/corner.h"

#include <exception>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "morvel/shell/log.h"
#include "util/error_trail.h"

namespace morvel::builders {

using host::core::Point3D;
using host::core::ValueInput;
using host::fusion::FeatureOperations;

void CornerBuilderMixin::create_corner_door(const Ptr<Component>& comp, double cab_width, double cab_height,
                                            double cab_depth, double structure_depth, double cab_thickness,
                                            Bodies& bodies, const CornerDoorOptions& options) {
    (void)cab_depth;
    (void)cab_thickness;
    constexpr double side_gap = 0.3;
    constexpr double top_gap = 0.45;
    try {
        if (!comp) throw std::invalid_argument("create_corner_door: no component given");
        const double door_height = cab_height - top_gap;
        const double door_depth = structure_depth - 2 * side_gap;
        auto planes = comp->constructionPlanes();
        auto sketches = comp->sketches();
        auto extrudes = comp->features()->extrudeFeatures();
        auto yz_plane = comp->yZConstructionPlane();
        const bool left = options.corner_type == "Left Corner";
        const double x_plane = left ? -options.door_thickness : cab_width;
        auto door_plane_in = planes->createInput();
        door_plane_in->setByOffset(yz_plane, ValueInput::createByReal(x_plane));
        auto door_plane = planes->add(door_plane_in);
        auto door_sketch = sketches->add(door_plane);
        door_sketch->name("Corner_Cabinet_Mouldline");
        // The corners in the component's terms (y along the depth, z up),
        // whatever axes the plane's sketch has.
        auto p0 = door_sketch->modelToSketchSpace(Point3D::create(x_plane, side_gap, 0.0));
        auto p1 = door_sketch->modelToSketchSpace(Point3D::create(x_plane, side_gap + door_depth, door_height));
        door_sketch->sketchCurves()->sketchLines()->addTwoPointRectangle(Point3D::create(p0->x(), p0->y(), 0.0),
                                                                         Point3D::create(p1->x(), p1->y(), 0.0));
        auto profile = door_sketch->profiles()->item(0);
        auto door_ext_in = extrudes->createInput(profile, FeatureOperations::NewBodyFeatureOperation);
        door_ext_in->setDistanceExtent(false, ValueInput::createByReal(options.door_thickness));
        auto door_ext = extrudes->add(door_ext_in);
        if (door_ext->bodies()->count() > 0) {
            auto door_body = door_ext->bodies()->item(0);
            door_body->name("Corner_Cabinet_Door");
            bodies.push_back(door_body);
        }
    } catch (const std::exception& e) {
        const std::string text = std::string("Corner door creation failed: ") + e.what() + "\n" + util::current_trace();
        auto app = host::core::Application::get();
        auto ui = app ? app->userInterface() : nullptr;
        if (ui)
            ui->messageBox(text);
        else
            log::get_logger().error("%s", text);
    }
}

corner_plan::CornerPlanMap CornerBuilderMixin::_build_corner_plan(
    const std::vector<corner_plan::CornerRectEntry>& rect_iterations, std::vector<std::string>* debug) {
    corner_plan::CornerPlanCalls calls{
        .derive_L_frame = [this](const std::vector<corner_plan::Vec3>& v) { return _derive_L_frame(v); },
        .parse_symbol_overrides = [this](const std::vector<std::string>& t) { return _parse_symbol_overrides(t); },
        .warn = [](const std::string& line) { log::get_logger().warning("%s", line); },
    };
    return corner_plan::build_corner_plan(rect_iterations, debug, calls);
}

}  // namespace morvel::builders
