/*
 * Matches calendars between devices by source and title, since IDs belong to one device. The tests
 * share one device list and check the lookup, the unmatched references and the merge of a new
 * selection into earlier references.
 */
#include "Tandri/Settings/CalendarReferenceMatching.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

CalendarDescriptor calendar(std::string id, std::string source, std::string title) {
    return CalendarDescriptor{std::move(id), std::move(title), "#FF0000", true, std::move(source)};
}

// Two calendars share iCloud/Work, so that reference is ambiguous; "h" needs trimming before it
// matches, and "blank" has no title left after trimming.
const std::vector<CalendarDescriptor> device{
    calendar("w1", "iCloud", "Work"),  calendar("w2", "iCloud", "Work"), calendar("h", " iCloud ", "Home\n"),
    calendar("blank", "iCloud", "  "), calendar("g", "Google", "Gym"),
};

TEST(CalendarReferenceMatchingTest, OnlyAReferenceHeldByExactlyOneCalendarMatches) {
    const auto unique = uniqueCalendarsByReference(device);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique.at({"iCloud", "Home"}).id, "h");
    EXPECT_EQ(unique.at({"Google", "Gym"}).id, "g");

    const std::set<CalendarReference> references{{"iCloud", "Work"}, {"iCloud", "Home"}, {"Other", "Trip"}};
    EXPECT_EQ(calendarIDsForReferences(references, device), std::set<std::string>{"h"});
    // "Trip" has no calendar and "Work" has two, so both are unmatched; "Other" sorts before
    // "iCloud" because capitals come first.
    EXPECT_EQ(findUnmatchedCalendarReferences(references, device),
              (std::vector<CalendarReference>{{"Other", "Trip"}, {"iCloud", "Work"}}));
}

TEST(CalendarReferenceMatchingTest, ThisDevicesSelectionDecidesOnlyForCalendarsItCanIdentify) {
    const std::set<CalendarReference> previous{{"iCloud", "Work"}, {"iCloud", "Home"}, {"Other", "Trip"}};
    // Home is identifiable and unselected, so it goes; Gym is added; Work and Trip stay because
    // this device can't decide them.
    EXPECT_EQ(relayedCalendarReferencesForSelection(previous, {"g", "w1", "blank"}, device),
              (std::set<CalendarReference>{{"Google", "Gym"}, {"Other", "Trip"}, {"iCloud", "Work"}}));
    EXPECT_EQ(relayedCalendarReferencesForSelection({}, {}, device), std::set<CalendarReference>{});
}

TEST(CalendarReferenceMatchingTest, ReferencesCompareCanonically) {
    // "é" composed and decomposed name the same calendar.
    const std::vector<CalendarDescriptor> calendars{calendar("c", "iCloud", "Caf\u00e9")};
    EXPECT_EQ(calendarIDsForReferences({{"iCloud", "Cafe\u0301"}}, calendars), std::set<std::string>{"c"});
    EXPECT_LT((CalendarReference{"A", "z"}), (CalendarReference{"B", "a"}));
    EXPECT_LT((CalendarReference{"A", "a"}), (CalendarReference{"A", "b"}));
}

} // namespace
} // namespace tandri
