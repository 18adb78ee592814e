// CTest label: machining_records
// Nested layouts read back from their design files, as CAM preparation
// reads them: the driver's cabinets (`morvel-host nest-layout`) and the
// bundled kitchen (built by `morvel-host build`, nested by `morvel-host
// cutlist`). For every nested part, each drilled and pocketed feature record,
// mapped onto the laid body by its nest record, lands where the laid body has
// what its source body has there: a hole where the source has one, material
// where it has material (OpenCASCADE classifying the bodies' own B-reps, at
// half a hole's depth and in the material under a blind one). And the
// banding marks drawn over each part lie along exactly the edges its banding
// names, found on the source body by the part's own frame.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "morvel/builders/test_support_brep.h"
#include "trade/bandrules.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "orvane/nest_frame.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
namespace nf = orvane::nest_frame;
using Json = nlohmann::json;
using Vec3 = nf::Vec3;

constexpr const char* kExe = "bin/morvel-host";

// ---- the design file, read without the host

struct Body {
    std::string name;
    std::string component;
    std::map<std::string, std::string> records;  // attributes of group "morvel.features"
    TopoDS_Shape shape;                          // in its component's frame, cm
    Vec3 lo{}, hi{};                             // tight box in that frame
    Vec3 offset{};                               // its component's placement in the design (a translation)
};

struct Mark {
    double x0, y0, x1, y1;  // in the design's frame
};

struct Board {
    Vec3 lo{}, hi{};  // the board body's box in the design's frame
    std::vector<Mark> marks;
};

struct DesignFile {
    std::vector<Body> bodies;
    std::vector<Board> boards;
};

DesignFile read_design(const fs::path& path) {
    std::ifstream in(path);
    const Json doc = Json::parse(in);
    const Json& comps = doc.at("components");
    // Placements: every nested layout holds only translations.
    std::vector<Vec3> at(comps.size(), Vec3{0, 0, 0});
    for (std::size_t i = 0; i < comps.size(); ++i) {
        const Json& c = comps[i];
        if (!c.contains("transform")) continue;
        const auto m = c.at("transform").get<std::vector<double>>();
        const std::size_t parent = c.value("parent", 0);
        const Vec3 base = parent < i ? at[parent] : Vec3{0, 0, 0};
        at[i] = {base[0] + m[3], base[1] + m[7], base[2] + m[11]};
    }
    DesignFile out;
    for (std::size_t i = 0; i < comps.size(); ++i) {
        const Json& c = comps[i];
        const std::string cname = c.at("name");
        const bool rigid = !c.contains("transform") || [&] {
            const auto m = c.at("transform").get<std::vector<double>>();
            return m[0] == 1 && m[5] == 1 && m[10] == 1;
        }();
        for (const Json& b : c.at("bodies")) {
            Body body;
            body.name = b.at("name");
            body.component = cname;
            body.offset = at[i];
            for (const Json& a : b.at("attributes"))
                if (a.at(0) == "morvel.features") body.records[a.at(1)] = a.at(2);
            auto brep = morvel::test::read_brep(b, doc);
            body.shape = brep.shape;
            body.lo = brep.lo;
            body.hi = brep.hi;
            if (body.records.count("nest")) {
                EXPECT_TRUE(rigid) << body.name << " lies in a turned component";
            }
            if (cname.rfind("Sheet_", 0) == 0 && body.name.rfind("Sheet_", 0) == 0) {
                Board board;
                for (int k = 0; k < 3; ++k) board.lo[k] = body.lo[k] + at[i][k], board.hi[k] = body.hi[k] + at[i][k];
                for (const Json& sk : c.at("sketches")) {
                    if (sk.at("name") != "Edge_Banding") continue;
                    const Json& f = sk.at("frame");
                    auto model = [&](const Json& p) {
                        Vec3 q{};
                        for (int k = 0; k < 3; ++k)
                            q[k] = f["origin"][k].get<double>() + p[0].get<double>() * f["x"][k].get<double>() +
                                   p[1].get<double>() * f["y"][k].get<double>() + at[i][k];
                        return q;
                    };
                    const Json& pts = sk.at("points");
                    for (const Json& cv : sk.at("curves")) {
                        if (cv.at("type") != "line") continue;
                        const Vec3 a = model(pts.at(cv.at("start").get<int>()).at("p"));
                        const Vec3 e = model(pts.at(cv.at("end").get<int>()).at("p"));
                        board.marks.push_back({a[0], a[1], e[0], e[1]});
                    }
                }
                out.boards.push_back(board);
            }
            out.bodies.push_back(std::move(body));
        }
    }
    return out;
}

bool same_box(const Body& b, const Vec3& lo, const Vec3& hi) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(b.lo[k] - lo[k]) > 1e-6 || std::abs(b.hi[k] - hi[k]) > 1e-6) return false;
    return true;
}

// The part's source in the design: the body of the part's name whose box is
// the record's and whose feature records are the copied ones.
const Body* source_of(const DesignFile& d, const Body& nested, const nf::Placement& p, const std::string& name) {
    const auto feats = nested.records.count("features") ? nested.records.at("features") : std::string();
    for (const auto& b : d.bodies) {
        if (b.records.count("nest") || b.name != name || !same_box(b, p.bmin, p.bmax)) continue;
        const auto f = b.records.count("features") ? b.records.at("features") : std::string();
        if (f == feats) return &b;
    }
    return nullptr;
}

TopAbs_State state(const TopoDS_Shape& s, const Vec3& p) {
    return BRepClass3d_SolidClassifier(s, gp_Pnt(p[0], p[1], p[2]), 1e-7).State();
}

const char* state_name(TopAbs_State s) {
    return s == TopAbs_IN ? "material" : s == TopAbs_OUT ? "empty" : s == TopAbs_ON ? "on a face" : "unknown";
}

// ---- the checks

struct Tally {
    int parts = 0;
    int probes = 0;
    int holes = 0;  // probes that found empty space in the source
    int marks = 0;
};

// Points to probe for one feature record, in the record frame: half a
// hole's depth inside it and, under a blind hole, the middle of the material
// left; a pocket's middle.
std::vector<Vec3> probes_of(const Json& f, const nf::Placement& p) {
    static const std::set<std::string> drills = {"hinge_cup", "hinge_pilot", "shelf_pin", "line_bore", "hinge_plate"};
    const std::string type = f.value("type", "");
    const int t = p.frame.t_axis;
    const double lo = p.bmin[t], hi = p.bmax[t];
    if (drills.count(type) && f.contains("center")) {
        const Vec3 c{f["center"][0].get<double>(), f["center"][1].get<double>(), f["center"][2].get<double>()};
        const double depth = f.value("depth", 0.0);
        if (!(depth > 0.0)) return {};
        const bool from_low = std::abs(c[t] - lo) <= std::abs(c[t] - hi);
        Vec3 in = c, under = c;
        in[t] = from_low ? c[t] + depth / 2 : c[t] - depth / 2;
        if (depth < (hi - lo) - 0.1) {
            under[t] = from_low ? (c[t] + depth + hi) / 2 : (c[t] - depth + lo) / 2;
            return {in, under};
        }
        return {in};
    }
    if ((type == "dado" || type == "gola") && f.contains("box")) {
        const auto& b = f["box"];
        Vec3 mid{};
        for (int k = 0; k < 3; ++k)
            mid[k] = std::clamp((b[k].get<double>() + b[k + 3].get<double>()) / 2, p.bmin[k], p.bmax[k]);
        return {mid};
    }
    return {};
}

void check_records(const Body& nested, const Body& source, const nf::Placement& p, Tally& tally) {
    if (!nested.records.count("features")) return;
    for (const Json& f : Json::parse(nested.records.at("features"))) {
        for (const Vec3& q : probes_of(f, p)) {
            const Vec3 off = nf::place_point(p, q);
            const Vec3 laid{nested.lo[0] + off[0], nested.lo[1] + off[1], nested.lo[2] + off[2]};
            const TopAbs_State want = state(source.shape, q), got = state(nested.shape, laid);
            ++tally.probes;
            if (want == TopAbs_OUT) ++tally.holes;
            EXPECT_EQ(got, want) << nested.name << " on " << nested.component << ": " << f.dump() << " probed at ("
                                 << q[0] << ", " << q[1] << ", " << q[2] << ") finds " << state_name(want)
                                 << " in the source but " << state_name(got) << " in the laid body";
        }
    }
}

// The board sides of the part's footprint that its banded edges lie on, from
// the source box: the part's own frame has its width along the first face
// axis in x, y, z order (E its high end, but the front, y low, of a panel
// standing in y-z) and its height along the other (N).
std::string banded_sides(const std::string& own, const nf::Placement& p) {
    const int t = p.frame.t_axis;
    const int a = t == 0 ? 1 : 0, b = t == 2 ? 1 : 2;
    const auto [w, h] = nf::footprint(p);
    std::set<char> sides;
    for (char e : own) {
        const int axis = (e == 'N' || e == 'S') ? b : a;
        Vec3 mid{(p.bmin[0] + p.bmax[0]) / 2, (p.bmin[1] + p.bmax[1]) / 2, (p.bmin[2] + p.bmax[2]) / 2};
        const bool high = e == 'N' || (e == 'E' && a != 1) || (e == 'W' && a == 1);
        mid[axis] = high ? p.bmax[axis] : p.bmin[axis];
        const Vec3 at = nf::place_point(p, mid);
        sides.insert(std::abs(at[0]) < 1e-6 ? 'W' : std::abs(at[0] - w) < 1e-6 ? 'E' : std::abs(at[1]) < 1e-6 ? 'S' : 'N');
    }
    std::string out;
    for (char c : std::string("NESW"))
        if (sides.count(c)) out.push_back(c);
    return out;
}

// The sides whose marks lie over the part's footprint (0.6 inside each edge).
std::string marked_sides(const DesignFile& d, const Body& nested, int* count) {
    const double x0 = nested.lo[0] + nested.offset[0], y0 = nested.lo[1] + nested.offset[1];
    const double x1 = nested.hi[0] + nested.offset[0], y1 = nested.hi[1] + nested.offset[1];
    constexpr double tol = 0.3;  // the slot may be a band's thickness smaller than the body
    std::string found;
    for (const auto& board : d.boards) {
        if (x0 < board.lo[0] - 1e-6 || x1 > board.hi[0] + 1e-6 || y0 < board.lo[1] - 1e-6 || y1 > board.hi[1] + 1e-6)
            continue;
        for (const auto& m : board.marks) {
            auto inside = [&](double x, double y) { return x > x0 && x < x1 && y > y0 && y < y1; };
            if (!inside(m.x0, m.y0) || !inside(m.x1, m.y1)) continue;
            const bool along_x = std::abs(m.y0 - m.y1) < 1e-9, along_y = std::abs(m.x0 - m.x1) < 1e-9;
            char side = '?';
            if (along_x && std::abs(m.y0 - (y0 + 0.6)) < tol) side = 'S';
            if (along_x && std::abs(m.y0 - (y1 - 0.6)) < tol) side = 'N';
            if (along_y && std::abs(m.x0 - (x0 + 0.6)) < tol) side = 'W';
            if (along_y && std::abs(m.x0 - (x1 - 0.6)) < tol) side = 'E';
            found.push_back(side);
            ++*count;
        }
    }
    std::string out;
    for (char c : std::string("NESW?"))
        if (found.find(c) != std::string::npos) out.push_back(c);
    EXPECT_EQ(found.size(), out.size()) << nested.name << ": two marks on one side";
    return out;
}

void check_part(const DesignFile& d, const Body& nested, Tally& tally) {
    SCOPED_TRACE(nested.name + " on " + nested.component);
    {
        EXPECT_EQ(nested.name.find("_Placeholder"), std::string::npos) << "a part shown as a slab";
        const Json rec = Json::parse(nested.records.at("nest"));
        std::string why;
        const auto p = nf::from_nest_record(util::OrderedJson::parse(nested.records.at("nest")), &why);
        ASSERT_TRUE(p) << why;
        ++tally.parts;
        // A rigid turn of its source: the same extents, on its footprint.
        const auto [w, h] = nf::footprint(*p);
        EXPECT_NEAR(nested.hi[0] - nested.lo[0], w, 1e-6);
        EXPECT_NEAR(nested.hi[1] - nested.lo[1], h, 1e-6);
        EXPECT_NEAR(nested.hi[2] - nested.lo[2], p->frame.thickness, 1e-6);
        const std::string name = rec.at("name");
        const Body* source = source_of(d, nested, *p, name);
        ASSERT_TRUE(source) << "no source body named " << name << " with the record's box";
        check_records(nested, *source, *p, tally);
        const std::string own = morvel::bandrules::banded_edges(name);
        int marks = 0;
        EXPECT_EQ(marked_sides(d, nested, &marks), banded_sides(own, *p)) << "banded " << own;
        tally.marks += marks;
    }
}

Tally check_layout(const DesignFile& d) {
    Tally tally;
    for (const auto& nested : d.bodies)
        if (nested.records.count("nest")) check_part(d, nested, tally);
    return tally;
}

struct Programs {
    morvel::testing::SettingsDir settings;  // the programs' settings, log and home stay in it
    morvel::test::TempDir dir{"nest_records"};
};

// ---- the driver's cabinets

TEST(NestRecordsDriver, TheDriversCabinets) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    auto r = morvel::test::run_program({kExe, "nest-layout", run.dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto d = read_design(run.dir / "nest.morvel.json");
    const Tally t = check_layout(d);
    EXPECT_EQ(t.parts, 20);
    EXPECT_EQ(t.holes, 3 * 12 + 3 * 2) << "the pins of three left sides and the cups of three doors";
    EXPECT_GT(t.marks, 0);

    // The left side that lay half a turn from its own frame: a quarter turn on
    // the first sheet, its pins facing up, its front-edge band 3.7 from the
    // front row of pins and 51.5 from the back one.
    const Body* side = nullptr;
    for (const auto& b : d.bodies)
        if (b.name == "Cabinet_Left_Side_Nested_R90" && b.component == "Sheet_1") side = &b;
    ASSERT_TRUE(side);
    const auto p = nf::from_nest_record(util::OrderedJson::parse(side->records.at("nest")));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->flipped);
    EXPECT_EQ(nf::up_side(*p), 1);
    int marks = 0;
    EXPECT_EQ(marked_sides(d, *side, &marks), "W");
    std::set<double> rows;
    for (const Json& f : Json::parse(side->records.at("features"))) {
        const auto& c = f.at("center");
        const Vec3 at = nf::place_point(*p, {c[0].get<double>(), c[1].get<double>(), c[2].get<double>()});
        EXPECT_NEAR(at[2], p->frame.thickness, 1e-9) << "a pin on the underside";
        const Vec3 probe{side->lo[0] + at[0], side->lo[1] + at[1], side->lo[2] + at[2] - 0.6};
        EXPECT_EQ(state(side->shape, probe), TopAbs_OUT) << f.dump();
        rows.insert(std::round(at[0] * 10) / 10);
    }
    EXPECT_EQ(rows, (std::set<double>{3.7, 51.5}));
}

// ---- the bundled kitchen

TEST(NestRecordsDriver, TheBundledKitchen) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    const auto built = run.dir / "built";
    auto b = morvel::test::run_program(
        {kExe, "build", morvel::test::source_path("examples/kitchen.morvel.json").string(), built.string()});
    ASSERT_EQ(b.status, 0) << b.output;
    const auto cut = run.dir / "cut";
    auto c = morvel::test::run_program({kExe, "cutlist", (built / "kitchen.morvel.json").string(), cut.string()});
    ASSERT_EQ(c.status, 0) << c.output;
    const auto d = read_design(cut / "nested.morvel.json");
    const Tally t = check_layout(d);
    EXPECT_GE(t.parts, 120);
    EXPECT_GE(t.probes, 300);
    EXPECT_GE(t.holes, 150);
    EXPECT_GE(t.marks, 200);
}

}  // namespace
