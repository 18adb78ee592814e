/*
 * Builds three sample carcasses side by side in a design and returns their bodies. Each RUN row
 * becomes a component placed by its own matrix, a carcass with drilled holes, machining records
 * grouped per panel, and materials. The running x carries the placement from one cabinet to the
 * next, so the row order decides where each stands.
 */
#include "morvel/cutlist/sample_kitchen.h"

#include <algorithm>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/sample_build.h"
#include "morvel/builders/features.h"
#include "orvane/feature_kinds.h"

namespace morvel::sample_kitchen {

namespace {

struct Cabinet {
    const char* name;
    double width;
    bool shelf;
};

// The row order matters: build() turns the third row by its address, so moving or adding rows
// changes which cabinet is turned.
constexpr Cabinet RUN[] = {{"Cabinet_Sink_800", 80, false}, {"Cabinet_Drawers_600", 60, true},
                           {"Cabinet_Base_450", 45, true}};

}  // namespace

std::vector<host::Ptr<host::fusion::BRepBody>> build(const host::Ptr<host::fusion::Design>& design) {
    using namespace host::fusion;
    auto root = design->rootComponent();
    auto lib = host::core::MaterialLibraries::instance()->item(0);
    auto ply = lib->materials()->itemByName("Laminated Plywood");
    auto mdf = lib->materials()->itemByName("Laminated MDF");
    double x = 0;
    std::vector<host::Ptr<BRepBody>> bodies;
    for (const auto& c : RUN) {
        auto m = host::core::Matrix3D::create();
        // With widths 80 and 60 before it, the third cabinet meets x = 140 and is placed at (260,
        // 80). Its own x axis then runs along world y, from 80 to 125.
        const bool turned = &c == &RUN[2];
        if (turned)
            m->setToRotation(std::numbers::pi / 2, host::core::Vector3D::create(0, 0, 1),
                             host::core::Point3D::create(0, 0, 0));
        m->translation(host::core::Vector3D::create(turned ? x + 120 : x, turned ? 80 : 0, 0));
        auto occ = root->occurrences()->addNewComponent(m);
        occ->component()->name(c.name);
        sample::CarcassSpec spec;
        spec.width = c.width;
        spec.shelf = c.shelf;
        spec.door = true;
        spec.pin_rows = 6;
        const auto built = sample::build_carcass(occ->component(), spec);
        std::vector<std::pair<host::Ptr<BRepBody>, std::vector<features::FeatureRecord>>> records;
        for (const auto& h : built.holes) {
            // Holes are gathered per body, in the order the bodies are first met, so that
            // features::record gets a panel's whole list in one call.
            auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.first == h.body; });
            if (it == records.end()) it = records.insert(records.end(), {h.body, {}});
            const auto kind = orvane::feature_kinds::kind_of(h.kind);
            if (!kind) throw std::logic_error("the sample carcass cut a hole of no feature kind: \"" + h.kind + "\"");
            it->second.push_back(features::drill(*kind, h.centre, h.dia, h.depth));
        }
        for (const auto& [body, list] : records) features::record(body, list);
        for (auto& b : occ->component()->bRepBodies()->snapshot())
            b->material(b->name().rfind("Door", 0) == 0 ? mdf : ply);
        for (auto& b : occ->bRepBodies()->snapshot()) bodies.push_back(b);
        x += c.width;
    }
    return bodies;
}

}  // namespace morvel::sample_kitchen
