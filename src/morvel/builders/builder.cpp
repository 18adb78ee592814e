#include "morvel/builders/builder.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "host/core/geometry.h"

namespace morvel::builders::detail {

void require_floor_plane(const Ptr<Component>& comp, const Ptr<Base>& sketch_plane, const char* who) {
    auto fail = [&](const std::string& why) {
        throw std::logic_error(std::string(who) + ": the sketch plane must be the component's floor plane (z = 0): " +
                               why);
    };
    auto plane = ConstructionPlane::cast(sketch_plane);
    if (!plane) fail("it is not a construction plane");
    if (plane == comp->xYConstructionPlane()) return;
    if (plane->parentComponent() != comp) fail("it belongs to another component");
    auto g = plane->geometry();
    auto n = g->normal();
    if (std::abs(n->x()) > 1e-9 || std::abs(n->y()) > 1e-9 || n->z() <= 0) fail("its normal is not +z");
    if (std::abs(g->origin()->z()) > 1e-9) fail("it does not lie at z = 0");
}

}  // namespace morvel::builders::detail
