/*
 * Implements the host's appearances, materials and their properties, and the libraries that hold
 * them. The two native libraries are built in memory on first use of
 * MaterialLibraries::instance(); others come from JSON through load(), which hands the text to
 * parse_material_library and adds the result only when it passes the checks. An appearance is
 * copied out of a library into a design collection with addByCopy, which makes deep clones so that
 * edits stay with the copy. Most public calls start with enter(), whose returned fault can make
 * them answer null or false, and a process-wide test profile can hide or break a few features.
 * Tests set that profile and the library store, and reset both, through the host::test functions
 * at the end.
 */
#include "host/core/materials.h"
#include "host/state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "util/files.h"
#include "util/json.h"

namespace host::core {

namespace {

// A Refuse fault makes a changing call return false before it touches any state; a Null fault
// makes a lookup return nullptr. Both tests are false for an empty optional, so a call with no
// fault runs normally.
bool refused(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Refuse; }
bool nulled(const std::optional<test::Fault>& f) { return f && f->effect == test::Effect::Null; }
HostError invalid_arg(const std::string& m) { return HostError(ErrorKind::InvalidArgument, m); }

// The one profile shared by the calls below. A function-local static is built on first use, so it
// does not depend on the initialisation order of other source files.
test::MaterialProfile& mprofile() {
    static test::MaterialProfile p;
    return p;
}

// Models a host without the texture and multiple-value members: with the profile flag set, calling
// such a member throws NoSuchMember instead of returning an answer. The name passed in only goes
// into the message.
void absent_flag(const char* member) {
    if (mprofile().absent_color_flags)
        throw HostError(ErrorKind::NoSuchMember, std::string(member) + " is not available");
}

// The base-class fields are reached with internals<Property>, the colour list with plain
// internals(p). Opacity is fixed at 255, so colours built here are fully opaque.
Ptr<ColorProperty> color_prop(std::string id, std::string name, int r, int g, int b) {
    auto p = std::make_shared<ColorProperty>();
    internals<Property>(p).id_ = std::move(id);
    internals<Property>(p).name_ = std::move(name);
    internals(p).colors_.push_back(Color::create(r, g, b, 255));
    return p;
}
Ptr<FloatProperty> float_prop(std::string id, std::string name, double v, std::string units = "") {
    auto p = std::make_shared<FloatProperty>();
    internals<Property>(p).id_ = std::move(id);
    internals<Property>(p).name_ = std::move(name);
    internals(p).value_ = v;
    internals(p).units_ = std::move(units);
    return p;
}

// A plain paint: a diffuse colour, gloss and a reflectance.
Ptr<Appearance> paint(const std::string& name, int r, int g, int b, double gloss = 0.5) {
    // The order of the pushes matters: the colour goes in at index 0, where textured() and
    // build_builtin() expect it, followed by gloss and reflectance.
    auto a = std::make_shared<Appearance>();
    internals(a).name_ = name;
    internals(a).id_ = "appearance:" + name;
    internals(internals(a).props_).items_.push_back(color_prop("generic_diffuse", "Color", r, g, b));
    internals(internals(a).props_).items_.push_back(float_prop("generic_glossiness", "Glossiness", gloss));
    internals(internals(a).props_).items_.push_back(float_prop("generic_reflectivity_at_0deg", "Reflectance", 0.06));
    return a;
}

// A textured appearance: the colour has a connected texture with a real-world scale.
Ptr<Appearance> textured(const std::string& name, int r, int g, int b, const std::string& image, double scale_cm) {
    auto a = paint(name, r, g, b, 0.7);
    // Index 0 is the diffuse colour that paint() pushed first. The cast is used without a null
    // check, so putting another kind of property first in paint() would break this function.
    auto c = ColorProperty::cast(internals(internals(a).props_).items_[0]);
    internals(c).texture_ = std::make_shared<Texture>();
    internals(internals(c).texture_).image_ = image;
    // X and Y get the same scale, so the image covers a square: 60.0 gives a tile of 60 cm by 60
    // cm.
    internals(internals(internals(c).texture_).props_).items_.push_back(float_prop("texture_RealWorldScaleX", "Size X", scale_cm, "cm"));
    internals(internals(internals(c).texture_).props_).items_.push_back(float_prop("texture_RealWorldScaleY", "Size Y", scale_cm, "cm"));
    // Having a texture object is not enough: connectedTexture() and to_json() both look at this
    // flag and treat the texture as absent while it is false.
    internals(c).texture_on_ = true;
    return a;
}

// One row of the built-in material table. The appearance is given by name and resolved against the
// appearances built in the same function.
struct MaterialSpec {
    const char* name;
    const char* appearance;
    double density;
};

Ptr<MaterialLibrary> build_builtin() {
    auto lib = std::make_shared<MaterialLibrary>();
    internals(lib).name_ = std::string(BUILTIN_LIBRARY_NAME);
    internals(lib).id_ = "library:builtin";
    internals(lib).native_ = true;
    // The order here becomes the order of item(i) in both native libraries, and the white template
    // has to stay first because the code after the list patches apps[0].
    std::vector<Ptr<Appearance>> apps = {
        paint(std::string(WHITE_TEMPLATE_NAME), 246, 246, 244, 0.9),
        textured("Granite - Polished Grey", 128, 128, 130, "textures/granite_grey.png", 60.0),
        textured("Marble - Polished White", 236, 234, 228, "textures/marble_white.png", 80.0),
        textured("Quartz - Polished Sand", 214, 204, 186, "textures/quartz_sand.png", 60.0),
        textured("Slate - Natural", 70, 74, 78, "textures/slate.png", 50.0),
        paint("Concrete - Smooth", 168, 166, 160, 0.2),
        paint("Stainless Steel - Brushed", 190, 192, 194, 0.6),
        paint("Stainless Steel - Satin", 200, 202, 204, 0.7),
        paint("Steel - Satin", 150, 152, 156, 0.7),
        paint("Aluminum - Satin", 210, 212, 214, 0.7),
        paint("Glass - Clear", 230, 240, 240, 1.0),
        paint("Glass - Frosted", 225, 232, 232, 0.4),
        paint("Glass - Bronze Tinted", 150, 120, 90, 1.0),
        paint("Glass - Blue Tinted", 150, 180, 200, 1.0),
        paint("Paint - Enamel Glossy (Black)", 24, 24, 24, 0.9),
        paint("Gray Tinted", 110, 114, 118, 1.0),
        paint("White", 255, 255, 255, 0.5),
        paint("Black", 20, 20, 20, 0.5),
        paint("Anthracite", 56, 62, 66, 0.5),
        textured("Oak - Natural", 196, 160, 112, "textures/oak.png", 100.0),
        textured("Walnut - Natural", 112, 78, 54, "textures/walnut.png", 100.0),
        textured("Maple - Natural", 226, 200, 160, "textures/maple.png", 100.0),
        textured("Pine - Natural", 222, 190, 140, "textures/pine.png", 100.0),
        textured("Cherry - Natural", 160, 96, 64, "textures/cherry.png", 100.0),
        textured("Birch - Natural", 230, 212, 178, "textures/birch.png", 100.0),
        paint("Plywood - Laminated", 222, 204, 170, 0.4),
        paint("MDF - Laminated", 236, 232, 224, 0.4),
        paint("MDF - Raw", 170, 140, 104, 0.1),
        paint("Particleboard - Raw", 190, 160, 120, 0.1),
        paint("Plastic - Matte (White)", 240, 240, 240, 0.3),
    };
    // The white template: the colour properties carry "diffuse" and "color".
    internals(internals(apps[0]).props_).items_.insert(internals(internals(apps[0]).props_).items_.begin() + 1,
                                   color_prop("generic_base_color", "Base Color", 246, 246, 244));
    // Each appearance is given its library and listed in it. The vector and the library hold the
    // same objects, so the lookup below hands out the very appearances that the library lists.
    for (auto& a : apps) {
        internals(a).library_ = lib;
        internals(internals(lib).appearances_).items_.push_back(a);
    }
    // Finds an appearance by exact name. A misspelt name in the table below raises no error: it
    // returns nullptr and the material ends up without an appearance, so names in the two lists
    // must be changed together.
    auto app = [&](const char* n) -> Ptr<Appearance> {
        for (auto& a : apps)
            if (internals(a).name_ == n) return a;
        return nullptr;
    };
    // Several materials may name one appearance and then share the object: "Plywood" (0.6) and
    // "Laminated Plywood" (0.68) differ in density but both point to "Plywood - Laminated".
    const MaterialSpec mats[] = {
        {"Laminated Plywood", "Plywood - Laminated", 0.68},
        {"Laminated MDF", "MDF - Laminated", 0.75},
        {"Plywood", "Plywood - Laminated", 0.6},
        {"Birch Plywood", "Birch - Natural", 0.68},
        {"MDF", "MDF - Raw", 0.75},
        {"Particleboard", "Particleboard - Raw", 0.65},
        {"Oak", "Oak - Natural", 0.75},
        {"Light Oak", "Oak - Natural", 0.72},
        {"Walnut", "Walnut - Natural", 0.66},
        {"Maple", "Maple - Natural", 0.7},
        {"Pine", "Pine - Natural", 0.5},
        {"Cherry", "Cherry - Natural", 0.58},
        {"Granite", "Granite - Polished Grey", 2.7},
        {"Marble", "Marble - Polished White", 2.7},
        {"Quartz", "Quartz - Polished Sand", 2.4},
        {"Concrete", "Concrete - Smooth", 2.4},
        {"Glass", "Glass - Clear", 2.5},
        {"Clear Glass", "Glass - Clear", 2.5},
        {"Aluminum", "Aluminum - Satin", 2.7},
        {"Stainless Steel", "Stainless Steel - Satin", 8.0},
        {"Steel", "Steel - Satin", 7.85},
        {"Plastic", "Plastic - Matte (White)", 1.2},
    };
    for (const auto& s : mats) {
        auto m = std::make_shared<Material>();
        internals(m).name_ = s.name;
        internals(m).id_ = std::string("material:") + s.name;
        internals(m).appearance_ = app(s.appearance);
        internals(m).density_ = s.density;
        internals(m).library_ = lib;
        internals(internals(lib).materials_).items_.push_back(m);
    }
    // The collections keep their own copy of the library's name, so it is set after name_ has its
    // final value. The parser does the same at its end.
    internals(internals(lib).materials_).owner_name_ = internals(lib).name_;
    internals(internals(lib).appearances_).owner_name_ = internals(lib).name_;
    return lib;
}

// The appearance library: the same appearances, no materials.
Ptr<MaterialLibrary> build_appearance_library(const MaterialLibrary& materials) {
    auto lib = std::make_shared<MaterialLibrary>();
    internals(lib).name_ = std::string(BUILTIN_APPEARANCE_LIBRARY_NAME);
    internals(lib).id_ = "library:builtin-appearances";
    internals(lib).native_ = true;
    // Copies the list of pointers, not the appearances. Both libraries therefore return identical
    // objects, and a property changed through one is seen through the other; library_ of each
    // appearance still refers to the materials library.
    internals(internals(lib).appearances_).items_ = internals(internals(materials).appearances_).items_;
    internals(internals(lib).materials_).owner_name_ = internals(lib).name_;
    internals(internals(lib).appearances_).owner_name_ = internals(lib).name_;
    return lib;
}

// Holds the single collection of libraries, null until instance() fills it. It is returned by
// reference so that instance() can assign it and reset_materials() can empty it.
Ptr<MaterialLibraries>& libraries_store() {
    static Ptr<MaterialLibraries> libs;
    return libs;
}

// A library file's fields, read by name: a value of the wrong type is the
// reader's own error naming the field ("appearances[0].properties[1].value:
// expected a number"), never a type error of the JSON library.
class Fields {
public:
    // Checks at construction that the value is an object, so the readers below can look up keys
    // without testing again. An empty path means the top level, which the message calls "the
    // file".
    Fields(const nlohmann::json& obj, std::string where) : obj_(obj), where_(std::move(where)) {
        if (!obj_.is_object()) throw invalid_arg((where_.empty() ? std::string("the file") : where_) + ": expected an object");
    }
    // Builds the path shown in errors. At the top level the key stands alone ("name"); deeper down
    // it is joined with a dot, so where_ "materials[2]" and key "density" give
    // "materials[2].density".
    std::string at(std::string_view key) const { return where_.empty() ? std::string(key) : where_ + "." + std::string(key); }
    [[noreturn]] void fail(std::string_view key, const std::string& what) const { throw invalid_arg(at(key) + ": " + what); }
    // The member, or null when it is missing or null.
    const nlohmann::json* find(std::string_view key) const {
        // Treating an explicit null like a missing key means that fallbacks apply to both, and
        // that a required member written as null is reported as missing.
        auto it = obj_.find(std::string(key));
        return it == obj_.end() || it->is_null() ? nullptr : &*it;
    }
    std::string text(std::string_view key, const std::string& fallback = "") const {
        const nlohmann::json* v = find(key);
        if (!v) return fallback;
        if (!v->is_string()) fail(key, "expected a text");
        return v->get<std::string>();
    }
    // Demands that the member is there, not that it has content: "" passes. That is why the parser
    // tests the library name for emptiness separately.
    std::string required_text(std::string_view key) const {
        if (!find(key)) fail(key, "missing");
        return text(key);
    }
    double number(std::string_view key, double fallback) const {
        const nlohmann::json* v = find(key);
        if (!v) return fallback;
        if (!v->is_number()) fail(key, "expected a number");
        return v->get<double>();
    }
    bool flag(std::string_view key) const {
        const nlohmann::json* v = find(key);
        if (!v) return false;
        if (!v->is_boolean()) fail(key, "expected true or false");
        return v->get<bool>();
    }
    // The entries of a list member (none when it is missing).
    const nlohmann::json& list(std::string_view key) const {
        // A static empty array, because the function returns a reference: a local one would be
        // gone by the time the caller loops over it.
        static const nlohmann::json none = nlohmann::json::array();
        const nlohmann::json* v = find(key);
        if (!v) return none;
        if (!v->is_array()) fail(key, "expected a list");
        return *v;
    }
    // Entry i of a list member as an object of its own.
    Fields entry(std::string_view key, std::size_t i) const {
        // The index must be below list(key).size(), as in the callers' loops. The new reader
        // refers to the element inside the parsed document and carries a path such as
        // "appearances[0]".
        return Fields(list(key).at(i), at(key) + "[" + std::to_string(i) + "]");
    }
    // Dereferences the result of find(), so call it only after find(key) has been seen to be
    // non-null, as property_from_json does for "texture".
    Fields object(std::string_view key) const { return Fields(*find(key), at(key)); }

private:
    // A reference, not a copy: the parsed document must outlive this reader and the readers made
    // from it by entry() and object().
    const nlohmann::json& obj_;
    std::string where_;
};

Ptr<Color> color_from_json(const nlohmann::json& j) {
    // The upper limit on the size also protects the four-element array below from being written
    // past its end.
    if (!j.is_array() || j.size() < 3 || j.size() > 4) throw invalid_arg("a colour is [r, g, b] or [r, g, b, a]");
    // Opacity starts at 255, so a three-part colour is opaque: [10, 20, 30] becomes 10, 20, 30,
    // 255, while [10, 20, 30, 128] replaces the last value too.
    int c[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < j.size(); ++i) {
        auto v = util::json_integer(j.at(i), 0, 255);
        if (!v) throw invalid_arg("a colour component must be a whole number from 0 to 255, not " + j.at(i).dump());
        c[i] = static_cast<int>(*v);
    }
    return Color::create(c[0], c[1], c[2], c[3]);
}
nlohmann::json color_json(const Color& c) { return nlohmann::json::array({c.red(), c.green(), c.blue(), c.opacity()}); }

// Builds one property from its JSON object. The "type" text picks the class, the class-specific
// fields are read in the branch, and the fields common to all types are filled in at the end. A
// missing type reads as "" and is rejected as unknown.
Ptr<Property> property_from_json(const Fields& f) {
    const std::string type = f.text("type");
    Ptr<Property> p;
    if (type == "color") {
        auto c = std::make_shared<ColorProperty>();
        // "values" wins when both forms are present. It is the form that to_json() writes; "value"
        // is a shorthand for a single colour. An empty "values" list is accepted and gives a
        // property with no colours, for which value() returns nullptr.
        if (f.find("values"))
            for (auto& v : f.list("values")) internals(c).colors_.push_back(color_from_json(v));
        else if (f.find("value"))
            internals(c).colors_.push_back(color_from_json(*f.find("value")));
        else
            f.fail("value", "missing");
        if (f.find("texture")) {
            const Fields t = f.object("texture");
            internals(c).texture_ = std::make_shared<Texture>();
            internals(internals(c).texture_).image_ = t.text("image");
            // A texture's own properties go through this same function, so a colour inside a
            // texture may carry a texture again. The nesting check made on the text before parsing
            // bounds how deep this recursion can go.
            for (std::size_t i = 0; i < t.list("properties").size(); ++i)
                internals(internals(internals(c).texture_).props_).items_.push_back(
                    property_from_json(t.entry("properties", i)));
            // The mere presence of "texture" switches it on. This matches to_json(), which leaves
            // out a texture that is switched off.
            internals(c).texture_on_ = true;
        }
        p = c;
    } else if (type == "float") {
        auto fp = std::make_shared<FloatProperty>();
        // number() would quietly supply its fallback for a missing member, so the presence of the
        // value is checked first; the 0.0 passed below is never used.
        if (!f.find("value")) f.fail("value", "missing");
        internals(fp).value_ = f.number("value", 0.0);
        internals(fp).units_ = f.text("units");
        p = fp;
    } else if (type == "string") {
        auto s = std::make_shared<StringProperty>();
        internals(s).value_ = f.required_text("value");
        p = s;
    } else {
        throw invalid_arg("unknown property type '" + type + "'");
    }
    internals<Property>(p).id_ = f.text("id");
    internals<Property>(p).name_ = f.text("name");
    internals<Property>(p).read_only_ = f.flag("readOnly");
    return p;
}

}  // namespace

// ---- properties ---------------------------------------------------------------------

std::string Property::id() const {
    enter("Property::id");
    return id_;
}
std::string Property::name() const {
    enter("Property::name");
    return name_;
}
bool Property::isReadOnly() const {
    enter("Property::isReadOnly");
    return read_only_;
}

std::size_t Properties::count() const {
    enter("Properties::count");
    return items_.size();
}
// An index past the end gives nullptr rather than an exception. The other item() methods in these
// collections follow the same rule.
Ptr<Property> Properties::item(std::size_t i) const {
    enter("Properties::item");
    return i < items_.size() ? items_[i] : nullptr;
}
// A linear search for an exact, case-sensitive match, returning the first hit. A caller cannot
// tell "not found" from an injected Null fault, since both give nullptr.
Ptr<Property> Properties::itemById(std::string_view id) const {
    auto f = enter("Properties::itemById");
    if (nulled(f)) return nullptr;
    for (auto& p : items_)
        if (internals<Property>(p).id_ == id) return p;
    return nullptr;
}
Ptr<Property> Properties::itemByName(std::string_view name) const {
    auto f = enter("Properties::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& p : items_)
        if (internals<Property>(p).name_ == name) return p;
    return nullptr;
}

Ptr<Properties> Texture::properties() const {
    enter("Texture::properties");
    return props_;
}
// Accepts a file by its leading bytes, not by its extension, and stores the path only after that
// check, so a failed call leaves the old image in place. Only the path is kept; the image is not
// loaded here.
bool Texture::changeTextureImage(std::string_view path) {
    if (refused(enter("Texture::changeTextureImage"))) return false;
    std::filesystem::path p{std::string(path)};
    std::error_code ec;
    // The error_code overload reports a missing or unreachable path as false instead of throwing,
    // so a bad path ends as an ordinary false result.
    if (!std::filesystem::is_regular_file(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    unsigned char head[8] = {0};
    in.read(reinterpret_cast<char*>(head), 8);
    // gcount() tells how many bytes were really read. PNG needs all 8 to be present although only
    // the first 4 are compared; JPEG needs 3. A 2-byte file therefore matches neither.
    bool png = in.gcount() == 8 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
    bool jpeg = in.gcount() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    if (!png && !jpeg) return false;
    image_ = p.string();
    return true;
}

Ptr<Color> ColorProperty::value() const {
    auto f = enter("ColorProperty::value");
    if (nulled(f)) return nullptr;
    // Returns a copy of the first colour, so changing the returned object does not change the
    // property; the setter has to be called for that.
    return colors_.empty() ? nullptr : colors_.front()->copy();
}
bool ColorProperty::value(const Ptr<Color>& c) {
    if (refused(enter("ColorProperty::value"))) return false;
    if (!c) throw invalid_arg("ColorProperty::value: no colour");
    if (read_only_) return false;
    // Replaces the whole list with one copy: a property that held three colours holds exactly one
    // afterwards. Copying also keeps later changes to the caller's object out of the property.
    colors_.assign(1, c->copy());
    return true;
}
std::vector<Ptr<Color>> ColorProperty::values() const {
    enter("ColorProperty::values");
    std::vector<Ptr<Color>> r;
    for (auto& c : colors_) r.push_back(c->copy());
    return r;
}
// Replaces the full list with copies. An empty vector is allowed and leaves the property without
// colours, after which value() returns nullptr.
bool ColorProperty::values(const std::vector<Ptr<Color>>& cs) {
    if (refused(enter("ColorProperty::values"))) return false;
    if (read_only_) return false;
    colors_.clear();
    for (auto& c : cs) {
        if (!c) throw invalid_arg("ColorProperty::values: no colour");
        colors_.push_back(c->copy());
    }
    return true;
}
bool ColorProperty::hasMultipleValues() const {
    enter("ColorProperty::hasMultipleValues");
    absent_flag("ColorProperty::hasMultipleValues");
    return colors_.size() > 1;
}
bool ColorProperty::hasConnectedTexture() const {
    enter("ColorProperty::hasConnectedTexture");
    absent_flag("ColorProperty::hasConnectedTexture");
    return texture_on_;
}
// Switches the texture on or off. The fault test comes before absent_flag(), so with both active
// the call returns false rather than throwing.
bool ColorProperty::hasConnectedTexture(bool on) {
    if (refused(enter("ColorProperty::hasConnectedTexture"))) return false;
    absent_flag("ColorProperty::hasConnectedTexture");
    // A texture is created only the first time, with a default size of 100 cm each way and no
    // image set here. Switching off keeps the object, so switching on again brings back the
    // earlier image and scale.
    if (on && !texture_) {
        texture_ = std::make_shared<Texture>();
        internals(internals(texture_).props_).items_.push_back(float_prop("texture_RealWorldScaleX", "Size X", 100.0, "cm"));
        internals(internals(texture_).props_).items_.push_back(float_prop("texture_RealWorldScaleY", "Size Y", 100.0, "cm"));
    }
    texture_on_ = on;
    return true;
}
Ptr<Texture> ColorProperty::connectedTexture() const {
    auto f = enter("ColorProperty::connectedTexture");
    if (nulled(f)) return nullptr;
    absent_flag("ColorProperty::connectedTexture");
    // A texture that exists but is switched off is reported as nullptr, just as if there were
    // none.
    return texture_on_ ? texture_ : nullptr;
}
// A deep copy: colours, texture and the texture's properties are all new objects, so editing the
// clone leaves the source alone. It reads the fields directly and does not call enter(), so no
// fault can be injected here.
Ptr<Property> ColorProperty::clone() const {
    auto c = std::make_shared<ColorProperty>();
    c->id_ = id_;
    c->name_ = name_;
    c->read_only_ = read_only_;
    for (auto& k : colors_) c->colors_.push_back(k->copy());
    if (texture_) {
        c->texture_ = std::make_shared<Texture>();
        internals(c->texture_).image_ = internals(texture_).image_;
        for (auto& p : internals(internals(texture_).props_).items_) internals(internals(c->texture_).props_).items_.push_back(p->clone());
    }
    // The flag is copied separately from the texture, so a texture that is switched off is still
    // carried over and can be switched on in the clone.
    c->texture_on_ = texture_on_;
    return c;
}
// Writes the form that property_from_json reads back. The colours always go out as a "values"
// list, even when there is just one.
nlohmann::json ColorProperty::to_json() const {
    nlohmann::json j = {{"type", "color"}, {"id", id_}, {"name", name_}};
    nlohmann::json vs = nlohmann::json::array();
    for (auto& c : colors_) vs.push_back(color_json(*c));
    j["values"] = vs;
    if (read_only_) j["readOnly"] = true;
    // A texture that is switched off is not written, so its image and scale do not survive a save
    // and reload, whereas clone() keeps them.
    if (texture_ && texture_on_) {
        nlohmann::json tp = nlohmann::json::array();
        for (auto& p : internals(internals(texture_).props_).items_) tp.push_back(p->to_json());
        j["texture"] = {{"image", internals(texture_).image_}, {"properties", tp}};
    }
    return j;
}

double FloatProperty::value() const {
    enter("FloatProperty::value");
    return value_;
}
bool FloatProperty::value(double v) {
    if (refused(enter("FloatProperty::value"))) return false;
    // NaN and infinity are turned away with false. JSON has no form for them: the library would
    // write null, which the reader would then report as a missing value.
    if (read_only_ || !std::isfinite(v)) return false;
    value_ = v;
    return true;
}
Ptr<Property> FloatProperty::clone() const {
    auto c = std::make_shared<FloatProperty>();
    c->id_ = id_;
    c->name_ = name_;
    c->read_only_ = read_only_;
    c->value_ = value_;
    c->units_ = units_;
    return c;
}
nlohmann::json FloatProperty::to_json() const {
    nlohmann::json j = {{"type", "float"}, {"id", id_}, {"name", name_}, {"value", value_}};
    // Units are written only when set; on reading, a missing "units" gives the empty text again,
    // so the round trip loses nothing.
    if (!units_.empty()) j["units"] = units_;
    return j;
}

std::string StringProperty::value() const {
    enter("StringProperty::value");
    return value_;
}
bool StringProperty::value(std::string_view v) {
    if (refused(enter("StringProperty::value"))) return false;
    value_ = std::string(v);
    return true;
}
Ptr<Property> StringProperty::clone() const {
    auto c = std::make_shared<StringProperty>();
    c->id_ = id_;
    c->name_ = name_;
    c->value_ = value_;
    return c;
}
nlohmann::json StringProperty::to_json() const { return {{"type", "string"}, {"id", id_}, {"name", name_}, {"value", value_}}; }

// ---- appearances -----------------------------------------------------------------------------

std::string Appearance::name() const {
    enter("Appearance::name");
    return name_;
}
// Only an appearance marked as belonging to the design can be renamed; a library appearance
// answers false. The id is left as it was, so after a rename it still contains the name given at
// copy time.
bool Appearance::name(std::string_view n) {
    if (refused(enter("Appearance::name"))) return false;
    if (!design_) return false;
    name_ = std::string(n);
    return true;
}
Ptr<Properties> Appearance::appearanceProperties() const {
    auto f = enter("Appearance::appearanceProperties");
    if (nulled(f)) return nullptr;
    return props_;
}
// Takes a design appearance out of its collection and marks it invalid. A library appearance
// throws instead of returning false, unlike the rename above.
bool Appearance::deleteMe() {
    if (refused(enter("Appearance::deleteMe"))) return false;
    if (!design_) throw HostError(ErrorKind::Refused, "Appearance::deleteMe: a library appearance cannot be deleted");
    // The owner is held weakly and may already be gone; then there is no list to clean and only
    // the invalidation remains. The erase drops the collection's reference, so the caller must
    // still hold its own pointer for the rest of the method to run on a live object.
    if (auto o = owner_.lock()) {
        auto& v = internals(o).items_;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<Appearance>& a) { return a.get() == this; }), v.end());
    }
    invalidate();
    return true;
}
// Gives a copy of the first colour of the first colour property that has one, in list order,
// skipping other property types and empty colour lists. For the built-in "Black" that is 20, 20,
// 20. Returns nullptr when no property qualifies.
Ptr<Color> Appearance::main_color() const {
    for (auto& p : internals(props_).items_)
        if (auto c = ColorProperty::cast(p); c && !internals(c).colors_.empty()) return internals(c).colors_.front()->copy();
    return nullptr;
}
// Copies each property but neither the library link nor the design mark; the result belongs to
// nobody until addByCopy sets its owner. The id is derived from the new name, so a copy named
// "Top" gets "design:Top".
Ptr<Appearance> Appearance::clone(std::string_view name) const {
    auto a = std::make_shared<Appearance>();
    a->name_ = std::string(name);
    a->id_ = "design:" + std::string(name);
    for (auto& p : internals(props_).items_) internals(a->props_).items_.push_back(p->clone());
    return a;
}
nlohmann::json Appearance::to_json() const {
    nlohmann::json props = nlohmann::json::array();
    for (auto& p : internals(props_).items_) props.push_back(p->to_json());
    return {{"name", name_}, {"id", id_}, {"properties", props}};
}

std::size_t Appearances::count() const {
    enter("Appearances::count");
    return items_.size();
}
Ptr<Appearance> Appearances::item(std::size_t i) const {
    auto f = enter("Appearances::item");
    if (nulled(f)) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<Appearance> Appearances::itemByName(std::string_view name) const {
    auto f = enter("Appearances::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& a : items_)
        if (internals(a).name_ == name) return a;
    return nullptr;
}
Ptr<Appearance> Appearances::itemById(std::string_view id) const {
    auto f = enter("Appearances::itemById");
    if (nulled(f)) return nullptr;
    for (auto& a : items_)
        if (internals(a).id_ == id) return a;
    return nullptr;
}
// The only path here by which an appearance becomes a design appearance. All checks run before
// anything is created, so a call that throws on one of them leaves the collection unchanged.
Ptr<Appearance> Appearances::addByCopy(const Ptr<Appearance>& source, std::string_view name) {
    auto f = enter("Appearances::addByCopy");
    if (nulled(f)) return nullptr;
    if (!design_) throw HostError(ErrorKind::Refused, "Appearances::addByCopy: only the design's appearances take copies");
    if (!source) throw invalid_arg("Appearances::addByCopy: no source appearance");
    // Code may still hold a pointer to an appearance after deleteMe(); the validity check stops
    // such an object from being copied back in.
    if (!source->isValid()) throw HostError(ErrorKind::InvalidObject, "Appearances::addByCopy: the source was deleted");
    if (name.empty()) throw invalid_arg("Appearances::addByCopy: empty name");
    // Names must be unique when adding, because itemByName() returns the first match and the id is
    // built from the name.
    for (auto& a : items_)
        if (internals(a).name_ == name)
            throw HostError(ErrorKind::Failed, "Appearances::addByCopy: the design already holds '" + std::string(name) + "'");
    auto a = source->clone(name);
    internals(a).design_ = true;
    // Needs the collection itself to be held by a shared pointer. The link back is what deleteMe()
    // later uses to find the list it must be removed from.
    internals(a).owner_ = std::static_pointer_cast<Appearances>(shared_from_this());
    items_.push_back(a);
    return a;
}

// ---- materials ---------------------------------------------------------------------------------

std::string Material::name() const {
    enter("Material::name");
    return name_;
}
Ptr<Appearance> Material::appearance() const {
    auto f = enter("Material::appearance");
    if (nulled(f)) return nullptr;
    return appearance_;
}

std::size_t Materials::count() const {
    enter("Materials::count");
    return items_.size();
}
Ptr<Material> Materials::item(std::size_t i) const {
    enter("Materials::item");
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<Material> Materials::itemByName(std::string_view name) const {
    auto f = enter("Materials::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& m : items_)
        if (internals(m).name_ == name) return m;
    return nullptr;
}

std::string MaterialLibrary::name() const {
    enter("MaterialLibrary::name");
    return name_;
}
Ptr<Materials> MaterialLibrary::materials() const {
    enter("MaterialLibrary::materials");
    return materials_;
}
// Usually returns the library's own collection, but the test profile can change the answer for a
// library that cannot be read or lacks its white template.
Ptr<Appearances> MaterialLibrary::appearances() const {
    auto f = enter("MaterialLibrary::appearances");
    // Under a Null fault the caller gets a new empty collection, not nullptr, so here the fault
    // looks like a library without appearances.
    if (nulled(f)) return std::make_shared<Appearances>();
    if (!mprofile().failing_appearances_library.empty() && mprofile().failing_appearances_library == name_)
        throw HostError(ErrorKind::Failed, "MaterialLibrary::appearances: the library cannot be read");
    if (mprofile().missing_white_template && native_) {
        // The filtered list is a new collection, made again on each call, so the library's own
        // list stays whole and the template is back once the profile is reset. The appearances
        // inside are the same objects, not copies. Only native libraries are filtered.
        auto copy = std::make_shared<Appearances>();
        for (auto& a : internals(appearances_).items_)
            if (internals(a).name_ != WHITE_TEMPLATE_NAME) internals(copy).items_.push_back(a);
        return copy;
    }
    return appearances_;
}
// Removes a loaded library from the global list and marks it invalid; the native ones stay and
// answer false. As with deleting an appearance, the caller must hold its own pointer, since the
// list's reference goes first.
bool MaterialLibrary::unload() {
    if (refused(enter("MaterialLibrary::unload"))) return false;
    if (native_) return false;
    auto& v = internals(MaterialLibraries::instance()).items_;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Ptr<MaterialLibrary>& l) { return l.get() == this; }), v.end());
    invalidate();
    return true;
}

Ptr<MaterialLibraries> MaterialLibraries::instance() {
    auto& l = libraries_store();
    if (!l) {
        l = std::make_shared<MaterialLibraries>();
        // The built-in library must be pushed first: the next line takes front() as the source of
        // the appearance library. After reset_materials() the store is null and both are built
        // afresh, with new objects.
        l->items_.push_back(build_builtin());
        l->items_.push_back(build_appearance_library(*l->items_.front()));
    }
    return l;
}
std::size_t MaterialLibraries::count() const {
    enter("MaterialLibraries::count");
    return items_.size();
}
Ptr<MaterialLibrary> MaterialLibraries::item(std::size_t i) const {
    auto f = enter("MaterialLibraries::item");
    if (nulled(f)) return nullptr;
    return i < items_.size() ? items_[i] : nullptr;
}
Ptr<MaterialLibrary> MaterialLibraries::itemByName(std::string_view name) const {
    auto f = enter("MaterialLibraries::itemByName");
    if (nulled(f)) return nullptr;
    for (auto& l : items_)
        if (internals(l).name_ == name) return l;
    return nullptr;
}
Ptr<MaterialLibrary> MaterialLibraries::itemById(std::string_view id) const {
    auto f = enter("MaterialLibraries::itemById");
    if (nulled(f)) return nullptr;
    for (auto& l : items_)
        if (internals(l).id_ == id) return l;
    return nullptr;
}

// Adds a library from a file. It is appended only at the very end, so a file that cannot be read,
// does not parse or clashes with a loaded library leaves the list as it was.
Ptr<MaterialLibrary> MaterialLibraries::load(std::string_view path) {
    auto f = enter("MaterialLibraries::load");
    if (nulled(f)) return nullptr;
    std::filesystem::path p{std::string(path)};
    std::error_code ec;
    // Reduces different spellings of one path to the same key, so "a/../lib.json" and "lib.json"
    // count as one file. The weak form accepts paths that do not exist, leaving that error to the
    // read below; if it fails, the path is used as given.
    auto canon = std::filesystem::weakly_canonical(p, ec);
    std::string key = ec ? p.string() : canon.string();
    // The same file is caught before it is read. Libraries without a path, such as the two built
    // in memory, are skipped.
    for (auto& l : items_)
        if (!internals(l).path_.empty() && internals(l).path_ == key)
            throw HostError(ErrorKind::Failed, "MaterialLibraries::load: the library is already loaded: " + key);
    std::string text;
    try {
        text = util::read_file(p);
    } catch (const std::exception& e) {
        throw HostError(ErrorKind::Failed, std::string("MaterialLibraries::load: ") + e.what());
    }
    auto lib = parse_material_library(text, key);
    // The name is known only after parsing, so this second check comes later. It covers native
    // libraries too: a file using a built-in library's name is rejected, which keeps itemByName()
    // unambiguous.
    for (auto& l : items_)
        if (internals(l).name_ == internals(lib).name_)
            throw HostError(ErrorKind::Failed, "MaterialLibraries::load: a library named '" + internals(lib).name_ + "' is loaded");
    items_.push_back(lib);
    return lib;
}

// Turns text into a library without adding it to the global list, which is load()'s job. The path
// is only stored and quoted in errors; nothing is read from disk here.
Ptr<MaterialLibrary> parse_material_library(const std::string& text, const std::string& path) {
    nlohmann::json j;
    try {
        util::check_json(text);  // a file from outside: nesting depth limited, checked before it is built
        j = nlohmann::json::parse(text);
    } catch (const std::exception&) {
        throw invalid_arg("not a material library (not JSON): " + path);
    }
    if (!j.is_object()) throw invalid_arg("not a material library: " + path);
    // Wraps an inner error so that the message names both the fault and the file. Inside this
    // function the name hides the fault test of the same name at the top.
    auto refused = [&](const std::exception& e) {
        return invalid_arg("not a material library (" + std::string(e.what()) + "): " + path);
    };
    const Fields top(j, "");
    std::string format;
    try {
        format = top.text("format");
    } catch (const HostError& e) {
        throw refused(e);
    }
    // The format mark is checked before any other field, so an unrelated JSON file gets this short
    // message instead of a complaint about some missing member.
    if (format != "morvel-material-library") throw invalid_arg("not a material library: " + path);
    auto lib = std::make_shared<MaterialLibrary>();
    try {
        internals(lib).name_ = top.required_text("name");
        internals(lib).id_ = "library:" + internals(lib).name_;
        internals(lib).path_ = path;
        for (std::size_t i = 0; i < top.list("appearances").size(); ++i) {
            const Fields a = top.entry("appearances", i);
            auto app = std::make_shared<Appearance>();
            internals(app).name_ = a.required_text("name");
            // The id is optional and falls back to one made from the name: an appearance "Oak"
            // without an id gets "appearance:Oak". Materials do the same with "material:".
            internals(app).id_ = a.text("id", "appearance:" + internals(app).name_);
            try {
                for (std::size_t k = 0; k < a.list("properties").size(); ++k)
                    internals(internals(app).props_).items_.push_back(property_from_json(a.entry("properties", k)));
            } catch (const HostError& e) {
                // The field path gives only positions, such as "appearances[3]", so the
                // appearance's name is added here to make the entry easy to find in the file.
                throw invalid_arg("appearance '" + internals(app).name_ + "': " + e.what());
            }
            internals(app).library_ = lib;
            internals(internals(lib).appearances_).items_.push_back(app);
        }
        // Materials are read after the appearances because they refer to them by name, and the
        // names are looked up in the list just filled.
        for (std::size_t i = 0; i < top.list("materials").size(); ++i) {
            const Fields m = top.entry("materials", i);
            auto mat = std::make_shared<Material>();
            internals(mat).name_ = m.required_text("name");
            internals(mat).id_ = m.text("id", "material:" + internals(mat).name_);
            internals(mat).density_ = m.number("density", 0.0);
            // Written as a negated >= so that NaN, for which every comparison is false, is
            // rejected as well; isfinite() then catches infinity. Zero is allowed and is also the
            // value of a missing density.
            if (!(internals(mat).density_ >= 0) || !std::isfinite(internals(mat).density_))
                throw invalid_arg("the density of material '" + internals(mat).name_ + "' must be a number not below 0");
            const std::string an = m.text("appearance");
            // Looks only within this library. The loop does not stop at a match, so if two
            // appearances share a name the later one is used. A name that matches nothing assigns
            // nothing, and the material loads without raising an error.
            for (auto& a : internals(internals(lib).appearances_).items_)
                if (internals(a).name_ == an) internals(mat).appearance_ = a;
            internals(mat).library_ = lib;
            internals(internals(lib).materials_).items_.push_back(mat);
        }
    } catch (const std::exception& e) {
        throw refused(e);
    }
    if (internals(lib).name_.empty()) throw invalid_arg("a material library needs a name: " + path);
    internals(internals(lib).materials_).owner_name_ = internals(lib).name_;
    internals(internals(lib).appearances_).owner_name_ = internals(lib).name_;
    return lib;
}

// The counterpart of parse_material_library, written with an indent of two. Materials refer to
// their appearance by name, as the parser expects, and the key is left out when there is none. The
// file path is not part of the text.
std::string material_library_text(const MaterialLibrary& lib) {
    nlohmann::json apps = nlohmann::json::array(), mats = nlohmann::json::array();
    for (auto& a : internals(internals(lib).appearances_).items_) apps.push_back(a->to_json());
    for (auto& m : internals(internals(lib).materials_).items_) {
        nlohmann::json j = {{"name", internals(m).name_}, {"id", internals(m).id_}, {"density", internals(m).density_}};
        if (internals(m).appearance_) j["appearance"] = internals(internals(m).appearance_).name_;
        mats.push_back(j);
    }
    nlohmann::json j = {{"format", "morvel-material-library"}, {"name", internals(lib).name_}, {"appearances", apps}, {"materials", mats}};
    return j.dump(2);
}

}  // namespace host::core

#include "host/core/application.h"
namespace host::core {
Ptr<MaterialLibraries> Application::materialLibraries() const {
    enter("Application::materialLibraries");
    return MaterialLibraries::instance();
}
}  // namespace host::core

namespace host::test {

// Stores the profile first, then loads its fixture library if one is named, so an exception from
// the load leaves the new profile active. Setting the same fixture twice throws, because the
// library is already loaded, unless reset_materials() or an unload came in between.
void set_material_profile(const MaterialProfile& p) {
    host::core::mprofile() = p;
    if (!p.library_fixture.empty()) host::core::MaterialLibraries::instance()->load(p.library_fixture);
}
const MaterialProfile& material_profile() { return host::core::mprofile(); }

// Returns to the default profile and drops the library store. The next instance() call builds the
// native libraries again without any loaded ones; pointers taken earlier still refer to the old
// objects, not to the new ones.
void reset_materials() {
    host::core::mprofile() = MaterialProfile{};
    host::core::libraries_store().reset();
}

// A bare material for tests: just the name is filled in, and it is not listed in any library.
Ptr<core::Material> make_material(std::string name) {
    auto m = std::make_shared<core::Material>();
    internals(m).name_ = std::move(name);
    return m;
}

// Likewise a bare appearance, with no properties added. It is not marked as a design appearance,
// so renaming it returns false and deleting it throws until a copy is made with addByCopy.
Ptr<core::Appearance> make_appearance(std::string name) {
    auto a = std::make_shared<core::Appearance>();
    internals(a).name_ = std::move(name);
    return a;
}

}  // namespace host::test
