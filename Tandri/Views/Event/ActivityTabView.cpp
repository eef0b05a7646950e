/*
 * Shows the conversations about events as a list grouped by day, and opens the event behind a
 * tapped row. ActivityTabView::body queries comments, mirrors and invitations, has them turned
 * into feed items, and builds the rows from a shared lookup that their closures keep. A tap sets
 * one of two selection states, and each of these drives its own sheet. The time of the last visit
 * is copied into view state on appearing, before the stored one is overwritten, and the unread
 * counts are worked out from that copy.
 */
#include "Tandri/Views/Event/ActivityTabView.h"

#include "Platform/UI/Views.h"
#include "Tandri/App/ModelIndexByID.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"
#include "Tandri/Views/Event/ActivityFeedRow.h"
#include "Tandri/Views/Event/EventCommentsSection.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriPageHeader.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/TandriReadableWidthModifier.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Invitations = std::vector<std::shared_ptr<EventInvitation>>;

// Scans in order and returns a shared pointer, so a selection can own its model; the index maps
// hold only raw pointers. An unknown id gives null.
template <class Model>
std::shared_ptr<Model> firstWithID(const std::vector<std::shared_ptr<Model>>& models, const std::string& id) {
    for (const auto& model : models)
        if (model->id == id)
            return model;
    return nullptr;
}

// What the rows read, kept for those built later, as the person scrolls.
struct FeedLookup {
    // The two vectors own the models that the raw pointers in the maps below refer to, so all four
    // must be kept and replaced together.
    Mirrors mirrors;
    Invitations invitations;
    std::unordered_map<std::string, const EventMirror*> mirrorByID;
    std::unordered_map<std::string, const EventInvitation*> invitationByID;
};

template <class Model>
const Model* found(const std::unordered_map<std::string, const Model*>& index, const std::string& id) {
    const auto match = index.find(id);
    return match == index.end() ? nullptr : match->second;
}

} // namespace

std::string ActivityTabView::dayTitle(platform::Date dayStart, platform::Date now, AppLanguage language,
                                      const platform::Calendar& calendar) {
    const bool chinese = language == AppLanguage::chinese;
    const platform::Date today = calendar.startOfDay(now);
    // The comparison is exact, so dayStart must be a start of day in this same calendar; noon
    // today would fall through to the dated form.
    if (dayStart == today)
        return chinese ? "今天" : "Today";
    // Yesterday is found through the calendar, so it still matches when a clock change makes a day
    // shorter or longer than 24 hours.
    if (dayStart == calendar.addingDays(-1, today))
        return chinese ? "昨天" : "Yesterday";
    return lookUpTemplateDateFormatter("MMMdEEE", appLanguageLocale(language), calendar).string(dayStart);
}

std::string ActivityTabView::contextText(const ActivityFeedItem& item, const EventMirror* mirror,
                                         const EventInvitation* invitation, const SettingsStore& settings,
                                         const platform::Calendar& calendar) {
    const AppLanguage language = settings.appLanguage().get();
    const bool chinese = language == AppLanguage::chinese;
    // Joins up to three parts with " · ": owner, start, comment count. Without a mirror the owner
    // part reads "Together", whether or not an invitation was found.
    std::string text =
        mirror ? EventDetailView::ownerLabel(*mirror, settings) : (chinese ? "共同" : "Together");
    // The mirror's start takes precedence over the invitation's. With neither, the date part is
    // dropped and the text goes from the owner straight to the count.
    const std::optional<platform::Date> date =
        mirror ? std::optional(mirror->startDate)
               : (invitation ? std::optional(invitation->startDate) : std::nullopt);
    if (date)
        text += " · " +
                lookUpTemplateDateFormatter("MMMdhmma", appLanguageLocale(language), calendar).string(*date);
    return text + " · " + KovaltStrings{language}.commentCount(item.commentCount);
}

Node ActivityTabView::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    auto& store = *context.environment(modelContextKey);
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    const platform::Date now = screenClock(context)->now();
    const std::string memberID = settings->currentMemberID().get();

    const auto comments =
        liveQuery(context, store, FetchDescriptor<EventComment>().sortBy(&EventComment::createdAt));
    const auto mirrors =
        liveQuery(context, store, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate));
    const auto invitations =
        liveQuery(context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate));
    const auto selectedEvent =
        context.state<std::optional<std::shared_ptr<EventMirror>>>("selectedEvent", {});
    const auto selectedJointEvent =
        context.state<std::optional<JointScheduleEvent>>("selectedJointEvent", {});
    // Holds the last-seen time as it was before this visit, and is empty until the view has
    // appeared. Using the stored setting instead would clear the unread marks as soon as the tab
    // opens, since appearing sets it to now.
    const auto seenSnapshot = context.state<std::optional<platform::Date>>("seenSnapshot", {});

    const auto feedItems =
        buildActivityFeedItems(comments, mirrors, invitations, memberID, seenSnapshot.get());
    // Shared, so the row closures keep the models alive along with the indexes that point at them.
    const auto lookup = std::make_shared<const FeedLookup>(
        FeedLookup{mirrors, invitations, indexByID(mirrors), indexByID(invitations)});
    // A mirror is tried before an invitation, and an id found in neither opens nothing.
    const auto openItem = [lookup, selectedEvent, selectedJointEvent](const std::string& id) {
        if (const auto mirror = firstWithID(lookup->mirrors, id)) {
            selectedEvent.set(mirror);
        } else if (const auto invitation = firstWithID(lookup->invitations, id)) {
            // The joint event keeps the invitation's id, by which the sheet below finds the
            // invitation again.
            selectedJointEvent.set(JointScheduleEvent{
                invitation->id, invitation->title, "Kovalt", invitation->startDate, invitation->endDate,
                invitation->isAllDay, invitation->location, invitation->notes});
        }
    };

    std::vector<Node> rows{
        view(TandriPageHeader{
                 chinese ? "动态" : "Activity",
                 std::string(chinese ? "你们围绕日程的对话" : "Conversations around your schedules")})
            .padding(EdgeInsets{8, 16, 4, 16})
            .identified("header")};
    const auto row = [lookup, settings, calendar, memberID, openItem](const ActivityFeedItem& item) {
        // Despite its name, eventMirrorID is also looked up among the invitations, so it can carry
        // an invitation's id. In that case mirror is null, identity stays empty and the row gets
        // the joint marker.
        const EventMirror* mirror = found(lookup->mirrorByID, item.eventMirrorID);
        std::optional<TandriIdentity> identity;
        if (mirror)
            identity = mirror->ownerMemberID == memberID ? TandriIdentity::me : TandriIdentity::partner;
        return button(view(ActivityFeedRow{
                          item, EventCommentsSection::authorName(item.latestCommentAuthorMemberID, *settings),
                          contextText(item, mirror, found(lookup->invitationByID, item.eventMirrorID),
                                      *settings, *calendar),
                          identity}),
                      [openItem, id = item.eventMirrorID] { openItem(id); })
            .buttonStyled(ButtonStyleKind::plain)
            .padding(EdgeInsets{5, 16, 5, 16})
            .accessibilityIdentifier("activity-row");
    };
    // Sections are keyed by their day's start and rows by event id, so an event may appear only
    // once within a day. The closures capture by value because sections and rows can be built
    // after body returns.
    rows.push_back(lazyForEach(
        groupActivityFeedByDay(feedItems, *calendar),
        [](const ActivityFeedSection& day) { return std::to_string(day.dayStart.secondsSinceReferenceDate); },
        [row, now, language, calendar](const ActivityFeedSection& day) {
            return section(
                dayTitle(day.dayStart, now, language, *calendar),
                nodes(lazyForEach(
                    day.items, [](const ActivityFeedItem& item) { return item.eventMirrorID; }, row)));
        }));

    const auto requestSync = context.environment(requestSyncKey);
    Node content = list(std::move(rows))
                       .refreshable([requestSync] {
                           // The environment may supply no sync request; pulling to refresh then
                           // does nothing.
                           if (requestSync)
                               requestSync();
                       })
                       .accessibilityIdentifier("activity-list");
    // The notice is laid over the list instead of replacing it, so the header and pull to refresh
    // remain.
    if (feedItems.empty())
        content = std::move(content).overlay(contentUnavailable(
            chinese ? "还没有动态" : "No activity yet", "bubble.left.and.bubble.right",
            chinese ? "共享日程下的评论会显示在这里。" : "Comments on shared events show up here."));
    return tandriReadableWidth(std::move(content))
        .background(TandriPalette::background())
        .present(sheet<std::shared_ptr<EventMirror>>(
            selectedEvent.binding(), [](const std::shared_ptr<EventMirror>& event) { return event->id; },
            [](const std::shared_ptr<EventMirror>& event) { return view(EventDetailView{event}); }))
        .present(sheet<JointScheduleEvent>(
            selectedJointEvent.binding(), [](const JointScheduleEvent& joint) { return joint.id; },
            [invitations](const JointScheduleEvent& joint) {
                // Searches the invitations captured at this drawing; if the id is not among them,
                // the sheet's content is an empty node.
                const auto invitation = firstWithID(invitations, joint.id);
                return invitation ? view(JointEventDetailView{joint, invitation}) : Node{};
            }))
        .onAppearDo([settings, seenSnapshot, clock = screenClock(context)] {
            // The order matters: the old time must be read before the next line replaces it, or
            // the snapshot would hold this visit's time and earlier comments would no longer count
            // as new.
            seenSnapshot.set(settings->lastSeenActivityAt().get());
            settings->setLastSeenActivityAt(clock->now());
        });
}

} // namespace tandri
