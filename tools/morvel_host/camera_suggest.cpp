// `morvel-host camera-suggest FILE.json [--count N] [--save]`: reads a scene
// file (camera_scene.h) and prints the camera viewpoints the planner
// suggests, each with where it aims, its score and what it sees; --save keeps
// them as the saved camera points (label "suggested") in the settings folder.
#include <ostream>

#include "camera_scene.h"
#include "driver.h"
#include "morvel/pure/camera/camera_notes.h"
#include "morvel/pure/camera/camera_points.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "util/format.h"

namespace {

namespace cam = morvel::camera;

// N is in capitals, so check_arguments lets any text through as the count; the range is enforced
// in run_camera_suggest.
constexpr const char* kUsage = "camera-suggest FILE.json [--count N] [--save]";

// Rounds to one decimal for reading; the points that --save keeps are the unrounded ones.
std::string point_text(const cam::Vec3& p) { return util::format("(%.1f, %.1f, %.1f)", p[0], p[1], p[2]); }

// Parses the words, prints the suggestions, then saves them if asked. Status 2 means a wrong
// command line, 1 a failure while reading, planning or saving.
int run_camera_suggest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    cam::SuggestOptions opt;
    bool save = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--count") {
                if (i + 1 >= args.size()) throw std::invalid_argument("--count needs a value");
                const auto n = util::parse_float(args[++i]);
                // The comparison with the cast refuses fractions: 2.5 becomes 2 and differs, while
                // 3.0 equals 3 and passes. Zero is a valid count.
                if (!n || *n != static_cast<int>(*n) || *n < 0 || *n > 100)
                    throw std::invalid_argument("--count takes a whole number from 0 to 100");
                opt.count = static_cast<int>(*n);
            } else if (a == "--save") {
                // Just noted here, because the points to save exist only after the scene has been
                // analysed.
                save = true;
            } else {
                driver::take_scene_file(file, a);
            }
        }
        if (file.empty()) throw std::invalid_argument("no scene file");
    } catch (const std::exception& e) {
        err << "morvel-host camera-suggest: " << e.what() << "\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    try {
        const driver::CameraScene scene = driver::read_camera_scene(file);
        const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
        const auto picks = cam::suggest_points(layout, opt);
        out << util::format("layout %s: %d run(s), %d island(s)\n", layout.type, layout.runs.size(), layout.islands.size());
        if (picks.empty()) out << "no viewpoint to suggest\n";
        std::vector<cam::Vec3> points, aims;
        for (std::size_t k = 0; k < picks.size(); ++k) {
            const auto& p = picks[k];
            // k counts from 0 and the labels from 1, so the first pick is printed as S1.
            out << util::format("S%d at %s looking at %s, score %.1f\n", k + 1, point_text(p.point), point_text(p.aim),
                                p.score);
            // The fraction is a share of 1, so 0.75 is printed as 75%.
            for (const auto& s : p.sees)
                out << util::format("  sees %s: %.0f%% of its front, %.1f cm, nearest %.1f cm\n", s.label,
                                    s.fraction * 100.0, s.visible_cm, s.nearest_distance);
            // The two lists grow together: aims[k] belongs to points[k], and save_points receives
            // them as a pair. Skipping an entry in one would shift the aims of the points after
            // it.
            points.push_back(p.point);
            aims.push_back(p.aim);
        }
        if (save) {
            std::string why;
            // Saving comes after the printing, so when it fails the suggestions have already been
            // shown and only the status and the reason in why tell of it. With no picks, two empty
            // lists are passed.
            if (!cam::save_points(points, aims, "suggested", &why)) {
                err << "morvel-host camera-suggest: " << why << "\n";
                return 1;
            }
            out << "saved " << points.size() << " suggested point(s) to " << cam::points_path().string() << "\n";
        }
    } catch (const std::exception& e) {
        err << "morvel-host camera-suggest: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("camera-suggest", kUsage, run_camera_suggest);
