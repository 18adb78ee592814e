/*
 * Reads a DXF file into a closed bit profile in centimetres and finds such files in a folder by
 * name. The text goes through split_lines into code and value pairs, _parse_entities collects
 * LINE, ARC and LWPOLYLINE entities as segments, and load_profile shifts, flips and scales them
 * before _heal joins their ends. Scaling has to come before healing, since the weld tolerance is
 * in centimetres. Input that yields no usable profile ends in a ProfileError, while the folder
 * lookups answer with an empty result instead.
 */
#include "morvel/rules/mouldline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::mouldline {

namespace fs = std::filesystem;

namespace detail {

// Centimetres per drawing unit, keyed by the DXF $INSUNITS code: 1 is inches, 2 feet, 4
// millimetres, 5 centimetres, 6 metres. Code 0 (no unit) counts as millimetres, and so does a code
// not in the table.
const std::map<long long, double> UNIT_SCALE = {{0, 0.1}, {1, 2.54}, {2, 30.48}, {4, 0.1}, {5, 1.0}, {6, 100.0}};

// Empty lines inside the text are kept, because _pairs tells codes from values by position alone
// and one lost line would shift every later pair. Each line is stripped, so a padded group code
// such as "  0" compares equal to "0".
std::vector<std::string> split_lines(std::string_view text) {
    // Line boundaries: LF, CR, CR LF, VT, FF, FS, GS, RS, and NEL, LS, PS as
    // UTF-8. A break at the very end adds no empty line.
    static const std::string_view kStrip = " \t\n\r\v\f\x1c\x1d\x1e\x1f";
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false;  // text (or an empty line) waits to be pushed
    auto push = [&] {
        lines.push_back(util::strip(cur, kStrip));
        cur.clear();
        pending = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t brk = 0;  // bytes of the line break starting here
        if (c == '\r')
            brk = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        else if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e)
            brk = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            brk = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            brk = 3;
        if (brk) {
            push();
            // The loop's own ++i steps over the last byte of the break, so CR LF (brk 2) advances
            // by two in all and counts as one break.
            i += brk - 1;
        } else {
            cur.push_back(static_cast<char>(c));
            pending = true;
        }
    }
    if (pending) push();
    return lines;
}

// The syntax is checked by hand before from_chars runs, which keeps out words such as "inf" and
// "nan" that from_chars would accept. "1.", ".5" and "-2e3" pass; "", "." and "1e" give nullopt,
// as does anything with trailing text.
std::optional<double> parse_number(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t digits_start = i;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++int_digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    (void)digits_start;
    std::string_view body = t;
    // from_chars takes a leading minus but no plus. The scan above has already refused a second
    // sign, so "+-5" never gets here.
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    double v = 0.0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Python gives inf for an overflowing text and 0 for an underflowing one.
        v = std::strtod(std::string(body).c_str(), nullptr);
    } else if (ec != std::errc() || p != body.data() + body.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace detail

namespace {

// An optionally signed base-10 integer: its value when it fits, and whether
// it is odd (bit value 1), which holds for any length.
struct IntText {
    // Empty when the digits do not fit a long long; odd is still set then.
    std::optional<long long> value;
    bool odd = false;
};

// A sign alone, an empty text or any non-digit gives nullopt. The magnitude is parsed without its
// sign and negated afterwards: "-3" gives value -3 and odd true.
std::optional<IntText> parse_int(std::string_view t) {
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(t[j]))) return std::nullopt;
    IntText out;
    // The last decimal digit settles the parity, and the checks above guarantee that it is a
    // digit.
    out.odd = ((t.back() - '0') % 2) == 1;
    long long v = 0;
    auto [p, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
    if (ec == std::errc() && p == t.data() + t.size()) out.value = neg ? -v : v;
    return out;
}

using Data = std::vector<std::pair<std::string, std::string>>;

// A missing code and an unreadable number both come back as nullopt, so flush drops the LINE or
// ARC in either case.
std::optional<double> number_of(const std::map<std::string, std::string>& m, const std::string& code) {
    auto it = m.find(code);
    if (it == m.end()) return std::nullopt;
    return detail::parse_number(it->second);
}

// Stricter than number_of: one bad number in a polyline refuses the whole profile, where a bad
// LINE or ARC is merely left out.
double polyline_number(const std::string& text) {
    if (auto v = detail::parse_number(text)) return *v;
    throw ProfileError("could not convert polyline value to a number: " + util::repr(std::string_view(text)));
}

// Turns one finished entity into segments. An ARC becomes a single three-point segment, a polyline
// one segment per span, and other entity types add nothing.
void flush(const std::string& etype, const Data& data, std::vector<Segment>& segs) {
    if (etype == "LINE" || etype == "ARC") {
        std::map<std::string, std::string> m;
        // Order does not matter for these two types, so a map will do; a repeated code keeps its
        // last value. A polyline repeats its codes for every vertex and has to be walked in file
        // order below.
        for (const auto& [c, v] : data) m[c] = v;
        if (etype == "LINE") {
            auto x0 = number_of(m, "10"), y0 = number_of(m, "20"), x1 = number_of(m, "11"), y1 = number_of(m, "21");
            if (!x0 || !y0 || !x1 || !y1) return;
            segs.push_back({"line", {{*x0, *y0}, {*x1, *y1}}});
        } else {
            auto cx = number_of(m, "10"), cy = number_of(m, "20"), r = number_of(m, "40"), a0 = number_of(m, "50"),
                 a1 = number_of(m, "51");
            if (!cx || !cy || !r || !a0 || !a1) return;
            segs.push_back({"arc3", _arc_points(*cx, *cy, *r, *a0, *a1)});
        }
        return;
    }
    if (etype != "LWPOLYLINE") return;
    struct Vertex {
        double x, y, bulge;
    };
    std::vector<Vertex> verts;
    bool closed = false;
    for (const auto& [c, v] : data) {
        if (c == "10") {
            // Code 10 opens a new vertex, and the 20 and 42 that follow belong to it until the
            // next 10. Those that come before the first vertex are ignored, and a vertex without
            // them keeps y and bulge at 0.
            verts.push_back({polyline_number(v), 0.0, 0.0});
        } else if (c == "20") {
            if (!verts.empty()) verts.back().y = polyline_number(v);
        } else if (c == "42") {
            if (!verts.empty()) verts.back().bulge = polyline_number(v);
        } else if (c == "70") {
            // Closed is bit 1 of the flags, so only the parity counts: 129 is closed, 128 open.
            if (auto flag = parse_int(v)) closed = flag->odd;
        }
    }
    const std::size_t n = verts.size();
    if (n == 0) return;
    // A closed polyline has one more span, from the last vertex back to the first: 4 vertices give
    // 4 spans closed and 3 open. The return on n == 0 above keeps n - 1 from wrapping around.
    const std::size_t last = closed ? n : n - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const Vertex& a = verts[i];
        const Vertex& b = verts[(i + 1) % n];
        const Point p0{a.x, a.y}, p1{b.x, b.y};
        // A bulge describes the span that starts at its vertex, so the last vertex's bulge matters
        // only when the polyline is closed.
        if (std::fabs(a.bulge) > 1e-9)
            segs.push_back({"arc3", {p0, _bulge_mid(p0, p1, a.bulge), p1}});
        else
            segs.push_back({"line", {p0, p1}});
    }
}

std::string path_text(const fs::path& p) { return p.string(); }

}  // namespace

std::vector<std::pair<std::string, std::string>> _pairs(const fs::path& path) {
    // Binary mode leaves line ends untouched, so split_lines sees the same bytes on every
    // platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProfileError("profile DXF unreadable: " + path_text(path));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw ProfileError("profile DXF unreadable: " + path_text(path));
    const std::vector<std::string> lines = detail::split_lines(buf.str());
    std::vector<std::pair<std::string, std::string>> out;
    // A last line without a partner is dropped.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) out.emplace_back(lines[i], lines[i + 1]);
    return out;
}

// A single pass over the pairs. Code 0 starts an entity and thereby ends the one before, so an
// entity reaches flush when the next code 0 arrives, be it another entity or ENDSEC.
RawDrawing _parse_entities(const fs::path& path) {
    RawDrawing out;
    bool in_entities = false;
    std::optional<std::string> etype;
    Data data;
    std::pair<std::string, std::string> prev{"\x01", "\x01"};  // equal to no real pair
    for (auto& [code, value] : _pairs(path)) {
        // The header names the variable in a 9 pair and gives its value in the 70 pair right
        // after, hence the look back at prev. A value that is no integer leaves the scale as it
        // was.
        if (prev.first == "9" && prev.second == "$INSUNITS" && code == "70") {
            if (auto u = parse_int(value)) {
                auto it = u->value ? detail::UNIT_SCALE.find(*u->value) : detail::UNIT_SCALE.end();
                out.scale = it != detail::UNIT_SCALE.end() ? it->second : 0.1;
            }
        }
        // Only this section is collected, so geometry in others, such as block definitions, stays
        // out of the profile.
        if (code == "2" && value == "ENTITIES") {
            in_entities = true;
        } else if (code == "0") {
            if (in_entities && etype) {
                flush(*etype, data, out.segs);
                etype.reset();
                data.clear();
            }
            if (value == "ENDSEC" && in_entities) {
                in_entities = false;
                etype.reset();
            } else if (in_entities) {
                etype = value;
                data.clear();
            }
        } else if (in_entities && etype) {
            data.emplace_back(code, value);
        }
        prev = {code, value};
    }
    return out;
}

// Start, middle and end of a counter-clockwise arc. The modulo carries the sweep across 0 degrees:
// from 350 to 10 it is floormod(-340, 360) = 20, which puts the middle at 360 degrees.
std::vector<Point> _arc_points(double cx, double cy, double r, double a0_deg, double a1_deg) {
    constexpr double kDegToRad = std::numbers::pi / 180.0;
    const double a0 = a0_deg * kDegToRad;
    double sweep = util::floormod(a1_deg - a0_deg, 360.0) * kDegToRad;
    // Equal angles mean a full circle here, not an empty arc; the middle point then lies opposite
    // the start.
    if (sweep == 0.0) sweep = 2.0 * std::numbers::pi;
    const double am = a0 + sweep / 2.0;
    const double a1 = a0 + sweep;
    return {{cx + r * std::cos(a0), cy + r * std::sin(a0)},
            {cx + r * std::cos(am), cy + r * std::sin(am)},
            {cx + r * std::cos(a1), cy + r * std::sin(a1)}};
}

// Example: from (0, 0) to (2, 0) with bulge 1, c is 2 and s is 1, so the middle is (1, -1), the
// lowest point of a half circle below the chord. Coinciding ends return that point and avoid
// dividing by zero.
Point _bulge_mid(const Point& p0, const Point& p1, double bulge) {
    const double mx = (p0.x + p1.x) / 2.0, my = (p0.y + p1.y) / 2.0;
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double c = std::hypot(dx, dy);
    if (c < 1e-12) return {mx, my};
    // bulge = tan(sweep / 4); positive means counter-clockwise travel from p0
    // to p1, which bows the arc to the right of the chord's direction.
    const double s = bulge * c / 2.0;
    return {mx + s * dy / c, my - s * dx / c};
}

std::vector<Point> _seg_points(const Segment& seg) { return seg.points; }

// Three steps that build on each other: welding makes nearby ends exactly equal, which lets the
// duplicate test and the counting of ends compare points with ==.
std::vector<Segment> _heal(const std::vector<Segment>& segs, double tol) {
    // Weld.
    std::vector<Point> canon;
    // Each point snaps to the first kept point within tol, so the outcome depends on segment
    // order. Kept points never move, so a chain cannot drift: with tol 0.01, x values 0, 0.008 and
    // 0.016 become 0, 0 and 0.016.
    auto weld = [&](const Point& p) {
        for (const auto& q : canon)
            if (std::hypot(q.x - p.x, q.y - p.y) <= tol) return q;
        canon.push_back(p);
        return p;
    };
    std::vector<Segment> welded;
    for (const auto& seg : segs) {
        std::vector<Point> pts = _seg_points(seg);
        if (pts.empty()) continue;
        pts.front() = weld(pts.front());
        pts.back() = weld(pts.back());
        // A line shrunk to a point is dropped, but an arc with equal ends stays, since that is how
        // a full circle looks.
        if (seg.kind == "line" && pts.front() == pts.back()) continue;
        welded.push_back({seg.kind, std::move(pts)});
    }
    // De-duplicate by kind and unordered end points.
    std::vector<Segment> unique;
    std::vector<std::tuple<std::string, Point, Point>> keys;
    for (auto& seg : welded) {
        Point a = seg.points.front(), b = seg.points.back();
        // Sorting the ends makes a line drawn backwards the same key as the original.
        if (b < a) std::swap(a, b);
        auto key = std::make_tuple(seg.kind, a, b);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        unique.push_back(std::move(seg));
    }
    // Close: pair the ends used an odd number of times, nearest first.
    std::vector<std::pair<Point, int>> uses;
    auto count = [&](const Point& p) {
        for (auto& [q, n] : uses)
            if (q == p) {
                ++n;
                return;
            }
        uses.emplace_back(p, 1);
    };
    for (const auto& seg : unique) {
        count(seg.points.front());
        count(seg.points.back());
    }
    // In a closed outline every end point is used an even number of times. For an open path A-B-C,
    // B counts 2 while A and C count 1, so the line A-C gets added. Each segment has two ends, so
    // the number of odd points is even and the loop below leaves none over.
    std::vector<Point> odd;
    for (const auto& [p, n] : uses)
        if (n % 2 == 1) odd.push_back(p);
    std::vector<Segment> out = std::move(unique);
    while (odd.size() >= 2) {
        const Point a = odd.front();
        odd.erase(odd.begin());
        std::size_t best = 0;
        // The loop condition asked for two points and one was erased, so odd[0] exists. On equal
        // distances the earlier point wins.
        double best_d = std::hypot(odd[0].x - a.x, odd[0].y - a.y);
        for (std::size_t i = 1; i < odd.size(); ++i) {
            const double d = std::hypot(odd[i].x - a.x, odd[i].y - a.y);
            if (d < best_d) {
                best = i;
                best_d = d;
            }
        }
        const Point b = odd[best];
        odd.erase(odd.begin() + static_cast<std::ptrdiff_t>(best));
        out.push_back({"line", {a, b}});
    }
    return out;
}

BitProfile load_profile(const fs::path& path, double heal_tol) {
    const std::string shown = path_text(path);
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (!fs::exists(st)) throw ProfileError("profile DXF not found: " + shown);
    // A folder, a device or a file that cannot be opened is refused like a
    // missing profile, so the door falls back to its flat pocket.
    if (!fs::is_regular_file(st)) throw ProfileError("profile DXF unreadable: " + shown);
    RawDrawing raw = _parse_entities(path);
    if (raw.segs.empty()) throw ProfileError("no LINE/ARC/LWPOLYLINE entities in " + shown);

    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (const auto& seg : raw.segs)
        for (const auto& p : _seg_points(seg)) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    BitProfile out;
    out.reach_cm = (max_x - min_x) * raw.scale;
    out.depth_cm = (max_y - min_y) * raw.scale;
    // Written as negated comparisons so that a NaN extent, as from infinite coordinates, is
    // refused too.
    if (!(out.reach_cm > 1e-6) || !(out.depth_cm > 1e-6)) throw ProfileError("degenerate profile extents in " + shown);

    std::vector<Segment> mapped;
    mapped.reserve(raw.segs.size());
    for (const auto& seg : raw.segs) {
        Segment m{seg.kind, {}};
        // Moves the profile to start at x = 0 and turns y into depth below its highest point. With
        // scale 0.1, x from 10 to 22 and y from 0 to 8, point (10, 8) maps to (0, 0) and (22, 0)
        // to (1.2, 0.8).
        for (const auto& p : seg.points) m.points.push_back({(p.x - min_x) * raw.scale, (max_y - p.y) * raw.scale});
        mapped.push_back(std::move(m));
    }
    out.segments = _heal(mapped, heal_tol);
    // Happens when every segment is a line no longer than the tolerance, since welding shrinks
    // each to a point.
    if (out.segments.empty()) throw ProfileError("profile healed to nothing in " + shown);
    return out;
}

// Sorted base names of the entries ending in .dxf in any letter case. A folder that cannot be read
// gives an empty list, not an error or a partial one.
std::vector<std::string> profile_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        if (ec) return {};
        const std::string name = it->path().filename().string();
        if (!util::endswith(util::lower(name), ".dxf")) continue;
        // The base name before the last extension; a name that is only the
        // extension keeps it (a leading dot is no extension).
        const std::string stem = it->path().stem().string();
        names.push_back(stem.empty() ? name : stem);
    }
    // A failed increment turns the iterator into the end one, so the loop can stop before its own
    // check sees the error.
    if (ec) return {};
    std::sort(names.begin(), names.end());
    return names;
}

// The name is only compared with the folder's entries and never joined to a path, so one holding a
// separator or ".." finds nothing.
std::optional<fs::path> profile_path(const fs::path& folder, std::string_view name) {
    const auto names = profile_names(folder);
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    std::error_code ec;
    // Both sides of the parent comparison below must be canonical, or a folder reached through a
    // link would match none of its own files.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path p = entry.path();
        if (p.stem().string() != name || !util::endswith(util::lower(p.filename().string()), ".dxf")) continue;
        const fs::path real = fs::canonical(p, ec);
        // With links resolved, the entry must be a regular file directly in this folder. One that
        // fails is skipped and the search goes on, as another entry may share the base name.
        if (ec || !fs::is_regular_file(real, ec) || real.parent_path() != root) continue;
        return p;
    }
    return std::nullopt;
}

BitProfile load_named_profile(const fs::path& folder, std::string_view name, double heal_tol) {
    auto p = profile_path(folder, name);
    if (!p) throw ProfileError("profile DXF not found: " + std::string(name));
    return load_profile(*p, heal_tol);
}

}  // namespace morvel::mouldline
