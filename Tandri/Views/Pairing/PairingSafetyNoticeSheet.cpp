/*
 * Shows a short notice about the shared iCloud data with a single Continue button. The text
 * depends only on the app language, and the button passes the presenter's callback through the
 * sheet's answer helper. Interactive dismissal is turned off, so the notice is left by answering
 * it.
 */
#include "Tandri/Views/Pairing/PairingSafetyNoticeSheet.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"
#include "Tandri/Views/Pairing/SheetAnswer.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

std::string noticeText(AppLanguage language) {
    // Taken from the recovery sheet and not typed again, so the choice quoted here matches the
    // title the user will meet after a reinstall, in either language.
    const std::string keep = ExistingICloudDataRecoverySheet::keepTitle(language);
    if (language == AppLanguage::chinese)
        return "Tandri 的 iCloud 共享数据与本地日历是隔离的，存放在你自己的 iCloud 里。如果以后删除并重装了 "
               "App，首次启动时选择「" +
               keep +
               "」，配对、评论和邀请都会回来。删除 Tandri 的 iCloud 数据不会删除系统日历中的原始日历或事件。";
    return "Tandri' iCloud sharing data is separate from your local calendars and lives in your own iCloud. "
           "If you "
           "ever delete and reinstall the app, choose \u201c" +
           keep +
           "\u201d on first launch and your pairing, comments and invitations come back. Deleting Tandri "
           "iCloud "
           "data never deletes your original calendars or events in the system Calendar app.";
}

} // namespace

Node PairingSafetyNoticeSheet::body(ViewContext& context) const {
    const AppLanguage language = viewLanguage(context);
    // Taken from the context while the body is built, then used to wrap onAcknowledge as the
    // button's action.
    const SheetAnswer answer = SheetAnswer::in(context);
    const bool chinese = language == AppLanguage::chinese;
    return navigationStack(
               form({section("", {text(noticeText(language)).foregroundColor(Color::secondary())}),
                     section("", {button(text(chinese ? "继续" : "Continue").maxWidth(),
                                         answer(onAcknowledge))})})
                   .navigationTitled(chinese ? "关于你的 iCloud 数据" : "About Your iCloud Data",
                                     TitleDisplayMode::inlineTitle))
        .interactiveDismissDisabledIf();
}

} // namespace tandri
