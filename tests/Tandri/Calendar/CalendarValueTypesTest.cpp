/*
 * Checks that equality and std::hash of the two calendar value types notice a change to a single
 * field: a plain copy of an event must compare and hash equal, and a copy with one field altered
 * must do neither.
 */
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Calendar/CalendarSourceEvent.h"

#include <gtest/gtest.h>

using tandri::CalendarDescriptor;
using tandri::CalendarSourceEvent;

TEST(CalendarValueTypesTest, SourceEventsDifferingInOneFieldAreDifferentValues) {
    // Initialized by position, so the values must follow the order in which the fields are
    // declared; a field inserted in the middle shifts the later ones.
    const CalendarSourceEvent event{"E1",
                                    "C1",
                                    "Home",
                                    "#FF0000",
                                    platform::Date{100},
                                    platform::Date{200},
                                    platform::Date{100},
                                    false,
                                    "Europe/Berlin",
                                    "Dinner",
                                    "Here",
                                    std::nullopt,
                                    std::nullopt,
                                    true,
                                    std::nullopt,
                                    false};
    CalendarSourceEvent detached = event;
    detached.isDetached = true;
    CalendarSourceEvent withoutLocation = event;
    withoutLocation.location.reset();

    const std::hash<CalendarSourceEvent> hash;
    EXPECT_EQ(event, CalendarSourceEvent(event));
    EXPECT_EQ(hash(event), hash(CalendarSourceEvent(event)));
    EXPECT_NE(event, detached);
    // Unequal values may share a hash in general, so this asks more than std::hash promises: it
    // fails if isDetached is left out of the hash.
    EXPECT_NE(hash(event), hash(detached));
    EXPECT_NE(event, withoutLocation);
    EXPECT_NE(hash(event), hash(withoutLocation));
}

TEST(CalendarValueTypesTest, RenamedCalendarIsAnotherValueWithTheSameID) {
    const CalendarDescriptor before{"C1", "Home", "#FF0000", true, "iCloud"};
    CalendarDescriptor after = before;
    after.title = "Family";
    EXPECT_NE(before, after);
    EXPECT_EQ(before.id, after.id);
    EXPECT_NE(std::hash<CalendarDescriptor>{}(before), std::hash<CalendarDescriptor>{}(after));
}
