/*
 * Turns a draft into a temporary mirror, compares it with the partner's events and words the first
 * overlap as a notice.
 */
#include "Tandri/Views/Calendar/CreateInviteConflictCheck.h"

#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Model/CreateInviteBuilders.h"
#include "Tandri/Model/OverlappingMirrors.h"
#include "Tandri/Settings/KovaltStrings.h"

namespace tandri {

std::optional<std::string>
CreateInviteConflictCheck::notice(const CreateInviteDraft& draft,
                                  const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                  const platform::Clock& clock) const {
    // The candidate serves this comparison alone and is not stored.
    const auto candidate = makeNewInviteCandidateMirror(draft, currentMemberID, clock, deviceTimeZone);
    const auto conflicts = overlappingMirrors(*candidate, partnerMemberID, mirrors);
    if (conflicts.empty())
        return std::nullopt;
    const EventMirror& first = *conflicts.front();
    const bool chinese = language == AppLanguage::chinese;
    // The first conflict is named, so the count passed on leaves it out: three conflicts give 2, a
    // single one gives 0.
    return KovaltStrings{language}.partnerConflictNotice(
        first.title, formatMirrorTimeRange(first, chinese, deviceLocaleIdentifier, deviceTimeZone),
        static_cast<int>(conflicts.size()) - 1);
}

} // namespace tandri
