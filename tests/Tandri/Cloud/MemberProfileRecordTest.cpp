/*
 * Checks the mapping between a member profile and its cloud record in both directions. Writing
 * trims and limits the values and touches only fields that differ, which the tests see through the
 * record's list of changed keys. Reading refuses a record that lacks a required field but is
 * lenient with the avatar, dropping what it cannot use. Two tests pass the record through a
 * simulated cloud for a couple, one of them reading it back from the partner's side.
 */
#include "Tandri/Cloud/MemberProfileRecord.h"

#include "CoupleCloud.h"
#include "RecordRefusals.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::dataFromString;
using platform::Date;
using test_support::CoupleCloud;

CloudKitMemberProfile profile(std::optional<MemberAvatar> avatar = std::nullopt) {
    return {
        .ownerMemberID = CoupleCloud::owner, .displayName = "Ann", .updatedAt = Date{500}, .avatar = avatar};
}

// Builds the record as a first save would, with the name derived from the owner ID. CloudKit
// shares a root record along with the records that name it as parent, so the reference ties the
// profile to that root.
cloudkit::Record newRecord(const CloudKitMemberProfile& written) {
    cloudkit::Record record(memberProfileRecordType,
                            {memberProfileRecordName(written.ownerMemberID), CoupleCloud::ownZone()});
    record.setParent(cloudkit::Reference{CoupleCloud::ownRootID()});
    applyCloudKitMemberProfileToRecord(written, record);
    return record;
}

TEST(MemberProfileRecordTest, TheOwnersProfileReachesThePartnerNormalised) {
    CoupleCloud couple;
    // Each value needs a different repair: the owner is trimmed to "_owner", the blank name
    // becomes "Partner", and the avatar text is trimmed and cut to three letters, "abc".
    CloudKitMemberProfile written{.ownerMemberID = " _owner\n",
                                  .displayName = " \t",
                                  .updatedAt = Date{500},
                                  .avatar =
                                      MemberAvatar{.text = "  abcd ", .background = AvatarBackground::teal}};
    CoupleCloud::saveAndFetch(couple.ownerDevice.privateCloudDatabase(), newRecord(written));
    // The partner reads through the shared database, where the same zone goes by a different ID
    // than in the owner's private one.
    const auto stored = CoupleCloud::fetch(couple.partnerDevice.sharedCloudDatabase(),
                                           {"member-profile:_owner", CoupleCloud::partnerViewOfZone()});
    EXPECT_EQ(stored.recordType(), "MemberProfile");
    // The raw fields are checked before the mapping reads them, which proves that the values were
    // normalised on writing and not just on reading.
    EXPECT_EQ(stored.text("ownerMemberID"), "_owner");
    EXPECT_EQ(stored.text("displayName"), "Partner");
    EXPECT_EQ(
        cloudKitMemberProfileFromRecord(stored),
        (CloudKitMemberProfile{.ownerMemberID = "_owner",
                               .displayName = "Partner",
                               .updatedAt = Date{500},
                               .avatar = MemberAvatar{.text = "abc", .background = AvatarBackground::teal}}));
}

TEST(MemberProfileRecordTest, RecordIDsCarryTheTrimmedOwnerWithoutRepeats) {
    const auto zone = CoupleCloud::ownZone();
    CloudKitMemberProfile padded = profile();
    padded.ownerMemberID = " _owner ";
    CloudKitMemberProfile blank = profile();
    blank.ownerMemberID = "  ";
    // The padded and the plain owner give one ID, placed where the first of them stood. A blank
    // owner is not trimmed away, so three profiles give two IDs.
    EXPECT_EQ(
        memberProfileRecordIDs({padded, profile(), blank}, zone),
        (std::vector<cloudkit::RecordID>{{"member-profile:_owner", zone}, {"member-profile:  ", zone}}));
    // An ID of nothing but spaces comes back as it is, while a blank display name is replaced by
    // "Partner".
    EXPECT_EQ(normalizedMemberID("  "), "  ");
    EXPECT_EQ(normalizedProfileDisplayName(" Bo\n"), "Bo");
}

TEST(MemberProfileRecordTest, ARecordLackingARequiredFieldIsRefusedWithTheFirstOneMissing) {
    // Required fields are checked in a fixed order: with both name and time gone, the error names
    // displayName. A value of the wrong type counts as missing, such as bytes for the name or the
    // number 500.0 for the time, and so does a date that is not a number.
    test_support::expectRefusals(
        cloudKitMemberProfileFromRecord, newRecord(profile()),
        {
            {"no owner", [](auto& r) { r.remove("ownerMemberID"); }, "ownerMemberID"},
            {"no name and no time", [](auto& r) { r.remove("updatedAt"), r.remove("displayName"); },
             "displayName"},
            {"name as bytes",
             [](auto& r) { r.set("displayName", cloudkit::FieldValue{dataFromString("Ann")}); },
             "displayName"},
            {"NaN time", [](auto& r) { r.set("updatedAt", test_support::nanDate); }, "updatedAt"},
            {"time as a number", [](auto& r) { r.set("updatedAt", 500.0); }, "updatedAt"},
        });
}

TEST(MemberProfileRecordTest, TheAvatarReadsNormalisedFromWhateverTheRecordHolds) {
    // Letters or a picture make an avatar; a background alone does not. An unknown background is
    // dropped while the letters "AB" stay, blank or non-text letters give no avatar, and a picture
    // wins over both letters and background.
    const struct {
        const char* name;
        std::function<void(cloudkit::Record&)> fill;
        std::optional<MemberAvatar> expected;
    } cases[] = {
        {"nothing", [](auto&) {}, std::nullopt},
        {"a background alone", [](auto& r) { r.set("avatarBackground", std::string("teal")); }, std::nullopt},
        {"an unknown background",
         [](auto& r) {
             r.set("avatarBackground", std::string("mauve")), r.set("avatarText", std::string("AB"));
         },
         MemberAvatar{.text = "AB"}},
        {"blank letters", [](auto& r) { r.set("avatarText", std::string(" ")); }, std::nullopt},
        {"letters as a number", [](auto& r) { r.set("avatarText", 1.0); }, std::nullopt},
        {"a picture beside letters",
         [](auto& r) {
             r.set("avatarText", std::string("AB")), r.set("avatarBackground", std::string("ink"));
             r.set("avatarImage", cloudkit::FieldValue{dataFromString("png")});
         },
         MemberAvatar{.imageData = dataFromString("png")}},
    };
    for (const auto& c : cases) {
        // A new record without an avatar for each row, so it holds only the avatar fields that the
        // row itself fills in.
        auto record = newRecord(profile());
        c.fill(record);
        EXPECT_EQ(cloudKitMemberProfileFromRecord(record).avatar, c.expected) << c.name;
    }
}

TEST(MemberProfileRecordTest, APictureReplacesLettersAndBackground) {
    auto record = newRecord(profile(MemberAvatar{.text = "AB", .background = AvatarBackground::coral}));
    // Forgets the changes made while building the record, as if it had just been saved.
    record.clearChanges();
    const MemberAvatar picture{
        .text = "CD", .background = AvatarBackground::sage, .imageData = dataFromString("jpg")};
    // The result tells whether the record was changed. The picture's own "CD" and sage are not
    // written, and the old letters and background are removed.
    EXPECT_TRUE(applyAvatarToRecord(picture, record));
    EXPECT_EQ(record.bytes("avatarImage"), dataFromString("jpg"));
    EXPECT_EQ(record.value("avatarText"), nullptr);
    EXPECT_EQ(record.value("avatarBackground"), nullptr);

    record.clearChanges();
    // The same picture again changes nothing, although its letters and background are not in the
    // record: the comparison is made with what would be stored.
    EXPECT_FALSE(applyAvatarToRecord(picture, record));
    EXPECT_TRUE(record.changedKeys().empty());
    // Without an avatar the picture is removed. The letters and background were already absent, so
    // they do not count as changed.
    EXPECT_TRUE(applyAvatarToRecord(std::nullopt, record));
    EXPECT_EQ(record.changedKeys(), std::vector<std::string>{"avatarImage"});
}

TEST(MemberProfileRecordTest, AMatchingProfileLeavesTheRecordUnchangedWhateverItsTime) {
    CoupleCloud couple;
    const auto avatar = MemberAvatar{.text = "AB", .background = AvatarBackground::lavender};
    // The copy that comes back from the cloud has no pending changes, so any key listed later was
    // changed by the calls below.
    auto stored =
        CoupleCloud::saveAndFetch(couple.ownerDevice.privateCloudDatabase(), newRecord(profile(avatar)));
    // Differs from the stored profile only in padding and time, which normalising and the time
    // rule both discount.
    CloudKitMemberProfile later =
        profile(MemberAvatar{.text = " AB ", .background = AvatarBackground::lavender});
    later.ownerMemberID = " _owner";
    later.updatedAt = Date{900};
    applyCloudKitMemberProfileToRecord(later, stored);
    EXPECT_TRUE(stored.changedKeys().empty());
    // A newer time alone is not written, so saving an unchanged profile again does not alter the
    // record.
    EXPECT_EQ(stored.date("updatedAt"), Date{500});

    // A real change brings the new time with it, while the matching owner and avatar are left
    // alone.
    later.displayName = "Annie";
    applyCloudKitMemberProfileToRecord(later, stored);
    EXPECT_EQ(stored.changedKeys(), (std::vector<std::string>{"displayName", "updatedAt"}));
    EXPECT_EQ(stored.date("updatedAt"), Date{900});

    // A record without a time could not be read back, so the time is filled in even when all else
    // matches.
    stored.remove("updatedAt");
    stored.clearChanges();
    applyCloudKitMemberProfileToRecord(later, stored);
    EXPECT_EQ(stored.changedKeys(), std::vector<std::string>{"updatedAt"});
}

} // namespace
} // namespace tandri
