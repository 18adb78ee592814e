/*
 * Builds a room plan from boundary points, sketch texts, cabinet records and settings, with
 * working lengths in centimetres. plan_room drives the work: it cleans the outline and turns it
 * counter-clockwise, refuses outlines and settings it cannot use, and settles wall thickness and
 * ceiling height before it places openings and cuts the backsplash around them. Walls give the
 * shared frame: t runs along the inner face from the start corner and d runs outward through the
 * thickness. The counter-clockwise order matters because the outward normals are derived from it.
 * Malformed points throw, while unusable outlines, texts and boxes become warnings in the plan.
 */
#include "morvel/pure/plans/room.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "morvel/pure/standards_store/standards.h"
#include "morvel/pure/plans/plan_settings.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/text.h"

namespace morvel::room {

using Json = util::OrderedJson;

// The shop standard's room section.
const Json& DEFAULTS() { return standards::MORVEL_DEFAULT().at("room"); }

namespace {

// The truth of a stored value: null, false, 0, "", [] and {} are false.
bool truthy(const Json& v) { return standards::truthy(v); }

// A setting as a number, by the planners' one rule.
double number_of(const Json& v, std::string_view key) { return plan_settings::number(v, key, "room setting"); }

double setting(const Json& cfg, std::string_view key) { return number_of(cfg_value(cfg, key), key); }

// Points carry a varying number of values, so the index is checked: a point given as (x, y)
// answers for index 1 and throws out_of_range for index 2 instead of reading past its end.
double coord(const Point& p, std::size_t i) {
    if (i >= p.size()) throw std::out_of_range("point with " + std::to_string(p.size()) + " coordinate(s)");
    return p[i];
}

}  // namespace

Json cfg_value(const Json& cfg, std::string_view key) { return plan_settings::value(cfg, key, DEFAULTS(), "room settings"); }

namespace {

// The section's values over s: every field is read.
void fill(Settings& s, const Json& cfg) {
    s.wall_thickness = setting(cfg, "wall_thickness");
    // A height that is null, 0 or otherwise false leaves s.height as it was. ceiling_height treats
    // an empty height and a height of 0 alike and goes on to the cabinets.
    if (const Json h = cfg_value(cfg, "height"); truthy(h)) s.height = number_of(h, "height");
    s.height_min = setting(cfg, "height_min");
    s.height_default = setting(cfg, "height_default");
    s.floor_thickness = setting(cfg, "floor_thickness");
    s.ceiling_thickness = setting(cfg, "ceiling_thickness");
    s.window_height = setting(cfg, "window_height");
    s.window_sill = setting(cfg, "window_sill");
    s.window_frame_w = setting(cfg, "window_frame_w");
    s.window_frame_d = setting(cfg, "window_frame_d");
    s.glass_t = setting(cfg, "glass_t");
    s.pane_max = setting(cfg, "pane_max");
    s.door_height = setting(cfg, "door_height");
    s.door_frame_w = setting(cfg, "door_frame_w");
    s.door_leaf_t = setting(cfg, "door_leaf_t");
    // Read by truthiness and not as a number, so a stored 0 or an empty list counts as off.
    s.backsplash = truthy(cfg_value(cfg, "backsplash"));
    s.backsplash_h = setting(cfg, "backsplash_h");
    s.backsplash_t = setting(cfg, "backsplash_t");
    // The finishes stay raw Json, so whatever type the section holds reaches the plan unconverted.
    s.wall_finish = cfg_value(cfg, "wall_finish");
    s.ceiling_finish = cfg_value(cfg, "ceiling_finish");
    s.floor_material = cfg_value(cfg, "floor_material");
}

}  // namespace

// The built-in values are computed on the first construction and copied from then on. The Unread
// tag selects another constructor for the seed object; seeding with Settings{} here would enter
// this constructor again while its own static is still being initialised.
Settings::Settings() {
    static const Settings built_in = plan_settings::filled(Settings{Unread{}}, DEFAULTS(), fill);
    *this = built_in;
}

// Starts from the built-in values and has fill write the caller's section over them, so a field
// that fill leaves alone, such as an unset height, keeps its built-in value.
Settings read_settings(const Json& cfg) { return plan_settings::filled(Settings{}, cfg, fill); }

// ---------------------------------------------------------------------------
// Boundary ring

bool near3(const Point& a, const Point& b, double tol) {
    // The tolerance applies per axis and not to the distance: with tol 0.5, offsets of 0.4 on x, y
    // and z pass although the points lie about 0.69 apart. The negated comparison makes a NaN
    // coordinate count as far away.
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::fabs(coord(a, i) - coord(b, i)) < tol)) return false;
    return true;
}

namespace {

bool near3(const Vec3& a, const Vec3& b, double tol) {
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) < tol)) return false;
    return true;
}

// Compares the six values in order, so an edge and its reverse are different here. dedupe_edges
// therefore asks twice, once with the ends swapped.
bool same_edge(const Edge& e, const Edge& k, double tol) {
    for (std::size_t i = 0; i < 6; ++i)
        if (!(std::fabs(e[i] - k[i]) < tol)) return false;
    return true;
}

Vec3 start_of(const Edge& e) { return {e[0], e[1], e[2]}; }
Vec3 end_of(const Edge& e) { return {e[3], e[4], e[5]}; }

}  // namespace

// Turns raw entries into edges of two xyz ends and keeps the first of several equal ones, in input
// order. An entry with fewer than six values throws, whereas one holding a NaN or infinite value
// is passed over silently.
std::vector<Edge> dedupe_edges(const std::vector<EdgeEntry>& edges, double tol) {
    std::vector<Edge> out;
    for (const auto& entry : edges) {
        if (entry.size() < 6)
            throw std::out_of_range("boundary edge with " + std::to_string(entry.size()) + " value(s), six needed");
        Edge e{};
        bool finite = true;
        for (std::size_t i = 0; i < 6; ++i) {
            e[i] = entry[i];
            finite = finite && std::isfinite(e[i]);
        }
        if (!finite) continue;
        // Length is measured in plan, so a vertical edge, whose ends share x and y, goes the same
        // way as a very short one.
        if (std::hypot(e[3] - e[0], e[4] - e[1]) < tol) continue;
        // The line from (0,0,0) to (100,0,0) may be drawn again from (100,0,0) to (0,0,0). Keeping
        // both would let chain_ring walk straight back along it and close a loop with no area.
        const Edge rev{e[3], e[4], e[5], e[0], e[1], e[2]};
        bool dup = false;
        for (const auto& k : out) {
            if (same_edge(e, k, tol) || same_edge(rev, k, tol)) {
                dup = true;
                break;
            }
        }
        if (!dup) out.push_back(e);
    }
    return out;
}

// Keeps the corners where the outline turns by a sine of at least turn_sin, seen in plan.
// Neighbours are taken from the input ring and not from the points kept so far, so dropping one
// point does not change the verdict on the next.
std::vector<Vec3> drop_collinear(const std::vector<Vec3>& ring, double turn_sin) {
    std::vector<Vec3> out;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& pa = ring[(i + n - 1) % n];
        const Vec3& pb = ring[i];
        const Vec3& pc = ring[(i + 1) % n];
        const double v1x = pb[0] - pa[0], v1y = pb[1] - pa[1];
        const double v2x = pc[0] - pb[0], v2y = pc[1] - pb[1];
        const double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
        // A point that repeats its neighbour gives no direction, and the division by both lengths
        // below would yield NaN.
        if (l1 < 1e-6 || l2 < 1e-6) continue;
        // The cross product over both lengths is the sine of the turn: (0,0), (100,0), (200,0)
        // gives 0 and the middle point goes, while a right angle gives 1 and stays. A path that
        // doubles straight back also gives 0.
        if (std::fabs(v1x * v2y - v1y * v2x) / (l1 * l2) < turn_sin) continue;
        out.push_back(pb);
    }
    return out;
}

// Links loose edges, given in any order and direction, into the closed loop with the most corners.
// Each edge in turn serves as the start, since a stray or branching edge can lead one walk into a
// dead end and not another. The result is empty when no loop with three real corners closes.
std::vector<Vec3> chain_ring(const std::vector<EdgeEntry>& edges, double tol, double turn_sin) {
    const std::vector<Edge> pool = dedupe_edges(edges, tol);
    std::vector<Vec3> best;
    if (pool.size() < 3) return best;
    for (std::size_t s = 0; s < pool.size(); ++s) {
        std::vector<Edge> remaining;
        for (std::size_t j = 0; j < pool.size(); ++j)
            if (j != s) remaining.push_back(pool[j]);
        std::vector<Vec3> chain{start_of(pool[s]), end_of(pool[s])};
        Vec3 cur = chain.back();
        bool closed = false;
        // Each pass either ends the walk or uses up one remaining edge, and the closing test comes
        // first, so the bound leaves room for that test after the last edge has been used.
        for (std::size_t step = 0; step < pool.size() + 1; ++step) {
            if (near3(cur, chain.front(), tol)) {
                closed = true;
                break;
            }
            std::size_t pick = remaining.size();
            bool flipped = false;
            // An edge that starts at the current point is preferred; one that ends there is tried
            // only when none does, and is then walked backwards. The first match in pool order
            // wins, which keeps the result repeatable for the same input.
            for (std::size_t j = 0; j < remaining.size() && pick == remaining.size(); ++j)
                if (near3(start_of(remaining[j]), cur, tol)) pick = j;
            if (pick == remaining.size()) {
                for (std::size_t j = 0; j < remaining.size() && pick == remaining.size(); ++j)
                    if (near3(end_of(remaining[j]), cur, tol)) pick = j;
                flipped = true;
            }
            if (pick == remaining.size()) break;
            // cur has to be read before the erase below, which shifts the later edges down and
            // would leave pick pointing at another edge.
            cur = flipped ? start_of(remaining[pick]) : end_of(remaining[pick]);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
            chain.push_back(cur);
        }
        if (!closed) continue;
        // The walk ended back at its first point, so the last entry repeats it. A square is
        // chained as five points and leaves here as four.
        chain.pop_back();
        std::vector<Vec3> clean = drop_collinear(chain, turn_sin);
        // The comparison is strict, so of several loops with equally many corners the one from the
        // earliest start edge is kept.
        if (clean.size() >= 3 && clean.size() > best.size()) best = std::move(clean);
    }
    return best;
}

// Shoelace sum over the closed ring, positive for counter-clockwise corners: a 400 by 300
// rectangle gives 120000 that way round and -120000 the other. An empty ring gives 0.
double signed_area(const Ring& ring) {
    double area = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1) % n];
        area += coord(p, 0) * coord(q, 1) - coord(q, 0) * coord(p, 1);
    }
    return 0.5 * area;
}

double signed_area(const std::vector<Vec3>& ring) {
    Ring r;
    for (const auto& p : ring) r.push_back({p[0], p[1], p[2]});
    return signed_area(r);
}

Ring ensure_ccw(const Ring& ring) {
    Ring out = ring;
    // A ring with zero area has no direction and keeps its order. Reversing also changes which
    // corner comes first, so indices into the input ring do not carry over to the result.
    if (signed_area(out) < 0) std::reverse(out.begin(), out.end());
    return out;
}

bool point_in_ring(double x, double y, const Ring& ring) {
    for (const auto& p : ring) (void)coord(p, 1);  // a point without its y is refused
    return util::ring_contains(ring, {x, y}, util::CrossFrom::EdgeStart);
}

// Gives the number of points inside and the number tested, so three hits among four points come
// back as (3, 4).
std::pair<int, int> ring_contains(const Ring& ring, const std::vector<Point>& points) {
    int inside = 0;
    for (const auto& p : points)
        if (point_in_ring(coord(p, 0), coord(p, 1), ring)) ++inside;
    return {inside, static_cast<int>(points.size())};
}

// ---------------------------------------------------------------------------
// Walls

std::optional<Vec2> line_intersect(const Vec2& p, const Vec2& u, const Vec2& q, const Vec2& v) {
    // The cross product of the two directions; for unit vectors it is the sine of the angle
    // between them, so lines closer to parallel than 1e-9 have no usable crossing and give
    // nothing.
    const double den = u[0] * v[1] - u[1] * v[0];
    if (std::fabs(den) < 1e-9) return std::nullopt;
    // The distance along the first line, in units of u, at which it meets the second. Only the
    // first line's parameter is needed to place the point.
    const double s = ((q[0] - p[0]) * v[1] - (q[1] - p[1]) * v[0]) / den;
    return Vec2{p[0] + s * u[0], p[1] + s * u[1]};
}

// Moves each edge sideways by t and returns the crossing of neighbouring moved edges, one point
// for each input corner and in the same order; walls_from_ring depends on that pairing. The shift
// goes to the right of the direction of travel, which is outward for a counter-clockwise ring.
std::vector<Vec3> offset_ring(const Ring& ring, double t) {
    std::vector<Vec3> out;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& pa = ring[(i + n - 1) % n];
        const Point& pb = ring[i];
        const Point& pc = ring[(i + 1) % n];
        const double bx = coord(pb, 0), by = coord(pb, 1);
        Vec2 u1{bx - coord(pa, 0), by - coord(pa, 1)};
        Vec2 u2{coord(pc, 0) - bx, coord(pc, 1) - by};
        const double l1 = std::hypot(u1[0], u1[1]), l2 = std::hypot(u2[0], u2[1]);
        if (l1 == 0.0 || l2 == 0.0)
            throw std::invalid_argument("room boundary has a zero-length edge at corner " + std::to_string(i));
        u1 = {u1[0] / l1, u1[1] / l1};
        u2 = {u2[0] / l2, u2[1] / l2};
        // Corner (0,0) reached along (0,-1) and left along (1,0), with t 10: the moved edges pass
        // through (-10,0) and (0,-10), and they cross at (-10,-10), the outer corner of the mitre.
        const Vec2 p1{bx + u1[1] * t, by - u1[0] * t};
        const Vec2 p2{bx + u2[1] * t, by - u2[0] * t};
        // On a straight run both moved edges lie on one line and have no single crossing; p1 is
        // then already the wanted point.
        const Vec2 hit = line_intersect(p1, u1, p2, u2).value_or(p1);
        out.push_back({hit[0], hit[1], pb.size() > 2 ? pb[2] : 0.0});
    }
    return out;
}

// Makes one wall per ring edge, with its inner face on the ring and its body outside. The
// direction is settled first because both the normal and the offset take the outside to be on the
// right.
std::vector<Wall> walls_from_ring(const Ring& ring_in, double t) {
    const Ring ring = ensure_ccw(ring_in);
    const std::vector<Vec3> outer = offset_ring(ring, t);
    const std::size_t n = ring.size();
    std::vector<Wall> walls;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec2 a{ring[i][0], ring[i][1]}, b{ring[j][0], ring[j][1]};
        double ux = b[0] - a[0], uy = b[1] - a[1];
        const double L = std::hypot(ux, uy);
        // A skipped edge leaves a gap in the numbering: w.i is the index of the edge in the ring
        // and need not match the wall's position in the result. Openings and strips refer to walls
        // by w.i.
        if (L < 1e-6) continue;
        ux /= L;
        uy /= L;
        Wall w;
        w.i = static_cast<int>(i);
        w.a = a;
        w.b = b;
        w.u = {ux, uy};
        w.n = {uy, -ux};
        w.L = L;
        w.t = t;
        // Inner start, inner end, outer end, outer start. Neighbouring walls use the same outer
        // corner point, so they meet along the mitre without a gap or an overlap.
        w.poly = {a, b, Vec2{outer[j][0], outer[j][1]}, Vec2{outer[i][0], outer[i][1]}};
        walls.push_back(w);
    }
    return walls;
}

// The inverse of wall_local: t along the wall from its start corner, d outward from the inner
// face.
Vec2 wall_point(const Wall& w, double t, double d) {
    return {w.a[0] + w.u[0] * t + w.n[0] * d, w.a[1] + w.u[1] * t + w.n[1] * d};
}

// Projects onto the wall's two unit vectors. For a wall from (0,0) to (400,0) the outward normal
// is (0,-1), so the point (120,-5) becomes t 120 and d 5, within the wall's thickness side, while
// (120,5) gives d -5, inside the room.
Vec2 wall_local(const Wall& w, double x, double y) {
    const double rx = x - w.a[0], ry = y - w.a[1];
    return {rx * w.u[0] + ry * w.u[1], rx * w.n[0] + ry * w.n[1]};
}

// ---------------------------------------------------------------------------
// Sketch texts: a scanner over code points.

namespace {

using U32 = std::u32string;

bool is_space(char32_t c) { return util::is_unicode_space(c); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }  // ASCII digits only
bool is_size_sep(char32_t c) { return c == U'x' || c == U'X' || c == U'*' || c == U'\u00D7'; }

// A letter folded for the keyword comparison: ASCII upper case to lower, and
// the dotted and dotless capital and small i to i.
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    if (c == U'\u0130' || c == U'\u0131') return U'i';
    return c;
}

// Word characters for the keyword's left boundary: letters, digits and the
// underscore. Outside ASCII every code point counts as one except white
// space and the common punctuation and symbol blocks.
bool is_word(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || is_digit(c) || c == U'_';
    if (is_space(c)) return false;
    // This Latin-1 stretch is mostly punctuation and signs. The code points let through are the
    // ordinal letters, the micro sign, the superscript digits and the fractions.
    if (c >= 0xA1 && c <= 0xBF) {
        return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || c == 0xBC ||
               c == 0xBD || c == 0xBE;
    }
    // The multiplication and division signs sit among the accented letters, so they need their own
    // test.
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2010 && c <= 0x205E) return false;
    if (c >= 0x3000 && c <= 0x3003) return false;
    return true;
}

// Length of keyword kw (lower-case ASCII) at s[pos], any letter case; 0 when
// it is not there.
std::size_t keyword_at(const U32& s, std::size_t pos, std::string_view kw) {
    if (pos + kw.size() > s.size()) return 0;
    for (std::size_t i = 0; i < kw.size(); ++i)
        if (fold(s[pos + i]) != static_cast<char32_t>(kw[i])) return 0;
    return kw.size();
}

std::size_t skip_space(const U32& s, std::size_t pos) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    return pos;
}

// A number at s[pos]: digits with an optional decimal part. Returns the
// position after it and its value, or none.
std::optional<std::pair<std::size_t, double>> number_at(const U32& s, std::size_t pos) {
    // No sign is accepted, and the scan stops at the first character that does not fit. A point
    // counts only with a digit after it: "12." reads as 12 and ends before the point, so a caller
    // that wants the whole token consumed turns it down.
    std::size_t p = pos;
    while (p < s.size() && is_digit(s[p])) ++p;
    if (p == pos) return std::nullopt;
    if (p + 1 < s.size() && s[p] == U'.' && is_digit(s[p + 1])) {
        p += 1;
        while (p < s.size() && is_digit(s[p])) ++p;
    }
    std::string text;
    // The range holds ASCII digits and at most one point, so narrowing each code point to char
    // loses nothing.
    for (std::size_t i = pos; i < p; ++i) text.push_back(static_cast<char>(s[i]));
    return std::pair{p, *util::parse_float(text)};
}

// Splits at white space, commas and semicolons; runs of them give no empty tokens, and blank text
// gives no tokens at all.
std::vector<U32> split_tokens(const U32& s) {
    std::vector<U32> out;
    U32 cur;
    for (char32_t c : s) {
        if (is_space(c) || c == U',' || c == U';') {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is collected.
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::vector<U32> tokens32(const std::vector<std::string>& texts) {
    std::vector<U32> out;
    for (const auto& t : texts)
        for (auto& piece : split_tokens(util::utf8_decode(t))) out.push_back(std::move(piece));
    return out;
}

constexpr std::array<std::string_view, 3> kOpenKeywords{"window", "win", "door"};

// The whole token as keyword [number] [x number], or none. Gives the keyword
// and the two numbers.
struct OpenMatch {
    std::string_view keyword;
    std::optional<double> first, second;
};

// Both numbers are optional and independent: "window" gives neither, "window1200x900" gives 1200
// and 900, and "windowx900" gives only the second. Values are still as written, in millimetres.
std::optional<OpenMatch> match_open(const U32& tok) {
    for (std::string_view kw : kOpenKeywords) {
        std::size_t p = keyword_at(tok, 0, kw);
        if (p == 0) continue;
        OpenMatch m{kw, std::nullopt, std::nullopt};
        p = skip_space(tok, p);
        if (auto n = number_at(tok, p)) {
            m.first = n->second;
            p = n->first;
        }
        p = skip_space(tok, p);
        if (p < tok.size() && is_size_sep(tok[p])) {
            p = skip_space(tok, p + 1);
            auto n = number_at(tok, p);
            // A separator with no number behind it, as in "door2000x", rules the reading out
            // instead of dropping the separator.
            if (!n) continue;
            m.second = n->second;
            p = n->first;
        }
        // Anything left over means the token is no code, so "window1200mm" is not taken as 1200.
        // It is also why "win" cannot claim a token that begins with "window".
        if (p == tok.size()) return m;
    }
    return std::nullopt;
}

// First rewrite: white space around a size separator dropped, the separator
// written as a lower-case x.
U32 join_sizes(const U32& s) {
    // "WINDOW 1200 x 900" becomes "WINDOW 1200x900" here, and join_keywords then makes it
    // "WINDOW1200x900". Without this step the three parts of the size would reach match_open as
    // separate tokens.
    U32 out;
    std::size_t p = 0;
    while (p < s.size()) {
        const std::size_t q = skip_space(s, p);
        if (q < s.size() && is_size_sep(s[q])) {
            out.push_back(U'x');
            p = skip_space(s, q + 1);
        } else {
            out.push_back(s[p]);
            ++p;
        }
    }
    return out;
}

// Second rewrite: a keyword separated from its number by white space is
// joined to it.
U32 join_keywords(const U32& s) {
    U32 out;
    std::size_t p = 0;
    while (p < s.size()) {
        // Only a keyword that begins a word is joined, so the "win" inside a longer word followed
        // by a number is left as it stands.
        const bool boundary = p == 0 || !is_word(s[p - 1]);
        std::size_t joined = 0;
        if (boundary) {
            for (std::string_view kw : kOpenKeywords) {
                const std::size_t k = keyword_at(s, p, kw);
                if (k == 0) continue;
                const std::size_t q = skip_space(s, p + k);
                // q > p + k demands real white space, since a number already attached needs no
                // work. The digit test leaves "window left" as two words.
                if (q > p + k && q < s.size() && is_digit(s[q])) {
                    out.append(s, p, k);
                    joined = q;
                    break;
                }
            }
        }
        // 0 can stand for nothing joined, because a join ends after at least the keyword and one
        // space.
        if (joined) {
            p = joined;
        } else {
            out.push_back(s[p]);
            ++p;
        }
    }
    return out;
}

// A keyword followed by this reads as a code with a size: a digit, a sign
// or a decimal point.
bool starts_size(const U32& tok, std::size_t p) {
    // Separates a failed size from an ordinary word: "WINDOW-120" earns a note for the user, while
    // "WINDOWS" passes without one.
    p = skip_space(tok, p);
    return p < tok.size() && (is_digit(tok[p]) || tok[p] == U'-' || tok[p] == U'+' || tok[p] == U'.');
}

// The longest of the keywords at the start of tok; 0 when none is.
std::size_t keyword_len(const U32& tok, const std::vector<std::string_view>& kws, std::string_view& which) {
    // The longest match gives the full word for the message: "window1200mm" begins with both "win"
    // and "window", and the note should name WINDOW. which is left untouched when nothing matches.
    std::size_t best = 0;
    for (std::string_view kw : kws)
        if (const std::size_t k = keyword_at(tok, 0, kw); k > best) best = k, which = kw;
    return best;
}

std::string upper_text(std::string_view kw) { return util::upper(kw); }

}  // namespace

std::vector<std::string> tokens(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : tokens32(texts)) out.push_back(util::utf8_encode(t));
    return out;
}

// Finds the first opening code in a box's texts and turns its millimetres into centimetres:
// "WINDOW1200x900" gives height 120 and sill 90. Without a kind the box is no opening, and note
// then says why if something looked like a code.
OpeningReading parse_opening_text(const std::vector<std::string>& texts) {
    OpeningReading r;
    U32 line;
    // The tokens are put back on one line with single spaces, so a keyword and its size can be
    // joined even when they come from two separate texts, such as "DOOR" and "2000".
    for (const auto& t : tokens32(texts)) {
        if (!line.empty()) line.push_back(U' ');
        line += t;
    }
    line = join_keywords(join_sizes(line));
    std::size_t start = 0;
    // The bound includes line.size() so that an empty line still yields one empty token, which
    // matches no keyword and ends the loop.
    while (start <= line.size()) {
        std::size_t end = line.find(U' ', start);
        if (end == U32::npos) end = line.size();
        const U32 tok = line.substr(start, end - start);
        start = end + 1;
        // The first valid code decides; later ones are neither read nor checked.
        if (r.kind) break;
        const auto m = match_open(tok);
        if (!m) {
            // Reads as a code but is none: said once, for the first such token.
            std::string_view kw;
            const std::size_t k = keyword_len(tok, {kOpenKeywords.begin(), kOpenKeywords.end()}, kw);
            if (k && starts_size(tok, k) && !r.note)
                r.note = util::format("%s text '%s' not read: sizes are millimetres in digits, such as %s",
                                      upper_text(kw), util::utf8_encode(tok),
                                      kw == "door" ? "DOOR2000" : "WINDOW1200x900");
            continue;
        }
        const std::string kw = m->keyword == "door" ? "DOOR" : "WINDOW";
        const std::optional<double> h = m->first ? std::optional(*m->first / 10.0) : std::nullopt;
        const std::optional<double> sill = m->second ? std::optional(*m->second / 10.0) : std::nullopt;
        // Both numbers are checked, the second one for a door as well, although assign_openings
        // uses no sill for doors.
        for (const auto& [what, v] : {std::pair{"height", h}, std::pair{"sill", sill}})
            if (v && !util::length_in_range(*v)) {
                r.note = util::format("%s text '%s': the %s %s cm is out of range (%s)", kw, util::utf8_encode(tok),
                                      what, util::repr(*v), util::LENGTH_RANGE_TEXT);
                return r;  // no kind: the box is skipped with this reason
            }
        r.kind = m->keyword == "door" ? OpeningKind::Door : OpeningKind::Window;
        r.h = h;
        r.sill = sill;
        r.note.reset();  // an earlier token that was no code does not matter once one is
    }
    return r;
}

// Collects wall thickness and ceiling height from free texts: "WALL120" gives 12 cm and
// "CEILING2500" gives 250 cm. Each token is judged by itself, and one that looks like a code but
// cannot be used leaves a note.
RoomReading parse_room_text(const std::vector<std::string>& texts) {
    RoomReading r;
    constexpr std::array<std::string_view, 3> kws{"ceiling", "ceil", "wall"};
    for (const auto& tok : tokens32(texts)) {
        bool read = false;
        for (std::string_view kw : kws) {
            const std::size_t k = keyword_at(tok, 0, kw);
            if (k == 0) continue;
            const auto n = number_at(tok, skip_space(tok, k));
            // The number has to run to the end of the token. With "ceil", a token such as
            // "ceiling2500" fails here because no digit follows the shorter keyword.
            if (!n || n->first != tok.size()) continue;
            // Set before the range check, so a value out of range gets its own note and not a
            // second one saying it was not read.
            read = true;
            const bool wall = kw == "wall";
            const double v = n->second / 10.0;
            if (!util::length_in_range(v)) {
                r.notes.push_back(util::format("%s text '%s': %s %s cm is out of range (%s)", wall ? "WALL" : "CEILING",
                                               util::utf8_encode(tok), wall ? "a wall thickness of" : "a height of",
                                               util::repr(v), util::LENGTH_RANGE_TEXT));
                break;
            }
            std::optional<double>& slot = wall ? r.wall_cm : r.height_cm;
            // The first usable value stays; later codes of the same kind are ignored without a
            // note.
            if (!slot) slot = v;
            break;
        }
        std::string_view kw;
        const std::size_t k = keyword_len(tok, {kws.begin(), kws.end()}, kw);
        if (!read && k && starts_size(tok, k)) {
            const bool wall = kw == "wall";
            r.notes.push_back(util::format("%s text '%s' not read: %s is millimetres in digits, such as %s",
                                           wall ? "WALL" : "CEILING", util::utf8_encode(tok),
                                           wall ? "a wall thickness" : "a ceiling height",
                                           wall ? "WALL120" : "CEILING2500"));
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// Ceiling height

std::pair<double, std::string> ceiling_height(const std::vector<Neighbour>& records, const Json& cfg,
                                              std::optional<double> text_h, std::optional<double> z_floor) {
    return ceiling_height(records, read_settings(cfg), text_h, z_floor);
}

std::pair<double, std::string> ceiling_height(const std::vector<Neighbour>& records, const Settings& s,
                                              std::optional<double> text_h, std::optional<double> z_floor) {
    // The sources are tried in a fixed order: sketch text, set height, tallest cabinet, default
    // height. A text height of 0 counts as not given. The second part of the result names the
    // source and is shown to the user.
    if (text_h && *text_h > 0) return {*text_h, "text"};
    const double std_h = s.height.value_or(0.0);
    if (std_h > 0) return {std_h, "standard"};
    const double hmin = s.height_min;
    const double hdef = s.height_default;
    const double floor = z_floor.value_or(0.0);
    std::optional<double> top;
    for (const auto& r : records) {
        const double bottom = r.z0.value_or(0.0);
        // Units whose bottom is HANG_Z or more above the floor hang on the wall, and their tops
        // say nothing about a tall standing unit. A missing bottom is taken as level 0, before the
        // floor level is subtracted.
        if (bottom - floor >= HANG_Z) continue;
        if (!r.z1) continue;
        const double t = *r.z1 - floor;
        if (!top || t > *top) top = t;
    }
    if (top) {
        // Heights are measured from the floor: with the floor at 10, a cabinet top at 250 counts
        // as 240. That is the room height if height_min is 240 or less; otherwise the row has no
        // tall unit and height_default applies.
        if (*top >= hmin) return {*top, "tallest cabinet"};
        return {hdef, util::format("height_default (tallest cabinet %.0f is no tall unit)", *top)};
    }
    return {hdef, "height_default (no cabinets)"};
}

// ---------------------------------------------------------------------------
// Opening boxes

std::vector<Box> find_boxes(const std::vector<Segment>& segments, double tol, double min_side) {
    // An axis-parallel segment: its extent from lo to hi, and its position at on the other axis.
    struct Side {
        double lo, hi, at;
    };
    std::vector<Side> hs, vs;
    for (const auto& s : segments) {
        if (s.size() < 4) continue;
        const double x0 = s[0], y0 = s[1], x1 = s[2], y1 = s[3];
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
        // One span must be within tol and the other beyond it, so slanted lines and mere dots land
        // in neither list. A slightly tilted side is placed at the middle of its two ends.
        if (std::fabs(y1 - y0) <= tol && std::fabs(x1 - x0) > tol)
            hs.push_back({std::min(x0, x1), std::max(x0, x1), 0.5 * (y0 + y1)});
        else if (std::fabs(x1 - x0) <= tol && std::fabs(y1 - y0) > tol)
            vs.push_back({std::min(y0, y1), std::max(y0, y1), 0.5 * (x0 + x1)});
    }
    std::vector<Box> boxes;
    for (const auto& b : hs) {
        for (const auto& t : hs) {
            // Demands that t lies above b, so each pair of horizontals is tried as bottom and top
            // in one order and a side is not paired with itself.
            if (!(t.at > b.at + tol)) continue;
            if (std::fabs(b.lo - t.lo) > tol || std::fabs(b.hi - t.hi) > tol) continue;
            bool left = false, right = false;
            for (const auto& v : vs) {
                // A vertical side has to run from the bottom line to the top line as one segment,
                // within tol at both ends.
                if (std::fabs(v.lo - b.at) <= tol && std::fabs(v.hi - t.at) <= tol) {
                    if (std::fabs(v.at - b.lo) <= tol)
                        left = true;
                    else if (std::fabs(v.at - b.hi) <= tol)
                        right = true;
                }
            }
            // Two horizontals at y 0 and 10 running from x 0 to 100, with verticals at x 0 and
            // 100, give the box (0, 0, 100, 10), provided min_side is 10 or less.
            if (!(left && right && b.hi - b.lo >= min_side && t.at - b.at >= min_side)) continue;
            const Box box{b.lo, b.at, b.hi, t.at};
            const bool dup = std::any_of(boxes.begin(), boxes.end(), [&](const Box& k) {
                for (std::size_t i = 0; i < 4; ++i)
                    if (!(std::fabs(box[i] - k[i]) <= tol)) return false;
                return true;
            });
            if (!dup) boxes.push_back(box);
        }
    }
    return boxes;
}

// For each drawn rectangle other than the outline, lists the regions that fill it without having
// been drawn themselves, and the other drawn rectangles that run across it. Both lists hold
// indices into the input vectors, so they stay meaningful only while those keep their order.
std::vector<CutBox> cut_boxes(const std::vector<Box>& drawn, const std::vector<Box>& regions, const Box& outline,
                              double tol) {
    auto same = [&](const Box& a, const Box& b) {
        for (std::size_t i = 0; i < 4; ++i)
            if (!(std::fabs(a[i] - b[i]) <= tol)) return false;
        return true;
    };
    auto inside = [&](const Box& a, const Box& b) {
        return a[0] >= b[0] - tol && a[1] >= b[1] - tol && a[2] <= b[2] + tol && a[3] <= b[3] + tol;
    };
    auto overlap = [&](const Box& a, const Box& b) {
        // The shared part must exceed tol in both directions, so boxes that merely touch along a
        // side do not count, while one box lying within another does.
        return std::min(a[2], b[2]) - std::max(a[0], b[0]) > tol && std::min(a[3], b[3]) - std::max(a[1], b[1]) > tol;
    };
    std::vector<CutBox> out;
    for (std::size_t d = 0; d < drawn.size(); ++d) {
        if (same(drawn[d], outline)) continue;
        CutBox cut{drawn[d], {}, {}};
        for (std::size_t r = 0; r < regions.size(); ++r)
            if (inside(regions[r], drawn[d]) &&
                std::none_of(drawn.begin(), drawn.end(), [&](const Box& e) { return same(regions[r], e); }))
                cut.pieces.push_back(r);
        // A drawn box with no undrawn region inside is left out of the result.
        if (cut.pieces.empty()) continue;
        for (std::size_t e = 0; e < drawn.size(); ++e)
            if (e != d && !same(drawn[e], outline) && overlap(drawn[e], drawn[d])) cut.across.push_back(e);
        out.push_back(std::move(cut));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Opening placement

std::pair<std::vector<PlacedOpening>, std::vector<Skip>> assign_openings(const std::vector<Wall>& walls,
                                                                         const std::vector<OpeningBox>& boxes,
                                                                         const Json& cfg, std::optional<double> H,
                                                                         double tol) {
    return assign_openings(walls, boxes, read_settings(cfg), H, tol);
}

// Gives each box either an opening on the wall it fits best or a skip with its reason; both carry
// the box's index in the input. A failed box does not stop the ones after it.
std::pair<std::vector<PlacedOpening>, std::vector<Skip>> assign_openings(const std::vector<Wall>& walls,
                                                                         const std::vector<OpeningBox>& boxes,
                                                                         const Settings& s, std::optional<double> H,
                                                                         double tol) {
    std::vector<PlacedOpening> placed;
    std::vector<Skip> skipped;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int idx = static_cast<int>(k);
        const OpeningBox& box = boxes[k];
        std::vector<Vec2> pts;
        bool bad = !box.corners.has_value();
        if (!bad) {
            for (const auto& c : *box.corners) {
                if (c.size() < 2 || !std::isfinite(c[0]) || !std::isfinite(c[1])) {
                    bad = true;
                    break;
                }
                pts.push_back({c[0], c[1]});
            }
        }
        if (bad) {
            skipped.emplace_back(idx, "bad box");
            continue;
        }
        const OpeningReading reading = parse_opening_text(box.texts);
        if (!reading.kind) {
            skipped.emplace_back(idx, reading.note.value_or("no WINDOW / DOOR text"));
            continue;
        }
        const OpeningKind kind = *reading.kind;

        // The leading wall so far. The distance total is stored negated, so that a plain
        // greater-than on the pair prefers more corners on the line first and a smaller total
        // distance second.
        struct Best {
            int count;
            double neg_total;
            const Wall* wall;
            double t0, t1;
        };
        std::optional<Best> best;
        for (const auto& w : walls) {
            int count = 0;
            double total = 0.0;
            double tmin = std::numeric_limits<double>::infinity(), tmax = -tmin;
            for (const auto& p : pts) {
                const Vec2 loc = wall_local(w, p[0], p[1]);
                // Counts the corners on the wall's inner line. A box 10 deep drawn outward from
                // that line has two corners at d 0 and two at d 10; with tol 2 the count is 2 and
                // the total 20.
                if (std::fabs(loc[1]) <= tol) ++count;
                total += std::fabs(loc[1]);
                tmin = std::min(tmin, loc[0]);
                tmax = std::max(tmax, loc[0]);
            }
            if (count < 2) continue;
            // The part beyond the wall's ends is cut off: corners from -20 to 90 on a wall 400
            // long leave 0 to 90. The width test comes afterwards, so it judges what is left on
            // this wall.
            const double t0 = std::max(tmin, 0.0);
            const double t1 = std::min(tmax, w.L);
            if (t1 - t0 < MIN_OPENING_W) continue;
            // A full tie keeps the earlier wall.
            if (!best || std::make_pair(count, -total) > std::make_pair(best->count, best->neg_total))
                best = Best{count, -total, &w, t0, t1};
        }
        if (!best) {
            skipped.emplace_back(
                idx, util::format("%s box touches no boundary edge (or is < %.0f cm wide)", word(kind), MIN_OPENING_W));
            continue;
        }
        double sill = 0.0, h = 0.0;
        if (kind == OpeningKind::Door) {
            h = reading.h && *reading.h != 0.0 ? *reading.h : s.door_height;
        } else {
            // A sill of 0 is a real value, a window down to the floor, whereas a height of 0 falls
            // back to the setting. For a door the second number is not used and the sill stays 0.
            sill = reading.sill ? *reading.sill : s.window_sill;
            h = reading.h && *reading.h != 0.0 ? *reading.h : s.window_height;
        }
        std::optional<std::string> note;
        if (H && sill + h > *H - LINTEL_MIN) {
            // Keeps LINTEL_MIN of wall above the opening. With H 250, sill 90 and height 180, and
            // if LINTEL_MIN were 5, the height shrinks to 155 and the top lands at 245, as long as
            // OPENING_MIN_H is no larger than that.
            h = std::max(*H - LINTEL_MIN - sill, OPENING_MIN_H);
            note = "opening clipped to the ceiling";
            // Kept at its least height, the opening would cut through the
            // ceiling and leave the wall above it open.
            if (sill + h > *H) {
                skipped.emplace_back(idx, std::string(word(kind)) + " box reaches the ceiling");
                continue;
            }
        }
        PlacedOpening op;
        // The wall's ring index, not its position in walls; subtract_openings matches strips on
        // the same number.
        op.wall = best->wall->i;
        op.t0 = best->t0;
        op.t1 = best->t1;
        op.w = best->t1 - best->t0;
        op.kind = kind;
        op.sill = sill;
        op.h = h;
        op.box = idx;
        op.note = note;
        placed.push_back(std::move(op));
    }
    return {std::move(placed), std::move(skipped)};
}

// ---------------------------------------------------------------------------
// Window and door parts

std::string_view word(OpeningKind kind) { return kind == OpeningKind::Door ? "door" : "window"; }

std::vector<RoomPart> window_parts(const PlacedOpening& op, double wall_t, const Json& cfg) {
    return window_parts(op, wall_t, read_settings(cfg));
}

// Lays out frame, glass and mullions in wall coordinates, with z measured from the floor. Nothing
// is checked for size here: a small opening can give parts with no or negative extent, which
// drop_thin_parts sorts out later.
std::vector<RoomPart> window_parts(const PlacedOpening& op, double wall_t, const Settings& s) {
    const double fw = s.window_frame_w;
    const double gt = s.glass_t;
    const double pane_max = s.pane_max;
    // The frame is no deeper than the wall and is centred in it: in a wall of 12, a frame depth of
    // 6 runs from d 3 to 9. The glass is centred in the same way.
    const double fd = std::min(s.window_frame_d, wall_t);
    const double t0 = op.t0, t1 = op.t1, z0 = op.sill, z1 = op.sill + op.h;
    const double d0 = (wall_t - fd) * 0.5, d1 = (wall_t + fd) * 0.5;
    const double g0 = (wall_t - gt) * 0.5, g1 = (wall_t + gt) * 0.5;
    std::vector<RoomPart> out{
        {"Alu_Frame_Bottom", "frame", t0, t1, d0, d1, z0, z0 + fw},
        {"Alu_Frame_Top", "frame", t0, t1, d0, d1, z1 - fw, z1},
        {"Alu_Frame_Left", "frame", t0, t0 + fw, d0, d1, z0 + fw, z1 - fw},
        {"Alu_Frame_Right", "frame", t1 - fw, t1, d0, d1, z0 + fw, z1 - fw},
    };
    // The width between the side frames. A pane_max of 0 or less means a single pane of any width.
    const double clear = (t1 - t0) - 2 * fw;
    if (!(pane_max > 0 && clear > pane_max)) {
        out.push_back({"Glass", "glass", t0 + fw, t1 - fw, g0, g1, z0 + fw, z1 - fw});
        return out;
    }
    // A pane narrower than a centimetre is none: the count stays bounded
    // (and castable) however small the setting. Each pane of glass lies
    // between its mullions, never through them.
    const int n_panes = util::checked_int(std::ceil(clear / std::max(pane_max, 1.0))).value_or(1);
    // With an opening 200 wide, a frame of 5 and pane_max 80, clear is 190, which makes
    // ceil(2.375) = 3 panes with a pitch of 63.33. The mullions are 3 wide, so the first glass
    // runs from 5 to 66.83 past t0 and the next starts at 69.83.
    const double pane_w = clear / n_panes;
    const double mw = std::max(0.6 * fw, 2.0);
    std::vector<RoomPart> mullions;
    double from = t0 + fw;
    for (int k = 1; k <= n_panes; ++k) {
        const double tm = t0 + fw + k * pane_w;
        // The last pane ends exactly at the side frame instead of at a summed position that
        // rounding may have shifted.
        const double to = k == n_panes ? t1 - fw : tm - mw / 2;
        out.push_back({n_panes == 1 ? std::string("Glass") : util::format("Glass_%d", k), "glass", from, to, g0, g1,
                       z0 + fw, z1 - fw});
        if (k == n_panes) break;
        // Collected apart so that the mullions follow the glass in the returned list.
        mullions.push_back({util::format("Alu_Frame_Mullion_%d", k), "frame", tm - mw / 2, tm + mw / 2, d0, d1,
                            z0 + fw, z1 - fw});
        from = tm + mw / 2;
    }
    out.insert(out.end(), mullions.begin(), mullions.end());
    return out;
}

std::vector<RoomPart> door_parts(const PlacedOpening& op, double wall_t, const Json& cfg) {
    return door_parts(op, wall_t, read_settings(cfg));
}

// Builds jambs, head, leaf and handle from the floor up; op.sill is not read. The head fits
// between the jambs, and the leaf keeps 0.3 clear at both sides and at the top, and 1 above the
// floor.
std::vector<RoomPart> door_parts(const PlacedOpening& op, double wall_t, const Settings& s) {
    const double jw = s.door_frame_w;
    const double lt = s.door_leaf_t;
    const double t0 = op.t0, t1 = op.t1, h = op.h;
    // The leaf sits 2 behind the room face, or less in a thin wall: with a leaf of 4, a wall of 12
    // gives 2, a wall of 5 gives 1, and a wall of 3 gives 0. The handle reaches from the leaf
    // towards the room, so its d is negative.
    const double leaf_d0 = std::min(std::max(wall_t - lt, 0.0), 2.0);
    return {
        {"Jamb_Left", "frame", t0, t0 + jw, 0.0, wall_t, 0.0, h},
        {"Jamb_Right", "frame", t1 - jw, t1, 0.0, wall_t, 0.0, h},
        {"Head", "frame", t0 + jw, t1 - jw, 0.0, wall_t, h - jw, h},
        {"Leaf", "leaf", t0 + jw + 0.3, t1 - jw - 0.3, leaf_d0, leaf_d0 + lt, 1.0, h - jw - 0.3},
        {"Handle", "handle", t1 - jw - 12.0, t1 - jw - 4.0, leaf_d0 - 5.0, leaf_d0, 100.0, 101.5},
    };
}

std::pair<std::vector<RoomPart>, std::vector<std::string>> drop_thin_parts(const std::vector<RoomPart>& parts) {
    std::pair<std::vector<RoomPart>, std::vector<std::string>> out;
    for (const auto& p : parts) {
        // A part must exceed MIN_MEMBER in all three directions; one exactly that thick is
        // dropped. Negative extents, which arise when the frames are wider than the opening, fail
        // the same test.
        if (p.t1 - p.t0 > MIN_MEMBER && p.d1 - p.d0 > MIN_MEMBER && p.z1 - p.z0 > MIN_MEMBER)
            out.first.push_back(p);
        else
            out.second.push_back(p.name);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Backsplash

std::vector<Strip> backsplash_strips(const std::vector<Wall>& walls, const std::vector<BaseBack>& base_backs,
                                     const std::vector<Upper>& uppers, const Json& cfg, double tol) {
    return backsplash_strips(walls, base_backs, uppers, read_settings(cfg), tol);
}

// Fills the wall between the worktop line of each base cabinet and the upper cabinets above it.
// The span is cut wherever an upper begins or ends, each cut gets its own top, and neighbouring
// pieces that agree in height are joined at the end.
std::vector<Strip> backsplash_strips(const std::vector<Wall>& walls, const std::vector<BaseBack>& base_backs,
                                     const std::vector<Upper>& uppers, const Settings& s, double tol) {
    const double splash_h = s.backsplash_h;
    std::vector<Strip> strips;
    for (const auto& bb : base_backs) {
        const double ax = coord(bb.a, 0), ay = coord(bb.a, 1);
        const double bx = coord(bb.b, 0), by = coord(bb.b, 1);
        const double ztop = bb.ztop;
        for (const auto& w : walls) {
            const Vec2 la = wall_local(w, ax, ay), lb = wall_local(w, bx, by);
            // Both ends of the back edge must lie on the wall's inner line; a cabinet standing at
            // an angle or away from the wall gets no strip from it.
            if (std::fabs(la[1]) > tol || std::fabs(lb[1]) > tol) continue;
            const double t0 = std::max(std::min(la[0], lb[0]), 0.0);
            const double t1 = std::min(std::max(la[0], lb[0]), w.L);
            if (t1 - t0 < SPLASH_MIN) continue;

            // An upper cabinet as seen by this strip: its span along the wall, already cut to the
            // strip, and the height of its underside.
            struct Cap {
                double u0, u1, zb;
            };
            std::vector<Cap> caps;
            for (const auto& up : uppers) {
                if (!up.corners || !up.z0) continue;
                bool readable = true;
                int on_line = 0;
                double tmin = std::numeric_limits<double>::infinity(), tmax = -tmin;
                for (const auto& c : *up.corners) {
                    if (c.size() < 2) {
                        readable = false;
                        break;
                    }
                    const Vec2 loc = wall_local(w, c[0], c[1]);
                    if (std::fabs(loc[1]) <= tol) ++on_line;
                    tmin = std::min(tmin, loc[0]);
                    tmax = std::max(tmax, loc[0]);
                }
                if (!readable || on_line < 2) continue;
                const double u0 = std::max(tmin, t0), u1 = std::min(tmax, t1);
                const double zb = *up.z0;
                // A unit whose underside is not more than 1 above the worktop line, such as a tall
                // unit standing on the floor, sets no cap.
                if (u1 - u0 >= SPLASH_MIN && zb > ztop + 1.0) caps.push_back({u0, u1, zb});
            }
            // For a base from 0 to 200 and an upper from 50 to 150, the sorted cuts are 0, 50,
            // 150, 200, which makes three pieces.
            std::vector<double> cuts{t0, t1};
            for (const auto& c : caps) {
                cuts.push_back(c.u0);
                cuts.push_back(c.u1);
            }
            std::sort(cuts.begin(), cuts.end());
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
            for (std::size_t j = 0; j + 1 < cuts.size(); ++j) {
                const double s0 = cuts[j], s1 = cuts[j + 1];
                if (s1 - s0 < SPLASH_MIN) continue;
                // The caps' ends are themselves cuts, so a cap covers a whole piece or none of it,
                // and testing the midpoint settles which.
                const double mid = 0.5 * (s0 + s1);
                std::optional<double> z1;
                for (const auto& c : caps)
                    if (c.u0 <= mid && mid <= c.u1 && (!z1 || c.zb < *z1)) z1 = c.zb;
                // The lowest cabinet above the piece sets the top, even when it hangs higher than
                // backsplash_h would reach. With ztop 90, backsplash_h 60 and an upper at 140, the
                // uncovered pieces end at 150 and the covered one at 140.
                const double top = z1.value_or(ztop + splash_h);
                if (top - ztop < 3.0) continue;
                strips.push_back({w.i, s0, s1, ztop, top});
            }
            break;  // the first wall that takes the back edge keeps it
        }
    }
    // Sorting by wall and start brings joinable strips next to each other; the loop below compares
    // only with the last strip kept.
    std::stable_sort(strips.begin(), strips.end(), [](const Strip& a, const Strip& b) {
        return std::tie(a.wall, a.t0) < std::tie(b.wall, b.t0);
    });
    std::vector<Strip> out;
    for (const auto& s : strips) {
        if (!out.empty()) {
            Strip& r = out.back();
            // Strips from neighbouring cabinets join when their heights agree within 0.5 and the
            // gap between them is at most 2. The joined strip keeps the heights of the first one.
            if (r.wall == s.wall && std::fabs(r.z0 - s.z0) < 0.5 && std::fabs(r.z1 - s.z1) < 0.5 &&
                s.t0 <= r.t1 + 2.0) {
                // The larger end is taken because a strip may lie wholly within the one before it.
                r.t1 = std::max(r.t1, s.t1);
                continue;
            }
        }
        out.push_back(s);
    }
    return out;
}

// Cuts the openings out of the strips, leaving up to four rectangles around each hole. Strips and
// openings must measure z from the same level; plan_room raises the sills for that reason.
std::vector<Strip> subtract_openings(const std::vector<Strip>& strips, const std::vector<PlacedOpening>& openings,
                                     double min_w, double min_h) {
    std::vector<Strip> out;
    for (const auto& s : strips) {
        std::vector<Strip> pieces{s};
        for (const auto& op : openings) {
            if (op.wall != s.wall) continue;
            const double o0 = op.t0, o1 = op.t1, oz0 = op.sill, oz1 = op.sill + op.h;
            std::vector<Strip> next;
            for (const auto& pc : pieces) {
                // A mere touch is no overlap, so the piece stays whole and the size limits are not
                // applied to it.
                if (o1 <= pc.t0 || o0 >= pc.t1 || oz1 <= pc.z0 || oz0 >= pc.z1) {
                    next.push_back(pc);
                    continue;
                }
                // A strip from t 0 to 200 and z 90 to 150 with a window at t 80 to 140, sill 100
                // and height 120 leaves 0 to 80 on the left and 140 to 200 on the right at full
                // height, and 80 to 140 from z 90 to 100 below, if min_w and min_h allow. Nothing
                // is left above.
                if (o0 - pc.t0 >= min_w) {
                    Strip c = pc;
                    c.t1 = o0;
                    next.push_back(c);
                }
                const double mid0 = std::max(pc.t0, o0), mid1 = std::min(pc.t1, o1);
                if (mid1 - mid0 >= min_w) {
                    if (oz0 - pc.z0 >= min_h) {
                        Strip c = pc;
                        c.t0 = mid0;
                        c.t1 = mid1;
                        c.z1 = oz0;
                        next.push_back(c);
                    }
                    if (pc.z1 - oz1 >= min_h) {
                        Strip c = pc;
                        c.t0 = mid0;
                        c.t1 = mid1;
                        c.z0 = oz1;
                        next.push_back(c);
                    }
                }
                if (pc.t1 - o1 >= min_w) {
                    Strip c = pc;
                    c.t0 = o1;
                    next.push_back(c);
                }
            }
            // The next opening cuts what this one left, so a strip with several windows is divided
            // step by step.
            pieces = std::move(next);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    std::stable_sort(out.begin(), out.end(), [](const Strip& a, const Strip& b) {
        return std::tie(a.wall, a.t0, a.z0) < std::tie(b.wall, b.t0, b.z0);
    });
    return out;
}

// ---------------------------------------------------------------------------
// The room plan

namespace {

// Indexes directly, so both points need two coordinates; plan_room checks that before its first
// call.
bool same_xy(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]) <= SAME_POINT; }

// Why the ring (at least three corners, none repeated right after itself)
// can carry no room; none when it can.
std::optional<std::string> boundary_fault(const Ring& ring) {
    // The range check comes first, so the distance and area sums below work on coordinates already
    // found to be in range. It covers a given z as well as x and y.
    for (std::size_t i = 0; i < ring.size(); ++i)
        for (double v : ring[i])
            if (!util::length_in_range(v))
                return util::format("room boundary corner %d lies out of range (%s): %s", static_cast<int>(i),
                                    util::LENGTH_RANGE_TEXT, util::repr(v));
    // Compares every pair of corners, not just neighbours: an outline shaped like an eight that
    // passes twice through one corner is caught here.
    for (std::size_t i = 0; i < ring.size(); ++i)
        for (std::size_t j = i + 1; j < ring.size(); ++j)
            if (same_xy(ring[i], ring[j]))
                return util::format("room boundary corners %d and %d coincide (the outline runs through itself)",
                                    static_cast<int>(i), static_cast<int>(j));
    if (std::fabs(signed_area(ring)) <= SAME_POINT) return std::string("room boundary encloses no area");
    return std::nullopt;
}

// The first length setting out of range, said; none when all are in range.
std::optional<std::string> settings_fault(const Settings& s) {
    std::vector<std::pair<const char*, double>> lengths = {{"wall_thickness", s.wall_thickness}};
    // An unset height is legitimate and is left out of the check. The list order decides which
    // fault is reported when there are several.
    if (s.height) lengths.emplace_back("height", *s.height);
    const std::pair<const char*, double> rest[] = {
        {"height_min", s.height_min},         {"height_default", s.height_default},
        {"floor_thickness", s.floor_thickness}, {"ceiling_thickness", s.ceiling_thickness},
        {"window_height", s.window_height},   {"window_sill", s.window_sill},
        {"window_frame_w", s.window_frame_w}, {"window_frame_d", s.window_frame_d},
        {"glass_t", s.glass_t},               {"pane_max", s.pane_max},
        {"door_height", s.door_height},       {"door_frame_w", s.door_frame_w},
        {"door_leaf_t", s.door_leaf_t},       {"backsplash_h", s.backsplash_h},
        {"backsplash_t", s.backsplash_t}};
    lengths.insert(lengths.end(), std::begin(rest), std::end(rest));
    for (const auto& [key, x] : lengths)
        if (!util::length_in_range(x))
            return util::format("room setting %s %s cm is out of range (%s)", std::string(key), util::repr(x),
                                util::LENGTH_RANGE_TEXT);
    return std::nullopt;
}

}  // namespace

RoomPlan plan_room(const Ring& ring_in, const std::vector<OpeningBox>& boxes, const std::vector<std::string>& texts,
                   const std::vector<Neighbour>& records, const std::vector<BaseBack>& base_backs,
                   const std::vector<Upper>& uppers, const Json& cfg_in) {
    // A null or otherwise false section is replaced by an empty object, which leaves the built-in
    // settings in force.
    const Json cfg = truthy(cfg_in) ? cfg_in : Json::object();
    RoomPlan plan;

    // The working ring: every coordinate a finite number, a point repeated
    // right after itself (or the closing point given again) taken once.
    Ring pts;
    for (std::size_t i = 0; i < ring_in.size(); ++i) {
        const Point& p = ring_in[i];
        if (p.size() < 2)
            throw std::out_of_range("room boundary point " + std::to_string(i) + " has fewer than two coordinates");
        for (double v : p)
            if (!std::isfinite(v))
                throw std::invalid_argument("room boundary point " + std::to_string(i) + " is not a number");
        // Repeated points must go before the walls are built, because offset_ring throws on a
        // zero-length edge.
        if (!pts.empty() && same_xy(pts.back(), p)) continue;
        pts.push_back(p);
    }
    while (pts.size() > 1 && same_xy(pts.back(), pts.front())) pts.pop_back();
    // The wall numbers in the plan follow this ring, so for an outline given clockwise they run
    // against the input order.
    const Ring ring = ensure_ccw(pts);
    if (ring.size() < 3) {
        plan.warnings.push_back("room boundary has fewer than 3 corners");
        return plan;
    }
    // Why no room can stand on this outline: corners far out of range, two
    // corners in one place (an outline through itself), no area inside.
    if (auto why = boundary_fault(ring)) {
        plan.warnings.push_back(*why);
        return plan;
    }
    // The section, read once; a length out of range carries no room either.
    const Settings s = read_settings(cfg);
    if (auto why = settings_fault(s)) {
        plan.warnings.push_back(*why);
        return plan;
    }
    // Set only after the outline and settings have passed; the returns above leave a plan with its
    // reason in warnings, which describe prints as skipped.
    plan.ok = true;
    // The floor level comes from the first corner of the working ring, and an outline without z
    // stands at 0.
    plan.z_floor = ring.front().size() > 2 ? ring.front()[2] : 0.0;

    const RoomReading rt = parse_room_text(texts);
    // A text thickness of 0 falls back to the setting here, just as ceiling_height passes over a
    // height of 0; the warnings below report both cases.
    plan.wall_t = rt.wall_cm && *rt.wall_cm != 0.0 ? *rt.wall_cm : s.wall_thickness;
    std::tie(plan.H, plan.height_source) = ceiling_height(records, s, rt.height_cm, plan.z_floor);
    // Texts that were meant as CEILING or WALL codes but gave nothing say so,
    // with what is used instead.
    const std::string height_used = util::format("the ceiling height is %.0f cm (%s)", plan.H, plan.height_source);
    const std::string wall_used = util::format("the wall thickness is %s cm", util::repr(plan.wall_t));
    // The prefix written by parse_room_text tells the two kinds of note apart, so a change to its
    // wording there has to be matched here.
    for (const auto& note : rt.notes)
        plan.warnings.push_back(note + "; " + (note.rfind("WALL", 0) == 0 ? wall_used : height_used));
    if (rt.height_cm && *rt.height_cm == 0.0)
        plan.warnings.push_back("CEILING text gives a height of 0; " + height_used);
    if (rt.wall_cm && *rt.wall_cm == 0.0) plan.warnings.push_back("WALL text gives a thickness of 0; " + wall_used);
    plan.walls = walls_from_ring(ring, plan.wall_t);
    plan.outer = offset_ring(ring, plan.wall_t);
    plan.ring = ring;

    // Needs the finished walls and the settled height, since openings are clipped against plan.H.
    auto [placed, skipped] = assign_openings(plan.walls, boxes, s, plan.H);
    for (const auto& [k, why] : skipped) plan.warnings.push_back(util::format("opening box #%d skipped: %s", k, why));
    for (auto& op : placed) {
        if (op.note && !op.note->empty())
            plan.warnings.push_back(util::format("%s on wall %d: %s", word(op.kind), op.wall, *op.note));
        auto parts = op.kind == OpeningKind::Window ? window_parts(op, plan.wall_t, s) : door_parts(op, plan.wall_t, s);
        auto [kept, thin] = drop_thin_parts(parts);
        if (!thin.empty())
            plan.warnings.push_back(util::format("%s on wall %d: members of %s cm or less left out: %s", word(op.kind),
                                                 op.wall, MIN_MEMBER, util::join(thin, ", ")));
        // Parts that are too thin are left out and named in a warning, but the opening itself
        // stays, and the backsplash is still cut around it.
        op.parts = std::move(kept);
    }

    if (s.backsplash) {
        const auto strips = backsplash_strips(plan.walls, base_backs, uppers, s);
        // The strips stand in world z, the openings above the floor: cut with
        // the openings raised to the floor level.
        std::vector<PlacedOpening> raised = placed;
        // Raises a copy: the openings kept in the plan go on measuring their sills from the floor.
        // With the floor at 10, a sill of 90 is cut at 100.
        for (auto& op : raised) op.sill += plan.z_floor;
        plan.backsplash = subtract_openings(strips, raised);
    }
    // The moves come last because the backsplash above still reads placed.
    plan.openings = std::move(placed);
    plan.skipped = std::move(skipped);
    plan.splash_t = s.backsplash_t;
    plan.floor_t = s.floor_thickness;
    plan.ceiling_t = s.ceiling_thickness;
    plan.wall_finish = s.wall_finish;
    plan.ceiling_finish = s.ceiling_finish;
    plan.floor_material = s.floor_material;
    return plan;
}

// ---------------------------------------------------------------------------
// Summary

namespace {

// Rounds for display only; the plan keeps its full values.
std::string whole(double x) { return util::format("%.0f", x); }

}  // namespace

// Gives a plain-text summary with one line per wall, opening, strip and warning, or a single line
// with the reasons when the plan is not ok.
std::string describe(const RoomPlan& plan) {
    if (!plan.ok) return "room: SKIPPED \u2014 " + util::join(plan.warnings, "; ");
    std::vector<std::string> lines;
    lines.push_back("room: " + std::to_string(plan.walls.size()) + " wall(s) t=" + whole(plan.wall_t) +
                    " H=" + whole(plan.H) + " (" + plan.height_source + ") floor z=" +
                    util::format("%.1f", plan.z_floor));
    for (const auto& w : plan.walls)
        lines.push_back("  wall " + std::to_string(w.i) + ": (" + whole(w.a[0]) + "," + whole(w.a[1]) + ")->(" +
                        whole(w.b[0]) + "," + whole(w.b[1]) + ") L=" + whole(w.L));
    for (const auto& o : plan.openings)
        lines.push_back("  " + std::string(word(o.kind)) + " on wall " + std::to_string(o.wall) + ": t[" + whole(o.t0) + "," +
                        whole(o.t1) + "] w=" + whole(o.w) + " sill=" + whole(o.sill) + " h=" + whole(o.h));
    // Strip heights are in world z, unlike the sills listed above, which count from the floor.
    for (const auto& s : plan.backsplash)
        lines.push_back("  splash on wall " + std::to_string(s.wall) + ": t[" + whole(s.t0) + "," + whole(s.t1) +
                        "] z[" + whole(s.z0) + "," + whole(s.z1) + "]");
    for (const auto& w : plan.warnings) lines.push_back("  WARN: " + w);
    return util::join(lines, "\n");
}

}  // namespace morvel::room
