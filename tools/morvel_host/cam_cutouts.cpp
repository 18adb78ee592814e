// `morvel-host cam-cutouts OUTDIR`: CAM preparation's cut-out operations on
// the bundled kitchen. The kitchen is built and nested with a 6 mm cut gap
// (the CAM subcommands' shared step, nested_kitchen.h; the cut list's files
// go to OUTDIR/cutlist), with the log folder at OUTDIR/logs. Every nested
// layout is handed whole to the selection resolution; the run context is
// emptied, the cutout bit chosen from the tool libraries, orphan setups
// removed and the earlier-run index read; then per resolved sheet: its
// earlier setup, guide sketch and plane cleaned; the milling setup over its
// parts with stock and work coordinates; each part's seeds, outline ring and
// rectangle read from its faces; the holding tabs of the rectangular parts
// (every corner) and their removal passes at the cutter's centre, drawn into
// the sheet's guide sketch; the cutout of those parts at their planned tabs,
// the chain pass that severs those tabs, an evenly tabbed cutout with its
// band pass for the other parts, and a tab-free cutout of the through
// openings. The toolpaths are generated, the first sheet's parameter dumps
// written to the log folder, and each sheet's setup and operations printed
// with the parameters that differ from a fresh one's, then the run's notes,
// the missed parameters and the timing. OUTDIR/cam.json is the host's CAM
// dump with, per setup, its parts (name, bottom outline from the faces,
// planned tab points) and the guide sketch's points read back. Exit status 1
// when a step fails or an operation has no toolpath.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/test/cam_dump.h"
#include "morvel/cam/cutout_ops.h"
#include "morvel/cam/guide_sketch.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/op_params.h"
#include "morvel/cam/part_geometry.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/cam/tool_inventory.h"
#include "morvel/cam/toolpath_rules.h"
#include "util/clock.h"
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
constexpr double kBitCm = driver::cam::CUT_GAP_CM;
constexpr double kTabWidthCm = 1.0;
constexpr double kTabHeightCm = 0.5;
constexpr double kBelowCm = -0.1;  // the cut runs 1 mm into the spoil board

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
nlohmann::ordered_json outline_of(const Ptr<fusion::BRepBody>& b) {
    auto pts = nlohmann::ordered_json::array();
    auto loops = ms::_bottom_outer_loops(b);
    if (loops.spanning.empty()) return pts;
    for (const auto& s : loops.spanning.front().segments())
        if (s.kind == "line") pts.push_back({{s.line[0], s.line[1]}, {s.line[2], s.line[3]}});
    return pts;
}

nlohmann::ordered_json points_json(const std::vector<rules::Point>& pts) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& p : pts) out.push_back({p[0], p[1]});
    return out;
}

struct SheetRun {
    std::string label;
    Ptr<cam::Setup> setup;
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    nlohmann::ordered_json guide = nullptr;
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
    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", "cam-cutouts", out, err);
    if (!kitchen) return 1;

    auto app = host::core::Application::get();
    auto product = cam::CAM::cast(ms::_get_cam_product(app));
    if (!product) {
        err << "morvel-host cam-cutouts: the document has no CAM product\n";
        return 1;
    }

    // Every nested layout picked whole, as the Prepare CAM selection hands a
    // picked layout over.
    std::vector<std::string> sel_paths;
    for (const auto& s : kitchen->sheets()) {
        const std::string path = s.layout->fullPathName();
        if (std::find(sel_paths.begin(), sel_paths.end(), path) == sel_paths.end()) sel_paths.push_back(path);
    }
    ms::_new_run();
    ms::detail::Laps laps;
    const auto picked = ms::_resolve_selection(kitchen->design(), sel_paths);
    laps.lap("resolve selection");
    ms::Notes notes;
    const auto bit = ms::_find_flat_endmill(kBitCm, notes, kBitCm);
    if (picked.empty() || !bit || ms::_tool_dia_cm(bit) != kBitCm) {
        err << "morvel-host cam-cutouts: " << (picked.empty() ? "no nested sheet resolved" : "no 6 mm end mill")
            << "\n";
        return 1;
    }
    auto root = ms::_design_root(app);
    ms::EarlierIndex index;
    if (root) {
        ms::_clear_orphan_setups(product, root, notes);
        index = ms::_earlier_index(product, root);
    }
    laps.lap("clear earlier runs");

    bool ok = true;
    std::vector<SheetRun> runs;
    std::vector<fs::path> dumps;
    const double half = rules::tab_removal_half_cm(kTabWidthCm);
    for (const auto& sheet : picked) {
        SheetRun run;
        run.label = sheet.lay->name + " / " + sheet.board_occ->component()->name();
        const std::string& label = run.label;
        ms::Bodies parts;
        for (const auto& [part, box] : sheet.parts)
            for (std::size_t i = 0; i < part.body_count(); ++i)
                if (auto b = part.body(i)) parts.push_back(b);
        if (parts.empty()) {
            out << label << ": no parts\n";
            continue;
        }
        ms::_new_sheet();
        if (root) ms::_clear_earlier_runs(product, root, label, notes, &index);
        laps.lap("clear earlier runs");

        auto in = product->setups()->createInput(cam::OperationTypes::MillingOperation);
        in->models(std::vector<Ptr<host::core::Base>>(parts.begin(), parts.end()));
        run.setup = product->setups()->add(in);
        run.setup->name(label);
        auto prm = run.setup->parameters();
        ms::_set_first(prm, {{"job_stockMode", "'default'"}});
        ms::_set_first(prm, {{"job_stockOffsetMode", "'simple'"}});
        ms::_set_first(prm, {{"job_stockOffsetSides", "10.0 mm"}});
        ms::_set_first(prm, {{"job_stockOffsetTop", "0.0 mm"}});
        ms::_assign_choice_by_name(prm, "wcs_origin_mode", "stockPoint");
        const ms::BoardBox board_bb{sheet.board_bb.lo, sheet.board_bb.hi};
        ms::_orient_wcs_y_long(prm, sheet.board_occ, board_bb, label, notes);
        ms::_set_origin_lower_left(prm, label, notes);
        if (runs.empty())
            if (auto p = ms::_dump_setup_params(run.setup, label)) dumps.push_back(*p);

        // Per part: its seeds and outline; tabs at every corner of the
        // rectangular ones, each with a removal pass at the cutter's centre.
        ms::Bodies planned, even, openings;
        std::vector<rules::Point> tab_points;
        std::vector<rules::Chain> chains;
        double z0 = 0.0, depth = 0.0;
        for (const auto& part : parts) {
            ms::Reasons why;
            const auto seeds = ms::_bottom_profile_edges(part, &why);
            nlohmann::ordered_json pj = {{"name", part->name()}, {"outline", outline_of(part)}};
            if (seeds->outer.empty()) {
                notes.push_back(label + ": " + part->name() + " has no usable outline (" +
                                (why.empty() ? std::string("no bottom perimeter") : util::join(why, "; ")) +
                                ") — cut it by hand.");
                pj["tabs"] = nlohmann::ordered_json::array();
                run.parts.push_back(pj);
                ok = false;
                continue;
            }
            if (!seeds->inner_through.empty()) openings.push_back(part);
            const auto ring = ms::_bottom_outline_ring(part);
            std::optional<rules::Box> rect = ring ? rules::rect_from_ring(*ring) : std::nullopt;
            if (!ring)
                if (auto r = ms::_rect_bottom_outline(part, &why)) rect = rules::Box{(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
            const double zb = ms::_body_zmin(part);
            if (planned.empty() && even.empty()) z0 = zb;
            if (auto xy = ms::_scan(part)->box) depth = std::max(depth, (*xy)[5] - (*xy)[2]);
            if (!rect) {
                pj["tabs"] = nlohmann::ordered_json::array();
                run.parts.push_back(pj);
                even.push_back(part);
                continue;
            }
            const rules::Box box = *rect;
            const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
            const auto plan = rules::tab_layout(x0, y0, x1, y1);
            for (const auto& r : rules::tab_removal_segments(x0, y0, x1, y1, plan.points, half, 0.05, kTabWidthCm))
                if (r.seg) chains.push_back(rules::offset_polyline({(*r.seg)[0], (*r.seg)[1]}, kBitCm / 2));
            tab_points.insert(tab_points.end(), plan.points.begin(), plan.points.end());
            pj["tabs"] = points_json(plan.points);
            run.parts.push_back(pj);
            planned.push_back(part);
        }

        const ms::ContourCutout common{.bottom_height_cm = kBelowCm,
                                       .tabs = true,
                                       .tab_width_cm = kTabWidthCm,
                                       .tab_height_cm = kTabHeightCm,
                                       .tool_dia_cm = kBitCm,
                                       .cut_depth_cm = depth};
        auto guide = planned.empty() ? std::nullopt
                                     : ms::_build_guide_sketch(app, chains, tab_points, z0, label, notes, &laps);
        laps.lap("guide sketch");
        if (guide) {
            util::OrderedJson status = util::OrderedJson::object();
            auto cut = common;
            cut.tab_points = guide->points;
            cut.tab_status = &status;
            ok = ms::_add_contour_op(run.setup, planned, bit, kBitCm, label, notes, cut) && ok;
            if (status["mode"] == "planned") {
                ok = ms::_add_tab_removal_chains_op(run.setup, guide->chain_lines, bit, kTabWidthCm, kTabHeightCm,
                                                    kBitCm, label, notes, {.compensation = "off"}) == 1 &&
                     ok;
            } else {
                even.insert(even.end(), planned.begin(), planned.end());
            }
            auto pts = nlohmann::ordered_json::array();
            for (const auto& p : guide->points) {
                auto g = p->worldGeometry();
                pts.push_back({g->x(), g->y(), g->z()});
            }
            run.guide = {{"sketch", guide->sketch->name()}, {"points", pts}};
        } else {
            even.insert(even.end(), planned.begin(), planned.end());
        }
        if (!even.empty()) {
            auto cut = common;
            cut.display = "Cutout (even tabs)";
            ok = ms::_add_contour_op(run.setup, even, bit, kBitCm, label, notes, cut) && ok;
            ok = ms::_add_tab_removal_op(run.setup, even, bit, kTabHeightCm, label, notes) == 1 && ok;
        }
        if (!openings.empty())
            ok = ms::_add_contour_op(run.setup, {}, bit, kBitCm, label, notes,
                                     {.bottom_height_cm = kBelowCm,
                                      .tool_dia_cm = kBitCm,
                                      .cut_depth_cm = depth,
                                      .display = "Cutout (openings)",
                                      .inner_only_bodies = openings}) &&
                 ok;
        laps.lap("cut-out operations");
        if (runs.empty())
            if (auto p = ms::_dump_op_params(run.setup, label)) dumps.push_back(*p);
        runs.push_back(std::move(run));
    }

    std::vector<Ptr<cam::Setup>> setups;
    for (const auto& r : runs) setups.push_back(r.setup);
    const int generated = driver::cam::generate_and_wait(product, setups, "cam-cutouts", err);
    if (generated < 0) return 1;
    laps.lap("toolpaths");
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
        js["parts"] = nlohmann::ordered_json::array();
        js["guide"] = nullptr;
        for (const auto& r : runs)
            if (js["name"] == r.label) {
                js["parts"] = r.parts;
                js["guide"] = r.guide;
            }
    }

    out << "notes:\n";
    for (const auto& n : notes) out << "  " << n << "\n";
    std::set<std::string> misses(ms::detail::RUN.param_misses.begin(), ms::detail::RUN.param_misses.end());
    out << "parameters not set: "
        << (misses.empty() ? std::string("none") : util::join(std::vector<std::string>(misses.begin(), misses.end()), ", "))
        << "\n";
    for (const auto& p : dumps) out << "wrote " << p.string() << "\n";
    out << laps.summary() << "\n";
    ms::_new_run();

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
