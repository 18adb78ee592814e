// `morvel-host nest-layout OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]`:
// builds a small run of cabinets in a new design (every hole recorded as a
// machining feature on its panel), measures its bodies into a
// cut list, nests the parts with the real nested-sheet layout in the design
// and writes the design with its layouts as OUTDIR/nest.step, nest.glb and
// nest.morvel.json.
#include <algorithm>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <stdexcept>

#include "driver.h"
#include "model_run.h"
#include "nest_args.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sample_build.h"
#include "morvel/builders/features.h"
#include "orvane/feature_kinds.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"
#include "util/format.h"

namespace {

constexpr const char* kUsage = "nest-layout OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]";

int bad_arguments(std::ostream& err, const std::string& why) {
    err << "morvel-host nest-layout: " << why << "\nusage: morvel-host " << kUsage << "\n";
    return 2;
}

struct Cabinet {
    const char* name;
    double width;
    bool shelf;
};

int run_nest_layout(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    driver::NestArgs parsed;
    if (auto why = driver::parse_nest_args(args, "the folder to write the layout into", parsed)) return bad_arguments(err, *why);
    const std::string unit = parsed.unit, packer = parsed.packer;
    const std::filesystem::path dir = parsed.dir;
    if (!driver::make_outdir(dir, "nest-layout", err)) return 1;

    using namespace host::fusion;
    auto design = Design::create();
    auto root = design->rootComponent();
    auto lib = host::core::MaterialLibraries::instance()->item(0);
    auto ply = lib->materials()->itemByName("Laminated Plywood");
    auto mdf = lib->materials()->itemByName("Laminated MDF");
    // Cabinets placed along x, the last one turned a quarter and set back, so
    // that parts come from moved and turned occurrences.
    const Cabinet run[] = {{"Cabinet_Sink_800", 80, false}, {"Cabinet_Drawers_600", 60, true},
                           {"Cabinet_Base_450", 45, true}};
    double x = 0;
    std::vector<std::shared_ptr<BRepBody>> bodies;
    for (const auto& c : run) {
        auto m = host::core::Matrix3D::create();
        const bool turned = &c == &run[2];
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
        // Every hole recorded on its panel, as the cabinet builders record theirs.
        std::vector<std::pair<host::Ptr<BRepBody>, std::vector<morvel::features::FeatureRecord>>> records;
        for (const auto& h : built.holes) {
            auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.first == h.body; });
            if (it == records.end()) it = records.insert(records.end(), {h.body, {}});
            const auto kind = orvane::feature_kinds::kind_of(h.kind);
            if (!kind) throw std::logic_error("the sample carcass cut a hole of no feature kind: \"" + h.kind + "\"");
            it->second.push_back(morvel::features::drill(*kind, h.centre, h.dia, h.depth));
        }
        for (const auto& [body, list] : records) morvel::features::record(body, list);
        for (auto& b : occ->component()->bRepBodies()->snapshot())
            b->material(b->name().rfind("Door", 0) == 0 ? mdf : ply);
        for (auto& b : occ->bRepBodies()->snapshot()) bodies.push_back(b);
        x += c.width;
    }

    const auto engine_bodies = takeoff::host_bodies(bodies);
    takeoff::Services services = takeoff::Services::defaults();
    orvane::visualization::Options options;
    options.resolve_body = orvane::visualization::resolve_by_identity(engine_bodies, bodies);
    options.warn = [&err](const std::string& line) { err << "warning: " << line << "\n"; };
    std::vector<orvane::visualization::GroupReport> reports;
    options.report = [&reports](const orvane::visualization::GroupReport& r) { reports.push_back(r); };
    orvane::visualization::bind_services(services, options);
    orvane::notch::bind_services(services, {.resolve_body = options.resolve_body, .warn = options.warn});

    takeoff::TakeoffGenerator gen(design, unit, services);
    gen.extract_components_from_bodies(engine_bodies);
    auto nest = gen.generate_nesting_layout("", {.create_3d_visualization = true, .strategy = packer});
    if (!nest.ok) {
        err << "morvel-host nest-layout: no nesting layout: " << nest.reason << "\n";
        return 1;
    }
    int parts = 0;
    for (const auto& s : nest.sheets) parts += static_cast<int>(s.rectangles.size());
    out << util::format("%d bodies measured (%s), %d parts nested on %d sheet(s) with the %s packer\n",
                        static_cast<int>(bodies.size()), unit, parts, static_cast<int>(nest.sheets.size()), packer);
    bool incomplete = false;
    for (const auto& r : reports) {
        out << util::format("  %s: %d sheet(s), %d parts in one edit per sheet, %d on their own, %d placeholder(s)",
                            r.layout_name, r.sheets, r.batched, r.single, r.placeholders);
        if (r.dropped) out << util::format(", %d not placed", r.dropped);
        if (r.failed) out << ", failed: " << r.error;
        out << "\n";
        incomplete = incomplete || r.failed || r.dropped > 0;
    }
    try {
        exportSTEP(design, dir / "nest.step");
        exportGLB(design, dir / "nest.glb");
        saveDesign(design, dir / "nest.morvel.json");
    } catch (const std::exception& e) {
        err << "morvel-host nest-layout: " << e.what() << "\n";
        return 1;
    }
    out << "wrote " << (dir / "nest.step").string() << ", " << (dir / "nest.glb").string() << ", "
        << (dir / "nest.morvel.json").string() << "\n";
    return incomplete ? 1 : 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("nest-layout", kUsage, run_nest_layout);
