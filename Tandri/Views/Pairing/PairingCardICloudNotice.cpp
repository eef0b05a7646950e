/*
 * Draws the notice for an iCloud problem: a fixed heading in the danger color, and under it the
 * message that the strings give for the problem passed in. The caller decides whether there is a
 * problem to show.
 */
#include "Tandri/Views/Pairing/PairingCardICloudNotice.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node pairingCardICloudNotice(ICloudAvailabilityPolicy::Problem problem, const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    // The order of the modifiers matters: padding and full width come before the background, so
    // the rounded fill covers both.
    return vstack({label(t("Tandri can't use your iCloud", "Tandri 暂时用不了你的 iCloud"),
                         "exclamationmark.icloud")
                       .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                       .foregroundColor(TandriPalette::danger()),
                   text(strings.iCloudProblemMessage(problem))
                       .fontStyle(Font::of(TextStyle::caption))
                       .foregroundColor(TandriPalette::primaryText())},
                  HorizontalAlignment::leading, 6)
        .padding(12)
        .maxWidth(Alignment::leading())
        .background(shape(Shape::roundedRectangle(14).filled(TandriPalette::background())))
        .accessibilityCombined()
        .accessibilityIdentifier("icloud-problem-notice");
}

} // namespace tandri
