#include "Tandri/Views/Settings/SettingsTabPairingState.h"

namespace tandri {

namespace {

template <class T> platform::ui::State<T> detachedCell(T initial) {
    return platform::ui::State<T>(std::make_shared<typename platform::ui::State<T>::Cell>(
        typename platform::ui::State<T>::Cell{std::move(initial), {}}));
}

} // namespace

SettingsTabPairingState SettingsTabPairingState::detached() {
    return {detachedCell(false),
            detachedCell(std::optional<std::string>{}),
            detachedCell(std::optional<PairingInviteDraft>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<std::string>{}),
            detachedCell(std::optional<PairingShareFailure>{}),
            detachedCell(false),
            detachedCell(std::optional<std::string>{}),
            detachedCell(false)};
}

} // namespace tandri
