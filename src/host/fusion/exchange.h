// Saving, exporting and loading designs: STEP (names and colours kept),
// binary glTF for viewing, and the host's own JSON design file, which loads
// again into a new design. Every file is written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/fusion/design.h"

namespace host::fusion {

// The solid bodies of every component, in world coordinates, as a STEP
// assembly: one part per body, named after it and coloured by its finish.
// Lengths in the file are centimetres. Throws HostError(Failed) when the
// file cannot be written.
void exportSTEP(const Ptr<Design>& design, const std::filesystem::path& path);

// Every body (solids and meshes) as a binary glTF (.glb), metres, Y up.
void exportGLB(const Ptr<Design>& design, const std::filesystem::path& path);

// Both files, as exportSTEP and then exportGLB write them, from one placed
// copy of each body (the STEP file is written first; when it fails, neither
// is written). `process_ends`: the caller exits soon after, so the STEP
// writer's model is left for the end of the process to release (on a large
// kitchen, taking it apart takes a good part of a second).
void exportSTEPAndGLB(const Ptr<Design>& design, const std::filesystem::path& step_path,
                      const std::filesystem::path& glb_path, bool process_ends = false);

// The host's design file: component tree, transforms, bodies (exact B-rep),
// finishes, attributes, user parameters and the design's appearances.
void saveDesign(const Ptr<Design>& design, const std::filesystem::path& path);
// The bounds of a design file from outside: its size, checked before it is
// read whole (a built and nested kitchen is a few megabytes), and the length
// of a name or a text in it (bodies, components, sketches, materials,
// appearances, sketch texts), in characters.
inline constexpr std::uintmax_t MAX_DESIGN_FILE_BYTES = std::uintmax_t{64} << 20;
inline constexpr std::size_t MAX_DESIGN_NAME_CHARS = 1024;
// What a design file may hold, under known keys and unknown alike, so that
// its reading stays within a few hundred megabytes however its 64 MiB are
// filled (64 MiB of "[]," would be 22 million arrays). A built kitchen holds
// about one value in 60 to 100 bytes and one array or record in 200 to 300
// (30 cabinets: 82 000 values, 25 000 arrays and records, 45 000 keys, no
// array longer than 134); the bounds leave several times what 500 cabinets
// hold, and a drawn sketch of half a million points.
inline constexpr std::size_t MAX_DESIGN_VALUES = std::size_t{8} << 20;
inline constexpr std::size_t MAX_DESIGN_CONTAINERS = std::size_t{2} << 20;
inline constexpr std::size_t MAX_DESIGN_KEYS = std::size_t{4} << 20;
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

// Text of a design file (for tests and the driver).
std::string designFileText(const Ptr<Design>& design);
Ptr<Design> designFromText(const std::string& text);

}  // namespace host::fusion
