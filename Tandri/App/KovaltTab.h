#pragma once

#include "Tandri/Model/RawValueTable.h"

#include <array>
#include <string_view>
#include <utility>

namespace tandri {

// The root view's tabs, in their order on the tab bar; the raw value is the tab's selection tag.
enum class KovaltTab { calendar, activity, invites, settings };

template <> struct RawValueTable<KovaltTab> {
    static constexpr std::string_view typeName = "KovaltTab";
    static constexpr std::array<std::pair<KovaltTab, std::string_view>, 4> cases{{
        {KovaltTab::calendar, "calendar"},
        {KovaltTab::activity, "activity"},
        {KovaltTab::invites, "invites"},
        {KovaltTab::settings, "settings"},
    }};
};

// The sections another screen can ask the settings tab to bring into view.
enum class SettingsFocusTarget { calendarAccess, pairing, shareBack };

} // namespace tandri
