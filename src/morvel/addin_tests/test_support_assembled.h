// The assembled kitchens' fixture: a drawn kitchen built as a user builds it,
// written as STEP and read back by OpenCASCADE, and the trade's checks of it
// (no two solids of different components share volume, no bowl or hob cuts
// into a cabinet and each stands over its openings, doors open, drawers pull
// out, fronts keep their gaps, nothing below the floor, no stone on a tall
// unit, the cut list is the model, no front in a cover).
#pragma once

#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_CurveType.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/fusion/exchange.h"
#include "trade/body_names.h"
#include "morvel/builders/features.h"
#include "morvel/builders/test_support_step.h"
#include "morvel/core/diagnostics.h"
#include "morvel/core/dialogs.h"
#include "morvel/planning/batch_read.h"
#include "morvel/planning/handlers.h"
#include "morvel/pure/plans/batch_plan.h"
#include "morvel/pure/plans/build_standard.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/addin_tests/test_support_orchestrator.h"

namespace morvel::test_assembled {

namespace fs = std::filesystem;
using morvel::builders::testing::StepBody;
using morvel::test_orchestrator::Orchestrator;
using morvel::test_orchestrator::P;
using host::Ptr;

inline const std::string kExe = morvel::test::build_program("morvel-host").string();

inline bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
inline bool has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// A body of the STEP with the top-level component it was built in.
// `hinges` are the centres of its hinge records (cups, frame hinges) in the
// root's frame: a body that has any is a door leaf that hangs on them.
struct Owned {
    std::string owner;
    StepBody body;
    std::vector<std::array<double, 3>> hinges;
    std::map<std::string, int> records;  // its feature records by kind
    std::string component;               // the component it lies in (an appliance's unit)
    std::string look;                    // its appearance's name, else its material's
    std::vector<std::array<double, 3>> plates;  // its mounting-plate holes, the root's frame
};

// What the cut list says of one part: its name, sorted sizes (0.1 mm) and its
// material, from the CSV.
struct CutPart {
    std::string name;
    std::array<long, 3> size{};
    std::string material;
};

inline std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One CSV line split into cells (quoted cells may hold commas and quotes).
inline std::vector<std::string> csv_cells(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// The sheet parts of a model: what the cut list takes from it. The stone,
// glass and its aluminium frame, appliances, the room and a face frame's
// solid-wood members (the lumber list's) are no sheet parts.
inline bool sheet_part(const Owned& o) {
    const std::string& n = o.body.name;
    if (starts(n, "Countertop") || starts(n, "Island_Waterfall") || starts(n, "Appliance_") || starts(n, "Room_") ||
        starts(n, "Backsplash") || has(n, "Glass") || has(n, "_Alu_Frame") || starts(n, "Face_Frame_"))
        return false;
    return o.owner != "Room" && o.owner != "Appliances";
}

inline std::array<long, 3> sorted_mm(const StepBody& b) {
    std::array<long, 3> s{};
    for (int k = 0; k < 3; ++k) s[k] = std::lround((b.box[k + 3] - b.box[k]) * 100.0);
    std::sort(s.begin(), s.end());
    return s;
}

// The volume two solids share, cm3; their boxes first, so that only the
// pairs that may share more than `limit` reach the boolean.
inline double shared_volume(const StepBody& a, const StepBody& b, double limit) {
    double box = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::min(a.box[k + 3], b.box[k + 3]) - std::max(a.box[k], b.box[k]);
        if (d <= 0) return 0.0;
        box *= d;
    }
    if (box <= limit) return 0.0;
    BRepAlgoAPI_Common common(a.shape, b.shape);
    if (!common.IsDone()) return box;  // unknown: count it, the message names the pair
    GProp_GProps g;
    BRepGProp::VolumeProperties(common.Shape(), g);
    return g.Mass() * a.k * a.k * a.k;
}

// The leaf a door body belongs to: its name without the suffix of a framed
// or styled leaf's part (a glass leaf's frame, a panel face's stile).
inline std::string leaf_of(const std::string& name) {
    for (const char* part : {"_Alu_Frame", "_Glass", "_Stile_L", "_Stile_R", "_Rail_Top", "_Rail_Bottom", "_Field"})
        if (const auto at = name.rfind(part); at != std::string::npos && at + std::strlen(part) == name.size())
            return name.substr(0, at);
    return name;
}

// Whether a plate stands square to the plan's axes, so that its box shows
// its faces: its box is thin across one plan axis (a front at most 6 cm, a
// wall under half its length). A front or a wall turned on an angled wall
// fills a box far thicker than itself, which says nothing of its gaps.
inline bool square_to_plan(const StepBody& b, bool wall) {
    const double thin = std::min(b.box[3] - b.box[0], b.box[4] - b.box[1]);
    const double wide = std::max(b.box[3] - b.box[0], b.box[4] - b.box[1]);
    return wall ? thin < 0.5 * wide : thin <= 6.0;
}

// A door leaf that hangs on recorded hinges, turned open `deg` degrees about
// the vertical line through its hinge side's outer front edge, the way that
// takes it out of its carcass; none for a leaf that does not hang so (a flap
// hung on its top edge, a leaf turned on an angled wall, whose box shows no
// pivot).
inline std::optional<StepBody> leaf_opened(const Owned& d, int deg) {
    if (d.hinges.size() < 2 || !square_to_plan(d.body, false)) return std::nullopt;
    const double* b = d.body.box;
    double h[3] = {0, 0, 0}, lo_z = 1e9, hi_z = -1e9;
    for (const auto& p : d.hinges) {
        for (int q = 0; q < 3; ++q) h[q] += p[q] / d.hinges.size();
        lo_z = std::min(lo_z, p[2]), hi_z = std::max(hi_z, p[2]);
    }
    const int t = b[3] - b[0] < b[4] - b[1] ? 0 : 1, u = 1 - t;  // thickness and width axes
    double spread_u = 0;
    for (const auto& p : d.hinges) spread_u = std::max(spread_u, std::abs(p[u] - h[u]));
    if (hi_z - lo_z < spread_u) return std::nullopt;
    // The cups open on the leaf's back face: the front is the other one.
    const bool front_hi = std::abs(b[t] - h[t]) < std::abs(b[t + 3] - h[t]);
    double pivot[2];
    pivot[t] = front_hi ? b[t + 3] : b[t];
    pivot[u] = std::abs(h[u] - b[u]) < std::abs(h[u] - b[u + 3]) ? b[u] : b[u + 3];
    // The way that takes the leaf's middle out of the carcass.
    const double cx = 0.5 * (b[0] + b[3]) - pivot[0], cy = 0.5 * (b[1] + b[4]) - pivot[1];
    const double out_rate = t == 0 ? -cy : cx;  // d(middle[t])/d(angle) counter-clockwise
    const double sense = (out_rate > 0) == front_hi ? 1.0 : -1.0;
    const double a = sense * deg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(pivot[0] / d.body.k, pivot[1] / d.body.k, 0), gp_Dir(0, 0, 1)), a);
    StepBody open = d.body;
    open.shape = d.body.shape.Moved(TopLoc_Location(turn));
    open.box[0] = open.box[1] = 1e9, open.box[3] = open.box[4] = -1e9;
    for (const double x : {b[0], b[3]})
        for (const double y : {b[1], b[4]}) {
            const double px = pivot[0] + ca * (x - pivot[0]) - sa * (y - pivot[1]);
            const double py = pivot[1] + sa * (x - pivot[0]) + ca * (y - pivot[1]);
            open.box[0] = std::min(open.box[0], px), open.box[3] = std::max(open.box[3], px);
            open.box[1] = std::min(open.box[1], py), open.box[4] = std::max(open.box[4], py);
        }
    return open;
}

// What a door leaf meets by more than 1 cm3, turned `deg` open: every solid
// but its own carcass's sides and the other parts of its own leaf (its
// frame and glass, its stiles).
inline std::vector<std::pair<const Owned*, double>> leaf_meets(const std::vector<Owned>& bodies, const Owned& d,
                                                               const StepBody& open) {
    std::vector<std::pair<const Owned*, double>> out;
    const std::string leaf = leaf_of(d.body.name);
    for (const auto& o : bodies) {
        if (&o == &d) continue;
        if (o.owner == d.owner && (has(o.body.name, "Side") || leaf_of(o.body.name) == leaf)) continue;
        if (const double v = shared_volume(open, o.body, 1.0); v > 1.0) out.push_back({&o, v});
    }
    return out;
}

// Every door that hangs on recorded hinges turns open, in 5 degree steps to
// 95 (leaf_opened); at no step does it meet a solid by more than 1 cm3 but
// its own carcass's side and the other parts of its own leaf. A cabinet
// whose door the summary says "opens only to N°" turns its doors to N.
// Flaps hung on their top edge are turned about no vertical line.
inline void expect_doors_swing(const std::vector<Owned>& bodies, const std::vector<std::string>& attention) {
    std::map<std::string, int> told;  // cabinet, the angle its doors are said to open to
    for (const auto& line : attention) {
        const auto at = line.find("opens only to ");
        const auto name_end = line.find(" (");
        if (at == std::string::npos || name_end == std::string::npos) continue;
        const int deg = std::atoi(line.c_str() + at + std::strlen("opens only to "));
        const std::string cab = line.substr(0, name_end);
        told[cab] = told.count(cab) ? std::min(told[cab], deg) : deg;
    }
    for (const auto& d : bodies) {
        const int full = told.count(d.owner) ? told.at(d.owner) : 95;
        for (int deg = 5; deg <= full; deg += 5) {
            const auto open = leaf_opened(d, deg);
            if (!open) break;
            const auto met = leaf_meets(bodies, d, *open);
            for (const auto& [o, v] : met)
                ADD_FAILURE() << d.owner << "/" << d.body.name << " opened " << deg << " degrees meets " << o->owner
                              << "/" << o->body.name << " by " << v << " cm3";
            if (!met.empty()) break;  // one step says it
        }
    }
}

// The body moved by (dx, dy) cm in plan.
inline StepBody moved(const StepBody& b, double dx, double dy) {
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(dx / b.k, dy / b.k, 0));
    StepBody out = b;
    out.shape = b.shape.Moved(TopLoc_Location(shift));
    out.box[0] += dx, out.box[3] += dx, out.box[1] += dy, out.box[4] += dy;
    return out;
}

// Whether a small cube (`side` cm) centred at (x, y, z) meets the body.
inline bool solid_at(const StepBody& b, double x, double y, double z, double side = 0.2) {
    const double k = b.k, h = side / 2;
    StepBody cube{"probe", side * side * side, {x - h, y - h, z - h, x + h, y + h, z + h},
                  BRepPrimAPI_MakeBox(gp_Pnt((x - h) / k, (y - h) / k, (z - h) / k), side / k, side / k, side / k)
                      .Shape(),
                  k};
    return shared_volume(cube, b, 0.0) > 0.5 * side * side * side;
}

// A body's extent in plan along a unit direction, cm, by the ends of its
// edges: a box's side turned off the plan's axes, which its box overstates.
inline double extent_along(const StepBody& b, const std::array<double, 2>& way) {
    double lo = 1e300, hi = -1e300;
    for (TopExp_Explorer e(b.shape, TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(e.Current()));
        for (const double t : {c.FirstParameter(), c.LastParameter()}) {
            const gp_Pnt p = c.Value(t);
            const double u = (p.X() * way[0] + p.Y() * way[1]) * b.k;
            lo = std::min(lo, u), hi = std::max(hi, u);
        }
    }
    return hi > lo ? hi - lo : 0.0;
}

// The way a body's longest straight horizontal edge runs in plan (a unit
// vector), and its extent that way: a fitting's width on a run turned off
// the plan's axes, where its box is wider than it is.
inline std::pair<std::array<double, 2>, double> plan_width(const StepBody& b) {
    std::array<double, 2> way{1.0, 0.0};
    double longest = 0.0;
    for (TopExp_Explorer e(b.shape, TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(e.Current()));
        const gp_Pnt p = c.Value(c.FirstParameter()), q = c.Value(c.LastParameter());
        if (c.GetType() != GeomAbs_Line || std::abs(p.Z() - q.Z()) > 1e-6) continue;
        const double l = std::hypot(q.X() - p.X(), q.Y() - p.Y());
        if (l > longest) longest = l, way = {(q.X() - p.X()) / l, (q.Y() - p.Y()) / l};
    }
    return {way, extent_along(b, way)};
}

// Every bowl and hob stands over its openings: the carcass top and the stone
// under it are open across its cut-out and solid just beyond it, at each
// side. A bowl is as wide as its cut-out, a hob's glass 2 cm wider at each
// side (the standard's hob margin). Its sides are those along its
// cabinet's width: the plan's x, or y where the carcass under it stands in
// a side run (its back lies across the plan's x), or, on a run turned off
// the plan's axes, along its own width.
inline void expect_open_under_fittings(const std::vector<Owned>& bodies) {
    for (const auto& f : bodies) {
        const bool bowl = f.body.name == "Appliance_Sink_Basin", hob = f.body.name == "Appliance_Hob_Glass";
        if (f.owner != "Appliances" || (!bowl && !hob)) continue;
        const double cx = 0.5 * (f.body.box[0] + f.body.box[3]), cy = 0.5 * (f.body.box[1] + f.body.box[4]);
        auto [way, wide] = plan_width(f.body);
        if (std::abs(way[0]) > 1.0 - 1e-6 || std::abs(way[1]) > 1.0 - 1e-6) {
            bool side_run = false;
            for (const auto& t : bodies)
                if (t.body.name == "Cabinet_Top" && t.body.box[0] < cx && t.body.box[3] > cx && t.body.box[1] < cy &&
                    t.body.box[4] > cy)
                    for (const auto& b : bodies)
                        if (b.owner == t.owner && b.body.name == "Cabinet_Back")
                            side_run = b.body.box[3] - b.body.box[0] < b.body.box[4] - b.body.box[1];
            way = side_run ? std::array<double, 2>{0.0, 1.0} : std::array<double, 2>{1.0, 0.0};
            wide = side_run ? f.body.box[4] - f.body.box[1] : f.body.box[3] - f.body.box[0];
        }
        const double cut_w = wide - (hob ? 4.0 : 0.0);
        for (const char* part : {"Cabinet_Top", "Countertop"}) {
            const Owned* under = nullptr;
            for (const auto& o : bodies)
                if (o.body.name == part && o.body.box[0] < cx && o.body.box[3] > cx && o.body.box[1] < cy &&
                    o.body.box[4] > cy && o.body.box[5] <= f.body.box[5] + 0.01)
                    under = &o;
            if (!under) {
                ADD_FAILURE() << "no " << part << " under " << f.body.name << " at x " << cx;
                continue;
            }
            // Just under its top face, within a thin board (a 3 mm carcass's
            // top): a stone's waterfall ends reach the floor.
            const double z = under->body.box[5] - std::min(0.8, 0.5 * (under->body.box[5] - under->body.box[2]));
            EXPECT_FALSE(solid_at(under->body, cx, cy, z)) << under->owner << "/" << part << " closed under "
                                                            << f.body.name << " at x " << cx;
            for (const double side : {-1.0, 1.0}) {
                const double in = side * (cut_w / 2 - 0.3), out = side * (cut_w / 2 + 0.5);
                EXPECT_FALSE(solid_at(under->body, cx + way[0] * in, cy + way[1] * in, z))
                    << under->owner << "/" << part << " closed at side " << side << " of " << f.body.name << " at x " << cx;
                EXPECT_TRUE(solid_at(under->body, cx + way[0] * out, cy + way[1] * out, z))
                    << under->owner << "/" << part << " open beyond side " << side << " of " << f.body.name << " at x "
                    << cx;
            }
        }
    }
}

// A front of a cabinet as the gap check sees it: a door leaf (or a piece of
// one), a drawer front, a filler's or an oven niche's fixed front.
inline bool gap_front(const Owned& o) {
    const std::string& n = o.body.name;
    if (!starts(o.owner, "Cabinet ") || starts(n, "Toekick") || has(n, "Mouldline")) return false;
    return has(n, "Door") || has(n, "Front_Panel") || has(n, "Filler_Front") || starts(n, "Alu_Front_");
}
// The thinnest of a plate's plan axes: the axis its face looks along.
inline int plate_axis(const StepBody& b) { return b.box[3] - b.box[0] < b.box[4] - b.box[1] ? 0 : 1; }
inline double overlap(const double* a, const double* b, int q) {
    return std::min(a[q + 3], b[q + 3]) - std::max(a[q], b[q]);
}

// No front of one cabinet comes within 1 mm of another cabinet's front or of
// a room wall beside it, in the same plane and at a common height: fronts
// that touch rub and chip. A door's 3 mm reveal passes; a filler's front,
// which moves not, meets the wall it is scribed to. Fronts and walls are
// compared by their boxes, so those turned off the plan's axes are not.
inline void expect_front_gaps(const std::vector<Owned>& bodies) {
    constexpr double kMin = 0.1;  // cm
    std::vector<const Owned*> fronts, walls;
    for (const auto& o : bodies) {
        if (gap_front(o) && square_to_plan(o.body, false)) fronts.push_back(&o);
        if (o.owner == "Room" && starts(o.body.name, "Room_Wall_") && square_to_plan(o.body, true)) walls.push_back(&o);
    }
    auto gap_along = [](const double* a, const double* b, int u) { return std::max(b[u] - a[u + 3], a[u] - b[u + 3]); };
    int reported = 0;
    for (std::size_t i = 0; i < fronts.size(); ++i) {
        const double* a = fronts[i]->body.box;
        const int t = plate_axis(fronts[i]->body), u = 1 - t;
        for (std::size_t j = i + 1; j < fronts.size(); ++j) {
            const double* b = fronts[j]->body.box;
            if (fronts[j]->owner == fronts[i]->owner || plate_axis(fronts[j]->body) != t) continue;
            if (overlap(a, b, t) <= 0.01 || overlap(a, b, 2) <= 0.05) continue;
            const double g = gap_along(a, b, u);
            if (g < kMin - 1e-6 && reported++ < 12)
                ADD_FAILURE() << fronts[i]->owner << "/" << fronts[i]->body.name << " and " << fronts[j]->owner << "/"
                              << fronts[j]->body.name << " are " << g * 10 << " mm apart";
        }
        // A filler is a fixed front scribed to the wall its zone ends at.
        if (has(fronts[i]->body.name, "Spacer_Front")) continue;
        for (const Owned* w : walls) {
            const double* b = w->body.box;
            if (overlap(a, b, t) <= 0.01 || overlap(a, b, 2) <= 0.05) continue;
            const double g = gap_along(a, b, u);
            if (g < kMin - 1e-6 && reported++ < 12)
                ADD_FAILURE() << fronts[i]->owner << "/" << fronts[i]->body.name << " is " << g * 10 << " mm from "
                              << w->body.name;
        }
    }
    EXPECT_EQ(reported, 0) << "fronts within 1 mm of a front or a wall";
}

// Every drawer is pulled straight out along its front's normal, in 2.5 cm
// steps to its box depth, front and box together; at no step does it meet a
// solid by more than 1 cm3. A drawer is its front (every piece of a styled
// face), known by the body-name table's drawer fronts of every kind, and the
// box parts of its number standing behind it: wooden boxes
// "Drawer_N_Front|Back|Left|Right|Base", aluminium ones by their band; a
// face frame's front by the number after it, its column's box's (the
// columns apart by where each front stands: a part goes to the front of its
// number it stands nearest across).
inline void expect_drawers_pull(const std::vector<Owned>& bodies) {
    static const std::regex box_re("Drawer_(\\d+)_(Front|Back|Left|Right|Base)");
    static const std::regex alu_re("Alu_(Bottom|Back)_(Bottom|Middle|Top)");
    struct Drawer {
        std::string owner, key;
        std::vector<const Owned*> front, box;
    };
    std::vector<Drawer> drawers;
    std::smatch m;
    // The fronts first: pieces of one face share their number and their width.
    for (const auto& o : bodies) {
        if (!starts(o.owner, "Cabinet ")) continue;
        const auto kind = body_names::drawer_front(o.body.name);
        const auto of = body_names::drawer_front_of(o.body.name);
        if (!kind || !of) continue;
        const std::string key = (*kind == body_names::DrawerFront::Aluminium ? "Alu_" : "Drawer_") + *of;
        Drawer* into = nullptr;
        for (auto& d : drawers) {
            const StepBody& f = d.front.front()->body;
            if (d.owner == o.owner && d.key == key && overlap(f.box, o.body.box, 1 - plate_axis(f)) > 0.5) into = &d;
        }
        if (!into) into = &drawers.emplace_back(Drawer{o.owner, key, {}, {}});
        into->front.push_back(&o);
    }
    for (const auto& o : bodies) {
        if (!starts(o.owner, "Cabinet ")) continue;
        std::string key;
        if (std::regex_match(o.body.name, m, box_re)) key = "Drawer_" + m[1].str();
        else if (std::regex_match(o.body.name, m, alu_re)) key = "Alu_" + m[2].str();
        if (key.empty()) continue;
        // The front of its number whose width it stands nearest: a box is as
        // wide as the carcass between its slides, and a front cut short at
        // an inside corner leaves the box's side beyond its own edge.
        Drawer* nearest = nullptr;
        double best = 1e300;
        for (auto& d : drawers) {
            if (d.owner != o.owner || d.key != key) continue;
            const double* f = d.front.front()->body.box;
            const int u = 1 - plate_axis(d.front.front()->body);
            const double mid = 0.5 * (o.body.box[u] + o.body.box[u + 3]);
            const double off = std::max({0.0, f[u] - mid, mid - f[u + 3]});
            if (off < best) best = off, nearest = &d;
        }
        if (nearest) nearest->box.push_back(&o);
    }
    // The centre in plan of the boxes of some parts.
    auto centre = [](const std::vector<const Owned*>& parts) {
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        for (const Owned* p : parts)
            for (int q = 0; q < 2; ++q) lo[q] = std::min(lo[q], p->body.box[q]), hi[q] = std::max(hi[q], p->body.box[q + 3]);
        return std::array<double, 2>{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
    };
    int reported = 0;
    for (const auto& d : drawers) {
        if (d.box.empty()) continue;
        const double* f = d.front.front()->body.box;
        // The way out, away from the box, and how far: along the plan axis
        // the front looks along, to the box's depth; a front turned off the
        // plan's axes (a run on an angled wall) along the line from its
        // box's centre to its own, to twice that reach less the front (the
        // box stands behind it, both square about that line).
        double way[2] = {0.0, 0.0}, depth = 0.0;
        if (square_to_plan(d.front.front()->body, false)) {
            const int t = plate_axis(d.front.front()->body);
            double lo = 1e9, hi = -1e9;
            for (const Owned* p : d.box) lo = std::min(lo, p->body.box[t]), hi = std::max(hi, p->body.box[t + 3]);
            depth = hi - lo;
            way[t] = 0.5 * (f[t] + f[t + 3]) > 0.5 * (lo + hi) ? 1.0 : -1.0;
        } else {
            const auto fc = centre(d.front), bc = centre(d.box);
            const double reach = std::hypot(fc[0] - bc[0], fc[1] - bc[1]);
            if (reach < 1.0) continue;  // no way out to be told
            way[0] = (fc[0] - bc[0]) / reach, way[1] = (fc[1] - bc[1]) / reach;
            depth = std::max(2.5, 2.0 * reach - 2.0);
        }
        std::vector<const Owned*> parts = d.front;
        parts.insert(parts.end(), d.box.begin(), d.box.end());
        std::vector<double> steps;
        for (double s = 2.5; s < depth - 1e-6; s += 2.5) steps.push_back(s);
        steps.push_back(depth);
        for (const double s : steps) {
            int met = 0;
            for (const Owned* p : parts) {
                const StepBody pulled = moved(p->body, way[0] * s, way[1] * s);
                for (const auto& o : bodies) {
                    if (std::find(parts.begin(), parts.end(), &o) != parts.end()) continue;
                    const double v = shared_volume(pulled, o.body, 1.0);
                    if (v > 1.0) {
                        ++met;
                        if (reported++ < 12)
                            ADD_FAILURE() << d.owner << "/" << p->body.name << " pulled " << s << " cm meets "
                                          << o.owner << "/" << o.body.name << " by " << v << " cm3";
                    }
                }
            }
            if (met) break;  // one step says it
        }
    }
    EXPECT_EQ(reported, 0) << "drawers that meet a solid as they are pulled out";
}

// An appliance's stand-in, which stands in a gap or niche of its own.
inline bool stand_in(const Owned& o) { return o.owner == "Appliances" && starts(o.body.name, "Appliance_"); }

// Solids of different components share nothing (a touch is no overlap):
// the cabinets' sheet parts, the stone and the appliances' stand-ins,
// which stand in gaps and niches of their own (a dishwasher in its gap,
// never in a neighbour's door); two stand-ins are not held to each other.
inline void expect_solids_apart(const std::vector<Owned>& bodies) {
    int reported = 0;
    // A face frame's stiles and rails are lumber, no sheet part, but they
    // stand before the carcass where a neighbour's fronts reach.
    auto held = [](const Owned& o) {
        return sheet_part(o) || starts(o.body.name, "Countertop") || stand_in(o) ||
               (starts(o.body.name, "Face_Frame_") && o.owner != "Room");
    };
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& a = bodies[i];
        if (!held(a)) continue;
        for (std::size_t j = i + 1; j < bodies.size(); ++j) {
            const auto& b = bodies[j];
            if (a.owner == b.owner || !held(b)) continue;
            const double v = shared_volume(a.body, b.body, 1.0);
            if (v > 1.0 && reported++ < 12)
                ADD_FAILURE() << (stand_in(a) ? a.component : a.owner) << "/" << a.body.name << " and "
                              << (stand_in(b) ? b.component : b.owner) << "/" << b.body.name << " share " << v
                              << " cm3";
        }
    }
    EXPECT_EQ(reported, 0) << "pairs of solids sharing volume";
}

// A bowl or hob stands in its opening: it cuts into no cabinet's part.
inline void expect_fittings_clear(const std::vector<Owned>& bodies) {
    for (const auto& a : bodies) {
        if (!starts(a.body.name, "Appliance_Sink_Basin") && !starts(a.body.name, "Appliance_Hob")) continue;
        for (const auto& b : bodies) {
            if (!starts(b.owner, "Cabinet ") || !sheet_part(b)) continue;
            const double v = shared_volume(a.body, b.body, 1.0);
            EXPECT_LE(v, 1.0) << a.owner << "/" << a.body.name << " cuts " << v << " cm3 into " << b.owner << "/"
                              << b.body.name;
        }
    }
}

// Nothing below the floor but the room's own slab.
inline void expect_above_floor(const std::vector<Owned>& bodies) {
    for (const auto& o : bodies)
        if (o.owner != "Room") {
            EXPECT_GT(o.body.box[2], -0.01) << o.owner << "/" << o.body.name;
        }
}

// No stone on a tall unit: no countertop over the footprint of a cabinet
// that stands 150 cm or more (a slab through a tall unit is shared volume).
inline void expect_no_stone_on_tall(const std::vector<Owned>& bodies) {
    std::map<std::string, std::array<double, 6>> boxes;
    for (const auto& o : bodies) {
        auto [it, fresh] = boxes.emplace(o.owner, std::array<double, 6>{});
        if (fresh) std::copy(o.body.box, o.body.box + 6, it->second.begin());
        for (int q = 0; q < 3; ++q) {
            it->second[q] = std::min(it->second[q], o.body.box[q]);
            it->second[q + 3] = std::max(it->second[q + 3], o.body.box[q + 3]);
        }
    }
    for (const auto& [owner, b] : boxes) {
        if (!starts(owner, "Cabinet ") || b[5] - b[2] < 150.0) continue;
        for (const auto& o : bodies) {
            if (!starts(o.body.name, "Countertop")) continue;
            const double ox = std::min(b[3], o.body.box[3]) - std::max(b[0], o.body.box[0]);
            const double oy = std::min(b[4], o.body.box[4]) - std::max(b[1], o.body.box[1]);
            EXPECT_FALSE(ox > 1.0 && oy > 1.0 && o.body.box[2] > b[5] - 1.0)
                << "a countertop lies on the tall unit " << owner;
        }
    }
}

// No cabinet's part, cover or stone runs into a wall or the ceiling of the
// room: they share no more than 1 cm3.
inline void expect_clear_of_walls(const std::vector<Owned>& bodies) {
    int reported = 0;
    for (const auto& w : bodies) {
        if (w.owner != "Room" || !(starts(w.body.name, "Room_Wall_") || w.body.name == "Room_Ceiling")) continue;
        for (const auto& o : bodies) {
            if (o.owner == "Room" || o.owner == "Appliances") continue;
            const double v = shared_volume(o.body, w.body, 1.0);
            if (v > 1.0 && reported++ < 12)
                ADD_FAILURE() << o.owner << "/" << o.body.name << " runs " << v << " cm3 into " << w.body.name;
        }
    }
    EXPECT_EQ(reported, 0) << "solids running into a wall or the ceiling";
}

// One built kitchen: its summary, the bodies read back from its STEP, and
// what the reader took of the drawing (the plan the build made of it, every
// cabinet's and compartment's codes) with the build's report of what became
// of each profile.
struct Built {
    std::string summary;
    std::vector<std::string> attention;
    std::vector<Owned> bodies;
    fs::path design_file;  // the built design, for the cut list
    std::vector<batch_plan::DrawnItem> drawn;
    std::optional<batch_plan::BatchPlan> plan;
    std::optional<handlers::BuildReport> report;
    // The names of the sketches each top-level component holds (the cuts
    // made in it: gola channels, LED grooves, openings).
    std::map<std::string, std::vector<std::string>> sketches;
};

// Every swing door hung on cups (its cups a column down its hinge edge, not
// a flap's row along its top) has the mounting-plate holes of each cup in
// its own cabinet's panel: one at least within 2.5 cm of the cup's height
// and 10 cm of it in plan (a plate 3.7 cm behind the carcass front, on a
// packer where the door stands off its side). A cup with none hangs on
// nothing the shop bored.
inline void expect_cups_on_plates(const std::vector<Owned>& bodies) {
    int reported = 0;
    for (const auto& d : bodies) {
        if (!d.records.count("hinge_cup") || d.hinges.size() < 2) continue;
        double lo = 1e9, hi = -1e9;
        for (const auto& c : d.hinges) lo = std::min(lo, c[2]), hi = std::max(hi, c[2]);
        if (hi - lo < 5.0) continue;  // a flap's cups
        for (const auto& c : d.hinges) {
            bool plated = false;
            for (const auto& o : bodies) {
                if (o.owner != d.owner) continue;
                for (const auto& p : o.plates)
                    plated = plated || (std::abs(p[2] - c[2]) <= 2.5 && std::hypot(p[0] - c[0], p[1] - c[1]) <= 10.0);
            }
            if (!plated && reported++ < 12)
                ADD_FAILURE() << d.owner << "/" << d.body.name << ": its cup at (" << c[0] << ", " << c[1] << ", "
                              << c[2] << ") has no mounting-plate hole";
        }
    }
    EXPECT_EQ(reported, 0) << "hinge cups with no plate hole";
}

// Every hinge cup lies in its leaf, clear of the others: a cup (3.5 cm
// across) within the leaf's height, and a hinge's bores (its cup, with a
// screw 2.25 cm to either side of it) 4.75 cm along the edge, which two
// hinges do not share.
inline void expect_cups_clear(const std::vector<Owned>& bodies) {
    constexpr double CUP_R = 1.75, BORES = 4.75, TOL = 0.01;
    int reported = 0;
    for (const auto& d : bodies) {
        if (!d.records.count("hinge_cup")) continue;
        const auto& b = d.body.box;
        for (std::size_t i = 0; i < d.hinges.size(); ++i) {
            const auto& c = d.hinges[i];
            if ((c[2] - CUP_R < b[2] - TOL || c[2] + CUP_R > b[5] + TOL) && reported++ < 12)
                ADD_FAILURE() << d.owner << "/" << d.body.name << ": its cup at " << c[2] << " cm runs out of the leaf ("
                              << b[2] << " to " << b[5] << " cm)";
            for (std::size_t j = i + 1; j < d.hinges.size(); ++j) {
                const auto& e = d.hinges[j];
                const double apart = std::hypot(c[0] - e[0], c[1] - e[1], c[2] - e[2]);
                if (apart < BORES - TOL && reported++ < 12)
                    ADD_FAILURE() << d.owner << "/" << d.body.name << ": two of its hinge cups stand " << apart
                                  << " cm apart, where a hinge's bores take " << BORES;
            }
        }
    }
    EXPECT_EQ(reported, 0) << "hinge cups out of their leaf or on one another";
}

// The plan rings of a body's planar faces that look along `up` (+1 up, -1
// down): each face's outer ring, then its inner ones, each sampled along its
// edges (a curved edge at eight points), cm.
struct PlanFace {
    double z = 0.0;
    std::vector<std::vector<std::array<double, 2>>> rings;  // outer first
    TopoDS_Face face;
};
inline std::vector<PlanFace> plan_faces(const StepBody& b, double up) {
    std::vector<PlanFace> out;
    for (TopExp_Explorer e(b.shape, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face f = TopoDS::Face(e.Current());
        BRepAdaptor_Surface srf(f);
        if (srf.GetType() != GeomAbs_Plane) continue;
        gp_Dir n = srf.Plane().Axis().Direction();
        if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
        if (n.Z() * up < 0.999) continue;
        PlanFace pf;
        pf.z = srf.Plane().Location().Z() * b.k;
        pf.face = f;
        const TopoDS_Wire outer = BRepTools::OuterWire(f);
        std::vector<TopoDS_Wire> wires{outer};
        for (TopExp_Explorer w(f, TopAbs_WIRE); w.More(); w.Next())
            if (!w.Current().IsSame(outer)) wires.push_back(TopoDS::Wire(w.Current()));
        for (const auto& w : wires) {
            std::vector<std::array<double, 2>> ring;
            for (BRepTools_WireExplorer we(w, f); we.More(); we.Next()) {
                BRepAdaptor_Curve c(we.Current());
                const bool line = c.GetType() == GeomAbs_Line;
                const bool fwd = we.Current().Orientation() != TopAbs_REVERSED;
                const int steps = line ? 1 : 8;
                for (int i = 0; i < steps; ++i) {
                    const double t = fwd ? c.FirstParameter() + (c.LastParameter() - c.FirstParameter()) * i / steps
                                         : c.LastParameter() - (c.LastParameter() - c.FirstParameter()) * i / steps;
                    const gp_Pnt q = c.Value(t);
                    ring.push_back({q.X() * b.k, q.Y() * b.k});
                }
            }
            if (ring.size() >= 3) pf.rings.push_back(std::move(ring));
        }
        if (!pf.rings.empty()) out.push_back(std::move(pf));
    }
    return out;
}
inline bool in_ring(const std::vector<std::array<double, 2>>& r, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        if ((r[i][1] > y) != (r[j][1] > y) && x < (r[j][0] - r[i][0]) * (y - r[i][1]) / (r[j][1] - r[i][1]) + r[i][0])
            in = !in;
    return in;
}

// A joined worktop covers all it is drawn over: no part of the plan that
// the one stone and the room's walls close in on every side is left open (a
// wedge between two runs at an angle, behind their carcasses; the square of
// a corner two runs meet at), but the cut-outs a bowl, a hob or a tap
// stands in. Read on a 1 cm grid at the stone's top; an open part narrower
// than 3 cm or smaller than 10 cm2 is a scribe's gap, not a hole.
inline void expect_worktops_whole(const std::vector<Owned>& bodies) {
    constexpr double CELL = 1.0, MARGIN = 20.0;
    int reported = 0;
    for (const auto& top : bodies) {
        if (!starts(top.body.name, "Countertop")) continue;
        std::vector<std::vector<std::array<double, 2>>> stone, holes, walls;
        std::vector<std::array<double, 4>> fitted;  // plan boxes of what stands in a cut-out
        double z0 = 1e9, z1 = -1e9;
        for (const auto& f : plan_faces(top.body, 1.0)) {
            if (f.z < top.body.box[5] - 10.0) continue;  // a waterfall end's foot
            stone.push_back(f.rings[0]);
            holes.insert(holes.end(), f.rings.begin() + 1, f.rings.end());
            z0 = std::min(z0, f.z), z1 = std::max(z1, f.z);
        }
        if (stone.empty()) continue;
        const double* box = top.body.box;
        for (const auto& o : bodies) {
            const double* b = o.body.box;
            if (o.owner == "Appliances" && b[5] >= z0 - 1.0 && b[2] <= z1 + 1.0) fitted.push_back({b[0], b[1], b[3], b[4]});
            if (o.owner == "Room" && starts(o.body.name, "Room_Wall_") && b[2] < z0 && b[5] > z1)
                for (const auto& f : plan_faces(o.body, -1.0)) walls.push_back(f.rings[0]);
        }
        const int nx = static_cast<int>((box[3] - box[0] + 2 * MARGIN) / CELL) + 1;
        const int ny = static_cast<int>((box[4] - box[1] + 2 * MARGIN) / CELL) + 1;
        enum Cell : char { Open, Stone, Wall, Reached };
        std::vector<char> grid(static_cast<std::size_t>(nx) * ny, Open);
        auto at = [&](int i, int j) -> char& { return grid[static_cast<std::size_t>(j) * nx + i]; };
        auto x_of = [&](double i) { return box[0] - MARGIN + (i + 0.5) * CELL; };
        auto y_of = [&](double j) { return box[1] - MARGIN + (j + 0.5) * CELL; };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = x_of(i), y = y_of(j);
                bool s = std::any_of(stone.begin(), stone.end(), [&](const auto& r) { return in_ring(r, x, y); });
                if (s && std::any_of(holes.begin(), holes.end(), [&](const auto& r) { return in_ring(r, x, y); }))
                    s = std::any_of(fitted.begin(), fitted.end(),
                                    [&](const auto& f) { return x >= f[0] && x <= f[2] && y >= f[1] && y <= f[3]; });
                if (s) at(i, j) = Stone;
                else if (std::any_of(walls.begin(), walls.end(), [&](const auto& r) { return in_ring(r, x, y); }))
                    at(i, j) = Wall;
            }
        // What the floor beyond the stone reaches from the grid's edge is open.
        std::vector<std::pair<int, int>> todo;
        for (int i = 0; i < nx; ++i) todo.push_back({i, 0}), todo.push_back({i, ny - 1});
        for (int j = 0; j < ny; ++j) todo.push_back({0, j}), todo.push_back({nx - 1, j});
        while (!todo.empty()) {
            const auto [i, j] = todo.back();
            todo.pop_back();
            if (i < 0 || j < 0 || i >= nx || j >= ny || at(i, j) != Open) continue;
            at(i, j) = Reached;
            todo.insert(todo.end(), {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}});
        }
        // Each part left open, by its cells.
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (at(i, j) != Open) continue;
                std::vector<std::pair<int, int>> part{{i, j}}, stack{{i, j}};
                at(i, j) = Reached;
                while (!stack.empty()) {
                    const auto [a, b] = stack.back();
                    stack.pop_back();
                    for (const auto& [p, q] : {std::pair{a + 1, b}, {a - 1, b}, {a, b + 1}, {a, b - 1}})
                        if (p >= 0 && q >= 0 && p < nx && q < ny && at(p, q) == Open) {
                            at(p, q) = Reached;
                            part.push_back({p, q});
                            stack.push_back({p, q});
                        }
                }
                const std::set<std::pair<int, int>> cells(part.begin(), part.end());
                const bool wide = std::any_of(part.begin(), part.end(), [&](const auto& c) {
                    for (int di = -1; di <= 1; ++di)
                        for (int dj = -1; dj <= 1; ++dj)
                            if (!cells.count({c.first + di, c.second + dj})) return false;
                    return true;
                });
                const double area = part.size() * CELL * CELL;
                if (!wide || area < 10.0) continue;
                double ci = 0, cj = 0;
                for (const auto& c : part) ci += c.first, cj += c.second;
                if (reported++ < 12)
                    ADD_FAILURE() << top.owner << "/" << top.body.name << " leaves " << area << " cm2 open about ("
                                  << x_of(ci / part.size()) << ", " << y_of(cj / part.size())
                                  << "), closed in by the stone and the walls";
            }
    }
    EXPECT_EQ(reported, 0) << "holes in the worktops";
}

// A stretch that carries the stone with no carcass of its own (a dishwasher
// gap): its name and its plan box (x0, y0, x1, y1).
struct StoneBearer {
    std::string name;
    std::array<double, 4> box;
};

// Where the stone steps (two worktop tops at heights more than 0.5 mm apart
// whose plan outlines meet within 5 mm), a summary line tells it: "the
// worktop steps at" a cabinet standing under one side of the step, or at a
// dishwasher gap of `gaps` under it.
inline void expect_worktop_steps_told(const std::vector<Owned>& bodies, const std::vector<std::string>& attention,
                                      const std::vector<StoneBearer>& gaps = {}) {
    struct Top {
        const Owned* body;
        PlanFace face;
    };
    std::vector<Top> tops;
    for (const auto& o : bodies)
        if (starts(o.body.name, "Countertop"))
            for (auto& f : plan_faces(o.body, 1.0))
                if (f.z > o.body.box[5] - 10.0) tops.push_back({&o, std::move(f)});
    // The cabinets whose tops stand under a worktop top, within 10 cm below it.
    auto under = [&](const Top& t) {
        std::set<std::string> out;
        Bnd_Box fb;
        BRepBndLib::Add(t.face.face, fb);
        double b[6];
        fb.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        for (double& v : b) v *= t.body->body.k;
        for (const auto& o : bodies) {
            if (!starts(o.owner, "Cabinet ")) continue;
            const double* c = o.body.box;
            if (std::min(b[3], c[3]) - std::max(b[0], c[0]) > 1.0 && std::min(b[4], c[4]) - std::max(b[1], c[1]) > 1.0 &&
                c[5] <= t.face.z + 0.05 && c[5] >= t.face.z - 10.0)
                out.insert(o.owner);
        }
        for (const auto& g : gaps)
            if (std::min(b[3], g.box[2]) - std::max(b[0], g.box[0]) > 1.0 &&
                std::min(b[4], g.box[3]) - std::max(b[1], g.box[1]) > 1.0)
                out.insert(g.name);
        return out;
    };
    int reported = 0;
    for (std::size_t i = 0; i < tops.size(); ++i)
        for (std::size_t j = i + 1; j < tops.size(); ++j) {
            const Top& a = tops[i].face.z > tops[j].face.z ? tops[i] : tops[j];
            const Top& b = &a == &tops[i] ? tops[j] : tops[i];
            const double dz = a.face.z - b.face.z;
            if (dz <= 0.05) continue;
            gp_Trsf lift;
            lift.SetTranslation(gp_Vec(0, 0, dz / b.body->body.k));
            BRepExtrema_DistShapeShape dist(a.face.face, b.face.face.Moved(TopLoc_Location(lift)));
            if (!dist.IsDone() || dist.Value() * a.body->body.k > 0.5) continue;
            bool told = false;
            std::set<std::string> names = under(a);
            for (const auto& n : under(b)) names.insert(n);
            for (const auto& n : names)
                for (const auto& line : attention)
                    told = told || has(line, ("worktop steps at " + n + " ").c_str());
            if (!told && reported++ < 12) {
                std::string who;
                for (const auto& n : names) who += " " + n;
                ADD_FAILURE() << "the worktop steps " << dz << " cm from " << a.body->body.name << " at z " << a.face.z
                              << " to " << b.body->body.name << " at z " << b.face.z << ", over" << who
                              << ", and no line tells it";
            }
        }
    EXPECT_EQ(reported, 0) << "worktop steps no line tells";
}

// A drawn rectangle's extent in plan (x0, y0, x1, y1).
inline std::array<double, 4> plan_box(const batch_plan::Frame& r) {
    std::array<double, 4> box{1e9, 1e9, -1e9, -1e9};
    for (const double u : {0.0, r.width})
        for (const double v : {0.0, r.depth}) {
            const double x = r.origin[0] + u * r.wdir[0] + v * r.ddir[0];
            const double y = r.origin[1] + u * r.wdir[1] + v * r.ddir[1];
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

// The same, with the dishwasher gaps of the kitchen's plan.
inline void expect_worktop_steps_told(const Built& k) {
    std::vector<StoneBearer> gaps;
    if (k.plan)
        for (const auto& c : k.plan->cabinets)
            if (!c.planned_away && c.rect && c.kind == sketch_codes::CabinetKind::Dishwasher)
                gaps.push_back({c.name, plan_box(*c.rect)});
    expect_worktop_steps_told(k.bodies, k.attention, gaps);
}

class Assembled : public Orchestrator {
protected:
    using Built = test_assembled::Built;

    // Picks every profile of the drawn sketches (the largest of "Room…" as
    // the room), presses OK and reads the result back from its STEP.
    Built build(const std::string& tag) {
        auto& run = open();
        auto sketches = design->rootComponent()->sketches();
        for (std::size_t k = 0; k < sketches->count(); ++k) {
            auto sk = sketches->item(k);
            auto profs = sk->profiles();
            if (starts(sk->name(), "Room")) {
                Ptr<host::fusion::Profile> best;
                double area = -1;
                for (std::size_t i = 0; i < profs->count(); ++i)
                    if (const double a = profs->item(i)->areaProperties()->area(); a > area) area = a, best = profs->item(i);
                if (best) run.select("roomSel", best);
                continue;
            }
            for (std::size_t i = 0; i < profs->count(); ++i) run.select("rectSel", profs->item(i));
        }
        // The drawing as the build will read it: the same picks, dialog and
        // standard, read and planned once more for the checks that account
        // for every code.
        Built out;
        {
            const auto in = run.command()->commandInputs();
            const auto standard = build_standard::read_values(standards::active());
            diagnostics::Diagnostics diag;
            batch_read::BatchRead read;
            batch_read::read_profiles(read, dialogs::picks_of(in, "rectSel"), diag);
            batch_read::read_texts(read, diag);
            batch_read::read_room(read, in, diag);
            out.plan = batch_plan::plan_batch(read.items, batch_read::settings_from_dialog(in, standard));
            out.drawn = std::move(read.items);
        }
        const std::size_t before = summaries().size();
        EXPECT_TRUE(run.ok());
        out.report = handlers::last_report();
        if (run.is_open()) run.cancel();
        const auto boxes = summaries();
        EXPECT_EQ(boxes.size(), before + 1);
        if (boxes.size() > before) {
            std::istringstream text(boxes.back().text);
            std::string line;
            std::getline(text, out.summary);
            while (std::getline(text, line))
                if (!line.empty()) out.attention.push_back(line);
        }
        const fs::path dir = tmp_.path() / tag;
        fs::create_directories(dir);
        host::fusion::exportSTEP(design, dir / "kitchen.step");
        out.design_file = dir / "kitchen.morvel.json";
        host::fusion::saveDesign(design, out.design_file);
        const auto read = morvel::builders::testing::read_step(dir / "kitchen.step");
        // The STEP holds the bodies as the components hold them, depth first.
        std::vector<Owned> owned;  // owner, body name and hinges
        std::function<void(const Ptr<host::fusion::Component>&, const std::string&, const Ptr<host::core::Matrix3D>&)>
            walk = [&](const Ptr<host::fusion::Component>& c, const std::string& owner,
                       const Ptr<host::core::Matrix3D>& to_root) {
                auto bodies = c->bRepBodies();
                for (std::size_t i = 0; i < bodies->count(); ++i) {
                    Owned o{owner, {}, {}, {}, c->name(), "", {}};
                    o.body.name = bodies->item(i)->name();
                    if (const auto look = bodies->item(i)->appearance()) o.look = look->name();
                    else if (const auto m = bodies->item(i)->material()) o.look = m->name();
                    for (const auto& r : morvel::features::stored(bodies->item(i))) {
                        const std::string type = r.value("type", "");
                        ++o.records[type];
                        const bool plate = type == "hinge_plate";
                        if ((type != "hinge_cup" && type != "hinge_frame" && !plate) || !r.contains("center")) continue;
                        double x = r["center"][0], y = r["center"][1], z = r["center"][2];
                        to_root->apply_point(x, y, z);
                        (plate ? o.plates : o.hinges).push_back({x, y, z});
                    }
                    owned.push_back(std::move(o));
                }
                if (!owner.empty()) {
                    auto sks = c->sketches();
                    for (std::size_t i = 0; i < sks->count(); ++i) out.sketches[owner].push_back(sks->item(i)->name());
                }
                auto occs = c->occurrences();
                for (std::size_t i = 0; i < occs->count(); ++i) {
                    auto m = occs->item(i)->transform()->copy();
                    m->transformBy(to_root);
                    walk(occs->item(i)->component(), owner.empty() ? occs->item(i)->component()->name() : owner, m);
                }
            };
        walk(design->rootComponent(), "", host::core::Matrix3D::create());
        EXPECT_EQ(owned.size(), read.size());
        for (std::size_t i = 0; i < read.size() && i < owned.size(); ++i) {
            EXPECT_EQ(owned[i].body.name, read[i].name) << i;
            owned[i].body = read[i];
            out.bodies.push_back(std::move(owned[i]));
        }
        return out;
    }

    // The trade's checks of one built kitchen.
    static void expect_sound(const Built& k) {
        expect_solids_apart(k.bodies);
        expect_fittings_clear(k.bodies);
        expect_open_under_fittings(k.bodies);
        expect_doors_swing(k.bodies, k.attention);
        expect_drawers_pull(k.bodies);
        expect_front_gaps(k.bodies);
        expect_above_floor(k.bodies);
        expect_no_stone_on_tall(k.bodies);
        expect_cups_on_plates(k.bodies);
        expect_cups_clear(k.bodies);
        expect_worktops_whole(k.bodies);
        expect_worktop_steps_told(k);
    }

    // The cut list of the built design: its parts CSV and its order CSV.
    struct CutList {
        std::vector<CutPart> parts;
        std::string order;
    };
    CutList cut_list(const Built& k) {
        CutList out;
        if (!fs::exists(kExe)) {
            ADD_FAILURE() << "build the morvel-host target first";
            return out;
        }
        const fs::path dir = k.design_file.parent_path() / "cutlist";
        const auto run = morvel::test::run_program({kExe, "cutlist", k.design_file.string(), dir.string()});
        EXPECT_EQ(run.status, 0) << run.output;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".csv") continue;
            if (has(name, "_order_")) {
                out.order = file_text(e.path());
                continue;
            }
            if (!parts_csv(name)) continue;
            std::istringstream in(file_text(e.path()));
            std::string line;
            std::vector<std::string> header;
            while (std::getline(in, line)) {
                if (line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
                auto cells = csv_cells(line);
                if (header.empty()) {
                    if (std::find(cells.begin(), cells.end(), "Material") != cells.end()) header = cells;
                    continue;
                }
                if (cells.size() < header.size()) continue;
                auto cell = [&](const char* h) {
                    const auto at = std::find(header.begin(), header.end(), h);
                    return at == header.end() ? std::string() : cells[at - header.begin()];
                };
                CutPart p;
                p.name = cell("Component Name");
                p.material = cell("Material");
                const std::string dims[3] = {cell("Width"), cell("Height"), cell("Thickness")};
                for (int q = 0; q < 3; ++q) p.size[q] = std::lround(std::atof(dims[q].c_str()) * 10.0);
                std::sort(p.size.begin(), p.size.end());
                const int qty = std::max(1, std::atoi(cell("Quantity").c_str()));
                for (int n = 0; n < qty; ++n) out.parts.push_back(p);
            }
        }
        return out;
    }
    static bool parts_csv(const std::string& name) { return !has(name, "_cutting_") && !has(name, "_lumber_"); }

    // The cut list's parts are the model's sheet parts, in count and size,
    // and each has a material.
    void expect_cut_list_is_the_model(const Built& k, const CutList& cl) {
        // The list gives tenths of a millimetre: a size on a half tenth may
        // round either way there, so each listed part takes one model part
        // within a tenth in every size.
        std::vector<std::array<long, 3>> model;
        for (const auto& o : k.bodies)
            if (sheet_part(o)) model.push_back(sorted_mm(o.body));
        std::sort(model.begin(), model.end());
        std::vector<bool> taken(model.size(), false);
        for (const auto& p : cl.parts) {
            EXPECT_FALSE(p.material.empty() || has(p.material, "Unknown")) << p.name << " has no material";
            bool found = false;
            for (std::size_t i = 0; i < model.size() && !found; ++i) {
                if (taken[i]) continue;
                bool near = true;
                for (int q = 0; q < 3; ++q) near = near && std::labs(model[i][q] - p.size[q]) <= 1;
                if (near) taken[i] = found = true;
            }
            EXPECT_TRUE(found) << "listed part " << p.name << " of " << p.size[0] << " x " << p.size[1] << " x "
                               << p.size[2] << " (0.1 mm) is no part of the model";
        }
        for (std::size_t i = 0; i < model.size(); ++i)
            EXPECT_TRUE(taken[i]) << "the model's part of " << model[i][0] << " x " << model[i][1] << " x "
                                  << model[i][2] << " (0.1 mm) is not listed";
    }

    // A sketch of straight lines through the points, closed.
    void polygon(const Ptr<host::fusion::Sketch>& sk, const std::vector<std::array<double, 2>>& pts) {
        auto lines = sk->sketchCurves()->sketchLines();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            lines->addByTwoPoints(P(a[0], a[1]), P(b[0], b[1]));
        }
    }

    // The L-shaped corner unit of the drawn kitchens, its arms 100 cm along
    // the back from x = 0 and 100 cm down from y = 360, 60 and 40 cm deep,
    // with its codes written in its corner square.
    void l_corner(const Ptr<host::fusion::Sketch>& sk, const std::string& codes) {
        polygon(sk, {{0, 260}, {60, 260}, {60, 300}, {100, 300}, {100, 360}, {0, 360}});
        auto in = sk->sketchTexts()->createInput2(codes, 2.0);
        in->setAsMultiLine(P(10, 330), P(30, 333), host::fusion::HorizontalAlignments::LeftHorizontalAlignment,
                           host::fusion::VerticalAlignments::BottomVerticalAlignment, 0);
        sk->sketchTexts()->add(in);
    }

    // Rectangles (x0, y0, x1, y1) with their codes written inside.
    using Boxes = std::vector<std::pair<std::array<double, 4>, std::string>>;
    Ptr<host::fusion::Sketch> boxes(const std::string& name, const Boxes& b, double z = 0) {
        std::vector<std::array<double, 4>> rects;
        std::vector<std::pair<std::string, std::array<double, 2>>> texts;
        for (const auto& [r, codes] : b) {
            rects.push_back(r);
            if (!codes.empty())
                texts.push_back({codes, {r[0] + std::min(4.0, (r[2] - r[0]) / 3), r[1] + std::min(10.0, (r[3] - r[1]) / 3)}});
        }
        return z == 0 ? rect_sketch(name, rects, texts) : raised_sketch(name, z, rects, texts);
    }

    static const Owned* body_of(const Built& k, const std::string& owner, const std::string& name) {
        for (const auto& o : k.bodies)
            if (o.owner == owner && o.body.name == name) return &o;
        return nullptr;
    }
    static std::array<double, 6> owner_box(const Built& k, const std::string& owner) {
        std::array<double, 6> b{1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
        for (const auto& o : k.bodies)
            if (o.owner == owner)
                for (int q = 0; q < 3; ++q) {
                    b[q] = std::min(b[q], o.body.box[q]);
                    b[q + 3] = std::max(b[q + 3], o.body.box[q + 3]);
                }
        return b;
    }
    static std::string lines(const Built& k) {
        std::string out;
        for (const auto& a : k.attention) out += "\n  " + a;
        return out;
    }
    static bool attention_has(const Built& k, const std::string& needle) {
        return std::any_of(k.attention.begin(), k.attention.end(),
                           [&](const std::string& a) { return has(a, needle.c_str()); });
    }
};


// The fronts of a built kitchen (door leaves, drawer fronts, filler fronts).
inline bool front_part(const Owned& o) {
    const std::string& n = o.body.name;
    return starts(n, "Cabinet_Door") || has(n, "Drawer_Front") || has(n, "Front_Panel") || has(n, "Filler_Front");
}
inline bool cover_part(const Owned& o) { return has(o.body.name, "Cover") || has(o.body.name, "Skin"); }

// No front lies in a cover, whichever component holds them: a door inside a
// cover cannot open.
inline void expect_fronts_clear_of_covers(const std::vector<Owned>& bodies) {
    for (const auto& f : bodies) {
        if (!front_part(f)) continue;
        for (const auto& c : bodies) {
            if (!cover_part(c)) continue;
            const double v = shared_volume(f.body, c.body, 1.0);
            EXPECT_LE(v, 1.0) << f.owner << "/" << f.body.name << " lies " << v << " cm3 in " << c.owner << "/"
                              << c.body.name;
        }
    }
}

// The cabinet whose bodies' box starts at (x0, y0, z0), y within tol_y (a
// cover or skin may stand before or below the carcass); a failure naming
// `what` and "" when there is none.
inline std::string cabinet_at(const std::vector<Owned>& bodies, double x0, double y0, double z0, double tol_y,
                       const char* what) {
    std::map<std::string, std::array<double, 3>> low;
    for (const auto& o : bodies) {
        if (!starts(o.owner, "Cabinet ")) continue;
        auto [it, fresh] = low.emplace(o.owner, std::array<double, 3>{o.body.box[0], o.body.box[1], o.body.box[2]});
        for (int q = 0; q < 3 && !fresh; ++q) it->second[q] = std::min(it->second[q], o.body.box[q]);
    }
    for (const auto& [owner, b] : low)
        if (std::abs(b[0] - x0) < 2.5 && std::abs(b[1] - y0) < tol_y && std::abs(b[2] - z0) < 2.5) return owner;
    ADD_FAILURE() << what << ": no cabinet found";
    return "";
}

inline std::string names_of(const std::vector<Owned>& bodies, const std::string& owner) {
    std::string out;
    for (const auto& o : bodies)
        if (o.owner == owner) out += " " + o.body.name;
    return out;
}

}  // namespace morvel::test_assembled
