// The posting plan of a setup's operations: which machining stage each
// operation belongs to, the order of its tool blocks and how many tool
// changes an order costs. CAM preparation regroups a sheet's operations into
// tool blocks with it, and the posting of G-code follows the same plan, so
// that a file on the machine holds exactly one tool block.
//
// Stages. An operation's stage comes from the name CAM preparation gives it
// (op_kinds' rows), read once where the posting reads the operation from its
// setup and carried as its op_kinds::Stage: "Drill …" drill, "Cup mill …"
// cup, "Route pocket …" route, "Groove …" groove, "Common line …"
// common_line, "Cutout…" cutout, "Skin finish…" skin, "Tab removal…"
// tab_removal, anything else other. The last four of the named stages
// (common_line, cutout, skin, tab_removal) are the final stage: they cut
// through the board and free the parts, so nothing that needs the sheet
// whole (a hole, a pocket, a groove) may run after any of them.
//
// Tools are compared as their whole record (number, diameter, type and
// description): two library entries that differ in any of them are two
// tools, and a change between them is a tool change.
//
// Files. The Post G-code command posts one G-code file per tool block: the
// interior work of a tool in one file, then the final stage in tree order.
// A file is named "<board code>_<seq>_T<tool>_<stage>"
// ("Plywood-16mm-Grey_Sheet10_01_T3_drill"), the board code being the one
// the nest map and the part labels print; the same name is the NC program's
// name, which is how a later run knows the programs it may replace.
//
// Everything here is plain, but for the preferences file and the post-folder
// scan: the records carry the host objects only as handles that are passed
// through, never called.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/cam/cam.h"
#include "host/cam/post_library.h"
#include "morvel/pure/cam_rules/op_kinds.h"

namespace morvel::gcode_plan {

using op_kinds::Stage;

// A tool as the posting reads it (nc_post_tool::_tool_of): its number (0 when
// it has none), diameter in mm, type and description.
struct ToolRecord {
    int number = 0;
    double dia_mm = 0.0;
    std::string type = "tool";
    std::string desc = "unknown tool";
    bool operator==(const ToolRecord&) const = default;
};

// One operation of a setup: its name, strategy (the posting fills it; CAM
// preparation leaves it none), its tool, its stage and the operation.
struct OpRecord {
    std::string name;
    std::optional<std::string> strategy;
    ToolRecord tool;
    Stage stage = Stage::Other;
    host::Ptr<host::cam::Operation> ref;
};

// One post processor as the Post G-code command lists it: from the host's
// post library (`location` the library location's name, `config` the host's
// configuration when it was asked for) or from a post folder (`location`
// "folder", `path` the post file).
struct PostRecord {
    std::string description;
    std::string vendor;
    std::string extension;
    bool personal = false;
    std::string file;
    std::string location;
    std::optional<std::string> path;
    host::Ptr<host::cam::PostConfiguration> config;
};

// Which sheet of which nest a setup machines: `tag` names its files (the
// stock code, unique per nest within a run), `sheet` its board number (0
// for a setup that is no nested sheet), `nest` the nested layout's name.
struct SheetId {
    std::string tag;
    int sheet = 0;
    std::string nest;
    bool operator==(const SheetId&) const = default;
};

// One planned G-code file: its place in the setup's run order (from 1), its
// tool, its operations' stages (each once, in order) and its operations in
// posting order.
struct FilePlan {
    int seq = 0;
    ToolRecord tool;
    std::vector<Stage> stages;
    std::vector<OpRecord> items;
};

// What the Post G-code dialog starts from next time.
struct PostPrefs {
    std::string post;
    bool split_final = false;
    bool generate = true;
    bool open_folder = true;
    bool operator==(const PostPrefs&) const = default;
};

// One file a posting run tried to post.
struct PostedFileRecord {
    int sheet = 0;
    std::string tag;
    std::string nest;
    int program = 0;
    int seq = 0;
    std::string file;
    std::string setup;
    std::string tool;
    std::vector<Stage> stages;
    std::vector<std::string> ops;
    std::optional<double> minutes;
    bool ok = false;
};

struct NumberConflicts {
    std::map<int, std::vector<std::string>> shared;  // number -> the tools' texts
    std::vector<std::string> unnumbered;             // tools without a number
};

// ---- post processors -------------------------------------------------------------

// The rapid speed the time estimate assumes: 20 m/min in cm/s.
double rapid_cm_per_s();

// The post files (*.cps) of a folder, sorted by file name: `description`,
// `vendor` and `extension` from the file's `description = ...;`,
// `vendor = ...;` and `extension = ...;` lines (else the stem, "" and
// "nc"), `location` "folder", `path` the file. A missing or unreadable
// folder gives an empty list; an unreadable file is left out with a
// warning in the log.
std::vector<PostRecord> scan_post_folder(const std::filesystem::path& folder, bool personal);

// Personal posts first, then by description without regard to ASCII case;
// stable. Never throws.
std::vector<PostRecord> sort_posts(std::vector<PostRecord> posts);

// "<description> [<file>] (<where>)": where is "local", "cloud", "host" or
// "folder" after the record's location. The file name makes labels of one
// list distinct: file names are unique within a location.
std::string post_label(const PostRecord& post);

// The post a saved choice names: the one whose label it is, else the first
// whose description, file name or file stem it is, letter case aside
// ("linuxcnc" names "LinuxCNC mill (RS-274) [linuxcnc.cps] (host)"). None
// for an empty choice or one that names no post.
std::optional<std::size_t> saved_post(const std::vector<PostRecord>& posts, std::string_view saved);

// The post to preselect and why: the one `saved_label` names (saved_post,
// "saved choice"); else the first whose description or file stem equals a
// hint ("used last in this document"); else the first personal post ("your
// own post"); else the first ("first in the list"). None for no posts.
std::pair<std::optional<std::size_t>, std::string> default_post(const std::vector<PostRecord>& posts,
                                                                const std::vector<std::string>& hints,
                                                                std::string_view saved_label = "");

// Why a saved choice that names no post cannot be posted with, in one line
// listing the posts there are by their labels ("\"post\" is \"linuxcnc2\", which
// names none of the posts: ..."); none for an empty choice or one that
// names a post.
std::optional<std::string> unknown_post_line(const std::vector<PostRecord>& posts, std::string_view saved);

// <settings>/gcode_prefs.json. A missing or unreadable file gives the
// defaults ({"", false, true, true}; the unreadable one with a warning);
// save writes compact JSON whole or not at all and tells whether it did.
std::filesystem::path prefs_path();
PostPrefs load_prefs();
bool save_prefs(const PostPrefs& prefs);

// ---- the plan ---------------------------------------------------------------------

// True only for a name of the form file_stem makes. NC programs it accepts
// are deleted before a run posts their operations again, so a name a user
// typed must not match: the whole name is matched.
bool is_morvel_program(std::string_view name);

// One identity per setup name, in order. A Prepare CAM label
// "<layout> / Sheet_<n>" (the board's name may carry a " (k)" the host
// added) gives nest = the layout, sheet = n and tag = the layout's stock
// code, a later nest of the same stock in the list getting "-2", "-3";
// any other name gives its safe stem as tag, sheet 0 and the name as nest.
// Names are escaped (escaped_name) before they are matched, so a line break
// in a layout's name neither hides its sheet number nor reaches a file. No
// two setups get the same files: a later one whose stems would repeat an
// earlier one's gets its tag told apart by "-2", "-3", ...
std::vector<SheetId> sheet_ids(const std::vector<std::string>& setup_names);

// The name with its control characters written out: "\n", "\r", "\t",
// else "\xNN".
std::string escaped_name(std::string_view name);

// The posting order: positions by tag, then nest (in order of first
// appearance), then sheet; stable. A permutation (checked).
std::vector<std::size_t> posting_order(const std::vector<SheetId>& ids);

// The stage of an operation's name (the table above); never throws.
Stage stage_of(std::string_view op_name);

// True for the stages that cut the parts free: common_line, cutout, skin and
// tab_removal.
bool is_final_stage(Stage stage);

// The stages' keys, each as given, joined by "-" ("groove-cutout"); "" for
// none.
std::string stages_key(const std::vector<Stage>& stages);

// How often the tool differs from the previous operation's, in the order
// given (loading the first tool is no change); 0 for no or one operation.
int tree_tool_changes(const std::vector<OpRecord>& records);

// The records in tool-block order: every operation of an interior stage,
// grouped per tool (tools in the order of their first interior use, the
// operations of one tool in tree order), then every final-stage operation in
// tree order. The result is checked to be a permutation of the input with
// no interior operation after a final one; a failed check throws
// std::logic_error (a fault of this module, never of the caller's data).
std::vector<OpRecord> block_order(const std::vector<OpRecord>& records);

// The G-code files of a setup, in posting order, and notes on them. The
// records are taken in block_order. Without `split_final` a file holds one
// run of operations with one tool: each interior tool block is a file, and
// the final stage's runs of one tool follow, the last interior block joining
// the first final run when both use the cutout's tool (as the machine would
// run them, without a tool change). With `split_final` every final-stage
// operation is a file of its own. `seq` counts from 1; a file's stages are
// its operations', each once, in order. A note names
// each operation without a tool number.
std::pair<std::vector<FilePlan>, std::vector<std::string>> plan_files(const std::vector<OpRecord>& items,
                                                                      bool split_final);

// Tool numbers used by different tools (number above 0, two or more
// distinct records), with their texts; and the texts of tools without a
// number, each once, in order of first use.
NumberConflicts number_conflicts(const std::vector<OpRecord>& items);

// How often a file's tool differs from the previous file's.
int tool_changes(const std::vector<FilePlan>& files);

// "<tag>_Sheet<sheet, 2 digits>_<seq, 2 digits>_T<number>_<stage>". Safe for
// a file name whatever the texts: characters other than ASCII letters,
// digits, ".", "_" and "-" become "-", and the tag is cut to 40 characters.
std::string file_stem(std::string_view tag, int sheet, int seq, const ToolRecord& tool, std::string_view stage);

// k x 100 + seq.
int program_number(int k, int seq);

// A sheet's name as its labels and nest map print it: the stock tag, then
// "Sheet" and the two-digit number after an underscore
// ("Laminated-MDF-18mm_Sheet01"); the tag alone for a setup that is no
// nested sheet (`sheet` 0).
std::string sheet_name(std::string_view tag, int sheet);

// Where the programs' X0 Y0 Z0 lies: CAM preparation makes the board the
// setup's stock and puts the origin on its corner, the frame of the DXF and
// the nest map.
inline constexpr const char* WORK_ORIGIN_TEXT = "Work origin X0 Y0 Z0: lower-left corner of the board, top face";

// "<sheet name> file <seq>/<count>", then " - <layout>" when the layout's
// name is given, then ". <WORK_ORIGIN_TEXT>".
std::string program_comment(std::string_view tag, int sheet, int seq, int count, std::string_view layout = {});

// "T<number> Ø<dia> mm <type> (<desc>)"; the description and its brackets
// are left out when it is empty.
std::string tool_text(const ToolRecord& tool);

// One setup of a posting run, in posting order, as the run sheet lists it:
// `not_cut_out` says why its parts stay in the board ("" when a cut-out of
// it was posted, or it is no nested sheet); `trim_by_hand` what its tab
// removal leaves on its parts to trim by hand ("" for nothing).
struct BoardRun {
    SheetId id;
    std::string setup;  // escaped_name of the setup's name
    std::string not_cut_out;
    std::string trim_by_hand = {};
};

// The words that mark a board whose parts no posted file cuts free, in the
// run sheet and the summary.
inline constexpr const char* NOT_CUT_OUT = "NOT CUT OUT";
// The words that mark what a board's parts keep to trim by hand.
inline constexpr const char* TRIM_BY_HAND = "TRIM BY HAND";

// The run sheet RUN-ORDER.txt: the title, "Post: <label>", the legend
// lines, an empty line, then per setup its heading (a nested sheet by the
// one name its labels and nest map print; another setup by its name), the line of WORK_ORIGIN_TEXT and one line per record
// in posting order (seq, file, tool, stage, operation count, minutes or "?",
// OK or NOT POSTED); last the count of posted files. With `boards` every one
// of them is listed at its place in that order, one with nothing posted
// too ("(nothing posted)"), each left uncut with a line "NOT CUT OUT:
// <why>" under its files and each with stubs to trim a line "TRIM BY HAND:
// <what>", and the last lines count the boards left uncut.
std::string run_order_text(const std::vector<PostedFileRecord>& records, std::string_view title,
                           std::string_view label, const std::vector<std::string>& legend,
                           const std::vector<BoardRun>& boards = {});

// The cut list records on each nested layout it makes the labels and nest
// map it printed for it (the files' full paths), as attributes of the
// layout's component, so that the programs cut from the layout later can
// name them.
inline constexpr const char* DOCUMENTS_GROUP = "morvel.documents";
inline constexpr const char* LABELS_ATTRIBUTE = "labels";
inline constexpr const char* NEST_MAP_ATTRIBUTE = "nestMap";

// One nested layout whose sheets a run posts, with the documents its cut
// list recorded on it ("" where none is recorded).
struct NestDocuments {
    std::string nest;
    std::string labels, nest_map;
};
// The run sheet's lines naming them: one "Labels: <file>  Nest map: <file>"
// per distinct pair of documents, each file by its path from `folder`, the
// run sheet's own ("../../k_labels_1.pdf"); then, for the layouts with no
// record, one line naming them as the nests cut as they stand in the design.
std::vector<std::string> documents_lines(const std::vector<NestDocuments>& nests, const std::filesystem::path& folder);

}  // namespace morvel::gcode_plan
