#include "util/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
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

// Writes bytes to a new temporary file in `dir` named after `base`, flushed
// to disk, for the file `target` (named in the reasons); keeps the
// permissions of `target` when asked and it exists. The temporary's path, or
// the reason with nothing left behind.
WriteResult write_temporary(const fs::path& dir, const std::string& base, const fs::path& target, bool keep_mode,
                            const Pieces& pieces, fs::path& tmp, std::size_t& note) {
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++);
    // A long final name leaves no room for the suffix: the temporary keeps a
    // shorter copy of it (it is unique by its suffix alone).
    tmp = dir / ("." + fit_name(base, MAX_FILE_NAME_BYTES - 1 - suffix.size()) + suffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return {false, "cannot create " + tmp.string() + ": " + std::strerror(errno)};
    note = note_temporary(tmp);
    auto fail = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return WriteResult{false, what + " " + target.string() + ": " + std::strerror(err)};
    };
    struct stat st {};
    if (keep_mode && ::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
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
        ::unlink(tmp.c_str());
        throw;
    }
    if (write_error != 0) {
        errno = write_error;
        return fail("cannot write");
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return {false, "cannot write " + target.string() + ": " + std::strerror(err)};
    }
    return {true, {}};
}

// Renames `from` to `to` unless something exists under `to`; EEXIST then.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link fails on a
    // taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

WriteResult atomic_write(const fs::path& path, std::string_view bytes) {
    return atomic_write_pieces(path, [&](const std::function<void(std::string_view)>& put) { put(bytes); });
}

WriteResult atomic_write_pieces(const fs::path& path, const Pieces& pieces) {
    try {
        fs::path dir = path.parent_path();
        if (dir.empty()) dir = ".";
        if (path.filename().empty()) return {false, "no file name in " + path.string()};
        // Only a regular file is replaced: never a device, a FIFO or a folder.
        if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return {false, "cannot write " + path.string() + ": it is " + kind_of_mode(st.st_mode) +
                               ", not a regular file"};
        fs::path tmp;
        std::size_t note = 0;
        // Keep the permissions of the file being replaced.
        WriteResult w = write_temporary(dir, path.filename().string(), path, true, pieces, tmp, note);
        const ForgetNote forget{note};
        if (!w) return w;
        if (std::string why = about_to_place(path, tmp); !why.empty()) {
            ::unlink(tmp.c_str());
            return {false, why};
        }
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            return {false, "cannot replace " + path.string() + ": " + std::strerror(err)};
        }
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "the content of " + path.string() + " could not be made"};
    }
}

NewFileResult write_new_file(const fs::path& folder, const std::function<std::string(std::size_t)>& name_of,
                             std::string_view bytes) {
    fs::path tmp;
    std::size_t note = 0;
    const ForgetNote forget{note};
    try {
        const fs::path dir = folder.empty() ? fs::path(".") : folder;
        const std::string first = name_of(1);
        if (first.empty()) return {false, {}, "no file name"};
        WriteResult w = write_temporary(dir, first, dir / first, false,
                                        [&](const std::function<void(std::string_view)>& put) { put(bytes); }, tmp,
                                        note);
        if (!w) return {false, {}, w.error};
        for (std::size_t k = 1;; ++k) {
            const fs::path target = dir / (k == 1 ? first : name_of(k));
            if (std::string why = about_to_place(target, tmp); !why.empty()) {
                ::unlink(tmp.c_str());
                return {false, {}, why};
            }
            const int err = rename_no_replace(tmp, target);
            if (err == 0) return {true, target, {}};
            if (err != EEXIST) {
                ::unlink(tmp.c_str());
                return {false, {}, "cannot write " + target.string() + ": " + std::strerror(err)};
            }
        }
    } catch (const std::exception& e) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return {false, {}, e.what()};
    }
}

std::string not_a_regular_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    return kind_of_mode(st.st_mode);
}

std::size_t note_temporary(const fs::path& path) {
    const std::lock_guard<std::mutex> hold(temporaries_mutex);
    const std::size_t token = next_temporary++;
    temporaries()[token] = path;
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
    std::map<std::size_t, std::function<std::size_t()>> actions;
    std::size_t removed = 0;
    {
        const std::lock_guard<std::mutex> hold(temporaries_mutex);
        for (const auto& [token, path] : temporaries()) {
            std::error_code ec;
            if (fs::remove_all(path, ec) > 0 && !ec) ++removed;
        }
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

bool is_temporary_name(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && name.find(".tmp-", 1) != std::string::npos;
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

std::string errno_text(int e) { return std::strerror(e); }

}  // namespace

std::string FileProof::text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(size) + " " + std::to_string(written_ns) + " " + hex;
}

std::optional<FileProof> FileProof::parse(std::string_view text) {
    const auto parts = split(text, " ");
    if (parts.size() != 3 || parts[0].size() > 20 || parts[1].size() > 20 || parts[2].size() != 16) return std::nullopt;
    const std::string_view ns = parts[1][0] == '-' ? std::string_view(parts[1]).substr(1) : std::string_view(parts[1]);
    if (!isdigit(parts[0]) || !isdigit(ns) ||
        !std::all_of(parts[2].begin(), parts[2].end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    errno = 0;
    FileProof p;
    p.size = std::strtoull(parts[0].c_str(), nullptr, 10);
    p.written_ns = std::strtoll(parts[1].c_str(), nullptr, 10);
    p.hash = std::strtoull(parts[2].c_str(), nullptr, 16);
    if (errno != 0) return std::nullopt;
    return p;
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
    p.written_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
    if (make && ::mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST)
        return fail("cannot create " + at.string() + ": " + errno_text(errno));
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
    const std::string t = rel.string();
    if (t.empty() || rel.is_absolute() || t.find('\0') != std::string::npos || t.find('\n') != std::string::npos)
        return false;
    for (const auto& c : rel)
        if (c.empty() || c == "." || c == ".." || c == "/") return false;
    return t.back() != '/';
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

Folder::Removal Folder::remove_if_unchanged(const fs::path& rel, const FileProof& proof) const {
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
    // Still the file that was proved (not one renamed in since).
    struct stat there {};
    if (::fstatat(holder->fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return Removal::absent;
    if (there.st_dev != mine.st_dev || there.st_ino != mine.st_ino) return Removal::changed;
    if (::unlinkat(holder->fd(), name.c_str(), 0) != 0) return errno == ENOENT ? Removal::absent : Removal::changed;
    return Removal::removed;
}

void Folder::remove_empty_holders(const fs::path& rel) const {
    if (!plain_name(rel)) return;
    std::vector<std::string> parts;
    for (const auto& c : rel.parent_path()) parts.push_back(c.string());
    std::vector<Folder> chain;
    chain.push_back(Folder(::dup(fd_), path_));
    if (chain.back().fd() < 0) return;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = chain.back().sub(parts[i], false);
        if (!next) return;
        chain.push_back(std::move(*next));
    }
    // chain[i] holds parts[i]: the deepest goes first, while each is empty.
    for (std::size_t i = parts.size(); i-- > 0;)
        if (i >= chain.size() || ::unlinkat(chain[i].fd(), parts[i].c_str(), AT_REMOVEDIR) != 0) return;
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
    const int fd = ::openat(fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {false, "cannot create " + (path_ / tmp).string() + ": " + errno_text(errno)};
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
    return {true, {}};
}

bool Folder::unlink_own(const std::string& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT; }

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
