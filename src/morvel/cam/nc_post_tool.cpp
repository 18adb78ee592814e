/*
 * Turns the ticked setups of the active document into G-code files, with a dialog in front and a
 * run sheet behind. The created handler fills the dialog; the execute handler reads the choices
 * back, lists the posts again and calls post_setups, which reads the operations, generates missing
 * toolpaths, plans the files and posts them one by one. A file goes through an NC program or,
 * where none can be set up, directly through the post. A RunFolder carries the folder's listing
 * from file to file, so that new output can be told from what was there before.
 */
#include "morvel/cam/nc_post_tool.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/fusion/design.h"
#include "morvel/pure/cam_rules/op_kinds.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/core/docket.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "trade/naming.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"
#include "util/write_watch.h"

// POSIX leaves this declaration to the program. It is the environment handed to xdg-open, which
// needs the display variables in it.
extern char** environ;

namespace morvel::nc_post_tool {

namespace core = host::core;
namespace fusion = host::fusion;
namespace fs = std::filesystem;
using util::format;

namespace {

// ---- tool parameters ---------------------------------------------------------------

// A number parameter's value, whether the library wrote it whole or with a
// fraction; none when it is missing or holds something else.
std::optional<double> number_of(const Ptr<cam::CAMParameters>& prm, const char* name) {
    auto p = prm->itemByName(name);
    if (!p) return std::nullopt;
    auto v = p->value();
    if (auto f = cam::FloatParameterValue::cast(v)) return f->value();
    if (auto i = cam::IntegerParameterValue::cast(v)) return static_cast<double>(i->value());
    return std::nullopt;
}

// Gives an empty string both when the parameter is missing and when it holds another kind of
// value, so a caller cannot tell the two apart. _tool_of replaces an empty type by "tool".
std::string text_of(const Ptr<cam::CAMParameters>& prm, const char* name) {
    auto p = prm->itemByName(name);
    if (!p) return "";
    if (auto s = cam::StringParameterValue::cast(p->value())) return s->value();
    return "";
}

// Wraps the operations, in the given order, in the host's collection, the form that the
// machining-time, generation and direct-post calls take. NC programs take the plain vector
// instead.
Ptr<core::ObjectCollection> collection_of(const std::vector<Ptr<cam::Operation>>& ops) {
    auto coll = core::ObjectCollection::create();
    for (const auto& op : ops) coll->add(op);
    return coll;
}

// ---- the dialog's texts ---------------------------------------------------------------

constexpr const char* T1 =
    "The machine's interpreter: the post processor that turns the toolpaths into G-code for your controller "
    "(Grbl, Mach3, ShopBot, Biesse, ...). Your personal posts are listed first.";
constexpr const char* T2 =
    "OFF: one file per tool - the cutout bit's grooves, the cutout and the tab removal share one file. ON: the "
    "cutout and the tab removal get files of their own (same tool, a pause between them).";
constexpr const char* T3 =
    "Generates only the operations of the ticked setups that have no toolpath or an out-of-date one. OFF: those "
    "operations are left out and named in the log.";
// Goes into a dialog text box that renders simple HTML, hence the tags. LEGEND goes into the plain
// text of RUN-ORDER.txt and must stay without them.
constexpr const char* HELP =
    "Every ticked setup is posted as <b>one G-code file per tool</b>: drills, hinge cups and grooves are grouped "
    "per tool, and the cutout and tab removal come last. A file name starts with its board - "
    "<code>Plywood-16mm-Grey_Sheet10</code>, the code the nest map and the part labels print - then the run "
    "order, tool and stage; RUN-ORDER.txt lists them sheet by sheet. Each file is also an NC program in the "
    "browser.";
constexpr const char* LEGEND =
    "Interior work (drills, cups, grooves) is grouped per tool; the cutout and the tab removal come last, in "
    "their tree order.";

}  // namespace

// ---- CAM accessors -----------------------------------------------------------------

Ptr<core::Application> _app() { return core::Application::get(); }

// Null stands for no document, no Manufacture data yet or a failed read; of these the failed read
// is logged. The dialog then shows its placeholder rows, and run_job refuses to post.
Ptr<cam::CAM> _cam() {
    try {
        auto doc = _app()->activeDocument();
        if (!doc) return nullptr;
        auto product = doc->products()->itemByProductType("CAMProductType");
        if (!product) return nullptr;
        return cam::CAM::cast(product);
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading the document's Manufacture data");
        return nullptr;
    }
}

// Keeps the host's order, and that order matters: the dialog adds one row per index, and run_job
// matches the ticked row numbers against a second call of this function. A failure half-way gives
// an empty list, not the setups read so far, so row numbers cannot refer to a cut-off list.
std::vector<Ptr<cam::Setup>> _setups(const Ptr<cam::CAM>& cam) {
    if (!cam) return {};
    try {
        std::vector<Ptr<cam::Setup>> out;
        auto all = cam->setups();
        const std::size_t n = all->count();
        for (std::size_t k = 0; k < n; ++k) out.push_back(all->item(k));
        return out;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading the setups");
        return {};
    }
}

// The index counts from 0 and the label from 1: index 2 with the name Sheet_3 gives "3. Sheet_3".
std::string _setup_label(std::size_t i, const Ptr<cam::Setup>& setup) {
    return format("%d. %s", static_cast<long long>(i + 1), setup->name());
}

// Builds the tool record by which the operations are planned into files. A null operation or one
// without a tool gives a default record without a log entry; a tool without parameters is logged
// as a failure and gives the same default.
gp::ToolRecord _tool_of(const Ptr<cam::Operation>& op) {
    try {
        if (!op) return {};
        auto tool = op->tool();
        if (!tool) return {};  // an operation made without a tool: no failure
        auto prm = tool->parameters();
        if (!prm) throw std::invalid_argument("the tool has no parameters");
        // Each field on its own: one that cannot be read falls back alone.
        gp::ToolRecord r;
        log::best_effort("Post G-code: reading a tool's number", [&] {
            const auto n = number_of(prm, "tool_number");
            // The range is checked before the cast because converting a double that does not fit
            // into an int is undefined. 3.0 gives 3, while a missing number, -1 or NaN gives 0;
            // 0.5 passes the check and is cut to 0 as well.
            r.number = n && std::isfinite(*n) && *n > 0 && *n < static_cast<double>(std::numeric_limits<int>::max())
                           ? static_cast<int>(std::trunc(*n))
                           : 0;
        });
        log::best_effort("Post G-code: reading a tool's diameter", [&] {
            const auto d = number_of(prm, "tool_diameter");
            // The host keeps lengths in centimetres, so a value of 0.6 becomes 6 mm. A missing or
            // non-finite diameter becomes 0.
            r.dia_mm = d && std::isfinite(*d) ? *d * 10 : 0.0;
        });
        log::best_effort("Post G-code: reading a tool's type", [&] {
            r.type = text_of(prm, "tool_type");
            if (r.type.empty()) r.type = "tool";
        });
        log::best_effort("Post G-code: reading a tool's description",
                         [&] { r.desc = util::strip(text_of(prm, "tool_description")); });
        return r;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading an operation's tool");
        return {};
    }
}

// Reads the setup's operations, with a second collection to fall back on when the first read
// throws. An empty first list is no failure and is returned as it is. The helper builds its vector
// afresh on each call, so a read that breaks off half-way leaves nothing behind to be mixed with
// the second one.
std::vector<Ptr<cam::Operation>> _ops_of(const Ptr<cam::Setup>& setup) {
    auto read = [](const Ptr<cam::Operations>& ops) {
        std::vector<Ptr<cam::Operation>> out;
        const std::size_t n = ops->count();
        for (std::size_t k = 0; k < n; ++k) out.push_back(ops->item(k));
        return out;
    };
    try {
        return read(setup->allOperations());
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading a setup's operations in tree order");
    }
    try {
        return read(setup->operations());
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading a setup's operations");
        return {};
    }
}

// Reads a yes/no property of an operation by its name, through a table of member pointers. A read
// that throws is logged and gives the caller's def. A name that is not in the table gives def
// without a log entry, so a new property needs its row here before it can be asked for.
bool _flag(const Ptr<cam::Operation>& op, std::string_view name, bool def) {
    using Getter = bool (cam::Operation::*)() const;
    static const std::pair<std::string_view, Getter> GETTERS[] = {{"hasToolpath", &cam::Operation::hasToolpath},
                                                                  {"isToolpathValid", &cam::Operation::isToolpathValid},
                                                                  {"isSuppressed", &cam::Operation::isSuppressed}};
    for (const auto& [n, get] : GETTERS) {
        if (n != name) continue;
        try {
            return ((*op).*get)();
        } catch (const std::exception&) {
            log::step_failed("Post G-code: reading " + std::string(name) + " of an operation");
            return def;
        }
    }
    return def;
}

// True for an operation with no toolpath or an out-of-date one. Validity that cannot be read
// counts as valid, so an operation known to have a toolpath is then posted, not generated again or
// left out. The test is used twice: to collect what to generate, and again when the files are
// planned.
bool _needs_generation(const Ptr<cam::Operation>& op) {
    return !_flag(op, "hasToolpath") || !_flag(op, "isToolpathValid", true);
}

// Estimates one file's operations together, with no time added for tool changes. The host answers
// in seconds, so 90 becomes 1.5 minutes. No estimate leaves the record without a time and has no
// bearing on whether the file counts as posted.
std::optional<double> _minutes(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops) {
    try {
        auto t = cam->getMachiningTime(collection_of(ops), FEED_SCALE_PCT, gp::rapid_cm_per_s(), 0.0);
        if (!t) return std::nullopt;
        return t->machiningTime() / 60.0;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: the machining-time estimate");
        return std::nullopt;
    }
}

std::string _doc_stem() {
    std::string name;
    try {
        if (auto doc = _app()->activeDocument()) name = doc->name();
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading the document's name");
    }
    // A name that could not be read is logged and arrives here empty, so the run still gets a
    // folder name. The limit of 40 also keeps a long document name from stretching the path.
    return naming::safe_stem(name, {.default_stem = "Morvel_Job", .max_len = 40});
}

// Finds a folder name that is not in use, from the local time to the minute and the document's
// name. A second run within the same minute gets the ending _2, a third _3. Nothing is created
// here, so the path shown in the dialog is a forecast: run_job asks again, and by then the minute
// may have changed.
fs::path _out_folder() {
    const fs::path base = util::documents_dir() / "Morvel_Takeoffs" / "GCode";
    const std::string seg = util::local_time_text("%Y%m%d_%H%M") + "_" + _doc_stem();
    for (int k = 1;; ++k) {
        const fs::path p = base / (k == 1 ? seg : seg + "_" + std::to_string(k));
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link also counts as a name
        // in use. A status that cannot be read counts as free, which ends the loop instead of
        // trying numbers for ever.
        const auto st = fs::symlink_status(p, ec);
        if (!fs::exists(st)) return p;
    }
}

// The active document's design; null when it has none (or it cannot be read,
// which is logged).
Ptr<fusion::Design> active_design() {
    Ptr<fusion::Design> design;
    log::best_effort("Post G-code: reading the design's nested layouts", [&] {
        if (auto doc = _app()->activeDocument())
            design = fusion::Design::cast(doc->products()->itemByProductType("DesignProductType"));
    });
    return design;
}

// The documents the cut list recorded on each nested layout the records'
// sheets come from, in posting order; a layout the design no longer holds,
// or one that holds no record, has none.
std::vector<gp::NestDocuments> _nest_documents(const std::vector<gp::PostedFileRecord>& records) {
    std::vector<gp::NestDocuments> out;
    std::set<std::string> seen;
    const auto design = active_design();
    for (const auto& r : records) {
        // Each nest is taken once, at its first record: Sheet_1 and Sheet_2 of one nest give one
        // entry. The sheet number is tested first, so a record that belongs to no nested sheet
        // does not mark its nest as seen.
        if (r.sheet <= 0 || !seen.insert(r.nest).second) continue;
        gp::NestDocuments d{r.nest, {}, {}};
        if (design)
            log::best_effort("Post G-code: reading the documents of " + r.nest, [&] {
                for (const auto& occ : design->rootComponent()->occurrences()->snapshot()) {
                    const auto comp = occ->component();
                    if (comp->name() != r.nest) continue;
                    if (auto a = comp->attributes()->itemByName(gp::DOCUMENTS_GROUP, gp::LABELS_ATTRIBUTE)) d.labels = a->value();
                    if (auto a = comp->attributes()->itemByName(gp::DOCUMENTS_GROUP, gp::NEST_MAP_ATTRIBUTE))
                        d.nest_map = a->value();
                    // The attributes sit on the component, which its occurrences share, so the
                    // first match is enough.
                    break;
                }
            });
        // The entry is added even when nothing was found or the read failed; its texts are then
        // empty.
        out.push_back(std::move(d));
    }
    return out;
}

// ---- post processors ------------------------------------------------------------------

Ptr<cam::PostLibrary> _post_library() {
    // Null when a link of the chain from the manager to the library is missing. _query_posts then
    // returns no posts, and _list_posts turns to the post folders.
    try {
        auto mgr = cam::CAMManager::get();
        if (!mgr) return nullptr;
        auto lib = mgr->libraryManager();
        return lib ? lib->postLibrary() : nullptr;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reaching the post library");
        return nullptr;
    }
}

// Collects the posts place by place, in the order of LOCATIONS. A place the host does not offer or
// cannot query is skipped, so it does not hide the others. A post whose description, vendor or
// extension cannot be read is dropped; one whose address cannot be read stays, without a file
// name. The host's configuration is attached only on request, and without it post_setups makes no
// NC programs.
std::vector<gp::PostRecord> _query_posts(bool with_configs) {
    std::vector<gp::PostRecord> out;
    auto lib = _post_library();
    if (!lib) return out;
    for (const auto& loc : detail::LOCATIONS) {
        const auto member = cam::libraryLocationByName(loc.name);
        if (!member) {
            log::get_logger().info("Post G-code: the host offers no post location %s", std::string(loc.name));
            continue;
        }
        std::vector<Ptr<cam::PostConfiguration>> configs;
        try {
            auto q = lib->createQuery(*member);
            // If the host refuses the filter, the query still runs and may list posts for other
            // work than milling.
            log::best_effort("Post G-code: filtering " + std::string(loc.name) + " for milling posts",
                             [&] { q->capability(cam::PostCapabilities::Milling); });
            configs = q->execute();
        } catch (const std::exception&) {
            log::step_failed("Post G-code: querying the posts of " + std::string(loc.name));
            continue;
        }
        for (const auto& c : configs) {
            if (!c) continue;
            gp::PostRecord r;
            try {
                r.description = c->description();
                r.vendor = c->vendor();
                r.extension = c->extension();
            } catch (const std::exception&) {
                log::step_failed("Post G-code: reading a post configuration");
                continue;
            }
            r.personal = loc.personal;
            log::best_effort("Post G-code: reading a post's address", [&] {
                // Keeps the last segment of the address: "posts\grbl.cps/" becomes
                // "posts/grbl.cps" and then "grbl.cps". An address without a slash is taken whole.
                std::string url = util::replace(c->url()->toString(), "\\", "/");
                while (!url.empty() && url.back() == '/') url.pop_back();
                const auto slash = url.rfind('/');
                r.file = slash == std::string::npos ? url : url.substr(slash + 1);
            });
            r.location = std::string(loc.name);
            if (with_configs) r.config = c;
            out.push_back(std::move(r));
        }
    }
    return out;
}

// Reads the personal folder and then the generic one from disk. Each has its own guard, so a
// folder that cannot be read costs only its own posts.
std::vector<gp::PostRecord> _folder_posts(const Ptr<cam::CAM>& cam) {
    std::vector<gp::PostRecord> out;
    if (!cam) return out;
    const std::pair<std::string (cam::CAM::*)() const, bool> folders[] = {{&cam::CAM::personalPostFolder, true},
                                                                          {&cam::CAM::genericPostFolder, false}};
    for (const auto& folder : folders) {
        const auto get = folder.first;
        const bool personal = folder.second;
        log::best_effort("Post G-code: reading a post folder", [&] {
            auto found = gp::scan_post_folder(((*cam).*get)(), personal);
            out.insert(out.end(), found.begin(), found.end());
        });
    }
    return out;
}

// The folders are read only when the library yields no post at all, so one list never mixes the
// two sources. The second member names the source, and the dialog tells the user when it was the
// folders.
std::pair<std::vector<gp::PostRecord>, std::string> _list_posts(const Ptr<cam::CAM>& cam, bool with_configs) {
    auto lib = gp::sort_posts(_query_posts(with_configs));
    if (!lib.empty()) return {std::move(lib), "library"};
    return {gp::sort_posts(_folder_posts(cam)), "folders"};
}

// Gathers the description and the name of the post used by the last listed NC program that has
// one. The walk stops at the first program that gives a text, so hints from different programs do
// not mix. The dialog hands them to default_post along with the saved choice.
std::vector<std::string> _host_hints(const Ptr<cam::CAM>& cam) {
    std::vector<std::string> hints;
    if (!cam) return hints;
    try {
        auto progs = cam->ncPrograms();
        // The index is tested before it is lowered, so an unsigned index visits count - 1 down to
        // 0 and an empty collection does not wrap round.
        for (std::size_t i = progs->count(); i-- > 0;) {
            log::best_effort("Post G-code: reading an NC program's post", [&] {
                auto c = progs->item(i)->postConfiguration();
                if (!c) return;
                if (auto d = c->description(); !d.empty()) hints.push_back(d);
                if (auto n = c->name(); !n.empty()) hints.push_back(n);
            });
            if (!hints.empty()) break;
        }
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading the NC programs");
    }
    return hints;
}

// ---- progress and toolpath generation --------------------------------------------------

namespace detail {

// Without a user interface, or when the dialog cannot be shown, dlg_ stays null and the object
// still works: step then only lets the host process its events, and cancelled answers false. dlg_
// is set last, after show has succeeded, so the other methods do not meet a half-made dialog.
Progress::Progress(const Ptr<core::UserInterface>& ui, std::string_view title) {
    if (!ui) return;
    try {
        auto d = ui->createProgressDialog();
        if (!d) return;
        d->isCancelButtonShown(true);
        d->show(title, "Starting...", 0, 1, 0);
        dlg_ = d;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: showing the progress dialog");
        dlg_ = nullptr;
    }
}

// Answers whether the work may go on: false once the user has pressed Cancel. The host's events
// are processed before the question, because the click has to reach the dialog before it can be
// reported. A value or maximum that is left out stays as it was.
bool Progress::step(std::string_view message, std::optional<int> value, std::optional<int> maximum) {
    if (dlg_) {
        log::best_effort("Post G-code: updating the progress dialog", [&] {
            // The maximum comes before the value so that the value is set within the new range. It
            // is held at 1 or more: a run with no files reports step 0 of 0, which becomes 0 of 1.
            if (maximum) dlg_->maximumValue(std::max(1, *maximum));
            if (value) dlg_->progressValue(*value);
            dlg_->message(message);
        });
    }
    log::best_effort("Post G-code: letting the host process its events", [] { core::doEvents(); });
    return !cancelled();
}

// A dialog that fails to answer counts as not cancelled, so a failed read does not break off a
// run.
bool Progress::cancelled() const {
    if (!dlg_) return false;
    try {
        return dlg_->wasCancelled();
    } catch (const std::exception&) {
        log::step_failed("Post G-code: asking the progress dialog for Cancel");
        return false;
    }
}

// Letting go of dlg_ makes a second call do nothing. This is needed because run_job hides the
// dialog before it throws a Refusal, and the handler that catches it hides it again.
void Progress::hide() {
    if (!dlg_) return;
    log::best_effort("Post G-code: hiding the progress dialog", [&] { dlg_->hide(); });
    dlg_ = nullptr;
}

}  // namespace detail

bool _generate(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops,
               std::vector<std::string>& attention, detail::Progress* progress) {
    // Nothing to generate is a success, and the host is not asked.
    if (ops.empty()) return true;
    detail::Progress own;
    detail::Progress& prog = progress ? *progress : own;
    // The doubled percent signs leave "%p%" in the message, in which the host's dialog replaces %p
    // by the percentage.
    const std::string msg = format("Generating %d toolpath(s)... %%p%%", static_cast<long long>(ops.size()));
    prog.step(msg, 0, 100);
    Ptr<cam::GenerateToolpathFuture> fut;
    try {
        fut = cam->generateToolpath(collection_of(ops));
        // Joins the path of a call that throws, so that a null handle is reported the same way and
        // not used in the loop below.
        if (!fut) throw std::runtime_error("the host gave no generation handle");
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: starting toolpath generation");
        attention.push_back(format("Toolpaths could not be generated (%s) - generate them in the browser first.", e.what()));
        return false;
    }
    auto& clock = util::clock();
    const double start = clock.monotonic();
    for (;;) {
        // Completion is asked before Cancel and before the time limit, so work that finished
        // during the last pause still counts. True means that the host has finished, not that each
        // toolpath came out valid; post_setups tests the operations again when it plans the files.
        // Each way to false has first put its reason in attention.
        if (fut->isGenerationCompleted()) return true;
        std::optional<int> pct;
        log::best_effort("Post G-code: reading the generation's progress", [&] {
            // Whole percent, cut down: 3 of 8 gives 300 / 8 = 37. The divisor is at least 1, so a
            // count of 0 operations does not divide by zero. If the read fails, pct stays empty
            // and the bar stays where it is.
            pct = fut->numberOfCompleted() * 100 / std::max(1, fut->numberOfOperations());
        });
        if (!prog.step(msg, pct, 100)) {
            attention.push_back("Toolpath generation cancelled - nothing was posted.");
            return false;
        }
        clock.sleep(GENERATE_POLL_S);
        // Measured on the monotonic clock, so setting the system time does not matter. Giving up
        // ends only the waiting: nothing here tells the host to stop, which is why the message
        // asks to post again once it finishes.
        if (clock.monotonic() - start > GENERATE_TIMEOUT_S) {
            attention.push_back(format("Toolpath generation took over %d min - post again once it finishes.",
                                       GENERATE_TIMEOUT_S / 60));
            return false;
        }
    }
}

// ---- posting one file --------------------------------------------------------------------

bool _set_nc(const Ptr<cam::CAMParameters>& P, std::string_view name, const NcValue& value) {
    // Tries two ways to write a parameter: through its typed value, then as an expression when the
    // types do not match, the host declines or the call throws. False means that the parameter
    // does not exist or that the second way failed too. _post_nc_program does not look at the
    // answer, so a parameter the host lacks does not stop a post.
    Ptr<cam::CAMParameter> p;
    try {
        p = P->itemByName(name);
    } catch (const std::exception&) {
        log::step_failed("Post G-code: looking up the NC-program parameter " + std::string(name));
        return false;
    }
    if (!p) return false;
    try {
        auto v = p->value();
        bool set = false;
        if (const auto* s = std::get_if<std::string>(&value)) {
            if (auto sv = cam::StringParameterValue::cast(v)) set = sv->value(*s);
        } else if (const auto* b = std::get_if<bool>(&value)) {
            if (auto bv = cam::BooleanParameterValue::cast(v)) set = bv->value(*b);
        } else if (const auto* d = std::get_if<double>(&value)) {
            if (auto fv = cam::FloatParameterValue::cast(v)) set = fv->value(*d);
        }
        if (set) return true;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: setting the NC-program parameter " + std::string(name) + " by value");
    }
    try {
        std::string expr;
        if (const auto* s = std::get_if<std::string>(&value)) {
            // A text expression stands in single quotes, and a quote inside it is doubled: 5'
            // board becomes '5'' board'. Undoubled, it would end the text early.
            expr = "'" + util::replace(*s, "'", "''") + "'";
        } else if (const auto* b = std::get_if<bool>(&value)) {
            expr = *b ? "true" : "false";
        } else {
            expr = util::repr(std::get<double>(value));
        }
        return p->expression(expr);
    } catch (const std::exception&) {
        log::step_failed("Post G-code: setting the NC-program parameter " + std::string(name));
        return false;
    }
}

// Deletes the earlier programs that this run would duplicate, and returns how many went. A program
// goes only when it has operations, all of them are in op_ids and its name is recognised by
// is_morvel_program. With op_ids {1, 2, 3}, a program over {1, 3} may go, while one over {3, 4}
// stays because operation 4 is not part of this run.
int _drop_superseded_programs(const Ptr<cam::CAM>& cam, const std::set<std::int64_t>& op_ids) {
    int count = 0;
    Ptr<cam::NCPrograms> progs;
    std::size_t n = 0;
    try {
        progs = cam->ncPrograms();
        n = progs->count();
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading the NC programs to replace");
        return 0;
    }
    // Goes backwards because deleting a program moves up those behind it; the lower indices still
    // to be visited stay right.
    for (std::size_t i = n; i-- > 0;) {
        Ptr<cam::NCProgram> p;
        try {
            p = progs->item(i);
        } catch (const std::exception&) {
            log::step_failed("Post G-code: reading the NC programs to replace");
            break;
        }
        if (!p) continue;
        log::best_effort("Post G-code: replacing an earlier NC program", [&] {
            std::set<std::int64_t> ids;
            for (const auto& op : p->operations()) ids.insert(op->operationId());
            // The empty set is a subset of every set, so without this line a program with no
            // operations would pass the next test. That test needs both ranges sorted, which
            // std::set provides.
            if (ids.empty()) return;
            if (!std::includes(op_ids.begin(), op_ids.end(), ids.begin(), ids.end())) return;
            if (!gp::is_morvel_program(p->name())) return;
            if (p->deleteMe()) ++count;
        });
    }
    return count;
}

// Takes a snapshot of the folder, each name with its time and size; comparing two of them shows
// what a post wrote. Errors on a single entry go into ec and do not throw, but a folder that
// cannot be opened does throw. Only regular files get a size.
Listing _listing(const fs::path& folder) {
    Listing out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::error_code ec;
        EntryStamp s;
        s.time = fs::last_write_time(e.path(), ec);
        if (e.is_regular_file(ec)) s.size = fs::file_size(e.path(), ec);
        out.emplace(e.path().filename().string(), s);
    }
    return out;
}

namespace {

// Picks the file a post has just written out of the entries that are new or carry another time or
// size. An equal stem, letter case aside, comes first; then the newest entry whose name starts
// with stem or alt; then a lone changed entry with the expected extension. Where none of these
// fits, it returns nothing, because a wrong pick would be renamed and recorded as the posted file.
std::optional<std::string> changed_entry(const Listing& before, const Listing& after, std::string_view stem,
                                         std::string_view ext, std::string_view alt) {
    std::vector<std::pair<std::string, EntryStamp>> changed;
    for (const auto& [name, stamp] : after) {
        auto it = before.find(name);
        if (it == before.end() || !(it->second == stamp)) changed.emplace_back(name, stamp);
    }
    const std::string want = util::lower(stem);
    for (const auto& [name, stamp] : changed)
        if (util::lower(fs::path(name).stem().string()) == want) return name;
    // Covers a post that adds to the name: for the stem Oak_Sheet1 the file oak_sheet1_a.nc has
    // another stem but starts alike. One of stem and alt is the planned file name and the other
    // the program number; the two ways of posting pass them in opposite order.
    std::vector<std::pair<std::string, EntryStamp>> cands;
    for (const auto& c : changed) {
        const std::string low = util::lower(c.first);
        if (util::startswith(low, want) || (!alt.empty() && util::startswith(low, util::lower(alt)))) cands.push_back(c);
    }
    if (!cands.empty()) {
        std::stable_sort(cands.begin(), cands.end(), [](const auto& a, const auto& b) { return a.second.time > b.second.time; });
        return cands.front().first;
    }
    if (changed.size() == 1 && !ext.empty() &&
        util::lower(fs::path(changed.front().first).extension().string()) == "." + util::lower(ext))
        return changed.front().first;
    return std::nullopt;
}

}  // namespace

// Compares with the caller's snapshot and leaves it as it is, whereas _produced_file also keeps
// the run's snapshot up to date.
std::optional<std::string> _new_file(const fs::path& folder, const Listing& before, std::string_view stem,
                                     std::string_view ext, std::string_view alt) {
    return changed_entry(before, _listing(folder), stem, ext, alt);
}

// The listing taken here is the baseline, so it has to be taken before the first post; a file
// already there counts as output only if its time or size changes later.
RunFolder _run_folder(const fs::path& folder) { return {folder, _listing(folder)}; }

// Finds the file just written and brings run.known up to date for the next one. If the expected
// stem.ext is there, new or changed, looking at that one file is enough, and the folder, which
// grows with each file, need not be listed. Otherwise the whole folder is compared.
std::optional<std::string> _produced_file(RunFolder& run, std::string_view stem, std::string_view ext,
                                          std::string_view alt) {
    if (!ext.empty()) {
        // The entry the post is expected to write, new or changed, is the
        // one _new_file would find first.
        const std::string name = std::string(stem) + "." + std::string(ext);
        std::error_code ec;
        const fs::path at = run.path / name;
        if (fs::is_regular_file(at, ec)) {
            EntryStamp s;
            s.time = fs::last_write_time(at, ec);
            if (!ec) s.size = fs::file_size(at, ec);
            const auto it = run.known.find(name);
            // ec is looked at once more because a time or size that could not be read gives a
            // stamp with no meaning; the full comparison below then decides.
            if (!ec && (it == run.known.end() || !(it->second == s))) {
                run.known[name] = s;
                return name;
            }
        }
    }
    Listing after = _listing(run.path);
    auto found = changed_entry(run.known, after, stem, ext, alt);
    // Replaced even when nothing was found, so an entry that fitted this file's search in no way
    // is not offered again as the output of the next.
    run.known = std::move(after);
    return found;
}

// Posts one file through an NC program of its own. The ok it returns has three states: no value
// when the program could not be made or did not take the post, so nothing was posted; false when
// posting failed; true when the host did not object. Only the first sends post_setups on to the
// direct way. The file found is a separate answer, since a host can report success without writing
// one.
PostResult _post_nc_program(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops,
                            const std::string& stem, const std::string& prog, const std::string& comment,
                            RunFolder& folder, const Ptr<cam::PostConfiguration>& config,
                            std::vector<std::string>& notes) {
    const std::vector<std::pair<std::string, NcValue>> params = {
        {"nc_program_filename", stem},
        {"nc_program_output_folder", util::replace(folder.path.string(), "\\", "/")},
        {"nc_program_openInEditor", false},
        {"nc_program_name", prog},
        {"nc_program_comment", comment},
    };
    Ptr<cam::NCProgram> program;
    try {
        auto input = cam->ncPrograms()->createInput();
        input->displayName(stem);
        input->operations(ops);
        for (const auto& [name, value] : params) _set_nc(input->parameters(), name, value);
        program = cam->ncPrograms()->add(input);
        if (!program) throw std::runtime_error("the host made no program");
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: creating the NC program " + stem);
        notes.push_back(format("%s: NC program not created (%s) - posting the operations directly", stem, e.what()));
        return {std::nullopt, std::nullopt};
    }
    // The name and the parameters are written once more on the finished program. A value that did
    // not carry over from the input would otherwise send the output to another name or folder.
    log::best_effort("Post G-code: naming the NC program " + stem, [&] { program->name(stem); });
    for (const auto& [name, value] : params)
        if (name != "nc_program_openInEditor") _set_nc(program->parameters(), name, value);
    try {
        // A plain refusal is turned into an exception, so that it takes the same path as a call
        // that throws.
        if (!program->postConfiguration(config)) throw std::runtime_error("the post configuration was not taken");
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: giving the NC program " + stem + " its post");
        notes.push_back(format("%s: the NC program refused the post (%s)", stem, e.what()));
        return {std::nullopt, std::nullopt};
    }
    std::string ext;
    // If this fails, ext stays empty and _produced_file goes straight to comparing the whole
    // folder.
    log::best_effort("Post G-code: reading the post's extension", [&] { ext = config->extension(); });
    bool ok = false;
    try {
        auto opts = cam::NCProgramPostProcessOptions::create();
        log::best_effort("Post G-code: asking the post to fail on a bad toolpath", [&] {
            opts->postProcessExecutionBehavior(cam::PostProcessExecutionBehaviors::PostProcessExecutionBehavior_Fail);
        });
        const auto r = program->postProcess(opts);
        // No answer counts as success here, because post_setups still demands that a file has
        // appeared. _post_direct takes no answer as a failure.
        ok = r.value_or(true);
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: posting " + stem);
        notes.push_back(format("%s: posting failed (%s)", stem, e.what()));
        return {false, std::nullopt};
    }
    return {ok, _produced_file(folder, stem, ext, prog)};
}

// Posts the operations without an NC program, using the path of the post itself. The host names
// the output after the program name, which here is the number, so prog is searched for as the stem
// and the planned stem as the alternative. For program 1001 and extension nc the search starts
// with 1001.nc, and post_setups then renames what was found.
PostResult _post_direct(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Operation>>& ops, const std::string& stem,
                        const std::string& prog, const std::string& comment, RunFolder& folder,
                        const std::string& post_path, std::vector<std::string>& notes, std::string_view ext) {
    try {
        auto input = cam::PostProcessInput::create(prog, post_path, folder.path.string(),
                                                   cam::PostOutputUnitOptions::DocumentUnitsOutput);
        log::best_effort("Post G-code: closing the editor for " + stem, [&] { input->isOpenInEditor(false); });
        log::best_effort("Post G-code: the comment of " + stem, [&] { input->programComment(comment); });
        const auto r = cam->postProcess(collection_of(ops), input);
        const bool ok = r.value_or(false);
        return {ok, _produced_file(folder, prog, ext, stem)};
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: posting " + stem + " directly");
        notes.push_back(format("%s: direct post failed (%s)", stem, e.what()));
        return {false, std::nullopt};
    }
}

// Gives the produced file its planned stem and keeps the extension the post chose, or .nc when
// there is none: 1001.tap becomes stem.tap. A failure is logged and the produced name returned, so
// the run goes on. The caller has to use the returned name and not assume the planned one.
std::string _rename(const fs::path& folder, const std::string& produced, const std::string& stem) {
    std::string ext = fs::path(produced).extension().string();
    if (ext.empty()) ext = ".nc";
    const std::string final_name = stem + ext;
    if (produced == final_name) return produced;
    try {
        // The run's record of its files learns the new name first.
        if (const std::string why = util::about_to_place(folder / final_name, folder / produced); !why.empty())
            throw std::runtime_error(why);
        const auto rename = [](const fs::path& from, const fs::path& to) {
            if (const std::string w = util::rename_in(from, to); !w.empty()) throw std::runtime_error(w);
        };
        if (util::lower(produced) == util::lower(final_name)) {
            // Only the letter case differs: on a file system that ignores it
            // both names are one file, so move through a name of its own.
            const fs::path tmp = folder / ("." + final_name + ".rename");
            rename(folder / produced, tmp);
            rename(tmp, folder / final_name);
        } else {
            rename(folder / produced, folder / final_name);
        }
        return final_name;
    } catch (const std::exception&) {
        log::step_failed("Post G-code: naming " + produced + " " + final_name);
        return produced;
    }
}

// Renames on disk and moves the entry in run.known along. Without that the next full comparison
// would see the new name as a new file and could take it for the output of the next post.
std::string _rename(RunFolder& run, const std::string& produced, const std::string& stem) {
    const std::string final_name = _rename(run.path, produced, stem);
    if (final_name != produced) {
        const auto it = run.known.find(produced);
        if (it != run.known.end()) {
            const EntryStamp s = it->second;  // a rename keeps the time and the size
            run.known.erase(it);
            run.known[final_name] = s;
        }
    }
    return final_name;
}

// ---- the posting run -----------------------------------------------------------------------

std::string _strategy(const Ptr<cam::Operation>& op) {
    // A strategy that cannot be read gives an empty text, so the operation stays in the plan.
    try {
        return op->strategy();
    } catch (const std::exception&) {
        log::step_failed("Post G-code: reading an operation's strategy");
        return "";
    }
}

// Does the whole run without asking the user anything. Up to the posting loop, a step that stops
// the run returns with no file records and the reason in attention. A Cancel inside the loop
// returns the records of the files already handled. The boards are filled in after the last file,
// so a run that stops early has none.
PostRun post_setups(const Ptr<cam::CAM>& cam, const std::vector<Ptr<cam::Setup>>& setups, const gp::PostRecord& post,
                    const fs::path& folder, const PostOptions& opt) {
    PostRun run;
    auto& notes = run.notes;
    auto& attention = run.attention;
    detail::Progress own;
    detail::Progress& prog = opt.progress ? *opt.progress : own;

    // Reading the setups.
    struct PerSetup {
        Ptr<cam::Setup> setup;
        std::vector<Ptr<cam::Operation>> ops;
    };
    std::vector<PerSetup> per_setup;
    std::vector<Ptr<cam::Operation>> to_generate;
    const int N = static_cast<int>(setups.size());
    for (int k = 1; k <= N; ++k) {
        if (!prog.step(format("Reading setup %d of %d...", k, N), k - 1, N)) {
            attention.push_back("Cancelled while reading the setups - nothing was posted.");
            return run;
        }
        const auto& setup = setups[static_cast<std::size_t>(k - 1)];
        PerSetup ps{setup, {}};
        // Suppressed operations are dropped here, so they are neither generated nor reported as
        // left out.
        for (const auto& op : _ops_of(setup))
            if (!_flag(op, "isSuppressed")) ps.ops.push_back(op);
        for (const auto& op : ps.ops)
            if (_needs_generation(op)) to_generate.push_back(op);
        per_setup.push_back(std::move(ps));
    }

    // Missing toolpaths.
    if (!to_generate.empty()) {
        const auto M = static_cast<long long>(to_generate.size());
        if (opt.generate) {
            if (!_generate(cam, to_generate, attention, &prog)) return run;
            notes.push_back(format("Generated %d toolpath(s) that were missing or out of date.", M));
        } else {
            std::vector<std::string> names;
            // At most eight names are listed; the number in the message still counts them all.
            for (std::size_t i = 0; i < to_generate.size() && i < 8; ++i) names.push_back(to_generate[i]->name());
            attention.push_back(
                format("%d operation(s) have no valid toolpath and are left out: %s", M, util::join(names, ", ")));
        }
    }

    // The output folder.
    RunFolder out;
    // Made only after reading and generating, so a run that stops before this point leaves no
    // empty folder behind. The listing has to come before the first post.
    try {
        if (const std::string w = util::make_folders(folder); !w.empty()) throw std::runtime_error(w);
        out = _run_folder(folder);
    } catch (const std::exception& e) {
        log::step_failed("Post G-code: creating " + folder.string());
        attention.push_back(format("G-code folder could not be created (%s): %s", e.what(), folder.string()));
        return run;
    }

    // The posting order.
    const auto& config = post.config;
    std::vector<std::string> names;
    for (const auto& ps : per_setup) names.push_back(ps.setup->name());
    auto ids = gp::sheet_ids(names);
    const auto order = gp::posting_order(ids);
    {
        // per_setup and ids belong together by index, so both are put in the new order in one go:
        // an order of {2, 0, 1} puts the third setup and its id first. Moving only one of them
        // would post boards under the names of others.
        std::vector<PerSetup> ps2;
        std::vector<gp::SheetId> ids2;
        for (auto i : order) {
            ps2.push_back(per_setup[i]);
            ids2.push_back(ids[i]);
        }
        per_setup = std::move(ps2);
        ids = std::move(ids2);
    }
    // A tag that differs from the plain stock tag of its nest was changed to keep two nests apart.
    // The set names each such tag once, however many sheets carry it.
    std::set<std::string> renamed;
    for (const auto& id : ids)
        if (id.sheet > 0 && id.tag != naming::stock_tag(id.nest)) renamed.insert(id.tag);
    if (!renamed.empty())
        notes.push_back(format("Two nests of the same stock were posted together; the later one is named %s - check "
                               "which boards those are on the nest map.",
                               util::join(std::vector<std::string>(renamed.begin(), renamed.end()), ", ")));

    // Earlier NC programs of the same operations.
    std::set<std::int64_t> all_ids;
    for (const auto& ps : per_setup)
        for (const auto& op : ps.ops)
            log::best_effort("Post G-code: reading an operation's id", [&] { all_ids.insert(op->operationId()); });
    // Only a post with a configuration is posted through NC programs, so without one the earlier
    // programs are left alone.
    if (config) {
        prog.step("Replacing earlier NC programs...");
        const int dropped = _drop_superseded_programs(cam, all_ids);
        if (dropped != 0) notes.push_back(format("%d earlier NC program(s) for the same operations replaced.", dropped));
    }

    // Planning.
    struct Job {
        Ptr<cam::Setup> setup;
        gp::SheetId id;
        // The setup's place in the posting order, from 1; together with the file's seq it makes
        // the program number.
        int k;
        gp::FilePlan file;
        // How many files this setup has, for the program comment.
        int count;
    };
    std::vector<Job> jobs;
    const int S = static_cast<int>(std::min(per_setup.size(), ids.size()));
    for (int k = 1; k <= S; ++k) {
        const auto& ps = per_setup[static_cast<std::size_t>(k - 1)];
        const auto& id = ids[static_cast<std::size_t>(k - 1)];
        if (!prog.step(format("Planning setup %d of %d...", k, S), k - 1, S)) {
            attention.push_back("Cancelled while planning - nothing was posted.");
            return run;
        }
        const std::string sname = ps.setup->name();
        std::vector<gp::OpRecord> items;
        for (const auto& op : ps.ops) {
            const std::string oname = op->name();
            // Tested again because generation can finish without a valid toolpath for each
            // operation, and because with generating switched off the invalid ones are still in
            // ps.ops.
            if (_needs_generation(op)) {
                attention.push_back(format("%s / %s: no valid toolpath - not posted.", sname, oname));
                continue;
            }
            // The operation travels along as ref, so that the posting loop can hand the planned
            // items back to the host.
            items.push_back({oname, _strategy(op), _tool_of(op), gp::stage_of(oname), op});
        }
        if (items.empty()) {
            attention.push_back(format("%s: nothing to post.", sname));
            continue;
        }
        auto [files, plan_notes] = gp::plan_files(items, opt.split_final);
        for (const auto& n : plan_notes) notes.push_back(format("%s: %s", sname, n));
        // Different tools under one number are raised for attention but do not stop the run; tools
        // without a number are only noted.
        const auto clash = gp::number_conflicts(items);
        for (const auto& [number, texts] : clash.shared)
            attention.push_back(format("%s: tool number T%d is used by %d different tools (%s) - the machine would load "
                                       "the wrong one. Renumber them in the tool library.",
                                       sname, number, static_cast<long long>(texts.size()), util::join(texts, ", ")));
        if (!clash.unnumbered.empty())
            notes.push_back(format("%s: tools without a number: %s", sname, util::join(clash.unnumbered, ", ")));
        notes.push_back(format("%s: %d tool change(s) in the tree order, %d in the posted files.", sname,
                               gp::tree_tool_changes(items), gp::tool_changes(files)));
        const int count = static_cast<int>(files.size());
        for (auto& f : files) jobs.push_back({ps.setup, id, k, std::move(f), count});
    }

    // Every file of the run under a name of its own, checked before anything
    // is posted: a later file would replace an earlier one.
    {
        // Maps each file stem to the setup that claimed it first. emplace leaves an existing entry
        // alone, so on a clash the message can name both setups. The stem has to be formed exactly
        // as in the posting loop, or this check would cover other names than those written.
        std::map<std::string, std::string> owner;
        for (const auto& job : jobs) {
            const std::string stem = gp::file_stem(job.id.tag, job.id.sheet, job.file.seq, job.file.tool,
                                                   gp::stages_key(job.file.stages));
            const auto [it, fresh] = owner.emplace(stem, job.setup->name());
            if (!fresh) {
                attention.push_back(format("%s: two files of the run would be named so (%s, %s) - nothing was posted.",
                                           stem, gp::escaped_name(it->second), gp::escaped_name(job.setup->name())));
                return run;
            }
        }
    }

    // Posting.
    const int T = static_cast<int>(jobs.size());
    for (int n = 1; n <= T; ++n) {
        const auto& job = jobs[static_cast<std::size_t>(n - 1)];
        const auto& f = job.file;
        const std::string stem = gp::file_stem(job.id.tag, job.id.sheet, f.seq, f.tool, gp::stages_key(f.stages));
        // Asked before the file is posted, so n - 1 files are done at this point: Cancel at file 3
        // of 7 reports 2 of 7.
        if (!prog.step(format("Posting file %d of %d: %s", n, T, stem), n - 1, T)) {
            attention.push_back(format("Cancelled after %d of %d file(s) - the rest were not posted.", n - 1, T));
            return run;
        }
        const int number = gp::program_number(job.k, f.seq);
        const std::string comment = gp::program_comment(job.id.tag, job.id.sheet, f.seq, job.count, job.id.nest);
        std::vector<Ptr<cam::Operation>> f_ops;
        for (const auto& r : f.items) f_ops.push_back(r.ref);
        PostResult res;
        if (config) res = _post_nc_program(cam, f_ops, stem, std::to_string(number), comment, out, config, notes);
        // This asks whether ok has a value, not whether it is true. No value, from a missing
        // configuration or a program that could not be set up, leads to the direct way. A false
        // from a post that ran and failed is kept, so the same file is not posted twice. With no
        // post path either, the file counts as failed.
        if (!res.ok) {
            if (post.path && !post.path->empty())
                res = _post_direct(cam, f_ops, stem, std::to_string(number), comment, out, *post.path, notes,
                                   post.extension);
            else
                res.ok = false;
        }
        bool ok = res.ok.value_or(false);
        const std::string file = res.file ? _rename(out, *res.file, stem) : stem;
        // Success without a file becomes a failure; the run sheet would otherwise list as posted a
        // file that is not in the folder.
        if (ok && !res.file) {
            notes.push_back(format("%s: the host reported success but no file appeared.", stem));
            ok = false;
        }
        gp::PostedFileRecord rec;
        rec.sheet = job.id.sheet;
        rec.tag = job.id.tag;
        rec.nest = job.id.nest;
        rec.program = number;
        rec.seq = f.seq;
        rec.file = file;
        rec.setup = gp::escaped_name(job.setup->name());
        rec.tool = gp::tool_text(f.tool);
        rec.stages = f.stages;
        for (const auto& r : f.items) rec.ops.push_back(r.name);
        rec.minutes = _minutes(cam, f_ops);
        rec.ok = ok;
        // Failed files are recorded as well, with ok false; the count in the summary and the
        // search for a cut-out below look at ok.
        run.records.push_back(std::move(rec));
        if (!ok) attention.push_back(format("%s was not posted.", stem));
    }
    prog.step("Writing the run sheet...", T, T);
    // Each board's parts are cut free by its cut-out: a nested sheet with
    // parts whose run posted none is named, with why where Prepare CAM
    // recorded it.
    const auto design = active_design();
    for (std::size_t k = 0; k < per_setup.size() && k < ids.size(); ++k) {
        gp::BoardRun b{ids[k], gp::escaped_name(per_setup[k].setup->name()), ""};
        // A board counts as cut out when one of its posted files holds the cutout stage; a file
        // that failed does not count. Records are matched by the escaped setup name, the form
        // stored in both places.
        const bool cut = std::any_of(run.records.begin(), run.records.end(), [&](const gp::PostedFileRecord& r) {
            return r.ok && r.setup == b.setup &&
                   std::find(r.stages.begin(), r.stages.end(), op_kinds::Stage::Cutout) != r.stages.end();
        });
        // A count that cannot be read stays 0 and is treated like a board without parts, which
        // needs no cut-out.
        std::size_t parts = 0;
        log::best_effort("Post G-code: counting the parts of " + b.setup, [&] { parts = per_setup[k].setup->models()->count(); });
        if (b.id.sheet > 0 && parts > 0 && !cut) {
            b.not_cut_out = machining_setup::_not_cut_out_why(design, b.id.nest, per_setup[k].setup->name());
            // run_job takes an empty text to mean that nothing is wrong, so a board without a
            // recorded reason needs one here.
            if (b.not_cut_out.empty()) b.not_cut_out = "no cut-out of this board was posted";
        }
        if (b.id.sheet > 0 && cut)
            b.trim_by_hand = gp::escaped_name(machining_setup::_board_note(design, b.id.nest, machining_setup::TRIM_BY_HAND_GROUP,
                                                                           per_setup[k].setup->name()));
        run.boards.push_back(std::move(b));
    }
    return run;
}

// ---- the folder ------------------------------------------------------------------------------

namespace detail {
// The list is created on first use and lives as long as the program. _open_folder adds to it
// before it looks for a display, so it also holds folders that were not shown.
std::vector<fs::path>& opened_folders() {
    static std::vector<fs::path> v;
    return v;
}
}  // namespace detail

// Shows the folder in the desktop's file manager without holding up the command. It needs an X11
// or Wayland display, and a variable that is set but empty counts as not set. A failure to start
// is logged and changes nothing about the run.
void _open_folder(const fs::path& folder) {
    detail::opened_folders().push_back(folder);
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w)) {
        log::get_logger().info("Post G-code: no display to show %s on", folder.string());
        return;
    }
    const std::string path = folder.string();
    char prog_name[] = "xdg-open";
    // The argument list takes pointers to writable characters, so the path is copied into a buffer
    // with its own terminator. No shell is involved, so a path with spaces stays one argument.
    std::vector<char> arg(path.begin(), path.end());
    arg.push_back('\0');
    char* argv[] = {prog_name, arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number instead of setting errno, so the message is made from
    // rc.
    if (rc != 0) {
        log::get_logger().warning("Post G-code: xdg-open could not be started for %s (%s)", path,
                                  std::error_code(rc, std::generic_category()).message());
        return;
    }
    // Not waited for; reaped when it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// ---- the command ----------------------------------------------------------------------------

namespace {

// A refusal: one message box, nothing written.
struct Refusal {
    std::string text;
};

// Fills the dialog when the command is opened. run_job later finds the inputs by their ids, the
// setups by row number and the post by its label, so ids, row order and label text have to agree
// between the two functions.
void build_dialog(const Ptr<core::CommandCreatedEventArgs>& args) {
    auto cmd = args->command();
    docket::attach(cmd);
    // Without this, starting another command while the dialog is open could carry out the posting.
    cmd->isExecutedWhenPreEmpted(false);
    log::best_effort("Post G-code dialog: its initial size", [&] { cmd->setDialogInitialSize(460, 420); });
    auto inputs = cmd->commandInputs();
    auto product = _cam();
    const auto setups = _setups(product);

    auto s_in = inputs->addDropDownCommandInput("gcSetups", "Setups to post", core::DropDownStyles::CheckBoxDropDownStyle);
    if (setups.empty()) {
        // Not ticked, and harmless if the user ticks it: run_job goes through the real setups and
        // finds none, which ends in a refusal.
        s_in->listItems()->add("No setups in this document", false);
    } else {
        for (std::size_t i = 0; i < setups.size(); ++i) s_in->listItems()->add(_setup_label(i, setups[i]), true);
    }

    const auto prefs = gp::load_prefs();
    std::string source = "none";
    if (product) {
        auto listed = _list_posts(product);
        _posts = std::move(listed.first);
        source = listed.second;
    } else {
        // Cleared so that posts listed for another document do not linger.
        _posts.clear();
    }
    const auto hints = product ? _host_hints(product) : std::vector<std::string>{};
    const auto [idx, why] = gp::default_post(_posts, hints, prefs.post);

    auto p_in = inputs->addDropDownCommandInput("gcPost", "Post processor", core::DropDownStyles::TextListDropDownStyle);
    p_in->tooltip(T1);
    if (_posts.empty()) {
        // A run started on this row finds no post of that label and is refused.
        p_in->listItems()->add("No post processors found", true);
    } else {
        // idx may be empty, and then no row is preselected. The label is what run_job later
        // compares, so both places have to build it with post_label.
        for (std::size_t i = 0; i < _posts.size(); ++i) p_in->listItems()->add(gp::post_label(_posts[i]), idx && *idx == i);
    }
    inputs->addBoolValueInput("gcSplitFinal", "Cutout stage in its own files", true, "", prefs.split_final)->tooltip(T2);
    inputs->addBoolValueInput("gcGenerate", "Generate missing toolpaths first", true, "", prefs.generate)->tooltip(T3);
    inputs->addBoolValueInput("gcOpen", "Open the folder when done", true, "", prefs.open_folder);
    const std::string info = format("Post preselected: %s%s. Files go to <code>%s</code>", why,
                                    source == "folders" ? " (read from the post folders)" : "", _out_folder().string());
    inputs->addTextBoxCommandInput("gcInfo", "", info, 3, true)->isFullWidth(true);
    inputs->addTextBoxCommandInput("gcHelp", "", HELP, 5, true)->isFullWidth(true);

    auto exec = std::make_shared<PostGcodeExecuteHandler>();
    cmd->execute().add(exec);
    // Keeps the handler alive after this function returns, until the execute event needs it.
    state::_handlers.push_back(exec);
}

// A missing box throws instead of reading as unticked; a silent false would change how the files
// are split and would be saved as the user's choice.
bool checked(const Ptr<core::CommandInputs>& inputs, const char* id) {
    auto b = core::BoolValueCommandInput::cast(inputs->itemById(id));
    if (!b) throw std::runtime_error(std::string("the dialog has no check box ") + id);
    return b->value();
}

// Carries the command from the dialog's values to the summary. The caller owns the progress
// object, and progress_out is set as soon as it exists, so the handler can still hide it when this
// function throws. Each Refusal is thrown before the preferences are saved and before a folder is
// made.
void run_job(const Ptr<core::CommandEventArgs>& args, detail::Progress*& progress_out,
             std::unique_ptr<detail::Progress>& progress) {
    auto app = _app();
    auto ui = app->userInterface();
    auto inputs = args->command()->commandInputs();
    auto product = _cam();
    if (!product) throw Refusal{"This document has no Manufacture data yet - run Prepare CAM first."};
    const auto setups = _setups(product);
    std::set<std::size_t> wanted;
    log::best_effort("Post G-code: reading the ticked setups", [&] {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById("gcSetups"));
        if (!dd) throw std::runtime_error("the dialog has no setup list");
        auto items = dd->listItems();
        for (std::size_t i = 0; i < items->count(); ++i)
            if (items->item(i)->isSelected()) wanted.insert(i);
    });
    std::vector<Ptr<cam::Setup>> chosen;
    for (std::size_t i = 0; i < setups.size(); ++i)
        if (wanted.count(i)) chosen.push_back(setups[i]);
    if (chosen.empty()) throw Refusal{"Tick at least one setup to post."};
    std::string label;
    log::best_effort("Post G-code: reading the chosen post", [&] {
        auto dd = core::DropDownCommandInput::cast(inputs->itemById("gcPost"));
        auto item = dd ? dd->selectedItem() : nullptr;
        if (item) label = item->name();
    });
    auto& clock = util::clock();
    const double t0 = clock.monotonic();

    progress = std::make_unique<detail::Progress>(ui);
    progress_out = progress.get();
    progress->step("Reading the post processors...");
    // Listed again, this time with the host's configurations, which posting through NC programs
    // needs. The label from the dialog serves as the key.
    const auto posts = _list_posts(product, true).first;
    std::vector<const gp::PostRecord*> matches;
    if (!label.empty())
        for (const auto& p : posts)
            if (gp::post_label(p) == label) matches.push_back(&p);
    if (matches.empty()) {
        progress->hide();
        throw Refusal{format("The post processor \"%s\" is no longer available - pick one again.", util::escape_controls(label))};
    }
    // Labels need not be unique. Taking the first match could post with another machine's post, so
    // two equal labels stop the run.
    if (matches.size() > 1) {
        progress->hide();
        throw Refusal{format("Two post processors are listed as \"%s\" - remove or rename one of them and pick again.", util::escape_controls(label))};
    }
    const gp::PostRecord post = *matches.front();
    // The post's label as text files and the summary show it: a description
    // from a post file cannot move a terminal's cursor or split a line.
    const std::string shown_label = util::escape_controls(label);
    const bool split = checked(inputs, "gcSplitFinal");
    const bool generate = checked(inputs, "gcGenerate");
    const bool open_after = checked(inputs, "gcOpen");
    // Saved before posting, so the choices are kept even if the run fails. The label is stored as
    // it is, not as shown_label, because it serves to find the post again.
    gp::save_prefs({label, split, generate, open_after});

    const fs::path folder = _out_folder();
    auto run = post_setups(product, chosen, post, folder, {.split_final = split, .generate = generate, .progress = progress.get()});

    // A board whose parts no posted file cuts free is no success: it is
    // named in the summary and on the run sheet, whose operator would
    // otherwise take every file for the whole job.
    bool uncut = false;
    for (const auto& b : run.boards) {
        const std::string board = b.id.sheet > 0 ? gp::sheet_name(b.id.tag, b.id.sheet) : b.setup;
        if (!b.not_cut_out.empty()) {
            uncut = true;
            run.attention.push_back(format("%s: %s - %s", board, gp::NOT_CUT_OUT, b.not_cut_out));
        }
        if (!b.trim_by_hand.empty()) run.attention.push_back(format("%s: %s - %s", board, gp::TRIM_BY_HAND, b.trim_by_hand));
    }
    // A board left uncut is reason enough for a run sheet even when no file was recorded. With
    // neither, no RUN-ORDER.txt is written.
    if (!run.records.empty() || uncut) {
        try {
            std::string doc_name;
            if (auto doc = app->activeDocument()) doc_name = doc->name();
            const std::string title = format("Morvel G-code - %s - %s", util::escape_controls(doc_name),
                                             util::local_time_text("%Y-%m-%d %H:%M"));
            std::vector<std::string> head{LEGEND};
            for (auto& line : gp::documents_lines(_nest_documents(run.records), folder)) head.push_back(std::move(line));
            const std::string text = gp::run_order_text(run.records, title, shown_label, head, run.boards);
            const auto w = util::atomic_write(folder / "RUN-ORDER.txt", text);
            // A failed write becomes a line for attention; the posted files stay, and the summary
            // is still shown.
            if (!w) throw std::runtime_error(w.error);
        } catch (const std::exception& e) {
            log::step_failed("Post G-code: writing RUN-ORDER.txt");
            run.attention.push_back(format("RUN-ORDER.txt not written (%s)", e.what()));
        }
    }
    progress->hide();
    long long posted = 0;
    for (const auto& r : run.records) posted += r.ok ? 1 : 0;
    std::vector<std::string> details;
    details.push_back(format("Posted %d of %d file(s) for %d setup(s) with %s in %.0f s.", posted,
                             static_cast<long long>(run.records.size()), static_cast<long long>(chosen.size()), shown_label,
                             clock.monotonic() - t0));
    details.push_back(format("Folder: %s", folder.string()));
    details.insert(details.end(), run.notes.begin(), run.notes.end());
    if (open_after && posted >= 1) _open_folder(folder);
    // Every line of the summary is one line, whatever the sheet and setup
    // names from the design hold.
    for (auto& line : details) line = util::escape_controls(line);
    for (auto& line : run.attention) line = util::escape_controls(line);
    // The lines are joined only after each was escaped; escaping the joined text would also turn
    // the breaks between them into visible characters.
    log::finish(ui, TITLE, util::join(details, "\n"), run.attention);
}

}  // namespace

void PostGcodeCreatedHandler::notify(const Ptr<core::CommandCreatedEventArgs>& args) {
    log::guard("Morvel G-code dialog", [&] { build_dialog(args); });
}

// Runs the job and sorts its outcome. A Refusal is an ordinary message and is not logged as an
// error; any other exception is logged with its trail and then shown. The user interface is
// fetched separately and may be null, in which case nothing is shown. progress is declared outside
// the try block so that shown still points to a living object in the catch blocks.
void PostGcodeExecuteHandler::notify(const Ptr<core::CommandEventArgs>& args) {
    log::guard("Morvel G-code", [&] {
        Ptr<core::UserInterface> ui;
        log::best_effort("Post G-code: reaching the user interface", [&] { ui = _app()->userInterface(); });
        detail::Progress* shown = nullptr;
        std::unique_ptr<detail::Progress> progress;
        try {
            run_job(args, shown, progress);
        } catch (const Refusal& r) {
            if (shown) shown->hide();
            if (ui) ui->messageBox(r.text, TITLE);
        } catch (...) {
            // The run ends here, perhaps with files posted: hide the progress,
            // log the failure with its trail and show it in one box.
            if (shown) shown->hide();
            const std::string trail = log::current_trail();
            log::get_logger().write(log::Level::Error, "Morvel G-code failed: " + trail);
            if (ui) log::best_effort("Post G-code: showing the failure", [&] {
                    ui->messageBox("Post G-code failed - files already posted stay in the folder:\n" + trail, TITLE);
                });
        }
    });
}

}  // namespace morvel::nc_post_tool
