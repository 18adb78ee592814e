// The imagery readers under fuzzing (imagery_targets.h). The files these
// readers take from the settings folder are written into the fuzz scratch
// folder, which is made the settings folder for the process.
#include "imagery_targets.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "camera_scene.h"
#include "morvel/pure/camera/camera.h"
#include "morvel/pure/camera/camera_points.h"
#include "morvel/pure/camera/camera_shots.h"
#include "morvel/pure/camera/camera_suggest.h"
#include "morvel/pure/render/render.h"
#include "targets.h"
#include "util/text.h"

namespace morvel::fuzz {

namespace {

namespace fs = std::filesystem;
namespace cam = morvel::camera;
namespace rd = morvel::render;

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The settings folder of this process: the fuzz scratch folder, so that no
// input ever reaches a user's own settings.
fs::path settings_here() {
    static const fs::path dir = [] {
        const fs::path d = scratch_file("settings-anchor", nullptr, 0).parent_path();
        ::setenv("MORVEL_SETTINGS_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

void write_as(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A reason a summary or log shows: one line, never empty.
void check_reason(const std::string& reason) {
    if (reason.empty() || reason.find('\n') != std::string::npos || reason.find('\r') != std::string::npos)
        std::abort();
}

}  // namespace

int camera_scene(const std::uint8_t* data, std::size_t size) {
    const fs::path file = scratch_file("scene.json", data, size);
    driver::CameraScene scene;
    try {
        scene = driver::read_camera_scene(file.string());
    } catch (const std::exception& e) {
        if (*e.what() == '\0') std::abort();  // a refusal says why
        return 0;
    }
    try {
        const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
        (void)cam::shot_plan(layout);
        (void)cam::suggest_points(layout);
    } catch (const std::invalid_argument& e) {
        if (*e.what() == '\0') std::abort();
    }
    return 0;
}

int camera_points(const std::uint8_t* data, std::size_t size) {
    settings_here();
    write_as(cam::points_path(), data, size);
    std::string why;
    const cam::SavedPoints got = cam::load_points(&why);
    if (!why.empty() && (!got.points.empty() || !got.aims.empty())) std::abort();  // a refusal keeps nothing
    return 0;
}

int render_settings(const std::uint8_t* data, std::size_t size) {
    settings_here();
    write_as(rd::settings_path(), data, size);
    std::string problem;
    const rd::Settings s = rd::load_settings(&problem);
    // Every field is there, whatever the file held; the two the record
    // keeps in range are.
    if (!s.is_object() || s.size() != rd::DEFAULT_SETTINGS().size()) std::abort();
    if (!s["references"].is_array() || !s["max_shots"].is_number_integer() || s["max_shots"].get<long long>() < 1)
        std::abort();
    return 0;
}

int render_answer(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = text_of(data, size);
    for (const int status : {200, 400, 401, 503}) {
        const rd::Parsed p = rd::parse_response(status, body);
        if (p.ok) {
            if (status != 200) std::abort();
            const std::string problem = rd::image_problem(p.answer.image);
            if (!problem.empty()) check_reason(problem);
            (void)rd::estimate_cost(p.answer.usage);
        } else {
            check_reason(p.reason);
            if (util::utf8_length(p.reason) > rd::MAX_REASON_CHARS) std::abort();
        }
    }
    return 0;
}

int image_sizes(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = text_of(data, size);
    const auto dims = rd::dims_from_bytes(bytes.substr(0, rd::HEADER_WINDOW));
    const std::string problem = rd::image_problem(bytes);
    if (problem.empty()) {
        // A whole image has a size, and a sane one.
        if (!dims || dims->first > rd::MAX_DECODE_SIDE || dims->second > rd::MAX_DECODE_SIDE) std::abort();
    } else {
        check_reason(problem);
    }
    return 0;
}

}  // namespace morvel::fuzz
