#include "morvel/pure/finish_catalog/themes.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "morvel/pure/standards_store/standards.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::themes {

namespace fs = std::filesystem;

namespace {

// Theme files are small: anything nested deeper than this is not one.
constexpr std::size_t MAX_JSON_DEPTH = 32;

const util::JsonReadOptions& untrusted() {
    static const util::JsonReadOptions opts{.reject_bom = true, .max_depth = MAX_JSON_DEPTH};
    return opts;
}

// The standards' file-stem rule: letters and characters with a numeric
// value are kept.
bool keeps(char32_t c) { return standards::slug_keeps(c); }

void ensure_dir(const fs::path& p) {
    util::make_folders(p);  // a folder that can't be made shows later as a failed save or an empty list
}

bool falsy(const util::OrderedJson& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() == 0;
    if (v.is_number_float()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get<std::string>().empty();
    return v.empty();  // list or object
}

// The trimmed text form of a "name" member; empty for the falsy values.
std::string name_text(const util::OrderedJson& v) {
    if (falsy(v)) return "";
    if (v.is_string()) return util::unicode_strip(v.get<std::string>());
    if (v.is_boolean()) return "True";
    return util::unicode_strip(util::compact_json(v));
}

fs::path theme_path(std::optional<std::string_view> name) {
    return theme_dir() / (_slug(name) + std::string(FILE_EXT));
}

// The object of a theme file, or none when it cannot be read as one; then
// `why` holds the reason.
std::optional<util::OrderedJson> read_theme_object(const fs::path& p, std::string& why) {
    try {
        util::OrderedJson j = util::read_json_file(p, untrusted());
        if (!j.is_object()) {
            why = "not a JSON object";
            return std::nullopt;
        }
        return j;
    } catch (const std::exception& e) {
        why = e.what();  // unreadable or malformed: listed as absent, and the caller is told
        return std::nullopt;
    }
}

}  // namespace

fs::path settings_dir() { return util::settings_dir(true); }

fs::path theme_dir() {
    fs::path p = settings_dir() / "themes";
    ensure_dir(p);
    return p;
}

std::string _slug(std::optional<std::string_view> name) {
    if (!name || name->empty()) return "theme";
    std::u32string out;
    for (char32_t c : util::utf8_decode(*name)) out.push_back(keeps(c) ? c : U'_');
    const std::size_t b = out.find_first_not_of(U' ');
    if (b == std::u32string::npos) return "theme";
    const std::size_t e = out.find_last_not_of(U' ');
    out = out.substr(b, e - b + 1);
    std::replace(out.begin(), out.end(), U' ', U'_');
    // The file name (stem and extension) must fit the file system.
    return util::fit_stem(util::utf8_encode(out), FILE_EXT.size());
}

std::string _clean_name(std::optional<std::string_view> name) {
    std::string n = name ? util::unicode_strip(*name) : std::string();
    return n.empty() ? std::string("My Theme") : n;
}

void _check_reserved(const std::string& cleaned, const std::vector<std::string>& reserved) {
    // Lower-casing is ASCII-only here, on both sides alike.
    const std::string key = util::lower(cleaned);
    for (const auto& r : reserved)
        if (util::lower(util::unicode_strip(r)) == key)
            throw std::invalid_argument("'" + cleaned + "' is a built-in theme name");
}

std::string save_theme(std::optional<std::string_view> name, const std::optional<Settings>& settings,
                       const std::vector<std::string>& reserved) {
    const std::string clean = _clean_name(name);
    _check_reserved(clean, reserved);

    util::OrderedJson kept = util::OrderedJson::object();
    if (settings)
        for (const auto& [key, value] : *settings)
            if (!util::unicode_strip(value).empty()) kept[key] = value;

    util::OrderedJson obj = util::OrderedJson::object();
    obj["schema"] = SCHEMA;
    obj["name"] = clean;
    obj["settings"] = std::move(kept);

    const fs::path path = theme_path(clean);
    // Whole or not at all: an interrupted save leaves the previous file as it was.
    const util::WriteResult w = util::atomic_write(path, util::indented_json(obj, 2));
    if (!w) throw SaveError(w.error);
    return clean;
}

std::optional<std::string> stored_name_at(std::optional<std::string_view> name) {
    const fs::path path = theme_path(_clean_name(name));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::string why;
    auto obj = read_theme_object(path, why);
    if (!obj || !obj->contains("name")) return std::nullopt;
    std::string n = name_text((*obj)["name"]);
    if (n.empty()) return std::nullopt;
    return n;
}

Themes load_themes(const Warn& warn) {
    auto tell = [&](const std::string& line) {
        if (warn) warn(line);
    };
    Themes out;
    std::vector<std::string> entries;
    try {
        for (const auto& e : fs::directory_iterator(theme_dir())) entries.push_back(e.path().filename().string());
    } catch (const std::exception& e) {
        // A themes folder that can't be listed holds no themes.
        tell(std::string("Saved themes could not be listed: ") + e.what());
        return {};
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (!util::endswith(util::lower(entry), FILE_EXT)) continue;
        const fs::path path = theme_dir() / entry;
        std::string why;
        auto obj = read_theme_object(path, why);
        if (!obj) {
            tell("Saved theme file " + path.string() + " skipped: " + why);
            continue;
        }
        const std::string name = obj->contains("name") ? name_text((*obj)["name"]) : std::string();
        if (name.empty() || !obj->contains("settings")) continue;
        const auto& s = (*obj)["settings"];
        if (!s.is_object() || s.empty()) continue;
        Settings rec;
        for (auto it = s.begin(); it != s.end(); ++it)
            if (it.value().is_string()) rec.emplace_back(it.key(), it.value().get<std::string>());
        out[name] = std::move(rec);
    }
    return out;
}

bool delete_theme(std::optional<std::string_view> name) {
    try {
        const fs::path path = theme_path(name);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return false;
        return fs::remove(path, ec) && !ec;
    } catch (const std::exception&) {
        // Every failure reads as nothing removed.
        return false;
    }
}

}  // namespace morvel::themes
