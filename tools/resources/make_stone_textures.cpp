// Paints the stone pictures of the finish catalogue as seamless JPEG tiles:
// marble veins, onyx waves, travertine bands with pores and granite grain,
// each centred on the catalogue's median tone so that the picture's median
// matches the colour its drop-down chip shows.
//
//     make_stone_textures <folder>    (writes one <file> per stone picture)
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "morvel/pure/finish_catalog/finish_catalog.h"
#include "util/random.h"

namespace fc = morvel::finish_catalog;

namespace {

constexpr int kSize = 512;
constexpr int kCells = 8;  // noise lattice cells per tile edge (periodic)

// Periodic value noise on a lattice of `cells` cells per tile.
class Noise {
public:
    Noise(util::Random& rng, int cells) : cells_(cells), v_(static_cast<std::size_t>(cells * cells)) {
        for (auto& x : v_) x = rng.random() * 2.0 - 1.0;
    }
    // u, v in [0, 1): one tile.
    double at(double u, double v) const {
        const double x = u * cells_, y = v * cells_;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = smooth(x - x0), fy = smooth(y - y0);
        auto g = [&](int i, int j) {
            i = ((i % cells_) + cells_) % cells_;
            j = ((j % cells_) + cells_) % cells_;
            return v_[static_cast<std::size_t>(j * cells_ + i)];
        };
        const double a = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * fx;
        const double b = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    int cells_;
    std::vector<double> v_;
};

// Fractal sum of periodic noise octaves, roughly in [-1, 1].
struct Fbm {
    std::vector<Noise> octaves;
    Fbm(util::Random& rng, int count) {
        for (int i = 0; i < count; ++i) octaves.emplace_back(rng, kCells << i);
    }
    double at(double u, double v) const {
        double sum = 0, amp = 0.5;
        for (const auto& o : octaves) {
            sum += amp * o.at(u, v);
            amp *= 0.5;
        }
        return sum;
    }
};

// Brightness offset (-1..1, 0 = median tone) of one pixel for a stone kind.
double pattern(const std::string& kind, const std::string& name, const Fbm& f, const Fbm& g, util::Random& rng,
               double u, double v) {
    const double two_pi = 2 * std::numbers::pi;
    if (kind == "granite") {
        // Grain: fine speckles of dark and light crystals over a mottled ground.
        const double ground = 0.25 * f.at(u, v);
        const double r = rng.random();
        if (r < 0.10) return -0.9 + 0.3 * rng.random();
        if (r < 0.18) return 0.6 + 0.3 * rng.random();
        return ground + 0.15 * g.at(u, v);
    }
    if (kind == "travertine") {
        // Horizontal bands with small dark pores.
        const double band = std::sin(two_pi * (3 * v + 0.35 * f.at(u, v)));
        if (rng.random() < 0.004) return -0.8;
        return 0.35 * band + 0.15 * g.at(u, v);
    }
    // Marble and onyx: thin veins along a turbulent diagonal; onyx waves wider.
    const bool onyx = name.find("Onyx") != std::string::npos;
    const double phase = two_pi * ((onyx ? 2 : 1) * (u + v) + (onyx ? 0.8 : 1.6) * f.at(u, v));
    const double s = std::fabs(std::sin(phase));
    const double vein = onyx ? std::pow(s, 0.6) : std::pow(s, 0.15);
    return -0.8 * (1 - vein) + 0.1 * g.at(u, v);
}

bool write_jpeg(const std::filesystem::path& path, const std::vector<unsigned char>& rgb) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kSize;
    c.image_height = kSize;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(c.next_scanline) * kSize * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "resources/stone";
    std::filesystem::create_directories(folder);
    std::uint64_t seed = 1;
    for (const auto& stone : fc::stone_textures()) {
        util::Random rng(seed++);
        const Fbm f(rng, 4), g(rng, 3);
        // Brightness offsets, then shifted so that their median is 0: the
        // picture's median channel values are then the catalogue tone.
        std::vector<double> off(static_cast<std::size_t>(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                off[static_cast<std::size_t>(y) * kSize + x] =
                    pattern(stone.kind, stone.name, f, g, rng, double(x) / kSize, double(y) / kSize);
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        const int tone = stone.rgb[0] + stone.rgb[1] + stone.rgb[2];
        // Dark stones show light veins, light stones dark ones.
        const double contrast = tone > 450 ? 55.0 : tone < 300 ? -90.0 : 40.0;
        std::vector<unsigned char> rgb(off.size() * 3);
        for (std::size_t i = 0; i < off.size(); ++i)
            for (int ch = 0; ch < 3; ++ch) {
                const double v = stone.rgb[ch] + contrast * (off[i] - median);
                rgb[i * 3 + ch] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
            }
        const auto path = folder / stone.file;
        if (!write_jpeg(path, rgb)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
