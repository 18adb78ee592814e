// `morvel-host tall-units OUTDIR`: one of each corner and tall-unit builder,
// each in its own component along x, written as OUTDIR/tall_units.step:
//   x    0  Tall_Blind_Corner   100 x 72 x 58 blind corner, "Left Corner", 40 shoulder, one door
//   x  150  Tall_L_Corner       L of arms 120 and 100, 60 and 58 deep, two shelves, gola doors
//   x  320  Tall_Tower          60 x 220 x 58 oven-and-microwave tower with gola drawer fronts
//   x  420  Tall_Fridge         60 x 200 x 60 fridge surround with a 40 cm top box
//   x  520  Tall_Cooker         60 x 72 x 58 built-under cooker housing for a 59.5 cm oven
// Every body is listed with its component and its box in the component's
// frame, then the appliance slots of the tower and the housing.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/core/events.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "host/fusion/fusion.h"
#include "host/core/command_driver.h"
#include "morvel/core/dialogs.h"
#include "morvel/builders/builder.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/format.h"

namespace {

using host::Ptr;
using namespace host::fusion;
using host::core::CommandInputs;
using morvel::builders::Bodies;
using morvel::builders::BuildStatus;
using morvel::builders::Builder;

// The inputs of the build dialog that these cabinets read.
void fill_dialog(const Ptr<CommandInputs>& in) {
    in->addBoolValueInput("cabinetDoor", "Doors", true, "", true);
    in->addValueInput("doorThickness", "Door thickness", "cm", host::core::ValueInput::createByReal(1.8));
    in->addIntegerSpinnerCommandInput("towerDrawerCount", "Drawers", 1, 6, 1, 3);
    in->addValueInput("towerDrawerZoneHeight", "Drawer block", "cm", host::core::ValueInput::createByReal(56));
    in->addValueInput("towerOvenHeight", "Oven", "cm", host::core::ValueInput::createByReal(60));
    in->addValueInput("towerMicrowaveHeight", "Microwave", "cm", host::core::ValueInput::createByReal(40));
    in->addValueInput("towerVentChannel", "Vent", "cm", host::core::ValueInput::createByReal(10));
}

using driver::placed;

int run_tall_units(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host tall-units OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "tall-units", err)) return 1;
    auto app = host::core::Application::get();
    auto ui = app->userInterface();
    app->documents()->add();
    auto design = Design::cast(app->activeProduct());
    const auto dialog_inputs = driver::open_dialog("MorvelTallUnitsDialog", "tall-units", fill_dialog, err);
    if (!dialog_inputs) return 1;
    const auto in = morvel::dialogs::read_build_choices(dialog_inputs);
    Builder b;
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));
    int failed = 0;
    auto report = [&](const char* what, const BuildStatus& st) {
        if (!st.built) {
            ++failed;
            err << what << ": not built: " << st.error << "\n";
        }
    };

    Bodies blind;
    auto c1 = placed(design, "Tall_Blind_Corner", 0);
    report("blind corner", b._build_corner_cabinet(ui, design, in, c1, c1->xYConstructionPlane(), morvel::code_words::CornerType::Left, 100,
                                                   72, 58, 1.8, 40, 0.6, 57.4, blind));
    Bodies ell;
    auto c2 = placed(design, "Tall_L_Corner", 150);
    report("L corner", b._build_L_corner_cabinet(ui, design, in, c2, c2->xYConstructionPlane(), 120, 100, 60, 58, 72,
                                                 1.8, 0.6, 2, ell, true));
    Bodies tower;
    std::vector<morvel::appliances::ApplianceSlot> tower_slots;
    auto c3 = placed(design, "Tall_Tower", 320);
    report("tower", b._build_appliance_tower(ui, design, in, c3, c3->xYConstructionPlane(), 60, 220, 58, 1.8, 0.6,
                                             57.4, units::Unit::Cm, tower, {.gola_override = true, .slots = &tower_slots}));
    Bodies fridge;
    auto c4 = placed(design, "Tall_Fridge", 420);
    report("fridge surround", b._build_fridge_cabinet(ui, design, in, c4, c4->xYConstructionPlane(), 60, 200, 60, 1.6,
                                                      40, 1.8, units::Unit::Cm, fridge));
    Bodies cooker;
    util::Json cooker_slots = util::Json::array();
    auto c5 = placed(design, "Tall_Cooker", 520);
    report("cooker housing", b._build_cooker_plan(ui, design, in, c5, c5->xYConstructionPlane(), 60, 72, 58, 1.8, 0.6,
                                                  56, cooker, 59.5, {}, &cooker_slots, {0.0, 0.0}));

    exportSTEP(design, dir / "tall_units.step");
    host::fusion::saveDesign(design, dir / "tall_units.morvel.json");  // the bodies with their records
    for (auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (auto& body : occ->component()->bRepBodies()->snapshot()) {
            auto bb = body->boundingBox();
            auto lo = bb->minPoint(), hi = bb->maxPoint();
            out << util::format("%-18s %-34s %10.3f cm3  (%.2f, %.2f, %.2f) - (%.2f, %.2f, %.2f)\n",
                                occ->component()->name(), body->name(), body->volume(), lo->x(), lo->y(), lo->z(),
                                hi->x(), hi->y(), hi->z());
        }
    for (const auto& s : tower_slots)
        out << util::format("slot tower %s x0=%.2f z0=%.2f w=%.2f h=%.2f d=%.2f\n", s.kind.value_or(""),
                            s.x0.value_or(0), s.z0.value_or(0), s.w.value_or(0), s.h.value_or(0), s.d.value_or(0));
    for (const auto& s : cooker_slots) out << "slot cooker " << s.dump() << "\n";
    out << "wrote " << (dir / "tall_units.step").string() << "\n";
    return failed ? 1 : 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("tall-units", "tall-units OUTDIR", run_tall_units);
