/*
 * Checks how a comment thread is tied to an invitation or a calendar mirror through an anchor of
 * thread key, member and record name. Stored items give their own anchor. Mirrors made only for
 * display are traced back to a stored one by mirror key, or get an anchor built from that key if
 * they start inside the sharing windows.
 */
#include "Tandri/Model/EventCommentAnchor.h"

#include "ModelTestSupport.h"
#include "Tandri/Calendar/CalendarDisplayMirrorResolver.h"
#include "Tandri/Model/SharingWindows.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::EventCommentAnchor;
using tandri::EventMirror;
using tandri::test_support::mirror;

// Without a cloud record name, an invitation falls back to its ID but a mirror to its mirror key,
// "cal:ev:0" and not "M1". A record name replaces only the third value; the thread key stays.
TEST(EventCommentAnchorTest, RecordNamesFallBackToTheIDOrTheMirrorKey) {
    auto invitation = tandri::test_support::invitation("I1", "_A", "pending");
    EXPECT_EQ(EventCommentAnchor::forInvitation(*invitation), (EventCommentAnchor{"I1", "_A", "I1"}));
    invitation->cloudKitRecordName = "rec-I1";
    EXPECT_EQ(EventCommentAnchor::forInvitation(*invitation), (EventCommentAnchor{"I1", "_A", "rec-I1"}));

    auto stored = mirror("M1", "_B", Date{0}, Date{10}, "cal:ev:0");
    EXPECT_EQ(EventCommentAnchor::forMirror(*stored), (EventCommentAnchor{"M1", "_B", "cal:ev:0"}));
    stored->cloudKitRecordName = "mac:abc";
    EXPECT_EQ(EventCommentAnchor::forMirror(*stored), (EventCommentAnchor{"M1", "_B", "mac:abc"}));
}

TEST(EventCommentAnchorTest, DisplayedMirrorsTakeTheirStoredTwinOrAnAnchorInsideTheWindows) {
    const tandri::CalendarDisplayMirrorResolver resolver;
    const Date pairing{1000};
    const auto windows = tandri::sharingWindows(pairing, {});
    const auto twin = mirror("M1", "_A", Date{0}, Date{10}, "cal:ev:0");
    const auto displayTwin = mirror("display:other", "_A", Date{0}, Date{10}, "cal:late:1000");
    // The display mirror comes first and shares its key with the last row, so a search that
    // accepted it would return an anchor for "display:other".
    const std::vector stored{displayTwin, twin};
    const std::optional<EventCommentAnchor> none;
    // The windows matter only without a stored twin: the twin row starts at 0, long before the
    // pairing at 1000, and still gets M1. Without one the start decides. A mirror starting at 1000
    // gets an anchor; one starting at 999 gets none, although it runs on to 2000.
    struct Case {
        const char* name;
        std::shared_ptr<EventMirror> shown;
        std::optional<EventCommentAnchor> anchor;
    } cases[] = {
        {"stored mirror", mirror("M9", "_B", Date{0}, Date{10}, "k9"), EventCommentAnchor{"M9", "_B", "k9"}},
        {"twin outside the windows", mirror("display:1", "_A", Date{0}, Date{10}, "cal:ev:0"),
         EventCommentAnchor{"M1", "_A", "cal:ev:0"}},
        {"no twin, at the pairing date", mirror("display:2", "_A", pairing, Date{2000}, "cal:new:1000"),
         EventCommentAnchor{"cal:new:1000", "_A", "cal:new:1000"}},
        {"no twin, a second before", mirror("display:3", "_A", Date{999}, Date{2000}, "cal:new:999"), none},
        {"a display mirror is never the twin", mirror("display:4", "_A", Date{0}, Date{10}, "cal:late:1000"),
         none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventCommentAnchor::forDisplayedMirror(*c.shown, stored, windows, resolver), c.anchor)
            << c.name;
    }
}

// The map leads from mirror key to stored ID and is consulted only for display mirrors: M9 keeps
// its own ID although its key is mapped to "other". An unmapped key serves as the thread key
// itself, matching the anchors above.
TEST(EventCommentAnchorTest, ThreadKeyOfAShownMirror) {
    const std::unordered_map<std::string, std::string> storedIDs{{"cal:ev:0", "M1"}, {"k9", "other"}};
    EXPECT_EQ(EventCommentAnchor::keyForDisplayedMirror(
                  *mirror("display:1", "_A", Date{0}, Date{1}, "cal:ev:0"), storedIDs),
              "M1");
    EXPECT_EQ(EventCommentAnchor::keyForDisplayedMirror(
                  *mirror("display:2", "_A", Date{0}, Date{1}, "cal:x:0"), storedIDs),
              "cal:x:0");
    EXPECT_EQ(
        EventCommentAnchor::keyForDisplayedMirror(*mirror("M9", "_B", Date{0}, Date{1}, "k9"), storedIDs),
        "M9");
}
