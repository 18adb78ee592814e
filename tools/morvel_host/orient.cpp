// `morvel-host orient FILE.json`: orients every cabinet of a batch file as
// the build does and prints how: the arrow found in its rectangle and the
// turned frame, a tilted cabinet turned toward the layout, or an axis-aligned
// cabinet's frame with the report that explains it.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"default_depth": 60,                 optional
//    "target": [x, y],                    optional: a reference box centre;
//                                         without it the layout centroid
//    "cabinets": [{"name": "K1", "x": 0, "y": 0, "z": 0, "width": 60, "depth": 60,
//                  "wdir": [..], "ddir": [..],          optional: both for a tilted cabinet
//                  "segments": [[sx, sy, sz, ex, ey, ez], ...]}]}  optional: arrow lines
// A missing or mistyped field is an error naming it.
#include <ostream>

#include "driver.h"
#include "json_fields.h"
#include "morvel/planning/orient.h"
#include "util/pyvalue.h"

namespace {

namespace ot = morvel::orient;

using driver::num;
using driver::tuple;

int run_orient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host orient FILE.json\n";
        return 2;
    }
    try {
        const util::OrderedJson doc = driver::read_batch_file(args[0]);
        const driver::Fields top(doc, "");
        const double dd = top.opt_num("default_depth").value_or(60.0);
        const auto target = top.opt_vec<2>("target");
        std::vector<std::string> names;
        std::vector<ot::BatchRect> rects;
        for (const auto& c : top.objects("cabinets")) {
            names.push_back(c.text("name", true));
            ot::BatchRect r;
            r.width = c.num("width");
            r.depth = c.opt_num("depth");
            r.x = c.num("x");
            r.y = c.num("y");
            r.z = c.opt_num("z").value_or(0.0);
            r.wdir = c.opt_vec<3>("wdir");
            r.ddir = c.opt_vec<3>("ddir");
            if (c.find("segments")) r.segments = c.rows("segments", 6);
            rects.push_back(std::move(r));
        }
        const auto centroid = ot::layout_centroid(rects, dd);
        const ot::Vec2 aim = target ? *target : centroid.value_or(ot::Vec2{0, 0});
        out << (target ? "reference box at " : "layout centroid ") << tuple(aim) << "\n";
        std::vector<ot::Vec2> centres;
        for (const auto& r : rects)
            if (!(r.wdir && r.ddir)) centres.push_back(ot::footprint_center(r, dd));
        const bool collinear = ot::is_collinear(centres);

        for (std::size_t i = 0; i < rects.size(); ++i) {
            const ot::BatchRect& r = rects[i];
            const double D = r.depth.value_or(dd);
            const ot::Vec3 pos{r.x, r.y, r.z};
            out << names[i] << ": ";
            if (const auto arrow = ot::rect_arrow(r, dd)) {
                const auto f = ot::orient_arrow(pos, r.wdir, r.ddir, r.width, D, *arrow);
                out << "arrow " << tuple(*arrow) << " -> origin " << tuple(f.origin) << " wdir " << tuple(f.wdir)
                    << " ddir " << tuple(f.ddir) << " W " << num(f.W) << " D " << num(f.D) << "\n";
                continue;
            }
            if (r.wdir && r.ddir) {
                const auto f = ot::orient_tilted(pos, *r.wdir, *r.ddir, r.width, D, aim);
                out << "tilted -> pos " << tuple(f.pos) << " wdir " << tuple(f.wdir) << " ddir " << tuple(f.ddir)
                    << "\n";
                continue;
            }
            const ot::Box b = ot::footprint_bbox(r, dd);
            std::vector<ot::Box> others;
            for (std::size_t j = 0; j < rects.size(); ++j)
                if (j != i && !(rects[j].wdir && rects[j].ddir)) others.push_back(ot::footprint_bbox(rects[j], dd));
            const auto f = target ? ot::orient_box(b[0], b[1], b[2], b[3], aim, others)
                                  : ot::orient_auto(b[0], b[1], b[2], b[3], aim, others);
            const auto rep = ot::describe_axis_aligned(b[0], b[1], b[2], b[3], aim, target.has_value(), others, collinear);
            out << "width " << tuple(f.width_dir) << " depth " << tuple(f.depth_dir) << " origin " << tuple(f.origin)
                << "; " << rep.method << ", near square " << util::repr(rep.near_square) << ", collinear "
                << util::repr(rep.collinear) << ", run perp " << rep.run_perp << ", over x " << num(rep.over_x)
                << ", over y " << num(rep.over_y) << ", depth " << rep.depth << ", front " << rep.front << "\n";
        }
    } catch (const std::exception& e) {
        err << "morvel-host orient: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("orient", "orient FILE.json", run_orient);
