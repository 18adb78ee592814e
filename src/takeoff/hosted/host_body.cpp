/*
 * Adapts host bodies to the interface the cut-list engine reads, turning null host objects into
 * empty optionals where a property may be unset. Sizes and faces go through measured(), which
 * prefers the native body, while names, materials, attributes and the cabinet are read from the
 * wrapped body itself. Nothing is cached, so each call reads the host's current state.
 */
#include "takeoff/hosted/host_body.h"

#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/design.h"

namespace takeoff {

// The body must not be null, since the readers dereference it unchecked; the wrapper shares its
// ownership.
HostBody::HostBody(std::shared_ptr<host::fusion::BRepBody> body) : body_(std::move(body)) {}

// A null native object, as for a body that is not a proxy, also falls back to the wrapped body.
std::shared_ptr<host::fusion::BRepBody> HostBody::measured() const {
    std::shared_ptr<host::fusion::BRepBody> native;
    try {
        native = body_->nativeObject();
    } catch (const std::exception&) {
        native = nullptr;  // an unreliable proxy read: measure the body itself
    }
    return native ? native : body_;
}

std::string HostBody::name() const { return body_->name(); }

std::optional<std::string> HostBody::material_name() const {
    const auto m = body_->material();
    if (!m) return std::nullopt;
    return m->name();
}

std::optional<std::string> HostBody::appearance_name() const {
    const auto a = body_->appearance();
    if (!a) return std::nullopt;
    return a->name();
}

std::optional<std::string> HostBody::attribute(std::string_view group, std::string_view name) const {
    const auto attrs = body_->attributes();
    if (!attrs) return std::nullopt;
    const auto a = attrs->itemByName(group, name);
    if (!a) return std::nullopt;
    return a->value();
}

std::optional<BoxCorners> HostBody::bounding_box() const {
    const auto box = measured()->boundingBox();
    if (!box) return std::nullopt;
    const auto lo = box->minPoint();
    const auto hi = box->maxPoint();
    return BoxCorners{{lo->x(), lo->y(), lo->z()}, {hi->x(), hi->y(), hi->z()}};
}

std::optional<double> HostBody::volume() const { return measured()->volume(); }

std::optional<FaceOutline> HostBody::largest_face() const {
    std::shared_ptr<host::fusion::BRepFace> best;
    // The first planar face is taken whatever its area; after that only a strictly larger one
    // replaces it, so of two equal faces the earlier stays.
    double best_area = 0.0;
    for (const auto& f : *measured()->faces()) {
        if (f->geometry()->surfaceType() != host::core::SurfaceTypes::PlaneSurfaceType) continue;
        const double a = f->area();
        if (!best || a > best_area) {
            best = f;
            best_area = a;
        }
    }
    if (!best) return std::nullopt;
    auto plane = host::core::Plane::cast(best->geometry());
    if (!plane) return std::nullopt;
    auto n = plane->normal();
    // Normalizes in place, so it has to come before the components are copied out.
    n->normalize();
    FaceOutline out;
    out.normal = {n->x(), n->y(), n->z()};
    for (const auto& loop : *best->loops()) {
        // Inner loops outline holes and cut-outs, which are left out of the edge directions.
        if (!loop->isOuter()) continue;
        for (const auto& edge : *loop->edges()) {
            auto line = host::core::Line3D::cast(edge->geometry());
            if (!line) continue;  // a curved edge runs along no axis and says nothing of the box
            auto a = line->startPoint(), b = line->endPoint();
            // Edge vectors keep their length and sign: a line from (0, 0, 0) to (60, 0, 0) gives
            // {60, 0, 0}.
            out.edges.push_back({b->x() - a->x(), b->y() - a->y(), b->z() - a->z()});
        }
    }
    return out;
}

// Asks the wrapped body, not the native one, because the occurrence belongs to the proxy. An
// occurrence without a component falls through to the parent component, and with neither the name
// is empty.
std::string HostBody::cabinet() const {
    if (auto occ = body_->assemblyContext())
        if (auto comp = occ->component()) return comp->name();
    if (auto parent = body_->parentComponent()) return parent->name();
    return "";
}

std::vector<BodyPtr> host_bodies(const std::vector<std::shared_ptr<host::fusion::BRepBody>>& bodies) {
    std::vector<BodyPtr> out;
    out.reserve(bodies.size());
    for (const auto& b : bodies) out.push_back(std::make_shared<HostBody>(b));
    return out;
}

}  // namespace takeoff
