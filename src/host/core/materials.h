// Materials, appearances and material libraries. The host's built-in
// library and the library files it loads (its own small JSON format, with
// the library extension ".adsklib") are described in docs/host.md.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/geometry.h"

namespace host::core {

class Appearance;
class Material;
class MaterialLibrary;
class Texture;

namespace detail {
struct PropertyFields {
    std::string id_, name_;
    bool read_only_ = false;
};
}  // namespace detail

class Property : public Base, protected detail::PropertyFields {
public:
    MORVEL_HOST_CLASS("core", Property)
    static Ptr<Property> cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Property>(b); }
    std::string id() const;
    std::string name() const;
    bool isReadOnly() const;
    std::string test_name() const override { return id_; }
    virtual Ptr<Property> clone() const = 0;
    virtual nlohmann::json to_json() const = 0;

protected:
    MORVEL_HOST_STATE(detail::PropertyFields)
};

namespace detail {
struct PropertiesFields {
    std::vector<Ptr<Property>> items_;
};
}  // namespace detail

class Properties : public Base, private detail::PropertiesFields {
public:
    MORVEL_HOST_CLASS("core", Properties)
    std::size_t count() const;
    Ptr<Property> item(std::size_t i) const;
    Ptr<Property> itemById(std::string_view id) const;
    Ptr<Property> itemByName(std::string_view name) const;
    SnapshotIterator<Property> begin() const { return SnapshotIterator<Property>(items_); }
    SnapshotIterator<Property> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::PropertiesFields)
};

namespace detail {
struct TextureFields {
    std::string image_;
    Ptr<Properties> props_ = std::make_shared<Properties>();
};
}  // namespace detail

class Texture : public Base, private detail::TextureFields {
public:
    MORVEL_HOST_CLASS("core", Texture)
    Ptr<Properties> properties() const;
    // True when the image was taken (an existing PNG or JPEG file).
    bool changeTextureImage(std::string_view path);
    std::string imagePath() const { return image_; }

private:
    MORVEL_HOST_STATE(detail::TextureFields)
};

namespace detail {
struct ColorPropertyFields {
    std::vector<Ptr<Color>> colors_;
    Ptr<Texture> texture_;
    bool texture_on_ = false;
};
}  // namespace detail

class ColorProperty : public Property, private detail::ColorPropertyFields {
public:
    MORVEL_HOST_CLASS("core", ColorProperty)
    static Ptr<ColorProperty> cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<ColorProperty>(b); }
    Ptr<Color> value() const;
    bool value(const Ptr<Color>& c);
    std::vector<Ptr<Color>> values() const;
    bool values(const std::vector<Ptr<Color>>& cs);
    bool hasMultipleValues() const;
    bool hasConnectedTexture() const;
    bool hasConnectedTexture(bool on);
    Ptr<Texture> connectedTexture() const;
    Ptr<Property> clone() const override;
    nlohmann::json to_json() const override;

private:
    MORVEL_HOST_STATE(detail::ColorPropertyFields)
};

namespace detail {
struct FloatPropertyFields {
    double value_ = 0;
    std::string units_;
};
}  // namespace detail

class FloatProperty : public Property, private detail::FloatPropertyFields {
public:
    MORVEL_HOST_CLASS("core", FloatProperty)
    static Ptr<FloatProperty> cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<FloatProperty>(b); }
    double value() const;
    bool value(double v);
    Ptr<Property> clone() const override;
    nlohmann::json to_json() const override;

private:
    MORVEL_HOST_STATE(detail::FloatPropertyFields)
};

namespace detail {
struct StringPropertyFields {
    std::string value_;
};
}  // namespace detail

class StringProperty : public Property, private detail::StringPropertyFields {
public:
    MORVEL_HOST_CLASS("core", StringProperty)
    std::string value() const;
    bool value(std::string_view v);
    Ptr<Property> clone() const override;
    nlohmann::json to_json() const override;

private:
    MORVEL_HOST_STATE(detail::StringPropertyFields)
};

class Appearances;

namespace detail {
struct AppearanceFields {
    std::string name_, id_;
    Ptr<Properties> props_ = std::make_shared<Properties>();
    std::weak_ptr<MaterialLibrary> library_;
    std::weak_ptr<Appearances> owner_;
    bool design_ = false;
};
}  // namespace detail

class Appearance : public Base, private detail::AppearanceFields {
public:
    MORVEL_HOST_CLASS("core", Appearance)
    static Ptr<Appearance> cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Appearance>(b); }
    std::string name() const;
    bool name(std::string_view n);
    std::string id() const { return id_; }
    Ptr<Properties> appearanceProperties() const;
    // Design appearances can be deleted; library ones throw.
    bool deleteMe();
    Ptr<MaterialLibrary> parentLibrary() const { return library_.lock(); }
    std::string test_name() const override { return name_; }

    // Host-internal: the representative flat colour (first colour property).
    Ptr<Color> main_color() const;
    Ptr<Appearance> clone(std::string_view name) const;
    nlohmann::json to_json() const;

private:
    MORVEL_HOST_STATE(detail::AppearanceFields)
};

namespace detail {
struct AppearancesFields {
    std::vector<Ptr<Appearance>> items_;
    bool design_ = false;
    std::string owner_name_;
};
}  // namespace detail

class Appearances : public Base, private detail::AppearancesFields {
public:
    MORVEL_HOST_CLASS("core", Appearances)
    std::size_t count() const;
    Ptr<Appearance> item(std::size_t i) const;
    Ptr<Appearance> itemByName(std::string_view name) const;
    Ptr<Appearance> itemById(std::string_view id) const;
    // Design appearances only: a design-local copy under `name`; throws when
    // the design already holds that name.
    Ptr<Appearance> addByCopy(const Ptr<Appearance>& source, std::string_view name);
    SnapshotIterator<Appearance> begin() const { return SnapshotIterator<Appearance>(items_); }
    SnapshotIterator<Appearance> end() const { return {}; }
    std::string test_name() const override { return owner_name_; }

private:
    MORVEL_HOST_STATE(detail::AppearancesFields)
};

namespace detail {
struct MaterialFields {
    std::string name_, id_;
    Ptr<Appearance> appearance_;
    double density_ = 0;
    std::weak_ptr<MaterialLibrary> library_;
};
}  // namespace detail

class Material : public Base, private detail::MaterialFields {
public:
    MORVEL_HOST_CLASS("core", Material)
    static Ptr<Material> cast(const Ptr<Base>& b) { return std::dynamic_pointer_cast<Material>(b); }
    std::string name() const;
    std::string id() const { return id_; }
    Ptr<Appearance> appearance() const;
    Ptr<MaterialLibrary> parentLibrary() const { return library_.lock(); }
    double density() const { return density_; }  // g/cm^3
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::MaterialFields)
};

namespace detail {
struct MaterialsFields {
    std::vector<Ptr<Material>> items_;
    std::string owner_name_;
};
}  // namespace detail

class Materials : public Base, private detail::MaterialsFields {
public:
    MORVEL_HOST_CLASS("core", Materials)
    std::size_t count() const;
    Ptr<Material> item(std::size_t i) const;
    Ptr<Material> itemByName(std::string_view name) const;
    SnapshotIterator<Material> begin() const { return SnapshotIterator<Material>(items_); }
    SnapshotIterator<Material> end() const { return {}; }
    std::string test_name() const override { return owner_name_; }

private:
    MORVEL_HOST_STATE(detail::MaterialsFields)
};

namespace detail {
struct MaterialLibraryFields {
    std::string name_, id_, path_;
    bool native_ = false;
    Ptr<Materials> materials_ = std::make_shared<Materials>();
    Ptr<Appearances> appearances_ = std::make_shared<Appearances>();
};
}  // namespace detail

class MaterialLibrary : public Base, private detail::MaterialLibraryFields {
public:
    MORVEL_HOST_CLASS("core", MaterialLibrary)
    std::string name() const;
    std::string id() const { return id_; }
    Ptr<Materials> materials() const;
    Ptr<Appearances> appearances() const;
    bool isNative() const { return native_; }
    std::string path() const { return path_; }
    bool unload();
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::MaterialLibraryFields)
};

namespace detail {
struct MaterialLibrariesFields {
    std::vector<Ptr<MaterialLibrary>> items_;
};
}  // namespace detail

class MaterialLibraries : public Base, private detail::MaterialLibrariesFields {
public:
    MORVEL_HOST_CLASS("core", MaterialLibraries)
    // The application's libraries: the built-in ones first, then those loaded.
    static Ptr<MaterialLibraries> instance();
    std::size_t count() const;
    Ptr<MaterialLibrary> item(std::size_t i) const;
    Ptr<MaterialLibrary> itemByName(std::string_view name) const;
    Ptr<MaterialLibrary> itemById(std::string_view id) const;
    // Loads a library file of the host's format; throws for a library already
    // loaded or a file that is no library.
    Ptr<MaterialLibrary> load(std::string_view path);
    SnapshotIterator<MaterialLibrary> begin() const { return SnapshotIterator<MaterialLibrary>(items_); }
    SnapshotIterator<MaterialLibrary> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::MaterialLibrariesFields)
};

// The built-in library's name.
inline constexpr std::string_view BUILTIN_LIBRARY_NAME = "Morvel Host Material Library";
inline constexpr std::string_view BUILTIN_APPEARANCE_LIBRARY_NAME = "Morvel Host Appearance Library";
// The name of the white enamel template of the built-in library.
inline constexpr std::string_view WHITE_TEMPLATE_NAME = "Paint - Enamel Glossy (White)";

// A library from the host's JSON library format (text of a .adsklib file).
// Throws HostError(InvalidArgument) for a text that is no library.
Ptr<MaterialLibrary> parse_material_library(const std::string& text, const std::string& path);
// The JSON library text of a library (used to write fixtures).
std::string material_library_text(const MaterialLibrary& lib);

}  // namespace host::core

namespace host::test {
// Material switches: drop loaded libraries, remove the white template, make
// one library's appearances fail (by library name), drop the colour-flag
// members (hasMultipleValues, hasConnectedTexture, connectedTexture).
struct MaterialProfile {
    bool missing_white_template = false;
    std::string failing_appearances_library;
    bool absent_color_flags = false;
    std::string library_fixture;  // a library file loaded at reset
};
void set_material_profile(const MaterialProfile& p);
const MaterialProfile& material_profile();
void reset_materials();
// A bare material or appearance of that name, in no library and with no
// properties (fixtures that need a finish only by its name).
Ptr<core::Material> make_material(std::string name);
Ptr<core::Appearance> make_appearance(std::string name);
}  // namespace host::test
