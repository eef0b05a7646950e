/*
 * Draws the detail sheet of a joint event from two sections, a header card with its notes and a
 * comments thread, and hands them to the shared sheet frame. The language, locale and calendar are
 * read from the view context at each drawing.
 */
#include "Tandri/Views/Event/JointEventDetailView.h"

#include "Platform/UI/Views.h"
#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Views/Event/EventCommentsSection.h"
#include "Tandri/Views/Event/EventDetailHeader.h"
#include "Tandri/Views/Event/EventSheetFrame.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node JointEventDetailView::body(ViewContext& context) const {
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    // The header uses the event's own values, while the thread is anchored to the invitation,
    // which is dereferenced here and so must not be null.
    std::vector<Node> sections{
        eventHeaderSection(
            view(EventDetailHeader{event.title, chinese ? "共同" : "Together", std::nullopt,
                                   formatEventDateRange(event.startDate, event.endDate, event.isAllDay,
                                                        chinese, appLanguageLocale(language), *calendar),
                                   event.location, std::nullopt, true}),
            event.notes),
        view(EventCommentsSection{EventCommentAnchor::forInvitation(*invitation)}).identified("comments")};
    return eventSheetFrame(context, std::move(sections));
}

} // namespace tandri
