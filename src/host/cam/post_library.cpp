/*
 * Finds post processor files for a library location, reads a few header values out of each and
 * hands them out as configuration objects. PostLibrary::createQuery makes a query for one
 * location; its execute lists that location's paths, has each read and wrapped, and filters by
 * capability. Two process-wide maps sit behind this, one of configurations and one of parsed
 * files, and a test reset empties both. The CAM folder getters at the end take the test profile's
 * folder where it names one, and the host folder they resolve is also where the host location is
 * listed from.
 */
#include "host/cam/post_library.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "host/cam/internal.h"
#include "host/core/fault_helpers.h"
#include "host/core/controls.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace host::cam {

using core::detail::nulled;
using core::detail::refused;
using core::detail::valued;

namespace detail {
namespace {

namespace fs = std::filesystem;

// 1 MiB, 1048576 bytes; a file of exactly that size is still read. The error text in
// read_post_file spells the limit out, so change both together.
constexpr std::uintmax_t kMaxPostBytes = 1u << 20;

// The configurations handed out, by location and path: a file read again
// gives the same object.
std::map<std::string, Ptr<PostConfiguration>>& configurations() {
    static std::map<std::string, Ptr<PostConfiguration>> all;
    return all;
}

// The post files read, by absolute path, with the size and modification time
// they had: a program posts with the file as it is now, and a file unchanged
// since the last program of the run is not opened again.
struct ReadPost {
    std::uintmax_t size = 0;
    fs::file_time_type mtime;
    PostFile file;
};

std::map<std::string, ReadPost>& read_posts() {
    static std::map<std::string, ReadPost> all;
    return all;
}

// Handles may still be held elsewhere, so each configuration is invalidated before the map lets go
// of it; clearing alone would leave those handles looking valid.
void drop_configurations() {
    for (auto& [key, c] : configurations()) c->invalidate();
    configurations().clear();
    read_posts().clear();
}

// The comma expression registers the reset hook while this file's globals are initialised and
// yields true just to have something to store.
[[maybe_unused]] const bool registered = (test::on_reset(drop_configurations), true);

// A value of a `key = value;` line: a double-quoted text (\" and \\ inside)
// or the bare text up to the semicolon.
std::string value_of(std::string_view v) {
    std::string t = util::strip(v);
    if (!t.empty() && t.front() == '"') {
        std::string out;
        // Starts after the opening quote and returns at the first unescaped one, so a semicolon or
        // remark behind it is dropped: "a \"b\""; gives a "b". A backslash passes the next
        // character through as it is, so \n becomes the letter n, not a line break.
        for (std::size_t i = 1; i < t.size(); ++i) {
            if (t[i] == '\\' && i + 1 < t.size()) {
                out += t[++i];
            } else if (t[i] == '"') {
                return out;
            } else {
                out += t[i];
            }
        }
        return out;  // an unclosed quote: the rest of the line
    }
    // The semicolon goes first and the text is stripped again, so that "nc ;" gives "nc" without
    // the blank.
    if (!t.empty() && t.back() == ';') t.pop_back();
    return util::strip(t);
}

// Splits the text into runs of letters and keeps those that name a capability, in any case, once
// each and in order of first appearance. Every other character, digits and underscores included,
// ends a word: "CAPABILITY_MILLING | CAPABILITY_JET" falls into capability, milling, capability,
// jet and yields Milling and Jet.
std::vector<PostCapabilities> capabilities_of(const std::string& text) {
    std::vector<PostCapabilities> out;
    std::string word;
    auto flush = [&] {
        const std::string w = util::lower(word);
        word.clear();
        const std::pair<const char*, PostCapabilities> names[] = {
            {"milling", PostCapabilities::Milling}, {"turning", PostCapabilities::Turning},
            {"jet", PostCapabilities::Jet},         {"additive", PostCapabilities::Additive},
            {"inspection", PostCapabilities::Inspection}};
        for (const auto& [n, c] : names)
            if (w == n && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            word += c;
        else
            flush();
    }
    // The last word has no separator after it and would be lost without this.
    flush();
    return out;
}

// The post files of a location, in its order: the profile's lists for the
// local and cloud libraries, the host's folder by file name.
std::vector<std::string> location_files(LibraryLocations location) {
    std::vector<std::string> files;
    if (test::profile_flag("post_library_empty")) return files;
    if (location == LibraryLocations::HostLibraryLocation) {
        std::error_code ec;
        const fs::path dir = generic_post_folder();
        // A missing host folder counts as an empty library, while one that exists but cannot be
        // listed throws below.
        if (!fs::is_directory(dir, ec)) return files;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // A separate error code, so that one entry whose type cannot be read is passed over
            // instead of ending the loop and failing the whole listing.
            std::error_code kind;
            if (util::lower(it->path().extension().string()) == ".cps" && it->is_regular_file(kind))
                files.push_back(it->path().string());
        }
        if (ec) throw HostError(ErrorKind::Failed, "the host's post folder " + dir.string() + " cannot be read (" + ec.message() + ")");
        // Directory iteration has no specified order; sorting keeps query results the same from
        // run to run.
        std::sort(files.begin(), files.end());
        return files;
    }
    const char* key = location == LibraryLocations::LocalLibraryLocation ? "local_posts" : "cloud_posts";
    const auto& p = test::profile();
    auto it = p.find(key);
    if (it != p.end() && it->is_array())
        for (const auto& f : *it)
            if (f.is_string()) files.push_back(f.get<std::string>());
    return files;
}

Ptr<PostConfiguration> configuration_for(LibraryLocations location, const std::string& path, const Ptr<const Base>& root) {
    // Read before the map is touched: when the file cannot be read this throws and a configuration
    // handed out earlier keeps its old contents.
    auto file = std::make_shared<const PostFile>(read_post_file(path));
    const std::string key = std::string(location_name(location)) + "|" + file->path;
    auto& all = configurations();
    auto it = all.find(key);
    if (it != all.end() && it->second->isValid()) {
        // Swaps the contents inside the existing object, so handles already held show the file as
        // just read. References obtained from post_file_of before this may dangle.
        internals(it->second).file_ = file;
        return it->second;
    }
    auto c = std::make_shared<PostConfiguration>();
    set_root(*c, root);
    internals(c).file_ = file;
    internals(c).location_ = location;
    // Also replaces an entry that is no longer valid; the old object is not revived. The key
    // includes the location, so one path listed under two locations gives two objects.
    all[key] = c;
    return c;
}

// Null when the key is absent or not a string, which callers take as "use the default". The
// pointer refers into the profile itself, so use it at once.
const nlohmann::json* profile_text(std::string_view key) {
    const auto& p = test::profile();
    auto it = p.find(key);
    return it != p.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

PostFile read_post_file(const std::string& path) {
    std::error_code ec;
    // The absolute, normalised path is the cache key, so "posts/../posts/a.cps" and "posts/a.cps"
    // share an entry. Symbolic links are not resolved.
    const fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
    auto fail = [&](const std::string& why) { return HostError(ErrorKind::Failed, "cannot read the post processor " + path + " (" + why + ")"); };
    if (ec) throw fail(ec.message());
    if (!fs::is_regular_file(p, ec)) throw fail("no such file");
    const auto size = fs::file_size(p, ec);
    if (ec) throw fail(ec.message());
    if (size > kMaxPostBytes) throw fail("larger than 1 MiB");
    // Size and time are taken before the contents. If the file is rewritten in between, the entry
    // carries the older stamp, and the next call sees a difference and reads again.
    const auto mtime = fs::last_write_time(p, ec);
    if (ec) throw fail(ec.message());
    auto& cache = read_posts();
    if (auto it = cache.find(p.string()); it != cache.end() && it->second.size == size && it->second.mtime == mtime)
        return it->second.file;
    std::string bytes;
    try {
        bytes = util::read_file(p);
    } catch (const std::exception& e) {
        throw fail(e.what());
    }
    PostFile f;
    f.path = p.string();
    f.file = p.filename().string();
    // Defaults for a file that sets none of the keys: its name without the extension as
    // description, "nc" as output extension.
    f.description = p.stem().string();
    f.extension = "nc";
    bool capabilities_given = false;
    std::size_t start = 0;
    // With no newline left, end becomes the size and start one past it, which ends the loop; a
    // last line without a newline is therefore still parsed.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = util::strip(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        // Splits at the first equals sign, so a value may contain others. The key must match
        // exactly, and a later line overrides an earlier one.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = util::strip(std::string_view(line).substr(0, eq));
        const std::string value = value_of(std::string_view(line).substr(eq + 1));
        if (key == "description") f.description = value;
        else if (key == "vendor") f.vendor = value;
        else if (key == "extension") f.extension = value;
        else if (key == "capabilities") f.capabilities = capabilities_of(value), capabilities_given = true;
    }
    // Milling is assumed only when there is no capabilities line. A line naming nothing known
    // leaves the list empty, and such a post matches no capability filter.
    if (!capabilities_given) f.capabilities = {PostCapabilities::Milling};
    cache[f.path] = {size, mtime, f};
    return f;
}

// Needs a configuration whose file_ is set, as configuration_for does before returning one.
const PostFile& post_file_of(const PostConfiguration& config) { return *internals(config).file_; }

std::string personal_post_folder() {
    if (auto v = profile_text("personal_post_folder")) return v->get<std::string>();
    return (util::settings_dir() / "Posts").string();
}

std::string generic_post_folder() {
    if (auto v = profile_text("generic_post_folder")) return v->get<std::string>();
    return (util::resources_dir() / "cam" / "posts").string();
}

}  // namespace detail

// ---- PostConfiguration -----------------------------------------------------------------------

Ptr<PostConfiguration> PostConfiguration::cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<PostConfiguration>(b); }
std::string PostConfiguration::description() const {
    if (auto v = valued<std::string>(enter("PostConfiguration::description"))) return *v;
    return file_->description;
}
std::string PostConfiguration::vendor() const {
    if (auto v = valued<std::string>(enter("PostConfiguration::vendor"))) return *v;
    return file_->vendor;
}
std::string PostConfiguration::extension() const {
    if (auto v = valued<std::string>(enter("PostConfiguration::extension"))) return *v;
    return file_->extension;
}
std::string PostConfiguration::name() const {
    if (auto v = valued<std::string>(enter("PostConfiguration::name"))) return *v;
    // Drops only the last extension: "mill.v2.cps" is named "mill.v2".
    return std::filesystem::path(file_->file).stem().string();
}
Ptr<URL> PostConfiguration::url() const {
    if (nulled(enter("PostConfiguration::url"))) return nullptr;
    // A cloud post's address carries just the file name and hides the local path that stands in
    // for it; the other locations expose the full path.
    if (location_ == LibraryLocations::CloudLibraryLocation) return URL::create("morvel-host://cloud-posts/" + file_->file);
    return URL::create("file://" + file_->path);
}
bool PostConfiguration::hasCapability(PostCapabilities c) const {
    if (auto v = valued<bool>(enter("PostConfiguration::hasCapability"))) return *v;
    return std::find(file_->capabilities.begin(), file_->capabilities.end(), c) != file_->capabilities.end();
}
// Works without entering the object, and before a file has been set.
std::string PostConfiguration::test_name() const { return file_ ? file_->file : std::string(); }

// ---- PostConfigurationQuery ------------------------------------------------------------------

LibraryLocations PostConfigurationQuery::location() const {
    enter("PostConfigurationQuery::location");
    return location_;
}
std::optional<PostCapabilities> PostConfigurationQuery::capability() const {
    enter("PostConfigurationQuery::capability");
    return capability_;
}
bool PostConfigurationQuery::capability(PostCapabilities c) {
    if (refused(enter("PostConfigurationQuery::capability"))) return false;
    if (test::profile_flag("post_capability_refused"))
        throw HostError(ErrorKind::Refused, "this host's post queries take no capability filter");
    capability_ = c;
    return true;
}
std::vector<Ptr<PostConfiguration>> PostConfigurationQuery::execute() const {
    enter_named("PostConfigurationQuery::execute", detail::location_name(location_));
    std::vector<Ptr<PostConfiguration>> out;
    const auto root = root_.lock();
    for (const auto& path : detail::location_files(location_)) {
        std::error_code ec;
        // A listed local or cloud post that is gone is simply not there.
        if (!std::filesystem::exists(path, ec)) continue;
        // Done ahead of the capability filter, since the capabilities come from the file. Posts
        // filtered out are thus read and registered too, and one unreadable post throws out of the
        // whole query.
        auto c = detail::configuration_for(location_, path, root);
        if (capability_ && std::find(detail::post_file_of(*c).capabilities.begin(), detail::post_file_of(*c).capabilities.end(),
                                     *capability_) == detail::post_file_of(*c).capabilities.end())
            continue;
        out.push_back(c);
    }
    return out;
}

// ---- PostLibrary -------------------------------------------------------------------------------

Ptr<PostConfigurationQuery> PostLibrary::createQuery(LibraryLocations location) const {
    const std::string_view word = detail::location_name(location);
    if (nulled(enter_named("PostLibrary::createQuery", word))) return nullptr;
    if (test::profile_lists("dropped_post_locations", word))
        throw HostError(ErrorKind::Failed, "the post library has no location " + std::string(word) + " on this host");
    auto q = std::make_shared<PostConfigurationQuery>();
    // The query takes over the library's root, and execute passes it on to the configurations it
    // creates.
    detail::set_root(*q, root_);
    internals(q).location_ = location;
    return q;
}

// ---- the CAM product's post folders ------------------------------------------------------------

std::string CAM::personalPostFolder() const {
    if (auto v = valued<std::string>(enter("CAM::personalPostFolder"))) return *v;
    return detail::personal_post_folder();
}
std::string CAM::genericPostFolder() const {
    if (auto v = valued<std::string>(enter("CAM::genericPostFolder"))) return *v;
    return detail::generic_post_folder();
}

}  // namespace host::cam
