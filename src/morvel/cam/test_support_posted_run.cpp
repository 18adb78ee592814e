/*
 * Reads the output of a posting run back into jobs, each a sheet with its G-code files, and turns
 * those files into moves through rs274. read_posted_run comes first: it writes the tool table that
 * moves_of hands to the interpreter, and it collects the tool diameters that road_options passes
 * on. Diameters are multiplied by ten on reading, from centimetres to millimetres.
 */
#include "morvel/cam/test_support_posted_run.h"

#include <algorithm>
#include <regex>

#include "testing/testing.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"

namespace morvel::gcode_sim {

namespace fs = std::filesystem;

std::optional<PostedRun> read_posted_run(const fs::path& outdir) {
    const std::string summary = util::read_file(outdir / "summary.txt");
    std::smatch m;
    // The folder line counts only with a line break on both sides of it.
    if (!std::regex_search(summary, m, std::regex("\nFolder: ([^\n]+)\n"))) return std::nullopt;
    PostedRun run;
    run.folder = m[1].str();
    run.tool_table = outdir / "tools.tbl";
    const auto cam = nlohmann::json::parse(util::read_file(outdir / "cam.json"));
    const auto programs = nlohmann::json::parse(util::read_file(outdir / "programs.json"));
    for (const auto& s : cam.at("setups")) {
        run.jobs[s.at("name")].sheet = sheet_of(util::OrderedJson::parse(s.dump()));
        for (const auto& o : s.at("operations"))
            if (!o["tool"].is_null() && !o["tool"]["number"].is_null())
                run.tools[o["tool"]["number"].get<int>()] = o["tool"]["diameter"].get<double>() * 10;
    }
    std::string table;
    // A tool 9 of 0.8 cm becomes "T9 P9 D8.0000 ;tool 9". The map gives each number one line,
    // however many operations use the tool.
    for (const auto& [n, d] : run.tools) table += util::format("T%d P%d D%.4f ;tool %d\n", n, n, d, n);
    if (!util::atomic_write(run.tool_table, table)) return std::nullopt;
    std::vector<fs::path> files;
    for (const auto& f : morvel::test::files_in(run.folder))
        if (f.extension() == ".nc") files.push_back(f);
    // Sorting by path sets the run order within each job, so the file names themselves must sort
    // in that order.
    std::sort(files.begin(), files.end());
    // A file joins the job of the program whose name equals its stem; a file that matches no
    // program is left out.
    for (const auto& f : files)
        for (const auto& p : programs)
            if (p.at("name") == f.stem().string()) run.jobs[p.at("setup")].files.push_back(f);
    return run;
}

std::vector<Move> moves_of(const std::vector<fs::path>& files, const fs::path& tool_table, std::string& errors) {
    std::vector<Move> all;
    for (const auto& f : files) {
        const auto rs = morvel::test::run_rs274(f, tool_table);
        if (rs.run.status != 0) errors += f.filename().string() + ": " + rs.run.output + "\n";
        std::optional<std::array<double, 3>> at;
        // Taken from the last move collected so far, so a file without moves doesn't break the
        // chain; the first file gets no start position.
        if (!all.empty()) at = std::array<double, 3>{all.back().x1, all.back().y1, all.back().z1};
        const auto mv = read_canon(rs.canon, at);
        all.insert(all.end(), mv.begin(), mv.end());
    }
    return all;
}

Options road_options(const PostedRun& run) {
    Options o;
    o.extra_thickness_mm = 0.3;
    o.tool_dia_mm = run.tools;
    o.must_cut = {"Tab removal"};
    o.freed_clear_mm = 6.0;
    o.air_mm = 2.01;
    // The host feeds through a gap under 2 cm within one straight line.
    o.bridge_mm = 20.0;
    return o;
}

}  // namespace morvel::gcode_sim
