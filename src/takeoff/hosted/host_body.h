// The cut-list engine's reading of host bodies: the one place where the
// engine meets the host. The engine itself works on takeoff::Body.
#pragma once

#include <memory>
#include <vector>

#include "host/fusion/brep.h"
#include "takeoff/takeoff.h"

namespace takeoff {

// A host body as the engine reads it. A body reached through an occurrence
// is measured as its native body, in its own component's frame, so that a
// cabinet placed at an angle still measures its true panel sizes (the world
// box of a turned panel is larger than the panel).
class HostBody : public Body {
public:
    explicit HostBody(std::shared_ptr<host::fusion::BRepBody> body);
    const std::shared_ptr<host::fusion::BRepBody>& brep() const { return body_; }

    std::string name() const override;
    std::optional<std::string> material_name() const override;
    std::optional<std::string> appearance_name() const override;
    std::optional<std::string> attribute(std::string_view group, std::string_view name) const override;
    std::optional<BoxCorners> bounding_box() const override;
    std::optional<double> volume() const override;
    // The measured body's largest planar face: its normal and the directions
    // of its outer loop's straight edges.
    std::optional<FaceOutline> largest_face() const override;
    // The component of the body's occurrence, else of the body itself.
    std::string cabinet() const override;

private:
    std::shared_ptr<host::fusion::BRepBody> measured() const;
    std::shared_ptr<host::fusion::BRepBody> body_;
};

// One engine body per host body, in order.
std::vector<BodyPtr> host_bodies(const std::vector<std::shared_ptr<host::fusion::BRepBody>>& bodies);

}  // namespace takeoff
