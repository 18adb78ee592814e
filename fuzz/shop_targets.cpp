/*
 * Feeds raw fuzz bytes to the readers behind the CAM sheet, the price book, the G-code choices,
 * the nest parameters, the parts' records and the post files. Each target puts its bytes where the
 * reader looks for them, as a file in a private folder or as attributes on a model body, runs the
 * reader and checks rules that must hold for whatever came in. A broken rule goes through fault,
 * which aborts; otherwise the target returns 0. The targets share one ShopFolders object, whose
 * constructor points the settings and log variables at the private folder, so folders() has to run
 * before a reader looks up its path.
 */
#include "shop_targets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "host/cam/post_library.h"
#include "host/cam/tools.h"
#include "host/core/geometry.h"
#include "host/fusion/test_support_model.h"
#include "host/core/controls.h"
#include "morvel/builders/features.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/machining_setup.h"
#include "morvel/cam/nest_params.h"
#include "morvel/cam/part_records.h"
#include "morvel/core/state.h"
#include "morvel/pure/price_book/pricing.h"
#include "util/json.h"
#include "util/text.h"

namespace morvel::fuzz {

namespace {

namespace fs = std::filesystem;
namespace gp = morvel::gcode_plan;
namespace ms = morvel::machining_setup;
namespace pr = morvel::pricing;
using util::OrderedJson;

// A finding: what was broken, then the abort libFuzzer reports.
[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// Copies by length, so zero bytes inside the input are kept and the result outlives the fuzzer's
// buffer.
std::string text_of(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The settings and log folders of these targets, in a private temporary
// folder made on first use and removed at exit: the readers find their
// files there, and nothing reaches the user's own folders.
class ShopFolders {
public:
    // mkdtemp overwrites the X's of its argument in place, hence the mutable string, which
    // afterwards holds the real folder name. The subfolders exist before the variables name them,
    // so no reader is pointed at a missing folder.
    ShopFolders() {
        std::string tmpl = (fs::temp_directory_path() / "morvel-fuzz-shop-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) fault("no temporary folder");
        root_ = tmpl;
        fs::create_directories(settings());
        fs::create_directories(root_ / "logs");
        fs::create_directories(posts());
        ::setenv("MORVEL_SETTINGS_DIR", settings().c_str(), 1);
        ::setenv("MORVEL_LOG_DIR", (root_ / "logs").c_str(), 1);
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the process.
    ~ShopFolders() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path settings() const { return root_ / "settings"; }
    fs::path posts() const { return root_ / "posts"; }
    fs::path file(const std::string& name) const { return root_ / name; }
    // A settings folder holding only `name` with these bytes.
    fs::path fresh_setting(const std::string& name, const std::string& bytes) const {
        // The whole folder is wiped first, so neither an earlier input nor a file a reader saved
        // during an earlier run can change what this input does.
        std::error_code ec;
        fs::remove_all(settings(), ec);
        fs::create_directories(settings());
        const fs::path p = settings() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    // Parent of settings, logs and posts; cam_sheet's file lies directly in it, outside the
    // settings folder that fresh_setting wipes.
    fs::path root_;
};

// The static is built on the first call, which is also when the environment variables are set;
// later calls return the same folders.
const ShopFolders& folders() {
    static ShopFolders f;
    return f;
}

// Looks the subcommand up by name in the driver's list. A missing name is a fault rather than a
// quiet return, since the target would otherwise test nothing.
const driver::Subcommand& subcommand(const std::string& name) {
    for (const auto& s : driver::subcommands())
        if (s.name == name) return s;
    fault("the subcommand's file is not linked in");
}

// True only for an array of exactly n entries, all of them numbers; a longer or shorter one fails.
bool is_number_list(const OrderedJson& v, std::size_t n) {
    return v.is_array() && v.size() == n && std::all_of(v.begin(), v.end(), [](const auto& x) { return x.is_number(); });
}

}  // namespace

// Runs cam-plan in this process, with its output and errors caught in strings. A sheet it accepts
// needs no further check.
int cam_sheet(const std::uint8_t* data, std::size_t size) {
    const fs::path file = folders().file("sheet.json");
    std::ofstream(file, std::ios::binary) << text_of(data, size);
    std::ostringstream out, err;
    const int status = subcommand("cam-plan").run({file.string()}, out, err);
    if (status == 0) return 0;
    // A refusal: one line saying why, and no plan printed.
    const std::string e = err.str();
    // The first newline must be the last character: "bad\n" has it at 3, and 3 + 1 equals the size
    // 4. With no newline, npos + 1 wraps to 0, which cannot equal the size of a text that is not
    // empty, so that is a fault too.
    if (status != 1 || !out.str().empty() || e.empty() || e.find('\n') + 1 != e.size())
        fault("cam-plan refused without exit 1 and one line, or printed a plan");
    return 0;
}

// Reads one book twice, leniently with load_pricing and strictly with read_checked_pricing, and
// compares the two. Quotes are computed from the lenient book even when the strict reader refuses
// it, so the arithmetic must survive odd values; the bounds on costs and totals apply only to a
// checked book. The total's test is written as a negated range so that NaN fails it as well.
int pricing_book(const std::uint8_t* data, std::size_t size) {
    folders().fresh_setting("pricing.json", text_of(data, size));
    util::Report warnings;
    const pr::Book book = pr::load_pricing(&warnings);
    if (!book.is_object()) fault("the price book read is no record");
    const std::vector<pr::MaterialRow> rows = {{"Plywood", 18, "White", 3, 61.7}, {"MDF", 19, "", 1, 20}};
    const pr::Quote detailed = pr::compute_quote_detailed(rows, {.parts = 7, .holes = 3, .cabinets = 2},
                                                          {.hinge = 4, .drawer_slide = 1, .handle = 2, .shelf_pin = 8},
                                                          book, units::Unit::Mm);
    const pr::Quote linear = pr::compute_quote_linear({.cabinets = 2}, book,
                                                      {.cabinet_m = 2.4, .alu_drawers = 1, .glass_m = 0.6, .counter_m2 = 1.2});
    // The price command's reader takes the same book or refuses in one line,
    // and a book it takes prices nothing below zero.
    const pr::CheckedBook checked = pr::read_checked_pricing();
    // Equal sides mean a contradiction: a book with a refusal gives true == true, no book and no
    // refusal gives false == false. Exactly one of the two must be present.
    if (checked.book.has_value() == !checked.refusal.empty()) fault("the checked book is both taken and refused, or neither");
    if (checked.refusal.find('\n') != std::string::npos) fault("the price book's refusal is more than one line");
    if (checked.book && *checked.book != book) fault("the checked book is not the book read");
    if (checked.book && (detailed.material.cost < 0 || detailed.hardware.cost < 0 || detailed.labor.cost < 0))
        fault("a checked book priced a cost below zero");
    // Within its bounds a checked book's totals stay far inside exact cents.
    if (checked.book)
        for (const auto* q : {&detailed, &linear})
            if (!(q->total >= 0.0 && q->total < 1e12)) fault("a checked book's total lies outside 0 to 1e12");
    if (checked.book) {
        const std::string currency = checked.book->value("currency", std::string("$"));
        if (util::utf8_length(currency) > pr::MAX_CURRENCY_CHARS) fault("a checked book's currency is longer than its bound");
        // It stands before every amount of a money line: one line, nothing turned.
        if (util::escape_controls(currency) != currency || util::contains(currency, "\u2028") || util::contains(currency, "\u2029"))
            fault("a checked book's currency holds a control character or breaks its line");
    }
    // Saved again, the book stays within a few times its text (a character
    // written as an escape is six).
    if (pr::save_pricing(book)) {
        // If the size cannot be read, ec is set and the comparison is skipped rather than made on
        // a meaningless number.
        std::error_code ec;
        const auto saved = std::filesystem::file_size(pr::pricing_path(), ec);
        // The fixed 4096 leaves room for what the book holds even when the input is tiny: 100
        // bytes in allow 4696 out, and an empty input allows 4096.
        if (!ec && saved > 6 * size + 4096) fault("the saved book is many times the book read");
    }
    // The CSV and the PDF are built for refused books too; their results are dropped, as the point
    // is that building them completes.
    const std::vector<pr::CabinetLine> cabinets = {{"Base_600", 5, std::nullopt}, {"Wall_600", 4, std::nullopt}};
    for (const auto* q : {&detailed, &linear}) {
        (void)pr::build_costing_csv(*q, "Job", units::Unit::Mm);
        (void)pr::build_quote_pdf(*q, cabinets, "Job", "Customer", "2026-01-01");
    }
    return 0;
}

// Checks a round trip: whatever load_prefs makes of the bytes must save and then load as an equal
// value. The input itself is not compared, since it may be malformed. Only the file name of
// prefs_path is used, so the file lands in the private folder.
int gcode_prefs(const std::uint8_t* data, std::size_t size) {
    folders().fresh_setting(gp::prefs_path().filename().string(), text_of(data, size));
    const gp::PostPrefs read = gp::load_prefs();
    if (!gp::save_prefs(read)) fault("the choices read could not be saved");
    if (!(gp::load_prefs() == read)) fault("the choices saved read back otherwise");
    return 0;
}

int nest_params(const std::uint8_t* data, std::size_t size) {
    const std::string text = text_of(data, size);
    folders().fresh_setting(ms::_nest_params_path().filename().string(), text);
    // This margin is kept for the whole process, so it is cleared to start every input from the
    // same state.
    morvel::state::_last_nest_margin_cm.reset();
    const toolpath_rules::NestParams read = ms::load_nest_params();
    // Both values are compared in cm. An absent one passes; NaN, an infinity or a negative number
    // is a fault.
    for (const auto& v : {read.cut_gap ? std::optional(read.cut_gap->cm()) : std::nullopt, read.margin_cm})
        if (v && !(std::isfinite(*v) && *v >= 0.0)) fault("a nest parameter read is not finite or is negative");
    // The file reads as its text parses; a text that does not parse reads as
    // none and none.
    toolpath_rules::NestParams parsed;
    // When the parser throws, the assignment never happens and parsed keeps its default, so the
    // comparison below then demands that the loader returned the default too.
    try {
        parsed = toolpath_rules::parse_nest_params(text);
    } catch (const std::invalid_argument& e) {
        if (*e.what() == '\0') fault("the nest parameters were refused without a reason");
    } catch (const util::JsonError& e) {
        if (*e.what() == '\0') fault("the nest parameters were refused without a reason");
    }
    if (!(read == parsed)) fault("the file reads otherwise than its text parses");
    return 0;
}

int part_records(const std::uint8_t* data, std::size_t size) {
    // A record that does not read is logged: the log folder is the private one.
    (void)folders();
    const std::string text = text_of(data, size);
    // The first newline divides the input into the two records: "[]\n{}" gives features "[]" and
    // nest "{}". Without a newline everything is features and nest is empty; later newlines stay
    // in the nest part.
    const auto cut = text.find('\n');
    const std::string feats = text.substr(0, cut), nest = cut == std::string::npos ? "" : text.substr(cut + 1);
    // A new design for each input, so attributes from an earlier one cannot remain on the body.
    auto design = host::fusion::Design::create();
    auto occ = design->rootComponent()->occurrences()->addNewComponent(host::core::Matrix3D::create());
    auto body = host::testing_model::box_body(occ->component(), 0, 0, 60, 40, 0, 1.8, "Side");
    body->attributes()->add(morvel::features::GROUP, "features", feats);
    body->attributes()->add(morvel::features::GROUP, "nest", nest);
    const auto meta = ms::_part_meta(nullptr, ms::Part(occ));
    if (!meta || !meta->feats.is_array() || !meta->nest_info.is_object()) fault("records read are no list and record");
    for (const auto& r : meta->feats)
        if (!r.is_object()) fault("a feature record read is no object");
    const auto& n = meta->nest_info;
    // A missing key passes; one that is present must have the right type. The key itself becomes
    // the text of the finding.
    auto member_is = [&](const char* key, auto&& ok) {
        const auto it = n.find(key);
        if (it != n.end() && !ok(*it)) fault(key);
    };
    member_is("rotated", [](const OrderedJson& v) { return v.is_boolean(); });
    member_is("flipped", [](const OrderedJson& v) { return v.is_boolean(); });
    member_is("name", [](const OrderedJson& v) { return v.is_string(); });
    member_is("flip_axis", [](const OrderedJson& v) { return v.is_string(); });
    // Both ends of the range are allowed, and NaN fails because its comparison is false.
    member_is("turns", [](const OrderedJson& v) {
        return v.is_number() && std::fabs(v.get<double>()) <= 2147483648.0;
    });
    member_is("bmin", [](const OrderedJson& v) { return is_number_list(v, 3); });
    member_is("bmax", [](const OrderedJson& v) { return is_number_list(v, 3); });
    (void)morvel::features::stored(body);
    (void)morvel::features::count_by_type(body);
    return 0;
}

int post_file(const std::uint8_t* data, std::size_t size) {
    // The same name every time, and opening it truncates, so this target keeps exactly one file in
    // the posts folder, as the scan count below relies on.
    const fs::path file = folders().posts() / "fuzz.cps";
    std::ofstream(file, std::ios::binary) << text_of(data, size);
    // Registers the file as the host's only local post, so the same bytes are read by two routes:
    // the host library's query here and the folder scan further down.
    host::test::reset({{"local_posts", {file.string()}}});
    try {
        auto lib = host::cam::CAMManager::get()->libraryManager()->postLibrary();
        for (const auto& c : lib->createQuery(host::cam::LibraryLocations::LocalLibraryLocation)->execute()) {
            (void)c->description();
            (void)c->extension();
            (void)c->name();
            (void)c->url();
            (void)c->hasCapability(host::cam::PostCapabilities::Milling);
        }
    } catch (const host::HostError& e) {
        if (*e.what() == '\0') fault("the host refused a post file without a reason");
    }
    // The one file, unless it is over the 1 MiB a post file may have.
    const auto posts = gp::sort_posts(gp::scan_post_folder(folders().posts(), false));
    // The count depends on size alone, not on content: 1048576 bytes must still be listed, 1048577
    // must not.
    if (posts.size() != (size <= (1u << 20) ? 1u : 0u)) fault("the folder scan did not list the one post file");
    for (const auto& p : posts) (void)gp::post_label(p);
    // Drops the registered post so that the host model carries nothing into the next run.
    host::test::reset();
    return 0;
}

}  // namespace morvel::fuzz
