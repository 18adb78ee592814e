// The CAM side of the headless host, part 1: typed parameters of setups,
// operations and tools, their values, and the curve selections of contour
// parameters. Every object here belongs to a CAM product or a tool library
// and becomes invalid with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/snapshot.h"

namespace host::cam {

using core::Base;

class CAMParameter;
class CAMParameters;
class ParameterValue;
class CurveSelections;

namespace detail {
struct ParamDef;
struct ParamData;
struct SelectionRecord;
struct CamObjectFields {
    // The product or library the object belongs to: once that is gone, every
    // call throws InvalidObject.
    std::weak_ptr<const Base> root_;
};
}  // namespace detail

// Base of the CAM objects: every member first checks that the object's
// product (or tool library) still exists.
class CamObject : public Base, protected detail::CamObjectFields {
protected:
    std::optional<test::Fault> enter(std::string_view member) const;
    // For members that look something up by name: a fault rule may select
    // the call by that name too.
    std::optional<test::Fault> enter_named(std::string_view member, std::string_view id) const;
    void check_root(std::string_view member) const;
    MORVEL_HOST_STATE(detail::CamObjectFields)
};

// ---- parameters ---------------------------------------------------------------

namespace detail {
struct CAMParameterFields {
    std::shared_ptr<const ParamDef> def_;
    std::string name_;
    std::shared_ptr<ParamData> d_;
    Ptr<ParameterValue> value_;
    std::weak_ptr<CAMParameters> owner_;
};
}  // namespace detail

// One named parameter. Its expression is stored as written; writing one the
// parameter does not accept throws HostError(InvalidArgument), a read-only
// one HostError(Refused).
class CAMParameter : public CamObject, private detail::CAMParameterFields {
public:
    MORVEL_HOST_CLASS("cam", CAMParameter)
    std::string name() const;
    std::string expression() const;
    bool expression(std::string_view text);
    // The typed value object (one per parameter): cast it to the kind.
    Ptr<ParameterValue> value() const;
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::CAMParameterFields)
};

namespace detail {
struct CAMParametersFields {
    std::vector<Ptr<CAMParameter>> items_;
    std::function<void()> changed_;  // set by the owner: a value was written
    std::string owner_name_;
};
}  // namespace detail

// The parameters of one setup, operation or tool, in catalogue order.
class CAMParameters : public CamObject, private detail::CAMParametersFields {
public:
    MORVEL_HOST_CLASS("cam", CAMParameters)
    std::size_t count() const;
    Ptr<CAMParameter> item(std::size_t i) const;
    // nullptr for a name this host build does not have.
    Ptr<CAMParameter> itemByName(std::string_view name) const;
    core::SnapshotIterator<CAMParameter> begin() const { return core::SnapshotIterator<CAMParameter>(items_); }
    core::SnapshotIterator<CAMParameter> end() const { return {}; }
    std::string test_name() const override { return owner_name_; }

private:
    MORVEL_HOST_STATE(detail::CAMParametersFields)
};

namespace detail {
struct ParameterValueFields {
    std::weak_ptr<CAMParameter> param_;
    // The parameter's data itself: a value object serves as long as it is
    // held, whoever else holds the parameter.
    std::shared_ptr<ParamData> d_;
    std::shared_ptr<const ParamDef> def_;
    std::weak_ptr<CAMParameters> owner_;
};
}  // namespace detail

// The typed value of a parameter; cast to the kind it holds.
class ParameterValue : public CamObject, protected detail::ParameterValueFields {
public:
    std::string test_name() const override;

protected:
    MORVEL_HOST_STATE(detail::ParameterValueFields)
};

class BooleanParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", BooleanParameterValue)
    static Ptr<BooleanParameterValue> cast(const Ptr<Base>& b);
    bool value() const;
    bool value(bool v);
};

// Lengths in cm, angles in radians, plain numbers as they are.
class FloatParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", FloatParameterValue)
    static Ptr<FloatParameterValue> cast(const Ptr<Base>& b);
    double value() const;
    bool value(double v);
};

class IntegerParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", IntegerParameterValue)
    static Ptr<IntegerParameterValue> cast(const Ptr<Base>& b);
    std::int64_t value() const;
    bool value(std::int64_t v);
};

class StringParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", StringParameterValue)
    static Ptr<StringParameterValue> cast(const Ptr<Base>& b);
    std::string value() const;
    bool value(std::string_view v);
};

struct ChoiceList {
    bool ok = false;
    std::vector<std::string> names, values;
};

class ChoiceParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", ChoiceParameterValue)
    static Ptr<ChoiceParameterValue> cast(const Ptr<Base>& b);
    std::string value() const;
    // False (the old choice kept) for a value outside the enumeration.
    bool value(std::string_view v);
    ChoiceList getChoices() const;
};

// A selection of geometry: sketch points (tab positions), B-rep edges (the
// work coordinate axes).
class CadObjectParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", CadObjectParameterValue)
    static Ptr<CadObjectParameterValue> cast(const Ptr<Base>& b);
    std::vector<Ptr<Base>> value() const;
    bool value(const std::vector<Ptr<Base>>& v);
};

// The geometry of an operation: a list of curve selections.
class CadContours2dParameterValue : public ParameterValue {
public:
    MORVEL_HOST_CLASS("cam", CadContours2dParameterValue)
    static Ptr<CadContours2dParameterValue> cast(const Ptr<Base>& b);
    // A new list holding the current selections, read afresh on every call.
    Ptr<CurveSelections> getCurveSelections() const;
    // Replaces the operation's selections with (copies of) those of `s`.
    bool applyCurveSelections(const Ptr<CurveSelections>& s);
};

// ---- curve selections ------------------------------------------------------------

enum class ExtensionTypes { NoExtensionType, DistanceExtensionType };
enum class ExtensionMethods { TangentExtensionMethod };

namespace detail {
struct CurveSelectionFields {
    std::shared_ptr<SelectionRecord> r_;
};
}  // namespace detail

class CurveSelection : public CamObject, protected detail::CurveSelectionFields {
public:
    std::vector<Ptr<Base>> inputGeometry() const;

protected:
    bool set_geometry(std::string_view member, const std::vector<Ptr<Base>>& g);
    MORVEL_HOST_STATE(detail::CurveSelectionFields)
};

// A chain: one B-rep edge standing for its whole closed loop, all edges of a
// loop, or sketch lines (an open pass unless isOpen(true) closes it).
class ChainSelection : public CurveSelection {
public:
    MORVEL_HOST_CLASS("cam", ChainSelection)
    static Ptr<ChainSelection> cast(const Ptr<Base>& b);
    // Edges and sketch lines; anything else throws InvalidArgument.
    bool inputGeometry(const std::vector<Ptr<Base>>& g);
    using CurveSelection::inputGeometry;
    bool isOpen() const;
    // True closes the input into a loop; false keeps an open input open.
    bool isOpen(bool v);
    ExtensionTypes extensionType() const;
    bool extensionType(ExtensionTypes t);
    ExtensionMethods extensionMethod() const;
    bool extensionMethod(ExtensionMethods m);
    double startExtensionLength() const;
    bool startExtensionLength(double cm);
    double endExtensionLength() const;
    bool endExtensionLength(double cm);
};

// A pocket boundary taken from a floor face.
class PocketSelection : public CurveSelection {
public:
    MORVEL_HOST_CLASS("cam", PocketSelection)
    static Ptr<PocketSelection> cast(const Ptr<Base>& b);
    // Faces only.
    bool inputGeometry(const std::vector<Ptr<Base>>& g);
    using CurveSelection::inputGeometry;
};

// The contours of a face.
class FaceContourSelection : public CurveSelection {
public:
    MORVEL_HOST_CLASS("cam", FaceContourSelection)
    static Ptr<FaceContourSelection> cast(const Ptr<Base>& b);
    bool inputGeometry(const std::vector<Ptr<Base>>& g);
    using CurveSelection::inputGeometry;
};

namespace detail {
struct CurveSelectionsFields {
    std::vector<Ptr<CurveSelection>> items_;
};
}  // namespace detail

class CurveSelections : public CamObject, private detail::CurveSelectionsFields {
public:
    MORVEL_HOST_CLASS("cam", CurveSelections)
    std::size_t count() const;
    Ptr<CurveSelection> item(std::size_t i) const;
    bool clear();
    Ptr<ChainSelection> createNewChainSelection();
    Ptr<PocketSelection> createNewPocketSelection();
    Ptr<FaceContourSelection> createNewFaceContourSelection();
    core::SnapshotIterator<CurveSelection> begin() const { return core::SnapshotIterator<CurveSelection>(items_); }
    core::SnapshotIterator<CurveSelection> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::CurveSelectionsFields)
};

}  // namespace host::cam
