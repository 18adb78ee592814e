/*
 * Brings a design file to a nested kitchen: counts what the opened design holds, picks a start
 * from those counts, and runs the build and the cut list only where that start needs them.
 * load_nested drives the sequence. The readers it relies on (picks_of, kitchen_bodies,
 * nested_sheets) walk the design afresh on each call and keep nothing, so their results go stale
 * once a command changes the design. The build runs in the active document, so the design handed
 * to build_drawn has to be the active one. An expected failure is one line on the error stream and
 * an empty result.
 */
#include "morvel/shell/shop_road.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

#include "host/core/application.h"
#include "host/fusion/exchange.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/cam/gcode_plan.h"
#include "morvel/cam/nest_params.h"
#include "morvel/pure/cam_rules/toolpath_rules.h"
#include "morvel/cam/sheet_picks.h"
#include "morvel/cam/tool_inventory.h"
#include "morvel/core/state.h"
#include "morvel/cutlist/takeoff_tool.h"
#include "morvel/shell/hostlink.h"
#include "morvel/planning/batch_read.h"
#include "morvel/pure/plans/loops_apart.h"
#include "util/error_trail.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/pyvalue.h"
#include "util/text.h"
#include "units.h"

namespace morvel::shop_road {

namespace fs = std::filesystem;
namespace fusion = host::fusion;

// The order of the tests is the rule. With 2 nested boards, 40 bodies and 12 profiles the answer
// is take_nest; with 0, 40 and 12 it is take, so the 12 profiles are not built over the cabinets
// they already gave.
LoadPlan plan_loading(const Contents& c) {
    if (c.nested_boards > 0) return {Start::take_nest, ""};
    if (c.built_bodies > 0) return {Start::take, ""};
    if (c.drawn_profiles > 0) return {Start::build, ""};
    // Start::build is a mere filler here, so a caller has to test the refusal before it uses the
    // start. The text has no subject because load_nested prints the file's name in front of it.
    return {Start::build, "has no drawn profile to build from and no built body"};
}

std::string start_text(Start start) {
    switch (start) {
        case Start::build: return "a design with sketches";
        case Start::take: return "a built design";
        case Start::take_nest: return "a nested design";
    }
    return "";
}

namespace {

// Searching backwards from position 0 can match at the very start alone, so this is a prefix test:
// "Room 2" passes, "Dining Room" and "room" do not.
bool is_room_sketch(const Ptr<fusion::Sketch>& sk) { return sk->name().rfind("Room", 0) == 0; }

// The profiles of a sketch. Curves too far out cannot be arranged into
// profiles at all: that sketch is refused for its point out of range, not
// for the arrangement that failed on it.
auto profiles_of(const Ptr<fusion::Sketch>& sk) {
    try {
        return sk->profiles();
    } catch (const std::exception&) {
        // The search covers the ends of straight lines; a sketch whose far point belongs to a
        // circle or an arc alone ends at the rethrow below.
        auto lines = sk->sketchCurves()->sketchLines();
        for (std::size_t i = 0; i < lines->count(); ++i) {
            const auto g = lines->item(i)->geometry();
            for (const auto& corner : {g->startPoint(), g->endPoint()}) {
                // The range is judged in model space, since a corner close to its sketch's origin
                // can still lie far out once the sketch's own placement is applied.
                const auto p = sk->sketchToModelSpace(corner);
                if (!util::length_in_range(p->x()) || !util::length_in_range(p->y()) || !util::length_in_range(p->z()))
                    throw std::runtime_error(util::format(
                        "sketch \"%s\": a corner lies out of range (%s): (%s, %s, %s) cm", util::one_line(sk->name(), 200),
                        util::LENGTH_RANGE_TEXT, util::repr(p->x()), util::repr(p->y()), util::repr(p->z())));
            }
        }
        // No line end was out of range, so the range does not explain the failure and the first
        // exception goes on unchanged.
        throw;
    }
}

// The root occurrence an occurrence lies in (itself for a root one).
Ptr<fusion::Occurrence> top_of(Ptr<fusion::Occurrence> occ) {
    while (occ && occ->assemblyContext()) occ = occ->assemblyContext();
    // Null in gives null out, so is_nest_layout, which accepts null, can take the result directly.
    return occ;
}

}  // namespace

namespace {

// The sketches profiles are picked from: the root's and those of components
// that hold no body yet, in design order.
std::vector<Ptr<fusion::Sketch>> drawn_sketches(const Ptr<fusion::Design>& design) {
    std::vector<Ptr<fusion::Component>> comps{design->rootComponent()};
    // The set is keyed by component, so a component placed five times gives its sketches once. The
    // vector beside it keeps the design order, which a set ordered by pointer would lose.
    std::set<Ptr<fusion::Component>> seen{design->rootComponent()};
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        if (seen.insert(occ->component()).second) comps.push_back(occ->component());
    std::vector<Ptr<fusion::Sketch>> out;
    for (const auto& c : comps) {
        // The root is exempt from the body test: a loose body in the root does not hide the
        // sketches drawn there.
        if (c != design->rootComponent() && c->bRepBodies()->count() > 0) continue;
        auto sketches = c->sketches();
        for (std::size_t k = 0; k < sketches->count(); ++k) out.push_back(sketches->item(k));
    }
    return out;
}

}  // namespace

Picks picks_of(const Ptr<fusion::Design>& design) {
    Picks p;
    for (const auto& sk : drawn_sketches(design)) {
        auto profs = profiles_of(sk);
        if (is_room_sketch(sk)) {
            // Starting below zero lets even a profile of area 0 be chosen. The strict comparison
            // keeps the first of two equal profiles, and the search starts over for each room
            // sketch, so a later one that has a profile replaces the earlier pick.
            double best = -1;
            for (std::size_t i = 0; i < profs->count(); ++i) {
                const double a = profs->item(i)->areaProperties()->area();
                if (a > best) best = a, p.room = profs->item(i);
            }
            // The smaller profiles of a room sketch are dropped here too; they must not reach the
            // cabinet picks.
            continue;
        }
        for (std::size_t i = 0; i < profs->count(); ++i) p.profiles.push_back(profs->item(i));
    }
    return p;
}

// Works from raw curves and does not call profiles_of, the costly step. The lists are made anew
// for each sketch, so loops are compared within one sketch and the counts added up.
std::size_t profiles_at_least(const Ptr<fusion::Design>& design) {
    std::size_t n = 0;
    for (const auto& sk : drawn_sketches(design)) {
        if (is_room_sketch(sk)) continue;
        std::vector<loops_apart::Segment> lines;
        std::vector<loops_apart::Box> others;
        auto curves = sk->sketchCurves();
        for (std::size_t i = 0; i < curves->count(); ++i) {
            const auto c = curves->item(i);
            // Construction curves bound no profile, so counting them would raise a number that has
            // to stay a lower limit.
            if (c->isConstruction()) continue;
            if (const auto l = fusion::SketchLine::cast(c)) {
                const auto a = l->startSketchPoint()->geometry(), b = l->endSketchPoint()->geometry();
                // Sketch coordinates are enough, because these points are compared with curves of
                // the same sketch and no others.
                lines.push_back({util::Vec2{a->x(), a->y()}, util::Vec2{b->x(), b->y()}});
                continue;
            }
            // An arc within its circle's box.
            double r = 0;
            // The centre doubles as the sign that the curve is a circle or an arc; another kind of
            // curve leaves it null and is passed over.
            Ptr<fusion::SketchPoint> centre;
            if (const auto ci = fusion::SketchCircle::cast(c)) r = ci->radius(), centre = ci->centerSketchPoint();
            else if (const auto ar = fusion::SketchArc::cast(c)) r = ar->radius(), centre = ar->centerSketchPoint();
            if (!centre) continue;
            const auto o = centre->geometry();
            // The order is low x, low y, high x, high y: a circle at (10, 5) with radius 2 gives
            // 8, 3, 12, 7.
            others.push_back({o->x() - r, o->y() - r, o->x() + r, o->y() + r});
        }
        n += loops_apart::count(lines, others);
    }
    return n;
}

std::optional<std::string> too_many_profiles(const Ptr<fusion::Design>& design) {
    const std::size_t n = profiles_at_least(design);
    // The count is a lower limit, so a refusal holds for the true number as well. No refusal does
    // not prove that the build will accept the picks.
    const auto why = batch_read::pick_refused(n);
    if (!why) return std::nullopt;
    return util::format("no cabinet was built of the %d profile(s) picked: the pick: %s", static_cast<long long>(n), *why);
}

bool is_nest_layout(const Ptr<fusion::Occurrence>& occ) {
    // An occurrence inside another one is not a layout, whatever its name, so for a deeper
    // occurrence callers go through top_of first.
    return occ && !occ->assemblyContext() && occ->component()->name().rfind("Nest", 0) == 0;
}

std::vector<NestedSheet> nested_sheets(const Ptr<fusion::Design>& design) {
    std::vector<NestedSheet> out;
    for (const auto& layout : design->rootComponent()->occurrences()->snapshot()) {
        if (!is_nest_layout(layout)) continue;
        for (const auto& board : layout->childOccurrences()->snapshot()) {
            NestedSheet s{layout, board, nullptr, {}};
            // The board's prefix is this name up to its first space, plus "_". For "Sheet_1 MDF"
            // that is "Sheet_1_", and the underscore keeps it from matching a body named
            // "Sheet_10_MDF". A name without a space is used whole.
            const std::string sheet = board->component()->name();
            for (const auto& b : board->bRepBodies()->snapshot()) {
                // The board body is named after its sheet ("Sheet_1_<material>_<thickness>").
                if (!s.board_body && b->name().rfind(sheet.substr(0, sheet.find(' ')) + "_", 0) == 0)
                    s.board_body = b;
                else
                    s.parts.push_back(b);
            }
            // A sheet is kept even when it holds no part or no body matched its name; board_body
            // is then null in the second case, so readers have to test it.
            out.push_back(std::move(s));
        }
    }
    return out;
}

std::vector<Ptr<fusion::BRepBody>> kitchen_bodies(const Ptr<fusion::Design>& design) {
    std::vector<Ptr<fusion::BRepBody>> out;
    for (const auto& b : design->rootComponent()->bRepBodies()->snapshot()) out.push_back(b);
    // Occurrences of every depth are visited and each gives its own bodies, so a cabinet placed
    // twice counts twice.
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot()) {
        // The test is on the root occurrence, because the boards and parts lie below the layout
        // and would otherwise count as built bodies, turning a nested design's contents into a
        // mixture.
        if (is_nest_layout(top_of(occ))) continue;
        for (const auto& b : occ->bRepBodies()->snapshot()) out.push_back(b);
    }
    return out;
}

Contents contents_of(const Ptr<fusion::Design>& design) {
    Contents c;
    // Room profiles are not in this count, so a design with nothing but a room sketch comes out as
    // 0 and plan_loading refuses it. Arranging the profiles can throw for a sketch out of range.
    c.drawn_profiles = picks_of(design).profiles.size();
    c.built_bodies = kitchen_bodies(design).size();
    c.nested_boards = nested_sheets(design).size();
    return c;
}

NestGap nest_gap(const Ptr<fusion::Design>& design) {
    NestGap g;
    g.gap = machining_setup::design_cut_gap(design);
    // True until one layout lacks a recorded gap, so a design without layouts reports true as
    // well; read it together with the gap.
    g.recorded = true;
    for (const auto& occ : design->rootComponent()->occurrences()->snapshot())
        if (is_nest_layout(occ) && !machining_setup::recorded_cut_gap(occ)) g.recorded = false;
    return g;
}

std::vector<cutout_reach::Board> nest_boards(const Ptr<fusion::Design>& design) {
    const auto sheets = nested_sheets(design);
    std::vector<std::string> labels;
    for (const auto& s : sheets) labels.push_back(s.layout->component()->name() + " / " + s.board->component()->name());
    // The labels, ids and keys run parallel to sheets, index for index. Boards without parts are
    // therefore left out of the order list alone, not of these.
    const auto ids = gcode_plan::sheet_ids(labels);
    // Layouts stay in design order; within one, boards by their number.
    std::vector<std::pair<std::size_t, int>> keys;
    std::vector<Ptr<fusion::Occurrence>> layouts;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        auto at = std::find(layouts.begin(), layouts.end(), sheets[i].layout);
        if (at == layouts.end()) at = layouts.insert(layouts.end(), sheets[i].layout);
        // The key is the layout's place by first appearance, then the board number. Boards 2 and 1
        // of a first layout and 1 of a second get (0,2), (0,1), (1,1) and sort to 1, 2, then the
        // second layout's 1.
        keys.emplace_back(static_cast<std::size_t>(at - layouts.begin()), ids[i].sheet);
        if (!sheets[i].parts.empty()) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<cutout_reach::Board> out;
    for (const auto i : order) {
        const auto bb = machining_setup::_board_bbox(sheets[i].board);
        // Entries 5 and 2 are the top and bottom of the box; a board without a box gets thickness
        // 0.
        out.push_back({gcode_plan::sheet_name(ids[i].tag, ids[i].sheet), bb ? (*bb)[5] - (*bb)[2] : 0.0});
    }
    return out;
}

std::optional<std::string> cutout_refusal(const Ptr<fusion::Design>& design, const std::string& mend) {
    const auto gap = nest_gap(design).gap;
    // With no positive gap there is nothing to measure a cutter against, so an empty result can
    // also mean that nothing was checked.
    if (!gap || gap->cm() <= 0) return std::nullopt;
    std::vector<cutout_reach::Cutter> cutters;
    for (const auto& [dia, tool] : machining_setup::_library_tool_candidates(nullptr, {"flat end mill"}))
        cutters.push_back({dia, machining_setup::_tool_flute_cm(tool)});
    const auto boards = nest_boards(design);
    return cutout_reach::refusal_line(boards, *gap, cutters, cutout_reach::check_nest(boards, *gap, cutters), mend);
}

BuildOutcome press_build(const Picks& picks) {
    BuildOutcome o;
    // The list of boxes still holds those of earlier commands. Reading from this mark on keeps an
    // old summary from passing for this run's.
    const std::size_t boxes_before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelBuild");
    for (const auto& prof : picks.profiles) run.select("rectSel", prof), ++o.picked;
    if (picks.room) {
        run.select("roomSel", picks.room);
        o.room_picked = true;
    }
    o.refused = !run.ok();
    // A dialog that did not close on OK is cancelled, so it is not left open for the next command.
    if (run.is_open()) run.cancel();

    const auto& boxes = host::test::message_boxes();
    for (std::size_t i = boxes_before; i < boxes.size(); ++i) {
        if (boxes[i].title != handlers::SUMMARY_TITLE) continue;
        o.shown = true;
        // Cleared for each summary box, so if several came up the last one stands alone instead of
        // mixing its lines with the earlier ones.
        o.text.clear();
        o.attention.clear();
        // The box: the summary line, a blank line, one attention line each.
        std::size_t start = 0;
        int line = 0;
        const std::string& t = boxes[i].text;
        // The bound includes the size, so an empty text still gives one empty line. At the last
        // line end equals the size, start becomes size + 1 and the loop ends.
        while (start <= t.size()) {
            const std::size_t end = std::min(t.find('\n', start), t.size());
            const std::string s = t.substr(start, end - start);
            if (line++ == 0)
                o.text = s;
            else if (!s.empty())
                o.attention.push_back(s);
            start = end + 1;
        }
    }
    // The run that showed this summary kept its report just before.
    if (o.shown) o.report = handlers::last_report();
    return o;
}

std::string job_name(const Ptr<fusion::Design>& design, const fs::path& design_file) {
    if (design)
        if (auto root = design->rootComponent())
            if (const std::string own = root->name(); !own.empty() && own != "Root") return own;
    std::string stem = design_file.filename().string();
    // The longer ending has to come first: with ".json" tried first, "smith.morvel.json" would
    // become "smith.morvel". Lower case serves the comparison alone, so "Smith.JSON" gives
    // "Smith". A name that is nothing but the ending is not cut to an empty one.
    for (const char* ext : {".morvel.json", ".json"})
        if (util::endswith(util::lower(stem), ext) && stem.size() > std::string_view(ext).size()) {
            stem.resize(stem.size() - std::string_view(ext).size());
            break;
        }
    return stem;
}

void name_design(const Ptr<fusion::Design>& design, const fs::path& design_file) {
    if (!design) return;
    const std::string name = job_name(design, design_file);
    if (name.empty()) return;
    // From here on job_name finds this name on the design itself and no longer needs the file.
    design->rootComponent()->name(name);
    // The active document is renamed only if this design is the active product; otherwise another
    // design's document would take the name.
    if (auto doc = host::core::Application::get()->activeDocument())
        if (fusion::Design::cast(host::core::Application::get()->activeProduct()) == design) doc->set_name(name);
}

CutListOutcome run_cut_list(const Ptr<fusion::Design>& design, const CutListRun& run) {
    // Every body, as one window pick takes them: the root's, then each placement's.
    std::vector<Ptr<fusion::BRepBody>> bodies = design->rootComponent()->bRepBodies()->snapshot();
    // Unlike kitchen_bodies this does not leave out nested layouts. load_nested calls it when no
    // nested board was counted; another caller has to see to that itself.
    for (const auto& occ : design->rootComponent()->allOccurrences()->snapshot())
        for (const auto& b : occ->bRepBodies()->snapshot()) bodies.push_back(b);
    // The dialog's settings come first and the run's are laid over them; in the reverse order the
    // run's choices would be lost.
    auto settings = takeoff_tool::opening_settings(units::get_unit(), design, bodies);
    // With no file to fall back on, job_name gives an empty project for a design still named
    // "Root".
    settings.project = run.project.empty() ? job_name(design, {}) : run.project;
    settings.labels = settings.nest_map = settings.assembly = settings.order = true;
    if (run.cut_gap) settings.cut_gap = *run.cut_gap;
    settings.output_dir = run.output_dir;
    const auto app = host::core::Application::get();
    const auto ui = app ? app->userInterface() : nullptr;
    const auto result = takeoff_tool::cut_list(design, settings, hostlink::cut_list_hooks(), ui);
    takeoff_tool::tell(nullptr, result);  // the summary into the log; the caller prints it
    return {bodies.size(), takeoff_tool::shown_text(result), result.failed_documents};
}

bool build_drawn(const Ptr<fusion::Design>& design, const std::string& who, const std::string& name, std::ostream& out,
                 std::ostream& err) {
    const auto built = press_build(picks_of(design));
    if (built.refused || !built.shown) {
        err << who << ": the build of " << name << " failed: "
            << (built.refused ? "the build dialog refused OK" : "the build gave no summary") << "\n";
        return false;
    }
    // Printed before the report is examined, so the summary appears on out even when the function
    // then returns false. What the build did make stays in the design.
    out << "build: " << built.text << "\n";
    if (!built.report) {
        err << who << ": the build of " << name << " failed: the build kept no report\n";
        return false;
    }
    if (const auto& failed = built.report->failed; !failed.empty()) {
        // The first failure is told in full and the others are counted: three failed cabinets give
        // the first one's reason and "(and 2 more cabinet(s))".
        const auto& [cabinet, why] = failed.front();
        err << who << ": the build of " << name << " failed: " << util::one_line(cabinet + ": " + why, 2000);
        if (failed.size() > 1) err << " (and " << failed.size() - 1 << " more cabinet(s))";
        err << "\n";
        return false;
    }
    // Every drawn cabinet refused, none built: nothing to take further, and
    // the refusal says what to mend.
    if (const auto& r = *built.report; r.built.empty() && r.islands.empty() && !r.skipped.empty()) {
        const auto& [cabinet, why] = r.skipped.front();
        err << who << ": the build of " << name << " built no cabinet: " << util::one_line(cabinet + ": " + why, 2000);
        if (r.skipped.size() > 1) err << " (and " << r.skipped.size() - 1 << " more cabinet(s))";
        err << "\n";
        return false;
    }
    return true;
}

std::optional<std::string> missing_cabinets_line(const Ptr<fusion::Design>& design) {
    return handlers::failed_cabinets_line(handlers::failed_cabinets_of(design));
}

std::optional<Loaded> load_nested(const fs::path& design_file, const CutListRun& cut_list, const std::string& who,
                                  std::ostream& out, std::ostream& err) {
    const std::string name = design_file.string();
    try {
        // Opening makes the file's design the active product, which is where it is fetched from
        // below.
        fusion::openDesign(design_file);
    } catch (const std::exception&) {
        // The loader's refusals name the file themselves: said once.
        const std::string why = util::error_text(std::current_exception());
        err << who << ": " << (why.find(name) == std::string::npos ? name + " cannot be read: " : "") << why << "\n";
        return std::nullopt;
    }
    Loaded k;
    k.design = fusion::Design::cast(host::core::Application::get()->activeProduct());
    if (!k.design) {
        err << who << ": " << name << " gave no active design\n";
        return std::nullopt;
    }
    // The build and the cut list ask for a hybrid design; a part design is
    // converted first, as their own notices would.
    if (k.design->designIntent() != static_cast<int>(fusion::DesignIntentTypes::HybridDesignIntentType))
        k.design->designIntent(fusion::DesignIntentTypes::HybridDesignIntentType);
    // Counted before any command runs; after the build or the cut list these numbers no longer
    // describe the design.
    const Contents contents = contents_of(k.design);
    const LoadPlan plan = plan_loading(contents);
    if (!plan.refusal.empty()) {
        err << who << ": " << name << " " << plan.refusal << "\n";
        return std::nullopt;
    }
    k.start = plan.start;
    out << "design: " << start_text(k.start) << " (" << contents.drawn_profiles << " drawn profile(s), "
        << contents.built_bodies << " built bodies, " << contents.nested_boards << " nested board(s))\n";
    // Asked of a design built earlier. In one built by this run a failed cabinet ends the load in
    // build_drawn.
    if (k.start != Start::build)
        if (const auto missing = missing_cabinets_line(k.design)) out << "design: " << *missing << "\n";

    if (k.start == Start::build) {
        // build_drawn has already written its line on err, so nothing is added here.
        if (!build_drawn(k.design, who, name, out, err)) return std::nullopt;
        name_design(k.design, design_file);
    }
    if (k.start != Start::take_nest) {
        // A copy, so the project can be filled in here, where the file's name is known;
        // run_cut_list sees the design alone.
        CutListRun run = cut_list;
        if (run.project.empty()) run.project = job_name(k.design, design_file);
        const auto cut = run_cut_list(k.design, run);
        k.summary = cut.summary;
        out << "cut list: " << cut.picked << " bodies selected";
        if (cut_list.cut_gap) out << ", cut gap " << cut_list.cut_gap->cm() << " cm";
        out << "\n";
    }
    // A nest the run laid out records the gap it was packed with.
    k.cut_gap = k.start == Start::take_nest ? nest_gap(k.design) : NestGap{cut_list.cut_gap, true};
    if (k.start == Start::take_nest && k.cut_gap.gap) {
        const std::string mm = util::format("%.1f", k.cut_gap.gap->mm());
        out << "nest: taken as it stands, "
            << (k.cut_gap.recorded ? "cut gap " + mm + " mm as recorded with it"
                                   : mm + " mm between its closest parts (no cut gap recorded with it)")
            << "\n";
    }
    // Read from the design again, since the cut list has just laid out its boards and the earlier
    // count was 0.
    if (nested_sheets(k.design).empty()) {
        // For "Cut List generation failed:\nNo sheet\n" the first line has 27 characters, so the
        // reason starts at 28 and runs for 36 - 27 - 1 = 8. Without a second line break the length
        // is oversized and substr stops at the end of the text.
        std::string why = k.summary.substr(0, k.summary.find('\n'));
        // "Cut List generation failed:" says its reason on the line after it.
        if (util::endswith(why, ":") && why.size() < k.summary.size())
            why += " " + k.summary.substr(why.size() + 1, k.summary.find('\n', why.size() + 1) - why.size() - 1);
        err << who << ": " << name << " nests nothing: the cut list made no nested layout"
            << (why.empty() ? "" : " (" + why + ")") << "\n";
        return std::nullopt;
    }
    return k;
}

}  // namespace morvel::shop_road
