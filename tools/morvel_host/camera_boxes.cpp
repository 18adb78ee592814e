// `morvel-host camera-boxes DESIGN.morvel.json [OUT.json]`: the scene file of
// a design for the camera subcommands (camera_scene.h): the world box of
// every visible top-level occurrence, named by its component, leaving out the
// nested sheets, the room shell and the appliances: the photo shoot's own
// scan of the top level. Coordinates are rounded to 4 decimals. Written whole
// to OUT.json (never over DESIGN itself), or printed when no OUT is given.
//
// examples/kitchen-boxes.json is this file for the bundled kitchen:
//   morvel-host build examples/kitchen.morvel.json OUT
//   morvel-host camera-boxes OUT/kitchen.morvel.json examples/kitchen-boxes.json
#include <ostream>

#include "command_line.h"
#include "driver.h"
#include "model_run.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "morvel/imagery/photoshoot_scene.h"
#include "util/files.h"
#include "util/json.h"
#include "util/numeric.h"

namespace {

constexpr const char* kUsage = "camera-boxes DESIGN.morvel.json [OUT.json]";

int run_camera_boxes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args.size() > 2) {
        err << "usage: morvel-host " << kUsage << "\n";
        return 2;
    }
    if (args.size() == 2) {
        if (const auto line = driver::refuse_output_on_input("DESIGN.morvel.json", args[0], "OUT.json", args[1], args[1]);
            !line.empty()) {
            err << "morvel-host camera-boxes: " << line << "\n";
            return 2;
        }
        if (const auto line = driver::refuse_output_file("OUT.json", args[1]); !line.empty()) {
            err << "morvel-host camera-boxes: " << line << "\n";
            return 2;
        }
    }
    try {
        const auto design = host::fusion::loadDesign(args[0]);
        if (const auto refusal = driver::unbuilt_design_refusal(design, args[0]); !refusal.empty()) {
            err << "morvel-host camera-boxes: " << refusal << "\n";
            return 1;
        }
        std::string text = "{\n  \"boxes\": [";
        bool first = true;
        std::size_t count = 0;
        const auto scene = morvel::photoshoot::_boxes_from(design->rootComponent()->occurrences()->snapshot());
        for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
            util::OrderedJson box = util::OrderedJson::array();
            for (double v : scene.boxes[i]) box.push_back(util::round_half_even(v, 4) + 0.0);
            util::OrderedJson entry = util::OrderedJson::object();
            entry["name"] = scene.names[i];
            entry["box"] = box;
            text += (first ? "\n    " : ",\n    ") + util::compact_json(entry);
            first = false;
            ++count;
        }
        text += "\n  ]\n}\n";
        if (args.size() == 1) {
            out << text;
            return 0;
        }
        if (const auto w = util::atomic_write(args[1], text); !w) {
            err << "morvel-host camera-boxes: " << w.error << "\n";
            return 1;
        }
        out << "wrote " << count << " box(es) to " << args[1] << "\n";
    } catch (const std::exception& e) {
        err << "morvel-host camera-boxes: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("camera-boxes", kUsage, run_camera_boxes);
