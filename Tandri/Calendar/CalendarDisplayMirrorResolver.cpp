/*
 * Forwards both questions to the free functions of DisplayMirrors.h and keeps no state of its own.
 */
#include "Tandri/Calendar/CalendarDisplayMirrorResolver.h"

#include "Tandri/Calendar/DisplayMirrors.h"

namespace tandri {

std::shared_ptr<EventMirror> CalendarDisplayMirrorResolver::resolvePersistedMirror(
    const EventMirror& displayMirror, const std::vector<std::shared_ptr<EventMirror>>& storedMirrors) const {
    return firstStoredMirrorWithKey(displayMirror.mirrorKey, storedMirrors);
}

bool CalendarDisplayMirrorResolver::isInSharingWindows(
    platform::Date date, const std::vector<platform::DateInterval>& windows) const {
    // The qualifier matters: unqualified, the name would find this method and call itself without
    // end.
    return tandri::isInSharingWindows(date, windows);
}

} // namespace tandri
