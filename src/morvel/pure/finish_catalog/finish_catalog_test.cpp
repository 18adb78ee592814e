// CTest label: finishes
#include "morvel/pure/finish_catalog/finish_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "testing/testing.h"
#include "util/files.h"

namespace fc = morvel::finish_catalog;

namespace {

// The expected counts 16, 7, 8, 9, 33 and 9 add up to the 82 entries, so adding or removing a
// finish means changing the total, the run list and the kind counts below together.
TEST(FinishCatalog, CollectionsInOrderWithTheirCounts) {
    auto all = fc::finishes();
    // An ASSERT rather than an EXPECT: front() and back() on an empty list would be undefined, so
    // the test has to stop here.
    ASSERT_EQ(all.size(), 82u);
    EXPECT_EQ(all.front().name, "Supermatt White");
    EXPECT_EQ(all.front().ref, "AF10");
    EXPECT_EQ(all.front().collection, "supermatt");
    EXPECT_EQ(all.back().name, "Oak Ebony");
    EXPECT_EQ(all.back().ref, "VM506");
    EXPECT_EQ(all.back().collection, "oak");

    // Run-length encodes the collections. A new run opens whenever the collection differs from the
    // previous entry's, so a collection split over two places would show up twice and fail the
    // comparison, which a plain count per collection would not notice.
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& f : all) {
        if (runs.empty() || runs.back().first != f.collection) runs.emplace_back(f.collection, 0);
        ++runs.back().second;
    }
    const std::vector<std::pair<std::string, int>> want = {{"supermatt", 16}, {"ecomatt", 7}, {"gloss", 8},
                                                           {"acrylic", 9},    {"pvc", 33},    {"oak", 9}};
    EXPECT_EQ(runs, want);

    std::map<std::string, int> kinds;
    std::set<std::string> lower_names;
    std::set<fc::Rgb> colours;
    for (const auto& f : all) {
        // The kinds cut across the collections: 11 entries are wood although the oak collection
        // holds 9, so kind cannot be derived from collection.
        ++kinds[f.kind];
        std::string l = f.name;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, and plain char may be signed.
        for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lower_names.insert(l);
        colours.insert(f.rgb);
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"solid", 63}, {"metallic", 3}, {"sparkle", 4}, {"wood", 11},
                                                  {"stone", 1}}));
    EXPECT_EQ(lower_names.size(), 82u) << "names are unique regardless of case";
    EXPECT_EQ(colours.size(), 72u) << "colours are shared, so nothing may be keyed by colour";
    EXPECT_EQ(fc::swatch_rgb().size(), 82u);
    EXPECT_EQ(fc::render_rgb().size(), 82u);
}

// Nine light finishes are pulled down to 248 and seven blacks are raised to 16. Each channel is
// held on its own: for Gloss Sand Beige just red ends at the upper bound, while 247 and 234
// already lie inside the range.
TEST(FinishCatalog, RenderColourClampsExactlyTheSixteenExtremes) {
    const std::map<std::string, fc::Rgb> want = {
        {"Supermatt White", {248, 248, 248}},   {"Gloss Ice White", {248, 248, 248}},
        {"Acrylic Gloss White", {248, 248, 248}}, {"Acrylic Matt White", {248, 248, 248}},
        {"PVC Matt White", {248, 248, 248}},    {"Supermatt Milk", {248, 248, 248}},
        {"Ecomatt Snow", {248, 248, 248}},      {"Gloss Sand Beige", {248, 247, 234}},
        {"PVC Matt Cream", {248, 242, 212}},    {"Supermatt Black", {16, 16, 16}},
        {"Ecomatt Black", {16, 16, 16}},        {"Gloss Carbon Black", {16, 16, 16}},
        {"Acrylic Gloss Black", {16, 16, 16}},  {"Acrylic Matt Black", {16, 16, 16}},
        {"PVC Gloss Black", {16, 16, 16}},      {"PVC Gloss Jet Black", {16, 16, 16}},
    };
    // Collects the entries whose render colour differs from the measured one. Comparing whole maps
    // catches both a missing clamp and a finish that is altered without being listed.
    std::map<std::string, fc::Rgb> changed;
    for (const auto& f : fc::finishes())
        if (f.render_rgb != f.rgb) changed[f.name] = f.render_rgb;
    EXPECT_EQ(changed, want);
    // Truncation comes before the range check: 12.9 becomes 12 and is raised to 16, 100.5 becomes
    // 100 and stays, 300 is cut to 248.
    EXPECT_EQ(fc::_clamp(std::vector<double>{12.9, 100.5, 300}), (std::vector<int>{16, 100, 248}));
    // Past int's range or no number at all: held at the ends, never an undefined cast.
    EXPECT_EQ(fc::_clamp(std::vector<double>{1e308, -1e308, std::nan("")}), (std::vector<int>{248, 16, 16}));
}

// Whatever spelling is asked for, the entry comes back with its catalogue spelling, so callers can
// store the returned name instead of the text they passed in.
TEST(FinishCatalog, LookupExactThenCaseAndBlanksInsensitive) {
    ASSERT_TRUE(fc::lookup("Oak Ebony"));
    EXPECT_EQ(fc::lookup("Oak Ebony")->ref, "VM506");
    EXPECT_EQ(fc::lookup("OAK EBONY")->name, "Oak Ebony");
    // Blanks are stripped at both ends and include the tab; the single space inside the name still
    // has to match.
    EXPECT_EQ(fc::lookup("  oak ebony \t")->name, "Oak Ebony");
    EXPECT_FALSE(fc::lookup(""));
    EXPECT_FALSE(fc::lookup(std::nullopt));
    EXPECT_FALSE(fc::lookup("Granite Steel Grey")) << "stone pictures are not finishes";
    // Order codes stay texts.
    EXPECT_EQ(fc::lookup("Oak Natural")->ref, "VM000");
    EXPECT_EQ(fc::lookup("Gloss Ice White")->ref, "9513");
}

TEST(FinishCatalog, StonePicturesAndItems) {
    auto by_name = fc::stone_by_name();
    ASSERT_EQ(by_name.size(), 10u);
    // tile_cm is an optional, and an empty one never equals a number, so this also checks that
    // each picture has its tile size set.
    for (const auto& [name, e] : by_name) EXPECT_EQ(e.tile_cm, 100.0) << name;
    // stone_by_name gives a vector of pairs in picture order, not a map, hence the linear search
    // by key.
    auto onyx = std::find_if(by_name.begin(), by_name.end(), [](auto& p) { return p.first == "Onyx Silver Wave"; });
    // Has to stop the test on failure, since the next lines dereference the iterator.
    ASSERT_NE(onyx, by_name.end());
    EXPECT_EQ(onyx->second.kind, "marble");
    EXPECT_EQ(onyx->second.file, "onyx015.jpg");

    EXPECT_EQ(fc::stone_items().front(), (std::pair<std::string, fc::Rgb>{"Marble Calacatta White", {244, 243, 242}}));
    EXPECT_EQ(fc::finish_items().front(), (std::pair<std::string, fc::Rgb>{"Supermatt White", {255, 255, 255}}))
        << "items carry the measured colour, not the render colour";
    // Finish names and stone names must not overlap: a match hands back just a name, which has to
    // tell by itself which of the two lists it belongs to.
    std::set<std::string> finish_names;
    for (auto& n : fc::names()) finish_names.insert(n);
    for (auto& n : fc::stone_names()) EXPECT_FALSE(finish_names.count(n)) << n;
}

TEST(FinishCatalog, EveryStonePictureShipsAsAJpeg) {
    const auto folder = std::filesystem::path(MORVEL_SOURCE_DIR) / "resources" / "stone";
    for (const auto& s : fc::stone_textures()) {
        const auto bytes = util::read_file(folder / s.file);
        // Guards the substr calls below: on an empty file, size() - 2 would wrap round to a huge
        // offset and substr would throw.
        ASSERT_GT(bytes.size(), 4u) << s.file;
        // A JPEG opens with the start-of-image marker FF D8, followed by the FF that begins the
        // next marker.
        EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF", 3)) << s.file;
        // FF D9 is the end-of-image marker, so a picture that was cut short fails here even though
        // its beginning is intact.
        EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\xFF\xD9", 2)) << s.file;
    }
}

// Overwrites the first element of each returned list, then asks again and reads the same element,
// so an edit that leaked into shared data would show.
TEST(FinishCatalog, ResultsAreFreshCopies) {
    auto a = fc::finishes();
    a[0].name = "changed";
    a[0].rgb = {1, 2, 3};
    auto s = fc::stone_textures();
    s[0].file = "x.jpg";
    EXPECT_EQ(fc::finishes()[0].name, "Supermatt White");
    EXPECT_EQ(fc::finishes()[0].rgb, (fc::Rgb{255, 255, 255}));
    EXPECT_EQ(fc::stone_textures()[0].file, "marble021.jpg");
}

// ---- colour arithmetic ----------------------------------------------------------

void expect_lab(const fc::Lab& got, const fc::Lab& want, double tol) {
    // EXPECT keeps going after a failure, so one run reports all three components that are off.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// Covers the two ends of the scale, a saturated colour, a mid grey, both segments of the sRGB
// curve, values beyond 255 and a wrong component count.
TEST(ColourDifference, SrgbToLab) {
    auto black = fc::srgb_to_lab(fc::Srgb{0, 0, 0});
    // Compared exactly, with no tolerance: the constant offsets in the conversion have to cancel
    // to zero for black.
    EXPECT_EQ(black, (fc::Lab{0.0, 0.0, 0.0}));
    auto white = fc::srgb_to_lab(fc::Srgb{255, 255, 255});
    EXPECT_NEAR(white[0], 100.0, 1e-9);
    // Neutral colours do not land exactly on zero a and b; white keeps 0.0053 and -0.0104, and the
    // grey 128 below keeps a smaller remainder with the same signs.
    EXPECT_NEAR(white[1], 0.0053, 5e-5);
    EXPECT_NEAR(white[2], -0.0104, 5e-5);
    expect_lab(fc::srgb_to_lab(fc::Srgb{255, 0, 0}), {53.2329, 80.1093, 67.2201}, 5e-5);
    expect_lab(fc::srgb_to_lab(fc::Srgb{128, 128, 128}), {53.5850, 0.0032, -0.0062}, 5e-5);
    // 10 lies on the linear segment, 11 on the power segment.
    EXPECT_NEAR(fc::srgb_to_lab(fc::Srgb{10, 10, 10})[0], 116.0 * (7.787 * (10 / 255.0 / 12.92) + 16.0 / 116.0) - 16.0,
                1e-9);
    // Channels above 255 are not cut off, so the lightness may exceed 100.
    EXPECT_GT(fc::srgb_to_lab(fc::Srgb{300, 300, 300})[0], 100.0);
    // The vector overload has to check the count at run time; with the array overload the type
    // already fixes it at three.
    EXPECT_THROW(fc::srgb_to_lab(std::vector<double>{1, 2}), std::invalid_argument);
}

// Sharma, Wu and Dalal (2005), the published CIEDE2000 test data: 34 pairs.
struct SharmaPair {
    fc::Lab a, b;
    double de;
};
// Pairs 7 and 8 are the same colours swapped. Pairs 9 to 12 move one b component from 0.0009 to
// 0.0012, and the result jumps from 7.1792 to 7.2195 between pairs 10 and 11: there the two hues
// pass 180 degrees apart and the mean hue flips to the opposite side. Such rows catch errors in
// the hue averaging that ordinary colours do not reveal.
const SharmaPair kSharma[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(ColourDifference, PublishedReferencePairsToFourDecimals) {
    // A row lost from or added to the table stops the build instead of quietly changing the
    // coverage.
    static_assert(std::size(kSharma) == 34);
    int i = 0;
    for (const auto& p : kSharma) {
        ++i;
        const double d = fc::delta_e2000_lab(p.a, p.b);
        // Rounding to four decimals first makes an exact comparison possible: a whole number
        // divided by 1e4 gives the same double as the four-decimal literal in the table.
        EXPECT_EQ(std::round(d * 1e4) / 1e4, p.de) << "pair " << i << " gave " << d;
        EXPECT_DOUBLE_EQ(fc::delta_e2000_lab(p.b, p.a), d) << "pair " << i << " is symmetric";
    }
    const fc::Lab c{37.82, 12.34, -56.78};
    EXPECT_EQ(fc::delta_e2000_lab(c, c), 0.0);
    // Black and white differ in lightness by 100 around a mean of 50, where the CIEDE2000
    // lightness weight is 1, so the result is 100. The tolerance absorbs the small a and b
    // remainder of white.
    EXPECT_NEAR(fc::delta_e2000(fc::Srgb{0, 0, 0}, fc::Srgb{255, 255, 255}), 100.0, 1e-3);
}

// ---- ranking and matching ---------------------------------------------------------

TEST(FinishMatching, NearestSizesFiltersAndTies) {
    // This is the measured colour of Supermatt Grey, which is why the top hit further down has a
    // distance of exactly 0.
    const fc::Srgb grey{137, 137, 137};
    EXPECT_EQ(fc::nearest(grey).size(), 1u);
    // Counts below one are treated as one, and a count larger than the pool gives the whole pool.
    EXPECT_EQ(fc::nearest(grey, {.n = 0}).size(), 1u);
    EXPECT_EQ(fc::nearest(grey, {.n = -3}).size(), 1u);
    EXPECT_EQ(fc::nearest(grey, {.n = 500}).size(), 82u);

    auto top = fc::nearest(grey);
    EXPECT_EQ(fc::entry_name(top[0].second), "Supermatt Grey");
    EXPECT_EQ(top[0].first, 0.0);

    // An empty set is not the same as no set: it admits no kind at all, so the result is empty
    // although at least one entry was asked for.
    EXPECT_TRUE(fc::nearest(grey, {.kinds = std::set<std::string>{}}).empty());
    auto pics = fc::nearest(grey, {.kinds = std::set<std::string>{}, .collections = std::set<std::string>{"gloss"},
                                   .include_stone = true, .n = 100});
    // Both filters apply to flat finishes alone. No kind is admitted and the collection is gloss,
    // yet all ten pictures come through because include_stone was set.
    ASSERT_EQ(pics.size(), 10u);
    for (const auto& [d, e] : pics) EXPECT_EQ(fc::entry_collection(e), "stone");

    // Equal colours tie and keep catalogue order.
    auto whites = fc::nearest(fc::Srgb{255, 255, 255}, {.n = 5});
    std::vector<std::string> got;
    for (auto& [d, e] : whites) got.push_back(fc::entry_name(e));
    EXPECT_EQ(got, (std::vector<std::string>{"Supermatt White", "Gloss Ice White", "Acrylic Gloss White",
                                             "Acrylic Matt White", "PVC Matt White"}));

    auto woods = fc::nearest(grey, {.kinds = std::set<std::string>{"wood"}, .collections = std::set<std::string>{"oak"},
                                    .n = 100});
    // An entry has to pass both filters: of the 11 wood finishes, the 9 in the oak collection
    // remain.
    EXPECT_EQ(woods.size(), 9u);
}

TEST(FinishMatching, IsMatt) {
    struct Case {
        std::optional<std::string> name, collection;
        bool matt;
    };
    // The word is matched in any case but must stand alone between blanks, so Matte, Mattress and
    // Matt-Black do not count. The collection is compared exactly: Supermatt with a capital is not
    // the collection supermatt, and the name Supermatt Grey holds the letters just inside a longer
    // word.
    const Case cases[] = {
        {"Anything", "supermatt", true}, {"Gloss", "ecomatt", true},       {"PVC Matt White", "pvc", true},
        {"Matt", std::nullopt, true},    {"Panel MATT", std::nullopt, true}, {"panel matt", std::nullopt, true},
        {"Matte Black", "pvc", false},   {"Mattress", std::nullopt, false}, {"Gloss Matt-Black", "gloss", false},
        {std::nullopt, std::nullopt, false}, {"Supermatt Grey", "Supermatt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fc::is_matt(c.name, c.collection), c.matt) << c.name.value_or("<none>") << " / "
                                                              << c.collection.value_or("<none>");
}

// Builds an entry for the hand-written rankings below. The colours stay zero, which does no harm
// because each ranking states its distances itself.
fc::PoolEntry flat(std::string name, std::string collection) {
    fc::FinishEntry e;
    e.name = std::move(name);
    e.collection = std::move(collection);
    e.kind = "solid";
    return e;
}

TEST(FinishMatching, FlatChoicePrefersMattWithinTheTieWindow) {
    using fc::detail::choose_flat;
    // The gap between the two is 0.45, so a tie of 0.5 lets the matt entry replace the gloss one
    // and a tie of 0.4 does not. The limit is applied to the nearest entry, 6.3, and not to its
    // replacement at 6.75.
    const fc::Ranked ranked = {{6.3, flat("Gloss A", "gloss")}, {6.75, flat("Supermatt B", "supermatt")}};
    EXPECT_EQ(choose_flat(ranked, 6.5, 0.5), (fc::Match{"Supermatt B", 6.75})) << "a matt substitute may pass limit";
    EXPECT_EQ(choose_flat(ranked, 6.5, 0.4), (fc::Match{"Gloss A", 6.3})) << "outside the tie window";
    // The limit itself is still accepted; the next line goes just past it and gets no match.
    EXPECT_EQ(choose_flat({{6.5, flat("Gloss A", "gloss")}}, 6.5, 0.5), (fc::Match{"Gloss A", 6.5}));
    EXPECT_EQ(choose_flat({{6.5000001, flat("Gloss A", "gloss")}}, 6.5, 0.5), std::nullopt);
    EXPECT_EQ(choose_flat({}, 6.5, 0.5), std::nullopt);
    // The window accepts best + tie exactly; the first matt entry met wins.
    const fc::Ranked window = {{1.0, flat("Gloss A", "gloss")},
                               {1.25, flat("Gloss C", "gloss")},
                               {1.5, flat("PVC Matt D", "pvc")},
                               {1.5, flat("Supermatt E", "supermatt")}};
    // The window ends at 1.0 + 0.5 = 1.5, and these values are exact in binary, so the edge is hit
    // precisely. Gloss C is nearer but not matt and is passed over; of the two matt entries at 1.5
    // the earlier one is taken.
    EXPECT_EQ(choose_flat(window, 6.5, 0.5), (fc::Match{"PVC Matt D", 1.5}));
}

TEST(FinishMatching, LibraryMatchOnTheCatalogue) {
    // A matt entry's own colour returns it at 0.
    EXPECT_EQ(fc::library_match(fc::to_srgb({213, 211, 210})), (fc::Match{"Supermatt Light Grey", 0.0}));
    // A gloss colour: the nearest matt entry within 0.5 replaces it, else it stays.
    auto m = fc::library_match(fc::to_srgb({190, 189, 188}));  // Gloss Urban Grey
    ASSERT_TRUE(m);
    // Repeats the choice independently over the complete ranking, with the same two kinds that
    // library_match considers for flat colours.
    auto ranked = fc::nearest(fc::to_srgb({190, 189, 188}), {.kinds = std::set<std::string>{"solid", "wood"}, .n = 82});
    std::optional<fc::Match> want;
    for (auto& [d, e] : ranked) {
        // Leaving at the first larger distance is enough because the ranking ascends; the window
        // starts at 0, the distance of Gloss Urban Grey to its own colour.
        if (d > 0.5) break;
        if (fc::is_matt(e)) {
            want = fc::Match{fc::entry_name(e), d};
            break;
        }
    }
    EXPECT_EQ(*m, want.value_or(fc::Match{"Gloss Urban Grey", 0.0}));
    // Far from every flat colour: none.
    EXPECT_EQ(fc::library_match(fc::Srgb{0, 255, 0}), std::nullopt);
    // Metallic and sparkle entries take no part.
    auto gold = fc::library_match(fc::to_srgb({222, 190, 109}));
    // No match and a match with another entry are both acceptable; the check just rules out the
    // metallic finish.
    if (gold) {
        EXPECT_NE(gold->name, "PVC Gold Inox");
    }
}

TEST(FinishMatching, StoneHintsAndFallBack) {
    const fc::Srgb travertine{221, 201, 170};
    const fc::Srgb crema{211, 199, 180};
    // Without stone, hints are ignored and no picture is returned.
    auto flat_only = fc::library_match(travertine, {.name_hint = "Travertine"});
    if (flat_only) {
        EXPECT_NE(flat_only->name, "Travertine Classic");
    }
    // The nearest picture of crema is the crema marble; a travertine hint wins if within limit.
    EXPECT_EQ(fc::library_match(crema, {.stone = true})->name, "Marble Crema Marfil");
    // The expected distance is computed rather than written down, so the comparison below can be
    // exact.
    const double d_trav = fc::delta_e2000(crema, travertine);
    auto hinted = fc::library_match(crema, {.stone = true, .name_hint = "Old TRAVERTINE top"});
    // Without this precondition a failure below could mean that the travertine was simply too far
    // away, not that the hint was ignored.
    ASSERT_LE(d_trav, fc::MATCH_LIMIT) << "the fixture needs the travertine within the limit";
    // The hint is found inside a longer text and in capitals, and it beats the nearer Marble Crema
    // Marfil.
    EXPECT_EQ(*hinted, (fc::Match{"Travertine Classic", d_trav}));
    // A hint that names no kind gives no kind hit.
    EXPECT_EQ(fc::library_match(crema, {.stone = true, .name_hint = "Onyx"})->name, "Marble Crema Marfil");
    // No picture within limit: flat colours decide.
    auto green = fc::library_match(fc::to_srgb({137, 164, 155}), {.stone = true, .name_hint = "granite"});
    ASSERT_TRUE(green);
    // Asking for stone and hinting at granite does not force a picture: once the pictures are out
    // of reach, the flat choice runs as if stone had not been requested.
    EXPECT_EQ(green->name, "PVC Matt Sage");
}

}  // namespace

// The shipped stone pictures, decoded by an independent JPEG reader: each is a
// 512 x 512 colour picture whose median tone is the catalogue's colour.
TEST(FinishCatalog, ShippedStonePicturesDecodeToTheirCatalogueTone) {
    const char* python = morvel::test::SYSTEM_PYTHON;
    // Tries the import on its own first, so a machine without the imaging library skips the test
    // instead of failing on the first picture.
    if (morvel::test::run_program({python, "-c", "import PIL"}).status != 0)
        MORVEL_SKIP_FOR_WANT_OF("python3-pil is not installed");
    const auto dir = std::filesystem::path(MORVEL_SOURCE_DIR) / "resources" / "stone";
    for (const auto& [name, e] : fc::stone_by_name()) {
        const auto file = dir / e.file;
        // Checked up front so that a missing picture is reported as such and not as a failed
        // script.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The path travels as an argument and is read from sys.argv, so it needs no quoting inside
        // the script. Image.open reads little more than the header; load() forces the full decode,
        // which makes damaged picture data fail. The medians are taken per channel, so the
        // resulting tone need not occur as a pixel.
        const auto run = morvel::test::run_program(
            {python, "-c",
             "import sys, statistics; from PIL import Image; im = Image.open(sys.argv[1]); "
             "im.load(); px = list(im.convert(\"RGB\").getdata()); "
             "print(im.format, im.size[0], im.size[1], "
             "*[int(statistics.median(p[c] for p in px)) for c in range(3)])",
             file.string()},
            false);
        const std::string& out = run.output;
        ASSERT_EQ(run.status, 0) << name << ": " << out << run.errors;
        char format[16] = {};
        int w = 0, h = 0, r = 0, g = 0, b = 0;
        // The width of 15 leaves room for the terminating zero in the 16-byte buffer. Fewer than
        // six converted fields means the script printed something else, and the values below would
        // be meaningless.
        ASSERT_EQ(std::sscanf(out.c_str(), "%15s %d %d %d %d %d", format, &w, &h, &r, &g, &b), 6) << out;
        EXPECT_STREQ(format, "JPEG") << name;
        EXPECT_EQ(w, 512) << name;
        EXPECT_EQ(h, 512) << name;
        // JPEG decoders may round slightly differently, so each channel may be off by up to 3.
        EXPECT_NEAR(r, e.rgb[0], 3) << name;
        EXPECT_NEAR(g, e.rgb[1], 3) << name;
        EXPECT_NEAR(b, e.rgb[2], 3) << name;
    }
}
