// `morvel-host notch OUTDIR`: L-shaped panels and small parts in a new
// design, measured into a cut list and nested twice with the CNC packer:
// once without notch filling, once with it (the parts moved into the Ls'
// corner notches). Prints boards, notches, moves and compactions of each
// run and writes the filled layout as OUTDIR/notch.step.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/features.h"
#include "host/fusion/sketch.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"
#include "units.h"
#include "util/format.h"

namespace {

using namespace host::fusion;
using host::core::Point3D;
using host::core::ValueInput;
using host::Ptr;

// A 1.8 cm panel extruded from a closed outline (cm) on the XY plane at z0.
Ptr<BRepBody> panel(const Ptr<Component>& c, const std::vector<std::pair<double, double>>& pts, double z0,
                    const std::string& name) {
    // The outline is drawn on a plane offset by z0, so its points keep z = 0 in the sketch and the
    // panel's height comes from the plane alone.
    auto planes = c->constructionPlanes();
    auto in = planes->createInput();
    in->setByOffset(c->xYConstructionPlane(), ValueInput::createByReal(z0));
    auto sk = c->sketches()->add(planes->add(in));
    auto lines = sk->sketchCurves()->sketchLines();
    // The modulo joins the last point back to the first: with six points, i = 5 draws from (0,100)
    // to (0,0). Without that closing line there is no closed region, hence no profile to extrude.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        lines->addByTwoPoints(Point3D::create(a.first, a.second, 0), Point3D::create(b.first, b.second, 0));
    }
    auto ex = c->features()->extrudeFeatures();
    // One simple outline gives one profile, so item 0 is the whole panel. The new-body operation
    // keeps each panel a separate body instead of merging it with earlier ones.
    auto ei = ex->createInput(sk->profiles()->item(0), FeatureOperations::NewBodyFeatureOperation);
    ei->setDistanceExtent(false, ValueInput::createByReal(1.8));
    auto b = ex->add(ei)->bodies()->item(0);
    b->name(name);
    return b;
}

// Returns 2 for wrong usage and 1 for any failure. A failure that stops a pass returns at once,
// while a notch fill error is only remembered in status.
int run_notch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host notch OUTDIR\n";
        return 2;
    }
    const std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "notch", err)) return 1;

    int status = 0;
    // Each pass draws its own design, so nothing the first pass did to its bodies can affect the
    // second, and the two printed results compare like with like.
    for (const bool fill : {false, true}) {
        auto design = Design::create();
        auto root = design->rootComponent();
        auto ply = host::core::MaterialLibraries::instance()->item(0)->materials()->itemByName("Laminated Plywood");
        // A 40 x 45 gusset leaves 10 cm and 5 cm to spare in a 50 x 50 notch, and there are five
        // notches for four gussets. The 10 cm steps in z keep the 1.8 cm panels of a stack apart.
        std::vector<Ptr<BRepBody>> bodies;
        // Five L-shaped worktop returns 110 x 100 cm with a 50 x 50 corner cut away.
        for (int i = 0; i < 5; ++i)
            bodies.push_back(panel(root, {{0, 0}, {110, 0}, {110, 50}, {60, 50}, {60, 100}, {0, 100}}, 10.0 * i,
                                   util::format("Return_%d", i + 1)));
        // Small parts that fit the notches.
        for (int i = 0; i < 4; ++i)
            bodies.push_back(panel(root, {{200, 0}, {240, 0}, {240, 45}, {200, 45}}, 10.0 * i,
                                   util::format("Gusset_%d", i + 1)));
        for (auto& b : bodies) b->material(ply);

        // The same engine bodies go to the resolver and to the generator below, since the resolver
        // finds the design body by identity.
        const auto engine_bodies = takeoff::host_bodies(bodies);
        takeoff::Services services = takeoff::Services::defaults();
        orvane::visualization::Options viz;
        viz.resolve_body = orvane::visualization::resolve_by_identity(engine_bodies, bodies);
        viz.warn = [&err](const std::string& line) { err << "warning: " << line << "\n"; };
        orvane::visualization::bind_services(services, viz);
        if (fill) {
            orvane::notch::bind_services(services, {.resolve_body = viz.resolve_body, .warn = viz.warn});
        } else {
            // The unfilled pass hands the sheets back as they came, with an empty NotchInfo.
            services.fill_notches = [](std::vector<orvane::nesting::Sheet> sheets, orvane::CutGap, bool, double) {
                return std::make_pair(std::move(sheets), takeoff::NotchInfo{});
            };
        }
        takeoff::TakeoffGenerator gen(design, units::Unit::Mm, services);
        gen.extract_components_from_bodies(engine_bodies);
        // Both passes use the CNC strategy, so notch filling is the difference in the nesting
        // setup; only the filled pass draws its layout into the design.
        auto nest = gen.generate_nesting_layout("", {.create_3d_visualization = fill, .strategy = orvane::NestStrategy::Cnc});
        if (!nest.ok) {
            err << "morvel-host notch: no nesting layout: " << nest.reason << "\n";
            return 1;
        }
        // The notch counts are read from the generator, so this must follow the nesting call.
        out << util::format("%s notch filling: %d board(s), notches %d, moves %d, compacted %d\n",
                            fill ? "with" : "without", static_cast<int>(nest.sheets.size()), gen.notch_voids,
                            gen.notch_moves, gen.notch_compacted);
        for (std::size_t s = 0; s < nest.sheets.size(); ++s) {
            out << util::format("  board %d:", static_cast<int>(s + 1));
            for (const auto& r : nest.sheets[s].rectangles)
                out << util::format(" %s@(%s,%s)", r->name, util::fixed(r->x, 0), util::fixed(r->y, 0));
            out << "\n";
        }
        // A fill error does not end the pass: the layout is still exported, and the command exits
        // 1 afterwards.
        if (!gen.notch_error.empty()) {
            out << "  notch fill error: " << gen.notch_error << "\n";
            status = 1;
        }
        if (fill) {
            try {
                exportSTEP(design, dir / "notch.step");
            } catch (const std::exception& e) {
                err << "morvel-host notch: " << e.what() << "\n";
                return 1;
            }
            out << "wrote " << (dir / "notch.step").string() << "\n";
        }
    }
    return status;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("notch", "notch OUTDIR", run_notch);
