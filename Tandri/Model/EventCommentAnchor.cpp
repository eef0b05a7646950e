/*
 * Works out which thread the comments of an event belong to. Invitations and stored mirrors supply
 * their own ids, while mirrors built for display are told apart by an id prefix and traced to a
 * stored mirror where possible, with the mirror key as the fallback.
 */
#include "Tandri/Model/EventCommentAnchor.h"

namespace tandri {

namespace {

// The unsaved mirrors that the calendar screens build carry ids of this form.
bool isDisplayMirrorID(const std::string& id) {
    return id.starts_with("display:");
}

} // namespace

EventCommentAnchor EventCommentAnchor::forInvitation(const EventInvitation& invitation) {
    return {invitation.id, invitation.creatorMemberID, invitation.cloudKitRecordName.value_or(invitation.id)};
}

EventCommentAnchor EventCommentAnchor::forMirror(const EventMirror& mirror) {
    return {mirror.id, mirror.ownerMemberID, mirror.cloudKitRecordName.value_or(mirror.mirrorKey)};
}

// The stored twin is tried before the windows, so an event that has one keeps its thread even when
// its occurrence lies outside them.
std::optional<EventCommentAnchor> EventCommentAnchor::forDisplayedMirror(
    const EventMirror& mirror, const std::vector<std::shared_ptr<EventMirror>>& storedMirrors,
    const std::vector<platform::DateInterval>& sharingWindows, const DisplayMirrorResolver& resolver) {
    if (!isDisplayMirrorID(mirror.id))
        return forMirror(mirror);
    if (const auto stored = resolver.resolvePersistedMirror(mirror, storedMirrors))
        return forMirror(*stored);
    if (resolver.isInSharingWindows(mirror.occurrenceStartDate, sharingWindows))
        return EventCommentAnchor{mirror.mirrorKey, mirror.ownerMemberID, mirror.mirrorKey};
    return std::nullopt;
}

// Checks no sharing window, so it returns a key even where forDisplayedMirror gives no anchor;
// having a key does not mean that comments are possible.
std::string EventCommentAnchor::keyForDisplayedMirror(
    const EventMirror& mirror,
    const std::unordered_map<std::string, std::string>& storedMirrorIDsByMirrorKey) {
    if (!isDisplayMirrorID(mirror.id))
        return mirror.id;
    const auto found = storedMirrorIDsByMirrorKey.find(mirror.mirrorKey);
    return found == storedMirrorIDsByMirrorKey.end() ? mirror.mirrorKey : found->second;
}

} // namespace tandri
