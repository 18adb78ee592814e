// `morvel-host builders OUTDIR`: one door of each front style, single and as a
// pair, and one carcass with shelves, pin holes, a door and its hinge-cup and
// mounting-plate boring, built by the combined builder and written as
// OUTDIR/builders.step and OUTDIR/builders.glb.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/fusion.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/builders/features.h"
#include "util/format.h"

namespace {

using host::Ptr;
using namespace host::fusion;
using morvel::builders::Bodies;
using morvel::builders::Builder;
using morvel::builders::DoorOptions;

using driver::placed;

// Builds the whole model before writing any of it, so a door that cannot be built ends the run
// without an export. The status is 2 for a wrong number of arguments, 1 when the folder or a door
// cannot be made, and 0 once the bodies are listed.
int run_builders(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host builders OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "builders", err)) return 1;
    auto app = host::core::Application::get();
    // A document must be added first: the design below is taken from the active product.
    app->documents()->add();
    auto design = Design::cast(app->activeProduct());
    Builder b;
    // The standard is set before the first body is built.
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));

    // The carcass: 60 x 72 x 56, two shelves on the line-bored column, one door.
    auto c = placed(design, "Base Cabinet 600", 0);
    auto floor = c->xYConstructionPlane();
    // Makes one board from its rectangle in plan, x0 to x1 and y0 to y1, its bottom height z0 and
    // its height h.
    auto panel = [&](const std::string& n, double x0, double y0, double x1, double y1, double z0, double h) {
        return b._rect_body(c, b._plane_z(c, floor, z0), n + "_Profile", {x0, y0, x1, y1}, h, n);
    };
    // The boards meet without overlap: base and top run between the sides, from 1.8 to 58.2; the
    // top starts at 70.2 and ends at 72; the back starts at 1.8 and, 68.4 high, ends under the
    // top. The two sides must stay first, as the shelf call takes them as bodies[0] and bodies[1].
    Bodies bodies = {panel("Cabinet_Left_Side", 0, 0, 1.8, 56, 0, 72), panel("Cabinet_Right_Side", 58.2, 0, 60, 56, 0, 72),
                     panel("Cabinet_Base", 1.8, 0, 58.2, 56, 0, 1.8), panel("Cabinet_Top", 1.8, 0, 58.2, 56, 70.2, 1.8),
                     panel("Cabinet_Back", 1.8, 55.2, 58.2, 56, 1.8, 68.4)};
    b._fill_shelves(c, floor, 1.8, 58.2, 55.2, 72, 1.8, 2, bodies[0], bodies[1], bodies, {});
    // The door is given the inner width, 58.2 - 1.8 = 56.4, and starts at the left side's inner
    // face, x = 1.8.
    if (!b.create_cabinet_door(design, floor, 56.4, 72, 56, 1.8, units::Unit::Cm, bodies, {.comp = c, .x_base = 1.8})) return 1;

    // One door of each style, single and pair, each in a component of its own.
    struct Style {
        const char* name;
        morvel::sketch_codes::DoorMaterial door_style;
        // The last row shares its panel style with the first; the door material alone tells them
        // apart.
        morvel::sketch_codes::PanelStyle panel_style;
    } styles[] = {{"Slab", morvel::sketch_codes::DoorMaterial::Solid, morvel::sketch_codes::PanelStyle::Slab},
                  {"Shaker", morvel::sketch_codes::DoorMaterial::Solid, morvel::sketch_codes::PanelStyle::Shaker},
                  {"MDF", morvel::sketch_codes::DoorMaterial::Solid, morvel::sketch_codes::PanelStyle::MdfRouted},
                  {"Alu", morvel::sketch_codes::DoorMaterial::AluGlass, morvel::sketch_codes::PanelStyle::Slab}};
    // The carcass ends at 60, so the first door stands 20 clear of it. Doors 60 wide at steps of
    // 70 leave 10 between neighbours, and the eighth stands at 570.
    double x = 80;
    for (const auto& st : styles)
        for (bool pair : {false, true}) {
            auto dc = placed(design, std::string(st.name) + (pair ? " pair" : " door"), x);
            x += 70;
            // A new list for each door, so no bodies of the carcass or of an earlier door are
            // passed along.
            Bodies list;
            DoorOptions o{.is_double = pair, .comp = dc, .door_style = st.door_style, .panel_style = st.panel_style,
                          .edge_profile = "Arosa",
                          .name_prefix = std::string(st.name) + (pair ? "_Pair" : "_Door")};
            if (!b.create_cabinet_door(design, dc->xYConstructionPlane(), 60, 72, 56, 1.8, units::Unit::Cm, list, o)) return 1;
        }

    exportSTEP(design, dir / "builders.step");
    host::fusion::saveDesign(design, dir / "builders.morvel.json");  // the bodies with their records
    exportGLB(design, dir / "builders.glb");
    for (auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (auto& body : occ->bRepBodies()->snapshot()) {
            auto bb = body->boundingBox();
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            // Stays empty for a body without counted features, whose line then ends at its box.
            std::string feats;
            for (const auto& [type, n] : morvel::features::count_by_type(body))
                feats += util::format(" %s=%d", type, n);
            out << util::format("%-28s %10.3f cm3  (%.2f, %.2f, %.2f) - (%.2f, %.2f, %.2f)%s\n", body->name(),
                                body->volume(), lo->x(), lo->y(), lo->z(), hi->x(), hi->y(), hi->z(), feats);
        }
    out << "wrote " << (dir / "builders.step").string() << ", " << (dir / "builders.glb").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("builders", "builders OUTDIR", run_builders);
