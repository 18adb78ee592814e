// Host-internal: how a camera frames a set of points, and the image of a
// design seen by a camera, made with OpenCASCADE's viewer on the host's
// private X server (src/host/fusion/x_server.h). No OpenCASCADE type appears
// here; the host's own .cpp files and its tests include this header.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/core/viewport.h"
#include "host/fusion/design.h"
#include "host/fusion/render.h"

namespace host::fusion::detail {

using Point = std::array<double, 3>;

// The share of the limiting axis of the view that a fitted design fills.
inline constexpr double FIT_FILL = 0.97;
// Images are 1 to this many pixels wide and high.
inline constexpr int MAX_IMAGE_SIDE = 16384;

// The view frame of a camera: the unit view direction, the up vector made
// square to it, and right = direction x up.
struct ViewFrame {
    Point dir, up, right;
};
// Null when the camera cannot be shown: a coordinate that is not finite, the
// eye on the target, an up vector of zero length or along the view.
std::optional<ViewFrame> view_frame(const core::detail::CameraFields& cam);
// Why a camera cannot be committed, or "" when it can.
std::string camera_problem(const core::detail::CameraFields& cam);

// The camera moved along its own view direction (up vector and type kept) so
// that every point lies in view, centred, the limiting axis filled to `fill`
// for a view of `aspect` (width / height). An orthographic camera gets the
// extents that frame the points; a perspective one the eye distance its
// horizontal angle needs, and the extents that follow from it. The target
// ends on the view axis at the depth of the points' middle. Nothing changes
// for an empty set or a camera without a view frame (false).
bool frame_points(core::detail::CameraFields& cam, const std::vector<Point>& points, double aspect,
                  double fill = FIT_FILL);

// The corners of the world boxes of the design's visible bodies and mesh
// bodies: what a fit frames.
std::vector<Point> visible_box_corners(const Design& design);

// How the image looks.
struct Look {
    core::VisualStyles style = core::VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle;
    // The Render workspace's canvas: the scene settings' background, ground
    // and light, no markers. Otherwise the Design canvas: its own background,
    // visible construction points and sketch points as markers.
    bool render_canvas = false;
    detail::SceneSettingsFields scene;
    bool smooth_edges = false;  // multisampling (local renders)
};

// The Design canvas's background.
inline constexpr int DESIGN_BACKGROUND[3] = {236, 239, 243};

struct CaptureResult {
    bool ok = false;
    std::string png;    // the PNG file's bytes
    std::string error;  // why there is none
};
// The design seen by the camera at width x height pixels, as PNG bytes.
// Never throws: a failure (no X server, no OpenGL, a size outside 1 to
// MAX_IMAGE_SIDE) gives its reason.
CaptureResult capture_png(const Design& design, const core::detail::CameraFields& cam, int width, int height,
                          const Look& look);
// Writes the capture at `path`, whole or not at all: "" when written, else
// why not (a size outside 1 to MAX_IMAGE_SIDE, a folder that does not exist,
// a failed capture or write).
std::string save_capture(const Design& design, const core::detail::CameraFields& cam, int width, int height,
                         const Look& look, const std::string& path);
// The PNG bytes of a top-down RGB image (3 bytes a pixel, rows packed).
std::string encode_png(const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace host::fusion::detail
