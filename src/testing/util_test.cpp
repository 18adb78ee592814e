// CTest label: util
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/testing.h"
#include "util/clock.h"
#include "util/error_trail.h"
#include "util/files.h"
#include "util/format.h"
#include "util/json.h"
#include "util/numeric.h"
#include "util/paths.h"
#include "util/pyvalue.h"
#include "util/random.h"
#include "util/text.h"
#include "util/write_watch.h"

namespace fs = std::filesystem;

TEST(Repr, FloatTextInTheOriginalStyle) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},      {0.1, "0.1"},          {1e-05, "1e-05"},  {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},            {0.0001, "0.0001"}, {-0.0, "-0.0"},
        {inf, "inf"},      {-inf, "-inf"},        {std::nan(""), "nan"}, {26.14, "26.14"},
        {1.5e-7, "1.5e-07"}, {123456789.125, "123456789.125"}, {2.5e300, "2.5e+300"},
        {0.1 + 0.2, "0.30000000000000004"}, {-72.0, "-72.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::repr(c.x), c.text) << c.text;
}

TEST(Repr, ValuesListsAndTuples) {
    using util::PyValue;
    EXPECT_EQ(util::repr(true), "True");
    EXPECT_EQ(util::repr(PyValue()), "None");
    EXPECT_EQ(util::repr("it's"), "\"it's\"");
    EXPECT_EQ(util::repr("a\"b"), "'a\"b'");
    EXPECT_EQ(util::repr("a\nb"), "'a\\nb'");
    std::vector<std::pair<double, double>> spans = {{0.0, 26.14}, {28.14, 54.28}};
    EXPECT_EQ(util::str(PyValue(spans)), "[(0.0, 26.14), (28.14, 54.28)]");
    EXPECT_EQ(util::str(util::tuple("sink", 56.0, 44.0)), "('sink', 56.0, 44.0)");
    EXPECT_EQ(util::str(util::tuple(1)), "(1,)");
    EXPECT_EQ(util::str(PyValue(std::vector<int>{})), "[]");
    EXPECT_EQ(util::str(PyValue(std::optional<double>{})), "None");
}

TEST(Format, PrintfStyleWithCorrectRounding) {
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {util::format("%.3f", 2.0005), "2.001"},
        {util::format("%.1f", 18.25), "18.2"},
        {util::format("%.4f", 0.03125), "0.0312"},
        {util::format("%.4f", 0.00015), "0.0001"},
        {util::format("%.0f", 12.5), "12"},
        {util::format("%.0f", 17.5), "18"},
        {util::format("%s %d %.1f %.3f %g", 1.0, 3.9, 18.25, 2.0005, 0.0001), "1.0 3 18.2 2.001 0.0001"},
        {util::format("%5.2f|%-4d|%r", 3.14159, 7, "it"), " 3.14|7   |'it'"},
        {util::format("%s and %s", true, nullptr), "True and None"},
        {util::format("%d%%", 50), "50%"},
        {util::format("%s", std::string("Morvel starting (v") + "1.0)"), "Morvel starting (v1.0)"},
        {util::format("%03d|%+d|%x", 7, 5, 255), "007|+5|ff"},
        {util::format("%.2f", 5), "5.00"},
        {util::format("%s", "\xe2\x86\x92"), "\xe2\x86\x92"},
        {util::fixed_grouped(1234.5, 2), "1,234.50"},
        {util::fixed_grouped(-1234567.125, 2), "-1,234,567.12"},
        {util::fixed_grouped(999.999, 2), "1,000.00"},
        {util::fixed_grouped(-12, 2), "-12.00"},
        {util::fixed_grouped(123456, 0), "123,456"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_THROW(util::format("%d"), std::invalid_argument);
    EXPECT_THROW(util::format("%d", "text"), std::invalid_argument);
    EXPECT_THROW(util::format("x", 1), std::invalid_argument);
    EXPECT_THROW(util::format("%y", 1), std::invalid_argument);
}

TEST(Numeric, RoundHalfEvenOnTheExactValue) {
    struct Case {
        double x;
        int n;
        double want;
    } cases[] = {
        {0.0625, 3, 0.062}, {2.675, 2, 2.67}, {0.5, 0, 0.0}, {1.5, 0, 2.0}, {2.5, 0, 2.0},
        {-0.4, 0, -0.0},    {1250, -2, 1200}, {1350, -2, 1400}, {15.5, -1, 20}, {25, -1, 20},
        {0.125, 2, 0.12},   {0.375, 2, 0.38}, {1e300, 2, 1e300},
    };
    for (const auto& c : cases) {
        double r = util::round_half_even(c.x, c.n);
        EXPECT_EQ(r, c.want) << c.x << " at " << c.n;
        EXPECT_EQ(std::signbit(r), std::signbit(c.want)) << c.x;
    }
    EXPECT_TRUE(std::isnan(util::round_half_even(std::nan(""), 2)));
}

TEST(Numeric, FlooredDivisionAndModulo) {
    EXPECT_EQ(util::floordiv(std::int64_t{-7}, std::int64_t{2}), -4);
    EXPECT_EQ(util::floormod(std::int64_t{-7}, std::int64_t{2}), 1);
    EXPECT_EQ(util::floormod(std::int64_t{-1}, std::int64_t{4}), 3);
    EXPECT_EQ(util::floormod(std::int64_t{7}, std::int64_t{-2}), -1);
    EXPECT_EQ(util::floordiv(-7.5, 2.0), -4.0);
    EXPECT_EQ(util::floormod(-7.5, 2.0), 0.5);
    EXPECT_EQ(util::floormod(7.5, -2.0), -0.5);
    EXPECT_THROW(util::floordiv(std::int64_t{1}, std::int64_t{0}), std::domain_error);
    EXPECT_THROW(util::floormod(1.0, 0.0), std::domain_error);
}

// Casts of outside numbers: int's own ends are kept, anything past them
// (or not a number at all) is none, never an undefined cast.
TEST(Numeric, CheckedIntRefusesWhatIntCannotHold) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        std::optional<int> want;
    } cases[] = {{2.9, 2},          {-2.9, -2},          {2147483647.0, 2147483647}, {2147483647.9, 2147483647},
                 {-2147483648.0, -2147483647 - 1},     {-2147483648.9, -2147483647 - 1},
                 {2147483648.0, std::nullopt},         {-2147483649.0, std::nullopt},
                 {1e308, std::nullopt}, {-1e308, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
                 {std::nan(""), std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(util::checked_int(c.x), c.want) << c.x;
    EXPECT_TRUE(util::length_in_range(-util::MAX_LENGTH_CM));
    EXPECT_FALSE(util::length_in_range(std::nextafter(util::MAX_LENGTH_CM, inf)));
    EXPECT_FALSE(util::length_in_range(std::nan("")));
}

TEST(Numeric, NeumaierSumKeepsSmallTerms) {
    std::vector<double> xs = {1.0, 1e100, 1.0, -1e100};
    EXPECT_EQ(util::fsum(xs), 2.0);
    std::vector<double> tenths(10, 0.1);
    EXPECT_EQ(util::fsum(tenths), 1.0);
}

TEST(Random, SequencesArePinnedForAFixedSeed) {
    util::Random r(42);
    EXPECT_EQ(util::repr(r.random()), "0.6394267984578837");
    EXPECT_EQ(util::repr(r.random()), "0.025010755222666936");
    EXPECT_EQ(util::repr(r.random()), "0.27502931836911926");
    r.seed(42);
    std::vector<std::int64_t> ints;
    for (int i = 0; i < 5; ++i) ints.push_back(r.randint(1, 10));
    EXPECT_EQ(ints, (std::vector<std::int64_t>{2, 1, 5, 4, 4}));
    r.seed(7);
    std::vector<int> pop(100);
    for (int i = 0; i < 100; ++i) pop[i] = i;
    EXPECT_EQ(r.sample(pop, 5), (std::vector<int>{41, 19, 50, 83, 6}));
    std::vector<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(r.choice(ten), 1);
    r.seed(7);
    r.shuffle(ten);
    EXPECT_EQ(ten, (std::vector<int>{8, 3, 1, 4, 7, 0, 9, 6, 2, 5}));
    r.seed((std::uint64_t{1} << 40) + 5);
    EXPECT_EQ(r.getrandbits(32), 2166296868u);
    EXPECT_EQ(r.randrange(0, std::int64_t{1} << 40), 590630680380);
    r.seed(0);
    EXPECT_EQ(util::repr(r.uniform(2, 5)), "4.533265554575144");
    EXPECT_THROW(r.randrange(3, 3), std::invalid_argument);
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
    auto fake = std::make_shared<util::FakeClock>(10.0);
    util::ScopedClock scope(fake);
    EXPECT_EQ(util::clock().monotonic(), 10.0);
    util::clock().sleep(300.0);
    EXPECT_EQ(util::clock().monotonic(), 310.0);
    fake->set_step(0.5);
    EXPECT_EQ(util::clock().monotonic(), 310.0);
    EXPECT_EQ(util::clock().monotonic(), 310.5);
}

TEST(Clock, WallTimeIsSetByHandAndFormattedInLocalTime) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    auto fake = std::make_shared<util::FakeClock>();
    util::ScopedClock scope(fake);
    EXPECT_EQ(util::local_time_text("%Y%m%d_%H%M%S"), "20250101_093000");
    fake->set_wall(1772719620.9);  // 2026-03-05 14:07:00.9 UTC: seconds truncate
    EXPECT_EQ(util::local_time_text("%Y%m%d_%H%M"), "20260305_1407");
    util::clock().sleep(61.0);
    EXPECT_EQ(util::local_time_text("%H:%M:%S"), "14:08:01");
    setenv("TZ", "EST5", 1);  // POSIX form: no zone database needed
    tzset();
    EXPECT_EQ(util::local_time_text("%H:%M"), "09:08");
    if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(Json, CanonicalAndCompactWriters) {
    auto v = util::parse_json(R"({"b":[1,2.5,{}],"a":"\u00e9\u2014\n\"","c":[],"d":1e-05,"e":true,"f":null,"\ud83d\ude00":1})");
    EXPECT_EQ(util::canonical_json(v),
              "{\n  \"a\": \"\\u00e9\\u2014\\n\\\"\",\n  \"b\": [\n    1,\n    2.5,\n    {}\n  ],\n  \"c\": [],\n"
              "  \"d\": 1e-05,\n  \"e\": true,\n  \"f\": null,\n  \"\\ud83d\\ude00\": 1\n}");
    EXPECT_EQ(util::compact_json(util::parse_json(R"({"a":1,"b":[1,2]})")), R"({"a": 1, "b": [1, 2]})");
    EXPECT_EQ(util::compact_json(util::parse_json(R"({"z":1.0,"a":2})"), true), R"({"a": 2, "z": 1.0})");
    util::OrderedJson bad = {{"x", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(util::canonical_json(bad), std::invalid_argument);
    EXPECT_THROW(util::compact_json(bad), std::invalid_argument);
}

TEST(Json, NonFiniteWordsOnlyWhenAsked) {
    const std::string text = R"({"a": NaN, "b": [Infinity, -Infinity, "NaN"], "NaN": 1, "c": 2.5})";
    EXPECT_THROW(util::parse_json(text), util::JsonError);
    const util::JsonReadOptions opts{.allow_nonfinite = true};
    util::OrderedJson v = util::parse_json(text, opts);
    EXPECT_TRUE(std::isnan(v["a"].get<double>()));
    EXPECT_EQ(v["b"][0].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(v["b"][1].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v["b"][2], "NaN");
    EXPECT_EQ(v["NaN"], 1);
    EXPECT_EQ(v["c"], 2.5);
    EXPECT_TRUE(std::isnan(util::parse_json("NaN", opts).get<double>()));
    for (const char* bad : {"nan", "-NaN", "+Infinity", "inf", "{NaN: 1}", "[NaN NaN]", "Infinityx"})
        EXPECT_THROW(util::parse_json(bad, opts), util::JsonError) << bad;
    // The writers still refuse them.
    EXPECT_THROW(util::canonical_json(v), std::invalid_argument);
    EXPECT_THROW(util::compact_json(v), std::invalid_argument);
}

TEST(Json, ReadingKeepsIntegersApartAndLimitsDepth) {
    auto v = util::parse_json(R"({"i": 3, "r": 3.0})");
    EXPECT_TRUE(v["i"].is_number_integer());
    EXPECT_TRUE(v["r"].is_number_float());
    std::string deep(70, '[');
    deep += std::string(70, ']');
    EXPECT_THROW(util::parse_json(deep), util::JsonError);
    EXPECT_NO_THROW(util::parse_json(deep, {.max_depth = 100}));
    std::string bom = "\xEF\xBB\xBF{}";
    EXPECT_NO_THROW(util::parse_json(bom));
    EXPECT_THROW(util::parse_json(bom, {.reject_bom = true}), util::JsonError);
    EXPECT_THROW(util::parse_json("{\"a\": }"), util::JsonError);
}

TEST(Json, IntegersAreTakenOnlyWholeAndInRange) {
    auto v = util::parse_json(R"([2, 2.0, 2.5, 1e300, -1, "2", null, 18446744073709551615, -1e300])");
    const std::optional<long long> two = 2;
    EXPECT_EQ(util::json_integer(v[0], 0, 2), two);
    EXPECT_EQ(util::json_integer(v[1], 0, 2), two);
    for (int i : {2, 3, 5, 6, 7, 8}) EXPECT_EQ(util::json_integer(v[i], 0, 2), std::nullopt) << v[i].dump();
    EXPECT_EQ(util::json_integer(v[4], 0, 2), std::nullopt);
    EXPECT_EQ(util::json_integer(v[4], -1, 2), std::optional<long long>(-1));
    EXPECT_EQ(util::json_integer(v[3], 0, 9223372036854775807LL), std::nullopt);
}

class FilesTest : public ::testing::Test {
protected:
    // A test may leave the folder read-only; give it back before it goes.
    void TearDown() override { fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add); }
    morvel::test::TempDir tmp{"util"};
    fs::path dir = tmp.path();
};

TEST_F(FilesTest, AtomicWriteReplacesWholeOrNotAtAll) {
    fs::path f = dir / "standard.json";
    ASSERT_TRUE(util::atomic_write(f, "first"));
    ASSERT_TRUE(util::atomic_write(f, "second"));
    EXPECT_EQ(util::read_file(f), "second");
    // A folder that cannot be written: the old file stays, the reason is given.
    if (::geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        auto r = util::atomic_write(f, "third");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("cannot"), std::string::npos);
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(util::read_file(f), "second");
    }
    auto r = util::atomic_write(dir / "missing" / "x.json", "x");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // No temporary files are left behind.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, 1);
}

// A file made piece by piece: the pieces in order; a maker that fails
// midway leaves the old file and no temporary.
TEST_F(FilesTest, AtomicWritePiecesWritesThemInOrderOrNothing) {
    const fs::path f = dir / "cam.json";
    ASSERT_TRUE(util::atomic_write_pieces(f, [](const auto& put) {
        for (const char* p : {"{", "\"a\": 1", "", "}"}) put(p);
    }));
    EXPECT_EQ(util::read_file(f), "{\"a\": 1}");
    const auto r = util::atomic_write_pieces(f, [](const auto& put) {
        put("half");
        throw std::runtime_error("the dump failed");
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the dump failed");
    EXPECT_EQ(util::read_file(f), "{\"a\": 1}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ReadFileRefusesAFolderAndAMissingFile) {
    // A folder opens like a file and reads as nothing; it must not pass as empty.
    try {
        util::read_file(dir);
        FAIL() << "a folder was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is a folder"), std::string::npos) << e.what();
    }
    EXPECT_THROW(util::read_file(dir / "missing.json"), std::runtime_error);
    util::atomic_write(dir / "empty.json", "");
    EXPECT_EQ(util::read_file(dir / "empty.json"), "");
}

TEST_F(FilesTest, AtomicWriteTakesTheLongestLegalName) {
    // The temporary's suffix does not push a legal name over the limit; one
    // byte more is refused with the reason and leaves nothing behind.
    std::string longest(util::MAX_FILE_NAME_BYTES - 4, 'x');
    longest += "\xc3\xbc.j";  // a two-byte character near the end
    ASSERT_EQ(longest.size(), util::MAX_FILE_NAME_BYTES);
    auto ok = util::atomic_write(dir / longest, "whole");
    ASSERT_TRUE(ok) << ok.error;
    EXPECT_EQ(util::read_file(dir / longest), "whole");
    auto too_long = util::atomic_write(dir / (longest + "x"), "x");
    EXPECT_FALSE(too_long.ok);
    EXPECT_FALSE(too_long.error.empty());
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
    EXPECT_EQ(n, 1);
}

TEST_F(FilesTest, WriteNewFileTakesTheFirstFreeNameAndReplacesNothing) {
    auto name_of = [](std::size_t k) { return k == 1 ? std::string("a.png") : "a_" + std::to_string(k) + ".png"; };
    util::atomic_write(dir / "a.png", "older");
    fs::create_directory(dir / "a_2.png");
    auto w = util::write_new_file(dir, name_of, "new");
    ASSERT_TRUE(w) << w.error;
    EXPECT_EQ(w.path, dir / "a_3.png");
    EXPECT_EQ(util::read_file(dir / "a.png"), "older");
    EXPECT_EQ(util::read_file(w.path), "new");
    // A name taken after it was looked at (here: while the bytes are being
    // written) is not replaced either.
    auto racing = [&](std::size_t k) {
        if (k == 1) util::atomic_write(dir / "b.png", "theirs");
        return k == 1 ? std::string("b.png") : "b_" + std::to_string(k) + ".png";
    };
    auto r = util::write_new_file(dir, racing, "ours");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.path, dir / "b_2.png");
    EXPECT_EQ(util::read_file(dir / "b.png"), "theirs");
    // A folder that is not there: the reason, and nothing left behind.
    auto missing = util::write_new_file(dir / "missing", name_of, "x");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("cannot create"), std::string::npos) << missing.error;
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
    EXPECT_EQ(n, 5) << "a.png, a_2.png, a_3.png, b.png, b_2.png";
}

// Only a regular file is ever replaced: a FIFO, a folder or a link to a
// device under the name is refused with what it is, and stays.
TEST_F(FilesTest, AtomicWriteReplacesOnlyARegularFile) {
    const fs::path fifo = dir / "fifo", to_null = dir / "to-null", folder = dir / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/null", to_null);
    fs::create_directory(folder);
    for (const auto& [path, is] : {std::pair{fifo, "a FIFO"}, {to_null, "a character device"}, {folder, "a folder"}}) {
        SCOPED_TRACE(path.string());
        const auto w = util::atomic_write(path, "x");
        EXPECT_FALSE(w);
        EXPECT_EQ(w.error, "cannot write " + path.string() + ": it is " + is + ", not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(fs::read_symlink(to_null), "/dev/null");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    // What stands under a name, a link named as one.
    EXPECT_EQ(util::not_a_regular_file(fifo), "a FIFO");
    EXPECT_EQ(util::not_a_regular_file(to_null), "a symbolic link");
    EXPECT_EQ(util::not_a_regular_file(dir / "nothing"), "");
}

// The temporaries noted are removed at once (a folder with what it holds);
// one forgotten, renamed into place, is kept.
TEST_F(FilesTest, NotedTemporariesAreRemovedTogether) {
    fs::create_directory(dir / ".a.tmp-1");
    ASSERT_TRUE(util::atomic_write(dir / ".a.tmp-1" / "x", "x"));
    ASSERT_TRUE(util::atomic_write(dir / "kept", "kept"));
    util::note_temporary(dir / ".a.tmp-1");
    util::forget_temporary(util::note_temporary(dir / "kept"));
    EXPECT_EQ(util::remove_temporaries(), 1u);
    EXPECT_FALSE(fs::exists(dir / ".a.tmp-1"));
    EXPECT_TRUE(fs::exists(dir / "kept"));
    EXPECT_EQ(util::remove_temporaries(), 0u);
    EXPECT_TRUE(util::is_temporary_name(".kitchen.step.tmp-AbC123"));
    EXPECT_FALSE(util::is_temporary_name("kitchen.step.tmp-1"));
    EXPECT_FALSE(util::is_temporary_name(".morvel-run.lock"));
}

// A stop that begins while a writer has made its temporary and not yet
// noted it: the clean-up waits for the writer, which removes it on seeing
// the stop, so nothing is left when the process ends. Each writer of a
// temporary is stopped in that moment, in a process of its own (a stop
// holds every later writer of its process for good).
TEST_F(FilesTest, AStopWaitsForATemporaryMadeAndNotYetNoted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* writer;
        std::function<void(const fs::path&)> write;
    } writers[] = {
        {"atomic_write", [](const fs::path& d) { (void)util::atomic_write(d / "kitchen.step", "x"); }},
        {"write_new_file", [](const fs::path& d) { (void)util::write_new_file(d, [](std::size_t k) { return "sheet-" + std::to_string(k) + ".dxf"; }, "x"); }},
        {"Folder::write_own", [](const fs::path& d) { (void)util::Folder::open(d)->write_own("own.txt", "x"); }},
        {"PrivateFolder", [](const fs::path& d) { (void)util::PrivateFolder::make(d / "photos"); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        const fs::path folder = dir / w.writer;
        fs::create_directory(folder);
        const auto stop_while_made = [&] {
            std::mutex m;
            std::condition_variable cv;
            bool made = false, stopped = false;
            util::on_temporary_made_unnoted([&](const fs::path&) {
                std::unique_lock<std::mutex> hold(m);
                made = true;
                cv.notify_all();
                cv.wait(hold, [&] { return stopped; });
                // Long past the clean-up, had it not waited.
                hold.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
            std::thread([&] { w.write(folder); }).detach();
            {
                std::unique_lock<std::mutex> hold(m);
                cv.wait(hold, [&] { return made; });
            }
            if (util::begin_stop() != util::StopBegun::stop) ::_exit(3);
            {
                const std::lock_guard<std::mutex> hold(m);
                stopped = true;
            }
            cv.notify_all();
            util::remove_temporaries();
            std::string left;
            for (const auto& e : fs::directory_iterator(folder)) left += " " + e.path().filename().string();
            std::fprintf(stderr, "left:%s\n", left.c_str());
            // This process's own folder (it ends without its fixture's end).
            std::error_code ec;
            fs::remove_all(dir, ec);
            ::_exit(left.empty() ? 0 : 1);
        };
        EXPECT_EXIT(stop_while_made(), ::testing::ExitedWithCode(0), "left:\n");
    }
}

// Every writer tells the watchers of a file before it puts it in place, by
// its absolute path, with the written file that becomes it (its bytes
// whole); a watcher that cannot note it stops the write: the old
// file stays as it was, nothing new appears and no temporary is left.
TEST_F(FilesTest, AWriteIsToldBeforeItIsInPlaceAndAWatcherCanStopIt) {
    ASSERT_TRUE(util::atomic_write(dir / "old", "old"));
    std::vector<fs::path> told;
    bool refuse = false;
    const std::size_t token = util::watch_writes([&](const fs::path& p, const fs::path& from) -> std::string {
        told.push_back(p);
        // Told before the rename: the file is not there yet (or still the old one).
        if (fs::exists(p) && util::read_file(p) != "old") return "told late";
        if (util::read_file(from) != p.filename().string().substr(0, 1) && p.filename() != "old") return "not whole";
        return refuse ? "the record is full" : "";
    });
    EXPECT_TRUE(util::atomic_write(dir / "a", "a"));
    const auto taken = util::write_new_file(dir, [](std::size_t k) { return "n" + std::to_string(k); }, "n");
    EXPECT_TRUE(taken) << taken.error;
    EXPECT_EQ(told, (std::vector<fs::path>{fs::absolute(dir / "a").lexically_normal(), fs::absolute(dir / "n1").lexically_normal()}));
    refuse = true;
    const auto w = util::atomic_write(dir / "old", "new");
    EXPECT_FALSE(w);
    EXPECT_EQ(w.error, "the record is full");
    EXPECT_EQ(util::read_file(dir / "old"), "old");
    const auto n = util::write_new_file(dir, [](std::size_t k) { return "m" + std::to_string(k); }, "m");
    EXPECT_FALSE(n);
    EXPECT_EQ(n.error, "the record is full");
    EXPECT_FALSE(fs::exists(dir / "m1"));
    util::unwatch_writes(token);
    EXPECT_TRUE(util::atomic_write(dir / "old", "new"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // old, a, n1
}

// Every temporary a writer makes is told to the watchers of temporaries
// twice, by its absolute path: before it exists (so that a run's record
// names it ahead, and a run killed between the making and the note leaves
// none its record does not name), and once made; its name carries the
// writer's process. Atomic writes, new files, a folder's own writes and
// private folders alike.
TEST_F(FilesTest, ATemporaryIsToldBeforeItIsMadeAndOnceMade) {
    struct Told {
        fs::path path;
        bool made, there;
    };
    std::vector<Told> told;
    const std::size_t token = util::watch_temporaries([&](const fs::path& p, bool made) {
        std::error_code ec;
        told.push_back({p, made, fs::exists(fs::symlink_status(p, ec))});
    });
    const auto folder = util::Folder::open(dir);
    ASSERT_TRUE(folder);
    const std::vector<std::pair<std::string, std::function<bool()>>> writers = {
        {"atomic_write", [&] { return bool(util::atomic_write(dir / "a.txt", "a")); }},
        {"write_new_file", [&] { return bool(util::write_new_file(dir, [](std::size_t k) { return "n" + std::to_string(k); }, "n")); }},
        {"Folder::write_own", [&] { return bool(folder->write_own("own.txt", "own")); }},
        {"PrivateFolder", [&] { return util::PrivateFolder::make(dir / "model.step").has_value(); }},
    };
    const std::string pid = std::to_string(::getpid());
    for (const auto& [writer, write] : writers) {
        SCOPED_TRACE(writer);
        told.clear();
        ASSERT_TRUE(write());
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].path, told[1].path);
        EXPECT_EQ(told[0].path, fs::absolute(told[0].path).lexically_normal());
        EXPECT_FALSE(told[0].made);
        EXPECT_FALSE(told[0].there) << "told after it was made";
        EXPECT_TRUE(told[1].made);
        EXPECT_TRUE(told[1].there);
        const std::string name = told[0].path.filename().string();
        EXPECT_TRUE(util::is_temporary_name(name)) << name;
        EXPECT_NE(name.find(".tmp-" + pid + "-"), std::string::npos) << name;
    }
    util::unwatch_temporaries(token);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // a.txt, n1, own.txt
}

// One holder at a time: a second taker is told who holds it; a finished
// holder removes the file; a file left by a holder that ended before its
// end is taken, and its owner's line is told as unfinished.
TEST_F(FilesTest, AFolderLockHasOneHolderAndTellsAnUnfinishedOne) {
    const fs::path file = dir / ".lock";
    {
        auto first = util::FolderLock::take(file, "first, process 1");
        ASSERT_EQ(first.state(), util::FolderLock::State::taken) << first.about();
        EXPECT_EQ(first.unfinished(), "");
        EXPECT_EQ(util::read_file(file), "first, process 1\n");
        const auto second = util::FolderLock::take(file, "second, process 2");
        EXPECT_EQ(second.state(), util::FolderLock::State::held);
        EXPECT_EQ(second.about(), "first, process 1");
        first.release();
        EXPECT_FALSE(fs::exists(file));
        const auto third = util::FolderLock::take(file, "third, process 3");
        EXPECT_EQ(third.state(), util::FolderLock::State::taken);
    }
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(util::atomic_write(file, "stopped, process 4\n"));
    const auto after = util::FolderLock::take(file, "next, process 5");
    EXPECT_EQ(after.state(), util::FolderLock::State::taken);
    EXPECT_EQ(after.unfinished(), "stopped, process 4");
    EXPECT_EQ(util::read_file(file), "next, process 5\n");
    // A lock file that is no file is refused.
    fs::create_directory(dir / ".folder-lock");
    const auto odd = util::FolderLock::take(dir / ".folder-lock", "x");
    EXPECT_EQ(odd.state(), util::FolderLock::State::failed);
}

TEST(Files, OneReservedListAndBidiControls) {
    for (const char* r : {"CON", "con", "Prn", "aux", "NUL", "com1", "COM9", "lpt1", "LPT9"})
        EXPECT_TRUE(util::is_reserved_device_name(r)) << r;
    for (const char* r : {"", "CONX", "COM0", "lpt0", "COM10", "lpt9.txt", "nul ", "co"})
        EXPECT_FALSE(util::is_reserved_device_name(r)) << r;
    for (char32_t c : {0x061CU, 0x200EU, 0x200FU, 0x202AU, 0x202EU, 0x2066U, 0x2069U})
        EXPECT_TRUE(util::is_bidi_control(c)) << static_cast<unsigned>(c);
    for (char32_t c : {0x200DU, 0x2029U, 0x202FU, 0x2065U, 0x206AU, 0x61U})
        EXPECT_FALSE(util::is_bidi_control(c)) << static_cast<unsigned>(c);
    // "invoice\u202Efdp.exe" would show as "invoiceexe.pdf".
    EXPECT_EQ(util::safe_name("invoice\u202Efdp.exe"), "invoicefdp.exe");
    EXPECT_EQ(util::safe_name("\u2066\u2069"), "untitled");
    EXPECT_EQ(util::fit_name("ab\xc3\xbc", 3), "ab");
    EXPECT_EQ(util::fit_name("ab\xc3\xbc", 4), "ab\xc3\xbc");
    EXPECT_EQ(util::fit_name("\xe2\x82\xac", 2), "");
}

TEST(Files, SafeNameRule) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Kitchen A", "Kitchen A"}, {"../etc/passwd", "_etc_passwd"}, {"a/b\\c:d", "a_b_c_d"},
        {"..", "untitled"},         {".", "untitled"},                 {"", "untitled"},
        {"line\nbreak", "line_break"}, {"CON", "CON_"},               {"nul.txt", "nul_.txt"},
        {"COM1", "COM1_"},          {" spaced. ", "spaced"},           {"Küche", "Küche"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::safe_name(c.in), c.out) << c.in;
    std::string longname(300, 'x');
    EXPECT_EQ(util::safe_name(longname).size(), 120u);
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xc3\xbc";
    std::string cut = util::safe_name(umlauts);
    EXPECT_LE(cut.size(), 120u);
    EXPECT_TRUE(util::utf8_valid(cut));
}

TEST(Paths, SettingsFolderFollowsTheEnvironment) {
    ::setenv("MORVEL_SETTINGS_DIR", "/tmp/morvel_settings_probe", 1);
    EXPECT_EQ(util::settings_dir(), fs::path("/tmp/morvel_settings_probe"));
    ::setenv("MORVEL_SETTINGS_DIR", "", 1);
    EXPECT_EQ(util::settings_dir(), util::home_dir() / "Documents" / "Morvel_Settings");
    ::unsetenv("MORVEL_SETTINGS_DIR");
    EXPECT_TRUE(fs::exists(util::resources_dir().parent_path()));
}

TEST(ErrorTrail, FramesFollowTheErrorAndTraceShowsThem) {
    try {
        util::with_context("Add-in startup", [] {
            util::with_context("load standard", [] { throw std::runtime_error("disk full"); });
        });
        FAIL();
    } catch (...) {
        EXPECT_EQ(util::current_trace(), "disk full\n  in load standard\n  in Add-in startup");
    }
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        EXPECT_EQ(util::current_trace(), "plain");
    }
    int v = util::with_context("value", [] { return 5; });
    EXPECT_EQ(v, 5);
}

// Names and texts from outside shown on a terminal or in a summary: no
// control character gets through as itself.
TEST(Text, EscapeControlsLeavesNothingThatSteersATerminal) {
    struct Case {
        std::string in, out, kept;  // kept: with the line breaks kept
    } cases[] = {
        {"Base 600", "Base 600", "Base 600"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\\rd"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0bel\a\x7f", 9), "nul\\x00bel\\x07\\x7f", "nul\\x00bel\\x07\\x7f"},
        {"csi \xc2\x9b" "2J nel \xc2\x85", "csi \\u009b2J nel \\u0085", "csi \\u009b2J nel \\u0085"},
        {"abc\xe2\x80\xaetxt.exe", "abc\\u202etxt.exe", "abc\\u202etxt.exe"},
        {"Crème \xe2\x80\x94 Küche \xf0\x9f\x98\x80", "Crème — Küche 😀", "Crème — Küche 😀"},
        {"bad \xff\xc2 bytes", "bad \xff\xc2 bytes", "bad \xff\xc2 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::escape_controls(c.in), c.out) << c.in;
        EXPECT_EQ(util::escape_controls(c.in, true), c.kept) << c.in;
    }
}

TEST(Text, AsciiHelpersBehaveAsTheOriginal) {
    EXPECT_EQ(util::title("hello wORLD"), "Hello World");
    EXPECT_EQ(util::title("o'neil 3rd"), "O'Neil 3Rd");
    EXPECT_EQ(util::lower("ÄBC"), "Äbc");
    EXPECT_EQ(util::strip("  \t x y \n"), "x y");
    EXPECT_EQ(util::split("  a  b "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(util::split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(util::split("a.b.c", ".", 1), (std::vector<std::string>{"a", "b.c"}));
    EXPECT_EQ(util::utf8_length("a\xe2\x80\x94z"), 3u);
    EXPECT_EQ(util::utf8_prefix("\xe2\x80\x94xyz", 2), "\xe2\x80\x94x");
    EXPECT_FALSE(util::utf8_valid("\xff"));
    EXPECT_EQ(util::utf8_decode("\xff"), std::u32string(1, U'\uFFFD'));
}

// A folder's own file is removed only while it shows the proof taken when
// it was written, reached through no link: an edited file, a file behind a
// linked folder or a link under its name stay; a proof's text reads back as
// itself and nothing else does.
TEST_F(FilesTest, AFolderRemovesOnlyAFileThatStillShowsItsProof) {
    const fs::path out = dir / "out", outside = dir / "outside";
    fs::create_directories(out / "sub");
    fs::create_directories(outside);
    ASSERT_TRUE(util::atomic_write(outside / "victim.txt", "victim"));
    fs::create_directory_symlink(outside, out / "link");
    fs::create_symlink(outside / "victim.txt", out / "to-victim");
    const auto folder = util::Folder::open(out);
    ASSERT_TRUE(folder);
    const auto write = [&](const fs::path& rel, const std::string& text) {
        EXPECT_TRUE(util::atomic_write(out / rel, text));
        return util::proof_of(out / rel).value_or(util::FileProof{});
    };
    const auto victim = util::proof_of(outside / "victim.txt").value();
    using R = util::Folder::Removal;
    const struct {
        std::string rel;
        std::function<util::FileProof()> ready;
        R removal;
        bool stays;
    } cases[] = {
        {"sub/mine.csv", [&] { return write("sub/mine.csv", "a,b\n"); }, R::removed, false},
        {"edited.csv", [&] {
             const auto p = write("edited.csv", "a,b\n");
             std::ofstream(out / "edited.csv", std::ios::app) << "my note\n";
             return p;
         }, R::changed, true},
        {"link/victim.txt", [&] { return victim; }, R::not_plain, true},
        {"to-victim", [&] { return victim; }, R::not_plain, true},
        {"gone.csv", [&] { return util::FileProof{1, 2, 3}; }, R::absent, false},
        {"nowhere/gone.csv", [&] { return util::FileProof{1, 2, 3}; }, R::absent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const auto proof = c.ready();
        EXPECT_EQ(util::FileProof::parse(proof.text()), proof);
        EXPECT_EQ(folder->remove_if_unchanged(c.rel, proof), c.removal);
        EXPECT_EQ(fs::exists(fs::symlink_status(out / c.rel)), c.stays);
    }
    EXPECT_EQ(util::read_file(outside / "victim.txt"), "victim");
    for (const std::string bad : {"", "1 2", "1 2 3", "-1 2 0123456789abcdef", "1 2 0123456789abcdeg", "1 2 0123456789abcdef x"})
        EXPECT_FALSE(util::FileProof::parse(bad)) << bad;
    for (const std::string bad : {"../outside/victim.txt", "/etc/passwd", "a/../b", "./a", "a\nb"})
        EXPECT_FALSE(util::Folder::plain_name(bad)) << bad;
}

// The lock file and a writer that gives no reason: a lock file another name
// shares (a hard link) is refused with its text untouched; the reason of a
// failed write is the folder's (a file there at the file-size limit: "File
// too large"), not the last call's.
TEST_F(FilesTest, ALockFileWithASecondNameIsRefusedAndAWriteFailureNamesItsReason) {
    ASSERT_TRUE(util::atomic_write(dir / "theirs.txt", "theirs\n"));
    fs::create_hard_link(dir / "theirs.txt", dir / "lock");
    const auto lock = util::FolderLock::take(dir / "lock", "a test, process 1");
    EXPECT_EQ(lock.state(), util::FolderLock::State::failed);
    EXPECT_EQ(lock.about(), "the lock file " + (dir / "lock").string() + " has 2 hard links, not a file of its own");
    EXPECT_EQ(util::read_file(dir / "theirs.txt"), "theirs\n");

    EXPECT_EQ(util::write_failure_reason(dir, ENOENT), "No such file or directory");
    ASSERT_TRUE(util::atomic_write(dir / "big.bin", std::string(8192, 'x')));
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit limited = was;
    limited.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string why = util::write_failure_reason(dir, ENOENT);
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_EQ(why, "File too large");
}

// While a folder is held, every write below it goes from its descriptor one
// folder at a time: a linked folder at any depth, or one swapped for a link
// after a first write went through, refuses the write, named, and nothing
// lands outside; the log's way (append) takes no link under its name; a
// private folder is reached by its descriptor. What was made is removed as
// made, and a folder that holds another's file by then stays.
TEST_F(FilesTest, AHeldFolderIsWrittenThroughNoLinkAndClearsOnlyWhatItMade) {
    const fs::path out = dir / "out", outside = dir / "outside";
    fs::create_directories(out / "a");
    fs::create_directories(outside / "b");
    ASSERT_TRUE(util::atomic_write(outside / "victim.txt", "victim"));
    fs::create_directory_symlink(outside, out / "top");
    fs::create_directory_symlink(outside, out / "a" / "deep");
    fs::create_symlink(outside / "victim.txt", out / "a" / "victim.log");
    const auto folder = util::Folder::open(out);
    ASSERT_TRUE(folder);
    const std::size_t token = util::hold_outdir(*folder);
    const std::string refused = " is a symbolic link, and no write below " + out.string() + " goes through a link";
    const struct {
        fs::path file;
        fs::path link;  // the folder named, "" when the write goes through
    } writes[] = {{"top/x.pdf", "top"}, {"a/deep/x.pdf", "a/deep"}, {"a/deep/b/x.pdf", "a/deep"}, {"a/new/x.pdf", ""}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.file.string());
        const fs::path at = out / w.file;
        const auto r = util::atomic_write(at, "x");
        const auto made = util::make_folders(at.parent_path());
        if (w.link.empty()) {
            EXPECT_EQ(made, "");
            EXPECT_TRUE(util::atomic_write(at, "x")) << r.error;
            continue;
        }
        EXPECT_EQ(r.error, "cannot write " + at.string() + ": " + (out / w.link).string() + refused);
        EXPECT_EQ(made, "cannot write " + at.parent_path().string() + ": " + (out / w.link).string() + refused);
        EXPECT_FALSE(util::write_new_file(at.parent_path(), [](std::size_t k) { return "n" + std::to_string(k); }, "x"));
        EXPECT_FALSE(util::PrivateFolder::make(at).has_value());
    }
    // A folder swapped for a link once a write has gone through.
    fs::rename(out / "a" / "new", dir / "moved");
    fs::create_directory_symlink(outside, out / "a" / "new");
    EXPECT_FALSE(util::atomic_write(out / "a/new/x.pdf", "y"));
    std::string why;
    EXPECT_EQ(util::open_to_append(out / "a" / "victim.log", &why), -1);
    EXPECT_EQ(why, "cannot write " + (out / "a/victim.log").string() + ": it is a symbolic link, not a regular file");
    const int log = util::open_to_append(out / "a" / "mine.log", &why);
    ASSERT_GE(log, 0) << why;
    ::close(log);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(outside), fs::recursive_directory_iterator()), 2)
        << "only b/ and victim.txt outside";
    EXPECT_EQ(util::read_file(outside / "victim.txt"), "victim");
    {
        const auto priv = util::PrivateFolder::make(out / "c.step", &why);
        ASSERT_TRUE(priv) << why;
        EXPECT_TRUE(util::is_temporary_name(priv->where().filename().string()));
        std::ofstream(priv->path() / "c.step") << "made by a library";
        EXPECT_TRUE(fs::exists(priv->where() / "c.step"));
    }
    for (const auto& e : fs::directory_iterator(out)) EXPECT_FALSE(util::is_temporary_name(e.path().filename().string()));
    // What the hold made: a/new is gone with the swap; e/f/ made, with a
    // file of its own and another's put in e/ meanwhile.
    ASSERT_EQ(util::make_folders(out / "e" / "f"), "");
    ASSERT_TRUE(util::atomic_write(out / "e/f/mine.csv", "mine"));
    std::ofstream(out / "e" / "theirs.txt") << "theirs";
    EXPECT_EQ(util::remove_made(), 2u) << "e/f/mine.csv and a/mine.log";
    EXPECT_FALSE(fs::exists(out / "e" / "f"));
    EXPECT_EQ(util::read_file(out / "e" / "theirs.txt"), "theirs");
    EXPECT_TRUE(fs::is_symlink(out / "a" / "victim.log"));
    util::let_go_outdir(token);
    EXPECT_TRUE(util::atomic_write(dir / "free.txt", "after the hold"));
}

// A proof binds to the file, not its bytes and time: a copy made with its
// time kept (`cp -p`) shows the same size, time and hash under another
// inode, and is not the file proved; a file that shows its proof but was
// last changed before a writer began is `older`, and stays.
TEST_F(FilesTest, AProofIsOfTheFileNotOfACopyWithItsTime) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ASSERT_TRUE(util::atomic_write(dir / "template.txt", "Terms of sale"));
    const auto proof = util::proof_of(dir / "template.txt").value();
    fs::copy_file(dir / "template.txt", out / "copy.txt");
    fs::last_write_time(out / "copy.txt", fs::last_write_time(dir / "template.txt"));
    const auto copy = util::proof_of(out / "copy.txt").value();
    EXPECT_EQ(std::tie(copy.size, copy.written_ns, copy.hash), std::tie(proof.size, proof.written_ns, proof.hash));
    EXPECT_NE(copy, proof);
    const auto folder = util::Folder::open(out);
    ASSERT_TRUE(folder);
    using R = util::Folder::Removal;
    EXPECT_EQ(folder->remove_if_unchanged("copy.txt", proof), R::changed);
    EXPECT_EQ(folder->remove_if_unchanged("copy.txt", copy, util::file_clock_ns() + 1000000000), R::older);
    EXPECT_EQ(folder->remove_if_unchanged("copy.txt", copy), R::removed);
}
