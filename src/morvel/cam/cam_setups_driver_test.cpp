// CTest label: cam_setups
// `morvel-host cam-setups` over the bundled kitchen, run as a separate
// process from the build folder, checked as the shop checks a program before
// it cuts: the nested parts read back from the design the run saved, the
// toolpaths from its CAM dump.
//  - every part is cut free: its bottom outline, sampled every 0.5 cm, lies
//    within the tool radius (+ 0.001 cm) of a cutting move at least 0.3 mm
//    below its underside, so a board that much thicker than nominal still
//    comes free (tab removal included), but for the samples within that
//    radius of a concave corner, which no round tool reaches;
//  - the stock is the board and the work origin its lower-left corner on
//    its top face: the board's footprint through the parts' thickness,
//    taken into the work axes, runs from (0, 0, -thickness) to the stock's
//    upper corner;
//  - no operation cuts deeper below the stock top than its tool's flutes
//    reach;
//  - every drilling, pocket and groove operation of a setup comes before its
//    first cutout;
//  - no cutting move comes within the tool radius of another part
//    (OpenCASCADE's distance from the move to the part's solid, 0.001 cm
//    slack): a cutout cuts no part, an interior operation only its own.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRep_Tool.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "host/fusion/exchange.h"
#include "host/fusion/internal.h"
#include "host/core/controls.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/cam/test_support_driver_run.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace ms = morvel::machining_setup;
namespace gp = morvel::gcode_plan;
using host::Ptr;

struct P3 {
    double x, y, z;
};

// One cutting move in world coordinates: a line, or a flat arc (centre).
struct Cut {
    P3 a, b;
    std::optional<std::array<double, 2>> center;
    bool cw = false;
    double r = 0;  // the tool's radius
    std::string op;
    bool interior = false;
};

struct Frame {
    P3 o, x, y, z;
    P3 world(const nlohmann::json& p) const {
        const double u = p[0], v = p[1], w = p.size() > 2 ? p[2].get<double>() : 0.0;
        return {o.x + x.x * u + y.x * v + z.x * w, o.y + x.y * u + y.y * v + z.y * w, o.z + x.z * u + y.z * v + z.z * w};
    }
};

P3 vec(const nlohmann::json& j) { return {j[0], j[1], j[2]}; }

double seg_dist_xy(double px, double py, const P3& a, const P3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 == 0 ? 0.0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / l2, 0.0, 1.0);
    return std::hypot(px - a.x - dx * t, py - a.y - dy * t);
}

// The move's points in XY: its ends, and an arc every 2 degrees (chords
// lie a hair inside the arc, at most 0.0002 cm for the radii used).
std::vector<P3> chord_points(const Cut& c) {
    if (!c.center) return {c.a, c.b};
    const double cx = (*c.center)[0], cy = (*c.center)[1];
    const double r = std::hypot(c.a.x - cx, c.a.y - cy);
    const double a0 = std::atan2(c.a.y - cy, c.a.x - cx), a1 = std::atan2(c.b.y - cy, c.b.x - cx);
    double sweep = c.cw ? a0 - a1 : a1 - a0;
    while (sweep <= 1e-12) sweep += 2 * M_PI;
    const int n = std::max(2, static_cast<int>(std::ceil(sweep / (2 * M_PI / 180))));
    std::vector<P3> pts;
    for (int k = 0; k <= n; ++k) {
        const double t = c.cw ? a0 - sweep * k / n : a0 + sweep * k / n;
        pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t), c.a.z + (c.b.z - c.a.z) * k / n});
    }
    return pts;
}

// The move as an OpenCASCADE edge (nothing for a move of no length).
std::optional<TopoDS_Edge> edge_of(const Cut& c) {
    const gp_Pnt a(c.a.x, c.a.y, c.a.z), b(c.b.x, c.b.y, c.b.z);
    if (!c.center) {
        if (a.Distance(b) < 1e-9) return std::nullopt;
        return BRepBuilderAPI_MakeEdge(a, b).Edge();
    }
    // A flat arc through its middle point; a full circle or a helix as chords
    // is not made here (helices only mill cups, inside their own part).
    const double cx = (*c.center)[0], cy = (*c.center)[1];
    const double r = std::hypot(c.a.x - cx, c.a.y - cy);
    double a0 = std::atan2(c.a.y - cy, c.a.x - cx), a1 = std::atan2(c.b.y - cy, c.b.x - cx);
    double sweep = c.cw ? a0 - a1 : a1 - a0;
    while (sweep <= 1e-12) sweep += 2 * M_PI;
    const double mid = c.cw ? a0 - sweep / 2 : a0 + sweep / 2;
    const gp_Pnt m(cx + r * std::cos(mid), cy + r * std::sin(mid), (c.a.z + c.b.z) / 2);
    if (a.Distance(b) < 1e-9 || std::abs(c.a.z - c.b.z) > 1e-9)
        return BRepBuilderAPI_MakeEdge(a, m).Edge();  // the first half only: enough for a lower bound
    GC_MakeArcOfCircle arc(a, m, b);
    if (!arc.IsDone()) return std::nullopt;
    return BRepBuilderAPI_MakeEdge(arc.Value()).Edge();
}

// A part as read back: its solid, box, underside, outline samples and the
// concave corners of its outline (where the waste has an inside corner that
// a round tool cannot reach: the part keeps a fillet of the tool's radius
// there, attached to nothing but the part).
struct PartShape {
    TopoDS_Shape solid;
    Bnd_Box box;
    double zmin = 0;
    std::vector<std::array<double, 2>> outline;
    std::vector<std::array<double, 2>> concave;
};

PartShape part_shape(const Ptr<host::fusion::BRepBody>& b) {
    PartShape p;
    p.solid = host::fusion::detail::shape_of(*b);
    BRepBndLib::Add(p.solid, p.box);
    double x0, y0, x1, y1, z1;
    p.box.Get(x0, y0, p.zmin, x1, y1, z1);
    (void)x0, (void)y0, (void)x1, (void)y1, (void)z1;
    // The lowest horizontal face: its outer wire, every 0.5 cm.
    TopoDS_Face bottom;
    double best = 1e300;
    for (TopExp_Explorer ex(p.solid, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face f = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(f);
        if (s.GetType() != GeomAbs_Plane || std::abs(std::abs(s.Plane().Axis().Direction().Z()) - 1) > 1e-9) continue;
        Bnd_Box fb;
        BRepBndLib::Add(f, fb);
        double a, bb, z, c, d, e;
        fb.Get(a, bb, z, c, d, e);
        if (z < best - 1e-9) best = z, bottom = f;
    }
    if (bottom.IsNull()) return p;
    const TopoDS_Wire outer = BRepTools::OuterWire(bottom);
    for (TopExp_Explorer ex(outer, TopAbs_VERTEX); ex.More(); ex.Next()) {
        const gp_Pnt v = BRep_Tool::Pnt(TopoDS::Vertex(ex.Current()));
        int inside = 0;
        for (int k = 0; k < 8; ++k) {
            const double a = M_PI / 8 + k * M_PI / 4;
            BRepClass_FaceClassifier fc(bottom, gp_Pnt(v.X() + 0.05 * std::cos(a), v.Y() + 0.05 * std::sin(a), v.Z()), 1e-7);
            if (fc.State() == TopAbs_IN) ++inside;
        }
        if (inside > 4) p.concave.push_back({v.X(), v.Y()});
    }
    for (TopExp_Explorer ex(outer, TopAbs_EDGE); ex.More(); ex.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(ex.Current()));
        const double len = GCPnts_AbscissaPoint::Length(c);
        const int n = std::max(1, static_cast<int>(std::ceil(len / 0.5)));
        for (int k = 0; k <= n; ++k) {
            GCPnts_AbscissaPoint at(c, len * k / n, c.FirstParameter());
            const gp_Pnt q = c.Value(at.Parameter());
            p.outline.push_back({q.X(), q.Y()});
        }
    }
    return p;
}

class CamSetupsDriver : public morvel::cam_testing::DriverRun<CamSetupsDriver> {
public:
    static constexpr const char* kCommand = "cam-setups";
    static constexpr const char* kFolder = "cam_setups_driver";
};

TEST_F(CamSetupsDriver, PrintsTheSetupsAndLeavesItsFiles) {
    ASSERT_EQ(run->status, 0) << run->errors << run->output;
    EXPECT_EQ(run->errors, "");
    const auto& o = run->output;
    EXPECT_NE(o.find("Manufacture setups created: "), std::string::npos);
    EXPECT_NE(o.find("Cutout endmill \xC3\x98" "6.0 mm is as wide as the \xC3\x98" "6.0 mm nesting gap"), std::string::npos);
    EXPECT_NE(o.find("  machining time "), std::string::npos);
    EXPECT_EQ(o.find("no toolpath"), std::string::npos);
    EXPECT_EQ(o.find("SETUP FAILED"), std::string::npos);
    const std::string diag = util::read_file(out() / "logs" / "cam_diagnostic.txt");
    EXPECT_EQ(diag.rfind("Morvel CAM diagnostic\n", 0), 0u);
    EXPECT_NE(o.find("Diagnostic written to " + (out() / "logs" / "cam_diagnostic.txt").string()), std::string::npos);
}

TEST_F(CamSetupsDriver, EveryPartIsCutFreeWithoutCuttingAnother) {
    ASSERT_EQ(run->status, 0) << run->errors;
    const auto dump = util::parse_json(util::read_file(out() / "cam.json"));
    host::test::reset();
    auto design = host::fusion::loadDesign(out() / "design.morvel.json");
    std::vector<std::string> paths;
    for (const auto& lay : ms::_gather_layouts(design)) paths.push_back(lay.occ->fullPathName());
    const auto picked = ms::_resolve_selection(design, paths);
    std::map<std::string, const ms::PickedSheet*> by_label;
    for (const auto& s : picked) by_label[ms::detail::sheet_label(s.lay->name, s.board_occ->component()->name())] = &s;

    std::map<int, double> flutes;  // tool number -> flute length, cm
    const auto library = util::parse_json(util::read_file(fs::path(MORVEL_SOURCE_DIR) / "resources/cam/morvel_host_tools.json"));
    for (const auto& t : library["tools"]) flutes[t["tool_number"].get<int>()] = t["tool_fluteLength"].get<double>();
    ASSERT_EQ(flutes.size(), 11u);

    std::size_t setups = 0, parts_checked = 0, moves_checked = 0;
    for (const auto& js : dump["setups"]) {
        const std::string name = js["name"];
        ASSERT_TRUE(by_label.count(name)) << name;
        ++setups;
        const auto& sheet = *by_label[name];
        ASSERT_TRUE(js["wcs"].is_object()) << name;
        const Frame f{vec(js["wcs"]["origin"]), vec(js["wcs"]["x"]), vec(js["wcs"]["y"]), vec(js["wcs"]["z"])};

        // The board is the stock (its footprint through the parts'
        // thickness: the board is drawn under its parts), the origin its
        // lower-left corner on top.
        {
            std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
            const auto& bb = sheet.board_bb;
            double z0 = 1e300, z1 = -1e300;
            for (const auto& [part, box] : sheet.parts) z0 = std::min(z0, box[2]), z1 = std::max(z1, box[5]);
            for (int c = 0; c < 8; ++c) {
                const P3 w{(c & 1) ? bb[3] : bb[0], (c & 2) ? bb[4] : bb[1], (c & 4) ? z1 : z0};
                const P3 d{w.x - f.o.x, w.y - f.o.y, w.z - f.o.z};
                const std::array<double, 3> q{d.x * f.x.x + d.y * f.x.y + d.z * f.x.z, d.x * f.y.x + d.y * f.y.y + d.z * f.y.z,
                                              d.x * f.z.x + d.y * f.z.y + d.z * f.z.z};
                for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], q[i]), hi[i] = std::max(hi[i], q[i]);
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(lo[i], js["stock"]["min"][i].get<double>(), 1e-6) << name << ": stock axis " << i;
                EXPECT_NEAR(hi[i], js["stock"]["max"][i].get<double>(), 1e-6) << name << ": stock axis " << i;
            }
            EXPECT_NEAR(lo[0], 0.0, 1e-6) << name;
            EXPECT_NEAR(lo[1], 0.0, 1e-6) << name;
            EXPECT_NEAR(hi[2], 0.0, 1e-6) << name;
        }

        // Interior work first.
        bool final_seen = false;
        for (const auto& op : js["operations"]) {
            const bool fin = gp::is_final_stage(gp::stage_of(op["name"].get<std::string>()));
            EXPECT_FALSE(final_seen && !fin) << name << ": " << op["name"] << " after the first cutout";
            final_seen = final_seen || fin;
        }

        // No operation cuts deeper below the stock top than its tool's
        // flutes reach (the shipped library's flute lengths, by number).
        for (const auto& op : js["operations"]) {
            if (!op["tool"].is_object() || !op["tool"]["number"].is_number() || !op["toolpath"].is_object()) continue;
            const auto it = flutes.find(op["tool"]["number"].get<int>());
            if (it == flutes.end()) continue;
            double deepest = 0;
            for (const auto& m : op["toolpath"]["moves"]) deepest = std::min(deepest, m["end"][2].get<double>());
            EXPECT_LE(-deepest, it->second + 1e-9) << name << ": " << op["name"] << " cuts " << -deepest
                                                   << " cm deep with T" << it->first;
        }

        std::vector<Cut> cuts;
        for (const auto& op : js["operations"]) {
            ASSERT_TRUE(op["toolpath"].is_object()) << op["name"];
            const auto& tp = op["toolpath"];
            const double r = tp["tool_diameter"].get<double>() / 2;
            const bool interior = !gp::is_final_stage(gp::stage_of(op["name"].get<std::string>()));
            nlohmann::json at_w = tp["start"];
            for (const auto& m : tp["moves"]) {
                if (m["feed"] != "rapid") {
                    Cut c{f.world(at_w), f.world(m["end"]), std::nullopt, m["kind"] == "arc_cw", r, op["name"], interior};
                    if (m.contains("center")) {
                        const P3 cc = f.world(nlohmann::json::array({m["center"][0], m["center"][1], at_w[2]}));
                        c.center = std::array<double, 2>{cc.x, cc.y};
                    }
                    cuts.push_back(c);
                }
                at_w = m["end"];
            }
        }
        std::vector<PartShape> parts;
        for (const auto& [part, box] : sheet.parts)
            for (std::size_t k = 0; k < part.body_count(); ++k) parts.push_back(part_shape(part.body(k)));

        // Cut free: every outline sample next to a cutting move deep enough
        // for a board kThickerCm thicker than nominal.
        constexpr double kThickerCm = 0.03;
        for (const auto& p : parts) {
            ++parts_checked;
            std::size_t loose = 0;
            std::array<double, 2> first_loose{};
            for (const auto& [px, py] : p.outline) {
                bool near = false;
                for (const auto& [vx, vy] : p.concave)
                    if (std::hypot(px - vx, py - vy) <= 0.3 + 0.001) near = true;  // within a 6 mm tool's radius
                for (const auto& c : cuts) {
                    const double floor = p.zmin - kThickerCm + 1e-6;
                    if (c.a.z > floor || c.b.z > floor) continue;
                    const auto pts = chord_points(c);
                    for (std::size_t k = 0; k + 1 < pts.size() && !near; ++k)
                        near = seg_dist_xy(px, py, pts[k], pts[k + 1]) <= c.r + 0.001;
                    if (near) break;
                }
                if (!near && loose++ == 0) first_loose = {px, py};
            }
            EXPECT_EQ(loose, 0u) << name << ": a part with " << loose << " of " << p.outline.size()
                                 << " outline samples left uncut, the first at (" << first_loose[0] << ", "
                                 << first_loose[1] << ")";
        }

        // No move within the tool radius of another part.
        for (const auto& c : cuts) {
            const auto e = edge_of(c);
            if (!e) continue;
            ++moves_checked;
            Bnd_Box mb;
            BRepBndLib::Add(*e, mb);
            mb.Enlarge(c.r + 0.01);
            int touched = 0;
            for (const auto& p : parts) {
                if (mb.IsOut(p.box)) continue;
                BRepExtrema_DistShapeShape d(*e, p.solid);
                ASSERT_TRUE(d.IsDone());
                if (d.Value() < c.r - 0.001) ++touched;
            }
            EXPECT_LE(touched, c.interior ? 1 : 0) << name << ": " << c.op << " from (" << c.a.x << ", " << c.a.y << ", "
                                                    << c.a.z << ") to (" << c.b.x << ", " << c.b.y << ", " << c.b.z
                                                    << ") cuts into " << touched << " part(s)";
        }
    }
    EXPECT_EQ(setups, picked.size());
    EXPECT_GT(parts_checked, 50u);
    EXPECT_GT(moves_checked, 1000u);
}

}  // namespace
