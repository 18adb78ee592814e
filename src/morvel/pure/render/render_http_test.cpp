// CTest label: render
// The real transport against the loopback stand-in (tools/render_standin.py):
// HTTPS with a test certificate trusted only through MORVEL_RENDER_CA, the
// request as the service's form parser reads it, and the refusals (an
// untrusted certificate, a host name the certificate does not name, http://,
// a redirect).
#include "morvel/pure/render/render.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "testing/testing.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/text.h"

extern char** environ;

namespace fs = std::filesystem;
namespace rd = morvel::render;
using rd::Json;

namespace {

using morvel::test::ScopedEnv;

const std::string TEST_KEY = "sk-standin-test-key-7731";

// One stand-in server, started here and ended here by its process id. It
// is started at once and waited for when its port is first asked: stand-ins
// made one after another start side by side.
class Standin {
public:
    Standin(const fs::path& dir, std::vector<std::string> extra) : dir_(dir) {
        std::vector<std::string> argv = {morvel::test::SYSTEM_PYTHON,
                                         morvel::test::source_path("tools/render_standin.py").string(),
                                         "serve",
                                         "--dir",
                                         dir.string(),
                                         "--timeout",
                                         "60"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    ~Standin() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Its port once it listens (it writes the port file then); 0 when it
    // did not start within 10 s.
    int port() const {
        for (int i = 0; i < 400 && pid_ > 0 && port_ == 0; ++i) {
            std::error_code ec;
            if (fs::exists(dir_ / "port", ec)) {
                port_ = std::stoi(util::read_file(dir_ / "port"));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return port_;
    }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port()) + "/v1/images/edits";
    }
    fs::path request(int n) const { return dir_ / ("request-" + std::to_string(n) + ".bin"); }
    std::size_t requests() const {
        std::size_t n = 0;
        for (const auto& f : morvel::test::files_in(dir_))
            if (util::startswith(f.filename().string(), "request-")) ++n;
        return n;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    mutable int port_ = 0;
};

void write_jpeg(const std::string& path) {
    const morvel::test::RunResult r = morvel::test::run_program(
        {morvel::test::SYSTEM_PYTHON, "-c",
         "import sys\nfrom PIL import Image\nImage.new('RGB', (200, 150), (120, 90, 60)).save(sys.argv[1], quality=85)",
         path});
    if (r.status != 0) throw std::runtime_error("PIL: " + r.output);
}


class RenderHttps : public ::testing::Test {
protected:
    void SetUp() override {
        const morvel::test::RunResult made = morvel::test::run_program(
            {morvel::test::SYSTEM_PYTHON, morvel::test::source_path("tools/render_standin.py").string(), "frames",
             dir_.path().string(), "1"},
            false);
        ASSERT_EQ(made.status, 0) << made.errors;
        frame_ = util::strip(made.output);
        ref_ = (dir_ / "ref.jpg").string();
        write_jpeg(ref_);
    }
    rd::FrameResult one(int retries = 2) {
        return rd::render_one(frame_, {ref_}, "the prompt", cfg_, {.sleep = pauses(), .retries = retries});
    }
    rd::Sleep pauses() {
        return [this](double s) { slept_ += s; };
    }

    morvel::test::TempDir dir_{"https"};
    std::string frame_, ref_;
    Json cfg_ = Json{{"api_key", TEST_KEY}};
    double slept_ = 0;
};

TEST_F(RenderHttps, TheServiceReadsTheRequestAndTheRenderIsAPng) {
    Standin server(dir_ / "srv", {});
    ASSERT_GT(server.port(), 0);
    ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", server.url());
    ScopedEnv ca("MORVEL_RENDER_CA", (dir_ / "srv" / "cert.pem").string());
    const rd::JobSummary job = rd::render_job({frame_}, {ref_}, "", cfg_, {.sleep = pauses()});
    ASSERT_EQ(job.written.size(), 1u) << (job.failed.empty() ? "" : job.failed[0].second);
    EXPECT_TRUE(util::endswith(job.written[0], "_dovir.png"));
    EXPECT_EQ(morvel::test::run_program({"pngcheck", "-q", job.written[0]}).status, 0);
    EXPECT_EQ(job.cost, 0.1874) << "the stand-in's usage block, priced";

    // Python's form parser sees the three headers, the fields in order, then
    // the frame and the reference with their names and bytes.
    ScopedEnv key("RENDER_STANDIN_KEY", TEST_KEY);
    const morvel::test::RunResult check = morvel::test::run_program(
        {morvel::test::SYSTEM_PYTHON, morvel::test::source_path("tools/render_standin.py").string(), "check-request",
         server.request(1).string(), "--frame", frame_, "--ref", ref_});
    EXPECT_EQ(check.status, 0) << check.output;

    // The certificate names localhost too.
    ScopedEnv by_name("MORVEL_RENDER_ENDPOINT", server.url("localhost"));
    EXPECT_TRUE(one().ok);
}

TEST_F(RenderHttps, RefusalsNeverHandTheKeyOver) {
    Standin server(dir_ / "srv", {});
    Standin other(dir_ / "other", {"--requests", "0"});  // a certificate of its own, then gone
    Standin elsewhere(dir_ / "elsewhere", {"--bind", "127.0.0.2"});
    ASSERT_GT(server.port(), 0);
    ASSERT_GT(other.port(), 0);  // its certificate written
    ASSERT_GT(elsewhere.port(), 0);
    const std::string cert = (dir_ / "srv" / "cert.pem").string();

    struct Case {
        const char* what;
        std::string endpoint, ca, error_part;
    };
    const Case cases[] = {
        {"no CA setting: the system's store does not know the test certificate", server.url(), "", "certificate"},
        {"another certificate as the CA", server.url(), (dir_ / "other" / "cert.pem").string(), "certificate"},
        {"a host the certificate does not name", elsewhere.url("127.0.0.2"),
         (dir_ / "elsewhere" / "cert.pem").string(), "127.0.0.2"},
    };
    for (const auto& c : cases) {
        ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", c.endpoint);
        ScopedEnv ca("MORVEL_RENDER_CA", c.ca);
        const rd::FrameResult r = one(0);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(util::startswith(r.error, "network: ")) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.what << ": " << r.error;
    }
    EXPECT_EQ(server.requests(), 0u) << "no request got past the TLS check";
    EXPECT_EQ(elsewhere.requests(), 0u);

    // http:// is refused before anything is sent.
    {
        ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/images/edits");
        const rd::FrameResult r = one();
        EXPECT_EQ(r.attempts, 0);
        EXPECT_NE(r.error.find("not an https:// address"), std::string::npos) << r.error;
        EXPECT_THROW(rd::_http_post("http://127.0.0.1:1/", {}, ""), std::runtime_error) << "the transport refuses too";
    }

    // A redirect is not followed: its status is the answer, and the host it
    // points at hears nothing.
    Standin redirecting(dir_ / "redirect", {"--answer", "redirect", "--redirect-to", server.url()});
    ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", redirecting.url());
    ScopedEnv ca("MORVEL_RENDER_CA", (dir_ / "redirect" / "cert.pem").string());
    const rd::FrameResult r = one();
    EXPECT_EQ(r.error, "HTTP 307 (307)");
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(redirecting.requests(), 1u);
    EXPECT_EQ(server.requests(), 0u);
}

// Every hostile answer of the stand-in through the real transport: the
// frame fails with one line that says why, and nothing is kept as a render.
// Each request is made under a short wait for data and deadline and ends by
// its deadline; the two answers that wait the limits out (a server that
// never answers, a trickle that the wait for data lets through) have the
// transport's least, in whole seconds: 1 for data, 2 for the whole.
TEST_F(RenderHttps, HostileAnswersFailTheirFrameWithOneLine) {
    const char* modes[] = {"notimage", "emptyimage", "badbase64", "lyingpng",  "jpeg_as_png", "truncated",
                           "truncated_json", "html", "badjson", "keyecho",   "hugeerror",   "ctrlerror",
                           "redirect301", "huge", "slow", "silent",    "garbage",     "close",
                           "data_obj",  "gzip", "status:429", "status:500", "nan_usage"};
    // Seconds past its limit a request may take on a loaded machine.
    constexpr double slack = 2.0;
    // The stand-ins share one certificate, made by the first and found by
    // the others in their folders; all start side by side before the first
    // request.
    auto srv_of = [&](const std::string& mode) { return dir_ / ("srv-" + util::replace(mode, ":", "-")); };
    auto serve = [&](const std::string& mode) {
        return std::make_unique<Standin>(srv_of(mode), std::vector<std::string>{"--answer", mode, "--huge-mb", "80", "--silent-s", "20"});
    };
    std::vector<std::unique_ptr<Standin>> servers;
    servers.push_back(serve(modes[0]));
    ASSERT_GT(servers[0]->port(), 0);
    const fs::path first_srv = srv_of(modes[0]);
    for (std::size_t i = 1; i < std::size(modes); ++i) {
        fs::create_directories(srv_of(modes[i]));
        for (const char* f : {"cert.pem", "key.pem"}) fs::copy_file(first_srv / f, srv_of(modes[i]) / f);
        servers.push_back(serve(modes[i]));
    }
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        const std::string mode = modes[i];
        const Standin& server = *servers[i];
        SCOPED_TRACE(mode);
        const bool waits = mode == "silent" || mode == "slow";
        const double timeout = waits ? 1 : 3, deadline = waits ? 2 : 6;
        std::vector<double> took;
        const rd::Post post = [&](const std::string& url, const rd::Headers& h, const std::string& b) {
            const double t0 = util::clock().monotonic();
            try {
                rd::HttpAnswer a = rd::_http_post(url, h, b, timeout, deadline);
                took.push_back(util::clock().monotonic() - t0);
                return a;
            } catch (...) {
                took.push_back(util::clock().monotonic() - t0);
                throw;
            }
        };
        const fs::path srv = srv_of(mode);
        ASSERT_GT(server.port(), 0);
        ScopedEnv endpoint("MORVEL_RENDER_ENDPOINT", server.url());
        ScopedEnv ca("MORVEL_RENDER_CA", (srv / "cert.pem").string());
        const fs::path out = srv / "out";
        fs::create_directories(out);
        const double t0 = util::clock().monotonic();
        const rd::JobSummary job = rd::render_job({frame_}, {}, "", cfg_, {.out_dir = out.string(), .post = post,
                                                                             .sleep = pauses()});
        EXPECT_LT(util::clock().monotonic() - t0, 20.0) << "the deadline holds";
        ASSERT_FALSE(took.empty());
        for (const double s : took) EXPECT_LT(s, deadline + slack) << "the deadline holds for each request";
        ASSERT_EQ(job.results.size(), 1u);
        if (mode == "nan_usage") {  // a whole image whose usage gives no price
            EXPECT_EQ(job.written.size(), 1u);
            EXPECT_EQ(job.cost, 0.0);
            continue;
        }
        EXPECT_TRUE(job.written.empty());
        ASSERT_EQ(job.failed.size(), 1u);
        const std::string& why = job.failed[0].second;
        EXPECT_FALSE(util::unicode_strip(why).empty());
        EXPECT_LE(util::utf8_length(why), rd::MAX_REASON_CHARS) << why;
        for (const char* brk : {"\n", "\r", "\x1b", "\u2028"}) EXPECT_EQ(why.find(brk), std::string::npos) << why;
        EXPECT_EQ(why.find(TEST_KEY), std::string::npos) << why;
        for (const auto& f : morvel::test::files_in(out))
            EXPECT_FALSE(rd::is_output(f.filename().string())) << f << ": " << why;
    }
}

}  // namespace
