// The Post G-code command (MorvelPostGcode): its dialog, its job, and the
// posting engine under them. The job reads the setups the user ticked,
// generates the toolpaths that are missing, plans one G-code file per tool
// block (morvel::gcode_plan), posts file after file through the machine's
// post processor (through a host NC program when the post comes from the
// post library, directly when it is a post file of a post folder), gives
// every file its planned name, writes RUN-ORDER.txt beside them and closes
// with one summary.
//
// Where files go: ~/Documents/Morvel_Takeoffs/GCode/<YYYYmmdd_HHMM>_<stem>,
// the first of that name, "_2", "_3", ... under which nothing exists, so
// that a second run in the same minute never overwrites the first's files.
//
// The accessors read the host's Manufacture data and turn an unreadable
// piece into a plain fallback (none, an empty list, a default record), each
// with a warning in the log; the posting reports what it expects to fail as
// lines (notes, attention) and records, and lets the rest reach the job,
// whose handler shows it in one message box and logs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/cam/cam.h"
#include "host/cam/nc_programs.h"
#include "host/cam/post_library.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/user_interface.h"
#include "morvel/cam/gcode_plan.h"

namespace morvel::nc_post_tool {

using host::Ptr;
namespace gp = morvel::gcode_plan;
namespace cam = host::cam;

// Identifier of the Post G-code command.
inline constexpr std::string_view CMD_ID = "MorvelPostGcode";
inline constexpr std::string_view TITLE = "Morvel G-code";
// Feed scale of the machining-time estimate, percent.
inline constexpr double FEED_SCALE_PCT = 100.0;
// How long toolpath generation is awaited, seconds (monotonic clock).
inline constexpr int GENERATE_TIMEOUT_S = 900;
// The pause between two looks at a running generation, seconds.
inline constexpr double GENERATE_POLL_S = 0.05;

namespace detail {
struct Location {
    std::string_view name;  // a member of host::cam::LibraryLocations, by name
    bool personal;
};
// The post-library locations queried, in order.
inline constexpr Location LOCATIONS[] = {
    {"LocalLibraryLocation", true}, {"CloudLibraryLocation", true}, {"HostLibraryLocation", false}};
}  // namespace detail

// The posts the dialog listed when it was last opened.
inline std::vector<gp::PostRecord> _posts;

// ---- CAM accessors -----------------------------------------------------------------

Ptr<host::core::Application> _app();
// The active document's Manufacture product; null without one or on a failure.
Ptr<cam::CAM> _cam();
// Its setups in browser order; empty for no product, and empty (never a
// part) when a read fails.
std::vector<Ptr<cam::Setup>> _setups(const Ptr<cam::CAM>& cam);
// "<i + 1>. <name>".
std::string _setup_label(std::size_t i, const Ptr<cam::Setup>& setup);

// The tool record of an operation's tool, from its parameters:
//  number  "tool_number" as a whole number when it is a number above 0
//          (a fraction is cut off), else 0;
//  dia_mm  "tool_diameter" (cm) x 10, 0.0 when it is no number;
//  type    "tool_type", "tool" when it is empty or missing;
//  desc    "tool_description" with surrounding blanks removed ("" when
//          missing).
// An operation without a tool gives {0, 0.0, "tool", "unknown tool"}; so does
// any failing read, which also leaves a warning with its trail in the log.
// Never throws.
gp::ToolRecord _tool_of(const Ptr<cam::Operation>& op);

// The setup's operations in tree order (allOperations; its top level when
// that cannot be read; else none). Never a part of a list.
std::vector<Ptr<cam::Operation>> _ops_of(const Ptr<cam::Setup>& setup);
// The operation's "hasToolpath", "isToolpathValid" or "isSuppressed"; `def`
// when it cannot be read (or the name is none of these).
bool _flag(const Ptr<cam::Operation>& op, std::string_view name, bool def = false);
// No toolpath, or one out of date (an unreadable validity counts as valid).
bool _needs_generation(const Ptr<cam::Operation>& op);
// The host's machining-time estimate in minutes; none when it gives none.
std::optional<double> _minutes(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops);
// The active document's name as a file-name stem (at most 40 characters,
// "Morvel_Job" when nothing usable is left).
std::string _doc_stem();
// This run's output folder (not created): the first free of
// <Documents>/Morvel_Takeoffs/GCode/<local time %Y%m%d_%H%M>_<stem>, ..._2, ...
std::filesystem::path _out_folder();

// ---- post processors ------------------------------------------------------------------

Ptr<cam::PostLibrary> _post_library();
// The milling posts of the three library locations, in location order.
std::vector<gp::PostRecord> _query_posts(bool with_configs = false);
// The posts of the product's personal, then generic post folder.
std::vector<gp::PostRecord> _folder_posts(const Ptr<cam::CAM>& cam);
// The library's posts sorted, with "library"; when it gives none, the post
// folders' sorted, with "folders".
std::pair<std::vector<gp::PostRecord>, std::string> _list_posts(const Ptr<cam::CAM>& cam, bool with_configs = false);
// The post the host used last: of the newest NC program with a post
// configuration, its description and its name (each when not empty).
std::vector<std::string> _host_hints(const Ptr<cam::CAM>& cam);

// ---- progress and toolpath generation --------------------------------------------------

namespace detail {
// One cancellable progress dialog for a whole run. Without a user interface
// (or when the dialog cannot be made) it shows nothing, still lets the host
// process its events, and never reports Cancel.
class Progress {
public:
    explicit Progress(const Ptr<host::core::UserInterface>& ui = nullptr, std::string_view title = TITLE);
    // Shows the message (and the value and maximum when given; a maximum
    // below 1 counts as 1), pumps the host's events once; false once the
    // user pressed Cancel.
    bool step(std::string_view message, std::optional<int> value = std::nullopt,
              std::optional<int> maximum = std::nullopt);
    bool cancelled() const;
    void hide();
    const Ptr<host::core::ProgressDialog>& dialog() const { return dlg_; }

private:
    Ptr<host::core::ProgressDialog> dlg_;
};
}  // namespace detail

// Generates the operations' toolpaths and waits for them (every 0.05 s, on
// the monotonic clock, up to GENERATE_TIMEOUT_S) on the progress dialog.
// True when there was nothing to do or generation completed; false when it
// could not start, was cancelled or ran out of time, with one line appended
// to `attention`.
bool _generate(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops,
               std::vector<std::string>& attention, detail::Progress* progress = nullptr);

// ---- posting one file --------------------------------------------------------------------

// A value for an NC-program parameter.
using NcValue = std::variant<std::string, bool, double>;
// Sets one parameter: its typed value, else its expression (a text quoted
// with its quotes doubled, a boolean as true/false, a number as its text).
// False when the collection has no such parameter or both writes fail.
bool _set_nc(const Ptr<cam::CAMParameters>& P, std::string_view name, const NcValue& value);

// The NC programs this command made earlier (is_morvel_program) whose every
// operation is among `op_ids` are deleted; the count deleted.
int _drop_superseded_programs(const Ptr<cam::CAM>& cam, const std::set<std::int64_t>& op_ids);

// A folder's entries with their modification time and size.
struct EntryStamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const EntryStamp&) const = default;
};
using Listing = std::map<std::string, EntryStamp>;
// Throws std::filesystem::filesystem_error when the folder cannot be listed.
Listing _listing(const std::filesystem::path& folder);

// The entry a post call produced: among the entries that are new or whose
// time or size changed since `before`, the first whose name without its
// extension is `stem` (ASCII case ignored); else the newest that begins with
// `stem` or `alt`; else the only changed entry, when it has the post's
// extension `ext`. None otherwise. Throws when the folder cannot be listed.
std::optional<std::string> _new_file(const std::filesystem::path& folder, const Listing& before, std::string_view stem,
                                     std::string_view ext = "", std::string_view alt = "");

// What a posting run knows of its output folder: its entries as listed when
// the run began, kept up to date with every entry the run's posts produced
// and its renames moved. A post is then checked by the entry it is expected
// to write, <stem>.<ext>, alone; the folder is listed again only when that
// entry is not new (posting would otherwise list the folder twice a file and
// grow with the square of the files).
struct RunFolder {
    std::filesystem::path path;
    Listing known;
};
// Throws std::filesystem::filesystem_error when the folder cannot be listed.
RunFolder _run_folder(const std::filesystem::path& folder);
// The entry a post produced, as _new_file finds it against what the run
// knows; what it finds is known afterwards. Throws when the folder has to be
// listed and cannot be.
std::optional<std::string> _produced_file(RunFolder& run, std::string_view stem, std::string_view ext = "",
                                          std::string_view alt = "");

struct PostResult {
    std::optional<bool> ok;  // none: NC programs unusable for this file
    std::optional<std::string> file;
};
// Through a new NC program named `stem` with the post configuration.
PostResult _post_nc_program(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops,
                            const std::string& stem, const std::string& prog, const std::string& comment,
                            RunFolder& folder, const Ptr<cam::PostConfiguration>& config,
                            std::vector<std::string>& notes);
// Directly, with the post file at `post_path` (whose files end in `ext`).
PostResult _post_direct(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops, const std::string& stem,
                        const std::string& prog, const std::string& comment, RunFolder& folder,
                        const std::string& post_path, std::vector<std::string>& notes, std::string_view ext = "");
// Gives the produced entry the name <stem><its extension, else ".nc">,
// replacing a file of that name; the produced name when the move fails.
std::string _rename(const std::filesystem::path& folder, const std::string& produced, const std::string& stem);
// The same, and the run knows the entry under its final name.
std::string _rename(RunFolder& run, const std::string& produced, const std::string& stem);

// ---- the posting run -----------------------------------------------------------------------

struct PostOptions {
    bool split_final = false;
    bool generate = true;
    detail::Progress* progress = nullptr;  // none: a silent one of its own
};
struct PostRun {
    std::vector<gp::PostedFileRecord> records;
    // Every setup read, in posting order, once the run got that far: a
    // nested sheet with parts and no posted cut-out says why.
    std::vector<gp::BoardRun> boards;
    std::vector<std::string> notes;
    std::vector<std::string> attention;
};
// Posts the setups into `folder` (created here): one file per planned tool
// block, in posting order. Expected failures are lines and records; an
// unexpected error reaches the caller, the files posted until then staying.
PostRun post_setups(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Setup>>& setups, const gp::PostRecord& post,
                    const std::filesystem::path& folder, const PostOptions& opt = {});

// The operation's strategy as text; "" when it cannot be read.
std::string _strategy(const Ptr<cam::Operation>& op);

namespace detail {
// How a folder is shown in the file browser: `xdg-open FOLDER`, started
// without a shell and not waited for. Headless (no display) nothing is
// started. Every request is recorded for tests and the driver.
std::vector<std::filesystem::path>& opened_folders();
}  // namespace detail
// Shows the folder in the system's file browser; a failure is logged.
void _open_folder(const std::filesystem::path& folder);

// ---- the command ----------------------------------------------------------------------------

class PostGcodeExecuteHandler : public host::core::CommandEventHandler {
public:
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class PostGcodeCreatedHandler : public host::core::CommandCreatedEventHandler {
public:
    void notify(const Ptr<host::core::CommandCreatedEventArgs>& args) override;
};

}  // namespace morvel::nc_post_tool
