#include "road_places.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "run_files.h"
#include "units.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/write_watch.h"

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

// The folders below `dir`.
std::set<fs::path> folders_under(const fs::path& dir) {
    std::set<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (it->is_directory(fe) && !it->is_symlink(fe)) out.insert(it->path());
    }
    return out;
}

// Whether `file` below `outdir` is one of a job's files: the settings copy,
// the log and the lists of runs' files are the folder's own.
bool is_job_file(const fs::path& outdir, const fs::path& file) {
    const auto rel = file.lexically_relative(outdir);
    if (rel.empty()) return false;
    const fs::path top = *rel.begin();
    return top != "settings" && top != "logs" && top != ".morvel" && top != "..";
}

// Removes each of `folders` that is empty, deepest first: a folder sorts
// after the one holding it, so it is empty once its own are gone.
void remove_if_empty(const std::set<fs::path>& folders) {
    for (auto d = folders.rbegin(); d != folders.rend(); ++d) {
        std::error_code ec;
        if (fs::is_empty(*d, ec) && !ec) fs::remove(*d, ec);
    }
}

// Removes the files below `outdir` written since `before` (the settings
// copy and the log aside), then the folders made since `folders` that are
// left empty; the number of files removed.
std::size_t remove_written_since(const fs::path& outdir, const FileTimes& before, const std::set<fs::path>& folders) {
    std::size_t removed = 0;
    for (const auto& f : written_since(before, files_under(outdir))) {
        if (!is_job_file(outdir, f)) continue;
        std::error_code ec;
        if (fs::remove(f, ec)) ++removed;
    }
    std::set<fs::path> made;
    for (const auto& d : folders_under(outdir))
        if (!folders.count(d)) made.insert(d);
    remove_if_empty(made);
    return removed;
}

// The list of the files the last run of `sub` wrote into `outdir`.
fs::path manifest_of(const fs::path& outdir, const std::string& sub) { return outdir / ".morvel" / (sub + "-files.txt"); }

// The text of a list of files, or none when there is no such list: a list
// that is not a regular file, or longer than any run writes, is not read.
std::optional<std::string> read_list(const fs::path& list) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(list, ec)) || fs::file_size(list, ec) > (16u << 20) || ec)
        return std::nullopt;
    try {
        return util::read_file(list);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The files a list's lines name (from line `first`, counted from 0), each
// below `outdir`: a line that is not a plain relative path inside it
// (absolute, "..", empty) is passed over.
std::vector<fs::path> paths_in(const fs::path& outdir, const std::string& text, std::size_t first = 0) {
    std::vector<fs::path> out;
    std::size_t start = 0;
    for (std::size_t line = 0; start < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const fs::path rel(text.substr(start, end - start));
        start = end + 1;
        if (line < first) continue;
        if (rel.empty() || rel.is_absolute() || rel.string().find('\0') != std::string::npos) continue;
        if (std::any_of(rel.begin(), rel.end(), [](const fs::path& c) { return c == ".." || c == "."; })) continue;
        out.push_back(outdir / rel);
    }
    return out;
}

// The files a list of a finished run names.
std::vector<fs::path> read_manifest(const fs::path& outdir, const fs::path& list) {
    const auto text = read_list(list);
    return text ? paths_in(outdir, *text) : std::vector<fs::path>{};
}

// The run record's first line: the time its run began, in the file clock's
// ticks.
constexpr const char* kStarted = "started ";

// Removes the folders of `files` below `outdir` that are left empty.
void remove_empty_folders(const fs::path& outdir, const std::set<fs::path>& files) {
    std::set<fs::path> folders;
    for (const auto& f : files)
        for (fs::path d = f.parent_path(); d != outdir && d.has_relative_path() && d.string().size() > outdir.string().size();
             d = d.parent_path())
            folders.insert(d);
    remove_if_empty(folders);
}

// Removes the files an unfinished run's record names that were written since
// that run began (a name it found taken, another's file, stays), and the
// folders they leave empty. The number of files removed.
std::size_t remove_recorded(const fs::path& outdir, const std::string& text) {
    const std::string head = text.substr(0, text.find('\n'));
    std::optional<fs::file_time_type> started;
    if (head.rfind(kStarted, 0) == 0) {
        const std::string ticks = head.substr(std::strlen(kStarted));
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(ticks.c_str(), &end, 10);
        if (!ticks.empty() && end && *end == '\0' && errno == 0)
            started = fs::file_time_type(fs::file_time_type::duration(n));
    }
    // A record without its time tells no file of the run from an older one.
    if (!started) return 0;
    std::size_t removed = 0;
    std::set<fs::path> gone;
    for (const auto& f : paths_in(outdir, text, 1)) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(f, ec)) || ec) continue;
        const auto written = fs::last_write_time(f, ec);
        if (ec || written < *started) continue;
        if (fs::remove(f, ec) && !ec) {
            ++removed;
            gone.insert(f);
        }
    }
    remove_empty_folders(outdir, gone);
    return removed;
}

}  // namespace

std::optional<RoadPlaces> RoadPlaces::enter(const fs::path& outdir, const std::string& sub, std::ostream& err,
                                            Places places) {
    // One spelling of the folder for every path below it (no "." or "..",
    // no closing separator), as the writers name their files.
    fs::path abs_outdir = fs::absolute(outdir).lexically_normal();
    if (!abs_outdir.has_filename() && abs_outdir.has_relative_path()) abs_outdir = abs_outdir.parent_path();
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
        // The folder is the other run's now: only an empty one made here goes.
        if (made_outdir) fs::remove(abs_outdir, ec);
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
    const bool own = places == Places::own;
    const fs::path settings = p.outdir_ / "settings";
    // A settings folder named inside OUTDIR is the run's own already.
    if (own && (!fs::exists(settings, ec) || !fs::equivalent(settings, p.user_settings_, ec))) {
        if (const std::string why = copy_settings(p.user_settings_, settings); !why.empty()) {
            err << "morvel-host " << sub << ": the settings folder: " << why << "\n";
            p.refused(err);
            return std::nullopt;
        }
    }
    p.ending_ = std::make_unique<Ending>();
    p.ending_->outdir = p.outdir_;
    p.ending_->sub = sub;
    p.ending_->entry = files_under(p.outdir_);
    p.ending_->started = fs::last_write_time(p.outdir_ / RUN_LOCK_NAME, ec);
    if (ec) p.ending_->started = fs::file_time_type::clock::now();
    p.ending_->watch = util::watch_writes([e = p.ending_.get()](const fs::path& f) { return e->note(f); });
    p.ending_->folders = folders_under(p.outdir_);
    p.stop_.token = util::note_stop_action(
        [outdir = p.outdir_, before = p.ending_->entry, folders = p.ending_->folders] {
            return remove_written_since(outdir, before, folders);
        });
    if (!own) return p;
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
    // The files the record of a run that did not end names.
    std::size_t files = 0;
    const fs::path record = outdir_ / RUN_RECORD_NAME;
    if (const auto text = read_list(record)) {
        files = remove_recorded(outdir_, *text);
        std::error_code re;
        fs::remove(record, re);
        if (re) err << "morvel-host " << sub_ << ": cannot remove " << record.string() << " (" << re.message() << ")\n";
    }
    const std::string& unfinished = lock_.unfinished();
    if (unfinished.empty() && removed == 0 && files == 0) return;
    std::vector<std::string> parts;
    if (files > 0) parts.push_back(std::to_string(files) + (files == 1 ? " file it wrote" : " files it wrote"));
    if (removed > 0) parts.push_back(std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files"));
    const std::string what = parts.empty() ? "" : util::join(parts, " and ");
    if (unfinished.empty())
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " held " << what
            << " of an earlier run that did not finish: removed\n";
    else
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " holds an unfinished run (" << unfinished
            << "): " << (what.empty() ? std::string("nothing of it was left") : what + " removed")
            << "; this run writes its files anew\n";
}

void RoadPlaces::clear_earlier(std::ostream& out) const {
    if (!ending_) return;
    const fs::path list = manifest_of(outdir_, sub_);
    std::size_t removed = 0;
    std::set<fs::path> gone;
    for (const auto& f : read_manifest(outdir_, list)) {
        // Only what the earlier run left as it was: a file this run has
        // written already is its own.
        const auto at = ending_->entry.find(f);
        std::error_code ec;
        if (at == ending_->entry.end() || fs::last_write_time(f, ec) != at->second || ec) continue;
        if (util::not_a_regular_file(f).empty() && fs::remove(f, ec)) {
            ++removed;
            gone.insert(f);
        }
    }
    remove_empty_folders(outdir_, gone);
    std::error_code ec;
    fs::remove(list, ec);
    if (removed > 0)
        out << "OUTDIR " << outdir_.string() << " held an earlier " << sub_ << " run: its " << removed
            << (removed == 1 ? " file" : " files") << " removed\n";
}

std::size_t RoadPlaces::failed(const std::string& why, std::ostream& err) const {
    if (!ending_) return 0;
    const std::size_t removed = remove_written_since(outdir_, ending_->entry, ending_->folders);
    err << "morvel-host " << sub_ << ": the run failed (" << why << "): "
        << (removed == 0 ? std::string("it had written no file")
                         : "its " + std::to_string(removed) + (removed == 1 ? " file" : " files") +
                               " removed, so that no part of the job is taken for the whole")
        << "\n";
    return removed;
}

std::string RoadPlaces::Ending::note(const fs::path& file) {
    if (!is_job_file(outdir, file)) return {};
    const fs::path rel = file.lexically_relative(outdir);
    const fs::path at = outdir / RUN_RECORD_NAME;
    const auto cannot = [&](const std::string& why) { return "cannot note " + file.string() + " in " + at.string() + ": " + why; };
    if (rel.string().find('\n') != std::string::npos) return cannot("its name holds a line break");
    const std::lock_guard<std::mutex> hold(mutex);
    if (noted.count(rel)) return {};
    std::string text;
    if (record < 0) {
        std::error_code ec;
        fs::create_directories(at.parent_path(), ec);
        record = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (record < 0) return cannot(std::strerror(errno));
        text = kStarted + std::to_string(started.time_since_epoch().count()) + "\n";
    }
    text += rel.string() + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(record, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = cannot(n < 0 ? std::strerror(errno) : "nothing written");
            // Begun anew at the next file: a record without its first line
            // would tell nothing.
            if (noted.empty()) {
                ::close(record);
                record = -1;
            }
            return why;
        }
        done += static_cast<std::size_t>(n);
    }
    noted.insert(rel);
    return {};
}

void RoadPlaces::Ending::close_record() {
    util::unwatch_writes(watch);
    watch = 0;
    const std::lock_guard<std::mutex> hold(mutex);
    if (record >= 0) ::close(record);
    record = -1;
    std::error_code ec;
    fs::remove(outdir / RUN_RECORD_NAME, ec);
}

RoadPlaces::Ending::~Ending() {
    util::unwatch_writes(watch);
    watch = 0;
    if (refused) {
        close_record();
        return;
    }
    // The run's streams are gone by now: straight to stderr, its path's
    // control characters shown escaped as the driver shows every name.
    const auto warn = [&](const std::string& why) {
        const std::string line = util::escape_controls("morvel-host " + sub + ": warning: the list of this run's files "
                                                       "is not kept (" + why + "): a re-run into OUTDIR will not remove them",
                                                       false);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    try {
        // This run's files, and those of the earlier run it did not remove.
        const fs::path list = manifest_of(outdir, sub);
        std::set<fs::path> files;
        for (const auto& f : read_manifest(outdir, list))
            if (std::error_code ec; fs::is_regular_file(f, ec)) files.insert(f);
        for (const auto& f : written_since(entry, files_under(outdir)))
            if (is_job_file(outdir, f)) files.insert(f);
        // A name noted and found taken (a writer that never replaces) is
        // not this run's file: only those written since the run began count.
        for (const auto& rel : noted) {
            std::error_code ec;
            if (!fs::is_regular_file(outdir / rel, ec)) continue;
            if (const auto written = fs::last_write_time(outdir / rel, ec); !ec && written >= started)
                files.insert(outdir / rel);
        }
        std::string text;
        for (const auto& f : files) text += f.lexically_relative(outdir).string() + "\n";
        std::error_code ec;
        fs::create_directories(list.parent_path(), ec);
        if (const auto w = util::atomic_write(list, text); !w) warn(w.error);
    } catch (const std::exception& e) {
        warn(e.what());
    }
    // The run has ended: its record goes (the list above says what it wrote).
    close_record();
}

void RoadPlaces::refused(std::ostream& err) const {
    if (ending_) ending_->refused = true;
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
