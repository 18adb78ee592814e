// The saved camera points: the last set of tripod points (and aim points) a
// photo shoot used, kept as world coordinates in "photoshoot_points.json" in
// the settings folder, so that the set can be replayed after the design is
// reloaded or the sketch that defined the points is gone.
//
// The file, members in this order (two-space indent, ASCII with \u escapes,
// every array element on its own line, no line break after the closing
// brace):
//   schema  1
//   saved   local time of the save, "%Y-%m-%d %H:%M"
//   label   as given ("suggested", a shoot's time stamp, or empty)
//   points  one array per point, every coordinate rounded to 4 decimals
//   aims    the same for the aim points ([] when none)
//
// Neither save_points nor load_points passes a failure on: losing the memo
// must not cost the user their photos, and a bad file must not block a
// shoot. Each can say why through `why` so that the caller can log it.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "morvel/pure/camera/camera.h"

namespace morvel::camera {

// $MORVEL_SETTINGS_DIR when set and not empty (used as given), else
// <home>/Documents/Morvel_Settings; created on every call when missing (a
// failure to create it shows later as a failed save or an empty load).
std::filesystem::path settings_dir();
// settings_dir() / POINTS_FILE.
std::filesystem::path points_path();

// One coordinate handed to save_points: a number, or a text that holds one.
struct Coordinate {
    std::variant<double, std::string> value;
    Coordinate(double v) : value(v) {}
    Coordinate(std::string v) : value(std::move(v)) {}
    Coordinate(const char* v) : value(std::string(v)) {}
};
using PointRows = std::vector<std::vector<Coordinate>>;

// Writes the whole set, replacing the file in one step (a temporary file
// renamed into place), and returns true. On any failure it returns false,
// leaves the earlier file as it was and, when `why` is given, puts the reason
// there: a coordinate that holds no number or is not finite (no NaN or
// infinity is ever written), a folder that cannot be made, a write that
// fails. A point is written with all its coordinates, however many.
bool save_points(const PointRows& points, const PointRows& aims = {}, const std::string& label = "",
                 std::string* why = nullptr);
bool save_points(const std::vector<Vec3>& points, const std::vector<Vec3>& aims = {}, const std::string& label = "",
                 std::string* why = nullptr);

// A saved set as read back.
struct SavedPoints {
    std::vector<Vec3> points;
    std::vector<Vec3> aims;
    std::string saved;  // the file's "saved" text ("" when missing; a number's text when not a string)
};

// The saved set; points and aims with other than three coordinates are
// skipped. The file is outside input: more than 1 MiB, bad UTF-8, not JSON,
// nesting deeper than 16, a top level that is no object, a points or aims
// member that is no list, an entry that is no list, or a coordinate that is
// no finite number (a text, true, false, null, a list or an object) gives
// the empty set, and `why` says which. No file is the empty set with `why`
// left empty.
SavedPoints load_points(std::string* why = nullptr);

// The largest points file load_points reads.
inline constexpr std::size_t MAX_POINTS_FILE_BYTES = 1024 * 1024;

}  // namespace morvel::camera
