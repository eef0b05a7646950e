#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri::test_support {

inline std::shared_ptr<EventMirror> sampleMirror(std::string id, std::string owner, platform::Date start,
                                                 platform::Date end, std::string title = "Event",
                                                 bool isAllDay = false) {
    auto mirror = std::make_shared<EventMirror>();
    mirror->id = id;
    mirror->mirrorKey = "key-" + id;
    mirror->ownerMemberID = std::move(owner);
    mirror->sourceCalendarID = "cal-home";
    mirror->sourceCalendarTitle = "Home";
    mirror->calendarColorHex = "#3366FF";
    mirror->title = std::move(title);
    mirror->startDate = start;
    mirror->endDate = end;
    mirror->isAllDay = isAllDay;
    return mirror;
}

inline std::shared_ptr<EventInvitation> sampleInvitation(std::string id, std::string status,
                                                         platform::Date start, platform::Date end,
                                                         std::string title = "Dinner") {
    auto invitation = std::make_shared<EventInvitation>();
    invitation->id = std::move(id);
    invitation->creatorMemberID = "_me";
    invitation->inviteeMemberID = "_partner";
    invitation->title = std::move(title);
    invitation->startDate = start;
    invitation->endDate = end;
    invitation->statusRawValue = std::move(status);
    return invitation;
}

inline JointScheduleEvent sampleJoint(std::string id, platform::Date start, platform::Date end,
                                      std::string title = "Dinner", bool isAllDay = false) {
    return JointScheduleEvent{std::move(id), std::move(title), "Kovalt",     start,
                              end,           isAllDay,         std::nullopt, std::nullopt};
}

} // namespace tandri::test_support
