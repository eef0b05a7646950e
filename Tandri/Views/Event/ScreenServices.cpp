#include "Tandri/Views/Event/ScreenServices.h"

#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

ScreenServices ScreenServices::from(platform::ui::ViewContext& context) {
    return {context.environment(modelContextKey),
            context.environment(appServicesKey),
            context.environment(settingsKey),
            screenClock(context),
            &context.mainActor(),
            context.environment(preferredLanguagesKey)};
}

std::string ScreenServices::cloudErrorText(const std::exception& error) const {
    return userMessageForCloudKitError(error, resolveAppLanguage(settings->defaults(), preferredLanguages));
}

} // namespace tandri
