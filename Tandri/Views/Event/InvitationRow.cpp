/*
 * Draws one invitation as a single line: day number, title with sender and time, and a status
 * chip. Whether the invitation was accepted is worked out once and then drives the chip's colours,
 * the chevron and the tap. The clock is read while the body is built, so the status shown is the
 * one at that moment.
 */
#include "Tandri/Views/Event/InvitationRow.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/InvitationListRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Event/InvitationTexts.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriChip.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node InvitationRow::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const KovaltStrings strings{viewLanguage(context)};
    const auto calendar = viewCalendar(context);
    const platform::Date now = screenClock(context)->now();
    const bool accepted = isAcceptedInvitation(*invitation);

    // A fixed width keeps the titles of neighbouring rows aligned, whether the day is 3 or 23.
    Frame dayFrame;
    dayFrame.width = 36;
    std::vector<Node> children{
        text(lookUpFormatDateFormatter("d", context.environment(localeKey), *calendar)
                 .string(invitation->startDate))
            .fontStyle(Font::system(20, FontWeight::bold, FontDesign::serif))
            .foregroundColor(TandriPalette::primaryText())
            .frame(dayFrame),
        vstack({text(invitation->title)
                    .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                    .foregroundColor(TandriPalette::primaryText())
                    .lineLimitTo(1),
                text(invitationSenderText(*invitation, currentMemberID, *settings) + " · " +
                     strings.abbreviatedDateTime(invitation->startDate, calendar->timeZone()))
                    .fontStyle(Font::of(TextStyle::caption))
                    .foregroundColor(TandriPalette::secondaryText())
                    .lineLimitTo(1)
                    .minimumScale(0.85)},
               HorizontalAlignment::leading, 2),
        spacer(8),
        view(TandriChip{strings.invitationStatusTitle(invitationDisplayState(*invitation, now, *calendar)),
                        accepted ? TandriPalette::primaryText() : TandriPalette::secondaryText(),
                        accepted ? TandriPalette::mutedFill() : TandriPalette::background()})};
    // The chevron appears under the same condition that lets the tap act, so a row that leads
    // nowhere does not look as if it did.
    if (accepted)
        children.push_back(symbolImage("chevron.right")
                               .fontStyle(Font::of(TextStyle::caption, FontWeight::bold))
                               .foregroundColor(TandriPalette::secondaryText()));
    return TandriCardModifier{14, TandriPalette::surface()}
        .apply(hstack(std::move(children), VerticalAlignment::center, 12))
        .onTap([accepted, open = openInCalendar] {
            // The handler is attached to every row and the captured flag decides, so tapping a
            // declined or expired one does nothing. The closure must be callable: invoking an
            // empty std::function throws. InvitesTabView passes a wrapper that does its own check.
            if (accepted)
                open();
        });
}

} // namespace tandri
