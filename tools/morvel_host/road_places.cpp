#include "road_places.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "units.h"
#include "util/paths.h"

namespace driver {

namespace fs = std::filesystem;

namespace {

// A settings folder holds small files: more than this is no settings folder.
constexpr std::uintmax_t kSettingsBytes = 64ull << 20;

// Copies the regular files below `from` into `to` (folders made as needed);
// the reason when it cannot, or "".
std::string copy_settings(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return "";
    std::uintmax_t bytes = 0;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        std::error_code fe;
        if (it->is_directory(fe)) {
            fs::create_directories(to / rel, fe);
        } else if (it->is_regular_file(fe)) {
            bytes += it->file_size(fe);
            if (bytes > kSettingsBytes) return from.string() + " holds more than 64 MiB";
            fs::create_directories((to / rel).parent_path(), fe);
            if (!fe) fs::copy_file(it->path(), to / rel, fs::copy_options::overwrite_existing, fe);
        }
        if (fe) return "cannot copy " + it->path().string() + " (" + fe.message() + ")";
    }
    return ec ? "cannot read " + from.string() + " (" + ec.message() + ")" : "";
}

}  // namespace

std::optional<RoadPlaces> RoadPlaces::enter(const fs::path& outdir, const std::string& sub, std::ostream& err) {
    const fs::path abs_outdir = fs::absolute(outdir);
    std::error_code ec;
    const bool made_outdir = !fs::exists(abs_outdir, ec);
    fs::create_directories(abs_outdir, ec);
    if (!fs::is_directory(abs_outdir, ec)) {
        err << "morvel-host " << sub << ": cannot create " << outdir.string() << (ec ? " (" + ec.message() + ")" : "")
            << "\n";
        return std::nullopt;
    }
    // What OUTDIR held before this run: its lock file is not among it.
    std::set<fs::path> before;
    for (const auto& e : fs::directory_iterator(abs_outdir, ec)) before.insert(e.path());
    auto lock = util::FolderLock::take(abs_outdir / RUN_LOCK_NAME,
                                       "morvel-host " + sub + ", process " + std::to_string(::getpid()));
    if (lock.state() != util::FolderLock::State::taken) {
        if (lock.state() == util::FolderLock::State::held)
            err << "morvel-host " << sub << ": OUTDIR " << outdir.string() << " is in use by another run ("
                << (lock.about().empty() ? std::string("starting") : lock.about())
                << "): wait for it to end or choose another OUTDIR\n";
        else
            err << "morvel-host " << sub << ": OUTDIR " << outdir.string() << ": " << lock.about() << "\n";
        if (made_outdir) fs::remove_all(abs_outdir, ec);
        return std::nullopt;
    }
    RoadPlaces p(std::move(lock));
    p.sub_ = sub;
    p.outdir_ = abs_outdir;
    p.made_outdir_ = made_outdir;
    p.before_ = std::move(before);
    p.before_.erase(abs_outdir / RUN_LOCK_NAME);
    // Read before HOME moves: the user's own folder, or the one they named.
    p.user_settings_ = fs::absolute(util::settings_dir());
    p.clear_unfinished(outdir, err);
    const fs::path settings = p.outdir_ / "settings";
    // A settings folder named inside OUTDIR is the run's own already.
    if (!fs::exists(settings, ec) || !fs::equivalent(settings, p.user_settings_, ec)) {
        if (const std::string why = copy_settings(p.user_settings_, settings); !why.empty()) {
            err << "morvel-host " << sub << ": the settings folder: " << why << "\n";
            p.refused(err);
            return std::nullopt;
        }
    }
    ::setenv("HOME", (p.outdir_ / "home").c_str(), 1);
    ::setenv("MORVEL_SETTINGS_DIR", settings.c_str(), 1);
    if (const char* logs = std::getenv("MORVEL_LOG_DIR"); !logs || !*logs)
        ::setenv("MORVEL_LOG_DIR", (p.outdir_ / "logs").c_str(), 1);
    units::reset_cache();
    return p;
}

void RoadPlaces::clear_unfinished(const fs::path& outdir, std::ostream& err) const {
    // The temporaries below OUTDIR: no finished run leaves one, and no other
    // run writes here while this one holds the lock.
    std::vector<fs::path> temporaries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(outdir_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!util::is_temporary_name(it->path().filename().string())) continue;
        temporaries.push_back(it->path());
        it.disable_recursion_pending();
    }
    std::size_t removed = 0;
    for (const auto& t : temporaries) {
        std::error_code re;
        fs::remove_all(t, re);
        if (re) err << "morvel-host " << sub_ << ": cannot remove the temporary " << t.string() << " (" << re.message()
                    << ")\n";
        else ++removed;
    }
    const std::string& unfinished = lock_.unfinished();
    if (unfinished.empty() && removed == 0) return;
    const std::string files = std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files");
    if (unfinished.empty())
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " held " << files
            << " of an earlier run that did not finish: removed\n";
    else
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " holds an unfinished run (" << unfinished
            << "): " << files << " removed; this run writes its files anew\n";
}

void RoadPlaces::refused(std::ostream& err) const {
    std::error_code ec;
    if (made_outdir_) {
        fs::remove_all(outdir_, ec);
    } else {
        std::vector<fs::path> added;
        for (const auto& e : fs::directory_iterator(outdir_, ec))
            if (!before_.count(e.path())) added.push_back(e.path());
        for (const auto& a : added)
            if (fs::remove_all(a, ec); ec) break;
    }
    if (ec) err << "morvel-host " << sub_ << ": cannot remove what the refused run made in " << outdir_.string() << " ("
                << ec.message() << ")\n";
}

}  // namespace driver
