// The shop road's commands as the README runs them, each a whole
// `morvel-host` process: `build` on a generated kitchen's sketches, then
// `cutlist --cut-gap 6` on the built design, and `prepare-cam`, `post-gcode`
// and `price` on the cut list's nested design (on the built one when the
// cut list is not run). The kitchens are straight runs of 10, 30, 120 and
// 240 cabinets with shelves (driver::kitchen::draw_generated_shelved). For
// every command and size it prints the process's CPU time (user and system)
// and peak resident memory, the sizes of the built and nested designs, and
// per command the least-squares slope of log CPU time against log bodies
// over the sizes of 30 cabinets and more; post-gcode's time also apart, its
// posting and its cam.json dump (the CPU time while the dump's temporary
// file is there). Goal: every slope at most 1.1.
//
//   build/bin/road_bench [--sizes 10,30,120,240]
//                        [--commands build,cutlist,prepare-cam,post-gcode,price]
//                        [--host PATH] [--keep DIR]
//
// --host runs another morvel-host (default: the one beside this binary);
// --keep leaves the designs and outputs in DIR (default: a private
// temporary folder, removed at the end); a later run with the same DIR and
// without `build` or `cutlist` runs the other commands on the designs kept
// there. The processes run one at a time,
// each with its own settings, log and home folders. Exits 1 when a command
// fails (its last line is printed and the road goes on; a failed build ends
// the run with its output).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "../tools/morvel_host/kitchen.h"
#include "host/core/controls.h"
#include "host/fusion/exchange.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
    double cpu_s = 0;
    double peak_mib = 0;
    double dump_cpu_s = -1;  // post-gcode: the CPU time of its cam.json dump, -1 when not seen
};

// The CPU seconds a running process and its waited-for children have used
// so far, from /proc (clock ticks); -1 when it cannot be read.
double cpu_so_far(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int k = 3; k <= 17 && fields >> f; ++k)
        if (k >= 14) ticks += std::atof(f.c_str());  // utime, stime, cutime, cstime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Whether `folder` holds the temporary file of `name` being written
// (util's atomic writes write ".NAME..." beside it, then rename it).
bool writing(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("." + name, 0) == 0) return true;
    return false;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// Runs `argv` with stdout and stderr into `log`, the settings, log and home
// folders below `home`; its CPU time and peak memory from the kernel's
// account of the child. With `dump_in`, the CPU time spent while the
// child's cam.json is being written there, read from /proc every 10 ms
// (so to about 20 ms). Throws when it cannot start or exits non-zero.
Measure run_process(const std::vector<std::string>& argv, const fs::path& home, const fs::path& log,
                    const fs::path& dump_in = {}) {
    for (const char* sub : {"settings", "logs", "home"}) fs::create_directories(home / sub);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::setenv("MORVEL_SETTINGS_DIR", (home / "settings").c_str(), 1);
        ::setenv("MORVEL_LOG_DIR", (home / "logs").c_str(), 1);
        ::setenv("HOME", (home / "home").c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    double dump_from = -1, dump_to = -1, last = -1;
    for (;;) {
        const pid_t done = ::wait4(pid, &status, dump_in.empty() ? 0 : WNOHANG, &ru);
        if (done == pid) break;
        if (done != 0) throw std::runtime_error("wait for " + argv[1] + " failed");
        const double cpu = cpu_so_far(pid);
        if (cpu >= 0) last = cpu;
        const bool now = writing(dump_in, "cam.json");
        if (now && dump_from < 0) dump_from = last;
        if (!now && dump_from >= 0 && dump_to < 0) dump_to = last;
        ::usleep(10000);
    }
    if (dump_from >= 0 && dump_to < 0) dump_to = last;  // renamed in the last moments
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[1] + " failed (status " + std::to_string(status) + "):\n" +
                                 util::read_file(log));
    Measure m;
    m.cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;  // KiB on Linux
    if (dump_from >= 0) m.dump_cpu_s = dump_to - dump_from;
    return m;
}

// "total: N" of the build's bodies per family; -1 when it is missing.
int bodies_of(const std::string& build_output) {
    const auto at = build_output.find("total:");
    if (at == std::string::npos) return -1;
    return std::atoi(build_output.c_str() + at + 6);
}

// The design file the build wrote into `folder` (named after the drawn one).
fs::path built_design(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 12 && name.compare(name.size() - 12, 12, ".morvel.json") == 0) return e.path();
    }
    throw std::runtime_error("the build wrote no design file into " + folder.string());
}

// Least-squares slope of log y against log x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double lx = std::log(x[i]), ly = std::log(y[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int run(int argc, char** argv) {
    std::vector<int> sizes = {10, 30, 120, 240};
    std::vector<std::string> commands = {"build", "cutlist", "prepare-cam", "post-gcode", "price"};
    std::error_code ec;
    fs::path host = fs::read_symlink("/proc/self/exe", ec).parent_path() / "morvel-host";
    fs::path keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--sizes" && has_value) {
            sizes.clear();
            for (const auto& s : split(argv[++i])) sizes.push_back(std::stoi(s));
        } else if (a == "--commands" && has_value) {
            commands = split(argv[++i]);
        } else if (a == "--host" && has_value) {
            host = fs::absolute(argv[++i]);
        } else if (a == "--keep" && has_value) {
            keep = fs::absolute(argv[++i]);
        } else {
            std::cerr << "usage: road_bench [--sizes 10,30,120,240] [--commands build,cutlist,prepare-cam,post-gcode,price]"
                         " [--host PATH] [--keep DIR]\n";
            return 2;
        }
    }
    fs::path dir = keep;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "morvel-road-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
        dir = tmpl;
    }
    struct Row {
        int cabinets = 0, bodies = -1;
        double built_mb = 0, nested_mb = 0;
        std::map<std::string, Measure> m;
    };
    auto megabytes = [](const fs::path& p) {
        std::error_code e;
        const auto n = fs::file_size(p, e);
        return e ? 0.0 : static_cast<double>(n) / 1e6;
    };
    std::vector<Row> rows;
    int status = 0;
    try {
        for (const int n : sizes) {
            const fs::path at = dir / util::format("k%03d", n);
            fs::create_directories(at);
            const fs::path drawn = at / "drawn.morvel.json";
            host::test::reset();
            auto design = host::fusion::Design::create();
            driver::kitchen::draw_generated_shelved(design, n);
            host::fusion::saveDesign(design, drawn);
            host::test::reset();
            fs::path built;
            Row row;
            row.cabinets = n;
            fs::path nested;
            // A command left out of this run is stood in for by what an
            // earlier run kept there (--keep): the build's count of bodies,
            // the cut list's nested design.
            const auto runs = [&](const char* c) { return std::find(commands.begin(), commands.end(), c) != commands.end(); };
            if (!runs("build") && fs::exists(at / "build.txt")) row.bodies = bodies_of(util::read_file(at / "build.txt"));
            if (!runs("cutlist") && fs::exists(at / "cutlist" / "nested.morvel.json")) {
                nested = at / "cutlist" / "nested.morvel.json";
                row.nested_mb = megabytes(nested);
            }
            for (const auto& c : commands) {
                const bool first = c == "build";
                if (!first && built.empty()) {
                    built = built_design(at / "built");
                    row.built_mb = megabytes(built);
                }
                const fs::path input = first ? drawn : !nested.empty() && c != "cutlist" ? nested : built;
                std::vector<std::string> args = {host.string(), c, input.string(),
                                                 (at / (first ? std::string("built") : c)).string()};
                if (c == "cutlist") args.insert(args.end(), {"--cut-gap", "6"});
                const fs::path log = at / (c + ".txt");
                try {
                    row.m[c] = run_process(args, at / ("run-" + c), log, c == "post-gcode" ? fs::path(args[3]) : fs::path());
                } catch (const std::exception& e) {
                    // A command that fails is told and left out of the figures;
                    // the others still run.
                    if (first) throw;
                    const std::string why = e.what();
                    const auto last = why.find_last_not_of('\n');
                    const auto from = why.rfind('\n', last);
                    std::cout << util::format("%d cabinets, %s: FAILED: %s", n, c.c_str(),
                                              why.substr(from == std::string::npos ? 0 : from + 1, last - from))
                              << std::endl;
                    row.m[c] = Measure{-1, -1};
                    status = 1;
                    continue;
                }
                if (first) row.bodies = bodies_of(util::read_file(log));
                if (c == "cutlist") {
                    nested = at / "cutlist" / "nested.morvel.json";
                    row.nested_mb = megabytes(nested);
                }
                std::cout << util::format("%d cabinets, %s: %.2f s CPU, %.0f MiB peak", n, c.c_str(),
                                          row.m[c].cpu_s, row.m[c].peak_mib);
                if (row.m[c].dump_cpu_s >= 0)
                    std::cout << util::format(" (posting %.2f s, cam.json %.2f s)", row.m[c].cpu_s - row.m[c].dump_cpu_s,
                                              row.m[c].dump_cpu_s);
                std::cout << std::endl;
            }
            rows.push_back(row);
        }
    } catch (const std::exception&) {
        std::cerr << "road_bench: " << util::error_text(std::current_exception()) << "\n";
        status = 1;
    }
    // post-gcode's CPU time apart: the posting (all but the dump) and its
    // cam.json dump, each a column of its own after the whole.
    struct Column {
        std::string title, command;
        int part;  // 0 the whole, 1 the posting, 2 the dump
    };
    std::vector<Column> columns;
    for (const auto& c : commands) {
        columns.push_back({c, c, 0});
        if (c == "post-gcode") columns.insert(columns.end(), {{"posting", c, 1}, {"cam.json dump", c, 2}});
    }
    auto cpu_of = [](const Measure& m, int part) {
        if (m.cpu_s < 0 || (part > 0 && m.dump_cpu_s < 0)) return -1.0;
        return part == 0 ? m.cpu_s : part == 1 ? m.cpu_s - m.dump_cpu_s : m.dump_cpu_s;
    };
    std::cout << "\n| cabinets (bodies) |";
    for (const auto& k : columns) std::cout << " " << k.title << " |";
    std::cout << " built / nested MB |\n|---:|";
    for (size_t i = 0; i <= columns.size(); ++i) std::cout << "---:|";
    std::cout << "\n";
    for (const auto& r : rows) {
        std::cout << "| " << r.cabinets << " (" << r.bodies << ") |";
        for (const auto& k : columns) {
            const Measure& m = r.m.at(k.command);
            const double cpu = cpu_of(m, k.part);
            std::cout << (m.cpu_s < 0    ? std::string(" failed |")
                          : k.part == 0 ? util::format(" %.2f / %.0f |", m.cpu_s, m.peak_mib)
                          : cpu < 0     ? std::string(" - |")
                                        : util::format(" %.2f |", cpu));
        }
        std::cout << util::format(" %.1f / %.1f |\n", r.built_mb, r.nested_mb);
    }
    std::cout << "| slope (log-log, CPU time against bodies, 30 cabinets and more) |";
    for (const auto& k : columns) {
        std::vector<double> x, y;
        for (const auto& r : rows)
            if (const double cpu = cpu_of(r.m.at(k.command), k.part); r.cabinets >= 30 && r.bodies > 0 && cpu > 0) {
                x.push_back(r.bodies);
                y.push_back(cpu);
            }
        std::cout << (x.size() >= 2 ? util::format(" %.2f |", slope(x, y)) : std::string(" - |"));
    }
    std::cout << "\n(CPU seconds / peak MiB)" << std::endl;
    if (keep.empty()) fs::remove_all(dir, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception&) {
        std::cerr << "road_bench: " << util::error_text(std::current_exception()) << "\n";
        return 1;
    }
}
