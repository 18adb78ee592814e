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

enum class FeatureOperations {
    JoinFeatureOperation,
    CutFeatureOperation,
    IntersectFeatureOperation,
    NewBodyFeatureOperation,
    NewComponentFeatureOperation,
};

class Feature : public Base {
public:
    std::string name() const;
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
    std::string name_;
    std::weak_ptr<Component> component_;
    std::vector<Ptr<BRepBody>> bodies_;
    Ptr<BRepBodies> bodies_view_;
    std::vector<Ptr<BRepBody>> created_;
    struct Undo;
    std::vector<std::unique_ptr<Undo>> undo_;
    mutable std::string token_;
};

class ExtrudeFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeature)
    static Ptr<ExtrudeFeature> cast(const Ptr<Base>& b);
};

class ExtrudeFeatureInput : public Base {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeatureInput)
    // isSymmetric true is not offered and throws Unsupported.
    bool setDistanceExtent(bool isSymmetric, const Ptr<core::ValueInput>& distance);
    bool setSymmetricExtent(const Ptr<core::ValueInput>& distance, bool isFullLength);
    bool setOneSideExtent(const Ptr<core::ValueInput>& distance, bool negative = false);
    bool participantBodies(const std::vector<Ptr<BRepBody>>& bodies);
    std::vector<Ptr<BRepBody>> participantBodies() const { return participants_; }
    FeatureOperations operation() const { return op_; }
    bool operation(FeatureOperations op) { op_ = op; return true; }

    std::vector<Ptr<Profile>> profiles_;
    FeatureOperations op_ = FeatureOperations::NewBodyFeatureOperation;
    enum class Extent { None, OneSide, Symmetric } extent_ = Extent::None;
    double distance_ = 0;
    bool full_length_ = false;
    bool participants_set_ = false;
    std::vector<Ptr<BRepBody>> participants_;
    std::weak_ptr<Component> component_;
};

class ExtrudeFeatures : public ListView<ExtrudeFeature> {
public:
    MORVEL_HOST_CLASS("fusion", ExtrudeFeatures)
    // A Profile or an ObjectCollection of profiles.
    Ptr<ExtrudeFeatureInput> createInput(const Ptr<Base>& profiles, FeatureOperations op) const;
    Ptr<ExtrudeFeature> add(const Ptr<ExtrudeFeatureInput>& input);
    // The one-call form: one-sided by `distance`.
    Ptr<ExtrudeFeature> addSimple(const Ptr<Base>& profiles, const Ptr<core::ValueInput>& distance,
                                  FeatureOperations op);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<ExtrudeFeature>> list_;
};

class MoveFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeature)
};

class MoveFeatureInput : public Base {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeatureInput)
    bool defineAsFreeMove(const Ptr<core::Matrix3D>& m);
    Ptr<core::ObjectCollection> entities_;
    Ptr<core::Matrix3D> transform_;
    bool free_ = false;
};

class MoveFeatures : public ListView<MoveFeature> {
public:
    MORVEL_HOST_CLASS("fusion", MoveFeatures)
    Ptr<MoveFeatureInput> createInput(const Ptr<core::ObjectCollection>& bodies, const Ptr<core::Matrix3D>& m) const;
    Ptr<MoveFeatureInput> createInput2(const Ptr<core::ObjectCollection>& bodies) const;
    Ptr<MoveFeature> add(const Ptr<MoveFeatureInput>& input);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<MoveFeature>> list_;
};

class CombineFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeature)
};

class CombineFeatureInput : public Base {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeatureInput)
    FeatureOperations operation() const { return op_; }
    bool operation(FeatureOperations op) { op_ = op; return true; }
    bool isKeepToolBodies() const { return keep_; }
    bool isKeepToolBodies(bool k) { keep_ = k; return true; }
    bool isNewComponent(bool) { return true; }
    Ptr<BRepBody> target_;
    Ptr<core::ObjectCollection> tools_;
    FeatureOperations op_ = FeatureOperations::JoinFeatureOperation;
    bool keep_ = false;
};

class CombineFeatures : public ListView<CombineFeature> {
public:
    MORVEL_HOST_CLASS("fusion", CombineFeatures)
    Ptr<CombineFeatureInput> createInput(const Ptr<BRepBody>& target, const Ptr<core::ObjectCollection>& tools) const;
    Ptr<CombineFeature> add(const Ptr<CombineFeatureInput>& input);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<CombineFeature>> list_;
};

class Path : public Base {
public:
    MORVEL_HOST_CLASS("fusion", Path)
    std::size_t count() const { return curves_.size(); }
    Ptr<SketchCurve> item(std::size_t i) const { return i < curves_.size() ? curves_[i] : nullptr; }
    bool isClosed() const { return closed_; }
    std::vector<Ptr<SketchCurve>> curves_;  // in chain order
    std::vector<bool> reversed_;
    bool closed_ = false;
};

class SweepFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeature)
};

class SweepFeatureInput : public Base {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeatureInput)
    bool participantBodies(const std::vector<Ptr<BRepBody>>& bodies);
    Ptr<Profile> profile_;
    Ptr<Path> path_;
    FeatureOperations op_ = FeatureOperations::NewBodyFeatureOperation;
    bool participants_set_ = false;
    std::vector<Ptr<BRepBody>> participants_;
};

class SweepFeatures : public ListView<SweepFeature> {
public:
    MORVEL_HOST_CLASS("fusion", SweepFeatures)
    Ptr<SweepFeatureInput> createInput(const Ptr<Profile>& profile, const Ptr<Path>& path, FeatureOperations op) const;
    Ptr<SweepFeature> add(const Ptr<SweepFeatureInput>& input);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<SweepFeature>> list_;
};

class ChamferFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeature)
};

class ChamferFeatureInput : public Base {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeatureInput)
    bool setToEqualDistance(const Ptr<core::ValueInput>& d);
    Ptr<core::ObjectCollection> edges_;
    bool tangent_chain_ = false;
    double distance_ = 0;
};

class ChamferFeatures : public ListView<ChamferFeature> {
public:
    MORVEL_HOST_CLASS("fusion", ChamferFeatures)
    Ptr<ChamferFeatureInput> createInput(const Ptr<core::ObjectCollection>& edges, bool isTangentChain) const;
    Ptr<ChamferFeature> add(const Ptr<ChamferFeatureInput>& input);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<ChamferFeature>> list_;
};

class BaseFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", BaseFeature)
    static Ptr<BaseFeature> cast(const Ptr<Base>& b);
    bool startEdit();
    bool finishEdit();  // always callable
    bool isEditing() const { return editing_; }
    std::size_t meshCount() const { return meshes_.size(); }
    bool editing_ = false;
    std::vector<Ptr<MeshBody>> meshes_;
};

class BaseFeatures : public ListView<BaseFeature> {
public:
    MORVEL_HOST_CLASS("fusion", BaseFeatures)
    Ptr<BaseFeature> add();
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<BaseFeature>> list_;
};

class RemoveFeature : public Feature {
public:
    MORVEL_HOST_CLASS("fusion", RemoveFeature)
};

class RemoveFeatures : public ListView<RemoveFeature> {
public:
    MORVEL_HOST_CLASS("fusion", RemoveFeatures)
    // Removes only that body, even when its base feature holds others.
    Ptr<RemoveFeature> add(const Ptr<BRepBody>& body);
    std::weak_ptr<Component> owner_;
    std::vector<Ptr<RemoveFeature>> list_;
};

class Features : public ListView<Feature> {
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

    std::weak_ptr<Component> owner_;
    std::vector<Ptr<Feature>> all_;  // timeline order
    Ptr<ExtrudeFeatures> extrudes_;
    Ptr<MoveFeatures> moves_;
    Ptr<CombineFeatures> combines_;
    Ptr<SweepFeatures> sweeps_;
    Ptr<ChamferFeatures> chamfers_;
    Ptr<BaseFeatures> bases_;
    Ptr<RemoveFeatures> removes_;
};

}  // namespace host::fusion
