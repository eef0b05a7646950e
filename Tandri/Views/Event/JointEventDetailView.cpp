#include "Tandri/Views/Event/JointEventDetailView.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node JointEventDetailView::body(ViewContext& context) const {
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    return vstack({text(event.title).accessibilityHeader(),
                   text(formatJointEventTimeRange(event, chinese, context.environment(localeKey),
                                                  viewCalendar(context)->timeZone()))},
                  HorizontalAlignment::leading, 8)
        .padding(16);
}

} // namespace tandri
