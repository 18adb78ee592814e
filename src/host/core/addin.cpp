/*
 * Holds the one add-in entry and hands out copies in which missing callbacks do nothing.
 */
#include "host/core/addin.h"

#include <optional>

namespace host {
namespace {
std::optional<AddinEntry>& slot() {
    // Made on first call, so a static initialiser elsewhere can already register.
    static std::optional<AddinEntry> s;
    return s;
}
}  // namespace

bool register_addin(AddinEntry entry) {
    slot() = std::move(entry);
    return true;
}

AddinEntry registered_addin() {
    AddinEntry e;
    if (slot()) e = *slot();
    if (!e.run) e.run = [](const AddinContext&) {};
    if (!e.stop) e.stop = [](const AddinContext&) {};
    return e;
}

bool addin_registered() { return slot().has_value(); }

}  // namespace host
