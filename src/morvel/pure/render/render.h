// The image-render service client: Photo Shoot frames go to an image edits
// service with reference photos for the look, and the photorealistic images
// that come back are saved beside the frames with a render log.
//
// The module makes no host call. Its only outside reach is the HTTPS request
// of _http_post, and every operation that reaches the network, the clock, a
// pause or the key store does so through a replaceable piece: the transport
// and the pause are arguments of render_one and render_job, the clock is
// util::clock(), the key store is installed with set_key_store().
//
// Failures are data. load_settings never fails on a bad file; render_one,
// render_job, estimate_cost, output_size and write_log never throw;
// parse_response turns every answer into an image or a one-line reason. Only
// load_image, encode_multipart and build_request throw, and render_one turns
// that into a failed frame.
//
// The service key: OPENAI_API_KEY wins over the saved key; the saved key lives
// in the key store, never in render.json, the render log, a reason or a
// message. Where no store answers, a key is stored nowhere and the caller is
// told so (SaveReport). The endpoint and the certificate authorities it is
// checked against are settings outside render.json: MORVEL_RENDER_ENDPOINT and
// MORVEL_RENDER_CA (docs/imagery.md).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace morvel::render {

using Json = util::OrderedJson;
// The render settings record: a JSON object with the nine fields of
// DEFAULT_SETTINGS in their order. Values are kept as the file gave them
// (unchecked), except `references` and `max_shots`, which load_settings
// brings into range.
using Settings = util::OrderedJson;

// ============================================================ constants

inline constexpr std::string_view SETTINGS_FILE = "render.json";
inline constexpr std::string_view ENV_KEY = "OPENAI_API_KEY";
// The endpoint used when MORVEL_RENDER_ENDPOINT is not set (or empty).
inline constexpr std::string_view DEFAULT_ENDPOINT = "https://api.openai.com/v1/images/edits";
inline constexpr std::string_view ENDPOINT_ENV = "MORVEL_RENDER_ENDPOINT";
// A PEM file of the certificate authorities the endpoint is checked against,
// in place of the system's store; not set: the system's store.
inline constexpr std::string_view CA_ENV = "MORVEL_RENDER_CA";
// Where a user gets a key; the messages that name it are built around it.
inline constexpr std::string_view ACCOUNT_SITE = "https://platform.openai.com/api-keys";
inline constexpr std::string_view OUT_SUFFIX = "_dovir";
inline constexpr std::string_view LOG_PREFIX = "render_log_";

using Choice = std::pair<std::string_view, std::string_view>;  // (label, value)
inline constexpr std::array<Choice, 2> MODELS = {{
    {"Flare - fast (gpt-image-2.5-flare)", "gpt-image-2.5-flare"},
    {"Sunburst - precise edits (gpt-image-2.5-sunburst)", "gpt-image-2.5-sunburst"},
}};
inline constexpr std::string_view DEFAULT_MODEL = "gpt-image-2.5-flare";
inline constexpr std::array<std::string_view, 4> QUALITIES = {"medium", "high", "xhigh", "max"};
inline constexpr std::string_view DEFAULT_QUALITY = "high";
inline constexpr std::array<Choice, 4> SIZE_MODES = {{
    {"Match the shot (~1.5K long side)", "match"},
    {"Match the shot (2K long side)", "match2k"},
    {"1536 x 1024", "1536x1024"},
    {"1024 x 1024", "1024x1024"},
}};
inline constexpr std::string_view DEFAULT_SIZE_MODE = "match";
inline constexpr int MAX_IMAGES = 16;
inline constexpr std::uint64_t MAX_IMAGE_BYTES = 52428800;  // 50 MiB
inline constexpr int MAX_SIDE = 3840;
// The long side of the two size modes that follow the shot's aspect.
inline constexpr std::array<std::pair<std::string_view, int>, 2> MAX_LONG_SIDE = {{{"match", 1536}, {"match2k", 2048}}};

// List prices in US dollars per one million tokens.
struct Prices {
    double text_in = 5.0;
    double image_in = 8.0;
    double image_out = 30.0;
};
inline constexpr Prices PRICES_PER_M{};

inline constexpr std::array<int, 5> RETRY_STATUSES = {429, 500, 502, 503, 504};
inline constexpr std::array<double, 2> RETRY_BACKOFF_S = {3.0, 8.0};
// How long a request may wait to connect and for each piece of data.
inline constexpr double TIMEOUT_S = 300;
// How long one whole request may take, from connecting to the answer's last
// byte: a server that trickles its answer is given up on here.
inline constexpr double DEADLINE_S = 600;
// The largest answer body read; a longer one fails its frame unread.
inline constexpr std::size_t MAX_ANSWER_BYTES = std::size_t{64} << 20;  // 64 MiB
// The most of a service's (or a library's) own message that a reason
// quotes, in characters, and the longest whole reason that reaches a frame's
// error, the summary and the render log; a reason is always one line.
inline constexpr std::size_t MAX_MESSAGE_CHARS = 200;
inline constexpr std::size_t MAX_REASON_CHARS = 400;
// The largest side (pixels) of an image the service may answer with.
inline constexpr std::uint32_t MAX_DECODE_SIDE = 16384;
// What image_dims reads of a file, and what render_one hands the sniffer.
inline constexpr std::size_t HEADER_WINDOW = 65536;

// The shipped brief, sent with every frame.
extern const std::string_view DEFAULT_PROMPT;

namespace detail {
// Lower-case extension to media type; only these images are sent.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MIME = {{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
}};
extern const std::string_view PROMPT_HEAD_ONE;
extern const std::string_view PROMPT_HEAD_ONE_REF;  // exactly one reference photo
extern const std::string_view PROMPT_HEAD_REFS;     // {last}: the number of the last image
extern const std::string_view PROMPT_TAIL;
extern const std::string_view PROMPT_USER_HEAD;
// The file name of a Photo Shoot frame (matched by hand, ignoring letter case).
inline constexpr std::string_view SHOT_RE = R"(^(\d{8}_\d{6})_(.+?)\.(png|jpe?g|webp)$)";
}  // namespace detail

namespace detail {
// Path pieces as the client reads them: the text after the last '/', the
// text before it ("" without one), and (stem, extension) of a base name,
// where dots that begin the name start no extension.
std::string_view base_name(std::string_view path);
std::string dir_name(std::string_view path);
std::pair<std::string_view, std::string_view> split_ext(std::string_view name);
// A value that counts as not given: null, false, 0, "", [] or {}.
bool falsy(const Json& v);
}  // namespace detail

// The nine fields in their order, with their defaults.
const Settings& DEFAULT_SETTINGS();

// The endpoint in force: MORVEL_RENDER_ENDPOINT when set and not empty, else
// DEFAULT_ENDPOINT. Whether it is https:// is checked where it is used.
std::string endpoint();
// MORVEL_RENDER_CA when set and not empty, else "" (the system's store).
std::string ca_file();

// True when `url` is an https:// address of this machine: no user part, and
// a host that is a dotted quad of 127.0.0.0/8 (decimal, no leading zeros),
// [::1] or localhost (any letter case), with at most a port (1 to 65535)
// after it and a path, query or fragment after that. Any other host, and any
// character a host cannot hold, is not the loopback.
// A control character anywhere in it is no address either.
bool is_loopback_https(std::string_view url);

// ============================================================ the key store

// Where the saved key lives. The render client only reads and writes through
// this interface; which store is installed is the caller's business (the
// render command installs the desktop's Secret Service).
struct StoredKey {
    std::optional<std::string> key;  // none: nothing saved (or the store did not answer)
    std::string problem;             // non-empty: the store did not answer, and why
};

class KeyStore {
public:
    virtual ~KeyStore() = default;
    virtual StoredKey load() = 0;
    // Saves the key, replacing the one saved before; "" when the store took
    // it, else why not (a text that never holds the key).
    virtual std::string save(const std::string& key) = 0;
};

// A store that keeps the key in this process only (tests, the driver).
class MemoryKeyStore : public KeyStore {
public:
    StoredKey load() override { return {key_, {}}; }
    std::string save(const std::string& key) override {
        key_ = key;
        return {};
    }
    std::optional<std::string> key_;
};

// The installed store; none installed: no key is ever saved (and loads say so).
void set_key_store(std::shared_ptr<KeyStore> store);
std::shared_ptr<KeyStore> key_store();
// What a load of the installed store gave.
StoredKey stored_key();

// ============================================================ settings

// The settings folder ($MORVEL_SETTINGS_DIR, else ~/Documents/Morvel_Settings),
// created on the way; a failure to create it is ignored.
std::filesystem::path settings_dir();
std::filesystem::path settings_path();

// The saved settings over the defaults; reads render.json and the key store
// afresh on every call. Never fails: a missing, unreadable or bad file gives
// the defaults field by field; `problem` (when given) says why a file that
// is there could not be read ("" when it could, or when there is none).
Settings load_settings(std::string* problem = nullptr);

// What a save did with the key and the file.
struct SaveReport {
    bool key_given = false;   // a non-empty key was in force after the merge
    bool key_stored = false;  // the store took it
    std::string key_problem;  // why the store did not take it ("" when it did)
    bool file_written = false;
    std::string file_problem;
};

// Merges `updates` (an object of field name to value; null: no change) into
// load_settings(), stores a non-empty key in the key store and writes the
// other fields to render.json whole (util::atomic_write), with `api_key`
// written empty once the store holds the key; where the store did not take
// it, the key is written nowhere and a key an older file held stays as it
// was. A name that is no field is skipped; an `api_key` that is empty,
// blank, null, 0 or false is skipped; a key with a control character is not
// stored. Throws std::invalid_argument before anything is stored when
// `api_key` is of another type. Returns the merged settings, key included.
Settings save_settings(const Json& updates, SaveReport* report = nullptr);

using Env = std::map<std::string, std::string, std::less<>>;
// The key to use: OPENAI_API_KEY (from `env`, else the process environment)
// trimmed, when not empty; else the settings' `api_key` trimmed (`settings`,
// else load_settings(), loaded only when the environment gives none); ""
// when neither holds one. Throws std::invalid_argument for an `api_key` that
// is neither text nor empty.
std::string api_key(const Settings* settings = nullptr, const Env* env = nullptr);

// The form of a key that may be shown: "" for an empty key, one "*" per
// character up to eight, else the first three, "..." and the last four.
std::string mask_key(std::string_view key);

// True when the text holds a character below U+0020 or DEL: such a key would
// break the request's header and is never stored or sent.
bool has_control_character(std::string_view text);

// ============================================================ shot files

bool is_output(std::string_view path);
std::string shot_name(std::string_view path);
inline constexpr std::uint64_t UNNUMBERED = 1000000000;
// The leading digits of the shot name (saturated at the largest value), or
// UNNUMBERED.
std::uint64_t shot_number(std::string_view path);
std::string shot_preset(std::string_view name);
std::string shoot_label(std::string_view ts, std::optional<long long> count = std::nullopt);

struct Shoot {
    std::string ts;
    std::string label;
    std::vector<std::string> files;
    std::vector<std::string> presets;
};
std::vector<Shoot> list_shoots(const std::filesystem::path& folder);
std::vector<std::string> filter_shots(const std::vector<std::string>& files, std::string_view preset = "",
                                      std::string_view contains = "");

namespace detail {
// Photo Shoot order: (shot number by value, however many digits; then shot
// name as text). True when a sorts before b.
bool shot_order_less(std::string_view a, std::string_view b);
// Sorts paths in Photo Shoot order, stably.
void sort_shots(std::vector<std::string>& paths);
}  // namespace detail

// ============================================================ image sizes

using Dims = std::pair<std::uint64_t, std::uint64_t>;  // width, height in pixels
std::optional<Dims> dims_from_bytes(std::string_view b);
std::optional<Dims> image_dims(const std::filesystem::path& path);
// ".png", ".jpg" or ".webp" by the bytes' signature; "" for anything else.
std::string image_extension(std::string_view b);
// "" when the bytes are a whole PNG, JPEG or WebP image of at most
// MAX_DECODE_SIDE pixels a side, decoded to its end by the format's library;
// else the one-line reason why they are no render. Never throws.
std::string image_problem(std::string_view bytes);

// ============================================================ request

// The nearest multiple of 16 (halfway to even), at least 16.
int _r16(double v);
// The `size` field for a frame of width x height pixels (0: unknown).
std::string output_size(std::uint64_t width, std::uint64_t height, std::string_view mode = DEFAULT_SIZE_MODE);

std::string build_prompt(std::string_view user_extra, long long n_refs,
                         std::optional<std::string_view> brief = std::nullopt);

std::optional<std::string> mime_for(std::string_view path);

struct Image {
    std::string filename;  // base name
    std::string data;
    std::string mime;
};
// Throws std::invalid_argument with the one-line reason for a file that
// cannot be sent, and std::runtime_error for one that cannot be read.
Image load_image(const std::filesystem::path& path);

struct Field {
    std::string name, value;
};
struct FilePart {
    std::string name, filename, data, mime;  // mime "": application/octet-stream
};
// (body, content type). An empty boundary makes a fresh "morvel" + 32 hex
// digits of a random UUID. Quotes and control characters of a file name
// become "_". Throws std::invalid_argument for a boundary or media type
// outside ASCII.
std::pair<std::string, std::string> encode_multipart(const std::vector<Field>& fields,
                                                     const std::vector<FilePart>& files,
                                                     std::string_view boundary = "");

using Headers = std::vector<std::pair<std::string, std::string>>;
struct Request {
    std::string url;
    Headers headers;
    std::string body;
};
struct RequestOptions {
    std::string model = std::string(DEFAULT_MODEL);
    std::string quality = std::string(DEFAULT_QUALITY);
    std::string size = "1536x1024";
    std::string output_format = "png";
    std::string boundary;
};
Request build_request(std::string_view key, std::string_view prompt, const Image& shot, const std::vector<Image>& refs,
                      const RequestOptions& options = {});

// ============================================================ answer

// US dollars at list prices for a usage block, to four places; 0.0 for a
// block that is absent, unusable or gives no finite cost.
double estimate_cost(const Json& usage);

struct ImageAnswer {
    std::string image;
    Json usage = Json::object();
    std::string revised_prompt;
};
struct Parsed {
    bool ok = false;
    ImageAnswer answer;  // when ok
    std::string reason;  // when not ok: one line
};
Parsed parse_response(int status, std::string_view body);

// ============================================================ one frame

struct HttpAnswer {
    int status = 0;
    std::string body;
};
// The transport: one POST; an HTTP error status comes back as data, and only
// a failure to get any answer throws.
using Post = std::function<HttpAnswer(const std::string& url, const Headers& headers, const std::string& body)>;
using Sleep = std::function<void(double seconds)>;

// The real transport (libcurl): refuses an endpoint that is not https://,
// always verifies the peer and its host name (against MORVEL_RENDER_CA when
// set), follows no redirect (a 3xx comes back as its status), sends the
// headers given and no others of its own beyond HTTP's framing, waits at
// most `timeout` seconds to connect and for each piece of data and at most
// `deadline` seconds for the whole request, and reads at most
// MAX_ANSWER_BYTES of answer: past any of these it throws.
HttpAnswer _http_post(const std::string& url, const Headers& headers, const std::string& body,
                      double timeout = TIMEOUT_S, double deadline = DEADLINE_S);

// The transport and the pause that render_one uses when its caller names
// none: _http_post and util::clock().sleep, unless replaced here for the
// process (the render command's tests, the driver). An empty function puts
// the real one back.
void set_transport(Post post);
void set_pause(Sleep sleep);

struct FrameResult {
    std::string shot;
    bool ok = false;
    std::optional<std::string> image;
    std::string size;        // the size asked for
    std::string image_size;  // the returned image's own ("1x1"), when one came: the service may send another
    Json usage = Json::object();
    double cost = 0.0;
    std::string error;
    double seconds = 0.0;
    int attempts = 0;
    std::string revised_prompt;
};

struct FrameOptions {
    Post post;    // unset: the process's transport (set_transport)
    Sleep sleep;  // unset: the process's pause (set_pause)
    int retries = 2;
};
FrameResult render_one(const std::string& shot_path, const std::vector<std::string>& ref_paths, std::string_view prompt,
                       const Settings& cfg, const FrameOptions& options = {});

// ============================================================ the job

// Where the render of a frame goes: in `out_dir` (else beside the frame, else
// "."), the frame's stem + OUT_SUFFIX + `ext`, numbered _2, _3, ... past
// every name that is taken. Only looks.
std::string output_path(std::string_view shot_path, std::string_view out_dir = "", std::string_view ext = ".png");

// An entry of a job's results: the frame's result without its image (always
// none here), and the path its render was written to.
struct ResultEntry : FrameResult {
    std::optional<std::string> output;
};
Json entry_json(const ResultEntry& e);

struct JobSummary {
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> failed;
    bool cancelled = false;
    Json usage = Json::object();
    double cost = 0.0;
    double seconds = 0.0;
    std::string log;
    std::string prompt;
    std::vector<ResultEntry> results;
    // Passed-over failures of the job's own steps (a progress callback that
    // threw, a log that could not be written), for the caller's log.
    std::vector<std::string> notes;
};

// i: frames done so far, n: frames of the job, message: the file name of the
// frame about to go, or "done". Answering false cancels before the next frame.
using Progress = std::function<bool(int i, int n, const std::string& message)>;

struct JobOptions {
    std::string out_dir;
    Progress progress_cb;
    Post post;
    Sleep sleep;
    std::optional<std::tm> now;  // the log's time stamp; none: the clock's local time
};
JobSummary render_job(const std::vector<std::string>& shot_paths, const std::vector<std::string>& ref_paths,
                      std::string_view user_extra, const Settings& cfg, const JobOptions& options = {});

// Writes render_log_<stamp>.json into `folder` whole, numbered _2, _3, ...
// when a log of the same second is there; the path, or "" when nothing was
// written (`why` gets the reason then).
std::string write_log(const JobSummary& job, const std::vector<std::string>& refs, const Settings& cfg,
                      const std::filesystem::path& folder, std::optional<std::tm> now = std::nullopt,
                      std::string* why = nullptr);

// The closing text of a job.
std::string describe(const JobSummary& job, const Settings& cfg);

}  // namespace morvel::render
