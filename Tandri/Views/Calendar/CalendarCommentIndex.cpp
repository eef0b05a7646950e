/*
 * Builds the comment lookup in two independent passes over the stored lists, skipping null entries
 * in both.
 */
#include "Tandri/Views/Calendar/CalendarCommentIndex.h"

namespace tandri {

CalendarCommentIndex CalendarCommentIndex::of(const MirrorList& storedMirrors,
                                              const std::vector<std::shared_ptr<EventComment>>& comments) {
    CalendarCommentIndex index;
    index.commentedAnchorKeys.reserve(comments.size());
    for (const auto& comment : comments)
        if (comment && !comment->deletedAt)
            index.commentedAnchorKeys.insert(comment->eventMirrorID);
    index.persistedMirrorIDByKey.reserve(storedMirrors.size());
    // Display mirrors are left out, so a key found here leads to the id of a stored mirror and not
    // of one made for display.
    for (const auto& mirror : storedMirrors)
        if (mirror && !isDisplayMirror(*mirror))
            index.persistedMirrorIDByKey[mirror->mirrorKey] = mirror->id;
    return index;
}

} // namespace tandri
