// A small cabinet built with the host calls the builders use: panels from
// sketches on offset origin planes, hinge cups and shelf-pin holes cut by one
// feature each. Shared by the driver's sample and the modelling benchmark.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/fusion/brep.h"

#include "host/fusion/design.h"

namespace host::fusion::sample {

struct CarcassSpec {
    double width = 60, height = 72, depth = 56, thickness = 1.8, back = 0.8;
    double x = 0;             // left edge in the component
    bool shelf = false;       // a sixth panel
    bool door = false;        // a door with two hinge cups
    int pin_rows = 20;        // per column; two columns per side
    bool pins_both_sides = false;
};

// One hole cut into a panel: its kind ("shelf_pin" or "hinge_cup"), its
// centre on the face it opens on, in the component's frame, its diameter
// and depth (cm), so that a caller can record it as a machining feature.
struct Hole {
    Ptr<BRepBody> body;
    std::string kind;
    std::array<double, 3> centre{};
    double dia = 0;
    double depth = 0;
};

struct CarcassStats {
    int booleans = 0;             // cut features that ran
    double boolean_seconds = 0;   // time spent in those cut features
    double profile_seconds = 0;   // time spent computing the holes' profiles
    std::vector<Hole> holes;      // every hole cut, in cutting order
};

// Builds one carcass into `comp`; returns what it did.
CarcassStats build_carcass(const Ptr<Component>& comp, const CarcassSpec& spec);

}  // namespace host::fusion::sample
