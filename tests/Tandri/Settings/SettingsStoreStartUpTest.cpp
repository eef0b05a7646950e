/*
 * Tests what the settings store makes of the defaults file it finds at launch: removing an earlier
 * layout, replacing unreadable values with fallbacks, and tidying names and sets. A test writes
 * raw values with given(), starts the store with reopen(), then compares the loaded values with a
 * fresh reading of the file. That order matters, because the store has to meet the values while
 * starting. Much of the tidying happens in memory alone, so the two views can differ on purpose.
 */
#include "Tandri/Settings/SettingsStoreFixture.h"

#include <algorithm>

namespace tandri {
namespace {

using platform::Date;
using platform::DefaultsValue;

class SettingsStoreStartUpTest : public SettingsStoreFixture {
protected:
    // Writes what the next launch finds in the defaults file.
    void given(std::initializer_list<std::pair<const char*, DefaultsValue>> values) {
        // Uses a defaults object of its own, so the store meets the values through the file. The
        // values add to what the file holds, which lets a test call given() twice.
        const auto file = openDefaults();
        for (const auto& [key, value] : values)
            file->set(key, value);
    }
};

TEST_F(SettingsStoreStartUpTest, AStoreOfTheEarlierLayoutLosesItsOldKeysAndAsksForThePurge) {
    const Date day = Date::fromUnixSeconds(1714694400);
    given({
        {"currentLocalOwnerID", std::string("legacy-owner")},
        {"pairingID", std::string("p-1")},
        {"partnerICloudEmailAddresses", std::vector<std::string>{"b@example.com"}},
        {"inactiveSharedOwnerIDs", std::vector<std::string>{"_old"}},
        {"KovaltPendingAcceptedPartnerICloudEmailAddress", std::string("b@example.com")},
        {"partnerShareOwnerID", std::string("_partner")},
        {"partnerSyncedDisplayName", std::string("Bo")},
        {"partnerNoteName", std::string("Bear")},
        {"partnerSyncedAvatar", platform::dataFromString(R"({"text":"B"})")},
        {"partnerAvatarOverride", platform::dataFromString(R"({"text":"C"})")},
        {"outgoingShareParticipantIDs", std::vector<std::string>{"_partner"}},
        {"hasStartedPairing", true},
        {"pairingDate", day},
        {"hasPromptedPartnerNoteForCurrentPairing", true},
        {"hasShownPairingSafetyNoticeForCurrentPairing", true},
        {"hasResolvedExistingICloudDataPrompt", true},
        {"lastSyncAt", day},
        {"currentMemberID", std::string("_me")},
        {"selectedCalendarIDs", std::vector<std::string>{"cal-1"}},
        {"pairingClearedAt", day},
        {"iCloudSharingEnabled", false},
    });
    // Taken before the store starts, so that keys the start itself adds, such as the purge flag,
    // don't disturb the count of removed ones.
    const std::vector<std::string> keysBefore = openDefaults()->keys();

    SettingsStore& s = reopen();
    const auto stored = openDefaults();
    std::vector<std::string> removed;
    for (const auto& key : keysBefore)
        if (!stored->hasKey(key))
            removed.push_back(key);
    // Four of the 21 keys stay: the member ID, the selected calendars, the unpair moment and the
    // sharing switch. The partner's details and the last sync go along with the old keys.
    EXPECT_EQ(removed.size(), 17u);
    EXPECT_EQ(stored->boolForKey("needsLegacyLocalDataPurge"), true);
    EXPECT_EQ(s.partnerShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(s.partnerNoteName().get(), "");
    EXPECT_EQ(s.partnerAvatarOverride().get(), std::nullopt);
    EXPECT_FALSE(s.hasStartedPairing().get());
    EXPECT_EQ(s.pairingDate().get(), std::nullopt);
    EXPECT_EQ(s.lastSyncAt().get(), std::nullopt);
    EXPECT_EQ(s.currentMemberID().get(), "_me");
    EXPECT_EQ(s.selectedCalendarIDs().get(), std::set<std::string>{"cal-1"});
    // Keeping this moment matters after the old pairing is gone: without an unpair on record, a
    // relayed pairing from before it would count as surviving.
    EXPECT_EQ(s.pairingClearedAt().get(), day);
    EXPECT_FALSE(s.iCloudSharingEnabled().get());

    // The purge flag stays until the root view removes it; a later launch keeps it.
    reopen();
    EXPECT_EQ(openDefaults()->boolForKey("needsLegacyLocalDataPurge"), true);
}

TEST_F(SettingsStoreStartUpTest, AStoreOfTheCurrentLayoutIsNotMigrated) {
    // The old owner key is present but holds a number instead of text. That isn't taken as a sign
    // of the earlier layout, so the partner must stay.
    given({{"partnerShareOwnerID", std::string("_partner")}, {"currentLocalOwnerID", 7.0}});
    SettingsStore& s = reopen();
    EXPECT_EQ(s.partnerShareOwnerID().get(), "_partner");
    EXPECT_FALSE(openDefaults()->hasKey("needsLegacyLocalDataPurge"));
}

TEST_F(SettingsStoreStartUpTest, AValueOfTheWrongTypeReadsAsAbsentAndFallsBack) {
    // Three kinds of bad value: a wrong stored type, such as a flag under the member ID; the right
    // type with an unknown name, such as "everything"; and data that doesn't decode. None may stop
    // the launch or spoil the other keys.
    given({
        {"currentMemberID", true},
        {"iCloudSharingEnabled", std::string("yes")},
        {"hasStartedPairing", std::string("true")},
        {"pairingDate", std::string("2024-05-03")},
        {"selectedCalendarIDs", std::string("cal-1")},
        {"outgoingShareParticipantIDs", platform::dataFromString("[]")},
        {"defaultVisibility", std::string("everything")},
        {"appLanguage", std::int64_t{1}},
        {"currentAvatar", std::string(R"({"text":"A"})")},
        {"pairingConflict", platform::dataFromString(R"({"multipleIncomingShares":{}})")},
        {"relayedCalendarReferences", platform::dataFromString(R"({"sourceTitle":"a","title":"b"})")},
        {"partnerSyncedAvatar", platform::dataFromString("not json")},
        {"partnerAvatarOverride", platform::dataFromString(R"({"text":"B","size":1e500})")},
        {"lastOwnEventCalendarID", Date{5}},
    });
    // Has to be set before reopen(), which builds the environment from it. The stored language is
    // a number, so the choice falls to the device's languages; with the fixture's "en-US" left in
    // place, the fallback could not be told from a plain English default.
    preferredLanguages = {"zh-Hans-CN"};
    SettingsStore& s = reopen();
    EXPECT_EQ(s.currentMemberID().get(), "local-user");
    EXPECT_TRUE(s.iCloudSharingEnabled().get());
    // Text is not converted: "true" stored as a string still leaves the flag at its fallback,
    // false.
    EXPECT_FALSE(s.hasStartedPairing().get());
    EXPECT_EQ(s.pairingDate().get(), std::nullopt);
    EXPECT_TRUE(s.selectedCalendarIDs().get().empty());
    EXPECT_TRUE(s.outgoingShareParticipantIDs().get().empty());
    EXPECT_EQ(s.defaultVisibility().get(), EventVisibility::fullDetails);
    EXPECT_EQ(s.appLanguage().get(), AppLanguage::chinese);
    EXPECT_EQ(s.currentAvatar().get(), std::nullopt);
    EXPECT_EQ(s.pairingConflict().get(), std::nullopt);
    // The data is a single object where a list of references is wanted, and it is not taken as a
    // list of one.
    EXPECT_TRUE(s.relayedCalendarReferences().get().empty());
    EXPECT_EQ(s.partnerSyncedAvatar().get(), std::nullopt);
    // 1e500 lies beyond the range of a double, about 1.8e308. The avatar is given up as a whole,
    // although its text could be read.
    EXPECT_EQ(s.partnerAvatarOverride().get(), std::nullopt);
    EXPECT_EQ(s.lastOwnEventCalendarID().get(), std::nullopt);

    // Unreadable data stays under its key until the next assignment; a date
    // under the calendar key is written back as nothing.
    const auto stored = openDefaults();
    EXPECT_EQ(stored->dataForKey("partnerSyncedAvatar"), platform::dataFromString("not json"));
    EXPECT_FALSE(stored->hasKey("lastOwnEventCalendarID"));
    // Text under a key that should hold data is left alone as well, so a failed reading does not
    // destroy what was stored.
    EXPECT_EQ(stored->stringForKey("currentAvatar"), R"({"text":"A"})");
}

// The display name loses its outer spaces, but identifiers and the email address keep theirs. An
// identifier made of blanks alone counts as missing: "   " becomes "local-user" and " \t" becomes
// none. Since " _partner " is loaded as it stands, code that compares partner IDs has to trim them
// itself.
TEST_F(SettingsStoreStartUpTest, LoadingTrimsNamesAndIdentifiersWithoutWritingThemBack) {
    given({
        {"currentMemberID", std::string("   ")},
        {"currentDisplayName", std::string("  Ann \n")},
        {"partnerShareOwnerID", std::string(" _partner ")},
        {"sentInviteBackToOwnerID", std::string(" \t")},
        {"currentICloudEmailAddress", std::string(" ann@example.com ")},
        {"lastOwnEventCalendarID", std::string(" cal ")},
    });
    SettingsStore& s = reopen();
    EXPECT_EQ(s.currentMemberID().get(), "local-user");
    EXPECT_EQ(s.currentDisplayName().get(), "Ann");
    EXPECT_EQ(s.partnerShareOwnerID().get(), " _partner ");
    EXPECT_EQ(s.sentInviteBackToOwnerID().get(), std::nullopt);
    EXPECT_EQ(s.currentICloudEmailAddress(), " ann@example.com ");
    EXPECT_EQ(s.lastOwnEventCalendarID().get(), " cal ");
    // The file still holds the untrimmed text, so the same tidying has to happen again at each
    // launch.
    const auto stored = openDefaults();
    EXPECT_EQ(stored->stringForKey("currentMemberID"), "   ");
    EXPECT_EQ(stored->stringForKey("currentDisplayName"), "  Ann \n");
    EXPECT_EQ(stored->stringForKey("lastOwnEventCalendarID"), " cal ");
}

// The finished flag is believed only beside a name that isn't blank; otherwise it is taken back,
// as if the prompt had not been completed.
TEST_F(SettingsStoreStartUpTest, AFinishedProfilePromptNeedsAName) {
    struct Case {
        std::optional<std::string> name;
        bool loaded;
        std::optional<bool> storedAfter;
    } cases[] = {
        {std::nullopt, false, false},
        {"  ", false, false},
        {"Ann", true, true},
    };
    for (const auto& c : cases) {
        // The old store is dropped before its file is removed, and each case then starts from an
        // empty file.
        store.reset();
        std::filesystem::remove(file());
        given({{"hasCompletedInitialProfilePrompt", true}});
        if (c.name)
            given({{"currentDisplayName", *c.name}});
        EXPECT_EQ(reopen().hasCompletedInitialProfilePrompt().get(), c.loaded) << c.name.value_or("(none)");
        // Unlike the trimmed names, this correction is written back: without a usable name the
        // file itself holds false after the launch.
        EXPECT_EQ(openDefaults()->boolForKey("hasCompletedInitialProfilePrompt"), c.storedAfter);
    }
}

TEST_F(SettingsStoreStartUpTest, SetsCollapseRepetitionsAndReviewMomentsDropUnknownNames) {
    given({
        {"selectedCalendarIDs", std::vector<std::string>{"b", "a", "b"}},
        {"reviewPromptedMoments", std::vector<std::string>{"pairingDay7", "pairingDay7", "firstComment"}},
        {"lastReviewPromptAt", Date{100}},
    });
    SettingsStore& s = reopen();
    EXPECT_EQ(s.selectedCalendarIDs().get(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(s.reviewPromptedMoments(), std::set<ReviewPromptMoment>{ReviewPromptMoment::pairingDay7});
    EXPECT_EQ(s.lastReviewPromptAt().get(), Date{100});
    // Loading "b", "a", "b" gives a set of two, but the stored list keeps its order and its
    // repetition.
    EXPECT_EQ(openDefaults()->stringArrayForKey("selectedCalendarIDs"),
              (std::vector<std::string>{"b", "a", "b"}));
}

} // namespace
} // namespace tandri
