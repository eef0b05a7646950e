/*
 * Lets the user choose a first and last day and passes them to the owner's callback. The dates and
 * the validation message are view state, so they last between renders. Sending checks the order of
 * the days, then calls out, and closes the sheet when the callback accepts; a refusal leaves it
 * open with the chosen dates.
 */
#include "Tandri/Views/Settings/HistoryRequestSheet.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Settings/HistoryScope.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::Date;

// Goes to the start of the day first, then back one calendar day: pairing on 10 March at 15:00
// gives 9 March at 00:00.
Date HistoryRequestSheet::latestSelectableDate(Date pairingDate, const platform::Calendar& calendar) {
    return calendar.addingDays(-1, calendar.startOfDay(pairingDate));
}

Node HistoryRequestSheet::body(ViewContext& context) const {
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    const auto dismiss = context.environment(dismissKey);
    // The initial dates only seed the state; the pickers write to it from then on.
    const auto startDate = context.state("startDate", initialStartDate);
    const auto endDate = context.state("endDate", initialEndDate);
    const auto validationMessage = context.state("validationMessage", std::optional<std::string>{});
    const Date latest = latestSelectableDate(pairingDate, *calendar);

    // The callback is copied by name because a default capture would take the view's pointer
    // instead, and the closure can outlive the view value. The dates are read when the button is
    // pressed, not when it is built.
    const auto send = [=, onSend = onSend] {
        const Date start = calendar->startOfDay(startDate.get());
        const Date afterEnd = calendar->addingDays(1, calendar->startOfDay(endDate.get()));
        // Compared with the day after the end, so a single day is valid: 5 May to 5 May compares 5
        // May with 6 May and passes, while an end of 4 May compares 5 May with 5 May and is
        // refused.
        if (!(start < afterEnd)) {
            validationMessage.set(HistoryScope::endBeforeStartMessage(language));
            return;
        }
        // Removes the message of an earlier attempt, which would otherwise stay beside dates that
        // are now in order.
        validationMessage.set(std::nullopt);
        // The dates go out as picked, without being cut to day bounds. With no callback set, the
        // sheet stays open.
        if (onSend && onSend(startDate.get(), endDate.get()))
            dismiss();
    };

    // Both pickers share the same upper limit but do not limit each other, which is why the order
    // is checked on sending.
    std::vector<Node> pickers{datePicker(chinese ? "开始日期" : "Start", startDate.binding(),
                                         DatePickerComponents::date, *calendar, latest)
                                  .accessibilityIdentifier("history-request-start"),
                              datePicker(chinese ? "结束日期" : "End", endDate.binding(),
                                         DatePickerComponents::date, *calendar, latest)
                                  .accessibilityIdentifier("history-request-end")};
    if (const auto message = validationMessage.get())
        pickers.push_back(text(*message)
                              .fontStyle(Font::of(TextStyle::caption))
                              .foregroundColor(TandriPalette::danger())
                              .accessibilityIdentifier("history-request-validation"));

    Node content =
        form({section({},
                      {text(chinese ? "你当前只能查看配对日之后的日程。如果想查看更早的日程，需要向对方申请。"
                                    : "You can currently view schedules after the pairing date. To view "
                                      "earlier schedules, send a request to your partner.")
                           .fontStyle(Font::of(TextStyle::subheadline))
                           .foregroundColor(TandriPalette::secondaryText())}),
              section({}, std::move(pickers)),
              section({}, {button(chinese ? "发送申请" : "Send Request", send)
                               .maxWidth()
                               .accessibilityIdentifier("history-request-send")})})
            .background(TandriPalette::background())
            .navigationTitled(chinese ? "申请查看配对前历史" : "Request Pre-Pairing History",
                              TitleDisplayMode::inlineTitle)
            .toolbarItem(ToolbarPlacement::topBarTrailing,
                         button(chinese ? "取消" : "Cancel", [dismiss] {
                             // Closes without calling the callback, so no request is made.
                             dismiss();
                         }).accessibilityIdentifier("history-request-cancel"));
    return navigationStack(std::move(content));
}

} // namespace tandri
