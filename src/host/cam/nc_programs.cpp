/*
 * Builds, keeps and posts NC programs. An input from createInput() is checked and consumed by
 * add(), which puts the resulting program into the shared CAM state; everything else reaches that
 * state through a weak pointer. Posting has two routes, from a program and directly from the CAM
 * product, and both fill one PostRequest and hand it to run_post(), which validates it, builds the
 * text and writes the file. Public calls consult the fault rules first, so a rule can settle the
 * answer before any state changes.
 */
#include "host/cam/nc_programs.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "host/cam/internal.h"
#include "host/cam/rs274.h"
#include "host/core/fault_helpers.h"
#include "host/core/controls.h"
#include "util/files.h"

namespace host::cam {

using core::detail::bad_argument;
using core::detail::failed;
using core::detail::nulled;
using core::detail::refused;
using core::detail::valued;

namespace detail {
namespace {

namespace fs = std::filesystem;


// A post result a fault rule fixes: a boolean, or null for "nothing".
struct Fixed {
    bool given = false;
    std::optional<bool> value;
};
// Three outcomes: without a Value rule `given` is false and the caller goes on; a rule with a
// boolean sets `given` and `value`; a rule with null sets `given` but leaves `value` empty. In the
// last two cases postProcess returns at once, so nothing is written and no post call is recorded.
Fixed fixed_result(const core::detail::Fault& f) {
    Fixed r;
    if (!f || f->effect != test::Effect::Value) return r;
    r.given = true;
    if (!f->value.is_null()) r.value = f->value.get<bool>();
    return r;
}

// `cam` must not be null: an expired setup->cam locks to null and would then compare equal to it.
// Callers get it from cam_of(), which throws instead of answering null. An empty list passes here
// and fails only when posted.
void check_operations(const std::vector<Ptr<Operation>>& ops, const std::shared_ptr<CamState>& cam) {
    for (const auto& op : ops) {
        if (!op || !op->isValid()) throw bad_argument("an NC program's operations must exist");
        auto setup = state_of(*op)->setup.lock();
        if (!setup || setup->cam.lock() != cam) throw bad_argument("the operation belongs to another document's CAM product");
    }
}

// A name the post may write as it is: one entry of the output folder, no
// path, nothing the safe-name rule would change.
bool plain_file_name(const std::string& name) {
    // The 200 characters are counted without the extension, which run_post appends afterwards. The
    // empty name is refused on its own, before safe_name is asked.
    return !name.empty() && name.size() <= 200 && util::safe_name(name, "", '_', 200) == name;
}

bool inches_for(PostOutputUnitOptions units) {
    if (units == PostOutputUnitOptions::InchesOutput) return true;
    if (units == PostOutputUnitOptions::MillimetersOutput) return false;
    // The document's units: millimetres unless the profile says inches.
    const auto& p = test::profile();
    // A missing key, a value that is not a string, or any text other than "in" and "inch" means
    // millimetres.
    auto it = p.find("document_units");
    return it != p.end() && it->is_string() && (*it == "in" || *it == "inch");
}

// Absent, non-string and empty entries all come back as "", so callers treat them alike as not
// set.
std::string profile_text(std::string_view key) {
    const auto& p = test::profile();
    auto it = p.find(key);
    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What both posting routes reduce to. The direct route leaves `program` empty and
// `continue_on_invalid` false, so there one invalid toolpath stops the post. `ops` shares
// ownership of the operation states, so they outlive the post even if an operation is deleted.
struct PostRequest {
    std::string route, program, number, comment, file_base, folder;
    PostFile post;
    bool inches = false, open_in_editor = false, continue_on_invalid = false;
    std::vector<std::shared_ptr<OperationState>> ops;
};

// The stand-in post processor: checks the request, writes the file whole
// (or, under the profile, another name, a stray file or nothing) and
// answers as the profile says. Every call is recorded, failed ones too.
std::optional<bool> run_post(CamState& cam, const PostRequest& rq) {
    // The record is filled before the try block, so a request that fails at the first check still
    // leaves its full details in post_calls.
    PostCall call;
    call.route = rq.route;
    call.program = rq.program;
    call.number = rq.number;
    call.comment = rq.comment;
    call.post = rq.post.file;
    call.folder = rq.folder;
    call.file = rq.file_base;
    call.units = rq.inches ? "inch" : "mm";
    call.open_in_editor = rq.open_in_editor;
    for (const auto& op : rq.ops) call.operations.push_back(op->name);
    try {
        // The checks run in a fixed order and the first to fail names the error, so a request with
        // several problems reports only one. All of them up to the empty-operations test come
        // before any toolpath is touched or any file written.
        if (test::profile_flag("post_throws")) throw failed("the post processor " + rq.post.file + " stopped with an error");
        if (std::find(rq.post.capabilities.begin(), rq.post.capabilities.end(), PostCapabilities::Milling) ==
            rq.post.capabilities.end())
            throw failed("the post processor " + rq.post.file + " cannot post milling operations");
        // The extension comes without its dot, which is added when the entry name is built: "nc"
        // passes, while ".nc" and "tar.gz" are refused. Static, so the pattern is compiled once.
        static const std::regex extension_rule("[A-Za-z0-9_]{1,16}");
        if (!std::regex_match(rq.post.extension, extension_rule))
            throw failed("the post processor " + rq.post.file + " names no plain file extension ('" + rq.post.extension + "')");
        if (!plain_file_name(rq.file_base)) throw failed("'" + rq.file_base + "' is not a plain file name");
        // With the error code, a folder that cannot be examined counts as missing and gives the
        // message below, where the other overload would throw a filesystem error of its own.
        std::error_code ec;
        if (rq.folder.empty() || !fs::is_directory(rq.folder, ec))
            throw failed("the output folder " + (rq.folder.empty() ? std::string("(none)") : rq.folder) + " does not exist");
        if (rq.ops.empty()) throw failed("there is no operation to post");

        // Must come before the loop, which judges validity and takes toolpath data from the state
        // as this call leaves it.
        settle(cam);
        PostedProgram program;
        program.number = rq.number;
        program.comment = rq.comment;
        program.inches = rq.inches;
        // The program below holds raw pointers into the toolpath data. These shared pointers keep
        // that data alive until the text has been written, even if an operation's outcome is
        // replaced meanwhile.
        std::vector<std::shared_ptr<const ToolpathData>> keep;
        const SetupState* setup = nullptr;
        for (const auto& op : rq.ops) {
            if (!toolpath_valid(*op)) {
                // Skipped operations are left out before the setup comparison, so they cannot
                // cause a mixed-setup error. With three operations and the second invalid,
                // `skipped` holds one name and the program two operations.
                if (rq.continue_on_invalid) {
                    call.skipped.push_back(op->name);
                    continue;
                }
                throw failed("'" + op->name + "' has no valid toolpath");
            }
            auto s = op->setup.lock();
            if (setup && s.get() != setup) throw failed("the operations of one program must belong to one setup");
            setup = s.get();
            const auto n = tool_numbers(op->tool);
            keep.push_back(op->outcome.data);
            PostedOperation po;
            po.name = op->name;
            po.tool = op->tool.get();
            // A number the tool does not give becomes 0 here, and likewise for spindle and feeds;
            // write_rs274 receives the zero, not the absence.
            po.tool_number = n.number.value_or(0);
            po.spindle_rpm = n.spindle.value_or(0);
            po.feeds = {n.cutting.value_or(0), n.plunge.value_or(0)};
            po.clearance = op->outcome.data->clearance;
            po.path = &op->outcome.data->path;
            program.operations.push_back(po);
        }
        // Differs from the empty check above: here there were operations, but each one was
        // skipped. Without this test a program with no cuts would be written.
        if (program.operations.empty()) throw failed("no operation of the program has a valid toolpath");
        const std::string text = write_rs274(program);

        std::string base = rq.file_base;
        // The profile may rename the output: with file base "part1", "{name}_b" gives "part1_b".
        // The result is checked again, because the pattern itself may bring in characters a plain
        // name must not have.
        if (const std::string other = profile_text("post_output_name"); !other.empty()) {
            base = other;
            for (auto at = base.find("{name}"); at != std::string::npos; at = base.find("{name}"))
                base.replace(at, 6, rq.file_base);
            if (!plain_file_name(base)) throw failed("'" + base + "' is not a plain file name");
        }
        if (!test::profile_flag("post_writes_nothing")) {
            const std::string entry = base + "." + rq.post.extension;
            if (auto w = util::atomic_write(fs::path(rq.folder) / entry, text); !w)
                throw failed("the post processor could not write " + entry + " (" + w.error + ")");
            // Added only after the write succeeded, so `written` lists files that really exist,
            // even when the stray file below then fails.
            call.written.push_back(entry);
        }
        // The stray name is used whole, with no extension added. One that is not plain is passed
        // over silently, unlike the output name above, which throws.
        if (const std::string stray = profile_text("post_stray_file"); !stray.empty() && plain_file_name(stray)) {
            if (auto w = util::atomic_write(fs::path(rq.folder) / stray, "posted " + rq.file_base + "\n"); !w)
                throw failed("the post processor could not write " + stray + " (" + w.error + ")");
            call.written.push_back(stray);
        }
        // The answer is chosen apart from the writing: "none" or "false" still leaves the files in
        // place. Any other text, or no entry, means true.
        std::optional<bool> result = true;
        if (const std::string r = profile_text("post_returns"); r == "none")
            result = std::nullopt;
        else if (r == "false")
            result = false;
        call.outcome = !result ? "none" : *result ? "true" : "false";
        cam.post_calls.push_back(std::move(call));
        return result;
    } catch (const std::exception& e) {
        // The message goes into the record, then the bare throw passes on the original exception
        // with its type intact, so callers can still tell the error kinds apart.
        call.outcome = std::string("failed: ") + e.what();
        cam.post_calls.push_back(std::move(call));
        throw;
    }
}

// For calls that cannot go on without the product. The returned pointer also keeps the state alive
// while the caller works. The collection's count, item and begin lock for themselves instead and
// answer as if empty.
std::shared_ptr<CamState> cam_of(const std::weak_ptr<CamState>& w) {
    auto cam = w.lock();
    if (!cam) throw HostError(ErrorKind::InvalidObject, "the CAM product is gone");
    return cam;
}

}  // namespace

// Callers may still hold pointers to these programs, so each is marked invalid along with its
// parameters before the list lets go of it. The record of post calls goes too, but program_counter
// is left alone, so default names carry on from where they were.
void invalidate_programs(CamState& cam) {
    for (const auto& p : cam.programs) {
        invalidate_parameters(internals(p).params_);
        p->invalidate();
    }
    cam.programs.clear();
    if (cam.programs_view) cam.programs_view->invalidate();
    cam.post_calls.clear();
}

}  // namespace detail

// ---- options and inputs (values) ----------------------------------------------------------------

Ptr<NCProgramPostProcessOptions> NCProgramPostProcessOptions::create() {
    return std::make_shared<NCProgramPostProcessOptions>();
}
PostProcessExecutionBehaviors NCProgramPostProcessOptions::postProcessExecutionBehavior() const {
    // The answer of enter() is dropped in plain getters like this one, so a rule's value does not
    // replace the stored one. Setters do look at it: a refused set returns false and keeps the old
    // value.
    enter("NCProgramPostProcessOptions::postProcessExecutionBehavior");
    return behavior_;
}
bool NCProgramPostProcessOptions::postProcessExecutionBehavior(PostProcessExecutionBehaviors b) {
    if (refused(enter("NCProgramPostProcessOptions::postProcessExecutionBehavior"))) return false;
    behavior_ = b;
    return true;
}

Ptr<PostProcessInput> PostProcessInput::create(std::string_view programName, std::string_view postFile,
                                               std::string_view outputFolder, PostOutputUnitOptions units) {
    if (nulled(test::consult("PostProcessInput::create", nullptr, programName))) return nullptr;
    auto in = std::make_shared<PostProcessInput>();
    // The views are copied into strings because the caller's text may be gone by the time the
    // input is posted. Nothing is checked here: a bad name, post file or folder shows up only in
    // postProcess.
    in->name_ = std::string(programName);
    in->post_ = std::string(postFile);
    in->folder_ = std::string(outputFolder);
    in->units_ = units;
    return in;
}
std::string PostProcessInput::programName() const {
    enter("PostProcessInput::programName");
    return name_;
}
std::string PostProcessInput::postFile() const {
    enter("PostProcessInput::postFile");
    return post_;
}
std::string PostProcessInput::outputFolder() const {
    enter("PostProcessInput::outputFolder");
    return folder_;
}
PostOutputUnitOptions PostProcessInput::postOutputUnitOption() const {
    enter("PostProcessInput::postOutputUnitOption");
    return units_;
}
bool PostProcessInput::isOpenInEditor() const {
    enter("PostProcessInput::isOpenInEditor");
    return open_;
}
bool PostProcessInput::isOpenInEditor(bool v) {
    if (refused(enter("PostProcessInput::isOpenInEditor"))) return false;
    open_ = v;
    return true;
}
std::string PostProcessInput::programComment() const {
    enter("PostProcessInput::programComment");
    return comment_;
}
bool PostProcessInput::programComment(std::string_view v) {
    if (refused(enter("PostProcessInput::programComment"))) return false;
    comment_ = std::string(v);
    return true;
}

// ---- NC program inputs -------------------------------------------------------------------------

std::string NCProgramInput::displayName() const {
    enter("NCProgramInput::displayName");
    return display_name_;
}
bool NCProgramInput::displayName(std::string_view n) {
    if (refused(enter("NCProgramInput::displayName"))) return false;
    display_name_ = std::string(n);
    return true;
}
std::vector<Ptr<Operation>> NCProgramInput::operations() const {
    enter("NCProgramInput::operations");
    return ops_;
}
bool NCProgramInput::operations(const std::vector<Ptr<Operation>>& ops) {
    if (refused(enter("NCProgramInput::operations"))) return false;
    // Throws before the assignment, so a rejected list leaves the previous one in place. add()
    // checks again, since an operation may be deleted in between.
    detail::check_operations(ops, detail::cam_of(cam_));
    ops_ = ops;
    return true;
}
Ptr<CAMParameters> NCProgramInput::parameters() const {
    if (nulled(enter("NCProgramInput::parameters"))) return nullptr;
    return params_;
}

// ---- NC programs ----------------------------------------------------------------------------------

Ptr<NCProgram> NCProgram::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<NCProgram>(b); }
std::string NCProgram::name() const {
    enter("NCProgram::name");
    return name_;
}
bool NCProgram::name(std::string_view n) {
    if (refused(enter("NCProgram::name"))) return false;
    name_ = std::string(n);
    // The parameters carry their own copy of the owner's name, which has to follow each rename.
    internals(params_).owner_name_ = name_;
    return true;
}
std::vector<Ptr<Operation>> NCProgram::operations() const {
    enter("NCProgram::operations");
    std::vector<Ptr<Operation>> out;
    // Deleted operations are hidden from the answer but stay in ops_, so positions here need not
    // match those in the list that was set.
    for (const auto& op : ops_)
        if (op->isValid()) out.push_back(op);
    return out;
}
Ptr<CAMParameters> NCProgram::parameters() const {
    if (nulled(enter("NCProgram::parameters"))) return nullptr;
    return params_;
}
Ptr<PostConfiguration> NCProgram::postConfiguration() const {
    if (nulled(enter("NCProgram::postConfiguration"))) return nullptr;
    return config_;
}
bool NCProgram::postConfiguration(const Ptr<PostConfiguration>& config) {
    if (refused(enter("NCProgram::postConfiguration"))) return false;
    // Null is accepted and clears the configuration, after which postProcess throws. Validity is
    // tested again there, because the configuration can become invalid after it was set.
    if (config && !config->isValid()) throw HostError(ErrorKind::InvalidObject, "the post configuration is no longer valid");
    config_ = config;
    return true;
}

std::optional<bool> NCProgram::postProcess(const Ptr<NCProgramPostProcessOptions>& options) {
    auto f = enter("NCProgram::postProcess");
    if (auto v = detail::fixed_result(f); v.given) return v.value;
    auto cam = detail::cam_of(cam_);
    if (!config_) throw failed("the NC program '" + name_ + "' has no post processor");
    if (!config_->isValid()) throw HostError(ErrorKind::InvalidObject, "the NC program's post configuration is no longer valid");
    test::InternalCalls internal;
    const auto text = [&](const char* key) { return detail::read_text(*params_, key).value_or(""); };
    detail::PostRequest rq;
    rq.route = "NC program";
    rq.program = name_;
    rq.number = text("nc_program_name");
    // Number and file name fall back to the program's name separately: a program "Part1" with only
    // the file name set to "top" posts number "Part1" into a file based on "top".
    if (rq.number.empty()) rq.number = name_;
    rq.comment = text("nc_program_comment");
    rq.file_base = text("nc_program_filename");
    if (rq.file_base.empty()) rq.file_base = name_;
    rq.folder = text("nc_program_output_folder");
    // Written with forward slashes on every platform.
    std::replace(rq.folder.begin(), rq.folder.end(), '\\', '/');
    // The post file as it is now (a shop may have changed it).
    rq.post = detail::read_post_file(detail::post_file_of(*config_).path);
    // This route has no unit option of its own, so the profile's document units decide; the direct
    // route passes on the input's choice.
    rq.inches = detail::inches_for(PostOutputUnitOptions::DocumentUnitsOutput);
    rq.open_in_editor = detail::read_bool(*params_, "nc_program_openInEditor").value_or(false);
    // Without options the first invalid toolpath stops the post.
    rq.continue_on_invalid = options && options->postProcessExecutionBehavior() ==
                                            PostProcessExecutionBehaviors::PostProcessExecutionBehavior_Continue;
    // Deleted operations drop out without a word. If none is left, run_post reports that there is
    // nothing to post.
    for (const auto& op : ops_)
        if (op->isValid()) rq.ops.push_back(detail::state_of(*op));
    return detail::run_post(*cam, rq);
}

bool NCProgram::deleteMe() {
    if (refused(enter("NCProgram::deleteMe"))) return false;
    // Erasing from the list may release the last other reference; without this one the object
    // could be destroyed before the invalidation below. If the product is already gone, the erase
    // is skipped and the program is still invalidated.
    auto keep = shared_from_this();
    if (auto cam = cam_.lock()) {
        auto& v = cam->programs;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<NCProgram>& p) { return p.get() == this; }), v.end());
    }
    detail::invalidate_parameters(params_);
    invalidate();
    return true;
}

std::size_t NCPrograms::count() const {
    if (auto v = valued<std::size_t>(enter("NCPrograms::count"))) return *v;
    auto cam = cam_.lock();
    return cam ? cam->programs.size() : 0;
}
Ptr<NCProgram> NCPrograms::item(std::size_t i) const {
    if (nulled(enter("NCPrograms::item"))) return nullptr;
    auto cam = cam_.lock();
    // An index past the end, or a product that is gone, gives null and no exception.
    return cam && i < cam->programs.size() ? cam->programs[i] : nullptr;
}
core::SnapshotIterator<NCProgram> NCPrograms::begin() const {
    auto cam = cam_.lock();
    // The conditional yields a copy of the list, so a loop may delete or add programs without
    // disturbing its own walk.
    return core::SnapshotIterator<NCProgram>(cam ? cam->programs : std::vector<Ptr<NCProgram>>{});
}
Ptr<NCProgramInput> NCPrograms::createInput() {
    if (nulled(enter("NCPrograms::createInput"))) return nullptr;
    auto in = std::make_shared<NCProgramInput>();
    detail::set_root(*in, root_);
    // A product that is gone is not noticed here; add() reports it.
    internals(in).cam_ = cam_;
    internals(in).params_ = detail::make_parameters(detail::Catalogue::NCProgram, "", root_, "NC program input");
    return in;
}
Ptr<NCProgram> NCPrograms::add(const Ptr<NCProgramInput>& input) {
    if (nulled(enter("NCPrograms::add"))) return nullptr;
    auto cam = detail::cam_of(cam_);
    if (test::profile_flag("nc_program_creation_fails"))
        throw HostError(ErrorKind::Failed, "NC programs cannot be created on this host build");
    if (!input || !input->isValid()) throw bad_argument("no NC program input given");
    auto& in = internals(input);
    if (in.cam_.lock() != cam) throw bad_argument("the NC program input belongs to another product");
    if (in.used_) throw bad_argument("the NC program input was added already");
    detail::check_operations(in.ops_, cam);
    // Set only after every check has passed, so a rejected input can be corrected and added again,
    // while an accepted one yields a single program.
    in.used_ = true;
    auto p = std::make_shared<NCProgram>();
    detail::set_root(*p, root_);
    auto& f = internals(p);
    // The counter rises for named programs too: after a first program called "A", an unnamed
    // second one becomes "NCProgram2". Deleting does not lower it, so a default number is not
    // handed out twice.
    f.name_ = in.display_name_.empty() ? "NCProgram" + std::to_string(cam->program_counter + 1) : in.display_name_;
    ++cam->program_counter;
    f.ops_ = in.ops_;
    // The parameter object is shared, not duplicated: a change made through the input's parameters
    // after add() also changes the program. The operation list above is a copy, so later changes
    // to the input's list do not.
    f.params_ = in.params_;
    internals(f.params_).owner_name_ = f.name_;
    f.cam_ = cam;
    cam->programs.push_back(p);
    return p;
}

// ---- the CAM product's programs and direct posting ----------------------------------------------

Ptr<NCPrograms> CAM::ncPrograms() const {
    if (nulled(enter("CAM::ncPrograms"))) return nullptr;
    // Made on first use and then kept in the state, so each call answers with the same collection.
    // The state owns the view, and the view points back through a weak pointer, so that link does
    // not keep the state alive.
    if (!s_->programs_view) {
        auto v = std::make_shared<NCPrograms>();
        detail::set_root(*v, std::static_pointer_cast<const Base>(shared_from_this()));
        internals(v).cam_ = s_;
        s_->programs_view = v;
    }
    return s_->programs_view;
}

std::optional<bool> CAM::postProcess(const Ptr<Base>& operations, const Ptr<PostProcessInput>& input) {
    auto f = enter("CAM::postProcess");
    if (auto v = detail::fixed_result(f); v.given) return v.value;
    if (!input) throw bad_argument("no post-process input given");
    if (!operations) throw bad_argument("no operations given");
    test::InternalCalls internal;
    detail::PostRequest rq;
    rq.route = "direct";
    rq.number = input->programName();
    rq.comment = input->programComment();
    // The program name serves as both number and file base, so it must be a plain file name; an
    // empty one fails in run_post, as there is no fallback here.
    rq.file_base = input->programName();
    rq.folder = input->outputFolder();
    rq.post = detail::read_post_file(input->postFile());
    rq.inches = detail::inches_for(input->postOutputUnitOption());
    rq.open_in_editor = input->isOpenInEditor();
    rq.ops = detail::operations_in(operations, *s_);
    return detail::run_post(*s_, rq);
}

}  // namespace host::cam
