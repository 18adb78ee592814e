// What every test binary shares: a private temporary folder per test, golden
// file comparison and running a program with its output captured.
//
// Fixed names in the shared temporary folder collide when two builds run
// their tests at once, so a test asks for its own folder here; the folder's
// name carries the process id and a counter, and it is removed (with what the
// test left in it) when the TempDir goes.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace morvel::test {

class TempDir {
public:
    // A new empty folder under the system's temporary folder; `tag` only
    // helps a person find it while the test runs.
    explicit TempDir(const std::string& tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A new unique folder that is not removed by itself (for fixtures that
// outlive one scope); callers remove it. It is made under `under` when that
// is given (a test's own TempDir, which then removes it), else under the
// system's temporary folder.
std::filesystem::path unique_temp_dir(const std::string& tag, const std::filesystem::path& under = {});

// The folder temporary folders are made in: the system's temporary folder
// ($TMPDIR when set). When TMPDIR names a folder that does not exist, one
// warning goes to standard error, TMPDIR is dropped from the environment (so
// the code under test and the programs it starts agree) and the system's own
// temporary folder is used.
std::filesystem::path temp_base();

// Points HOME, MORVEL_SETTINGS_DIR and MORVEL_LOG_DIR into a private
// temporary folder for the object's lifetime (and removes it afterwards),
// so that nothing a test does, nor any program it starts, writes into the
// home folder of whoever runs the tests. Every test program's main holds one;
// a test that needs other folders sets them itself.
class PrivateUserFolders {
public:
    PrivateUserFolders();
    ~PrivateUserFolders();
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A program of this build (morvel-host, orvane-nest, a benchmark): the file
// of that name in the folder of the running test program, which the build
// puts beside them, wherever the tests are run from.
std::filesystem::path build_program(const std::string& name);

// Sets (or, with a null value, unsets) an environment variable for a scope
// and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The path of a file of the source tree (relative to its root).
std::filesystem::path source_path(const std::string& relative);


// The regular files of a folder, sorted; empty when it is not a folder.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir);

// Compares `actual` with the golden file at `golden` (a path of the source
// tree relative to its root, or an absolute path). With MORVEL_UPDATE_GOLDEN=1
// in the environment the golden file is rewritten instead. Returns "" when
// equal, else a short account of the first difference (line number and both
// lines).
std::string golden_diff(const std::string& golden, const std::string& actual);

struct RunResult {
    int status = -1;     // the exit status; -1 when the program could not run or was killed
    int signal = 0;      // the signal that killed it, else 0
    std::string output;  // standard output (and standard error when merged)
    std::string errors;  // standard error when not merged
};

// Runs argv[0] with the arguments given, without a shell (no argument is
// ever read as shell syntax), in `cwd` when not empty; standard error joins
// standard output when `merge_stderr`, else it is kept apart in `errors`.
// Standard input is empty. A program that cannot be started gives status 127
// (-1 when no process could be made, after a few tries) and the reason in
// its output ("run_program: cannot ..."). A pipe or fork refused for a
// moment by a loaded machine is tried again.
RunResult run_program(const std::vector<std::string>& argv, bool merge_stderr = true,
                      const std::filesystem::path& cwd = {});

// How spawn_program starts a child: its standard output into the file `out`
// (written anew), else onto the caller's descriptor `out_fd` (a pipe's
// writing end, which the caller closes after the spawn); its standard error
// into the file `err`, else with its standard output. `close_fd` (a pipe's
// reading end) is closed in the child. The signals of `default_signals` are
// at their default action in the child whatever this process ignores, as a
// terminal's Ctrl-C (SIGINT, SIGTERM) or a shell's pipeline (SIGPIPE) finds
// them; with `file_limit` (bytes) its writes past that size fail (EFBIG), as
// a full disk fails them.
struct Spawn {
    std::vector<std::string> argv;  // argv[0] a path, no shell
    std::filesystem::path out, err;
    int out_fd = -1;
    int close_fd = -1;
    std::vector<int> default_signals;
    unsigned long long file_limit = 0;
};

// Starts the child of `how` with standard input from /dev/null and gives
// its process id without waiting for it (the caller waits); -1 when it could
// not be started. The file limit is set for the spawn alone, so this
// process must write nothing meanwhile.
int spawn_program(const Spawn& how);

// One word for a shell command line, quoted so that the shell reads it back
// unchanged. Only for the few tests that need a shell (a pipe, a redirect);
// everything else goes through run_program.
std::string shell_quote(const std::string& word);

// The python with ezdxf and PIL (the MORVEL_SYSTEM_PYTHON setting; the first
// python3 on PATH may have neither).
inline constexpr const char* SYSTEM_PYTHON = MORVEL_SYSTEM_PYTHON;

// A box on a PDF page, in points: its page (from 1), the page's height, and
// the box's lower-left corner and size (y up, as the PDF draws).
struct PdfBox {
    int page = 1;
    double page_height = 0.0;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
// The text poppler's pdftotext reads inside the box alone, in drawing order
// (-raw).
std::string pdf_box_text(const std::filesystem::path& pdf, const PdfBox& box);
// What zbar decodes in the box alone, rendered by pdftoppm at 300 dpi into
// `scratch` (a folder): the codes' texts, stripped; "" when none.
std::string pdf_box_codes(const std::filesystem::path& pdf, const PdfBox& box, const std::filesystem::path& scratch);

// The value of one "Name:   value" line of pdfinfo's output, or "".
std::string info_field(const std::string& output, const std::string& name);

// Whether every test dependency must be present: a test that lacks something
// scripts/install-deps.sh installs then fails, naming it. So it is unless
// MORVEL_TESTS_NEED_ALL_DEPS=0 says otherwise (a machine its owner knows to
// lack a reader; such a test then skips, and ctest counts it as skipped).
bool all_deps_required();

// Skips the test for want of something scripts/install-deps.sh installs, with
// `reason` (what is missing) as its message; fails with it instead where
// all_deps_required(). Only in a test body (it returns from it).
#define MORVEL_SKIP_FOR_WANT_OF(reason)                                                                        \
    do {                                                                                                        \
        const std::string morvel_skip_reason_ = std::string(reason) + " (scripts/install-deps.sh installs it)"; \
        if (::morvel::test::all_deps_required()) FAIL() << morvel_skip_reason_;                                \
        GTEST_SKIP() << morvel_skip_reason_;                                                                    \
    } while (0)

// The Khronos glTF validator (tests/node/check_glb.js) over `glb`: "" when it
// reads the file with no error, else its exit status, standard output and
// standard error, each whole, so that a failure names its cause. Where the validator is not
// installed in `readers` (the npm readers' folder), the reason, unless
// all_deps_required() is off (then "": the check is passed over).
std::string glb_problems(const std::filesystem::path& glb, const std::filesystem::path& readers = {});

// For a check inside a test that is passed over for want of something
// scripts/install-deps.sh installs: a failure with `reason` where
// all_deps_required(), else nothing (the rest of the test still counts).
#define MORVEL_PASSED_OVER_FOR_WANT_OF(reason) \
    do {                                       \
        if (::morvel::test::all_deps_required()) ADD_FAILURE() << (reason) << " (scripts/install-deps.sh installs it)"; \
    } while (0)

// G-code read by two independent readers. Either one's reason for being
// unavailable (not installed: scripts/install-deps.sh), or "" when both are;
// gcode-toolpath is looked for in `readers` (by default tests/node).
std::string gcode_readers_missing(const std::filesystem::path& readers = {});

// LinuxCNC's interpreter rs274 (found on PATH) over `file` with the tool
// table `tools`, in batch mode, with HOME in a folder of its own (it keeps
// the tool table's memory map there): its status and messages in `run`,
// the canonical machine calls it wrote in `canon`.
struct Rs274Run {
    RunResult run;
    std::string canon;
};
Rs274Run run_rs274(const std::filesystem::path& file, const std::filesystem::path& tools);

// One move as npm's gcode-toolpath reads it (tests/node/check_gcode.js), in
// the file's units; arcs (G2, G3) with their centre.
struct GcodeMove {
    std::string motion;
    int tool = 0;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, cx = 0, cy = 0;
    // The length fed along it (a helix's too).
    double length() const;
};
// The moves of `file`; none with the reader's reason in `error` when it
// fails.
std::vector<GcodeMove> gcode_moves(const std::filesystem::path& file, std::string& error);

// A drawn design file's text: one sketch "Base" on the XY plane holding the
// rectangles {x0, y0, x1, y1} (cm), no texts, no room.
std::string drawn_rectangles(const std::vector<std::array<double, 4>>& rects);

}  // namespace morvel::test
