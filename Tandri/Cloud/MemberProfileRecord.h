#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Model/MemberAvatar.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One profile per member in the member's own "CoupleSpace" zone. The avatar
// is stored normalised: the image bytes alone, or the letters with an
// optional background, or nothing.
inline constexpr const char* memberProfileRecordType = "MemberProfile";

// "member-profile:" and the normalised member ID.
std::string memberProfileRecordName(const std::string& memberID);

// One ID per profile in the zone, repeats dropped: the existence look-up before a save.
std::vector<platform::cloudkit::RecordID>
memberProfileRecordIDs(const std::vector<CloudKitMemberProfile>& profiles,
                       const platform::cloudkit::ZoneID& zoneID);

// The profile with owner and name normalised and the avatar normalised.
// Throws CloudKitRecordMappingError.missingField for the first of
// "ownerMemberID", "displayName" and "updatedAt" that is absent, of another
// kind or a date that is not finite; avatar fields of another kind, and a
// background that names no colour, count as absent.
CloudKitMemberProfile cloudKitMemberProfileFromRecord(const platform::cloudkit::Record& record);

// Writes only what differs from the record (see RecordWriting.h for which
// records may be given), so a profile that matches its record leaves no
// changed keys and the save skips it; "updatedAt" moves only with a change
// or when the record has none.
void applyCloudKitMemberProfileToRecord(const CloudKitMemberProfile& profile,
                                        platform::cloudkit::Record& record);

// Writes the normalised avatar's fields where they differ and removes those
// it lacks; whether anything changed.
bool applyAvatarToRecord(const std::optional<MemberAvatar>& avatar, platform::cloudkit::Record& record);

} // namespace tandri
