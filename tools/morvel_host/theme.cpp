// `morvel-host theme OUTDIR THEME [--save NAME]`: loads the add-in, builds the
// sample cabinet, runs the recolour command on it with THEME (a built-in or a
// saved theme), prints the closing summary and writes OUTDIR/theme.step.
// With --save the dialog's choices are first stored as the theme NAME.
#include <filesystem>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sample_build.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/finishes/materials.h"
#include "morvel/finishes/palette_tool.h"
#include "morvel/pure/finish_catalog/themes.h"
#include "util/format.h"

namespace {

namespace fs = std::filesystem;
namespace core = host::core;
namespace fusion = host::fusion;

std::string usage() { return "usage: morvel-host theme OUTDIR THEME [--save NAME]\n"; }

// The sample cabinet: plywood carcass panels and an MDF door in white.
void sample_cabinet(const host::Ptr<fusion::Design>& design) {
    auto occ = design->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create());
    occ->component()->name("Base Cabinet 600");
    fusion::sample::CarcassSpec spec;
    spec.door = true;
    spec.pin_rows = 20;
    fusion::sample::build_carcass(occ->component(), spec);
    auto lib = core::MaterialLibraries::instance()->item(0);
    auto ply = lib->materials()->itemByName("Laminated Plywood");
    auto mdf = lib->materials()->itemByName("Laminated MDF");
    // One copied appearance, under its own name in this design, is shared by the door bodies.
    auto white = design->appearances()->addByCopy(
        lib->appearances()->itemByName(std::string(core::WHITE_TEMPLATE_NAME)), "Door White");
    for (auto& b : occ->component()->bRepBodies()->snapshot()) {
        // A prefix test: "Door Left" counts as a door, while "Left Door" would get plywood and no
        // appearance.
        const bool door = b->name().rfind("Door", 0) == 0;
        b->material(door ? mdf : ply);
        if (door) b->appearance(white);
    }
}

// Gives the text of the newest message box, but only if one has appeared since the caller counted
// them. With before = 2, two boxes give an empty string and three give the third's text. The count
// must therefore be taken before the action that may show a box, or an older message would pass
// for its answer.
std::string last_box_text(std::size_t before) {
    const auto& boxes = host::test::message_boxes();
    return boxes.size() > before ? boxes.back().text : std::string();
}

int run_theme(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Either two arguments or exactly four with --save third; "OUTDIR THEME --save" without a name
    // has three and is refused.
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--save")) {
        err << usage();
        return 2;
    }
    const fs::path dir(args[0]);
    const std::string theme = args[1];
    // Checked ahead of make_outdir and of starting the add-in, so a mistyped theme costs nothing
    // but the list of valid names and status 2.
    if (!morvel::palette_tool::_theme_lookup(theme)) {
        err << "morvel-host theme: no theme '" << theme << "'; built-in themes:";
        for (const auto& [name, rec] : morvel::constants::detail::MORVEL_THEMES) err << " '" << name << "'";
        err << "; saved themes:";
        for (const auto& [name, rec] : morvel::themes::load_themes()) err << " '" << name << "'";
        err << "\n";
        return 2;
    }
    if (!driver::make_outdir(dir, "theme", err)) return 1;

    host::test::reset();
    host::test::set_strict(false);
    auto addin = host::registered_addin();
    host::AddinContext ctx;
    addin.run(ctx);
    auto app = core::Application::get();
    // The cabinet has to stand in the active document before the command starts, as these are the
    // bodies it recolours.
    app->documents()->add();
    auto design = fusion::Design::cast(app->activeProduct());
    sample_cabinet(design);

    // From here on failures set status instead of returning, so that addin.stop below is reached
    // on each path once the add-in has run.
    int status = 0;
    auto run = host::test::start_command("MorvelTheme");
    if (!run.is_open()) {
        err << "morvel-host theme: the command did not open\n";
        status = 1;
    } else {
        // The theme is picked before the save button is pressed, so the choices stored under NAME
        // are those of THEME.
        run.pick("themeChoice", theme);
        bool saved = true;
        if (args.size() == 4) {
            const std::size_t before = host::test::message_boxes().size();
            // The answer is set up before the press, because the command asks for the name while
            // the press is being handled.
            host::test::answer_input_box(args[3]);
            run.press("themeSaveBtn");
            const std::string said = last_box_text(before);
            out << said << "\n";
            // Anything but the command's own confirmation (a name it refused,
            // a file it could not write) is a save that did not happen.
            saved = said.rfind("Saved theme '", 0) == 0;
            // The dialog names the user's usual folder; where it went here:
            if (saved) out << "(saved in " << morvel::themes::theme_dir().string() << ")\n";
            out << "\n";
        }
        // A failed save cancels the dialog and sets status, which skips the whole block that
        // recolours and exports.
        if (!saved) {
            err << "morvel-host theme: the theme was not saved; nothing recoloured or written\n";
            run.cancel();
            status = 1;
        }
    }
    // Reached with status 0 only when the dialog is open and a requested save succeeded, so run
    // still has a dialog to confirm.
    if (status == 0) {
        const std::size_t before = host::test::message_boxes().size();
        run.ok();
        const std::string summary = last_box_text(before);
        // A missing summary makes the exit status 1 but does not stop the export: theme.step and
        // the list of bodies are still written for inspection.
        if (summary.empty()) {
            err << "morvel-host theme: no summary was shown\n";
            status = 1;
        }
        out << summary << "\n";
        fusion::exportSTEP(design, dir / "theme.step");
        // Listed after the command has finished, so the names are those it left on the bodies; "-"
        // stands for a body with no material or no appearance.
        for (const auto& b : morvel::materials::_all_design_bodies(design)) {
            auto a = b->appearance();
            auto m = b->material();
            out << util::format("%-20s %-20s %s\n", b->name(), m ? m->name() : std::string("-"),
                                a ? a->name() : std::string("-"));
        }
        out << "wrote " << (dir / "theme.step").string() << "\n";
    }
    // Stopped before the handler errors are read, so that errors recorded during the stop are
    // reported too. A single one turns the exit status to 1, even after theme.step was written.
    addin.stop(ctx);
    for (const auto& e : host::test::handler_errors()) {
        err << "handler error: " << e << "\n";
        status = 1;
    }
    return status;
}

}  // namespace

// This usage text is separate from the one in usage(), so a change to the arguments has to be made
// in both.
MORVEL_HOST_SUBCOMMAND("theme", "theme OUTDIR THEME [--save NAME]", run_theme);
