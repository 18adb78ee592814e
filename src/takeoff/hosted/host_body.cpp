#include "takeoff/hosted/host_body.h"

#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/design.h"

namespace takeoff {

HostBody::HostBody(std::shared_ptr<host::fusion::BRepBody> body) : body_(std::move(body)) {}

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

std::vector<BodyPtr> host_bodies(const std::vector<std::shared_ptr<host::fusion::BRepBody>>& bodies) {
    std::vector<BodyPtr> out;
    out.reserve(bodies.size());
    for (const auto& b : bodies) out.push_back(std::make_shared<HostBody>(b));
    return out;
}

}  // namespace takeoff
