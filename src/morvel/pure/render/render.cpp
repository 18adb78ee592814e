/*
 * Prepares requests to an image API that turn screenshots of kitchen models into photographs, and
 * reads the answers. Settings come from a JSON file laid over built-in defaults; a key held by the
 * store set through set_key_store replaces the file's, and the environment goes ahead of both.
 * Frame files are grouped into shoots by the timestamp in their names, then ordered by number and
 * filtered by preset or text. Loaded images, the joined prompt and the chosen size meet in
 * build_request, which returns address, headers and multipart body but sends nothing.
 * parse_response turns the HTTP status and body into an image or a short reason, and its usage
 * block can go on to estimate_cost.
 */
#include "morvel/pure/render/render.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::render {

namespace fs = std::filesystem;

// ============================================================ the texts

const std::string_view DEFAULT_PROMPT =
    "I have attached:\n"
    "- 1 fully rendered reference kitchen\n"
    "- one or more unrendered kitchen views that need to be rendered\n"
    "\n"
    "Use the fully rendered kitchen as the main style, material, and color reference.\n"
    "Use all other attached images as the direct render targets.\n"
    "\n"
    "Your task is to render every unrendered kitchen image so that it matches the reference kitchen as closely as possible in overall design language, material palette, lighting quality, and realism.\n"
    "\n"
    "IMPORTANT:\n"
    "Preserve the exact architecture and layout of each unrendered image.\n"
    "Do not change the room dimensions, cabinet arrangement, window positions, appliance positions, camera angle, perspective, or built elements.\n"
    "Only upgrade the unrendered kitchens into fully realistic, high-end interior renders using the reference kitchen's style.\n"
    "\n"
    "Match and extract the following from the reference kitchen and apply them consistently to every unrendered image:\n"
    "\n"
    "1. CABINETRY\n"
    "- Match the cabinet door style, finish, and minimal modern appearance.\n"
    "- Apply the same color palette and material feel from the reference kitchen.\n"
    "- Upper cabinets: match the reference style and finish exactly unless otherwise specified.\n"
    "- Lower cabinets: match the exact tone and finish of the reference lower cabinets.\n"
    "- If a uniform cabinet look is desired, apply the lower cabinet color and finish to ALL cabinets, including upper, tall, and pantry cabinets.\n"
    "- Maintain clean, seamless, handleless cabinetry with the same refined detailing.\n"
    "\n"
    "2. GOLA HANDLES / RECESSED HANDLES\n"
    "- Match the gola handle style from the reference kitchen.\n"
    "- Use the same color and finish, especially the dark/black linear recessed handle detail.\n"
    "- Keep the handle lines clean, thin, and consistent across all cabinet fronts.\n"
    "\n"
    "3. APPLIANCES\n"
    "- Match all visible appliances to the reference kitchen in color and finish.\n"
    "- Oven, microwave, dishwasher, and refrigerator should all belong to the same visual family.\n"
    "- Use a coordinated dark / black / graphite finish consistent with the reference.\n"
    "- Keep appliances integrated cleanly and realistically into the cabinetry.\n"
    "\n"
    "4. COUNTERTOP + BACKSPLASH\n"
    "- Match the countertop material from the reference kitchen.\n"
    "- Match the backsplash color, surface feel, and material.\n"
    "- Use the same light marble / stone look with subtle veining if present in the reference.\n"
    "- Ensure the countertop and backsplash feel cohesive and premium.\n"
    "\n"
    "5. WINDOWS / DOORS / FRAMES\n"
    "- Match the window glass appearance and frame finish from the reference.\n"
    "- Apply the same aluminum / metal frame color and style to doors as well, where doors are present.\n"
    "- Use the same dark frame tone and clean modern profile.\n"
    "- Keep the glazing bright, realistic, and natural.\n"
    "\n"
    "6. SINK / FAUCET / FIXTURES\n"
    "- Match the sink and faucet style and finish to the reference image.\n"
    "- Use the same dark / black modern fixture language.\n"
    "\n"
    "7. LIGHTING\n"
    "- Recreate the lighting mood from the reference kitchen.\n"
    "- Use soft natural daylight with realistic shadows and balanced exposure.\n"
    "- Include warm under-cabinet lighting if visible in the reference.\n"
    "- Keep lighting elegant, soft, and premium, not overly dramatic.\n"
    "\n"
    "8. RENDER QUALITY\n"
    "- Produce a photorealistic, high-end interior visualization.\n"
    "- Use realistic materials, sharp edges, natural reflections, subtle shadows, and accurate depth.\n"
    "- Maintain clean white balance, realistic contrast, and a refined luxury-kitchen appearance.\n"
    "- Avoid cartoonish, overly stylized, or fake-looking materials.\n"
    "\n"
    "9. CONSISTENCY ACROSS THE BATCH\n"
    "- All rendered images must feel like the same kitchen project.\n"
    "- Keep the same material palette, appliance finish, cabinetry finish, frame color, countertop material, backsplash material, and lighting approach across all views.\n"
    "- Ensure visual continuity from one rendered image to another.\n"
    "\n"
    "10. OUTPUT PRIORITY\n"
    "- Priority 1: preserve the original geometry and layout of each unrendered image\n"
    "- Priority 2: match the reference kitchen's style and palette\n"
    "- Priority 3: maximize realism, clarity, and render quality\n"
    "\n"
    "Render all attached unrendered kitchen images accordingly.\n"
    "\n"
    "Do not redesign the kitchen. Do not invent new materials or colors. Strictly follow the reference kitchen style and apply it consistently to all target images.";

namespace detail {

// The image numbers in these texts rely on build_request putting the screenshot first and the
// references after it; change one and the other has to follow.
const std::string_view PROMPT_HEAD_ONE =
    "Image 1 is a screenshot of a 3D kitchen model. Keep its camera, framing, geometry, cabinet layout, proportions "
    "and the position of every object exactly as shown - do not add, remove, resize or move cabinets, appliances, "
    "walls, windows or doors.";
const std::string_view PROMPT_HEAD_ONE_REF =
    "Image 2 is a style reference: take the materials, finishes, colours, lighting, mood and photographic look from "
    "it, never its layout or objects.";
// build_prompt fills {last} with the reference count plus one, since the screenshot is image 1:
// three references give "Images 2 to 4".
const std::string_view PROMPT_HEAD_REFS =
    "Images 2 to {last} are style references: take the materials, finishes, colours, lighting, mood and "
    "photographic look from them, never their layout or objects.";
const std::string_view PROMPT_TAIL = "Output one photorealistic photograph. No text, captions, people or watermark.";
// Follows the brief in the joined prompt, so "above" in this text covers the image rules and the
// brief alike.
const std::string_view PROMPT_USER_HEAD =
    "ADDITIONAL INSTRUCTIONS FROM THE USER - these take precedence: wherever they conflict with anything above or "
    "with the reference kitchen, follow THESE (for example, if the instructions above say black handles and these "
    "say gold, the handles are gold). Everything above that they do not contradict still applies.";

}  // namespace detail

// Built once, on the first call, and shared by reference from then on. Its member names also serve
// as the list of known settings: reading and saving both walk it, so a new setting has to be added
// here or it is dropped.
const Settings& DEFAULT_SETTINGS() {
    static const Settings s = [] {
        Settings d = Settings::object();
        d["api_key"] = "";
        d["model"] = std::string(DEFAULT_MODEL);
        d["quality"] = std::string(DEFAULT_QUALITY);
        d["size_mode"] = std::string(DEFAULT_SIZE_MODE);
        d["output_format"] = "png";
        d["prompt"] = "";
        d["references"] = Json::array();
        d["shoot_dir"] = "";
        d["max_shots"] = 10;
        return d;
    }();
    return s;
}

namespace detail {

// Follows Python's idea of an empty value: null, false, zero, "" and empty containers. A string of
// blanks or the text "0" is not falsy, so callers that care strip the text themselves.
bool falsy(const Json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() == 0;
    if (v.is_number_float()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
}

// The result is a view into the argument and lives no longer than it does. A path ending in a
// slash gives an empty name.
std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Trailing slashes of the folder part are dropped, but a lone root is kept: "a//b" gives "a", "/b"
// gives "/", and "b" without a slash gives "".
std::string dir_name(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view head = path.substr(0, slash);
    while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
    return head.empty() ? std::string("/") : std::string(head);
}

// Splits at the last dot and keeps the dot with the extension: "a.tar.gz" gives "a.tar" and ".gz".
std::pair<std::string_view, std::string_view> split_ext(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    // A name whose last dot has nothing but dots before it has no extension, so ".png" is a hidden
    // file's whole name and not an empty stem.
    for (std::size_t i = 0; i < dot; ++i)
        if (name[i] != '.') return {name.substr(0, dot), name.substr(dot)};
    return {name, {}};
}

}  // namespace detail

namespace {

using detail::base_name;
using detail::falsy;
using detail::split_ext;

// The copy gives getenv the terminating zero that a string_view does not promise. A variable that
// is unset and one set to nothing look the same to the callers.
std::string env_text(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), ascii_digit);
}

// Views into the text given to match_shot, which must outlive them. ext comes without its dot and
// in the case it was written in.
struct ShotMatch {
    std::string_view ts, name, ext;
};

// The frame file-name pattern (detail::SHOT_RE) on a base name.
std::optional<ShotMatch> match_shot(std::string_view base) {
    // Eight digits, "_", six digits and "_" make the 16 characters of the prefix. The length is
    // tested first because the later terms index into it. The digits need not form a real date or
    // time; shoot_label checks that.
    if (base.size() < 16 || !all_digits(base.substr(0, 8)) || base[8] != '_' || !all_digits(base.substr(9, 6)) ||
        base[15] != '_')
        return std::nullopt;
    const std::string_view rest = base.substr(16);
    // The last dot ends the name, so a rest of "01_a.b.png" gives the name "01_a.b". A dot at
    // position 0 would leave no name, and the file is refused.
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view name = rest.substr(0, dot);
    if (name.find('\n') != std::string_view::npos) return std::nullopt;
    const std::string ext = util::lower(rest.substr(dot + 1));
    if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp") return std::nullopt;
    return ShotMatch{base.substr(0, 15), name, rest.substr(dot + 1)};
}

// Returns the slot by reference so that set_key_store can replace what it holds. It starts out
// null, which stored_key reports as having no keyring.
std::shared_ptr<KeyStore>& store_slot() {
    static std::shared_ptr<KeyStore> store;
    return store;
}

// What the file holds, field by field over the defaults, and its own api_key.
struct FileSettings {
    Settings settings;
    Json file_key;  // the file's api_key member as it stands (null when none)
};

// Keeps the file's own key apart from the merged record because save_settings must tell a key that
// stands in the file from one that came out of the store. Value types are not checked here:
// load_settings cleans references and max_shots.
FileSettings read_file_settings(std::string* problem) {
    FileSettings out{DEFAULT_SETTINGS(), Json()};
    out.settings["references"] = Json::array();
    const fs::path path = settings_path();
    std::error_code ec;
    // A file that does not exist is the normal first run and sets no problem text.
    if (!fs::exists(path, ec)) return out;  // nothing saved yet
    try {
        const std::string text = util::read_file(path);
        if (!util::utf8_valid(text)) throw std::runtime_error("the file is not UTF-8 text");
        Json parsed = util::parse_json(text, {.reject_bom = true});
        // A document such as null or [] counts as an empty record.
        if (falsy(parsed)) parsed = Json::object();
        if (parsed.is_object()) {
            for (const auto& [name, value] : DEFAULT_SETTINGS().items()) {
                auto it = parsed.find(name);
                // A null member is treated like a missing one and leaves the default in place.
                // Names outside the defaults are not copied.
                if (it != parsed.end() && !it->is_null()) out.settings[name] = *it;
            }
            if (auto it = parsed.find("api_key"); it != parsed.end()) out.file_key = *it;
        }
    } catch (const std::exception& e) {
        // An unreadable or bad file leaves every field at its default; the
        // caller that asked is told why.
        if (problem) *problem = path.string() + ": " + e.what();
        return out;
    }
    return out;
}

// `max_shots` as the record keeps it: an integer of at least 1, 10 when it
// cannot be read as one.
long long clean_max_shots(const Json& v) {
    // Zero, "" and null mean "not set" and give 10 rather than the lower bound, whereas a negative
    // number is clamped to 1 at the end.
    if (falsy(v)) return 10;
    long long n = 10;
    if (v.is_boolean()) {
        n = 1;
    } else if (v.is_number_unsigned()) {
        // Capped before the cast, as an unsigned value above the signed range would otherwise turn
        // negative and end up as 1.
        n = static_cast<long long>(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    } else if (v.is_number_integer()) {
        n = v.get<long long>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return 10;
        // The fraction is cut off, so 2.9 gives 2, and 0.4 gives 0, which the clamp lifts to 1.
        // The bounds are compared as doubles first because casting a double outside the integer's
        // range is undefined.
        const double t = std::trunc(d);
        n = t > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : (t < -1.0 ? -1 : static_cast<long long>(t));
    } else if (v.is_string()) {
        const std::string s = util::unicode_strip(v.get<std::string>());
        std::string_view digits = s;
        bool negative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (!all_digits(digits)) return 10;
        // A negative number needs no exact value, since the clamp makes it 1 anyway. More than
        // nine digits go straight to the upper bound, which keeps stoll within its range. "+12"
        // gives 12 and "-7" gives 1.
        n = negative ? -1 : (digits.size() > 9 ? std::numeric_limits<int>::max() : std::stoll(std::string(digits)));
    } else {
        return 10;
    }
    return std::clamp<long long>(n, 1, std::numeric_limits<int>::max());
}

}  // namespace

// Read from the environment at each call, so a change takes effect with the next request built. An
// empty variable counts as unset.
std::string endpoint() {
    std::string e = env_text(ENDPOINT_ENV);
    return e.empty() ? std::string(DEFAULT_ENDPOINT) : e;
}

std::string ca_file() { return env_text(CA_ENV); }

namespace {

// A dotted quad of four decimal numbers 0 to 255 without leading zeros,
// the first 127.
bool loopback_quad(std::string_view host) {
    const std::vector<std::string> parts = util::split(host, ".");
    if (parts.size() != 4) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // The length is checked before stoi, which then sees three digits at most and cannot
        // overflow. Leading zeros are refused because some address parsers read them as octal.
        if (!all_digits(p) || p.size() > 3 || (p.size() > 1 && p[0] == '0')) return false;
        const int v = std::stoi(p);
        if (v > 255 || (i == 0 && v != 127)) return false;
    }
    return true;
}

}  // namespace

bool is_loopback_https(std::string_view url) {
    // A control character anywhere (a line break after the port, a NUL)
    // is no address the transport would take as written.
    if (has_control_character(url)) return false;
    // The scheme and host compare without regard to case. The views below point into this copy, so
    // it has to stay in scope until the return.
    const std::string u = util::lower(url);
    if (!util::startswith(u, "https://")) return false;
    const std::string_view rest = std::string_view(u).substr(8);
    // The authority ends at the first slash, question mark or hash; with none of them,
    // find_first_of gives npos and substr takes the whole rest.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Only what a host and a port are written with: no user part ("@"), no
    // escapes, no back slashes, no white space.
    if (authority.empty() || authority.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-:[]") !=
                                 std::string_view::npos)
        return false;
    std::string_view host = authority, port;
    if (util::startswith(authority, "[")) {
        // An IPv6 host has colons of its own, so the port is looked for after the closing bracket
        // and not at the first colon.
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            // Nothing but a colon and a port may follow the bracket.
            if (after[0] != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        // A bare "::1" splits here into an empty host and the port ":1", which the digit test
        // below refuses; the bracketed form is the one accepted.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // A colon with no port after it is refused, so an empty port further down means that no
        // port was written.
        if (port.empty()) return false;
    }
    if (!port.empty()) {
        // Accepts 1 to 65535 without a leading zero. The size test comes before stoi and bounds
        // its input to five digits.
        if (!all_digits(port) || port.size() > 5 || port[0] == '0' || std::stoi(std::string(port)) > 65535) return false;
    }
    return host == "localhost" || host == "[::1]" || loopback_quad(host);
}

// ============================================================ the key store

void set_key_store(std::shared_ptr<KeyStore> store) { store_slot() = std::move(store); }

// The caller gets its own shared pointer, so the store it works with stays alive even if
// set_key_store replaces it meanwhile.
std::shared_ptr<KeyStore> key_store() { return store_slot(); }

// Exceptions of the store derived from std::exception become the problem text, so loading settings
// goes on without a key when the keyring fails.
StoredKey stored_key() {
    auto store = key_store();
    if (!store) return {std::nullopt, "no keyring is set up for this run"};
    try {
        StoredKey k = store->load();
        // An empty key counts as none; otherwise it would overwrite a usable key from the file in
        // load_settings.
        if (k.key && k.key->empty()) k.key.reset();
        return k;
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// ============================================================ settings

fs::path settings_dir() { return util::settings_dir(true); }

fs::path settings_path() { return settings_dir() / std::string(SETTINGS_FILE); }

// Layers are applied in order: defaults, file, then the store's key. problem speaks of the file
// alone and is emptied first, so empty text afterwards means no read problem; a failure of the
// store is not reported here.
Settings load_settings(std::string* problem) {
    if (problem) problem->clear();
    Settings s = read_file_settings(problem).settings;
    // A store that has no key, or cannot be read, leaves the file's key in force.
    if (StoredKey k = stored_key(); k.key) s["api_key"] = *k.key;
    Json refs = Json::array();
    if (s["references"].is_array())
        for (const auto& r : s["references"])
            if (r.is_string() && !util::unicode_strip(r.get<std::string>()).empty()) refs.push_back(r);
    // Entries that are not text or are blank have been dropped, and a value that is no list has
    // become an empty one. The paths that remain keep the spelling they had, surrounding blanks
    // included.
    s["references"] = refs;
    s["max_shots"] = clean_max_shots(s["max_shots"]);
    return s;
}

bool has_control_character(std::string_view text) {
    // The cast matters where char is signed: bytes of 0x80 and above, which make up non-ASCII
    // UTF-8 characters, would be negative and pass for control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Merges updates into the loaded settings, offers the key to the store, then writes the file.
// Store and write failures go into the report, so a caller that passes none does not learn of
// them. A key that is not text throws before anything has been stored or written.
Settings save_settings(const Json& updates, SaveReport* report) {
    SaveReport local;
    SaveReport& rep = report ? *report : local;
    // Clears what an earlier save left, as the caller may reuse its report.
    rep = {};
    // Read separately from load_settings, whose api_key may already be the store's and so cannot
    // show what the file itself holds.
    const FileSettings file = read_file_settings(nullptr);
    const StoredKey before = stored_key();
    Settings current = load_settings();
    if (updates.is_object()) {
        for (const auto& [name, value] : updates.items()) {
            // Unknown names are ignored here and would not reach the file anyway, since the output
            // is built from the defaults' names.
            if (!DEFAULT_SETTINGS().contains(name)) continue;
            if (name == "api_key") {
                // An empty or blank key means "leave it as it is", so a form sent with its key
                // field empty does not erase the saved key.
                if (falsy(value)) continue;
                if (!value.is_string()) throw std::invalid_argument("the API key to save must be text");
                if (util::unicode_strip(value.get<std::string>()).empty()) continue;
            }
            current[name] = value;
        }
    }

    // The key goes to the store; where the store does not take it, it is
    // written nowhere, and a key an older file still holds stays as it was.
    const Json& key = current["api_key"];
    if (key.is_string() && !key.get<std::string>().empty()) {
        // Set for any key in the merged record, not just a newly typed one. A key found in an
        // older file is thus offered to the store on the next save, whatever that save was about.
        rep.key_given = true;
        const std::string& k = key.get_ref<const std::string&>();
        if (has_control_character(k)) {
            rep.key_problem = "the key holds a control character (a line break or a tab pasted with it?)";
        } else if (before.key && *before.key == k) {
            // The store holds this key already.
        } else if (auto store = key_store()) {
            try {
                // The store answers with a problem text, and empty text means that it took the
                // key.
                rep.key_problem = store->save(k);
            } catch (const std::exception& e) {
                rep.key_problem = e.what();
            }
        } else {
            rep.key_problem = "no keyring is set up for this run";
        }
        // Also true when the store already held this very key, as that branch sets no problem.
        rep.key_stored = rep.key_problem.empty();
    }
    Json file_key = "";
    // Once the store has the key, the file's api_key is written empty, which moves an older file's
    // key out of it. If the store refuses, the file keeps its previous key text, and the new key
    // is not put there in its place.
    if (!rep.key_stored && file.file_key.is_string()) file_key = file.file_key;

    Settings out = Settings::object();
    // current is not written as it stands because it holds the real key; file_key takes that
    // member's place.
    for (const auto& [name, value] : DEFAULT_SETTINGS().items()) out[name] = name == "api_key" ? file_key : current[name];
    try {
        const util::WriteResult w = util::atomic_write(settings_path(), util::indented_json(out, 2));
        rep.file_written = w.ok;
        rep.file_problem = w.error;
    } catch (const std::exception& e) {
        rep.file_problem = e.what();
    }
    // Returns the merged settings, key included, even when the file could not be written, so the
    // running program can go on with them.
    return current;
}

// The environment's key wins over the saved one. A given env map stands in for the process
// environment altogether: a key missing from it is not looked up with getenv.
std::string api_key(const Settings* settings, const Env* env) {
    std::string from_env;
    if (env) {
        if (auto it = env->find(ENV_KEY); it != env->end()) from_env = it->second;
    } else {
        from_env = env_text(ENV_KEY);
    }
    // A variable holding just blanks is treated as unset and falls through to the settings.
    from_env = util::unicode_strip(from_env);
    if (!from_env.empty()) return from_env;
    Settings loaded;
    if (!settings) {
        // Kept in a local declared outside this block, because the pointer set next is still used
        // after it.
        loaded = load_settings();
        settings = &loaded;
    }
    auto it = settings->find("api_key");
    if (it == settings->end() || falsy(*it)) return {};
    if (!it->is_string()) throw std::invalid_argument("the saved API key is not text");
    return util::unicode_strip(it->get<std::string>());
}

// Works on code points, so the cut cannot split a multi-byte character. A key of up to 8
// characters becomes stars throughout, since three at the front and four at the back would show
// nearly all of it; "abcdefghij" gives "abc...ghij".
std::string mask_key(std::string_view key) {
    const std::u32string k = util::utf8_decode(util::unicode_strip(key));
    if (k.empty()) return {};
    if (k.size() <= 8) return std::string(k.size(), '*');
    return util::utf8_encode(k.substr(0, 3)) + "..." + util::utf8_encode(k.substr(k.size() - 4));
}

// ============================================================ shot files

bool is_output(std::string_view path) {
    // OUT_SUFFIX counts anywhere in the stem, so a name that goes on after it is still an output,
    // while "_render" must end the stem. "01_Island_RENDER.png" is an output too, as the stem is
    // lowered first.
    const std::string stem = util::lower(split_ext(base_name(path)).first);
    return util::contains(stem, OUT_SUFFIX) || util::endswith(stem, "_render");
}

// A frame file gives the part between timestamp and extension, so a timestamp followed by
// "_03_P2_Island.png" yields "03_P2_Island". Another file name gives its stem.
std::string shot_name(std::string_view path) {
    const std::string_view base = base_name(path);
    if (auto m = match_shot(base)) return std::string(m->name);
    return std::string(split_ext(base).first);
}

namespace {

// The leading digit run of a shot name ("" when it has none).
std::string_view leading_digits(std::string_view name) {
    std::size_t n = 0;
    while (n < name.size() && ascii_digit(name[n])) ++n;
    return name.substr(0, n);
}

// A digit run without its leading zeros ("0" stays "0" as "").
std::string_view significant(std::string_view digits) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    // Zero itself becomes empty, which is shorter than any other number and so sorts first in
    // shot_order_less.
    return digits;
}

}  // namespace

std::uint64_t shot_number(std::string_view path) {
    // Held in a local because the digits below are a view into it.
    const std::string name = shot_name(path);
    const std::string_view digits = leading_digits(name);
    // A name without leading digits gets the UNNUMBERED mark, which keeps it apart from a shot
    // numbered 0.
    if (digits.empty()) return UNNUMBERED;
    std::uint64_t n = 0;
    for (char c : digits) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests n * 10 + d against the maximum before computing it, by rearranging for n. A number
        // too large for 64 bits saturates instead of wrapping round to a small one.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::numeric_limits<std::uint64_t>::max();
        n = n * 10 + d;
    }
    return n;
}

namespace detail {

// Compares the numbers as digit strings, so their length has no limit. Without leading zeros the
// longer string is the larger number, and strings of equal length compare as text: 2 comes before
// 10 because 1 digit is fewer than 2. Equal numbers, such as "01_b" and "1_a", are settled by the
// whole name.
bool shot_order_less(std::string_view a, std::string_view b) {
    const std::string na = shot_name(a), nb = shot_name(b);
    std::string_view da = leading_digits(na), db = leading_digits(nb);
    // An unnumbered shot sorts as if it had this number, so it comes after shots numbered up to
    // 999999999.
    if (da.empty()) da = "1000000000";
    if (db.empty()) db = "1000000000";
    da = significant(da);
    db = significant(db);
    if (da.size() != db.size()) return da.size() < db.size();
    if (da != db) return da < db;
    return na < nb;
}

void sort_shots(std::vector<std::string>& paths) {
    // Names that differ just in their extension compare equal, and stability keeps them in the
    // order they came in.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return shot_order_less(a, b); });
}

}  // namespace detail

std::string shot_preset(std::string_view name) {
    const std::vector<std::string> tokens = util::split(name, "_");
    // A second token of "P" and digits is skipped: "03_P2_Island_Left" gives "Island_Left".
    // "03_Pantry_Left" keeps its "Pantry", as the rest of that token is not digits. Three tokens
    // are needed, so "03_P2" falls to the rule below and gives "P2".
    if (tokens.size() >= 3 && tokens[1].size() >= 2 && tokens[1][0] == 'P' &&
        all_digits(std::string_view(tokens[1]).substr(1))) {
        return util::join(std::vector<std::string>(tokens.begin() + 2, tokens.end()), "_");
    }
    const auto us = name.find('_');
    // Without an underscore there is no preset, and callers take the empty text as that.
    if (us == std::string_view::npos) return {};
    return std::string(name.substr(us + 1));
}

// Rewrites a timestamp that names a real moment as date and time; other text is kept as the label
// unchanged.
std::string shoot_label(std::string_view ts, std::optional<long long> count) {
    std::string label(ts);
    if (ts.size() == 15 && all_digits(ts.substr(0, 8)) && ts[8] == '_' && all_digits(ts.substr(9, 6))) {
        auto num = [&](std::size_t at, std::size_t n) { return std::stoi(std::string(ts.substr(at, n))); };
        const int y = num(0, 4), mo = num(4, 2), d = num(6, 2), h = num(9, 2), mi = num(11, 2), s = num(13, 2);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The month is checked before the table is indexed with it, so the order of the terms
        // matters. Day 30 of month 2 fails in any year, as the limit is 28 + 1 = 29 at most.
        // Seconds are checked though the label leaves them out.
        const bool valid = y >= 1 && mo >= 1 && mo <= 12 && d >= 1 &&
                           d <= days[std::max(mo, 1) - 1] + (mo == 2 && leap ? 1 : 0) && h <= 23 && mi <= 59 && s <= 59;
        if (valid) label = util::format("%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
    }
    if (count) label += util::format(" (%d shot%s)", *count, *count == 1 ? "" : "s");
    return label;
}

// Collects the frames of one folder, without going into subfolders, and returns the newest shoot
// first.
std::vector<Shoot> list_shoots(const fs::path& folder) {
    std::map<std::string, std::vector<std::string>> groups;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened gives an empty list and no error.
    if (ec) return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        const std::string name = it->path().filename().string();
        auto m = match_shot(name);
        if (!m) continue;
        const std::string path = (folder / name).string();
        std::error_code fec;
        // Rendered results can carry the same timestamp as their frame and would otherwise be
        // counted as shots of the shoot.
        if (is_output(path) || !fs::is_regular_file(path, fec)) continue;
        groups[std::string(m->ts)].push_back(path);
    }
    std::vector<Shoot> out;
    // The timestamps are digits of fixed width, so the map's text order is also time order, and
    // walking it backwards puts the latest first.
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        Shoot s;
        s.ts = g->first;
        s.files = g->second;
        detail::sort_shots(s.files);
        // The set drops presets used by several shots and leaves the rest in alphabetical order.
        std::set<std::string> presets;
        for (const auto& f : s.files)
            if (std::string p = shot_preset(shot_name(f)); !p.empty()) presets.insert(p);
        s.presets.assign(presets.begin(), presets.end());
        s.label = shoot_label(s.ts, static_cast<long long>(s.files.size()));
        out.push_back(std::move(s));
    }
    return out;
}

// A file must pass both tests; an empty or blank filter lets everything through. The preset has to
// match exactly, case included, while the text search ignores case. The order of the files is
// kept.
std::vector<std::string> filter_shots(const std::vector<std::string>& files, std::string_view preset,
                                      std::string_view contains) {
    const std::string q = util::unicode_strip(preset);
    const std::string needle = util::unicode_lower(util::unicode_strip(contains));
    std::vector<std::string> out;
    for (const auto& f : files) {
        const std::string name = shot_name(f);
        if (!q.empty() && shot_preset(name) != q) continue;
        if (!needle.empty() && !util::contains(util::unicode_lower(name), needle)) continue;
        out.push_back(f);
    }
    return out;
}

// ============================================================ image sizes

namespace {

// The cast stops a byte of 0x80 or more from being widened as a negative number. None of these
// readers checks bounds, so callers test the length first.
std::uint64_t byte_at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
// The be readers take the high byte first and the le readers the low one: bytes 01 02 are 258 for
// be16 and 513 for le16.
std::uint64_t be16(std::string_view b, std::size_t i) { return byte_at(b, i) << 8 | byte_at(b, i + 1); }
std::uint64_t be32(std::string_view b, std::size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }
std::uint64_t le16(std::string_view b, std::size_t i) { return byte_at(b, i + 1) << 8 | byte_at(b, i); }
std::uint64_t le24(std::string_view b, std::size_t i) { return byte_at(b, i + 2) << 16 | le16(b, i); }
std::uint64_t le32(std::string_view b, std::size_t i) { return byte_at(b, i + 3) << 24 | le24(b, i); }

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

bool is_frame_header(std::uint64_t code) {
    // C4, C8 and CC lie inside the range but mark Huffman tables, a reserved extension and
    // arithmetic coding conditions, so their contents are no frame size.
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The size in the first frame header of a JPEG stream. Fill bytes (runs of
// 0xFF) before a marker code are passed over; a segment length below 2
// (which cannot count its own two bytes) ends the walk without a size.
std::optional<Dims> jpeg_dims(std::string_view b) {
    const std::size_t n = b.size();
    // Starts behind the two-byte start marker that dims_from_bytes has already checked.
    std::size_t p = 2;
    // The furthest byte read in a step is p + 8, the low byte of the width, and this bound keeps
    // it inside the data.
    while (p + 9 < n) {
        if (byte_at(b, p) != 0xFF) {
            ++p;
            continue;
        }
        if (byte_at(b, p + 1) == 0xFF) {
            ++p;  // fill: the marker starts at the last 0xFF of the run
            continue;
        }
        const std::uint64_t code = byte_at(b, p + 1);
        // Start of image, TEM and the restart markers stand alone without a length, so reading one
        // here would take the next marker's bytes for it.
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            p += 2;
            continue;
        }
        const std::uint64_t length = be16(b, p + 2);
        if (length < 2) return std::nullopt;
        if (is_frame_header(code)) {
            // Behind the two length bytes comes one byte of sample precision, then the height and
            // after it the width.
            const std::uint64_t h = be16(b, p + 5), w = be16(b, p + 7);
            if (w == 0 || h == 0) return std::nullopt;
            return Dims{w, h};
        }
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 puts the next marker at 20.
        p += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

// Goes by the content and not by a file name. Data cut off before the size fields gives no size,
// as does a PNG or JPEG with a zero side.
std::optional<Dims> dims_from_bytes(std::string_view b) {
    // IHDR must be the first chunk: 8 signature bytes, 4 of length and 4 of type put the width at
    // 16 and the height at 20.
    if (b.size() >= 16 && b.substr(0, 8) == PNG_SIGNATURE && b.substr(12, 4) == "IHDR") {
        if (b.size() < 24) return std::nullopt;
        const std::uint64_t w = be32(b, 16), h = be32(b, 20);
        if (w == 0 || h == 0) return std::nullopt;
        return Dims{w, h};
    }
    if (b.size() >= 2 && byte_at(b, 0) == 0xFF && byte_at(b, 1) == 0xD8) return jpeg_dims(b);
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") {
        if (b.size() < 16) return std::nullopt;
        const std::string_view tag = b.substr(12, 4);
        if (tag == "VP8X") {
            if (b.size() < 30) return std::nullopt;
            // The extended form stores the canvas sides less one in three bytes each, so a stored
            // 1023 means 1024.
            return Dims{1 + le24(b, 24), 1 + le24(b, 27)};
        }
        if (tag == "VP8 ") {
            if (b.size() < 30) return std::nullopt;
            // The lower 14 bits are the size; the two bits above them hold a scaling hint and are
            // masked off.
            return Dims{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
        }
        if (tag == "VP8L") {
            if (b.size() < 25) return std::nullopt;
            // Behind the signature byte at 20, the lossless form packs width less one and height
            // less one into 14 bits each, lowest bits first.
            const std::uint64_t f = le32(b, 21);
            return Dims{1 + (f & 0x3FFF), 1 + ((f >> 14) & 0x3FFF)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads no more than the first HEADER_WINDOW bytes, so large images stay cheap to measure; a JPEG
// whose frame header lies beyond that window gives no size.
std::optional<Dims> image_dims(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string buf(HEADER_WINDOW, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < buf.size()) {
        const ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
        // A read interrupted by a signal is repeated; short reads are gathered by the loop, and 0
        // means the end of the file.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) failed = true;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (failed) return std::nullopt;
    // Cuts off the zero bytes the buffer was filled with, so the length checks in dims_from_bytes
    // see the true size.
    buf.resize(got);
    return dims_from_bytes(buf);
}

// Names the type the bytes show, with its leading dot, or gives empty text for an unknown one.
std::string image_extension(std::string_view b) {
    if (b.substr(0, std::min<std::size_t>(b.size(), 8)) == PNG_SIGNATURE) return ".png";
    if (b.size() >= 3 && byte_at(b, 0) == 0xFF && byte_at(b, 1) == 0xD8 && byte_at(b, 2) == 0xFF) return ".jpg";
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ".webp";
    return {};
}

// ============================================================ request

int _r16(double v) {
    // With that rounding 24 / 16 = 1.5 goes to 2 and 40 / 16 = 2.5 goes to 2 as well, so both give
    // 32. The next line lifts a result below 16 to 16.
    const double n = std::nearbyint(v / 16.0);  // the default rounding: halfway to even
    return static_cast<int>(std::max(16.0, 16.0 * n));
}

// A mode written as digits, "x" and digits is taken as the size itself and returned without
// rounding or limits. Otherwise the mode picks the long side, and the picture's shape gives the
// other.
std::string output_size(std::uint64_t width, std::uint64_t height, std::string_view mode) {
    std::string m = util::lower(util::unicode_strip(mode.empty() ? DEFAULT_SIZE_MODE : mode));
    if (m.empty()) m = DEFAULT_SIZE_MODE;
    const auto x = m.find('x');
    if (x != std::string::npos && all_digits(std::string_view(m).substr(0, x)) &&
        all_digits(std::string_view(m).substr(x + 1)))
        return m;
    // The first table entry serves for a mode name the table does not have.
    int long_side = MAX_LONG_SIDE[0].second;
    for (const auto& [name, side] : MAX_LONG_SIDE)
        if (name == m) long_side = side;
    // An unknown picture size is treated as 3:2, which also avoids a division by zero.
    if (width == 0 || height == 0) {
        width = 3;
        height = 2;
    }
    // Shapes beyond 3:1 or 1:3 are held at that limit, so the result no longer has exactly the
    // picture's proportions.
    const double a = std::min(3.0, std::max(1.0 / 3.0, static_cast<double>(width) / static_cast<double>(height)));
    double w, h;
    if (a >= 1) {
        // With a long side of 1536, a 1920 x 1080 picture has a = 1.78 and h = 1536 / a = 864,
        // which is already 54 x 16.
        w = long_side;
        h = long_side / a;
    } else {
        w = long_side * a;
        h = long_side;
    }
    // The cap comes after the rounding, so rounding up cannot lift a side past MAX_SIDE.
    return util::format("%dx%d", std::min(_r16(w), MAX_SIDE), std::min(_r16(h), MAX_SIDE));
}

// Joins image rules, brief, user instructions and closing line, with an empty line between them.
// n_refs should be the number of references really sent, and 0 leaves out the reference paragraph.
// A given brief replaces DEFAULT_PROMPT.
std::string build_prompt(std::string_view user_extra, long long n_refs, std::optional<std::string_view> brief) {
    std::vector<std::string> parts{std::string(detail::PROMPT_HEAD_ONE)};
    if (n_refs == 1) {
        parts.emplace_back(detail::PROMPT_HEAD_ONE_REF);
    } else if (n_refs > 1) {
        parts.push_back(util::replace(detail::PROMPT_HEAD_REFS, "{last}", std::to_string(n_refs + 1)));
    }
    parts.push_back(util::unicode_strip(brief ? *brief : DEFAULT_PROMPT));
    if (std::string extra = util::unicode_strip(user_extra); !extra.empty())
        parts.push_back(std::string(detail::PROMPT_USER_HEAD) + "\n" + extra);
    parts.emplace_back(detail::PROMPT_TAIL);
    return util::join(parts, "\n\n");
}

// Goes by the extension alone, in either case, and does not look at the file.
std::optional<std::string> mime_for(std::string_view path) {
    const std::string ext = util::lower(split_ext(base_name(path)).second);
    for (const auto& [e, mime] : detail::MIME)
        if (e == ext) return std::string(mime);
    return std::nullopt;
}

Image load_image(const fs::path& path) {
    const std::string text = path.string();
    const std::string base(base_name(text));
    const std::optional<std::string> mime = mime_for(text);
    if (!mime || mime->empty()) throw std::invalid_argument(base + ": only PNG, JPG or WebP images can be sent");
    // A file past the limit is refused before it is read.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // If the size cannot be had, this check is passed over and the read below settles the matter.
    if (!ec && size > MAX_IMAGE_BYTES) throw std::invalid_argument(base + ": larger than the API's 50 MB limit");
    std::string data = util::read_file(path);
    // Checked again on the bytes in hand, since the file may have grown in between or its size may
    // have been unknown.
    if (data.size() > MAX_IMAGE_BYTES) throw std::invalid_argument(base + ": larger than the API's 50 MB limit");
    if (data.empty()) throw std::invalid_argument(base + ": empty file");
    return {base, std::move(data), *mime};
}

namespace {

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "morvel" and the 32 hex digits of a fresh random (version 4) UUID.
std::string fresh_boundary() {
    // The device is shared between calls, and the mutex is needed because random_device makes no
    // promise for use from several threads at once.
    static std::mutex m;
    static std::random_device device;
    unsigned char bytes[16];
    {
        std::lock_guard lock(m);
        // Four draws of 32 bits fill the 16 bytes.
        for (int i = 0; i < 16; i += 4) {
            const std::uint32_t r = device();
            for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(r >> (8 * j));
        }
    }
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become the
    // variant, binary 10.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string out = "morvel";
    for (unsigned char c : bytes) out += util::format("%02x", static_cast<int>(c));
    return out;
}

// A file name as a part header carries it: quotes and control characters
// (which would end or split the header line) become "_".
std::string header_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return out;
}

}  // namespace

// Returns the body and the Content-Type value that belongs to it; the two share the boundary and
// must be sent together. Contents are not searched for the boundary, so a caller that passes its
// own must pick one that does not occur in them. An empty one asks for a fresh random one.
std::pair<std::string, std::string> encode_multipart(const std::vector<Field>& fields,
                                                     const std::vector<FilePart>& files, std::string_view boundary) {
    const std::string b = boundary.empty() ? fresh_boundary() : std::string(boundary);
    if (!ascii(b)) throw std::invalid_argument("the multipart boundary must be ASCII");
    std::string body;
    for (const auto& f : fields) {
        body += "--" + b + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + f.name + "\"\r\n\r\n";
        body += f.value + "\r\n";
    }
    for (const auto& f : files) {
        const std::string mime = f.mime.empty() ? std::string("application/octet-stream") : f.mime;
        if (!ascii(mime)) throw std::invalid_argument("a media type must be ASCII");
        body += "--" + b + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + f.name + "\"; filename=\"" + header_file_name(f.filename) +
                "\"\r\n";
        body += "Content-Type: " + mime + "\r\n\r\n";
        // The bytes go in raw with no transfer encoding; the boundary alone marks where they end.
        body += f.data;
        body += "\r\n";
    }
    // The closing delimiter has two more dashes at its end, which tells the reader that no part
    // follows.
    body += "--" + b + "--\r\n";
    return {std::move(body), "multipart/form-data; boundary=" + b};
}

Request build_request(std::string_view key, std::string_view prompt, const Image& shot, const std::vector<Image>& refs,
                      const RequestOptions& o) {
    // One image is asked for, which fits parse_response: it takes the first entry of the answer.
    std::vector<Field> fields = {{"model", o.model},     {"prompt", std::string(prompt)},
                                 {"n", "1"},             {"quality", o.quality},
                                 {"size", o.size},       {"output_format", o.output_format}};
    if (!util::startswith(o.model, "gpt-image-2.5")) fields.push_back({"input_fidelity", "high"});
    // The shot must stay first, because the prompt speaks of it as image 1.
    std::vector<FilePart> files = {{"image[]", shot.filename, shot.data, shot.mime}};
    // The shot takes one of the MAX_IMAGES places, and references past the rest are left out
    // without a message. The count given to build_prompt should therefore not exceed MAX_IMAGES -
    // 1.
    for (std::size_t i = 0; i < refs.size() && i + 1 < static_cast<std::size_t>(MAX_IMAGES); ++i)
        files.push_back({"image[]", refs[i].filename, refs[i].data, refs[i].mime});
    auto [body, content_type] = encode_multipart(fields, files, o.boundary);
    // The key goes in unchanged; stripping blanks is the work of api_key.
    Headers headers = {{"Authorization", "Bearer " + std::string(key)},
                       {"Content-Type", content_type},
                       {"User-Agent", "Morvel-render/1"}};
    return {endpoint(), std::move(headers), std::move(body)};
}

// ============================================================ answer

namespace {

// A usage count: 0 for a missing or empty value, else its number.
double count_of(const Json& block, std::string_view key) {
    // Text such as "12" is read as a number and true counts 1. What cannot be read as a number
    // throws, and estimate_cost turns that into a cost of 0.
    auto it = block.find(key);
    if (it == block.end() || falsy(*it)) return 0.0;
    const Json& v = *it;
    if (v.is_boolean()) return 1.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        if (auto d = util::parse_float(v.get<std::string>())) return *d;
        throw std::invalid_argument("a usage count is not a number");
    }
    throw std::invalid_argument("a usage count is not a number");
}

}  // namespace

double estimate_cost(const Json& usage) {
    try {
        if (!usage.is_object()) return 0.0;
        Json details = Json::object();
        if (auto it = usage.find("input_tokens_details"); it != usage.end() && !falsy(*it)) {
            if (!it->is_object()) return 0.0;
            details = *it;
        }
        double text_in = count_of(details, "text_tokens");
        const double img_in = count_of(details, "image_tokens");
        // Without a split into text and image tokens, the whole input count is priced at the text
        // rate.
        if (text_in == 0 && img_in == 0) text_in = count_of(usage, "input_tokens");
        const double out = count_of(usage, "output_tokens");
        // The rates are per million tokens: 1000 tokens at a rate of 8 add 0.008.
        const double cost =
            (text_in * PRICES_PER_M.text_in + img_in * PRICES_PER_M.image_in + out * PRICES_PER_M.image_out) /
            1000000.0;
        // A count of "nan" or "inf" gives no cost at all, never a number that
        // no JSON reader could take back.
        if (!std::isfinite(cost)) return 0.0;
        return util::round_half_even(cost, 4);
    } catch (const std::exception&) {
        // An unusable block prices at nothing; the frame still counts.
        return 0.0;
    }
}

namespace {

// Gives -1 for a character outside the alphabet, which b64_decode uses to skip line breaks and the
// like.
int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64; characters outside the alphabet are skipped, and the data
// must end on a whole group or be padded to one.
std::string b64_decode(std::string_view text) {
    std::string data;
    std::size_t pads = 0;
    for (char c : text) {
        if (c == '=') {
            ++pads;
        } else if (b64_value(c) >= 0) {
            if (pads) break;  // data after the padding ends the text
            data += c;
        }
    }
    // Four characters carry three bytes. Two left over hold 12 bits, enough for one byte, and
    // three hold 18 bits for two bytes; a single one has just 6 bits and cannot make a byte.
    const std::size_t rest = data.size() % 4;
    if (rest == 1) throw std::invalid_argument("Invalid base64-encoded string: one character too many");
    // Extra padding is accepted, while too little is taken as a sign of text that was cut off.
    if ((rest == 2 && pads < 2) || (rest == 3 && pads < 1)) throw std::invalid_argument("Incorrect padding");
    std::string out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : data) {
        // Bits already written out move up and off the top of the unsigned word, and the mask
        // below picks the wanted byte. The 2 or 4 bits left at the end of a padded text are
        // dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(b64_value(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// A message quoted in a reason: its first MAX_MESSAGE_CHARS characters, on
// one line.
std::string one_line(std::string_view s) {
    return util::one_line(util::utf8_prefix(s, MAX_MESSAGE_CHARS), MAX_MESSAGE_CHARS);
}

std::string hint_for(int status) {
    switch (status) {
        case 401:
            return "API key rejected - paste a key from " + std::string(ACCOUNT_SITE) +
                   " (the API is billed separately from a ChatGPT subscription)";
        case 403:
            return "the API refused this organisation / model - check the model's access and organisation "
                   "verification on " +
                   std::string(ACCOUNT_SITE);
        case 429: return "rate limit or no credit left on the OpenAI account";
        case 400: return "the API rejected the request";
        // Statuses of 500 and above share one text, and the rest are named by number.
        default: return status >= 500 ? std::string("OpenAI server error") : "HTTP " + std::to_string(status);
    }
}

}  // namespace

// Failures come back as a false result with a reason, so the caller need not catch errors of a
// malformed body.
Parsed parse_response(int status, std::string_view body) {
    // Bytes that are not valid UTF-8 are decoded and encoded again first, so one bad byte in a
    // message does not cost the whole answer.
    const std::string text = util::utf8_valid(body) ? std::string(body) : util::utf8_encode(util::utf8_decode(body));
    // Other codes, 201 included, are read as failures.
    if (status == 200) {
        try {
            const Json doc = util::parse_json(text);
            if (!doc.is_object()) throw std::invalid_argument("the answer is not a JSON object");
            Json item = Json::object();
            if (auto it = doc.find("data"); it != doc.end() && !falsy(*it)) {
                // falsy has already ruled out an empty list, so element 0 exists here.
                if (!it->is_array() || !(*it)[0].is_object())
                    throw std::invalid_argument("'data' does not hold an image object");
                item = (*it)[0];
            }
            auto b64 = item.find("b64_json");
            // Missing or empty data ends here as well, because item is then still an empty object.
            if (b64 == item.end() || falsy(*b64)) return {false, {}, "the API answered without image data"};
            if (!b64->is_string()) throw std::invalid_argument("'b64_json' is not text");
            ImageAnswer a;
            // Broken Base64 throws and ends in the catch below as an unreadable answer.
            a.image = b64_decode(b64->get<std::string>());
            // Handed on unchecked, since estimate_cost copes with any shape.
            if (auto u = doc.find("usage"); u != doc.end() && !falsy(*u)) a.usage = *u;
            if (auto rp = item.find("revised_prompt"); rp != item.end() && !falsy(*rp))
                a.revised_prompt = rp->is_string() ? rp->get<std::string>() : util::compact_json(*rp);
            return {true, std::move(a), {}};
        } catch (const std::exception& e) {
            return {false, {}, "unreadable API answer (" + one_line(e.what()) + ")"};
        }
    }
    std::string message;
    try {
        const Json doc = util::parse_json(text);
        if (!doc.is_object()) throw std::invalid_argument("not an object");
        Json err = Json::object();
        // An answer without an error member leaves the message empty, and the reason is then just
        // the hint and the status.
        if (auto it = doc.find("error"); it != doc.end() && !falsy(*it)) {
            if (!it->is_object()) throw std::invalid_argument("'error' is not an object");
            err = *it;
        }
        if (auto m = err.find("message"); m != err.end() && !falsy(*m))
            message = m->is_string() ? m->get<std::string>() : util::compact_json(*m);
    } catch (const std::exception&) {
        // Not the expected JSON: the start of the body says what went wrong.
        message = util::utf8_prefix(util::unicode_strip(text), 200);
    }
    // Applies to both sources of the message, the API's own text and the start of a raw body, so
    // the reason stays short.
    message = one_line(message);
    // A 429 with the message "slow down" ends in "(429): slow down", after the hint.
    return {false, {}, util::format("%s (%d)%s", hint_for(status), status, message.empty() ? "" : ": " + message)};
}

}  // namespace morvel::render
