#include "road_places.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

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
constexpr std::size_t kSettingsFiles = 1000;
// What the commands read from the settings folder, and all the run copies
// of it: the files (the price book, the suppliers' catalogue, the unit,
// the nest parameters, the G-code preferences, the render settings, the
// photo shoot's camera points) and the folders (the shop standards, the
// themes, the posts).
constexpr const char* kSettingsFileNames[] = {"pricing.json",     "suppliers.json",   "units.json",
                                              "nest_params.json", "gcode_prefs.json", "render.json",
                                              "photoshoot_points.json"};
constexpr const char* kSettingsFolderNames[] = {"standards", "themes", "Posts"};
// No list a run writes is longer than this.
constexpr std::size_t kListBytes = 16u << 20;
// The lists of runs' files are OUTDIR/.morvel/SUB-files.txt.
constexpr const char* kMorvelFolder = ".morvel";
constexpr const char* kRecordName = "run-files.txt";
constexpr const char* kListSuffix = "-files.txt";
// The record's first line: the time its run began.
constexpr const char* kStarted = "started ";
// A record's line for a temporary its run's writer made: "temporary INODE NAME".
constexpr const char* kTemporary = "temporary ";
// A record's line for a temporary its run's writer was about to make, written
// before the writer makes it: "pending PID NAME" (the writer's process).
constexpr const char* kPending = "pending ";
// The most of a name a line shows.
constexpr std::size_t kShownNameBytes = 160;
// No file a run writes has a longer name below OUTDIR: a line naming one is
// no line of a run's.
constexpr std::size_t kNameBytes = PATH_MAX;

// Copies what the commands read of the settings folder `from` into the
// folder `to` of OUTDIR, each file reached from OUTDIR through no link and
// written whole; never OUTDIR itself or what it holds (a settings folder
// around OUTDIR). The reason when it cannot, or "".
std::string copy_settings(const fs::path& from, const util::Folder& outdir, const std::string& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return "";
    struct stat own {};
    if (::fstat(outdir.fd(), &own) != 0) return "cannot read " + outdir.path().string() + ": " + std::strerror(errno);
    const auto is_outdir = [&](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
    };
    std::vector<fs::path> files;  // relative to `from`
    for (const char* name : kSettingsFileNames)
        if (fs::is_regular_file(from / name, ec)) files.push_back(name);
    for (const char* name : kSettingsFolderNames) {
        const fs::path top = from / name;
        if (!fs::is_directory(top, ec) || is_outdir(top)) continue;
        for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fe;
            if (it->is_directory(fe) && is_outdir(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(fe) || fe) continue;
            files.push_back(it->path().lexically_relative(from));
            if (files.size() > kSettingsFiles)
                return from.string() + " holds more than " + std::to_string(kSettingsFiles) + " files";
        }
        if (ec) return "cannot read " + top.string() + " (" + ec.message() + ")";
    }
    std::string why;
    auto top = outdir.sub(to, true, &why);
    if (!top) return why;
    std::uintmax_t bytes = 0;
    for (const auto& rel : files) {
        std::error_code fe;
        bytes += fs::file_size(from / rel, fe);
        if (bytes > kSettingsBytes) return from.string() + " holds more than 64 MiB";
        // The folders on the way, made as needed, none a link.
        std::optional<util::Folder> at = top->holder_of(rel.filename(), &why);
        for (const auto& c : rel.parent_path())
            if (at) at = at->sub(c.string(), true, &why);
        if (!at) return why;
        std::string text;
        try {
            text = util::read_file(from / rel);
        } catch (const std::exception& e) {
            return e.what();
        }
        if (const auto w = at->write_own(rel.filename().string(), text); !w) return w.error;
    }
    return "";
}

// Whether `rel` (below OUTDIR) is one of a job's files: the settings copy,
// the log and the lists of runs' files are the folder's own.
bool is_job_name(const fs::path& rel) {
    if (rel.empty()) return false;
    const fs::path top = *rel.begin();
    return top != "settings" && top != "logs" && top != kMorvelFolder && top != ".." && top != RUN_LOCK_NAME;
}

// Whether `rel` (below OUTDIR) is a name a run may make: anything but the
// lists of runs' files and the lock.
bool is_own_name(const fs::path& rel) {
    if (rel.empty()) return false;
    const fs::path top = *rel.begin();
    return top != kMorvelFolder && top != ".." && top != RUN_LOCK_NAME;
}

// One line of a record or a list: the proof and the name, or the name
// alone when the line shows no proof (a list of an older run, a forged
// one); a temporary its run's writer made, by its inode, or one it was about
// to make, by the writer's process.
struct Entry {
    std::optional<util::FileProof> proof;
    std::optional<std::uint64_t> temporary;  // the temporary's inode
    std::optional<std::uint64_t> pending;    // the process of the temporary's writer
    fs::path rel;
};

struct Lines {
    std::optional<std::int64_t> started;  // a record's "started" line
    std::vector<Entry> entries;
};

// The lines of a list's or a record's text; a name that is no plain name
// below OUTDIR (absolute, "..", empty) is passed over.
Lines entries_of(const std::string& text) {
    Lines out;
    std::size_t start = 0;
    for (std::size_t line = 0; start < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view l = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line == 0 && l.rfind(kStarted, 0) == 0) {
            const std::string ns(l.substr(std::strlen(kStarted)));
            const bool negative = !ns.empty() && ns[0] == '-';
            if (ns.size() <= 20 && util::isdigit(negative ? ns.substr(1) : ns)) {
                errno = 0;
                const long long v = std::strtoll(ns.c_str(), nullptr, 10);
                if (errno == 0) out.started = v;
            }
            continue;
        }
        Entry e;
        if (l.size() > kNameBytes + 128) continue;
        const bool temporary = l.rfind(kTemporary, 0) == 0;
        if (temporary || l.rfind(kPending, 0) == 0) {
            // "temporary INODE NAME", "pending PID NAME"
            const std::string_view rest = l.substr(std::strlen(temporary ? kTemporary : kPending));
            const std::size_t cut = rest.find(' ');
            if (cut == std::string_view::npos || cut == 0 || cut > (temporary ? 20 : 10) || !util::isdigit(rest.substr(0, cut)))
                continue;
            (temporary ? e.temporary : e.pending) = std::strtoull(std::string(rest.substr(0, cut)).c_str(), nullptr, 10);
            e.rel = fs::path(std::string(rest.substr(cut + 1)));
        } else {
            // "SIZE NS HASH INODE NAME": the name is the rest of the line.
            std::size_t cut = 0;
            for (int spaces = 0; spaces < 4 && cut != std::string_view::npos; ++spaces) cut = l.find(' ', cut ? cut + 1 : 0);
            if (cut != std::string_view::npos) e.proof = util::FileProof::parse(l.substr(0, cut));
            e.rel = fs::path(std::string(e.proof ? l.substr(cut + 1) : l));
        }
        if (e.rel.native().size() > kNameBytes || !util::Folder::plain_name(e.rel) ||
            !(e.temporary || e.pending ? is_own_name(e.rel) : is_job_name(e.rel)))
            continue;
        out.entries.push_back(std::move(e));
    }
    return out;
}

std::string line_of(const util::FileProof& proof, const fs::path& rel) { return proof.text() + " " + rel.string() + "\n"; }

// A name as a line shows it: cut short past kShownNameBytes.
std::string shown_name(const fs::path& name) {
    const std::string n = name.string();
    return n.size() <= kShownNameBytes ? n : util::fit_name(n, kShownNameBytes) + "...";
}

// "a.csv, b.pdf", the first few names of `names` and how many more.
std::string some_names(const std::vector<fs::path>& names) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) shown.push_back(shown_name(names[i]));
    std::string text = util::join(shown, ", ");
    if (names.size() > shown.size()) text += " and " + std::to_string(names.size() - shown.size()) + " more";
    return text;
}

// What a clean-up of a list did: the files removed and those kept.
struct Cleared {
    std::size_t removed = 0, temporaries = 0;
    std::vector<fs::path> changed, unproved, others;
    // "kept: a.csv, changed since an earlier run wrote it; notes.txt, not
    // written by an earlier run", or "" when all went.
    std::string kept() const {
        std::vector<std::string> parts;
        if (!changed.empty())
            parts.push_back(some_names(changed) + ", changed since an earlier run wrote " + (changed.size() == 1 ? "it" : "them"));
        if (!unproved.empty()) parts.push_back(some_names(unproved) + ", not written by an earlier run");
        if (!others.empty()) parts.push_back(some_names(others) + ", in the OUTDIR of another run");
        return parts.empty() ? "" : "kept: " + util::join(parts, "; ");
    }
};

// The folders below OUTDIR, each opened once from the one holding it
// through no link; a folder that holds a run's lock or its own .morvel is
// another run's OUTDIR, and nothing below it is reached.
class Holders {
public:
    explicit Holders(const util::Folder& root) : root_(root) {}
    // The folder `dir` (relative; "" is OUTDIR): none when a link, a
    // non-folder or nothing stands on the way, or it lies in another run's
    // OUTDIR (`another` then).
    const util::Folder* get(const fs::path& dir, bool* another = nullptr) {
        if (dir.empty()) return &root_;
        if (const auto it = slots_.find(dir.native()); it != slots_.end()) {
            if (another) *another = it->second.another;
            return it->second.folder ? &*it->second.folder : nullptr;
        }
        bool above = false;
        const util::Folder* parent = get(dir.parent_path(), &above);
        Slot slot;
        slot.another = above;
        if (parent) {
            slot.folder = parent->sub(dir.filename().string(), false);
            struct stat st {};
            if (slot.folder && (slot.folder->stat_at(RUN_LOCK_NAME, st) || slot.folder->stat_at(kMorvelFolder, st))) {
                slot.folder.reset();
                slot.another = true;
            }
        }
        if (another) *another = slot.another;
        auto& kept = slots_[dir.native()] = std::move(slot);
        return kept.folder ? &*kept.folder : nullptr;
    }
    // The proof of the regular file `rel`, reached so; none when there is none.
    std::optional<util::FileProof> proof(const fs::path& rel) {
        const util::Folder* holder = get(rel.parent_path());
        return holder ? holder->proof(rel.filename()) : std::nullopt;
    }
    // Removes the folders `dirs` and those above them that are empty, deepest first.
    void remove_empty(const std::set<fs::path>& dirs) {
        std::vector<fs::path> order(dirs.begin(), dirs.end());
        std::sort(order.begin(), order.end(), [](const fs::path& a, const fs::path& b) {
            return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
        });
        std::set<fs::path> tried;
        for (fs::path d : order)
            for (; !d.empty() && tried.insert(d).second; d = d.parent_path()) {
                const util::Folder* parent = get(d.parent_path());
                if (!parent || ::unlinkat(parent->fd(), d.filename().c_str(), AT_REMOVEDIR) != 0) break;
                slots_.erase(d.native());
            }
    }

private:
    struct Slot {
        std::optional<util::Folder> folder;
        bool another = false;
    };
    const util::Folder& root_;
    std::unordered_map<std::string, Slot> slots_;
};

// Whether `name` of `holder`, whose lstat is `st`, is the temporary that a
// writer of process `pid` was about to make when its run's record named it
// (the run killed before it noted the temporary made): a regular file no
// other name shares, or a folder (a private folder, removed only while
// empty: nothing had been written into it yet), made (last changed, where
// the file system keeps no birth) not before `not_before_ns`, and its name
// the one that writer gives (".NAME.tmp-PID-N"). A user's file of such a
// name, a link or one made before the record began is none.
bool is_pending_temporary(const util::Folder& holder, const std::string& name, const struct stat& st, std::uint64_t pid,
                          std::int64_t not_before_ns) {
    if (not_before_ns == INT64_MIN) return false;  // no start to be made after
    if (!(S_ISREG(st.st_mode) && st.st_nlink == 1) && !S_ISDIR(st.st_mode)) return false;
    const std::string mark = ".tmp-" + std::to_string(pid) + "-";
    const std::size_t at = name.rfind(mark);
    if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at < 2 || at + mark.size() == name.size() ||
        !util::isdigit(std::string_view(name).substr(at + mark.size())))
        return false;
    const int fd = ::openat(holder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now {};
    const bool same = ::fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    const std::optional<std::int64_t> born = util::born_ns(fd);
    ::close(fd);
    const std::int64_t made_ns =
        born ? *born : static_cast<std::int64_t>(now.st_ctim.tv_sec) * 1000000000 + now.st_ctim.tv_nsec;
    return same && made_ns >= not_before_ns;
}

// Removes each entry's file that still shows its proof, reached from OUTDIR
// through no link, and the folders it leaves empty; a temporary its run's
// writer made, while it is that one (its inode), and one it was about to
// make, while it shows it is that one (is_pending_temporary). A file or
// temporary last changed before `not_before_ns` is no file of the run that
// wrote the list.
Cleared clear_entries(const util::Folder& outdir, const std::vector<Entry>& all, std::int64_t not_before_ns = INT64_MIN) {
    Cleared c;
    // A name noted again (a file written twice) shows its last proof; a
    // temporary noted as coming and then as made, its inode.
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> at;
    for (const auto& e : all) {
        if (const auto it = at.find(e.rel.native()); it != at.end()) {
            Entry& first = entries[it->second];
            if (e.proof) first.proof = e.proof, first.temporary.reset(), first.pending.reset();
            else if (e.temporary && first.pending) first.temporary = e.temporary, first.pending.reset();
            continue;
        }
        at[e.rel.native()] = entries.size();
        entries.push_back(e);
    }
    Holders holders(outdir);
    std::set<fs::path> emptied;
    for (const auto& e : entries) {
        bool another = false;
        const util::Folder* holder = holders.get(e.rel.parent_path(), &another);
        const std::string name = e.rel.filename().string();
        struct stat st {};
        const bool there = holder ? holder->stat_at(name, st) : outdir.stat_at(e.rel.begin()->string(), st);
        if (another) {
            if (there) c.others.push_back(e.rel);
            continue;
        }
        if (e.temporary) {
            const std::int64_t changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            if (holder && there && static_cast<std::uint64_t>(st.st_ino) == *e.temporary && changed_ns >= not_before_ns &&
                holder->remove_tree(name)) {
                ++c.temporaries;
                emptied.insert(e.rel.parent_path());
            }
            continue;
        }
        if (e.pending) {
            // Noted before it was made and never noted made: a folder goes
            // only while empty, and nothing else that is not its.
            if (holder && there && is_pending_temporary(*holder, name, st, *e.pending, not_before_ns) &&
                ::unlinkat(holder->fd(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0) {
                ++c.temporaries;
                emptied.insert(e.rel.parent_path());
            }
            continue;
        }
        if (!e.proof) {
            // Named when something stands there (through a link or not).
            if (there) c.unproved.push_back(e.rel);
            continue;
        }
        if (!holder) {
            if (there) c.unproved.push_back(e.rel);
            continue;
        }
        switch (holder->remove_if_unchanged(name, *e.proof, not_before_ns)) {
            case util::Folder::Removal::removed:
                ++c.removed;
                emptied.insert(e.rel.parent_path());
                break;
            case util::Folder::Removal::absent: break;
            case util::Folder::Removal::changed: c.changed.push_back(e.rel); break;
            case util::Folder::Removal::not_plain:
            case util::Folder::Removal::older: c.unproved.push_back(e.rel); break;
        }
    }
    emptied.erase(fs::path());
    holders.remove_empty(emptied);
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
    int record = -1;  // the open record
    bool made_record = false;  // this run made the record at RUN_RECORD_NAME
    std::int64_t started_ns = 0;
    std::map<fs::path, util::FileProof> files;        // relative to OUTDIR
    std::map<fs::path, std::string> others;            // another job's files: its command
    std::map<fs::path, std::string> kept;              // the files said kept: why
    // Makes the record anew, its first line the time it began; "" or why not.
    std::string open_record();
    // Notes `file` in the record when it is one of the job's files; ""
    // or why it cannot.
    std::string note(const fs::path& file, const fs::path& from);
    // Notes the temporary `file` a writer is about to make in the record,
    // and again once it has made it (`made`).
    void note_temporary(const fs::path& file, bool made);
    // The files noted that are still as the run wrote them removed; their
    // number.
    std::size_t remove_own();
    // Stops noting and closes the record; removes it unless `keep`.
    void close_record(bool keep = false);
    // Writes `text` whole at the record's end; "" or why not.
    std::string append(const std::string& text);
};

std::string RoadPlaces::Noted::open_record() {
    std::string why;
    auto morvel = outdir->sub(kMorvelFolder, true, &why);
    if (!morvel) return why;
    // Made anew: never a file another name shares.
    morvel->unlink_own(kRecordName);
    record = ::openat(morvel->fd(), kRecordName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (record < 0) return std::strerror(errno);
    made_record = true;
    // Every file the run changes from now on shows a time not before this.
    started_ns = util::file_clock_ns();
    if (std::string w = append(kStarted + std::to_string(started_ns) + "\n"); !w.empty()) {
        ::close(record);
        record = -1;
        morvel->unlink_own(kRecordName);
        return w;
    }
    return "";
}

std::string RoadPlaces::Noted::append(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(record, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing written";
        done += static_cast<std::size_t>(n);
    }
    return "";
}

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
    if (const auto k = kept.find(rel); k != kept.end())
        return "cannot write " + file.string() + ": it is kept (" + k->second +
               "): move it out of OUTDIR, or choose another OUTDIR";
    std::string why;
    const auto proof = from.empty() ? std::nullopt : util::proof_of(from, &why);
    if (!proof) return cannot(from.empty() ? "the writer shows no file" : why);
    if (record < 0)
        if (const std::string w = open_record(); !w.empty()) return cannot(w);
    if (const std::string w = append(line_of(*proof, rel)); !w.empty()) return cannot(w);
    files[rel] = *proof;
    return {};
}

void RoadPlaces::Noted::note_temporary(const fs::path& file, bool made) {
    const fs::path rel = file.lexically_relative(path);
    if (!is_own_name(rel) || !util::Folder::plain_name(rel)) return;
    if (!made) {
        // Written ahead: a run killed once its writer made the temporary,
        // before its note below, leaves one its record names, by the name
        // that carries this process.
        const std::lock_guard<std::mutex> hold(mutex);
        if (record < 0 && !open_record().empty()) return;
        append(kPending + std::to_string(::getpid()) + " " + rel.string() + "\n");
        return;
    }
    std::string why;
    const auto holder = outdir->holder_of(rel, &why);
    struct stat st {};
    if (!holder || !holder->stat_at(rel.filename().string(), st)) return;
    const std::lock_guard<std::mutex> hold(mutex);
    if (record < 0 && !open_record().empty()) return;
    // Its inode binds the note to the file: never one taken for a user's
    // file of that name.
    append(kTemporary + std::to_string(st.st_ino) + " " + rel.string() + "\n");
}

std::size_t RoadPlaces::Noted::remove_own() {
    std::vector<Entry> entries;
    {
        const std::lock_guard<std::mutex> hold(mutex);
        for (const auto& [rel, proof] : files) entries.push_back({proof, std::nullopt, std::nullopt, rel});
    }
    return clear_entries(*outdir, entries).removed;
}

void RoadPlaces::Noted::close_record(bool keep) {
    const std::lock_guard<std::mutex> hold(mutex);
    if (record >= 0) ::close(record);
    record = -1;
    // Only the record this run made: a refused run leaves an earlier one.
    if (keep || !made_record) return;
    made_record = false;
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
        if (static_cast<std::uint64_t>(st.st_size) > kListBytes)
            return at.string() + " is longer than any run writes (" + std::to_string(st.st_size) + " bytes)";
    }
    return "";
}

RoadPlaces::RoadPlaces(RoadPlaces&&) noexcept = default;

RoadPlaces::~RoadPlaces() {
    if (!ending_) return;
    // The run finishes unless a stop has begun (it then waits to be ended
    // by the stop, its lock and record left as a stopped run's are).
    util::begin_finishing();
    ending_.reset();
    lock_.release();
    hold_ = Hold{};
    util::run_finished();
}

std::optional<RoadPlaces> RoadPlaces::enter(const fs::path& outdir, const std::string& sub, std::ostream& err,
                                            Places places) {
    if (outdir.empty()) {
        err << "morvel-host " << sub << ": no OUTDIR given (an empty name): name the folder to write into\n";
        return std::nullopt;
    }
    // One spelling of the folder for every path below it (no "." or "..",
    // no closing separator), as the writers name their files.
    fs::path abs_outdir = fs::absolute(outdir).lexically_normal();
    if (!abs_outdir.has_filename() && abs_outdir.has_relative_path()) abs_outdir = abs_outdir.parent_path();
    std::error_code ec, made_ec;
    const bool made_outdir = !fs::exists(fs::symlink_status(abs_outdir, ec));
    fs::create_directories(abs_outdir, made_ec);
    if (!fs::is_directory(abs_outdir, ec)) {
        // The reason is the making's (no permission, no space), not the look after it.
        const std::error_code& why = made_ec ? made_ec : ec;
        err << "morvel-host " << sub << ": cannot create " << outdir.string() << (why ? " (" + why.message() + ")" : "")
            << "\n";
        return std::nullopt;
    }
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
    p.noted_ = std::make_shared<Noted>();
    p.noted_->path = abs_outdir;
    std::string why;
    p.noted_->outdir = util::Folder::open(abs_outdir, &why);
    if (p.noted_->outdir) {
        // From here every write below OUTDIR goes from its own descriptor.
        p.hold_.token = util::hold_outdir(*p.noted_->outdir);
        why = p.own_places_problem(places);
    }
    if (why.empty()) why = p.clear_unfinished(outdir, err);
    if (!why.empty()) {
        err << "morvel-host " << sub << ": OUTDIR " << outdir.string() << ": " << why
            << ": choose another OUTDIR or remove it\n";
        p.refused(err);
        return std::nullopt;
    }
    // Read before HOME moves: the user's own folder, or the one they named.
    p.user_settings_ = fs::absolute(util::settings_dir());
    p.find_other_jobs();
    // The record, made before the run makes anything: what it names was
    // made after it.
    {
        const std::lock_guard<std::mutex> hold(p.noted_->mutex);
        if (const std::string w = p.noted_->open_record(); !w.empty()) {
            err << "morvel-host " << sub << ": OUTDIR " << outdir.string() << ": cannot make "
                << (abs_outdir / RUN_RECORD_NAME).string() << " (" << w << ")\n";
            p.refused(err);
            return std::nullopt;
        }
    }
    p.ending_ = std::make_unique<Ending>();
    p.ending_->noted = p.noted_;
    p.ending_->sub = sub;
    p.ending_->watch = util::watch_writes(
        [n = p.noted_.get()](const fs::path& f, const fs::path& from) { return n->note(f, from); });
    p.ending_->temporaries = util::watch_temporaries([n = p.noted_.get()](const fs::path& f, bool made) { n->note_temporary(f, made); });
    p.stop_.token = util::note_stop_action([noted = p.noted_] { return noted->remove_own(); });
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
    if (!own) return p;
    ::setenv("HOME", (p.outdir_ / "home").c_str(), 1);
    ::setenv("MORVEL_SETTINGS_DIR", settings.c_str(), 1);
    if (const char* logs = std::getenv("MORVEL_LOG_DIR"); !logs || !*logs)
        ::setenv("MORVEL_LOG_DIR", (p.outdir_ / "logs").c_str(), 1);
    units::reset_cache();
    return p;
}

std::string RoadPlaces::clear_unfinished(const fs::path& outdir, std::ostream& err) const {
    // The files and temporaries the record of a run that did not end names,
    // each while it is still as that run left it. Nothing else goes: a
    // name that looks like a temporary is no proof that a run made it.
    Cleared files;
    std::string why;
    if (auto morvel = noted_->outdir->sub(kMorvelFolder, false)) {
        const auto text = morvel->read_own(kRecordName, kListBytes, &why);
        if (!text && !why.empty()) return why;
        if (text) {
            const Lines lines = entries_of(*text);
            // What that run changed it changed after its record began: a
            // file last changed before the record's start, or before the
            // record itself was made, is not its.
            std::int64_t not_before = lines.started.value_or(INT64_MIN);
            const int fd = ::openat(morvel->fd(), kRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                if (const auto born = util::born_ns(fd)) not_before = std::max(not_before, *born);
                ::close(fd);
            }
            files = clear_entries(*noted_->outdir, lines.entries, not_before);
        }
        if (!morvel->unlink_own(kRecordName))
            err << "morvel-host " << sub_ << ": cannot remove " << (morvel->path() / kRecordName).string() << " ("
                << std::strerror(errno) << ")\n";
    }
    for (const auto& f : files.changed) noted_->kept[f] = "changed since an earlier run wrote it";
    for (const auto& f : files.unproved) noted_->kept[f] = "not written by an earlier run";
    const std::string& unfinished = lock_.unfinished();
    const std::string kept = files.kept();
    if (unfinished.empty() && files.temporaries == 0 && files.removed == 0 && kept.empty()) return "";
    std::vector<std::string> parts;
    if (files.removed > 0) parts.push_back(std::to_string(files.removed) + (files.removed == 1 ? " file it wrote" : " files it wrote"));
    if (files.temporaries > 0)
        parts.push_back(std::to_string(files.temporaries) + (files.temporaries == 1 ? " temporary file" : " temporary files"));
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
    return "";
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
        Holders holders(*noted_->outdir);
        for (const auto& e : entries_of(*text).entries) {
            // Only a file still as that job wrote it is that job's.
            if (!e.proof || noted_->others.count(e.rel)) continue;
            if (const auto now = holders.proof(e.rel); now && *now == *e.proof) {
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
        for (auto& e : entries_of(*text).entries) {
            const std::lock_guard<std::mutex> hold(noted_->mutex);
            if (!noted_->files.count(e.rel)) entries.push_back(std::move(e));
        }
        c = clear_entries(*noted_->outdir, entries);
    }
    morvel->unlink_own(list);
    {
        // What is said kept is never written over: a write to it fails.
        const std::lock_guard<std::mutex> hold(noted_->mutex);
        for (const auto& f : c.changed) noted_->kept[f] = "changed since an earlier run wrote it";
        for (const auto& f : c.unproved) noted_->kept[f] = "not written by an earlier run";
    }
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
    util::unwatch_temporaries(temporaries);
    watch = temporaries = 0;
    if (refused) {
        noted->close_record();
        return;
    }
    // The run's streams are gone by now: straight to stderr, its path's
    // control characters shown escaped as the driver shows every name.
    const auto warn = [&](const std::string& why) {
        const std::string line = util::escape_controls("morvel-host " + sub + ": warning: the list of this run's files "
                                                       "is not kept (" + why + "): its record stays, so that a re-run "
                                                       "into OUTDIR removes them",
                                                       false);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    bool listed = false;
    try {
        const util::Folder& dir = *noted->outdir;
        const std::string name = sub + kListSuffix;
        std::string why;
        auto morvel = dir.sub(kMorvelFolder, true, &why);
        if (!morvel) {
            warn(why);
        } else {
            std::map<fs::path, util::FileProof> files;
            Holders holders(dir);
            // The earlier run's files, when this run did not come to clear
            // them, stay on its list while they are as it wrote them.
            if (!cleared)
                if (const auto text = morvel->read_own(name, kListBytes, &why))
                    for (const auto& e : entries_of(*text).entries)
                        if (e.proof && holders.proof(e.rel) == e.proof) files[e.rel] = *e.proof;
            {
                // The files this run wrote that are still there as it wrote
                // them (a name noted and then not taken is not its file).
                const std::lock_guard<std::mutex> hold(noted->mutex);
                for (const auto& [rel, proof] : noted->files) {
                    const util::Folder* holder = holders.get(rel.parent_path());
                    struct stat st {};
                    if (!holder || !holder->stat_at(rel.filename().string(), st) || !S_ISREG(st.st_mode)) continue;
                    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                    if (static_cast<std::uint64_t>(st.st_size) == proof.size && ns == proof.written_ns &&
                        static_cast<std::uint64_t>(st.st_ino) == proof.inode)
                        files[rel] = proof;
                }
            }
            std::string text;
            for (const auto& [rel, proof] : files) text += line_of(proof, rel);
            // A run that leaves no file leaves no list either.
            if (text.empty()) {
                morvel->unlink_own(name);
                listed = true;
            } else if (const auto w = morvel->write_own(name, text); !w) {
                warn(w.error);
            } else {
                listed = true;
            }
        }
    } catch (const std::exception& e) {
        warn(e.what());
    }
    // The run has ended: its record goes once its list says what it wrote;
    // without the list the record stays, and the next run clears the job
    // as an unfinished run's.
    noted->close_record(!listed);
}

void RoadPlaces::refused(std::ostream& err) const {
    if (ending_) ending_->refused = true;
    // What the run wrote (its files, its settings copy and log) while they
    // are as it left them, and the folders it made once they are empty;
    // another run's folder put there meanwhile, with what it holds, stays.
    if (noted_ && noted_->outdir) {
        noted_->remove_own();
        noted_->close_record();
    }
    util::remove_made();
    lock_.release();
    std::error_code ec;
    if (made_outdir_ && !fs::remove(outdir_, ec) && ec && ec != std::errc::directory_not_empty)
        err << "morvel-host " << sub_ << ": cannot remove " << outdir_.string() << ", which the refused run made ("
            << ec.message() << ")\n";
}

}  // namespace driver
