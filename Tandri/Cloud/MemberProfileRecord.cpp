/*
 * Turns a member profile into record fields and back, passing owner, name and avatar through the
 * same normalising functions both ways. Each write except that of the date goes through
 * writeIfDifferent, and the results are gathered into one flag that decides whether "updatedAt"
 * moves.
 */
#include "Tandri/Cloud/MemberProfileRecord.h"

#include "Tandri/Cloud/RecordFieldReader.h"
#include "Tandri/Cloud/RecordWriting.h"
#include "Tandri/Model/RawValueTable.h"

namespace tandri {

namespace {
// Sets the wanted value, or removes the key when none is wanted, unless the
// record already holds exactly that; whether the record changed.
bool writeIfDifferent(platform::cloudkit::Record& record, const std::string& key,
                      std::optional<platform::cloudkit::FieldValue> wanted) {
    const platform::cloudkit::FieldValue* held = record.value(key);
    if (wanted) {
        if (held && *held == *wanted)
            return false;
        record.set(key, std::move(*wanted));
        return true;
    }
    // Removing an absent key must count as no change, or a profile without an avatar would move
    // "updatedAt" at every save.
    if (!held)
        return false;
    record.remove(key);
    return true;
}

// Absence passes through as no value, which writeIfDifferent takes as the order to remove the key.
template <class T> std::optional<platform::cloudkit::FieldValue> fieldValue(const std::optional<T>& value) {
    if (!value)
        return std::nullopt;
    return platform::cloudkit::FieldValue{*value};
}
} // namespace

std::string memberProfileRecordName(const std::string& memberID) {
    return "member-profile:" + normalizedMemberID(memberID);
}

std::vector<platform::cloudkit::RecordID>
memberProfileRecordIDs(const std::vector<CloudKitMemberProfile>& profiles,
                       const platform::cloudkit::ZoneID& zoneID) {
    // The result can be shorter than the profiles, since two owners that normalise alike share one
    // name, so IDs must not be matched to profiles by position.
    return recordIDsInZone(profiles, zoneID, [](const CloudKitMemberProfile& profile) {
        return memberProfileRecordName(profile.ownerMemberID);
    });
}

CloudKitMemberProfile cloudKitMemberProfileFromRecord(const platform::cloudkit::Record& record) {
    // Designated initialisers run in order, so the first missing required field is the one reported.
    const RecordFieldReader fields(record);
    CloudKitMemberProfile profile{.ownerMemberID = normalizedMemberID(fields.text("ownerMemberID")),
                                  .displayName = normalizedProfileDisplayName(fields.text("displayName")),
                                  .updatedAt = fields.date("updatedAt")};
    const auto background = fields.optionalText("avatarBackground");
    // The three fields are gathered before normalising because the choice between image and
    // letters needs to see them together.
    profile.avatar = MemberAvatar::normalized(
        MemberAvatar{.text = fields.optionalText("avatarText"),
                     .background = background ? fromRawValue<AvatarBackground>(*background) : std::nullopt,
                     .imageData = fields.optionalBytes("avatarImage")});
    return profile;
}

void applyCloudKitMemberProfileToRecord(const CloudKitMemberProfile& profile,
                                        platform::cloudkit::Record& record) {
    bool changed = writeIfDifferent(
        record, "ownerMemberID", platform::cloudkit::FieldValue{normalizedMemberID(profile.ownerMemberID)});
    // The compound assignment always runs its right side; a short-circuiting "or" would skip the
    // remaining fields once one had changed.
    changed |=
        writeIfDifferent(record, "displayName",
                         platform::cloudkit::FieldValue{normalizedProfileDisplayName(profile.displayName)});
    changed |= applyAvatarToRecord(profile.avatar, record);
    // The date is not compared: a profile that differs from its record in "updatedAt" alone leaves
    // the record's date standing.
    if (changed || !record.value("updatedAt"))
        record.set("updatedAt", profile.updatedAt);
}

bool applyAvatarToRecord(const std::optional<MemberAvatar>& avatar, platform::cloudkit::Record& record) {
    // No avatar becomes an empty one, so all three fields are wanted absent and any the record
    // still holds are removed.
    const auto normalized = MemberAvatar::normalized(avatar).value_or(MemberAvatar{});
    std::optional<std::string> background;
    if (normalized.background)
        background = std::string(rawValue(*normalized.background));
    bool changed = writeIfDifferent(record, "avatarImage", fieldValue(normalized.imageData));
    changed |= writeIfDifferent(record, "avatarText", fieldValue(normalized.text));
    changed |= writeIfDifferent(record, "avatarBackground", fieldValue(background));
    return changed;
}

} // namespace tandri
