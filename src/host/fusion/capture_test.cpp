// CTest label: host_capture
// Images of the viewport, checked by geometry rather than golden pixels:
// pngcheck passes every file and PIL decodes it; a red box is red exactly
// inside its outline as projected here from the camera; markers, styles and
// the Render workspace's background show; captures that cannot be made
// write nothing. And the private X server: only its cookie opens it, and it
// dies with the process that started it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "host/core/materials.h"
#include "host/fusion/capture.h"
#include "host/fusion/render.h"
#include "host/fusion/sketch.h"
#include "host/fusion/test_support_view.h"
#include "host/fusion/x_server.h"
#include "util/files.h"

namespace {

using namespace host::testing_view;
using host::core::Color;
using host::core::ColorProperty;
using host::core::Point3D;
using host::core::Vector3D;
using host::core::VisualStyles;
using host::fusion::BRepBody;
using host::testing_model::box_body;
using morvel::test::run_program;
namespace fs = std::filesystem;
namespace hd = host::fusion::detail;

// Radians in one degree: place() takes its angle in degrees and hands the camera radians, so 60
// becomes about 1.047.
constexpr double DEG = M_PI / 180.0;
// The same numbers as DESIGN_BACKGROUND in capture.h, written out again: if that constant changes,
// the exact comparisons made with is() fail until this one follows.
const unsigned char BG[3] = {236, 239, 243};  // the Design canvas

// The test is relative, so a face in shade still counts: (120, 40, 40) passes, while greys and the
// canvas fail. The sums are made as int, so adding 60 to a high byte does not wrap.
bool red(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
// The window on green keeps the box's own red out, (255, 0, 0) being too low there, and the limit
// on blue keeps out the canvas with its 243.
bool orange(const unsigned char* p) { return p[0] > 200 && p[1] > 80 && p[1] < 180 && p[2] < 90; }
// The last condition rejects a dark shade of red: (65, 0, 0) is below 70 in every channel, but its
// red and blue differ by 65.
bool dark_grey(const unsigned char* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70 && std::abs(p[0] - p[2]) < 25; }
bool is(const unsigned char* p, const unsigned char rgb[3]) { return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]; }

// The convex hull of points, each turn of its boundary to the left
// (monotone chain).
std::vector<std::array<double, 2>> hull(std::vector<std::array<double, 2>> p) {
    // The two passes below rely on this order, by x and then by y.
    std::sort(p.begin(), p.end());
    // Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o
    // to a. For (0,0), (1,0), (1,1) it is 1.
    auto turn = [](auto o, auto a, auto b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); };
    // Room for both passes: the first writes at most n points and the second at most n - 1.
    std::vector<std::array<double, 2>> h(2 * p.size());
    std::size_t k = 0;
    // The first pass builds one side of the hull, dropping the last point while it makes no strict
    // left turn. The "<= 0" also drops repeated points and points in the middle of a straight
    // side, so no edge of zero length reaches hull_distance.
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The second pass walks back from the last but one point. The bound t stops it from removing
    // the end of the first side: with the unit square k is 3 after the first pass, so t is 4 and
    // (1,1) stays. The set must not be empty, as size() - 1 would wrap.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The second pass ends on the starting point again, so the last entry is a repeat and goes.
    h.resize(k - 1);
    return h;
}

// Distance of (x, y) from the boundary of such a hull: negative inside.
double hull_distance(const std::vector<std::array<double, 2>>& poly, double x, double y) {
    bool inside = true;
    double nearest = 1e18;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        // The modulo closes the outline: the last corner is joined to the first.
        const auto a = poly[i], b = poly[(i + 1) % poly.size()];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        // With left turns all round, an inner point is left of every edge, so one edge with the
        // point on its right settles that it is outside. A point on the boundary gives 0 and
        // counts as inside.
        if (ex * (y - a[1]) - ey * (x - a[0]) < 0) inside = false;
        // The foot of the perpendicular as a share of the edge, clamped so that past an end the
        // corner itself is measured. For the edge (0,0) to (10,0) and the point (13,4), t is 1.3,
        // clamped to 1, and the distance is 5. The division needs edges of some length, which
        // hull() ensures.
        const double t = std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - (a[0] + t * ex), y - (a[1] + t * ey)));
    }
    return inside ? -nearest : nearest;
}

// The shared steps of the image tests: red_box() makes the subject, place() commits a camera, and
// shot() saves through the viewport and decodes the file. A Projector is built from the viewport's
// camera, so it has to come after the place() it is meant to match.
struct CaptureTest : ViewTest {
    Ptr<BRepBody> red_box() {
        auto b = box_body(design->rootComponent(), 0, 0, 100, 60, 0, 80, "Red");
        auto lib = Application::get()->materialLibraries()->itemByName("Morvel Host Material Library");
        // The paint is copied into the design first, and the colour is changed on that copy.
        auto paint = design->appearances()->addByCopy(lib->appearances()->itemByName("Paint - Enamel Glossy (White)"), "Red");
        ColorProperty::cast(paint->appearanceProperties()->itemById("generic_diffuse"))->value(Color::create(255, 0, 0));
        b->appearance(paint);
        return b;
    }
    // The ASSERT below needs a function that returns void, and it leaves only place(): when a
    // commit is refused, the calling test carries on with the old camera.
    void place(V3 eye, V3 target, CameraTypes type, double angle_deg = 60, double extents = 110) {
        // Sets every field again for each commit, so the two cameras differ only in the fit flag.
        // The one without a fit goes in last, because a fit may move the eye, and the tests
        // compute their pixels from the exact eye given here.
        auto make = [&](bool fit) {
            auto c = vp->camera();
            c->cameraType(type);
            c->perspectiveAngle(angle_deg * DEG);
            c->viewExtents(extents);
            c->eye(Point3D::create(eye[0], eye[1], eye[2]));
            c->target(Point3D::create(target[0], target[1], target[2]));
            c->upVector(Vector3D::create(0, 0, 1));
            c->isFitView(fit);
            return c;
        };
        // After an orthographic view a perspective camera goes in behind a fit pass.
        if (type != CameraTypes::OrthographicCameraType && vp->camera()->cameraType() == CameraTypes::OrthographicCameraType)
            vp->camera(make(true));
        ASSERT_TRUE(vp->camera(make(false)));
    }
    // A failed save is reported together with the interaction log but does not stop here; the read
    // that follows is still tried. The decoded pixels go beside the image, under its name with
    // .rgb added.
    Image shot(const std::string& name, int w, int h) {
        const auto path = dir / name;
        EXPECT_TRUE(vp->saveAsImageFile(path.string(), w, h)) << host::test::interaction_log_dump();
        return read_png(path, dir / (name + ".rgb"));
    }
    morvel::test::TempDir dir{"capture"};
};

TEST_F(CaptureTest, PngsOfExactlyTheSizeAskedWhateverTheViewport) {
    red_box();
    place({300, -350, 260}, {50, 30, 40}, CameraTypes::PerspectiveCameraType);
    // None of the sizes below is 1600 wide, so an image made at the viewport's own size could not
    // pass.
    ASSERT_EQ(vp->width(), 1600);
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}, {1280, 720}}) {
        const std::string name = std::to_string(w) + ".png";
        auto img = shot(name, w, h);
        auto check = run_program({"pngcheck", (dir / name).string()});
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(img.w, w);
        EXPECT_EQ(img.h, h);
    }
    // One call for each shot(); the count must change if a size is added above.
    EXPECT_EQ(host::test::call_count("Viewport::saveAsImageFile"), 3u);
}

// Under a known camera the box is red only inside its outline projected
// here (within a pixel), and fills over 98 % of it; the perspective cases
// check that the horizontal angle is kept whatever the image's aspect.
TEST_F(CaptureTest, RedBoxFillsExactlyItsProjectedOutline) {
    struct Case {
        CameraTypes type;
        double angle;
        int w, h;
    } cases[] = {
        {CameraTypes::OrthographicCameraType, 60, 1600, 900},
        {CameraTypes::PerspectiveCameraType, 60, 1600, 900},
        {CameraTypes::PerspectiveCameraType, 45, 900, 900},
    };
    red_box();
    // The style without edges: dark edge lines across the faces would count as pixels inside the
    // outline that are not red.
    ASSERT_TRUE(vp->visualStyle(VisualStyles::ShadedVisualStyle));
    // Has to match the size given in red_box().
    const auto box = corners({0, 0, 0}, {100, 60, 80});
    int n = 0;
    for (const auto& k : cases) {
        place({300, -350, 260}, {50, 30, 40}, k.type, k.angle);
        Projector px(vp->camera(), k.w, k.h);
        std::vector<std::array<double, 2>> pts;
        for (const auto& c : box) pts.push_back(px(c));
        // A box is convex, so its outline in the image is the hull of its projected corners, in
        // perspective as well.
        const auto outline = hull(pts);
        auto img = shot("box" + std::to_string(n++) + ".png", k.w, k.h);
        ASSERT_EQ(img.w, k.w);
        long inside = 0, inside_red = 0, stray = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                // Pixels are judged at their centres, hence the half added to each index.
                const double d = hull_distance(outline, x + 0.5, y + 0.5);
                const bool r = red(img.at(x, y));
                // Pixels within one pixel of the outline count for neither side, as rounding or
                // blending may tip them: d = -0.4 is skipped, d = -1.5 must be red and d = 1.5
                // must not.
                if (d <= -1.0) {
                    ++inside;
                    inside_red += r;
                } else if (d > 1.0) {
                    stray += r;
                }
            }
        EXPECT_EQ(stray, 0) << enum_name(k.type) << " " << k.w << "x" << k.h;
        // An outline that is tiny or out of the frame would make the share below mean little.
        EXPECT_GT(inside, 10000);
        EXPECT_GT(static_cast<double>(inside_red) / inside, 0.98) << enum_name(k.type);
    }
}

TEST_F(CaptureTest, EyeMovedEastShiftsTheBoxByTheComputedPixels) {
    red_box();
    // The mean of the red pixels' centres. With no red at all it is 0 / 0, not a number, and the
    // EXPECT_NEAR checks then fail.
    auto centroid = [&](const Image& img) {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (red(img.at(x, y))) sx += x + 0.5, sy += y + 0.5, ++n;
        return std::array<double, 2>{sx / n, sy / n};
    };
    // In an orthographic view a sideways move shifts the whole picture without changing its shape,
    // so the centroid moves exactly as a single point does. The extents are twice the default, to
    // leave room: a box cut off by the frame would spoil the centroid.
    place({300, -350, 260}, {50, 30, 40}, CameraTypes::OrthographicCameraType, 60, 220);
    Projector before(vp->camera(), 1600, 900);
    auto a = centroid(shot("a.png", 1600, 900));
    // Eye and target move by the same 50, so the view direction stays as it was.
    place({350, -350, 260}, {100, 30, 40}, CameraTypes::OrthographicCameraType, 60, 220);
    auto b = centroid(shot("b.png", 1600, 900));
    // The camera moved 50 cm east: the box moves by what 50 cm west projects to.
    auto p0 = before({50, 30, 40}), p1 = before({0, 30, 40});
    EXPECT_NEAR(b[0] - a[0], p1[0] - p0[0], 1.0);
    EXPECT_NEAR(b[1] - a[1], p1[1] - p0[1], 1.0);
    // Keeps the comparison from passing on a shift too small to tell from none.
    EXPECT_GT(std::abs(p1[0] - p0[0]), 100);
}

TEST_F(CaptureTest, LookingAwayOrTheBulbOffShowsBackgroundOnly) {
    auto body = red_box();
    auto background_only = [&](const Image& img) {
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (!is(img.at(x, y), BG)) return false;
        // An image with no pixels skips the loops above, so the width is checked before it counts
        // as background.
        return img.w == 480;
    };
    place({300, -350, 260}, {50, 30, 40}, CameraTypes::PerspectiveCameraType);
    // The control: the same view with the box in it must differ from plain background, or the two
    // checks below would prove nothing.
    EXPECT_FALSE(background_only(shot("seen.png", 480, 270)));
    // The first view runs along (-250, 380, -220); adding its opposite to the eye gives (550,
    // -730, 480).
    place({300, -350, 260}, {550, -730, 480}, CameraTypes::PerspectiveCameraType);  // the other way
    EXPECT_TRUE(background_only(shot("away.png", 480, 270)));
    place({300, -350, 260}, {50, 30, 40}, CameraTypes::PerspectiveCameraType);
    body->isLightBulbOn(false);
    EXPECT_TRUE(background_only(shot("off.png", 480, 270)));
}

// Visible construction points (the photo shoot's "Morvel Cam" markers) and
// points of visible sketches show as markers where they stand; hidden ones
// leave nothing.
TEST_F(CaptureTest, VisibleMarkersShowHiddenOnesDoNot) {
    red_box();
    auto points = design->rootComponent()->constructionPoints();
    auto in = points->createInput();
    // Beside the box, which ends at x = 100, so seen from the front the marker is not covered by
    // it.
    in->setByPoint(Point3D::create(170, 0, 40));
    auto cam1 = points->add(in);
    cam1->name("Morvel Cam 1");
    place({50, -400, 40}, {50, 0, 40}, CameraTypes::OrthographicCameraType, 60, 200);
    const auto at = Projector(vp->camera(), 800, 450)({170, 0, 40});
    // Sorts orange pixels into those within 12 pixels of the expected spot and the rest, and
    // returns either the near ones or the total. Equal answers for both therefore mean that there
    // are none elsewhere.
    auto count = [&](const Image& img, bool near_only) {
        long n = 0, far = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (orange(img.at(x, y))) (std::hypot(x + 0.5 - at[0], y + 0.5 - at[1]) < 12 ? n : far)++;
        return near_only ? n : n + far;
    };
    auto shown = shot("marker.png", 800, 450);
    EXPECT_GT(count(shown, true), 5);
    EXPECT_EQ(count(shown, false), count(shown, true));  // nothing orange elsewhere
    cam1->isLightBulbOn(false);
    EXPECT_EQ(count(shot("hidden.png", 800, 450), false), 0);

    // A point of a sketch shows while the sketch does.
    auto sk = design->rootComponent()->sketches()->add(design->rootComponent()->xZConstructionPlane());
    // On this plane the sketch's y runs against the model's z, so -40 gives a height of 40. At x =
    // -60 the point stands clear of the box on the other side.
    sk->sketchPoints()->add(Point3D::create(-60, -40, 0));  // model (-60, 0, 40)
    // The limit on red is what excludes the canvas, whose blue of 243 would pass alone.
    auto blue = [](const Image& img) {
        long n = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) n += img.at(x, y)[2] > 180 && img.at(x, y)[0] < 60;
        return n;
    };
    EXPECT_GT(blue(shot("sketch.png", 800, 450)), 5);
    sk->isVisible(false);
    EXPECT_EQ(blue(shot("sketch_hidden.png", 800, 450)), 0);
}

TEST_F(CaptureTest, EdgesStyleAddsDarkEdgesAndWireframeDrawsNoFaces) {
    red_box();
    place({300, -350, 260}, {50, 30, 40}, CameraTypes::OrthographicCameraType);
    auto count = [](const Image& img, bool (*pick)(const unsigned char*)) {
        long n = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) n += pick(img.at(x, y));
        return n;
    };
    // The camera stays as it is for all three shots, so a difference in the counts comes from the
    // style.
    vp->visualStyle(VisualStyles::ShadedVisualStyle);
    auto plain = shot("plain.png", 800, 450);
    vp->visualStyle(VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle);
    auto edged = shot("edged.png", 800, 450);
    vp->visualStyle(VisualStyles::WireframeVisualStyle);
    auto wire = shot("wire.png", 800, 450);
    // Shows that the shaded faces hold nothing that dark_grey takes for an edge, which gives the
    // count for the edged image its meaning.
    EXPECT_EQ(count(plain, dark_grey), 0);
    EXPECT_GT(count(edged, dark_grey), 300);
    EXPECT_GT(count(wire, dark_grey), 300);
    EXPECT_EQ(count(wire, red), 0);
    EXPECT_GT(count(plain, red), 10000);
}

TEST_F(CaptureTest, RenderWorkspaceShowsTheSceneBackground) {
    red_box();
    auto rm = design->renderManager();
    // Differs from the Design canvas in every channel. It is set before the workspace is
    // activated, so the first shot also shows that the Design canvas ignores it.
    rm->sceneSettings()->backgroundSolidColor(Color::create(247, 244, 241));
    place({50, -400, 40}, {50, 0, 40}, CameraTypes::OrthographicCameraType, 60, 120);
    // Looks at a block of two by two pixels in each corner, where the box does not reach, and
    // wants the exact colour: shading or a gradient there would fail.
    auto corners_are = [](const Image& img, const unsigned char rgb[3]) {
        for (int y : {0, 1, img.h - 2, img.h - 1})
            for (int x : {0, 1, img.w - 2, img.w - 1})
                if (!is(img.at(x, y), rgb)) return false;
        return true;
    };
    EXPECT_TRUE(corners_are(shot("design.png", 640, 360), BG));
    ASSERT_TRUE(rm->activateRenderWorkspace());
    const unsigned char studio[3] = {247, 244, 241};
    auto render_canvas = shot("render.png", 640, 360);
    EXPECT_TRUE(corners_are(render_canvas, studio));
    // The image's middle looks at the camera's target, a point on the front of the box, so the
    // body is still drawn on this canvas.
    EXPECT_TRUE(red(render_canvas.at(320, 180)));
}

TEST_F(CaptureTest, CapturesThatCannotBeMadeWriteNothing) {
    red_box();
    const auto keep = dir / "kept.png";
    // Stands for an earlier image: each failed capture below must leave these bytes as they are.
    ASSERT_TRUE(util::atomic_write(keep, "old bytes"));
    struct Case {
        std::string path;
        int w, h;
        const char* reason;
    } cases[] = {
        {keep.string(), 0, 100, "outside 1 to 16384"},
        {keep.string(), 100, -1, "outside 1 to 16384"},
        {keep.string(), 16385, 10, "outside 1 to 16384"},
        {(dir / "missing" / "x.png").string(), 100, 100, "does not exist"},
    };
    for (const auto& k : cases) {
        EXPECT_FALSE(vp->saveAsImageFile(k.path, k.w, k.h));
        // The reason is looked for in the newest log entry, so nothing else may be logged between
        // the save and this check.
        EXPECT_NE(host::test::interaction_log().back().find(k.reason), std::string::npos)
            << host::test::interaction_log().back();
    }
    EXPECT_EQ(util::read_file(keep), "old bytes");
    // A missing folder is a failure and is not created on the way.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // No X server, and a server without GLX.
    struct Server {
        nlohmann::json profile;
        const char* reason;
    } servers[] = {
        {{{"x_server", "/nonexistent/Xvfb"}}, "cannot start the X server /nonexistent/Xvfb"},
        {{{"x_server_args", {"-extension", "GLX"}}}, "no OpenGL"},
    };
    for (const auto& s : servers) {
        // Starts again with the profile that names or configures the X server, so the box has to
        // be made anew.
        reset(s.profile);
        red_box();
        EXPECT_FALSE(vp->saveAsImageFile(keep.string(), 320, 180));
        EXPECT_NE(host::test::interaction_log().back().find(s.reason), std::string::npos)
            << host::test::interaction_log().back();
        EXPECT_EQ(util::read_file(keep), "old bytes");
    }
    // The one file is kept.png; shot() is not used in this test, as its images would add to the
    // count.
    EXPECT_EQ(morvel::test::files_in(dir.path()).size(), 1u);  // no temporary left
}

// ---- the private X server ------------------------------------------------------------------------

// The first byte of the server's answer to a connection set-up (0 refused,
// 1 accepted), sent with the given authorisation.
int x_handshake(int display, const std::string& auth_name, const std::string& auth_data) {
    // Speaks the opening of the X11 protocol by hand, so that the test picks the authorisation
    // itself. It gives -1 when it cannot connect or no byte comes back, which keeps a dead server
    // from passing for a refusal.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    // Fills up to a multiple of four, as the protocol asks of each field; a length that fits
    // already gets nothing. Padding the whole message works because the header is 12 bytes: with
    // an 18-byte name it reaches 30 and gets 2, then 16 bytes of data end it at 48.
    auto pad = [](std::string& m) { m.append((4 - m.size() % 4) % 4, '\0'); };
    // The 'l' announces low byte first, followed by an unused byte and version 11.0. The list of
    // characters keeps the zero bytes, which a string literal would end at.
    std::string m = {'l', 0, 11, 0, 0, 0};
    // Each length is two bytes, low byte first. Only the low one is filled in, so name and data
    // must stay under 256 bytes.
    m += static_cast<char>(auth_name.size());
    m += '\0';
    m += static_cast<char>(auth_data.size());
    m += '\0';
    m += std::string(2, '\0');
    m += auth_name;
    pad(m);
    m += auth_data;
    pad(m);
    [[maybe_unused]] auto sent = ::write(s, m.data(), m.size());
    unsigned char answer = 0xff;
    const ssize_t got = ::read(s, &answer, 1);
    ::close(s);
    return got == 1 ? answer : -1;
}

TEST(PrivateXServer, OnlyItsCookieOpensIt) {
    auto server = hd::start_x_server({});
    ASSERT_TRUE(server) << server.error;
    const std::string file = util::read_file(server.auth);
    auto listed = run_program({"xauth", "-f", server.auth.string(), "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find("MIT-MAGIC-COOKIE-1"), std::string::npos) << listed.output;
    EXPECT_EQ((fs::status(server.dir).permissions() & fs::perms::others_all), fs::perms::none);
    // The data is the last field of an authority entry, so the cookie is the file's last 16 bytes.
    const std::string cookie = file.substr(file.size() - 16);
    EXPECT_EQ(x_handshake(server.display, "", ""), 0);
    // The right method and length with wrong data, so the refusal rests on the cookie's value.
    EXPECT_EQ(x_handshake(server.display, "MIT-MAGIC-COOKIE-1", std::string(16, 'x')), 0);
    EXPECT_EQ(x_handshake(server.display, "MIT-MAGIC-COOKIE-1", cookie), 1);
    // Taken before the stop, so the check for the folder does not depend on what stop_x_server
    // leaves in the handle.
    const auto dir = server.dir;
    hd::stop_x_server(server);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(server);
}

bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command name stands in brackets and may hold a bracket itself, so the last one is
    // sought. The state follows after a space: in "123 (Xvfb) Z" the bracket is at 9 and the Z at
    // 11. A zombie counts as gone, since it has ended and only waits to be reaped.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(PrivateXServer, DiesWithTheProcessThatStartedIt) {
    morvel::test::TempDir tmp("xserver");
    // Carries the server's process id and folder from the child, whose memory the parent cannot
    // see.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A process that starts the server and ends without stopping it, as a crash would.
        ::close(fds[0]);
        auto s = hd::start_x_server({});
        const std::string msg = std::to_string(s.pid) + " " + s.dir.string() + "\n";
        [[maybe_unused]] auto n = ::write(fds[1], msg.data(), msg.size());
        ::_exit(s ? 0 : 1);
    }
    ::close(fds[1]);
    std::string msg;
    char buf[512];
    // Reads until end of file, which comes only when no process holds the write end; the parent
    // therefore closes its own copy first.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0) << msg;
    pid_t server = 0;
    std::string folder;
    std::istringstream(msg) >> server >> folder;
    // Without a real process id the polling below would look up the wrong entry in /proc.
    ASSERT_GT(server, 0);
    bool gone = false;
    // The server may take a moment to end: up to 500 looks, 10 ms apart, give it about 5 seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = process_gone(server);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    std::error_code ec;
    // The error code keeps a failed removal from throwing.
    fs::remove_all(folder, ec);  // what the crashed process left
}

TEST(PrivateXServer, FailedStartsSayWhyAndLeaveNothing) {
    morvel::test::TempDir tmp("xserver");
    const auto sleeper = tmp / "sleeper";
    // Runs but never reports a display, and its 30 seconds far outlast the half second allowed.
    // With exec the sleep takes over the shell's process, so ending that process leaves no sleep
    // behind.
    ASSERT_TRUE(util::atomic_write(sleeper, "#!/bin/sh\nexec sleep 30\n"));
    fs::permissions(sleeper, fs::perms::owner_all);
    struct Case {
        std::string program;
        double timeout;
        const char* reason;
    } cases[] = {
        {"no-such-x-server", 5, "not found on PATH"},
        {"/bin/false", 5, "stopped before it was ready (exit status 1)"},
        {sleeper.string(), 0.5, "did not report a display"},
    };
    // The server's private folders go to this test's own temporary folder.
    const auto private_tmp = tmp / "tmp";
    fs::create_directory(private_tmp);
    const char* old = std::getenv("TMPDIR");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv; later
    // it is only tested for null.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", private_tmp.c_str(), 1);
    for (const auto& k : cases) {
        // The checks in this loop are EXPECT and not ASSERT, so a failing case does not return
        // before TMPDIR is put back.
        auto s = hd::start_x_server({.program = k.program, .ready_timeout_s = k.timeout});
        EXPECT_FALSE(s);
        EXPECT_NE(s.error.find(k.reason), std::string::npos) << s.error;
        EXPECT_TRUE(s.dir.empty());
    }
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The sleeper script lies one level up, so anything found here was left by a failed start.
    EXPECT_TRUE(fs::is_empty(private_tmp));
}

}  // namespace
