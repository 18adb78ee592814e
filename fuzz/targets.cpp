/*
 * The entry functions feed one input to a reader, in several cases dump or write back what was
 * read, and return 0 when the reader answers or throws its own error type. Other exception types
 * are left to escape, and a broken promise ends in std::abort, so both show up as a failed run.
 * Readers that want a path get their bytes through one process-wide scratch folder, where a
 * repeated name overwrites the previous input. The table at the end is how a runner finds the
 * targets by name.
 */
#include "targets.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/base.h"
#include "host/core/import_manager.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/dump.h"
#include "host/fusion/exchange.h"
#include "host/fusion/features.h"
#include "host/fusion/reader_process.h"
#include "morvel/pure/plans/island.h"
#include "util/json.h"
#include "util/text.h"
#include "batch_file.h"
#include "imagery_targets.h"
#include "nest_front.h"
#include "shop_targets.h"

namespace morvel::fuzz {

namespace {

namespace fs = std::filesystem;

// A reader's refusal is the answer a bad input must get: it has to say why.
void refused(const std::exception& e) {
    // Aborting turns an empty message into a crash, which a fuzzer and a replay both notice; a
    // plain return would let it pass as a good refusal.
    if (*e.what() == '\0') std::abort();
}

std::string text_of(const std::uint8_t* data, std::size_t size) {
    // The length is passed along, so zero bytes inside the input reach the reader instead of
    // ending the text early.
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A private folder for the inputs that readers take as files, removed at exit.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "morvel-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X in place, hence the writable copy. If it fails, dir_ stays
        // empty: write() then throws and the destructor removes nothing.
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
        if (dir_.empty()) throw std::runtime_error("no folder for fuzz inputs");
        auto p = dir_ / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are out
        // before a reader opens the path. Truncating matters because names repeat: a short input
        // must not keep the tail of a longer one before it.
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
        return p;
    }

private:
    fs::path dir_;
};

const Scratch& scratch() {
    static Scratch s;
    return s;
}

int mesh(const char* name, const std::uint8_t* data, std::size_t size) {
    auto file = scratch().write(name, data, size);
    auto design = host::fusion::Design::create();
    auto root = design->rootComponent();
    auto base = root->features()->baseFeatures()->add();
    base->startEdit();
    try {
        root->meshBodies()->add(file.string(), host::fusion::MeshUnits::MillimeterMeshUnit, base);
        (void)host::test::dump_design(design);
    } catch (const host::HostError& e) {
        refused(e);
    }
    // Outside the try, so that the edit begun above is also closed after a refused file.
    base->finishEdit();
    return 0;
}

}  // namespace

// The most this process has held at once, in KiB.
long peak_kib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is a high-water mark in KiB; it does not fall when memory is freed, so
    // the difference of two readings shows only growth past the earlier peak.
    return u.ru_maxrss;
}

int design_file(const std::uint8_t* data, std::size_t size) {
    // Taken before the read so that a refusal is charged for its own growth. A refused file of 1
    // MiB may add 64 MiB + 1024 * 32 KiB = 96 MiB; below 1 KiB the size term rounds down to 0.
    const long before = peak_kib();
    try {
        auto d = host::fusion::designFromText(text_of(data, size));
        (void)host::test::dump_design(d);  // boxes and volumes of what was read
        (void)host::fusion::designFileText(d);
    } catch (const host::HostError& e) {
        refused(e);
        // A refusal costs what the file's tree costs, never what its shapes
        // would inflate to: past the most this process held before, it adds
        // no more than 64 MiB and 32 times the file.
        if (peak_kib() - before > 64 * 1024 + static_cast<long>(size / 1024) * 32) std::abort();
    }
    return 0;
}

int brep(const std::uint8_t* data, std::size_t size) {
    try {
        host::fusion::reader::brep_texts({text_of(data, size)}, "fuzz input");
    } catch (const host::HostError& e) {
        refused(e);
    }
    return 0;
}

int step(const std::uint8_t* data, std::size_t size) {
    auto file = scratch().write("input.step", data, size);
    auto design = host::fusion::Design::create();
    try {
        auto im = host::core::ImportManager::instance();
        im->importToTarget2(im->createSTEPImportOptions(file.string()), design->rootComponent());
        (void)host::test::dump_design(design);
    } catch (const host::HostError& e) {
        refused(e);
    }
    return 0;
}

int stl(const std::uint8_t* data, std::size_t size) { return mesh("input.stl", data, size); }
int obj(const std::uint8_t* data, std::size_t size) { return mesh("input.obj", data, size); }

int material_library(const std::uint8_t* data, std::size_t size) {
    try {
        auto lib = host::core::parse_material_library(text_of(data, size), "fuzz input");
        (void)host::core::material_library_text(*lib);
    } catch (const host::HostError& e) {
        refused(e);
    }
    return 0;
}

int json(const std::uint8_t* data, std::size_t size) {
    try {
        auto v = util::parse_json(text_of(data, size));
        // The inner try covers the writing alone: an invalid_argument thrown by the parser itself
        // is not caught here and counts as a fault.
        try {
            (void)util::canonical_json(v);
        } catch (const std::invalid_argument& e) {  // a value without a JSON form (never written)
            refused(e);
        }
    } catch (const util::JsonError& e) {
        refused(e);
    }
    return 0;
}

NestRun run_nest(const std::vector<std::string>& args, const std::string& parts) {
    std::istringstream in(parts);
    std::ostringstream out, err;
    NestRun r;
    r.status = nest_front::run(args, in, false, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

int nest_options(const std::uint8_t* data, std::size_t size) {
    const std::string text = text_of(data, size);
    // Without a newline nl is npos: the whole text becomes arguments and the part list is empty.
    const std::size_t nl = text.find('\n');
    std::vector<std::string> args = util::split(text.substr(0, nl));
    const std::string parts = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    // The input names no file to read (the part list comes after the first
    // line), and stays a small job: its search ends within a second.
    for (const auto& a : args)
        if (a.find('/') != std::string::npos) return 0;
    std::vector<nest_front::PartLine> lines;
    std::string why;
    // A part list that does not parse is still run, so that the refusal path is tried too. A total
    // of exactly 500 parts still runs.
    if (nest_front::parse_parts(parts, lines, why)) {
        long long n = 0;
        for (const auto& l : lines) n += l.quantity;
        if (n > 500) return 0;
    }
    args.push_back("-");
    args.push_back("--time-limit");
    args.push_back("1");
    const NestRun r = run_nest(args, parts);
    // Every answer is a layout, "no layout" or a refusal that says why.
    if (r.status != 0 && r.err.empty()) std::abort();
    if (r.status != 0 && r.status != 1 && r.status != 2) std::abort();
    return 0;
}

PlanRun run_plan(const std::string& text) {
    const auto file = scratch().write("batch.json", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::ostringstream out, err;
    PlanRun r;
    if (const auto p = driver::plan_file("plan", file.string(), err)) {
        r.planned = true;
        for (const auto& c : p->plan.cabinets)
            if (c.island) {
                if (c.island->plan.frame_ok()) out << "stools " << c.island->plan.built().stools << "\n";
                out << morvel::island::describe(c.island->plan, c.name) << "\n";
            }
        driver::print_warnings(*p, out);
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

int batch_file(const std::uint8_t* data, std::size_t size) {
    // In the check below, find + 1 equals the size only when the first newline is the last
    // character: a letter and a newline give 1 + 1 = 2, while a text without a newline gives npos
    // + 1 = 0 and aborts.
    const PlanRun r = run_plan(text_of(data, size));
    // A file the reader refuses gets one line that says why.
    if (!r.planned && (r.err.empty() || r.err.find('\n') + 1 != r.err.size())) std::abort();
    return 0;
}

fs::path scratch_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    return scratch().write(name, data, size);
}

void set_up_fuzzing_run() {
    host::fusion::reader::cap_read_time(std::chrono::milliseconds(READ_TIME_UNDER_FUZZING_MS));
}

const std::vector<Target>& targets() {
    static const std::vector<Target> t = {
        {"design_file", design_file, "design"},
        {"brep", brep, "brep"},
        {"step", step, "step"},
        {"stl", stl, "stl"},
        {"obj", obj, "obj"},
        {"material_library", material_library, ""},
        {"json", json, ""},
        {"nest_options", nest_options, ""},
        {"batch_file", batch_file, ""},
        {"camera_scene", camera_scene, ""},
        {"camera_points", camera_points, ""},
        {"render_settings", render_settings, ""},
        {"render_answer", render_answer, ""},
        {"image_sizes", image_sizes, ""},
        {"cam_sheet", cam_sheet, ""},
        {"pricing_book", pricing_book, ""},
        {"gcode_prefs", gcode_prefs, ""},
        {"nest_params", nest_params, ""},
        {"part_records", part_records, ""},
        {"post_file", post_file, ""},
    };
    return t;
}

}  // namespace morvel::fuzz
