// CTest label: camera_planner
// Whole scenes through the planner: the layout each fixture kitchen reads as
// and the walk-through planned on it, against golden texts.
#include <gtest/gtest.h>

#include "morvel/pure/camera/camera_notes.h"
#include "morvel/pure/camera/test_support_camera.h"
#include "testing/testing.h"

namespace cam = morvel::camera;

namespace {

// Joins the analysed layout and the shots planned on it into one text, so that a golden difference
// shows whether the analysis moved or only the planner did. The shots are planned with the default
// options.
std::string plan_text(const cam::test::Scene& scene) {
    const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
    const auto shots = cam::shot_plan(layout);
    return cam::dump_layout(layout) + "\n== shots\n" + cam::dump_shots(shots) + "\n";
}

TEST(CameraScenes, GoldenLayoutsAndShotLists) {
    for (const auto& scene : cam::test::all_scenes()) {
        const std::string text = plan_text(scene);
        // The second text is worked out from the boxes again, which would expose state carried
        // over between calls.
        EXPECT_EQ(text, plan_text(scene)) << scene.name << ": the same boxes give the same plan";
        // The file name comes from the scene's name, so a scene added to all_scenes needs a golden
        // file of its own.
        EXPECT_EQ(morvel::test::golden_diff("src/morvel/imagery/testdata/camera_" + scene.name + ".golden", text), "")
            << scene.name;
    }
}

TEST(CameraScenes, ShapesAndCamerasOutOfTheCarcasses) {
    // Looked up with at(), which throws for a name that is not listed: a new scene must be added
    // here as well. An island does not change the type, so "island" reads as "straight", and walls
    // alone read as "empty".
    const std::map<std::string, std::string> types = {
        {"straight", "straight"}, {"l", "l"},         {"u", "u"},         {"galley", "galley"},  {"island", "straight"},
        {"multi", "multi"},       {"empty", "empty"}, {"walls", "empty"}, {"grouped", "straight"}};
    for (const auto& scene : cam::test::all_scenes()) {
        const cam::Layout layout = cam::analyze_scene(scene.boxes, scene.names);
        EXPECT_EQ(layout.type, types.at(scene.name)) << scene.name;
        // No camera of the walk stands inside a cabinet's footprint.
        for (const auto& shot : cam::shot_plan(layout)) {
            // These two are orthographic views placed from the room's size, not places to stand;
            // the plan's eye hangs over the room's centre, where an island may well be.
            if (shot.kind == "plan" || shot.kind == "dollhouse") continue;
            for (const auto& r : layout.runs)
                EXPECT_FALSE(cam::point_in_rect(cam::xy(shot.eye), r->rect)) << scene.name << " " << shot.name;
            for (const auto& r : layout.islands)
                EXPECT_FALSE(cam::point_in_rect(cam::xy(shot.eye), r->rect)) << scene.name << " " << shot.name;
        }
    }
    EXPECT_EQ(cam::analyze_scene(cam::test::island_and_wall().boxes).islands.size(), 1u);
    // The grouped kitchen is one box the health check names.
    const auto g = cam::test::grouped();
    // The names go in with the boxes because the second message quotes one of them. The lists are
    // compared whole, so the order of the messages counts too.
    const cam::Layout grouped = cam::analyze_scene(g.boxes, g.names);
    const std::vector<std::string> expected{"run N is 300 cm DEEP \u2014 that is not a wall of cabinets, so its front line "
                                       "(and the room) will be wrong",
                                       "1 box(es) have a kitchen-sized footprint and were NOT treated as cabinets: Kitchen"};
    EXPECT_EQ(cam::health(grouped, {}), expected);
}

}  // namespace
