// The CAM side of the headless host, part 2: the CAM manager and its tool
// libraries. Libraries are JSON files (format in docs/host.md): the host's
// own in resources/cam/, local ones named by the test profile. Opening a
// library is counted ("ToolLibraries::toolLibraryAtURL").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/parameters.h"

namespace host::cam {

class PostLibrary;

enum class LibraryLocations { LocalLibraryLocation, CloudLibraryLocation, HostLibraryLocation };
// The member of that name; nullopt for another name (or one the profile
// makes miss: "library_location_by_name_misses").
std::optional<LibraryLocations> libraryLocationByName(std::string_view name);

// An address of a library location or a library (a value).
class URL : public Base {
public:
    MORVEL_HOST_CLASS("cam", URL)
    static Ptr<URL> create(std::string_view text);
    std::string toString() const { return text_; }

private:
    std::string text_;
};

namespace detail {
struct ToolFields {
    Ptr<CAMParameters> params_;
    std::string label_;
};
}  // namespace detail

// A tool of a library: an opaque handle, compared by identity, with its
// parameters (tool_type, tool_diameter in cm, tool_number, tool_description,
// tool_spindleSpeed in rpm, tool_feedCutting and tool_feedPlunge in cm/min,
// each as the library gives it or missing).
class Tool : public CamObject, private detail::ToolFields {
public:
    MORVEL_HOST_CLASS("cam", Tool)
    static Ptr<Tool> cast(const Ptr<Base>& b);
    Ptr<CAMParameters> parameters() const;
    std::string test_name() const override { return label_; }

private:
    MORVEL_HOST_STATE(detail::ToolFields)
};

namespace detail {
struct ToolLibraryFields {
    std::vector<Ptr<Tool>> tools_;
    std::string name_, url_;
};
}  // namespace detail

class ToolLibrary : public CamObject, private detail::ToolLibraryFields {
public:
    MORVEL_HOST_CLASS("cam", ToolLibrary)
    std::size_t count() const;
    Ptr<Tool> item(std::size_t i) const;
    std::string name() const;
    core::SnapshotIterator<Tool> begin() const { return core::SnapshotIterator<Tool>(tools_); }
    core::SnapshotIterator<Tool> end() const { return {}; }
    std::string test_name() const override { return url_; }

private:
    MORVEL_HOST_STATE(detail::ToolLibraryFields)
};

class ToolLibraries : public CamObject {
public:
    MORVEL_HOST_CLASS("cam", ToolLibraries)
    // The address of a location. A location the profile drops throws.
    Ptr<URL> urlByLocation(LibraryLocations location) const;
    // The libraries under a location's address, in the host's order (the
    // host's own by file name, local ones as the profile lists them); empty
    // for a library's own address or an unknown one.
    std::vector<Ptr<URL>> childAssetURLs(const Ptr<URL>& url) const;
    // Opens a library: nullptr when the address holds none; throws
    // HostError(Failed) for a file that is no tool library. A file read
    // before and unchanged since gives the same library and tools.
    Ptr<ToolLibrary> toolLibraryAtURL(const Ptr<URL>& url) const;
};

class CAMLibraryManager : public CamObject {
public:
    MORVEL_HOST_CLASS("cam", CAMLibraryManager)
    // Throws HostError(Unsupported) under the profile "no_tool_libraries".
    Ptr<ToolLibraries> toolLibraries() const;
    // The post library (host/cam/post_library.h); throws
    // HostError(Unsupported) under the profile "no_post_library".
    Ptr<PostLibrary> postLibrary() const;
};

namespace detail {
struct CAMManagerFields {
    Ptr<CAMLibraryManager> libraries_;
    Ptr<ToolLibraries> tool_libraries_;
    Ptr<PostLibrary> post_library_;
};
}  // namespace detail

class CAMManager : public Base, private detail::CAMManagerFields {
public:
    MORVEL_HOST_CLASS("cam", CAMManager)
    // The one manager (until the host is reset).
    static Ptr<CAMManager> get();
    Ptr<CAMLibraryManager> libraryManager() const;

private:
    MORVEL_HOST_STATE(detail::CAMManagerFields)
};

}  // namespace host::cam
