// The CAM side of the headless host, part 4: the post library and its post
// configurations. Post processors are stand-in post files (*.cps, format in
// docs/host.md) found by library location: local and cloud ones named by
// the test profile, the host's own in its generic post folder
// (resources/cam/posts). A query reads the files afresh on every run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cam/tools.h"

namespace host::cam {

enum class PostCapabilities { Milling, Turning, Jet, Additive, Inspection };

namespace detail {
struct PostFile;
struct PostConfigurationFields {
    std::shared_ptr<const PostFile> file_;
    LibraryLocations location_ = LibraryLocations::LocalLibraryLocation;
};
}  // namespace detail

// One post processor of one library location. The same file in two
// locations is two configurations; the same file read again at the same
// location is the same object (its texts follow the file).
class PostConfiguration : public CamObject, private detail::PostConfigurationFields {
public:
    MORVEL_HOST_CLASS("cam", PostConfiguration)
    static Ptr<PostConfiguration> cast(const Ptr<Base>& b);
    std::string description() const;
    std::string vendor() const;
    // The extension of the files it writes, without the dot ("ngc").
    std::string extension() const;
    // The post file's name without its extension.
    std::string name() const;
    // "file://<absolute path>" (local and host posts), or
    // "morvel-host://cloud-posts/<file name>".
    Ptr<URL> url() const;
    bool hasCapability(PostCapabilities c) const;
    std::string test_name() const override;

private:
    MORVEL_HOST_STATE(detail::PostConfigurationFields)
};

namespace detail {
struct PostConfigurationQueryFields {
    LibraryLocations location_ = LibraryLocations::LocalLibraryLocation;
    std::optional<PostCapabilities> capability_;
};
}  // namespace detail

class PostConfigurationQuery : public CamObject, private detail::PostConfigurationQueryFields {
public:
    MORVEL_HOST_CLASS("cam", PostConfigurationQuery)
    LibraryLocations location() const;
    // nullopt: the query is not filtered.
    std::optional<PostCapabilities> capability() const;
    // Throws HostError(Refused) under the profile "post_capability_refused".
    bool capability(PostCapabilities c);
    // The location's posts (of the capability, when one is set), in the
    // location's order. A post file that cannot be read throws Failed.
    std::vector<Ptr<PostConfiguration>> execute() const;

private:
    MORVEL_HOST_STATE(detail::PostConfigurationQueryFields)
};

class PostLibrary : public CamObject {
public:
    MORVEL_HOST_CLASS("cam", PostLibrary)
    // A new query; a location the profile drops ("dropped_post_locations")
    // throws Failed.
    Ptr<PostConfigurationQuery> createQuery(LibraryLocations location) const;
};

}  // namespace host::cam
