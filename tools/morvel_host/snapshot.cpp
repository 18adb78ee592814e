// `morvel-host snapshot DESIGN OUTDIR [--with-room]`: opens a design file and
// saves views of it as the photo shoot will: a front elevation and a plan
// (orthographic), two three-quarter views (perspective), each framed on the
// whole design, at 1920 x 1080; then a local render of the south-east view
// with a studio scene (warm white background, ground) at the viewport's
// size. The room shell (top-level components named "Room...") is hidden
// unless asked for, since its walls and ceiling hide the cabinets from
// outside. A design with no built body (sketches only) is refused, exit
// status 1, with nothing written.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "road_places.h"
#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/viewport.h"
#include "host/fusion/exchange.h"
#include "host/fusion/render.h"
#include "host/core/controls.h"
#include "morvel/shell/shop_road.h"
#include "util/clock.h"

namespace {

constexpr const char* kUsage = "snapshot DESIGN OUTDIR [--with-room]";

using namespace host::core;
using host::Ptr;

struct View {
    const char* file;
    CameraTypes type;
    double dx, dy, dz;      // from the design towards the eye
    double ux, uy, uz;      // up
};

const View kViews[] = {
    {"front.png", CameraTypes::OrthographicCameraType, 0, -1, 0, 0, 0, 1},
    {"plan.png", CameraTypes::OrthographicCameraType, 0, 0, 1, 0, 1, 0},
    {"three_quarter_sw.png", CameraTypes::PerspectiveCameraType, -1, -1, 0.7, 0, 0, 1},
    {"three_quarter_se.png", CameraTypes::PerspectiveCameraType, 1, -1, 0.7, 0, 0, 1},
};

// The viewport's camera turned to look along the view and framed by the
// host (a commit with isFitView), as the photo shoot's exterior shots are.
Ptr<Camera> framed(const Ptr<Viewport>& vp, const View& v) {
    auto cam = vp->camera();
    cam->isSmoothTransition(false);
    cam->cameraType(v.type);
    if (v.type != CameraTypes::OrthographicCameraType) cam->perspectiveAngle(55.0 * 3.14159265358979323846 / 180.0);
    auto target = cam->target();
    cam->upVector(Vector3D::create(v.ux, v.uy, v.uz));
    cam->eye(Point3D::create(target->x() + 1000 * v.dx, target->y() + 1000 * v.dy, target->z() + 1000 * v.dz));
    cam->isFitView(true);
    vp->camera(cam);
    return vp->camera();
}

std::string last_reason() {
    const auto& log = host::test::interaction_log();
    return log.empty() ? std::string("no reason given") : log.back();
}

int run_snapshot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const bool with_room = args.size() == 3 && args[2] == "--with-room";
    if (args.size() != 2 && !with_room) {
        err << "morvel-host snapshot: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = args[1];
    Ptr<Document> doc;
    try {
        doc = host::fusion::openDesign(args[0]);
    } catch (const std::exception& e) {
        err << "morvel-host snapshot: " << e.what() << "\n";
        return 1;
    }
    auto design = host::fusion::Design::cast(doc->products()->itemByProductType("DesignProductType"));
    // Views of sketches alone would be pictures of the background.
    if (!design || morvel::shop_road::contents_of(design).built_bodies == 0) {
        err << "morvel-host snapshot: " << args[0] << " has no built body to show\n";
        return 1;
    }
    // One run at a time in OUTDIR, as the road commands: what an unfinished
    // run or the earlier snapshot left there goes first.
    const auto places = driver::RoadPlaces::enter(dir, "snapshot", err, driver::Places::user);
    if (!places) return 1;
    places->clear_earlier(out);
    if (!with_room)
        for (const auto& occ : design->rootComponent()->occurrences()->snapshot())
            if (occ->component()->name().rfind("Room", 0) == 0 && occ->isLightBulbOn()) {
                occ->isLightBulbOn(false);
                out << "hidden for the views: " << occ->component()->name() << "\n";
            }
    auto vp = Application::get()->activeViewport();
    vp->visualStyle(VisualStyles::ShadedWithVisibleEdgesOnlyVisualStyle);
    Ptr<Camera> hero;
    for (const auto& v : kViews) {
        auto cam = framed(vp, v);
        const fs::path file = dir / v.file;
        if (!vp->saveAsImageFile(file.string(), 1920, 1080)) {
            err << "morvel-host snapshot: " << last_reason() << "\n";
            return 1;
        }
        out << v.file << ": 1920 x 1080, eye (" << cam->eye()->x() << ", " << cam->eye()->y() << ", " << cam->eye()->z()
            << ")\n";
        hero = cam;
    }

    // The studio scene, rendered on the Render workspace.
    auto rm = design->renderManager();
    auto scene = rm->sceneSettings();
    scene->isGroundDisplayed(true);
    scene->backgroundSolidColor(Color::create(247, 244, 241));
    scene->brightness(2000.0);
    scene->cameraExposure(11.0);
    rm->activateRenderWorkspace();
    auto rendering = rm->rendering();
    rendering->renderQuality(75);
    const fs::path render = dir / "render.png";
    auto job = rendering->startLocalRender(render.string(), hero);
    auto& clock = util::clock();
    const double start = clock.monotonic();
    host::fusion::LocalRenderStates state = job->renderState();
    while (state != host::fusion::LocalRenderStates::FinishedLocalRenderState &&
           state != host::fusion::LocalRenderStates::FailedLocalRenderState && clock.monotonic() - start < 300.0) {
        doEvents();
        clock.sleep(0.25);
        state = job->renderState();
    }
    if (state != host::fusion::LocalRenderStates::FinishedLocalRenderState) {
        job->cancel();
        err << "morvel-host snapshot: the local render did not finish: " << last_reason() << "\n";
        return 1;
    }
    out << "render.png: " << vp->width() << " x " << vp->height() << ", local render of three_quarter_se\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("snapshot", kUsage, run_snapshot);
