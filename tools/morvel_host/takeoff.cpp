// `morvel-host takeoff OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]`
// (cnc and maxrects name the same packer):
// builds the sample run of cabinets (morvel/cutlist/sample_kitchen.h) in a
// new design, measures its bodies into a cut list, nests the parts onto
// stock sheets and writes the cut-list CSV and the panels CSV.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nest_args.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/cutlist/sample_kitchen.h"
#include "takeoff/hosted/host_body.h"
#include "takeoff/takeoff.h"
#include "util/format.h"

namespace {

// Serves twice: bad_arguments prints it after the word "usage", and the registration at the end
// hands it to the subcommand table.
constexpr const char* kUsage = "takeoff OUTDIR [--unit mm|cm|in] [--packer cnc|maxrects|guillotine]";

// What is wrong with the arguments, then the usage line; exit status 2.
int bad_arguments(std::ostream& err, const std::string& why) {
    err << "morvel-host takeoff: " << why << "\nusage: morvel-host " << kUsage << "\n";
    return 2;
}

int run_takeoff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    driver::NestArgs parsed;
    // A value returned here is the reason the arguments were refused. The run then ends with
    // status 2 before the output folder is touched.
    if (auto why = driver::parse_nest_args(args, "the folder to write the cut list into", parsed)) return bad_arguments(err, *why);
    const units::Unit unit = parsed.unit;
    const orvane::NestStrategy packer = parsed.packer;
    const std::filesystem::path dir = parsed.dir;
    if (!driver::make_outdir(dir, "takeoff", err)) return 1;

    using namespace host::fusion;
    auto design = Design::create();
    const auto bodies = morvel::sample_kitchen::build(design);
    // Saved ahead of measuring and nesting, so the model is on disk even when one of the CSV steps
    // below returns 1.
    saveDesign(design, dir / "kitchen.morvel.json");

    takeoff::TakeoffGenerator gen(design, unit);
    gen.extract_components_from_bodies(takeoff::host_bodies(bodies));
    gen.build_lumber_plan();
    // The layout is wanted only as data for the two CSVs, so no sheets are drawn into the design.
    // nest.ok is not tested until both CSVs are written: a run without a layout still writes them,
    // prints the reason and returns 0.
    auto nest = gen.generate_nesting_layout("", {.create_3d_visualization = false, .strategy = packer});
    const auto csv = dir / "cutlist.csv";
    auto [csv_ok, csv_msg] = gen.generate_csv_report(csv.string(), nest.sheets);
    if (!csv_ok) {
        err << "morvel-host takeoff: " << csv_msg << "\n";
        return 1;
    }
    const auto panels = dir / "panels.csv";
    auto [panels_ok, panels_msg] = gen.generate_panel_csv(nest.sheets, panels.string());
    // By now cutlist.csv has been written and it stays in the folder when this step fails.
    if (!panels_ok) {
        err << "morvel-host takeoff: " << panels_msg << "\n";
        return 1;
    }
    out << util::format("%d bodies measured into a cut list (%s), nested with the %s packer\n",
                        static_cast<int>(bodies.size()), std::string(units::code(unit)),
                        std::string(orvane::nest_strategy::word(packer)));
    // The statistics are dereferenced below, so they must be present as well as the nest having
    // succeeded.
    if (nest.ok && gen.nesting_stats) {
        const auto& st = *gen.nesting_stats;
        out << util::format("%d boards for %d parts in %d material groups, %.1f%% used\n", st.boards, st.parts,
                            st.groups, st.overall_pct);
        for (const auto& g : st.group_rows) {
            // The colour brings its own leading space, so a stock without one ends at the
            // thickness: "MDF 1.8 White" against "MDF 1.8".
            std::string stock = g.stock.material + " " + util::repr(g.stock.thickness) + (g.stock.color.empty() ? "" : " " + g.stock.color);
            out << util::format("  %s: %d parts on %d sheet(s) (%.1f%%)\n", stock, g.parts, g.sheets, g.util_pct);
        }
    } else {
        out << "no nesting layout: " << nest.reason << "\n";
    }
    out << "wrote " << csv.string() << ", " << panels.string() << ", " << (dir / "kitchen.morvel.json").string()
        << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("takeoff", kUsage, run_takeoff);
