#pragma once

#include <string_view>

namespace tandri {

// The sheets of the Us tab, one at a time.
enum class SettingsSheet { historyRequest, myAvatar, partnerAvatar, inviteHelp, acceptInvite };

// The sheet's identity for presentation: its case name.
constexpr std::string_view rawValue(SettingsSheet sheet) {
    switch (sheet) {
    case SettingsSheet::historyRequest:
        return "historyRequest";
    case SettingsSheet::myAvatar:
        return "myAvatar";
    case SettingsSheet::partnerAvatar:
        return "partnerAvatar";
    case SettingsSheet::inviteHelp:
        return "inviteHelp";
    case SettingsSheet::acceptInvite:
        return "acceptInvite";
    }
    return {};
}

} // namespace tandri
