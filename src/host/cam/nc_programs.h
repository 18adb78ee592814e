// The CAM side of the headless host, part 5: NC programs and post
// processing. An NC program holds operations, its parameters (file name,
// output folder, program name and comment, open-in-editor) and a post
// configuration; posting it, or posting operations directly through
// CAM::postProcess, runs the host's stand-in post processor, which writes
// standard RS-274 from the toolpaths (host/cam/rs274.h) into
// <output folder>/<file name>.<extension>, whole or not at all. Every post
// call is recorded for the CAM dump.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/cam.h"
#include "host/cam/post_library.h"

namespace host::cam {

enum class PostOutputUnitOptions { DocumentUnitsOutput, InchesOutput, MillimetersOutput };
enum class PostProcessExecutionBehaviors { PostProcessExecutionBehavior_Fail, PostProcessExecutionBehavior_Continue };

// How an NC program is posted (a value). Fail, the default, refuses a
// program with an operation that has no valid toolpath; Continue leaves such
// operations out.
class NCProgramPostProcessOptions : public Base {
public:
    MORVEL_HOST_CLASS("cam", NCProgramPostProcessOptions)
    static Ptr<NCProgramPostProcessOptions> create();
    PostProcessExecutionBehaviors postProcessExecutionBehavior() const;
    bool postProcessExecutionBehavior(PostProcessExecutionBehaviors b);

private:
    PostProcessExecutionBehaviors behavior_ = PostProcessExecutionBehaviors::PostProcessExecutionBehavior_Fail;
};

// What CAM::postProcess posts with (a value): the program's name (also the
// output file's name), the post file's path, the output folder and the
// units. The name must be a plain file name and the folder must exist; both
// are checked when posting.
class PostProcessInput : public Base {
public:
    MORVEL_HOST_CLASS("cam", PostProcessInput)
    static Ptr<PostProcessInput> create(std::string_view programName, std::string_view postFile,
                                        std::string_view outputFolder, PostOutputUnitOptions units);
    std::string programName() const;
    std::string postFile() const;
    std::string outputFolder() const;
    PostOutputUnitOptions postOutputUnitOption() const;
    bool isOpenInEditor() const;
    // Headless: the wish is recorded, no editor opens.
    bool isOpenInEditor(bool v);
    std::string programComment() const;
    bool programComment(std::string_view v);

private:
    std::string name_, post_, folder_, comment_;
    PostOutputUnitOptions units_ = PostOutputUnitOptions::DocumentUnitsOutput;
    bool open_ = true;
};

namespace detail {
struct NCProgramInputFields {
    std::string display_name_;
    std::vector<Ptr<Operation>> ops_;
    Ptr<CAMParameters> params_;
    std::weak_ptr<CamState> cam_;
    bool used_ = false;
};
}  // namespace detail

class NCProgramInput : public CamObject, private detail::NCProgramInputFields {
public:
    MORVEL_HOST_CLASS("cam", NCProgramInput)
    std::string displayName() const;
    bool displayName(std::string_view n);
    std::vector<Ptr<Operation>> operations() const;
    // Valid operations of this product, in the order given; anything else
    // throws InvalidArgument.
    bool operations(const std::vector<Ptr<Operation>>& ops);
    // nc_program_filename, nc_program_output_folder, nc_program_openInEditor,
    // nc_program_name (a bare number is taken as its text), nc_program_comment.
    Ptr<CAMParameters> parameters() const;

private:
    MORVEL_HOST_STATE(detail::NCProgramInputFields)
};

namespace detail {
struct NCProgramFields {
    std::string name_;
    std::vector<Ptr<Operation>> ops_;
    Ptr<CAMParameters> params_;
    Ptr<PostConfiguration> config_;
    std::weak_ptr<CamState> cam_;
};
}  // namespace detail

class NCProgram : public CamObject, private detail::NCProgramFields {
public:
    MORVEL_HOST_CLASS("cam", NCProgram)
    static Ptr<NCProgram> cast(const Ptr<Base>& b);
    std::string name() const;
    // Stored as given.
    bool name(std::string_view n);
    // Its operations that still exist, in its order.
    std::vector<Ptr<Operation>> operations() const;
    // The input's parameters, taken over by the program.
    Ptr<CAMParameters> parameters() const;
    // nullptr until one is set.
    Ptr<PostConfiguration> postConfiguration() const;
    // A valid configuration of the post library, or nullptr to clear it.
    bool postConfiguration(const Ptr<PostConfiguration>& config);
    // Posts the program with its configuration into
    // <nc_program_output_folder>/<nc_program_filename>.<extension>. True
    // when posted; throws when the post fails; the profile's post keys as
    // for CAM::postProcess.
    std::optional<bool> postProcess(const Ptr<NCProgramPostProcessOptions>& options);
    bool deleteMe();
    std::string test_name() const override { return name_; }

private:
    MORVEL_HOST_STATE(detail::NCProgramFields)
};

namespace detail {
struct NCProgramsFields {
    std::weak_ptr<CamState> cam_;
};
}  // namespace detail

class NCPrograms : public CamObject, private detail::NCProgramsFields {
public:
    MORVEL_HOST_CLASS("cam", NCPrograms)
    std::size_t count() const;
    Ptr<NCProgram> item(std::size_t i) const;
    Ptr<NCProgramInput> createInput();
    // A new program named by the input's display name ("NCProgram<k>" when
    // it has none). Throws HostError(Failed) under the profile
    // "nc_program_creation_fails".
    Ptr<NCProgram> add(const Ptr<NCProgramInput>& input);
    core::SnapshotIterator<NCProgram> begin() const;
    core::SnapshotIterator<NCProgram> end() const { return {}; }

private:
    MORVEL_HOST_STATE(detail::NCProgramsFields)
};

}  // namespace host::cam
