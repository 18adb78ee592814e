// Test fixtures shared by the add-in's tests: a private settings folder and a
// way to ask Debian's Python for an independent answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvel::testing {

// Points MORVEL_SETTINGS_DIR at a fresh temporary folder (and HOME at another)
// for the fixture's lifetime; restores both afterwards and removes the folder.
class SettingsDir {
public:
    SettingsDir();
    ~SettingsDir();
    SettingsDir(const SettingsDir&) = delete;
    SettingsDir& operator=(const SettingsDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_, path_;
    std::optional<std::string> old_settings_, old_home_;
};

// Runs a script with /usr/bin/python3 and returns its standard output; throws
// when the interpreter fails.
std::string python_run(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace morvel::testing
