/*
 * Keeps tests off the user's own settings: SettingsDir points HOME and the settings variable at a
 * fresh temporary folder for its lifetime and then puts the old values back, while python_run runs
 * a script from a folder of the same kind and returns its standard output. The environment belongs
 * to the whole process, so nested SettingsDir objects must end in reverse order.
 */
#include "morvel/standards/test_support_settings.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace morvel::testing {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

void put_env(const char* name, const std::optional<std::string>& v) {
    if (v) {
        ::setenv(name, v->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

std::string shell_quote(const std::string& s) {
    // Inside single quotes the shell reads every character as it is; a quote itself is written by
    // closing, escaping and opening again.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

fs::path fresh_temp_dir(const std::string& tag) {
    static std::atomic<int> n{0};
    fs::path p = fs::temp_directory_path() /
                 ("morvel_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

SettingsDir::SettingsDir()
    : old_settings_(get_env("MORVEL_SETTINGS_DIR")), old_home_(get_env("HOME")) {
    root_ = fresh_temp_dir("settings");
    // Only the name is set here: the settings folder itself is not created.
    path_ = root_ / "settings";
    fs::create_directories(root_ / "home");
    ::setenv("MORVEL_SETTINGS_DIR", path_.c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
}

SettingsDir::~SettingsDir() {
    put_env("MORVEL_SETTINGS_DIR", old_settings_);
    put_env("HOME", old_home_);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string python_run(const std::string& script, const std::vector<std::string>& args) {
    fs::path dir = fresh_temp_dir("py");
    fs::path file = dir / "script.py";
    std::ofstream(file) << script;
    std::string cmd = "/usr/bin/python3 " + shell_quote(file.string());
    for (const auto& a : args) cmd += " " + shell_quote(a);
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run python3");
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    // The folder goes before the status is looked at, so a failing script leaves nothing behind
    // either.
    fs::remove_all(dir);
    if (rc != 0) throw std::runtime_error("python3 failed: " + out);
    return out;
}

}  // namespace morvel::testing
