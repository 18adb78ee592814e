// CTest label: render
// The render client's pure pieces: settings and the key, shot file names,
// image sizes, the output size, the prompt, the request and the answer.
#include "morvel/pure/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace rd = morvel::render;
using rd::Dims;
using rd::Json;

namespace {

void write_bytes(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A store that never answers, as a desktop without a session bus.
class SilentStore : public rd::KeyStore {
public:
    rd::StoredKey load() override { return {std::nullopt, "no keyring answered (no session bus)"}; }
    std::string save(const std::string&) override { return "no keyring answered (no session bus)"; }
};

// A private settings folder and home, a key store of the fixture's choice
// and no key in the environment.
class RenderSettings : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(settings_.path());
        store_ = std::make_shared<rd::MemoryKeyStore>();
        rd::set_key_store(store_);
    }
    void TearDown() override { rd::set_key_store(nullptr); }
    fs::path file() const { return settings_.path() / "render.json"; }
    std::string file_text() const { return util::read_file(file()); }

    morvel::test::ScopedEnv no_env_key_{"OPENAI_API_KEY", nullptr};
    morvel::testing::SettingsDir settings_;
    std::shared_ptr<rd::MemoryKeyStore> store_;
};

// ============================================================ settings

TEST_F(RenderSettings, DefaultsAndTheirFileByteForByte) {
    rd::Settings s = rd::load_settings();
    EXPECT_EQ(s, rd::DEFAULT_SETTINGS());
    s["references"].push_back("/x.png");
    EXPECT_TRUE(rd::load_settings()["references"].empty()) << "a load hands out its own list";

    rd::save_settings(Json::object());
    EXPECT_EQ(file_text(),
              "{\n"
              "  \"api_key\": \"\",\n"
              "  \"model\": \"gpt-image-2.5-flare\",\n"
              "  \"quality\": \"high\",\n"
              "  \"size_mode\": \"match\",\n"
              "  \"output_format\": \"png\",\n"
              "  \"prompt\": \"\",\n"
              "  \"references\": [],\n"
              "  \"shoot_dir\": \"\",\n"
              "  \"max_shots\": 10\n"
              "}");
}

TEST_F(RenderSettings, FilesThatAreNotASettingsObjectGiveTheDefaults) {
    for (std::string text : {"[1, 2]", "3", "\"x\"", "null", "{}", "\xEF\xBB\xBF{\"model\": \"m\"}", "{\"model\": ",
                             "{\"model\": \"\xff\"}"}) {
        write_bytes(file(), text);
        std::string problem;
        EXPECT_EQ(rd::load_settings(&problem), rd::DEFAULT_SETTINGS()) << text;
        const bool broken = text.find('\xEF') != std::string::npos || text.find('\xff') != std::string::npos ||
                            text == "{\"model\": ";
        EXPECT_EQ(!problem.empty(), broken) << text << ": " << problem;
    }
}

TEST_F(RenderSettings, FieldsAreTakenAsStoredAndTwoAreBroughtIntoRange) {
    struct Case {
        const char* json;
        const char* field;
        Json expected;
    };
    const Case cases[] = {
        {R"({"model": null, "quality": 5})", "model", "gpt-image-2.5-flare"},
        {R"({"model": null, "quality": 5})", "quality", 5},
        {R"({"references": "a.png"})", "references", Json::array()},
        {R"({"references": ["", "   ", 3, " /a b.png "]})", "references", Json::array({" /a b.png "})},
        {R"({"max_shots": 0})", "max_shots", 10},
        {R"({"max_shots": false})", "max_shots", 10},
        {R"({"max_shots": ""})", "max_shots", 10},
        {R"({"max_shots": null})", "max_shots", 10},
        {R"({"max_shots": -4})", "max_shots", 1},
        {R"({"max_shots": 2.9})", "max_shots", 2},
        {R"({"max_shots": " 12 "})", "max_shots", 12},
        {R"({"max_shots": "twelve"})", "max_shots", 10},
        {R"({"max_shots": true})", "max_shots", 1},
        {R"({"max_shots": [3]})", "max_shots", 10},
        {R"({"unknown": 1, "shoot_dir": "/s"})", "shoot_dir", "/s"},
    };
    for (const auto& c : cases) {
        write_bytes(file(), c.json);
        const rd::Settings s = rd::load_settings();
        EXPECT_EQ(s[c.field], c.expected) << c.json;
        EXPECT_FALSE(s.contains("unknown"));
    }
}

TEST_F(RenderSettings, SaveMergesKnownFieldsAndKeepsTheKeyOutOfTheFile) {
    write_bytes(file(), R"({"unknown": 1, "model": null, "prompt": "old"})");
    const rd::Settings merged = rd::save_settings(
        Json{{"prompt", " gold handles "}, {"colour", "red"}, {"max_shots", 0}, {"api_key", "  sk-test-0123456789  "}});
    EXPECT_EQ(merged["prompt"], " gold handles ") << "kept as given, not trimmed";
    EXPECT_EQ(merged["api_key"], "  sk-test-0123456789  ");
    EXPECT_EQ(store_->key_, "  sk-test-0123456789  ");
    const Json on_disk = util::parse_json(file_text());
    EXPECT_EQ(on_disk["api_key"], "");
    EXPECT_FALSE(on_disk.contains("unknown"));
    EXPECT_FALSE(on_disk.contains("colour"));
    EXPECT_EQ(on_disk["model"], "gpt-image-2.5-flare");
    EXPECT_EQ(on_disk["max_shots"], 0) << "written as given; the next load brings it back into range";
    EXPECT_EQ(rd::load_settings()["max_shots"], 10);
    EXPECT_EQ(rd::api_key(), "sk-test-0123456789");

    // An empty, blank, null or false key never replaces the saved one.
    for (const Json& blank : {Json(""), Json("   "), Json(), Json(false), Json(0)}) {
        rd::save_settings(Json{{"api_key", blank}});
        EXPECT_EQ(store_->key_, "  sk-test-0123456789  ") << blank.dump();
    }
    EXPECT_THROW(rd::save_settings(Json{{"api_key", 12345}, {"prompt", "not this"}}), std::invalid_argument);
    EXPECT_EQ(rd::load_settings()["prompt"], " gold handles ") << "a refused save writes nothing";
}

TEST_F(RenderSettings, AnOlderFilesKeyMovesIntoTheStoreOnlyOnceTheStoreTakesIt) {
    write_bytes(file(), R"({"api_key": "sk-legacy-key-1"})");
    EXPECT_EQ(rd::load_settings()["api_key"], "sk-legacy-key-1");

    // No store answers: the key stays where it was, and the save says why.
    rd::set_key_store(std::make_shared<SilentStore>());
    rd::SaveReport rep;
    rd::save_settings(Json::object(), &rep);
    EXPECT_TRUE(rep.key_given);
    EXPECT_FALSE(rep.key_stored);
    EXPECT_NE(rep.key_problem.find("no session bus"), std::string::npos);
    EXPECT_EQ(util::parse_json(file_text())["api_key"], "sk-legacy-key-1") << "not lost while no store holds it";

    // A new key with no store: stored nowhere, not even in the file.
    rd::save_settings(Json{{"api_key", "sk-typed-but-homeless"}}, &rep);
    EXPECT_FALSE(rep.key_stored);
    EXPECT_EQ(file_text().find("sk-typed-but-homeless"), std::string::npos);

    // With a store, the next save moves the old key there and empties the field.
    rd::set_key_store(store_);
    rd::save_settings(Json::object(), &rep);
    EXPECT_TRUE(rep.key_stored);
    EXPECT_EQ(store_->key_, "sk-legacy-key-1");
    EXPECT_EQ(util::parse_json(file_text())["api_key"], "");
    EXPECT_EQ(rd::load_settings()["api_key"], "sk-legacy-key-1");
}

TEST_F(RenderSettings, AKeyWithAControlCharacterIsNeverStored) {
    rd::SaveReport rep;
    rd::save_settings(Json{{"api_key", "sk-abc\r\nX-Evil: 1"}}, &rep);
    EXPECT_FALSE(rep.key_stored);
    EXPECT_NE(rep.key_problem.find("control character"), std::string::npos);
    EXPECT_FALSE(store_->key_);
    EXPECT_EQ(file_text().find("sk-abc"), std::string::npos);
}

TEST_F(RenderSettings, AFailedWriteLeavesTheFileAndReturnsTheMerge) {
    rd::save_settings(Json{{"prompt", "first"}});
    const std::string before = file_text();
    const fs::path blocker = settings_.root() / "blocker";
    write_bytes(blocker, "x");
    rd::SaveReport rep;
    {
        morvel::test::ScopedEnv blocked("MORVEL_SETTINGS_DIR", (blocker / "sub").string());
        EXPECT_EQ(rd::save_settings(Json{{"prompt", "second"}}, &rep)["prompt"], "second");
    }
    EXPECT_FALSE(rep.file_written);
    EXPECT_FALSE(rep.file_problem.empty());
    EXPECT_EQ(file_text(), before);
}

TEST_F(RenderSettings, TheEnvironmentKeyWinsWhenItHoldsOne) {
    store_->key_ = "sk-saved";
    const rd::Settings saved = rd::load_settings();
    const rd::Env blank{{"OPENAI_API_KEY", " \t "}}, set{{"OPENAI_API_KEY", "  sk-env  "}}, none{};
    EXPECT_EQ(rd::api_key(&saved, &blank), "sk-saved");
    EXPECT_EQ(rd::api_key(&saved, &set), "sk-env");
    EXPECT_EQ(rd::api_key(&saved, &none), "sk-saved");
    store_->key_.reset();
    EXPECT_EQ(rd::api_key(nullptr, &none), "");
    const rd::Settings odd = Json{{"api_key", 7}};
    EXPECT_THROW(rd::api_key(&odd, &none), std::invalid_argument);
}

TEST(RenderKey, MaskShowsNoMoreThanSevenCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"a", "*"},
        {" abcdefgh ", "********"},
        {"abcdefghi", "abc...fghi"},
        {"sk-proj-0123456789abcdef", "sk-...cdef"},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9...\u00e9\u00e9\u00e9\u00e9"},
    };
    for (const auto& [key, masked] : cases) EXPECT_EQ(rd::mask_key(key), masked) << key;
}

// ============================================================ shot files

TEST(RenderEndpoint, OnlyAnHttpsAddressOfThisMachineIsTheLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://127.0.0.1:8443/v1/images/edits", true},
        {"HTTPS://LOCALHOST/v1", true},
        {"https://localhost", true},
        {"https://[::1]:443/v1", true},
        {"https://127.255.3.4?x=1", true},
        {"https://127.0.0.1#top", true},
        // A name that begins like the loopback is another host.
        {"https://127.0.0.1.invalid/v1", false},
        {"https://localhost.invalid/v1", false},
        {"https://127.0.0.1./v1", false},
        // A user part: the host is what follows the "@".
        {"https://localhost:443@example.invalid/v1", false},
        {"https://127.0.0.1@example.invalid/", false},
        {"https://example.invalid@127.0.0.1/", false},
        {"https://127.0.0.1%2f@example.invalid/", false},
        {"https://127.0.0.1\\@example.invalid/", false},
        // Numbers another reader could take otherwise, and other ports.
        {"https://127.0.0.01/", false},
        {"https://127.1/", false},
        {"https://2130706433/", false},
        {"https://0x7f.0.0.1/", false},
        {"https://127.0.0.256/", false},
        {"https://128.0.0.1/", false},
        {"https://127.0.0.1:/", false},
        {"https://127.0.0.1:65536/", false},
        {"https://127.0.0.1:0/", false},
        {"https://127.0.0.1:80:80/", false},
        {"https://[::2]/", false},
        {"https://[::1]x/", false},
        {"https://[::1/", false},
        {"http://127.0.0.1/", false},
        {"https:///v1", false},
        {"https://127.0.0.1 /", false},
        // A control character past the host, where the transport would refuse it.
        {"https://127.0.0.1:8443/v1\n", false},
        {"https://127.0.0.1/v1\r\nHost: example.invalid", false},
        {"https://127.0.0.1/v1?\x1b[2J", false},
        {"https://127.0.0.1/v1#\x7f", false},
    };
    for (const auto& [url, loopback] : cases) EXPECT_EQ(rd::is_loopback_https(url), loopback) << url;
}

TEST(RenderShots, FileNameTable) {
    struct Row {
        const char* base;
        bool output;
        const char* name;
        std::uint64_t number;
        const char* preset;
    };
    const Row rows[] = {
        {"20260914_203555_07_P2_24mm_Wide.png", false, "07_P2_24mm_Wide", 7, "24mm_Wide"},
        {"20260914_203555_03_Hero_Center.JPG", false, "03_Hero_Center", 3, "Hero_Center"},
        {"20260914_203555_12.webp", false, "12", 12, ""},
        {"20260914_203555_07_P2.png", false, "07_P2", 7, "P2"},
        {"20260914_203555_07_p2_24mm_Wide.png", false, "07_p2_24mm_Wide", 7, "p2_24mm_Wide"},
        {"20260914_203555_x_P3_y.png", false, "x_P3_y", 1000000000, "y"},
        {"20260914_203555_07_P2_24mm_Wide_render.png", true, "07_P2_24mm_Wide_render", 7, "24mm_Wide_render"},
        {"20260914_203555_07_P2_24mm_Wide.tif", false, "20260914_203555_07_P2_24mm_Wide", 20260914,
         "203555_07_P2_24mm_Wide"},
        {"20260914_203555.png", false, "20260914_203555", 20260914, "203555"},
        {"holiday.jpg", false, "holiday", 1000000000, ""},
    };
    for (const auto& r : rows) {
        const std::string path = std::string("/shoots/a/") + r.base;
        EXPECT_EQ(rd::is_output(path), r.output) << r.base;
        EXPECT_EQ(rd::shot_name(path), r.name) << r.base;
        EXPECT_EQ(rd::shot_number(path), r.number) << r.base;
        EXPECT_EQ(rd::shot_preset(rd::shot_name(path)), r.preset) << r.base;
    }
    for (const char* out : {"a_RENDER.png", "k_dovir.png", "k_DoViR_2.webp", "x_dovir_v2.jpg"})
        EXPECT_TRUE(rd::is_output(out)) << out;
    for (const char* not_out : {"07_x_render_2.png", "dovir.png", "render_view.png", ".png"})
        EXPECT_FALSE(rd::is_output(not_out)) << not_out;
    EXPECT_EQ(rd::shot_name("20260914_203555_a.jpeg.png"), "a.jpeg");
    EXPECT_EQ(rd::shot_number("99999999999999999999999_x.png"), UINT64_MAX) << "saturates, never throws";
}

TEST(RenderShots, ShotOrderComparesNumbersByValueAndKeepsTies) {
    std::vector<std::string> picked = {"/s/20260914_203555_10_B.png", "/s/20260914_203555_02_A.png", "/s/kitchen.png",
                                       "/s/20260914_203555_07_C.png", "/t/7_view.png",
                                       "/s/20260914_203555_100_Z.png",
                                       "/s/0000000000000000000000000000000000000001_huge.png"};
    rd::detail::sort_shots(picked);
    EXPECT_EQ(picked, (std::vector<std::string>{"/s/0000000000000000000000000000000000000001_huge.png",
                                                "/s/20260914_203555_02_A.png", "/s/20260914_203555_07_C.png",
                                                "/t/7_view.png", "/s/20260914_203555_10_B.png",
                                                "/s/20260914_203555_100_Z.png", "/s/kitchen.png"}));
    std::vector<std::string> ties = {"/b/20260101_000000_07_P1.png", "/a/20250101_000000_07_P1.png"};
    rd::detail::sort_shots(ties);
    EXPECT_EQ(ties.front(), "/b/20260101_000000_07_P1.png") << "the same shot of two shoots keeps its order";
}

TEST(RenderShots, ListShootsGroupsNewestFirst) {
    morvel::test::TempDir dir("shoots");
    for (const char* n : {"20260914_203555_10_P1_24mm_Wide.png", "20260914_203555_2_Hero.jpg",
                          "20260914_203555_100_P2_50mm_Normal.PNG", "20260914_203555_Closing.webp",
                          "20260914_203555_02_Hero_render.png", "20260914_203555_02_Hero_dovir.png",
                          "20251301_000000_01_Odd.png", "20250101_120000_01_Old.png", "notes.txt",
                          "20250101_120000_log.json"})
        write_bytes(dir / n, "x");
    fs::create_directory(dir / "20250101_120000_02_Folder.png");
    const auto shoots = rd::list_shoots(dir.path());
    ASSERT_EQ(shoots.size(), 3u);
    EXPECT_EQ(shoots[0].ts, "20260914_203555");
    EXPECT_EQ(shoots[0].label, "2026-09-14 20:35 (4 shots)");
    std::vector<std::string> names;
    for (const auto& f : shoots[0].files) names.push_back(fs::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"20260914_203555_2_Hero.jpg", "20260914_203555_10_P1_24mm_Wide.png",
                                               "20260914_203555_100_P2_50mm_Normal.PNG",
                                               "20260914_203555_Closing.webp"}));
    EXPECT_EQ(shoots[0].presets, (std::vector<std::string>{"24mm_Wide", "50mm_Normal", "Hero"}));
    EXPECT_EQ(shoots[1].label, "20251301_000000 (1 shot)") << "no valid date: the raw stamp";
    EXPECT_EQ(shoots[2].files.size(), 1u) << "a folder named like a shot is not listed";
    EXPECT_TRUE(rd::list_shoots(dir / "missing").empty());

    EXPECT_EQ(rd::shoot_label("20260914_203555"), "2026-09-14 20:35");
    EXPECT_EQ(rd::shoot_label("20260914_203555", 0), "2026-09-14 20:35 (0 shots)");
    for (const char* bad : {"20250230_120000", "20250101_240000", "20250101_126000", "00000101_000000", "2025"})
        EXPECT_EQ(rd::shoot_label(bad), bad);
    EXPECT_EQ(rd::shoot_label("20240229_235959"), "2024-02-29 23:59");
}

TEST(RenderShots, FilterByPresetAndText) {
    const std::vector<std::string> files = {"/s/20260914_203555_07_P2_24mm_Wide.png",
                                            "/s/20260914_203555_03_Hero_Center.png",
                                            "/s/20260914_203555_08_P3_24mm_Wide.png"};
    EXPECT_EQ(rd::filter_shots(files, "  24mm_Wide "), (std::vector<std::string>{files[0], files[2]}));
    EXPECT_TRUE(rd::filter_shots(files, "24MM_WIDE").empty());
    EXPECT_EQ(rd::filter_shots(files, "", "P2"), (std::vector<std::string>{files[0]}));
    EXPECT_EQ(rd::filter_shots(files, "24mm_Wide", "p3"), (std::vector<std::string>{files[2]}));
    EXPECT_TRUE(rd::filter_shots(files, "", "2026").empty()) << "the stamp is not searched";
    EXPECT_EQ(rd::filter_shots(files), files);

    // The text matches in any letter case beyond ASCII too.
    const std::vector<std::string> named = {"/s/20260914_203555_01_\u00dcber_Sink.png",
                                            "/s/20260914_203555_02_\u0141\u00f3d\u017a_Wall.png"};
    EXPECT_EQ(rd::filter_shots(named, "", "\u00fcber"), (std::vector<std::string>{named[0]}));
    EXPECT_EQ(rd::filter_shots(named, "", "\u00dcBER"), (std::vector<std::string>{named[0]}));
    EXPECT_EQ(rd::filter_shots(named, "", "\u0142\u00d3D\u0179"), (std::vector<std::string>{named[1]}));
}

// ============================================================ image sizes

std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint64_t v) { return be16(static_cast<unsigned>(v >> 16)) + be16(static_cast<unsigned>(v & 0xFFFF)); }
std::string le(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string png(std::uint64_t w, std::uint64_t h, const char* chunk = "IHDR") {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(w) + be32(h);
}

// A marker with its segment (length counts itself).
std::string segment(unsigned code, std::string_view content) {
    return std::string("\xFF", 1) + static_cast<char>(code) + be16(static_cast<unsigned>(content.size() + 2)) +
           std::string(content);
}
std::string sof(unsigned code, unsigned h, unsigned w) {
    return segment(code, std::string("\x08", 1) + be16(h) + be16(w) + std::string("\x03\x01\x22\x00", 4));
}
const std::string SOI("\xFF\xD8", 2);
const std::string TAIL(16, '\0');  // scan data after the header

std::string webp(std::string_view tag, std::string_view chunk) {
    return std::string("RIFF") + le(4 + 8 + chunk.size(), 4) + "WEBP" + std::string(tag) + le(chunk.size(), 4) +
           std::string(chunk);
}

TEST(RenderSizes, HandMadeHeaders) {
    const std::string baseline = SOI + segment(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0") +
                                 segment(0xDB, std::string(65, '\x01')) + segment(0xC4, std::string(30, '\x02')) +
                                 sof(0xC0, 480, 640) + TAIL;
    const std::string sof_only = SOI + sof(0xC0, 600, 800);  // its 0xFF lies 19 bytes before the end
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<Dims> dims;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"GIF", "GIF89a\x10\x00\x10\x00", std::nullopt},
        {"PNG of 24 bytes", png(640, 480), Dims{640, 480}},
        {"PNG one byte short", png(640, 480).substr(0, 23), std::nullopt},
        {"PNG width 0", png(0, 480), std::nullopt},
        {"PNG widest", png(4294967295u, 1), Dims{4294967295u, 1}},
        {"PNG without IHDR first", png(640, 480, "gAMA"), std::nullopt},
        {"baseline JPEG", baseline, Dims{640, 480}},
        {"progressive JPEG", SOI + segment(0xE1, "Exif") + sof(0xC2, 200, 300) + TAIL, Dims{300, 200}},
        {"C4, C8 and CC are segments", SOI + segment(0xC4, "ab") + segment(0xC8, "cd") + segment(0xCC, "ef") +
                                           sof(0xC1, 10, 20) + TAIL,
         Dims{20, 10}},
        {"frame header with 0 lines", SOI + sof(0xC0, 0, 640) + sof(0xC0, 480, 640) + TAIL, std::nullopt},
        {"frame header 10 bytes before the end", sof_only.substr(0, 12), Dims{800, 600}},
        {"frame header 9 bytes before the end", sof_only.substr(0, 11), std::nullopt},
        {"stray bytes between segments", SOI + segment(0xE0, "x") + "\x12\x34" + sof(0xC0, 5, 6) + TAIL, Dims{6, 5}},
        {"restart, SOI and 0x01 markers step by two",
         SOI + std::string("\xFF\xD3\xFF\xD8\xFF\x01", 6) + sof(0xC3, 7, 8) + TAIL, Dims{8, 7}},
        // Fill bytes before a marker are passed over: the frame header after
        // them is found (a walk that read the second 0xFF as a code would
        // jump over it).
        {"fill bytes before the frame header", SOI + segment(0xE0, "x") + "\xFF\xFF\xFF" + sof(0xC0, 9, 11) + TAIL,
         Dims{11, 9}},
        {"0xFF 0xFF 0xC0 at a frame header", SOI + "\xFF" + sof(0xC0, 12, 13) + TAIL, Dims{13, 12}},
        // A length below 2 cannot count its own bytes: no size, and no
        // endless walk.
        {"segment length 0", SOI + std::string("\xFF\xE0\x00\x00", 4) + sof(0xC0, 1, 1) + TAIL, std::nullopt},
        {"segment length 1", SOI + std::string("\xFF\xE0\x00\x01", 4) + sof(0xC0, 1, 1) + TAIL, std::nullopt},
        {"VP8X all ones", webp("VP8X", std::string(4, '\0') + std::string(6, '\xFF')), Dims{16777216, 16777216}},
        {"VP8X of 29 bytes", webp("VP8X", std::string(4, '\0') + std::string(6, '\xFF')).substr(0, 29), std::nullopt},
        {"VP8 with a scale bit", webp("VP8 ", std::string(6, '\0') + le(0x4000 + 800, 2) + le(600, 2)),
         Dims{800, 600}},
        {"VP8 zeros", webp("VP8 ", std::string(10, '\0')), Dims{0, 0}},
        {"VP8L zero field", webp("VP8L", std::string(5, '\0')), Dims{1, 1}},
        {"VP8L of 24 bytes", webp("VP8L", std::string(5, '\0')).substr(0, 24), std::nullopt},
        {"WebP unknown chunk", webp("ALPH", std::string(10, '\0')), std::nullopt},
        {"WebP lower-case tag", webp("vp8x", std::string(10, '\0')), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rd::dims_from_bytes(c.bytes), c.dims) << c.what;
    // Any leftover length makes the walk end: it always stops.
    EXPECT_EQ(rd::dims_from_bytes(SOI + std::string(4000, '\xFF')), std::nullopt);
}

TEST(RenderSizes, FilesWrittenByPil) {
    morvel::test::TempDir dir("pil");
    morvel::testing::python_run(
        "import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
        "Image.new('RGB', (321, 123), 'red').save(d + '/a.png')\n"
        "Image.new('RGB', (640, 480), 'blue').save(d + '/b.jpg', quality=90)\n"
        "Image.new('RGB', (300, 200), 'green').save(d + '/c.jpg', progressive=True, optimize=True)\n"
        "Image.new('RGB', (250, 100), 'gray').save(d + '/d.webp', quality=80)\n"
        "Image.new('RGB', (33, 77), 'gray').save(d + '/e.webp', lossless=True)\n"
        "Image.new('RGBA', (64, 48), (1, 2, 3, 100)).save(d + '/f.webp')\n"
        "Image.new('RGB', (640, 480), 'blue').save(d + '/jpeg_named.png', format='JPEG')\n",
        {dir.path().string()});
    const std::pair<const char*, Dims> files[] = {{"a.png", {321, 123}}, {"b.jpg", {640, 480}},
                                                  {"c.jpg", {300, 200}}, {"d.webp", {250, 100}},
                                                  {"e.webp", {33, 77}},  {"f.webp", {64, 48}},
                                                  {"jpeg_named.png", {640, 480}}};
    for (const auto& [name, dims] : files) EXPECT_EQ(rd::image_dims(dir / name), dims) << name;
    EXPECT_EQ(rd::image_extension(util::read_file(dir / "jpeg_named.png")), ".jpg");
    EXPECT_EQ(rd::image_extension(util::read_file(dir / "d.webp")), ".webp");
    EXPECT_EQ(rd::image_dims(dir / "missing.png"), std::nullopt);
    EXPECT_EQ(rd::image_dims(dir.path()), std::nullopt);

    // Only the first 64 KiB are read: a frame header that starts 10 bytes
    // before the window's end is found, one that starts 9 bytes before is not.
    for (int before_end : {10, 9}) {
        const std::size_t app = 65536 - before_end - 2 - 4;  // SOI, then APP1's own marker and length
        std::string big = SOI + segment(0xE1, std::string(app, 'x')) + sof(0xC0, 1080, 1920);
        big += std::string(200000 - big.size(), '\0');
        write_bytes(dir / "big.jpg", big);
        EXPECT_EQ(rd::image_dims(dir / "big.jpg").has_value(), before_end == 10) << before_end;
    }
}

// ============================================================ output size

TEST(RenderRequest, OutputSizeTable) {
    struct Row {
        std::uint64_t w, h;
        const char* mode;
        const char* size;
    };
    const Row rows[] = {
        {1920, 1080, "match", "1536x864"},         {1080, 1920, "match", "864x1536"},
        {1920, 1080, "match2k", "2048x1152"},      {1080, 1920, "match2k", "1152x2048"},
        {1000, 1000, "match", "1536x1536"},        {1536, 1000, "match", "1536x992"},
        {1280, 1024, "match", "1536x1232"},        {4000, 1000, "match", "1536x512"},
        {1000, 4000, "match2k", "688x2048"},       {0, 0, "match", "1536x1024"},
        {0, 0, "match2k", "2048x1360"},            {1000, 0, "match", "1536x1024"},
        {1920, 1080, " 1024X1024 ", "1024x1024"},  {1920, 1080, "100x7", "100x7"},
        {1920, 1080, "1536 x 1024", "1536x864"},   {1920, 1080, "auto", "1536x864"},
        {1920, 1080, "", "1536x864"},              {1920, 1080, "MATCH2K", "2048x1152"},
    };
    for (const auto& r : rows) EXPECT_EQ(rd::output_size(r.w, r.h, r.mode), r.size) << r.w << "x" << r.h << " " << r.mode;
    EXPECT_EQ(rd::output_size(1920, 1080), "1536x864");
    const std::pair<double, int> r16[] = {{0, 16}, {8, 16}, {24, 32}, {40, 32}, {1000, 992}, {1016, 1024}, {5000, 4992}};
    for (const auto& [v, n] : r16) EXPECT_EQ(rd::_r16(v), n) << v;
}

// ============================================================ prompt

TEST(RenderRequest, PromptFramesTheBrief) {
    EXPECT_EQ(rd::DEFAULT_PROMPT.size(), 4220u);
    EXPECT_EQ(std::count(rd::DEFAULT_PROMPT.begin(), rd::DEFAULT_PROMPT.end(), '\n'), 75);
    const std::tuple<const char*, long long, std::size_t> lengths[] = {
        {"", 0, 4545}, {"", 1, 4690}, {"", 2, 4700}, {"", 15, 4701}, {"  gold handles \n", 0, 4870}};
    for (const auto& [extra, refs, n] : lengths) EXPECT_EQ(rd::build_prompt(extra, refs).size(), n) << refs;

    EXPECT_EQ(rd::build_prompt(" \n\t ", -3), rd::build_prompt("", 0));
    const std::string two = rd::build_prompt("", 2);
    EXPECT_NE(two.find("Images 2 to 3 are style references"), std::string::npos);
    const std::string with_user = rd::build_prompt("gold\n\nhandles", 15);
    const auto head = with_user.find("Images 2 to 16"), brief = with_user.find("I have attached:"),
               user = with_user.find("ADDITIONAL INSTRUCTIONS FROM THE USER"), extra = with_user.find("these take precedence");
    EXPECT_TRUE(head < brief && brief < user && user < extra);
    EXPECT_NE(with_user.find("still applies.\ngold\n\nhandles\n\nOutput one photorealistic photograph."), std::string::npos);
    EXPECT_TRUE(util::endswith(with_user, "No text, captions, people or watermark."));
    EXPECT_NE(rd::build_prompt("", 0, std::string_view("  ")).find("doors.\n\n\n\nOutput"), std::string::npos);
}

// ============================================================ request

TEST(RenderRequest, MediaTypesAndLoadingLimits) {
    const std::pair<const char*, std::optional<std::string>> mimes[] = {
        {"photo.PNG", "image/png"}, {"/a.b/photo.JPeG", "image/jpeg"}, {"photo.webp", "image/webp"},
        {"photo.gif", std::nullopt}, {"photo", std::nullopt},          {"photo.png.txt", std::nullopt},
        {"/x/.png", std::nullopt},  {"photo.", std::nullopt}};
    for (const auto& [path, mime] : mimes) EXPECT_EQ(rd::mime_for(path), mime) << path;

    morvel::test::TempDir dir("load");
    auto reason = [](const fs::path& p) {
        try {
            rd::load_image(p);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        } catch (const std::exception&) {
            return std::string("not a value error");
        }
        return std::string("loaded");
    };
    EXPECT_EQ(reason("/nowhere/shot.gif"), "shot.gif: only PNG, JPG or WebP images can be sent");
    write_bytes(dir / "empty.png", "");
    EXPECT_EQ(reason(dir / "empty.png"), "empty.png: empty file");
    fs::resize_file((write_bytes(dir / "limit.png", "x"), dir / "limit.png"), rd::MAX_IMAGE_BYTES);
    EXPECT_EQ(rd::load_image(dir / "limit.png").data.size(), rd::MAX_IMAGE_BYTES);
    fs::resize_file(dir / "limit.png", rd::MAX_IMAGE_BYTES + 1);
    EXPECT_EQ(reason(dir / "limit.png"), "limit.png: larger than the API's 50 MB limit");
    EXPECT_THROW(rd::load_image(dir / "missing.png"), std::runtime_error);
    EXPECT_EQ(reason(dir / "missing.png"), "not a value error") << "the file error itself";
}

TEST(RenderRequest, MultipartBodyByteForByte) {
    const rd::Image shot{"frame.png", "PNG\r\nDATA", "image/png"};
    const std::vector<rd::Image> refs = {{"ref one.jpg", "JPG", "image/jpeg"}, {"ref2.webp", "WEBP", "image/webp"}};
    const rd::Request req = rd::build_request("sk-test", "the prompt", shot, refs,
                                              {.model = "gpt-image-2.5-sunburst", .size = "1536x864",
                                               .boundary = "BOUNDARY"});
    auto field = [](const char* name, const char* value) {
        return std::string("--BOUNDARY\r\nContent-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" + value +
               "\r\n";
    };
    auto file = [](const char* filename, const char* mime, const char* data) {
        return std::string("--BOUNDARY\r\nContent-Disposition: form-data; name=\"image[]\"; filename=\"") + filename +
               "\"\r\nContent-Type: " + mime + "\r\n\r\n" + data + "\r\n";
    };
    EXPECT_EQ(req.body, field("model", "gpt-image-2.5-sunburst") + field("prompt", "the prompt") + field("n", "1") +
                            field("quality", "high") + field("size", "1536x864") + field("output_format", "png") +
                            file("frame.png", "image/png", "PNG\r\nDATA") + file("ref one.jpg", "image/jpeg", "JPG") +
                            file("ref2.webp", "image/webp", "WEBP") + "--BOUNDARY--\r\n");
    EXPECT_EQ(req.headers, (rd::Headers{{"Authorization", "Bearer sk-test"},
                                        {"Content-Type", "multipart/form-data; boundary=BOUNDARY"},
                                        {"User-Agent", "Morvel-render/1"}}));
    EXPECT_EQ(req.url, rd::endpoint());

    // A model outside the family asks for input fidelity; 20 references send 15.
    std::vector<rd::Image> many(20, rd::Image{"r.png", "R", "image/png"});
    const rd::Request other = rd::build_request("", "p", shot, many, {.model = "gpt-image-1", .boundary = "B"});
    EXPECT_NE(other.body.find("name=\"output_format\"\r\n\r\npng\r\n--B\r\nContent-Disposition: form-data; "
                              "name=\"input_fidelity\"\r\n\r\nhigh\r\n"),
              std::string::npos);
    std::size_t images = 0;
    for (auto at = other.body.find("name=\"image[]\""); at != std::string::npos; at = other.body.find("name=\"image[]\"", at + 1))
        ++images;
    EXPECT_EQ(images, 16u);
    EXPECT_EQ(other.headers[0].second, "Bearer ");
}

TEST(RenderRequest, MultipartEdges) {
    EXPECT_EQ(rd::encode_multipart({}, {}, "xyz"),
              (std::pair<std::string, std::string>{"--xyz--\r\n", "multipart/form-data; boundary=xyz"}));
    // Quotes and control characters in a file name cannot end or split its
    // header line.
    const auto [body, type] = rd::encode_multipart({}, {{"f", "my \"best\"\r\nX-Injected: 1\t.png", "D", ""}}, "b");
    EXPECT_NE(body.find("filename=\"my _best___X-Injected: 1_.png\"\r\nContent-Type: application/octet-stream\r\n\r\nD\r\n"),
              std::string::npos);
    const std::string a = rd::encode_multipart({}, {}).second, b = rd::encode_multipart({}, {}).second;
    EXPECT_NE(a, b);
    for (const std::string& t : {a, b}) {
        const std::string boundary = t.substr(t.find('=') + 1);
        ASSERT_EQ(boundary.size(), 38u);
        EXPECT_TRUE(util::startswith(boundary, "morvel"));
        EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 6), std::string::npos);
        EXPECT_EQ(boundary[6 + 12], '4') << "a version-4 UUID";
    }
    EXPECT_THROW(rd::encode_multipart({}, {}, "b\u00e9"), std::invalid_argument);
}

// ============================================================ answer

TEST(RenderAnswer, CostEstimateTable) {
    const std::pair<Json, double> cases[] = {
        {Json(), 0.0},
        {Json::object(), 0.0},
        {Json("usage"), 0.0},
        {Json::parse(R"({"input_tokens": 1000, "output_tokens": 6000, "input_tokens_details": {"text_tokens": 200, "image_tokens": 800}})"),
         0.1874},
        {Json::parse(R"({"input_tokens": 1000, "output_tokens": 6000})"), 0.185},
        {Json::parse(R"({"input_tokens": 1000, "output_tokens": 6000, "input_tokens_details": {"text_tokens": 0, "image_tokens": 0}})"),
         0.185},
        {Json::parse(R"({"input_tokens": 1000, "output_tokens": 6000, "input_tokens_details": {"image_tokens": 800}})"),
         0.1864},
        {Json::parse(R"({"input_tokens": 1500, "input_tokens_details": null, "output_tokens": 4160})"), 0.1323},
        {Json::parse(R"({"output_tokens": "6000"})"), 0.18},
        {Json::parse(R"({"output_tokens": ""})"), 0.0},
        {Json::parse(R"({"output_tokens": "many", "input_tokens": 1000})"), 0.0},
        {Json::parse(R"({"output_tokens": 6000, "input_tokens_details": [1]})"), 0.0},
        {Json::parse(R"({"output_tokens": 6000, "input_tokens_details": []})"), 0.18},
        {Json::parse(R"({"input_tokens": 1000000})"), 5.0},
        {Json::parse(R"({"input_tokens_details": {"image_tokens": 1000000}})"), 8.0},
        {Json::parse(R"({"output_tokens": 1000000})"), 30.0},
        {Json::parse(R"({"output_tokens": 1})"), 0.0},
        {Json::parse(R"({"output_tokens": 2})"), 0.0001},
        {Json::parse(R"({"output_tokens": 5})"), 0.0001},
        {Json::parse(R"({"output_tokens": 25})"), 0.0008},
        // Counts that give no finite cost price at nothing.
        {Json::parse(R"({"output_tokens": "nan"})"), 0.0},
        {Json::parse(R"({"output_tokens": "inf", "input_tokens": 10})"), 0.0},
        {Json::parse(R"({"output_tokens": 1e308})"), 0.0},
    };
    for (const auto& [usage, cost] : cases) EXPECT_EQ(rd::estimate_cost(usage), cost) << usage.dump();
}

TEST(RenderAnswer, ParseResponseTable) {
    const std::string b64 = "iVBORw0KGgo=";  // the first 8 bytes of a PNG signature, padded
    const auto ok = rd::parse_response(
        200, R"({"data": [{"b64_json": ")" + b64 + R"(", "revised_prompt": "x"}], "usage": {"output_tokens": 7}})");
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.answer.image, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(ok.answer.revised_prompt, "x");
    EXPECT_EQ(ok.answer.usage, Json::parse(R"({"output_tokens": 7})"));
    const auto bare = rd::parse_response(200, R"({"data": [{"b64_json": "QQ=\n="}]})");
    ASSERT_TRUE(bare.ok) << bare.reason;
    EXPECT_EQ(bare.answer.image, "A");
    EXPECT_EQ(bare.answer.usage, Json::object());
    EXPECT_EQ(bare.answer.revised_prompt, "");

    const std::string site(rd::ACCOUNT_SITE);
    const std::pair<int, std::string> failures[] = {
        {200, R"({"data": []})"},
        {200, R"({"created": 1})"},
        {200, R"({"data": [{"b64_json": null}]})"},
        {200, R"({"data": [{"b64_json": ""}]})"},
        {200, "not json"},
        {200, R"({"data": [{"b64_json": "QQ"}]})"},
        {200, R"({"data": {"b64_json": "QQ=="}})"},
        {401, R"({"error": {"message": "Incorrect key"}})"},
        {429, R"({"error": {}})"},
        {502, "  bad gateway \n"},
        {500, std::string(300, 'z')},
        {400, R"({"error": "plain text error"})"},
        {404, ""},
        {201, R"({"error": {"message": "odd"}})"},
        {600, ""},
        {403, R"({"error": {"message": ["a", 1]}})"},
        {307, ""},
        {503, "line one\nline two"},
        {500, "caf\xc3\xa9 \xff"},
    };
    const std::string expected[] = {
        "the API answered without image data",
        "the API answered without image data",
        "the API answered without image data",
        "the API answered without image data",
        "",  // the parser's own words
        "",
        "",
        "API key rejected - paste a key from " + site +
            " (the API is billed separately from a ChatGPT subscription) (401): Incorrect key",
        "rate limit or no credit left on the OpenAI account (429)",
        "OpenAI server error (502): bad gateway",
        "OpenAI server error (500): " + std::string(200, 'z'),
        "the API rejected the request (400): {\"error\": \"plain text error\"}",
        "HTTP 404 (404)",
        "HTTP 201 (201): odd",
        "OpenAI server error (600)",
        "the API refused this organisation / model - check the model's access and organisation verification on " +
            site + " (403): [\"a\", 1]",
        "HTTP 307 (307)",
        "OpenAI server error (503): line one line two",
        "OpenAI server error (500): caf\u00e9 \ufffd",
    };
    for (std::size_t i = 0; i < std::size(failures); ++i) {
        const auto r = rd::parse_response(failures[i].first, failures[i].second);
        EXPECT_FALSE(r.ok) << i;
        if (expected[i].empty())
            EXPECT_TRUE(util::startswith(r.reason, "unreadable API answer (") && util::endswith(r.reason, ")"))
                << r.reason;
        else
            EXPECT_EQ(r.reason, expected[i]) << i;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
