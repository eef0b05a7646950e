/*
 * Checks how a list of calendar access requests and a pairing day turn into settings texts, a
 * suggested history range and a refusal for a newly asked range. Tests add requests in whole days,
 * both ends included, and the fixture stores them with an exclusive end, so ranges that touch
 * share one instant. Each call to scope() builds a fresh value from the current list, so it has to
 * be called again after an add. Dates are midnights in Berlin, and the calendar passed in uses the
 * same zone.
 */
#include "Tandri/Views/Settings/HistoryScope.h"

#include "Platform/EventKit/EventKitTestSupport.h"
#include "Tandri/Settings/KovaltStrings.h"

#include <gtest/gtest.h>

using namespace tandri;
using platform::Date;

namespace {

// Written as a reader would say it; add() converts the last day to the exclusive end that a
// request stores.
struct Days {
    int fromMonth, fromDay, toMonth, toDay; // both days included
};

class HistoryScopeTest : public ::testing::Test {
protected:
    // Midnight in Berlin, in winter.
    static Date day(int month, int dayOfMonth) {
        // Berlin is one hour ahead of UTC in winter, so day(3, 1) is 28 February 23:00 UTC. The
        // fixed hour holds only until summer time starts at the end of March; later dates would
        // miss midnight.
        return eventkit_test::utc(2025, static_cast<unsigned>(month), static_cast<unsigned>(dayOfMonth))
            .addingSeconds(-3600);
    }
    // The list size supplies both the id and createdAt, so a request added later is also newer.
    // Days {1, 30, 2, 28} are stored as 30 January up to, but not including, 1 March. Requests run
    // from Alice to Bob, the direction that sharingScopeText(false, "_bob") asks about.
    void add(Days days, const std::string& status) {
        requests.push_back(std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.id = "r" + std::to_string(requests.size()),
                                  .requesterMemberID = "_alice",
                                  .ownerMemberID = "_bob",
                                  .requestedStartDate = day(days.fromMonth, days.fromDay),
                                  .requestedEndDate = calendar->addingDays(1, day(days.toMonth, days.toDay)),
                                  .statusRawValue = status,
                                  .createdAt = Date{static_cast<double>(requests.size())},
                                  .sourceRawValue = "localOutgoing"}));
    }
    // Fixes the pairing day at 1 March, so history means the days up to 28 February.
    HistoryScope scope(AppLanguage language = AppLanguage::english) const {
        return {requests, "_alice", "_bob", day(3, 1), language, calendar};
    }
    std::string formatted(Date date, AppLanguage language = AppLanguage::english) const {
        return KovaltStrings{language}.formattedDay(date, calendar->timeZone());
    }

    std::shared_ptr<const platform::Calendar> calendar =
        std::make_shared<const platform::Calendar>(*platform::TimeZone::named("Europe/Berlin"));
    std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
};

TEST_F(HistoryScopeTest, WithoutApprovalsTheSuggestionIsTheThirtyDaysBeforeThePairingDay) {
    // Two days of January and 28 of February make the thirty. The argument, 5 March, does not move
    // the range, which ends the day before pairing.
    EXPECT_EQ(scope().suggestedHistoryRange(day(3, 5)), (PairingHistoryRequestRange{day(1, 30), day(2, 28)}));
    EXPECT_EQ(scope().sharingScopeText(false, "_bob"), "After pairing date");
    EXPECT_EQ(scope().historyAuthorizationText(), "Request required");
    EXPECT_EQ(scope(AppLanguage::chinese).historyAuthorizationText(), "需要申请");
}

TEST_F(HistoryScopeTest, AnApprovalReachingThePairingDayMovesTheTextsAndTheNextSuggestion) {
    // The stored exclusive end is 1 March, the pairing day itself, so no day is left uncovered
    // between the approval and pairing.
    add({1, 30, 2, 28}, "approved");
    EXPECT_EQ(scope().sharingScopeText(false, "_bob"), "After " + formatted(day(1, 30)));
    EXPECT_EQ(scope(AppLanguage::chinese).sharingScopeText(false, "_bob"),
              formatted(day(1, 30), AppLanguage::chinese) + "之后");
    EXPECT_EQ(scope().historyAuthorizationText(), "Authorized from " + formatted(day(1, 30)));
    // The next suggestion continues backwards from the approval: it starts on 30 January, so the
    // new range ends on the 29th.
    EXPECT_EQ(scope().suggestedHistoryRange(day(3, 5)).end, day(1, 29));
    // Approvals of the user's own history are the other direction.
    EXPECT_EQ(scope().sharingScopeText(true, std::nullopt), "After pairing date");
}

TEST_F(HistoryScopeTest, AnApprovalWithAGapCountsOnlyOnceTheGapIsClosed) {
    // This approval stops at 11 January, exclusive, and leaves the rest of January and February
    // uncovered, so it does not count yet.
    add({1, 1, 1, 10}, "approved");
    EXPECT_EQ(scope().sharingScopeText(false, "_bob"), "After pairing date");
    EXPECT_EQ(scope().historyAuthorizationText(), "Request required");
    // Starts exactly where the first one ends and reaches 1 March. The two join into one stretch,
    // and the texts go back to 1 January rather than to the 11th.
    add({1, 11, 2, 28}, "approved");
    EXPECT_EQ(scope().sharingScopeText(false, "_bob"), "After " + formatted(day(1, 1)));
    EXPECT_EQ(scope().historyAuthorizationText(), "Authorized from " + formatted(day(1, 1)));
}

TEST_F(HistoryScopeTest, WithoutAPairingDateNothingIsAuthorized) {
    add({1, 30, 2, 28}, "approved");
    // Changes a local scope, so the same approval that counts in the test above is seen here
    // without a pairing day to reach.
    auto noDate = scope();
    noDate.pairingDate.reset();
    EXPECT_EQ(noDate.sharingScopeText(false, "_bob"), "After pairing date");
    EXPECT_EQ(noDate.historyAuthorizationText(), "Request required");
}

TEST_F(HistoryScopeTest, TheSummaryNamesTheLatestOwnRequestAndItsStatus) {
    EXPECT_EQ(scope().latestHistoryRequestSummary(), std::nullopt);
    // The last row is a status that is none of the known words; it reads as pending instead of
    // failing or leaving the summary empty.
    const struct {
        const char* status;
        const char* english;
        const char* chinese;
    } cases[] = {{"approved", "Approved", "已同意"},
                 {"declined", "Declined", "已拒绝"},
                 {"pending", "Pending", "待处理"},
                 {"withdrawn?", "Pending", "待处理"}};
    for (const auto& c : cases) {
        requests.clear();
        // An older approved request, with createdAt 0 against 1 for the next, so a summary that
        // picked the first entry would show the wrong dates.
        add({1, 1, 1, 3}, "approved");
        add({2, 10, 2, 12}, c.status);
        const std::string range = KovaltStrings{}.abbreviatedDate(day(2, 10), calendar->timeZone()) + " - " +
                                  KovaltStrings{}.abbreviatedDate(day(2, 12), calendar->timeZone());
        EXPECT_EQ(scope().latestHistoryRequestSummary(), "Requested " + range + " · " + c.english)
            << c.status;
        EXPECT_NE(scope(AppLanguage::chinese).latestHistoryRequestSummary()->find(c.chinese),
                  std::string::npos);
    }
}

TEST_F(HistoryScopeTest, ARequestIsRefusedOnlyWhereItRepeatsOrOverlapsWhatIsThere) {
    const std::string authorized = "This range is already authorized.";
    const std::string overlapsAuthorized = "This range overlaps authorized history. Please adjust the dates.";
    const std::string overlapsRequest = "This range overlaps an existing request. Please adjust the dates.";
    // Approvals are judged as a merged whole: 10 to 20 February fits neither touching approval
    // alone but lies inside both together. Touching is no overlap, as a range ending 31 January
    // has the exclusive end 1 February, where the approval starts; one more day shares 1 February
    // and is refused. A pending request blocks an equal range, a declined one does not.
    const struct {
        const char* name;
        std::vector<std::pair<Days, const char*>> stored;
        Days asked;
        std::optional<std::string> refusal;
    } cases[] = {
        {"single day", {}, {2, 3, 2, 3}, std::nullopt},
        {"end before start", {}, {2, 4, 2, 3}, "End date must be after start date."},
        {"inside an approval", {{{2, 1, 2, 28}, "approved"}}, {2, 5, 2, 9}, authorized},
        {"across touching approvals",
         {{{2, 1, 2, 14}, "approved"}, {{2, 15, 2, 28}, "approved"}},
         {2, 10, 2, 20},
         authorized},
        {"touching an approval", {{{2, 1, 2, 14}, "approved"}}, {1, 15, 1, 31}, std::nullopt},
        {"one day into an approval", {{{2, 1, 2, 14}, "approved"}}, {1, 15, 2, 1}, overlapsAuthorized},
        {"equal to a pending request", {{{1, 5, 1, 9}, "pending"}}, {1, 5, 1, 9}, overlapsRequest},
        {"equal to a declined request", {{{1, 5, 1, 9}, "declined"}}, {1, 5, 1, 9}, std::nullopt},
    };
    for (const auto& c : cases) {
        requests.clear();
        for (const auto& [days, status] : c.stored)
            add(days, status);
        // The clock times show that whole days are compared. For the single day, 3 February, the
        // start is 15:00 and the end 09:00, so comparing instants would wrongly find the end
        // before the start.
        EXPECT_EQ(scope().refusalFor(day(c.asked.fromMonth, c.asked.fromDay).addingSeconds(3600 * 15),
                                     day(c.asked.toMonth, c.asked.toDay).addingSeconds(3600 * 9)),
                  c.refusal)
            << c.name;
    }
}

} // namespace
