// CTest label: themes
#include "morvel/pure/finish_catalog/themes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "morvel/pure/standards_store/test_support_settings.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"

namespace fs = std::filesystem;
namespace th = morvel::themes;
using morvel::testing::python_run;
using morvel::testing::SettingsDir;

namespace {

// Creates the parent folders itself, so a test can plant files before the store has run. Binary
// mode keeps the bytes as given, and the unnamed stream closes at the end of its statement, so the
// file is complete when the next line reads it.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Names come out in the map's byte order, not in the order of the files.
std::vector<std::string> names_of(const th::Themes& t) {
    std::vector<std::string> out;
    for (const auto& [n, s] : t) out.push_back(n);
    return out;
}

}  // namespace

TEST(ThemeSlug, Examples) {
    struct Case {
        std::optional<std::string> name;
        std::string stem;
    } cases[] = {
        {"Oak & Walnut", "Oak___Walnut"},   {"Oak / Walnut", "Oak___Walnut"}, {" Night Blue ", "Night_Blue"},
        {"Oak\tWalnut", "Oak_Walnut"},      {"a/b.c", "a_b_c"},               {"??", "__"},
        {"Crème Brûlée", "Crème_Brûlée"},   {"   ", "theme"},                 {"", "theme"},
        {std::nullopt, "theme"},            {"Oak²", "Oak²"},                 {"../../etc", "______etc"},
        {"Ⅳ ٣ 木", "Ⅳ_٣_木"},
    };
    for (const auto& c : cases) EXPECT_EQ(th::_slug(c.name), c.stem) << (c.name ? *c.name : "<null>");
}

TEST(ThemeSlug, AgreesWithPythonsAlnum) {
    // Chosen around the edges of the rule: the no-break space, the combining accent and the
    // direction mark are neither alphanumeric nor U+0020, so they turn into "_", while fractions
    // and superscripts have a numeric value and stay.
    const std::vector<std::string> names = {"Oak & Walnut", "x²³ ½ ⅷ", "Ελληνικά-Θέμα", "a\u00a0b", "\u0301x",
                                            "日本 の テーマ", "😀 emoji", "a\u200eb", " - _ "};
    morvel::test::TempDir dir("theme_slug");
    // The names travel in a file, which keeps them independent of how the command line encodes
    // text.
    util::atomic_write(dir / "names.json", util::compact_json(util::OrderedJson(names)));
    const std::string theirs = python_run(
        "import json,sys\n"
        "out = []\n"
        "for n in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    s = ''.join(c if (c.isalnum() or c in ' -_') else '_' for c in n).strip(' ').replace(' ', '_')\n"
        "    out.append(s or 'theme')\n"
        "sys.stdout.write(json.dumps(out))\n",
        {(dir / "names.json").string()});
    const auto expected = util::parse_json(theirs);
    // Stops here on a length mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(expected.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(th::_slug(names[i]), expected[i].get<std::string>()) << names[i];
}

// " oak kitchen " is trimmed, and " Oak Kitchen" is trimmed and lower-cased for the comparison, so
// the two match. The message quotes the cleaned name in the caller's own letter case.
TEST(ThemeStore, ReservedNameIsRefusedBeforeTheDisk) {
    SettingsDir settings;
    try {
        th::save_theme(" oak kitchen ", th::Settings{{"front_finish", "White"}}, {"Classic White", " Oak Kitchen"});
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "'oak kitchen' is a built-in theme name");
    }
    // Building the theme's path creates the settings folder as a side effect, so its absence shows
    // that the reserved check ran before the path was built.
    EXPECT_FALSE(fs::exists(settings.path()));
}

TEST(ThemeStore, WrittenFilesReadInPythonInTheirForm) {
    SettingsDir settings;
    // A blank name saves as "My Theme"; blank and empty values are dropped, spaces kept.
    EXPECT_EQ(th::save_theme("  \t ", th::Settings{{"front_finish", " White "},
                                                  {"carcass_finish", ""},
                                                  {"glass", "  "},
                                                  {"aluminum", "Black"}}),
              "My Theme");
    // The stored name keeps the emoji, but the stem does not: the space and the emoji become "__",
    // giving Crème_Brûlée__.json.
    EXPECT_EQ(th::save_theme("Crème Brûlée 😀", th::Settings{{"front_finish", "Crème"}}), "Crème Brûlée 😀");
    // A theme left with no settings is still written, with an empty object, and so is one saved
    // without a settings record.
    EXPECT_EQ(th::save_theme("Empty", th::Settings{{"front_finish", " "}}), "Empty");
    EXPECT_EQ(th::save_theme("Null", std::nullopt), "Null");
    const fs::path dir = settings.path() / "themes";
    for (const char* f : {"My_Theme.json", "Crème_Brûlée__.json", "Empty.json", "Null.json"})
        EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;

    // Every file: parsed by Python, members in order, ASCII only, no final newline.
    const std::string report = python_run(
        "import json,os,sys\n"
        "d = sys.argv[1]\n"
        "for f in sorted(os.listdir(d)):\n"
        "    raw = open(os.path.join(d, f), 'rb').read()\n"
        "    obj = json.loads(raw.decode('utf-8'))\n"
        "    ok = max(raw) < 0x80 and not raw.endswith(b'\\n') and list(obj) == ['schema', 'name', 'settings']\n"
        "    ok = ok and raw.decode() == json.dumps(obj, indent=2)\n"
        "    line = '%s %s %s %s\\n' % (ok, obj['schema'], obj['name'], json.dumps(obj['settings'], ensure_ascii=False))\n"
        "    sys.stdout.buffer.write(line.encode('utf-8'))\n",
        {dir.string()});
    // Lines follow the sorted file names, so My_Theme comes before Null. The leading True also
    // covers the layout, since the script compares the raw text with Python's own two-space form.
    EXPECT_EQ(report,
              "True 1 Crème Brûlée 😀 {\"front_finish\": \"Crème\"}\n"
              "True 1 Empty {}\n"
              "True 1 My Theme {\"front_finish\": \" White \", \"aluminum\": \"Black\"}\n"
              "True 1 Null {}\n");
    // The emoji lies beyond the Basic Multilingual Plane, so it must appear in the file as a pair
    // of escapes.
    EXPECT_NE(util::read_file(dir / "Crème_Brûlée__.json").find("\\ud83d\\ude00"), std::string::npos);

    // Themes without settings are written but not listed; the others read back unchanged.
    const th::Themes all = th::load_themes();
    // Empty and Null are left out because load_themes passes over a theme whose settings object
    // has no members.
    EXPECT_EQ(names_of(all), (std::vector<std::string>{"Crème Brûlée 😀", "My Theme"}));
    EXPECT_EQ(all.at("My Theme"), (th::Settings{{"front_finish", " White "}, {"aluminum", "Black"}}));
}

TEST(ThemeStore, ReplacingAFileRenamesANewOneIntoPlace) {
    SettingsDir settings;
    th::save_theme("Oak & Walnut", th::Settings{{"front_finish", "Oak"}});
    const fs::path file = settings.path() / "themes" / "Oak___Walnut.json";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The lookup goes by stem, but the answer is the name inside the file. It differs from the
    // name asked for, which tells a caller that saving would replace another theme.
    EXPECT_EQ(th::stored_name_at("Oak / Walnut"), "Oak & Walnut");
    EXPECT_EQ(th::stored_name_at("Other"), std::nullopt);
    th::save_theme("Oak / Walnut", th::Settings{{"front_finish", "Walnut"}});
    struct stat after {};
    // The inode number identifies the file itself: rewriting in place would keep it, while
    // renaming a new file over the old one changes it.
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A new file took the old one's place (never truncated and rewritten in place).
    EXPECT_NE(before.st_ino, after.st_ino);
    // The two names share one file, so the second save leaves no trace of the first theme.
    EXPECT_EQ(names_of(th::load_themes()), std::vector<std::string>{"Oak / Walnut"});
    std::size_t n = 0;
    // Counts every entry whatever its name, so a leftover temporary file would show. The cast to
    // void marks e as used.
    for (const auto& e : fs::directory_iterator(settings.path() / "themes")) n += (void(e), 1);
    EXPECT_EQ(n, 1u);  // no temporary left behind
}

TEST(ThemeStore, FailedSavesReachTheCallerAndLeaveThePreviousFile) {
    SettingsDir settings;
    th::save_theme("Keep", th::Settings{{"front_finish", "Oak"}});
    // The bytes are kept for the comparison at the end, after both kinds of failed save.
    const std::string kept = util::read_file(settings.path() / "themes" / "Keep.json");
    // A folder where the file would go: the save fails and the folder stays.
    fs::create_directories(settings.path() / "themes" / "Blocked.json" / "inner");
    // The stem leads to Blocked.json, which is a folder with content, and a file cannot be renamed
    // over that.
    EXPECT_THROW(th::save_theme("Blocked", th::Settings{{"front_finish", "Oak"}}), th::SaveError);
    EXPECT_TRUE(fs::is_directory(settings.path() / "themes" / "Blocked.json" / "inner"));
    // A themes folder that cannot take a file.
    fs::permissions(settings.path() / "themes", fs::perms::owner_read | fs::perms::owner_exec);
    // A plain try replaces EXPECT_THROW because root ignores permission bits: run as root, the
    // save succeeds and that is accepted.
    try {
        th::save_theme("Read Only", th::Settings{{"front_finish", "Oak"}});
        if (::geteuid() != 0) ADD_FAILURE() << "saved into a read-only folder";
    } catch (const th::SaveError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    // Gives back the write permission; without it an ordinary user could not remove the files in
    // the folder afterwards.
    fs::permissions(settings.path() / "themes", fs::perms::owner_all);
    EXPECT_EQ(util::read_file(settings.path() / "themes" / "Keep.json"), kept);
}

// A name longer than a file name may be is saved under a stem cut at a
// character boundary, and lists under its whole name.
TEST(ThemeStore, LongNamesAreSavedUnderACutStem) {
    SettingsDir settings;
    std::string name;
    while (name.size() < 400) name += "Crème ";
    // "Crème " takes 7 bytes, so the loop ends at 58 * 7 = 406 and the name is 409 bytes long.
    // Ending in a letter, it has no space for the clean-up to trim and must come back unchanged.
    name += "End";
    EXPECT_EQ(th::save_theme(name, th::Settings{{"front_finish", "Oak"}}), name);
    const std::string stem = th::_slug(name);
    EXPECT_LE(stem.size() + th::FILE_EXT.size(), util::MAX_FILE_NAME_BYTES);
    // The longest character here takes two bytes, so a cut that may not split it wastes at most
    // one byte.
    EXPECT_GE(stem.size() + th::FILE_EXT.size(), util::MAX_FILE_NAME_BYTES - 1) << "cut at a character boundary";
    EXPECT_TRUE(fs::is_regular_file(settings.path() / "themes" / (stem + ".json")));
    // The whole name is kept inside the file, so cutting the stem loses nothing from the listing.
    EXPECT_EQ(th::load_themes().at(name), (th::Settings{{"front_finish", "Oak"}}));
    EXPECT_EQ(th::stored_name_at(name), name);
    // Deleting computes the same cut stem from the full name and so finds the file.
    EXPECT_TRUE(th::delete_theme(name));
}

// With a file in the way the themes folder cannot be made, and that failure is ignored at first.
// It shows later in three ways: the listing error gives an empty map, deleting finds no regular
// file, and the write fails with SaveError.
TEST(ThemeStore, SettingsPathThatIsAFile) {
    SettingsDir settings;
    write(settings.path(), "not a folder");
    EXPECT_TRUE(th::load_themes().empty());
    EXPECT_FALSE(th::delete_theme("Any"));
    EXPECT_THROW(th::save_theme("Any", th::Settings{{"front_finish", "Oak"}}), th::SaveError);
}

TEST(ThemeStore, LoadingSkipsWhatIsNoThemeFile) {
    SettingsDir settings;
    EXPECT_TRUE(th::load_themes().empty());  // creates the folders
    const fs::path d = settings.path() / "themes";
    ASSERT_TRUE(fs::is_directory(d));
    // "%" marks the place of the display name, so the planted files can differ in exactly the one
    // respect under test.
    const std::string good = R"({"name": "%", "settings": {"front_finish": "Oak"}})";
    auto named = [&](const std::string& n) { return util::replace(good, "%", n); };
    write(d / "OAK.JSON", named("Upper Case Extension"));
    write(d / "oak.json.bak", named("Backup"));
    write(d / "notes.txt", named("Notes"));
    // Entries are picked by name alone, so this folder is tried as a theme file, fails to read and
    // is told to the caller.
    fs::create_directories(d / "x.json");
    write(d / "corrupt.json", "{\"name\": \"Corrupt\", ");
    write(d / "bom.json", "\xEF\xBB\xBF" + named("Bom"));
    write(d / "list.json", "[" + named("List") + "]");
    write(d / "nameless.json", R"({"settings": {"front_finish": "Oak"}})");
    write(d / "blank.json", R"({"name": "  ", "settings": {"front_finish": "Oak"}})");
    // A name of 0 counts as empty, like null, false or an empty string, and is not turned into the
    // text "0".
    write(d / "zero.json", R"({"name": 0, "settings": {"front_finish": "Oak"}})");
    write(d / "nosettings.json", R"({"name": "No Settings"})");
    write(d / "nullsettings.json", R"({"name": "Null Settings", "settings": null})");
    write(d / "listsettings.json", R"({"name": "List Settings", "settings": ["a"]})");
    write(d / "emptysettings.json", R"({"name": "Empty Settings", "settings": {}})");
    // 100 nested lists go past the reader's limit of 32 levels, although the name and settings are
    // sound.
    write(d / "deep.json", R"({"name": "Deep", "settings": {"a": "b"}, "x": )" + std::string(100, '[') +
                               std::string(100, ']') + "}");
    // The byte 0xFF cannot occur in UTF-8, so the file fails as a whole and no name is salvaged
    // from it.
    write(d / "badutf8.json", "{\"name\": \"Bad\xff\", \"settings\": {\"a\": \"b\"}}");
    // The schema number is not checked on loading. The settings object has members, so the theme
    // is listed, but neither value is a string, which leaves its record empty.
    write(d / "numbers.json", R"({"schema": 7, "name": "  Numbers Only ", "settings": {"a": 1, "b": null}})");
    write(d / "zebra.json", named("Zebra"));
    write(d / "apple.json", named("apple"));
    // Files are read in sorted name order and a later one overwrites the map entry, so b_dup.json
    // wins with "Second".
    write(d / "a_dup.json", R"({"name": "Dup", "settings": {"front_finish": "First"}})");
    write(d / "b_dup.json", R"({"name": "Dup", "settings": {"front_finish": "Second"}})");
    const th::Themes all = th::load_themes();
    // Names sort by byte, which puts every capital before the small letters: Zebra comes before
    // apple.
    EXPECT_EQ(names_of(all),
              (std::vector<std::string>{"Dup", "Numbers Only", "Upper Case Extension", "Zebra", "apple"}));
    EXPECT_EQ(all.at("Dup"), (th::Settings{{"front_finish", "Second"}}));
    EXPECT_TRUE(all.at("Numbers Only").empty());

    // What cannot be read at all is told, one line naming the file each;
    // files that read but hold no theme are skipped quietly.
    std::vector<std::string> told;
    // Passing a listener must not change the result.
    EXPECT_EQ(th::load_themes([&](const std::string& l) { told.push_back(l); }), all);
    std::vector<std::string> files;
    for (const auto& l : told) {
        // rfind from position 0 can match only at the start, which makes it a prefix test. It also
        // guards the slicing below, which counts on this exact beginning.
        ASSERT_EQ(l.rfind("Saved theme file " + d.string() + "/", 0), 0u) << l;
        // The 18 is the 17 characters of "Saved theme file " plus the slash. What is left of the
        // position of " skipped: " after taking off the folder and those 18 is the file name's
        // length, 6 for x.json.
        files.push_back(l.substr(l.find(d.string()) + d.string().size() + 1, l.find(" skipped: ") - d.string().size() - 18));
    }
    // Nameless, blank and settings-less files are missing here because they do parse as objects
    // and are passed over without a line.
    EXPECT_EQ(files, (std::vector<std::string>{"badutf8.json", "bom.json", "corrupt.json", "deep.json", "list.json",
                                               "x.json"}));
    EXPECT_NE(told[4].find("skipped: not a JSON object"), std::string::npos) << told[4];
}

TEST(ThemeStore, DeleteTheme) {
    SettingsDir settings;
    th::save_theme("Night Blue", th::Settings{{"front_finish", "Navy Blue"}});
    // The name goes straight to the stem rule, which trims the outer spaces, so it reaches
    // Night_Blue.json.
    EXPECT_TRUE(th::delete_theme(" Night Blue "));
    EXPECT_FALSE(th::delete_theme("Night Blue"));
    EXPECT_FALSE(th::delete_theme("Never Saved"));
    // A hand-named file whose stem does not follow its name stays.
    write(settings.path() / "themes" / "hand made.json", R"({"name": "Hand Made", "settings": {"a": "b"}})");
    // The stem of "Hand Made" is Hand_Made, while the file is called "hand made.json". The theme
    // is listed all the same, because listing takes the name from inside the file.
    EXPECT_FALSE(th::delete_theme("Hand Made"));
    EXPECT_EQ(names_of(th::load_themes()), std::vector<std::string>{"Hand Made"});
    // A blank name goes to the stem "theme" unchanged, not to the blank save's file.
    th::save_theme("", th::Settings{{"a", "b"}});
    // Saving cleans the name first, so "" was stored as "My Theme"; deleting skips that step and
    // looks for theme.json, which does not exist.
    EXPECT_FALSE(th::delete_theme(""));
    EXPECT_TRUE(fs::exists(settings.path() / "themes" / "My_Theme.json"));
}
