// `morvel-host interiors OUTDIR`: one 60 x 72 x 58 cabinet of every interior
// type (shelves, structure only, wooden and aluminium drawers, drawers over a
// door, one and two lift-up flaps, the cooker housing), each in a component
// of its own, built by the combined builder's interior builder from a build
// dialog, written as OUTDIR/interiors.step and OUTDIR/interiors.glb; every
// body is listed with its component, name and volume.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "morvel/core/dialogs.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/format.h"
#include "morvel/pure/plans/sketch_codes.h"

namespace {

using host::Ptr;
using namespace host::fusion;
using host::core::CommandInputs;
using morvel::builders::Bodies;
using morvel::builders::Builder;
using morvel::builders::InteriorOptions;
namespace sketch_codes = morvel::sketch_codes;
using morvel::sketch_codes::Interior;

// The build dialog's inputs that the interiors read.
// The inputs of the build dialog that these cabinets read.
void fill_dialog(const Ptr<CommandInputs>& in) {
    // Adds a drop-down whose id doubles as its label and selects the item whose text equals
    // `picked`. That text must be spelled exactly as in `items`, or no item is added as selected.
    auto pick = [&](const char* id, std::initializer_list<const char*> items, const char* picked) {
        auto dd = in->addDropDownCommandInput(id, id, host::core::DropDownStyles::TextListDropDownStyle);
        for (const char* it : items) dd->listItems()->add(it, std::string(it) == picked);
    };
    in->addBoolValueInput("cabinetDoor", "Doors", true, "", true);
    in->addIntegerSpinnerCommandInput("shelfCount", "Shelves", 0, 10, 1, 3);
    in->addIntegerSpinnerCommandInput("drawerCount", "Drawers", 1, 10, 1, 3);
    in->addBoolValueInput("drawerFrontPanels", "Drawer fronts", true, "", true);
    // The build dialog's own drawer spacing, as it opens.
    in->addValueInput("drawerSpacing", "Drawer spacing", "cm",
                      host::core::ValueInput::createByReal(morvel::build_choices::BuildChoices{}.drawer_spacing));
    pick("drawerStyle", {sketch_codes::DRAWER_STYLE_WOOD, sketch_codes::DRAWER_STYLE_ALU}, sketch_codes::DRAWER_STYLE_WOOD);
    pick("aluSliderLength", {"400mm", "450mm", "500mm"}, "450mm");
    pick("aluDrawerConfig", {"P-G-G", "P-G-H", "P-H-H"}, "P-G-H");
    pick("doorType", {"Single", "Double", "Smart (by width)"}, "Smart (by width)");
}

using driver::placed;

// Prepares the folder, a new document and the dialog, builds the cabinets in one loop, then
// exports the whole design once. Returns 2 for a wrong argument count and 1 when the setup or any
// cabinet fails.
int run_interiors(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host interiors OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "interiors", err)) return 1;
    auto app = host::core::Application::get();
    auto ui = app->userInterface();
    app->documents()->add();
    auto design = Design::cast(app->activeProduct());

    // fill_dialog supplies the inputs; an empty result ends the run before any cabinet is built.
    const auto dialog_inputs = driver::open_dialog("MorvelInteriorsDialog", "interiors", fill_dialog, err);
    if (!dialog_inputs) return 1;

    struct Cabinet {
        const char* component;
        sketch_codes::Interior interior_type;
        InteriorOptions options;
    };
    // One row per cabinet; fields left out of the braces keep their InteriorOptions defaults. Rows
    // may share a type and differ by options alone: Interior_LiftUp and Interior_LiftUp_Two are
    // both LiftUp, but the second sets from_texts and liftup_doors = 2.
    std::vector<Cabinet> cabinets = {
        {"Interior_Shelf", Interior::Shelf, {}},
        {"Interior_Structure_Only", Interior::StructureOnly, {}},
        {"Interior_Drawers", Interior::Drawers, {}},
        {"Interior_Alu_Drawers", Interior::Drawers, {.drawer_style_override = sketch_codes::DrawerStyle::Alu}},
        {"Interior_Combo", Interior::Combo, {.text_ov = {.from_texts = true, .combo_drawers = 2, .combo_doors = 2}}},
        {"Interior_LiftUp", Interior::LiftUp, {}},
        {"Interior_LiftUp_Two", Interior::LiftUp, {.text_ov = {.from_texts = true, .liftup_doors = 2}}},
        {"Interior_CookerPlan", Interior::CookerPlan, {.text_ov = {.from_texts = true, .stove = true}}},
    };
    // Read once and shared by the whole loop, so differences between cabinets must come from their
    // table rows.
    const auto choices = morvel::dialogs::read_build_choices(dialog_inputs);
    Builder b;
    // The builder gets the active standard's values before its first cabinet, and the same builder
    // then serves them all.
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));
    double x = 0;
    int failed = 0;
    for (const auto& c : cabinets) {
        auto comp = placed(design, c.component, x);
        // Advances even when a build fails, so each row keeps its place. With a width of 60, a
        // step of 80 leaves 20 between neighbours: the first three start at 0, 80 and 160.
        x += 80;
        // Declared inside the loop so that the count printed below covers this cabinet alone.
        Bodies bodies;
        // The size arguments are the same on each pass; only the component, the interior type and
        // the options change.
        auto st = b._build_cabinet_interior(ui, design, choices, comp, comp->xYConstructionPlane(),
                                            c.interior_type, 60, 72, 58, 1.8, 1.8, 56.2, units::Unit::Cm, false, bodies,
                                            c.options);
        // A failed cabinet is reported and counted but does not stop the loop, and its line with
        // the number of bodies is still printed.
        if (!st.built) {
            ++failed;
            err << c.component << ": not built: " << st.error << "\n";
        }
        out << util::format("%s (%s): %d bodies\n", c.component, std::string(morvel::code_words::word(c.interior_type)),
                            static_cast<int>(bodies.size()));
    }
    // Read after the loop, since the one builder has by then worked through the whole table.
    for (const auto& w : b.diagnostics().warnings()) out << "warning: " << w << "\n";
    b.show_job_warnings();

    // The exports run whatever the value of `failed`, so the files are written even when the
    // command goes on to return 1.
    exportSTEP(design, dir / "interiors.step");
    host::fusion::saveDesign(design, dir / "interiors.morvel.json");  // the bodies with their records
    exportGLB(design, dir / "interiors.glb");
    // Walks the occurrences, not the root's own bodies, so a body placed directly in the root
    // would not appear in this list.
    for (auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (auto& body : occ->bRepBodies()->snapshot())
            out << util::format("%-24s %-34s %12.3f cm3\n", occ->component()->name(), body->name(), body->volume());
    out << "wrote " << (dir / "interiors.step").string() << ", " << (dir / "interiors.glb").string() << "\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("interiors", "interiors OUTDIR", run_interiors);
