/*
 * Builds titled mirrors, invitations and joint events for the calendar tests, on top of the
 * plainer model helpers, so that a test states just the values it is about.
 */
#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/ModelTestSupport.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri::test_support {

// A mirror as the calendar screens read it: titled, from a shared calendar with a colour.
inline std::shared_ptr<EventMirror> sampleMirror(const std::string& id, std::string owner,
                                                 platform::Date start, platform::Date end,
                                                 std::string title = "Event", bool isAllDay = false) {
    // The last argument is derived from the id, so samples with different ids differ there too. A
    // test that needs several mirrors under one key overwrites mirrorKey afterwards.
    auto sample = mirror(id, std::move(owner), start, end, "key-" + id);
    // Tests that share "cal-home" see this mirror as shared; changing the id makes it unshared.
    sample->sourceCalendarID = "cal-home";
    sample->sourceCalendarTitle = "Home";
    sample->calendarColorHex = "#3366FF";
    sample->title = std::move(title);
    sample->isAllDay = isAllDay;
    return sample;
}

inline std::shared_ptr<EventInvitation> sampleInvitation(std::string id, std::string status,
                                                         platform::Date start, platform::Date end,
                                                         std::string title = "Dinner") {
    // The second argument is fixed to "_me", so callers vary the status, the times and the title.
    auto sample = invitation(std::move(id), "_me", std::move(status), start, end);
    sample->title = std::move(title);
    return sample;
}

inline JointScheduleEvent sampleJoint(std::string id, platform::Date start, platform::Date end,
                                      std::string title = "Dinner", bool isAllDay = false) {
    // Filled by position, so the values must stay in the order JointScheduleEvent expects. The two
    // empty ones at the end are optional.
    return JointScheduleEvent{std::move(id), std::move(title), "Kovalt",     start,
                              end,           isAllDay,         std::nullopt, std::nullopt};
}

} // namespace tandri::test_support
