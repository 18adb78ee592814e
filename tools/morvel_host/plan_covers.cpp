// `morvel-host plan-covers FILE.json`: runs the cover planner over a batch of
// drawn rectangles, as the build does, and prints what it decided: per
// cabinet its side spans (and for uppers the insets and the skin set-back),
// the inferred walls, the side covers dropped because they would double one
// already planned, the joined bottom skins of the upper runs, each drawn
// strip's span (or why it is skipped) and each filler's height.
//
// The file (read with the JSON depth limit; a byte-order mark is refused):
//   {"counter_t": 4.0,                      optional
//    "cabinets": [{"name": "K1", "kind": "base", "pos": [x, y, z],
//                  "wdir": [..], "ddir": [..],   optional, world X / Y
//                  "W": 60, "D": 60, "H": 87,    H optional for kind "filler"
//                  "grip": true, "lighting": {...}, "skin_t": 1.8}],  optional
//    "strips": [{"name": "S1", "pos": [..], "wdir": [..], "ddir": [..], "W": 2, "D": 60}]}
// Kind "corner" cabinets take no part in the inferred walls. A missing or
// mistyped field is an error naming it.
#include <ostream>
#include <stdexcept>

#include "driver.h"
#include "json_fields.h"
#include "morvel/planning/covers.h"
#include "util/json.h"
#include "util/pyvalue.h"

namespace {

namespace cv = morvel::covers;
using util::OrderedJson;

struct Rect {
    std::string name;
    std::string kind;
    cv::Vec3 pos{};
    cv::Dir wdir, ddir;
    double W = 0, D = 0;
    std::optional<double> H;
    bool grip = false;
    std::optional<OrderedJson> lighting;
    std::optional<double> skin_t;
};

std::vector<Rect> read_rects(const driver::Fields& doc, const char* key, bool cabinets) {
    std::vector<Rect> out;
    for (const driver::Fields& r : doc.objects(key)) {
        Rect rect;
        rect.name = r.text("name", true);
        rect.pos = r.vec<3>("pos");
        rect.wdir = r.opt_vec<3>("wdir");
        rect.ddir = r.opt_vec<3>("ddir");
        rect.W = r.num("W");
        rect.D = r.num("D");
        if (cabinets) {
            rect.kind = r.text("kind", false);
            rect.H = rect.kind == "filler" ? r.opt_num("H") : std::optional<double>(r.num("H"));
            rect.grip = r.flag("grip");
            if (const OrderedJson* l = r.find("lighting")) {
                if (!l->is_object()) r.fail("lighting", "expected an object");
                rect.lighting = *l;
            }
            rect.skin_t = r.opt_num("skin_t");
        } else {
            rect.kind = "cover";
        }
        out.push_back(std::move(rect));
    }
    return out;
}

std::vector<cv::Vec3> corners(const Rect& r) {
    return cv::rect_corners(r.pos[0], r.pos[1], r.pos[2], r.W, r.D, r.wdir, r.ddir);
}

using driver::num;
std::string pair(double a, double b) { return driver::tuple<2>({a, b}); }
std::string span(const std::optional<cv::Span>& s) { return s ? pair(s->first, s->second) : "none"; }

int run_plan_covers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: morvel-host plan-covers FILE.json\n";
        return 2;
    }
    std::vector<Rect> cabs, strips;
    double counter_t = cv::DEFAULT_COUNTER_T;
    try {
        const OrderedJson doc = driver::read_batch_file(args[0]);
        const driver::Fields top(doc, "");
        cabs = read_rects(top, "cabinets", true);
        strips = read_rects(top, "strips", false);
        counter_t = top.opt_num("counter_t").value_or(cv::DEFAULT_COUNTER_T);
    } catch (const std::exception& e) {
        err << "morvel-host plan-covers: " << e.what() << "\n";
        return 1;
    }

    auto neighbour = [](const Rect& r, double z0, double z1) {
        return cv::Neighbour{corners(r), z0, z1, r.kind.empty() ? std::nullopt : std::optional<std::string>(r.kind)};
    };

    // Fillers without a height take their neighbour's, from the cabinets
    // that have one.
    std::vector<std::string> filler_lines;
    for (auto& c : cabs) {
        if (c.H) continue;
        std::vector<cv::Neighbour> others;
        for (const auto& o : cabs)
            if (&o != &c && o.H) others.push_back(neighbour(o, o.pos[2], o.pos[2] + *o.H));
        c.H = cv::spacer_host_height(c.pos, c.wdir, c.ddir, c.W, c.D, others);
        filler_lines.push_back("  " + c.name + ": " + (c.H ? num(*c.H) : "none (keeps the dialog's height)"));
        if (!c.H) c.H = 0.0;
    }

    // Drawn strips: copies first, then each kept strip's span from the cabinets.
    std::vector<cv::DrawnStrip> drawn;
    for (const auto& s : strips) drawn.emplace_back(s.name, corners(s));
    const auto copies = cv::cvr_duplicates(drawn);
    std::vector<cv::Neighbour> cab_records;
    for (const auto& c : cabs) cab_records.push_back(neighbour(c, c.pos[2], c.pos[2] + *c.H));
    std::vector<std::string> strip_lines;
    std::vector<cv::Neighbour> strip_records;
    for (const auto& s : strips) {
        if (copies.count(s.name)) {
            strip_lines.push_back("  " + s.name + ": skipped (a copy of a strip drawn before)");
            continue;
        }
        const auto z = cv::cvr_auto_span(s.pos, s.wdir, s.ddir, s.W, s.D, cab_records, counter_t);
        strip_lines.push_back("  " + s.name + ": " + (z ? span(z) : "none (the dialog's height)"));
        if (z) strip_records.push_back(neighbour(s, z->first, z->second));
    }

    // Walls from the floor-standing cabinets that are not corner units.
    std::vector<cv::CabinetFrame> frames;
    for (const auto& c : cabs)
        if (c.pos[2] < cv::HANG_Z && c.kind != "corner") frames.push_back({c.pos, c.wdir, c.ddir, c.W, c.D});
    const auto walls = cv::wall_segments(frames);

    out << "cabinets\n";
    std::vector<cv::PlannedCover> planned;
    std::vector<std::string> planned_names, dropped;
    std::vector<cv::SkinRecord> skins;
    for (std::size_t i = 0; i < cabs.size(); ++i) {
        const Rect& c = cabs[i];
        std::vector<cv::Neighbour> others;
        for (std::size_t j = 0; j < cabs.size(); ++j)
            if (j != i) others.push_back(cab_records[j]);
        others.insert(others.end(), strip_records.begin(), strip_records.end());
        const auto s = cv::side_spans(c.pos, c.wdir, c.ddir, c.W, c.D, *c.H, others, counter_t, walls);
        out << "  " << c.name << (c.kind.empty() ? "" : " " + c.kind) << ": left " << span(s.left) << ", right "
            << span(s.right);
        for (const auto& [side, sp] : {std::pair{"left", s.left}, std::pair{"right", s.right}}) {
            if (!sp) continue;
            const cv::Span world{c.pos[2] + sp->first, c.pos[2] + sp->second};
            const auto k = cv::facing_cover(planned, c.pos, c.wdir, c.ddir, c.W, c.D, side, world);
            if (k) {
                dropped.push_back("  " + c.name + " " + side + " faces " + planned_names[*k]);
            } else {
                planned.push_back({cv::side_edge(c.pos, c.wdir, c.ddir, c.W, c.D, side), world});
                planned_names.push_back(c.name + " " + side);
            }
        }
        if (c.pos[2] >= cv::HANG_Z) {
            const auto inset = cv::upper_tall_inset(c.pos, c.wdir, c.ddir, c.W, c.D, *c.H, others);
            const double margin = cv::bottom_front_margin(c.grip, c.lighting ? &*c.lighting : nullptr);
            out << "; inset left " << util::repr(inset.left) << ", right " << util::repr(inset.right)
                << "; skin set-back " << num(margin);
            cv::SkinRecord r;
            r.rect = static_cast<std::int64_t>(i);
            r.pos = {c.pos[0], c.pos[1]};
            r.z = c.pos[2];
            if (c.wdir) r.wdir = cv::Vec2{(*c.wdir)[0], (*c.wdir)[1]};
            if (c.ddir) r.ddir = cv::Vec2{(*c.ddir)[0], (*c.ddir)[1]};
            r.W = c.W;
            r.D = c.D;
            r.margin = margin;
            r.t = c.skin_t;
            skins.push_back(r);
        }
        out << "\n";
    }
    out << "walls\n";
    for (const auto& w : walls) out << "  " << pair(w.first[0], w.first[1]) << " -> " << pair(w.second[0], w.second[1]) << "\n";
    out << "side covers dropped (they would double one planned before)\n";
    if (dropped.empty()) out << "  none\n";
    for (const auto& d : dropped) out << d << "\n";
    out << "bottom skins\n";
    for (const auto& p : cv::bottom_join_pieces(skins)) {
        out << "  origin " << pair(p.origin[0], p.origin[1]) << " wdir " << pair(p.wdir[0], p.wdir[1]) << " ddir "
            << pair(p.ddir[0], p.ddir[1]) << " len " << num(p.len) << " depth " << num(p.depth) << " margin "
            << num(p.margin) << " z " << num(p.z) << " t " << num(p.t) << " cabinets";
        for (auto r : p.rects) out << " " << cabs[static_cast<std::size_t>(r)].name;
        out << "\n";
    }
    out << "drawn strips\n";
    if (strip_lines.empty()) out << "  none\n";
    for (const auto& l : strip_lines) out << l << "\n";
    out << "fillers\n";
    if (filler_lines.empty()) out << "  none\n";
    for (const auto& l : filler_lines) out << l << "\n";
    return 0;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("plan-covers", "plan-covers FILE.json", run_plan_covers);
