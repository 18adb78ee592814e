// `morvel-host plan-island FILE.json`: plans every island of a batch file as
// the build does and prints, per island, its frame, what stands against each
// edge, the plan (or why it was skipped), the carcass build frame and the
// plan's log line.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"cfg": {...},                        optional: the standard's island section
//    "counter_t": 4.0, "ui_height": 77.5, optional
//    "centroid": [x, y],                  optional: the layout centroid (world)
//    "walls": [[x0, y0, x1, y1], ...],    optional: wall segments (world plan)
//    "neighbors": [{"corners": [[x, y], ...]}, ...],  optional: other rectangles
//    "islands": [{"name": "I1", "pos": [x, y, z], "wdir": [..], "ddir": [..],
//                 "W": 200, "D": 100,
//                 "lines": [[x0, y0, x1, y1], ...],   optional: construction lines, island frame
//                 "height": 90, "toekick": 10, "has_codes": false, "front": "back"}]}
// A missing or mistyped field is an error naming it.
#include <ostream>

#include "driver.h"
#include "json_fields.h"
#include "morvel/planning/island.h"
#include "util/pyvalue.h"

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
    try {
        const util::OrderedJson doc = driver::read_batch_file(args[0]);
        const driver::Fields top(doc, "");
        is::PlanOptions base;
        if (const auto* cfg = top.find("cfg")) base.cfg = *cfg;
        base.counter_t = top.opt_num("counter_t").value_or(base.counter_t);
        base.ui_height = top.opt_num("ui_height").value_or(base.ui_height);
        const auto centroid = top.opt_vec<2>("centroid");
        std::vector<is::Wall> walls;
        for (const auto& w : top.rows("walls", 4)) walls.push_back({is::Vec2{w[0], w[1]}, is::Vec2{w[2], w[3]}});
        std::vector<is::Neighbor> neighbors;
        for (const auto& n : top.objects("neighbors")) neighbors.push_back({n.rows("corners", 2), {}, {}});

        for (const auto& f : top.objects("islands")) {
            const std::string name = f.text("name", true);
            const auto frame = is::island_frame(f.vec<3>("pos"), f.opt_vec<3>("wdir"), f.opt_vec<3>("ddir"),
                                                f.num("W"), f.num("D"));
            std::vector<is::Segment> lines;
            for (auto& l : f.rows("lines", 4)) lines.push_back(std::move(l));
            const auto box = is::find_box(lines, frame.W, frame.D);
            const auto contacts = is::edge_contacts(frame, neighbors, walls);
            is::PlanOptions opt = base;
            if (centroid)
                opt.centroid_local = is::to_local(*centroid, frame.pos, frame.wdir, frame.ddir);
            opt.island_height = f.opt_num("height");
            if (auto tk = f.opt_num("toekick")) opt.toekick = tk;
            opt.has_codes = f.flag("has_codes") ||
                            (box && is::box_has_partitions(lines, box->box(),
                                                           std::vector<int>(box->used.begin(), box->used.end())));
            if (const std::string front = f.text("front", false); !front.empty()) opt.front_override = front;
            const auto p = is::plan(frame.W, frame.D, box ? std::optional(box->box()) : std::nullopt, contacts, opt);

            out << name << "\n";
            out << "  frame pos " << tuple(frame.pos) << " wdir " << tuple(frame.wdir) << " ddir " << tuple(frame.ddir)
                << " W " << num(frame.W) << " D " << num(frame.D) << "\n";
            out << "  box " << (box ? tuple(box->box()) : std::string("none")) << "\n";
            out << "  edges front " << opt_text(contacts.front) << ", back " << opt_text(contacts.back) << ", left "
                << opt_text(contacts.left) << ", right " << opt_text(contacts.right) << "\n";
            for (const auto& w : p.warnings) out << "  warning: " << w << "\n";
            if (p.frame_ok()) {
                const auto& l = p.built();
                out << "  carcass " << tuple(l.carcass) << " h " << num(l.carcass_h) << ", island h " << num(l.island_h)
                    << ", front " << l.front_edge << ", seat " << opt_text(l.seat_edge) << ", stools " << l.stools
                    << "\n";
                const auto cf = is::carcass_frame(p, frame.pos, frame.wdir, frame.ddir);
                out << "  build frame origin " << tuple(cf.origin) << " wdir " << tuple(cf.wdir) << " ddir "
                    << tuple(cf.ddir) << "\n";
            }
            out << "  " << is::describe(p, name) << "\n";
        }
    } catch (const std::exception& e) {
        err << "morvel-host plan-island: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-island", "plan-island FILE.json", run_plan_island);
