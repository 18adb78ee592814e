/*
 * Reads a design into plain numbers and text that outlive the host objects they came from.
 * _gather_boxes starts with the top-level occurrences and moves on to leaves and then root bodies
 * while it holds two boxes or fewer; both occurrence levels pass through _boxes_from, which
 * applies the name and visibility tests. _capture_points sends each picked entity through
 * _point_of. Nothing is kept between calls, and index i of the boxes and of the names must stay
 * the same item throughout.
 */
#include "morvel/imagery/photoshoot_scene.h"

#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"
#include "morvel/core/log.h"
#include "util/text.h"

namespace morvel::photoshoot {

namespace fusion = host::fusion;
namespace core = host::core;

namespace {

// The box must not be null; both callers test it first. The order is the three minimum
// coordinates, then the three maximum ones.
camera::WorldBox box_of(const Ptr<core::BoundingBox3D>& bb) {
    const auto lo = bb->minPoint();
    const auto hi = bb->maxPoint();
    return {lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()};
}

}  // namespace

bool _skip_name(std::string_view name) {
    const std::string n = util::lower(util::strip(name));
    if (n.empty()) return false;
    // The name is already in lower case here, so a prefix can match only if it is written in lower
    // case too.
    for (std::string_view p : detail::SKIP_PREFIXES)
        if (util::startswith(n, p)) return true;
    return util::startswith(n, detail::FAILED_LAYOUT_PREFIX);
}

bool detail::skipped_on_path(const Ptr<fusion::Occurrence>& occurrence) {
    // The chain of placements is finite: each step goes one component up.
    for (auto occ = occurrence; occ; occ = occ->assemblyContext())
        if (_skip_name(occ->component()->name())) return true;
    return false;
}

SceneBoxes _boxes_from(const std::vector<Ptr<fusion::Occurrence>>& occurrences) {
    SceneBoxes out;
    for (const auto& occ : occurrences) {
        try {
            // The name test comes first, so a skipped item costs no visibility or box read.
            if (!occ || detail::skipped_on_path(occ)) continue;
            if (!occ->isLightBulbOn() || !occ->isVisible()) continue;
            const auto bb = occ->boundingBox();
            if (!bb) continue;
            const camera::WorldBox box = box_of(bb);
            // The name is read before either push: if reading it throws, neither list has grown
            // and the two stay parallel.
            std::string name = occ->component()->name();
            out.boxes.push_back(box);
            out.names.push_back(std::move(name));
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot scene scan: an occurrence left out");
        }
    }
    return out;
}

Scene _gather_boxes(const Ptr<fusion::Design>& design) {
    const auto root = design->rootComponent();
    SceneBoxes top = _boxes_from(root->occurrences()->snapshot());
    Scene scene{std::move(top.boxes), std::move(top.names), "top-level occurrences"};

    if (scene.boxes.size() <= 2) {
        try {
            std::vector<Ptr<fusion::Occurrence>> leaves;
            // One try covers the whole loop, so a single failed child count drops the leaf level
            // and leaves the top-level result untouched.
            for (const auto& occ : root->allOccurrences()->snapshot())
                if (occ->childOccurrences()->count() == 0) leaves.push_back(occ);
            SceneBoxes leaf = _boxes_from(leaves);
            // Only a strictly larger count replaces the top level. Two cabinets without children
            // give 2 against 2 and stay "top-level occurrences".
            if (leaf.boxes.size() > scene.boxes.size()) {
                scene.boxes = std::move(leaf.boxes);
                scene.names = std::move(leaf.names);
                scene.source = "leaf occurrences";
            }
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot scene scan: the leaf occurrences (the top level is used)");
        }
    }

    if (scene.boxes.size() <= 2) {
        SceneBoxes bodies;
        for (const auto& body : root->bRepBodies()->snapshot()) {
            try {
                // Bodies are tested for visibility and a box, not for their name.
                if (!body->isVisible()) continue;
                const auto bb = body->boundingBox();
                if (!bb) continue;
                const camera::WorldBox box = box_of(bb);
                std::string name = body->name();
                bodies.boxes.push_back(box);
                bodies.names.push_back(std::move(name));
            } catch (const std::exception&) {
                morvel::log::step_failed("Photo shoot scene scan: a root body left out");
            }
        }
        // More bodies than boxes replace the scene; otherwise they are appended. With 0 boxes and
        // 5 bodies the bodies take over; with 2 boxes and 1 body the result is 3 boxes, the body
        // last.
        if (bodies.boxes.size() > scene.boxes.size()) {
            scene.boxes = std::move(bodies.boxes);
            scene.names = std::move(bodies.names);
            scene.source = "root bodies";
        } else if (!bodies.boxes.empty()) {
            scene.boxes.insert(scene.boxes.end(), bodies.boxes.begin(), bodies.boxes.end());
            scene.names.insert(scene.names.end(), bodies.names.begin(), bodies.names.end());
            scene.source += " + root bodies";
        }
    }
    return scene;
}

std::optional<Vec3> _point_of(const Ptr<core::Base>& entity) {
    if (!entity) return std::nullopt;
    try {
        Ptr<core::Point3D> p;
        if (auto sp = fusion::SketchPoint::cast(entity)) {
            // A sketch point's own geometry is in sketch coordinates, so the world geometry is
            // read instead.
            p = sp->worldGeometry();
        } else if (auto cp = std::dynamic_pointer_cast<fusion::ConstructionPoint>(entity)) {
            p = cp->geometry();
        } else if (auto v = std::dynamic_pointer_cast<fusion::BRepVertex>(entity)) {
            p = v->geometry();
        }
        if (!p) return std::nullopt;
        return Vec3{p->x(), p->y(), p->z()};
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the position of a picked point (left out)");
        return std::nullopt;
    }
}

std::vector<Vec3> _capture_points(const Inputs& inputs, std::string_view input_id) {
    std::vector<Vec3> out;
    auto sel = core::SelectionCommandInput::cast(inputs->itemById(input_id));
    if (!sel) return out;
    const int n = sel->selectionCount();
    for (int i = 0; i < n; ++i) {
        try {
            auto s = sel->selection(i);
            if (!s) continue;
            // An entity without a position adds nothing, so the result can be shorter than the
            // selection count.
            if (auto p = _point_of(s->entity())) out.push_back(*p);
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: a picked point (left out)");
        }
    }
    return out;
}

}  // namespace morvel::photoshoot
