// What one run wrote into a folder that may hold an earlier run's files: the
// files below it with the time each was last written, taken before and after
// the run. A command lists only the files its run wrote, and says in one line
// what it found there from before ("OUTDIR holds an earlier run: 12 files
// kept, 3 replaced").
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace driver {

using FileTimes = std::map<std::filesystem::path, std::filesystem::file_time_type>;

// The regular files below `dir` (those ending in `extension` when given).
FileTimes files_under(const std::filesystem::path& dir, const std::string& extension = "");

// The regular files of `dir` itself (not below its folders).
FileTimes files_in(const std::filesystem::path& dir);

// The files of `now` that are not in `before` or were written again since.
std::vector<std::filesystem::path> written_since(const FileTimes& before, const FileTimes& now);

// "<name> holds an earlier run: K files kept, R replaced", or "" when
// `before` is empty.
std::string earlier_run_line(const std::string& name, const FileTimes& before, const FileTimes& now);

}  // namespace driver
