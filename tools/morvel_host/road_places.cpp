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
// No list a run writes is longer than this.
constexpr std::size_t kListBytes = 16u << 20;
// The lists of runs' files are OUTDIR/.morvel/SUB-files.txt.
constexpr const char* kMorvelFolder = ".morvel";
constexpr const char* kRecordName = "run-files.txt";
constexpr const char* kListSuffix = "-files.txt";
// The record's first line: the time its run began.
constexpr const char* kStarted = "started ";

// Copies the regular files below `from` into the folder `to` of OUTDIR,
// each reached from OUTDIR through no link and written whole; the reason
// when it cannot, or "".
std::string copy_settings(const fs::path& from, const util::Folder& outdir, const std::string& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return "";
    std::string why;
    auto top = outdir.sub(to, true, &why);
    if (!top) return why;
    std::uintmax_t bytes = 0;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe) continue;
        bytes += it->file_size(fe);
        if (bytes > kSettingsBytes) return from.string() + " holds more than 64 MiB";
        // The folders on the way, made as needed, none a link.
        std::optional<util::Folder> at = top->holder_of(rel.filename(), &why);
        for (const auto& c : rel.parent_path())
            if (at) at = at->sub(c.string(), true, &why);
        if (!at) return why;
        std::string text;
        try {
            text = util::read_file(it->path());
        } catch (const std::exception& e) {
            return e.what();
        }
        if (const auto w = at->write_own(rel.filename().string(), text); !w) return w.error;
    }
    return ec ? "cannot read " + from.string() + " (" + ec.message() + ")" : "";
}

// Whether `rel` (below OUTDIR) is one of a job's files: the settings copy,
// the log and the lists of runs' files are the folder's own.
bool is_job_name(const fs::path& rel) {
    if (rel.empty()) return false;
    const fs::path top = *rel.begin();
    return top != "settings" && top != "logs" && top != kMorvelFolder && top != ".." && top != RUN_LOCK_NAME;
}

// One line of a record or a list: the proof and the name, or the name
// alone when the line shows no proof (a list of an older run, a forged one).
struct Entry {
    std::optional<util::FileProof> proof;
    fs::path rel;
};

// The entries of a list's text; a name that is no plain name below OUTDIR
// (absolute, "..", empty) is passed over.
std::vector<Entry> entries_of(const std::string& text) {
    std::vector<Entry> out;
    std::size_t start = 0;
    for (std::size_t line = 0; start < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view l = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line == 0 && l.rfind(kStarted, 0) == 0) continue;
        Entry e;
        // "SIZE NS HASH NAME": the name is the rest of the line.
        std::size_t cut = 0;
        for (int spaces = 0; spaces < 3 && cut != std::string_view::npos; ++spaces) cut = l.find(' ', cut ? cut + 1 : 0);
        if (cut != std::string_view::npos) e.proof = util::FileProof::parse(l.substr(0, cut));
        e.rel = fs::path(std::string(e.proof ? l.substr(cut + 1) : l));
        if (!util::Folder::plain_name(e.rel) || !is_job_name(e.rel)) continue;
        out.push_back(std::move(e));
    }
    return out;
}

std::string line_of(const util::FileProof& proof, const fs::path& rel) { return proof.text() + " " + rel.string() + "\n"; }

// "a.csv, b.pdf", the first few names of `names` and how many more.
std::string some_names(const std::vector<fs::path>& names) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) shown.push_back(names[i].string());
    std::string text = util::join(shown, ", ");
    if (names.size() > shown.size()) text += " and " + std::to_string(names.size() - shown.size()) + " more";
    return text;
}

// What a clean-up of a list did: the files removed and those kept.
struct Cleared {
    std::size_t removed = 0;
    std::vector<fs::path> changed, unproved;
    // "kept: a.csv, changed since an earlier run wrote it; notes.txt, not
    // written by an earlier run", or "" when all went.
    std::string kept() const {
        std::vector<std::string> parts;
        if (!changed.empty())
            parts.push_back(some_names(changed) + ", changed since an earlier run wrote " + (changed.size() == 1 ? "it" : "them"));
        if (!unproved.empty()) parts.push_back(some_names(unproved) + ", not written by an earlier run");
        return parts.empty() ? "" : "kept: " + util::join(parts, "; ");
    }
};

// Removes each entry's file that still shows its proof, reached from OUTDIR
// through no link, and the folders it leaves empty.
Cleared clear_entries(const util::Folder& outdir, const std::vector<Entry>& all) {
    Cleared c;
    // A name noted again (a file written twice) shows its last proof.
    std::vector<Entry> entries;
    std::map<fs::path, std::size_t> at;
    for (const auto& e : all) {
        if (const auto it = at.find(e.rel); it != at.end()) {
            if (e.proof) entries[it->second].proof = e.proof;
            continue;
        }
        at[e.rel] = entries.size();
        entries.push_back(e);
    }
    for (const auto& e : entries) {
        if (!e.proof) {
            // Named when something stands there (through a link or not).
            struct stat st {};
            const auto holder = outdir.holder_of(e.rel);
            if (holder ? holder->stat_at(e.rel.filename().string(), st) : outdir.stat_at(e.rel.begin()->string(), st))
                c.unproved.push_back(e.rel);
            continue;
        }
        switch (outdir.remove_if_unchanged(e.rel, *e.proof)) {
            case util::Folder::Removal::removed:
                ++c.removed;
                outdir.remove_empty_holders(e.rel);
                break;
            case util::Folder::Removal::absent: break;
            case util::Folder::Removal::changed: c.changed.push_back(e.rel); break;
            case util::Folder::Removal::not_plain: c.unproved.push_back(e.rel); break;
        }
    }
    return c;
}

// The names of OUTDIR/.morvel that are lists of runs' files.
std::vector<std::string> list_names(const util::Folder& morvel) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(morvel.path(), ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > std::strlen(kListSuffix) && util::endswith(n, kListSuffix)) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

struct RoadPlaces::Noted {
    std::optional<util::Folder> outdir;
    fs::path path;
    std::mutex mutex;
    int record = -1;  // the open record, once a file was noted
    std::int64_t started_ns = 0;
    std::map<fs::path, util::FileProof> files;        // relative to OUTDIR
    std::map<fs::path, std::string> others;            // another job's files: its command
    // Notes `file` in the record when it is one of the job's files; ""
    // or why it cannot.
    std::string note(const fs::path& file, const fs::path& from);
    // The files noted that are still as the run wrote them removed; their
    // number.
    std::size_t remove_own();
    // Stops noting, closes the record and removes it.
    void close_record();
};

std::string RoadPlaces::Noted::note(const fs::path& file, const fs::path& from) {
    const fs::path rel = file.lexically_relative(path);
    if (!is_job_name(rel)) return {};
    const fs::path at = path / RUN_RECORD_NAME;
    const auto cannot = [&](const std::string& why) { return "cannot note " + file.string() + " in " + at.string() + ": " + why; };
    if (!util::Folder::plain_name(rel)) return cannot("its name holds a line break");
    const std::lock_guard<std::mutex> hold(mutex);
    if (const auto other = others.find(rel); other != others.end())
        return "cannot write " + file.string() + ": it is a file of the " + other->second +
               " job in OUTDIR, which this run keeps (choose another OUTDIR)";
    std::string why;
    const auto proof = from.empty() ? std::nullopt : util::proof_of(from, &why);
    if (!proof) return cannot(from.empty() ? "the writer shows no file" : why);
    std::string text;
    if (record < 0) {
        auto morvel = outdir->sub(kMorvelFolder, true, &why);
        if (!morvel) return cannot(why);
        // Made anew: never a file another name shares.
        morvel->unlink_own(kRecordName);
        record = ::openat(morvel->fd(), kRecordName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (record < 0) return cannot(std::strerror(errno));
        text = kStarted + std::to_string(started_ns) + "\n";
    }
    text += line_of(*proof, rel);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(record, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string w = cannot(n < 0 ? std::strerror(errno) : "nothing written");
            // Begun anew at the next file: a record without its first line
            // would tell nothing.
            if (files.empty()) {
                ::close(record);
                record = -1;
            }
            return w;
        }
        done += static_cast<std::size_t>(n);
    }
    files[rel] = *proof;
    return {};
}

std::size_t RoadPlaces::Noted::remove_own() {
    std::vector<Entry> entries;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        for (const auto& [rel, proof] : files) entries.push_back({proof, rel});
    }
    return clear_entries(*outdir, entries).removed;
}

void RoadPlaces::Noted::close_record() {
    const std::lock_guard<std::mutex> hold(mutex);
    if (record >= 0) ::close(record);
    record = -1;
    if (auto morvel = outdir->sub(kMorvelFolder, false)) morvel->unlink_own(kRecordName);
}

std::string RoadPlaces::own_places_problem(Places places) const {
    const util::Folder& dir = *noted_->outdir;
    struct stat st {};
    std::vector<std::string> folders = {kMorvelFolder};
    if (places == Places::own) {
        folders.push_back("settings");
        folders.push_back("home");
        if (const char* logs = std::getenv("MORVEL_LOG_DIR"); !logs || !*logs) folders.push_back("logs");
    }
    for (const auto& f : folders)
        if (dir.stat_at(f, st) && !S_ISDIR(st.st_mode))
            return (outdir_ / f).string() + " is " + util::not_a_regular_file(outdir_ / f) + (S_ISREG(st.st_mode) ? "a file" : "") +
                   ", not a folder of its own";
    std::string why;
    const auto morvel = dir.sub(kMorvelFolder, false, &why);
    if (!morvel) return "";
    std::vector<std::string> files = list_names(*morvel);
    files.push_back(kRecordName);
    for (const auto& f : files) {
        if (!morvel->stat_at(f, st)) continue;
        const fs::path at = morvel->path() / f;
        if (!S_ISREG(st.st_mode)) return at.string() + " is " + util::not_a_regular_file(at) + ", not a regular file";
        if (st.st_nlink > 1)
            return at.string() + " has " + std::to_string(st.st_nlink) + " hard links, not a file of its own";
    }
    return "";
}

std::optional<RoadPlaces> RoadPlaces::enter(const fs::path& outdir, const std::string& sub, std::ostream& err,
                                            Places places) {
    // One spelling of the folder for every path below it (no "." or "..",
    // no closing separator), as the writers name their files.
    fs::path abs_outdir = fs::absolute(outdir).lexically_normal();
    if (!abs_outdir.has_filename() && abs_outdir.has_relative_path()) abs_outdir = abs_outdir.parent_path();
    std::error_code ec, made_ec;
    const bool made_outdir = !fs::exists(abs_outdir, ec);
    fs::create_directories(abs_outdir, made_ec);
    if (!fs::is_directory(abs_outdir, ec)) {
        // The reason is the making's (no permission, no space), not the look after it.
        const std::error_code& why = made_ec ? made_ec : ec;
        err << "morvel-host " << sub << ": cannot create " << outdir.string() << (why ? " (" + why.message() + ")" : "")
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
    p.noted_ = std::make_shared<Noted>();
    p.noted_->path = abs_outdir;
    {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        p.noted_->started_ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    std::string why;
    p.noted_->outdir = util::Folder::open(abs_outdir, &why);
    if (p.noted_->outdir) why = p.own_places_problem(places);
    if (!why.empty()) {
        err << "morvel-host " << sub << ": OUTDIR " << outdir.string() << ": " << why
            << ": choose another OUTDIR or remove it\n";
        p.refused(err);
        return std::nullopt;
    }
    // Read before HOME moves: the user's own folder, or the one they named.
    p.user_settings_ = fs::absolute(util::settings_dir());
    p.clear_unfinished(outdir, err);
    p.find_other_jobs();
    const bool own = places == Places::own;
    const fs::path settings = p.outdir_ / "settings";
    // A settings folder named inside OUTDIR is the run's own copy already.
    if (own && (!fs::exists(settings, ec) || !fs::equivalent(settings, p.user_settings_, ec))) {
        if (const std::string w = copy_settings(p.user_settings_, *p.noted_->outdir, "settings"); !w.empty()) {
            err << "morvel-host " << sub << ": the settings folder: " << w << "\n";
            p.refused(err);
            return std::nullopt;
        }
    }
    p.ending_ = std::make_unique<Ending>();
    p.ending_->noted = p.noted_;
    p.ending_->sub = sub;
    p.ending_->watch = util::watch_writes(
        [n = p.noted_.get()](const fs::path& f, const fs::path& from) { return n->note(f, from); });
    p.stop_.token = util::note_stop_action([noted = p.noted_] { return noted->remove_own(); });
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
    // run writes here while this one holds the lock. A link is not followed.
    std::vector<fs::path> temporaries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(outdir_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!util::is_temporary_name(it->path().filename().string())) continue;
        temporaries.push_back(it->path());
        it.disable_recursion_pending();
    }
    std::size_t removed = 0;
    for (const auto& t : temporaries) {
        // Only one reached through no link: the folder holding it is opened
        // from OUTDIR's own.
        const auto holder = noted_->outdir->holder_of(t.lexically_relative(outdir_));
        if (!holder) continue;
        std::error_code re;
        fs::remove_all(holder->path() / t.filename(), re);
        if (re) err << "morvel-host " << sub_ << ": cannot remove the temporary " << t.string() << " (" << re.message()
                    << ")\n";
        else ++removed;
    }
    // The files the record of a run that did not end names.
    Cleared files;
    std::string why;
    if (auto morvel = noted_->outdir->sub(kMorvelFolder, false)) {
        if (const auto text = morvel->read_own(kRecordName, kListBytes, &why)) files = clear_entries(*noted_->outdir, entries_of(*text));
        if (!morvel->unlink_own(kRecordName))
            err << "morvel-host " << sub_ << ": cannot remove " << (morvel->path() / kRecordName).string() << " ("
                << std::strerror(errno) << ")\n";
    }
    const std::string& unfinished = lock_.unfinished();
    const std::string kept = files.kept();
    if (unfinished.empty() && removed == 0 && files.removed == 0 && kept.empty()) return;
    std::vector<std::string> parts;
    if (files.removed > 0) parts.push_back(std::to_string(files.removed) + (files.removed == 1 ? " file it wrote" : " files it wrote"));
    if (removed > 0) parts.push_back(std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files"));
    const std::string what = parts.empty() ? "" : util::join(parts, " and ");
    const std::string tail = kept.empty() ? "" : "; " + kept;
    if (unfinished.empty())
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " held "
            << (what.empty() ? std::string("the record of an earlier run that did not finish: nothing of it removed")
                             : what + " of an earlier run that did not finish: removed")
            << tail << "\n";
    else
        err << "morvel-host " << sub_ << ": OUTDIR " << outdir.string() << " holds an unfinished run (" << unfinished
            << "): " << (what.empty() ? std::string("nothing of it was left") : what + " removed") << tail
            << "; this run writes its files anew\n";
}

void RoadPlaces::find_other_jobs() {
    const auto morvel = noted_->outdir->sub(kMorvelFolder, false);
    if (!morvel) return;
    const std::string own = sub_ + kListSuffix;
    for (const auto& name : list_names(*morvel)) {
        if (name == own) continue;
        std::string why;
        const auto text = morvel->read_own(name, kListBytes, &why);
        if (!text) continue;
        const std::string other = name.substr(0, name.size() - std::strlen(kListSuffix));
        std::size_t count = 0;
        for (const auto& e : entries_of(*text)) {
            // Only a file still as that job wrote it is that job's.
            if (!e.proof || noted_->others.count(e.rel)) continue;
            if (const auto now = noted_->outdir->proof(e.rel); now && *now == *e.proof) {
                noted_->others[e.rel] = other;
                ++count;
            }
        }
        if (count > 0) other_jobs_.emplace_back(other, count);
    }
}

void RoadPlaces::clear_earlier(std::ostream& out) const {
    if (!ending_) return;
    ending_->cleared = true;
    for (const auto& [other, count] : other_jobs_)
        out << "OUTDIR " << outdir_.string() << " holds a" << (other.find_first_of("aeiou") == 0 ? "n " : " ") << other
            << " job (" << count << (count == 1 ? " file" : " files")
            << "): kept, and no file of it is written over\n";
    const auto morvel = noted_->outdir->sub(kMorvelFolder, false);
    if (!morvel) return;
    const std::string list = sub_ + kListSuffix;
    std::string why;
    const auto text = morvel->read_own(list, kListBytes, &why);
    Cleared c;
    if (text) {
        // A file this run has written already is its own: not the earlier run's.
        std::vector<Entry> entries;
        for (auto& e : entries_of(*text)) {
            const std::lock_guard<std::mutex> hold(noted_->mutex);
            if (!noted_->files.count(e.rel)) entries.push_back(std::move(e));
        }
        c = clear_entries(*noted_->outdir, entries);
    }
    morvel->unlink_own(list);
    if (c.removed > 0)
        out << "OUTDIR " << outdir_.string() << " held an earlier " << sub_ << " run: its " << c.removed
            << (c.removed == 1 ? " file" : " files") << " removed\n";
    if (const std::string kept = c.kept(); !kept.empty()) out << "OUTDIR " << outdir_.string() << ": " << kept << "\n";
}

std::size_t RoadPlaces::failed(const std::string& why, std::ostream& err) const {
    if (!ending_) return 0;
    const std::size_t removed = noted_->remove_own();
    err << "morvel-host " << sub_ << ": the run failed (" << why << "): "
        << (removed == 0 ? std::string("it had written no file")
                         : "its " + std::to_string(removed) + (removed == 1 ? " file" : " files") +
                               " removed, so that no part of the job is taken for the whole")
        << "\n";
    return removed;
}

void RoadPlaces::ended(int status, std::ostream& err) const {
    if (status == 0 || !ending_ || ending_->refused) return;
    {
        const std::lock_guard<std::mutex> hold(noted_->mutex);
        if (noted_->files.empty()) return;
    }
    failed("see above", err);
}

RoadPlaces::Ending::~Ending() {
    util::unwatch_writes(watch);
    watch = 0;
    if (refused) {
        noted->close_record();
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
        const util::Folder& dir = *noted->outdir;
        const std::string name = sub + kListSuffix;
        std::string why;
        auto morvel = dir.sub(kMorvelFolder, true, &why);
        if (!morvel) {
            warn(why);
        } else {
            std::map<fs::path, util::FileProof> files;
            // The earlier run's files, when this run did not come to clear
            // them, stay on its list while they are as it wrote them.
            if (!cleared)
                if (const auto text = morvel->read_own(name, kListBytes, &why))
                    for (const auto& e : entries_of(*text))
                        if (e.proof && dir.proof(e.rel) == e.proof) files[e.rel] = *e.proof;
            {
                // The files this run wrote that are still there as it wrote
                // them (a name noted and then not taken is not its file).
                const std::lock_guard<std::mutex> hold(noted->mutex);
                for (const auto& [rel, proof] : noted->files) {
                    const auto holder = dir.holder_of(rel);
                    struct stat st {};
                    if (!holder || !holder->stat_at(rel.filename().string(), st) || !S_ISREG(st.st_mode)) continue;
                    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                    if (static_cast<std::uint64_t>(st.st_size) == proof.size && ns == proof.written_ns) files[rel] = proof;
                }
            }
            std::string text;
            for (const auto& [rel, proof] : files) text += line_of(proof, rel);
            // A run that leaves no file leaves no list either.
            if (text.empty()) morvel->unlink_own(name);
            else if (const auto w = morvel->write_own(name, text); !w) warn(w.error);
        }
    } catch (const std::exception& e) {
        warn(e.what());
    }
    // The run has ended: its record goes (the list above says what it wrote).
    noted->close_record();
}

void RoadPlaces::refused(std::ostream& err) const {
    if (ending_) ending_->refused = true;
    std::error_code ec;
    if (made_outdir_) {
        fs::remove_all(outdir_, ec);
    } else {
        // The files it wrote, then the folders it added (its settings copy,
        // home, log) and its lock file: another's file put there meanwhile
        // is no file of the run's.
        if (noted_ && noted_->outdir) noted_->remove_own();
        std::vector<fs::path> added;
        for (const auto& e : fs::directory_iterator(outdir_, ec)) {
            const std::string n = e.path().filename().string();
            if (before_.count(e.path())) continue;
            std::error_code fe;
            if (n == RUN_LOCK_NAME || (e.is_directory(fe) && !e.is_symlink(fe) &&
                                       (n == "settings" || n == "home" || n == "logs" || n == kMorvelFolder)))
                added.push_back(e.path());
        }
        for (const auto& a : added)
            if (fs::remove_all(a, ec); ec) break;
    }
    if (ec) err << "morvel-host " << sub_ << ": cannot remove what the refused run made in " << outdir_.string() << " ("
                << ec.message() << ")\n";
}

}  // namespace driver
