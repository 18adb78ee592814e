// `morvel-host camera-plan FILE.json [--set essential] [--mode points|both
// --points X,Y,Z ...] [--no-outside]`: reads a scene file (camera_scene.h),
// analyses it as the photo shoot does and prints the layout, the scene probe,
// the health warnings, the shot report and the numbered shots; with picked
// points also the live preview text of those points.
#include <ostream>

#include "camera_scene.h"
#include "driver.h"
#include "morvel/pure/camera/camera_notes.h"

namespace {

namespace cam = morvel::camera;

// The bracket shared by --mode and --points does not tie them together: read_usage files them as
// two separate options, so either one passes the check without the other.
constexpr const char* kUsage =
    "camera-plan FILE.json [--set essential|full] [--mode points|both --points X,Y,Z ...] [--no-outside]";

// Returns 2 for a wrong command line, 1 when reading or planning fails and 0 otherwise; health
// warnings are printed but do not change the status.
int run_camera_plan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    cam::PlanOptions opt;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Moves i on to the value, so the loop does not meet that word again as an argument of
            // its own.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                return args[++i];
            };
            if (a == "--set") {
                opt.shot_set = cam::shot_set_of(value());
            } else if (a == "--mode") {
                opt.mode = cam::shot_mode_of(value());
            } else if (a == "--points") {
                opt.points.push_back(driver::parse_point(value()));
                // Stops at a double dash, not a single one, so a negative point such as -10,0,5 is
                // still taken. A scene file placed right after the points would be parsed as a
                // point and refused; it has to stand before --points or after another option.
                while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                    opt.points.push_back(driver::parse_point(args[++i]));
            } else if (a == "--no-outside") {
                opt.outside = false;
            } else {
                driver::take_scene_file(file, a);
            }
        }
        // Can be tested only after the loop, since the file may stand before or after the options.
        if (file.empty()) throw std::invalid_argument("no scene file");
    } catch (const std::exception& e) {
        err << "morvel-host camera-plan: " << e.what() << "\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    try {
        const driver::CameraScene scene = driver::read_camera_scene(file);
        const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
        // Scene, layout and shots are complete before the first heading is printed, so a failure
        // in these three steps leaves out empty. A later one can leave the sections printed so
        // far.
        const std::vector<cam::Shot> shots = cam::shot_plan(layout, opt);
        out << "== layout\n" << cam::dump_layout(layout) << "\n";
        out << "== probe\n" << cam::probe(layout, scene.boxes, scene.names) << "\n";
        out << "== health\n";
        const auto warnings = cam::health(layout, shots);
        if (warnings.empty()) out << "nothing looks wrong\n";
        for (const auto& w : warnings) out << w << "\n";
        out << "== report\n" << cam::describe(layout, shots) << "\n";
        out << "== shots (" << shots.size() << ")\n";
        if (!shots.empty()) out << cam::dump_shots(shots) << "\n";
        // Depends on the points alone: they are previewed whatever --mode says.
        if (!opt.points.empty())
            out << "== preview\n" << cam::preview_text(layout, opt.points, {.html = false}) << "\n";
    } catch (const std::exception& e) {
        err << "morvel-host camera-plan: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("camera-plan", kUsage, run_camera_plan);
