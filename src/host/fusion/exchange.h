// Saving, exporting and loading designs: STEP (names and colours kept),
// binary glTF for viewing, and the host's own JSON design file, which loads
// again into a new design. Every file is written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/fusion/design.h"

namespace host::fusion {

// The solid bodies of every component, in world coordinates, as a STEP
// assembly: one part per body, named after it and coloured by its finish.
// Lengths in the file are centimetres. Throws HostError(Failed) when the
// file cannot be written.
void exportSTEP(const Ptr<Design>& design, const std::filesystem::path& path);

// Every body (solids and meshes) as a binary glTF (.glb), metres, Y up.
void exportGLB(const Ptr<Design>& design, const std::filesystem::path& path);

// How far an export is: the file it writes, and the bodies done of all it
// writes there. Called with 0 done when the file is begun, as the bodies are
// taken into it (the STEP file's transfer, the glTF's meshing), and with
// all of them done once the file is written.
using ExportProgress = std::function<void(const std::filesystem::path& file, std::size_t done, std::size_t total)>;

// Both files, as exportSTEP and then exportGLB write them, from one placed
// copy of each body (the STEP file is written first; when it fails, neither
// is written).
void exportSTEPAndGLB(const Ptr<Design>& design, const std::filesystem::path& step_path,
                      const std::filesystem::path& glb_path, const ExportProgress& progress = {});

// The host's design file: component tree, transforms, bodies (exact B-rep,
// deflated), finishes, attributes, user parameters and the design's
// appearances. A design with bodies or meshes is written without
// indentation; a drawn one (sketches only) one space a level. Throws
// HostError(Failed), writing nothing, for a design its reader would refuse
// by a bound below.
void saveDesign(const Ptr<Design>& design, const std::filesystem::path& path);
// The bounds of a design file from outside: its size, checked before it is
// read whole (a built and nested kitchen of 30 cabinets is about 5 MB, of
// 500 cabinets about 80 MB); the B-rep text its bodies' shapes inflate to,
// all together (about four times the file), each text counted once however
// many bodies share it, and the text the bodies make their shapes of, a
// shared text counted for each body of it (each bound alike); and the
// length of a name or a text in it (bodies, components, sketches,
// materials, appearances, sketch texts), in characters.
inline constexpr std::uintmax_t MAX_DESIGN_FILE_BYTES = std::uintmax_t{256} << 20;
inline constexpr std::uintmax_t MAX_DESIGN_SHAPE_TEXT_BYTES = std::uintmax_t{1} << 30;
// And each body's own: the B-rep text a "brepDeflated" inflates to is at
// most MAX_DEFLATED_SHAPE_GROWTH times as long as the field, plus
// MIN_DEFLATED_SHAPE_ROOM (a built kitchen's bodies inflate to 2.4 to 7
// times their field), so that a design costs about what its file's size
// says however its shapes were packed. Counted per text as the file holds
// it; a shape that packs tighter is written as plain "brep".
inline constexpr std::uintmax_t MAX_DEFLATED_SHAPE_GROWTH = 16;
inline constexpr std::uintmax_t MIN_DEFLATED_SHAPE_ROOM = 4096;
inline constexpr std::size_t MAX_DESIGN_NAME_CHARS = 1024;
// The moves of one body's "placement" (a nest's part copy has five at most):
// each costs a copy of the shape when it is made.
inline constexpr std::size_t MAX_BODY_PLACEMENT_MOVES = 8;
// How many levels below the root a component may be placed (a built kitchen
// places its cabinets' parts two levels down): the commands walk each
// placement's line up to the root.
inline constexpr std::size_t MAX_DESIGN_LEVELS = 64;
// How many placements of components a design may hold, the components' own
// and their further ones together: each costs the host about 6 kB however
// little the file says of it (a nested kitchen of 500 cabinets holds about
// 2,800), so that a file of empty components is read in well under a
// gigabyte.
inline constexpr std::size_t MAX_DESIGN_PLACEMENTS = std::size_t{1} << 17;
// What a design file may hold, under known keys and unknown alike, so that
// its reading stays within a few hundred megabytes however its 64 MiB are
// filled (64 MiB of "[]," would be 22 million arrays). A built kitchen holds
// about one value in 60 to 100 bytes and one array or record in 200 to 300
// (30 cabinets: 82 000 values, 25 000 arrays and records, 45 000 keys, no
// array longer than 134; 240 cabinets nested: 941 000 values, 285 000 arrays
// and records, 507 000 keys, no array longer than 732); the bounds leave
// about twice what 500 nested cabinets hold or more, and a drawn sketch of
// half a million points. A key read costs about 120 bytes: the keys' bound
// keeps a file of keys alone within about 260 MB.
inline constexpr std::size_t MAX_DESIGN_VALUES = std::size_t{8} << 20;
inline constexpr std::size_t MAX_DESIGN_CONTAINERS = std::size_t{2} << 20;
inline constexpr std::size_t MAX_DESIGN_KEYS = std::size_t{2} << 20;
inline constexpr std::size_t MAX_DESIGN_ARRAY_ITEMS = std::size_t{1} << 20;

// Loads a design file into a new design. Throws HostError(InvalidArgument)
// for a file that is no design file, or one past a bound above (the field's
// path in the file named: "components[1].bodies[0].name").
Ptr<Design> loadDesign(const std::filesystem::path& path);
// Loads a design file into a new document, which becomes the active one (its
// design is the active product). A design that names itself (its root
// component's name, other than a new design's "Root") names the document;
// any other keeps the host's "Untitled" name. Throws as loadDesign does;
// nothing is opened then.
Ptr<core::Document> openDesign(const std::filesystem::path& path);

namespace detail {
// The B-rep text a body's "brepDeflated" holds (Base64 of one zlib stream),
// or nullopt when it would be longer than `room` bytes. Throws
// std::runtime_error when the field is no such stream.
std::optional<std::string> inflated_brep_text(std::string_view text, std::uintmax_t room);
// Its length, the text counted as it is inflated and never held whole; as
// inflated_brep_text otherwise.
std::optional<std::uintmax_t> inflated_brep_length(std::string_view text, std::uintmax_t room);
// The most B-rep text a "brepDeflated" of `field_chars` characters may
// inflate to.
std::uintmax_t deflated_text_room(std::size_t field_chars);
// The STEP file exportSTEP writes, its solids transferred `part` at a time
// (exportSTEP's own parts are of 64) from among the design's bodies and
// meshes, as exportSTEPAndGLB takes them; 0 transfers them all at once, into
// one model of the whole. The text is the same whatever the part.
void export_step(const Ptr<Design>& design, const std::filesystem::path& path, std::size_t part);
}  // namespace detail

// Text of a design file (for tests and the driver); refuses as saveDesign
// does.
std::string designFileText(const Ptr<Design>& design);
Ptr<Design> designFromText(const std::string& text);

}  // namespace host::fusion
