// Features: extrude, move, combine, sweep, chamfer, base and remove. The
// host keeps no history: a feature acts once, at add(), and records what it
// made and changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/fusion/brep.h"
#include "host/fusion/sketch.h"

namespace host::fusion {

// Each kind of feature here has a result class and a collection class that makes it. For extrude,
// move, combine, sweep and chamfer, a collection's createInput() returns an input object, setters
// on that object refine it, and add() turns it into a feature; base and remove features have no
// input object. The data of each class sits in a detail::...Fields struct that the class inherits,
// so callers reach it only through methods. Features ties the parts together: it holds one
// collection per kind and a timeline of all kinds. Ownership runs downwards from the component
// through strong pointers, and the links back up are weak.
enum class FeatureOperations {
    JoinFeatureOperation,
    CutFeatureOperation,
    IntersectFeatureOperation,
    NewBodyFeatureOperation,
    NewComponentFeatureOperation,
};

namespace detail {
// Only declared here, so std::unique_ptr<FeatureUndo> cannot be destroyed where the type is still
// incomplete. That is why the constructor and destructor of Feature are declared here without a
// body: they have to be defined where FeatureUndo is complete.
struct FeatureUndo;  // features.cpp
struct FeatureFields {
    std::string name_;
    // Weak because the component's state holds Features, which holds its features: a strong
    // pointer back would close a cycle, and neither side would ever be freed. Lock it and check
    // for null before use.
    std::weak_ptr<Component> component_;
    std::vector<Ptr<BRepBody>> bodies_;
    Ptr<BRepBodies> bodies_view_;
    // Kept apart from bodies_ because undoing treats the two cases differently: a body the feature
    // made is removed, while one it merely changed must stay and get its earlier shape back.
    std::vector<Ptr<BRepBody>> created_;
    // Each record has this feature as its single owner. The unique_ptr elements also make a
    // feature impossible to copy, so features are passed around as Ptr.
    std::vector<std::unique_ptr<FeatureUndo>> undo_;
    // Mutable so that the const entityToken() can fill it when first asked. Empty means no token
    // has been issued, which is also how detail::issue_token() leaves it for an entity that
    // belongs to no design.
    mutable std::string token_;
};
}  // namespace detail

// The fields are inherited as protected, where the other classes here use private, so that the
// derived feature classes can reach the shared record. Making this private would cut them off from
// name_, bodies_ and undo_.
class Feature : public Base, protected detail::FeatureFields {
public:
    std::string name() const;
    // Properties come as overload pairs throughout: the form with an argument sets and returns
    // bool, the form without one reads.
    bool name(std::string_view n);
    Ptr<BRepBodies> bodies() const;
    Ptr<Component> parentComponent() const;
    // New bodies go; changed bodies get the shapes they had before.
    bool deleteMe();
    std::string entityToken() const;
    std::string test_name() const override { return name_; }

    // Host-internal.
    Feature();
    ~Feature() override;

protected:
    MORVEL_HOST_STATE(detail::FeatureFields)
};

class ExtrudeFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeature)
    static Ptr<ExtrudeFeature> cast(const Ptr<Base>& b);
};

namespace detail {
enum class ExtrudeExtent { None, OneSide, Symmetric };
struct ExtrudeFeatureInputFields {
    std::vector<Ptr<Profile>> profiles_;
    FeatureOperations op_ = FeatureOperations::NewBodyFeatureOperation;
    // Tells an input with no extent yet from one that has been given a distance; distance_ cannot
    // do so, since it starts at 0 as well.
    ExtrudeExtent extent_ = ExtrudeExtent::None;
    double distance_ = 0;
    // Only setSymmetricExtent() has an argument for this; a one-sided extent has no use for it.
    bool full_length_ = false;
    // An empty participants_ is ambiguous: it is the starting state and also what an explicitly
    // empty list looks like. This flag keeps the two apart, so it has to change together with the
    // list.
    bool participants_set_ = false;
    std::vector<Ptr<BRepBody>> participants_;
    std::weak_ptr<Component> component_;
};
}  // namespace detail

class ExtrudeFeatureInput : public Base, private detail::ExtrudeFeatureInputFields {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeatureInput)
    // isSymmetric true is not offered and throws Unsupported.
    bool setDistanceExtent(bool isSymmetric, const Ptr<core::ValueInput>& distance);
    bool setSymmetricExtent(const Ptr<core::ValueInput>& distance, bool isFullLength);
    // The fields have no separate flag for direction, so the sign of distance_ is the only stored
    // value that can carry `negative`. Code that reads distance_ must not assume it is positive.
    bool setOneSideExtent(const Ptr<core::ValueInput>& distance, bool negative = false);
    bool participantBodies(const std::vector<Ptr<BRepBody>>& bodies);
    // Returns a copy of the list: adding to or erasing from it leaves the input unchanged, though
    // the pointers still refer to the same bodies.
    std::vector<Ptr<BRepBody>> participantBodies() const { return participants_; }
    FeatureOperations operation() const { return op_; }
    // Replaces the operation given to createInput(), without checking it against the extent or the
    // participants.
    bool operation(FeatureOperations op) { op_ = op; return true; }

private:
    MORVEL_HOST_STATE(detail::ExtrudeFeatureInputFields)
};

namespace detail {
struct ExtrudeFeaturesFields {
    // Weak for the same reason as the component link in a feature: the component reaches this
    // collection through its Features, so a strong pointer would keep both alive for good.
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<ExtrudeFeature>> list_;
};
}  // namespace detail

class ExtrudeFeatures : public ListView<ExtrudeFeature>, private detail::ExtrudeFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeatures)
    // A Profile or an ObjectCollection of profiles.
    Ptr<ExtrudeFeatureInput> createInput(const Ptr<Base>& profiles, FeatureOperations op) const;
    Ptr<ExtrudeFeature> add(const Ptr<ExtrudeFeatureInput>& input);
    // The one-call form: one-sided by `distance`.
    Ptr<ExtrudeFeature> addSimple(const Ptr<Base>& profiles, const Ptr<core::ValueInput>& distance,
                                  FeatureOperations op);

private:
    MORVEL_HOST_STATE(detail::ExtrudeFeaturesFields)
};

class MoveFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeature)
};

namespace detail {
struct MoveFeatureInputFields {
    Ptr<core::ObjectCollection> entities_;
    // Null by default, since createInput2() has no matrix to pass on; defineAsFreeMove() is the
    // way to supply one afterwards.
    Ptr<core::Matrix3D> transform_;
    bool free_ = false;
};
}  // namespace detail

class MoveFeatureInput : public Base, private detail::MoveFeatureInputFields {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeatureInput)
    bool defineAsFreeMove(const Ptr<core::Matrix3D>& m);

private:
    MORVEL_HOST_STATE(detail::MoveFeatureInputFields)
};

namespace detail {
struct MoveFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<MoveFeature>> list_;
};
}  // namespace detail

class MoveFeatures : public ListView<MoveFeature>, private detail::MoveFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeatures)
    Ptr<MoveFeatureInput> createInput(const Ptr<core::ObjectCollection>& bodies, const Ptr<core::Matrix3D>& m) const;
    // The two-step form: follow it with defineAsFreeMove() before add(), whereas createInput()
    // takes the matrix at once.
    Ptr<MoveFeatureInput> createInput2(const Ptr<core::ObjectCollection>& bodies) const;
    Ptr<MoveFeature> add(const Ptr<MoveFeatureInput>& input);

private:
    MORVEL_HOST_STATE(detail::MoveFeaturesFields)
};

class CombineFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeature)
};

namespace detail {
struct CombineFeatureInputFields {
    Ptr<BRepBody> target_;
    Ptr<core::ObjectCollection> tools_;
    // CombineFeatures::createInput() takes no operation, unlike its extrude and sweep
    // counterparts, so the starting value is set here and operation(op) can replace it.
    FeatureOperations op_ = FeatureOperations::JoinFeatureOperation;
    bool keep_ = false;
};
}  // namespace detail

class CombineFeatureInput : public Base, private detail::CombineFeatureInputFields {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeatureInput)
    FeatureOperations operation() const { return op_; }
    bool operation(FeatureOperations op) { op_ = op; return true; }
    bool isKeepToolBodies() const { return keep_; }
    bool isKeepToolBodies(bool k) { keep_ = k; return true; }
    // Accepts either value and stores nothing; what the combine does is chosen through
    // operation(op).
    bool isNewComponent(bool) { return true; }

private:
    MORVEL_HOST_STATE(detail::CombineFeatureInputFields)
};

namespace detail {
struct CombineFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<CombineFeature>> list_;
};
}  // namespace detail

class CombineFeatures : public ListView<CombineFeature>, private detail::CombineFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeatures)
    Ptr<CombineFeatureInput> createInput(const Ptr<BRepBody>& target, const Ptr<core::ObjectCollection>& tools) const;
    Ptr<CombineFeature> add(const Ptr<CombineFeatureInput>& input);

private:
    MORVEL_HOST_STATE(detail::CombineFeaturesFields)
};

namespace detail {
struct PathFields {
    std::vector<Ptr<SketchCurve>> curves_;  // in chain order
    // Runs parallel to curves_, one flag per curve, because curves that meet end to end may have
    // been drawn in opposite directions. With one line drawn from x = 0 to 1 and the next from x =
    // 2 to 1, following the chain means walking the second backwards. Reordering curves_ means
    // reordering this too.
    std::vector<bool> reversed_;
    bool closed_ = false;
};
}  // namespace detail

// Has no public setters: Features::createPath() supplies the chain, and
// SweepFeatures::createInput() takes it.
class Path : public Base, private detail::PathFields {
public:
    MORVEL_HOST_CLASS("fusion", Path)
    std::size_t count() const { return curves_.size(); }
    // An index past the end gives null instead of throwing: with 3 curves, item(2) is the last and
    // item(3) is null.
    Ptr<SketchCurve> item(std::size_t i) const { return i < curves_.size() ? curves_[i] : nullptr; }
    bool isClosed() const { return closed_; }

private:
    MORVEL_HOST_STATE(detail::PathFields)
};

class SweepFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeature)
};

namespace detail {
struct SweepFeatureInputFields {
    Ptr<Profile> profile_;
    Ptr<Path> path_;
    FeatureOperations op_ = FeatureOperations::NewBodyFeatureOperation;
    bool participants_set_ = false;
    std::vector<Ptr<BRepBody>> participants_;
};
}  // namespace detail

// The operation is fixed when the input is created, as there is no operation(op) here; only the
// participants can be set later.
class SweepFeatureInput : public Base, private detail::SweepFeatureInputFields {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeatureInput)
    bool participantBodies(const std::vector<Ptr<BRepBody>>& bodies);

private:
    MORVEL_HOST_STATE(detail::SweepFeatureInputFields)
};

namespace detail {
struct SweepFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<SweepFeature>> list_;
};
}  // namespace detail

class SweepFeatures : public ListView<SweepFeature>, private detail::SweepFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeatures)
    Ptr<SweepFeatureInput> createInput(const Ptr<Profile>& profile, const Ptr<Path>& path, FeatureOperations op) const;
    Ptr<SweepFeature> add(const Ptr<SweepFeatureInput>& input);

private:
    MORVEL_HOST_STATE(detail::SweepFeaturesFields)
};

class ChamferFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeature)
};

namespace detail {
struct ChamferFeatureInputFields {
    Ptr<core::ObjectCollection> edges_;
    bool tangent_chain_ = false;
    // Stays 0 until setToEqualDistance() is called. There is no extent marker as for extrusions,
    // so 0 is the only trace of a distance that was never set.
    double distance_ = 0;
};
}  // namespace detail

class ChamferFeatureInput : public Base, private detail::ChamferFeatureInputFields {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeatureInput)
    bool setToEqualDistance(const Ptr<core::ValueInput>& d);

private:
    MORVEL_HOST_STATE(detail::ChamferFeatureInputFields)
};

namespace detail {
struct ChamferFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<ChamferFeature>> list_;
};
}  // namespace detail

class ChamferFeatures : public ListView<ChamferFeature>, private detail::ChamferFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeatures)
    Ptr<ChamferFeatureInput> createInput(const Ptr<core::ObjectCollection>& edges, bool isTangentChain) const;
    Ptr<ChamferFeature> add(const Ptr<ChamferFeatureInput>& input);

private:
    MORVEL_HOST_STATE(detail::ChamferFeaturesFields)
};

namespace detail {
struct BaseFeatureFields {
    bool editing_ = false;
    // Held beside the bodies_ of the Feature base, which can only hold BRepBody. A count of
    // everything in a base feature therefore needs both meshCount() and bodies().
    std::vector<Ptr<MeshBody>> meshes_;
};
}  // namespace detail

// Bodies point back to their base feature through a weak pointer in their own data, while the
// feature holds its bodies strongly, so the pair forms no ownership cycle.
class BaseFeature : public Feature, private detail::BaseFeatureFields {
public:
    MORVEL_HOST_CLASS("fusion", BaseFeature)
    static Ptr<BaseFeature> cast(const Ptr<Base>& b);
    bool startEdit();
    bool finishEdit();  // always callable
    bool isEditing() const { return editing_; }
    std::size_t meshCount() const { return meshes_.size(); }

private:
    MORVEL_HOST_STATE(detail::BaseFeatureFields)
};

namespace detail {
struct BaseFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<BaseFeature>> list_;
};
}  // namespace detail

class BaseFeatures : public ListView<BaseFeature>, private detail::BaseFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", BaseFeatures)
    Ptr<BaseFeature> add();

private:
    MORVEL_HOST_STATE(detail::BaseFeaturesFields)
};

class RemoveFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", RemoveFeature)
};

namespace detail {
struct RemoveFeaturesFields {
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<RemoveFeature>> list_;
};
}  // namespace detail

class RemoveFeatures : public ListView<RemoveFeature>, private detail::RemoveFeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", RemoveFeatures)
    // Removes only that body, even when its base feature holds others.
    Ptr<RemoveFeature> add(const Ptr<BRepBody>& body);

private:
    MORVEL_HOST_STATE(detail::RemoveFeaturesFields)
};

namespace detail {
struct FeaturesFields {
    std::weak_ptr<Component> owner_;
    // The typed list_ of each collection holds a single kind, so the order between kinds is found
    // only here. After an extrude, a move and another extrude, the extrude list alone cannot show
    // that the move came in between.
    std::vector<Ptr<Feature>> all_;  // timeline order
    // None of these pointers is mutable, so the const accessors below can hand a collection out
    // but cannot assign one on first use.
    Ptr<ExtrudeFeatures> extrudes_;
    Ptr<MoveFeatures> moves_;
    Ptr<CombineFeatures> combines_;
    Ptr<SweepFeatures> sweeps_;
    Ptr<ChamferFeatures> chamfers_;
    Ptr<BaseFeatures> bases_;
    Ptr<RemoveFeatures> removes_;
};
}  // namespace detail

class Features : public ListView<Feature>, private detail::FeaturesFields {
public:
    MORVEL_HOST_CLASS("fusion", Features)
    Ptr<ExtrudeFeatures> extrudeFeatures() const;
    Ptr<MoveFeatures> moveFeatures() const;
    Ptr<CombineFeatures> combineFeatures() const;
    Ptr<SweepFeatures> sweepFeatures() const;
    Ptr<ChamferFeatures> chamferFeatures() const;
    Ptr<BaseFeatures> baseFeatures() const;
    Ptr<RemoveFeatures> removeFeatures() const;
    // The connected chain through `curve` (shared points or ends within 1e-6 cm).
    Ptr<Path> createPath(const Ptr<Base>& curve, bool isChain = true) const;

private:
    MORVEL_HOST_STATE(detail::FeaturesFields)
};

}  // namespace host::fusion
