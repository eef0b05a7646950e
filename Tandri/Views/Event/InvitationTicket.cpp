/*
 * Draws an invitation in the shape of a paper ticket: a tinted date stub, a tear line, the
 * details, and below a second tear line the actions. Who created the invitation sets the stub's
 * colours, while the list rules, given the member id and the current time, choose the actions. The
 * buttons run the closures handed in, so nothing here changes the invitation.
 */
#include "Tandri/Views/Event/InvitationTicket.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/InvitationListRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Event/InvitationTexts.h"
#include "Tandri/Views/Event/TicketTearLine.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// A frame that takes all the width on offer, keeps at least the given height and places its
// content by the alignment. The waiting text uses it in both of its forms.
Frame filling(double minHeight, Alignment alignment) {
    Frame frame;
    frame.maxWidth = infinity;
    frame.minHeight = minHeight;
    frame.alignment = alignment;
    return frame;
}

} // namespace

Node InvitationTicket::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const KovaltStrings strings{viewLanguage(context)};
    const bool chinese = strings.isChinese();
    const auto calendar = viewCalendar(context);
    const platform::Date now = screenClock(context)->now();
    // This comparison only picks the colours. Which buttons appear is decided further down by the
    // rules, which also look at the time.
    const bool mine = invitation->creatorMemberID == currentMemberID;
    const TandriIdentity creator = mine ? TandriIdentity::me : TandriIdentity::partner;
    const std::string languageLocale = appLanguageLocale(strings.language);
    // Formats the start date whatever the pattern, so an event over several days shows its first
    // day on the stub. It captures the body's locals by reference and must not outlive this call.
    const auto format = [&](const char* pattern, const std::string& locale) {
        return lookUpFormatDateFormatter(pattern, locale, *calendar).string(invitation->startDate);
    };

    // The unbounded height lets the stub grow as tall as the details beside it. The background is
    // applied after this frame, so the tint fills the whole stub and not just the area behind the
    // text.
    Frame stubFrame;
    stubFrame.width = 88;
    stubFrame.maxHeight = infinity;
    // In English, Monday 3 March reads Mar, 3, Mon. Month and weekday follow the app's language,
    // the day number the locale of the environment.
    Node stub = vstack({text(format("MMM", languageLocale))
                            .fontStyle(Font::of(TextStyle::caption, FontWeight::bold))
                            .foregroundColor(textColor(creator)),
                        text(format("d", context.environment(localeKey)))
                            .fontStyle(Font::system(38, FontWeight::bold, FontDesign::serif))
                            .foregroundColor(TandriPalette::primaryText()),
                        text(format("EEE", languageLocale))
                            .fontStyle(Font::of(TextStyle::caption, FontWeight::medium))
                            .foregroundColor(textColor(creator))},
                       HorizontalAlignment::center, 2)
                    .frame(stubFrame)
                    .background(softFillColor(creator));

    // Both times are shown in the calendar's zone and without a date, so an event from 22:00 to
    // 01:00 gives no hint of the second day. An all-day invitation shows a phrase instead of
    // times.
    const auto& zone = calendar->timeZone();
    std::vector<Node> details{hstack({view(MemberAvatarForID{invitation->creatorMemberID, 20}),
                                      text(invitationSenderText(*invitation, currentMemberID, *settings))
                                          .fontStyle(Font::of(TextStyle::caption))
                                          .foregroundColor(TandriPalette::secondaryText())
                                          .lineLimitTo(1)},
                                     VerticalAlignment::center, 6),
                              text(invitation->title)
                                  .fontStyle(Font::of(TextStyle::headline))
                                  .foregroundColor(TandriPalette::primaryText()),
                              text(invitation->isAllDay
                                       ? (chinese ? "全天" : "All day")
                                       : strings.shortTime(invitation->startDate, zone) + " – " +
                                             strings.shortTime(invitation->endDate, zone))
                                  .fontStyle(Font::of(TextStyle::subheadline))
                                  .foregroundColor(TandriPalette::primaryText().withOpacity(0.8))};
    // A missing and an empty location both leave the line out, so the pin symbol never stands
    // alone.
    if (invitation->location && !invitation->location->empty())
        details.push_back(label(*invitation->location, "mappin.and.ellipse")
                              .fontStyle(Font::of(TextStyle::footnote))
                              .foregroundColor(TandriPalette::secondaryText())
                              .lineLimitTo(1));
    // Zero spacing makes the tear line touch the stub and the details; the details bring their own
    // padding instead.
    Node band = hstack({std::move(stub), view(TicketTearLine{TicketTearLine::Axis::vertical}),
                        vstack(std::move(details), HorizontalAlignment::leading, 6)
                            .padding(16)
                            .maxWidth(Alignment::leading())},
                       VerticalAlignment::center, 0);

    const std::string partnerName = settings->partnerDisplayName();
    // Built ahead of the choice because two of the three branches use it. Each of them moves it,
    // which is fine as only one branch runs.
    Node waiting = text(chinese ? "等待" + partnerName + "回复" : "Waiting for " + partnerName)
                       .fontStyle(Font::of(TextStyle::footnote, FontWeight::medium))
                       .foregroundColor(TandriPalette::secondaryText());
    Node actions;
    // An invitation the user can still answer gets the two answers, and one the user can still
    // take back gets the waiting text with a withdraw button. Anything else falls through to the
    // waiting text alone, so every path fills the actions before they are moved below.
    if (isOpenIncomingInvitation(*invitation, currentMemberID, now, *calendar)) {
        Frame narrow;
        narrow.maxWidth = 120;
        // Only the decline button is capped in width, which leaves the rest of the row to the
        // longer accept label.
        actions = hstack({button(chinese ? "拒绝" : "Decline", decline)
                              .buttonStyled(TandriSecondaryButtonStyle{})
                              .frame(narrow),
                          button(chinese ? "接受，加入日历" : "Accept & Add", accept)
                              .buttonStyled(TandriPrimaryButtonStyle{})},
                         VerticalAlignment::center, 10);
    } else if (isOpenOutgoingInvitation(*invitation, currentMemberID, now, *calendar)) {
        // The waiting text stretches over the free width and so pushes the withdraw button to the
        // far edge.
        actions = hstack({std::move(waiting).frame(filling(32, Alignment::leading())),
                          button(chinese ? "撤销邀请" : "Withdraw invitation", withdraw)
                              .buttonStyled(TandriSecondaryButtonStyle{})},
                         VerticalAlignment::center, 10);
    } else {
        actions = std::move(waiting).frame(filling(32, Alignment::center()));
    }

    // The order of the modifiers matters: the clip rounds the background, and the shadow comes
    // last because an earlier one would be cut off by the clip.
    return vstack({std::move(band), view(TicketTearLine{TicketTearLine::Axis::horizontal}),
                   std::move(actions).padding(14)},
                  HorizontalAlignment::center, 0)
        .background(TandriPalette::surface())
        .clip(Shape::roundedRectangle(22))
        .shadow(Color::black().withOpacity(0.06), 12, 0, 6);
}

} // namespace tandri
