// `morvel-host render OUTDIR FRAME...`: loads the add-in with the render
// command switched on, copies the frames into OUTDIR (each under a name of
// its own, never over a file there), picks the copies in the
// render dialog, types a fixed test key into its Key field, presses OK and
// answers Yes, then prints the closing summary and the files this run wrote
// (the renders and the render log, beside the copies; files the folder held
// before are not listed). Exits 1 unless every frame was rendered; 2 for a
// FRAME that is no image by its name, or a render, which the dialog's picker
// would not take.
//
// The service is a stand-in on this machine: the endpoint must be an
// https:// address on the loopback (MORVEL_RENDER_ENDPOINT), as
// `tools/render_standin.py run -- ...` sets it with MORVEL_RENDER_CA. The key
// lives in this process only; the desktop's keyring is never touched.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

#include "driver.h"
#include "model_run.h"
#include "host/core/addin.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/pure/render/render.h"
#include "morvel/shell/hostlink.h"
#include "util/files.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
namespace rd = morvel::render;

// A made-up key: the stand-in accepts any.
constexpr const char* TEST_KEY = "sk-morvel-demo-key-0000000000000000";

std::string usage() {
    return "usage: morvel-host render OUTDIR FRAME...\n"
           "  (the endpoint is a loopback stand-in: tools/render_standin.py run --dir DIR -- morvel-host render ...)\n";
}

int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << usage();
        return 2;
    }
    if (!rd::is_loopback_https(rd::endpoint())) {
        err << "morvel-host render: MORVEL_RENDER_ENDPOINT must name a stand-in on this machine (https://127.0.0.1:PORT/...), "
               "not "
            << rd::endpoint() << "\n"
            << usage();
        return 2;
    }
    // Each FRAME must be one the dialog's picker keeps: an image by its name,
    // not a render of an earlier run.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const char* why = !rd::mime_for(args[i]) ? "not a PNG, JPEG or WebP image by its name"
                          : rd::is_output(args[i]) ? "a render of an earlier run, not a frame"
                                                   : nullptr;
        if (why) {
            err << "morvel-host render: FRAME " << args[i] << " is " << why << "\n";
            return 2;
        }
    }
    const fs::path dir(args[0]);
    if (!driver::make_outdir(dir, "render", err)) return 1;
    // Each frame's copy gets a name of its own: two frames of one file name
    // (a/frame.png, b/frame.png) are two copies, frame.png and frame_2.png,
    // and a file the folder already holds is never replaced. A frame that
    // lies in OUTDIR already is taken where it is.
    std::vector<std::string> frames;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::error_code ec;
        const fs::path frame(args[i]);
        if (fs::weakly_canonical(fs::absolute(frame), ec).parent_path() == fs::weakly_canonical(fs::absolute(dir), ec) &&
            fs::is_regular_file(frame, ec)) {
            frames.push_back((dir / frame.filename()).string());
            continue;
        }
        std::string why;
        fs::path copy;
        try {
            const std::string bytes = util::read_file(frame);
            const std::string stem = frame.stem().string(), ext = frame.extension().string();
            const auto made = util::write_new_file(
                dir, [&](std::size_t k) { return k == 1 ? stem + ext : stem + "_" + std::to_string(k) + ext; }, bytes);
            if (made) copy = made.path;
            else why = made.error;
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (copy.empty()) {
            err << "morvel-host render: cannot copy " << args[i] << " into " << dir.string() << " ("
                << util::one_line(why, 400) << ")\n";
            return 1;
        }
        frames.push_back(copy.string());
    }

    // What the folder held before: only the files this run adds are its own.
    std::set<std::string> before_run;
    for (const auto& f : fs::directory_iterator(dir)) before_run.insert(f.path().filename().string());

    host::test::reset();
    host::test::set_strict(false);
    rd::set_key_store(std::make_shared<rd::MemoryKeyStore>());
    morvel::hostlink::SHOW_RENDER = true;
    auto addin = host::registered_addin();
    host::AddinContext ctx;
    addin.run(ctx);

    int status = 0;
    auto run = host::test::start_command("MorvelRender");
    if (!run.is_open()) {
        err << "morvel-host render: the command did not open\n";
        status = 1;
    } else {
        host::test::answer_file_dialog({host::test::FileAnswer::OK, frames});
        run.press("rdPickFrames");
        run.set_text("rdApiKey", TEST_KEY);
        host::test::answer_message_box(host::core::DialogResults::DialogYes);
        const std::size_t before = host::test::message_boxes().size();
        run.ok();
        const auto& boxes = host::test::message_boxes();
        if (boxes.size() <= before) {
            err << "morvel-host render: no summary was shown\n";
            status = 1;
        } else {
            out << boxes.back().text << "\n";
        }
        std::size_t renders = 0;
        std::vector<fs::path> wrote;
        for (const auto& f : fs::directory_iterator(dir))
            if (!before_run.count(f.path().filename().string())) wrote.push_back(f.path());
        std::sort(wrote.begin(), wrote.end());
        for (const auto& f : wrote) {
            const std::string name = f.filename().string();
            if (rd::is_output(name) || util::startswith(name, rd::LOG_PREFIX)) {
                out << "wrote " << f.string() << "\n";
                renders += rd::is_output(name) ? 1 : 0;
            }
        }
        if (renders < frames.size()) status = 1;
    }
    addin.stop(ctx);
    morvel::hostlink::SHOW_RENDER = false;
    rd::set_key_store(nullptr);
    for (const auto& e : host::test::handler_errors()) {
        err << "handler error: " << e << "\n";
        status = 1;
    }
    return status;
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("render", "render OUTDIR FRAME...", run_render);
