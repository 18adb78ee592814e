// Fixtures of the CAM tests: a design with panels drilled, recessed and
// grooved as the builders make them, the document's CAM product, the host's
// shipped tools, setups whose work origin is the stock's top lower-left
// corner, and operations written through the public API.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/cam/cam.h"
#include "host/cam/internal.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace host::camtest {

using host::ErrorKind;
using host::HostError;
using host::Ptr;
using namespace host::cam;
namespace fusion = host::fusion;
namespace motion = host::cam::motion;

// A sketch on a new plane offset z from the component's XY plane.
Ptr<fusion::Sketch> sketch_at(const Ptr<fusion::Component>& c, double z);
// A box body from z0 up by h.
Ptr<fusion::BRepBody> panel(const Ptr<fusion::Component>& c, double x0, double y0, double x1, double y1, double z0,
                            double h, const std::string& name);
// Cuts a round hole of diameter d, `depth` deep, down from the height `top`.
void bore(const Ptr<fusion::BRepBody>& b, double cx, double cy, double d, double top, double depth);
// Cuts a rectangle, `depth` deep, down from the height `top`.
void recess(const Ptr<fusion::BRepBody>& b, double x0, double y0, double x1, double y1, double top, double depth);
// An edge of the body's lowest horizontal face, on its outer loop (outer
// true) or on its first inner loop.
Ptr<fusion::BRepEdge> bottom_edge(const Ptr<fusion::BRepBody>& b, bool outer = true);
// The body's horizontal face at height z.
Ptr<fusion::BRepFace> face_at(const Ptr<fusion::BRepBody>& b, double z);

// The kind of HostError fn throws; nullopt when it throws none.
template <class F>
std::optional<ErrorKind> error_kind(F&& fn) {
    try {
        fn();
    } catch (const HostError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Every test starts with a fresh host (of `profile()`), a design and its CAM
// product.
class CamTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual nlohmann::json profile() const { return nlohmann::json::object(); }
    // Starts again on a fresh host of profile `p` (tables over profiles).
    void restart(const nlohmann::json& p);

    Ptr<fusion::Design> design;
    Ptr<fusion::Component> root;
    Ptr<CAM> cam;

    // The shipped tool numbered n.
    Ptr<Tool> tool(int n);
    // A milling setup of the bodies, its origin the stock's top lower-left
    // corner, the model's axes.
    Ptr<cam::Setup> setup(const std::vector<Ptr<Base>>& models);
    // Writes an expression; fails the test when it is refused.
    static void set(const Ptr<CAMParameters>& p, const std::string& name, const std::string& expr);
    // An operation of `strategy` in the setup, with the tool, no stock to
    // leave, and `params` written in order; `geometry` as chain selections
    // (one each) of "contours", or pocket/face selections of "pockets";
    // `tab_points` the picked points of "tabPositions".
    struct Geometry {
        std::vector<std::vector<Ptr<Base>>> chains;
        std::vector<Ptr<Base>> pockets, faces;
        std::vector<Ptr<Base>> tab_points;
    };
    Ptr<Operation> operation(const Ptr<cam::Setup>& s, const std::string& strategy, const Ptr<Tool>& t,
                             const std::vector<std::pair<std::string, std::string>>& params, const Geometry& g = {});
    // Generates the operation's toolpath at once.
    void generate(const Ptr<Base>& what);
};

// The moves of a toolpath at or below a height, as (from, move) pairs.
struct Step {
    motion::V3 from;
    motion::Move move;
};
std::vector<Step> steps_of(const motion::Toolpath& t);

}  // namespace host::camtest
