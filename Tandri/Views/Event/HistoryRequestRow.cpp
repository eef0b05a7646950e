/*
 * Lays out one history request as a card, with the requester's avatar and wording above a decline
 * and an approve button. The name and range arrive as finished text and the answers as closures,
 * so the row itself neither changes the request nor saves anything.
 */
#include "Tandri/Views/Event/HistoryRequestRow.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node HistoryRequestRow::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    const bool chinese = strings.isChinese();
    // The avatar is looked up by the requester's member id, while the sentence uses the display
    // name handed in by the caller.
    Node who = hstack({view(MemberAvatarForID{request->requesterMemberID, 36}),
                       vstack({text(strings.wantsToView(requesterDisplayName, rangeText))
                                   .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                                   .foregroundColor(TandriPalette::primaryText()),
                               text(chinese ? "配对前历史" : "Pre-pairing history")
                                   .fontStyle(Font::of(TextStyle::caption))
                                   .foregroundColor(TandriPalette::secondaryText())},
                              HorizontalAlignment::leading, 4)},
                      VerticalAlignment::top, 12);
    // Both buttons are built whatever the request's status, so the caller must pass only requests
    // that still need an answer.
    Node answers =
        hstack({button(chinese ? "拒绝" : "Decline", decline).buttonStyled(TandriSecondaryButtonStyle{}),
                button(chinese ? "同意" : "Approve", approve).buttonStyled(TandriPrimaryButtonStyle{})},
               VerticalAlignment::center, 10);
    return TandriCardModifier{16, TandriPalette::surface()}.apply(
        vstack({std::move(who), std::move(answers)}, HorizontalAlignment::leading, 12));
}

} // namespace tandri
