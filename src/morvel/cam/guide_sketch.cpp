/*
 * Draws one sheet's planned chains and tab points into a sketch on an offset plane and hands back
 * the drawn entities, index-aligned with the input, for later operations to select. The order
 * matters: plane, sketch, a probe of the sketch's frame, deferral of the compute, lines, points,
 * then the solve. Host results that must exist pass through need, so a null becomes an exception
 * like any other failure. Those exceptions meet in one handler, which warns, deletes the sketch
 * and plane and returns nothing.
 */
#include "morvel/cam/guide_sketch.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "host/core/geometry.h"
#include "morvel/core/log.h"
#include "util/format.h"

namespace morvel::machining_setup {

using detail::need;

namespace rules = toolpath_rules;
using host::core::Point3D;

Ptr<fusion::Component> _design_root(const Ptr<host::core::Application>& app) {
    try {
        // A missing application, document or design gives null quietly; a host call that throws is
        // logged as well.
        auto doc = app ? app->activeDocument() : nullptr;
        if (!doc) return nullptr;
        auto design = fusion::Design::cast(doc->products()->itemByProductType("DesignProductType"));
        return design ? design->rootComponent() : nullptr;
    } catch (const std::exception&) {
        log::step_failed("CAM guide sketch: the design's root component");
        return nullptr;
    }
}

bool _sketch_is_model_xy(const Ptr<fusion::Sketch>& sk, double z0, double tol) {
    try {
        // The origin alone would miss a turned or mirrored frame. The second point has unequal
        // coordinates, so swapped axes show too: (10, 5) would come back as (5, 10).
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{10.0, 5.0}}) {
            auto p = sk->modelToSketchSpace(Point3D::create(x, y, z0));
            if (std::abs(p->x() - x) > tol || std::abs(p->y() - y) > tol || std::abs(p->z()) > tol) return false;
        }
        return true;
    } catch (const std::exception&) {
        // False is the cautious answer: the caller then converts each point through the sketch,
        // which costs host calls but does not rely on the frame.
        log::step_failed("CAM guide sketch: probing the sketch's frame");
        return false;
    }
}

std::optional<GuideSketch> _build_guide_sketch(const Ptr<host::core::Application>& app,
                                               const std::vector<rules::Chain>& chains,
                                               const std::vector<rules::Point>& tab_points, double z0,
                                               const std::string& label, util::Report& report,
                                               detail::Laps* laps) {
    auto root = _design_root(app);
    if (!root) return std::nullopt;
    auto lap = [&](const std::string& name) {
        if (laps) laps->lap(name);
    };
    // Both are declared outside the try block so that the handler can delete whatever had been
    // made by then.
    Ptr<fusion::ConstructionPlane> plane;
    GuideSketch out;
    try {
        auto planes = need(root->constructionPlanes(), "construction planes");
        auto in = need(planes->createInput(), "construction plane input");
        in->setByOffset(root->xYConstructionPlane(), host::core::ValueInput::createByReal(z0));
        plane = need(planes->add(in), "construction plane");
        log::best_effort("CAM guide sketch: naming and hiding the plane", [&] {
            // Clean-up finds the plane by its name, so it is hidden only once the name took; under
            // the host's own name it stays visible.
            if (plane->name("Morvel CAM Plane - " + label)) plane->isLightBulbOn(false);
        });
        out.sketch = need(need(root->sketches(), "sketches")->add(plane), "guide sketch");
        log::best_effort("CAM guide sketch: naming the sketch",
                         [&] { out.sketch->name("Morvel CAM Guides - " + label); });
        lap("guide: plane + sketch");

        // Probed once per sketch. When the frames agree, each point skips a host conversion, and
        // its sketch z is 0 because the plane already lies at z0: (3, 4) at z0 = 2 is simply (3,
        // 4, 0).
        const bool direct = _sketch_is_model_xy(out.sketch, z0);
        auto pt = [&](const rules::Point& p) {
            if (direct) return Point3D::create(p[0], p[1], 0.0);
            return out.sketch->modelToSketchSpace(Point3D::create(p[0], p[1], z0));
        };
        // Remembers whether the host accepted the deferral, since the solve at the end is asked
        // for only then.
        bool deferred = false;
        log::best_effort("CAM guide sketch: deferring the compute",
                         [&] { deferred = out.sketch->isComputeDeferred(true); });

        auto lines = need(need(out.sketch->sketchCurves(), "sketch curves")->sketchLines(), "sketch lines");
        for (const auto& chain : chains) {
            if (rules::chain_is_degenerate(chain)) {
                out.skipped.emplace_back("chain", chain.empty() ? rules::Point{0.0, 0.0} : chain.front());
                // The empty list keeps chain_lines[i] belonging to chains[i]; without it, later
                // chains would shift down by one.
                out.chain_lines.emplace_back();
                continue;
            }
            std::vector<Ptr<fusion::SketchLine>> drawn;
            for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
                const auto& a = chain[i];
                const auto& b = chain[i + 1];
                // The comparison is strict and needs both axes: (10, 0) to (10.01, 0.01) is
                // skipped, while (0, 0) to (0.02, 0) is drawn. The next segment still starts at
                // its own first point, so lines on either side of a skipped one do not meet.
                if (std::abs(a[0] - b[0]) < rules::MIN_CHAIN_LEN_CM && std::abs(a[1] - b[1]) < rules::MIN_CHAIN_LEN_CM) {
                    out.skipped.emplace_back("line", a);
                    continue;
                }
                drawn.push_back(need(lines->addByTwoPoints(pt(a), pt(b)), "sketch line"));
            }
            out.chain_lines.push_back(std::move(drawn));
        }
        if (!out.skipped.empty())
            report.note(util::format(
                "%s: %d degenerate sketch item(s) skipped (zero length / zero enclosed area) — see cam_diagnostic.txt.",
                label, static_cast<int>(out.skipped.size())));
        auto points = need(out.sketch->sketchPoints(), "sketch points");
        for (const auto& p : tab_points) out.points.push_back(need(points->add(pt(p)), "sketch point"));
        lap("guide: lines + points");
        // Best effort, so a failing solve does not throw away lines and points that are already
        // drawn.
        if (deferred)
            log::best_effort("CAM guide sketch: solving the sketch", [&] { out.sketch->isComputeDeferred(false); });
        lap("guide: sketch solve");
        return out;
    } catch (const std::exception& e) {
        log::step_failed("CAM guide sketch of " + label);
        report.warn(util::format(
            "%s: CAM guide sketch failed (%s) — degrading to evenly spaced tabs / closed contours.", label, e.what()));
        // What this call made goes again: the operations fall back to closed
        // contours, and a plane or sketch left half-drawn (or unnamed, when
        // the host refused the name) would be found by no later clean-up.
        auto drop = [](const char* step, const auto& object) {
            // Null means the failure came before this object was made.
            if (!object) return;
            log::best_effort(step, [&] {
                // A refusal arrives as a false return; throwing turns it into a failure that
                // best_effort handles like the others.
                if (!object->deleteMe()) throw std::runtime_error("the host refused to delete it");
            });
        };
        // The sketch goes before the plane it lies on, and each deletion is guarded separately, so
        // a sketch that stays does not stop the attempt on the plane.
        drop("CAM guide sketch: deleting the failed sketch", out.sketch);
        drop("CAM guide sketch: deleting the failed plane", plane);
        return std::nullopt;
    }
}

}  // namespace morvel::machining_setup
