// `morvel-host plan-island FILE.json`: the build's own planning over a drawn
// batch (the file as batch_file.h reads it) and, per island (a profile coded
// ISLAND), its stone's frame, the carcass box drawn on it, what stands
// against each edge, the plan (or why it was skipped), the carcass build
// frame and the plan's log line; then the warnings.
#include <ostream>

#include "batch_file.h"
#include "driver.h"
#include "json_fields.h"
#include "morvel/pure/plans/island.h"

namespace {

namespace is = morvel::island;
using driver::num;
using driver::tuple;
std::string opt_text(const std::optional<std::string>& s) { return s ? *s : "none"; }

int run_plan_island(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host plan-island FILE.json\n";
        return 2;
    }
    const auto p = driver::plan_file("plan-island", args[0], err);
    if (!p) return 1;
    for (const auto& c : p->plan.cabinets) {
        if (c.kind != morvel::sketch_codes::CabinetKind::Island) continue;
        out << c.name << "\n";
        if (!c.island) {
            out << "  not planned\n";
            continue;
        }
        const auto& w = *c.island;
        const auto& f = w.frame;
        out << "  frame pos " << tuple(f.pos) << " wdir " << tuple(f.wdir) << " ddir " << tuple(f.ddir) << " W "
            << num(f.W) << " D " << num(f.D) << "\n";
        out << "  box " << (w.box ? tuple(*w.box) : std::string("none")) << "\n";
        out << "  edges front " << opt_text(w.contacts.front) << ", back " << opt_text(w.contacts.back) << ", left "
            << opt_text(w.contacts.left) << ", right " << opt_text(w.contacts.right) << "\n";
        if (w.plan.frame_ok()) {
            const auto& l = w.plan.built();
            out << "  carcass " << tuple(l.carcass) << " h " << num(l.carcass_h) << ", island h " << num(l.island_h)
                << ", front " << l.front_edge << ", seat " << opt_text(l.seat_edge) << ", stools " << l.stools << "\n";
            const auto cf = is::carcass_frame(w.plan, f.pos, f.wdir, f.ddir);
            out << "  build frame origin " << tuple(cf.origin) << " wdir " << tuple(cf.wdir) << " ddir "
                << tuple(cf.ddir) << "\n";
        }
        out << "  " << is::describe(w.plan, c.name) << "\n";
    }
    driver::print_warnings(*p, out);
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-island", "plan-island FILE.json", run_plan_island);
