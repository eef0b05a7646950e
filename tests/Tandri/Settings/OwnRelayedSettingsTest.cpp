/*
 * Pins down the JSON form of the settings a user's devices exchange. A value with all its parts
 * filled in is encoded and compared as text, decoded again, and altered part by part to test
 * equality. Hand-written documents cover what decoding tolerates and what it rejects.
 */
#include "Tandri/Settings/OwnRelayedSettings.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::Date;
using Settings = OwnRelayedSettings;

// Dates run from 10 to 18, a different one for each field, so a date written to or read from the
// wrong field shows up as a mismatch.
Settings everyPart() {
    Settings s;
    s.partnerNote = Settings::PartnerNote{
        "_partner", "Bear", MemberAvatar{"B", AvatarBackground::ink, platform::Data{7}}, Date{10}};
    s.calendars = Settings::Calendars{{{"Google", "Gym"}, {"iCloud", "Work"}}, Date{11}};
    s.defaultVisibility = Settings::Value{"busyOnly", Date{12}};
    s.language = Settings::Value{"chinese", Date{13}};
    s.lastSeenActivityAt = Date{14.5};
    s.pairing = Settings::Pairing{"_partner", Date{15}, Date{16}};
    s.pairingClearedAt = Date{17};
    s.macUploadsOwnEventsAt = Date{18};
    return s;
}

Settings decodedText(const std::string& text) {
    return Settings::decoded(platform::dataFromString(text));
}

TEST(OwnRelayedSettingsTest, EncodesWithSortedKeysAtEveryLevelAndDatesSince2001) {
    // The single image byte 7 becomes "Bw==" in Base64, and whole seconds keep a decimal part, as
    // in 11.0. Absent parts are left out rather than written as null, which is why the empty value
    // is just "{}".
    EXPECT_EQ(
        platform::stringFromData(everyPart().encoded()),
        R"({"calendars":{"references":[{"sourceTitle":"Google","title":"Gym"},{"sourceTitle":"iCloud",)"
        R"("title":"Work"}],"updatedAt":11.0},"defaultVisibility":{"rawValue":"busyOnly","updatedAt":12.0},)"
        R"("language":{"rawValue":"chinese","updatedAt":13.0},"lastSeenActivityAt":14.5,)"
        R"("macUploadsOwnEventsAt":18.0,"pairing":{"confirmedAt":16.0,"date":15.0,"partnerID":"_partner"},)"
        R"("pairingClearedAt":17.0,"partnerNote":{"avatarOverride":{"background":"ink","imageData":"Bw==",)"
        R"("text":"B"},"noteName":"Bear","partnerID":"_partner","updatedAt":10.0}})");
    EXPECT_EQ(platform::stringFromData(Settings::empty().encoded()), "{}");
}

TEST(OwnRelayedSettingsTest, RoundTripsEveryPartAndDoublesExactly) {
    Settings s = everyPart();
    // 0.1 + 0.2 is not the double 0.3, so writing too few digits would bring back a different
    // date. The large and the tiny negative value test the same at other magnitudes.
    s.lastSeenActivityAt = Date{0.1 + 0.2};
    s.pairingClearedAt = Date{736012345.123456789};
    s.macUploadsOwnEventsAt = Date{-1e-9};
    s.pairing->confirmedAt = std::nullopt;
    EXPECT_EQ(Settings::decoded(s.encoded()), s);
    EXPECT_EQ(Settings::decoded(everyPart().encoded()), everyPart());
}

TEST(OwnRelayedSettingsTest, ReadsNullAndMissingOptionalKeysAsAbsentAndIgnoresUnknownOnes) {
    EXPECT_EQ(decodedText("{}"), Settings::empty());
    // The unknown key "future" must not stop decoding, and whole numbers such as 5 are accepted as
    // dates. An empty noteName stays an empty string; it isn't turned into an absent note.
    const Settings s = decodedText(
        R"({"pairing":{"date":5,"partnerID":"_p","confirmedAt":null},"language":null,"future":{"x":1},)"
        R"("partnerNote":{"noteName":"","partnerID":"_p","updatedAt":1,"avatarOverride":null}})");
    EXPECT_EQ(s.pairing, (Settings::Pairing{"_p", Date{5}, std::nullopt}));
    EXPECT_EQ(s.language, std::nullopt);
    EXPECT_EQ(s.partnerNote, (Settings::PartnerNote{"_p", "", std::nullopt, Date{1}}));
}

// One bad part fails the whole document instead of being dropped, so a caller never receives half
// of it. Null is fine for an optional key such as avatarOverride but not for partnerID, and a part
// that is present needs its required keys: a language without updatedAt is rejected.
TEST(OwnRelayedSettingsTest, RejectsAWholeDocumentWithAnyPartOutOfShape) {
    const char* unreadable[] = {
        "not json",
        "[]",
        R"({"pairing":{"partnerID":"_p"}})",
        R"({"pairing":{"partnerID":"_p","date":"2024-05-03"}})",
        R"({"calendars":{"updatedAt":1}})",
        R"({"calendars":{"references":[{"title":"Work"}],"updatedAt":1}})",
        R"({"calendars":{"references":{},"updatedAt":1}})",
        R"({"language":{"rawValue":"english"}})",
        R"({"defaultVisibility":{"rawValue":3,"updatedAt":1}})",
        R"({"partnerNote":{"noteName":"x","partnerID":null,"updatedAt":1}})",
        R"({"partnerNote":{"noteName":"x","partnerID":"_p","updatedAt":1,"avatarOverride":{"text":5}}})",
        R"({"lastSeenActivityAt":"yesterday"})",
        R"({"pairing":[]})",
    };
    for (const char* text : unreadable)
        EXPECT_THROW(decodedText(text), platform::json::JsonDecodingError) << text;
}

TEST(OwnRelayedSettingsTest, EqualityComparesReferencesInOrderAndDatesExactly) {
    Settings a = everyPart();
    Settings b = everyPart();
    // The same two references in another order make the values unequal, so code that builds the
    // list has to keep a stable order.
    std::swap(b.calendars->references[0], b.calendars->references[1]);
    EXPECT_NE(a, b);
    b = everyPart();
    b.pairing->date = Date{15.000001};
    EXPECT_NE(a, b);
    b = everyPart();
    b.partnerNote->avatarOverride = std::nullopt;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, everyPart());
}

} // namespace
} // namespace tandri
