// Helpers for tests that check written documents with outside readers
// (qpdf, poppler's tools, ezdxf under the system python).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvel::test_docs {

struct ToolRun {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

// Runs a shell command line and collects what it prints.
inline ToolRun run_tool(const std::string& command) {
    ToolRun r;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A quoted shell word.
inline std::string shq(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// A new, empty folder for one test.
inline std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("morvel_docs_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The value of one "Name:   value" line of pdfinfo's output, or "".
inline std::string info_field(const std::string& output, const std::string& name) {
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) != 0) continue;
        std::string v = line.substr(name.size() + 1);
        v.erase(0, v.find_first_not_of(' '));
        while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
        return v;
    }
    return "";
}

// Debian's own python, which has ezdxf (the first python3 on PATH may not).
inline constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

}  // namespace morvel::test_docs
