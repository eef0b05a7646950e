/*
 * Tests how the settings store changes its pairing state and what it derives from it: clearing a
 * pairing, recording its first day, switching calendars, and choosing the partner's name and
 * avatar. Results are read from the store's observable values and, where persistence matters, from
 * the defaults. The fixture's clock stands still until a test advances it, so expected stamps can
 * be computed from now().
 */
#include "Platform/Foundation/Calendar.h"
#include "Tandri/Settings/SettingsStoreFixture.h"

namespace tandri {
namespace {

using platform::Date;

class SettingsStorePairingTest : public SettingsStoreFixture {};

TEST_F(SettingsStorePairingTest, ClearingAPairingResetsItsStateAndRecordsTheWholeSecond) {
    SettingsStore& s = open();
    // The fields get values that differ from their cleared state first, so the checks below can't
    // pass on defaults. The display name and the selected calendar are set to show that the clear
    // leaves them alone.
    s.setICloudSharingEnabled(true);
    s.setHasStartedPairing(true);
    s.setPartnerShareOwnerID("_partner");
    s.setPartnerNoteName("Bear");
    s.setPartnerSyncedAvatar(MemberAvatar{"B", std::nullopt, std::nullopt});
    s.setOutgoingShareParticipantIDs({"_partner"});
    s.setPendingShareAccessRequestURL("https://www.icloud.com/share/x");
    s.setPendingShareAccessRequestZoneOwnerIDs({"_z"});
    s.setPairingDate(now());
    s.setPairingConfirmedAt(now());
    s.setCurrentDisplayName("Ann");
    s.setSelectedCalendarIDs({"cal"});
    // Separates the clear from the assignments above. They happen at 12:00:00.9 and the clear at
    // 12:01:00.9, so a stamp of 12:01:00 can come from the clear alone.
    clock->advance(60);

    HeardCount changes(s.localPairingChangeCount());
    s.clearPairing();
    EXPECT_EQ(s.localPairingChangeCount().get(), 1);
    // One notification for the whole clear, however many fields it resets. It also shows that
    // observing does not report the value already present.
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(s.iCloudSharingEnabled().get());
    EXPECT_FALSE(s.hasStartedPairing().get());
    EXPECT_EQ(s.partnerShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(s.partnerNoteName().get(), "");
    EXPECT_EQ(s.partnerSyncedAvatar().get(), std::nullopt);
    EXPECT_TRUE(s.outgoingShareParticipantIDs().get().empty());
    EXPECT_EQ(s.pendingShareAccessRequestURL().get(), std::nullopt);
    EXPECT_TRUE(s.pendingShareAccessRequestZoneOwnerIDs().get().empty());
    EXPECT_EQ(s.pairingDate().get(), std::nullopt);
    EXPECT_EQ(s.pairingConfirmedAt().get(), std::nullopt);
    EXPECT_EQ(s.pairingClearedAt().get(), platform::flooredToWholeSecond(now()));
    EXPECT_EQ(s.partnerNoteUpdatedAt().get(), platform::flooredToWholeSecond(now()));
    EXPECT_EQ(s.currentDisplayName().get(), "Ann");
    EXPECT_EQ(s.selectedCalendarIDs().get(), std::set<std::string>{"cal"});

    // Opened afresh over the file, so this sees what was really written. Emptied text and lists
    // stay as empty values under their keys, while the owner ID and the pairing date lose their
    // keys.
    const auto stored = openDefaults();
    EXPECT_EQ(stored->boolForKey("hasStartedPairing"), false);
    EXPECT_EQ(stored->stringForKey("partnerNoteName"), "");
    EXPECT_EQ(stored->stringArrayForKey("outgoingShareParticipantIDs"), std::vector<std::string>{});
    EXPECT_EQ(stored->stringArrayForKey("pendingShareAccessRequestZoneOwnerIDs"), std::vector<std::string>{});
    EXPECT_FALSE(stored->hasKey("partnerShareOwnerID"));
    EXPECT_FALSE(stored->hasKey("pairingDate"));
}

TEST_F(SettingsStorePairingTest, ClearingAnUnpairedStoreStillCountsAndRewritesEveryTouchedKey) {
    SettingsStore& s = open();
    s.clearPairing();
    s.clearPairing();
    // The counter rises on each call, even when there was nothing left to clear, so observers hear
    // of the second clear too.
    EXPECT_EQ(s.localPairingChangeCount().get(), 2);
    const auto stored = openDefaults();
    for (const char* key :
         {"iCloudSharingEnabled", "hasStartedPairing", "hasPromptedPartnerNoteForCurrentPairing",
          "hasShownPairingSafetyNoticeForCurrentPairing", "pairingDateIsRecovered"})
        EXPECT_EQ(stored->boolForKey(key), false) << key;
    EXPECT_TRUE(stored->hasKey("partnerNoteUpdatedAt"));
    EXPECT_TRUE(stored->hasKey("pairingClearedAt"));
}

TEST_F(SettingsStorePairingTest, ThePairingDayIsTheStartOfTheDayAndIsRecordedOnce) {
    SettingsStore& s = open();
    // A recovered mark and a confirmation are put in place first, because recording a new day has
    // to reset both.
    s.setPairingDateIsRecovered(true);
    s.setPairingConfirmedAt(now());
    const platform::Calendar shanghai(*platform::TimeZone::named("Asia/Shanghai"));
    // 2024-05-03 15:40 in UTC+8.
    s.recordPairingDateIfMissing(Date::fromUnixSeconds(1714722000), shanghai);
    // The calendar passed in decides the day: this is 2 May 16:00 UTC, whereas the UTC day would
    // begin at 3 May 00:00.
    const Date dayStart = Date::fromUnixSeconds(1714665600); // 2024-05-03 00:00 in UTC+8
    EXPECT_EQ(s.pairingDate().get(), dayStart);
    EXPECT_FALSE(s.pairingDateIsRecovered().get());
    EXPECT_EQ(s.pairingConfirmedAt().get(), std::nullopt);

    s.setPairingConfirmedAt(now());
    // A moment three days later. Since a day is already held, the call must change nothing;
    // otherwise it would move the pairing's start and lose the confirmation set just above.
    s.recordPairingDateIfMissing(Date::fromUnixSeconds(1715000000), shanghai);
    EXPECT_EQ(s.pairingDate().get(), dayStart);
    EXPECT_EQ(s.pairingConfirmedAt().get(), now());
}

TEST_F(SettingsStorePairingTest, SwitchingACalendarIsAlwaysHeardAndStampedOutsideAdoption) {
    SettingsStore& s = open();
    s.setSelectedCalendarIDs({"a"});
    HeardCount heard(s.selectedCalendarIDs());
    // Removes the key behind the store's back. Selecting "a" again leaves the set as it was, so
    // the returning key is the proof that the store wrote it anyway.
    defaults->removeObject("selectedCalendarIDs");

    s.setCalendarSelected("a", true);
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(defaults->stringArrayForKey("selectedCalendarIDs"), std::vector<std::string>{"a"});
    EXPECT_EQ(s.calendarSelectionUpdatedAt().get(), platform::flooredToWholeSecond(now()));

    clock->advance(5);
    // The flag holds back the stamp but not the notifications: the two switches below raise the
    // count from 1 to 3, while the stamp stays at the second before the clock moved.
    s.isAdoptingRelayedSettings = true;
    s.setCalendarSelected("c", true);
    s.setCalendarSelected("a", false);
    s.isAdoptingRelayedSettings = false;
    EXPECT_EQ(heard.count, 3);
    EXPECT_EQ(s.selectedCalendarIDs().get(), std::set<std::string>{"c"});
    EXPECT_EQ(s.calendarSelectionUpdatedAt().get(), platform::flooredToWholeSecond(now().addingSeconds(-5)));
}

// The display name is the trimmed note, else the synced name, else the language's fallback. The
// longer form starts from the synced name or fallback and adds the note in brackets, unless the
// note is blank or equals that name once trimmed, as " Ann " does with "Ann". Chinese uses
// full-width brackets.
TEST_F(SettingsStorePairingTest, ThePartnerIsNamedByNoteSyncedNameOrTheLanguagesFallback) {
    struct Case {
        const char* note;
        std::optional<std::string> synced;
        AppLanguage language;
        const char* displayName;
        const char* withNote;
    } cases[] = {
        {"   ", "  Ann ", AppLanguage::english, "Ann", "Ann"},
        {"", std::nullopt, AppLanguage::english, "Partner", "Partner"},
        {" ", " ", AppLanguage::chinese, "对方", "对方"},
        {"Bear", "Ann", AppLanguage::english, "Bear", "Ann (Bear)"},
        {"Bear", "Ann", AppLanguage::chinese, "Bear", "Ann（Bear）"},
        {" Ann ", "Ann", AppLanguage::english, "Ann", "Ann"},
        {"Bear", std::nullopt, AppLanguage::english, "Bear", "Partner (Bear)"},
        {"Bear", std::nullopt, AppLanguage::chinese, "Bear", "对方（Bear）"},
    };
    SettingsStore& s = open();
    for (const auto& c : cases) {
        s.setPartnerNoteName(c.note);
        s.setPartnerSyncedDisplayName(c.synced);
        s.setAppLanguage(c.language);
        EXPECT_EQ(s.partnerDisplayName(), c.displayName) << c.note << "/" << c.synced.value_or("(none)");
        EXPECT_EQ(s.partnerDisplayNameWithNote(), c.withNote) << c.note << "/" << c.synced.value_or("(none)");
    }
}

TEST_F(SettingsStorePairingTest, ThePartnersAvatarIsTheUsableOverrideElseTheSyncedOne) {
    SettingsStore& s = open();
    EXPECT_EQ(s.partnerAvatar(), std::nullopt);
    s.setPartnerSyncedAvatar(MemberAvatar{"Bo", AvatarBackground::coral, std::nullopt});
    // An override whose text is blank doesn't count, and its background isn't borrowed either: the
    // synced avatar comes back whole.
    s.setPartnerAvatarOverride(MemberAvatar{"  ", AvatarBackground::ink, std::nullopt});
    EXPECT_EQ(s.partnerAvatar(), (MemberAvatar{"Bo", AvatarBackground::coral, std::nullopt}));
    s.setPartnerAvatarOverride(MemberAvatar{"  Bear", AvatarBackground::ink, std::nullopt});
    // Spaces go first, then the text is cut to three characters. In the other order "  Bear" would
    // leave just "B".
    EXPECT_EQ(s.partnerAvatar(), (MemberAvatar{"Bea", AvatarBackground::ink, std::nullopt}));
}

} // namespace
} // namespace tandri
