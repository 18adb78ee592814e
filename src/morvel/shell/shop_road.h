// The shop road's loading step: a design file taken to a nested kitchen the
// way a cabinet maker takes it, command by command, with the add-in running.
//
// A design file holds one of three things, and the step starts from what it
// holds (`plan_loading`, a pure table over `Contents`):
//  - drawn sketches only: the build command is run on them (every profile
//    of the drawn sketches picked, the room's profile into the room input,
//    OK pressed), then the cut list;
//  - built cabinets (as `morvel-host build` writes a design): taken as they
//    stand, never built a second time (that would lay a second kitchen over
//    the first), then the cut list;
//  - a nested layout (the cut list's `nested.morvel.json`): taken as it
//    stands, nest and all, so that the labels and nest map already printed
//    describe the sheets the later steps cut. Its cut gap is the one the nest
//    records (a nest laid out before the gap was recorded: the narrowest gap
//    between its parts), as for a nest the cut list lays out in the run, so
//    that the bit Prepare CAM seeds fits between the parts it cuts apart.
// The cut list is the call the Generate Cut List dialog's OK makes
// (`run_cut_list`), on the dialog's own settings with every body picked and
// labels, nest map, assembly sheets and supplier order on, at a cut gap the
// caller may set. Each refusal is one line naming why ("cannot be read", "the
// build failed", "nests nothing").
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "host/fusion/sketch.h"
#include "orvane/cut_gap.h"
#include "morvel/pure/cam_rules/cutout_reach.h"
#include "morvel/planning/handlers.h"

namespace morvel::shop_road {

using host::Ptr;

// ---------------------------------------------------------------- the plan

// What a design holds, as the loading step counts it.
struct Contents {
    std::size_t drawn_profiles = 0;  // profiles of its drawn cabinet sketches
    std::size_t built_bodies = 0;    // solid bodies outside any nested layout
    std::size_t nested_boards = 0;   // boards of its nested layouts
};

enum class Start {
    build,      // build the drawn sketches, then nest
    take,       // take the built bodies as they stand, then nest
    take_nest,  // take the nested layout as it stands
};

// Where the loading step starts, or why it refuses (`refusal` non-empty).
struct LoadPlan {
    Start start = Start::build;
    std::string refusal;
};

// A nested layout wins over everything else the design holds; built bodies
// win over the sketches they were built from; a design with neither bodies
// nor a drawn profile is refused.
LoadPlan plan_loading(const Contents& contents);

// "a design with sketches", "a built design", "a nested design".
std::string start_text(Start start);

// ---------------------------------------------------------------- reading

// What a user picks in the build dialog: every profile of the cabinet
// sketches for `rectSel`, and the room's own profile (the largest of the
// sketch named "Room…") for `roomSel`. The drawn sketches are those of the
// root and of components without bodies of their own: a built cabinet's
// sketches are its builders' and are never picked.
struct Picks {
    std::vector<Ptr<host::fusion::Profile>> profiles;
    Ptr<host::fusion::Profile> room;
};
Picks picks_of(const Ptr<host::fusion::Design>& design);
// The profiles the cabinet sketches hold at least, counted from their lines
// before any sketch is arranged (loops_apart.h): fast however many are drawn.
std::size_t profiles_at_least(const Ptr<host::fusion::Design>& design);
// The build's refusal of a design of more profiles than one build takes
// ("no cabinet was built of the N profile(s) picked: the pick: ..."), told
// from that count before anything is arranged; none when the count is within.
std::optional<std::string> too_many_profiles(const Ptr<host::fusion::Design>& design);

// A root occurrence that is a nested layout ("Nest - <material>",
// "Nesting_Layout").
bool is_nest_layout(const Ptr<host::fusion::Occurrence>& occ);

// One laid-out sheet: its layout, its board occurrence, the board body and
// the parts on it (proxies seen through the board occurrence, in body order).
struct NestedSheet {
    Ptr<host::fusion::Occurrence> layout, board;
    Ptr<host::fusion::BRepBody> board_body;
    std::vector<Ptr<host::fusion::BRepBody>> parts;
};
// Every sheet of every nested layout, layouts and boards in design order.
std::vector<NestedSheet> nested_sheets(const Ptr<host::fusion::Design>& design);

// The kitchen's own bodies as a user picks them (the root's, then each
// placement's proxies), leaving out the nested layouts and what lies on them.
std::vector<Ptr<host::fusion::BRepBody>> kitchen_bodies(const Ptr<host::fusion::Design>& design);

Contents contents_of(const Ptr<host::fusion::Design>& design);

// The cut gap of the design's nest, as CAM preparation reads it
// (machining_setup::design_cut_gap), and whether every nested layout
// records it (false: a layout laid out before the gap was recorded, whose
// parts were measured).
struct NestGap {
    std::optional<orvane::CutGap> gap;
    bool recorded = false;
};
NestGap nest_gap(const Ptr<host::fusion::Design>& design);

// ---------------------------------------------------------------- the job's name

// The name every document of one road carries (labels, nest map, cut list,
// order, assembly sheets, quotes, RUN-ORDER.txt, the G-code folder): the
// design's own name (its root component's, as `build` writes it; a new
// design's "Root" is none), else the design file's stem, before
// ".morvel.json" ("smith" for smith.morvel.json).
std::string job_name(const Ptr<host::fusion::Design>& design, const std::filesystem::path& design_file);
// Names the design after its job: its root component, and the document that
// holds it, take job_name. `build` names what it builds so, and the later
// commands read the name back from the file it writes.
void name_design(const Ptr<host::fusion::Design>& design, const std::filesystem::path& design_file);

// The boards of the nested layouts that hold parts, in the order the nest
// map prints them (layouts in design order, boards by number), named as the
// labels and nest map name them ("Laminated-MDF-18mm_Sheet01"), each with
// its thickness (its box's height).
std::vector<cutout_reach::Board> nest_boards(const Ptr<host::fusion::Design>& design);

// The one line refusing to machine the design's nest (cutout_reach::
// refusal_line over its boards, the nest's cut gap (nest_gap) and the flat
// end mills of the tool libraries): none when every board that
// a cutter reaches through has one that fits between its parts, or when
// the nest's gap is not known. `mend` is the command that nests again,
// before its option.
std::optional<std::string> cutout_refusal(const Ptr<host::fusion::Design>& design, const std::string& mend);

// ---------------------------------------------------------------- the commands

// What one press of the build dialog's OK gave: the closing summary's text
// (first line) and its attention lines, as shown in its box, and the run's
// own report. `shown` is false when no summary box came up.
struct BuildOutcome {
    bool shown = false;
    std::string text;
    std::vector<std::string> attention;
    std::optional<handlers::BuildReport> report;  // none when the run did not end
    std::size_t picked = 0;
    bool room_picked = false;
    bool refused = false;  // the dialog refused OK (invalid inputs, too few picks)
};
// Starts the build command in the active document (the add-in running),
// picks `picks` as a user would and presses OK.
BuildOutcome press_build(const Picks& picks);

// What the shop road sets of the cut list for one run; the rest is as the
// Generate Cut List dialog opens (takeoff_tool::opening_settings).
struct CutListRun {
    std::filesystem::path output_dir;  // where its files go
    std::string project;               // "Project Name"; "" takes the design's job_name
    std::optional<orvane::CutGap> cut_gap;     // "Cut Gap (Blade Width)"; none keeps the dialog's
};
struct CutListOutcome {
    std::size_t picked = 0;
    // The text the command shows: its refusal, its failure, or its closing summary.
    std::string summary;
    // The summary lines of the documents the job could not write, in order.
    std::vector<std::string> failed_documents;
};
// The cut list of every body of `design` (the root's, then each placement's)
// as the Generate Cut List dialog's OK makes it with every body picked and
// labels, nest map, assembly sheets and supplier order on: the same call
// (takeoff_tool::cut_list) with the add-in's hooks, its progress on the
// application's user interface. The summary goes to the log.
CutListOutcome run_cut_list(const Ptr<host::fusion::Design>& design, const CutListRun& run);

// Builds the drawn sketches of the open `design` (every profile picked, OK
// pressed) and prints the summary line; false, with one line "<who>: the
// build of <name> failed: <why>" on `err`, when the dialog refused, no
// summary came up or a cabinet failed.
bool build_drawn(const Ptr<host::fusion::Design>& design, const std::string& who, const std::string& name,
                 std::ostream& out, std::ostream& err);

// The one line saying which cabinets of the drawn design a built one is
// without and why (the failures its build recorded); none when it has all.
std::optional<std::string> missing_cabinets_line(const Ptr<host::fusion::Design>& design);

// ---------------------------------------------------------------- loading

struct Loaded {
    Ptr<host::fusion::Design> design;
    Start start = Start::build;
    std::string summary;  // the cut list's closing summary; "" for a nested design taken
    NestGap cut_gap;      // the nest's cut gap; none for a run's nest at the dialog's gap
};

// Opens `design_file` as the active document and takes it to a nested
// kitchen (the add-in running); a design it builds is named as `build`
// names it (name_design). What each step did is printed on `out`;
// none, with one line "<who>: <why>" on `err`, when the design cannot be
// read, holds nothing to build, its build fails or it nests nothing.
std::optional<Loaded> load_nested(const std::filesystem::path& design_file, const CutListRun& cut_list,
                                  const std::string& who, std::ostream& out, std::ostream& err);

}  // namespace morvel::shop_road
