// `morvel-host price OUTDIR`: the bundled kitchen built from its sketches as
// `build` builds it, then priced as a user would: the Pricing command
// opened, every body selected, OK pressed, once under the detailed model and
// once per linear metre; both closing summaries are printed. The home folder
// is OUTDIR/home, so the quotes and costing sheets land in
// OUTDIR/home/Documents/Morvel_Takeoffs (and the settings and the log there
// too, unless MORVEL_SETTINGS_DIR and MORVEL_LOG_DIR name other folders).
// The detailed quote is checked against a nest of the same parts: its sheets
// must be the nesting group rows' total, from the real pack, not an
// estimate. Exit status 1 when the kitchen does not build, a summary does
// not come up or the check fails.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include "driver.h"
#include "kitchen.h"
#include "model_run.h"
#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/test/controls.h"
#include "morvel/pricing/quote_tool.h"
#include "orvane/hosted/notch.h"
#include "orvane/hosted/visualization.h"
#include "takeoff/host_body.h"
#include "units.h"
#include "util/error_trail.h"

namespace {

constexpr const char* kUsage = "price OUTDIR";

using host::Ptr;
namespace fusion = host::fusion;

// Every body as a user picks it: the root's, then each placement's proxies.
std::vector<Ptr<fusion::BRepBody>> every_body(const Ptr<fusion::Design>& design) {
    std::vector<Ptr<fusion::BRepBody>> out;
    for (const auto& b : design->rootComponent()->bRepBodies()->snapshot()) out.push_back(b);
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (const auto& b : occ->bRepBodies()->snapshot()) out.push_back(b);
    return out;
}

// One press of the Pricing command's OK under `model`; the closing summary,
// or "" when none came up.
std::string press_pricing(const std::vector<Ptr<fusion::BRepBody>>& bodies, const std::string& model) {
    const std::size_t before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelPricing");
    for (const auto& b : bodies) run.select("pricingSelection", b);
    run.set_text("pricingProjectName", "Demo Kitchen");
    run.set_text("quoteCustomer", "The Demo Family");
    run.pick("pricingModel", model);
    run.ok();
    if (run.is_open()) run.cancel();
    const auto& boxes = host::test::message_boxes();
    for (std::size_t i = boxes.size(); i > before; --i)
        if (boxes[i - 1].title == morvel::quote_tool::TITLE) return boxes[i - 1].text;
    return boxes.size() > before ? boxes.back().text : "";
}

// The sheets of an independent nest of the same selection, as the job nests it.
int nested_sheets(const Ptr<fusion::Design>& design, const std::vector<Ptr<fusion::BRepBody>>& bodies) {
    const std::string unit = units::get_unit();
    takeoff::TakeoffGenerator gen(design, unit);
    const auto engine_bodies = takeoff::host_bodies(bodies);
    gen.extract_components_from_bodies(engine_bodies, std::set<std::string>{"countertop", "glass", "aluminum", "scene"});
    orvane::notch::bind_services(gen.services,
                                 {.resolve_body = orvane::visualization::resolve_by_identity(engine_bodies, bodies)});
    takeoff::NestOptions opt;
    std::tie(opt.sheet_width, opt.sheet_height) = units::default_sheet_cm(unit);
    opt.create_3d_visualization = false;
    opt.show_labels = false;
    gen.generate_nesting_layout("", opt);
    int sheets = 0;
    if (gen.nesting_stats)
        for (const auto& g : gen.nesting_stats->group_rows) sheets += g.sheets;
    return sheets;
}

int run_price(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host price: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(args[0]);
    if (!driver::make_outdir(dir / "home", "price", err)) return 1;
    ::setenv("HOME", (dir / "home").c_str(), 1);
    units::reset_cache();
    driver::RunningAddin addin("price", err);

    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = fusion::Design::cast(app->activeProduct());
    driver::kitchen::draw_example(design);
    const auto built = driver::kitchen::press_build(driver::kitchen::picks_of(design));
    if (built.refused || !built.shown) {
        err << "morvel-host price: the kitchen did not build\n";
        return 1;
    }
    out << "kitchen: " << built.text << "\n";
    const auto bodies = every_body(design);
    out << bodies.size() << " bodies selected\n";

    const std::string detailed = press_pricing(bodies, "Detailed (material + hardware + labor)");
    out << "\n== detailed\n" << detailed << "\n";
    const std::string linear = press_pricing(bodies, "Per linear metre");
    out << "\n== per linear metre\n" << linear << "\n";
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    if (detailed.rfind("Quote", 0) != 0 || linear.rfind("Quote", 0) != 0) {
        err << "morvel-host price: a quote did not come up\n";
        return 1;
    }
    std::smatch m;
    static const std::regex sheets_re(R"(\(([0-9]+) sheet\(s\))");
    const int quoted = std::regex_search(detailed, m, sheets_re) ? std::stoi(m[1]) : -1;
    const int nested = nested_sheets(design, bodies);
    if (detailed.find("ESTIMATED") != std::string::npos || quoted != nested) {
        err << "morvel-host price: the detailed quote does not price the real nest's sheets (" << quoted
            << " quoted, " << nested << " nested)\n";
        return 1;
    }
    out << "\nthe detailed quote prices the nest's " << nested << " sheet(s)\n";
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
