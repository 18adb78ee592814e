// The folders the add-in uses, each resolved by one rule.
#pragma once

#include <filesystem>
#include <string>

namespace util {

// $HOME, else the password entry's home folder, else the current folder.
std::filesystem::path home_dir();
// <home>/Documents.
std::filesystem::path documents_dir();
// $MORVEL_SETTINGS_DIR when set and not empty, else <home>/Documents/Morvel_Settings.
// ensure = true creates it (and its parents) on demand.
std::filesystem::path settings_dir(bool ensure = false);
// $MORVEL_LOG_DIR when set and not empty, else <home>/Documents/Morvel_Logs
// (the add-in's log folder; not created here).
std::filesystem::path log_dir();
// The installed add-in's root folder (resources/ and docs/ live there):
// $MORVEL_ADDIN_ROOT when set, else the source tree the build came from;
// symbolic links resolved.
std::filesystem::path addin_root();
// <addin_root>/resources.
std::filesystem::path resources_dir();
// A program's path: `program` itself when it names a folder, else the first
// executable of that name on $PATH (the system's standard search path when
// PATH is unset or empty); empty when there is none.
std::filesystem::path find_program(const std::string& program);

}  // namespace util
