// CTest label: render
// One frame through a scripted transport, whole jobs of frames, the render
// log and the closing text.
#include "morvel/pure/render/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace rd = morvel::render;
using rd::Json;

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the bytes are on disk when the function returns. An existing file is truncated, which
// lets a test swap the contents of frame_.
void write_bytes(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Standard base64 with padding, the form in which image_answer embeds image bytes. Three input
// bytes become four characters; one or two left over are padded with "==" or "=". The single byte
// 0xFF, for example, gives the indexes 63 and 48, hence "/w==". Empty input skips the loop and
// both branches and yields "".
std::string b64(std::string_view in) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size and not i < size - 2, because the unsigned subtraction would wrap
    // around for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char matter: where char is signed, a byte such as 0x89 would
        // otherwise be sign-extended, and the OR would then overwrite the bits of its neighbours.
        const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                           static_cast<unsigned char>(in[i + 2]);
        for (int s : {18, 12, 6, 0}) out += A[(v >> s) & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += std::string{A[(v >> 18) & 63], A[(v >> 12) & 63]} + "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
        out += std::string{A[(v >> 18) & 63], A[(v >> 12) & 63], A[(v >> 6) & 63]} + "=";
    }
    return out;
}

// The first bytes of a PNG of this size (enough for the sniffer and for the
// render's extension).
std::string png_head(unsigned w, unsigned h) {
    // PNG stores its integers with the most significant byte first. Each cast keeps only the low
    // byte of the shifted value, so 1920 (0x780) becomes 00 00 07 80.
    auto be32 = [](unsigned v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Gives 32 bytes: signature, chunk length 13, chunk type, the two sizes and eight zeros. The
    // zeros cover the five remaining header bytes and three of the four checksum bytes, so the
    // size can be read but the image cannot be decoded. Tests rely on both halves of that.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(8, '\0');
}

// Whole images as the service sends them, made by the formats' own writers.
std::string tiny_png(unsigned w, unsigned h) {
    // Zero-initialising also sets the library's internal pointer to null, which the simplified
    // libpng API requires along with the version field before its first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    // Width is widened to size_t before the multiplication, so the product is not computed in 32
    // bits. The 3 is the bytes per pixel of PNG_FORMAT_RGB.
    const std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 0x80);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only computes the size needed and stores it in size; the second
    // call does the writing. A row stride of 0 means tightly packed rows, which is how rgb is laid
    // out.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("libpng could not size the test image");
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("libpng could not write the test image");
    // The writing call puts the number of bytes really written back into size, so the string is
    // trimmed to exactly the image.
    out.resize(size);
    return out;
}

// Compresses one flat row h times into memory. The order of calls is libjpeg's own: error manager
// before create, destination and image description before start, and all scanlines before finish.
std::string tiny_jpeg(unsigned w, unsigned h) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The library allocates the output buffer itself because buf starts as null. It may also
    // replace the buffer as it grows, so buf and size must not be read before the compression is
    // finished.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so the colour space has to be set before this
    // call.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3, 0x60);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    // Copied only now, since finishing flushes the last data and sets the final buf and size.
    std::string out(reinterpret_cast<const char*>(buf), size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the memory destination's buffer. It came from
    // malloc, so it is released here with free.
    std::free(buf);
    return out;
}

std::string tiny_webp(unsigned w, unsigned h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // Gives a varied pattern (0, 37, 74, ... 222, 8, ...) in place of one flat colour, which a
    // lossless encoder would shrink to very little; the test that cuts a WebP in half needs a
    // payload to cut.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 % 251);
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeLosslessRGB(rgb.data(), static_cast<int>(w), static_cast<int>(h),
                                                static_cast<int>(w * 3), &out);
    std::string bytes(reinterpret_cast<const char*>(out), n);
    // The encoder allocated this buffer, so it goes back through the library's own release
    // function once its bytes have been copied.
    WebPFree(out);
    return bytes;
}

// Built once, before main runs. Tests compare the returned image with it byte for byte, so a
// render has to survive the base64 round trip unchanged.
const std::string IMG = tiny_png(4, 3);

// Builds the JSON body of a successful answer with one image and the fixed revised prompt "rp". An
// empty usage leaves the key out altogether, so that tests can also cover answers that report no
// usage.
std::string image_answer(std::string_view image, const Json& usage = Json::object()) {
    Json doc = {{"data", Json::array({Json{{"b64_json", b64(image)}, {"revised_prompt", "rp"}}})}};
    if (!usage.empty()) doc["usage"] = usage;
    return doc.dump();
}

// A transport that plays a script of answers (the last repeats) and records
// every call; a step with `throws` set fails as an unreachable service does.
struct Transport {
    struct Step {
        int status = 200;
        std::string body;
        std::string throws;
    };
    std::vector<Step> steps;
    // These two lists and headers grow together by one entry per call, so the same index in all
    // three belongs to the same request.
    std::vector<std::string> urls, bodies;
    std::vector<rd::Headers> headers;
    std::function<void()> during;  // runs inside each call (moves a fake clock)

    // The returned callable holds a pointer to this object, so the Transport must stay where it is
    // and outlive the render that uses it. A call is recorded before its answer is chosen, so
    // attempts that end in an exception are counted as well.
    rd::Post post() {
        return [this](const std::string& url, const rd::Headers& h, const std::string& body) {
            urls.push_back(url);
            headers.push_back(h);
            bodies.push_back(body);
            if (during) during();
            // The current call is already in bodies, hence the minus 1. With two steps, calls one,
            // two and three take the indexes 0, 1 and 1. An empty script wraps to a huge index,
            // which at() turns into an exception.
            const Step& s = steps.at(std::min(bodies.size(), steps.size()) - 1);
            if (!s.throws.empty()) throw std::runtime_error(s.throws);
            return rd::HttpAnswer{s.status, s.body};
        };
    }
};

// Stands in for real waiting: each requested pause is noted and returns at once, so tests can
// check the back-off without taking that long. As with Transport, the callable points back at this
// object.
struct Pauses {
    std::vector<double> seconds;
    rd::Sleep sleep() {
        return [this](double s) { seconds.push_back(s); };
    }
};

class RenderFrames : public ::testing::Test {
protected:
    // The frame is only a PNG header of 1920 x 1080. That is enough here because the frame's size
    // decides the size asked for, and no test in this fixture needs its pixels.
    void SetUp() override {
        frame_ = (dir_ / "20250303_090500_01_Hero.png").string();
        write_bytes(frame_, png_head(1920, 1080));
    }
    // Renders frame_ with a scripted service and recorded pauses. The default of two retries means
    // up to three attempts. The default configuration holds nothing but a key, so model, quality
    // and size come from the renderer's defaults.
    rd::FrameResult one(Transport& t, Pauses& p, int retries = 2, std::vector<std::string> refs = {},
                        Json cfg = Json{{"api_key", "sk-test-key-0001"}}) {
        return rd::render_one(frame_, refs, "prompt", cfg, {.post = t.post(), .sleep = p.sleep(), .retries = retries});
    }

    // Keeps a MORVEL_RENDER_ENDPOINT from the developer's own environment out of the tests, one of
    // which expects requests to go to DEFAULT_ENDPOINT.
    morvel::test::ScopedEnv default_endpoint_{"MORVEL_RENDER_ENDPOINT", nullptr};
    morvel::test::TempDir dir_{"frames"};
    std::string frame_;
};

// ============================================================ one frame

TEST_F(RenderFrames, RetriesFollowTheStatusAndPauseBetweenAttempts) {
    const std::string ok = image_answer(IMG);
    struct Case {
        const char* what;
        std::vector<Transport::Step> steps;
        int retries;
        std::size_t calls;
        // The pauses expected between attempts, so one fewer than calls: 3 seconds after the first
        // failure, then 8 after each later one.
        std::vector<double> pauses;
        bool ok;
        std::string error_starts;
    };
    // Here 429, 500, 503 and a transport that throws are tried again, while 401 and any 200 are
    // final. When every attempt fails in a retryable way, calls is retries + 1. The "image is
    // text" row has a good answer waiting as its second step, so a needless retry would show up as
    // a success. The 100000-a-side row is a bare header, yet its reason names the size and not
    // damage: the size is judged before decoding.
    const Case cases[] = {
        {"429 then 200", {{429, "{}"}, {200, ok}}, 2, 2, {3.0}, true, ""},
        {"503 thrice", {{503, "{}"}}, 2, 3, {3.0, 8.0}, false, "OpenAI server error (503)"},
        {"500 four times, three retries", {{500, ""}}, 3, 4, {3.0, 8.0, 8.0}, false, "OpenAI server error (500)"},
        {"no retries", {{503, ""}}, 0, 1, {}, false, "OpenAI server error (503)"},
        {"401 once", {{401, R"({"error": {"message": "bad key"}})"}}, 2, 1, {}, false, "API key rejected"},
        {"200 without an image", {{200, R"({"data": []})"}}, 2, 1, {}, false, "the API answered without image data"},
        {"no answer, then an image", {{0, "", "connection refused"}, {200, ok}}, 2, 2, {3.0}, true, ""},
        {"never an answer", {{0, "", "connection refused"}}, 2, 3, {3.0, 8.0}, false, "network: connection refused"},
        // A 200 whose bytes are no whole image is no render, and asking
        // again would be paid for again.
        {"200 whose image is text", {{200, image_answer("<html>no image</html>")}, {200, ok}}, 2, 1, {}, false,
         "the API answered with data that is no PNG, JPEG or WebP image"},
        {"200 whose PNG claims 100000 a side", {{200, image_answer(png_head(100000, 100000))}}, 2, 1, {}, false,
         "the API answered with an image of 100000 x 100000 pixels, more than 16384 a side"},
    };
    for (const auto& c : cases) {
        // A new transport and pause list for each row, since both accumulate what they record.
        Transport t{c.steps};
        Pauses p;
        const rd::FrameResult r = one(t, p, c.retries);
        EXPECT_EQ(t.bodies.size(), c.calls) << c.what;
        EXPECT_EQ(p.seconds, c.pauses) << c.what;
        EXPECT_EQ(r.attempts, static_cast<int>(c.calls)) << c.what;
        EXPECT_EQ(r.ok, c.ok) << c.what;
        // An empty prefix matches any text, so rows that succeed prove nothing here and need the
        // separate check for an empty error below.
        EXPECT_TRUE(util::startswith(r.error, c.error_starts)) << c.what << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.error, "") << c.what;
            EXPECT_EQ(r.image, IMG) << c.what;
        } else {
            EXPECT_FALSE(r.image) << c.what;
            EXPECT_EQ(r.cost, 0.0) << c.what;
        }
        // The size asked for, not the size received (IMG is 4 x 3), and it is set on failures too.
        // The 16:9 frame leads to 1536 x 864, which is also 16:9.
        EXPECT_EQ(r.size, "1536x864") << c.what;
    }
}

TEST(RenderImages, OnlyAWholeImageOfASaneSizeIsARender) {
    const std::string png = tiny_png(64, 48), jpeg = tiny_jpeg(64, 48), webp = tiny_webp(64, 48);
    std::string bad_crc = png;
    // Offset 6 skips the four letters of the chunk type and the two-byte zlib header. XOR with a
    // non-zero value is certain to change the byte.
    bad_crc[bad_crc.find("IDAT") + 6] ^= 0x55;  // a pixel byte: the chunk's check no longer holds
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem_starts;  // "": a render
    };
    // The limit of 16384 is inclusive, shown by the pair of one-row PNGs. The broken images fail
    // at successive stages: nine bytes reveal the format but not the size, a bare header reveals
    // the size but has no pixels, and the cut or altered files fail in the decoder. The JPEG made
    // of four real bytes and zeros is recognised by its start but never reaches the segment
    // holding its size.
    const Case cases[] = {
        {"a PNG", png, ""},
        {"a JPEG", jpeg, ""},
        {"a WebP", webp, ""},
        {"a PNG of 16384 a side's width", tiny_png(16384, 1), ""},
        {"a PNG one pixel wider", tiny_png(16385, 1),
         "the API answered with an image of 16385 x 1 pixels, more than 16384 a side"},
        {"nothing", "", "the API answered with an empty image"},
        {"HTML text", "<html>this is no image</html>",
         "the API answered with data that is no PNG, JPEG or WebP image (29 bytes)"},
        {"nine bytes of a PNG", png.substr(0, 9), "the API answered with an image whose size cannot be read (png, 9 bytes)"},
        {"a bare PNG header", png_head(100, 100), "the API answered with a damaged PNG ("},
        {"half a PNG", png.substr(0, png.size() / 2), "the API answered with a damaged PNG ("},
        {"a PNG with a damaged chunk", bad_crc, "the API answered with a damaged PNG ("},
        {"half a JPEG", jpeg.substr(0, jpeg.size() / 2), "the API answered with a damaged JPEG ("},
        {"a JPEG's first bytes", jpeg.substr(0, 4) + std::string(64, '\0'), "the API answered with an image whose size"},
        {"half a WebP", webp.substr(0, webp.size() / 2), "the API answered with a damaged WebP"},
    };
    for (const auto& c : cases) {
        const std::string problem = rd::image_problem(c.bytes);
        if (c.problem_starts.empty()) {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_TRUE(util::startswith(problem, c.problem_starts)) << c.what << ": " << problem;
            // Part of a reason can come from a decoding library, and it later fills a single line
            // of the report, so it must not bring a line break with it.
            EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
        }
    }
}

TEST_F(RenderFrames, AReasonIsOneBoundedLineWithoutTheKey) {
    // Must equal the key in the default configuration of one(), or the search for its pieces would
    // prove nothing.
    const std::string key = "sk-test-key-0001";
    struct Case {
        const char* what;
        Transport::Step step;
        std::string starts;
    };
    // In the second row each break or control character becomes one space and runs are not merged:
    // "\r" followed by "\x1b" leaves two spaces before "[2J". In the third row the key starts
    // after 190 + 9 = 199 characters. Masking has to come before shortening there, because a key
    // cut in half no longer matches the whole key and its first part would remain.
    const Case cases[] = {
        {"a 20 MiB message", {400, Json{{"error", {{"message", std::string(20u << 20, 'x')}}}}.dump()},
         "the API rejected the request (400): xxx"},
        {"line breaks and separators",
         {400, Json{{"error", {{"message", "line1\nline2\r\x1b[2Jcleared\u2028sep\u2029end\u0085"}}}}.dump()},
         "the API rejected the request (400): line1 line2  [2Jcleared sep end"},
        {"the key echoed where the message is cut",
         {401, Json{{"error", {{"message", std::string(190, 'k') + " bad key " + key}}}}.dump()}, "API key rejected"},
        {"a network failure of many lines", {0, "", "", }, "network: "},
    };
    for (const auto& c : cases) {
        Transport::Step step = c.step;
        // Status 0 marks the row for a failing transport. Its message is put together here, with
        // two kinds of line break and a long tail, so that thrown texts are held to the same
        // limits as answers from the service.
        if (step.status == 0) step.throws = "first\nsecond\u2028third " + std::string(5000, 'y');
        Transport t{{step}};
        Pauses p;
        const rd::FrameResult r = one(t, p, 0);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(util::startswith(r.error, c.starts)) << c.what << ": " << r.error;
        // The limit counts characters, not bytes, hence the UTF-8 length.
        EXPECT_LE(util::utf8_length(r.error), rd::MAX_REASON_CHARS) << c.what;
        // The three Unicode separators are looked for as well, because some viewers start a new
        // line at them just as at "\n".
        for (const char* brk : {"\n", "\r", "\x1b", "\u2028", "\u2029", "\u0085"})
            EXPECT_EQ(r.error.find(brk), std::string::npos) << c.what;
        EXPECT_EQ(r.error.find("sk-test-k"), std::string::npos) << c.what << ": no piece of the key";
    }
}

TEST_F(RenderFrames, PreparationFailuresSendNothing) {
    write_bytes(dir_ / "empty.png", "");
    // Despite its name the list ends up with 17 entries: sixteen good frames and the empty file at
    // the very end. The expected error shows that references are checked even when they are too
    // far down the list to be sent.
    std::vector<std::string> sixteen(16, frame_);
    sixteen.push_back((dir_ / "empty.png").string());  // beyond what the request carries
    struct Case {
        const char* what;
        Json cfg;
        std::string shot;
        std::vector<std::string> refs;
        std::string error;
        bool size_set;
    };
    // A key of blanks counts as no key. A line break within the key would end the Authorization
    // header early and start another header line, so such a key is refused, and the reason
    // describes the problem without quoting the key.
    const Case cases[] = {
        {"blank key", Json{{"api_key", "  \t "}}, frame_, {}, "no API key", false},
        {"no key", Json::object(), frame_, {}, "no API key", false},
        {"a line break in the key", Json{{"api_key", "sk-a\r\nX-Evil: 1"}}, frame_, {},
         "the API key holds a control character (a line break or a tab pasted with it?) - paste it again", false},
        {"missing shot", Json{{"api_key", "k"}}, (dir_ / "gone.png").string(), {},
         "cannot read " + (dir_ / "gone.png").string() + ": No such file or directory", false},
        {"a reference past the fifteenth", Json{{"api_key", "k"}}, frame_, sixteen, "empty.png: empty file", false},
    };
    for (const auto& c : cases) {
        // The transport would answer with a good image, so an error can only come from the checks
        // made before sending.
        Transport t{{{200, image_answer(IMG)}}};
        Pauses p;
        const rd::FrameResult r = rd::render_one(c.shot, c.refs, "p", c.cfg, {.post = t.post(), .sleep = p.sleep()});
        EXPECT_EQ(r.error, c.error) << c.what;
        // Zero attempts sets a failed preparation apart from a request that was sent and refused.
        EXPECT_EQ(r.attempts, 0) << c.what;
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(t.bodies.empty() && p.seconds.empty()) << c.what;
        EXPECT_EQ(r.error.find("X-Evil"), std::string::npos);
    }

    // An endpoint that is not https:// never gets the key.
    ::setenv("MORVEL_RENDER_ENDPOINT", "http://127.0.0.1:9/v1/images/edits", 1);
    Transport t{{{200, image_answer(IMG)}}};
    Pauses p;
    const rd::FrameResult r = one(t, p);
    EXPECT_TRUE(t.bodies.empty());
    // The size is already worked out when the endpoint is refused, so the result still tells what
    // would have been asked for.
    EXPECT_EQ(r.size, "1536x864");
    EXPECT_NE(r.error.find("is not an https:// address"), std::string::npos) << r.error;
}

TEST_F(RenderFrames, DefaultsOfAKeyOnlyConfigurationAndTheKeyNeverEchoed) {
    Transport t{{{401, R"({"error": {"message": "Incorrect API key provided: sk-test-key-0001."}})"}}};
    Pauses p;
    const rd::FrameResult r = one(t, p);
    // Fatal on failure, because the checks below index the first recorded call.
    ASSERT_EQ(t.bodies.size(), 1u);
    // The body is multipart form data: the field name, an empty line, the value and a line end.
    // Matching up to the final "\r\n" pins the whole value, so "high" would not match a longer
    // word that starts with it.
    for (const char* field : {"name=\"model\"\r\n\r\ngpt-image-2.5-flare\r\n", "name=\"quality\"\r\n\r\nhigh\r\n",
                              "name=\"size\"\r\n\r\n1536x864\r\n", "name=\"output_format\"\r\n\r\npng\r\n",
                              "name=\"prompt\"\r\n\r\nprompt\r\n"})
        EXPECT_NE(t.bodies[0].find(field), std::string::npos) << field;
    EXPECT_EQ(t.urls[0], std::string(rd::DEFAULT_ENDPOINT));
    EXPECT_EQ(t.headers[0][0], (std::pair<std::string, std::string>{"Authorization", "Bearer sk-test-key-0001"}));
    // A service (or anything between) that echoes the key: the reason shows
    // it masked only.
    EXPECT_EQ(r.error.find("sk-test-key-0001"), std::string::npos) << r.error;
    // The mask keeps the first three and the last four characters, enough for users to tell which
    // of their keys was refused.
    EXPECT_NE(r.error.find("sk-...0001"), std::string::npos) << r.error;

    // A frame whose header cannot be read is sized as a 3:2 landscape.
    write_bytes(frame_, "not an image");
    Transport t2{{{200, image_answer(IMG)}}};
    // An unreadable header does not stop the render; it only selects the fallback size.
    EXPECT_EQ(one(t2, p).size, "1536x1024");
}

TEST_F(RenderFrames, SuccessCarriesUsageCostAndSeconds) {
    auto clock = std::make_shared<util::FakeClock>();
    util::ScopedClock scoped(clock);
    const Json usage = Json::parse(R"({"input_tokens": 1000, "output_tokens": 6000,
                                        "input_tokens_details": {"text_tokens": 200, "image_tokens": 800}})");
    Transport t{{{200, image_answer(IMG, usage)}}};
    // Time passes only inside the call, so the measured seconds are those spent on the request.
    // 12.34 is reported as 12.3, rounded to one decimal.
    t.during = [&] { clock->tick(12.34); };
    Pauses p;
    const rd::FrameResult r = one(t, p);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.usage, usage);
    // The figure fits rates of 5, 8 and 30 dollars per million tokens for text input, image input
    // and output: 200 x 5 + 800 x 8 + 6000 x 30 = 187400 millionths, or 0.1874. Text and image
    // input therefore have to be priced separately, from the nested details.
    EXPECT_EQ(r.cost, 0.1874);
    EXPECT_EQ(r.revised_prompt, "rp");
    EXPECT_EQ(r.seconds, 12.3);
}

// ============================================================ the job

class RenderJob : public RenderFrames {
protected:
    // Runs a job without references and with an empty prompt. The transport and the pauses replace
    // whatever the options held, while a time set by the caller is kept. pauses_ is shared by all
    // jobs of one test.
    rd::JobSummary job(Transport& t, const std::vector<std::string>& frames, rd::JobOptions o = {}) {
        o.post = t.post();
        o.sleep = pauses_.sleep();
        if (!o.now) o.now = now();
        return rd::render_job(frames, {}, "", cfg_, o);
    }
    // A fixed 3 March 2025, 09:05:07, so that log names can be predicted. tm counts years from
    // 1900 and months from 0, hence the 2 for March.
    static std::tm now() {
        std::tm tm{};
        tm.tm_year = 2025 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 3;
        tm.tm_hour = 9;
        tm.tm_min = 5;
        tm.tm_sec = 7;
        return tm;
    }
    // Writes a 5:4 frame. At a width of 1536 its exact height would be 1228.8; the size asked for
    // is 1536 x 1232, the nearest multiple of 16.
    std::string kitchen() {
        const std::string k = (dir_ / "kitchen.png").string();
        write_bytes(k, png_head(1280, 1024));
        return k;
    }
    Pauses pauses_;
    Json cfg_ = Json{{"api_key", "sk-test-key-0001"}, {"model", "gpt-image-2.5-flare"}, {"quality", "high"},
                     {"size_mode", "match"}};
};

TEST_F(RenderJob, RendersGetTheFirstFreeNameAndReplaceNothing) {
    const std::string k = kitchen();
    Transport t{{{200, image_answer(tiny_png(8, 8))}}};
    // The same frame three times in one job: the second and third render must see the files
    // written just before them, so numbering starts at 2 and goes on from there.
    const rd::JobSummary j = job(t, {k, k, k});
    std::vector<std::string> names;
    for (const auto& w : j.written) names.push_back(fs::path(w).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"kitchen_dovir.png", "kitchen_dovir_2.png", "kitchen_dovir_3.png"}));
    // The file holds the service's bytes as they came, not a re-encoded image.
    EXPECT_EQ(util::read_file(j.written[0]), tiny_png(8, 8));

    // A folder is a taken name too; the answer's bytes give the extension.
    fs::create_directory(dir_ / "view_dovir.jpg");
    write_bytes(dir_ / "view.png", png_head(10, 10));
    Transport jpeg{{{200, image_answer(tiny_jpeg(6, 5))}}};
    const rd::JobSummary j2 = job(jpeg, {(dir_ / "view.png").string()});
    ASSERT_EQ(j2.written.size(), 1u);
    EXPECT_EQ(fs::path(j2.written[0]).filename(), "view_dovir_2.jpg");
    // output_path looks at the disk: with the folder and the _2 file in place, the next free name
    // is _3. An empty output folder means the folder of the shot.
    EXPECT_EQ(rd::output_path((dir_ / "view.png").string(), "", ".jpg"), (dir_ / "view_dovir_3.jpg").string());
    // Only the last extension is dropped, so "a.b" survives, and ".png" is used when no extension
    // is given.
    EXPECT_EQ(rd::output_path("a.b.png", "/out"), "/out/a.b_dovir.png");
    EXPECT_EQ(rd::output_path("view", ""), "./view_dovir.png");
    EXPECT_EQ(util::read_file(dir_ / "kitchen_dovir.png"), tiny_png(8, 8)) << "the first render is untouched";
    EXPECT_TRUE(fs::is_directory(dir_ / "view_dovir.jpg"));
}

TEST_F(RenderJob, AnImageOfAnotherSizeIsShownAndLoggedAsItCame) {
    // A 1 x 1 answer to a 1536 x 1232 ask, then one of the size asked.
    const std::string k = kitchen();
    Transport t{{{200, image_answer(tiny_png(1, 1))}, {200, image_answer(tiny_png(1536, 1232))}}};
    const rd::JobSummary j = job(t, {k, k});
    ASSERT_EQ(j.results.size(), 2u);
    EXPECT_EQ(j.results[0].size, "1536x1232");  // what was asked, as sent
    EXPECT_EQ(j.results[0].image_size, "1x1");
    EXPECT_EQ(j.results[1].image_size, "1536x1232");
    const std::string text = rd::describe(j, cfg_);
    // The size asked for is added in brackets only when the image came in another size; the second
    // line, where both agree, shows just one.
    EXPECT_NE(text.find("  OK  kitchen.png -> kitchen_dovir.png  1x1 (asked 1536x1232)  "), std::string::npos) << text;
    EXPECT_NE(text.find("  OK  kitchen.png -> kitchen_dovir_2.png  1536x1232  "), std::string::npos) << text;
    const Json log = Json::parse(util::read_file(j.log));
    EXPECT_EQ(log["results"][0]["size"], "1536x1232");
    EXPECT_EQ(log["results"][0]["image_size"], "1x1");
    EXPECT_EQ(log["results"][1]["image_size"], "1536x1232");
}

TEST_F(RenderJob, CostAndUsageAddUpOverWrittenFramesOnly) {
    const std::string a = kitchen();
    write_bytes(dir_ / "b.png", png_head(10, 10));
    write_bytes(dir_ / "c.png", png_head(10, 10));
    // One usage record with plain numbers, a nested record, a text and a truth value, to show
    // which kinds are added up.
    const Json usage = Json::parse(R"({"input_tokens": 10, "output_tokens": 5,
        "input_tokens_details": {"text_tokens": 10}, "note": "x", "flag": true})");
    // The steps line up with the frames only because a 400 is not retried; a second attempt at
    // b.png would use up the answer meant for c.png.
    Transport t{{{200, image_answer(tiny_png(4, 4), usage)},
                 {400, R"({"error": {"message": "refused", "tokens": 99}})"},
                 {200, image_answer(tiny_png(4, 4), usage)}}};
    const rd::JobSummary j = job(t, {a, (dir_ / "b.png").string(), (dir_ / "c.png").string()});
    EXPECT_EQ(j.written.size(), 2u);
    ASSERT_EQ(j.failed.size(), 1u);
    EXPECT_EQ(j.failed[0], (std::pair<std::string, std::string>{(dir_ / "b.png").string(),
                                                                 "the API rejected the request (400): refused"}));
    ASSERT_EQ(j.results.size(), 3u);
    // results has one entry per frame in the order given, including the failed one, which is
    // recognised by its missing output.
    EXPECT_TRUE(j.results[0].output && !j.results[1].output && j.results[2].output);
    EXPECT_EQ(j.usage, Json::parse(R"({"input_tokens": 20, "output_tokens": 10})"))
        << "numbers only: no nested record, text or truth value, nothing of the failed frame";
    // Each written frame costs 10 x 5 + 5 x 30 = 200 millionths of a dollar, or 0.0002, and the
    // refused frame adds nothing.
    EXPECT_EQ(j.cost, 0.0004);
    EXPECT_TRUE(j.notes.empty());
    EXPECT_EQ(fs::path(j.log).filename(), "render_log_20250303_090507.json");

    // Frame costs of 0.0512 and 0.1 (text input at list price) sum to 0.1512.
    Transport priced{{{200, image_answer(tiny_png(4, 4), Json{{"input_tokens", 10240}})},
                      {200, image_answer(tiny_png(4, 4), Json{{"input_tokens", 20000}, {"output_tokens", 0.5}})}}};
    const rd::JobSummary p = job(priced, {a, a});
    EXPECT_EQ(p.results[0].cost, 0.0512);
    // Half an output token adds only 0.000015, which disappears when the cost is rounded, but it
    // stays visible in the summed usage below.
    EXPECT_EQ(p.results[1].cost, 0.1);
    EXPECT_EQ(p.cost, 0.1512);
    EXPECT_EQ(p.usage, Json::parse(R"({"input_tokens": 30240, "output_tokens": 0.5})"));
}

TEST_F(RenderJob, ProgressAndCancel) {
    const std::string a = kitchen();
    Transport t{{{200, image_answer(tiny_png(4, 4))}}};
    std::vector<std::string> calls;
    // Builds a callback that notes each report and returns the given answer. The list is captured
    // by reference, but answer by value, because it is a parameter that is gone once record has
    // returned.
    auto record = [&](bool answer) {
        return [&calls, answer](int i, int n, const std::string& m) {
            calls.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + m);
            return answer;
        };
    };
    job(t, {a, a}, {.progress_cb = record(true)});
    // The first number is how many frames are finished: a report comes before each frame with its
    // name, and one more at the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"0/2 kitchen.png", "1/2 kitchen.png", "2/2 done"}));

    calls.clear();
    const rd::JobSummary cancelled = job(t, {a, a}, {.progress_cb = record(false)});
    // Returning false from the very first report stops the job before a frame is sent, and the
    // closing "done" is not reported either.
    EXPECT_EQ(calls, (std::vector<std::string>{"0/2 kitchen.png"}));
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.results.empty() && cancelled.written.empty() && cancelled.failed.empty());
    // A cancelled job still writes its log, so even a run without results leaves a trace.
    ASSERT_FALSE(cancelled.log.empty());
    EXPECT_EQ(util::parse_json(util::read_file(cancelled.log))["cancelled"], true);

    // The transport keeps the calls of earlier jobs, so only the difference counts for the next
    // one.
    const std::size_t sent = t.bodies.size();
    const rd::JobSummary noisy =
        job(t, {a, a}, {.progress_cb = [](int, int, const std::string&) -> bool { throw std::runtime_error("gone"); }});
    EXPECT_EQ(noisy.written.size(), 2u);
    EXPECT_EQ(t.bodies.size(), sent + 2);
    // Two frames make three reports: one before each frame and the final one. A callback that
    // throws does not cancel the job, unlike one that returns false.
    ASSERT_EQ(noisy.notes.size(), 3u) << "each failed report leaves a note";
    EXPECT_NE(noisy.notes[0].find("gone"), std::string::npos);

    calls.clear();
    const rd::JobSummary none = job(t, {}, {.progress_cb = record(true)});
    EXPECT_EQ(calls, (std::vector<std::string>{"0/0 done"}));
    EXPECT_EQ(none.log, "") << "no frame, no folder: no log";
    // With an explicit output folder the log has a place to go, so it is written even for a job
    // without frames.
    EXPECT_FALSE(job(t, {}, {.out_dir = dir_.path().string()}).log.empty());
}

TEST_F(RenderJob, AFolderThatCannotTakeTheRendersFailsEachFrameAndWritesNoLog) {
    const std::string a = kitchen();
    Transport t{{{200, image_answer(tiny_png(4, 4))}}};
    const rd::JobSummary j = job(t, {a, a}, {.out_dir = (dir_ / "missing").string()});
    ASSERT_EQ(j.failed.size(), 2u);
    EXPECT_TRUE(util::startswith(j.failed[0].second, "could not write the render: cannot write into ")) << j.failed[0].second;
    EXPECT_TRUE(t.bodies.empty()) << "no frame is sent (and paid for) when its render could not be kept";
    EXPECT_FALSE(j.results[0].ok);
    EXPECT_EQ(j.cost, 0.0);
    EXPECT_EQ(j.log, "");
    ASSERT_EQ(j.notes.size(), 1u);
    EXPECT_TRUE(util::startswith(j.notes[0], "the render log could not be written: ")) << j.notes[0];
    // The two are the frame from SetUp and kitchen.png.
    EXPECT_EQ(morvel::test::files_in(dir_.path()).size(), 2u) << "only the two frames: nothing half-written";
}

TEST_F(RenderJob, LogsOfOneSecondAreNumberedNotReplaced) {
    const std::string a = kitchen();
    Transport t{{{200, image_answer(tiny_png(4, 4))}}};
    const rd::JobSummary first = job(t, {a});
    const rd::JobSummary second = job(t, {a});
    EXPECT_EQ(fs::path(first.log).filename(), "render_log_20250303_090507.json");
    EXPECT_EQ(fs::path(second.log).filename(), "render_log_20250303_090507_2.json");
    // The clock is fixed, so the time is the same in both logs; they differ because the second
    // render got another output name.
    EXPECT_NE(util::read_file(first.log), util::read_file(second.log));
}

// Builds a result by hand, without running a job. image_size is left unset, so the log and the
// closing text fall back to the size asked for alone. A nullopt output stands for a frame that was
// not written.
rd::ResultEntry entry(const char* shot, bool ok, const char* size, double cost, const char* error, double seconds,
                      std::optional<std::string> output, Json usage = Json::object(), const char* revised = "") {
    rd::ResultEntry e;
    e.shot = shot;
    e.ok = ok;
    e.size = size;
    e.usage = std::move(usage);
    e.cost = cost;
    e.error = error;
    e.seconds = seconds;
    e.attempts = 1;
    e.revised_prompt = revised;
    e.output = std::move(output);
    return e;
}

TEST(RenderLog, WrittenByteForByte) {
    morvel::test::TempDir dir("log");
    rd::JobSummary job;
    job.prompt = "the prompt";
    job.cost = 0.1512;
    job.usage = Json::parse(R"({"input_tokens": 20, "output_tokens": 10})");
    const rd::ResultEntry ok = entry("/f/a.png", true, "1536x864", 0.0512, "", 12.3, "/f/a_dovir.png",
                                     Json::parse(R"({"input_tokens": 10})"), "rp");
    const rd::ResultEntry bad = entry("/f/b.png", false, "1536x864", 0.0, "HTTP 404 (404)", 0.0, std::nullopt);
    job.results = {ok, bad};
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 3;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    // size_mode is left out, which the log records as null. The key is given so that the byte
    // comparison also proves it is not written.
    const rd::Settings cfg = Json{{"api_key", "sk-never-in-the-log"}, {"model", "gpt-image-2.5-flare"},
                                  {"quality", "high"}};
    const std::string path = rd::write_log(job, {"/refs/caf\u00e9.jpg"}, cfg, dir.path(), tm);
    EXPECT_EQ(path, (dir / "render_log_20250303_090507.json").string());
    // An exact comparison, so key order, indentation, "0.0" for whole costs, the escape for
    // non-ASCII letters and the missing final line break are all part of the format. The failed
    // frame has no "output" key at all.
    EXPECT_EQ(util::read_file(path),
              "{\n"
              "  \"when\": \"20250303_090507\",\n"
              "  \"engine\": \"openai-images\",\n"
              "  \"model\": \"gpt-image-2.5-flare\",\n"
              "  \"quality\": \"high\",\n"
              "  \"size_mode\": null,\n"
              "  \"references\": [\n"
              "    \"/refs/caf\\u00e9.jpg\"\n"
              "  ],\n"
              "  \"prompt\": \"the prompt\",\n"
              "  \"results\": [\n"
              "    {\n"
              "      \"shot\": \"/f/a.png\",\n"
              "      \"ok\": true,\n"
              "      \"size\": \"1536x864\",\n"
              "      \"usage\": {\n"
              "        \"input_tokens\": 10\n"
              "      },\n"
              "      \"cost\": 0.0512,\n"
              "      \"error\": \"\",\n"
              "      \"seconds\": 12.3,\n"
              "      \"attempts\": 1,\n"
              "      \"revised_prompt\": \"rp\",\n"
              "      \"output\": \"/f/a_dovir.png\"\n"
              "    },\n"
              "    {\n"
              "      \"shot\": \"/f/b.png\",\n"
              "      \"ok\": false,\n"
              "      \"size\": \"1536x864\",\n"
              "      \"usage\": {},\n"
              "      \"cost\": 0.0,\n"
              "      \"error\": \"HTTP 404 (404)\",\n"
              "      \"seconds\": 0.0,\n"
              "      \"attempts\": 1,\n"
              "      \"revised_prompt\": \"\"\n"
              "    }\n"
              "  ],\n"
              "  \"usage\": {\n"
              "    \"input_tokens\": 20,\n"
              "    \"output_tokens\": 10\n"
              "  },\n"
              "  \"cost_usd_estimate\": 0.1512,\n"
              "  \"cancelled\": false\n"
              "}");
    // Without a folder there is nowhere to write, and the empty path tells the caller so.
    EXPECT_EQ(rd::write_log(job, {}, cfg, "", tm), "");
}

TEST(RenderLog, DescribeTheJob) {
    const rd::Settings cfg = Json{{"model", "gpt-image-2.5-flare"}, {"quality", "high"}, {"size_mode", "match"}};
    rd::JobSummary job;
    job.written = {"/f/a_dovir.png", "/f/c_dovir.png"};
    job.failed = {{"/f/b.png", "HTTP 404 (404)"}};
    job.cost = 0.1512;
    job.seconds = 95.4;
    job.log = "/f/render_log_20250303_090507.json";
    // The lines per frame come from results, while the counts in the closing line match written
    // and failed, so all three have to be filled in consistently.
    job.results = {entry("/f/a.png", true, "1536x864", 0.0512, "", 40.5, "/f/a_dovir.png"),
                   entry("/f/b.png", false, "1536x864", 0.0, "HTTP 404 (404)", 1.0, std::nullopt),
                   entry("/f/c.png", true, "1024x1024", 0.1, "", 53.9, "/f/c_dovir.png")};
    // Seconds are shown whole, with a half going to the even number: 40.5 becomes 40 and 53.9
    // becomes 54. Costs have three decimals per frame but two in the total, so 0.0512 shows as
    // 0.051 and 0.1512 as 0.15.
    EXPECT_EQ(rd::describe(job, cfg),
              "model gpt-image-2.5-flare \u00b7 quality high \u00b7 size match\n"
              "  OK  a.png -> a_dovir.png  1536x864  40s  ~$0.051\n"
              "  !!  b.png: HTTP 404 (404)\n"
              "  OK  c.png -> c_dovir.png  1024x1024  54s  ~$0.100\n"
              "2 rendered, 1 failed, ~$0.15 (list prices), 95s\n"
              "log: /f/render_log_20250303_090507.json");
    rd::JobSummary cancelled;
    cancelled.cancelled = true;
    // A job cancelled before its first frame still gets the settings line and the totals, but no
    // log line, because its log path is empty.
    EXPECT_EQ(rd::describe(cancelled, cfg),
              "model gpt-image-2.5-flare \u00b7 quality high \u00b7 size match\n"
              "0 rendered, 0 failed, cancelled, ~$0.00 (list prices), 0s");
}

}  // namespace
