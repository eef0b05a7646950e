/*
 * Lays out the create-invite form and runs its send. Each run of body gathers the form's states,
 * the environment's services and the current mirrors into one CreateInviteActions; the section
 * builders read from it, and the control handlers keep copies of it or of its states. A send
 * validates the draft, looks for a conflict, stores the event, then points the calendar at it,
 * dismisses the form and posts the upload. A conflict stops the send and opens an alert, whose
 * second button starts the send again without that check.
 */
#include "Tandri/Views/Calendar/CreateInviteView.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Model/CreateInviteValidation.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Calendar/CreateInviteCalendarChoices.h"
#include "Tandri/Views/Calendar/CreateInviteConflictCheck.h"
#include "Tandri/Views/Calendar/CreateInviteErrorText.h"
#include "Tandri/Views/Calendar/CreateInviteStorage.h"
#include "Tandri/Views/Calendar/CreateInviteTimes.h"
#include "Tandri/Views/Calendar/CreateInviteUpload.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::Date;
using platform::persistence::FetchDescriptor;

namespace {

// The form's state, and the send that works on it.
struct CreateInviteActions {
    // The states act as handles: copies held by the handlers write to the same form, which is why
    // send can be const.
    State<std::string> title;
    // Start, end, all-day flag and remembered range share one state, so a change that touches
    // several of them lands as one.
    State<CreateInviteTimes> times;
    State<std::string> location;
    State<std::string> notes;
    State<std::optional<std::string>> errorMessage;
    State<std::optional<std::string>> conflictMessage;
    State<bool> isShowingConflict;
    State<bool> isSending;
    // Empty until the form appears and loads it.
    State<CreateInviteCalendarChoices> calendarChoices;
    // What the toggle says; it takes effect only while a partner is paired, see invitesPartner().
    State<bool> wantsToInvite;

    // A copy, so the handlers still have the view's bindings and services after body has returned.
    CreateInviteView view;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<const platform::Calendar> calendar;
    std::shared_ptr<platform::Clock> clock;
    std::string deviceLocale;
    DismissAction dismiss;
    // The actor and the workers are plain pointers that this struct does not own.
    platform::MainActor* actor;
    CloudCallWorkers* workers;
    // The mirrors as of the render that built this struct; the conflict check of a send works on
    // this list.
    std::vector<std::shared_ptr<EventMirror>> mirrors;

    // Having a share owner ID is what counts as paired; the same ID serves as the partner's member
    // ID in the conflict check.
    bool isPaired() const { return settings->partnerShareOwnerID().get().has_value(); }
    bool invitesPartner() const { return isPaired() && wantsToInvite.get(); }
    AppLanguage language() const { return settings->appLanguage().get(); }

    void send(bool ignoringConflicts) const {
        // The button is disabled during a send as well, but a second call that still gets through
        // must not create a second event.
        if (isSending.get())
            return;
        // A message from an earlier attempt must not stay beside the new result.
        errorMessage.set(std::nullopt);
        const CreateInviteTimes& when = times.get();
        const CreateInviteDraft draft{title.get(),   when.startDate, when.endDate,
                                      when.isAllDay, location.get(), notes.get()};
        // Taken once, so validation, conflict check and storing all agree on which kind of event
        // this is.
        const bool invites = invitesPartner();
        CreatedInviteRecords records;
        try {
            // The store validates again, but checking here first means that an empty title is
            // reported as such before any conflict alert appears.
            validateInviteDraft(draft, invites, clock->now(), *calendar);
            // An own event skips the conflict check, as does a send the user confirmed in the
            // alert.
            if (invites && !ignoringConflicts) {
                const CreateInviteConflictCheck check{settings->currentMemberID().get(),
                                                      settings->partnerShareOwnerID().get().value_or(""),
                                                      language(), deviceLocale, calendar->timeZone()};
                if (auto notice = check.notice(draft, mirrors, *clock)) {
                    // The text is set before the flag that opens the alert. Returning here leaves
                    // isSending false, so "Invite anyway" gets past the guard at the top.
                    conflictMessage.set(std::move(notice));
                    isShowingConflict.set(true);
                    return;
                }
            }
            // Set after the conflict check and reset on an error. After a success it stays set, so
            // the form being dismissed cannot send again.
            isSending.set(true);
            records = CreateInviteStorage(*view.services, *view.modelContext, *settings, clock, *calendar)
                          .store(draft, invites, calendarChoices.get().calendarID);
        } catch (const std::exception& error) {
            // The form stays open with its input, and clearing isSending enables the button for
            // another try.
            errorMessage.set(createInviteErrorText(error, language()));
            isSending.set(false);
            return;
        }
        // Day mode on the draft's start date brings the new event into view once the form is gone.
        view.selectedDate.set(draft.startDate);
        view.mode.set(CalendarMode::day);
        dismiss();
        // Posted after the dismiss, so the closing render comes first.
        actor->post([records, memberID = settings->currentMemberID().get(), context = view.modelContext,
                     workers = workers] { uploadCreatedRecords(records, memberID, *context, *workers); });
    }
};

// A control's binding onto the form's times: it reads one of them and writes
// through a change of them all.
template <class T, class Read, class Write>
Binding<T> timesBinding(const State<CreateInviteTimes>& times, Read read, Write write) {
    // Both lambdas copy the state handle, since the binding is used after this function has
    // returned.
    return Binding<T>([times, read] { return read(times.get()); },
                      [times, write](T value) {
                          // Starts from the times at the moment of the write, not those of the
                          // render, so changes made in between are kept.
                          CreateInviteTimes changed = times.get();
                          write(changed, value);
                          times.set(changed);
                      });
}

// The date and start pickers go through CreateInviteTimes, which moves the end along. The all-day
// toggle flips just its flag; the onChange handler in body then adjusts the times. The end picker
// writes its value as it is, so an end before the start is left for validation to refuse at send
// time.
Node detailsSection(const CreateInviteActions& actions, bool chinese) {
    const auto& calendar = *actions.calendar;
    const auto& times = actions.times;
    // Turns off both time pickers, because an all-day event takes its start and end from the day
    // alone.
    const bool isAllDay = times.get().isAllDay;
    const auto start = [](const CreateInviteTimes& value) { return value.startDate; };
    return section(chinese ? "详情" : "Details",
                   {textField(chinese ? "标题" : "Title", actions.title.binding()),
                    datePicker(chinese ? "日期" : "Date",
                               timesBinding<Date>(
                                   times, start,
                                   [clock = actions.clock, calendar](CreateInviteTimes& changed, Date day) {
                                       // The clock is read when the user picks a day, not when the
                                       // form was rendered.
                                       changed.moveToDay(day, clock->now(), calendar);
                                   }),
                               DatePickerComponents::date, calendar),
                    toggle(chinese ? "全天" : "All day",
                           timesBinding<bool>(
                               times, [](const CreateInviteTimes& value) { return value.isAllDay; },
                               [](CreateInviteTimes& changed, bool value) { changed.isAllDay = value; })),
                    datePicker(chinese ? "开始" : "Starts",
                               timesBinding<Date>(times, start,
                                                  [](CreateInviteTimes& changed, Date value) {
                                                      changed.moveStartTime(value);
                                                  }),
                               DatePickerComponents::hourAndMinute, calendar)
                        .disabledIf(isAllDay),
                    datePicker(chinese ? "结束" : "Ends",
                               timesBinding<Date>(
                                   times, [](const CreateInviteTimes& value) { return value.endDate; },
                                   [](CreateInviteTimes& changed, Date value) { changed.endDate = value; }),
                               DatePickerComponents::hourAndMinute, calendar)
                        .disabledIf(isAllDay),
                    textField(chinese ? "地点" : "Location", actions.location.binding()),
                    textEditor(chinese ? "备注" : "Notes", actions.notes.binding()).lineLimitTo(6)});
}

Node inviteSection(const CreateInviteActions& actions, bool chinese) {
    const SettingsStore& settings = *actions.settings;
    const std::string partner = settings.partnerDisplayName();
    // The hint gets both values because the toggle can be on with nobody paired, and then
    // invitesPartner() is still false.
    Node label = hstack({view(MemberAvatarView{settings.partnerAvatar(), partnerAvatarFallbackText(settings),
                                               TandriIdentity::partner, 36}),
                         vstack({text((chinese ? "邀请" : "Invite ") + partner)
                                     .foregroundColor(TandriPalette::primaryText())
                                     .lineLimitTo(1),
                                 text(KovaltStrings{actions.language()}.createInviteHint(
                                          actions.isPaired(), actions.invitesPartner()))
                                     .fontStyle(Font::of(TextStyle::footnote))
                                     .foregroundColor(TandriPalette::secondaryText())},
                                HorizontalAlignment::leading, 2)},
                        VerticalAlignment::center, 12);
    // The toggle has no title of its own because the label stands beside it, so the accessibility
    // label has to supply the name. Without a partner it is disabled but keeps showing the stored
    // wish.
    return section(chinese ? "邀请" : "Invite",
                   {hstack({std::move(label), spacer(),
                            toggle("", actions.wantsToInvite.binding())
                                .foregroundColor(TandriPalette::ink())
                                .disabledIf(!actions.isPaired())
                                .accessibilityLabel((chinese ? "邀请" : "Invite ") + partner)
                                .accessibilityIdentifier("create-invite-partner-toggle")})});
}

// Gives one of three results: a fixed line for a shared event, a picker for an own event, or
// nothing when there is no calendar to pick.
std::optional<Node> calendarSection(const CreateInviteActions& actions, bool chinese) {
    const std::string heading = chinese ? "日历" : "Calendar";
    // There is no picker here because a shared event does not use the user's choice: the store
    // passes no calendar ID for invitations.
    if (actions.invitesPartner())
        return section("",
                       {hstack({text(heading), spacer(),
                                text(appCalendarTitle).foregroundColor(TandriPalette::secondaryText())}),
                        text(chinese ? "共同日程都放在「Kovalt」日历里，TA 接受后也会建在 TA 的这个日历里。"
                                     : "Events you do together live in the Kovalt calendar, on both your "
                                       "devices.")
                            .fontStyle(Font::of(TextStyle::footnote))
                            .foregroundColor(TandriPalette::secondaryText())});
    const auto& choices = actions.calendarChoices.get().choices;
    // Without choices the section is left out; a send then passes no calendar ID.
    if (choices.empty())
        return std::nullopt;
    std::vector<PickerOption> options;
    // The picker works with IDs and shows titles, so two calendars of the same name remain
    // distinct.
    for (const auto& choice : choices)
        options.push_back({choice.id, choice.title});
    // A copy of the handle for the binding's lambdas, which run after this function has returned.
    const auto calendarChoices = actions.calendarChoices;
    return section(
        "", {picker(heading,
                    Binding<std::string>(
                        [calendarChoices] { return calendarChoices.get().calendarID.value_or(""); },
                        [calendarChoices](std::string id) {
                            // The list and the selected ID share one state, so the whole value is
                            // copied, given the new ID and set back; the list stays as loaded.
                            CreateInviteCalendarChoices changed = calendarChoices.get();
                            changed.calendarID = std::move(id);
                            calendarChoices.set(changed);
                        }),
                    std::move(options))
                 .accessibilityIdentifier("create-invite-calendar-picker"),
             text(chinese ? "日程会建在你的这个日历里。" : "The event is added to this calendar of yours.")
                 .fontStyle(Font::of(TextStyle::footnote))
                 .foregroundColor(TandriPalette::secondaryText())});
}

// Stands below the form instead of in it, so an error message appears right above the button that
// caused it.
Node sendBar(const CreateInviteActions& actions, bool chinese) {
    std::vector<Node> rows;
    if (const auto& message = actions.errorMessage.get())
        rows.push_back(text(*message)
                           .fontStyle(Font::of(TextStyle::footnote))
                           .foregroundColor(TandriPalette::danger())
                           .accessibilityIdentifier("create-invite-error"));
    // The button's wording follows invitesPartner(), the same test send uses, so it names what a
    // tap will do.
    const bool invites = actions.invitesPartner();
    // An ordinary tap passes false and so runs the conflict check each time, even if an earlier
    // conflict was waved through.
    rows.push_back(button(invites ? (chinese ? "发送邀请" : "Send Invite")
                                  : (chinese ? "添加到日历" : "Add to Calendar"),
                          [actions] { actions.send(false); })
                       .buttonStyled(TandriPrimaryButtonStyle{})
                       .disabledIf(actions.isSending.get())
                       .accessibilityIdentifier("create-invite-send-button"));
    return vstack(std::move(rows), HorizontalAlignment::center, 8)
        .padding(EdgeInsets{12, 20, 12, 20})
        .background(TandriPalette::background());
}

} // namespace

Node CreateInviteView::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    // The code below dereferences all three, so without any one of them the view stays empty.
    if (!settings || !modelContext || !services)
        return Node{};
    const auto calendar = viewCalendar(context);
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    const auto clock = context.mainActor().clock();
    // Aggregate initialization: the values must stand in the order in which CreateInviteActions
    // declares its members. Several neighbours share a type, so two swapped strings would compile
    // and mix up the fields.
    const CreateInviteActions actions{
        context.state("title", std::string()),
        context.state("times", CreateInviteTimes::initial(selectedDate.get(), clock->now(), *calendar)),
        context.state("location", std::string()),
        context.state("notes", std::string()),
        context.state("errorMessage", std::optional<std::string>()),
        context.state("conflictMessage", std::optional<std::string>()),
        context.state("isShowingConflict", false),
        context.state("isSending", false),
        context.state("calendarChoices", CreateInviteCalendarChoices{}),
        context.state("wantsToInvite", true),
        *this,
        settings,
        calendar,
        clock,
        context.environment(localeKey),
        context.environment(dismissKey),
        &context.mainActor(),
        context.environment(cloudCallWorkersKey),
        liveQuery(context, *modelContext, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate))};
    // Watches the flag alone. The handler changes the times but leaves the flag as it is, so its
    // own write does not set it off again. Moving the date while all-day is on does not pass
    // through here; moveToDay adjusts the span itself.
    context.onChange<bool>("isAllDay", actions.times.get().isAllDay,
                           [actions](const bool&, const bool& isOn) {
                               // Reads the times afresh, since the copy captured at render time
                               // may lack the newest edit.
                               CreateInviteTimes changed = actions.times.get();
                               changed.applyAllDayChange(isOn, actions.clock->now(), *actions.calendar);
                               actions.times.set(changed);
                           });

    std::vector<Node> sections{detailsSection(actions, chinese), inviteSection(actions, chinese)};
    // The builder may return nothing, and the form then has two sections.
    if (auto third = calendarSection(actions, chinese))
        sections.push_back(std::move(*third));
    const bool invites = actions.invitesPartner();
    const bool isSending = actions.isSending.get();
    Node content =
        vstack({form(std::move(sections)), sendBar(actions, chinese)}, HorizontalAlignment::center, 0)
            .background(TandriPalette::background());
    // Laid over the form and the send bar together; Cancel in the toolbar is disabled for the same
    // time.
    if (isSending)
        content = std::move(content).overlay(progressView()
                                                 .padding(18)
                                                 .background(Color::secondarySystemBackground())
                                                 .clip(Shape::roundedRectangle(8)));
    const auto dismiss = actions.dismiss;
    // A local copy for the onAppear handler, which would otherwise have to capture this and rely
    // on the view object still existing.
    const auto services = this->services;
    // The title switches between invite and event together with the button's text. In the conflict
    // alert, Cancel has no action and leaves the form as it was, while the other button repeats
    // the send with the check turned off.
    return navigationStack(
        std::move(content)
            .navigationTitled(invites ? (chinese ? "新建邀请" : "New Invite")
                                      : (chinese ? "新建日程" : "New Event"),
                              TitleDisplayMode::inlineTitle)
            .toolbarItem(ToolbarPlacement::topBarLeading,
                         button(chinese ? "取消" : "Cancel", [dismiss] { dismiss(); }).disabledIf(isSending))
            .present(alert(chinese ? "日程冲突" : "Schedule conflict", actions.isShowingConflict.binding(),
                           {AlertButton{chinese ? "取消" : "Cancel", ButtonRole::cancel, {}},
                            AlertButton{chinese ? "仍然邀请" : "Invite anyway", ButtonRole::none,
                                        [actions] { actions.send(true); }}},
                           actions.conflictMessage.get().value_or("")))
            .onAppearDo([calendarChoices = actions.calendarChoices, services, settings] {
                // Loaded on appearing, not in body: loading on each render would query the
                // calendar store every time and replace the calendar the user picked with the
                // preselected one.
                calendarChoices.set(CreateInviteCalendarChoices::load(services->calendarAccess(), *settings));
            }));
}

} // namespace tandri
