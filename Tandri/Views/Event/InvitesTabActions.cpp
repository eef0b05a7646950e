/*
 * Carries out the answers given on the invites tab. Each action changes the model object and saves
 * the context, and all but hiding then queue an upload that works on a copy. A failure to save
 * ends the action before its upload and puts its text in the shared error cell. Accepting does
 * more: it also creates a calendar event and a mirror of it.
 */
#include "Tandri/Views/Event/InvitesTabActions.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/EventKit/EventStoreError.h"
#include "Tandri/Model/InvitationError.h"
#include "Tandri/Model/InvitationPreviewMirror.h"
#include "Tandri/Views/Event/InvitationUploadFlag.h"

namespace tandri {

namespace {

// The two platform errors carry a text meant for users, so they are tried first. A pointer
// dynamic_cast yields null on a mismatch, and other exceptions fall through to what().
std::string localizedDescription(const std::exception& error) {
    if (const auto* storeError = dynamic_cast<const platform::eventkit::EventStoreError*>(&error))
        return storeError->localizedDescription();
    if (const auto* cloudError = dynamic_cast<const platform::cloudkit::CloudError*>(&error))
        return cloudError->localizedDescription();
    return error.what();
}

} // namespace

void InvitesTabActions::accept(const std::shared_ptr<EventInvitation>& invitation) const {
    // Tested before the calendar is touched, so a second tap on an accepted invitation creates no
    // second event.
    if (invitation->status() != InvitationStatus::pending) {
        showError(InvitationError(InvitationErrorCode::notPending));
        return;
    }
    try {
        auto& calendarAccess = screen.services->calendarAccess();
        // The order is fixed by what each step needs: the event must exist before the invitation
        // can record its identifier, and the mirror is made from both. The calendar that received
        // the event then joins the selected ones, and one save closes the sequence.
        const auto draft = InvitationService::localEventDraft(*invitation);
        const auto appCalendar = calendarAccess.ensureAppCalendar();
        const auto created = calendarAccess.saveNewEvent(draft, appCalendar);
        screen.services->invitationService().accept(*invitation, created.eventIdentifier);
        EventMirror::upsert(makeInvitationPreviewMirror(*invitation, created,
                                                        screen.settings->currentMemberID().get(),
                                                        calendar->timeZone().identifier()),
                            *screen.modelContext);
        auto selected = screen.settings->selectedCalendarIDs().get();
        selected.insert(created.calendarIdentifier);
        screen.settings->setSelectedCalendarIDs(std::move(selected));
        screen.modelContext->save();
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    // Reached only when every step above succeeded; any exception there has already returned with
    // an error.
    uploadInvitation(invitation, false);
}

void InvitesTabActions::decline(const std::shared_ptr<EventInvitation>& invitation) const {
    screen.services->invitationService().decline(*invitation);
    if (saveOrShowError())
        uploadInvitation(invitation, false);
}

void InvitesTabActions::withdraw(const std::shared_ptr<EventInvitation>& invitation) const {
    screen.services->invitationService().cancel(*invitation);
    // Passes true so that the upload flag is cleared once the cloud has the withdrawal; accepting
    // and declining ask for no such follow-up.
    if (saveOrShowError())
        uploadInvitation(invitation, true);
}

void InvitesTabActions::hide(const std::shared_ptr<EventInvitation>& invitation) const {
    invitation->archivedAt = screen.clock->now();
    // The result is ignored because nothing follows the save: hiding is not uploaded.
    saveOrShowError();
}

void InvitesTabActions::answer(const std::shared_ptr<CalendarAccessRequest>& request, bool approve) const {
    request->statusRawValue = approve ? "approved" : "declined";
    request->updatedAt = screen.clock->now();
    if (!saveOrShowError())
        return;
    // The copy is taken after the save, so the worker sends the status and time just stored and
    // does not touch the shared object.
    screen.upload(
        [answered = *request, memberID = screen.settings->currentMemberID().get()](
            CloudKitCoupleSpaceService& cloud) { cloud.saveCalendarAccessRequest(answered, memberID); },
        errorMessage);
}

bool InvitesTabActions::saveOrShowError() const {
    try {
        screen.modelContext->save();
        return true;
    } catch (const std::exception& error) {
        showError(error);
        return false;
    }
}

void InvitesTabActions::showError(const std::exception& error) const {
    errorMessage.set(localizedDescription(error));
}

void InvitesTabActions::uploadInvitation(const std::shared_ptr<EventInvitation>& invitation,
                                         bool clearsUploadFlag) const {
    // Stays empty unless the flag is to be cleared. The closure holds the invitation's shared
    // pointer, which keeps it alive until the follow-up has run.
    std::function<void()> uploaded;
    if (clearsUploadFlag)
        uploaded = [invitation, context = screen.modelContext] {
            markInvitationUploaded(*invitation, *context);
        };
    screen.upload([answered = *invitation, memberID = screen.settings->currentMemberID().get()](
                      CloudKitCoupleSpaceService& cloud) { cloud.saveInvitation(answered, memberID); },
                  errorMessage, std::move(uploaded));
}

} // namespace tandri
