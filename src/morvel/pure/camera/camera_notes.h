// The camera planner's texts for people: the live preview of picked points,
// the scene probe and health warnings a shoot writes to its log, the shot
// report, the 35 mm-equivalent focal length, and the full dumps of a layout
// and a shot list that the driver prints and the tests compare.
//
// Lines are joined by "\n" with none after the last. Fixed-width fields pad
// and cut by characters (code points), never by bytes, so a name with
// accents lines up and is never cut inside a letter. Pure, like camera.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvel/pure/camera/camera_shots.h"

namespace morvel::camera {

// ---- live point preview --------------------------------------------------------

struct PreviewTextOptions {
    std::vector<Vec3> aims;        // one: every point looks at it; several: paired in order
    std::vector<Preset> presets;   // empty: the standard bracket
    double aspect = DEFAULT_ASPECT;
    int max_points = 6;            // the most points described
    bool html = true;              // an HTML fragment for a rich-text box, else plain text
};
// For each of the first max_points points: a header (P<n>, where it stands,
// how far to what), its warnings and one line per preset with the runs in
// frame and the height note; then how many points were left out. No points:
// the prompt (HTML) or "" (plain). Texts from the estimate are not escaped.
std::string preview_text(const Layout& layout, const std::vector<Vec3>& points, const PreviewTextOptions& opt = {});

// ---- scene probe and health ------------------------------------------------------

// What the scene scan saw: a count and floor line, then one line per box with
// its name (cut to 28 characters), class, size and position.
std::string probe(const Layout& layout, const std::vector<WorldBox>& boxes, const std::vector<std::string>& names = {});
// Things that look wrong, in this order: no cabinet run; each run deeper
// than MAX_CABINET_DEPTH; boxes with a kitchen-sized footprint taken for no
// cabinet; interior-kind shots whose eye stands outside the cabinets.
std::vector<std::string> health(const Layout& layout, const std::vector<Shot>& shots);

// ---- shot report and focal length ---------------------------------------------------

// 18 / tan(half the angle), the angle at least 1e-6 degrees; 0.0 where the
// tangent is 1e-9 or less (angles above 180 degrees, NaN).
double focal_35mm(double fov_deg);
// The layout (type, counts, room, open side, one line per run and island)
// and one line per shot (eye, distance, pitch, lens, what limited it and the
// W-CROP / H-CROP flags).
std::string describe(const Layout& layout, const std::vector<Shot>& shots);

// ---- full dumps -----------------------------------------------------------------------

// Every field of the layout and its runs, numbers in shortest round-trip
// form: the text the tests keep as golden layouts.
std::string dump_layout(const Layout& layout);
// Every field of every shot, one block per shot.
std::string dump_shots(const std::vector<Shot>& shots);

}  // namespace morvel::camera
