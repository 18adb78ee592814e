// `morvel-host nest-layout OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]`:
// builds the sample run of cabinets (morvel/cutlist/sample_kitchen.h: every
// hole recorded as a machining feature on its panel) in a new design,
// measures its bodies into a cut list, nests the parts with the real nested-sheet layout in the design
// and writes the design with its layouts as OUTDIR/nest.step, nest.glb and
// nest.morvel.json.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nest_args.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/cutlist/sample_kitchen.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"
#include "util/format.h"

namespace {

// The driver reads this same line as the grammar the arguments are checked against before
// run_nest_layout is called, so an option added to parse_nest_args has to be added here too.
constexpr const char* kUsage = "nest-layout OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]";

// Returns 2, the status for a wrong command line; a run that starts and then fails returns 1.
int bad_arguments(std::ostream& err, const std::string& why) {
    err << "morvel-host nest-layout: " << why << "\nusage: morvel-host " << kUsage << "\n";
    return 2;
}

int run_nest_layout(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    driver::NestArgs parsed;
    // parse_nest_args hands back the message when something is wrong and nullopt when `parsed` is
    // filled, so a value here means stop.
    if (auto why = driver::parse_nest_args(args, "the folder to write the layout into", parsed)) return bad_arguments(err, *why);
    const units::Unit unit = parsed.unit;
    const orvane::NestStrategy packer = parsed.packer;
    const std::filesystem::path dir = parsed.dir;
    if (!driver::make_outdir(dir, "nest-layout", err)) return 1;

    using namespace host::fusion;
    auto design = Design::create();
    const auto bodies = morvel::sample_kitchen::build(design);

    const auto engine_bodies = takeoff::host_bodies(bodies);
    takeoff::Services services = takeoff::Services::defaults();
    orvane::visualization::Options options;
    // The takeoff measures engine_bodies, while the layout needs the host bodies they were made
    // from; the resolver gets both lists to lead from one to the other.
    options.resolve_body = orvane::visualization::resolve_by_identity(engine_bodies, bodies);
    options.warn = [&err](const std::string& line) { err << "warning: " << line << "\n"; };
    std::vector<orvane::visualization::GroupReport> reports;
    // Captures `reports` by reference, so the vector has to stay alive while the layout is
    // generated; it is read only after that.
    options.report = [&reports](const orvane::visualization::GroupReport& r) { reports.push_back(r); };
    // Both bindings come before the generator is constructed with `services`, and `options` is
    // complete by then, its report callback included.
    orvane::visualization::bind_services(services, options);
    orvane::notch::bind_services(services, {.resolve_body = options.resolve_body, .warn = options.warn});

    takeoff::TakeoffGenerator gen(design, unit, services);
    gen.extract_components_from_bodies(engine_bodies);
    auto nest = gen.generate_nesting_layout("", {.create_3d_visualization = true, .strategy = packer});
    // Nothing has been exported at this point, but the output folder made above stays.
    if (!nest.ok) {
        err << "morvel-host nest-layout: no nesting layout: " << nest.reason << "\n";
        return 1;
    }
    int parts = 0;
    for (const auto& s : nest.sheets) parts += static_cast<int>(s.rectangles.size());
    out << util::format("%d bodies measured (%s), %d parts nested on %d sheet(s) with the %s packer\n",
                        static_cast<int>(bodies.size()), std::string(units::code(unit)), parts,
                        static_cast<int>(nest.sheets.size()),
                        std::string(orvane::nest_strategy::word(packer)));
    // A failed or dropped part does not stop the export: with 2 parts dropped, the line ends in ",
    // 2 not placed", all three files are still written and the run returns 1. Placeholders are
    // only printed and leave the status alone.
    bool incomplete = false;
    for (const auto& r : reports) {
        out << util::format("  %s: %d sheet(s), %d parts in one edit per sheet, %d on their own, %d placeholder(s)",
                            r.layout_name, r.sheets, r.batched, r.single, r.placeholders);
        if (r.dropped) out << util::format(", %d not placed", r.dropped);
        if (r.failed) out << ", failed: " << r.error;
        out << "\n";
        incomplete = incomplete || r.failed || r.dropped > 0;
    }
    // The exports run in this order, so when the GLB fails the STEP export has already been done,
    // and no "wrote" line is printed.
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
