// Files the user keeps are written whole or not at all, and file names made
// from design names are safe.
#pragma once

#include <cstddef>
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
// Never throws.
std::size_t remove_temporaries();
// True for a name this system gives its temporaries (".NAME.tmp-..."), which
// no finished run leaves behind.
bool is_temporary_name(const std::string& file_name);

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
    // `failed` when it cannot be made (`about` holds the reason). When taken,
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
