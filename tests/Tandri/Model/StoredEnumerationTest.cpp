/*
 * Checks how enumerations are kept as text in model objects and in JSON. The strict path,
 * fromRawValue and JSON decoding, accepts exact case names and rejects the rest. The lenient path,
 * the source() and status() readers of the models, turns text that names no case into a fixed
 * default, so an object holding unexpected text stays readable. The setters write the exact case
 * name back into the raw field.
 */
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventVisibility.h"

#include <gtest/gtest.h>

using namespace tandri;

TEST(StoredEnumerationTest, CasesComeInDeclaredOrderAndParseExactly) {
    // The size is asserted before indexing, because a shorter list would make the element reads
    // below invalid.
    const auto visibilities = allCases<EventVisibility>();
    ASSERT_EQ(visibilities.size(), 4u);
    EXPECT_EQ(visibilities[0], EventVisibility::busyOnly);
    EXPECT_EQ(visibilities[1], EventVisibility::titleAndLocation);
    EXPECT_EQ(visibilities[2], EventVisibility::fullDetails);
    EXPECT_EQ(visibilities[3], EventVisibility::hidden);
    // Each case must survive the trip to text and back, which fails if two cases share a name or
    // one is left out of the lookup.
    for (const auto visibility : visibilities)
        EXPECT_EQ(fromRawValue<EventVisibility>(rawValue(visibility)), visibility);
    EXPECT_EQ(allCases<InvitationStatus>().size(), 4u);
    EXPECT_EQ(rawValue(InvitationStatus::canceled), "canceled");
    EXPECT_EQ(rawValue(CalendarAccessRequestStatus::approved), "approved");
    EXPECT_EQ(rawValue(CalendarAccessRequestSource::acceptedSharedZone), "acceptedSharedZone");
    // Letter case and surrounding blanks count: the text is neither trimmed nor folded before it
    // is compared.
    for (const char* text : {"BusyOnly", "busyOnly ", " busyOnly", "", "busyonly"})
        EXPECT_FALSE(fromRawValue<EventVisibility>(text).has_value()) << '"' << text << '"';
}

TEST(StoredEnumerationTest, JsonFormIsTheBareCaseNameAndUnknownNamesFail) {
    EXPECT_EQ(platform::json::Json(EventVisibility::titleAndLocation).dump(), "\"titleAndLocation\"");
    EXPECT_EQ(platform::json::parse("\"declined\"").get<InvitationStatus>(), InvitationStatus::declined);
    EXPECT_EQ(platform::json::parse("\"approved\"").get<CalendarAccessRequestStatus>(),
              CalendarAccessRequestStatus::approved);
    // A wrong name and a value that is not a string raise the same decoding error; null is not
    // read as an absent status.
    for (const char* text : {"\"Declined\"", "\"\"", "3", "null"})
        EXPECT_THROW(platform::json::parse(text).get<InvitationStatus>(), platform::json::JsonDecodingError)
            << text;
}

TEST(StoredEnumerationTest, RequestSourceReadsUnknownOrAbsentAsPrivateOwnerZone) {
    struct Case {
        std::optional<std::string> stored;
        CalendarAccessRequestSource reads;
    } cases[] = {
        {std::nullopt, CalendarAccessRequestSource::privateOwnerZone},
        {"", CalendarAccessRequestSource::privateOwnerZone},
        {"privateOwnerZone", CalendarAccessRequestSource::privateOwnerZone},
        {"LocalOutgoing", CalendarAccessRequestSource::privateOwnerZone},
        {"localOutgoing ", CalendarAccessRequestSource::privateOwnerZone},
        {"somewhere", CalendarAccessRequestSource::privateOwnerZone},
        {"localOutgoing", CalendarAccessRequestSource::localOutgoing},
        {"acceptedSharedZone", CalendarAccessRequestSource::acceptedSharedZone},
    };
    // "LocalOutgoing" and "localOutgoing " differ from a real case by one character and still fall
    // back to privateOwnerZone, so a near miss is treated like an absent value.
    for (const auto& c : cases) {
        CalendarAccessRequest request;
        request.sourceRawValue = c.stored;
        EXPECT_EQ(request.source(), c.reads) << c.stored.value_or("<absent>");
    }
}

TEST(StoredEnumerationTest, StatusTextThatNamesNoCaseReadsAsPending) {
    struct Case {
        std::string stored;
        InvitationStatus invitation;
        CalendarAccessRequestStatus request;
    } cases[] = {
        {"", InvitationStatus::pending, CalendarAccessRequestStatus::pending},
        {"Accepted", InvitationStatus::pending, CalendarAccessRequestStatus::pending},
        {"accepted", InvitationStatus::accepted, CalendarAccessRequestStatus::pending},
        {"declined", InvitationStatus::declined, CalendarAccessRequestStatus::declined},
        {"canceled", InvitationStatus::canceled, CalendarAccessRequestStatus::pending},
        {"approved", InvitationStatus::pending, CalendarAccessRequestStatus::approved},
        {"Approved", InvitationStatus::pending, CalendarAccessRequestStatus::pending},
    };
    // The same text is stored in both models because their case sets differ: "accepted" and
    // "canceled" belong to invitations, "approved" to access requests, and "declined" to both. A
    // name from the other set reads as pending.
    for (const auto& c : cases) {
        EventInvitation invitation;
        invitation.statusRawValue = c.stored;
        CalendarAccessRequest request;
        request.statusRawValue = c.stored;
        EXPECT_EQ(invitation.status(), c.invitation) << c.stored;
        EXPECT_EQ(request.status(), c.request) << c.stored;
    }
    // Writing goes through the raw field, so what is stored is the case name that the strict
    // parser accepts.
    EventInvitation invitation;
    invitation.setStatus(InvitationStatus::canceled);
    EXPECT_EQ(invitation.statusRawValue, "canceled");
    CalendarAccessRequest request;
    request.setStatus(CalendarAccessRequestStatus::declined);
    EXPECT_EQ(request.statusRawValue, "declined");
}
