// The design tree of the modelling host: the design, its components and
// occurrences, attributes and user parameters. Geometry lives in brep.h,
// sketches in sketch.h, features in features.h. No OpenCASCADE type appears
// in these headers.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/core/product.h"
#include "host/core/geometry.h"
#include "host/fusion/collection.h"

namespace host::core {
class NamedViews;
class Appearances;
class Appearance;
class Material;
}  // namespace host::core

namespace host::fusion {

class Design;
class Component;
class Components;
class Occurrence;
class Occurrences;
class OccurrenceList;
class BRepBody;
class BRepBodies;
class MeshBodies;
class Sketches;
class ConstructionPlanes;
class ConstructionPlane;
class ConstructionPoints;
class Features;
class BaseFeature;
class UserParameters;
class Attributes;
class RenderManager;

// ---- attributes ------------------------------------------------------------

namespace detail {
struct AttributeFields {
    std::string group_, name_, value_;
    std::weak_ptr<Attributes> owner_;
};
}  // namespace detail

class Attribute : public Base, private detail::AttributeFields {
public:
    MORVEL_HOST_CLASS("fusion", Attribute)
    std::string groupName() const;
    std::string name() const;
    std::string value() const;
    bool value(std::string_view v);
    bool deleteMe();

private:
    MORVEL_HOST_STATE(detail::AttributeFields)
};

namespace detail {
struct AttributesFields {
    std::vector<Ptr<Attribute>> items_;
    std::string owner_name_;  // for fault rules that select by object name
};
}  // namespace detail

class Attributes : public Base, private detail::AttributesFields {
public:
    MORVEL_HOST_CLASS("fusion", Attributes)
    // Creates the attribute, or replaces the value of the one of that group and name.
    Ptr<Attribute> add(std::string_view group, std::string_view name, std::string_view value);
    Ptr<Attribute> itemByName(std::string_view group, std::string_view name) const;
    std::size_t count() const;
    Ptr<Attribute> item(std::size_t i) const;
    std::vector<Ptr<Attribute>> itemsByGroup(std::string_view group) const;
    core::SnapshotIterator<Attribute> begin() const { return core::SnapshotIterator<Attribute>(items_); }
    core::SnapshotIterator<Attribute> end() const { return {}; }

    // Host-internal.
    static Ptr<Attributes> make(std::string owner_name = {});
    void copy_from(const Attributes& other);
    const std::vector<Ptr<Attribute>>& items() const { return items_; }
    void erase(const Attribute* a);
    std::string test_name() const override { return owner_name_; }

private:
    MORVEL_HOST_STATE(detail::AttributesFields)
};

// ---- user parameters -------------------------------------------------------

namespace detail {
struct UserParameterFields {
    std::string name_, unit_, comment_, expression_;
    double value_ = 0;
    std::weak_ptr<UserParameters> owner_;
};
}  // namespace detail

class UserParameter : public Base, private detail::UserParameterFields {
public:
    MORVEL_HOST_CLASS("fusion", UserParameter)
    std::string name() const;
    double value() const;  // cm for length units
    bool value(double v);
    std::string unit() const;
    std::string comment() const;
    bool comment(std::string_view c);
    std::string expression() const;
    bool expression(std::string_view e);
    bool deleteMe();
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::UserParameterFields)
};

namespace detail {
struct UserParametersFields {
    std::vector<Ptr<UserParameter>> list_;
    std::unordered_set<std::string> names_;  // of list_, so that a name in use is found at once
};
}  // namespace detail

class UserParameters : public ListView<UserParameter>, private detail::UserParametersFields {
public:
    MORVEL_HOST_CLASS("fusion", UserParameters)
    Ptr<UserParameter> itemByName(std::string_view name) const;
    // units "cm", "mm", "in" (also "m", "ft" and "" for a plain number);
    // throws for a name in use or an unknown unit.
    Ptr<UserParameter> add(std::string_view name, const Ptr<core::ValueInput>& value, std::string_view units,
                           std::string_view comment);

private:
    MORVEL_HOST_STATE(detail::UserParametersFields)
};

// ---- design intent ---------------------------------------------------------

enum class DesignIntentTypes { PartDesignIntentType = 0, AssemblyDesignIntentType = 1, HybridDesignIntentType = 2 };
std::optional<DesignIntentTypes> designIntentTypeByName(std::string_view name);

enum class DesignTypes { DirectDesignType = 0, ParametricDesignType = 1 };

// ---- components and occurrences --------------------------------------------

class Components : public ListView<Component> {
public:
    MORVEL_HOST_CLASS("fusion", Components)
    Ptr<Component> itemByName(std::string_view name) const;
};

class OccurrenceList : public ListView<Occurrence> {
public:
    MORVEL_HOST_CLASS("fusion", OccurrenceList)
};

namespace detail {
struct OccurrencesFields {
    std::weak_ptr<Component> owner_;
};
}  // namespace detail

class Occurrences : public ListView<Occurrence>, private detail::OccurrencesFields {
public:
    MORVEL_HOST_CLASS("fusion", Occurrences)
    // A new empty component placed by `transform` relative to the owning
    // component. Throws InvalidArgument for a matrix that is not rigid, and
    // Unsupported when the owning component is placed more than once.
    Ptr<Occurrence> addNewComponent(const Ptr<core::Matrix3D>& transform);
    // Places `component` once more, by `transform` relative to the owning
    // component: a new occurrence "<name>:<n>" of the same component, whose
    // proxies are its own and whose box and path follow its own placement;
    // the bodies, their attributes and finishes stay shared. Throws
    // InvalidArgument for a missing component, one of another design, the
    // root, the owning component itself or a component above it, and a
    // matrix that is not rigid; Unsupported for a component that holds
    // occurrences of its own, or an owning component that is itself placed
    // more than once (nested copies of copies are not modelled).
    Ptr<Occurrence> addExistingComponent(const Ptr<Component>& component, const Ptr<core::Matrix3D>& transform);

    // Host-internal: addNewComponent with the new component named `name` as
    // given, unchecked against the other components' names (a design file's
    // names stand as written), so that a file's components are placed in
    // time linear in their count.
    Ptr<Occurrence> add_named_component(const Ptr<core::Matrix3D>& transform, const std::string& name);

private:
    Ptr<Occurrence> add_new(const Ptr<core::Matrix3D>& transform, const std::string* name);
    MORVEL_HOST_STATE(detail::OccurrencesFields)
};

namespace detail {
struct ComponentState;  // internal.h
struct ComponentFields {
    std::unique_ptr<ComponentState> s_;
    std::string name_;
};
}  // namespace detail

class Component : public Base, private detail::ComponentFields {
public:
    MORVEL_HOST_CLASS("fusion", Component)
    static Ptr<Component> cast(const Ptr<Base>& b);
    ~Component() override;

    std::string name() const;
    // Unique in the design: a name another component holds becomes "name (k)".
    bool name(std::string_view n);
    Ptr<BRepBodies> bRepBodies() const;
    Ptr<MeshBodies> meshBodies() const;
    Ptr<Sketches> sketches() const;
    Ptr<ConstructionPlanes> constructionPlanes() const;
    Ptr<ConstructionPoints> constructionPoints() const;
    Ptr<ConstructionPlane> xYConstructionPlane() const;
    Ptr<ConstructionPlane> xZConstructionPlane() const;
    Ptr<ConstructionPlane> yZConstructionPlane() const;
    Ptr<Features> features() const;
    Ptr<Occurrences> occurrences() const;
    Ptr<OccurrenceList> allOccurrences() const;
    // World box of every body below (hidden ones too); nullptr when empty.
    Ptr<core::BoundingBox3D> boundingBox() const;
    Ptr<Design> parentDesign() const;
    Ptr<Attributes> attributes() const;
    std::string entityToken() const;
    std::string id() const;
    bool isRoot() const;
    std::string test_name() const override { return name_; }

    // Host-internal.
    Component();

private:
    MORVEL_HOST_STATE(detail::ComponentFields)
};

namespace detail {
struct OccurrenceFields {
    Ptr<Component> component_;
    std::weak_ptr<Component> parent_component_;
    std::weak_ptr<Occurrence> parent_;  // the occurrence of parent_component_, if any
    Ptr<core::Matrix3D> transform_ = core::Matrix3D::create();
    bool light_ = true;
    int number_ = 1;
    mutable std::vector<Ptr<BRepBody>> proxies_;   // in the component's body order
    mutable std::map<const BRepBody*, Ptr<BRepBody>> proxy_of_;
    mutable Ptr<BRepBodies> proxy_view_;
    Ptr<Attributes> attributes_ = Attributes::make();
};
}  // namespace detail

class Occurrence : public Base, private detail::OccurrenceFields {
public:
    MORVEL_HOST_CLASS("fusion", Occurrence)
    static Ptr<Occurrence> cast(const Ptr<Base>& b);
    Ptr<Component> component() const;
    std::string name() const;  // "<component name>:<n>"
    std::string fullPathName() const;
    Ptr<OccurrenceList> childOccurrences() const;
    Ptr<BRepBodies> bRepBodies() const;  // proxies through this occurrence
    Ptr<core::BoundingBox3D> boundingBox() const;
    Ptr<core::Matrix3D> transform() const;
    bool transform(const Ptr<core::Matrix3D>& m);
    Ptr<core::Matrix3D> transform2() const { return transform(); }
    bool transform2(const Ptr<core::Matrix3D>& m) { return transform(m); }
    bool isLightBulbOn() const;
    bool isLightBulbOn(bool on);
    bool isVisible() const;
    Ptr<Occurrence> assemblyContext() const;
    Ptr<Component> sourceComponent() const;  // the component that holds this placement
    std::string entityToken() const;
    Ptr<Attributes> attributes() const;
    bool deleteMe();
    std::string test_name() const override;

    // Host-internal.
    Ptr<core::Matrix3D> world_transform() const;  // root coordinates
    Ptr<BRepBody> proxy_for(const Ptr<BRepBody>& native) const;
    const std::vector<Ptr<BRepBody>>& proxies() const;
    void invalidate_tree();

private:
    MORVEL_HOST_STATE(detail::OccurrenceFields)
};

// ---- the design -------------------------------------------------------------

namespace detail {
struct DesignState;  // internal.h
struct DesignFields {
    std::unique_ptr<DesignState> s_;
};
}  // namespace detail

class Design : public core::Product, private detail::DesignFields {
public:
    MORVEL_HOST_CLASS("fusion", Design)
    // A new, empty design: a root component named "Root" with its origin planes.
    static Ptr<Design> create();
    static Ptr<Design> cast(const Ptr<Base>& b);
    ~Design() override;

    std::string productType() const override;
    // 0 part, 1 assembly, 2 hybrid (see the design-intent profile).
    int designIntent() const;
    bool designIntent(DesignIntentTypes t);
    bool designIntent(int t);
    DesignTypes designType() const { return DesignTypes::DirectDesignType; }
    bool designType(DesignTypes) { return true; }

    Ptr<Component> rootComponent() const;
    Ptr<Components> allComponents() const;
    Ptr<UserParameters> userParameters() const;
    Ptr<core::Appearances> appearances() const;
    Ptr<Attributes> attributes() const;
    std::vector<Ptr<Base>> findEntityByToken(std::string_view token) const;
    // The design's named views (src/host/core/viewport.h).
    Ptr<core::NamedViews> namedViews() const;
    // Scene settings, the Render workspace and local rendering
    // (src/host/fusion/render.h); absent (NoSuchMember) under the profile
    // switch `no_render_manager`.
    Ptr<RenderManager> renderManager() const;
    // Counts that the UI layer shows.
    std::size_t componentCount() const;
    std::size_t sketchCount() const;
    std::size_t bodyCount() const;

    // Host-internal.
    Design();
    std::string unique_component_name(std::string_view wanted, const Component* self) const;
    std::string token_for(const Base* b) const;
    void register_token(const std::string& token, const Ptr<Base>& b) const;

private:
    MORVEL_HOST_STATE(detail::DesignFields)
};

}  // namespace host::fusion

namespace host::test {

// Design behaviour profile (host-side switches the add-in's fallbacks need).
struct DesignProfile {
    // Reading designIntent throws HostError(kind) when set.
    std::optional<ErrorKind> intent_read_throws;
    // Reading designIntent gives this value instead of the stored one.
    std::optional<int> intent_read_value;
    // Per transition (from, to): "accept" (default), "refuse" (false, no
    // change), "throw" (HostError Refused), or "mislead:N" (true, the intent
    // becomes `to` but reads back as N).
    std::map<std::pair<int, int>, std::string> transitions;
    // designIntentTypeByName misses.
    bool intent_by_name_misses = false;
    // allComponents: reading this component's name throws.
    std::string failing_component;
    // New-body extrudes give no bodies.
    bool new_body_extrude_gives_none = false;
    // Sketch, construction-plane names get " (N)" suffixes for repeats.
    bool suffix_repeated_names = false;
    // Proxy attribute reads: "" reliable, "null" nullptr, "throw" HostError.
    std::string proxy_attributes;
};
void set_design_profile(const DesignProfile& p);
const DesignProfile& design_profile();
// Loads the modelling part of a JSON behaviour profile (keys as the fields above).
void load_design_profile(const nlohmann::json& j);
// Resets every modelling switch, the material libraries loaded by tests and the
// token registry. Called by the host's test reset.
void reset_model();
// Lets go of the cuts the modelling keeps for repeating them (a side cut as
// one before it is copied from that cut): a run done with modelling gives
// their memory back before it writes its files; a cut after is made anew.
void forget_cuts();

}  // namespace host::test
