// The CAM side of the headless host, part 3: the CAM product of a document,
// its setups and operations, toolpath generation and machining time. The
// product is made when the Manufacture workspace ("CAMEnvironment") is first
// activated and is found after one doEvents(). Toolpaths come from the
// host's own generator on OpenCASCADE (docs/host.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/parameters.h"
#include "host/cam/tools.h"
#include "host/core/geometry.h"
#include "host/core/product.h"

namespace host::cam {

class CAM;
class Setup;
class Setups;
class Operation;
class Operations;
class NCProgram;
class NCPrograms;
class PostProcessInput;

enum class OperationTypes { MillingOperation, TurningOperation, JetOperation, AdditiveOperation };

namespace detail {
enum class StrategyKind { Drill, Contour, Pocket, Slot };
struct CamState;
struct SetupState;
struct OperationState;
struct Generation;

struct SetupInputFields {
    OperationTypes type_ = OperationTypes::MillingOperation;
    std::vector<Ptr<Base>> models_;
    std::weak_ptr<Setups> setups_;
    bool used_ = false;
};
}  // namespace detail

class SetupInput : public CamObject, private detail::SetupInputFields {
public:
    MORVEL_HOST_CLASS("cam", SetupInput)
    OperationTypes operationType() const;
    std::vector<Ptr<Base>> models() const;
    // Bodies and occurrences. The list form throws under the profile
    // "setup_models_list_refused"; the collection form always serves.
    bool models(const std::vector<Ptr<Base>>& m);
    bool models(const Ptr<core::ObjectCollection>& m);

private:
    MORVEL_HOST_STATE(detail::SetupInputFields)
};

namespace detail {
struct SetupFields {
    std::shared_ptr<SetupState> s_;
};
}  // namespace detail

class Setup : public CamObject, private detail::SetupFields {
public:
    MORVEL_HOST_CLASS("cam", Setup)
    static Ptr<Setup> cast(const Ptr<Base>& b);
    std::string name() const;
    // Stored as given (repeats allowed unless the profile suffixes " (N)").
    bool name(std::string_view n);
    OperationTypes operationType() const;
    // The model bodies that still exist: count 0 makes the setup an orphan.
    Ptr<core::ObjectCollection> models() const;
    Ptr<CAMParameters> parameters() const;
    // Top-level operations in tree order.
    Ptr<Operations> operations() const;
    // Every operation, flattened (the host has no folders or patterns).
    Ptr<Operations> allOperations() const;
    // Deletes the setup and its operations.
    bool deleteMe();
    std::string test_name() const override;

private:
    MORVEL_HOST_STATE(detail::SetupFields)
};

namespace detail {
struct SetupsFields {
    std::weak_ptr<CamState> cam_;
};
}  // namespace detail

class Setups : public CamObject, private detail::SetupsFields {
public:
    MORVEL_HOST_CLASS("cam", Setups)
    std::size_t count() const;
    Ptr<Setup> item(std::size_t i) const;
    Ptr<Setup> itemByName(std::string_view name) const;
    // Milling setups only; the other types throw Unsupported.
    Ptr<SetupInput> createInput(OperationTypes type);
    Ptr<Setup> add(const Ptr<SetupInput>& input);
    core::SnapshotIterator<Setup> begin() const;
    core::SnapshotIterator<Setup> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::SetupsFields)
};

namespace detail {
struct OperationInputFields {
    std::string strategy_;
    StrategyKind kind_ = StrategyKind::Contour;
    Ptr<Tool> tool_;
    std::string display_name_;
    Ptr<CAMParameters> params_;
    std::weak_ptr<SetupState> setup_;
    bool used_ = false;
};
}  // namespace detail

class OperationInput : public CamObject, private detail::OperationInputFields {
public:
    MORVEL_HOST_CLASS("cam", OperationInput)
    std::string strategy() const;
    Ptr<Tool> tool() const;
    bool tool(const Ptr<Tool>& t);
    std::string displayName() const;
    bool displayName(std::string_view n);
    Ptr<CAMParameters> parameters() const;

private:
    MORVEL_HOST_STATE(detail::OperationInputFields)
};

namespace detail {
struct OperationFields {
    std::shared_ptr<OperationState> s_;
};
}  // namespace detail

class Operation : public CamObject, private detail::OperationFields {
public:
    MORVEL_HOST_CLASS("cam", Operation)
    static Ptr<Operation> cast(const Ptr<Base>& b);
    std::string name() const;
    bool name(std::string_view n);
    std::string strategy() const;
    Ptr<CAMParameters> parameters() const;
    Ptr<Tool> tool() const;
    bool tool(const Ptr<Tool>& t);
    Ptr<Setup> parentSetup() const;
    // A generation gave the operation a toolpath.
    bool hasToolpath() const;
    // ... and nothing it was made from (parameters, geometry, tool, the
    // setup, the model bodies) changed since.
    bool isToolpathValid() const;
    bool isSuppressed() const;
    // Unique in the document.
    std::int64_t operationId() const;
    // Within one setup; another setup's operation throws InvalidArgument.
    bool moveBefore(const Ptr<Operation>& other);
    bool moveAfter(const Ptr<Operation>& other);
    bool deleteMe();
    std::string test_name() const override;

private:
    MORVEL_HOST_STATE(detail::OperationFields)
};

namespace detail {
struct OperationsFields {
    std::weak_ptr<SetupState> setup_;
    bool flattened_ = false;
};
}  // namespace detail

class Operations : public CamObject, private detail::OperationsFields {
public:
    MORVEL_HOST_CLASS("cam", Operations)
    std::size_t count() const;
    Ptr<Operation> item(std::size_t i) const;
    Ptr<Operation> itemByName(std::string_view name) const;
    // An input of a strategy this host build knows ("drill", "contour2d",
    // "pocket2d", "slot" by default); another throws Unsupported, or gives
    // nullptr under the profile "unknown_strategy": "null".
    Ptr<OperationInput> createInput(std::string_view strategy);
    Ptr<Operation> add(const Ptr<OperationInput>& input);
    core::SnapshotIterator<Operation> begin() const;
    core::SnapshotIterator<Operation> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::OperationsFields)
};

namespace detail {
struct GenerateToolpathFutureFields {
    std::shared_ptr<Generation> g_;
};
}  // namespace detail

// A generation started by the host. It completes at once, or after k polls
// of isGenerationCompleted, or t seconds of the injected clock, or never
// (profile); the operations get their toolpaths when it completes.
class GenerateToolpathFuture : public CamObject, private detail::GenerateToolpathFutureFields {
public:
    MORVEL_HOST_CLASS("cam", GenerateToolpathFuture)
    bool isGenerationCompleted() const;
    int numberOfCompleted() const;
    int numberOfOperations() const;

private:
    MORVEL_HOST_STATE(detail::GenerateToolpathFutureFields)
};

// The estimate of getMachiningTime (a value).
class MachiningTime : public Base {
public:
    MORVEL_HOST_CLASS("cam", MachiningTime)
    // Seconds.
    double machiningTime() const { return seconds_; }
    // Centimetres fed (cutting and plunging) and moved at rapid speed.
    double feedDistance() const { return feed_; }
    double rapidDistance() const { return rapid_; }
    int toolChangeCount() const { return changes_; }

    // Host-internal.
    MachiningTime(double seconds, double feed, double rapid, int changes)
        : seconds_(seconds), feed_(feed), rapid_(rapid), changes_(changes) {}

private:
    double seconds_, feed_, rapid_;
    int changes_;
};

namespace detail {
struct CAMFields {
    std::shared_ptr<CamState> s_;
};
}  // namespace detail

// The CAM product of a document ("CAMProductType"). Its NC programs and post
// processing are declared in host/cam/nc_programs.h.
class CAM : public core::Product, private detail::CAMFields {
public:
    MORVEL_HOST_CLASS("cam", CAM)
    // nullptr for another product.
    static Ptr<CAM> cast(const Ptr<Base>& b);
    std::string productType() const override;
    Ptr<Setups> setups() const;
    // Generates the toolpaths of a setup, an operation, or an ObjectCollection
    // of either. Throws under the profile "generation_throws".
    Ptr<GenerateToolpathFuture> generateToolpath(const Ptr<Base>& operationsOrSetups);
    // Every operation of every setup; with skipValid only those without a
    // valid toolpath. Throws under "generate_all_throws".
    Ptr<GenerateToolpathFuture> generateAllToolpaths(bool skipValid);
    // The time the operations (an operation, a setup or an ObjectCollection)
    // take in tree order: feed lengths at the tools' feeds scaled by
    // feedScale percent, rapids at rapidFeed (cm/s), toolChangeTime seconds
    // per change of tool. Throws for an operation without a valid toolpath.
    Ptr<MachiningTime> getMachiningTime(const Ptr<Base>& operations, double feedScale, double rapidFeed,
                                        double toolChangeTime) const;
    // The document's NC programs, in creation order (the last is the newest).
    Ptr<NCPrograms> ncPrograms() const;
    // The folders holding post files (*.cps): the user's own
    // ("personal_post_folder" of the profile, else <settings>/Posts) and
    // the host's (resources/cam/posts). Neither is created here.
    std::string personalPostFolder() const;
    std::string genericPostFolder() const;
    // Posts the operations (an operation, a setup or an ObjectCollection of
    // operations, all of one setup) with the input's post file into
    // <outputFolder>/<programName>.<extension>; the file is written whole
    // when the call returns. Throws when the post fails; the profile's post
    // keys make it write another name, a stray file or nothing, return
    // nullopt or false, or throw (docs/host.md).
    std::optional<bool> postProcess(const Ptr<Base>& operations, const Ptr<PostProcessInput>& input);

    // Host-internal.
    CAM();
    ~CAM() override;

private:
    MORVEL_HOST_STATE(detail::CAMFields)
};

}  // namespace host::cam
