/*
 * Decides which of the user's own comments still differ from their cloud copies, and what the user
 * may change. Both unsynced lists run through one shared filter that checks authorship and finds a
 * live cloud copy, then applies a test passed in by the caller. The functions only read their
 * input; the lists they return share the stored comment objects.
 */
#include "Tandri/Model/CommentChangeRules.h"

#include "Platform/Foundation/TextRules.h"

#include <unordered_map>

namespace tandri {

namespace {

// Expects the member ID already trimmed, so that a loop trims it once; the author is trimmed here
// for each comment.
bool isOwnComment(const EventComment& comment, const std::string& trimmedMemberID) {
    const std::string author = platform::text::trimmed(comment.authorMemberID);
    return !trimmedMemberID.empty() && !author.empty() && author == trimmedMemberID;
}

// The first cloud copy of each id.
std::unordered_map<std::string, const EventComment*> cloudCopiesByID(const Comments& cloudComments) {
    // Holds plain pointers into the cloud list, so the map must not outlive that list. The key is
    // the comment id, and try_emplace leaves an earlier entry in place when an id repeats.
    std::unordered_map<std::string, const EventComment*> copies;
    for (const auto& comment : cloudComments)
        copies.try_emplace(comment->id, comment.get());
    return copies;
}

// The keep test gets the stored comment and its cloud copy, and runs only after the other
// conditions hold, so it may rely on the cloud copy being live.
template <class Keep>
Comments ownCommentsWithLiveCloudCopy(const Comments& storedComments, const Comments& cloudComments,
                                      const std::string& memberID, Keep keep) {
    const std::string trimmedMemberID = platform::text::trimmed(memberID);
    const auto copies = cloudCopiesByID(cloudComments);
    Comments result;
    for (const auto& comment : storedComments) {
        if (!isOwnComment(*comment, trimmedMemberID))
            continue;
        const auto copy = copies.find(comment->id);
        // A comment without a cloud copy is left out: it is not an edit or a deletion of something
        // already uploaded. One deleted in the cloud is left out too, so a local edit does not
        // revive it.
        if (copy != copies.end() && !copy->second->deletedAt && keep(*comment, *copy->second))
            result.push_back(comment);
    }
    return result;
}

} // namespace

Comments commentsWithUnsyncedEdits(const Comments& storedComments, const Comments& cloudComments,
                                   const std::string& memberID) {
    return ownCommentsWithLiveCloudCopy(
        storedComments, cloudComments, memberID, [](const EventComment& stored, const EventComment& cloud) {
            if (stored.deletedAt || !stored.editedAt)
                return false;
            // The comparison is strict. With a cloud edit at 10:00:00, a stored edit at 10:00:01
            // is left out and one at 10:00:02 is returned; a stored edit older than the cloud's
            // gives a negative interval and is left out.
            return !cloud.editedAt || stored.editedAt->timeIntervalSince(*cloud.editedAt) > 1.0;
        });
}

Comments commentsWithUnsyncedDeletions(const Comments& storedComments, const Comments& cloudComments,
                                       const std::string& memberID) {
    return ownCommentsWithLiveCloudCopy(
        storedComments, cloudComments, memberID,
        [](const EventComment& stored, const EventComment&) { return stored.deletedAt.has_value(); });
}

bool isOwnLiveComment(const EventComment& comment, const std::string& memberID) {
    return !comment.deletedAt && isOwnComment(comment, platform::text::trimmed(memberID));
}

std::optional<std::string> editedCommentBody(const std::string& currentBody,
                                             const std::string& composerText) {
    std::string body = platform::text::trimmed(composerText);
    if (body.empty() || body == currentBody)
        return std::nullopt;
    return body;
}

} // namespace tandri
