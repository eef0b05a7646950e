/*
 * Builds the invites tab from two queries, one for invitations and one for requests to see
 * history. Hidden invitations are dropped first and the rest split into open tickets and closed
 * rows; requests get a section of their own above both. Buttons and swipes all go through one
 * InvitesTabActions value, whose error cell supplies the last row. A section without entries is
 * left out, and a placeholder covers the list when there is neither an invitation nor a request to
 * show.
 */
#include "Tandri/Views/Event/InvitesTabView.h"

#include "Platform/UI/Views.h"
#include "Tandri/Model/CalendarAccessRequestListPolicy.h"
#include "Tandri/Model/InvitationListRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Event/EventCommentsSection.h"
#include "Tandri/Views/Event/HistoryRequestRow.h"
#include "Tandri/Views/Event/InvitationRow.h"
#include "Tandri/Views/Event/InvitationTicket.h"
#include "Tandri/Views/Event/InvitesTabActions.h"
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

using Invitation = std::shared_ptr<EventInvitation>;

// Hides the invitation; only while it is not hidden yet.
std::vector<SwipeAction> hideAction(bool chinese, const Invitation& invitation,
                                    const InvitesTabActions& actions) {
    // An empty list means the row offers no swipe action.
    if (invitation->archivedAt)
        return {};
    // Although labelled as a deletion, the action only stamps the invitation as archived; the
    // object stays in the store and is filtered out of the lists.
    return {SwipeAction{chinese ? "删除" : "Delete", "trash", ButtonRole::destructive,
                        [actions, invitation] { actions.hide(invitation); }}};
}

} // namespace

// Uses the comment thread's naming, so a member is called the same in a request as in the
// comments.
std::string InvitesTabView::requesterDisplayName(const CalendarAccessRequest& request,
                                                 const SettingsStore& settings) {
    return EventCommentsSection::authorName(request.requesterMemberID, settings);
}

std::string InvitesTabView::rangeText(const CalendarAccessRequest& request, AppLanguage language,
                                      const platform::Calendar& calendar) {
    const KovaltStrings strings{language};
    // The end date is exclusive, so the last day shown is the one before it: a request from 1
    // March to midnight on 1 April reads as 1 March to 31 March. Going to the start of the day
    // first makes the step back a whole calendar day.
    const platform::Date lastDay = calendar.addingDays(-1, calendar.startOfDay(request.requestedEndDate));
    return strings.abbreviatedDate(request.requestedStartDate, calendar.timeZone()) + " - " +
           strings.abbreviatedDate(lastDay, calendar.timeZone());
}

Node InvitesTabView::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    auto& store = *context.environment(modelContextKey);
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const KovaltStrings strings{language};
    const auto calendar = viewCalendar(context);
    const auto clock = screenClock(context);
    // Read once, so that the split and the count below judge expiry at the same moment. An
    // invitation cannot be open for one and expired for the other.
    const platform::Date now = clock->now();
    const std::string memberID = settings->currentMemberID().get();

    const auto invitations =
        liveQuery(context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate));
    const auto accessRequests = liveQuery(
        context, store, FetchDescriptor<CalendarAccessRequest>().sortBy(&CalendarAccessRequest::createdAt));
    // This value is copied into the closures of every row. They all report to the one error cell,
    // which is read again further down.
    const InvitesTabActions actions{ScreenServices::from(context), calendar,
                                    context.state<std::optional<std::string>>("errorMessage", {})};

    // The filter runs before the split, so a hidden invitation reaches neither section, is not
    // counted in the header, and does not hold back the placeholder.
    const auto visible = unarchivedInvitations(invitations);
    const auto split = splitOpenAndClosedInvitations(visible, now, *calendar);
    // Counts only the open invitations the user has to answer. With three open, one of them sent
    // by the user, the header speaks of two; at zero it shows the general subtitle instead.
    int toAnswer = 0;
    for (const auto& invitation : split.open)
        if (isOpenIncomingInvitation(*invitation, memberID, now, *calendar))
            ++toAnswer;
    const auto pendingRequests = CalendarAccessRequestListPolicy::pendingIncomingRequests(accessRequests);

    // The header is the first row of the list and so scrolls with it. Each row carries its own
    // identifier, because the sections after it come and go with the data.
    std::vector<Node> rows{
        view(TandriPageHeader{chinese ? "邀请" : "Invites",
                              toAnswer > 0
                                  ? strings.invitationsToAnswerCount(toAnswer)
                                  : std::string(chinese ? "一起定下的安排" : "Plans you make together")})
            .padding(EdgeInsets{8, 16, 4, 16})
            .identified("header")};
    if (!pendingRequests.empty())
        rows.push_back(section(chinese ? "待处理申请" : "Pending Requests",
                               nodes(lazyForEach(
                                   pendingRequests, [](const auto& request) { return request->id; },
                                   [settings, language, calendar,
                                    actions](const std::shared_ptr<CalendarAccessRequest>& request) {
                                       // Name and range are turned into text here, so the row
                                       // needs neither settings nor calendar. The two closures
                                       // differ only in the flag they pass to answer, and each
                                       // holds the request's shared pointer.
                                       return view(
                                                  HistoryRequestRow{
                                                      request, requesterDisplayName(*request, *settings),
                                                      rangeText(*request, language, *calendar),
                                                      [actions, request] { actions.answer(request, true); },
                                                      [actions, request] { actions.answer(request, false); }})
                                           .padding(EdgeInsets{6, 16, 6, 16});
                                   })))
                           .identified("requests"));
    // Rows are keyed by the invitation's id rather than by position, so a row keeps its identity
    // when an answer moves its neighbours to the other section.
    if (!split.open.empty())
        rows.push_back(
            section(chinese ? "待处理" : "Pending",
                    nodes(lazyForEach(
                        split.open, [](const Invitation& invitation) { return invitation->id; },
                        [memberID, chinese, actions](const Invitation& invitation) {
                            // All three actions are handed over whoever sent the invitation; the
                            // ticket itself shows just those that fit the user's side and the
                            // current time.
                            return view(InvitationTicket{
                                            invitation, memberID,
                                            [actions, invitation] { actions.accept(invitation); },
                                            [actions, invitation] { actions.decline(invitation); },
                                            [actions, invitation] { actions.withdraw(invitation); }})
                                .padding(EdgeInsets{6, 16, 6, 16})
                                .swipeActionsOn(hideAction(chinese, invitation, actions))
                                .accessibilityIdentifier("invitation-ticket");
                        })))
                .identified("open"));
    // An invitation comes here by being settled or by running out of time, so the section can fill
    // without the user having answered anything.
    if (!split.closed.empty())
        rows.push_back(
            section(chinese ? "已处理" : "Handled",
                    nodes(lazyForEach(
                        split.closed, [](const Invitation& invitation) { return invitation->id; },
                        [memberID, chinese, actions, open = openInCalendar](const Invitation& invitation) {
                            // The row takes the same kind of closures as the ticket, but of these
                            // it uses only the one that opens the calendar.
                            return view(InvitationRow{invitation, memberID,
                                                      [actions, invitation] { actions.accept(invitation); },
                                                      [actions, invitation] { actions.decline(invitation); },
                                                      [open, invitation] {
                                                          // The callback is optional for the owner of this
                                                          // view. Checking it here lets the row call its
                                                          // closure without a test of its own.
                                                          if (open)
                                                              open(invitation);
                                                      }})
                                .padding(EdgeInsets{3, 16, 3, 16})
                                .swipeActionsOn(hideAction(chinese, invitation, actions))
                                .accessibilityIdentifier("invitation-row");
                        })))
                .identified("handled"));
    // The cell keeps its text until another failure replaces it, so the line remains after a later
    // action succeeds.
    if (const auto error = actions.errorMessage.get())
        rows.push_back(text(*error)
                           .fontStyle(Font::of(TextStyle::footnote))
                           .foregroundColor(TandriPalette::danger())
                           .accessibilityIdentifier("invites-error")
                           .identified("error"));

    const auto requestSync = context.environment(requestSyncKey);
    Node content = list(std::move(rows))
                       .refreshable([requestSync] {
                           // Without a sync request in the environment, pulling the list does
                           // nothing.
                           if (requestSync)
                               requestSync();
                       })
                       .accessibilityIdentifier("invites-list");
    // Both lists must be empty, since a waiting request alone is already something to act on. The
    // placeholder is laid over the list instead of replacing it, so the header and an error row
    // are still built.
    if (visible.empty() && pendingRequests.empty())
        content = std::move(content).overlay(
            contentUnavailable(chinese ? "暂无邀请" : "No invitations", "envelope.open", ""));
    // The background goes on after the width limit, so it also colours the margins beside the list
    // on a wide screen.
    return tandriReadableWidth(std::move(content)).background(TandriPalette::background());
}

} // namespace tandri
