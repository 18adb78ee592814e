// `morvel-host post-gcode DESIGN OUTDIR [--laid-bodies]`: the Post G-code command on the
// user's kitchen. Its files go where every road command puts them
// (road_places.h: HOME at OUTDIR/home, a copy of the user's settings in
// OUTDIR/settings, the log at OUTDIR/logs unless MORVEL_LOG_DIR says
// otherwise), so that nothing lands outside OUTDIR. DESIGN is
// loaded, nested and prepared as `prepare-cam` does (the Prepare CAM
// command pressed with its defaults: one setup per sheet, with its drilling,
// grooves, pockets, cutout and tab removal, toolpaths generated); then Post
// G-code is opened, every setup kept ticked and the preselected post kept,
// and OK pressed. It prints the command's closing summary and the folder it
// would show (headless: recorded, never opened), and leaves
// OUTDIR/summary.txt, OUTDIR/cam.json (the CAM dump with every move, the work
// frames and stock, the NC programs and post calls; with --laid-bodies also
// each setup's parts as the model lays them, what a simulation of the
// G-code checks it against) and OUTDIR/programs.json (each NC program: its
// name, setup and operation ids).
// A nest whose gap is narrower than every cutter that reaches through one of
// its boards is refused before anything is prepared or posted. Exit status 1
// when a planned file was not posted (a partial run too) or a board with
// parts got no posted cut-out (named in the summary and RUN-ORDER.txt). A
// run whose programs, run sheet or files are not all written (a full disk,
// a post that failed) removes every file it wrote, said in one line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "prepare_cam_step.h"
#include "road_places.h"
#include "host/cam/cam.h"
#include "host/cam/nc_programs.h"
#include "host/core/application.h"
#include "host/cam/cam_dump.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/nc_post_tool.h"
#include "morvel/shell/shop_road.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
namespace cam = host::cam;

constexpr const char* kUsage = "post-gcode DESIGN OUTDIR [--laid-bodies]";

int run_post_gcode(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    const bool laid_bodies = args.size() == 3 && args[2] == "--laid-bodies";
    if (laid_bodies) args.pop_back();
    if (args.size() != 2) {
        err << "morvel-host post-gcode: needs a design file and an output folder\nusage: morvel-host " << kUsage
            << "\n";
        return 2;
    }
    const fs::path design = fs::absolute(args[0]);
    const fs::path dir = fs::absolute(args[1]);
    const auto places = driver::RoadPlaces::enter(dir, "post-gcode", err);
    if (!places) return 1;
    // The host is headless: "Open the folder when done" is recorded, not run.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    // Where the road nests itself, its cut list goes where a user's does,
    // into the takeoffs folder the sheets and programs are written below.
    auto kitchen = driver::cam::NestedKitchen::make(design, util::documents_dir() / "Morvel_Takeoffs", "post-gcode", out,
                                                    err);
    if (!kitchen) {
        places->refused(err);
        return 1;
    }
    // The post gcode_prefs.json asks for is the post used, or nothing is
    // posted: a name that is no post is refused with the posts there are.
    const auto unknown_post = [&] {
        return morvel::gcode_plan::unknown_post_line(
            morvel::nc_post_tool::_list_posts(morvel::nc_post_tool::_cam()).first, morvel::gcode_plan::load_prefs().post);
    };
    const auto prefs_file = (places->user_settings() / "gcode_prefs.json").string();
    if (const auto why = unknown_post()) {
        err << "morvel-host post-gcode: " << prefs_file << ": " << *why << "\n";
        kitchen.reset();
        places->refused(err);
        return 1;
    }
    // A nest no cutter can cut out is refused before anything is machined.
    if (const auto refusal = morvel::shop_road::cutout_refusal(kitchen->design(), driver::cam::NEST_AGAIN)) {
        err << "morvel-host post-gcode: " << *refusal << "\n";
        // The add-in stops first: the refusal then leaves nothing.
        kitchen.reset();
        places->refused(err);
        return 1;
    }
    // An earlier run's programs are not read with this run's.
    places->clear_earlier(out);
    const auto prepared = driver::cam::press_prepare_cam(*kitchen, "post-gcode", out, err);
    if (!prepared.ok || !prepared.product) return 1;
    // A program whose cutout runs into the next part is never posted.
    if (prepared.too_close_pairs > 0) {
        err << "morvel-host post-gcode: parts are nested closer than the cutter (see the Prepare CAM summary); "
               "nothing posted\n";
        return 1;
    }

    // The posts of the document's own post folders are known once it has
    // its CAM product.
    if (const auto why = unknown_post()) {
        err << "morvel-host post-gcode: " << prefs_file << ": " << *why << "\n";
        places->failed("the post gcode_prefs.json names is none of the posts", err);
        return 1;
    }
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
    for (const auto& f : morvel::nc_post_tool::detail::opened_folders()) out << "folder to show (headless, not opened): " << f.string() << "\n";

    auto product = morvel::nc_post_tool::_cam();
    if (!product) {
        err << "morvel-host post-gcode: the document has no CAM product\n";
        return 1;
    }
    util::OrderedJson programs = util::OrderedJson::array();
    for (const auto& p : *product->ncPrograms()) {
        util::OrderedJson jp;
        jp["name"] = p->name();
        const auto ops = p->operations();
        jp["setup"] = ops.empty() ? std::string() : ops.front()->parentSetup()->name();
        jp["operations"] = util::OrderedJson::array();
        for (const auto& op : ops) jp["operations"].push_back(op->operationId());
        programs.push_back(jp);
    }
    // The run's own count: every planned file posted, or the run failed.
    long posted = -1, planned = -1;
    bool ok = std::sscanf(summary.c_str(), "Posted %ld of %ld ", &posted, &planned) == 2 && posted == planned &&
              planned > 0;
    // Why the run's programs are not a whole set, when they are not.
    std::string incomplete;
    if (!ok) {
        err << "morvel-host post-gcode: not every planned file was posted\n";
        incomplete = "not every planned file was posted";
    }
    // A run that leaves parts in their board is no success, whatever it posted.
    if (summary.find(std::string(": ") + morvel::gcode_plan::NOT_CUT_OUT + " - ") != std::string::npos) {
        err << "morvel-host post-gcode: boards left uncut (see the summary and RUN-ORDER.txt)\n";
        ok = false;
    }
    if (summary.find("RUN-ORDER.txt not written") != std::string::npos) {
        err << "morvel-host post-gcode: the run sheet was not written\n";
        ok = false;
        if (incomplete.empty()) incomplete = "the run sheet was not written";
    }
    // The CAM dump goes to its file a setup at a time: a large kitchen's
    // every move is never held whole.
    const util::Pieces dump = [&](const std::function<void(std::string_view)>& put) {
        host::test::cam_dump_text(product, {.moves = true, .bodies = laid_bodies}, put);
    };
    for (const auto& [name, pieces] :
         {std::pair<std::string, util::Pieces>{"programs.json", [&](const auto& put) { put(programs.dump(1)); }},
          {"cam.json", dump},
          {"summary.txt", [&](const auto& put) { put(summary + "\n"); }}}) {
        if (!incomplete.empty()) break;
        const auto w = util::atomic_write_pieces(dir / name, pieces);
        if (!w) {
            err << "morvel-host post-gcode: " << name << ": " << w.error << "\n";
            ok = false;
            incomplete = name + " was not written";
        }
    }
    // Programs without their run sheet, or a run sheet naming programs that
    // are not there, would be cut from as if whole: the run's files go.
    if (!incomplete.empty()) places->failed(incomplete, err);
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("post-gcode", kUsage, run_post_gcode);
