#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <vector>

namespace tandri {

// What comment anchors need of display mirrors (the unsaved "display:" mirrors the
// calendar screens build from the user's own events). The calendar side, which
// owns display mirrors, implements it.
class DisplayMirrorResolver {
public:
    virtual ~DisplayMirrorResolver() = default;

    // The stored mirror that stands for a display mirror, if any.
    virtual std::shared_ptr<EventMirror>
    resolvePersistedMirror(const EventMirror& displayMirror,
                           const std::vector<std::shared_ptr<EventMirror>>& storedMirrors) const = 0;
    // Whether the date lies in one of the sharing windows.
    virtual bool isInSharingWindows(platform::Date date,
                                    const std::vector<platform::DateInterval>& windows) const = 0;
};

} // namespace tandri
