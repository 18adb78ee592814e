// `morvel-host import FILE`: imports a STEP, STL or OBJ file into a new
// design and lists its bodies (STEP) or mesh bodies (STL, OBJ), or prints why
// the file cannot be read and exits 1. STL and OBJ are taken as millimetres.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

#include "driver.h"
#include "host/base.h"
#include "host/core/import_manager.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/features.h"
#include "util/format.h"

namespace {

using namespace host::fusion;
using host::Ptr;

// Prints a component's own solids and meshes first, then recurses into its direct occurrences with
// two more spaces of indent, so the output reads as a tree. A component placed by two occurrences
// is listed under both.
void list_bodies(const Ptr<Component>& comp, const std::string& indent, std::ostream& out) {
    for (auto& b : comp->bRepBodies()->snapshot()) {
        auto bb = b->boundingBox();
        auto lo = bb->minPoint(), hi = bb->maxPoint();
        out << indent
            << util::format("body %s  volume %.3f cm3  box (%.2f, %.2f, %.2f) - (%.2f, %.2f, %.2f)\n", b->name(),
                            b->volume(), lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z());
    }
    for (auto& m : comp->meshBodies()->snapshot()) out << indent << "mesh " << m->name() << "\n";
    for (auto& o : comp->occurrences()->snapshot()) {
        out << indent << "component " << o->component()->name() << "\n";
        list_bodies(o->component(), indent + "  ", out);
    }
}

int run_import(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host import FILE\n";
        return 2;
    }
    const std::filesystem::path file(args[0]);
    std::string ext = file.extension().string();
    // Lower-casing lets "PART.STEP" match ".step" below. The lambda takes unsigned char because
    // std::tolower is undefined for negative char values, which non-ASCII bytes can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto design = Design::create();
    auto root = design->rootComponent();
    try {
        if (ext == ".step" || ext == ".stp") {
            auto im = host::core::ImportManager::instance();
            im->importToTarget2(im->createSTEPImportOptions(file.string()), root);
        } else if (ext == ".stl" || ext == ".obj") {
            // The mesh is added inside a base feature, so the feature is put into edit first and
            // handed to the add call.
            auto base = root->features()->baseFeatures()->add();
            base->startEdit();
            try {
                root->meshBodies()->add(file.string(), MeshUnits::MillimeterMeshUnit, base);
            } catch (...) {
                // Closes the edit on the failure path too, then rethrows, so a HostError still
                // reaches the outer handler that prints it and returns 1.
                base->finishEdit();
                throw;
            }
            base->finishEdit();
        } else {
            // A file with no extension also ends here. The status is 1, as for a failed read; 2 is
            // kept for a wrong argument count.
            err << "morvel-host import: " << file.string() << ": the host reads STEP (.step, .stp), STL and OBJ files\n";
            return 1;
        }
    } catch (const host::HostError& e) {
        // Catches HostError alone; other exception types pass on to the caller.
        err << "morvel-host import: " << e.what() << "\n";
        return 1;
    }
    out << "imported " << file.string() << "\n";
    list_bodies(root, "  ", out);
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("import", "import FILE", run_import);
