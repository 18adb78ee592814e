// `morvel-host flip OUTDIR`: loads the add-in, lays a small nest out in a new
// design (three parts of a cabinet on one board), flips one part through the
// Flip Nested Piece dialog and two through the context menu, prints both
// summaries and each part's nest record, and writes OUTDIR/flip.step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "driver.h"
#include "model_run.h"
#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/exchange.h"
#include "host/fusion/sample_build.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/cutlist/turnover_tool.h"
#include "orvane/feature_kinds.h"
#include "morvel/core/log.h"
#include "orvane/hosted/visualization.h"
#include "util/format.h"

namespace {

namespace fs = std::filesystem;
namespace core = host::core;
namespace fusion = host::fusion;
using host::Ptr;

// The caller takes the number of message boxes before an action and passes it here afterwards. An
// unchanged count means the action showed no box and gives an empty string, so an older box is
// never mistaken for the answer.
std::string last_box_text(std::size_t before) {
    const auto& boxes = host::test::message_boxes();
    return boxes.size() > before ? boxes.back().text : std::string();
}

int run_flip(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host flip OUTDIR\n";
        return 2;
    }
    const fs::path dir(args[0]);
    if (!driver::make_outdir(dir, "flip", err)) return 1;
    host::test::reset();
    host::test::set_strict(false);
    auto addin = host::registered_addin();
    host::AddinContext ctx;
    addin.run(ctx);
    auto app = core::Application::get();
    app->documents()->add();
    auto design = fusion::Design::cast(app->activeProduct());

    // A cabinet whose side, bottom and shelf are laid out on one board.
    auto occ = design->rootComponent()->occurrences()->addNewComponent(core::Matrix3D::create());
    occ->component()->name("Base Cabinet 600");
    fusion::sample::CarcassSpec spec;
    spec.shelf = true;
    spec.pin_rows = 4;
    fusion::sample::build_carcass(occ->component(), spec);
    orvane::nesting::Sheet sheet(2440, 1220, "Plywood", 18.0);
    double x = 10;
    for (const auto& b : occ->component()->bRepBodies()->snapshot()) {
        auto bb = b->boundingBox();
        double d[3] = {bb->maxPoint()->x() - bb->minPoint()->x(), bb->maxPoint()->y() - bb->minPoint()->y(),
                       bb->maxPoint()->z() - bb->minPoint()->z()};
        // Sorting the extents makes d[0] the thickness, d[1] the width and d[2] the length,
        // whichever way the panel stands in the cabinet. The model measures in centimetres and the
        // sheet in millimetres, hence the factors of 10.
        std::sort(d, d + 3);
        // Parts go in one row with 10 mm between them. A 72 x 58 x 1.8 cm panel at x = 10 ends at
        // 730, and the next starts at 740. The first part that would pass 2430 ends the row, and
        // no later one is tried.
        if (x + d[2] * 10 > 2430) break;
        auto r = std::make_shared<orvane::nesting::Rectangle>(d[2] * 10, d[1] * 10, b->name(), nullptr, true, b);
        r->x = x;
        r->y = 10;
        sheet.rectangles.push_back(r);
        x += d[2] * 10 + 10;
    }
    orvane::visualization::Options opt;
    // This cast is not checked at run time; it holds because the only reference put into a
    // rectangle above is the body itself.
    opt.resolve_body = [](const orvane::nesting::Ref& r) { return std::static_pointer_cast<fusion::BRepBody>(r); };
    opt.warn = [&err](const std::string& line) { err << "warning: " << line << "\n"; };
    orvane::visualization::NestingVisualization viz(design, opt);
    auto made = viz.create_nested_visualization({sheet}, units::Unit::Mm, 10, true, false);
    int status = 0;
    if (made.empty()) {
        err << "morvel-host flip: no layout\n";
        addin.stop(ctx);
        return 1;
    }
    auto board = std::static_pointer_cast<fusion::Occurrence>(made[0]);
    std::vector<Ptr<fusion::BRepBody>> parts;
    // Keeps just the bodies that carry a nest record, since only those count as laid-out parts.
    // Three are needed: one for the dialog and two for the menu.
    for (const auto& p : *board->bRepBodies())
        if (morvel::turnover_tool::_has_nest_attr(p)) parts.push_back(p);
    out << util::format("%d part(s) laid out on %s\n", static_cast<int>(parts.size()), board->component()->name());
    if (parts.size() < 3) {
        err << "morvel-host flip: fewer than three parts on the board\n";
        addin.stop(ctx);
        return 1;
    }

    // By dialog: the first part.
    std::size_t before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelFlipPiece");
    run.select("flipSel", parts[0]);
    run.ok();
    out << "dialog: " << last_box_text(before) << "\n";

    // By menu: the next two.
    host::test::set_active_selection({parts[1], parts[2]});
    auto ids = host::test::show_context_menu();
    out << "context menu: " << (ids.empty() ? std::string("(empty)") : ids[0]) << "\n";
    before = host::test::message_boxes().size();
    // The menu flip runs only when its command is the first entry shown. Otherwise the exit code
    // becomes 1, but the records are still printed and the STEP file is still attempted.
    if (!ids.empty() && ids[0] == morvel::turnover_tool::FLIP_NOW_ID) {
        host::test::run_context_menu_control(morvel::turnover_tool::FLIP_NOW_ID);
        const std::string box = last_box_text(before);
        out << "menu: " << (box.empty() ? std::string("(no message: every part flipped)") : box) << "\n";
    } else {
        status = 1;
    }
    {
        // The whole log is read and the last matching line wins, so lines from earlier flips in
        // the same file are passed over. A log that cannot be opened simply prints nothing.
        std::ifstream log(morvel::log::log_path());
        std::string line, last;
        while (std::getline(log, line))
            if (line.find("Morvel Flip (context menu):") != std::string::npos) last = line;
        if (!last.empty()) out << "log: " << last.substr(last.find("Morvel Flip (context menu):")) << "\n";
    }
    // Read after both flips, so the records printed show the state they left. Bodies without a
    // record are skipped.
    for (const auto& p : *board->component()->bRepBodies()) {
        auto a = p->attributes()->itemByName(orvane::feature_kinds::RECORDS_GROUP, orvane::feature_kinds::NEST_ATTRIBUTE);
        if (a) out << util::format("  %s: %s\n", p->name(), a->value());
    }
    // A failed export is caught here so that the add-in is still stopped below.
    try {
        fusion::exportSTEP(design, dir / "flip.step");
        out << "wrote " << (dir / "flip.step").string() << "\n";
    } catch (const std::exception& e) {
        err << "morvel-host flip: " << e.what() << "\n";
        status = 1;
    }
    addin.stop(ctx);
    // Read after the stop, so errors collected while stopping count too. Any one of them turns the
    // exit code into 1.
    for (const auto& e : host::test::handler_errors()) {
        err << "handler error: " << e << "\n";
        status = 1;
    }
    return status;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("flip", "flip OUTDIR", run_flip);
