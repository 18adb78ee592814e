// Host-internal: the state behind the CAM objects, the parameter catalogue,
// the toolpath records the generator makes, and the CAM profile keys. Only
// the host's own .cpp files include this header; it holds no OpenCASCADE
// type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"
#include "host/cam/cam.h"
#include "host/cam/floors.h"
#include "host/cam/motion.h"
#include "host/cam/post_library.h"
#include "host/state.h"

namespace host::cam::detail {

// ---- parameters ------------------------------------------------------------------

// B boolean, lengths (cm), angles (radians), plain numbers, counts, choices,
// texts, geometry, contours.
enum class Kind { Boolean, Length, Angle, Number, Integer, Choice, Text, Geometry, Contours };

struct ParamDef {
    std::string key;  // the catalogue's name; a profile may show it under another
    Kind kind = Kind::Number;
    std::string initial;               // the expression a new parameter holds
    std::vector<std::string> choices;  // Choice: the values it accepts
    bool read_only = false;
    bool number_as_text = false;       // Text: a bare number is taken as its text too
};

struct SelectionRecord {
    enum class Type { Chain, Pocket, FaceContour };
    Type type = Type::Chain;
    std::vector<Ptr<core::Base>> geometry;
    bool is_open = false;
    ExtensionTypes ext_type = ExtensionTypes::NoExtensionType;
    ExtensionMethods ext_method = ExtensionMethods::TangentExtensionMethod;
    double start_ext = 0, end_ext = 0;
};

// A parameter's current value: its expression as written and what it means.
struct ParamData {
    std::string expression;
    bool b = false;
    double d = 0;      // cm, radians or a plain number
    std::int64_t i = 0;
    std::string s;     // a choice's value or a text
    std::vector<Ptr<core::Base>> objects;
    std::vector<SelectionRecord> selections;
};

enum class Catalogue { Setup, Drill, Contour, Pocket, Slot, NCProgram };

// The parameters of a new setup or operation, in catalogue order, as the
// profile shows them (renamed, removed, other choices).
Ptr<CAMParameters> make_parameters(Catalogue which, std::string_view strategy, const std::weak_ptr<const Base>& root,
                                   std::string owner_name);
// A tool's parameters from its library entry: every key of the entry, typed
// by its JSON value.
Ptr<CAMParameters> make_tool_parameters(const util::OrderedJson& entry, const std::weak_ptr<const Base>& root,
                                        std::string owner_name);
void set_changed(CAMParameters& params, std::function<void()> fn);
void set_root(CamObject& object, const std::weak_ptr<const Base>& root);

// Reads by catalogue name for the host's own use: neither counted nor met by
// fault rules; nullopt when the profile removed the parameter.
const ParamData* find(const CAMParameters& params, std::string_view key);
std::optional<bool> read_bool(const CAMParameters& params, std::string_view key);
std::optional<double> read_number(const CAMParameters& params, std::string_view key);  // Float and Integer
std::optional<std::string> read_text(const CAMParameters& params, std::string_view key);  // Choice and Text
// The fixed stock box of a setup (`job_stockFixedX/Y/Z` its size,
// `job_stockFixedX/Y/ZOffset` its lower corner, model coordinates, cm) into
// lo and hi; false, leaving them, when a size is not above 0.
bool fixed_stock_box(const CAMParameters& params, double lo[3], double hi[3]);
// Every parameter with its shown name and expression, for the dumps.
struct ParamLine {
    std::string name, expression;
    std::vector<std::string> choices;
};
std::vector<ParamLine> lines_of(const CAMParameters& params);
std::string kind_name(Kind k);

// ---- the CAM profile ----------------------------------------------------------------

// profile()[key] as a number, when it is one.
std::optional<double> profile_number(std::string_view key);

// ---- toolpaths ----------------------------------------------------------------------

struct TabReport {
    double x = 0, y = 0, length = 0, top = 0;
};
// One chain the operation cut: where it came from (the part's loop, the
// sketch line) and the tool centre's path, in work coordinates.
struct ChainReport {
    bool closed = false, outer = false;
    double z = 0;
    std::vector<motion::P2> source, path;
    std::vector<TabReport> tabs;
};
struct HoleReport {
    double x = 0, y = 0, top = 0, bottom = 0, diameter = 0;
};
struct ToolpathData {
    motion::Toolpath path;
    motion::Feeds feeds;
    double tool_diameter = 0;
    double clearance = 0, retract = 0;
    double stock_top = 0;  // of the setup, in work coordinates
    std::vector<ChainReport> chains;
    std::vector<HoleReport> holes;
    motion::Totals lengths;  // lengths only (no time)
};
// What a generation gave one operation: a toolpath, or the reason it has none.
struct Outcome {
    std::shared_ptr<const ToolpathData> data;
    std::string reason;
};

class LaidProbes;

// The work coordinates of a setup: origin and axes in the world, and the
// stock box in work coordinates; or the reason there are none. While a
// generation makes the setup's operations, `probes` serves them all one
// probe a body (vertical_probe.h); none: each asks its own.
struct Frame {
    bool ok = false;
    std::string reason;
    double origin[3] = {0, 0, 0};
    double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    double stock_min[3] = {0, 0, 0}, stock_max[3] = {0, 0, 0};
    std::shared_ptr<LaidProbes> probes;
};

// ---- setups and operations ---------------------------------------------------------

struct CamState;
struct SetupState;

struct OperationState {
    std::weak_ptr<Operation> self;
    std::weak_ptr<SetupState> setup;
    std::string name, strategy;
    StrategyKind kind = StrategyKind::Contour;
    Ptr<Tool> tool;
    Ptr<CAMParameters> params;
    std::int64_t id = 0;
    int version = 0;  // every change counts one
    // The last published generation.
    bool generated = false;
    Outcome outcome;
    int gen_version = -1, gen_setup_version = -1;
    std::vector<long> gen_models;
    // The setup's operations before it when it was generated (id, version):
    // it was cut over their floors.
    std::vector<std::pair<std::int64_t, int>> gen_earlier;
};

struct SetupState {
    std::weak_ptr<Setup> self;
    std::weak_ptr<CamState> cam;
    std::string name;
    OperationTypes type = OperationTypes::MillingOperation;
    std::vector<Ptr<Base>> models;
    Ptr<CAMParameters> params;
    std::vector<Ptr<Operation>> ops;
    Ptr<Operations> ops_view, all_view;
    int version = 0;
};

struct Generation {
    std::vector<std::weak_ptr<OperationState>> ops;
    std::vector<Outcome> outcomes;
    std::vector<int> versions, setup_versions;
    std::vector<std::vector<long>> models;
    std::vector<std::vector<std::pair<std::int64_t, int>>> earlier;
    double start = 0;
    int polls = 0;
    bool published = false;
};

// ---- post processors, NC programs and post calls ----------------------------------

// A stand-in post file as the host reads it.
struct PostFile {
    std::string path;  // absolute
    std::string file;  // its entry name
    std::string description, vendor, extension;
    std::vector<PostCapabilities> capabilities;
};
// Reads a post file (at most 1 MiB); throws HostError(Failed) naming the
// file when it cannot be read.
PostFile read_post_file(const std::string& path);
const PostFile& post_file_of(const PostConfiguration& config);
// "LocalLibraryLocation", "CloudLibraryLocation", "HostLibraryLocation".
std::string_view location_name(LibraryLocations l);
// The folders of CAM::personalPostFolder and CAM::genericPostFolder.
std::string personal_post_folder();
std::string generic_post_folder();

// One call of the stand-in post processor, for the dumps.
struct PostCall {
    std::string route;    // "NC program" or "direct"
    std::string program;  // the NC program's name (the NC-program route)
    std::string number, comment;
    std::string post;     // the post file's entry name
    std::string folder;
    std::string file;     // the name asked for, without extension
    std::string units;    // "mm" or "inch"
    bool open_in_editor = false;
    std::vector<std::string> operations, skipped;
    std::vector<std::string> written;  // entry names written into the folder
    std::string outcome;  // "true", "false", "none", or "failed: <why>"
};

struct CamState {
    std::weak_ptr<CAM> self;
    std::vector<Ptr<Setup>> setups;
    Ptr<Setups> setups_view;
    std::int64_t next_op_id = 1;
    int setup_counter = 0;
    int op_counters[4] = {0, 0, 0, 0};
    std::vector<std::shared_ptr<Generation>> pending;
    std::vector<Ptr<NCProgram>> programs;
    Ptr<NCPrograms> programs_view;
    int program_counter = 0;
    std::vector<PostCall> post_calls;
};

// The operations that `what` stands for: an operation, every operation of a
// setup, or those of each item of an ObjectCollection; all of this product.
std::vector<std::shared_ptr<OperationState>> operations_in(const Ptr<Base>& what, const CamState& cam);
// Invalidates the parameters, their values and the collection.
void invalidate_parameters(const Ptr<CAMParameters>& params);
// Invalidates the product's NC programs (a reset, a closed document).
void invalidate_programs(CamState& cam);

const std::shared_ptr<OperationState>& state_of(const Operation& op);
const std::shared_ptr<SetupState>& state_of(const Setup& setup);
const std::shared_ptr<CamState>& state_of(const CAM& cam);

// Publishes the generations whose time has come.
void settle(CamState& cam);
bool toolpath_valid(const OperationState& op);

// generate.cpp: the generator on OpenCASCADE. An operation is cut over the
// floors its setup's earlier operations left (`earlier`).
Frame frame_of(const SetupState& setup);
Outcome generate(const OperationState& op, const SetupState& setup, const Frame& frame, const motion::Floors& earlier);
// A version number per model body of the setup (-1 for one that is gone).
std::vector<long> model_versions(const SetupState& setup);
// The tool's feeds and diameter, when they are positive and finite.
struct ToolNumbers {
    std::optional<double> diameter, cutting, plunge, spindle, flute;
    std::optional<std::int64_t> number;
    std::string type, description;
};
ToolNumbers tool_numbers(const Ptr<Tool>& tool);

}  // namespace host::cam::detail
