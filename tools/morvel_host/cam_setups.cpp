// `morvel-host cam-setups OUTDIR`: CAM preparation's setup driver on the
// bundled kitchen. The kitchen is built and nested with a 6 mm cut gap (the
// CAM subcommands' shared step, nested_kitchen.h; the cut list's files go to
// OUTDIR/cutlist), with the settings folder at OUTDIR/settings and the log
// folder at OUTDIR/logs. Every nested layout is picked whole, and
// `_create_cam_setups` runs as the Prepare CAM execute step calls it with the
// dialog's defaults: the bit and the stock side offset seeded from the
// nesting run's cut gap and edge margin, no skin, hinge cups as 2D pockets,
// holding tabs 10 x 5 mm triangular, straight bit, common line on, plunge
// entry, toolpaths generated. It prints the run's notes and, per sheet, the
// setup and its operations in tool-block order with their tools, the
// parameters CAM preparation writes and the machining time (rapids 20 m/min,
// 10 s a tool change). It leaves cam_diagnostic.txt in OUTDIR/logs,
// OUTDIR/cam.json (the CAM dump with every move) and OUTDIR/design.morvel.json
// (the nested design, which the driver's test reads the parts from). Exit
// status 1 when nothing resolves or no setup was made.
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/core/application.h"
#include "host/fusion/exchange.h"
#include "host/cam/cam_dump.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/nc_post_tool.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/setup_driver.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;
namespace cam = host::cam;

constexpr const char* kUsage = "cam-setups OUTDIR";
constexpr double kRapidCmPerS = 100.0 / 3.0;  // 20 m/min
constexpr double kToolChangeS = 10.0;

// The parameters CAM preparation writes, as the operation holds them.
constexpr const char* kShown[] = {"holeMode",         "holeDiameterMinimum", "holeDiameterMaximum", "cycleType",
                                  "incrementalDepth", "topHeight_mode",      "bottomHeight_mode",   "bottomHeight_offset",
                                  "doMultipleDepths", "maximumStepdown",     "compensation",        "compensationType",
                                  "rampType",         "doRamp",              "group_tabs",          "tabShape",
                                  "tabPositioning",   "tabsPerContour",      "tabWidth",            "tabHeight"};

std::string tool_text(const host::Ptr<cam::Operation>& op) {
    const auto t = morvel::nc_post_tool::_tool_of(op);
    if (t.number == 0 && t.dia_mm == 0.0) return "no tool";
    return util::format("T%d \xC3\x98%g mm %s (%s)", t.number, t.dia_mm, t.type, t.desc);
}

std::string seconds_text(double s) { return util::format("%d:%02d", static_cast<int>(s) / 60, static_cast<int>(s) % 60); }

int run_cam_setups(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host cam-setups: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = fs::absolute(args[0]);
    if (!driver::make_outdir(dir, "cam-setups", err)) return 1;
    ::setenv("MORVEL_SETTINGS_DIR", (dir / "settings").c_str(), 1);
    ::setenv("MORVEL_LOG_DIR", (dir / "logs").c_str(), 1);

    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", "cam-setups", out, err);
    if (!kitchen) return 1;

    const std::vector<std::string> sel_paths = kitchen->layout_paths();
    // As the execute step: the selection resolved, the run reading through
    // caches of its own.
    const auto picked = ms::_resolve_selection(kitchen->design(), sel_paths);
    if (picked.empty()) {
        err << "morvel-host cam-setups: the selection is not part of a nest layout\n";
        return 1;
    }
    out << "picked: " << sel_paths.size() << " layout(s) whole, " << picked.size() << " sheet(s)\n";

    // The dialog's defaults.
    const auto seeds = ms::load_nest_params();
    // The gap the nest was packed with; the cutter the fit rule picks for it.
    const std::optional<orvane::CutGap> cut_gap = ms::nest_cut_gap(picked);
    ms::CamSetupOptions o;
    o.progress_cb = [&](const std::string& msg) {
        out << "progress: " << msg << "\n";
        return true;
    };
    o.side_offset_cm = seeds.margin_cm.value_or(0.0);
    o.stepdown_cm = 0.0;
    o.bottom_height_cm = morvel::toolpath_rules::CUTOUT_BELOW_UNDERSIDE_CM;
    o.finish_passes = 0;
    o.hinge_mode = ms::HingeCut::Pocket;
    o.hold_mode = ms::HoldMode::Tabs;
    o.tab_width_cm = morvel::toolpath_rules::TAB_WIDTH_DEFAULT_CM;
    o.tab_height_cm = morvel::toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
    o.tab_count = 4;
    o.tab_shape = "triangular";
    o.tabs_small_only = false;
    o.onion_skin_cm = morvel::toolpath_rules::ONION_SKIN_DEFAULT_CM;
    o.compression = false;
    o.common_line = true;
    o.entry = "plunge";
    o.generate_toolpaths = true;
    auto app = host::core::Application::get();
    const auto result = ms::_create_cam_setups(app, picked, 0.0, cut_gap, o);

    out << util::format("Manufacture setups created: %d (toolpath ops: %d)\n", result.n_ok, result.n_ops);
    for (const auto& n : result.notes) out << "  \xE2\x80\xA2 " << n << "\n";

    auto product = cam::CAM::cast(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    if (!product) {
        err << "morvel-host cam-setups: the document has no CAM product\n";
        return 1;
    }
    for (const auto& s : *product->setups()) {
        out << "setup \"" << s->name() << "\"\n";
        double total = 0.0;
        bool timed = true;
        int k = 0;
        for (const auto& op : *s->operations()) {
            out << util::format("  %2d. %s [%s] %s\n", ++k, op->name(), op->strategy(), tool_text(op));
            for (const char* name : kShown)
                if (auto p = op->parameters()->itemByName(name)) out << "        " << name << " = " << p->expression() << "\n";
            try {
                const double t = product->getMachiningTime(op, 100, kRapidCmPerS, 0)->machiningTime();
                out << "        time " << seconds_text(t) << "\n";
            } catch (const std::exception&) {
                timed = false;
                out << "        time: no toolpath (" << host::test::toolpath_reason(op) << ")\n";
            }
        }
        if (timed && s->operations()->count() > 0) {
            total = product->getMachiningTime(s, 100, kRapidCmPerS, kToolChangeS)->machiningTime();
            out << "  machining time " << seconds_text(total) << "\n";
        }
    }
    out << "diagnostic: " << (morvel::log::base_dir() / "cam_diagnostic.txt").string() << "\n";

    bool ok = result.n_ok > 0;
    const auto dump = util::atomic_write(dir / "cam.json",
                                         host::test::cam_dump_json(product, {.moves = true,
                                                                             .rapid_cm_per_s = kRapidCmPerS,
                                                                             .tool_change_s = kToolChangeS})
                                             .dump(1));
    if (!dump) {
        err << "morvel-host cam-setups: cam.json: " << dump.error << "\n";
        ok = false;
    }
    try {
        host::fusion::saveDesign(kitchen->design(), dir / "design.morvel.json");
    } catch (const std::exception& e) {
        err << "morvel-host cam-setups: design.morvel.json: " << e.what() << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cam-setups", kUsage, run_cam_setups);
