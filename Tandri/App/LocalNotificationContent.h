#pragma once

#include "Tandri/App/LocalNotificationKind.h"
#include "Tandri/Settings/AppLanguage.h"

#include <string>

namespace tandri {

struct LocalNotificationTexts {
    std::string title;
    std::string body;

    bool operator==(const LocalNotificationTexts&) const = default;
};

// The title and body of a local notification; no text names the partner.
// The partner's texts go in as they came: the centre repairs and escapes
// them for the desktop.
LocalNotificationTexts localNotificationContent(const LocalNotificationKind& kind, AppLanguage language);

} // namespace tandri
