/*
 * Exercises SettingsStore against a defaults file and a clock that the tests control. Most tests
 * open a store, assign through its setters and then look at one of three things: the property, the
 * raw value under its key, or what a second store reads after reopening. HeardCount objects watch
 * single properties to tell a notification from a silent write. Several tests concern the
 * timestamps that setters write beside a value, where the rules differ between settings: some
 * stamp each assignment to the whole second, the profile stamps real changes with the exact time.
 * Clock moves and the adoption flag must therefore come in the order shown.
 */
#include "Platform/Foundation/Logger.h"
#include "Tandri/Settings/SettingsStoreFixture.h"

#include <fstream>

namespace tandri {
namespace {

using platform::Date;

// Avatar made of text and a background, with no image data. The tests use it where the stored text
// should come back unchanged, so they pass it one or two letters.
MemberAvatar letters(std::string text, AvatarBackground background) {
    return MemberAvatar{std::move(text), background, std::nullopt};
}

// Conflict with two owner IDs in a fixed order, so that both the reopened value and the exact JSON
// can be compared with it.
TwoPersonPairingConflict conflict() {
    return {TwoPersonPairingConflict::MultipleIncomingShares{{"_a", "_b"}}};
}

class SettingsStoreTest : public SettingsStoreFixture {};

// Assigns distinct values, reopens the store and reads them back, so a setting that is not saved,
// or is saved under another one's key, shows up as a mismatch.
TEST_F(SettingsStoreTest, EverySettingSurvivesTheNextLaunch) {
    SettingsStore& s = open();
    // The quarter second makes the test fail if a date loses its fraction on the way through the
    // file. The later dates are this one plus 1 to 8 seconds, so two mixed-up date keys cannot
    // compare equal.
    const Date t = Date::fromUnixSeconds(1714000000.25);
    s.setCurrentMemberID("_me");
    s.setCurrentDisplayName("Ann");
    s.setPartnerNoteName("Bear");
    s.setPartnerShareOwnerID("_partner");
    s.setPartnerSyncedDisplayName("Bo");
    s.setCurrentAvatar(letters("AN", AvatarBackground::teal));
    s.setPartnerSyncedAvatar(MemberAvatar{std::nullopt, std::nullopt, platform::Data{1, 2, 3}});
    s.setPartnerAvatarOverride(letters("B", AvatarBackground::ink));
    s.setHasCompletedInitialProfilePrompt(true);
    s.setHasPromptedPartnerNoteForCurrentPairing(true);
    s.setHasShownPairingSafetyNoticeForCurrentPairing(true);
    s.setSentInviteBackToOwnerID("_partner");
    s.setShareBackPromptShownForOwnerID("_other");
    s.setPendingShareAccessRequestURL("https://www.icloud.com/share/x");
    // Given in reverse order on purpose: this list is compared as a vector, so it must come back
    // as "_z2", "_z1" and not sorted.
    s.setPendingShareAccessRequestZoneOwnerIDs({"_z2", "_z1"});
    s.setHasResolvedExistingICloudDataPrompt(true);
    // The repeated "_p2" shows that this setting is a list and not a set: order and duplicates
    // both have to survive.
    s.setOutgoingShareParticipantIDs({"_p2", "_p1", "_p2"});
    s.setPairingConflict(conflict());
    s.setICloudSharingEnabled(false);
    s.setHasStartedPairing(true);
    s.setPairingDate(t);
    s.setPairingDateIsRecovered(true);
    s.setPairingClearedAt(t.addingSeconds(1));
    s.setPairingConfirmedAt(t.addingSeconds(2));
    s.setSelectedCalendarIDs({"cal-b", "cal-a"});
    s.setDefaultVisibility(EventVisibility::titleAndLocation);
    s.setAppLanguage(AppLanguage::chinese);
    s.setCalendarSelectionUpdatedAt(t.addingSeconds(3));
    s.setRelayedCalendarReferences({{"iCloud", "Work"}, {"Google", "Gym"}});
    s.setLastSyncAt(t.addingSeconds(4));
    s.setLastSeenActivityAt(t.addingSeconds(5));
    s.setMacUploadsOwnEventsAt(t.addingSeconds(6));
    s.setLastNotifiedAt(t.addingSeconds(7));
    s.setSeenPushRecordNames({"r2", "r1"});
    s.setInvitationIDsWithLocalEventSeen({"i2", "i1"});
    s.setLastOwnEventCalendarID("cal-a");
    s.setLastReviewPromptAt(t.addingSeconds(8));
    // The test never assigns these two stamps; they come from the profile and note setters above.
    // They are copied out by value here so that the reopened store can be compared with them.
    const auto profileUpdatedAt = s.currentProfileUpdatedAt().get();
    const auto noteUpdatedAt = s.partnerNoteUpdatedAt().get();

    SettingsStore& r = reopen();
    EXPECT_EQ(r.currentMemberID().get(), "_me");
    EXPECT_EQ(r.currentDisplayName().get(), "Ann");
    EXPECT_EQ(r.partnerNoteName().get(), "Bear");
    EXPECT_EQ(r.partnerShareOwnerID().get(), "_partner");
    EXPECT_EQ(r.partnerSyncedDisplayName().get(), "Bo");
    EXPECT_EQ(r.currentAvatar().get(), letters("AN", AvatarBackground::teal));
    EXPECT_EQ(r.currentProfileUpdatedAt().get(), profileUpdatedAt);
    EXPECT_EQ(r.partnerSyncedAvatar().get(),
              (MemberAvatar{std::nullopt, std::nullopt, platform::Data{1, 2, 3}}));
    EXPECT_EQ(r.partnerAvatarOverride().get(), letters("B", AvatarBackground::ink));
    EXPECT_TRUE(r.hasCompletedInitialProfilePrompt().get());
    EXPECT_TRUE(r.hasPromptedPartnerNoteForCurrentPairing().get());
    EXPECT_TRUE(r.hasShownPairingSafetyNoticeForCurrentPairing().get());
    EXPECT_EQ(r.sentInviteBackToOwnerID().get(), "_partner");
    EXPECT_EQ(r.shareBackPromptShownForOwnerID().get(), "_other");
    EXPECT_EQ(r.pendingShareAccessRequestURL().get(), "https://www.icloud.com/share/x");
    EXPECT_EQ(r.pendingShareAccessRequestZoneOwnerIDs().get(), (std::vector<std::string>{"_z2", "_z1"}));
    EXPECT_TRUE(r.hasResolvedExistingICloudDataPrompt().get());
    EXPECT_EQ(r.outgoingShareParticipantIDs().get(), (std::vector<std::string>{"_p2", "_p1", "_p2"}));
    EXPECT_EQ(r.pairingConflict().get(), conflict());
    EXPECT_FALSE(r.iCloudSharingEnabled().get());
    EXPECT_TRUE(r.hasStartedPairing().get());
    EXPECT_EQ(r.pairingDate().get(), t);
    EXPECT_TRUE(r.pairingDateIsRecovered().get());
    EXPECT_EQ(r.pairingClearedAt().get(), t.addingSeconds(1));
    EXPECT_EQ(r.pairingConfirmedAt().get(), t.addingSeconds(2));
    // Compared as a set, so the order "cal-b", "cal-a" of the assignment does not matter here.
    EXPECT_EQ(r.selectedCalendarIDs().get(), (std::set<std::string>{"cal-a", "cal-b"}));
    EXPECT_EQ(r.defaultVisibility().get(), EventVisibility::titleAndLocation);
    EXPECT_EQ(r.appLanguage().get(), AppLanguage::chinese);
    EXPECT_EQ(r.partnerNoteUpdatedAt().get(), noteUpdatedAt);
    EXPECT_EQ(r.calendarSelectionUpdatedAt().get(), t.addingSeconds(3));
    // The visibility and language setters wrote these two stamps themselves, cut down to the whole
    // second. The clock is not moved in this test, so the current time still gives the expected
    // value.
    EXPECT_EQ(r.defaultVisibilityUpdatedAt().get(), platform::flooredToWholeSecond(now()));
    EXPECT_EQ(r.appLanguageUpdatedAt().get(), platform::flooredToWholeSecond(now()));
    EXPECT_EQ(r.relayedCalendarReferences().get(),
              (std::set<CalendarReference>{{"Google", "Gym"}, {"iCloud", "Work"}}));
    EXPECT_EQ(r.lastSyncAt().get(), t.addingSeconds(4));
    EXPECT_EQ(r.lastSeenActivityAt().get(), t.addingSeconds(5));
    EXPECT_EQ(r.macUploadsOwnEventsAt().get(), t.addingSeconds(6));
    EXPECT_EQ(r.lastNotifiedAt().get(), t.addingSeconds(7));
    EXPECT_EQ(r.seenPushRecordNames().get(), (std::vector<std::string>{"r2", "r1"}));
    EXPECT_EQ(r.invitationIDsWithLocalEventSeen().get(), (std::set<std::string>{"i1", "i2"}));
    EXPECT_EQ(r.lastOwnEventCalendarID().get(), "cal-a");
    EXPECT_EQ(r.lastReviewPromptAt().get(), t.addingSeconds(8));
}

// Fixes the key names and the encoding of values. Changing either would leave settings already
// saved in this form unreadable, which a round trip through the same code would not reveal.
TEST_F(SettingsStoreTest, WritesEachSettingInItsStoredForm) {
    SettingsStore& s = open();
    // Assigned out of order; the stored array is expected sorted as a, b, c, so equal sets give
    // the same stored value.
    s.setSelectedCalendarIDs({"b", "c", "a"});
    s.setOutgoingShareParticipantIDs({});
    s.setPairingConflict(conflict());
    s.setRelayedCalendarReferences({{"iCloud", "Work"}, {"Google", "Gym"}});
    s.setDefaultVisibility(EventVisibility::hidden);
    s.setAppLanguage(AppLanguage::chinese);
    // Stored as "Ann": the surrounding spaces go first and the text is then cut to three
    // characters. Cutting first would leave only "A" of the leading "  A".
    s.setCurrentAvatar(MemberAvatar{"  Annabel ", AvatarBackground::sage, std::nullopt});
    // Blank text and empty image data leave nothing to show, and the background alone does not
    // keep an avatar, so no key is expected for this one.
    s.setPartnerAvatarOverride(MemberAvatar{" ", AvatarBackground::sand, platform::Data{}});
    // Writes a date and then clears it, so the missing key at the end proves removal and not
    // merely that nothing was ever saved.
    s.setLastSyncAt(now());
    s.setLastSyncAt(std::nullopt);

    const auto stored = openDefaults();
    EXPECT_EQ(stored->stringArrayForKey("selectedCalendarIDs"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored->stringArrayForKey("outgoingShareParticipantIDs"), std::vector<std::string>{});
    EXPECT_EQ(platform::stringFromData(*stored->dataForKey("pairingConflict")),
              R"({"multipleIncomingShares":{"ownerIDs":["_a","_b"]}})");
    EXPECT_EQ(platform::stringFromData(*stored->dataForKey("relayedCalendarReferences")),
              R"([{"sourceTitle":"Google","title":"Gym"},{"sourceTitle":"iCloud","title":"Work"}])");
    EXPECT_EQ(stored->stringForKey("defaultVisibility"), "hidden");
    EXPECT_EQ(stored->stringForKey("appLanguage"), "chinese");
    // Avatars are stored normalised; the property keeps what was assigned.
    EXPECT_EQ(platform::stringFromData(*stored->dataForKey("currentAvatar")),
              R"({"text":"Ann","background":"sage"})");
    EXPECT_EQ(s.currentAvatar().get()->text, "  Annabel ");
    EXPECT_FALSE(stored->hasKey("partnerAvatarOverride"));
    EXPECT_TRUE(s.partnerAvatarOverride().get().has_value());
    EXPECT_FALSE(stored->hasKey("lastSyncAt"));
}

// An equal assignment still writes its key but tells no observer. Observers thus hear only of
// changes, while a key that has gone missing is restored by the next assignment.
TEST_F(SettingsStoreTest, AnEqualAssignmentRewritesItsKeyAndNotifiesNobody) {
    SettingsStore& s = open();
    s.setPartnerShareOwnerID("_p");
    s.setSelectedCalendarIDs({"a"});
    // The counters are attached after the first assignments, so they start from values already
    // held and count only what follows.
    HeardCount owner(s.partnerShareOwnerID());
    HeardCount selection(s.selectedCalendarIDs());
    HeardCount selectionStamp(s.calendarSelectionUpdatedAt());
    // Takes the keys away without the store's knowledge. If they are back after the equal
    // assignments below, the setters must have written them.
    defaults->removeObject("partnerShareOwnerID");
    defaults->removeObject("selectedCalendarIDs");

    s.setPartnerShareOwnerID("_p");
    s.setSelectedCalendarIDs({"a"});
    EXPECT_EQ(defaults->stringForKey("partnerShareOwnerID"), "_p");
    EXPECT_EQ(defaults->stringArrayForKey("selectedCalendarIDs"), std::vector<std::string>{"a"});
    EXPECT_EQ(owner.count, 0);
    EXPECT_EQ(selection.count, 0);
    EXPECT_EQ(selectionStamp.count, 0);
    // Neither of the two calendar assignments sets this stamp; the selection's time has its own
    // setter.
    EXPECT_FALSE(s.calendarSelectionUpdatedAt().get().has_value());

    // Two real changes, "_p" to "_q" and "_q" to none, so the count goes from 0 to 2. Clearing the
    // value removes the key instead of storing an empty one.
    s.setPartnerShareOwnerID("_q");
    s.setPartnerShareOwnerID(std::nullopt);
    EXPECT_EQ(owner.count, 2);
    EXPECT_FALSE(defaults->hasKey("partnerShareOwnerID"));
}

// The exception to the rewriting shown above: this setter compares first and skips the write for
// an equal set. The removed key therefore stays away until "i0" is added, and then the whole set
// is written in sorted order.
TEST_F(SettingsStoreTest, SeenInvitationsAreWrittenOnlyWhenTheSetChanges) {
    SettingsStore& s = open();
    s.setInvitationIDsWithLocalEventSeen({"i1"});
    defaults->removeObject("invitationIDsWithLocalEventSeen");
    s.setInvitationIDsWithLocalEventSeen({"i1"});
    EXPECT_FALSE(defaults->hasKey("invitationIDsWithLocalEventSeen"));
    s.setInvitationIDsWithLocalEventSeen({"i1", "i0"});
    EXPECT_EQ(defaults->stringArrayForKey("invitationIDsWithLocalEventSeen"),
              (std::vector<std::string>{"i0", "i1"}));
}

// Repeating a choice counts as making it again, so these setters stamp the time even when the
// value stays equal. Only the adoption flag holds the stamp back, so that values taken over from
// elsewhere do not look like a fresh choice.
TEST_F(SettingsStoreTest, RelayStampsTakeTheWholeSecondOnEveryAssignmentOutsideAdoption) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> assign;
        // Pointer to the getter of the stamp that the assignment should move. Note name and avatar
        // override name the same getter because they share one stamp.
        const platform::Observable<std::optional<Date>>& (SettingsStore::*stamp)() const;
        const char* stampKey;
    } cases[] = {
        {"note name", [](SettingsStore& s) { s.setPartnerNoteName(""); },
         &SettingsStore::partnerNoteUpdatedAt, "partnerNoteUpdatedAt"},
        {"avatar override", [](SettingsStore& s) { s.setPartnerAvatarOverride(std::nullopt); },
         &SettingsStore::partnerNoteUpdatedAt, "partnerNoteUpdatedAt"},
        {"visibility", [](SettingsStore& s) { s.setDefaultVisibility(EventVisibility::fullDetails); },
         &SettingsStore::defaultVisibilityUpdatedAt, "defaultVisibilityUpdatedAt"},
        {"language", [](SettingsStore& s) { s.setAppLanguage(AppLanguage::english); },
         &SettingsStore::appLanguageUpdatedAt, "appLanguageUpdatedAt"},
    };
    for (const auto& c : cases) {
        // Each case starts from no saved settings: the old store is dropped before its file is
        // deleted, and a new one is opened afterwards. The clock is set back too, since the
        // previous case moved it on.
        store.reset();
        std::filesystem::remove(file());
        SettingsStore& s = reopen();
        clock->set(Date::fromUnixSeconds(startUnixSeconds));
        HeardCount heard((s.*c.stamp)());

        s.isAdoptingRelayedSettings = true;
        c.assign(s); // the same value as held, while adopting: no stamp
        s.isAdoptingRelayedSettings = false;
        EXPECT_FALSE((s.*c.stamp)().get().has_value()) << c.what;

        c.assign(s);
        // The clock stays within second 1714737600, so the second assignment computes the same
        // stamp, and an equal stamp notifies nobody.
        clock->advance(0.05);
        c.assign(s); // within the same second: heard once
        const Date whole = Date::fromUnixSeconds(1714737600);
        EXPECT_EQ((s.*c.stamp)().get(), whole) << c.what;
        EXPECT_EQ(openDefaults()->dateForKey(c.stampKey), whole) << c.what;
        EXPECT_EQ(heard.count, 1) << c.what;

        // Now 1.05 seconds past the start, which is the next whole second. The stamp changes, and
        // the count rises to 2 although the assigned value is still the same.
        clock->advance(1);
        c.assign(s);
        EXPECT_EQ(heard.count, 2) << c.what;
    }
}

// The profile stamp follows the opposite rules to the relay stamps: it keeps the fraction of a
// second, ignores the adoption flag and moves only when the name or avatar really changes.
TEST_F(SettingsStoreTest, TheProfileStampTakesTheExactTimeOfARealChangeAlsoWhileAdopting) {
    SettingsStore& s = open();
    s.isAdoptingRelayedSettings = true;
    s.setCurrentDisplayName("Ann");
    EXPECT_EQ(s.currentProfileUpdatedAt().get(), now());

    // Ten seconds later the same name and the same missing avatar are assigned again. The stamp
    // must stay at the first time, which is now ten seconds ago.
    clock->advance(10);
    s.setCurrentDisplayName("Ann");
    s.setCurrentAvatar(std::nullopt);
    EXPECT_EQ(s.currentProfileUpdatedAt().get(), now().addingSeconds(-10));

    // Raw values compare: an avatar that normalises to nothing still differs from none.
    s.setCurrentAvatar(MemberAvatar{" ", std::nullopt, std::nullopt});
    EXPECT_EQ(s.currentProfileUpdatedAt().get(), now());
    EXPECT_FALSE(defaults->hasKey("currentAvatar"));
}

// A saved choice without a stamp gets the distant past as its effective stamp, while no choice at
// all gives none. The two have to differ, so that a choice with no recorded time still counts as
// one but is older than a choice made at a real time.
TEST_F(SettingsStoreTest, EffectiveStampsStandInForMissingStampsOfUserChoices) {
    SettingsStore& s = open();
    EXPECT_EQ(s.effectivePartnerNoteUpdatedAt(), std::nullopt);
    EXPECT_EQ(s.effectiveCalendarSelectionUpdatedAt(), std::nullopt);
    EXPECT_EQ(s.effectiveDefaultVisibilityUpdatedAt(), std::nullopt);
    EXPECT_EQ(s.effectiveAppLanguageUpdatedAt(), std::nullopt);

    // Written straight to the defaults, because the visibility and language setters would add the
    // very stamps that must be missing here. The prompted flag and the relayed references take the
    // place of a note name and a calendar selection.
    defaults->set("defaultVisibility", std::string("busyOnly"));
    defaults->set("appLanguage", std::string("english"));
    defaults->set("hasPromptedPartnerNoteForCurrentPairing", true);
    defaults->set("relayedCalendarReferences",
                  platform::dataFromString(R"([{"sourceTitle":"a","title":"b"}])"));
    SettingsStore& r = reopen();
    for (const auto& stamp : {r.effectivePartnerNoteUpdatedAt(), r.effectiveCalendarSelectionUpdatedAt(),
                              r.effectiveDefaultVisibilityUpdatedAt(), r.effectiveAppLanguageUpdatedAt()})
        EXPECT_EQ(stamp, Date::distantPast());

    // A real stamp takes precedence over the distant past.
    r.setCalendarSelectionUpdatedAt(now());
    EXPECT_EQ(r.effectiveCalendarSelectionUpdatedAt(), now());
}

// Sync phase, last error and the local change count live only in memory. The set of keys is
// compared with a snapshot taken after opening, so keys that exist by then do not disturb the
// check.
TEST_F(SettingsStoreTest, TransientStateIsNeverWritten) {
    SettingsStore& s = open();
    const auto keysBefore = defaults->keys();
    HeardCount phase(s.syncPhase());
    // A fresh store is already idle, so this assignment is silent and only the change to failed is
    // counted.
    s.setSyncPhase(SyncPhase::idle);
    s.setSyncPhase(SyncPhase::failed);
    s.setLastSyncError("offline");
    s.setLocalPairingChangeCount(3);
    EXPECT_EQ(phase.count, 1);
    EXPECT_EQ(defaults->keys(), keysBefore);
}

TEST_F(SettingsStoreTest, AWriteThatFailsIsLogged) {
    // The defaults file would live below a regular file, so no write reaches it.
    std::ofstream(directory.path() / "blocker") << "x";
    auto unwritable =
        std::make_shared<platform::UserDefaults>(directory.path() / "blocker" / "defaults.json");
    auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    SettingsStore s(unwritable, environment());

    s.setCurrentDisplayName("Ann");
    EXPECT_TRUE(sink->contains("could not save the setting \"currentDisplayName\""));
    // The failed write does not undo the assignment: the store goes on with the new value in
    // memory, though the file never received it.
    EXPECT_EQ(s.currentDisplayName().get(), "Ann");
}

} // namespace
} // namespace tandri
