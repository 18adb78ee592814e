/*
 * Parses a batch file and requires an object at the top, rethrowing any std::exception with the
 * path before its text.
 */
#include "json_fields.h"

namespace driver {

util::OrderedJson read_batch_file(const std::string& path) {
    try {
        util::OrderedJson doc = util::read_json_file(path, {.reject_bom = true, .max_depth = 32});
        if (!doc.is_object()) throw std::runtime_error("expected an object at the top");
        return doc;
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace driver
