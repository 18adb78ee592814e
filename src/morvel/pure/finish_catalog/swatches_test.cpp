// CTest label: finishes
#include "morvel/pure/finish_catalog/swatches.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/testing.h"
#include "util/files.h"

namespace m = morvel::materials;
namespace fs = std::filesystem;
using Rgb = m::Rgb;

namespace {

// Every test gets a temporary folder of its own as TMPDIR.
class Chips : public ::testing::Test {
protected:
    // The previous TMPDIR is read before it is overwritten, so TearDown can put it back. root_ is
    // only a path at this point: nothing creates it here, so a test can plant its own folder or
    // link there before the first chip call.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // An optional keeps "not set" apart from "set but empty"; TearDown unsets the variable in
        // the first case and restores the text in the second.
        old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        root_ = tmp_ / ("morvel_swatches-" + std::to_string(::geteuid()));
    }
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Members are initialised in declaration order, and tmp_ takes its value from dir_, so dir_
    // must stay declared first. root_ stays empty until SetUp.
    morvel::test::TempDir dir_{"chips"};
    fs::path tmp_ = dir_.path(), root_;
    std::optional<std::string> old_tmpdir_;
};

// Decodes a PNG with libpng: width, height and RGB pixels.
struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        // Pixels lie row by row, three bytes each, with no padding: in a 16 wide chip (5, 5)
        // starts at byte (5 * 16 + 5) * 3 = 255. The index is not checked, so x and y must lie
        // inside the picture.
        const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Uses libpng's simplified two-step read. Failures are recorded with EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Decoded decode(const fs::path& file) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&img, file.c_str())) << img.message;
    // The format must be set after the header is read and before the size is taken, since
    // PNG_IMAGE_SIZE depends on it: a 16x16 chip in RGB needs 16 * 16 * 3 = 768 bytes.
    img.format = PNG_FORMAT_RGB;
    Decoded d;
    d.width = static_cast<int>(img.width);
    d.height = static_cast<int>(img.height);
    d.rgb.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 asks for tightly packed rows, which the index in at() relies on.
    EXPECT_TRUE(png_image_finish_read(&img, nullptr, d.rgb.data(), 0, nullptr)) << img.message;
    return d;
}

// A second judge besides libpng; the pngcheck program must be installed where the tests run.
bool pngcheck_ok(const fs::path& file) {
    return morvel::test::run_program({"pngcheck", "-q", file.string()}).status == 0;
}

std::string hex(std::string_view bytes) {
    std::ostringstream o;
    // The loop variable is unsigned so that bytes from 0x80 up give table indexes 0 to 15, not
    // negative ones: 0x89 splits into 8 and 9 and prints as "89 ".
    for (unsigned char c : bytes) o << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15] << ' ';
    std::string s = o.str();
    // Drops the space after the last byte; empty input has none to drop.
    if (!s.empty()) s.pop_back();
    return s;
}

// Widths of the runs of equal colour along the top row.
std::vector<int> stripe_widths(const Decoded& d) {
    std::vector<int> w;
    for (int x = 0; x < d.width; ++x) {
        // The x == 0 test comes first, so at() is never asked for column -1 and back() has an
        // entry to count up. Neighbouring stripes of one colour would merge into one run, so
        // callers need neighbours that differ.
        if (x == 0 || d.at(x, 0) != d.at(x - 1, 0))
            w.push_back(1);
        else
            ++w.back();
    }
    return w;
}

TEST_F(Chips, SolidChipFilesDecodeToTheColour) {
    const std::string folder = m::_swatch_folder(std::optional<Rgb>(Rgb{255, 0, 16}));
    // Each channel fills two digits, small values padded: 255, 0, 16 gives ff, 00, 10.
    ASSERT_EQ(folder, (root_ / "ff0010").string());
    for (int size : {16, 32}) {
        const fs::path f = fs::path(folder) / (std::to_string(size) + "x" + std::to_string(size) + ".png");
        EXPECT_TRUE(pngcheck_ok(f)) << f;
        const Decoded d = decode(f);
        EXPECT_EQ(d.width, size);
        EXPECT_EQ(d.height, size);
        // ASSERT stops at the first wrong pixel; EXPECT could print up to 1024 failures for one
        // chip.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) ASSERT_EQ(d.at(x, y), (Rgb{255, 0, 16})) << x << "," << y;
    }
    // The same colour given as loose channels names the same folder.
    EXPECT_EQ(m::_swatch_folder(std::vector<double>{255, 0, 16}), folder);
}

TEST_F(Chips, FileLayoutIsTheMinimalPng) {
    const std::string f16 = m::detail::png_bytes(std::vector<Rgb>(16, Rgb{1, 2, 3}), 16);
    const std::string f32 = m::detail::png_bytes(std::vector<Rgb>(32, Rgb{1, 2, 3}), 32);
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk: length 4, type 4,
    // data 13, checksum 4.
    EXPECT_EQ(hex(f16.substr(0, 33)),
              "89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52 00 00 00 10 00 00 00 10 08 02 00 00 00 90 91 68 36");
    // Width and height follow the signature, the chunk length and the type, so they start at 8 + 4
    // + 4 = 16, four bytes each with the highest first.
    EXPECT_EQ(hex(f32.substr(16, 8)), "00 00 00 20 00 00 00 20");
    // The IHDR checksum starts after 16 + 13 = 29 bytes. It covers the size fields, so it differs
    // between the two chips.
    EXPECT_EQ(hex(f32.substr(29, 4)), "FC 18 ED A3");
    for (const std::string* f : {&f16, &f32}) {
        EXPECT_EQ(hex(f->substr(f->size() - 12)), "00 00 00 00 49 45 4E 44 AE 42 60 82");
        // One IDAT chunk holding the whole zlib stream.
        const auto* u = reinterpret_cast<const unsigned char*>(f->data());
        // The chunk length is stored highest byte first. The top byte is widened before its shift,
        // since shifting it by 24 as an int could reach the sign bit.
        const std::size_t L = (std::size_t(u[33]) << 24) | (u[34] << 16) | (u[35] << 8) | u[36];
        EXPECT_EQ(f->substr(37, 4), "IDAT");
        // 57 is the 33 bytes up to the end of IHDR, 12 for IDAT's length, type and checksum, and
        // 12 for IEND. An exact match leaves no room for a further chunk.
        EXPECT_EQ(f->size(), 57 + L);
        const int size = f == &f16 ? 16 : 32;
        // The 16 spare bytes let a slightly overlong stream unpack, so that it shows up as a wrong
        // raw_len below.
        std::vector<unsigned char> raw(static_cast<std::size_t>(size) * (1 + 3 * size) + 16);
        uLongf raw_len = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &raw_len, u + 41, L), Z_OK);
        // Each row is one filter byte plus three bytes per pixel: 16 * 49 = 784 and 32 * 97 =
        // 3104.
        EXPECT_EQ(raw_len, size == 16 ? 784u : 3104u);
        // The byte that opens each row is its filter type; 0 means the pixels are stored
        // unfiltered.
        for (int y = 0; y < size; ++y) EXPECT_EQ(raw[static_cast<std::size_t>(y) * (1 + 3 * size)], 0);
    }
}

TEST_F(Chips, NeutralChipAndRejectedColours) {
    const std::string grey = m::_swatch_folder(std::optional<Rgb>{});
    EXPECT_EQ(grey, (root_ / "c8c8c8").string());
    EXPECT_EQ(m::_swatch_folder(std::vector<double>{}), grey);
    EXPECT_EQ(decode(fs::path(grey) / "16x16.png").at(5, 5), (Rgb{200, 200, 200}));

    // In turn: too few channels, too many, a fraction, one above the range, one below it.
    const std::vector<std::vector<double>> bad = {{1, 2}, {1, 2, 3, 4}, {1.5, 2, 3}, {256, 0, 0}, {-1, 0, 0}};
    for (const auto& c : bad) EXPECT_EQ(m::_swatch_folder(c), "");
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{0, 300, 0})), "");
    // The neutral chip's folder is the single entry expected, so no rejected colour left even an
    // empty folder behind.
    for (const auto& e : fs::directory_iterator(root_)) EXPECT_EQ(e.path().filename(), "c8c8c8");
}

TEST_F(Chips, ExistingFolderIsReusedUnchanged) {
    const std::string f = m::_swatch_folder(std::optional<Rgb>(Rgb{10, 20, 30}));
    ASSERT_FALSE(f.empty());
    const auto stamp16 = fs::last_write_time(fs::path(f) / "16x16.png");
    const auto stamp32 = fs::last_write_time(fs::path(f) / "32x32.png");
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{10, 20, 30})), f);
    EXPECT_EQ(fs::last_write_time(fs::path(f) / "16x16.png"), stamp16) << "a complete chip folder is not rewritten";
    EXPECT_EQ(fs::last_write_time(fs::path(f) / "32x32.png"), stamp32);
}

TEST_F(Chips, HalfMadeFolderIsMadeAgain) {
    const std::string f = m::_swatch_folder(std::optional<Rgb>(Rgb{10, 20, 30}));
    ASSERT_FALSE(f.empty());
    // The folder still exists but lacks one size, so its mere presence must not count as a
    // finished chip. The same path has to come back with both files in it.
    fs::remove(fs::path(f) / "16x16.png");
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{10, 20, 30})), f);
    EXPECT_TRUE(fs::is_regular_file(fs::path(f) / "16x16.png"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(f) / "32x32.png"));
    // An empty folder left by an interrupted run counts as no entry either.
    const std::string p = m::_palette_folder(std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}});
    ASSERT_FALSE(p.empty());
    fs::remove_all(p);
    fs::create_directory(p);
    EXPECT_EQ(m::_palette_folder(std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}), p);
    EXPECT_TRUE(fs::is_regular_file(fs::path(p) / "16x16.png"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(p) / "32x32.png"));
}

TEST_F(Chips, PaletteStripesFollowTheFloorDivision) {
    struct Case {
        int colours;
        std::vector<int> w16, w32;
    };
    // The widths match giving column x the colour x * n / size, rounded down. With 3 colours on 16
    // pixels, columns 0 to 5 get index 0 (5 * 3 / 16 = 0), 6 to 10 index 1 and 11 to 15 index 2,
    // hence 6, 5, 5.
    const Case cases[] = {{1, {16}, {32}},
                          {2, {8, 8}, {16, 16}},
                          {3, {6, 5, 5}, {11, 11, 10}},
                          {4, {4, 4, 4, 4}, {8, 8, 8, 8}},
                          {5, {4, 3, 3, 3, 3}, {7, 6, 7, 6, 6}}};
    // All five differ, so stripe_widths sees each stripe as a run of its own.
    const std::vector<Rgb> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    for (const auto& c : cases) {
        const std::vector<Rgb> colours(palette.begin(), palette.begin() + c.colours);
        const std::string folder = m::_palette_folder(colours);
        ASSERT_FALSE(folder.empty()) << c.colours;
        const Decoded d16 = decode(fs::path(folder) / "16x16.png");
        const Decoded d32 = decode(fs::path(folder) / "32x32.png");
        EXPECT_TRUE(pngcheck_ok(fs::path(folder) / "32x32.png"));
        EXPECT_EQ(stripe_widths(d16), c.w16) << c.colours << " colours";
        EXPECT_EQ(stripe_widths(d32), c.w32) << c.colours << " colours";
        // The bottom left pixel checks that the first stripe reaches the last row, which
        // stripe_widths does not look at.
        EXPECT_EQ(d16.at(0, 15), colours.front());
        EXPECT_EQ(d32.at(31, 0), colours.back()) << "stripes run left to right in list order";
    }
}

TEST_F(Chips, PaletteKeysAndEmptyPalettes) {
    EXPECT_EQ(m::_palette_folder(std::vector<std::optional<Rgb>>{}), "");
    EXPECT_EQ(m::_palette_folder(std::vector<std::optional<Rgb>>{std::nullopt, std::nullopt}), "");
    // "p" is the folder name prefix with no colour code after it, the name an empty palette would
    // get.
    EXPECT_FALSE(fs::exists(root_ / "p"));
    const std::string two = m::_palette_folder(
        std::vector<std::optional<Rgb>>{Rgb{200, 200, 200}, std::nullopt, Rgb{10, 20, 30}});
    // The name is "p" and the codes joined in list order, with the missing colour leaving no gap:
    // c8c8c8, then 10, 20, 30 as 0a141e.
    EXPECT_EQ(fs::path(two).filename(), "pc8c8c80a141e");
    EXPECT_EQ(stripe_widths(decode(fs::path(two) / "16x16.png")), (std::vector<int>{8, 8}));
    EXPECT_EQ(fs::path(m::_palette_folder(std::vector<Rgb>{{10, 20, 30}})).filename(), "p0a141e")
        << "a one-colour palette never shares the finish chip's folder";
    // tmp_ exists and can be written to, so the absent files checked below show that the arguments
    // were refused before any file was opened.
    EXPECT_THROW(m::_png_stripes(tmp_ / "x.png", {}, 16), std::invalid_argument);
    EXPECT_THROW(m::_png_solid(tmp_ / "y.png", 0, 256, 0, 16), std::invalid_argument);
    EXPECT_FALSE(fs::exists(tmp_ / "x.png"));
    EXPECT_FALSE(fs::exists(tmp_ / "y.png"));
}

TEST_F(Chips, CacheFolderIsPrivateAndNeverBorrowed) {
    ASSERT_FALSE(m::_swatch_folder(std::optional<Rgb>(Rgb{1, 1, 1})).empty());
    struct stat st {};
    // lstat describes the entry itself, so a link in its place would not pass for the folder it
    // points to.
    ASSERT_EQ(::lstat(root_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A folder left open to others is narrowed to the owner.
    ::chmod(root_.c_str(), 0777);
    // Each step asks for a colour not used before, so a chip folder made earlier cannot supply the
    // answer.
    ASSERT_FALSE(m::_swatch_folder(std::optional<Rgb>(Rgb{2, 2, 2})).empty());
    ASSERT_EQ(::lstat(root_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symbolic link in place of the folder is not followed.
    fs::remove_all(root_);
    // The target is an ordinary folder of the same user, which leaves the link itself as the
    // reason for the refusal.
    fs::create_directory(tmp_ / "elsewhere");
    fs::create_directory_symlink(tmp_ / "elsewhere", root_);
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{3, 3, 3})), "");
    EXPECT_TRUE(fs::is_empty(tmp_ / "elsewhere"));
}

TEST_F(Chips, FolderOwnedByAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    // The cache folder is made by hand so that it already has a foreign owner at the first chip
    // call.
    fs::create_directory(root_);
    ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{4, 4, 4})), "");
    EXPECT_FALSE(fs::exists(root_ / "040404"));
    // A chip folder planted by another user inside our own cache is refused too.
    fs::remove_all(root_);
    // The cache folder is made anew by the code under test and so belongs to the current user; the
    // refusal below can then come only from the chip folder inside it.
    ASSERT_FALSE(m::_swatch_folder(std::optional<Rgb>(Rgb{5, 5, 5})).empty());
    // 060606 is the code of the colour asked for below, so the planted folder sits exactly where
    // that chip would go.
    fs::create_directory(root_ / "060606");
    ASSERT_EQ(::chown((root_ / "060606").c_str(), 65534, 65534), 0);
    EXPECT_EQ(m::_swatch_folder(std::optional<Rgb>(Rgb{6, 6, 6})), "");
}

TEST(ThemePalette, FirstFourDistinctChipColoursInKeyOrder) {
    using morvel::constants::ThemeSettings;
    EXPECT_TRUE(m::_theme_palette_rgbs(std::nullopt).empty());
    // Both keys belong to the palette, but neither value yields a chip colour, so the list stays
    // empty and gets no neutral grey.
    EXPECT_TRUE(m::_theme_palette_rgbs(ThemeSettings{{"front_finish", "Natural Wood"},
                                                     {"carcass_finish", "No Such Finish"}})
                    .empty());
    // The eight keys cover each way to be passed over: a repeated colour, an unknown finish, no
    // value, and a finish without a chip. Four colours remain, which just fills the default limit.
    const ThemeSettings t = {
        {"front_finish", "Supermatt White"},       {"upper_front_finish", "Gloss Ice White"},  // same colour
        {"tall_front_finish", "Unknown"},          {"glass_interior_finish", std::nullopt},
        {"open_interior_finish", "Oak Ebony"},     {"counter_finish", "Marble Calacatta White"},  // no chip entry
        {"backsplash_finish", "Supermatt Black"},  {"carcass_finish", "Supermatt Grey"},
    };
    EXPECT_EQ(m::_theme_palette_rgbs(t), (std::vector<Rgb>{{255, 255, 255}, {34, 28, 20}, {0, 0, 0}, {137, 137, 137}}));
    // The limit counts colours kept, not keys looked at: the second one comes from the fifth key.
    EXPECT_EQ(m::_theme_palette_rgbs(t, 2), (std::vector<Rgb>{{255, 255, 255}, {34, 28, 20}}));
}

}  // namespace
