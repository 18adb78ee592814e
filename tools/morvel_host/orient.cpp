// `morvel-host orient FILE.json`: the build's own planning over a drawn batch
// (the file as batch_file.h reads it) and how each rectangle's front was
// planned: the arrow drawn inside it, a tilted cabinet turned toward the
// layout, an axis-aligned cabinet's frame with the report that explains it,
// or the frame as drawn; each with its final frame. First the layout
// centroid the fronts face; last the warnings.
#include <ostream>

#include "batch_file.h"
#include "driver.h"
#include "json_fields.h"
#include "morvel/pure/plans/orient.h"
#include "util/pyvalue.h"

namespace {

namespace bp = morvel::batch_plan;
using driver::num;
using driver::tuple;

int run_orient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host orient FILE.json\n";
        return 2;
    }
    const auto p = driver::plan_file("orient", args[0], err);
    if (!p) return 1;
    out << "layout centroid " << (p->plan.centroid ? tuple(*p->plan.centroid) : std::string("none")) << "\n";
    for (const auto& c : p->plan.cabinets) {
        if (!c.rect) continue;
        out << c.name << ": ";
        const auto& f = c.front;
        switch (f.how) {
            case bp::FrontPlan::How::Arrow:
                out << "arrow " << tuple(*f.arrow);
                break;
            case bp::FrontPlan::How::Wall:
                out << "back on a wall, front " << tuple(*f.arrow);
                break;
            case bp::FrontPlan::How::Tilted:
                out << "tilted";
                break;
            case bp::FrontPlan::How::Auto: {
                const auto& r = *f.report;
                out << r.method << ", near square " << (r.near_square ? "yes" : "no") << ", collinear "
                    << (r.collinear ? "yes" : "no") << ", run perp " << r.run_perp << ", over x " << num(r.over_x)
                    << ", over y " << num(r.over_y) << ", depth " << r.depth << ", front " << r.front;
                if (f.straight_run) out << ", a straight run";
                break;
            }
            case bp::FrontPlan::How::Drawn:
                out << "as drawn";
                break;
        }
        out << " -> " << driver::frame_text(*c.rect) << "\n";
    }
    driver::print_warnings(*p, out);
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("orient", "orient FILE.json", run_orient);
