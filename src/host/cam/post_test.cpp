// CTest label: host_post
// The headless host's post library, post folders, NC programs and post
// processing: what each location lists, the profile keys and fault rules
// that reach the callers' fallbacks, both posting routes with the files they
// write, and what the stand-in post processor refuses. A small panel with
// holes, a pocket and a tabbed cutout is posted and read back by LinuxCNC's
// own interpreter (rs274) and by gcode-toolpath.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "host/cam/nc_programs.h"
#include "host/cam/post_library.h"
#include "host/cam/test_support_cam.h"
#include "host/cam/cam_dump.h"
#include "host/core/controls.h"
#include "testing/testing.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

using namespace host::camtest;
namespace fs = std::filesystem;

std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& f : morvel::test::files_in(dir)) v.push_back(f.filename().string());
    return v;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

class Posts : public CamTest {
protected:
    morvel::test::TempDir dir{"host_post"};

    std::string post_file(const std::string& name, const std::string& body) {
        const auto p = dir / name;
        EXPECT_TRUE(util::atomic_write(p, body));
        return p.string();
    }
    std::string milling_post(const std::string& name, const std::string& description) {
        return post_file(name, "description = \"" + description + "\";\nvendor = \"Shop\";\nextension = \"tap\";\n");
    }
    std::vector<Ptr<PostConfiguration>> query(LibraryLocations where, bool milling = true) {
        auto q = CAMManager::get()->libraryManager()->postLibrary()->createQuery(where);
        if (milling) q->capability(PostCapabilities::Milling);
        return q->execute();
    }
    static std::vector<std::string> files_of(const std::vector<Ptr<PostConfiguration>>& v) {
        std::vector<std::string> out;
        for (const auto& c : v) out.push_back(c->name() + "." + c->extension());
        return out;
    }
    Ptr<PostConfiguration> host_post(const std::string& name) {
        for (const auto& c : query(LibraryLocations::HostLibraryLocation))
            if (c->name() == name) return c;
        ADD_FAILURE() << "no host post " << name;
        return nullptr;
    }

    // A 60 x 40 panel, 18 mm: four Ø5 holes 12 deep, a 20 x 20 pocket 6
    // deep, and its cutout 1 mm below with four triangular tabs. The stock
    // is 10 mm larger on each side; the work origin its top lower-left.
    struct Job {
        Ptr<fusion::BRepBody> panel;
        Ptr<host::cam::Setup> setup;
        Ptr<Operation> drill, pocket, cutout;
        std::vector<Ptr<Operation>> ops() const { return {drill, pocket, cutout}; }
    };
    Job job(bool generated = true) {
        Job j;
        j.panel = panel(root, 0, 0, 60, 40, 0, 1.8, "Side");
        for (auto [x, y] : {std::pair{8.0, 8.0}, {8.0, 32.0}, {22.0, 32.0}, {22.0, 8.0}}) bore(j.panel, x, y, 0.5, 1.8, 1.2);
        recess(j.panel, 32, 10, 52, 30, 1.8, 0.6);
        j.setup = setup({j.panel});
        set(j.setup->parameters(), "job_stockOffsetSides", "10 mm");
        j.drill = operation(j.setup, "drill", tool(8),
                            {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
        j.pocket = operation(j.setup, "pocket2d", tool(4), {}, {.pockets = {face_at(j.panel, 1.2)}});
        j.cutout = operation(j.setup, "contour2d", tool(5),
                             {{"doMultipleDepths", "true"}, {"maximumStepdown", "5 mm"}, {"bottomHeight_offset", "-1 mm"},
                              {"group_tabs", "true"}, {"tabPositioning", "'tabCount'"}, {"tabsPerContour", "4"},
                              {"tabShape", "'triangular'"}, {"tabWidth", "10 mm"}, {"tabHeight", "5 mm"}},
                             {.chains = {{bottom_edge(j.panel)}}});
        if (generated) generate(j.setup);
        for (const auto& op : j.ops()) {
            if (generated) {
                EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << host::test::toolpath_reason(op);
            }
        }
        return j;
    }

    // An NC program made as the Post G-code command makes one.
    Ptr<NCProgram> program(const std::vector<Ptr<Operation>>& ops, const std::string& stem, const fs::path& folder,
                           const std::string& number, const std::string& comment) {
        auto in = cam->ncPrograms()->createInput();
        in->displayName(stem);
        in->operations(ops);
        auto p = in->parameters();
        EXPECT_TRUE(StringParameterValue::cast(p->itemByName("nc_program_filename")->value())->value(stem));
        EXPECT_TRUE(StringParameterValue::cast(p->itemByName("nc_program_output_folder")->value())->value(folder.string()));
        EXPECT_TRUE(BooleanParameterValue::cast(p->itemByName("nc_program_openInEditor")->value())->value(false));
        EXPECT_TRUE(p->itemByName("nc_program_name")->expression(number));  // a number, as its text
        EXPECT_TRUE(StringParameterValue::cast(p->itemByName("nc_program_comment")->value())->value(comment));
        return cam->ncPrograms()->add(in);
    }
    static std::optional<bool> post(const Ptr<NCProgram>& p) {
        auto opt = NCProgramPostProcessOptions::create();
        opt->postProcessExecutionBehavior(PostProcessExecutionBehaviors::PostProcessExecutionBehavior_Fail);
        return p->postProcess(opt);
    }
    std::optional<bool> post_direct(const std::vector<Ptr<Operation>>& ops, const std::string& name, const fs::path& folder,
                                    PostOutputUnitOptions units = PostOutputUnitOptions::DocumentUnitsOutput) {
        auto in = PostProcessInput::create(name, (fs::path(cam->genericPostFolder()) / "rs274.cps").string(), folder.string(), units);
        in->isOpenInEditor(false);
        in->programComment("direct " + name);
        auto c = host::core::ObjectCollection::create();
        for (const auto& op : ops) c->add(op);
        return cam->postProcess(c, in);
    }
};

// ---- the library --------------------------------------------------------------------------------

TEST_F(Posts, TheLibraryListsEachLocationsPostsFilteredByCapability) {
    // The host's own: its two shipped milling posts, by file name.
    auto library = CAMManager::get()->libraryManager()->postLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(CAMManager::get()->libraryManager()->postLibrary(), library);
    EXPECT_TRUE(query(LibraryLocations::LocalLibraryLocation).empty());
    EXPECT_TRUE(query(LibraryLocations::CloudLibraryLocation).empty());
    auto host = query(LibraryLocations::HostLibraryLocation);
    EXPECT_EQ(files_of(host), (std::vector<std::string>{"linuxcnc.ngc", "rs274.nc"}));
    EXPECT_EQ(host[0]->description(), "LinuxCNC mill (RS-274)");
    EXPECT_EQ(host[0]->vendor(), "LinuxCNC");
    EXPECT_EQ(host[0]->url()->toString(), "file://" + (util::resources_dir() / "cam/posts/linuxcnc.cps").lexically_normal().string());
    EXPECT_EQ(query(LibraryLocations::HostLibraryLocation)[0], host[0]);  // one object per post

    // Local and cloud posts as the profile names them; the milling filter
    // leaves the jet post out; one file in two locations is two posts.
    const auto mill = milling_post("shop_mill.cps", "Shop mill");
    const auto jet = post_file("waterjet.cps", "description = \"Waterjet\";\ncapabilities = \"jet\";\n");
    restart({{"local_posts", {mill, jet, (dir / "gone.cps").string()}}, {"cloud_posts", {mill}}});
    auto local = query(LibraryLocations::LocalLibraryLocation);
    ASSERT_EQ(files_of(local), (std::vector<std::string>{"shop_mill.tap"}));
    EXPECT_EQ(files_of(query(LibraryLocations::LocalLibraryLocation, false)),
              (std::vector<std::string>{"shop_mill.tap", "waterjet.nc"}));
    auto cloud = query(LibraryLocations::CloudLibraryLocation);
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_NE(cloud[0], local[0]);
    EXPECT_EQ(cloud[0]->description(), "Shop mill");
    EXPECT_EQ(cloud[0]->url()->toString(), "morvel-host://cloud-posts/shop_mill.cps");
    // A post edited between two runs is the same post with its new texts.
    milling_post("shop_mill.cps", "Shop mill v2");
    EXPECT_EQ(query(LibraryLocations::LocalLibraryLocation)[0], local[0]);
    EXPECT_EQ(local[0]->description(), "Shop mill v2");
}

TEST_F(Posts, ProfilesAndFaultsReachEveryFallbackOfTheListing) {
    const auto jet = post_file("waterjet.cps", "description = \"Waterjet\";\ncapabilities = \"jet\";\n");
    const auto big = post_file("huge.cps", std::string((1u << 20) + 1, '/'));
    struct Case {
        nlohmann::json profile;
        std::function<void()> check;
    };
    const Case cases[] = {
        {{{"no_post_library", true}},
         [] { EXPECT_EQ(error_kind([] { CAMManager::get()->libraryManager()->postLibrary(); }), ErrorKind::Unsupported); }},
        {{{"post_library_empty", true}, {"local_posts", {jet}}},
         [&] {
             for (auto l : {LibraryLocations::LocalLibraryLocation, LibraryLocations::CloudLibraryLocation,
                            LibraryLocations::HostLibraryLocation})
                 EXPECT_TRUE(query(l, false).empty());
         }},
        {{{"dropped_post_locations", {"CloudLibraryLocation"}}},
         [&] {
             EXPECT_EQ(error_kind([&] { query(LibraryLocations::CloudLibraryLocation); }), ErrorKind::Failed);
             EXPECT_EQ(query(LibraryLocations::HostLibraryLocation).size(), 2u);
         }},
        {{{"library_location_by_name_misses", {"HostLibraryLocation"}}},
         [] { EXPECT_FALSE(libraryLocationByName("HostLibraryLocation")); }},
        // The filter refused: the query runs unfiltered and lists the jet post.
        {{{"post_capability_refused", true}, {"local_posts", {jet}}},
         [&] {
             auto q = CAMManager::get()->libraryManager()->postLibrary()->createQuery(LibraryLocations::LocalLibraryLocation);
             EXPECT_EQ(error_kind([&] { q->capability(PostCapabilities::Milling); }), ErrorKind::Refused);
             EXPECT_FALSE(q->capability());
             EXPECT_EQ(files_of(q->execute()), (std::vector<std::string>{"waterjet.nc"}));
         }},
        // A post file that cannot be read fails its location's query.
        {{{"local_posts", {big}}},
         [&] {
             const auto why = error_of([&] { query(LibraryLocations::LocalLibraryLocation); });
             EXPECT_NE(why.find("huge.cps (larger than 1 MiB)"), std::string::npos) << why;
         }},
        // Fault rules: one configuration's description by its file name, the
        // query of one location by its name.
        {nlohmann::json::object(),
         [&] {
             host::test::add_fault({.member = "PostConfiguration::description", .object_name = "rs274.cps"});
             auto host = query(LibraryLocations::HostLibraryLocation);
             EXPECT_EQ(host[0]->description(), "LinuxCNC mill (RS-274)");
             EXPECT_EQ(error_kind([&] { host[1]->description(); }), ErrorKind::Injected);
             host::test::add_fault({.member = "PostLibrary::createQuery", .object_name = "LocalLibraryLocation"});
             EXPECT_TRUE(error_kind([&] { query(LibraryLocations::LocalLibraryLocation); }));
             EXPECT_FALSE(error_kind([&] { query(LibraryLocations::CloudLibraryLocation); }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.dump());
        restart(c.profile);
        c.check();
    }
}

TEST_F(Posts, PostFilesAndFoldersAreTheUsersAndTheHosts) {
    // Key lines are read, anything else is skipped; what is missing takes
    // the file's stem, no vendor, "nc" and milling.
    const auto full = post_file("full.cps",
                                "// a comment = not a key\n"
                                "description = \"Shop \\\"A\\\" router\"; // trailing\n"
                                "  vendor =Shop;\n"
                                "function onOpen() { writeln(\"%\"); }\n"
                                "extension = \"TAP\";\n"
                                "capabilities = \"milling, jet\";\n");
    auto f = host::cam::detail::read_post_file(full);
    EXPECT_EQ(f.description, "Shop \"A\" router");
    EXPECT_EQ(f.vendor, "Shop");
    EXPECT_EQ(f.extension, "TAP");
    EXPECT_EQ(f.capabilities, (std::vector<PostCapabilities>{PostCapabilities::Milling, PostCapabilities::Jet}));
    auto bare = host::cam::detail::read_post_file(post_file("bare.cps", "\n"));
    EXPECT_EQ(bare.description, "bare");
    EXPECT_EQ(bare.vendor, "");
    EXPECT_EQ(bare.extension, "nc");
    EXPECT_EQ(bare.capabilities, (std::vector<PostCapabilities>{PostCapabilities::Milling}));
    EXPECT_EQ(error_kind([&] { host::cam::detail::read_post_file((dir / "none.cps").string()); }), ErrorKind::Failed);

    // A post file the shop edits between two programs is read as it is now,
    // whether the edit changes its size or only its time.
    post_file("bare.cps", "vendor = A;\n");
    EXPECT_EQ(host::cam::detail::read_post_file((dir / "bare.cps").string()).vendor, "A");
    post_file("bare.cps", "vendor = B;\n");
    fs::last_write_time(dir / "bare.cps", fs::last_write_time(dir / "bare.cps") + std::chrono::seconds(1));
    EXPECT_EQ(host::cam::detail::read_post_file((dir / "bare.cps").string()).vendor, "B");
    post_file("bare.cps", "vendor = Shop;\n");
    EXPECT_EQ(host::cam::detail::read_post_file((dir / "bare.cps").string()).vendor, "Shop");

    // The host's folder holds its shipped posts; the user's is in the
    // settings folder unless the profile moves it. Neither is created.
    EXPECT_EQ(fs::path(cam->genericPostFolder()), util::resources_dir() / "cam" / "posts");
    EXPECT_EQ(entries(cam->genericPostFolder()), (std::vector<std::string>{"linuxcnc.cps", "rs274.cps"}));
    EXPECT_EQ(fs::path(cam->personalPostFolder()), util::settings_dir() / "Posts");
    EXPECT_FALSE(fs::exists(cam->personalPostFolder()));
    restart({{"personal_post_folder", dir.path().string()}, {"generic_post_folder", (dir / "none").string()}});
    EXPECT_EQ(cam->personalPostFolder(), dir.path().string());
    EXPECT_TRUE(query(LibraryLocations::HostLibraryLocation).empty());  // the host's location reads its folder
    host::test::add_fault({.member = "CAM::genericPostFolder"});
    EXPECT_TRUE(error_kind([&] { cam->genericPostFolder(); }));
}

// ---- NC programs ----------------------------------------------------------------------------------

TEST_F(Posts, NCProgramsKeepOrderParametersAndTheirOperations) {
    auto j = job(false);
    auto programs = cam->ncPrograms();
    EXPECT_EQ(cam->ncPrograms(), programs);
    EXPECT_EQ(programs->count(), 0u);
    auto in = programs->createInput();
    std::vector<std::string> names;
    for (const auto& p : *in->parameters()) names.push_back(p->name() + " = " + p->expression());
    EXPECT_EQ(names, (std::vector<std::string>{"nc_program_filename = '1001'", "nc_program_output_folder = ''",
                                               "nc_program_openInEditor = true", "nc_program_name = '1001'",
                                               "nc_program_comment = ''"}));
    // Texts are quoted with the quote doubled; the program name also takes a
    // bare number (the program number), the file name does not.
    auto prm = in->parameters();
    EXPECT_TRUE(prm->itemByName("nc_program_comment")->expression("'o''neil''s oak'"));
    EXPECT_EQ(StringParameterValue::cast(prm->itemByName("nc_program_comment")->value())->value(), "o'neil's oak");
    EXPECT_TRUE(prm->itemByName("nc_program_name")->expression("101"));
    EXPECT_EQ(StringParameterValue::cast(prm->itemByName("nc_program_name")->value())->value(), "101");
    EXPECT_EQ(error_kind([&] { prm->itemByName("nc_program_filename")->expression("101"); }), ErrorKind::InvalidArgument);
    EXPECT_FALSE(prm->itemByName("nc_program_unknown"));
    EXPECT_FALSE(IntegerParameterValue::cast(prm->itemByName("nc_program_name")->value()));

    // Programs come in creation order, named by the display name, holding
    // their operations as given and the input's parameters.
    in->operations({j.cutout, j.drill});
    auto a = programs->add(in);
    EXPECT_EQ(a->name(), "NCProgram1");
    EXPECT_EQ(a->parameters(), prm);
    EXPECT_EQ(error_kind([&] { programs->add(in); }), ErrorKind::InvalidArgument);  // used already
    auto in2 = programs->createInput();
    in2->displayName("Side_Sheet1_01_T8_drill");
    auto b = programs->add(in2);
    ASSERT_EQ(programs->count(), 2u);
    EXPECT_EQ(programs->item(0), a);
    EXPECT_EQ(programs->item(1), b);
    EXPECT_EQ(programs->item(2), nullptr);
    EXPECT_EQ(b->name(), "Side_Sheet1_01_T8_drill");
    EXPECT_TRUE(b->operations().empty());
    EXPECT_EQ(a->operations(), (std::vector<Ptr<Operation>>{j.cutout, j.drill}));
    EXPECT_TRUE(a->name("Renamed"));
    EXPECT_EQ(a->name(), "Renamed");
    // The post configuration: none until set; a stale one is refused.
    EXPECT_EQ(a->postConfiguration(), nullptr);
    auto lin = host_post("linuxcnc");
    EXPECT_TRUE(a->postConfiguration(lin));
    EXPECT_EQ(a->postConfiguration(), lin);
    // A deleted operation leaves the program's list.
    j.cutout->deleteMe();
    EXPECT_EQ(a->operations(), (std::vector<Ptr<Operation>>{j.drill}));
    // Deleting a program never skips the next in a walk from the last.
    for (std::size_t i = programs->count(); i-- > 0;) EXPECT_TRUE(programs->item(i)->deleteMe());
    EXPECT_EQ(programs->count(), 0u);
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(error_kind([&] { a->name(); }), ErrorKind::InvalidObject);
    EXPECT_EQ(error_kind([&] { prm->count(); }), ErrorKind::InvalidObject);

    // Operations of another document are refused; under the profile no
    // program can be made.
    auto other = programs->createInput();
    EXPECT_EQ(error_kind([&] { other->operations({nullptr}); }), ErrorKind::InvalidArgument);
    restart({{"nc_program_creation_fails", true}});
    auto failing = cam->ncPrograms()->createInput();
    EXPECT_EQ(error_kind([&] { cam->ncPrograms()->add(failing); }), ErrorKind::Failed);
    EXPECT_EQ(cam->ncPrograms()->count(), 0u);
    // A reset takes every program with it.
    auto kept = cam->ncPrograms();
    host::test::reset();
    EXPECT_EQ(error_kind([&] { kept->count(); }), ErrorKind::InvalidObject);
}

// ---- posting ----------------------------------------------------------------------------------------

TEST_F(Posts, BothRoutesWriteTheAskedFileWholeInTheAskedUnits) {
    auto j = job();
    const auto out = dir / "out";
    fs::create_directories(out);
    // The NC-program route: <nc_program_filename>.<the post's extension>.
    auto p = program({j.drill, j.pocket}, "Side_Sheet1_01_T8_drill", out, "101", "Side Sheet 1 file 1/2");
    ASSERT_TRUE(p->postConfiguration(host_post("linuxcnc")));
    EXPECT_EQ(post(p), std::optional<bool>(true));
    EXPECT_EQ(entries(out), (std::vector<std::string>{"Side_Sheet1_01_T8_drill.ngc"}));
    auto text = util::read_file(out / "Side_Sheet1_01_T8_drill.ngc");
    auto l = lines_of(text);
    ASSERT_GT(l.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 5),
              (std::vector<std::string>{"%", "(Program 101)", "(Side Sheet 1 file 1/2)", "G17 G90 G40 G49 G80", "G21"}));
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()), (std::vector<std::string>{"M5", "M30", "%"}));
    EXPECT_EQ(std::count(l.begin(), l.end(), "T8 M6"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "T4 M6"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "M3 S4500"), 1);   // the drill's rpm
    EXPECT_EQ(std::count(l.begin(), l.end(), "M3 S18000"), 1);  // the end mill's

    // The direct route: <program name>.<the post file's extension>, in the
    // units asked for (the document's are millimetres unless the profile
    // says inches). A file of that name is replaced whole.
    util::atomic_write(out / "102.nc", "old");
    EXPECT_EQ(post_direct({j.cutout}, "102", out, PostOutputUnitOptions::InchesOutput), std::optional<bool>(true));
    const auto inch = lines_of(util::read_file(out / "102.nc"));
    EXPECT_EQ(inch[1], "(Program 102)");
    EXPECT_EQ(inch[2], "(direct 102)");
    EXPECT_EQ(inch[4], "G20");
    EXPECT_EQ(post_direct({j.cutout}, "103", out), std::optional<bool>(true));
    EXPECT_EQ(lines_of(util::read_file(out / "103.nc"))[4], "G21");
    // Each call is in the dump, in order, with what it wrote.
    const auto dump = host::test::cam_dump(cam);
    EXPECT_NE(dump.find("nc program 'Side_Sheet1_01_T8_drill' operations ['Drill1', '2D Pocket1'] post 'LinuxCNC mill (RS-274)' "
                        "[linuxcnc.cps]\n  param nc_program_filename = 'Side_Sheet1_01_T8_drill'\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("post call 1: NC program 'Side_Sheet1_01_T8_drill' number='101' comment='Side Sheet 1 file 1/2' "
                        "post=linuxcnc.cps file='Side_Sheet1_01_T8_drill' units=mm operations=['Drill1', '2D Pocket1'] "
                        "wrote=['Side_Sheet1_01_T8_drill.ngc'] -> true\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("post call 2: direct number='102' comment='direct 102' post=rs274.cps file='102' units=inch "
                        "operations=['2D Contour1'] wrote=['102.nc'] -> true\n"),
              std::string::npos)
        << dump;
    const auto json = host::test::cam_dump_json(cam);
    EXPECT_EQ(host::test::cam_dump_text(cam), json.dump(1));
    EXPECT_EQ(json["nc_programs"].size(), 1u);
    EXPECT_EQ(json["post_calls"].size(), 3u);
    EXPECT_EQ(json["post_calls"][2]["written"], util::OrderedJson::array({"103.nc"}));

    restart({{"document_units", "in"}});
    auto k = job();
    auto q = program(k.ops(), "Side_Sheet1_01_T5_cutout", out, "104", "");
    q->postConfiguration(host_post("rs274"));
    EXPECT_EQ(post(q), std::optional<bool>(true));
    EXPECT_EQ(lines_of(util::read_file(out / "Side_Sheet1_01_T5_cutout.nc"))[3], "G20");  // no comment line
}

TEST_F(Posts, PostProfilesGiveEveryAnswerTheCallersHandle) {
    struct Case {
        nlohmann::json profile;
        std::optional<bool> result;  // for both routes
        bool throws;
        std::vector<std::string> written;  // with "{}" for the name asked
    };
    const Case cases[] = {
        {nlohmann::json::object(), true, false, {"{}.EXT"}},
        {{{"post_output_name", "O{name}_post"}}, true, false, {"O{}_post.EXT"}},
        {{{"post_stray_file", "post.log"}}, true, false, {"post.log", "{}.EXT"}},
        {{{"post_writes_nothing", true}}, true, false, {}},
        {{{"post_returns", "none"}}, std::nullopt, false, {"{}.EXT"}},
        {{{"post_returns", "false"}}, false, false, {"{}.EXT"}},
        {{{"post_returns", "false"}, {"post_writes_nothing", true}}, false, false, {}},
        {{{"post_throws", true}}, std::nullopt, true, {}},
    };
    for (const auto& c : cases) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(c.profile.dump() + (direct ? " direct" : " NC program"));
            restart(c.profile);
            auto j = job();
            morvel::test::TempDir out("host_post_out");
            const std::string name = direct ? "101" : "Side_Sheet1_01_T8_drill";
            std::optional<bool> r;
            std::string why;
            if (direct) {
                why = error_of([&] { r = post_direct({j.drill}, name, out.path()); });
            } else {
                auto p = program({j.drill}, name, out.path(), "101", "");
                p->postConfiguration(host_post("linuxcnc"));
                why = error_of([&] { r = post(p); });
            }
            EXPECT_EQ(!why.empty(), c.throws) << why;
            if (!c.throws) {
                EXPECT_EQ(r, c.result);
            }
            std::vector<std::string> want;
            for (std::string w : c.written) {
                if (auto at = w.find("{}"); at != std::string::npos) w.replace(at, 2, name);
                if (auto at = w.find("EXT"); at != std::string::npos) w.replace(at, 3, direct ? "nc" : "ngc");
                want.push_back(w);
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(entries(out.path()), want);
        }
    }
}

TEST_F(Posts, WhatCannotBeCutOrWrittenIsRefusedAndRecorded) {
    const auto jet = post_file("waterjet.cps", "capabilities = \"jet\";\n");
    const auto sneaky = post_file("sneaky.cps", "extension = \"/../../escape\";\n");
    struct Case {
        const char* what;
        std::function<std::optional<bool>(const Job&, const fs::path&)> run;
        const char* says;
    };
    const auto with_post = [&](const Ptr<NCProgram>& p) {
        p->postConfiguration(host_post("linuxcnc"));
        return post(p);
    };
    const auto direct_with = [&](const std::string& post_path, const Job& j, const fs::path& out) {
        auto in = PostProcessInput::create("101", post_path, out.string(), PostOutputUnitOptions::DocumentUnitsOutput);
        return cam->postProcess(j.drill, in);
    };
    const Case cases[] = {
        {"an NC program without a post",
         [&](const Job& j, const fs::path& out) { return post(program({j.drill}, "a", out, "1", "")); },
         "has no post processor"},
        {"an output folder that does not exist",
         [&](const Job& j, const fs::path& out) { return with_post(program({j.drill}, "a", out / "missing", "1", "")); },
         "does not exist"},
        {"a file name with a path in it",
         [&](const Job& j, const fs::path& out) { return with_post(program({j.drill}, "../escape", out, "1", "")); },
         "'../escape' is not a plain file name"},
        {"a direct program name with a path in it",
         [&](const Job& j, const fs::path& out) { return post_direct({j.drill}, "sub/101", out); }, "not a plain file name"},
        {"a post file that is not there",
         [&](const Job& j, const fs::path& out) { return direct_with((out / "none.cps").string(), j, out); }, "no such file"},
        {"a post that cannot mill", [&](const Job& j, const fs::path& out) { return direct_with(jet, j, out); },
         "cannot post milling operations"},
        {"a post whose extension is a path", [&](const Job& j, const fs::path& out) { return direct_with(sneaky, j, out); },
         "names no plain file extension"},
        {"an operation whose toolpath is out of date",
         [&](const Job& j, const fs::path& out) {
             j.pocket->parameters()->itemByName("maximumStepdown")->expression("2 mm");
             return with_post(program({j.drill, j.pocket}, "a", out, "1", ""));
         },
         "'2D Pocket1' has no valid toolpath"},
        {"operations of two setups in one program",
         [&](const Job& j, const fs::path& out) {
             auto other = setup({j.panel});
             auto op = operation(other, "drill", tool(8),
                                 {{"holeMode", "'diameter'"}, {"holeDiameterMinimum", "4.89 mm"}, {"holeDiameterMaximum", "5.11 mm"}});
             generate(op);
             return post_direct({j.drill, op}, "101", out);
         },
         "must belong to one setup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart(nlohmann::json::object());
        auto j = job();
        morvel::test::TempDir out("host_post_out");
        const auto why = error_of([&] { c.run(j, out.path()); });
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_TRUE(entries(out.path()).empty());
        EXPECT_FALSE(fs::exists(out.path().parent_path() / "escape.ngc"));
        const auto calls = host::test::cam_dump_json(cam)["post_calls"];
        if (!calls.empty()) {
            EXPECT_EQ(calls.back()["outcome"].get<std::string>().rfind("failed: ", 0), 0u);
        }
    }

    // Continue leaves the operation without a valid toolpath out and posts
    // the rest; a fault rule can make the post answer nothing.
    restart(nlohmann::json::object());
    auto j = job();
    morvel::test::TempDir out("host_post_out");
    j.pocket->parameters()->itemByName("maximumStepdown")->expression("2 mm");
    auto p = program({j.drill, j.pocket}, "a", out.path(), "1", "");
    p->postConfiguration(host_post("linuxcnc"));
    auto opt = NCProgramPostProcessOptions::create();
    opt->postProcessExecutionBehavior(PostProcessExecutionBehaviors::PostProcessExecutionBehavior_Continue);
    EXPECT_EQ(p->postProcess(opt), std::optional<bool>(true));
    EXPECT_EQ(host::test::cam_dump_json(cam)["post_calls"][0]["skipped"], util::OrderedJson::array({"2D Pocket1"}));
    EXPECT_EQ(util::read_file(out / "a.ngc").find("T4 M6"), std::string::npos);
    host::test::add_fault({.member = "NCProgram::postProcess", .effect = host::test::Effect::Value, .value = nullptr});
    EXPECT_EQ(post(p), std::nullopt);
}

// ---- independent readers ------------------------------------------------------------------------------

TEST_F(Posts, LinuxCncAndGcodeToolpathReadEveryPostedFile) {
    if (const auto why = morvel::test::gcode_readers_missing(); !why.empty()) MORVEL_SKIP_FOR_WANT_OF(why);
    auto j = job();
    const auto out = dir / "out";
    fs::create_directories(out);
    // One program per tool block and one of the whole setup, in millimetres
    // through an NC program and in inches directly.
    struct File {
        std::string name;
        std::vector<Ptr<Operation>> ops;
        bool inches;
    };
    const std::vector<File> files = {{"Side_Sheet1_01_T8_drill", {j.drill}, false},
                                     {"Side_Sheet1_02_T4_route", {j.pocket}, false},
                                     {"Side_Sheet1_03_T5_cutout", {j.cutout}, false},
                                     {"201", j.ops(), true}};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        if (f.inches) {
            ASSERT_EQ(post_direct(f.ops, f.name, out, PostOutputUnitOptions::InchesOutput), std::optional<bool>(true));
        } else {
            auto p = program(f.ops, f.name, out, std::to_string(101 + i), f.name);
            p->postConfiguration(host_post("linuxcnc"));
            ASSERT_EQ(post(p), std::optional<bool>(true));
        }
    }
    // The run's tool table: every tool the setup uses, by number.
    util::atomic_write(out / "tools.tbl", "T8 P8 D5.0 ;5 mm drill\nT4 P4 D6.0 ;6 mm flat end mill\nT5 P5 D8.0 ;8 mm flat end mill\n");

    // Work coordinates: the stock is 620 x 420 mm of 18 mm, its top at 0.
    const auto frame = host::test::work_frame(j.setup);
    ASSERT_NE(frame.find("stock (0.0, 0.0, -1.8) - (62.0, 42.0, 0.0)"), std::string::npos) << frame;
    const double retract = 15.0, eps = 2e-3;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto file = out / (f.name + (f.inches ? ".nc" : ".ngc"));
        // LinuxCNC's interpreter, in batch mode with the tool table: it
        // refuses unknown tools, bad arcs, nested comments, feeds of 0.
        const auto rs = morvel::test::run_rs274(file, out / "tools.tbl");
        EXPECT_EQ(rs.run.status, 0) << rs.run.output;
        EXPECT_NE(rs.canon.find("PROGRAM_END()"), std::string::npos);

        // gcode-toolpath: the tools load in block order, every move stays
        // over the stock and no deeper than 1 mm under it, every rapid
        // sideways after the first tool change at or above the retract
        // height, and the length fed is the toolpaths' own.
        std::string error;
        const auto moves = morvel::test::gcode_moves(file, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(moves.empty());
        std::vector<int> tools;
        double fed = 0;
        int arcs = 0;
        for (const auto& m : moves) {
            if (m.tool == 0) continue;  // the rise before the first tool change
            if (tools.empty() || tools.back() != m.tool) tools.push_back(m.tool);
            for (double x : {m.x0, m.x1}) EXPECT_TRUE(x >= -eps && x <= 620 + eps) << x;
            for (double y : {m.y0, m.y1}) EXPECT_TRUE(y >= -eps && y <= 420 + eps) << y;
            EXPECT_GE(std::min(m.z0, m.z1), -18 - 1 - eps);
            if (m.motion == "G0") {
                // Sideways only at or above the retract height; straight up
                // out of a cut and down to the feed height.
                if (std::hypot(m.x1 - m.x0, m.y1 - m.y0) > eps) {
                    EXPECT_GE(std::min(m.z0, m.z1), retract - eps);
                }
            } else {
                fed += m.length();
            }
            if (m.motion == "G2" || m.motion == "G3") {
                ++arcs;
                EXPECT_NEAR(std::hypot(m.x0 - m.cx, m.y0 - m.cy), std::hypot(m.x1 - m.cx, m.y1 - m.cy), 2e-3);
            }
        }
        std::vector<int> planned;
        double planned_fed = 0;
        for (const auto& op : f.ops) {
            planned.push_back(static_cast<int>(*host::cam::detail::tool_numbers(op->tool()).number));
            const auto l = *host::test::toolpath_lengths(op);
            planned_fed += (l.cutting + l.plunging) * 10;
        }
        EXPECT_EQ(tools, planned);
        EXPECT_NEAR(fed, planned_fed, 1e-3 * planned_fed);
        std::size_t changes = 0;
        for (const auto& l : lines_of(rs.canon)) changes += l.find(" CHANGE_TOOL(") != std::string::npos;
        EXPECT_EQ(changes, planned.size());
        if (f.name.find("cutout") != std::string::npos || f.inches) {
            EXPECT_GT(arcs, 0) << "the cutout's corners are arcs";
        }
    }
}

}  // namespace
