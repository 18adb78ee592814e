// What the camera and capture tests share: the active document's design,
// a projection of world points into a view's pixels worked out here from the
// camera's read-back (not from the host's framing code), and PNG files
// decoded by PIL.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/viewport.h"
#include "host/fusion/design.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"
#include "testing/testing.h"

namespace host::testing_view {

using host::core::Application;
using host::core::Camera;
using host::core::CameraTypes;
using host::core::Viewport;
using host::fusion::Design;
using V3 = std::array<double, 3>;
using host::Ptr;

// The design of the active document, which the viewport shows.
inline Ptr<Design> active_design() {
    auto doc = Application::get()->activeDocument();
    return Design::cast(doc->products()->itemByProductType("DesignProductType"));
}

// A fresh host (from `profile`) with its active design and viewport.
struct ViewTest : ::testing::Test {
    void SetUp() override { reset(); }
    void reset(const nlohmann::json& profile = nlohmann::json::object()) {
        host::test::reset(profile);
        design = active_design();
        vp = Application::get()->activeViewport();
    }
    Ptr<Design> design;
    Ptr<Viewport> vp;
};

inline V3 v3(const Ptr<host::core::Point3D>& p) { return {p->x(), p->y(), p->z()}; }
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 unit(const V3& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// Pixel position (x right, y down, pixel centres at +0.5) of a world point
// in a view of w x h pixels: the perspective angle is the full horizontal
// one, the extents half the view's width at the target.
struct Projector {
    V3 eye, target, d, u, r;
    bool ortho;
    double tan_half, extents;
    int w, h;
    Projector(const Ptr<Camera>& cam, int width, int height) : w(width), h(height) {
        eye = v3(cam->eye());
        target = v3(cam->target());
        d = unit(sub(target, eye));
        auto up = cam->upVector();
        V3 u0{up->x(), up->y(), up->z()};
        const double k = dot(u0, d);
        u = unit({u0[0] - k * d[0], u0[1] - k * d[1], u0[2] - k * d[2]});
        r = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
        ortho = cam->cameraType() == CameraTypes::OrthographicCameraType;
        tan_half = std::tan(cam->perspectiveAngle() / 2);
        extents = cam->viewExtents();
    }
    std::array<double, 2> operator()(const V3& p) const {
        const double aspect = static_cast<double>(w) / h;
        double sx, sy;  // -1..1 across the view
        if (ortho) {
            const V3 q = sub(p, target);
            sx = dot(q, r) / extents;
            sy = dot(q, u) / (extents / aspect);
        } else {
            const V3 q = sub(p, eye);
            const double depth = dot(q, d);
            sx = dot(q, r) / depth / tan_half;
            sy = dot(q, u) / depth / (tan_half / aspect);
        }
        return {w / 2.0 * (1 + sx), h / 2.0 * (1 - sy)};
    }
};

// The 8 corners of an axis-aligned box.
inline std::vector<V3> corners(const V3& lo, const V3& hi) {
    std::vector<V3> out;
    for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
    return out;
}

// A PNG as PIL reads it: size and RGB bytes, rows from the top.
struct Image {
    int w = 0, h = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * w + x) * 3;
    }
};

inline Image read_png(const std::filesystem::path& png, const std::filesystem::path& scratch) {
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
        "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\nprint(im.size[0], im.size[1], im.mode)\n";
    auto r = morvel::test::run_program({morvel::test::SYSTEM_PYTHON, "-c", script, png.string(), scratch.string()}, false);
    Image img;
    if (r.status != 0) {
        ADD_FAILURE() << "PIL cannot read " << png << ": " << r.errors;
        return img;
    }
    std::istringstream(r.output) >> img.w >> img.h;
    std::ifstream in(scratch, std::ios::binary);
    img.rgb.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(img.rgb.size(), static_cast<std::size_t>(img.w) * img.h * 3);
    return img;
}

}  // namespace host::testing_view
