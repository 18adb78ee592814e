// `morvel-host plan-room FILE.json`: runs the room planner over a room file,
// as the build does with a room sketch, and prints the plan's summary (the
// room line, its walls, openings, backsplash strips and warnings).
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"boundary": [[x, y], ...],              the inside face of the walls, or
//    "edges": [[sx, sy, sz, ex, ey, ez], ...],  boundary lines to chain
//    "boxes": [{"corners": [[x, y], ...], "texts": ["WINDOW1800x1000"]}],   optional
//    "texts": ["CEILING2500", "WALL120"],                                    optional
//    "counter_t": 4.0,                                                       optional
//    "cabinets": [{"name": "K1", "kind": "base", "pos": [x, y, z],
//                  "wdir": [..], "ddir": [..],   optional, world X / Y
//                  "W": 60, "D": 60, "H": 87}],                              optional
//    "settings": {"backsplash": true, ...}}                                  optional
// Every cabinet counts for the room height. A "base" cabinet's back edge
// (the side at depth D) carries a counter top H + counter_t above its
// position, behind which the backsplash runs; an "upper" caps the
// backsplash at its underside. A missing or mistyped field is an error
// naming it.
//
// `morvel-host room-shell FILE.json OUTDIR`: plans the same file and builds
// the room shell on a fresh design (a "Room" occurrence with the floor,
// walls, openings, window and door members, ceiling and backsplash strips),
// writes OUTDIR/room.step and OUTDIR/room.glb and prints the build counts.
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "driver.h"
#include "model_run.h"
#include "host/core/application.h"
#include "host/fusion/exchange.h"
#include "host/fusion/fusion.h"
#include "morvel/planning/room.h"
#include "morvel/builders/builder.h"
#include "util/json.h"

namespace {

namespace rm = morvel::room;
using util::OrderedJson;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

const OrderedJson* find(const OrderedJson& obj, const std::string& key) {
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

double as_num(const OrderedJson& v, const std::string& where) {
    if (!v.is_number()) fail(where, "expected a number");
    return v.get<double>();
}

double num(const OrderedJson& obj, const std::string& key, const std::string& where) {
    const OrderedJson* v = find(obj, key);
    if (!v) fail(where + "." + key, "missing");
    return as_num(*v, where + "." + key);
}

// A list of numbers, of between lo and hi entries.
std::vector<double> numbers(const OrderedJson& v, const std::string& where, std::size_t lo, std::size_t hi) {
    const std::string want = lo == hi ? std::to_string(lo) + " numbers"
                                      : std::to_string(lo) + " to " + std::to_string(hi) + " numbers";
    if (!v.is_array() || v.size() < lo || v.size() > hi) fail(where, "expected " + want);
    std::vector<double> out;
    for (const auto& x : v) {
        if (!x.is_number()) fail(where, "expected " + want);
        out.push_back(x.get<double>());
    }
    return out;
}

const OrderedJson& list(const OrderedJson& obj, const std::string& key, const std::string& where) {
    static const OrderedJson empty = OrderedJson::array();
    const OrderedJson* v = find(obj, key);
    if (!v) return empty;
    if (!v->is_array()) fail(where + key, "expected a list");
    return *v;
}

std::vector<std::string> texts(const OrderedJson& obj, const std::string& where) {
    std::vector<std::string> out;
    const OrderedJson& l = list(obj, "texts", where);
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (!l[i].is_string()) fail(where + "texts[" + std::to_string(i) + "]", "expected text");
        out.push_back(l[i].get<std::string>());
    }
    return out;
}

rm::Vec3 vec(const OrderedJson& obj, const std::string& key, const std::string& where, std::optional<rm::Vec3> dflt) {
    const OrderedJson* v = find(obj, key);
    if (!v) {
        if (!dflt) fail(where + "." + key, "missing");
        return *dflt;
    }
    const auto n = numbers(*v, where + "." + key, 3, 3);
    return {n[0], n[1], n[2]};
}

struct RoomFile {
    rm::Ring ring;
    std::vector<rm::OpeningBox> boxes;
    std::vector<std::string> texts;
    std::vector<rm::Neighbour> records;
    std::vector<rm::BaseBack> backs;
    std::vector<rm::Upper> uppers;
    OrderedJson settings;
};

RoomFile read_room(const OrderedJson& doc) {
    RoomFile f;
    if (find(doc, "boundary")) {
        const OrderedJson& b = list(doc, "boundary", "");
        for (std::size_t i = 0; i < b.size(); ++i)
            f.ring.push_back(numbers(b[i], "boundary[" + std::to_string(i) + "]", 2, 3));
    } else if (find(doc, "edges")) {
        const OrderedJson& e = list(doc, "edges", "");
        std::vector<rm::EdgeEntry> edges;
        for (std::size_t i = 0; i < e.size(); ++i)
            edges.push_back(numbers(e[i], "edges[" + std::to_string(i) + "]", 6, 6));
        for (const auto& p : rm::chain_ring(edges)) f.ring.push_back({p[0], p[1], p[2]});
    } else {
        fail("boundary", "missing (give the boundary points or its edges)");
    }

    const OrderedJson& boxes = list(doc, "boxes", "");
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string where = "boxes[" + std::to_string(i) + "]";
        if (!boxes[i].is_object()) fail(where, "expected an object");
        const OrderedJson* c = find(boxes[i], "corners");
        if (!c) fail(where + ".corners", "missing");
        if (!c->is_array()) fail(where + ".corners", "expected a list");
        std::vector<rm::Point> corners;
        for (std::size_t j = 0; j < c->size(); ++j)
            corners.push_back(numbers((*c)[j], where + ".corners[" + std::to_string(j) + "]", 2, 3));
        f.boxes.push_back({std::move(corners), texts(boxes[i], where + ".")});
    }
    f.texts = texts(doc, "");

    double counter_t = 4.0;
    if (const OrderedJson* c = find(doc, "counter_t")) counter_t = as_num(*c, "counter_t");
    const OrderedJson& cabs = list(doc, "cabinets", "");
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const std::string where = "cabinets[" + std::to_string(i) + "]";
        const OrderedJson& c = cabs[i];
        if (!c.is_object()) fail(where, "expected an object");
        std::string kind;
        if (const OrderedJson* k = find(c, "kind")) {
            if (!k->is_string()) fail(where + ".kind", "expected text");
            kind = k->get<std::string>();
        }
        if (const OrderedJson* n = find(c, "name"); n && !n->is_string()) fail(where + ".name", "expected text");
        const rm::Vec3 pos = vec(c, "pos", where, std::nullopt);
        const rm::Vec3 u = vec(c, "wdir", where, rm::Vec3{1, 0, 0});
        const rm::Vec3 v = vec(c, "ddir", where, rm::Vec3{0, 1, 0});
        const double W = num(c, "W", where), D = num(c, "D", where), H = num(c, "H", where);
        auto at = [&](double x, double y) {
            return rm::Point{pos[0] + x * u[0] + y * v[0], pos[1] + x * u[1] + y * v[1]};
        };
        f.records.push_back({pos[2], pos[2] + H});
        if (kind == "base") f.backs.push_back({at(0, D), at(W, D), pos[2] + H + counter_t});
        if (kind == "upper") f.uppers.push_back({std::vector<rm::Point>{at(0, 0), at(W, 0), at(W, D), at(0, D)}, pos[2]});
    }

    if (const OrderedJson* s = find(doc, "settings")) {
        if (!s->is_object()) fail("settings", "expected an object");
        f.settings = *s;
    }
    return f;
}

// The plan of a room file; none (after a message naming the file) when the
// file cannot be read or planned.
std::optional<rm::RoomPlan> plan_file(const std::string& cmd, const std::string& path, std::ostream& err) {
    try {
        const OrderedJson doc = util::read_json_file(path, {.reject_bom = true, .max_depth = 32});
        if (!doc.is_object()) throw std::runtime_error("expected an object at the top");
        const RoomFile room = read_room(doc);
        return rm::plan_room(room.ring, room.boxes, room.texts, room.records, room.backs, room.uppers, room.settings);
    } catch (const std::exception& e) {
        err << "morvel-host " << cmd << ": " << path << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

int run_plan_room(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host plan-room FILE.json\n";
        return 2;
    }
    const auto plan = plan_file("plan-room", args[0], err);
    if (!plan) return 1;
    out << rm::describe(*plan) << "\n";
    return plan->ok ? 0 : 1;
}

int run_room_shell(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: morvel-host room-shell FILE.json OUTDIR\n";
        return 2;
    }
    const auto plan = plan_file("room-shell", args[0], err);
    if (!plan) return 1;
    if (!plan->ok) {
        err << "morvel-host room-shell: " << args[0] << ": " << rm::describe(*plan) << "\n";
        return 1;
    }
    const std::filesystem::path dir(args[1]);
    if (!driver::make_outdir(dir, "room-shell", err)) return 1;
    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = host::fusion::Design::cast(app->activeProduct());
    morvel::builders::Builder builder;
    const auto counts = builder._build_room_shell(design, nullptr, *plan);
    host::fusion::exportSTEP(design, dir / "room.step");
    host::fusion::exportGLB(design, dir / "room.glb");
    out << "walls " << counts.walls << ", windows " << counts.windows << ", doors " << counts.doors << ", splash "
        << counts.splash << ", bodies " << counts.bodies << "\n";
    out << "wrote " << (dir / "room.step").string() << ", " << (dir / "room.glb").string() << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-room", "plan-room FILE.json", run_plan_room);
MORVEL_HOST_SUBCOMMAND("room-shell", "room-shell FILE.json OUTDIR", run_room_shell);
