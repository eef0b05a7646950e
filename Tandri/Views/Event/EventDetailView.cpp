/*
 * Assembles the sheet for one event: header, invitation, then comments. The body reads the
 * settings, the clock and two live queries, and passes them to static functions that decide the
 * owner's label, whether the event is over and which thread its comments belong to. Those
 * functions take everything they need as arguments, so their answers depend on neither the view
 * nor its state. The invitation's messages and the conflict alert run through state cells held by
 * one EventInvitationSender, which the button and the alert both copy.
 */
#include "Tandri/Views/Event/EventDetailView.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/CalendarDisplayMirrorResolver.h"
#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Model/SharingWindows.h"
#include "Tandri/Views/Event/EventCommentsSection.h"
#include "Tandri/Views/Event/EventDetailHeader.h"
#include "Tandri/Views/Event/EventInvitationSender.h"
#include "Tandri/Views/Event/EventSheetFrame.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

// The two messages are separate cells, so each row appears by its own value.
Node inviteSection(bool chinese, const EventInvitationSender& sender) {
    const auto success = sender.inviteSuccessMessage.get();
    const auto error = sender.inviteError.get();
    // A success disables the button, so the same invitation is not sent again from here; an error
    // leaves it enabled for another try.
    std::vector<Node> rows{button(label(chinese ? "邀请对方" : "Invite partner", "person.badge.plus")
                                      .foregroundColor(TandriPalette::primaryText()),
                                  [sender] { sender.invitePartner(); })
                               .disabledIf(success.has_value())
                               .accessibilityIdentifier("invite-partner")
                               .identified("inviteButton")};
    if (success)
        rows.push_back(captionLine(*success, textColor(TandriIdentity::me)).identified("inviteSuccess"));
    if (error)
        rows.push_back(captionLine(*error, TandriPalette::danger())
                           .accessibilityIdentifier("event-invite-error")
                           .identified("inviteError"));
    return section(chinese ? "邀请" : "Invite", std::move(rows))
        .fontStyle(eventSectionHeaderFont())
        .identified("invite");
}

// Carries the same title and the same "comments" identity as the real thread, since it stands in
// its place when there is no anchor.
Node invisibleEventNotice(bool chinese) {
    return section(
               chinese ? "评论" : "Comments",
               {text(chinese ? "对方还看不到这条日程，所以暂时没法评论。配对日及之后的日程会共享给对方。"
                             : "Your partner can't see this event yet, so there is no one to comment with. "
                               "Events from the pairing day onward are shared.")
                    .fontStyle(Font::of(TextStyle::subheadline))
                    .foregroundColor(TandriPalette::secondaryText())
                    .identified("notice")})
        .fontStyle(eventSectionHeaderFont())
        .identified("comments");
}

} // namespace

// English gives only the possessive, the partner's name followed by "'s", while Chinese adds the
// word for schedule. The name comes without the note that EventCommentsSection::authorName
// includes.
std::string EventDetailView::ownerLabel(const EventMirror& event, const SettingsStore& settings) {
    const bool chinese = settings.appLanguage().get() == AppLanguage::chinese;
    if (event.ownerMemberID == settings.currentMemberID().get())
        return chinese ? "我的日程" : "Mine";
    return settings.partnerDisplayName() + (chinese ? "的日程" : "'s");
}

// A timed event is over at the very moment of its end: an end of 15:00 counts as ended at 15:00.
bool EventDetailView::hasEnded(const EventMirror& event, platform::Date now,
                               const platform::Calendar& calendar) {
    if (!event.isAllDay)
        return event.endDate <= now;
    // An all-day event lasts through the whole day its endDate falls in. With an end on 3 May at
    // any hour, the limit is 4 May 00:00, so it is still running at 23:59 on 3 May. The step is a
    // calendar day, not 24 hours, because a day on which the clocks change is shorter or longer.
    return calendar.addingDays(1, calendar.startOfDay(event.endDate)) <= now;
}

// An empty result means the event has no thread to show, and the body then puts the notice in its
// place.
std::optional<EventCommentAnchor>
EventDetailView::commentAnchor(const EventMirror& event,
                               const std::vector<std::shared_ptr<EventMirror>>& storedTwins,
                               const std::optional<platform::Date>& pairingDate,
                               const std::vector<std::shared_ptr<CalendarAccessRequest>>& accessRequests,
                               platform::Date now, const platform::Calendar& calendar) {
    // Without a pairing date the start of today stands in, so the windows are still computed, from
    // today's midnight in the given calendar.
    const auto windows = sharingWindows(pairingDate.value_or(calendar.startOfDay(now)), accessRequests);
    return EventCommentAnchor::forDisplayedMirror(event, storedTwins, windows,
                                                  CalendarDisplayMirrorResolver{});
}

Node EventDetailView::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    auto& store = *context.environment(modelContextKey);
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    const auto clock = screenClock(context);
    // Read once, so hasEnded and commentAnchor judge the event at the same instant.
    const platform::Date now = clock->now();
    const auto pairingDate = settings->pairingDate().get();

    // The event's stored twins are all the anchor needs of the stored mirrors;
    // any saved mirror still redraws the sheet.
    const auto twins = liveQuery(
        context, store, FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, event->mirrorKey));
    // Fetched without a filter, as commentAnchor hands the full list to sharingWindows.
    const auto accessRequests = liveQuery(context, store, FetchDescriptor<CalendarAccessRequest>());

    const EventInvitationSender sender{event,
                                       ScreenServices::from(context),
                                       context.environment(localeKey),
                                       calendar,
                                       context.state<std::optional<std::string>>("inviteError", {}),
                                       context.state<std::optional<std::string>>("inviteSuccessMessage", {}),
                                       context.state<std::optional<std::string>>("conflictMessage", {}),
                                       context.state<bool>("isShowingInviteConflict", false)};

    // The joint flag is fixed to false here, so the card takes its colours from the owner's member
    // ID.
    std::vector<Node> sections{eventHeaderSection(
        view(EventDetailHeader{event->title, ownerLabel(*event, *settings), event->ownerMemberID,
                               formatEventDateRange(event->startDate, event->endDate, event->isAllDay,
                                                    chinese, appLanguageLocale(language), *calendar),
                               event->location, event->sourceCalendarTitle, false}),
        event->notes)};
    // An event that is over gets no invitation section, but its comments or the notice still
    // follow.
    if (!hasEnded(*event, now, *calendar))
        sections.push_back(inviteSection(chinese, sender));
    if (const auto anchor = commentAnchor(*event, twins, pairingDate, accessRequests, now, *calendar))
        sections.push_back(view(EventCommentsSection{*anchor}).identified("comments"));
    else
        sections.push_back(invisibleEventNotice(chinese));

    // The alert is attached on every build and its binding decides when it appears, so an absent
    // message has to become an empty text. Its second button calls sendInvitation directly, not
    // invitePartner, which is the call behind the button in the sheet. Cancel has no action of its
    // own.
    return eventSheetFrame(context, std::move(sections))
        .present(alert(chinese ? "日程冲突" : "Schedule conflict", sender.isShowingInviteConflict.binding(),
                       {AlertButton{chinese ? "取消" : "Cancel", ButtonRole::cancel, {}},
                        AlertButton{chinese ? "仍然邀请" : "Invite anyway", ButtonRole::none,
                                    [sender] { sender.sendInvitation(); }}},
                       sender.conflictMessage.get().value_or("")));
}

} // namespace tandri
