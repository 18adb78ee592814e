#include "morvel/pure/construction/mouldline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::mouldline {

namespace fs = std::filesystem;

namespace detail {

const std::map<long long, double> UNIT_SCALE = {{0, 0.1}, {1, 2.54}, {2, 30.48}, {4, 0.1}, {5, 1.0}, {6, 100.0}};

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
            i += brk - 1;
        } else {
            cur.push_back(static_cast<char>(c));
            pending = true;
        }
    }
    if (pending) push();
    return lines;
}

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
    std::optional<long long> value;
    bool odd = false;
};

std::optional<IntText> parse_int(std::string_view t) {
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(t[j]))) return std::nullopt;
    IntText out;
    out.odd = ((t.back() - '0') % 2) == 1;
    long long v = 0;
    auto [p, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
    if (ec == std::errc() && p == t.data() + t.size()) out.value = neg ? -v : v;
    return out;
}

using Data = std::vector<std::pair<std::string, std::string>>;

std::optional<double> number_of(const std::map<std::string, std::string>& m, const std::string& code) {
    auto it = m.find(code);
    if (it == m.end()) return std::nullopt;
    return detail::parse_number(it->second);
}

double polyline_number(const std::string& text) {
    if (auto v = detail::parse_number(text)) return *v;
    throw ProfileError("could not convert polyline value to a number: " + util::repr(std::string_view(text)));
}

// A number that overflows (1e999) reads as an infinity, which the frame would
// turn into an endless reach: every coordinate, radius, angle and bulge, and
// every point worked out from them, must be finite.
void require_finite(double v, std::string_view entity, std::string_view code, std::string_view shown) {
    if (std::isfinite(v)) return;
    throw ProfileError(util::format("non-finite %s value (group code %s) in %s", std::string(entity),
                                    std::string(code), std::string(shown)));
}

void require_finite(const std::vector<Point>& pts, std::string_view entity, std::string_view shown) {
    for (const auto& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw ProfileError(util::format("%s point out of range in %s", std::string(entity), std::string(shown)));
}

void flush(const std::string& etype, const Data& data, std::vector<Segment>& segs, std::string_view shown) {
    if (etype == "LINE" || etype == "ARC") {
        std::map<std::string, std::string> m;
        for (const auto& [c, v] : data) m[c] = v;
        auto get = [&](const char* code) {
            auto v = number_of(m, code);
            if (v) require_finite(*v, etype, code, shown);
            return v;
        };
        if (etype == "LINE") {
            auto x0 = get("10"), y0 = get("20"), x1 = get("11"), y1 = get("21");
            if (!x0 || !y0 || !x1 || !y1) return;
            segs.push_back({"line", {{*x0, *y0}, {*x1, *y1}}});
        } else {
            auto cx = get("10"), cy = get("20"), r = get("40"), a0 = get("50"), a1 = get("51");
            if (!cx || !cy || !r || !a0 || !a1) return;
            std::vector<Point> pts = _arc_points(*cx, *cy, *r, *a0, *a1);
            require_finite(pts, etype, shown);
            segs.push_back({"arc3", std::move(pts)});
        }
        return;
    }
    if (etype != "LWPOLYLINE") return;
    struct Vertex {
        double x, y, bulge;
    };
    std::vector<Vertex> verts;
    bool closed = false;
    auto number = [&](const std::string& code, const std::string& text) {
        const double v = polyline_number(text);
        require_finite(v, etype, code, shown);
        return v;
    };
    for (const auto& [c, v] : data) {
        if (c == "10") {
            verts.push_back({number(c, v), 0.0, 0.0});
        } else if (c == "20") {
            if (!verts.empty()) verts.back().y = number(c, v);
        } else if (c == "42") {
            if (!verts.empty()) verts.back().bulge = number(c, v);
        } else if (c == "70") {
            if (auto flag = parse_int(v)) closed = flag->odd;
        }
    }
    const std::size_t n = verts.size();
    if (n == 0) return;
    const std::size_t last = closed ? n : n - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const Vertex& a = verts[i];
        const Vertex& b = verts[(i + 1) % n];
        const Point p0{a.x, a.y}, p1{b.x, b.y};
        if (std::fabs(a.bulge) > 1e-9) {
            std::vector<Point> pts{p0, _bulge_mid(p0, p1, a.bulge), p1};
            require_finite(pts, etype, shown);
            segs.push_back({"arc3", std::move(pts)});
        } else {
            segs.push_back({"line", {p0, p1}});
        }
        if (segs.size() > MAX_SEGMENTS) break;  // refused by the reader
    }
}

std::string path_text(const fs::path& p) { return p.string(); }

}  // namespace

std::vector<std::pair<std::string, std::string>> _pairs(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProfileError("profile DXF unreadable: " + path_text(path));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw ProfileError("profile DXF unreadable: " + path_text(path));
    const std::vector<std::string> lines = detail::split_lines(buf.str());
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) out.emplace_back(lines[i], lines[i + 1]);
    return out;
}

RawDrawing _parse_entities(const fs::path& path) {
    RawDrawing out;
    bool in_entities = false;
    std::optional<std::string> etype;
    Data data;
    std::pair<std::string, std::string> prev{"\x01", "\x01"};  // equal to no real pair
    for (auto& [code, value] : _pairs(path)) {
        if (prev.first == "9" && prev.second == "$INSUNITS" && code == "70") {
            if (auto u = parse_int(value)) {
                auto it = u->value ? detail::UNIT_SCALE.find(*u->value) : detail::UNIT_SCALE.end();
                out.scale = it != detail::UNIT_SCALE.end() ? it->second : 0.1;
            }
        }
        if (code == "2" && value == "ENTITIES") {
            in_entities = true;
        } else if (code == "0") {
            if (in_entities && etype) {
                flush(*etype, data, out.segs, path_text(path));
                if (out.segs.size() > MAX_SEGMENTS)
                    throw ProfileError(util::format("profile DXF has more than %d segments: %s",
                                                    static_cast<long long>(MAX_SEGMENTS), path_text(path)));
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

std::vector<Point> _arc_points(double cx, double cy, double r, double a0_deg, double a1_deg) {
    constexpr double kDegToRad = std::numbers::pi / 180.0;
    const double a0 = a0_deg * kDegToRad;
    double sweep = util::floormod(a1_deg - a0_deg, 360.0) * kDegToRad;
    if (sweep == 0.0) sweep = 2.0 * std::numbers::pi;
    const double am = a0 + sweep / 2.0;
    const double a1 = a0 + sweep;
    return {{cx + r * std::cos(a0), cy + r * std::sin(a0)},
            {cx + r * std::cos(am), cy + r * std::sin(am)},
            {cx + r * std::cos(a1), cy + r * std::sin(a1)}};
}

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

namespace {

// Exact-value key of a point: -0.0 and 0.0 are one point, as == has them.
// Only points without NaN are keyed (NaN equals nothing, not even itself).
struct PointKey {
    double x, y;
    bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const noexcept {
        const std::size_t h = std::hash<double>{}(k.x);
        return h ^ (std::hash<double>{}(k.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
PointKey key_of(const Point& p) { return {p.x + 0.0, p.y + 0.0}; }
bool has_nan(const Point& p) { return std::isnan(p.x) || std::isnan(p.y); }
bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Welding onto the first-seen point within tol. Canonical points lie more
// than tol apart, so a grid of cells 2*tol wide holds a few of them per cell
// and a lookup scans the 3 x 3 cells around a point: a point within tol of
// another lies at most one cell away, with room for rounding of the index.
class Welder {
public:
    explicit Welder(double tol) : tol_(tol), cell_(2.0 * tol) {}

    Point weld(const Point& p) {
        if (!(tol_ >= 0.0)) return p;  // a negative or NaN tolerance welds nothing
        if (tol_ == 0.0 || !finite(p) || !std::isfinite(cell_)) return weld_scan(p);
        const double cx = std::floor(p.x / cell_) + 0.0, cy = std::floor(p.y / cell_) + 0.0;
        std::size_t best = kNone;
        for (double dx : {-1.0, 0.0, 1.0})
            for (double dy : {-1.0, 0.0, 1.0}) {
                auto it = grid_.find({cx + dx + 0.0, cy + dy + 0.0});
                if (it == grid_.end()) continue;
                // Each cell lists its points in the order they were seen: the
                // first match is that cell's earliest.
                for (std::size_t i : it->second) {
                    if (i >= best) break;
                    if (std::hypot(canon_[i].x - p.x, canon_[i].y - p.y) <= tol_) {
                        best = i;
                        break;
                    }
                }
            }
        if (best != kNone) return canon_[best];
        grid_[{cx, cy}].push_back(canon_.size());
        canon_.push_back(p);
        return p;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Tolerance 0 welds equal points only, and a point that is not finite
    // lies within no finite tolerance of anything: neither needs the grid.
    // A tolerance too large for a grid keeps the plain scan (it welds nearly
    // everything onto the first point, so the scan stops at once).
    Point weld_scan(const Point& p) {
        if (std::isinf(cell_)) {
            for (const auto& q : canon_)
                if (std::hypot(q.x - p.x, q.y - p.y) <= tol_) return q;
            canon_.push_back(p);
            return p;
        }
        if (!finite(p)) return p;
        auto [it, fresh] = exact_.try_emplace(key_of(p), p);
        return it->second;
    }

    double tol_, cell_;
    std::vector<Point> canon_;
    std::unordered_map<PointKey, std::vector<std::size_t>, PointKeyHash> grid_;
    std::unordered_map<PointKey, Point, PointKeyHash> exact_;
};

// Nearest-first pairing of the odd ends: the first remaining end takes the
// remaining end nearest to it (the earliest of equal distances). A k-d tree
// over the ends, with removed ends counted out of their subtrees, answers each
// query without a scan of all remaining ends.
class EndTree {
public:
    explicit EndTree(const std::vector<Point>& pts) : pts_(pts), live_(pts.size(), true) {
        order_.resize(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) order_[i] = i;
        node_of_.assign(pts.size(), 0);
        if (!pts.empty()) build(0, pts.size(), kNone);
    }

    void remove(std::size_t i) {
        live_[i] = false;
        for (std::size_t n = node_of_[i]; n != kNone; n = nodes_[n].parent) --nodes_[n].count;
    }

    // The live end nearest to a (smallest distance, then smallest index).
    std::size_t nearest(const Point& a) const {
        std::size_t best = kNone;
        double best_d = INFINITY;
        search(0, a, best, best_d);
        return best;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Node {
        std::size_t lo, hi, point, parent;
        std::size_t left = kNone, right = kNone;
        double min_x, max_x, min_y, max_y;
        std::size_t count;  // live ends in the subtree
    };

    std::size_t build(std::size_t lo, std::size_t hi, std::size_t parent) {
        Node n{lo, hi, 0, parent};
        n.min_x = n.min_y = INFINITY;
        n.max_x = n.max_y = -INFINITY;
        for (std::size_t k = lo; k < hi; ++k) {
            const Point& p = pts_[order_[k]];
            n.min_x = std::min(n.min_x, p.x);
            n.max_x = std::max(n.max_x, p.x);
            n.min_y = std::min(n.min_y, p.y);
            n.max_y = std::max(n.max_y, p.y);
        }
        n.count = hi - lo;
        const bool by_x = (n.max_x - n.min_x) >= (n.max_y - n.min_y);
        const std::size_t mid = lo + (hi - lo) / 2;
        std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(lo),
                         order_.begin() + static_cast<std::ptrdiff_t>(mid),
                         order_.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::size_t a, std::size_t b) {
                             return by_x ? pts_[a].x < pts_[b].x : pts_[a].y < pts_[b].y;
                         });
        n.point = order_[mid];
        const std::size_t self = nodes_.size();
        nodes_.push_back(n);
        node_of_[n.point] = self;
        if (mid > lo) {
            const std::size_t l = build(lo, mid, self);
            nodes_[self].left = l;
        }
        if (hi > mid + 1) {
            const std::size_t r = build(mid + 1, hi, self);
            nodes_[self].right = r;
        }
        return self;
    }

    void search(std::size_t ni, const Point& a, std::size_t& best, double& best_d) const {
        const Node& n = nodes_[ni];
        if (n.count == 0) return;
        // A lower bound of the distance to anything in the box, with a margin
        // for rounding: a box is skipped only when it lies clearly further
        // than the best so far, so ties are never lost.
        const double dx = std::max({0.0, n.min_x - a.x, a.x - n.max_x});
        const double dy = std::max({0.0, n.min_y - a.y, a.y - n.max_y});
        if (std::hypot(dx, dy) > best_d * (1.0 + 1e-9)) return;
        if (live_[n.point]) {
            const Point& p = pts_[n.point];
            const double d = std::hypot(p.x - a.x, p.y - a.y);
            if (d < best_d || (d == best_d && n.point < best)) {
                best = n.point;
                best_d = d;
            }
        }
        if (n.left != kNone) search(n.left, a, best, best_d);
        if (n.right != kNone) search(n.right, a, best, best_d);
    }

    const std::vector<Point>& pts_;
    std::vector<bool> live_;
    std::vector<std::size_t> order_;
    std::vector<std::size_t> node_of_;
    std::vector<Node> nodes_;
};

// The closing lines, pairing the odd ends in order, nearest first.
void close_ends(const std::vector<Point>& odd, std::vector<Segment>& out) {
    if (odd.size() < 2) return;
    if (!std::all_of(odd.begin(), odd.end(), finite)) {
        // Ends that are not finite have no distances to order by: keep the
        // plain rule (the first remaining end takes the first end it finds
        // strictly nearer than the first candidate).
        std::vector<Point> rest = odd;
        while (rest.size() >= 2) {
            const Point a = rest.front();
            rest.erase(rest.begin());
            std::size_t best = 0;
            double best_d = std::hypot(rest[0].x - a.x, rest[0].y - a.y);
            for (std::size_t i = 1; i < rest.size(); ++i) {
                const double d = std::hypot(rest[i].x - a.x, rest[i].y - a.y);
                if (d < best_d) {
                    best = i;
                    best_d = d;
                }
            }
            out.push_back({"line", {a, rest[best]}});
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(best));
        }
        return;
    }
    EndTree tree(odd);
    std::size_t next = 0;
    std::size_t left = odd.size();
    std::vector<bool> used(odd.size(), false);
    while (left >= 2) {
        while (used[next]) ++next;
        const std::size_t a = next;
        used[a] = true;
        tree.remove(a);
        const std::size_t b = tree.nearest(odd[a]);
        used[b] = true;
        tree.remove(b);
        left -= 2;
        out.push_back({"line", {odd[a], odd[b]}});
    }
}

}  // namespace

std::vector<Segment> _heal(const std::vector<Segment>& segs, double tol) {
    // Weld.
    Welder welder(tol);
    std::vector<Segment> welded;
    welded.reserve(segs.size());
    for (const auto& seg : segs) {
        std::vector<Point> pts = _seg_points(seg);
        if (pts.empty()) continue;
        pts.front() = welder.weld(pts.front());
        pts.back() = welder.weld(pts.back());
        if (seg.kind == "line" && pts.front() == pts.back()) continue;
        welded.push_back({seg.kind, std::move(pts)});
    }
    // De-duplicate by kind and unordered end points (a segment with a NaN end
    // equals no other).
    struct SegKey {
        std::string kind;
        PointKey a, b;
        bool operator==(const SegKey&) const = default;
    };
    struct SegKeyHash {
        std::size_t operator()(const SegKey& k) const noexcept {
            const PointKeyHash h;
            return std::hash<std::string>{}(k.kind) ^ (h(k.a) * 31) ^ (h(k.b) * 1000003);
        }
    };
    std::unordered_set<SegKey, SegKeyHash> seen;
    std::vector<Segment> unique;
    unique.reserve(welded.size());
    for (auto& seg : welded) {
        Point a = seg.points.front(), b = seg.points.back();
        if (!has_nan(a) && !has_nan(b)) {
            if (b < a) std::swap(a, b);
            if (!seen.insert({seg.kind, key_of(a), key_of(b)}).second) continue;
        }
        unique.push_back(std::move(seg));
    }
    // Close: pair the ends used an odd number of times, nearest first, in the
    // order the ends were first met.
    std::vector<std::pair<Point, int>> uses;
    std::unordered_map<PointKey, std::size_t, PointKeyHash> use_at;
    auto count = [&](const Point& p) {
        if (!has_nan(p)) {
            auto [it, fresh] = use_at.try_emplace(key_of(p), uses.size());
            if (!fresh) {
                ++uses[it->second].second;
                return;
            }
        }
        uses.emplace_back(p, 1);
    };
    for (const auto& seg : unique) {
        count(seg.points.front());
        count(seg.points.back());
    }
    std::vector<Point> odd;
    for (const auto& [p, n] : uses)
        if (n % 2 == 1) odd.push_back(p);
    std::vector<Segment> out = std::move(unique);
    close_ends(odd, out);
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
    if (!(out.reach_cm > 1e-6) || !(out.depth_cm > 1e-6)) throw ProfileError("degenerate profile extents in " + shown);
    // Finite ends far apart can still overflow the extent.
    if (!std::isfinite(out.reach_cm) || !std::isfinite(out.depth_cm))
        throw ProfileError("profile extents out of range in " + shown);

    std::vector<Segment> mapped;
    mapped.reserve(raw.segs.size());
    for (const auto& seg : raw.segs) {
        Segment m{seg.kind, {}};
        for (const auto& p : seg.points) m.points.push_back({(p.x - min_x) * raw.scale, (max_y - p.y) * raw.scale});
        mapped.push_back(std::move(m));
    }
    out.segments = _heal(mapped, heal_tol);
    if (out.segments.empty()) throw ProfileError("profile healed to nothing in " + shown);
    return out;
}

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
    if (ec) return {};
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<fs::path> profile_path(const fs::path& folder, std::string_view name) {
    const auto names = profile_names(folder);
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path p = entry.path();
        if (p.stem().string() != name || !util::endswith(util::lower(p.filename().string()), ".dxf")) continue;
        const fs::path real = fs::canonical(p, ec);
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
