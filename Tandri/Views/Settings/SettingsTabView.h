#pragma once

#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PairingGuideState.h"
#include "Tandri/Sharing/PairingStatus.h"
#include "Tandri/Views/Settings/PairingReportState.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// The "Us" tab: pairing, profile, language, calendars, sharing scope, more.
// The root view's focus brings a section into view, also one set before the
// tab was shown, and is cleared once handled.
struct SettingsTabView {
    using PairingReportState = tandri::PairingReportState;

    platform::ui::Binding<std::optional<SettingsFocusTarget>> focus;
    // The scene's phase; a return to active reloads the calendars and the account.
    const platform::Observable<platform::ui::ScenePhase>* scenePhase = nullptr;
    // Starts the send-back letter for the share-back focus; without it the pairing rows start it.
    std::function<void()> startSendBackLetter;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The partner owner ID counts the share being accepted while none is stored.
    static std::optional<std::string> partnerOwnerID(const SettingsStore& settings);
    static PairingStatus pairingStatus(const SettingsStore& settings);
    static std::optional<PairingGuideState> guideState(const SettingsStore& settings);
    // The partner's note, else their own name, trimmed; none when both are blank.
    static std::optional<std::string> guidePartnerName(const SettingsStore& settings);
    // The time alone for the last sync, whatever day it was.
    static std::string syncStatusText(const SettingsStore& settings, AppLanguage language,
                                      const std::string& localeIdentifier,
                                      const platform::TimeZone& timeZone);
    static std::optional<ICloudAvailabilityPolicy::Problem>
    iCloudProblem(platform::cloudkit::AccountStatus status);
    // The scroll identity of the section a focus brings into view.
    static std::string sectionID(SettingsFocusTarget target);
};

} // namespace tandri
