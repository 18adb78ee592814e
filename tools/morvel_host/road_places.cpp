#include "road_places.h"

#include <cstdlib>
#include <system_error>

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
    RoadPlaces p;
    p.sub_ = sub;
    p.outdir_ = fs::absolute(outdir);
    // Read before HOME moves: the user's own folder, or the one they named.
    p.user_settings_ = fs::absolute(util::settings_dir());
    std::error_code ec;
    p.made_outdir_ = !fs::exists(p.outdir_, ec);
    fs::create_directories(p.outdir_, ec);
    if (!fs::is_directory(p.outdir_, ec)) {
        err << "morvel-host " << sub << ": cannot create " << outdir.string() << (ec ? " (" + ec.message() + ")" : "")
            << "\n";
        return std::nullopt;
    }
    for (const auto& e : fs::directory_iterator(p.outdir_, ec)) p.before_.insert(e.path());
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
