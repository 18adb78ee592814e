// CTest label: shop_road
#include "morvel/shell/shop_road.h"

#include <gtest/gtest.h>

#include "host/core/application.h"
#include "host/core/controls.h"
#include "host/fusion/exchange.h"
#include "testing/testing.h"
#include "util/text.h"

namespace {

namespace road = morvel::shop_road;
using road::Start;

// Where the loading step starts from what a design holds: the nest as it
// stands before anything else (its bodies and sketches came with it), built
// bodies before the sketches they were built from (never built twice), and
// a design with neither is refused.
TEST(ShopRoad, StartsFromWhatTheDesignHolds) {
    struct Case {
        road::Contents c;
        Start start;
        bool refused;
    };
    const Case cases[] = {
        {{.drawn_profiles = 15, .built_bodies = 0, .nested_boards = 0}, Start::build, false},
        {{.drawn_profiles = 15, .built_bodies = 181, .nested_boards = 0}, Start::take, false},
        {{.drawn_profiles = 0, .built_bodies = 3, .nested_boards = 0}, Start::take, false},
        {{.drawn_profiles = 15, .built_bodies = 181, .nested_boards = 18}, Start::take_nest, false},
        {{.drawn_profiles = 0, .built_bodies = 0, .nested_boards = 2}, Start::take_nest, false},
        {{.drawn_profiles = 0, .built_bodies = 0, .nested_boards = 0}, Start::build, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.c.drawn_profiles << " drawn, " << k.c.built_bodies << " built, "
                                          << k.c.nested_boards << " nested");
        const auto plan = road::plan_loading(k.c);
        EXPECT_EQ(plan.refusal.empty(), !k.refused) << plan.refusal;
        if (!k.refused) {
            EXPECT_EQ(plan.start, k.start);
        }
    }
}

// The job's name: the design's own (its root's, as `build` writes it),
// else the file's stem before ".morvel.json"; a built design that names
// itself opens under its name, any other as the host's "Untitled".
TEST(ShopRoad, TheJobIsNamedAfterTheDrawnDesign) {
    host::test::reset();
    auto app = host::core::Application::get();
    app->documents()->add();
    auto design = host::fusion::Design::cast(app->activeProduct());
    ASSERT_TRUE(design);
    const std::pair<const char*, const char*> stems[] = {
        {"smith.morvel.json", "smith"}, {"/jobs/Jones Kitchen.MORVEL.JSON", "Jones Kitchen"},
        {"plan.json", "plan"},          {"notes", "notes"},
        {".morvel.json", ".morvel"},
    };
    for (const auto& [file, name] : stems) EXPECT_EQ(road::job_name(design, file), name) << file;

    morvel::test::TempDir dir("job_name");
    host::fusion::saveDesign(design, dir / "older.morvel.json");  // no name of its own
    road::name_design(design, "smith.morvel.json");
    EXPECT_EQ(design->rootComponent()->name(), "smith");
    EXPECT_EQ(app->activeDocument()->name(), "smith");
    EXPECT_EQ(road::job_name(design, "kitchen.morvel.json"), "smith");  // its own name wins
    host::fusion::saveDesign(design, dir / "kitchen.morvel.json");

    EXPECT_EQ(host::fusion::openDesign(dir / "kitchen.morvel.json")->name(), "smith");
    const auto older = host::fusion::openDesign(dir / "older.morvel.json");
    EXPECT_TRUE(util::startswith(older->name(), "Untitled")) << older->name();
    EXPECT_EQ(road::job_name(host::fusion::Design::cast(app->activeProduct()), dir / "older.morvel.json"), "older");
    host::test::reset();
}

}  // namespace
