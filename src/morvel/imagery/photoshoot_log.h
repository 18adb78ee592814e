// The camera log a shoot writes beside its images: for every captured shot
// what was asked for (the planned eye, target, up, lens, distance, pitch) and
// what the host's camera settled on (the readback), with the eye's drift
// between the two. Two files, named after the shoot's time stamp:
//
//   camera_log_<ts>.json  the full record: units, time stamp, image size, the
//                         layout type, the cabinet runs (wall runs, then
//                         islands) and one object per shot; members in a
//                         fixed order, two-space indent, every element on a
//                         line of its own, ASCII with \u escapes, reals in
//                         shortest round-trip form with ".0" kept, no line
//                         break after the closing brace
//   camera_log_<ts>.csv   one row of 16 cells per shot (header first), cells
//                         joined by commas, booleans True/False, no line break
//                         after the last row
//
// A number that is not finite is written as null (None in the table): no
// reader chokes on the log. Each file is written whole or not at all and
// replaces a file of the same name. A failure writes the warning "camera log
// not written" with its trail to the add-in's log; nothing throws.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/camera/camera.h"
#include "morvel/imagery/photoshoot_camera.h"
#include "util/json.h"

namespace morvel::photoshoot {

// One captured shot: the shot as planned, where the camera settled, whether
// the image save said yes, the image's file name (no folder) and the eye
// drift rounded to 2 decimals.
struct CaptureRecord {
    camera::Shot shot;
    Readback actual;
    bool saved = false;
    std::string file;
    double drift = 0.0;
};

void _write_camera_log(const std::filesystem::path& output_dir, const std::string& timestamp,
                       const camera::Layout& layout, const std::vector<CaptureRecord>& records,
                       std::pair<int, int> size);

namespace detail {
// The two texts the log's files hold.
util::OrderedJson camera_log_document(const std::string& timestamp, const camera::Layout& layout,
                                      const std::vector<CaptureRecord>& records, std::pair<int, int> size);
std::string camera_log_csv(const std::vector<CaptureRecord>& records);
// The readback as the log writes it, members in the record's order.
util::OrderedJson readback_json(const Readback& r);
}  // namespace detail

}  // namespace morvel::photoshoot
