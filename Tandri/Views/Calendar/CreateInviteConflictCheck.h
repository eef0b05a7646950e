#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Model/CreateInviteDraft.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Settings/AppLanguage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Whose events an invitation must not collide with, and how to say it.
struct CreateInviteConflictCheck {
    std::string currentMemberID;
    std::string partnerMemberID;
    AppLanguage language = AppLanguage::english;
    std::string deviceLocaleIdentifier;
    platform::TimeZone deviceTimeZone = platform::TimeZone::gmt();

    // The notice naming the partner's earliest live event that overlaps the
    // draft, with the count of the others; none without a conflict.
    std::optional<std::string> notice(const CreateInviteDraft& draft,
                                      const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                      const platform::Clock& clock) const;
};

} // namespace tandri
