// `morvel-host countertops OUTDIR`: the countertops of a small L kitchen with
// an island, joined by the countertop builder, and a corner door, written as
// OUTDIR/countertops.step. The L footprint (120 x 90, arms 60 and 58 deep)
// is continued along its X arm by two 60 x 60 cabinets, the second with a
// sink; the island is 240 x 100 at y 200 with a sink of its own.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/format.h"

namespace {

using host::Ptr;
using namespace host::fusion;
using morvel::builders::Bodies;
using morvel::builders::Builder;
using morvel::builders::CountertopSlabRecord;
using morvel::countertop_plan::Cut;
using morvel::countertop_plan::Vec3;

constexpr double TOP_Z = 87.0;

std::vector<CountertopSlabRecord> kitchen() {
    std::vector<CountertopSlabRecord> slabs;
    CountertopSlabRecord l;
    l.l = true;
    l.wd = Vec3{1, 0, 0}, l.dd = Vec3{0, 1, 0}, l.origin = Vec3{0, 0, 0}, l.top_z = TOP_Z;
    l.Lx = 120, l.Ly = 90, l.Dx = 60, l.Dy = 58;
    slabs.push_back(l);
    // The run along the L's X arm, fronts facing +y at y = 60, backs on the wall at y = 0.
    for (double x_start : {240.0, 180.0}) {
        CountertopSlabRecord s;
        s.wd = Vec3{-1, 0, 0}, s.dd = Vec3{0, -1, 0}, s.origin = Vec3{x_start, 60, 0}, s.top_z = TOP_Z;
        s.w = 60, s.d = 60;
        slabs.push_back(s);
    }
    slabs.back().cut = Cut{"sink", 56, 44};
    slabs.back().sd = 56;
    CountertopSlabRecord isl;
    isl.island = true;
    isl.wd = Vec3{1, 0, 0}, isl.dd = Vec3{0, 1, 0}, isl.origin = Vec3{0, 200, 0}, isl.top_z = TOP_Z;
    isl.W = 240, isl.D = 100;
    isl.cut = Cut{"sink", 56, 44};
    slabs.push_back(isl);
    return slabs;
}

int run_countertops(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host countertops OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "countertops", err)) return 1;
    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = Design::cast(app->activeProduct());
    Builder b;
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));

    auto slabs = kitchen();
    std::vector<std::string> diag;
    const int n = b._build_countertops(design, {}, app->userInterface(), slabs, &diag);
    for (const auto& line : diag) out << line << "\n";

    // A corner door on a 72 x 56 corner cabinet's left side.
    auto occ = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    auto cab = occ->component();
    cab->name("Corner Cabinet");
    Bodies bodies;
    b.create_corner_door(cab, 60, 72, 56, 56, 1.8, bodies);
    if (n <= 0 || bodies.empty()) {
        err << "morvel-host countertops: the build failed\n";
        return 1;
    }

    exportSTEP(design, dir / "countertops.step");
    for (auto& o : design->rootComponent()->allOccurrences()->snapshot())
        for (auto& body : o->bRepBodies()->snapshot()) {
            auto bb = body->boundingBox();
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            out << util::format("%-22s %10.3f cm3  (%.2f, %.2f, %.2f) - (%.2f, %.2f, %.2f)\n", body->name(),
                                body->volume(), lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z());
        }
    out << "wrote " << (dir / "countertops.step").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("countertops", "countertops OUTDIR", run_countertops);
