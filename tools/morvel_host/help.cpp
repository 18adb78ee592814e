/*
 * Holds the help text of the subcommands and turns it into the answers to a help request. The text
 * comes from two places: the usage line travels with each registered Subcommand, while the longer
 * description, arguments and outputs sit in a fixed table here. The two are joined by name when
 * help for one subcommand is asked for; the list of all subcommands uses the usage lines and some
 * closing notes, not the table. Both functions return finished text and print nothing, so the
 * caller chooses the stream and the exit code.
 */
#include "help.h"

#include <algorithm>

namespace driver {

// The table is a local static, built on the first call and shared by every later one. Subcommands
// register themselves while the program's statics are being initialised, and the order of that
// across source files is not fixed; a table inside a function is complete for whoever calls first,
// even that early. It is handed out as a const reference, so callers read the one copy and cannot
// alter it.
const std::vector<Help>& help_table() {
    // Each row is filled by position: name, what it does, arguments, what it writes. Swapping two
    // texts still compiles and puts them under the wrong headings. The name must equal the
    // registered subcommand's name exactly, case and hyphens included. The second text has no
    // closing full stop because help_of adds one; the third and fourth bring their own. Defaults
    // and exit codes quoted here, such as the 3 mm cut gap, are plain text that nothing compares
    // with the commands, so a change to a command's behaviour has to be carried over by hand.
    static const std::vector<Help> table = {
        {"build",
         "the build command on a design's sketches as a user runs it (every cabinet profile and the room picked, OK): OUTDIR/kitchen.step, kitchen.glb, the built design kitchen.morvel.json; the summary, how far each export is (\"writing kitchen.step: 1,200 of 2,869 bodies\": one updating line on a terminal, a line at each quarter in a log or a pipe) and bodies per family; exit 1 when a cabinet failed, when no cabinet was built of the profiles drawn (the reason on stderr, nothing written) or when the design is built already",
         "DESIGN: a design file of drawn sketches (not one built already). OUTDIR: the folder to write into (made when missing; not the folder of DESIGN when that would replace it).",
         "OUTDIR/kitchen.step, OUTDIR/kitchen.glb and the built design OUTDIR/kitchen.morvel.json (the file cutlist takes); the log in OUTDIR/logs unless MORVEL_LOG_DIR names another folder; a copy of the user's settings in OUTDIR/settings. Nothing when it refuses."},
        {"cutlist",
         "Generate Cut List on every body with the add-in running (a drawn design built first, a nested one refused): CSV, labels, assembly sheets, nest map, supplier order (hardware counted from the model) and OUTDIR/nested.morvel.json; writes nothing when the job refuses; --cut-gap sets \"Cut Gap (Blade Width)\" in millimetres (3 without it; 6 for the shipped 6 mm end mill), a gap outside 0.1 to 50 mm, or not in plain decimal, refused",
         "DESIGN: a drawn design (built first) or a built one; not the cut list's own nested.morvel.json. OUTDIR: the folder to write into. --cut-gap MM: the dialog's \"Cut Gap (Blade Width)\", the gap the nest leaves between parts, in mm (default 3, the gap for a CNC's 3 mm cutter that the shop standard seeds; the cutter runs in the gap: --cut-gap 6 for the shipped 6 mm end mill; a table saw's blade takes 3.2 mm, the table-saw strategy's default).",
         "into OUTDIR: the cut-list CSV, part labels, assembly sheets, nest map, supplier order and the nested design nested.morvel.json (the file prepare-cam, post-gcode and price take); the log in OUTDIR/logs unless MORVEL_LOG_DIR names another folder; a copy of the user's settings in OUTDIR/settings. Nothing when the job refuses."},
        {"prepare-cam",
         "Prepare CAM on the design's nest (built and nested first when it has none): a setup and a DXF per sheet, OUTDIR/cam.json (docs/cam.md); refuses a nest no cutter that reaches through its boards fits between its parts; exit 1 when a board gets no cut-out",
         "DESIGN: a drawn, built or nested design (nested.morvel.json is machined as it stands). OUTDIR: the folder to write into.",
         "OUTDIR/cam.json; the sheet DXF files (and, for a design it nests itself, the cut list's files) under OUTDIR/home/Documents/Morvel_Takeoffs; the log in OUTDIR/logs unless MORVEL_LOG_DIR names another folder; a copy of the user's settings in OUTDIR/settings."},
        {"post-gcode",
         "Prepare CAM then Post G-code: G-code files and RUN-ORDER.txt under OUTDIR/home/Documents/Morvel_Takeoffs/GCode, OUTDIR/summary.txt, cam.json, programs.json; the same refusal; exit 1 when a board's parts are on no posted cut-out (named \"NOT CUT OUT\"); --laid-bodies adds each setup's parts as laid to cam.json, for checking the G-code against them",
         "DESIGN: a drawn, built or nested design. OUTDIR: the folder to write into. --laid-bodies: cam.json also holds each setup's bodies as the model lays them (their upward faces, underside outline and holes; docs/cam.md), what a simulation of the G-code needs; left out by default, as they are most of the file.",
         "the G-code files and RUN-ORDER.txt under OUTDIR/home/Documents/Morvel_Takeoffs/GCode, and OUTDIR/summary.txt, cam.json, programs.json; the log in OUTDIR/logs unless MORVEL_LOG_DIR names another folder; a copy of the user's settings in OUTDIR/settings."},
        {"price",
         "Pricing on the design's kitchen, detailed (on its nest's boards) and per linear metre: quotes and costing CSVs under OUTDIR/home/Documents/Morvel_Takeoffs (docs/pricing.md)",
         "DESIGN: a drawn, built or nested design. OUTDIR: the folder to write into. The price book is read from the settings folder (MORVEL_SETTINGS_DIR, else ~/Documents/Morvel_Settings), never written.",
         "the quote PDFs and costing CSVs under OUTDIR/home/Documents/Morvel_Takeoffs (and the cut list's files of a design it nests itself); the log in OUTDIR/logs unless MORVEL_LOG_DIR names another folder; a copy of the user's settings in OUTDIR/settings."},
        {"kitchen-example",
         "writes the bundled kitchen's sketches (examples/kitchen.morvel.json is its output)",
         "FILE: the design file to write.",
         "FILE, whole or not at all; a FILE that is a device, a FIFO, a link or a folder is refused (exit 2), never replaced."},
        {"snapshot",
         "PNG front, plan and three-quarter views and a local render of a built design; exit 1 when it has no built body (docs/host.md)",
         "DESIGN: a built design. OUTDIR: the folder to write into. --with-room: keep the room shell in the views.",
         "OUTDIR/front.png, plan.png, three_quarter_sw.png, three_quarter_se.png and render.png; nothing when it refuses."},
        {"photoshoot",
         "the Photo Shoot command with Auto shots: frames, named views and camera log, listing only this shoot's files; exit 1 when it saved fewer images than planned (docs/imagery.md)",
         "DESIGN: a built design. OUTDIR: the folder to write into. --canvas design|render|raytrace: what the shots are captured from (design by default).",
         "the frames, named views and camera log in OUTDIR."},
        {"camera-boxes",
         "the scene file of world boxes of a built design",
         "DESIGN.morvel.json: a built design. OUT.json: the scene file to write (not DESIGN itself).",
         "OUT.json, whole, or the scene on standard output when OUT.json is left out; an OUT.json that is a device, a FIFO, a link or a folder is refused (exit 2), never replaced."},
        {"camera-plan",
         "the camera planner's layout, scene probe, health warnings, shot report and shots",
         "FILE.json: a scene file (camera-boxes writes one). --set essential|full: the shot set. --mode points|both with --points X,Y,Z ...: shots from picked points (cm), alone or beside the planned ones. --no-outside: no hero, aerial or overview frames.",
         "nothing: the plan is printed."},
        {"camera-suggest",
         "suggested viewpoints, saved as camera points with --save",
         "FILE.json: a scene file. --count N: how many viewpoints (0 to 100). --save: keep them as the saved camera points.",
         "with --save, photoshoot_points.json in the settings folder; otherwise nothing."},
        {"render",
         "the render command (switched off in the shipped build) on copies of the frames (each under a name of its own in OUTDIR: frame.png, frame_2.png; a file already there is never replaced), against a loopback stand-in of the image service, listing only the renders and log this run wrote; exit 1 unless every frame rendered (docs/imagery.md)",
         "OUTDIR: the folder of the copies and renders. FRAME...: the Photo Shoot frames (PNG, JPEG or WebP images; not renders). MORVEL_RENDER_ENDPOINT must name a loopback stand-in (tools/render_standin.py).",
         "copies of the frames, their renders and the render log in OUTDIR."},
        {"toolpaths",
         "the bundled kitchen nested at 6 mm, a CAM setup per sheet with drilling and a tabbed cutout, toolpaths generated; OUTDIR/cam.json",
         "OUTDIR: the folder to write into. It runs on the bundled kitchen only (examples/kitchen.morvel.json); prepare-cam takes your own.",
         "OUTDIR/cam.json and cam.txt; the cut list's files in OUTDIR/cutlist."},
        {"cam-sheets",
         "the nested bundled kitchen through CAM preparation's selection resolution: sheets, parts, tools, a DXF per sheet, the nest parameters",
         "OUTDIR: the folder to write into. It runs on the bundled kitchen only; prepare-cam takes your own.",
         "a DXF per sheet under OUTDIR, the cut list's files in OUTDIR/cutlist, the settings in OUTDIR/settings."},
        {"cam-cutouts",
         "CAM preparation's cut-out operations on every sheet of the nested bundled kitchen: tabs, their removal, openings",
         "OUTDIR: the folder to write into. It runs on the bundled kitchen only; prepare-cam takes your own.",
         "OUTDIR/cam.json, the parameter dumps and the log in OUTDIR/logs, the cut list's files in OUTDIR/cutlist."},
        {"cam-setups",
         "CAM preparation's setup driver on every sheet of the nested bundled kitchen: holes, grooves, common line, tabs, tool blocks, machining time",
         "OUTDIR: the folder to write into. It runs on the bundled kitchen only; prepare-cam takes your own.",
         "the diagnostic OUTDIR/logs/cam_diagnostic.txt and the log in OUTDIR/logs, the settings in OUTDIR/settings, the cut list's files in OUTDIR/cutlist."},
        {"cam-plan",
         "CAM preparation's plan of one nested sheet (examples/cam/sheet.json)",
         "FILE.json: one nested sheet's file (examples/cam/sheet.json).",
         "nothing: the plan is printed."},
        {"takeoff",
         "a small run of cabinets measured into a cut list and nested",
         "OUTDIR: the folder to write into. --unit mm|cm|in: the cut list's unit (mm). --packer cnc|maxrects|guillotine: the nesting packer (cnc and maxrects are one).",
         "OUTDIR/cutlist.csv, panels.csv and the run's design kitchen.morvel.json."},
        {"nest-layout",
         "the same run nested with the real nested-sheet layout in the design",
         "OUTDIR: the folder to write into. --unit and --packer as for takeoff.",
         "OUTDIR/nest.step, nest.glb and the design file."},
        {"notch",
         "L-shaped panels nested with and without notch filling",
         "OUTDIR: the folder to write into.",
         "OUTDIR/notch.step."},
        {"flip",
         "a small nest with parts flipped through the Flip Nested Piece dialog and context menu",
         "OUTDIR: the folder to write into.",
         "OUTDIR/flip.step."},
        {"sample",
         "a small cabinet as STEP, glTF and a design file",
         "OUTDIR: the folder to write into.",
         "OUTDIR/sample.step, sample.glb and sample.morvel.json."},
        {"builders",
         "a door of each front style and a bored carcass",
         "OUTDIR: the folder to write into.",
         "OUTDIR/builders.step and builders.glb."},
        {"interiors",
         "one cabinet of every interior type",
         "OUTDIR: the folder to write into.",
         "OUTDIR/interiors.step and interiors.glb."},
        {"countertops",
         "the joined countertops of a small L kitchen with an island, and a corner door",
         "OUTDIR: the folder to write into.",
         "OUTDIR/countertops.step."},
        {"tall-units",
         "one of each corner and tall-unit builder",
         "OUTDIR: the folder to write into.",
         "OUTDIR/tall_units.step."},
        {"dressing",
         "divided and dressed cabinets",
         "OUTDIR: the folder to write into.",
         "OUTDIR/dressing.step."},
        {"appliances",
         "one appliance slot of every kind, simplified or from the shipped models",
         "OUTDIR: the folder to write into. --style simple|library: simplified stand-ins (simple, the default) or the shipped models.",
         "OUTDIR/appliances.step and appliances.glb."},
        {"theme",
         "the recolour command on the sample cabinet",
         "OUTDIR: the folder to write into. THEME: a built-in or saved theme's name. --save NAME: first store the dialog's choices as the theme NAME.",
         "OUTDIR/theme.step; with --save, the theme in the settings folder's themes."},
        {"plan-covers",
         "the build's cover planning over a drawn batch (examples/covers.json)",
         "FILE.json: a drawn batch.",
         "nothing: the plan is printed."},
        {"plan-island",
         "the build's island planning over a drawn batch (examples/island.json)",
         "FILE.json: a drawn batch.",
         "nothing: the plan is printed."},
        {"orient",
         "the build's cabinet orientation over a drawn batch (examples/orient.json)",
         "FILE.json: a drawn batch.",
         "nothing: the plan is printed."},
        {"plan-room",
         "the build's room planning over a drawn batch (examples/room.json)",
         "FILE.json: a drawn batch.",
         "nothing: the plan is printed."},
        {"room-shell",
         "the room shell of a drawn batch as STEP and glTF",
         "FILE.json: a drawn batch with a room. OUTDIR: the folder to write into.",
         "OUTDIR/room.step and room.glb."},
        {"import",
         "imports a STEP, STL or OBJ file and lists its bodies",
         "FILE: a STEP, STL or OBJ file (STL and OBJ in millimetres).",
         "nothing: the bodies are listed."},
        {"design-dump",
         "prints a design file as text",
         "FILE: a design file.",
         "nothing: the design is printed."},
        {"dialog",
         "opens a command in a new design and prints its input tree",
         "COMMAND_ID: a registered command's id (a wrong one is answered with the list of ids).",
         "nothing: the input tree is printed."},
        {"toolbar",
         "the host's toolbar before the add-in runs, after its start and after its stop",
         "nothing.",
         "nothing: the toolbar is printed."},
    };
    // The reference stays good after the return because the table has static storage. References
    // and iterators into its rows stay valid too, as the const vector never grows or moves them.
    return table;
}

std::string help_of(const Subcommand& s) {
    std::string text = "usage: morvel-host " + s.usage + "\n";
    // Bound by reference; a plain auto would copy every row and its strings on each call.
    const auto& table = help_table();
    // A linear search is enough for a table this small and puts no demand on the order of its
    // rows, so a new row can go beside related ones. If two rows had the same name, the first
    // would be used and the second would never be shown.
    const auto row = std::find_if(table.begin(), table.end(), [&](const Help& h) { return h.name == s.name; });
    // A subcommand can be registered before it has a row: its help is then the usage line alone,
    // not an error. This return also guards the code below, which would otherwise dereference the
    // end iterator. A misspelt name in the table shows up the same way, as help that stops after
    // the usage.
    if (row == table.end()) return text;
    // Each paragraph starts with a line break, which leaves an empty line above it, and ends with
    // one, so the text can be printed as it is. The strings are appended, not used as a format, so
    // a percent sign in a row needs no escaping.
    text += "\nWhat it does: " + row->does + ".\n";
    text += "\nArguments: " + row->takes + "\n";
    text += "\nWrites: " + row->writes + "\n";
    return text;
}

// Builds the general help from the list it is given: a heading, one line for each subcommand and
// the closing notes. The order of subs is kept, with no sorting here, so a caller that wants a
// steady listing must pass one. An empty list still gives the heading and the notes. No table
// lookup takes place, so a subcommand without a row is listed like the others.
std::string help_of_all(const std::vector<Subcommand>& subs) {
    std::string text = "usage: morvel-host SUBCOMMAND [ARGS...]\n";
    // The two leading spaces set the entries off from the heading; flip becomes "  morvel-host
    // flip OUTDIR". Here too the name is seen only as the first word of the usage.
    for (const auto& s : subs) text += "  morvel-host " + s.usage + "\n";
    // The adjacent literals are joined into one string by the compiler, so each needs its own line
    // break at the end or two lines would run together. The subcommands named here are fixed text,
    // not taken from subs: they appear whatever the list holds, and renaming one means editing
    // these lines as well as its table row and its registration.
    text +=
        "prepare-cam, post-gcode and price take DESIGN as drawn sketches (built first), a built design\n"
        "(taken as it stands) or the cut list's nested.morvel.json (its nest machined and priced as it stands).\n"
        "prepare-cam and post-gcode refuse a nest whose gap no cutter that reaches through its boards fits\n"
        "(nest it with cutlist --cut-gap 6) and exit 1 when a board is left NOT CUT OUT.\n"
        "toolpaths, cam-sheets, cam-cutouts and cam-setups run on the bundled kitchen only\n"
        "(examples/kitchen.morvel.json); prepare-cam and post-gcode take your own.\n"
        "morvel-host SUBCOMMAND --help: what it does, its arguments and options, what it writes and where.\n";
    return text;
}

}  // namespace driver
