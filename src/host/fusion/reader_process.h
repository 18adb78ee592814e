// Host-internal: reading geometry that comes from outside (STEP, STL and OBJ
// imports, the B-rep text of a design file) in a child process.
//
// The geometry library's readers can loop forever, grow without bound or
// crash on a damaged file. Each read therefore runs in a forked child with a
// limit on its address space and on its time; the child checks what it read
// and hands it back through a pipe: shapes in the library's binary B-rep form,
// meshes in a simple form of our own. A crash, a limit or an error in the
// child becomes HostError(Failed) naming the file, and nothing of the calling
// process has changed. Only the host's .cpp files include this header.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <Poly_Triangulation.hxx>
#include <TopoDS_Shape.hxx>

#include "util/world_box.h"

namespace host::fusion::reader {

struct Limits {
    std::uint64_t memory_bytes = 0;        // address space the child may add to the process's own
    std::chrono::milliseconds time{0};     // wall-clock time of the whole read
};

// Limits for reading `input_bytes` of text: 1 GiB and 5 s, plus 64 MiB and
// 2 s per MiB of input.
Limits limits_for(std::uint64_t input_bytes);

// The most any read of this process may take, in place of its limits' time
// when that is longer (none: the limits' own). The fuzz executables set it,
// so that an input the reader stops only at its time limit costs a short
// fuzzing run little; no command sets it.
void cap_read_time(std::optional<std::chrono::milliseconds> most);

// Runs `read` in a child process under `limits` and returns the bytes it
// returned. `what` names the read and the file ("reading the STEP file
// /a/b.step"); it starts every message. Throws HostError(Failed) when the
// child throws (its message), runs out of memory, takes longer than the time
// limit or ends any other way than by returning.
std::string run(const std::string& what, const Limits& limits, const std::function<std::string()>& read);

// The least volume of a body's shape: a point, a line or a face holds none.
inline constexpr double MIN_BODY_VOLUME_CM3 = 1e-6;

// Shapes of B-rep texts (as the design file holds them), each checked: the
// text is read whole, the shape is not empty, its box and volume can be
// computed, it holds a volume of at least MIN_BODY_VOLUME_CM3 and it lies
// within util::MAX_LENGTH_CM of the origin, as a sketch's corners do.
// `what` as for run().
std::vector<TopoDS_Shape> brep_texts(const std::vector<std::string>& texts, const std::string& what);
// The same checks of `count` texts of `total_bytes` in all, each made by
// `text_of(i)` in the child as it is read (so that the caller never holds
// them all), with no shapes handed back: for a caller that keeps the texts
// and makes each shape of its text when it is needed. Throws as brep_texts()
// does.
// `name_of(i)` names the body of text i in a message ("body 'Side'
// (components[1].bodies[0])"); none: "body 3", counted from 1.
// Each shape's box, as the reach was measured (all 0 for a shape of no box).
std::vector<util::WorldBox> check_brep_texts(std::size_t count, std::uint64_t total_bytes,
                                       const std::function<std::string(std::size_t)>& text_of, const std::string& what,
                                       const std::function<std::string(std::size_t)>& name_of = {});

// The most vertices of one OBJ face: the geometry library's reader splits a
// face into triangles in time and memory that grow past any limit with its
// corners (10,000 corrupt its heap, 1,000 run out of time), and a mesh a
// kitchen takes has faces of a few.
inline constexpr std::size_t MAX_OBJ_FACE_VERTICES = 256;

// The triangles of an STL (ASCII or binary) or OBJ file, as read, unscaled.
// Throws HostError(Failed) naming the file when it cannot be read or holds
// no triangles, and an OBJ file with a face of more than
// MAX_OBJ_FACE_VERTICES vertices naming its line, before it is read.
Handle(Poly_Triangulation) mesh_file(const std::filesystem::path& file);

// The free shapes of a STEP file, with their names ("" when unnamed) and
// whether each is an assembly. Throws HostError(Failed) naming the file when
// it cannot be read or holds no shapes.
struct StepRoot {
    std::string name;
    bool assembly = false;
    TopoDS_Shape shape;
};
std::vector<StepRoot> step_file(const std::filesystem::path& file);

// The binary form of a shape and back (the child's hand-over).
std::string shape_bytes(const TopoDS_Shape& shape);
TopoDS_Shape shape_from_bytes(const std::string& bytes);

}  // namespace host::fusion::reader
