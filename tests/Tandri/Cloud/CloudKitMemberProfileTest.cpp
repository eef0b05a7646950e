/*
 * Checks how a member's name and avatar are picked from a list of synced profiles that may hold
 * several for the same member. Both lookups match on the trimmed member ID and take the latest
 * profile, but they treat an empty value differently: a blank name gives way to an older one,
 * while an empty avatar does not. The profile helper fills in the fields, with "AB" as the avatar
 * text unless a test needs another.
 */
#include "Tandri/Cloud/CloudKitMemberProfile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

using platform::Date;

CloudKitMemberProfile profile(std::string owner, std::string name, double time, std::string letters = "AB") {
    return {.ownerMemberID = std::move(owner),
            .displayName = std::move(name),
            .updatedAt = Date{time},
            .avatar = MemberAvatar{.text = std::move(letters)}};
}

TEST(CloudKitMemberProfileTest, TheSyncedNameIsTheLatestNamedProfileOfTheMember) {
    const struct {
        const char* name;
        std::vector<CloudKitMemberProfile> profiles;
        std::optional<std::string> memberID;
        std::optional<std::string> expected;
    } cases[] = {
        {"no member", {profile("_b", "Bo", 1)}, std::nullopt, std::nullopt},
        {"blank member", {profile("_b", "Bo", 1)}, " \n", std::nullopt},
        {"padded member", {profile("_b", " Bo ", 1)}, " _b", "Bo"},
        {"another member's only", {profile("_c", "Cy", 1)}, "_b", std::nullopt},
        {"latest wins", {profile("_b", "Old", 1), profile("_b", "New", 2)}, "_b", "New"},
        {"a blank name is passed over", {profile("_b", "Bo", 1), profile("_b", "  ", 2)}, "_b", "Bo"},
        {"equal times: owner text order",
         {profile("_b ", "Second", 1), profile(" _b", "First", 1)},
         "_b",
         "First"},
        {"equal in both: list order", {profile("_b", "First", 1), profile("_b", "Second", 1)}, "_b", "First"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncedDisplayNameFromProfiles(c.profiles, c.memberID), c.expected) << c.name;
}

TEST(CloudKitMemberProfileTest, TheSyncedAvatarIsTheLatestProfilesNormalisedAvatar) {
    // An avatar with only a background normalises to none. At time 3 this profile is the latest,
    // so the result is empty and the older "AB" is not used instead.
    CloudKitMemberProfile pictureless = profile("_b", "", 3);
    pictureless.avatar = MemberAvatar{.background = AvatarBackground::ink};
    const struct {
        const char* name;
        std::vector<CloudKitMemberProfile> profiles;
        std::optional<std::string> memberID;
        std::optional<MemberAvatar> expected;
    } cases[] = {
        {"no member", {profile("_b", "Bo", 1)}, std::nullopt, std::nullopt},
        {"nameless profiles count", {profile("_b", "", 1, " abcd ")}, "_b", MemberAvatar{.text = "abc"}},
        {"latest wins",
         {profile("_b", "Bo", 1, "OL"), profile("_b", "Bo", 2, "NE")},
         "_b",
         MemberAvatar{.text = "NE"}},
        {"equal times: first in list",
         {profile("_b", "Bo", 1, "FI"), profile("_b", "Bo", 1, "SE")},
         "_b",
         MemberAvatar{.text = "FI"}},
        {"the latest has none", {profile("_b", "Bo", 1), pictureless}, "_b", std::nullopt},
        {"another member's only", {profile("_c", "Cy", 1)}, "_b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncedAvatarFromProfiles(c.profiles, c.memberID), c.expected) << c.name;
}

TEST(CloudKitMemberProfileTest, ProfilesAreEqualWhenTheirFieldsAndAvatarsAre) {
    EXPECT_EQ(profile("_b", "Bo", 1), profile("_b", "Bo", 1));
    EXPECT_NE(profile("_b", "Bo", 1), profile("_b", "Bo", 1, "AC"));
    CloudKitMemberProfile without = profile("_b", "Bo", 1);
    // A profile without an avatar must differ from one that has it, even when all the other fields
    // agree.
    without.avatar = std::nullopt;
    EXPECT_NE(without, profile("_b", "Bo", 1));
}

} // namespace
} // namespace tandri
