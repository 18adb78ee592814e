// `morvel-host cam-cutouts OUTDIR`: CAM preparation's cut-out operations on
// the bundled kitchen. The kitchen is built and nested with a 6 mm cut gap
// (the CAM subcommands' shared step, nested_kitchen.h; the cut list's files
// go to OUTDIR/cutlist), with the log folder at OUTDIR/logs. Every nested
// layout is handed whole to the selection resolution, and the setup driver
// (`CamRun`) runs over the sheets as Prepare CAM runs it, with the options of
// a cut-out run: the 6 mm bit paired on the 6 mm gaps (common line), holding
// tabs 10 x 5 mm, cut 1 mm into the spoil board, holes and hinges left out,
// the parameter dumps asked for. The toolpaths are then generated here, and
// each sheet's setup and operations printed with the parameters that differ
// from a fresh one's, then the run's notes, the missed parameters and the
// dumps written. OUTDIR/cam.json is the host's CAM dump with, per setup, its
// parts (name, bottom outline from the faces, whether a centreline pass cuts
// part of it, the tab points the sheet's plan gave it), the tabs on the
// passes (shared parts' and centreline tabs) and the guide sketch's points
// read back. Exit status 1 when the run made no setup, a part has no outline
// to cut, or an operation has no toolpath.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/cam/cam_dump.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
namespace cam = host::cam;
namespace fusion = host::fusion;
namespace ms = morvel::machining_setup;
namespace rules = morvel::toolpath_rules;
using host::Ptr;

constexpr const char* kUsage = "cam-cutouts OUTDIR";
constexpr double kBitCm = morvel::toolpath_rules::DEFAULT_CUTOUT_BIT_CM;
constexpr double kTabWidthCm = morvel::toolpath_rules::TAB_WIDTH_DEFAULT_CM;
constexpr double kTabHeightCm = morvel::toolpath_rules::TAB_HEIGHT_DEFAULT_CM;
constexpr double kBelowCm = 0.1;  // the cut runs 1 mm into the spoil board

// The parameters of `prm` whose expression differs from `fresh`'s.
std::vector<std::pair<std::string, std::string>> written(const Ptr<cam::CAMParameters>& prm,
                                                         const Ptr<cam::CAMParameters>& fresh) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : *prm) {
        auto f = fresh ? fresh->itemByName(p->name()) : nullptr;
        if (!f || f->expression() != p->expression()) out.emplace_back(p->name(), p->expression());
    }
    return out;
}

// The part's bottom outline (world x, y; each straight edge's two ends, in
// the loop's order), read from its faces for the check.
util::OrderedJson outline_of(const Ptr<fusion::BRepBody>& b) {
    auto pts = util::OrderedJson::array();
    auto loops = ms::_bottom_outer_loops(nullptr, b);
    if (loops.spanning.empty()) return pts;
    for (const auto& s : loops.spanning.front().segments())
        if (s.kind == "line") pts.push_back({{s.line[0][0], s.line[0][1]}, {s.line[1][0], s.line[1][1]}});
    return pts;
}

util::OrderedJson points_json(const std::vector<rules::Point>& pts) {
    auto out = util::OrderedJson::array();
    for (const auto& p : pts) out.push_back({p[0], p[1]});
    return out;
}

struct SheetRun {
    std::string label;
    Ptr<cam::Setup> setup;
    util::OrderedJson parts = util::OrderedJson::array();
    util::OrderedJson pass_tabs = util::OrderedJson::array();
    util::OrderedJson guide = nullptr;
    bool outlines_ok = true;
};

// The setup driver as Prepare CAM runs it, keeping after each sheet what the
// check reads: the parts with their planned tabs and the guide's points.
class CutoutRun : public ms::CamRun {
public:
    using CamRun::CamRun;
    std::vector<SheetRun> runs;

protected:
    void _sheet_done(const SheetView& s) override { runs.push_back(sheet_run(s)); }

private:
    static SheetRun sheet_run(const SheetView& s) {
        SheetRun run;
        run.label = s.label;
        run.setup = s.setup;
        run.outlines_ok = s.plan._no_perim.empty();
        for (std::size_t i = 0; i < s.bodies.size(); ++i) {
            util::OrderedJson pj = {{"name", s.bodies[i]->name()},
                                         {"outline", outline_of(s.bodies[i])},
                                         {"shared", s.plan.is_open(i)}};
            const auto lay = s.plan.per_tab_layouts.find(i);
            pj["tabs"] = lay == s.plan.per_tab_layouts.end() || s.plan.is_open(i) ? util::OrderedJson::array()
                                                                                   : points_json(lay->second.points);
            run.parts.push_back(pj);
        }
        run.pass_tabs = points_json(s.plan.open_pt_specs);
        for (const auto& p : points_json(s.plan.cl_pts)) run.pass_tabs.push_back(p);
        if (s.guide) {
            auto pts = util::OrderedJson::array();
            for (const auto& p : s.guide->points) {
                auto g = p->worldGeometry();
                pts.push_back({g->x(), g->y(), g->z()});
            }
            run.guide = {{"sketch", s.guide->sketch->name()}, {"points", pts}};
        }
        return run;
    }
};

int run_cam_cutouts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host cam-cutouts: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = args[0];
    if (!driver::make_outdir(dir, "cam-cutouts", err) || !driver::make_outdir(dir / "logs", "cam-cutouts", err))
        return 1;
    // The run's log, and with it the parameter dumps, inside OUTDIR.
    ::setenv("MORVEL_LOG_DIR", (dir / "logs").c_str(), 1);
    ::setenv("MORVEL_CAM_DUMP", "1", 1);
    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", "cam-cutouts", out, err);
    if (!kitchen) return 1;

    auto app = host::core::Application::get();
    // Every nested layout picked whole, as the Prepare CAM selection hands a
    // picked layout over.
    const std::vector<std::string> sel_paths = kitchen->layout_paths();
    const auto picked = ms::_resolve_selection(kitchen->design(), sel_paths);
    if (picked.empty()) {
        err << "morvel-host cam-cutouts: no nested sheet resolved\n";
        return 1;
    }

    CutoutRun driver_run(app, picked, 0.0, orvane::CutGap::from_cm(kBitCm),
                         {.exclude_holes = true,
                          .exclude_hinges = true,
                          .bottom_height_cm = kBelowCm,
                          .hold_mode = ms::HoldMode::Tabs,
                          .tab_width_cm = kTabWidthCm,
                          .tab_height_cm = kTabHeightCm,
                          .common_line = true,
                          .generate_toolpaths = false});
    const auto result = driver_run.run();
    auto product = cam::CAM::cast(ms::_get_cam_product(app));
    if (!product || result.n_ok == 0) {
        err << "morvel-host cam-cutouts: " << (product ? "no setup made" : "the document has no CAM product") << "\n";
        for (const auto& n : result.notes) err << "  " << n << "\n";
        return 1;
    }
    auto& runs = driver_run.runs;
    bool ok = true;
    for (const auto& r : runs) ok = r.outlines_ok && ok;

    std::vector<Ptr<cam::Setup>> setups;
    for (const auto& r : runs) setups.push_back(r.setup);
    const int generated = driver::cam::generate_and_wait(product, setups, "cam-cutouts", err);
    if (generated < 0) return 1;
    out << generated << " operations in " << runs.size() << " setups generated\n";

    // What a fresh contour operation holds, to print what each one changed.
    auto fresh = product->setups()->createInput(cam::OperationTypes::MillingOperation);
    auto scratch = product->setups()->add(fresh);
    auto fresh_contour = scratch->operations()->createInput("contour2d")->parameters();

    for (const auto& r : runs) {
        out << "setup " << util::repr(r.label) << "\n";
        for (const auto& [name, e] : written(r.setup->parameters(), scratch->parameters()))
            out << "  " << name << " = " << e << "\n";
        for (const auto& op : *r.setup->operations()) {
            out << "  operation " << util::repr(op->name()) << " (" << op->strategy() << ")\n";
            for (const auto& [name, e] : written(op->parameters(), fresh_contour))
                out << "    " << name << " = " << e << "\n";
            auto lengths = host::test::toolpath_lengths(op);
            if (!op->hasToolpath() || !lengths) {
                out << "    no toolpath: " << host::test::toolpath_reason(op) << "\n";
                ok = false;
                continue;
            }
            out << util::format("    toolpath: %d moves, cutting %.1f cm\n", static_cast<int>(lengths->moves),
                                lengths->cutting);
        }
    }
    scratch->deleteMe();

    auto doc = host::test::cam_dump_json(product);
    doc["sheets"] = kitchen->sheets().size();
    for (auto& js : doc["setups"]) {
        js["parts"] = util::OrderedJson::array();
        js["guide"] = nullptr;
        js["pass_tabs"] = util::OrderedJson::array();
        for (const auto& r : runs)
            if (js["name"] == r.label) {
                js["parts"] = r.parts;
                js["guide"] = r.guide;
                js["pass_tabs"] = r.pass_tabs;
            }
    }

    out << "notes:\n";
    for (const auto& n : result.notes) out << "  " << n << "\n";
    std::set<std::string> misses(result.param_misses.begin(), result.param_misses.end());
    out << "parameters not set: "
        << (misses.empty() ? std::string("none") : util::join(std::vector<std::string>(misses.begin(), misses.end()), ", "))
        << "\n";
    for (const char* name : {"cam_setup_params.txt", "cam_op_params.txt"})
        if (fs::exists(dir / "logs" / name)) out << "wrote " << (dir / "logs" / name).string() << "\n";

    auto wrote = util::atomic_write(dir / "cam.json", util::indented_json(doc) + "\n");
    if (!wrote) {
        err << "morvel-host cam-cutouts: cannot write " << (dir / "cam.json").string() << ": " << wrote.error << "\n";
        return 1;
    }
    out << "wrote " << (dir / "cam.json").string() << "\n";
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cam-cutouts", kUsage, run_cam_cutouts);
