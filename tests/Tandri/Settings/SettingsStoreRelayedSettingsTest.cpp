/*
 * Tests both directions of settings relayed between a user's devices: buildRelayedSettings gathers
 * the store's choices into one value, and adoptRelayedSettings takes such a value in. Parts are
 * judged separately, by their dates and, for the note and the pairing, by the partner they
 * concern. Adopted parts keep the date they arrived with, so passing a choice on does not make it
 * look newer.
 */
#include "Tandri/Settings/SettingsStoreFixture.h"

namespace tandri {
namespace {

using platform::Date;
using Settings = OwnRelayedSettings;
using Pairing = Settings::Pairing;

const platform::Calendar utc(platform::TimeZone::gmt());

Date may(int day, int hour = 0) {
    return *utc.date({2024, 5, day, hour, 0, 0});
}

// Takes the source before the title, the order of a calendar reference, although the descriptor is
// filled with the title first and the source last.
CalendarDescriptor calendar(std::string id, std::string source, std::string title) {
    return CalendarDescriptor{std::move(id), std::move(title), "#00FF00", true, std::move(source)};
}

class SettingsStoreRelayedSettingsTest : public SettingsStoreFixture {
protected:
    // Opens the store and gives it a current partner, which a relayed note or pairing must match
    // to be adopted.
    SettingsStore& paired(const char* partnerID = "_partner") {
        SettingsStore& s = open();
        s.setPartnerShareOwnerID(partnerID);
        return s;
    }
    // Goes through the store pointer directly, so the test must have called open() or paired()
    // before. Leaving out the calendars stands for having no calendar list.
    void adopt(const Settings& settings,
               const std::optional<std::vector<CalendarDescriptor>>& calendars = {}) {
        store->adoptRelayedSettings(settings, calendars, utc);
        // The flag must be down again afterwards; left up, later calendar switches by the user
        // would go unstamped.
        EXPECT_FALSE(store->isAdoptingRelayedSettings);
    }
};

// Default values are not choices: a fresh store reads as having a visibility and a language, yet
// neither may be relayed, or they could compete with real choices from another device.
TEST_F(SettingsStoreRelayedSettingsTest, AnUntouchedStoreRelaysNothing) {
    EXPECT_EQ(open().buildRelayedSettings(std::vector<CalendarDescriptor>{}), Settings::empty());
}

TEST_F(SettingsStoreRelayedSettingsTest, BuildsEachPartThatHoldsAChoiceOfTheUser) {
    // The spaces are deliberate: the ID is trimmed in the built note and pairing.
    SettingsStore& s = paired(" _partner ");
    s.setHasPromptedPartnerNoteForCurrentPairing(true);
    // The text is trimmed and cut to "Bea", and the empty data is relayed as no data at all.
    s.setPartnerAvatarOverride(MemberAvatar{" Bear ", AvatarBackground::coral, platform::Data{}});
    s.setPartnerNoteName("Bear");
    // Unlike setCalendarSelected, assigning the whole set leaves no stamp, which is why the built
    // calendars carry the distant past.
    s.setSelectedCalendarIDs({"w"});
    s.setRelayedCalendarReferences({{"Other", "Trip"}});
    // Written to the defaults directly, so the language has a key but no stamp beside it.
    defaults->set("appLanguage", std::string("english"));
    s.setPairingDate(may(5));
    s.setPairingConfirmedAt(may(6));
    s.setPairingClearedAt(may(1));

    // The list turns the selected ID "w" into the reference iCloud/Work. It joins the stored
    // Other/Trip, which matches no calendar here but must not be lost.
    const Settings built = s.buildRelayedSettings(std::vector{calendar("w", "iCloud", "Work")});
    const Date stamp = platform::flooredToWholeSecond(now());
    EXPECT_EQ(built.partnerNote,
              (Settings::PartnerNote{"_partner", "Bear",
                                     MemberAvatar{"Bea", AvatarBackground::coral, std::nullopt}, stamp}));
    // Never stamped: the distant past stands for "chosen, but long ago".
    EXPECT_EQ(built.calendars,
              (Settings::Calendars{{{"Other", "Trip"}, {"iCloud", "Work"}}, Date::distantPast()}));
    EXPECT_EQ(built.defaultVisibility, std::nullopt);
    EXPECT_EQ(built.language, (Settings::Value{"english", Date::distantPast()}));
    EXPECT_EQ(built.pairing, (Pairing{"_partner", may(5), may(6)}));
    EXPECT_EQ(built.pairingClearedAt, may(1));

    // Without calendar access the stored references travel unchanged; a
    // recovered pairing day never travels.
    s.setPairingDateIsRecovered(true);
    const Settings withoutAccess = s.buildRelayedSettings(std::nullopt);
    // With no list, "w" can't be turned into a source and title, so its reference is missing here.
    EXPECT_EQ(withoutAccess.calendars, (Settings::Calendars{{{"Other", "Trip"}}, Date::distantPast()}));
    EXPECT_EQ(withoutAccess.pairing, std::nullopt);
}

TEST_F(SettingsStoreRelayedSettingsTest, AdoptsANewerNoteAboutTheCurrentPartnerWithoutStamping) {
    SettingsStore& s = paired();
    HeardCount name(s.partnerNoteName());
    adopt({.partnerNote = Settings::PartnerNote{" _partner", "Bear", std::nullopt, may(2)}});
    EXPECT_EQ(s.partnerNoteName().get(), "Bear");
    // The clock stands at 3 May, yet the stamp is the note's own 2 May. Stamping with now would
    // make this copy beat the one it came from.
    EXPECT_EQ(s.partnerNoteUpdatedAt().get(), may(2));
    // Adopting a note also marks the prompt and the safety notice as done for this pairing.
    EXPECT_TRUE(s.hasPromptedPartnerNoteForCurrentPairing().get());
    EXPECT_TRUE(s.hasShownPairingSafetyNoticeForCurrentPairing().get());
    EXPECT_EQ(name.count, 1);

    // Older than the store's own stamp, or about someone else: ignored.
    adopt({.partnerNote = Settings::PartnerNote{"_partner", "Old", std::nullopt, may(1)}});
    EXPECT_EQ(s.partnerNoteName().get(), "Bear");
    s.setHasPromptedPartnerNoteForCurrentPairing(false);
    // With the stamp gone, the note's date can no longer be what stops it, so the partner mismatch
    // alone must. The prompt flag was lowered to show that a refused note doesn't raise it.
    s.setPartnerNoteUpdatedAt(std::nullopt);
    adopt({.partnerNote = Settings::PartnerNote{"_someone", "Other", std::nullopt, may(3)}});
    EXPECT_EQ(s.partnerNoteName().get(), "Bear");
    EXPECT_FALSE(s.hasPromptedPartnerNoteForCurrentPairing().get());
}

TEST_F(SettingsStoreRelayedSettingsTest, CalendarsApplyOnlyWithACalendarListAndKeepUnmatchedSelections) {
    SettingsStore& s = open();
    s.setSelectedCalendarIDs({"local"});
    const Settings relayed{.calendars = Settings::Calendars{{{"iCloud", "Work"}}, may(3)}};

    // Without a list nothing is taken, not even the date. Had 3 May been stored here, the same
    // settings would no longer count as newer in the next call.
    adopt(relayed, std::nullopt);
    EXPECT_TRUE(s.relayedCalendarReferences().get().empty());
    EXPECT_EQ(s.calendarSelectionUpdatedAt().get(), std::nullopt);

    // The list holds Home but not Work, so no calendar can be selected. The reference is stored
    // for later and the present selection stays.
    adopt(relayed, std::vector{calendar("h", "iCloud", "Home")});
    EXPECT_EQ(s.selectedCalendarIDs().get(), std::set<std::string>{"local"});
    EXPECT_EQ(s.relayedCalendarReferences().get(), (std::set<CalendarReference>{{"iCloud", "Work"}}));
    EXPECT_EQ(s.calendarSelectionUpdatedAt().get(), may(3));

    // Now the reference matches "h", and the selection is replaced rather than extended: "local"
    // is gone.
    adopt({.calendars = Settings::Calendars{{{"iCloud", "Home"}}, may(4)}},
          std::vector{calendar("h", "iCloud", "Home")});
    EXPECT_EQ(s.selectedCalendarIDs().get(), std::set<std::string>{"h"});
}

TEST_F(SettingsStoreRelayedSettingsTest, ValuesAdoptOnlyKnownRawValuesThatAreNewer) {
    SettingsStore& s = open();
    // An unknown raw value is refused together with its date, so it can't block a later valid one.
    // The language in the same value is still adopted, because the parts don't depend on each
    // other.
    adopt({.defaultVisibility = Settings::Value{"everything", may(3)},
           .language = Settings::Value{"chinese", may(3)}});
    EXPECT_EQ(s.defaultVisibility().get(), EventVisibility::fullDetails);
    EXPECT_EQ(s.defaultVisibilityUpdatedAt().get(), std::nullopt);
    EXPECT_EQ(s.appLanguage().get(), AppLanguage::chinese);
    EXPECT_EQ(s.appLanguageUpdatedAt().get(), may(3));

    // The language of 2 May is older than the 3 May already stored and stays out, while the
    // visibility has no stamp to beat.
    adopt({.defaultVisibility = Settings::Value{"hidden", may(4)},
           .language = Settings::Value{"english", may(2)}});
    EXPECT_EQ(s.defaultVisibility().get(), EventVisibility::hidden);
    EXPECT_EQ(s.defaultVisibilityUpdatedAt().get(), may(4));
    EXPECT_EQ(s.appLanguage().get(), AppLanguage::chinese);
}

TEST_F(SettingsStoreRelayedSettingsTest, RelayedMomentsReplaceOnlyEarlierOnes) {
    SettingsStore& s = open();
    s.setLastSeenActivityAt(may(5));
    // Each moment is compared with its own stored counterpart, and an unset one gives way: 4 May
    // loses to the stored 5 May, the other two are taken.
    adopt({.lastSeenActivityAt = may(4), .pairingClearedAt = may(3), .macUploadsOwnEventsAt = may(6)});
    EXPECT_EQ(s.lastSeenActivityAt().get(), may(5));
    EXPECT_EQ(s.pairingClearedAt().get(), may(3));
    EXPECT_EQ(s.macUploadsOwnEventsAt().get(), may(6));
}

// A relayed day has to concern the current partner and survive the unpair. An earlier day then
// replaces the stored one together with its confirmation, even when it has none: 5 May confirmed
// on 6 May becomes 2 May unconfirmed. A later day wins only if the stored one is missing,
// recovered or ended by the unpair, as when 9 May confirmed at 16:00 on 10 May replaces 5 May
// after an unpair at 15:00.
TEST_F(SettingsStoreRelayedSettingsTest, ThePairingDayFollowsTheEarliestSurvivingDayOfTheSamePartner) {
    struct Case {
        const char* what;
        std::optional<Date> storedDay;
        bool recovered;
        std::optional<Date> storedConfirmation;
        std::optional<Date> clearedAt;
        Pairing relayed;
        std::optional<Date> day;
        std::optional<Date> confirmation;
    } cases[] = {
        {"earlier day",
         may(5),
         false,
         std::nullopt,
         std::nullopt,
         {"_partner", may(2), may(3)},
         may(2),
         may(3)},
        {"earlier day without confirmation",
         may(5),
         false,
         may(6),
         std::nullopt,
         {"_partner", may(2), std::nullopt},
         may(2),
         std::nullopt},
        {"later day: nothing, not even its confirmation",
         may(5),
         false,
         std::nullopt,
         std::nullopt,
         {"_partner", may(7), may(8)},
         may(5),
         std::nullopt},
        {"same day: only the newer confirmation",
         may(5),
         false,
         may(6),
         std::nullopt,
         {"_partner", may(5), may(7)},
         may(5),
         may(7)},
        {"same day: an older confirmation stays out",
         may(5),
         false,
         may(6),
         std::nullopt,
         {"_partner", may(5), may(4)},
         may(5),
         may(6)},
        {"no day yet",
         std::nullopt,
         false,
         std::nullopt,
         std::nullopt,
         {"_partner", may(7), std::nullopt},
         may(7),
         std::nullopt},
        {"a recovered day gives way",
         may(5),
         true,
         std::nullopt,
         std::nullopt,
         {"_partner", may(7), std::nullopt},
         may(7),
         std::nullopt},
        {"another partner",
         may(5),
         false,
         std::nullopt,
         std::nullopt,
         {"_other", may(2), std::nullopt},
         may(5),
         std::nullopt},
        {"a day the unpair ended",
         may(5),
         false,
         std::nullopt,
         may(10, 15),
         {"_partner", may(2), std::nullopt},
         may(5),
         std::nullopt},
        {"a day confirmed after the unpair replaces one before it",
         may(5),
         false,
         std::nullopt,
         may(10, 15),
         {"_partner", may(9), may(10, 16)},
         may(9),
         may(10, 16)},
        {"a pairing made on the unpair day replaces one before it",
         may(5),
         false,
         std::nullopt,
         may(10, 15),
         {"_partner", may(10), std::nullopt},
         may(10),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Needed before the file goes: with a store still present, open() would return it, along
        // with the values of the previous case.
        store.reset();
        std::filesystem::remove(file());
        SettingsStore& s = paired();
        s.setPairingDate(c.storedDay);
        s.setPairingDateIsRecovered(c.recovered);
        s.setPairingConfirmedAt(c.storedConfirmation);
        s.setPairingClearedAt(c.clearedAt);
        // The relayed value carries no unpair of its own, so the filtering has to come from the
        // store's pairingClearedAt.
        adopt({.pairing = c.relayed});
        EXPECT_EQ(s.pairingDate().get(), c.day) << c.what;
        EXPECT_EQ(s.pairingConfirmedAt().get(), c.confirmation) << c.what;
        // A day taken from another device is not a recovered one, so the mark must fall with the
        // change. Where the day stays, the mark is not checked.
        if (c.day != c.storedDay) {
            EXPECT_FALSE(s.pairingDateIsRecovered().get()) << c.what;
        }
    }
}

} // namespace
} // namespace tandri
