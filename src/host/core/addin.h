// How the add-in is loaded: its entry registers run and stop here, and the
// headless driver (or a test) calls whatever is registered, as the host's
// add-in loader would.
#pragma once

#include <functional>
#include <string>

namespace host {

// The context object the host hands to run and stop; nothing reads it.
struct AddinContext {
    std::string name = "Morvel";
};

struct AddinEntry {
    std::function<void(const AddinContext&)> run;
    std::function<void(const AddinContext&)> stop;
};

// The add-in's entry registers itself once (a later registration replaces it).
// Returns true so that it can initialise a static.
bool register_addin(AddinEntry entry);
// The registered entry; an empty stand-in (run and stop do nothing) when none.
AddinEntry registered_addin();
bool addin_registered();

}  // namespace host
