// CTest label: post_gcode
// `morvel-host post-gcode` over the bundled kitchen, run as a separate
// process from the build folder, its G-code checked as the shop checks a
// program before it runs it:
//  - LinuxCNC's interpreter (rs274, with the run's tool table) accepts every
//    file, and gcode-toolpath reads it;
//  - each file loads its planned tool and only that tool;
//  - every move stays over its sheet's stock (the work origin is the stock
//    top's lower-left corner) and never more than 1 mm under its underside;
//  - every rapid sideways after the first tool change is at or above the
//    retract height of the file's operations (the rapids down to the feed
//    height, and whether any rapid meets material, the gcode_sim test
//    judges);
//  - on every sheet the drilling, pockets and grooves come before the cutout;
//  - the files number the summary's "Posted X".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "host/core/controls.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/test_support_driver_run.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
namespace gp = morvel::gcode_plan;

class PostGcodeDriver : public morvel::cam_testing::DriverRun<PostGcodeDriver> {
public:
    static constexpr const char* kCommand = "post-gcode";
    static constexpr bool kTakesDesign = true;
    static constexpr const char* kFolder = "post_gcode_driver";
};

TEST_F(PostGcodeDriver, EveryFileRunsOnTheMachineAsPlanned) {
    ASSERT_EQ(run->status, 0) << run->output << run->errors;
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);

    // Nothing outside OUTDIR: the real HOME given to the driver stays empty.
    EXPECT_FALSE(fs::exists(dir->path() / "home" / "Documents"));

    const std::string summary = util::read_file(out() / "summary.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("^Posted ([0-9]+) of ([0-9]+) file\\(s\\) for ([0-9]+) setup\\(s\\)")))
        << summary;
    const int posted = std::stoi(m[1]), planned = std::stoi(m[2]);
    EXPECT_EQ(posted, planned) << summary;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n")));
    const fs::path folder = m[1].str();
    EXPECT_EQ(folder.parent_path(), out() / "home" / "Documents" / "Morvel_Takeoffs" / "GCode");

    const auto cam = nlohmann::json::parse(util::read_file(out() / "cam.json"));
    const auto programs = nlohmann::json::parse(util::read_file(out() / "programs.json"));
    // Operations by id, with their setup.
    struct Op {
        std::string name, setup;
        int tool = 0;
        double dia_mm = 0, retract_mm = 0;
    };
    std::map<long long, Op> ops;
    struct Stock {
        double x0, y0, z0, x1, y1, z1;
    };
    std::map<std::string, Stock> stock;
    std::map<int, double> tools;  // number -> diameter, mm
    for (const auto& s : cam["setups"]) {
        // A user's run (no --laid-bodies) leaves the laid bodies out.
        EXPECT_FALSE(s.contains("bodies")) << s["name"];
        const auto& st = s["stock"];
        stock[s["name"]] = {st["min"][0].get<double>() * 10, st["min"][1].get<double>() * 10, st["min"][2].get<double>() * 10,
                            st["max"][0].get<double>() * 10, st["max"][1].get<double>() * 10, st["max"][2].get<double>() * 10};
        for (const auto& o : s["operations"]) {
            Op op{o["name"], s["name"]};
            if (!o["tool"].is_null() && !o["tool"]["number"].is_null()) {
                op.tool = o["tool"]["number"].get<int>();
                op.dia_mm = o["tool"]["diameter"].get<double>() * 10;
                tools[op.tool] = op.dia_mm;
            }
            if (!o["toolpath"].is_null()) op.retract_mm = o["toolpath"]["retract"].get<double>() * 10;
            ops[o["id"].get<long long>()] = op;
        }
    }
    // The run's tool table.
    std::string table;
    for (const auto& [n, d] : tools) table += util::format("T%d P%d D%.4f ;tool %d\n", n, n, d, n);
    ASSERT_TRUE(util::atomic_write(out() / "tools.tbl", table));

    std::vector<fs::path> files;
    for (const auto& f : morvel::test::files_in(folder))
        if (f.filename() != "RUN-ORDER.txt") files.push_back(f);
    EXPECT_EQ(static_cast<int>(files.size()), posted);
    ASSERT_GT(files.size(), 0u);
    EXPECT_TRUE(fs::exists(folder / "RUN-ORDER.txt"));

    // Per setup: the seq of each file and whether it holds final-stage work.
    std::map<std::string, std::vector<std::pair<int, std::vector<gp::Stage>>>> by_setup;
    const double eps = 2e-3;
    for (const auto& file : files) {
        const std::string stem = file.stem().string();
        SCOPED_TRACE(stem);
        const nlohmann::json* prog = nullptr;
        for (const auto& p : programs)
            if (p["name"] == stem) prog = &p;
        ASSERT_NE(prog, nullptr) << "no NC program for the file";
        const std::string setup = (*prog)["setup"];
        ASSERT_TRUE(stock.count(setup));
        std::set<int> planned_tools;
        double retract = 1e9;
        std::vector<gp::Stage> stages;
        for (const auto& id : (*prog)["operations"]) {
            const auto& op = ops.at(id.get<long long>());
            planned_tools.insert(op.tool);
            retract = std::min(retract, op.retract_mm);
            stages.push_back(gp::stage_of(op.name));
        }
        ASSERT_EQ(planned_tools.size(), 1u) << "one tool block per file";
        const int tool = *planned_tools.begin();
        std::smatch sm;
        ASSERT_TRUE(std::regex_search(stem, sm, std::regex("_([0-9]{2})_T([0-9]+)_"))) << stem;
        EXPECT_EQ(std::stoi(sm[2]), tool);
        by_setup[setup].push_back({std::stoi(sm[1]), stages});

        // LinuxCNC's interpreter with the run's tool table.
        const auto rs = morvel::test::run_rs274(file, out() / "tools.tbl");
        EXPECT_EQ(rs.run.status, 0) << rs.run.output;
        EXPECT_NE(rs.canon.find("PROGRAM_END()"), std::string::npos);

        std::string error;
        const auto moves = morvel::test::gcode_moves(file, error);
        ASSERT_FALSE(moves.empty()) << error;
        const auto& st = stock.at(setup);
        std::set<int> loaded;
        for (const auto& mv : moves) {
            if (mv.tool == 0) continue;  // the rise before the tool change
            loaded.insert(mv.tool);
            for (double x : {mv.x0, mv.x1}) EXPECT_TRUE(x >= st.x0 - eps && x <= st.x1 + eps) << x;
            for (double y : {mv.y0, mv.y1}) EXPECT_TRUE(y >= st.y0 - eps && y <= st.y1 + eps) << y;
            EXPECT_GE(std::min(mv.z0, mv.z1), st.z0 - 1.0 - eps);
            if (mv.motion == "G0" && std::hypot(mv.x1 - mv.x0, mv.y1 - mv.y0) > eps) {
                EXPECT_GE(std::min(mv.z0, mv.z1), retract - eps) << "a rapid sideways under the retract height";
            }
        }
        EXPECT_EQ(loaded, std::set<int>{tool});
        // Within the file, interior work comes first.
        bool fin = false;
        for (const auto& s : stages) {
            EXPECT_FALSE(fin && !gp::is_final_stage(s)) << morvel::op_kinds::key(s) << " after the cutout";
            fin = fin || gp::is_final_stage(s);
        }
    }
    // Across a sheet's files: the drilling, pockets and grooves before the cutout.
    for (auto& [setup, seqs] : by_setup) {
        SCOPED_TRACE(setup);
        std::sort(seqs.begin(), seqs.end());
        bool fin = false, any_final = false;
        for (const auto& [seq, stages] : seqs)
            for (const auto& s : stages) {
                EXPECT_FALSE(fin && !gp::is_final_stage(s)) << "file " << seq << ": " << morvel::op_kinds::key(s) << " after the cutout";
                fin = fin || gp::is_final_stage(s);
                any_final = any_final || s == gp::Stage::Cutout;
            }
        EXPECT_TRUE(any_final) << "the sheet is never cut out";
    }
}

}  // namespace
