// Notch filling for the CNC nesting: the empty corner rectangle (the notch)
// of every L-shaped part on the packed sheets of one material group, and
// smaller parts moved into such notches, first from later sheets into
// earlier ones (emptied sheets are dropped), then within a sheet.
//
// Only the outline readers and `panel_notches` read host geometry; the rest
// works on the nesting value types, which it changes in place (parts' x, y,
// width, height, rotated and turns, sheets' rectangle lists, the sheet list).
//
// Frames and units. A notch (`NotchRect`) is given in placement-local
// centimetres: origin at the lower-left corner of the part's footprint as it
// lies on its board, read in the frame in which the nested-sheet layout lays
// that part flat (visualization::lay_part: the box frame of
// orvane/nest_frame.h, machined side up) and turned as the layout turns it. Slots on sheets (`NotchSlot`) are in the
// nesting unit; `scale` is nesting units per centimetre (10 mm, 1/2.54 in,
// 1 cm). `detail::TOL` applies in the unit of the values it compares.
//
// Failures: detection answers every unreadable or unsuitable part with no
// notch. `fill_notches` never throws for a failure after it has started: it
// keeps every move made so far (no part is ever lost between two sheets) and
// returns the failure's text in `NotchInfo::error`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "orvane/cut_gap.h"
#include "orvane/hosted/visualization.h"
#include "orvane/nesting.h"
#include "takeoff/nest_drive.h"
#include "util/plan_geometry.h"

namespace orvane::notch {

using host::Ptr;
using host::fusion::BRepBody;
using host::fusion::BRepFace;
using orvane::nesting::Rectangle;
using orvane::nesting::RectPtr;
using orvane::nesting::Sheet;
using takeoff::NotchInfo;

namespace detail {
// Coordinate tolerance, in the unit of the values compared.
inline constexpr double TOL = 0.001;
// Smallest width and height of a reported notch after its inset, cm.
inline constexpr double MIN_NOTCH = 5.0;
}  // namespace detail

// One notch in placement-local centimetres, inset by the cut gap.
struct NotchRect {
    double x0 = 0.0;
    double y0 = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const NotchRect&) const = default;
};

// One free notch on a sheet, in the nesting unit.
struct NotchSlot {
    int sheet_index = 0;  // position in the collected sheet list
    Sheet* sheet = nullptr;
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// ---- outline readers (host geometry)

// The largest planar face (the first of equal areas); none when the body has
// none or cannot be read.
Ptr<BRepFace> _largest_planar_face(const Ptr<BRepBody>& body);
// The unit in-plane direction of the face's longest straight edge (all
// loops; the first of equal lengths); none when there is none or a read fails.
Ptr<host::core::Vector3D> _longest_edge_dir(const Ptr<BRepFace>& face, const Ptr<host::core::Vector3D>& normal);
// The distinct corners of the face's outer loop projected on u and v, in
// order of first appearance; empty without an outer loop. Throws when the
// loops or edges cannot be read (an unreadable vertex is skipped, with a
// line in `trouble` when given).
util::Ring _outer_loop_points(const Ptr<BRepFace>& face, const Ptr<host::core::Vector3D>& u,
                                       const Ptr<host::core::Vector3D>& v, std::vector<std::string>* trouble = nullptr);
// True when every edge of the face's outer loop is straight and runs along
// u or along v within detail::TOL (cm). Throws when a read fails.
bool _outer_edges_axis_parallel(const Ptr<BRepFace>& face, const Ptr<host::core::Vector3D>& u,
                                const Ptr<host::core::Vector3D>& v);

// ---- detection

// The notch of an outline already in the part's lay-flat frame (any
// offset), for a part lying `turns` counter-clockwise quarter turns; empty
// for anything but a six-corner L whose notch is at least detail::MIN_NOTCH after
// the inset. `footprint` (cm, as the part lies), when given, adds one more
// quarter turn when the outline lies across it, as the layout does.
std::vector<NotchRect> outline_notches(util::Ring pts, int turns, CutGap cut_gap,
                                       std::optional<util::Vec2> footprint = std::nullopt);

// The notch of one part body, empty or one rectangle; never throws (a read
// that fails gives a line in `trouble` when given). The outline must be an L
// of straight edges along the frame's axes.
std::vector<NotchRect> panel_notches(const Ptr<BRepBody>& body, int turns, CutGap cut_gap,
                                     std::optional<util::Vec2> footprint = std::nullopt, bool door_face_up = false,
                                     std::vector<std::string>* trouble = nullptr);

// ---- collection and fit

bool _rect_overlap(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh);
bool _overlaps_any(double x, double y, double w, double h, const std::vector<const Rectangle*>& others);

// Notches of one placed part lying `turns` quarter turns, in cm. Must not
// throw for an unreadable part (answer none).
using NotchReader = std::function<std::vector<NotchRect>(const Rectangle& part, int turns, CutGap cut_gap)>;
// Key: the placed part (by identity) and the quarter turns it lies at.
using NotchCache = std::map<std::pair<const Rectangle*, int>, std::vector<NotchRect>>;

// Every free notch of the sheets, sheet by sheet, then by parent order.
// Parts without a source body are skipped; the reader is called only for a
// key missing from `cache` (when given), which it fills.
std::vector<NotchSlot> _collect_notches(std::vector<Sheet>& sheets, CutGap cut_gap, double scale,
                                        NotchCache* cache, const NotchReader& read);

// The `rotated` value the piece takes in the slot, or none when it fits
// neither as it lies nor (both run and piece allowing) turned.
std::optional<bool> _fit(const Rectangle& piece, double slot_w, double slot_h, bool rotation_allowed);

// ---- filling

// Fills notches across and within the sheets, in place; `sheets` is the
// caller's list, packed at `cut_gap`; `scale` is nesting units per
// centimetre. Never throws once started: the counts and the
// moves made stand and `error` holds the failure's text.
NotchInfo fill_notches(std::vector<Sheet>& sheets, CutGap cut_gap, bool rotation_allowed, double scale,
                       const NotchReader& read);

struct Options {
    // The host body behind a part's `original_body`; unset: the reference is
    // taken to be the host body itself.
    visualization::BodyResolver resolve_body;
    // The layout's machined-side rule for doors (as the layout is run).
    bool door_face_up = false;
    // Receives a line for each body read that failed (the add-in's log);
    // unset: the lines are dropped.
    visualization::WarningSink warn;
};

// The reader that resolves a part's body (its native body where it has one)
// and reads its notch in the layout's frame, with the part's placed
// footprint (nesting unit / scale).
NotchReader host_reader(Options options, double scale);

// Binds the cut-list engine's notch filling to this module.
void bind_services(takeoff::Services& services, Options options);

}  // namespace orvane::notch
