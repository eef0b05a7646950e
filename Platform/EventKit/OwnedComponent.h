#pragma once

#include <libical/ical.h>
#include <memory>

namespace platform::eventkit {

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};

// A libical component no tree holds yet (or any more): freed unless released
// into a tree, so a throw between making and adding it leaks nothing.
using OwnedComponent = std::unique_ptr<icalcomponent, ComponentFree>;

} // namespace platform::eventkit
