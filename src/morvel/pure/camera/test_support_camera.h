// Scenes for the camera planner's tests and benchmarks: box lists of the
// kitchen shapes the planner must read, built from plain cabinets.
//
// Every carcass is 60 cm deep; base units stand 90 cm high on the floor at
// z = 0, tall units 220 cm, wall units hang from 145 to 215 cm, 35 cm deep,
// against the wall behind their run.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "morvel/pure/camera/camera.h"

namespace morvel::camera::test {

struct Scene {
    std::string name;
    std::vector<WorldBox> boxes;
    std::vector<std::string> names;

    void add(const std::string& n, const WorldBox& b) {
        boxes.push_back(b);
        names.push_back(n);
    }
};

// A box from its minimum corner and its size.
inline WorldBox box_at(double x, double y, double z, double w, double d, double h) { return {x, y, z, x + w, y + d, z + h}; }

// `count` units of width `w`, 60 cm deep, side by side along x (run_x) or
// y (run_y) from the corner (x0, y0).
inline void run_along(Scene& s, char axis, const std::string& tag, double x0, double y0, int count, double w,
                      double h) {
    for (int i = 0; i < count; ++i) {
        const WorldBox b = axis == 'x' ? box_at(x0 + i * w, y0, 0.0, w, 60.0, h) : box_at(x0, y0 + i * w, 0.0, 60.0, w, h);
        s.add(tag + std::to_string(i + 1), b);
    }
}
inline void run_x(Scene& s, const std::string& tag, double x0, double y0, int count, double w = 60.0,
                  double h = 90.0) {
    run_along(s, 'x', tag, x0, y0, count, w, h);
}
inline void run_y(Scene& s, const std::string& tag, double x0, double y0, int count, double w = 60.0,
                  double h = 90.0) {
    run_along(s, 'y', tag, x0, y0, count, w, h);
}
// Wall units over a run along x whose back is at y = back (the units hang
// from back to back + 35 when `north` is false, from back - 35 to back when
// true).
inline void uppers_x(Scene& s, const std::string& tag, double x0, double back, int count, bool north,
                     double w = 60.0) {
    for (int i = 0; i < count; ++i)
        s.add(tag + std::to_string(i + 1), box_at(x0 + i * w, north ? back - 35.0 : back, 145.0, w, 35.0, 70.0));
}

// One run along the south wall, its tie broken by the wall units behind it.
inline Scene straight() {
    Scene s{"straight", {}, {}};
    run_x(s, "Base_", 0, 0, 5);
    uppers_x(s, "Wall_", 0, 0, 5, false);
    return s;
}

// A run along the south wall and one up the west wall, meeting at a corner unit.
inline Scene l_shape() {
    Scene s{"l", {}, {}};
    run_x(s, "S_", 0, 0, 5);
    run_y(s, "W_", 0, 60, 4);
    return s;
}

// Three runs: the south wall with a tall unit at its east end, the west and
// the east walls; the pocket between them 240 cm across.
inline Scene u_shape() {
    Scene s{"u", {}, {}};
    run_x(s, "S_", 0, 0, 5);
    s.add("Tall_1", box_at(300, 0, 0, 60, 60, 220));
    run_y(s, "W_", 0, 60, 4);
    run_y(s, "E_", 300, 60, 4);
    return s;
}

// Two rows facing each other across a 120 cm corridor.
inline Scene galley() {
    Scene s{"galley", {}, {}};
    run_x(s, "S_", 0, 0, 5);
    run_x(s, "N_", 0, 180, 5);
    return s;
}

// A wall run with its wall units, and a free-standing island in front of it.
inline Scene island_and_wall() {
    Scene s{"island", {}, {}};
    run_x(s, "Base_", 0, 0, 7);
    uppers_x(s, "Wall_", 0, 0, 7, false);
    for (int i = 0; i < 4; ++i) s.add("Island_" + std::to_string(i + 1), box_at(90 + i * 60, 200, 0, 60, 90, 90));
    return s;
}

// Three parallel runs along x: no shape the classifier names.
inline Scene multi() {
    Scene s{"multi", {}, {}};
    run_x(s, "A_", 0, 0, 5);
    run_x(s, "B_", 0, 150, 4);
    run_x(s, "C_", 0, 300, 5);
    return s;
}

inline Scene empty() { return {"empty", {}, {}}; }

// Two walls and nothing else.
inline Scene walls_only() {
    Scene s{"walls", {}, {}};
    s.add("Wall_S", box_at(0, -10, 0, 400, 10, 250));
    s.add("Wall_W", box_at(-10, 0, 0, 10, 300, 250));
    return s;
}

// A whole kitchen modelled as one grouped component: one big box.
inline Scene grouped() {
    Scene s{"grouped", {}, {}};
    s.add("Kitchen", box_at(0, 0, 0, 360, 300, 220));
    return s;
}

// A run record with the fields the station and shot code read; front_lo,
// front_hi and depth follow from the rect.
inline Run make_run(char axis, Vec2 span, double front, Vec2 normal, Box rect, double z0 = 0, double z1 = 90,
                    const std::string& label = "") {
    Run r;
    r.axis = axis;
    r.span = span;
    r.length = span[1] - span[0];
    r.front = front;
    r.normal = normal;
    r.rect = rect;
    r.z0 = z0;
    r.z1 = z1;
    r.front_lo = axis == 'x' ? rect[1] : rect[0];
    r.front_hi = axis == 'x' ? rect[3] : rect[2];
    r.depth = r.front_hi - r.front_lo;
    r.members = {0};
    r.label = label;
    return r;
}

inline RunPtr ptr(const Run& r) { return std::make_shared<const Run>(r); }

// A layout made by hand from run records (islands flagged as such); the room
// is the runs' and walls' bounding rect.
inline Layout layout_of(std::vector<Run> runs, std::vector<Run> islands = {}, std::vector<Box> walls = {}) {
    Layout l;
    std::vector<Box> rs;
    for (auto& r : runs) {
        rs.push_back(r.rect);
        l.runs.push_back(ptr(r));
    }
    for (auto& r : islands) {
        r.island = true;
        rs.push_back(r.rect);
        l.islands.push_back(ptr(r));
    }
    rs.insert(rs.end(), walls.begin(), walls.end());
    l.walls = std::move(walls);
    if (!rs.empty()) {
        l.room = _bbox_of(rs);
        l.centroid = Vec2{((*l.room)[0] + (*l.room)[2]) * 0.5, ((*l.room)[1] + (*l.room)[3]) * 0.5};
        l.type = "straight";
    }
    return l;
}

inline std::vector<Scene> all_scenes() {
    return {straight(), l_shape(), u_shape(), galley(), island_and_wall(), multi(), empty(), walls_only(), grouped()};
}

// An open hall 20 m long: two long runs facing each other 4 m apart, with
// two islands between them (the benchmark's large case).
inline Scene open_hall() {
    Scene s{"hall", {}, {}};
    run_x(s, "S_", 0, 0, 33);
    uppers_x(s, "SW_", 0, 0, 33, false);
    run_x(s, "N_", 0, 460, 33);
    uppers_x(s, "NW_", 0, 520, 33, true);
    for (int i = 0; i < 5; ++i) s.add("IslA_" + std::to_string(i + 1), box_at(300 + i * 60, 215, 0, 60, 90, 90));
    for (int i = 0; i < 5; ++i) s.add("IslB_" + std::to_string(i + 1), box_at(1300 + i * 60, 215, 0, 60, 90, 90));
    return s;
}

}  // namespace morvel::camera::test
