#include "morvel/cam/test_support_gcode_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "util/format.h"

namespace morvel::gcode_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZTol = 0.01;     // mm: a cut this far below a surface is no gouge
constexpr double kRTol = 0.002;    // mm: the tool's radius as cut, a hair under its size
constexpr double kHoleTol = 0.03;  // mm: a hole's depth and wall
constexpr double kRimTol = 0.01;   // mm: how far inside a rapid's tool rim material is looked for
constexpr double kHoleCell = 0.05;
constexpr double kHoleMargin = 0.5;
constexpr double kArcSag = 2e-4;   // mm: how far a chord of a laid body's arc lies inside it
constexpr float kNever = std::numeric_limits<float>::infinity();

std::vector<double> numbers_in(const std::string& args) {
    std::vector<double> out;
    std::stringstream ss(args);
    std::string item;
    while (std::getline(ss, item, ',')) {
        std::stringstream is(item);
        double v;
        while (is >> v) out.push_back(v);
    }
    return out;
}

double polygon_area(const std::vector<P2>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const P2& u = p[i];
        const P2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::abs(a) / 2;
}

// Even-odd fill of `loops` over the rows of a grid: for each row whose
// centre line crosses them, `fill(row, first column, last column)`.
template <class F>
void scan_fill(const std::vector<std::vector<P2>>& loops, double x0, double y0, double cell, int nx, int ny, F&& fill) {
    double lo = 1e300, hi = -1e300;
    for (const auto& l : loops)
        for (const auto& p : l) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    if (lo > hi) return;
    const int r0 = std::max(0, static_cast<int>(std::floor((lo - y0) / cell - 0.5)));
    const int r1 = std::min(ny - 1, static_cast<int>(std::ceil((hi - y0) / cell - 0.5)));
    std::vector<double> xs;
    for (int r = r0; r <= r1; ++r) {
        const double y = y0 + (r + 0.5) * cell;
        xs.clear();
        for (const auto& l : loops)
            for (std::size_t i = 0; i < l.size(); ++i) {
                const P2& a = l[i];
                const P2& b = l[(i + 1) % l.size()];
                if ((a.y <= y) != (b.y <= y)) xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int c0 = std::max(0, static_cast<int>(std::ceil((xs[i] - x0) / cell - 0.5)));
            const int c1 = std::min(nx - 1, static_cast<int>(std::floor((xs[i + 1] - x0) / cell - 0.5)));
            if (c0 <= c1) fill(r, c0, c1);
        }
    }
}

// A height field over a box: the material left at each cell centre, and
// when each cell was first cut through.
struct Field {
    double x0 = 0, y0 = 0, cell = 0.5;
    int nx = 0, ny = 0;
    std::vector<float> z;
    std::vector<float> through_at;
    double through_z = 0;

    Field(double x0_, double y0_, double x1, double y1, double cell_, double top, double through)
        : x0(x0_), y0(y0_), cell(cell_), through_z(through) {
        nx = std::max(1, static_cast<int>(std::ceil((x1 - x0) / cell)));
        ny = std::max(1, static_cast<int>(std::ceil((y1 - y0) / cell)));
        z.assign(static_cast<std::size_t>(nx) * ny, static_cast<float>(top));
        through_at.assign(z.size(), kNever);
    }
    std::size_t at(int c, int r) const { return static_cast<std::size_t>(r) * nx + c; }
    double cx(int c) const { return x0 + (c + 0.5) * cell; }
    double cy(int r) const { return y0 + (r + 0.5) * cell; }

    // Every cell within `rad` of the segment (a, b): `f(index, cell x, cell y)`.
    template <class F>
    void cells_near(double ax, double ay, double bx, double by, double rad, F&& f) const {
        const int c0 = std::max(0, static_cast<int>(std::floor((std::min(ax, bx) - rad - x0) / cell)));
        const int c1 = std::min(nx - 1, static_cast<int>(std::floor((std::max(ax, bx) + rad - x0) / cell)));
        const int r0 = std::max(0, static_cast<int>(std::floor((std::min(ay, by) - rad - y0) / cell)));
        const int r1 = std::min(ny - 1, static_cast<int>(std::floor((std::max(ay, by) + rad - y0) / cell)));
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, rad2 = rad * rad;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const double px = cx(c) - ax, py = cy(r) - ay;
                double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double qx = px - t * dx, qy = py - t * dy;
                if (qx * qx + qy * qy <= rad2) f(at(c, r), cx(c), cy(r));
            }
    }
    // Cuts down to z along the segment: the highest material it met (none:
    // no cell), and the most it lowered a cell above `under`.
    struct Cut {
        std::optional<double> highest;
        double lowered = 0;
        std::size_t severed = 0;  // cells it cut through first
    };
    Cut cut(double ax, double ay, double bx, double by, double rad, double zc, double when, double under = -1e300) {
        const float zf = static_cast<float>(zc);
        Cut out;
        cells_near(ax, ay, bx, by, rad, [&](std::size_t i, double, double) {
            if (!out.highest || z[i] > *out.highest) out.highest = z[i];
            if (zf < z[i]) {
                out.lowered = std::max(out.lowered, std::max<double>(z[i], under) - std::max<double>(zf, under));
                z[i] = zf;
                if (zf <= through_z && through_at[i] == kNever) {
                    through_at[i] = static_cast<float>(when);
                    ++out.severed;
                }
            }
        });
        return out;
    }
    // The highest material within `rad` of the segment, above zc by more
    // than the tolerance: its height, or none.
    std::optional<double> meets(double ax, double ay, double bx, double by, double rad, double zc) const {
        std::optional<double> hit;
        cells_near(ax, ay, bx, by, rad, [&](std::size_t i, double, double) {
            if (z[i] > zc + kZTol && (!hit || z[i] > *hit)) hit = z[i];
        });
        return hit;
    }
};

// Every piece of a feed move cut so far, for a second look where the
// cells see air: whether material stands to a height anywhere under a
// tool's way, on a grid far finer than the cells (a sliver of board
// between two kerfs, the rim of a ramp's groove).
struct Cuts {
    // A piece's tool runs from a at height za to b at zb (z: the lower).
    struct Piece {
        double ax, ay, bx, by, z, rad, za, zb;
    };
    std::vector<Piece> all;
    std::map<std::pair<int, int>, std::vector<std::size_t>> buckets;  // 5 mm
    static int bucket(double v) { return static_cast<int>(std::floor(v / 5.0)); }

    void add(double ax, double ay, double bx, double by, double za, double zb, double rad) {
        const std::size_t i = all.size();
        all.push_back({ax, ay, bx, by, std::min(za, zb), rad, za, zb});
        for (int qx = bucket(std::min(ax, bx) - rad); qx <= bucket(std::max(ax, bx) + rad); ++qx)
            for (int qy = bucket(std::min(ay, by) - rad); qy <= bucket(std::max(ay, by) + rad); ++qy) buckets[{qx, qy}].push_back(i);
    }

    // How far (px, py) lies from the segment of `q`.
    static double distance_to(const Piece& q, double px, double py) {
        const double dx = q.bx - q.ax, dy = q.by - q.ay, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((px - q.ax) * dx + (py - q.ay) * dy) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(px - q.ax - t * dx, py - q.ay - t * dy);
    }

    // Where the row y = yr crosses the points within `rad` of the segment
    // (a, b): [lo, hi], or none (the region is convex: the hull of where the
    // row crosses its end discs and its band).
    static std::optional<std::pair<double, double>> across(double ax, double ay, double bx, double by, double rad, double yr) {
        double lo = 1e300, hi = -1e300;
        for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}})
            if (std::abs(yr - py) <= rad) {
                const double w = std::sqrt(rad * rad - (yr - py) * (yr - py));
                lo = std::min(lo, px - w), hi = std::max(hi, px + w);
            }
        const double len = std::hypot(bx - ax, by - ay);
        if (len > 1e-12) {
            const double nx = -(by - ay) / len * rad, ny = (bx - ax) / len * rad;
            const std::array<P2, 4> q = {P2{ax + nx, ay + ny}, P2{bx + nx, by + ny}, P2{bx - nx, by - ny}, P2{ax - nx, ay - ny}};
            for (std::size_t i = 0; i < 4; ++i) {
                const P2 u = q[i], v = q[(i + 1) % 4];
                if ((u.y - yr) * (v.y - yr) > 0) continue;
                const double x = std::abs(v.y - u.y) < 1e-15 ? u.x : u.x + (yr - u.y) / (v.y - u.y) * (v.x - u.x);
                lo = std::min(lo, x), hi = std::max(hi, x);
                if (std::abs(v.y - u.y) < 1e-15) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
            }
        }
        if (lo > hi) return std::nullopt;
        return std::pair{lo, hi};
    }

    // The stretch of a sloped piece where its tool stood below h (the piece
    // whole when it stood below h all along).
    static Piece below(Piece q, double h) {
        const double top = std::max(q.za, q.zb);
        if (top < h || q.za == q.zb) return q;
        const double t = (h - q.za) / (q.zb - q.za);
        const double mx = q.ax + t * (q.bx - q.ax), my = q.ay + t * (q.by - q.ay);
        if (q.za < h) q.bx = mx, q.by = my, q.zb = h;
        else q.ax = mx, q.ay = my, q.za = h;
        return q;
    }

    // Whether material stands at `h` or higher (the board's top at 0) at a
    // centre of the grid of `cell` (from (x0, y0), inside the box to (x1,
    // y1)) within `rad` of the segment (a, b): a point no piece cut below h
    // holds.
    bool stands(double ax, double ay, double bx, double by, double rad, double h, double cell, double x0, double y0, double x1,
                double y1) const {
        if (h > 0) return false;
        const double lx = std::max(x0, std::min(ax, bx) - rad), hx = std::min(x1, std::max(ax, bx) + rad);
        const double ly = std::max(y0, std::min(ay, by) - rad), hy = std::min(y1, std::max(ay, by) + rad);
        std::vector<std::size_t> near;
        const bool point = std::hypot(bx - ax, by - ay) < 1e-12;
        for (int qx = bucket(lx); qx <= bucket(hx); ++qx)
            for (int qy = bucket(ly); qy <= bucket(hy); ++qy)
                if (auto b = buckets.find({qx, qy}); b != buckets.end())
                    for (auto i : b->second) {
                        const Piece q = below(all[i], h);
                        if (q.z >= h) continue;
                        if (point) {
                            // A tool standing still: the pieces that reach
                            // its disc, and one that holds it whole ends the look.
                            const double d = distance_to(q, ax, ay);
                            if (d <= q.rad - rad + 1e-9) return false;
                            if (d > q.rad + rad) continue;
                        }
                        near.push_back(i);
                    }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        std::vector<std::pair<double, double>> cut;
        // The index of the first centre at or past x.
        const auto first_at = [&](double x) { return static_cast<long>(std::ceil((x - x0) / cell - 0.5)); };
        for (long r = static_cast<long>(std::ceil((ly - y0) / cell - 0.5)); y0 + (r + 0.5) * cell <= hy; ++r) {
            const double yr = y0 + (r + 0.5) * cell;
            const auto look = across(ax, ay, bx, by, rad, yr);
            if (!look) continue;
            const double from = std::max(lx, look->first), to = std::min(hx, look->second);
            cut.clear();
            for (auto i : near) {
                const Piece q = below(all[i], h);
                if (yr < std::min(q.ay, q.by) - q.rad || yr > std::max(q.ay, q.by) + q.rad) continue;
                if (const auto c = across(q.ax, q.ay, q.bx, q.by, q.rad, yr)) cut.push_back(*c);
            }
            std::sort(cut.begin(), cut.end());
            // The first centre from `from` on that no piece holds. Centres
            // go by their index, so that each turn moves past at least one:
            // a held stretch ending on a centre would else give it again.
            std::size_t k = 0;
            double reach = -1e300;
            for (long i = first_at(from);;) {
                const double c = x0 + (static_cast<double>(i) + 0.5) * cell;
                if (c > to) break;
                while (k < cut.size() && cut[k].first <= c) reach = std::max(reach, cut[k++].second);
                if (reach < c) return true;
                long j = first_at(reach);
                if (x0 + (static_cast<double>(j) + 0.5) * cell <= reach) ++j;
                i = std::max(i + 1, j);
            }
        }
        return false;
    }
};

// A move cut into pieces short enough that each piece's lower end stands
// for it (arcs to 0.001 mm of their curve, heights to 0.02 mm): `f(ax, ay,
// bx, by, lower end, upper end)`.
template <class F>
void pieces(const Move& m, F&& f) {
    std::vector<std::array<double, 3>> pts;
    if (!m.arc) {
        const double dz = std::abs(m.z1 - m.z0), len = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        int n = 1;
        if (len > 1e-9 && dz > 0.02) n = std::min(100000, static_cast<int>(std::ceil(dz / 0.02)));
        for (int k = 0; k <= n; ++k) {
            const double t = static_cast<double>(k) / n;
            pts.push_back({m.x0 + t * (m.x1 - m.x0), m.y0 + t * (m.y1 - m.y0), m.z0 + t * (m.z1 - m.z0)});
        }
    } else {
        const double r = std::hypot(m.x0 - m.cx, m.y0 - m.cy);
        const double a0 = std::atan2(m.y0 - m.cy, m.x0 - m.cx);
        double a1 = std::atan2(m.y1 - m.cy, m.x1 - m.cx);
        double sweep = a1 - a0;
        if (m.ccw) {
            while (sweep <= 1e-12) sweep += 2 * kPi;
            sweep += 2 * kPi * m.turns;
        } else {
            while (sweep >= -1e-12) sweep -= 2 * kPi;
            sweep -= 2 * kPi * m.turns;
        }
        const double step = r > 0.001 ? 2 * std::sqrt(2 * 0.001 / r) : kPi;
        int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / step)));
        n = std::max(n, static_cast<int>(std::ceil(std::abs(m.z1 - m.z0) / 0.02)));
        n = std::min(n, 1000000);
        for (int k = 0; k <= n; ++k) {
            const double t = static_cast<double>(k) / n, a = a0 + t * sweep;
            pts.push_back({m.cx + r * std::cos(a), m.cy + r * std::sin(a), m.z0 + t * (m.z1 - m.z0)});
        }
    }
    if (pts.size() == 1) pts.push_back(pts[0]);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        f(pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], std::min(pts[k][2], pts[k + 1][2]),
          std::max(pts[k][2], pts[k + 1][2]));
}

// How far the segment (a, b) comes from the closed outline `p` (0 where it
// runs inside it).
double outline_distance(const std::vector<P2>& p, double ax, double ay, double bx, double by) {
    auto point_seg = [](double px, double py, double ux, double uy, double vx, double vy) {
        const double dx = vx - ux, dy = vy - uy, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((px - ux) * dx + (py - uy) * dy) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(px - ux - t * dx, py - uy - t * dy);
    };
    auto cross = [](double ux, double uy, double vx, double vy, double wx, double wy) {
        return (vx - ux) * (wy - uy) - (vy - uy) * (wx - ux);
    };
    bool inside = false;
    double best = 1e300;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const P2& u = p[i];
        const P2& v = p[(i + 1) % p.size()];
        if ((u.y <= ay) != (v.y <= ay) && ax < u.x + (ay - u.y) / (v.y - u.y) * (v.x - u.x)) inside = !inside;
        const double c1 = cross(u.x, u.y, v.x, v.y, ax, ay), c2 = cross(u.x, u.y, v.x, v.y, bx, by);
        const double c3 = cross(ax, ay, bx, by, u.x, u.y), c4 = cross(ax, ay, bx, by, v.x, v.y);
        if (((c1 > 0) != (c2 > 0)) && ((c3 > 0) != (c4 > 0))) return 0;
        best = std::min({best, point_seg(ax, ay, u.x, u.y, v.x, v.y), point_seg(bx, by, u.x, u.y, v.x, v.y),
                         point_seg(u.x, u.y, ax, ay, bx, by), point_seg(v.x, v.y, ax, ay, bx, by)});
    }
    return inside ? 0 : best;
}

}  // namespace

double Part::area() const { return polygon_area(outline); }

std::vector<Move> read_canon(const std::string& canon, std::optional<std::array<double, 3>> at) {
    std::vector<Move> out;
    static const std::regex call(R"(^\s*\d+\s+N\S*\s+([A-Z_0-9]+)\((.*)\)\s*$)");
    std::stringstream in(canon);
    std::string line, op;
    int tool = 0, selected = 0;
    double feed = 0, scale = 1;
    bool known = at.has_value();
    std::array<double, 3> p = at.value_or(std::array<double, 3>{0, 0, 0});
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, call)) continue;
        const std::string name = m[1], args = m[2];
        if (name == "COMMENT") {
            const std::string text = args.size() >= 2 ? args.substr(1, args.size() - 2) : args;
            if (text.rfind("interpreter:", 0) != 0) op = text;
        } else if (name == "USE_LENGTH_UNITS") {
            scale = args.find("INCHES") != std::string::npos ? 25.4 : 1.0;
        } else if (name == "SELECT_TOOL") {
            selected = std::stoi(args);
        } else if (name == "CHANGE_TOOL") {
            tool = selected;
        } else if (name == "SET_FEED_RATE") {
            feed = std::stod(args) * scale;
        } else if (name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED") {
            const auto v = numbers_in(args);
            if (v.size() < 3) throw std::runtime_error("cannot read " + line);
            const std::array<double, 3> q{v[0] * scale, v[1] * scale, v[2] * scale};
            if (known) {
                Move mv;
                mv.rapid = name == "STRAIGHT_TRAVERSE";
                mv.x0 = p[0], mv.y0 = p[1], mv.z0 = p[2], mv.x1 = q[0], mv.y1 = q[1], mv.z1 = q[2];
                mv.tool = tool, mv.feed = mv.rapid ? 0 : feed, mv.op = op;
                out.push_back(mv);
            }
            p = q, known = true;
        } else if (name == "ARC_FEED") {
            // first end, second end, first axis, second axis, rotation, axis end.
            const auto v = numbers_in(args);
            if (v.size() < 6 || !known) throw std::runtime_error("cannot read " + line);
            Move mv;
            mv.rapid = false, mv.arc = true;
            mv.x0 = p[0], mv.y0 = p[1], mv.z0 = p[2];
            mv.x1 = v[0] * scale, mv.y1 = v[1] * scale, mv.cx = v[2] * scale, mv.cy = v[3] * scale, mv.z1 = v[5] * scale;
            const int rot = static_cast<int>(v[4]);
            mv.ccw = rot > 0;
            mv.turns = std::abs(rot) - 1;
            mv.tool = tool, mv.feed = feed, mv.op = op;
            out.push_back(mv);
            p = {mv.x1, mv.y1, mv.z1};
        }
    }
    return out;
}

Sheet sheet_of(const util::OrderedJson& setup) {
    Sheet s;
    s.name = setup.at("name").get<std::string>();
    const auto& st = setup.at("stock");
    s.x0 = st["min"][0].get<double>() * 10, s.y0 = st["min"][1].get<double>() * 10;
    s.x1 = st["max"][0].get<double>() * 10, s.y1 = st["max"][1].get<double>() * 10;
    s.z_top = st["max"][2].get<double>() * 10;
    // A loop's arcs ([x, y, cx, cy, sweep]) as chords no more than kArcSag
    // inside them.
    auto loop = [](const util::OrderedJson& j) {
        std::vector<P2> l;
        for (const auto& p : j) {
            const P2 a{p.at(0).get<double>() * 10, p.at(1).get<double>() * 10};
            l.push_back(a);
            if (p.size() < 5) continue;
            const P2 c{p.at(2).get<double>() * 10, p.at(3).get<double>() * 10};
            const double sweep = p.at(4).get<double>(), r = std::hypot(a.x - c.x, a.y - c.y);
            if (!(r > kArcSag) || !std::isfinite(sweep) || std::abs(sweep) > 2 * kPi + 1e-9)
                throw std::runtime_error("an arc of the laid bodies cannot be read");
            const double step = 2 * std::acos(1 - kArcSag / r), t0 = std::atan2(a.y - c.y, a.x - c.x);
            const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / step)));
            for (int k = 1; k < n; ++k) {
                const double t = t0 + sweep * k / n;
                l.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
            }
        }
        return l;
    };
    if (!setup.contains("bodies"))
        throw std::runtime_error("the CAM dump of " + s.name + " holds no laid bodies (post-gcode --laid-bodies writes them)");
    double bottom = 0;
    for (const auto& b : setup.at("bodies")) {
        Part p;
        p.name = b["name"];
        p.top = b["top"].get<double>() * 10, p.bottom = b["bottom"].get<double>() * 10;
        for (const auto& u : b["up"]) {
            UpFace f{u["z"].get<double>() * 10, {}};
            for (const auto& l : u["loops"]) f.loops.push_back(loop(l));
            p.up.push_back(std::move(f));
        }
        p.outline = loop(b["outline"]);
        for (const auto& h : b["holes"])
            p.holes.push_back({h["x"].get<double>() * 10, h["y"].get<double>() * 10, h["diameter"].get<double>() * 10,
                               h["top"].get<double>() * 10, h["bottom"].get<double>() * 10});
        bottom = std::min(bottom, p.bottom);
        s.parts.push_back(std::move(p));
    }
    s.thickness = -bottom;
    return s;
}

std::string kind_name(Kind k) {
    switch (k) {
        case Kind::RapidIntoMaterial: return "rapid into material";
        case Kind::Gouge: return "cut into a part";
        case Kind::TooDeep: return "too deep";
        case Kind::NotFree: return "part not free";
        case Kind::HoleWrong: return "hole wrong";
        case Kind::DrilledAfterFree: return "drilled after its part came free";
        case Kind::FreedOutOfOrder: return "freed out of order";
        case Kind::OriginOff: return "origin off";
        case Kind::FeedInAir: return "feed in air";
        case Kind::CutsNothing: return "a pass that cuts nothing";
        case Kind::CutBesideFreed: return "a cut beside a free part";
    }
    return "?";
}

bool Result::has(Kind k) const {
    return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.kind == k; });
}

std::string Result::text() const {
    std::map<Kind, int> seen;
    std::string out;
    for (const auto& f : findings)
        if (++seen[f.kind] <= 20) out += kind_name(f.kind) + ": " + f.what + "\n";
    for (const auto& [k, n] : seen)
        if (n > 20) out += util::format("%s: %d more\n", kind_name(k).c_str(), n - 20);
    return out;
}

Result simulate(const Sheet& sheet, const std::vector<Move>& moves, const Options& opt) {
    Result res;
    auto find = [&](Kind k, std::string what) { res.findings.push_back({k, sheet.name + ": " + std::move(what)}); };
    const double underside = -(sheet.thickness + opt.extra_thickness_mm);
    const double through = underside + 0.005;
    Field f(sheet.x0, sheet.y0, sheet.x1, sheet.y1, opt.cell_mm, 0.0, through);

    // The truth: each cell's part (by its underside outline) and the
    // surface a tool may come down to there.
    const std::size_t n = f.z.size();
    std::vector<std::int16_t> owner(n, -1);
    std::vector<float> surface(n, -kNever);
    for (std::size_t k = 0; k < sheet.parts.size(); ++k) {
        const Part& p = sheet.parts[k];
        scan_fill({p.outline}, f.x0, f.y0, f.cell, f.nx, f.ny, [&](int r, int c0, int c1) {
            for (int c = c0; c <= c1; ++c) owner[f.at(c, r)] = static_cast<std::int16_t>(k);
        });
        for (const auto& u : p.up)
            scan_fill(u.loops, f.x0, f.y0, f.cell, f.nx, f.ny, [&](int r, int c0, int c1) {
                for (int c = c0; c <= c1; ++c) surface[f.at(c, r)] = std::max(surface[f.at(c, r)], static_cast<float>(u.z));
            });
    }

    // The holes' fine fields.
    struct HoleField {
        std::size_t part;
        Hole h;
        Field f;
        double done_at = -1;
    };
    std::vector<HoleField> holes;
    for (std::size_t k = 0; k < sheet.parts.size(); ++k)
        for (const auto& h : sheet.parts[k].holes) {
            const double e = h.d / 2 + kHoleMargin;
            holes.push_back({k, h, Field(h.x - e, h.y - e, h.x + e, h.y + e, kHoleCell, 0.0, h.bottom + kHoleTol)});
        }
    // Holes by 20 mm buckets.
    std::map<std::pair<int, int>, std::vector<std::size_t>> buckets;
    auto bucket = [](double v) { return static_cast<int>(std::floor(v / 20.0)); };
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const double e = holes[i].h.d / 2 + kHoleMargin;
        for (int bx = bucket(holes[i].h.x - e); bx <= bucket(holes[i].h.x + e); ++bx)
            for (int by = bucket(holes[i].h.y - e); by <= bucket(holes[i].h.y + e); ++by) buckets[{bx, by}].push_back(i);
    }

    // The run.
    Cuts cuts;
    std::vector<std::string> op_of_time;
    int rapid_hits = 0;
    double deepest = 0;
    std::optional<Pass> pass;
    bool last_in_air = false;  // the pass's last feed ran in air
    auto close_pass = [&] {
        if (pass) res.passes.push_back(*pass);
        pass.reset();
    };
    for (std::size_t t = 0; t < moves.size(); ++t) {
        const Move& m = moves[t];
        op_of_time.push_back(m.op);
        if (m.rapid) {
            close_pass();
            last_in_air = false;
        }
        if (m.tool == 0) continue;
        const auto it = opt.tool_dia_mm.find(m.tool);
        if (it == opt.tool_dia_mm.end()) {
            find(Kind::Gouge, util::format("tool T%d has no diameter in the tool table", m.tool));
            continue;
        }
        const double rad = it->second / 2 - kRTol;
        if (m.rapid) {
            if (std::min(m.z0, m.z1) > kZTol) continue;  // above the top face
            bool hit_once = false;
            pieces(m, [&](double ax, double ay, double bx, double by, double zc, double) {
                if (hit_once) return;
                // Both looks leave out the tool's rim: a rapid down into a
                // cut a few micrometres off its end (a contour entered
                // inside a common line's kerf, their ends printed apart)
                // grazes a hair of board there, as the host allows for.
                auto hit = f.meets(ax, ay, bx, by, rad - kRimTol, zc);
                // What the cells do not see: a sliver between two cuts.
                if (!hit && cuts.stands(ax, ay, bx, by, rad - kRimTol, zc + kZTol, opt.fine_cell_mm, sheet.x0, sheet.y0,
                                        sheet.x1, sheet.y1))
                    hit = zc + kZTol;
                if (hit && rapid_hits++ < 20)
                    find(Kind::RapidIntoMaterial,
                         util::format("move %d (%s): a rapid at Z%.3f through material at Z%.3f near X%.3f Y%.3f", t,
                                      m.op.c_str(), zc, *hit, ax, ay));
                hit_once = hit_once || hit.has_value();
            });
            continue;
        }
        deepest = std::min({deepest, m.z0, m.z1});
        if (!pass) pass = Pass{m.op, t, t, 0.0};
        pass->last = t;
        if (std::min(m.z0, m.z1) > 0 && !opt.air_mm) continue;
        // A short level line from a feed that cut on to the pass's next feed.
        const bool fed_on = t + 1 < moves.size() && !moves[t + 1].rapid && moves[t + 1].tool == m.tool;
        const bool bridge = opt.bridge_mm && !m.arc && std::abs(m.z1 - m.z0) <= 1e-9 && pass->first < t &&
                            !last_in_air && fed_on && std::hypot(m.x1 - m.x0, m.y1 - m.y0) < *opt.bridge_mm;
        bool in_air = false;
        pieces(m, [&](double ax, double ay, double bx, double by, double zc, double ztop) {
            const auto c = f.cut(ax, ay, bx, by, rad, zc, static_cast<double>(t), underside);
            pass->removed_mm = std::max(pass->removed_mm, c.lowered);
            pass->severed += c.severed;
            // Over a cut through, what stands highest is the underside. Air
            // the cells see is looked at again on the fine grid.
            const double material = std::max(underside, c.highest.value_or(underside));
            if (opt.air_mm && !in_air && ztop - material > *opt.air_mm &&
                !cuts.stands(ax, ay, bx, by, rad, ztop - *opt.air_mm, opt.fine_cell_mm, sheet.x0, sheet.y0, sheet.x1, sheet.y1)) {
                in_air = true;
                if (!bridge)
                    find(Kind::FeedInAir, util::format("move %d (%s): a feed at Z%.3f, %.3f mm over the material at Z%.3f near X%.3f Y%.3f",
                                                       t, m.op.c_str(), ztop, ztop - material, material, ax, ay));
            }
            // (z runs one way along a move: the piece's ends in its order)
            if (zc < 0) cuts.add(ax, ay, bx, by, m.z1 < m.z0 ? ztop : zc, m.z1 < m.z0 ? zc : ztop, rad);
            const double lx = std::min(ax, bx) - rad, hx = std::max(ax, bx) + rad;
            const double ly = std::min(ay, by) - rad, hy = std::max(ay, by) + rad;
            std::vector<std::size_t> near;
            for (int qx = bucket(lx); qx <= bucket(hx); ++qx)
                for (int qy = bucket(ly); qy <= bucket(hy); ++qy)
                    if (auto b = buckets.find({qx, qy}); b != buckets.end()) near.insert(near.end(), b->second.begin(), b->second.end());
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            for (auto i : near) {
                HoleField& hf = holes[i];
                const double e = hf.h.d / 2 + kHoleMargin;
                if (hx < hf.h.x - e || lx > hf.h.x + e || hy < hf.h.y - e || ly > hf.h.y + e) continue;
                hf.f.cut(ax, ay, bx, by, rad, zc, static_cast<double>(t));
            }
        });
        last_in_air = in_air;
    }
    close_pass();
    for (const auto& p : res.passes)
        for (const auto& name : opt.must_cut)
            if (p.op.rfind(name, 0) == 0 && (p.removed_mm <= 0.05 || p.severed == 0))
                find(Kind::CutsNothing, util::format("moves %d to %d (%s) lower the board by %.3f mm at most, through at %d cell(s)",
                                                     p.first, p.last, p.op.c_str(), p.removed_mm, static_cast<int>(p.severed)));
    if (deepest < -sheet.thickness - opt.spoil_mm - kZTol)
        find(Kind::TooDeep, util::format("a cut reaches Z%.3f, %.3f mm under the underside (at most %.3f)", deepest,
                                         -sheet.thickness - deepest, opt.spoil_mm));

    // Gouges.
    std::map<std::size_t, int> gouged;
    for (std::size_t i = 0; i < n; ++i)
        if (surface[i] != -kNever && f.z[i] < surface[i] - kZTol) {
            const std::size_t k = owner[i] >= 0 ? static_cast<std::size_t>(owner[i]) : sheet.parts.size();
            if (gouged[k]++ == 0)
                find(Kind::Gouge, util::format("%s cut to Z%.3f under its surface Z%.3f at X%.3f Y%.3f",
                                               k < sheet.parts.size() ? sheet.parts[k].name.c_str() : "a part", f.z[i],
                                               surface[i], f.cx(static_cast<int>(i % f.nx)), f.cy(static_cast<int>(i / f.nx))));
        }

    // Freeing. The material left at a time is every cell not yet cut
    // through; a part is held while its material joins the sheet's edge or
    // another part. Cells are put back latest cut first (union-find): the
    // cell whose return first joins a part to an anchor is the cut that
    // freed it. Material that only a part holds (a corner the tool cannot
    // reach) goes with the part.
    res.freed_at.assign(sheet.parts.size(), -2);
    // Per group (at its root): its part while it holds one part and no
    // edge; once joined, `joined` is set and its part no longer counts.
    std::vector<std::int32_t> up(n, -1);
    std::vector<std::int16_t> part(n, -1);
    std::vector<std::uint8_t> joined(n, 0);
    auto root = [&](std::int32_t a) {
        while (up[a] != a) a = up[a] = up[up[a]];
        return a;
    };
    auto mark = [&](std::int16_t k, double when) {
        if (k >= 0 && res.freed_at[k] == -2) res.freed_at[k] = when;
    };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
        if (f.through_at[i] != kNever) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return f.through_at[a] > f.through_at[b]; });
    auto put_back = [&](std::size_t i, double when) {
        const auto a = static_cast<std::int32_t>(i);
        up[a] = a;
        const int c = static_cast<int>(i % f.nx), r = static_cast<int>(i / f.nx);
        part[a] = owner[i];
        joined[a] = c == 0 || r == 0 || c == f.nx - 1 || r == f.ny - 1;
        if (joined[a]) mark(part[a], when);
        for (auto [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int c2 = c + dc, r2 = r + dr;
            if (c2 < 0 || r2 < 0 || c2 >= f.nx || r2 >= f.ny) continue;
            const std::size_t j = f.at(c2, r2);
            if (up[j] < 0) continue;
            const auto ra = root(a), rb = root(static_cast<std::int32_t>(j));
            if (ra == rb) continue;
            const bool meet = part[ra] >= 0 && part[rb] >= 0 && part[ra] != part[rb];
            const bool now = joined[ra] || joined[rb] || meet;
            if (now && !joined[ra]) mark(part[ra], when);
            if (now && !joined[rb]) mark(part[rb], when);
            up[rb] = ra;
            joined[ra] = now;
            if (part[ra] < 0) part[ra] = part[rb];
        }
    };
    // The material never cut through first, then back in time.
    for (std::size_t i = 0; i < n; ++i)
        if (f.through_at[i] == kNever) put_back(i, -1);
    for (auto i : order) put_back(i, f.through_at[i]);
    for (std::size_t k = 0; k < sheet.parts.size(); ++k)
        if (res.freed_at[k] < 0) {
            res.freed_at[k] = -1;
            find(Kind::NotFree, sheet.parts[k].name + " is still joined at the end");
        }

    // Holes.
    for (const auto& hf : holes) {
        const Hole& h = hf.h;
        const double r = h.d / 2;
        double shallowest = -1e300, deepest_in = 1e300, ring_cut = 1e300, done = -1;
        bool ring = false;
        for (int rr = 0; rr < hf.f.ny; ++rr)
            for (int c = 0; c < hf.f.nx; ++c) {
                const double x = hf.f.cx(c), y = hf.f.cy(rr), d = std::hypot(x - h.x, y - h.y);
                const std::size_t i = hf.f.at(c, rr);
                if (d <= r - kHoleTol) {
                    shallowest = std::max(shallowest, static_cast<double>(hf.f.z[i]));
                    deepest_in = std::min(deepest_in, static_cast<double>(hf.f.z[i]));
                    done = std::max(done, hf.f.through_at[i] == kNever ? 1e300 : static_cast<double>(hf.f.through_at[i]));
                } else if (d >= r + 2 * kHoleTol) {
                    // The wall stands where the coarse truth has the part's top.
                    const int cc = static_cast<int>(std::floor((x - f.x0) / f.cell)), cr = static_cast<int>(std::floor((y - f.y0) / f.cell));
                    if (cc < 0 || cr < 0 || cc >= f.nx || cr >= f.ny) continue;
                    const float s = surface[f.at(cc, cr)];
                    if (s == -kNever || s < h.top - kZTol) continue;
                    // A cell at the part's edge holds some of what lies
                    // beyond it: a hole whose rim meets the edge has its
                    // wall on the part only.
                    if (hf.f.z[i] < h.top - kHoleTol && outline_distance(sheet.parts[hf.part].outline, x, y, x, y) == 0)
                        ring = true, ring_cut = std::min(ring_cut, static_cast<double>(hf.f.z[i]));
                }
            }
        const std::string at = util::format("the Ø%.2f hole of %s at X%.3f Y%.3f (Z%.3f to Z%.3f)", h.d,
                                            sheet.parts[hf.part].name.c_str(), h.x, h.y, h.top, h.bottom);
        if (shallowest > h.bottom + kHoleTol)
            find(Kind::HoleWrong, at + util::format(": not cut to its depth (Z%.3f left)", shallowest));
        else if (deepest_in < h.bottom - kHoleTol)
            find(Kind::HoleWrong, at + util::format(": cut too deep (Z%.3f)", deepest_in));
        if (ring) find(Kind::HoleWrong, at + util::format(": its wall cut (to Z%.3f): wider or off centre", ring_cut));
        const double freed = res.freed_at[hf.part];
        if (shallowest <= h.bottom + kHoleTol && freed >= 0 && done > freed)
            find(Kind::DrilledAfterFree, at + util::format(": finished at move %.0f, its part free at move %.0f", done, freed));
    }

    // Neighbours come free smallest first.
    auto box_of = [](const Part& p) {
        std::array<double, 4> b{1e300, 1e300, -1e300, -1e300};
        for (const auto& q : p.outline) b = {std::min(b[0], q.x), std::min(b[1], q.y), std::max(b[2], q.x), std::max(b[3], q.y)};
        return b;
    };
    for (std::size_t i = 0; i < sheet.parts.size(); ++i)
        for (std::size_t j = 0; j < sheet.parts.size(); ++j) {
            if (res.freed_at[i] < 0 || res.freed_at[j] < 0 || res.freed_at[i] >= res.freed_at[j]) continue;
            const Part& a = sheet.parts[i];
            const Part& b = sheet.parts[j];
            const auto ba = box_of(a), bb = box_of(b);
            const double gx = std::max(ba[0] - bb[2], bb[0] - ba[2]), gy = std::max(ba[1] - bb[3], bb[1] - ba[3]);
            if (std::max(gx, gy) > opt.neighbour_mm) continue;
            if (a.area() > b.area() * (1 + 1e-9) + 0.01)
                find(Kind::FreedOutOfOrder,
                     util::format("%s: %s (%.0f cm²) came free at move %.0f, before its neighbour %s (%.0f cm²) at move %.0f",
                                  op_of_time[static_cast<std::size_t>(res.freed_at[i])].c_str(), a.name.c_str(),
                                  a.area() / 100, res.freed_at[i], b.name.c_str(), b.area() / 100, res.freed_at[j]));
        }

    // No cut beside a part once it is free: from the rapid that ends the
    // pass freeing it, none within `freed_clear_mm`; in that pass, after the
    // move that freed it, no stroke in its kerf band (`freed_band_mm`). A
    // move that only rises where the tool stands leaves the cut.
    if (opt.freed_clear_mm) {
        std::vector<double> free_from(sheet.parts.size(), -1);
        for (std::size_t k = 0; k < sheet.parts.size(); ++k) {
            if (res.freed_at[k] < 0) continue;
            std::size_t t = static_cast<std::size_t>(res.freed_at[k]);
            while (t < moves.size() && !moves[t].rapid) ++t;
            free_from[k] = static_cast<double>(t);
        }
        std::vector<bool> told(sheet.parts.size(), false);
        for (std::size_t t = 0; t < moves.size(); ++t) {
            const Move& m = moves[t];
            if (m.rapid || m.tool == 0 || std::min(m.z0, m.z1) >= -kZTol) continue;
            if (!m.arc && m.x0 == m.x1 && m.y0 == m.y1 && m.z1 >= m.z0) continue;
            const auto it = opt.tool_dia_mm.find(m.tool);
            if (it == opt.tool_dia_mm.end()) continue;
            for (std::size_t k = 0; k < sheet.parts.size(); ++k) {
                if (told[k] || res.freed_at[k] < 0 || res.freed_at[k] >= static_cast<double>(t)) continue;
                const bool in_pass = free_from[k] > static_cast<double>(t);
                const double reach = it->second / 2 + (in_pass ? opt.freed_band_mm : *opt.freed_clear_mm);
                const auto b = box_of(sheet.parts[k]);
                double near = 1e300;
                pieces(m, [&](double ax, double ay, double bx, double by, double zc, double) {
                    if (zc >= -kZTol) return;
                    if (std::min(ax, bx) > b[2] + reach || std::max(ax, bx) < b[0] - reach || std::min(ay, by) > b[3] + reach ||
                        std::max(ay, by) < b[1] - reach)
                        return;
                    near = std::min(near, outline_distance(sheet.parts[k].outline, ax, ay, bx, by));
                });
                if (near < reach - 1e-6) {
                    told[k] = true;
                    find(Kind::CutBesideFreed, util::format("move %d (%s, X%.3f Y%.3f to X%.3f Y%.3f): the tool's edge %.3f mm from %s, free since move %.0f%s", t,
                                                             m.op.c_str(), m.x0, m.y0, m.x1, m.y1, near - it->second / 2,
                                                             sheet.parts[k].name.c_str(), res.freed_at[k],
                                                             in_pass ? " (in the pass that freed it)" : ""));
                }
            }
        }
    }

    // The origin.
    if (opt.parts_corner_mm) {
        double lx = 1e300, ly = 1e300, top = -1e300;
        for (const auto& p : sheet.parts) {
            for (const auto& q : p.outline) lx = std::min(lx, q.x), ly = std::min(ly, q.y);
            top = std::max(top, p.top);
        }
        if (std::abs(lx - opt.parts_corner_mm->x) > 0.01 || std::abs(ly - opt.parts_corner_mm->y) > 0.01 || std::abs(top) > 0.01)
            find(Kind::OriginOff, util::format("the parts' lower-left corner lies at X%.3f Y%.3f, their top at Z%.3f; "
                                               "expected X%.3f Y%.3f Z0",
                                               lx, ly, top, opt.parts_corner_mm->x, opt.parts_corner_mm->y));
    }
    return res;
}

}  // namespace morvel::gcode_sim
