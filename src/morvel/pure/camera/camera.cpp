/*
 * Turns the boxes of a furnished scene into camera stations that frame its runs of cabinets.
 * analyze_scene finds the floor, sorts the boxes into classes, joins neighbours into runs and
 * decides which way each run faces; its steps edit the same shared Run records in place, so their
 * order matters. _try_station then takes a run of that layout, has solve_station work out
 * distance, eye height, aim and field of view, and accepts the result only if station_is_clear
 * finds nothing in the way. _shot copies an accepted station into a shot record. Rectangles are
 * {x0, y0, x1, y1} in plan, and z points up.
 */
#include "morvel/pure/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "morvel/pure/camera/camera_math.h"

namespace morvel::camera {

using detail::degrees;
using detail::pmax;
using detail::pmin;
using detail::radians;

namespace {

// Stands for "no limit" in distances and as the starting value of the min/max scans.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- plan geometry and lens arithmetic ------------------------------------------

Box _rect_of(const WorldBox& box) { return {box[0], box[1], box[3], box[4]}; }

// Throws on an empty list, since there is no neutral box to return; callers that may have no
// rectangles test for that first.
Box _bbox_of(const std::vector<Box>& rects) {
    if (rects.empty()) throw std::invalid_argument("_bbox_of: no rects");
    Box bb = rects.front();
    for (const Box& r : rects) bb = util::box_union(bb, r);
    return bb;
}

// Negative when the intervals are apart, and then minus the gap between them: [0, 60] and [62,
// 100] give -2. _rects_near and run_axis_between rely on that sign.
double _overlap(double a0, double a1, double b0, double b1) { return pmin(a1, b1) - pmax(a0, b0); }

bool point_in_rect(const Vec2& p, const Box& r, double pad) { return util::box_contains(r, p, pad); }

bool segment_hits_rect(const Vec2& p, const Vec2& q, const Box& r, double pad) {
    const double lo[2] = {r[0] - pad, r[1] - pad};
    const double hi[2] = {r[2] + pad, r[3] + pad};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 2; ++i) {
        const double d = q[i] - p[i];
        // The segment runs parallel to this slab, so dividing by d would blow up; it is either
        // within the slab all along or misses.
        if (std::fabs(d) < 1e-9) {
            if (p[i] < lo[i] || p[i] > hi[i]) return false;
            continue;
        }
        double a = (lo[i] - p[i]) / d;
        double b = (hi[i] - p[i]) / d;
        // When the segment runs towards lower coordinates it meets the high side first, so the
        // entry and exit values come out reversed.
        if (a > b) std::swap(a, b);
        t0 = pmax(t0, a);
        t1 = pmin(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

// A vector too short to have a direction gives {0, 0} rather than a division by zero, so callers
// can't count on length 1.
Vec2 _unit(double vx, double vy) {
    const double n = std::hypot(vx, vy);
    if (n > 1e-9) return {vx / n, vy / n};
    return {0.0, 0.0};
}

// Positive angles turn from +x towards +y: {1, 0} by 90 degrees becomes {0, 1}.
Vec2 _rot(const Vec2& v, double deg) {
    const double a = radians(deg);
    const double c = std::cos(a), s = std::sin(a);
    return {v[0] * c - v[1] * s, v[0] * s + v[1] * c};
}

// The aspect divides the tangent of the half angle, not the angle: 90 degrees across at aspect 2
// gives tan 45 / 2 = 0.5, so about 53.1 degrees upright and not 45. An aspect of about zero or
// less counts as a square frame.
double vertical_fov(double fov_h_deg, double aspect) {
    const double h = radians(fov_h_deg);
    const double k = aspect > 1e-6 ? aspect : 1.0;
    return degrees(2.0 * std::atan(std::tan(h / 2.0) / k));
}

// The distance at which extent just fills the field: 200 at 90 degrees needs 100 / tan 45 = 100. A
// field of about zero can't take it in from anywhere, hence infinity.
double distance_for_fov(double extent, double fov_deg) {
    const double t = std::tan(radians(fov_deg) / 2.0);
    if (t > 1e-9) return (extent / 2.0) / t;
    return kInf;
}

// The inverse of distance_for_fov; the floor under dist keeps a distance of zero finite, with a
// field just short of 180 degrees.
double fov_for_distance(double extent, double dist) {
    return degrees(2.0 * std::atan((extent / 2.0) / pmax(dist, 1e-6)));
}

// A focal length of 18 gives 2 * atan(1) = 90 degrees, and longer ones less; lengths below 1 count
// as 1.
double fov_from_focal(double mm) { return degrees(2.0 * std::atan(18.0 / pmax(mm, 1.0))); }

// ---- floor level and box classes ---------------------------------------------------

double floor_level(const std::vector<WorldBox>& boxes, double tol) {
    // The floor is the lowest bottom that another box shares to within tol, so one stray box below
    // the rest doesn't set it: bottoms -50, 0, 0.2 and 90 with a tol of 1 give 0. With no such
    // pair the lowest bottom is taken, and with no boxes 0.
    std::vector<double> zs;
    zs.reserve(boxes.size());
    for (const WorldBox& b : boxes) zs.push_back(b[2]);
    std::stable_sort(zs.begin(), zs.end());
    if (zs.empty()) return 0.0;
    for (std::size_t i = 0; i + 1 < zs.size(); ++i)
        if (zs[i + 1] - zs[i] <= tol) return zs[i];
    return zs.front();
}

// The order of the tests decides the class. Walls are picked out before the on-floor test, which
// would call a thin high box "tall", and counters before uppers. Heights are measured from floor,
// except the box's own thickness dz.
std::string classify_box(const WorldBox& box, double floor) {
    const double x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
    const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    // A flat or inverted box has no usable proportions.
    if (dx <= 0 || dy <= 0 || dz <= 0) return "other";
    const double thin = pmin(dx, dy), lng = pmax(dx, dy);
    // One-sided on purpose of the test: a box whose bottom lies below the floor also counts as
    // standing on it, which matters because floor_level can pass over a lower stray box.
    const bool on_floor = z0 - floor <= FLOOR_TOL;
    if (thin <= WALL_MAX_DEPTH && lng >= WALL_MIN_RATIO * thin && dz >= TALL_MIN_TOP) return "wall";
    if (thin > MAX_CABINET_DEPTH) return "other";
    if (on_floor) {
        if (z1 - floor >= TALL_MIN_TOP) return "tall";
        if (z1 - floor <= BASE_MAX_TOP) return "base";
        // Tops between BASE_MAX_TOP and TALL_MIN_TOP belong to neither class.
        return "other";
    }
    if (dz <= COUNTER_MAX_T && z0 - floor <= BASE_MAX_TOP) return "counter";
    if (z0 - floor >= UPPER_MIN_BASE) return "upper";
    return "other";
}

// ---- run detection ------------------------------------------------------------------

std::optional<char> run_axis_between(const Box& a, const Box& b, double gap) {
    // Two boxes join along x when their ends in x meet within gap or overlap, and their y ranges
    // share at least ALIGN_FRAC of the deeper one; along y is the mirror case. Boxes {0, 0, 60,
    // 60} and {60, 0, 120, 60} share 60 of 60 in y and nothing in x, so the answer is 'x'. The
    // test gives the same answer with a and b swapped, as _components needs.
    const double ax = a[2] - a[0], ay = a[3] - a[1];
    const double bx = b[2] - b[0], by = b[3] - b[1];
    const double x_ov = _overlap(a[0], a[2], b[0], b[2]);
    const double y_ov = _overlap(a[1], a[3], b[1], b[3]);
    const bool touch_x = std::fabs(b[0] - a[2]) <= gap || std::fabs(a[0] - b[2]) <= gap || x_ov > 0;
    const bool touch_y = std::fabs(b[1] - a[3]) <= gap || std::fabs(a[1] - b[3]) <= gap || y_ov > 0;
    const bool along_x = touch_x && y_ov >= ALIGN_FRAC * pmax(ay, by);
    const bool along_y = touch_y && x_ov >= ALIGN_FRAC * pmax(ax, bx);
    // Both ways pass for boxes that overlap a lot; the axis across which they line up better wins,
    // and a tie goes to 'x'. The floor of 1e-9 guards boxes of no size.
    if (along_x && along_y) {
        const double fy = y_ov / pmax(pmax(ay, by), 1e-9);
        const double fx = x_ov / pmax(pmax(ax, bx), 1e-9);
        return fy >= fx ? 'x' : 'y';
    }
    if (along_x) return 'x';
    if (along_y) return 'y';
    return std::nullopt;
}

bool _same_run(const Box& a, const Box& b, double gap) { return run_axis_between(a, b, gap).has_value(); }

// Flood fill over the indices 0 to n - 1 with an explicit stack. joined is asked in one direction
// only, so it must be symmetric. Members come out ascending and groups in the order of their
// smallest index, which keeps the result repeatable.
std::vector<std::vector<int>> _components(std::size_t n, const std::function<bool(int, int)>& joined) {
    std::vector<char> seen(n, 0);
    std::vector<std::vector<int>> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (seen[i]) continue;
        std::vector<int> stack{static_cast<int>(i)};
        std::vector<int> comp;
        seen[i] = 1;
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            comp.push_back(k);
            for (std::size_t j = 0; j < n; ++j) {
                if (seen[j]) continue;
                if (joined(k, static_cast<int>(j))) {
                    // Marked when pushed, not when popped, or an index joined to two others could
                    // be stacked and listed twice.
                    seen[j] = 1;
                    stack.push_back(static_cast<int>(j));
                }
            }
        }
        std::stable_sort(comp.begin(), comp.end());
        out.push_back(std::move(comp));
    }
    return out;
}

// The low and high medians return a value that is in the list instead of an average: for 10, 20,
// 30, 40 they give 20 and 30. A front taken from them is thus a real box face. An empty list gives
// 0.
double _median_low(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::stable_sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

double _median_high(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::stable_sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A run goes the way its boxes' centres spread most, so a few deep boxes side by side still run
// along their row. For one box, or equal spreads, the longer side of the bounding box decides, and
// a square gives 'x'.
char _run_axis(const std::vector<Box>& rects) {
    if (rects.size() > 1) {
        double xmin = kInf, xmax = -kInf, ymin = kInf, ymax = -kInf;
        for (const Box& r : rects) {
            const double cx = (r[0] + r[2]) * 0.5, cy = (r[1] + r[3]) * 0.5;
            xmin = pmin(xmin, cx);
            xmax = pmax(xmax, cx);
            ymin = pmin(ymin, cy);
            ymax = pmax(ymax, cy);
        }
        const double sx = xmax - xmin, sy = ymax - ymin;
        if (std::fabs(sx - sy) > 1e-06) return sx > sy ? 'x' : 'y';
    }
    const Box bb = _bbox_of(rects);
    return (bb[2] - bb[0]) >= (bb[3] - bb[1]) ? 'x' : 'y';
}

// ---- run records -------------------------------------------------------------------

std::shared_ptr<Run> _make_run(const std::vector<int>& idxs, const std::map<int, Box>& rects,
                               const std::vector<WorldBox>& boxes, const Vec2& centroid, double floor) {
    // idxs must not be empty (_bbox_of throws) and each index must be a key of rects, or at()
    // throws.
    std::vector<Box> rs;
    rs.reserve(idxs.size());
    for (int i : idxs) rs.push_back(rects.at(i));
    const Box bb = _bbox_of(rs);
    const char axis = _run_axis(rs);
    Vec2 span;
    std::vector<double> los, his;
    double ctr_perp;
    if (axis == 'x') {
        span = {bb[0], bb[2]};
        for (const Box& r : rs) los.push_back(r[1]), his.push_back(r[3]);
        ctr_perp = centroid[1];
    } else {
        span = {bb[1], bb[3]};
        for (const Box& r : rs) los.push_back(r[0]), his.push_back(r[2]);
        ctr_perp = centroid[0];
    }
    auto run = std::make_shared<Run>();
    run->axis = axis;
    // Medians rather than extremes, so that one box standing proud or set back doesn't move the
    // whole front.
    run->front_lo = _median_low(los);
    run->front_hi = _median_high(his);
    std::vector<double> depths;
    for (std::size_t k = 0; k < los.size(); ++k) depths.push_back(his[k] - los[k]);
    const double typ_depth = _median_low(depths);
    // Below zero when the low face is nearer the room's centre, above zero when the high one is.
    // Faces at y 0 and 60 with the centre at y 150 give 150 - 90 = 60, so the front is 60 and the
    // normal +y. Its size tells how clear the choice was; _front_from_uppers overrules it only
    // when small.
    run->bias = std::fabs(ctr_perp - run->front_lo) - std::fabs(ctr_perp - run->front_hi);
    double sign;
    if (run->bias <= 0) {
        run->front = run->front_lo;
        sign = -1.0;
    } else {
        run->front = run->front_hi;
        sign = 1.0;
    }
    run->normal = axis == 'x' ? Vec2{0.0, sign} : Vec2{sign, 0.0};
    run->span = span;
    run->length = span[1] - span[0];
    run->depth = typ_depth;
    run->rect = bb;
    // The scene's floor, not the boxes' own bottoms, while z1 starts as the highest top of the
    // members.
    run->z0 = floor;
    double top = boxes.at(idxs.front())[5];
    for (int i : idxs) top = pmax(top, boxes.at(i)[5]);
    run->z1 = top;
    run->members = idxs;
    return run;
}

RunList _dedupe_runs(const RunList& runs) {
    RunList order = runs;
    // Largest first, so a run can only be contained in one already kept. Of two equal sets the
    // earlier stays, as the sort is stable.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a->members.size() > b->members.size(); });
    RunList out;
    std::vector<std::set<int>> kept;
    for (const auto& r : order) {
        const std::set<int> mine(r->members.begin(), r->members.end());
        bool inside = false;
        for (const auto& k : kept) {
            // std::includes needs both ranges sorted, which the sets ensure. Runs {0, 1, 2} and
            // {2, 3} sharing a corner unit both stay, as neither holds the other.
            if (std::includes(k.begin(), k.end(), mine.begin(), mine.end())) {
                inside = true;
                break;
            }
        }
        if (inside) continue;
        out.push_back(r);
        kept.push_back(mine);
    }
    return out;
}

// Joins runs in one line that a gap such as an appliance's or a doorway's splits: same axis, same
// facing, fronts within RUN_GAP_TOL and at most RUN_BRIDGE_GAP between their ends.
RunList _bridge(const RunList& runs) {
    RunList out;
    std::vector<char> used(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (used[i]) continue;
        std::shared_ptr<Run> cur = runs[i];
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (used[j]) continue;
            const Run& b = *runs[j];
            if (b.axis != cur->axis) continue;
            // Exact comparison is fine here: _make_run builds normals from 0 and plus or minus 1
            // only.
            if (!(b.normal[0] == cur->normal[0] && b.normal[1] == cur->normal[1])) continue;
            if (!(std::fabs(b.front - cur->front) <= RUN_GAP_TOL)) continue;
            // Negative when the spans overlap, so overlapping runs join too. Spans 0 to 180 and
            // 240 to 400 give max(60, -400) = 60, and joined they span 0 to 400.
            const double gap = pmax(b.span[0] - cur->span[1], cur->span[0] - b.span[1]);
            if (!(gap <= RUN_BRIDGE_GAP)) continue;
            used[j] = 1;
            // A copy, so the runs passed in stay as they were. Front, normal and bias remain those
            // of the first run.
            auto merged = std::make_shared<Run>(*cur);
            merged->span = {pmin(cur->span[0], b.span[0]), pmax(cur->span[1], b.span[1])};
            merged->length = merged->span[1] - merged->span[0];
            merged->rect = _bbox_of({cur->rect, b.rect});
            merged->depth = pmax(cur->depth, b.depth);
            merged->z1 = pmax(cur->z1, b.z1);
            std::vector<int> members = cur->members;
            members.insert(members.end(), b.members.begin(), b.members.end());
            std::stable_sort(members.begin(), members.end());
            merged->members = std::move(members);
            // Later runs are measured against the widened span, so a chain of short gaps joins
            // into one run.
            cur = std::move(merged);
        }
        out.push_back(cur);
    }
    return out;
}

// Letters name the side of the room a run stands on, not the way it faces: a front towards +y
// means the run stands at the low-y side, "S".
std::string _label_run(const Run& run, const std::optional<Box>& /*room*/) {
    if (run.island) return "Island";
    if (run.axis == 'x') return run.normal[1] > 0 ? "S" : "N";
    return run.normal[0] > 0 ? "W" : "E";
}

// ---- scene analysis ------------------------------------------------------------------

Layout analyze_scene(const std::vector<WorldBox>& boxes, const std::vector<std::string>& names) {
    Layout rec;
    rec.names = names;
    if (boxes.empty()) return rec;

    const double floor = floor_level(boxes);
    rec.floor = floor;
    // Pushed for each box in turn, so classes and boxes_wh share the index of boxes.
    for (const WorldBox& b : boxes) rec.classes.push_back(classify_box(b, floor));
    for (const WorldBox& b : boxes) rec.boxes_wh.push_back({b[3] - b[0], b[4] - b[1]});

    std::vector<int> cands, uppers;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string& c = rec.classes[i];
        if (c == "wall") rec.walls.push_back(_rect_of(boxes[i]));
        if (c == "base" || c == "tall") cands.push_back(static_cast<int>(i));
        if (c == "upper") uppers.push_back(static_cast<int>(i));
    }
    if (cands.empty())
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (rec.classes[i] != "wall") cands.push_back(static_cast<int>(i));
    // Only walls, then: the record goes back with its classes and walls but no runs, room or
    // centroid.
    if (cands.empty()) return rec;

    std::map<int, Box> rects;
    for (int i : cands) rects[i] = _rect_of(boxes[i]);

    // Walls widen the room, so its centre lies in the open floor rather than amid the cabinets;
    // _make_run picks each front by that centre.
    std::vector<Box> room_rects;
    for (int i : cands) room_rects.push_back(rects[i]);
    room_rects.insert(room_rects.end(), rec.walls.begin(), rec.walls.end());
    const Box room = _bbox_of(room_rects);
    const Vec2 centroid{(room[0] + room[2]) * 0.5, (room[1] + room[3]) * 0.5};
    rec.room = room;
    rec.centroid = centroid;

    // Groups per axis: a corner unit belongs to one group of each axis.
    std::vector<std::vector<int>> groups;
    // Groups hold positions in cands, not box indices; they are translated just before _make_run.
    // grouped marks those in some group of two or more, and the rest become runs of one box.
    std::vector<char> grouped(cands.size(), 0);
    for (const char axis : {'x', 'y'}) {
        const auto comps = _components(cands.size(), [&](int p, int q) {
            return run_axis_between(rects[cands[p]], rects[cands[q]]) == axis;
        });
        for (const auto& g : comps) {
            if (g.size() < 2) continue;
            for (int p : g) grouped[p] = 1;
            groups.push_back(g);
        }
    }
    for (std::size_t p = 0; p < cands.size(); ++p)
        if (!grouped[p]) groups.push_back({static_cast<int>(p)});

    RunList runs;
    for (const auto& g : groups) {
        std::vector<int> idxs;
        for (int p : g) idxs.push_back(cands[p]);
        runs.push_back(_make_run(idxs, rects, boxes, centroid, floor));
    }
    // Duplicates go first, because _bridge joins member lists without removing repeats.
    runs = _bridge(_dedupe_runs(runs));

    // Wall units: the first run that covers enough of one takes it.
    for (int u : uppers) {
        const Box ur = _rect_of(boxes[u]);
        // The floor keeps a wall unit of no area from passing the test below with an overlap of
        // zero.
        const double area = pmax((ur[2] - ur[0]) * (ur[3] - ur[1]), 1e-06);
        for (const auto& run : runs) {
            const Box& r = run->rect;
            const double ox = pmax(_overlap(ur[0], ur[2], r[0], r[2]), 0.0);
            const double oy = pmax(_overlap(ur[1], ur[3], r[1], r[3]), 0.0);
            if (ox * oy >= UPPER_OVERLAP_FRAC * area) {
                // From here on the run's height takes in its wall units, which the eye height and
                // framing are worked out from; its rect stays that of the floor units.
                run->z1 = pmax(run->z1, boxes[u][5]);
                const double perp = run->axis == 'x' ? (ur[1] + ur[3]) * 0.5 : (ur[0] + ur[2]) * 0.5;
                // Each new unit is averaged with the value so far, so later ones weigh more: 30,
                // 30 and 50 give 40.
                run->upper_perp = run->upper_perp ? (*run->upper_perp + perp) * 0.5 : perp;
                break;
            }
        }
    }
    // Needs every wall unit assigned, and has to come before islands and labels, which go by the
    // final normals.
    for (const auto& run : runs) _front_from_uppers(*run);

    // An island touches no other run and has both its ends at least ISLAND_END_CLEAR inside the
    // extent of all runs. Against an extent of 0 to 400, a span of 120 to 300 has min(100, 120) =
    // 100 clear. A single run has nothing to be measured against.
    if (runs.size() >= 2) {
        std::vector<Box> rr;
        for (const auto& run : runs) rr.push_back(run->rect);
        const Box spread = _bbox_of(rr);
        for (const auto& run : runs) {
            bool touches = false;
            for (const auto& other : runs) {
                if (other.get() == run.get()) continue;
                if (_rects_near(run->rect, other->rect)) {
                    touches = true;
                    break;
                }
            }
            const double lo = run->axis == 'x' ? spread[0] : spread[1];
            const double hi = run->axis == 'x' ? spread[2] : spread[3];
            const double clearance = pmin(hi - run->span[1], run->span[0] - lo);
            run->island = !touches && clearance >= ISLAND_END_CLEAR;
        }
    }

    RunList wall_runs, islands;
    for (const auto& run : runs) (run->island ? islands : wall_runs).push_back(run);

    // Labels: longest first, repeated letters numbered from the second.
    RunList by_length = runs;
    // Only the pointers are sorted, so the labels set below show in runs, wall_runs and islands
    // too. The longest run of a side gets the plain letter, the next "N2" and so on.
    std::stable_sort(by_length.begin(), by_length.end(),
                     [](const auto& a, const auto& b) { return a->length > b->length; });
    std::map<std::string, int> seen;
    for (const auto& run : by_length) {
        const std::string lbl = _label_run(*run, rec.room);
        const int n = ++seen[lbl];
        run->label = n == 1 ? lbl : lbl + std::to_string(n);
    }
    // Replaces the labels islands got above: a lone one is "Island", several are numbered from 1
    // in the order of runs, not by length.
    if (islands.size() == 1) {
        islands.front()->label = "Island";
    } else {
        for (std::size_t k = 0; k < islands.size(); ++k) islands[k]->label = "Island" + std::to_string(k + 1);
    }

    // Has to follow the labelling, as labels break ties of length. The longest run ends up first,
    // which open_direction relies on when normals cancel.
    std::stable_sort(wall_runs.begin(), wall_runs.end(), [](const auto& a, const auto& b) {
        if (a->length != b->length) return a->length > b->length;
        return a->label < b->label;
    });
    rec.runs.assign(wall_runs.begin(), wall_runs.end());
    rec.islands.assign(islands.begin(), islands.end());
    rec.type = _classify_layout(rec.runs, rec.islands);
    return rec;
}

// ---- layout classification -----------------------------------------------------------

void _front_from_uppers(Run& run) {
    // The room's centre made a clear choice, so wall units have no say.
    if (std::fabs(run.bias) >= FRONT_BIAS_MIN) return;
    if (!run.upper_perp) return;
    const double up = *run.upper_perp;
    // Wall units hang at the back, so the front is the face farther from their centre line: faces
    // 0 and 60 with units centred on 17 make 60 the front.
    const double cand =
        std::fabs(up - run.front_lo) < std::fabs(up - run.front_hi) ? run.front_hi : run.front_lo;
    if (std::fabs(cand - run.front) < 1e-09) return;
    // Exact comparison works because cand is a copy of one of the two faces.
    const double direction = cand == run.front_hi ? 1.0 : -1.0;
    run.front = cand;
    run.normal = run.axis == 'x' ? Vec2{0.0, direction} : Vec2{direction, 0.0};
}

// Gaps of up to tol in x and y both count as near, so boxes that meet only corner to corner do as
// well.
bool _rects_near(const Box& a, const Box& b, double tol) {
    return _overlap(a[0], a[2], b[0], b[2]) >= -tol && _overlap(a[1], a[3], b[1], b[3]) >= -tol;
}

// Goes by the number of wall runs, their axes and their facing; whether they meet isn't checked.
// Islands matter only when there is no wall run.
std::string _classify_layout(const std::vector<RunPtr>& runs, const std::vector<RunPtr>& islands) {
    const std::size_t n = runs.size();
    auto dot = [](const Run& a, const Run& b) { return a.normal[0] * b.normal[0] + a.normal[1] * b.normal[1]; };
    if (n == 0) return islands.empty() ? "empty" : "object";
    if (n == 1) return "straight";
    if (n == 2) {
        if (runs[0]->axis != runs[1]->axis) return "l";
        // Normals along one axis have a product of -1 when the runs face each other or away, and 1
        // when they face the same way.
        return dot(*runs[0], *runs[1]) < 0 ? "galley" : "multi";
    }
    if (n == 3) {
        int xs = 0;
        for (const auto& r : runs) xs += r->axis == 'x' ? 1 : 0;
        // Two runs on one axis and a third across them make a "u" if the two have opposite
        // normals; three on one axis fall through to "multi".
        if (xs == 1 || xs == 2) {
            const char twice = xs == 2 ? 'x' : 'y';
            std::vector<const Run*> pair;
            for (const auto& r : runs)
                if (r->axis == twice) pair.push_back(r.get());
            return dot(*pair[0], *pair[1]) < 0 ? "u" : "multi";
        }
        return "multi";
    }
    return "multi";
}

// ---- eye height and pitch ----------------------------------------------------------------

double auto_eye_height(const Run& run) { return run.z1 - run.z0 > 130.0 ? EYE_STANDING : EYE_SHORT; }

// Moves the aim height just enough that the view tilts by no more than max_pitch: from an eye at
// 160, 100 away with a limit of 45 degrees, an aim of 40 is raised to 60.
double _clamp_pitch(double eye_z, double aim_z, double dist, double max_pitch) {
    const double lim = pmax(dist, 1e-06) * std::tan(radians(max_pitch));
    return pmax(eye_z - lim, pmin(aim_z, eye_z + lim));
}

// Moves the eye into the range of heights from which the frame, tilted as far as allowed, still
// reaches both z_lo and z_hi. With z 10 to 210, dist 100, tan_half_v 1.2 and no tilt, that range
// is 90 to 130, so an eye at 150 comes down to 130.
double _crouch_to_fit(double eye_z, double z_lo, double z_hi, double dist, double tan_half_v, double max_pitch) {
    const double h = dist * pmax(tan_half_v, 1e-09);
    const double p = dist * std::tan(radians(max_pitch));
    const double highest = z_lo + h + p;
    const double lowest = z_hi - h - p;
    // No height shows both ends, so moving the eye gains nothing.
    if (highest < lowest) return eye_z;
    double e = pmax(eye_z, lowest);
    e = pmin(e, highest);
    // Applied last, so EYE_MIN wins even over the range.
    return pmax(e, EYE_MIN);
}

// Degrees above the horizontal, negative when looking down.
double _pitch_of(const Vec3& eye, const Vec3& tgt) {
    const double horizontal = std::hypot(tgt[0] - eye[0], tgt[1] - eye[1]);
    return degrees(std::atan2(tgt[2] - eye[2], pmax(horizontal, 1e-06)));
}

// ---- standable floor and free depth ----------------------------------------------------

std::optional<Box> interior_region(const Layout& layout) {
    std::vector<Box> rects;
    for (const auto& r : layout.runs) rects.push_back(r->rect);
    for (const auto& r : layout.islands) rects.push_back(r->rect);
    if (rects.empty()) return std::nullopt;
    const Box bb = _bbox_of(rects);
    // Starts from the box round all runs and islands, then draws each side in to the front of the
    // runs that stand along it. Islands only widen the box; they take no floor away here.
    double x0 = bb[0], y0 = bb[1], x1 = bb[2], y1 = bb[3];
    bool wx0 = false, wy0 = false, wx1 = false, wy1 = false;
    for (const auto& r : layout.runs) {
        const double nx = r->normal[0], ny = r->normal[1], f = r->front;
        if (ny > 0) {
            // With several runs on one side the one reaching farthest into the room sets the
            // limit.
            y0 = pmax(y0, f);
            wy0 = true;
        } else if (ny < 0) {
            y1 = pmin(y1, f);
            wy1 = true;
        } else if (nx > 0) {
            x0 = pmax(x0, f);
            wx0 = true;
        } else {
            x1 = pmin(x1, f);
            wx1 = true;
        }
    }
    // Widens a strip too shallow to stand in to MIN_STAND_DEPTH, but only away from sides a run
    // closes; between two runs it stays as it is. One run with its front at y 60, the edge of the
    // box, leaves a depth of 0, so y1 moves out to 60 + MIN_STAND_DEPTH.
    auto open_out = [](double& lo, double& hi, bool walled_lo, bool walled_hi) {
        if (hi - lo < UNUSABLE_DEPTH) {
            const double grow = MIN_STAND_DEPTH - (hi - lo);
            if (!walled_hi && !walled_lo) {
                lo -= grow / 2;
                hi += grow / 2;
            } else if (!walled_hi) {
                hi += grow;
            } else if (!walled_lo) {
                lo -= grow;
            }
        }
    };
    open_out(y0, y1, wy0, wy1);
    open_out(x0, x1, wx0, wx1);
    return Box{x0, y0, x1, y1};
}

double free_depth(const Run& run, const std::vector<Box>& obstacles, const std::optional<Box>& region) {
    const double lo = run.span[0], hi = run.span[1];
    const bool along_x = run.axis == 'x';
    const bool positive = (along_x ? run.normal[1] : run.normal[0]) > 0;
    std::optional<double> best;
    auto take = [&](double gap) {
        // Gaps of 1 or less belong to things behind the front, level with it or reaching across
        // it, such as the adjoining run at a corner; they don't limit the space ahead.
        if (gap > 1.0 && (!best || gap < *best)) best = gap;
    };
    for (const Box& o : obstacles) {
        const double e0 = along_x ? o[0] : o[1], e1 = along_x ? o[2] : o[3];
        const double near = along_x ? o[1] : o[0], far = along_x ? o[3] : o[2];
        // Only what stands in front of some part of the span counts; touching at an end doesn't.
        if (_overlap(lo, hi, e0, e1) <= 0) continue;
        take(positive ? near - run.front : run.front - far);
    }
    if (region) {
        const Box& g = *region;
        if (along_x)
            take(positive ? g[3] - run.front : run.front - g[1]);
        else
            take(positive ? g[2] - run.front : run.front - g[0]);
    }
    // Infinity when nothing lies ahead, which solve_station takes as unlimited room.
    return best ? *best : kInf;
}

// The run itself is left out by address, not by value, so a copy of a run would find its original
// among the obstacles. _try_station takes an owner for that reason.
std::vector<Box> _obstacles_for(const Layout& layout, const Run& run) {
    std::vector<Box> out;
    for (const auto& r : layout.runs)
        if (r.get() != &run) out.push_back(r->rect);
    for (const auto& r : layout.islands)
        if (r.get() != &run) out.push_back(r->rect);
    out.insert(out.end(), layout.walls.begin(), layout.walls.end());
    return out;
}

// ---- station solver ---------------------------------------------------------------------

Station solve_station(const Run& run, const std::vector<Box>& obstacles, double aspect, const SolveOptions& opt) {
    const bool automatic = !opt.eye_z.has_value();
    double ez = automatic ? auto_eye_height(run) : *opt.eye_z;

    const double L = pmax(run.length, 1.0);
    // The margin goes on both ends: a length of 200 with margin_frac 0.1 asks for 240.
    const double width = L + 2 * opt.margin_frac * L;
    // Leaves out the foot of the run, but keeps z_lo at least 1 below the top for very low runs.
    const double z_lo = pmin(run.z0 + FOOT_SKIP, run.z1 - 1.0);
    const double z_hi = run.z1 + 0.1 * pmax(run.z1 - run.z0, 1.0);
    const double middle = (z_lo + z_hi) / 2;

    // Fields are horizontal throughout; t is the upright half tangent that goes with this one.
    const double fov0 = pmax(pmin(opt.fov_deg, FOV_MAX), FOV_MIN);
    const double t = std::tan(radians(vertical_fov(fov0, aspect)) / 2);
    const double d_w = distance_for_fov(width, fov0);
    // A first guess with the aim at mid-height, needed because the tilt limit depends on the
    // distance. If the limit then pushes the aim off the middle, the farther end needs more frame,
    // so d_h is worked out again from the real aim.
    double d_h = t > 1e-9 ? pmax(middle - z_lo, z_hi - middle) / t : d_w;
    double aim = _clamp_pitch(ez, middle, pmax(d_w, d_h));
    double half = pmax(aim - z_lo, z_hi - aim);
    d_h = t > 1e-9 ? half / t : d_w;
    const double need = pmax(d_w, d_h);

    const double room = free_depth(run, obstacles, opt.region);
    // Keeps BACK_CLEAR between the camera and whatever lies ahead of the run, but never goes under
    // D_HARD_MIN.
    const double cap = pmax(D_HARD_MIN, room - BACK_CLEAR);
    // As far as the subject needs and at least D_MIN, both cut to the room there is: a need of 300
    // with a cap of 180 gives 180.
    const double dist = pmax(pmax(D_HARD_MIN, pmin(cap, D_MIN)), pmin(cap, need));

    // An eye height the caller gave is left alone. The aim and half height follow the eye, so both
    // are worked out again after this.
    if (automatic) ez = _crouch_to_fit(ez, z_lo, z_hi, dist, t);
    aim = _clamp_pitch(ez, middle, dist);
    half = pmax(aim - z_lo, z_hi - aim);

    // The field is fitted anew to the distance reached: wider when the room cut it short, narrower
    // when the camera stands farther off than needed. fov_h is the horizontal field that takes in
    // the height, so the two can be compared.
    const double fov_w = fov_for_distance(width, dist);
    const double fov_h = degrees(2 * std::atan(half / pmax(dist, 1e-6) * pmax(aspect, 1e-6)));
    const double fov = pmax(pmin(pmax(fov_w, fov_h), FOV_MAX), FOV_MIN);

    std::string limited = "subject";
    if (dist < need - 1e-6)
        limited = "room";
    else if (dist > need + 1e-6)
        limited = "standoff";

    // False only when the field needed is above FOV_MAX, where the clamp cuts it.
    const bool fits_width = fov_w <= fov + 1e-6;
    const bool fits_height = fov_h <= fov + 1e-6;

    const double c = (run.span[0] + run.span[1]) / 2;
    const Vec3 target = run.axis == 'x' ? Vec3{c, run.front, aim} : Vec3{run.front, c, aim};
    // The eye turns about the target at a fixed plan distance, so at 60 degrees it stands only
    // half of dist out from the front. That is why an angled station has to be checked for
    // obstacles afresh.
    const Vec2 d = _rot(run.normal, opt.angle_deg);
    const Vec3 eye{target[0] + d[0] * dist, target[1] + d[1] * dist, ez};

    Station st;
    st.eye = eye;
    st.target = target;
    st.fov = fov;
    st.distance = dist;
    st.pitch = _pitch_of(eye, target);
    st.limited_by = limited;
    st.fits = fits_width && fits_height;
    st.fits_width = fits_width;
    st.fits_height = fits_height;
    st.angle = opt.angle_deg;
    return st;
}

bool station_is_clear(const Station& station, const Run& /*run*/, const std::vector<Box>& obstacles, double clear) {
    const Vec2 e = xy(station.eye), t = xy(station.target);
    for (const Box& o : obstacles) {
        if (point_in_rect(e, o, clear)) return false;
        // Shrunk by 2, so a sight line that grazes an obstacle, or ends at the edge of an
        // adjoining run, isn't counted as blocked.
        if (segment_hits_rect(e, t, o, -2.0)) return false;
    }
    return true;
}

// ---- station search and shot records ---------------------------------------------------

std::vector<RunPtr> _walk_order(const std::vector<RunPtr>& runs) {
    // Orders runs by the angle of their normals and starts the round at the longest. Runs facing
    // -y, +x, +y and -x sort as N, W, S, E; if S is the longest the round is S, E, N, W.
    if (runs.empty()) return {};
    std::vector<RunPtr> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const RunPtr& a, const RunPtr& b) {
        const double aa = std::atan2(a->normal[1], a->normal[0]);
        const double ab = std::atan2(b->normal[1], b->normal[0]);
        if (aa != ab) return aa < ab;
        return a->label < b->label;
    });
    const Run* hero = runs.front().get();
    for (const auto& r : runs) {
        // Equal lengths go to the later label, so the starting run doesn't depend on the input
        // order unless labels repeat too.
        if (r->length > hero->length || (r->length == hero->length && r->label > hero->label)) hero = r.get();
    }
    std::size_t at = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k].get() == hero) {
            at = k;
            break;
        }
    // Rotating, rather than moving the longest to the front, keeps neighbours in the round next to
    // each other.
    std::rotate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted;
}

Shot _shot(const std::string& name, const Station& station, const std::string& kind, const std::string& note) {
    Shot s;
    s.name = name;
    s.eye = station.eye;
    s.target = station.target;
    s.up = {0.0, 0.0, 1.0};
    s.fov = station.fov;
    s.ortho = false;
    s.fit = false;
    s.kind = kind;
    s.distance = station.distance;
    const double fallback = _pitch_of(station.eye, station.target);
    // Values a station left unset fall back: the pitch to that of its eye and target, the width
    // and height fits to its overall one.
    s.pitch = station.pitch ? *station.pitch : fallback;
    s.limited_by = station.limited_by;
    s.fits = station.fits;
    s.fits_width = station.fits_width ? *station.fits_width : station.fits;
    s.fits_height = station.fits_height ? *station.fits_height : station.fits;
    s.note = note;
    return s;
}

// Cuts the span into equal parts that reach into their neighbours by a share of a part, but not
// past the run's ends: 0 to 300 in 3 with overlap 0.1 gives 0 to 110, 90 to 210 and 190 to 300.
// Only span and length change; rect, members and heights stay those of the whole run.
std::vector<Run> _split_run(const Run& run, int parts, double overlap) {
    if (parts < 1) throw std::invalid_argument("_split_run: parts must be at least 1");
    const double lo = run.span[0], hi = run.span[1];
    const double step = (hi - lo) / static_cast<double>(parts);
    std::vector<Run> out;
    for (int i = 0; i < parts; ++i) {
        double start = lo + i * step;
        if (i > 0) start -= overlap * step;
        double end = lo + (i + 1) * step;
        if (i < parts - 1) end += overlap * step;
        Run sub = run;
        sub.span = {start, end};
        sub.length = end - start;
        out.push_back(std::move(sub));
    }
    return out;
}

std::optional<Station> _try_station(const Layout& layout, const Run& run, double aspect, double fov,
                                    std::optional<double> eye_z, double angle, const Run* owner,
                                    const std::optional<Box>& region) {
    // For a part from _split_run, owner must be the run in the layout it was cut from, or that run
    // would block its own part.
    const std::vector<Box> obstacles = _obstacles_for(layout, owner ? *owner : run);
    // Tries the angle asked for, then half of it, then straight on, and takes the first station
    // that stands on the region's floor and is clear.
    for (const double a : {angle, angle * 0.5, 0.0}) {
        const Station st = solve_station(
            run, obstacles, aspect, {.fov_deg = fov, .eye_z = eye_z, .angle_deg = a, .region = region});
        const bool on_floor = !region || point_in_rect(xy(st.eye), *region, 1.0);
        if (on_floor && station_is_clear(st, run, obstacles)) return st;
        // Straight on was the last resort; with an angle of 0 this also ends the search at once
        // instead of solving the same station three times.
        if (a == 0.0) return std::nullopt;
    }
    return std::nullopt;
}

// Points the way the runs face on the whole: normals {0, 1} and {1, 0} give {0.7071, 0.7071}, and
// in a "u" the two facing runs cancel and leave the third's.
Vec2 open_direction(const Layout& layout) {
    double sx = 0.0, sy = 0.0;
    for (const auto& r : layout.runs) {
        sx += r->normal[0];
        sy += r->normal[1];
    }
    // Facing runs sum to about zero, and their direction would be noise; then the way along the
    // first run is used, out of the open end of a galley.
    if (std::hypot(sx, sy) > 0.3) return _unit(sx, sy);
    if (layout.runs.empty()) return {-0.7071, -0.7071};
    return layout.runs.front()->axis == 'x' ? Vec2{1.0, 0.0} : Vec2{0.0, 1.0};
}

}  // namespace morvel::camera
