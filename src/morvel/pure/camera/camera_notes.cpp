/*
 * Turns layouts, shots and preview estimates into text for people, without changing any of its
 * inputs or keeping anything between calls. Except for the focal length helper, the functions here
 * collect finished lines in a vector; the reports and dumps join them into one string, while the
 * health check hands back its list of warnings. The live preview asks the estimator about one
 * point at a time and only words the answer. Columns stay aligned because texts are padded by
 * characters before they are put beside the numeric formats. Reports round their numbers for
 * reading, while the dumps keep full precision for comparing.
 */
#include "morvel/pure/camera/camera_notes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "morvel/pure/camera/camera_math.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::camera {

using detail::pmax;
using detail::radians;

namespace {

// A text left-aligned in a field of `width` characters, never cut.
std::string ljust(const std::string& s, std::size_t width) {
    // The early return for a text that already fills the field also protects the subtraction,
    // which is unsigned and would wrap to a huge pad.
    const std::size_t n = util::utf8_length(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

// The first `n` characters of a text.
std::string cut(const std::string& s, std::size_t n) { return util::utf8_prefix(s, n); }

std::string join_lines(const std::vector<std::string>& lines) { return util::join(lines, "\n"); }

// A whole number rounded half to even, as the report shows lenses and shares.
long long whole(double x) { return static_cast<long long>(util::round_half_even(x, 0)); }

// Shortest round-trip text, a negative zero shown as 0.0.
std::string num(double x) { return util::repr(x + 0.0); }
// Works for two, three and four numbers alike, so points, directions and rectangles share one
// form: {-0.0, 0.0} reads "(0.0, 0.0)".
template <std::size_t N>
std::string tup(const std::array<double, N>& v) {
    std::string s = "(";
    for (std::size_t i = 0; i < N; ++i) s += (i ? ", " : "") + num(v[i]);
    return s + ")";
}
// A value that is not there reads "none"; a switch "yes" or "no".
std::string opt_num(const std::optional<double>& x) { return x ? num(*x) : "none"; }
std::string flag(bool b) { return b ? "yes" : "no"; }

}  // namespace

// ---- live point preview --------------------------------------------------------

std::string preview_text(const Layout& layout, const std::vector<Vec3>& points, const PreviewTextOptions& opt) {
    const bool html = opt.html;
    if (points.empty())
        return html ? "Pick one or more points to stand the camera on. Morvel will estimate what each one sees." : "";
    std::vector<std::string> lines;
    // A negative max_points is raised to 0 before the cast, as it would otherwise become a huge
    // unsigned count and show every point.
    const std::size_t shown = std::min(points.size(), static_cast<std::size_t>(std::max(0, opt.max_points)));
    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t n = k + 1;
        std::optional<Vec3> aim;
        // A single aim serves all points. Otherwise aims pair with points by position, and a point
        // past the end of the list goes without one: with three points and two aims, P3 has none
        // and the estimate chooses its own subject.
        if (opt.aims.size() == 1)
            aim = opt.aims.front();
        else if (opt.aims.size() >= n)
            aim = opt.aims[n - 1];
        const Preview est = preview_point(layout, points[k], aim, opt.presets, opt.aspect);
        // The HTML and the plain format take the same arguments in the same order, so a change to
        // one has to be made in the other. Distances arrive in centimetres: 243 is shown as 2.4 m.
        lines.push_back(util::format(html ? "<b>P%d</b> (%.0f, %.0f) &rarr; %.1f m to %s" : "P%d (%.0f, %.0f) -> %.1f m to %s",
                                     n, points[k][0], points[k][1], est.distance / 100.0, est.subject));
        for (const std::string& w : est.warnings)
            lines.push_back(util::format(html ? "&nbsp;&nbsp;<b>! %s</b>" : "  ! %s", w));
        // The estimate can come back without rows, as when the aim lies on the camera; the point
        // then shows its header and warnings alone.
        for (const PreviewRow& row : est.rows) {
            // The height text carries its own leading dash and is filled only when a run is in
            // frame, so an empty row ends right after "nothing in frame".
            std::string seen, height;
            if (!row.sees.empty()) {
                std::vector<std::string> parts;
                // Halves go to the even number: a fraction of 0.125 shows as 12 % and 0.375 as 38
                // %.
                for (const Span& s : row.sees) parts.push_back(util::format("%s %d%%", s.label, whole(s.fraction * 100.0)));
                seen = util::join(parts, html ? " &middot; " : " | ");
                height = util::format(html ? " &nbsp;&mdash;&nbsp; %s" : "  -  %s", row.height);
            } else {
                seen = "nothing in frame";
            }
            lines.push_back(util::format(html ? "&nbsp;&nbsp;%dmm&nbsp; %s%s" : "  %dmm  %s%s", whole(row.focal), seen, height));
        }
    }
    // Counts the points not described: 8 points with a limit of 6 leave 2. With a limit of 0 this
    // is the only line.
    if (points.size() > shown)
        lines.push_back(util::format(html ? "&hellip; and %d more point(s)" : "... and %d more point(s)", points.size() - shown));
    return util::join(lines, html ? "<br>" : "\n");
}

// ---- scene probe and health ------------------------------------------------------

std::string probe(const Layout& layout, const std::vector<WorldBox>& boxes, const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    lines.push_back(util::format("scene: %d box(es), floor z=%.1f", boxes.size(), layout.floor));
    // The boxes drive the loop, and names and classes are matched to them by index. Either list
    // may be shorter; a "?" then fills its column.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // A box holds its lowest x, y, z first and its highest x, y, z after them, so the
        // differences below are the sizes and the first three numbers the position.
        const WorldBox& b = boxes[i];
        const std::string name = i < names.size() ? names[i] : "?";
        const std::string cls = i < layout.classes.size() ? layout.classes[i] : "?";
        // The name is cut before it is padded, which makes its column exactly 28 characters wide.
        // The class is only padded, so one longer than 8 would push the rest of its line to the
        // right.
        lines.push_back("  box " + ljust(cut(name, 28), 28) + " " + ljust(cls, 8) +
                        util::format(" size=(%6.1f x %6.1f x %6.1f) at (%7.1f,%7.1f,%6.1f)", b[3] - b[0], b[4] - b[1],
                                     b[5] - b[2], b[0], b[1], b[2]));
    }
    return join_lines(lines);
}

// Each check appends to one list, so several warnings can come back together. The camera check
// comes last because it returns early when it has nothing to measure; a new check placed below it
// would be skipped in those cases.
std::vector<std::string> health(const Layout& layout, const std::vector<Shot>& shots) {
    std::vector<std::string> out;
    // There is no return here: a layout with islands alone still goes on to the camera check.
    if (layout.runs.empty()) out.push_back("no cabinet runs detected \u2014 nothing can be framed");
    for (const auto& r : layout.runs)
        if (r->depth > MAX_CABINET_DEPTH)
            out.push_back(util::format("run %s is %.0f cm DEEP \u2014 that is not a wall of cabinets, so its front line "
                                       "(and the room) will be wrong",
                                       r->label, r->depth));

    // Names are listed for the first five boxes at most, while the count covers all of them.
    std::vector<std::string> big;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        // Only boxes classed "other" matter, and one without a recorded footprint can't be judged.
        if (layout.classes[i] != "other" || i >= layout.boxes_wh.size()) continue;
        const Vec2& wh = layout.boxes_wh[i];
        // The shorter side has to pass the limit, so a long but shallow box isn't reported.
        if (!(std::min(wh[0], wh[1]) > MAX_CABINET_DEPTH)) continue;
        ++counted;
        // A box without a name is shown by its zero-based index, the same number the layout dump
        // gives it.
        if (big.size() < 5) big.push_back(i < layout.names.size() ? layout.names[i] : util::format("#%d", i));
    }
    if (counted)
        out.push_back(util::format("%d box(es) have a kitchen-sized footprint and were NOT treated as cabinets: ",
                                   counted) +
                      util::join(big, ", "));

    const auto region = interior_region(layout);
    std::vector<Box> rects;
    for (const auto& r : layout.runs) rects.push_back(r->rect);
    for (const auto& r : layout.islands) rects.push_back(r->rect);
    // The region only decides whether cameras are checked at all; the distances below are measured
    // from the box around the runs and islands.
    if (!region || rects.empty()) return out;
    const Box bb = _bbox_of(rects);
    static const std::set<std::string> kInterior = {"interior", "walk", "corner", "detail", "point"};
    std::size_t interior = 0;
    std::vector<double> offs;
    // A set names each side once, however many cameras stand beyond it.
    std::set<std::string> ways;
    for (const Shot& s : shots) {
        if (!kInterior.count(s.kind)) continue;
        ++interior;
        // Eyes up to 1 cm past the edge still count as inside, so a camera on the cabinet line
        // raises no warning.
        if (point_in_rect(xy(s.eye), bb, 1.0)) continue;
        // How far the eye lies beyond each side, negative where it is within that side. For a box
        // from (0, 0) to (300, 60), an eye at (-30, -40) gives 30, -330, 40 and -100, so it is
        // reported as south by 40.
        const double over[4] = {bb[0] - s.eye[0], s.eye[0] - bb[2], bb[1] - s.eye[1], s.eye[1] - bb[3]};
        static const char* const kWays[4] = {"west", "east", "south", "north"};
        int way = 0;
        // The strict comparison lets the earlier side win a tie, in the order west, east, south,
        // north.
        for (int k = 1; k < 4; ++k)
            if (over[k] > over[way]) way = k;
        offs.push_back(pmax(pmax(pmax(pmax(over[0], over[1]), over[2]), over[3]), 0.0));
        ways.insert(kWays[way]);
    }
    if (offs.empty()) return out;
    const std::vector<std::string> dirs(ways.begin(), ways.end());  // alphabetical
    // The minimum and maximum are dereferenced directly, which relies on the return above for an
    // empty list.
    out.push_back(util::format("%d of %d camera(s) stand OUTSIDE the cabinets \u2014 %s of them, by %.0f to %.0f cm. "
                               "They will photograph the kitchen from outside.",
                               offs.size(), interior, util::join(dirs, "/"),
                               *std::min_element(offs.begin(), offs.end()), *std::max_element(offs.begin(), offs.end())));
    return out;
}

// ---- shot report and focal length ---------------------------------------------------

double focal_35mm(double fov_deg) {
    // At this floor the tangent is about 8.7e-9, still above the cut below, so zero and negative
    // angles give a huge focal length and not 0.0. A NaN fails both comparisons and ends as 0.0.
    const double f = fov_deg < 1e-6 ? 1e-6 : fov_deg;
    // The 18 below is half the 36 mm width of a 35 mm frame, so the angle is taken as horizontal:
    // 90 degrees gives 18 / tan(45) = 18 mm.
    const double t = std::tan(radians(f) / 2.0);
    return t > 1e-9 ? 18.0 / t : 0.0;
}

std::string describe(const Layout& layout, const std::vector<Shot>& shots) {
    std::vector<std::string> lines;
    lines.push_back(util::format("layout: %s   runs=%d islands=%d walls=%d floor=%.1f", layout.type, layout.runs.size(),
                                 layout.islands.size(), layout.walls.size(), layout.floor));
    if (layout.room) {
        const Box& r = *layout.room;
        lines.push_back(util::format("room rect: x[%.1f..%.1f] y[%.1f..%.1f]", r[0], r[2], r[1], r[3]));
    }
    // The open direction is asked for only when there is a run or an island to take it from.
    if (!layout.runs.empty() || !layout.islands.empty()) {
        const Vec2 o = open_direction(layout);
        lines.push_back(util::format("opens toward: (%.2f, %.2f)", o[0], o[1]));
    }
    // Joins runs and islands in a separate list, runs first, so that one loop prints both and the
    // layout stays as it is.
    std::vector<RunPtr> all = layout.runs;
    all.insert(all.end(), layout.islands.begin(), layout.islands.end());
    for (const auto& r : all)
        lines.push_back("  run " + ljust(r->label, 8) +
                        util::format(" axis=%s len=%6.1f depth=%5.1f front=%8.1f normal=(%.0f,%.0f) z=[%.1f..%.1f] parts=%d%s",
                                     std::string(1, r->axis), r->length, r->depth, r->front, r->normal[0], r->normal[1], r->z0, r->z1,
                                     r->members.size(), r->island ? " ISLAND" : ""));
    for (const Shot& s : shots) {
        // A missing angle and an angle of 0 both read "ortho"; the shot's own ortho switch isn't
        // consulted. An angle of 65 reads "65.0 (28mm)".
        const std::string lens = s.fov && *s.fov != 0.0
                                     ? util::format("%.1f (%dmm)", *s.fov, whole(focal_35mm(*s.fov)))
                                     : std::string("ortho");
        std::string flags;
        if (!s.fits_width) flags += "  W-CROP";
        if (!s.fits_height) flags += "  H-CROP";
        // Names are padded but not cut here, so a name over 26 characters shifts the columns after
        // it.
        lines.push_back("  shot " + ljust(s.name, 26) + " " + ljust(s.kind, 9) +
                        util::format(" eye=(%7.1f,%7.1f,%6.1f) d=%6.1f pitch=%5.1f fov=", s.eye[0], s.eye[1], s.eye[2],
                                     s.distance, s.pitch) +
                        ljust(lens, 12) + " " + s.limited_by + flags);
    }
    return join_lines(lines);
}

// ---- full dumps -----------------------------------------------------------------------

std::string dump_layout(const Layout& layout) {
    std::vector<std::string> lines;
    lines.push_back("type " + layout.type + ", floor " + num(layout.floor));
    lines.push_back("room " + (layout.room ? tup(*layout.room) : std::string("none")) + ", centroid " +
                    (layout.centroid ? tup(*layout.centroid) : std::string("none")));
    // The class list sets how many boxes are written; size and name are added only where their
    // lists reach that index.
    for (std::size_t i = 0; i < layout.classes.size(); ++i) {
        std::string line = "box " + std::to_string(i) + " " + layout.classes[i];
        if (i < layout.boxes_wh.size()) line += " " + tup(layout.boxes_wh[i]);
        if (i < layout.names.size()) line += " " + layout.names[i];
        lines.push_back(line);
    }
    for (const Box& w : layout.walls) lines.push_back("wall " + tup(w));
    std::vector<RunPtr> all = layout.runs;
    all.insert(all.end(), layout.islands.begin(), layout.islands.end());
    for (const auto& r : all) {
        std::string members;
        for (std::size_t k = 0; k < r->members.size(); ++k) members += (k ? ", " : "") + std::to_string(r->members[k]);
        // Runs and islands share one form and differ in the leading word. A change of wording or
        // order here changes the text of every stored layout that has a run or an island.
        lines.push_back((r->island ? "island " : "run ") + r->label + ": axis " + std::string(1, r->axis) + ", span " +
                        tup(r->span) + ", length " + num(r->length) + ", front " + num(r->front) + " (lo " +
                        num(r->front_lo) + ", hi " + num(r->front_hi) + ", bias " + num(r->bias) + ", upper " +
                        opt_num(r->upper_perp) + ")");
        lines.push_back("  normal " + tup(r->normal) + ", depth " + num(r->depth) + ", rect " + tup(r->rect) + ", z " +
                        num(r->z0) + ".." + num(r->z1) + ", members [" + members + "]");
    }
    return join_lines(lines);
}

std::string dump_shots(const std::vector<Shot>& shots) {
    std::vector<std::string> lines;
    for (const Shot& s : shots) {
        lines.push_back(s.name + " (" + s.kind + ")");
        lines.push_back("  eye " + tup(s.eye) + " target " + tup(s.target) + " up " + tup(s.up));
        // Unlike the report, this keeps a missing angle ("none") apart from an angle of 0.0, and
        // prints the ortho switch itself.
        lines.push_back("  fov " + opt_num(s.fov) + ", ortho " + flag(s.ortho) + ", fit " + flag(s.fit) + ", distance " +
                        num(s.distance) + ", pitch " + num(s.pitch));
        // The note goes last and takes its comma with it, so a shot without one leaves no trailing
        // separator.
        lines.push_back("  limited by " + s.limited_by + ", fits " + flag(s.fits) + " (width " + flag(s.fits_width) +
                        ", height " + flag(s.fits_height) + ")" + (s.note.empty() ? "" : ", " + s.note));
    }
    return join_lines(lines);
}

}  // namespace morvel::camera
