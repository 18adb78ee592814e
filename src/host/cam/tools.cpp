/*
 * Serves tool libraries out of JSON files, sharing one static state that holds the manager and a
 * cache of opened libraries by path. Control runs from CAMManager::get(), which builds the manager
 * and its children, through the library manager to ToolLibraries. There a location becomes an
 * address, that address becomes a list of file addresses, and a file address becomes a library
 * with its tools. A library takes the current manager as its root when it is read. A test reset
 * invalidates all of these objects and empties the state, so handles from before it must be
 * fetched again.
 */
#include "host/cam/tools.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "host/cam/internal.h"
#include "host/cam/post_library.h"
#include "host/core/fault_helpers.h"
#include "host/core/controls.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace host::cam {

using core::detail::nulled;
using core::detail::refused;
using core::detail::valued;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocationScheme = "morvel-host://tool-libraries/";
// 8 << 20 is 8388608 bytes. The test against it is a plain "greater than", so a file of exactly
// that size still opens.
constexpr std::uintmax_t kMaxLibraryBytes = 8u << 20;

// The raw file contents sit beside the library parsed from them, so a later open can tell an
// unchanged file by comparing bytes.
struct Cached {
    std::string bytes;
    Ptr<ToolLibrary> library;
};

struct ToolsState {
    Ptr<CAMManager> manager;
    std::map<std::string, Cached> libraries;  // by path
};

ToolsState& state() {
    static ToolsState s;
    return s;
}

// Callers may still hold handles to these objects, so each one is invalidated before the state
// lets go of it. Clearing the map alone would leave such handles looking usable.
void drop_everything() {
    auto& s = state();
    for (auto& [path, c] : s.libraries) {
        for (const auto& t : internals(c.library).tools_) t->invalidate();
        c.library->invalidate();
    }
    s.libraries.clear();
    if (s.manager) {
        if (internals(s.manager).libraries_) internals(s.manager).libraries_->invalidate();
        if (internals(s.manager).tool_libraries_) internals(s.manager).tool_libraries_->invalidate();
        if (internals(s.manager).post_library_) internals(s.manager).post_library_->invalidate();
        s.manager->invalidate();
        s.manager.reset();
    }
}

// The initializer registers the reset hook during static initialization. The comma expression only
// gives the constant a value to hold.
[[maybe_unused]] const bool registered = (test::on_reset(drop_everything), true);

std::string_view location_word(LibraryLocations l) {
    switch (l) {
        case LibraryLocations::LocalLibraryLocation: return "LocalLibraryLocation";
        case LibraryLocations::CloudLibraryLocation: return "CloudLibraryLocation";
        case LibraryLocations::HostLibraryLocation: return "HostLibraryLocation";
    }
    return "";
}

// The path is made absolute against the working directory and cleaned as text, without resolving
// symlinks: in /work, "lib/../a.json" gives the path /work/a.json. Nothing is escaped, so
// toolLibraryAtURL() gets the path back by cutting off the prefix.
std::string file_url(const fs::path& p) { return "file://" + fs::absolute(p).lexically_normal().string(); }

// The libraries the host ships: resources/cam/*.json by file name; none
// when the folder is missing. A folder that cannot be read throws.
std::vector<fs::path> host_library_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    const fs::path dir = util::resources_dir() / "cam";
    if (!fs::exists(dir, ec)) return files;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps a failed type query from ending the loop: that entry is
        // skipped and the scan goes on.
        std::error_code kind;
        if (it->path().extension() == ".json" && it->is_regular_file(kind)) files.push_back(it->path());
    }
    // A failed step ends the loop just as the last entry does, so only the error code tells a
    // partial list from a full one.
    if (ec) throw HostError(ErrorKind::Failed, "the host's tool libraries in " + dir.string() + " cannot be read (" + ec.message() + ")");
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// The local libraries the test profile names, in its order.
std::vector<fs::path> local_library_files() {
    // A missing key or a value that is not an array gives an empty list, and entries that are not
    // strings are skipped. Whether a file exists is not checked here; toolLibraryAtURL() answers
    // nullptr for one that does not.
    std::vector<fs::path> files;
    const auto& p = test::profile();
    auto it = p.find("local_tool_libraries");
    if (it != p.end() && it->is_array())
        for (const auto& f : *it)
            if (f.is_string()) files.emplace_back(f.get<std::string>());
    return files;
}

HostError not_a_library(const fs::path& path, const std::string& why) {
    return HostError(ErrorKind::Failed, "not a tool library: " + path.string() + " (" + why + ")");
}

// Reads a library file into a new library (tools in file order).
Ptr<ToolLibrary> read_library(const fs::path& path, const std::string& bytes) {
    util::OrderedJson doc;
    try {
        doc = util::parse_json(bytes, {.reject_bom = true, .max_depth = 16});
    } catch (const std::exception& e) {
        throw not_a_library(path, e.what());
    }
    if (!doc.is_object() || doc.value("format", std::string()) != "morvel-tool-library")
        throw not_a_library(path, "its \"format\" is not \"morvel-tool-library\"");
    if (!doc.contains("tools") || !doc["tools"].is_array()) throw not_a_library(path, "it has no \"tools\" list");
    auto lib = std::make_shared<ToolLibrary>();
    const Ptr<const Base> root = state().manager;
    detail::set_root(*lib, root);
    // Without a string "name" the file name minus its extension is used: "mill.json" gives "mill".
    internals(lib).name_ = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : path.stem().string();
    internals(lib).url_ = file_url(path);
    std::size_t i = 0;
    for (const auto& entry : doc["tools"]) {
        if (!entry.is_object()) throw not_a_library(path, "tools[" + std::to_string(i) + "] is not an object");
        auto tool = std::make_shared<Tool>();
        detail::set_root(*tool, root);
        // The fallback label counts from one while the error text above counts from zero: the
        // third tool of "Mill" without a description is "Mill #3", but a bad third entry is
        // reported as tools[2].
        std::string label = entry.contains("tool_description") && entry["tool_description"].is_string()
                                ? entry["tool_description"].get<std::string>()
                                : internals(lib).name_ + " #" + std::to_string(i + 1);
        internals(tool).label_ = label;
        internals(tool).params_ = detail::make_tool_parameters(entry, root, label);
        internals(lib).tools_.push_back(tool);
        ++i;
    }
    return lib;
}

}  // namespace

namespace detail {
std::string_view location_name(LibraryLocations l) { return location_word(l); }
}  // namespace detail

std::optional<LibraryLocations> libraryLocationByName(std::string_view name) {
    // Names the profile lists are refused before the comparison, so even a valid name can miss.
    // The match below is exact, including case.
    if (test::profile_lists("library_location_by_name_misses", name)) return std::nullopt;
    for (auto l : {LibraryLocations::LocalLibraryLocation, LibraryLocations::CloudLibraryLocation,
                   LibraryLocations::HostLibraryLocation})
        if (location_word(l) == name) return l;
    return std::nullopt;
}

Ptr<URL> URL::create(std::string_view text) {
    auto u = std::make_shared<URL>();
    u->text_ = std::string(text);
    return u;
}

Ptr<Tool> Tool::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Tool>(b); }
Ptr<CAMParameters> Tool::parameters() const {
    if (nulled(enter("Tool::parameters"))) return nullptr;
    return params_;
}

std::size_t ToolLibrary::count() const {
    // A value obtained from enter() replaces the real count.
    if (auto v = valued<std::size_t>(enter("ToolLibrary::count"))) return *v;
    return tools_.size();
}
Ptr<Tool> ToolLibrary::item(std::size_t i) const {
    if (nulled(enter("ToolLibrary::item"))) return nullptr;
    // An index past the end gives nullptr rather than throwing: with three tools, item(2) is the
    // last and item(3) is null.
    return i < tools_.size() ? tools_[i] : nullptr;
}
std::string ToolLibrary::name() const {
    enter("ToolLibrary::name");
    return name_;
}

Ptr<URL> ToolLibraries::urlByLocation(LibraryLocations location) const {
    // The word is worked out first because it names the call, is looked up in the profile and ends
    // the address that childAssetURLs() compares against.
    const std::string_view word = location_word(location);
    if (nulled(enter_named("ToolLibraries::urlByLocation", word))) return nullptr;
    if (test::profile_lists("dropped_library_locations", word))
        throw HostError(ErrorKind::Failed, "the library location " + std::string(word) + " is not available");
    return URL::create(std::string(kLocationScheme) + std::string(word));
}

std::vector<Ptr<URL>> ToolLibraries::childAssetURLs(const Ptr<URL>& url) const {
    // A null address is entered under an empty name before it is rejected, so the call passes
    // through enter_named() either way.
    enter_named("ToolLibraries::childAssetURLs", url ? url->toString() : std::string());
    if (!url) throw HostError(ErrorKind::InvalidArgument, "no address given");
    std::vector<fs::path> files;
    const std::string text = url->toString();
    // The cloud location has no branch here, so its address gives an empty list, as does text that
    // matches neither address.
    if (text == std::string(kLocationScheme) + "HostLibraryLocation")
        files = host_library_files();
    else if (text == std::string(kLocationScheme) + "LocalLibraryLocation")
        files = local_library_files();
    std::vector<Ptr<URL>> out;
    for (const auto& f : files) out.push_back(URL::create(file_url(f)));
    return out;
}

Ptr<ToolLibrary> ToolLibraries::toolLibraryAtURL(const Ptr<URL>& url) const {
    if (nulled(enter_named("ToolLibraries::toolLibraryAtURL", url ? url->toString() : std::string()))) return nullptr;
    if (!url) throw HostError(ErrorKind::InvalidArgument, "no address given");
    const std::string text = url->toString();
    if (text.rfind("file://", 0) != 0) return nullptr;
    const fs::path path = text.substr(7);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    // The size is tested before reading, so an oversized file is never loaded into memory.
    const auto size = fs::file_size(path, ec);
    if (ec) throw HostError(ErrorKind::Failed, "cannot read " + path.string() + " (" + ec.message() + ")");
    if (size > kMaxLibraryBytes) throw not_a_library(path, "larger than 8 MiB");
    std::string bytes;
    try {
        bytes = util::read_file(path);
    } catch (const std::exception& e) {
        throw HostError(ErrorKind::Failed, e.what());
    }
    auto& cache = state().libraries;
    // The key is the path as spelled in the address, so two spellings of one file get separate
    // entries. The file is read on each open and compared in full, which catches an edit that
    // keeps size and time stamp.
    auto it = cache.find(path.string());
    if (it != cache.end() && it->second.bytes == bytes) return it->second.library;
    // Parsing comes before the old library is invalidated: if the changed file is malformed, this
    // throws and the cached library and its tools stay valid.
    auto lib = read_library(path, bytes);
    if (it != cache.end()) {
        // The file changed: the old library and its tools are gone.
        for (const auto& t : internals(it->second.library).tools_) t->invalidate();
        it->second.library->invalidate();
    }
    cache[path.string()] = {bytes, lib};
    return lib;
}

Ptr<ToolLibraries> CAMLibraryManager::toolLibraries() const {
    if (nulled(enter("CAMLibraryManager::toolLibraries"))) return nullptr;
    if (test::profile_flag("no_tool_libraries"))
        throw HostError(ErrorKind::Unsupported, "this host has no tool libraries");
    // The object lives in the manager's fields, not in this one, so the answer is nullptr while no
    // manager exists, for instance after a reset.
    auto m = state().manager;
    return m ? internals(m).tool_libraries_ : nullptr;
}

Ptr<PostLibrary> CAMLibraryManager::postLibrary() const {
    if (nulled(enter("CAMLibraryManager::postLibrary"))) return nullptr;
    if (test::profile_flag("no_post_library")) throw HostError(ErrorKind::Unsupported, "this host has no post library");
    auto m = state().manager;
    return m ? internals(m).post_library_ : nullptr;
}

// The manager and its three children are built on the first call that is not nulled, and later
// calls return the same one. The children share the manager as root. consult() runs on each call,
// so a null answer can also come once the manager exists.
Ptr<CAMManager> CAMManager::get() {
    if (nulled(test::consult("CAMManager::get", nullptr, {}))) return nullptr;
    auto& s = state();
    if (!s.manager) {
        s.manager = std::make_shared<CAMManager>();
        const Ptr<const Base> root = s.manager;
        internals(s.manager).libraries_ = std::make_shared<CAMLibraryManager>();
        detail::set_root(*internals(s.manager).libraries_, root);
        internals(s.manager).tool_libraries_ = std::make_shared<ToolLibraries>();
        detail::set_root(*internals(s.manager).tool_libraries_, root);
        internals(s.manager).post_library_ = std::make_shared<PostLibrary>();
        detail::set_root(*internals(s.manager).post_library_, root);
    }
    return s.manager;
}

Ptr<CAMLibraryManager> CAMManager::libraryManager() const {
    if (nulled(enter("CAMManager::libraryManager"))) return nullptr;
    return libraries_;
}

}  // namespace host::cam
