// The scene file of the camera subcommands: the world boxes of a design's
// occurrences, as `morvel-host camera-boxes` writes them.
//
//   {"source": "...",                                  optional, not read
//    "boxes": [{"name": "Cabinet 1", "box": [x0, y0, z0, x1, y1, z1]}, ...]}
//
// Read with the batch files' rules (depth limit, no byte-order mark, an
// object at the top); a missing or mistyped field is an error naming it
// ("boxes[3].box: expected six numbers").
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "json_fields.h"
#include "morvel/pure/camera/camera.h"
#include "util/numeric.h"
#include "util/text.h"

namespace driver {

struct CameraScene {
    std::vector<morvel::camera::WorldBox> boxes;
    std::vector<std::string> names;
};

inline CameraScene read_camera_scene(const std::string& path) {
    const util::OrderedJson doc = read_batch_file(path);
    const Fields top(doc, "");
    // A design given where its scene file belongs: say which file to make.
    if (doc.is_object() && doc.contains("format") && doc["format"] == "morvel-host-design")
        throw std::invalid_argument(path + " is a design file, not a scene file: write its scene file first: "
                                           "morvel-host camera-boxes DESIGN OUT.json");
    if (!top.find("boxes")) top.fail("boxes", "missing");
    CameraScene scene;
    for (const Fields& f : top.objects("boxes")) {
        const auto box = f.vec<6>("box");
        for (double v : box)
            if (!std::isfinite(v)) f.fail("box", "expected six finite numbers");
        scene.boxes.push_back(box);
        scene.names.push_back(f.text("name", true));
    }
    return scene;
}

// Takes `arg` as the scene file: the one argument that is no option.
// Throws std::invalid_argument for an unknown option or a second file.
inline void take_scene_file(std::string& file, const std::string& arg) {
    if (arg.rfind("--", 0) == 0 || !file.empty()) throw std::invalid_argument("unexpected argument '" + arg + "'");
    file = arg;
}

// "X,Y,Z" as a point, each coordinate within the bound of the scene file's
// boxes; throws std::invalid_argument naming the text.
inline morvel::camera::Vec3 parse_point(const std::string& text) {
    const auto parts = util::split(text, ",");
    morvel::camera::Vec3 p{};
    bool ok = parts.size() == 3;
    for (std::size_t i = 0; ok && i < 3; ++i) {
        const auto v = util::parse_float(parts[i]);
        ok = v && std::isfinite(*v);
        if (ok) p[i] = *v;
    }
    if (!ok) throw std::invalid_argument("expected a point X,Y,Z in centimetres, not '" + util::one_line(text, 200) + "'");
    for (double v : p)
        if (!util::length_in_range(v))
            throw std::invalid_argument("the point '" + util::one_line(text, 200) + "' lies out of range (" +
                                        util::LENGTH_RANGE_TEXT + ")");
    return p;
}

}  // namespace driver
