// `morvel-host dressing OUTDIR`: divided and dressed cabinets, each in a
// component of its own: a frameless 100 x 72 x 58 cabinet divided at 30 and
// 60 (shelves, drawers, shelves with a 34 cm sink opening over them) at x = 0;
// a face-framed 60 x 76 cabinet divided at 30 at x = 200; a 60 cm cabinet with
// MDF covers on both sides and a bottom skin at x = 300; a two-piece bottom
// cover of an upper run from x = 400; a 60 x 35 toe-kick at x = 700. Writes
// OUTDIR/dressing.step and OUTDIR/dressing.morvel.json and lists every body
// with its component and volume.
#include <filesystem>
#include <initializer_list>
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
#include "morvel/pure/plans/build_choices.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/plans/code_words.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/format.h"

namespace {

using host::Ptr;
using namespace host::fusion;
using host::core::CommandInputs;
using morvel::builders::Bodies;
using morvel::builders::Builder;
using morvel::builders::InteriorOptions;
using util::Json;

// The inputs of the build dialog that these cabinets read.
void fill_dialog(const Ptr<CommandInputs>& in) {
    in->addBoolValueInput("cabinetDoor", "Doors", true, "", true);
    in->addIntegerSpinnerCommandInput("shelfCount", "Shelves", 0, 10, 1, 2);
    in->addIntegerSpinnerCommandInput("drawerCount", "Drawers", 1, 10, 1, 3);
    in->addBoolValueInput("drawerFrontPanels", "Drawer fronts", true, "", true);
    // The build dialog's own drawer spacing, as it opens.
    in->addValueInput("drawerSpacing", "Drawer spacing", "cm",
                      host::core::ValueInput::createByReal(morvel::build_choices::BuildChoices{}.drawer_spacing));
    auto dd = in->addDropDownCommandInput("overlayStyle", "Overlay", host::core::DropDownStyles::TextListDropDownStyle);
    using morvel::code_words::Overlay;
    for (const std::string& it : morvel::code_words::items<Overlay>())
        dd->listItems()->add(it, it == morvel::code_words::item(Overlay::Partial));
}

using driver::placed;
using morvel::sketch_codes::Interior;

// A divided cabinet's plan: each compartment's interior, from the left.
morvel::builders::CompartmentPlan compartments(std::initializer_list<morvel::sketch_codes::Interior> interiors) {
    morvel::builders::CompartmentPlan plan;
    for (const auto i : interiors) {
        auto& codes = plan.emplace_back().emplace();
        codes.from_texts = true;
        codes.interior = i;
    }
    return plan;
}

int run_dressing(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host dressing OUTDIR\n";
        return 2;
    }
    std::filesystem::path dir(args[0]);
    if (!driver::make_outdir(dir, "dressing", err)) return 1;
    auto app = host::core::Application::get();
    auto ui = app->userInterface();
    app->documents()->add();
    auto design = Design::cast(app->activeProduct());
    const auto dialog_inputs = driver::open_dialog("MorvelDressingDialog", "dressing", fill_dialog, err);
    if (!dialog_inputs) return 1;
    const auto inputs = morvel::dialogs::read_build_choices(dialog_inputs);
    Builder b;
    b.use_standard(morvel::build_standard::read_values(morvel::standards::active()));
    int failed = 0;
    auto cabinet = [&](const char* name, double x, double W, double H, const InteriorOptions& o) {
        auto comp = placed(design, name, x);
        Bodies bodies;
        auto st = b._build_cabinet_interior(ui, design, inputs, comp, comp->xYConstructionPlane(), Interior::Shelf, W, H, 58,
                                            1.8, 1.8, 56.2, units::Unit::Cm, false, bodies, o);
        if (!st.built) {
            ++failed;
            err << name << ": not built: " << st.error << "\n";
        }
        return comp;
    };
    cabinet("Divided_Frameless", 0, 100, 72,
            {.divider_positions = std::vector<double>{30, 60},
             .compartment_plan = compartments({Interior::Shelf, Interior::Drawers, Interior::Shelf}),
             .text_ov = {.from_texts = true, .sink = true, .sink_w_cm = 34.0}});
    cabinet("Divided_FaceFrame", 200, 60, 76,
            {.divider_positions = std::vector<double>{30},
             .compartment_plan = compartments({Interior::Shelf, Interior::Drawers}),
             .construction_style = morvel::sketch_codes::Construction::FaceFrame});
    auto covered = cabinet("MDF_Covered", 300, 60, 72, {});
    Bodies cover_bodies;
    b._build_mdf_covers(design, inputs, covered, covered->xYConstructionPlane(), 60, 58, 1.9,
                        morvel::covers::Span{0, 72}, morvel::covers::Span{0, 72}, 5.0,
                        {.bodies = &cover_bodies, .door_t = 1.9});
    if (cover_bodies.size() != 3) {
        ++failed;
        err << "MDF_Covered: " << cover_bodies.size() << " of 3 covers built\n";
    }
    // An L-shaped upper run: 120 cm along +x, then 90 cm along +y.
    std::vector<morvel::covers::UpperBottomCoverPiece> pieces(2);
    pieces[0].origin = {400, 0};
    pieces[0].wdir = {1, 0};
    pieces[0].ddir = {0, 1};
    pieces[0].len = 120;
    pieces[1].origin = {555, 35};
    pieces[1].wdir = {0, 1};
    pieces[1].ddir = {-1, 0};
    pieces[1].len = 90;
    for (auto& p : pieces) {
        p.depth = 35;
        p.margin = 2;
        p.z = 230;
        p.t = 1.9;
    }
    const int n_covers = b._build_upper_bottom_covers(design, inputs, &pieces);
    if (n_covers != 2) {
        ++failed;
        err << "upper bottom covers: " << n_covers << " of 2 built\n";
    }
    auto kick = placed(design, "Toekick", 700);
    Bodies kick_bodies;
    b._build_single_toekick(kick, kick->xYConstructionPlane(), 60, 35, 10, 1.9, kick_bodies);
    for (const auto& w : b.diagnostics().warnings()) out << "warning: " << w << "\n";
    b.show_job_warnings();

    exportSTEP(design, dir / "dressing.step");
    host::fusion::saveDesign(design, dir / "dressing.morvel.json");  // the bodies with their records
    for (auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (auto& body : occ->bRepBodies()->snapshot())
            out << util::format("%-20s %-34s %12.3f cm3\n", occ->component()->name(), body->name(), body->volume());
    out << "wrote " << (dir / "dressing.step").string() << "\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("dressing", "dressing OUTDIR", run_dressing);
