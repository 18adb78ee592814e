#include "host/cam/pass_sides.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/cam/frames.h"
#include "host/cam/vertical_probe.h"
#include "host/fusion/internal.h"

namespace host::cam::detail {

std::vector<motion::PassSides> pass_sides(const SetupState& setup, const Frame& f, const std::vector<motion::Path>& paths,
                                          double radius, const motion::Floors& floors) {
    const gp_Trsf to_wcs = world_to_wcs(f);
    struct Laid {
        TopoDS_Shape shape;
        Bnd_Box box;
        double z = 0;
        VerticalProbe* probe = nullptr;
    };
    LaidProbes own;
    LaidProbes& probes = f.probes ? *f.probes : own;
    std::vector<Laid> laid;
    for (const auto& body : bodies_of(setup)) {
        Laid l;
        l.shape = moved(fusion::detail::shape_of(*body), to_wcs * body_to_world(*body));
        BRepBndLib::Add(l.shape, l.box);
        if (!l.box.IsVoid()) {
            double x0, y0, z0, x1, y1, z1;
            l.box.Get(x0, y0, z0, x1, y1, z1);
            l.z = (z0 + z1) / 2;
        }
        laid.push_back(std::move(l));
    }
    auto body_at = [&](double x, double y) {
        for (std::size_t i = 0; i < laid.size(); ++i) {
            Laid& l = laid[i];
            if (l.box.IsVoid() || l.box.IsOut(gp_Pnt(x, y, l.z))) continue;
            if (!l.probe) l.probe = &probes.of(l.shape);
            if (l.probe->inside(x, y, l.z, 1e-7)) return static_cast<int>(i);
        }
        return -1;
    };
    // Whether the waste at (x, y) reaches the stock's edge along an axis
    // with no body within a tool's width of the way and no cut through
    // across it: a strip between two bodies' kerfs that a pass running past
    // a corner cuts through holds nothing to the sheet, however clear of
    // the bodies it runs.
    auto frame_waste = [&](double x, double y) {
        const double reach = 2 * radius + 0.01;
        const double to[4][2] = {{f.stock_min[0], y}, {f.stock_max[0], y}, {x, f.stock_min[1]}, {x, f.stock_max[1]}};
        for (const auto& e : to) {
            const double x0 = std::min(x, e[0]), x1 = std::max(x, e[0]), y0 = std::min(y, e[1]), y1 = std::max(y, e[1]);
            bool clear = true;
            for (const auto& l : laid) {
                if (l.box.IsVoid()) continue;
                double bx0, by0, bz0, bx1, by1, bz1;
                l.box.Get(bx0, by0, bz0, bx1, by1, bz1);
                if (bx0 - reach < x1 && bx1 + reach > x0 && by0 - reach < y1 && by1 + reach > y0) {
                    clear = false;
                    break;
                }
            }
            // Looked at every half radius: no cut through is narrower than
            // the tool.
            const double len = std::hypot(e[0] - x, e[1] - y);
            const int steps = std::max(1, static_cast<int>(std::ceil(len / std::max(radius / 2, 0.01))));
            for (int k = 0; clear && k <= steps; ++k)
                if (floors.cut_to(x + (e[0] - x) * k / steps, y + (e[1] - y) * k / steps, 1e-3, floors.bottom())) clear = false;
            if (clear) return true;
        }
        return false;
    };
    auto side_at = [&](double x, double y) {
        const int k = body_at(x, y);
        return k >= 0 ? k : floors.cut_to(x, y, 1e-3, floors.bottom()) ? -3 : frame_waste(x, y) ? -1 : -2;
    };
    constexpr double kBeyond = 0.02;
    std::vector<motion::PassSides> out;
    for (const auto& p : paths) {
        // The sides seen, most telling first.
        auto rank = [](int k) { return k >= 0 ? 3 : k == -2 ? 2 : k == -1 ? 1 : 0; };
        motion::PassSides s{-3, -3};
        const double len = p.length();
        for (double f : {0.5, 0.25, 0.75}) {
            if (len <= 0) break;
            // The way's direction there, from points just before and after.
            const double at = f * len, d = std::min(0.01, len / 4);
            const motion::P2 a = motion::point_at(p, at - d), b = motion::point_at(p, at + d), c = motion::point_at(p, at);
            const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
            if (l <= 0) continue;
            const double nx = -dy / l * (radius + kBeyond), ny = dx / l * (radius + kBeyond);
            const int left = side_at(c.x + nx, c.y + ny), right = side_at(c.x - nx, c.y - ny);
            if (rank(left) > rank(s.a)) s.a = left;
            if (rank(right) > rank(s.b)) s.b = right;
        }
        // A pass of several straight strokes, each along the edge of a body
        // of its own (the joint of two parts across a gap: along the one
        // and back along the other), joins those two bodies.
        if (p.segs.size() > 1) {
            std::vector<int> along;
            double at = 0;
            for (const auto& seg : p.segs) {
                const double mid = at + seg.length / 2;
                at += seg.length;
                if (seg.arc || seg.length <= 4 * kBeyond) continue;
                const double l = seg.length, nx = -(seg.by - seg.ay) / l * (radius + kBeyond), ny = (seg.bx - seg.ax) / l * (radius + kBeyond);
                const motion::P2 c = motion::point_at(p, mid);
                for (const int k : {side_at(c.x + nx, c.y + ny), side_at(c.x - nx, c.y - ny)})
                    if (k >= 0 && std::find(along.begin(), along.end(), k) == along.end()) along.push_back(k);
            }
            if (along.size() == 2) s.a = along[0], s.b = along[1];
        }
        // The bodies within a cutter's width of the tool's way, by their
        // boxes, the way looked at every 0.02 cm.
        const int steps = std::max(1, static_cast<int>(std::ceil(len / 0.02)));
        std::vector<motion::P2> way(static_cast<std::size_t>(steps) + 1);
        for (int k = 0; k <= steps; ++k) way[static_cast<std::size_t>(k)] = motion::point_at(p, len * k / steps);
        for (std::size_t i = 0; i < laid.size(); ++i) {
            if (laid[i].box.IsVoid()) continue;
            double bx0, by0, bz0, bx1, by1, bz1;
            laid[i].box.Get(bx0, by0, bz0, bx1, by1, bz1);
            for (const motion::P2& q : way) {
                if (std::hypot(std::max({bx0 - q.x, 0.0, q.x - bx1}), std::max({by0 - q.y, 0.0, q.y - by1})) < 3 * radius - 1e-6) {
                    s.near.push_back(static_cast<int>(i));
                    break;
                }
            }
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace host::cam::detail
