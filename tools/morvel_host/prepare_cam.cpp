// `morvel-host prepare-cam DESIGN OUTDIR`: the Prepare CAM command as a user
// runs it on their kitchen. DESIGN is a design with sketches (built first),
// a built design (taken as it stands) or the cut list's nested design
// (machined nest and all); the first two are nested with a 6 mm cut gap (the
// CAM subcommands' shared step, nested_kitchen.h; the cut list's files go to
// OUTDIR/home/Documents/Morvel_Takeoffs). The files go where every road
// command puts them (road_places.h: HOME at OUTDIR/home, a copy of the user's
// settings in OUTDIR/settings, the log at OUTDIR/logs unless MORVEL_LOG_DIR
// says otherwise); a design it cannot take leaves nothing behind.
// Prepare CAM opens, every "Nest - ..." group is picked, the dialog keeps
// its defaults (the bit seeded from the nesting run's 6 mm cut gap) and OK
// is pressed (prepare_cam_step.h). It prints the command's closing summary
// and the DXF files it wrote, and leaves OUTDIR/cam.json (the host's CAM
// dump: one setup "<layout> / Sheet_N" per board with its toolpaths). The
// DXF files lie under OUTDIR/home/Documents/Morvel_Takeoffs. `cam-setups`
// remains the setup driver's own run. It lists only the DXF files this run
// wrote (an earlier run's files in the folder are not counted). A nest whose
// gap is narrower than every cutter that reaches through one of its boards
// is refused before Prepare CAM runs (one line with the command that nests
// it again). Exit status 1 when the command did not run through, made fewer
// setups or DXF files than there are boards, or left a board with parts
// without a cut-out (each named on stderr with why).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string_view>
#include <system_error>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "prepare_cam_step.h"
#include "road_places.h"
#include "run_files.h"
#include "host/cam/cam_dump.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/shell/shop_road.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "prepare-cam DESIGN OUTDIR";

int run_prepare_cam(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "morvel-host prepare-cam: needs a design file and an output folder\nusage: morvel-host " << kUsage
            << "\n";
        return 2;
    }
    const fs::path design = fs::absolute(args[0]);
    const fs::path dir = fs::absolute(args[1]);
    // The DXF export writes into the user's Documents: here, inside OUTDIR.
    const auto places = driver::RoadPlaces::enter(dir, "prepare-cam", err);
    if (!places) return 1;

    // Where the road nests itself, its cut list goes where a user's does,
    // into the takeoffs folder the sheets and programs are written below.
    auto kitchen = driver::cam::NestedKitchen::make(design, util::documents_dir() / "Morvel_Takeoffs", "prepare-cam", out,
                                                    err);
    if (!kitchen) {
        places->refused(err);
        return 1;
    }
    // A nest no cutter can cut out is refused before anything is machined.
    if (const auto refusal = morvel::shop_road::cutout_refusal(kitchen->design(), driver::cam::NEST_AGAIN)) {
        err << "morvel-host prepare-cam: " << *refusal << "\n";
        // The add-in stops first: the refusal then leaves nothing.
        kitchen.reset();
        places->refused(err);
        return 1;
    }
    const std::size_t boards = kitchen->sheets().size();
    // An earlier run's sheets are not read with this run's.
    places->clear_earlier(out);

    const fs::path takeoffs = util::documents_dir() / "Morvel_Takeoffs";
    const auto earlier = driver::files_under(takeoffs, ".dxf");
    const auto run = driver::cam::press_prepare_cam(*kitchen, "prepare-cam", out, err);
    if (!run.ok) return 1;
    out << run.summary << "\n";
    bool ok = true;
    if (run.too_close_pairs > 0) {
        err << "morvel-host prepare-cam: parts are nested closer than the cutter: their cutouts cut into each other\n";
        ok = false;
    }

    const auto dxf = driver::written_since(earlier, driver::files_under(takeoffs, ".dxf"));
    out << "DXF files: " << dxf.size() << " for " << boards << " board(s)\n";
    for (const auto& f : dxf) out << "  " << f.lexically_relative(dir).string() << "\n";
    // What could not be written (a full disk, a file past its size limit):
    // the files of the run would not agree with each other.
    std::vector<std::string> unwritten;
    if (dxf.size() < boards) {
        err << "morvel-host prepare-cam: " << dxf.size() << " DXF file(s) for " << boards << " board(s)\n";
        ok = false;
        unwritten.push_back(std::to_string(dxf.size()) + " DXF file(s) for " + std::to_string(boards) + " board(s)");
    }
    if (!run.product) {
        err << "morvel-host prepare-cam: the document has no CAM product\n";
        return 1;
    }
    // A board whose parts stay in it is no success.
    for (const auto& [board, why] : morvel::machining_setup::_setups_not_cut_out(run.product, kitchen->design())) {
        err << "morvel-host prepare-cam: " << board << ": " << morvel::gcode_plan::NOT_CUT_OUT << " - " << why << "\n";
        ok = false;
    }
    const std::size_t setups = run.product->setups()->count();
    out << "setups: " << setups << "\n";
    if (setups < boards) {
        err << "morvel-host prepare-cam: " << setups << " setup(s) for " << boards << " board(s)\n";
        ok = false;
    }
    // Written a setup at a time: a large kitchen's every move is never held
    // as one tree.
    const auto dump = util::atomic_write_pieces(dir / "cam.json", [&](const std::function<void(std::string_view)>& put) {
        host::test::cam_dump_text(run.product, {.moves = true}, put);
    });
    if (!dump) {
        err << "morvel-host prepare-cam: cam.json: " << dump.error << "\n";
        ok = false;
        unwritten.push_back("cam.json not written");
    }
    if (!unwritten.empty()) places->failed(util::join(unwritten, ", "), err);
    return ok ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("prepare-cam", kUsage, run_prepare_cam);
