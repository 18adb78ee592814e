// CTest label: fuzz
// The imagery targets once over their seeds, among them the wide scenes
// whose viewpoint search once grew with the square of the span.
#include <gtest/gtest.h>

#include <string>

#include "targets.h"
#include "testing/testing.h"
#include "util/files.h"

namespace {

void replay(const std::string& name) {
    const morvel::fuzz::Target* target = nullptr;
    for (const auto& t : morvel::fuzz::targets())
        if (t.name == name) target = &t;
    ASSERT_TRUE(target) << "no fuzz target " << name;
    const auto seeds = morvel::test::files_in(morvel::test::source_path("fuzz/seeds/" + name));
    ASSERT_FALSE(seeds.empty()) << "fuzz/seeds/" << name << " holds no seed";
    for (const auto& f : seeds) {
        SCOPED_TRACE(f.string());
        const std::string bytes = util::read_file(f);
        EXPECT_EQ(target->entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

TEST(FuzzSeeds, CameraScene) { replay("camera_scene"); }
TEST(FuzzSeeds, CameraPoints) { replay("camera_points"); }
TEST(FuzzSeeds, RenderSettings) { replay("render_settings"); }
TEST(FuzzSeeds, RenderAnswer) { replay("render_answer"); }
TEST(FuzzSeeds, ImageSizes) { replay("image_sizes"); }

}  // namespace
