// Files the user keeps are written whole or not at all, and file names made
// from design names are safe.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace util {

struct WriteResult {
    bool ok = false;
    std::string error;  // empty when ok
    explicit operator bool() const { return ok; }
};

// Writes bytes to a temporary file in the same folder, flushes it and renames
// it over `path`. On any failure the old file is untouched, the temporary is
// removed, and the reason is returned. Never throws. Only a regular file (or
// a link to one) is ever replaced: a device, a FIFO, a socket or a folder
// under `path` is refused ("cannot write PATH: it is a FIFO, not a regular
// file"). The temporary's name
// (".<name>.tmp-<pid>-<n>") is cut to MAX_FILE_NAME_BYTES, so any final name
// the file system takes can be written.
WriteResult atomic_write(const std::filesystem::path& path, std::string_view bytes);
// The same for a file made piece by piece, never held whole: `pieces` hands
// each piece in order to the function it is given. An error it throws
// leaves the old file untouched too, and is returned as the reason.
using Pieces = std::function<void(const std::function<void(std::string_view)>& put)>;
WriteResult atomic_write_pieces(const std::filesystem::path& path, const Pieces& pieces);

// Writes bytes whole to a temporary file in `folder`, then gives it the first
// of the names name_of(1), name_of(2), ... under which nothing exists (no
// file, folder or link): nothing is ever replaced, and two writers racing for
// one name each get a name of their own. On failure nothing is left behind
// and the reason is returned. Never throws (an error of name_of included).
struct NewFileResult {
    bool ok = false;
    std::filesystem::path path;  // the name taken, when ok
    std::string error;           // empty when ok
    explicit operator bool() const { return ok; }
};
NewFileResult write_new_file(const std::filesystem::path& folder,
                             const std::function<std::string(std::size_t)>& name_of, std::string_view bytes);

// Why nothing can be written into `folder` now (a missing or read-only
// folder, a full disk): "cannot write into FOLDER: reason"; "" when a byte
// written to a file of its own there (removed at once) reached the disk.
// Never throws.
std::string folder_write_problem(const std::filesystem::path& folder);

// Why a writer that gives no reason of its own (a library's) could not
// write its files into `folder`, as the system would have said it: no space
// left on the device (no block or no file left free), a file there as large
// as the file-size limit, no permission to write there; else the text of
// `fallback` (an errno the writer left; none when 0). Never throws.
std::string write_failure_reason(const std::filesystem::path& folder, int fallback);

// What stands at `path` when it is neither absent nor a regular file, as a
// noun phrase ("a folder", "a symbolic link", "a character device", "a block
// device", "a FIFO", "a socket"); "" for a regular file or nothing. A link is
// not followed: a link is named as one, whatever it points to.
std::string not_a_regular_file(const std::filesystem::path& path);

// ---- temporaries of a run ------------------------------------------------------
// Every temporary file or folder a writer makes is noted while it exists, so
// that a run stopped by a signal removes them before it ends
// (remove_temporaries, called by the driver's signal watcher).
std::size_t note_temporary(const std::filesystem::path& path);
void forget_temporary(std::size_t token);
// A clean-up of a run's own (the files it wrote that would not agree with
// each other once it stopped midway), run by remove_temporaries after the
// temporaries are gone; it returns the number of files it removed.
std::size_t note_stop_action(std::function<std::size_t()> action);
void forget_stop_action(std::size_t token);
// Removes every temporary noted and not yet forgotten (folders with what
// they hold), then runs the clean-ups noted; the number of files removed.
// A writer making a temporary as the stop begins (between its
// util::temporary_coming and its note) is waited for first, two seconds at
// most: it notes its temporary, or removes it on seeing the stop. Never
// throws.
std::size_t remove_temporaries();
// For tests: `hook` is called by every writer once it has made a temporary,
// before it notes it, with its path (nothing is called when it is empty).
void on_temporary_made_unnoted(std::function<void(const std::filesystem::path&)> hook);
// True for a name this system gives its temporaries (".NAME.tmp-..."), which
// no finished run leaves behind. A user's file may bear such a name too: a
// name is no proof that a run made the file.
bool is_temporary_name(const std::string& file_name);

// ---- the end of a run, or its stop ---------------------------------------------
// A run ends one way only: it finishes, or a stop (a signal) ends it. The
// watcher of the stopping signals begins the stop (begin_stop): from then
// on a writer that would make a temporary or put a file in place waits for
// the stop to end the process, so that nothing is made after the clean-up.
// A run that has begun to finish (begin_finishing) is let finish: the stop
// then waits for it and says so.
enum class StopBegun { stop, finishing, finished };
// Begins the stop unless the run has begun to finish (`finishing`, once it
// has finished) or finished already (`finished`).
StopBegun begin_stop();
// The run begins to finish (it lets go of its folder next): when a stop has
// begun, waits for it to end the process instead.
void begin_finishing();
// The run has finished: its files are written and its folder let go.
void run_finished();
// Waits for the stop to end the process when one has begun; else returns.
void hold_if_stopping();

// ---- one run at a time in a folder ---------------------------------------------
// A lock file that a run holds for as long as it writes into a folder. It
// holds the owner's line (its command and process id) while the run lasts; a
// finished run removes it. A lock file found without its holder is an
// unfinished run's: the process that took it ended before its end.
class FolderLock {
public:
    enum class State { taken, held, failed };
    // Takes the lock file at `file`, writing `owner` into it. `held` when
    // another process holds it (`about` then holds its owner's line),
    // `failed` when it cannot be made or is no file of its own (a link, a
    // folder, a FIFO, a file with a second hard link: `about` holds the
    // reason, and nothing is written into it). When taken,
    // `unfinished` holds the owner's line of a lock file left by a run that
    // did not end ("" when none was there).
    static FolderLock take(const std::filesystem::path& file, const std::string& owner);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

    State state() const { return state_; }
    const std::string& about() const { return about_; }
    const std::string& unfinished() const { return unfinished_; }
    // Lets go of the lock and removes its file (the destructor does too).
    void release();

private:
    FolderLock() = default;
    State state_ = State::failed;
    int fd_ = -1;
    std::filesystem::path file_;
    std::string about_, unfinished_;
};

// ---- a folder's own files, reached through no link ---------------------------
// What shows that a file is still the one a run wrote: its size, the time
// it was last written (nanoseconds of the file clock) and a hash of its
// bytes, taken when it was written. A file that differs in any of them has
// been changed since, or is another file of that name.
// Its inode number binds the proof to the file itself: a copy of it (`cp
// -p` of a template, a folder copied whole) shows the same bytes and time
// under another inode, and is no file the run wrote.
struct FileProof {
    std::uint64_t size = 0;
    std::int64_t written_ns = 0;
    std::uint64_t hash = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileProof&) const = default;
    // "SIZE NANOSECONDS HASH INODE" (the hash in 16 hexadecimal digits), and back.
    std::string text() const;
    static std::optional<FileProof> parse(std::string_view text);
};

// When the file open as `fd` was made (its birth time, nanoseconds of the
// file clock), where the file system keeps it; none where it does not.
std::optional<std::int64_t> born_ns(int fd);
// The file clock now, as the file system stamps the files it changes (its
// coarse clock): a file changed from now on shows a time not before it.
std::int64_t file_clock_ns();

// The proof of the regular file open as `fd` (read from its start); none,
// with the reason in `why` when given, when it is not a regular file or
// cannot be read.
std::optional<FileProof> proof_of_open(int fd, std::string* why = nullptr);
// The proof of the regular file at `path`, itself not a link (the folders
// on the way are the caller's).
std::optional<FileProof> proof_of(const std::filesystem::path& path, std::string* why = nullptr);

// A folder held open: every name below it is reached one folder at a time
// from its own descriptor, never through a symbolic link and never out of it
// ("..", "." or an absolute name is no name below it), so that what is done
// to a name is done to the file the folder holds, whatever was walked before.
// The folder itself is opened through its path (a link there is followed).
class Folder {
public:
    // None, with the reason in `why`, when `dir` is not a folder that opens.
    static std::optional<Folder> open(const std::filesystem::path& dir, std::string* why = nullptr);
    // The folder `name` of this one (made when `make` and it is missing):
    // none, with the reason, when it is a link, not a folder or cannot be made.
    std::optional<Folder> sub(const std::string& name, bool make, std::string* why = nullptr) const;
    Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Whether `rel` is a plain name below the folder: relative, no ".",
    // "..", empty part, line break or NUL.
    static bool plain_name(const std::filesystem::path& rel);
    // The folder holding `rel`, walked down from this one: none when a folder
    // on the way is a link, not a folder, or missing (`why` says which).
    std::optional<Folder> holder_of(const std::filesystem::path& rel, std::string* why = nullptr) const;
    // The proof of the regular file `rel` reached through no link; none
    // when there is none.
    std::optional<FileProof> proof(const std::filesystem::path& rel, std::string* why = nullptr) const;

    enum class Removal { removed, absent, changed, not_plain, older };
    // Removes the regular file `rel` when it is reached through no link and
    // still shows `proof`; `changed` when it is another file now (it stays),
    // `not_plain` when a link or a non-folder stands on the way or the file
    // is not a regular file (nothing is touched), `absent` when it is gone,
    // `older` when it shows the proof but its inode was last changed before
    // `not_before_ns` (no writer that began then put it there: it stays).
    Removal remove_if_unchanged(const std::filesystem::path& rel, const FileProof& proof,
                                std::int64_t not_before_ns = INT64_MIN) const;
    // Removes `name` of the folder itself, a file or a folder with all it
    // holds, each entry from its own folder's descriptor (a link is removed,
    // never followed); false, with errno set, when something stays.
    bool remove_tree(const std::string& name) const;
    // What stands at `name` in the folder itself, not followed: its lstat;
    // false when nothing is there.
    bool stat_at(const std::string& name, struct ::stat& st) const;
    // Reads the regular file `name` of the folder itself, opened without
    // following a link and refused when it has more than one hard link or
    // more than `max_bytes` bytes: none, with the reason, then; "" read from
    // no file at all is none with an empty reason.
    std::optional<std::string> read_own(const std::string& name, std::size_t max_bytes, std::string* why) const;
    // Writes `bytes` whole to `name` in the folder itself through a temporary
    // of its own there, renamed into place (a link under the name is
    // replaced, never followed).
    WriteResult write_own(const std::string& name, std::string_view bytes) const;
    // Removes `name` of the folder itself when it is a file (not a folder).
    bool unlink_own(const std::string& name) const;

private:
    friend class PrivateFolder;
    Folder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

// ---- the folder a run writes into ----------------------------------------------
// A run holds its OUTDIR (hold_outdir). While it does, every write below
// OUTDIR by the writers of this module (atomic_write, atomic_write_pieces,
// write_new_file, Folder::write_own, make_folders, open_to_append,
// rename_in, PrivateFolder) and the removal of a noted temporary is made
// from OUTDIR's own descriptor, one folder at a time, never through a
// symbolic link: a folder on the way that is a link, put there or swapped
// in while the run goes on, refuses the write, named ("cannot write P: F is
// a symbolic link, and no write below OUTDIR goes through a link").
// What the run makes below OUTDIR is kept account of: the folders it made
// and the files it wrote, so that a refused run removes those and nothing
// else (remove_made).
std::size_t hold_outdir(const Folder& outdir);
void let_go_outdir(std::size_t token);
// Removes the files the run wrote below the held OUTDIR that are still as
// it left them (a file it appends to, as long as it is that file), then the
// folders it made that are empty by then, deepest first; the number of
// files removed. Never throws.
std::size_t remove_made();

// Makes `dir` and the folders on its way that are missing; "" or the reason.
std::string make_folders(const std::filesystem::path& dir);
// Opens `file` to append to, made when missing (0644); below the held
// OUTDIR a link under its name is not followed, and only a regular file is
// taken. -1, with the reason in `why`, when it cannot.
int open_to_append(const std::filesystem::path& file, std::string* why = nullptr);
// Renames the file `from` to `to` of the same folder; "" or the reason.
std::string rename_in(const std::filesystem::path& from, const std::filesystem::path& to);

// A private folder for a library's writer beside the file it makes
// (".NAME.tmp-PID-N", noted as a temporary while it exists), removed with
// what it holds when it goes. path() names it for the library by its
// descriptor, so that what the library writes lands in this folder whatever
// becomes of the names above it.
class PrivateFolder {
public:
    // The folder beside `file`; none, with the reason, when it cannot be made.
    static std::optional<PrivateFolder> make(const std::filesystem::path& file, std::string* why = nullptr);
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder();
    // The folder's path for a writer, and where it lies.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& where() const { return where_; }

private:
    PrivateFolder() = default;
    std::optional<Folder> folder_, holder_;
    std::string name_;
    std::filesystem::path path_, where_;
    std::size_t note_ = 0;
};

// Reads a whole file; throws std::runtime_error with the reason (a folder
// is an error: "cannot read PATH: it is a folder").
std::string read_file(const std::filesystem::path& path);

// ---- the safe-name rule -------------------------------------------------------
// Every name the add-in turns into a file name goes through these pieces, so
// the rules live in one place.

// The longest file name (bytes) the file systems we write to accept. A final
// name of at most this length is always writable by atomic_write: its
// temporary name is shortened to fit.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

// True for a name Windows reserves for a device (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9), compared as a whole and in any letter case: "con" and
// "Com1" are reserved, "lpt9.txt" and "COM10" are not (callers that care
// about an extension pass the part before it).
bool is_reserved_device_name(std::string_view name);

// True for the bidirectional controls (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069): invisible, they can make a file name read
// differently from what it is, so file names never keep them.
bool is_bidi_control(char32_t c);

// The longest prefix of a UTF-8 text of at most max_bytes bytes that ends at a
// character boundary.
std::string fit_name(std::string_view utf8, std::size_t max_bytes);

// The one cap of every file stem made from a name (a theme, a standard, a
// cabinet): the stem cut at a character boundary so that it and the
// `tail_bytes` its writer puts after it (extension, numbering suffix) make a
// file name of at most MAX_FILE_NAME_BYTES. A name of any length can then be
// saved; two names that differ only past the cut share a stem.
std::string fit_stem(std::string_view stem, std::size_t tail_bytes);

// A file-name component made from a design name: bidirectional controls are
// dropped; path separators, control characters and the characters <>:"|?*
// become `replacement`; leading and trailing spaces and dots are dropped; "",
// "." and ".." become `fallback`; a reserved device name before the first dot
// (CON, nul.txt, COM1, ...) gets an underscore there; the result is at most
// max_bytes bytes of UTF-8, cut at a character boundary.
std::string safe_name(std::string_view name, std::string_view fallback = "untitled",
                      char replacement = '_', std::size_t max_bytes = 120);

}  // namespace util
