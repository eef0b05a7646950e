/*
 * Checks the service that accepts, declines and cancels invitations. Each action first looks at
 * whether the invitation is pending, and if so writes the new status and the clock's time into the
 * object it was given. Accepting also records the local event id and returns a draft for the
 * calendar event. On an answered invitation accepting throws, while the tested decline and cancel
 * calls leave it unchanged without an error.
 */
#include "Tandri/Model/InvitationService.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::InvitationError;
using tandri::InvitationErrorCode;
using tandri::InvitationService;
using tandri::LocalCalendarEventDraft;

namespace {

struct InvitationServiceTest : ::testing::Test {
    // The service holds this same clock, which stays at Date{5000} because no test moves it. It is
    // declared before the service, since members are initialized in order of declaration.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(Date{5000});
    InvitationService service{clock};

    // The old date and event id differ from what the service writes, Date{5000} and "new-event",
    // so a test can tell a written field from an untouched one.
    std::shared_ptr<tandri::EventInvitation> invitation(std::string status) {
        auto invitation =
            tandri::test_support::invitation("I1", "_A", std::move(status), Date{100}, Date{200});
        invitation->location = "Café";
        invitation->updatedAt = Date{10};
        invitation->createdLocalEventID = "old-event";
        return invitation;
    }
};

} // namespace

TEST_F(InvitationServiceTest, AnswersMovePendingInvitationsOnly) {
    enum class Action { accept, decline, cancel };
    // Texts that name no case, such as "", "Pending" and "garbled", can be answered like
    // "pending". Cancelling is the one action that raises the upload flag.
    struct Case {
        const char* status;
        Action action;
        const char* newStatus; // nullptr: unchanged
        bool flagsUpload;
    } cases[] = {
        {"pending", Action::accept, "accepted", false},
        {"", Action::accept, "accepted", false}, // names no case: pending
        {"Pending", Action::accept, "accepted", false},
        {"pending", Action::decline, "declined", false},
        {"garbled", Action::decline, "declined", false},
        {"pending", Action::cancel, "canceled", true},
        {"accepted", Action::decline, nullptr, false},
        {"canceled", Action::decline, nullptr, false},
        {"declined", Action::cancel, nullptr, false},
        {"accepted", Action::cancel, nullptr, false},
    };
    for (const auto& c : cases) {
        auto subject = invitation(c.status);
        switch (c.action) {
        case Action::accept:
            service.accept(*subject, "new-event");
            break;
        case Action::decline:
            service.decline(*subject);
            break;
        case Action::cancel:
            service.cancel(*subject);
            break;
        }
        const std::string label =
            std::string(c.status) + " action " + std::to_string(static_cast<int>(c.action));
        // Where newStatus is null, the original text must still be there, and updatedAt must still
        // be Date{10}.
        EXPECT_EQ(subject->statusRawValue, c.newStatus ? c.newStatus : c.status) << label;
        EXPECT_EQ(subject->updatedAt, c.newStatus ? clock->now() : Date{10}) << label;
        EXPECT_EQ(subject->needsCloudKitUpload, c.flagsUpload) << label;
    }
}

TEST_F(InvitationServiceTest, AcceptRecordsTheCreatedEventAndReturnsItsDraft) {
    auto subject = invitation("pending");
    const LocalCalendarEventDraft draft = service.accept(*subject, "new-event");
    EXPECT_EQ(subject->createdLocalEventID, "new-event");
    EXPECT_EQ(draft, (LocalCalendarEventDraft{"Dinner", Date{100}, Date{200}, false, "Café", std::nullopt}));
    // The draft depends on the invitation alone, so it can be built again after accepting with the
    // same result.
    EXPECT_EQ(draft, InvitationService::localEventDraft(*subject));

    auto withoutEvent = invitation("pending");
    service.accept(*withoutEvent, std::nullopt);
    // Passing no event id clears the earlier "old-event" and does not keep it.
    EXPECT_EQ(withoutEvent->createdLocalEventID, std::nullopt);
}

TEST_F(InvitationServiceTest, AcceptingAnAnsweredInvitationThrowsAndChangesNothing) {
    auto subject = invitation("accepted");
    try {
        service.accept(*subject, "new-event");
        // Reached if accept returns normally, which would otherwise let the test pass without
        // checking the error.
        FAIL() << "accepted twice";
    } catch (const InvitationError& failure) {
        EXPECT_EQ(failure.code(), InvitationErrorCode::notPending);
        EXPECT_EQ(failure.localizedDescription(), "Only pending invitations can be accepted.");
    }
    // The pending check must come before the first write, or a refused call would leave the
    // invitation half changed.
    EXPECT_EQ(subject->statusRawValue, "accepted");
    EXPECT_EQ(subject->updatedAt, Date{10});
    EXPECT_EQ(subject->createdLocalEventID, "old-event");
}
