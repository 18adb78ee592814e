// CTest label: assembled
// CTest one test per value of kFixedSeeds: Seeds/KitchenGen.BuildsSoundAndGoesDownTheRoad/seed_, timeout 300
// Generated kitchens checked as a shop checks them: each seed's drawn design
// file (test_support_kitchen_gen.h) is built as a user builds it and read
// back from its STEP; the shared kitchen checks run on its solids and its
// summary; then it goes down the README's road (build, cutlist --cut-gap 6,
// post-gcode, price), each step exiting 0 or refusing in one line, and the
// posted G-code is run through the material-removal model as the machine
// runs it. CI runs the fixed seeds below; MORVEL_KITCHEN_SEEDS ("1-300",
// "7 12 40") runs others, as tools/ci/kitchen_gen.py does on every core.
// A kitchen with a finding keeps its design file (MORVEL_KITCHEN_FINDINGS,
// else out/kitchen_gen/ of the source tree) and prints its seed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "morvel/addin_tests/test_support_accounts.h"
#include "morvel/addin_tests/test_support_assembled.h"
#include "morvel/addin_tests/test_support_kitchen_gen.h"
#include "morvel/cam/test_support_posted_run.h"
#include "morvel/pure/plans/sketch_codes.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

using namespace morvel::test_assembled;
using namespace morvel::test_accounts;
namespace gen = morvel::kitchen_gen;
namespace sc = morvel::sketch_codes;

// Seeds whose kitchens pass every check; CI runs each as a test of its own
// (about half a minute to a minute each, five minutes at most), its name the
// instance's (Seeds/KitchenGen.BuildsSoundAndGoesDownTheRoad/seed_N). A seed
// joins once the faults it shows are mended. Kept on one line: the build
// reads the seeds of CI's tests off it.
const std::vector<std::uint64_t> kFixedSeeds = {1, 3, 7, 8, 13, 14, 16, 18, 20, 26, 31, 32, 37, 46, 48, 49, 53, 57, 64, 65, 67, 68, 70, 72, 81, 86, 90, 97, 107, 113, 119, 123, 135, 139, 141, 148, 149, 2030, 2170};

std::vector<std::uint64_t> seeds() {
    const char* env = std::getenv("MORVEL_KITCHEN_SEEDS");
    if (!env || !*env) return kFixedSeeds;
    try {
        return gen::parse_seeds(env);
    } catch (const std::exception& e) {
        std::cerr << "MORVEL_KITCHEN_SEEDS: " << e.what() << "\n";
        std::exit(2);
    }
}

fs::path findings_dir() {
    if (const char* env = std::getenv("MORVEL_KITCHEN_FINDINGS"); env && *env) return env;
    return util::addin_root() / "out" / "kitchen_gen";
}

// The seed's kitchen: drawn by the generator, or, where
// MORVEL_KITCHEN_DESIGNS names a folder of design files an earlier generator
// drew (kitchen_N.morvel.json, with the features of each seed on its line
// "N: ..." of features.txt), that file as it was drawn.
gen::Kitchen kitchen_of(std::uint64_t seed) {
    const char* env = std::getenv("MORVEL_KITCHEN_DESIGNS");
    if (!env || !*env) return gen::generate(seed);
    const fs::path folder = env;
    gen::Kitchen k;
    k.seed = seed;
    k.design = util::read_json_file(folder / ("kitchen_" + std::to_string(seed) + ".morvel.json"));
    const std::string head = std::to_string(seed) + ":";
    std::istringstream lines(util::read_file(folder / "features.txt"));
    for (std::string line; std::getline(lines, line);)
        if (util::startswith(line, head)) k.features = util::split(line.substr(head.size()));
    return k;
}

int failures_so_far() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// The cabinets a built design names as dishwasher gaps (no carcass there).
std::set<std::string> dishwasher_gaps(const fs::path& built) {
    std::set<std::string> out;
    const auto d = util::read_json_file(built);
    for (const auto& a : d["components"][0].value("attributes", util::OrderedJson::array()))
        if (a.size() == 3 && a[1] == "dishwasher_gaps")
            for (const auto& n : util::OrderedJson::parse(a[2].get<std::string>())) out.insert(n.get<std::string>());
    return out;
}

// Every summary line that names a cabinet names one that was built, or says
// that it was not.
void expect_lines_name_built_cabinets(const std::vector<std::string>& attention, const std::vector<Owned>& bodies,
                                      const std::set<std::string>& gaps) {
    std::set<std::string> built(gaps);
    for (const auto& o : bodies) built.insert(o.owner);
    static const std::regex cab("Cabinet [0-9]+(?![0-9])");
    static const std::regex says_so("not built|failed|refused|skipped|was not|no cabinet|could not",
                                    std::regex::icase);
    for (const auto& line : attention)
        for (std::sregex_iterator it(line.begin(), line.end(), cab), end; it != end; ++it)
            if (!built.count(it->str()) && !std::regex_search(line, says_so))
                ADD_FAILURE() << "the summary names " << it->str() << ", which was not built: " << line;
}

// One step of the road: it exits 0, or refuses in one line saying why (and
// no board left uncut is a refusal of the drawing). A
// build with a failed cabinet exits 1 and says so in its summary, each
// failure a line of its own, and the road goes on with what it built.
// Returns whether the road goes on.
bool road_step(const fs::path& dir, const std::vector<std::string>& words) {
    std::vector<std::string> argv{"env", "HOME=" + (dir / "home").string(),
                                  "MORVEL_SETTINGS_DIR=" + (dir / "settings").string(),
                                  "MORVEL_LOG_DIR=" + (dir / "logs").string(), kExe};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto r = morvel::test::run_program(argv, false, dir);
    if (r.status == 0) return true;
    const std::string err = util::strip(r.errors);
    static const std::regex some_failed("\\bsummary: Built [0-9]+ cabinets?\\. [0-9]+ failed\\.");
    if (words[0] == "build" && r.status == 1 && err.empty() && std::regex_search(r.output, some_failed)) {
        std::cout << "kitchen_gen: build: a cabinet failed, as its summary says\n";
        return fs::exists(dir / words[2] / "kitchen.morvel.json");
    }
    EXPECT_TRUE(r.status == 1 && !err.empty() && err.find('\n') == std::string::npos)
        << util::join(words, " ") << " exited " << r.status << " without a one-line refusal:\n"
        << r.errors << r.output;
    // Boards the programs leave uncut are the programs' fault, never the
    // drawing's.
    EXPECT_FALSE(util::contains(err, "left uncut")) << util::join(words, " ") << ": " << err;
    std::cout << "kitchen_gen: " << words[0] << " refused: " << err << "\n";
    return false;
}

// Findings of fixed seeds whose mends are other work's: the seed's check
// must still report each row of its own (a failure holding its words), and
// nothing else; the seed's line says KNOWN. Once a mend has landed the
// check no longer finds its row and fails, naming the row to remove.
struct Known {
    std::uint64_t seed;
    const char* check;
    const char* finding;
};
const std::vector<Known> kKnownFindings = {};

// What the built kitchen shows of a drawn feature: a body of its kind, or
// the summary line that tells it, or refuses what was drawn wrong (each
// "|" an alternative), or a profile of its kind refused as the docs say (a
// tower drawn into a chimney breast). A feature the generator drew and the
// build shows no sign of is a finding: drawn is not built.
struct Evidence {
    const char* feature;
    const char* body;  // a body name beginning so
    const char* line;  // words of the summary or of an attention line
    std::optional<sc::CabinetKind> kind = std::nullopt;
};
const Evidence kEvidence[] = {
    {"blind-corner", "Corner_Cabinet", "to build the blind corner|no blind corner is planned"},
    {"L-corner-unit", "Corner_L_", ""},
    {"island", "", "Island|island's stone", sc::CabinetKind::Island},
    {"tower", "Tower_", "appliance tower", sc::CabinetKind::Tower},
    {"fridge", "Fridge_", "", sc::CabinetKind::Fridge},
    {"dishwasher", "", "Dishwasher gap", sc::CabinetKind::Dishwasher},
    {"island-against-run", "", "island's stone stands"},
    {"overlapping-outlines", "", " cm into "},
    {"angled-into-run", "", " cm into "},
    {"into-breast", "", "drawn through a wall"},
    {"door-behind-run", "", "in front of a door of the room|the door box drawn at"},
};

// Whether a profile refused as the docs say stands square against a built
// floor cabinet, their drawn outlines within 1 cm: a blind corner whose
// partner is refused makes no corner, and the refusal tells it (a corner
// box drawn with its height alone builds as an ordinary cabinet).
bool refused_beside_square(const Built& k) {
    if (!k.plan) return false;
    const auto verdicts = profile_verdicts(k);
    for (const auto& v : verdicts) {
        if (v.outcome != Outcome::Refused) continue;
        for (const auto& r : k.plan->cabinets) {
            if (r.name != v.cabinet || !r.rect || r.spec.upper) continue;
            const auto a = plan_box(*r.rect);
            for (const auto& c : k.plan->cabinets) {
                if (&c == &r || !c.rect || c.spec.upper || c.planned_away) continue;
                const double turn = std::abs(r.rect->wdir[0] * c.rect->wdir[0] + r.rect->wdir[1] * c.rect->wdir[1]);
                const auto b = plan_box(*c.rect);
                if (turn < 0.1 && a[0] <= b[2] + 1.0 && b[0] <= a[2] + 1.0 && a[1] <= b[3] + 1.0 && b[1] <= a[3] + 1.0)
                    return true;
            }
        }
    }
    return false;
}

// The drawn features the kitchen shows as built (or told), and those it
// does not.
std::pair<std::vector<std::string>, std::vector<std::string>> features_built(const std::vector<std::string>& drawn,
                                                                           const Built& k) {
    const std::string& summary = k.summary;
    const auto& attention = k.attention;
    const auto& bodies = k.bodies;
    std::set<sc::CabinetKind> refused;  // kinds of the profiles refused as the docs say
    for (const auto& v : profile_verdicts(k))
        if (v.outcome == Outcome::Refused)
            for (const auto& c : k.plan->cabinets)
                if (c.name == v.cabinet && c.kind) refused.insert(*c.kind);
    std::vector<std::string> built, missing;
    for (const auto& e : kEvidence) {
        if (std::find(drawn.begin(), drawn.end(), e.feature) == drawn.end()) continue;
        bool seen = *e.body && std::any_of(bodies.begin(), bodies.end(),
                                            [&](const Owned& o) { return starts(o.body.name, e.body); });
        seen = seen || (e.kind && refused.count(*e.kind));
        seen = seen || (std::string(e.feature) == "blind-corner" && refused_beside_square(k));
        for (const auto& words : util::split(e.line, "|"))
            seen = seen || (!words.empty() && (util::contains(summary, words) ||
                                               std::any_of(attention.begin(), attention.end(), [&](const std::string& l) {
                                                   return util::contains(l, words);
                                               })));
        (seen ? built : missing).push_back(e.feature);
    }
    return {built, missing};
}

class KitchenGen : public Assembled, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    // Runs one check, and counts it as passed, failed or known in the
    // seed's line.
    void check(const std::string& name, const std::function<void()>& body) {
        std::vector<const Known*> known;
        for (const auto& k : kKnownFindings)
            if (k.seed == GetParam() && name == k.check) known.push_back(&k);
        if (known.empty()) {
            const int before = failures_so_far();
            body();
            tally_ += " " + name + (failures_so_far() == before ? "=ok" : "=FAIL");
            return;
        }
        std::set<const Known*> found;
        bool other = false;
        for (const auto& f : captured(body)) {
            const auto k = std::find_if(known.begin(), known.end(), [&](const Known* k) { return util::contains(f, k->finding); });
            if (k != known.end()) {
                found.insert(*k);
                std::cout << "kitchen_gen: known finding (" << name << "): " << f << "\n";
            } else {
                other = true;
                ADD_FAILURE() << f;
            }
        }
        for (const Known* k : known)
            EXPECT_TRUE(found.count(k)) << "seed " << GetParam() << ": the known finding of " << name << " (\""
                                        << k->finding << "\") is no longer found: remove its row of kKnownFindings";
        tally_ += " " + name + (found.size() == known.size() && !other ? "=KNOWN" : "=FAIL");
    }
    std::string tally_;
};

TEST_P(KitchenGen, BuildsSoundAndGoesDownTheRoad) {
    const std::uint64_t seed = GetParam();
    const auto kitchen = kitchen_of(seed);
    const fs::path dir = tmp_.path() / ("seed_" + std::to_string(seed));
    fs::create_directories(dir);
    const fs::path file = dir / ("kitchen_" + std::to_string(seed) + ".morvel.json");
    ASSERT_TRUE(util::atomic_write(file, util::indented_json(kitchen.design, 1)).ok);
    std::cout << "kitchen_gen: seed " << seed << ": " << util::join(kitchen.features, " ") << "\n";

    check("built", [&] {
        host::fusion::openDesign(file);
        design = host::fusion::Design::cast(host::core::Application::get()->activeProduct());
        ASSERT_TRUE(design);
        root = design->rootComponent();
    });
    if (design) {
        const auto k = build("built");
        check("solids_apart", [&] { expect_solids_apart(k.bodies); });
        check("fittings", [&] {
            expect_fittings_clear(k.bodies);
            expect_open_under_fittings(k.bodies);
        });
        check("doors_swing", [&] { expect_doors_swing(k.bodies, k.attention); });
        check("drawers_pull", [&] { expect_drawers_pull(k.bodies); });
        check("front_gaps", [&] { expect_front_gaps(k.bodies); });
        check("floor_and_tall", [&] {
            expect_above_floor(k.bodies);
            expect_no_stone_on_tall(k.bodies);
        });
        check("walls", [&] { expect_clear_of_walls(k.bodies); });
        check("plates", [&] {
            expect_cups_on_plates(k.bodies);
            expect_cups_clear(k.bodies);
        });
        check("worktop_area", [&] { expect_worktops_whole(k.bodies); });
        check("worktop_steps", [&] { expect_worktop_steps_told(k); });
        check("summary_lines", [&] {
            expect_lines_name_built_cabinets(k.attention, k.bodies,
                                             fs::exists(k.design_file) ? dishwasher_gaps(k.design_file)
                                                                       : std::set<std::string>{});
        });
        check("codes_accounted", [&] { expect_codes_accounted(k); });
        check("lines_hold", [&] { expect_lines_hold(k); });
        check("refusals", [&] { expect_refusals_as_documented(k); });
        // What became of each drawn profile, counted apart.
        std::map<Outcome, int> count;
        for (const auto& v : profile_verdicts(k)) {
            ++count[v.outcome];
            if (v.outcome != Outcome::Built)
                std::cout << "kitchen_gen: profile " << outcome_text(v.outcome) << ": " << v.line
                          << (v.why.empty() ? "" : " (" + v.why + ")") << "\n";
        }
        std::cout << "kitchen_gen: seed " << seed << " profiles: built=" << count[Outcome::Built]
                  << " refused=" << count[Outcome::Refused] << " failed=" << count[Outcome::Failed] << "\n";
        check("features_built", [&] {
            const auto [built, missing] = features_built(kitchen.features, k);
            std::cout << "kitchen_gen: seed " << seed << " built: " << util::join(built, " ") << "\n";
            for (const auto& f : missing)
                ADD_FAILURE() << "the generator drew " << f << " and the built kitchen shows no sign of it";
        });
    }

    // The README's road, on the drawn file.
    bool through = true;
    check("road", [&] {
        through = road_step(dir, {"build", file.string(), "out/built"}) &&
                  road_step(dir, {"cutlist", "out/built/kitchen.morvel.json", "out/cut", "--cut-gap", "6"}) &&
                  road_step(dir, {"post-gcode", "out/cut/nested.morvel.json", "out/nc", "--laid-bodies"}) &&
                  road_step(dir, {"price", "out/cut/nested.morvel.json", "out/price"});
    });
    if (through) {
        check("gcode", [&] {
            if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) FAIL() << why;
            const auto posted = morvel::gcode_sim::read_posted_run(dir / "out" / "nc");
            ASSERT_TRUE(posted) << "post-gcode named no G-code folder";
            for (const auto& [setup, job] : posted->jobs) {
                SCOPED_TRACE(setup);
                std::string errors;
                const auto moves = morvel::gcode_sim::moves_of(job.files, posted->tool_table, errors);
                EXPECT_EQ(errors, "");
                const auto r = morvel::gcode_sim::simulate(job.sheet, moves, morvel::gcode_sim::road_options(*posted));
                EXPECT_EQ(r.text(), "");
            }
            const std::string sheet = util::read_file(posted->folder / "RUN-ORDER.txt");
            EXPECT_FALSE(util::contains(sheet, "NOT CUT OUT")) << sheet;
        });
    }
    std::cout << "kitchen_gen: seed " << seed << " checks:" << tally_ << "\n";
    if (HasFailure()) {
        const fs::path keep = findings_dir() / file.filename();
        std::error_code ec;
        fs::create_directories(keep.parent_path(), ec);
        fs::copy_file(file, keep, fs::copy_options::overwrite_existing, ec);
        std::cout << "kitchen_gen: FINDING seed " << seed << ": design kept at "
                  << (ec ? "(not kept: " + ec.message() + ")" : keep.string())
                  << "; replay: MORVEL_KITCHEN_SEEDS=" << seed
                  << " build/bin/morvel_addin_tests --gtest_filter='*KitchenGen*'\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, KitchenGen, ::testing::ValuesIn(seeds()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& i) {
                             return "seed_" + std::to_string(i.param);
                         });

// The generator draws the same file from the same seed, and different
// kitchens from different seeds; seeds are read as the script writes them.
TEST(KitchenGenerator, ASeedDrawsOneKitchenAndSeedsReadAsWritten) {
    EXPECT_EQ(util::compact_json(gen::generate(17).design), util::compact_json(gen::generate(17).design));
    EXPECT_NE(util::compact_json(gen::generate(17).design), util::compact_json(gen::generate(18).design));
    EXPECT_EQ(gen::parse_seeds("3 5,9-11"), (std::vector<std::uint64_t>{3, 5, 9, 10, 11}));
    for (const char* bad : {"x", "5-3", "-4", "2-", "1.5"}) EXPECT_THROW(gen::parse_seeds(bad), std::invalid_argument) << bad;
    // Over many seeds the generator draws every room shape and code family,
    // and each drawing users get wrong.
    std::set<std::string> seen;
    for (std::uint64_t s = 1; s <= 300; ++s)
        for (const auto& f : gen::generate(s).features) seen.insert(f);
    for (const char* f : {"rect-room", "L-room", "U-room", "chamfered-corner", "chimney-breast", "low-ceiling",
                          "high-ceiling", "door", "window-back", "window-side", "blind-corner", "L-corner-unit",
                          "side-run", "cover", "filler", "island", "divided-island", "hollow-island", "two-island-boxes",
                          "island-dishwasher", "peninsula", "tall-unit", "tower", "tower-oven-min", "fridge", "plinth",
                          "wall-unit", "hood", "lift-up", "glass", "lights", "face-frame", "gola", "alu-drawers",
                          "long-slider", "oven-niche-min", "dishwasher", "thickness", "orientation-arrow",
                          "angled-wall", "angled-meets-run", "angled-corner-on-corner", "angled-into-run",
                          "width-limit", "height-limit",
                          "wrong-code", "sink", "hob", "island-against-run", "overlapping-outlines", "into-breast",
                          "door-behind-run"})
        EXPECT_TRUE(seen.count(f)) << f;
}

// Within the first 300 seeds every code of the sheet is written in each
// place it may stand, as the reader takes it (a code's record key), and the
// values at and beside their limits are written.
TEST(KitchenGenerator, EachCodeIsDrawnInEachPlaceItMayStand) {
    using C = gen::Context;
    std::map<C, std::set<std::string>> keys;
    std::set<std::string> words;
    for (std::uint64_t s = 1; s <= 300; ++s)
        for (const auto& [where, text] : gen::generate(s).texts) {
            const auto set = morvel::sketch_codes::parse({text}).codes.set_to_json();
            for (auto it = set.begin(); it != set.end(); ++it)
                if (!it.value().is_null()) keys[where].insert(it.key());
            for (const auto& w : util::split(text)) words.insert(w);
        }
    const std::vector<std::pair<C, std::vector<const char*>>> table = {
        {C::Run,
         {"height_cm", "interior", "shelf_count", "drawer_count", "drawer_style", "front_panels", "alu_config",
          "alu_slider_cm", "combo_drawers", "combo_doors", "door_count", "construction", "hinge_left", "gola",
          "gola_z_cm", "door_style", "alu_profile_w", "toekick_cm", "carcass_cm", "back_cm", "lighting", "finish",
          "sink", "sink_w_cm", "stove", "stove_w_cm", "oven_cm", "kind", "cover_h_cm", "spacer", "mdf_covers"}},
        {C::Corner, {"height_cm", "corner_shelves", "construction", "hinge_left", "toekick_cm", "carcass_cm", "finish",
                     "mdf_covers"}},
        {C::IslandBox, {"interior", "door_count", "sink", "stove", "oven_cm", "construction", "gola", "finish",
                        "door_style", "alu_slider_cm"}},
        {C::IslandCompartment, {"interior", "door_count", "sink", "stove", "oven_cm", "kind", "hinge_left",
                                "door_style", "construction", "alu_slider_cm"}},
        {C::Peninsula, {"height_cm", "interior", "door_count", "sink", "stove", "kind", "construction", "gola"}},
        {C::Tall, {"height_cm", "kind", "oven_cm", "microwave_cm", "fridge_top_cm", "shelf_count", "door_count",
                   "construction", "hinge_left", "finish", "door_style", "cover_h_cm", "toekick_cm"}},
        {C::Wall, {"upper", "z_cm", "height_cm", "door_count", "interior", "liftup_doors", "door_style",
                   "alu_profile_w", "lighting", "construction", "hinge_left", "gola", "hood", "hood_class",
                   "shelf_count", "carcass_cm", "finish", "mdf_covers"}},
    };
    for (const auto& [where, want] : table)
        for (const char* key : want)
            EXPECT_TRUE(keys[where].count(key)) << key << " is written in no " << gen::context_name(where);
    for (const char* w : {"100mm", "99mm", "3000mm", "3010mm", "TK0", "TK300", "TK310", "T3", "T2", "T50", "T51", "B2",
                          "B30", "B31", "CS0", "CS10", "CS11", "10D", "11D", "PGH250", "PGH240", "PGH700", "OV300",
                          "OV290", "OV1000", "MW200", "MW700", "OV400", "OV390", "GL10", "GL9", "GL100", "GL101",
                          "F0", "F1000", "SINK200", "3LIFTUP"})
        EXPECT_TRUE(words.count(w)) << w << " is never written";
}

// A sink over drawers is drawn in each form the sheet gives it: over a
// combo's doors, over a stack of drawers, over a drawer and doors and over an
// aluminium set, in a run and in a compartment of an island's box.
TEST(KitchenGenerator, ASinkOverDrawersIsDrawnInEachForm) {
    using C = gen::Context;
    std::map<C, std::set<std::string>> seen;
    const std::vector<std::string> forms = {"SINK 1D+2DR", "SINK 3D", "SINK 2D+DR", "SINK 3AD"};
    for (std::uint64_t s = 1; s <= 300; ++s)
        for (const auto& [where, text] : gen::generate(s).texts)
            for (const auto& f : forms)
                if (text.find(f) != std::string::npos) seen[where].insert(f);
    const std::vector<std::pair<C, std::vector<std::string>>> table = {
        {C::Run, forms},
        {C::IslandCompartment, {"SINK 3D", "SINK 2D+DR", "SINK 3AD"}},
    };
    for (const auto& [where, want] : table)
        for (const auto& f : want) EXPECT_TRUE(seen[where].count(f)) << f << " is drawn in no " << gen::context_name(where);
}

// A cabinet drawn on the chamfer wall, unless it is drawn to meet the back
// run with its side through the run's front corner or into it, stands clear
// of the back run's end (its carcass and the band of its fronts) and out of
// the lane before the fronts of the run's cabinets, which their drawers are
// pulled through (a cover strip has none): no one draws a cabinet into a
// tall unit or before its drawers, however short the chamfer. One drawn
// front corner on the run's last front corner stands so too.
TEST(KitchenGenerator, AnAngledCabinetIsDrawnClearOfTheBackRun) {
    int angled = 0;
    for (std::uint64_t s = 1; s <= 300; ++s) {
        const auto k = gen::generate(s);
        const auto& sketches = k.design.at("components").at(0).at("sketches");
        // The back run's rectangles: each four non-construction lines in turn.
        std::vector<std::array<double, 4>> run;  // x0 y0 x1 y1
        std::vector<std::array<double, 2>> cab;
        for (std::size_t i = 0; i < sketches.size(); ++i) {
            const auto& sk = sketches[i];
            const std::string name = sk.at("name").get<std::string>();
            const auto& pts = sk.at("points");
            auto pt = [&](std::size_t j) {
                const auto& p = pts.at(j).at("p");
                return std::array<double, 2>{p.at(0).get<double>(), p.at(1).get<double>()};
            };
            if (name == "Angled") {
                for (std::size_t j = 0; j < 4 && j < pts.size(); ++j) cab.push_back(pt(j));
                continue;
            }
            if (name != "Base run" && name != "Tall units") continue;
            std::vector<std::array<double, 2>> loop;
            const auto& curves = sk.at("curves");
            for (std::size_t j = 0; j < curves.size(); ++j) {
                if (curves.at(j).value("construction", false)) continue;
                loop.push_back(pt(curves.at(j).at("start").get<std::size_t>()));
                if (loop.size() < 4) continue;
                std::array<double, 4> r{1e9, 1e9, -1e9, -1e9};
                for (const auto& q : loop)
                    r = {std::min(r[0], q[0]), std::min(r[1], q[1]), std::max(r[2], q[0]), std::max(r[3], q[1])};
                run.push_back(r);
                loop.clear();
            }
        }
        if (cab.size() < 4) continue;
        const auto& f = k.features;
        if (std::find(f.begin(), f.end(), "angled-meets-run") != f.end() ||
            std::find(f.begin(), f.end(), "angled-into-run") != f.end())
            continue;  // drawn to meet the run, or into it
        ++angled;
        // Apart when an axis of the one or the other separates them.
        for (const auto& r : run) {
            const double before = r[2] - r[0] > 2.0 ? r[3] - r[1] : 2.0;
            const std::array<std::array<double, 2>, 4> box{
                {{r[0], r[1] - before}, {r[2], r[1] - before}, {r[2], r[3]}, {r[0], r[3]}}};
            auto apart_on = [&](double ax, double ay) {
                double a0 = 1e18, a1 = -1e18, b0 = 1e18, b1 = -1e18;
                for (const auto& q : cab) a0 = std::min(a0, q[0] * ax + q[1] * ay), a1 = std::max(a1, q[0] * ax + q[1] * ay);
                for (const auto& q : box) b0 = std::min(b0, q[0] * ax + q[1] * ay), b1 = std::max(b1, q[0] * ax + q[1] * ay);
                return a1 <= b0 + 1e-6 || b1 <= a0 + 1e-6;
            };
            bool apart = apart_on(1, 0) || apart_on(0, 1);
            for (std::size_t j = 0; j < 4 && !apart; ++j) {
                const auto& a = cab[j];
                const auto& b = cab[(j + 1) % 4];
                apart = apart_on(-(b[1] - a[1]), b[0] - a[0]);
            }
            EXPECT_TRUE(apart) << "seed " << s << ": the angled cabinet stands in the back run's (" << r[0] << ", "
                               << r[1] << ") - (" << r[2] << ", " << r[3] << ")";
        }
    }
    EXPECT_GT(angled, 0);
}

// The cabinet drawn wrong over the back run's front stands over one of the
// run's drawn cabinets (not only over a cover strip, or in a chimney
// breast's gap touching a cabinet's end, where its refusal tells of no
// overlap: generated seeds 1902 and 1914 drew it so).
TEST(KitchenGenerator, AnOutlineDrawnOverTheRunStandsOverOneOfItsCabinets) {
    int drawn = 0;
    for (std::uint64_t s = 1; s <= 2000; ++s) {
        const auto k = gen::generate(s);
        if (std::find(k.features.begin(), k.features.end(), "overlapping-outlines") == k.features.end()) continue;
        ++drawn;
        // Each sketch's rectangles (four lines in turn, none construction),
        // x0 y0 x1 y1, with whether a cover's text is written in it.
        auto rects = [&](const std::string& name) {
            std::vector<std::pair<std::array<double, 4>, bool>> out;
            for (const auto& sk : k.design.at("components").at(0).at("sketches")) {
                if (sk.at("name").get<std::string>() != name) continue;
                const auto& pts = sk.at("points");
                std::vector<std::array<double, 2>> loop;
                for (const auto& c : sk.at("curves")) {
                    if (c.value("construction", false)) continue;
                    const auto& p = pts.at(c.at("start").get<std::size_t>()).at("p");
                    loop.push_back({p.at(0).get<double>(), p.at(1).get<double>()});
                    if (loop.size() < 4) continue;
                    std::array<double, 4> r{1e9, 1e9, -1e9, -1e9};
                    for (const auto& q : loop)
                        r = {std::min(r[0], q[0]), std::min(r[1], q[1]), std::max(r[2], q[0]), std::max(r[3], q[1])};
                    bool cover = false;
                    for (const auto& t : sk.value("texts", util::OrderedJson::array())) {
                        const double x = t.at("corner").at(0).get<double>(), y = t.at("corner").at(1).get<double>();
                        const std::string text = t.at("text").get<std::string>();
                        if (x > r[0] && x < r[2] && y > r[1] && y < r[3] &&
                            (text.rfind("CVR", 0) == 0 || text.rfind("COVER", 0) == 0))
                            cover = true;
                    }
                    out.push_back({r, cover});
                    loop.clear();
                }
            }
            return out;
        };
        const auto over = rects("Another run");
        ASSERT_EQ(over.size(), 1u) << "seed " << s;
        const auto& o = over[0].first;
        double on_cabinets = 0;
        for (const auto& [r, cover] : rects("Base run"))
            if (!cover) on_cabinets += std::max(0.0, std::min(r[2], o[2]) - std::max(r[0], o[0]));
        EXPECT_GT(on_cabinets, 1.0) << "seed " << s << ": the outline drawn over the run (" << o[0] << " - " << o[2]
                                    << ") stands over none of its cabinets";
    }
    EXPECT_GT(drawn, 0);
}

// An island's stone, unless it is drawn against the back run, stands 80 cm
// or more from the fronts of a side run
// beside it (along the room's left wall, its fronts facing the island's
// end), so that the run's drawers pull out clear of the island's waterfall
// end and a cook passes them open.
TEST(KitchenGenerator, AnIslandKeepsAWalkwayBeforeTheSideRun) {
    int beside = 0;
    for (std::uint64_t s = 1; s <= 900; ++s) {
        const auto k = gen::generate(s);
        std::array<double, 4> island{0, 0, 0, 0}, side{1e9, 1e9, -1e9, -1e9};  // x0 y0 x1 y1
        bool has_island = false;
        for (const auto& sk : k.design.at("components").at(0).at("sketches")) {
            const std::string name = sk.at("name").get<std::string>();
            const auto& pts = sk.at("points");
            auto at = [&](std::size_t j, int c) { return pts.at(j).at("p").at(c).get<double>(); };
            if (name == "Island" && pts.size() >= 4) {  // the stone: the sketch's first rectangle
                island = {at(0, 0), at(0, 1), at(2, 0), at(2, 1)};
                has_island = true;
            } else if (name == "Side run") {
                for (std::size_t j = 0; j < pts.size(); ++j)
                    side = {std::min(side[0], at(j, 0)), std::min(side[1], at(j, 1)), std::max(side[2], at(j, 0)),
                            std::max(side[3], at(j, 1))};
            }
        }
        const auto& f = k.features;
        if (std::find(f.begin(), f.end(), "island-against-run") != f.end()) continue;  // drawn wrong on purpose
        if (!has_island || side[2] < side[0] || island[1] >= side[3] || island[3] <= side[1]) continue;
        ++beside;
        EXPECT_GE(island[0] - side[2], 80.0 - 1e-9)
            << "seed " << s << ": the island's stone from x " << island[0] << " faces the side run's fronts at x "
            << side[2] << " (y " << side[1] << " to " << side[3] << ")";
    }
    EXPECT_GT(beside, 0);
}

// A plate `len` long and `thick` thick in plan, 70 cm high, its back face's
// start at (x, y), turned `deg` about the vertical; its box from its corners.
Owned plate(const std::string& owner, const std::string& name, double x, double y, double len, double thick,
            double deg) {
    const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    gp_Trsf turn, shift;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), a);
    shift.SetTranslation(gp_Vec(x, y, 0));
    Owned o{owner, {name, len * thick * 70, {1e9, 1e9, 0, -1e9, -1e9, 70},
                    BRepPrimAPI_MakeBox(len, thick, 70).Shape().Moved(TopLoc_Location(shift * turn)), 1.0}, {}, {}};
    for (const double u : {0.0, len})
        for (const double v : {0.0, thick}) {
            const double px = x + c * u - s * v, py = y + s * u + c * v;
            o.body.box[0] = std::min(o.body.box[0], px), o.body.box[3] = std::max(o.body.box[3], px);
            o.body.box[1] = std::min(o.body.box[1], py), o.body.box[4] = std::max(o.body.box[4], py);
        }
    return o;
}

int failures_of(const std::function<void()>& check) { return static_cast<int>(captured(check).size()); }

// The front gap check: a front square to the plan within 1 mm of a wall or
// of another cabinet's front is a finding, 3 mm is not; a door turned on a
// 45 degree wall standing 5 mm off its face is no finding, though its box
// lies inside the wall's.
TEST(KitchenChecks, FrontGapsSeeFrontsSquareToThePlan) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<Owned> bodies;
        bool finding;
    } cases[] = {
        {"a door 0.5 mm beside a wall",
         {plate("Room", "Room_Wall_1", -10, 0, 10, 200, 0), plate("Cabinet 1", "Cabinet_Door", 0.05, 0, 40, 1.8, 0)},
         true},
        {"a door 3 mm beside a wall",
         {plate("Room", "Room_Wall_1", -10, 0, 10, 200, 0), plate("Cabinet 1", "Cabinet_Door", 0.3, 0, 40, 1.8, 0)},
         false},
        {"two cabinets' doors 0.5 mm apart",
         {plate("Cabinet 1", "Cabinet_Door", 0, 0, 40, 1.8, 0), plate("Cabinet 2", "Cabinet_Door", 40.05, 0, 40, 1.8, 0)},
         true},
        {"a door 5 mm off a 45 degree wall, turned with it",
         {plate("Room", "Room_Wall_4", 0, 0, 120, 10, -45),
          plate("Cabinet 1", "Cabinet_Door_1", (40 + 10.5) * r, (-40 + 10.5) * r, 40, 1.8, -45)},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(failures_of([&] { expect_front_gaps(c.bodies); }) > 0, c.finding) << c.name;
}

// The shared-volume check holds an appliance's stand-in to the cabinets
// beside it: a dishwasher's front in its own gap, touching the door beside
// it, is no finding; one standing 2 cm into the neighbour's door is.
TEST(KitchenChecks, AStandInSharesNoVolumeWithItsNeighbours) {
    struct Case {
        const char* name;
        double front_x;
        bool finding;
    } cases[] = {{"a dishwasher in its own gap", 60.0, false}, {"a dishwasher in the door beside it", 58.0, true}};
    for (const auto& c : cases) {
        const std::vector<Owned> bodies{plate("Cabinet 1", "Cabinet_Door", 0, 0, 60, 1.8, 0),
                                        plate("Appliances", "Appliance_Dishwasher_Front", c.front_x, 0, 60, 1.8, 0)};
        EXPECT_EQ(failures_of([&] { expect_solids_apart(bodies); }) > 0, c.finding) << c.name;
    }
}

// The shared-volume check holds a face frame's members to the fronts of
// the cabinet beside it (seed 31: a face-framed run end meeting an angled
// cabinet front corner on front corner, the angled corner's stage left out,
// stands its end stile 65 cm3 in the angled cabinet's door; the stile is
// lumber, no sheet part, and the check once passed it by).
TEST(KitchenChecks, AFaceFramesStileSharesNoVolumeWithTheDoorBesideIt) {
    const double r = std::sqrt(0.5);
    auto door_from = [&](double x0) {  // the angled door, x0 in from its carcass's front corner
        return plate("Cabinet 7", "Cabinet_Door_1", 245.147 + x0 * r - 1.8 * r, 370.0 - x0 * r - 1.8 * r, 34.5, 1.8, -45);
    };
    struct Case {
        const char* name;
        double door_x0;
        bool finding;
    } cases[] = {{"the door from its end's side gap", 0.3, true}, {"the door stopped short of the band", 2.1, false}};
    for (const auto& c : cases) {
        const std::vector<Owned> bodies{plate("Cabinet 4", "Face_Frame_Stile_R", 241.337, 368.095, 3.81, 1.905, 0),
                                        door_from(c.door_x0)};
        EXPECT_EQ(failures_of([&] { expect_solids_apart(bodies); }) > 0, c.finding) << c.name;
    }
}

// A drawn feature is shown by the refusal of its profile where the docs
// refuse that drawing: a tower drawn into a chimney breast is not built,
// saying so, and is no feature dropped (it once was, on seeds 1329, 1352,
// 1372 and 1423 of an earlier generator).
class KitchenFeatures : public Assembled {};
TEST_F(KitchenFeatures, ATowerRefusedAsTheDocsSayIsShown) {
    auto room = root->sketches()->add(root->xYConstructionPlane());
    room->name("Room");
    polygon(room, {{0, 0}, {400, 0}, {400, 360}, {300, 360}, {300, 330}, {200, 330}, {200, 360}, {0, 360}});
    boxes("Base run", {{{0, 300, 60, 360}, "720mm 2DR"}});
    boxes("Tall units", {{{180, 300, 240, 360}, "2100mm MO OV600"}});
    const auto k = build("tower_into_breast");
    ASSERT_TRUE(attention_has(k, "drawn through a wall")) << lines(k);
    expect_refusals_as_documented(k);
    EXPECT_EQ(features_built({"tower"}, k).second, std::vector<std::string>{});
}

// A blind corner's box written with its height alone, the side run's
// cabinet before its front refused as the docs say (10 cm high): no corner
// is made, the box builds as an ordinary cabinet, and the refusal shows the
// drawn corner; with no refusal and no corner, the corner is missing.
TEST_F(KitchenFeatures, ABlindCornerWhosePartnerIsRefusedIsShown) {
    boxes("Base run", {{{0, 300, 110, 360}, "72cm"}, {{110, 300, 170, 360}, "720mm 3D"}});
    boxes("Side run", {{{0, 220, 60, 300}, "10cm 10 shelf DR"}});
    const auto k = build("corner_partner_refused");
    ASSERT_TRUE(attention_has(k, "it is 10.0 cm high, under the 12.0 cm a carcass needs")) << lines(k);
    expect_refusals_as_documented(k);
    EXPECT_EQ(features_built({"blind-corner"}, k).second, std::vector<std::string>{});
    TearDown();
    SetUp();
    boxes("Base run", {{{0, 300, 110, 360}, "72cm"}, {{110, 300, 170, 360}, "720mm 3D"}});
    const auto alone = build("corner_alone");
    EXPECT_EQ(features_built({"blind-corner"}, alone).second, std::vector<std::string>{"blind-corner"});
}

// A dishwasher gap refused as the docs say (a peninsula's, a chamfered
// corner's wall 41 cm before its front) shows the drawn dishwasher: the
// refusal tells it (seed 1802 once counted it dropped). Drawn 30 cm
// clear of the corner it is built, and its gap shows it.
TEST_F(KitchenFeatures, ADishwasherRefusedAsTheDocsSayIsShown) {
    for (const double x0 : {530.0, 500.0}) {
        SCOPED_TRACE(x0);
        auto room = root->sketches()->add(root->xYConstructionPlane());
        room->name("Room");
        polygon(room, {{0, 0}, {670, 0}, {670, 250}, {570, 350}, {0, 350}});
        boxes("Base run", {{{400, 290, 460, 350}, "720mm 2DR"}});
        auto pen = boxes("Peninsula", {{{x0, 230, x0 + 60, 290}, "DW"}});
        for (const auto& l : std::vector<std::array<double, 4>>{
                 {x0 + 25, 248, x0 + 25, 272}, {x0 + 25, 272, x0 + 38, 260}, {x0 + 38, 260, x0 + 25, 248}})
            pen->sketchCurves()->sketchLines()->addByTwoPoints(P(l[0], l[1]), P(l[2], l[3]))->isConstruction(true);
        const auto k = build(x0 == 530.0 ? "dishwasher_refused" : "dishwasher_clear");
        if (x0 == 530.0) {
            ASSERT_TRUE(attention_has(k, "a wall of the room stands 41.0 cm before its front")) << lines(k);
            expect_refusals_as_documented(k);
        }
        EXPECT_EQ(features_built({"dishwasher"}, k).second, std::vector<std::string>{}) << lines(k) << k.summary;
        TearDown();
        SetUp();
    }
}

}  // namespace
