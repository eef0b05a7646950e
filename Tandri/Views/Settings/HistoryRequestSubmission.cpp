/*
 * Checks a requested range, stores it as a pending request and then starts its upload. Refusals go
 * to the request message and storage errors to the error message. Success means stored locally,
 * whatever becomes of the upload.
 */
#include "Tandri/Views/Settings/HistoryRequestSubmission.h"

#include "Platform/Foundation/Uuid.h"

namespace tandri {

bool HistoryRequestSubmission::submit(platform::Date start, platform::Date end) const {
    // Both are cleared first, so the outcome of an earlier attempt does not stand next to this
    // one.
    state.errorMessage.set(std::nullopt);
    state.accessRequestMessage.set(std::nullopt);
    if (const auto refusal = scope.refusalFor(start, end)) {
        state.accessRequestMessage.set(*refusal);
        return false;
    }
    const auto& settings = *screen.settings;
    const platform::Date createdAt = screen.clock->now();
    // The end is stored exclusively: 1 to 3 May becomes 1 May 00:00 to 4 May 00:00. The fallback
    // owner matches the one the history scope uses, so later checks can find this request.
    const auto request = std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = platform::makeUuidString(),
                              .requesterMemberID = settings.currentMemberID().get(),
                              .ownerMemberID = settings.partnerShareOwnerID().get().value_or("partner"),
                              .requestedStartDate = scope.calendar->startOfDay(start),
                              .requestedEndDate = scope.startOfNextDay(end),
                              .statusRawValue = "pending",
                              .createdAt = createdAt,
                              .updatedAt = screen.clock->now(),
                              .sourceRawValue = "localOutgoing"});
    // Saved before uploading; if storing throws, nothing is sent.
    try {
        screen.modelContext->insert(request);
        screen.modelContext->save();
    } catch (const std::exception& error) {
        state.errorMessage.set(error.what());
        return false;
    }
    state.accessRequestMessage.set(scope.language == AppLanguage::chinese ? "申请已发送。" : "Request sent.");
    upload(request);
    return true;
}

void HistoryRequestSubmission::upload(const std::shared_ptr<CalendarAccessRequest>& request) const {
    // Captures copies of the request and member ID, so the upload does not depend on the stored
    // object staying unchanged.
    screen.upload(
        [asked = *request, memberID = screen.settings->currentMemberID().get()](
            CloudKitCoupleSpaceService& cloud) { cloud.saveCalendarAccessRequest(asked, memberID); },
        state.errorMessage);
}

} // namespace tandri
