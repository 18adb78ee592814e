// `morvel-host price DESIGN OUTDIR`: the user's kitchen taken to a nest by
// the shop road's loading step (morvel/shell/shop_road.h: a design with
// sketches built, a built design taken, both nested by the cut list at the
// 6 mm cut gap prepare-cam and post-gcode nest at, so that the quote prices
// the boards they cut; a nested design taken nest and all),
// then priced as a user would: the Pricing command opened, every body of the
// kitchen selected (not the nest's boards and part copies), OK pressed, once
// under the detailed model and once per linear metre; both closing
// summaries are printed. The detailed quote is handed the nest's boards
// (quote_tool::give_nest) and prices them as they stand: each board's
// material and size from the nest, its waste from the parts on it; it packs
// nothing of its own. Its files go where every
// road command puts them (road_places.h): HOME is OUTDIR/home, so the quotes,
// costing sheets and the cut list's files land in
// OUTDIR/home/Documents/Morvel_Takeoffs, the log at OUTDIR/logs unless
// MORVEL_LOG_DIR says otherwise. The price book is the user's
// (MORVEL_SETTINGS_DIR/pricing.json, else ~/Documents/Morvel_Settings/
// pricing.json), read and never written; the output says which it used
// (its path, or the built-in rates).
// Exit status 1 when the price book cannot be read or holds a cost that
// cannot price (one line, nothing priced), the design cannot be read, does
// not build or nests nothing, a board's stock or size cannot be read from
// it (named, nothing priced), a summary does not come up or the detailed
// quote's sheets are not the nest's boards.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <system_error>
#include <vector>

#include "driver.h"
#include "model_run.h"
#include "nested_kitchen.h"
#include "road_places.h"
#include "run_files.h"
#include "host/core/application.h"
#include "host/core/controls.h"
#include "orvane/feature_kinds.h"
#include "trade/naming.h"
#include "morvel/core/log.h"
#include "morvel/pure/price_book/pricing.h"
#include "morvel/pricing/quote_tool.h"
#include "morvel/shell/shop_road.h"
#include "units.h"
#include "util/format.h"
#include "util/json.h"
#include "util/text.h"
#include "util/world_box.h"

namespace {

constexpr const char* kUsage = "price DESIGN OUTDIR";

using host::Ptr;
namespace fusion = host::fusion;

// One press of the Pricing command's OK under `model`; the closing summary,
// or "" when none came up.
std::string press_pricing(const std::vector<Ptr<fusion::BRepBody>>& bodies, const std::string& project,
                          const std::string& model) {
    const std::size_t before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelPricing");
    run.select_all("pricingSelection", std::vector<Ptr<host::core::Base>>(bodies.begin(), bodies.end()));
    run.set_text("pricingProjectName", project);
    run.pick("pricingModel", model);
    run.ok();
    if (run.is_open()) run.cancel();
    const auto& boxes = host::test::message_boxes();
    for (std::size_t i = boxes.size(); i > before; --i)
        if (boxes[i - 1].title == morvel::quote_tool::TITLE) return boxes[i - 1].text;
    return boxes.size() > before ? boxes.back().text : "";
}

// A board of the nest as the quote prices it. Its stock is read from the
// names the cut list gave it: the board body "Sheet_<n>_<material>_<t><unit>"
// and its layout "Nest - <material> <t><unit>[ <colour>]"; its size from the
// board's box, the area its parts take from theirs (clipped to the board).
morvel::pricing::NestBoard priced_board(const morvel::shop_road::NestedSheet& sheet) {
    morvel::pricing::NestBoard b;
    auto box_of = [](const Ptr<fusion::BRepBody>& body) -> std::optional<util::WorldBox> {
        auto bb = body ? body->boundingBox() : nullptr;
        if (!bb) return std::nullopt;
        return util::WorldBox{bb->minPoint()->x(), bb->minPoint()->y(), bb->minPoint()->z(),
                              bb->maxPoint()->x(), bb->maxPoint()->y(), bb->maxPoint()->z()};
    };
    const auto board = box_of(sheet.board_body);
    if (board) {
        b.width_cm = (*board)[3] - (*board)[0];
        b.height_cm = (*board)[4] - (*board)[1];
        b.thickness_cm = (*board)[5] - (*board)[2];
    }
    const std::string body_name = sheet.board_body ? sheet.board_body->name() : "";
    // The board's component may carry a copy's suffix ("Sheet_1 (2)"); its body keeps the plain name.
    const std::string sheet_name = sheet.board->component()->name();
    const std::string prefix = sheet_name.substr(0, sheet_name.find(' ')) + "_";
    const auto last = body_name.rfind('_');
    if (body_name.rfind(prefix, 0) == 0 && last != std::string::npos && last >= prefix.size()) {
        b.material = body_name.substr(prefix.size(), last - prefix.size());
        const std::string tail = body_name.substr(last + 1);
        char* end = nullptr;
        const double t = std::strtod(tail.c_str(), &end);
        const auto unit = units::of_code(end ? std::string_view(end) : std::string_view());
        if (end != tail.c_str() && std::isfinite(t) && t > 0 && unit) {
            b.thickness_cm = units::unit_to_cm(t, *unit);
            const std::string named =
                morvel::naming::nest_layout_name(b.material, t, units::code(*unit), std::nullopt) + " ";
            const std::string layout = sheet.layout->component()->name();
            if (layout.rfind(named, 0) == 0) b.color = layout.substr(named.size());
        }
    }
    for (const auto& part : sheet.parts) {
        const auto p = box_of(part);
        if (!p) continue;
        ++b.parts;
        if (!board) continue;
        const double w = std::min((*p)[3], (*board)[3]) - std::max((*p)[0], (*board)[0]);
        const double h = std::min((*p)[4], (*board)[4]) - std::max((*p)[1], (*board)[1]);
        if (w > 0 && h > 0) b.used_cm2 += w * h;
    }
    return b;
}

// The cabinet a nested part's record names ("" when it names none or
// cannot be read).
std::string nest_record_cabinet(const Ptr<fusion::BRepBody>& part) {
    try {
        const auto attr =
            part->attributes()->itemByName(orvane::feature_kinds::RECORDS_GROUP, orvane::feature_kinds::NEST_ATTRIBUTE);
        if (!attr) return "";
        const auto rec = util::parse_json(attr->value());
        if (rec.is_object() && rec.contains("cabinet") && rec["cabinet"].is_string())
            return rec["cabinet"].get<std::string>();
    } catch (const std::exception& e) {
        morvel::log::get_logger().warning("price: the nest record of %s cannot be read: %s", part->name(), e.what());
    }
    return "";
}

// The run after its places are set: none when the design was refused.
std::optional<int> price_in(const driver::RoadPlaces& places, const std::filesystem::path& design_file,
                            const std::filesystem::path& dir, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    // The shop's rates: the book of the user's settings folder, read (its
    // copy is what the run works on), never written.
    std::error_code ec;
    const fs::path book = places.user_settings() / "pricing.json";
    // The settings copy takes regular files only: a FIFO or a device named
    // as the book would read as no book at all.
    if (const std::string why = morvel::pricing::book_file_problem(book); !why.empty()) {
        err << "morvel-host price: Price book " << book.string() << " " << why << "\n";
        return std::nullopt;
    }
    out << "price book: "
        << (fs::is_regular_file(book, ec) ? book.string()
                                          : "built-in rates (no pricing.json in " + places.user_settings().string() + ")")
        << "\n";
    // A book that cannot be priced on refuses the run (the dialog's path
    // would take the built-in rates in its place): nothing is priced. The
    // line names the user's file, not the run's copy of it.
    if (const auto checked = morvel::pricing::read_checked_pricing(); !checked.book) {
        std::string why = checked.refusal;
        const std::string copy = morvel::pricing::settings_dir().string();
        for (std::size_t at = why.find(copy); !copy.empty() && at != std::string::npos; at = why.find(copy, at))
            why.replace(at, copy.size(), places.user_settings().string()), at += places.user_settings().string().size();
        err << "morvel-host price: " << why << "\n";
        return std::nullopt;
    }
    driver::RunningAddin addin("price", err);

    namespace road = morvel::shop_road;
    const fs::path takeoffs = dir / "home" / "Documents" / "Morvel_Takeoffs";
    // What the folder held from an earlier run: not this run's files.
    const driver::FileTimes before = driver::files_under(takeoffs);
    // A drawn or built design is nested as prepare-cam and post-gcode nest
    // it, for the cutter: the quote prices the boards they cut.
    const auto loaded = road::load_nested(design_file, {.output_dir = takeoffs, .cut_gap = driver::cam::ROAD_CUT_GAP},
                                          "morvel-host price", out, err);
    if (!loaded) return std::nullopt;
    // Past its refusals: an earlier price run's quotes and cut list go, so
    // that the folder holds one job's documents.
    places.clear_earlier(out);
    const auto& design = loaded->design;
    const auto boards = road::nested_sheets(design);
    const std::string which = loaded->start == road::Start::take_nest
                                  ? "the nest of " + design_file.string() + " as it stands"
                                  : "the cut list's nest of " + design_file.string() + " at a " +
                                        util::format("%g", driver::cam::ROAD_CUT_GAP.mm()) +
                                        " mm cut gap, as prepare-cam cuts it (files in " + takeoffs.string() + ")";
    // The gap a nest taken as it stands was packed with, as it records it.
    const auto& nest_gap = loaded->cut_gap.gap;
    const std::string packed = loaded->start == road::Start::take_nest && nest_gap
                                   ? util::format(" (cut gap %g mm)", nest_gap->mm())
                                   : std::string();
    out << "nest: " << which << packed << ", " << boards.size() << " board(s)\n";
    // The kitchen's own bodies: the nested layout's boards and part copies
    // would be priced twice.
    const auto bodies = road::kitchen_bodies(design);
    // The quote is titled after the job (the design's name, else its file's stem).
    const std::string project = road::job_name(design, design_file);
    out << bodies.size() << " bodies selected\n";

    // The detailed quote prices these boards as they stand.
    // The costing sheet goes to the customer: it names the design by its file
    // name, never by a path of this machine.
    morvel::quote_tool::GivenNest given{
        util::format("the %d board(s) nested for %s", static_cast<int>(boards.size()), design_file.filename().string()),
        {}};
    for (const auto& sheet : boards) {
        given.boards.push_back(priced_board(sheet));
        // A board whose stock or size cannot be read cannot be priced: the
        // run says which, and prices nothing rather than a guess.
        if (const auto& b = given.boards.back(); b.material.empty() || !(b.width_cm > 0 && b.height_cm > 0)) {
            err << "morvel-host price: " << sheet.layout->component()->name() << " / "
                << sheet.board->component()->name()
                << ": its material, thickness or size cannot be read from the board (a \"Sheet_<n>_<material>_"
                   "<thickness><unit>\" body), so the nest cannot be priced as it stands\n";
            return 1;
        }
        // A part's copy is named "<part>_Nested[_R90]"; its nest record
        // names the cabinet it was cut for.
        for (const auto& part : sheet.parts) {
            const std::string name = part->name();
            given.parts.push_back({nest_record_cabinet(part), name.substr(0, name.rfind("_Nested"))});
        }
    }
    std::string detailed;
    {
        // Taken back however the press ends: the per-metre run and any later
        // Pricing run pack nothing of it.
        struct Handed {
            explicit Handed(morvel::quote_tool::GivenNest nest) { morvel::quote_tool::give_nest(std::move(nest)); }
            ~Handed() { morvel::quote_tool::give_nest(std::nullopt); }
        } handed(std::move(given));
        detailed = press_pricing(bodies, project, "Detailed (material + hardware + labor)");
    }
    out << "\n== detailed\n" << detailed << "\n";
    const std::string linear = press_pricing(bodies, project, "Per linear metre");
    out << "\n== per linear metre\n" << linear << "\n";
    for (const auto& e : host::test::handler_errors()) err << "handler error: " << e << "\n";
    if (detailed.rfind("Quote", 0) != 0 || linear.rfind("Quote", 0) != 0) {
        // The box's reason ("Pricing failed:" and the line after it).
        const std::string& box = detailed.rfind("Quote", 0) != 0 ? detailed : linear;
        std::string why = util::one_line(box.substr(0, box.find('\n', box.find('\n') + 1)), 300);
        err << "morvel-host price: a quote did not come up" << (why.empty() ? "" : " (" + why + ")") << "\n";
        // One quote without the other, or a quote without its costing sheet,
        // is no job: what the run wrote goes.
        places.failed("a quote did not come up", err);
        return 1;
    }
    std::smatch m;
    static const std::regex sheets_re(R"(\(([0-9]+) sheet\(s\))");
    const int quoted = std::regex_search(detailed, m, sheets_re) ? std::stoi(m[1]) : -1;
    const int nested = static_cast<int>(boards.size());
    if (detailed.find("ESTIMATED") != std::string::npos || quoted != nested) {
        err << "morvel-host price: the detailed quote does not price the nest's boards (" << quoted << " quoted, "
            << nested << " on " << which << ")\n";
        return 1;
    }
    out << "\nthe detailed quote prices the " << nested << " board(s) of " << which << "\n";
    const auto now = driver::files_under(takeoffs);
    out << "files:\n";
    for (const auto& f : driver::written_since(before, now)) out << "  " << f.string() << "\n";
    return 0;
}

int run_price(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "morvel-host price: needs a design file and an output folder\nusage: morvel-host " << kUsage << "\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path design_file = fs::absolute(args[0]);
    const fs::path dir = fs::absolute(args[1]);
    const auto places = driver::RoadPlaces::enter(dir, "price", err);
    if (!places) return 1;
    // The add-in has stopped when the run ends: a refusal then leaves nothing.
    const auto status = price_in(*places, design_file, dir, out, err);
    if (!status) places->refused(err);
    return status.value_or(1);
}

}  // namespace

MORVEL_HOST_SUBCOMMAND("price", kUsage, run_price);
