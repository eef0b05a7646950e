/*
 * Attaches the tab's sheets to its content, each driven by an optional state cell that other parts
 * of the tab fill. The header's buttons set the sheet kind and the main area's taps set the
 * selected event or joint event. The content closures run after this function has returned, so
 * they hold cells and shared pointers by value.
 */
#include "Tandri/Views/Calendar/CalendarTabSheets.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/CreateInviteView.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"
#include "Tandri/Views/ScreenEnvironment.h"

namespace tandri {

using namespace platform::ui;

Node presentingCalendarTabSheets(Node content, const CalendarTabState& state,
                                 const std::shared_ptr<const CalendarTabDependencies>& dependencies,
                                 const std::shared_ptr<SettingsStore>& settings,
                                 const FetchedObjects<EventInvitation>& invitations,
                                 std::function<void()> reloadLocalDisplayMirrors) {
    const auto deps = dependencies;
    const auto jointInvitation =
        [invitations](const JointScheduleEvent& joint) -> std::shared_ptr<EventInvitation> {
        // Searches the invitations fetched for this drawing; a joint event carries the id of its
        // invitation.
        for (const auto& invitation : *invitations)
            if (invitation->id == joint.id)
                return invitation;
        return nullptr;
    };
    return std::move(content)
        .present(sheet<CalendarSheet>(
            state.activeCalendarSheet.binding(),
            [](const CalendarSheet& sheet) { return calendarSheetID(sheet); },
            [selectedDate = state.selectedDate, mode = state.mode, deps](const CalendarSheet& sheet) {
                // Whatever is not the date picker opens the invite form, so a new kind of sheet
                // needs its own branch here.
                if (sheet == CalendarSheet::datePicker)
                    return view(HierarchicalDatePickerSheet{selectedDate.binding(), mode.binding()});
                // These pointers lead to objects that the dependencies refer to and that outlive
                // the tab, not into the dependencies struct itself.
                return view(CreateInviteView{selectedDate.binding(), mode.binding(), &deps->modelContext,
                                             &deps->sync.services});
            },
            std::move(reloadLocalDisplayMirrors)))
        .present(sheet<std::shared_ptr<EventMirror>>(
            state.selectedEvent.binding(),
            [](const std::shared_ptr<EventMirror>& event) { return event->id; },
            [deps, settings](const std::shared_ptr<EventMirror>& event) {
                return withScreenEnvironment(view(EventDetailView{event}), deps->sync, *settings,
                                             deps->modelContext);
            }))
        .present(sheet<JointScheduleEvent>(
            state.selectedJointEvent.binding(), [](const JointScheduleEvent& joint) { return joint.id; },
            [jointInvitation, deps, settings](const JointScheduleEvent& joint) {
                const auto invitation = jointInvitation(joint);
                // The invitation can be absent from the fetched list; an empty node then stands in
                // for the detail view, which is never built with a null invitation.
                return invitation ? withScreenEnvironment(view(JointEventDetailView{joint, invitation}),
                                                          deps->sync, *settings, deps->modelContext)
                                  : Node{};
            }));
}

} // namespace tandri
