// CAM preparation: the guide sketch of a sheet.
//
// Some cut-out passes follow geometry the part bodies do not offer as edges:
// the open waste-side chains that replace a closed contour where parts share
// an edge, the centreline chains of common-line cuts, the short tab-removal
// chains, and the positions of the holding tabs. The per-sheet setup driver
// plans them with the machining rules and draws them, once per sheet, into
// one sketch of the design: every chain becomes consecutive sketch lines in
// travel order, every tab position a sketch point. The operations then select
// those lines as open chains and those points as tab positions.
//
// The plane and the sketch are named "Morvel CAM Plane - <label>" and
// "Morvel CAM Guides - <label>" after the sheet's setup label; the clean-up of
// a later run finds them by those names.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/application.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "util/report.h"

namespace morvel::machining_setup {

using host::Ptr;
namespace fusion = host::fusion;

// The sketch lines of each chain, in travel order.
using ChainLines = std::vector<std::vector<Ptr<fusion::SketchLine>>>;

struct GuideSketch {
    Ptr<fusion::Sketch> sketch;
    // One list per input chain, in the order of `chains`: the sketch lines of
    // its segments in travel order, each from the segment's first point to
    // its second. A degenerate chain gives an empty list; a segment too short
    // to draw is simply absent.
    ChainLines chain_lines;
    // One sketch point per tab point, index-aligned with `tab_points`.
    std::vector<Ptr<fusion::SketchPoint>> points;
    // What was not drawn, in the order met: ("chain", its first point, or
    // (0, 0) for an empty chain) for a degenerate chain, ("line", the
    // segment's first point) for a segment shorter than 0.02 cm on both axes.
    std::vector<std::pair<std::string, toolpath_rules::Point>> skipped;
};

// The root component of the design in the active document (looked up from
// the document, not the active product: Prepare CAM runs in the Manufacture
// workspace); null when there is none or a host call fails. Never fails.
Ptr<fusion::Component> _design_root(const Ptr<host::core::Application>& app);

// True when the sketch's coordinates are the model's x and y at height z0:
// the model points (0, 0, z0) and (10, 5, z0) convert to (0, 0, 0) and
// (10, 5, 0) within tol on each axis. False otherwise, and when a host call
// fails. Never fails.
bool _sketch_is_model_xy(const Ptr<fusion::Sketch>& sk, double z0, double tol = 1e-06);

// Draws a sheet's chains (points (x, y) of the root component's frame, in
// travel order) and tab points into a new sketch on a new hidden plane
// offset z0 from the root XY plane, both named after `label`. Degenerate
// chains and too short segments are skipped and noted once:
//   "<label>: N degenerate sketch item(s) skipped (zero length / zero
//    enclosed area) — see cam_diagnostic.txt."
// The sketch's compute is deferred while drawing and solved once at the end.
// Books the laps "guide: plane + sketch", "guide: lines + points" and
// "guide: sketch solve" on the run's timer, when one is given.
//
// None when there is no design (no note), or when creating the plane, the
// sketch, a line or a point, a rule or a lap fails:
//   "<label>: CAM guide sketch failed (<message>) — degrading to evenly
//    spaced tabs / closed contours."
// A failed call deletes the sketch and plane it made, so nothing half-drawn
// (and, with a refused rename, nothing unfindable) stays in the design.
// Naming, hiding the plane and the compute deferral are best effort. Never
// fails.
std::optional<GuideSketch> _build_guide_sketch(const Ptr<host::core::Application>& app,
                                               const std::vector<toolpath_rules::Chain>& chains,
                                               const std::vector<toolpath_rules::Point>& tab_points, double z0,
                                               const std::string& label, util::Report& report,
                                               detail::Laps* laps = nullptr);

}  // namespace morvel::machining_setup
