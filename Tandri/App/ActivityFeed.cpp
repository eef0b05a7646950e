/*
 * Turns comments into the activity tab's list: buildActivityFeedItems folds live comments into one
 * item per event, and groupActivityFeedByDay cuts such items into days. Both sort through the same
 * stable helper, so equal times keep their incoming order, and the grouping depends on that sort
 * to make one section per day.
 */
#include "Tandri/App/ActivityFeed.h"

#include "Tandri/App/ModelIndexByID.h"
#include "Tandri/App/UnreadCounts.h"

#include <algorithm>

namespace tandri {

namespace {

void sortNewestFirst(std::vector<ActivityFeedItem>& items) {
    std::ranges::stable_sort(items, [](const ActivityFeedItem& a, const ActivityFeedItem& b) {
        return a.latestCommentAt > b.latestCommentAt;
    });
}

} // namespace

std::vector<ActivityFeedItem>
buildActivityFeedItems(const std::vector<std::shared_ptr<EventComment>>& comments,
                       const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                       const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                       const std::string& currentMemberID, std::optional<platform::Date> lastSeen) {
    const auto mirrorByID = indexByID(mirrors);
    const auto invitationByID = indexByID(invitations);

    // Threads in the order their first live comment appears, so equal
    // latest times come out in input order.
    std::vector<std::string> keys;
    // The threads borrow plain pointers from the caller's comments, which outlive this call; the
    // items returned hold copies.
    std::unordered_map<std::string, std::vector<const EventComment*>> threads;
    for (const auto& comment : comments) {
        // Skipped before a key is made, so an event with only deleted comments gets no thread, and
        // every thread made has at least one comment for back() below.
        if (comment->deletedAt)
            continue;
        auto [thread, isNew] = threads.try_emplace(comment->eventMirrorID);
        if (isNew)
            keys.push_back(comment->eventMirrorID);
        thread->second.push_back(comment.get());
    }

    std::vector<ActivityFeedItem> items;
    for (const auto& key : keys) {
        std::string title;
        // A mirror wins when an invitation has the same ID. A key that matches neither drops the
        // whole thread.
        if (const auto mirror = mirrorByID.find(key); mirror != mirrorByID.end())
            title = mirror->second->title;
        else if (const auto invitation = invitationByID.find(key); invitation != invitationByID.end())
            title = invitation->second->title;
        else
            continue;
        auto& thread = threads.at(key);
        // Oldest first, so the last element is the latest. Of two comments with the same
        // createdAt, the later one in the input counts as latest.
        std::ranges::stable_sort(thread, {}, &EventComment::createdAt);
        const auto& latest = *thread.back();
        const auto unread = std::ranges::count_if(thread, [&](const EventComment* comment) {
            return isUnreadComment(*comment, currentMemberID, lastSeen);
        });
        items.push_back({.eventMirrorID = key,
                         .eventTitle = std::move(title),
                         .latestCommentAt = latest.createdAt,
                         .latestCommentBody = latest.body,
                         .latestCommentAuthorMemberID = latest.authorMemberID,
                         .commentCount = static_cast<int>(thread.size()),
                         .unreadCount = static_cast<int>(unread)});
    }
    sortNewestFirst(items);
    return items;
}

std::vector<ActivityFeedSection> groupActivityFeedByDay(std::vector<ActivityFeedItem> items,
                                                        const platform::Calendar& calendar) {
    sortNewestFirst(items);
    std::vector<ActivityFeedSection> sections;
    for (auto& item : items) {
        const auto dayStart = calendar.startOfDay(item.latestCommentAt);
        // Comparing with the last section is enough because the items are sorted. Tuesday 09:00,
        // Monday 23:00 and Monday 08:00 open a section, open another and join it.
        if (sections.empty() || sections.back().dayStart != dayStart)
            sections.push_back({.dayStart = dayStart, .items = {}});
        sections.back().items.push_back(std::move(item));
    }
    return sections;
}

} // namespace tandri
