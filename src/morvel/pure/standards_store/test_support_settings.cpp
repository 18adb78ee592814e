/*
 * Swaps process-wide environment variables for a test and runs Python scripts from a temporary
 * file. Overlapping fixtures must end in reverse order of creation, or stale values return.
 */
#include "morvel/pure/standards_store/test_support_settings.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "testing/testing.h"

namespace morvel::testing {

namespace fs = std::filesystem;

namespace {

// Copied because a later setenv can invalidate getenv's pointer; nullopt means unset, distinct
// from empty.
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

}  // namespace

SettingsDir::SettingsDir()
    : old_settings_(get_env("MORVEL_SETTINGS_DIR")), old_home_(get_env("HOME")) {
    root_ = morvel::test::unique_temp_dir("settings");
    // Only the path is set here; this constructor creates just the home folder.
    path_ = root_ / "settings";
    fs::create_directories(root_ / "home");
    ::setenv("MORVEL_SETTINGS_DIR", path_.c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
}

SettingsDir::~SettingsDir() {
    put_env("MORVEL_SETTINGS_DIR", old_settings_);
    put_env("HOME", old_home_);
    // With an error_code, a failed removal does not throw from the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string python_run(const std::string& script, const std::vector<std::string>& args) {
    morvel::test::TempDir dir("py");
    const fs::path file = dir / "script.py";
    // The temporary stream closes when this statement ends, flushing the script before Python
    // starts.
    std::ofstream(file) << script;
    std::vector<std::string> argv = {morvel::test::SYSTEM_PYTHON, file.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const morvel::test::RunResult r = morvel::test::run_program(argv, false);
    if (r.status != 0) throw std::runtime_error("python3 failed: " + r.output + r.errors);
    return r.output;
}

}  // namespace morvel::testing
