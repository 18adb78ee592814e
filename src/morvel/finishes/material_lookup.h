// Finish and material names resolved to host objects: materials and
// appearances found library by library (an appearance copied into the design),
// the shop's bundled libraries, and the finishes of the user's own libraries.
// Also the small host helpers the paints and themes share (namespace detail).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/application.h"
#include "host/core/materials.h"
#include "host/fusion/brep.h"
#include "host/fusion/design.h"
#include "morvel/pure/finish_catalog/constants.h"
#include "morvel/pure/finish_catalog/swatches.h"

namespace morvel::materials {

using host::Ptr;

using Application = host::core::Application;
using Appearance = host::core::Appearance;
using Material = host::core::Material;
using Design = host::fusion::Design;
using BRepBody = host::fusion::BRepBody;

// ---------------------------------------------------------------- resolution

// The first material named by the alias list of `mat_name`, library by
// library; none when no loaded library holds one.
Ptr<Material> _find_material(const Ptr<Application>& app, const std::string& mat_name);

// An appearance that lives in `design` for a finish name: a textured stone,
// an exact-colour paint, or a library appearance copied into the design.
Ptr<Appearance> _find_appearance(const Ptr<Application>& app, const Ptr<Design>& design,
                                 const std::string& color_name);

// The first library appearance (not copied) matching one of `names`, in the
// order of the names.
Ptr<Appearance> _library_appearance(const Ptr<Application>& app, const std::vector<std::string>& names);

// Loads every ".adsklib" file of <add-in root>/resources/materials. Never throws.
void _load_bundled_material_libraries(const Ptr<Application>& app);

// ------------------------------------------------------- library finishes

struct LibraryFinish {
    std::string name;
    std::optional<Rgb> rgb;
    bool operator==(const LibraryFinish&) const = default;
};

// The appearances of the user's own material libraries, unique by name,
// sorted by name, at most `limit` (none: all). Never throws.
std::vector<LibraryFinish> _library_finishes(const Ptr<Application>& app,
                                             std::optional<std::size_t> limit = 300);

// The colour property that best looks like the appearance's base colour.
std::optional<Rgb> _appearance_rgb(const Ptr<Appearance>& appr);

namespace detail {

// The alias lists of the finish tables; the white template's candidates.
std::vector<std::string> wood_aliases(const std::string& name);
std::vector<std::string> appearance_aliases(const std::string& name);
std::vector<std::string> white_template_names();
// A finish that shows the material's own look.
bool is_noop(const std::optional<std::string>& finish);
// None or "".
bool is_empty(const std::optional<std::string>& v);

// A member that a host may lack reads as `absent` when it is missing; every
// other failure passes on.
template <class F>
auto or_absent(F&& f, decltype(f()) absent) -> decltype(f()) {
    try {
        return f();
    } catch (const host::HostError& e) {
        if (e.kind() == host::ErrorKind::NoSuchMember) return absent;
        throw;
    }
}

// "<id> <name>", lower-cased; a missing id or name counts as empty.
std::string property_tag(const Ptr<host::core::Property>& p);
// True when a property tag names a base colour.
bool tag_is_base_color(const std::string& tag);
// First library (in host order) that holds `n`, or null. Each library's read
// and lookup is guarded; the list and its count are not.
Ptr<Appearance> first_library_appearance(const Ptr<Application>& app, const std::string& n);

// A host object the caller must give: none is an error of the call, not a crash.
template <class T>
const Ptr<T>& require(const Ptr<T>& p, const char* what) {
    if (!p) throw std::invalid_argument(std::string("no ") + what + " given");
    return p;
}

// The body's name; "" for none.
std::string body_name_or_empty(const Ptr<BRepBody>& body);

}  // namespace detail

}  // namespace morvel::materials
