// `morvel-host photoshoot DESIGN OUTDIR [--canvas design|render|raytrace]`:
// opens a design file (the kitchen `morvel-host build` made), starts the
// Photo Shoot command as a user would, sets its output folder to OUTDIR, its
// shots to "Auto (from the layout)" and its capture canvas, presses OK and
// prints the closing summary and the files this shoot wrote (the images, any
// ray-traced copies and the camera log; not what the folder held before).
// Exits 1 when the shoot saved fewer images than it planned. The host is
// lenient: the question about cameras outside the kitchen answers Yes.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>

#include "driver.h"
#include "model_run.h"
#include "road_places.h"
#include "host/fusion/exchange.h"
#include "morvel/imagery/photoshoot.h"

namespace {

constexpr const char* kUsage = "photoshoot DESIGN OUTDIR [--canvas design|render|raytrace]";

namespace fs = std::filesystem;
namespace ps = morvel::photoshoot;


int run_photoshoot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string canvas = "design";
    std::vector<std::string> pos;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--canvas" && i + 1 < args.size()) {
            canvas = args[++i];
        } else {
            pos.push_back(args[i]);
        }
    }
    const auto read_canvas = ps::detail::canvas_of(canvas);
    if (pos.size() != 2 || !read_canvas) {
        err << "usage: morvel-host " << kUsage << "\n";
        return 2;
    }
    const fs::path dir = fs::absolute(pos[1]);
    driver::RunningAddin addin("photoshoot", err);
    try {
        host::fusion::openDesign(pos[0]);
    } catch (const std::exception& e) {
        err << "morvel-host photoshoot: " << e.what() << "\n";
        return 1;
    }
    // Only a built kitchen has anything to photograph; a refused design
    // leaves OUTDIR as it was.
    if (const auto design = host::fusion::Design::cast(host::core::Application::get()->activeProduct())) {
        if (const auto refusal = driver::unbuilt_design_refusal(design, pos[0]); !refusal.empty()) {
            err << "morvel-host photoshoot: " << refusal << "\n";
            return 1;
        }
        // The Photo Shoot asks for a hybrid design; a part or assembly
        // design is converted first, as the cut list converts it, before
        // OUTDIR is made.
        if (!driver::converted_to_hybrid(design, "morvel-host photoshoot", pos[0], out, err)) return 1;
    }
    // One run at a time in OUTDIR, as the road commands: what an unfinished
    // run or the earlier photoshoot left there goes first.
    const auto places = driver::RoadPlaces::enter(dir, "photoshoot", err, driver::Places::user);
    if (!places) return 1;
    places->clear_earlier(out);

    // What the folder held before: only the files this run adds are its own.
    std::set<fs::path> before_run;
    for (const auto& f : fs::directory_iterator(dir)) before_run.insert(f.path());
    auto run = host::test::start_command("MorvelPhotoShoot");
    if (!run.is_open()) {
        err << "morvel-host photoshoot: the dialog did not open\n";
        return 1;
    }
    run.set_text("psOutputDir", dir.string());
    run.pick("psMode", "Auto (from the layout)");
    run.pick("psCanvas", std::string(ps::detail::canvas_row(*read_canvas).item));
    const std::size_t before = host::test::message_boxes().size();
    run.ok();
    const auto& boxes = host::test::message_boxes();
    std::string summary;
    for (std::size_t i = before; i < boxes.size(); ++i)
        if (boxes[i].title == ps::TITLE) summary = boxes[i].text;
    int status = 0;
    if (summary.empty()) {
        err << "morvel-host photoshoot: no summary was shown"
            << (boxes.size() > before ? ": " + boxes.back().text : std::string()) << "\n";
        status = 1;
    } else {
        out << summary << "\n";
    }
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir))
        if (f.is_regular_file() && !before_run.count(f.path())) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::size_t images = 0;
    for (const auto& f : files) {
        out << "wrote " << f.string() << "\n";
        images += f.extension() == ".png" ? 1 : 0;
    }
    // The run's own count: "N/M images saved"; fewer than planned is a
    // failed run, as is a run that saved nothing.
    std::smatch m;
    static const std::regex saved_count(R"((\d+)/(\d+) images saved)");
    // A failed run says why on stderr, in one line (the summary says more).
    if (std::regex_search(summary, m, saved_count) && m[1].str() != m[2].str()) {
        err << "morvel-host photoshoot: " << m[1].str() << " of " << m[2].str() << " images saved in "
            << dir.string();
        // The first shot that failed, with its reason.
        std::smatch first;
        static const std::regex failed_shot(R"(Failed shots: ([^\n]*?\)))");
        if (std::regex_search(summary, first, failed_shot)) err << ": " << first[1].str();
        err << "\n";
        status = 1;
    } else if (images == 0 && !summary.empty()) {
        err << "morvel-host photoshoot: no image was saved in " << dir.string() << "\n";
        status = 1;
    }
    if (images == 0) status = 1;
    for (const auto& e : host::test::handler_errors()) {
        err << "handler error: " << e << "\n";
        status = 1;
    }
    return status;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("photoshoot", kUsage, run_photoshoot);
