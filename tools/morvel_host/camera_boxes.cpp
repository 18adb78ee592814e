// `morvel-host camera-boxes DESIGN.morvel.json [OUT.json]`: the scene file of
// a design for the camera subcommands (camera_scene.h): the world box of
// every visible top-level occurrence, named by its component, leaving out the
// nested sheets, the room shell and the appliances, as the photo shoot leaves
// them out. Coordinates are rounded to 4 decimals. Written whole to OUT.json,
// or printed when no OUT is given.
//
// examples/kitchen-boxes.json is this file for the bundled kitchen:
//   morvel-host build examples/kitchen.morvel.json OUT
//   morvel-host camera-boxes OUT/kitchen.morvel.json examples/kitchen-boxes.json
#include <ostream>

#include "driver.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "util/files.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/text.h"

namespace {

constexpr const char* kUsage = "camera-boxes DESIGN.morvel.json [OUT.json]";

// Name prefixes the photo shoot never photographs.
bool skipped(const std::string& name) {
    const std::string n = util::lower(util::strip(name));
    for (const char* p : {"nest", "room", "appliance"})
        if (util::startswith(n, p)) return true;
    return false;
}

int run_camera_boxes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args.size() > 2) {
        err << "usage: morvel-host " << kUsage << "\n";
        return 2;
    }
    try {
        const auto design = host::fusion::loadDesign(args[0]);
        std::string text = "{\n  \"boxes\": [";
        bool first = true;
        std::size_t count = 0;
        for (const auto& occ : *design->rootComponent()->occurrences()) {
            const std::string name = occ->component()->name();
            if (skipped(name) || !occ->isLightBulbOn() || !occ->isVisible()) continue;
            const auto bb = occ->boundingBox();
            if (!bb) continue;
            const auto lo = bb->minPoint(), hi = bb->maxPoint();
            util::OrderedJson box = util::OrderedJson::array();
            for (double v : {lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z()})
                box.push_back(util::round_half_even(v, 4) + 0.0);
            util::OrderedJson entry = util::OrderedJson::object();
            entry["name"] = name;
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
