// `morvel-host post-gcode OUTDIR`: the Post G-code command on the bundled
// kitchen. HOME is OUTDIR/home, the settings folder OUTDIR/settings and the
// log folder OUTDIR/logs, so that nothing lands outside OUTDIR. The kitchen
// is built, nested and prepared for CAM (one setup per sheet, with its
// drilling, grooves, pockets, cutout and tab removal, toolpaths generated);
// then Post G-code is opened, every setup kept ticked and the preselected
// post kept, and OK pressed. It prints the command's closing summary and the
// G-code folder, and leaves OUTDIR/cam.json (the CAM dump with every move,
// the work frames and stock, the NC programs and post calls) and
// OUTDIR/programs.json (each NC program: its name, setup and operation ids)
// for the posting test. Exit status 1 when nothing was posted.
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "host/cam/cam.h"
#include "host/cam/nc_programs.h"
#include "host/core/application.h"
#include "host/test/cam_dump.h"
#include "host/test/command_driver.h"
#include "host/test/controls.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/nc_post_tool.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/setup_driver.h"
#include "morvel/cam/toolpath_rules.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;
namespace cam = host::cam;

constexpr const char* kUsage = "post-gcode OUTDIR";

// The kitchen's sheets prepared as Prepare CAM prepares them with its
// dialog's defaults; false with the reason on `err`.
bool prepare(const driver::cam::NestedKitchen& kitchen, std::ostream& out, std::ostream& err) {
    std::vector<std::string> sel_paths;
    for (const auto& s : kitchen.sheets()) {
        const std::string path = s.layout->fullPathName();
        if (std::find(sel_paths.begin(), sel_paths.end(), path) == sel_paths.end()) sel_paths.push_back(path);
    }
    ms::_new_run();
    const auto picked = ms::_resolve_selection(kitchen.design(), sel_paths);
    if (picked.empty()) {
        err << "morvel-host post-gcode: the selection is not part of a nest layout\n";
        return false;
    }
    const auto seeds = ms::load_nest_params();
    const double bit = seeds.cut_gap_cm && *seeds.cut_gap_cm > 0 ? *seeds.cut_gap_cm : 0.6;
    ms::CamSetupOptions o;
    o.progress_cb = [](const std::string&) { return true; };
    o.side_offset_cm = seeds.margin_cm.value_or(0.0);
    o.hinge_mode = "pocket";
    o.hold_mode = "tabs";
    o.tab_width_cm = 1.0;
    o.tab_height_cm = 0.5;
    o.tab_count = 4;
    o.tab_shape = "triangular";
    o.onion_skin_cm = morvel::toolpath_rules::ONION_SKIN_DEFAULT_CM;
    o.common_line = true;
    o.entry = "plunge";
    o.generate_toolpaths = true;
    const auto result = ms::_create_cam_setups(host::core::Application::get(), picked, 0.0, bit, o);
    ms::_new_run();
    out << "prepared: " << result.n_ok << " setup(s), " << result.n_ops << " operation(s)\n";
    if (result.n_ok == 0) {
        err << "morvel-host post-gcode: CAM preparation made no setup\n";
        return false;
    }
    return true;
}

int run_post_gcode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "morvel-host post-gcode: needs an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = fs::absolute(args[0]);
    if (!driver::make_outdir(dir, "post-gcode", err)) return 1;
    std::error_code ec;
    fs::create_directories(dir / "home", ec);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("MORVEL_SETTINGS_DIR", (dir / "settings").c_str(), 1);
    ::setenv("MORVEL_LOG_DIR", (dir / "logs").c_str(), 1);

    auto kitchen = driver::cam::NestedKitchen::make(driver::cam::NestedKitchen::example(), dir / "cutlist", out, err);
    if (!kitchen) return 1;
    if (!prepare(*kitchen, out, err)) return 1;

    host::test::set_strict(false);
    const auto boxes_before = host::test::message_boxes().size();
    auto run = host::test::start_command(morvel::nc_post_tool::CMD_ID);
    if (!run.ok()) {
        err << "morvel-host post-gcode: the dialog refused OK\n";
        return 1;
    }
    const auto& boxes = host::test::message_boxes();
    if (boxes.size() == boxes_before) {
        err << "morvel-host post-gcode: the command showed no summary\n";
        return 1;
    }
    const std::string summary = boxes.back().text;
    out << summary << "\n";

    auto product = morvel::nc_post_tool::_cam();
    if (!product) {
        err << "morvel-host post-gcode: the document has no CAM product\n";
        return 1;
    }
    nlohmann::ordered_json programs = nlohmann::ordered_json::array();
    for (const auto& p : *product->ncPrograms()) {
        nlohmann::ordered_json jp;
        jp["name"] = p->name();
        const auto ops = p->operations();
        jp["setup"] = ops.empty() ? std::string() : ops.front()->parentSetup()->name();
        jp["operations"] = nlohmann::ordered_json::array();
        for (const auto& op : ops) jp["operations"].push_back(op->operationId());
        programs.push_back(jp);
    }
    bool ok = summary.rfind("Posted ", 0) == 0 && summary.rfind("Posted 0 ", 0) != 0;
    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{"programs.json", programs.dump(1)},
          {"cam.json", host::test::cam_dump_json(product, {.moves = true}).dump(1)},
          {"summary.txt", summary + "\n"}}) {
        const auto w = util::atomic_write(dir / name, text);
        if (!w) {
            err << "morvel-host post-gcode: " << name << ": " << w.error << "\n";
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("post-gcode", kUsage, run_post_gcode);
