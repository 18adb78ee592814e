#include "util/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <vector>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/text.h"
#include "util/write_watch.h"

namespace util {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> temp_counter{0};

// The temporaries that exist now, by their token.
std::mutex temporaries_mutex;
// The notes live for the whole process, never destroyed: objects of other
// files' statics (a kept X server) forget theirs while the process exits.
std::map<std::size_t, fs::path>& temporaries() {
    static auto* noted = new std::map<std::size_t, fs::path>;
    return *noted;
}
std::size_t next_temporary = 1;
std::map<std::size_t, std::function<std::size_t()>>& stop_actions() {
    static auto* noted = new std::map<std::size_t, std::function<std::size_t()>>;
    return *noted;
}

// A temporary file's note, forgotten when the writer is done with it
// (renamed into place or removed).
struct ForgetNote {
    std::size_t& note;
    ~ForgetNote() { forget_temporary(note); }
};

// What a file of mode `mode` is, when it is not a regular file.
std::string kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string errno_text(int e) { return std::strerror(e); }

// ---- the held OUTDIR -------------------------------------------------------------

// What a run wrote below its OUTDIR: the file's identity when it was put in
// place (a file appended to is known by its identity alone).
struct Written {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool grows = false;
};

struct Held {
    std::size_t token = 0;
    int fd = -1;
    fs::path path;
    std::vector<fs::path> made;             // folders made, relative, in the order made
    std::map<fs::path, Written> written;    // files written, relative
};
std::mutex held_mutex;
Held& held() {
    static auto* h = new Held;
    return *h;
}
std::size_t next_hold = 1;

std::int64_t ns_of(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// `path` relative to the held OUTDIR, with a descriptor of OUTDIR of its
// own; none when no OUTDIR is held or `path` lies outside it (or is it).
struct Below {
    int fd = -1;
    fs::path root, rel;
    Below() = default;
    Below(const Below&) = delete;
    Below& operator=(const Below&) = delete;
    Below(Below&& o) noexcept : fd(o.fd), root(std::move(o.root)), rel(std::move(o.rel)) { o.fd = -1; }
    ~Below() {
        if (fd >= 0) ::close(fd);
    }
};
std::optional<Below> below_held(const fs::path& path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    if (ec) return std::nullopt;
    const std::lock_guard<std::mutex> hold(held_mutex);
    if (held().fd < 0) return std::nullopt;
    fs::path rel = abs.lexically_relative(held().path);
    if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
    Below b;
    b.fd = ::dup(held().fd);
    if (b.fd < 0) return std::nullopt;
    b.root = held().path;
    b.rel = std::move(rel);
    return b;
}

void note_made(const fs::path& root, const fs::path& rel) {
    const std::lock_guard<std::mutex> hold(held_mutex);
    if (held().fd >= 0 && held().path == root) held().made.push_back(rel);
}

void note_written(const fs::path& root, const fs::path& rel, int dirfd, const std::string& name, bool grows) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    const std::lock_guard<std::mutex> hold(held_mutex);
    if (held().fd < 0 || held().path != root) return;
    auto& w = held().written[rel];
    // A file the run appends to stays known as one it grows.
    w = {st.st_dev, st.st_ino, st.st_size, ns_of(st.st_mtim), grows || w.grows};
}

// The descriptor of the folder `rel` (relative to OUTDIR's `fd`), walked
// one folder at a time through no link, the missing ones made when `make`;
// -1 with the reason naming `shown` (the file written) when it cannot.
int walk_folders(int fd, const fs::path& root, const fs::path& rel, bool make, const fs::path& shown, std::string& why) {
    int at = ::dup(fd);
    if (at < 0) {
        why = "cannot write " + shown.string() + ": " + errno_text(errno);
        return -1;
    }
    fs::path done;
    for (const auto& part : rel) {
        const std::string c = part.string();
        if (c.empty()) continue;  // a closing separator
        done /= part;
        int next = ::openat(at, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(at, c.c_str(), 0755) == 0) note_made(root, done);
            else if (errno != EEXIST) {
                why = "cannot create " + (root / done).string() + ": " + errno_text(errno);
                ::close(at);
                return -1;
            }
            next = ::openat(at, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int e = errno;
            struct stat st {};
            const bool there = ::fstatat(at, c.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            ::close(at);
            if (there && S_ISLNK(st.st_mode))
                why = "cannot write " + shown.string() + ": " + (root / done).string() +
                      " is a symbolic link, and no write below " + root.string() + " goes through a link";
            else if (there && !S_ISDIR(st.st_mode))
                why = "cannot write " + shown.string() + ": " + (root / done).string() + " is " + kind_of_mode(st.st_mode) +
                      ", not a folder";
            else
                why = "cannot write " + shown.string() + ": " + (root / done).string() + ": " + errno_text(e);
            return -1;
        }
        ::close(at);
        at = next;
    }
    return at;
}

// Where a file is written: the folder holding it and its name there. Below
// the held OUTDIR the folder is walked to from OUTDIR's descriptor; else it
// is the current folder's view of the path (AT_FDCWD and the whole path).
struct Place {
    int dirfd = AT_FDCWD;
    std::string prefix;  // before a name in the folder: its path, when not held
    std::string name;    // the file's name in it
    fs::path root, rel;  // below the held OUTDIR: its path and the file's relative path
    std::string error;
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (dirfd >= 0) ::close(dirfd);
    }
    bool held() const { return !root.empty(); }
    std::string at(const std::string& n) const { return prefix + n; }
    // A path that reaches `n` in this folder whatever becomes of the names
    // above it.
    fs::path reach(const std::string& n) const {
        return held() ? fs::path("/proc/self/fd/" + std::to_string(dirfd)) / n : fs::path(at(n));
    }
};

void place_of(const fs::path& path, bool make_folders_on_the_way, Place& p) {
    const fs::path name = path.filename();
    if (auto b = below_held(path)) {
        p.root = b->root;
        p.rel = b->rel;
        p.name = name.string();
        p.dirfd = walk_folders(b->fd, b->root, b->rel.parent_path(), make_folders_on_the_way, path, p.error);
        return;
    }
    fs::path dir = path.parent_path();
    p.prefix = dir.empty() ? std::string() : (dir / "").string();
    p.name = name.string();
}

// The run's end, or its stop.
enum class RunState { running, stopping, finishing, finished };
std::mutex state_mutex;
std::condition_variable state_changed;
RunState run_state = RunState::running;

// Writers in flight: each has found no stop begun and is about to make a
// temporary, or has made it and not yet noted it. The stop's clean-up waits
// for them (a while at most), so that a temporary made as the stop begins
// is noted and removed, or removed by its writer, before the process ends.
// A writer makes one temporary at a time: its thread knows whether it is in
// flight.
std::size_t writers_in_flight = 0;  // under state_mutex
std::condition_variable writer_landed;
thread_local bool in_flight_here = false;
constexpr auto kWaitForWritersInFlight = std::chrono::seconds(2);
std::function<void(const fs::path&)> made_unnoted_hook;

void leave_flight() {
    if (!in_flight_here) return;
    in_flight_here = false;
    {
        const std::lock_guard<std::mutex> state(state_mutex);
        --writers_in_flight;
    }
    writer_landed.notify_all();
}

[[noreturn]] void wait_for_the_stop() {
    // Nothing this writer made is left unnoted: the clean-up need not wait
    // for it.
    leave_flight();
    // The stop's watcher ends the process by its signal.
    for (;;) ::pause();
}

// A writer about to make a temporary, from its check that no stop has begun
// (it waits for the stop to end the process when one has) until it notes
// what it made (note_temporary), or fails to make it (the end of its scope).
class InFlight {
public:
    InFlight() {
        std::unique_lock<std::mutex> state(state_mutex);
        if (run_state == RunState::stopping) {
            state.unlock();
            wait_for_the_stop();
        }
        ++writers_in_flight;
        in_flight_here = true;
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    ~InFlight() { leave_flight(); }
    // The temporary is made, its note comes next.
    static void made(const fs::path& path) {
        if (made_unnoted_hook) made_unnoted_hook(path);
    }
};

// Writes bytes to a new temporary file in the place's folder named after
// `base`, flushed to disk, for the file `target` (named in the reasons);
// keeps the permissions of the file `keep_mode_of` when given and it
// exists. The temporary's name, or the reason with nothing left behind.
WriteResult write_temporary(const Place& place, const std::string& base, const fs::path& target, const std::string& keep_mode_of,
                            const Pieces& pieces, std::string& tmp, std::size_t& note) {
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++);
    // A long final name leaves no room for the suffix: the temporary keeps a
    // shorter copy of it (it is unique by its suffix alone).
    tmp = "." + fit_name(base, MAX_FILE_NAME_BYTES - 1 - suffix.size()) + suffix;
    const fs::path shown = target.parent_path() / tmp;
    const InFlight flight;
    // Named in the run's record before it exists: a run killed before its
    // note below leaves no temporary its record does not name.
    temporary_coming(shown);
    int fd = ::openat(place.dirfd, place.at(tmp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return {false, "cannot create " + shown.string() + ": " + std::strerror(errno)};
    InFlight::made(shown);
    note = note_temporary(shown);
    auto fail = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
        return WriteResult{false, what + " " + target.string() + ": " + std::strerror(err)};
    };
    struct stat st {};
    if (!keep_mode_of.empty() && ::fstatat(place.dirfd, place.at(keep_mode_of).c_str(), &st, 0) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    int write_error = 0;
    auto put = [&](std::string_view bytes) {
        for (std::size_t done = 0; write_error == 0 && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) write_error = errno;
            else done += static_cast<std::size_t>(n);
        }
    };
    try {
        pieces(put);
    } catch (...) {
        ::close(fd);
        ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
        throw;
    }
    if (write_error != 0) {
        errno = write_error;
        return fail("cannot write");
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
        return {false, "cannot write " + target.string() + ": " + std::strerror(err)};
    }
    return {true, {}};
}

// Renames `from` to `to` of the place's folder unless something exists
// under `to`; EEXIST then.
int rename_no_replace(const Place& place, const std::string& from, const std::string& to) {
    const std::string f = place.at(from), t = place.at(to);
    if (::renameat2(place.dirfd, f.c_str(), place.dirfd, t.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link fails on a
    // taken name just the same.
    if (::linkat(place.dirfd, f.c_str(), place.dirfd, t.c_str(), 0) != 0) return errno;
    ::unlinkat(place.dirfd, f.c_str(), 0);
    return 0;
}

// Removes `name` of the folder `dirfd`, a folder with all it holds, each
// entry from its own folder's descriptor; false when something stays.
bool remove_tree_at(int dirfd, const std::string& name, int depth = 0) {
    if (::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    if (depth > 64) {
        errno = ELOOP;
        return false;
    }
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    bool all = true;
    for (const auto& n : names) all = remove_tree_at(fd, n, depth + 1) && all;
    ::close(fd);
    return all && (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes the noted temporary `path`: below the held OUTDIR from its folder
// reached through no link; whether it was there and went.
bool remove_temporary(const fs::path& path) {
    if (auto b = below_held(path)) {
        std::string why;
        const int dirfd = walk_folders(b->fd, b->root, b->rel.parent_path(), false, path, why);
        if (dirfd < 0) return false;
        struct stat st {};
        const std::string name = b->rel.filename().string();
        const bool there = ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool gone = there && remove_tree_at(dirfd, name);
        ::close(dirfd);
        return gone;
    }
    std::error_code ec;
    return fs::remove_all(path, ec) > 0 && !ec;
}

}  // namespace

WriteResult atomic_write(const fs::path& path, std::string_view bytes) {
    return atomic_write_pieces(path, [&](const std::function<void(std::string_view)>& put) { put(bytes); });
}

WriteResult atomic_write_pieces(const fs::path& path, const Pieces& pieces) {
    try {
        if (path.filename().empty()) return {false, "no file name in " + path.string()};
        Place place;
        place_of(path, false, place);
        if (!place.error.empty()) return {false, place.error};
        // Only a regular file is replaced: never a device, a FIFO or a folder.
        if (struct stat st {}; ::fstatat(place.dirfd, place.at(place.name).c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
            return {false, "cannot write " + path.string() + ": it is " + kind_of_mode(st.st_mode) +
                               ", not a regular file"};
        std::string tmp;
        std::size_t note = 0;
        // Keep the permissions of the file being replaced.
        WriteResult w = write_temporary(place, place.name, path, place.name, pieces, tmp, note);
        const ForgetNote forget{note};
        if (!w) return w;
        if (std::string why = about_to_place(path, place.reach(tmp)); !why.empty()) {
            ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
            return {false, why};
        }
        if (::renameat(place.dirfd, place.at(tmp).c_str(), place.dirfd, place.at(place.name).c_str()) != 0) {
            int err = errno;
            ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
            return {false, "cannot replace " + path.string() + ": " + std::strerror(err)};
        }
        if (place.held()) note_written(place.root, place.rel, place.dirfd, place.name, false);
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "the content of " + path.string() + " could not be made"};
    }
}

NewFileResult write_new_file(const fs::path& folder, const std::function<std::string(std::size_t)>& name_of,
                             std::string_view bytes) {
    std::string tmp;
    std::size_t note = 0;
    const ForgetNote forget{note};
    Place place;
    try {
        const fs::path dir = folder.empty() ? fs::path(".") : folder;
        const std::string first = name_of(1);
        if (first.empty()) return {false, {}, "no file name"};
        place_of(dir / first, false, place);
        if (!place.error.empty()) return {false, {}, place.error};
        WriteResult w = write_temporary(place, first, dir / first, "",
                                        [&](const std::function<void(std::string_view)>& put) { put(bytes); }, tmp,
                                        note);
        if (!w) return {false, {}, w.error};
        for (std::size_t k = 1;; ++k) {
            const std::string name = k == 1 ? first : name_of(k);
            const fs::path target = dir / name;
            if (std::string why = about_to_place(target, place.reach(tmp)); !why.empty()) {
                ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
                return {false, {}, why};
            }
            const int err = rename_no_replace(place, tmp, name);
            if (err == 0) {
                if (place.held()) note_written(place.root, place.rel.parent_path() / name, place.dirfd, name, false);
                return {true, target, {}};
            }
            if (err != EEXIST) {
                ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
                return {false, {}, "cannot write " + target.string() + ": " + std::strerror(err)};
            }
        }
    } catch (const std::exception& e) {
        if (!tmp.empty()) ::unlinkat(place.dirfd, place.at(tmp).c_str(), 0);
        return {false, {}, e.what()};
    }
}

std::string not_a_regular_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    return kind_of_mode(st.st_mode);
}

std::size_t note_temporary(const fs::path& path) {
    std::size_t token = 0;
    {
        // Noted before the stop's clean-up takes the notes, or not at all.
        std::unique_lock<std::mutex> hold(temporaries_mutex);
        bool stopping = false;
        {
            const std::lock_guard<std::mutex> state(state_mutex);
            stopping = run_state == RunState::stopping;
        }
        if (stopping) {
            // Made after the stop's clean-up began: it goes now, and the
            // writer waits for the stop to end the process (should the
            // process end first, the run's record names it as coming, and
            // the next run removes it).
            hold.unlock();
            remove_temporary(path);
            wait_for_the_stop();
        }
        token = next_temporary++;
        temporaries()[token] = path;
    }
    // Noted: the stop's clean-up takes it from here.
    leave_flight();
    temporary_made(path);
    return token;
}

void forget_temporary(std::size_t token) {
    if (token == 0) return;
    const std::lock_guard<std::mutex> hold(temporaries_mutex);
    temporaries().erase(token);
}

std::size_t note_stop_action(std::function<std::size_t()> action) {
    const std::lock_guard<std::mutex> hold(temporaries_mutex);
    const std::size_t token = next_temporary++;
    stop_actions()[token] = std::move(action);
    return token;
}

void forget_stop_action(std::size_t token) {
    if (token == 0) return;
    const std::lock_guard<std::mutex> hold(temporaries_mutex);
    stop_actions().erase(token);
}

std::size_t remove_temporaries() {
    {
        // A writer that found no stop begun may be making its temporary
        // now: it is let note it (or remove it, seeing the stop) first.
        std::unique_lock<std::mutex> state(state_mutex);
        writer_landed.wait_for(state, kWaitForWritersInFlight, [] { return writers_in_flight == 0; });
    }
    std::map<std::size_t, std::function<std::size_t()>> actions;
    std::size_t removed = 0;
    {
        const std::lock_guard<std::mutex> hold(temporaries_mutex);
        for (const auto& [token, path] : temporaries())
            if (remove_temporary(path)) ++removed;
        temporaries().clear();
        actions.swap(stop_actions());
    }
    for (const auto& [token, action] : actions) {
        try {
            removed += action();
        } catch (...) {
            // A clean-up that cannot finish leaves what it could not remove;
            // the next run into the folder finds the run unfinished.
            continue;
        }
    }
    return removed;
}

void on_temporary_made_unnoted(std::function<void(const fs::path&)> hook) { made_unnoted_hook = std::move(hook); }

bool is_temporary_name(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && name.find(".tmp-", 1) != std::string::npos;
}

StopBegun begin_stop() {
    std::unique_lock<std::mutex> state(state_mutex);
    if (run_state == RunState::running || run_state == RunState::stopping) {
        run_state = RunState::stopping;
        return StopBegun::stop;
    }
    if (run_state == RunState::finished) return StopBegun::finished;
    state_changed.wait(state, [] { return run_state == RunState::finished; });
    return StopBegun::finishing;
}

void begin_finishing() {
    std::unique_lock<std::mutex> state(state_mutex);
    if (run_state == RunState::stopping) {
        state.unlock();
        wait_for_the_stop();
    }
    run_state = RunState::finishing;
}

void run_finished() {
    {
        const std::lock_guard<std::mutex> state(state_mutex);
        if (run_state == RunState::stopping) return;
        run_state = RunState::finished;
    }
    state_changed.notify_all();
}

void hold_if_stopping() {
    std::unique_lock<std::mutex> state(state_mutex);
    if (run_state != RunState::stopping) return;
    state.unlock();
    wait_for_the_stop();
}

FolderLock FolderLock::take(const fs::path& file, const std::string& owner) {
    FolderLock lock;
    lock.file_ = file;
    const auto fail = [&](const std::string& what, int err) {
        lock.state_ = State::failed;
        lock.about_ = what + " " + file.string() + ": " + std::strerror(err);
        return std::move(lock);
    };
    // The first line of what the lock file holds.
    const auto owner_of = [](int fd) {
        std::string text(512, '\0');
        const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text.substr(0, text.find('\n'));
    };
    // A finished run removes its lock file: one taken while it went away is
    // no lock, and is taken again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return fail("cannot make the lock file", errno);
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            const int err = errno;
            ::close(fd);
            if (!S_ISREG(held.st_mode)) {
                lock.about_ = "the lock file " + file.string() + " is " + kind_of_mode(held.st_mode) +
                              ", not a regular file";
                return lock;
            }
            return fail("cannot read the lock file", err);
        }
        // A second name of the file (a hard link from elsewhere) would have
        // the owner's line written into someone else's file.
        if (held.st_nlink > 1) {
            ::close(fd);
            lock.about_ = "the lock file " + file.string() + " has " + std::to_string(held.st_nlink) +
                          " hard links, not a file of its own";
            return lock;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                lock.state_ = State::held;
                lock.about_ = owner_of(fd);
                ::close(fd);
                return lock;
            }
            ::close(fd);
            return fail("cannot lock", err);
        }
        struct stat now {};
        if (::stat(file.c_str(), &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        lock.unfinished_ = owner_of(fd);
        const std::string line = owner + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
            const int err = errno;
            ::unlink(file.c_str());
            ::close(fd);
            return fail("cannot write the lock file", err);
        }
        lock.fd_ = fd;
        lock.state_ = State::taken;
        return lock;
    }
    lock.about_ = "cannot take the lock file " + file.string() + ": it keeps being replaced";
    return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : state_(other.state_), fd_(other.fd_), file_(std::move(other.file_)), about_(std::move(other.about_)),
      unfinished_(std::move(other.unfinished_)) {
    other.fd_ = -1;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (fd_ < 0) return;
    // The file at the path may be another run's by now (this one's removed
    // with a refused run's folder): only this lock's own file is removed.
    struct stat mine {}, there {};
    if (::fstat(fd_, &mine) == 0 && ::stat(file_.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
        ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
}

// ---- a folder's own files ------------------------------------------------------

namespace {

// A hash of a file's bytes, eight at a time: it tells a file changed since
// it was written from the same one, not an adversary's twin.
struct ByteHash {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(std::uint64_t w) {
        h ^= w * 0xC2B2AE3D27D4EB4Full;
        h = ((h << 31) | (h >> 33)) * 0x9E3779B97F4A7C15ull + 0x165667B19E3779F9ull;
    }
    void bytes(const char* p, std::size_t n, std::string& carry) {
        if (!carry.empty()) {
            const std::size_t take = std::min(n, 8 - carry.size());
            carry.append(p, take);
            p += take;
            n -= take;
            if (carry.size() < 8) return;
            std::uint64_t w = 0;
            std::memcpy(&w, carry.data(), 8);
            word(w);
            carry.clear();
        }
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, 8);
            word(w);
        }
        carry.assign(p, n);
    }
};

}  // namespace

std::string FileProof::text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(size) + " " + std::to_string(written_ns) + " " + hex + " " + std::to_string(inode);
}

std::optional<FileProof> FileProof::parse(std::string_view text) {
    const auto parts = split(text, " ");
    if (parts.size() != 4 || parts[0].size() > 20 || parts[1].size() > 20 || parts[2].size() != 16 || parts[3].size() > 20)
        return std::nullopt;
    const std::string_view ns = parts[1][0] == '-' ? std::string_view(parts[1]).substr(1) : std::string_view(parts[1]);
    if (!isdigit(parts[0]) || !isdigit(ns) || !isdigit(parts[3]) ||
        !std::all_of(parts[2].begin(), parts[2].end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    errno = 0;
    FileProof p;
    p.size = std::strtoull(parts[0].c_str(), nullptr, 10);
    p.written_ns = std::strtoll(parts[1].c_str(), nullptr, 10);
    p.hash = std::strtoull(parts[2].c_str(), nullptr, 16);
    p.inode = std::strtoull(parts[3].c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return p;
}

std::optional<std::int64_t> born_ns(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

std::int64_t file_clock_ns() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return ns_of(now);
}

std::optional<FileProof> proof_of_open(int fd, std::string* why) {
    const auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return std::optional<FileProof>{};
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("it is " + kind_of_mode(st.st_mode) + ", not a regular file");
    FileProof p;
    p.size = static_cast<std::uint64_t>(st.st_size);
    p.written_ns = ns_of(st.st_mtim);
    p.inode = static_cast<std::uint64_t>(st.st_ino);
    ByteHash h;
    std::string carry;
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_text(errno));
        if (n == 0) break;
        h.bytes(chunk.data(), static_cast<std::size_t>(n), carry);
        at += static_cast<std::uint64_t>(n);
    }
    if (at != p.size) return fail("it changed while it was read");
    std::uint64_t last = 0;
    std::memcpy(&last, carry.data(), carry.size());
    h.word(last ^ (static_cast<std::uint64_t>(carry.size()) << 56));
    h.word(p.size);
    p.hash = h.h;
    return p;
}

std::optional<FileProof> proof_of(const fs::path& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = errno_text(errno);
        return std::nullopt;
    }
    auto p = proof_of_open(fd, why);
    ::close(fd);
    return p;
}

std::optional<Folder> Folder::open(const fs::path& dir, std::string* why) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = "cannot open " + dir.string() + ": " + errno_text(errno);
        return std::nullopt;
    }
    return Folder(fd, dir);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<Folder> Folder::sub(const std::string& name, bool make, std::string* why) const {
    const fs::path at = path_ / name;
    const auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return std::optional<Folder>{};
    };
    if (!plain_name(name) || name.find('/') != std::string::npos) return fail(at.string() + " is no name of a folder");
    if (make) {
        if (::mkdirat(fd_, name.c_str(), 0755) == 0) {
            if (auto b = below_held(at)) note_made(b->root, b->rel);
        } else if (errno != EEXIST) {
            return fail("cannot create " + at.string() + ": " + errno_text(errno));
        }
    }
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            return fail(at.string() + " is " + kind_of_mode(st.st_mode) + ", not a folder");
        return fail("cannot open " + at.string() + ": " + errno_text(e));
    }
    return Folder(fd, at);
}

bool Folder::plain_name(const fs::path& rel) {
    // Read as text, part by part: a record's names are many, and a path's
    // own walk over its parts makes each of them anew.
    const std::string& t = rel.native();
    if (t.empty() || t.front() == '/' || t.back() == '/' || t.find('\0') != std::string::npos ||
        t.find('\n') != std::string::npos)
        return false;
    for (std::size_t start = 0; start <= t.size();) {
        const std::size_t end = std::min(t.find('/', start), t.size());
        const std::string_view part(t.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<Folder> Folder::holder_of(const fs::path& rel, std::string* why) const {
    if (!plain_name(rel)) {
        if (why) *why = rel.string() + " is no plain name below " + path_.string();
        return std::nullopt;
    }
    std::optional<Folder> at = Folder(::dup(fd_), path_);
    if (at->fd() < 0) {
        if (why) *why = errno_text(errno);
        return std::nullopt;
    }
    const fs::path parent = rel.parent_path();
    for (const auto& c : parent) {
        at = at->sub(c.string(), false, why);
        if (!at) return std::nullopt;
    }
    return at;
}

std::optional<FileProof> Folder::proof(const fs::path& rel, std::string* why) const {
    const auto holder = holder_of(rel, why);
    if (!holder) return std::nullopt;
    const int fd = ::openat(holder->fd(), rel.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = errno == ELOOP ? "it is a symbolic link" : errno_text(errno);
        return std::nullopt;
    }
    auto p = proof_of_open(fd, why);
    ::close(fd);
    return p;
}

Folder::Removal Folder::remove_if_unchanged(const fs::path& rel, const FileProof& proof, std::int64_t not_before_ns) const {
    std::string why;
    const auto holder = holder_of(rel, &why);
    if (!holder) {
        struct stat st {};
        // A folder missing on the way: the file is gone with it.
        return plain_name(rel) && ::fstatat(fd_, rel.begin()->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                   ? Removal::absent
                   : Removal::not_plain;
    }
    const std::string name = rel.filename().string();
    const int fd = ::openat(holder->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Removal::absent : Removal::not_plain;
    struct stat mine {};
    const bool regular = ::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode);
    const auto now = regular ? proof_of_open(fd) : std::nullopt;
    ::close(fd);
    if (!regular) return Removal::not_plain;
    if (!now || !(*now == proof)) return Removal::changed;
    // A file last changed before its writer began is no file of that writer.
    if (ns_of(mine.st_ctim) < not_before_ns) return Removal::older;
    // Still the file that was proved (not one renamed in since).
    struct stat there {};
    if (::fstatat(holder->fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return Removal::absent;
    if (there.st_dev != mine.st_dev || there.st_ino != mine.st_ino) return Removal::changed;
    if (::unlinkat(holder->fd(), name.c_str(), 0) != 0) return errno == ENOENT ? Removal::absent : Removal::changed;
    return Removal::removed;
}

bool Folder::remove_tree(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return remove_tree_at(fd_, name);
}

bool Folder::stat_at(const std::string& name, struct ::stat& st) const {
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> Folder::read_own(const std::string& name, std::size_t max_bytes, std::string* why) const {
    const fs::path at = path_ / name;
    const auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return std::optional<std::string>{};
    };
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (e == ENOENT) return fail("");
        if (stat_at(name, st) && !S_ISREG(st.st_mode)) return fail(at.string() + " is " + kind_of_mode(st.st_mode) + ", not a regular file");
        return fail("cannot read " + at.string() + ": " + errno_text(e));
    }
    struct stat st {};
    std::string text;
    std::string w;
    if (::fstat(fd, &st) != 0) w = "cannot read " + at.string() + ": " + errno_text(errno);
    else if (!S_ISREG(st.st_mode)) w = at.string() + " is " + kind_of_mode(st.st_mode) + ", not a regular file";
    else if (st.st_nlink > 1) w = at.string() + " has " + std::to_string(st.st_nlink) + " hard links: it is no file of this folder alone";
    else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) w = at.string() + " is longer than any run writes";
    else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    if (!w.empty()) return fail(w);
    return text;
}

WriteResult Folder::write_own(const std::string& name, std::string_view bytes) const {
    const fs::path at = path_ / name;
    const std::string tmp = "." + fit_name(name, MAX_FILE_NAME_BYTES - 40) + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(temp_counter++);
    const InFlight flight;
    temporary_coming(path_ / tmp);
    const int fd = ::openat(fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {false, "cannot create " + (path_ / tmp).string() + ": " + errno_text(errno)};
    InFlight::made(path_ / tmp);
    std::size_t note = note_temporary(path_ / tmp);
    const ForgetNote forget{note};
    int err = 0;
    for (std::size_t done = 0; err == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else done += static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::renameat(fd_, tmp.c_str(), fd_, name.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlinkat(fd_, tmp.c_str(), 0);
        return {false, "cannot write " + at.string() + ": " + errno_text(err)};
    }
    if (auto b = below_held(at)) note_written(b->root, b->rel, fd_, name, false);
    return {true, {}};
}

bool Folder::unlink_own(const std::string& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT; }

std::size_t hold_outdir(const Folder& outdir) {
    const int fd = ::dup(outdir.fd());
    if (fd < 0) return 0;
    const std::lock_guard<std::mutex> hold(held_mutex);
    if (held().fd >= 0) ::close(held().fd);
    held() = Held{};
    held().token = next_hold++;
    held().fd = fd;
    held().path = outdir.path();
    return held().token;
}

void let_go_outdir(std::size_t token) {
    const std::lock_guard<std::mutex> hold(held_mutex);
    if (token == 0 || held().token != token) return;
    if (held().fd >= 0) ::close(held().fd);
    held() = Held{};
}

std::size_t remove_made() {
    Held h;
    {
        const std::lock_guard<std::mutex> hold(held_mutex);
        if (held().fd < 0) return 0;
        h.fd = ::dup(held().fd);
        h.path = held().path;
        h.made = held().made;
        h.written = held().written;
    }
    if (h.fd < 0) return 0;
    std::size_t removed = 0;
    for (const auto& [rel, w] : h.written) {
        std::string why;
        const int dirfd = walk_folders(h.fd, h.path, rel.parent_path(), false, h.path / rel, why);
        if (dirfd < 0) continue;
        const std::string name = rel.filename().string();
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_dev == w.dev &&
            st.st_ino == w.ino && (w.grows || (st.st_size == w.size && ns_of(st.st_mtim) == w.mtime_ns)) &&
            ::unlinkat(dirfd, name.c_str(), 0) == 0)
            ++removed;
        ::close(dirfd);
    }
    // The deepest made last: each goes when it is empty by then.
    for (auto it = h.made.rbegin(); it != h.made.rend(); ++it) {
        std::string why;
        const int dirfd = walk_folders(h.fd, h.path, it->parent_path(), false, h.path / *it, why);
        if (dirfd < 0) continue;
        ::unlinkat(dirfd, it->filename().c_str(), AT_REMOVEDIR);
        ::close(dirfd);
    }
    ::close(h.fd);
    {
        const std::lock_guard<std::mutex> hold(held_mutex);
        if (held().path == h.path) held().written.clear(), held().made.clear();
    }
    return removed;
}

std::string make_folders(const fs::path& dir) {
    if (auto b = below_held(dir)) {
        std::string why;
        const int fd = walk_folders(b->fd, b->root, b->rel, true, dir, why);
        if (fd < 0) return why;
        ::close(fd);
        return "";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec && !fs::is_directory(dir)) return "cannot create " + dir.string() + ": " + ec.message();
    return "";
}

int open_to_append(const fs::path& file, std::string* why) {
    Place place;
    place_of(file, false, place);
    const auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return -1;
    };
    if (!place.error.empty()) return fail(place.error);
    const std::string at = place.at(place.name);
    // Made here, or taken as it is: below the held OUTDIR never through a
    // link under its name.
    const int nofollow = place.held() ? O_NOFOLLOW : 0;
    int fd = ::openat(place.dirfd, at.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 && place.held()) note_written(place.root, place.rel, place.dirfd, place.name, true);
    if (fd < 0 && errno == EEXIST) fd = ::openat(place.dirfd, at.c_str(), O_WRONLY | O_APPEND | nofollow | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (::fstatat(place.dirfd, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return fail("cannot write " + file.string() + ": it is " + kind_of_mode(st.st_mode) + ", not a regular file");
        return fail("cannot write " + file.string() + ": " + errno_text(e));
    }
    struct stat st {};
    if (place.held() && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return fail("cannot write " + file.string() + ": it is " + kind_of_mode(st.st_mode) + ", not a regular file");
    }
    return fd;
}

std::string rename_in(const fs::path& from, const fs::path& to) {
    Place place;
    place_of(to, false, place);
    if (!place.error.empty()) return place.error;
    const std::string old_name = from.filename().string();
    if (::renameat(place.dirfd, place.at(old_name).c_str(), place.dirfd, place.at(place.name).c_str()) != 0)
        return "cannot rename " + from.string() + " to " + to.filename().string() + ": " + errno_text(errno);
    if (place.held()) {
        const fs::path old_rel = place.rel.parent_path() / old_name;
        const std::lock_guard<std::mutex> hold(held_mutex);
        if (held().path == place.root) {
            if (const auto it = held().written.find(old_rel); it != held().written.end()) {
                held().written[place.rel] = it->second;
                held().written.erase(old_rel);
            }
        }
    }
    return "";
}

std::optional<PrivateFolder> PrivateFolder::make(const fs::path& file, std::string* why) {
    const auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return std::optional<PrivateFolder>{};
    };
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++);
    const std::string name = "." + fit_name(file.filename().string(), MAX_FILE_NAME_BYTES - 1 - suffix.size()) + suffix;
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::string w;
    auto holder = Folder::open(dir, &w);
    if (auto b = below_held(dir / name)) {
        std::string walked;
        const int fd = walk_folders(b->fd, b->root, b->rel.parent_path(), false, file, walked);
        if (fd < 0) return fail(walked);
        holder = Folder(fd, dir);
    }
    if (!holder) return fail(w);
    const InFlight flight;
    temporary_coming(dir / name);
    if (::mkdirat(holder->fd(), name.c_str(), 0700) != 0)
        return fail("cannot create " + (dir / name).string() + ": " + errno_text(errno));
    PrivateFolder p;
    p.name_ = name;
    p.where_ = dir / name;
    InFlight::made(p.where_);
    p.note_ = note_temporary(p.where_);
    p.folder_ = holder->sub(name, false, &w);
    p.holder_ = std::move(holder);
    if (!p.folder_) return fail(w);
    // The folder by its descriptor, where the system shows one.
    const fs::path by_fd = "/proc/self/fd/" + std::to_string(p.folder_->fd());
    struct stat seen {}, own {};
    p.path_ = ::stat(by_fd.c_str(), &seen) == 0 && ::fstat(p.folder_->fd(), &own) == 0 && seen.st_ino == own.st_ino &&
                      seen.st_dev == own.st_dev
                  ? by_fd
                  : p.where_;
    return p;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : folder_(std::move(other.folder_)), holder_(std::move(other.holder_)), name_(std::move(other.name_)),
      path_(std::move(other.path_)), where_(std::move(other.where_)), note_(other.note_) {
    other.note_ = 0;
    other.name_.clear();
}

PrivateFolder::~PrivateFolder() {
    folder_.reset();
    if (holder_ && !name_.empty()) holder_->remove_tree(name_);
    forget_temporary(note_);
}

std::string read_file(const fs::path& path) {
    // A folder opens like a file here and reads as nothing: say what it is.
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw std::runtime_error("cannot read " + path.string() + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return ss.str();
}

bool is_reserved_device_name(std::string_view name) {
    const std::string n = upper(name);
    if (n == "CON" || n == "PRN" || n == "AUX" || n == "NUL") return true;
    return n.size() == 4 && (startswith(n, "COM") || startswith(n, "LPT")) && n[3] >= '1' && n[3] <= '9';
}

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string fit_name(std::string_view utf8, std::size_t max_bytes) {
    if (utf8.size() <= max_bytes) return std::string(utf8);
    std::size_t n = max_bytes;
    // Step back over continuation bytes (10xxxxxx) to the start of a character.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    return std::string(utf8.substr(0, n));
}

std::string fit_stem(std::string_view stem, std::size_t tail_bytes) {
    return fit_name(stem, tail_bytes < MAX_FILE_NAME_BYTES ? MAX_FILE_NAME_BYTES - tail_bytes : 0);
}

std::string safe_name(std::string_view name, std::string_view fallback, char replacement, std::size_t max_bytes) {
    std::string out;
    for (char32_t c : utf8_decode(name)) {
        if (is_bidi_control(c)) continue;
        bool bad = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == '/' || c == '\\' || c == '<' || c == '>' ||
                   c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
        if (bad) {
            out += replacement;
        } else {
            out += utf8_encode(c);
        }
    }
    out = strip(out, " .");
    if (out.size() > max_bytes) out = strip(fit_name(out, max_bytes), " .");
    if (out.empty() || out == "." || out == "..") return std::string(fallback);
    // Reserved device names, with or without an extension.
    const auto dot = out.find('.');
    if (is_reserved_device_name(out.substr(0, dot))) out.insert(dot == std::string::npos ? out.size() : dot, "_");
    return out;
}

std::string folder_write_problem(const std::filesystem::path& folder) {
    std::string probe = (folder / ".morvel-write-probe-XXXXXX").string();
    const auto problem = [&](int e) { return "cannot write into " + folder.string() + ": " + std::strerror(e); };
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return problem(errno);
    ssize_t wrote = -1;
    do {
        wrote = ::write(fd, "x", 1);
    } while (wrote < 0 && errno == EINTR);
    const int write_errno = errno;
    const bool synced = wrote == 1 && ::fsync(fd) == 0;
    const int sync_errno = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    if (wrote != 1) return problem(write_errno);
    if (!synced) return problem(sync_errno);
    return {};
}

std::string write_failure_reason(const std::filesystem::path& folder, int fallback) {
    // A full disk leaves less free than a block or two of the writer's.
    if (struct statvfs fs_stat {}; ::statvfs(folder.c_str(), &fs_stat) == 0) {
        const unsigned long long free_bytes = static_cast<unsigned long long>(fs_stat.f_bavail) * fs_stat.f_frsize;
        if (free_bytes < (64u << 10) || (fs_stat.f_files > 0 && fs_stat.f_favail == 0)) return std::strerror(ENOSPC);
    }
    if (struct rlimit limit {}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fe;
            if (it->is_regular_file(fe) && it->file_size(fe) >= limit.rlim_cur && !fe) return std::strerror(EFBIG);
        }
    }
    if (::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) return std::strerror(errno);
    return fallback != 0 ? std::strerror(fallback) : "";
}

}  // namespace util
