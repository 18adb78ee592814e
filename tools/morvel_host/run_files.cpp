/*
 * Tells one run's files from an earlier run's by comparing two listings of a folder, taken before
 * and after the run. files_under and files_in build the listings, both leaving out the run lock
 * and writers' temporaries; written_since and earlier_run_line compare them by path and last write
 * time. Contents are not read, so both listings must come from the same folder, spelled the same
 * way.
 */
#include "run_files.h"

#include <system_error>

#include "road_places.h"
#include "util/files.h"

namespace driver {

namespace fs = std::filesystem;

namespace {

// The run's lock file and the temporaries of writers at work are no run's files.
bool is_run_file(const fs::path& p) {
    const std::string name = p.filename().string();
    return name != RUN_LOCK_NAME && !util::is_temporary_name(name);
}

}  // namespace

FileTimes files_under(const fs::path& dir, const std::string& extension) {
    FileTimes files;
    std::error_code ec;
    // A missing folder gives an empty map, and an error part way ends the walk with the files
    // found so far, without throwing.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || (!extension.empty() && it->path().extension() != extension) ||
            !is_run_file(it->path()))
            continue;
        files[it->path()] = it->last_write_time(fe);
    }
    return files;
}

FileTimes files_in(const fs::path& dir) {
    FileTimes files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::error_code fe;
        if (e.is_regular_file(fe) && is_run_file(e.path())) files[e.path()] = e.last_write_time(fe);
    }
    return files;
}

std::vector<fs::path> written_since(const FileTimes& before, const FileTimes& now) {
    std::vector<fs::path> out;
    for (const auto& [path, time] : now)
        if (const auto it = before.find(path); it == before.end() || it->second != time) out.push_back(path);
    return out;
}

std::string earlier_run_line(const std::string& name, const FileTimes& before, const FileTimes& now) {
    if (before.empty()) return "";
    std::size_t kept = 0, replaced = 0;
    for (const auto& [path, time] : before) {
        const auto it = now.find(path);
        // Kept needs the same path and the same time: of three earlier files with one rewritten,
        // the line says "2 files kept, 1 replaced".
        if (it != now.end() && it->second == time) ++kept;
        else ++replaced;
    }
    return name + " holds an earlier run: " + std::to_string(kept) + (kept == 1 ? " file" : " files") + " kept, " +
           std::to_string(replaced) + " replaced";
}

}  // namespace driver
