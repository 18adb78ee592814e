// One frame through the service, a whole job of frames, and what a job
// leaves: the renders, the render log and the closing text.
#include "morvel/pure/render/render.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "util/clock.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"

namespace morvel::render {

namespace fs = std::filesystem;

namespace {

using detail::base_name;
using detail::dir_name;
using detail::falsy;

std::string_view stem_of(std::string_view name) { return detail::split_ext(name).first; }

// A settings value as text: the value itself, or `fallback` when it is
// missing or empty.
std::string cfg_text(const Settings& cfg, std::string_view key, std::string_view fallback) {
    auto it = cfg.find(key);
    if (it == cfg.end() || falsy(*it)) return std::string(fallback);
    if (it->is_string()) return it->get<std::string>();
    // The value itself is not looked at, so a false setting has to be caught by falsy() above;
    // here it would come out as "True" too.
    if (it->is_boolean()) return "True";
    if (it->is_number_float()) return util::repr(it->get<double>());
    return util::compact_json(*it);
}

bool is_https(std::string_view url) { return util::lower(url.substr(0, std::min<std::size_t>(8, url.size()))) == "https://"; }

// An error text with every copy of the key masked: a service or a proxy may
// echo what it was sent, and reasons reach the log and the screen.
std::string without_key(std::string text, const std::string& key) {
    // The length test also covers the empty key that render_one passes when it fails before a key
    // was read, so replace() is never given an empty text to look for.
    if (key.size() >= 4) text = util::replace(text, key, mask_key(key));
    return text;
}

// A reason as it reaches a summary and the log: the key masked, one line,
// at most MAX_REASON_CHARS.
std::string reason_text(const std::string& text, const std::string& key) {
    // The masking has to come before the cut: a cut through the middle of an echoed key would
    // leave a piece that no longer matches the whole key and would stay readable.
    return util::one_line(without_key(text, key), MAX_REASON_CHARS);
}

// The name of the k-th candidate for a render (k = 1 carries no number).
std::string render_name(std::string_view stem, std::size_t k, std::string_view ext) {
    std::string n = std::string(stem) + std::string(OUT_SUFFIX);
    // The number goes between OUT_SUFFIX and the extension, so with ".png" the second candidate
    // ends in "_2.png".
    if (k > 1) n += "_" + std::to_string(k);
    return n + std::string(ext);
}

// Where a frame's render goes: the folder asked for, else the one the frame lies in. A bare file
// name has no folder part and gives ".", so callers never get an empty path.
std::string folder_for(std::string_view shot_path, std::string_view out_dir) {
    if (!out_dir.empty()) return std::string(out_dir);
    std::string d = dir_name(shot_path);
    return d.empty() ? std::string(".") : d;
}

// Looks at the entry itself and does not follow links, so a symbolic link whose target is gone
// still counts as taken. When the status cannot be read the answer is false, which lets the search
// in output_path end.
bool taken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// ============================================================ one frame

namespace {

// The process-wide transport, built on first use so that it exists however early set_transport is
// called. No lock guards it, so it has to be set before frames are rendered on another thread.
Post& transport_slot() {
    static Post post;
    return post;
}

Sleep& pause_slot() {
    static Sleep sleep;
    return sleep;
}

}  // namespace

// Setting an empty Post brings the real transport back, since render_one falls through to
// _http_post when the slot holds nothing.
void set_transport(Post post) { transport_slot() = std::move(post); }

void set_pause(Sleep sleep) { pause_slot() = std::move(sleep); }

// Everything that can be checked without the network is checked first; then the same request is
// sent until it succeeds, fails for good or runs out of attempts. Failures come back in the
// result's error rather than as exceptions.
FrameResult render_one(const std::string& shot_path, const std::vector<std::string>& ref_paths, std::string_view prompt,
                       const Settings& cfg, const FrameOptions& options) {
    Post post = options.post ? options.post : transport_slot();
    // Called with three arguments, so the time limits of _http_post stay at their defaults; a
    // caller that wants other limits passes its own Post, as the tests do.
    if (!post) post = [](const std::string& url, const Headers& h, const std::string& b) { return _http_post(url, h, b); };
    Sleep sleep = options.sleep ? options.sleep : pause_slot();
    if (!sleep) sleep = [](double s) { util::clock().sleep(s); };
    FrameResult r;
    r.shot = shot_path;
    const double t0 = util::clock().monotonic();
    // The time runs from before the images are loaded and includes failed attempts and the pauses
    // between them, rounded to a tenth of a second.
    auto elapsed = [&] { return util::round_half_even(util::clock().monotonic() - t0, 1); };

    std::string key;
    Request request;
    // A throw inside this block ends the frame before anything is sent, with attempts still 0.
    // That tells a refused frame apart from one the service or the network failed.
    try {
        if (auto it = cfg.find("api_key"); it != cfg.end() && !falsy(*it)) {
            // The message leaves the value out on purpose: key is still empty here, so reason_text
            // would have nothing to mask.
            if (!it->is_string()) throw std::invalid_argument("the API key is not text");
            // Stripping comes before the control character check, so a line break pasted after the
            // key is dropped and only one inside it is refused. A key of nothing but spaces ends
            // as "no API key".
            key = util::unicode_strip(it->get<std::string>());
        }
        if (key.empty()) throw std::invalid_argument("no API key");
        // A line break in the key would end the Authorization header and
        // start one of the sender's choosing.
        if (has_control_character(key))
            throw std::invalid_argument("the API key holds a control character (a line break or a tab pasted with "
                                        "it?) - paste it again");
        const Image shot = load_image(shot_path);
        std::vector<Image> refs;
        for (const auto& p : ref_paths) refs.push_back(load_image(p));
        // A size that cannot be read is passed on as 0 x 0, which leaves the choice to output_size
        // instead of failing the frame.
        const auto dims = dims_from_bytes(std::string_view(shot.data).substr(0, HEADER_WINDOW));
        r.size = output_size(dims ? dims->first : 0, dims ? dims->second : 0, cfg_text(cfg, "size_mode", DEFAULT_SIZE_MODE));
        request = build_request(key, prompt, shot, refs,
                                {.model = cfg_text(cfg, "model", DEFAULT_MODEL),
                                 .quality = cfg_text(cfg, "quality", DEFAULT_QUALITY),
                                 .size = r.size,
                                 .output_format = cfg_text(cfg, "output_format", "png")});
        // The address is known only once the request is built, so the check stands here, after
        // build_request and before the first post.
        if (!is_https(request.url))
            throw std::invalid_argument("the render endpoint " + request.url +
                                        " is not an https:// address; the key is never sent over it");
    } catch (const std::exception& e) {
        r.error = reason_text(e.what(), key);
        r.seconds = elapsed();
        return r;
    }

    const int retries = std::max(0, options.retries);
    // Retries come on top of the first attempt: the value 2 allows up to three requests, and 0 or
    // a negative value allows one.
    for (int attempt = 1; attempt <= retries + 1; ++attempt) {
        r.attempts = attempt;
        bool retry = true;
        try {
            HttpAnswer answer = post(request.url, request.headers, request.body);
            // Masked before it is read, so that no cut of a reason can keep
            // a piece of an echoed key.
            answer.body = without_key(std::move(answer.body), key);
            Parsed parsed = parse_response(answer.status, answer.body);
            if (parsed.ok) {
                // Only a whole image of a sane size is a render; any other
                // bytes fail the frame (and another attempt would be paid
                // for again).
                if (std::string problem = image_problem(parsed.answer.image); !problem.empty()) {
                    // The usage and cost of such an answer are not taken over, and since ok stays
                    // false the job's sums leave it out.
                    r.error = reason_text(problem, key);
                    break;
                }
                // The service may answer with another size than the one
                // asked for: the result tells the image's own.
                if (const auto dims = dims_from_bytes(parsed.answer.image))
                    r.image_size = std::to_string(dims->first) + "x" + std::to_string(dims->second);
                r.ok = true;
                r.image = std::move(parsed.answer.image);
                r.usage = std::move(parsed.answer.usage);
                // Priced from r.usage, because the parsed answer's own usage was moved away on the
                // line before.
                r.cost = estimate_cost(r.usage);
                r.revised_prompt = std::move(parsed.answer.revised_prompt);
                // Clears the reason an earlier attempt left behind, for example a 429 followed by
                // a good answer.
                r.error.clear();
                break;
            }
            r.error = reason_text(parsed.reason, key);
            // A status outside the list ends the frame at once: a 307 leaves attempts at 1. An
            // exception skips this line, so retry stays true for it.
            retry = std::find(RETRY_STATUSES.begin(), RETRY_STATUSES.end(), answer.status) != RETRY_STATUSES.end();
        } catch (...) {
            // No answer at all: worth another attempt while attempts remain.
            r.error = reason_text("network: " + util::error_text(std::current_exception()), key);
        }
        if (!retry) break;
        if (attempt <= retries) {
            // Attempt 1 waits for entry 0, attempt 2 for entry 1, and once the list is used up its
            // last entry repeats. The list must not be empty, or size() - 1 would wrap around. No
            // pause follows the last attempt.
            const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(attempt - 1), RETRY_BACKOFF_S.size() - 1);
            sleep(RETRY_BACKOFF_S[i]);
        }
    }
    r.seconds = elapsed();
    return r;
}

// ============================================================ the job

std::string output_path(std::string_view shot_path, std::string_view out_dir, std::string_view ext) {
    const std::string_view stem = stem_of(base_name(shot_path));
    const fs::path folder = folder_for(shot_path, out_dir);
    std::size_t k = 1;
    fs::path candidate = folder / render_name(stem, k, ext);
    while (taken(candidate)) candidate = folder / render_name(stem, ++k, ext);
    // The name was free only at the moment of the check and nothing reserves it. render_job
    // therefore does not use this path but gives render_name to the writer.
    return candidate.string();
}

Json entry_json(const ResultEntry& e) {
    Json j = Json::object();
    j["shot"] = e.shot;
    j["ok"] = e.ok;
    j["size"] = e.size;
    // This key and "output" are left out when there is nothing to tell, so a reader of the log
    // must not count on them; the other keys are present for failed frames too.
    if (!e.image_size.empty()) j["image_size"] = e.image_size;
    j["usage"] = e.usage;
    j["cost"] = e.cost;
    j["error"] = e.error;
    j["seconds"] = e.seconds;
    j["attempts"] = e.attempts;
    j["revised_prompt"] = e.revised_prompt;
    if (e.output) j["output"] = *e.output;
    return j;
}

namespace {

ResultEntry entry_of(const FrameResult& f) {
    // The frame's result is copied, not moved, because render_job still writes the image from the
    // original after this call.
    ResultEntry e{f, std::nullopt};
    e.image.reset();  // no image bytes are kept in a job's results
    return e;
}

// Adds the numbers of a usage block into the job's sums (nested records,
// texts and truth values are not counted).
void add_usage(Json& sums, const Json& usage) {
    if (!usage.is_object()) return;
    for (const auto& [name, v] : usage.items()) {
        if (!v.is_number()) continue;
        // find() on a null value gives end() and the assignment below turns null into an object,
        // so the sums may start as null.
        auto it = sums.find(name);
        if (it == sums.end()) {
            sums[name] = v;
        } else if (it->is_number_integer() && v.is_number_integer()) {
            *it = it->get<long long>() + v.get<long long>();
        } else {
            *it = it->get<double>() + v.get<double>();
        }
    }
}

std::string stamp_of(const std::optional<std::tm>& now) {
    if (!now) return util::local_time_text("%Y%m%d_%H%M%S");
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &*now);
    return std::string(buf, n);
}

}  // namespace

JobSummary render_job(const std::vector<std::string>& shot_paths, const std::vector<std::string>& ref_paths,
                      std::string_view user_extra, const Settings& cfg, const JobOptions& options) {
    std::vector<std::string> refs;
    for (const auto& r : ref_paths)
        if (!r.empty()) refs.push_back(r);
    JobSummary job;
    // The count is taken after empty paths were dropped, so the prompt speaks of as many
    // references as render_one is given.
    job.prompt = build_prompt(user_extra, static_cast<long long>(refs.size()));
    const double start = util::clock().monotonic();
    const int n = static_cast<int>(shot_paths.size());
    util::NeumaierSum cost;

    for (int i = 1; i <= n; ++i) {
        const std::string& frame = shot_paths[static_cast<std::size_t>(i - 1)];
        if (options.progress_cb) {
            try {
                // The callback gets the number of frames already dealt with. A false answer stops
                // the job before this frame is sent; it and the frames after it get no entry in
                // results or failed.
                if (!options.progress_cb(i - 1, n, std::string(base_name(frame)))) {
                    job.cancelled = true;
                    break;
                }
            } catch (...) {
                job.notes.push_back("the progress report before " + std::string(base_name(frame)) +
                                    " failed; the frame is rendered all the same: " +
                                    util::trace_text(std::current_exception()));
            }
        }
        // A frame is sent only when its render can be kept: the service is
        // paid per image.
        if (std::string why = util::folder_write_problem(folder_for(frame, options.out_dir)); !why.empty()) {
            // render_one is not called, yet the frame still gets its entry, so results keeps one
            // entry per frame in the order given.
            ResultEntry entry;
            entry.shot = frame;
            entry.error = util::one_line("could not write the render: " + why, MAX_REASON_CHARS);
            job.failed.emplace_back(frame, entry.error);
            job.results.push_back(std::move(entry));
            continue;
        }
        FrameResult result = render_one(frame, refs, job.prompt, cfg, {.post = options.post, .sleep = options.sleep});
        ResultEntry entry = entry_of(result);
        if (result.ok) {
            static const std::string none;
            const std::string& bytes = result.image ? *result.image : none;
            // The extension follows the bytes that came, not the output_format setting: a JPEG
            // answer is saved as .jpg even when a PNG was asked for.
            std::string ext = image_extension(bytes);
            if (ext.empty()) ext = ".png";
            const std::string_view stem = stem_of(base_name(frame));
            const util::NewFileResult w = util::write_new_file(
                folder_for(frame, options.out_dir), [&](std::size_t k) { return render_name(stem, k, ext); }, bytes);
            if (w.ok) {
                entry.output = w.path.string();
                job.written.push_back(w.path.string());
                // Cost and usage are summed only for renders that reached the disk.
                cost.add(result.cost);
                add_usage(job.usage, result.usage);
            } else {
                // The entry turns into a failure but keeps its own cost and usage, so the log
                // still shows them although the job's sums do not.
                entry.ok = false;
                entry.error = util::one_line("could not write the render: " + w.error, MAX_REASON_CHARS);
                job.failed.emplace_back(frame, entry.error);
            }
        } else {
            job.failed.emplace_back(frame, entry.error);
        }
        job.results.push_back(std::move(entry));
    }
    if (options.progress_cb && !job.cancelled) {
        try {
            options.progress_cb(n, n, "done");
        } catch (...) {
            job.notes.push_back("the closing progress report failed: " + util::trace_text(std::current_exception()));
        }
    }
    job.cost = util::round_half_even(cost.value(), 4);
    job.seconds = util::round_half_even(util::clock().monotonic() - start, 1);

    std::string folder = options.out_dir;
    // A job leaves one log, so without an output folder it goes beside the first frame even when
    // the frames lie in several folders.
    if (folder.empty() && !shot_paths.empty()) folder = dir_name(shot_paths.front());
    if (!folder.empty()) {
        std::string why;
        // Comes last because the log copies the results, sums and cost from job. A failure here
        // only adds a note; the renders already written stand.
        job.log = write_log(job, refs, cfg, folder, options.now, &why);
        if (job.log.empty()) job.notes.push_back("the render log could not be written: " + why);
    }
    return job;
}

std::string write_log(const JobSummary& job, const std::vector<std::string>& refs, const Settings& cfg,
                      const fs::path& folder, std::optional<std::tm> now, std::string* why) {
    if (folder.empty()) return {};
    try {
        const std::string stamp = stamp_of(now);
        Json log = Json::object();
        log["when"] = stamp;
        log["engine"] = "openai-images";
        for (const char* k : {"model", "quality", "size_mode"}) {
            auto it = cfg.find(k);
            // A missing setting is logged as null so that the three keys are always there. Only
            // these named settings are copied, which keeps api_key out of the log.
            log[k] = it == cfg.end() ? Json() : *it;
        }
        log["references"] = Json::array();
        for (const auto& r : refs) log["references"].push_back(r);
        log["prompt"] = job.prompt;
        log["results"] = Json::array();
        for (const auto& e : job.results) log["results"].push_back(entry_json(e));
        log["usage"] = job.usage.is_object() ? job.usage : Json::object();
        log["cost_usd_estimate"] = job.cost;
        log["cancelled"] = job.cancelled;
        const std::string text = util::indented_json(log, 2);
        const util::NewFileResult w = util::write_new_file(
            folder,
            [&](std::size_t k) {
                // Two jobs within the same second share a stamp; the second candidate then carries
                // "_2" before ".json".
                return std::string(LOG_PREFIX) + stamp + (k > 1 ? "_" + std::to_string(k) : std::string()) + ".json";
            },
            text);
        if (!w.ok) {
            if (why) *why = w.error;
            return {};
        }
        return w.path.string();
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return {};
    }
}

std::string describe(const JobSummary& job, const Settings& cfg) {
    // A missing setting shows as "?". Control characters are escaped so that a setting cannot
    // break the line it is shown in.
    auto shown = [&](const char* key) {
        auto it = cfg.find(key);
        return it == cfg.end() ? std::string("?")
                               : util::escape_controls(it->is_string() ? it->get<std::string>() : util::compact_json(*it));
    };
    std::vector<std::string> lines;
    lines.push_back("model " + shown("model") + " \u00b7 quality " + shown("quality") + " \u00b7 size " +
                    shown("size_mode"));
    for (const auto& e : job.results) {
        const std::string nm = util::escape_controls(base_name(e.shot));
        if (e.ok) {
            // The image as it came; the size asked for beside it when the
            // service sent another.
            const std::string size = e.image_size.empty() || e.image_size == e.size
                                         ? e.size
                                         : e.image_size + " (asked " + e.size + ")";
            // The cost has three decimals here and two in the closing line: 0.1874 reads 0.187,
            // then 0.19.
            lines.push_back(util::format("  OK  %s -> %s  %s  %ss  ~$%s", nm, e.output ? std::string(base_name(*e.output)) : "",
                                         size, util::fixed(e.seconds, 0), util::fixed(e.cost, 3)));
        } else {
            // The error needs no escaping here: render_one and render_job both pass reasons
            // through util::one_line.
            lines.push_back("  !!  " + nm + ": " + e.error);
        }
    }
    // Counts files written and frames failed, so after a cancel the two can add up to less than
    // the frames given.
    lines.push_back(util::format("%d rendered, %d failed%s, ~$%s (list prices), %ss", job.written.size(),
                                 job.failed.size(), job.cancelled ? ", cancelled" : "", util::fixed(job.cost, 2),
                                 util::fixed(job.seconds, 0)));
    if (!job.log.empty()) lines.push_back("log: " + job.log);
    return util::join(lines, "\n");
}

}  // namespace morvel::render
