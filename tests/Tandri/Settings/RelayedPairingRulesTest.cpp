/*
 * Tests the rules that settle which pairing holds when an unpair has happened or two devices hold
 * different copies. pairingSurvivesUnpair is the base check. mergePairings and Settings::merge
 * must give results that agree with it, and a moment from computePairingConfirmationAfterUnpair
 * must pass it. The calls get their calendar and their moments as arguments, so day boundaries
 * fall in UTC whatever the machine's time zone and the real clock plays no part.
 */
#include "Tandri/Settings/RelayedPairingRules.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::Date;
using Settings = OwnRelayedSettings;
using Pairing = Settings::Pairing;

const platform::Calendar utc(platform::TimeZone::gmt());

// A moment of March 2024, UTC.
Date march(int day, int hour = 0, int minute = 0, double second = 0) {
    // The components end at second zero, so the seconds, fractions included, are added afterwards:
    // march(10, 9, 0, 30.6) is 09:00:30.6 on 10 March.
    const Date whole = *utc.date({2024, 3, day, hour, minute, 0});
    return whole.addingSeconds(second);
}

// A pairing is dated by day, so its date is compared with the unpair by calendar day: 10 March
// 00:00 survives an unpair at 15:00 on that day, although it is the earlier moment. A pairing of 9
// March needs a confirmation that is not before the unpair; 15:00 exactly is enough, 14:00 is not.
TEST(RelayedPairingRulesTest, APairingSurvivesAnUnpairFromItsOwnDayOrWhenConfirmedAfterIt) {
    struct Case {
        const char* what;
        Pairing pairing;
        std::optional<Date> clearedAt;
        bool survives;
    } cases[] = {
        {"no unpair", {"_a", march(1), std::nullopt}, std::nullopt, true},
        {"made on the day of the unpair", {"_a", march(10), std::nullopt}, march(10, 15), true},
        {"made the day before", {"_a", march(9), std::nullopt}, march(10, 15), false},
        {"confirmed exactly at the unpair", {"_a", march(9), march(10, 15)}, march(10, 15), true},
        {"confirmed before the unpair", {"_a", march(9), march(10, 14)}, march(10, 15), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairingSurvivesUnpair(c.pairing, c.clearedAt, utc), c.survives) << c.what;
}

// Partner IDs are compared trimmed, but the result keeps the ID as it was written, spaces
// included. Between two partners nothing is mixed: the pairing with "_b" of 5 March comes without
// the confirmation of 2 March that belonged to "_a". On equal days the first argument wins, so
// swapping the arguments can change the result.
TEST(RelayedPairingRulesTest, MergedPairingsKeepTheEarliestDayForOnePartnerAndTheNewerPairingForTwo) {
    struct Case {
        const char* what;
        std::optional<Pairing> first;
        std::optional<Pairing> second;
        std::optional<Date> clearedAt;
        std::optional<Pairing> merged;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"one", std::nullopt, Pairing{"_a", march(1), std::nullopt}, std::nullopt,
         Pairing{"_a", march(1), std::nullopt}},
        {"same partner: earliest day, latest confirmation", Pairing{"_a", march(3), std::nullopt},
         Pairing{"_a", march(1), march(2)}, std::nullopt, Pairing{"_a", march(1), march(2)}},
        {"same partner after trimming, equal days: the first", Pairing{" _a", march(1), march(4)},
         Pairing{"_a ", march(1), march(2)}, std::nullopt, Pairing{" _a", march(1), march(4)}},
        {"blank partners count as the same", Pairing{" ", march(2), std::nullopt},
         Pairing{"", march(1), std::nullopt}, std::nullopt, Pairing{"", march(1), std::nullopt}},
        {"different partners: the newer pairing whole", Pairing{"_a", march(1), march(2)},
         Pairing{"_b", march(5), std::nullopt}, std::nullopt, Pairing{"_b", march(5), std::nullopt}},
        {"different partners, equal days: the first", Pairing{"_a", march(5), std::nullopt},
         Pairing{"_b", march(5), std::nullopt}, std::nullopt, Pairing{"_a", march(5), std::nullopt}},
        {"the unpair drops an older pairing", Pairing{"_a", march(9), std::nullopt},
         Pairing{"_b", march(10), std::nullopt}, march(10, 15), Pairing{"_b", march(10), std::nullopt}},
        {"the unpair drops both", Pairing{"_a", march(9), std::nullopt}, Pairing{"_a", march(8), march(9)},
         march(10, 15), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergePairings(c.first, c.second, c.clearedAt, utc), c.merged) << c.what;
}

TEST(RelayedPairingRulesTest, MergingTakesEachPartWholeFromTheNewerCopy) {
    Settings local;
    local.partnerNote = Settings::PartnerNote{"_a", "Bear", std::nullopt, march(5)};
    local.language = Settings::Value{"english", march(4)};
    local.defaultVisibility = Settings::Value{"hidden", march(6)};
    local.lastSeenActivityAt = march(2);
    local.pairing = Pairing{"_a", march(3), std::nullopt};
    local.macUploadsOwnEventsAt = march(1);
    Settings remote;
    remote.partnerNote = Settings::PartnerNote{
        "_a", "Teddy", MemberAvatar{"T", AvatarBackground::sage, std::nullopt}, march(4)};
    remote.language = Settings::Value{"chinese", march(4)};
    remote.calendars = Settings::Calendars{{{"iCloud", "Work"}}, march(1)};
    remote.lastSeenActivityAt = march(7);
    remote.pairing = Pairing{"_a", march(1), march(2)};
    // Half a second after the start of the day on which the remote pairing was made. Day and
    // unpair share 1 March, so that pairing survives, and the fraction has to come through the
    // merge unrounded.
    remote.pairingClearedAt = march(1, 0, 0, 0.5);

    const Settings merged = Settings::merge(local, remote, utc);
    EXPECT_EQ(merged.partnerNote, local.partnerNote); // the later note, without the remote avatar
    EXPECT_EQ(merged.language, remote.language);      // a tie goes to the remote copy
    EXPECT_EQ(merged.defaultVisibility, local.defaultVisibility);
    EXPECT_EQ(merged.calendars, remote.calendars);
    // Moments merge one by one to the later of the two: 2 and 7 March give 7 March. A moment that
    // one copy lacks is taken from the other.
    EXPECT_EQ(merged.lastSeenActivityAt, march(7));
    EXPECT_EQ(merged.macUploadsOwnEventsAt, march(1));
    EXPECT_EQ(merged.pairingClearedAt, march(1, 0, 0, 0.5));
    // Both pairings pass the unpair of 1 March, so the earlier day wins over the local 3 March.
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(merged.pairing, (Pairing{"_a", march(1), march(2)}));

    // Without a remote copy nothing is filtered, not even by the local unpair.
    local.pairingClearedAt = march(20);
    // The local pairing of 3 March has no confirmation, so the unpair of 20 March would drop it if
    // the filter ran here.
    EXPECT_EQ(Settings::merge(local, std::nullopt, utc), local);
}

TEST(RelayedPairingRulesTest, AnUnpairOnEitherDeviceFiltersBothPairings) {
    // The later unpair sits once on each side, while the other side holds 2 March. The merge has
    // to apply the later one: the unconfirmed pairing of 9 March fails it, and the one confirmed
    // at 15:00 passes because equal moments count.
    for (const bool unpairedLocally : {true, false}) {
        Settings local;
        Settings remote;
        (unpairedLocally ? local : remote).pairingClearedAt = march(10, 15);
        (unpairedLocally ? remote : local).pairingClearedAt = march(2);
        local.pairing = Pairing{"_a", march(9), std::nullopt};
        remote.pairing = Pairing{"_a", march(9), march(10, 15)};
        const Settings merged = Settings::merge(local, remote, utc);
        EXPECT_EQ(merged.pairing, (Pairing{"_a", march(9), march(10, 15)})) << unpairedLocally;
        EXPECT_EQ(merged.pairingClearedAt, march(10, 15));
    }
}

// The result is now cut to the whole second, unless that falls before the unpair; then it is the
// unpair rounded up. With an unpair at 09:00:30.6 and now at 09:00:30.8, the cut would give second
// 30, which the unpair still beats, so 31 is expected.
TEST(RelayedPairingRulesTest, AConfirmationAfterAnUnpairIsAWholeSecondNotBeforeIt) {
    struct Case {
        const char* what;
        std::optional<std::string> recorded;
        std::optional<std::string> evaluated;
        std::optional<Date> pairingDate;
        bool recovered;
        std::optional<Date> clearedAt;
        std::optional<Date> confirmedAt;
        Date now;
        std::optional<Date> expected;
    } cases[] = {
        {"now after the unpair", "_a", " _a ", march(9), false, march(10, 9), std::nullopt,
         march(10, 9, 5, 0.7), march(10, 9, 5)},
        {"now before an unpair inside a second", "_a", "_a", march(9), false, march(10, 9, 0, 30.6),
         std::nullopt, march(10, 8), march(10, 9, 0, 31)},
        {"now in the same second after the unpair", "_a", "_a", march(9), false, march(10, 9, 0, 30.6),
         std::nullopt, march(10, 9, 0, 30.8), march(10, 9, 0, 31)},
        {"already survives", "_a", "_a", march(10), false, march(10, 9), std::nullopt, march(11),
         std::nullopt},
        {"other partner", "_a", "_b", march(9), false, march(10, 9), std::nullopt, march(11), std::nullopt},
        {"no recorded partner", " ", "_a", march(9), false, march(10, 9), std::nullopt, march(11),
         std::nullopt},
        {"recovered day", "_a", "_a", march(9), true, march(10, 9), std::nullopt, march(11), std::nullopt},
        {"no unpair", "_a", "_a", march(9), false, std::nullopt, std::nullopt, march(11), std::nullopt},
        {"no day", "_a", "_a", std::nullopt, false, march(10, 9), std::nullopt, march(11), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = computePairingConfirmationAfterUnpair(
            c.recorded, c.evaluated, c.pairingDate, c.recovered, c.clearedAt, c.confirmedAt, c.now, utc);
        EXPECT_EQ(result, c.expected) << c.what;
        if (result) {
            // Ties the two functions together: if they rounded differently, a fresh confirmation
            // could be recorded and then discarded by the unpair it answers. A result is expected
            // only in cases that have a pairing date, which is why the date is dereferenced here.
            EXPECT_TRUE(pairingSurvivesUnpair(Pairing{"_a", *c.pairingDate, result}, c.clearedAt, utc))
                << c.what;
        }
    }
}

} // namespace
} // namespace tandri
