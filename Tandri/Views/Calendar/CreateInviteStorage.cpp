/*
 * Writes one send to the calendar and to the local store, and undoes it if a later step fails. The
 * calendar event comes first because the mirror and the invitation are built from it or point to
 * it. The records returned are what the upload then works from. The draft is checked before the
 * first write, so a rejected draft leaves nothing to undo.
 */
#include "Tandri/Views/Calendar/CreateInviteStorage.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Model/CreateInviteBuilders.h"
#include "Tandri/Model/CreateInviteValidation.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncLocalStore.h"

namespace tandri {

namespace {

const platform::Logger& createInviteLogger() {
    // Built on first use and then shared; initialization of a function-local static is
    // thread-safe.
    static const platform::Logger logger(platform::ProcessInfo::current().bundleIdentifier, "CreateInvite");
    return logger;
}

void logFailedTakeBack(const std::string& what, const std::exception& error) {
    createInviteLogger().error("createInvite could not remove the " + what +
                               " of a failed send: " + platform::escapedForLog(error.what()));
}

} // namespace

CreateInviteStorage::CreateInviteStorage(AppServices& services,
                                         platform::persistence::ModelContext& modelContext,
                                         SettingsStore& settings,
                                         std::shared_ptr<const platform::Clock> clock,
                                         platform::Calendar calendar)
    : services_(services), modelContext_(modelContext), settings_(settings), clock_(std::move(clock)),
      calendar_(std::move(calendar)) {}

CreatedInviteRecords CreateInviteStorage::store(const CreateInviteDraft& draft, bool invitesPartner,
                                                const std::optional<std::string>& calendarID) {
    const LocalCalendarEventDraft event =
        validateInviteDraft(draft, invitesPartner, clock_->now(), calendar_);
    CreatedInviteRecords records;
    // Outside the try block: if this throws, there is no event to take back. An invitation passes
    // no calendar, so the user's picked calendar counts for own events alone.
    records.calendarEvent =
        services_.calendarAccess().createEvent(event, invitesPartner ? std::nullopt : calendarID);
    const std::string& memberID = settings_.currentMemberID().get();
    // Tells takeBack whether its removals must be saved as well, or whether dropping the records
    // from the context is enough.
    bool recordsWereSaved = false;
    try {
        records.mirror =
            makeDraftPreviewMirror(draft, records.calendarEvent, memberID, calendar_.timeZone().identifier(),
                                   invitesPartner, clock_->now(), calendar_);
        // Fetched inside the try block, so a failure here also takes the calendar event back.
        records.cloudService = services_.cloudKitService();
        if (invitesPartner) {
            records.invitation =
                makeInvitationFromDraft(draft, memberID, settings_.partnerShareOwnerID().get().value_or(""),
                                        clock_->now(), *clock_, calendar_);
            // Ties the invitation to the event just created, and marks it for upload until the
            // cloud has it.
            records.invitation->createdLocalEventID = records.calendarEvent.eventIdentifier;
            records.invitation->needsCloudKitUpload = true;
            modelContext_.insert(records.invitation);
        }
        SyncLocalStore::upsertMirrors({records.mirror}, modelContext_);
        recordsWereSaved = true;
        // The event's calendar joins the selected ones, which are also the ones the form offers
        // for own events.
        auto calendarIDs = settings_.selectedCalendarIDs().get();
        calendarIDs.insert(records.calendarEvent.calendarIdentifier);
        settings_.setSelectedCalendarIDs(std::move(calendarIDs));
        modelContext_.save();
    } catch (...) {
        // The mirror and the invitation may still be null here, depending on which step threw.
        takeBack(records.calendarEvent, records.mirror, records.invitation, recordsWereSaved);
        throw;
    }
    // Remembered after the save has succeeded, and for own events alone; the form preselects this
    // calendar next time.
    if (!invitesPartner)
        settings_.setLastOwnEventCalendarID(records.calendarEvent.calendarIdentifier);
    return records;
}

// The records and the calendar event are undone in separate try blocks, so a failure with the
// first does not keep the event in the calendar. Failures are logged, so that the caller can
// rethrow the error that caused the take-back.
void CreateInviteStorage::takeBack(const CreatedCalendarEvent& calendarEvent,
                                   const std::shared_ptr<EventMirror>& mirror,
                                   const std::shared_ptr<EventInvitation>& invitation,
                                   bool recordsWereSaved) noexcept {
    try {
        // An upsert that wrote onto a stored mirror left this one untracked.
        if (invitation && invitation->modelState.hasContext())
            modelContext_.remove(invitation);
        if (mirror && mirror->modelState.hasContext())
            modelContext_.remove(mirror);
        if (recordsWereSaved)
            modelContext_.save();
    } catch (const std::exception& error) {
        logFailedTakeBack("records", error);
    }
    try {
        auto& store = services_.calendarAccess().eventStore();
        // The event is looked up again by its identifier; if it is already gone, there is nothing
        // to remove.
        if (const auto event = store.eventWithIdentifier(calendarEvent.eventIdentifier))
            store.removeEvent(*event, platform::eventkit::Span::thisEvent);
    } catch (const std::exception& error) {
        logFailedTakeBack("calendar event", error);
    }
}

} // namespace tandri
