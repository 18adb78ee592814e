// CTest label: gcode_sim
// The posted G-code of the bundled kitchen (`morvel-host post-gcode`) run
// through a material-removal model of each sheet (test_support_gcode_sim.h):
// LinuxCNC's interpreter rs274 reads every file, the files of a sheet run in
// their order, and the parts as OpenCASCADE laid them are the truth. Every
// part comes free, nothing cuts into a part, every hole is drilled at its
// diameter, depth and centre while its part is still held, the parts come
// free smallest first and lie where the origin says. Each planted fault in
// one sheet's files is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "morvel/cam/test_support_driver_run.h"
#include "morvel/cam/test_support_gcode_sim.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace sim = morvel::gcode_sim;

// The sheet on the machine 0.3 mm thicker than nominal (boards vary by a few
// tenths of a millimetre): every part must still come free.
constexpr double kExtraThicknessMm = 0.3;

class GcodeSim : public morvel::cam_testing::DriverRun<GcodeSim> {
public:
    static constexpr const char* kCommand = "post-gcode";
    static constexpr bool kTakesDesign = true;
    static constexpr const char* kFolder = "gcode_sim";

protected:
    struct Job {
        sim::Sheet sheet;
        std::vector<fs::path> files;  // in run order
    };
    static void SetUpTestSuite() {
        DriverRun::SetUpTestSuite();
        if (run->status != 0) return;
        const std::string summary = util::read_file(out() / "summary.txt");
        std::smatch m;
        if (!std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n"))) return;
        const fs::path folder = m[1].str();
        const auto cam = nlohmann::json::parse(util::read_file(out() / "cam.json"));
        const auto programs = nlohmann::json::parse(util::read_file(out() / "programs.json"));
        jobs = new std::map<std::string, Job>();
        std::string table;
        for (const auto& s : cam["setups"]) {
            (*jobs)[s["name"]].sheet = sim::sheet_of(util::OrderedJson::parse(s.dump()));
            for (const auto& o : s["operations"])
                if (!o["tool"].is_null() && !o["tool"]["number"].is_null())
                    tools[o["tool"]["number"].get<int>()] = o["tool"]["diameter"].get<double>() * 10;
        }
        for (const auto& [n, d] : tools) table += util::format("T%d P%d D%.4f ;tool %d\n", n, n, d, n);
        (void)util::atomic_write(out() / "tools.tbl", table);
        std::vector<fs::path> files;
        for (const auto& f : morvel::test::files_in(folder))
            if (f.extension() == ".nc") files.push_back(f);
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            for (const auto& p : programs)
                if (p["name"] == f.stem().string()) (*jobs)[p["setup"]].files.push_back(f);
    }
    static void TearDownTestSuite() {
        delete jobs;
        jobs = nullptr;
        DriverRun::TearDownTestSuite();
    }

    static sim::Options options() {
        sim::Options o;
        o.extra_thickness_mm = kExtraThicknessMm;
        o.tool_dia_mm = tools;
        return o;
    }
    // The moves of the files' texts, as rs274 reads them, in order.
    static std::vector<sim::Move> moves_of(const std::vector<std::string>& texts) {
        std::vector<sim::Move> all;
        morvel::test::TempDir scratch("gcode_sim_file");
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const fs::path file = scratch.path() / util::format("f%d.nc", i);
            EXPECT_TRUE(util::atomic_write(file, texts[i]));
            const auto rs = morvel::test::run_rs274(file, out() / "tools.tbl");
            EXPECT_EQ(rs.run.status, 0) << rs.run.output;
            std::optional<std::array<double, 3>> at;
            if (!all.empty()) at = std::array<double, 3>{all.back().x1, all.back().y1, all.back().z1};
            const auto mv = sim::read_canon(rs.canon, at);
            all.insert(all.end(), mv.begin(), mv.end());
        }
        return all;
    }
    static std::vector<std::string> texts_of(const Job& j) {
        std::vector<std::string> t;
        for (const auto& f : j.files) t.push_back(util::read_file(f));
        return t;
    }

    static inline std::map<std::string, Job>* jobs = nullptr;
    static inline std::map<int, double> tools;
};

TEST_F(GcodeSim, EverySheetCutsItsPartsFreeAndNothingElse) {
    ASSERT_EQ(run->status, 0) << run->output << run->errors;
    ASSERT_NE(jobs, nullptr);
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) GTEST_SKIP() << why;
    int parts = 0, holes = 0;
    for (const auto& [name, job] : *jobs) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(job.files.empty());
        // The work origin where the operator zeroes: the board's lower-left
        // corner on its top face (the board is the stock).
        EXPECT_NEAR(job.sheet.x0, 0.0, 1e-6);
        EXPECT_NEAR(job.sheet.y0, 0.0, 1e-6);
        EXPECT_NEAR(job.sheet.z_top, 0.0, 1e-6);
        const auto r = sim::simulate(job.sheet, moves_of(texts_of(job)), options());
        EXPECT_TRUE(r.findings.empty()) << r.text();
        parts += static_cast<int>(job.sheet.parts.size());
        for (const auto& p : job.sheet.parts) holes += static_cast<int>(p.holes.size());
    }
    EXPECT_GT(parts, 0);
    EXPECT_GT(holes, 0);
}

// G-code edits, line by line.
using Edit = std::function<std::string(const std::string&)>;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}
// The word `axis` of a line changed by `f`.
std::string with_axis(const std::string& line, char axis, const std::function<double(double)>& f) {
    const std::regex word(std::string(1, axis) + "(-?[0-9.]+)");
    std::smatch m;
    if (!std::regex_search(line, m, word)) return line;
    return m.prefix().str() + std::string(1, axis) + util::format("%.4f", f(std::stod(m[1]))) + m.suffix().str();
}
bool is_move(const std::string& l) { return l.rfind("G0 ", 0) == 0 || l.rfind("G1 ", 0) == 0 || l.rfind("G2 ", 0) == 0 || l.rfind("G3 ", 0) == 0; }
// The lines of the operation whose comment begins with `op`, each changed by `f`.
std::string in_op(const std::string& text, const std::string& op, const std::function<std::string(const std::string&)>& f) {
    auto lines = lines_of(text);
    bool on = false;
    for (auto& l : lines) {
        if (l.rfind("(", 0) == 0) on = l.rfind("(" + op, 0) == 0;
        if (on && is_move(l)) l = f(l);
    }
    return joined(lines);
}

TEST_F(GcodeSim, PlantedFaultsAreCaught) {
    ASSERT_EQ(run->status, 0) << run->output << run->errors;
    ASSERT_NE(jobs, nullptr);
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) GTEST_SKIP() << why;
    // A sheet with drilling, cups, a cutout and its tab removal.
    const Job* job = nullptr;
    std::size_t drill = 0, cup = 0, cutout = 0;
    for (const auto& [name, j] : *jobs) {
        std::optional<std::size_t> d, c, o;
        for (std::size_t i = 0; i < j.files.size(); ++i) {
            const std::string stem = j.files[i].stem().string();
            if (stem.find("_drill") != std::string::npos && !d) d = i;
            if (stem.find("_cup") != std::string::npos) c = i;
            if (stem.find("cutout-tab_removal") != std::string::npos) o = i;
        }
        if (d && c && o) {
            job = &j, drill = *d, cup = *c, cutout = *o;
            break;
        }
    }
    ASSERT_NE(job, nullptr) << "no sheet with drilling, cups, a cutout and tab removal";
    const auto texts = texts_of(*job);
    const std::string cut_op = texts[cutout].find("(Cutout [shared edges]") != std::string::npos ? "Cutout [shared edges]" : "Cutout";
    // A spot inside the largest part, away from its holes.
    const sim::Part* big = &job->sheet.parts.front();
    for (const auto& p : job->sheet.parts)
        if (p.area() > big->area()) big = &p;
    double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
    for (const auto& q : big->outline) bx0 = std::min(bx0, q.x), by0 = std::min(by0, q.y), bx1 = std::max(bx1, q.x), by1 = std::max(by1, q.y);
    const double hx = (bx0 + bx1) / 2 + 7.3, hy = (by0 + by1) / 2 + 11.9;

    struct Plant {
        const char* what;
        sim::Kind expect;
        std::function<std::vector<std::string>(std::vector<std::string>)> edit;
    };
    const std::vector<Plant> plants = {
        {"a rapid below the material", sim::Kind::RapidIntoMaterial,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[cutout]);
             // Down into the sheet right after the spindle starts, then on at that height.
             for (std::size_t i = 0; i < lines.size(); ++i)
                 if (lines[i].rfind("M3 ", 0) == 0) {
                     lines.insert(lines.begin() + static_cast<long>(i) + 1, "G0 Z-1.0000");
                     break;
                 }
             t[cutout] = joined(lines);
             return t;
         }},
        {"an outline moved 2 mm", sim::Kind::Gouge,
         [&](std::vector<std::string> t) {
             t[cutout] = in_op(t[cutout], cut_op, [](const std::string& l) { return with_axis(l, 'X', [](double x) { return x + 2; }); });
             return t;
         }},
        {"an extra hole", sim::Kind::Gouge,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[drill]);
             for (std::size_t i = 0; i < lines.size(); ++i)
                 if (lines[i] == "M5") {
                     lines.insert(lines.begin() + static_cast<long>(i),
                                  {util::format("G0 X%.4f Y%.4f Z25.0000", hx, hy), util::format("G1 X%.4f Y%.4f Z-5.0000 F1000.0", hx, hy),
                                   util::format("G0 X%.4f Y%.4f Z25.0000", hx, hy)});
                     break;
                 }
             t[drill] = joined(lines);
             return t;
         }},
        {"a cut 2.5 mm too deep", sim::Kind::TooDeep,
         [&](std::vector<std::string> t) {
             double lowest = 0;
             in_op(t[cutout], cut_op, [&](const std::string& l) {
                 with_axis(l, 'Z', [&](double z) { return lowest = std::min(lowest, z); });
                 return l;
             });
             t[cutout] = in_op(t[cutout], cut_op, [&](const std::string& l) {
                 return with_axis(l, 'Z', [&](double z) { return z <= lowest + 1e-6 ? z - 2.5 : z; });
             });
             return t;
         }},
        {"a tab removal missing", sim::Kind::NotFree,
         [&](std::vector<std::string> t) {
             t[cutout] = in_op(t[cutout], "Tab removal", [](const std::string& l) {
                 // Every move of the operation kept above the sheet.
                 return with_axis(l, 'Z', [](double z) { return std::max(z, 25.0); });
             });
             return t;
         }},
        {"a drill 2 mm short", sim::Kind::HoleWrong,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[drill]);
             for (auto& l : lines)
                 if (l.rfind("G1 ", 0) == 0 && l.find("Z-") != std::string::npos) {
                     l = with_axis(l, 'Z', [](double z) { return z + 2; });
                     break;
                 }
             t[drill] = joined(lines);
             return t;
         }},
        {"cups 0.3 mm off centre", sim::Kind::HoleWrong,
         [&](std::vector<std::string> t) {
             auto lines = lines_of(t[cup]);
             for (auto& l : lines)
                 if (is_move(l)) l = with_axis(l, 'X', [](double x) { return x + 0.3; });
             t[cup] = joined(lines);
             return t;
         }},
        {"drilling after the cutout", sim::Kind::DrilledAfterFree,
         [&](std::vector<std::string> t) {
             const std::string d = t[drill];
             t.erase(t.begin() + static_cast<long>(drill));
             t.push_back(d);
             return t;
         }},
    };
    const auto clean = sim::simulate(job->sheet, moves_of(texts), options());
    ASSERT_TRUE(clean.findings.empty()) << clean.text();
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        const auto r = sim::simulate(job->sheet, moves_of(p.edit(texts)), options());
        EXPECT_TRUE(r.has(p.expect)) << "expected " << sim::kind_name(p.expect) << ", found:\n" << r.text();
    }
}

}  // namespace
