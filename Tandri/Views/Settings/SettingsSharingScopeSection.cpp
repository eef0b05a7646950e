/*
 * Turns a HistoryScope into the rows that describe what is shared in each direction, plus a row
 * that opens the history request. The texts come from the scope, and this code only picks the
 * language of the titles and the order. The footer is added as a last row when there is one.
 */
#include "Tandri/Views/Settings/SettingsSharingScopeSection.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Settings/SettingsNavigationRow.h"
#include "Tandri/Views/Settings/SharingScopeRow.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node settingsSharingScopeSection(const HistoryScope& scope, const std::optional<std::string>& footer,
                                 bool chinese, std::function<void()> openHistoryRequest) {
    // The flag passed to sharingScopeText picks the direction: true with no member ID for the
    // user's own calendar, false with partnerID for the partner's. The history row is filled by
    // position, so the request summary lands in subtitle and the authorization text in value;
    // reordering the fields of SettingsNavigationRow would swap them silently. It stays disabled
    // until the scope has a pairing date.
    std::vector<Node> rows{
        view(SharingScopeRow{chinese ? "我共享给对方" : "Sharing My Calendar",
                             scope.sharingScopeText(true, std::nullopt)})
            .accessibilityIdentifier("settings-scope-mine"),
        view(SharingScopeRow{chinese ? "对方共享给我" : "Partner's Calendar",
                             scope.sharingScopeText(false, scope.partnerID)})
            .accessibilityIdentifier("settings-scope-partner"),
        view(SettingsNavigationRow{chinese ? "配对前历史" : "Pre-pairing history",
                                   scope.latestHistoryRequestSummary(), scope.historyAuthorizationText(),
                                   false, std::move(openHistoryRequest),
                                   symbolImage("clock.arrow.circlepath")})
            .disabledIf(!scope.pairingDate)
            .accessibilityIdentifier("settings-history-request-button")};
    if (footer)
        rows.push_back(text(*footer)
                           .fontStyle(Font::of(TextStyle::footnote))
                           .foregroundColor(TandriPalette::secondaryText())
                           .accessibilityIdentifier("settings-access-request-message"));
    return section(chinese ? "共享范围" : "Sharing Scope", std::move(rows));
}

} // namespace tandri
