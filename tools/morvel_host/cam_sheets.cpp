// `morvel-host cam-sheets OUTDIR`: CAM preparation's front on the bundled
// kitchen. The kitchen is built and nested with a 6 mm cut gap (the CAM
// subcommands' shared step, nested_kitchen.h; the cut list's files go to
// OUTDIR/cutlist) with the settings folder at OUTDIR/settings, so the cut
// list saves its nest parameters there. Every nested layout's occurrence is
// handed to the selection resolution whole, as the Prepare CAM selection
// input hands a picked layout. Per picked sheet it prints the board, its
// parts (name, place and size in mm on the board, quarter turns, feature
// records), writes OUTDIR/<safe layout>/sheets/<sheet name>.dxf and chooses
// the sheet's tools from the tool libraries (drills per hole diameter, the
// hinge-cup end mill); then the cutout bit, the run's notes, the TIMING
// lines, and the nest parameters as saved and as read back from the file by
// a new session. Exit status 1 when nothing resolves or a sheet's DXF fails.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/parameters.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/part_records.h"
#include "morvel/cam/run_context.h"
#include "morvel/cam/sheet_records.h"
#include "morvel/cam/tool_inventory.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/core/state.h"
#include "orvane/dxf.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/pyvalue.h"
#include "util/report.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;
namespace rules = morvel::toolpath_rules;

constexpr const char* kUsage = "cam-sheets OUTDIR";

// "6 mm flat end mill (no. 4)", from the tool's own parameters.
std::string tool_text(const ms::ToolPtr& t) {
    if (!t) return "none";
    std::string text = "tool";
    std::string number;
    try {
        auto params = t->parameters();
        if (auto p = params->itemByName("tool_description"))
            if (auto s = host::cam::StringParameterValue::cast(p->value())) text = s->value();
        if (auto p = params->itemByName("tool_number"))
            if (auto n = host::cam::IntegerParameterValue::cast(p->value())) number = std::to_string(n->value());
    } catch (const std::exception&) {
        text = "tool (unreadable: " + util::error_text(std::current_exception()) + ")";
    }
    return number.empty() ? text : text + " (no. " + number + ")";
}

std::string mm(double cm) { return util::format("%g", rules::round_mm(cm) * 10); }

std::string pair_text(const rules::NestParams& p) {
    auto one = [](const std::optional<double>& v) { return v ? util::repr(*v) : std::string("none"); };
    return "(" + one(p.cut_gap ? std::optional<double>(p.cut_gap->cm()) : std::nullopt) + ", " + one(p.margin_cm) + ")";
}

// "shelf_pin 4, hinge_plate 2", kinds in first-seen order.
std::string kinds_of(const util::OrderedJson& feats) {
    std::vector<std::pair<std::string, int>> kinds;
    for (const auto& f : feats) {
        const std::string type = f.contains("type") && f["type"].is_string() ? f["type"].get<std::string>() : "?";
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == type; });
        if (it == kinds.end())
            kinds.emplace_back(type, 1);
        else
            ++it->second;
    }
    std::string out;
    for (const auto& [type, n] : kinds) out += (out.empty() ? "" : ", ") + type + " " + std::to_string(n);
    return out;
}

int run_cam_sheets(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host cam-sheets: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = fs::absolute(args[0]);
    if (!driver::make_outdir(dir, "cam-sheets", err)) return 1;
    // The cut list saves its nest parameters into the settings folder: here
    // the run's own.
    const fs::path settings = dir / "settings";
    ::setenv("MORVEL_SETTINGS_DIR", settings.c_str(), 1);
    out << "settings folder: " << settings.string() << "\n";

    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", "cam-sheets", out, err);
    if (!kitchen) return 1;

    // Every layout picked whole.
    const std::vector<std::string> sel_paths = kitchen->layout_paths();
    out << "picked: " << sel_paths.size() << " layout(s) whole\n";

    ms::ReadCaches caches;  // what this walk reads, as Prepare CAM reads it
    ms::detail::Laps laps;
    const auto picked = ms::_resolve_selection(kitchen->design(), sel_paths);
    laps.lap("resolve selection");
    if (picked.empty()) {
        err << "morvel-host cam-sheets: the selection is not part of a nest layout\n";
        return 1;
    }
    out << picked.size() << " sheet(s) resolved\n";

    util::Report report;
    const orvane::CutGap gap = ms::nest_cut_gap(picked).value_or(driver::cam::ROAD_CUT_GAP);
    // The cutout end mill as Prepare CAM proposes it for the nest's gap, with
    // the common line on as the command runs it.
    const auto cutout = ms::_find_cutout_endmill(&caches, gap, ms::cutter_for_gap(&caches, gap), true, report);
    laps.lap("tool libraries");

    bool failed = false;
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& sheet : picked) names.push_back({sheet.lay->name, sheet.board_occ->component()->name()});
    const std::vector<std::string> stems = ms::_sheet_stems(names);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        const auto& sheet = picked[i];
        const std::string board_name = sheet.board_occ->component()->name();
        const auto& bb = sheet.board_bb;
        out << util::format("sheet %d/%d \"%s\" of \"%s\": %s x %s x %s mm, %d part(s)\n", static_cast<int>(i + 1),
                            static_cast<int>(picked.size()), board_name, sheet.lay->name, mm(bb[3] - bb[0]),
                            mm(bb[4] - bb[1]), mm(bb[5] - bb[2]), static_cast<int>(sheet.parts.size()));
        try {
            const auto recs = ms::_read_sheet(&caches, sheet);  // afresh, as the setup run reads a sheet
            laps.lap("read parts");
            util::OrderedJson all_feats = util::OrderedJson::array();
            for (std::size_t k = 0; k < sheet.parts.size(); ++k) {
                const auto& r = recs.sheet.rectangles[k];
                const auto tags = ms::_part_tags(&caches, sheet.parts[k].first);
                for (const auto& f : *tags.feats) all_feats.push_back(f);
                out << util::format("  part \"%s\": x=%.1f y=%.1f w=%.1f h=%.1f turns=%d records=%d%s%s\n",
                                    r.name.value_or("Part"), r.x, r.y, r.width, r.height,
                                    static_cast<int>(r.turns.value_or(0)), static_cast<int>(tags.feats->size()),
                                    tags.feats->empty() ? "" : " ", tags.feats->empty() ? "" : "(" + kinds_of(*tags.feats) + ")");
            }
            const fs::path file = dir / ms::_safe_name(sheet.lay->name) / "sheets" / (stems[i] + ".dxf");
            fs::create_directories(file.parent_path());
            std::vector<std::string> dropped;
            orvane::dxf::write_dxf(file, orvane::dxf::sheet_entities(recs.sheet, {.features_by_rect = &recs.feats_map,
                                                                                  .scale = ms::detail::CM2MM,
                                                                                  .warnings = &dropped}));
            laps.lap("dxf");
            out << "  dxf: " << file.string() << (recs.feats_map.empty() && !recs.sheet.rectangles.empty()
                                                       ? " (outlines and labels only: no feature records)"
                                                       : "")
                << "\n";
            for (const auto& d : dropped) out << "  dxf warning: " << d << "\n";

            // The sheet's tools: a drill per hole diameter (an end mill when
            // the libraries hold no drill), the hinge-cup end mill.
            const auto bores = rules::classify_tagged_features(all_feats);
            std::set<double> holes(bores.other.begin(), bores.other.end());
            holes.insert(bores.pilots.begin(), bores.pilots.end());
            for (const double d : holes) {
                const std::string what = "\xC3\x98" + mm(d) + " mm drill";
                auto t = ms::_find_library_tool(&caches, d, {"drill"}, report, what, d + 0.005);
                if (!t) t = ms::_find_library_tool(&caches, d, {"flat end mill"}, report, what, d);
                out << "  tool for \xC3\x98" << mm(d) << " mm holes: " << tool_text(t) << "\n";
            }
            if (!bores.cups.empty())
                out << "  tool for the hinge cups: " << tool_text(ms::_find_cup_tool(&caches, cutout, report, board_name)) << "\n";
            laps.lap("tool choice");
        } catch (const std::exception&) {
            report.note(util::format("  \xE2\x80\xA2 %s DXF failed (%s)", board_name, util::error_text(std::current_exception())));
            failed = true;
        }
    }
    out << "cutout bit for the " << mm(gap.cm()) << " mm cut gap: " << tool_text(cutout) << "\n";
    for (const auto& n : report.notes) out << "note: " << n << "\n";
    for (const auto& line : laps.lines()) out << line << "\n";
    out << laps.summary() << "\n";
    caches.new_run();

    // The nest parameters the cut list saved, and what a new session reads.
    out << "nest parameters saved: " << pair_text(ms::load_nest_params()) << " in "
        << ms::_nest_params_path().string() << "\n";
    morvel::state::_last_nest_margin_cm.reset();
    out << "nest parameters read back by a new session: " << pair_text(ms::load_nest_params()) << "\n";
    return failed ? 1 : 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("cam-sheets", kUsage, run_cam_sheets);
