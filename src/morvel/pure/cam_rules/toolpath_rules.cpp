/*
 * Works out the plane geometry and tool decisions for routing flat parts: hole diameters to drill
 * or pocket, cutting depths, outline recognition, tabs, cut lines shared by neighbours and the
 * outline still left to cut. Lengths are in centimetres unless a name says otherwise, and no state
 * survives a call. For rectangles, part boxes go through shared_segments and, where wanted,
 * merge_segments; part_shared_spans then gives the per-edge spans that steer tab_layout,
 * perimeter_chains and perimeter_uncovered. Polygons follow a parallel path where an edge is known
 * by its index in polygon_edges, so shared-edge sets and tab layouts must come from the same ring
 * they are used with.
 */
#include "morvel/pure/cam_rules/toolpath_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "orvane/feature_kinds.h"
#include "util/numeric.h"
#include "util/pyvalue.h"

namespace morvel::toolpath_rules {

namespace detail {

// The result refers to the table entry itself. An unknown name throws instead of giving a default,
// so a misspelt corner cannot pass as some other corner.
const CornerEdges& corner_edges(std::string_view corner) {
    for (const auto& c : CORNER_EDGES)
        if (c.corner == corner) return c;
    throw std::out_of_range("no corner " + util::repr(corner));
}

// tab_removal_segments takes the travel direction dx, dy of an edge from here and uses it as a
// unit step. Unknown names throw, as in corner_edges.
const EdgeDir& edge_dir(std::string_view edge) {
    for (const auto& e : EDGE_DIR)
        if (e.edge == edge) return e;
    throw std::out_of_range("no edge " + util::repr(edge));
}

}  // namespace detail

namespace {

// "v when v > 0.0, else 0.0" and "v when v < cap, else cap": the clamps of
// the perimeter positions.
double floor0(double v) { return v > 0.0 ? v : 0.0; }
// The comparisons are written so that a NaN fails them: floor0 then gives 0.0 and cap_at gives the
// cap.
double cap_at(double cap, double v) { return v < cap ? v : cap; }

// How far a chain point may lie off an outline line and still run on it.
constexpr double ON_OUTLINE_TOL = 1e-6;

// The perimeter interval of a stretch (lo, hi) of one edge of the rectangle,
// clipped to that edge: positions measured counter-clockwise from the
// south-west corner. On "N" and "W" travel runs toward smaller coordinates,
// so the stretch's hi end is the interval's start.
Span edge_interval(char edge, double lo, double hi, double x0, double y0, double x1, double y1, double w, double h) {
    switch (edge) {
        case 'S':
            // On a rectangle 60 wide starting at x = 0, the stretch 10..70 becomes 10..60. A
            // stretch wholly past the edge, such as 70..80, comes out inverted as (70, 60), so
            // callers must test that the end lies beyond the start.
            return {floor0(lo - x0), cap_at(w, hi - x0)};
        case 'E':
            return {w + floor0(lo - y0), w + cap_at(h, hi - y0)};
        case 'N':
            // For a rectangle 60 by 40, the stretch 10..20 of the north edge starts at 100 + (60 -
            // 20) = 140 and ends at 100 + (60 - 10) = 150.
            return {w + h + floor0(x1 - hi), w + h + cap_at(w, x1 - lo)};
        default:
            // West is the last edge of the round, so its positions begin after both widths and one
            // height. Any character other than S, E and N lands here.
            return {2 * w + h + floor0(y1 - hi), 2 * w + h + cap_at(h, y1 - lo)};
    }
}

// The cut intervals of a shared-spans record, edge by edge in travel order
// and in list order, those no longer than 1e-9 dropped.
std::vector<Span> span_intervals(double x0, double y0, double x1, double y1, double w, double h,
                                 const SharedSpans& spans) {
    std::vector<Span> out;
    for (const char e : {'S', 'E', 'N', 'W'}) {
        for (const Span& s : spans.at(std::string_view(&e, 1))) {
            const Span iv = edge_interval(e, s.first, s.second, x0, y0, x1, y1, w, h);
            // The same test removes the inverted intervals that edge_interval gives for stretches
            // outside the edge.
            if (iv.second - iv.first > 1e-9) out.push_back(iv);
        }
    }
    return out;
}

// The total length of the union of intervals.
double union_length(std::vector<Span> ivs) {
    // The sweep below compares an interval with the current one alone, which is correct only when
    // starts ascend. The vector is taken by value because it is reordered here.
    std::stable_sort(ivs.begin(), ivs.end());
    double total = 0.0;
    // Until the first interval has been taken, cur holds no real stretch and must neither absorb
    // an interval nor be added to the total.
    bool open = false;
    Span cur{};
    for (const Span& iv : ivs) {
        // Overlapping or touching intervals grow the current stretch, so shared length counts
        // once: (0, 10), (5, 12) and (20, 25) give 12 + 5 = 17.
        if (open && iv.first <= cur.second) {
            if (iv.second > cur.second) cur.second = iv.second;
            continue;
        }
        if (open) total += cur.second - cur.first;
        cur = iv;
        open = true;
    }
    // The last stretch is still open when the loop ends and would otherwise be missing from the
    // total.
    if (open) total += cur.second - cur.first;
    return total;
}

bool box_ok(const std::optional<Box>& b) { return b.has_value(); }

}  // namespace

// ---------------------------------------------------------------------------
// Records

const std::vector<Span>& SharedSpans::at(std::string_view edge) const {
    if (edge == "S") return S;
    if (edge == "E") return E;
    if (edge == "N") return N;
    if (edge == "W") return W;
    // Edge names are case-sensitive single letters; anything else, the empty string included,
    // throws.
    throw std::out_of_range("no edge " + util::repr(edge));
}

// Reuses the const lookup so the two overloads cannot disagree. Casting const away is valid
// because this overload runs on a non-const object.
std::vector<Span>& SharedSpans::at(std::string_view edge) {
    return const_cast<std::vector<Span>&>(static_cast<const SharedSpans&>(*this).at(edge));
}

bool SharedSpans::empty() const { return S.empty() && E.empty() && N.empty() && W.empty(); }

// ---------------------------------------------------------------------------
// Bore classes and drill routing

double round_mm(double d_cm) {
    // Rejecting NaN and infinity here matters because the results become keys of sets and maps,
    // where a NaN would break the ordering.
    if (!std::isfinite(d_cm)) throw std::invalid_argument("round_mm: " + util::repr(d_cm) + " is not a diameter");
    // The grid is a hundredth of a centimetre: 3.504 becomes 350.4, then 350, then 3.5. Values
    // that round to the same whole number give the identical double, which is what lets other
    // functions look diameters up by exact equality. Exact halves go to the even neighbour.
    return util::round_half_even(d_cm * 100.0, 0) / 100.0;
}

// Parses the text and hands the number to the other overload, so a text that parses to a
// non-finite value throws as well.
double round_mm(std::string_view d_cm) {
    const auto v = util::parse_float(d_cm);
    if (!v) throw std::invalid_argument("round_mm: " + util::repr(d_cm) + " is not a number");
    return round_mm(*v);
}

// Both limits are inclusive, and a NaN is never in range.
bool hole_dia_in_range(double d_cm, double lo, double hi) { return lo <= d_cm && d_cm <= hi; }

// The range is tested on the raw diameter, before rounding: with hi = 3.5, a raw 3.504 is dropped
// although it would round to 3.5. The set then merges diameters that round alike and puts them in
// ascending order.
std::vector<double> geometric_hole_dias(const std::vector<double>& raw_dias_cm, double lo, double hi) {
    std::set<double> out;
    for (double d : raw_dias_cm)
        if (hole_dia_in_range(d, lo, hi)) out.insert(round_mm(d));
    return {out.begin(), out.end()};
}

// Answers nullopt for a record that is no object, has no "dia", or holds one that is not a usable
// number. Callers can therefore skip a bad record without an exception ending the whole scan.
std::optional<double> tagged_dia(const util::OrderedJson& rec) {
    if (!rec.is_object()) return std::nullopt;
    const auto it = rec.find("dia");
    if (it == rec.end()) return std::nullopt;
    double d = 0.0;
    if (it->is_number()) {
        d = it->get<double>();
    } else if (it->is_string()) {
        const auto v = util::parse_float(it->get<std::string>());
        if (!v) return std::nullopt;
        d = *v;
    } else {
        return std::nullopt;
    }
    // A negative diameter is as meaningless as a zero one: no bore to drill.
    if (!std::isfinite(d) || d <= 0.0) return std::nullopt;
    return round_mm(d);
}

// Null means no features and gives empty lists, while any other non-array value throws. Within the
// list, a record with an unusable diameter, a non-text type or an unknown kind is skipped. One
// diameter can end up in several classes when records of different kinds share it.
BoreClasses classify_tagged_features(const util::OrderedJson& feats) {
    if (feats.is_null()) return {};
    if (!feats.is_array()) throw std::invalid_argument("classify_tagged_features: the feature records are not a list");
    std::set<double> cups, pilots, other;
    for (const auto& rec : feats) {
        if (!rec.is_object()) continue;
        const auto dia = tagged_dia(rec);
        if (!dia) continue;
        const auto t = rec.find("type");
        if (t == rec.end() || !t->is_string()) continue;
        const auto* kind = orvane::feature_kinds::find(t->get_ref<const std::string&>());
        if (!kind) continue;
        switch (kind->hole_class) {
            case orvane::feature_kinds::HoleClass::Cup: cups.insert(*dia); break;
            case orvane::feature_kinds::HoleClass::Pilot: pilots.insert(*dia); break;
            case orvane::feature_kinds::HoleClass::Other: other.insert(*dia); break;
            // A known kind that makes no hole is left out even though its record carries a
            // diameter.
            case orvane::feature_kinds::HoleClass::None: break;
        }
    }
    return {{cups.begin(), cups.end()}, {pilots.begin(), pilots.end()}, {other.begin(), other.end()}};
}

// Maps each tagged diameter to the greatest depth found for it. Keys come from tagged_dia and so
// are already rounded: records of 3.499 and 3.501 share the key 3.5. Unlike
// classify_tagged_features, a value that is not an array gives an empty map instead of an
// exception.
std::map<double, double> deepest_holes(const util::OrderedJson& feats) {
    std::map<double, double> out;
    if (!feats.is_array()) return out;
    for (const auto& rec : feats) {
        if (!rec.is_object()) continue;
        const auto dia = tagged_dia(rec);
        const auto it = rec.find("depth");
        if (!dia || it == rec.end()) continue;
        // NaN stands for "no readable depth", so a wrong type and an unparsable text both fall out
        // at the finite check below.
        double depth = NAN;
        if (it->is_number()) {
            depth = it->get<double>();
        } else if (it->is_string()) {
            if (auto v = util::parse_float(it->get_ref<const std::string&>())) depth = *v;
        }
        if (!std::isfinite(depth) || depth <= 0) continue;
        // try_emplace inserts only when the key is new; otherwise slot points at the depth stored
        // earlier, which is raised if this one is deeper.
        auto [slot, fresh] = out.try_emplace(*dia, depth);
        if (!fresh) slot->second = std::max(slot->second, depth);
    }
    return out;
}

// Lists the diameters whose deepest hole goes further down than the reach recorded for that
// diameter. Both maps are searched by exact value, so the diameters and the keys must have gone
// through the same rounding. A diameter missing from either map is not reported.
std::vector<double> beyond_reach(const std::vector<double>& dias_cm, const std::map<double, double>& deepest,
                                 const std::map<double, double>& reach_cm) {
    std::set<double> out;
    for (double d : dias_cm) {
        const auto deep = deepest.find(d);
        const auto reach = reach_cm.find(d);
        // The 1e-9 slack keeps a hole exactly as deep as the reach from being reported through
        // rounding noise.
        if (deep != deepest.end() && reach != reach_cm.end() && deep->second > reach->second + 1e-9) out.insert(d);
    }
    return {out.begin(), out.end()};
}

// The threshold is applied to the raw diameter and the rounding follows: with a threshold of 3.5,
// a raw 3.499 goes to the second list, where it appears as 3.5. Both lists come out ascending and
// free of duplicates.
GeometricSplit split_geometric(const std::vector<double>& dias_cm, double cup_min_cm) {
    std::set<double> cups, other;
    for (double d : dias_cm)
        if (d >= cup_min_cm) cups.insert(round_mm(d));
    for (double d : dias_cm)
        if (d < cup_min_cm) other.insert(round_mm(d));
    return {{cups.begin(), cups.end()}, {other.begin(), other.end()}};
}

namespace {

HoleRoutes routes_of(const std::vector<double>& cups, const std::vector<double>& pilots,
                     const std::vector<double>& other, bool drill_cups, bool pocket_cups, bool exclude_hinges,
                     bool exclude_holes) {
    std::vector<double> c = cups, p = pilots, o = other;
    // Cups and pilots belong to the same hinge, so they are dropped together. A diameter that also
    // appears among the others is still drilled on that account.
    if (exclude_hinges) {
        c.clear();
        p.clear();
    }
    if (exclude_holes) o.clear();
    // A set joins the classes, so a diameter that is both a pilot and an ordinary hole is listed
    // once, in ascending order.
    std::set<double> drill(o.begin(), o.end());
    drill.insert(p.begin(), p.end());
    if (drill_cups) drill.insert(c.begin(), c.end());
    HoleRoutes out;
    out.drill_dias.assign(drill.begin(), drill.end());
    // Cups enter the pocket list only on this flag. With neither cup flag set they appear in no
    // list, while pilots are still drilled.
    if (pocket_cups) {
        const std::set<double> pc(c.begin(), c.end());
        out.pocket_cups.assign(pc.begin(), pc.end());
    }
    return out;
}

}  // namespace

// The hinge choice affects cups alone: Drill adds them to the drill list, Pocket to the pocket
// list, and a value that is neither leaves them out of both.
HoleRoutes route_holes(const std::vector<double>& cups, const std::vector<double>& pilots,
                       const std::vector<double>& other, cam_choices::HingeCut hinge_cut, bool exclude_hinges,
                       bool exclude_holes) {
    return routes_of(cups, pilots, other, hinge_cut == cam_choices::HingeCut::Drill,
                     hinge_cut == cam_choices::HingeCut::Pocket, exclude_hinges, exclude_holes);
}

// ---------------------------------------------------------------------------
// Tool choice and cutting depths

double cup_incremental_cm(std::optional<double> tool_dia_cm) {
    // Written as a negated comparison so that a NaN diameter also takes the minimum, along with a
    // missing, zero or negative one.
    if (!tool_dia_cm || !(*tool_dia_cm > 0.0)) return CUP_INCREMENTAL_MIN_CM;
    // Three quarters of the tool diameter, then held between the two limits: a tool of 0.8 gives
    // 0.6 before clamping.
    double lap = 0.75 * *tool_dia_cm;
    lap = lap < CUP_INCREMENTAL_MAX_CM ? lap : CUP_INCREMENTAL_MAX_CM;
    return lap > CUP_INCREMENTAL_MIN_CM ? lap : CUP_INCREMENTAL_MIN_CM;
}

// The step is one bit diameter, or the full depth when the bit is at least that wide: a 1.2 bit in
// 1.8 of material steps by 1.2, a 2.0 bit takes 1.8 at once.
double compression_stepdown_cm(double bit_dia_cm, double cut_depth_cm) {
    const double bit = bit_dia_cm, depth = cut_depth_cm;
    if (depth <= 0) return 0.0;
    // An unknown bit, given as zero or less, also means a single pass at full depth, so the step
    // is never zero while there is something to cut.
    if (bit <= 0 || bit >= depth) return depth;
    return bit;
}

std::pair<double, double> onion_bands_mm(double skin_cm) { return {skin_cm * 10.0, skin_cm * 10.0 + 1.0}; }

// The first value lies one millimetre above the tab top and the second one millimetre below zero:
// a tab 0.3 cm high gives 4.0 and -1.0.
std::pair<double, double> tab_band_mm(double tab_height_cm) { return {(tab_height_cm + 0.1) * 10.0, -1.0}; }

// Without small_only the answer is yes whatever the size. With it, a part exactly as large as
// area_cm2 gets no tabs.
bool part_needs_tabs(double w_cm, double h_cm, bool small_only, double area_cm2) {
    if (!small_only) return true;
    return w_cm * h_cm < area_cm2;
}

// ---------------------------------------------------------------------------
// Outline recognition

bool _covers(std::vector<Span> spans, double lo, double hi, double tol) {
    if (spans.empty()) return false;
    double reach = lo;
    // Starts must ascend for the gap test below: only then does a start beyond reach prove that
    // nothing later fills the hole.
    std::stable_sort(spans.begin(), spans.end());
    for (const auto& [a, b] : spans) {
        // For the range 0..10, (0, 4) and (4, 10) pass, while (0, 4) and (5, 10) stop here, since
        // 5 lies past the reach of 4 by more than tol.
        if (a > reach + tol) return false;
        reach = std::max(reach, b);
        if (reach >= hi - tol) return true;
    }
    return false;
}

// Recognises an axis-parallel rectangle from segments in any order and direction. The first pass
// finds the bounding box, the second assigns each segment to a side of that box, and _covers then
// checks the sides for gaps. A side may be made of several pieces. The box comes back as low x,
// low y, high x, high y.
std::optional<Box> rect_from_segments(const std::vector<Segment>& segs, double tol) {
    if (segs.size() < 4) return std::nullopt;
    double x0 = segs[0][0][0], x1 = segs[0][0][0], y0 = segs[0][0][1], y1 = segs[0][0][1];
    for (const auto& [s, e] : segs) {
        x0 = std::min({x0, s[0], e[0]});
        x1 = std::max({x1, s[0], e[0]});
        y0 = std::min({y0, s[1], e[1]});
        y1 = std::max({y1, s[1], e[1]});
    }
    // In a box no thicker than tol, opposite sides would be indistinguishable to the tests below.
    if (x1 - x0 <= tol || y1 - y0 <= tol) return std::nullopt;
    SharedSpans cov;
    for (const auto& [s, e] : segs) {
        const double sx = s[0], sy = s[1], ex = e[0], ey = e[1];
        // A level segment must lie on the bottom or top of the box. One running through the
        // interior disqualifies the whole outline, as does a slanted one further down.
        if (std::abs(sy - ey) <= tol) {
            if (std::abs(sy - y0) <= tol)
                cov.S.emplace_back(std::min(sx, ex), std::max(sx, ex));
            else if (std::abs(sy - y1) <= tol)
                cov.N.emplace_back(std::min(sx, ex), std::max(sx, ex));
            else
                return std::nullopt;
        } else if (std::abs(sx - ex) <= tol) {
            if (std::abs(sx - x0) <= tol)
                cov.W.emplace_back(std::min(sy, ey), std::max(sy, ey));
            else if (std::abs(sx - x1) <= tol)
                cov.E.emplace_back(std::min(sy, ey), std::max(sy, ey));
            else
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Having every segment on the box is not enough: an outline with an open side or a notch
    // missing from one side has to fail here.
    if (!_covers(cov.S, x0, x1, tol) || !_covers(cov.N, x0, x1, tol) || !_covers(cov.W, y0, y1, tol) ||
        !_covers(cov.E, y0, y1, tol))
        return std::nullopt;
    return Box{x0, y0, x1, y1};
}

// The loop spans the body when all four sides agree within tol, limits included. A missing box on
// either side means no.
bool loop_spans_body(const std::optional<Box>& loop_bbox, const std::optional<Box>& body_bbox, double tol) {
    if (!loop_bbox || !body_bbox) return false;
    const Box& l = *loop_bbox;
    const Box& b = *body_bbox;
    return std::abs(l[0] - b[0]) <= tol && std::abs(l[1] - b[1]) <= tol && std::abs(l[2] - b[2]) <= tol &&
           std::abs(l[3] - b[3]) <= tol;
}

// Here the comparison is strict, unlike loop_spans_body: with tol = 0 not even identical boxes
// match.
bool xy_bbox_matches(const Box& bx, const std::vector<Box>& others, double tol) {
    for (const Box& o : others)
        if (std::abs(bx[0] - o[0]) < tol && std::abs(bx[1] - o[1]) < tol && std::abs(bx[2] - o[2]) < tol &&
            std::abs(bx[3] - o[3]) < tol)
            return true;
    return false;
}

std::optional<Box> rect_from_ring(const Ring& ring, double tol) {
    // The ring must list its corners once; a closing repeat of the first point makes five points
    // and is refused.
    if (ring.size() != 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % 4];
        // A side may differ in x or in y, but not in both by more than tol, which rules out
        // slanted sides.
        if (std::abs(b[0] - a[0]) > tol && std::abs(b[1] - a[1]) > tol) return std::nullopt;
    }
    double x0 = ring[0][0], y0 = ring[0][1], x1 = ring[0][0], y1 = ring[0][1];
    for (const Point& p : ring) {
        x0 = std::min(x0, p[0]);
        y0 = std::min(y0, p[1]);
        x1 = std::max(x1, p[0]);
        y1 = std::max(y1, p[1]);
    }
    // Four distinct corners: the box must be wider and taller than tol (as
    // rect_from_segments asks), each point sits on the box corner nearest to
    // it (ties to the low side) within tol on both axes, and the ring visits
    // four different corners, each next to the one before. A ring that
    // doubles back along a side, or collapses onto a line, is no rectangle.
    if (x1 - x0 <= tol || y1 - y0 <= tol) return std::nullopt;
    std::array<int, 4> corner{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = ring[i][0], y = ring[i][1];
        const int ix = (x - x0) <= (x1 - x) ? 0 : 1;
        const int iy = (y - y0) <= (y1 - y) ? 0 : 1;
        if (std::abs(x - (ix ? x1 : x0)) > tol || std::abs(y - (iy ? y1 : y0)) > tol) return std::nullopt;
        // Bit 0 means the high x side and bit 1 the high y side, so the corners are 0 south-west,
        // 1 south-east, 2 north-west and 3 north-east.
        corner[i] = ix + 2 * iy;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j)
            if (corner[i] == corner[j]) return std::nullopt;
        // Neighbouring corners differ in exactly one bit, giving 1 or 2; a diagonal jump gives 3.
        // A counter-clockwise ring 0, 1, 3, 2 yields the steps 1, 2, 1, 2, and the clockwise one
        // passes as well.
        const int step = corner[i] ^ corner[(i + 1) % 4];
        if (step != 1 && step != 2) return std::nullopt;
    }
    return Box{x0, y0, x1, y1};
}

// ---------------------------------------------------------------------------
// Corner tabs, tab layout and tab-removal passes

std::vector<CornerTriple> corner_tab_plan(double x0, double y0, double x1, double y1, double offset_cm) {
    const double off = offset_cm;
    const double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return {};
    const double m = h < w ? h : w;
    // The shorter side must hold an offset from both ends plus the minimum clearance; otherwise
    // the plan is empty. tab_layout applies the same limit to choose between corner tabs and
    // mid-edge tabs.
    if (m < 2.0 * off + TAB_CORNER_MIN_CLEAR_CM) return {};
    // Two diagonally opposite corners are used, each as the point before, the corner and the point
    // after in counter-clockwise travel. With an offset of 5 at the origin this is (0, 5), (0, 0),
    // (5, 0).
    return {CornerTriple{Point{x0, y0 + off}, Point{x0, y0}, Point{x0 + off, y0}},
            CornerTriple{Point{x1, y1 - off}, Point{x1, y1}, Point{x1 - off, y1}}};
}

// The tabs sit on the outer points of a triple; the middle one is the bare corner and is passed
// over.
std::vector<Point> corner_tab_points(const std::vector<CornerTriple>& plan) {
    std::vector<Point> out;
    for (const auto& e : plan) {
        out.push_back(e[0]);
        out.push_back(e[2]);
    }
    return out;
}

double tab_removal_half_cm(double tab_width_cm, double margin_cm) { return tab_width_cm + margin_cm; }

std::vector<TabRemoval> tab_removal_segments(double x0, double y0, double x1, double y1,
                                             const std::vector<Point>& points, double half_cm, double tol_cm,
                                             double tab_width_cm) {
    // A removal cut must reach at least half a tab width to either side of the tab point. The tiny
    // reduction keeps an exact fit from being flagged through rounding.
    const double need = tab_width_cm * 0.5 - 1e-9;
    auto capped = [half_cm](double d) { return d < half_cm ? d : half_cm; };
    std::vector<TabRemoval> out;
    for (const Point& p : points) {
        const double px = p[0], py = p[1];
        const char* edge = nullptr;
        // The first matching edge wins, in the order S, E, N, W, so a point on the south-east
        // corner counts as south. The tolerance applies along the edge as well as across it.
        if (std::abs(py - y0) <= tol_cm && x0 - tol_cm <= px && px <= x1 + tol_cm)
            edge = "S";
        else if (std::abs(px - x1) <= tol_cm && y0 - tol_cm <= py && py <= y1 + tol_cm)
            edge = "E";
        else if (std::abs(py - y1) <= tol_cm && x0 - tol_cm <= px && px <= x1 + tol_cm)
            edge = "N";
        else if (std::abs(px - x0) <= tol_cm && y0 - tol_cm <= py && py <= y1 + tol_cm)
            edge = "W";
        if (edge == nullptr) {
            // A point on no edge still gets a record, without edge or segment, so the result stays
            // parallel to the points passed in.
            out.push_back({Point{px, py}, std::nullopt, std::nullopt, false});
            continue;
        }
        const auto& dir = detail::edge_dir(edge);
        const double dx = dir.dx, dy = dir.dy;
        double back = 0.0, fwd = 0.0;
        if (dx != 0) {
            // back is the room from the tab to the start of the edge in travel direction, fwd the
            // room to its end, both limited to half_cm. On an edge running from 0 to 60 with the
            // tab at 5 and half_cm = 8, back is 5 and fwd is 8.
            back = capped(std::abs(px - (dx > 0 ? x0 : x1)));
            fwd = capped(std::abs((dx > 0 ? x1 : x0) - px));
        } else {
            back = capped(std::abs(py - (dy > 0 ? y0 : y1)));
            fwd = capped(std::abs((dy > 0 ? y1 : y0) - py));
        }
        const Segment seg{Point{px - dx * back, py - dy * back}, Point{px + dx * fwd, py + dy * fwd}};
        // The last value marks a cut that the corner stopped too early. In the example above, a
        // tab width of 12 needs 6 on each side, so the 5 behind the tab sets it.
        out.push_back({Point{px, py}, EdgeId{std::string(edge)}, seg, back < need || fwd < need});
    }
    return out;
}

double tab_removal_extension_cm(double tab_width_cm, std::optional<double> tool_dia_cm, double margin_cm,
                                std::optional<double> tab_height_cm) {
    // Missing values count as zero, so the length shrinks to tab width plus margin. With width
    // 0.8, height 0.3, tool 0.6 and margin 0.2 it is 0.8 + 0.3 + 0.3 + 0.2 = 1.6.
    const double th = tab_height_cm.value_or(0.0);
    const double td = tool_dia_cm.value_or(0.0);
    return ((tab_width_cm + th) + 0.5 * td) + margin_cm;
}

Segment _edge_endpoints(std::string_view edge, double x0, double y0, double x1, double y1) {
    // Start and end follow counter-clockwise travel, so each edge begins where the previous one
    // ends. _mid_tab measures its fraction in that direction.
    if (edge == "S") return {Point{x0, y0}, Point{x1, y0}};
    if (edge == "E") return {Point{x1, y0}, Point{x1, y1}};
    if (edge == "N") return {Point{x1, y1}, Point{x0, y1}};
    if (edge == "W") return {Point{x0, y1}, Point{x0, y0}};
    throw std::out_of_range("no edge " + util::repr(edge));
}

std::pair<Point, Chain> _mid_tab(std::string_view edge, double frac, double x0, double y0, double x1, double y1,
                                 double seg_half) {
    const auto [s, e] = _edge_endpoints(edge, x0, y0, x1, y1);
    const double sx = s[0], sy = s[1], ex = e[0], ey = e[1];
    double L = std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy));
    // Keeps the divisions below defined for an edge of zero length, and also replaces a NaN
    // length.
    if (!(L > 1e-9)) L = 1e-9;
    const double ux = (ex - sx) / L, uy = (ey - sy) / L;
    const double px = sx + (ex - sx) * frac, py = sy + (ey - sy) * frac;
    // Limiting the half-length to a quarter of the edge keeps the chain within the edge for tabs
    // at 0.25 and 0.75. On an edge of 20 those tabs give at most 0..10 and 10..20, which meet but
    // do not overlap.
    const double h = 0.25 * L < seg_half ? 0.25 * L : seg_half;
    return {Point{px, py}, Chain{Point{px - ux * h, py - uy * h}, Point{px + ux * h, py + uy * h}}};
}

CornerTriple _corner_triple(std::string_view corner, double x0, double y0, double x1, double y1, double off) {
    // The points are ordered as before, corner, after in counter-clockwise travel, so the first
    // lies on the arriving edge and the last on the leaving one. tab_layout depends on that order
    // to pair each tab with its edge.
    if (corner == "SW") return {Point{x0, y0 + off}, Point{x0, y0}, Point{x0 + off, y0}};
    if (corner == "SE") return {Point{x1 - off, y0}, Point{x1, y0}, Point{x1, y0 + off}};
    if (corner == "NE") return {Point{x1, y1 - off}, Point{x1, y1}, Point{x1 - off, y1}};
    if (corner == "NW") return {Point{x0 + off, y1}, Point{x0, y1}, Point{x0, y1 - off}};
    throw std::out_of_range("no corner " + util::repr(corner));
}

TabPlan tab_layout(double x0, double y0, double x1, double y1, double offset_cm,
                   const std::optional<SharedSpans>& shared_spans) {
    // Chooses tab positions in three stages: find the edges shared with neighbours, build groups
    // of tabs with the chains that cut them, then drop tabs lying on shared spans. A rectangle
    // without positive width and height gets an empty plan.
    const double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return {};
    // One span is enough to make the whole edge count as shared, even if it covers just part of
    // its length.
    std::set<std::string_view> shared;
    if (shared_spans)
        for (const std::string_view e : detail::EDGE_ORDER)
            if (!shared_spans->at(e).empty()) shared.insert(e);
    auto edge_len = [&](std::string_view e) { return e == "S" || e == "N" ? w : h; };

    // Each contribution: its tabs (one or two) and its chain, which is a
    // corner chain [before, corner, after] when it holds two tabs.
    struct Group {
        std::vector<Point> tabs;
        Chain chain;
        // Read when a two-tab group loses one of its tabs; the mid-edge groups leave it at its
        // default.
        Point corner{};
    };
    std::vector<Group> groups;
    const bool small = std::min(w, h) < 2.0 * offset_cm + TAB_CORNER_MIN_CLEAR_CM;
    if (small) {
        std::vector<std::string_view> cands;
        for (const std::string_view e : detail::EDGE_ORDER)
            if (!shared.count(e)) cands.push_back(e);
        // Longest edge first. The sort is stable, so edges of equal length keep the order of
        // EDGE_ORDER and the layout is repeatable.
        std::stable_sort(cands.begin(), cands.end(),
                         [&](std::string_view a, std::string_view b) { return edge_len(a) > edge_len(b); });
        if (cands.size() > 2) cands.resize(2);
        auto mid = [&](std::string_view e, double frac) {
            auto [p, c] = _mid_tab(e, frac, x0, y0, x1, y1);
            groups.push_back({{p}, std::move(c), {}});
        };
        // When the second edge is less than half as long as the first, both tabs go on the first.
        // With a 30 by 4 part whose north edge is shared, 4 is below 15, so the south edge gets
        // tabs at 7.5 and 22.5.
        if (cands.size() == 2 && edge_len(cands[1]) < 0.5 * edge_len(cands[0])) {
            mid(cands[0], 0.25);
            mid(cands[0], 0.75);
        } else if (cands.size() == 1) {
            mid(cands[0], 0.25);
            mid(cands[0], 0.75);
        } else {
            // Handles two edges of similar length with one tab each, and also the case of no free
            // edge, where no tab is made.
            for (const auto e : cands) mid(e, 0.5);
        }
    } else {
        for (const auto& ce : detail::CORNER_EDGES) {
            const auto [before, corner, after] = _corner_triple(ce.corner, x0, y0, x1, y1, offset_cm);
            // A tab is placed on an edge only if that edge is free. With both edges free the chain
            // runs round the corner through both tabs; with one free it stops at the corner; with
            // none the corner is left out.
            const bool arriving_free = !shared.count(ce.arriving);
            const bool leaving_free = !shared.count(ce.leaving);
            if (arriving_free && leaving_free)
                groups.push_back({{before, after}, {before, corner, after}, corner});
            else if (arriving_free)
                groups.push_back({{before}, {before, corner}, corner});
            else if (leaving_free)
                groups.push_back({{after}, {corner, after}, corner});
        }
    }

    TabPlan plan;
    const bool filter = shared_spans && !shared_spans->empty();
    for (const Group& g : groups) {
        std::vector<bool> keep(g.tabs.size(), true);
        // A tab on a free edge can still touch a span of the adjoining shared edge, for example
        // when the offset is zero and the tab sits on the corner itself.
        if (filter)
            for (std::size_t k = 0; k < g.tabs.size(); ++k)
                keep[k] = !_point_on_spans(g.tabs[k], x0, y0, x1, y1, shared_spans);
        for (std::size_t k = 0; k < g.tabs.size(); ++k)
            if (keep[k]) plan.points.push_back(g.tabs[k]);
        if (g.tabs.size() == 2 && keep[0] != keep[1]) {
            // A corner chain that lost one tab: the pass of the other tab
            // alone, from that tab to the corner along its own edge.
            plan.chains.push_back(keep[0] ? Chain{g.tabs[0], g.corner} : Chain{g.corner, g.tabs[1]});
        } else if (std::find(keep.begin(), keep.end(), true) != keep.end()) {
            // Reached when the group kept everything it had. A group that lost all its tabs adds
            // no chain, so nothing is cut where no tab remains.
            plan.chains.push_back(g.chain);
        }
    }
    return plan;
}

// ---------------------------------------------------------------------------
// Tool-centre offset, segment extension and tab points on chains

Chain offset_polyline(const Chain& points, double r_cm) {
    Chain pts = points;
    // A radius of zero or less, or fewer than two points, returns the chain unchanged.
    if (r_cm <= 0 || pts.size() < 2) return pts;
    struct Work {
        // n is the unit normal to the right of travel from a to b: for travel along +x it is (0,
        // -1). On a counter-clockwise outline the shift therefore goes outward.
        Point a, b, n;
    };
    std::vector<Work> segs;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double L = std::sqrt(dx * dx + dy * dy);
        // Repeated points have no direction and would divide by zero. Skipping them means the
        // result can have fewer points than the input.
        if (L < 1e-9) continue;
        segs.push_back({a, b, Point{dy / L, -dx / L}});
    }
    if (segs.empty()) return pts;
    Chain out;
    out.push_back({segs[0].a[0] + segs[0].n[0] * r_cm, segs[0].a[1] + segs[0].n[1] * r_cm});
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
        const Work& s = segs[i];
        const Work& t = segs[i + 1];
        // p and q are points on the two shifted lines; their crossing is the new corner. For (0,
        // 0), (10, 0), (10, 5) with a radius of 1, p is (0, -1) and q is (11, 0), tt becomes 55 /
        // 50 = 1.1, and the corner lands on (11, -1).
        const double px = s.a[0] + r_cm * s.n[0], py = s.a[1] + r_cm * s.n[1];
        const double qx = t.a[0] + r_cm * t.n[0], qy = t.a[1] + r_cm * t.n[1];
        const double dx = s.b[0] - s.a[0], dy = s.b[1] - s.a[1];
        const double ex = t.b[0] - t.a[0], ey = t.b[1] - t.a[1];
        const double cross = dx * ey - dy * ex;
        // Parallel neighbours have no single crossing, so the shifted end of the first segment
        // serves as the joint.
        if (std::abs(cross) < 1e-9) {
            out.push_back({s.b[0] + r_cm * s.n[0], s.b[1] + r_cm * s.n[1]});
            continue;
        }
        const double tt = ((qx - px) * ey - (qy - py) * ex) / cross;
        out.push_back({px + tt * dx, py + tt * dy});
    }
    const Work& last = segs.back();
    out.push_back({last.b[0] + r_cm * last.n[0], last.b[1] + r_cm * last.n[1]});
    return out;
}

Segment extend_segment(const Point& a, const Point& b, std::optional<double> ext_cm) {
    const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
    const double ext = ext_cm.value_or(0.0);
    const double dx = bx - ax, dy = by - ay;
    const double L = std::sqrt(dx * dx + dy * dy);
    // A missing, zero or negative extension, or a segment too short to have a direction, returns
    // the ends as they were.
    if (L <= 1e-9 || ext <= 0) return {Point{ax, ay}, Point{bx, by}};
    const double ux = dx / L, uy = dy / L;
    // Both ends move outward along the line: (0, 0) to (10, 0) extended by 2 becomes (-2, 0) to
    // (12, 0).
    return {Point{ax - ux * ext, ay - uy * ext}, Point{bx + ux * ext, by + uy * ext}};
}

std::vector<Segment> extended_segments(const Chain& chain, std::optional<double> ext_cm, bool ends_only) {
    std::vector<Segment> segs;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) segs.push_back({chain[i], chain[i + 1]});
    if (segs.empty()) return segs;
    // Without ends_only each segment overshoots at both of its ends, inner joints included. With
    // it, the joints stay put and just the two free ends of the chain move.
    if (!ends_only) {
        for (auto& s : segs) s = extend_segment(s[0], s[1], ext_cm);
        return segs;
    }
    segs.front()[0] = extend_segment(segs.front()[0], segs.front()[1], ext_cm)[0];
    // For a single segment, front and back are the same element and its start has already moved.
    // That shift keeps the direction, so the end still moves by exactly the extension.
    segs.back()[1] = extend_segment(segs.back()[0], segs.back()[1], ext_cm)[1];
    return segs;
}

LineFrame::LineFrame(const Point& from, const Point& to) : a(from), len(std::hypot(to[0] - from[0], to[1] - from[1])) {
    // When the two points coincide there is no direction, and ux and uy keep the values they were
    // declared with.
    if (len > 0) ux = (to[0] - from[0]) / len, uy = (to[1] - from[1]) / len;
}

// Direction is ignored, since a cut run backwards is the same cut. Chains with more or fewer than
// two points never match, not even with themselves.
bool same_segment(const Chain& a, const Chain& b) {
    auto at = [](const Point& u, const Point& v) { return std::hypot(u[0] - v[0], u[1] - v[1]) < 1e-6; };
    return a.size() == 2 && b.size() == 2 && ((at(a[0], b[0]) && at(a[1], b[1])) || (at(a[0], b[1]) && at(a[1], b[0])));
}

bool point_on_segment(const Point& p, const Point& a, const Point& b, double tol_cm) {
    const double px = p[0], py = p[1], ax = a[0], ay = a[1], bx = b[0], by = b[1];
    const double dx = bx - ax, dy = by - ay;
    const double L2 = dx * dx + dy * dy;
    // A segment shorter than the tolerance has no usable direction, so the point is compared with
    // its first end on both axes.
    if (L2 <= tol_cm * tol_cm) return std::abs(px - ax) <= tol_cm && std::abs(py - ay) <= tol_cm;
    // t is the foot of the perpendicular from the point as a fraction of the segment, 0 at a and 1
    // at b.
    const double t = ((px - ax) * dx + (py - ay) * dy) / L2;
    if (t < -tol_cm || t > 1 + tol_cm) return false;
    const double cx = ax + t * dx, cy = ay + t * dy;
    // Distances are compared as squares, which needs no square root.
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= tol_cm * tol_cm;
}

std::vector<Point> chain_tab_points(const std::vector<Chain>& chains) {
    std::vector<Point> out;
    for (const Chain& c : chains) {
        // The middle of a corner chain is the corner, so the tabs are its two ends. A two-point
        // chain yields its midpoint, which is where _mid_tab and common_line_tab_points centre
        // theirs. Shorter chains yield nothing.
        if (c.size() >= 3) {
            out.push_back(c.front());
            out.push_back(c.back());
        } else if (c.size() == 2) {
            out.push_back({(c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2});
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Shared edges and common-line spans

std::vector<CommonLine> shared_segments(const std::vector<std::optional<Box>>& rects, double tool_dia_cm,
                                        double tol_cm, double min_len_cm) {
    std::vector<CommonLine> out;
    const std::size_t n = rects.size();
    auto test = [&](const Box& a, const Box& b, std::size_t lo_part, std::size_t hi_part) {
        // Measures from the right side of a to the left side of b, so it finds b only to the east,
        // and further down to the north. That is why each pair is tested in both orders.
        const double gx = b[0] - a[2];
        if (std::abs(gx - tool_dia_cm) <= tol_cm) {
            const double lo = std::max(a[1], b[1]), hi = std::min(a[3], b[3]);
            // With a ending at 60, b starting at 60.8 and a tool of 0.8, one pass along the centre
            // 60.4 frees both parts. The span is the stretch where both parts are present, and the
            // western or southern part is listed first.
            if (hi - lo >= min_len_cm) out.push_back({"v", (a[2] + b[0]) / 2.0, {lo, hi}, {lo_part, hi_part}, {}, {}});
        }
        const double gy = b[1] - a[3];
        if (std::abs(gy - tool_dia_cm) <= tol_cm) {
            const double lo = std::max(a[0], b[0]), hi = std::min(a[2], b[2]);
            if (hi - lo >= min_len_cm) out.push_back({"h", (a[3] + b[1]) / 2.0, {lo, hi}, {lo_part, hi_part}, {}, {}});
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Missing boxes are skipped without renumbering, so the part numbers in the result are
        // positions in rects.
        if (!box_ok(rects[i])) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!box_ok(rects[j])) continue;
            test(*rects[i], *rects[j], i, j);
            test(*rects[j], *rects[i], j, i);
        }
    }
    return out;
}

std::vector<CommonLine> merge_segments(const std::vector<CommonLine>& segs, double join_gap_cm, double center_tol_cm) {
    struct Bucket {
        std::string axis;
        // This is the centre of the first segment put into the bucket. It does not move as others
        // join, and the merged lines take it as their own centre.
        double center;
        std::vector<const CommonLine*> members;
    };
    std::vector<Bucket> buckets;
    for (const CommonLine& s : segs) {
        auto it = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) {
            return b.axis == s.axis && std::abs(b.center - s.center) <= center_tol_cm;
        });
        if (it == buckets.end())
            buckets.push_back({s.axis, s.center, {&s}});
        else
            it->members.push_back(&s);
    }
    std::vector<CommonLine> out;
    for (Bucket& b : buckets) {
        // Joining compares a segment with the line built so far, so segments must come in
        // ascending order of start. The members are pointers into segs, which stays untouched
        // meanwhile.
        std::stable_sort(b.members.begin(), b.members.end(),
                         [](const CommonLine* x, const CommonLine* y) { return x->span.first < y->span.first; });
        std::optional<CommonLine> cur;
        for (const CommonLine* s : b.members) {
            // With a join gap of 3, the spans (0, 50) and (52, 90) become (0, 90). Taking the
            // larger end matters when a span lies wholly inside the one before.
            if (cur && s->span.first <= cur->span.second + join_gap_cm) {
                cur->span.second = std::max(cur->span.second, s->span.second);
                // The set removes repeated parts and sorts them, so a joined line no longer lists
                // its parts by position across the cut.
                std::set<std::size_t> parts(cur->parts.begin(), cur->parts.end());
                parts.insert(s->parts.begin(), s->parts.end());
                cur->parts.assign(parts.begin(), parts.end());
                // The original stretches are kept so that common_line_tab_points can place a tab
                // on each of them instead of in the gap that was bridged.
                cur->sub->push_back(s->span);
                continue;
            }
            if (cur) out.push_back(std::move(*cur));
            // The edge indices are dropped, so merged lines mean nothing to shared_edge_map; that
            // function has to be given the lines from before merging.
            cur = CommonLine{s->axis, b.center, s->span, s->parts, std::vector<Span>{s->span}, std::nullopt};
        }
        if (cur) out.push_back(std::move(*cur));
    }
    return out;
}

SharedSpans part_shared_spans(std::size_t idx, const Box& rect, const std::vector<CommonLine>& segments) {
    SharedSpans out;
    const double x1 = rect[2], y1 = rect[3];
    for (const CommonLine& s : segments) {
        if (std::find(s.parts.begin(), s.parts.end(), idx) == s.parts.end()) continue;
        // A cut centre lies outside the part by about half a tool, so comparing it with the high
        // side tells which edge is shared. For a centre of 60.4, the part ending at 60 gets an
        // east span and the one starting at 60.8 a west span. The rectangle must be in the same
        // coordinates as the segments. Spans are stored unclipped; edge_interval clips them later.
        if (s.axis == "v")
            (s.center > x1 ? out.E : out.W).push_back(s.span);
        else
            (s.center > y1 ? out.N : out.S).push_back(s.span);
    }
    return out;
}

bool _point_on_spans(const Point& p, double x0, double y0, double x1, double y1,
                     const std::optional<SharedSpans>& spans, double tol) {
    // No spans means no point lies on one. The tolerance applies across the edge line and past
    // both ends of a span.
    if (!spans) return false;
    const double px = p[0], py = p[1];
    for (const std::string_view e : detail::EDGE_ORDER) {
        for (const auto& [lo, hi] : spans->at(e)) {
            if (e == "S" || e == "N") {
                const double line = e == "S" ? y0 : y1;
                if (std::abs(py - line) <= tol && lo - tol <= px && px <= hi + tol) return true;
            } else {
                const double line = e == "E" ? x1 : x0;
                if (std::abs(px - line) <= tol && lo - tol <= py && py <= hi + tol) return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Common-line tabs and the nest-parameter text

TabPlan common_line_tab_points(const std::vector<CommonLine>& segments, double seg_half) {
    TabPlan out;
    for (const CommonLine& s : segments) {
        // A merged line gets one tab per original stretch; a line without that list gets a single
        // tab on its whole span.
        const std::vector<Span> stretches = s.sub && !s.sub->empty() ? *s.sub : std::vector<Span>{s.span};
        for (const auto& [lo, hi] : stretches) {
            const double m = (lo + hi) / 2.0;
            const double q = 0.25 * (hi - lo);
            // The cut reaches at most a quarter of the stretch to each side of the tab. For 0..40
            // the tab is at 20, and with seg_half = 3 the chain runs from 17 to 23.
            const double half = q < seg_half ? q : seg_half;
            if (s.axis == "v") {
                out.points.push_back({s.center, m});
                out.chains.push_back({Point{s.center, m - half}, Point{s.center, m + half}});
            } else {
                out.points.push_back({m, s.center});
                out.chains.push_back({Point{m - half, s.center}, Point{m + half, s.center}});
            }
        }
    }
    return out;
}

// Half the tool plus one millimetre: a tool of 0.8 gives 0.5.
double common_line_extension_cm(double tool_dia_cm) { return tool_dia_cm * 0.5 + 0.1; }

std::string dump_nest_params(orvane::CutGap cut_gap, double margin_cm) {
    // JSON has no spelling for NaN or infinity, so both values are checked before anything is
    // written, and the message names the one at fault.
    for (const auto& [name, v] : {std::pair{"cut_gap_cm", cut_gap.cm()}, std::pair{"margin_cm", margin_cm}})
        if (!std::isfinite(v))
            throw std::invalid_argument(std::string("dump_nest_params: ") + name + " is " + util::repr(v) +
                                        ", which a nest-parameter file cannot hold");
    util::OrderedJson obj;
    obj["cut_gap_cm"] = cut_gap.cm();
    obj["margin_cm"] = margin_cm;
    return util::compact_json(obj);
}

NestParams parse_nest_params(std::string_view text) {
    util::JsonReadOptions opts;
    opts.reject_bom = true;
    // Non-finite numbers are accepted by the reader so that member can treat them as absent,
    // instead of one such value making the whole text unreadable.
    opts.allow_nonfinite = true;
    const util::OrderedJson doc = util::parse_json(text, opts);
    if (!doc.is_object()) throw std::invalid_argument("nest parameters: the text is not a JSON object");
    // A missing key and a null both give nullopt, while a value of the wrong kind throws. Booleans
    // count as 1 and 0, and numbers written as text are accepted.
    auto member = [&](const char* key) -> std::optional<double> {
        const auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return std::nullopt;
        double v = 0.0;
        if (it->is_boolean()) {
            v = it->get<bool>() ? 1.0 : 0.0;
        } else if (it->is_number()) {
            v = it->get<double>();
        } else if (it->is_string()) {
            const auto p = util::parse_float(it->get<std::string>());
            if (!p) throw std::invalid_argument(std::string("nest parameters: ") + key + " is not a number");
            v = *p;
        } else {
            throw std::invalid_argument(std::string("nest parameters: ") + key + " is not a number");
        }
        // An infinite bit or a negative offset would reach the dialog as a
        // value; such a member gives none, as a missing one does.
        if (!std::isfinite(v) || v < 0.0) return std::nullopt;
        return v;
    };
    NestParams out;
    // The gap is assigned only when the text supplied one, so otherwise the record keeps its
    // default.
    if (const auto gap = member("cut_gap_cm")) out.cut_gap = orvane::CutGap::from_cm(*gap);
    out.margin_cm = member("margin_cm");
    return out;
}

// ---------------------------------------------------------------------------
// Perimeter chains, coverage and gouge checks

std::vector<Chain> perimeter_chains(double x0, double y0, double x1, double y1, const SharedSpans& spans) {
    // Unrolls the outline into a line of length P, starting at the south-west corner and running
    // counter-clockwise, and returns the gaps between the shared stretches as chains.
    const double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return {};
    const double P = 2.0 * w + 2.0 * h;
    std::vector<Span> ivs = span_intervals(x0, y0, x1, y1, w, h, spans);
    std::stable_sort(ivs.begin(), ivs.end());
    // Without any shared stretch there is no gap to speak of, and the result is empty, not one
    // chain round the whole part.
    if (ivs.empty()) return {};
    std::vector<Span> merged;
    for (const Span& iv : ivs) {
        if (!merged.empty() && iv.first <= merged.back().second + 1e-9)
            merged.back().second = std::max(merged.back().second, iv.second);
        else
            merged.push_back(iv);
    }
    // Turns a perimeter position back into a point by taking off one edge after another. On a 60
    // by 40 part, 110 - 60 - 40 leaves 10 on the north edge, which is (50, 40). The modulo lets
    // positions past P wrap round.
    auto pt = [&](double t) -> Point {
        t = util::floormod(t, P);
        if (t < w) return {x0 + t, y0};
        t = t - w;
        if (t < h) return {x1, y0 + t};
        t = t - h;
        if (t < w) return {x1 - t, y1};
        t = t - w;
        return {x0, y1 - t};
    };
    const std::array<double, 4> base = {0.0, w, w + h, 2 * w + h};
    std::vector<double> corners(base.begin(), base.end());
    // The corners are repeated one lap further on because the last gap can run past P. The list
    // stays ascending, so corners are added to a chain in travel order.
    for (double c : base) corners.push_back(c + P);
    std::vector<Chain> out;
    const std::size_t n = merged.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double start = merged[i].second;
        double stop = merged[(i + 1) % n].first;
        // The last gap closes the loop to the first interval one lap later. With just the east
        // edge of a 60 by 40 part shared, the interval is 60..100, so the gap runs from 100 to 260
        // and its chain is (60, 40), (0, 40), (0, 0), (60, 0).
        if (i == n - 1) stop = stop + P;
        // Also drops the gap of zero that remains when the whole perimeter is shared.
        if (stop - start <= 1e-6) continue;
        Chain chain{pt(start)};
        // Corners at the very start or end of a gap are left out, since pt(start) and pt(stop)
        // already supply those points.
        for (double c : corners)
            if (start + 1e-6 < c && c < stop - 1e-6) chain.push_back(pt(c));
        chain.push_back(pt(stop));
        out.push_back(std::move(chain));
    }
    return out;
}

double perimeter_uncovered(double x0, double y0, double x1, double y1, const std::optional<SharedSpans>& spans,
                           const std::vector<Chain>& chains, double tol_cm) {
    const double w = x1 - x0, h = y1 - y0;
    // A rectangle without area has no outline to miss.
    if (w <= 0 || h <= 0) return 0.0;
    const double P = 2.0 * w + 2.0 * h;
    std::vector<Span> ivs;
    if (spans) ivs = span_intervals(x0, y0, x1, y1, w, h, *spans);
    // Every chain segment that runs along an edge covers the stretch of that
    // edge it spans, clipped as a span would be.
    for (const Chain& c : chains) {
        for (std::size_t k = 0; k + 1 < c.size(); ++k) {
            const Point& p = c[k];
            const Point& q = c[k + 1];
            auto on = [](double a, double b, double line) {
                return std::abs(a - line) <= ON_OUTLINE_TOL && std::abs(b - line) <= ON_OUTLINE_TOL;
            };
            char edge = 0;
            double lo = 0.0, hi = 0.0;
            // Both ends of a segment must lie on the same edge line. Chains have to be given on
            // the outline itself; a path already shifted by the tool radius would cover nothing.
            if (on(p[1], q[1], y0) || on(p[1], q[1], y1)) {
                edge = on(p[1], q[1], y0) ? 'S' : 'N';
                lo = std::min(p[0], q[0]);
                hi = std::max(p[0], q[0]);
            } else if (on(p[0], q[0], x1) || on(p[0], q[0], x0)) {
                edge = on(p[0], q[0], x1) ? 'E' : 'W';
                lo = std::min(p[1], q[1]);
                hi = std::max(p[1], q[1]);
            } else {
                continue;
            }
            const Span iv = edge_interval(edge, lo, hi, x0, y0, x1, y1, w, h);
            // Drops stretches that lie beyond the edge, which come back inverted, and those of
            // zero length.
            if (iv.second > iv.first) ivs.push_back(iv);
        }
    }
    // Taking the union keeps doubly cut stretches from counting twice. For a 60 by 40 part with
    // the east edge shared and a chain along the north edge, 200 - 100 leaves 100.
    const double missing = P - union_length(std::move(ivs));
    return missing > tol_cm ? missing : 0.0;
}

namespace {

// True when some point of the segment p->q lies strictly inside the open box
// lo_x < x < hi_x, lo_y < y < hi_y: the parameters t where each coordinate is
// inside form open intervals; their intersection must meet [0, 1].
bool segment_enters(const Point& p, const Point& q, double lo_x, double hi_x, double lo_y, double hi_y) {
    double L = -std::numeric_limits<double>::infinity();
    double U = std::numeric_limits<double>::infinity();
    const std::array<std::array<double, 3>, 2> axes = {{{p[0], q[0] - p[0], 0.0}, {p[1], q[1] - p[1], 0.0}}};
    const std::array<std::array<double, 2>, 2> bounds = {{{lo_x, hi_x}, {lo_y, hi_y}}};
    for (std::size_t k = 0; k < 2; ++k) {
        const double a = axes[k][0], d = axes[k][1];
        const double lo = bounds[k][0], hi = bounds[k][1];
        // A segment parallel to this axis pair never changes the coordinate, so it must already be
        // strictly between the bounds. This also avoids a division by zero.
        if (d == 0.0) {
            if (!(lo < a && a < hi)) return false;
            continue;
        }
        double ta = (lo - a) / d, tb = (hi - a) / d;
        // Travel toward smaller coordinates meets the upper bound first, so the two parameters
        // must be swapped into order.
        if (ta > tb) std::swap(ta, tb);
        L = std::max(L, ta);
        U = std::min(U, tb);
    }
    // For a box 0..10 and a segment from (-5, 5) to (5, 5), entry is at t = 0.5 and counts.
    // Stopping at (0, 5) puts entry at t = 1, so merely touching the border does not.
    return L < U && L < 1.0 && U > 0.0;
}

}  // namespace

std::optional<std::size_t> chain_hits_part(const Chain& chain, const std::vector<std::optional<Box>>& rects,
                                           std::optional<std::size_t> skip_index, double tol_cm) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // skip_index is normally of use for the part a chain belongs to. Missing boxes are passed
        // over, and the returned index is the lowest position in rects that is hit.
        if (!rects[i] || (skip_index && *skip_index == i)) continue;
        const Box& r = *rects[i];
        // The box is shrunk by the tolerance, so a chain running along a part's edge is not a hit.
        // A box with nothing left after that cannot be hit at all.
        const double lo_x = r[0] + tol_cm, hi_x = r[2] - tol_cm, lo_y = r[1] + tol_cm, hi_y = r[3] - tol_cm;
        if (!(lo_x < hi_x && lo_y < hi_y)) continue;
        // A lone point forms no segment, so it is tested against the box directly. An empty chain
        // hits nothing.
        if (chain.size() == 1) {
            const Point& p = chain[0];
            if (lo_x < p[0] && p[0] < hi_x && lo_y < p[1] && p[1] < hi_y) return i;
            continue;
        }
        for (std::size_t k = 0; k + 1 < chain.size(); ++k)
            if (segment_enters(chain[k], chain[k + 1], lo_x, hi_x, lo_y, hi_y)) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Polygon outlines

std::vector<Segment> polygon_edges(const Ring& ring) {
    std::vector<Point> pts = ring;
    // A ring may repeat its first point at the end or not; removing the repeat gives both forms
    // the same edges.
    if (pts.size() >= 2 && std::abs(pts.back()[0] - pts.front()[0]) < 1e-9 &&
        std::abs(pts.back()[1] - pts.front()[1]) < 1e-9)
        pts.pop_back();
    std::vector<Segment> out;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % n];
        // Zero-length edges are left out, so an edge index counts the edges returned and can
        // differ from the vertex index in the ring. Functions that take edge indices rely on this
        // numbering.
        if (std::abs(b[0] - a[0]) > 1e-9 || std::abs(b[1] - a[1]) > 1e-9) out.push_back({a, b});
    }
    return out;
}

double _edge_len(const Point& a, const Point& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    return std::sqrt(dx * dx + dy * dy);
}

Point _along(const Point& a, const Point& b, double d) {
    const double L = _edge_len(a, b);
    // Coincident points give a back instead of dividing by zero. The distance is not limited to
    // the segment, so callers must keep d within its length.
    if (L <= 0) return a;
    return {a[0] + (b[0] - a[0]) * d / L, a[1] + (b[1] - a[1]) * d / L};
}

bool polygon_is_ccw(const Ring& ring) {
    const auto edges = polygon_edges(ring);
    // A ring without edges counts as counter-clockwise by convention.
    if (edges.empty()) return true;
    double s = 0.0;
    // The sum is twice the signed area, positive for counter-clockwise travel. A ring enclosing no
    // area gives 0 and so answers false.
    for (const auto& [a, b] : edges) s += a[0] * b[1] - b[0] * a[1];
    return s > 0;
}

PolygonTabLayout polygon_tab_layout(const Ring& ring, double offset_cm, double min_edge_cm,
                                    const std::set<std::size_t>& shared_edges) {
    const auto edges = polygon_edges(ring);
    PolygonTabLayout out;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (shared_edges.count(i)) continue;
        const auto& [a, b] = edges[i];
        const double L = _edge_len(a, b);
        // A long edge gets a tab near each end: with a length of 50 and an offset of 5 they sit at
        // 5 and 45. A shorter one gets a single tab at its middle, and an edge too short for a
        // full tab chain gets none.
        if (L >= min_edge_cm) {
            out.points.push_back(_along(a, b, offset_cm));
            // points and edges grow together, so entry k of one belongs to entry k of the other;
            // polygon_removal_segments depends on it.
            out.edges.push_back(i);
            out.points.push_back(_along(b, a, offset_cm));
            out.edges.push_back(i);
        } else if (L >= 2 * TAB_SEG_HALF_CM) {
            out.points.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2});
            out.edges.push_back(i);
        }
    }
    return out;
}

std::vector<TabRemoval> polygon_removal_segments(const Ring& ring, const PolygonTabLayout& layout, double half_cm,
                                                 double tab_width_cm) {
    // The polygon counterpart of tab_removal_segments. The layout must come from the same ring,
    // because its edge numbers are looked up in this list.
    const auto edges = polygon_edges(ring);
    const double need = tab_width_cm * 0.5 - 1e-9;
    std::vector<TabRemoval> out;
    const std::size_t n = std::min(layout.points.size(), layout.edges.size());
    for (std::size_t k = 0; k < n; ++k) {
        const Point& p = layout.points[k];
        const std::size_t i = layout.edges[k];
        // An edge number the ring does not have yields a record without edge or segment, keeping
        // the output in step with the layout.
        if (i >= edges.size()) {
            out.push_back({p, std::nullopt, std::nullopt, false});
            continue;
        }
        const auto& [a, b] = edges[i];
        const double L = _edge_len(a, b);
        const double t = _edge_len(a, p);
        // The cut stops at the corners: on an edge of 50 with the tab at 5 and half_cm = 8 it
        // reaches 5 back and 8 forward.
        const double back = std::min(t, half_cm);
        const double fwd = std::min(L - t, half_cm);
        const Segment seg{_along(p, a, back), _along(p, b, fwd)};
        out.push_back({p, EdgeId{i}, seg, back < need || fwd < need});
    }
    return out;
}

std::vector<AxisEdge> axis_edges(const Ring& ring) {
    // Keeps the upright and level edges, with the side on which the outside lies, and drops
    // slanted ones. On a counter-clockwise box the right side runs upward and gets outward +1,
    // while the bottom runs rightward and gets -1. Each record carries its number in
    // polygon_edges, so gaps left by dropped edges do not shift it.
    const auto edges = polygon_edges(ring);
    // The outside lies on the right of travel round a counter-clockwise ring.
    const int turn = polygon_is_ccw(ring) ? 1 : -1;
    std::vector<AxisEdge> out;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto& [a, b] = edges[i];
        const double adx = std::abs(a[0] - b[0]), ady = std::abs(a[1] - b[1]);
        if (adx <= 1e-6 && ady > 1e-6) {
            const int right = b[1] > a[1] ? 1 : -1;  // right of upward travel is +x
            out.push_back({"v", a[0], std::min(a[1], b[1]), std::max(a[1], b[1]), i, turn * right});
        } else if (ady <= 1e-6 && adx > 1e-6) {
            const int right = b[0] > a[0] ? -1 : 1;  // right of rightward travel is -y
            out.push_back({"h", a[1], std::min(a[0], b[0]), std::max(a[0], b[0]), i, turn * right});
        }
    }
    return out;
}

std::vector<CommonLine> shared_segments_edges(const std::vector<std::vector<AxisEdge>>& part_edges,
                                              double tool_dia_cm, double tol_cm, double min_len_cm) {
    std::vector<CommonLine> out;
    const std::size_t n = part_edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (const AxisEdge& ea : part_edges[i]) {
                for (const AxisEdge& eb : part_edges[j]) {
                    if (ea.axis != eb.axis) continue;
                    // One pass cuts both edges only when the two parts' outsides
                    // face each other across the gap; the gap is measured from
                    // part i's edge out toward part j's.
                    if (ea.outward == 0 || ea.outward != -eb.outward) continue;
                    // Multiplying by the outward sign makes the gap positive when part j lies
                    // beyond part i's edge: 60 facing 60.8 gives 0.8, and 60.8 facing back to 60
                    // gives 0.8 too. Overlapping parts come out negative.
                    const double gap = (eb.pos - ea.pos) * ea.outward;
                    if (std::abs(gap - tool_dia_cm) > tol_cm) continue;
                    const double lo = std::max(ea.lo, eb.lo), hi = std::min(ea.hi, eb.hi);
                    if (hi - lo < min_len_cm) continue;
                    // Parts and edges are stored in the same order, part i with its edge first;
                    // shared_edge_map pairs them by that position.
                    out.push_back({ea.axis, (ea.pos + eb.pos) / 2, {lo, hi}, {i, j}, std::nullopt,
                                   std::pair{ea.edge, eb.edge}});
                }
            }
        }
    }
    return out;
}

SharedEdgeMap shared_edge_map(const std::vector<CommonLine>& segments) {
    SharedEdgeMap out;
    for (const CommonLine& s : segments) {
        // Lines without edge indices, such as those from shared_segments or merge_segments,
        // contribute nothing.
        if (!s.edges) continue;
        const std::array<std::size_t, 2> e = {s.edges->first, s.edges->second};
        for (std::size_t k = 0; k < s.parts.size() && k < 2; ++k) out[s.parts[k]].insert(e[k]);
    }
    return out;
}

std::vector<ClosePair> too_close_pairs(const std::vector<std::optional<Box>>& boxes, double tool_dia_cm,
                                       double tol_cm) {
    std::vector<ClosePair> out;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i]) continue;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            if (!boxes[j]) continue;
            const Box& a = *boxes[i];
            const Box& b = *boxes[j];
            const double overlap_y = std::min(a[3], b[3]) - std::max(a[1], b[1]);
            const double overlap_x = std::min(a[2], b[2]) - std::max(a[0], b[0]);
            std::optional<double> gap;
            // A gap sideways matters only where the boxes overlap in the other direction. Parts
            // that are merely diagonal to each other have no gap and are not reported.
            if (overlap_y > 0) {
                const double gx = std::max(a[0], b[0]) - std::min(a[2], b[2]);
                // An overlap within the tolerance counts as a gap of zero. A deeper overlap gives
                // no gap along this axis.
                if (gx >= -tol_cm) gap = gx > 0.0 ? gx : 0.0;
            }
            if (overlap_x > 0) {
                double gy = std::max(a[1], b[1]) - std::min(a[3], b[3]);
                if (gy >= -tol_cm) {
                    gy = gy > 0.0 ? gy : 0.0;
                    gap = gap ? std::min(*gap, gy) : gy;
                }
            }
            // With a tool of 0.8, a gap of 0.5 is reported and one of exactly 0.8 is not.
            if (gap && *gap < tool_dia_cm - tol_cm) out.push_back({i, j, *gap});
        }
    }
    return out;
}

std::vector<NarrowGap> narrow_outline_gaps(const Ring& ring, double tool_dia_cm, double tol_cm,
                                           double min_overlap_cm) {
    // Compares parallel edges of one ring by distance and overlap alone. The outward side plays no
    // part, so a narrow slot and a thin tongue are both reported.
    const auto recs = axis_edges(ring);
    std::vector<NarrowGap> out;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        for (std::size_t j = i + 1; j < recs.size(); ++j) {
            if (recs[i].axis != recs[j].axis) continue;
            const double gap = std::abs(recs[j].pos - recs[i].pos);
            // Edges within the tolerance of each other count as lying on one line, not as the two
            // sides of a gap.
            if (gap >= tool_dia_cm - tol_cm || gap <= tol_cm) continue;
            const double overlap = std::min(recs[i].hi, recs[j].hi) - std::max(recs[i].lo, recs[j].lo);
            if (overlap < min_overlap_cm) continue;
            out.push_back({recs[i].edge, recs[j].edge, gap});
        }
    }
    return out;
}

std::vector<std::size_t> smallest_part_first(const std::vector<std::size_t>& owners,
                                             const std::map<std::size_t, double>& area_cm2, const std::vector<Chain>* chains) {
    // The result is an order of positions in owners, not of owner numbers. Owners 4, 4, 7 with
    // areas 600 for part 4 and 200 for part 7 give 2, 0, 1.
    if (chains && chains->size() != owners.size()) throw std::invalid_argument("smallest_part_first: one chain per owner");
    auto area = [&](std::size_t owner) {
        const auto it = area_cm2.find(owner);
        // A part of unknown area goes last. Replacing NaN also matters for the sort, whose
        // comparison would otherwise not be a valid ordering.
        return it == area_cm2.end() || std::isnan(it->second) ? std::numeric_limits<double>::infinity() : it->second;
    };
    // Each owner ranked where it first appears, so equal footprints keep the
    // given order of their parts.
    std::map<std::size_t, std::size_t> first_seen;
    // emplace leaves an existing entry alone, so the first position of an owner is the one that
    // stays.
    for (std::size_t k = 0; k < owners.size(); ++k) first_seen.emplace(owners[k], k);
    std::vector<std::size_t> order(owners.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double fa = area(owners[a]), fb = area(owners[b]);
        if (fa != fb) return fa < fb;
        return first_seen.at(owners[a]) < first_seen.at(owners[b]);
    });
    if (!chains) return order;
    // Within each run of equal footprints the part whose chain is entered
    // nearest comes next, and within each part's run the nearest entry first.
    std::optional<Point> at;
    // The place in `ks` of the chain entered nearest `at` (the first when
    // there is no `at` yet, or no chain has an entry).
    auto nearest = [&](const std::vector<std::size_t>& ks) {
        std::size_t best = 0;
        double bd = std::numeric_limits<double>::infinity();
        // Until a chain has been placed there is no position to measure from, and the first
        // candidate is taken. On equal distances the earlier one wins.
        for (std::size_t k = 0; at && k < ks.size(); ++k) {
            const Chain& c = (*chains)[ks[k]];
            if (c.empty()) continue;
            const double d = std::hypot(c.front()[0] - (*at)[0], c.front()[1] - (*at)[1]);
            if (d < bd) bd = d, best = k;
        }
        return best;
    };
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < order.size();) {
        // Area is the outer rule: travel distance decides only among parts of equal footprint, and
        // parts of unknown area form one such run together.
        std::size_t j = i;
        while (j < order.size() && area(owners[order[j]]) == area(owners[order[i]])) ++j;
        std::vector<std::size_t> run(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
        while (!run.empty()) {
            const std::size_t owner = owners[run[nearest(run)]];
            std::vector<std::size_t> left;
            // All chains of the chosen owner are taken out at once, so a part is finished before
            // another begins.
            for (auto k : run)
                if (owners[k] == owner) left.push_back(k);
            run.erase(std::remove_if(run.begin(), run.end(), [&](std::size_t k) { return owners[k] == owner; }), run.end());
            while (!left.empty()) {
                const std::size_t best = nearest(left);
                const Chain& c = (*chains)[left[best]];
                // The next choice is measured from where this chain ends. An empty chain leaves
                // the position as it was.
                if (!c.empty()) at = c.back();
                out.push_back(left[best]);
                left.erase(left.begin() + static_cast<long>(best));
            }
        }
        i = j;
    }
    return out;
}

std::vector<Chain> polygon_perimeter_chains(const Ring& ring, const std::set<std::size_t>& shared_edges) {
    const auto edges = polygon_edges(ring);
    const std::size_t n = edges.size();
    // With nothing shared, or everything, there is no partial outline to return and the result is
    // empty.
    if (n == 0 || shared_edges.empty() || shared_edges.size() >= n) return {};
    // The walk starts after the lowest shared edge that names an edge; with
    // none there is nothing to start from.
    const auto first = std::find_if(shared_edges.begin(), shared_edges.end(), [n](std::size_t i) { return i < n; });
    if (first == shared_edges.end()) return {};
    const std::size_t start = *first;
    std::vector<Chain> out;
    Chain cur;
    for (std::size_t k = 1; k <= n; ++k) {
        // Starting just after a shared edge keeps a free run that passes index 0 in one piece:
        // with four edges and edge 1 shared, the walk visits 2, 3, 0, 1 and gives one chain of
        // four points. The last step is the starting edge itself, which closes that chain.
        const std::size_t i = (start + k) % n;
        if (shared_edges.count(i)) {
            if (cur.size() >= 2) out.push_back(std::move(cur));
            // A vector that has been moved from holds unspecified contents, so it is emptied
            // before it is filled again.
            cur.clear();
            continue;
        }
        if (cur.empty()) {
            cur = {edges[i][0], edges[i][1]};
        } else {
            // The previous edge ended where this one begins, so adding its end point is enough.
            cur.push_back(edges[i][1]);
        }
    }
    if (cur.size() >= 2) out.push_back(std::move(cur));
    return out;
}

double polygon_uncovered(const Ring& ring, const std::set<std::size_t>& shared_edges, const std::vector<Chain>& chains) {
    const auto edges = polygon_edges(ring);
    double total = 0.0;
    std::vector<double> len;
    for (const auto& [a, b] : edges) {
        len.push_back(_edge_len(a, b));
        total += len.back();
    }
    std::vector<std::vector<Span>> cover(edges.size());
    // A shared edge counts as covered over its full length; there are no partial spans for
    // polygons.
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (shared_edges.count(i)) cover[i].push_back({0.0, len[i]});
    // A chain segment covers the stretch of each edge whose line it runs on.
    for (const Chain& c : chains) {
        for (std::size_t k = 0; k + 1 < c.size(); ++k) {
            const Point& p = c[k];
            const Point& q = c[k + 1];
            for (std::size_t i = 0; i < edges.size(); ++i) {
                const auto& a = edges[i][0];  // named, not bound: the lambda below reads it
                const auto& b = edges[i][1];
                const double L = len[i];
                // polygon_edges drops edges of zero length, so L is not zero here.
                const double ux = (b[0] - a[0]) / L, uy = (b[1] - a[1]) / L;
                auto off_line = [&](const Point& r) {
                    // The cross product with the unit direction is the distance from the edge's
                    // line.
                    return std::abs((r[0] - a[0]) * uy - (r[1] - a[1]) * ux) > ON_OUTLINE_TOL;
                };
                if (off_line(p) || off_line(q)) continue;
                const double sp = (p[0] - a[0]) * ux + (p[1] - a[1]) * uy;
                const double sq = (q[0] - a[0]) * ux + (q[1] - a[1]) * uy;
                // Positions along the edge are cut to 0..L, so a collinear segment lying beyond
                // the edge ends with hi at or below lo. One segment may cover several edges on the
                // same line.
                const double lo = floor0(std::min(sp, sq)), hi = cap_at(L, std::max(sp, sq));
                if (hi > lo) cover[i].push_back({lo, hi});
            }
        }
    }
    double covered = 0.0;
    for (auto& c : cover) covered += union_length(std::move(c));
    const double missing = total - covered;
    // Rounding can push the covered length slightly above the total, which must not show as a
    // negative remainder. Unlike perimeter_uncovered there is no tolerance, so a tiny positive
    // rest can come back.
    return missing > 0.0 ? missing : 0.0;
}

// ---------------------------------------------------------------------------
// Machined floor tests

bool looks_like_bore_floor(double w_cm, double h_cm, double area_cm2, double max_dia_cm) {
    if (w_cm <= 0 || h_cm <= 0 || area_cm2 <= 0) return false;
    if (std::max(w_cm, h_cm) > max_dia_cm + 1e-6) return false;
    // A circle's bounding box is square, so the sides may differ by no more than 0.02 cm.
    if (std::abs(w_cm - h_cm) > 0.02) return false;
    const double r = area_cm2 / (w_cm * h_cm);
    // A circle fills pi / 4, about 0.785, of its bounding box; a square fills all of it. A floor
    // of 3.5 by 3.5 with an area of 9.62 gives 0.785 and passes.
    return 0.77 <= r && r <= 0.80;
}

bool is_groove_floor(int n_straight, int /*n_arcs*/, double w_cm, double h_cm, double min_len_cm) {
    // A floor without a straight side is round and no groove. Otherwise the longer side decides,
    // and one of exactly min_len_cm passes. The arc count has no influence.
    if (n_straight <= 0) return false;
    return !(std::max(w_cm, h_cm) < min_len_cm);
}

// For a unit normal, above 0.5 means tilted less than 60 degrees from straight up. A missing
// normal answers false.
bool floor_opens_up(std::optional<double> normal_z) { return normal_z && *normal_z > 0.5; }

// ---------------------------------------------------------------------------
// Groove stepdown

double groove_stepdown_cm(double dia_cm, double depth_cm, std::string_view /*strategy*/) {
    // The step stays a millimetre below the tool diameter and does not exceed the depth: a 0.6
    // tool in a groove 0.8 deep steps by 0.5.
    const double d = std::min(depth_cm, dia_cm - 0.1);
    // For tools of about a millimetre or less the line above reaches zero or below, so a minimum
    // step keeps the result positive. It also applies to depths under 0.05.
    return std::max(d, 0.05);
}

}  // namespace morvel::toolpath_rules
