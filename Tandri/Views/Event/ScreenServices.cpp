/*
 * Gathers the services a screen works with into one copyable value, then uses it to word cloud
 * errors and to run uploads on the workers. An upload reports back through the screen's error line
 * or a success callback.
 */
#include "Tandri/Views/Event/ScreenServices.h"

#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

ScreenServices ScreenServices::from(platform::ui::ViewContext& context) {
    return {context.environment(modelContextKey),
            context.environment(appServicesKey),
            context.environment(settingsKey),
            screenClock(context),
            &context.mainActor(),
            context.environment(preferredLanguagesKey),
            context.environment(cloudCallWorkersKey)};
}

std::string ScreenServices::cloudErrorText(const std::exception& error) const {
    // The language is resolved at each call, so a changed setting applies to the next error.
    return userMessageForCloudKitError(error, resolveAppLanguage(settings->defaults(), preferredLanguages));
}

void ScreenServices::upload(std::function<void(CloudKitCoupleSpaceService&)> work,
                            platform::ui::State<std::optional<std::string>> errorLine,
                            std::function<void()> uploaded) const {
    // The cloud service is fetched here, before the work starts, and the second callback holds a
    // copy of this value, so neither callback refers back to the caller's object.
    workers->start([cloud = services->cloudKitService(),
                    work = std::move(work)](const platform::CancellationToken&) { work(*cloud); },
                   [screen = *this, errorLine, uploaded = std::move(uploaded)](const CallResult<void>& sent) {
                       if (!sent)
                           errorLine.set(withException(sent.error(), [&screen](const std::exception& error) {
                               return screen.cloudErrorText(error);
                           }));
                       else if (uploaded)
                           uploaded();
                   });
}

} // namespace tandri
