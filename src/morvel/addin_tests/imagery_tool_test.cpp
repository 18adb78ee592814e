// CTest label: render
// The render command driven headlessly: its dialog, its buttons and pickers,
// the execute step's checks, a scripted run with Cancel, and the key's store
// (the desktop's Secret Service in a private session keyring, and no keyring
// at all).
#include "morvel/imagery/imagery_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/render/render.h"
#include "morvel/imagery/secret_store.h"
#include "morvel/shell/hostlink.h"
#include "morvel/shell/test_support_shell.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace core = host::core;
namespace rd = morvel::render;
namespace it = morvel::imagery_tool;
namespace state = morvel::state;
using rd::Json;
using host::Ptr;

namespace {

using morvel::test::ScopedEnv;

// One recognisable value stands for the user's key, so a plain text search for it in dialog dumps,
// files and message boxes shows a leak. A masked form such as "sk-...a6" would not match, since
// the searches look for the whole string.
const std::string SENTINEL = "sk-sentinel-3f9a1c77d2e4b8a6";

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// caller goes on to use the path. Binary mode keeps the PNG signature's \r\n as it is. A failed
// open is not reported here.
void write_bytes(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Builds only the start of a PNG: signature, IHDR length and tag, width, height, then zeros. That
// puts the width at byte 16 and the height at byte 20, where a size reader looks, but there is no
// image data, so these bytes cannot be decoded as a picture.
std::string png_head(unsigned w, unsigned h) {
    auto be32 = [](unsigned v) {
        // PNG stores its integers with the high byte first, so 1920 (0x780) becomes 00 00 07 80.
        // The casts keep the low eight bits of each shifted value.
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(8, '\0');
}

// Every regular file under a folder that holds `needle`.
std::vector<std::string> files_holding(const fs::path& root, const std::string& needle) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms are used so that nothing throws during the walk. An error ends the
    // loop, and a root that cannot be opened gives an empty result.
    for (auto i = fs::recursive_directory_iterator(root, ec); !ec && i != fs::recursive_directory_iterator();
         i.increment(ec)) {
        if (!i->is_regular_file(ec)) continue;
        // The whole file is searched as raw bytes, so binary files are covered too. A key that was
        // encrypted or masked before writing does not count as held.
        if (util::read_file(i->path()).find(needle) != std::string::npos) out.push_back(i->path().string());
    }
    return out;
}


// The add-in started with the render command switched on, a key store in
// this process only and a scripted transport that answers a small PNG.
class RenderCommand : public morvel::testing::ShellTest {
protected:
    // Everything the add-in will use is put in place before hostlink::run(): the key store, the
    // transport, the pause and the SHOW_RENDER switch. The base SetUp comes first because
    // settings_ is used straight after it.
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(settings_->path());
        // The fixture shares ownership of the store, so a test can plant a key through
        // store_->key_ before opening the dialog and read back what the command saved.
        store_ = std::make_shared<rd::MemoryKeyStore>();
        rd::set_key_store(store_);
        // Each request is recorded before it is answered, so sent_.size() is the number of
        // requests made and an empty sent_ means nothing left the command. The lambda captures
        // this, so it must not stay installed after the fixture is gone.
        rd::set_transport([this](const std::string& url, const rd::Headers& h, const std::string& body) {
            sent_.push_back(body);
            headers_.push_back(h);
            (void)url;
            // A whole 8 x 8 PNG: only a whole image is a render.
            const std::string png8 =
                "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAFUlEQVR42mPcMi2PARtgYsABBqcEAFutAcjJO8fPAAAAAElFTkSuQmCC";
            // The token counts are fixed so that the cost shown in the summary is predictable: the
            // cancelled run below expects "~$0.37" for two such answers. Changing either number
            // changes that sum.
            Json doc = {{"data", Json::array({Json{{"b64_json", png8}}})},
                        {"usage", Json{{"input_tokens", 1000}, {"output_tokens", 6000}}}};
            return rd::HttpAnswer{200, doc.dump()};
        });
        // Any wait the renderer asks for returns at once, so the tests do not sleep and the
        // summary can be expected to read "0s".
        rd::set_pause([](double) {});
        morvel::hostlink::SHOW_RENDER = true;
        morvel::hostlink::run();
    }
    // The add-in is stopped first, while the transport and store it may use are still there. Then
    // the hooks are cleared, which drops the lambda that points at this fixture, and the base
    // class cleans up last.
    void TearDown() override {
        morvel::hostlink::stop();
        rd::set_transport({});
        rd::set_pause({});
        rd::set_key_store(nullptr);
        ShellTest::TearDown();
    }
    // The dialog stays open after this call. A test finishes it with ok() or cancel().
    host::test::CommandRun open() { return host::test::start_command("MorvelRender"); }
    Ptr<core::CommandInputs> inputs(const host::test::CommandRun& run) { return run.command()->commandInputs(); }
    // The id must name a text box, because the cast result is used unchecked. The key field is a
    // string value input, which is why the tests read it with a different cast.
    std::string text_of(const host::test::CommandRun& run, const char* id) {
        return core::TextBoxCommandInput::cast(run.input(id))->text();
    }
    // Writes a 1920 x 1080 PNG head under whatever name is given, so a ".jpg" made here also holds
    // PNG bytes. The file really exists, unlike the bare paths some tests pass to a picker.
    std::string frame(const std::string& name) {
        const fs::path p = frames_ / name;
        write_bytes(p, png_head(1920, 1080));
        return p.string();
    }
    // The answer is queued before the press, because the file dialog opens and takes its answer
    // while the press is being handled.
    void pick(host::test::CommandRun& run, const char* button, std::vector<std::string> paths) {
        host::test::answer_file_dialog({host::test::FileAnswer::OK, std::move(paths)});
        run.press(button);
    }
    // The buttons are bool inputs: a click sets the value to true, and the command has to put it
    // back to false for the next click to count as a change.
    bool released(const host::test::CommandRun& run, const char* id) {
        return !core::BoolValueCommandInput::cast(run.input(id))->value();
    }
    // Valid only once a message box has been shown, since back() needs a non-empty list.
    const host::test::MessageBoxRecord& last_box() { return host::test::message_boxes().back(); }

    // A key in the developer's own environment would count as a known key and change what the
    // dialog shows. As a member it is in force before SetUp runs.
    ScopedEnv no_env_key_{"OPENAI_API_KEY", nullptr};
    // Should anything reach for the desktop's keyring, it finds no bus.
    ScopedEnv no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvel-test-bus"};
    morvel::test::TempDir frames_{"frames"};
    std::shared_ptr<rd::MemoryKeyStore> store_;
    std::vector<std::string> sent_;
    std::vector<rd::Headers> headers_;
};

// ============================================================ the dialog

TEST_F(RenderCommand, DialogMatchesGoldenAndHidesTheKey) {
    store_->key_ = SENTINEL;
    auto run = open();
    // The test root differs from run to run, so it is replaced by a fixed mark before the
    // comparison with the golden file.
    std::string dump = util::replace(host::test::input_tree_dump(run.command()), root_.string(), "<root>");
    EXPECT_EQ(morvel::test::golden_diff("src/morvel/imagery/imagery_tool_dialog.golden", dump), "");
    run.set_text("rdApiKey", "sk-typed-secret-0001");
    // The dump is taken again after typing, so both keys are looked for in the same tree: the
    // typed one, which sits in the field, and the saved one, which the dialog knows from the
    // store.
    dump = host::test::input_tree_dump(run.command());
    EXPECT_EQ(dump.find("sk-typed-secret-0001"), std::string::npos) << "a password field";
    EXPECT_EQ(dump.find(SENTINEL), std::string::npos);
    EXPECT_TRUE(state::_render_rows.empty());
    run.cancel();
}

// The group's state and the status line are checked as opposites: where a key is known, the group
// is closed and the line begins "API key: saved (". This holds for a key that comes from the
// environment as well.
TEST_F(RenderCommand, KeyGroupOpensOnlyWhenNoKeyIsKnown) {
    struct Case {
        const char* what;
        const char* env;
        std::optional<std::string> saved;
        bool expanded;
    };
    const Case cases[] = {{"no key", nullptr, std::nullopt, true},
                          {"environment only", "sk-env-0000001", std::nullopt, false},
                          {"saved only", nullptr, "sk-saved-000001", false}};
    for (const auto& c : cases) {
        // This inner override lasts for one pass of the loop and is undone at its end, so a case
        // does not inherit the variable from the one before.
        ScopedEnv env("OPENAI_API_KEY", c.env);
        store_->key_ = c.saved;
        auto run = open();
        EXPECT_EQ(core::GroupCommandInput::cast(run.input("rdKeyGroup"))->isExpanded(), c.expanded) << c.what;
        EXPECT_EQ(util::startswith(text_of(run, "rdKeyStatus"), "API key: saved ("), !c.expanded) << c.what;
        run.cancel();
    }
}

TEST_F(RenderCommand, OpensFromTheSavedSettings) {
    const std::string kept = frame("ref_kept.jpg");
    // The settings mix good and bad values. deleted.jpg is never created and must drop out of the
    // list, the unknown model selects nothing, and the empty quality falls back to "high". The
    // prompt must keep its spaces and newline.
    rd::save_settings(Json{{"references", Json::array({(frames_ / "deleted.jpg").string(), kept})},
                           {"prompt", "  gold handles\n"},
                           {"model", "some-other-model"},
                           {"quality", ""},
                           {"size_mode", "1536x1024"},
                           {"max_shots", 12}});
    auto run = open();
    EXPECT_EQ(state::_render_refs, std::vector<std::string>{kept});
    EXPECT_EQ(text_of(run, "rdRefList"), "1 reference photo:\nref_kept.jpg");
    EXPECT_EQ(text_of(run, "rdPrompt"), "  gold handles\n");
    EXPECT_EQ(it::_dd_selected(inputs(run), "rdModel"), "") << "an unknown model selects nothing";
    EXPECT_EQ(it::_dd_selected(inputs(run), "rdQuality"), "high");
    EXPECT_EQ(it::_dd_selected(inputs(run), "rdSize"), "1536 x 1024");
    EXPECT_EQ(core::IntegerSpinnerCommandInput::cast(run.input("rdMax"))->value(), 12);
    EXPECT_TRUE(util::startswith(text_of(run, "rdHint"), "Up to 12 frames render per OK"));
    // Two references are still on file although the open dialog lists one: dropping the missing
    // photo changes the state in memory, not the saved settings.
    EXPECT_EQ(rd::load_settings()["references"].size(), 2u) << "the file is not rewritten by opening";
    run.cancel();
}

// ============================================================ buttons

TEST_F(RenderCommand, PickersOrderFramesKeepFifteenReferencesAndIgnoreTheRest) {
    auto run = open();
    // The expected order is picks 1, 3, 0, 2: the numbered shots by their number (02, 07, 10),
    // then kitchen.png. The last three picks are left out, among them kitchen_dovir.png, which is
    // named the way the command names its own renders.
    const std::vector<std::string> picked = {frame("20260914_203555_10_B.png"), frame("20260914_203555_02_A.png"),
                                             frame("kitchen.png"), frame("20260914_203555_07_C.png"),
                                             frame("kitchen_dovir.png"), frame("view_render.JPG"),
                                             (frames_ / "notes.txt").string()};
    pick(run, "rdPickFrames", picked);
    EXPECT_EQ(state::_render_rows, (std::vector<std::string>{picked[1], picked[3], picked[0], picked[2]}));
    EXPECT_EQ(text_of(run, "rdFrameList"),
              "4 frames picked:\n20260914_203555_02_A.png\n20260914_203555_07_C.png\n20260914_203555_10_B.png\n"
              "kitchen.png");
    EXPECT_EQ(host::test::file_dialogs().size(), 1u) << "the release of the button opens nothing";
    EXPECT_EQ(host::test::file_dialogs()[0].filter, it::detail::IMAGE_FILTER);
    EXPECT_TRUE(released(run, "rdPickFrames"));

    std::vector<std::string> refs;
    for (int i = 0; i < 20; ++i) refs.push_back(frame("ref" + std::to_string(i) + ".PNG"));
    pick(run, "rdPickRefs", refs);
    // The first fifteen are kept in the order picked, ref0 to ref14. Sorting by name would have
    // put ref10 straight after ref1.
    EXPECT_EQ(state::_render_refs, std::vector<std::string>(refs.begin(), refs.begin() + 15));
    EXPECT_TRUE(util::startswith(text_of(run, "rdRefList"), "15 reference photos:\nref0.PNG\n"));

    // A cancelled picker, and one that brings only files that cannot be sent,
    // leave the lists as they were; the next pick opens in the first
    // reference's folder.
    host::test::answer_file_dialog({host::test::FileAnswer::Cancel, {}});
    run.press("rdPickRefs");
    pick(run, "rdPickFrames", {(frames_ / "a.pdf").string(), (frames_ / "b_dovir_2.png").string()});
    EXPECT_EQ(state::_render_refs.size(), 15u);
    EXPECT_EQ(state::_render_rows.size(), 4u);
    // Index 2 is the cancelled references picker: 0 was the first frames pick, 1 the references
    // pick, and 3 the frames pick that brought nothing usable.
    EXPECT_EQ(host::test::file_dialogs()[2].initialDirectory, frames_.path().string());

    run.press("rdClearFrames");
    EXPECT_TRUE(state::_render_rows.empty());
    EXPECT_TRUE(util::startswith(text_of(run, "rdFrameList"), "No frames picked yet"));
    run.cancel();
}

// Both halves run in one dialog. Spaces alone store nothing and stay in the field, while a real
// key is trimmed, stored and cleared from the field.
TEST_F(RenderCommand, SaveKeyStoresTheTrimmedKeyAndABlankFieldSavesNothing) {
    auto run = open();
    run.set_text("rdApiKey", "   ");
    run.press("rdSaveKey");
    EXPECT_FALSE(store_->key_);
    EXPECT_EQ(core::StringValueCommandInput::cast(run.input("rdApiKey"))->value(), "   ");
    EXPECT_TRUE(util::startswith(text_of(run, "rdKeyStatus"), "API key: NOT SET. Paste a key from "));

    run.set_text("rdApiKey", "  sk-typed-0000000042  ");
    run.press("rdSaveKey");
    EXPECT_EQ(store_->key_, "sk-typed-0000000042");
    EXPECT_EQ(core::StringValueCommandInput::cast(run.input("rdApiKey"))->value(), "");
    // The status shows only the last four characters of the stored key, so the user can tell which
    // key it is without the dialog revealing it.
    EXPECT_EQ(text_of(run, "rdKeyStatus"),
              "API key: saved (sk-...0042). Paste a new one above and Save key to replace it.");
    // render.json keeps an api_key entry but leaves it empty, because the key itself goes to the
    // key store.
    EXPECT_EQ(util::parse_json(util::read_file(settings_->path() / "render.json"))["api_key"], "");
    EXPECT_TRUE(released(run, "rdSaveKey"));
    run.cancel();
}

TEST_F(RenderCommand, AFailedButtonActionStillReleasesTheButton) {
    auto run = open();
    // The key field cannot be read: the Save key action fails half-way.
    host::test::add_fault({.member = "StringValueCommandInput::value", .message = "the field is gone"});
    // Clearing the log first means that the entry found below must come from this press. The
    // release can still be checked, since released() reads a bool input and the fault is set on
    // the string input's value.
    morvel::log::clear_recent_entries();
    run.press("rdSaveKey");
    EXPECT_TRUE(logged("Morvel Render: input change failed"));
    EXPECT_TRUE(released(run, "rdSaveKey")) << "the next click is heard";
    run.cancel();
}

// ============================================================ the run

TEST_F(RenderCommand, ChecksBeforeAnythingIsSavedOrSent) {
    {
        // No key is known, and a frame is picked so that the missing key is the reason for the
        // stop. The three blocks follow the order of the checks: key, then frames, then reference
        // photos.
        auto run = open();
        pick(run, "rdPickFrames", {frame("20250303_090500_01_A.png")});
        run.ok();
        EXPECT_EQ(last_box().title, "Morvel Render");
        EXPECT_TRUE(util::startswith(last_box().text, "No OpenAI API key.\n\nPaste a key from "));
        EXPECT_FALSE(fs::exists(settings_->path() / "render.json"));
    }
    // With a key saved, the first check passes in both remaining blocks and the later ones are
    // reached.
    store_->key_ = "sk-saved-0000001";
    {
        auto run = open();
        run.ok();
        EXPECT_EQ(last_box().text,
                  "No frames picked.\n\nClick \"Pick frames...\" and choose the Photo Shoot images to render.");
    }
    {
        auto run = open();
        pick(run, "rdPickFrames", {frame("20250303_090500_01_A.png")});
        const std::string r1 = frame("r1.png"), r2 = frame("r2.png");
        pick(run, "rdPickRefs", {r1, r2});
        // The photos are deleted after being picked, so it is the check made on OK that must find
        // them gone. Both missing paths are listed, one to a line.
        fs::remove(r1);
        fs::remove(r2);
        run.set_text("rdApiKey", "sk-typed-not-saved-1");
        run.ok();
        EXPECT_EQ(last_box().text, "Reference photo not found:\n" + r1 + "\n" + r2);
        // The typed key has not replaced the saved one: a failed check stops the command before it
        // saves the key or the settings.
        EXPECT_EQ(store_->key_, "sk-saved-0000001");
        EXPECT_FALSE(fs::exists(settings_->path() / "render.json"));
    }
    EXPECT_TRUE(sent_.empty());
}

TEST_F(RenderCommand, TheQuestionAndAnsweringNo) {
    store_->key_ = "sk-saved-0000001";
    auto run = open();
    std::vector<std::string> frames;
    for (int i = 1; i <= 5; ++i) frames.push_back(frame("20250303_090500_0" + std::to_string(i) + "_F.png"));
    pick(run, "rdPickFrames", frames);
    run.set_integer("rdMax", 3);
    // A prompt of spaces counts as no prompt in the question ("the Morvel brief as is"), yet it is
    // saved exactly as typed.
    run.set_text("rdPrompt", "   ");
    run.set_text("rdApiKey", "sk-typed-0000000077");
    // The answer has to be waiting before ok(), because the question is asked and answered inside
    // that call.
    host::test::answer_message_box(core::DialogResults::DialogNo);
    run.ok();
    const auto& q = host::test::message_boxes().back();
    EXPECT_EQ(q.text,
              "Render 3 frames with gpt-image-2.5-flare at high quality?\n(5 picked, capped at Max frames = 3)\n\n"
              "Reference photos: none (brief only)\nPrompt: the Morvel brief as is\n\nEach frame is one image-edit "
              "call billed to your OpenAI account (typically a few tens of cents per 1.5K frame at high quality).");
    EXPECT_EQ(q.buttons, core::MessageBoxButtonTypes::YesNoButtonType);
    EXPECT_EQ(q.icon, core::MessageBoxIconTypes::QuestionIconType);
    EXPECT_TRUE(sent_.empty());
    const rd::Settings saved = rd::load_settings();
    // Answering No stops the render but does not undo the save: the key, prompt, frame limit and
    // frames' folder are all kept.
    EXPECT_EQ(saved["api_key"], "sk-typed-0000000077") << "saved before the question";
    EXPECT_EQ(saved["prompt"], "   ");
    EXPECT_EQ(saved["max_shots"], 3);
    EXPECT_EQ(saved["shoot_dir"], frames_.path().string());

    // The second dialog relies on the key saved by the first. One frame is under the saved limit
    // of 3, so the line about capping is absent, and "frame" and "photo" take the singular with
    // the reference named.
    auto again = open();
    pick(again, "rdPickFrames", {frames[0]});
    const std::string ref = frame("only_ref.png");
    pick(again, "rdPickRefs", {ref});
    again.set_text("rdPrompt", "gold handles");
    host::test::answer_message_box(core::DialogResults::DialogNo);
    again.ok();
    EXPECT_TRUE(util::startswith(host::test::message_boxes().back().text,
                                 "Render 1 frame with gpt-image-2.5-flare at high quality?\n\nReference photo: "
                                 "only_ref.png\nPrompt: the Morvel brief + your prompt\n\n"));
}

TEST_F(RenderCommand, ScriptedRenderCancelledInTheSecondOfFourFrames) {
    auto run = open();
    // The frames are picked out of order and rendered as 02_A, 07_C, 10_B, kitchen. A cancel
    // during the second frame therefore leaves 10_B and kitchen unrendered.
    pick(run, "rdPickFrames", {frame("20260914_203555_10_B.png"), frame("20260914_203555_02_A.png"),
                               frame("kitchen.png"), frame("20260914_203555_07_C.png")});
    std::vector<std::string> refs;
    for (int i = 0; i < 20; ++i) refs.push_back(frame("ref" + std::to_string(i) + ".png"));
    pick(run, "rdPickRefs", refs);
    run.set_text("rdApiKey", SENTINEL);
    run.press("rdSaveKey");
    EXPECT_EQ(store_->key_, SENTINEL);
    host::test::answer_message_box(core::DialogResults::DialogYes);
    // The Cancel click reaches the dialog at the pump before the third frame,
    // while the second is being rendered.
    host::test::cancel_progress_at_pump(3);
    run.ok();

    ASSERT_EQ(sent_.size(), 2u);
    // One request is sent for each frame, and its body carries the frame's file name, so the
    // recorded bodies show both which frames went out and in what order.
    EXPECT_NE(sent_[0].find("filename=\"20260914_203555_02_A.png\""), std::string::npos);
    EXPECT_NE(sent_[1].find("filename=\"20260914_203555_07_C.png\""), std::string::npos);
    // The key travels in the first header of the request, so this header list is the one place in
    // the test where finding it is right.
    EXPECT_EQ(headers_[0][0].second, "Bearer " + SENTINEL);
    const auto& summary = last_box();
    EXPECT_EQ(summary.title, "Morvel Render");
    EXPECT_NE(summary.text.find("2 rendered, 0 failed, cancelled, ~$0.37 (list prices), 0s"), std::string::npos)
        << summary.text;
    EXPECT_TRUE(util::endswith(summary.text, "cancelled after 2 of 4 frames")) << summary.text;
    EXPECT_NE(summary.text.find("Saved beside the frames:\n" + frames_.path().string()), std::string::npos);
    // A render is written beside its frame, with "_dovir" added to the name. The two frames
    // finished before the cancel keep their results.
    EXPECT_TRUE(fs::exists(frames_ / "20260914_203555_02_A_dovir.png"));
    EXPECT_TRUE(fs::exists(frames_ / "20260914_203555_07_C_dovir.png"));
    EXPECT_FALSE(fs::exists(frames_ / "20260914_203555_10_B_dovir.png"));

    // The key is in the store and nowhere else: not in the settings, the
    // render log, the log, the frames' folder or a message.
    EXPECT_EQ(files_holding(settings_->root(), SENTINEL), std::vector<std::string>{});
    EXPECT_EQ(files_holding(frames_.path(), SENTINEL), std::vector<std::string>{});
    for (const auto& box : host::test::message_boxes()) EXPECT_EQ(box.text.find(SENTINEL), std::string::npos);
    const rd::Settings saved = rd::load_settings();
    // Twenty photos were picked, but the settings hold the fifteen that the dialog kept.
    EXPECT_EQ(saved["references"].size(), 15u);
    EXPECT_EQ(saved["shoot_dir"], frames_.path().string());
}

TEST_F(RenderCommand, AProgressDialogThatCannotBeMadeLeavesTheJobToRun) {
    store_->key_ = "sk-saved-0000001";
    // The progress dialog is a convenience for the user: when the host cannot create it, both
    // frames are still sent and the summary still appears.
    host::test::add_fault({.member = "UserInterface::createProgressDialog"});
    host::test::answer_message_box(core::DialogResults::DialogYes);
    auto run = open();
    pick(run, "rdPickFrames", {frame("20250303_090500_01_A.png"), frame("20250303_090500_02_B.png")});
    run.ok();
    EXPECT_EQ(sent_.size(), 2u);
    EXPECT_NE(last_box().text.find("2 rendered, 0 failed"), std::string::npos) << last_box().text;
}

TEST_F(RenderCommand, AFailedRunShowsTheErrorsKindMessageAndTrail) {
    auto run = open();
    pick(run, "rdPickFrames", {frame("20250303_090500_01_A.png")});
    // OK has to read the key field, so the fault makes the command fail before anything is sent.
    // The fault is set after the pick, so that step is not disturbed.
    host::test::add_fault({.member = "StringValueCommandInput::value", .message = "the field is gone"});
    run.ok();
    // The fault is lifted once ok() has returned, so that it cannot disturb the checks and the
    // teardown.
    host::test::clear_faults();
    EXPECT_TRUE(sent_.empty());
    const std::string text = last_box().text;
    EXPECT_TRUE(util::startswith(text, "Morvel Render failed:\n" + std::string(host::kind_name(host::ErrorKind::Injected)) +
                                           ": the field is gone"))
        << text;
}

// ============================================================ the key's store

TEST_F(RenderCommand, WithoutASessionBusTheKeyIsKeptNowhereAndTheUserIsTold) {
    // This replaces the fixture's in-memory store for this test, and TearDown clears it again. The
    // bus address set by no_bus_ leads nowhere, so the user's own keyring is out of reach.
    rd::set_key_store(std::make_shared<it::SecretServiceStore>());  // the real store, with no bus to reach
    auto run = open();
    const std::string opened = text_of(run, "rdKeyStatus");
    EXPECT_TRUE(util::startswith(opened, "API key: NOT SET. Paste a key from ")) << opened;
    EXPECT_NE(opened.find("A key cannot be kept here: no keyring answered ("), std::string::npos) << opened;

    run.set_text("rdApiKey", SENTINEL);
    run.press("rdSaveKey");
    const std::string after = text_of(run, "rdKeyStatus");
    EXPECT_TRUE(util::startswith(after, "API key: NOT SAVED - no keyring answered (")) << after;
    EXPECT_NE(after.find("so the key is stored nowhere. It stays in the Key field for this run"), std::string::npos);
    // After a failed save the field keeps the key, unlike after a successful one, because the
    // field is then the one place this run can take it from.
    EXPECT_EQ(core::StringValueCommandInput::cast(run.input("rdApiKey"))->value(), SENTINEL);

    // OK still renders with the typed key, and says it was kept nowhere.
    pick(run, "rdPickFrames", {frame("20250303_090500_01_A.png")});
    host::test::answer_message_box(core::DialogResults::DialogYes);
    run.ok();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_NE(last_box().text.find("The key typed in the dialog was used for this run only and is stored nowhere"),
              std::string::npos)
        << last_box().text;
    EXPECT_EQ(files_holding(settings_->root(), SENTINEL), std::vector<std::string>{});
    EXPECT_EQ(files_holding(frames_.path(), SENTINEL), std::vector<std::string>{});
    for (const auto& box : host::test::message_boxes()) EXPECT_EQ(box.text.find(SENTINEL), std::string::npos);
}

// Inside a private D-Bus session with an unlocked keyring (started by the
// test below): the key goes into the keyring and comes back, from us and
// from secret-tool. Disabled, so that neither ctest nor a plain run of this
// binary starts it alone (it would reach the user's own keyring); the test
// below runs it with --gtest_also_run_disabled_tests.
TEST(RenderKeyringSession, DISABLED_SavedKeyLivesInTheKeyring) {
    // A second guard besides the DISABLED_ prefix: when disabled tests are switched on by hand,
    // the variable is not set and the test skips before it touches a keyring.
    if (!std::getenv("MORVEL_KEYRING_SESSION")) GTEST_SKIP() << "runs inside the keyring session test only";
    rd::set_key_store(std::make_shared<it::SecretServiceStore>());
    rd::SaveReport rep;
    rd::save_settings(Json{{"api_key", SENTINEL}, {"prompt", "p"}}, &rep);
    EXPECT_TRUE(rep.key_stored) << rep.key_problem;
    EXPECT_EQ(rd::stored_key().key, SENTINEL);
    // Loading puts the key from the store back into the settings, while the file on disk, read
    // directly below, still has an empty entry.
    EXPECT_EQ(rd::load_settings()["api_key"], SENTINEL);
    EXPECT_EQ(util::parse_json(util::read_file(rd::settings_path()))["api_key"], "");
    // secret-tool looks the entry up by the same two attributes the store files it under, so a
    // change to either constant's use in the store would show here as a failed lookup.
    const morvel::test::RunResult lookup = morvel::test::run_program(
        {"secret-tool", "lookup", "application", it::KEY_APPLICATION, "purpose", it::KEY_PURPOSE}, false);
    EXPECT_EQ(lookup.status, 0) << lookup.errors;
    EXPECT_TRUE(lookup.output == SENTINEL) << "secret-tool reads back the key we saved";
    // Saving again must overwrite the entry with the same attributes. Were a second entry added
    // instead, the read below could return the old key.
    rd::save_settings(Json{{"api_key", "sk-replacement-0002"}});
    EXPECT_EQ(rd::stored_key().key, "sk-replacement-0002") << "one entry, replaced";
    rd::set_key_store(nullptr);
}

TEST(RenderKeyring, TheSecretServiceKeepsTheKeyInASessionKeyringOnly) {
    morvel::test::TempDir dir("keyring");
    for (const char* d : {"home", "data", "run", "settings", "logs"}) fs::create_directories(dir / d);
    // The runtime folder is opened to its owner alone (mode 0700), as the XDG base directory rules
    // require of XDG_RUNTIME_DIR.
    fs::permissions(dir / "run", fs::perms::owner_all);
    // The link gives the path of the running binary, which the script needs in order to start the
    // same program again inside the session.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The keyring daemon unlocks a fresh login keyring with a test password
    // read from its standard input; then this binary runs the test above in
    // the same session.
    const std::string script =
        "printf %s \"$1\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
        "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=RenderKeyringSession.DISABLED_SavedKeyLivesInTheKeyring";
    // The inherited bus address is removed and dbus-run-session provides a new one, while home,
    // data, runtime, settings and log folders all point into the temporary folder. After the
    // script, "sh" fills $0, so the password is $1 and this binary is $2. As the script ends with
    // exec, the status is that of the inner test run, or 97 if the daemon did not start.
    const morvel::test::RunResult r = morvel::test::run_program(
        {"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "-u", "OPENAI_API_KEY", "HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
         "XDG_RUNTIME_DIR=" + (dir / "run").string(), "MORVEL_SETTINGS_DIR=" + (dir / "settings").string(),
         "MORVEL_LOG_DIR=" + (dir / "logs").string(), "MORVEL_KEYRING_SESSION=1", "dbus-run-session", "--", "sh", "-c", script, "sh", "test-keyring-password", self});
    // The inner run's output, with its skip marker reworded: echoed verbatim
    // it would make ctest count this test as skipped rather than failed.
    std::string shown = r.output;
    // The marker is 12 characters long and its replacement does not contain it, so each pass
    // removes one marker and the loop ends.
    for (auto at = shown.find("[  SKIPPED ]"); at != std::string::npos; at = shown.find("[  SKIPPED ]", at))
        shown.replace(at, 12, "(skipped)");
    ASSERT_NE(r.status, 97) << "the keyring daemon could not be unlocked headless:\n" << shown;
    EXPECT_EQ(r.status, 0) << shown;
    // Exit status 0 is not enough, because a filter that matches no test and a test that skips
    // itself both end with 0. These two checks make sure that one test really ran and passed, and
    // they read r.output, where the skip marker has not been reworded.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test."), std::string::npos) << shown;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(dir / "data" / "keyrings")) << "the keyring lives in the test's own folder";
    EXPECT_EQ(files_holding(dir.path(), SENTINEL), std::vector<std::string>{}) << "the keyring file is encrypted";
}

}  // namespace
