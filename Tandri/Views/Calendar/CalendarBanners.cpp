/*
 * Builds two small calendar views as node trees: a one-row sync error and a placeholder for an
 * empty calendar. Neither keeps state; the placeholder takes its language from the view context.
 */
#include "Tandri/Views/Calendar/CalendarBanners.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node CompactSyncErrorBanner::body(ViewContext&) const {
    Frame fullWidth;
    fullWidth.maxWidth = infinity;
    fullWidth.alignment = Alignment::leading();
    // The order of modifiers matters: padding and the full-width frame come before the background,
    // so the rounded fill spans the whole row and not just the icon and text.
    return hstack({symbolImage("exclamationmark.triangle.fill")
                       .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold)),
                   text(message).fontStyle(Font::of(TextStyle::footnote)).lineLimitTo(2), spacer(0)},
                  VerticalAlignment::center, 8)
        .foregroundColor(TandriPalette::danger())
        .padding(EdgeInsets{9, 12, 9, 12})
        .frame(fullWidth)
        .background(shape(Shape::roundedRectangle(14).filled(softFillColor(TandriIdentity::partner))));
}

Node KovaltEmptyState::body(ViewContext& context) const {
    // Languages other than Chinese get the English texts.
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    return contentUnavailable(chinese ? "当前无日程" : "No schedules today", "calendar",
                              chinese ? "今天没有共享日程。" : "There are no shared schedules for today.");
}

} // namespace tandri
