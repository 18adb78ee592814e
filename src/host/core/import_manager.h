// Importing model files: STEP into a component (bodies, or child
// occurrences for an assembly). Mesh files (STL, OBJ) go through
// MeshBodies::add; see host/fusion/brep.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/geometry.h"

namespace host::fusion {
class Component;
}

namespace host::core {

namespace detail {
struct ImportOptionsFields {
    std::string path_;
    std::string format_;  // "step"
    bool view_fit_ = true;
};
}  // namespace detail

class ImportOptions : public Base, private detail::ImportOptionsFields {
public:
    MORVEL_HOST_CLASS("core", ImportOptions)
    std::string filename() const { return path_; }
    bool isViewFit() const { return view_fit_; }
    bool isViewFit(bool v) { view_fit_ = v; return true; }

private:
    MORVEL_HOST_STATE(detail::ImportOptionsFields)
};

class ImportManager : public Base {
public:
    MORVEL_HOST_CLASS("core", ImportManager)
    static Ptr<ImportManager> instance();
    // Host defaults; the file is read at import.
    Ptr<ImportOptions> createSTEPImportOptions(std::string_view path);
    // The native archive format cannot be read by this host: throws Unsupported.
    Ptr<ImportOptions> createNativeArchiveImportOptions(std::string_view path);
    // Bodies in `target` for a file of one body, child occurrences of
    // `target` for an assembly. Reader failures become HostError.
    std::vector<Ptr<Base>> importToTarget2(const Ptr<ImportOptions>& options, const Ptr<fusion::Component>& target);
    bool importToTarget(const Ptr<ImportOptions>& options, const Ptr<fusion::Component>& target) {
        importToTarget2(options, target);
        return true;
    }
};

}  // namespace host::core
