#include "orvane/nest_frame.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "util/format.h"
#include "util/numeric.h"

namespace orvane::nest_frame {

namespace {

int quarter(long long turns) { return static_cast<int>(util::floormod(static_cast<std::int64_t>(turns), std::int64_t{4})); }

Vec3 axis_vector(int axis, double sign) {
    Vec3 v{0.0, 0.0, 0.0};
    v[static_cast<std::size_t>(axis)] = sign;
    return v;
}

std::optional<Corner> corner_of(const util::OrderedJson& rec, const char* key) {
    auto it = rec.find(key);
    if (it == rec.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    Corner c{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = (*it)[i];
        if (!e.is_number()) return std::nullopt;
        c[i] = e.get<double>();
        if (!std::isfinite(c[i])) return std::nullopt;
    }
    return c;
}

std::optional<Placement> refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

}  // namespace

Placement placement(const Corner& bmin, const Corner& bmax, bool flipped, long long turns) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(bmin[i]) || !std::isfinite(bmax[i]))
            throw std::invalid_argument("part box: a corner is not a finite number");
        if (bmax[i] < bmin[i])
            throw std::invalid_argument(util::format("part box: its high corner lies below its low one on axis %d",
                                                     static_cast<int>(i)));
    }
    return Placement{bmin, bmax, dxf::canonical_frame(bmin, bmax), flipped, quarter(turns)};
}

int seen_side(const PanelFrame& f) {
    // (u, v, t) is an even permutation of (x, y, z) exactly when v follows u cyclically.
    return (f.v_axis - f.u_axis + 3) % 3 == 1 ? 1 : -1;
}

bool flipped_for(const PanelFrame& f, int up_side) { return up_side != 0 && (up_side > 0 ? 1 : -1) != seen_side(f); }

int up_side(const Placement& p) { return p.flipped ? -seen_side(p.frame) : seen_side(p.frame); }

std::pair<double, double> footprint(const Placement& p) {
    return p.turns % 2 ? std::pair{p.frame.fh, p.frame.fw} : std::pair{p.frame.fw, p.frame.fh};
}

std::pair<double, double> place_uv(const Placement& p, double u, double v) {
    const double vv = p.flipped ? p.frame.fh - v : v;
    return dxf::placed_uv(u, vv, p.frame.fw, p.frame.fh, p.turns);
}

Vec3 place_point(const Placement& p, const Vec3& point) {
    const auto& f = p.frame;
    const auto d = [&](int axis) {
        const auto i = static_cast<std::size_t>(axis);
        return point[i] - p.bmin[i];
    };
    const auto [x, y] = place_uv(p, d(f.u_axis), d(f.v_axis));
    const double t = d(f.t_axis);
    return {x, y, up_side(p) > 0 ? t : f.thickness - t};
}

LayAxes lay_axes(const Placement& p) {
    const auto& f = p.frame;
    return {axis_vector(f.u_axis, 1.0), axis_vector(f.v_axis, p.flipped ? -1.0 : 1.0),
            axis_vector(f.t_axis, static_cast<double>(up_side(p)))};
}

std::string board_edges(const Placement& p, std::string_view sides) {
    // Each letter names the middle of one edge of the face; the side of the
    // footprint that point lands on is the letter on the board.
    const double fw = p.frame.fw, fh = p.frame.fh;
    // The record's width is the box's u; turned (the own width, the first
    // face axis, is v) its N is the own E and its E the own S.
    const bool turned = p.frame.u_axis > p.frame.v_axis;
    // A panel standing in y-z (a side, divider or gable) is seen in its own
    // frame with its front (y low, the edge its plate holes and pins are set
    // back from) at E: its width, along y, runs from the back to the front.
    const bool width_from_back = p.frame.t_axis == 0;
    const double w = footprint(p).first;
    std::string seen;
    for (char raw : sides) {
        const char c = static_cast<char>(raw >= 'a' && raw <= 'z' ? raw - 'a' + 'A' : raw);
        double u = fw / 2, v = fh / 2;
        if (c == 'N' || c == 'S')
            v = (c == 'N') != (turned && width_from_back) ? fh : 0.0;
        else if (c == 'E' || c == 'W')
            u = (c == 'E') != (turned || width_from_back) ? fw : 0.0;
        else
            continue;
        const auto [x, y] = place_uv(p, u, v);
        const char side = x == 0.0 ? 'W' : x == w ? 'E' : y == 0.0 ? 'S' : 'N';
        if (seen.find(side) == std::string::npos) seen.push_back(side);
    }
    std::string out;
    for (char c : std::string_view("NESW"))
        if (seen.find(c) != std::string::npos) out.push_back(c);
    return out;
}

const char* u_axis_on_sheet(long long turns) { return quarter(turns) % 2 ? "y" : "x"; }

std::optional<Placement> from_nest_record(const util::OrderedJson& rec, std::string* why) {
    if (!rec.is_object()) return refuse(why, "the nest record is not an object");
    if (auto it = rec.find("frame"); it != rec.end() && it->is_string() && it->get<std::string>() == EDGE_FRAME)
        return refuse(why, "the part was laid by its longest edge (its body does not lie square in its box)");
    const auto bmin = corner_of(rec, "bmin"), bmax = corner_of(rec, "bmax");
    if (!bmin || !bmax) return refuse(why, "the nest record holds no box of three finite numbers per corner");
    long long turns = 0;
    if (auto it = rec.find("turns"); it != rec.end() && !it->is_null()) {
        if (it->is_boolean())
            turns = it->get<bool>() ? 1 : 0;
        else if (it->is_number_integer())
            turns = it->get<long long>();
        else
            return refuse(why, "the nest record's turns is not a whole number: " + it->dump());
    } else if (auto r = rec.find("rotated"); r != rec.end() && r->is_boolean() && r->get<bool>()) {
        turns = 1;
    }
    bool flipped = false;
    if (auto it = rec.find("flipped"); it != rec.end() && !it->is_null()) {
        if (!it->is_boolean()) return refuse(why, "the nest record's flipped is not a boolean: " + it->dump());
        flipped = it->get<bool>();
    }
    try {
        return placement(*bmin, *bmax, flipped, turns);
    } catch (const std::invalid_argument& e) {
        return refuse(why, e.what());
    }
}

}  // namespace orvane::nest_frame
