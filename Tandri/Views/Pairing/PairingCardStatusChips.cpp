/*
 * Draws two chips side by side, one for the pairing status and one for the sync status, whose text
 * the card supplies.
 */
#include "Tandri/Views/Pairing/PairingCardStatusChips.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriChip.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node pairingCardStatusChips(const PairingStatusCard& card, const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    const bool paired = card.status == PairingStatus::paired;
    // The guide step overrides the usual title whatever the status is, but the colors below still
    // follow the status. Without a guide state the usual title is used.
    const std::string statusTitle =
        card.guideState && card.guideState->currentStep == PairingGuideStep::linkBackAccepted
            ? t("Waiting for Partner to Open", "等待对方点开")
            : strings.pairingStatusTitle(card.status);
    return hstack(
        {view(TandriChip{statusTitle, paired ? TandriPalette::onInk() : TandriPalette::primaryText(),
                         paired ? TandriPalette::ink() : TandriPalette::mutedFill()}),
         view(TandriChip{card.syncStatusText, TandriPalette::secondaryText(), TandriPalette::mutedFill()})},
        VerticalAlignment::center, 8);
}

} // namespace tandri
