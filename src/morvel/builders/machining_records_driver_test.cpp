// CTest label: machining_records
// The machining records of built models, read back from their design files
// as the cut list and CAM read them: the bundled kitchen (`morvel-host
// build`) and the driver's `builders`, `interiors`, `dressing` and
// `tall-units` models. Every record lies inside its body's box; every drill
// sits where the body's own B-rep has a hole (OpenCASCADE classifying a point
// half its depth in); no two drilled holes of one panel meet, from either
// face. The kitchen's frameless side-hinged leaves each have their plates.
#include <gtest/gtest.h>

#include <BRepClass3d_SolidClassifier.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "morvel/builders/test_support_brep.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Vec3 = std::array<double, 3>;

constexpr const char* kExe = "bin/morvel-host";
constexpr double kTol = 1e-6;

struct Body {
    std::string name, component;
    Json features = Json::array();
    TopoDS_Shape shape;  // in its component's frame, as the records are
    Vec3 lo{}, hi{};
};

std::vector<Body> read_bodies(const fs::path& path) {
    std::ifstream in(path);
    const Json doc = Json::parse(in);
    std::vector<Body> out;
    for (const Json& c : doc.at("components"))
        for (const Json& b : c.at("bodies")) {
            Body body;
            body.name = b.at("name");
            body.component = c.at("name");
            for (const Json& a : b.at("attributes"))
                if (a.at(0) == "morvel.features" && a.at(1) == "features") body.features = Json::parse(a.at(2).get<std::string>());
            auto brep = morvel::test::read_brep(b, doc);
            body.shape = brep.shape;
            body.lo = brep.lo;
            body.hi = brep.hi;
            out.push_back(std::move(body));
        }
    return out;
}

TopAbs_State state(const Body& b, const Vec3& p) {
    return BRepClass3d_SolidClassifier(b.shape, gp_Pnt(p[0], p[1], p[2]), 1e-7).State();
}

bool is_drill(const Json& f) { return f.contains("center") && f.contains("dia") && f.contains("depth"); }

Vec3 centre(const Json& f) { return {f["center"][0].get<double>(), f["center"][1].get<double>(), f["center"][2].get<double>()}; }

// A drilled hole: the face it starts on (axis and inward sign), its centre,
// radius and the interval it reaches along that axis.
struct Hole {
    int axis = -1;
    double sign = 0, r = 0, from = 0, to = 0;
    Vec3 c{};
};

// The hole of a drill record: it starts on the face of the body's box that
// its centre lies on (the thinnest such axis).
Hole hole_of(const Body& b, const Json& f) {
    Hole h;
    h.c = centre(f);
    h.r = f["dia"].get<double>() / 2;
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const double ext = b.hi[k] - b.lo[k];
        for (double s : {1.0, -1.0}) {
            const double face = s > 0 ? b.lo[k] : b.hi[k];
            if (std::abs(h.c[k] - face) < 1e-4 && ext < best) best = ext, h.axis = k, h.sign = s;
        }
    }
    if (h.axis >= 0) {
        const double d = f["depth"].get<double>();
        h.from = std::min(h.c[h.axis], h.c[h.axis] + h.sign * d);
        h.to = std::max(h.c[h.axis], h.c[h.axis] + h.sign * d);
    }
    return h;
}

struct Tally {
    int records = 0, drills = 0;
    std::map<std::string, int> by_type;
};

// (a) inside the box, drills on holes; (b) no two holes of the body meet.
void check_body(const Body& b, Tally& t) {
    SCOPED_TRACE(b.name + " in " + b.component);
    std::vector<Hole> holes;
    for (const Json& f : b.features) {
        ++t.records;
        ++t.by_type[f.value("type", "")];
        if (is_drill(f)) {
            const Vec3 c = centre(f);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(c[k] >= b.lo[k] - kTol && c[k] <= b.hi[k] + kTol) << f.dump() << " outside the body's box";
            const Hole h = hole_of(b, f);
            ASSERT_GE(h.axis, 0) << f.dump() << " starts on no face of the body";
            Vec3 probe = h.c;
            probe[h.axis] += h.sign * f["depth"].get<double>() / 2;
            EXPECT_EQ(state(b, probe), TopAbs_OUT) << f.dump() << ": no hole half its depth in";
            ++t.drills;
            holes.push_back(h);
        } else if (f.contains("box")) {
            const auto& x = f["box"];
            for (int k = 0; k < 3; ++k) {
                const double a = std::min(x[k].get<double>(), x[k + 3].get<double>());
                const double e = std::max(x[k].get<double>(), x[k + 3].get<double>());
                EXPECT_TRUE(a >= b.lo[k] - kTol && e <= b.hi[k] + kTol) << f.dump() << " outside the body's box";
            }
        }
    }
    for (std::size_t i = 0; i < holes.size(); ++i)
        for (std::size_t j = i + 1; j < holes.size(); ++j) {
            const Hole &p = holes[i], &q = holes[j];
            if (p.axis != q.axis) continue;
            double d2 = 0;
            for (int k = 0; k < 3; ++k)
                if (k != p.axis) d2 += (p.c[k] - q.c[k]) * (p.c[k] - q.c[k]);
            const bool overlap_across = std::sqrt(d2) < p.r + q.r - kTol;
            const bool overlap_along = std::min(p.to, q.to) - std::max(p.from, q.from) > kTol;
            EXPECT_FALSE(overlap_across && overlap_along)
                << "holes at (" << p.c[0] << ", " << p.c[1] << ", " << p.c[2] << ") and (" << q.c[0] << ", " << q.c[1]
                << ", " << q.c[2] << ") meet";
        }
}

Tally check_all(const std::vector<Body>& bodies) {
    Tally t;
    for (const auto& b : bodies) check_body(b, t);
    return t;
}

struct Programs {
    morvel::testing::SettingsDir settings;  // the programs' settings, log and home stay in it
    morvel::test::TempDir dir{"machining_records"};
};

std::vector<Body> run_model(Programs& run, const std::string& sub, const std::string& file) {
    auto r = morvel::test::run_program({kExe, sub, run.dir.path().string()});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_bodies(run.dir / file);
}

const Body* named(const std::vector<Body>& bodies, const std::string& comp, const std::string& name) {
    for (const auto& b : bodies)
        if (b.component == comp && b.name == name) return &b;
    return nullptr;
}

std::vector<Json> of_type(const Body& b, const std::string& type) {
    std::vector<Json> out;
    for (const Json& f : b.features)
        if (f.value("type", "") == type) out.push_back(f);
    return out;
}

// ---- the driver's models

TEST(MachiningRecords, TheBuildersModel) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    const auto bodies = run_model(run, "builders", "builders.morvel.json");
    Tally t = check_all(bodies);
    EXPECT_GT(t.drills, 100);
    // The carcass door's plates sit on the left side's column: four holes,
    // each one of its line bores (drilled once, recorded once as a plate).
    const Body* side = named(bodies, "Base Cabinet 600", "Cabinet_Left_Side");
    ASSERT_TRUE(side);
    const auto plates = of_type(*side, "hinge_plate");
    ASSERT_EQ(plates.size(), 4u);
    std::set<double> column;
    for (const Json& f : side->features)
        if (f.value("type", "") != "hinge_plate" && std::abs(centre(f)[1] - 3.7) < kTol) column.insert(centre(f)[2]);
    for (const Json& p : plates) {
        const double z = centre(p)[2];
        EXPECT_EQ(std::fmod(std::abs(z - 4.15) + 1e-9, 3.2) < 1e-6, true) << "plate hole off the column at " << z;
        EXPECT_EQ(column.count(z), 0u) << "the hole at " << z << " is recorded twice";
    }
}

TEST(MachiningRecords, TheInteriorsModel) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    const auto bodies = run_model(run, "interiors", "interiors.morvel.json");
    Tally t = check_all(bodies);
    EXPECT_GT(t.by_type["hinge_cup"], 0);
    // The upper of two lift-up flaps: its cups and its route moved with it.
    int flaps = 0;
    for (const auto& b : bodies)
        if (b.name.find("LiftUp_Upper") != std::string::npos && !of_type(b, "hinge_cup").empty()) {
            ++flaps;
            for (const Json& f : of_type(b, "hinge_cup")) EXPECT_NEAR(centre(f)[2], b.hi[2] - 2.25, 1e-6) << b.name;
        }
    EXPECT_GE(flaps, 1);
}

TEST(MachiningRecords, TheDressingModel) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    const auto bodies = run_model(run, "dressing", "dressing.morvel.json");
    check_all(bodies);
    // The divided sink cabinet: the opening lies inside one compartment, clear
    // of both dividers, which keep the top's material over them.
    std::string comp;
    for (const auto& b : bodies)
        if (b.name == "Cabinet_Divider_2") comp = b.component;
    ASSERT_FALSE(comp.empty());
    const Body* top = named(bodies, comp, "Cabinet_Top");
    ASSERT_TRUE(top);
    const double zt = (top->lo[2] + top->hi[2]) / 2, ym = (top->lo[1] + top->hi[1]) / 2;
    for (const char* d : {"Cabinet_Divider_1", "Cabinet_Divider_2"}) {
        const Body* div = named(bodies, comp, d);
        ASSERT_TRUE(div);
        for (double x : {div->lo[0] + 0.01, (div->lo[0] + div->hi[0]) / 2, div->hi[0] - 0.01})
            EXPECT_EQ(state(*top, {x, ym, zt}), TopAbs_IN) << "the opening crosses " << d << " at x " << x;
    }
    int open = 0;
    for (double x = top->lo[0]; x <= top->hi[0]; x += 0.5) open += state(*top, {x, ym, zt}) == TopAbs_OUT;
    EXPECT_GT(open, 0) << "no sink opening";
    // Door pairs only in the sink's compartment.
    int leaves = 0;
    for (const auto& b : bodies)
        if (b.component == comp && b.name.find("Door") != std::string::npos && !of_type(b, "hinge_cup").empty()) ++leaves;
    EXPECT_EQ(leaves, 3) << "a pair under the sink, one door in the other shelf compartment";

    // The face-framed cabinet: every drawer box lies within its frame's
    // openings, clear of the stiles, its slides on spacer blocks.
    for (const auto& b : bodies) {
        if (b.name.rfind("Face_Frame_Stile", 0) != 0) continue;
        for (const auto& box : bodies) {
            if (box.component != b.component || box.name.rfind("Drawer_", 0) != 0) continue;
            if (box.name.find("Front") != std::string::npos) continue;
            const bool apart = box.hi[0] <= b.lo[0] + kTol || box.lo[0] >= b.hi[0] - kTol;
            EXPECT_TRUE(apart) << box.name << " (x " << box.lo[0] << " to " << box.hi[0] << ") runs behind " << b.name;
        }
    }
}

TEST(MachiningRecords, TheTallUnitsModel) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    Tally t = check_all(run_model(run, "tall-units", "tall_units.morvel.json"));
    EXPECT_GT(t.drills, 0);
}

// ---- the bundled kitchen

TEST(MachiningRecords, TheBundledKitchen) {
    ASSERT_TRUE(fs::exists(kExe)) << "build the morvel-host target first";
    Programs run;
    auto r = morvel::test::run_program(
        {kExe, "build", morvel::test::source_path("examples/kitchen.morvel.json").string(), run.dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto bodies = read_bodies(run.dir / "kitchen.morvel.json");
    Tally t = check_all(bodies);
    EXPECT_GT(t.by_type["hinge_cup"], 0);
    EXPECT_GT(t.by_type["hinge_plate"], 0);

    // Every frameless leaf hinged at its side (its cups in one column, on its
    // back face at y 0) has two plate holes per cup on the panel at its hinge
    // edge: at the cup's height less and plus half the plate spacing.
    int leaves = 0;
    for (const auto& leaf : bodies) {
        const auto cups = of_type(leaf, "hinge_cup");
        if (cups.size() < 2) continue;
        bool column = true, frameless = true;
        for (const Json& c : cups) {
            column = column && std::abs(centre(c)[0] - centre(cups[0])[0]) < kTol;
            frameless = frameless && std::abs(centre(c)[1]) < kTol;
        }
        if (!column || !frameless) continue;
        ++leaves;
        SCOPED_TRACE(leaf.name + " in " + leaf.component);
        const double cx = centre(cups[0])[0];
        const bool left = cx - leaf.lo[0] < leaf.hi[0] - cx;
        const double edge = left ? leaf.lo[0] : leaf.hi[0];
        for (const Json& c : cups) {
            int found = 0;
            for (const auto& panel : bodies) {
                if (panel.component != leaf.component) continue;
                for (const Json& p : of_type(panel, "hinge_plate")) {
                    const Vec3 at = centre(p);
                    if (std::abs(at[0] - edge) > 3.0) continue;
                    for (double dz : {-1.6, 1.6})
                        if (std::abs(at[2] - (centre(c)[2] + dz)) < 1e-6) ++found;
                }
            }
            EXPECT_EQ(found, 2) << "cup at z " << centre(c)[2];
        }
    }
    EXPECT_GE(leaves, 10);
}

}  // namespace
