// `morvel-host sample OUTDIR`: builds a small cabinet with the host calls the
// builders use and writes it as STEP, binary glTF and the host's design file.
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sample_build.h"
#include "util/format.h"

namespace {

// Returns 2 for a wrong argument count, 1 when the output folder cannot be had, and 0 once the
// files are written and the bodies listed.
int run_sample(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host sample OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "sample", err)) return 1;
    using namespace host::fusion;
    auto design = Design::create();
    auto root = design->rootComponent();
    // The cabinet is a component of its own placed by an identity matrix, so the boxes printed at
    // the end read the same as in the component's own coordinates.
    auto occ = root->occurrences()->addNewComponent(host::core::Matrix3D::create());
    occ->component()->name("Base Cabinet 600");
    sample::CarcassSpec spec;
    spec.door = true;
    spec.pin_rows = 20;  // forty pin holes in one cut
    sample::build_carcass(occ->component(), spec);

    auto lib = host::core::MaterialLibraries::instance()->item(0);
    auto ply = lib->materials()->itemByName("Laminated Plywood");
    auto mdf = lib->materials()->itemByName("Laminated MDF");
    // The library's appearance is copied into the design under a new name, and all the doors share
    // that one copy.
    auto white = design->appearances()->addByCopy(lib->appearances()->itemByName(std::string(host::core::WHITE_TEMPLATE_NAME)),
                                                  "Door White");
    for (auto& b : occ->component()->bRepBodies()->snapshot()) {
        // rfind from position 0 matches only at the start of the name: "Door Left" counts as a
        // door, while "Left Door" would not and would get plywood.
        bool door = b->name().rfind("Door", 0) == 0;
        b->material(door ? mdf : ply);
        if (door) b->appearance(white);
        b->attributes()->add("morvel", "part", b->name());
    }

    // The exports come after the loop above, so the design handed to the three writers already has
    // its materials, door appearance and part attributes.
    exportSTEP(design, dir / "sample.step");
    exportGLB(design, dir / "sample.glb");
    saveDesign(design, dir / "sample.morvel.json");

    for (auto& b : occ->bRepBodies()->snapshot()) {
        auto bb = b->boundingBox();
        auto lo = bb->minPoint(), hi = bb->maxPoint();
        out << util::format("%-20s volume %10.3f cm3  box (%.2f, %.2f, %.2f) - (%.2f, %.2f, %.2f)\n", b->name(),
                            b->volume(), lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z());
    }
    out << "wrote " << (dir / "sample.step").string() << ", " << (dir / "sample.glb").string() << ", "
        << (dir / "sample.morvel.json").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("sample", "sample OUTDIR", run_sample);
