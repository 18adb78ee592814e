/*
 * Turns the operations of machining setups into an ordered set of program files, with their names,
 * comments and a printable run sheet, and picks the post processor to use. Posts are read from a
 * folder, sorted, and one is chosen from a saved label, document hints or list position. sheet_ids
 * gives every setup a tag and sheet number, posting_order sorts these, and plan_files cuts the
 * result of block_order into files. The names built by file_stem and the pattern behind
 * is_morvel_program must stay in step, as must post_label and the label kept in the preferences.
 */
#include "morvel/cam/gcode_plan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/core/log.h"
#include "trade/naming.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::gcode_plan {

namespace fs = std::filesystem;

namespace {

// The value of a `key = value;` line of a post file: a double-quoted text
// (\" and \\ inside) or a bare word; none for another line.
std::optional<std::pair<std::string, std::string>> post_line(std::string_view line) {
    const std::string t = util::strip(line);
    const auto eq = t.find('=');
    // The split is at the first "=", so a value may itself hold "=". A line starting with "//" is
    // passed over even when it contains an assignment.
    if (eq == std::string::npos || t.rfind("//", 0) == 0) return std::nullopt;
    std::string key = util::strip(t.substr(0, eq));
    std::string rest = util::strip(t.substr(eq + 1));
    // The semicolon must be the last character, so a line with a trailing remark after it yields
    // none.
    if (key.empty() || rest.empty() || rest.back() != ';') return std::nullopt;
    rest = util::strip(rest.substr(0, rest.size() - 1));
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        std::size_t i = 1;
        bool closed = false;
        for (; i < rest.size(); ++i) {
            // A backslash takes the next character as it stands, whatever it is, so an escaped
            // quote does not end the text.
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (rest[i] == '"') {
                closed = true;
                break;
            } else {
                value += rest[i];
            }
        }
        // The order of the two tests matters: without a closing quote i equals rest.size(), and
        // substr(i + 1) would throw. With one, i stands on the quote and only blanks may follow.
        if (!closed || util::strip(rest.substr(i + 1)) != "") return std::nullopt;
    } else {
        value = rest;
    }
    return std::make_pair(key, value);
}

// These words end up in post_label, so changing one stops labels saved earlier from matching. A
// location not listed here, including the "folder" set by scan_post_folder, reads as "folder".
std::string where_of(std::string_view location) {
    if (location == "LocalLibraryLocation") return "local";
    if (location == "CloudLibraryLocation") return "cloud";
    if (location == "HostLibraryLocation") return "host";
    return "folder";
}

// Characters a file name may hold as they are; any other becomes "-".
std::string file_safe(std::string_view s) {
    // Works byte by byte, so the length is kept and a two-byte UTF-8 letter becomes "--".
    // file_stem relies on that for its length limit.
    std::string out;
    for (char c : s) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        out += keep ? c : '-';
    }
    return out;
}

const std::regex& program_pattern() {
    // <tag>_Sheet<nn>_<nn>_T<n>_<stage>[-<stage>...]; the tag as file_stem
    // leaves it (no leading "." so that no hidden file is named), the stages
    // by their keys (word characters and "_" alone, so none needs escaping).
    static const std::regex re = [] {
        // The alternatives come from the stage table, so a stage added there is recognised without
        // touching the pattern. The expression is built once, on the first call.
        std::string keys;
        for (const auto& row : op_kinds::STAGES) keys += (keys.empty() ? "" : "|") + std::string(row.key);
        return std::regex("[A-Za-z0-9_-][A-Za-z0-9._-]{0,49}_Sheet[0-9]{2,}_[0-9]{2,}_T[0-9]+_(" + keys + ")(-(" + keys +
                          "))*");
    }();
    return re;
}

// "<layout> / Sheet_<n>", the board's name perhaps followed by " (k)".
const std::regex& label_pattern() {
    // The first group is greedy, so a layout name that itself contains " / Sheet_1" is split at
    // the last such mark. Six digits at most keep std::stoi within int.
    static const std::regex re("(.+) / Sheet_([0-9]{1,6})( \\([0-9]+\\))?");
    return re;
}

}  // namespace

// 2000 cm per minute expressed per second, about 33.3.
double rapid_cm_per_s() { return 2000.0 / 60.0; }

// Looks at the folder itself, not its subfolders. A missing folder gives an empty list without a
// message, an unreadable file is logged and left out, and a listing that breaks off gives an empty
// list with a warning.
std::vector<PostRecord> scan_post_folder(const fs::path& folder, bool personal) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    // The error-code forms keep a failing directory from throwing. A failure ends the loop, and ec
    // is tested afterwards so that a partial listing is not taken for the whole.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (it->path().extension() == ".cps" && it->is_regular_file(fe)) files.push_back(it->path());
    }
    if (ec) {
        log::get_logger().warning("Post G-code: the post folder %s could not be read (%s)", folder.string(), ec.message());
        return {};
    }
    // Directory order is unspecified. Sorting by file name makes the result repeatable, and
    // sort_posts, being stable, keeps this order among posts with equal descriptions.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<PostRecord> out;
    for (const auto& f : files) {
        std::string text;
        try {
            // The throw lands in the catch below, so an oversized file is logged and skipped just
            // like one that cannot be read.
            if (fs::file_size(f) > (1u << 20)) throw std::runtime_error("larger than 1 MiB");
            text = util::read_file(f);
        } catch (const std::exception&) {
            log::step_failed("Post G-code: reading the post file " + f.string());
            continue;
        }
        PostRecord r;
        // Defaults for a file that sets neither value: "mill.cps" is then described as "mill" and
        // writes files ending in "nc".
        r.description = f.stem().string();
        r.extension = "nc";
        // The whole file is scanned and a later assignment replaces an earlier one. The key must
        // match exactly, so "var description = ..." has the key "var description" and does not
        // count.
        for (const auto& line : util::split(text, "\n")) {
            const auto kv = post_line(line);
            if (!kv) continue;
            if (kv->first == "description" && !kv->second.empty()) r.description = kv->second;
            if (kv->first == "vendor") r.vendor = kv->second;
            if (kv->first == "extension" && !kv->second.empty()) r.extension = kv->second;
        }
        r.personal = personal;
        r.file = f.filename().string();
        r.location = "folder";
        r.path = f.string();
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<PostRecord> sort_posts(std::vector<PostRecord> posts) {
    // Personal posts come first, then descriptions regardless of case. saved_post and default_post
    // take the first match, so this order decides between posts that match equally well.
    std::stable_sort(posts.begin(), posts.end(), [](const PostRecord& a, const PostRecord& b) {
        if (a.personal != b.personal) return a.personal;
        return util::lower(a.description) < util::lower(b.description);
    });
    return posts;
}

// For example "Mill [mill.cps] (folder)". saved_post compares this text exactly, so its format is
// also a storage format.
std::string post_label(const PostRecord& post) {
    return post.description + " [" + post.file + "] (" + where_of(post.location) + ")";
}

std::optional<std::size_t> saved_post(const std::vector<PostRecord>& posts, std::string_view saved) {
    if (saved.empty()) return std::nullopt;
    // Exact labels are tried over the whole list first, so that a looser match on an early post
    // cannot win over the exact label of a later one.
    for (std::size_t i = 0; i < posts.size(); ++i)
        if (post_label(posts[i]) == saved) return i;
    // The looser pass lets a plain description, file name or stem, in any case, stand for the
    // post. With several matches the first in the list wins.
    const std::string want = util::lower(std::string(saved));
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const auto& p = posts[i];
        for (const std::string& name : {p.description, p.file, fs::path(p.file).stem().string()})
            if (!name.empty() && util::lower(name) == want) return i;
    }
    return std::nullopt;
}

// Gives a message only when a non-empty saved value matches no post. It goes through saved_post,
// so it agrees with default_post on what counts as known.
std::optional<std::string> unknown_post_line(const std::vector<PostRecord>& posts, std::string_view saved) {
    if (saved.empty() || saved_post(posts, saved)) return std::nullopt;
    std::vector<std::string> labels;
    for (const auto& p : posts) labels.push_back(util::escape_controls(post_label(p)));
    return util::format("\"post\" is \"%s\", which names none of the posts: %s", util::escape_controls(std::string(saved)),
                        labels.empty() ? std::string("(no post processors found)") : util::join(labels, "; "));
}

// Returns the index of the chosen post and the reason for it. The order of the tests is the order
// of preference, and an empty list is the one case without an index.
std::pair<std::optional<std::size_t>, std::string> default_post(const std::vector<PostRecord>& posts,
                                                                const std::vector<std::string>& hints,
                                                                std::string_view saved_label) {
    if (posts.empty()) return {std::nullopt, "none"};
    if (const auto i = saved_post(posts, saved_label)) return {*i, "saved choice"};
    // The hints are in order of preference: an earlier hint wins even if a later one matches a
    // post nearer the front. Unlike a saved name, a hint must match in case too.
    for (const auto& h : hints) {
        if (h.empty()) continue;
        for (std::size_t i = 0; i < posts.size(); ++i)
            if (posts[i].description == h || fs::path(posts[i].file).stem().string() == h)
                return {i, "used last in this document"};
    }
    for (std::size_t i = 0; i < posts.size(); ++i)
        if (posts[i].personal) return {i, "your own post"};
    return {0, "first in the list"};
}

fs::path prefs_path() { return util::settings_dir() / "gcode_prefs.json"; }

// Each field is read on its own, so a missing key or a value of the wrong type leaves just that
// field at its default. A missing file gives all defaults without a message.
PostPrefs load_prefs() {
    PostPrefs p;
    const auto path = prefs_path();
    std::error_code ec;
    if (!fs::exists(path, ec)) return p;
    try {
        const auto j = util::read_json_file(path);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        if (auto it = j.find("post"); it != j.end() && it->is_string()) p.post = it->get<std::string>();
        auto flag = [&](const char* key, bool& out) {
            if (auto it = j.find(key); it != j.end() && it->is_boolean()) out = it->get<bool>();
        };
        flag("split_final", p.split_final);
        flag("generate", p.generate);
        flag("open_folder", p.open_folder);
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading " + path.string());
        // A fresh value rather than p, so that nothing half read is returned.
        return PostPrefs{};
    }
    return p;
}

// The keys must be the ones load_prefs looks up, since it passes over an unknown name silently. A
// failed write is logged and reported as false.
bool save_prefs(const PostPrefs& prefs) {
    util::OrderedJson j;
    j["post"] = prefs.post;
    j["split_final"] = prefs.split_final;
    j["generate"] = prefs.generate;
    j["open_folder"] = prefs.open_folder;
    // A folder that cannot be made fails the write, which says so.
    util::make_folders(prefs_path().parent_path());
    const auto w = util::atomic_write(prefs_path(), util::compact_json(j));
    if (!w) log::get_logger().warning("Post G-code: the preferences were not saved (%s)", w.error);
    return static_cast<bool>(w);
}

bool is_morvel_program(std::string_view name) {
    // The whole name has to match and the pattern has no file extension, so callers pass the stem,
    // without ".nc".
    return std::regex_match(name.begin(), name.end(), program_pattern());
}

std::string escaped_name(std::string_view name) {
    std::string out;
    for (const char ch : name) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and fall under the c <
        // 0x20 test. The cast lets such bytes through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) out += util::format("\\x%02X", static_cast<int>(c));
        else out += ch;
    }
    return out;
}

// Returns one id per name, in the given order. A board label yields its layout's tag and its
// number; another name becomes a tag of its own with sheet 0, which the rest of the code reads as
// "not a nested sheet".
std::vector<SheetId> sheet_ids(const std::vector<std::string>& setup_names) {
    std::vector<std::string> nests;
    std::vector<std::optional<std::pair<std::string, int>>> parsed;
    std::vector<std::string> names;
    // Escaping comes before matching because "." in the label pattern does not match a line break,
    // so a layout name holding one would not be recognised as a board.
    for (const auto& raw : setup_names) names.push_back(escaped_name(raw));
    for (const auto& n : names) {
        std::smatch m;
        if (std::regex_match(n, m, label_pattern())) {
            parsed.emplace_back(std::make_pair(m[1].str(), std::stoi(m[2].str())));
            nests.push_back(m[1].str());
        } else {
            parsed.emplace_back(std::nullopt);
        }
    }
    std::map<std::string, std::string> tag_of;
    // Tags are asked for over all layouts together, not one at a time, so that they can be told
    // apart. The at() below needs every layout to come back from this call.
    for (auto& [nest, tag] : naming::unique_tags(nests)) tag_of[nest] = tag;
    std::vector<SheetId> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (parsed[i]) {
            out.push_back({tag_of.at(parsed[i]->first), parsed[i]->second, parsed[i]->first});
        } else {
            out.push_back({naming::safe_stem(names[i], {.default_stem = "Setup", .max_len = 40}), 0, names[i]});
        }
    }
    // Unique by construction: a setup whose files would take the names of an
    // earlier one's (the same board twice, names alike in their first 40
    // characters) gets its tag told apart by "-2", "-3", ...
    const ToolRecord any{};
    // Holds whole stems rather than tags. The sequence, tool and stage are fixed, so only tag and
    // sheet count: boards 1 and 2 of a layout keep the same tag, while a second board 1 gets a new
    // one.
    std::set<std::string> used;
    for (auto& id : out) {
        std::string tag = id.tag;
        for (int n = 2; !used.insert(file_stem(tag, id.sheet, 0, any, "")).second; ++n) {
            const std::string suffix = "-" + std::to_string(n);
            // file_stem keeps 40 characters of the tag, so the suffix must fit inside them. A
            // 40-character tag is cut to 38 before "-2"; appended whole, the suffix would be cut
            // off again and the loop would not end. Each try starts from id.tag, so "-3" replaces
            // "-2".
            tag = id.tag.substr(0, 40 - std::min<std::size_t>(40, suffix.size())) + suffix;
        }
        id.tag = tag;
    }
    return out;
}

// Returns indices into ids, sorted by tag, then layout, then sheet. Layout A sheet 2, B sheet 1, A
// sheet 1, tagged alike, gives 2, 0, 1.
std::vector<std::size_t> posting_order(const std::vector<SheetId>& ids) {
    std::map<std::string, std::size_t> first_seen;
    // emplace leaves an existing entry alone, so each layout keeps the index of its first setup.
    for (std::size_t i = 0; i < ids.size(); ++i) first_seen.emplace(ids[i].nest, i);
    std::vector<std::size_t> order(ids.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = ids[a];
        const auto& y = ids[b];
        if (x.tag != y.tag) return x.tag < y.tag;
        // Layouts that share a tag are kept apart here, in order of appearance, before their sheet
        // numbers are compared. Otherwise their boards would interleave.
        const auto fx = first_seen.at(x.nest), fy = first_seen.at(y.nest);
        if (fx != fy) return fx < fy;
        return x.sheet < y.sheet;
    });
    std::vector<bool> seen(ids.size(), false);
    for (auto i : order) {
        if (i >= ids.size() || seen[i]) throw std::logic_error("posting_order: not a permutation");
        seen[i] = true;
    }
    return order;
}

Stage stage_of(std::string_view op_name) { return op_kinds::stage_of_name(op_name); }

bool is_final_stage(Stage stage) { return op_kinds::is_final(stage); }

// The "-" is the separator program_pattern expects between stages. An empty list gives an empty
// text, for which file_stem puts in the key of Stage::Other.
std::string stages_key(const std::vector<Stage>& stages) {
    std::string out;
    for (const Stage s : stages) out += (out.empty() ? "" : "-") + std::string(op_kinds::key(s));
    return out;
}

// Counts changes between neighbours in the order given; loading the first tool is not counted.
// Tools 1, 1, 2, 1 give 2.
int tree_tool_changes(const std::vector<OpRecord>& records) {
    int n = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (!(records[i].tool == records[i - 1].tool)) ++n;
    return n;
}

// Groups interior operations by tool and puts final-stage ones last in their given order. Interior
// A, interior B, final A, interior A becomes positions 0, 3, 1, 2.
std::vector<OpRecord> block_order(const std::vector<OpRecord>& records) {
    // Positions, so that the check below compares what was moved, not names.
    std::vector<std::size_t> order;
    std::vector<ToolRecord> tools;  // interior tools in order of first use
    for (const auto& r : records)
        if (!is_final_stage(r.stage) && std::find(tools.begin(), tools.end(), r.tool) == tools.end())
            tools.push_back(r.tool);
    // The inner loop runs over the records in order, so operations of one tool keep their relative
    // order.
    for (const auto& t : tools)
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!is_final_stage(records[i].stage) && records[i].tool == t) order.push_back(i);
    // Marks the border in order: positions below it must be interior, the others final.
    const std::size_t interior = order.size();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (is_final_stage(records[i].stage)) order.push_back(i);

    std::vector<bool> seen(records.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (i >= records.size() || seen[i]) throw std::logic_error("block_order: the plan is not a permutation");
        seen[i] = true;
        // True when the side of the border and the stage disagree, in either direction. The
        // function then throws instead of returning a plan that cuts in the wrong order.
        if ((k < interior) == is_final_stage(records[i].stage))
            throw std::logic_error("block_order: an interior operation follows the final stage");
    }
    // No index repeats by now, so an equal count proves that each operation is in the plan exactly
    // once.
    if (order.size() != records.size()) throw std::logic_error("block_order: the plan is not a permutation");

    std::vector<OpRecord> out;
    out.reserve(records.size());
    for (std::size_t i : order) out.push_back(records[i]);
    return out;
}

// Starts a new file whenever an operation may not join the last one. Interior A, interior B, final
// B, final B gives two files, the second holding all of B's work; with split_final it gives four,
// one for each final operation.
std::pair<std::vector<FilePlan>, std::vector<std::string>> plan_files(const std::vector<OpRecord>& items,
                                                                      bool split_final) {
    const auto ordered = block_order(items);
    std::vector<FilePlan> files;
    std::vector<std::string> notes;
    std::vector<bool> final_file;  // per file: whether it holds final-stage work
    for (const auto& r : ordered) {
        const bool fin = is_final_stage(r.stage);
        // The note is made per operation, not per file, and matches the clamping of the number to
        // 0 in file_stem.
        if (r.tool.number <= 0)
            notes.push_back(util::format("%s has no tool number - its file is named T0", r.name));
        bool join = false;
        if (!files.empty() && files.back().tool == r.tool) {
            if (!fin) join = !final_file.back();     // one interior block per tool
            else join = !split_final;                 // a final run of one tool, unless split
        }
        if (join) {
            files.back().items.push_back(r);
            // Marks a file that began as interior work, so that no interior operation can join it
            // after final work.
            if (fin) final_file.back() = true;
            continue;
        }
        FilePlan f;
        f.seq = static_cast<int>(files.size()) + 1;
        f.tool = r.tool;
        f.items.push_back(r);
        files.push_back(std::move(f));
        final_file.push_back(fin);
    }
    // Stages are listed once each, in the order they are cut, which is the form stages_key turns
    // into the stage part of a name.
    for (auto& f : files)
        for (const auto& r : f.items)
            if (std::find(f.stages.begin(), f.stages.end(), r.stage) == f.stages.end()) f.stages.push_back(r.stage);
    return {files, notes};
}

// Reports different tools that share one number, and tools whose number is 0 or less. The same
// tool used by many operations counts once, so repeated use is no conflict.
NumberConflicts number_conflicts(const std::vector<OpRecord>& items) {
    NumberConflicts out;
    std::map<int, std::vector<ToolRecord>> by_number;
    std::vector<ToolRecord> unnumbered;
    for (const auto& r : items) {
        if (r.tool.number > 0) {
            auto& v = by_number[r.tool.number];
            if (std::find(v.begin(), v.end(), r.tool) == v.end()) v.push_back(r.tool);
        } else if (std::find(unnumbered.begin(), unnumbered.end(), r.tool) == unnumbered.end()) {
            unnumbered.push_back(r.tool);
        }
    }
    for (const auto& [n, tools] : by_number) {
        if (tools.size() < 2) continue;
        for (const auto& t : tools) out.shared[n].push_back(tool_text(t));
    }
    for (const auto& t : unnumbered) out.unnumbered.push_back(tool_text(t));
    return out;
}

// Successive files with an equal tool need no change, as when split_final spreads one tool over
// several files.
int tool_changes(const std::vector<FilePlan>& files) {
    int n = 0;
    for (std::size_t i = 1; i < files.size(); ++i)
        if (!(files[i].tool == files[i - 1].tool)) ++n;
    return n;
}

// Tag "Kitchen A", sheet 1, sequence 2 and tool 3 give "Kitchen-A_Sheet01_02_T3_" and the stage.
// The widths are minimums, so sheet 100 prints in full, which the pattern allows for.
std::string file_stem(std::string_view tag, int sheet, int seq, const ToolRecord& tool, std::string_view stage) {
    std::string t = file_safe(tag.substr(0, 40));
    // An empty tag would not match program_pattern, and a leading "." would hide the file. The
    // prefix makes at most 45 characters, within the pattern's 50.
    if (t.empty() || t.front() == '.') t = "Setup" + t;
    return util::format("%s_Sheet%02d_%02d_T%d_%s", t, sheet, seq, tool.number > 0 ? tool.number : 0,
                        file_safe(stage.empty() ? op_kinds::key(Stage::Other) : stage));
}

// Gives each k a block of a hundred: k 3 and seq 7 make 307. Blocks stay apart as long as seq is
// at most 99.
int program_number(int k, int seq) { return k * 100 + seq; }

std::string sheet_name(std::string_view tag, int sheet) {
    return sheet > 0 ? util::format("%s_Sheet%02d", std::string(tag), sheet) : std::string(tag);
}

std::string program_comment(std::string_view tag, int sheet, int seq, int count, std::string_view layout) {
    std::string out = util::format("%s file %d/%d", sheet_name(tag, sheet), seq, count);
    if (!layout.empty()) out += " - " + std::string(layout);
    return out + ". " + WORK_ORIGIN_TEXT;
}

std::string tool_text(const ToolRecord& tool) {
    // The two escaped bytes are the UTF-8 diameter sign, and %g drops trailing zeros, so 6.0
    // prints as 6.
    std::string s = util::format("T%d \xC3\x98%g mm %s", tool.number, tool.dia_mm, tool.type);
    // A description that only says the size and kind again ("2.5 mm drill")
    // is not repeated.
    const auto bare = [](std::string t) {
        // Compares without the diameter sign, spaces or case, so "2.5 MM Drill" and "2.5 mm drill"
        // both become "2.5mmdrill" and the description is left out.
        t = util::replace(t, "\xC3\x98", "");
        std::string out;
        for (char c : t)
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    if (!tool.desc.empty() && bare(tool.desc) != bare(util::format("%g mm %s", tool.dia_mm, tool.type)))
        s += " (" + tool.desc + ")";
    return s;
}

// Without boards, headings follow the records; with boards, they follow the boards, and a record's
// line is written under the board whose setup name it carries.
std::string run_order_text(const std::vector<PostedFileRecord>& records, std::string_view title,
                           std::string_view label, const std::vector<std::string>& legend,
                           const std::vector<BoardRun>& boards) {
    std::string out = std::string(title) + "\n" + "Post: " + std::string(label) + "\n";
    for (const auto& l : legend) out += l + "\n";
    out += "\n";
    // A board by the one name its labels and nest map print; a setup that
    // is no nested sheet by its own.
    const auto heading = [](const SheetId& id, const std::string& setup) {
        return id.sheet > 0 ? sheet_name(id.tag, id.sheet) : setup;
    };
    int posted = 0;
    double total_min = 0.0;
    bool untimed = false;
    // Writes a line and also adds to the totals, so it must run once per record. Files not posted
    // add neither to the time nor to the "at least" mark, which a posted file without a time sets.
    const auto file_line = [&](const PostedFileRecord& r) {
        const std::string minutes = r.minutes ? util::format("%.1f min", *r.minutes) : std::string("? min");
        if (r.minutes && r.ok) total_min += *r.minutes;
        untimed = untimed || (r.ok && !r.minutes);
        out += util::format("  %02d  %s  %s  %s  %d op(s)  %s  %s\n", r.seq, r.file, r.tool, stages_key(r.stages),
                            static_cast<int>(r.ops.size()), minutes, r.ok ? "OK" : "NOT POSTED");
        posted += r.ok ? 1 : 0;
    };
    std::vector<std::string> uncut;
    const auto sheets = std::count_if(boards.begin(), boards.end(), [](const BoardRun& b) { return b.id.sheet > 0; });
    if (boards.empty()) {
        std::string setup;
        for (const auto& r : records) {
            // A heading is written at each change of setup, so the records must lie grouped by
            // setup or a heading would repeat.
            if (r.setup != setup) {
                setup = r.setup;
                out += util::format("%s (program %d..)\n  %s\n", heading({r.tag, r.sheet, r.nest}, setup),
                                    r.program - r.seq + 1, WORK_ORIGIN_TEXT);
            }
            file_line(r);
        }
    } else {
        for (const auto& b : boards) {
            bool first = true;
            for (const auto& r : records) {
                if (r.setup != b.setup) continue;
                // The first program of the block is worked back from the record: program 302 with
                // sequence 2 gives 301, which holds even if the first record listed is not the
                // first file.
                if (first)
                    out += util::format("%s (program %d..)\n  %s\n", heading(b.id, b.setup), r.program - r.seq + 1,
                                        WORK_ORIGIN_TEXT);
                first = false;
                file_line(r);
            }
            // Still true when no record matched, so a board without files is shown rather than
            // missing from the sheet.
            if (first) out += heading(b.id, b.setup) + " (nothing posted)\n";
            if (!b.not_cut_out.empty()) {
                out += util::format("  %s: %s\n", NOT_CUT_OUT, b.not_cut_out);
                uncut.push_back(b.id.sheet > 0 ? sheet_name(b.id.tag, b.id.sheet) : b.setup);
            }
            if (!b.trim_by_hand.empty()) out += util::format("  %s: %s\n", TRIM_BY_HAND, b.trim_by_hand);
        }
    }
    out += util::format("\n%d of %d file(s) posted.\n", posted, static_cast<int>(records.size()));
    if (posted > 0)
        out += util::format("Machining time: %s%.1f min.\n", untimed ? "at least " : "", total_min);
    if (!uncut.empty())
        out += util::format("%s: %d of %d board(s), their parts left in the board: %s\n", NOT_CUT_OUT,
                            static_cast<long long>(uncut.size()), static_cast<long long>(sheets), util::join(uncut, ", "));
    return out;
}

// Gives one line per distinct pair of labels and nest map, then a single closing line for the
// nests that have neither.
std::vector<std::string> documents_lines(const std::vector<NestDocuments>& nests, const fs::path& folder) {
    // Every file from the run sheet's own folder, wherever it lies, so that
    // the sheet still names it when the folders are moved or copied together.
    const fs::path here = folder.lexically_normal();
    auto shown = [&](const std::string& file) -> std::string {
        if (file.empty()) return "(none)";
        // The sheet is read line by line, so a path with a line break is shown escaped instead of
        // splitting its line.
        if (file.find_first_of("\r\n") != std::string::npos) return util::escape_controls(file);
        const fs::path p = fs::path(file).lexically_normal();
        const fs::path from = p.lexically_relative(here);
        // The relative path is empty when the roots differ, as with two Windows drives; the full
        // path is then shown. From /jobs/a/nc, the file /jobs/a/labels.pdf reads "../labels.pdf".
        if (p.is_absolute() == here.is_absolute() && !from.empty()) return from.generic_string();
        return p.string();
    };
    std::vector<std::string> out;
    std::vector<std::pair<std::string, std::string>> seen;
    std::vector<std::string> unknown;
    for (const auto& n : nests) {
        // Both must be missing to count as unknown. With just one of them, the line is still
        // written and the other shows "(none)".
        if (n.labels.empty() && n.nest_map.empty()) {
            if (std::find(unknown.begin(), unknown.end(), n.nest) == unknown.end()) unknown.push_back(n.nest);
            continue;
        }
        const std::pair<std::string, std::string> docs{n.labels, n.nest_map};
        if (std::find(seen.begin(), seen.end(), docs) != seen.end()) continue;
        seen.push_back(docs);
        out.push_back(util::format("Labels: %s  Nest map: %s", shown(n.labels), shown(n.nest_map)));
    }
    if (!unknown.empty())
        out.push_back("Nest cut as it stands in the design (no labels or nest map recorded on it): " +
                      util::escape_controls(util::join(unknown, ", ")));
    return out;
}

}  // namespace morvel::gcode_plan
