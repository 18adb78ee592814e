// CTest label: host_model
// Outside geometry read in a child process: the files that crash, hang or
// exhaust the geometry library's readers give a clear error naming the file
// and leave the open design as it was; limits and the hand-over themselves.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>

#include "host/core/import_manager.h"
#include "host/fusion/dump.h"
#include "host/fusion/exchange.h"
#include "host/fusion/reader_process.h"
#include "host/fusion/test_support_model.h"
#include "testing/testing.h"
#include "util/files.h"

using namespace host::testing_model;
using host::ErrorKind;
using host::HostError;
namespace fs = std::filesystem;
namespace reader = host::fusion::reader;

namespace {

// Files that once crashed or exhausted a reader, kept with the fuzz targets.
fs::path bad_inputs() { return morvel::test::source_path("fuzz/bad-inputs"); }

using morvel::test::files_in;

// The open design: a body, a mesh body and an occurrence.
struct OpenDesign {
    Ptr<Design> design = Design::create();
    Ptr<Component> root = design->rootComponent();
    Ptr<BaseFeature> base;
    explicit OpenDesign(const fs::path& dir) {
        box_body(root, 0, 0, 60, 56, 0, 1.8, "Bottom");
        root->occurrences()->addNewComponent(host::core::Matrix3D::create())->component()->name("Wall Cabinet");
        std::ofstream(dir / "tet.obj") << "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4";
        base = root->features()->baseFeatures()->add();
        base->startEdit();
        root->meshBodies()->add((dir / "tet.obj").string(), MeshUnits::MillimeterMeshUnit, base);
    }
    std::string text() const { return host::test::dump_design(design) + "meshes in base " + std::to_string(base->meshCount()); }
};

void expect_names(const HostError& e, const fs::path& file) {
    EXPECT_EQ(e.kind(), ErrorKind::Failed) << e.what();
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
}

TEST(BadInputs, ImportsGiveAClearErrorAndLeaveTheOpenDesignUnchanged) {
    const fs::path bad = bad_inputs();
    morvel::test::TempDir dir("bad_imports");
    OpenDesign open(dir.path());
    const std::string before = open.text();
    auto im = host::core::ImportManager::instance();
    int files = 0;
    for (const char* kind : {"step", "stl", "obj"}) {
        for (auto& f : files_in(bad / kind)) {
            SCOPED_TRACE(f.string());
            ++files;
            try {
                if (std::string(kind) == "step")
                    im->importToTarget2(im->createSTEPImportOptions(f.string()), open.root);
                else
                    open.root->meshBodies()->add(f.string(), MeshUnits::MillimeterMeshUnit, open.base);
                ADD_FAILURE() << "imported";
            } catch (const HostError& e) {
                expect_names(e, f);
            }
            EXPECT_EQ(open.text(), before);
        }
    }
    EXPECT_GT(files, 0);
    // The mesh that was there still imports: the reader is not left broken.
    open.root->meshBodies()->add((dir / "tet.obj").string(), MeshUnits::MillimeterMeshUnit, open.base);
    EXPECT_EQ(open.base->meshCount(), 2u);
}

TEST(BadInputs, DamagedDesignFilesAndShapesGiveAClearError) {
    const fs::path bad = bad_inputs();
    morvel::test::TempDir dir("bad_designs");
    OpenDesign open(dir.path());
    const std::string before = open.text();
    for (auto& f : files_in(bad / "design")) {
        SCOPED_TRACE(f.string());
        try {
            host::fusion::loadDesign(f);
            ADD_FAILURE() << "loaded";
        } catch (const HostError& e) {
            expect_names(e, f);
        }
        EXPECT_EQ(open.text(), before);
    }
    for (auto& f : files_in(bad / "brep")) {
        SCOPED_TRACE(f.string());
        try {
            reader::brep_texts({util::read_file(f)}, "reading " + f.string());
            ADD_FAILURE() << "read";
        } catch (const HostError& e) {
            expect_names(e, f);
        }
    }
    EXPECT_EQ(open.text(), before);
}

TEST(ReaderProcess, CrashesLimitsAndErrorsBecomeHostErrors) {
    // Only the case that never ends meets the short time limit: the others
    // have time to spare on a loaded machine, so each ends as it should.
    const reader::Limits quick{.memory_bytes = 256ull << 20, .time = std::chrono::milliseconds(500)};
    const reader::Limits roomy{.memory_bytes = 256ull << 20, .time = std::chrono::seconds(60)};
    EXPECT_EQ(reader::run("reading x", roomy, [] { return std::string("ok\0bytes", 8); }), std::string("ok\0bytes", 8));
    struct Case {
        const char* name;
        std::function<std::string()> read;
        const char* message;
        reader::Limits limits;
    };
    for (const Case& c : {
             Case{"throws", [] () -> std::string { throw std::runtime_error("no such entity #12"); }, "reading x: no such entity #12", roomy},
             Case{"crashes", [] () -> std::string { ::raise(SIGSEGV); return ""; }, "reading x: the reader crashed", roomy},
             Case{"never ends", [] () -> std::string { for (;;) ::pause(); }, "reading x: the reader took longer than 0.5 s", quick},
             Case{"grows", [] () -> std::string {
                      std::vector<std::vector<char>> hog;
                      for (;;) hog.emplace_back(64 << 20, 'x');
                  }, "reading x: the reader needed more than 256 MB of memory", roomy},
             // Killed from outside (the system short of memory) long before
             // any limit: no time-out.
             Case{"is killed", [] () -> std::string { ::raise(SIGKILL); return ""; }, "reading x: the reader was killed from outside (Killed)", roomy},
             Case{"exits", [] () -> std::string { ::_exit(0); }, "reading x: the reader ended without an answer", roomy},
         }) {
        SCOPED_TRACE(c.name);
        try {
            reader::run("reading x", c.limits, c.read);
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Failed);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(ReaderProcess, ShapesAndMeshesComeBackExactly) {
    morvel::test::TempDir dir("reader_round_trip");
    // A box through B-rep text: the same geometry, bit for bit (the binary
    // form keeps no "checked" flag, a cache the library fills again).
    TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0.1, 0.2, 0.3), 60.0 / 7, 1.8, 72.0 / 9).Shape();
    std::ostringstream text;
    BRepTools::Write(box, text, false, false, TopTools_FormatVersion_VERSION_1);
    auto shapes = reader::brep_texts({text.str(), text.str()}, "reading two boxes");
    ASSERT_EQ(shapes.size(), 2u);
    std::ostringstream again;
    BRepTools::Write(shapes[1], again, false, false, TopTools_FormatVersion_VERSION_1);
    auto no_flags = [](std::string s) {
        static const std::regex flags("\n[01]{7}\n");
        return std::regex_replace(s, flags, "\nFLAGS\n");
    };
    EXPECT_EQ(no_flags(again.str()), no_flags(text.str()));
    EXPECT_THROW(reader::brep_texts({"CASCADE Topology V1, (c) Matra-Datavision\n"}, "reading nothing"), HostError);
    // Checked only, the shapes not handed back: the same checks, the same
    // message naming the body by its place.
    const std::vector<std::string> texts = {text.str(), "CASCADE Topology V1, (c) Matra-Datavision\n"};
    EXPECT_NO_THROW(reader::check_brep_texts(1, texts[0].size(), [&](std::size_t i) { return texts[i]; }, "checking a box"));
    for (const bool hand_back : {false, true}) {
        try {
            if (hand_back) (void)reader::brep_texts(texts, "checking two");
            else reader::check_brep_texts(2, texts[0].size() + texts[1].size(), [&](std::size_t i) { return texts[i]; }, "checking two");
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("checking two: body 2: its shape ", 0), 0u) << e.what();
        }
    }

    // An OBJ whose last line has no line end reads all its faces, from a copy
    // that is removed again; the file itself is untouched.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1.5\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4";
    ASSERT_TRUE(util::atomic_write(dir / "open.obj", obj));
    // The copy goes to a temporary folder of this test's own (the shared one
    // changes under other tests running at the same time).
    const fs::path own_tmp = dir / "tmp";
    fs::create_directories(own_tmp);
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> saved_tmpdir = old_tmpdir ? std::optional<std::string>(old_tmpdir) : std::nullopt;
    ::setenv("TMPDIR", own_tmp.c_str(), 1);
    auto tmp_before = files_in(own_tmp).size();
    auto t = reader::mesh_file(dir / "open.obj");
    const auto tmp_after = files_in(own_tmp).size();
    if (saved_tmpdir)
        ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(t->NbTriangles(), 4);
    EXPECT_EQ(t->NbNodes(), 4);
    EXPECT_EQ(t->Node(4).Z(), 1.5);
    EXPECT_EQ(util::read_file(dir / "open.obj"), obj);
    EXPECT_LE(tmp_after, tmp_before);
    // An STL shorter than the smallest binary STL is refused without reading it.
    ASSERT_TRUE(util::atomic_write(dir / "tiny.stl", "sol"));
    try {
        reader::mesh_file(dir / "tiny.stl");
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("too short to be an STL file (3 bytes)"), std::string::npos) << e.what();
    }
}

}  // namespace
