#pragma once

#include "Tandri/Model/DisplayMirrorResolver.h"

namespace tandri {

// What comment anchors need of display mirrors, by the display-mirror rules.
class CalendarDisplayMirrorResolver final : public DisplayMirrorResolver {
public:
    // The first stored mirror, not itself a display mirror, with the display mirror's key.
    std::shared_ptr<EventMirror>
    resolvePersistedMirror(const EventMirror& displayMirror,
                           const std::vector<std::shared_ptr<EventMirror>>& storedMirrors) const override;
    bool isInSharingWindows(platform::Date date,
                            const std::vector<platform::DateInterval>& windows) const override;
};

} // namespace tandri
