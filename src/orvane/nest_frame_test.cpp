// CTest label: machining_records
// The frame rule of nested parts against the geometry it stands for: every
// box orientation, flipped or not, at every quarter turn, placed as a rigid
// turn of the part; banded edges landing where their edge lies; the left
// side of the driver's cabinet; nest records read back.
#include "orvane/nest_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nf = orvane::nest_frame;
using ordered_json = util::OrderedJson;

namespace {

struct BoxCase {
    const char* what;
    nf::Vec3 dims;
    int seen;  // the t face that looks up unflipped
};

// One box of each axis order (a panel 1.8 thick), away from the origin.
const BoxCase kBoxes[] = {
    {"shelf lying, wide", {60, 40, 1.8}, 1},   // u x, v y, t z
    {"shelf lying, deep", {40, 60, 1.8}, -1},  // u y, v x
    {"side standing", {1.8, 56, 72}, -1},      // u z, v y, t x
    {"side lying long", {1.8, 72, 56}, 1},     // u y, v z
    {"door", {60, 1.8, 72}, 1},                // u z, v x, t y
    {"drawer front", {80, 1.8, 20}, -1},       // u x, v z
};
const nf::Corner kAt{5, -3, 10};

nf::Corner high_of(const nf::Vec3& dims) { return {kAt[0] + dims[0], kAt[1] + dims[1], kAt[2] + dims[2]}; }

double dot(const nf::Vec3& a, const nf::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
nf::Vec3 cross(const nf::Vec3& a, const nf::Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The laid part as a rigid motion: lay the record frame onto the sheet's
// axes, turn counter-clockwise about z, move the box's minimum corner to the
// origin.
struct Motion {
    nf::LayAxes axes;
    int turns;
    nf::Vec3 shift{};
    nf::Vec3 rotate(const nf::Vec3& p) const {
        const nf::Vec3 q{dot(axes.x, p), dot(axes.y, p), dot(axes.z, p)};
        const double c = std::round(std::cos(turns * std::numbers::pi / 2)), s = std::round(std::sin(turns * std::numbers::pi / 2));
        return {c * q[0] - s * q[1], s * q[0] + c * q[1], q[2]};
    }
    nf::Vec3 operator()(const nf::Vec3& p) const {
        const auto r = rotate(p);
        return {r[0] - shift[0], r[1] - shift[1], r[2] - shift[2]};
    }
};

Motion motion_of(const nf::Placement& p) {
    Motion m{nf::lay_axes(p), p.turns};
    m.shift = {1e300, 1e300, 1e300};
    for (int k = 0; k < 8; ++k) {
        const nf::Vec3 corner{k & 1 ? p.bmax[0] : p.bmin[0], k & 2 ? p.bmax[1] : p.bmin[1],
                              k & 4 ? p.bmax[2] : p.bmin[2]};
        const auto r = m.rotate(corner);
        for (int i = 0; i < 3; ++i) m.shift[i] = std::min(m.shift[i], r[i]);
    }
    return m;
}

std::vector<nf::Placement> every_placement() {
    std::vector<nf::Placement> out;
    for (const auto& b : kBoxes)
        for (bool flipped : {false, true})
            for (int turns = 0; turns < 4; ++turns) out.push_back(nf::placement(kAt, high_of(b.dims), flipped, turns));
    return out;
}

std::string where_of(const nf::Placement& p) {
    return "box " + std::to_string(p.bmax[0] - p.bmin[0]) + " x " + std::to_string(p.bmax[1] - p.bmin[1]) + " x " +
           std::to_string(p.bmax[2] - p.bmin[2]) + (p.flipped ? " flipped" : "") + " turns " + std::to_string(p.turns);
}

TEST(BoxFrame, TheFaceSeenFollowsTheAxisOrder) {
    for (const auto& b : kBoxes) {
        SCOPED_TRACE(b.what);
        const auto p = nf::placement(kAt, high_of(b.dims), false, 0);
        EXPECT_EQ(nf::seen_side(p.frame), b.seen);
        EXPECT_EQ(nf::up_side(p), b.seen);
        EXPECT_EQ(nf::up_side(nf::placement(kAt, high_of(b.dims), true, 0)), -b.seen);
        // The machined face goes up: flipped exactly when it is not the seen one.
        EXPECT_EQ(nf::flipped_for(p.frame, b.seen), false);
        EXPECT_EQ(nf::flipped_for(p.frame, -b.seen), true);
        EXPECT_EQ(nf::flipped_for(p.frame, 0), false);
    }
}

TEST(BoxFrame, PlacementIsTheRigidTurnThatLaysThePart) {
    for (const auto& p : every_placement()) {
        SCOPED_TRACE(where_of(p));
        const auto m = motion_of(p);
        // A turn, not a mirror.
        const auto z = cross(m.axes.x, m.axes.y);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(z[i], m.axes.z[i]);
        // The box lands on the footprint, the machined (up) face on top.
        const auto [w, h] = nf::footprint(p);
        const auto top = m(p.bmax), low = m(p.bmin);
        EXPECT_NEAR(std::max(top[0], low[0]), w, 1e-9);
        EXPECT_NEAR(std::max(top[1], low[1]), h, 1e-9);
        const int t = p.frame.t_axis;
        nf::Vec3 on_up = p.bmin;
        on_up[t] = nf::up_side(p) > 0 ? p.bmax[t] : p.bmin[t];
        EXPECT_NEAR(m(on_up)[2], p.frame.thickness, 1e-9);
        // Every point lies where the rigid motion puts it.
        for (const nf::Vec3& q : {p.bmin, p.bmax, nf::Vec3{7.5, 1.25, 11.0}, nf::Vec3{6.0, -2.5, 10.5}}) {
            const auto want = m(q);
            const auto got = nf::place_point(p, q);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
        }
    }
}

TEST(BoxFrame, BandedEdgesLandWhereTheirEdgeLies) {
    // The cut list names edges in the part's own frame (width along the
    // first face axis in x, y, z order: N its high end of the height, E of
    // the width, but the front, y low, for a panel standing in y-z) and
    // turns the letters a quarter when that width is the shorter side, so
    // that its width is the longer one.
    for (const auto& p : every_placement()) {
        SCOPED_TRACE(where_of(p));
        const int t = p.frame.t_axis;
        const int a = t == 0 ? 1 : 0, b = t == 2 ? 1 : 2;
        const bool turned = p.bmax[a] - p.bmin[a] < p.bmax[b] - p.bmin[b];
        const auto [w, h] = nf::footprint(p);
        for (char own : std::string("NESW")) {
            const int axis = (own == 'N' || own == 'S') ? b : a;
            const bool high = own == 'N' || (own == 'E' && a != 1) || (own == 'W' && a == 1);
            nf::Vec3 mid{(p.bmin[0] + p.bmax[0]) / 2, (p.bmin[1] + p.bmax[1]) / 2, (p.bmin[2] + p.bmax[2]) / 2};
            mid[axis] = high ? p.bmax[axis] : p.bmin[axis];
            const auto at = nf::place_point(p, mid);
            const std::string side = std::abs(at[0]) < 1e-9       ? "W"
                                     : std::abs(at[0] - w) < 1e-9 ? "E"
                                     : std::abs(at[1]) < 1e-9     ? "S"
                                                                  : "N";
            if (side == "N") {
                EXPECT_NEAR(at[1], h, 1e-9);
            }
            const char record = !turned ? own : own == 'N' ? 'W' : own == 'W' ? 'S' : own == 'S' ? 'E' : 'N';
            EXPECT_EQ(nf::board_edges(p, std::string(1, record)), side) << "own " << own;
        }
        EXPECT_EQ(nf::board_edges(p, "wxsne?"), "NESW");
        EXPECT_EQ(nf::board_edges(p, ""), "");
    }
}

TEST(BoxFrame, TheLeftSideOfTheDriversCabinet) {
    // Standing in y-z, front at y = 0, shelf pins on its inner face x = 1.8
    // at y 3.7 and 51.5 (4.5 from the back), banded at the front edge (its
    // own E, the cut list's N). The pins must face up: it lies flipped.
    const nf::Corner lo{0, 0, 0}, hi{1.8, 56, 72};
    const bool flipped = nf::flipped_for(orvane::dxf::canonical_frame(lo, hi), +1);
    ASSERT_TRUE(flipped);
    const auto p = nf::placement(lo, hi, flipped, 1);
    EXPECT_EQ(nf::footprint(p), (std::pair<double, double>{56, 72}));
    const auto front = nf::place_point(p, {1.8, 3.7, 12});
    const auto back = nf::place_point(p, {1.8, 51.5, 12});
    EXPECT_NEAR(front[0], 3.7, 1e-9);
    EXPECT_NEAR(back[0], 51.5, 1e-9);
    EXPECT_NEAR(front[1], 12, 1e-9);
    EXPECT_NEAR(front[2], 1.8, 1e-9);  // on the top face
    EXPECT_EQ(nf::board_edges(p, "N"), "W");  // the band beside the front row, 3.7 from it
    EXPECT_STREQ(nf::u_axis_on_sheet(p.turns), "y");
}

TEST(BoxFrame, ASidesBandLiesOnTheEdgeItsPlateHolesAreSetBackFrom) {
    // A tall side standing in y-z, front at y = 0, with two mounting-plate
    // holes 3.7 behind the front on its inner face; the cut list bands it
    // "N" (its own E, turned a quarter as its width is the shorter side). At
    // every turn, flipped or not, the map's band is the footprint side the
    // body's front lands on, and the side nearest the holes the DXF places.
    const nf::Corner lo{0, 0, 0}, hi{1.6, 59.4, 216.8};
    orvane::dxf::PartFeatures info{lo, hi, {}};
    for (double z : {20.0, 196.0})
        info.feats.push_back(ordered_json::parse(
            R"({"type": "hinge_plate", "center": [1.6, 3.7, )" + std::to_string(z) + R"(], "dia": 0.5, "depth": 1.3})"));
    for (bool flipped : {false, true})
        for (int turns = 0; turns < 4; ++turns) {
            SCOPED_TRACE((flipped ? "flipped, turns " : "turns ") + std::to_string(turns));
            const auto p = nf::placement(lo, hi, flipped, turns);
            const double w = nf::footprint(p).first, h = nf::footprint(p).second;
            const auto side_of = [w, h](double x, double y) {
                const std::pair<double, char> d[] = {{x, 'W'}, {w - x, 'E'}, {y, 'S'}, {h - y, 'N'}};
                return std::min_element(std::begin(d), std::end(d))->second;
            };
            const auto front = nf::place_point(p, {0.8, 0.0, 108.4});
            const std::string band = nf::board_edges(p, "N");
            EXPECT_EQ(band, std::string(1, side_of(front[0], front[1])));
            orvane::dxf::SheetRecord sheet;
            sheet.rectangles.push_back({0, 0, w * 10, h * 10, "Tower_Left_Side", turns, false, flipped});
            const orvane::dxf::FeaturesByRect features{{&sheet.rectangles[0], info}};
            int holes = 0;
            for (const auto& e : orvane::dxf::sheet_entities(sheet, {.features_by_rect = &features}))
                if (const auto* pt = std::get_if<orvane::dxf::Point>(&e)) {
                    ++holes;
                    EXPECT_EQ(std::string(1, side_of(pt->x / 10, pt->y / 10)), band);
                }
            EXPECT_EQ(holes, 2);
        }
}

TEST(BoxFrame, BadBoxesAreRefused) {
    EXPECT_THROW(nf::placement({0, 0, 0}, {1, 1, NAN}, false, 0), std::invalid_argument);
    EXPECT_THROW(nf::placement({0, 0, 2}, {1, 1, 1}, false, 0), std::invalid_argument);
    EXPECT_EQ(nf::placement({0, 0, 0}, {60, 40, 1.8}, false, -1).turns, 3);
    EXPECT_EQ(nf::placement({0, 0, 0}, {60, 40, 1.8}, false, 5).turns, 1);
}

TEST(NestRecord, ReadBack) {
    const auto box = R"("bmin": [5.0, 7.0, 0.0], "bmax": [65.0, 47.0, 1.8])";
    auto rec = [&](const std::string& rest) { return ordered_json::parse("{" + std::string(box) + rest + "}"); };
    struct Case {
        std::string rest;
        std::optional<std::pair<int, bool>> want;  // turns, flipped
        std::string why;                          // part of the reason when refused
    };
    const Case cases[] = {
        {R"(, "rotated": false, "turns": 3, "flipped": true, "flip_axis": "y")", {{3, true}}, ""},
        {R"(, "rotated": true)", {{1, false}}, ""},
        {R"(, "rotated": true, "turns": 0)", {{0, false}}, ""},
        {R"(, "turns": null, "flipped": null)", {{0, false}}, ""},
        {R"(, "turns": 5)", {{1, false}}, ""},
        {R"(, "turns": -1)", {{3, false}}, ""},
        {R"(, "turns": true)", {{1, false}}, ""},
        {R"(, "turns": 1.5)", std::nullopt, "turns"},
        {R"(, "flipped": "yes")", std::nullopt, "flipped"},
        {R"(, "flipped": false, "frame": "edge")", std::nullopt, "longest edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        std::string why;
        auto p = nf::from_nest_record(rec(c.rest), &why);
        ASSERT_EQ(p.has_value(), c.want.has_value()) << why;
        if (p) {
            EXPECT_EQ(p->turns, c.want->first);
            EXPECT_EQ(p->flipped, c.want->second);
            EXPECT_EQ(p->bmin, (nf::Corner{5, 7, 0}));
            EXPECT_EQ(p->frame.fw, 60);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    for (const char* bad : {R"({"turns": 0})", R"({"bmin": [0, 0], "bmax": [1, 1, 1]})",
                            R"({"bmin": [0, 0, "a"], "bmax": [1, 1, 1]})", R"({"bmin": [0, 0, 2], "bmax": [1, 1, 1]})",
                            R"([1, 2])"}) {
        std::string why;
        EXPECT_FALSE(nf::from_nest_record(ordered_json::parse(bad), &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_FALSE(nf::from_nest_record(ordered_json::parse(R"({"turns": 0})")));  // no reason asked for
}

}  // namespace
