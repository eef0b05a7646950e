/*
 * Puts the pairing card together as one column of sections, each built by its own helper from this
 * card's values. The pairing status, the guide state and a few optional values decide
 * independently which sections appear, and the order of the pushes is the order on screen. Header
 * and status chips are there in every state.
 */
#include "Tandri/Views/Pairing/PairingStatusCard.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Pairing/PairingCardDayCount.h"
#include "Tandri/Views/Pairing/PairingCardDiagnosticsBox.h"
#include "Tandri/Views/Pairing/PairingCardGuideActions.h"
#include "Tandri/Views/Pairing/PairingCardHeaderRow.h"
#include "Tandri/Views/Pairing/PairingCardICloudNotice.h"
#include "Tandri/Views/Pairing/PairingCardPasteSection.h"
#include "Tandri/Views/Pairing/PairingCardStatusChips.h"
#include "Tandri/Views/Pairing/PairingProgressGuide.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

// Written in the voice of someone who has accepted an invite and waits for the link back. It names
// the button and tab the partner has to find, so it must follow any renaming of those.
std::string PairingStatusCard::reminderText(AppLanguage language) {
    return TextPairs{language ==
                     AppLanguage::chinese}("I accepted your Tandri invite, but I can't see your "
                                           "calendar yet. Open Tandri, tap Send Invite Back on "
                                           "the Us tab and send me the link.",
                                           "我已经收下你的 Tandri 邀请啦，但还看不到你的日程。打开 "
                                           "Tandri，在「我们」页点「回发邀请」，把链接发给我就好。");
}

Node PairingStatusCard::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const AppLanguage language = viewLanguage(context);
    const KovaltStrings strings{language};

    std::vector<Node> sections{pairingCardHeaderRow(*this, *settings, strings)};
    // Paired wins over a guide state that is still set: the day count takes the place of the
    // progress guide. With neither, the chips follow the header directly.
    if (status == PairingStatus::paired)
        sections.push_back(pairingCardDayCount(*this, context, strings));
    else if (guideState)
        sections.push_back(view(PairingProgressGuide{*guideState, guidePartnerName}));
    sections.push_back(pairingCardStatusChips(*this, strings));
    // An iCloud problem is shown only before pairing is complete; afterwards this section stays
    // away even if the value is set.
    if (status != PairingStatus::paired && iCloudProblem)
        sections.push_back(pairingCardICloudNotice(*iCloudProblem, strings));
    // Depends on the guide state alone, not on the status. The helper may return several rows, and
    // each becomes a section with the card's usual spacing.
    if (guideState)
        for (auto& row : pairingCardGuideActions(*this, *guideState, strings))
            sections.push_back(std::move(row));
    // Until the user has accepted the partner's share.
    if (status == PairingStatus::notPaired || status == PairingStatus::waitingForPartner ||
        status == PairingStatus::waitingForPartnerToShare)
        sections.push_back(pairingCardPasteSection(*this, strings));
    // A notice only: it hides none of the sections above.
    if (!isCloudKitEnabled)
        sections.push_back(text(TextPairs{strings.isChinese()}("Pairing is unavailable in this local build.",
                                                               "当前本地构建不可用配对功能。"))
                               .fontStyle(Font::of(TextStyle::caption))
                               .foregroundColor(TandriPalette::danger()));
    // Hiding the box is left to the callback. The card keeps no flag, so the box goes when the tab
    // clears the message.
    if (cloudKitDiagnosticMessage)
        sections.push_back(
            pairingCardDiagnosticsBox(*cloudKitDiagnosticMessage, onHideCloudKitDiagnostic, strings));

    return vstack(std::move(sections), HorizontalAlignment::leading, 18)
        .padding(20)
        .maxWidth(Alignment::leading())
        .background(shape(Shape::roundedRectangle(24).filled(TandriPalette::surface())))
        .shadow(Color::black().withOpacity(0.06), 14, 0, 8);
}

} // namespace tandri
