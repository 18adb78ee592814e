// `morvel-host price DESIGN OUTDIR`: the user's kitchen taken to a nest by
// the shop road's loading step (morvel/shell/shop_road.h: a design with
// sketches built, a built design taken, both nested by the cut list with its
// own settings into OUTDIR/cutlist; a nested design taken nest and all),
// then priced as a user would: the Pricing command opened, every body of the
// kitchen selected (not the nest's boards and part copies), OK pressed, once
// under the detailed model and once per linear metre; both closing
// summaries are printed, with the nest priced. The home folder
// is OUTDIR/home, so the quotes and costing sheets land in
// OUTDIR/home/Documents/Morvel_Takeoffs (and the settings and the log there
// too, unless MORVEL_SETTINGS_DIR and MORVEL_LOG_DIR name other folders).
// The detailed quote is checked against that nest: its sheets must be the
// nest's boards, from the real pack, not an estimate. Exit status 1 when the
// design cannot be read, does not build or nests nothing, a summary does not
// come up or the check fails.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <system_error>
#include <vector>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/core/controls.h"
#include "morvel/pricing/quote_tool.h"
#include "morvel/shell/shop_road.h"
#include "units.h"

namespace {

constexpr const char* kUsage = "price DESIGN OUTDIR";

using host::Ptr;
namespace fusion = host::fusion;

// One press of the Pricing command's OK under `model`; the closing summary,
// or "" when none came up.
std::string press_pricing(const std::vector<Ptr<fusion::BRepBody>>& bodies, const std::string& project,
                          const std::string& model) {
    const std::size_t before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelPricing");
    run.select_all("pricingSelection", std::vector<Ptr<host::core::Base>>(bodies.begin(), bodies.end()));
    run.set_text("pricingProjectName", project);
    run.pick("pricingModel", model);
    run.ok();
    if (run.is_open()) run.cancel();
    const auto& boxes = host::test::message_boxes();
    for (std::size_t i = boxes.size(); i > before; --i)
        if (boxes[i - 1].title == morvel::quote_tool::TITLE) return boxes[i - 1].text;
    return boxes.size() > before ? boxes.back().text : "";
}

int run_price(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "morvel-host price: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path design_file = fs::absolute(args[0]);
    const fs::path dir = fs::absolute(args[1]);
    if (!driver::make_outdir(dir / "home", "price", err)) return 1;
    ::setenv("HOME", (dir / "home").c_str(), 1);
    units::reset_cache();
    driver::RunningAddin addin("price", err);

    namespace road = morvel::shop_road;
    const auto loaded = road::load_nested(design_file, {.output_dir = dir / "cutlist"},
                                          "morvel-host price", out, err);
    if (!loaded) return 1;
    const auto& design = loaded->design;
    const auto boards = road::nested_sheets(design);
    const std::string which = loaded->start == road::Start::take_nest
                                  ? "the nest of " + design_file.string() + " as it stands"
                                  : "the cut list's nest of " + design_file.string() + " (files in " +
                                        (dir / "cutlist").string() + ")";
    out << "nest: " << which << ", " << boards.size() << " board(s)\n";
    // The kitchen's own bodies: the nested layout's boards and part copies
    // would be priced twice.
    const auto bodies = road::kitchen_bodies(design);
    // The quote is titled after the job (the design's name, else its file's stem).
    const std::string project = road::job_name(design, design_file);
    out << bodies.size() << " bodies selected\n";

    const std::string detailed = press_pricing(bodies, project, "Detailed (material + hardware + labor)");
    out << "\n== detailed\n" << detailed << "\n";
    const std::string linear = press_pricing(bodies, project, "Per linear metre");
    out << "\n== per linear metre\n" << linear << "\n";
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    if (detailed.rfind("Quote", 0) != 0 || linear.rfind("Quote", 0) != 0) {
        err << "morvel-host price: a quote did not come up\n";
        return 1;
    }
    std::smatch m;
    static const std::regex sheets_re(R"(\(([0-9]+) sheet\(s\))");
    const int quoted = std::regex_search(detailed, m, sheets_re) ? std::stoi(m[1]) : -1;
    const int nested = static_cast<int>(boards.size());
    if (detailed.find("ESTIMATED") != std::string::npos || quoted != nested) {
        err << "morvel-host price: the detailed quote does not price the nest's boards (" << quoted << " quoted, "
            << nested << " on " << which << ")\n";
        return 1;
    }
    out << "\nthe detailed quote prices the " << nested << " board(s) of " << which << "\n";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "home" / "Documents" / "Morvel_Takeoffs", ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    out << "files:\n";
    for (const auto& f : files) out << "  " << f.string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("price", kUsage, run_price);
