/*
 * Builds the node tree of one comment from the inside out: the line of details as plain text, the
 * bubble, the two stacked, then the whole row. isMine alone drives the asymmetry, choosing the
 * small corner, the colours, the alignment and the order of the row. The author's name and the
 * edited mark arrive as finished text, so no language is chosen here.
 */
#include "Tandri/Views/Event/EventCommentBubble.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node EventCommentBubble::body(ViewContext& context) const {
    const auto calendar = viewCalendar(context);
    // The "j" in the template takes the hour style from the locale, and no date is included. An
    // edited comment of one's own might read "Me · 14:05 · Edited".
    std::string meta = authorName + " · " +
                       lookUpTemplateDateFormatter("jmm", context.environment(localeKey), *calendar)
                           .string(comment->createdAt);
    if (editedMark)
        meta += " · " + *editedMark;

    // The corner on the author's side points at the avatar.
    const CornerRadii corners{18, isMine ? 18.0 : 6.0, isMine ? 6.0 : 18.0, 18};
    // Own comments get the radii 18, 18, 6, 18 and the partner's 18, 6, 18, 18, so just one corner
    // is tight.
    Node bubble = text(comment->body)
                      .fontStyle(Font::of(TextStyle::body))
                      .textSelectable()
                      .foregroundColor(isMine ? Color::white() : TandriPalette::primaryText())
                      .padding(EdgeInsets{10, 14, 10, 14})
                      .background(shape(Shape::roundedRectangle(corners).filled(
                          isMine ? accentColor(TandriIdentity::me) : TandriPalette::surface())));
    Node stack = vstack({std::move(bubble), text(std::move(meta))
                                                .fontStyle(Font::of(TextStyle::caption2))
                                                .foregroundColor(TandriPalette::secondaryText())
                                                .padding(EdgeInsets::horizontal(6))},
                        isMine ? HorizontalAlignment::trailing : HorizontalAlignment::leading, 4);
    Node avatar = view(MemberAvatarForID{comment->authorMemberID, 28});
    // The spacer sits opposite the author's side and keeps a long bubble from filling the row.
    std::vector<Node> children;
    if (isMine)
        children = {spacer(48), std::move(stack), std::move(avatar)};
    else
        children = {std::move(avatar), std::move(stack), spacer(48)};
    return hstack(std::move(children), VerticalAlignment::bottom, 8).accessibilityCombined();
}

} // namespace tandri
