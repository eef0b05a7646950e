/*
 * Draws one conversation as a card: the avatar beside a column of title line, comment bubble and
 * context line. ActivityFeedRow::body derives a single unread flag from the item's count and uses
 * it for the title's weight, the bubble's text colour and the dot. The whole card is then combined
 * into one accessibility element with its own label.
 */
#include "Tandri/Views/Event/ActivityFeedRow.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node ActivityFeedRow::body(ViewContext& context) const {
    const bool unread = item.unreadCount >= 1;
    const auto calendar = viewCalendar(context);

    std::vector<Node> titleLine{
        text(item.eventTitle)
            .fontStyle(Font::of(TextStyle::subheadline, unread ? FontWeight::bold : FontWeight::semibold))
            .foregroundColor(TandriPalette::primaryText())
            .lineLimitTo(1),
        spacer(4),
        text(lookUpTemplateDateFormatter("jmm", context.environment(localeKey), *calendar)
                 .string(item.latestCommentAt))
            .fontStyle(Font::of(TextStyle::caption))
            .foregroundColor(TandriPalette::secondaryText())};
    // Added after the time, so the dot ends the line; a read row has no such node at all.
    if (unread)
        titleLine.push_back(shape(Shape::circle().filled(TandriPalette::primaryText()))
                                .frame(8, 8)
                                .accessibilityIdentifier("unread-dot"));

    // Three lines at most are shown, while the spoken label below carries the full comment.
    Node bubble =
        text(item.latestCommentBody)
            .fontStyle(Font::of(TextStyle::subheadline))
            .foregroundColor(unread ? TandriPalette::primaryText() : TandriPalette::secondaryText())
            .lineLimitTo(3)
            .padding(EdgeInsets{9, 12, 9, 12})
            .maxWidth(Alignment::leading())
            .background(shape(
                Shape::roundedRectangle(CornerRadii{4, 14, 14, 14}).filled(TandriPalette::background())));

    // With an identity the marker is a 7 by 7 circle in that partner's accent; without one it is a
    // 10 by 7 capsule in the joint colour.
    Node marker = contextIdentity ? shape(Shape::circle().filled(accentColor(*contextIdentity))).frame(7, 7)
                                  : shape(Shape::capsule().filled(TandriPalette::joint())).frame(10, 7);
    Node contextLine = hstack({std::move(marker), text(contextText)
                                                      .fontStyle(Font::of(TextStyle::caption))
                                                      .foregroundColor(TandriPalette::secondaryText())
                                                      .lineLimitTo(1)
                                                      .minimumScale(0.8)},
                              VerticalAlignment::center, 6);

    // The label reads like "Dinner, Me: Fine". It is the only use of authorName here, and it
    // leaves out the time, the context text and the unread state.
    return TandriCardModifier{16, TandriPalette::surface()}
        .apply(hstack({view(MemberAvatarForID{item.latestCommentAuthorMemberID, 36}),
                       vstack({hstack(std::move(titleLine), VerticalAlignment::center, 8), std::move(bubble),
                               std::move(contextLine)},
                              HorizontalAlignment::leading, 8)},
                      VerticalAlignment::top, 12))
        .accessibilityCombined()
        .accessibilityLabel(item.eventTitle + ", " + authorName + ": " + item.latestCommentBody);
}

} // namespace tandri
